// Interactive controls: interaction styles and hit tests, UI-event mapping,
// actions and the events they fire, and dragging (optionally along a line).
#include "ui/controls/base/interactive.h"

#include "libraries/display/client.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/error.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/screen.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/graphics/shape.h"

// Unchecked cast, right only for a control created at this level or above it. Code that may be
// handed another kind of control asks isInteractive first.
static UIControl_Interactive *I(UIControl_Control *c) { return (UIControl_Interactive *)c; }

// Tells the level by its vtable entry, which create fills in. A null control answers 0, so a
// missing parent can be passed straight in.
static int isInteractive(UIControl_Control *c) {
  return c && c->object.vtable->interactive.getInteractionStyle != nullptr;
}

const char *UIControl_Interactive_getType(UIControl_Object *) { return "interactive"; }

// These two are the vtable entries themselves and do no checking. The public setter and getter
// below test the control before they call through the table.
static void setStyleEntry(UIControl_Control *c, uint32_t style) { I(c)->interactionStyle = style; }
static uint32_t getStyleEntry(UIControl_Control *c) { return I(c)->interactionStyle; }

// The base create runs first, because the flags and vtable entries set here are put over what it
// leaves behind.
void UIControl_Interactive_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Control_Internal_create(context, c);
  UIControl_Interactive *i = I(c);
  i->dragOverInside = 0;
  i->dragging = 0;
  i->dragSupport = 0;
  i->lastTouchX = i->lastTouchY = 0;
  // Anchor 5 has no case of its own in getDragPosition and takes the default there, the control's
  // centre.
  i->dragAnchor = 5;
  i->anchorStartX = i->anchorStartY = 0;
  // With both bits set, a point hits only if its alpha is not zero and it lies inside the
  // control's box.
  i->interactionStyle = UIControl_Style_Box | UIControl_Style_Alpha;
  c->flags |= UIControl_Flag_Focusable;
  c->gestureFlags = 2;
  UIControl_Vtable *t = c->object.vtable;
  t->getType = UIControl_Interactive_getType;
  t->control.processUIEvent = UIControl_Interactive_Internal_processUIEvent;
  t->control.hitTest = UIControl_Interactive_Internal_hitTest;
  t->interactive.setInteractionStyle = setStyleEntry;
  t->interactive.getInteractionStyle = getStyleEntry;
}

void UIControl_Interactive_Internal_destroy(UIControl_Object *object) {
  UIControl_Control_Internal_destroy(object);
}

// Goes through the vtable rather than the field, so a control with its own entry gets that one. On
// a control of another kind nothing happens.
void UIControl_Interactive_setInteractionStyle(UIControl_Control *c, uint32_t style) {
  if (isInteractive(c))
    c->object.vtable->interactive.setInteractionStyle(c, style);
}
uint32_t UIControl_Interactive_getInteractionStyle(UIControl_Control *c) {
  return isInteractive(c) ? c->object.vtable->interactive.getInteractionStyle(c) : 0;
}
void UIControl_Interactive_setDragSupport(UIControl_Control *c, uint32_t flags) {
  if (isInteractive(c))
    I(c)->dragSupport = flags;
}
uint32_t UIControl_Interactive_getDragSupport(UIControl_Control *c) {
  return isInteractive(c) ? I(c)->dragSupport : 0;
}
void UIControl_Interactive_setDragAnchor(UIControl_Control *c, int32_t anchor) {
  if (isInteractive(c))
    I(c)->dragAnchor = anchor;
}
int UIControl_Interactive_isDragging(UIControl_Control *c) {
  return isInteractive(c) && I(c)->dragging;
}

// A control can be dragged by its own Self bit or by the Children bit of its direct parent.
// Ancestors further up are not asked.
int UIControl_Interactive_isDraggable(UIControl_Control *c) {
  if (!isInteractive(c))
    return 0;
  if (I(c)->dragSupport & UIControl_Drag_Self)
    return 1;
  UIControl_Control *p = UIControl_Control_getParentControl(c);
  return isInteractive(p) && (I(p)->dragSupport & UIControl_Drag_Children);
}

