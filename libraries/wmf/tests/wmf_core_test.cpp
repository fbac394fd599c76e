// The metafile player through counting receivers: detection, the record
// loops' length rules, objects, mapping, the output protocol, text and
// bitmaps, and damaged input.
#include <gtest/gtest.h>

#include "libraries/wmf/tests/wmf_fixture.h"
#include "libraries/platform/runtime/kelda_seams.h"

using namespace wmftest;

namespace {

// Brush and font records of a WMF (objects go to the first free entry).
void brush(Wmf &w, int style, uint32_t colour) { w.rec(0x2FC, {style, (int)(colour & 0xFFFF), (int)(colour >> 16), 0}); }
void font(Wmf &w, int height, const char *face, int escapement = 0, int charset = 0) {
  Bytes p;
  put16(p, height);
  put16(p, 0);
  put16(p, escapement);
  put16(p, 0);
  put16(p, 400);
  for (int i = 0; i < 8; i++) p.push_back(i == 3 ? (uint8_t)charset : 0);
  for (const char *c = face; *c; c++) p.push_back((uint8_t)*c);
  p.push_back(0);
  w.raw(0x2FB, p);
}
void textOut(Wmf &w, int x, int y, const char *s) {
  Bytes p;
  put16(p, (int)strlen(s));
  for (const char *c = s; *c; c++) p.push_back((uint8_t)*c);
  if (p.size() & 1) p.push_back(0);
  put16(p, y);
  put16(p, x);
  w.raw(0x521, p);
}

TEST(WmfDetect, FormsOfMetafile) {
  Wmf w;
  brush(w, 0, 0x0000FF);
  w.rec(0x12D, {0});
  w.rec(0x41B, {20, 20, 10, 10}); // rectangle (10, 10)-(20, 20)
  Bytes bare = w.bare();
  Bytes prefix16 = {8, 0, 100, 0, 50, 0, 0, 0};
  prefix16.insert(prefix16.end(), bare.begin(), bare.end());
  Bytes prefix32;
  put32(prefix32, 8);
  put32(prefix32, 100);
  put32(prefix32, 50);
  put32(prefix32, 0);
  prefix32.insert(prefix32.end(), bare.begin(), bare.end());
  struct Case {
    const char *name;
    Bytes data;
    int result;
    size_t paths;
  } cases[] = {
      {"bare", bare, 0, 1},
      {"placeable", w.placeable(0, 0, 100, 100), 0, 1},
      {"placeable with checksum 0", w.placeable(0, 0, 100, 100, 0), 0, 1},
      // A wrong non-zero checksum: neither prefix nor bare header fits.
      {"placeable with a wrong checksum", w.placeable(0, 0, 100, 100, 0x1234), WMF_Err_NotMetafile, 0},
      {"16-bit prefix", prefix16, 0, 1},
      {"32-bit prefix", prefix32, 0, 1},
      {"too short", Bytes(bare.begin(), bare.begin() + 17), WMF_Err_NotMetafile, 0},
      {"not a metafile", Bytes(200, 'x'), WMF_Err_NotMetafile, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    EXPECT_EQ(r.play(c.data), c.result);
    EXPECT_EQ(r.paths.size(), c.paths);
  }
  // The placeable header's box is what is fitted: (0, 0)-(100, 100) into
  // 1000 units scales by 10.
  Recorder r;
  ASSERT_EQ(r.play(w.placeable(0, 0, 100, 100)), 0);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].box.x0, 100);
  EXPECT_EQ(r.paths[0].box.x1, 200);
  EXPECT_EQ(r.paths[0].box.y0, -200);
  EXPECT_EQ(r.paths[0].box.y1, -100);
}

TEST(WmfDetect, ShortEmfIsNeverEmf) {
  Emf e;
  Bytes data = e.build();
  Recorder r;
  EXPECT_EQ(r.play(Bytes(data.begin(), data.begin() + 87)), WMF_Err_NotMetafile);
  EXPECT_EQ(r.play(data), 0);
}

TEST(WmfRecords, LengthRules) {
  struct Case {
    const char *name;
    std::vector<uint8_t> record; // one record
    int result;
  };
  auto rec = [](std::vector<int> words) {
    Bytes b;
    for (int v : words) put16(b, v);
    return b;
  };
  Case cases[] = {
      {"6-byte SaveDC", rec({3, 0, 0x1E}), 0},
      {"6-byte SetMapMode", rec({3, 0, 0x103}), WMF_Err_BadRecord},
      {"size 0 ends the play", rec({0, 0, 0x103}), 0},
      {"size 2 ends the play", rec({2, 0, 0x103}), 0},
      {"fill mode 3", rec({4, 0, 0x106, 3}), WMF_Err_BadFillMode},
      {"restore without save", rec({4, 0, 0x127, 0xFFFF}), WMF_Err_NoSavedDC},
      {"brush style 3", rec({7, 0, 0x2FC, 3, 0, 0, 0}), WMF_Err_BadBrush},
      {"delete outside the table", rec({4, 0, 0x1F0, 40}), WMF_Err_BadIndex},
      {"polygon longer than its record", rec({5, 0, 0x324, 9, 0}), WMF_Err_BadRecord},
      {"text longer than its record", rec({6, 0, 0x521, 200, 0, 0}), WMF_Err_BadRecord},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Wmf w;
    w.records = c.record;
    Recorder r;
    EXPECT_EQ(r.play(w.bare()), c.result);
  }
}

TEST(WmfRecords, TableFullAndSaves) {
  Wmf w;
  w.objects = 1;
  brush(w, 0, 0);
  brush(w, 0, 0);
  Recorder r;
  EXPECT_EQ(r.play(w.bare()), WMF_Err_TableFull);

  // Saves deeper than the limit are dropped with their restores.
  Wmf deep;
  for (int i = 0; i < 300; i++) deep.rec(0x1E, {});
  for (int i = 0; i < 300; i++) deep.rec(0x127, {-1});
  EXPECT_EQ(r.play(deep.bare()), 0);
  deep.rec(0x127, {-1});
  EXPECT_EQ(r.play(deep.bare()), WMF_Err_NoSavedDC);
}

TEST(WmfRecords, DibStretchBltOfOnePixelPattern) {
  auto record = [](int srcW) {
    Bytes p;
    put32(p, 0x00EE0086);
    put16(p, 1);    // source height
    put16(p, srcW); // source width
    put16(p, 0);
    put16(p, 0);
    put16(p, 10); // destination height
    put16(p, 10); // width
    put16(p, 0);
    put16(p, 0);
    // A 44-byte DIB: 40-byte header of a 1 x 1, 32-bit picture and one pixel.
    put32(p, 40);
    put32(p, 1);
    put32(p, 1);
    put16(p, 1);
    put16(p, 32);
    for (int i = 0; i < 6; i++) put32(p, 0);
    put32(p, 0xFF00FF);
    return p;
  };
  for (int srcW : {1, 2}) {
    Wmf w;
    w.raw(0xB41, record(srcW));
    Recorder r;
    EXPECT_EQ(r.play(w.bare()), 0);
    EXPECT_EQ(r.bitmaps.size(), srcW == 1 ? 0u : 1u) << srcW;
  }
  // A DIB header claiming more rows than the DIB holds is skipped.
  Wmf w;
  Bytes p = record(2);
  set32(p, 20 + 8, 0x7FFFFFFF);
  w.raw(0xB41, p);
  Recorder r;
  EXPECT_EQ(r.play(w.bare()), 0);
  EXPECT_TRUE(r.bitmaps.empty());
}

