// Slider base, slider and scrollbar (see slider.h).
#include "ui/controls/panels/slider.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/containers/collection.h"
#include "ui/controls/panels/container.h"

static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }
static UIControl_SliderBase *B(UIControl_Control *c) { return (UIControl_SliderBase *)c; }

static int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0)))
    q--;
  return q;
}

int32_t UIControl_Slider_Internal_snap(int32_t value, int32_t step) {
  if (step == 0)
    return value;
  return Pal_saturate32((int64_t)step * floorDiv((int64_t)value + step / 2, step));
}

/* ---- the line ---------------------------------------------------------------------------- */

// The control's line as 16.16 fractions; 0 when it has none.
static int getLine(UIControl_Control *c, int32_t line[4]) {
  UIControl_SliderBase *b = B(c);
  int n = b->points ? Collection_getCount(b->points) : 0;
  if (n == 0) {
    if (c->width < c->height) {
      line[0] = 0x8000, line[1] = 0, line[2] = 0x8000, line[3] = 0x10000;
    } else {
      line[0] = 0, line[1] = 0x8000, line[2] = 0x10000, line[3] = 0x8000;
    }
    return 1;
  }
  if (n != 2)
    return 0;
  UIControl_SliderPoint *p0 = (UIControl_SliderPoint *)Collection_get(b->points, 0);
  UIControl_SliderPoint *p1 = (UIControl_SliderPoint *)Collection_get(b->points, 1);
  line[0] = p0->x, line[1] = p0->y, line[2] = p1->x, line[3] = p1->y;
  return 1;
}

static UIControl_Control *thumbOf(UIControl_Control *c) {
  return UIControl_Container_getCount(c) > 1 ? UIControl_Container_get(c, 1) : nullptr;
}

static void thumbOrigin(UIControl_Control *thumb, int32_t *x, int32_t *y) {
  *x = thumb->x + thumb->width / 2;
  *y = thumb->y + thumb->height / 2;
}

static int64_t applyProfile(int32_t type, int64_t o) {
  uint64_t u = (uint64_t)o;
  switch (type) {
  case 1:
    return (int64_t)(((u >> 1) * (u >> 1)) >> 14);
  case 2:
    return (int64_t)(((u >> 6) * (u >> 6) * (u >> 6)) >> 14);
  case 3: {
    uint64_t s = ((u >> 1) * (u >> 1)) >> 15;
    return (int64_t)((s * s) >> 14);
  }
  default:
    return o;
  }
}

static int64_t optionIn(int32_t option, int64_t t) {
  if (option == 1)
    return t <= 0x8000 ? 2 * t : 2 * (0x10000 - t);
  if (option == 2)
    return 0x10000 - t;
  return t;
}

static int64_t optionOut(int32_t option, int64_t t, int64_t o) {
  if (option == 1) {
    o /= 2;
    return t > 0x8000 ? 0x10000 - o : o;
  }
  if (option == 2)
    return 0x10000 - o;
  return o;
}

// Moves the thumb to the position of the current value.
static int moveThumbAlongLine(UIControl_Control *c) {
  UIControl_SliderBase *b = B(c);
  int32_t line[4];
  int64_t range = (int64_t)b->maximum - b->minimum;
  if (!getLine(c, line) || range == 0)
    return 0;
  int64_t t = ((int64_t)b->value - b->minimum) * 0x10000 / range;
  int64_t o = optionOut(b->profileOption, t, applyProfile(b->profileType, optionIn(b->profileOption, t)));
  int64_t px = ((0x10000 - o) * line[0] + o * line[2]) / 0x10000;
  int64_t py = ((0x10000 - o) * line[1] + o * line[3]) / 0x10000;
  int32_t x = (int32_t)((int64_t)c->width * px / 0x10000);
  int32_t y = (int32_t)((int64_t)c->height * py / 0x10000);
  return T(c)->slider.moveThumb ? T(c)->slider.moveThumb(c, x, y) : 0;
}

