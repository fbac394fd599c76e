// The explorer screen's file operations through the host's own entry,
// headless, on a fixed clock, over a generated folder. This host's pointer
// layer sends the explorer's entries no long presses and the popup's
// options take no taps here,
// so the start glue holds the entry and chooses the popup's option
// (KELDA_START_EXPLORER_HOLD, KELDA_START_EXPLORER_OPTION); everything after
// is taps and typed keys on the name field and the blade, whose option
// places the glue reports.
//
// Rename: the same name first (message 39, nothing moves), then the name
// with ".bak" typed after it; the file and the index follow. Copy: the
// blade's listing goes into another folder and paste copies the file
// there.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int64_t Clock = 1797000000; // the fixed wall clock (2026-12-10)
const uint32_t Field = 0xF2F4F7;  // the name field's background
// The first cell of a listing under the bars (home: my documents), its
// centre.
const int FirstX = 168, FirstY = 156;

class ExplorerFiles : public ::testing::Test {
protected:
  void SetUp() override {
    char dir[] = "/tmp/kelda-explorer-files-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
    root = folder / "files";
    documents = root / "home" / "Documents";
    fs::create_directories(documents / "Other");
    fs::create_directories(root / "home" / ".config" / "kelda");
    std::ofstream(documents / "notes.txt") << "notes\n";
    std::ofstream(documents / "letter.txt") << "letter\n";
  }
  void TearDown() override {
    if (getenv("KELDA_EXPLORER_KEEP") == nullptr) fs::remove_all(folder);
  }
  // Runs the script with the entry held and the popup's option chosen.
  ViewerRun run(const std::string &script, int option) {
    std::ofstream(folder / "script") << script;
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                          {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                           "KELDA_DIRECTORY=" + root.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_EXPLORER_HOLD=2",
                           "KELDA_START_EXPLORER_OPTION=" + std::to_string(option)});
  }
  // The blade options the glue reported: id → centre.
  static std::map<int, std::pair<int, int>> bladeOptions(const std::string &out) {
    std::map<int, std::pair<int, int>> options;
    std::regex line(R"(Explorer: blade option (\d+) (-?\d+) (-?\d+) (\d+) (\d+))");
    for (std::sregex_iterator i(out.begin(), out.end(), line), end; i != end; ++i)
      options[std::stoi((*i)[1])] = {std::stoi((*i)[2]) + std::stoi((*i)[4]) / 2,
                                     std::stoi((*i)[3]) + std::stoi((*i)[5]) / 2};
    return options;
  }
  // The names the index holds for a folder of the generated tree.
  std::vector<std::string> indexed(const std::string &path) {
    std::string query = "/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" +
                        (root / "home" / ".config" / "kelda" / "files.db").string() +
                        "'); print('\\n'.join(sorted(r[0] for r in c.execute(\\\"SELECT name FROM File JOIN "
                        "Directory USING (dir_id) WHERE path = 'file://localhost" +
                        path + "'\\\"))))\"";
    FILE *p = popen(query.c_str(), "r");
    std::vector<std::string> names;
    char line[512];
    while (p != nullptr && fgets(line, sizeof line, p) != nullptr) {
      std::string s = line;
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      if (!s.empty()) names.push_back(s);
    }
    if (p != nullptr) pclose(p);
    return names;
  }
  fs::path folder, root, documents;
};

