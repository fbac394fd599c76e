// Selecting and typing in a word-processing document through the host's
// entry, headless, on a copy of the corpus's docx/sample.docx (tablet
// layout, 1024 x 768): a double tap on a word selects it (the selection
// colour fills the box the viewer reports, a handle stands at each end), the
// end handle dragged to the right moves the selection's end, a tap puts the
// caret in the text and the letters typed go in there; the document is
// saved on the way out and read back by python-docx. The viewer traces each
// selection report ("FileViewer: selection F caps sx sy ex ey box l t r b"),
// which is where the pixel checks look. The screenshots are kept with
// KELDA_OPEN_KEEP for a person to look at. Where LibreOffice is installed it
// is the outside reader: its PDF of the copy places a word to tap, and it
// reads the saved document back. On slides, a double tap selects a word of
// a .pptx title or cloud, and a word of the first slide of every corpus
// .ppt.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/pdftotext_words.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Highlight = 0xE7F3FF; // the selection colour over white paper
const uint32_t Handle = 0x1871EF;    // the selection handles' picture
const uint32_t PopupBody = 0xF7F7F7; // the context popup's body and title strip

struct Report {
  unsigned flags = 0, caps = 0;
  int sx = 0, sy = 0, ex = 0, ey = 0, l = 0, t = 0, r = 0, b = 0;
};

std::vector<Report> reports(const std::string &out) {
  std::vector<Report> all;
  for (const std::string &line : OpenHarness_linesWith(out, {"FileViewer: selection "})) {
    Report p;
    if (sscanf(line.c_str(), "FileViewer: selection %x %x %d %d %d %d box %d %d %d %d", &p.flags, &p.caps, &p.sx,
               &p.sy, &p.ex, &p.ey, &p.l, &p.t, &p.r, &p.b) == 10)
      all.push_back(p);
  }
  // Closing the document cancels its selection: the reports of nothing that
  // end the run come from the close, not from the editing.
  while (!all.empty() && all.back().flags == 0 && all.back().caps == 0 && all.back().r == 0 && all.back().b == 0)
    all.pop_back();
  return all;
}

// The outside office suite and PDF text reader.
const char *const Office = "/usr/bin/libreoffice";
const char *const PdfText = "/usr/bin/pdftotext";

typedef PdfTextWord Word;

// The words of a PDF's first page with their boxes, in the text's order,
// and the page's width in points, as pdftotext -bbox gives them.
std::vector<Word> firstPageWords(const fs::path &pdf, double *pageWidth) {
  return PdfTextWords_run(std::string(PdfText) + " -bbox -f 1 -l 1 '" + pdf.string() + "' -", pageWidth);
}

// Where the viewer shows the page on a screenshot: the white paper's left
// and right edges along a row near the bottom (the page runs on past the
// screen's bottom edge) and its top edge down a column just inside its
// right edge, against the dark surround; -1 where no paper was found.
struct Paper {
  int l = -1, t = -1, r = -1;
  bool operator==(const Paper &) const = default;
};

Paper paper(const OpenHarness_Image &shot) {
  Paper p;
  const int y = shot.height - 10;
  for (int x = 0; x < shot.width; x++)
    if (shot.at(x, y) == 0xFFFFFF) {
      if (p.l < 0) p.l = x;
      p.r = x;
    }
  if (p.r < 3) return {};
  for (int y = 0; y < shot.height && p.t < 0; y++)
    if (shot.at(p.r - 3, y) == 0xFFFFFF) p.t = y;
  return p;
}

int countNear(const OpenHarness_Image &image, int x0, int y0, int x1, int y1, uint32_t colour) {
  int n = 0;
  for (int y = y0; y <= y1; y++)
    for (int x = x0; x <= x1; x++)
      if (OpenHarness_nearColour(image.at(x, y), colour)) n++;
  return n;
}

