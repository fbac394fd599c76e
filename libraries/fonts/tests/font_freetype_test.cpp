// The installed Debian fonts read by our reader and by FreeType: the same
// glyph counts and units, character maps, kerning, and unhinted, unscaled
// outlines, point by point and segment by segment.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>

#include "libraries/fonts/font_outline.h"
#include "libraries/fonts/font_truetype.h"
#include "libraries/fonts/font_units.h"
#include "libraries/fonts/tests/font_test_util.h"
#include "libraries/rasteriser/path.h"

namespace {

// One outline point at its absolute position in design units, the common form in which both
// readers' outlines are compared.
struct Point {
  int32_t x, y;
  int flags; // 1 on curve, 2 end of contour
  bool operator==(const Point &o) const { return x == o.x && y == o.y && flags == o.flags; }
};

// Unpacks an outline stored as quadratic points. Each record is a flag byte and two deltas, 3
// bytes with signed 8-bit deltas or 5 with 16-bit ones, low byte first. A null or empty outline
// gives no points, the same as an empty FreeType glyph.
std::vector<Point> ourPoints(const Font_Outline *o) {
  std::vector<Point> out;
  if (o == nullptr || o->data == nullptr || o->lastSize == 0) return out;
  // The data ends after the last record written, so its offset plus its size is the number of
  // bytes in use.
  size_t size = o->lastOffset + o->lastSize, pos = 0;
  int32_t x = 0, y = 0;
  while (pos < size) {
    const uint8_t *r = o->data + pos;
    bool wide = r[0] & Font_Outline_Wide;
    int32_t dx = wide ? (int16_t)(r[1] | (r[2] << 8)) : (int8_t)r[1];
    int32_t dy = wide ? (int16_t)(r[3] | (r[4] << 8)) : (int8_t)r[2];
    // Clearing the position first turns the added delta into an absolute one: from (40,10) an
    // absolute record of 7, 9 lands on (7,9).
    if (r[0] & Font_Outline_Absolute) x = y = 0;
    x += dx;
    y += dy;
    // The last point may carry the end-of-outline flag, which closes a contour too. FreeType has
    // no such distinction, so both flags become 2.
    out.push_back({x, y, (r[0] & 1) | ((r[0] & (Font_Outline_EndContour | Font_Outline_EndOutline)) ? 2 : 0)});
    pos += wide ? 5 : 3;
  }
  return out;
}

std::vector<Point> ftPoints(const FT_Outline &o, int32_t shift) {
  std::vector<Point> out;
  int contour = 0;
  for (int i = 0; i < o.n_points; i++) {
    // contours holds the index of the last point of each contour. The bound is tested first so
    // that the array is not read past its end after the final contour.
    bool end = contour < o.n_contours && o.contours[contour] == i;
    if (end) contour++;
    out.push_back({(int32_t)o.points[i].x + shift, (int32_t)o.points[i].y,
                   (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 1 : 0) | (end ? 2 : 0)});
  }
  return out;
}

// Segments as text, one per element: "M x y", "L x y", "Q cx cy x y", "C ...", "Z".
using Segments = std::vector<std::string>;

// Walks the path's words: a tag, then as many coordinate pairs as its low two bits say. A
// quadratic has two pairs and so takes five words. A cubic has no case here and comes out as "?",
// which cannot match anything FreeType yields.
Segments pathSegments(const Wasp_Path *path) {
  Segments out;
  const int32_t *w = path->data;
  while (w < path->end) {
    int tag = w[0];
    int n = tag & 3;
    char text[128];
    switch (tag & 15) {
    case Wasp_PathTag_Move: snprintf(text, sizeof text, "M %d %d", w[1], w[2]); break;
    case Wasp_PathTag_Line: snprintf(text, sizeof text, "L %d %d", w[1], w[2]); break;
    case Wasp_PathTag_Quadratic: snprintf(text, sizeof text, "Q %d %d %d %d", w[1], w[2], w[3], w[4]); break;
    case Wasp_PathTag_Close: snprintf(text, sizeof text, "Z"); break;
    default: snprintf(text, sizeof text, "? %d", tag); break;
    }
    out.push_back(text);
    w += 1 + 2 * n;
  }
  return out;
}

// State passed through FT_Outline_Decompose, which has no callback for the end of a contour. open
// remembers that a "Z" is still owed. It is added at the next move, and after the last contour by
// the caller.
struct FtWalk {
  Segments segs;
  int32_t shift;
  bool open = false;
};

int ftMove(const FT_Vector *to, void *u) {
  FtWalk *w = (FtWalk *)u;
  if (w->open) w->segs.push_back("Z");
  char t[64];
  snprintf(t, sizeof t, "M %ld %ld", to->x + w->shift, to->y);
  w->segs.push_back(t);
  w->open = true;
  // These callbacks return 0 because any other value makes FreeType stop the walk.
  return 0;
}
int ftLine(const FT_Vector *to, void *u) {
  FtWalk *w = (FtWalk *)u;
  char t[64];
  snprintf(t, sizeof t, "L %ld %ld", to->x + w->shift, to->y);
  w->segs.push_back(t);
  return 0;
}
int ftConic(const FT_Vector *c, const FT_Vector *to, void *u) {
  FtWalk *w = (FtWalk *)u;
  char t[96];
  snprintf(t, sizeof t, "Q %ld %ld %ld %ld", c->x + w->shift, c->y, to->x + w->shift, to->y);
  w->segs.push_back(t);
  return 0;
}
// TrueType outlines have only lines and quadratics, so nothing is recorded here.
int ftCubic(const FT_Vector *, const FT_Vector *, const FT_Vector *, void *) { return 0; }

// Contours compared up to their starting point: FreeType's decomposition
// starts a contour whose first point is off the curve at its last point, ours
// at the next one. Each contour becomes the sorted set of its segments, each
// written with its start, with the closing line added and lines of no length
// dropped.
std::string endOf(const std::string &e) {
  // The last two fields are the end point: "Q 1 2 3 4" gives "3 4", and "L 5 6" gives "5 6".
  size_t b = e.rfind(' ');
  size_t a = e.rfind(' ', b - 1);
  return e.substr(a + 1);
}

// Example: M 0 0, L 10 0, L 10 10, Z becomes "0 0 L 10 0", "10 0 L 10 10" and the added "10 10 L 0
// 0". The contours are sorted as well, so their order does not matter either. A contour is stored
// when its Z comes, so one without a Z is lost.
std::vector<Segments> byContour(const Segments &s) {
  std::vector<Segments> out;
  Segments cur;
  std::string start, at;
  for (const std::string &e : s) {
    if (e[0] == 'M') {
      cur.clear();
      start = at = e.substr(2);
      continue;
    }
    if (e == "Z") {
      if (at != start) cur.push_back(at + " L " + start);
      std::sort(cur.begin(), cur.end());
      out.push_back(cur);
      cur.clear();
      at = start;
      continue;
    }
    std::string to = endOf(e);
    // Just a line that goes nowhere is dropped. A curve that returns to its own start is kept.
    if (!(e[0] == 'L' && to == at)) cur.push_back(at + " " + e);
    at = to;
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Returns the raw 16 bits; callers cast to int16_t where the field is signed.
uint16_t be16(const unsigned char *p) { return (uint16_t)((p[0] << 8) | p[1]); }

// How far FreeType moves a glyph: to its hmtx side bearing from its header's
// xMin, or, for a composite, by the component that lends its metrics.
int32_t freeTypeShift(Font_Object *font, const std::vector<unsigned char> &bytes, uint16_t g) {
  const Font_TrueType_Info *info = Font_TrueType_info(font);
  uint32_t at = 0, length = 0;
  // A glyph without the full 10-byte header, such as an empty one, is not moved.
  if (font->getGlyphOffset(font, g, &at, &length) != 0 || length < 10) return 0;
  const unsigned char *glyph = bytes.data() + info->tableOffset[Font_Tag_glyf] + at;
  // A negative contour count marks a composite, whose component records follow the 10-byte header.
  if ((int16_t)be16(glyph) < 0) {
    const unsigned char *c = glyph + 10;
    for (;;) {
      uint16_t flags = be16(c), index = be16(c + 2);
      // Flag 0x200 says that this component's metrics are used, so the shift is the component's
      // own, found by recursion. A composite with no such component falls through to its own
      // header and metrics.
      if (flags & 0x200) return freeTypeShift(font, bytes, index);
      // Steps over one component: 4 bytes of flags and glyph index, 4 or 2 of arguments, then 2, 4
      // or 8 of scale or matrix, or none. With word arguments and one scale that is 4 + 4 + 2 =
      // 10. Flag 0x20 says that another component follows.
      c += 4 + ((flags & 1) ? 4 : 2) + ((flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0);
      if (!(flags & 0x20)) break;
    }
  }
  const unsigned char *hmtx = bytes.data() + info->tableOffset[Font_Tag_hmtx];
  uint32_t n = info->numberOfHMetrics;
  // hmtx has n records of width and bearing, then bare bearings for the remaining glyphs. With n =
  // 10, glyph 12 has its bearing at 40 + 2 x 2 = 44.
  int32_t lsb = (int16_t)be16(g < n ? hmtx + 4 * g + 2 : hmtx + 4 * n + 2 * (g - n));
  // A bearing of 50 with an xMin of 40 moves the glyph 10 to the right.
  return lsb - (int16_t)be16(glyph + 2);
}

class FontFreeType : public FontTest {
protected:
  FT_Library library = nullptr;
  void SetUp() override {
    FontTest::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
  }
  void TearDown() override {
    // Released before the base class is torn down, the reverse of SetUp.
    FT_Done_FreeType(library);
    FontTest::TearDown();
  }
};

TEST_F(FontFreeType, InstalledFontsMatchFreeType) {
  std::vector<std::string> files = FontTest_installedFonts();
  if (files.empty()) GTEST_SKIP() << "no Debian TrueType fonts installed";
  int faces = 0;
  for (const std::string &path : files) {
    SCOPED_TRACE(path);
    std::vector<unsigned char> bytes = FontTest_readFile(path);
    Font_Object *font = nullptr;
    ASSERT_EQ(load(bytes, ".ttf", &font), 0);
    FT_Face face = nullptr;
    // The face reads from bytes, which therefore has to outlive it.
    ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), (FT_Long)bytes.size(), 0, &face), 0);
    faces++;
    EXPECT_EQ(font->glyphCount, face->num_glyphs);
    EXPECT_EQ(font->unitsPerEm, face->units_per_EM);
    ASSERT_NE(font->names, nullptr);
    EXPECT_NE(std::string(font->names).find(face->family_name), std::string::npos) << font->names;
    std::string base = FontTest_baseName(path);
    if (base == "LiberationSans-BoldItalic.ttf") {
      EXPECT_EQ(font->characteristics, 0x106u);
    }
    if (base == "LiberationSerif-Regular.ttf") {
      EXPECT_EQ(font->characteristics, 3u);
    }

    // Every BMP character FreeType maps.
    std::vector<uint16_t> chars, want;
    // Starts at 1, so chars[i] is i + 1. FreeType answers 0 for an unmapped character, the value
    // our glyph array starts with, so unmapped characters are compared too.
    for (uint32_t c = 1; c < 0x10000; c++) {
      chars.push_back((uint16_t)c);
      want.push_back((uint16_t)FT_Get_Char_Index(face, c));
    }
    std::vector<uint16_t> glyphs(chars.size(), 0);
    std::vector<uint8_t> index(chars.size(), 0);
    int remaining = (int)chars.size();
    // The font index 2 differs from the zeros in index, which lets the loop below tell that the
    // mapper wrote it.
    ASSERT_EQ(font->mapCharsToGlyphs(font, chars.data(), (int)chars.size(), 2, glyphs.data(), index.data(), &remaining), 0);
    int mismatches = 0;
    for (size_t i = 0; i < chars.size(); i++) {
      // The count stops the messages after five per font, so a broken character map does not flood
      // the log.
      if (glyphs[i] != want[i] && mismatches++ < 5) ADD_FAILURE() << std::hex << "U+" << chars[i] << " " << glyphs[i] << " " << want[i];
      if (glyphs[i]) {
        EXPECT_EQ(index[i], 2);
      }
    }

    // Kerning between the glyphs of printable ASCII.
    if (base.rfind("Liberation", 0) == 0 && FT_HAS_KERNING(face)) {
      std::vector<uint16_t> ascii;
      for (uint16_t c = 0x20; c < 0x7F; c++) ascii.push_back((uint16_t)FT_Get_Char_Index(face, c));
      int pairs = 0;
      for (uint16_t l : ascii)
        for (uint16_t r : ascii) {
          uint16_t run[2] = {l, r};
          uint8_t fi[2] = {0, 0};
          int16_t adj[2] = {0, 0};
          // The adjustment between two glyphs is stored with the left one, adj[0]. FreeType's
          // value is in design units and is converted before the comparison.
          ASSERT_EQ(font->applyKerns(font, run, 2, 0, fi, adj), 0);
          FT_Vector k;
          FT_Get_Kerning(face, l, r, FT_KERNING_UNSCALED, &k);
          EXPECT_EQ(adj[0], Font_Units_fromDesign((int32_t)k.x, font->unitsPerEm));
          pairs += k.x != 0;
        }
      // Without a pair that really kerns, the comparisons above would be of zeros alone.
      EXPECT_GT(pairs, 0);
    }

    // Outlines: all glyphs of the Sans faces, 2,000 of Droid, a sample elsewhere.
    int step = 1;
    // 45000 glyphs would give a step of 23 and so 1957 samples; below 2000 glyphs the step is 1.
    if (base.find("Droid") != std::string::npos) step = font->glyphCount / 2000 + 1;
    else if (base != "LiberationSans-Regular.ttf" && base != "DejaVuSans.ttf") step = 11;
    int outlineMismatches = 0;
    for (uint32_t g = 0; g < font->glyphCount; g += step) {
      Font_Outline *o = nullptr;
      int error = font->getOutline(font, (uint16_t)g, &o);
      ASSERT_EQ(error, 0) << "glyph " << g;
      ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
      // FreeType always moves a glyph's left edge to its hmtx side bearing;
      // ours moves it only when the head flags say the bearing is not at 0.
      int32_t shift = 0;
      if (face->glyph->outline.n_points) {
        // Takes back FreeType's own move first. If ours moves the glyph too, that move is added
        // below: when both move it by 10, shift is -10 + 10 = 0.
        shift = -freeTypeShift(font, bytes, (uint16_t)g);
        if (g != 0 && !(font->headFlags & 2)) {
          uint32_t at = 0, length = 0;
          ASSERT_EQ(font->getGlyphOffset(font, (uint16_t)g, &at, &length), 0);
          const unsigned char *header = bytes.data() + Font_TrueType_info(font)->tableOffset[Font_Tag_glyf] + at;
          int32_t xMin = (int16_t)((header[2] << 8) | header[3]);
          int32_t m[2];
          ASSERT_EQ(Font_Object_getGlyphMetrics(font, (uint16_t)g, m), 0);
          // The bearing in m[1] is not in design units, so xMin is converted to match it and the
          // difference is converted back.
          shift += Font_Units_toDesign(m[1] - Font_Units_fromDesign(xMin, font->unitsPerEm), font->unitsPerEm);
        }
      }
      std::vector<Point> ours = ourPoints(o), theirs = ftPoints(face->glyph->outline, shift);
      if (ours != theirs) {
        // The point and segment checks share this count, so a font gives at most three outline
        // messages.
        if (outlineMismatches++ < 3) {
          std::string d;
          // Finds the first point that differs. If the shorter list matches throughout, d stays
          // empty and the two counts in the message tell the difference.
          for (size_t i = 0; i < ours.size() && i < theirs.size(); i++)
            if (!(ours[i] == theirs[i])) {
              d = std::to_string(i) + ": " + std::to_string(ours[i].x) + "," + std::to_string(ours[i].y) + "/" +
                  std::to_string(ours[i].flags) + " vs " + std::to_string(theirs[i].x) + "," +
                  std::to_string(theirs[i].y) + "/" + std::to_string(theirs[i].flags);
              break;
            }
          ADD_FAILURE() << "glyph " << g << " points " << ours.size() << " vs " << theirs.size() << " " << d;
        }
      } else if (ours.size()) {
        Wasp_Path *path = nullptr;
        // The points are equal by now, so a mismatch from here on comes from turning them into
        // segments.
        ASSERT_EQ(Font_Outline_toPath(o, &path), 0);
        FtWalk walk;
        // Stays 0 because the outline itself is translated next; a shift here would count twice.
        // That translation also has to come after ftPoints, which adds the shift on its own.
        walk.shift = 0;
        FT_Outline_Translate(&face->glyph->outline, shift, 0);
        FT_Outline_Funcs funcs = {ftMove, ftLine, ftConic, ftCubic, 0, 0};
        FT_Outline_Decompose(&face->glyph->outline, &funcs, &walk);
        // The last contour has no following move to close it, and byContour drops a contour
        // without its "Z".
        if (walk.open) walk.segs.push_back("Z");
        if (byContour(pathSegments(path)) != byContour(walk.segs) && outlineMismatches++ < 3)
        {
          std::string a, b;
          for (auto &e : pathSegments(path)) a += e + "; ";
          for (auto &e : walk.segs) b += e + "; ";
          ADD_FAILURE() << "glyph " << g << " segments\n" << a << "\n" << b;
        }
        Wasp_Path_destroy(path);
      }
      Font_Outline_destroy(o);
    }
    FT_Done_Face(face);
    Font_Object_destroy(font);
  }
  EXPECT_GT(faces, 0);
}

} // namespace
