// The explorer's listing sorted through the breadcrumb's sort-by tray, the
// host started through its own entry, headless, on a fixed clock: a person
// goes from home into my documents, into a folder, sorts it by size, then
// back by name, and opens the first document, which comes up on the
// screen. Every step waits for the application's idle report before its
// screenshot. The folder holds three files whose order by size is not
// their order by name; the listing's cells come from the explorer's
// resource file and the tray's place from the viewer's UI model.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "tests/dashboard_road.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int64_t Clock = 1797000000; // the fixed wall clock (2026-12-10)
const uint32_t Surround = 0x3C3F41; // the document view's colour around the pages

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first two numbers the pattern captures.
bool pair(const std::string &text, const std::string &pattern, int *a, int *b) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern))) return false;
  *a = std::stoi(m[1]);
  *b = std::stoi(m[2]);
  return true;
}

// A number of a block of the viewer's UI model.
int modelValue(const std::string &model, const std::string &block, const std::string &property) {
  std::smatch m;
  std::string name = std::regex_replace(block, std::regex("\\."), "\\.");
  if (!std::regex_search(model, m, std::regex("\\n" + name + " \\{[^}]*?\\n " + property + ": (-?\\d+);"))) return -1;
  return std::stoi(m[1]);
}

// Where the listing's cells and the tray's options stand.
struct Places {
  int barBottom = 0, contentY = 0, gridX = 0, gridY = 0, gridW = 0, cellW = 0, cellH = 0, sepX = 0, sepY = 0;
  int optionW = 0, optionH = 0, tabW = 0, splitterW = 0;
  int columns() const { return gridW / cellW > 0 ? gridW / cellW : 1; }
  // The grid spreads its columns over the window's width, less its margin
  // at each side.
  int cellWidth() const { return cellW; }
  int gap() const { return columns() > 1 ? (1024 - 2 * gridX - columns() * cellW) / (columns() - 1) : 0; }
  int cellLeft(int i) const { return gridX + (i % columns()) * (cellW + gap()); }
  int cellTop(int i) const { return contentY + gridY + (i / columns()) * (cellH + sepY); }
  // The centre of sort-by option i on a screen W wide: the open tray ends
  // at the screen's right edge, its tab first, then the four options.
  int optionX(int W, int i) const {
    int trayW = splitterW + 4 * optionW + 2 * tabW;
    return W - trayW + tabW + i * optionW + optionW / 2;
  }
  int optionY() const { return barBottom + optionH / 2; }
};

Places readPlaces() {
  std::string rsc = slurp(std::string(KELDA_SOURCE_DIR) + "/app/explorer/resources/model/explorer-standard.rsc");
  std::string model = slurp(std::string(KELDA_SOURCE_DIR) + "/app/fileviewer/resources/model/fileviewer.model");
  Places p;
  int x = 0, w = 0, h = 0;
  EXPECT_TRUE(pair(rsc, R"(BEGIN;id=4;position=\d+,\d+;size=(\d+),(\d+):panel)", &w, &p.barBottom));
  EXPECT_TRUE(pair(rsc, R"(BEGIN;id=1;position=(\d+),(\d+);size=1024,\d+:panel)", &x, &p.contentY));
  EXPECT_TRUE(pair(rsc, R"(BEGIN;id=2;position=(\d+),(\d+);size=\d+,\d+:grid)", &p.gridX, &h));
  EXPECT_TRUE(pair(rsc, R"(BEGIN;id=2;position=\d+,\d+;size=(\d+),(\d+):grid)", &p.gridW, &h));
  EXPECT_TRUE(pair(rsc, R"(cellsize=(\d+),(\d+))", &p.cellW, &p.cellH));
  EXPECT_TRUE(pair(rsc, R"(cellseparation=(\d+),(\d+))", &p.sepX, &p.sepY));
  // The listing starts under the band the breadcrumb and the tabs take.
  p.gridY = modelValue(model, "panel.tabsLandscape", "height");
  p.optionW = modelValue(model, "panel.sortby.option", "width");
  p.optionH = modelValue(model, "panel.sortby.option", "height");
  p.tabW = modelValue(model, "image.sortby.tab", "width");
  p.splitterW = modelValue(model, "image.sortby.splitter", "width");
  return p;
}

