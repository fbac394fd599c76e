// Saving through the top bar, as a person does it, through the host's real
// entry on a tablet screen (1280 × 800), headless. A copy of a corpus word
// document: a tap in its text, "Zebra" typed, the file popup's save and
// the question's "Save"; the file read back by python-docx holds the word.
// A presentation exported as PDF: the file popup's PDF option, the
// explorer's save-as chooser with the proposed name, its save option; the
// PDF written beside the deck opens in pdfinfo with a page per slide.
// Screenshots are taken once the viewer reports itself idle.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;
// The bar's file option, the file popup's save and PDF options under it,
// the save question's "Save" button in the sheet at the bottom and the
// save-as blade's cancel and save options.
const int BarY = 20, File = 144, PopupY = 90, SaveX = 42, PdfX = 202;
const int QuestionSaveX = W - 16 - 70, QuestionY = H - 16 - 22;
const int BladeCancelX = 411, BladeSaveX = 869, BladeSaveY = 708;

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}
std::vector<std::string> type(const std::string &text) {
  std::vector<std::string> steps;
  for (char c : text) {
    steps.push_back(std::string("0 key down ") + c);
    steps.push_back(std::string("0 key up ") + c);
  }
  steps.push_back("0 wait idle 30000");
  return steps;
}

// A new folder of a home with its documents, settings and data folders;
// empty when it cannot be made.
fs::path newHomeFolder() {
  char dir[] = "/tmp/kelda-fvsave-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  fs::path folder = dir, home = folder / "files" / "home";
  fs::create_directories(home / "Documents");
  fs::create_directories(home / ".config" / "kelda");
  fs::create_directories(home / ".local" / "share" / "kelda");
  return folder;
}

fs::path documents(const fs::path &folder) { return folder / "files" / "home" / "Documents"; }

// A new folder laid out as the viewer's file system (the home folder's
// documents, settings and data) with a copy of the corpus document as name
// among the documents; empty when the corpus is not there.
fs::path copyOf(const std::string &corpusName, const std::string &name) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / corpusName;
  if (access(corpus.c_str(), R_OK) != 0) return {};
  fs::path folder = newHomeFolder();
  if (folder.empty()) return {};
  fs::copy_file(corpus, documents(folder) / name);
  fs::permissions(documents(folder) / name, fs::perms::owner_read | fs::perms::owner_write);
  return folder;
}

// As copyOf, with the document's bytes given.
fs::path folderWith(const std::string &bytes, const std::string &name) {
  fs::path folder = newHomeFolder();
  if (folder.empty()) return {};
  std::ofstream(documents(folder) / name, std::ios::binary) << bytes;
  return folder;
}

