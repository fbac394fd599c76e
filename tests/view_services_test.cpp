// The framework's search end to end: the test viewer opens a PDF through
// the application framework, the key 'f' searches it for a word and steps
// to the next hit; the framework reports each hit with its page and the
// screen shows the hit highlighted, headless and under a private Xvfb. The
// key 's' types into a Word document and saves it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/tablet-alien/src/tests/xvfb_server.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

namespace fs = std::filesystem;

// Pixels of the screen that differ between two shots.
int changed(const OpenHarness_Image &a, const OpenHarness_Image &b) {
  int n = 0;
  for (int y = 0; y < a.height && y < b.height; y++)
    for (int x = 0; x < a.width && x < b.width; x++)
      if (!OpenHarness_nearColour(a.at(x, y), b.at(x, y))) n++;
  return n;
}

void findAndStep(const std::vector<std::string> &args, const std::vector<std::string> &env, const char *tag) {
  std::string pdf = std::string(KELDA_CORPUS_DIR) + "/pdf/tracemonkey.pdf";
  if (access(pdf.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  char dir[] = "/tmp/view-find-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, before = d + "/before.png", first = d + "/first.png", second = d + "/second.png",
              script = d + "/script";
  const std::string wait = " wait idle 60000\n";
  std::string text = "0" + wait + "0 screenshot " + before + "\n" +
                     "1000 key down f\n1100 key up f\n" +
                     // A key reaches the engine after the host's own queue (an X server's under
                     // Xvfb): the second wait starts once the key has surely been handled.
                     "3000" + wait + "3500" + wait + "3600 screenshot " + first + "\n" +
                     "4000 key down f\n4100 key up f\n" +
                     "6000" + wait + "6500" + wait + "6600 screenshot " + second + "\n" + "7000" + wait +
                     "7100 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(text).text().c_str(), f);
  fclose(f);
  std::vector<std::string> all = args, environment = env;
  all.insert(all.end(), {"--script", script, "--size", "640x480"});
  OpenHarness_Copy copy(fs::path(pdf).parent_path().string()); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  environment.insert(environment.end(), {"KELDA_DIRECTORY=" + copy.folder,
                                         "KELDA_VIEW_OPEN=tracemonkey.pdf", "KELDA_VIEW_NO_GLIDE=1",
                                         "KELDA_VIEW_FIND=Trace"});
  ViewerRun run = ViewerRun_start(all, environment);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: load 0 0"), std::string::npos) << run.out;
  // Two hits found (status 0x10000, no error cause, forward) on page 1.
  size_t at = run.out.find("ViewGlue: found 10000 10000 10000 1");
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: found 10000 10000 10000", at + 10), std::string::npos) << run.out;
  OpenHarness_Image a, b, c;
  ASSERT_TRUE(OpenHarness_readPng(before, &a)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(first, &b)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(second, &c)) << run.out;
  // The hit is drawn: the screen changes where the highlight goes, and
  // moves on with the second hit.
  EXPECT_GT(changed(a, b), 50);
  EXPECT_GT(changed(b, c), 50);
  if (const char *keep = getenv("KELDA_VIEW_PNG")) {
    fs::copy_file(first, std::string(keep) + "/find-first-" + tag + ".png", fs::copy_options::overwrite_existing);
    fs::copy_file(second, std::string(keep) + "/find-second-" + tag + ".png", fs::copy_options::overwrite_existing);
  }
  fs::remove_all(d);
}

TEST(FrameworkServices, TheSearchKeyFindsAWordAndStepsToTheNextHit) { findAndStep({"--headless"}, {}, "headless"); }

TEST(FrameworkServices, TheSearchKeyFindsAWordUnderXvfb) {
  if (!XvfbServer_available()) GTEST_SKIP() << "Xvfb is not installed";
  std::string display, error;
  pid_t server = XvfbServer_start("800x600x24", &display, &error);
  ASSERT_GT(server, 0) << error;
  findAndStep({}, {"DISPLAY=" + display}, "x11");
  XvfbServer_stop(server);
}

} // namespace

namespace {

// Typed text reaches the saved file: the test viewer opens a copy of a Word
// document through the framework, 's' puts the caret on the first line,
// types and saves under a new name through a temporary file; the saved
// file is a Word document whose text holds what was typed, the copy that
// was opened is unchanged, and no temporary file is left.
TEST(FrameworkServices, TheSaveKeyWritesTypedTextIntoAWordFile) {
  std::string docx = std::string(KELDA_CORPUS_DIR) + "/docx/sample.docx";
  if (access(docx.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-docx";
  char dir[] = "/tmp/view-save-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, files = d + "/files", shot = d + "/typed.png", script = d + "/script";
  fs::create_directory(files);
  fs::copy_file(docx, files + "/sample.docx");
  const std::string wait = " wait idle 60000\n";
  std::string text = "0" + wait + "1000 key down s\n1100 key up s\n" + "3000" + wait + "3100 screenshot " + shot +
                     "\n" + "4000" + wait + "4100 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(text).text().c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + files, "KELDA_VIEW_OPEN=sample.docx", "KELDA_VIEW_NO_GLIDE=1",
                                   "KELDA_VIEW_TYPE_AT=250,47",
                                   "KELDA_VIEW_TYPE=Zebra quartz ", "KELDA_VIEW_SAVE=saved.docx"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: typed 0"), std::string::npos) << run.out;
  // Edit results: started, saved, ended, in this order.
  size_t at = run.out.find("ViewGlue: edit result 0");
  ASSERT_NE(at, std::string::npos) << run.out;
  at = run.out.find("ViewGlue: edit result 20", at);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: edit result 1", at), std::string::npos) << run.out;
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(files)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sample.docx", "saved.docx"}));
  EXPECT_EQ(fs::file_size(files + "/sample.docx"), fs::file_size(docx));
  std::string read = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                     "sys.exit(0 if any('Zebra quartz' in p.text for p in d.paragraphs) else 1)\" '" +
                     files + "/saved.docx'";
  EXPECT_EQ(system(read.c_str()), 0);
  if (const char *keep = getenv("KELDA_VIEW_PNG"))
    fs::copy_file(shot, std::string(keep) + "/save-typed.png", fs::copy_options::overwrite_existing);
  fs::remove_all(d);
}

} // namespace

namespace {

// A Word document exported to PDF through the framework: the test viewer
// opens a copy of a Word document, 's' exports it to a PDF file beside it;
// the edit results say it was written, the file is a PDF whose text holds
// the document's first words as python3-docx reads them, and the copy
// opened is unchanged.
TEST(FrameworkServices, TheSaveKeyExportsAWordFileToPdf) {
  std::string docx = std::string(KELDA_CORPUS_DIR) + "/docx/sample.docx";
  if (access(docx.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-docx";
  if (system("pdftotext -v > /dev/null 2>&1") != 0) GTEST_SKIP() << "no pdftotext";
  char dir[] = "/tmp/view-export-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, files = d + "/files", script = d + "/script";
  fs::create_directory(files);
  fs::copy_file(docx, files + "/sample.docx");
  const std::string wait = " wait idle 60000\n";
  std::string text = "0" + wait + "1000 key down s\n1100 key up s\n" + "3000" + wait + "4000" + wait + "4100 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(text).text().c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + files, "KELDA_VIEW_OPEN=sample.docx", "KELDA_VIEW_NO_GLIDE=1",
                                   "KELDA_VIEW_SAVE=sample.pdf", "KELDA_VIEW_EXPORT=1"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  size_t at = run.out.find("ViewGlue: edit result 0");
  ASSERT_NE(at, std::string::npos) << run.out;
  at = run.out.find("ViewGlue: edit result 20", at);
  ASSERT_NE(at, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: edit result 1", at), std::string::npos) << run.out;
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(files)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"sample.docx", "sample.pdf"}));
  EXPECT_EQ(fs::file_size(files + "/sample.docx"), fs::file_size(docx));
  // The first three words of the document's first paragraph with text.
  std::string words;
  {
    std::string cmd = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                      "p=[p.text for p in d.paragraphs if p.text.split()]; print(' '.join(p[0].split()[:3]))\" '" +
                      docx + "'";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[512] = {0};
    if (fgets(line, sizeof line, p) != nullptr) words = line;
    pclose(p);
    while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.pop_back();
  }
  ASSERT_FALSE(words.empty());
  std::string pdfText;
  {
    std::string cmd = "pdftotext '" + files + "/sample.pdf' - 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) pdfText.append(buffer, n);
    pclose(p);
  }
  // Line breaks may fall between the words.
  for (char &c : pdfText)
    if (c == '\n') c = ' ';
  EXPECT_NE(pdfText.find(words), std::string::npos) << words << "\n" << pdfText.substr(0, 400);
  fs::remove_all(d);
}

} // namespace

namespace {

// A word selected through the framework: the test viewer opens a Word
// document, 'w' selects the word under a point of its first line; the
// selection's text is one whole word of the run python3-docx reads there,
// and the selection is drawn (the screen changes around the point).
TEST(FrameworkServices, TheSelectionKeySelectsAWordOfTheRun) {
  std::string docx = std::string(KELDA_CORPUS_DIR) + "/docx/sample.docx";
  if (access(docx.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-docx";
  char dir[] = "/tmp/view-select-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, before = d + "/before.png", after = d + "/after.png", script = d + "/script";
  const std::string wait = " wait idle 60000\n";
  std::string text = "0" + wait + "100 screenshot " + before + "\n1000 key down w\n1100 key up w\n" + "3000" + wait +
                     "3100 screenshot " + after + "\n4000 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(text).text().c_str(), f);
  fclose(f);
  OpenHarness_Copy copy(fs::path(docx).parent_path().string()); // the viewer writes into its file folder
  ASSERT_FALSE(copy.folder.empty());
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + copy.folder,
                                   "KELDA_VIEW_OPEN=sample.docx", "KELDA_VIEW_NO_GLIDE=1",
                                   "KELDA_VIEW_SELECT_AT=250,47"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  size_t at = run.out.find("ViewGlue: selected 0 [");
  ASSERT_NE(at, std::string::npos) << run.out;
  size_t open = at + strlen("ViewGlue: selected 0 ["), close = run.out.find("]\n", open);
  ASSERT_NE(close, std::string::npos);
  std::string selected = run.out.substr(open, close - open);
  while (!selected.empty() && selected.back() == ' ') selected.pop_back();
  ASSERT_FALSE(selected.empty());
  // The words of the runs of the first paragraph with text, one a line.
  std::string cmd = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                    "p=[p for p in d.paragraphs if p.text.split()][0]; "
                    "[print(w) for r in p.runs for w in r.text.split()]\" '" + docx + "'";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> words;
  char line[512];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string w = line;
    while (!w.empty() && (w.back() == '\n' || w.back() == '\r')) w.pop_back();
    words.push_back(w);
  }
  pclose(p);
  EXPECT_NE(std::find(words.begin(), words.end(), selected), words.end()) << "[" << selected << "]";
  OpenHarness_Image a, b;
  ASSERT_TRUE(OpenHarness_readPng(before, &a)) << run.out;
  ASSERT_TRUE(OpenHarness_readPng(after, &b)) << run.out;
  EXPECT_GT(changed(a, b), 20);
  if (const char *keep = getenv("KELDA_VIEW_PNG"))
    fs::copy_file(after, std::string(keep) + "/select-word.png", fs::copy_options::overwrite_existing);
  fs::remove_all(d);
}

} // namespace

namespace {

// A clip between two documents: the test viewer opens a copy of one Word
// document, 'w' selects a word and 'c' copies it; 'n' opens a copy of
// another Word document in its place, 'v' pastes the clip at its first
// line and 's' saves it under a new name; python3-docx finds the word in
// the saved document's first paragraph, where the file opened did not
// have it.
TEST(FrameworkServices, AClipCopiedFromOneDocumentIsPastedIntoAnother) {
  std::string from = std::string(KELDA_CORPUS_DIR) + "/docx/sample.docx";
  std::string to = std::string(KELDA_CORPUS_DIR) + "/docx/par-hyperlinks.docx";
  if (access(from.c_str(), R_OK) != 0 || access(to.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  if (system("/usr/bin/python3 -c 'import docx' 2>/dev/null") != 0) GTEST_SKIP() << "no python3-docx";
  char dir[] = "/tmp/view-clip-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string d = dir, files = d + "/files", shot = d + "/pasted.png", script = d + "/script";
  fs::create_directory(files);
  fs::copy_file(from, files + "/from.docx");
  fs::copy_file(to, files + "/to.docx");
  const std::string wait = " wait idle 60000\n";
  std::string text = "0" + wait + "1000 key down w\n1100 key up w\n" + "1500" + wait +
                     "2000 key down c\n2100 key up c\n" + "2500" + wait + "3000 key down n\n3100 key up n\n" +
                     "5000" + wait + "5500" + wait + "6000 key down v\n6100 key up v\n" + "7000" + wait +
                     "7100 screenshot " + shot + "\n" + "8000 key down s\n8100 key up s\n" + "9000" + wait +
                     "10000" + wait + "10100 exit\n";
  FILE *f = fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(ViewerScript::fromClock(text).text().c_str(), f);
  fclose(f);
  ViewerRun run = ViewerRun_start({"--headless", "--script", script, "--size", "640x480"},
                                  {"KELDA_DIRECTORY=" + files, "KELDA_VIEW_OPEN=from.docx", "KELDA_VIEW_NEXT=to.docx",
                                   "KELDA_VIEW_NO_GLIDE=1", "KELDA_VIEW_SELECT_AT=250,47",
                                   "KELDA_VIEW_PASTE_AT=192,47", "KELDA_VIEW_SAVE=saved.docx"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: selected 0 [dolor"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: copied 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: next 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("ViewGlue: pasted 0"), std::string::npos) << run.out;
  size_t at = run.out.find("ViewGlue: edit result 20");
  ASSERT_NE(at, std::string::npos) << run.out;
  auto firstParagraph = [](const std::string &path) {
    std::string cmd = "/usr/bin/python3 -c \"import docx,sys; d=docx.Document(sys.argv[1]); "
                      "print([p.text for p in d.paragraphs if p.text.strip()][0])\" '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char line[512];
    while (p != nullptr && fgets(line, sizeof line, p) != nullptr) out += line;
    if (p != nullptr) pclose(p);
    return out;
  };
  EXPECT_EQ(firstParagraph(files + "/to.docx").find("dolor"), std::string::npos);
  EXPECT_NE(firstParagraph(files + "/saved.docx").find("dolor"), std::string::npos)
      << firstParagraph(files + "/saved.docx");
  if (const char *keep = getenv("KELDA_VIEW_PNG"))
    fs::copy_file(shot, std::string(keep) + "/clip-pasted.png", fs::copy_options::overwrite_existing);
  fs::remove_all(d);
}

} // namespace