// The parent container has the last word. A control without a parent therefore never starts a
// drag, even with its Self bit set.
int UIControl_Interactive_allowDragStart(UIControl_Control *c, int flag) {
  if (!UIControl_Interactive_isDraggable(c))
    return 0;
  UIControl_Control *p = UIControl_Control_getParentControl(c);
  return p && UIControl_Container_allowDragChildStart(p, flag) != 0;
}

// The one place that changes the dragging state after creation. It keeps the client's hit-test
// switch in step with it, so the flag must not be written directly elsewhere.
static void setDragging(UIControl_Control *c, int flag) {
  UIControl_Interactive *i = I(c);
  // The flag is stored as 0 or 1, so any non-zero argument compares correctly, and setting the
  // same state twice does not reach the client again.
  if (i->dragging == (flag != 0))
    return;
  i->dragging = flag != 0;
  if (c->client) {
    IUnidispHitTestDisable *h = (IUnidispHitTestDisable *)UnidispClient_queryInterface(
        c->client, iidUnidispHitTestDisable);
    if (h)
      IUnidispHitTestDisable_setHitTestDisable(h, i->dragging);
  }
}

// Fires only if no bit of type or sub lies outside the control's masks; a single unwanted bit
// stops the event and gives 0.
static uint32_t fireWanted(UIControl_Control *c, uint32_t type, uint32_t sub, intptr_t d0,
                           intptr_t d1, intptr_t d2, intptr_t d3) {
  if ((type & ~c->eventTypeMask) || (sub & ~c->eventSubMask))
    return 0;
  return UIControl_Control_Internal_fire(c, 1, type, sub, d0, d1, d2, d3);
}

// The state is cleared before the event fires, so a handler that asks isDragging gets 0. The
// control stays where the drag left it, since its start position is not restored here.
void UIControl_Interactive_cancelDrag(UIControl_Control *c) {
  if (!UIControl_Interactive_isDragging(c))
    return;
  setDragging(c, 0);
  fireWanted(c, UIControl_Event_DragCancelled, 0, 0, 0, 0, 0);
}

// Anchors run in rows of three from the control's x, y corner: 1 to 3 at dy 0, 4 to 6 at half
// height, 7 to 9 at full height. A control at (10, 20) of size 100 by 40 with anchor 6 gives (110,
// 40). Codes outside 1 to 9 give the centre.
void UIControl_Interactive_Internal_getDragPosition(UIControl_Control *c, int32_t *x,
                                                    int32_t *y) {
  int32_t w = c->width, h = c->height, dx, dy;
  switch (I(c)->dragAnchor) {
  case 1: dx = 0, dy = 0; break;
  case 2: dx = w / 2, dy = 0; break;
  case 3: dx = w, dy = 0; break;
  case 4: dx = 0, dy = h / 2; break;
  case 6: dx = w, dy = h / 2; break;
  case 7: dx = 0, dy = h; break;
  case 8: dx = w / 2, dy = h; break;
  case 9: dx = w, dy = h; break;
  default: dx = w / 2, dy = h / 2; break;
  }
  *x = c->x + dx;
  *y = c->y + dy;
}

