// The metafile player's device context: objects, saved states, mapping,
// the path output protocol, shapes, clips, text and bitmaps.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/fonts/font.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/wmf/wmf_internal.h"

/* ---- arithmetic ---------------------------------------------------------------------------- */

int32_t WMF_saturate(int64_t v) {
  // Values out of range pin to the nearest limit instead of wrapping, so an extreme coordinate
  // stays on its own side of the picture.
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

// 16.16 product with rounding, as the rasteriser's transforms round.
static int64_t mul16(int64_t a, int64_t b) {
  // Both operands are 32-bit values, so the product fits 64 bits.
  return (a * b + 0x8000) >> 16;
}

// r = p followed by q, every term computed in 64 bits and saturated.
static void compose(Wasp_Transform *r, const Wasp_Transform *p, const Wasp_Transform *q) {
  // The result is built in a local because r may be p or q: WMF_ModifyWorldTransform passes the
  // world transform as both operand and result.
  Wasp_Transform t;
  t.a = WMF_saturate(mul16(p->a, q->a) + mul16(p->b, q->c));
  t.b = WMF_saturate(mul16(p->a, q->b) + mul16(p->b, q->d));
  t.c = WMF_saturate(mul16(p->c, q->a) + mul16(p->d, q->c));
  t.d = WMF_saturate(mul16(p->c, q->b) + mul16(p->d, q->d));
  // Matrix terms are 16.16 but translations are whole units, so tx times a term comes back in
  // whole units and q->tx is added unscaled.
  t.tx = WMF_saturate(mul16(p->tx, q->a) + mul16(p->ty, q->c) + q->tx);
  t.ty = WMF_saturate(mul16(p->tx, q->b) + mul16(p->ty, q->d) + q->ty);
  *r = t;
}

// Takes logical units to output units through the combined transform. With a = 0x8000 (0.5), c = 0
// and tx = 10, x = 3 gives 1.5, rounded to 2, and so 12. Halves round upwards, so x = -3 gives -1
// before the translation.
void WMF_mapPoint(const WMF_Context *c, int32_t x, int32_t y, int32_t out[2]) {
  const Wasp_Transform *t = &c->dc.combined;
  out[0] = WMF_saturate(mul16(t->a, x) + mul16(t->c, y) + t->tx);
  out[1] = WMF_saturate(mul16(t->b, x) + mul16(t->d, y) + t->ty);
}

// Works in 64 bits so that INT32_MIN, which has no positive 32-bit counterpart, still gets its
// magnitude.
static int64_t abs64(int64_t v) { return v < 0 ? -v : v; }

// Division rounding toward zero of a 64-bit product by 65536.
static int32_t shiftTowardZero(int64_t v) { return WMF_saturate(v / 65536); }

// Turns the bits of an IEEE single into a fixed-point integer with the given number of fraction
// bits. For 1.5 (0x3FC00000) and 16 bits the exponent is 127 and the mantissa 0xC00000, the shift
// is 127 - 150 + 16 = -7, and the result is 0x18000.
int32_t convertFloat(uint32_t bits, int fraction) {
  int negative = (bits >> 31) != 0;
  int exponent = (int)((bits >> 23) & 0xFF);
  uint32_t mantissa = bits & 0x7FFFFF;
  if (exponent == 0) return 0; // zero and values too small
  if (exponent == 0xFF) {
    if (mantissa != 0) return 0; // not a number
    return negative ? INT32_MIN : INT32_MAX;
  }
  // Normal numbers leave their leading 1 out of the stored bits; it goes back in here.
  mantissa |= 0x800000;
  // 150 is the exponent bias of 127 plus the 23 mantissa bits, so the shift takes the mantissa as
  // an integer straight to the wanted fixed point.
  int shift = exponent - 150 + fraction;
  int64_t v;
  if (shift >= 0) {
    // The mantissa has 24 bits, so a shift of 39 just fits below the sign bit of 64. Larger values
    // would be far beyond 32 bits anyway and go to the limit.
    if (shift > 39) return negative ? INT32_MIN : INT32_MAX;
    v = (int64_t)mantissa << shift;
  } else {
    // By now every mantissa bit is shifted out, and a shift by 32 or more would be undefined for a
    // 32-bit value.
    if (shift < -24) return 0;
    // The magnitude is shifted before the sign is applied, so fractions are cut toward zero: -1.5
    // with no fraction bits gives -1, not -2.
    v = (int64_t)(mantissa >> -shift);
  }
  return WMF_saturate(negative ? -v : v);
}

// The four matrix terms become 16.16, while the two translations become whole units and lose their
// fraction, as WMF_mapPoint and compose expect.
void convertTransform(Wasp_Transform *t, const uint32_t values[6]) {
  t->a = convertFloat(values[0], 16);
  t->b = convertFloat(values[1], 16);
  t->c = convertFloat(values[2], 16);
  t->d = convertFloat(values[3], 16);
  t->tx = convertFloat(values[4], 0);
  t->ty = convertFloat(values[5], 0);
}

// The reference holds red in its lowest byte, then green, then blue: 0x000080FF gives 255, 128, 0.
// The top byte is dropped and the result is opaque.
static void colourRef(uint8_t out[4], uint32_t ref) {
  out[0] = (uint8_t)ref;
  out[1] = (uint8_t)(ref >> 8);
  out[2] = (uint8_t)(ref >> 16);
  out[3] = 255;
}

/* ---- set-up and clean-up ------------------------------------------------------------------- */

void WMF_Context_init(WMF_Context *c, const uint8_t *data, size_t size, void *caller, const WmfOutputCallbacks *cb,
                      const int32_t outputBox[4], const int32_t *boundsBox, int keepAspect, int viewportBounds) {
  // Later code relies on the nulls this leaves: no saved state, no path, no bracket, no objects,
  // nothing selected.
  memset(c, 0, sizeof *c);
  c->data = data;
  c->cursor = data;
  c->size = size;
  c->caller = caller;
  c->cb = cb;
  c->viewportBounds = viewportBounds;
  c->boundsGiven = boundsBox != nullptr;
  WMF_DC *dc = &c->dc;
  static const int32_t defaultBounds[4] = {0, 0, 1000, 1000};
  // The box is copied, so the caller's array need not outlive the call. Without one, a box of 1000
  // by 1000 stands in until a window extent or viewport replaces it.
  memcpy(dc->bounds, boundsBox != nullptr ? boundsBox : defaultBounds, sizeof dc->bounds);
  memcpy(dc->output, outputBox, sizeof dc->output);
  dc->keepAspect = keepAspect;
  // The viewport extent is held in 1/32 units, so 32 over a window extent of 1 is a scale of 1.0.
  dc->winExt[0] = dc->winExt[1] = 1;
  dc->vpExt[0] = dc->vpExt[1] = 32;
  Wasp_Transform_setId(&dc->world);
  // The boxes above do not enter the combined transform here; that happens when a mapping call
  // first runs WMF_initScaling.
  Wasp_Transform_setId(&dc->combined);
  dc->scale = 0x10000;
  dc->textColour[3] = 255;
  dc->fillRule = 1;
  c->style.lineColour[3] = 255;
  c->style.fillColour[3] = 255;
  // Mode 3 means neither stroke nor fill, which is the state with no pen and no brush selected.
  c->style.paintMode = 3;
  c->style.weight = 999;
}

// Gives the context its object table. The old pointer is overwritten, so this belongs on a context
// that holds no table yet.
int WMF_DC_initialise(WMF_Context *c, int32_t count) {
  c->objectCount = 0;
  c->objects = nullptr;
  // A picture that declares no objects is valid. A create that asks for a free entry then gets
  // WMF_Err_TableFull.
  if (count <= 0) return 0;
  c->objects = (WMF_Object *)Pal_Mem_calloc((size_t)count, sizeof(WMF_Object));
  if (c->objects == nullptr) return Error_OutOfMemory;
  // The count is set after the allocation succeeded, so after a failure WMF_cleanup and the index
  // checks see an empty table.
  c->objectCount = count;
  return 0;
}

// The face is the one block an entry owns. Clearing the rest keeps fields of the old object from
// showing up in the next one at the same index.
static void freeEntry(WMF_Object *o) {
  Pal_Mem_free(o->face);
  memset(o, 0, sizeof *o);
}

// Releases everything the context owns. No clip pops or paths are sent to the receiver, and
// selections point into the freed table, so nothing may draw with the context afterwards.
void WMF_cleanup(WMF_Context *c) {
  while (c->dc.saved != nullptr) {
    WMF_SavedDC *s = c->dc.saved;
    // Copying the state back also brings its link to the next older one, which is what moves the
    // loop on.
    c->dc = s->dc;
    Pal_Mem_free(s);
  }
  // While a bracket is open, path and bracket are the same object, so path is destroyed here just
  // when it is a separate one.
  if (c->path != c->bracket) Wasp_Path_destroy(c->path);
  c->path = nullptr;
  Wasp_Path_destroy(c->bracket);
  c->bracket = nullptr;
  Pal_Mem_free(c->style.faceName);
  c->style.faceName = nullptr;
  for (int32_t i = 0; i < c->objectCount; i++) freeEntry(&c->objects[i]);
  Pal_Mem_free(c->objects);
  c->objects = nullptr;
  c->objectCount = 0;
}

/* ---- objects ------------------------------------------------------------------------------- */

// The entry for a create: the first free one for -1, else the given one.
static int entryFor(WMF_Context *c, int32_t index, WMF_Object **out) {
  // The lowest free entry must be taken: WMF records number objects by that rule, and later
  // selects and deletes refer to the number.
  if (index == -1) {
    for (int32_t i = 0; i < c->objectCount; i++)
      if (c->objects[i].type == WMF_Obj_Free) {
        *out = &c->objects[i];
        return 0;
      }
    return WMF_Err_TableFull;
  }
  // The entry at a given index may be in use. The callers decide what that means: pens and
  // placeholders replace it, brushes and fonts refuse it.
  if (index < 0 || index >= c->objectCount) return WMF_Err_BadIndex;
  *out = &c->objects[index];
  return 0;
}

// Applies a 16.16 scale and drops the fraction: 3 at a scale of 1.5 gives 4.
static int32_t scaled(int64_t v, int32_t scale) { return shiftTowardZero(v * scale); }

int WMF_CreatePen(WMF_Context *c, int32_t index, int32_t style, int32_t width, uint32_t colour) {
  WMF_Object *o = nullptr;
  int err = entryFor(c, index, &o);
  if (err != 0) return err;
  // An occupied entry is replaced in place. If it is selected, the selection points at the same
  // entry and so sees the new object.
  freeEntry(o);
  o->type = WMF_Obj_Pen;
  // Styles outside 0 to 6 become 0, a solid pen.
  o->style = style >= 0 && style <= 6 ? style : 0;
  // Width 0 asks for the thinnest line and counts as one unit. The scale is the one in force now,
  // so a later mapping change leaves existing pens as they are.
  o->width = scaled(width != 0 ? width : 1, c->dc.scale);
  colourRef(o->colour, colour);
  return 0;
}

int WMF_CreateBrush(WMF_Context *c, int32_t index, int32_t style, uint32_t colour, int32_t hatch) {
  WMF_Object *o = nullptr;
  int err = entryFor(c, index, &o);
  if (err != 0) return err;
  if (o->type != WMF_Obj_Free) return WMF_Err_BadIndex;
  // Checked before the type is set, so a refused brush leaves its entry free.
  if (style < 0 || style > 2) return WMF_Err_BadBrush;
  o->type = WMF_Obj_Brush;
  o->style = style;
  colourRef(o->colour, colour);
  o->hatch = hatch;
  return 0;
}

int WMF_CreateFont(WMF_Context *c, int32_t index, const uint16_t *face, int32_t faceLength, int32_t height,
                   int32_t weight, int32_t italic, int32_t underline, int32_t, int32_t charset, int32_t escapement) {
  WMF_Object *o = nullptr;
  int err = entryFor(c, index, &o);
  if (err != 0) return err;
  if (o->type != WMF_Obj_Free) return WMF_Err_BadIndex;
  static const uint16_t times[] = {'T', 'i', 'm', 'e', 's'};
  // A font without a usable name becomes Times, so that a font entry has a face to work with.
  if (face == nullptr || faceLength <= 0) {
    face = times;
    faceLength = 5;
  }
  // The length excludes the terminator, so one more unit is needed: sameName, isSymbolFace and the
  // copy in textOut rely on the closing zero. The entry is still untouched if this allocation
  // fails.
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)faceLength + 1) * sizeof(uint16_t));
  if (copy == nullptr) return Error_OutOfMemory;
  memcpy(copy, face, (size_t)faceLength * sizeof(uint16_t));
  copy[faceLength] = 0;
  o->type = WMF_Obj_Font;
  o->face = copy;
  o->faceLength = faceLength;
  // The sign of a height tells cell height from character height; only the magnitude is kept.
  // Widening first lets INT32_MIN be negated.
  o->height = scaled(height < 0 ? -(int64_t)height : height, c->dc.scale);
  o->weight = weight;
  o->italic = italic;
  o->underline = underline;
  o->charset = charset;
  o->escapement = escapement;
  // -1 means not yet looked up; isSymbolFace replaces it with 0 or 1 on first use.
  o->symbolic = -1;
  return 0;
}

