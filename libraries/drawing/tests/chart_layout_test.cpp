// The chart pass through the flow layout: charts built with the chart tree's
// operations into a document, laid out by the flow's own call, and their
// path objects checked (and drawn to $KELDA_VIEW_PNG when set).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "libraries/drawing/chart/chart_layout.h"
#include "libraries/drawing/tests/chart_fixture.h"
#include "libraries/drawing/tests/page_png.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/layout/tests/support/flow_pages.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/styles/edr_style.h"

using namespace chartfix;

namespace {

const int32_t In = 65536;

class ChartLayout : public FlowTest {};

struct PathObject {
  BoundingBox box; // placed, layout space (y upward)
  Layout_Colour colour;
  int stroke;
};

std::vector<PathObject> pathObjects(Edr *doc) {
  std::vector<PathObject> out;
  FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t page, Edr_Layout_StaticObject *o) {
    if (page != 0 || o->kind != LayoutObject_Path) return;
    auto *part = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    out.push_back({{o->box.x0 + o->dx, o->box.y0 + o->dy, o->box.x1 + o->dx, o->box.y1 + o->dy},
                   part->fill.colour,
                   ((Renderer_PathStyle *)part->attrs)->kind == Renderer_PathStyle_Stroke});
  });
  return out;
}

int countFilled(const std::vector<PathObject> &all, Layout_Colour c) {
  int n = 0;
  for (const PathObject &p : all)
    if (!p.stroke && p.colour.r == c.r && p.colour.g == c.g && p.colour.b == c.b) n++;
  return n;
}

// A chart of 5 x 3.5 inches in a section of its own, with the spreadsheet
// default palette, a plot area and major grid lines.
struct ChartDoc {
  FlowDoc flow;
  Builder b;
  Edr_Obj chart = nullptr;
  Edr_Chart_Box plot = {In / 2, In / 4, 4 * In, 3 * In};
  ChartDoc(Edr *doc, Edr_Obj root) : flow(doc, root), b(doc) {
    EXPECT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj section = flow.section("width:6in;height:5in;margin:0.5in");
    chart = b.chart(flow.block(section), 5 * In, 7 * In / 2, false);
    // The palette sits on the chart's own rule.
    Edr_StyleRule *rule = nullptr;
    EXPECT_EQ(Edr_Obj_getGroupAttrStyleRule(doc, chart, &rule), 0);
    uint8_t colours[SSheet_PaletteSize];
    EXPECT_EQ(SSheet_Palette_copyDefault(SSheet_PaletteSize, colours), 0);
    Edr_Style_Palette *palette = nullptr;
    EXPECT_EQ(Edr_Style_Palette_create(&palette, 56), 0);
    for (int i = 0; i < 56; i++) {
      Edr_Style_Color c = {colours[4 * i], colours[4 * i + 1], colours[4 * i + 2], 255};
      Edr_Style_Palette_fill(palette, i, &c);
    }
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyPalette(&p, palette);
    EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
    Edr_Style_destroyProperty(&p);
    EXPECT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, chart, rule), 0);
    Edr_Obj area = b.add(chart, Edr_Chart_Object_PlotArea);
    Edr_Style_Color paper = {240, 240, 240, 255};
    b.rule(area, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsBox(r, &plot, &Black, &paper, nullptr, nullptr), 0);
    });
  }
  // A centred title across the top of the chart.
  void title(const char *text) {
    Edr_Obj t = b.add(chart, Edr_Chart_Object_Title);
    Edr_Chart_Box box = {0, 0, 5 * In, In / 4};
    b.rule(t, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsText(b.doc, t, r, &box, nullptr, nullptr, nullptr, nullptr,
                                                Edr_StyleV_Center, Edr_StyleV_Center, In / 6, 0, &Black,
                                                w(u(text))),
                0);
    });
  }
  // A legend box (chart units relative to the chart), listed vertically
  // when vertical is set.
  void legend(Edr_Chart_Box box, int vertical) {
    Edr_Obj l = b.add(chart, Edr_Chart_Object_Legend);
    b.box(l, box);
    EXPECT_EQ(Edr_Chart_appendObjectLength(b.doc, l, Edr_StyleP_Content, vertical), 0);
  }
  void axes() {
    Edr_Style_Color grid = {160, 160, 160, 255};
    b.axis(chart, Edr_Chart_Axis_Category | Edr_Chart_Axis_TicksOutside | Edr_Chart_Axis_LabelsNext | 0x70);
    Edr_Obj value = b.axis(chart, 0x70 | Edr_Chart_Axis_TicksOutside | Edr_Chart_Axis_LabelsNext);
    b.rule(b.add(value, Edr_Chart_Object_Pattern), [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsPattern(r, 1, nullptr, nullptr, &grid, nullptr), 0);
    });
  }
};

