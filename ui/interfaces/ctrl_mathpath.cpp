// The math-path panel interface class (see ctrl_selector.h).
#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/error.h"
#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/panels/mathpath.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_value.h"

namespace {

// Wraps the math-path control in an interface object whose method table starts as the panel's and
// then gets its own slots added or put in place of the panel's. A slot checks the object, converts
// client values into the control's, calls the control, and answers null for success or a new error
// object. Client events arrive through the registered handler and are sorted by
// IControlSelector_deliver, which hands what is not a selector event to the panel class. UI-model
// loading works alike: properties are enumerated one at a time, two are handled here and the rest
// go to the panel class.
typedef IControlBaseClass B;

// Yields null for a null object, so a slot can test object and implementation with one comparison.
UIControl_Control *pathOf(B *o) { return o != nullptr ? GetControlImpl(o) : nullptr; }
Kelda_Context *contextOf(B *o) { return o != nullptr ? o->base.context : nullptr; }
// Works for a null object too: the error is then created without a context, so slots can report a
// null self through the same path.
IErrorClass *error(B *o, int code) { return IError_createError(contextOf(o), code); }
IErrorClass *bad(B *o) { return error(o, Error_BadArgument); }
// Asserts that the caller holds the component lock. A null object is let through because the slots
// test for null only after calling this.
void locked(B *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}
// Takes the result code of a control call that the slot does not return. Where a slot uses this, a
// failing call still ends in the slot's normal answer, and only running out of memory is
// signalled.
void dropOom(int code) { Error_signalOomIfOom(code); }

// Implementation kind -> client kind of getType; the UI model's values ->
// implementation kinds.
const int32_t ClientKind[10] = {1, 2, 3, 4, 1, 1, 7, 8, 9, 1};
// Indexed by the model's value, 0 to 6. Model value 4 becomes implementation kind 6, which
// ClientKind then reports to clients as 7.
const int32_t ModelKind[7] = {0, 1, 2, 3, 6, 7, 8};

IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlMathPathClass_loadUiModel(o, m, n, t);
}

// Runs when the class is constructed, through the class info in IControlMathPathClass_new. The
// table must be an IControlMathPath_Methods, whose first part is the panel table.
void fill(void *table) {
  IControlMathPath_Methods *t = (IControlMathPath_Methods *)table;
  // The panel slots as every panel has them, then this class's own.
  IControlPanel_fillTemplate(&t->panel, IControlMathPathClass_queryInterface);
  // The template has just stored the panel's versions of these three slots, so they must be
  // replaced after it; the other way round, clients would get the panel's event handler and
  // property loader.
  t->panel.interactive.common.registerEventHandler = IControlMathPathClass_registerEventHandler;
  t->panel.interactive.common.deregisterEventHandler = IControlMathPathClass_deregisterEventHandler;
  t->panel.interactive.common.loadUiModel = loadSlot;
  t->setHighlight = IControlMathPathClass_setHighlight;
  t->getHighlight = IControlMathPathClass_getHighlight;
  t->nudgeHighlight = IControlMathPathClass_nudgeHighlight;
  t->getHighlightStyle = IControlMathPathClass_getHighlightStyle;
  t->setHighlightStyle = IControlMathPathClass_setHighlightStyle;
  t->setType = IControlMathPathClass_setType;
  t->getType = IControlMathPathClass_getType;
  t->pauseAnimation = IControlMathPathClass_pauseAnimation;
  t->resumeAnimation = IControlMathPathClass_resumeAnimation;
  t->getDisplayRange = IControlMathPathClass_getDisplayRange;
  t->setDisplayRange = IControlMathPathClass_setDisplayRange;
  t->getDepthProperties = IControlMathPathClass_getDepthProperties;
  t->setDepthProperties = IControlMathPathClass_setDepthProperties;
  t->getInputSettings = IControlMathPathClass_getInputSettings;
  t->setInputSettings = IControlMathPathClass_setInputSettings;
  t->get3dBaseMatrixNormal = IControlMathPathClass_get3dBaseMatrixNormal;
  t->get3dBaseMatrixSelectedFillView = IControlMathPathClass_get3dBaseMatrixSelectedFillView;
  t->getDragMargins = IControlMathPathClass_getDragMargins;
  t->setDragMargins = IControlMathPathClass_setDragMargins;
  t->setSettleAnimationType = IControlMathPathClass_setSettleAnimationType;
  t->getSettleAnimationType = IControlMathPathClass_getSettleAnimationType;
  t->setSettleAnimationDuration = IControlMathPathClass_setSettleAnimationDuration;
  t->getSettleAnimationDuration = IControlMathPathClass_getSettleAnimationDuration;
  t->updateMathPath = IControlMathPathClass_updateMathPath;
}

