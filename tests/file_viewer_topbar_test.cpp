// The top bar over an open word-processing document, through the host's
// real entry on a wide tablet screen (1280 × 800), headless: the bar comes
// back with a tap on the top strip and shows the document's name; two
// characters typed into the document light up undo, and undo from the bar
// takes the second back; save from the file popup asks first and "Save"
// writes the document (the caret goes with the save);
// a further edit and the bar's back option ask the question, answered
// "don't save". The saved file holds the first character only. On a phone
// (480 × 800) the bar's undo opens the undo/redo popup, whose options
// follow the viewer's step counts. Every screenshot is taken once the
// viewer reports itself idle (no slide, flip or popup fade running).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;
// Where the bar's options sit (96-wide cells from the left, the three after
// the file name from the right) and the file popup's save option under the
// bar; the question's "don't save" button in the sheet at the bottom.
const int BarY = 20, Back = 48, File = 144, ViewX = 336, Undo = 1040, SaveX = 42, SaveY = 90;
const int DontSaveX = W - 16 - 2 * (140 + 16) + 16 + 70, DontSaveY = H - 16 - 22;
// The save question's "Save" button, the rightmost in the same sheet.
const int QuestionSaveX = W - 16 - 70, QuestionY = H - 16 - 22;
const uint32_t UndoPicture = 0xE0A030, SavePicture = 0x4A90D9, Bar = 0x1E2833;

// The test's own word-processing document: a few short paragraphs.
std::string wordDocument() {
  std::string body;
  for (const char *text : {"Heading", "Second", "Third", "Standard"})
    body += std::string("<w:p><w:r><w:rPr><w:sz w:val=\"56\"/></w:rPr><w:t>") + text + "</w:t></w:r></w:p>";
  return MadeDocuments_wordPackage(body);
}

// The texts of the document's runs, in order, read from the saved package.
std::vector<std::string> runTexts(const fs::path &docx) {
  std::string command = "/usr/bin/unzip -p '" + docx.string() + "' word/document.xml";
  std::string xml;
  if (FILE *p = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) xml.append(buffer, n);
    pclose(p);
  }
  std::vector<std::string> texts;
  for (size_t at = 0; (at = xml.find("<w:t", at)) != std::string::npos;) {
    size_t open = xml.find('>', at), close = xml.find("</w:t>", at);
    if (open == std::string::npos || close == std::string::npos) break;
    if (xml[at + 4] == '>' || xml[at + 4] == ' ') texts.push_back(xml.substr(open + 1, close - open - 1));
    at = close;
  }
  return texts;
}

// Whether the option picture around (x, y) shows its tile colour: the sign
// on the tile is white, so the tile's own colour is looked for in the
// square of 17 pixels about the point.
bool lit(const OpenHarness_Image &img, int x, int y, uint32_t colour) {
  for (int dy = -8; dy <= 8; dy++)
    for (int dx = -8; dx <= 8; dx++)
      if (OpenHarness_nearColour(img.at(x + dx, y + dy), colour)) return true;
  return false;
}

double grey(uint32_t c) { return ((c & 0xFF) + (c >> 8 & 0xFF) + (c >> 16 & 0xFF)) / 3.0; }

// A new folder holding "letter.docx": the corpus's styles document when
// the corpus is there, else one made here.
fs::path makeFolder() {
  char dir[] = "/tmp/kelda-fvtopbar-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  fs::path folder = dir, document = folder / "letter.docx";
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "docx/Styles.docx";
  if (access(corpus.c_str(), R_OK) == 0) {
    fs::copy_file(corpus, document);
    fs::permissions(document, fs::perms::owner_read | fs::perms::owner_write);
  } else {
    std::ofstream(document, std::ios::binary) << wordDocument();
  }
  return folder;
}

// Script steps: a tap (then waiting for idle) and a key typed.
std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}
std::vector<std::string> key(char c) {
  return {std::string("0 key down ") + c, std::string("0 key up ") + c, "0 wait idle 30000"};
}

