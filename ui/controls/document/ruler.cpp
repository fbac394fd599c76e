// Ruler controls and the rulers set of a document view.
#include <stddef.h>

#include "libraries/core/screen_db.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/client.h"
#include "libraries/docview/edr_ruler.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/locking.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/text/label.h"
#include "ui/controls/document/page.h"
#include "ui/controls/graphics/shape.h"

// Wraps a ruler display client in a control and groups a horizontal ruler, a vertical ruler and a
// corner label into one set that follows a document view. UIControl_Control_init has to run before
// a ruler's callback, page, offset or document is set, because those calls go through the record
// made with the display client. Mode reports travel from the display client through
// rulerStateChange to the set, which updates its shown flags, the visibility of its controls and
// the limits it hands to its page-limits callback. Scale, offset, origin, page and document travel
// the other way, from the set down to both rulers.
#define C(x) ((UIControl_Control *)(x))

// Errors other than Error_OutOfMemory become 0 here, so a failed position, size or visibility
// change is otherwise ignored and the caller carries on.
static void dropOom(int err) { Error_signalOomIfOom(err == Error_OutOfMemory ? err : 0); }

/* ---- ruler display client ---------------------------------------------------------------------- */

typedef struct RulerClient {
  UnidispClient base;
  UnidispClient *inner;
  UIControl_Ruler_ModeFn modeChange;
  void *user;
} RulerClient;

// Interface queries on the wrapper are answered by the inner client, or with null while there is
// none.
static void *rulerQuery(void *object, UnidispIid iid) {
  RulerClient *k = (RulerClient *)object;
  return k->inner != nullptr ? UnidispClient_queryInterface(k->inner, iid) : nullptr;
}

// Frees the inner client and the record together, for the failure path of rulerUnidispCreate.
// Normal teardown does not come this way: UIControl_Ruler_Internal_destroy frees the record
// itself.
static void rulerClientDestroy(void *object) {
  RulerClient *k = (RulerClient *)object;
  UnidispClient_destroy(k->inner);
  Pal_Mem_free(k);
}

// Null for a null ruler, before rulerUnidispCreate has succeeded and after the control is
// destroyed, so callers test the result.
static RulerClient *rulerClient(UIControl_Ruler *r) {
  return r != nullptr ? (RulerClient *)r->clientRecord : nullptr;
}

// The client is given the ruler rather than the record, and the record is looked up at each
// report. A report that arrives while the client is still being created finds no record and is
// dropped.
static void rulerStateChange(UnidispClient *, void *data, int mode) {
  RulerClient *k = rulerClient((UIControl_Ruler *)data);
  if (k != nullptr && k->modeChange != nullptr) k->modeChange(k->user, mode);
}

static int rulerUnidispCreate(UIControl_Control *control) {
  UIControl_Ruler *r = (UIControl_Ruler *)control;
  UIControlContext *context = control->context;
  RulerClient *k = (RulerClient *)Pal_Mem_calloc(1, sizeof(RulerClient));
  if (k == nullptr) return Error_OutOfMemory;
  UnidispClient_initialise(&k->base, rulerQuery, rulerClientDestroy);
  k->base.object = k;
  Locking_Callback *lock =
      context->lockingBase != nullptr ? Locking_Base_getCallback(context->lockingBase) : nullptr;
  // The orientation is read here and handed to the client, so it must be set before the control is
  // initialised; createRuler keeps that order.
  int err = UnidispClientEdrRuler_create(context->engine, context->displayManager, &k->inner, lock,
                                         r->orientation, rulerStateChange, r, 0xFFC9C0B0,
                                         0xFF606040, 0xFF404040, 1);
  if (err == 0) err = UnidispAnimation_prepareForAnimation(context->engine, k->inner);
  // Destroying the base releases the record and whatever inner client was made. Neither
  // clientRecord nor control->client has been set yet, so the control keeps no pointer to them.
  if (err != 0) {
    UnidispClient_destroy(&k->base);
    return err;
  }
  // The ruler client itself is the control's display client: the manager
  // places the client its showing record names, and the control follows
  // that placement when it moves, restacks or shows. The record keeps the
  // mode-change callback and goes with the control.
  r->clientRecord = k;
  control->client = k->inner;
  return 0;
}

/* ---- ruler control ----------------------------------------------------------------------------- */

static const char *Ruler_getType(UIControl_Object *) { return "ruler"; }

