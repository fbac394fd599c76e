// A workbook whose cells read the clock (=NOW() and =TODAY(), no values
// stored), opened by the viewer process under a fixed wall clock in several
// time zones: its first page, exported to PDF, shows the local date and time
// of that instant in the zone the viewer runs in, on either side of the
// local midnight and New Year.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/made_documents.h"
#include "tests/open_harness.h"

namespace {

// A1 =NOW() shown as yyyy-mm-dd hh:mm, A2 =TODAY() as yyyy-mm-dd.
std::string clockWorkbook() {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  const std::string office = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  return MadeDocuments_zip({
      {"[Content_Types].xml",
       head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
              "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
              "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + office + "sheet.main+xml\"/>"
              "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + office + "styles+xml\"/>"
              "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + office + "worksheet+xml\"/>"
              "</Types>"},
      {"_rels/.rels", head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml", head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                              "\"><sheets><sheet name=\"Clock\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
           "/styles\" Target=\"styles.xml\"/></Relationships>"},
      {"xl/styles.xml",
       head + "<styleSheet xmlns=\"" + main + "\"><numFmts count=\"2\">"
              "<numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd hh:mm\"/><numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd\"/>"
              "</numFmts><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
              "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
              "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
              "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
              "<xf numFmtId=\"165\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml",
       head + "<worksheet xmlns=\"" + main + "\"><cols><col min=\"1\" max=\"1\" width=\"24\" customWidth=\"1\"/></cols>"
              "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><f>NOW()</f></c></row>"
              "<row r=\"2\"><c r=\"A2\" s=\"2\"><f>TODAY()</f></c></row></sheetData></worksheet>"},
  });
}

// The text has line as one of its lines.
bool hasLine(const std::string &text, const std::string &line) {
  return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}

// Seconds since 1970 of a civil time read as UTC.
time_t utc(int y, int mo, int d, int h, int mi) {
  struct tm t = {};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_min = mi;
  return timegm(&t);
}

TEST(SheetClock, NowAndTodayShowTheLocalDateAndTimeInEachZone) {
  if (system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "poppler-utils missing";
  // Each instant with what a clock on the wall of that zone shows then:
  // the zone's difference from UTC (daylight saving in New York's summer).
  struct {
    const char *zone;
    time_t at;
    const char *now, *today;
  } cases[] = {
      {"Asia/Seoul", utc(2027, 1, 1, 20, 0), "2027-01-02 05:00", "2027-01-02"},
      {"America/New_York", utc(2027, 1, 2, 2, 0), "2027-01-01 21:00", "2027-01-01"},
      {"America/New_York", utc(2026, 7, 1, 3, 30), "2026-06-30 23:30", "2026-06-30"},
      {"Asia/Kolkata", utc(2026, 12, 31, 18, 45), "2027-01-01 00:15", "2027-01-01"},
      {"UTC", utc(2026, 12, 31, 23, 59), "2026-12-31 23:59", "2026-12-31"},
  };
  char dir[] = "/tmp/kelda-sheetclock-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/clock.xlsx", pdf = std::string(dir) + "/clock.pdf";
  std::ofstream(path, std::ios::binary) << clockWorkbook();
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " at " + std::to_string((long long)c.at));
    OpenHarness_Options options;
    options.env = {std::string("TZ=") + c.zone, "KELDA_FIXED_TIME=" + std::to_string((long long)c.at)};
    options.exportPdf = pdf;
    OpenHarness_Result r = OpenHarness_open(path, options);
    ASSERT_TRUE(r.ran) << r.output;
    EXPECT_EQ(r.loadCode, 0) << r.output;
    EXPECT_EQ(r.exportResult, 0) << r.output;
    std::string text = OpenHarness_commandOutput("pdftotext " + pdf + " - 2>/dev/null");
    EXPECT_TRUE(hasLine(text, c.now)) << text;
    EXPECT_TRUE(hasLine(text, c.today)) << text;
    unlink(pdf.c_str());
  }
  unlink(path.c_str());
  rmdir(dir);
}

} // namespace
