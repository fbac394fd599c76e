// Controls as layout elements: the element table, constraints, and the
// layout feature words.
#include "ui/controls/base/control_layout.h"

#include <string.h>

#include <type_traits>

#include "libraries/display/client.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/enumerator.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/panels/panel.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/layout/layout_properties.h"

// The camera is copied as bytes: it must stay a record of plain numbers.
static_assert(std::is_trivially_copyable_v<Camera> &&
                  sizeof(Camera) == 3 * sizeof(Matrix) + sizeof(Vector) + 4 * sizeof(int32_t),
              "the camera record holds numbers only");

static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

static UIControl_ControlLayout *L(LayoutElement *e) { return (UIControl_ControlLayout *)e; }
static UIControl_Control *C(LayoutElement *e) { return e ? L(e)->owner : nullptr; }

/* ---- the element operations -------------------------------------------------------------- */

static int getDimension(LayoutElement *e, LayoutPair *out) {
  out->x = C(e)->width;
  out->y = C(e)->height;
  return 0;
}
static int setDimension(LayoutElement *e, const LayoutPair *size) {
  UIControl_Control *c = C(e);
  if (c->width != size->x || c->height != size->y)
    ignoreOom(UIControl_Control_setDimensions(c, size->x, size->y));
  return 0;
}
static int getTranslation(LayoutElement *e, LayoutPair *out) {
  out->x = C(e)->x;
  out->y = C(e)->y;
  return 0;
}
static int setTranslation(LayoutElement *e, const LayoutPair *position) {
  Animatee *a = nullptr;
  int err = UIControl_Control_Animation_getAnimatee(C(e), &a);
  if (err) {
    ignoreOom(err);
    return err;
  }
  Animatee_sendMessage(a, (uint32_t)Animatee_X | Animatee_Batch, position->x, 0);
  Animatee_sendMessage(a, Animatee_Y, position->y, 0);
  Animatee_destroy(a);
  return 0;
}
static int getScale(LayoutElement *e, LayoutPair *out) {
  UIControl_Control_getScale(C(e), &out->x, &out->y);
  return 0;
}
static int setScale(LayoutElement *e, const LayoutPair *scale) {
  UIControl_Control_setScale(C(e), scale->x, scale->y);
  return 0;
}
static int getRotation(LayoutElement *e, LayoutPair *out) {
  uint32_t degrees = 0;
  UIControl_Control_getRotation(C(e), &degrees);
  out->x = (int32_t)degrees;
  out->y = 0;
  return 0;
}
static int setRotation(LayoutElement *e, int32_t angle) {
  UIControl_Control_setRotation(C(e), (uint16_t)angle);
  return 0;
}
static int getHighlight(LayoutElement *e, int32_t *out) {
  *out = C(e)->highlightOpacity;
  return 0;
}
static int setHighlight(LayoutElement *e, int32_t level) {
  UIControl_Control_Internal_setHighlight(C(e), level, 0);
  return 0;
}
static int getSize(LayoutElement *e, LayoutPair *out) { return getDimension(e, out); }
static int hitTest(LayoutElement *, const LayoutPair *) { return 0; }
static int getVisibility(LayoutElement *e) { return (C(e)->flags & UIControl_Flag_Visible) != 0; }
static int setVisibility(LayoutElement *e, int visible) {
  ignoreOom(UIControl_Control_setVisible(C(e), visible));
  return 0;
}
static int getEnabled(LayoutElement *e) { return (C(e)->flags & UIControl_Flag_Enabled) != 0; }
static int setEnabled(LayoutElement *e, int enabled) {
  UIControl_Control_setEnabled(C(e), enabled);
  return 0;
}
static int getAlpha(LayoutElement *e) { return UIControl_Control_getAlpha(C(e)); }
static int setAlpha(LayoutElement *e, int alpha) {
  UIControl_Control_setAlpha(C(e), alpha);
  return 0;
}
static int32_t getZ(LayoutElement *e) { return UIControl_Control_getZ(C(e)); }
static int setZ(LayoutElement *e, int32_t z) {
  UIControl_Control_setZ(C(e), z);
  return 0;
}
static int getOrigin(LayoutElement *e, LayoutPair *out) {
  UIControl_Control_getOrigin(C(e), &out->x, &out->y);
  return 0;
}