// Runs the viewer on the folder's document at W × H with the steps ("%s"
// stands for the folder).
// With display set the viewer opens a real window on that X display.
ViewerRun runSteps(const fs::path &folder, int w, int h, const std::vector<std::vector<std::string>> &steps,
                   const std::string &display = "") {
  std::ofstream script(folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      script << line << "\n";
    }
  script.close();
  std::vector<std::string> args = {"--size", std::to_string(w) + "x" + std::to_string(h), "--script",
                                   (folder / "script").string(), "letter.docx"};
  std::vector<std::string> env = {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
  if (display.empty())
    args.insert(args.begin(), "--headless");
  else
    env.push_back("DISPLAY=" + display);
  return ViewerRun_exec(KELDA_START_VIEWER, args, env);
}

TEST(FileViewerTopBar, NameTypeUndoSaveAndCloseWithTheQuestionAnswered) {
  fs::path folder = makeFolder(), document = folder / "letter.docx";
  // Where a tap puts the caret before "Standard": in the corpus letter, or
  // at the start of the made letter's last line.
  bool corpusLetter = access((fs::path(KELDA_CORPUS_DIR) / "docx/Styles.docx").c_str(), R_OK) == 0;
  int caretX = corpusLetter ? 442 : 381, caretY = corpusLetter ? 207 : 156;
  std::vector<std::vector<std::string>> steps = {
      {"0 wait idle 120000"}, tap(W / 2, BarY), {"0 screenshot %s/bar.png"},
      tap(caretX, caretY),    key('Q'),         key('W'),
      {"0 screenshot %s/typed.png"}, tap(Undo, BarY), {"0 screenshot %s/undone.png"},
      tap(File, BarY),        {"0 screenshot %s/file.png"}, tap(SaveX, SaveY), tap(QuestionSaveX, QuestionY),
      // The save took the caret away: a tap puts it back.
      tap(caretX, caretY),    key('E'),               tap(Back, BarY),  {"0 screenshot %s/ask.png"},
      tap(DontSaveX, DontSaveY), {"0 exit"}};
  ViewerRun run = runSteps(folder, W, H, steps);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // The bar handed undo, save and back to the viewer, in that order.
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}),
            (std::vector<std::string>{"top bar action 111", "top bar action 109", "top bar action 101"}))
      << run.out;
  // Q stayed where the tap put the caret, before "Standard"; W was
  // undone; E was typed after the save and not kept.
  std::vector<std::string> texts = runTexts(document);
  ASSERT_FALSE(texts.empty()) << run.out;
  std::string all;
  for (const std::string &t : texts) all += t;
  EXPECT_NE(all.find("QStandard"), std::string::npos) << all;
  for (const std::string &t : texts) {
    EXPECT_EQ(t.find('W'), std::string::npos) << t;
    EXPECT_EQ(t.find('E'), std::string::npos) << t;
  }

  OpenHarness_Image bar, typed, file, ask;
  ASSERT_TRUE(OpenHarness_readPng((folder / "bar.png").string(), &bar)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "typed.png").string(), &typed)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "file.png").string(), &file)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "ask.png").string(), &ask)) << run.out;
  // The bar across the top with the document's name right of the options.
  EXPECT_TRUE(OpenHarness_nearColour(bar.at(W / 2, 52), Bar));
  int light = 0;
  for (int x = 620; x < 940; x++)
    for (int y = 10; y < 48; y++) light += grey(bar.at(x, y)) > 180;
  EXPECT_GT(light, 40) << "the file name";
  // Undo is dimmed until there is something to undo.
  EXPECT_FALSE(lit(bar, Undo, 18, UndoPicture));
  EXPECT_TRUE(lit(typed, Undo, 18, UndoPicture));
  // The file popup stands under the bar, its save option lit.
  EXPECT_GT(grey(file.at(SaveX - 30, SaveY - 20)), 230.0);
  EXPECT_TRUE(lit(file, SaveX, SaveY - 6, SavePicture));
  // The question greyed the bar out while it waited.
  EXPECT_LT(grey(ask.at(Back, 18)), grey(bar.at(Back, 18)) - 10);

  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"bar", "typed", "file", "ask"})
      fs::copy_file(folder / (std::string(shot) + ".png"), fs::path(keep) / (std::string("topbar-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  KeldaTest_dropFolder(folder);
}

// On a phone undo opens the small undo/redo popup under the bar's undo
// option, its two options lit by the viewer's step counts; undo in it
// acts, lights redo and leaves the popup open.
TEST(FileViewerTopBar, OnAPhoneTheUndoRedoPopupFollowsTheSteps) {
  const int PW = 480, PH = 800, BarUndo = 240, PopupUndo = 192, PopupRedo = 288, PopupY = 98;
  const uint32_t RedoPicture = 0xE09030;
  fs::path folder = makeFolder();
  ASSERT_FALSE(folder.empty());
  std::vector<std::vector<std::string>> steps = {
      {"0 wait idle 120000"}, tap(PW / 2, BarY), tap(80, 114), key('Q'), key('W'), tap(BarUndo, BarY),
      {"0 screenshot %s/popup.png"}, tap(PopupUndo, PopupY), {"0 screenshot %s/undone.png"},
      // A tap on the bar closes the popup; back then asks about the edit,
      // answered "don't save", so that the viewer may end.
      tap(Back, BarY), tap(Back, BarY), tap(PW - 16 - 2 * (140 + 16) + 16 + 70, PH - 16 - 22), {"0 exit"}};
  ViewerRun run = runSteps(folder, PW, PH, steps);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The bar's undo only opened the popup; the popup's undo acted.
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}),
            (std::vector<std::string>{"top bar action 111", "top bar action 101"}))
      << run.out;
  OpenHarness_Image popup, undone;
  ASSERT_TRUE(OpenHarness_readPng((folder / "popup.png").string(), &popup)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "undone.png").string(), &undone)) << run.out;
  // Two steps to undo, none to redo; the bar's own undo waits dimmed.
  EXPECT_TRUE(lit(popup, PopupUndo, PopupY, UndoPicture));
  EXPECT_FALSE(lit(popup, PopupRedo, PopupY, RedoPicture));
  EXPECT_FALSE(lit(popup, BarUndo, 18, UndoPicture));
  // After one undo there is a step to redo and one more to undo.
  EXPECT_TRUE(lit(undone, PopupUndo, PopupY, UndoPicture));
  EXPECT_TRUE(lit(undone, PopupRedo, PopupY, RedoPicture));
  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"popup", "undone"})
      fs::copy_file(folder / (std::string(shot) + ".png"), fs::path(keep) / (std::string("topbar-phone-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  fs::remove_all(folder);
}

// Pages puts the page selector over the document and the bar in its pages
// view (file options dimmed); back then only takes the selector away: the
// document and the bar's options come back.
TEST(FileViewerTopBar, PagesShowsTheSelectorAndBackOnlyHidesIt) {
  const int Pages = 1232;
  fs::path folder = makeFolder();
  ASSERT_FALSE(folder.empty());
  ViewerRun run = runSteps(folder, W, H,
                           {{"0 wait idle 120000"}, tap(W / 2, BarY), tap(Pages, BarY), {"0 screenshot %s/pages.png"},
                            tap(Back, BarY), {"0 screenshot %s/back.png"}, {"0 exit"}});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}),
            (std::vector<std::string>{"top bar action 114", "top bar action 101"}))
      << run.out;
  // The document did not close: no new load, no explorer.
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"FileViewer: loading"}).size(), 1u) << run.out;
  OpenHarness_Image pages, back;
  ASSERT_TRUE(OpenHarness_readPng((folder / "pages.png").string(), &pages)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "back.png").string(), &back)) << run.out;
  // Left of the carousel's page the selector's dark ground covers the
  // document's page; back shows the page again.
  EXPECT_LT(grey(pages.at(420, 300)), 60.0);
  EXPECT_GT(grey(back.at(420, 300)), 230.0);
  // The file option waits dimmed in the pages view and is lit again after.
  EXPECT_LT(grey(pages.at(File, 18)), grey(back.at(File, 18)) - 20);
  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"pages", "back"})
      fs::copy_file(folder / (std::string(shot) + ".png"), fs::path(keep) / (std::string("topbar-pages-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  fs::remove_all(folder);
}

// One popup at a time: View after File takes File's place, and a second
// tap on View closes its popup.
TEST(FileViewerTopBar, OnePopupAtATimeAndASecondTapClosesIt) {
  fs::path folder = makeFolder();
  ASSERT_FALSE(folder.empty());
  ViewerRun run = runSteps(folder, W, H,
                           {{"0 wait idle 120000"}, tap(W / 2, BarY), {"0 screenshot %s/bar.png"}, tap(File, BarY),
                            {"0 screenshot %s/file.png"}, tap(ViewX, BarY), {"0 screenshot %s/view.png"},
                            tap(ViewX, BarY), {"0 screenshot %s/closed.png"}, {"0 exit"}});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image bar, file, view, closed;
  ASSERT_TRUE(OpenHarness_readPng((folder / "bar.png").string(), &bar)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "file.png").string(), &file));
  ASSERT_TRUE(OpenHarness_readPng((folder / "view.png").string(), &view));
  ASSERT_TRUE(OpenHarness_readPng((folder / "closed.png").string(), &closed));
  // File's popup under the bar at the left; with View's up it has gone
  // and the page shows there again.
  EXPECT_GT(grey(file.at(SaveX - 30, SaveY - 20)), 230.0);
  // (Save waits dimmed: nothing was edited; Save as is lit.)
  EXPECT_TRUE(lit(file, SaveX + 80, SaveY - 6, SavePicture));
  EXPECT_FALSE(lit(view, SaveX + 80, SaveY - 6, SavePicture));
  // View's popup under its option; the second tap leaves the bar alone.
  int changed = 0, left = 0;
  for (int y = 60; y < 140; y++)
    for (int x = ViewX - 40; x < ViewX + 40; x++) {
      changed += view.at(x, y) != bar.at(x, y);
      left += closed.at(x, y) != bar.at(x, y);
    }
  EXPECT_GT(changed, 1000) << "no view popup";
  EXPECT_LT(left, 50) << "the view popup stayed";
  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"file", "view", "closed"})
      fs::copy_file(folder / (std::string(shot) + ".png"), fs::path(keep) / (std::string("topbar-one-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  KeldaTest_dropFolder(folder);
}

// Cut, copy and paste from the Edit popup each put the popup away: the
// selection's own popup comes up in its place, never under it.
TEST(FileViewerTopBar, EditCutCopyAndPasteHideTheEditPopup) {
  char dir[] = "/tmp/kelda-fvtopbar-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::ofstream(folder / "letter.docx", std::ios::binary) << wordDocument();
  // "Second", the made document's second line, selected by a double tap;
  // the Edit popup's options under the bar's Edit.
  const int EditX = 240, CutX = 160, CopyX = 240, PasteX = 320, OptionY = 90;
  const std::string word = " 0 420 98";
  std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"},
                                                 {"+0 touch down" + word, "+60 touch up" + word,
                                                  "+160 touch down" + word, "+220 touch up" + word,
                                                  "+1720 wait idle 30000"}};
  const struct {
    const char *name;
    int x;
  } options[] = {{"copy", CopyX}, {"paste", PasteX}, {"cut", CutX}};
  for (const auto &o : options) {
    steps.push_back(tap(W / 2, BarY));
    steps.push_back(tap(EditX, BarY));
    steps.push_back({std::string("0 screenshot %s/") + o.name + "-popup.png"});
    steps.push_back(tap(o.x, OptionY));
    steps.push_back({std::string("0 screenshot %s/") + o.name + ".png"});
  }
  steps.push_back({"0 exit"});
  ViewerRun run = runSteps(folder, W, H, steps);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The popup's white panel left of the page, under the bar: there while
  // it is up, the surround again after the option.
  auto white = [](const OpenHarness_Image &img) {
    int n = 0;
    for (int y = 70; y < 120; y++)
      for (int x = 125; x < 355; x++) n += grey(img.at(x, y)) > 230.0;
    return n;
  };
  for (const auto &o : options) {
    SCOPED_TRACE(o.name);
    OpenHarness_Image up, after;
    ASSERT_TRUE(OpenHarness_readPng((folder / (std::string(o.name) + "-popup.png")).string(), &up)) << run.out;
    ASSERT_TRUE(OpenHarness_readPng((folder / (std::string(o.name) + ".png")).string(), &after));
    EXPECT_GT(white(up), 230 * 50 / 2);
    EXPECT_LT(white(after), 230 * 50 / 10);
  }
  if (!::testing::Test::HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.string().c_str());
}

// A word copied from the Edit popup is offered at a bare caret: with the
// caret in "Third", Edit opens with Paste lit (Cut and Copy dimmed, nothing
// being selected), and Paste puts the word where the caret stands; the
// saved file holds it there.
TEST(FileViewerTopBar, PasteIsOfferedAtACaretAndPastesThere) {
  char dir[] = "/tmp/kelda-fvtopbar-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir, document = folder / "letter.docx";
  std::ofstream(document, std::ios::binary) << wordDocument();
  const int EditX = 240, CutX = 160, CopyX = 240, PasteX = 320, OptionY = 90;
  // "Second" selected by a double tap and copied; a tap beside the text
  // puts the selection away, one between "Th" and "ird" puts the caret
  // there.
  const std::string word = " 0 420 98";
  std::vector<std::vector<std::string>> steps = {
      {"0 wait idle 120000"},
      {"+0 touch down" + word, "+60 touch up" + word, "+160 touch down" + word, "+220 touch up" + word,
       "+1720 wait idle 30000"},
      tap(W / 2, BarY), tap(EditX, BarY), tap(CopyX, OptionY), tap(600, 127), tap(400, 127),
      tap(W / 2, BarY), tap(EditX, BarY), {"0 screenshot %s/edit.png"}, tap(PasteX, OptionY),
      tap(W / 2, BarY), tap(File, BarY), tap(SaveX, SaveY), tap(QuestionSaveX, QuestionY),
      {"0 wait idle 60000", "0 exit"}};
  ViewerRun run = runSteps(folder, W, H, steps);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}),
            (std::vector<std::string>{"top bar action 78", "top bar action 79", "top bar action 109"}))
      << run.out;
  OpenHarness_Image edit;
  ASSERT_TRUE(OpenHarness_readPng((folder / "edit.png").string(), &edit)) << run.out;
  // Paste's dark sign on a lit option; Cut's tile pale, dimmed.
  int pasteInk = 0;
  for (int y = OptionY - 16; y < OptionY; y++)
    for (int x = PasteX - 12; x < PasteX + 12; x++) pasteInk += grey(edit.at(x, y)) < 120.0;
  EXPECT_GT(pasteInk, 40) << "Paste is not offered at the caret";
  EXPECT_GT(grey(edit.at(CutX - 10, OptionY - 8)), 200.0) << "Cut is offered with nothing selected";
  // The runs' texts, whichever way the paste split them.
  std::string joined;
  for (const std::string &t : runTexts(document)) joined += t;
  EXPECT_EQ(joined, "HeadingSecondThSecondirdStandard");
  if (!::testing::Test::HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.string().c_str());
}

