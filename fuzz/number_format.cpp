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
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

// The locale's date codes are set, so that the built-in dates and the
// system date codes render too.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  Kelda_Context *ctx = KeldaTest_context();
  ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"numfmtfuzz");
  if (ctx->properties == nullptr) return 1;
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateShort", (const uint16_t *)u"dd/mm/yyyy", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateLong", (const uint16_t *)u"dd mmmm yyyy", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleDateAndTime",
                           (const uint16_t *)u"dd/mm/yyyy hh:mm", 0);
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_excelLocaleTime", (const uint16_t *)u"hh:mm:ss", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  FuzzBytes in{data, size};
  DataFormatRequest rq = {};
  // Mostly the built-in indexes or the first custom ones.
  uint8_t pick = in.byte();
  rq.formatIndex = pick < 128 ? pick % 60 : pick < 192 ? 164 + pick % 64 : (uint16_t)(in.byte() << 8 | in.byte());
  rq.context = KeldaTest_context();
  rq.kind = in.byte() % 10;
  rq.displayFlags = in.byte() & 3;
  rq.columnWidth = in.byte() < 16 ? in.word() : (int32_t)in.byte() * 64 - 256;
  rq.bufferSize = in.byte() < 16 ? in.word() % 0x10000 : in.byte();
  static const char *const locales[] = {"en-gb", "ja-jp", "zh-tw", "zh-cn", nullptr};
  rq.locale = locales[in.byte() % 5];
  // A serial-like number in most cases, any bit pattern in the rest.
  uint64_t bits = 0;
  for (int i = 0; i < 8; i++) bits = bits << 8 | in.byte();
  double number;
  memcpy(&number, &bits, sizeof number);
  if ((bits & 3) != 0) number = (double)(int32_t)(bits >> 32) / (double)((bits >> 2 & 0xFFFF) + 1);
  int32_t integer = (int32_t)bits;
  char error[16] = "#N/A";
  // The rest is the format code and, for strings, the text: a byte below
  // 0xF0 is one ASCII-range unit, else the next two bytes make a unit.
  size_t units = 0;
  uint16_t *code = (uint16_t *)malloc((in.n + 1) * sizeof(uint16_t));
  if (code == nullptr) return 0;
  while (in.n > 0) {
    uint8_t b = in.byte();
    code[units++] = b < 0xF0 ? (uint16_t)(b & 0x7F) : (uint16_t)(in.byte() << 8 | in.byte());
    if (code[units - 1] == 0) units--;
  }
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
    if (n > (size_t)(rq.bufferSize > 2 ? rq.bufferSize : 2)) abort();
  }
  if (rq.kind != DataFormat_String) Pal_Mem_free(result.text);
  const uint16_t *section = rq.formatCode;
  CompactTable_getFormattingStringSection(&section, in.byte() % 5);
  CompactTable_getFormatColor(section, nullptr);
  free(code);
  return 0;
}
