// Opening one file in the viewer process, end to end: the whole-system
// harness the readers' tests share.
//
// OpenHarness_open(path) runs the viewer headless with the file as the
// document it is invoked on: the host's real entry starts the file viewer
// application, which opens the file through its document view, the busy
// indicator and its dialogs. Once the application reports the document
// loaded (or the error its load ended in), the screen is written to a PNG
// and the viewer shuts down. The result says how the load ended and
// whether the process ended cleanly: engine memory all returned, no leak
// and no sanitizer report.
//
// What the application has no road for (a PDF export, every laid-out page
// drawn, integer settings stored before the open) runs on the test viewer
// over the application framework instead (tests/view_glue.cpp), as does a
// run that asks for it with OpenHarness_Options::framework: that viewer
// alone claims the tests' blocks files, counts its redraws and writes the
// "ViewGlue: " reports, and it shows the page at 100 % from the top left.
//
// OpenHarness_openEach opens many files in one viewer process, each
// invoked in turn as a person would open them one after another: a run
// over a folder of files costs one start of the application. The title and
// page lozenges and the top bar that hide by themselves go 100 ms after they
// show (KELDA_START_CHROME_MS): their hiding is over within each file's
// first wait instead of playing in the middle of its later steps.
// OpenHarness_frameworkEach does the same on the test viewer over the
// framework, drawing each file's pages or exporting its first page.
//
// A reader's test: a file in tests/ added to system_tests' sources in
// tests/CMakeLists.txt (or any program linked with the open_harness
// library), skipping itself when the corpus is absent:
//
//   #include "tests/open_harness.h"
//   TEST(Readers, OpensAWordFile) {
//     std::string path = std::string(KELDA_CORPUS_DIR) + "/doc/some.doc";
//     if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
//     OpenHarness_Result r = OpenHarness_open(path);
//     ASSERT_TRUE(r.ran) << r.output;
//     EXPECT_EQ(r.loadCode, 0) << r.output;     // 0 when it loaded, else the error the application reported
//     EXPECT_TRUE(r.clean) << r.findings;       // exit 0, no leak or sanitizer finding
//     OpenHarness_Image page;
//     ASSERT_TRUE(OpenHarness_readPng(r.png, &page)); // the screen once the document was shown
//     EXPECT_GT(page.width, 0);
//   }
//
// The PNG lives in a temporary folder the result owns and removes when it
// is destroyed; with KELDA_VIEW_PNG naming a folder, a copy named after the
// file is kept there for a person to look at. The viewer writes into its
// file directory, so the file is opened from a copy of its folder (the
// regular files beside it, for what it refers to) in the result's folder,
// never from the folder it was found in.
// Each call starts one process: a few seconds under the sanitizers (with
// clearScreen, a few more for the top bar's time on screen).
#pragma once

#include <limits.h>
#include <stdint.h>

#include <string>
#include <vector>

struct OpenHarness_Options {
  int width = 640, height = 480; // the host screen, in pixels
  int waitMs = 60000;            // bound on the wait for the load and the screen to settle
  std::string exportPdf;         // when set, the loaded document's first page is exported there as PDF
  int exportMode = 0;            // 0 the page as drawn, 1 a page per picture
  bool pages = false;            // every laid-out page drawn to page-<n>.png in the result's folder
  std::vector<std::string> intSettings; // "Name=value" integer settings stored before the file opens
                                        // (after "FV_InitialZoom=6553600;FitSmallImages=0":
                                        // the page at 100 %, not fitted)
  std::string then; // event-script lines ("0 touch down 0 10 20\n" ...) sent after the first screenshot;
                    // the screen is taken again once they have settled (OpenHarness_Result::thenPng)
  bool framework = false; // on the test viewer over the framework even where the application could open it
  std::vector<std::string> env; // more environment entries for the viewer ("TZ=Asia/Seoul"), after the harness's
  bool clearScreen = false; // through the application: the screenshot waits until the top bar and the
                            // file's name have gone (a few seconds), not only for the load to end
};

struct OpenHarness_Result {
  bool ran = false;    // the viewer started the engine and reported the load's outcome
  long loadCode = -1;  // 0: loaded; else the load's error code (-1 when none was given)
  int category = 0;    // the error event's category when the load failed
  int exportResult = -1; // the PDF export's result when one was asked (0 done), -1 when none ended
  int pages = -1;        // pages drawn when they were asked for, -1 when none were (or one failed)
  std::string png;     // the screen once settled; empty when none was written
  std::string thenPng; // the screen once the events of OpenHarness_Options::then settled; empty when none
  int exitStatus = -1; // the viewer's exit status (-1: it did not exit normally; 3: the file did not load
                       // on the test viewer; the application ends with 0 either way)
  bool framework = false; // the run was on the test viewer over the framework
  // Redraws the viewer handled after the first frame (the redraw that saw
  // the load end) until it exited; -1 when the load's end was not seen or
  // the run was through the application. The
  // script asks for two more once the screen settles (the screenshot's and
  // the last wait's), so a screen that settles at its first frame gives 2.
  int settleRedraws = -1;
  // Redraws after the one that first found the screen settled; -1 when none
  // did. The script's screenshot and last wait ask for 2; more means that a
  // settled screen asked to be redrawn again with nothing changed.
  int redrawsAfterSettled = -1;
  bool stillBusy = false; // a wait for the screen to settle ended with the screen still busy
  bool clean = false;  // exit status 0 (3 when the load failed) and nothing in findings
  std::string findings; // lines of leak and sanitizer reports, and engine memory left behind
  std::string output;   // everything the viewer wrote

