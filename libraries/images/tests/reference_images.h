// The reference decoder for the BMP, ICO and WBMP tests: ImageMagick's
// versioned command-line tools, run on a corpus file, give every frame as
// RGBA rows. Tests skip when the tools are absent. Comparisons go through
// the engine's own r8g8b8x8 converter to b5g6r5 on both sides.
#pragma once

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/images/tests/codec_fixture.h"
#include "libraries/rasteriser/pixel_convert.h"

struct ReferenceFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

struct ReferenceImage {
  std::vector<ReferenceFrame> frames;
  bool ok() const { return !frames.empty(); }
};

inline const char *ReferenceConvert = "/usr/bin/convert-im6.q16";
inline const char *ReferenceIdentify = "/usr/bin/identify-im6.q16";

inline bool referenceDecoderPresent() {
  return access(ReferenceConvert, X_OK) == 0 && access(ReferenceIdentify, X_OK) == 0;
}

inline std::string runCommand(const std::string &command) {
  int status = -1;
  std::string out = KeldaTest_runTool(command, &status);
  return status == 0 ? out : std::string();
}

// Every frame of the file, or none when the reference cannot read it.
inline ReferenceImage referenceDecode(const std::string &path) {
  ReferenceImage image;
  std::string quoted = "'" + path + "'";
  std::string sizes = runCommand(std::string(ReferenceIdentify) + " -format '%w %h\\n' " + quoted + " 2>/dev/null");
  std::vector<ReferenceFrame> frames;
  size_t total = 0;
  for (size_t at = 0; at < sizes.size();) {
    size_t end = sizes.find('\n', at);
    if (end == std::string::npos) end = sizes.size();
    ReferenceFrame f;
    if (sscanf(sizes.substr(at, end - at).c_str(), "%d %d", &f.width, &f.height) == 2) {
      frames.push_back(f);
      total += (size_t)f.width * f.height * 4;
    }
    at = end + 1;
  }
  if (frames.empty()) return image;
  std::string pixels = runCommand(std::string(ReferenceConvert) + " " + quoted + " -depth 8 rgba:- 2>/dev/null");
  if (pixels.size() != total) return image;
  size_t at = 0;
  for (ReferenceFrame &f : frames) {
    size_t n = (size_t)f.width * f.height * 4;
    f.rgba.assign(pixels.begin() + at, pixels.begin() + at + n);
    at += n;
  }
  image.frames = frames;
  return image;
}

// b5g6r5 pixels of r8g8b8x8 rows through the engine's converter.
inline std::vector<uint8_t> toB5g6r5(Kelda_Context *ctx, const uint8_t *rgbx, int width, int height) {
  std::vector<uint8_t> out((size_t)width * height * 2);
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(ctx, Pixel_Format_b5g6r5);
  if (conv != nullptr && width > 0 && height > 0)
    Wasp_Pixel_convertBlockRgbx(conv, rgbx, (ptrdiff_t)width * 4, width, height, out.data(), (ptrdiff_t)width * 2);
  return out;
}

// The decoded r8g8b8x8 picture and the reference frame, both converted to
// b5g6r5, at the pixels where mask (when given) is set.
inline bool samePixels(Kelda_Context *ctx, const Decoded &d, const ReferenceFrame &f,
                       const std::vector<bool> *mask = nullptr, int *differing = nullptr) {
  if (d.width != f.width || d.height != f.height || d.format != Pixel_Format_r8g8b8x8) return false;
  std::vector<uint8_t> ref = f.rgba;
  for (size_t i = 3; i < ref.size(); i += 4) ref[i] = 0;
  std::vector<uint8_t> a = toB5g6r5(ctx, d.pixels.data(), d.width, d.height);
  std::vector<uint8_t> b = toB5g6r5(ctx, ref.data(), f.width, f.height);
  int diff = 0;
  for (size_t i = 0; i < (size_t)d.width * d.height; i++) {
    if (mask != nullptr && !(*mask)[i]) continue;
    if (a[2 * i] != b[2 * i] || a[2 * i + 1] != b[2 * i + 1]) diff++;
  }
  if (differing != nullptr) *differing = diff;
  return diff == 0;
}
