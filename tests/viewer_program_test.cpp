// The viewer program itself (the one `make run` starts), headless, as a new
// user meets it: its home under a file folder written either way, the
// script's "wait idle" answered by the file viewer, a document that does
// not open ending the run with a non-zero status, a headless exit that
// finds unsaved edits ending all the same, saying what became of them, and
// one run down the whole road from the explorer into a document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/dashboard_road.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

class ViewerProgram : public ::testing::Test {
protected:
  fs::path folder;

  void SetUp() override {
    char dir[] = "/tmp/kelda-program-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    folder = dir;
  }
  void TearDown() override { fs::remove_all(folder); }

  // Runs program headless on the script's lines under a bound (timeout's
  // status 124 when it does not end), with the packed resources.
  ViewerRun run(const std::string &program, const std::vector<std::string> &lines, const std::vector<std::string> &args,
                const std::vector<std::string> &env) {
    std::string script = (folder / "script").string();
    std::ofstream out(script);
    for (const std::string &line : lines) out << line << "\n";
    out.close();
    std::vector<std::string> all = {"120", program, "--headless", "--script", script};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<std::string> extra = env;
    extra.push_back(std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR);
    return ViewerRun_exec("/usr/bin/timeout", all, extra);
  }
};

int exitStatus(const ViewerRun &r) { return WIFEXITED(r.status) ? WEXITSTATUS(r.status) : -1; }

