// Searching a PDF as a person does, through the host's real entry,
// headless and in a real window under Xvfb: the file popup's search, the
// text typed into the question and accepted; the match is highlighted
// where the first "TraceMonkey" of the document lies (its box as pdftotext -bbox-layout gives it), the search
// blade shows, and its next option moves the highlight to the second one.
// A tall phone screen shows the whole of the second page, where both
// words are. A match on a later page is brought into view, and stays there
// once the view's pan to it has ended.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/made_documents.h"
#include "tests/pdftotext_words.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const int W = 480, H = 1600;
// The highlight's fill, and the grey between the pages.
const uint32_t Highlight = 0xC6EBE7, Between = 0x848284;

typedef PdfTextWord Box;

// The boxes of the word, in the document's order, and the pages' width, from
// pdftotext's layout (points, y down from the page's top).
std::vector<Box> wordBoxes(const fs::path &pdf, const std::string &word, double *pageWidth) {
  std::vector<Box> boxes;
  for (const PdfTextWord &w : PdfTextWords_run("/usr/bin/pdftotext -bbox-layout '" + pdf.string() + "' -", pageWidth))
    if (w.text == word) boxes.push_back(w);
  return boxes;
}

// The screen rows where each page shown starts, read down the left margin
// (the pages fill the width; a grey strip parts them).
std::vector<int> pageTops(const OpenHarness_Image &shot) {
  std::vector<int> tops;
  bool onPage = false;
  for (int y = 0; y < shot.height; y++) {
    bool white = shot.at(3, y) == 0xFFFFFF;
    if (white && !onPage && y > 0 && OpenHarness_nearColour(shot.at(3, y - 1), Between)) tops.push_back(y);
    onPage = white;
  }
  return tops;
}

struct Rect {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

Rect highlighted(const OpenHarness_Image &shot) {
  Rect r;
  for (int y = 0; y < shot.height; y++)
    for (int x = 0; x < shot.width; x++)
      if (shot.at(x, y) == Highlight) {
        r.x0 = std::min(r.x0, x), r.y0 = std::min(r.y0, y), r.x1 = std::max(r.x1, x), r.y1 = std::max(r.y1, y);
      }
  return r;
}

// The highlight lies in the word's box on the page that starts at top and
// reaches across it from side to side (within two pixels): a match of only
// part of the word (what a word that lost letters as it was typed finds)
// falls short.
void expectInBox(const Rect &lit, const Box &word, int top, double scale, const char *which) {
  SCOPED_TRACE(which);
  ASSERT_FALSE(lit.empty());
  double x0 = word.x0 * scale, x1 = word.x1 * scale, y0 = top + word.y0 * scale, y1 = top + word.y1 * scale;
  EXPECT_GE(lit.x0, x0 - 2);
  EXPECT_LE(lit.x1, x1 + 2);
  EXPECT_GE(lit.y0, y0 - 2);
  EXPECT_LE(lit.y1, y1 + 2);
  EXPECT_LE(lit.x0, x0 + 2);
  EXPECT_GE(lit.x1, x1 - 2);
}

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

// A word typed into the question, eight keys at a time: the engine keeps at
// most eight key presses waiting and drops the oldest beyond them, so a
// longer word typed at once loses its first letters. Then the on-screen
// keyboard goes, and the question with it back to the bottom.
std::vector<std::string> type(const std::string &word) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < word.size(); i++) {
    lines.insert(lines.end(), {std::string("0 key down ") + word[i], std::string("0 key up ") + word[i]});
    if (i % 8 == 7 || i + 1 == word.size()) lines.push_back("0 wait idle 30000");
  }
  lines.insert(lines.end(), {"0 keyboard hide", "0 wait idle 30000"});
  return lines;
}