ViewerRun runSteps(const fs::path &folder, const std::string &document,
                   const std::vector<std::vector<std::string>> &steps, const std::string &extra = "") {
  std::ofstream script(folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      script << line << "\n";
    }
  script.close();
  std::vector<std::string> env = {"HOME=/home", "KELDA_DIRECTORY=" + (folder / "files").string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
  if (!extra.empty()) env.push_back(extra);
  return ViewerRun_exec(KELDA_START_VIEWER,
                        {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                         (folder / "script").string(), "home/Documents/" + document},
                        env);
}

void keep(const fs::path &folder, const std::vector<std::string> &shots, const std::string &prefix) {
  const char *to = getenv("KELDA_VIEW_PNG");
  if (to == nullptr) return;
  for (const std::string &shot : shots)
    if (fs::exists(folder / (shot + ".png")))
      fs::copy_file(folder / (shot + ".png"), fs::path(to) / (prefix + shot + ".png"),
                    fs::copy_options::overwrite_existing);
}

TEST(FileViewerSave, AWordTypedAndSavedFromTheBarIsInTheFile) {
  fs::path folder = copyOf("docx/sample.docx", "sample.docx");
  if (folder.empty()) GTEST_SKIP() << "no corpus";
  fs::path document = documents(folder) / "sample.docx";
  ViewerRun run = runSteps(folder, "sample.docx",
                           {{"0 wait idle 120000"}, tap(600, 110), type("Zebra"), {"0 screenshot %s/typed.png"},
                            tap(W / 2, BarY), tap(File, BarY), {"0 screenshot %s/file.png"},
                            tap(SaveX, PopupY), {"0 screenshot %s/question.png"}, tap(QuestionSaveX, QuestionY),
                            {"0 wait idle 30000", "0 screenshot %s/saved.png", "0 exit"}});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  keep(folder, {"typed", "file", "question", "saved"}, "save-docx-");
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 109"}))
      << run.out;
  // The question stood in the sheet at the bottom, its "Save" button green.
  OpenHarness_Image question;
  ASSERT_TRUE(OpenHarness_readPng((folder / "question.png").string(), &question)) << run.out;
  uint32_t button = question.at(QuestionSaveX, QuestionY + 12);
  int r = button & 0xFF, g = button >> 8 & 0xFF, b = button >> 16 & 0xFF;
  EXPECT_GT(g, r + 40) << std::hex << button;
  EXPECT_GT(g, b + 40) << std::hex << button;
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  std::string text = ViewerRun_output("/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                            "print('\\n'.join(p.text for p in d.paragraphs))\" '" +
                            document.string() + "'");
  EXPECT_NE(text.find("Zebra"), std::string::npos) << text << run.out;
  KeldaTest_dropFolder(folder);
}

TEST(FileViewerSave, APresentationExportedAsPdfOpensInPdfinfo) {
  fs::path folder = copyOf("pptx/shapes.pptx", "deck.pptx");
  if (folder.empty()) GTEST_SKIP() << "no corpus";
  ViewerRun run = runSteps(folder, "deck.pptx",
                           {{"0 wait idle 120000"}, tap(W / 2, BarY), tap(File, BarY), {"0 screenshot %s/file.png"},
                            tap(PdfX, PopupY), {"0 wait idle 30000", "0 screenshot %s/chooser.png"},
                            tap(BladeSaveX, BladeSaveY),
                            {"0 wait idle 30000", "0 screenshot %s/exported.png", "0 exit"}});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  keep(folder, {"file", "chooser", "exported"}, "save-pdf-");
  // The chooser's Cancel and Save options show their signs (white strokes
  // on the tile), not plain squares.
  OpenHarness_Image chooser;
  ASSERT_TRUE(OpenHarness_readPng((folder / "chooser.png").string(), &chooser));
  for (int x : {BladeCancelX, BladeSaveX}) {
    int sign = 0;
    for (int y = BladeSaveY - 20; y <= BladeSaveY + 20; y++)
      for (int dx = -20; dx <= 20; dx++) {
        uint32_t c = chooser.at(x + dx, y);
        sign += (c & 0xFF) > 220 && ((c >> 8) & 0xFF) > 220 && ((c >> 16) & 0xFF) > 220;
      }
    EXPECT_GT(sign, 40) << "option at " << x;
  }
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 125"}))
      << run.out;
  fs::path pdf = documents(folder) / "deck.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << run.out;
  std::string info = ViewerRun_output("/usr/bin/pdfinfo '" + pdf.string() + "' 2>&1");
  EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           6"), std::string::npos) << info;
  // The deck itself is unchanged and still the document.
  EXPECT_TRUE(fs::exists(documents(folder) / "deck.pptx"));
  KeldaTest_dropFolder(folder);
}

// A made word-processing document of 40 pages exported as PDF through the
// same road, the export laying out again first any page whose content was
// given back: every page of the PDF, read back by pdftotext, holds its own
// heading, and the 33rd its one "Zanzibar".
TEST(FileViewerSave, AWordDocumentOfManyPagesExportsEveryPage) {
  const int pages = 40, far = 33;
  std::string body;
  for (int page = 1; page <= pages; page++) {
    body += "<w:p><w:r><w:t>Heading" + std::to_string(page) + "</w:t></w:r></w:p>";
    for (int line = 0; line < 4; line++)
      body += "<w:p><w:r><w:t>Filler text on this page, line " + std::to_string(line) + ".</w:t></w:r></w:p>";
    if (page == far) body += "<w:p><w:r><w:t>The word to find is Zanzibar.</w:t></w:r></w:p>";
    if (page < pages) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  fs::path folder = folderWith(MadeDocuments_wordPackage(body), "far.docx");
  ASSERT_FALSE(folder.empty());
  ViewerRun run = runSteps(folder, "far.docx",
                           {{"0 wait idle 120000"}, tap(W / 2, BarY), tap(File, BarY), tap(PdfX, PopupY),
                            {"0 wait idle 30000"}, tap(BladeSaveX, BladeSaveY),
                            {"0 wait idle 60000", "0 screenshot %s/exported.png", "0 exit"}});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  keep(folder, {"exported"}, "save-far-pdf-");
  fs::path pdf = documents(folder) / "far.pdf";
  ASSERT_TRUE(fs::exists(pdf)) << run.out;
  std::string info = ViewerRun_output("/usr/bin/pdfinfo '" + pdf.string() + "' 2>&1");
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages)), std::string::npos) << info;
  for (int page = 1; page <= pages; page++) {
    std::string text = ViewerRun_output("/usr/bin/pdftotext -f " + std::to_string(page) + " -l " +
                                        std::to_string(page) + " '" + pdf.string() + "' - 2>&1");
    EXPECT_NE(text.find("Heading" + std::to_string(page) + "\n"), std::string::npos) << "page " << page << ": " << text;
    EXPECT_EQ(text.find("Zanzibar") != std::string::npos, page == far) << "page " << page << ": " << text;
  }
  KeldaTest_dropFolder(folder);
}

