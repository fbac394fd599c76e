// Fuzzes encoding detection with untrusted bytes, fed whole and in two
// pieces, with a default taken from the input.
#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

// The converters are started before the CJK maps are installed on the same context. Any failure
// returns 1.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  if (KeldaTest_startEngine() != 0) return 1;
  Kelda_Context *ctx = KeldaTest_context();
  if (Uconv_initialise(ctx) != 0 || UconvCjk_installMaps(ctx) != 0) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  // The remainder keeps the default within 0..39, the range checked below; a byte of 83 gives 3.
  // That byte is then dropped, so detection may get zero bytes.
  int def = data[0] % 40;
  data++, size--;
  int encoding, found;
  if (EncodingDetector_getBestEncoding(ctx, data, size, def, &encoding, &found) != 0) return 0;
  if (!found && encoding != def) __builtin_trap();
  if (encoding < 0 || encoding > 39) __builtin_trap();
  EncodingDetector *d;
  if (EncodingDetector_create(ctx, &d) != 0) return 0;
  EncodingDetector_feed(d, data, size / 2);
  // The second piece takes the odd byte: 5 bytes split into 2 and 3, and a single byte leaves the
  // first piece empty.
  EncodingDetector_feed(d, data + size / 2, size - size / 2);
  encoding = EncodingDetector_bestEncoding(d, def, &found);
  if (!found && encoding != def) __builtin_trap();
  EncodingDetector_destroy(d);
  return 0;
}