// A run of the viewer over a copy of a corpus document in a folder of its
// own, with the script built step by step.
class ScriptedEditing : public ::testing::Test {
protected:
  // Copies the corpus's document into a new folder under name; skips the
  // test without the corpus.
  void copy(const char *document, const char *name) {
    source = fs::path(KELDA_CORPUS_DIR) / document;
    if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/kelda-fvedit-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    fs::copy_file(source, folder / name);
    fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // The script's lines: each at dt milliseconds after the one before; the
  // first after the viewer has settled on the document (loaded, the top bar
  // hidden). The taps of a double tap keep their own spacing.
  void at(int dt, const std::string &what) { events.at(dt, what); }
  // A screenshot once the viewer is idle.
  void shoot(const char *name) { events.settledShot(1500, (folder / name).string()); }
  void tap(int dt, int x, int y) { events.tap(dt, x, y); }
  OpenHarness_Image shot(const char *name) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name;
    return image;
  }
  // Runs the viewer on the tablet-sized screen over the document in the
  // folder with the script so far, bounded in time, and begins a new
  // script for a later run.
  ViewerRun play(const char *document) {
    EXPECT_TRUE(events.write((folder / "script").string()));
    events = ViewerScript("wait idle 120000");
    return ViewerRun_exec("/usr/bin/timeout",
                          {"180", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                           document},
                          {"KELDA_DIRECTORY=" + folder.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  }
  fs::path source, folder;
  ViewerScript events{"wait idle 120000"};
};

class FileViewerEditing : public ScriptedEditing {
protected:
  void SetUp() override { copy("docx/sample.docx", "sample.docx"); }
  void TearDown() override {
    KeldaTest_dropFolder(office);
    ScriptedEditing::TearDown();
  }
  // The document converted to PDF by the office suite, bounded in time, in
  // a folder of the test's own outside the viewer's, with a profile of its
  // own there (suites run side by side never share one); empty, with the
  // suite's output as a failure, when no PDF came of it.
  fs::path officePdf(const fs::path &document) {
    if (office.empty()) {
      char dir[] = "/tmp/kelda-fvoffice-XXXXXX";
      if (mkdtemp(dir) == nullptr) return {};
      office = dir;
    }
    fs::path pdf = office / document.stem();
    pdf += ".pdf";
    fs::remove(pdf);
    ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                   {"180", Office, "-env:UserInstallation=file://" + (office / "profile").string(),
                                    "--headless", "--convert-to", "pdf", "--outdir", office.string(),
                                    document.string()},
                                   {});
    if (!fs::exists(pdf)) {
      ADD_FAILURE() << "no PDF of " << document << ": " << run.out;
      return {};
    }
    return pdf;
  }
  fs::path office;
};

class FileViewerSlideEditing : public ScriptedEditing {
protected:
  void SetUp() override { copy("pptx/shapes.pptx", "shapes.pptx"); }
};

TEST_F(FileViewerEditing, DoubleTapDragTapAndTypeThenSave) {
  // A word on the second paragraph's third line.
  tap(0, 347, 263);
  tap(100, 347, 263);
  shoot("selected.png");
  // The end handle hangs just below the end of the word (the line's bottom
  // is at 271): held past the press's hold time, then ten pixels a step to
  // the right (moved at once, the finger pans instead).
  at(500, "touch down 0 359 279");
  for (int i = 1; i <= 8; i++) at(i == 1 ? 1000 : 80, "touch move 0 " + std::to_string(359 + 10 * i) + " 279");
  at(300, "touch up 0 439 279");
  shoot("dragged.png");
  // The first tap closes the context popup, the second leaves the range,
  // the third puts the caret in the third paragraph.
  tap(500, 322, 386);
  tap(1900, 322, 386);
  tap(1900, 322, 386);
  shoot("caret.png");
  for (char c : std::string("Zebra")) {
    at(100, std::string("key down ") + c);
    at(50, std::string("key up ") + c);
  }
  shoot("typed.png");
  // Leaving asks whether to keep the changes: "Save" is the right button of
  // the sheet at the bottom.
  at(0, "exit");
  at(0, "wait idle 20000");
  at(0, "screenshot " + (folder / "ask.png").string());
  at(0, "touch down 0 938 730");
  at(100, "touch up 0 938 730");
  std::string script = (folder / "script").string();
  EXPECT_TRUE(events.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", script, "sample.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // The double tap: a range (no caret) over one word.
  std::vector<Report> r = reports(run.out);
  size_t word = 0;
  while (word < r.size() && (r[word].flags & 3) != 1) word++;
  ASSERT_LT(word, r.size()) << run.out;
  const Report w = r[word];
  ASSERT_GT(w.r - w.l, 20) << run.out;
  EXPECT_LT(w.b - w.t, 30) << run.out; // one line
  // The word selected is the one under the finger.
  EXPECT_TRUE(w.l <= 347 && 347 <= w.r && w.t <= 263 && 263 <= w.b) << run.out;
  OpenHarness_Image selected = shot("selected.png");
  int area = (w.r - w.l + 1) * (w.b - w.t + 1);
  // Glyphs, their edges and the handles cover the rest.
  EXPECT_GT(countNear(selected, w.l, w.t, w.r, w.b, Highlight), area / 6);
  // A handle at each end of the word.
  EXPECT_GT(countNear(selected, w.sx - 12, w.t - 12, w.sx + 12, w.b + 12, Handle), 30);
  EXPECT_GT(countNear(selected, w.ex - 12, w.t - 12, w.ex + 12, w.b + 12, Handle), 30);
  // The start handle stands above the word's start and the end handle hangs
  // below its end: the word itself stays in view.
  EXPECT_GT(countNear(selected, w.sx - 12, w.t - 16, w.sx + 12, w.t - 1, Handle), 100) << run.out;
  EXPECT_GT(countNear(selected, w.ex - 12, w.b, w.ex + 12, w.b + 15, Handle), 100) << run.out;
  EXPECT_LT(countNear(selected, w.l, w.t, w.r, w.b - 1, Handle), 10) << run.out;

  // The drag moved the end of the selection: a later range report with
  // another end, shown in the selection colour.
  size_t last = word;
  for (size_t i = word; i < r.size(); i++)
    if ((r[i].flags & 3) == 1) last = i;
  ASSERT_GT(last, word) << run.out;
  EXPECT_TRUE(r[last].ex != w.ex || r[last].ey != w.ey) << run.out;
  OpenHarness_Image dragged = shot("dragged.png");
  const Report &x = r[last];
  EXPECT_GT(countNear(dragged, x.l, x.t, x.r, x.b, Highlight), (x.r - x.l + 1) * (x.b - x.t + 1) / 8);

  // The tap put a caret where it was.
  size_t tapped = last + 1;
  while (tapped < r.size() && (r[tapped].flags & 3) != 3) tapped++;
  ASSERT_LT(tapped, r.size()) << run.out;
  const Report &caret = r[tapped];
  EXPECT_LE(caret.sy, 386); // the caret's top
  EXPECT_GE(caret.ey, 386); // and bottom
  EXPECT_LE(abs(caret.sx - 322), 8) << run.out; // beside the letter tapped
  // The typing moved the caret along its line, and the application heard
  // it: the last report is a caret right of the tapped one by the word.
  EXPECT_EQ(r.back().flags & 3, 3u) << run.out;
  EXPECT_LE(abs(r.back().sy - caret.sy), 4) << run.out;
  EXPECT_GT(r.back().sx, caret.sx + 20) << run.out;
  // The typing changed the line the caret is on, and nothing far above it.
  OpenHarness_Image before = shot("caret.png"), after = shot("typed.png");
  int changed = 0, above = 0;
  for (int y = 0; y < before.height; y++)
    for (int x = 0; x < before.width; x++) {
      if (before.at(x, y) == after.at(x, y)) continue;
      if (y > caret.sy - 4 && y < caret.ey + 4) changed++;
      if (y < 336) above++;
    }
  EXPECT_GT(changed, 50);
  EXPECT_EQ(above, 0);

  // The office suite opens the saved document and shows the letters.
  if (access(Office, X_OK) == 0 && access(PdfText, X_OK) == 0) {
    fs::path pdf = officePdf(folder / "sample.docx");
    ASSERT_FALSE(pdf.empty());
    EXPECT_NE(ViewerRun_output(std::string(PdfText) + " '" + pdf.string() + "' -").find("Zebra"), std::string::npos);
  }

  // The saved document holds the letters where the caret was.
  std::string check = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                      "t=' '.join(p.text for p in d.paragraphs); sys.exit(0 if 'Zebra' in t else 3)\" " +
                      (folder / "sample.docx").string();
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  EXPECT_EQ(system(check.c_str()), 0);
}

// A double tap where the office suite lays out a word selects the word
// there: the word's box is taken from the suite's PDF of the same copy
// (pdftotext -bbox) and mapped onto the paper the viewer shows (its edges
// found on the screen of a first run, its width in points from the PDF);
// the second run taps the box's centre twice. The selection colour fills
// the box and a handle stands at each of its ends. The document's face is
// on neither side here and the suite falls back on a wider one than the
// viewer does, so their lines part after the first paragraph's first line
// (the second paragraph starts a line lower there): the word is the
// document's first.
TEST_F(FileViewerEditing, ADoubleTapSelectsTheWordWhereTheOfficeSuitePlacesIt) {
  if (access(Office, X_OK) != 0) GTEST_SKIP() << "libreoffice is not installed";
  if (access(PdfText, X_OK) != 0) GTEST_SKIP() << "pdftotext is not installed";
  fs::path pdf = officePdf(folder / "sample.docx");
  ASSERT_FALSE(pdf.empty());
  double pageWidth = 0;
  std::vector<Word> words = firstPageWords(pdf, &pageWidth);
  ASSERT_FALSE(words.empty()) << pdf;
  ASSERT_GT(pageWidth, 100.0);
  const Word word = words.front();
  ASSERT_EQ(word.text, "Lorem");

  shoot("placed.png");
  at(0, "exit");
  ViewerRun first = play("sample.docx");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  const Paper placed = paper(shot("placed.png"));
  ASSERT_GE(placed.t, 0) << first.out;
  const double scale = (placed.r - placed.l + 1) / pageWidth;
  const int l = (int)lround(placed.l + word.x0 * scale), r = (int)lround(placed.l + word.x1 * scale);
  const int t = (int)lround(placed.t + word.y0 * scale), b = (int)lround(placed.t + word.y1 * scale);
  const int x = (l + r) / 2, y = (t + b) / 2;

  tap(0, x, y);
  tap(100, x, y);
  shoot("selected.png");
  at(0, "exit");
  ViewerRun run = play("sample.docx");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image selected = shot("selected.png");
  // The page lies where the first run showed it.
  ASSERT_TRUE(paper(selected) == placed) << "paper at " << placed.l << " " << placed.t << " " << placed.r;

  SCOPED_TRACE("the word's box " + std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(r) + " " +
               std::to_string(b));
  std::vector<Report> found = reports(run.out);
  size_t range = 0;
  while (range < found.size() && (found[range].flags & 3) != 1) range++;
  ASSERT_LT(range, found.size()) << run.out;
  const Report &w = found[range];
  EXPECT_LT(w.b - w.t, 30) << run.out; // one line
  int area = (r - l + 1) * (b - t + 1);
  EXPECT_GT(countNear(selected, l, t, r, b, Highlight), area / 6);
  // Nothing of the line beyond the word is selected.
  EXPECT_LT(countNear(selected, r + 12, t, r + 80, b, Highlight), 20);
  EXPECT_GT(countNear(selected, l - 12, t - 12, l + 12, b + 12, Handle), 30);
  EXPECT_GT(countNear(selected, r - 12, t - 12, r + 12, b + 12, Handle), 30);
}

// A double tap on the document's first word brings the context popup above
// it, over the blank top of the page, its pointer a triangle whose tip
// stands over the word's middle: beside the tip the page shows, and the
// pointer widens towards the popup's body.
TEST_F(FileViewerEditing, TheContextPopupPointsAtTheWordWithATriangle) {
  tap(0, 335, 126); // "Lorem"
  tap(100, 335, 126);
  shoot("selected.png");
  at(0, "exit");
  ViewerRun run = play("sample.docx");
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  std::vector<Report> r = reports(run.out);
  size_t word = 0;
  while (word < r.size() && (r[word].flags & 3) != 1) word++;
  ASSERT_LT(word, r.size()) << run.out;
  const Report w = r[word];
  ASSERT_TRUE(w.l <= 335 && 335 <= w.r && w.t <= 126 && 126 <= w.b && w.b - w.t < 30) << run.out;
  ASSERT_FALSE(OpenHarness_linesWith(run.out, {"FileViewer: context popup "}).empty()) << run.out;

  OpenHarness_Image shot = this->shot("selected.png");
  // The screen shows the body's colour exactly where the pointer is opaque;
  // its tip is the lowest such pixel over the word's middle.
  auto body = [&](int x, int y) { return shot.at(x, y) == PopupBody; };
  const int cx = (w.l + w.r) / 2;
  int tip = w.t - 1;
  while (tip > w.t - 40 && !body(cx, tip)) tip--;
  ASSERT_GT(tip, w.t - 40) << "no pointer over the word's middle";
  auto width = [&](int y) {
    int n = 0;
    for (int x = cx - 16; x <= cx + 16; x++) n += body(x, y);
    return n;
  };
  EXPECT_LE(width(tip), 6);
  EXPECT_GE(width(tip - 8), 14);
  EXPECT_GT(width(tip - 8), width(tip - 4));
  EXPECT_GT(width(tip - 4), width(tip));
  // Beside the tip the page shows.
  for (int dx : {-10, -7, 7, 10}) EXPECT_EQ(shot.at(cx + dx, tip), 0xFFFFFFu) << dx;
}

// On a phone-sized screen (480 x 800) the selection gets the selection
// blade; its cut/paste option opens the cut, copy and paste popup. A word
// copied there and pasted over another word is in the saved document twice.
TEST_F(FileViewerEditing, CopyAndPasteThroughTheSelectionBladeOnAPhone) {
  // "Aenean" on the first paragraph's second line; the blade's cut/paste
  // option is its third; the popup's copy and paste its second and third.
  tap(0, 168, 190);
  tap(100, 168, 190);
  shoot("blade.png");
  tap(300, 240, 708);
  shoot("popup.png");
  tap(300, 240, 610);
  shoot("copied.png");
  tap(300, 240, 500); // closes the popup
  tap(1500, 290, 224);
  tap(100, 290, 224);
  shoot("second.png");
  tap(300, 240, 708);
  tap(1500, 336, 610);
  shoot("pasted.png");
  at(0, "exit");
  at(0, "wait idle 20000");
  at(0, "screenshot " + (folder / "ask.png").string());
  at(0, "touch down 0 394 763");
  at(100, "touch up 0 394 763");
  std::string script = (folder / "script").string();
  EXPECT_TRUE(events.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--size", "480x800", "--script", script,
                                                      "sample.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The blade rests on the bottom edge with its options.
  OpenHarness_Image blade = shot("blade.png");
  EXPECT_TRUE(OpenHarness_nearColour(blade.at(10, 790), 0x22303C));
  // The popup stands over the blade; after the copy the scrapbook option
  // shows that it holds a scrap.
  OpenHarness_Image popup = shot("popup.png"), copied = shot("copied.png");
  EXPECT_TRUE(OpenHarness_nearColour(popup.at(200, 590), 0xF2F4F7));
  // The format, text edit and scrapbook options show their pictures (the
  // scrapbook's tile grey while empty, amber holding a scrap): a tile
  // around each option's place with a light sign on it, not a plain
  // square of the tile's colour.
  const uint32_t OptionTile = 0x4FA3E0, EmptyTile = 0x5A6672, ScrapTile = 0xE0A040;
  const struct {
    const OpenHarness_Image *png;
    const char *shot;
    int x;
    uint32_t tile;
  } options[] = {{&blade, "blade", 48, OptionTile},
                 {&blade, "blade", 144, OptionTile},
                 {&blade, "blade", 432, EmptyTile},
                 {&copied, "copied", 432, ScrapTile}};
  for (const auto &o : options) {
    const OpenHarness_Tile *at = nullptr;
    std::vector<OpenHarness_Tile> found = OpenHarness_tiles(*o.png, o.tile, 40);
    for (const OpenHarness_Tile &tile : found)
      if (tile.l <= o.x && o.x <= tile.r && tile.t <= 708 && 708 <= tile.b) at = &tile;
    ASSERT_NE(at, nullptr) << o.shot << " option at " << o.x;
    EXPECT_LT(at->share, 0.9) << o.shot << " option at " << o.x;
    int light = 0;
    for (int y = at->t; y <= at->b; y++)
      for (int x = at->l; x <= at->r; x++) light += OpenHarness_nearColour(o.png->at(x, y), 0xFFFFFF);
    EXPECT_GT(light, 150) << o.shot << " option at " << o.x;
  }
  EXPECT_TRUE(OpenHarness_tiles(popup, ScrapTile, 40).empty());
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  std::string check = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                      "t=' '.join(p.text for p in d.paragraphs); sys.exit(0 if t.count('Aenean') == 3 else 3)\" " +
                      (folder / "sample.docx").string();
  // "Aenean" is twice in the document as it comes, once more after the paste.
  EXPECT_EQ(system(check.c_str()), 0) << run.out;
}

// The document says it can be edited as it loads, and the viewer hears it:
// the attributes reported before the load ends are "editable" and
// "shown", and a double tap on a word brings no "cannot be edited" warning
// over the top of the screen. On a phone the word is cut through the
// selection blade's cut/paste popup: the selection then becomes a caret
// where the word was (its handles go), and the saved document has lost it.
TEST_F(FileViewerEditing, AnEditableDocumentIsCutThroughThePopupOnAPhone) {
  // "Aenean" on the first paragraph's second line; the blade's cut/paste
  // option, then the popup's cut, its first option.
  tap(0, 168, 190);
  tap(100, 168, 190);
  shoot("blade.png");
  tap(300, 240, 708);
  shoot("popup.png");
  tap(300, 144, 610);
  shoot("cut.png");
  at(0, "exit");
  at(0, "wait idle 20000");
  at(0, "touch down 0 394 763"); // save
  at(100, "touch up 0 394 763");
  std::string script = (folder / "script").string();
  EXPECT_TRUE(events.write(script));
  // A bound on the run: a viewer that does not end fails the test.
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--size", "480x800", "--script", script,
                                  "sample.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // Editable (2) and shown (4) were reported before the load ended.
  size_t loaded = run.out.find("FileViewer: loaded ");
  ASSERT_NE(loaded, std::string::npos) << run.out;
  unsigned attributes = 0;
  for (const std::string &line : OpenHarness_linesWith(run.out.substr(0, loaded), {"FileViewer: attributes "}))
    sscanf(line.c_str(), "FileViewer: attributes %x", &attributes);
  EXPECT_EQ(attributes & 6, 6u) << run.out;

  // No warning over the top of the screen: the bar's dark strip is there.
  OpenHarness_Image blade = shot("blade.png");
  for (int x : {20, 150, 300, 460}) EXPECT_TRUE(OpenHarness_nearColour(blade.at(x, 30), 0x393C42)) << x;

  // After the cut the last report is a caret at the word's start, and the
  // handles left the word.
  std::vector<Report> r = reports(run.out);
  size_t word = 0;
  while (word < r.size() && (r[word].flags & 3) != 1) word++;
  ASSERT_LT(word, r.size()) << run.out;
  const Report w = r[word];
  ASSERT_GT(r.size(), word + 1) << run.out;
  EXPECT_EQ(r.back().flags & 3, 3u) << run.out;
  EXPECT_LE(abs(r.back().sx - w.sx), 4) << run.out;
  OpenHarness_Image cut = shot("cut.png");
  EXPECT_LT(countNear(cut, w.ex - 12, w.t - 12, w.ex + 12, w.b + 12, Handle), 5);

  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  // "Aenean" is twice in the document as it comes, once after the cut.
  std::string check = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                      "t=' '.join(p.text for p in d.paragraphs); sys.exit(0 if t.count('Aenean') == 1 else 3)\" " +
                      (folder / "sample.docx").string();
  EXPECT_EQ(system(check.c_str()), 0) << run.out;
}

// On a slide (tablet layout, the first slide of a copy of the corpus's
// pptx/shapes.pptx) a double tap on a word of the title, whose text box is
// one of the slide's shapes, selects the word: a range over it with a
// handle at each end. A double tap on the word inside the cloud shape
// selects that word on the same slide: the view stays on the first slide.
TEST_F(FileViewerSlideEditing, ADoubleTapSelectsAWordOnTheSlideTapped) {
  auto doubleTap = [&](int dt, int x, int y) {
    std::string p = std::to_string(x) + " " + std::to_string(y);
    at(dt, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
    at(100, "touch down 0 " + p);
    at(60, "touch up 0 " + p);
  };
  // "Learning" in the title; then, after a tap beside the slide's shapes
  // that ends the selection, "Cloud".
  const int wordX = 130, wordY = 153, cloudX = 167, cloudY = 384;
  doubleTap(0, wordX, wordY);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "word.png").string());
  at(1000, "touch down 0 600 600");
  at(60, "touch up 0 600 600");
  doubleTap(2000, cloudX, cloudY);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "cloud.png").string());
  at(0, "exit");
  EXPECT_TRUE(events.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--script",
                                  (folder / "script").string(), "shapes.pptx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // The ranges reported, in order: the title's word, then the cloud's.
  std::vector<Report> ranges;
  for (const Report &r : reports(run.out))
    if ((r.flags & 3) == 1) ranges.push_back(r);
  ASSERT_GE(ranges.size(), 2u) << run.out;
  const Report &word = ranges.front(), &cloud = ranges.back();
  for (const Report *r : {&word, &cloud}) {
    EXPECT_GT(r->r - r->l, 20) << run.out;
    EXPECT_LT(r->b - r->t, 40) << run.out; // one line
  }
  EXPECT_TRUE(word.l <= wordX && wordX <= word.r && word.t <= wordY && wordY <= word.b) << run.out;
  EXPECT_TRUE(cloud.l <= cloudX && cloudX <= cloud.r && cloud.t <= cloudY && cloudY <= cloud.b) << run.out;
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "word.png").string(), &shot));
  EXPECT_GT(countNear(shot, word.sx - 12, word.t - 12, word.sx + 12, word.b + 12, Handle), 30);
  EXPECT_GT(countNear(shot, word.ex - 12, word.t - 12, word.ex + 12, word.b + 12, Handle), 30);
  // Still on the first slide.
  std::vector<std::string> pages = OpenHarness_linesWith(run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages.back().find("FileViewer: page 1/"), std::string::npos) << run.out;
}

} // namespace