// Null until the display client exists; the setters that use it then do nothing.
static IUnidispRuler *rulerInterface(UIControl_Ruler *r) {
  RulerClient *k = rulerClient(r);
  return k != nullptr ? (IUnidispRuler *)UnidispClient_queryInterface(k->inner, iidUnidispRuler)
                      : nullptr;
}

// Scales the inner client through its scaling interface. It replaces the control's setScale entry
// and does not call the replaced one.
void UIControl_Ruler_Internal_setScale(UIControl_Control *control, int32_t sx, int32_t sy) {
  RulerClient *k = rulerClient((UIControl_Ruler *)control);
  if (k == nullptr) return;
  IUnidispScaling *s = (IUnidispScaling *)UnidispClient_queryInterface(k->inner, iidUnidispScaling);
  if (s != nullptr) IUnidispScaling_setScale(s, sx, sy);
}

// In phase 1 a disabled ruler answers 1 itself and the interactive handler does not see the event.
// Other phases reach that handler even when the ruler is disabled.
int UIControl_Ruler_Internal_processUIEvent(UIControl_Control *control,
                                            const UIControl_UIEvent *event, int phase) {
  if (phase == 1 && !UIControl_Control_getEnabled(control)) return 1;
  return UIControl_Interactive_Internal_processUIEvent(control, event, phase);
}

void UIControl_Ruler_Internal_create(UIControlContext *context, UIControl_Control *control) {
  UIControl_Interactive_Internal_create(context, control);
  UIControl_Vtable *t = control->object.vtable;
  // The interactive setup runs first so that the ruler's entries end up in the table. A table that
  // already carries Ruler_getType is left alone.
  if (t->getType != Ruler_getType) {
    t->getType = Ruler_getType;
    t->control.unidispCreate = rulerUnidispCreate;
    t->control.calculateDerived = UIControl_Control_Internal_calculateBoxDerived;
    t->control.processUIEvent = UIControl_Ruler_Internal_processUIEvent;
    t->control.setScale = UIControl_Ruler_Internal_setScale;
  }
}

void UIControl_Ruler_Internal_destroy(UIControl_Object *object) {
  UIControl_Ruler *r = (UIControl_Ruler *)object;
  RulerClient *k = rulerClient(r);
  // The control destroys its display client, the inner ruler client.
  if (k != nullptr) k->inner = nullptr;
  // The record has to outlive this call: clientRecord still points to it, so a mode report sent
  // during teardown reads valid memory. It is freed once the field is cleared.
  UIControl_Interactive_Internal_destroy(object);
  r->clientRecord = nullptr;
  if (k != nullptr) Pal_Mem_free(k);
}

// Makes the control without its display client. 8 without out; on other errors *out holds whatever
// the make step left, null by default.
int UIControl_Ruler_create(UIControlContext *context, UIControl_Ruler **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_Ruler), UIControl_Type_Ruler,
                                            UIControl_Vtable_Entries, UIControl_Ruler_Internal_create,
                                            UIControl_Ruler_Internal_destroy, &c);
  *out = (UIControl_Ruler *)c;
  return err;
}

// Stores the value and nothing more; a display client that already exists is not told.
int UIControl_Ruler_setOrientation(UIControl_Ruler *r, int32_t orientation) {
  if (r == nullptr) return 16;
  r->orientation = orientation;
  return 0;
}

// 16 for a null ruler and also before the display client exists, since the callback lives in the
// record. A null fn stops the reports.
int UIControl_Ruler_setModeChangeCallback(UIControl_Ruler *r, UIControl_Ruler_ModeFn fn,
                                          void *user) {
  RulerClient *k = rulerClient(r);
  if (k == nullptr) return 16;
  k->modeChange = fn, k->user = user;
  return 0;
}

// Returns 0 even when there is no display client; the offset is then lost, not kept for later.
int UIControl_Ruler_setOffset(UIControl_Ruler *r, int32_t offset) {
  IUnidispRuler *i = rulerInterface(r);
  if (i != nullptr) IUnidispRuler_setDocOffset(i, offset);
  return 0;
}

int UIControl_Ruler_setPage(UIControl_Ruler *r, int32_t section, int32_t page) {
  IUnidispRuler *i = rulerInterface(r);
  if (i != nullptr) IUnidispRuler_setPage(i, section, page);
  return 0;
}

// 16 for a null ruler. A ruler without its display client gives 0, but the document is not
// remembered, so it must be set again after initialisation.
int UIControl_Ruler_setEdr(UIControl_Ruler *r, Edr *document) {
  IUnidispRuler *i = rulerInterface(r);
  if (i == nullptr) return r == nullptr ? 16 : 0;
  IUnidispRuler_setDocument(i, document);
  return 0;
}

