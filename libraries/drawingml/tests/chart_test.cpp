// The DrawingML chart reader: chart parts written by xlsxwriter read into
// the chart model and compared with openpyxl's reading of the same parts,
// their type flags, axes and layout; hostile parts end with a code.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_chart.h"
#include "libraries/drawingml/tests/drawingml_support.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/ooxml/tests/opc_fixture.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/strings/text/ustrdict.h"

namespace {

// Checks the chart reader by comparing the model it leaves in a document with known answers.
// DrawingmlChart::run reads chart XML, emits it into a document, captures the model back and
// passes it to the test's check. The answers come from text files that a Python script writes
// beside the chart parts, or stand in the test next to XML built by part and series. fixtureDir
// runs the script once and keeps the folder for later callers; tests that need it skip when it
// reports failure. The last test lays charts out on a page instead of capturing a model.
std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string fixtureDir() {
  // Static, so the script runs on the first call and later calls get the same folder.
  static std::string dir;
  if (dir.empty()) {
    // In the program's test folder, which outlives every case that reads it.
    std::string tmpl = ::testing::TempDir() + "kelda-charts-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer.
    if (mkdtemp(tmpl.data()) == nullptr) return "";
    dir = tmpl;
    std::string cmd = "/usr/bin/python3 " KELDA_SOURCE_DIR "/libraries/drawingml/tests/chart_fixtures.py " + dir;
    // "-" records that the script failed, for instance without Python or its modules. Being
    // non-empty, it also keeps later calls from running the script again.
    if (system(cmd.c_str()) != 0) dir = "-";
  }
  return dir;
}

// The script's answers for one chart, with one entry per series in both vectors: the numbers of
// series i in values[i] and how many categories it has in categories[i].
struct Expected {
  std::vector<std::vector<double>> values;
  std::vector<int> categories;
};

// Reads NAME.txt: the number of series on the first line, then two lines per series, its numbers
// and its category count. "2", "1 2 3", "3", "4 5 6", "3" means two series of three points. A
// missing file gives a count of 0 and so no series.
Expected expected(const std::string &name) {
  Expected e;
  std::istringstream in(slurp(fixtureDir() + "/" + name + ".txt"));
  int count = 0;
  in >> count;
  std::string line;
  // Takes the rest of the count's line; without it the first series would read as an empty line.
  std::getline(in, line);
  for (int i = 0; i < count; i++) {
    std::getline(in, line);
    std::istringstream values(line);
    std::vector<double> v;
    for (double d; values >> d;) v.push_back(d);
    // Added even when the line holds no numbers, so that the index still matches the series.
    e.values.push_back(v);
    std::getline(in, line);
    e.categories.push_back(atoi(line.c_str()));
  }
  return e;
}

class DrawingmlChart : public EdrTest {
protected:
  // Reads xml as a chart part, emits it in a 4 x 3 inch frame and hands
  // the captured model to check. The emit result is returned.
  // With themeXml, the chart reads its colours from that theme part.
  int run(const std::string &xml, std::function<void(Edr *, Edr_Chart *)> check = nullptr,
          const std::string &themeXml = "") {
    // Stays -1 if an ASSERT leaves the lambda before the chart is read. An ASSERT returns from the
    // lambda only, not from run or the test.
    int result = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      BareOoxml bare;
      bare.ooxml.context = ctx;
      Drawingml_Theme theme;
      // Stays null without themeXml, and the chart is then created without a theme.
      Drawingml_Theme *themed = nullptr;
      if (!themeXml.empty()) {
        ASSERT_TRUE(Drawingml_Theme_initialise(&theme, &bare.ooxml, nullptr));
        ASSERT_EQ(Drawingml_Theme_parseBytes(&theme, themeXml.data(), themeXml.size()), 0);
        themed = &theme;
      }
      // Finalises the theme however the lambda is left, including the early returns below. It is
      // declared after theme and bare, so it runs while both still exist.
      struct Finish {
        Drawingml_Theme *t;
        ~Finish() { Drawingml_Theme_finalise(t); }
      } finish{themed};
      Drawingml_Chart *chart = nullptr;
      result = Drawingml_Chart_createFromBytes(&chart, themed, &bare.ooxml, xml.data(), xml.size());
      // A part that cannot be read ends here with the reader's code, which is what the hostile
      // cases compare.
      if (result != 0) return;
      // Edges in 16.16 inches. The 4 inch width is what the manual layout test measures its plot
      // area against.
      const int32_t box[4] = {0, 0, 4 * 65536, 3 * 65536};
      result = Drawingml_Chart_emitEdr(chart, doc, root, box, 0);
      // The check works on what was written to the document, so the chart object can go before the
      // model is captured.
      Drawingml_Chart_destroy(chart);
      // Without a check only the result code matters, and the capture is left out.
      if (result != 0 || check == nullptr) return;
      Edr_Chart_Index *list = nullptr;
      ASSERT_EQ(Edr_Chart_indexGroups(doc, &list, Edr_Chart_Object_Chart), 0);
      ASSERT_NE(list, nullptr);
      Edr_Chart *model = nullptr;
      // list->group is the first chart found in the document; run emits just one. The model
      // belongs to this function and is destroyed after the check, so a check must not keep
      // pointers into it.
      ASSERT_EQ(Edr_Chart_captureFromEdr(doc, list->group, nullptr, &model), 0);
      check(doc, model);
      Edr_Chart_destroy(model);
      Edr_Chart_destroyIndex(&list);
    });
    return result;
  }
};