  OpenHarness_Result() = default;
  OpenHarness_Result(const OpenHarness_Result &) = delete;
  OpenHarness_Result &operator=(const OpenHarness_Result &) = delete;
  OpenHarness_Result(OpenHarness_Result &&other) noexcept;
  ~OpenHarness_Result();

  std::string folder; // the temporary folder holding the PNG
};

OpenHarness_Result OpenHarness_open(const std::string &path, const OpenHarness_Options &options = {});

// A private copy of documents for a viewer run: the viewer writes into the
// folder it is given as its file directory (settings, thumbnails, saved
// files), so a run gets a copy, never a shared folder such as the corpus.
// OpenHarness_copyFolders copies the regular files (not the sub-folders)
// of each folder named, relative to from ("" for from itself), to the same
// place under into, which it makes, writable by their owner as a person's
// own documents are; false when something could not be copied. OpenHarness_Copy does that into a new folder under /tmp that it
// removes when destroyed (folder is empty when the copy failed).
bool OpenHarness_copyFolders(const std::string &from, const std::vector<std::string> &folders,
                             const std::string &into);
struct OpenHarness_Copy {
  std::string folder;
  explicit OpenHarness_Copy(const std::string &from, const std::vector<std::string> &folders = {""});
  OpenHarness_Copy(const OpenHarness_Copy &) = delete;
  OpenHarness_Copy &operator=(const OpenHarness_Copy &) = delete;
  ~OpenHarness_Copy();
};

// One file of OpenHarness_openEach: its name under the root folder,
// event-script lines sent once its load has had time to end (a password
// question given up, say), after which the run waits again, and lines sent
// once its screen has been taken (gestures on the document shown), after
// which the run waits once more. A wait among either's own lines may end
// with the application still busy: that is the file's, not a finding.
struct OpenHarness_File {
  std::string name;
  std::string then;
  std::string after;
  bool afterSettles = false; // after ends with its own wait and screenshot: the run goes on without another wait
};

// How one of the files opened: its part of the application's trace, from
// its "loading" line to the next file's.
struct OpenHarness_Opened {
  std::string name;
  bool ended = false;   // the document was shown, or an error reported
  long loadCode = -1;   // 0: shown; else the error the application reported
  bool stillBusy = false; // its wait ended with the application still busy
  std::string png;      // the screen once it loaded (when screenshots were asked); empty otherwise
  std::string trace;    // its part of the output
};

struct OpenHarness_Batch {
  bool ran = false;     // the viewer ran the script to its end and exited
  int exitStatus = -1;
  bool clean = false;   // exit status 0 and nothing in findings
  std::string findings; // as OpenHarness_Result's, the lines of the password waits left out
  std::string output;
  std::vector<OpenHarness_Opened> files;

  OpenHarness_Batch() = default;
  OpenHarness_Batch(const OpenHarness_Batch &) = delete;
  OpenHarness_Batch &operator=(const OpenHarness_Batch &) = delete;
  OpenHarness_Batch(OpenHarness_Batch &&other) noexcept;
  ~OpenHarness_Batch();
  std::string folder; // the temporary folder holding the script and the PNGs
};

// Opens every file under root in turn, in one application process on a
// width x height screen, from a copy of the folders the files are in; with screenshots, each loaded file's screen is
// written once its load has ended (and kept in KELDA_VIEW_PNG's folder,
// when set, as "<format>-<file>.png").
OpenHarness_Batch OpenHarness_openEach(const std::string &root, const std::vector<OpenHarness_File> &files,
                                       bool screenshots = false, int width = 1024, int height = 768);

// What OpenHarness_frameworkEach does with each file once it has loaded and
// its screen is idle, as OpenHarness_Options has it for one file.
struct OpenHarness_EachOptions {
  bool pages = false;      // every laid-out page drawn to page-<n>.png in the file's folder
  bool exportPdf = false;  // the first page exported as PDF to the file's exportPdf
  int exportMode = 0;      // 0 the page as drawn, 1 a page per picture
  std::vector<std::string> intSettings; // stored once, before the first file opens
};

