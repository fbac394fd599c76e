// Compact paths. See compact_path.h for the contract.
#include "libraries/render/compact_path.h"

#include <limits.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include <string.h>

#include "libraries/platform/runtime/pal_string.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/box_renderer.h"

// Packs compressed paths into one run of 32-bit words, walks such runs again, and draws, costs and
// bounds the layout object that holds them. A record states colours and widths only where they
// changed, so writer and walks must both start from these defaults and take the records in order.
// A path appended here gets a zero box word; the box pass later measures the whole stream and
// fills the words in. Drawing and costing compare that word with a quantised window to pass over
// records, but decode a skipped record all the same so the attributes stay right.
const CompactPath_Attrs CompactPath_defaultAttrs = {0xFF000000u, 0xFF000000u, 0, 0, 0,
                                                    0x10000,     0,           0, 0};

namespace {

// Bits 5-7 and 9-12 have no name here because styleBits places the style there, around HasWord1 at
// bit 8.
enum : uint32_t {
  HasFill = 1u << 0,
  HasStroke = 1u << 1,
  Stroked = 1u << 2,
  FillRule = 1u << 3,
  HasWidth = 1u << 4,
  HasWord1 = 1u << 8,
  HasWord2 = 1u << 13,
  HasWord3 = 1u << 14,
  CountShift = 15,
  SizeShift = 23
};

constexpr size_t FirstCapacity = 0x4000;
constexpr int ShutdownEvery = 8;

int opaque(uint32_t colour) { return (colour >> 24) != 0; }
int usesWord1(uint32_t style) { return ((style >> 1) & 3) == 0; }
int usesTriangle(uint32_t style) { return ((style >> 3) & 3) == 3 || ((style >> 5) & 3) == 3; }

// Spreads the seven style bits over the header, stepping over bit 8. Style 0x19 has bit 0 set and
// 3 in bits 3-4, so it gives 0x20 | 0x600 = 0x620; styleFromHeader turns that back into 0x19.
uint32_t styleBits(uint32_t style) {
  return (style & 1) << 5 | ((style >> 1) & 3) << 6 | ((style >> 3) & 3) << 9 |
         ((style >> 5) & 3) << 11;
}
uint32_t styleFromHeader(uint32_t h) {
  return ((h >> 5) & 1) | ((h >> 6) & 3) << 1 | ((h >> 9) & 3) << 3 | ((h >> 11) & 3) << 5;
}

// Two words are used whatever the pointer width, which keeps recordLength independent of the
// platform.
void putPointer(int32_t *w, intptr_t v) {
  uint64_t u = (uint64_t)v;
  w[0] = (int32_t)(uint32_t)u;
  w[1] = (int32_t)(uint32_t)(u >> 32);
}
intptr_t getPointer(const int32_t *w) {
  return (intptr_t)((uint64_t)(uint32_t)w[0] | (uint64_t)(uint32_t)w[1] << 32);
}

// The number of words of the record whose header is at p, or 0 when it runs
// past end.
size_t recordLength(const int32_t *p, const int32_t *end) {
  if (end - p < 2) return 0;
  uint32_t h = (uint32_t)p[0];
  size_t n = 2 + ((h & HasFill) != 0) + ((h & HasStroke) != 0) + ((h & HasWidth) != 0) +
             ((h & HasWord1) != 0) + 2 * ((h & HasWord2) != 0) + 2 * ((h & HasWord3) != 0);
  // Zero in the count field means that a count word follows; the size field uses zero the same
  // way.
  if (((h >> CountShift) & 0xFF) == 0) n++;
  size_t size = h >> SizeShift;
  if (size == 0) {
    if ((size_t)(end - p) < n + 1) return 0;
    size = (uint32_t)p[n];
    n++;
  }
  // Testing size alone first keeps n + size from wrapping. A record with a fill word, a count of
  // 12 and a size of 10 has n = 3 and a length of 13.
  if (size > (size_t)(end - p) || n + size > (size_t)(end - p)) return 0;
  return n + size;
}

// The shape words of a record's path for its stroke or its fill.
void loadFigure(Wasp_Figure *figure, Wasp_Path *path, int32_t level, const Wasp_Transform *t,
                const CompactPath_Attrs *a, int stroke) {
  figure->shapeKind = Wasp_FigureShape_Path;
  figure->shape.path = {};
  figure->shape.path.path = path;
  figure->shape.path.level = level;
  figure->shape.path.transform = t;
  figure->shape.path.stroked = stroke;
  if (stroke) {
    figure->shape.path.stroke.flags = a->style;
    figure->shape.path.stroke.width = a->width;
    figure->shape.path.stroke.mitreLimit = a->word1;
    figure->shape.path.stroke.triangleHalfBase = (int32_t)a->word2;
    figure->shape.path.stroke.triangleLength = (int32_t)a->word3;
  } else {
    figure->shape.path.fillRule = a->fillRule & 1;
  }
}

int renderBox(Kelda_Context *ctx, Wasp_Path *view, const CompactPath_Attrs *a,
              const Wasp_Transform *t, BoundingBox *box) {
  Wasp_Figure figure = {};
  // One box serves the record: the stroke is measured when there is a visible one, and the fill
  // shape otherwise.
  loadFigure(&figure, view, 3, t, a, opaque(a->strokeColour));
  return Wasp_Path_getRenderBox(ctx, &figure, 256, box);
}

// Maps v to a byte on the scale from scaleOf. With bounds 0 to 511 the scale is 0x80000000 / 512 =
// 0x400000, so 100 becomes 50 and 511 becomes 255. It needs min <= v <= max, which keeps the
// product below 2^31.
uint32_t quantise(int32_t v, int32_t min, uint32_t s) {
  uint32_t q = (uint32_t)(((uint32_t)v - (uint32_t)min) * s) >> 23;
  return q > 255 ? 255 : q;
}

uint32_t scaleOf(int32_t min, int32_t max) {
  if (max < min) return 0;
  uint64_t range = (uint64_t)((int64_t)max - min) + 1;
  return (uint32_t)(0x80000000ull / range);
}

// The culling window of a draw or cost: quantised visible box, or inactive.
struct Cull {
  int active;
  uint32_t qx0, qx1, qy0, qy1;
};

void setupCull(const Edr_Layout_StaticObject *o, const BoundingBox *clip, Cull *c) {
  c->active = 0;
  // The stored boxes are in untransformed block coordinates, so an object with a transform is
  // walked without culling.
  if (o->transform != nullptr || clip == nullptr) return;
  int64_t X0 = (int64_t)o->box.x0 + o->dx, Y0 = (int64_t)o->box.y0 + o->dy;
  int64_t X1 = (int64_t)o->box.x1 + o->dx, Y1 = (int64_t)o->box.y1 + o->dy;
  if (clip->x0 <= X0 && clip->y0 <= Y0 && clip->x1 >= X1 && clip->y1 >= Y1) return;
  int64_t sx = (X1 - X0 + 1) / 256, sy = (Y1 - Y0 + 1) / 256;
  if (sx < 1) sx = 1;
  if (sy < 1) sy = 1;
  c->active = 1;
  c->qx0 = clip->x0 > X0 ? (uint32_t)((clip->x0 - X0) / sx) : 0;
  c->qx1 = clip->x1 < X1 ? (uint32_t)((clip->x1 - X0) / sx) : 255;
  c->qy0 = clip->y0 > Y0 ? (uint32_t)((clip->y0 - Y0) / sy) : 0;
  c->qy1 = clip->y1 < Y1 ? (uint32_t)((clip->y1 - Y0) / sy) : 255;
}

int skipped(const Cull *c, uint32_t boxWord) {
  if (!c->active) return 0;
  uint32_t x0 = boxWord & 255, x1 = (boxWord >> 8) & 255, y0 = (boxWord >> 16) & 255,
           y1 = boxWord >> 24;
  // Boxes that share a cell count as overlapping; only a strict gap on one axis skips the record.
  return c->qx0 > x1 || c->qx1 < x0 || c->qy0 > y1 || c->qy1 < y0;
}

const int32_t *blockRecords(const int32_t *block, const int32_t **end) {
  int32_t n = block[4] < 0 ? 0 : block[4];
  *end = block + CompactPath_BlockHead + n;
  return block + CompactPath_BlockHead;
}

} // namespace