// Runs the charts through run and compares series count, values, category counts and type with the
// script's answers. Three fixtures, log, units and manual, also have the one setting they are
// named after checked.
TEST_F(DrawingmlChart, XlsxwriterChartsAgreeWithOpenpyxl) {
  if (fixtureDir() == "-") GTEST_SKIP() << "no xlsxwriter";
  const struct {
    const char *name;
    int type;
    // Combined with the type by OR: "percent" expects 3 | 0x1100 = 0x1103 and "stacked" 1 | 0x100
    // = 0x101.
    uint32_t flags; // the type-specific flags beyond the type
  } cases[] = {{"column", 1, 0},      {"bar", 3, 0},          {"stacked", 1, 0x100}, {"percent", 3, 0x1100},
               {"line", 4, 0},        {"pie", 6, 0},          {"doughnut", 7, 0},    {"scatter", 8, 0x200},
               {"radar", 11, 0},      {"stock", 2, 0x4000},   {"area", 5, 0},        {"log", 4, 0x2000},
               {"units", 1, 0},       {"manual", 1, 0}};
  for (const auto &k : cases) {
    Expected e = expected(k.name);
    int err = run(slurp(fixtureDir() + "/" + k.name + ".xml"), [&](Edr *, Edr_Chart *chart) {
      const Edr_Chart_SeriesCollection &sc = chart->seriesCollection;
      // Has to be an ASSERT, since the loop below uses i to index the expected values as well.
      ASSERT_EQ(sc.count, (int)e.values.size()) << k.name;
      for (int i = 0; i < sc.count; i++) {
        const Edr_Chart_Series &s = sc.series[i];
        EXPECT_EQ(s.chartType, k.type) << k.name;
        ASSERT_EQ(s.values.count, (int)e.values[i].size()) << k.name;
        for (int j = 0; j < s.values.count; j++) EXPECT_DOUBLE_EQ(s.values.entries[j].number, e.values[i][j]) << k.name;
        // Checked before the label count is read through it.
        ASSERT_NE(s.category, nullptr) << k.name;
        EXPECT_EQ(s.category->labels.count, e.categories[i]) << k.name;
        EXPECT_NE(s.valuesReference, nullptr) << k.name;
      }
      // For types 6 and 7, pie and doughnut, only the type on the series is compared, not the
      // flags.
      if (k.type != 6 && k.type != 7) {
        EXPECT_EQ(chart->types[k.type].typeFlags, k.type | k.flags) << k.name;
      }
      if (std::string(k.name) == "log") {
        ASSERT_NE(chart->valueAxis, nullptr);
        EXPECT_TRUE(chart->valueAxis->logarithmic);
      }
      if (std::string(k.name) == "units") {
        ASSERT_NE(chart->valueAxis, nullptr);
        EXPECT_TRUE(chart->valueAxis->displayUnits);
        // The axis shows its numbers in millions, so the divisor is 1e6.
        EXPECT_DOUBLE_EQ(chart->valueAxis->divisor, 1e6);
      }
      if (std::string(k.name) == "manual") {
        ASSERT_NE(chart->plotArea, nullptr);
        // The left edge is a fifth of the 4 inch frame: 4 * 65536 * 0.2 = 52428.8. The tolerance
        // of 1 allows for rounding to a whole number either way.
        EXPECT_NEAR(chart->plotArea->box.x0, 4 * 65536 * 0.2, 1);
        ASSERT_NE(chart->legend, nullptr);
      }
    });
    EXPECT_EQ(err, 0) << k.name;
  }
}