// Every record that carries a DIB draws it into its destination (10, 20)
// of 30 x 40 logical units, as a BMP file whose pixels start after the
// DIB's header.
TEST(WmfRecords, BitmapRecordsDrawTheirDib) {
  // A 2 x 2, 24-bit DIB: 40-byte header, then two rows of 8 bytes.
  Bytes dib;
  put32(dib, 40);
  put32(dib, 2);
  put32(dib, 2);
  put16(dib, 1);
  put16(dib, 24);
  for (int i = 0; i < 6; i++) put32(dib, 0);
  for (int i = 0; i < 16; i++) dib.push_back((uint8_t)(0x10 + i));
  auto wmf = [&](int fn, std::vector<int> fixed) {
    Wmf w;
    Bytes p;
    put32(p, 0x00CC0020); // source copy
    for (int v : fixed) put16(p, v);
    p.insert(p.end(), dib.begin(), dib.end());
    w.raw(fn, p);
    return w.bare();
  };
  Emf stretchDiBits;
  stretchDiBits.bounds[2] = stretchDiBits.bounds[3] = 1000; // one output unit per logical unit
  {
    Bytes p(16, 0); // bounds
    for (int64_t v : {10, 20, 0, 0, 2, 2, 80, 40, 120, 16, 0, 0x00CC0020, 30, 40}) put32(p, v);
    p.insert(p.end(), dib.begin(), dib.end());
    stretchDiBits.raw(81, p);
  }
  struct Case {
    const char *what;
    Bytes file;
  } cases[] = {
      // source y, x; destination height, width, y, x
      {"META_DIBBITBLT", wmf(0x940, {0, 0, 40, 30, 20, 10})},
      {"META_DIBBITBLT with the reserved word", wmf(0x940, {0, 0, 0, 40, 30, 20, 10})},
      // source height, width, y, x; destination height, width, y, x
      {"META_DIBSTRETCHBLT", wmf(0xB41, {2, 2, 0, 0, 40, 30, 20, 10})},
      // colour usage, then as META_DIBSTRETCHBLT
      {"META_STRETCHDIB", wmf(0xF43, {0, 2, 2, 0, 0, 40, 30, 20, 10})},
      {"EMR_STRETCHDIBITS", stretchDiBits.build()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Recorder r;
    ASSERT_EQ(r.play(c.file), 0);
    ASSERT_EQ(r.bitmaps.size(), 1u);
    EXPECT_EQ(r.bitmaps[0], (std::vector<int32_t>{10, -20, 40, -60, (int32_t)dib.size(), 14 + 40}));
  }
}

// META_DIBBITBLT without a bitmap fills its destination by the raster
// operation, as a pattern blit does: with the brush, black or white.
TEST(WmfRecords, DibBitBltWithoutBitmapFillsByRasterOperation) {
  struct Case {
    uint32_t rop;
    int fills;
    uint8_t colour;
  } cases[] = {{0x00F00021, 1, 0x80}, {0x00000042, 1, 0}, {0x00FF0062, 1, 255}, {0x00CC0020, 0, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rop);
    Wmf w;
    w.rec(0x2FC, {0, 0x8080, 0x80, 0}); // grey brush
    w.rec(0x12D, {0});
    Bytes p;
    put32(p, c.rop);
    for (int v : {0, 0, 0, 40, 30, 20, 10}) put16(p, v); // source y, x, reserved; height, width, y, x
    w.raw(0x940, p);
    Recorder r;
    ASSERT_EQ(r.play(w.bare()), 0);
    EXPECT_TRUE(r.bitmaps.empty());
    ASSERT_EQ((int)r.paths.size(), c.fills);
    if (c.fills == 0) continue;
    EXPECT_EQ(r.paths[0].paintMode, 2);
    EXPECT_EQ(r.paths[0].fill[0], c.colour);
    EXPECT_EQ(r.paths[0].box.x0, 10);
    EXPECT_EQ(r.paths[0].box.x1, 40);
    EXPECT_EQ(r.paths[0].box.y0, -60);
    EXPECT_EQ(r.paths[0].box.y1, -20);
  }
}

TEST(WmfObjects, PensBrushesAndStock) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> records;
    int paintMode;    // of the one path, or -1 for none
    int32_t lineWidth;
    int result;
  } cases[] = {
      {"zero-width pen strokes one unit",
       {{38, {1, 0, 0, 0, 0xFF}}, {37, {1}}, {43, box16(10, 10, 20, 20)}}, 1, 1, 0},
      {"null-style pen does not stroke", {{38, {1, 5, 4, 0, 0}}, {37, {1}}, {43, box16(10, 10, 20, 20)}}, -1, 0, 0},
      {"stock black pen", {{37, {0x80000007}}, {43, box16(10, 10, 20, 20)}}, 1, 1, 0},
      {"stock null brush", {{37, {0x80000004}}, {37, {0x80000005}}, {43, box16(10, 10, 20, 20)}}, -1, 0, 0},
      {"stock brush fills", {{37, {0x80000004}}, {43, box16(10, 10, 20, 20)}}, 2, 0, 0},
      {"pen over an occupied entry", {{38, {1, 0, 3, 0, 0}}, {38, {1, 0, 4, 0, 0}}, {37, {1}}, {43, box16(10, 10, 30, 30)}},
       1, 4, 0},
      {"brush over an occupied entry", {{39, {1, 0, 0, 0}}, {39, {1, 0, 0, 0}}}, -1, 0, WMF_Err_BadIndex},
      {"index 0 takes the first free entry", {{39, {0, 0, 0xFF, 0}}, {37, {1}}, {43, box16(10, 10, 20, 20)}}, 2, 0, 0},
      {"pattern brush replaces the brush before: outline only",
       {{37, {0x80000004}}, {37, {0x80000007}}, {94, {2, 0, 0, 0, 0, 0}}, {37, {2}}, {43, box16(10, 10, 20, 20)}},
       1, 1, 0},
      {"mono pattern brush without a pen paints nothing",
       {{39, {1, 0, 0, 0}}, {37, {1}}, {93, {2, 0, 0, 0, 0, 0}}, {37, {2}}, {43, box16(10, 10, 20, 20)}}, -1, 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    e.bounds[2] = e.bounds[3] = 1000;
    for (const auto &r : c.records) e.rec(r.first, r.second);
    Recorder r;
    EXPECT_EQ(r.play(e.build()), c.result);
    if (c.paintMode < 0) {
      EXPECT_TRUE(r.paths.empty());
    } else {
      ASSERT_EQ(r.paths.size(), 1u);
      EXPECT_EQ(r.paths[0].paintMode, c.paintMode);
      if (c.paintMode != 2) {
        EXPECT_EQ(r.paths[0].lineWidth, c.lineWidth);
      }
    }
  }
}

