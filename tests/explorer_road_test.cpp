// The explorer screen through the host's own entry, headless, on a fixed
// clock: from the dashboard the viewer starts on, the folders tile leads to
// home; a person goes into my documents, into a folder, into an archive
// there, back with the back button, home with the home button, into my
// documents again, and taps the newest document, which opens with its first
// page on the screen. (With the dashboard on, home lists my documents, the
// cloud services and the file system; new documents and the recent ones are
// the dashboard's.) Every step waits for the application's idle report
// before its screenshot. The touch points come from the explorer's resource
// file (the button panels, the grid, its cell size and separation, the
// time-line item), and the document index the explorer kept ends up holding
// the folders and files it listed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/dashboard_road.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const uint32_t Surround = 0x3C3F41;    // the document view's colour around the pages
const uint32_t Background = 0x26292C;  // the explorer's root panel
const uint32_t Row = 0x30343A;         // a file or folder row
const int64_t Clock = 1797000000;      // the fixed wall clock (2026-12-10)

// The geometry the explorer's resource file gives.
struct Layout {
  int buttonBarHeight = 0;
  int contentY = 0; // the listing's panel, under the bars
  int homeX = 0, homeY = 0, backX = 0, backY = 0; // centres of the home and back buttons
  int gridX = 0, gridY = 0, gridW = 0;
  int cellW = 0, cellH = 0, sepX = 0, sepY = 0;
  int itemW = 0, itemH = 0; // the time-line item
  int pathH = 0;
  // The centre of grid cell i, on the screen.
  int columns() const { return gridW / cellW > 0 ? gridW / cellW : 1; }
  int cellX(int i) const {
    int n = columns(), w = (gridW - sepX * (n - 1)) / n;
    return gridX + (i % n) * (w + sepX) + w / 2;
  }
  int cellY(int i) const { return contentY + gridY + (i / columns()) * (cellH + sepY) + cellH / 2; }
};

bool pair(const std::string &text, const std::string &pattern, int *a, int *b) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return false;
  *a = std::stoi(m[1]);
  *b = std::stoi(m[2]);
  return true;
}

Layout readLayout() {
  std::ifstream in(std::string(KELDA_SOURCE_DIR) + "/app/explorer/resources/model/explorer-standard.rsc");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Layout l;
  int x = 0, y = 0, w = 0, h = 0;
  EXPECT_TRUE(pair(text, R"(BEGIN;id=4;position=\d+,\d+;size=(\d+),(\d+):panel)", &w, &l.buttonBarHeight));
  EXPECT_TRUE(pair(text, R"(BEGIN;id=1;position=(\d+),(\d+);size=1024,\d+:panel)", &x, &l.contentY));
  // The button panels 2 (home) and 3 (back) inside the bar, 96 x 48 each.
  EXPECT_TRUE(pair(text, R"(BEGIN;id=2;position=(\d+),(\d+);size=\d+,\d+:panel)", &x, &y));
  EXPECT_TRUE(pair(text, R"(BEGIN;id=2;position=\d+,\d+;size=(\d+),(\d+):panel)", &w, &h));
  l.homeX = x + w / 2, l.homeY = y + h / 2;
  EXPECT_TRUE(pair(text, R"(BEGIN;id=3;position=(\d+),(\d+);size=\d+,\d+:panel)", &x, &y));
  l.backX = x + w / 2, l.backY = y + h / 2;
  EXPECT_TRUE(pair(text, R"(BEGIN;id=2;position=(\d+),(\d+);size=\d+,\d+:grid)", &l.gridX, &l.gridY));
  EXPECT_TRUE(pair(text, R"(BEGIN;id=2;position=\d+,\d+;size=(\d+),(\d+):grid)", &l.gridW, &h));
  // The listing starts under the band the breadcrumb and the tabs take
  // (the height of the tab strip in the viewer's model).
  std::ifstream modelIn(std::string(KELDA_SOURCE_DIR) + "/app/fileviewer/resources/model/fileviewer.model");
  std::string model((std::istreambuf_iterator<char>(modelIn)), std::istreambuf_iterator<char>());
  std::smatch band;
  EXPECT_TRUE(std::regex_search(model, band, std::regex(R"(panel\.tabsLandscape \{\s*width: \d+;\s*height: (\d+);)")));
  if (!band.empty()) l.gridY = std::stoi(band[1]);
  EXPECT_TRUE(pair(text, R"(cellsize=(\d+),(\d+))", &l.cellW, &l.cellH));
  EXPECT_TRUE(pair(text, R"(cellseparation=(\d+),(\d+))", &l.sepX, &l.sepY));
  EXPECT_TRUE(pair(text, R"(BEGIN;id=1005;position=\d+,\d+;size=(\d+),(\d+)[;:])", &l.itemW, &l.itemH));
  EXPECT_TRUE(pair(text, R"(BEGIN;id=6;position=\d+,\d+;size=(\d+),(\d+):mathpath)", &w, &l.pathH));
  return l;
}