// The value of a point given in pixels × 65536.
static int32_t valueFromPointToLine(UIControl_Control *c, int64_t x, int64_t y) {
  UIControl_SliderBase *b = B(c);
  int32_t line[4];
  if (!getLine(c, line))
    return b->value;
  // The projection's fraction (point - start) · (end - start) / |end - start|²
  // in 16.16. Points may lie anywhere in int32, so the products (up to 2^96)
  // are taken in 128 bits; a track of no length gives 0.
  int64_t dx = (int64_t)line[2] - line[0], dy = (int64_t)line[3] - line[1];
  int64_t u = (c->width > 0 ? x / c->width : 0) - line[0];
  int64_t v = (c->height > 0 ? y / c->height : 0) - line[1];
  __int128 lengthSquared = (__int128)dx * dx + (__int128)dy * dy;
  __int128 dot = (__int128)dx * u + (__int128)dy * v;
  int64_t f = 0;
  if (lengthSquared != 0) {
    __int128 q = dot * 0x10000 / lengthSquared;
    f = q < 0 ? 0 : q > 0x10000 ? 0x10000 : (int64_t)q;
  }
  int64_t o = optionIn(b->profileOption, f);
  switch (b->profileType) {
  case 1:
    o = (int64_t)Pal_pow((double)o * 65536.0, 0.5);
    break;
  case 2:
    o = (int64_t)Pal_pow((double)o * 4294967296.0, 0.333333333);
    break;
  case 3:
    o = (int64_t)Pal_pow((double)o * 281474976710656.0, 0.25);
    break;
  default:
    break;
  }
  o = optionOut(b->profileOption, f, o);
  int64_t range = (int64_t)b->maximum - b->minimum;
  return Pal_saturate32(b->minimum + (o * range + 0x8000) / 0x10000);
}

int32_t UIControl_SliderBase_getValueFromPoint(UIControl_Control *c, int32_t x, int32_t y) {
  if (!c)
    return 0;
  return valueFromPointToLine(c, (int64_t)x * 65536, (int64_t)y * 65536);
}

/* ---- table entries ----------------------------------------------------------------------- */

static int baseSetValue(UIControl_Control *c, int32_t value) {
  UIControl_SliderBase *b = B(c);
  if (b->minimum == b->maximum)
    return 0;
  b->value = value < b->minimum ? b->minimum : value > b->maximum ? b->maximum : value;
  if (b->dragging)
    return 0;
  return moveThumbAlongLine(c);
}

static int sliderSetValue(UIControl_Control *c, int32_t value) {
  if (((UIControl_Slider *)c)->snap)
    value = UIControl_Slider_Internal_snap(value, B(c)->step);
  return baseSetValue(c, value);
}

static int setMinEntry(UIControl_Control *c, int32_t v) {
  UIControl_SliderBase *b = B(c);
  b->minimum = v;
  if (b->maximum < v)
    b->maximum = Pal_saturate32((int64_t)v + b->step);
  if (b->value < b->minimum || b->value > b->maximum)
    b->value = b->minimum;
  return 0;
}

static int setMaxEntry(UIControl_Control *c, int32_t v) {
  UIControl_SliderBase *b = B(c);
  b->maximum = v;
  if (v < b->minimum)
    b->minimum = Pal_saturate32((int64_t)v - b->step);
  if (b->value < b->minimum || b->value > b->maximum)
    b->value = b->minimum;
  return 0;
}

static int setExtentEntry(UIControl_Control *c, int32_t v) {
  B(c)->extent = v;
  return 0;
}
static int setStepEntry(UIControl_Control *c, int32_t v) {
  B(c)->step = v == 0 ? 1 : v;
  return 0;
}
static int setProfileTypeEntry(UIControl_Control *c, int32_t v) {
  B(c)->profileType = v;
  return 0;
}
static int setProfileOptionEntry(UIControl_Control *c, int32_t option, int32_t) {
  B(c)->profileOption = option;
  return 0;
}

