// The explorer screen's file operations through the host's own entry,
// headless, on a fixed clock, over a generated folder, driven by touches
// and typed keys alone: a long press on a document (touch down, wait until
// idle, which lasts past the hold time, touch up) brings the action popup,
// a tap on its option the blade. The glue reports where the popup's and
// the blade's options are.
//
// Rename: the same name first (message 39, nothing moves), then the name
// with ".bak" typed after it; the file and the index follow. Copy: the
// blade's listing goes into another folder and paste copies the file
// there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/dashboard_road.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

const int64_t Clock = 1797000000; // the fixed wall clock (2026-12-10)
const uint32_t Field = 0xF2F4F7;  // the name field's background
// The first cell of a listing under the bars (home: my documents), its
// centre; the third (in the documents folder: notes.txt).
const int FirstX = 168, FirstY = 156;
const int NotesX = 856, NotesY = 156;
// The question's sheet along the bottom of the 1024 × 768 screen: its
// first button ("Yes") the rightmost, the second ("No") left of it.
const int YesX = 1024 - 16 - 70, NoX = YesX - 156, AnswerY = 768 - 16 - 22;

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
  ViewerRun run(const std::string &script) {
    std::ofstream(folder / "script") << script;
    return ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()},
                          {"HOME=/home", "TZ=UTC", "KELDA_FIXED_TIME=" + std::to_string(Clock),
                           "KELDA_DIRECTORY=" + root.string(),
                           std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_EXPLORER_TRACE=1"});
  }
  // The blade options the glue reported: id → centre.
  static std::map<int, std::pair<int, int>> options(const std::string &out, const std::string &what) {
    std::map<int, std::pair<int, int>> options;
    std::regex line("Explorer: " + what + R"( option (\d+) (-?\d+) (-?\d+) (\d+) (\d+))");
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
  // The rows of a query on the index, one a line, columns split by "|".
  std::string index(const std::string &sql) {
    std::ofstream(folder / "query.py") << "import sqlite3\nc = sqlite3.connect('"
                                       << (root / "home" / ".config" / "kelda" / "files.db").string()
                                       << "')\nfor r in c.execute(\"\"\"" << sql
                                       << "\"\"\"):\n    print('|'.join(str(v) for v in r))\n";
    FILE *p = popen(("/usr/bin/python3 " + (folder / "query.py").string()).c_str(), "r");
    std::string out;
    char line[512];
    while (p != nullptr && fgets(line, sizeof line, p) != nullptr) out += line;
    if (p != nullptr) pclose(p);
    return out;
  }
  // A file's index rows: its File row's id and creation time, and how many
  // Document and Thumbnail rows it has.
  std::string history(const std::string &name) {
    return index("SELECT id, createTime, (SELECT count(*) FROM Document WHERE file_id = id), (SELECT count(*) FROM "
                 "Thumbnail WHERE file_id = id) FROM File WHERE name = '" + name + "'");
  }
  // Document, Thumbnail and Image rows whose file is not in the index.
  std::string orphans() {
    return index("SELECT 'Document', file_id FROM Document WHERE file_id NOT IN (SELECT id FROM File) UNION ALL "
                 "SELECT 'Thumbnail', file_id FROM Thumbnail WHERE file_id NOT IN (SELECT id FROM File) UNION ALL "
                 "SELECT 'Image', file_id FROM Image WHERE file_id NOT IN (SELECT id FROM File)");
  }
  fs::path folder, root, documents;
};

