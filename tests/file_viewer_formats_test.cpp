// The format controls over a real document, through the host's real entry
// headless: a word-processing document made by the test is opened, the
// start build's format stage (tests/format_stage.cpp, KELDA_START_FORMAT)
// selects its first line and drives the bold toggle, the right alignment,
// the font family and size and a text colour swatch through the
// file-viewer control. After each change the document's own style, read
// back through the engine, holds the new value, and an undo takes it away;
// what is kept at the end is saved, and a second run reads it back.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace file_viewer_formats {

// The test's own word-processing document: a few short paragraphs.
std::string wordDocument() {
  std::string body = "<w:p><w:r><w:rPr><w:rFonts w:ascii=\"Arial\" w:hAnsi=\"Arial\"/><w:sz w:val=\"24\"/></w:rPr>"
                     "<w:t>Formats over a document</w:t></w:r></w:p>";
  for (const char *text : {"A paragraph of text under the controls.", "Another one."})
    body += std::string("<w:p><w:r><w:t>") + text + "</w:t></w:r></w:p>";
  return MadeDocuments_wordPackage(body);
}

// The viewer over the folder's document with the stage in the mode given;
// the stage's lines, without their prefix.
std::vector<std::string> stage(const fs::path &folder, const std::string &mode, std::string *out) {
  std::ofstream script(folder / "script");
  script << "0 wait idle 120000\n0 wait idle 60000\n0 exit\n";
  script.close();
  ViewerRun run = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--size", "480x800", "--script", (folder / "script").string(),
                                  "formats.docx"},
                                 {"KELDA_DIRECTORY=" + folder.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR, "KELDA_START_FORMAT=" + mode});
  *out = run.out;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(OpenHarness_findings(run.out), "") << run.out;
  std::vector<std::string> seen = OpenHarness_linesWith(run.out, {"Format: "});
  for (std::string &line : seen) line.erase(0, line.find("Format: ") + 8);
  return seen;
}

TEST(FileViewerFormats, ControlsChangeTheDocumentsStyleAndUndoRestoresIt) {
  char dir[] = "/tmp/kelda-fvformats-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  fs::path folder = dir;
  std::ofstream(folder / "formats.docx", std::ios::binary) << wordDocument();
  std::string out;
  // Each change is read back from the document, and its undo takes it
  // away; the family and size make one undoable step.
  EXPECT_EQ(stage(folder, "edit", &out),
            (std::vector<std::string>{
                "selection Formats over a document",
                "bold shown 0",
                "bold font-weight:700 | font-weight:700",
                "bold font-weight:400 | font-weight:400",
                "undo bold font-weight:700",
                "align shown 0",
                "align text-align:right | text-align:right",
                "undo align text-align:none",
                "font font-family:\"Courier New\" font-size:10.5pt | font-family:\\\"Courier New\\\"; font-size:10.5pt",
                "undos 1",
                "undo font font-family:Arial; font-size:12pt",
                "colour color:#0070c0 | color:#0070c0",
                "undo colour color:#000000",
                "kept font-weight:700; color:#0070c0",
                "save started",
                "done"}))
      << out;
  // The saved file holds what was kept: the undone alignment is not in
  // the first paragraph's properties.
  std::string xml;
  FILE *p = popen(("/usr/bin/python3 -c \"import zipfile,sys; sys.stdout.write(zipfile.ZipFile(sys.argv[1])"
                   ".read('word/document.xml').decode('utf-8','replace'))\" '" +
                   (folder / "formats.docx").string() + "' 2>/dev/null")
                      .c_str(),
                  "r");
  char chunk[4096];
  for (size_t n; p != nullptr && (n = fread(chunk, 1, sizeof chunk, p)) > 0;) xml.append(chunk, n);
  if (p != nullptr) pclose(p);
  size_t first = xml.find("<w:p>"), text = xml.find("Formats over a document");
  EXPECT_TRUE(first != std::string::npos && text != std::string::npos && first < text) << xml;
  if (first != std::string::npos && text != std::string::npos && first < text)
    EXPECT_EQ(xml.substr(first, text - first).find("w:jc"), std::string::npos) << xml.substr(first, text - first);
  EXPECT_EQ(stage(folder, "read", &out),
            (std::vector<std::string>{"selection Formats over a document", "read font-weight:700; color:#0070c0",
                                      "done"}))
      << out;
  fs::remove_all(folder);
}

} // namespace file_viewer_formats
