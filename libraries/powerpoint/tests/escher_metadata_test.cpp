// DrawingML presets drawn from their compiled programs: names and adjust
// names, every preset against an independent evaluator of the resource,
// the paint of each path and hostile adjust values.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/drawing/tests/preset_points.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_emit.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Draws preset shapes into a group of an Edr document, then reads the group's style and path
// objects back and compares them with expected lists. Shape holds the input for one preset and its
// draw method makes a fresh group; drawn flattens that group into a Drawn, which the tests
// inspect. Internal paths have y upwards, and both readers turn it downwards, so expected points
// count from the top left corner. The emitter test goes in through Escher_emitShape instead and
// uses drawn alone. The two name tests need no document.
class EscherMetadata : public EdrTest {};

typedef std::pair<int32_t, int32_t> Pt;

// Per path of a group: its style just before it and its element end points
// with y turned back downwards.
struct Drawn {
  // In document order, with the word "path" standing where each path was, so one list comparison
  // checks both which styles are set and when.
  std::vector<std::string> styles;
  std::vector<std::vector<Pt>> paths;
  // The points of the paths run together, so a search can carry on from one path into the next.
  std::vector<Pt> all;
  std::string svg; // the paths as SVG path elements, y downwards
};

// An SVG path element of a path drawn with style, offset by (dx, dy).
std::string svgPath(const Wasp_Path *path, const std::string &style, int32_t dx, int32_t dy) {
  std::string d;
  const int32_t *w = Wasp_Path_getInternalData(path);
  size_t n = Wasp_Path_getInternalDataSize(path);
  for (size_t i = 0; i < n;) {
    // The low two bits of a tag give its number of points, each two words long: a tag with three
    // points is followed by six words.
    int tag = w[i++], points = tag & 3;
    // Points running past the end stop the walk; the elements gathered so far are kept.
    if (i + 2 * (size_t)points > n) break;
    d += tag == Wasp_PathTag_Move ? "M" : tag == Wasp_PathTag_Quadratic ? "Q" : tag == Wasp_PathTag_Bezier ? "C"
         : tag == Wasp_PathTag_Close                                    ? "Z"
                                                                         : "L";
    // Units are divided by 100 and y is flipped: with dy 0, a y of -5000 is written as 50.
    for (int k = 0; k < points; k++)
      d += " " + std::to_string((w[i + 2 * k] + dx) / 100.0) + " " + std::to_string((dy - w[i + 2 * k + 1]) / 100.0);
    i += 2 * (size_t)points;
  }
  // FilledAndStroked contains both words, so it switches on both the fill and the stroke.
  bool fill = style.find("Filled") != std::string::npos, stroke = style.find("Stroked") != std::string::npos;
  return "<path d=\"" + d + "\" fill=\"" + (fill ? "#e0a040" : "none") + "\" stroke=\"" +
         (stroke ? "#402000" : "none") + "\" stroke-width=\"4\"/>\n";
}

// Looks at the direct children only; objects inside a nested group are not listed.
Drawn drawn(Edr_Obj group) {
  Drawn d;
  for (Edr_Obj o = Edr_getFirstObjectInGroup(group); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
    if (Edr_getObjectType(o) == Edr_ObjectType_Style) {
      const Edr_Style_Property *p = Edr_getStyleData(o);
      std::string s = Edr_Style_typeString(p->type);
      // A property with a code of 27 or below is listed by its type alone, which is why Color and
      // Position stand without a value in the expected lists.
      if (p->valueCode > 27) s += std::string("=") + Edr_Style_valueString(p->valueCode);
      d.styles.push_back(s);
    } else if (Edr_getObjectType(o) == Edr_ObjectType_Path) {
      d.styles.push_back("path");
      const Wasp_Path *path = (const Wasp_Path *)Edr_getPathData(o);
      const int32_t *w = Wasp_Path_getInternalData(path);
      size_t n = Wasp_Path_getInternalDataSize(path);
      // "path" has just been pushed, so the style before it is the second entry from the end. The
      // size check covers a path with nothing in front of it.
      d.svg += svgPath(path, d.styles.size() >= 2 ? d.styles[d.styles.size() - 2] : "", 0, 0);
      std::vector<Pt> pts;
      for (size_t i = 0; i < n;) {
        int points = w[i++] & 3;
        // Keeps the last point of an element only: a Bezier with points p1, p2, p3 adds p3, and a
        // close adds nothing. An element cut short is skipped, and the step after it ends the
        // loop.
        if (points > 0 && i + 2 * points <= n) pts.push_back({w[i + 2 * points - 2], -w[i + 2 * points - 1]});
        i += 2 * (size_t)points;
      }
      d.paths.push_back(pts);
      d.all.insert(d.all.end(), pts.begin(), pts.end());
    }
  }
  return d;
}

