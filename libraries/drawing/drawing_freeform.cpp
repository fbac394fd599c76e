// Free-form paths: the vertices and segment information of Office drawing
// shapes, with their shape guides, as a list of path elements each with its
// own fill and line switches and colours.
#include <math.h>

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/drawing/escher/escher_presets.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"

double adjustAngle(double angle, double wR, double hR) { return Escher_Guide_ellipseAngle(angle, wR, hR); }

// Accepts null. Frees each element together with its path, so a path taken from the list must not
// be used afterwards.
void destroyPathsElement(Drawing_PathElement *list) {
  while (list != nullptr) {
    // The link is read before the element that holds it is freed.
    Drawing_PathElement *next = list->next;
    Wasp_Path_destroy(list->path);
    Pal_Mem_free(list);
    list = next;
  }
}

namespace {

// 128 entries, matching both ways of naming a guide: 0x80000000 to 0x8000007F in vertices, 0x400
// to 0x47F in guide parameters.
enum { MaxGuides = 0x80 };

// The state of one conversion. It has to start zeroed: state 0 marks a guide as not evaluated, and
// null first and last mean an empty list. The vertex and guide arrays are borrowed from the style
// properties.
struct Walk {
  ShapeContext *sc;
  // Segments draw into last, and the fill, line and colour escapes are recorded there too.
  Drawing_PathElement *first, *last;
  // v is the read cursor shared by the segment handlers; vend is one past the last vertex byte.
  const uint8_t *v, *vend;
  int wide; // 8-byte vertices
  const uint8_t *guides;
  int32_t guideCount;
  int32_t results[MaxGuides];
  uint8_t state[MaxGuides]; // 0 not evaluated, 1 in progress, 2 done
};

// The top byte is widened to unsigned before the shift, so a set high bit does not overflow a
// signed int.
int32_t rd32(const uint8_t *p) { return (int32_t)(p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24); }
int32_t rd16(const uint8_t *p) { return p[0] | p[1] << 8; }

} // namespace

// Appends a new element and lends its path through *out; the list keeps ownership. On failure *out
// is null and the list is unchanged.
int createDrawingPath(Walk *w, Wasp_Path **out) {
  *out = nullptr;
  Drawing_PathElement *e = (Drawing_PathElement *)Pal_Mem_calloc(1, sizeof(Drawing_PathElement));
  if (e == nullptr) return 1;
  int err = Wasp_Path_create(&e->path, 0x10000);
  if (err != 0) {
    Pal_Mem_free(e);
    return err;
  }
  // Linked only once the path exists, so a listed element has a path.
  if (w->last != nullptr)
    w->last->next = e;
  else
    w->first = e;
  w->last = e;
  *out = e->path;
  return 0;
}

// Reads one raw vertex. Returns 1 when fewer bytes remain than a vertex needs, leaving the cursor
// where it was.
int getFreeFormCoords(const uint8_t **cursor, const uint8_t *end, Point *p, int wide) {
  size_t size = wide ? 8 : 4;
  if (*cursor == nullptr || (size_t)(end - *cursor) < size) return 1;
  if (wide) {
    p->x = rd32(*cursor);
    p->y = rd32(*cursor + 4);
  } else {
    p->x = rd16(*cursor);
    p->y = rd16(*cursor + 2);
  }
  *cursor += size;
  return 0;
}

int32_t getAdjustProperty(Edr_Style_Property *const *values, int32_t index) {
  return Drawing_number(values, Edr_StyleP_Drawing_adjustValue + index, 0);
}

int32_t handleGuide(Walk *w, Wasp_Path *path, int32_t index);

