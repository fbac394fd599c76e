// Random values, format indexes and codes, column widths and buffer sizes
// through the number-format engine; every text must stay within its buffer.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/platform/memory/pal_mem.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  FuzzBytes in{data, size};
  DataFormatRequest rq = {};
  rq.formatIndex = (uint16_t)(in.byte() << 8 | in.byte());
  rq.kind = in.byte() % 10;
  rq.displayFlags = in.byte() & 3;
  rq.columnWidth = in.byte() < 16 ? in.word() : (int32_t)in.byte() * 64 - 256;
  rq.bufferSize = in.byte() < 16 ? in.word() % 0x10000 : in.byte();
  static const char *const locales[] = {"en-gb", "ja-jp", "zh-tw", "zh-cn", nullptr};
  rq.locale = locales[in.byte() % 5];
  uint64_t bits = 0;
  for (int i = 0; i < 8; i++) bits = bits << 8 | in.byte();
  double number;
  memcpy(&number, &bits, sizeof number);
  int32_t integer = (int32_t)bits;
  char error[16] = "#N/A";
  // The rest is the format code (16-bit units) and, for strings, the text.
  size_t units = in.n / 2;
  uint16_t *code = (uint16_t *)malloc((units + 1) * sizeof(uint16_t));
  if (code == nullptr) return 0;
  for (size_t i = 0; i < units; i++) code[i] = (uint16_t)(in.byte() << 8 | in.byte());
  code[units] = 0;
  rq.formatCode = units != 0 ? code : nullptr;
  CompactTable_SharedString text = {};
  text.text = code;
  switch (rq.kind) {
  case DataFormat_Number: rq.value = &number; break;
  case DataFormat_Error: rq.value = error; break;
  case DataFormat_String: rq.value = &text; break;
  default: rq.value = &integer; break;
  }
  DataFormatResult result;
  if (CompactTable_decodeXLSDataFormat(&rq, &result) == 0 && rq.kind != DataFormat_String && result.text != nullptr) {
    size_t n = 0;
    while (result.text[n] != 0) n++;
    if (rq.bufferSize > 1 && n > (size_t)rq.bufferSize) abort();
  }
  if (rq.kind != DataFormat_String) Pal_Mem_free(result.text);
  const uint16_t *section = rq.formatCode;
  CompactTable_getFormattingStringSection(&section, in.byte() % 5);
  CompactTable_getFormatColor(section, nullptr);
  free(code);
  return 0;
}
