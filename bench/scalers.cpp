// The scalers on g8 and b5g6r5 by 2×, ½×, 1.37× and 1 / 1.37×, into a
// 256 × 256 tile and a 1024 × 600 screen window, beside pixman scaling the
// same source into the same window (NEAREST, BILINEAR and a separable cubic
// convolution) and memcpy of the output bytes as the floor. The pixel
// converters and in-place subsampling run beside memcpy of their output.
//
// Scaler arguments: {scaler, format, factor, size}; bytes processed are the
// destination window's, so rates compare directly.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <string.h>

#include <random>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/bitmap_convert.h"
#include "libraries/rasteriser/pixel_convert.h"

namespace {

struct Size {
  int w, h;
} const sizes[2] = {{256, 256}, {1024, 600}};
// Scaled length / source length.
const double factors[4] = {2.0, 0.5, 1.37, 1 / 1.37};
const char *const factorNames[4] = {"x2", "x0.5", "x1.37", "x0.73"};

// The values double as benchmark arguments and as indices into scalerNames, so a new scaler needs
// a name in the same position. The three pixman entries must stay adjacent, because BM_Scale picks
// them out with a range test.
enum Scaler {
  Nearest,
  Interpolating,
  Mitchell,
  Rotating,
  RotatingTurned,
  PixmanNearest,
  PixmanBilinear,
  PixmanCubic,
  Memcpy,
  ScalerCount
};
const char *const scalerNames[ScalerCount] = {
    "nearest",        "interpolating",   "mitchell", "rotating", "rotating_quarter_turn",
    "pixman_nearest", "pixman_bilinear", "pixman_cubic", "memcpy"};

// A source whose scaled image is exactly the window.
struct Job {
  // Here size is bytes per pixel (1 for format 1, otherwise 2), not an index into sizes.
  int format, size;
  int sw, sh, w, h;
  std::vector<uint8_t> src, dst;
  Wasp_Bitmap *source = nullptr, *destination = nullptr;
  Job(int format, int factor, int sizeIndex) : format(format), size(format == 1 ? 1 : 2) {
    w = sizes[sizeIndex].w, h = sizes[sizeIndex].h;
    // Works back from the window to the source and rounds to the nearest pixel. A 256-pixel window
    // at 1.37× needs 256 / 1.37 = 186.86, so 187 source pixels; at 1 / 1.37 it needs 350.72, so
    // 351.
    sw = (int)(w / factors[factor] + 0.5), sh = (int)(h / factors[factor] + 0.5);
    src.resize((size_t)sw * sh * size);
    dst.resize((size_t)w * h * size);
    // The fixed seed gives every run of a case the same source bytes, so timings can be compared
    // between runs.
    std::mt19937 rng(7);
    // Smooth content with some noise, as photographs have.
    for (int y = 0; y < sh; y++)
      for (int x = 0; x < sw * size; x++)
        src[(size_t)y * sw * size + x] = (uint8_t)((x * 3 + y * 5) / 4 + (rng() & 15));
    Wasp_Bitmap_createFromPaddedBlock(&source, sw, sh, format, 1, src.data(), sw * size);
    Wasp_Bitmap_createFromPaddedBlock(&destination, w, h, format, 1, dst.data(), w * size);
  }
  ~Job() {
    Wasp_Bitmap_destroy(source);
    Wasp_Bitmap_destroy(destination);
  }
};

// Wraps the caller's pixels without taking ownership, so bits must outlive the image. The stride
// is rounded up to a multiple of four bytes: a g8 row of 187 pixels takes (187 + 3) & ~3 = 188
// bytes.
pixman_image_t *pixmanImage(int format, int w, int h, void *bits) {
  int size = format == 1 ? 1 : 2;
  return pixman_image_create_bits(format == 1 ? PIXMAN_a8 : PIXMAN_r5g6b5, w, h, (uint32_t *)bits,
                                  (w * size + 3) & ~3);
}

void BM_Scale(benchmark::State &state) {
  int scaler = (int)state.range(0), format = (int)state.range(1);
  Job job(format, (int)state.range(2), (int)state.range(3));
  // Leaves before any pixman image exists, so only the Job has to be cleaned up, and its
  // destructor does that.
  if (format == 1 && scaler == Mitchell) {
    state.SkipWithError("no g8 Mitchell cores");
    return;
  }
  pixman_image_t *ps = nullptr, *pd = nullptr;
  // Declared outside the block below because the pixman images keep pointing into these buffers
  // until they are unreferenced after the timed loop.
  std::vector<uint8_t> psrc, pdst;
  if (scaler >= PixmanNearest && scaler <= PixmanCubic) {
    int sStride = (job.sw * job.size + 3) & ~3; // pixman rows are whole words
    psrc.resize((size_t)sStride * job.sh);
    // Copied row by row because the two strides can differ: 187 b5g6r5 pixels are 374 bytes in
    // job.src but 376 here.
    for (int y = 0; y < job.sh; y++)
      memcpy(&psrc[(size_t)y * sStride], &job.src[(size_t)y * job.sw * job.size],
             (size_t)job.sw * job.size);
    // Both window widths are multiples of four, so rounding the stride adds nothing and the
    // window's own byte count already covers the rows.
    pdst.resize(job.dst.size() + 16);
    ps = pixmanImage(format, job.sw, job.sh, psrc.data());
    pd = pixmanImage(format, job.w, job.h, pdst.data());
    pixman_transform_t t;
    // A pixman transform maps destination coordinates to source coordinates, hence source over
    // destination: doubling a 128-pixel source to 256 sets a scale of 0.5.
    pixman_transform_init_scale(&t, pixman_double_to_fixed((double)job.sw / job.w),
                                pixman_double_to_fixed((double)job.sh / job.h));
    pixman_image_set_transform(ps, &t);
    // Samples that fall outside the source take the nearest edge pixel. With pixman's default they
    // would be transparent and darken the window's borders.
    pixman_image_set_repeat(ps, PIXMAN_REPEAT_PAD);
    if (scaler == PixmanNearest) pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
    if (scaler == PixmanBilinear) pixman_image_set_filter(ps, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    if (scaler == PixmanCubic) {
      int n = 0;
      // Enlarging samples the cubic at single points (IMPULSE), while reducing also averages over
      // the source area behind each output pixel (BOX). Testing the width is enough because both
      // axes share one factor. The final pair of 4s asks for 2^4 = 16 subpixel phases on each
      // axis.
      bool up = job.w > job.sw;
      pixman_fixed_t *params = pixman_filter_create_separable_convolution(
          &n, pixman_double_to_fixed((double)job.sw / job.w),
          pixman_double_to_fixed((double)job.sh / job.h), PIXMAN_KERNEL_CUBIC,
          PIXMAN_KERNEL_CUBIC, up ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_BOX,
          up ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_BOX, 4, 4);
      pixman_image_set_filter(ps, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
      // pixman_image_set_filter keeps its own copy of the parameters, so the array can be released
      // here.
      free(params);
    }
  }
  // Allocated for every scaler but read only by the Memcpy case; it has the window's size so that
  // the copy moves exactly the bytes the scalers write.
  std::vector<uint8_t> copySource(job.dst.size());
  for (auto _ : state) {
    int err = 0;
    switch (scaler) {
    case Nearest: err = vsimple_scale_bitmap(job.source, job.w, job.h, job.destination, 0, 0); break;
    case Interpolating:
      err = interp_scale_bitmap(job.source->pixels, job.sw, job.sh, job.source->stride,
                                job.destination->pixels, job.w, job.h, job.destination->stride,
                                job.w, job.h, 0, 0, format, format);
      break;
    case Mitchell:
      err = fast_mitchell_scale_bitmap(job.source, job.w, job.h, job.destination, 0, 0);
      break;
    case Rotating:
    case RotatingTurned: {
      bool turned = scaler == RotatingTurned;
      // The fields are filled by position, so their order must match Scaler_Request. A quarter
      // turn swaps the destination's width and height and derives its stride from the new width,
      // while the source stays as it is. For the b5g6r5 screen that is 600 × 1024 with 1200-byte
      // rows, the same 1,228,800 bytes as 1024 × 600, so the same buffer holds it.
      Scaler_Request rq = {job.source->pixels,
                           job.sw,
                           job.sh,
                           job.source->stride,
                           job.destination->pixels,
                           turned ? job.h : job.w,
                           turned ? job.w : job.h,
                           (turned ? job.h : job.w) * job.size,
                           0,
                           0,
                           turned ? job.h : job.w,
                           turned ? job.w : job.h,
                           turned ? 1u : 0u,
                           format == 1 ? &Scaler_Cores_g8_Interpolated
                                       : &Scaler_Cores_b5g6r5_Interpolated};
      err = Scaler_scale(&rq, nullptr);
      break;
    }
    case Memcpy: memcpy(job.dst.data(), copySource.data(), job.dst.size()); break;
    // Serves all three pixman scalers: filter and transform were set on ps before the loop, so
    // only the composite is timed. It returns nothing, so err stays 0.
    default:
      pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, job.w, job.h);
      break;
    }
    // The break leaves the loop instead of returning, so the pixman images are still released
    // below.
    if (err) {
      state.SkipWithError("scaler refused the request");
      break;
    }
    // Makes the compiler treat the written pixels as observed, so it cannot drop the stores or
    // move them out of the iteration.
    benchmark::ClobberMemory();
  }
  if (ps) pixman_image_unref(ps);
  if (pd) pixman_image_unref(pd);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)job.dst.size());
  state.SetLabel(std::string(scalerNames[scaler]) + (format == 1 ? " g8 " : " b5g6r5 ") +
                 factorNames[state.range(2)] + (state.range(3) ? " screen" : " tile"));
}

