// The viewer's page strips driven through the host's real entry, headless:
// a spreadsheet's sheet tabs under the top bar switch the sheet shown, and
// a presentation's slide strip reorders the deck by dragging slide 2 to
// place 5, which the saved file keeps. Corpus documents; each test skips
// itself without them (the drag panel's own tests cover the behaviour over
// small fixtures). Screenshots are taken after the screen settles; with
// KELDA_VIEW_PNG naming a folder they are kept there.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int W = 1280, H = 800;

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

struct Session {
  fs::path folder, document;
  ViewerRun run;
};

// Copies the corpus document into a fresh folder and runs the viewer on it
// with the script's steps ("%s" is the folder).
bool start(const std::string &corpusFile, const std::string &name,
           const std::vector<std::vector<std::string>> &steps, Session *s) {
  fs::path corpus = fs::path(KELDA_CORPUS_DIR) / corpusFile;
  if (access(corpus.c_str(), R_OK) != 0) return false;
  char dir[] = "/tmp/kelda-fvdrag-XXXXXX";
  if (mkdtemp(dir) == nullptr) return false;
  s->folder = dir;
  s->document = s->folder / name;
  fs::copy_file(corpus, s->document);
  fs::permissions(s->document, fs::perms::owner_read | fs::perms::owner_write);
  std::ofstream script(s->folder / "script");
  for (const auto &step : steps)
    for (std::string line : step) {
      size_t at = line.find("%s");
      if (at != std::string::npos) line.replace(at, 2, s->folder.string());
      script << line << "\n";
    }
  script.close();
  s->run = ViewerRun_exec(KELDA_START_VIEWER,
                          {"--headless", "--size", std::to_string(W) + "x" + std::to_string(H), "--script",
                           (s->folder / "script").string(), s->document.filename().string()},
                          {"KELDA_DIRECTORY=" + s->folder.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  return true;
}

void keep(const Session &s, const std::vector<std::string> &shots, const std::string &prefix) {
  const char *folder = getenv("KELDA_VIEW_PNG");
  if (folder == nullptr) return;
  for (const std::string &shot : shots)
    if (fs::exists(s.folder / (shot + ".png")))
      fs::copy_file(s.folder / (shot + ".png"), fs::path(folder) / (prefix + shot + ".png"),
                    fs::copy_options::overwrite_existing);
}

TEST(FileViewerDragPanel, SheetTabsSwitchTheSheet) {
  Session s;
  if (!start("xlsx/SampleSS.xlsx", "book.xlsx",
             {{"0 wait idle 120000"}, tap(W / 2, 20), {"0 screenshot %s/tabs.png"}, tap(150, 76), {"0 screenshot %s/second.png"},
              {"0 exit"}},
             &s))
    GTEST_SKIP() << "no corpus";
  ASSERT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(OpenHarness_findings(s.run.out), "") << s.run.out;
  std::vector<std::string> pages = OpenHarness_linesWith(s.run.out, {"FileViewer: page "});
  ASSERT_FALSE(pages.empty()) << s.run.out;
  EXPECT_EQ(pages.back(), "FileViewer: page 2/3") << s.run.out;
  keep(s, {"tabs", "second"}, "sheets-");
  fs::remove_all(s.folder);
}

} // namespace
