#include "app/explorer/explorer/timeline.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_mathpath.h"
#include "ui/ue2/base/ue2_property_function.h"

namespace {

enum { BadArgument = 8 };

UE2ClientContext *clientOf(UE2Application *app) { return app != nullptr ? app->client : nullptr; }

void destroyTables(TimeLine *t) {
  UE2PropertyFunctionTable_destroy(t->positions);
  UE2PropertyFunctionTable_destroy(t->captions);
  UE2PropertyFunctionTable_destroy(t->twoBand);
  UE2PropertyFunctionTable_destroy(t->oneBand);
  t->positions = t->captions = t->twoBand = t->oneBand = nullptr;
}

bool fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A divisor of less than one pixel (a band of a very low panel) counts as
// one, so that the item counts stay finite.
int64_t atLeastOne(int64_t v) { return v < 1 ? 1 : v; }

// The numbers of the layout, all in 64 bits; false when one does not fit
// the 32-bit tables.
struct Layout {
  int64_t first;
  int64_t count[4], centre[4], scale[4], exitX[4];
  int64_t lower[4], upper[4];
  int64_t displayCount;
};

bool computeLayout(int64_t W, int64_t H, int64_t iw, int64_t ih, Layout *L) {
  bool landscape = H < W;
  L->first = landscape ? -2 : -1;
  int64_t B0 = landscape ? -4 : -2;
  int64_t l = landscape ? 85 : 100; // height factor
  int64_t h = landscape ? 100 : 66; // width factor

  int64_t height[4];
  height[0] = H * 15 / 100;
  height[1] = H / 5;
  height[2] = H * 27 / 100;
  height[3] = H - height[0] - height[1] - height[2];
  L->centre[0] = H * 15 / 200;
  L->centre[1] = height[0] + height[1] / 2;
  L->centre[2] = height[0] + height[1] + H * 27 / 200;
  L->centre[3] = height[0] + height[1] + height[2] + height[3] / 2;

  int64_t slot[4];
  L->count[3] = 2 * (W / atLeastOne(h * height[3] / 100)) + 1;
  slot[3] = 2 * W / L->count[3];
  for (int band = 2; band >= 0; band--) {
    int64_t per = atLeastOne(h * height[band] / 100);
    int64_t k = (W + per - 1) / per;
    L->count[band] = 2 * k + 2;
    slot[band] = k != 0 ? W / k : -1;
  }
  for (int band = 0; band < 4; band++) {
    int64_t w = slot[band];
    int64_t sx = w * 65536 / iw;
    int64_t sy = (l * height[band] / 100) * 65536 / ih;
    L->scale[band] = sx < sy ? sx : sy;
    // Where sx and sy agree the two forms give the same x; taking -w there
    // also covers sx = 0.
    L->exitX[band] = sx <= sy ? -w : -(w * sy / sx);
  }

  int64_t B = L->count[3] + B0;
  int64_t F = L->count[1] + L->count[2] + B;
  L->lower[3] = (L->first - 1) * 63356;
  L->upper[3] = B * 0x8000;
  L->lower[2] = B * 0x8000 + 1;
  L->upper[2] = (L->count[2] + B) * 0x8000;
  L->lower[1] = (L->count[2] + B) * 0x8000 + 1;
  L->upper[1] = F * 0x8000;
  L->lower[0] = F * 0x8000 + 1;
  L->upper[0] = (F + L->count[0]) * 0x8000;
  L->displayCount = (L->count[0] + L->count[1] + L->count[2] + B + 1) >> 1;

  // Every value that goes into a table or the record must fit.
  for (int band = 0; band < 4; band++)
    if (!fits(L->count[band]) || !fits(L->centre[band]) || !fits(L->scale[band]) || !fits(L->exitX[band]) ||
        !fits(L->lower[band]) || !fits(L->upper[band]))
      return false;
  return fits(L->displayCount);
}

UE2Error *makeTable(UE2Application *app, int32_t columns, int32_t rows, const int32_t *properties,
                    const int32_t *values, UE2PropertyFunctionTable **out) {
  UE2Error *e = UE2PropertyFunctionTable_create(app, columns, rows, out);
  for (int32_t c = 0; e == nullptr && c < columns; c++)
    e = UE2PropertyFunctionTable_setColumnPropertyType(*out, c, properties[c]);
  for (int32_t r = 0; e == nullptr && r < rows; r++)
    for (int32_t c = 0; e == nullptr && c < columns; c++)
      e = UE2PropertyFunctionTable_setElement(*out, r, c, values[r * columns + c]);
  return e;
}

UE2Error *createPropFunc(TimeLine *t) {
  Layout L = {};
  if (!computeLayout(t->width, t->height, t->itemWidth, t->itemHeight, &L))
    return UE2Error_createErrorNum(clientOf(t->application), BadArgument);

  t->firstPosition = (int32_t)L.first;
  t->displayCount = (int32_t)L.displayCount;
  for (int band = 0; band < 4; band++) {
    t->count[band] = (int32_t)L.count[band];
    t->centre[band] = (int32_t)L.centre[band];
    t->scale[band] = (int32_t)L.scale[band];
    t->exitX[band] = (int32_t)L.exitX[band];
    t->lower[band] = (int32_t)L.lower[band];
    t->upper[band] = (int32_t)L.upper[band];
  }

  const int32_t W = t->width, y1 = t->captionYFar, y2 = t->captionYNear;
  const int32_t *lo = t->lower, *up = t->upper, *cy = t->centre, *s = t->scale, *ex = t->exitX;
  const int32_t before = -0x18000; // -1.5: ahead of the first child shown

  static const int32_t positionColumns[6] = {49, 0, 1, 4, 5, 48};
  const int32_t positions[8 * 6] = {
      lo[3], W,     cy[3], s[3], s[3], 180, //
      up[3], ex[3], cy[3], s[3], s[3], 180, //
      lo[2], W,     cy[2], s[2], s[2], 200, //
      up[2], ex[2], cy[2], s[2], s[2], 219, //
      lo[1], W,     cy[1], s[1], s[1], 220, //
      up[1], ex[1], cy[1], s[1], s[1], 239, //
      lo[0], W,     cy[0], s[0], s[0], 240, //
      up[0], ex[0], cy[0], s[0], s[0], 255, //
  };
  static const int32_t captionColumns[3] = {49, 9, 1};
  const int32_t captions[5 * 3] = {
      before, 255, y2, up[3], 255, y2, lo[2], 255, y1, up[2], 255, y1, lo[1], 0, y1,
  };
  static const int32_t fadeColumns[2] = {49, 9};
  const int32_t twoBand[3 * 2] = {before, 255, up[2], 255, lo[1], 0};
  const int32_t oneBand[3 * 2] = {before, 255, up[3], 255, lo[2], 0};

  UE2Error *e = makeTable(t->application, 6, 8, positionColumns, positions, &t->positions);
  if (e == nullptr) e = makeTable(t->application, 3, 5, captionColumns, captions, &t->captions);
  if (e == nullptr) e = makeTable(t->application, 2, 3, fadeColumns, twoBand, &t->twoBand);
  if (e == nullptr) e = makeTable(t->application, 2, 3, fadeColumns, oneBand, &t->oneBand);
  if (e != nullptr) destroyTables(t);
  return e;
}

// The record's operations, reached through the layout head.
void destroyLayout(MathpathPath *record) { TimeLine_destroy((TimeLine *)record); }
UE2Error *setupLayout(MathpathPath *record, UE2MathPath *path) { return TimeLine_setupPanel((TimeLine *)record, path); }

bool badSizes(int32_t W, int32_t H, int32_t iw, int32_t ih) { return W < 1 || H < 1 || iw < 1 || ih < 1; }

} // namespace