// Occupies an entry for an object that is not drawn. Without it, the objects created after it
// would take lower numbers than the picture's records expect.
static int placeholder(WMF_Context *c, int32_t index, int32_t type) {
  WMF_Object *o = nullptr;
  int err = entryFor(c, index, &o);
  if (err != 0) return err;
  freeEntry(o);
  o->type = type;
  return 0;
}

int WMF_CreateDumbObject(WMF_Context *c, int32_t index) { return placeholder(c, index, WMF_Obj_Other); }
// A region keeps its index but selecting it changes nothing, since WMF_SelectObject has no case
// for its type.
int WMF_CreateDumbRegion(WMF_Context *c, int32_t index) { return placeholder(c, index, WMF_Obj_Region); }

// Builds the predefined objects by number: 0 to 4 are the brushes from white to black, 5 no brush,
// 6 a white pen, 7 a black pen, 8 no pen. Other numbers, such as those of stock fonts, leave the
// selection alone.
static void stockObject(WMF_Context *c, int32_t n) {
  WMF_DC *dc = &c->dc;
  static const uint8_t greys[5] = {255, 185, 175, 170, 0};
  if (n >= 0 && n <= 4) {
    memset(&dc->stockBrush, 0, sizeof dc->stockBrush);
    dc->stockBrush.type = WMF_Obj_Brush;
    dc->stockBrush.style = 0;
    uint8_t g = greys[n];
    dc->stockBrush.colour[0] = dc->stockBrush.colour[1] = dc->stockBrush.colour[2] = g;
    dc->stockBrush.colour[3] = 255;
    // The pointer refers to a field of the live device context. WMF_SaveDC copies that field and
    // WMF_RestoreDC puts it back in the same place, so the pointer fits again after a restore.
    dc->brush = &dc->stockBrush;
  } else if (n == 5) {
    dc->brush = nullptr;
  } else if (n == 6 || n == 7) {
    memset(&dc->stockPen, 0, sizeof dc->stockPen);
    dc->stockPen.type = WMF_Obj_Pen;
    dc->stockPen.width = dc->scale >> 16;
    uint8_t g = n == 6 ? 255 : 0;
    dc->stockPen.colour[0] = dc->stockPen.colour[1] = dc->stockPen.colour[2] = g;
    dc->stockPen.colour[3] = 255;
    dc->pen = &dc->stockPen;
  } else if (n == 8) {
    dc->pen = nullptr;
  }
}

int WMF_SelectObject(WMF_Context *c, int32_t index) {
  // EMF marks stock objects with the top bit of the handle, and the low byte is the number:
  // 0x80000005 selects no brush.
  if (c->emf && ((uint32_t)index & 0x80000000u) != 0) {
    stockObject(c, (int32_t)((uint32_t)index & 0xFF));
    return 0;
  }
  if (!c->emf && index < -1) {
    stockObject(c, (int32_t)((uint32_t)(index + 1) & 0xFF));
    return 0;
  }
  // Selecting an unknown index is ignored and playback goes on, whereas deleting one is an error.
  if (index < 0 || index >= c->objectCount) return 0;
  WMF_Object *o = &c->objects[index];
  // The selection is a pointer into the table, not a copy, so the table must stay where it is
  // while the context is in use.
  if (o->type == WMF_Obj_Pen) c->dc.pen = o;
  else if (o->type == WMF_Obj_Brush) c->dc.brush = o;
  else if (o->type == WMF_Obj_Font) c->dc.font = o;
  // A pattern brush is kept as a placeholder: selected, it replaces the
  // brush before and fills nothing (its pattern is not drawn).
  else if (o->type == WMF_Obj_Other) c->dc.brush = o;
  return 0;
}

int WMF_DeleteObject(WMF_Context *c, int32_t index) {
  if (index < 0 || index >= c->objectCount) return WMF_Err_BadIndex;
  WMF_Object *o = &c->objects[index];
  // Current selections are dropped before the entry is cleared. Saved states may still point at
  // it, which is one reason the drawing code checks an object's type before using it.
  if (c->dc.pen == o) c->dc.pen = nullptr;
  if (c->dc.brush == o) c->dc.brush = nullptr;
  if (c->dc.font == o) c->dc.font = nullptr;
  freeEntry(o);
  return 0;
}

/* ---- state --------------------------------------------------------------------------------- */

