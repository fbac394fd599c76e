// Preset shape geometry: every type builds, the outlines worked out from the
// shape tables, free-form geometry and the shape names.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/error.h"
#include "libraries/drawing/escher.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/drawing/escher/escher_properties.h"
#include "libraries/drawing/escher/escher_shapes.h"
#include "libraries/rasteriser/path.h"

namespace {

// Each test has the library write an outline into a Wasp_Path, flattens that path's integers into
// these tag-and-coordinates elements and compares them with expected lists. Preset types go
// through build, which fills a Built that frees its paths on leaving scope, with optional adjust
// values from adjusts. The free-form and emitter tests call Escher_makePath instead, with a shape
// whose property table they fill first. Where exact lists would be too brittle, the tests look at
// bounding boxes, element counts or single landmark points. Coordinates have y growing upwards, so
// a script's y is subtracted from the height.
struct El {
  int tag;
  std::vector<int32_t> pts;
  bool operator==(const El &o) const { return tag == o.tag && pts == o.pts; }
};

// Decodes the path's flat integer array: a tag word, then its coordinates. The low two bits of the
// tag give the number of points, so a curve with 3 there is followed by six integers and a close
// with 0 by none.
std::vector<El> elements(const Wasp_Path *p) {
  std::vector<El> out;
  const int32_t *w = Wasp_Path_getInternalData(p);
  size_t n = Wasp_Path_getInternalDataSize(p);
  for (size_t i = 0; i < n;) {
    El e;
    e.tag = w[i++];
    int words = 2 * (e.tag & 3);
    // The bound on i keeps a path cut off inside an element from being read past its end; the
    // short element then compares unequal.
    for (int k = 0; k < words && i < n; k++) e.pts.push_back(w[i++]);
    out.push_back(e);
  }
  return out;
}

// GoogleTest finds this overload through El's namespace and uses it when a comparison fails;
// without it the elements would print as raw bytes.
void PrintTo(const El &e, std::ostream *os) {
  *os << "tag " << e.tag << ":";
  for (int32_t v : e.pts) *os << " " << v;
}

// A script coordinate in reference units scaled to size: an 8.24 fraction
// of the box, truncated toward zero twice.
int32_t ref(int64_t v, int64_t size) { return (int32_t)((v * (1 << 24) / 21600) * size / (1 << 24)); }

// These four helpers write expected elements. Their coordinate counts must agree with the low tag
// bits that elements() reads, or no comparison could succeed.
El mv(int32_t x, int32_t y) { return {Wasp_PathTag_Move, {x, y}}; }
El ln(int32_t x, int32_t y) { return {Wasp_PathTag_Line, {x, y}}; }
El bz(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
  return {Wasp_PathTag_Bezier, {a, b, c, d, e, f}};
}
El cl() { return {Wasp_PathTag_Close, {}}; }

// Owns the main path and the list of extra outlines. A copy would destroy the same objects twice,
// so pass it by reference, as build does.
struct Built {
  Wasp_Path *path = nullptr;
  Escher_ExtraPath *extra = nullptr;
  // Result of the build, kept for the test to check, because build itself asserts only that the
  // path could be created.
  int err = 0;
  ~Built() {
    Wasp_Path_destroy(path);
    Escher_destroyExtraPaths(extra);
  }
};

// Returns void because ASSERT_EQ needs that. A null adj leaves the type's own default adjust
// values in force. The box may have a negative width or height, which mirrors the outline.
void build(Built &b, int type, int32_t w, int32_t h, const Escher_Adjusts *adj = nullptr) {
  ASSERT_EQ(0, Wasp_Path_create(&b.path, 0x10000));
  b.err = Escher_makeAdjustedPath(b.path, type, w, h, adj, &b.extra);
}

// Fills the values from index 0 upwards and marks each in the present mask, so a zero in the list
// counts as given while positions after the list keep their defaults.
Escher_Adjusts adjusts(std::initializer_list<int32_t> values) {
  Escher_Adjusts a{};
  int n = 0;
  // The commas run left to right, so n goes up last and value and bit use the same index: {2000,
  // 5400} sets values 0 and 1 and leaves present at 3.
  for (int32_t v : values) a.value[n] = v, a.present |= 1u << n, n++;
  return a;
}

// Types 203 and 204 lie beyond the last named type, 202, and must still return 0. Each type gets a
// plain box, one mirrored in x, one mirrored in y and one of zero width.
TEST(EscherShapes, EveryTypeBuildsAtMirroredAndEmptySizes) {
  const int32_t sizes[][2] = {{300000, 200000}, {-300000, 200000}, {300000, -200000}, {0, 200000}};
  for (int type = 0; type <= 204; type++)
    for (const auto &s : sizes) {
      Built b;
      build(b, type, s[0], s[1]);
      EXPECT_EQ(0, b.err) << Escher_shape_name(type) << " " << s[0] << "x" << s[1];
      // Type 0 has no preset outline, so it must stay empty whatever drawsNothing answers for it.
      // At zero width the other types are held only to the error code, since their outline may or
      // may not vanish.
      if (Escher_Shape_drawsNothing(type) || type == 0) {
        EXPECT_TRUE(Wasp_Path_isEmpty(b.path)) << type;
      } else if (s[0] != 0) {
        EXPECT_FALSE(Wasp_Path_isEmpty(b.path)) << Escher_shape_name(type);
      }
    }
}

// Only the return code is checked here: the outline may be absurd, but the arithmetic has to get
// through.
TEST(EscherShapes, HostileAdjustValuesStayInRange) {
  // 10800 divides by zero in NoSmoking, 21600 in Moon.
  const int32_t hostile[] = {INT32_MIN, INT32_MAX, 0, -1, 10800, 21600, 21600 * 64};
  for (int type = 1; type <= 202; type++)
    for (int32_t v : hostile) {
      // All ten values are set to the same extreme, so whichever of them a type reads, it meets
      // this one.
      Escher_Adjusts a = adjusts({v, v, v, v, v, v, v, v, v, v});
      Built b;
      // 2000000000 is close to the 32-bit limit of 2147483647, so even a small multiple of a side
      // no longer fits 32 bits.
      build(b, type, 2000000000, -2000000000, &a);
      EXPECT_EQ(0, b.err) << Escher_shape_name(type) << " " << v;
    }
}

// Each of the two types runs once at the adjust value where its formula divides by zero and once
// at a harmless one.
TEST(EscherShapes, NoSmokingAndMoonStayInsideTheirBoxAtTheirLimits) {
  for (auto c : {std::pair<int, int32_t>{57, 10800}, {57, 2700}, {184, 21600}, {184, 10800}}) {
    Escher_Adjusts a = adjusts({c.second});
    Built b;
    build(b, c.first, 21600, 21600, &a);
    EXPECT_EQ(0, b.err);
    ASSERT_FALSE(Wasp_Path_isEmpty(b.path)) << c.first;
    BoundingBox box;
    Wasp_Path_getRawBoundingBox(nullptr, b.path, &box);
    // The limits are about a billion either way, far wider than the 21600 box: they catch a result
    // blown up by the division, not a small overshoot.
    EXPECT_GE(box.x0, -0x40000000) << c.first << " " << c.second;
    EXPECT_LE(box.x1, 0x40000000) << c.first << " " << c.second;
  }
  // The default NoSmoking fits its box.
  Built d;
  build(d, 57, 21600, 21600);
  BoundingBox box;
  Wasp_Path_getRawBoundingBox(nullptr, d.path, &box);
  // With the default adjust value the fit is tight, and 4 units are left for the rounding of the
  // curves.
  EXPECT_NEAR(0, box.x0, 4);
  EXPECT_NEAR(21600, box.x1, 4);
}

TEST(EscherShapes, FixedOutlinesScaleTheScript) {
  Built rect;
  build(rect, 1, 100000, 50000);
  // The script's corners at 0 and 21600 become exactly 0 and the full side, so no rounding shows
  // in this case.
  EXPECT_EQ((std::vector<El>{mv(0, 0), ln(100000, 0), ln(100000, 50000), ln(0, 50000), cl()}),
            elements(rect.path));
  // A mirrored box truncates toward zero.
  Built pentagon;
  // The negative width puts the x coordinates at or left of zero while y scales as usual.
  build(pentagon, 56, -1000, 21600);
  EXPECT_EQ((std::vector<El>{mv(ref(4320, -1000), 0), ln(ref(17280, -1000), 0), ln(-1000, ref(12960, 21600)),
                             ln(-500, 21600), ln(0, ref(12960, 21600)), cl()}),
            elements(pentagon.path));
  // 4320/21600 is 0.2, held as 3355443 of 16777216; times -1000 and divided back this is just
  // short of -200, and truncation toward zero gives -199. Rounding down would give -200.
  EXPECT_EQ(-199, ref(4320, -1000));
}

TEST(EscherShapes, RoundRectUsesTheSmallerInsetAndKeepsItsCornersWhenMirrored) {
  // 21600 square, default a1 3600: radius 3600, control offset K(3600).
  const int32_t r = 3600, k = (int32_t)((int64_t)3600 * 7511415 / (1 << 24)), W = 21600, H = 21600;
  // k works out to 1611, so each control point lies 1611 from the box edge while the curve's end
  // lies 3600 from it.
  Built b;
  build(b, 2, W, H);
  // The outline starts on the right edge below the top corner and goes through the top, left and
  // bottom edges. The last curve ends at (W, r), and the close supplies the remaining right side.
  EXPECT_EQ((std::vector<El>{mv(W, H - r), bz(W, H - k, W - k, H, W - r, H), ln(r, H), bz(k, H, 0, H - k, 0, H - r),
                             ln(0, r), bz(0, k, k, 0, r, 0), ln(W - r, 0), bz(W - k, 0, W, k, W, r), cl()}),
            elements(b.path));
  // Mirrored in x: x1 is negative, the y inset takes its magnitude through s.
  Built m;
  build(m, 2, -W, H);
  auto e = elements(m.path);
  ASSERT_FALSE(e.empty());
  // The start is (-21600, 18000): the y inset must stay positive although the x inset has turned
  // negative. Element 2 is the line along the top edge, which ends at x -3600.
  EXPECT_EQ(mv(-W, H - r), e[0]);
  EXPECT_EQ(ln(-r, H), e[2]);
}

// An inset of 10800 is half of the 21600 side, so the inner ellipse has shrunk to its centre.
TEST(EscherShapes, DonutDrawsHalfItsInnerEllipseOnceTheInsetReachesTheCentre) {
  Escher_Adjusts deep = adjusts({10800});
  Built full, half, mirrored;
  build(full, 23, 21600, 21600);
  build(half, 23, 21600, 21600, &deep);
  build(mirrored, 23, -21600, 21600, &deep);
  // Inner ellipse (move and four curves) then the outer one (move and four).
  EXPECT_EQ(10u, elements(full.path).size());
  // The inner ellipse is down to its move and two curves; with the outer move and four curves that
  // makes 8. The mirrored box must reach the same branch although its width is negative.
  EXPECT_EQ(8u, elements(half.path).size());
  EXPECT_EQ(8u, elements(mirrored.path).size());
  auto e = elements(full.path);
  // Inset 5400: the inner ellipse starts at (5400, 10800) and passes (10800, 5400).
  EXPECT_EQ(mv(5400, 10800), e[0]);
  // A curve stores two control points and then its end, so indices 4 and 5 are where the first
  // quarter ends.
  EXPECT_EQ(10800, e[1].pts[4]);
  EXPECT_EQ(5400, e[1].pts[5]);
}

// Extra outlines are linked in at the head of the list, so walking it gives the reverse of the
// order they were added in.
TEST(EscherShapes, CubeAndBevelAddShadedFacesNewestFirst) {
  Built cube;
  build(cube, 16, 21600, 21600);
  ASSERT_NE(nullptr, cube.extra);
  EXPECT_EQ(80000, cube.extra->lumMod); // side face, added last
  ASSERT_NE(nullptr, cube.extra->next);
  EXPECT_EQ(110000, cube.extra->next->lumMod);
  EXPECT_EQ(nullptr, cube.extra->next->next);
  // The main path is just the front face: the default inset of 5400 leaves 16200 of each side,
  // placed at the lower left.
  EXPECT_EQ((std::vector<El>{mv(0, 0), ln(16200, 0), ln(16200, 16200), ln(0, 16200), cl()}), elements(cube.path));

  Built bevel;
  build(bevel, 190, 21600, 21600);
  std::vector<int32_t> lums;
  // Collected from the head, the four faces read last to first; the first one added is the 110000
  // at the end.
  for (Escher_ExtraPath *e = bevel.extra; e != nullptr; e = e->next) lums.push_back(e->lumMod);
  EXPECT_EQ((std::vector<int32_t>{80000, 90000, 120000, 110000}), lums);
}

TEST(EscherShapes, CanHasAWholeTopEllipseAsItsExtraPath) {
  Built b;
  build(b, 22, 21600, 21600);
  ASSERT_NE(nullptr, b.extra);
  EXPECT_EQ(0, b.extra->kind);
  BoundingBox box;
  Wasp_Path_getRawBoundingBox(nullptr, b.extra->path, &box);
  // Default a1 5400: the top ellipse fills (0, 16200)-(21600, 21600).
  EXPECT_NEAR(0, box.x0, 2);
  // The ellipse is 5400 high, from 21600 - 5400 = 16200 up to the top edge, with 2 units left for
  // rounding.
  EXPECT_NEAR(16200, box.y0, 2);
  EXPECT_NEAR(21600, box.x1, 2);
  EXPECT_NEAR(21600, box.y1, 2);
}

TEST(EscherShapes, ConnectorsAndBracketsReadTheirOwnDefaults) {
  Built bent;
  build(bent, 35, 21600, 21600);
  // With no adjust values given, both bends fall at the default 10800, the middle of the box.
  EXPECT_EQ((std::vector<El>{mv(0, 21600), ln(10800, 21600), ln(10800, 10800), ln(21600, 10800), ln(21600, 0)}),
            elements(bent.path));
  // Only two values are given. 2000 is the x of the first bend, 5400 is measured from the top and
  // gives y 16200, and the third, whose present bit is clear, keeps its default x of 10800.
  Escher_Adjusts a = adjusts({2000, 5400});
  Built bent5;
  build(bent5, 36, 21600, 21600, &a);
  EXPECT_EQ((std::vector<El>{mv(0, 21600), ln(2000, 21600), ln(2000, 16200), ln(10800, 16200), ln(10800, 0),
                             ln(21600, 0)}),
            elements(bent5.path));
  // A bracket pair leaves a gap between its halves: nothing strokes across.
  Built pair;
  build(pair, 185, 21600, 21600);
  bool gap = false;
  // The whole path is scanned because the test asks only that a gap exists, not where it comes.
  for (const El &e : elements(pair.path)) gap |= e.tag == Wasp_PathTag_Gap;
  EXPECT_TRUE(gap);
}

TEST(EscherShapes, StarsAlternateBetweenTheInnerAndOuterEllipse) {
  Built b;
  build(b, 58, 21600, 21600); // Star8, a1 2700: inner radius 8100
  // The star has 16 vertices, 22.5 degrees apart, running clockwise from the top; odd indices lie
  // on the inner ellipse and even ones on the outer.
  auto e = elements(b.path);
  ASSERT_EQ(17u, e.size()); // move, 15 points, close back to the top
  // The sine and cosine of 22.5 degrees are cut to 24-bit fractions before the multiplication, and
  // the product is shifted down again. Element 1 becomes (10800 + 3099, 10800 + 7483) = (13899,
  // 18283).
  const int64_t f = (int64_t)(0.38268343236508984 * (1 << 24)), g = (int64_t)(0.92387953251128674 * (1 << 24));
  EXPECT_EQ(mv(10800, 21600), e[0]);
  EXPECT_EQ(ln(10800 + (int32_t)(8100 * f >> 24), 10800 + (int32_t)(8100 * g >> 24)), e[1]);
  EXPECT_EQ(ln(10800 + (int32_t)(10800 * 11863283LL >> 24), 10800 + (int32_t)(10800 * 11863283LL >> 24)), e[2]);
  // Index 4 is a quarter turn from the top, so it must hit the right edge exactly, with no
  // rounding loss.
  EXPECT_EQ(ln(21600, 10800), e[4]) << "the axis point lies on the outer ellipse";
  EXPECT_EQ(cl(), e[16]);
}

TEST(EscherShapes, CalloutsLeadFromTheirAdjustPointsMeasuredDownwards) {
  // BorderCallout2: two segments, the second keeping its y; a box stroked.
  Built b;
  // The box is twice as high as wide, so every script y doubles: 24188 becomes 48376, and 43200 -
  // 48376 = -5176 puts the leader's tip below the box.
  build(b, 48, 21600, 43200);
  EXPECT_EQ((std::vector<El>{mv(0, 0), ln(21600, 0), ln(21600, 43200), ln(0, 43200), cl()}), elements(b.path));
  ASSERT_NE(nullptr, b.extra);
  // The leader is a separate outline of another kind than the shaded faces, which have kind 0.
  EXPECT_EQ(1, b.extra->kind);
  // Defaults (-10088, 24188), (-3525, 2700), then H to x -1350.
  EXPECT_EQ((std::vector<El>{mv(-10088, 43200 - 48376), ln(-3525, 43200 - 5400), ln(-1350, 43200 - 5400)}),
            elements(b.extra->path));
  // Callout1 has no border: its box is made of gaps, so it fills unstroked.
  Built plain;
  build(plain, 41, 21600, 21600);
  auto e = elements(plain.path);
  ASSERT_EQ(5u, e.size());
  // The element count is that of a bordered box, but the first side after the move is a gap.
  EXPECT_EQ(Wasp_PathTag_Gap, e[1].tag);
  // AccentCallout3 adds a bar at the leader's last x.
  Built accent;
  build(accent, 46, 21600, 21600);
  auto a = elements(accent.path);
  ASSERT_EQ(8u, a.size());
  // Elements 0 to 4 are the box, so the bar starts at index 5; 22950 is 1350 to the right of the
  // box.
  EXPECT_EQ(mv(22950, 0), a[5]);
}

TEST(EscherShapes, NamesAndTypes) {
  EXPECT_STREQ("NotPrimitive", Escher_shape_name(0));
  EXPECT_STREQ("Star5", Escher_shape_name(18));
  EXPECT_STREQ("TextBox", Escher_shape_name(202));
  EXPECT_STREQ("Unknown shape type", Escher_shape_name(203));
  EXPECT_STREQ("Unknown shape type", Escher_shape_name(-1));
  int t = 0;
  EXPECT_EQ(0, Escher_Shape_convertNameToType("ActionButtonMovie", &t));
  EXPECT_EQ(200, t);
  EXPECT_EQ(0, Escher_Shape_convertNameToType("rect", &t)) << "names ignore case";
  EXPECT_EQ(1, t);
  EXPECT_EQ(Error_NotFound, Escher_Shape_convertNameToType("cloud9", &t));
  // A failed lookup writes -1 and does not leave the 1 from the call before.
  EXPECT_EQ(-1, t);
  EXPECT_EQ(0, Escher_Shape_validateType("Rect"));
  EXPECT_EQ(Error_NotFound, Escher_Shape_validateType(nullptr));
  // The round trip also proves the names distinct, ignoring case: if two types shared one, the
  // lookup would return the wrong number for one of them.
  for (int i = 0; i <= 202; i++) {
    EXPECT_EQ(0, Escher_Shape_convertNameToType(Escher_shape_name(i), &t));
    EXPECT_EQ(i, t);
  }
}

// Free-form geometry from vertex and segment arrays.
struct FreeFormCase {
  const char *what;
  // Bytes per vertex: 4 for two 16-bit numbers, 8 for two 32-bit ones. The 6-byte case fits
  // neither.
  uint32_t elementSize;
  std::vector<uint8_t> vertices;
  // Little-endian 16-bit segment words as raw bytes, so the length must be even; 0x00, 0x40 is the
  // word 0x4000.
  std::vector<uint8_t> segments;
  // The outline in a box of 1000 by 1000, where 21600 in a vertex comes out as 1000.
  std::vector<El> expect;
};

std::vector<uint8_t> le16(std::initializer_list<int> v) {
  std::vector<uint8_t> out;
  for (int x : v) out.push_back((uint8_t)x), out.push_back((uint8_t)(x >> 8));
  return out;
}
std::vector<uint8_t> le32(std::initializer_list<int32_t> v) {
  std::vector<uint8_t> out;
  // The cast to unsigned before shifting carries a value with the top bit set, such as 0x80000000,
  // through as its plain bit pattern.
  for (int32_t x : v)
    for (int k = 0; k < 4; k++) out.push_back((uint8_t)((uint32_t)x >> (8 * k)));
  return out;
}

TEST(EscherShapes, FreeFormGeometry) {
  // In the first case 0x4000 moves, 0x0002 draws two lines and 0x6000 closes. In the last, the
  // unknown segment must use up no vertex, or the line after it would have none left.
  const FreeFormCase cases[] = {
      {"16-bit pairs, y mirrored", 4, le16({0, 0, 21600, 0, 21600, 21600}), {0x00, 0x40, 0x02, 0x00, 0x00, 0x60},
       {mv(0, 1000), ln(1000, 1000), ln(1000, 0), cl()}},
      {"a line with no open subpath moves first", 4, le16({0, 21600, 10800, 10800}), {0x01, 0x00},
       {mv(0, 0), ln(500, 500)}},
      {"running out of vertices ends with success", 4, le16({0, 0}), {0x00, 0x40, 0x05, 0x00}, {mv(0, 1000)}},
      {"an adjust reference reads the property, clamped", 8, le32({(int32_t)0x80000000, 0, 21600, 0}),
       {0x00, 0x40, 0x01, 0x00, 0x00, 0x80},
       {mv(1000, 1000), ln(1000, 1000)}},
      {"6-byte elements read the raw origin", 6, std::vector<uint8_t>(12, 7), {0x00, 0x40, 0x01, 0x00},
       {mv(0, 1000), ln(0, 1000)}},
      {"an unknown segment byte is skipped", 4, le16({0, 0, 21600, 21600}), {0x00, 0x40, 0x01, 0x99, 0x01, 0x00},
       {mv(0, 1000), ln(1000, 0)}},
  };
  for (const FreeFormCase &c : cases) {
    Escher_Properties *props = Escher_Properties_allocate(8);
    ASSERT_NE(nullptr, props);
    uint32_t count = (uint32_t)(c.vertices.size() / c.elementSize);
    // Property 325 holds the vertices and 326 the segments; 327 is the first adjust value, which
    // the vertex 0x80000000 refers to.
    ASSERT_EQ(0, Escher_Properties_addPropertyArray(props, 325, count, c.elementSize, c.vertices.data()));
    ASSERT_EQ(0, Escher_Properties_addPropertyArray(props, 326, (uint32_t)c.segments.size() / 2, 2,
                                                    c.segments.data()));
    ASSERT_EQ(0, Escher_Properties_addPropertyNumber(props, 327, 99999)); // clamped to the box
    Escher_Shape shape{};
    shape.properties = props;
    Wasp_Path *path = nullptr;
    ASSERT_EQ(0, Wasp_Path_create(&path, 0x10000));
    Escher_ExtraPath *extra = nullptr;
    // Type 0 makes the geometry come from the properties. The result is 0 even where the vertices
    // run out, so the element list alone shows how far the drawing got.
    EXPECT_EQ(0, Escher_makePath(nullptr, path, &shape, 0, 1000, 1000, &extra)) << c.what;
    EXPECT_EQ(c.expect, elements(path)) << c.what;
    EXPECT_EQ(nullptr, extra);
    Wasp_Path_destroy(path);
    Escher_Properties_destroy(props);
  }
}

TEST(EscherShapes, EmitterFormFlipsAndReadsAdjustProperties) {
  Escher_Properties *props = Escher_Properties_allocate(2);
  ASSERT_EQ(0, Escher_Properties_addPropertyNumber(props, 327, 2160)); // adjustValue
  Escher_Shape shape{};
  shape.properties = props;
  // The flip negates the x coordinates: the triangle's apex at x 2160, taken from the property,
  // comes out at -2160, and the base runs to -21600.
  shape.flags = 0x40; // horizontal flip
  Wasp_Path *path = nullptr;
  ASSERT_EQ(0, Wasp_Path_create(&path, 0x10000));
  Escher_ExtraPath *extra = nullptr;
  EXPECT_EQ(0, Escher_makePath(nullptr, path, &shape, 5, 21600, 21600, &extra)); // Triangle
  EXPECT_EQ((std::vector<El>{mv(0, 0), ln(-21600, 0), ln(-2160, 21600), cl()}), elements(path));
  Wasp_Path_destroy(path);
  Escher_Properties_destroy(props);
}

// With SHAPES_DUMP set, writes the outlines of every type as text for a
// look at them as pictures.
TEST(EscherShapes, DumpOutlinesWhenAsked) {
  const char *file = getenv("SHAPES_DUMP");
  // An ordinary run skips here, as the dump checks nothing about the outlines themselves.
  if (file == nullptr) GTEST_SKIP();
  FILE *f = fopen(file, "w");
  ASSERT_NE(nullptr, f);
  for (int type = 1; type <= 202; type++) {
    Built b;
    // The box is wider than high, so swapped axes would show in a picture.
    build(b, type, 21600, 14400);
    fprintf(f, "shape %d %s\n", type, Escher_shape_name(type));
    // Writes a heading with the kind, then one line per element: its tag followed by its
    // coordinates.
    auto dump = [&](const Wasp_Path *p, const char *kind) {
      fprintf(f, "path %s\n", kind);
      for (const El &e : elements(p)) {
        fprintf(f, "%d", e.tag);
        for (int32_t v : e.pts) fprintf(f, " %d", v);
        fprintf(f, "\n");
      }
    };
    dump(b.path, "main");
    for (Escher_ExtraPath *e = b.extra; e != nullptr; e = e->next) dump(e->path, "extra");
  }
  fclose(f);
}

} // namespace