// The chart parts of WithChart.xlsx, chart_sheet.xlsx and bar-chart.pptx
// against openpyxl's reading of the same parts.
TEST_F(DrawingmlChart, CorpusChartsAgreeWithOpenpyxl) {
  if (!HaveCorpus()) GTEST_SKIP() << "no corpus";
  if (fixtureDir() == "-") GTEST_SKIP() << "no openpyxl";
  std::string corpus = KELDA_CORPUS_DIR;
  // Runs the script a second time in its corpus mode, with the folder the first run made. Its
  // output is then read back from there like the other fixtures.
  std::string cmd = "/usr/bin/python3 " KELDA_SOURCE_DIR "/libraries/drawingml/tests/chart_fixtures.py " +
                    fixtureDir() + " corpus " + corpus + "/xlsx/WithChart.xlsx " + corpus + "/xlsx/chart_sheet.xlsx " +
                    corpus + "/pptx/bar-chart.pptx";
  ASSERT_EQ(system(cmd.c_str()), 0);
  for (const char *name : {"corpus0_0", "corpus1_0", "corpus2_0"}) {
    Expected e = expected(name);
    // expected gives an empty answer for a missing file, which would otherwise agree with a chart
    // that has no series.
    ASSERT_FALSE(e.values.empty()) << name;
    int err = run(slurp(fixtureDir() + "/" + name + ".xml"), [&](Edr *, Edr_Chart *chart) {
      ASSERT_EQ(chart->seriesCollection.count, (int)e.values.size()) << name;
      for (int i = 0; i < chart->seriesCollection.count; i++) {
        const Edr_Chart_Series &s = chart->seriesCollection.series[i];
        ASSERT_EQ(s.values.count, (int)e.values[i].size()) << name;
        for (int j = 0; j < s.values.count; j++) EXPECT_DOUBLE_EQ(s.values.entries[j].number, e.values[i][j]) << name;
        // A series may come without categories, and that has to match a count of 0 in the answer.
        int categories = s.category != nullptr ? s.category->labels.count : 0;
        EXPECT_EQ(categories, e.categories[i]) << name;
      }
    });
    EXPECT_EQ(err, 0) << name;
  }
}

// Wraps plot in the chart space and chart elements and declares the c and a prefixes. The text
// goes directly inside the chart element, so a title, a plot area and a legend can all be passed.
std::string part(const std::string &plot) {
  return "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:chart>" +
         plot + "</c:chart></c:chartSpace>";
}

// One series with cached points; extra goes in before the values and can hold a name, a fill, a
// marker or categories. The index is 0 in every series built here, so tests with several series
// tell them apart by their place. The doubled quote in the formula is there for the reference
// check in SeriesValuesNamesAndTypes.
std::string series(const std::string &points, const std::string &extra = "") {
  return "<c:ser><c:idx val=\"0\"/>" + extra + "<c:val><c:numRef><c:f>'A''B'!$A$1:$A$4</c:f><c:numCache>" + points +
         "</c:numCache></c:numRef></c:val></c:ser>";
}

TEST_F(DrawingmlChart, SeriesValuesNamesAndTypes) {
  // Missing indexes are filled with zeros; a combination chart is read as
  // its first type in the fixed order; a series without a name is numbered.
  int err = run(part("<c:plotArea><c:lineChart>" +
                     series("<c:ptCount val=\"9\"/><c:pt idx=\"2\"><c:v>5</c:v></c:pt><c:pt idx=\"3\"><c:v>1e1</c:v></c:pt>") +
                     "</c:lineChart><c:barChart>" + series("<c:pt idx=\"0\"><c:v>7</c:v></c:pt>") + series("") +
                     "</c:barChart></c:plotArea>"),
                [](Edr *, Edr_Chart *chart) {
                  // Two series, both from the bar chart. The line chart stands first in the XML,
                  // but its series is not in the model.
                  ASSERT_EQ(chart->seriesCollection.count, 2);
                  const Edr_Chart_Series &s = chart->seriesCollection.series[0];
                  EXPECT_EQ(s.chartType, 1);
                  ASSERT_EQ(s.values.count, 1);
                  ASSERT_EQ(chart->seriesCollection.series[1].name.count, 1);
                  // The seventh character is where the number stands in the name given to a
                  // nameless series, and this is the second one.
                  EXPECT_EQ(chart->seriesCollection.series[1].name.entries[0].text[6], '2');
                  ASSERT_NE(s.valuesReference, nullptr);
                  std::string ref;
                  // The reference is 16-bit text ending in zero. Its characters here are plain
                  // ASCII, so narrowing them loses nothing.
                  for (const uint16_t *p = s.valuesReference; *p; p++) ref += (char)*p;
                  // The doubled quote of the formula comes out single, and an equals sign is put
                  // in front.
                  EXPECT_EQ(ref, "='A'B'!$A$1:$A$4");
                });
  EXPECT_EQ(err, 0);
  err = run(part("<c:plotArea><c:lineChart>" +
                 series("<c:pt idx=\"2\"><c:v>5</c:v></c:pt><c:pt idx=\"3\"><c:v>1e1</c:v></c:pt>") +
                 "</c:lineChart></c:plotArea>"),
            [](Edr *, Edr_Chart *chart) {
              ASSERT_EQ(chart->seriesCollection.count, 1);
              const Edr_Chart_ValuesContainer &v = chart->seriesCollection.series[0].values;
              // Points are given for indexes 2 and 3 only, so four values are expected: 0, 0, 5
              // and 10.
              ASSERT_EQ(v.count, 4);
              EXPECT_EQ(v.entries[0].number, 0.0);
              // "1e1" is read as a number with an exponent.
              EXPECT_EQ(v.entries[3].number, 10.0);
            });
  EXPECT_EQ(err, 0);
}