// Works in 16.16 fractions of width and height, projects the point on the segment and converts
// back to pixels. With width 100, height 200 and a line across at 0x4000, the point (45, 80) has u
// = 29491, which is also f. The result is (45, 50): x is kept and y goes to a quarter of the
// height.
void UIControl_Interactive_Internal_getNearestPointToLine(UIControl_Control *, int32_t x,
                                                          int32_t y, int32_t width,
                                                          int32_t height, int32_t x0, int32_t y0,
                                                          int32_t x1, int32_t y1, int32_t *outX,
                                                          int32_t *outY) {
  // Clamping includes width and height themselves, so a point on the far edge reaches the full
  // fraction 0x10000.
  if (x < 0)
    x = 0;
  if (x > width)
    x = width;
  if (y < 0)
    y = 0;
  if (y > height)
    y = height;
  // A side of zero length gives fraction 0 instead of a division by zero.
  int64_t u = width > 0 ? (int64_t)x * 0x10000 / width : 0;
  int64_t v = height > 0 ? (int64_t)y * 0x10000 / height : 0;
  int64_t dx = (int64_t)x1 - x0, dy = (int64_t)y1 - y0;
  // Shifting the square down by 16 lets it fit the 32-bit square root; the root then lacks 8 bits,
  // which the factor 256 puts back. For a full-width line, 2^32 becomes 65536, its root 256 and L
  // 65536.
  uint64_t sq = (uint64_t)(dx * dx + dy * dy) >> 16;
  int64_t L = (int64_t)integerSqrt(sq > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)sq) * 256;
  int64_t px, py;
  // A segment shorter than 256 units also comes out as length 0 here and is treated as its start
  // point.
  if (L == 0) {
    px = x0;
    py = y0;
  } else {
    // p is the distance from the start along the line and f the same as a share of its length, so
    // f below 0 or above 0x10000 lies past an end and takes that end point.
    int64_t p = ((u - x0) * dx + (v - y0) * dy) / L;
    int64_t f = p * 0x10000 / L;
    if (f < 0) {
      px = x0;
      py = y0;
    } else if (f <= 0x10000) {
      px = ((int64_t)x0 * (0x10000 - f) + (int64_t)x1 * f) / 0x10000;
      py = ((int64_t)y0 * (0x10000 - f) + (int64_t)y1 * f) / 0x10000;
    } else {
      px = x1;
      py = y1;
    }
  }
  // To the nearest pixel: a fraction that stands for a whole pixel (45 of
  // 100 is 29491/65536) must give that pixel back, not the one before.
  *outX = (int32_t)(((int64_t)width * px + (px < 0 ? -0x8000 : 0x8000)) / 0x10000);
  *outY = (int32_t)(((int64_t)height * py + (py < 0 ? -0x8000 : 0x8000)) / 0x10000);
}

// Turns the touch into the place the anchor would move to, holds that to the line, and turns it
// back into a touch. With the anchor at 50, the last touch at 60 and a parent 100 wide, a
// horizontal drag to 130 asks for 120, is held to 100 and returns 110. Without an axis bit the
// touch comes back as it was, apart from saturation.
static void constrainDragPosition(UIControl_Control *c, int32_t *x, int32_t *y) {
  UIControl_Interactive *i = I(c);
  int32_t ax, ay;
  UIControl_Interactive_Internal_getDragPosition(c, &ax, &ay);
  // A touch far off screen must not wrap: work in 64 bits and clamp.
  int32_t cx = Pal_saturate32((int64_t)*x + ax - i->lastTouchX);
  int32_t cy = Pal_saturate32((int64_t)*y + ay - i->lastTouchY);
  UIControl_Control *p = UIControl_Control_getParentControl(c);
  if (p && (i->dragSupport & (UIControl_Drag_Horizontal | UIControl_Drag_Vertical))) {
    // Horizontal wins when both axis bits are set.
    if (i->dragSupport & UIControl_Drag_Horizontal) {
      // The line runs through the anchor's position at the start of the drag, not its present one,
      // so small errors across the line cannot add up. An anchor at 50 in a parent 200 high gives
      // 0x4000.
      int32_t t = p->height > 0
                      ? (int32_t)((uint32_t)((int64_t)i->anchorStartY * 0x10000) / (uint32_t)p->height)
                      : 0;
      UIControl_Interactive_Internal_getNearestPointToLine(c, cx, cy, p->width, p->height, 0, t,
                                                           0x10000, t, &cx, &cy);
    } else {
      int32_t t = p->width > 0
                      ? (int32_t)((uint32_t)((int64_t)i->anchorStartX * 0x10000) / (uint32_t)p->width)
                      : 0;
      UIControl_Interactive_Internal_getNearestPointToLine(c, cx, cy, p->width, p->height, t, 0,
                                                           t, 0x10000, &cx, &cy);
    }
  }
  *x = Pal_saturate32((int64_t)cx + i->lastTouchX - ax);
  *y = Pal_saturate32((int64_t)cy + i->lastTouchY - ay);
}