// The search road; with display set the viewer opens a real window on that
// X display instead of running headless.
void searchRoad(const std::string &display) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "pdf/tracemonkey.pdf";
  if (access(corpus.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "no pdftotext";
  double pageWidth = 0;
  std::vector<Box> words = wordBoxes(corpus, "TraceMonkey", &pageWidth);
  ASSERT_GE(words.size(), 2u);
  ASSERT_GT(pageWidth, 0);
  // Both on the second page, which the tall screen shows whole.
  ASSERT_EQ(words[0].page, 1);
  ASSERT_EQ(words[1].page, 1);

  char dir[] = "/tmp/kelda-fvsearch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::copy_file(corpus, folder / "tracemonkey.pdf");
  std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"}, tap(W / 2, 20), tap(144, 20),
                                                 {"0 screenshot %s/file.png"}, tap(224, 84), tap(W / 2, H - 125)};
  steps.push_back(type("TraceMonkey"));
  steps.push_back({"0 screenshot %s/typed.png"});
  // OK, on the question back at the bottom.
  steps.push_back(tap(W - 86, H - 38));
  steps.push_back({"0 screenshot %s/found.png"});
  steps.push_back(tap(W / 2, H - 90));
  steps.push_back({"0 screenshot %s/next.png", "0 exit"});
  std::ofstream script(folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      script << line << "\n";
    }
  script.close();
  std::vector<std::string> args = {"--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                                   (folder / "script").string(), "tracemonkey.pdf"};
  std::vector<std::string> env = {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
  if (display.empty())
    args.insert(args.begin(), "--headless");
  else
    env.push_back("DISPLAY=" + display);
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, args, env);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The search came from the bar, and two steps found a match each.
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action 118"}).size(), 1u) << run.out;
  EXPECT_GE(OpenHarness_linesWith(run.out, {"FileViewer: search 10000 "}).size(), 2u) << run.out;

  OpenHarness_Image found, next;
  ASSERT_TRUE(OpenHarness_readPng((folder / "found.png").string(), &found)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "next.png").string(), &next)) << run.out;
  std::vector<int> tops = pageTops(found);
  ASSERT_GE(tops.size(), 1u);
  double scale = W / pageWidth;
  // The words' page is the one whose top is the last above the highlight
  // (the first page may show whole above it).
  auto pageTopAbove = [&](const Rect &lit) {
    int top = tops[0];
    for (int t : tops)
      if (t <= lit.y0) top = t;
    return top;
  };
  Rect first = highlighted(found), second = highlighted(next);
  expectInBox(first, words[0], pageTopAbove(first), scale, "the first match");
  expectInBox(second, words[1], pageTopAbove(second), scale, "the next match");
  // The blade at the bottom: previous and next lit, done plain, each
  // option's picture a tile of its colour around its place with a sign on
  // it (part of the tile left to the sign).
  const struct {
    int x;
    uint32_t tile;
  } options[] = {{80, 0x4F9DDE}, {240, 0x4F9DDE}, {400, 0x7A8694}};
  for (const auto &o : options) {
    bool shown = false;
    for (const OpenHarness_Tile &tile : OpenHarness_tiles(found, o.tile, 40))
      if (tile.l <= o.x && o.x <= tile.r && tile.t <= H - 95 && H - 95 <= tile.b) shown = tile.share < 0.9;
    EXPECT_TRUE(shown) << "the option at " << o.x;
  }

  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *shot : {"file", "typed", "found", "next"})
      fs::copy_file(folder / (std::string(shot) + ".png"),
                    fs::path(keep) / (std::string(display.empty() ? "search-" : "search-x11-") + shot + ".png"),
                    fs::copy_options::overwrite_existing);
  KeldaTest_dropFolder(folder);
}

TEST(FileViewerSearch, TheMatchIsHighlightedInItsBoxAndNextMovesOn) { searchRoad(""); }