// One file of OpenHarness_frameworkEach and how it went: its part of the
// viewer's trace, from its "ViewGlue: open" line to the next file's.
struct OpenHarness_EachFile {
  std::string path;      // as given
  bool ran = false;      // its load's outcome was reported
  long loadCode = -1;    // 0: loaded; else the load's error code (-1 when none was given)
  int pages = -1;        // pages drawn, -1 when none were (not asked, not loaded, or one failed)
  int exportResult = -1; // the export's result when one was asked (0 done), -1 when none ended
  std::string exportPdf; // where its export was asked to go (when asked)
  std::string folder;    // the folder of its page-<n>.png (n from 1), in the batch's folder
  std::string trace;
};

struct OpenHarness_EachBatch {
  int exitStatus = -1;
  bool clean = false;     // the viewer shut down, with the status the last load calls for, and nothing in findings
  std::string findings;   // as OpenHarness_Result's
  std::string stoppedIn;  // the file that was open when the viewer stopped short of its shut-down; "" when it shut down
  std::string output;
  std::vector<OpenHarness_EachFile> files;

  OpenHarness_EachBatch() = default;
  OpenHarness_EachBatch(const OpenHarness_EachBatch &) = delete;
  OpenHarness_EachBatch &operator=(const OpenHarness_EachBatch &) = delete;
  OpenHarness_EachBatch(OpenHarness_EachBatch &&other) noexcept;
  ~OpenHarness_EachBatch();
  std::string folder; // the temporary folder holding the copies, the script, the pages and the exports
};

// OpenHarness_open's road over the framework for many files in one process
// of the test viewer: each file (a path, from a copy of its folder) is
// opened in turn into the one document slot, as a person opens one after
// another, and once its screen is idle its pages are drawn and its first
// page exported as options ask. A viewer that stops on a file leaves
// stoppedIn naming it and the files after it not ran.
OpenHarness_EachBatch OpenHarness_frameworkEach(const std::vector<std::string> &paths,
                                                const OpenHarness_EachOptions &options = {});

// The lines of a viewer's output that report a leak, a sanitizer finding,
// engine memory left behind, a screen that never settled or an engine that
// stopped on a fatal error; empty when none.
std::string OpenHarness_findings(const std::string &output);

// An RGB picture read back from a PNG; at() gives 0xRRGGBB, or 0xFFFFFFFF
// outside the picture.
struct OpenHarness_Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t at(int x, int y) const;
};
bool OpenHarness_readPng(const std::string &path, OpenHarness_Image *image);

// True when two 0xRRGGBB colours agree within the rounding of a 16-bit
// screen (8 steps) in every channel.
bool OpenHarness_nearColour(uint32_t got, uint32_t want);

// Counts over whole screens, for the checks that look at every pixel (the
// harness is compiled optimised, the tests are not): the pixels of the box
// x0 <= x < x1, y0 <= y < y1 within the picture (every step-th of its rows
// and columns) whose colour is not near colour, or (exactly) is colour; and
// the pixels from row top down whose colours are not near between two
// pictures of one size (all of a's when the sizes differ), counted row by
// row until more than past have been found (the count is exact up to past).
int OpenHarness_countNotNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1,
                             int step = 1);
int OpenHarness_countExactly(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1);
int OpenHarness_countDiffering(const OpenHarness_Image &a, const OpenHarness_Image &b, int top = 0,
                               int past = INT_MAX);

// The text tesseract reads in a box of a screenshot (one line of text),
// trimmed; scale is the crop's enlargement in per cent before it is read
// (100: as it stands). The crop is written beside png. "" when the tools
// fail. The tools run on one thread: their parallel workers spin for
// seconds on a loaded machine to read one line.
// What a shell command (run by popen) writes to its standard output; empty
// when it cannot be started.
std::string OpenHarness_commandOutput(const std::string &command);
std::string OpenHarness_ocr(const std::string &png, int x, int y, int w, int h, int scale = 100);

// The lines of a process's output that contain one of the markers, each
// from its marker on (the host may put a time before it).
std::vector<std::string> OpenHarness_linesWith(const std::string &output,
                                               const std::vector<std::string> &markers);

// How often a text stands in a process's output.
int OpenHarness_count(const std::string &output, const std::string &text);

// A tile found on a screenshot: the box of a group of touching pixels of
// one colour (near it, as OpenHarness_nearColour has it), and the share of
// that box the colour covers. A plain coloured square covers all of its
// box; a picture's sign leaves part of it to other colours.
struct OpenHarness_Tile {
  int l = 0, t = 0, r = 0, b = 0; // inclusive
  double share = 0;
};
// The tiles of colour in image at least size pixels wide and high, in the
// order their top-left pixels come row by row.
std::vector<OpenHarness_Tile> OpenHarness_tiles(const OpenHarness_Image &image, uint32_t colour, int size);