// The client still belongs to the control, which destroys it; callers must not.
UnidispClient *UIControl_Ruler_getUnidispClient(UIControl_Ruler *r) {
  RulerClient *k = rulerClient(r);
  return k != nullptr ? k->inner : nullptr;
}

/* ---- the rulers set ---------------------------------------------------------------------------- */

static void passPageLimits(UIControl_DocView_Rulers *s) {
  if (s->pageLimits == nullptr) return;
  // A copy is adjusted so that panLimits keeps the values as given; otherwise each mode change
  // would add another 20. The vertical ruler takes room on the left and the horizontal one at the
  // top: {0, 0, 500, 700} with both shown is passed on as {20, 20, 500, 700}.
  int32_t limits[4] = {s->panLimits[0], s->panLimits[1], s->panLimits[2], s->panLimits[3]};
  if (s->verticalShown) limits[0] += UIControl_Ruler_Thickness;
  if (s->horizontalShown) limits[1] += UIControl_Ruler_Thickness;
  s->pageLimits(s->pageLimitsUser, limits);
}

// Modes 0 and 1 hide the ruler, 2 shows it and any other value keeps its state. Visibility and
// limits are sent again in every case. The corner shows while at least one ruler does.
void UIControl_DocView_Rulers_onModeChange(UIControl_DocView_Rulers *s, int horizontal, int mode) {
  if (s == nullptr) return;
  int *flag = horizontal ? &s->horizontalShown : &s->verticalShown;
  if (mode == 0 || mode == 1) *flag = 0;
  else if (mode == 2) *flag = 1;
  if (s->horizontal != nullptr) dropOom(UIControl_Control_setVisible(C(s->horizontal), s->horizontalShown));
  if (s->vertical != nullptr) dropOom(UIControl_Control_setVisible(C(s->vertical), s->verticalShown));
  if (s->corner != nullptr)
    dropOom(UIControl_Control_setVisible(C(s->corner), s->horizontalShown || s->verticalShown));
  passPageLimits(s);
}

// The mode callback does not say which ruler is reporting, so each ruler has its own function to
// supply that.
static void onModeChangeH(void *user, int mode) {
  UIControl_DocView_Rulers_onModeChange((UIControl_DocView_Rulers *)user, 1, mode);
}
static void onModeChangeV(void *user, int mode) {
  UIControl_DocView_Rulers_onModeChange((UIControl_DocView_Rulers *)user, 0, mode);
}

// On failure the ruler is destroyed here and *out is not written, so the set's field stays null
// and its destroy skips it.
static int createRuler(UIControl_Control *parent, int orientation, UIControl_Ruler **out) {
  UIControl_Ruler *r = nullptr;
  int err = UIControl_Ruler_create(parent->context, &r);
  if (err != 0) return err;
  UIControl_Ruler_setOrientation(r, orientation);
  err = UIControl_Control_init(C(r), parent->context);
  if (err == 0) {
    UIControl_Control_setZ(C(r), orientation == 1 ? 2 : 1);
    // Hidden before it joins the parent, so a ruler does not appear until its client reports mode
    // 2.
    dropOom(UIControl_Control_setVisible(C(r), 0));
    err = UIControl_Container_add(parent, C(r));
  }
  if (err != 0) {
    UIControl_Object_destroy(&C(r)->object);
    return err;
  }
  // Both rulers get the longest side in question, because the set moves them later but does not
  // resize them. A parent of 800 by 600 on a 1920 by 1080 screen, with a view no larger, starts at
  // 780 and ends at 1920.
  int32_t length = parent->width - UIControl_Ruler_Thickness;
  if (parent->height - UIControl_Ruler_Thickness > length)
    length = parent->height - UIControl_Ruler_Thickness;
  Kelda_Screen *s = Kelda_Screen_get(parent->context->engine, 0);
  if (s != nullptr) {
    int32_t v[4] = {s->width, s->height, (int32_t)s->viewWidth, (int32_t)s->viewHeight};
    for (int i = 0; i < 4; i++)
      if (v[i] > length) length = v[i];
  } else {
    // Without a screen description each ruler fits its own side of the parent: 780 and 580 for 800
    // by 600.
    length = orientation == 1 ? parent->width - UIControl_Ruler_Thickness
                              : parent->height - UIControl_Ruler_Thickness;
  }
  // A parent 20 pixels or less along that side would give zero or a negative length here.
  if (length < 1) length = 1;
  if (orientation == 1) {
    dropOom(UIControl_Control_setPosition(C(r), UIControl_Ruler_Thickness, 0));
    dropOom(UIControl_Control_setDimensions(C(r), length, UIControl_Ruler_Thickness));
  } else {
    dropOom(UIControl_Control_setPosition(C(r), 0, UIControl_Ruler_Thickness));
    dropOom(UIControl_Control_setDimensions(C(r), UIControl_Ruler_Thickness, length));
  }
  *out = r;
  return 0;
}