// HOME written as the host path of a folder inside the file folder, or as
// its path inside it, is one home: the home screen starts on it (its index
// is kept there, nothing is made at the folder's own path inside itself),
// and the script's wait for idle is answered before its limit; one line
// says when its Documents folder is missing. A home the file folder does
// not hold is named, with the folder, in one line.
TEST_F(ViewerProgram, TheHomeIsFoundInEitherFormAndTheWaitForIdleEnds) {
  const fs::path files = folder / "files";
  fs::create_directories(files / "home");
  for (const std::string &home : {(files / "home").string(), std::string("/home")}) {
    ViewerRun r = run(KELDA_PRODUCT_VIEWER, {"0 wait idle 60000", "0 exit"}, {},
                      {"HOME=" + home, "KELDA_DIRECTORY=" + files.string()});
    EXPECT_EQ(exitStatus(r), 0) << r.out;
    EXPECT_EQ(r.out.find("still busy when the wait for idle ended"), std::string::npos) << home << "\n" << r.out;
    EXPECT_EQ(r.out.find("home screen could not start"), std::string::npos) << home << "\n" << r.out;
    EXPECT_EQ(r.out.find("lies neither inside"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(files / "home/.config/kelda/files.db")) << home << "\n" << r.out;
    EXPECT_FALSE(fs::exists(files / folder.relative_path())) << home;
    // The home has no Documents folder: one line says why My documents is empty.
    EXPECT_EQ(OpenHarness_count(r.out, "My documents is empty: its folder " + (files / "home/Documents").string() +
                                           " is missing"),
              1)
        << home << "\n" << r.out;
  }
  fs::create_directories(files / "home/Documents");
  ViewerRun withDocuments =
      run(KELDA_PRODUCT_VIEWER, {"0 exit"}, {}, {"HOME=/home", "KELDA_DIRECTORY=" + files.string()});
  EXPECT_EQ(withDocuments.out.find("My documents is empty"), std::string::npos) << withDocuments.out;
  ViewerRun r = run(KELDA_PRODUCT_VIEWER, {"0 exit"}, {},
                    {"HOME=" + (folder / "elsewhere").string(), "KELDA_DIRECTORY=" + files.string()});
  std::istringstream lines(r.out);
  int named = 0;
  for (std::string line; std::getline(lines, line);)
    named += line.find("lies neither inside the file folder " + files.string()) != std::string::npos;
  EXPECT_EQ(named, 1) << r.out;
}

// The File System volume lists the file folder without its hidden entries:
// the settings' .config and any other name that starts with a dot.
TEST_F(ViewerProgram, TheFileSystemListsNoHiddenFolders) {
  const fs::path files = folder / "files";
  fs::create_directories(files / ".config" / "kelda");
  fs::create_directories(files / ".cache");
  fs::create_directories(files / "Documents");
  std::ofstream(files / "visible.txt") << "shown\n";
  std::ofstream(files / ".hidden.txt") << "not shown\n";
  std::string shot = (folder / "volume.png").string();
  // Folders on the dashboard, then File System, home's third entry.
  ViewerRun r = run(KELDA_PRODUCT_VIEWER,
                    {"0 wait idle 60000", "+0 touch down 0 170 660", "+60 touch up 0 170 660", "+70 wait idle 60000",
                     "+0 touch down 0 824 156", "+60 touch up 0 824 156", "+70 wait idle 60000",
                     "+0 screenshot " + shot, "+0 exit"},
                    {}, {"HOME=" + files.string(), "KELDA_DIRECTORY=" + files.string()});
  EXPECT_EQ(exitStatus(r), 0) << r.out;
  // The folder, then the file; no third entry.
  EXPECT_NE(OpenHarness_ocr(shot, 60, 120, 268, 72).find("Documents"), std::string::npos) << r.out;
  EXPECT_NE(OpenHarness_ocr(shot, 410, 122, 262, 36).find("visible.txt"), std::string::npos) << r.out;
  OpenHarness_Image image;
  ASSERT_TRUE(OpenHarness_readPng(shot, &image));
  EXPECT_EQ(image.at(860, 156), image.at(860, 400)) << std::hex << image.at(860, 156);
}

// A home outside the file folder has no My documents there: one line says
// so, and the explorer's home offers none (it would list the home's host
// path as a folder inside the file folder, empty, under a breadcrumb
// spelling that path).
TEST_F(ViewerProgram, AHomeOutsideTheFileFolderShowsNoMyDocuments) {
  const fs::path files = folder / "files", elsewhere = folder / "elsewhere";
  fs::create_directories(files);
  fs::create_directories(elsewhere / "Documents");
  std::string shot = (folder / "home.png").string();
  ViewerRun r = run(KELDA_PRODUCT_VIEWER,
                    {"0 wait idle 60000", "+0 touch down 0 170 660", "+60 touch up 0 170 660", "+70 wait idle 60000",
                     "+0 screenshot " + shot, "+0 exit"},
                    {}, {"HOME=" + elsewhere.string(), "KELDA_DIRECTORY=" + files.string()});
  EXPECT_EQ(exitStatus(r), 0) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "My documents is not shown: the home that holds it lies outside the file folder"),
            1)
      << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "My documents is empty"), 0) << r.out;
  // The first of home's entries, where My documents stands otherwise.
  std::string first = OpenHarness_ocr(shot, 8, 120, 320, 72);
  EXPECT_FALSE(first.empty()) << r.out;
  EXPECT_EQ(first.find("ocuments"), std::string::npos) << first;
}