// A WMF pattern brush (a placeholder) selected over a solid one: a
// pattern blit and a rectangle do not fill with the solid brush.
TEST(WmfObjects, PatternBrushPlaceholderFillsNothing) {
  for (int fn : {0x142, 0x1F9}) { // DIB pattern brush, pattern brush
    SCOPED_TRACE(fn);
    Wmf w;
    w.rec(0x2FC, {0, 0, 0, 0}); // black brush, entry 0
    w.rec(0x12D, {0});
    w.rec(fn, {0, 0}); // entry 1
    w.rec(0x12D, {1});
    w.rec(0x61D, {0x0021, 0x00F0, 10, 10, 0, 0}); // pattern copy
    w.rec(0x41B, {20, 20, 10, 10});
    Recorder r;
    ASSERT_EQ(r.play(w.bare()), 0);
    EXPECT_TRUE(r.paths.empty());
  }
}

TEST(WmfShapes, InsetsClosingAndWraps) {
  Emf e;
  e.bounds[2] = e.bounds[3] = 1000;
  e.rec(38, {1, 0, 10, 0, 0});
  e.rec(37, {1});
  e.rec(43, box16(100, 100, 300, 200)); // a rectangle with a 10-unit pen
  Recorder r;
  ASSERT_EQ(r.play(e.build()), 0);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].box.x0, 105);
  EXPECT_EQ(r.paths[0].box.x1, 295);
  EXPECT_EQ(r.paths[0].box.y0, -195);
  EXPECT_EQ(r.paths[0].box.y1, -105);

  // Coordinates above 32767 wrap to negative 16-bit values.
  Emf wrap;
  wrap.bounds[0] = wrap.bounds[1] = -30000;
  wrap.bounds[2] = wrap.bounds[3] = -29000;
  wrap.rec(37, {0x80000004});
  wrap.rec(43, box16(40000, 40000, 40100, 40100));
  Recorder w;
  ASSERT_EQ(w.play(wrap.build(), nullptr, 0, nullptr), 0);
  ASSERT_EQ(w.paths.size(), 1u);
  // 40000 reads as -25536: 4464 units past the bounds' left edge.
  EXPECT_EQ(w.paths[0].box.x0, 4464);

  // A polygon repeating its first point closes once; a polygon-set entry of
  // three points repeating the first is dropped.
  Emf poly;
  poly.bounds[2] = poly.bounds[3] = 1000;
  poly.rec(37, {0x80000004});
  Bytes p(16, 0);
  put32(p, 4);
  for (int v : {0, 0, 10, 0, 10, 10, 0, 0}) put16(p, v);
  poly.raw(86, p);
  Bytes pp(16, 0);
  put32(pp, 2);
  put32(pp, 6);
  put32(pp, 3);
  put32(pp, 3);
  for (int v : {0, 0, 5, 5, 0, 0, 0, 0, 9, 0, 9, 9}) put16(pp, v);
  poly.raw(91, pp);
  Recorder q;
  ASSERT_EQ(q.play(poly.build()), 0);
  ASSERT_EQ(q.paths.size(), 2u);
  EXPECT_EQ(q.paths[0].elements, 4); // move, two lines, close
  EXPECT_EQ(q.paths[1].elements, 4); // only the second triangle
}

// Offsetting the window origin and scaling the window extent move and
// scale what follows, as setting them does.
TEST(WmfMapping, WindowOffsetAndScale) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, std::vector<int>>> records; // before a rectangle (100, 200)-(300, 400)
    int32_t x0, y0, x1, y1;
  } cases[] = {
      {"nothing", {}, 100, -400, 300, -200},
      {"origin offset", {{0x20F, {200, 100}}}, 0, -200, 200, 0},
      {"origin offset twice", {{0x20F, {100, 50}}, {0x20F, {100, 50}}}, 0, -200, 200, 0},
      {"extent halved", {{0x410, {2, 1, 2, 1}}}, 200, -800, 600, -400},
      {"extent doubled across", {{0x410, {1, 1, 1, 2}}}, 50, -400, 150, -200},
      {"zero denominator ignored", {{0x410, {0, 1, 0, 1}}}, 100, -400, 300, -200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Wmf w;
    brush(w, 0, 0);
    w.rec(0x12D, {0});
    for (const auto &r : c.records) w.rec(r.first, r.second);
    w.rec(0x41B, {400, 300, 200, 100});
    Recorder r;
    ASSERT_EQ(r.play(w.placeable(0, 0, 1000, 1000)), 0);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0].box.x0, c.x0);
    EXPECT_EQ(r.paths[0].box.y0, c.y0);
    EXPECT_EQ(r.paths[0].box.x1, c.x1);
    EXPECT_EQ(r.paths[0].box.y1, c.y1);
  }
  // EMF, anisotropic: the window extent doubled halves the picture.
  Emf e;
  e.rec(17, {8});
  e.rec(9, {100, 100});
  e.rec(11, {1000, 1000});
  e.rec(32, {2, 1, 2, 1});
  e.rec(37, {0x80000004});
  e.rec(43, box16(0, 0, 100, 100));
  const int32_t bounds[4] = {0, 0, 1000, 1000};
  Recorder r;
  ASSERT_EQ(r.play(e.build(), bounds), 0);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].box.x1 - r.paths[0].box.x0, 500);
}