/* ---- mapping and actions ----------------------------------------------------------------------- */

static const uint32_t PointerBits[9] = {0x004, 0x010, 0x020, 0x040, 0x008,
                                        0x100, 0x080, 0x200, 0x400};

// The action is zeroed first, so an event without a mapping keeps code 0 and falls to the default
// case of processAction. The codes set here are the ones that switch expects.
void UIControl_Interactive_Internal_mapUIEvent(UIControl_Control *c,
                                               const UIControl_UIEvent *e,
                                               UIControl_Action *a) {
  *a = UIControl_Action{};
  switch (e->kind) {
  case UIControl_UIEvent_Key:
    if (e->type == 0 || e->type == 1) {
      a->code = 258;
      a->type = (uint32_t)e->type;
      a->sub = (uint32_t)e->data[0];
      a->data[0] = e->data[1];
    }
    return;
  case UIControl_UIEvent_Pointer:
    a->code = 256;
    // A pointer type outside the table keeps code 256 with type 0, for which processPointer fires
    // nothing. Type 4, for example, becomes 0x008, the move bit.
    a->type = e->type >= 0 && e->type <= 8 ? PointerBits[e->type] : 0;
    for (int k = 0; k < 4; k++)
      a->data[k] = e->data[k];
    return;
  case UIControl_UIEvent_Gesture:
    a->code = 257;
    // The two fields change places: the event's data[0] becomes the action's type and the event's
    // type goes to data[0], where processAction looks for 0.
    a->type = (uint32_t)e->data[0];
    a->data[0] = e->type;
    a->data[1] = e->data[1] & 0xFF;
    return;
  case UIControl_UIEvent_DragOver:
    if (e->type >= 0 && e->type <= 2) {
      // Types 0, 1 and 2 become 261, 262 and 263, which processAction handles as enter, leave and
      // drop.
      a->code = 261 + e->type;
      for (int k = 0; k < 4; k++)
        a->data[k] = e->data[k];
    }
    return;
  default:
    UIControl_Control_Internal_mapUIEvent(c, e, a);
  }
}