// The columns between x0 and x1 where no pixel from y0 to y1 differs from
// the white paper: the gaps of a dotted line drawn across that band.
static int paperColumns(const OpenHarness_Image &image, int x0, int x1, int y0, int y1) {
  int n = 0;
  for (int x = x0; x <= x1; x++) {
    bool ink = false;
    for (int y = y0; y <= y1 && !ink; y++) ink = !OpenHarness_nearColour(image.at(x, y), 0xFFFFFF);
    if (!ink) n++;
  }
  return n;
}

// A single tap on a slide shape selects the shape (tablet layout, a copy
// of the corpus's pptx/shapes.pptx): a tap on the cloud's body away from
// its word, then, after a tap on the empty slide, a tap on the straight
// connector under the title. Each is reported as a shape selection over
// the shape's frame, with handles drawn and the shape's popup shown; the
// popup's line-thickness section thickens the connector to the 2.25 pt row
// tapped, its line-type section makes it dotted, and the deck saved on the
// way out holds the connector's new width and dash. Opened again, the
// connector is drawn dotted.
TEST_F(FileViewerSlideEditing, ATapSelectsAShapeWhoseLineIsThickenedDottedAndSaved) {
  // The slide starts at the bar's edge or a few pixels under it, as the
  // strip's arrival and the load's end fall: the connector lies at 222 or
  // 228, and a tap between the two finds it.
  const int cloudX = 112, cloudY = 422, lineX = 200, lineY = 225;
  tap(0, cloudX, cloudY);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "cloud.png").string());
  tap(500, 600, 600);
  tap(2000, lineX, lineY);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "line.png").string());
  // The popup's third button opens the line thicknesses, 1.5 pt in the
  // middle; a tap on the row below it, 2.25 pt, picks that one.
  tap(100, 200, 160);
  at(1500, "wait idle 60000");
  tap(100, 200, 409);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "thick.png").string());
  // A tap beside the popup goes back to its buttons; the first opens the
  // line types, solid in the middle, and the row below it is the dotted
  // one. Two taps beside the popup then close it and end the selection.
  tap(100, 600, 600);
  at(1500, "wait idle 60000");
  tap(100, 88, 160);
  at(1500, "wait idle 60000");
  tap(100, 200, 409);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "type.png").string());
  tap(100, 600, 600);
  tap(1000, 600, 600);
  at(1500, "wait idle 60000");
  at(0, "screenshot " + (folder / "dotted.png").string());
  // Leaving asks whether to keep the changes: "Save" is the right button.
  at(0, "exit");
  at(0, "wait idle 20000");
  tap(0, 937, 730);
  at(1500, "wait idle 60000");
  EXPECT_TRUE(events.write((folder / "script").string()));
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"180", KELDA_START_VIEWER, "--headless", "--script",
                                  (folder / "script").string(), "shapes.pptx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;

  // Two shape selections (a range, not a caret, with the shape bit), the
  // cloud's frame and then the connector's.
  std::vector<Report> shapes;
  for (const Report &r : reports(run.out))
    if ((r.flags & 3) == 1 && (r.caps & 0x10)) shapes.push_back(r);
  ASSERT_GE(shapes.size(), 2u) << run.out;
  const Report &cloud = shapes[0], &line = shapes[1];
  EXPECT_TRUE(cloud.l <= cloudX && cloudX <= cloud.r && cloud.t <= cloudY && cloudY <= cloud.b) << run.out;
  EXPECT_GT(cloud.r - cloud.l, 200) << run.out;
  EXPECT_GT(cloud.b - cloud.t, 150) << run.out;
  EXPECT_TRUE(line.l <= lineX && lineX <= line.r && line.b - line.t <= 4 && std::abs(line.t - lineY) <= 4) << run.out;
  EXPECT_GT(line.r - line.l, 180) << run.out;
  EXPECT_GE(OpenHarness_linesWith(run.out, {"FileViewer: context popup "}).size(), 2u) << run.out;
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "cloud.png").string(), &shot));
  EXPECT_GT(countNear(shot, cloud.l - 12, cloud.t - 12, cloud.l + 12, cloud.t + 12, Handle), 30);
  EXPECT_GT(countNear(shot, cloud.r - 12, cloud.b - 12, cloud.r + 12, cloud.b + 12, Handle), 30);
  ASSERT_TRUE(OpenHarness_readPng((folder / "line.png").string(), &shot));
  EXPECT_GT(countNear(shot, line.l - 12, line.t - 12, line.l + 12, line.t + 12, Handle), 30);
  EXPECT_GT(countNear(shot, line.r - 12, line.t - 12, line.r + 12, line.t + 12, Handle), 30);
  // The thickness page stands under the connector, across its length, over
  // the scrap handle hanging from the connector's middle: the popup covers
  // the handle, none of its colour shows there.
  ASSERT_TRUE(OpenHarness_readPng((folder / "thick.png").string(), &shot));
  int body = 0; // exactly the body's colour: the white paper is near it
  for (int y = line.b + 30; y <= line.b + 100; y++)
    for (int x = line.l; x <= line.r; x++) body += shot.at(x, y) == PopupBody;
  EXPECT_GT(body, 2000);
  EXPECT_EQ(countNear(shot, line.l, line.b + 30, line.r, line.b + 100, Handle), 0);
  ASSERT_TRUE(OpenHarness_readPng((folder / "line.png").string(), &shot));
  // Solid before, dotted once the type was chosen: the paper shows through
  // between the dots.
  const int x0 = line.l + 20, x1 = line.r - 20;
  EXPECT_EQ(paperColumns(shot, x0, x1, line.t - 4, line.b + 4), 0);
  ASSERT_TRUE(OpenHarness_readPng((folder / "dotted.png").string(), &shot));
  EXPECT_GT(paperColumns(shot, x0, x1, line.t - 4, line.b + 4), (x1 - x0) / 5);

  // The saved connector has a line of its own, 2.25 pt wide and dotted.
  std::string check = "/usr/bin/python3 -c \"import zipfile,re,sys; "
                      "s=zipfile.ZipFile(sys.argv[1]).read('ppt/slides/slide1.xml').decode(); "
                      "c=re.search(r'<p:cxnSp>.*?Straight Connector 5.*?</p:cxnSp>', s); "
                      "w=c and re.search(r'<a:ln w=.(\\\\d+)', c.group(0)); "
                      "d=c and re.search(r'<a:prstDash val=.sysDot', c.group(0)); "
                      "sys.exit(0 if w and int(w.group(1)) == 28575 and d else 3)\" " +
                      (folder / "shapes.pptx").string();
  EXPECT_EQ(system(check.c_str()), 0) << run.out;

  // Opened again, the connector comes back dotted.
  events = ViewerScript("wait idle 120000");
  at(0, "wait idle 60000");
  at(0, "screenshot " + (folder / "again.png").string());
  at(0, "exit");
  EXPECT_TRUE(events.write((folder / "script").string()));
  run = ViewerRun_exec("/usr/bin/timeout",
                       {"180", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                        "shapes.pptx"},
                       {"KELDA_DIRECTORY=" + folder.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "again.png").string(), &shot));
  EXPECT_GT(paperColumns(shot, x0, x1, line.t - 4, line.b + 4), (x1 - x0) / 5);
}