// Under an anisotropic mapping a WMF's first viewport stands for its box;
// later viewport origins and extents, and window extents, move and scale
// what follows against it (a panel of the picture), in whatever units the
// viewport came.
TEST(WmfMapping, ViewportsPlacePanels) {
  struct Case {
    const char *what;
    int mapMode;
    std::vector<std::pair<int, std::vector<int>>> records; // after window (0, 0) extent (1000, 1000)
    std::vector<int> rect;                                 // left, top, right, bottom
    int32_t x0, y0, x1, y1;
  } cases[] = {
      {"panel moved and halved", 8,
       {{0x20D, {0, 0}}, {0x20E, {1000, 1000}}, {0x20D, {0, 500}}, {0x20E, {500, 500}}},
       {0, 0, 1000, 1000}, 500, -500, 1000, 0},
      {"viewport of the device's size", 8, {{0x20E, {96, 96}}}, {100, 100, 200, 200}, 100, -200, 200, -100},
      {"origin moved in device units", 8, {{0x20E, {100, 100}}, {0x20D, {0, 0}}, {0x20D, {50, 50}}}, {0, 0, 100, 100},
       500, -600, 600, -500},
      {"window extent under a viewport", 8, {{0x20E, {1000, 1000}}, {0x20C, {2000, 2000}}}, {0, 0, 1000, 1000},
       0, -500, 500, 0},
      {"first origin is the box's", 8, {{0x20D, {300, 300}}, {0x20E, {1000, 1000}}}, {100, 100, 200, 200},
       100, -200, 200, -100},
      {"text mapping passes viewports over", 1, {{0x20D, {0, 0}}, {0x20D, {0, 500}}, {0x20E, {500, 500}}},
       {100, 100, 200, 200}, 100, -200, 200, -100},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Wmf w;
    w.rec(0x103, {c.mapMode});
    w.rec(0x20B, {0, 0});
    w.rec(0x20C, {1000, 1000});
    for (const auto &r : c.records) w.rec(r.first, r.second);
    brush(w, 0, 0);
    w.rec(0x12D, {0});
    w.rec(0x41B, {c.rect[3], c.rect[2], c.rect[1], c.rect[0]});
    Recorder r;
    ASSERT_EQ(r.play(w.placeable(0, 0, 1000, 1000)), 0);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0].box.x0, c.x0);
    EXPECT_EQ(r.paths[0].box.y0, c.y0);
    EXPECT_EQ(r.paths[0].box.x1, c.x1);
    EXPECT_EQ(r.paths[0].box.y1, c.y1);
  }
}

// Every mapping record draws as the record that sets what it changes:
// an offset as the origin it moves to, a scale as the extent it makes, a
// world-transform change as the transform it leaves. A viewport origin
// moved under a fixed mapping, where device and logical units are one,
// moves the window origin the other way; a viewport extent scaled there
// changes nothing, as setting it does. Each record also moves or scales
// the rectangle drawn after it, unless it is to change nothing.
TEST(WmfMapping, EveryMappingRecordDrawsAsTheOneThatSetsItsResult) {
  typedef std::vector<std::pair<int, std::vector<int>>> Records;
  struct Case {
    const char *what;
    int mapMode; // 8: window (0, 0) extent 1000, viewport (0, 0) extent 1000 first
    Records a, b;
    bool moves;
  } cases[] = {
      {"viewport origin offset", 8, {{0x211, {50, 100}}}, {{0x20D, {50, 100}}}, true},
      {"viewport origin offset twice", 8, {{0x211, {25, 50}}, {0x211, {25, 50}}}, {{0x20D, {50, 100}}}, true},
      {"viewport origin offset under a halved viewport", 8, {{0x20E, {500, 500}}, {0x211, {50, 100}}},
       {{0x20E, {500, 500}}, {0x20F, {-100, -200}}}, true},
      {"viewport origin offset under text mapping", 1, {{0x211, {50, 100}}}, {{0x20F, {-50, -100}}}, true},
      {"viewport extent scale", 8, {{0x412, {2, 1, 2, 1}}}, {{0x20E, {500, 500}}}, true},
      {"viewport extent scale under text mapping", 1, {{0x412, {2, 1, 2, 1}}}, {}, false},
      {"window origin offset", 8, {{0x20F, {20, 10}}}, {{0x20B, {20, 10}}}, true},
      {"window extent scale", 8, {{0x410, {2, 1, 2, 1}}}, {{0x20C, {500, 500}}}, true},
      {"window extent scale under text mapping", 1, {{0x410, {2, 1, 2, 1}}}, {{0x20C, {500, 500}}}, true},
  };
  auto draw = [](int mapMode, const Records &records, Recorder &r) {
    Wmf w;
    w.rec(0x103, {mapMode});
    w.rec(0x20B, {0, 0});
    w.rec(0x20C, {1000, 1000});
    if (mapMode == 8) {
      w.rec(0x20D, {0, 0});
      w.rec(0x20E, {1000, 1000});
    }
    for (const auto &rec : records) w.rec(rec.first, rec.second);
    brush(w, 0, 0);
    w.rec(0x12D, {0});
    w.rec(0x41B, {400, 300, 200, 100});
    return r.play(w.placeable(0, 0, 1000, 1000));
  };
  auto same = [](const Recorder &p, const Recorder &q) {
    return p.paths.size() == 1 && q.paths.size() == 1 && p.paths[0].box.x0 == q.paths[0].box.x0 &&
           p.paths[0].box.y0 == q.paths[0].box.y0 && p.paths[0].box.x1 == q.paths[0].box.x1 &&
           p.paths[0].box.y1 == q.paths[0].box.y1;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Recorder a, b, none;
    ASSERT_EQ(draw(c.mapMode, c.a, a), 0);
    ASSERT_EQ(draw(c.mapMode, c.b, b), 0);
    ASSERT_EQ(draw(c.mapMode, {}, none), 0);
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_TRUE(same(a, b)) << a.paths[0].box.x0 << "," << a.paths[0].box.y0 << " " << a.paths[0].box.x1 << ","
                            << a.paths[0].box.y1 << " against " << b.paths[0].box.x0 << "," << b.paths[0].box.y0
                            << " " << b.paths[0].box.x1 << "," << b.paths[0].box.y1;
    EXPECT_EQ(!same(a, none), c.moves);
  }

  // EMF: the extent scales, and the world transform set, changed before,
  // after, or set again through the modifying record.
  auto f = [](float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return (int64_t)bits;
  };
  typedef std::vector<std::pair<uint32_t, std::vector<int64_t>>> EmfRecords;
  const std::vector<int64_t> twice = {f(2), 0, 0, f(2), f(10), f(20)}, shift = {f(1), 0, 0, f(1), f(10), 0};
  std::vector<int64_t> twiceSet = twice, identity = {f(1), 0, 0, f(1), 0, 0};
  twiceSet.push_back(4);
  struct EmfCase {
    const char *what;
    int mapMode; // 8: window extent 100, viewport extent 1000
    EmfRecords a, b;
    bool moves;
    int viewportBounds = 0;
  } emfCases[] = {
      {"viewport extent scale", 8, {{31, {1, 2, 1, 2}}}, {{11, {500, 500}}}, true},
      {"window extent scale", 8, {{32, {2, 1, 2, 1}}}, {{9, {200, 200}}}, true},
      // Where the viewport stands for the picture's box, too.
      {"viewport extent scale under text mapping", 1, {{31, {2, 1, 2, 1}}}, {}, false, 1},
      {"world transform modified before", 1, {{35, twice}, {36, [&] { auto v = shift; v.push_back(2); return v; }()}},
       {{35, {f(2), 0, 0, f(2), f(30), f(20)}}}, true},
      {"world transform modified after", 1, {{35, twice}, {36, [&] { auto v = shift; v.push_back(3); return v; }()}},
       {{35, {f(2), 0, 0, f(2), f(20), f(20)}}}, true},
      {"world transform set by the modifying record", 1, {{36, twiceSet}}, {{35, twice}}, true},
      {"world transform reset", 1, {{35, twice}, {36, [&] { auto v = identity; v.push_back(1); return v; }()}}, {},
       false},
  };
  auto drawEmf = [](int mapMode, const EmfRecords &records, Recorder &r, int viewportBounds) {
    Emf e;
    e.bounds[2] = e.bounds[3] = 1000;
    e.rec(17, {mapMode});
    if (mapMode == 8) {
      e.rec(9, {100, 100});
      e.rec(11, {1000, 1000});
    }
    for (const auto &rec : records) e.rec(rec.first, rec.second);
    e.rec(37, {0x80000004});
    e.rec(43, box16(10, 10, 30, 40));
    return r.play(e.build(), nullptr, 0, nullptr, viewportBounds);
  };
  for (const EmfCase &c : emfCases) {
    SCOPED_TRACE(c.what);
    Recorder a, b, none;
    ASSERT_EQ(drawEmf(c.mapMode, c.a, a, c.viewportBounds), 0);
    ASSERT_EQ(drawEmf(c.mapMode, c.b, b, c.viewportBounds), 0);
    ASSERT_EQ(drawEmf(c.mapMode, {}, none, c.viewportBounds), 0);
    ASSERT_EQ(a.paths.size(), 1u);
    EXPECT_TRUE(same(a, b)) << a.paths[0].box.x0 << "," << a.paths[0].box.y0 << " " << a.paths[0].box.x1 << ","
                            << a.paths[0].box.y1 << " against " << b.paths[0].box.x0 << "," << b.paths[0].box.y0
                            << " " << b.paths[0].box.x1 << "," << b.paths[0].box.y1;
    EXPECT_EQ(!same(a, none), c.moves);
  }
}