// The two pictures agree everywhere left of column x (the slider beside
// the grid shows or hides with the listing's first population) and from row
// top down (the listing, under the bars, whose crumbs have their own
// tests).
bool sameLeftOf(const OpenHarness_Image &a, const OpenHarness_Image &b, int x, int top = 0) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = top; y < a.height; y++)
    for (int i = 0; i < x && i < a.width; i++)
      if (a.at(i, y) != b.at(i, y)) return false;
  return true;
}

void touch(std::ofstream &out, int *t, int x, int y) {
  out << ++*t << " touch down 0 " << x << " " << y << "\n";
  out << ++*t << " touch up 0 " << x << " " << y << "\n";
}

void shot(std::ofstream &out, int *t, const fs::path &png) {
  out << ++*t << " wait idle 30000\n" << *t << " screenshot " << png.string() << "\n";
}

// Sets a file's modification time to the fixed clock less age seconds.
void age(const fs::path &file, int64_t seconds) {
  std::string touchCommand = "touch -d @" + std::to_string(Clock - seconds) + " '" + file.string() + "'";
  ASSERT_EQ(system(touchCommand.c_str()), 0);
}

class ExplorerRoad : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-explorer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    root = folder / "files";
    documents = root / "home" / "Documents";
    fs::create_directories(documents / "Work");
    fs::create_directories(root / "home" / ".config" / "kelda");
    fs::create_directories(root / "home" / ".local" / "share" / "kelda");
  }
  void TearDown() override {
    if (getenv("KELDA_EXPLORER_KEEP") == nullptr) fs::remove_all(folder);
  }
  fs::path folder, root, documents;
};