int ControlLayout_setAnimationProperty(LayoutElement *e, int property, int32_t value) {
  Animatee *a = nullptr;
  int err = UIControl_Control_Animation_getAnimatee(C(e), &a);
  if (err) {
    ignoreOom(err);
    return err;
  }
  Animatee_sendMessage(a, (uint32_t)property, value, 0);
  Animatee_destroy(a);
  return 0;
}

static LayoutManagerData *getManagerData(LayoutElement *e) {
  return (LayoutManagerData *)C(e)->layoutManagerData;
}
static int setManagerData(LayoutElement *e, LayoutManagerData *data) {
  UIControl_Control *c = C(e);
  LayoutManagerData *old = (LayoutManagerData *)c->layoutManagerData;
  c->layoutManagerData = data;
  if (old && old != data && old->destroy)
    old->destroy(old);
  return 0;
}
static int addProperty(LayoutElement *e, LayoutProperty *p) {
  return LayoutProperties_addProperty(L(e)->properties, p);
}
static int removeProperty(LayoutElement *e, LayoutProperty *p) {
  return LayoutProperties_removeProperty(L(e)->properties, p);
}
static int foreachProperty(LayoutElement *e, LayoutProperties_Fn fn, const LayoutProperty *filter,
                           void *data) {
  return LayoutProperties_foreach(L(e)->properties, fn, filter, data);
}
static int getProperties(LayoutElement *e, const LayoutProperty *filter, Enumerator **out) {
  return LayoutProperties_getProperties(L(e)->properties, filter, out);
}
static int enableProperties(LayoutElement *e, const LayoutProperty *filter) {
  return LayoutProperties_enableProperties(L(e)->properties, filter);
}
static int disableProperties(LayoutElement *e, const LayoutProperty *filter) {
  return LayoutProperties_disableProperties(L(e)->properties, filter);
}
static int queryProperties(LayoutElement *e, const LayoutProperty *filter) {
  return LayoutProperties_queryProperties(L(e)->properties, filter);
}

// 3D attributes: the control's 3D node (inside a panel in 3D mode); without
// one the identity, zero bounds and no camera are reported.
static int getMatrix3D(LayoutElement *e, void *out) {
  Scene3D_Node *n = (Scene3D_Node *)C(e)->node3d;
  if (n)
    *(Matrix *)out = n->local;
  else
    Matrix_setIdentityMatrix((Matrix *)out);
  return 0;
}
static int setMatrix3D(LayoutElement *e, const void *matrix) {
  ignoreOom(UIControl_Control_setLocalMatrix3D(C(e), (const Matrix *)matrix));
  return 0;
}
static Camera *cameraOf(UIControl_Control *c) {
  if (!c->client || !UnidispClient_queryInterface(c->client, iidUnidispCamera3D))
    return nullptr;
  return (Camera *)UnidispClient_getCamera3D(c->client);
}
static int getCamera3D(LayoutElement *e, void *out) {
  Camera *camera = cameraOf(C(e));
  if (camera)
    memcpy(out, camera, sizeof(Camera));
  else
    memset(out, 0, sizeof(Camera));
  return 0;
}
static int setCamera3D(LayoutElement *e, const void *in) {
  UIControl_Control *c = C(e);
  Camera *camera = cameraOf(c);
  if (camera) {
    memcpy(camera, in, sizeof(Camera));
    UIControl_Control_Internal_unidispUpdateClient3d(c);
  }
  return 0;
}
static int getLocalBounds3D(LayoutElement *e, void *out) {
  Scene3D_Node *n = (Scene3D_Node *)C(e)->node3d;
  *(BoundingBox3D *)out = n ? n->bounds : *BoundingBox3D_getZero();
  return 0;
}

