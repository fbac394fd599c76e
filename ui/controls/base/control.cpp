// The common control: defaults, creation, initialisation and destruction,
// the setters with what each invalidates, and the derived-geometry pipeline.
#include "ui/controls/base/control.h"

#include "libraries/display/animatee.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/mesh.h"
#include "libraries/display/client.h"
#include "libraries/display/display.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/collection.h"
#include "ui/controls/panels/panel.h"
#include "ui/controls/graphics/shape.h"

// Keeps a control's stored properties, its display tree and its on-screen client in step. The
// public functions test for a null control and then call through the control's table, which
// creation fills with base entries that a type may replace. A base geometry setter stores the new
// value and hands a change mask to updateDerived, which refreshes the local transform, tree
// transform and extent in that order, then updates the client and tells a container parent.
// Creation comes first, then init, which builds the tree that the tree transform and extent need.
// Destruction lets go of focus, client, mesh and shape before the tree. Status results are 0 for
// success, 8 for a null argument and 1 for exhausted memory.
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }

// Used where a setter has already stored its value and can go on without the display call: code 1
// (memory exhausted) is marked as ignored, and other codes go no further.
static void ignoreOom(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

// A null control gives null as well, so the loops that climb the ancestors need no separate test
// for a missing start.
UIControl_Control *UIControl_Control_getParentControl(UIControl_Control *control) {
  return control ? (UIControl_Control *)control->object.parent : nullptr;
}

const char *UIControl_Control_getType(UIControl_Control *control) {
  return control->object.vtable->getType(&control->object);
}

/* ---- creation ---------------------------------------------------------------------------- */

static int noAdjust(UIControl_Control *) { return 0; }
static int answerNo(UIControl_Control *) { return 0; }
// The default answers 1 for any point without looking at the extent, so bounds have to be tested
// elsewhere if they matter.
static int hitAlways(UIControl_Control *, int32_t, int32_t, int) { return 1; }
static void getScaleEntry(UIControl_Control *c, int32_t *x, int32_t *y) {
  if (x)
    *x = c->scaleX;
  if (y)
    *y = c->scaleY;
}
static void getRotationEntry(UIControl_Control *c, uint32_t *d) {
  if (d)
    *d = c->rotation;
}
static void getOriginEntry(UIControl_Control *c, int32_t *x, int32_t *y) {
  if (x)
    *x = c->originX;
  if (y)
    *y = c->originY;
}
static void setScaleEntry(UIControl_Control *c, int32_t x, int32_t y) {
  // Equal values return early, so a repeated call causes no geometry work, no redraw and no
  // message to the parent.
  if (c->scaleX == x && c->scaleY == y)
    return;
  c->scaleX = x;
  c->scaleY = y;
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Transform);
}
static void setRotationEntry(UIControl_Control *c, uint32_t degrees) {
  // The angle is reduced to 0..359 before it is compared, so 450 is stored as 90 and setting 90
  // afterwards is no change. The argument is unsigned: a quarter turn back is passed as 270,
  // because -90 converted to 32 bits would reduce to 166.
  uint16_t r = (uint16_t)(degrees % 360);
  if (c->rotation == r)
    return;
  c->rotation = r;
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Transform);
}
static void setOriginEntry(UIControl_Control *c, int32_t x, int32_t y) {
  if (c->originX == x && c->originY == y)
    return;
  c->originX = x;
  c->originY = y;
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Transform);
}
static void setAccelEntry(UIControl_Control *c, int32_t key) { c->acceleratorKey = key; }
static void setFocusIndexEntry(UIControl_Control *c, int32_t i) { c->focusIndex = i; }
static void setEnabledEntry(UIControl_Control *c, int flag) {
  if (flag)
    c->flags |= UIControl_Flag_Enabled;
  else
    c->flags &= ~(uint32_t)UIControl_Flag_Enabled;
  // Runs after the flag is stored, because the focusable test in updateFocusState reads it.
  UIControl_Control_Internal_updateFocusState(c);
}
static int getEnabledEntry(UIControl_Control *c) { return (c->flags & UIControl_Flag_Enabled) != 0; }
static void setThumbnailPolicyEntry(UIControl_Control *c, int32_t policy) {
  // Stored even without a tree, so that updateDimensions can hand the policy to the tree later,
  // when the control has a shape.
  c->thumbnailPolicy = policy;
  if (c->tree)
    ignoreOom(DispTree_setThumbnailPolicy(c->tree, policy));
}
static void setSubsampleModeEntry(UIControl_Control *c, int32_t mode, int32_t a, int32_t b) {
  c->subsample[0] = mode;
  c->subsample[1] = a;
  c->subsample[2] = b;
  if (c->tree)
    ignoreOom(DispTree_setSubsampleMode(c->tree, mode, a, b));
}

