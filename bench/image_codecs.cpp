// The PNG and JPEG decoders through the image framework to b5g6r5, each
// beside the raw library doing the same decode:
// - PNG (a corpus picture) beside libpng's progressive reader, fed in the
//   same 1024-byte pieces, to RGBA rows;
// - JPEG (a corpus photograph, 1800 x 1200) at scales 1, 1/2 and 1/8
//   beside the JPEG library's own RGB565 output (no dithering, the same
//   16-bit format) and its RGB output; pixels= shows both decoded the same
//   size;
// - the packed YCbCr-to-b5g6r5 converter beside its portable twin.
// Times are the decoding thread's CPU time; read the ratio of each pair's
// medians (same run).
#include <benchmark/benchmark.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/image_bench.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image.h"
#include "libraries/images/jpeg/jpeg_convert.h"
#include "libraries/images/jpeg/jpeg_decoder.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"

namespace {

// The framework's fixed subsampling (on unless "DynamicSubsampling" is set)
// halves every picture above "subsample.threshold" squared pixels whatever
// level a claim asks for: switched off, so that a claim at level 0 decodes
// the whole photograph as the JPEG library does.
bool up() {
  static bool configured;
  // Guards only the property step, since upImages keeps its own record of what is started. The
  // step comes first so that the setting is in place before the framework starts and the decoders
  // are registered.
  if (!configured) {
    if (!engineUp()) return false;
    onSoftThread(
        [](void *) {
          if (engine->properties == nullptr)
            engine->properties = Pal_Properties_initialise(engine, (const uint16_t *)u"benchimages");
          if (engine->properties != nullptr) Pal_Properties_setInt(engine, engine->properties, "DynamicSubsampling", 1, 0);
        },
        nullptr);
    configured = true;
  }
  return upImages([] {
    return Image_registerDecoder(engine, Image_Png_getDecoder()) == 0 &&
           Image_registerDecoder(engine, Image_Jpeg_getDecoder()) == 0;
  });
}

// The request for one decode and its outcome. level is a power of two, so 0, 1 and 3 stand for
// scales 1, 1/2 and 1/8. bytes is borrowed, and seconds is left unset by an early return, so read
// it only when ok is true.
struct Run {
  const std::vector<uint8_t> *bytes;
  int level;
  double seconds;
  bool ok;
  int64_t pixels; // of the picture decoded, for a check that both sides did the same work
};

void frameworkRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  // This clock counts the current thread's CPU time, so both readings must be taken on the thread
  // that decodes. Work passed to another thread would go uncounted; upImages starts the framework
  // without workers.
  double start = threadSeconds();
  Image_Handle *h = nullptr;
  EStream *s = EStream_fromMemory(r->bytes->data(), r->bytes->size());
  if (Image_createFromEStream(engine, s, nullptr, nullptr, 0, 0, 4 | Image_Flag_NoShare, &h) != 0) return;
  // Both ends of the range are the same level, which leaves no other scale to choose: level 3
  // gives {3, 3, 0}.
  Image_ClaimRange range = {(uint32_t)r->level, (uint32_t)r->level, 0};
  Wasp_Bitmap *b = nullptr;
  Image_Claim *claim = nullptr;
  if (Image_claim(h, 5, 1, &range, nullptr, 0, nullptr, &b, nullptr, nullptr, &claim) == 0) {
    r->ok = b != nullptr;
    // The size is read before the claim is released, while the bitmap is still held.
    if (b != nullptr) r->pixels = (int64_t)b->width * b->height;
    Image_release(h, claim);
  }
  Image_destroy(h);
  r->seconds = threadSeconds() - start;
}

// Reached by the callbacks through libpng's progressive pointer: peerInfo sets the width and sizes
// rows, then peerRow writes into it. rows stays empty if the header is never completed.
struct PngPeer {
  std::vector<uint8_t> rows;
  uint32_t width = 0;
};