// With the bar up and a word selected, the selection's popup (its
// formatting toggles) goes when the Edit popup opens, the selection kept:
// one popup at a time, headless and in a real window.
void editPopupAlone(const std::string &display) {
  char dir[] = "/tmp/kelda-fvtopbar-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::ofstream(folder / "letter.docx", std::ios::binary) << wordDocument();
  const int EditX = 240;
  const std::string word = " 0 420 98";
  std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"}, tap(W / 2, BarY),
                                                 {"+0 touch down" + word, "+60 touch up" + word,
                                                  "+160 touch down" + word, "+220 touch up" + word,
                                                  "+1720 wait idle 30000", "0 screenshot %s/selected.png"},
                                                 tap(EditX, BarY),
                                                 {"0 screenshot %s/edit.png", "0 exit"}};
  ViewerRun run = runSteps(folder, W, H, steps, display);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // Where the selection's popup stood: "context popup <x> <y> <w> <h>".
  int x = 0, y = 0, w = 0, h = 0;
  size_t at = run.out.find("FileViewer: context popup ");
  ASSERT_NE(at, std::string::npos) << run.out;
  ASSERT_EQ(sscanf(run.out.c_str() + at + 26, "%d %d %d %d", &x, &y, &w, &h), 4) << run.out;
  auto body = [&](const OpenHarness_Image &img) {
    int n = 0;
    for (int py = y; py < y + h; py++)
      for (int px = x; px < x + w; px++) n += OpenHarness_nearColour(img.at(px, py), 0xF2F4F7);
    return n;
  };
  auto white = [](const OpenHarness_Image &img) {
    int n = 0;
    for (int py = 70; py < 120; py++)
      for (int px = 125; px < 355; px++) n += grey(img.at(px, py)) > 230.0;
    return n;
  };
  OpenHarness_Image selected, edit;
  ASSERT_TRUE(OpenHarness_readPng((folder / "selected.png").string(), &selected)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "edit.png").string(), &edit)) << run.out;
  EXPECT_GT(body(selected), w * h / 10);
  // The Edit popup is up, and the selection's popup gone from its place.
  EXPECT_GT(white(edit), 230 * 50 / 2);
  EXPECT_LT(body(edit), w * h / 100);
  if (!::testing::Test::HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.string().c_str());
}

