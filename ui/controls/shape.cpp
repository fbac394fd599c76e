// Shapes: a control's background rectangle (least form, see shape.h).
#include "ui/controls/shape.h"

#include "libraries/display/tree/disptree.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/controls/colour.h"

// Keeps the look of a control's background and passes it to a rectangle node in the display tree.
// Create fills in the defaults, init hands over the tree and the holder, and the first
// setDimensions after that makes the node and appends it. A changed colour, alpha, border or snap
// setting is stored and, once the node exists, pushed to it and reported as kind 0; kind 1 reports
// the node's creation. Settings made before then are not lost, because applyAll sends the stored
// values to the new node.
enum { Fill_Colour = 0x1, Fill_On = 0x2, AutoSize = 0x4, Snap = 0x10 };

static const char *shapeGetType(UIControl_Object *) { return "shape"; }

static int isRenderReady(UIControl_Object *o) {
  UIControl_Shape *s = (UIControl_Shape *)o;
  return s->tree && s->holder;
}

// Pixels to 16.16 fractions of the resolution: 48 pixels at 96 give 0x8000. The 64-bit parameter
// keeps the product from overflowing, and a missing or non-positive resolution counts as 96.
static int32_t units(UIControl_Shape *s, int64_t v) {
  int32_t r = s->context && s->context->resolution > 0 ? s->context->resolution : 96;
  return (int32_t)(v * 0x10000 / r);
}

static void notify(UIControl_Shape *s, int kind) {
  if (s->owner && s->onChange)
    s->onChange(s->owner, s, kind);
}

// With the fill off the node gets alpha 0 while the stored alpha stays as it was, so turning the
// fill on again brings it back.
static uint32_t fillColour(UIControl_Shape *s) {
  return UIControl_Colour_rgbAlphaToTree(s->bgColour, (s->flags & Fill_Colour) ? s->bgColourAlpha : 0);
}

static void applyAll(UIControl_Shape *s) {
  DispTree_Shape_setBgColour(s->tree, s->node, fillColour(s));
  DispTree_Shape_setLineThickness(s->tree, s->node, units(s, s->borderThickness));
  DispTree_Shape_setLineColour(s->tree, s->node, UIControl_Colour_rgbAlphaToTree(s->borderColour, s->borderAlpha));
  DispTree_Shape_setFlags(s->tree, s->node, 2, (s->flags & Snap) ? 2 : 0);
}

static void shapeDestroy(UIControl_Object *o) {
  UIControl_Shape *s = (UIControl_Shape *)o;
  // The node is taken out of its parent before it is destroyed, and the pointer is cleared so that
  // a second call does nothing.
  if (s->node && s->tree) {
    DispTree_Object_remove(s->tree, s->node);
    DispTree_Object_destroy(s->tree, s->node);
  }
  s->node = nullptr;
}

static void onParentDimensionChange(UIControl_Object *o, int32_t width, int32_t height) {
  UIControl_Shape *s = (UIControl_Shape *)o;
  if (s->flags & AutoSize)
    UIControl_Shape_setDimensions(s, width, height);
}

int UIControl_Shape_create(UIControlContext *context, UIControl_Shape **out) {
  *out = nullptr;
  UIControl_Shape *s = (UIControl_Shape *)Pal_Mem_calloc(1, sizeof(UIControl_Shape));
  if (!s)
    return 1;
  int err = UIControl_Object_Internal_setVtable(&s->object, context, UIControl_Type_Shape, 6);
  // Nothing but the allocation exists yet, so a plain free is enough, and the caller's pointer is
  // still null.
  if (err) {
    Pal_Mem_free(s);
    return err;
  }
  UIControl_Object_Internal_create(context, &s->object);
  s->object.vtable->getType = shapeGetType;
  s->object.vtable->graphic.isRenderReady = isRenderReady;
  s->object.vtable->graphic.onParentDimensionChange = onParentDimensionChange;
  s->object.vtable->destroy = shapeDestroy;
  s->context = context;
  s->flags = Fill_Colour | AutoSize;
  s->bgColour = 0x7F7F7F;
  s->bgColourAlpha = 255;
  s->borderAlpha = 255;
  s->backgroundOpacity = 255;
  s->borderColour = 0xFF00FF;
  *out = s;
  return 0;
}

// Makes no node itself: a size set earlier was merely stored, so setDimensions has to be called
// again before anything is drawn.
int UIControl_Shape_Internal_init(UIControl_Shape *s, UIControlContext *context, DispTree *tree,
                                  DispTree_Object *holder) {
  s->context = context;
  s->tree = tree;
  s->holder = holder;
  return 0;
}