void TimeLine_destroy(TimeLine *t) {
  if (t == nullptr) return;
  destroyTables(t);
  Pal_Mem_free(t);
}

UE2Error *TimeLine_setupPanel(TimeLine *t, UE2MathPath *path) {
  if (t == nullptr || path == nullptr) return UE2Error_createErrorNum(clientOf(t ? t->application : nullptr), BadArgument);
  UE2Error *e = UE2MathPath_setDisplayRange(path, t->firstPosition - 1, t->displayCount);
  if (e == nullptr) e = UE2MathPath_setType(path, 0x4000000A);
  if (e == nullptr) e = UE2MathPath_setDragMargins(path, 0x10000, 0x10000);
  if (e == nullptr) e = UE2MathPath_setSettleAnimationType(path, 1, 36);
  if (e == nullptr) e = UE2MathPath_setSettleAnimationDuration(path, 300);
  if (e == nullptr) e = UE2PropertyFunctionTable_attachToChildren(t->positions, &path->panel.control);
  if (e == nullptr) e = UE2MathPath_setInputSettings(path, 0, -19660);
  return e;
}

UE2Error *TimeLine_createTimeLine(UE2Application *application, int32_t W, int32_t H, int32_t iw, int32_t ih,
                                  int32_t captionYFar, int32_t captionYNear, TimeLine **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr || badSizes(W, H, iw, ih))
    return UE2Error_createErrorNum(clientOf(application), BadArgument);
  TimeLine *t = (TimeLine *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return UE2Error_createOutOfMemory(application->client);
  t->destroy = destroyLayout;
  t->setupPanel = setupLayout;
  t->application = application;
  t->width = W;
  t->height = H;
  t->itemWidth = iw;
  t->itemHeight = ih;
  t->captionYFar = captionYFar;
  t->captionYNear = captionYNear;
  if (UE2Error *e = createPropFunc(t)) {
    TimeLine_destroy(t);
    return e;
  }
  *out = t;
  return nullptr;
}