int UIControl_DocView_Rulers_create(UIControl_Control *parent, UIControl_DocView_Rulers **out) {
  if (out == nullptr) return 8;
  *out = nullptr;
  if (parent == nullptr) return 8;
  // Zeroed memory matters: UIControl_DocView_Rulers_destroy tells from null fields which controls
  // of a half-built set exist.
  UIControl_DocView_Rulers *s =
      (UIControl_DocView_Rulers *)Pal_Mem_calloc(1, sizeof(UIControl_DocView_Rulers));
  if (s == nullptr) return Error_OutOfMemory;
  s->parent = parent;
  s->originX = s->originY = UIControl_Ruler_Thickness;
  int err = createRuler(parent, 1, &s->horizontal);
  if (err == 0) err = createRuler(parent, 0, &s->vertical);
  if (err == 0) {
    UIControl_Label *label = nullptr;
    err = UIControl_Label_create(parent->context, &label);
    if (err == 0) {
      err = UIControl_Control_init(C(label), parent->context);
      if (err == 0) {
        UIControl_Control_setZ(C(label), 4);
        dropOom(UIControl_Control_setVisible(C(label), 0));
        err = UIControl_Container_add(parent, C(label));
      }
      UIControl_Shape *shape = nullptr;
      if (err == 0) err = UIControl_Control_getShape(C(label), 1, &shape);
      if (err == 0) {
        Error_signalOomIfOom(UIControl_Shape_setBgColour(shape, 0xB0C0C9));
        Error_signalOomIfOom(UIControl_Shape_setBorderColour(shape, 0x406060));
        Error_signalOomIfOom(UIControl_Shape_setBorderAlpha(shape, 255));
        Error_signalOomIfOom(UIControl_Shape_setBorderThickness(shape, 1));
        Error_signalOomIfOom(UIControl_Shape_setBorderJoinStyle(shape, 0));
        // One pixel up and left with a size of 21 makes the label end at 20, exactly where the
        // rulers begin, while its top and left edges fall just outside the parent.
        dropOom(UIControl_Control_setPosition(C(label), -1, -1));
        dropOom(UIControl_Control_setDimensions(C(label), 21, 21));
        s->corner = label;
      } else {
        // s->corner is set after the styling succeeds, so the set's destroy would not find this
        // label; it is released here.
        UIControl_Container_remove(parent, C(label));
        UIControl_Object_destroy(&C(label)->object);
      }
    }
  }
  // Connected last, when both rulers and the corner are in place, so no mode report reaches an
  // incomplete set.
  if (err == 0) err = UIControl_Ruler_setModeChangeCallback(s->horizontal, onModeChangeH, s);
  if (err == 0) err = UIControl_Ruler_setModeChangeCallback(s->vertical, onModeChangeV, s);
  if (err != 0) {
    UIControl_DocView_Rulers_destroy(s);
    return err;
  }
  *out = s;
  return 0;
}

// Also serves as cleanup for a failed create. The parent must still exist, as the controls are
// removed from it before they are destroyed.
void UIControl_DocView_Rulers_destroy(UIControl_DocView_Rulers *s) {
  if (s == nullptr) return;
  UIControl_Ruler *rulers[2] = {s->horizontal, s->vertical};
  for (int i = 0; i < 2; i++) {
    if (rulers[i] == nullptr) continue;
    // Disconnected first, so that a report sent during removal cannot reach the set being taken
    // down.
    UIControl_Ruler_setModeChangeCallback(rulers[i], nullptr, nullptr);
    UIControl_Container_remove(s->parent, C(rulers[i]));
    UIControl_Object_destroy(&C(rulers[i])->object);
  }
  if (s->corner != nullptr) {
    UIControl_Container_remove(s->parent, C(s->corner));
    UIControl_Object_destroy(&C(s->corner)->object);
  }
  Pal_Mem_free(s);
}