// Resolves a parameter flagged as a reference: another guide, the bounds of the path built so far,
// an adjust value or a drawing property. A number outside the known ranges stands for itself.
int32_t computedGuideParam(Walk *w, Wasp_Path *path, int32_t value) {
  Edr_Style_Property *const *values = w->sc->values;
  if (value >= 0x400 && value < 0x480) return handleGuide(w, path, value - 0x400);
  if (value >= 320 && value <= 323) {
    // The zero box makes a null or empty path give 0 for centre, width and height.
    BoundingBox b = {0, 0, 0, 0};
    if (path != nullptr && !Wasp_Path_isEmpty(path)) Wasp_Path_getRawBoundingBox(nullptr, path, &b);
    switch (value) {
    // Summed in 64 bits because two large coordinates can overflow 32; x0 = 0 and x1 = 101 give
    // 50.
    case 320: return (int32_t)(((int64_t)b.x0 + b.x1) >> 1);
    case 321: return (int32_t)(((int64_t)b.y0 + b.y1) >> 1);
    case 322: return Drawing_toInt((double)b.x1 - b.x0);
    default: return Drawing_toInt((double)b.y1 - b.y0);
    }
  }
  if (value >= 327 && value <= 334) return getAdjustProperty(values, value - 327);
  if (value == 339) return Drawing_number(values, Edr_StyleP_Drawing_xLimo, 0);
  if (value == 340) return Drawing_number(values, Edr_StyleP_Drawing_yLimo, 0);
  if (value == 508) return Drawing_number(values, 375, 0);
  return value;
}

// Evaluates a guide on first use and keeps the result for the rest of the walk. A guide that reads
// the path's bounds therefore keeps those of its first evaluation.
int32_t handleGuide(Walk *w, Wasp_Path *path, int32_t index) {
  if (index < 0 || index >= w->guideCount || index >= MaxGuides) return 0;
  if (w->state[index] == 2) return w->results[index];
  // Guides can refer to each other in a loop; the inner reference reads 0, which also limits the
  // recursion to one entry per guide.
  if (w->state[index] == 1) return 0; // a cycle
  w->state[index] = 1;
  const uint8_t *g = w->guides + (size_t)index * 8;
  int32_t op = rd16(g);
  int32_t prm[3] = {rd16(g + 2), rd16(g + 4), rd16(g + 6)};
  // Bits 0x2000, 0x4000 and 0x8000 flag the first, second and third parameter as references. With
  // op 0x2000 and parameters 0x403, 10, 4, a guide 3 worth 100 gives 100 + 10 - 4 = 106.
  for (int i = 0; i < 3; i++)
    if (op & (0x2000 << i)) prm[i] = computedGuideParam(w, path, prm[i]);
  double a = prm[0], b = prm[1], c = prm[2];
  // Turns 16.16 degrees into radians: 90 degrees is 5898240.
  const double k = 3.14159265358979323846 / 180.0 / 65536.0;
  double r = 0;
  switch (op & 0x1FFF) {
  case 0: r = a + b - c; break;
  case 1: {
    int64_t prod = (int64_t)Drawing_toInt(a * b);
    // Integer division drops the fraction: 7 * 3 / 2 gives 10. A zero divisor gives 0.
    r = c == 0 ? 0 : (double)(prod / (int64_t)c);
    break;
  }
  case 2: r = (double)(((int64_t)prm[0] + prm[1]) >> 1); break;
  case 3: r = fabs(a); break;
  case 4: r = a < b ? a : b; break;
  case 5: r = a > b ? a : b; break;
  case 6: r = a > 0 ? b : c; break;
  case 7: r = sqrt(a * a + b * b + c * c); break;
  case 8: r = atan2(b, a) * 180.0 / 3.14159265358979323846 * 65536.0; break;
  case 9: r = a * sin(b * k); break;
  case 10: r = a * cos(b * k); break;
  case 11: r = a * cos(atan2(c, b)); break;
  case 12: r = a * sin(atan2(c, b)); break;
  case 13: r = a >= 0 ? sqrt(a) : 0; break;
  // b and c are whole degrees, scaled here to 16.16.
  case 14: r = a + b * 65536.0 - c * 65536.0; break;
  // The height of an ellipse at b: a = 10, b = 3, c = 5 give about 8. When b exceeds c the root is
  // NaN, which Drawing_toInt turns into 0.
  case 15: r = a * sqrt(1 - (b / c) * (b / c)); break;
  case 16: r = a * tan(b * k); break;
  default: r = 0; break;
  }
  w->results[index] = Drawing_toInt(r);
  w->state[index] = 2;
  return w->results[index];
}

// Replaces coordinates that name a guide by its value: 0x80000005 becomes guide 5. An index beyond
// the guide count leaves the coordinate as it is.
void guidesAdjust(Walk *w, Wasp_Path *path, Point *points, int32_t count) {
  if (w->guides == nullptr) return;
  for (int32_t i = 0; i < count; i++) {
    int32_t *c[2] = {&points[i].x, &points[i].y};
    for (int32_t *p : c) {
      uint32_t u = (uint32_t)*p;
      if (u >= 0x80000000u && u <= 0x8000007Fu && (int32_t)(u & 0x7F) < w->guideCount)
        *p = handleGuide(w, path, (int32_t)(u & 0x7F));
    }
  }
}