// Writes *out on failure too, as the pointer starts at null and is copied whatever the code says.
int createPath(UIControlContext *context, UIControl_Control **out) {
  UIControl_Panel_MathPath *p = nullptr;
  int code = UIControl_Panel_MathPath_create(context, &p);
  *out = (UIControl_Control *)p;
  return code;
}

// Views the object's table as the math-path table. updateMathPath calls through it, so it reaches
// whatever functions the table holds and not fixed ones.
const IControlMathPath_Methods *M(B *o) { return (const IControlMathPath_Methods *)o->base.methodTable; }

} // namespace

/* ---- the selector events, shared by the math path and the transition list ----------------- */

uint32_t IControlSelector_deliver(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  // The record carries the control and the client that registered. The return value is 1 when the
  // event was taken as a selector event and 0 when it was dropped; otherwise it is the panel
  // handler's answer.
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr) return 0;
  B *self = r->control;
  // A disabled control swallows its events here, before the client is looked at.
  if (!IControlBase_methods(self)->getEnabled(self) || r->handler == nullptr) return 0;
  // Selector events have type 0 and are told apart by sub. Any other type is input or the like,
  // which the panel class already knows how to deliver.
  if (event->type != 0) return IControlPanelClass_onEventhandler(recordData, source, event);
  IControlEventClass *client = (IControlEventClass *)r->handler;
  const IControlEvent_SelectorMethods *m = (const IControlEvent_SelectorMethods *)r->handler->methodTable;
  Collection *children = ((IControlPanelClass *)self)->children;
  int32_t v1 = (int32_t)event->data[0], v2 = (int32_t)event->data[1], v3 = (int32_t)event->data[2];
  // The index comes from the event and may lie outside the list, for instance when it is negative.
  // The client is then still called, with a null child and the raw index, so it must accept a null
  // child. An empty entry also gives null.
  IUnknownBaseClass *child =
      children != nullptr && v1 >= 0 && v1 < Collection_getCount(children) ? (IUnknownBaseClass *)Collection_get(children, v1)
                                                                            : nullptr;
  // The recognised events return 1 even when the client left the callback empty, so they do not
  // fall through to the panel handler.
  switch (event->sub) {
  case 0x400:
    if (m->onSelect) m->onSelect(client, child, v1);
    return 1;
  case 0x800:
    if (m->onChanged) m->onChanged(client, child, v1);
    return 1;
  case 0x1000:
    // Runs before the client is told, so empty entries in the new range have been given their
    // default children, where a default resource is set, by the time the client looks at them.
    IControlPanelClass_onVisibleRangeChange(self, v1, v2, v3);
    if (m->onVisibleRangeChange) m->onVisibleRangeChange(client, v1, v2, v3);
    return 1;
  case 0x2000:
    if (m->onScroll) m->onScroll(client, v1);
    return 1;
  // Other type 0 events, such as show, hide and dragging a child, belong to the panel.
  default: return IControlPanelClass_onEventhandler(recordData, source, event);
  }
}

/* ---- construction and the common slots ---------------------------------------------------- */

IUnknownBaseClass *IControlMathPathClass_new(Kelda_Context *ctx) {
  // The table is sized for the math path, but the object itself is only a panel record: this class
  // keeps no fields of its own and all its state lives in the control.
  IControlBase_ClassInfo info = {IControlMathPathClass_ID, IControlMathPath_SlotCount,
                                 sizeof(IControlMathPath_Methods), sizeof(IControlPanelClass), fill, 18,
                                 IControlPanelClass_destructor, IControlMathPathClass_initialise, createPath};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  if (o == nullptr) return nullptr;
  // Creates the child list that the panel code relies on. Without it the object is of no use, so
  // it is released and the caller gets null.
  if (!IControlBaseClass_baseConstructor(o)) {
    IUnknownBaseClass_release(&o->base);
    return nullptr;
  }
  return &o->base;
}

IErrorClass *IControlMathPathClass_initialise(B *self, const char *name, intptr_t argument, UiModel *model) {
  // The panel's initialise then also registers the internal event target, so a math path takes
  // part in take-overs and model events as a panel does.
  if (self == nullptr) return bad(self);
  return IControlPanelClass_initialise(self, name, argument, model);
}

