// The image framework's overhead, each beside the work it wraps:
// - a decode pass of a 1000 x 1000 picture through a null decoder (it only
//   asks for its bitmap) beside making and filling that bitmap directly;
// - a 4000 x 3000 picture claimed at 200 x 150 (a decode at the level that
//   fits the full-decode budget, then scaling) beside Wasp_Bitmap_scale
//   alone from a bitmap of that level;
// - a claim and release of a 1000 x 1000 picture whose decode is in the
//   image cache beside a plain image-cache lookup of an entry of that size
//   (reference, touch, release), counter "ratio" the claim's time over the
//   lookup's.
// Counters: the ratio of the framework's time to the bare work's.
#include <benchmark/benchmark.h>
#include <string.h>

#include "bench/image_bench.h"
#include "libraries/images/image_cache.h"
#include "libraries/images/image_decoder.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/streams/estream.h"

namespace {

// The null decoder: "NUL" then width and height as 16-bit numbers.
int nullRecognise(int *score, Image_OptionFn, void *, const uint8_t *bytes, int count, uint32_t) {
  *score = count >= 3 && memcmp(bytes, "NUL", 3) == 0 ? 100 : 0;
  return 0;
}

int readSize(EStream *s, int *w, int *h) {
  uint8_t b[7];
  for (uint8_t &x : b) {
    int c = EStream_getByte(s);
    if (c < 0) return 8;
    x = (uint8_t)c;
  }
  *w = b[3] | b[4] << 8;
  *h = b[5] | b[6] << 8;
  return 0;
}

int nullDimensions(Kelda_Context *, void *, EStream *s, Image_DecodeData *dd, Image_OptionFn, void *) {
  int w, h;
  int err = readSize(s, &w, &h);
  return err != 0 ? err : Image_Decoder_setDimensions(dd, w, h, 72, 0, 0, nullptr, 0);
}

int nullConvert(Kelda_Context *, void *, void *, EStream *s, Image_DecodeData *dd, const Image_DecodeParams *p) {
  int w, h;
  int err = readSize(s, &w, &h);
  int32_t halvings = 5;
  if (err == 0) err = Image_Decoder_setDimensions(dd, w, h, 72, 0, 0, &halvings, 0);
  Wasp_Bitmap *b = nullptr;
  if (err == 0) err = Image_Decoder_getBitmap(dd, &b, p->colourFormat, nullptr, p->alphaFormat, 0);
  return err;
}

bool up() {
  return upImages([] {
    Image_DecoderOps *ops = (Image_DecoderOps *)Pal_Mem_calloc(1, sizeof *ops);
    if (ops == nullptr) return false;
    ops->recognise = nullRecognise;
    ops->getDimensions = nullDimensions;
    ops->convert = nullConvert;
    return Image_registerDecoder(engine, ops) == 0;
  });
}

struct Run {
  int width, height;
  const Image_Transform *target;
  double seconds;
  bool ok;
};

void claimRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  uint8_t bytes[7] = {'N', 'U', 'L', (uint8_t)r->width, (uint8_t)(r->width >> 8), (uint8_t)r->height,
                      (uint8_t)(r->height >> 8)};
  auto start = Clock::now();
  Image_Handle *h = nullptr;
  if (Image_createFromEStream(engine, EStream_fromMemory(bytes, sizeof bytes), nullptr, nullptr, 0, 0, 0, &h) != 0)
    return;
  Wasp_Bitmap *b = nullptr;
  Image_Claim *claim = nullptr;
  if (Image_claim(h, 5, 1, nullptr, nullptr, 0, r->target, &b, nullptr, nullptr, &claim) == 0) {
    r->ok = b != nullptr;
    Image_release(h, claim);
  }
  Image_destroy(h);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// The bare work: the bitmap a decode of that size makes, filled white, and
// for a target the scaling of it.
void bareRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  auto start = Clock::now();
  Wasp_Bitmap *b = nullptr, *out = nullptr;
  if (Wasp_Bitmap_create(&b, r->width, r->height, 5, 72) != 0) return;
  for (int32_t y = 0; y < b->height; y++) memset(Wasp_Bitmap_pixelAt(b, 0, y), 0xFF, (size_t)b->width * 2);
  if (r->target != nullptr) {
    if (Wasp_Bitmap_create(&out, r->target->width, r->target->height, 5, 72) == 0)
      r->ok = Wasp_Bitmap_scale(engine, b, r->target->width, r->target->height, out, 0, 0, 1) == 0;
    Wasp_Bitmap_destroy(out);
  } else {
    r->ok = true;
  }
  Wasp_Bitmap_destroy(b);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

const Image_Transform small = {200, 150, 0, 0, 0, 200, 150};

void measure(benchmark::State &state, void (*fn)(void *), Run r) {
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  for (auto _ : state) {
    onSoftThread(fn, &r);
    if (!r.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
}

void BM_DecodePassNullDecoder(benchmark::State &s) { measure(s, claimRun, Run{1000, 1000, nullptr, 0, false}); }
void BM_BitmapMadeDirectly(benchmark::State &s) { measure(s, bareRun, Run{1000, 1000, nullptr, 0, false}); }
// 4000 x 3000 fits the budget at level 2 (1000 x 750).
void BM_ScaledClaim4000x3000(benchmark::State &s) { measure(s, claimRun, Run{4000, 3000, &small, 0, false}); }
void BM_ScaleAloneFrom1000x750(benchmark::State &s) { measure(s, bareRun, Run{1000, 750, &small, 0, false}); }

// A cached claim: the picture is decoded once, then claimed and released
// count times; beside it the same count of lookups of a listed cache entry.
// An iteration's time is that of its count claims.
struct CachedRun {
  int count;
  double claimSeconds, lookupSeconds;
  bool ok;
};

void cachedClaimRun(void *data) {
  CachedRun *r = (CachedRun *)data;
  r->ok = false;
  uint8_t bytes[7] = {'N', 'U', 'L', 1000 & 0xFF, 1000 >> 8, 1000 & 0xFF, 1000 >> 8};
  Image_Handle *h = nullptr;
  if (Image_createFromEStream(engine, EStream_fromMemory(bytes, sizeof bytes), nullptr, nullptr, 0, 0, 0, &h) != 0)
    return;
  Wasp_Bitmap *b = nullptr;
  Image_Claim *claim = nullptr;
  bool ok = Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &b, nullptr, nullptr, &claim) == 0 && b != nullptr;
  if (claim != nullptr) Image_release(h, claim);
  auto start = Clock::now();
  for (int k = 0; k < r->count && ok; k++) {
    ok = Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &b, nullptr, nullptr, &claim) == 0 && b != nullptr;
    if (claim != nullptr) Image_release(h, claim);
  }
  r->claimSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  Image_destroy(h);
  // The plain lookup: an entry of the same size listed in the cache.
  ImageCache_Entry entry;
  ImageCache_clearEntry(&entry, [](Kelda_Context *, ImageCache_Entry *) {});
  ok = ok && ImageCache_encache(engine, &entry, 1000 * 1000 * 2) == 1;
  start = Clock::now();
  for (int k = 0; k < r->count && ok; k++) {
    ImageCache_addReference(engine, &entry);
    ImageCache_touch(engine, &entry);
    ImageCache_removeReference(engine, &entry);
  }
  r->lookupSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  ImageCache_decache(engine, &entry);
  r->ok = ok;
}

void BM_CachedClaimBesideCacheLookup(benchmark::State &state) {
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  CachedRun r = {1000, 0, 0, false};
  double claims = 0, lookups = 0;
  for (auto _ : state) {
    onSoftThread(cachedClaimRun, &r);
    if (!r.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    claims += r.claimSeconds;
    lookups += r.lookupSeconds;
    state.SetIterationTime(r.claimSeconds);
  }
  // Per claim and per lookup, and their ratio.
  const double n = (double)state.iterations() * r.count;
  state.counters["claim_ns"] = n > 0 ? claims * 1e9 / n : 0;
  state.counters["lookup_ns"] = n > 0 ? lookups * 1e9 / n : 0;
  state.counters["ratio"] = lookups > 0 ? claims / lookups : 0;
}

BENCHMARK(BM_CachedClaimBesideCacheLookup)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodePassNullDecoder)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitmapMadeDirectly)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaledClaim4000x3000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScaleAloneFrom1000x750)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