// libpng calls this once, when the chunks before the picture data are in. It requests the
// conversions that bring each colour type to 8-bit RGBA, then allocates the picture. The four
// bytes a pixel used here and in peerRow hold only if these conversions stay complete.
void peerInfo(png_structp png, png_infop info) {
  PngPeer *p = (PngPeer *)png_get_progressive_ptr(png);
  int depth, type, interlace;
  png_uint_32 w, h;
  png_get_IHDR(png, info, &w, &h, &depth, &type, &interlace, nullptr, nullptr);
  bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // Expansion turns palette indices into RGB, grey of 1, 2 or 4 bits into 8, and a tRNS chunk into
  // an alpha channel.
  if (type == PNG_COLOR_TYPE_PALETTE || (type == PNG_COLOR_TYPE_GRAY && depth < 8) || trns) png_set_expand(png);
  if (depth == 16) png_set_strip_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Only a picture with neither an alpha channel nor tRNS gets the opaque filler; the others
  // already have a fourth byte, and a filler is not wanted there.
  if (!((type & PNG_COLOR_MASK_ALPHA) || trns)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Has to follow all the png_set calls, since it makes them take effect for the rows to come.
  png_read_update_info(png, info);
  p->width = w;
  p->rows.assign((size_t)w * h * 4, 0);
}

void peerRow(png_structp png, png_bytep row, png_uint_32 n, int) {
  PngPeer *p = (PngPeer *)png_get_progressive_ptr(png);
  // In an interlaced picture a row comes up in several passes, and null means the pass adds
  // nothing to it. The combine call merges new pixels into those already stored, so rows must be
  // kept untouched between passes.
  if (row != nullptr) png_progressive_combine_row(png, &p->rows[(size_t)n * p->width * 4], row);
}

// Takes the place of libpng's default handler, which prints warnings to stderr.
void quietWarning(png_structp, png_const_charp) {}

void libpngRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  double start = threadSeconds();
  PngPeer peer;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning);
  png_infop info = png_create_info_struct(png);
  // With no error function given, libpng reports a fatal error by jumping back here. The decode is
  // then skipped, ok stays false and control goes on to the cleanup.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_progressive_read_fn(png, &peer, peerInfo, peerRow, nullptr);
    for (size_t at = 0; at < r->bytes->size(); at += 1024) {
      // The last piece is whatever remains: a file of 2500 bytes is fed as 1024, 1024 and 452.
      size_t n = r->bytes->size() - at < 1024 ? r->bytes->size() - at : 1024;
      png_process_data(png, info, (png_bytep)r->bytes->data() + at, n);
    }
    r->ok = !peer.rows.empty();
  }
  png_destroy_read_struct(&png, &info, nullptr);
  r->seconds = threadSeconds() - start;
}

// pub must stay the first member. libjpeg knows only the pointer to it, and peerExit casts that
// pointer back to the whole struct to reach jump.
struct JpegPeer {
  jpeg_error_mgr pub;
  jmp_buf jump;
};
// libjpeg's default handler ends the process, and a replacement must not return to the library.
// This one jumps to the setjmp in libjpegRun, which goes on to the cleanup with ok false.
[[noreturn]] void peerExit(j_common_ptr c) { longjmp(((JpegPeer *)c->err)->jump, 1); }

void libjpegRun(Run *r, J_COLOR_SPACE out) {
  r->ok = false;
  double start = threadSeconds();
  jpeg_decompress_struct cinfo;
  JpegPeer err;
  // jpeg_std_error fills in the default handlers, so error_exit is replaced after it. Both steps
  // come before jpeg_create_decompress, which can already report errors.
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = peerExit;
  std::vector<uint8_t> picture;
  if (setjmp(err.jump) == 0) {
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, r->bytes->data(), (unsigned long)r->bytes->size());
    jpeg_read_header(&cinfo, TRUE);
    // These settings belong between jpeg_read_header, which resets them to defaults, and
    // jpeg_start_decompress, which acts on them.
    cinfo.out_color_space = out;
    cinfo.dither_mode = JDITHER_NONE;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.scale_num = 1;
    // Level 3 gives 1/8, so a photograph of 1800 x 1200 comes out as 225 x 150.
    cinfo.scale_denom = 1u << r->level;
    jpeg_start_decompress(&cinfo);
    // The output size is known only after jpeg_start_decompress has applied the scale, so the
    // buffer is sized here.
    size_t rowBytes = (size_t)cinfo.output_width * cinfo.output_components;
    picture.resize(rowBytes * cinfo.output_height);
    // The library advances output_scanline with the rows it delivers, so it serves as both loop
    // counter and row index.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW rows[1] = {&picture[rowBytes * cinfo.output_scanline]};
      jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    r->ok = true;
    r->pixels = (int64_t)cinfo.output_width * cinfo.output_height;
  }
  jpeg_destroy_decompress(&cinfo);
  r->seconds = threadSeconds() - start;
}

