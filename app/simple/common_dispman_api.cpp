// The framework's display configuration and its facade and view wrappers.
#include "app/simple/common_dispman_api.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/properties/pal_properties.h"

// Routes display calls through function pointers, so callers need not know which set-up is behind
// them. An enable function stores a create function in the configuration, CommonDispman_create
// calls it to obtain a facade, and the later wrappers forward to the ops slots of that facade or
// of a document view.
void CommonDispman_FnTable_enableUnidisp(SimpleApp_DisplayConfig *config) {
  config->word0 = config->word1 = 0;
  config->create = CommonDispman_Unidisp_create;
}

// Leaves rest as it was, so memory that has not been cleared needs
// SimpleApp_DisplayConfig_enableShared instead.
void CommonDispman_FnTable_enableShared(SimpleApp_DisplayConfig *config) {
  config->word0 = config->word1 = 0;
  config->create = CommonDispman_Shared_create;
}

void SimpleApp_DisplayConfig_enableUnidisp(SimpleApp_DisplayConfig *config) {
  // Clearing must come first: done afterwards it would wipe the create pointer, and
  // CommonDispman_create would answer 19.
  memset(config, 0, sizeof *config);
  CommonDispman_FnTable_enableUnidisp(config);
}

void SimpleApp_DisplayConfig_enableShared(SimpleApp_DisplayConfig *config) {
  memset(config, 0, sizeof *config);
  CommonDispman_FnTable_enableShared(config);
}

// ctx must not be null, as its properties are read here. The default splits into 0x80 for red,
// green and blue and 0xff for alpha: an opaque mid grey.
uint32_t SimpleApp_getBackgroundColour(Kelda_Context *ctx) {
  return Pal_Properties_getInt(ctx, ctx->properties, "FV_bgColour", 0x808080ffu);
}

int CommonDispman_create(const SimpleApp_DisplayConfig *config,
                         const CommonDispman_SharedConfig *shared, Kelda_Context *ctx,
                         Kelda_Screen *screen, uint32_t colour, CommonDispman **facade) {
  // Cleared before the checks, so a caller that gets 19 for a missing create function holds null
  // and not an old pointer.
  if (facade != nullptr) *facade = nullptr;
  if (config == nullptr || config->create == nullptr || facade == nullptr) return 19;
  return config->create(ctx, shared, screen, colour, facade);
}

// Serves facades and views alike, since both keep their pointers in ops. The null test comes
// first, so ops is not read through a null f. The expansion uses f twice, so pass a plain
// variable, not an expression with side effects.
#define SLOT(f, slot) ((f) != nullptr && (f)->ops.slot != nullptr)

void CommonDispman_destroy(CommonDispman *f) {
  if (SLOT(f, destroy)) f->ops.destroy(f);
}
int CommonDispman_fullUpdate(CommonDispman *f) { return SLOT(f, fullUpdate) ? f->ops.fullUpdate(f) : 0; }
int CommonDispman_setVisible(CommonDispman *f, int flag) {
  return SLOT(f, setVisible) ? f->ops.setVisible(f, flag) : 0;
}
int CommonDispman_getVisible(CommonDispman *f) { return SLOT(f, getVisible) ? f->ops.getVisible(f) : 0; }
int CommonDispman_setDrawRotation(CommonDispman *f, int rotation) {
  return SLOT(f, setDrawRotation) ? f->ops.setDrawRotation(f, rotation) : 0;
}
int CommonDispman_createDocView(CommonDispman *f, Edr *doc, UnidispDocView **view) {
  // A missing slot answers 0 without writing the output, so clearing it first keeps a stale view
  // from being used.
  if (view != nullptr) *view = nullptr;
  return SLOT(f, createDocView) ? f->ops.createDocView(f, doc, view) : 0;
}
int CommonDispman_findDocAtScreenPoint(CommonDispman *f, int x, int y, Edr **doc, Point *docPoint) {
  return SLOT(f, findDocAtScreenPoint) ? f->ops.findDocAtScreenPoint(f, x, y, doc, docPoint) : 0;
}
int CommonDispman_findObjectAtScreenPoint(CommonDispman *f, Edr_Object **obj, Edr **doc,
                                          Point *docPoint, BoundingBox *box,
                                          Wasp_Transform *transform, int32_t *textOffset,
                                          int *after, int x, int y, uint32_t flags) {
  if (!SLOT(f, findObjectAtScreenPoint)) {
    // Only obj is cleared when the slot is absent; doc, docPoint, box and the other outputs keep
    // the caller's values.
    if (obj != nullptr) *obj = nullptr;
    return 0;
  }
  // The slot takes one more pointer than this wrapper, between docPoint and box, and gets null for
  // it.
  return f->ops.findObjectAtScreenPoint(f, obj, doc, docPoint, nullptr, box, transform, textOffset,
                                        after, x, y, flags);
}
void CommonDispman_startAtomicUpdate(CommonDispman *f) {
  if (SLOT(f, startAtomicUpdate)) f->ops.startAtomicUpdate(f);
}
void CommonDispman_stopAtomicUpdate(CommonDispman *f) {
  if (SLOT(f, stopAtomicUpdate)) f->ops.stopAtomicUpdate(f);
}

void CommonDocView_destroy(UnidispDocView *v) {
  if (SLOT(v, destroy)) v->ops.destroy(v);
}
void CommonDocView_pan(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly) {
  if (SLOT(v, pan)) v->ops.pan(v, dx, dy, arg, kind, extentOnly);
}
void CommonDocView_setZoom(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind,
                           int keepSuspended, int notify) {
  if (SLOT(v, setZoom)) v->ops.setZoom(v, zoom, ox, oy, kind, keepSuspended, notify);
}
int32_t CommonDocView_getZoom(UnidispDocView *v) { return SLOT(v, getZoom) ? v->ops.getZoom(v) : 1; }
void CommonDocView_setPanLimits(UnidispDocView *v, const BoundingBox *box) {
  if (SLOT(v, setPanLimits)) v->ops.setPanLimits(v, box);
}
void CommonDocView_getPageBoundingBox(UnidispDocView *v, BoundingBox *box) {
  if (SLOT(v, getPageBoundingBox)) v->ops.getPageBoundingBox(v, box);
}
// Without a slot the answer is 0 and out is not written.
int CommonDocView_convertPointDocToScreen(UnidispDocView *v, Edr *doc, const Point *in, Point *out) {
  return SLOT(v, convertPointDocToScreen) ? v->ops.convertPointDocToScreen(v, doc, in, out) : 0;
}
int CommonDocView_convertPointScreenToDoc(UnidispDocView *v, Edr *doc, const Point *in, Point *out) {
  return SLOT(v, convertPointScreenToDoc) ? v->ops.convertPointScreenToDoc(v, doc, in, out) : 0;
}
int CommonDocView_setFlowMode(UnidispDocView *v, int mode, int32_t parameter) {
  return SLOT(v, setFlowMode) ? v->ops.setFlowMode(v, mode, parameter) : 0;
}
void CommonDocView_setFontSize(UnidispDocView *v, int32_t size) {
  if (SLOT(v, setFontSize)) v->ops.setFontSize(v, size);
}
int32_t CommonDocView_getFontSize(UnidispDocView *v) {
  return SLOT(v, getFontSize) ? v->ops.getFontSize(v) : 0;
}
