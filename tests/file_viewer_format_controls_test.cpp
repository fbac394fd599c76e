// The single-control format blades as a person uses them, through the
// host's real entry headless on a phone-sized screen (480 x 800), with
// real taps and drags: a word's and a spreadsheet cell's text colour from
// the colour picker blade, and spreadsheet cells aligned, merged and sized
// from the cell blades.
// Each run leaves through the save question's "Save", and the saved file is
// read back by python3-docx or python3-openpyxl (skipped without them).
// Screenshots are taken once the viewer reports itself idle and kept with
// KELDA_OPEN_KEEP.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const int W = 480, H = 800;
const uint32_t Amber = 0xFFCA28;  // a blade button that is on
// The bottom row of option blades on a phone, and the save question's
// "Save" button.
const int OptionRowY = 708, SaveX = 394, SaveY = 763;

std::string hex(uint32_t c) {
  char b[12];
  snprintf(b, sizeof b, "%06X", c);
  return b;
}

// An event script for one run: each tap or drag starts once the viewer has
// settled after the step before, and is followed by a wait for it to settle
// again.
struct Script {
  fs::path folder;
  ViewerScript lines{"wait idle 120000"};

  void at(int dt, const std::string &what) { lines.at(dt, what); }
  void settle() { at(40, "wait idle 30000"); }
  void tap(int x, int y) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    at(60, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
    settle();
  }
  void doubleTap(int x, int y) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    at(60, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
    at(100, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
    settle();
  }
  // A finger put down on (x0, y0), moved in steps to (x1, y1) and lifted.
  void drag(int x0, int y0, int x1, int y1) {
    const int steps = 4;
    at(60, "touch down 0 " + std::to_string(x0) + " " + std::to_string(y0));
    for (int i = 1; i <= steps; i++)
      at(50, "touch move 0 " + std::to_string(x0 + (x1 - x0) * i / steps) + " " +
                 std::to_string(y0 + (y1 - y0) * i / steps));
    at(50, "touch up 0 " + std::to_string(x1) + " " + std::to_string(y1));
    settle();
  }
  void shoot(const std::string &name) { at(0, "screenshot " + (folder / (name + ".png")).string()); }
  // Leaving asks whether to keep the changes; "Save" keeps them in place.
  void exitSaving() {
    at(0, "exit");
    at(0, "wait idle 20000");
    shoot("ask");
    tap(SaveX, SaveY);
  }
  // Runs the viewer over the folder's document; the process's output.
  std::string run(const std::string &document) {
    std::string path = (folder / "script").string();
    EXPECT_TRUE(lines.write(path));
    ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                  path, document},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    return r.out;
  }
};

fs::path newFolder(const char *name) {
  std::string pattern = std::string("/tmp/kelda-") + name + "-XXXXXX";
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  return mkdtemp(dir.data()) != nullptr ? fs::path(dir.data()) : fs::path();
}

// The screenshots kept for a person to look at, then the folder removed.
void finish(const fs::path &folder, const std::string &prefix) {
  const char *keep = getenv("KELDA_OPEN_KEEP");
  if (keep != nullptr) {
    for (const auto &e : fs::directory_iterator(folder))
      if (e.path().extension() == ".png")
        fs::copy_file(e.path(), fs::path(keep) / (prefix + e.path().filename().string()),
                      fs::copy_options::overwrite_existing);
  }
  fs::remove_all(folder);
}

bool havePython(const char *module) {
  return system(("/usr/bin/python3 -c 'import " + std::string(module) + "' 2>/dev/null").c_str()) == 0;
}

// What a python3 snippet prints for the file (sys.argv[1]).
std::string python(const std::string &code, const fs::path &file) {
  std::string command = "/usr/bin/python3 -W ignore -c \"" + code + "\" '" + file.string() + "' 2>&1";
  return ViewerRun_output(command);
}

// Pixels in the box of the #0070C0 text: no red, a middling green and a
// strong blue (the selection's light blue and its handles' brighter blue
// both carry red).
int bluish(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++) {
      uint32_t c = image.at(x, y);
      int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      if (r < 8 && g > 90 && g < 135 && b > 150 && b < 215) n++;
    }
  return n;
}