void tap(std::string &s, int *t, int x, int y) {
  s += std::to_string(++*t) + " touch down 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  s += std::to_string(++*t) + " touch up 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
// A long press: the wait for idle lasts until the hold time has run out
// and what it brought has settled.
void hold(std::string &s, int *t, int x, int y) {
  s += std::to_string(++*t) + " touch down 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
  s += std::to_string(++*t) + " wait idle 30000\n";
  s += std::to_string(++*t) + " touch up 0 " + std::to_string(x) + " " + std::to_string(y) + "\n";
}
void shot(std::string &s, int *t, const fs::path &png) {
  s += std::to_string(++*t) + " wait idle 30000\n" + std::to_string(*t) + " screenshot " + png.string() + "\n";
}

// From the dashboard into my documents, a long press on notes.txt; with an option (its
// centre) a tap on it as well.
std::string toPopup(int *t, const fs::path &folder, const std::pair<int, int> *option = nullptr) {
  std::string s = DashboardRoad_toExplorer(t);
  shot(s, t, folder / "start.png");
  tap(s, t, FirstX, FirstY);
  shot(s, t, folder / "listing.png");
  hold(s, t, NotesX, NotesY);
  shot(s, t, folder / "popup.png");
  if (option != nullptr) {
    tap(s, t, option->first, option->second);
    shot(s, t, folder / "blade.png");
  }
  return s;
}

TEST_F(ExplorerFiles, ALongPressShowsThePopupOverTheListing) {
  // The popup over the listing, below the held entry: its three options
  // take the place of the listing's background there.
  int t = 0;
  std::string probe = toPopup(&t, folder) + std::to_string(++t) + " exit\n";
  ViewerRun first = run(probe);
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto popup = options(first.out, "popup");
  ASSERT_EQ(popup.size(), 3u) << first.out;
  OpenHarness_Image listing, shown;
  ASSERT_TRUE(OpenHarness_readPng((folder / "listing.png").string(), &listing));
  ASSERT_TRUE(OpenHarness_readPng((folder / "popup.png").string(), &shown));
  for (auto &[id, centre] : popup) {
    EXPECT_GT(centre.second, NotesY) << id;
    EXPECT_NE(shown.at(centre.first, centre.second), listing.at(centre.first, centre.second)) << id;
  }
  // Nothing opened: the press was a hold, not a tap.
  EXPECT_EQ(OpenHarness_count(first.out, "FileViewer: loading"), 0) << first.out;

}

TEST_F(ExplorerFiles, RenameRefusesTheSameNameThenTakesATypedOne) {
  // Runs only to learn where the popup's and the blade's options are.
  int t = 0;
  ViewerRun first = run(toPopup(&t, folder) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto popup = options(first.out, "popup");
  ASSERT_EQ(popup.count(82), 1u) << first.out;
  t = 0;
  ViewerRun second = run(toPopup(&t, folder, &popup[82]) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.out;
  auto blades = options(second.out, "blade");
  ASSERT_EQ(blades.count(135), 1u) << second.out;
  OpenHarness_Image blade;
  ASSERT_TRUE(OpenHarness_readPng((folder / "blade.png").string(), &blade));
  // The name field shows above the listing, the blade at the bottom.
  EXPECT_TRUE(OpenHarness_nearColour(blade.at(600, 150), Field)) << std::hex << blade.at(600, 150);
  EXPECT_FALSE(OpenHarness_nearColour(blade.at(blades[135].first, blades[135].second), Field));

  // The history of notes.txt in the index: a Document and a Thumbnail row.
  std::string before = history("notes.txt");
  ASSERT_NE(before, "");
  EXPECT_NE(before.find("|1|1\n"), std::string::npos) << before;
  t = 0;
  std::string script = toPopup(&t, folder, &popup[82]);
  tap(script, &t, blades[135].first, blades[135].second); // the name unchanged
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
  tap(script, &t, blades[135].first, blades[135].second);
  shot(script, &t, folder / "renamed.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script);
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "still busy when the wait for idle ended"), 0) << r.out;
  EXPECT_FALSE(fs::exists(documents / "notes.txt"));
  EXPECT_TRUE(fs::exists(documents / "notes.txt.bak"));
  EXPECT_TRUE(fs::exists(documents / "letter.txt"));
  EXPECT_EQ(indexed("/home/Documents"), (std::vector<std::string>{"Other", "letter.txt", "notes.txt.bak"}));
  // The renamed file keeps its row, its creation time and its history.
  EXPECT_EQ(history("notes.txt.bak"), before);
  EXPECT_EQ(orphans(), "");
  OpenHarness_Image same, renamed;
  ASSERT_TRUE(OpenHarness_readPng((folder / "same.png").string(), &same));
  ASSERT_TRUE(OpenHarness_readPng((folder / "renamed.png").string(), &renamed));
  // The same name: a message over the window and the flow still open.
  EXPECT_TRUE(OpenHarness_nearColour(same.at(600, 150), Field));
  // Renamed: the flow has ended, the listing is back where the field was.
  EXPECT_FALSE(OpenHarness_nearColour(renamed.at(600, 150), Field));
  EXPECT_FALSE(OpenHarness_nearColour(renamed.at(blades[135].first, blades[135].second - 20),
                                      blade.at(blades[135].first, blades[135].second - 20)));
}

TEST_F(ExplorerFiles, CopyGoesIntoAnotherFolder) {
  int t = 0;
  ViewerRun first = run(toPopup(&t, folder) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto popup = options(first.out, "popup");
  ASSERT_EQ(popup.count(78), 1u) << first.out;
  t = 0;
  ViewerRun second = run(toPopup(&t, folder, &popup[78]) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(second.status) && WEXITSTATUS(second.status) == 0) << second.out;
  auto blades = options(second.out, "blade");
  ASSERT_EQ(blades.count(132), 1u) << second.out;

  t = 0;
  std::string script = toPopup(&t, folder, &popup[78]);
  // The copy blade's listing shows folders only, under the name field:
  // Other is its first cell.
  tap(script, &t, FirstX, 220);
  shot(script, &t, folder / "other.png");
  tap(script, &t, blades[132].first, blades[132].second);
  shot(script, &t, folder / "copied.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script);
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_TRUE(fs::exists(documents / "notes.txt"));
  ASSERT_TRUE(fs::exists(documents / "Other" / "notes.txt"));
  std::ifstream in(documents / "Other" / "notes.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "notes\n");
  EXPECT_EQ(indexed("/home/Documents/Other"), (std::vector<std::string>{"notes.txt"}));
}

// A name typed for a copy or a rename is a name: escapes in it are kept
// as they stand, never decoded into a path ("notes.txt/../../x.txt" would
// be a file one folder up).
TEST_F(ExplorerFiles, ATypedNameWithEscapesIsKeptLiterally) {
  int t = 0;
  ViewerRun first = run(toPopup(&t, folder) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto popup = options(first.out, "popup");
  const std::string typed = "%2f..%2f..%2fx.txt";
  const struct {
    int option, ok; // the popup's option, the blade's button
    bool keepsSource;
  } flows[] = {{78, 132, true}, {82, 135, false}};
  for (const auto &f : flows) {
    SCOPED_TRACE(f.option);
    ASSERT_EQ(popup.count(f.option), 1u) << first.out;
    t = 0;
    ViewerRun probe = run(toPopup(&t, folder, &popup[f.option]) + std::to_string(++t) + " exit\n");
    auto blades = options(probe.out, "blade");
    ASSERT_EQ(blades.count(f.ok), 1u) << probe.out;
    t = 0;
    std::string script = toPopup(&t, folder, &popup[f.option]);
    tap(script, &t, 600, 150); // the name field
    shot(script, &t, folder / "field.png");
    // The keys a moment after the field took the focus, after the name.
    t += 1000;
    for (char c : typed) {
      script += std::to_string(++t) + " key down " + c + "\n";
      script += std::to_string(++t) + " key up " + c + "\n";
    }
    shot(script, &t, folder / "typed.png");
    tap(script, &t, blades[f.ok].first, blades[f.ok].second);
    shot(script, &t, folder / "done.png");
    script += std::to_string(++t) + " exit\n";
    ViewerRun r = run(script);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    // The new file is in the folder, under a name with the escapes in it.
    std::vector<fs::path> made;
    for (const auto &e : fs::directory_iterator(documents))
      if (e.path().filename().string().find("%2f") != std::string::npos) made.push_back(e.path());
    ASSERT_EQ(made.size(), 1u) << r.out;
    EXPECT_EQ(made[0].filename().string().rfind("x.txt"), made[0].filename().string().size() - 5);
    EXPECT_FALSE(fs::exists(root / "home" / "x.txt"));
    EXPECT_FALSE(fs::exists(root / "x.txt"));
    EXPECT_EQ(fs::exists(documents / "notes.txt"), f.keepsSource);
    // Back as it was for the next flow.
    fs::remove(made[0]);
    std::ofstream(documents / "notes.txt") << "notes\n";
  }
}

// A listed file whose name holds escapes opens as itself when tapped, not
// as the path the escapes would spell (a file one folder up).
TEST_F(ExplorerFiles, ATappedNameWithEscapesOpensThatFile) {
  std::ofstream(documents / "%2e%2e%2fvictim.txt") << "listed\n";
  std::ofstream(root / "home" / "victim.txt") << "one folder up\n";
  // Access times long past: a read moves them.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const fs::path &p : {documents / "%2e%2e%2fvictim.txt", root / "home" / "victim.txt"})
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
  auto accessed = [](const fs::path &p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && st.st_atim.tv_sec != 1000000000;
  };
  int t = 0;
  std::string script = DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "start.png");
  tap(script, &t, FirstX, FirstY);
  shot(script, &t, folder / "listing.png");
  // Other, then the files by name: the escaped one is the second cell.
  tap(script, &t, (FirstX + NotesX) / 2, FirstY);
  shot(script, &t, folder / "opened.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script);
  EXPECT_NE(r.out.find("FileViewer: loaded file://localhost/home/Documents/"), std::string::npos) << r.out;
  // Read: the listed file, never the one the escapes spell.
  EXPECT_EQ(accessed(documents / "%2e%2e%2fvictim.txt"), true);
  EXPECT_EQ(accessed(root / "home" / "victim.txt"), false);
  EXPECT_EQ(r.out.find("FileViewer: loaded file://localhost/home/victim.txt"), std::string::npos) << r.out;
}

// A copy into a folder that is a symbolic link: one leading out of the file
// folder takes nothing (the files outside are as they were), one staying
// inside takes the copy.
TEST_F(ExplorerFiles, ACopyFollowsNoLinkOutOfTheFileFolder) {
  int t = 0;
  ViewerRun first = run(toPopup(&t, folder) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto popup = options(first.out, "popup");
  ASSERT_EQ(popup.count(78), 1u) << first.out;
  t = 0;
  ViewerRun second = run(toPopup(&t, folder, &popup[78]) + std::to_string(++t) + " exit\n");
  auto blades = options(second.out, "blade");
  ASSERT_EQ(blades.count(132), 1u) << second.out;
  fs::path outside = folder / "outside", elsewhere = root / "home" / "Elsewhere";
  fs::create_directory(outside);
  fs::create_directory(elsewhere);
  std::ofstream(outside / "kept.txt") << "kept\n";
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "inside" : "outside");
    // The blade's first folder, Other, is a link.
    fs::remove_all(documents / "Other");
    fs::create_directory_symlink(inside ? elsewhere : outside, documents / "Other");
    t = 0;
    std::string script = toPopup(&t, folder, &popup[78]);
    tap(script, &t, FirstX, 220);
    shot(script, &t, folder / "other.png");
    tap(script, &t, blades[132].first, blades[132].second);
    shot(script, &t, folder / "copied.png");
    script += std::to_string(++t) + " exit\n";
    ViewerRun r = run(script);
    ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(fs::exists(elsewhere / "notes.txt"), inside) << r.out;
    EXPECT_TRUE(fs::exists(documents / "notes.txt"));
  }
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(outside)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
}

// A link in my documents that leads out of the file folder leaves the
// folder's other entries listed, and they open; nothing outside is read.
TEST_F(ExplorerFiles, ALinkOutOfTheFileFolderLeavesTheRestListed) {
  fs::path outside = folder / "outside";
  fs::create_directory(outside);
  std::ofstream(outside / "secret.txt") << "Outside the folder.\n";
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (outside / "secret.txt").c_str(), old, 0), 0);
  // Named to come last: Other, letter.txt, notes.txt, then the link.
  fs::create_symlink(outside / "secret.txt", documents / "zz-away.txt");
  int t = 0;
  std::string script = DashboardRoad_toExplorer(&t);
  shot(script, &t, folder / "start.png");
  tap(script, &t, FirstX, FirstY);
  shot(script, &t, folder / "listing.png");
  tap(script, &t, NotesX, NotesY);
  shot(script, &t, folder / "opened.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script);
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  EXPECT_NE(r.out.find("FileViewer: loaded file://localhost/home/Documents/notes.txt"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("secret.txt"), std::string::npos) << r.out;
  struct stat st;
  ASSERT_EQ(stat((outside / "secret.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "the file outside was read";
}

// Delete asks Yes or No about the file: No keeps it, Yes takes it off the
// disk, the index and the listing.
TEST_F(ExplorerFiles, DeleteAsksYesOrNoAndYesDeletes) {
  int t = 0;
  ViewerRun first = run(toPopup(&t, folder) + std::to_string(++t) + " exit\n");
  ASSERT_TRUE(WIFEXITED(first.status) && WEXITSTATUS(first.status) == 0) << first.out;
  auto popup = options(first.out, "popup");
  ASSERT_EQ(popup.count(80), 1u) << first.out;
  t = 0;
  std::string script = toPopup(&t, folder, &popup[80]);
  script += std::to_string(t) + " screenshot " + (folder / "question.png").string() + "\n";
  tap(script, &t, NoX, AnswerY);
  shot(script, &t, folder / "kept.png");
  hold(script, &t, NotesX, NotesY);
  shot(script, &t, folder / "popup2.png");
  tap(script, &t, popup[80].first, popup[80].second);
  shot(script, &t, folder / "question2.png");
  tap(script, &t, YesX, AnswerY);
  shot(script, &t, folder / "deleted.png");
  script += std::to_string(++t) + " exit\n";
  ViewerRun r = run(script);
  ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  std::string question = (folder / "question.png").string();
  EXPECT_NE(OpenHarness_ocr(question, 24, 630, 480, 32, 200).find("Delete notes"), std::string::npos)
      << OpenHarness_ocr(question, 24, 630, 480, 32, 200);
  EXPECT_EQ(OpenHarness_ocr(question, YesX - 70, AnswerY - 22, 140, 44, 300).find("Yes"), 0u)
      << OpenHarness_ocr(question, YesX - 70, AnswerY - 22, 140, 44, 300);
  EXPECT_EQ(OpenHarness_ocr(question, NoX - 70, AnswerY - 22, 140, 44, 300).find("No"), 0u)
      << OpenHarness_ocr(question, NoX - 70, AnswerY - 22, 140, 44, 300);
  EXPECT_FALSE(fs::exists(documents / "notes.txt"));
  EXPECT_TRUE(fs::exists(documents / "letter.txt"));
  EXPECT_EQ(indexed("/home/Documents"), (std::vector<std::string>{"Other", "letter.txt"}));
  // The deleted file's history went with it.
  EXPECT_EQ(orphans(), "");
  // No kept the file in its cell; after Yes the cell is empty.
  OpenHarness_Image listing, kept, deleted;
  ASSERT_TRUE(OpenHarness_readPng((folder / "listing.png").string(), &listing));
  ASSERT_TRUE(OpenHarness_readPng((folder / "kept.png").string(), &kept));
  ASSERT_TRUE(OpenHarness_readPng((folder / "deleted.png").string(), &deleted));
  EXPECT_EQ(kept.at(NotesX, NotesY), listing.at(NotesX, NotesY));
  EXPECT_NE(deleted.at(NotesX, NotesY), listing.at(NotesX, NotesY));
}

} // namespace