static int insertPointEntry(UIControl_Control *c, int index, int32_t x, int32_t y) {
  UIControl_SliderBase *b = B(c);
  if (!b->points)
    return 8;
  UIControl_SliderPoint *p = (UIControl_SliderPoint *)Pal_Mem_malloc(sizeof(UIControl_SliderPoint));
  if (!p)
    return 1;
  p->x = x;
  p->y = y;
  int err = index < 0 ? Collection_add(b->points, p) : Collection_insertByIndex(b->points, index, p);
  if (err)
    Pal_Mem_free(p);
  return err;
}
static int addPointEntry(UIControl_Control *c, int32_t x, int32_t y) {
  return insertPointEntry(c, -1, x, y);
}
static int removePointsEntry(UIControl_Control *c) {
  UIControl_SliderBase *b = B(c);
  while (b->points && Collection_getCount(b->points) > 0)
    Pal_Mem_free(Collection_removeByIndex(b->points, Collection_getCount(b->points) - 1));
  return 0;
}

static int moveNothing(UIControl_Control *, int32_t, int32_t) { return 0; }

static int sliderMoveThumb(UIControl_Control *c, int32_t x, int32_t y) {
  UIControl_Control *thumb = thumbOf(c);
  if (!thumb)
    return 0;
  return UIControl_Control_setPosition(thumb, x - thumb->width / 2, y - thumb->height / 2);
}

/* ---- creation ---------------------------------------------------------------------------- */

static const char *baseGetType(UIControl_Object *) { return "sliderbase"; }
static const char *sliderGetType(UIControl_Object *) { return "slider"; }
static const char *scrollbarGetType(UIControl_Object *) { return "scrollbar"; }

int UIControl_SliderBase_Internal_init(UIControl_Control *c, UIControlContext *context) {
  int err = UIControl_Container_Internal_init(c, context);
  if (err)
    return err;
  if (!B(c)->points) {
    B(c)->points = Collection_create(context->engine);
    if (!B(c)->points)
      return 1;
  }
  return 0;
}
int UIControl_Slider_Internal_init(UIControl_Control *c, UIControlContext *context) {
  return UIControl_SliderBase_Internal_init(c, context);
}
int UIControl_Scrollbar_Internal_init(UIControl_Control *c, UIControlContext *context) {
  return UIControl_SliderBase_Internal_init(c, context);
}

void UIControl_SliderBase_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_Panel_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  t->getType = baseGetType;
  t->control.init = UIControl_SliderBase_Internal_init;
  t->control.onEventhandler = UIControl_SliderBase_Internal_onEventhandler;
  t->control.processUIEvent = UIControl_SliderBase_Internal_processUIEvent;
  t->slider.setMin = setMinEntry;
  t->slider.setMax = setMaxEntry;
  t->slider.setValue = baseSetValue;
  t->slider.setSliderExtent = setExtentEntry;
  t->slider.setStep = setStepEntry;
  t->slider.setProfileType = setProfileTypeEntry;
  t->slider.setProfileOption = setProfileOptionEntry;
  t->slider.addPoint = addPointEntry;
  t->slider.insertPoint = insertPointEntry;
  t->slider.removePoints = removePointsEntry;
  t->slider.moveThumb = moveNothing;
  t->slider.setPageStep = nullptr;
  t->slider.setSnap = nullptr;
  UIControl_SliderBase *b = B(c);
  b->minimum = 0;
  b->maximum = 1;
  b->value = 0;
  b->step = 1;
}

static int setSnapEntry(UIControl_Control *c, int flag) {
  ((UIControl_Slider *)c)->snap = flag;
  return 0;
}
static int setPageStepEntry(UIControl_Control *c, int32_t v) {
  ((UIControl_Scrollbar *)c)->pageStep = v;
  return 0;
}

void UIControl_Slider_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_SliderBase_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  t->getType = sliderGetType;
  t->control.init = UIControl_Slider_Internal_init;
  t->control.processUIEvent = UIControl_Slider_processUIEvent;
  t->control.onEventhandler = UIControl_Slider_Internal_onEventhandler;
  t->slider.setValue = sliderSetValue;
  t->slider.moveThumb = sliderMoveThumb;
  t->slider.setSnap = setSnapEntry;
  ((UIControl_Slider *)c)->snap = 1;
}

