// The dashboard's timeline of recent documents through the host's own
// entry, headless, on a fixed clock, with the document information view
// on: the timeline tile shows two documents on the time line's front band,
// each with the picture its index row holds; a tap on the newer slides its
// information view in, a tap on its current page opens it (which records
// the first page's picture in the index), and the back key closes it and
// brings the timeline back. Its entry then shows that page: paper with
// black type, where an unread picture would leave a grey placeholder. The
// entry lying at the panel's left edge keeps its name whole.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int64_t Clock = 1797000000;   // the fixed wall clock (2026-12-10)
const uint32_t Placeholder = 0x777777; // the grey of a thumbnail that could not be shown
const uint32_t Caption = 0xF2F4F6;  // a timeline entry's name
const int TimelineX = 512, TimelineY = 660; // the dashboard's timeline tile
// The front band of the time line: its entries' pictures, then their names.
const int PicturesTop = 430, PicturesBottom = 630, CaptionTop = 636, CaptionBottom = 660;
// The report's entry (the newer) on the front band, the letter's left of
// it, at the panel's left edge.
const int ReportX = 320, EntryY = 540, LeftEdgeEnd = 200;

// One page of black type, large, on white paper.
std::string typedPage() {
  std::string body;
  for (const char *line : {"Timeline", "thumbnail", "first page"})
    body += std::string("<w:p><w:r><w:rPr><w:sz w:val=\"96\"/></w:rPr><w:t>") + line + "</w:t></w:r></w:p>";
  return MadeDocuments_wordPackage(body);
}

int countNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += OpenHarness_nearColour(image.at(x, y), colour);
  return n;
}

// Black type: every channel darker than the panel around the entries.
int ink(const OpenHarness_Image &image, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) {
      uint32_t c = image.at(x, y);
      n += (c >> 16 & 0xFF) < 40 && (c >> 8 & 0xFF) < 40 && (c & 0xFF) < 40;
    }
  return n;
}

// The first and last columns holding caption-coloured pixels in the rows
// [top, bottom) between columns x0 and x1; -1, -1 when there are none.
std::pair<int, int> captionColumns(const OpenHarness_Image &image, int x0, int x1, int top, int bottom) {
  int first = -1, last = -1;
  for (int x = x0; x < x1; x++)
    for (int y = top; y < bottom; y++)
      if (OpenHarness_nearColour(image.at(x, y), Caption)) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

void touch(std::string &s, int *t, int x, int y) {
  s += std::to_string(++*t) + " touch down 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  s += std::to_string(++*t) + " touch up 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

void shot(std::string &s, int *t, const fs::path &png) {
  s += std::to_string(++*t) + " wait idle 60000\n" + std::to_string(*t) + " screenshot " + png.string() + "\n";
}

class TimelineRoad : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-timeline-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    root = folder / "files";
    documents = root / "home" / "Documents";
    fs::create_directories(documents);
    fs::create_directories(root / "home" / ".config" / "kelda");
    fs::create_directories(root / "home" / ".local" / "share" / "kelda");
    std::ofstream(documents / "report.docx", std::ios::binary) << typedPage();
    std::ofstream(documents / "letter.docx", std::ios::binary) << MadeDocuments_wordPackage("<w:p/>");
    // The report edited a day before the clock, the letter three.
    for (auto [name, days] : {std::pair{"report.docx", 1}, std::pair{"letter.docx", 3}})
      ASSERT_EQ(system(("touch -d @" + std::to_string(Clock - days * 86400) + " '" + (documents / name).string() + "'")
                           .c_str()),
                0);
  }
  void TearDown() override {
    std::error_code ignored;
    if (getenv("KELDA_TIMELINE_KEEP") == nullptr) fs::remove_all(folder, ignored);
  }
  ViewerRun run(const std::string &script, bool infoView = true) {
    std::ofstream(folder / "script") << script;
    std::vector<std::string> env = {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                                    "KELDA_DIRECTORY=" + root.string(),
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
    if (infoView) env.push_back("KELDA_START_INFO_VIEW=1");
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()}, env);
  }
  // The first two bytes of the report's picture in the index, in hex.
  std::string reportThumbnailStart() {
    std::string query = "/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" +
                        (root / "home" / ".config" / "kelda" / "files.db").string() +
                        "'); print(c.execute(\\\"SELECT hex(substr(thumb, 1, 2)) FROM Thumbnail JOIN File ON "
                        "File.id = Thumbnail.file_id WHERE name = 'report.docx'\\\").fetchone()[0])\"";
    FILE *p = popen(query.c_str(), "r");
    if (p == nullptr) return "";
    char line[64] = {};
    if (fgets(line, sizeof line, p) == nullptr) line[0] = 0;
    pclose(p);
    return line;
  }
  fs::path folder, root, documents;
};

