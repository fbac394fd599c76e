// The default command target: pan limits, zoom about an origin, fit modes
// and centring for a scalable client.
#include "libraries/display/default_layer.h"

#include "libraries/display/display.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_int128.h"

// Keeps a scalable client's scale and position together: each operation sets a scale, asks the
// scaling interface for the resulting size and moves the client to match. Zooming works from a
// recorded origin, offset and reference size, which must be set before a scale is applied.
// Resizing fits the client to the pan limits and refreshes the lowest zoom step. Positions are
// whole pixels plus a 16.16 fraction in subX and subY, so small zoom steps lose nothing to
// rounding. The automatic flag tells whether the present zoom origin was chosen from the visible
// area; panning, resizing or an explicit origin clears it.
typedef UnidispCommandTargetDefault L;

// floor(32768 · 2^(i/128))
static const uint16_t expTable[128] = {
    32768, 32945, 33124, 33304, 33485, 33667, 33850, 34033, 34218, 34404,
    34591, 34779, 34968, 35157, 35348, 35540, 35733, 35927, 36122, 36319,
    36516, 36714, 36913, 37114, 37315, 37518, 37722, 37926, 38132, 38339,
    38548, 38757, 38967, 39179, 39392, 39606, 39821, 40037, 40254, 40473,
    40693, 40914, 41136, 41359, 41584, 41810, 42037, 42265, 42494, 42725,
    42957, 43190, 43425, 43661, 43898, 44136, 44376, 44617, 44859, 45103,
    45347, 45594, 45841, 46090, 46340, 46592, 46845, 47099, 47355, 47612,
    47871, 48131, 48392, 48655, 48919, 49185, 49452, 49720, 49990, 50262,
    50535, 50809, 51085, 51362, 51641, 51922, 52204, 52487, 52772, 53059,
    53347, 53636, 53928, 54220, 54515, 54811, 55108, 55408, 55709, 56011,
    56315, 56621, 56928, 57238, 57548, 57861, 58175, 58491, 58809, 59128,
    59449, 59772, 60096, 60423, 60751, 61081, 61412, 61746, 62081, 62418,
    62757, 63098, 63440, 63785, 64131, 64479, 64830, 65182,
};

int32_t UnidispCommandTarget_linearToExp(int v) {
  // The low seven bits pick the fraction of an octave, for negative v as well: -129 gives index
  // 127. The table holds 2^15 to just under 2^16, so the shift supplies the whole octaves.
  uint32_t e = expTable[v & 127];
  if (v >= -128) {
    // v = 0 shifts 32768 left by 1 to 65536, which is 1.0; v = -128 does not shift and gives 0.5.
    // Results stay positive in an int32_t for v below 1920.
    int shift = (v + 128) >> 7;
    return shift >= 32 ? 0 : (int32_t)(e << shift);
  }
  // v = -129 shifts 65182 right by 1 to 32591, and v = -256 shifts 32768 right by 1 to 16384,
  // which is 0.25.
  int shift = (-v - 1) >> 7;
  return (int32_t)(e >> (shift > 31 ? 31 : shift));
}

int UnidispCommandTarget_expToLinear(int32_t s) {
  int e = -128, doublings = 0;
  uint32_t u = (uint32_t)s;
  // Brings u into the table's range, counting 128 steps per octave in e. Zero would never reach
  // 0x8000 and the loop would not end, which is why callers check for a positive scale.
  while (u < 0x8000) {
    u <<= 1;
    e -= 128;
    doublings++;
  }
  while (u >= 0x10000) {
    u >>= 1;
    e += 128;
  }
  // Below 0.5 linearToExp drops low bits of the table entry; compare with
  // the entries as it gives them, so that the two are exact inverses.
  uint32_t mask = doublings >= 16 ? 0 : ~((1u << doublings) - 1);
  // Binary search for the last entry not above u. The steps add up to 127, so the index stays
  // inside the table. For s = 98304 (1.5), u is 49152 and e is 0; entry 74 is 48919 and entry 75
  // is 49185, so the result is 74.
  int i = 0;
  for (int step = 64; step >= 1; step >>= 1)
    if ((expTable[i + step] & mask) <= u)
      i += step;
  return e + i;
}