int WMF_SaveDC(WMF_Context *c) {
  // Beyond the depth limit a save is merely counted, so that its restore can be swallowed too.
  // After two ignored saves, the first two restores undo those and the third brings back a real
  // state.
  if (c->saveDepth >= WMF_MaxSaveDepth) {
    c->ignoredSaves++;
    return 0;
  }
  WMF_SavedDC *s = (WMF_SavedDC *)Pal_Mem_malloc(sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  // The copy includes the link to the previous saved state, so the saved states form a chain with
  // the newest first.
  s->dc = c->dc;
  c->dc.saved = s;
  // clipCount counts the clips set since the latest save, which is the number the matching restore
  // has to pop.
  c->dc.clipCount = 0;
  c->saveDepth++;
  return 0;
}

int WMF_RestoreDC(WMF_Context *c, int32_t) {
  // Ignored saves are the innermost ones, so they are matched before any real state is restored.
  if (c->ignoredSaves > 0) {
    c->ignoredSaves--;
    return 0;
  }
  if (c->dc.saved == nullptr) return WMF_Err_NoSavedDC;
  int err = 0;
  // A waiting path was drawn under the clips about to go, so it is sent before they are popped. An
  // error there does not stop the restore.
  if (c->dc.clipCount > 0) {
    (void)WMF_makeSurePathEmitted(c);
    if (c->cb->popClipPath != nullptr)
      for (int32_t i = 0; i < c->dc.clipCount && err == 0; i++) err = c->cb->popClipPath(c->caller);
  }
  // The state comes back even if a pop failed; the error is returned at the end, with the save
  // depth still in step with the chain.
  WMF_SavedDC *s = c->dc.saved;
  c->dc = s->dc;
  Pal_Mem_free(s);
  c->saveDepth--;
  return err;
}

int WMF_SetPolyFillMode(WMF_Context *c, int32_t mode) {
  // Mode 1 is alternate (even-odd) filling and mode 2 is winding. The rule reaches the output
  // style when a brush is next used.
  if (mode == 1) c->dc.fillRule = 1;
  else if (mode == 2) c->dc.fillRule = 0;
  else return WMF_Err_BadFillMode;
  return 0;
}

int WMF_SetTextColor(WMF_Context *c, uint32_t colour) {
  colourRef(c->dc.textColour, colour);
  return 0;
}

int WMF_SetMapMode(WMF_Context *c, int32_t mode) {
  c->dc.mapMode = mode;
  // Modes 7 and 8, isotropic and anisotropic, are the two with a free viewport; under the others
  // viewport records have no extent or origin to set. The window extent counts as a scaling extent
  // for EMF alone, as in a WMF it defines the bounds box.
  int enabled = mode == 7 || mode == 8;
  c->dc.viewportEnabled = enabled;
  c->dc.windowExtEnabled = enabled && c->emf;
  return 0;
}

/* ---- mapping ------------------------------------------------------------------------------- */

// A WMF's viewport taken against its first one: the scale of the current
// viewport and window extents over the first viewport extent and the window
// extent then (16.16), and how far the viewport origin moved from its first
// place, in the units of that first window (of the viewport's own until a
// viewport extent is set; the scale is 1.0 then, or what scaling records
// made of it).
static void wmfViewport(const WMF_DC *dc, int axis, int64_t *scale, int64_t *origin) {
  // With a first viewport of 100 and window of 1000, a viewport of 50 gives a scale of 1600 * 1000
  // * 65536 / (3200 * 1000), which is 0.5. An origin moved by 10 is 320 in 1/32 units and becomes
  // 320 * 1000 / 3200 = 100 window units.
  int64_t moved = (int64_t)dc->vpOrg[axis] - (dc->wmfOriginRef ? dc->wmfVpOrg0[axis] : 0);
  *scale = (int64_t)dc->vpExt[axis] * 2048; // over the unit window extent
  *origin = moved / 32;
  if (!dc->wmfViewportRef) return;
  int64_t v0 = dc->wmfVpExt0[axis], w0 = dc->wmfWinExt0[axis], w = dc->wmfWinExt[axis];
  *scale = v0 != 0 && w != 0 ? (int64_t)dc->vpExt[axis] * w0 * 65536 / (v0 * w) : 0x10000;
  if (v0 != 0) *origin = moved * w0 / v0;
}

// Rebuilds the combined transform and the scale for pens and fonts from the whole mapping state.
// Each function that changes an origin, an extent or the world transform ends here, so that
// WMF_mapPoint sees the change.
int WMF_initScaling(WMF_Context *c) {
  WMF_DC *dc = &c->dc;
  // The viewport extent carries 32 per unit, and 32 * 2048 is 65536, so the quotient is 16.16: a
  // viewport of 200 over a window of 100 gives 6400 * 2048 / 100 = 0x20000. A zero window extent
  // gives scale 0 instead of a division by zero.
  int64_t sx = dc->winExt[0] != 0 ? (int64_t)dc->vpExt[0] * 2048 / dc->winExt[0] : 0;
  int64_t sy = dc->winExt[1] != 0 ? (int64_t)dc->vpExt[1] * 2048 / dc->winExt[1] : 0;
  int64_t ox = dc->vpOrg[0] / 32, oy = dc->vpOrg[1] / 32;
  if (!c->emf) {
    wmfViewport(dc, 0, &sx, &ox);
    wmfViewport(dc, 1, &sy, &oy);
  }
  // Mode 1 maps one to one whatever the extents say. Mode 7 uses one scale for both axes and takes
  // the smaller.
  if (dc->mapMode == 1) sx = sy = 0x10000;
  else if (dc->mapMode == 7) sx = sy = sx < sy ? sx : sy;
  // Limited to 32 bits here, so that the products with the window origin below fit in 64.
  sx = WMF_saturate(sx);
  sy = WMF_saturate(sy);
  // Places the window origin on the viewport origin. With scale 2.0, window origin 100 and
  // viewport origin 10, the translation is 10 - 200 = -190, so x = 100 maps to 10.
  Wasp_Transform t1 = {(int32_t)sx, 0, 0, (int32_t)sy, WMF_saturate(ox - ((sx * dc->winOrg[0]) >> 16)),
                       WMF_saturate(oy - ((sy * dc->winOrg[1]) >> 16))};

  int64_t left = dc->bounds[0], top = dc->bounds[1], right = dc->bounds[2], bottom = dc->bounds[3];
  int64_t x0 = dc->output[0], y0 = dc->output[1], x1 = dc->output[2], y1 = dc->output[3];
  // The factors that fit the bounds box to the output box, in 16.16. An empty box side gives 0,
  // which collapses that axis instead of dividing by zero.
  int64_t E = right != left ? WMF_saturate(((x1 - x0) * 65536) / (right - left)) : 0;
  int64_t F = bottom != top ? WMF_saturate(((y1 - y0) * 65536) / (bottom - top)) : 0;
  // Both axes take the factor of smaller size, each with its own sign, and the space left over is
  // split evenly. A box of 1000 by 1000 in an output of 500 by 250 gets 0.25 for both, and x0
  // moves by (500 - 250) / 2 = 125.
  if (dc->keepAspect) {
    if (E == 0) {
      E = F = 0;
    } else if (abs64(E) > abs64(F)) {
      E = E < 0 ? -abs64(F) : abs64(F);
      x0 += ((x1 - x0) - ((E * (right - left)) >> 16)) / 2;
    } else if (abs64(F) > abs64(E)) {
      F = F < 0 ? -abs64(E) : abs64(E);
      y0 += ((y1 - y0) - ((F * (bottom - top)) >> 16)) / 2;
    }
  }
  // Output space runs y upwards, so y is negated: the top of the bounds lands on -y0 and the
  // bottom on -y1. Code comparing mapped points with the output box has to negate the box too, as
  // WMF_IntersectClipRect does.
  Wasp_Transform t2 = {(int32_t)E, 0, 0, WMF_saturate(-F), WMF_saturate(x0 - ((E * left) >> 16)),
                       WMF_saturate(((F * top) >> 16) - y0)};
  Wasp_Transform t;
  // The order matters: the world transform applies first, then window to viewport, then bounds to
  // output.
  compose(&t, &dc->world, &t1);
  compose(&dc->combined, &t, &t2);
  // One number has to serve widths and heights alike, so the smaller of the two axis scales is
  // taken, without its sign.
  int64_t a = abs64(dc->combined.a), d = abs64(dc->combined.d);
  dc->scale = WMF_saturate(a < d ? a : d);
  return 0;
}

// The viewport stands for the picture's box, unless it misses the whole of
// what the EMF header says was drawn: then it is no picture box (the
// drawing lies outside it) and the header's box stays.
static void viewportDefinesBounds(WMF_Context *c) {
  // This applies when the caller asked for viewport bounds, and to EMF; a WMF takes its box from
  // the window extent.
  if (!c->viewportBounds || !c->emf) return;
  WMF_DC *dc = &c->dc;
  // Shifting by 5 turns 1/32 units into whole ones. Origin and extent are added before the shift,
  // so their fractions count together.
  int32_t box[4] = {dc->vpOrg[0] >> 5, dc->vpOrg[1] >> 5, WMF_saturate(((int64_t)dc->vpOrg[0] + dc->vpExt[0]) >> 5),
                    WMF_saturate(((int64_t)dc->vpOrg[1] + dc->vpExt[1]) >> 5)};
  if (c->haveHeaderBounds) {
    const int32_t *h = c->headerBounds;
    // Extents may be negative, so sorted copies are compared with the header's box. The box stored
    // below keeps its own order, and with it any mirroring.
    int32_t x0 = box[0] < box[2] ? box[0] : box[2], x1 = box[0] < box[2] ? box[2] : box[0];
    int32_t y0 = box[1] < box[3] ? box[1] : box[3], y1 = box[1] < box[3] ? box[3] : box[1];
    // Boxes that merely touch along an edge count as apart.
    if (x1 <= h[0] || x0 >= h[2] || y1 <= h[1] || y0 >= h[3]) return;
  }
  memcpy(dc->bounds, box, sizeof box);
}

int WMF_SetWindowOrg(WMF_Context *c, int32_t x, int32_t y) {
  c->dc.winOrg[0] = x;
  c->dc.winOrg[1] = y;
  return WMF_initScaling(c);
}

int WMF_SetWindowExt(WMF_Context *c, int32_t x, int32_t y) {
  WMF_DC *dc = &c->dc;
  // A window extent has three meanings: the scaling extent of an EMF in mode 7 or 8, the current
  // window of a WMF that has a viewport, or otherwise the size of the bounds box.
  if (dc->windowExtEnabled) {
    dc->winExt[0] = x;
    dc->winExt[1] = y;
  } else if (!c->emf && dc->wmfViewportRef) {
    // Under a viewport the window extent scales what follows.
    dc->wmfWinExt[0] = x;
    dc->wmfWinExt[1] = y;
  } else {
    // Only the far corner moves. With bounds starting at 0, 0, an extent of 2000 by 1500 gives the
    // box 0, 0, 2000, 1500; the window origin is taken off separately in WMF_initScaling.
    dc->bounds[2] = WMF_saturate((int64_t)dc->bounds[0] + x);
    dc->bounds[3] = WMF_saturate((int64_t)dc->bounds[1] + y);
  }
  return WMF_initScaling(c);
}

int WMF_OffsetWindowOrg(WMF_Context *c, int32_t dx, int32_t dy) {
  return WMF_SetWindowOrg(c, WMF_saturate((int64_t)c->dc.winOrg[0] + dx), WMF_saturate((int64_t)c->dc.winOrg[1] + dy));
}

// The y pair comes before the x pair in the arguments.
int WMF_ScaleWindowExt(WMF_Context *c, int32_t yNum, int32_t yDenom, int32_t xNum, int32_t xDenom) {
  if (xDenom == 0 || yDenom == 0) return 0; // ignored
  WMF_DC *dc = &c->dc;
  int wmfWindow = !c->emf && dc->wmfViewportRef;
  // Reads the extent from the place WMF_SetWindowExt will write to. The conditions here must
  // follow the ones there, or one extent would be scaled and stored as another.
  int64_t x = dc->windowExtEnabled ? dc->winExt[0]
              : wmfWindow          ? dc->wmfWinExt[0]
                                   : (int64_t)dc->bounds[2] - dc->bounds[0];
  int64_t y = dc->windowExtEnabled ? dc->winExt[1]
              : wmfWindow          ? dc->wmfWinExt[1]
                                   : (int64_t)dc->bounds[3] - dc->bounds[1];
  return WMF_SetWindowExt(c, WMF_saturate(x * xNum / xDenom), WMF_saturate(y * yNum / yDenom));
}

// A WMF's window extent defines the bounds box that is fitted to the
// output, and its viewport is the playing device's, of a size the picture
// does not know: the first viewport extent stands for the bounds box (with
// the window extent then), and later viewport and window extents scale the
// picture against the two, as its viewport origins move it in that
// window's units. Taken against the unit window extent they would scale
// the picture by the device's size.
int WMF_SetViewportExt(WMF_Context *c, int32_t x, int32_t y) {
  WMF_DC *dc = &c->dc;
  if (!dc->viewportEnabled) return 0;
  // Kept in 1/32 units, so that WMF_ScaleViewportExt loses less to rounding.
  dc->vpExt[0] = WMF_saturate((int64_t)x * 32);
  dc->vpExt[1] = WMF_saturate((int64_t)y * 32);
  if (!c->emf) {
    // The reference is taken once. A first viewport of 600 with a window of 3000 gives scale 1.0,
    // and a second viewport of 300 then gives 0.5. From here on WMF_SetWindowExt leaves the bounds
    // of a WMF alone.
    if (!dc->wmfViewportRef) {
      dc->wmfViewportRef = 1;
      for (int i = 0; i < 2; i++) {
        dc->wmfVpExt0[i] = dc->vpExt[i];
        dc->wmfWinExt0[i] = dc->wmfWinExt[i] = WMF_saturate((int64_t)dc->bounds[2 + i] - dc->bounds[i]);
      }
    }
    return WMF_initScaling(c);
  }
  // The bounds are updated first because WMF_initScaling reads them.
  viewportDefinesBounds(c);
  return WMF_initScaling(c);
}

// The viewport origin is kept in 1/32 units and enters the window mapping
// directly, which equals folding it into the window origin.
int WMF_SetViewportOrg(WMF_Context *c, int32_t x, int32_t y) {
  if (!c->dc.viewportEnabled) return 0;
  if (!c->emf) {
    WMF_DC *dc = &c->dc;
    dc->vpOrg[0] = WMF_saturate((int64_t)x * 32);
    dc->vpOrg[1] = WMF_saturate((int64_t)y * 32);
    // The first origin is its own reference, so it moves nothing; later ones count by their
    // distance from it.
    if (!dc->wmfOriginRef) {
      dc->wmfOriginRef = 1;
      dc->wmfVpOrg0[0] = dc->vpOrg[0];
      dc->wmfVpOrg0[1] = dc->vpOrg[1];
    }
    return WMF_initScaling(c);
  }
  c->dc.vpOrg[0] = WMF_saturate((int64_t)x * 32);
  c->dc.vpOrg[1] = WMF_saturate((int64_t)y * 32);
  viewportDefinesBounds(c);
  return WMF_initScaling(c);
}

// Moved under a mapping that has viewports, as the origin set where it
// moves to; under a fixed mapping, whose device and logical units are one
// here, the window origin moves the other way by as much.
int WMF_OffsetViewportOrg(WMF_Context *c, int32_t dx, int32_t dy) {
  WMF_DC *dc = &c->dc;
  if (!dc->viewportEnabled) return WMF_OffsetWindowOrg(c, WMF_saturate(-(int64_t)dx), WMF_saturate(-(int64_t)dy));
  // This must come before WMF_SetViewportOrg, which would otherwise take the moved origin as the
  // reference, and the first offset would be lost.
  if (!c->emf && !dc->wmfOriginRef) {
    // The origin the offset moves from is where the picture stands.
    dc->wmfOriginRef = 1;
    dc->wmfVpOrg0[0] = dc->vpOrg[0];
    dc->wmfVpOrg0[1] = dc->vpOrg[1];
  }
  // The stored origin goes back to whole units because WMF_SetViewportOrg multiplies by 32 again.
  return WMF_SetViewportOrg(c, WMF_saturate(((int64_t)dc->vpOrg[0] >> 5) + dx),
                            WMF_saturate(((int64_t)dc->vpOrg[1] >> 5) + dy));
}

int WMF_ScaleViewportExt(WMF_Context *c, int32_t yNum, int32_t yDenom, int32_t xNum, int32_t xDenom) {
  if (xDenom == 0 || yDenom == 0) return 0; // ignored
  if (!c->dc.viewportEnabled) return 0;     // as a viewport extent set
  // Scaled in 1/32 units: an extent of 100 taken by 1/3 is 3200 / 3 = 1066, about 33.3, where
  // whole units would leave 33.
  c->dc.vpExt[0] = WMF_saturate((int64_t)c->dc.vpExt[0] * xNum / xDenom);
  c->dc.vpExt[1] = WMF_saturate((int64_t)c->dc.vpExt[1] * yNum / yDenom);
  viewportDefinesBounds(c);
  return WMF_initScaling(c);
}

int WMF_SetWorldTransform(WMF_Context *c, const uint32_t values[6]) {
  convertTransform(&c->dc.world, values);
  return WMF_initScaling(c);
}

int WMF_ModifyWorldTransform(WMF_Context *c, int32_t mode, const uint32_t values[6]) {
  Wasp_Transform t;
  convertTransform(&t, values);
  // Mode 2 puts the new transform before the current one and mode 3 after it. An unknown mode
  // changes nothing.
  if (mode == 1) Wasp_Transform_setId(&c->dc.world);
  else if (mode == 2) compose(&c->dc.world, &t, &c->dc.world);
  else if (mode == 3) compose(&c->dc.world, &c->dc.world, &t);
  else if (mode == 4) c->dc.world = t; // set, as EMR_SETWORLDTRANSFORM
  else return 0;
  return WMF_initScaling(c);
}

/* ---- output protocol ----------------------------------------------------------------------- */

static int penUsable(const WMF_Object *p) {
  // Style 5 is the null pen. The type is checked because a selected or restored pointer may refer
  // to an entry that was since cleared or reused.
  return p != nullptr && p->type == WMF_Obj_Pen && p->style != 5 && p->width > 0;
}

// Style 1 is the hollow brush. Pattern placeholders fail on their type, so they fill nothing.
static int brushUsable(const WMF_Object *b) { return b != nullptr && b->type == WMF_Obj_Brush && b->style != 1; }

static void styleFromDC(WMF_Context *c, int fill) {
  const WMF_Object *pen = penUsable(c->dc.pen) ? c->dc.pen : nullptr;
  const WMF_Object *brush = fill && brushUsable(c->dc.brush) ? c->dc.brush : nullptr;
  // 0 is stroke and fill, 1 stroke, 2 fill, 3 neither. With fill off, the brush counts as absent,
  // as for open lines.
  c->style.paintMode = pen && brush ? 0 : pen ? 1 : brush ? 2 : 3;
  if (pen != nullptr) {
    c->style.lineWidth = pen->width;
    memcpy(c->style.lineColour, pen->colour, 4);
  }
  if (brush != nullptr) {
    memcpy(c->style.fillColour, brush->colour, 4);
    c->style.fillRule = c->dc.fillRule;
  }
}

int WMF_setStyle(WMF_Context *c, int fill) {
  // A receiver with setCpStyle gets the address of the current path along with the new style and
  // may change it, so callers look at c->path again afterwards.
  if (c->cb->setCpStyle != nullptr) {
    styleFromDC(c, fill);
    return c->cb->setCpStyle(c->caller, &c->path, c->inBracket, &c->style);
  }
  // The waiting path must go out first: createPath receives c->style, and the path belongs to the
  // style it was built under.
  int err = WMF_makeSurePathEmitted(c);
  if (err != 0) return err;
  styleFromDC(c, fill);
  return c->cb->setStyle != nullptr ? c->cb->setStyle(c->caller, &c->style) : 0;
}

// Sends the origin once for a run of paths and clips. Text and bitmaps clear the flag, so the next
// path or clip after them sends it again.
static int sendOrigin(WMF_Context *c) {
  if (c->originSent) return 0;
  c->originSent = 1;
  return c->cb->setOrigin != nullptr ? c->cb->setOrigin(c->caller) : 0;
}

// Hands the current path to createPath; whatever the receiver leaves is
// destroyed (a path is never handed over twice).
static int handOver(WMF_Context *c) {
  int err = c->cb->createPath != nullptr ? c->cb->createPath(c->caller, &c->path, &c->style) : 0;
  // The bracket is owned through c->bracket and may be used by later records, so it is not
  // destroyed here.
  if (c->path != nullptr && c->path != c->bracket) Wasp_Path_destroy(c->path);
  c->path = nullptr;
  return err;
}

int WMF_makeSurePathEmitted(WMF_Context *c) {
  // An open bracket is still being collected; it goes out through a later fill or stroke record.
  if (c->inBracket) return 0;
  // Under this protocol createPath is called whether or not a path is waiting, so it can receive a
  // null path.
  if (c->cb->setCpStyle != nullptr) {
    int err = sendOrigin(c);
    return err != 0 ? err : handOver(c);
  }
  if (c->path == nullptr) return 0;
  int err = sendOrigin(c);
  if (err != 0) return err;
  // Nothing would be painted, so the path is dropped without a call to the receiver.
  if (c->style.paintMode == 3) {
    if (c->path != c->bracket) Wasp_Path_destroy(c->path);
    c->path = nullptr;
    return 0;
  }
  return handOver(c);
}

int makeSureHavePath(WMF_Context *c, int fill, int moveToCurrent) {
  // In a bracket the path already exists, and its style is chosen by the record that later fills
  // or strokes it.
  if (c->inBracket) return 0;
  int err = WMF_setStyle(c, fill);
  if (err != 0) return err;
  // Without setCpStyle the call above has sent any earlier path, so each shape starts a new one
  // here. With it, a path left in place is extended.
  if (c->path != nullptr) return 0;
  err = Wasp_Path_create(&c->path, 0x10000);
  if (err != 0) return err;
  // The current position is kept in logical units and mapped now, so a mapping change since the
  // last line applies to it.
  if (moveToCurrent) {
    int32_t p[2];
    WMF_mapPoint(c, c->pos[0], c->pos[1], p);
    err = Wasp_Path_moveTo(c->path, p[0], p[1]);
  }
  return err;
}

/* ---- paths and clips ----------------------------------------------------------------------- */

int WMF_BeginPath(WMF_Context *c) {
  // One bracket object is kept for the context and cleared for reuse, so beginning again within a
  // bracket starts it over.
  if (c->bracket == nullptr) {
    int err = Wasp_Path_create(&c->bracket, 0x10000);
    if (err != 0) return err;
  } else {
    Wasp_Path_clear(c->bracket);
  }
  // The waiting path has to go out before inBracket is set, since WMF_makeSurePathEmitted does
  // nothing inside a bracket, and before c->path is redirected.
  if (!c->inBracket) {
    int err = WMF_makeSurePathEmitted(c);
    if (err != 0) return err;
  }
  c->inBracket = 1;
  c->path = c->bracket;
  return 0;
}

int WMF_EndPath(WMF_Context *c) {
  if (!c->inBracket) return 0;
  c->inBracket = 0;
  // The bracket stays in c->bracket for fill, stroke and clip records, while the next shape begins
  // a path of its own.
  c->path = nullptr;
  Wasp_Path_complete(c->bracket);
  return 0;
}

int WMF_CloseFigure(WMF_Context *c) {
  if (c->inBracket && c->path != nullptr) return Wasp_Path_close(c->path);
  return 0;
}

static int copyBracket(WMF_Context *c) {
  if (c->bracket == nullptr) return 0;
  // A copy is made because the receiver may take the path it is given, and the bracket may be
  // wanted again, say as a clip. The copy waits as the current path, under the style set just
  // before, until something emits it.
  Wasp_Path *copy = Wasp_Path_copy(c->bracket);
  if (copy == nullptr) return Error_OutOfMemory;
  if (c->path != nullptr && c->path != c->bracket) Wasp_Path_destroy(c->path);
  c->path = copy;
  return 0;
}

int WMF_FillPath(WMF_Context *c) {
  WMF_EndPath(c);
  WMF_Object *pen = c->dc.pen;
  // With the pen out of the way, styleFromDC finds the brush alone. The pen is put back before any
  // return, whether or not the call failed.
  c->dc.pen = nullptr;
  int err = WMF_setStyle(c, 1);
  c->dc.pen = pen;
  return err != 0 ? err : copyBracket(c);
}

int WMF_StrokePath(WMF_Context *c) {
  WMF_EndPath(c);
  int err = WMF_makeSurePathEmitted(c);
  if (err == 0) err = WMF_setStyle(c, 0);
  return err != 0 ? err : copyBracket(c);
}

int WMF_StrokeAndFillPath(WMF_Context *c) {
  WMF_EndPath(c);
  int err = WMF_setStyle(c, 1);
  return err != 0 ? err : copyBracket(c);
}

int WMF_SelectClipPath(WMF_Context *c) {
  // Shapes drawn so far are not subject to the new clip, so they are sent before it.
  int err = WMF_makeSurePathEmitted(c);
  if (err == 0) err = sendOrigin(c);
  if (err == 0 && c->cb->selectClipPath != nullptr && c->bracket != nullptr)
    err = c->cb->selectClipPath(c->caller, c->bracket, c->cb);
  // Counted on success alone, since WMF_RestoreDC pops as many clips as were counted.
  if (err == 0) c->dc.clipCount++;
  return err;
}

int WMF_IntersectClipRect(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t a[2], b[2];
  WMF_mapPoint(c, x0, y0, a);
  WMF_mapPoint(c, x1, y1, b);
  // Sorted after mapping, because the mapping itself may mirror either axis.
  int32_t r[4] = {a[0] < b[0] ? a[0] : b[0], a[1] < b[1] ? a[1] : b[1], a[0] < b[0] ? b[0] : a[0],
                  a[1] < b[1] ? b[1] : a[1]};
  if (!c->emf && c->dc.clipCount == 0) {
    // A first clip of a WMF never reaches outside the picture's area.
    const int32_t *o = c->dc.output;
    int32_t ox0 = o[0] < o[2] ? o[0] : o[2], ox1 = o[0] < o[2] ? o[2] : o[0];
    // Mapped y is the negated output y, so an output box from 0 to 500 is compared as -500 to 0.
    int32_t oy0 = WMF_saturate(-(int64_t)(o[1] < o[3] ? o[3] : o[1]));
    int32_t oy1 = WMF_saturate(-(int64_t)(o[1] < o[3] ? o[1] : o[3]));
    if (r[0] < ox0) r[0] = ox0;
    if (r[1] < oy0) r[1] = oy0;
    if (r[2] > ox1) r[2] = ox1;
    if (r[3] > oy1) r[3] = oy1;
    // A clip outside the picture becomes empty, not inverted: 600 to 700 against an output ending
    // at 500 gives 600 to 600.
    if (r[2] < r[0]) r[2] = r[0];
    if (r[3] < r[1]) r[3] = r[1];
  }
  int err = WMF_makeSurePathEmitted(c);
  if (err == 0) err = sendOrigin(c);
  if (err == 0 && c->cb->intersectClipRect != nullptr) err = c->cb->intersectClipRect(c->caller, r, c->cb);
  if (err == 0) c->dc.clipCount++;
  return err;
}

/* ---- shapes -------------------------------------------------------------------------------- */

static int lineIgnoringNoSubpath(Wasp_Path *path, const int32_t p[2]) {
  // A line with no starting point is dropped and playback goes on; other path errors are passed
  // up.
  int err = Wasp_Path_lineTo(path, p[0], p[1]);
  return err == Error_Wasp_NoOpenSubpath ? 0 : err;
}

int WMF_MoveTo(WMF_Context *c, int32_t x, int32_t y) {
  c->pos[0] = x;
  c->pos[1] = y;
  int err = WMF_setStyle(c, 0);
  // Without a path the stored position is enough, as the next line starts its path there. An
  // existing path needs the move as well.
  if (err != 0 || c->path == nullptr) return err;
  int32_t p[2];
  WMF_mapPoint(c, x, y, p);
  return Wasp_Path_moveTo(c->path, p[0], p[1]);
}

int WMF_LineTo(WMF_Context *c, int32_t x, int32_t y) {
  // This has to run before the position changes, because a new path starts at the old position.
  int err = makeSureHavePath(c, 0, 1);
  if (err != 0) return err;
  c->pos[0] = x;
  c->pos[1] = y;
  if (c->path == nullptr) return 0;
  int32_t p[2];
  WMF_mapPoint(c, x, y, p);
  return lineIgnoringNoSubpath(c->path, p);
}

int WMF_poly(WMF_Context *c, int32_t count, const int32_t *points, int continueFlag, int close) {
  // Callers run makeSureHavePath first. Points are x, y pairs; the first one starts a subpath, or
  // with continueFlag is joined by a line to what is there.
  if (c->path == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    int32_t p[2];
    WMF_mapPoint(c, points[2 * i], points[2 * i + 1], p);
    int err = i == 0 && !continueFlag ? Wasp_Path_moveTo(c->path, p[0], p[1]) : lineIgnoringNoSubpath(c->path, p);
    if (err != 0) return err;
  }
  return close ? Wasp_Path_close(c->path) : 0;
}

// A continued polyline starts at the current position and leaves it at
// its last point; a plain one leaves the position alone.
int WMF_Polyline(WMF_Context *c, int32_t count, const int32_t *points, int continueFlag) {
  int err = makeSureHavePath(c, 0, continueFlag);
  if (err == 0) err = WMF_poly(c, count, points, continueFlag, 0);
  if (err == 0 && continueFlag && count > 0) {
    c->pos[0] = points[2 * (count - 1)];
    c->pos[1] = points[2 * (count - 1) + 1];
  }
  return err;
}

static int samePoint(const int32_t *points, int32_t a, int32_t b) {
  return points[2 * a] == points[2 * b] && points[2 * a + 1] == points[2 * b + 1];
}

int WMF_Polygon(WMF_Context *c, int32_t count, const int32_t *points, int continueFlag) {
  if (count < 2) return 0;
  int err = makeSureHavePath(c, 1, 0);
  if (err != 0) return err;
  // Closing draws the last edge, so a repeated first point would add an edge of no length: a
  // square given as five points is drawn with four.
  if (count > 2 && samePoint(points, 0, count - 1)) count--;
  return WMF_poly(c, count, points, continueFlag, 1);
}

int WMF_PolyPolygon(WMF_Context *c, int32_t polygons, const int32_t *counts, const int32_t *points) {
  int err = makeSureHavePath(c, 1, 0);
  for (int32_t i = 0; i < polygons && err == 0; i++) {
    int32_t n = counts[i];
    const int32_t *p = points;
    // Stepped on before any polygon is skipped, so the next one finds its own points.
    points += 2 * (size_t)n;
    if (n < 3) continue;
    if (samePoint(p, 0, n - 1)) n--;
    if (n < 3) continue;
    // All polygons go into one path, so the fill rule works across them: a square inside another
    // leaves a hole under alternate filling.
    err = WMF_poly(c, n, p, 0, 1);
  }
  return err;
}

// The mapped corners of a box moved inward by half the line width.
static void insetBox(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t a[2], int32_t b[2]) {
  WMF_mapPoint(c, x0, y0, a);
  WMF_mapPoint(c, x1, y1, b);
  // The line width is in output units, as the mapped corners are, and comes from the style that
  // makeSureHavePath set. With x from 10 to 50 and a width of 4 the corners move to 12 and 48, and
  // mirrored corners move inward likewise.
  int32_t half = c->style.lineWidth / 2;
  int32_t dx = b[0] >= a[0] ? half : -half, dy = b[1] >= a[1] ? half : -half;
  a[0] = WMF_saturate((int64_t)a[0] + dx);
  a[1] = WMF_saturate((int64_t)a[1] + dy);
  b[0] = WMF_saturate((int64_t)b[0] - dx);
  b[1] = WMF_saturate((int64_t)b[1] - dy);
}

int WMF_Rectangle(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int err = makeSureHavePath(c, 1, 0);
  if (err != 0) return err;
  c->pos[0] = x0;
  c->pos[1] = y0;
  if (c->path == nullptr) return 0;
  int32_t a[2], b[2];
  insetBox(c, x0, y0, x1, y1, a, b);
  Wasp_Path *p = c->path;
  if ((err = Wasp_Path_moveTo(p, a[0], a[1])) != 0 || (err = Wasp_Path_lineTo(p, a[0], b[1])) != 0 ||
      (err = Wasp_Path_lineTo(p, b[0], b[1])) != 0 || (err = Wasp_Path_lineTo(p, b[0], a[1])) != 0)
    return err;
  return Wasp_Path_close(p);
}

static BoundingBox normalised(const int32_t a[2], const int32_t b[2]) {
  BoundingBox box;
  box.x0 = a[0] < b[0] ? a[0] : b[0];
  box.x1 = a[0] < b[0] ? b[0] : a[0];
  box.y0 = a[1] < b[1] ? a[1] : b[1];
  box.y1 = a[1] < b[1] ? b[1] : a[1];
  return box;
}

int WMF_Ellipse(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int err = makeSureHavePath(c, 1, 0);
  if (err != 0) return err;
  c->pos[0] = x0;
  c->pos[1] = y0;
  if (c->path == nullptr) return 0;
  int32_t a[2], b[2];
  insetBox(c, x0, y0, x1, y1, a, b);
  BoundingBox box = normalised(a, b);
  // A box of two units or less on either axis is too small to draw and is skipped without an
  // error.
  if ((int64_t)box.x1 - box.x0 <= 2 || (int64_t)box.y1 - box.y0 <= 2) return 0;
  // The same point as start and end asks for the full turn.
  err = Wasp_Path_arcTo(c->path, &box, a[0], a[1], a[0], a[1]);
  return err != 0 ? err : Wasp_Path_close(c->path);
}

int WMF_Pie(WMF_Context *c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sx, int32_t sy, int32_t ex,
            int32_t ey) {
  if (x0 == x1 || y0 == y1) return 0;
  // Twice the centre is compared, so no half is lost: a box from 0 to 5 has 5 here. A start or end
  // on the centre gives no direction, so such a pie is skipped before any path is begun.
  int64_t cx2 = (int64_t)x0 + x1, cy2 = (int64_t)y0 + y1;
  if (((int64_t)sx * 2 == cx2 && (int64_t)sy * 2 == cy2) || ((int64_t)ex * 2 == cx2 && (int64_t)ey * 2 == cy2))
    return 0;
  int err = makeSureHavePath(c, 1, 0);
  if (err != 0 || c->path == nullptr) return err;
  int32_t a[2], b[2], s[2], e[2];
  WMF_mapPoint(c, x0, y0, a);
  WMF_mapPoint(c, x1, y1, b);
  WMF_mapPoint(c, sx, sy, s);
  WMF_mapPoint(c, ex, ey, e);
  BoundingBox box = normalised(a, b);
  int32_t centre[2] = {(int32_t)(((int64_t)box.x0 + box.x1) / 2), (int32_t)(((int64_t)box.y0 + box.y1) / 2)};
  // Starting at the centre makes the arc's lead-in one radius and the closing edge the other.
  if ((err = Wasp_Path_moveTo(c->path, centre[0], centre[1])) != 0) return err;
  // Pies turn counter-clockwise as the picture is seen: towards -y of the
  // picture's own space, which the mapping may mirror.
  const Wasp_Transform *t = &c->dc.combined;
  // The usual mapping negates y and so has a negative determinant, which selects the first branch.
  int mirrored = (int64_t)t->a * t->d - (int64_t)t->b * t->c < 0;
  err = mirrored ? Wasp_Path_arcTo(c->path, &box, s[0], s[1], e[0], e[1])
                 : Wasp_Path_clockwiseArcTo(c->path, &box, s[0], s[1], e[0], e[1]);
  return err != 0 ? err : Wasp_Path_close(c->path);
}

int WMF_BezierTo(WMF_Context *c, const int32_t control1[2], const int32_t control2[2], const int32_t end[2]) {
  // As in WMF_LineTo, a new path must start at the old position before that is replaced.
  int err = makeSureHavePath(c, 0, 1);
  if (err != 0) return err;
  c->pos[0] = end[0];
  c->pos[1] = end[1];
  if (c->path == nullptr) return 0;
  int32_t p1[2], p2[2], p3[2];
  WMF_mapPoint(c, control1[0], control1[1], p1);
  WMF_mapPoint(c, control2[0], control2[1], p2);
  WMF_mapPoint(c, end[0], end[1], p3);
  err = Wasp_Path_bezierTo(c->path, p1[0], p1[1], p2[0], p2[1], p3[0], p3[1]);
  return err == Error_Wasp_NoOpenSubpath ? 0 : err;
}

int WMF_PatBlt(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
  WMF_Object brush;
  memset(&brush, 0, sizeof brush);
  brush.type = WMF_Obj_Brush;
  brush.colour[3] = 255;
  // The operations handled are whiteness, pattern copy and blackness. The last needs no branch of
  // its own, as the brush starts out solid black.
  if (rop == 0x00FF0062u) {
    brush.colour[0] = brush.colour[1] = brush.colour[2] = 255;
  } else if (rop == 0x00F00021u) {
    if (c->dc.brush != nullptr && c->dc.brush->type != WMF_Obj_Brush) return 0; // a pattern not drawn
    if (c->dc.brush != nullptr) {
      brush.style = c->dc.brush->style;
      memcpy(brush.colour, c->dc.brush->colour, 4);
      brush.hatch = c->dc.brush->hatch;
    }
  } else if (rop != 0x00000042u) {
    return 0;
  }
  // The temporary brush is a local, so the real selections must be back before this function
  // returns. The style holds a copy of its colour, so nothing refers to the local afterwards.
  WMF_Object *pen = c->dc.pen, *oldBrush = c->dc.brush;
  c->dc.pen = nullptr;
  c->dc.brush = &brush;
  int err = makeSureHavePath(c, 1, 0);
  c->dc.pen = pen;
  c->dc.brush = oldBrush;
  if (err != 0 || c->path == nullptr) return err;
  int32_t a[2], b[2];
  WMF_mapPoint(c, x, y, a);
  // The corners are not inset as in WMF_Rectangle, because no pen is drawn.
  WMF_mapPoint(c, WMF_saturate((int64_t)x + width), WMF_saturate((int64_t)y + height), b);
  Wasp_Path *p = c->path;
  if ((err = Wasp_Path_moveTo(p, a[0], a[1])) != 0 || (err = Wasp_Path_lineTo(p, b[0], a[1])) != 0 ||
      (err = Wasp_Path_lineTo(p, b[0], b[1])) != 0 || (err = Wasp_Path_lineTo(p, a[0], b[1])) != 0)
    return err;
  return Wasp_Path_close(p);
}

/* ---- text ---------------------------------------------------------------------------------- */

static int blank(const uint16_t *text, int32_t count) {
  for (int32_t i = 0; i < count; i++) {
    uint16_t u = text[i];
    // Blank means ASCII space and the control characters 9 to 13; other spaces, such as a no-break
    // space, count as drawn.
    if (u > 126) return 0;
    if (u != ' ' && !(u >= 9 && u <= 13)) return 0;
  }
  return 1;
}

static int sameName(const uint16_t *a, const uint16_t *b, int32_t length) {
  if (a == nullptr) return 0;
  for (int32_t i = 0; i < length; i++)
    if (a[i] != b[i]) return 0;
  // The stored name must end exactly here, so that a name which merely begins with the wanted one
  // does not match.
  return a[length] == 0;
}

// Symbol-encoded faces name their glyphs by byte, not by letter: their
// text goes to the font as U+F0xx, which the font engine turns into the
// characters those glyphs stand for. A face is one by its name (Symbol,
// Wingdings, Euclid Symbol …) or by what the font engine finds for it (a
// symbol-encoded cmap); the answer is kept with the font.
static int isSymbolFace(WMF_Context *c, const WMF_Object *font, const uint16_t *face) {
  if (face == nullptr) return 0;
  // The stored answer holds for the font's own face; a face taken from the style is looked up
  // anew.
  if (font != nullptr && font->face == face && font->symbolic >= 0) return font->symbolic;
  // The name is tried first, since it needs no font engine.
  int symbolic = Font_symbolFamilyOfWide(face) != 0;
  if (!symbolic && c->engine == nullptr && c->cb->getContext != nullptr) c->cb->getContext(c->caller, &c->engine);
  if (!symbolic && c->engine != nullptr) {
    char name[256];
    char *at = name;
    // Stops while there is still room for one more character and the terminator; a longer name is
    // cut.
    for (int i = 0; face[i] != 0 && at - name < (int)sizeof name - 5; i++) at = Ustring_putUtf8(at, face[i]);
    *at = 0;
    symbolic = Font_symbolFaceOf(c->engine, name) != 0;
  }
  if (font != nullptr && font->face == face) ((WMF_Object *)font)->symbolic = symbolic;
  return symbolic;
}

// A font's escapement turns counter-clockwise as seen on the device while
// the picture's y axis runs down the device. Under a mapping that mirrors
// the picture (a y axis running up the page, as charts set it), the same
// angle in the picture's units turns the other way as seen: the baseline
// the picture means then runs at the opposite angle on the device.
static int32_t seenEscapement(const WMF_Context *c, int32_t escapement) {
  if (escapement == 0) return 0;
  const Wasp_Transform *t = &c->dc.combined;
  // Output space runs y upwards: a mapping that keeps the picture's y
  // running down has a negative determinant.
  if ((double)t->a * t->d - (double)t->b * t->c <= 0) return escapement;
  // Angles are tenths of a degree: 900 becomes 2700, and -900 becomes 900.
  int32_t e = escapement % 3600;
  return e > 0 ? 3600 - e : -e;
}

namespace {

int textOut(WMF_Context *c, int32_t x, int32_t y, uint16_t *text, int32_t count, bool keepSpace) {
  const WMF_Object *font = c->dc.font;
  // The selected entry may have been replaced by another kind of object, and then no text is
  // drawn.
  if (font != nullptr && font->type != WMF_Obj_Font) return 0;
  int32_t p[2];
  WMF_mapPoint(c, x, y, p);
  if (text == nullptr || count <= 0) return 0;
  // Blank text leaves no mark. A single space gets through when it stands between drawn characters
  // of a spaced text, as WMF_PlacedCharOut asks.
  if (blank(text, count) && !(keepSpace && count == 1 && text[0] == ' ')) return 0;
  // Shapes drawn earlier must reach the receiver before the text that may lie over them.
  int err = WMF_makeSurePathEmitted(c);
  if (err != 0) return err;
  if (font != nullptr) {
    // Text borrows the fill colour of the shared style; the next WMF_setStyle with a usable brush
    // sets it again.
    memcpy(c->style.fillColour, c->dc.textColour, 4);
    c->style.height = font->height;
    c->style.weight = font->weight;
    c->style.italic = font->italic;
    c->style.underline = font->underline;
    c->style.hAlign = c->dc.hAlign;
    c->style.vAlign = c->dc.vAlign;
    c->style.rtl = c->dc.rtl;
    if (!sameName(c->style.faceName, font->face, font->faceLength)) {
      // The style owns its copy, as the font entry may be deleted while the style still names the
      // face. The new copy is made before the old name is freed, so a failure leaves the style
      // intact.
      uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)font->faceLength + 1) * sizeof(uint16_t));
      if (copy == nullptr) return Error_OutOfMemory;
      memcpy(copy, font->face, ((size_t)font->faceLength + 1) * sizeof(uint16_t));
      Pal_Mem_free(c->style.faceName);
      c->style.faceName = copy;
    }
    if (c->cb->setTextStyle != nullptr && (err = c->cb->setTextStyle(c->caller, &c->style, c->dc.rtl)) != 0)
      return err;
  }
  c->originSent = 0;
  // The caller's text is changed in place: 0x61 becomes 0xF061. Codes already in that range are
  // above the limit and stay, so a second pass does no harm.
  if (isSymbolFace(c, font, font != nullptr ? font->face : c->style.faceName))
    for (int32_t i = 0; i < count; i++)
      if (text[i] < 255) text[i] |= 0xF000;
  if (c->cb->createText == nullptr) return 0;
  return c->cb->createText(c->caller, &c->style, font != nullptr ? seenEscapement(c, font->escapement) : 0, p[0], p[1],
                           text, count);
}

} // namespace