// A theme part whose accents are told apart by their red.
const std::string accentTheme =
    "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements>"
    "<a:clrScheme name=\"t\"><a:dk1><a:srgbClr val=\"000000\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFFF\"/></a:lt1>"
    "<a:dk2><a:srgbClr val=\"222222\"/></a:dk2><a:lt2><a:srgbClr val=\"EEEEEE\"/></a:lt2>"
    "<a:accent1><a:srgbClr val=\"100000\"/></a:accent1><a:accent2><a:srgbClr val=\"200000\"/></a:accent2>"
    "<a:accent3><a:srgbClr val=\"300000\"/></a:accent3><a:accent4><a:srgbClr val=\"400000\"/></a:accent4>"
    "<a:accent5><a:srgbClr val=\"500000\"/></a:accent5><a:accent6><a:srgbClr val=\"600000\"/></a:accent6>"
    "<a:hlink><a:srgbClr val=\"0000FF\"/></a:hlink><a:folHlink><a:srgbClr val=\"FF00FF\"/></a:folHlink>"
    "</a:clrScheme></a:themeElements></a:theme>";

TEST_F(DrawingmlChart, MarkersTakeTheSeriesColours) {
  // A series without a fill of its own draws its marker in the chart's
  // colour for its place (chart style 2: the accents in turn); a fill
  // wins; a symbol "none" makes no marker.
  const std::string xml =
      part("<c:plotArea><c:scatterChart><c:scatterStyle val=\"lineMarker\"/>" +
           series("<c:pt idx=\"0\"><c:v>1</c:v></c:pt>") + series("<c:pt idx=\"0\"><c:v>2</c:v></c:pt>") +
           series("<c:pt idx=\"0\"><c:v>3</c:v></c:pt>",
                  "<c:spPr><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></c:spPr>") +
           series("<c:pt idx=\"0\"><c:v>4</c:v></c:pt>", "<c:marker><c:symbol val=\"none\"/></c:marker>") +
           "</c:scatterChart></c:plotArea>");
  int err = run(
      xml,
      [](Edr *, Edr_Chart *chart) {
        ASSERT_EQ(chart->seriesCollection.count, 4);
        // The reds of accent 1 and accent 2 for the two plain series, then the FF0000 fill of the
        // third. The accents of accentTheme differ in red alone, so this one byte shows which was
        // used.
        const uint8_t red[3] = {0x10, 0x20, 0xFF};
        // Covers the first three series; the fourth has its marker switched off and is checked
        // after the loop.
        for (int i = 0; i < 3; i++) {
          const Edr_Chart_Marker *m = chart->seriesCollection.series[i].marker;
          ASSERT_NE(m, nullptr) << i;
          ASSERT_NE(m->colour, nullptr) << i;
          EXPECT_EQ(m->colour->r, red[i]) << i;
          EXPECT_EQ(m->colour->a, 255) << i;
        }
        EXPECT_EQ(chart->seriesCollection.series[3].marker, nullptr);
      },
      accentTheme);
  EXPECT_EQ(err, 0);
}