TEST(FileViewerTopBar, TheEditPopupPutsTheSelectionsPopupAway) { editPopupAlone(""); }

TEST(FileViewerTopBar, TheEditPopupPutsTheSelectionsPopupAwayInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1280x800x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  editPopupAlone(display);
  XvfbServer_stop(server);
}

// The File popup opens at the same height over a sheet as over other
// documents: right under the bar, over the sheet's tab strip.
TEST(FileViewerTopBar, TheFilePopupStandsAsHighOverASheet) {
  char dir[] = "/tmp/kelda-fvtopbar-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::ofstream(folder / "letter.docx", std::ios::binary) << wordDocument();
  std::ofstream(folder / "book.xlsx", std::ios::binary)
      << MadeDocuments_sheetPackage({{"First", 0, "Cell"}, {"Second", 0, "Other"}});
  // The first light row under the bar at a column the popup covers.
  auto popupTop = [](const OpenHarness_Image &img) {
    for (int y = 50; y < 300; y++)
      if (grey(img.at(300, y)) > 230.0) return y;
    return -1;
  };
  int tops[2] = {};
  const char *documents[2] = {"letter.docx", "book.xlsx"};
  for (int i = 0; i < 2; i++) {
    std::ofstream script(folder / "script");
    script << "0 wait idle 120000\n";
    for (const auto &step : {tap(W / 2, BarY), tap(File, BarY)})
      for (const std::string &line : step) script << line << "\n";
    script << "0 screenshot " << (folder / "file.png").string() << "\n0 exit\n";
    script.close();
    ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                   {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                    (folder / "script").string(), documents[i]},
                                   {"KELDA_DIRECTORY=" + folder.string(),
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    OpenHarness_Image file;
    ASSERT_TRUE(OpenHarness_readPng((folder / "file.png").string(), &file)) << run.out;
    tops[i] = popupTop(file);
    fs::rename(folder / "file.png", folder / (std::string(documents[i]) + ".png"));
  }
  EXPECT_GT(tops[0], 50);
  EXPECT_EQ(tops[1], tops[0]);
  if (!::testing::Test::HasFailure() && getenv("KELDA_OPEN_KEEP") == nullptr) KeldaTest_dropFolder(folder);
  else printf("kept for a look: %s\n", folder.string().c_str());
}

} // namespace
