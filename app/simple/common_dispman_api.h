// The application framework's side of the display facade: the display
// configuration that chooses the facade's set-up (its own tree over the
// host screen, or the embedder's shared one), and wrappers that call the
// facade's and the document view's operation slots by name. A wrapper with
// a null facade or view, or a slot that is not there, does nothing and
// answers 0 (CommonDocView_getZoom answers 1).
#pragma once

#include <stdint.h>

#include "libraries/docview/common_dispman.h"
#include "libraries/docview/doc_view.h"

typedef int (*CommonDispman_CreateFn)(struct Kelda_Context *ctx,
                                      const CommonDispman_SharedConfig *shared,
                                      struct Kelda_Screen *screen, uint32_t colour,
                                      CommonDispman **facade);

// Nine words, cleared before an enable function fills it; word 2 is the
// create function.
typedef struct SimpleApp_DisplayConfig {
  intptr_t word0, word1;
  CommonDispman_CreateFn create;
  intptr_t rest[6];
} SimpleApp_DisplayConfig;

void CommonDispman_FnTable_enableUnidisp(SimpleApp_DisplayConfig *config);
void CommonDispman_FnTable_enableShared(SimpleApp_DisplayConfig *config);
// Clear the configuration, then enable.
void SimpleApp_DisplayConfig_enableUnidisp(SimpleApp_DisplayConfig *config);
void SimpleApp_DisplayConfig_enableShared(SimpleApp_DisplayConfig *config);

// The framework's background colour setting "FV_bgColour" (0xRRGGBBAA),
// 0x808080ff by default.
uint32_t SimpleApp_getBackgroundColour(struct Kelda_Context *ctx);

// Calls the configuration's create function; 19 without one (*facade null).
int CommonDispman_create(const SimpleApp_DisplayConfig *config,
                         const CommonDispman_SharedConfig *shared, struct Kelda_Context *ctx,
                         struct Kelda_Screen *screen, uint32_t colour, CommonDispman **facade);

void CommonDispman_destroy(CommonDispman *f);
int CommonDispman_fullUpdate(CommonDispman *f);
int CommonDispman_setVisible(CommonDispman *f, int flag);
int CommonDispman_getVisible(CommonDispman *f);
int CommonDispman_setDrawRotation(CommonDispman *f, int rotation);
int CommonDispman_createDocView(CommonDispman *f, struct Edr *doc, UnidispDocView **view);
int CommonDispman_findDocAtScreenPoint(CommonDispman *f, int x, int y, struct Edr **doc,
                                       Point *docPoint);
// The finder without its laid-out-object output.
int CommonDispman_findObjectAtScreenPoint(CommonDispman *f, struct Edr_Object **obj,
                                          struct Edr **doc, Point *docPoint, BoundingBox *box,
                                          Wasp_Transform *transform, int32_t *textOffset,
                                          int *after, int x, int y, uint32_t flags);
void CommonDispman_startAtomicUpdate(CommonDispman *f);
void CommonDispman_stopAtomicUpdate(CommonDispman *f);

void CommonDocView_destroy(UnidispDocView *v);
void CommonDocView_pan(UnidispDocView *v, int dx, int dy, intptr_t arg, int kind, int extentOnly);
void CommonDocView_setZoom(UnidispDocView *v, int32_t zoom, int ox, int oy, int kind,
                           int keepSuspended, int notify);
int32_t CommonDocView_getZoom(UnidispDocView *v);
void CommonDocView_setPanLimits(UnidispDocView *v, const BoundingBox *box);
void CommonDocView_getPageBoundingBox(UnidispDocView *v, BoundingBox *box);
int CommonDocView_convertPointDocToScreen(UnidispDocView *v, struct Edr *doc, const Point *in,
                                          Point *out);
int CommonDocView_convertPointScreenToDoc(UnidispDocView *v, struct Edr *doc, const Point *in,
                                          Point *out);
int CommonDocView_setFlowMode(UnidispDocView *v, int mode, int32_t parameter);
void CommonDocView_setFontSize(UnidispDocView *v, int32_t size);
int32_t CommonDocView_getFontSize(UnidispDocView *v);