// Does not call fn at once; the first call comes with the next mode change or
// UIControl_DocView_Rulers_adjustPanLimits.
void UIControl_DocView_Rulers_setPageLimitsCallback(UIControl_DocView_Rulers *s,
                                                    UIControl_DocView_PageLimitsFn fn,
                                                    void *user) {
  if (s == nullptr) return;
  s->pageLimits = fn, s->pageLimitsUser = user;
}

void UIControl_DocView_Rulers_adjustPanLimits(UIControl_DocView_Rulers *s,
                                              const int32_t limits[4]) {
  if (s == nullptr || limits == nullptr) return;
  for (int i = 0; i < 4; i++) s->panLimits[i] = limits[i];
  passPageLimits(s);
}

// Adds the thickness of each shown ruler to the margin that the rotation assigns to it, and
// returns the margin changed for the horizontal ruler. With rotation 1, both shown, *p1 = 5 and
// *p2 = 8, they become 25 and 28 and the result is 25. Null pointers are skipped.
int32_t UIControl_DocView_Rulers_adjustMargins(UIControl_DocView_Rulers *s, int rotation,
                                               int32_t *p0, int32_t *p1, int32_t *p2,
                                               int32_t *p3) {
  if (s == nullptr) return 0;
  int32_t h = s->horizontalShown ? UIControl_Ruler_Thickness : 0;
  int32_t v = s->verticalShown ? UIControl_Ruler_Thickness : 0;
  int32_t *byV = nullptr, *byH = nullptr;
  switch (rotation) {
  case 0: byV = p0, byH = p2; break;
  case 1: byV = p2, byH = p1; break;
  case 2: byV = p1, byH = p3; break;
  case 3: byV = p3, byH = p0; break;
  // For an unknown rotation no margin changes and the horizontal ruler's thickness alone is
  // returned, as it is when its margin pointer is null.
  default: return h;
  }
  if (byV != nullptr) *byV += v;
  if (byH == nullptr) return h;
  *byH += h;
  return *byH;
}

void UIControl_DocView_Rulers_setScale(UIControl_DocView_Rulers *s, int32_t sx, int32_t sy) {
  if (s == nullptr) return;
  if (s->horizontal != nullptr) UIControl_Control_setScale(C(s->horizontal), sx, sy);
  if (s->vertical != nullptr) UIControl_Control_setScale(C(s->vertical), sx, sy);
}

void UIControl_DocView_Rulers_setOffset(UIControl_DocView_Rulers *s, int32_t x, int32_t y) {
  if (s == nullptr) return;
  // The offset is kept as given so that setOrigin can apply it again. The rulers receive it
  // relative to where they start: x = 100 with an origin of 10 has originX 30, so the horizontal
  // ruler gets 70.
  s->offsetX = x, s->offsetY = y;
  UIControl_Ruler_setOffset(s->horizontal, x - s->originX);
  UIControl_Ruler_setOffset(s->vertical, y - s->originY);
}

// Moves the three controls as a block. For (10, 10) the corner goes to (9, 9), the horizontal
// ruler to (30, 10) and the vertical one to (10, 30).
void UIControl_DocView_Rulers_setOrigin(UIControl_DocView_Rulers *s, int32_t x, int32_t y) {
  if (s == nullptr) return;
  s->originX = x + UIControl_Ruler_Thickness, s->originY = y + UIControl_Ruler_Thickness;
  if (s->corner != nullptr) dropOom(UIControl_Control_setPosition(C(s->corner), x - 1, y - 1));
  if (s->horizontal != nullptr)
    dropOom(UIControl_Control_setPosition(C(s->horizontal), x + UIControl_Ruler_Thickness, y));
  if (s->vertical != nullptr)
    dropOom(UIControl_Control_setPosition(C(s->vertical), x, y + UIControl_Ruler_Thickness));
  // The offsets sent earlier were relative to the old origin, so they are worked out again once
  // the new one is stored.
  UIControl_DocView_Rulers_setOffset(s, s->offsetX, s->offsetY);
}

void UIControl_DocView_Rulers_setPage(UIControl_DocView_Rulers *s, int32_t section, int32_t page) {
  if (s == nullptr) return;
  UIControl_Ruler_setPage(s->horizontal, section, page);
  UIControl_Ruler_setPage(s->vertical, section, page);
}

// Stops at the first error, so the vertical ruler is not given the document if the horizontal one
// refuses it.
int UIControl_DocView_Rulers_setEdr(UIControl_DocView_Rulers *s, Edr *document) {
  if (s == nullptr) return 16;
  int err = UIControl_Ruler_setEdr(s->horizontal, document);
  if (err == 0) err = UIControl_Ruler_setEdr(s->vertical, document);
  return err;
}