void UIControl_Scrollbar_Internal_create(UIControlContext *context, UIControl_Control *c) {
  UIControl_SliderBase_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  t->getType = scrollbarGetType;
  t->control.init = UIControl_Scrollbar_Internal_init;
  t->control.processUIEvent = UIControl_Scrollbar_processUIEvent;
  t->slider.moveThumb = moveNothing;
  t->slider.setPageStep = setPageStepEntry;
  ((UIControl_Scrollbar *)c)->pageStep = 1;
}

void UIControl_SliderBase_Internal_destroy(UIControl_Object *o) {
  UIControl_Control *c = (UIControl_Control *)o;
  removePointsEntry(c);
  Collection_destroy(B(c)->points);
  B(c)->points = nullptr;
  UIControl_Panel_Internal_destroy(o);
}
void UIControl_Slider_Internal_destroy(UIControl_Object *o) { UIControl_SliderBase_Internal_destroy(o); }
void UIControl_Scrollbar_Internal_destroy(UIControl_Object *o) { UIControl_SliderBase_Internal_destroy(o); }

int UIControl_SliderBase_create(UIControlContext *context, UIControl_SliderBase **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_SliderBase), UIControl_Type_SliderBase,
                                            UIControl_Vtable_Entries, UIControl_SliderBase_Internal_create,
                                            UIControl_SliderBase_Internal_destroy, &c);
  *out = (UIControl_SliderBase *)c;
  return err;
}
int UIControl_Slider_create(UIControlContext *context, UIControl_Slider **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Slider), UIControl_Type_Slider,
                                            UIControl_Vtable_Entries, UIControl_Slider_Internal_create,
                                            UIControl_Slider_Internal_destroy, &c);
  *out = (UIControl_Slider *)c;
  return err;
}
int UIControl_Scrollbar_create(UIControlContext *context, UIControl_Scrollbar **out) {
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Scrollbar), UIControl_Type_Scrollbar,
                                            UIControl_Vtable_Entries, UIControl_Scrollbar_Internal_create,
                                            UIControl_Scrollbar_Internal_destroy, &c);
  *out = (UIControl_Scrollbar *)c;
  return err;
}

/* ---- the public setters ------------------------------------------------------------------- */

int UIControl_SliderBase_setMin(UIControl_Control *c, int32_t v) { return c ? T(c)->slider.setMin(c, v) : 8; }
int32_t UIControl_SliderBase_getMin(UIControl_Control *c) { return c ? B(c)->minimum : 0; }
int UIControl_SliderBase_setMax(UIControl_Control *c, int32_t v) { return c ? T(c)->slider.setMax(c, v) : 8; }
int32_t UIControl_SliderBase_getMax(UIControl_Control *c) { return c ? B(c)->maximum : 0; }
int UIControl_SliderBase_setValue(UIControl_Control *c, int32_t v) { return c ? T(c)->slider.setValue(c, v) : 8; }
int32_t UIControl_SliderBase_getValue(UIControl_Control *c) { return c ? B(c)->value : 0; }
int UIControl_SliderBase_setExtent(UIControl_Control *c, int32_t v) {
  return c ? T(c)->slider.setSliderExtent(c, v) : 8;
}
int32_t UIControl_SliderBase_getExtent(UIControl_Control *c) { return c ? B(c)->extent : 0; }
int UIControl_SliderBase_setStep(UIControl_Control *c, int32_t v) { return c ? T(c)->slider.setStep(c, v) : 8; }
int32_t UIControl_SliderBase_getStep(UIControl_Control *c) { return c ? B(c)->step : 0; }
int UIControl_SliderBase_setProfileType(UIControl_Control *c, int32_t v) {
  return c ? T(c)->slider.setProfileType(c, v) : 8;
}
int32_t UIControl_SliderBase_getProfileType(UIControl_Control *c) { return c ? B(c)->profileType : 0; }
int UIControl_SliderBase_setProfileOption(UIControl_Control *c, int32_t v) {
  return c ? T(c)->slider.setProfileOption(c, v, 0) : 8;
}
int32_t UIControl_SliderBase_getProfileOption(UIControl_Control *c) { return c ? B(c)->profileOption : 0; }
int UIControl_SliderBase_addPoint(UIControl_Control *c, int32_t x, int32_t y) {
  return c ? T(c)->slider.addPoint(c, x, y) : 8;
}
int UIControl_SliderBase_insertPoint(UIControl_Control *c, int index, int32_t x, int32_t y) {
  return c ? T(c)->slider.insertPoint(c, index, x, y) : 8;
}
int UIControl_SliderBase_removePoints(UIControl_Control *c) { return c ? T(c)->slider.removePoints(c) : 8; }
int UIControl_Slider_setSnap(UIControl_Control *c, int flag) {
  return c && T(c)->slider.setSnap ? T(c)->slider.setSnap(c, flag) : 8;
}
int UIControl_Slider_getSnap(UIControl_Control *c) { return c ? ((UIControl_Slider *)c)->snap : 0; }
int UIControl_Scrollbar_setPageStep(UIControl_Control *c, int32_t v) {
  return c && T(c)->slider.setPageStep ? T(c)->slider.setPageStep(c, v) : 8;
}
int32_t UIControl_Scrollbar_getPageStep(UIControl_Control *c) {
  return c ? ((UIControl_Scrollbar *)c)->pageStep : 0;
}