TEST(WmfMapping, IsotropicAndKeepAspect) {
  Emf e;
  e.rec(17, {7});
  e.rec(9, {100, 200});
  e.rec(11, {100, 100});
  e.rec(37, {0x80000004});
  e.rec(43, box16(0, 0, 100, 100));
  const int32_t bounds[4] = {0, 0, 1000, 1000};
  Recorder r;
  ASSERT_EQ(r.play(e.build(), bounds), 0);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].box.x1 - r.paths[0].box.x0, 50);
  EXPECT_EQ(r.paths[0].box.y1 - r.paths[0].box.y0, 50);

  // A 200 x 100 picture kept in proportion in a 100 x 100 box: half size,
  // moved down by 25.
  Wmf w;
  brush(w, 0, 0);
  w.rec(0x12D, {0});
  w.rec(0x41B, {100, 200, 0, 0});
  const int32_t box[4] = {0, 0, 100, 100};
  Recorder k;
  ASSERT_EQ(k.play(w.placeable(0, 0, 200, 100), nullptr, 1, box), 0);
  ASSERT_EQ(k.paths.size(), 1u);
  EXPECT_EQ(k.paths[0].box.x1, 100);
  EXPECT_EQ(k.paths[0].box.y0, -75);
  EXPECT_EQ(k.paths[0].box.y1, -25);

  // A zero denominator in a viewport scale record is ignored.
  Emf z;
  z.rec(17, {8});
  z.rec(11, {100, 100});
  z.rec(31, {2, 0, 2, 1});
  z.rec(37, {0x80000004});
  z.rec(43, box16(0, 0, 10, 10));
  Recorder zr;
  ASSERT_EQ(zr.play(z.build(), bounds), 0);
  ASSERT_EQ(zr.paths.size(), 1u);
  EXPECT_EQ(zr.paths[0].box.x1, 1000); // 100 x 32 / 1 window unit: 100 times

  // A WMF's window extent becomes its bounds box; its viewport records,
  // equal to the window as drawing programs write them, leave the fit of
  // that box alone (the rectangle (10, 10)-(20, 20) of a 100-unit picture
  // in 1000 units), whatever the viewport origin.
  for (int origin : {0, 40}) {
    SCOPED_TRACE(origin);
    Wmf v;
    v.rec(0x103, {8});
    v.rec(0x20B, {0, 0});
    v.rec(0x20C, {100, 100});
    v.rec(0x20D, {origin, origin});
    v.rec(0x20E, {100, 100});
    brush(v, 0, 0);
    v.rec(0x12D, {0});
    v.rec(0x41B, {20, 20, 10, 10});
    Recorder vr;
    ASSERT_EQ(vr.play(v.placeable(0, 0, 100, 100)), 0);
    ASSERT_EQ(vr.paths.size(), 1u);
    EXPECT_EQ(vr.paths[0].box.x0, 100);
    EXPECT_EQ(vr.paths[0].box.x1, 200);
    EXPECT_EQ(vr.paths[0].box.y0, -200);
    EXPECT_EQ(vr.paths[0].box.y1, -100);
  }
}