// Pixels of the amber that marks a chosen button or swatch in the box.
int amber(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (OpenHarness_nearColour(image.at(x, y), Amber)) n++;
  return n;
}

// Three paragraphs of 24-point type three inches down the page: the first
// is the one word the double tap selects.
std::string wordDocument() {
  std::string body;
  for (const char *text : {"Summary", "Words under it.", "Another paragraph."})
    body += std::string("<w:p><w:r><w:rPr><w:sz w:val=\"48\"/></w:rPr><w:t>") + text + "</w:t></w:r></w:p>";
  body += "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
          "<w:pgMar w:top=\"4320\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  return MadeDocuments_wordPackage(body);
}

struct ColourCase {
  const char *name;
  const char *corpusFile; // null: the test's own document
  int x, y;               // a point on the word the double tap selects
  const char *word;
};

class FileViewerColourBlade : public ::testing::TestWithParam<ColourCase> {};

TEST_P(FileViewerColourBlade, AWordColouredFromTheColourPickerBladeIsSaved) {
  const ColourCase &c = GetParam();
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / (c.corpusFile != nullptr ? c.corpusFile : "");
  if (c.corpusFile != nullptr && access(corpus.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  fs::path folder = newFolder("fvcolour");
  ASSERT_FALSE(folder.empty());
  if (c.corpusFile != nullptr)
    fs::copy_file(corpus, folder / "colour.docx");
  else
    std::ofstream(folder / "colour.docx", std::ios::binary) << wordDocument();
  Script s{folder};
  // The word, its selection blade's format option, the formatting blade's
  // text colour option (the first of its lower row) and the picker's
  // seventh swatch of the top row, #0070C0.
  s.doubleTap(c.x, c.y);
  s.tap(48, OptionRowY);
  s.tap(60, 748);
  s.shoot("picker");
  s.tap(345, 678);
  s.shoot("coloured");
  s.exitSaving();
  std::string out = s.run("colour.docx");

  OpenHarness_Image picker, coloured;
  ASSERT_TRUE(OpenHarness_readPng((folder / "picker.png").string(), &picker)) << out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "coloured.png").string(), &coloured)) << out;
  // The picker's two rows of swatches over the blade: the blue swatch's
  // middle, and the last of the lower row; the tapped swatch wears the
  // amber ring afterwards.
  EXPECT_TRUE(OpenHarness_nearColour(picker.at(345, 678), 0x0070C0)) << hex(picker.at(345, 678));
  EXPECT_TRUE(OpenHarness_nearColour(picker.at(451, 753), 0x00B050)) << hex(picker.at(451, 753));
  EXPECT_EQ(amber(picker, 323, 656, 367, 700), 0);
  EXPECT_GT(amber(coloured, 323, 656, 367, 700), 40);
  if (c.corpusFile == nullptr) {
    // The word drawn in black before the tap and in blue after; black's
    // swatch marked when the picker opens, and no longer after.
    EXPECT_EQ(bluish(picker, 72, 288, 140, 308), 0);
    EXPECT_GT(bluish(coloured, 72, 288, 140, 308), 40);
    EXPECT_GT(amber(picker, 5, 656, 49, 700), 40);
    EXPECT_EQ(amber(coloured, 5, 656, 49, 700), 0);
  }

  if (!havePython("docx")) GTEST_SKIP() << "python3-docx is not installed";
  // The runs holding the word hold the colour; in the test's own document
  // the other paragraphs have none.
  std::string runs = python("import docx,sys\n"
                            "for p in docx.Document(sys.argv[1]).paragraphs:\n"
                            "  for r in p.runs:\n"
                            "    if r.text.strip(): print(r.text.strip(), r.font.color.rgb if r.font.color.type else None)",
                            folder / "colour.docx");
  if (c.corpusFile == nullptr)
    EXPECT_EQ(runs, "Summary 0070C0\nWords under it. None\nAnother paragraph. None\n") << out;
  else
    EXPECT_NE(runs.find(std::string(c.word) + " 0070C0\n"), std::string::npos) << runs << out;
  finish(folder, std::string("colour-") + c.name + "-");
}