TEST_F(ExplorerRoad, HomeFolderArchiveBackHomeThenADocumentOpens) {
  // The documents: made here, with a corpus document as the newest when
  // the corpus is present.
  std::ofstream(documents / "notes.txt") << "Explorer road notes\nSecond line\n";
  std::ofstream(documents / "Work" / "letter.txt") << "Dear reader,\nthe explorer lists this letter.\n";
  std::string zip = "/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('" +
                    (documents / "Work" / "bundle.zip").string() +
                    "', 'w'); z.writestr('inside.txt', 'in the archive'); z.writestr('parts/more.txt', 'more'); "
                    "z.close()\"";
  ASSERT_EQ(system(zip.c_str()), 0);
  std::string newest = "notes.txt";
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / "docx";
  if (fs::is_directory(corpus)) {
    std::vector<fs::path> docx;
    for (const auto &e : fs::directory_iterator(corpus))
      if (e.path().extension() == ".docx") docx.push_back(e.path());
    std::sort(docx.begin(), docx.end());
    if (!docx.empty()) {
      fs::copy_file(docx.front(), documents / "report.docx");
      newest = "report.docx";
    }
  }
  age(documents / "Work", 3 * 86400);
  age(documents / "notes.txt", 2 * 86400);
  age(documents / "Work" / "letter.txt", 2 * 86400);
  age(documents / "Work" / "bundle.zip", 4 * 86400);
  if (newest == "report.docx") age(documents / "report.docx", 86400);

  Layout l = readLayout();
  ASSERT_GT(l.cellW, 0);

  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "home.png");
  touch(script, &t, l.cellX(0), l.cellY(0)); // my documents
  shot(script, &t, folder / "documents.png");
  touch(script, &t, l.cellX(0), l.cellY(0)); // the Work folder (folders first)
  shot(script, &t, folder / "folder.png");
  touch(script, &t, l.cellX(0), l.cellY(0)); // bundle.zip (archives before files)
  shot(script, &t, folder / "archive.png");
  touch(script, &t, l.backX, l.backY);
  shot(script, &t, folder / "back.png");
  touch(script, &t, l.homeX, l.homeY);
  shot(script, &t, folder / "home2.png");
  touch(script, &t, l.cellX(0), l.cellY(0)); // my documents
  shot(script, &t, folder / "documents2.png");
  // The newest document: after the Work folder, by name.
  int newestCell = newest == "report.docx" ? 2 : 1;
  touch(script, &t, l.cellX(newestCell), l.cellY(newestCell));
  // Its information view comes first; a tap on its page opens it.
  script << ++t << " wait idle 30000\n";
  touch(script, &t, DashboardRoad_InfoPageX, DashboardRoad_InfoPageY);
  shot(script, &t, folder / "document.png");
  script << ++t << " exit\n";
  script.close();

  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                  "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_EQ(OpenHarness_count(run.out, "still busy when the wait for idle ended"), 0) << run.out;

  OpenHarness_Image home, documentsShot, folderShot, archive, back, home2, documents2, document;
  ASSERT_TRUE(OpenHarness_readPng((folder / "home.png").string(), &home)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "documents.png").string(), &documentsShot));
  ASSERT_TRUE(OpenHarness_readPng((folder / "folder.png").string(), &folderShot));
  ASSERT_TRUE(OpenHarness_readPng((folder / "archive.png").string(), &archive));
  ASSERT_TRUE(OpenHarness_readPng((folder / "back.png").string(), &back));
  ASSERT_TRUE(OpenHarness_readPng((folder / "home2.png").string(), &home2));
  ASSERT_TRUE(OpenHarness_readPng((folder / "documents2.png").string(), &documents2));
  ASSERT_TRUE(OpenHarness_readPng((folder / "document.png").string(), &document));

  // Home: the explorer over the document view, the button bar's buttons
  // greyed out (there is nowhere to go up or back to), four entries.
  EXPECT_TRUE(OpenHarness_nearColour(home.at(1020, 700), Background)) << std::hex << home.at(1020, 700);
  uint32_t dimmed = home.at(l.backX, l.backY - 20), lit = documentsShot.at(l.backX, l.backY - 20);
  EXPECT_LT(dimmed & 0xFF, lit & 0xFF) << std::hex << dimmed << " " << lit;
  int rowY = l.contentY + l.gridY + 4;
  for (int i = 0; i < 4; i++)
    EXPECT_FALSE(OpenHarness_nearColour(home.at(l.cellX(i) + 100, l.cellY(i)), Background)) << i;
  EXPECT_TRUE(OpenHarness_nearColour(home.at(l.cellX(4) + 100, l.cellY(4)), Background));

  // My documents: the folder, the text file (and the corpus document), rows.
  int entries = newest == "report.docx" ? 3 : 2;
  for (int i = 0; i < entries; i++)
    EXPECT_TRUE(OpenHarness_nearColour(documentsShot.at(l.cellX(i) + 140, rowY), Row)) << i;
  EXPECT_TRUE(OpenHarness_nearColour(documentsShot.at(l.cellX(entries) + 140, rowY + (entries / 3) * (l.cellH + l.sepY)),
                                     Background));
  // The folder and the archive each show two entries.
  for (const OpenHarness_Image *image : {&folderShot, &archive}) {
    EXPECT_TRUE(OpenHarness_nearColour(image->at(l.cellX(0) + 140, rowY), Row));
    EXPECT_TRUE(OpenHarness_nearColour(image->at(l.cellX(1) + 140, rowY), Row));
    EXPECT_TRUE(OpenHarness_nearColour(image->at(l.cellX(2) + 140, rowY), Background));
  }
  // Back shows the folder again, and home is home again.
  EXPECT_TRUE(sameLeftOf(back, folderShot, l.gridX + l.gridW, l.contentY + l.gridY));
  EXPECT_TRUE(sameLeftOf(home2, home, l.gridX + l.gridW, l.contentY + l.gridY));
  EXPECT_TRUE(sameLeftOf(documents2, documentsShot, l.gridX + l.gridW, l.contentY + l.gridY));
  // The newest document opened and its first page shows: paper white in
  // the middle of the window, the surround at its sides.
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/home/Documents/" + newest), std::string::npos)
      << run.out;
  EXPECT_TRUE(OpenHarness_nearColour(document.at(512, 700), 0xFFFFFF)) << std::hex << document.at(512, 700);
  EXPECT_TRUE(OpenHarness_nearColour(document.at(4, 384), Surround)) << std::hex << document.at(4, 384);

  // The index kept what was listed: both folders, their files, and the
  // documents of my documents among the recent ones.
  std::string query = "/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" +
                      (root / "home" / ".config" / "kelda" / "files.db").string() +
                      "'); print(sorted(r[0] for r in c.execute('SELECT path FROM Directory'))); "
                      "print(sorted(r[0] for r in c.execute('SELECT name FROM File'))); "
                      "print(sorted(r[0] for r in c.execute('SELECT name FROM File JOIN Document ON "
                      "Document.file_id = File.id')))\"";
  FILE *p = popen(query.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string rows;
  char line[1024];
  while (fgets(line, sizeof line, p) != nullptr) rows += line;
  pclose(p);
  EXPECT_NE(rows.find("'file://localhost/home/Documents'"), std::string::npos) << rows;
  EXPECT_NE(rows.find("'file://localhost/home/Documents/Work'"), std::string::npos) << rows;
  for (const char *name : {"'Work'", "'notes.txt'", "'bundle.zip'", "'letter.txt'"})
    EXPECT_NE(rows.find(name), std::string::npos) << name << "\n" << rows;
  std::string recentRows = rows.substr(rows.rfind('['));
  EXPECT_NE(recentRows.find("'" + newest + "'"), std::string::npos) << rows;
}

} // namespace