TEST_F(DrawingmlChart, GradientFillsReachTheModel) {
  // The plot area's circle-path gradient is a radial gradient about its
  // centre, the series' two-stop linear one keeps its stops and the legend
  // without a gradient keeps its plain fill (gradients were left out).
  const std::string stops = "<a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FF0000\"/></a:gs><a:gs pos=\"50000\">"
                            "<a:srgbClr val=\"00FF00\"/></a:gs></a:gsLst>";
  const std::string xml = part(
      "<c:plotArea><c:barChart><c:barDir val=\"col\"/>" +
      series("<c:pt idx=\"0\"><c:v>1</c:v></c:pt>",
             "<c:spPr><a:gradFill>" + stops + "<a:lin ang=\"2700000\" scaled=\"1\"/></a:gradFill></c:spPr>") +
      "</c:barChart><c:spPr><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:srgbClr val=\"FFFFFF\"/></a:gs>"
      "<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs></a:gsLst><a:path path=\"circle\">"
      "<a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path></a:gradFill></c:spPr>"
      "</c:plotArea><c:legend><c:legendPos val=\"r\"/><c:spPr><a:solidFill><a:srgbClr val=\"FFFF00\"/>"
      "</a:solidFill></c:spPr></c:legend>");
  int err = run(xml, [](Edr *, Edr_Chart *chart) {
    ASSERT_NE(chart->plotArea, nullptr);
    ASSERT_NE(chart->plotArea->pattern, nullptr);
    const Edr_Style_Gradient *g = chart->plotArea->pattern->gradient;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->shape, Edr_Style_Gradient_Radial);
    // The centre in 16.16 fractions of the box. The XML gives 50000 thousandths of a percent, so
    // 50000 / 100000 * 65536 = 0x8000.
    EXPECT_EQ(g->geometry[0], 0x8000);
    EXPECT_EQ(g->geometry[1], 0x8000);
    ASSERT_EQ(g->count, 2);
    EXPECT_EQ(g->stops[0].color.r, 255);
    EXPECT_EQ(g->stops[1].color.b, 255);
    // The first stop is white and the second blue, so only a zero red proves that the second is
    // not a copy of the first.
    EXPECT_EQ(g->stops[1].color.r, 0);
    ASSERT_EQ(chart->seriesCollection.count, 1);
    const Edr_Chart_Pattern *sp = chart->seriesCollection.series[0].seriesPatterns;
    ASSERT_NE(sp, nullptr);
    ASSERT_NE(sp->gradient, nullptr);
    EXPECT_EQ(sp->gradient->shape, Edr_Style_Gradient_Linear);
    // Still two stops although the last one is at 50 percent; none is added at the end.
    ASSERT_EQ(sp->gradient->count, 2);
    EXPECT_EQ(sp->gradient->stops[0].color.r, 255);
    EXPECT_EQ(sp->gradient->stops[0].position, 0);
    EXPECT_EQ(sp->gradient->stops[1].color.g, 255);
    EXPECT_EQ(sp->gradient->stops[1].position, 0x8000);
    ASSERT_NE(chart->legend, nullptr);
    ASSERT_NE(chart->legend->pattern, nullptr);
    // The legend has a pattern, but only with a plain colour. A leftover gradient here would mean
    // that one fill had leaked into another.
    EXPECT_EQ(chart->legend->pattern->gradient, nullptr);
    ASSERT_NE(chart->legend->pattern->fillColour, nullptr);
    EXPECT_EQ(chart->legend->pattern->fillColour->g, 255);
  }, accentTheme);
  EXPECT_EQ(err, 0);
}

TEST_F(DrawingmlChart, TitlesTakeTheirText) {
  // Runs of rich text; the cached cell of a title taken from a cell; the
  // name of the only series for a title without text; nothing for a title
  // without text over two series.
  const std::string named = "<c:tx><c:strRef><c:f>S!$B$1</c:f><c:strCache><c:pt idx=\"0\"><c:v>Height</c:v>"
                            "</c:pt></c:strCache></c:strRef></c:tx>";
  const struct {
    const char *what;
    std::string title;
    int series;
    // Null means that the chart should end up without any title text.
    const char *want;
  } cases[] = {
      {"rich text", "<c:title><c:tx><c:rich><a:p><a:r><a:t>Growth</a:t></a:r><a:r><a:t> 2024</a:t></a:r></a:p>"
                    "</c:rich></c:tx></c:title>",
       1, "Growth 2024"},
      {"a cell", "<c:title><c:tx><c:strRef><c:f>S!$A$1</c:f><c:strCache><c:pt idx=\"0\"><c:v>From a cell</c:v>"
                 "</c:pt></c:strCache></c:strRef></c:tx></c:title>",
       1, "From a cell"},
      {"no text, one series", "<c:title><c:overlay val=\"0\"/></c:title>", 1, "Height"},
      {"no text, two series", "<c:title><c:overlay val=\"0\"/></c:title>", 2, nullptr},
  };
  for (const auto &c : cases) {
    std::string all;
    // With two series both are named Height, so a name is at hand there too and the title must
    // still stay empty.
    for (int i = 0; i < c.series; i++) all += series("<c:pt idx=\"0\"><c:v>1</c:v></c:pt>", named);
    int err = run(part(c.title + "<c:plotArea><c:scatterChart>" + all + "</c:scatterChart></c:plotArea>"),
                  [&](Edr *, Edr_Chart *chart) {
                    const Edr_Chart_Text *t = chart->titles;
                    if (c.want == nullptr) {
                      // Either form counts as no title: no text object at all, or one without
                      // text.
                      EXPECT_TRUE(t == nullptr || t->text == nullptr) << c.what;
                      return;
                    }
                    ASSERT_NE(t, nullptr) << c.what;
                    std::string text;
                    // The null test guards a title object without text, which then compares as an
                    // empty string and fails clearly.
                    for (const uint16_t *p = t->text; p != nullptr && *p; p++) text += (char)*p;
                    EXPECT_EQ(text, c.want) << c.what;
                  });
    EXPECT_EQ(err, 0) << c.what;
  }
}