static constexpr LayoutElement_Methods elementMethods = {
    getDimension,     setDimension,   getTranslation,   setTranslation,
    getScale,         setScale,       getRotation,      setRotation,
    getHighlight,     setHighlight,   getSize,          getSize,
    getSize,          hitTest,        getVisibility,    setVisibility,
    getEnabled,       setEnabled,     getAlpha,         setAlpha,
    getZ,             setZ,           getOrigin,        ControlLayout_setAnimationProperty,
    getManagerData,   setManagerData, addProperty,      removeProperty,
    foreachProperty,  getProperties,  enableProperties, disableProperties,
    queryProperties,  getMatrix3D,    setMatrix3D,      getCamera3D,
    setCamera3D,      getLocalBounds3D};

// The panels' table: the element operations, then the container's.
static int getDirection(LayoutContainer *k, int *out) {
  *out = ((UIControl_PanelLayout *)k)->direction;
  return 0;
}
static int setDirection(LayoutContainer *k, int direction) {
  ((UIControl_PanelLayout *)k)->direction = direction;
  return 0;
}
extern const LayoutContainer_Methods UIControl_PanelLayout_methods;
const LayoutContainer_Methods UIControl_PanelLayout_methods = {
    elementMethods,          PanelLayout_layout,    PanelLayout_layoutElement,
    PanelLayout_getLayoutManager, PanelLayout_setLayoutManager, getDirection,
    setDirection,            PanelLayout_getNumElements, PanelLayout_foreach,
    PanelLayout_getEnumerator};


/* ---- creation ---------------------------------------------------------------------------- */

int UIControl_Control_Layout_Internal_init(UIControl_ControlLayout *layout,
                                           UIControl_Control *control) {
  if (!layout->methods)
    layout->methods = &elementMethods;
  layout->owner = control;
  control->layoutProperties = layout;
  return 0;
}

int UIControl_Control_Layout_Internal_create(UIControl_Control *c) {
  if (!c)
    return 8;
  UIControl_ControlLayout *layout =
      (UIControl_ControlLayout *)Pal_Mem_calloc(1, sizeof(UIControl_ControlLayout));
  if (!layout)
    return 1;
  int err = LayoutProperties_create(c->context->engine, &layout->properties);
  if (err) {
    Pal_Mem_free(layout);
    return err;
  }
  return UIControl_Control_Layout_Internal_init(layout, c);
}

void UIControl_Control_Layout_Internal_destroy(void *object) {
  UIControl_ControlLayout *layout = (UIControl_ControlLayout *)object;
  if (!layout)
    return;
  LayoutProperties_destroy(layout->properties);
  Pal_Mem_free(layout);
}

LayoutElement *UIControl_Control_getLayoutElement(UIControl_Control *c) {
  return c ? (LayoutElement *)c->layoutProperties : nullptr;
}

/* ---- constraints ------------------------------------------------------------------------- */

static int addValueConstraint(UIControl_Control *c, int kind, LayoutValue value) {
  LayoutElement *e = UIControl_Control_getLayoutElement(c);
  if (!e)
    return 8;
  LayoutProperty *p = nullptr;
  int err = LayoutProperties_createValueConstraint(kind, &value, &p);
  if (err)
    return err;
  err = e->methods->addProperty(e, p);
  if (err)
    LayoutProperties_destroyProperty(p);
  return err;
}

int UIControl_Control_Layout_Internal_addNumberConstraint(UIControl_Control *c, int kind,
                                                          int32_t value) {
  return addValueConstraint(c, kind, LayoutValue_number(value));
}
int UIControl_Control_Layout_Internal_addScaleConstraint(UIControl_Control *c, int kind,
                                                         int32_t scale) {
  return addValueConstraint(c, kind, LayoutValue_scale(scale));
}
int UIControl_Control_addConstraint(UIControl_Control *c, int kind, int32_t value) {
  return UIControl_Control_Layout_Internal_addNumberConstraint(c, kind, value);
}
int UIControl_Control_addPercentageConstraint(UIControl_Control *c, int kind, int32_t percent) {
  int32_t p = (int16_t)(percent & 0xFFFF);
  return UIControl_Control_Layout_Internal_addScaleConstraint(c, kind, p * 65536 / 100);
}