/* ---- building -------------------------------------------------------------------------------- */

void CompactPath_initialise(CompactPath_Builder *b) {
  b->attrs = CompactPath_defaultAttrs;
  b->used = 0;
  b->capacity = 0;
  b->words = nullptr;
}

void CompactPath_finalise(CompactPath_Builder *b) {
  Pal_Mem_free(b->words);
  CompactPath_initialise(b);
}

// Turns path into one record in three stages: make sure it is compressed, gather the header and
// optional words in locals, then grow the buffer and copy. Builder fields change only in the last
// stage, and the path is cleared on each return past the null test.
int CompactPath_addPath(CompactPath_Builder *b, Wasp_Path *path, const CompactPath_Attrs *a) {
  if (path == nullptr) return 0;
  if (Wasp_Path_isEmpty(path)) {
    Wasp_Path_clear(path);
    return 0;
  }
  if (path->state != Wasp_PathState_Compressed) Wasp_Path_compress(path);
  if (Wasp_Path_isEmpty(path)) {
    Wasp_Path_clear(path);
    return 0;
  }
  if (path->state != Wasp_PathState_Compressed) { // no room to compress it
    Wasp_Path_clear(path);
    return Error_OutOfMemory;
  }
  // The record's words first, against a copy of the remembered attributes;
  // the builder takes them only once the buffer has room.
  CompactPath_Attrs next = b->attrs;
  uint32_t h = 0;
  // Eight is the exact maximum: fill, stroke, width and word1 take one word each, word2 and word3
  // two each. A new optional attribute needs a larger array.
  int32_t opt[8];
  int n = 0;
  if (a->fillColour != next.fillColour) {
    h |= HasFill;
    opt[n++] = (int32_t)a->fillColour;
    next.fillColour = a->fillColour;
  }
  if (a->strokeColour != next.strokeColour) {
    h |= HasStroke;
    opt[n++] = (int32_t)a->strokeColour;
    next.strokeColour = a->strokeColour;
  }
  next.fillRule = opaque(a->fillColour) ? a->fillRule & 1 : 0;
  if (next.fillRule) h |= FillRule;
  // A hidden stroke records none of its attributes and leaves the remembered ones alone. After a
  // stroke of width 10, a strokeless path and another stroke of width 10, the third record needs
  // no width word.
  if (opaque(a->strokeColour)) {
    h |= Stroked;
    if (a->width != next.width) {
      h |= HasWidth;
      opt[n++] = a->width;
      next.width = a->width;
    }
    h |= styleBits(a->style);
    next.style = a->style & 1;
    if (usesWord1(a->style) && a->word1 != next.word1) {
      h |= HasWord1;
      opt[n++] = a->word1;
      next.word1 = a->word1;
    }
    if (usesTriangle(a->style)) {
      // word3 goes before word2; CompactPath_nextPath reads the pairs in that order.
      if (a->word3 != next.word3) {
        h |= HasWord3;
        putPointer(&opt[n], a->word3);
        n += 2;
        next.word3 = a->word3;
      }
      if (a->word2 != next.word2) {
        h |= HasWord2;
        putPointer(&opt[n], a->word2);
        n += 2;
        next.word2 = a->word2;
      }
    }
  }
  uint32_t count = path->count;
  size_t size = Wasp_Path_getInternalDataSize(path);
  size_t extra = 0;
  if (count <= 255)
    h |= count << CountShift;
  else
    extra++;
  if (size < 512)
    h |= (uint32_t)size << SizeShift;
  else
    extra++;
  // A path of 300 elements and 600 data words leaves both header fields zero and has extra = 2, so
  // with no changed attributes need is 2 + 0 + 2 + 600 = 604.
  size_t need = 2 + (size_t)n + extra + size;
  if (b->used + need > b->capacity) {
    size_t cap = b->used > 0 ? 2 * b->used : FirstCapacity;
    while (cap < b->used + need) cap *= 2;
    int32_t *w = cap > (size_t)INT32_MAX / sizeof(int32_t)
                     ? nullptr
                     : (int32_t *)Pal_Mem_realloc(b->words, cap * sizeof(int32_t));
    if (w == nullptr) {
      Wasp_Path_clear(path);
      return Error_OutOfMemory;
    }
    b->words = w;
    b->capacity = cap;
  }
  // After the header comes a zero box word, which holds the place until CompactPath_setBBoxes
  // writes it.
  int32_t *p = b->words + b->used;
  *p++ = (int32_t)h;
  *p++ = 0;
  for (int i = 0; i < n; i++) *p++ = opt[i];
  if (count > 255) *p++ = (int32_t)count;
  if (size >= 512) *p++ = (int32_t)size;
  // The data belongs to the path, so it must be copied before the clear below.
  memcpy(p, Wasp_Path_getInternalData(path), size * sizeof(int32_t));
  b->used += need;
  b->attrs = next;
  Wasp_Path_clear(path);
  return 0;
}