INSTANTIATE_TEST_SUITE_P(Documents, FileViewerColourBlade,
                         ::testing::Values(ColourCase{"made", nullptr, 96, 297, "Summary"},
                                           // "Aenean" on the first paragraph's second line.
                                           ColourCase{"corpus", "docx/sample.docx", 168, 190, "Aenean"}),
                         [](const ::testing::TestParamInfo<ColourCase> &info) { return std::string(info.param.name); });

// The workbook: two rows of a label and a number (python3-xlsxwriter).
bool makeWorkbook(const fs::path &path) {
  std::string command = "/usr/bin/python3 -c \"import sys, xlsxwriter\n"
                        "b = xlsxwriter.Workbook(sys.argv[1])\n"
                        "s = b.add_worksheet()\n"
                        "s.write_string(0, 0, 'North'); s.write_number(0, 1, 12)\n"
                        "s.write_string(1, 0, 'South'); s.write_number(1, 1, 7)\n"
                        "b.close()\" " +
                        path.string() + " >/dev/null 2>&1";
  return system(command.c_str()) == 0 && fs::exists(path);
}

TEST(FileViewerFormatControls, SpreadsheetCellsAlignedMergedAndSizedAreSaved) {
  fs::path folder = newFolder("fvcells");
  ASSERT_FALSE(folder.empty());
  if (!makeWorkbook(folder / "cells.xlsx")) {
    fs::remove_all(folder);
    GTEST_SKIP() << "python3-xlsxwriter is not installed";
  }
  // The sheet shows at half size (its width's fit on the phone would be
  // too small to read), in the middle of the document area: A1 at
  // (42..96, 193..209). The first run selects A1,
  // stretches the selection over B1 with the selection's end handle
  // (hanging below the cell's bottom-right corner; dragged right and a
  // little up, so that its corner stays on the first row), then the selection blade's format option opens
  // the cell blades, and the align blade centres the cells' text and
  // merges them.
  const int A1x = 69, A1y = 201;
  std::string out;
  {
    Script s{folder};
    s.tap(A1x, A1y);
    s.shoot("selected");
    s.drag(96, A1y + 16, 134, A1y + 10);
    s.tap(48, OptionRowY);
    s.shoot("cellblades");
    s.tap(180, OptionRowY);
    s.tap(102, 740);
    s.tap(440, 740);
    s.shoot("merged");
    s.exitSaving();
    out = s.run("cells.xlsx");
  }
  OpenHarness_Image merged;
  ASSERT_TRUE(OpenHarness_readPng((folder / "merged.png").string(), &merged)) << out;
  // The centre and merge buttons are on, left alignment off.
  EXPECT_TRUE(OpenHarness_nearColour(merged.at(85, 760), Amber)) << hex(merged.at(85, 760));
  EXPECT_TRUE(OpenHarness_nearColour(merged.at(420, 760), Amber)) << hex(merged.at(420, 760));
  EXPECT_FALSE(OpenHarness_nearColour(merged.at(28, 760), Amber)) << hex(merged.at(28, 760));

  // The second run selects the merged cell again and widens its columns
  // with the size blade's width slider, from 1.5 cm towards 10 cm.
  {
    Script s{folder};
    s.tap(A1x, A1y);
    s.tap(48, OptionRowY);
    s.tap(300, OptionRowY);
    s.shoot("sizes");
    s.drag(150, 648, 250, 648);
    s.shoot("sized");
    s.exitSaving();
    out = s.run("cells.xlsx");
  }
  OpenHarness_Image sizes;
  ASSERT_TRUE(OpenHarness_readPng((folder / "sizes.png").string(), &sizes)) << out;
  OpenHarness_Image sized;
  ASSERT_TRUE(OpenHarness_readPng((folder / "sized.png").string(), &sized)) << out;
  // The width slider's thumb (white) follows the finger from left of the
  // track's middle to the right of it.
  EXPECT_TRUE(OpenHarness_nearColour(sizes.at(150, 648), 0xFFFFFF)) << hex(sizes.at(150, 648));
  EXPECT_FALSE(OpenHarness_nearColour(sized.at(150, 648), 0xFFFFFF)) << hex(sized.at(150, 648));
  EXPECT_TRUE(OpenHarness_nearColour(sized.at(250, 648), 0xFFFFFF)) << hex(sized.at(250, 648));

  if (!havePython("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  // A1:B1 merged with "North" centred, the second row untouched, and the
  // first column several times its width of 1.5 cm (about 8.43 characters).
  std::string cells = python("import openpyxl,sys\n"
                             "s=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "print([str(r) for r in s.merged_cells.ranges], s['A1'].value, "
                             "s['A1'].alignment.horizontal, s['A2'].value, s['A2'].alignment.horizontal, "
                             "s['B2'].value)\n"
                             "w=s.column_dimensions['A'].width\n"
                             "print('wide' if w is not None and w > 30 else 'narrow %s' % w)",
                             folder / "cells.xlsx");
  EXPECT_EQ(cells, "['A1:B1'] North center South None 7\nwide\n") << out;
  finish(folder, "cells-");
}


// The workbook: "North" and "South" in the first column, both written in
// a theme colour with a tint on a theme-coloured fill (python3-openpyxl).
bool makeThemedWorkbook(const fs::path &path) {
  std::string command = "/usr/bin/python3 -c \"import sys, openpyxl\n"
                        "from openpyxl.styles import Color, Font, PatternFill\n"
                        "b = openpyxl.Workbook(); s = b.active\n"
                        "for c, text in (('A1', 'North'), ('A2', 'South')):\n"
                        "  s[c] = text\n"
                        "  s[c].font = Font(color=Color(theme=4, tint=-0.25))\n"
                        "  s[c].fill = PatternFill('solid', fgColor=Color(theme=5, tint=0.6))\n"
                        "b.save(sys.argv[1])\" " +
                        path.string() + " >/dev/null 2>&1";
  return system(command.c_str()) == 0 && fs::exists(path);
}

// A cell's text coloured from the colour picker blade is saved in that
// colour; the cell below, left alone, keeps the theme colours it was
// given, and the edited cell its theme-coloured fill.
TEST(FileViewerFormatControls, ACellColouredFromThePickerIsSavedOverItsThemeColour) {
  if (!havePython("openpyxl")) GTEST_SKIP() << "python3-openpyxl is not installed";
  fs::path folder = newFolder("fvcellcolour");
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(makeThemedWorkbook(folder / "themed.xlsx"));
  const int A1x = 69, A1y = 192; // A1 at half size (42..96, 184..200)
  // A1, its selection blade's cell format option, the cell blades' text
  // format option, its colour option and the picker's seventh swatch of
  // the top row, #0070C0.
  Script s{folder};
  s.tap(A1x, A1y);
  s.tap(48, OptionRowY);
  s.tap(48, OptionRowY);
  s.tap(80, 748);
  s.shoot("picker");
  s.tap(345, 678);
  s.shoot("coloured");
  s.exitSaving();
  std::string out = s.run("themed.xlsx");
  std::string cells = python("import openpyxl,sys\n"
                             "s=openpyxl.load_workbook(sys.argv[1]).active\n"
                             "for c in ('A1','A2'):\n"
                             "  f=s[c].font.color; g=s[c].fill.fgColor\n"
                             "  print(c, s[c].value, f.type, f.value, round(f.tint, 2), g.type, g.value, round(g.tint, 2))",
                             folder / "themed.xlsx");
  EXPECT_EQ(cells, "A1 North rgb FF0070C0 0.0 theme 5 0.6\nA2 South theme 4 -0.25 theme 5 0.6\n") << out;
  finish(folder, "cellcolour-");
}

} // namespace