// Fires the plain pointer event first and then works the drag. A step of the drag answers 1;
// otherwise the answer of the plain event is passed on.
static int processPointer(UIControl_Control *c, const UIControl_Action *a) {
  UIControl_Interactive *i = I(c);
  int result = 0;
  if (a->type && !(a->type & ~c->eventTypeMask) && !(a->sub & ~c->eventSubMask))
    result = (int)UIControl_Control_Internal_fire(c, 1, a->type, a->sub, a->data[0], a->data[1],
                                                  a->data[2], a->data[3]);
  // With the gesture bit in its mask, a control counts these pointer events as handled before the
  // drag code is reached. 0x400 is not among them and can still start a drag.
  if ((c->eventTypeMask & UIControl_Event_Gesture) && a->sub == 0 &&
      (a->type == 0x004 || a->type == 0x010 || a->type == 0x080 || a->type == 0x100 ||
       a->type == 0x200))
    return 1;
  int32_t x = (int32_t)a->data[1], y = (int32_t)a->data[2];
  if (a->type == 0x080 || a->type == 0x400) {
    if (!i->dragging && UIControl_Interactive_allowDragStart(c, 1)) {
      // Flag, anchor start and touch are all set before DragStarted fires. A handler may then move
      // the control without shifting the line the drag is held to.
      setDragging(c, 1);
      UIControl_Interactive_Internal_getDragPosition(c, &i->anchorStartX, &i->anchorStartY);
      i->lastTouchX = x;
      i->lastTouchY = y;
      fireWanted(c, UIControl_Event_DragStarted, 0, x, y, 0, 0);
      return 1;
    }
    return result;
  }
  if (a->type == 0x100) {
    if (i->dragging) {
      // The touch is constrained while the control still stands at its old position; only then
      // does Dragged fire, whose handler may move it. The stored touch is the constrained one, so
      // the next step is measured from there.
      constrainDragPosition(c, &x, &y);
      i->lastTouchX = x;
      i->lastTouchY = y;
      fireWanted(c, UIControl_Event_Dragged, 0, x, y, 0, 0);
      return 1;
    }
    return result;
  }
  if (a->type == 0x010 || a->type == 0x200) {
    if (i->dragging) {
      // The drag is over before DragEnded fires, but the final position is still constrained,
      // since that reads the anchor and last touch and not the flag.
      setDragging(c, 0);
      constrainDragPosition(c, &x, &y);
      fireWanted(c, UIControl_Event_DragEnded, 0, x, y, 0, 0);
      return 1;
    }
  }
  return result;
}

int UIControl_Interactive_Internal_processAction(UIControl_Control *c,
                                                 const UIControl_Action *a, int phase) {
  // Phase 1 handles no action. It only answers 1 for a disabled control, which makes
  // processUIEvent stop before the base level sees the event.
  if (phase == 1)
    return (c->flags & UIControl_Flag_Enabled) ? 0 : 1;
  UIControl_Interactive *i = I(c);
  // This asks whether the context has a drag under way, while i->dragging below is about this
  // control alone.
  int dragging = UIControlContext_dragging(c->context);
  switch (a->code) {
  case 256:
    return processPointer(c, a);
  case 257:
    if ((c->eventTypeMask & UIControl_Event_Gesture) && a->data[0] == 0)
      return (int)UIControl_Control_Internal_fire(c, 1, UIControl_Event_Gesture, 0, 0,
                                                  (intptr_t)a->type, a->data[1], 0);
    return 0;
  case 258:
    if ((c->eventTypeMask & UIControl_Event_KeyUp) && a->type == 1)
      return (int)UIControl_Control_Internal_fire(c, 1, UIControl_Event_KeyUp, 0, a->data[0],
                                                  (intptr_t)a->sub, 0, 0);
    if ((c->eventTypeMask & UIControl_Event_KeyDown) && a->type == 0)
      return (int)UIControl_Control_Internal_fire(c, 1, UIControl_Event_KeyDown, 0, a->data[0],
                                                  (intptr_t)a->sub, 0, 0);
    return 0;
  case 261:
    // dragOverInside pairs enter with leave, so repeated enters fire once. A control that is
    // itself being dragged gets neither.
    if (!i->dragOverInside && !i->dragging) {
      fireWanted(c, UIControl_Event_DragEnteredThis, 0, a->data[0], a->data[1], a->data[2],
                 a->data[3]);
      // The second event is fired only during a drag of the context and takes its point from
      // data[1] and data[2].
      if (dragging)
        fireWanted(c, UIControl_Event_DragEntered, 0, a->data[1], a->data[2], 0, 0);
      i->dragOverInside = 1;
    }
    return 0;
  case 262:
    if (i->dragOverInside && !i->dragging) {
      fireWanted(c, UIControl_Event_DragLeftThis, 0, a->data[0], a->data[1], a->data[2],
                 a->data[3]);
      if (dragging)
        fireWanted(c, UIControl_Event_DragLeft, 0, a->data[1], a->data[2], 0, 0);
      i->dragOverInside = 0;
    }
    return 0;
  case 263:
    if (dragging)
      fireWanted(c, UIControl_Event_Dropped, 0, a->data[1], a->data[2], 0, 0);
    return 0;
  default:
    return UIControl_Control_Internal_processAction(c, a, phase);
  }
}