namespace {

// A word on the first slide of each corpus presentation, where the viewer
// shows it (tablet layout, the slide fitted under the top bar): a title's,
// a subtitle's, a text box's or a shape's. The presentations the reader
// refuses, and those whose first slide holds no word, have none.
struct SlideWord {
  const char *file;
  int x, y; // 0, 0: no word to tap
  const char *why;
};

const SlideWord SlideWords[] = {
    {"42474-2.ppt", 176, 202, "the title's \"Unrestricted\""},
    {"54880_chinese.ppt", 254, 332, "the text box's \"Single\""},
    {"57272_corrupted_usereditatom.ppt", 0, 0, "a picture only on the first slide"},
    {"PPT95.ppt", 0, 0, "refused"},
    {"Password_Protected-hello.ppt", 0, 0, "refused"},
    {"WithMacros.ppt", 0, 0, "an empty slide"},
    {"alterman_security.ppt", 216, 300, "the title's \"Government\""},
    {"backgrounds.ppt", 0, 0, "pictures and shapes only"},
    {"basic_test_ppt_file.ppt", 270, 328, "the title's \"This\""},
    {"br.com.tvcamboriu.www_pps_Pensar_5b1_5d.ppt", 184, 544, "the shape's \"Avance\""},
    {"bug45124.ppt", 176, 362, "the title's \"THIS\""},
    {"bullets.ppt", 380, 140, "the title's \"Title\""},
    {"clusterfuzz-testcase-minimized-POIHSLFFuzzer-6614960949821440.ppt", 0, 0, "refused"},
    {"headers_footers.ppt", 0, 0, "footers only"},
    {"ole2-embedding-2003.ppt", 496, 168, "the title's \"Embedding\""},
    {"pictures.ppt", 0, 0, "a picture only"},
    {"ppt_with_png_encrypted.ppt", 0, 0, "refused"},
    {"sound.ppt", 0, 0, "a sound icon only"},
    {"table_test.ppt", 0, 0, "an empty table"},
    {"with_textbox.ppt", 156, 246, "the text box's \"Plain\""},
};

} // namespace