TEST_F(DrawingmlChart, CategoriesReadAsTextAreMarkedOnTheSeries) {
  // Categories of a string cache or literal are read as text, and the
  // series says so (the layout turns such labels rather than shrinking
  // them); numbered categories are not marked.
  const struct {
    const char *what;
    const char *cat;
    // True for the two string forms, false for the numeric ones and for a series without
    // categories.
    bool text;
  } cases[] = {
      {"string cache",
       "<c:cat><c:strRef><c:f>S!$A$1:$A$2</c:f><c:strCache><c:ptCount val=\"1\"/><c:pt idx=\"0\"><c:v>Under 5 "
       "years</c:v></c:pt></c:strCache></c:strRef></c:cat>",
       true},
      {"number cache",
       "<c:cat><c:numRef><c:f>S!$A$1:$A$2</c:f><c:numCache><c:formatCode>General</c:formatCode><c:pt idx=\"0\">"
       "<c:v>1</c:v></c:pt></c:numCache></c:numRef></c:cat>",
       false},
      {"inline strings", "<c:cat><c:strLit><c:pt idx=\"0\"><c:v>a</c:v></c:pt></c:strLit></c:cat>", true},
      {"inline numbers", "<c:cat><c:numLit><c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numLit></c:cat>", false},
      {"no categories", "", false},
  };
  for (const auto &c : cases) {
    // The categories go in through the extra argument of series, just before the values. An empty
    // string leaves the series without any.
    int err = run(part("<c:plotArea><c:barChart>" + series("<c:pt idx=\"0\"><c:v>7</c:v></c:pt>", c.cat) +
                       "</c:barChart></c:plotArea>"),
                  [&](Edr *, Edr_Chart *chart) {
                    ASSERT_EQ(chart->seriesCollection.count, 1) << c.what;
                    EXPECT_EQ(chart->seriesCollection.series[0].categoriesAreText, c.text) << c.what;
                    EXPECT_EQ(chart->seriesCollection.series[0].chartType, 1) << c.what;
                  });
    EXPECT_EQ(err, 0) << c.what;
  }
}

// A scatter chart's X values are numbers wherever the file gives them, in
// a number cache with or without a format of its own, or inline; of its
// two value axes the one its chart type names first holds the X values and
// the other, the values' own, keeps its scale, in either order.
TEST_F(DrawingmlChart, ScatterXValuesAreNumbersAndTheValueAxisIsTheSecond) {
  const std::string points = "<c:pt idx=\"0\"><c:v>0</c:v></c:pt><c:pt idx=\"1\"><c:v>1</c:v></c:pt>"
                             "<c:pt idx=\"2\"><c:v>10</c:v></c:pt>";
  // The two axes differ in their maximum, 20 for the one along the bottom and 50 for the one at
  // the left, so the maximum alone shows which of them became the value axis.
  const std::string across = "<c:valAx><c:axId val=\"1\"/><c:scaling><c:max val=\"20\"/></c:scaling>"
                             "<c:axPos val=\"b\"/><c:crossAx val=\"2\"/></c:valAx>",
                    upright = "<c:valAx><c:axId val=\"2\"/><c:scaling><c:max val=\"50\"/></c:scaling>"
                              "<c:axPos val=\"l\"/><c:crossAx val=\"1\"/></c:valAx>";
  const struct {
    const char *what;
    std::string x, axes;
  } cases[] = {
      {"number cache without a format",
       "<c:numRef><c:f>S!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"3\"/>" + points + "</c:numCache></c:numRef>",
       across + upright},
      {"number cache with a format",
       "<c:numRef><c:f>S!$A$1:$A$3</c:f><c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"3\"/>" +
           points + "</c:numCache></c:numRef>",
       across + upright},
      {"number literal", "<c:numLit><c:ptCount val=\"3\"/>" + points + "</c:numLit>", across + upright},
      // The plot area may list the values' axis first: the chart type's
      // ids say which is which.
      {"value axis listed first",
       "<c:numRef><c:f>S!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"3\"/>" + points + "</c:numCache></c:numRef>",
       upright + across},
      // Ids that name neither axis: the axes' positions say.
      {"value axis listed first, ids of neither",
       "<c:numRef><c:f>S!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"3\"/>" + points + "</c:numCache></c:numRef>",
       "<c:valAx><c:axId val=\"92\"/><c:scaling><c:max val=\"50\"/></c:scaling><c:axPos val=\"l\"/>"
       "<c:crossAx val=\"91\"/></c:valAx><c:valAx><c:axId val=\"91\"/><c:scaling><c:max val=\"20\"/>"
       "</c:scaling><c:axPos val=\"b\"/><c:crossAx val=\"92\"/></c:valAx>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Built by hand because series writes a val element, while a scatter series has xVal and yVal.
    // The chart type names axis 1 first and axis 2 second; the last case lists axes 91 and 92,
    // which match neither.
    std::string plot = "<c:plotArea><c:scatterChart><c:scatterStyle val=\"lineMarker\"/><c:ser><c:idx val=\"0\"/>"
                       "<c:xVal>" + c.x + "</c:xVal><c:yVal><c:numRef><c:f>S!$B$1:$B$3</c:f><c:numCache>" + points +
                       "</c:numCache></c:numRef></c:yVal></c:ser><c:axId val=\"1\"/><c:axId val=\"2\"/>"
                       "</c:scatterChart>" + c.axes + "</c:plotArea>";
    int err = run(part(plot), [&](Edr *, Edr_Chart *chart) {
      ASSERT_EQ(chart->seriesCollection.count, 1);
      const Edr_Chart_Series &s = chart->seriesCollection.series[0];
      EXPECT_FALSE(s.categoriesAreText);
      ASSERT_NE(s.category, nullptr);
      ASSERT_EQ(s.category->labels.count, 3);
      // Not evenly spaced, so the points' own indexes 0, 1, 2 could not pass for the X values.
      const double x[3] = {0, 1, 10};
      for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(s.category->labels.entries[i].isNumber) << i;
        EXPECT_EQ(s.category->labels.entries[i].number, x[i]) << i;
      }
      ASSERT_NE(chart->valueAxis, nullptr);
      // The maximum must be marked as given by the file; an automatic one could still happen to be
      // 50.
      EXPECT_FALSE(chart->valueAxis->autoMaximum);
      // 20 here would mean that the axis of the X values had been taken.
      EXPECT_EQ(chart->valueAxis->maximum, 50);
    });
    EXPECT_EQ(err, 0);
  }
}