// With the viewport standing for the picture's box, an EMF whose viewport
// covers what its header says was drawn is fitted by that viewport; one
// that draws wholly outside its viewport keeps the header's box, not an
// empty picture.
TEST(WmfMapping, ViewportStandsForTheBoxUnlessItMissesTheDrawing) {
  struct Case {
    const char *what;
    int32_t header[4];
    int64_t extent;   // window and viewport extent, logical = device
    int64_t rect[4];  // the rectangle drawn
    int32_t x0, x1;   // where it lands in 1000 units
  } cases[] = {
      {"viewport over the drawing", {10, 10, 90, 90}, 200, {0, 0, 100, 100}, 0, 500},
      {"drawing outside the viewport", {300, -600, 500, -500}, 100, {300, -600, 500, -500}, 0, 1000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Emf e;
    memcpy(e.bounds, c.header, sizeof e.bounds);
    e.rec(17, {8});
    e.rec(9, {c.extent, c.extent});
    e.rec(11, {c.extent, c.extent});
    e.rec(37, {0x80000004});
    e.rec(43, {c.rect[0], c.rect[1], c.rect[2], c.rect[3]});
    Recorder r;
    ASSERT_EQ(r.play(e.build(), nullptr, 0, nullptr, 1), 0);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_NEAR(r.paths[0].box.x0, c.x0, 2);
    EXPECT_NEAR(r.paths[0].box.x1, c.x1, 2);
  }
}

// An EMF's frame in device units, for playing it into a picture frame:
// hundredths of a millimetre times the device's pixels per millimetre,
// rounded to the nearest; an EMF without frame or device size, or data
// that is no EMF, give no box.
TEST(WmfMapping, EmfFrameInDeviceUnits) {
  struct Case {
    const char *what;
    int32_t frame[4];
    int32_t device[2], mm[2];
    int kind;
    int32_t box[4];
  } cases[] = {
      {"1024 by 768 pixels on 320 by 240 mm", {9375, -19250, 15313, -15656}, {1024, 768}, {320, 240}, 1,
       {300, -616, 490, -501}},
      {"115 by 20 pixels on 30 by 5 mm", {0, 0, 3035, 526}, {115, 20}, {30, 5}, 1, {0, 0, 116, 21}},
      {"no millimetres", {0, 0, 3035, 526}, {115, 20}, {0, 5}, 2, {}},
      {"an empty frame", {100, 0, 100, 526}, {115, 20}, {30, 5}, 2, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = Emf().build();
    for (int i = 0; i < 4; i++) set32(b, 24 + 4 * i, (uint32_t)c.frame[i]);
    for (int i = 0; i < 2; i++) set32(b, 72 + 4 * i, (uint32_t)c.device[i]), set32(b, 80 + 4 * i, (uint32_t)c.mm[i]);
    int32_t box[4] = {-7, -7, -7, -7};
    ASSERT_EQ(WMF_emfFrameBox(b.data(), b.size(), box), c.kind);
    if (c.kind == 1)
      for (int i = 0; i < 4; i++) EXPECT_EQ(box[i], c.box[i]) << i;
  }
  Bytes w = Wmf().bare();
  int32_t box[4];
  EXPECT_EQ(WMF_emfFrameBox(w.data(), w.size(), box), 0);
  Bytes e = Emf().build();
  EXPECT_EQ(WMF_emfFrameBox(e.data(), 87, box), 0) << "a header cut short";
  EXPECT_EQ(WMF_emfFrameBox(nullptr, 0, box), 0);
}

TEST(WmfText, BlankSymbolAndEscapement) {
  Wmf w;
  font(w, 20, "Symbol");
  w.rec(0x12D, {0});
  textOut(w, 10, 10, "   ");
  textOut(w, 10, 10, "A");
  Recorder r;
  ASSERT_EQ(r.play(w.bare()), 0);
  ASSERT_EQ(r.texts.size(), 1u);
  EXPECT_EQ(r.texts[0].text, u"\xF041");
  EXPECT_EQ(r.texts[0].face, u"Symbol");
  EXPECT_EQ(r.texts[0].height, 20);
  EXPECT_EQ(r.texts[0].y, -10);

  // Without a face name the font is "Times"; the escapement travels along.
  Wmf e;
  font(e, -12, "", 900);
  e.rec(0x12D, {0});
  textOut(e, 1, 2, "up");
  Recorder q;
  ASSERT_EQ(q.play(e.bare()), 0);
  ASSERT_EQ(q.texts.size(), 1u);
  EXPECT_EQ(q.texts[0].face, u"Times");
  EXPECT_EQ(q.texts[0].escapement, 900);
  EXPECT_EQ(q.texts[0].height, 12);
}

// An escapement turns the text counter-clockwise as the picture is seen:
// under a mapping whose y axis runs up the page (a chart's), the angle the
// picture gives runs the other way on the device, so a chart's 270 reads
// upwards as a plain picture's 90 does.
TEST(WmfText, EscapementTurnsAsThePictureIsSeen) {
  struct Case {
    const char *name;
    bool yUp;
    int escapement, seen;
  } cases[] = {
      {"plain 90", false, 900, 900},     {"plain -45", false, -450, -450}, {"y up 270", true, 2700, 900},
      {"y up 90", true, 900, 2700},      {"y up -45", true, -450, 450},    {"y up 0", true, 0, 0},
      {"y up 450", true, 4500, 2700},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    e.bounds[2] = e.bounds[3] = 1000;
    if (c.yUp) {
      e.rec(17, {8}); // anisotropic
      e.rec(9, {1000, -1000});
      e.rec(10, {0, 1000});
      e.rec(11, {1000, 1000});
      e.rec(12, {0, 0});
    }
    Bytes font(100, 0);
    set32(font, 0, 1);
    set32(font, 4, (uint32_t)-40);
    set32(font, 12, (uint32_t)c.escapement);
    e.raw(82, font);
    e.rec(37, {1});
    Bytes t(16, 0);
    put32(t, 1);
    put32(t, 0);
    put32(t, 0);
    put32(t, 100); // reference point
    put32(t, 600);
    put32(t, 2);
    put32(t, 76);
    while (t.size() < 68) t.push_back(0);
    for (char ch : std::string("up")) put16(t, ch);
    e.raw(84, t);
    Recorder r;
    ASSERT_EQ(r.play(e.build()), 0);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].escapement, c.seen);
  }
  // A WMF whose window extent runs y upwards likewise.
  Wmf w;
  w.rec(0x20B, {100, 0});  // window origin (y, x)
  w.rec(0x20C, {-100, 100}); // window extent (y, x)
  font(w, -12, "Arial", 2700);
  w.rec(0x12D, {0});
  textOut(w, 10, 50, "up");
  Recorder q;
  ASSERT_EQ(q.play(w.bare()), 0);
  ASSERT_EQ(q.texts.size(), 1u);
  EXPECT_EQ(q.texts[0].escapement, 900);
}

// 8-bit text in the Symbol and Wingdings fonts reaches the receiver as
// the font's own codes (U+F0xx), whatever its character set, the pieces of
// Symbol's tall brackets among them, never Symbol's letters for Wingdings'
// pictures; another face of the symbol set is converted.
TEST(WmfText, SymbolBytesStayTheFontsCodes) {
  struct Case {
    const char *face;
    int charset;
    std::u16string want;
  } cases[] = {
      {"Symbol", 2, u"\xF0E6\xF0E9\xF0EC\xF061\xF028"},
      {"Symbol", 0, u"\xF0E6\xF0E9\xF0EC\xF061\xF028"},
      {"Symbol", 1, u"\xF0E6\xF0E9\xF0EC\xF061\xF028"},
      {"Wingdings", 2, u"\xF0E6\xF0E9\xF0EC\xF061\xF028"},
      {"Wingdings", 0, u"\xF0E6\xF0E9\xF0EC\xF061\xF028"},
      {"Other", 2, u"\xF8EB\xF8EE\xF8F1\x03B1("},
      {"Wingdings 2", 2, u"\xF8EB\xF8EE\xF8F1\x03B1("},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.charset));
    Wmf w;
    font(w, 20, c.face, 0, c.charset);
    w.rec(0x12D, {0});
    textOut(w, 10, 10, "\xE6\xE9\xEC\x61(");
    Recorder r;
    ASSERT_EQ(r.play(w.bare()), 0);
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].text, c.want);
  }
}

