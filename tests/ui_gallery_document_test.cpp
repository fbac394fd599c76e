// The UI gallery's "document" screen run headless over a corpus PDF (skipped
// without the corpus): the document opens through the dispatcher into a
// page control inside a file-viewer control, its page takes the size
// pdfinfo gives, a tap on the link annotation qpdf lists reports its URL
// (within 5 pixels) and a tap away from it none, and a drag moves the page.
// The screenshots before and after the drag show the page as pdftoppm draws
// it, with the rulers along the top and the left.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

// The gallery's document lines, without their "Gallery: document " marker.
std::vector<std::string> documentLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: document "});
  for (std::string &line : lines) line.erase(0, 18);
  return lines;
}

// The first page's size in points, from pdfinfo.
bool pageSize(const std::string &path, double *w, double *h) {
  std::string command = "pdfinfo -f 1 -l 1 '" + path + "' 2>/dev/null";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return false;
  char line[512];
  bool found = false;
  while (fgets(line, sizeof line, p) != nullptr) {
    if (sscanf(line, "Page size: %lf x %lf", w, h) == 2 ||
        sscanf(line, "Page    1 size: %lf x %lf", w, h) == 2)
      found = true;
  }
  pclose(p);
  return found;
}

// The share of 12 × 12 cells of the screen, within (x0, y0)–(x1, y1), on
// which the screen and the reference page (placed at (px, py)) agree about
// holding ink (a pixel darker than mid grey); 0 when no cell has ink in
// either.
double inkAgreement(const OpenHarness_Image &screen, const OpenHarness_Image &page, int px, int py,
                    int x0, int y0, int x1, int y1) {
  auto dark = [](uint32_t c) {
    return c != 0xFFFFFFFFu && ((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255) < 3 * 128;
  };
  int agree = 0, inked = 0;
  for (int cy = y0; cy + 12 <= y1; cy += 12)
    for (int cx = x0; cx + 12 <= x1; cx += 12) {
      bool a = false, b = false;
      for (int y = cy; y < cy + 12; y++)
        for (int x = cx; x < cx + 12; x++) {
          a = a || dark(screen.at(x, y));
          b = b || dark(page.at(x - px, y - py));
        }
      if (!a && !b) continue;
      inked++;
      if (a == b) agree++;
    }
  return inked == 0 ? 0.0 : (double)agree / inked;
}

TEST(UiGalleryDocument, OpensAPdfTapsItsLinkAndDragsThePage) {
  fs::path pdf = fs::path(KELDA_CORPUS_DIR) / "pdf" / "mixedfonts.pdf";
  if (!fs::exists(pdf)) GTEST_SKIP() << "no corpus";
  double wpt = 0, hpt = 0;
  if (!pageSize(pdf.string(), &wpt, &hpt)) GTEST_SKIP() << "no pdfinfo";
  // The link annotation (qpdf --json lists /Rect [2.83 1.0 19.0 2.16]) in
  // the page's pixels at 96 dots per inch, y down.
  const double px = 96.0 / 72.0;
  int linkX = (int)std::lround((2.83 + 19.0) / 2 * px);
  int linkY = (int)std::lround((hpt - (1.0 + 2.16) / 2) * px);
  int linkBottom = (int)std::ceil((hpt - 1.0) * px);

  char dir[] = "/tmp/ui-gallery-document-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  // The page starts at (20, 20); the drag moves it up by 600 pixels.
  int pageY = 20 - 600;
  std::string script = folder + "/script";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "100 wait idle 60000\n"
          "+100 screenshot %s/start.png\n"
          "+4800 touch down 0 300 300\n"
          "+4850 touch up 0 300 300\n"
          "+5000 touch down 0 500 700\n"
          "+5050 touch move 0 500 500\n"
          "+5100 touch move 0 500 300\n"
          "+5150 touch move 0 500 100\n"
          "+5200 touch up 0 500 100\n"
          "+5300 wait idle 60000\n"
          "+100 screenshot %s/dragged.png\n"
          "+400 touch down 0 %d %d\n"
          "+450 touch up 0 %d %d\n"
          "+600 touch down 0 %d %d\n"
          "+650 touch up 0 %d %d\n"
          "+800 touch down 0 %d %d\n"
          "+850 touch up 0 %d %d\n"
          "+1200 exit\n",
          folder.c_str(), folder.c_str(), 20 + linkX, pageY + linkY, 20 + linkX, pageY + linkY,
          20 + linkX, pageY + linkBottom + 5, 20 + linkX, pageY + linkBottom + 5, 20 + linkX,
          pageY + linkBottom + 20, 20 + linkX, pageY + linkBottom + 20);
  fclose(f);
  OpenHarness_Copy copy(KELDA_CORPUS_DIR, {"pdf"}); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=document", "KELDA_DIRECTORY=" + copy.folder + "/pdf",
                                  "KELDA_GALLERY_DOCUMENT=mixedfonts.pdf"});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  std::vector<std::string> lines = documentLines(run.out);
  ASSERT_GE(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[0], "load 0");
  int w = 0, h = 0;
  ASSERT_EQ(sscanf(lines[1].c_str(), "page %d %d", &w, &h), 2) << lines[1];
  EXPECT_NEAR(w, wpt * px, 1.0);
  EXPECT_NEAR(h, hpt * px, 1.0);
  EXPECT_EQ(lines[2].rfind("no link", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], "drag 20 " + std::to_string(pageY));
  // On the link's text: a link (0x80000) over editable text (0x10000); 5
  // pixels below the link alone, still found.
  EXPECT_EQ(lines[4], "link http://www.tcpdf.org kind 90000");
  EXPECT_EQ(lines[5], "link http://www.tcpdf.org kind 80000");
  EXPECT_EQ(lines[6].rfind("no link", 0), 0u) << lines[6];
  // What a reader sees: the page as pdftoppm draws it at 96 dots per inch,
  // at (20, 20) and after the drag 600 pixels higher, below and right of
  // the rulers.
  OpenHarness_Image start, dragged, reference;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/start.png", &start));
  ASSERT_TRUE(OpenHarness_readPng(folder + "/dragged.png", &dragged));
  std::string command = "pdftoppm -r 96 -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" +
                        folder + "/reference' 2>/dev/null";
  if (system(command.c_str()) == 0 && OpenHarness_readPng(folder + "/reference.png", &reference)) {
    EXPECT_GT(inkAgreement(start, reference, 20, 20, 24, 24, start.width, start.height), 0.9);
    EXPECT_GT(inkAgreement(dragged, reference, 20, pageY, 24, 24, dragged.width, dragged.height),
              0.9);
    // Before the drag the page's top (its title) is on screen, after it its
    // foot: the two pictures differ where the page moved.
    EXPECT_LT(inkAgreement(dragged, reference, 20, 20, 24, 24, dragged.width, dragged.height), 0.5);
  }
  EXPECT_EQ(start.at(700, 700), 0xFFFFFFu) << "the page";
  for (const OpenHarness_Image *image : {&start, &dragged}) {
    // The rulers' strips along the top and the left, and their corner.
    for (auto [x, y] : {std::pair{300, 10}, std::pair{10, 300}, std::pair{10, 10}})
      EXPECT_TRUE(OpenHarness_nearColour(image->at(x, y), 0xB0C0C9))
          << x << "," << y << ": " << std::hex << image->at(x, y);
  }
  EXPECT_EQ(dragged.at(700, 700), start.at(900, 700)) << "the viewer below the dragged page";
  fs::remove_all(folder);
}