// Fills the record and the table but makes no tree or client; those come with init. A type's own
// create step can overwrite table entries once this has run, and a null context is accepted here.
void UIControl_Control_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Object_Internal_create(context, &c->object);
  c->context = context;
  c->tree = nullptr;
  c->root = nullptr;
  c->layoutProperties = nullptr;
  c->client = nullptr;
  c->eventTargets = nullptr;
  c->x = c->y = c->z = 0;
  c->width = 300;
  c->height = 100;
  // Scales are 16.16, so 0x10000 is 1.0.
  c->scaleX = c->scaleY = 0x10000;
  Wasp_Transform_setId(&c->transform);
  // Both extents start as the invalid box, so the first updateDerived hands the parent an empty
  // old area, not a false one at the origin.
  c->extent = *BoundingBox_getMinInvalid();
  c->publishedExtent = *BoundingBox_getMinInvalid();
  // Suggested means that the 300 by 100 size is only a default; the first
  // UIControl_Control_setDimensions clears the bit. Displayed stays off until calculateIsDisplayed
  // finds a displayed parent.
  c->flags = UIControl_Flag_Visible | UIControl_Flag_Enabled | UIControl_Flag_Suggested;
  c->alpha = c->effectiveAlpha = 255;
  c->acceleratorKey = UIControl_NoKey;
  UIControl_Vtable *t = T(c);
  t->notifyChildDestroy = UIControl_Control_Internal_notifyChildDestroy;
  UIControl_ControlOps *o = &t->control;
  o->unidispCreate = UIControl_Control_unidispCreate;
  // Layout support is optional: these entries come from the context's features and may be null,
  // which is why init and destroy test them before the call.
  o->layoutCreate = context ? context->features.controlLayoutCreate : nullptr;
  o->layoutDestroy = context ? context->features.controlLayoutDestroy : nullptr;
  o->init = UIControl_Control_Internal_init;
  o->onMessage = UIControl_Control_Animation_Internal_onMessage;
  o->setPosition = UIControl_Control_Internal_setPosition;
  o->setDimensions = UIControl_Control_Internal_setDimensions;
  o->setExtent = UIControl_Control_Internal_setExtent;
  o->setScale = setScaleEntry;
  o->getScale = getScaleEntry;
  o->calculateIsDisplayed = UIControl_Control_Internal_calculateIsDisplayed;
  o->calculateDerived = UIControl_Control_Internal_calculateDerived;
  o->setVisible = UIControl_Control_Internal_setVisible;
  o->setEnabled = setEnabledEntry;
  o->getEnabled = getEnabledEntry;
  o->updatePosition = UIControl_Control_Internal_updatePosition;
  o->setFocus = UIControl_Control_Internal_setFocus;
  o->setRotation = setRotationEntry;
  o->getRotation = getRotationEntry;
  o->setOrigin = setOriginEntry;
  o->getOrigin = getOriginEntry;
  o->setShape = UIControl_Control_Internal_setShape;
  o->setZ = UIControl_Control_Internal_setZ;
  o->setAcceleratorKey = setAccelEntry;
  o->setHighlightStyle = UIControl_Control_Internal_setHighlightStyle;
  o->applyEffect = UIControl_Control_Internal_applyEffect;
  o->setThumbnailPolicy = setThumbnailPolicyEntry;
  o->setSubsampleMode = setSubsampleModeEntry;
  o->setFocusIndex = setFocusIndexEntry;
  o->adjustSuggestedProperties = noAdjust;
  o->processUIEvent = UIControl_Control_Internal_processUIEvent;
  o->onEventhandler = UIControl_Control_Internal_onEventhandler;
  o->isContainer = answerNo;
  o->isRadioButton = answerNo;
  o->hitTest = hitAlways;
}

int UIControl_Control_init(UIControl_Control *control, UIControlContext *context) {
  if (!control || !context)
    return 8;
  return T(control)->control.init(control, context);
}

int UIControl_Control_Internal_make(UIControlContext *context, size_t size, int type, int length,
                                    void (*create)(UIControlContext *, UIControl_Control *),
                                    void (*destroy)(UIControl_Object *), UIControl_Control **out) {
  UIControl_Object *object = nullptr;
  int err = UIControl_Object_Internal_make(context, size, type, length, &object);
  *out = (UIControl_Control *)object;
  if (err)
    return err;
  create(context, *out);
  // Set after the create step, so this destroy replaces whatever entry that step left in the
  // table.
  object->vtable->destroy = destroy;
  return 0;
}

// The order matters: the control is registered with the context, gets its client and layout data,
// and only then its tree, whose options need the context's resolution. The first updateDerived
// comes last because the tree transform and extent need the tree. An error returns at once and
// leaves the finished steps in place; the destroy step tests client and tree for null before
// releasing them.
int UIControl_Control_Internal_init(UIControl_Control *c, UIControlContext *context) {
  c->flags |= UIControl_Flag_Transparent;
  c->context = context;
  int err = UIControlContext_addControl(context, c);
  if (err)
    return err;
  // A null unidispCreate entry lets a type go without a client of its own; the same holds for a
  // context without a display manager.
  if (context->displayManager && T(c)->control.unidispCreate) {
    err = T(c)->control.unidispCreate(c);
    if (err)
      return err;
  }
  err = UIControl_Control_Internal_unidispShow(c);
  if (err)
    return err;
  if (T(c)->control.layoutCreate) {
    err = T(c)->control.layoutCreate(c);
    if (err)
      return err;
  }
  if (context->displayManager) {
    int r = UnidispManager_getResolution(context->displayManager);
    // The resolution is kept in the context, shared by its controls, and must be set before the
    // tree options read it below. A result of zero or less falls back to 96, which keeps the later
    // divisions by it valid.
    context->resolution = r > 0 ? r : 96;
  }
  DispTree_Options options;
  DispTree_Options_initialise(&options);
  // One tree unit is 1/65536 inch, so tree lengths are inches in 16.16; toTree converts pixels to
  // match.
  options.treeResolution = 0x10000;
  options.resourceResolution = context->resolution;
  err = DispTree_create(context->dispTreeContext, &options, &c->tree, &c->root);
  if (err)
    return err;
  // The Transform bit runs the local transform, tree transform, extent and border steps, so the
  // new tree starts with complete geometry.
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Transform);
  return 0;
}