int UIControl_Shape_setDimensions(UIControl_Shape *s, int32_t width, int32_t height) {
  // The size is stored first, so getDimensions reports it even when there is no tree yet or a
  // display-tree call fails.
  s->width = width;
  s->height = height;
  if (!isRenderReady(&s->object))
    return 0;
  BoundingBox box = {0, 0, units(s, width), units(s, height)};
  if (s->node)
    return DispTree_Shape_setRectangle(s->tree, s->node, &box);
  int err = DispTree_Shape_createRectangle(s->tree, &box, &s->node);
  if (err)
    return err;
  // Styled before it is appended, so the node never sits in the tree without its colours and
  // border.
  applyAll(s);
  err = DispTree_Object_append(s->tree, s->holder, s->node);
  if (err) {
    DispTree_Object_destroy(s->tree, s->node);
    // Clearing the pointer lets the next setDimensions try to create the node again.
    s->node = nullptr;
    return err;
  }
  notify(s, 1);
  return 0;
}

void UIControl_Shape_getDimensions(UIControl_Shape *s, int32_t *width, int32_t *height) {
  *width = s ? s->width : 0;
  *height = s ? s->height : 0;
}

static void refresh(UIControl_Shape *s) {
  if (s->node) {
    applyAll(s);
    notify(s, 0);
  }
}

void UIControl_Shape_setBgColour(UIControl_Shape *s, uint32_t rgb) {
  // The top byte is dropped before comparing, so 0xFF102030 equals a stored 0x102030 and causes no
  // update.
  if (!s || s->bgColour == (rgb & 0xFFFFFF))
    return;
  s->bgColour = rgb & 0xFFFFFF;
  refresh(s);
}
uint32_t UIControl_Shape_getBgColour(UIControl_Shape *s) { return s ? s->bgColour : 0; }

void UIControl_Shape_setBgColourAlpha(UIControl_Shape *s, int alpha) {
  if (!s || s->bgColourAlpha == (uint8_t)alpha)
    return;
  s->bgColourAlpha = (uint8_t)alpha;
  refresh(s);
}
int UIControl_Shape_getBgColourAlpha(UIControl_Shape *s) { return s ? s->bgColourAlpha : 255; }

void UIControl_Shape_setBgColourFill(UIControl_Shape *s, int on) {
  if (!s || ((s->flags & Fill_Colour) != 0) == (on != 0))
    return;
  // The test above has shown that the flag differs from the request, so flipping it sets the
  // wanted state.
  s->flags ^= Fill_Colour;
  refresh(s);
}
int UIControl_Shape_getBgColourFill(UIControl_Shape *s) { return s && (s->flags & Fill_Colour); }

void UIControl_Shape_setBorderThickness(UIControl_Shape *s, int thickness) {
  if (!s || s->borderThickness == (uint16_t)thickness)
    return;
  s->borderThickness = (uint16_t)thickness;
  refresh(s);
}
int UIControl_Shape_getBorderThickness(UIControl_Shape *s) { return s ? s->borderThickness : 0; }

void UIControl_Shape_setBorderColour(UIControl_Shape *s, uint32_t rgb) {
  if (!s || s->borderColour == (rgb & 0xFFFFFF))
    return;
  s->borderColour = rgb & 0xFFFFFF;
  refresh(s);
}

void UIControl_Shape_setSnap(UIControl_Shape *s, int on) {
  if (!s || ((s->flags & Snap) != 0) == (on != 0))
    return;
  s->flags ^= Snap;
  if (s->node) {
    // Snapping is the one thing that changed, so this sends the flag alone instead of going
    // through applyAll.
    DispTree_Shape_setFlags(s->tree, s->node, 2, on ? 2 : 0);
    notify(s, 0);
  }
}

int UIControl_Shape_getTransparency(UIControl_Shape *s) {
  if (!s)
    return 1;
  // Opaque takes a colour fill at alpha 255 and no border; a border of one pixel already makes the
  // answer 1, whatever its own alpha.
  return !((s->flags & Fill_Colour) && s->bgColourAlpha == 255 && s->borderThickness == 0);
}

DispTree_Object *UIControl_Shape_getNode(UIControl_Shape *s) { return s ? s->node : nullptr; }

void UIControl_Shape_setBorderAlpha(UIControl_Shape *s, int alpha) {
  if (!s || s->borderAlpha == (uint8_t)alpha)
    return;
  s->borderAlpha = (uint8_t)alpha;
  refresh(s);
}
int UIControl_Shape_getBorderAlpha(UIControl_Shape *s) { return s ? s->borderAlpha : 255; }

void UIControl_Shape_setBackgroundOpacity(UIControl_Shape *s, int opacity) {
  if (s)
    s->backgroundOpacity = (uint8_t)opacity;
}
int UIControl_Shape_getBackgroundOpacity(UIControl_Shape *s) { return s ? s->backgroundOpacity : 255; }