/* ---- events ------------------------------------------------------------------------------ */

uint32_t UIControl_SliderBase_Internal_onEventhandler(UIControl_Control *c,
                                                      UIControl_Control *source,
                                                      const UIControl_Event *e) {
  UIControl_Control *thumb = thumbOf(c);
  if (!e || !source || source != thumb || source == c)
    return UIControl_Panel_Internal_onEventhandler(c, source, e);
  UIControl_SliderBase *b = B(c);
  b->dragging = e->type == 0x20000 && e->sub == 0;
  UIControl_Event ev = *e;
  if (e->sub == 0 && (e->type == 0x10000 || e->type == 0x40000 || e->type == 0x400000)) {
    b->lastDragX = (int32_t)e->data[0];
    b->lastDragY = (int32_t)e->data[1];
  } else if (e->sub == 0 && e->type == 0x20000) {
    int32_t cx, cy;
    thumbOrigin(thumb, &cx, &cy);
    int64_t ax = (int64_t)cx + (e->data[0] - b->lastDragX);
    int64_t ay = (int64_t)cy + (e->data[1] - b->lastDragY);
    int32_t line[4];
    if (getLine(c, line)) {
      int32_t px, py;
      UIControl_Interactive_Internal_getNearestPointToLine(c, Pal_saturate32(ax), Pal_saturate32(ay), c->width,
                                                           c->height, line[0], line[1], line[2], line[3], &px, &py);
      ax = px;
      ay = py;
      int32_t v = valueFromPointToLine(c, ax * 65536, ay * 65536);
      if (b->minimum != b->maximum)
        b->value = v < b->minimum ? b->minimum : v > b->maximum ? b->maximum : v;
    }
    ev.data[0] = Pal_saturate32((int64_t)b->lastDragX + (ax - cx));
    ev.data[1] = Pal_saturate32((int64_t)b->lastDragY + (ay - cy));
    b->lastDragX = (int32_t)ev.data[0];
    b->lastDragY = (int32_t)ev.data[1];
  }
  return UIControl_Panel_Internal_onEventhandler(c, source, &ev);
}

static uint32_t fireValue(UIControl_Control *c, int kind) {
  if (!(c->eventSubMask & UIControl_Slider_EventSub))
    return 0;
  return UIControl_Control_Internal_fire(c, UIControl_Slider_EventClass, 0, UIControl_Slider_EventSub,
                                         B(c)->value, kind, 0, 0);
}

uint32_t UIControl_Slider_Internal_onEventhandler(UIControl_Control *c, UIControl_Control *source,
                                                  const UIControl_Event *e) {
  int32_t before = B(c)->value;
  uint32_t r = UIControl_SliderBase_Internal_onEventhandler(c, source, e);
  if (!e || !source || source != thumbOf(c) || e->sub != 0)
    return r;
  int kind = 0, err = 0;
  switch (e->type) {
  case 0x10000:
    kind = 2;
    break;
  case 0x20000:
    kind = 4;
    break;
  case 0x40000:
  case 0x400000:
    err = T(c)->slider.setValue(c, B(c)->value);
    kind = 8;
    break;
  default:
    return r;
  }
  if (!err && (B(c)->value != before || kind == 8))
    r |= fireValue(c, kind);
  return r;
}