void UIControl_Control_Internal_destroy(UIControl_Object *object) {
  UIControl_Control *c = (UIControl_Control *)object;
  // Focus goes first, while the event targets still exist, so that a FocusLost handler can still
  // be called; the targets are freed further down.
  if (c->flags & UIControl_Flag_Focus)
    Error_signalOomIfOom(UIControl_Control_setFocus(c, 0, 1));
  // The context's focus and drag pointers are cleared here because they would otherwise still
  // point at this record after it is released.
  if (c->context && c->context->focus == object)
    UIControlContext_updateFocus(c->context, nullptr);
  if (c->context && c->context->dragControl == c)
    c->context->dragControl = nullptr;
  if (c->client) {
    // The client is hidden before it is destroyed, and the pointer is cleared so that later steps
    // see a control without a client.
    UIControl_Control_Internal_unidispHide(c);
    UnidispClient_destroy(c->client);
    c->client = nullptr;
  }
  if (c->mesh) {
    // Someone else may still hold the mesh: it must not point back here.
    UIControl_Mesh_attachToControl((UIControl_Mesh *)c->mesh, nullptr);
    UIControl_Object_destroy(c->mesh);
  }
  c->mesh = nullptr;
  Pal_Mem_free(c->opStack3d);
  c->opStack3d = nullptr;
  Animatee_destroy(c->filteredAnimatee);
  c->filteredAnimatee = nullptr;
  Animatee_destroy(c->animatee);
  c->animatee = nullptr;
  UIControl_Control_Internal_freeEventTargets(c);
  if (c->layoutProperties && T(c)->control.layoutDestroy)
    T(c)->control.layoutDestroy(c->layoutProperties);
  c->layoutProperties = nullptr;
  UIControl_Container_Internal_clearManagerData(c);
  // The shape goes before the tree because its init was given that tree and root. Both links are
  // cut before the destroy call: with c->shape null, notifyChildDestroy finds no match and asks
  // for no redraw of a control that is going away.
  if (c->shape) {
    UIControl_Shape *s = c->shape;
    c->shape = nullptr;
    s->object.parent = nullptr;
    UIControl_Object_destroy(&s->object);
  }
  if (c->tree) {
    // The root is an object of this tree, so it is released while the tree still exists.
    DispTree_Object_destroy(c->tree, c->root);
    DispTree_destroy(c->tree);
    c->tree = nullptr;
    c->root = nullptr;
  }
  // Leaving the context's list comes near the end, just before the object part is torn down.
  UIControlContext_removeControl(c->context, c);
  UIControl_Object_Internal_destroy(object);
}

void UIControl_Control_Internal_notifyChildDestroy(UIControl_Object *object,
                                                  UIControl_Object *child) {
  UIControl_Control *c = (UIControl_Control *)object;
  // Handles a shape that is destroyed from elsewhere while still attached: the pointer is dropped
  // so that it can't dangle, and the area it covered is redrawn. Other children are ignored.
  if (child && c->shape && child == &c->shape->object) {
    c->shape = nullptr;
    UIControl_Control_Internal_unidispUpdateClientArea(c);
  }
}

/* ---- forwarders -------------------------------------------------------------------------- */

int UIControl_Control_setPosition(UIControl_Control *c, int32_t x, int32_t y) {
  return c ? T(c)->control.setPosition(c, x, y) : 8;
}
int UIControl_Control_setExtent(UIControl_Control *c, int32_t x, int32_t y, int32_t w,
                                int32_t h) {
  return c ? T(c)->control.setExtent(c, x, y, w, h) : 8;
}
void UIControl_Control_setScale(UIControl_Control *c, int32_t x, int32_t y) {
  if (c)
    T(c)->control.setScale(c, x, y);
}
void UIControl_Control_getScale(UIControl_Control *c, int32_t *x, int32_t *y) {
  if (c)
    T(c)->control.getScale(c, x, y);
}
void UIControl_Control_setRotation(UIControl_Control *c, uint32_t degrees) {
  if (c)
    T(c)->control.setRotation(c, degrees);
}
void UIControl_Control_getRotation(UIControl_Control *c, uint32_t *degrees) {
  if (c)
    T(c)->control.getRotation(c, degrees);
}
void UIControl_Control_setOrigin(UIControl_Control *c, int32_t x, int32_t y) {
  if (c)
    T(c)->control.setOrigin(c, x, y);
}
void UIControl_Control_getOrigin(UIControl_Control *c, int32_t *x, int32_t *y) {
  if (c)
    T(c)->control.getOrigin(c, x, y);
}
void UIControl_Control_setZ(UIControl_Control *c, int32_t z) {
  if (c)
    T(c)->control.setZ(c, z);
}
void UIControl_Control_setAcceleratorKey(UIControl_Control *c, int32_t key) {
  if (c)
    T(c)->control.setAcceleratorKey(c, key);
}
void UIControl_Control_setFocusIndex(UIControl_Control *c, int32_t index) {
  if (c)
    T(c)->control.setFocusIndex(c, index);
}
int UIControl_Control_updatePosition(UIControl_Control *c, int above, UIControl_Control *sibling) {
  return c ? T(c)->control.updatePosition(c, above, sibling) : 8;
}
void UIControl_Control_setHighlightStyle(UIControl_Control *c, int32_t style, void *data) {
  if (c)
    T(c)->control.setHighlightStyle(c, style, data);
}
void UIControl_Control_applyEffect(UIControl_Control *c, const int32_t *effect) {
  if (c)
    T(c)->control.applyEffect(c, effect);
}
int UIControl_Control_isContainer(UIControl_Control *c) {
  // The entry itself may be null, which counts as not being a container. Code here relies on this
  // answer before it casts a control to a container or panel.
  return c && T(c)->control.isContainer && T(c)->control.isContainer(c);
}
void UIControl_Control_hitTest(UIControl_Control *c, int32_t x, int32_t y, int *out) {
  // The base control has no alpha of its own to offer here, so the test is made as for full
  // opacity, 255. A null control gives 0.
  if (out)
    *out = c ? T(c)->control.hitTest(c, x, y, 255) : 0;
}
void UIControl_Control_setEnabled(UIControl_Control *c, int flag) {
  if (c)
    T(c)->control.setEnabled(c, flag);
}
int UIControl_Control_getEnabled(UIControl_Control *c) {
  return c ? T(c)->control.getEnabled(c) : 0;
}

