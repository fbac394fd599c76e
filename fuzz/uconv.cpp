// Decodes outside bytes with every encoding (whole-string and streaming in
// small buffers) and encodes the result back.
#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

// Brings up the engine once for the whole run. The converter state is created only if engine start
// left it unset, and the CJK maps follow, so they find it in place.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KeldaTest_startEngine();
  Kelda_Context *ctx = KeldaTest_context();
  if (ctx->uconv == nullptr) Uconv_initialise(ctx);
  UconvCjk_installMaps(ctx);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  // The remainder keeps the encoding within 0 to Uconv_Encoding_Last, both ends included.
  int encoding = data[0] % (Uconv_Encoding_Last + 1);
  const uint8_t *text = data + 1;
  size_t length = size - 1;

  uint16_t *wide = nullptr;
  if (Uconv_toUnicodeN(text, length, &wide, encoding, ctx) == 0) {
    char *back = nullptr;
    if (Uconv_fromUnicode(wide, &back, encoding, ctx) == 0) Pal_Mem_free(back);
    Pal_Mem_free(wide);
  }

  Uconv_FilterState state = {0, 0};
  Uconv_Filter filter = Uconv_getFilter(encoding, Uconv_Encoding_Utf16, &state, nullptr);
  if (filter == nullptr) return 0;
  uint16_t out[16];
  size_t pos = 0;
  while (pos < length) {
    size_t chunk = length - pos < 7 ? length - pos : 7;
    size_t consumed = 0, produced = 0;
    int status = filter(text + pos, chunk, out, sizeof out, &consumed, &produced, &state, ctx);
    // When nothing was consumed, only an incomplete result on a full 7-byte chunk with more input
    // behind it lets the loop go on, one byte further. At the tail, or on another status, it ends,
    // so each pass either advances pos or stops.
    if (consumed == 0) {
      if (status != Uconv_Err_Incomplete || chunk == length - pos) break;
      ++pos;  // skip a byte that cannot start a character here
      continue;
    }
    pos += consumed;
  }
  return 0;
}