int WMF_TextOut(WMF_Context *c, int32_t x, int32_t y, uint16_t *text, int32_t count) {
  return textOut(c, x, y, text, count, false);
}

void WMF_drawnSpan(const uint16_t *text, int32_t count, int32_t *first, int32_t *last) {
  *first = 0;
  *last = -1;
  while (*first < count && blank(&text[*first], 1)) ++*first;
  // For a blank text first ends at count and last stays -1. For " a b " they are 1 and 3, so the
  // middle space is the one drawn.
  for (int32_t i = count - 1; i >= *first && *last < 0; i--)
    if (!blank(&text[i], 1)) *last = i;
}

int WMF_PlacedCharOut(WMF_Context *c, int32_t x, int32_t y, uint16_t *ch, bool between) {
  return textOut(c, x, y, ch, 1, between);
}

int64_t WMF_spacedTextStart(WMF_Context *c, int64_t x, int64_t total, int32_t *saved) {
  *saved = c->dc.hAlign;
  // 1 is centred and 2 right-aligned: a total of 100 at x = 200 starts at 150 or 100. Alignment is
  // then set to left, as each character is placed by its own start, and the caller must put the
  // saved value back.
  int64_t start = c->dc.hAlign == 1 ? x - total / 2 : c->dc.hAlign == 2 ? x - total : x;
  c->dc.hAlign = 0;
  return start;
}