namespace {

// Guides are resolved after the whole group is read. When vertices run out it returns 1 with the
// points unresolved, so callers must not draw them.
int readPoints(Walk *w, Wasp_Path *path, Point *out, int n) {
  for (int i = 0; i < n; i++)
    if (getFreeFormCoords(&w->v, w->vend, &out[i], w->wide) != 0) return 1;
  guidesAdjust(w, path, out, n);
  return 0;
}

// Takes four vertices: two opposite corners of the ellipse's box, in either order, then the start
// and end points. -1 means the vertices ran out, as distinct from a path error.
int arcGroup(Walk *w, Wasp_Path *path, int clockwise) {
  Point p[4];
  if (readPoints(w, path, p, 4) != 0) return -1;
  BoundingBox box = {p[0].x < p[1].x ? p[0].x : p[1].x, p[0].y < p[1].y ? p[0].y : p[1].y,
                     p[0].x < p[1].x ? p[1].x : p[0].x, p[0].y < p[1].y ? p[1].y : p[0].y};
  return clockwise ? Wasp_Path_clockwiseArcTo(path, &box, p[2].x, p[2].y, p[3].x, p[3].y)
                   : Wasp_Path_arcTo(path, &box, p[2].x, p[2].y, p[3].x, p[3].y);
}

} // namespace

// The code is in bits 8 to 12 and the vertex count in the low byte: 0xA304 is code 3 with 4
// vertices, one clockwise arc. Running out of vertices is not an error.
int freeFormEscape(Walk *w, Wasp_Path *path, int32_t segment) {
  int32_t code = (segment >> 8) & 0x1F;
  int32_t count = segment & 0xFF;
  Point p;
  switch (code) {
  // Nothing is drawn, but the vertices are consumed so that the next segment starts at its own.
  case 0: case 7: case 8: case 9:
    for (int32_t i = 0; i < count; i++)
      if (getFreeFormCoords(&w->v, w->vend, &p, w->wide) != 0) break;
    return 0;
  case 1: case 2:
    while (count > 0) {
      for (int i = 0; i < 3; i++)
        if (getFreeFormCoords(&w->v, w->vend, &p, w->wide) != 0) return 0;
      count -= 3;
    }
    return 0;
  case 3: case 4: case 5: case 6: {
    int clockwise = code == 3 || code == 4;
    while (count > 0) {
      int err = arcGroup(w, path, clockwise);
      if (err < 0) return 0;
      if (err != 0) return err;
      count -= 4;
    }
    return 0;
  }
  case 10: case 11: {
    if (w->last != nullptr) (code == 10 ? w->last->noFill : w->last->noLine) = 1;
    Point end;
    if (Wasp_Path_endPoint(path, &end) == 0) getFreeFormCoords(&w->v, w->vend, &p, w->wide);
    for (int32_t i = 0; i < count; i++)
      if (getFreeFormCoords(&w->v, w->vend, &p, w->wide) != 0) break;
    return 0;
  }
  case 21: case 22: {
    // The colour word sits in x and is read raw: passed through guidesAdjust, a word with the high
    // bit set could be taken for a guide.
    if (getFreeFormCoords(&w->v, w->vend, &p, w->wide) != 0 || w->last == nullptr) return 0;
    if (code == 21) {
      Layout_Drawing_getEdrColour(w->sc, p.x, &w->last->fillColour);
      w->last->hasFillColour = 1;
    } else {
      Layout_Drawing_getEdrColour(w->sc, p.x, &w->last->lineColour);
      w->last->hasLineColour = 1;
    }
    return 0;
  }
  default:
    return 0;
  }
}

