// The GIF decoder through the image framework to b5g6r5 beside giflib
// decoding the same first frame from memory (DGifOpen, DGifGetLine row by
// row, de-interlaced), each row looked up in the colour table and run through
// the same r8g8b8x8 → b5g6r5 converter. Read the ratio of each pair's times
// (same run, same machine load). fire.gif is interlaced and animated: both
// sides decode its first frame only.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/image_bench.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/streams/estream.h"

namespace {

// Times two decodes of the first frame of the same in-memory GIF, one through the engine's image
// framework and one through giflib plus a pixel converter. measure loads a file's bytes once,
// brings up the image system, then sends the chosen run function to a soft thread for each
// iteration with one shared Run. The run function clears ok, does its work and leaves its own
// elapsed seconds there; measure reports these as manual time, so starting the thread stays out of
// the figure. A run that leaves ok false ends the benchmark with an error.
bool up() {
  return upImages([] {
    return Image_Formats_initialise(engine) == 0;
  });
}

// Carries the input to a run on the soft thread and the outcome back. bytes is borrowed and must
// outlive the run; the early returns leave seconds unset, so read it only when ok is true.
struct Run {
  const std::vector<uint8_t> *bytes;
  double seconds;
  bool ok;
};

void frameworkRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  auto start = Clock::now();
  Image_Handle *h = nullptr;
  EStream *s = EStream_fromMemory(r->bytes->data(), r->bytes->size());
  if (Image_createFromEStream(engine, s, nullptr, nullptr, 0, 0, 4 | Image_Flag_NoShare, &h) != 0) return;
  Wasp_Bitmap *b = nullptr;
  Image_Claim *claim = nullptr;
  if (Image_claim(h, Pixel_Format_b5g6r5, Pixel_Format_g8, nullptr, nullptr, 0, nullptr, &b, nullptr, nullptr,
                  &claim) == 0) {
    // A zero return alone is not enough: the run counts only if a bitmap came back too.
    r->ok = b != nullptr;
    Image_release(h, claim);
  }
  Image_destroy(h);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

struct Memory {
  const std::vector<uint8_t> *bytes;
  size_t at;
};
// Read callback for giflib: copies from the cursor held in UserData and advances it. With 10 bytes
// left and n = 16 it returns 10, then 0; giflib takes a short count as a failed read.
int readMemory(GifFileType *gif, GifByteType *out, int n) {
  Memory *m = (Memory *)gif->UserData;
  size_t left = m->bytes->size() - m->at;
  size_t take = (size_t)n < left ? (size_t)n : left;
  memcpy(out, m->bytes->data() + m->at, take);
  m->at += take;
  return (int)take;
}

void giflibRun(void *data) {
  Run *r = (Run *)data;
  r->ok = false;
  auto start = Clock::now();
  Memory m = {r->bytes, 0};
  int error = 0;
  GifFileType *gif = DGifOpen(&m, readMemory, &error);
  const Wasp_Pixel_ConvRgbx *conv = Wasp_Pixel_getConvRgbx(engine, Pixel_Format_b5g6r5);
  if (gif == nullptr || conv == nullptr) return;
  GifRecordType type;
  // Records come in file order. Extensions in front of the first image are skipped, and the break
  // after that image leaves later frames unread.
  while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType *ext;
      if (DGifGetExtension(gif, &code, &ext) != GIF_OK) break;
      // An extension is a chain of sub-blocks that has to be read to its end before the next
      // record; giflib sets ext to null after the last.
      while (ext != nullptr)
        if (DGifGetExtensionNext(gif, &ext) != GIF_OK) break;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc &d = gif->Image;
    const ColorMapObject *map = d.ColorMap != nullptr ? d.ColorMap : gif->SColorMap;
    int32_t sw = gif->SWidth, sh = gif->SHeight;
    // Rows are written straight into screen at the frame's offset, so a frame reaching past the
    // logical screen is refused.
    if (map == nullptr || d.Left + d.Width > sw || d.Top + d.Height > sh) break;
    std::vector<uint16_t> screen((size_t)sw * sh, 0xFFFF);
    std::vector<GifByteType> line(d.Width);
    std::vector<uint8_t> wide((size_t)d.Width * 4);
    // Interlaced rows are stored in four passes with these first rows and steps. A frame 10 rows
    // high arrives as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    bool ok = true;
    // A frame that is not interlaced enters at pass 3, so the outer loop runs once and y goes up
    // by one from 0.
    for (int p = d.Interlace ? 0 : 3, done = 0; ok && p < 4 && done < d.Height; p++)
      for (int y = d.Interlace ? start[p] : 0; ok && y < d.Height; y += d.Interlace ? step[p] : 1, done++) {
        ok = DGifGetLine(gif, line.data(), d.Width) == GIF_OK;
        for (int x = 0; ok && x < d.Width; x++) {
          // An index beyond the colour table falls back to entry 0 instead of reading past the
          // table.
          const GifColorType &c = map->Colors[line[x] < map->ColorCount ? line[x] : 0];
          wide[4 * x] = c.Red;
          wide[4 * x + 1] = c.Green;
          wide[4 * x + 2] = c.Blue;
        }
        if (ok)
          Wasp_Pixel_convertBlockRgbx(conv, wide.data(), (ptrdiff_t)wide.size(), d.Width, 1,
                                      &screen[(size_t)(d.Top + y) * sw + d.Left], (ptrdiff_t)sw * 2);
      }
    benchmark::DoNotOptimize(screen.data());
    r->ok = ok;
    break;
  }
  DGifCloseFile(gif, &error);
  r->seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

const char *const Files[] = {"gif/wedge.gif", "gif/test.colors.gif", "gif/fire.gif"};

void measure(benchmark::State &state, bool framework) {
  const char *name = Files[state.range(0)];
  // Both sides share these buffers, one slot for each entry of Files. The size must keep step with
  // Files and with the DenseRange bounds below.
  static std::vector<uint8_t> files[3];
  std::vector<uint8_t> &bytes = files[state.range(0)];
  if (bytes.empty()) bytes = readCorpus(name);
  if (bytes.empty()) {
    state.SkipWithError("corpus absent");
    return;
  }
  if (!up()) {
    state.SkipWithError("the image system could not start");
    return;
  }
  Run r = {&bytes, 0, false};
  for (auto _ : state) {
    onSoftThread(framework ? frameworkRun : giflibRun, &r);
    if (!r.ok) {
      state.SkipWithError("the run failed");
      return;
    }
    state.SetIterationTime(r.seconds);
  }
  state.SetLabel(name);
}

void BM_GifFramework(benchmark::State &s) { measure(s, true); }
void BM_GifGiflib(benchmark::State &s) { measure(s, false); }

} // namespace

// A fixed count: each run's soft thread costs more real time than it measures.
BENCHMARK(BM_GifFramework)->DenseRange(0, 2)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GifGiflib)->DenseRange(0, 2)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