// A double tap on a word of the first slide of every corpus presentation
// selects that word (one process opens them in turn, tablet layout): the
// range reported covers the place tapped, one line high, and no sanitizer
// or engine finding comes of any of them.
TEST(FileViewerPresentationWords, ADoubleTapSelectsAWordOnTheFirstSlideOfEachPresentation) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "ppt";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvpptword-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path shots = dir;
  std::vector<OpenHarness_File> files;
  std::vector<const SlideWord *> words;
  for (const auto &entry : fs::directory_iterator(corpus)) {
    if (entry.path().extension() != ".ppt") continue;
    std::string name = entry.path().filename().string();
    const SlideWord *word = nullptr;
    for (const SlideWord &w : SlideWords)
      if (name == w.file) word = &w;
    if (word == nullptr) {
      ADD_FAILURE() << name << " is new to the corpus: give it a word of its first slide";
      continue;
    }
    std::string after;
    if (word->x != 0) {
      std::string p = std::to_string(word->x) + " " + std::to_string(word->y);
      after = "0 touch down 0 " + p + "\n0 touch up 0 " + p + "\n0 touch down 0 " + p + "\n0 touch up 0 " + p +
              "\n0 wait idle 30000\n0 screenshot " + (shots / (name + ".png")).string() + "\n";
    }
    files.push_back({"ppt/" + name, "", after});
    words.push_back(word);
  }
  ASSERT_FALSE(files.empty());
  OpenHarness_Batch b = OpenHarness_openEach(KELDA_CORPUS_DIR, files, true);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_EQ(b.findings, "") << b.output;
  ASSERT_EQ(b.files.size(), files.size());
  int selected = 0;
  for (size_t i = 0; i < files.size(); i++) {
    const SlideWord &w = *words[i];
    if (w.x == 0) continue;
    const OpenHarness_Opened &o = b.files[i];
    EXPECT_TRUE(o.ended && o.loadCode == 0) << w.file << ": " << o.trace;
    std::vector<Report> ranges;
    for (const Report &r : reports(o.trace))
      if ((r.flags & 3) == 1) ranges.push_back(r);
    if (ranges.empty()) {
      ADD_FAILURE() << w.file << ": no word selected at " << w.x << "," << w.y << " (" << w.why << ")\n" << o.trace;
      continue;
    }
    const Report &r = ranges.back();
    EXPECT_TRUE(r.l <= w.x && w.x <= r.r && r.t <= w.y && w.y <= r.b)
        << w.file << " (" << w.why << "): box " << r.l << "," << r.t << " " << r.r << "," << r.b;
    // A word, not its shape or paragraph.
    EXPECT_GT(r.r - r.l, 10) << w.file;
    EXPECT_LT(r.r - r.l, 400) << w.file;
    EXPECT_LT(r.b - r.t, 160) << w.file;
    // The selection tints the word's box: much of it changed from the
    // screen before the tap (the paper is not always white; the box may
    // reach past the word to the line's height).
    OpenHarness_Image before, shot;
    ASSERT_TRUE(OpenHarness_readPng(o.png, &before)) << w.file;
    ASSERT_TRUE(OpenHarness_readPng((shots / (std::string(w.file) + ".png")).string(), &shot)) << w.file;
    int changed = 0;
    for (int y = r.t; y <= r.b; y++)
      for (int x = r.l; x <= r.r; x++) changed += !OpenHarness_nearColour(shot.at(x, y), before.at(x, y));
    EXPECT_GT(changed, (r.r - r.l + 1) * (r.b - r.t + 1) / 5) << w.file;
    selected++;
  }
  EXPECT_GE(selected, 9);
  KeldaTest_dropFolder(shots);
}
