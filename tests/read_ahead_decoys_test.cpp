// A word-processing document's first section is found ahead of its
// reading only where it stands as markup: section properties written in a
// comment, a processing instruction or CDATA before the paragraphs (another
// page size, and a paragraph's end after them) leave the pages as the
// document's own section makes them. Each document is shown beside the same
// one read in a single pass (a comment in its head turns the read-ahead
// away), and the two screens must match.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace {

// A word-processing package whose main part holds head (between the
// document's and the body's start tags) and body.
std::string wordPackage(const std::string &head, const std::string &body) {
  return MadeDocuments_zip(
      {{"[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
        "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>"},
       {"_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>"},
       {"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                             "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">" +
                                 head + "<w:body>" + body + "</w:body></w:document>"}});
}

// The last "FileViewer: page n/count" line of a trace.
std::string lastPageLine(const std::string &trace) {
  size_t at = trace.rfind("FileViewer: page ");
  if (at == std::string::npos) return "";
  return trace.substr(at, trace.find('\n', at) - at);
}

TEST(ReadAheadDecoys, SectionsInCommentsInstructionsAndCdataAreNotTaken) {
  const std::string decoySection =
      "<w:sectPr><w:pgSz w:w=\"3000\" w:h=\"3000\"/><w:pgMar w:top=\"200\" w:right=\"200\" w:bottom=\"200\" "
      "w:left=\"200\"/></w:sectPr></w:pPr>";
  std::string prose;
  for (int i = 0; i < 90; i++)
    prose += "<w:p><w:r><w:t xml:space=\"preserve\">Paragraph " + std::to_string(i) +
             " of a document whose own page is a letter page.</w:t></w:r></w:p>";
  const std::string ownSection = "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                                 "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\"/></w:sectPr>";
  const struct {
    const char *name;
    std::string decoy;
  } kinds[] = {
      {"comment", "<!-- " + decoySection + " -->"},
      {"instruction", "<?note " + decoySection + " ?>"},
      {"cdata", "<w:p><w:r><w:t><![CDATA[" + decoySection + "]]></w:t></w:r></w:p>"},
  };
  char root[] = "/tmp/read-ahead-decoys-XXXXXX";
  ASSERT_NE(mkdtemp(root), nullptr);
  std::vector<OpenHarness_File> files;
  for (const auto &k : kinds) {
    for (const char *road : {"ahead", "once"}) {
      std::string dir = std::string(root) + "/" + road;
      mkdir(dir.c_str(), 0700);
      std::string bytes = wordPackage(road[0] == 'o' ? "<!-- read in one pass -->" : "", k.decoy + prose + ownSection);
      std::string name = std::string(road) + "/" + k.name + ".docx";
      FILE *out = fopen((std::string(root) + "/" + name).c_str(), "wb");
      ASSERT_NE(out, nullptr);
      fwrite(bytes.data(), 1, bytes.size(), out);
      fclose(out);
      files.push_back({name, "", ""});
    }
  }
  OpenHarness_Batch b = OpenHarness_openEach(root, files, true, 768, 1024);
  std::filesystem::remove_all(root);
  ASSERT_TRUE(b.ran) << b.output;
  EXPECT_TRUE(b.clean) << b.findings;
  ASSERT_EQ(b.files.size(), files.size()) << b.output;
  for (size_t i = 0; i + 1 < b.files.size(); i += 2) {
    const OpenHarness_Opened &ahead = b.files[i], &once = b.files[i + 1];
    SCOPED_TRACE(ahead.name);
    ASSERT_EQ(ahead.loadCode, 0) << ahead.trace;
    ASSERT_EQ(once.loadCode, 0) << once.trace;
    // A few letter pages, not dozens of small ones.
    EXPECT_EQ(lastPageLine(ahead.trace), lastPageLine(once.trace)) << ahead.trace;
    std::string line = lastPageLine(once.trace);
    ASSERT_NE(line.find('/'), std::string::npos) << once.trace;
    int count = atoi(line.c_str() + line.find('/') + 1);
    EXPECT_GE(count, 2) << once.trace;
    EXPECT_LE(count, 4) << once.trace;
    OpenHarness_Image a, o;
    ASSERT_TRUE(OpenHarness_readPng(ahead.png, &a)) << ahead.trace;
    ASSERT_TRUE(OpenHarness_readPng(once.png, &o)) << once.trace;
    ASSERT_EQ(a.width, o.width);
    ASSERT_EQ(a.height, o.height);
    // The page below the bars (which show the file's name and the clock).
    int differ = 0;
    for (int y = 140; y < a.height; y++)
      for (int x = 0; x < a.width; x++) differ += a.at(x, y) != o.at(x, y);
    EXPECT_EQ(differ, 0);
  }
}

} // namespace