IUnknownBaseClass *IControlMathPathClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  // Listing the panel id lets the panel code treat a math path as a panel, for example when it
  // searches a subtree for cycles or updates styles recursively.
  static const InterfaceID ids[] = {IControlMathPathClass_ID, IControlPanelClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}

IErrorClass *IControlMathPathClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                        IUnknownBaseClass *client) {
  // Uses event class 5, the same number the panel class uses, but with this class's handler, so
  // that selector events are recognised before the panel's.
  return IControlBaseClass_registerEventHandlerCommon(self, 5, maskLow, maskHigh, client,
                                                      IControlMathPathClass_onEventhandler);
}

IErrorClass *IControlMathPathClass_deregisterEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(self, 5, maskLow, maskHigh, client);
}

IErrorClass *IControlMathPathClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  // Loading without a model is not an error: nothing is changed and null is returned.
  if (self == nullptr || model == nullptr) return nullptr;
  // Calls handleMathPathProperty with self as its data for the properties found for this class
  // number, style name and trigger. The 18 matches the number given in the class info.
  int code = UiModel_enumerateProperties(model, 18, name, trigger, IControlMathPathClass_handleMathPathProperty,
                                         self, nullptr);
  return code != 0 ? error(self, code) : nullptr;
}

// Enumeration callback. It returns 0 on every path, so one property that cannot be applied is not
// reported as a failure of the load.
int IControlMathPathClass_handleMathPathProperty(UiModel *model, int32_t number, const UiModel_Value *value,
                                                 void *data) {
  B *self = (B *)data;
  if (self == nullptr) return 0;
  UIControl_Control *path = pathOf(self);
  switch (number) {
  case 25: // "display-range"
    // The range is a pair held in one value: number is the first end, second the other.
    if (value != nullptr) dropOom(UIControl_Panel_MathPath_setDisplayRange(path, value->number, value->second));
    return 0;
  case 54: { // "mathpath-type"
    if (value == nullptr) return 0;
    // Checked before indexing because the value comes from the model. Anything outside 0 to 6
    // selects kind 0: a value of 9 gives 0, a value of 5 gives 7.
    int32_t kind = value->number >= 0 && value->number < 7 ? ModelKind[value->number] : 0;
    dropOom(UIControl_Panel_MathPath_setType(path, kind));
    return 0;
  }
  default:
    if (IControlPanelClass_handlePanelProperty(model, number, value, self) == Error_OutOfMemory)
      Error_setIgnoreErrOom();
    return 0;
  }
}

uint32_t IControlMathPathClass_onEventhandler(void *record, UIControl_Control *source, const UIControl_Event *event) {
  return IControlSelector_deliver(record, source, event);
}

/* ---- own slots ---------------------------------------------------------------------------- */

void IControlMathPathClass_setHighlight(B *self, int32_t index) {
  locked(self);
  // The slot has no way to return an error, so a missing control is skipped silently.
  if (pathOf(self) != nullptr) dropOom(UIControl_Panel_MathPath_setHighlight(pathOf(self), index));
}

int32_t IControlMathPathClass_getHighlight(B *self) {
  locked(self);
  // -1 stands for no highlighted index when there is no control to ask.
  return pathOf(self) != nullptr ? UIControl_Panel_MathPath_getHighlight(pathOf(self), nullptr) : -1;
}

void IControlMathPathClass_nudgeHighlight(B *self, int32_t step) {
  locked(self);
  if (pathOf(self) != nullptr) dropOom(UIControl_Panel_MathPath_nudgeHighlight(pathOf(self), step));
}

int32_t IControlMathPathClass_getHighlightStyle(B *self) {
  if (pathOf(self) == nullptr) return 0;
  // Preset, so the answer is 0 if the call leaves it alone.
  int32_t style = 0;
  UIControl_Control_getHighlightStyle(pathOf(self), &style, nullptr);
  return style;
}

IErrorClass *IControlMathPathClass_setHighlightStyle(B *self, int32_t style) {
  if (pathOf(self) == nullptr) return bad(self);
  UIControl_Control_setHighlightStyle(pathOf(self), style, nullptr);
  return nullptr;
}

