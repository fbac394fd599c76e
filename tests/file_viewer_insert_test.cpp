// Shapes and pictures put on a slide through the top bar, headless, on a
// copy of the corpus's pptx/shapes.pptx (tablet layout, 1024 x 768): the
// bar's insert option opens its popup, whose shape page gives a star placed
// in the middle of the view; its picture option asks the host's file
// dialog, which the script answers with a PNG copied into the file folder
// by its full path, as a person's picker gives it (a name with '%' and '#',
// which a URL would read as an escape and a fragment). The document is
// saved on the way out and its first slide read back from the package: one
// star more, and one picture more whose relationship leads to a picture
// part that keeps the PNG's transparency; no two shapes share an id.
// Text and a picture copied between two word-processing documents are the
// last tests.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace fs = std::filesystem;

namespace {

// The bar comes back with a tap on the top strip; its insert option is the
// fifth 96-wide cell; the popup's shape and picture options hang below it,
// and the shape page's star is the last of its first row.
const int BarY = 20, Insert = 432, ShapeX = 352, PictureX = 432, PopupY = 90, StarX = 592, StarY = 94;

std::vector<std::string> tap(int x, int y) {
  std::string at = std::to_string(x) + " " + std::to_string(y);
  return {"0 touch down 0 " + at, "0 touch up 0 " + at, "0 wait idle 30000"};
}

// Runs python3 on the program with the package's path; its printed line.
std::string python(const std::string &program, const fs::path &package) {
  fs::path file = package.parent_path() / "check.py";
  std::ofstream(file) << program;
  std::string command = "/usr/bin/python3 " + file.string() + " " + package.string();
  return ViewerRun_output(command);
}

// The first slide's stars and pictures, whether every picture's
// relationship leads to a part that is in the package, whether the shapes'
// ids are all different, and how many pictures' parts keep a transparency:
// "stars N pictures N parts ok|missing ids unique|repeated alpha N".
const char *SlideCount = R"PY(import io, re, sys, zipfile
from PIL import Image
z = zipfile.ZipFile(sys.argv[1])
slide = z.read('ppt/slides/slide1.xml').decode()
rels = z.read('ppt/slides/_rels/slide1.xml.rels').decode()
targets = dict(re.findall(r'Id="([^"]+)"[^>]*Target="([^"]+)"', rels))
targets.update((i, t) for t, i in re.findall(r'Target="([^"]+)"[^>]*Id="([^"]+)"', rels))
embeds = re.findall(r'<p:pic>.*?r:embed="([^"]+)"', slide, re.S)
names = set(z.namelist())
parts = ['ppt/' + targets[i].replace('../', '') for i in embeds if i in targets]
ok = len(parts) == len(embeds) and all(p in names for p in parts)
ids = re.findall(r'<p:cNvPr[^>]*\bid="([^"]+)"', slide)
alpha = 0
for p in parts:
    if p in names:
        im = Image.open(io.BytesIO(z.read(p)))
        alpha += im.mode in ('RGBA', 'LA') and im.getchannel('A').getextrema()[0] < 255
print('stars %d pictures %d parts %s ids %s alpha %d' % (slide.count('prst="star5"'), len(embeds), 'ok' if ok else 'missing',
      'unique' if len(set(ids)) == len(ids) else 'repeated', alpha))
)PY";