namespace {

// A readable "file://localhost/visualexplorer.rsc" replaces the explorer's
// own resource file: its root panel's colour is what the screen shows.
TEST_F(ExplorerRoad, ALocalResourceFileOverridesTheExplorersOwn) {
  std::ifstream in(std::string(KELDA_SOURCE_DIR) + "/app/explorer/resources/model/explorer-standard.rsc");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = text.find("0x26292C");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, 8, "0x6A2040");
  std::ofstream(root / "visualexplorer.rsc") << text;
  std::ofstream script(folder / "script");
  int t = 0;
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "home.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                  "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image home;
  ASSERT_TRUE(OpenHarness_readPng((folder / "home.png").string(), &home)) << run.out;
  EXPECT_TRUE(OpenHarness_nearColour(home.at(1020, 700), 0x6A2040)) << std::hex << home.at(1020, 700);
}

} // namespace

namespace {

// A home without any of its folders (no documents, no settings, no data):
// the explorer still comes up on home from the dashboard and keeps its
// index in a settings folder it makes.
TEST_F(ExplorerRoad, AFreshHomeStartsTheExplorer) {
  fs::remove_all(root / "home");
  fs::create_directories(root / "home");
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "home.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                  "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image home;
  ASSERT_TRUE(OpenHarness_readPng((folder / "home.png").string(), &home)) << run.out;
  EXPECT_TRUE(OpenHarness_nearColour(home.at(1020, 700), Background)) << std::hex << home.at(1020, 700);
  EXPECT_TRUE(fs::is_regular_file(root / "home" / ".config" / "kelda" / "files.db"));
}

} // namespace

namespace {

// A damaged archive cannot be listed: tapping it lands on home.
TEST_F(ExplorerRoad, ADamagedArchiveFallsBackToHome) {
  std::ofstream(documents / "damaged.zip") << "PK\x03\x04 this is no archive at all";
  Layout l = readLayout();
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "home.png");
  touch(script, &t, l.cellX(0), l.cellY(0)); // my documents
  shot(script, &t, folder / "documents.png");
  touch(script, &t, l.cellX(1), l.cellY(1)); // damaged.zip, after the Work folder
  shot(script, &t, folder / "after.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                  "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image home, documentsShot, after;
  ASSERT_TRUE(OpenHarness_readPng((folder / "home.png").string(), &home)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "documents.png").string(), &documentsShot));
  ASSERT_TRUE(OpenHarness_readPng((folder / "after.png").string(), &after));
  // My documents listed the folder and the archive; the tap ended on home.
  EXPECT_TRUE(OpenHarness_nearColour(documentsShot.at(l.cellX(1) + 140, l.cellY(1) - 30), Row));
  EXPECT_TRUE(OpenHarness_nearColour(documentsShot.at(l.cellX(2) + 140, l.cellY(2) - 30), Background));
  EXPECT_TRUE(sameLeftOf(after, home, l.gridX + l.gridW, l.contentY + l.gridY));
}

} // namespace