/* ---- own logic --------------------------------------------------------------------------- */

int UIControl_Control_setDimensions(UIControl_Control *c, int32_t width, int32_t height) {
  if (!c)
    return 8;
  // An explicit size ends the suggested state, even when it equals the current size. The bit is
  // cleared before the feature call, so constraints are disabled once and
  // adjustSuggestedProperties returns 0 from then on.
  if (c->flags & UIControl_Flag_Suggested) {
    c->flags &= ~(uint32_t)UIControl_Flag_Suggested;
    if (c->context && c->context->features.disableConstraints)
      ignoreOom(c->context->features.disableConstraints(c, 47));
  }
  return T(c)->control.setDimensions(c, width, height);
}

int UIControl_Control_setVisible(UIControl_Control *c, int flag) {
  if (!c)
    return 8;
  // Both sides are reduced to 0 or 1 first, so a flag of 2 on a visible control counts as no
  // change. The table entry runs only on a real change.
  if (((c->flags & UIControl_Flag_Visible) != 0) == (flag != 0))
    return 0;
  return T(c)->control.setVisible(c, flag);
}

int UIControl_Control_setFocus(UIControl_Control *c, int flag, int propagate) {
  if (!c)
    return 8;
  // The same no-change test as for visibility; it keeps a repeated call from firing a second focus
  // event.
  if (((c->flags & UIControl_Flag_Focus) != 0) == (flag != 0))
    return 0;
  return T(c)->control.setFocus(c, flag, propagate);
}

void UIControl_Control_setTransparent(UIControl_Control *c, int flag) {
  if (!c)
    return;
  if (flag)
    c->flags |= UIControl_Flag_Transparent;
  else
    c->flags &= ~(uint32_t)UIControl_Flag_Transparent;
}

void UIControl_Control_setAlpha(UIControl_Control *c, int alpha) {
  // Only the low byte counts: 300 is compared and stored as 44, and 256 as 0. Callers keep to
  // 0..255.
  if (!c || c->alpha == (uint8_t)alpha)
    return;
  c->alpha = (uint8_t)alpha;
  UIControl_Control_Internal_updateAlpha(c);
}

void UIControl_Control_setFlags(UIControl_Control *c, uint32_t mask, uint32_t value) {
  if (!c)
    return;
  // The low seven bits are state with setters or computed values of their own, and changing them
  // here would skip the work that goes with them. With mask and value both 0x82, only Snap (0x80)
  // is set and Visible (0x02) stays as it was.
  mask &= ~0x7Fu;
  uint32_t old = c->flags;
  c->flags = (old & ~mask) | (value & mask);
  // The exclusive or picks out bits that really changed, so the shape hears about Snap only on a
  // change. A shape made later by getShape takes the bit from the flags.
  if (((old ^ c->flags) & UIControl_Flag_Snap) && c->shape)
    Error_signalOomIfOom(UIControl_Shape_setSnap(c->shape, (c->flags & UIControl_Flag_Snap) != 0));
}

uint32_t UIControl_Control_getFlags(UIControl_Control *c) { return c ? c->flags : 0; }
int UIControl_Control_getAlpha(UIControl_Control *c) { return c ? c->alpha : 0; }
int32_t UIControl_Control_getZ(UIControl_Control *c) { return c ? c->z : 0; }
int32_t UIControl_Control_getAcceleratorKey(UIControl_Control *c) {
  return c ? c->acceleratorKey : UIControl_NoKey;
}
int32_t UIControl_Control_getFocusIndex(UIControl_Control *c) { return c ? c->focusIndex : 0; }
void UIControl_Control_getPosition(UIControl_Control *c, int32_t *x, int32_t *y) {
  if (x)
    *x = c ? c->x : 0;
  if (y)
    *y = c ? c->y : 0;
}
void UIControl_Control_getDimensions(UIControl_Control *c, int32_t *w, int32_t *h) {
  if (w)
    *w = c ? c->width : 0;
  if (h)
    *h = c ? c->height : 0;
}
int UIControl_Control_getVisible(UIControl_Control *c) {
  return c && (c->flags & UIControl_Flag_Visible);
}
int UIControl_Control_isDisplayed(UIControl_Control *c) {
  return c && (c->flags & UIControl_Flag_Displayed);
}
int UIControl_Control_getFocus(UIControl_Control *c) {
  return c && (c->flags & UIControl_Flag_Focus);
}
UnidispClient *UIControl_Control_getClient(UIControl_Control *c) { return c ? c->client : nullptr; }