Layout_Colour paletteColour(int slot) {
  const uint8_t *c = SSheet_Palette_getDefaultColour(slot);
  return Layout_Colour{c[0], c[1], c[2], 255};
}

TEST_F(ChartLayout, AColumnChartDrawsItsColumnsGridAndAxes) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ChartDoc d(doc, root);
    d.axes();
    d.b.typeSpecific(d.chart, Edr_Chart_Kind_Column, 150, 0);
    Edr_Obj north = d.b.series(d.chart, Edr_Chart_Kind_Column, {3, 7, 12, 5}, "North");
    d.b.categories(north, {"Q1", "Q2", "Q3", "Q4"});
    d.title("Sales by region");
    d.legend({4 * In + In / 8, In, 5 * In - In / 16, 2 * In}, 1);
    d.b.series(d.chart, Edr_Chart_Kind_Column, {4, 6, 9, 11}, "South");
    d.b.series(d.chart, Edr_Chart_Kind_Column, {-2, 3, 4, 8}, "West");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "chart_column");
    expectLikeGolden(ctx, doc, "chart_column");
    std::vector<PathObject> all = pathObjects(doc);
    // Series colours come from palette slots 16, 17 and 18: four columns
    // and a legend symbol each.
    EXPECT_EQ(countFilled(all, paletteColour(16)), 5);
    EXPECT_EQ(countFilled(all, paletteColour(17)), 5);
    EXPECT_EQ(countFilled(all, paletteColour(18)), 5);
    // The scale is -4..14 in steps of 2: 9 grid lines above the minimum.
    int grid = 0;
    for (const PathObject &p : all)
      if (p.stroke && p.colour.r == 160) grid++;
    EXPECT_EQ(grid, 9);
    // The labels: ten values, four categories and the title.
    std::vector<std::string> texts;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_Text) texts.push_back(FlowPages_text(o));
    });
    ASSERT_EQ(texts.size(), 18u);
    EXPECT_EQ(texts[0], "-4");
    EXPECT_EQ(texts[9], "14");
    EXPECT_EQ(texts[10], "Q1");
    EXPECT_EQ(texts[14], "Sales by region");
    EXPECT_EQ(texts[15], "North");
    EXPECT_EQ(texts[17], "West");
    // Columns stay inside the plot area; the chart sits at the top left
    // of the layout area (the page).
    const int32_t left = d.plot.x0, right = d.plot.x1;
    const int32_t top = -d.plot.y0, bottom = -d.plot.y1;
    for (const PathObject &p : all) {
      if (p.stroke || p.colour.r == 240 || p.colour.r == 255 || p.box.x0 > right) continue; // not the legend
      EXPECT_GE(p.box.x0, left - 2);
      EXPECT_LE(p.box.x1, right + 2);
      EXPECT_LE(p.box.y1, top + 2);
      EXPECT_GE(p.box.y0, bottom - 2);
    }
  });
}