TEST(WmfText, EmfTextPlacementAndBounds) {
  auto textRecord = [](int64_t offString, int64_t n, int64_t offDx, const std::u16string &s) {
    Bytes p(16, 0);
    put32(p, 1); // graphics mode
    put32(p, 0);
    put32(p, 0);
    put32(p, 10); // reference x
    put32(p, 20); // reference y
    put32(p, n);
    put32(p, offString);
    put32(p, 0); // options
    for (int i = 0; i < 4; i++) put32(p, 0);
    put32(p, offDx);
    for (char16_t c : s) put16(p, c);
    for (size_t i = 0; i < s.size(); i++) put32(p, 7);
    return p;
  };
  Emf e;
  e.bounds[2] = e.bounds[3] = 1000;
  e.raw(84, textRecord(76, 3, 82, u"abc"));
  Recorder r;
  ASSERT_EQ(r.play(e.build()), 0);
  ASSERT_EQ(r.texts.size(), 3u); // one by one along the advances
  EXPECT_EQ(r.texts[1].x, 17);
  EXPECT_EQ(r.texts[2].x, 24);
  EXPECT_EQ(r.texts[0].y, -20);

  // Centred about the reference point as a whole (21 units of advances).
  Emf centred;
  centred.bounds[2] = centred.bounds[3] = 1000;
  centred.rec(22, {6 | 8}); // centre, bottom
  centred.raw(84, textRecord(76, 3, 82, u"abc"));
  Recorder rc;
  ASSERT_EQ(rc.play(centred.build()), 0);
  ASSERT_EQ(rc.texts.size(), 3u);
  EXPECT_EQ(rc.texts[0].x, 0);
  EXPECT_EQ(rc.texts[1].x, 7);
  EXPECT_EQ(rc.texts[2].x, 14);
  EXPECT_EQ(rc.texts[0].hAlign, 0);

  Emf bad;
  bad.raw(84, textRecord(76, 0x7FFFFFFF, 82, u"abc"));
  EXPECT_EQ(r.play(bad.build()), WMF_Err_BadRecord);

  // An 8-bit text count beyond its record is cut to the record.
  Emf a;
  Bytes p(36, 0);
  set32(p, 28, 5);
  set32(p, 32, 5);
  put32(p, 1000000);
  put32(p, 76); // the string's offset in the record
  while (p.size() < 68) p.push_back(0);
  for (char c : std::string("hi")) p.push_back((uint8_t)c);
  p.push_back(0);
  p.push_back(0);
  a.raw(83, p);
  Recorder t;
  ASSERT_EQ(t.play(a.build()), 0);
  ASSERT_EQ(t.texts.size(), 1u);
  EXPECT_EQ(t.texts[0].text, std::u16string(u"hi"));
}

// The 8-bit text record says where its string lies: after the fixed part
// (the usual 76), further on past padding, or nowhere inside the record.
TEST(WmfText, EmfTextAReadsItsStatedOffset) {
  auto textA = [](int64_t offString, int64_t n, const std::string &tail) {
    Bytes p(28, 0);
    put32(p, 10); // reference x
    put32(p, 20); // reference y
    put32(p, n);
    put32(p, offString);
    while (p.size() < 68) p.push_back(0);
    for (char c : tail) p.push_back((uint8_t)c);
    while (p.size() & 3) p.push_back(0);
    return p;
  };
  struct Case {
    const char *what;
    int64_t offString, n;
    std::string tail;
    size_t cut; // parameter bytes kept, 0 for all
    int result;
    std::u16string text;
  } cases[] = {
      {"usual place", 76, 5, "Title", 0, 0, u"Title"},
      {"after padding", 84, 5, "XXXXXXXXTitle", 0, 0, u"Title"},
      {"count cut at the record's end", 84, 50, "XXXXXXXXTitle", 0, 0, u"Title"},
      {"offset past the record", 0x7FFFFFF0, 5, "Title", 0, WMF_Err_BadRecord, u""},
      {"offset at the record's end", 84, 5, "Title", 76, 0, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Emf e;
    e.bounds[2] = e.bounds[3] = 1000;
    Bytes p = textA(c.offString, c.n, c.tail);
    if (c.cut != 0) p.resize(c.cut);
    e.raw(83, p);
    Recorder r;
    EXPECT_EQ(r.play(e.build()), c.result);
    if (c.text.empty()) {
      EXPECT_TRUE(r.texts.empty());
      continue;
    }
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].text, c.text);
    EXPECT_EQ(r.texts[0].x, 10);
    EXPECT_EQ(r.texts[0].y, -20);
  }
}