struct Paint {
  Edr_Style_Property fill, line;
  Paint() {
    // Cleared before the colour is set and destroyed with the struct, so pointers to these
    // properties are good only while the Paint lives.
    Edr_Style_clearProperty(&fill);
    Edr_Style_clearProperty(&line);
    // The same colours as svgPath writes, #e0a040 for the fill and #402000 for the line, each
    // followed by 0xFF.
    const uint8_t f[4] = {0xE0, 0xA0, 0x40, 0xFF}, l[4] = {0x40, 0x20, 0, 0xFF};
    Edr_Style_setPropertyColor(&fill, Edr_StyleP_Color, f);
    Edr_Style_setPropertyColor(&line, Edr_StyleP_KeldaStrokeColor, l);
  }
  ~Paint() {
    Edr_Style_destroyProperty(&fill);
    Edr_Style_destroyProperty(&line);
  }
};

// Owns its property table. It must not be copied, as both copies would destroy the same table.
struct Shape {
  Escher escher{};
  Escher_Shape shape{};
  Shape(Kelda_Context *ctx, int preset, std::initializer_list<std::pair<uint32_t, int32_t>> props = {}) {
    escher.context = ctx;
    escher.drawingml = 1;
    shape.shapeType = (uint32_t)preset;
    // Eight is the longest list passed below, the adjust values 327 to 334.
    shape.properties = Escher_Properties_allocate(8);
    // Numbers are stored unsigned, so an adjust value of -1 goes in as 0xFFFFFFFF.
    for (auto &p : props) Escher_Properties_addPropertyNumber(shape.properties, p.first, (uint32_t)p.second);
  }
  ~Shape() { Escher_Properties_destroy(shape.properties); }
  // Draws into a new group under root; the group's handle is released.
  int draw(Edr *doc, Edr_Obj root, int32_t w, int32_t h, Drawn *out, bool fill = true, bool line = true) {
    Paint paint;
    Edr_Obj group = nullptr;
    int err = Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &group);
    if (err != 0) return err;
    // Starts as its own address, which cannot be null, so the null check after the call proves
    // that the call wrote to it.
    void *rect = &rect;
    // A null line or fill property means that the shape is drawn without that part.
    err = Escher_Metadata_createShape(&escher, &shape, doc, group, w, h, 0, 0, line ? &paint.line : nullptr, nullptr,
                                      fill ? &paint.fill : nullptr, &rect);
    EXPECT_EQ(rect, nullptr);
    // Read while the group's handle is still held. The assignment replaces the whole Drawn, so a
    // test may use one for several draws.
    if (out != nullptr) *out = drawn(group);
    Edr_Obj_releaseHandle(doc, group);
    return err;
  }
};


TEST(EscherMetadataNames, NamesValidationAndAdjustNames) {
  EXPECT_STREQ("AccentBorderCallout1", Escher_Metadata_shapeName(0));
  EXPECT_STREQ("WedgeRoundRectCallout", Escher_Metadata_shapeName(186));
  // Valid numbers run from 0 to 186; the neighbours on both sides give this text instead of a null
  // pointer.
  EXPECT_STREQ("Invalid shape type", Escher_Metadata_shapeName(187));
  EXPECT_STREQ("Invalid shape type", Escher_Metadata_shapeName(-1));
  EXPECT_EQ(0, Escher_Metadata_shapeValidateType("roundRect"));
  EXPECT_EQ(19, Escher_Metadata_shapeValidateType("None"));
  EXPECT_EQ(19, Escher_Metadata_shapeValidateType(nullptr));
  // The id depends on the preset as well as the name: "vf" is 327 for preset 55, 328 for 102 and
  // 329 for 160. A name the preset lacks, or a null one, gives 1991.
  const struct {
    int preset;
    const char *name;
    int id;
  } cases[] = {{166, "hf", 328}, {10, "adj3", 329}, {10, "foo", 1991}, {10, nullptr, 1991},
               {152, "adj", 327}, {55, "vf", 327}, {102, "vf", 328}, {160, "vf", 329}};
  // The message puts a word in place of a null name, as streaming a null char pointer is
  // undefined.
  for (const auto &c : cases)
    EXPECT_EQ(c.id, Escher_Metadata_name2propId(c.preset, c.name)) << c.preset << " " << (c.name ? c.name : "null");
}