TEST_F(ChartLayout, TextCategoryLabelsShrinkALittleOrTurn) {
  // Text labels a little too long for their room are set smaller; labels
  // that would shrink below half their size turn by 45 degrees instead and
  // keep their size.
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  struct Case {
    std::vector<const char *> labels;
    bool turned;
  } cases[] = {
      {{"First quarter", "Second quarter", "Third quarter", "Last quarter"}, false},
      {{"Under five years", "Five to nine years", "Ten to fourteen years", "Fifteen to nineteen", "Twenty to twenty-four",
        "Twenty-five to thirty", "Thirty to thirty-four", "Thirty-five to forty", "Forty to forty-four",
        "Forty-five to fifty"},
       true},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ChartDoc d(doc, root);
      d.axes();
      d.b.typeSpecific(d.chart, Edr_Chart_Kind_Column, 150, 0);
      std::vector<double> values;
      for (size_t i = 0; i < c.labels.size(); i++) values.push_back((double)(i + 1));
      Edr_Obj s = d.b.series(d.chart, (int)Edr_Chart_Kind_Column | (int)Edr_Chart_Series_CategoriesText, values, "Ages");
      d.b.categories(s, c.labels);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      int labels = 0, turned = 0;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind != LayoutObject_Text) return;
        std::string t = FlowPages_text(o);
        for (const char *l : c.labels)
          if (t == l) {
            labels++;
            if (o->transform != nullptr) turned++;
          }
      });
      EXPECT_EQ(labels, (int)c.labels.size()) << c.labels[0];
      EXPECT_EQ(turned, c.turned ? labels : 0) << c.labels[0];
    });
  }
}

TEST_F(ChartLayout, A3dColumnChartShadesItsFacesAndWalls) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ChartDoc d(doc, root);
    d.axes();
    d.b.typeSpecific(d.chart, Edr_Chart_Kind_Column, 150, 0);
    Edr_Obj view = d.b.add(d.chart, Edr_Chart_Object_View3d);
    for (int v : {1, 15, 20, 30, 100, 100, 1, 0}) ASSERT_EQ(Edr_Chart_appendObjectNumber(doc, view, 26, v), 0);
    d.b.series(d.chart, Edr_Chart_Kind_Column, {3, 7, 12, 5}, "North");
    d.b.series(d.chart, Edr_Chart_Kind_Column, {4, 6, 9, 11}, "South");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "chart_column_3d");
    expectLikeGolden(ctx, doc, "chart_column_3d");
    std::vector<PathObject> all = pathObjects(doc);
    // Front faces in the series colour, top faces halved, right faces
    // quartered: four each.
    Layout_Colour c = paletteColour(16);
    EXPECT_EQ(countFilled(all, c), 4);
    EXPECT_EQ(countFilled(all, Layout_Colour{(uint8_t)(c.r >> 1), (uint8_t)(c.g >> 1), (uint8_t)(c.b >> 1), 255}), 4);
    EXPECT_EQ(countFilled(all, Layout_Colour{(uint8_t)(c.r >> 2), (uint8_t)(c.g >> 2), (uint8_t)(c.b >> 2), 255}), 4);
    // The walls: left and back in the plot colour, the floor darker.
    EXPECT_EQ(countFilled(all, Layout_Colour{240, 240, 240, 255}), 2);
    EXPECT_EQ(countFilled(all, Layout_Colour{120, 120, 120, 255}), 1);
  });
}

TEST_F(ChartLayout, ALineChartDrawsSegmentsAndMarkers) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ChartDoc d(doc, root);
    d.axes();
    d.b.typeSpecific(d.chart, Edr_Chart_Kind_Line);
    for (int s = 0; s < 2; s++) {
      Edr_Obj series = d.b.series(d.chart, Edr_Chart_Kind_Line,
                                  s == 0 ? std::vector<double>{3, 7, 12, 5, 9} : std::vector<double>{6, 4, 8, 10, 2});
      Edr_Obj marker = d.b.add(series, Edr_Chart_Object_Marker);
      d.b.rule(marker, [&](Edr_StyleRule *r) { EXPECT_EQ(Edr_Chart_configureObjectAsMarker(r, 4096, &Black), 0); });
    }
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "chart_line");
    expectLikeGolden(ctx, doc, "chart_line");
    std::vector<PathObject> all = pathObjects(doc);
    int segments = 0;
    for (const PathObject &p : all)
      if (p.stroke && (p.colour.r != 0 || p.colour.g != 0 || p.colour.b != 0) && p.colour.r != 160) segments++;
    EXPECT_EQ(segments, 8) << "four segments per series in its palette colour";
    // Markers: diamonds for series 0 and squares for series 1, filled black.
    int markers = 0;
    for (const PathObject &p : all)
      if (!p.stroke && p.colour.r == 0 && p.colour.g == 0 && p.colour.b == 0) markers++;
    EXPECT_EQ(markers, 10);
  });
}