IErrorClass *IControlMathPathClass_setType(B *self, int32_t type) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  // Bit 0x40000000 travels with the type in one word and is split off before the range test.
  // 0x40000003 becomes kind 3 plus the bit; the control gets 2 plus the bit, as client types count
  // from 1 and implementation kinds from 0.
  int32_t noWrap = type & 0x40000000, kind = type & ~0x40000000;
  bool known = kind >= 1 && kind <= 10;
  // An unknown type still reaches the control as kind 0, with the bit kept, and the caller also
  // gets a bad-argument error. Type 11 therefore changes the control and reports failure.
  dropOom(UIControl_Panel_MathPath_setType(pathOf(self), (known ? kind - 1 : 0) | noWrap));
  return known ? nullptr : bad(self);
}

int32_t IControlMathPathClass_getType(B *self) {
  locked(self);
  if (pathOf(self) == nullptr) return 0;
  int32_t word = 0;
  dropOom(UIControl_Panel_MathPath_getType(pathOf(self), &word));
  int32_t kind = word & ~0x40000000;
  // Reverse of setType, by table and not by adding 1: implementation kinds 4, 5 and 9, and any
  // outside 0 to 9, are reported as 1. The word 0x40000006 gives 7 with bit 0x40000000 set.
  return (kind >= 0 && kind < 10 ? ClientKind[kind] : 1) | (word & 0x40000000);
}

IErrorClass *IControlMathPathClass_pauseAnimation(B *self) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  UIControl_Panel_MathPath_pauseAnimation(pathOf(self));
  return nullptr;
}

IErrorClass *IControlMathPathClass_resumeAnimation(B *self) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  UIControl_Panel_MathPath_resumeAnimation(pathOf(self));
  return nullptr;
}

IErrorClass *IControlMathPathClass_getDisplayRange(B *self, int32_t *first, int32_t *second) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_getDisplayRange(pathOf(self), first, second));
  return nullptr;
}

IErrorClass *IControlMathPathClass_setDisplayRange(B *self, int32_t first, int32_t second) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_setDisplayRange(pathOf(self), first, second));
  return nullptr;
}

IErrorClass *IControlMathPathClass_getDepthProperties(B *self, int32_t *a, int32_t *b) {
  locked(self);
  // The outputs get defined values before the arguments are tested, so a caller that passed one
  // null pointer, or has no control, still reads 0 from the other.
  if (a != nullptr) *a = 0;
  if (b != nullptr) *b = 0;
  if (pathOf(self) == nullptr || a == nullptr || b == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_getDepthProperties(pathOf(self), a, b));
  return nullptr;
}

IErrorClass *IControlMathPathClass_setDepthProperties(B *self, int32_t a, int32_t b) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_setDepthProperties(pathOf(self), a, b));
  return nullptr;
}

IErrorClass *IControlMathPathClass_getInputSettings(B *self, int32_t *a, int32_t *b) {
  locked(self);
  if (a != nullptr) *a = 0;
  // The second setting falls back to 0x10000 and not to 0, so the two outputs have different
  // defaults.
  if (b != nullptr) *b = 0x10000;
  if (pathOf(self) == nullptr || a == nullptr || b == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_getInputSettings(pathOf(self), a, b));
  return nullptr;
}

IErrorClass *IControlMathPathClass_setInputSettings(B *self, int32_t a, int32_t b) {
  locked(self);
  if (pathOf(self) == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_setInputSettings(pathOf(self), a, b));
  return nullptr;
}

IErrorClass *IControlMathPathClass_get3dBaseMatrixNormal(B *self, Matrix *matrix) {
  locked(self);
  // Done before the checks, so the caller has a usable matrix even when the slot answers with an
  // error for a missing control.
  if (matrix != nullptr) Matrix_setIdentityMatrix(matrix);
  if (pathOf(self) == nullptr || matrix == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_get3DBaseMatrixNormal(pathOf(self), matrix));
  return nullptr;
}

IErrorClass *IControlMathPathClass_get3dBaseMatrixSelectedFillView(B *self, Matrix *matrix) {
  locked(self);
  // Same rule as for the normal matrix: identity first, then the control's own matrix if there is
  // one.
  if (matrix != nullptr) Matrix_setIdentityMatrix(matrix);
  if (pathOf(self) == nullptr || matrix == nullptr) return bad(self);
  dropOom(UIControl_Panel_MathPath_get3DBaseMatrixSelectedFillView(pathOf(self), matrix));
  return nullptr;
}

