// Outside bytes through the image framework with the built-in decoders
// (GIF, JPEG, BMP, WBMP, PNG, ICO) registered: recognition, the size pass
// and a full decode claimed at full size and at a scaled size. Every run must end without reading or writing
// outside its buffers, without hanging and without leaking. Seeds: the
// corpus's gif/, png/, jpeg/, bmp/, ico/ and wbmp/ folders.
#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_image_run.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/streams/estream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  Kelda_Context *ctx = KeldaTest_context();
  if (Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5) != 0) return 1;
  return Image_Formats_initialise(ctx);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzzImageRun(data, size, 4);
}