// A scatter chart places its points by their X values (0, 1 and 10: the
// second gap nine times the first), not in equal category slots.
TEST_F(ChartLayout, AScatterChartPlacesPointsByTheirXValues) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ChartDoc d(doc, root);
    d.axes();
    d.b.typeSpecific(d.chart, Edr_Chart_Kind_Scatter);
    Edr_Obj series = d.b.series(d.chart, Edr_Chart_Kind_Scatter, {2, 4, 6});
    Edr_Obj marker = d.b.add(series, Edr_Chart_Object_Marker);
    d.b.rule(marker, [&](Edr_StyleRule *r) { EXPECT_EQ(Edr_Chart_configureObjectAsMarker(r, 512, &Black), 0); });
    Edr_Obj x = d.b.add(series, Edr_Chart_Object_Category);
    d.b.reference(x, "=S!$A$1:$A$3");
    for (double v : {0.0, 1.0, 10.0}) EXPECT_EQ(Edr_Chart_appendObjectDouble(doc, x, Edr_StyleP_Content, v), 0);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "chart_scatter");
    std::vector<int32_t> centres;
    for (const PathObject &p : pathObjects(doc))
      if (!p.stroke && p.colour.r == 0 && p.colour.g == 0 && p.colour.b == 0)
        centres.push_back((p.box.x0 + p.box.x1) / 2);
    ASSERT_EQ(centres.size(), 3u);
    std::sort(centres.begin(), centres.end());
    const double first = centres[1] - centres[0], second = centres[2] - centres[1];
    ASSERT_GT(first, 0);
    EXPECT_NEAR(second / first, 9.0, 0.1);
  });
}

TEST_F(ChartLayout, APieChartDrawsOneSlicePerValue) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ChartDoc d(doc, root);
    Edr_Obj pie = d.b.series(d.chart, Edr_Chart_Kind_Pie, {1, 1, 2});
    d.b.categories(pie, {"Rent", "Food", "Travel"});
    d.legend({4 * In + In / 8, In, 5 * In - In / 16, 2 * In}, 1);
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    drawPage(ctx, doc, "chart_pie");
    expectLikeGolden(ctx, doc, "chart_pie");
    std::vector<PathObject> all = pathObjects(doc);
    for (int slot : {16, 17, 18}) EXPECT_EQ(countFilled(all, paletteColour(slot)), 2) << "slice and legend symbol";
    // The half-pie slice (180-360 degrees) lies left of the centre.
    const int32_t centre = (d.plot.x0 + d.plot.x1) / 2;
    for (const PathObject &p : all)
      if (!p.stroke && p.colour.r == paletteColour(18).r && p.colour.g == paletteColour(18).g &&
          p.colour.b == paletteColour(18).b && p.box.x0 < 4 * In) { // not the legend symbol
        EXPECT_LE(p.box.x1, centre + 2);
        EXPECT_LT(p.box.x0, centre - In);
      }
  });
}

TEST_F(ChartLayout, AChartWithoutPlotAreaDrawsNothingAndLayoutGoesOn) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    FlowDoc flow(doc, root);
    Builder b(doc);
    Edr_Obj section = flow.section("width:6in;height:5in;margin:0.5in");
    Edr_Obj chart = b.chart(flow.block(section), 5 * In, 3 * In, false);
    b.series(chart, Edr_Chart_Kind_Column, {1, 2});
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    EXPECT_TRUE(pathObjects(doc).size() <= 1u) << "at most the background";
  });
}


