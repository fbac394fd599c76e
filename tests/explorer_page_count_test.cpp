// A document whose later pages are found after its load is reported (a
// tall sheet's pages made behind the load, a long text's pages found
// behind it), opened headless through the host's own entry: the document
// index's entry for it holds the page count the pages settled at, the
// count the viewer last reported, not the count at the load's report, and
// the open is counted once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

// A workbook of one sheet of rows rows: a number and a short text each.
std::string tallSheet(int rows) {
  const std::string ns = "http://schemas.openxmlformats.org/";
  const std::string rel = ns + "officeDocument/2006/relationships/";
  std::string data;
  for (int r = 1; r <= rows; r++)
    data += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r * 3) +
            "</v></c><c r=\"B" + std::to_string(r) + "\" t=\"inlineStr\"><is><t>row " + std::to_string(r) +
            "</t></is></c></row>";
  return MadeDocuments_zip({
      {"[Content_Types].xml",
       "<Types xmlns=\"" + ns + "package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
       "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
       "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
      {"_rels/.rels", "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
                          rel + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", "<workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" + rel.substr(0, rel.size() - 1) +
                              "\"><sheets><sheet name=\"Tall\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" "
                                     "Type=\"" + rel + "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml",
       "<worksheet xmlns=\"" + ns + "spreadsheetml/2006/main\"><sheetData>" + data + "</sheetData></worksheet>"},
  });
}

std::string longText(int lines) {
  std::string text;
  for (int i = 1; i <= lines; i++) text += "line " + std::to_string(i) + " of a long plain text document\n";
  return text;
}

// The page count the viewer last reported ("FileViewer: page <n>/<count>"),
// or -1.
int lastPageCount(const std::string &out) {
  size_t at = out.rfind("FileViewer: page ");
  int page = -1, count = -1;
  if (at == std::string::npos || sscanf(out.c_str() + at, "FileViewer: page %d/%d", &page, &count) != 2) return -1;
  return count;
}

} // namespace

TEST(ExplorerPageCount, TheIndexHoldsThePagesFoundAfterTheLoad) {
  const struct {
    const char *name;
    std::string content;
    int leastPages; // more than the load reports
  } cases[] = {
      {"tall.xlsx", tallSheet(5000), 4},
      {"long.txt", longText(6000), 50},
  };
  for (const auto &k : cases) {
    SCOPED_TRACE(k.name);
    char dir[] = "/tmp/kelda-page-count-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fs::path folder = dir, root = folder / "files";
    fs::create_directories(root / "home" / "Documents");
    std::ofstream(root / "home" / "Documents" / k.name, std::ios::binary) << k.content;
    fs::path png = folder / "shown.png";
    std::ofstream(folder / "script") << "0 wait idle 60000\n+100 screenshot " << png.string() << "\n+100 exit\n";
    ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER,
                                 {"--headless", "--script", (folder / "script").string(), "--size", "800x600",
                                  std::string("/home/Documents/") + k.name},
                                 {"HOME=/home", "KELDA_DIRECTORY=" + root.string(),
                                  std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR});
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    int pages = lastPageCount(r.out);
    EXPECT_GT(pages, k.leastPages) << r.out;
    // The document's text shows: dark pixels on its page.
    OpenHarness_Image shown;
    ASSERT_TRUE(OpenHarness_readPng(png.string(), &shown)) << r.out;
    int dark = 0;
    for (int y = 0; y < shown.height; y++)
      for (int x = 0; x < shown.width; x++) dark += (shown.at(x, y) & 0xFF) < 96 && ((shown.at(x, y) >> 8) & 0xFF) < 96;
    EXPECT_GT(dark, 300);
    std::string row = ViewerRun_output(
        "/usr/bin/python3 -c \"import sqlite3; c = sqlite3.connect('" +
        (root / "home" / ".config" / "kelda" / "files.db").string() +
        "'); print(*c.execute('SELECT d.pageCount, d.editCount FROM Document d JOIN File f ON f.id = d.file_id "
        "WHERE f.name = ?', ('" + k.name + "',)).fetchone())\" 2>&1");
    EXPECT_EQ(row, std::to_string(pages) + " 1\n") << r.out;
    if (getenv("KELDA_OPEN_KEEP") != nullptr)
      fs::copy_file(png, fs::path(getenv("KELDA_OPEN_KEEP")) / (std::string("page-count-") + k.name + ".png"),
                    fs::copy_options::overwrite_existing);
    fs::remove_all(folder);
  }
}
