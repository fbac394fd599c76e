// One decoder alone behind the image framework: recognition, the size pass
// and a full decode claimed at full size and at a scaled size. Each target
// that includes this names its decoder with FUZZ_IMAGE_DECODER; seeds are
// the corpus folder of that format.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "fuzz/fuzz_image_run.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image.h"
#include "libraries/images/image_decoder.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/streams/estream.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int err = KeldaTest_startEngine();
  if (err != 0) return err;
  Kelda_Context *ctx = KeldaTest_context();
  if (Image_initialise(ctx, nullptr, Image_Start_NoWorkers, 5) != 0) return 1;
  return Image_registerDecoder(ctx, FUZZ_IMAGE_DECODER());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // 0x8: a GIF reads past its first frame to the trailer.
  return fuzzImageRun(data, size, 4 | 8);
}