// How many pixels of cell a of one picture differ from cell b of another
// (inside a margin, so that the cells' edges do not count).
int differing(const OpenHarness_Image &one, int a, const OpenHarness_Image &other, int b, const Places &p) {
  int n = 0;
  for (int y = 8; y < p.cellH - 8; y++)
    for (int x = 8; x < p.cellWidth() - 8; x++)
      n += !OpenHarness_nearColour(one.at(p.cellLeft(a) + x, p.cellTop(a) + y),
                                   other.at(p.cellLeft(b) + x, p.cellTop(b) + y));
  return n;
}
bool sameCell(const OpenHarness_Image &one, int a, const OpenHarness_Image &other, int b, const Places &p) {
  return differing(one, a, other, b, p) == 0;
}
// The cell of other that cell a of one looks most like.
int likest(const OpenHarness_Image &one, int a, const OpenHarness_Image &other, const Places &p) {
  int best = -1, fewest = 0;
  for (int b = 0; b < 3; b++) {
    int d = differing(one, a, other, b, p);
    if (best < 0 || d < fewest) best = b, fewest = d;
  }
  return best;
}

void touch(std::ofstream &out, int *t, int x, int y) {
  out << ++*t << " touch down 0 " << x << " " << y << "\n";
  out << ++*t << " touch up 0 " << x << " " << y << "\n";
}

void shot(std::ofstream &out, int *t, const fs::path &png) {
  out << ++*t << " wait idle 30000\n" << *t << " screenshot " << png.string() << "\n";
}

TEST(ExplorerSort, AFolderSortsBySizeAndBackByNameThroughTheBreadcrumb) {
  char dir[] = "/tmp/kelda-explorer-sort-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir, root = folder / "files", work = root / "home" / "Documents" / "Work";
  fs::create_directories(work);
  fs::create_directories(root / "home" / ".config" / "kelda");
  fs::create_directories(root / "home" / ".local" / "share" / "kelda");
  // By name: alpha, bravo, charlie; largest first: charlie, alpha, bravo.
  std::ofstream(work / "alpha.txt") << "Alpha\n" << std::string(2000, 'a') << "\n";
  std::ofstream(work / "bravo.txt") << "Bravo\n";
  std::ofstream(work / "charlie.txt") << "Charlie\n" << std::string(9000, 'c') << "\n";

  Places p = readPlaces();
  ASSERT_GT(p.cellW, 0);
  ASSERT_GT(p.optionW, 0);
  ASSERT_GT(p.gridY, 0);
  const int W = 1024;
  int t = 0;
  std::ofstream script(folder / "script");
  script << DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "home.png");
  touch(script, &t, p.cellLeft(0) + 40, p.cellTop(0) + p.cellH / 2); // my documents
  shot(script, &t, folder / "documents.png");
  touch(script, &t, p.cellLeft(0) + 40, p.cellTop(0) + p.cellH / 2); // the Work folder
  shot(script, &t, folder / "byname.png");
  touch(script, &t, p.optionX(W, 3), p.optionY()); // size
  shot(script, &t, folder / "bysize.png");
  touch(script, &t, p.optionX(W, 0), p.optionY()); // name
  shot(script, &t, folder / "backbyname.png");
  touch(script, &t, p.cellLeft(0) + 40, p.cellTop(0) + p.cellH / 2); // the first document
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

  OpenHarness_Image byName, bySize, backByName, document;
  ASSERT_TRUE(OpenHarness_readPng((folder / "byname.png").string(), &byName)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "bysize.png").string(), &bySize));
  ASSERT_TRUE(OpenHarness_readPng((folder / "backbyname.png").string(), &backByName));
  ASSERT_TRUE(OpenHarness_readPng((folder / "document.png").string(), &document));
  ASSERT_EQ(byName.width, W);
  // By size the rows move: charlie first, then alpha, then bravo.
  EXPECT_FALSE(sameCell(bySize, 0, byName, 0, p));
  const int from[] = {2, 0, 1};
  for (int i = 0; i < 3; i++) EXPECT_EQ(likest(bySize, i, byName, p), from[i]) << i;
  // Back by name, the listing is as it first was.
  for (int i = 0; i < 3; i++) EXPECT_TRUE(sameCell(backByName, i, byName, i, p)) << i;
  // The first document by name opened, its page on the screen.
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/home/Documents/Work/alpha.txt"), std::string::npos)
      << run.out;
  EXPECT_TRUE(OpenHarness_nearColour(document.at(4, 384), Surround)) << std::hex << document.at(4, 384);
  if (getenv("KELDA_EXPLORER_KEEP") == nullptr) fs::remove_all(folder);
}

} // namespace
