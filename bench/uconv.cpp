// Decoding a few MB of Shift-JIS, GBK and windows-1252 text to UTF-16 with
// the engine's converters and, on the same input, with the C library's iconv.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

namespace {

constexpr size_t kTarget = 3 << 20;

bool iconvAccepts(iconv_t cd, const std::string &in) {
  // Puts cd back in its initial state, so that a code refused before can't affect this one. A lone
  // lead byte fails below, as iconv returns -1 for an incomplete character.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char out[16];
  char *ip = const_cast<char *>(in.data()), *op = out;
  size_t il = in.size(), ol = sizeof out;
  return iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && il == 0;
}

// Text of about kTarget bytes: every double-byte code iconv accepts (or every
// high byte, for a single-byte page), mixed with ASCII words, repeated.
std::string makeText(const char *iconvName, bool doubleByte) {
  iconv_t cd = iconv_open("UTF-16LE", iconvName);
  std::string unit;
  int n = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    // A single-byte page runs this loop once, with trail unused; a double-byte one tries 0x40 to
    // 0xFE, 191 trails for each of 128 leads. A pair also passes when it reads as two characters:
    // in CP932, 0xB1 0x41 is a half-width katakana and an A.
    for (int trail = doubleByte ? 0x40 : 0; trail <= (doubleByte ? 0xFE : 0); ++trail) {
      std::string code(1, (char)lead);
      if (doubleByte) code += (char)trail;
      if (!iconvAccepts(cd, code)) continue;
      unit += code;
      if (++n % 8 == 0) unit += " text, ";
    }
  }
  iconv_close(cd);
  // Whole units are appended, so no code is cut in two and the text ends at or past 3,145,728
  // bytes.
  std::string text;
  while (text.size() < kTarget) text += unit;
  return text;
}

struct Fixture {
  std::string sjis = makeText("CP932", true);
  std::string gbk = makeText("GB18030", true);
  std::string cp1252 = makeText("WINDOWS-1252", false);
  Fixture() {
    Kelda_Context *ctx = KeldaTest_context();
    if (ctx->uconv == nullptr) Uconv_initialise(ctx);
    UconvCjk_installMaps(ctx);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

const std::string &input(int which) {
  Fixture &f = fixture();
  return which == 0 ? f.sjis : which == 1 ? f.gbk : f.cp1252;
}

// Both arrays and input() share one order, 0 to 2, the values DenseRange(0, 2) hands the
// benchmarks; a new encoding needs its place in all three.
const int kEncodings[] = {Uconv_Encoding_ShiftJis, Uconv_Encoding_Gb, Uconv_Encoding_Cp1252};
const char *const kIconvNames[] = {"CP932", "GB18030", "WINDOWS-1252"};

void BM_Uconv(benchmark::State &state) {
  int which = (int)state.range(0);
  const std::string &in = input(which);
  std::vector<uint16_t> out(in.size() + 1);
  for (auto _ : state) {
    int err = Uconv_toUnicodeNBuf(in.data(), in.size(), out.data(), out.size() * 2,
                                  kEncodings[which], KeldaTest_context());
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
  state.SetLabel(kIconvNames[which]);
}

void BM_Iconv(benchmark::State &state) {
  int which = (int)state.range(0);
  const std::string &in = input(which);
  // The same room as BM_Uconv gives: n + 1 units of 2 bytes there, n * 2 + 2 bytes here.
  std::vector<char> out(in.size() * 2 + 2);
  iconv_t cd = iconv_open("UTF-16LE", kIconvNames[which]);
  for (auto _ : state) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv moves these pointers and counts down the lengths, so they are set afresh; left alone,
    // the second pass would find il at 0 and convert nothing.
    char *ip = const_cast<char *>(in.data()), *op = out.data();
    size_t il = in.size(), ol = out.size();
    benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)in.size());
  state.SetLabel(kIconvNames[which]);
}

BENCHMARK(BM_Uconv)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iconv)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
