// A sampled function of 256 × 256 entries evaluated over its whole domain,
// and one megapixel of rows through the 32-bit sample converters, each
// beside a plain loop doing the same arithmetic (compare as ratios).
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_function.h"
#include "libraries/images/pdfi/pdf_image_rows.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

namespace {

// Builds a one-function PDF in memory and times the library's evaluation of it, then times the RGB
// and CMYK row converters, each next to a hand-written loop. The library run and its plain loop
// get the same generated input and report the same item count, so their rates compare directly.
// The functions share only the size constants and functionFile; each sets up its own buffers
// before the timed loop begins.
const int kSide = 256;

// A file whose object 2 is a type 0 function of two inputs and one output.
std::string functionFile(std::vector<unsigned char> *samples) {
  samples->resize(kSide * kSide);
  // The i >> 8 term makes rows differ: i * 7 alone repeats every 256 entries, since 256 * 7 is a
  // multiple of 256. Entry 0 is 0, while entry 256 is 1792 + 1, which the cast to a byte reduces
  // to 1.
  for (int i = 0; i < kSide * kSide; i++) (*samples)[i] = (unsigned char)(i * 7 + (i >> 8));
  // The samples contain zero bytes, so they travel as a std::string with a length; going through a
  // C string would cut the stream at the first zero.
  std::string data(samples->begin(), samples->end());
  std::string s = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  // Each offset is taken just before its object is appended, so it points at the first digit of "1
  // 0 obj" or "2 0 obj". The pushes must stay in object order, because the table below has no
  // other link to the numbers.
  offsets.push_back(s.size());
  s += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
  offsets.push_back(s.size());
  s += "2 0 obj\n<< /FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [256 256] /BitsPerSample 8 /Length " +
       std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
  size_t xref = s.size();
  s += "xref\n0 3\n0000000000 65535 f \n";
  char line[32];
  for (size_t o : offsets) {
    // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a space,
    // the letter, a space and the newline. Dropping the trailing space would shift the entries
    // that follow.
    snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    s += line;
  }
  s += "trailer\n<< /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return s;
}

void BM_Type0Function(benchmark::State &state) {
  std::vector<unsigned char> samples;
  std::string bytes = functionFile(&samples);
  PDFFile *pdf = nullptr;
  if (PDFFile_OpenStream(&pdf, nullptr, EStream_fromMemory(bytes.data(), bytes.size()), nullptr) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  PDFObject *fn = nullptr;
  PDFLookup_Entry(pdf, PDFFile_findEntry(pdf, 2, 0), &fn);
  // Every evaluation reads the dictionary and decodes the samples again, as
  // the reader does; a few points per iteration keep the run short.
  const int points = (int)state.range(0);
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < points; i++) {
      // Maps a point number to a grid position in 0..1, column first: i = 257 gives 1/255 for both
      // inputs. The 1024 points registered below cover the first four rows; the second % wraps
      // larger counts back to row 0.
      float in[2] = {(float)(i % kSide) / (kSide - 1), (float)(i / kSide % kSide) / (kSide - 1)};
      int32_t n = 0;
      float *out = nullptr;
      PDFStream_asFunction(pdf, fn, 2, in, &n, &out);
      if (out != nullptr) sum += out[0];
      // The result array is released after every evaluation, as out is reset to null for the next
      // one.
      Pal_Mem_free(out);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points);
  PDFFile_Close(pdf, nullptr);
}
BENCHMARK(BM_Type0Function)->Arg(1024)->Unit(benchmark::kMillisecond);

// The same lookup with the samples already in memory.
void BM_Type0PlainLoop(benchmark::State &state) {
  std::vector<unsigned char> samples;
  // Called only to fill samples; the returned file is dropped.
  functionFile(&samples);
  const int points = (int)state.range(0);
  for (auto _ : state) {
    float sum = 0;
    for (int i = 0; i < points; i++) {
      float x = (float)(i % kSide) / (kSide - 1), y = (float)(i / kSide % kSide) / (kSide - 1);
      // Scales back to grid indices, the second input choosing the row. For i = 257 both are 1, so
      // entry 257 is read: 1799 + 1 is 8 as a byte, giving 8 / 255.
      int ex = (int)(x * (kSide - 1)), ey = (int)(y * (kSide - 1));
      sum += samples[(size_t)ey * kSide + ex] / 255.0f;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_Type0PlainLoop)->Arg(1024)->Unit(benchmark::kMillisecond);

const int kWidth = 1024, kRows = 1024; // one megapixel

void BM_RowsRgbDecode32(benchmark::State &state) {
  std::vector<uint8_t> row(kWidth * 3);
  for (int i = 0; i < kWidth * 3; i++) row[i] = (uint8_t)(i * 13);
  std::vector<uint32_t> out(kWidth);
  std::vector<uint8_t> alpha(kWidth);
  // Read as an offset and a scale per component, 255 and -1 invert the samples, which the plain
  // loop writes out as 255 - s[k].
  const float decode[6] = {255, -1, 255, -1, 255, -1};
  for (auto _ : state) {
    for (int y = 0; y < kRows; y++)
      PDFI_rgb_D_888(row.data(), out.data(), alpha.data(), kWidth, decode, nullptr, 0, nullptr, 0);
    benchmark::DoNotOptimize(out.data());
  }
  // Items are pixels. The product starts from the 64-bit iteration count, so it is not computed in
  // int.
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_RowsRgbDecode32)->Unit(benchmark::kMillisecond);

void BM_RowsRgbDecodePlain(benchmark::State &state) {
  std::vector<uint8_t> row(kWidth * 3);
  for (int i = 0; i < kWidth * 3; i++) row[i] = (uint8_t)(i * 13);
  std::vector<uint32_t> out(kWidth);
  std::vector<uint8_t> alpha(kWidth);
  for (auto _ : state) {
    for (int y = 0; y < kRows; y++) {
      const uint8_t *s = row.data();
      for (int x = 0; x < kWidth; x++, s += 3) {
        int c[3];
        for (int k = 0; k < 3; k++) {
          // Adding 0.5 before the truncating cast rounds to nearest. Sample 13 gives 242.5 and so
          // 242; sample 0 gives 255.5, the one byte value that needs the upper clamp.
          float v = 255.0f - s[k] + 0.5f;
          c[k] = v <= 0 ? 0 : v >= 255 ? 255 : (int)v;
        }
        // The first component goes in the lowest byte and the top byte stays zero, with alpha kept
        // in its own array. The first pixel's samples 0, 13, 26 become 255, 242, 229, packed as
        // 0x00E5F2FF.
        out[x] = (uint32_t)c[0] | (uint32_t)c[1] << 8 | (uint32_t)c[2] << 16;
        alpha[x] = 255;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_RowsRgbDecodePlain)->Unit(benchmark::kMillisecond);

void BM_RowsCmyk32(benchmark::State &state) {
  std::vector<uint8_t> row(kWidth * 4);
  for (int i = 0; i < kWidth * 4; i++) row[i] = (uint8_t)(i * 29);
  std::vector<uint32_t> out(kWidth);
  for (auto _ : state) {
    for (int y = 0; y < kRows; y++) PDFI_cmyk_888(row.data(), out.data(), nullptr, kWidth, nullptr, nullptr, 0, nullptr, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_RowsCmyk32)->Unit(benchmark::kMillisecond);

void BM_RowsCmykPlain(benchmark::State &state) {
  std::vector<uint8_t> row(kWidth * 4);
  for (int i = 0; i < kWidth * 4; i++) row[i] = (uint8_t)(i * 29);
  std::vector<uint32_t> out(kWidth);
  for (auto _ : state) {
    for (int y = 0; y < kRows; y++) {
      const uint8_t *s = row.data();
      for (int x = 0; x < kWidth; x++, s += 4) {
        int r = 255 - s[0] - s[3], g = 255 - s[1] - s[3], b = 255 - s[2] - s[3];
        // The differences can fall to -255, and a negative value would spill into the neighbouring
        // bytes when packed. No upper clamp is needed, since nothing is added to 255. The first
        // pixel, 0, 29, 58, 87, gives 168, 139, 110.
        r = r < 0 ? 0 : r, g = g < 0 ? 0 : g, b = b < 0 ? 0 : b;
        out[x] = (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kRows);
}
BENCHMARK(BM_RowsCmykPlain)->Unit(benchmark::kMillisecond);

} // namespace
