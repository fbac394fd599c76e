// Charts of workbooks: graphic frames and chart sheets read into chart
// objects placed at their anchors, and chart parts rewritten on save.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/styles/edr_style.h"
#include "libraries/spreadsheetml/tests/ssml_fixture.h"

namespace {

// Keeps the low byte of each UTF-16 unit, which is exact for the plain part names, references and
// labels these tests compare. A null pointer gives an empty string, so callers need not test
// optional texts first.
std::string Narrow(const uint16_t *s) {
  std::string r;
  for (; s != nullptr && *s != 0; s++) r += (char)*s;
  return r;
}

// Joins the entries with commas: a number 3 and a number 4.5 give "3,4.5". Seventeen significant
// digits tell any two doubles apart, so equal text means equal values; 0.1 therefore prints as
// 0.10000000000000001. The buffer is filled and read only for number entries.
std::string Values(const Edr_Chart_ValuesContainer &c) {
  std::string r;
  for (int32_t k = 0; k < c.count; k++) {
    char buffer[40];
    const Edr_Chart_ValueEntry &e = c.entries[k];
    if (e.isNumber) snprintf(buffer, sizeof buffer, "%.17g", e.number);
    r += (k > 0 ? "," : "") + (e.isNumber ? std::string(buffer) : Narrow(e.text));
  }
  return r;
}

// Holds copies only, so it stays valid after the chart and the document are destroyed. While
// positioned is false, x and y are still the zeros they were initialised to.
struct ChartSeen {
  std::string part; // the chart part the object came from
  int32_t width, height;
  bool positioned;
  int32_t x, y; // the position its drawing group gives it
  std::vector<std::string> series; // as xlsx_charts.py prints them
};

// Every chart object of the document in document order, captured.
std::vector<ChartSeen> Charts(Edr *doc) {
  std::vector<ChartSeen> seen;
  Edr_Chart_Index *list = nullptr;
  EXPECT_EQ(Edr_Chart_indexGroups(doc, &list, 0), 0);
  for (Edr_Chart_Index *i = list; i != nullptr; i = i->next) {
    Edr_Chart *chart = nullptr;
    // A group that cannot be captured is left out of the result, so a failure shows up as a wrong
    // chart count in the caller.
    if (Edr_Chart_captureFromEdr(doc, i->group, nullptr, &chart) != 0) continue;
    ChartSeen c = {};
    const Edr_Chart_Box &b = chart->background->box;
    // Sizes and positions count 65536 to the inch, so a chart two inches wide gives 131072.
    c.width = b.x1 - b.x0;
    c.height = b.y1 - b.y0;
    if (chart->saveData != nullptr) c.part = Narrow(chart->saveData->text);
    // The position is not on the chart's own group. It is read from the first object beside the
    // group's container, when that object is not the container itself and its style starts with a
    // position; otherwise the chart counts as not positioned.
    Edr_Obj container = Edr_getParentObject(i->group);
    Edr_Obj first = Edr_getFirstObjectInGroup(Edr_getParentObject(container));
    const Edr_Style_Property *p = first != container ? Edr_getStyleData(first) : nullptr;
    if (p != nullptr && p->type == Edr_StyleP_Position) c.positioned = true, c.x = p->value.i, c.y = p->extra.i;
    for (int32_t k = 0; k < chart->seriesCollection.count; k++) {
      const Edr_Chart_Series &s = chart->seriesCollection.series[k];
      // The stored reference has one leading character that the printed form leaves out, so it
      // must not be empty.
      c.series.push_back("S\t" + Narrow(s.valuesReference).substr(1) + "\t" + Values(s.values));
      // A C line follows its S line only when the categories come from a reference; a chart
      // without them yields S lines alone.
      if (s.category != nullptr && s.category->reference != nullptr)
        c.series.push_back("C\t" + Narrow(s.category->reference).substr(1) + "\t" + Values(s.category->labels));
    }
    seen.insert(seen.begin(), c); // the index lists them last first
    Edr_Chart_destroy(chart);
  }
  Edr_Chart_destroyIndex(&list);
  return seen;
}

// Sorting makes the comparison independent of the order of charts and series. The order is by
// bytes, so C lines come before S lines, and text compared with this must be sorted the same way.
std::string SortedSeries(const std::vector<ChartSeen> &charts) {
  std::vector<std::string> lines;
  for (const ChartSeen &c : charts) lines.insert(lines.end(), c.series.begin(), c.series.end());
  std::sort(lines.begin(), lines.end());
  std::string r;
  for (const std::string &l : lines) r += l + "\n";
  return r;
}

// Declares the prefixes a drawing part's own elements use. The frame from SsmlChartFrame declares
// c and r itself but relies on the a prefix given here.
const char *XdrNs = "xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// A column chart of one series over the cells given, its caches as given.
std::string ColumnChart(const std::string &values, const std::string &cache) {
  // Both arguments go into the XML as they are, so they must already be valid element content.
  // Axis ids 1 and 2 tie the bar chart to its category and value axes.
  return "<?xml version=\"1.0\"?><c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart><c:plotArea><c:barChart>"
         "<c:barDir val=\"col\"/><c:ser><c:idx val=\"0\"/><c:order val=\"0\"/><c:val><c:numRef><c:f>" + values +
         "</c:f><c:numCache>" + cache + "</c:numCache></c:numRef></c:val></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/>"
         "</c:barChart><c:catAx><c:axId val=\"1\"/></c:catAx><c:valAx><c:axId val=\"2\"/></c:valAx></c:plotArea>"
         "</c:chart></c:chartSpace>";
}

} // namespace