IErrorClass *IControlMathPathClass_getDragMargins(B *self, int32_t *a, int32_t *b) {
  // All three pointers are needed, and on an error the outputs are left as the caller had them.
  if (pathOf(self) == nullptr || a == nullptr || b == nullptr) return bad(self);
  UIControl_Panel_MathPath_getDragMargins(pathOf(self), a, b);
  return nullptr;
}

IErrorClass *IControlMathPathClass_setDragMargins(B *self, int32_t a, int32_t b) {
  if (pathOf(self) == nullptr) return bad(self);
  UIControl_Panel_MathPath_setDragMargins(pathOf(self), a, b);
  return nullptr;
}

IErrorClass *IControlMathPathClass_setSettleAnimationType(B *self, int32_t type, int32_t options) {
  locked(self);
  if (self == nullptr) return bad(self);
  // Type and options share one word, with the type in the low two bits. Type 1 with options 4 is
  // stored as 5; options must keep the low two bits clear or they change the type.
  UIControl_Panel_MathPath_setSettleAnimationType(pathOf(self), type | options);
  return nullptr;
}

IErrorClass *IControlMathPathClass_getSettleAnimationType(B *self, int32_t *type, int32_t *options) {
  locked(self);
  if (self == nullptr) return bad(self);
  int32_t word = 0;
  UIControl_Panel_MathPath_getSettleAnimationType(pathOf(self), &word);
  // Splits the word as setSettleAnimationType joined it: 5 gives type 1 and options 4. Either
  // output may be null if the caller wants only the other.
  if (type != nullptr) *type = word & 3;
  if (options != nullptr) *options = word & ~3;
  return nullptr;
}

IErrorClass *IControlMathPathClass_setSettleAnimationDuration(B *self, int32_t duration) {
  locked(self);
  if (self == nullptr) return bad(self);
  UIControl_Panel_MathPath_setSettleAnimationDuration(pathOf(self), duration);
  return nullptr;
}

int32_t IControlMathPathClass_getSettleAnimationDuration(B *self) {
  locked(self);
  // Also the answer for a null object.
  int32_t duration = 0;
  if (self != nullptr) UIControl_Panel_MathPath_getSettleAnimationDuration(pathOf(self), &duration);
  return duration;
}

IErrorClass *IControlMathPathClass_updateMathPath(B *self, const int32_t *values, const uint32_t *dirty,
                                                  int32_t originX, int32_t originY, int32_t visible,
                                                  int32_t enabled, intptr_t userData, int32_t caching,
                                                  int32_t clipping, int32_t extent, int32_t mode3d,
                                                  int32_t zBuffer, int32_t focusMode, int32_t rangeFirst,
                                                  int32_t rangeSecond, int32_t type, int32_t highlight,
                                                  int32_t style, int32_t depthA, int32_t depthB, uint32_t flags,
                                                  int32_t inputA, int32_t inputB) {
  // Applies many properties in one call. Each bit of flags says whether its argument counts;
  // arguments whose bit is clear are ignored. Work stops at the first error, and what was applied
  // before it stays applied.
  if (self == nullptr) return bad(self);
  const IControlMathPath_Methods *m = M(self);
  // The panel part goes first and gets the whole flags word, as its bits lie below 0x8000. The two
  // zeros stand for the scroll offset, which this call has no arguments for.
  IErrorClass *e = m->panel.updatePanel(self, values, dirty, originX, originY, visible, enabled, userData,
                                        caching, clipping, extent, 0, 0, mode3d, zBuffer, focusMode, flags);
  if (e == nullptr && (flags & 0x8000)) e = m->setDisplayRange(self, rangeFirst, rangeSecond);
  if (e == nullptr && (flags & 0x10000)) e = m->setType(self, type);
  // Needed before the highlight, whose slot returns no error: without this exit it would be set
  // after a failed range or type. It also means e is null below, so the style step needs no test
  // of its own.
  if (e != nullptr) return e;
  // Follows the type on purpose of order: flags 0x30000 sets the type first and then the
  // highlight.
  if (flags & 0x20000) m->setHighlight(self, highlight);
  if (flags & 0x40000) e = m->setHighlightStyle(self, style);
  if (e == nullptr && (flags & 0x80000)) e = m->setDepthProperties(self, depthA, depthB);
  if (e == nullptr && (flags & 0x100000)) e = m->setInputSettings(self, inputA, inputB);
  return e;
}