UE2Error *TimeLine_create(UE2Application *application, int32_t W, int32_t H, int32_t iw, int32_t ih,
                          TimeLine **out) {
  int64_t far = (int64_t)ih * 8 / 10, near = (int64_t)ih * 9 / 10;
  return TimeLine_createTimeLine(application, W, H, iw, ih, (int32_t)far, (int32_t)near, out);
}

UE2Error *TimeLine_adjust(TimeLine *t, int32_t W, int32_t H, int32_t iw, int32_t ih, int32_t captionYFar,
                          int32_t captionYNear) {
  if (t == nullptr) return UE2Error_createErrorNum(nullptr, BadArgument);
  if (t->width == W && t->height == H && t->itemWidth == iw && t->itemHeight == ih &&
      t->captionYFar == captionYFar && t->captionYNear == captionYNear)
    return nullptr;
  if (badSizes(W, H, iw, ih)) return UE2Error_createErrorNum(clientOf(t->application), BadArgument);
  TimeLine next = *t;
  next.positions = next.captions = next.twoBand = next.oneBand = nullptr;
  next.width = W;
  next.height = H;
  next.itemWidth = iw;
  next.itemHeight = ih;
  next.captionYFar = captionYFar;
  next.captionYNear = captionYNear;
  if (UE2Error *e = createPropFunc(&next)) return e;
  destroyTables(t);
  *t = next;
  return nullptr;
}

UE2Error *TimeLine_getPropFuncs(TimeLine *t, UE2PropertyFunctionTable **captionTable,
                                UE2PropertyFunctionTable **twoBandTable, UE2PropertyFunctionTable **oneBandTable) {
  if (t == nullptr) return UE2Error_createErrorNum(nullptr, BadArgument);
  if (captionTable != nullptr) *captionTable = t->captions;
  if (twoBandTable != nullptr) *twoBandTable = t->twoBand;
  if (oneBandTable != nullptr) *oneBandTable = t->oneBand;
  return nullptr;
}

UE2Error *TimeLine_getBandForControl(TimeLine *t, UE2Control *control, int32_t *band) {
  if (band != nullptr) *band = TimeLine_BandNone;
  if (t == nullptr || control == nullptr || band == nullptr)
    return UE2Error_createErrorNum(clientOf(t ? t->application : nullptr), BadArgument);
  int32_t p = 0;
  if (UE2Error *e = UE2Control_getProperty(control, 49, &p)) return e;
  if (p > t->upper[0]) {
    *band = 0;
    return nullptr;
  }
  for (int32_t b = 0; b < 4; b++)
    if (t->lower[b] <= p && p <= t->upper[b]) {
      *band = b;
      return nullptr;
    }
  *band = 3;
  return nullptr;
}