TEST(EscherMetadataNames, CompiledTablesAreStageTwoOfTheResource) {
  std::string command = std::string("/usr/bin/python3 ") + KELDA_SOURCE_DIR +
                        "/scripts/gen_preset_shapes.py --check --root " + KELDA_SOURCE_DIR + " > /dev/null";
  // Tries the same interpreter with an empty program first, so that a machine without it skips the
  // test rather than failing it.
  if (system("/usr/bin/python3 -c pass") != 0) GTEST_SKIP() << "no python3";
  // Only standard output is dropped by the command, so what the script writes to standard error
  // still shows beside a failure.
  EXPECT_EQ(0, system(command.c_str()));
}

// With KELDA_VIEW_SVG naming a folder, the presets at the larger size are
// written there as presets.svg for a person to look at.
TEST_F(EscherMetadata, EveryPresetDrawsAsTheIndependentEvaluatorSays) {
  // There are 65536 units to the inch: 0.6 x 65536 = 39321.6, rounded to 39322.
  const int32_t sizes[][2] = {{39322, 31457}, {85197, 68157}}; // 0.6 x 0.48 in, 1.3 x 1.04 in
  for (const auto &size : sizes) {
    auto expected = PresetPoints_expected(size[0], size[1]);
    // An empty result is taken to mean that the evaluator could not run.
    if (expected.empty()) GTEST_SKIP() << "no python3";
    ASSERT_EQ(expected.size(), (size_t)Escher_Metadata_PresetCount);
    std::string svg;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      for (int i = 0; i < Escher_Metadata_PresetCount; i++) {
        std::string name = Escher_Metadata_shapeName(i);
        // The evaluator's names begin with a small letter: AccentBorderCallout1 is looked up as
        // accentBorderCallout1.
        name[0] = (char)(name[0] - 'A' + 'a');
        SCOPED_TRACE(name + " at " + std::to_string(size[0]));
        Shape s(ctx, i);
        Drawn d;
        // A failed ASSERT returns from the lambda alone, so the rest of this size is dropped but
        // the next size still runs.
        ASSERT_EQ(0, s.draw(doc, root, size[0], size[1], &d));
        // Must come before the lookup below, since operator[] would add an empty list for an
        // unknown name and nothing would then count as missing.
        ASSERT_TRUE(expected.count(name));
        // Each point the evaluator gives appears, in order, among the
        // drawn end points (arcs are drawn in several pieces).
        size_t at = 0;
        int missing = 0;
        for (auto [x, y] : expected[name]) {
          // Takes the first drawn point from here on that lies within 4 units on both axes.
          size_t k = at;
          while (k < d.all.size() && (abs(d.all[k].first - x) > 4 || abs(d.all[k].second - y) > 4)) k++;
          // A miss leaves the position where it was, so one lost point is counted once and does
          // not spoil those after it. A hit moves past the drawn point, so it cannot serve two
          // expected ones.
          if (k == d.all.size()) missing++;
          else at = k + 1;
        }
        EXPECT_EQ(0, missing);
        // Needed for a preset with no expected points, where the count of misses is 0 even if
        // nothing is drawn.
        EXPECT_FALSE(d.paths.empty());
        char cell[64];
        // Fourteen cells to a row: preset 30 is in column 2 of row 2 and is moved to (2050, 1850).
        snprintf(cell, sizeof cell, "<g transform=\"translate(%d %d)\">", (i % 14) * 1000 + 50, (i / 14) * 900 + 50);
        svg += cell + d.svg + "</g>\n";
      }
    });
    const char *dir = getenv("KELDA_VIEW_SVG");
    // Only the second size is wider than 50000, so the file is written once.
    if (dir != nullptr && size[0] > 50000) {
      FILE *f = fopen((std::string(dir) + "/presets.svg").c_str(), "w");
      ASSERT_NE(f, nullptr);
      fprintf(f, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"14100\" height=\"12300\">\n%s</svg>\n",
              svg.c_str());
      fclose(f);
    }
  }
}