static int isEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

static UnidispClient *managerOf(L *l) {
  IUnidispRefMan *r = (IUnidispRefMan *)UnidispClient_queryInterface(l->client, iidUnidispRefMan);
  return r ? r->manager : nullptr;
}

// The client's origin and area in its manager; 0 when it is not placed.
static int placement(L *l, Point *origin, BoundingBox *area) {
  UnidispClient *m = managerOf(l);
  return m && UnidispManager_getClientExtent(m, l->client, origin, area);
}

static void requiredSize(L *l, int64_t *w, int64_t *h) {
  IUnidispScaling_getRequiredSize(l->scaling, w, h);
}

// Rounds 16.16 to the nearest pixel, halves upwards: 0x18000 gives 2 and 0x17FFF gives 1.
static int32_t pixels(int64_t v) { return (int32_t)((v + 0x8000) >> 16); }

// The origin is put at the area's top left corner.
static int moveTo(L *l, int32_t x0, int32_t y0, int32_t w, int32_t h) {
  Point o = {x0, y0};
  BoundingBox a = {x0, y0, x0 + w, y0 + h};
  return UnidispClient_Extent_moveWithOrigin(l->client, &o, &a);
}

static void setZoomOrigin(L *l, int x, int y) {
  Point o;
  BoundingBox area;
  if (!placement(l, &o, &area))
    return;
  l->zoomOrigin = {x, y};
  // The exact left edge is x0 plus subX, so the fraction is taken off the distance: x = 300, x0 =
  // 100 and subX = 0x8000 give 199.5 pixels.
  l->offsetX = ((int64_t)(x - area.x0) << 16) - l->subX;
  l->offsetY = ((int64_t)(y - area.y0) << 16) - l->subY;
  // Offsets and reference size belong together, as edge scales the one by the ratio to the other.
  // applyScale changes neither, so repeated zooming about one origin does not pile up rounding
  // errors.
  requiredSize(l, &l->refWidth, &l->refHeight);
}

// The new exact edge: the zoom origin minus the scaled offset.
static int64_t edge(int32_t origin, int64_t offset, int64_t size, int64_t ref) {
  int64_t e = (int64_t)origin << 16;
  // With the origin at 300, an offset of 200 pixels and twice the reference size, the edge lands
  // at 300 - 400 = -100. The product of two 16.16 values can exceed 64 bits, hence the 128-bit
  // step. A zero reference puts the edge on the origin.
  if (ref != 0)
    e -= Int128_toInt64(Int128_div_64(Int128_mul_64x64(offset, size), ref));
  return e;
}

static void applyScale(L *l, int32_t sx, int32_t sy) {
  l->scaleX = sx;
  l->scaleY = sy;
  IUnidispScaling_setScale(l->scaling, sx, sy);
  int64_t w, h;
  // The size is asked for after the scale is set, because it depends on it.
  requiredSize(l, &w, &h);
  int64_t x = edge(l->zoomOrigin.x, l->offsetX, w, l->refWidth);
  int64_t y = edge(l->zoomOrigin.y, l->offsetY, h, l->refHeight);
  // Division truncates towards zero, so the fraction has the sign of the position: -1.5 pixels
  // become -1 and -0x8000.
  int32_t x0 = (int32_t)(x / 65536), y0 = (int32_t)(y / 65536);
  l->subX = (int32_t)(x - (int64_t)x0 * 65536);
  l->subY = (int32_t)(y - (int64_t)y0 * 65536);
  Error_signalOomIfOom(moveTo(l, x0, y0, pixels(w), pixels(h)));
}

/* ---- changeable: resize -------------------------------------------------------------- */