// A home that cannot keep anything (outside the file folder, empty,
// relative, not set, or a settings folder the file folder does not hold):
// the one line says nothing is kept, the home screen starts all the same,
// nothing is written into the file folder, and the explorer lists a folder
// through an index kept in memory.
TEST_F(ViewerProgram, AHomeThatKeepsNothingStillStartsTheHomeScreen) {
  const fs::path files = folder / "files";
  fs::create_directories(files / "home/Documents");
  std::ofstream(files / "home/Documents/notes.txt") << "Notes to keep.\n";
  const struct {
    const char *name;
    std::vector<std::string> env;
    bool listsDocuments;
  } cases[] = {
      {"outside", {"HOME=" + (folder / "elsewhere").string()}, false},
      {"empty", {"HOME="}, false},
      {"relative", {"HOME=relative/home"}, false},
      {"unset", {}, false},
      {"settings outside", {"HOME=/home", "XDG_CONFIG_HOME=/nowhere/config"}, true},
  };
  for (const auto &c : cases) {
    const std::string shot = (folder / (std::string(c.name) + ".png")).string();
    std::ofstream script(folder / "script");
    // The dashboard's Folders, then My documents when the home has one.
    script << "0 wait idle 60000\n+100 touch down 0 170 668\n+200 touch up 0 170 668\n+300 wait idle 60000\n"
           << "+1500 touch down 0 198 156\n+1600 touch up 0 198 156\n+1700 wait idle 60000\n+1500 screenshot " << shot
           << "\n0 exit\n";
    script.close();
    std::vector<std::string> env = c.env;
    env.push_back("KELDA_DIRECTORY=" + files.string());
    env.push_back(std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR);
    std::vector<std::string> args = {"120", KELDA_PRODUCT_VIEWER, "--headless", "--script", (folder / "script").string()};
    if (c.env.empty()) args.insert(args.begin(), {"-u", "HOME", "/usr/bin/timeout"});
    ViewerRun r = ViewerRun_exec(c.env.empty() ? "/usr/bin/env" : "/usr/bin/timeout", args, env);
    EXPECT_EQ(exitStatus(r), 0) << c.name << "\n" << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "cannot be kept"), 1) << c.name << "\n" << r.out;
    EXPECT_EQ(r.out.find("home screen could not start"), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("starting on the dashboard"), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("its event script asked it to exit"), std::string::npos) << c.name << "\n" << r.out;
    for (const auto &entry : fs::recursive_directory_iterator(files))
      EXPECT_NE(entry.path().filename(), "files.db") << c.name << ": " << entry.path();
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(shot, &image)) << c.name << "\n" << r.out;
    // Its first entry is a row, lighter than the listing's background below.
    if (c.listsDocuments)
      EXPECT_FALSE(OpenHarness_nearColour(image.at(198, 170), image.at(198, 300)))
          << std::hex << image.at(198, 170) << " " << image.at(198, 300);
  }
}

// A settings folder that is a link to a missing folder, or a link to
// itself, is said in the one line as what it is; the home screen starts
// and nothing is made for it.
TEST_F(ViewerProgram, ASettingsLinkToNothingOrToItselfIsSaidAsThat) {
  const fs::path files = folder / "files", kelda = files / "home/.config/kelda";
  const struct {
    const char *name;
    fs::path target;
    std::string said;
  } cases[] = {
      {"missing", files / "home/gone", kelda.string() + " is a link to a folder that is missing: settings"},
      {"loop", kelda, kelda.string() + " is a link that loops: settings"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(files);
    fs::create_directories(files / "home/Documents");
    fs::create_directories(kelda.parent_path());
    fs::create_directory_symlink(c.target, kelda);
    ViewerRun r = run(KELDA_PRODUCT_VIEWER, {"0 wait idle 60000", "+0 exit"}, {},
                      {"HOME=/home", "KELDA_DIRECTORY=" + files.string()});
    EXPECT_EQ(exitStatus(r), 0) << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, c.said), 1) << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "leads out of the file folder"), 0) << r.out;
    EXPECT_EQ(r.out.find("home screen could not start"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(files / "home/gone"));
  }
}