// A table of rows x 4 cells, "r<row>c<column>" each, below a paragraph.
std::string table(int rows) {
  std::string body = "<w:p><w:r><w:t>A table</w:t></w:r></w:p><w:tbl><w:tblPr><w:tblBorders>";
  for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
    body += std::string("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
  body += "</w:tblBorders></w:tblPr><w:tblGrid>";
  for (int c = 0; c < 4; c++) body += "<w:gridCol w:w=\"2254\"/>";
  body += "</w:tblGrid>";
  for (int r = 1; r <= rows; r++) {
    body += "<w:tr>";
    for (int c = 1; c <= 4; c++)
      body += "<w:tc><w:tcPr><w:tcW w:w=\"2254\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>r" + std::to_string(r) +
              "c" + std::to_string(c) + "</w:t></w:r></w:p></w:tc>";
    body += "</w:tr>";
  }
  return body + "</w:tbl><w:p/>";
}

// Memory runs out as the table's page is laid out again after a word of a
// cell is typed over (every engine allocation refused for some redraws):
// the viewer says so, the page keeps its table, the layout is tried again
// once memory is back, and File > Save writes the typed word and every row.
TEST(FileViewerSave, AnEditWhoseLayoutRunsOutOfMemoryIsStillShownAndSaved) {
  const int rows = 300;
  fs::path folder = folderWith(MadeDocuments_wordPackage(table(rows)), "table.docx");
  ASSERT_FALSE(folder.empty());
  fs::path document = documents(folder) / "table.docx";
  // The second column's cell of the fifth row, tapped twice (a word
  // selected), then typed over; the warning strip over the bar takes the
  // first tap after it, the next shows the bar.
  const std::string cell = "500 125";
  ViewerRun run = runSteps(
      folder, "table.docx",
      {{"+0 wait idle 120000", "+0 touch down 0 " + cell, "+60 touch up 0 " + cell, "+160 touch down 0 " + cell,
        "+220 touch up 0 " + cell, "+300 wait idle 60000", "+0 key down Q", "+50 key up Q", "+100 key down z",
        "+150 key up z", "+200 wait idle 120000", "+0 screenshot %s/typed.png"},
       {"+2000 touch down 0 640 20", "+2060 touch up 0 640 20", "+2100 wait idle 30000"},
       {"+2000 touch down 0 640 20", "+2060 touch up 0 640 20", "+2100 wait idle 30000"},
       {"+0 touch down 0 144 20", "+60 touch up 0 144 20", "+100 wait idle 30000"},
       {"+0 touch down 0 42 90", "+60 touch up 0 42 90", "+100 wait idle 30000"},
       {"+0 touch down 0 1194 762", "+60 touch up 0 1194 762", "+100 wait idle 60000",
        "+0 screenshot %s/saved.png", "+0 exit"}},
      "KELDA_START_EDIT_EXHAUST=10");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  keep(folder, {"typed", "saved"}, "save-exhausted-");
  unsigned long refused = 0;
  size_t back = run.out.find("Start: memory back, ");
  ASSERT_NE(back, std::string::npos) << run.out;
  refused = strtoul(run.out.c_str() + back + 20, nullptr, 10);
  ASSERT_GT(refused, 0u) << "memory ran out before or after the edit's layout, not during it\n" << run.out;
  EXPECT_NE(run.out.find("FileViewer: error 65544"), std::string::npos) << "no memory warning\n" << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 109"}))
      << run.out;
  // The page still shows its table: its rows' text lower down the page.
  OpenHarness_Image saved;
  ASSERT_TRUE(OpenHarness_readPng((folder / "saved.png").string(), &saved)) << run.out;
  int dark = 0;
  for (int y = 400; y < 780; y++)
    for (int x = 380; x < 770; x++) dark += (saved.at(x, y) & 0xFF) < 96;
  EXPECT_GT(dark, 2000) << "the table left the page";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  std::string text = ViewerRun_output(
      "/usr/bin/python3 -c \"import docx,sys; t=docx.Document(sys.argv[1]).tables[0]; "
      "bad=[(r,c) for r,row in enumerate(t.rows) for c,x in enumerate(row.cells) if x.text!=('Qz' if (r,c)==(4,1) "
      "else 'r%dc%d'%(r+1,c+1))]; print(len(t.rows), bad[:5])\" '" +
      document.string() + "'");
  EXPECT_EQ(text, std::to_string(rows) + " []\n") << run.out;
  KeldaTest_dropFolder(folder);
}

// A burst of keys typed with no gap over a word of a table's last page:
// the first key lays the page out again while the rest arrive, more than
// the engine's queue holds. Every key lands, in order (the queue refuses a
// typed key rather than drop one and the host holds it back until there
// is room; half the keys were lost before), and File > Save writes them
// with every row.
TEST(FileViewerSave, AKeyBurstTypedWhileThePageIsLaidOutAgainIsSavedWholeAndInOrder) {
  const int rows = 400;
  fs::path folder = folderWith(MadeDocuments_wordPackage(table(rows)), "table.docx");
  ASSERT_FALSE(folder.empty());
  fs::path document = documents(folder) / "table.docx";
  // End, then a cell of the second column on the last page tapped twice.
  const std::string cell = "560 203", typed = "QwertyuiopAsdfghjklZ";
  std::vector<std::string> burst = {"+0 wait idle 120000", "+100 key down 0xF057", "+150 key up 0xF057",
                                    "+200 wait idle 120000", "+0 touch down 0 " + cell, "+60 touch up 0 " + cell,
                                    "+160 touch down 0 " + cell, "+220 touch up 0 " + cell, "+300 wait idle 60000"};
  int t = 0;
  for (char c : typed) {
    burst.push_back("+" + std::to_string(t++) + " key down " + c);
    burst.push_back("+" + std::to_string(t++) + " key up " + c);
  }
  burst.push_back("+" + std::to_string(t + 200) + " wait idle 120000");
  burst.push_back("+0 screenshot %s/typed.png");
  ViewerRun run = runSteps(folder, "table.docx",
                           {burst, tap(W / 2, BarY), tap(File, BarY), tap(SaveX, PopupY),
                            tap(QuestionSaveX, QuestionY), {"+0 wait idle 60000", "+0 exit"}});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  keep(folder, {"typed"}, "save-burst-");
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}), (std::vector<std::string>{"top bar action 109"}))
      << run.out;
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  // Every cell as made but one of the last page's, which holds the keys.
  std::string text = ViewerRun_output(
      "/usr/bin/python3 -c \"import docx,sys; from docx.table import _Cell; t=docx.Document(sys.argv[1]).tables[0]; "
      "trs=t._tbl.tr_lst; bad=[(r,c,_Cell(x,t).text) for r,tr in enumerate(trs) for c,x in enumerate(tr.tc_lst) "
      "if _Cell(x,t).text!='r%dc%d'%(r+1,c+1)]; print(len(trs), len(bad), bad[0][2] if bad else '', "
      "bad[0][0] if bad else -1)\" '" +
      document.string() + "'");
  int savedRows = 0, changed = 0, row = -1;
  char word[64] = "";
  ASSERT_EQ(sscanf(text.c_str(), "%d %d %63s %d", &savedRows, &changed, word, &row), 4) << text << run.out;
  EXPECT_EQ(savedRows, rows) << text;
  EXPECT_EQ(changed, 1) << text;
  EXPECT_EQ(std::string(word), typed) << text;
  EXPECT_GT(row, rows - 50) << "not a cell of the last page: " << text;
  KeldaTest_dropFolder(folder);
}

} // namespace
