// Formatting text from the formatting blade through the host's entry,
// headless, on a phone-sized screen (480 x 800): a double tap selects the
// one word of a paragraph, the selection blade's format option opens the
// formatting blade, its bold toggle and its centre button format the
// paragraph, and the document is saved on the way out and read back by
// python-docx. Two documents: the test's own (three short paragraphs in
// 24-point type, four inches down the page, the first a single word) and
// the corpus's docx/sample.docx (a word of its first paragraph), skipped
// without the corpus. Screenshots are taken once the viewer reports itself
// idle and kept with KELDA_OPEN_KEEP.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Amber = 0xFFCA28;  // a toggle or button that is on
const uint32_t Button = 0x37474F; // one that is off

std::string document() {
  std::string body;
  for (const char *text : {"Summary", "Words under it.", "Another paragraph."})
    body += std::string("<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>") + text + "</w:t></w:r></w:p>";
  body += "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
          "<w:pgMar w:top=\"4320\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  return MadeDocuments_wordPackage(body);
}

// Dark (text) pixels in the box.
int ink(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      uint32_t c = image.at(x, y);
      if ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF) < 200) n++;
    }
  return n;
}

std::string hex(uint32_t c) {
  char b[12];
  snprintf(b, sizeof b, "%06X", c);
  return b;
}

struct Case {
  const char *name;
  const char *corpusFile; // null: the test's own document
  int x, y;               // a point on the word the double tap selects
  const char *word;       // the word, in the first paragraph
};

class FileViewerFormatBlades : public ::testing::TestWithParam<Case> {};

TEST_P(FileViewerFormatBlades, BoldAndCentreAParagraphFromTheFormattingBladeOnAPhone) {
  const Case &c = GetParam();
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / (c.corpusFile != nullptr ? c.corpusFile : "");
  if (c.corpusFile != nullptr && access(corpus.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvformat-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  if (c.corpusFile != nullptr)
    fs::copy_file(corpus, folder / "format.docx");
  else
    std::ofstream(folder / "format.docx", std::ios::binary) << document();

  // Each step starts once the viewer has settled after the one before.
  ViewerScript s;
  s.at(0, "wait idle 120000");
  auto shoot = [&](const char *name) { s.settledShot(0, (folder / name).string()); };
  s.tap(0, c.x, c.y);
  s.tap(100, c.x, c.y);
  shoot("selected.png");
  // The selection blade's first option is the format option.
  s.tap(0, 48, 708);
  shoot("blade.png");
  // Two rows on a phone: bold leads the left half of the top row, the
  // alignment buttons fill the right half, centre in the middle.
  s.tap(0, 56, 640);
  s.at(0, "wait idle 60000");
  s.tap(0, 360, 640);
  shoot("formatted.png");
  // Leaving asks whether to keep the changes: "Save" is the right button.
  s.at(0, "exit");
  s.settledShot(0, (folder / "ask.png").string(), 20000);
  s.tap(0, 394, 763);
  shoot("saved.png");
  std::string script = (folder / "script").string();
  ASSERT_TRUE(s.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--size", "480x800", "--script", script,
                                                      "format.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  OpenHarness_Image blade, formatted;
  ASSERT_TRUE(OpenHarness_readPng((folder / "blade.png").string(), &blade)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "formatted.png").string(), &formatted)) << run.out;
  // The blade rests on the bottom edge over the blades' dark background,
  // its toggles off until tapped, then bold and centre on and the others
  // still off.
  EXPECT_TRUE(OpenHarness_nearColour(blade.at(10, 790), 0x22303C)) << hex(blade.at(10, 790));
  EXPECT_TRUE(OpenHarness_nearColour(blade.at(37, 643), Button)) << hex(blade.at(37, 643));
  EXPECT_TRUE(OpenHarness_nearColour(blade.at(340, 620), Button)) << hex(blade.at(340, 620));
  EXPECT_TRUE(OpenHarness_nearColour(formatted.at(37, 643), Amber)) << hex(formatted.at(37, 643));
  EXPECT_TRUE(OpenHarness_nearColour(formatted.at(340, 620), Amber)) << hex(formatted.at(340, 620));
  EXPECT_TRUE(OpenHarness_nearColour(formatted.at(101, 643), Button)) << hex(formatted.at(101, 643));
  EXPECT_TRUE(OpenHarness_nearColour(formatted.at(398, 620), Button)) << hex(formatted.at(398, 620));
  if (c.corpusFile == nullptr) {
    // The word has moved from the left margin to the middle of the line.
    EXPECT_GT(ink(blade, 56, 288, 140, 308), 50);
    EXPECT_EQ(ink(formatted, 56, 288, 140, 308), 0);
    EXPECT_GT(ink(formatted, 200, 288, 285, 308), 50);
  }

  // The saved document holds the first paragraph centred and the word's
  // run bold, and the next paragraph as it was.
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  std::string check = "/usr/bin/python3 -c \"import docx,sys; from docx.enum.text import WD_ALIGN_PARAGRAPH as A; "
                      "p=docx.Document(sys.argv[1]).paragraphs; w=sys.argv[2]; "
                      "ok=p[0].alignment==A.CENTER and any(r.bold and w in r.text for r in p[0].runs) "
                      "and not any(r.bold and w not in r.text for r in p[0].runs) "
                      "and p[1].alignment is None and not any(r.bold for r in p[1].runs); "
                      "sys.exit(0 if ok else 3)\" " +
                      (folder / "format.docx").string() + " " + c.word;
  EXPECT_EQ(system(check.c_str()), 0) << run.out;
  KeldaTest_dropFolder(folder);
}

INSTANTIATE_TEST_SUITE_P(Documents, FileViewerFormatBlades,
                         ::testing::Values(Case{"made", nullptr, 96, 297, "Summary"},
                                           // "Aenean" on the first paragraph's second line.
                                           Case{"corpus", "docx/sample.docx", 168, 190, "Aenean"}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