// META_EXTTEXTOUT with an advance array: each letter at its own advance,
// unless the text is clipped or the record cannot hold the whole array;
// the advances move the current position on.
TEST(WmfText, ExtTextOutAdvances) {
  auto extTextOut = [](Wmf &w, int x, int y, int options, const char *s, std::vector<int> dx) {
    Bytes p;
    put16(p, y);
    put16(p, x);
    put16(p, (int)strlen(s));
    put16(p, options);
    if (options & 6)
      for (int v : {0, 0, 100, 100}) put16(p, v);
    for (const char *c = s; *c; c++) p.push_back((uint8_t)*c);
    if (p.size() & 1) p.push_back(0);
    for (int v : dx) put16(p, v);
    w.raw(0xA32, p);
  };
  struct Case {
    const char *what;
    int options;
    std::vector<int> dx;
    std::vector<std::pair<std::u16string, int32_t>> want; // text and x of each output
    int align = 0;     // the text alignment record's value
    int wantAlign = 0; // the alignment each output is drawn with (0 left, 1 centre, 2 right)
  } cases[] = {
      {"advances", 0, {30, 20, 10}, {{u"a", 100}, {u"b", 130}, {u"c", 150}}},
      {"opaque box before the string", 2, {30, 20, 10}, {{u"a", 100}, {u"b", 130}, {u"c", 150}}},
      {"clipped", 4, {30, 20, 10}, {{u"abc", 100}}},
      {"array cut short", 0, {30, 20}, {{u"abc", 100}}},
      {"no array", 0, {}, {{u"abc", 100}}},
      // A centred or right-aligned string is aligned as a whole, its
      // characters left-aligned along their advances.
      {"centred", 0, {30, 20, 10}, {{u"a", 70}, {u"b", 100}, {u"c", 120}}, 6, 0},
      {"right-aligned", 0, {30, 20, 10}, {{u"a", 40}, {u"b", 70}, {u"c", 90}}, 2, 0},
      {"centred whole", 0, {}, {{u"abc", 100}}, 6, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Wmf w;
    w.rec(0x12E, {c.align});
    font(w, 20, "Arial");
    w.rec(0x12D, {0});
    extTextOut(w, 100, 40, c.options, "abc", c.dx);
    textOut(w, 100, 80, "after");
    Recorder r;
    ASSERT_EQ(r.play(w.bare()), 0);
    ASSERT_EQ(r.texts.size(), c.want.size() + 1);
    for (size_t i = 0; i < c.want.size(); i++) {
      EXPECT_EQ(r.texts[i].text, c.want[i].first) << i;
      EXPECT_EQ(r.texts[i].x, c.want[i].second) << i;
      EXPECT_EQ(r.texts[i].y, -40) << i;
      EXPECT_EQ(r.texts[i].hAlign, c.wantAlign) << i;
    }
    // The string's alignment holds again for the text after it.
    EXPECT_EQ(r.texts.back().hAlign, c.align == 6 ? 1 : c.align == 2 ? 2 : 0);
  }

  // Text at (0, 0) is placed at the current position, which the advances
  // of the text before moved on.
  Wmf w;
  font(w, 20, "Arial");
  w.rec(0x12D, {0});
  w.rec(0x214, {40, 100}); // move to (100, 40)
  extTextOut(w, 0, 0, 0, "ab", {30, 20});
  extTextOut(w, 0, 0, 0, "c", {});
  Recorder r;
  ASSERT_EQ(r.play(w.bare()), 0);
  ASSERT_EQ(r.texts.size(), 3u);
  EXPECT_EQ(r.texts[0].x, 100);
  EXPECT_EQ(r.texts[1].x, 130);
  EXPECT_EQ(r.texts[2].x, 150);
}

TEST(WmfEmf, YieldsBeforeEvery256thRecord) {
  static int yields;
  yields = 0;
  Kelda_Context engine{}; // an engine of its own, whose yields the test counts
  ASSERT_EQ(WMF_Core_Test_setYield(&engine, [](Kelda_Context *) { yields++; }), 0);
  Emf e;
  for (int i = 0; i < 599; i++) e.rec(33, {});
  Recorder r;
  r.ctx = &engine;
  EXPECT_EQ(r.play(e.build()), 0); // 599 saves and the end record
  Kelda_Seams_destroyAll(&engine);
  EXPECT_EQ(yields, 3);
  EXPECT_EQ(r.contexts, 1);
}

TEST(WmfEmf, DamagedRecordsEndCleanly) {
  struct Case {
    const char *name;
    uint32_t type;
    Bytes params;
    int result;
  };
  Bytes hugeCount(16, 0);
  put32(hugeCount, 0x40000001); // 20 + 4 x count wraps in 32 bits
  put32(hugeCount, 0);
  Bytes hugePolys(16, 0);
  put32(hugePolys, 0x40000000);
  put32(hugePolys, 0);
  put32(hugePolys, 0);
  Bytes stretch(72, 0);
  set32(stretch, 64, 10);
  set32(stretch, 68, 10);
  put32(stretch, 40);
  put32(stretch, 100000);
  put32(stretch, -100000); // |height| x stride far beyond the DIB
  put16(stretch, 1);
  put16(stretch, 24);
  for (int i = 0; i < 6; i++) put32(stretch, 0);
  Case cases[] = {
      {"polygon count wraps", 86, hugeCount, WMF_Err_BadRecord},
      {"polygon set count wraps", 91, hugePolys, WMF_Err_BadRecord},
      {"oversized DIB skipped", 81, stretch, 0},
      {"short pen", 38, Bytes(12, 0), WMF_Err_BadRecord},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Emf e;
    e.raw(c.type, c.params);
    Recorder r;
    EXPECT_EQ(r.play(e.build()), c.result);
    EXPECT_TRUE(r.bitmaps.empty());
  }
  // A record size running past the data ends the play without error.
  Emf e;
  e.rec(37, {0x80000004});
  e.rec(43, box16(0, 0, 10, 10));
  Bytes data = e.build();
  set32(data, 88 + 12 + 4, 0x7FFFFFF0);
  Recorder r;
  EXPECT_EQ(r.play(data), 0);
  EXPECT_TRUE(r.paths.empty());
}

// Object indexes of EMF create and delete records far outside the table
// are refused (the table has 8 entries; 0 asks for the first free one).
TEST(WmfEmf, ObjectIndexesOutsideTheTable) {
  const int64_t far[] = {INT32_MIN, (int64_t)INT32_MIN + 1, -2, 9, INT32_MAX, 0xFFFFFFFE};
  for (int64_t index : far) {
    SCOPED_TRACE(index);
    std::vector<std::pair<uint32_t, std::vector<int64_t>>> records = {
        {38, {index, 0, 1, 0, 0}},           // pen
        {39, {index, 0, 0, 0}},              // brush
        {49, {index}},                       // palette placeholder
        {95, {index, 0, 0, 0, 0, 0, 1, 0, 0}}, // extended pen
    };
    for (const auto &rec : records) {
      SCOPED_TRACE(rec.first);
      Emf e;
      e.rec(rec.first, rec.second);
      Recorder r;
      EXPECT_EQ(r.play(e.build()), WMF_Err_BadIndex);
    }
    Emf e;
    Bytes font(100, 0);
    set32(font, 0, (uint32_t)index);
    e.raw(82, font);
    Recorder r;
    EXPECT_EQ(r.play(e.build()), WMF_Err_BadIndex);
    if (index >= 0 && index <= INT32_MAX) {
      Emf d;
      d.rec(40, {index});
      EXPECT_EQ(r.play(d.build()), WMF_Err_BadIndex);
    }
  }
  // The last entry is inside: its brush fills.
  Emf e;
  e.rec(39, {8, 0, 0x0000FF, 0});
  e.rec(37, {8});
  e.rec(43, box16(0, 0, 10, 10));
  Recorder r;
  ASSERT_EQ(r.play(e.build()), 0);
  ASSERT_EQ(r.paths.size(), 1u);
  EXPECT_EQ(r.paths[0].fill[0], 255);
}

TEST(WmfConvert, FloatsToFixed) {
  struct Case {
    float value;
    int fraction;
    int32_t expected;
  } cases[] = {{1.0f, 16, 0x10000}, {-0.5f, 16, -0x8000}, {1e-9f, 16, 0}, {1e12f, 16, INT32_MAX},
               {-1e12f, 0, INT32_MIN}, {3.75f, 0, 3}, {-3.75f, 0, -3}};
  for (const Case &c : cases) {
    uint32_t bits;
    memcpy(&bits, &c.value, 4);
    EXPECT_EQ(convertFloat(bits, c.fraction), c.expected) << c.value;
  }
}

// Without a placeable header the window records give the box: origin
// (100, 200) and extent (500, 250) fill the output box, and font heights
// follow that scale.
TEST(WmfMapping, BareHeaderTakesTheWindowBox) {
  Wmf w;
  w.rec(0x20B, {200, 100});
  w.rec(0x20C, {250, 500});
  font(w, 50, "Arial");
  w.rec(0x12D, {0});
  textOut(w, 100, 200, "A");
  font(w, 100, "Arial");
  w.rec(0x12D, {1});
  textOut(w, 350, 325, "B");
  Recorder r;
  ASSERT_EQ(r.play(w.bare()), 0);
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[0].x, 0);
  EXPECT_EQ(r.texts[0].y, 0);
  EXPECT_EQ(r.texts[0].height, 100);
  EXPECT_EQ(r.texts[1].x, 500);
  EXPECT_EQ(r.texts[1].y, -500);
  EXPECT_EQ(r.texts[1].height, 200);
}

} // namespace