static int resolveMode(L *l) {
  // Only the configured mode is looked up through fitConfig; for example, 1 gives stretch. A
  // setting outside 0 to 3 means no fitting.
  if (l->fitMode != UnidispFit_Configured)
    return l->fitMode;
  static const int configured[4] = {UnidispFit_Page, UnidispFit_Stretch, UnidispFit_NoScaling,
                                    UnidispFit_Fill};
  return l->fitConfig >= 0 && l->fitConfig < 4 ? configured[l->fitConfig] : UnidispFit_None;
}

static int32_t fitScale(int32_t limit, int32_t scale, int64_t required) {
  // A limit of this value is unbounded, so the axis gets the largest scale and the other one
  // decides the minimum.
  if (limit == 0x7FFFFFFF)
    return 0x7FFFFFFF;
  // The required size already includes the present scale, so the result is the new absolute scale:
  // limit 800, scale 1.0 and 400 pixels required give 2.0. Sizes under 10 pixels count as 10.
  int64_t v = (((int64_t)limit << 16) * scale) / (required > 0xA0000 ? required : 0xA0000);
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)v;
}

static int resize(void *object) {
  L *l = (L *)object;
  l->automatic = 0;
  Point origin;
  BoundingBox e;
  if (!placement(l, &origin, &e))
    return 0;
  // A client placed before it has an area (the empty box) starts at its
  // origin.
  if (e.x0 > e.x1 || e.y0 > e.y1)
    e = BoundingBox{origin.x, origin.y, origin.x, origin.y};
  int64_t wr, hr;
  requiredSize(l, &wr, &hr);
  int32_t w = pixels(wr), h = pixels(hr);
  const BoundingBox *lim = &l->limits;
  // Without a size or limits there is nothing to fit; the client only takes its required size at
  // its present corner.
  if (wr <= 0 || hr <= 0 || isEmpty(lim)) {
    Error_signalOomIfOom(moveTo(l, e.x0, e.y0, w, h));
    return 0;
  }
  int32_t lw = lim->x1 - lim->x0, lh = lim->y1 - lim->y0;
  int32_t fx = fitScale(lw, l->scaleX, wr), fy = fitScale(lh, l->scaleY, hr);
  int32_t fmin = fx < fy ? fx : fy, fmax = fx > fy ? fx : fy;
  int mode = resolveMode(l);
  int32_t sx = l->scaleX, sy = l->scaleY;
  switch (mode) {
  case UnidispFit_Width: sx = sy = fx; break;
  case UnidispFit_Height: sx = sy = fy; break;
  case UnidispFit_Page:
  case UnidispFit_PageInPlace:
  case UnidispFit_PageExtentKept: sx = sy = fmin; break;
  case UnidispFit_Stretch: sx = fx, sy = fy; break;
  case UnidispFit_Fill: sx = sy = fmax; break;
  default: break;
  }
  // The smaller fit becomes the lowest zoom step in every mode. As expToLinear rounds down, the
  // exact scale is kept beside it for zoom to use.
  if (fmin > 0) {
    l->linearMin = UnidispCommandTarget_expToLinear(fmin);
    l->minScale = fmin;
  }
  if (sx != l->scaleX || sy != l->scaleY) {
    l->scaleX = sx;
    l->scaleY = sy;
    IUnidispScaling_setScale(l->scaling, sx, sy);
    // The size measured above belongs to the old scale and must be asked for again before the
    // client is placed.
    requiredSize(l, &wr, &hr);
    w = pixels(wr);
    h = pixels(hr);
  }
  // Stepped zooming continues from the scale just fitted.
  if (l->scaleX > 0)
    l->linear = UnidispCommandTarget_expToLinear(l->scaleX);
  int32_t x0 = e.x0, y0 = e.y0;
  switch (mode) {
  case UnidispFit_Width:
  case UnidispFit_Height:
  case UnidispFit_Page:
  case UnidispFit_Stretch:
  case UnidispFit_Fill:
    // Content that fits is centred: limits 0 to 800 and width 600 give x0 = 100. Wider content
    // starts at the limit's edge.
    x0 = lw - w >= -1 ? lim->x0 + (lw - w) / 2 : lim->x0;
    y0 = lh - h >= -1 ? lim->y0 + (lh - h) / 2 : lim->y0;
    l->subX = l->subY = 0;
    break;
  case UnidispFit_PageInPlace:
  case UnidispFit_PageExtentKept:
    l->subX = l->subY = 0;
    break;
  default:
    break;
  }
  // In this mode the scale changes but the client's extent is left alone.
  if (mode != UnidispFit_PageExtentKept)
    Error_signalOomIfOom(moveTo(l, x0, y0, w, h));
  return 0;
}