// Feeds the reader broken or extreme parts and compares the code that comes back. An index past
// the declared count, below zero, out of order or very large has to be refused. A huge declared
// count by itself is no error, as the pie case with 4294967295 shows.
TEST_F(DrawingmlChart, HostilePartsEndWithACode) {
  const struct {
    const char *what;
    std::string xml;
    // The code run should return; 0 means that the part is read and emitted in spite of its odd
    // content.
    int err;
  } cases[] = {
      {"no plot area", part(""), 32778},
      {"no chart type", part("<c:plotArea/>"), 32777},
      {"no values", part("<c:plotArea><c:barChart><c:ser/></c:barChart></c:plotArea>"), 32778},
      {"index going back", part("<c:plotArea><c:barChart>" +
                                series("<c:pt idx=\"3\"><c:v>1</c:v></c:pt><c:pt idx=\"1\"><c:v>1</c:v></c:pt>") +
                                "</c:barChart></c:plotArea>"), 32778},
      {"index past the count", part("<c:plotArea><c:barChart>" +
                                    series("<c:ptCount val=\"2\"/><c:pt idx=\"4000000000\"><c:v>1</c:v></c:pt>") +
                                    "</c:barChart></c:plotArea>"), 32778},
      {"huge index", part("<c:plotArea><c:barChart>" + series("<c:pt idx=\"2000000\"><c:v>1</c:v></c:pt>") +
                          "</c:barChart></c:plotArea>"), 32778},
      {"negative index", part("<c:plotArea><c:barChart>" + series("<c:pt idx=\"-1\"><c:v>1</c:v></c:pt>") +
                              "</c:barChart></c:plotArea>"), 32778},
      {"point without value", part("<c:plotArea><c:barChart>" + series("<c:pt idx=\"0\"/>") +
                                   "</c:barChart></c:plotArea>"), 32778},
      {"document type", "<!DOCTYPE x [<!ENTITY a \"b\">]>" + part(""), 30214},
      {"broken", part("<c:plotArea>"), 30214},
      // Pie charts size their palette from the points, not the declared count.
      {"pie with a huge count", part("<c:plotArea><c:pieChart>" +
                                     series("<c:ptCount val=\"4294967295\"/><c:pt idx=\"0\"><c:v>1</c:v></c:pt>") +
                                     "</c:pieChart></c:plotArea>"), 0},
      {"pie without series", part("<c:plotArea><c:pieChart/></c:plotArea>"), 0},
      {"non-finite layout", part("<c:plotArea><c:layout><c:manualLayout><c:xMode val=\"edge\"/><c:yMode val=\"edge\"/>"
                                 "<c:x val=\"nan\"/><c:w val=\"1e308\"/></c:manualLayout></c:layout><c:barChart>" +
                                 series("") + "</c:barChart></c:plotArea>"), 0},
  };
  // No check is passed, so the model is not captured. The code may come from reading the part or
  // from emitting it.
  for (const auto &k : cases) EXPECT_EQ(run(k.xml), k.err) << k.what;
}

} // namespace