TEST_F(EscherMetadata, PathsArePaintedByTheirOwnModes) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    // Rect: one filled and stroked closed rectangle, y upwards from the top.
    Shape rect(ctx, 142);
    Drawn d;
    ASSERT_EQ(0, rect.draw(doc, root, 100, 50, &d));
    EXPECT_EQ((std::vector<std::string>{"KeldaStrokeColor", "Color", "KeldaPathStyle=FilledAndStroked", "path"}),
              d.styles);
    // Four points suffice for the closed rectangle, as the closing element carries none.
    EXPECT_EQ((std::vector<Pt>{{0, 0}, {100, 0}, {100, 50}, {0, 50}}), d.paths[0]);

    // A negative width mirrors the shape within 0..100.
    Shape tri(ctx, 176, {{327, 0}});
    // Each x becomes 100 - x: the points (0, 50), (0, 0), (100, 50) turn into (100, 50), (100, 0),
    // (0, 50).
    ASSERT_EQ(0, tri.draw(doc, root, -100, 50, &d));
    EXPECT_EQ((std::vector<Pt>{{100, 50}, {100, 0}, {0, 50}}), d.paths[0]);
    // Its adjust value from the file puts the apex at the left; the default
    // in the middle.
    ASSERT_EQ(0, tri.draw(doc, root, 100, 50, &d));
    EXPECT_EQ((std::vector<Pt>{{0, 50}, {0, 0}, {100, 50}}), d.paths[0]);
    Shape mid(ctx, 176);
    ASSERT_EQ(0, mid.draw(doc, root, 100, 50, &d));
    EXPECT_EQ((std::vector<Pt>{{0, 50}, {50, 0}, {100, 50}}), d.paths[0]);

    // AccentBorderCallout1: the box, then two stroked lines at its default
    // adjust values.
    Shape callout(ctx, 0);
    // Adjust values are in 100000ths of the side, so with a side of 100000 they come out unchanged
    // as coordinates, such as -8333 and 18750 below.
    ASSERT_EQ(0, callout.draw(doc, root, 100000, 100000, &d));
    EXPECT_EQ((std::vector<std::string>{"KeldaStrokeColor", "Color", "KeldaPathStyle=FilledAndStroked", "path",
                                        "KeldaStrokeColor", "KeldaPathStyle=Stroked", "path", "KeldaStrokeColor",
                                        "KeldaPathStyle=Stroked", "path"}),
              d.styles);
    EXPECT_EQ((std::vector<Pt>{{-8333, 18750}, {-38333, 112500}}), d.paths[2]);

    // Without a line the stroked-only paths are not drawn; without fill
    // and line nothing is.
    ASSERT_EQ(0, callout.draw(doc, root, 100000, 100000, &d, true, false));
    // The box falls back from FilledAndStroked to Filled, and no stroke colour is set.
    EXPECT_EQ((std::vector<std::string>{"Color", "KeldaPathStyle=Filled", "path"}), d.styles);
    ASSERT_EQ(0, callout.draw(doc, root, 100000, 100000, &d, false, false));
    EXPECT_TRUE(d.styles.empty());

    // Ellipse: four quarter arcs round from its left edge.
    Shape ellipse(ctx, 63);
    ASSERT_EQ(0, ellipse.draw(doc, root, 200, 100, &d));
    ASSERT_EQ(1u, d.paths.size());
    EXPECT_EQ(Pt(0, 50), d.paths[0][0]);
    // The last arc has to come back to the start only to within a unit, which leaves room for
    // rounding along the arcs.
    EXPECT_NEAR(0, d.paths[0].back().first, 1);
    EXPECT_NEAR(50, d.paths[0].back().second, 1);

    // Cube's faces are darkened and lightened copies of the fill.
    Shape cube(ctx, 46);
    ASSERT_EQ(0, cube.draw(doc, root, 1000, 1000, &d));
    EXPECT_EQ(4u, d.paths.size());

    // A dashed line strokes its dashes with the line's round caps.
    Shape line(ctx, 120, {{0x1CE, 1}, {0x1D7, 0}});
    ASSERT_EQ(0, line.draw(doc, root, 100000, 0, &d, false));
    // The caps are put back to Butt after the path, so the round ones do not stay in force for
    // what follows.
    EXPECT_EQ((std::vector<std::string>{"KeldaStrokeColor", "KeldaStartCapStyle=Round", "KeldaEndCapStyle=Round",
                                        "KeldaPathStyle=Stroked", "path", "KeldaStartCapStyle=Butt",
                                        "KeldaEndCapStyle=Butt"}),
              d.styles);

    // Presets past the list draw nothing.
    Shape none(ctx, 187);
    // Number 187 is one past the last preset; drawing it still returns success.
    ASSERT_EQ(0, none.draw(doc, root, 100, 100, &d));
    EXPECT_TRUE(d.styles.empty());
  });
}