/* ---- pan-zoom ------------------------------------------------------------------------ */

static void setPanLimits(void *object, const void *box) {
  L *l = (L *)object;
  BoundingBox b = box ? *(const BoundingBox *)box : BoundingBox{0, 0, 0, 0};
  IUnidispDefaultConfig *c =
      (IUnidispDefaultConfig *)UnidispClient_queryInterface(l->client, iidUnidispDefaultConfig);
  if (c) {
    // The comparison needs the old limits, so it comes before they are replaced. The callback is
    // optional and is tested first.
    if (c->notifyNoScaleDimensionsUpdate &&
        (l->fitMode == UnidispFit_Configured || l->fitMode == UnidispFit_NoScaling) &&
        !BoundingBox_eq(&b, &l->limits))
      IUnidispDefaultConfig_notifyNoScaleDimensionsUpdate(c, b.x1 - b.x0, b.y1 - b.y0);
    // In full-extent mode the box becomes the client's own extent and the stored limits stay as
    // they were.
    if (c->useFullExtentMode && IUnidispDefaultConfig_useFullExtentMode(c)) {
      Point o = {b.x0, b.y0};
      Error_signalOomIfOom(UnidispClient_Extent_moveWithOrigin(l->client, &o, &b));
      return;
    }
  }
  // A null box is stored as an empty one, which lets pan move freely and makes resize skip
  // fitting.
  l->limits = b;
}

static void setZoomOrig(void *object, int x, int y) {
  L *l = (L *)object;
  setZoomOrigin(l, x, y);
  // Clearing the flag lets the next setSensibleZoomOrigin replace this explicit origin.
  l->automatic = 0;
}

static int setZoomScale(void *object, int32_t sx, int32_t sy) {
  applyScale((L *)object, sx, sy);
  return 0;
}

static int32_t getZoomScale(void *object) { return ((L *)object)->scaleX; }

static int32_t clampAxis(int32_t d, int32_t l0, int32_t l1, int32_t a0, int32_t a1) {
  // Slack is the free room when the content is smaller than the limits. Limits 0 to 800 with
  // content 100 to 300 leave 600, so d may run from -100 to 500 and the content stays inside.
  // Content from -100 to 900 has no slack and may move by -100 to 100, so no gap opens at either
  // edge.
  int64_t slack = (int64_t)(l1 - l0) - (a1 - a0);
  if (slack < 0)
    slack = 0;
  int64_t lo = (int64_t)l1 - slack - a1, hi = slack + l0 - a0;
  // Keeps zero inside the range, so content already beyond the limits is not pulled back by a pan
  // of zero.
  if (lo > 0)
    lo = 0;
  if (hi < 0)
    hi = 0;
  int64_t v = d < lo ? lo : d;
  return (int32_t)(v > hi ? hi : v);
}

static int pan(void *object, int dx, int dy) {
  L *l = (L *)object;
  Point o;
  BoundingBox a;
  if (!isEmpty(&l->limits) && placement(l, &o, &a)) {
    dx = clampAxis(dx, l->limits.x0, l->limits.x1, a.x0, a.x1);
    dy = clampAxis(dy, l->limits.y0, l->limits.y1, a.y0, a.y1);
  }
  if (dx == 0 && dy == 0)
    return 0;
  l->automatic = 0;
  return UnidispClient_Extent_pan(l->client, dx, dy);
}