/* ---- walking ----------------------------------------------------------------------------------- */

int CompactPath_nextPath(const int32_t **cursor, const int32_t *end, Wasp_Path *view,
                         CompactPath_Attrs *a) {
  const int32_t *p = *cursor;
  // Checks the whole record once, so the reads below need no bounds tests. On failure the cursor,
  // the view and the attributes are untouched.
  size_t length = recordLength(p, end);
  if (length == 0) return Error_BadArgument;
  const int32_t *stop = p + length;
  uint32_t h = (uint32_t)*p++;
  p++; // the box word
  if (h & HasFill) a->fillColour = (uint32_t)*p++;
  if (h & HasStroke) a->strokeColour = (uint32_t)*p++;
  if (opaque(a->fillColour)) a->fillRule = (h & FillRule) != 0;
  if (opaque(a->strokeColour)) {
    a->style = styleFromHeader(h);
    a->reserved = 0;
    if (h & HasWidth) a->width = *p++;
    if (h & HasWord1) a->word1 = *p++;
    if (h & HasWord3) {
      a->word3 = getPointer(p);
      p += 2;
    }
    if (h & HasWord2) {
      a->word2 = getPointer(p);
      p += 2;
    }
  } else {
    // Words named by the header still have to be stepped over when the stroke is hidden, or the
    // count and data would be read from the wrong place.
    p += ((h & HasWidth) != 0) + ((h & HasWord1) != 0) + 2 * ((h & HasWord3) != 0) +
         2 * ((h & HasWord2) != 0);
  }
  uint32_t count = (h >> CountShift) & 0xFF;
  if (count == 0) count = (uint32_t)*p++;
  size_t size = h >> SizeShift;
  if (size == 0) size = (uint32_t)*p++;
  *view = Wasp_Path{};
  // The view borrows the record's words instead of copying them, so it lasts only as long as the
  // block and must not be written through or freed.
  view->data = (int32_t *)p;
  view->end = (int32_t *)p + size;
  view->capacity = size;
  view->count = count;
  view->resolution = 0x10000;
  view->state = Wasp_PathState_Compressed;
  *cursor = stop;
  return 0;
}