int UIControl_SliderBase_Internal_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e,
                                                 int phase) {
  return UIControl_Panel_Internal_processUIEvent(c, e, phase);
}
void UIControl_SliderBase_Internal_mapUIEvent(UIControl_Control *c, const UIControl_UIEvent *e,
                                              UIControl_Action *a) {
  UIControl_Panel_Internal_mapUIEvent(c, e, a);
}
int UIControl_SliderBase_Internal_processAction(UIControl_Control *c, const UIControl_Action *a,
                                                int phase) {
  if (phase == 1)
    return (c->flags & UIControl_Flag_Enabled) ? 0 : 1;
  if (a->code == UIControl_Slider_ValueAction)
    return (int)fireValue(c, 1);
  return 0;
}

void UIControl_Slider_Internal_mapUIEvent(UIControl_Control *c, const UIControl_UIEvent *e,
                                          UIControl_Action *a) {
  UIControl_SliderBase *b = B(c);
  int64_t wanted = 0;
  int asks = 0;
  if (e->kind == UIControl_UIEvent_Key && e->type == 0) {
    int32_t key = (int32_t)e->data[0];
    if (key == 0xFFFF01 || key == 0xFFFF04)
      wanted = (int64_t)b->value + b->step, asks = 1;
    else if (key == 0xFFFF02 || key == 0xFFFF03)
      wanted = (int64_t)b->value - b->step, asks = 1;
  } else if (e->kind == UIControl_UIEvent_Pointer && e->type == 2) {
    int32_t x = 0, y = 0;
    UIControl_Control_Internal_getTransformedCoord(c, (int32_t)e->data[1], (int32_t)e->data[2], &x, &y);
    wanted = UIControl_SliderBase_getValueFromPoint(c, x, y);
    asks = 1;
  }
  if (asks) {
    int32_t before = b->value;
    if (T(c)->slider.setValue(c, Pal_saturate32(wanted)) == 0 && b->value != before) {
      *a = UIControl_Action{};
      a->code = UIControl_Slider_ValueAction;
      return;
    }
  }
  UIControl_Panel_Internal_mapUIEvent(c, e, a);
}

int UIControl_Slider_Internal_processAction(UIControl_Control *c, const UIControl_Action *a,
                                            int phase) {
  return UIControl_SliderBase_Internal_processAction(c, a, phase);
}

int UIControl_Slider_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  UIControl_Action a;
  if (phase == 1) {
    if (!(c->flags & UIControl_Flag_Enabled))
      return 1;
    return UIControl_Panel_Internal_processUIEvent(c, e, phase);
  }
  UIControl_Slider_Internal_mapUIEvent(c, e, &a);
  if (a.code == UIControl_Slider_ValueAction) {
    int r = UIControl_Slider_Internal_processAction(c, &a, phase);
    if (r)
      return r;
  }
  return UIControl_Panel_Internal_processUIEvent(c, e, phase);
}

void UIControl_Scrollbar_Internal_mapUIEvent(UIControl_Control *c, const UIControl_UIEvent *e,
                                             UIControl_Action *a) {
  UIControl_Panel_Internal_mapUIEvent(c, e, a);
}
int UIControl_Scrollbar_Internal_processAction(UIControl_Control *c, const UIControl_Action *,
                                               int phase) {
  return phase == 1 && !(c->flags & UIControl_Flag_Enabled);
}
int UIControl_Scrollbar_processUIEvent(UIControl_Control *c, const UIControl_UIEvent *e, int phase) {
  UIControl_Action a;
  UIControl_Scrollbar_Internal_mapUIEvent(c, e, &a);
  if (UIControl_Scrollbar_Internal_processAction(c, &a, phase))
    return 1;
  return UIControl_Panel_Internal_processUIEvent(c, e, phase);
}