void libjpeg565Run(void *data) { libjpegRun((Run *)data, JCS_RGB565); }
void libjpegRgbRun(void *data) { libjpegRun((Run *)data, JCS_RGB); }

void measure(benchmark::State &state, void (*fn)(void *), const char *file, int level) {
  // Both pictures are loaded on the first call and kept. The file argument is only a kind, matched
  // by the text "png"; anything else selects the photograph.
  static std::vector<uint8_t> png = readCorpus("png/issue#430.png"), jpeg = readCorpus("jpeg/Landscape_0.jpg");
  const std::vector<uint8_t> *bytes = strstr(file, "png") != nullptr ? &png : &jpeg;
  if (bytes->empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  Run r = {bytes, level, 0, false, 0};
  for (auto _ : state) {
    // The same Run is used again on each pass, so each function has to clear ok before it starts.
    onSoftThread(fn, &r);
    if (!r.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.counters["pixels"] = (double)r.pixels;
}

void BM_PngFramework(benchmark::State &s) { measure(s, frameworkRun, "png", 0); }
void BM_PngLibpngProgressiveRgba(benchmark::State &s) { measure(s, libpngRun, "png", 0); }
void BM_JpegFramework(benchmark::State &s) { measure(s, frameworkRun, "jpeg", (int)s.range(0)); }
void BM_JpegLibraryRgb565(benchmark::State &s) { measure(s, libjpeg565Run, "jpeg", (int)s.range(0)); }
void BM_JpegLibraryRgb(benchmark::State &s) { measure(s, libjpegRgbRun, "jpeg", (int)s.range(0)); }

// Input shared by the two converter benchmarks, three bytes a pixel. Its 1048576 bytes make 349525
// pixels, with one byte left over.
std::vector<uint8_t> yccRow(1 << 20);
void BM_YccPacked(benchmark::State &s) {
  static std::vector<uint16_t> out(yccRow.size() / 3);
  // Both benchmarks fill the row by the same formula, so they convert equal data. Index 1 gives
  // 2654435761 >> 24, which is 158.
  for (size_t k = 0; k < yccRow.size(); k++) yccRow[k] = (uint8_t)(k * 2654435761u >> 24);
  Jpeg_RowConverter conv = Jpeg_getRowConverter(Jpeg_Space_YCbCr);
  int32_t w = (int32_t)out.size();
  for (auto _ : s) {
    conv(yccRow.data(), out.data(), w, 0, w);
    benchmark::DoNotOptimize(out.data());
  }
}
void BM_YccPortable(benchmark::State &s) {
  static std::vector<uint16_t> out(yccRow.size() / 3);
  for (size_t k = 0; k < yccRow.size(); k++) yccRow[k] = (uint8_t)(k * 2654435761u >> 24);
  for (auto _ : s) {
    const uint8_t *p = yccRow.data();
    // The portable function takes one pixel a call, so this loop is part of what is timed, while
    // the packed converter gets the whole row in one call.
    for (size_t x = 0; x < out.size(); x++, p += 3) out[x] = Jpeg_yccToRgb565Portable(p[0], p[1], p[2]);
    benchmark::DoNotOptimize(out.data());
  }
}

BENCHMARK(BM_PngFramework)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PngLibpngProgressiveRgba)->UseManualTime()->Unit(benchmark::kMicrosecond);
// The arguments are levels. The three JPEG lists must match, or the results no longer pair up by
// scale.
BENCHMARK(BM_JpegFramework)->Arg(0)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibraryRgb565)->Arg(0)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibraryRgb)->Arg(0)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_YccPacked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_YccPortable)->Unit(benchmark::kMicrosecond);

} // namespace
