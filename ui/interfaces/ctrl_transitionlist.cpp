// The transition-list interface class (see ctrl_selector.h).
#include "libraries/platform/error.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ierror.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/panels/mathpath.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/ui_model.h"

namespace {

// B stands for the interface object in the helpers and methods below; its embedded base carries
// the context and the method table.
typedef IControlBaseClass B;

// Null object in, null control out, so a method can test this one result before it calls the
// control library.
UIControl_Control *listOf(B *o) { return o != nullptr ? GetControlImpl(o) : nullptr; }
// Makes the bad-argument error even when there is no object to take a context from; the context
// passed on is then null.
IErrorClass *bad(B *o) { return IError_createError(o != nullptr ? o->base.context : nullptr, Error_BadArgument); }
// Several methods call this before they test self, so the null test has to be here: reading the
// context of a null object would crash.
void locked(B *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}
// The result code goes no further than this call. Methods that use it either return nothing or
// return null, so a caller does not learn of a failed control call from them.
void dropOom(int code) { Error_signalOomIfOom(code); }

IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlTransitionListClass_loadUiModel(o, m, n, t);
}

// The panel's template goes in first because a transition list's table begins with a panel's
// table. The assignments after it put this class's own functions in place; run the other way
// round, the template could overwrite the event and model slots.
void fill(void *table) {
  IControlTransitionList_Methods *t = (IControlTransitionList_Methods *)table;
  IControlPanel_fillTemplate(&t->panel, IControlTransitionListClass_queryInterface);
  t->panel.interactive.common.registerEventHandler = IControlTransitionListClass_registerEventHandler;
  t->panel.interactive.common.deregisterEventHandler = IControlTransitionListClass_deregisterEventHandler;
  t->panel.interactive.common.loadUiModel = loadSlot;
  t->setHighlight = IControlTransitionListClass_setHighlight;
  t->getHighlight = IControlTransitionListClass_getHighlight;
  t->nudgeHighlight = IControlTransitionListClass_nudgeHighlight;
  t->getHighlightStyle = IControlTransitionListClass_getHighlightStyle;
  t->setHighlightStyle = IControlTransitionListClass_setHighlightStyle;
  t->getInputSettings = IControlTransitionListClass_getInputSettings;
  t->setInputSettings = IControlTransitionListClass_setInputSettings;
  t->getDragMargins = IControlTransitionListClass_getDragMargins;
  t->setDragMargins = IControlTransitionListClass_setDragMargins;
  t->setSettleAnimationType = IControlTransitionListClass_setSettleAnimationType;
  t->getSettleAnimationType = IControlTransitionListClass_getSettleAnimationType;
  t->setSettleAnimationDuration = IControlTransitionListClass_setSettleAnimationDuration;
  t->getSettleAnimationDuration = IControlTransitionListClass_getSettleAnimationDuration;
  t->setWrapping = IControlTransitionListClass_setWrapping;
  t->getWrapping = IControlTransitionListClass_getWrapping;
  t->updateTransitionList = IControlTransitionListClass_updateTransitionList;
}

// The pointer is handed out whatever the code says. Since p starts as null, a failed creation that
// leaves it alone gives a null control together with its error code.
int createList(UIControlContext *context, UIControl_Control **out) {
  UIControl_Panel_TransitionList *p = nullptr;
  int code = UIControl_Panel_TransitionList_create(context, &p);
  *out = (UIControl_Control *)p;
  return code;
}

// Reads the table from the object itself, so calls made through it reach whatever functions that
// object's table holds. The object must not be null.
const IControlTransitionList_Methods *T(B *o) { return (const IControlTransitionList_Methods *)o->base.methodTable; }

} // namespace

// The class is described to the shared constructor by its info record. The object size given is
// that of IControlPanelClass, so a transition list has no fields of its own; a new field would
// need its own struct and size here. The 49 is the same type number that loadUiModel enumerates.
IUnknownBaseClass *IControlTransitionListClass_new(Kelda_Context *ctx) {
  IControlBase_ClassInfo info = {IControlTransitionListClass_ID, IControlTransitionList_SlotCount,
                                 sizeof(IControlTransitionList_Methods), sizeof(IControlPanelClass), fill, 49,
                                 IControlPanelClass_destructor, IControlTransitionListClass_initialise, createList};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  if (o == nullptr) return nullptr;
  // When the base constructor fails, the half-built object is released here, as the caller gets
  // only null and has nothing to release.
  if (!IControlBaseClass_baseConstructor(o)) {
    IUnknownBaseClass_release(&o->base);
    return nullptr;
  }
  return &o->base;
}

