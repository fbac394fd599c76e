// The UI gallery's "file viewer" screen run headless: a file-viewer control
// made through its UE2 handle fills the window beside a page control; the
// document's outcome, a drag's pan events, a zoom's zoom events, a search,
// a copy and paste through a clip and the page control's page all come
// back as the handle's events and results.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> viewerLines(const std::string &out) {
  std::vector<std::string> lines = OpenHarness_linesWith(out, {"Gallery: fileviewer "});
  for (std::string &line : lines) line.erase(0, 20);
  return lines;
}

bool has(const std::vector<std::string> &lines, const std::string &prefix) {
  for (const std::string &l : lines)
    if (l.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

void runScreen(const fs::path &folder, const std::string &file) {
  std::string script = (folder / "script").string();
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f,
          "3000 wait idle 30000\n"
          "3100 screenshot %s/before.png\n"
          "3200 touch down 0 300 300\n"
          "3300 touch move 0 280 260\n"
          "3400 touch move 0 260 220\n"
          "3500 touch up 0 260 220\n"
          "4500 wait idle 30000\n"
          "4600 screenshot %s/after.png\n"
          "4700 key down 122\n"
          "4800 key up 122\n"
          "5000 key down 102\n"
          "5100 key up 102\n"
          "5500 wait idle 30000\n"
          "5600 key down 99\n"
          "5700 key up 99\n"
          "5800 key down 112\n"
          "5900 key up 112\n"
          "6500 wait idle 30000\n"
          "7000 exit\n",
          folder.c_str(), folder.c_str());
  fclose(f);
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=fileviewer", "KELDA_DIRECTORY=" + fs::path(file).parent_path().string(),
                                  "KELDA_GALLERY_FILE=" + fs::path(file).filename().string(),
                                  "KELDA_GALLERY_SEARCH=fox"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  std::vector<std::string> lines = viewerLines(run.out);
  ASSERT_FALSE(lines.empty()) << run.out;
  EXPECT_EQ(lines.front(), "ready") << run.out;
  for (const std::string &l : lines) EXPECT_EQ(l.find("failed"), std::string::npos) << l;
  // The document's outcome reaches the handler: loaded, or a load error.
  EXPECT_TRUE(has(lines, "loaded pages ") || has(lines, "error ")) << run.out;
  // The drag pans: pan events from its start (0x10003) to its end (0x10006).
  EXPECT_TRUE(has(lines, "pan ")) << run.out;
  bool started = false, ended = false;
  for (const std::string &l : lines) {
    if (l.compare(0, 4, "pan ") != 0) continue;
    started = started || l.find(" 65539") == l.size() - 6;
    ended = ended || l.find(" 65542") == l.size() - 6;
  }
  EXPECT_TRUE(started && ended) << run.out;
  // The zoom to 150 % comes back with its value.
  EXPECT_TRUE(has(lines, "zoom 98304 ")) << run.out;
  EXPECT_TRUE(has(lines, "copy 0")) << run.out;
  EXPECT_TRUE(has(lines, "paste 0")) << run.out;
  EXPECT_TRUE(has(lines, "page control ")) << run.out;

  OpenHarness_Image before, after;
  ASSERT_TRUE(OpenHarness_readPng((folder / "before.png").string(), &before)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng((folder / "after.png").string(), &after)) << run.out;
  // The page control's light box right of the file viewer; the viewer
  // fills the rest of the window.
  int w = before.width;
  uint32_t box = before.at(w - 110, 100), view = before.at(100, 400);
  EXPECT_GT(box & 0xFF, 0xD0u) << std::hex << box;
  EXPECT_NE(view, box);
  EXPECT_EQ(after.width, before.width);
}

TEST(UiGalleryFileViewer, AFileViewerControlFillsTheWindowBesideAPageControl) {
  char dir[] = "/tmp/ui-gallery-fv-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::ofstream(folder / "small.txt") << "The quick brown fox jumps over the lazy dog.\n"
                                         "A second line: the fox again.\n";
  runScreen(folder, (folder / "small.txt").string());
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) fs::remove_all(folder);
}

TEST(UiGalleryFileViewer, CorpusDocumentsOpenInTheControl) {
  fs::path corpus = KELDA_CORPUS_DIR;
  std::vector<fs::path> files = {corpus / "txt" / "ascii.txt", corpus / "pdf" / "mixedfonts.pdf"};
  bool any = false;
  for (const fs::path &file : files) {
    if (!fs::exists(file)) continue;
    any = true;
    char dir[] = "/tmp/ui-gallery-fv-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    SCOPED_TRACE(file.string());
    runScreen(dir, file.string());
    if (getenv("KELDA_GALLERY_KEEP") == nullptr) fs::remove_all(dir);
  }
  if (!any) GTEST_SKIP() << "no corpus";
}

} // namespace