static int zoom(void *object, int32_t steps) {
  L *l = (L *)object;
  int cur = l->linear;
  int64_t target = (int64_t)cur + steps;
  // Limits bind only in the direction of travel: from 500, +32 stops at 512, but from 600, +10
  // stays at 600 instead of jumping back.
  if (steps > 0 && target > l->linearMax)
    target = l->linearMax > cur ? l->linearMax : cur;
  if (steps < 0 && target < l->linearMin)
    target = l->linearMin < cur ? l->linearMin : cur;
  if (target == cur)
    return 0;
  l->linear = (int)target;
  // At the lowest step the exact fitted scale is used, since the table value may be slightly
  // smaller.
  int32_t s = target == l->linearMin ? l->minScale : UnidispCommandTarget_linearToExp(l->linear);
  applyScale(l, s, s);
  return 0;
}

static void setFitToMode(void *object, int mode) {
  L *l = (L *)object;
  if (mode == l->fitMode)
    return;
  l->fitMode = mode;
  IUnidispDefaultConfig *c =
      (IUnidispDefaultConfig *)UnidispClient_queryInterface(l->client, iidUnidispDefaultConfig);
  if (c && c->notifyNoScaleDimensionsUpdate) {
    bool keep = mode == UnidispFit_Configured || mode == UnidispFit_NoScaling;
    IUnidispDefaultConfig_notifyNoScaleDimensionsUpdate(
        c, keep ? l->limits.x1 - l->limits.x0 : 0, keep ? l->limits.y1 - l->limits.y0 : 0);
  }
  // resize reads fitMode, so the mode is stored before this. Modes excluded here cause no refit at
  // once.
  if (mode != UnidispFit_None && mode != UnidispFit_PageExtentKept)
    Error_signalOomIfOom(UnidispClient_resize(l->client));
}

static IUnidispManMain *mainOf(L *l) {
  UnidispClient *m = managerOf(l);
  return m ? (IUnidispManMain *)UnidispClient_queryInterface(m, iidUnidispManMain) : nullptr;
}

static void setSensibleZoomOrigin(void *object) {
  L *l = (L *)object;
  if (l->automatic)
    return;
  IUnidispManMain *mm = mainOf(l);
  Point o;
  BoundingBox a;
  if (mm && placement(l, &o, &a)) {
    BoundingBox d;
    IUnidispManMain_getDisplayArea(mm, &d);
    BoundingBox_intersect(&d, &a);
    // The origin is the middle of the client's visible part: display 0 to 1000 and client 200 to
    // 1400 give x = 600.
    if (!isEmpty(&d))
      setZoomOrigin(l, (d.x0 + d.x1) / 2, (d.y0 + d.y1) / 2);
  }
  // Set even when nothing was visible, so later calls keep the present origin until the flag is
  // cleared.
  l->automatic = 1;
}

static int64_t fitAxis(int32_t limit, int32_t size, int *constrained) {
  // A box without extent on this axis puts no constraint on the scale, and the other axis decides
  // alone.
  if (size == 0)
    return 0;
  *constrained = 1;
  return ((int64_t)limit << 16) / size;
}

