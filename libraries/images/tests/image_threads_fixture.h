// Image framework tests on the engine's soft threads: images over bytes the
// test keeps, two semaphores for decoders and tests to signal each other,
// and the framework ended after each test with no instance left behind.
// The SetUp of each test class starts the framework its way.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <vector>

#include "libraries/images/image_internal.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/streams/estream.h"

class ImageThreads : public EngineThreads {
protected:
  void TearDown() override {
    run([this] {
      // Every test leaves no instance behind.
      EXPECT_EQ(Images_slot(ctx)->images->first, nullptr);
      Image_finalise(ctx);
    });
    EXPECT_EQ(Images_slot(ctx)->images, nullptr);
    EngineThreads::TearDown();
  }
  // An image made with flags over bytes (copied into the test's store).
  Image_Handle *imageOver(const std::vector<uint8_t> &bytes, uint32_t flags) {
    store.push_back(bytes);
    EStream *s = EStream_fromMemory(store.back().data(), store.back().size());
    Image_Handle *h = nullptr;
    EXPECT_EQ(Image_createFromEStream(ctx, s, nullptr, nullptr, 0, 0, flags, &h), 0);
    return h;
  }
  std::list<std::vector<uint8_t>> store;
  Pal_Thread_Semaphore started = {}, gate = {};
};