// A control needs Visible, Enabled and Focusable together. With checkAncestors, each ancestor up
// to the top needs all three as well, so one disabled or non-focusable parent gives 0; without it,
// the loop stops after the control itself. Null gives 0.
int UIControl_Control_isFocusable(UIControl_Control *c, int checkAncestors) {
  const uint32_t need = UIControl_Flag_Visible | UIControl_Flag_Enabled | UIControl_Flag_Focusable;
  for (UIControl_Control *p = c; p; p = UIControl_Control_getParentControl(p)) {
    if ((p->flags & need) != need)
      return 0;
    if (!checkAncestors)
      break;
  }
  return c != nullptr;
}

int UIControl_Control_adjustSuggestedProperties(UIControl_Control *c) {
  if (!c || !(c->flags & UIControl_Flag_Suggested))
    return 0;
  return T(c)->control.adjustSuggestedProperties(c);
}

int UIControl_Control_gesturesEnabled(UIControl_Control *c) {
  if (!c)
    return 0;
  // Bit 1 turns gestures on outright and is tested first. Bit 2 turns them on only while the
  // control's event mask includes gesture events. With neither set, the answer is 0.
  if (c->gestureFlags & 1)
    return 1;
  if (c->gestureFlags & 2)
    return (c->eventTypeMask & UIControl_Event_Gesture) != 0;
  return 0;
}

// Adding the ancestors' offsets is enough, with no matrix work, because calculateTransform has
// already run each control's offset through its parent's scale and rotation. The control's own
// offset is left out.
static void ancestorTranslation(UIControl_Control *c, int32_t *x, int32_t *y) {
  *x = *y = 0;
  for (UIControl_Control *p = UIControl_Control_getParentControl(c); p;
       p = UIControl_Control_getParentControl(p)) {
    *x += p->transform.tx;
    *y += p->transform.ty;
  }
}

// The extent is relative to the parent, so the ancestors' offsets make it absolute. An extent of
// 10..60 in a panel at 100, whose own parent is at 5, gives 115..165.
void UIControl_Control_getRenderBounds(UIControl_Control *c, int32_t *x0, int32_t *y0,
                                       int32_t *x1, int32_t *y1) {
  int32_t dx, dy;
  ancestorTranslation(c, &dx, &dy);
  *x0 = c->extent.x0 + dx;
  *y0 = c->extent.y0 + dy;
  *x1 = c->extent.x1 + dx;
  *y1 = c->extent.y1 + dy;
}

void UIControl_Control_Internal_getAbsolutePosition(UIControl_Control *c, int32_t *x,
                                                    int32_t *y) {
  int32_t dx, dy;
  ancestorTranslation(c, &dx, &dy);
  *x = c->extent.x0 + dx;
  *y = c->extent.y0 + dy;
}

void UIControl_Control_Internal_getTransformedCoord(UIControl_Control *c, int32_t x, int32_t y,
                                                    int32_t *outX, int32_t *outY) {
  // The control's transform placed at its absolute origin point.
  int32_t dx, dy;
  ancestorTranslation(c, &dx, &dy);
  // Works on a copy: the offsets added below must not reach the stored transform, which stays
  // relative to the parent.
  Wasp_Transform t = c->transform;
  t.tx += dx;
  t.ty += dy;
  Point p = {x, y}, q;
  // The transform leads from control to screen, so its inverse takes the screen point back into
  // the control's own coordinates.
  Wasp_Transform_transformPointInverse(&q, p, &t);
  *outX = q.x;
  *outY = q.y;
}

/* ---- base entries ------------------------------------------------------------------------ */

int UIControl_Control_Internal_setPosition(UIControl_Control *c, int32_t x, int32_t y) {
  if (c->x == x && c->y == y)
    return 0;
  c->x = x;
  c->y = y;
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Position);
  return 0;
}

void UIControl_Control_Internal_updateDimensions(UIControl_Control *c, int32_t width,
                                                 int32_t height) {
  // The parent is told before the new size is stored, so a parent that reads the control during
  // the call still sees the old width and height.
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (parent)
    UIControl_Container_onChange(parent, UIControl_Change_Order);
  c->width = width;
  c->height = height;
  if (c->shape) {
    UIControl_Vtable *st = c->shape->object.vtable;
    if (st->graphic.onParentDimensionChange)
      st->graphic.onParentDimensionChange(&c->shape->object, width, height);
    if (c->tree) {
      // The tree settings kept in the record are handed over again after the shape has been
      // resized.
      ignoreOom(DispTree_setSubsampleMode(c->tree, c->subsample[0], c->subsample[1],
                                          c->subsample[2]));
      ignoreOom(DispTree_setThumbnailPolicy(c->tree, c->thumbnailPolicy));
    }
  }
}

int UIControl_Control_Internal_setDimensions(UIControl_Control *c, int32_t width, int32_t height) {
  if (c->width == width && c->height == height)
    return 0;
  UIControl_Control_Internal_updateDimensions(c, width, height);
  // The local transform doesn't depend on the size and is not recomputed for this mask. The tree
  // transform does, because it mirrors about the height, and the extent follows from it.
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Size | UIControl_Change_ClientArea);
  if (UIControl_Control_isContainer(c))
    ignoreOom(T(c)->container.update(c));
  ignoreOom(UIControl_Container_updateChild(c));
  return 0;
}