IErrorClass *IControlTransitionListClass_initialise(B *self, const char *name, intptr_t argument, UiModel *model) {
  if (self == nullptr) return bad(self);
  return IControlPanelClass_initialise(self, name, argument, model);
}

// Answers for its own ID and for the panel's, which lets code that knows only panels use a
// transition list. The final 2 is the length of ids and must change with it.
IUnknownBaseClass *IControlTransitionListClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlTransitionListClass_ID, IControlPanelClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}

// The unnamed second argument is ignored. The 5 must match the one in deregisterEventHandler, so
// that both calls speak of the same kind of handler.
IErrorClass *IControlTransitionListClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow,
                                                              uint32_t maskHigh, IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(self, 5, maskLow, maskHigh, client,
                                                      IControlTransitionListClass_onEventhandler);
}

IErrorClass *IControlTransitionListClass_deregisterEventHandler(B *self, intptr_t, uint32_t maskLow,
                                                                uint32_t maskHigh, IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(self, 5, maskLow, maskHigh, client);
}

// The panel's and the common properties only: a transition list takes no
// "highlight" from its model.
IErrorClass *IControlTransitionListClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  // A missing object or model counts as nothing to load and gives no error, unlike the setters
  // below, which answer a null object with a bad-argument error.
  if (self == nullptr || model == nullptr) return nullptr;
  // Each property found goes to the panel's handler with self as its data, so the values land
  // directly in this object.
  int code = UiModel_enumerateProperties(model, 49, name, trigger, IControlPanelClass_handlePanelProperty, self,
                                         nullptr);
  return code != 0 ? IError_createError(self->base.context, code) : nullptr;
}

uint32_t IControlTransitionListClass_onEventhandler(void *record, UIControl_Control *source,
                                                    const UIControl_Event *event) {
  return IControlSelector_deliver(record, source, event);
}

// With no return value, a null object or one without a control is passed over silently.
void IControlTransitionListClass_setHighlight(B *self, int32_t index) {
  locked(self);
  if (listOf(self) != nullptr) dropOom(UIControl_Panel_TransitionList_setHighlight(listOf(self), index));
}

int32_t IControlTransitionListClass_getHighlight(B *self) {
  locked(self);
  // With no control to ask, the answer is -1 rather than 0, so it cannot be taken for an item at
  // index 0.
  return listOf(self) != nullptr ? UIControl_Panel_TransitionList_getHighlight(listOf(self), nullptr) : -1;
}

void IControlTransitionListClass_nudgeHighlight(B *self, int32_t step) {
  locked(self);
  if (listOf(self) != nullptr) dropOom(UIControl_Panel_TransitionList_nudgeHighlight(listOf(self), step));
}

int32_t IControlTransitionListClass_getHighlightStyle(B *self) {
  if (listOf(self) == nullptr) return 0;
  int32_t style = 0;
  UIControl_Control_getHighlightStyle(listOf(self), &style, nullptr);
  return style;
}

IErrorClass *IControlTransitionListClass_setHighlightStyle(B *self, int32_t style) {
  if (listOf(self) == nullptr) return bad(self);
  UIControl_Control_setHighlightStyle(listOf(self), style, nullptr);
  return nullptr;
}

// Both outputs get default values before the arguments are checked, so a caller that ignores the
// error still reads defined numbers. With a given and b null, *a becomes 0 and the call returns a
// bad-argument error.
IErrorClass *IControlTransitionListClass_getInputSettings(B *self, int32_t *a, int32_t *b) {
  locked(self);
  if (a != nullptr) *a = 0;
  if (b != nullptr) *b = 0x10000;
  if (listOf(self) == nullptr || a == nullptr || b == nullptr) return bad(self);
  dropOom(UIControl_Panel_TransitionList_getInputSettings(listOf(self), a, b));
  return nullptr;
}

IErrorClass *IControlTransitionListClass_setInputSettings(B *self, int32_t a, int32_t b) {
  locked(self);
  if (listOf(self) == nullptr) return bad(self);
  dropOom(UIControl_Panel_TransitionList_setInputSettings(listOf(self), a, b));
  return nullptr;
}

