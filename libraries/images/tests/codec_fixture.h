// A fixture for the codecs' tests: an image system without workers with
// real decoders registered, a helper that decodes bytes through the
// framework and copies out what a claim hands back, corpus listing and a
// PNG writer for looking at results.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <png.h>
#include <stdio.h>

#include <algorithm>
#include <list>
#include <string>
#include <vector>

#include "libraries/images/image_internal.h"
#include "libraries/images/images_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"

// What a claim of a decoded picture gave, copied out.
struct Decoded {
  int claimError = -1;
  int fatal = 0;
  int status = 0;
  int32_t width = 0, height = 0, resolution = 0;
  int orientation = 0;
  int format = 0;
  uint32_t infoFlags = 0;
  std::vector<uint8_t> pixels; // rows of width × pixel size bytes
  std::vector<uint8_t> alpha;  // empty without an alpha plane
  bool ok() const { return claimError == 0 && !pixels.empty(); }
};

class CodecImages : public EngineThreads {
protected:
  // The decoders to register, in order.
  virtual std::vector<Image_DecoderOps *> decoders() = 0;
  int systemFormat = Pixel_Format_b5g6r5;

  void SetUp() override {
    EngineThreads::SetUp();
    run([this] {
      ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, systemFormat), 0);
      Images_slot(ctx)->images->flags &= ~(uint32_t)Image_SystemFlag_FixedSubsample;
      for (Image_DecoderOps *d : decoders()) ASSERT_EQ(Image_registerDecoder(ctx, d), 0);
    });
  }
  void TearDown() override {
    run([this] { Image_finalise(ctx); });
    EngineThreads::TearDown();
  }

  // Decodes bytes through the framework (call on a soft thread): a claim at
  // the system's format, scaled when a transform is given.
  Decoded decode(const std::vector<uint8_t> &bytes, const Image_Transform *transform = nullptr, int level = -1,
                 uint32_t createFlags = 4, Image_OptionFn option = nullptr, void *optionData = nullptr) {
    Decoded d;
    store.push_back(bytes);
    EStream *s = EStream_fromMemory(store.back().data(), store.back().size());
    Image_Handle *h = nullptr;
    if (Image_createFromEStream(ctx, s, option, optionData, 0, 0, createFlags, &h) != 0 || h == nullptr) return d;
    Image_Info info = {};
    Image_getInfo(h, &info, nullptr, nullptr);
    d.resolution = info.resolution;
    Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
    Image_Claim *claim = nullptr;
    Image_ClaimRange range = {(uint32_t)level, (uint32_t)level, 0};
    d.claimError = Image_claim(h, Images_slot(ctx)->images->colourFormat, 1, level >= 0 ? &range : nullptr, nullptr, 0, transform,
                               &bitmap, &alpha, &d.status, &claim);
    d.orientation = info.orientation;
    if (d.claimError == 0) {
      if (bitmap != nullptr) {
        d.width = bitmap->width;
        d.height = bitmap->height;
        d.format = bitmap->format;
        size_t rowBytes = (size_t)bitmap->width * Pixel_getSize(bitmap->format);
        for (int32_t y = 0; y < bitmap->height; y++) {
          const uint8_t *row = Wasp_Bitmap_pixelAt(bitmap, 0, y);
          d.pixels.insert(d.pixels.end(), row, row + rowBytes);
        }
      }
      if (alpha != nullptr)
        for (int32_t y = 0; y < alpha->height; y++) {
          const uint8_t *row = Wasp_Bitmap_pixelAt(alpha, 0, y);
          d.alpha.insert(d.alpha.end(), row, row + alpha->width);
        }
      Image_release(h, claim);
    }
    d.fatal = Image_getLastFatalError(h);
    Image_getInfo(h, nullptr, nullptr, &d.infoFlags);
    Image_destroy(h);
    return d;
  }

  std::list<std::vector<uint8_t>> store;
};

// The corpus folder's files with one of the extensions, sorted; empty
// when the corpus is absent.
inline std::vector<std::string> corpusFiles(const std::string &folder, std::vector<std::string> extensions) {
  std::vector<std::string> out;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/" + folder;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    for (const std::string &x : extensions)
      if (lower.size() > x.size() && lower.compare(lower.size() - x.size(), x.size(), x) == 0)
        out.push_back(dir + "/" + name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<uint8_t> readFile(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  fclose(f);
  return bytes;
}

// Writes a b5g6r5 or r8g8b8x8 picture as an RGB PNG (for looking at it).
inline bool writeLookPng(const std::string &path, const Decoded &d) {
  if (!d.ok()) return false;
  std::vector<uint8_t> rgb((size_t)d.width * d.height * 3);
  size_t size = Pixel_getSize(d.format);
  for (int32_t y = 0; y < d.height; y++)
    for (int32_t x = 0; x < d.width; x++) {
      const uint8_t *p = &d.pixels[((size_t)y * d.width + x) * size];
      uint8_t *o = &rgb[((size_t)y * d.width + x) * 3];
      if (d.format == Pixel_Format_r8g8b8x8) {
        o[0] = p[0], o[1] = p[1], o[2] = p[2];
      } else {
        Wasp_Pixel_convertBlock_b5g6r5_r8g8b8(p, o, 2, 1, 1, 3);
      }
    }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)d.width;
  image.height = (png_uint_32)d.height;
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}
