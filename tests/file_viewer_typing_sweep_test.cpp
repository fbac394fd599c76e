// Typing over words of every corpus word-processing document, workbook and
// presentation (MANIFEST.tsv's doc, docx, xls, xlsx, ppt and pptx rows)
// through the host's real entry, headless, on the
// tablet layout (1024 x 768), as a reader does it: a double tap on the last
// word of a table cell, of a list item, of a field's result, of a link's
// text, of a plain paragraph and of a header's or a footer's paragraph, and
// on a word in mid-sentence, a word typed over it, and the save
// as the viewer is left (in a presentation the last word of a text shape
// of the first slide); in a workbook a double tap on a text cell of the
// first sheet whose last word is found nowhere else, and a word typed at
// the end of its text through the cell's text entry. tests/tools/word_typing.py reads the file without
// the viewer and chooses the words: each stands nowhere else in the
// document's text, so the viewer's own search (the file popup's: its first
// match lit and brought into view) finds it on the screen; a word the search
// does not reach (a header's) is found on the first screen, where the
// document and a copy with the word's letters turned round are drawn
// differently, and double tapped there as the document opens. One viewer
// runs a case, its script in parts, each next written once the test has
// read the screenshots of the part before. Each word is searched in a copy
// of its own, opened afresh (the first the document the viewer starts on,
// each next one handed over, while the one before has its changes, which
// the question asked then saves; the search then moves the view the same
// way each time), with a screenshot, where the match's highlight is the
// word's box, and one when the search is done and the view has settled;
// then double tapped in its box and typed over. A word found on the first
// screen is typed over in its copy handed over afresh.
// Last in that run a plain copy has the first word typed over, the
// typing undone, and is saved as the viewer is left: the document as a
// save writes it with nothing changed. The saved
// file, read back by the same tool, must be the plain save with the word
// replaced by its marker and nothing else changed (python-docx for a
// .docx; python3-olefile for a .doc: its stories, field tables and every
// character's fonts, the marker in its word's; every cell's value, by
// openpyxl or xlrd, for a workbook; the first slide's texts, by
// slide_shapes.py, for a presentation). Every document or word
// left out names its reason.
#include <gtest/gtest.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> corpusWordDocuments() {
  std::vector<std::string> names;
  std::ifstream in(fs::path(KELDA_CORPUS_DIR) / "MANIFEST.tsv");
  for (std::string line; std::getline(in, line);) {
    size_t tab = line.find('\t'), next = tab == std::string::npos ? tab : line.find('\t', tab + 1);
    if (next == std::string::npos) continue;
    std::string format = line.substr(tab + 1, next - tab - 1);
    if (format == "doc" || format == "docx" || format == "xls" || format == "xlsx" || format == "ppt" ||
        format == "pptx")
      names.push_back(line.substr(0, tab));
  }
  if (names.empty()) names.push_back("(no corpus)");
  return names;
}

// The highlight a search match is lit with.
const uint32_t Highlight = 0xC6EBE7;

struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

// The lit match of a screenshot, between the top bar and the search blade,
// left of x right (a presentation's slide strip, whose small slide shows
// the highlight too, starts at 864).
Box lit(const OpenHarness_Image &shot, int right = 1 << 30) {
  Box b;
  for (int y = 57; y < 646 && y < shot.height; y++)
    for (int x = 0; x < shot.width && x < right; x++)
      if (shot.at(x, y) == Highlight)
        b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
  return b;
}

// The view stands where it stood when the match was lit: between the top
// bar and the search blade, nine pixels in ten but the match's are as they
// were (its highlight has gone). The match's own pixels tell nothing: a
// link's letters are drawn lighter over the highlight, and a cell's text
// may run over the cells beside it, outside the cell lit.
bool sameView(const OpenHarness_Image &lit, const OpenHarness_Image &later, const Box &b) {
  long all = 0, same = 0;
  for (int y = 60; y < 640 && y < lit.height && y < later.height; y++)
    for (int x = 0; x < lit.width && x < later.width; x++) {
      if (b.x0 - 2 <= x && x <= b.x1 + 2 && b.y0 - 2 <= y && y <= b.y1 + 2) continue;
      all++, same += lit.at(x, y) == later.at(x, y);
    }
  return all > 0 && same * 10 >= all * 9;
}