namespace {

// Missing vertices end the walk with 0, keeping what was built; path errors are returned and the
// caller discards the list.
int segmentWalk(Walk *w, const uint8_t *seg, int32_t segCount) {
  Wasp_Path *path = nullptr;
  int err = createDrawingPath(w, &path);
  if (err != 0) return err;
  int newPath = 0;
  for (int32_t i = 0; i < segCount && err == 0; i++) {
    int32_t s = rd16(seg + (size_t)i * 2);
    // The top three bits are the type, the rest the count: 0x2002 is type 1 with two curves, six
    // vertices.
    int32_t type = (s >> 13) & 7, count = s & 0x1FFF;
    // The new element waits for a further segment, so a closing end marker or several in a row add
    // no empty elements.
    if (newPath && !Wasp_Path_isEmpty(path)) {
      err = createDrawingPath(w, &path);
      if (err != 0) break;
    }
    newPath = 0;
    Point p[3];
    Point end;
    switch (type) {
    case 3:
      err = Wasp_Path_close(path);
      break;
    case 2:
      if (readPoints(w, path, p, 1) != 0) return 0;
      err = Wasp_Path_moveTo(path, p[0].x, p[0].y);
      break;
    case 0:
    case 1:
      // When this gives 0, one extra vertex is taken as the starting point; it is not part of
      // count.
      if (Wasp_Path_endPoint(path, &end) == 0) {
        if (readPoints(w, path, p, 1) != 0) return 0;
        err = Wasp_Path_moveTo(path, p[0].x, p[0].y);
      }
      for (int32_t n = 0; n < count && err == 0; n++) {
        if (type == 0) {
          if (readPoints(w, path, p, 1) != 0) return 0;
          err = Wasp_Path_lineTo(path, p[0].x, p[0].y);
        } else {
          if (readPoints(w, path, p, 3) != 0) return 0;
          err = Wasp_Path_bezierTo(path, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        }
      }
      break;
    case 4:
      newPath = 1;
      break;
    case 5:
      err = freeFormEscape(w, path, s);
      break;
    case 6:
      for (int32_t n = 0; n < (count & 0xFF) * 3; n++)
        if (getFreeFormCoords(&w->v, w->vend, &p[0], w->wide) != 0) break;
      break;
    default:
      break;
    }
  }
  return err;
}

} // namespace

// Drops a trailing element that received no geometry. A sole element stays even when empty, so the
// list keeps its first entry.
int handleZeroSizePath(Walk *w) {
  if (w->last == nullptr || w->first == w->last || !Wasp_Path_isEmpty(w->last->path)) return 0;
  Drawing_PathElement *prev = w->first;
  while (prev->next != w->last) prev = prev->next;
  destroyPathsElement(w->last);
  prev->next = nullptr;
  w->last = prev;
  return 0;
}

// Missing or unusable arrays give 0 with a null list. On success the caller owns the list and
// releases it with destroyPathsElement.
int Layout_Drawing_createFreeformPath(ShapeContext *sc, const Edr_Style_Property *vertices,
                                      const Edr_Style_Property *segments, Drawing_PathElement **list) {
  *list = nullptr;
  if (vertices == nullptr || segments == nullptr) return 0;
  int32_t vCount = 0, vSize = 0, sCount = 0, sSize = 0;
  const uint8_t *v = (const uint8_t *)Edr_Style_getPropertyArray(vertices, &vCount, &vSize);
  const uint8_t *s = (const uint8_t *)Edr_Style_getPropertyArray(segments, &sCount, &sSize);
  if (v == nullptr || s == nullptr || sSize != 2 || sCount <= 0 || vCount < 0) return 0;
  if (vSize != 4 && vSize != 8) return 0;
  Walk *w = (Walk *)Pal_Mem_calloc(1, sizeof(Walk));
  if (w == nullptr) return 1;
  w->sc = sc;
  w->v = v;
  w->vend = v + (size_t)vCount * (size_t)vSize;
  w->wide = vSize == 8;
  const Edr_Style_Property *gp = Layout_Drawing_getProperty(sc->values, Edr_StyleP_Drawing_pGuides);
  // Guides need 8-byte vertices, as a 16-bit coordinate cannot hold the 0x80000000 marker.
  if (gp != nullptr && vSize == 8) {
    int32_t gCount = 0, gSize = 0;
    const uint8_t *g = (const uint8_t *)Edr_Style_getPropertyArray(gp, &gCount, &gSize);
    if (g != nullptr && gSize == 8 && gCount > 0) {
      w->guides = g;
      w->guideCount = gCount < MaxGuides ? gCount : MaxGuides;
    }
  }
  int err = segmentWalk(w, s, sCount);
  if (err == 0) handleZeroSizePath(w);
  if (err != 0)
    destroyPathsElement(w->first);
  else
    *list = w->first;
  Pal_Mem_free(w);
  return err;
}