void tap(std::string &s, int *t, int x, int y) {
  s += std::to_string(++*t) + " touch down 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  s += std::to_string(++*t) + " touch up 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
void shot(std::string &s, int *t, const fs::path &png) {
  s += std::to_string(++*t) + " wait idle 30000\n" + std::to_string(*t) + " screenshot " + png.string() + "\n";
}

TEST_F(ExplorerFiles, RenameRefusesTheSameNameThenTakesATypedOne) {
  // A first run only to learn where the blade's options are.
  int t = 0;
  std::string probe;
  shot(probe, &t, folder / "start.png");
  tap(probe, &t, FirstX, FirstY); // my documents; the glue holds notes.txt and chooses rename
  shot(probe, &t, folder / "blade.png");
  probe += std::to_string(++t) + " exit\n";
  ViewerRun first = run(probe, 82);
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto options = bladeOptions(first.out);
  ASSERT_EQ(options.count(135), 1u) << first.out;
  OpenHarness_Image blade;
  ASSERT_TRUE(OpenHarness_readPng((folder / "blade.png").string(), &blade));
  // The name field shows above the listing, the blade at the bottom.
  EXPECT_TRUE(OpenHarness_nearColour(blade.at(600, 150), Field)) << std::hex << blade.at(600, 150);
  EXPECT_FALSE(OpenHarness_nearColour(blade.at(options[135].first, options[135].second), Field));

  t = 0;
  std::string script;
  shot(script, &t, folder / "start.png");
  tap(script, &t, FirstX, FirstY);
  shot(script, &t, folder / "blade.png");
  tap(script, &t, options[135].first, options[135].second); // the name unchanged
  shot(script, &t, folder / "same.png");
  tap(script, &t, 600, 150); // the name field
  shot(script, &t, folder / "field.png");
  // The keys a moment after the field took the focus and the keyboard came up.
  t += 1000;
  for (char c : std::string(".bak")) {
    script += std::to_string(++t) + " key down " + c + "\n";
    script += std::to_string(++t) + " key up " + c + "\n";
  }
  shot(script, &t, folder / "typed.png");
  tap(script, &t, options[135].first, options[135].second);
  shot(script, &t, folder / "renamed.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script, 82);
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "still busy when the wait for idle ended"), 0) << r.out;
  EXPECT_FALSE(fs::exists(documents / "notes.txt"));
  EXPECT_TRUE(fs::exists(documents / "notes.txt.bak"));
  EXPECT_TRUE(fs::exists(documents / "letter.txt"));
  EXPECT_EQ(indexed("/home/Documents"), (std::vector<std::string>{"Other", "letter.txt", "notes.txt.bak"}));
  OpenHarness_Image same, renamed;
  ASSERT_TRUE(OpenHarness_readPng((folder / "same.png").string(), &same));
  ASSERT_TRUE(OpenHarness_readPng((folder / "renamed.png").string(), &renamed));
  // The same name: a message over the window and the flow still open.
  EXPECT_TRUE(OpenHarness_nearColour(same.at(600, 150), Field));
  // Renamed: the flow has ended, the listing is back where the field was.
  EXPECT_FALSE(OpenHarness_nearColour(renamed.at(600, 150), Field));
  EXPECT_FALSE(OpenHarness_nearColour(renamed.at(options[135].first, options[135].second - 20),
                                      blade.at(options[135].first, options[135].second - 20)));
}

TEST_F(ExplorerFiles, CopyGoesIntoAnotherFolder) {
  int t = 0;
  std::string probe;
  shot(probe, &t, folder / "start.png");
  tap(probe, &t, FirstX, FirstY);
  shot(probe, &t, folder / "blade.png");
  probe += std::to_string(++t) + " exit\n";
  ViewerRun first = run(probe, 78);
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto options = bladeOptions(first.out);
  ASSERT_EQ(options.count(132), 1u) << first.out;

  t = 0;
  std::string script;
  shot(script, &t, folder / "start.png");
  tap(script, &t, FirstX, FirstY);
  shot(script, &t, folder / "blade.png");
  // The copy blade's listing shows folders only, under the name field:
  // Other is its first cell.
  tap(script, &t, FirstX, 220);
  shot(script, &t, folder / "other.png");
  tap(script, &t, options[132].first, options[132].second);
  shot(script, &t, folder / "copied.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script, 78);
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_TRUE(fs::exists(documents / "notes.txt"));
  ASSERT_TRUE(fs::exists(documents / "Other" / "notes.txt"));
  std::ifstream in(documents / "Other" / "notes.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "notes\n");
  EXPECT_EQ(indexed("/home/Documents/Other"), (std::vector<std::string>{"notes.txt"}));
}

} // namespace