// The words where typing still goes wrong, and how.
const char *knownFault(const std::string &document, const std::string &word) {
  static const struct {
    const char *document, *word, *fault;
  } faults[] = {
      {"xls/testEXCEL_95.xls", "", "an Excel 95 workbook opens for viewing only: a double tap on a cell says it "
                                   "cannot be edited and brings no text entry"},
      {"xls/ar.org.apsme.www_Form%20Inscripcion%20Curso%20NO%20Socios.xls", "",
       "the form's labels run over the empty cells to their right, where their last words are drawn: the double "
       "tap selects the empty cell under the finger, and what is typed is saved in that cell, not in the label's"},
  };
  for (const auto &f : faults)
    if (document == f.document && (word == f.word || f.word[0] == 0)) return f.fault; // "": every word
  return nullptr;
}

struct Case {
  std::string kind, word, marker;
  Box box;
  bool searched = true; // found by the search (else on the first screen, as opened)
  bool later = false;    // found on a page after the first, where the search's pan runs a second
};

// The box of the pixels that differ between two screenshots of one size,
// left of x right.
Box changed(const OpenHarness_Image &a, const OpenHarness_Image &b, int right) {
  Box box;
  for (int y = 0; y < a.height && y < b.height; y++)
    for (int x = 0; x < a.width && x < b.width && x < right; x++)
      if (a.at(x, y) != b.at(x, y))
        box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y), box.x1 = std::max(box.x1, x),
        box.y1 = std::max(box.y1, y);
  return box;
}

class FileViewerTypingSweep : public ::testing::TestWithParam<std::string> {
protected:
  void TearDown() override { KeldaTest_dropFolder(folder); }
  fs::path folder;
};

// The steps of one part of the viewer's run: the first waits for the
// document the viewer starts on to settle; a later part starts as the
// viewer reads it, settled as the part before left it.
struct Steps {
  explicit Steps(bool first = true) : events(first ? ViewerScript("wait idle 120000") : ViewerScript()) {}
  ViewerScript events;
  void tap(int x, int y) {
    events.tap(100, x, y);
    events.at(0, "wait idle 30000");
  }
  // Keys typed one by one, at most eight before a wait (the engine keeps
  // eight key presses waiting).
  void keys(const std::string &text, const char *first = nullptr) {
    int n = 0;
    if (first != nullptr) {
      events.at(0, std::string("key down ") + first);
      events.at(50, std::string("key up ") + first);
      n++;
    }
    for (char c : text) {
      events.at(0, std::string("key down ") + c);
      events.at(50, std::string("key up ") + c);
      if (++n % 8 == 0) events.at(0, "wait idle 30000");
    }
    events.at(0, "wait idle 30000");
  }
  // The top bar (shown by a tap along the top), its file popup's search,
  // the question's field (emptied), the word, the keyboard put away and
  // Return: the first match is lit and the search blade shows along the
  // bottom. The keyboard goes first: going as the match is brought into
  // view, it would leave the match at the middle of the screen it left or
  // of the one it gave back, whichever the view measured first.
  void search(const std::string &word) {
    tap(650, 20);
    tap(144, 20);
    tap(282, 84);
    tap(512, 643);
    for (int k = 0; k < 16; k++) {
      events.at(0, "key down 61448");
      events.at(50, "key up 61448");
    }
    keys(word);
    events.at(0, "keyboard hide");
    events.at(0, "wait idle 30000");
    events.at(0, "key down 0xF00D");
    events.at(50, "key up 0xF00D");
    events.at(0, "wait idle 30000");
  }
  void done() { tap(852, 676); } // the blade's Done
  void doubleTap(int x, int y) {
    events.tap(100, x, y);
    events.tap(100, x, y);
    events.at(0, "wait idle 30000");
  }
  // Undo, on the top bar (further right beside a sheet, whose bar has no
  // pages button).
  void undo(bool sheet) {
    events.at(0, "keyboard hide");
    events.at(0, "wait idle 30000");
    tap(650, 20);
    tap(sheet ? 880 : 784, 20);
  }
  // The document handed over again, opened afresh.
  void reopen(const fs::path &document) {
    events.at(0, "invoke " + document.string());
    events.at(0, "wait idle 60000");
  }
  // Leaving asks whether to keep changes left unsaved; "Save" is the right
  // button of the sheet at the bottom.
  void leave() {
    events.at(0, "exit");
    events.at(0, "wait idle 20000");
    events.tap(0, 938, 730);
  }
};