static int charsetEncoding(WMF_Context *c, int32_t charset) {
  switch (charset) {
  // Charset 1 leaves the choice to the system: the property decides if it names a known encoding,
  // otherwise it is Cp1252.
  case 1: {
    int enc = Uconv_Encoding_Cp1252;
    if (c->engine != nullptr && c->engine->properties != nullptr) {
      uint16_t *name = Pal_Properties_getString(c->engine, c->engine->properties, "DefaultCharacterSet", nullptr);
      if (name != nullptr) {
        int n = 0;
        if (Uconv_checkEncoding(name, &n) == 0) enc = n;
        // The property comes back as a string this function has to free.
        Pal_Mem_free(name);
      }
    }
    return enc;
  }
  case 2: return Uconv_Encoding_Symbol;
  default: {
    const int enc = Uconv_encodingOfCharset(charset);
    return enc >= 0 ? enc : Uconv_Encoding_Cp1252;
  }
  }
}

int WMF_TextOutA(WMF_Context *c, int32_t x, int32_t y, const int32_t *advances, const uint8_t *bytes, int32_t count) {
  if (count <= 0) return 0;
  if (c->engine == nullptr && c->cb->getContext != nullptr) {
    int err = c->cb->getContext(c->caller, &c->engine);
    if (err != 0) return err;
  }
  const WMF_Object *font = c->dc.font != nullptr && c->dc.font->type == WMF_Obj_Font ? c->dc.font : nullptr;
  int enc = font != nullptr ? charsetEncoding(c, font->charset) : Uconv_Encoding_Cp1252;
  // Text given at 0, 0 is drawn at the current position.
  if (x == 0 && y == 0) {
    x = c->pos[0];
    y = c->pos[1];
  }
  if (advances != nullptr) {
    // Done after x and y are settled, so this text starts at the old position and the next
    // continues after its advances.
    int64_t sum = c->pos[0];
    for (int32_t i = 0; i < count; i++) sum += advances[i];
    c->pos[0] = WMF_saturate(sum);
  }
  uint16_t *text = nullptr;
  int err = 0;
  if (font != nullptr && isSymbolFace(c, font, font->face)) {
    // A symbol font's bytes are its own codes: kept as they are, they
    // reach the font as U+F0xx (WMF_TextOut), which knows every one of
    // them; a code page would turn Symbol's bracket pieces into
    // private-use characters no font draws, and Wingdings' pictures into
    // Symbol's Greek letters.
    text = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
    if (text == nullptr) return Error_OutOfMemory;
    int32_t n = 0;
    // The text ends at a zero byte even within count, since its length is found again from the
    // terminator below.
    for (int32_t i = 0; i < count && bytes[i] != 0; i++) text[n++] = bytes[i];
    text[n] = 0;
  } else {
    err = Uconv_toUnicodeN(bytes, (size_t)count, &text, enc, c->engine);
    // Text in an encoding the converter does not support is skipped, and the rest of the picture
    // still plays.
    if (err == Uconv_Err_Unsupported) return 0;
    if (err != 0) return err;
  }
  int32_t n = 0;
  while (text[n] != 0) n++;
  // Rotated text goes out whole, because the placing loop below moves along x alone.
  if (advances == nullptr || count < 2 || (font != nullptr && font->escapement != 0)) {
    err = WMF_TextOut(c, x, y, text, n);
  } else {
    // Advances are given per byte. Where conversion gave fewer units than bytes, a character above
    // 255 is taken as two bytes and uses up two advances, so i counts characters and k counts
    // advances.
    int multibyte = !(enc >= 6 && enc <= 31) && n != count;
    int64_t total = 0;
    for (int32_t i = 0; i < count; i++) total += advances[i];
    int32_t align = 0;
    int64_t cx = WMF_spacedTextStart(c, x, total, &align);
    int32_t k = 0, first = 0, last = -1;
    WMF_drawnSpan(text, n, &first, &last);
    for (int32_t i = 0; i < n && err == 0; i++) {
      // Blanks at either end are not drawn but still move cx, so the characters after them keep
      // their place.
      err = WMF_PlacedCharOut(c, WMF_saturate(cx), y, &text[i], i > first && i < last);
      if (k < count) cx += advances[k++];
      if (multibyte && text[i] > 255 && k < count) cx += advances[k++];
    }
    // Reached after an error as well, since the loop ends by its condition and not by a return.
    c->dc.hAlign = align;
  }
  Pal_Mem_free(text);
  return err;
}