IErrorClass *IControlTransitionListClass_getDragMargins(B *self, int32_t *a, int32_t *b) {
  // Here nothing is written before the check: on an error both outputs keep what the caller had in
  // them.
  if (listOf(self) == nullptr || a == nullptr || b == nullptr) return bad(self);
  UIControl_Panel_TransitionList_getDragMargins(listOf(self), a, b);
  return nullptr;
}

IErrorClass *IControlTransitionListClass_setDragMargins(B *self, int32_t a, int32_t b) {
  if (listOf(self) == nullptr) return bad(self);
  UIControl_Panel_TransitionList_setDragMargins(listOf(self), a, b);
  return nullptr;
}

// Type and options travel to the control as one word, which getSettleAnimationType splits again at
// the low two bits. Options must therefore stay clear of those bits: type 1 with options 2 makes
// 3, which reads back as type 3 and options 0.
IErrorClass *IControlTransitionListClass_setSettleAnimationType(B *self, int32_t type, int32_t options) {
  locked(self);
  if (self == nullptr) return bad(self);
  UIControl_Panel_TransitionList_setSettleAnimationType(listOf(self), type | options);
  return nullptr;
}

IErrorClass *IControlTransitionListClass_getSettleAnimationType(B *self, int32_t *type, int32_t *options) {
  locked(self);
  if (self == nullptr) return bad(self);
  int32_t word = 0;
  UIControl_Panel_TransitionList_getSettleAnimationType(listOf(self), &word);
  // The low two bits are the type and the rest are options: a word of 10 gives type 2 and options
  // 8. Either output may be null if the caller wants just the other.
  if (type != nullptr) *type = word & 3;
  if (options != nullptr) *options = word & ~3;
  return nullptr;
}

IErrorClass *IControlTransitionListClass_setSettleAnimationDuration(B *self, int32_t duration) {
  locked(self);
  if (self == nullptr) return bad(self);
  UIControl_Panel_TransitionList_setSettleAnimationDuration(listOf(self), duration);
  return nullptr;
}

// A null object gives 0, which a caller cannot tell from a real duration of 0.
int32_t IControlTransitionListClass_getSettleAnimationDuration(B *self) {
  locked(self);
  int32_t duration = 0;
  if (self != nullptr) UIControl_Panel_TransitionList_getSettleAnimationDuration(listOf(self), &duration);
  return duration;
}

IErrorClass *IControlTransitionListClass_setWrapping(B *self, int32_t wrapping) {
  locked(self);
  if (self == nullptr) return bad(self);
  UIControl_Panel_TransitionList_setWrapping(listOf(self), wrapping);
  return nullptr;
}

int32_t IControlTransitionListClass_getWrapping(B *self) {
  locked(self);
  int wrapping = 0;
  if (self != nullptr) UIControl_Panel_TransitionList_getWrapping(listOf(self), &wrapping);
  return wrapping;
}

// Applies the panel's settings first, then those of the list that flags selects, going through the
// object's method table rather than calling this class's functions directly.
IErrorClass *IControlTransitionListClass_updateTransitionList(B *self, const int32_t *values, const uint32_t *dirty,
                                                              int32_t originX, int32_t originY, int32_t visible,
                                                              int32_t enabled, intptr_t userData, int32_t caching,
                                                              int32_t clipping, int32_t extent, int32_t mode3d,
                                                              int32_t zBuffer, int32_t focusMode, int32_t highlight,
                                                              int32_t style, uint32_t flags, int32_t inputA,
                                                              int32_t inputB) {
  if (self == nullptr) return bad(self);
  const IControlTransitionList_Methods *t = T(self);
  // The two zeros fill panel arguments that this call does not offer. An error here ends the
  // update before any list setting is touched.
  IErrorClass *e = t->panel.updatePanel(self, values, dirty, originX, originY, visible, enabled, userData,
                                        caching, clipping, extent, 0, 0, mode3d, zBuffer, focusMode, flags);
  if (e != nullptr) return e;
  // Each bit guards one setting, and the arguments for a clear bit are ignored: flags 0x28000 sets
  // the highlight and the input settings but leaves the style alone. A highlight cannot report
  // failure; an error from the style skips the input settings and is returned.
  if (flags & 0x8000) t->setHighlight(self, highlight);
  if (flags & 0x10000) e = t->setHighlightStyle(self, style);
  if (e == nullptr && (flags & 0x20000)) e = t->setInputSettings(self, inputA, inputB);
  return e;
}