// With the on-screen keyboard still up, the question answers as a person
// gives it: a tap on OK that lasts as a finger's does (the press closes
// the question, the release lands on the page and must not dismiss the
// search blade that comes up), or Return in the field. Either way the
// match is lit and the blade shows along the bottom.
TEST(FileViewerSearch, TheQuestionAnswersWithTheKeyboardUp) {
  const int w = 1024, h = 768;
  struct Case {
    const char *name;
    std::vector<std::string> answer;
  } cases[] = {
      {"ok", {"0 touch down 0 938 474", "+80 touch up 0 938 474"}},
      {"return", {"0 key down 0xF00D", "0 key up 0xF00D"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    char dir[] = "/tmp/kelda-fvsearch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fs::path folder = dir;
    std::ofstream(folder / "notes.txt") << "First line\nThe needle is here\nLast line\n";
    // The bar, its file popup's search (a text file's popup holds search
    // and help), the question's field, which brings the keyboard up and the
    // question above it (its OK at 938, 474).
    std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"}, tap(w / 2, 20), tap(144, 20),
                                                   tap(104, 84), tap(w / 2, 643)};
    for (char k : std::string("needle"))
      steps.push_back({std::string("0 key down ") + k, std::string("0 key up ") + k});
    steps.push_back({"0 wait idle 30000"});
    steps.push_back(c.answer);
    steps.push_back({"0 wait idle 30000", "0 screenshot %s/found.png", "0 exit"});
    std::ofstream script(folder / "script");
    for (const auto &step : steps)
      for (std::string line : step) {
        size_t at = line.find("%s");
        if (at != std::string::npos) line.replace(at, 2, folder.string());
        script << line << "\n";
      }
    script.close();
    ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                   {"--headless", "--size", std::to_string(w) + "x" + std::to_string(h), "--script",
                                    (folder / "script").string(), "notes.txt"},
                                   {"KELDA_DIRECTORY=" + folder.string(),
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_NE(run.out.find("Host: keyboard shown"), std::string::npos) << run.out;
    OpenHarness_Image found;
    ASSERT_TRUE(OpenHarness_readPng((folder / "found.png").string(), &found)) << run.out;
    Rect lit = highlighted(found);
    EXPECT_FALSE(lit.empty()) << "no match lit";
    // The blade's Next button along the bottom, where the page's surround
    // shows without it.
    EXPECT_FALSE(OpenHarness_nearColour(found.at(511, 676), found.at(100, 400))) << std::hex << found.at(511, 676);
    KeldaTest_dropFolder(folder);
  }
}

// The same road through a real window on an X server, drawn by the GPU.
TEST(FileViewerSearch, TheMatchIsHighlightedInItsBoxAndNextMovesOnInARealWindow) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("1024x1600x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  searchRoad(display);
  XvfbServer_stop(server);
}

// A match on a page far below the one shown: the view goes down to it. On a
// phone screen (480 x 800) the first page is shown, the first "SunSpider" of
// the document is on its tenth page; after the search and after "next" the
// highlight lies in the part of the screen that the bars leave free.
TEST(FileViewerSearch, AMatchOnALaterPageIsBroughtIntoView) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "pdf/tracemonkey.pdf";
  if (access(corpus.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (access("/usr/bin/pdftotext", X_OK) != 0) GTEST_SKIP() << "no pdftotext";
  const int w = 480, h = 800;
  double pageWidth = 0;
  std::vector<Box> words = wordBoxes(corpus, "SunSpider", &pageWidth);
  ASSERT_GE(words.size(), 2u);
  ASSERT_GE(words[0].page, 5); // far below the first screen

  char dir[] = "/tmp/kelda-fvsearch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::copy_file(corpus, folder / "tracemonkey.pdf");
  // The bar, its file popup, the search option, the question's field.
  std::vector<std::vector<std::string>> steps = {{"0 wait idle 120000"}, tap(w / 2, 20), tap(144, 20), tap(144, 84),
                                                 tap(w / 2, h - 125)};
  steps.push_back(type("SunSpider"));
  steps.push_back(tap(w - 86, h - 38)); // OK
  steps.push_back({"0 screenshot %s/found.png"});
  steps.push_back(tap(w / 2, h - 90)); // next, on the blade
  steps.push_back({"0 screenshot %s/next.png", "0 exit"});
  std::ofstream script(folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, folder.string());
      script << line << "\n";
    }
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", std::to_string(w) + "x" + std::to_string(h), "--script",
                                  (folder / "script").string(), "tracemonkey.pdf"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  ASSERT_GE(OpenHarness_linesWith(run.out, {"FileViewer: search 10000 "}).size(), 2u) << run.out;
  // The page reported is the match's (1-based) or the one below it.
  std::string page = "FileViewer: page " + std::to_string(words[0].page + 1) + "/";
  std::string below = "FileViewer: page " + std::to_string(words[0].page + 2) + "/";
  EXPECT_FALSE(OpenHarness_linesWith(run.out, {page}).empty() && OpenHarness_linesWith(run.out, {below}).empty())
      << run.out;
  // The highlight is on the screen between the top bar and the search blade,
  // about as wide as the word.
  double scale = w / pageWidth;
  for (const char *name : {"found.png", "next.png"}) {
    SCOPED_TRACE(name);
    OpenHarness_Image shot;
    ASSERT_TRUE(OpenHarness_readPng((folder / name).string(), &shot)) << run.out;
    Rect lit = highlighted(shot);
    ASSERT_FALSE(lit.empty());
    EXPECT_GT(lit.y0, 50);
    EXPECT_LT(lit.y1, h - 150);
    EXPECT_GT(lit.x1 - lit.x0, (words[0].x1 - words[0].x0) * scale / 2);
    EXPECT_LT(lit.y1 - lit.y0, 30); // one word, not a page of colour
    // The view brings the first match to the middle of the focusable height
    // (the document area under the top bar, counted from the top), not past
    // it. The blade's coming up asks for the match again while the first pan
    // still runs, however far the machine has shown that pan: it is in view
    // where the pan is going, and stays there. "next" finds its match in
    // view already and leaves the page where it is.
    if (strcmp(name, "found.png") == 0) {
      const int focusable = h - 56;
      EXPECT_NEAR((lit.y0 + lit.y1) / 2.0, focusable / 2.0, 20.0) << lit.y0 << ".." << lit.y1;
    }
  }
  KeldaTest_dropFolder(folder);
}

// The body of a made word-processing document of pages pages, each its
// number and lines lines of filler, "Zanzibar" on page wordPage alone.
std::string pagesWithWordOn(int pages, int lines, int wordPage) {
  std::string body;
  for (int page = 1; page <= pages; page++) {
    body += "<w:p><w:r><w:t>Page " + std::to_string(page) + "</w:t></w:r></w:p>";
    for (int line = 0; line < lines; line++)
      body += "<w:p><w:r><w:t>Filler text on this page, line " + std::to_string(line) + ".</w:t></w:r></w:p>";
    if (page == wordPage) body += "<w:p><w:r><w:t>The word to find is Zanzibar.</w:t></w:r></w:p>";
    if (page < pages) body += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
  }
  return body;
}

// The script's taps on the top bar, its file popup's search and the
// question's field on the tablet layout, erased backspaces, the word typed
// and Return.
void searchFor(ViewerScript &s, const std::string &word, int erased = 0) {
  for (auto [x, y] : {std::pair{650, 20}, {144, 20}, {282, 84}, {512, 643}}) {
    s.tap(100, x, y);
    s.at(0, "wait idle 30000");
  }
  for (int i = 0; i < erased; i++) {
    s.at(0, "key down 61448");
    s.at(50, "key up 61448");
  }
  for (char c : word) {
    s.at(0, std::string("key down ") + c);
    s.at(50, std::string("key up ") + c);
  }
  s.at(0, "wait idle 30000");
  s.at(0, "key down 0xF00D");
  s.at(50, "key up 0xF00D");
}

// A made word-processing document of six pages, its one "Zanzibar" on the
// fourth, on the tablet layout (1024 x 768): the search's pan brings the
// match into view over about a second and makes its page the current one
// as it ends; the search is left (the blade's Done) while the pan runs.
// The view stays where the pan left it: a second and a half later the
// word's letters stand where its match was lit, and the page reported last
// is the fourth. (The page made current at the pan's end was once lined up
// from where the view had stood before the pan, and the view moved two
// pages on and to the right.)
TEST(FileViewerSearch, AMatchOnALaterPageStaysInViewOnceThePanEnds) {
  char dir[] = "/tmp/kelda-fvsearch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::ofstream(folder / "long.docx", std::ios::binary) << MadeDocuments_wordPackage(pagesWithWordOn(6, 6, 4));
  // The search for the word; then the blade's Done.
  ViewerScript s("wait idle 120000");
  searchFor(s, "Zanzibar");
  s.settledShot(0, (folder / "found.png").string(), 30000);
  s.tap(100, 852, 676);
  s.at(0, "wait idle 30000");
  s.settledShot(1500, (folder / "later.png").string(), 30000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "long.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << run.out;
  EXPECT_NE(pages.back().find("FileViewer: page 4/6"), std::string::npos) << run.out;
  OpenHarness_Image found, later;
  ASSERT_TRUE(OpenHarness_readPng((folder / "found.png").string(), &found)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "later.png").string(), &later)) << run.out;
  Rect lit = highlighted(found);
  ASSERT_FALSE(lit.empty());
  EXPECT_LT(lit.y1 - lit.y0, 30); // one word
  // Most dark pixels of the match's box (the word's letters) are dark still.
  auto dark = [](uint32_t c) { return ((c >> 16 & 0xFF) + (c >> 8 & 0xFF) + (c & 0xFF)) < 300; };
  int letters = 0, kept = 0;
  for (int y = lit.y0; y <= lit.y1; y++)
    for (int x = lit.x0; x <= lit.x1; x++)
      if (dark(found.at(x, y))) letters++, kept += dark(later.at(x, y));
  EXPECT_GT(letters, 20);
  EXPECT_GE(kept * 10, letters * 9) << kept << " of " << letters << " dark pixels kept";
  KeldaTest_dropFolder(folder);
}

// The corpus's drawing.docx (20 pages, drawings among them), opened and
// handed over again (the pages far from the first screen give their content
// back as the load ends), searched for a word of its eighth page's table,
// and the search left with the blade's Done while its pan runs: pages whose
// content was given back are laid out again while the pan goes on, and each
// of those layouts once made the page at the screen's centre current under
// the pan, which then carried the view a page further, to the document's
// end (where a word double tapped was another paragraph's). The page
// reported last is the eighth, each of the times the document is opened
// so (the pages' layout runs beside the pan, at no set time: before the
// current page waited for the pan's end, about one time in six ran on, the
// viewer alone on the machine).
TEST(FileViewerSearch, AMatchStaysInViewWhilePagesAreLaidOutUnderThePan) {
  const fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx/drawing.docx";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvsearch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::copy_file(source, folder / "drawing.docx");
  const int times = 5;
  ViewerScript s("wait idle 120000");
  for (int i = 0; i < times; i++) {
    s.at(0, "invoke " + (folder / "drawing.docx").string());
    s.at(0, "wait idle 60000");
    // The question keeps the word asked last: emptied first.
    searchFor(s, "Cbonds", i == 0 ? 0 : 8);
    s.at(0, "wait idle 30000");
    s.tap(100, 852, 676);
    s.at(0, "wait idle 30000");
    s.at(1500, "wait idle 30000");
  }
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "drawing.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The page reported last before each opening after the first two (the
  // start and the first hand-over), and at the end.
  std::vector<std::string> last;
  std::string page;
  int openings = 0;
  for (const std::string &line : OpenHarness_linesWith(run.out, {"FileViewer: page ", "FileViewer: loading "})) {
    if (line.find("FileViewer: page ") != std::string::npos) page = line.substr(line.find("FileViewer: page "));
    else if (++openings > 2) last.push_back(page);
  }
  last.push_back(page);
  EXPECT_EQ(last, std::vector<std::string>(times, "FileViewer: page 8/20")) << run.out;
  KeldaTest_dropFolder(folder);
}

// A made word-processing document of 40 pages, its one "Zanzibar" on the
// 33rd: the search finds the word there (the page counter goes to it, the
// match is lit on the screen), the search laying out again first any page
// whose content was given back.
TEST(FileViewerSearch, AWordOnAFarPageIsFound) {
  char dir[] = "/tmp/kelda-fvsearch-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  const int pages = 40, far = 33;
  std::ofstream(folder / "far.docx", std::ios::binary) << MadeDocuments_wordPackage(pagesWithWordOn(pages, 4, far));
  ViewerScript s("wait idle 120000");
  searchFor(s, "Zanzibar");
  s.settledShot(1500, (folder / "found.png").string(), 30000);
  s.at(0, "exit");
  ASSERT_TRUE(s.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string(), "far.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> counter = OpenHarness_linesWith(run.out, {"FileViewer: page "});
  ASSERT_FALSE(counter.empty()) << run.out;
  std::string want = "FileViewer: page " + std::to_string(far) + "/" + std::to_string(pages);
  EXPECT_NE(counter.back().find(want), std::string::npos) << run.out;
  OpenHarness_Image found;
  ASSERT_TRUE(OpenHarness_readPng((folder / "found.png").string(), &found)) << run.out;
  if (const char *keep = getenv("KELDA_VIEW_PNG"))
    fs::copy_file(folder / "found.png", fs::path(keep) / "search-far-page.png", fs::copy_options::overwrite_existing);
  Rect lit = highlighted(found);
  ASSERT_FALSE(lit.empty()) << run.out;
  EXPECT_LT(lit.y1 - lit.y0, 30); // one word
  KeldaTest_dropFolder(folder);
}

} // namespace