// Stock charts: a high-low line per category reaching the close, and a
// close marker (high-low-close) or an open-close box (with up-down bars),
// white for a rise and grey for a fall or no change.
TEST_F(ChartLayout, StockChartsDrawHighLowLinesAndCloses) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  for (int bars = 0; bars < 2; bars++) {
    SCOPED_TRACE(bars ? "up-down bars" : "close markers");
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ChartDoc d(doc, root);
      d.axes();
      d.b.typeSpecific(d.chart, Edr_Chart_Kind_Stock | (bars ? 0xC000u : 0x4000u));
      // Categories: an ordinary day; a close above the high; a close below
      // the low (with bars: a rise, a fall, and an open equal to the close).
      std::vector<std::vector<double>> series =
          bars ? std::vector<std::vector<double>>{{4, 9, 6}, {10, 12, 8}, {2, 5, 3}, {8, 6, 6}}
               : std::vector<std::vector<double>>{{10, 8, 12}, {2, 4, 6}, {6, 11, 3}};
      Edr_Obj first = nullptr;
      for (const auto &v : series) {
        Edr_Obj s = d.b.series(d.chart, Edr_Chart_Kind_Stock, v);
        if (first == nullptr) first = s;
      }
      d.b.categories(first, {"Mon", "Tue", "Wed"});
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const char *name = bars ? "chart_stock_bars" : "chart_stock";
      drawPage(ctx, doc, name);
      expectLikeGolden(ctx, doc, name);
      std::vector<PathObject> all = pathObjects(doc);
      // High-low lines: black strokes inside the plot, one per category.
      std::vector<BoundingBox> lines;
      for (const PathObject &p : all)
        if (p.stroke && p.colour.r == 0 && p.colour.g == 0 && p.colour.b == 0 && p.box.x1 - p.box.x0 < In / 10 &&
            p.box.y1 - p.box.y0 > In / 20 && p.box.x0 > d.plot.x0 + In / 20)
          lines.push_back(p.box);
      ASSERT_EQ(lines.size(), 3u);
      // Category centres a third of the plot apart.
      int32_t step = (d.plot.x1 - d.plot.x0) / 3;
      for (int j = 0; j < 3; j++)
        EXPECT_NEAR((lines[j].x0 + lines[j].x1) / 2, d.plot.x0 + j * step + step / 2, 700) << j;
      if (!bars) {
        // Triangles in the series colour at the closes; the second line
        // reaches up to its close, the third down to its close.
        std::vector<BoundingBox> marks;
        for (const PathObject &p : all)
          if (!p.stroke && p.colour.r == paletteColour(16).r && p.colour.g == paletteColour(16).g &&
              p.colour.b == paletteColour(16).b)
            marks.push_back(p.box);
        ASSERT_EQ(marks.size(), 3u);
        EXPECT_NEAR(lines[1].y1, (marks[1].y0 + marks[1].y1) / 2, 700);
        EXPECT_NEAR(lines[2].y0, (marks[2].y0 + marks[2].y1) / 2, 700);
        EXPECT_GT(lines[0].y1, (marks[0].y0 + marks[0].y1) / 2);
        EXPECT_LT(lines[0].y0, (marks[0].y0 + marks[0].y1) / 2);
      } else {
        // One white box (the rise) and two grey ones, the last flat.
        std::vector<BoundingBox> white, grey;
        for (const PathObject &p : all) {
          if (p.stroke || p.box.x0 <= d.plot.x0 + In / 20) continue; // not the background or plot
          if (p.colour.r == 255 && p.colour.g == 255 && p.colour.b == 255) white.push_back(p.box);
          if (p.colour.r == 128 && p.colour.g == 128 && p.colour.b == 128) grey.push_back(p.box);
        }
        ASSERT_EQ(white.size(), 1u);
        ASSERT_EQ(grey.size(), 2u);
        EXPECT_EQ(white[0].x1 - white[0].x0, (int32_t)(step * 0.4));
        EXPECT_LT(white[0].x1, d.plot.x0 + step);
        EXPECT_LE(grey[1].y1 - grey[1].y0, 2);
      }
    });
  }
}