int UIControl_Control_Internal_setExtent(UIControl_Control *c, int32_t x, int32_t y, int32_t w,
                                         int32_t h) {
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (parent && (c->width != w || c->height != h))
    UIControl_Container_onChange(parent, UIControl_Change_Order);
  c->x = x;
  c->y = y;
  c->width = w;
  c->height = h;
  UIControl_Control_Internal_updateDerived(c, 0);
  return 0;
}

// Displayed needs the control's own Visible bit and a displayed parent, so a control without a
// parent comes out as not displayed here. Parents must therefore be brought up to date before
// their children.
void UIControl_Control_Internal_calculateIsDisplayed(UIControl_Control *c) {
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if ((c->flags & UIControl_Flag_Visible) && parent && (parent->flags & UIControl_Flag_Displayed))
    c->flags |= UIControl_Flag_Displayed;
  else
    c->flags &= ~(uint32_t)UIControl_Flag_Displayed;
}

int UIControl_Control_Internal_setVisible(UIControl_Control *c, int flag) {
  if (flag)
    c->flags |= UIControl_Flag_Visible;
  else
    c->flags &= ~(uint32_t)UIControl_Flag_Visible;
  // Focus is settled with the new Visible bit already stored. The Visibility mask then recomputes
  // Displayed without touching the geometry.
  UIControl_Control_Internal_updateFocusState(c);
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Visibility);
  return 0;
}

void UIControl_Control_Internal_updateFocusState(UIControl_Control *c) {
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (!parent || !UIControl_Control_isContainer(parent))
    return;
  // A control that can take focus is offered to the panel as a candidate for its first focusable
  // one. One that no longer can, but still holds focus, makes the panel look for another.
  if (UIControl_Control_isFocusable(c, 0))
    UIControl_Panel_updateFirstFocusableControl((UIControl_Panel *)parent, c);
  else if (c->flags & UIControl_Flag_Focus)
    UIControl_Panel_updateNextFocusableControl((UIControl_Panel *)parent, c, -1);
}

int UIControl_Control_Internal_setFocus(UIControl_Control *c, int flag, int) {
  if (flag)
    c->flags |= UIControl_Flag_Focus;
  else
    c->flags &= ~(uint32_t)UIControl_Flag_Focus;
  // The focus bit is changed before the event is fired, so a handler that asks getFocus sees the
  // new state.
  uint32_t bit = flag ? UIControl_Event_FocusGained : UIControl_Event_FocusLost;
  if (!(c->eventTypeMask & bit))
    return 0;
  UIControl_Control_Internal_fire(c, 1, bit, 0, 0, 0, 0, 0);
  if (flag && !UIControl_Control_isContainer(c))
    UIControlContext_updateFocus(c->context, c);
  return 0;
}

/* ---- derived geometry --------------------------------------------------------------------- */

void UIControl_Control_Internal_calculateTransform(UIControl_Control *c) {
  Wasp_Transform t;
  Wasp_Transform_setId(&t);
  Wasp_Transform_scaleX(&t, c->scaleX);
  Wasp_Transform_scaleY(&t, c->scaleY);
  // Whole degrees become 16.16; the largest, 359, still fits in 32 bits.
  Wasp_Transform_rotate(&t, (int32_t)c->rotation << 16);
  Wasp_Transform_translate(&t, c->x, c->y);
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (parent) {
    // With bit 1 of the parent's caching value set, the parent's origin is not taken off here.
    if (!(UIControl_Panel_Internal_getCaching(parent) & 1))
      Wasp_Transform_translate(&t, -parent->originX, -parent->originY);
    if (UIControl_Control_isContainer(parent)) {
      UIControl_Container *pc = (UIControl_Container *)parent;
      Wasp_Transform_translate(&t, -pc->scrollX, -pc->scrollY);
    }
    Wasp_Transform pt = parent->transform;
    // Only the parent's scale and rotation are merged in. Its offset stays out because
    // ancestorTranslation adds it separately; keeping it would count it twice.
    pt.tx = pt.ty = 0;
    Wasp_Transform_update(&t, &pt);
  }
  c->transform = t;
}

static int32_t toTree(int64_t v, int32_t resolution) {
  // The product is taken in 64 bits, since 32,768 pixels times 0x10000 would already overflow 32.
  // At resolution 96, 48 pixels give 0x8000, half an inch. The resolution must not be zero;
  // callers fall back to 96.
  return (int32_t)(v * 0x10000 / resolution);
}

// Opaque only under an opaque shape whose rectangle stays an axis-aligned
// rectangle with no collapsed axis.
static void updateTransparency(UIControl_Control *c) {
  if (!c->tree || !c->root)
    return;
  Wasp_Transform back;
  DispTree_Object_getTransform(c->root, &back);
  // Turns by 0 or 180 degrees leave b and c at zero, turns by 90 or 270 leave a and d at zero. At
  // 45 degrees none is zero and the control counts as transparent; a scale of 0 on one axis makes
  // the determinant zero, with the same result.
  int aligned = ((back.a == 0 && back.d == 0) || (back.b == 0 && back.c == 0)) &&
                Wasp_Transform_determinant(&back) != 0;
  if (c->shape && !UIControl_Shape_getTransparency(c->shape) && aligned)
    c->flags &= ~(uint32_t)UIControl_Flag_Transparent;
  else
    c->flags |= UIControl_Flag_Transparent;
}