typedef int (*FilterOp)(LayoutElement *e, const LayoutProperty *filter);

static int withFilter(UIControl_Control *c, int kind, FilterOp op, int *result) {
  LayoutElement *e = UIControl_Control_getLayoutElement(c);
  if (!e)
    return 8;
  LayoutProperty *filter = nullptr;
  int err = LayoutProperties_createFilter(kind, e, &filter);
  if (err)
    return err;
  *result = op(e, filter);
  LayoutProperties_destroyProperty(filter);
  return 0;
}

int UIControl_Control_queryConstraints(UIControl_Control *c, int kind) {
  int result = 0;
  return withFilter(c, kind, queryProperties, &result) ? 0 : result;
}
int UIControl_Control_enableConstraints(UIControl_Control *c, int kind) {
  int result = 0;
  int err = withFilter(c, kind, enableProperties, &result);
  return err ? err : result;
}
int UIControl_Control_disableConstraints(UIControl_Control *c, int kind) {
  int result = 0;
  int err = withFilter(c, kind, disableProperties, &result);
  return err ? err : result;
}

int UIControl_Control_removeConstraints(UIControl_Control *c, int kind) {
  LayoutElement *e = UIControl_Control_getLayoutElement(c);
  if (!e)
    return 8;
  LayoutProperty *filter = nullptr;
  int err = LayoutProperties_createFilter(kind, e, &filter);
  if (err)
    return err;
  Enumerator *it = nullptr;
  err = e->methods->getProperties(e, filter, &it);
  if (!err) {
    Enumerator_reset(it);
    while (!err && Enumerator_moveNext(it)) {
      void *item = nullptr;
      err = Enumerator_getCurrent(it, &item);
      if (!err && item)
        err = e->methods->removeProperty(e, (LayoutProperty *)item);
    }
    Enumerator_close(it);
  }
  LayoutProperties_destroyProperty(filter);
  return err;
}

/* ---- the feature words ------------------------------------------------------------------- */

static int disableEntry(UIControl_Control *c, int kind) {
  return UIControl_Control_disableConstraints(c, kind);
}

void UIControl_Layout_fillFeatures(UIControlContext_Features *f) {
  f->controlLayoutCreate = UIControl_Control_Layout_Internal_create;
  f->controlLayoutDestroy = UIControl_Control_Layout_Internal_destroy;
  f->disableConstraints = disableEntry;
  f->enableConstraints = UIControl_Control_enableConstraints;
  f->addConstraint = UIControl_Control_addConstraint;
  f->addPercentageConstraint = UIControl_Control_addPercentageConstraint;
  f->removeConstraints = UIControl_Control_removeConstraints;
  f->queryConstraints = UIControl_Control_queryConstraints;
  f->panelLayoutCreate = UIControl_Panel_Layout_Internal_create;
  f->panelLayoutDestroy = UIControl_Panel_Layout_Internal_destroy;
  f->panelLayoutSetDimensions = UIControl_Panel_Layout_Internal_setDimensions;
  f->panelAdjustSuggestedProperties = UIControl_Panel_Internal_adjustSuggestedProperties;
  f->panelAllowDragChildStart = UIControl_Panel_Internal_allowDragChildStart;
  f->panelDoDragChild = UIControl_Panel_Internal_doDragChild;
  f->panelDoDragOverChild = UIControl_Panel_Internal_doDragOverChild;
  f->panelUpdateDraggedControlIndex = UIControl_Panel_Internal_updateDraggedControlIndex;
  f->panelUpdateChild = UIControl_Panel_Internal_updateChild;
}