namespace {

class DrawingmlChartLayout : public FlowTest {};

// The fixtures laid out through the chart model on a page (drawn to
// $KELDA_VIEW_PNG/chart-NAME.png when set).
TEST_F(DrawingmlChartLayout, FixturesLayOut) {
  if (fixtureDir() == "-") GTEST_SKIP() << "no xlsxwriter";
  // Text cannot be measured without fonts, and the layout would then have no meaning.
  if (!fontsReady) GTEST_SKIP() << "no fonts";
  for (const char *name : {"column", "bar", "line", "pie", "scatter", "radar", "stock", "area", "manual", "units"}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      FlowDoc flow(doc, root);
      // Inside the margins 5 by 4 inches are left, enough for the 5 by 3.5 inch chart below to fit
      // on a single page.
      Edr_Obj section = flow.section("width:6in;height:5in;margin:0.5in");
      Edr_Obj block = flow.block(section);
      std::string xml = slurp(fixtureDir() + "/" + name + ".xml");
      BareOoxml bare;
      bare.ooxml.context = ctx;
      Drawingml_Chart *chart = nullptr;
      // Created without a theme, which is why a palette may have to be supplied further down.
      ASSERT_EQ(Drawingml_Chart_createFromBytes(&chart, nullptr, &bare.ooxml, xml.data(), xml.size()), 0);
      // 7 * 65536 / 2 is 3.5 inches in 16.16, kept in whole numbers.
      const int32_t box[4] = {0, 0, 5 * 65536, 7 * 65536 / 2};
      EXPECT_EQ(Drawingml_Chart_emitEdr(chart, doc, block, box, 0), 0) << name;
      Drawingml_Chart_destroy(chart);
      // The host gives the chart its colours (the theme's palette).
      Edr_Obj container = nullptr, object = nullptr;
      ASSERT_EQ(Edr_Obj_getFirstChild(doc, block, &container), 0);
      // Emitting put a container in the block with the chart object as its first child, so two
      // steps down lead to the chart.
      ASSERT_EQ(Edr_Obj_getFirstChild(doc, container, &object), 0);
      Edr_StyleRule *rule = nullptr;
      ASSERT_EQ(Edr_Obj_getGroupAttrStyleRule(doc, object, &rule), 0);
      // A palette that the chart already brought is kept; only a missing one is filled in.
      if (Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaPalette) == nullptr) {
        // Red, green, blue and alpha from the high byte down; the final FF makes the colours
        // opaque.
        static const uint32_t accents[6] = {0x4472C4FF, 0xED7D31FF, 0xA5A5A5FF, 0xFFC000FF, 0x5B9BD5FF, 0x70AD47FF};
        Edr_Style_Palette *palette = nullptr;
        ASSERT_EQ(Edr_Style_Palette_create(&palette, 56), 0);
        for (int i = 0; i < 56; i++) {
          Edr_Style_Color c;
          // The six accents repeat through the 56 entries, so entry 6 has the same colour as entry
          // 0.
          Edr_Style_Color_setRgba(&c, accents[i % 6]);
          Edr_Style_Palette_fill(palette, i, &c);
        }
        Edr_Style_Property p;
        // The property is a plain local, so it has to be cleared before a value is put into it.
        Edr_Style_clearProperty(&p);
        Edr_Style_setPropertyPalette(&p, palette);
        EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
        Edr_Style_destroyProperty(&p);
      }
      // Hands the rule back to the object, so that the layout below finds the palette there.
      EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, object, rule), 0);
      // The container is laid out by the drawing that holds it in a
      // document; here the chart takes its place in the block.
      EXPECT_EQ(Edr_insertObject(doc, container, Edr_InsertPosition_Replace, object, nullptr), 0);
      // Both handles came from the getFirstChild calls above and are given back once the tree has
      // its final shape.
      Edr_Obj_releaseHandle(doc, object);
      Edr_Obj_releaseHandle(doc, container);
      // An ASSERT, since counting or drawing pages makes no sense after a failed layout.
      ASSERT_EQ(FlowDoc_layout(doc), 0) << name;
      int32_t pages = 0;
      Edr_Layout_countPages(doc, &pages);
      // A second page would mean that the chart takes more room than its 3.5 inches.
      EXPECT_EQ(pages, 1) << name;
      // For looking into a failure by hand: with the variable set, the laid out pages are printed
      // as text.
      if (getenv("KELDA_CHART_DUMP") != nullptr) printf("%s\n", FlowDump_pages(doc).c_str());
      // The variable names the folder for the pictures. Without it nothing is drawn and the test
      // covers the layout alone.
      if (const char *png = getenv("KELDA_VIEW_PNG")) {
        EXPECT_EQ(FlowDraw_page(ctx, doc, 0, (std::string(png) + "/chart-" + name + ".png").c_str()), 0);
      }
    });
  }
}

} // namespace