// Without a HOME the explorer's one volume, "File System", is the file
// folder's root: a tap on it lists the folder (its "home" folder, then its
// file), and Up from a folder inside comes back to that listing, not to the
// home screen's volumes.
TEST_F(ViewerProgram, WithoutAHomeTheFileSystemVolumeListsTheFileFolder) {
  const fs::path files = folder / "files";
  fs::create_directories(files / "home");
  std::ofstream(files / "top.txt") << "At the top.\n";
  // The dashboard's Folders; the volumes' third cell, File System; the
  // listing's first cell, the home folder; the bar's Up.
  const std::string rootShot = (folder / "root.png").string(), upShot = (folder / "up.png").string();
  std::ofstream script(folder / "script");
  script << "0 wait idle 60000\n+100 touch down 0 170 668\n+200 touch up 0 170 668\n+300 wait idle 60000\n"
         << "+1500 touch down 0 856 156\n+1600 touch up 0 856 156\n+1700 wait idle 60000\n+1500 screenshot " << rootShot
         << "\n+100 touch down 0 198 156\n+200 touch up 0 198 156\n+300 wait idle 60000\n"
         << "+100 touch down 0 56 28\n+200 touch up 0 56 28\n+300 wait idle 60000\n+1500 screenshot " << upShot
         << "\n0 exit\n";
  script.close();
  ViewerRun r = ViewerRun_exec("/usr/bin/env",
                               {"-u", "HOME", "/usr/bin/timeout", "120", KELDA_PRODUCT_VIEWER, "--headless", "--script",
                                (folder / "script").string()},
                               {"KELDA_DIRECTORY=" + files.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_EQ(exitStatus(r), 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  for (const std::string &shot : {rootShot, upShot}) {
    OpenHarness_Image image;
    ASSERT_TRUE(OpenHarness_readPng(shot, &image)) << shot << "\n" << r.out;
    // Two rows, lighter than the listing's background below; no third
    // cell where the volumes' File System stood.
    uint32_t background = image.at(198, 300);
    EXPECT_FALSE(OpenHarness_nearColour(image.at(198, 170), background)) << shot << " " << std::hex << image.at(198, 170);
    EXPECT_FALSE(OpenHarness_nearColour(image.at(542, 170), background)) << shot << " " << std::hex << image.at(542, 170);
    EXPECT_TRUE(OpenHarness_nearColour(image.at(856, 170), background)) << shot << " " << std::hex << image.at(856, 170);
  }
}

// The whole road a person takes through the program as it ships (the
// dashboard on, no test settings), in one run: a document chosen in the
// explorer shows its information view; a file deleted from the explorer's
// popup leaves the disk and the listing; the document opened from its
// information view takes Page Down to page 2; a search asked with the
// keyboard up lights its match and shows its blade; File then View leaves
// one popup; View > Rotate turns the screen with the page drawn across it.
TEST_F(ViewerProgram, APersonsRoadThroughTheExplorerAndADocument) {
  const fs::path files = folder / "files", documents = files / "home/Documents";
  fs::create_directories(documents);
  std::ofstream(documents / "gone.txt") << "A file to delete.\n";
  {
    std::ofstream notes(documents / "long.txt");
    for (int i = 1; i <= 300; i++) notes << "Line " << i << " of the long notes" << (i == 100 ? " with the needle" : "") << "\n";
  }
  auto png = [&](const char *name) { return (folder / (std::string(name) + ".png")).string(); };
  // The listing's first two cells; the explorer popup's Delete; the
  // question's Yes; the bar's File and View, the file popup's Search, the
  // question's field and (above the keyboard) its OK; the search blade's
  // Done; the view popup's Rotate.
  const int Cell0X = 168, Cell1X = 512, CellY = 156, DeleteX = 72, DeleteY = 248, YesX = 938, YesY = 730;
  const int BarY = 20, FileX = 144, ViewX = 240, SearchX = 104, SearchY = 84, FieldX = 512, FieldY = 643;
  const int OkX = 938, OkY = 474, DoneX = 852, DoneY = 676, RotateX = 160, RotateY = 90;
  ViewerScript script("wait idle 60000");
  script.tap(100, DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  script.at(200, "wait idle 30000");
  script.tap(100, Cell0X, CellY); // my documents
  script.settledShot(200, png("listing"), 30000);
  // A long press on gone.txt (the first document) brings its popup.
  script.at(100, "touch down 0 " + std::to_string(Cell0X) + " " + std::to_string(CellY));
  script.at(100, "wait idle 30000");
  script.at(100, "touch up 0 " + std::to_string(Cell0X) + " " + std::to_string(CellY));
  script.at(200, "wait idle 30000");
  script.tap(100, DeleteX, DeleteY);
  script.at(200, "wait idle 30000");
  script.tap(100, YesX, YesY);
  script.settledShot(200, png("deleted"), 30000);
  script.tap(100, Cell0X, CellY); // long.txt, now the first
  script.settledShot(200, png("info"), 30000);
  script.tap(100, DashboardRoad_InfoPageX, DashboardRoad_InfoPageY);
  script.at(200, "wait idle 60000");
  script.at(100, "key down 0xF056");
  script.at(100, "key up 0xF056");
  script.at(200, "wait idle 30000");
  script.tap(100, FileX, BarY);
  script.at(200, "wait idle 30000");
  script.tap(100, SearchX, SearchY);
  script.at(200, "wait idle 30000");
  script.tap(100, FieldX, FieldY);
  script.at(200, "wait idle 30000");
  for (char k : std::string("needle")) {
    script.at(0, std::string("key down ") + k);
    script.at(0, std::string("key up ") + k);
  }
  script.at(0, "wait idle 30000");
  // OK as a finger gives it, with the keyboard still up.
  script.at(0, "touch down 0 " + std::to_string(OkX) + " " + std::to_string(OkY));
  script.at(80, "touch up 0 " + std::to_string(OkX) + " " + std::to_string(OkY));
  script.settledShot(100, png("found"), 30000);
  script.tap(100, DoneX, DoneY);
  script.at(200, "wait idle 30000");
  script.tap(100, FileX, BarY);
  script.settledShot(200, png("file"), 30000);
  script.tap(100, ViewX, BarY);
  script.settledShot(200, png("view"), 30000);
  script.tap(100, RotateX, RotateY);
  script.settledShot(2000, png("turned"), 30000);
  script.at(0, "exit");
  ASSERT_TRUE(script.write((folder / "script").string()));
  ViewerRun r = ViewerRun_exec("/usr/bin/timeout",
                               {"300", KELDA_PRODUCT_VIEWER, "--headless", "--script", (folder / "script").string()},
                               {"HOME=/home", "KELDA_DIRECTORY=" + files.string(),
                                std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_EQ(exitStatus(r), 0) << r.out;
  EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
  OpenHarness_Image listing, deleted, info, found, file, view, turned;
  ASSERT_TRUE(OpenHarness_readPng(png("listing"), &listing)) << r.out;
  for (auto [name, image] : {std::pair{"deleted", &deleted}, {"info", &info}, {"found", &found}, {"file", &file},
                             {"view", &view}, {"turned", &turned}})
    ASSERT_TRUE(OpenHarness_readPng(png(name), image)) << name << "\n" << r.out;

  // Deleted: gone from the disk, and its cell from the listing (one row
  // left where there were two).
  EXPECT_FALSE(fs::exists(documents / "gone.txt"));
  EXPECT_TRUE(fs::exists(documents / "long.txt"));
  const uint32_t ground = listing.at(Cell1X, 400);
  EXPECT_FALSE(OpenHarness_nearColour(listing.at(Cell1X, CellY + 14), ground));
  EXPECT_TRUE(OpenHarness_nearColour(deleted.at(Cell1X, CellY + 14), ground)) << std::hex << deleted.at(Cell1X, CellY + 14);
  EXPECT_FALSE(OpenHarness_nearColour(deleted.at(Cell0X, CellY + 14), ground));
  // The information view: its dark action bar along the bottom.
  int bar = 0;
  for (int y = info.height - 60; y < info.height - 20; y++)
    for (int x = 0; x < info.width; x++) bar += OpenHarness_nearColour(info.at(x, y), 0x1B1D20);
  EXPECT_GT(bar, info.width * 20) << "no information view";
  // Opened, and Page Down took it to page 2 before anything else moved it
  // (the pages found behind the load only count up on page 1).
  size_t loaded = r.out.find("FileViewer: loaded file://localhost/home/Documents/long.txt");
  ASSERT_NE(loaded, std::string::npos) << r.out;
  std::vector<std::string> pages = OpenHarness_linesWith(r.out.substr(loaded), {"FileViewer: page "});
  while (!pages.empty() && pages.front().compare(0, 19, "FileViewer: page 1/") == 0) pages.erase(pages.begin());
  ASSERT_FALSE(pages.empty()) << r.out;
  EXPECT_EQ(pages.front().substr(0, 19), "FileViewer: page 2/") << r.out;
  // The search: the keyboard came up, the match is lit, the blade's Next
  // stands along the bottom.
  EXPECT_NE(r.out.find("Host: keyboard shown"), std::string::npos) << r.out;
  int lit = 0;
  for (int y = 56; y < 640; y++)
    for (int x = 0; x < found.width; x++) lit += OpenHarness_nearColour(found.at(x, y), 0xC6EBE7);
  EXPECT_GT(lit, 40) << "no match lit";
  EXPECT_FALSE(OpenHarness_nearColour(found.at(511, 676), found.at(100, 400))) << std::hex << found.at(511, 676);
  // File's popup (left of View's), then View's in its place alone.
  const uint32_t Popup = 0xF7F7F7, RotatePicture = 0xC679A5;
  EXPECT_TRUE(OpenHarness_nearColour(file.at(80, 100), Popup)) << std::hex << file.at(80, 100);
  EXPECT_FALSE(OpenHarness_nearColour(view.at(80, 100), Popup)) << std::hex << view.at(80, 100);
  EXPECT_TRUE(OpenHarness_nearColour(view.at(RotateX, 84), RotatePicture)) << std::hex << view.at(RotateX, 84);
  // Turned: upright, the page across the screen with its type, the popup
  // gone.
  ASSERT_EQ(turned.width, 768) << r.out;
  ASSERT_EQ(turned.height, 1024);
  // The paper's first and last white columns on a row near the bottom (type
  // may break the white between them).
  int paperFrom = -1, paperTo = -1;
  for (int x = 0; x < turned.width; x++)
    if (turned.at(x, 950) == 0xFFFFFF) {
      if (paperFrom < 0) paperFrom = x;
      paperTo = x;
    }
  EXPECT_GE(paperFrom, 0);
  EXPECT_LT(paperFrom, 200) << paperFrom;
  EXPECT_GT(paperTo - paperFrom, 400) << paperFrom << " " << paperTo;
  int type = 0, rotate = 0;
  for (int y = 60; y < 1024; y++)
    for (int x = std::max(paperFrom, 0); x <= paperTo; x++) type += (turned.at(x, y) & 0xFF) < 100;
  for (int y = 56; y < 140; y++)
    for (int x = 100; x < 380; x++) rotate += OpenHarness_nearColour(turned.at(x, y), RotatePicture);
  EXPECT_GT(type, 2000) << "no type on the turned page";
  EXPECT_EQ(rotate, 0) << "the view popup stayed";
  const char *keep = getenv("KELDA_VIEW_PNG");
  if (keep != nullptr)
    for (const char *name : {"listing", "deleted", "info", "found", "file", "view", "turned"})
      fs::copy_file(png(name), fs::path(keep) / (std::string("road-") + name + ".png"),
                    fs::copy_options::overwrite_existing);
}

// A document that does not open (missing, empty, cut short, of another
// format than its name says) ends the run with status 3 and is never said
// to have loaded; one that opens ends it with 0 and is.
TEST_F(ViewerProgram, ADocumentThatDoesNotOpenEndsTheRunWithStatusThree) {
  const fs::path files = folder / "files";
  fs::create_directories(files / "home");
  std::ofstream(files / "empty.docx").close();
  std::ofstream(files / "cut.pdf") << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R";
  std::ofstream(files / "other.xlsx") << "plain text, not a workbook\n";
  std::ofstream(files / "notes.txt") << "Notes to keep.\n";
  const struct {
    const char *name;
    int status;
  } cases[] = {{"missing.pdf", 3}, {"empty.docx", 3}, {"cut.pdf", 3}, {"other.xlsx", 3}, {"notes.txt", 0}};
  for (const auto &c : cases) {
    ViewerRun r = run(KELDA_PRODUCT_VIEWER, {"0 wait idle 60000", "0 exit"}, {(files / c.name).string()},
                      {"HOME=/home", "KELDA_DIRECTORY=" + files.string()});
    EXPECT_EQ(exitStatus(r), c.status) << c.name << "\n" << r.out;
    EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded "), c.status == 0 ? 1 : 0) << c.name << "\n" << r.out;
    // A failure is said on the debug output once, naming the file.
    EXPECT_EQ(OpenHarness_count(r.out, std::string(c.name) + " did not open: error 0x"), c.status == 0 ? 0 : 1)
        << c.name << "\n" << r.out;
  }
  // A name longer than a path may be is refused before anything starts:
  // status 3, one line, and no home screen.
  std::string longName = (files / (std::string(4200, 'a') + ".docx")).string();
  ViewerRun r = run(KELDA_PRODUCT_VIEWER, {"0 wait idle 60000", "0 exit"}, {longName},
                    {"HOME=/home", "KELDA_DIRECTORY=" + files.string()});
  EXPECT_EQ(exitStatus(r), 3) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "was not opened: its name is longer than a path may be"), 1) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "starting on the dashboard"), 0) << r.out;
}

// Unsaved edits when a headless run's script has ended with its exit: no
// one can answer the question, so the run ends within its guard, the edits
// unsaved and the file as it was, and one line says so.
TEST_F(ViewerProgram, AHeadlessExitWithUnsavedEditsEndsAndSaysSo) {
  const fs::path files = folder / "files";
  fs::create_directories(files / "home");
  std::ofstream(files / "notes.txt") << "Notes to keep.\n";
  ViewerRun r = run(KELDA_START_VIEWER, {"0 wait idle 60000", "0 exit"}, {"notes.txt"},
                    {"HOME=/home", "KELDA_DIRECTORY=" + files.string(), "KELDA_START_EDITED=1"});
  ASSERT_NE(r.out.find("Start: edited"), std::string::npos) << r.out;
  EXPECT_EQ(exitStatus(r), 0) << r.out;
  EXPECT_NE(r.out.find("notes.txt were left unsaved"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("refused to shut down"), std::string::npos) << r.out;
  std::ifstream in(files / "notes.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "Notes to keep.\n");
}

} // namespace

// `make run ARGS=<file>` hands the viewer its document as one argument,
// spaces and all, whether the name is found beside the checkout or in the
// corpus folder; without ARGS the viewer gets no argument. The recipe runs
// with the release build taken as made (-o release) and a stand-in viewer
// that writes each argument it gets on a line of its own.
TEST_F(ViewerProgram, MakeRunHandsADocumentNameWithSpacesAsOneArgument) {
  if (access("/usr/bin/make", X_OK) != 0) GTEST_SKIP() << "make is not installed";
  const fs::path viewer = folder / "build/release/apps/tablet-alien/tablet-alien";
  fs::create_directories(viewer.parent_path());
  fs::create_directories(folder / "corpus/docx");
  std::ofstream(viewer) << "#!/bin/sh\nfor a in \"$@\"; do echo \"arg:$a\"; done\n";
  fs::permissions(viewer, fs::perms::owner_all);
  std::ofstream(folder / "my file.docx").close();
  std::ofstream(folder / "corpus/docx/two  spaces.docx").close();
  const struct {
    std::string args, expected;
  } cases[] = {{"my file.docx", "arg:my file.docx\n"},
               {"docx/two  spaces.docx", "arg:" + (folder / "corpus/docx/two  spaces.docx").string() + "\n"},
               {"", ""}};
  for (const auto &c : cases) {
    std::string command = "cd '" + folder.string() + "' && make -s -f '" + KELDA_SOURCE_DIR +
                          "/Makefile' -o release run CORPUS='" + (folder / "corpus").string() + "' ARGS='" + c.args +
                          "' 2>&1";
    EXPECT_EQ(ViewerRun_output(command), c.expected) << c.args;
  }
}
