// The run shared by the image fuzz targets: recognition, the size pass and
// a full decode claimed at full size and at a scaled size, through the image
// framework with whatever decoders the target registered.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/streams/estream.h"

// flags are the image creation flags besides Image_Flag_NoShare.
inline int fuzzImageRun(const uint8_t *data, size_t size, int flags) {
  if (size > 1 << 20) return 0;
  Kelda_Context *ctx = KeldaTest_context();
  size_t before = Heap_getAllocCount();
  for (int scaled = 0; scaled < 2; scaled++) {
    EStream *s = EStream_fromMemory(data, size);
    if (s == nullptr) return 0;
    Image_Handle *h = nullptr;
    if (Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, flags | Image_Flag_NoShare, &h) != 0) return 0;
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
  // The engine heap is not seen by the leak checker: what the run made must
  // be back, give or take the few records the engine keeps between runs.
  size_t after = Heap_getAllocCount();
  if (after > before + 4096) {
    fprintf(stderr, "engine heap: %zu bytes before the run, %zu after\n", before, after);
    abort();
  }
  return 0;
}
