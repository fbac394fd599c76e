// Reads arbitrary bytes as the standard-14 metrics file: every record, the
// widths of a range of codes and the kerning of letter pairs.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_block.h"
#include "libraries/fonts/font_metrics.h"
#include "libraries/fonts/font_object.h"

// Parses up to 64 KiB into a metrics object, then looks up a fixed list of font names in it and
// runs each usable record over the same 600 codes. A name that fails or has no getWidths is
// skipped. The object is destroyed last, after the final use of its records.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return FuzzBlock_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 0x10000) return 0;
  Font_Metrics *m = nullptr;
  if (Font_Metrics_createFromImage(data, size, &m) != 0) return 0;
  static const char *const names[] = {"Courier", "Helvetica", "Helvetica-Bold", "Times-Roman", "Times-Bold",
                                      "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"};
  for (const char *name : names) {
    Font_CoreMetrics *rec = nullptr;
    if (Font_Metrics_getCoreMetrics(nullptr, m, name, &rec) != 0 || rec == nullptr || rec->getWidths == nullptr)
      continue;
    Font_Object font = {};
    font.data[Font_Data_Other] = rec;
    uint16_t codes[600];
    uint8_t index[600] = {};
    int16_t x[600], adjust[600] = {};
    uint16_t advances[600];
    // Codes 0 to 399 run without gaps; from i = 400 they go in steps of 13, from 0x3450 to 0x3E6B.
    for (int i = 0; i < 600; i++) codes[i] = (uint16_t)(i < 400 ? i : 0x2000 + i * 13);
    rec->getWidths(&font, codes, 600, 0, index, x, advances);
    rec->applyKerns(&font, codes, 600, 0, index, adjust);
  }
  Font_Metrics_destroy(m);
  return 0;
}