TEST_F(TimelineRoad, AClosedDocumentsEntryShowsItsFirstPage) {
  // The first run shows the timeline and opens the report's information
  // view, whose trace tells where its current page lies.
  int t = 0;
  std::string script = std::to_string(++t) + " wait idle 60000\n";
  touch(script, &t, TimelineX, TimelineY);
  shot(script, &t, folder / "before.png");
  touch(script, &t, ReportX, EntryY);
  shot(script, &t, folder / "info.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun first = run(script);
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  EXPECT_EQ(OpenHarness_findings(first.out), "") << first.out;
  std::smatch at;
  ASSERT_TRUE(std::regex_search(first.out, at, std::regex(R"(Start: info view preview \d+ \d+ strip (\d+) (\d+))")))
      << first.out;
  OpenHarness_Image before;
  ASSERT_TRUE(OpenHarness_readPng((folder / "before.png").string(), &before)) << first.out;

  // The second opens the report from its current page, closes it with the
  // back key and looks at the timeline again.
  t = 0;
  script = std::to_string(++t) + " wait idle 60000\n";
  touch(script, &t, TimelineX, TimelineY);
  script += std::to_string(++t) + " wait idle 60000\n";
  touch(script, &t, ReportX, EntryY);
  script += std::to_string(++t) + " wait idle 60000\n";
  touch(script, &t, std::stoi(at[1]), std::stoi(at[2]));
  shot(script, &t, folder / "document.png");
  script += std::to_string(++t) + " key down 0xF01B\n";
  script += std::to_string(++t) + " key up 0xF01B\n";
  shot(script, &t, folder / "after.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun second = run(script);
  ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.out;
  EXPECT_EQ(OpenHarness_findings(second.out), "") << second.out;
  EXPECT_NE(second.out.find("FileViewer: loaded file://localhost/home/Documents/report.docx"), std::string::npos)
      << second.out;
  // The index holds the report's first page, a JPEG picture.
  EXPECT_EQ(reportThumbnailStart(), "FFD8\n");
  OpenHarness_Image after;
  ASSERT_TRUE(OpenHarness_readPng((folder / "after.png").string(), &after)) << second.out;

  // Every entry shows the picture its index row holds, never the grey
  // placeholder (a few of its shades are anti-aliased edges).
  for (const OpenHarness_Image *image : {&before, &after})
    EXPECT_LT(countNear(*image, Placeholder, 0, PicturesTop, LeftEdgeEnd + 220, PicturesBottom), 1000)
        << (image == &before ? "before" : "after");
  // Closed, the report shows its first page: paper with black type, where
  // the picture the explorer gave it before showed no type.
  const int x0 = ReportX - 110, x1 = ReportX + 110;
  EXPECT_LT(ink(before, x0, PicturesTop, x1, PicturesBottom), 10);
  EXPECT_GT(ink(after, x0, PicturesTop, x1, PicturesBottom), 40);
  EXPECT_GT(countNear(after, 0xFFFFFF, x0, PicturesTop, x1, PicturesBottom), 10000);
  // The letter, the entry at the left edge, keeps its whole name there.
  for (const OpenHarness_Image *image : {&before, &after}) {
    auto [first, last] = captionColumns(*image, 0, LeftEdgeEnd, CaptionTop, CaptionBottom);
    EXPECT_GT(first, 2) << (image == &before ? "before" : "after");
    EXPECT_GT(last - first, 30) << (image == &before ? "before" : "after");
  }
}

// Without the information view a tap on the entry opens the document at
// once; its load records the first page, so once the back key has closed
// it the entry shows paper with black type.
TEST_F(TimelineRoad, ADocumentOpenedFromItsEntryLeavesItsFirstPageThere) {
  int t = 0;
  std::string script = std::to_string(++t) + " wait idle 60000\n";
  touch(script, &t, TimelineX, TimelineY);
  shot(script, &t, folder / "before.png");
  touch(script, &t, ReportX, EntryY);
  shot(script, &t, folder / "document.png");
  script += std::to_string(++t) + " key down 0xF01B\n";
  script += std::to_string(++t) + " key up 0xF01B\n";
  shot(script, &t, folder / "after.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script, false);
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  ASSERT_NE(r.out.find("FileViewer: loaded file://localhost/home/Documents/report.docx"), std::string::npos) << r.out;
  EXPECT_EQ(reportThumbnailStart(), "FFD8\n");
  OpenHarness_Image before, after;
  ASSERT_TRUE(OpenHarness_readPng((folder / "before.png").string(), &before)) << r.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "after.png").string(), &after)) << r.out;
  const int x0 = ReportX - 110, x1 = ReportX + 110;
  EXPECT_LT(ink(before, x0, PicturesTop, x1, PicturesBottom), 10);
  EXPECT_GT(ink(after, x0, PicturesTop, x1, PicturesBottom), 40);
}

} // namespace