TEST(FileViewerInsert, AStarAndAPictureFromTheDialogAreSavedOnTheSlide) {
  fs::path corpus = KELDA_CORPUS_DIR;
  fs::path deck = corpus / "pptx/shapes.pptx", picture = corpus / "png/basn6a16.png";
  if (access(deck.c_str(), R_OK) != 0 || access(picture.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/kelda-fvinsert-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  fs::copy_file(deck, folder / "shapes.pptx");
  const fs::path chosen = folder / "50% off#1.png";
  fs::copy_file(picture, chosen);
  fs::permissions(folder / "shapes.pptx", fs::perms::owner_read | fs::perms::owner_write);
  const std::string before = python(SlideCount, folder / "shapes.pptx");

  std::vector<std::vector<std::string>> steps = {
      {"0 wait idle 120000"}, tap(512, BarY), tap(Insert, BarY), tap(ShapeX, PopupY), tap(StarX, StarY),
      {"0 screenshot " + (folder / "star.png").string()},
      // A tap on the slide's empty corner leaves the star; the insert
      // option, tapped again, closes its popup, and once more opens it on
      // its first page.
      tap(700, 660), tap(Insert, BarY), tap(Insert, BarY), tap(PictureX, PopupY),
      {"0 dialog " + chosen.string(), "0 wait idle 30000",
       "0 screenshot " + (folder / "picture-shot.png").string()},
      // Leaving asks whether to keep the changes: "Save".
      {"0 exit", "0 wait idle 20000"}, tap(938, 730)};
  {
    std::ofstream script(folder / "script");
    for (const auto &step : steps)
      for (const std::string &line : step) script << line << "\n";
  }
  ViewerRun run = ViewerRun_exec("/usr/bin/timeout",
                                 {"240", KELDA_START_VIEWER, "--headless", "--script", (folder / "script").string(),
                                  "shapes.pptx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  // The bar handed the star (96) and the picture (99) to the viewer.
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"top bar action"}),
            (std::vector<std::string>{"top bar action 96", "top bar action 99"}))
      << run.out;

  // On screen: the star's blue in the middle of the view, and the picture's
  // colours over the slide after the dialog.
  OpenHarness_Image star, shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "star.png").string(), &star));
  ASSERT_TRUE(OpenHarness_readPng((folder / "picture-shot.png").string(), &shot));
  EXPECT_TRUE(OpenHarness_nearColour(star.at(518, 470), 0x4A7EBB)) << std::hex << star.at(518, 470);
  int changed = 0;
  for (int y = 300; y < 420; y++)
    for (int x = 250; x < 400; x++) changed += star.at(x, y) != shot.at(x, y);
  EXPECT_GT(changed, 5000);

  EXPECT_EQ(before, "stars 0 pictures 1 parts ok ids unique alpha 0\n");
  EXPECT_EQ(python(SlideCount, folder / "shapes.pptx"), "stars 1 pictures 2 parts ok ids unique alpha 1\n") << run.out;
  KeldaTest_dropFolder(folder);
}