namespace {

// Turning the tablet re-lays the explorer: the breadcrumb with its sort-by
// tray spans the portrait width above the listing, which takes two columns.
TEST_F(ExplorerRoad, ARotationRelaysTheBarsAndTheListing) {
  std::ofstream(documents / "notes.txt") << "notes\n";
  std::ofstream(documents / "letter.txt") << "letter\n";
  Layout l = readLayout();
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "home.png");
  touch(script, &t, l.cellX(0), l.cellY(0)); // my documents
  shot(script, &t, folder / "landscape.png");
  script << ++t << " rotate 90\n";
  shot(script, &t, folder / "portrait.png");
  script << ++t << " exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                                 {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                  "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  OpenHarness_Image landscape, portrait;
  ASSERT_TRUE(OpenHarness_readPng((folder / "landscape.png").string(), &landscape)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "portrait.png").string(), &portrait));
  ASSERT_EQ(portrait.width, 768);
  ASSERT_EQ(portrait.height, 1024);
  // The band under the button bar: crumbs at the left, the sort-by tray at
  // the right edge, in both orientations.
  int bandY = l.contentY + l.gridY / 2;
  for (const OpenHarness_Image *image : {&landscape, &portrait}) {
    EXPECT_FALSE(OpenHarness_nearColour(image->at(120, bandY), Background)) << image->width;
    // The tray: somewhere in the band's last 250 columns.
    int tray = 0;
    for (int x = image->width - 250; x < image->width; x++) tray += !OpenHarness_nearColour(image->at(x, bandY), Background);
    EXPECT_GT(tray, 40) << image->width;
  }
  // Three entries (Work, letter.txt, notes.txt): three columns in
  // landscape, two in portrait.
  int rowY = l.contentY + l.gridY + l.cellH / 2, nextRowY = rowY + l.cellH + l.sepY;
  EXPECT_TRUE(OpenHarness_nearColour(landscape.at(l.cellX(2), rowY), Row));
  EXPECT_TRUE(OpenHarness_nearColour(portrait.at(190, rowY), Row));
  EXPECT_TRUE(OpenHarness_nearColour(portrait.at(578, rowY), Row));
  EXPECT_TRUE(OpenHarness_nearColour(portrait.at(190, nextRowY), Row));
  EXPECT_TRUE(OpenHarness_nearColour(portrait.at(578, nextRowY), Background));
}

} // namespace

namespace {

// A document opened from the explorer takes the keys at once: Page Down
// moves to page 2 without a tap on it, whether it opens through its
// information view or straight from the listing (an edition build whose
// settings leave the information view off and the dashboard on).
TEST_F(ExplorerRoad, ADocumentOpenedFromTheExplorerTakesTheKeys) {
  std::string lines;
  for (int i = 1; i <= 400; i++) lines += "Line " + std::to_string(i) + " of the long notes\n";
  std::ofstream(documents / "long.txt") << lines;
  Layout l = readLayout();
  for (bool straight : {false, true}) {
    SCOPED_TRACE(straight ? "straight from the listing" : "through the information view");
    // Each run starts afresh: no index or settings of the run before.
    fs::remove(root / "home" / ".config" / "kelda" / "files.db");
    fs::remove(root / "home" / ".config" / "kelda" / "property.dat");
    if (straight)
      ViewerRun_writeUtf16((root / "home" / ".config" / "kelda" / "property.dat").string(),
                           "[default]\r\nQuarelConfigKyl_enableDashboard=1\r\nQuarelConfigKyl_enableDocInfoView=0\r\n");
    int t = 0;
    std::ofstream script(folder / "script");
    script << DashboardRoad_toExplorer(&t);
    script << ++t << " wait idle 30000\n";
    touch(script, &t, l.cellX(0), l.cellY(0)); // my documents
    script << ++t << " wait idle 30000\n";
    // long.txt, after the Work folder (the edition build's listing starts
    // with the folder's own cell).
    int cell = straight ? 2 : 1;
    touch(script, &t, l.cellX(cell), l.cellY(cell));
    script << ++t << " wait idle 30000\n";
    if (!straight) {
      touch(script, &t, DashboardRoad_InfoPageX, DashboardRoad_InfoPageY);
      script << ++t << " wait idle 30000\n";
    }
    script << ++t << " key down 0xF056\n" << ++t << " key up 0xF056\n";
    shot(script, &t, folder / "paged.png");
    script << ++t << " exit\n";
    script.close();
    std::vector<std::string> env = {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                    "KELDA_DIRECTORY=" + root.string(),
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
    if (straight) env.push_back("KELDA_START_EDITION=1");
    ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()}, env);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
    ASSERT_NE(run.out.find("FileViewer: loaded file://localhost/home/Documents/long.txt"), std::string::npos)
        << run.out;
    std::vector<std::string> pages = OpenHarness_linesWith(run.out, {"FileViewer: page "});
    ASSERT_FALSE(pages.empty()) << run.out;
    EXPECT_EQ(pages.back().substr(0, 19), "FileViewer: page 2/") << run.out;
  }
}

} // namespace