int CompactPath_iterate(const int32_t *block, CompactPath_IterateFn fn, void *user) {
  const int32_t *end;
  const int32_t *p = blockRecords(block, &end);
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  while (p < end) {
    Wasp_Path view;
    int err = CompactPath_nextPath(&p, end, &view, &a);
    if (err == 0) err = fn(&view, &a, user);
    if (err != 0) return err;
  }
  return 0;
}

// Two passes are needed: quantising depends on the overall box, which is known only after the last
// record has been measured. The first pass keeps boxes and word addresses in a temporary array,
// the second writes the bytes.
int CompactPath_setBBoxes(Kelda_Context *ctx, int32_t *words, int count, int32_t out[4]) {
  struct Entry {
    BoundingBox box;
    int32_t *word;
  };
  Entry *entries = nullptr;
  size_t used = 0, capacity = 0;
  // Starts inverted so that the first join sets it; a stream with no usable box returns it still
  // inverted.
  BoundingBox all = *BoundingBox_getMinInvalid();
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  const int32_t *end = words + (count > 0 ? count : 0);
  const int32_t *p = words;
  int err = 0;
  while (p < end) {
    int32_t *boxWord = (int32_t *)p + 1;
    Wasp_Path view;
    if (CompactPath_nextPath(&p, end, &view, &a) != 0) break; // damaged: the walk ends here
    BoundingBox b;
    err = renderBox(ctx, &view, &a, Wasp_Transform_getId(), &b);
    if (err != 0) break;
    if (used == capacity) {
      Entry *n = (Entry *)Pal_Mem_realloc(entries, (capacity + 64) * sizeof(Entry));
      if (n == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      entries = n;
      capacity += 64;
    }
    entries[used++] = {b, boxWord};
    // An empty box still has its entry, so its word is set to zero, but it must not stretch the
    // overall box.
    if (b.x0 <= b.x1 && b.y0 <= b.y1) BoundingBox_join(&all, &b);
  }
  uint32_t sx = scaleOf(all.x0, all.x1), sy = scaleOf(all.y0, all.y1);
  for (size_t i = 0; i < used; i++) {
    const BoundingBox &b = entries[i].box;
    uint32_t w = 0;
    if (b.x0 <= b.x1 && b.y0 <= b.y1)
      w = quantise(b.x0, all.x0, sx) | quantise(b.x1, all.x0, sx) << 8 |
          quantise(b.y0, all.y0, sy) << 16 | quantise(b.y1, all.y0, sy) << 24;
    *entries[i].word = (int32_t)w;
  }
  Pal_Mem_free(entries);
  out[0] = all.x0;
  out[1] = all.y0;
  out[2] = all.x1;
  out[3] = all.y1;
  return err;
}

int CompactPath_cmp(const int32_t *a, const int32_t *b, int count) {
  const int32_t *end = a + (count > 0 ? count : 0);
  const int32_t *p = a;
  while (p < end) {
    size_t i = (size_t)(p - a);
    // Headers are compared first, since the length taken from a fits b only if they agree.
    if (a[i] != b[i]) return 1;
    size_t length = recordLength(p, end);
    if (length == 0) length = (size_t)(end - p); // damaged: compare what is left
    for (size_t k = 2; k < length; k++)
      if (a[i + k] != b[i + k]) return 1;
    p += length;
  }
  return 0;
}

/* ---- the layout-object kind -------------------------------------------------------------------- */

int CompactPath_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *o, BoundingBox *box) {
  const int32_t *block = ((const Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block;
  if (block == nullptr) {
    *box = {0, 0, 0, 0};
    return 0;
  }
  // Without a transform the stored box is returned as it stands; the object's dx and dy are not
  // added.
  if (o->transform == nullptr) {
    *box = {block[0], block[1], block[2], block[3]};
    return 0;
  }
  *box = *BoundingBox_getMinInvalid();
  const int32_t *end;
  const int32_t *p = blockRecords(block, &end);
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  while (p < end) {
    Wasp_Path view;
    int err = CompactPath_nextPath(&p, end, &view, &a);
    BoundingBox b;
    if (err == 0) err = renderBox(ctx, &view, &a, o->transform, &b);
    if (err != 0) return err;
    if (b.x0 <= b.x1 && b.y0 <= b.y1) BoundingBox_join(box, &b);
  }
  return 0;
}

int CompactPath_cost(Kelda_Context *, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                     const Wasp_Transform *, Renderer_Target *, Renderer_Options *options,
                     uint32_t *cost) {
  *cost = 0;
  const int32_t *block = ((const Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block;
  if (block == nullptr) return 0;
  Cull cull;
  setupCull(o, visible, &cull);
  const int32_t *end;
  const int32_t *p = blockRecords(block, &end);
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  uint32_t sum = 0;
  while (p < end) {
    uint32_t boxWord = (uint32_t)p[1];
    Wasp_Path view;
    if (CompactPath_nextPath(&p, end, &view, &a) != 0) break;
    // Tested after decoding, because the record may carry attributes that later ones rely on.
    if (skipped(&cull, boxWord)) continue;
    if (opaque(a.fillColour)) sum += options->costPath;
    if (opaque(a.strokeColour)) sum += options->costPathStroked;
  }
  *cost = sum;
  return 0;
}

int CompactPath_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                     const Wasp_Transform *view, Renderer_Target *target,
                     Renderer_Options *options, Renderer_Info *) {
  const int32_t *block = ((const Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block;
  Wasp_Figure *figure = target->screen->figure;
  if (block == nullptr) return 0;
  if (figure == nullptr) return Error_BadArgument;
  // Order matters: the object's own transform, then its offset, then the view over both.
  Wasp_Transform t = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  t.tx += o->dx;
  t.ty += o->dy;
  if (view != nullptr) Wasp_Transform_update(&t, view);
  int32_t level = Renderer_flatness(options, options->pathQuality);
  const Wasp_Effect *effects = Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask);
  Cull cull;
  setupCull(o, visible, &cull);
  const int32_t *end;
  const int32_t *p = blockRecords(block, &end);
  CompactPath_Attrs a = CompactPath_defaultAttrs;
  int countdown = ShutdownEvery, err = 0;
  while (p < end && err == 0) {
    uint32_t boxWord = (uint32_t)p[1];
    Wasp_Path path;
    if (CompactPath_nextPath(&p, end, &path, &a) != 0) break;
    if (skipped(&cull, boxWord)) continue;
    if (--countdown < 0) {
      countdown = ShutdownEvery;
      // Only the shutdown result stops the loop; other errors are signalled if they mean lack of
      // memory, and drawing goes on.
      int s = Renderer_testShutdown(ctx, options);
      if (s == Error_Renderer_Shutdown) {
        err = s;
        break;
      }
      Error_signalOomIfOom(s);
    }
    if (opaque(a.fillColour)) {
      loadFigure(figure, &path, level, &t, &a, 0);
      Renderer_setSolid(figure, a.fillColour, a.fillColour >> 24);
      err = Renderer_displayFigure(figure, effects, target);
    }
    if (err == 0 && opaque(a.strokeColour)) {
      loadFigure(figure, &path, level, &t, &a, 1);
      Renderer_setSolid(figure, a.strokeColour, a.strokeColour >> 24);
      err = Renderer_displayFigure(figure, effects, target);
    }
  }
  // The figure belongs to the screen and outlives this call, while path and t are locals; the
  // pointers are dropped so that none dangles.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return err;
}