// Radar charts: the points of a category lie on its spoke, clockwise from
// straight up, at a distance from the centre proportional to the value
// above the axis minimum; axes become rings, spokes and labels around the
// circle. Equal axis bounds put every point at the centre.
TEST_F(ChartLayout, RadarChartsPlaceTheirPointsOnSpokes) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  struct Case {
    const char *name;
    std::vector<double> values;
    double minimum, maximum;
    // The filled polygon's box as fractions of the radii about the centre
    // (left, top, right, bottom; -1 is one radius left or up).
    double box[4];
  } cases[] = {
      {"four at the maximum", {10, 10, 10, 10}, 0, 10, {-1, -1, 1, 1}},
      {"the first at the minimum", {0, 10, 10, 10}, 0, 10, {-1, 0, 1, 1}},
      {"halfway", {5, 5, 5, 5}, 0, 10, {-0.5, -0.5, 0.5, 0.5}},
      {"five categories, 72 degrees apart", {10, 10, 10, 10, 10}, 0, 10, {-0.951, -1, 0.951, 0.809}},
      {"equal bounds", {5, 5, 5, 5}, 5, 5, {0, 0, 0, 0}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ChartDoc d(doc, root);
      Edr_Style_Color grid = {160, 160, 160, 255};
      d.b.axis(d.chart, Edr_Chart_Axis_Category | Edr_Chart_Axis_TicksOutside | Edr_Chart_Axis_LabelsNext | 0x70);
      Edr_Obj value = d.b.axis(d.chart, Edr_Chart_Axis_AutoMajor | Edr_Chart_Axis_TicksOutside |
                                            Edr_Chart_Axis_LabelsNext, {k.minimum, k.maximum});
      d.b.rule(d.b.add(value, Edr_Chart_Object_Pattern), [&](Edr_StyleRule *r) {
        EXPECT_EQ(Edr_Chart_configureObjectAsPattern(r, 1, nullptr, nullptr, &grid, nullptr), 0);
      });
      d.b.typeSpecific(d.chart, Edr_Chart_Kind_FilledRadar);
      Edr_Obj s = d.b.series(d.chart, Edr_Chart_Kind_FilledRadar, k.values);
      std::vector<const char *> labels = {"N", "E", "S", "W", "X"};
      labels.resize(k.values.size());
      d.b.categories(s, labels);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      std::vector<PathObject> all = pathObjects(doc);
      Layout_Colour c = paletteColour(16);
      std::vector<BoundingBox> filled;
      for (const PathObject &p : all)
        if (!p.stroke && p.colour.r == c.r && p.colour.g == c.g && p.colour.b == c.b) filled.push_back(p.box);
      // Layout space: y upward, the chart at the page's top left.
      int32_t cx = (d.plot.x0 + d.plot.x1) / 2, cy = (d.plot.y0 + d.plot.y1) / 2;
      int32_t rx = cx - d.plot.x0, ry = cy - d.plot.y0;
      ASSERT_EQ(filled.size(), 1u);
      // The chart sits at the corner of the page's content area.
      const BoundingBox &b = filled[0];
      const int32_t x = 0, y = 0;
      EXPECT_NEAR(b.x0 - x, cx + k.box[0] * rx, 400);
      EXPECT_NEAR(b.x1 - x, cx + k.box[2] * rx, 400);
      EXPECT_NEAR(y - b.y1, cy + k.box[1] * ry, 400);
      EXPECT_NEAR(y - b.y0, cy + k.box[3] * ry, 400);
      if (k.box[0] == 0 && k.box[2] == 0) EXPECT_LE(b.x1 - b.x0 + b.y1 - b.y0, 4) << "a point, not an area";
    });
  }
}

