// The BMP, WBMP, icon, fax and PDF-sample decoders through the image
// framework to b5g6r5, each beside a peer doing the same work:
// - BMP, WBMP and ICO (corpus files) beside a baseline that copies the
//   file's pixel rows and runs the same r8g8b8x8 row converter over them;
// - the Group 4 page pport_g4.tif beside libtiff decoding the same strip;
// - PDF samples (512 × 512 RGB, Flate with the PNG Up predictor) beside
//   zlib's inflate with the same unfiltering and the same row converter.
// Read the ratio of each pair's times (same run, same machine load); the
// PDF samples also run paired, alternating in one benchmark.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <tiffio.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "bench/image_bench.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/fax/fax_decoder.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/pdfi/pdfi_decoder.h"
#include "libraries/images/pdfi/pdf_image_rows.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"

namespace {

bool up() {
  return upImages([] {
    return Image_Formats_initialise(engine) == 0 &&
           Image_registerDecoder(engine, Image_Fax_getDecoder()) == 0 &&
           Image_registerDecoder(engine, Image_Pdfi_getDecoder()) == 0;
  });
}

// Option answers for the fax and PDF-sample decoders.
struct Options {
  std::map<int, int32_t> values;
  std::vector<int> flags;
};
int answer(void *data, int key, void *value, int *type) {
  Options *o = (Options *)data;
  if (type == nullptr) return 0;
  for (int k : o->flags)
    if (k == key) {
      *type = 0;
      return 0;
    }
  auto v = o->values.find(key);
  if (v == o->values.end()) {
    *type = -1;
    return 0;
  }
  *type = 4;
  if (value != nullptr) *(int32_t *)value = v->second;
  return 0;
}

struct Run {
  const std::vector<uint8_t> *bytes;
  Options *options;
  double seconds;
  bool ok;
  int fatal;
};

void frameworkRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  auto start = Clock::now();
  Image_Handle *h = nullptr;
  EStream *s = EStream_fromMemory(r->bytes->data(), r->bytes->size());
  if (Image_createFromEStream(engine, s, r->options != nullptr ? answer : nullptr, r->options, 0, 0,
                              4 | Image_Flag_NoShare, &h) != 0)
    return;
  Wasp_Bitmap *b = nullptr;
  Image_Claim *claim = nullptr;
  if (Image_claim(h, 5, 1, nullptr, nullptr, 0, nullptr, &b, nullptr, nullptr, &claim) == 0) {
    r->ok = b != nullptr;
    Image_release(h, claim);
  }
  r->fatal = Image_getLastFatalError(h);
  Image_destroy(h);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

// The baseline: rows of rowBytes at offset copied out, each widened to
// r8g8b8x8 by a byte lookup and converted to b5g6r5.
struct Baseline {
  const std::vector<uint8_t> *bytes;
  size_t offset, rowBytes;
  int32_t width, height;
  double seconds;
  bool ok;
};

void baselineRun(void *data) {
  Baseline *b = (Baseline *)data;
  auto start = Clock::now();
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(engine, Pixel_Format_b5g6r5);
  std::vector<uint8_t> row(b->rowBytes), wide((size_t)b->width * 4);
  std::vector<uint16_t> out((size_t)b->width * b->height);
  b->ok = conv != nullptr && b->offset + b->rowBytes * b->height <= b->bytes->size();
  for (int32_t y = 0; b->ok && y < b->height; y++) {
    memcpy(row.data(), b->bytes->data() + b->offset + (size_t)y * b->rowBytes, b->rowBytes);
    for (int32_t x = 0; x < b->width; x++) {
      uint8_t v = row[(size_t)x * b->rowBytes / b->width];
      wide[4 * x] = wide[4 * x + 1] = wide[4 * x + 2] = v;
    }
    Wasp_Pixel_convertBlockRgbx(conv, wide.data(), (ptrdiff_t)wide.size(), b->width, 1, &out[(size_t)y * b->width],
                                (ptrdiff_t)b->width * 2);
  }
  benchmark::DoNotOptimize(out.data());
  b->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

struct FileCase {
  const char *name;
  size_t offset, rowBytes;
  int32_t width, height;
};
const FileCase Files[] = {
    {"bmp/Core_4_Bit.bmp", 74, 220, 435, 353},
    {"wbmp/sample_640x426.wbmp", 6, 80, 640, 426},
    {"ico/python.ico", 0, 0, 48, 48}, // offset and row size filled from the file
};

void measureFile(benchmark::State &state, bool framework) {
  FileCase c = Files[state.range(0)];
  static std::vector<uint8_t> files[3];
  std::vector<uint8_t> &bytes = files[state.range(0)];
  if (bytes.empty()) bytes = readCorpus(c.name);
  if (bytes.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  if (c.rowBytes == 0) {
    // The last (48 × 48 × 32-bit) entry of the icon.
    size_t entry = 6 + 16 * 2;
    c.offset = bytes[entry + 12] | bytes[entry + 13] << 8 | (size_t)bytes[entry + 14] << 16;
    c.offset += 40;
    c.rowBytes = 48 * 4;
  }
  Run r = {&bytes, nullptr, 0, false, 0};
  Baseline b = {&bytes, c.offset, c.rowBytes, c.width, c.height, 0, false};
  for (auto _ : state) {
    onSoftThread(framework ? frameworkRun : baselineRun, framework ? (void *)&r : (void *)&b);
    if (!(framework ? r.ok : b.ok)) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(framework ? r.seconds : b.seconds);
  }
  state.SetLabel(c.name);
}

void BM_FileFramework(benchmark::State &s) { measureFile(s, true); }
void BM_FileBaseline(benchmark::State &s) { measureFile(s, false); }

// The G4 page: its raw strip, and libtiff open on it.
struct G4 {
  std::vector<uint8_t> raw;
  int32_t width = 0, height = 0;
  TIFF *tif = nullptr;
  std::vector<uint8_t> out;
};
G4 *g4() {
  static G4 g;
  if (g.tif != nullptr) return &g;
  std::string path = std::string(KELDA_CORPUS_DIR) + "/fax/pport_g4.tif";
  g.tif = TIFFOpen(path.c_str(), "r");
  if (g.tif == nullptr) return nullptr;
  uint32_t w = 0, h = 0;
  TIFFGetField(g.tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(g.tif, TIFFTAG_IMAGELENGTH, &h);
  g.width = (int32_t)w, g.height = (int32_t)h;
  uint64_t *sizes = nullptr;
  TIFFGetField(g.tif, TIFFTAG_STRIPBYTECOUNTS, &sizes);
  g.raw.resize((size_t)sizes[0]);
  TIFFReadRawStrip(g.tif, 0, g.raw.data(), (tmsize_t)g.raw.size());
  g.out.resize((size_t)TIFFStripSize(g.tif));
  return &g;
}

void BM_G4Framework(benchmark::State &state) {
  G4 *g = g4();
  if (g == nullptr || !up()) {
    state.SkipWithError("corpus or image system absent");
    return;
  }
  Options o;
  o.values = {{1, g->width}, {2, g->height}, {32, -1}};
  o.flags = {Image_Fax_Key_IsFax};
  Run r = {&g->raw, &o, 0, false, 0};
  for (auto _ : state) {
    onSoftThread(frameworkRun, &r);
    if (!r.ok) {
      state.SkipWithError(("the run failed: " + std::to_string(r.fatal)).c_str());
      return;
    }
    state.SetIterationTime(r.seconds);
  }
}

void BM_G4Libtiff(benchmark::State &state) {
  G4 *g = g4();
  if (g == nullptr) {
    state.SkipWithError("corpus absent");
    return;
  }
  for (auto _ : state) {
    auto start = Clock::now();
    tmsize_t n = TIFFReadEncodedStrip(g->tif, 0, g->out.data(), (tmsize_t)g->out.size());
    if (n < 0) {
      state.SkipWithError("libtiff failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

// 512 × 512 RGB samples, every row with the PNG Up filter, deflated.
enum { kSide = 512 };
const std::vector<uint8_t> &pdfSamples() {
  static std::vector<uint8_t> out;
  if (!out.empty()) return out;
  std::vector<uint8_t> raw;
  std::vector<uint8_t> prev(kSide * 3, 0), row(kSide * 3);
  for (int y = 0; y < kSide; y++) {
    for (int x = 0; x < kSide * 3; x++) row[x] = (uint8_t)((x * 7 + y * 3) ^ (x / 5 + y));
    raw.push_back(2);
    for (int x = 0; x < kSide * 3; x++) raw.push_back((uint8_t)(row[x] - prev[x]));
    prev = row;
  }
  uLongf size = compressBound((uLong)raw.size());
  out.resize(size);
  compress(out.data(), &size, raw.data(), (uLong)raw.size());
  out.resize(size);
  return out;
}

// The options of the PDF-sample fixture: kSide square, 8-bit RGB, Flate
// with the PNG predictors.
Options pdfOptions() {
  Options o;
  o.values = {{1, kSide}, {2, kSide}, {27, 8}, {29, 2}, {30, 3}, {23, 12}};
  o.flags = {Image_Pdfi_Key_Flate};
  return o;
}

void BM_PdfSamplesFramework(benchmark::State &state) {
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  Options o = pdfOptions();
  Run r = {&pdfSamples(), &o, 0, false, 0};
  for (auto _ : state) {
    onSoftThread(frameworkRun, &r);
    if (!r.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
}

// zlib's inflate with the same unfiltering and row converter; the seconds.
struct ZlibPeer {
  std::vector<uint8_t> raw = std::vector<uint8_t>((size_t)(kSide * 3 + 1) * kSide);
  std::vector<uint8_t> prev = std::vector<uint8_t>(kSide * 3);
  std::vector<uint16_t> out = std::vector<uint16_t>((size_t)kSide * kSide);
  std::vector<uint8_t> alpha = std::vector<uint8_t>(kSide);

  double run(const std::vector<uint8_t> &data) {
    const float decode[6] = {0, 1, 0, 1, 0, 1};
    auto start = Clock::now();
    uLongf size = (uLongf)raw.size();
    uncompress(raw.data(), &size, data.data(), (uLong)data.size());
    std::fill(prev.begin(), prev.end(), 0);
    for (int y = 0; y < kSide; y++) {
      uint8_t *row = &raw[(size_t)y * (kSide * 3 + 1) + 1];
      for (int x = 0; x < kSide * 3; x++) row[x] = (uint8_t)(row[x] + prev[x]);
      memcpy(prev.data(), row, kSide * 3);
      PDFI_rgb_565(row, &out[(size_t)y * kSide], alpha.data(), kSide, decode, nullptr, 0, nullptr, 0);
    }
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
  }
};

void BM_PdfSamplesZlib(benchmark::State &state) {
  const std::vector<uint8_t> &data = pdfSamples();
  ZlibPeer peer;
  for (auto _ : state) state.SetIterationTime(peer.run(data));
}

// Both in turn in each iteration, so that both see the same machine load:
// the iteration time is the framework's, the counter the ratio of the sums.
void BM_PdfSamplesPaired(benchmark::State &state) {
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  Options o = pdfOptions();
  Run r = {&pdfSamples(), &o, 0, false, 0};
  ZlibPeer peer;
  double framework = 0, zlib = 0;
  for (auto _ : state) {
    zlib += peer.run(pdfSamples());
    onSoftThread(frameworkRun, &r);
    if (!r.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    framework += r.seconds;
    state.SetIterationTime(r.seconds);
  }
  state.counters["ratio"] = zlib > 0 ? framework / zlib : 0;
}

BENCHMARK(BM_FileFramework)->DenseRange(0, 2)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileBaseline)->DenseRange(0, 2)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_G4Framework)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4Libtiff)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfSamplesFramework)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfSamplesZlib)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfSamplesPaired)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