// One viewer for every part of a case: the first part's script starts it;
// each part but the last ends by asking for the next, which the test writes
// once it has read what the part showed. The title lozenge and the top bar
// that hide by themselves go soon after each opening: a wait still waits for
// them to go, not for their time.
struct Viewer {
  explicit Viewer(const fs::path &dir) : dir(dir) {}
  void start(const std::string &name, Steps &first) {
    EXPECT_TRUE(asks(first).events.write((dir / "script").string()));
    session = std::make_unique<ViewerSession>(
        "/usr/bin/timeout",
        std::vector<std::string>{"1800", KELDA_START_VIEWER, "--headless", "--script", (dir / "script").string(), name},
        std::vector<std::string>{"KELDA_DIRECTORY=" + dir.string(),
                                 std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_CHROME_MS=100"});
  }
  // A part's steps and then the ask for the next.
  Steps &asks(Steps &steps) {
    steps.events.at(0, "include 900000 " + (dir / ("part" + std::to_string(parts++))).string());
    return steps;
  }
  // What the part given last brought about: its output up to its ask for
  // the next (added to the trace), or false once the run has ended.
  bool await(std::string *out) {
    const bool asked = session->awaitPart(900000, out);
    trace += *out;
    return asked;
  }
  void next(Steps &steps) { session->givePart(asks(steps).events.text()); }
  // The last part, and the run's end: its output from that part on.
  ViewerRun last(Steps &steps) {
    session->givePart(steps.events.text());
    ViewerRun run = session->finish();
    trace += run.out;
    return run;
  }
  fs::path dir;
  int parts = 0;
  std::string trace; // the run's output so far
  std::unique_ptr<ViewerSession> session;
};

// The selection boxes the viewer reports for word selections, in order.
std::vector<Box> selections(const std::string &out) {
  std::vector<Box> boxes;
  for (const std::string &line : OpenHarness_linesWith(out, {"FileViewer: selection 1 "})) {
    Box b;
    unsigned flags = 0;
    const char *at = strstr(line.c_str(), "FileViewer: selection 1 ");
    if (at != nullptr && sscanf(at, "FileViewer: selection 1 %x %d %d %d %d", &flags, &b.x0, &b.y0, &b.x1, &b.y1) == 5)
      boxes.push_back(b);
  }
  return boxes;
}

TEST_P(FileViewerTypingSweep, AWordDoubleTappedAndTypedOverIsSavedInItsPlace) {
  const fs::path source = fs::path(KELDA_CORPUS_DIR) / GetParam();
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvsweep-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  folder = dir;
  const std::string name = source.filename().string();
  const fs::path plain = folder / ("plain-" + name);
  for (const fs::path &copy : {folder / name, plain}) {
    fs::copy_file(source, copy);
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
  }
  const std::string tool = std::string(KELDA_SOURCE_DIR) + "/tests/tools/word_typing.py";
  std::vector<Case> cases;
  std::istringstream picked(ViewerRun_output("/usr/bin/python3 '" + tool + "' pick '" + source.string() + "'"));
  for (std::string line; std::getline(picked, line);) {
    if (line.rfind("SKIP ", 0) == 0) GTEST_SKIP() << GetParam() << ": " << line.substr(5);
    std::istringstream fields(line);
    std::string tag;
    Case c;
    if (fields >> tag >> c.kind >> c.word && tag == "CASE") cases.push_back(c);
  }
  ASSERT_FALSE(cases.empty()) << picked.str();
  for (size_t i = 0; i < cases.size(); i++) cases[i].marker = std::string("Qzx") + (char)('a' + i);
  const std::string extension = source.extension().string();
  const bool sheet = extension == ".xls" || extension == ".xlsx";
  const bool presentation = extension == ".ppt" || extension == ".pptx" || extension == ".pptm";
  // Each word is typed over in a copy of its own.
  auto copyOf = [&](size_t i) { return folder / ("typed" + std::to_string(i) + "-" + name); };
  for (size_t i = 0; i < cases.size(); i++) {
    fs::copy_file(source, copyOf(i));
    fs::permissions(copyOf(i), fs::perms::owner_read | fs::perms::owner_write);
  }

  auto middle = [](const Box &b) { return std::make_pair((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2); };
  // In a sheet the match lights its cell: a double tap there brings the
  // cell's text entry, a tap in it the keyboard (and the entry above it),
  // and OK puts what was typed at the end of the cell's text.
  auto typeAt = [&](Steps &steps, const Case &c, const std::string &marker) {
    steps.doubleTap(middle(c.box).first, middle(c.box).second);
    if (sheet) steps.tap(500, 640);
    steps.keys(marker);
    if (sheet) steps.tap(937, 474);
  };
  // The case whose copy each document the viewer opens in turn is (-1 for
  // the others), and whether the one open has changes: a document handed
  // over then asks whether to keep them, answered "Save" (the right button
  // of the sheet at the bottom), and the copy is saved as the next opens.
  std::vector<int> opening;
  bool unsaved = false;
  auto open = [&](Steps &steps, const fs::path &document, int of) {
    steps.reopen(document);
    if (unsaved) {
      steps.tap(938, 730);
      steps.events.at(0, "wait idle 60000");
    }
    unsaved = false;
    opening.push_back(of);
  };
  auto typed = [&](Steps &steps, size_t i) {
    typeAt(steps, cases[i], cases[i].marker);
    steps.events.at(0, "screenshot " + (folder / ("typed" + std::to_string(i) + ".png")).string());
    unsaved = true;
  };

  // A part for each word, in its copy opened afresh (the first the
  // document the viewer starts on; each next handed over): the word
  // searched, a screenshot, where the match's highlight is the word's box,
  // and one when the search is done and the view has settled. The next part
  // starts with the word double tapped in its box and typed over, where
  // the box is a word's.
  Viewer viewer(folder);
  std::string skipped;
  std::vector<Case> found;
  std::vector<size_t> unseen; // the cases the search does not light
  std::vector<int> pages;     // the page of each search's match, as the viewer reports it
  Steps part;
  for (size_t i = 0; i < cases.size(); i++) {
    if (i > 0) open(part, copyOf(i), (int)i);
    else opening.push_back(0);
    part.search(cases[i].word);
    part.events.at(0, "screenshot " + (folder / ("found" + std::to_string(i) + ".png")).string());
    part.done();
    part.events.at(1500, "wait idle 30000");
    part.events.at(0, "screenshot " + (folder / ("still" + std::to_string(i) + ".png")).string());
    if (i == 0) viewer.start(copyOf(0).filename().string(), part);
    else viewer.next(part);
    std::string out;
    const bool searched = viewer.await(&out);
    if (i == 0 && out.find("FileViewer: loaded ") == std::string::npos &&
        out.find("FileViewer: error ") != std::string::npos)
      GTEST_SKIP() << GetParam() << ": the viewer refuses it ("
                   << OpenHarness_linesWith(out, {"FileViewer: error "}).front() << ")";
    ASSERT_TRUE(searched) << "the viewer ended before it had searched \"" << cases[i].word << "\":\n" << out;
    EXPECT_EQ(OpenHarness_findings(out), "") << out;
    for (const std::string &line : OpenHarness_linesWith(out, {"FileViewer: search 10000 reason 10000 direction 10000 page "}))
      pages.push_back(atoi(line.substr(line.rfind(' ') + 1).c_str()));
    part = Steps(false);
    OpenHarness_Image shot, still;
    ASSERT_TRUE(OpenHarness_readPng((folder / ("found" + std::to_string(i) + ".png")).string(), &shot));
    ASSERT_TRUE(OpenHarness_readPng((folder / ("still" + std::to_string(i) + ".png")).string(), &still));
    cases[i].box = lit(shot, presentation ? 864 : 1 << 30);
    // A box taller than a line is no word's: the page's own colours hold
    // the highlight's.
    if (!sheet && cases[i].box.y1 - cases[i].box.y0 > 60) cases[i].box = Box();
    const char *why = knownFault(GetParam(), cases[i].word);
    if (why == nullptr && cases[i].box.empty() && !sheet) {
      unseen.push_back(i);
      continue;
    }
    if (why == nullptr && cases[i].box.empty()) why = "the search lights no match";
    // The view stays where the search brought the match, on whichever page
    // it lies.
    if (why == nullptr)
      EXPECT_TRUE(sameView(shot, still, cases[i].box))
          << cases[i].kind << " \"" << cases[i].word << "\" (on page " << (i < pages.size() ? pages[i] + 1 : 0)
          << "): the view moved off the match once the search was done";
    if (why == nullptr) {
      cases[i].later = !sheet && (i >= pages.size() || pages[i] != 0);
      found.push_back(cases[i]);
      typed(part, i);
      continue;
    }
    skipped += " " + cases[i].kind + " \"" + cases[i].word + "\": " + why + ";";
  }
  // A word the search does not reach (a header's text, a field's result
  // in it) is looked for on the first screen, as the document opens: it
  // stands where that screen and the one of a copy with the word's letters
  // turned round (word_typing.py turn) differ, each handed over afresh.
  // Each word found there is double tapped and typed over in its copy,
  // handed over afresh.
  if (!unseen.empty()) {
    open(part, folder / name, -1);
    part.events.at(0, "screenshot " + (folder / "opened.png").string());
    std::vector<std::string> turnedOut(cases.size());
    for (size_t i : unseen) {
      const fs::path turned = folder / ("turned" + std::to_string(i) + extension);
      turnedOut[i] = ViewerRun_output("/usr/bin/python3 '" + tool + "' turn '" + source.string() + "' '" +
                                      turned.string() + "' '" + cases[i].word + "' 2>&1");
      if (turnedOut[i] != "OK\n") continue;
      open(part, turned, -1);
      part.events.at(0, "screenshot " + (folder / ("turned" + std::to_string(i) + ".png")).string());
    }
    viewer.next(part);
    part = Steps(false);
    std::string out;
    const bool looked = viewer.await(&out);
    ASSERT_TRUE(looked) << "the viewer ended before it had shown every turned copy:\n" << out;
    EXPECT_EQ(OpenHarness_findings(out), "") << out;
    OpenHarness_Image opened;
    ASSERT_TRUE(OpenHarness_readPng((folder / "opened.png").string(), &opened));
    for (size_t i : unseen) {
      std::string why = "the search lights no match that can be told from the page (a header's text is not "
                        "searched), and ";
      OpenHarness_Image turned;
      if (turnedOut[i] != "OK\n") {
        why += turnedOut[i].rfind("SKIP ", 0) == 0 ? turnedOut[i].substr(5, turnedOut[i].size() - 6) : turnedOut[i];
      } else {
        ASSERT_TRUE(OpenHarness_readPng((folder / ("turned" + std::to_string(i) + ".png")).string(), &turned));
        cases[i].box = changed(opened, turned, presentation ? 864 : 1 << 30);
        cases[i].searched = false;
        if (cases[i].box.empty())
          why += "the word turned round changes nothing on the first screen (it lies further on, or is not drawn "
                 "as stored)";
        else if (cases[i].box.y1 - cases[i].box.y0 > 40 || cases[i].box.x1 - cases[i].box.x0 > 400)
          why += "the word turned round changes more than one word's place on the first screen";
        else {
          found.push_back(cases[i]);
          open(part, copyOf(i), (int)i);
          typed(part, i);
          continue;
        }
      }
      skipped += " " + cases[i].kind + " \"" + cases[i].word + "\": " + why + ";";
    }
    // The cases in the document's order again.
    std::sort(found.begin(), found.end(), [&](const Case &a, const Case &b) {
      auto at = [&](const Case &c) {
        return std::find_if(cases.begin(), cases.end(), [&](const Case &d) { return d.word == c.word; }) - cases.begin();
      };
      return at(a) < at(b);
    });
  }
  if (found.empty()) {
    // The viewer is left with nothing more to do, and ends as cleanly as a
    // run of a case typed into.
    ViewerRun rest = viewer.last(part);
    ASSERT_TRUE(WIFEXITED(rest.status) && WEXITSTATUS(rest.status) == 0) << viewer.trace;
    EXPECT_EQ(OpenHarness_findings(rest.out), "") << rest.out;
    GTEST_SKIP() << GetParam() << ": no word found on the screen:" << skipped;
  }
  if (!skipped.empty()) std::cout << GetParam() << ": left out:" << skipped << "\n";

  // Last, a plain copy handed over has the first word typed over as its
  // copy had (searched, where the search found it), the typing undone, and
  // is saved as the viewer is left.
  open(part, plain, -1);
  const Case &c0 = found[0];
  if (c0.searched) {
    part.search(c0.word);
    part.done();
    // The search's pan to a match on a later page (about a second) has
    // ended, as it had when its copy's second screenshot was taken.
    if (c0.later) part.events.at(1500, "wait idle 30000");
  }
  typeAt(part, c0, "Q");
  part.undo(sheet);
  part.tap(144, 20);
  part.tap(42, 84);
  part.leave();
  ViewerRun end = viewer.last(part);
  ASSERT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << viewer.trace;
  EXPECT_EQ(OpenHarness_findings(end.out), "") << end.out;
  const std::string &trace = viewer.trace;
  // Each copy's part of the trace: from its loading to the next's.
  std::vector<size_t> loads;
  for (size_t at = trace.find("FileViewer: loading "); at != std::string::npos;
       at = trace.find("FileViewer: loading ", at + 1))
    loads.push_back(at);
  ASSERT_EQ(loads.size(), opening.size()) << trace;
  loads.push_back(trace.size());
  // Every copy read back in one run of the tool, which reads the plain save
  // once for all of them: its answer for each copy follows a line "== k"
  // (the whole answer when there is one copy).
  auto caseOf = [&](const Case &c) {
    return (size_t)(std::find_if(cases.begin(), cases.end(), [&](const Case &d) { return d.word == c.word; }) -
                    cases.begin());
  };
  std::string command = "/usr/bin/python3 '" + tool + "' check '" + plain.string() + "'";
  for (size_t k = 0; k < found.size(); k++)
    command += std::string(k > 0 ? " --" : "") + " '" + copyOf(caseOf(found[k])).string() + "' '" + found[k].word +
               "=" + found[k].marker + "'";
  const std::string checked = ViewerRun_output(command + " 2>&1");
  std::vector<std::string> answers(found.size());
  if (found.size() == 1) answers[0] = checked;
  std::istringstream checkedLines(found.size() == 1 ? "" : checked);
  size_t copy = found.size();
  for (std::string line; std::getline(checkedLines, line);)
    if (line.rfind("== ", 0) == 0)
      copy = (size_t)atoi(line.c_str() + 3);
    else if (copy < found.size())
      answers[copy] += line + "\n";
  for (size_t k = 0; k < found.size(); k++) {
    const Case &c = found[k];
    SCOPED_TRACE(c.kind + " \"" + c.word + "\" typed over by " + c.marker);
    // The copy's last opening: where it was typed over.
    const size_t j = (size_t)(std::find(opening.rbegin(), opening.rend(), (int)caseOf(c)) - opening.rbegin());
    ASSERT_LT(j, opening.size());
    const size_t load = opening.size() - 1 - j;
    const std::string piece = trace.substr(loads[load], loads[load + 1] - loads[load]);
    // The double tap selected a word over the match it was aimed at.
    std::vector<Box> selected = selections(piece);
    if (!sheet) EXPECT_EQ(selected.size(), 1u) << piece;
    const int x = middle(c.box).first;
    for (const Box &got : selected)
      EXPECT_TRUE(got.x0 <= x && x <= got.x1 && got.y0 <= c.box.y1 && c.box.y0 <= got.y1)
          << "selected " << got.x0 << "," << got.y0 << " " << got.x1 << "," << got.y1 << ", the match at "
          << c.box.x0 << "," << c.box.y0 << " " << c.box.x1 << "," << c.box.y1;
    EXPECT_EQ(answers[k], "OK\n") << GetParam() << (answers[k].empty() ? ": the tool said\n" + checked : "");
  }
  std::ofstream(folder / "trace.txt") << trace;
}

INSTANTIATE_TEST_SUITE_P(Documents, FileViewerTypingSweep, ::testing::ValuesIn(corpusWordDocuments()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                           std::string name = info.param;
                           for (char &c : name)
                             if (!isalnum((unsigned char)c)) c = '_';
                           return name;
                         });

} // namespace