void UIControl_Control_Internal_calculateTreeTransform(UIControl_Control *c) {
  Wasp_Transform m = c->transform;
  // The position is left out of the tree, so moving a control need not change what the tree holds;
  // calculateExtent adds the offset back.
  m.tx = m.ty = 0;
  Wasp_Transform n;
  Wasp_Transform_setId(&n);
  // The tree's y axis points up and the control's points down. The mapping flips y about the
  // height, takes off the origin, applies scale and rotation, and flips back. With height 100,
  // origin y 10 and no scaling, tree y 30 becomes 60 on the way down and 40 after the second flip.
  n.d = -0x10000;
  n.tx = -c->originX;
  n.ty = c->height - c->originY;
  Wasp_Transform_update(&n, &m);
  Wasp_Transform_scaleY(&n, -0x10000);
  Wasp_Transform_translate(&n, 0, c->height);
  int32_t r = c->context && c->context->resolution > 0 ? c->context->resolution : 96;
  n.tx = toTree(n.tx, r);
  n.ty = toTree(n.ty, r);
  if (!c->tree)
    return;
  DispTree_Object_setTransform(c->tree, c->root, &n);
  // Must follow setTransform, because updateTransparency reads the matrix back from the root.
  updateTransparency(c);
}

void UIControl_Control_Internal_calculateExtent(UIControl_Control *c) {
  if (!c->tree) {
    c->extent = *BoundingBox_getMinInvalid();
    return;
  }
  BoundingBox b;
  int32_t r = c->context && c->context->resolution > 0 ? c->context->resolution : 96;
  DispTree_Object_getOverallBoundsScr(c->tree, c->root, r, &b);
  // Nothing drawn means no area: an empty bounding box becomes the invalid box, so offsets aren't
  // added to meaningless edges.
  if (b.x0 >= b.x1 || b.y0 >= b.y1) {
    c->extent = *BoundingBox_getMinInvalid();
    return;
  }
  // Sums in 64 bits, kept to the coordinate range: a control placed near its
  // end has its extent stop there.
  auto clamp = [](int64_t v) {
    return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  };
  int64_t tx = c->transform.tx, ty = c->transform.ty, h = c->height;
  c->extent.x0 = clamp(b.x0 + tx);
  c->extent.x1 = clamp(b.x1 + tx);
  // The bounds come with y pointing up, so the edges swap as they are flipped. With an offset of
  // 20, a height of 100 and bounds 10..60, the extent runs from 20 + 100 - 60 = 60 to 20 + 100 -
  // 10 = 110.
  c->extent.y0 = clamp(ty + h - b.y1);
  c->extent.y1 = clamp(ty + h - b.y0);
}

// Each step uses the one before, so a bit that starts an early step also runs the later ones:
// Position or Transform starts at the local transform, Size at the tree transform, Content at the
// extent. Publish alone (0x40) only copies the current extent. The order of the tests must stay as
// it is.
void UIControl_Control_Internal_calculateDerived(UIControl_Control *c, uint32_t mask) {
  if (mask & 0x03)
    UIControl_Control_Internal_calculateTransform(c);
  if (mask & 0x07)
    UIControl_Control_Internal_calculateTreeTransform(c);
  if (mask & 0x0F)
    UIControl_Control_Internal_calculateExtent(c);
  // Refreshed for Transform and ClientArea; onShapeChange compares against this stored value to
  // see whether the border has changed.
  if (mask & 0x22)
    c->borderThickness = c->shape ? UIControl_Shape_getBorderThickness(c->shape) : 0;
  if (mask & 0x4F)
    c->publishedExtent = c->extent;
  // Goes through the table so that a type can decide in its own way whether it is displayed.
  if (mask & 0x10)
    T(c)->control.calculateIsDisplayed(c);
}