TEST_F(EscherMetadata, HostileAdjustValuesGiveFinitePaths) {
  // The two ends of the range can make sums and products overflow, and 0 can end up as a divisor.
  const int32_t values[] = {INT32_MIN, INT32_MAX, 0, -1};
  withDoc([&](Edr *&doc, Edr_Obj root) {
    for (int32_t v : values) {
      for (int i = 0; i < Escher_Metadata_PresetCount; i++) {
        SCOPED_TRACE(std::string(Escher_Metadata_shapeName(i)) + " " + std::to_string(v));
        // All eight ids are given to each preset, including those that use fewer adjust values.
        Shape s(ctx, i, {{327, v}, {328, v}, {329, v}, {330, v}, {331, v}, {332, v}, {333, v}, {334, v}});
        Drawn d;
        // Covers a width of zero and a mirrored shape with a height of zero as well as a plain
        // square.
        for (const auto &size : {std::pair<int32_t, int32_t>{65536, 65536}, {0, 65536}, {-65536, 0}}) {
          ASSERT_EQ(0, s.draw(doc, root, size.first, size.second, &d));
          // Clamped coordinates, then mirrored within the box.
          for (auto [x, y] : d.all) {
            // A coordinate clamped to -2^30 and mirrored in a width of 65536 becomes 65536 + 2^30,
            // the largest size allowed. It is widened first because the absolute value of
            // INT32_MIN does not fit in an int.
            ASSERT_LE(llabs((long long)x), (1ll << 30) + 65536);
            ASSERT_LE(llabs((long long)y), (1ll << 30) + 65536);
          }
        }
      }
    }
  });
}

TEST_F(EscherMetadata, EmitterDrawsDrawingmlPresetsFromTheTopLeftCorner) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Escher escher{};
    escher.context = ctx;
    escher.drawingml = 1;
    Escher_Shape shapes[1]{};
    Escher_Drawing drawing{};
    // The shape array is on the stack, so the test destroys only the property table, after both
    // emits have read it.
    drawing.shapes = shapes;
    drawing.shapeCapacity = 1;
    drawing.shapeCount = 1;
    shapes[0].shapeType = 142;
    shapes[0].flags = 0x40; // flipH
    shapes[0].properties = Escher_Properties_allocate(4);
    Escher_Properties_addPropertyNumber(shapes[0].properties, 0x181, 0x00332211);
    // 10000 wide and 20000 high.
    BoundingBox box = {1000, 2000, 11000, 22000};
    ASSERT_EQ(0, Escher_emitShape(doc, root, &escher, &drawing, 0, &box, 0));
    Drawn d = drawn(root);
    // The emitter sets winding rule, join, stroke width and position ahead of the styles that
    // belong to the preset itself.
    EXPECT_EQ((std::vector<std::string>{"KeldaWindingRule=NonZero", "KeldaJoinStyle=Round", "KeldaStrokeWidth",
                                        "Position", "KeldaStrokeColor", "Color", "KeldaPathStyle=FilledAndStroked",
                                        "path"}),
              d.styles);
    // Points count from the box's own corner, so its offsets 1000 and 2000 do not show. The flip
    // turns x into 10000 - x, which makes the first corner (10000, 0).
    EXPECT_EQ((std::vector<Pt>{{10000, 0}, {0, 0}, {0, 20000}, {10000, 20000}}), d.paths[0]);
    // Turned, it is drawn through a transform about its box's centre, which
    // lies half the height below its origin.
    Escher_Properties_addPropertyNumber(shapes[0].properties, 0x004, 30u << 16);
    Edr_Obj turned = nullptr;
    ASSERT_EQ(0, Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &turned));
    ASSERT_EQ(0, Escher_emitShape(doc, turned, &escher, &drawing, 0, &box, 0));
    const int32_t *words = nullptr;
    // Goes two levels down, because the turned shape's styles sit in a group of their own inside
    // this one.
    for (Edr_Obj g = Edr_getFirstObjectInGroup(turned); g != nullptr; g = Edr_getNextObjectInGroup(g))
      for (Edr_Obj o = Edr_getFirstObjectInGroup(g); o != nullptr; o = Edr_getNextObjectInGroup(o))
        if (Edr_getObjectType(o) == Edr_ObjectType_Style && Edr_getStyleData(o)->type == Edr_StyleP_KeldaTransform)
          words = (const int32_t *)Edr_getStyleData(o)->value.p;
    ASSERT_NE(nullptr, words);
    Wasp_Transform t = {words[0], words[1], words[2], words[3], words[4], words[5]};
    // Half of 10000 across and half of 20000 down, negative because y runs upwards here.
    Point centre = {5000, -10000};
    // A turn about the centre leaves the centre in place, but for rounding; a turn of 30 degrees
    // about the origin would carry it some 5800 units away.
    Wasp_Transform_transformPoint(&centre, centre, &t);
    EXPECT_NEAR(5000, centre.x, 2);
    EXPECT_NEAR(-10000, centre.y, 2);
    Edr_Obj_releaseHandle(doc, turned);
    Escher_Properties_destroy(shapes[0].properties);
  });
}

} // namespace
