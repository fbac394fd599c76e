// How many redraws a screen takes to settle: small files opened in the
// viewer process settle within two redraws after the frame that saw the
// load end, and once settled the screen is redrawn only for the script's
// screenshot and its last wait (OpenHarness_Result::settleRedraws counts
// those two as well). The files are made by the test; a few corpus files of
// each kind are opened as well when the corpus is present.
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"

namespace fs = std::filesystem;

namespace {

// The script's screenshot and last wait each ask for one redraw.
const int ScriptRedraws = 2;

void expectSettled(const std::string &path) {
  SCOPED_TRACE(path);
  // The redraws are counted by the test viewer over the framework.
  OpenHarness_Options options;
  options.framework = true;
  OpenHarness_Result r = OpenHarness_open(path, options);
  ASSERT_TRUE(r.ran) << r.output;
  ASSERT_EQ(r.loadCode, 0) << r.output;
  EXPECT_TRUE(r.clean) << r.findings << r.output;
  EXPECT_GE(r.settleRedraws, ScriptRedraws) << r.output;
  EXPECT_LE(r.settleRedraws, ScriptRedraws + 2) << r.output;
  EXPECT_EQ(r.redrawsAfterSettled, ScriptRedraws) << r.output;
}

// A 32 × 24 picture of 24-bit pixels, a colour band per quarter.
std::string bmp() {
  const int w = 32, h = 24, row = w * 3;
  std::string b = "BM";
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((char)(v >> (8 * i)));
  };
  auto u16 = [&](uint16_t v) {
    b.push_back((char)v);
    b.push_back((char)(v >> 8));
  };
  u32(54 + row * h), u32(0), u32(54);
  u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(row * h), u32(2835), u32(2835), u32(0), u32(0);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int q = x * 4 / w;
      b.push_back((char)(q == 0 ? 255 : 0)), b.push_back((char)(q == 1 ? 255 : 0)), b.push_back((char)(q == 2 ? 255 : 0));
    }
  return b;
}

TEST(SettleRedraws, SmallFilesSettleWithinTwoRedraws) {
  char tmpl[] = "/tmp/kelda-settle-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  struct {
    const char *name;
    std::string bytes;
  } files[] = {
      {"page.blocks", "kelda-test-blocks\n"
                      "width:3in; height:2in; background-color:#ffffff\n"
                      "display:block; height:0.5in; background-color:#ff0000\n"},
      {"note.txt", "A short note.\nTwo lines of it.\n"},
      {"bands.bmp", bmp()},
  };
  for (auto &f : files) {
    std::ofstream(dir + "/" + f.name, std::ios::binary) << f.bytes;
    expectSettled(dir + "/" + f.name);
  }
  fs::remove_all(dir);
}

TEST(SettleRedraws, CorpusFilesOfEachKindSettleWithinTwoRedraws) {
  fs::path corpus = KELDA_CORPUS_DIR;
  const char *const files[] = {"txt/_ude_2.txt", "bmp/Info_1_Bit.bmp", "wmf/arrow01.wmf", "png/basi0g08.png",
                               "doc/Bug50955.doc", "docx/bib-chernigovka.netdo.ru_download_docs_17459.docx",
                               "pdf/tracemonkey.pdf", "ppt/backgrounds.ppt"};
  int opened = 0;
  for (const char *f : files) {
    fs::path p = corpus / f;
    if (access(p.c_str(), R_OK) != 0) continue;
    expectSettled(p.string());
    opened++;
  }
  if (opened == 0) GTEST_SKIP() << "no corpus at " << corpus;
}

} // namespace