// The base level gets the original event, not the action, and only when this level answered 0.
int UIControl_Interactive_Internal_processUIEvent(UIControl_Control *c,
                                                  const UIControl_UIEvent *e, int phase) {
  UIControl_Action a;
  UIControl_Interactive_Internal_mapUIEvent(c, e, &a);
  int r = UIControl_Interactive_Internal_processAction(c, &a, phase);
  if (r)
    return r;
  return UIControl_Control_Internal_processUIEvent(c, e, phase);
}

/* ---- hit test ------------------------------------------------------------------------------------ */

static int pixelTest(UIControl_Control *c, int32_t x, int32_t y, int *hit) {
  UIControlContext *ctx = c->context;
  uint32_t colour = 0;
  uint8_t alpha[4] = {};
  Wasp_Bitmap *cb = nullptr, *ab = nullptr;
  Wasp_Screen *screen = nullptr;
  // Each step runs only if the ones before succeeded. The three pointers start null and reach the
  // destroy calls on every path, the screen first because it was made from the bitmaps.
  int err = Wasp_Bitmap_createFromBlock(&cb, 1, 1, Pixel_Format_r8g8b8x8, ctx->resolution, &colour,
                                        sizeof colour);
  if (!err)
    err = Wasp_Bitmap_createFromBlock(&ab, 1, 1, Pixel_Format_g8, ctx->resolution, alpha,
                                      sizeof alpha);
  if (!err)
    err = Wasp_Screen_createBitmapAlpha(ctx->engine, &screen, cb, ab);
  if (!err) {
    // The tree's origin is the control's bottom-left corner, y up; the
    // screen's one pixel is the tested point.
    int32_t ox = c->transform.tx, oy = c->transform.ty;
    // Adds up the translations of the parents to bring the control's origin into the coordinates
    // of x and y.
    for (UIControl_Control *p = UIControl_Control_getParentControl(c); p;
         p = UIControl_Control_getParentControl(p)) {
      ox += p->transform.tx;
      oy += p->transform.ty;
    }
    // Shifts the tree so that the tested point lands on pixel (0, 0). For an origin of (10, 20), a
    // height of 40 and the point (15, 59), the shift is (-5, 0): row 59 is the control's lowest.
    DispTree_Target target = {screen, nullptr, ox - x, y + 1 - (oy + c->height)};
    Point point = {0, 0};
    DispTree_Object *found = nullptr;
    err = DispTree_Object_hitTest(c->tree, c->root, &point, &target, &found);
    if (!err) {
      *hit = found != nullptr;
      if (found)
        DispTree_Object_destroy(c->tree, found);
    }
  }
  Wasp_Screen_destroy(screen);
  Wasp_Bitmap_destroy(ab);
  Wasp_Bitmap_destroy(cb);
  if (err == 1)
    Error_setIgnoreErrOom();
  return err;
}

// Tells whether the event now being hit-tested would find a taker in this control. Without such an
// event, or with one that is not a pointer event, the answer is 0.
static int interesting(UIControl_Control *c) {
  UIControlContext *ctx = c->context;
  if (!ctx->hitTestEvent)
    return 0;
  UIControl_Action a;
  UIControl_Interactive_Internal_mapUIEvent(c, ctx->hitTestEvent, &a);
  if (a.code != 256)
    return 0;
  uint32_t type = a.type, sub = a.sub;
  // A plain press always interests a draggable control, even without handlers, since it may begin
  // a drag.
  if (UIControl_Interactive_isDraggable(c) && type == 0x004 && sub == 0)
    return 1;
  // A move also counts for controls that only want DragEnteredThis or DragLeftThis, whose bits
  // make up the 0xC000.
  if (type & 0x008)
    type |= 0xC008;
  // Press, release and 0x020 stand for one another, so a control that only listens for the release
  // still takes the press.
  if (type & (0x004 | 0x010 | 0x020))
    type |= 0x34;
  // The masks are a quick way out; a matching target with a handler must still be found below.
  if (!(type & c->eventTypeMask) && !(sub & c->eventSubMask))
    return 0;
  for (UIControl_EventsTargetItem *e = c->eventTargets; e; e = e->next)
    if (e->handler && ((e->typeMask & type) || (e->subMask & sub)))
      return 1;
  return 0;
}