/* ---- bitmaps ------------------------------------------------------------------------------- */

static uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

int WMF_StretchDib(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, int32_t, int32_t,
                   size_t pixelOffset, const uint8_t *dib, size_t dibLength) {
  if (dib == nullptr || dibLength == 0) return 0;
  if (dibLength < 4) return 0;
  uint32_t headerSize = rd32(dib);
  uint64_t image;
  if (headerSize == 12 && dibLength >= 12) {
    uint64_t w = rd16(dib + 4), h = rd16(dib + 6), bits = rd16(dib + 10);
    // Rows are padded to four bytes: 10 pixels of 24 bits take 30 bytes, stored as 32.
    uint64_t stride = ((w * bits + 7) / 8 + 3) & ~(uint64_t)3;
    // Compared by division, so the product below stays within the DIB's length.
    if (h != 0 && stride > dibLength / h) return 0;
    image = h * stride;
  } else if ((headerSize == 40 || headerSize == 108) && dibLength >= 24) {
    int64_t w = (int32_t)rd32(dib + 4), h = (int32_t)rd32(dib + 8);
    uint64_t bits = rd16(dib + 14), compression = rd32(dib + 16);
    if (w < 0) w = -w;
    // A negative height marks rows stored from the top down; the size needs just the magnitude.
    if (h < 0) h = -h;
    uint64_t stride = (((uint64_t)w * bits + 7) / 8 + 3) & ~(uint64_t)3;
    // Packed rows have no fixed length, so the size comes from the header.
    if (compression != 0) {
      image = rd32(dib + 20);
    } else {
      if (h != 0 && stride > dibLength / (uint64_t)h) return 0;
      image = (uint64_t)h * stride;
    }
  } else {
    return 0; // a header kind not drawn
  }
  if (headerSize + image > dibLength) return 0; // does not fit its DIB: skipped
  if (pixelOffset > dibLength) return 0;
  // The offset counts from the start of a BMP file, whose header has 14 bytes. Without a given
  // offset the pixels are taken as the end of the DIB, which steps over a palette of any size:
  // 5064 bytes with a 4000-byte image give 14 + 1064 = 1078.
  size_t offset = 14 + (pixelOffset != 0 ? pixelOffset : dibLength - (size_t)image);

  int32_t a[2], b[2];
  WMF_mapPoint(c, x, y, a);
  WMF_mapPoint(c, WMF_saturate((int64_t)x + width), WMF_saturate((int64_t)y + height), b);
  // The larger y comes first, which is the top edge in output space.
  int32_t rect[4] = {a[0] < b[0] ? a[0] : b[0], a[1] > b[1] ? a[1] : b[1], a[0] < b[0] ? b[0] : a[0],
                     a[1] > b[1] ? b[1] : a[1]};
  // The file size has to fit the 32-bit field of the BMP header.
  if (dibLength > SIZE_MAX - 14 || dibLength + 14 > 0xFFFFFFFFu) return 0;
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(dibLength + 14);
  if (buffer == nullptr) return Error_OutOfMemory;
  uint32_t total = (uint32_t)(dibLength + 14);
  buffer[0] = 'B';
  buffer[1] = 'M';
  // Written byte by byte, lowest first, so the result does not depend on the host's byte order.
  for (int i = 0; i < 4; i++) buffer[2 + i] = (uint8_t)(total >> (8 * i));
  memset(buffer + 6, 0, 4);
  for (int i = 0; i < 4; i++) buffer[10 + i] = (uint8_t)((uint32_t)offset >> (8 * i));
  memcpy(buffer + 14, dib, dibLength);
  int err = WMF_makeSurePathEmitted(c);
  if (err == 0) {
    // As after text, the next path or clip has to send the origin again.
    c->originSent = 0;
    // The receiver gets the buffer's address and keeps the buffer by clearing the pointer. The
    // length passed is the DIB's own, 14 less than the buffer holds.
    if (c->cb->createBitmap != nullptr)
      err = c->cb->createBitmap(c->caller, &c->style, width, height, &buffer, dibLength, rect, &c->dc.combined);
  }
  Pal_Mem_free(buffer); // still here: not taken
  return err;
}

int WMF_DibStretchBlt(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t *dib,
                      size_t dibLength) {
  // A pixel offset of 0 makes WMF_StretchDib find the pixels from the end of the DIB, as these
  // records carry header, palette and pixels in one block.
  return WMF_StretchDib(c, x, y, width, height, 0, 0, 0, dib, dibLength);
}

int WMF_DibBitBlt(WMF_Context *c, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t *dib,
                  size_t dibLength) {
  return WMF_StretchDib(c, x, y, width, height, 0, 0, 0, dib, dibLength);
}