// Copies what a double tap at (x, y) selects in folder/first.docx through
// the selection blade's cut/paste option and its popup, opens
// folder/second.docx by the host's invoke, pastes over a word of its second
// paragraph, takes folder/pasted.png and leaves saving, on a phone-sized
// screen (480 x 800).
ViewerRun copyAndPaste(const fs::path &folder, int x, int y) {
  // The lines after the viewer first settled (the document loaded, the top
  // bar hidden), each dt after the one before.
  ViewerScript events("wait idle 120000");
  auto at = [&](int dt, const std::string &what) { events.at(dt, what); };
  auto touch = [&](int dt, int x, int y) { events.tap(dt, x, y); };
  auto settle = [&] { at(1500, "wait idle 60000"); };
  // The selection, the blade's cut/paste option, the popup's copy; a tap
  // above the popup closes it.
  touch(0, x, y);
  touch(100, x, y);
  settle();
  touch(300, 240, 708);
  settle();
  touch(300, 240, 610);
  settle();
  touch(300, 240, 500);
  settle();
  at(0, "invoke " + (folder / "second.docx").string());
  at(0, "wait idle 120000");
  // A word of the second paragraph, then the popup's paste over it.
  touch(300, 290, 224);
  touch(100, 290, 224);
  settle();
  touch(300, 240, 708);
  touch(1500, 336, 610);
  settle();
  at(0, "screenshot " + (folder / "pasted.png").string());
  at(0, "exit");
  at(0, "wait idle 20000");
  touch(0, 394, 763); // "Save"
  EXPECT_TRUE(events.write((folder / "script").string()));
  return ViewerRun_exec("/usr/bin/timeout",
                        {"240", KELDA_START_VIEWER, "--headless", "--size", "480x800", "--script",
                         (folder / "script").string(), "first.docx"},
                        {"KELDA_DIRECTORY=" + folder.string(), std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
}

// A new folder with writable copies of the corpus's documents as
// first.docx and second.docx.
fs::path pasteFolder(const fs::path &first, const fs::path &second) {
  char dir[] = "/tmp/kelda-fvpaste-XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  fs::path folder = dir;
  for (const auto &[from, name] : {std::pair{first, "first.docx"}, std::pair{second, "second.docx"}}) {
    fs::copy_file(from, folder / name);
    fs::permissions(folder / name, fs::perms::owner_read | fs::perms::owner_write);
  }
  return folder;
}

// A word copied in one word-processing document and pasted into another
// opened after it: "Aenean" (twice in the corpus's docx/sample.docx) is
// three times in the second document once it is saved, and the first
// document is left as it was.
TEST(FileViewerInsert, AWordCopiedInOneDocumentIsPastedIntoAnother) {
  fs::path source = fs::path(KELDA_CORPUS_DIR) / "docx/sample.docx";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  fs::path folder = pasteFolder(source, source);
  ASSERT_FALSE(folder.empty());
  // "Aenean" on the first paragraph's second line.
  ViewerRun run = copyAndPaste(folder, 168, 190);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/second.docx"), std::string::npos) << run.out;
  auto count = [&](const char *name) {
    std::string command = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                          "sys.exit(' '.join(p.text for p in d.paragraphs).count('Aenean'))\" " +
                          (folder / name).string();
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(count("first.docx"), 2);
  EXPECT_EQ(count("second.docx"), 3) << run.out;
  KeldaTest_dropFolder(folder);
}

// The pictures of a document's body as python-docx reads them, and whether
// the image part each one embeds is in the package: "pictures N parts
// ok|missing", or python's error when the document does not open.
const char *BodyPictures = R"PY(import sys, docx
from docx.oxml.ns import qn
d = docx.Document(sys.argv[1])
blips = list(d.element.body.iter(qn('a:blip')))
ok = all(b.get(qn('r:embed')) in d.part.related_parts and
         d.part.related_parts[b.get(qn('r:embed'))].blob for b in blips)
print('pictures %d parts %s' % (len(blips), 'ok' if ok else 'missing'))
)PY";

// The picture of the corpus's docx/WithGIF.docx, copied and pasted into a
// copy of docx/sample.docx, shows there and is saved as a picture of that
// document: it opens again, with the picture and its image part.
TEST(FileViewerInsert, APictureCopiedInOneDocumentIsPastedIntoAnother) {
  fs::path corpus = KELDA_CORPUS_DIR;
  fs::path picture = corpus / "docx/WithGIF.docx", target = corpus / "docx/sample.docx";
  if (access(picture.c_str(), R_OK) != 0 || access(target.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  fs::path folder = pasteFolder(picture, target);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(python(BodyPictures, folder / "second.docx"), "pictures 0 parts ok\n");
  // The picture stands over the first paragraph.
  ViewerRun run = copyAndPaste(folder, 230, 170);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/second.docx"), std::string::npos) << run.out;
  // On screen before the save: the picture's yellow dots in the second
  // document, which has none of its own.
  OpenHarness_Image shot;
  ASSERT_TRUE(OpenHarness_readPng((folder / "pasted.png").string(), &shot));
  int yellow = 0;
  for (int y = 90; y < 680; y++)
    for (int x = 0; x < shot.width; x++)
      yellow += OpenHarness_nearColour(shot.at(x, y), 0xFFDB00) || OpenHarness_nearColour(shot.at(x, y), 0xE7CF10);
  EXPECT_GT(yellow, 200);
  EXPECT_EQ(python(BodyPictures, folder / "second.docx"), "pictures 1 parts ok\n") << run.out;
  KeldaTest_dropFolder(folder);
}

// An inline picture of the corpus's docx/having-images.docx, on a line of
// its own, copied and pasted into a copy of docx/sample.docx: the copy
// takes the picture's whole drawing, so the saved document has the picture
// and its image part.
TEST(FileViewerInsert, AnInlinePictureCopiedInOneDocumentIsPastedIntoAnother) {
  fs::path corpus = KELDA_CORPUS_DIR;
  fs::path picture = corpus / "docx/having-images.docx", target = corpus / "docx/sample.docx";
  if (access(picture.c_str(), R_OK) != 0 || access(target.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "python3-docx is not installed";
  fs::path folder = pasteFolder(picture, target);
  ASSERT_FALSE(folder.empty());
  // The body's first picture, below the header's.
  ViewerRun run = copyAndPaste(folder, 150, 200);
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  EXPECT_NE(run.out.find("FileViewer: loaded file://localhost/second.docx"), std::string::npos) << run.out;
  EXPECT_EQ(python(BodyPictures, folder / "second.docx"), "pictures 1 parts ok\n") << run.out;
  KeldaTest_dropFolder(folder);
}

} // namespace