namespace {

// Flattens the outline to coordinate pairs in drawing order. Control points of curves are
// included, so a position in this list is not an element index.
std::vector<std::pair<int32_t, int32_t>> points(const Wasp_Path *p) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const El &e : elements(p))
    for (size_t i = 0; i + 1 < e.pts.size(); i += 2) out.push_back({e.pts[i], e.pts[i + 1]});
  return out;
}

// The tolerance is inclusive and applies to each axis on its own. Since points() feeds it, a
// curve's control point can satisfy it too.
bool hasPoint(const Wasp_Path *p, int32_t x, int32_t y, int32_t tolerance) {
  for (auto [px, py] : points(p))
    if (abs(px - x) <= tolerance && abs(py - y) <= tolerance) return true;
  return false;
}

} // namespace

TEST(EscherShapes, ArrowsCalloutsAndSymbolsKeepTheirLandmarks) {
  const int32_t W = 21600, H = 21600;
  {
    // QuadArrow's arms meet the centre square without repeated points.
    Built b;
    build(b, 76, W, H);
    auto pts = points(b.path);
    // Compares neighbours only: the outline may return to an earlier point later, but no side may
    // have zero length.
    for (size_t i = 1; i < pts.size(); i++) EXPECT_NE(pts[i], pts[i - 1]) << i;
    EXPECT_TRUE(hasPoint(b.path, W, H / 2, 1) && hasPoint(b.path, 0, H / 2, 1) && hasPoint(b.path, W / 2, H, 1));
  }
  {
    // CircularArrow without inner radius: after the head, only the close.
    Escher_Adjusts a = adjusts({-(180 << 16), 0, 0});
    Built b;
    build(b, 99, W, H, &a);
    auto els = elements(b.path);
    // The size is checked first because els.size() - 4 is unsigned and would wrap on a shorter
    // path.
    ASSERT_GE(els.size(), 4u);
    EXPECT_EQ(els.back().tag, Wasp_PathTag_Close);
    // The three elements before the close must be lines; a curve among them would mean an inner
    // arc was drawn.
    for (size_t i = els.size() - 4; i < els.size() - 1; i++) EXPECT_EQ(els[i].tag, Wasp_PathTag_Line) << i;
  }
  {
    // LeftRightUpArrow with W = X(a1): the side arrows collapse to the base.
    Escher_Adjusts a = adjusts({21600});
    // Points 4 to 13 belong to the two side arrows, and all of them must have y 0. The size check
    // above keeps those indices inside the list.
    Built b;
    build(b, 182, W, H, &a);
    auto pts = points(b.path);
    ASSERT_GE(pts.size(), 17u);
    for (size_t i = 4; i < 14; i++) EXPECT_EQ(pts[i].second, 0) << i;
  }
  {
    // A right arrow callout is the left one mirrored.
    Built l, r;
    build(l, 77, W, H);
    build(r, 78, W, H);
    auto pl = points(l.path), pr = points(r.path);
    ASSERT_EQ(pl.size(), pr.size());
    // Each point of the left callout is looked up at W - x. The 2 units absorb rounding that falls
    // differently on the two sides.
    for (auto [x, y] : pl) EXPECT_TRUE(hasPoint(r.path, W - x, y, 2)) << x << "," << y;
  }
  {
    // The wedge of a rectangle callout reaches its tip below the box.
    Built b;
    build(b, 61, W, H);
    // -5400 is a quarter of the height below the bottom edge, so the outline leaves its box here
    // on purpose.
    EXPECT_TRUE(hasPoint(b.path, 1300, -5400, 2));
    Built e;
    build(e, 63, W, H);
    EXPECT_TRUE(hasPoint(e.path, 1300, -5400, 2));
  }
  {
    // A smiley's eyes are a shaded extra outline; a cloud's bubbles another.
    Built s;
    build(s, 96, W, H);
    ASSERT_NE(s.extra, nullptr);
    // Kind 0 marks a shaded outline, as for the can's top; the cloud's bubbles must carry the
    // different kind 2.
    EXPECT_EQ(s.extra->kind, 0);
    Built c;
    build(c, 106, W, H);
    ASSERT_NE(c.extra, nullptr);
    EXPECT_EQ(c.extra->kind, 2);
  }
}