class SsmlChart : public SsmlTest {};

// A chart frame of a worksheet and the chart of a chart sheet become chart
// objects placed at their anchors: a two-cell anchor by its cells and
// offsets past the page margins (the frame's own transform left empty), an
// absolute anchor by its position.
TEST_F(SsmlChart, FramesAndChartSheetsBecomePlacedCharts) {
  // The rId keys must match the ids in the workbook part below. Relationship targets are relative
  // to the folder of the part that owns them: "../charts/chart1.xml" seen from /xl/drawings is
  // /xl/charts/chart1.xml.
  std::map<std::string, std::string> parts = {
      {"rId1=/xl/ws1.xml:worksheet",
       std::string("<?xml version=\"1.0\"?><worksheet ") + SsmlNs() +
           "><sheetData><row r=\"1\"><c r=\"A1\"><v>3</v></c><c r=\"B1\"><v>4.5</v></c></row></sheetData>"
           "<pageMargins left=\"0.5\" right=\"0.5\" top=\"0.25\" bottom=\"0.25\" header=\"0\" footer=\"0\"/>"
           "<drawing r:id=\"d1\"/></worksheet>"},
      {"!/xl/_rels/ws1.xml.rels", SheetRels(Rel("d1", "drawing", "drawings/drawing1.xml"))},
      {"!/xl/drawings/drawing1.xml",
       std::string("<?xml version=\"1.0\"?><xdr:wsDr ") + XdrNs +
           "><xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>914400</xdr:colOff><xdr:row>0</xdr:row>"
           "<xdr:rowOff>457200</xdr:rowOff></xdr:from><xdr:to><xdr:col>0</xdr:col><xdr:colOff>2743200</xdr:colOff>"
           "<xdr:row>0</xdr:row><xdr:rowOff>1371600</xdr:rowOff></xdr:to>" + SsmlChartFrame("c1", true) +
           "</xdr:twoCellAnchor></xdr:wsDr>"},
      {"!/xl/drawings/_rels/drawing1.xml.rels", SheetRels(Rel("c1", "chart", "../charts/chart1.xml"))},
      {"!/xl/charts/chart1.xml", ColumnChart("Sheet1!$A$1:$B$1", "")}, // no cache: the cells give the values
      {"rId2=/xl/cs.xml:chartsheet",
       std::string("<?xml version=\"1.0\"?><chartsheet ") + SsmlNs() + "><drawing r:id=\"d2\"/></chartsheet>"},
      {"!/xl/_rels/cs.xml.rels", SheetRels(Rel("d2", "drawing", "drawings/drawing2.xml"))},
      {"!/xl/drawings/drawing2.xml",
       std::string("<?xml version=\"1.0\"?><xdr:wsDr ") + XdrNs +
           "><xdr:absoluteAnchor><xdr:pos x=\"914400\" y=\"0\"/><xdr:ext cx=\"4572000\" cy=\"914400\"/>" +
           SsmlChartFrame("c2") + "</xdr:absoluteAnchor></xdr:wsDr>"},
      {"!/xl/drawings/_rels/drawing2.xml.rels", SheetRels(Rel("c2", "chart", "../charts/chart2.xml"))},
      {"!/xl/charts/chart2.xml", ColumnChart("'My Sheet'!$A$1:$A$1", "<c:pt idx=\"0\"><c:v>7</c:v></c:pt>")},
  };
  writeWorkbook(WorkbookPart("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                             "<sheet name=\"Chart1\" sheetId=\"2\" r:id=\"rId2\"/></sheets>"),
                parts);
  // Declared outside the callback because translate destroys the document before it returns; only
  // the copies made by Charts survive.
  std::vector<ChartSeen> charts;
  ASSERT_EQ(translate([&](const Ssml_Context *c) { charts = Charts(c->ooxml->document); }), 0);
  ASSERT_EQ(charts.size(), 2u);
  // 1 inch + the 0.5 inch margin across, 0.5 + 0.25 down; 2 by 1 inches.
  EXPECT_EQ(charts[0].part, "/xl/charts/chart1.xml");
  EXPECT_TRUE(charts[0].positioned);
  // 914400 EMU is one inch, 65536 here, and the half-inch margin adds 32768. The offset counts in
  // full from the left edge of column 0.
  EXPECT_EQ(charts[0].x, 98304);
  EXPECT_EQ(charts[0].y, 49152);
  // The width is the distance between the two offsets, 2743200 - 914400 = 1828800 EMU, or two
  // inches; the margin moves the chart but does not resize it.
  EXPECT_EQ(charts[0].width, 131072);
  EXPECT_EQ(charts[0].height, 65536);
  EXPECT_EQ(SortedSeries({charts[0]}), "S\tSheet1!$A$1:$B$1\t3,4.5\n");
  // A chart sheet's margins are a tenth of an inch.
  EXPECT_EQ(charts[1].part, "/xl/charts/chart2.xml");
  EXPECT_TRUE(charts[1].positioned);
  // A tenth of 65536 is 6553.6, cut to 6553. The anchor's x of 914400 EMU adds one inch; its y is
  // 0, which leaves the margin alone.
  EXPECT_EQ(charts[1].x, 65536 + 6553);
  EXPECT_EQ(charts[1].y, 6553);
  EXPECT_EQ(charts[1].width, 327680);
  // The workbook has no sheet of this name, so the 7 can only come from the chart part's cache.
  EXPECT_EQ(SortedSeries({charts[1]}), "S\t'My Sheet'!$A$1:$A$1\t7\n");
}

