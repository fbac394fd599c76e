// One decoder alone behind the image framework: recognition, the size pass
// and a full decode claimed at full size and at a scaled size. Each target
// that includes this names its decoder with FUZZ_IMAGE_DECODER; seeds are
// the corpus folder of that format.
#pragma once

#include <stddef.h>
#include <stdint.h>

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
  if (size > 1 << 20) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  for (int scaled = 0; scaled < 2; scaled++) {
    EStream *s = EStream_fromMemory(data, size);
    if (s == nullptr) return 0;
    Image_Handle *h = nullptr;
    // 0x8: a GIF reads past its first frame to the trailer.
    if (Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, 4 | 8 | Image_Flag_NoShare, &h) != 0) return 0;
    Image_Info info = {};
    Image_getInfo(h, &info, nullptr, nullptr);
    Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
    Image_Claim *claim = nullptr;
    int status = 0;
    Image_Transform t = {37, 23, 0, 0, 0, 37, 23};
    if (Image_claim(h, 5, 1, nullptr, nullptr, 0, scaled ? &t : nullptr, &bitmap, &alpha, &status, &claim) == 0)
      Image_release(h, claim);
    Image_destroy(h);
  }
  return 0;
}