// Registers 9 scalers × 2 formats × 4 factors × 2 sizes = 144 cases. The eight Mitchell cases in
// g8 are among them and are reported as skipped.
void scaleArgs(benchmark::internal::Benchmark *b) {
  for (int s = 0; s < ScalerCount; s++)
    for (int format : {1, 5})
      for (int f = 0; f < 4; f++)
        for (int size = 0; size < 2; size++) b->Args({s, format, f, size});
}
BENCHMARK(BM_Scale)->Apply(scaleArgs)->Unit(benchmark::kMicrosecond);

// Converters on a 1024 × 600 screen: {0 memcpy of the output, 1 r8g8b8x8 to
// b5g6r5 rows, 2 b5g6r5 to r8g8b8x8 rows, 3 b5g6r5 to grey, 4 subsample
// b5g6r5 by 2, 5 subsample g8 by 2}.
void BM_Convert(benchmark::State &state) {
  const int w = 1024, h = 600;
  int kind = (int)state.range(0);
  // The output buffer is sized for the widest result, four bytes per pixel, so one allocation
  // serves every kind.
  std::vector<uint8_t> rgbx((size_t)w * h * 4), b565((size_t)w * h * 2), g8((size_t)w * h),
      out((size_t)w * h * 4);
  std::mt19937 rng(3);
  for (auto &v : rgbx) v = (uint8_t)rng();
  for (auto &v : b565) v = (uint8_t)rng();
  for (auto &v : g8) v = (uint8_t)rng();
  size_t outBytes = 0;
  // Indexed by kind, so the order must follow the switch below and the range registered with
  // DenseRange.
  const char *names[] = {"memcpy of 565 output", "r8g8b8x8 to b5g6r5", "b5g6r5 to r8g8b8x8",
                         "b5g6r5 to g8",          "subsample 565 by 2", "subsample g8 by 2"};
  for (auto _ : state) {
    switch (kind) {
    case 0: memcpy(out.data(), b565.data(), b565.size()), outBytes = b565.size(); break;
    case 1:
      for (int y = 0; y < h; y++)
        Wasp_Bitmap_convertRow_r8g8b8x8_b5g6r5(&rgbx[(size_t)y * w * 4], &out[(size_t)y * w * 2],
                                               nullptr, w);
      outBytes = (size_t)w * h * 2;
      break;
    case 2:
      for (int y = 0; y < h; y++)
        Wasp_Bitmap_convertRow_b5g6r5_r8g8b8x8(&b565[(size_t)y * w * 2], &out[(size_t)y * w * 4],
                                               nullptr, w);
      outBytes = (size_t)w * h * 4;
      break;
    case 3:
      Wasp_Bitmap_convert_b5g6r5_to_g8(b565.data(), out.data(), w * 2, w, w, h, 19595, 38470,
                                       7471);
      outBytes = (size_t)w * h;
      break;
    case 4:
      // Subsampling overwrites its input, so each iteration needs a fresh copy of the screen. The
      // timer is stopped meanwhile to keep that copy out of the result.
      state.PauseTiming();
      memcpy(out.data(), b565.data(), b565.size());
      state.ResumeTiming();
      Wasp_Bitmap_SubSampleInPlace_565_By2(out.data(), w * 2, w, h);
      // The result is 512 × 300 pixels of two bytes, 307,200 in all, which equals 1024 × 600 / 2.
      // The g8 case below yields a quarter of w * h, at one byte per pixel.
      outBytes = (size_t)w * h / 2;
      break;
    case 5:
      state.PauseTiming();
      memcpy(out.data(), g8.data(), g8.size());
      state.ResumeTiming();
      Wasp_Bitmap_SubSampleInPlace_8_By2(out.data(), w, w, h);
      outBytes = (size_t)w * h / 4;
      break;
    }
    benchmark::ClobberMemory();
  }
  // Every iteration of one kind sets the same outBytes, so the value left by the last one stands
  // for all of them.
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)outBytes);
  state.SetLabel(names[kind]);
}
BENCHMARK(BM_Convert)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

} // namespace