// The corpus workbooks' charts hold the series openpyxl reads.
TEST_F(SsmlChart, CorpusChartsAgreeWithOpenpyxl) {
  std::string folder = std::string(KELDA_CORPUS_DIR) + "/xlsx";
  if (access(folder.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  // Without the Python module there is nothing to compare with, so the test is skipped rather than
  // failed.
  if (RunCommand("/usr/bin/python3 -c 'import openpyxl; print(1)'") != "1\n") GTEST_SKIP() << "no openpyxl";
  int compared = 0;
  for (const char *name : {"WithChart.xlsx", "chart_sheet.xlsx"}) {
    std::string path = folder + "/" + name;
    if (access(path.c_str(), R_OK) != 0) continue;
    std::string expected = RunCommand("/usr/bin/python3 '" + std::string(KELDA_SOURCE_DIR) +
                                      "/libraries/spreadsheetml/tests/xlsx_charts.py' '" + path + "' 2>/dev/null");
    copyPackage(path);
    std::vector<ChartSeen> charts;
    // The script's output is compared as it stands, so it must use the same line form and byte
    // order as SortedSeries.
    ASSERT_EQ(translate([&](const Ssml_Context *c) { charts = Charts(c->ooxml->document); }), 0) << name;
    ASSERT_EQ(charts.size(), 1u) << name;
    EXPECT_TRUE(charts[0].positioned) << name;
    EXPECT_EQ(SortedSeries(charts), expected) << name;
    compared++;
  }
  // Reports a skip when neither workbook was there, so that a run without any comparison does not
  // look like a pass.
  if (compared == 0) GTEST_SKIP() << "no chart workbooks in the corpus";
}