// One radar chart of lines with markers and one filled, with their rings,
// spokes and labels, kept as golden images.
TEST_F(ChartLayout, RadarChartsDrawRingsSpokesAndLabels) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  for (int kind : {Edr_Chart_Kind_Radar, Edr_Chart_Kind_FilledRadar}) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      ChartDoc d(doc, root);
      d.axes();
      d.b.typeSpecific(d.chart, (uint32_t)kind);
      std::vector<std::vector<double>> values = {{6, 9, 4, 7, 8, 3}, {3, 5, 8, 6, 2, 7}};
      for (size_t i = 0; i < values.size(); i++) {
        Edr_Obj s = d.b.series(d.chart, kind, values[i], i == 0 ? "Ours" : "Theirs");
        if (i == 0) d.b.categories(s, {"Speed", "Range", "Cost", "Comfort", "Safety", "Style"});
        if (kind == Edr_Chart_Kind_Radar) {
          Edr_Obj marker = d.b.add(s, Edr_Chart_Object_Marker);
          d.b.rule(marker, [&](Edr_StyleRule *r) { EXPECT_EQ(Edr_Chart_configureObjectAsMarker(r, 4096, &Black), 0); });
        }
      }
      d.legend({4 * In + In / 8, In, 5 * In - In / 16, 2 * In}, 1);
      ASSERT_EQ(FlowDoc_layout(doc), 0);
      const char *name = kind == Edr_Chart_Kind_Radar ? "chart_radar" : "chart_radar_filled";
      drawPage(ctx, doc, name);
      expectLikeGolden(ctx, doc, name);
      std::vector<PathObject> all = pathObjects(doc);
      // Six category labels around the circle and the ring values.
      std::vector<std::string> texts;
      FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
        if (o->kind == LayoutObject_Text) texts.push_back(FlowPages_text(o));
      });
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Speed"), texts.end());
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Style"), texts.end());
      EXPECT_NE(std::find(texts.begin(), texts.end(), "10"), texts.end());
      // Rings: one hexagon of six grey edges a step.
      int grid = 0;
      for (const PathObject &p : all)
        if (p.stroke && p.colour.r == 160) grid++;
      EXPECT_EQ(grid % 6, 0);
      EXPECT_GE(grid, 12);
      if (kind == Edr_Chart_Kind_Radar) {
        // Six segments a series (the ring closes), in the series colours.
        int segments = 0;
        for (const PathObject &p : all)
          if (p.stroke && p.colour.r == paletteColour(16).r && p.colour.g == paletteColour(16).g &&
              p.colour.b == paletteColour(16).b)
            segments++;
        EXPECT_EQ(segments, 7) << "six closing the ring and the legend's line";
      } else {
        EXPECT_EQ(countFilled(all, paletteColour(16)), 2) << "the area and its legend symbol";
      }
    });
  }
}


// A chart in its container is laid out where it stands in the flow, and
// the text after it goes below it.
TEST_F(ChartLayout, AChartInItsContainerTakesItsPlaceInTheFlow) {
  if (!fontsReady) GTEST_SKIP() << "fonts missing";
  for (bool contained : {true, false}) withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    SCOPED_TRACE(contained ? "in its container" : "a block of its own");
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    FlowDoc flow(doc, root);
    Builder b(doc);
    Edr_Obj section = flow.section("width:6in;height:8in;margin:0.5in");
    Edr_Obj chart = b.chart(contained ? flow.block(section) : section, 4 * In, 2 * In, contained);
    Edr_Obj area = b.add(chart, Edr_Chart_Object_PlotArea);
    Edr_Chart_Box plot = {In / 2, In / 4, 3 * In, 7 * In / 4};
    b.rule(area, [&](Edr_StyleRule *r) {
      EXPECT_EQ(Edr_Chart_configureObjectAsBox(r, &plot, &Black, &Red, nullptr, nullptr), 0);
    });
    b.series(chart, Edr_Chart_Kind_Column, {1, 2});
    flow.para(section, nullptr, "After the chart");
    ASSERT_EQ(FlowDoc_layout(doc), 0);
    int32_t chartBottom = INT32_MAX, textTop = INT32_MIN;
    for (const PathObject &p : pathObjects(doc))
      if (!p.stroke && p.colour.r == Red.r && p.colour.g == Red.g && p.colour.b == Red.b)
        chartBottom = p.box.y0;
    FlowPages_eachObject(doc, [&](const Edr_Layout_Page *, int32_t, Edr_Layout_StaticObject *o) {
      if (o->kind == LayoutObject_Text && FlowPages_text(o) == "After the chart") textTop = o->box.y1 + o->dy;
    });
    ASSERT_NE(chartBottom, INT32_MAX) << "the chart was drawn";
    ASSERT_NE(textTop, INT32_MIN);
    EXPECT_LE(textTop, chartBottom - In / 4) << "the plot ends a quarter inch above the chart's bottom";
  });
}

} // namespace