// A word-processing document's page takes the size its section gives
// (twips at 96 dots per inch); a spreadsheet's page is laid out from its
// cells, and its rulers label the columns and rows. Each page is drawn.
TEST(UiGalleryDocument, WordAndSpreadsheetPagesTakeTheirSizes) {
  struct Case {
    const char *folder, *file;
    int width, height; // 0: only drawn, with labelled rulers
  } cases[] = {{"docx", "Bug54771a.docx", 12240 * 96 / 1440, 15840 * 96 / 1440},
               {"docx", "Styles.docx", (11906 * 96 + 720) / 1440, (16838 * 96 + 720) / 1440},
               {"xlsx", "SampleSS.xlsx", 0, 0}};
  for (const Case &c : cases) {
    fs::path file = fs::path(KELDA_CORPUS_DIR) / c.folder / c.file;
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
    char dir[] = "/tmp/ui-gallery-document-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string folder = dir;
    std::string script = folder + "/script";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "100 wait idle 60000\n+100 screenshot %s/page.png\n+100 exit\n", folder.c_str());
    fclose(f);
    OpenHarness_Copy copy(file.parent_path().string()); // the viewer writes into its file folder
    ASSERT_FALSE(copy.folder.empty());
    ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                   {"KELDA_GALLERY=document", "KELDA_DIRECTORY=" + copy.folder,
                                    std::string("KELDA_GALLERY_DOCUMENT=") + c.file});
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
    std::vector<std::string> lines = documentLines(run.out);
    ASSERT_GE(lines.size(), 2u) << run.out;
    EXPECT_EQ(lines[0], "load 0") << c.file;
    int w = 0, h = 0;
    ASSERT_EQ(sscanf(lines[1].c_str(), "page %d %d", &w, &h), 2) << lines[1];
    OpenHarness_Image page;
    ASSERT_TRUE(OpenHarness_readPng(folder + "/page.png", &page));
    if (c.width != 0) {
      EXPECT_NEAR(w, c.width, 1) << c.file;
      EXPECT_NEAR(h, c.height, 1) << c.file;
    } else {
      EXPECT_GT(w, 100) << c.file;
      EXPECT_GT(h, 100) << c.file;
      // Row labels in the vertical ruler, column labels in the horizontal one.
      int dark = 0;
      for (int y = 20; y < 400; y++)
        for (int x = 2; x < 18; x++) dark += (page.at(x, y) & 0xFF) < 0x60;
      EXPECT_GT(dark, 50) << "row labels";
      dark = 0;
      for (int y = 2; y < 18; y++)
        for (int x = 40; x < 600; x++) dark += (page.at(x, y) & 0xFF) < 0x60;
      EXPECT_GT(dark, 30) << "column labels";
    }
    // The page is drawn: white paper with something on it.
    EXPECT_EQ(page.at(20 + w / 2, 20 + 4), 0xFFFFFFu) << c.file;
    fs::remove_all(folder);
  }
}

} // namespace