static void centreOnBox(void *object, const BoundingBox *box) {
  L *l = (L *)object;
  IUnidispManMain *mm = mainOf(l);
  int resolution = mm ? IUnidispManMain_getResolution(mm) : 96;
  BoundingBox b;
  Coord_docBoxToScreenBox(box, nullptr, 0, 0, resolution, &b, 0);
  int cx = 0, cy = 0;
  int64_t sx = fitAxis(l->limits.x1 - l->limits.x0, b.x1 - b.x0, &cx);
  int64_t sy = fitAxis(l->limits.y1 - l->limits.y0, b.y1 - b.y0, &cy);
  if (!cx && !cy)
    return;
  // The smaller scale is taken when both axes count, so that the whole box fits.
  int64_t s = !cx ? sy : !cy ? sx : (sx < sy ? sx : sy);
  if (s > 0x7FFFFFFF)
    s = 0x7FFFFFFF;
  IUnidispScaling_setScale(l->scaling, (int32_t)s, (int32_t)s);
  l->subX = l->subY = 0;
  int64_t w, h;
  requiredSize(l, &w, &h);
  // Puts the scaled box centre on the middle of the limits: with limits 0 to 800, box 100 to 300
  // and scale 4.0, x0 is 400 - 4 * 200 = -400.
  int64_t x0 = ((int64_t)l->limits.x0 + l->limits.x1) / 2 - s * (((int64_t)b.x0 + b.x1) / 2) / 65536;
  int64_t y0 = ((int64_t)l->limits.y0 + l->limits.y1) / 2 - s * (((int64_t)b.y0 + b.y1) / 2) / 65536;
  Error_signalOomIfOom(moveTo(l, (int32_t)x0, (int32_t)y0, pixels(w), pixels(h)));
  l->automatic = 0;
}

/* ---- accurate extent and fit-to ------------------------------------------------------ */

static void getAccExtent(void *object, int64_t *out) {
  L *l = (L *)object;
  BoundingBox e = {0, 0, 0, 0};
  UnidispClient_getExtent(l->client, &e);
  // Joins pixel and fraction again: -1 and -0x8000 give -1.5 pixels.
  out[0] = (int64_t)e.x0 * 65536 + l->subX;
  out[1] = (int64_t)e.y0 * 65536 + l->subY;
  out[2] = out[0] + l->refWidth;
  out[3] = out[1] + l->refHeight;
}

static void setConfigMode(void *object, int mode) { ((L *)object)->fitConfig = mode; }

/* ---- installation -------------------------------------------------------------------- */

static void *layerQuery(void *object, UnidispIid iid) {
  L *l = (L *)object;
  if (iid == iidUnidispPanzoom)
    return &l->panzoom;
  if (iid == iidUnidispFitTo)
    return &l->fitTo;
  if (iid == iidUnidispChangeable)
    return &l->changeable;
  if (iid == iidUnidispAccurateExtent)
    return &l->accurateExtent;
  return l->content.queryInterface(l->content.object, iid);
}

static void layerDestroy(void *object) {
  L *l = (L *)object;
  // The former self is destroyed before l, which holds the copied record. The client record itself
  // is not freed here.
  if (l->content.destroy)
    l->content.destroy(l->content.object);
  Pal_Mem_free(l);
}

int UnidispCommandTargetDefault_initialise(UnidispClient *client, void *data) {
  IUnidispScaling *scaling =
      (IUnidispScaling *)UnidispClient_queryInterface(client, iidUnidispScaling);
  if (!scaling)
    return 8;
  L *l = (L *)Pal_Mem_calloc(1, sizeof(L));
  if (!l)
    return 1;
  l->data = data;
  l->client = client;
  l->scaling = scaling;
  // Scale 1.0 matches the zeroed linear position. The initial zoom range of -384 to 512 steps runs
  // from 1/8 to 16 times. The zeroed limits are empty, so panning is unrestricted until limits are
  // set.
  l->scaleX = l->scaleY = 0x10000;
  l->linearMin = -384;
  l->linearMax = 512;
  l->minScale = UnidispCommandTarget_linearToExp(-384);
  l->changeable = {l, resize, resize};
  l->panzoom = {l,   setPanLimits, setZoomOrig,           setZoomScale, getZoomScale,
                pan, zoom,         setFitToMode,          setSensibleZoomOrigin, centreOnBox};
  l->accurateExtent = {l, getAccExtent};
  l->fitTo = {l, setConfigMode};
  // Must be copied before the three members below are overwritten, or queries passed on by
  // layerQuery would come back to it without end.
  l->content = *client;
  l->content.placement = nullptr;
  client->object = l;
  client->queryInterface = layerQuery;
  client->destroy = layerDestroy;
  return 0;
}