void UIControl_Control_Internal_calculateBoxDerived(UIControl_Control *c, uint32_t mask) {
  // The base steps run first and leave the tree's extent behind; the box then replaces it. It has
  // to be published again below, because the base step has already copied the tree's version.
  UIControl_Control_Internal_calculateDerived(c, mask);
  if (mask & 0x0F) {
    auto clamp = [](int64_t v) {
      return (int32_t)(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    // The sums are made in 64 bits and clamped, so a control near the end of the range can't wrap
    // to a negative edge. At x 10 and width 200, the box spans 10..210.
    if (c->width > 0 && c->height > 0)
      c->extent = {c->x, c->y, clamp((int64_t)c->x + c->width), clamp((int64_t)c->y + c->height)};
    else
      c->extent = *BoundingBox_getMinInvalid();
  }
  if (mask & 0x4F)
    c->publishedExtent = c->extent;
}

void UIControl_Control_Internal_updateDerived(UIControl_Control *c, uint32_t mask) {
  BoundingBox old;
  // Taken before the recalculation, since the parent needs the area the control is leaving as well
  // as the new one.
  UIControl_Control_Internal_getExtent(c, &old);
  T(c)->control.calculateDerived(c, mask);
  // NoParent is dropped for the comparisons below, so a pure move is still recognised when the
  // parent isn't to be told.
  uint32_t low = mask & 0x7F;
  // A change of the client area alone needs a redraw but no new placement.
  if (low == UIControl_Change_ClientArea) {
    UIControl_Control_Internal_unidispUpdateClientArea(c);
  } else if (low == UIControl_Change_Position && c->client) {
    // Without a placement there is nothing on screen to move, and the client calls are skipped.
    if (c->client->placement) {
      Point origin, start;
      BoundingBox want, have;
      UIControl_Control_Internal_requiredExtent(c, &origin, &want);
      // A pan also needs the origin to lie at the same offset inside the box. A box at 10..110
      // that should be at 30..130, with its origin moved along, pans by 20; if the size or the
      // inner offset differs, origin and extent are set anew.
      int placed = UnidispClient_getFullExtent(c->client, &start, &have);
      // A pan keeps the size: only a placed, non-empty box of the same size pans.
      if (placed && have.x0 < have.x1 && have.y0 < have.y1 && want.x0 < want.x1 &&
          want.y0 < want.y1 && (int64_t)have.x1 - have.x0 == (int64_t)want.x1 - want.x0 &&
          (int64_t)have.y1 - have.y0 == (int64_t)want.y1 - want.y0 &&
          start.x - have.x0 == origin.x - want.x0 && start.y - have.y0 == origin.y - want.y0)
        ignoreOom(UnidispClient_Extent_pan(c->client, want.x0 - have.x0, want.y0 - have.y0));
      else
        ignoreOom(UnidispClient_Extent_moveWithOrigin(c->client, &origin, &want));
    }
  } else {
    // Covers the remaining masks, among them a move without a client and combined changes.
    Error_signalOomIfOom(UIControl_Control_Internal_unidispUpdateExtent(c));
  }
  UIControl_Control *parent = UIControl_Control_getParentControl(c);
  if (!(mask & UIControl_Change_NoParent) && parent && UIControl_Control_isContainer(parent))
    UIControl_Container_Internal_propagateChildExtentChangeUpwards(parent, &old,
                                                                   &c->publishedExtent);
}

/* ---- shape ----------------------------------------------------------------------------------- */

void UIControl_Control_Internal_onShapeChange(UIControl_Control *c, UIControl_Shape *shape, int kind) {
  // The extra reference keeps the node alive between its removal from the old place and its
  // insertion in the new one; the destroy call at the end gives that reference back.
  if (kind == 1 && shape->node && c->tree) {
    DispTree_Object_createReference(c->tree, shape->node);
    DispTree_Object_remove(c->tree, shape->node);
    if (DispTree_Object_prepend(c->tree, c->root, shape->node) == 1)
      Error_setIgnoreErrOom();
    DispTree_Object_destroy(c->tree, shape->node);
  }
  updateTransparency(c);
  // An unchanged border leaves the geometry as it is, so a redraw is enough. Otherwise the Content
  // and ClientArea bits recompute the extent and store the new thickness.
  if (UIControl_Shape_getBorderThickness(shape) == c->borderThickness)
    UIControl_Control_Internal_unidispUpdateClientArea(c);
  else
    UIControl_Control_Internal_updateDerived(c, UIControl_Change_Content |
                                                   UIControl_Change_ClientArea);
}

int UIControl_Control_Internal_setShape(UIControl_Control *c, UIControl_Object *object) {
  UIControl_Shape *shape = (UIControl_Shape *)object;
  if (shape == c->shape)
    return 0;
  // A previous shape is not released here; UIControl_Control_setShape detaches and destroys it
  // before calling this entry.
  c->shape = shape;
  if (!shape)
    return 0;
  // The parent link lets notifyChildDestroy reach this control if the shape is destroyed first,
  // and onChange brings later changes of the shape back here.
  shape->object.parent = &c->object;
  shape->owner = c;
  shape->onChange = UIControl_Control_Internal_onShapeChange;
  int err = UIControl_Shape_Internal_init(shape, c->context, c->tree, c->root);
  // The shape is sized only if its init succeeded. On an error the shape stays attached, and the
  // caller has to undo that, as getShape does.
  if (!err)
    err = UIControl_Shape_setDimensions(shape, c->width, c->height);
  UIControl_Shape_setAsyncImageCallback(shape, UIControl_Control_Internal_asyncImageCallback, c);
  // The shape changes what the tree covers and whether it is opaque.
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Size | UIControl_Change_ClientArea);
  return err;
}

int UIControl_Control_setShape(UIControl_Control *c, UIControl_Shape *shape) {
  if (!c)
    return 8;
  // The old shape is unlinked on both sides before it is destroyed, so its end causes no callback
  // work here. Passing the shape that is already attached must not destroy it, hence the second
  // test.
  if (c->shape && c->shape != shape) {
    UIControl_Shape *old = c->shape;
    c->shape = nullptr;
    old->object.parent = nullptr;
    UIControl_Object_destroy(&old->object);
  }
  return T(c)->control.setShape(c, shape ? &shape->object : nullptr);
}

int UIControl_Control_getShape(UIControl_Control *c, int create, UIControl_Shape **out) {
  *out = nullptr;
  if (!c)
    return 8;
  // Without create, a missing shape is no error: the result is 0 with a null shape, so callers
  // test the pointer too.
  if (c->shape || !create) {
    *out = c->shape;
    return 0;
  }
  UIControl_Shape *s = nullptr;
  int err = UIControl_Shape_create(c->context, &s);
  if (err)
    return err;
  // Snap is applied before the shape is attached, so the shape is first initialised and sized with
  // the control's setting.
  Error_signalOomIfOom(UIControl_Shape_setSnap(s, (c->flags & UIControl_Flag_Snap) != 0));
  err = UIControl_Control_setShape(c, s);
  if (err) {
    // The failed shape may already be attached, so it is unlinked before it is destroyed; the
    // caller gets the error and a null shape.
    c->shape = nullptr;
    s->object.parent = nullptr;
    UIControl_Object_destroy(&s->object);
    return err;
  }
  *out = s;
  return 0;
}