int UIControl_Interactive_Internal_hitTest(UIControl_Control *c, int32_t x, int32_t y,
                                           int alpha) {
  if (!c)
    return 0;
  // A control inside a dragged one, or dragged itself, is never hit, so the test can find what
  // lies under it.
  for (UIControl_Control *p = c; p; p = UIControl_Control_getParentControl(p))
    if (isInteractive(p) && I(p)->dragging)
      return 0;
  UIControlContext *ctx = c->context;
  uint32_t style = I(c)->interactionStyle;
  int result = 1, decided = 0;
  if (style & UIControl_Style_Alpha) {
    // Scales the product of the two alphas back to about 0 to 255. With an effective alpha of 255
    // an alpha of 1 gives 32895 >> 15 = 1 and hits; with 254 it gives 32766 >> 15 = 0 and misses.
    result = ((alpha * 129 * c->effectiveAlpha) >> 15) != 0;
    decided = 1;
  }
  if (style & UIControl_Style_Box) {
    UIControl_Shape *shape = nullptr;
    int err = UIControl_Control_getShape(c, 1, &shape);
    if (err == 1)
      Error_setIgnoreErrOom();
    int fill = shape ? UIControl_Shape_getBgColourFill(shape) : 0;
    int fillAlpha = shape ? UIControl_Shape_getBgColourAlpha(shape) : 255;
    int32_t lx, ly;
    // The box is tested in the control's own coordinates, with the far edges left out: a width of
    // 100 and an originX of 50 accept -50 to 49.
    UIControl_Control_Internal_getTransformedCoord(c, x, y, &lx, &ly);
    int inside = lx >= -c->originX && lx < c->width - c->originX && ly >= -c->originY &&
                 ly < c->height - c->originY;
    result = result && inside;
    decided = 1;
    // opaqueHit lives in the context, so it also affects the Interest and ClaimEnd steps of
    // controls tested later.
    if (result && fill && fillAlpha != 0)
      ctx->opaqueHit = 1;
  } else if (style & UIControl_Style_Pixel) {
    int hit = 0;
    // Box takes precedence over Pixel. If the pixel test fails, it decides nothing, and without
    // another deciding style the control is not hit.
    if (c->tree && pixelTest(c, x, y, &hit) == 0) {
      result = result && hit;
      decided = 1;
      if (result)
        ctx->opaqueHit = 1;
    }
  }
  if (style & UIControl_Style_Interest) {
    if (interesting(c)) {
      // An interested control met before an opaque hit leaves its client as the claim and reports
      // a miss, so that the search can go on. If it was opaque itself just above, it skips the
      // claim and keeps its result.
      if (!ctx->opaqueHit && !ctx->claimedClient) {
        ctx->claimedClient = c->client;
        result = 0;
      }
    } else {
      result = 0;
    }
    decided = 1;
  }
  // Settles the claim: without an opaque hit it is dropped, and with an opaque hit but no claim
  // this control becomes the hit. That result counts only if another style bit has decided.
  if (style & UIControl_Style_ClaimEnd) {
    if (!ctx->opaqueHit)
      ctx->claimedClient = nullptr;
    else if (!ctx->claimedClient)
      result = 1;
  }
  return decided ? result : 0;
}
