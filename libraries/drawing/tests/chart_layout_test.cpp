// The chart pass through the flow layout: charts built with the chart tree's
// operations into a document, laid out by the flow's own call, and their
// path objects checked (and drawn to $KELDA_VIEW_PNG when set).
#include <gtest/gtest.h>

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

} // namespace
