// The slider-base, slider and scrollbar interface classes (see
// ctrl_selector.h).
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/component/ierror.h"
#include "ui/controls/panels/slider.h"
#include "ui/interfaces/ctrl_selector.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

typedef IControlBaseClass B;
enum { ClassBits = 133, ValueChanged = 0x40000, Interactive_ID = 0x1060008 };

UIControl_Control *sliderOf(B *o) { return o != nullptr ? GetControlImpl(o) : nullptr; }
IErrorClass *error(B *o, int code) {
  return code != 0 ? IError_createError(o != nullptr ? o->base.context : nullptr, code) : nullptr;
}
IErrorClass *bad(B *o) { return error(o, Error_BadArgument); }
const IControlSlider_Methods *S(B *o) { return (const IControlSlider_Methods *)o->base.methodTable; }

#define SLIDER_OR_BAD()                                                                                          \
  if (sliderOf(self) == nullptr) return bad(self);                                                              \
  Comp_mutexHeldAssert(self->base.context, 1)

IErrorClass *getter(B *self, int32_t *out, int32_t (*get)(UIControl_Control *)) {
  SLIDER_OR_BAD();
  if (out == nullptr) return bad(self);
  *out = get(sliderOf(self));
  return nullptr;
}

IErrorClass *getMin(B *self, int32_t *out) { return getter(self, out, UIControl_SliderBase_getMin); }
IErrorClass *getMax(B *self, int32_t *out) { return getter(self, out, UIControl_SliderBase_getMax); }
IErrorClass *getValue(B *self, int32_t *out) { return getter(self, out, UIControl_SliderBase_getValue); }
IErrorClass *getStep(B *self, int32_t *out) { return getter(self, out, UIControl_SliderBase_getStep); }
IErrorClass *getProfileType(B *self, int32_t *out) { return getter(self, out, UIControl_SliderBase_getProfileType); }
IErrorClass *getProfileOption(B *self, int32_t *out) {
  return getter(self, out, UIControl_SliderBase_getProfileOption);
}
int32_t snapOf(UIControl_Control *c) { return UIControl_Slider_getSnap(c); }
IErrorClass *getSnap(B *self, int32_t *out) { return getter(self, out, snapOf); }
IErrorClass *getPageStep(B *self, int32_t *out) { return getter(self, out, UIControl_Scrollbar_getPageStep); }

IErrorClass *setMin(B *self, int32_t v) { SLIDER_OR_BAD(); return error(self, UIControl_SliderBase_setMin(sliderOf(self), v)); }
IErrorClass *setMax(B *self, int32_t v) { SLIDER_OR_BAD(); return error(self, UIControl_SliderBase_setMax(sliderOf(self), v)); }
IErrorClass *setValue(B *self, int32_t v) { SLIDER_OR_BAD(); return error(self, UIControl_SliderBase_setValue(sliderOf(self), v)); }
IErrorClass *setStep(B *self, int32_t v) { SLIDER_OR_BAD(); return error(self, UIControl_SliderBase_setStep(sliderOf(self), v)); }
IErrorClass *setProfileType(B *self, int32_t v) {
  SLIDER_OR_BAD();
  return error(self, UIControl_SliderBase_setProfileType(sliderOf(self), v));
}
IErrorClass *setProfileOption(B *self, int32_t v) {
  SLIDER_OR_BAD();
  return error(self, UIControl_SliderBase_setProfileOption(sliderOf(self), v));
}
IErrorClass *addPoint(B *self, int32_t x, int32_t y) {
  SLIDER_OR_BAD();
  return error(self, UIControl_SliderBase_addPoint(sliderOf(self), x, y));
}
IErrorClass *insertPoint(B *self, int32_t index, int32_t x, int32_t y) {
  SLIDER_OR_BAD();
  return error(self, UIControl_SliderBase_insertPoint(sliderOf(self), index, x, y));
}
IErrorClass *removePoints(B *self) { SLIDER_OR_BAD(); return error(self, UIControl_SliderBase_removePoints(sliderOf(self))); }
IErrorClass *setSnap(B *self, int32_t v) { SLIDER_OR_BAD(); return error(self, UIControl_Slider_setSnap(sliderOf(self), v)); }
IErrorClass *setPageStep(B *self, int32_t v) {
  SLIDER_OR_BAD();
  return error(self, UIControl_Scrollbar_setPageStep(sliderOf(self), v));
}

IErrorClass *updateSliderBase(B *self, const int32_t *values, const uint32_t *dirty, int32_t originX, int32_t originY,
                              int32_t visible, int32_t enabled, intptr_t userData, int32_t caching, int32_t clipping,
                              int32_t extent, int32_t scrollX, int32_t scrollY, int32_t mode3d, int32_t zBuffer,
                              int32_t focusMode, int32_t min, int32_t max, int32_t value, int32_t step,
                              int32_t profileType, int32_t profileOption, uint32_t flags) {
  if (self == nullptr) return bad(self);
  const IControlSliderBase_Methods *m = &S(self)->base;
  IErrorClass *e = m->panel.updatePanel(self, values, dirty, originX, originY, visible, enabled, userData, caching,
                                        clipping, extent, scrollX, scrollY, mode3d, zBuffer, focusMode, flags);
  if (e == nullptr && (flags & 0x4000)) e = m->setMin(self, min);
  if (e == nullptr && (flags & 0x8000)) e = m->setMax(self, max);
  if (e == nullptr && (flags & 0x10000)) e = m->setValue(self, value);
  if (e == nullptr && (flags & 0x20000)) e = m->setStep(self, step);
  if (e == nullptr && (flags & 0x80000)) e = m->setProfileType(self, profileType);
  if (e == nullptr && (flags & 0x40000)) e = m->setProfileOption(self, profileOption);
  return e;
}

IErrorClass *updateExtra(B *self, const int32_t *values, const uint32_t *dirty, int32_t originX, int32_t originY,
                         int32_t visible, int32_t enabled, intptr_t userData, int32_t caching, int32_t clipping,
                         int32_t extent, int32_t scrollX, int32_t scrollY, int32_t mode3d, int32_t zBuffer,
                         int32_t focusMode, int32_t min, int32_t max, int32_t value, int32_t step,
                         int32_t profileType, int32_t profileOption, int32_t extra, uint32_t flags) {
  if (self == nullptr) return bad(self);
  const IControlSlider_Methods *m = S(self);
  IErrorClass *e = m->base.updateSliderBase(self, values, dirty, originX, originY, visible, enabled, userData, caching,
                                            clipping, extent, scrollX, scrollY, mode3d, zBuffer, focusMode, min, max,
                                            value, step, profileType, profileOption, flags);
  if (e == nullptr && (flags & 0x100000)) e = m->setExtra(self, extra);
  return e;
}

int32_t getTrigger(uint32_t low, uint32_t high) { return low == 0 && high == ValueChanged ? 38 : 0; }

IErrorClass *loadBase(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlSliderBaseClass_loadUiModel(o, m, n, t);
}
IErrorClass *loadSlider(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlSliderClass_loadUiModel(o, m, n, t);
}
IErrorClass *loadScrollbar(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlScrollbarClass_loadUiModel(o, m, n, t);
}

void fillBase(IControlSliderBase_Methods *t, IUnknown_QueryInterfaceFn query,
              IErrorClass *(*reg)(IControlObj *, intptr_t, uint32_t, uint32_t, IUnknownBaseClass *),
              IErrorClass *(*load)(IControlObj *, UiModel *, const char *, int32_t)) {
  IControlPanel_fillTemplate(&t->panel, query);
  t->panel.interactive.common.registerEventHandler = reg;
  t->panel.interactive.common.deregisterEventHandler = IControlSliderBaseClass_deregisterEventHandler;
  t->panel.interactive.common.loadUiModel = load;
  t->panel.addControl = IControlSliderBaseClass_addControl;
  t->panel.removeControl = IControlSliderBaseClass_removeControl;
  t->getMin = getMin;
  t->setMin = setMin;
  t->getMax = getMax;
  t->setMax = setMax;
  t->getValue = getValue;
  t->setValue = setValue;
  t->getStep = getStep;
  t->setStep = setStep;
  t->getProfileType = getProfileType;
  t->setProfileType = setProfileType;
  t->getProfileOption = getProfileOption;
  t->setProfileOption = setProfileOption;
  t->addPoint = addPoint;
  t->insertPoint = insertPoint;
  t->removePoints = removePoints;
  t->updateSliderBase = updateSliderBase;
}

void fillSliderBase(void *table) {
  fillBase((IControlSliderBase_Methods *)table, IControlSliderBaseClass_queryInterface,
           IControlSliderBaseClass_registerEventHandler, loadBase);
}
void fillSlider(void *table) {
  IControlSlider_Methods *t = (IControlSlider_Methods *)table;
  fillBase(&t->base, IControlSliderClass_queryInterface, IControlSliderClass_registerEventHandler, loadSlider);
  t->getExtra = getSnap;
  t->setExtra = setSnap;
  t->update = updateExtra;
}
void fillScrollbar(void *table) {
  IControlSlider_Methods *t = (IControlSlider_Methods *)table;
  fillBase(&t->base, IControlScrollbarClass_queryInterface, IControlScrollbarClass_registerEventHandler,
           loadScrollbar);
  t->getExtra = getPageStep;
  t->setExtra = setPageStep;
  t->update = updateExtra;
}

int makeBase(UIControlContext *c, UIControl_Control **out) {
  UIControl_SliderBase *s = nullptr;
  int code = UIControl_SliderBase_create(c, &s);
  *out = (UIControl_Control *)s;
  return code;
}
int makeSlider(UIControlContext *c, UIControl_Control **out) {
  UIControl_Slider *s = nullptr;
  int code = UIControl_Slider_create(c, &s);
  *out = (UIControl_Control *)s;
  return code;
}
int makeScrollbar(UIControlContext *c, UIControl_Control **out) {
  UIControl_Scrollbar *s = nullptr;
  int code = UIControl_Scrollbar_create(c, &s);
  *out = (UIControl_Control *)s;
  return code;
}

IUnknownBaseClass *construct(Kelda_Context *ctx, InterfaceID id, int slots, size_t tableSize, void (*fill)(void *),
                             int32_t type, IUnknown_DestructorFn destructor, IControlBase_ClassInitialiseFn init,
                             int (*make)(UIControlContext *, UIControl_Control **)) {
  IControlBase_ClassInfo info = {id, slots, tableSize, sizeof(IControlSliderBaseClass), fill, type, destructor,
                                 init, make};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  if (o == nullptr) return nullptr;
  if (!IControlBaseClass_baseConstructor(o)) {
    IUnknownBaseClass_release(&o->base);
    return nullptr;
  }
  return &o->base;
}

// The child's interactive face, or null.
IControlBaseClass *interactiveOf(IUnknownBaseClass *child) {
  return (IControlBaseClass *)IUnknown_queryInterface(child, Interactive_ID);
}

} // namespace

/* ---- construction ------------------------------------------------------------------------- */

IUnknownBaseClass *IControlSliderBaseClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlSliderBaseClass_ID, IControlSliderBase_SlotCount,
                   sizeof(IControlSliderBase_Methods), fillSliderBase, 46, IControlSliderBaseClass_destructor,
                   IControlSliderBaseClass_initialise, makeBase);
}
IUnknownBaseClass *IControlSliderClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlSliderClass_ID, IControlSlider_SlotCount, sizeof(IControlSlider_Methods),
                   fillSlider, 45, IControlSliderClass_destructor, IControlSliderClass_initialise, makeSlider);
}
IUnknownBaseClass *IControlScrollbarClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlScrollbarClass_ID, IControlSlider_SlotCount, sizeof(IControlSlider_Methods),
                   fillScrollbar, 43, IControlScrollbarClass_destructor, IControlScrollbarClass_initialise,
                   makeScrollbar);
}

void IControlSliderBaseClass_destructor(IUnknownBaseClass *base) {
  B *self = (B *)base;
  if (self == nullptr) return;
  Comp_mutexHeldAssert(self->base.context, 1);
  if (sliderOf(self) != nullptr) {
    UIControl_EventTarget t = {self, ClassBits, 0x7FFFFF, 0, IControlSliderBaseClass_onEventInternal};
    if (UIControl_Control_setEventTarget(sliderOf(self), &t, 0) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  IControlPanelClass_destructor(base);
}
void IControlSliderClass_destructor(IUnknownBaseClass *base) { IControlSliderBaseClass_destructor(base); }
void IControlScrollbarClass_destructor(IUnknownBaseClass *base) { IControlSliderBaseClass_destructor(base); }

IErrorClass *IControlSliderBaseClass_initialise(B *self, const char *name, intptr_t argument, UiModel *model) {
  if (self == nullptr) return bad(self);
  IErrorClass *e = IControlPanelClass_initialise(self, name, argument, model);
  if (e != nullptr) return e;
  uint32_t mask[2] = {0, 0};
  IControlBase_setUIModelEventFlag(self, getTrigger, mask, 0, 0, ValueChanged);
  UIControl_EventTarget t = {self, ClassBits, mask[0], mask[1], IControlSliderBaseClass_onEventInternal};
  if (UIControl_Control_setEventTarget(sliderOf(self), &t, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return nullptr;
}
IErrorClass *IControlSliderClass_initialise(B *self, const char *n, intptr_t a, UiModel *m) {
  return IControlSliderBaseClass_initialise(self, n, a, m);
}
IErrorClass *IControlScrollbarClass_initialise(B *self, const char *n, intptr_t a, UiModel *m) {
  return IControlSliderBaseClass_initialise(self, n, a, m);
}

IUnknownBaseClass *IControlSliderBaseClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlPanelClass_ID, IControlSliderBaseClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}
IUnknownBaseClass *IControlSliderClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlPanelClass_ID, IControlSliderBaseClass_ID, IControlSliderClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 3);
}
IUnknownBaseClass *IControlScrollbarClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlPanelClass_ID, IControlSliderBaseClass_ID, IControlScrollbarClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 3);
}

IErrorClass *IControlSliderBaseClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(self, ClassBits, maskLow, maskHigh, client,
                                                      IControlSliderBaseClass_onEventhandler);
}
IErrorClass *IControlSliderClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(self, ClassBits, maskLow, maskHigh, client,
                                                      IControlSliderClass_onEventhandler);
}
IErrorClass *IControlScrollbarClass_registerEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                         IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(self, ClassBits, maskLow, maskHigh, client,
                                                      IControlScrollbarClass_onEventhandler);
}
IErrorClass *IControlSliderBaseClass_deregisterEventHandler(B *self, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(self, ClassBits, maskLow, maskHigh, client);
}

static IErrorClass *load(B *self, UiModel *model, const char *name, int32_t trigger, int32_t type,
                         UiModel_PropertyCallback handler) {
  if (self == nullptr || model == nullptr) return nullptr;
  return error(self, UiModel_enumerateProperties(model, type, name, trigger, handler, self, nullptr));
}
IErrorClass *IControlSliderBaseClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  return load(self, model, name, trigger, 46, IControlSliderBaseClass_handleModelProperty);
}
IErrorClass *IControlSliderClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  return load(self, model, name, trigger, 45, IControlSliderClass_handleModelProperty);
}
IErrorClass *IControlScrollbarClass_loadUiModel(B *self, UiModel *model, const char *name, int32_t trigger) {
  return load(self, model, name, trigger, 43, IControlScrollbarClass_handleModelProperty);
}

int IControlSliderBaseClass_handleModelProperty(UiModel *model, int32_t number, const UiModel_Value *value,
                                                void *data) {
  B *self = (B *)data;
  if (self == nullptr) return 0;
  const IControlSliderBase_Methods *m = &S(self)->base;
  int32_t first = value != nullptr ? value->number : 0, second = value != nullptr ? value->second : 0;
  switch (number) {
  case 72: case 82: IUnknown_release(m->setMax(self, first)); return 0;
  case 73: case 83: IUnknown_release(m->setMin(self, first)); return 0;
  case 75: case 84:
    // The first point begins the line afresh, so a reloaded style does not
    // pile its points onto the old ones.
    IUnknown_release(m->removePoints(self));
    IUnknown_release(m->insertPoint(self, 0, first, second));
    return 0;
  case 76: case 85: IUnknown_release(m->insertPoint(self, 1, first, second)); return 0;
  case 77: case 87: IUnknown_release(m->setStep(self, first)); return 0;
  case 78: case 88: IUnknown_release(m->setValue(self, first)); return 0;
  default:
    if (IControlPanelClass_handlePanelProperty(model, number, value, self) == Error_OutOfMemory)
      Error_setIgnoreErrOom();
    return 0;
  }
}

int IControlSliderClass_handleModelProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *data) {
  B *self = (B *)data;
  if (self == nullptr) return 0;
  if (number == 86) {
    IUnknown_release(S(self)->setExtra(self, value != nullptr ? value->number : 0));
    return 0;
  }
  if (IControlSliderBaseClass_handleModelProperty(model, number, value, self) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  return 0;
}

int IControlScrollbarClass_handleModelProperty(UiModel *model, int32_t number, const UiModel_Value *value,
                                               void *data) {
  B *self = (B *)data;
  if (self == nullptr) return 0;
  if (number == 74) {
    IUnknown_release(S(self)->setExtra(self, value != nullptr ? value->number : 0));
    return 0;
  }
  if (IControlSliderBaseClass_handleModelProperty(model, number, value, self) == Error_OutOfMemory)
    Error_setIgnoreErrOom();
  return 0;
}

uint32_t IControlSliderBaseClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr) return 0;
  B *self = r->control;
  if (!IControlBase_methods(self)->getEnabled(self) || r->handler == nullptr) return 0;
  if (event->type != 0 || event->sub != ValueChanged) return IControlPanelClass_onEventhandler(recordData, source, event);
  IControlEvent_ValueFn onValueChanged = ((const IControlEvent_ValueFn *)(const void *)r->handler->methodTable)[15];
  if (r->handler->methodCount > 15 && onValueChanged != nullptr)
    onValueChanged((IControlEventClass *)r->handler, (int32_t)event->data[0], (uintptr_t)event->data[1]);
  return 1;
}
uint32_t IControlSliderClass_onEventhandler(void *r, UIControl_Control *s, const UIControl_Event *e) {
  return IControlSliderBaseClass_onEventhandler(r, s, e);
}
uint32_t IControlScrollbarClass_onEventhandler(void *r, UIControl_Control *s, const UIControl_Event *e) {
  return IControlSliderBaseClass_onEventhandler(r, s, e);
}

uint32_t IControlSliderBaseClass_onEventInternal(void *selfData, UIControl_Control *source, const UIControl_Event *event) {
  B *self = (B *)selfData;
  if (self == nullptr || event == nullptr || !IControlBase_methods(self)->getEnabled(self)) return 0;
  if (event->type == 0 && event->sub == ValueChanged) {
    UiModel *model = nullptr;
    if (self->data.runTimeContext != nullptr)
      model = UiModelMan_getModel(UiModel_slot(self->base.context)->uiModelMan, (int32_t)self->data.runTimeContext->applicationId,
                                  1, 1);
    IUnknown_release(IControlBase_methods(self)->loadUiModel(self, model, self->data.styleName, 38));
    return 0;
  }
  if (event->type == 0 && event->sub == 0) IControlPanelClass_onEventInternal(self, source, event);
  return 0;
}

/* ---- the thumb ---------------------------------------------------------------------------- */

IErrorClass *IControlSliderBaseClass_addControl(B *self, IUnknownBaseClass *child) {
  if (self == nullptr || child == nullptr) return bad(self);
  if (IControlBase_methods((B *)child)->getID((B *)child) == 1) {
    B *thumb = interactiveOf(child);
    if (thumb == nullptr) return bad(self);
    const IControlInteractive_Methods *im = (const IControlInteractive_Methods *)thumb->base.methodTable;
    ((IControlSliderBaseClass *)self)->thumbDragSupport = im->getDragSupport(thumb);
    IErrorClass *e = im->setDragSupport(thumb, 1);
    IUnknown_release(thumb);
    if (e != nullptr) return e;
  }
  return IControlPanelClass_addControl(self, child);
}

IErrorClass *IControlSliderBaseClass_removeControl(B *self, IUnknownBaseClass *child) {
  if (self == nullptr || child == nullptr) return bad(self);
  if (IControlBase_methods((B *)child)->getID((B *)child) == 1) {
    B *thumb = interactiveOf(child);
    if (thumb != nullptr) {
      const IControlInteractive_Methods *im = (const IControlInteractive_Methods *)thumb->base.methodTable;
      IErrorClass *e = im->setDragSupport(thumb, ((IControlSliderBaseClass *)self)->thumbDragSupport);
      IUnknown_release(thumb);
      if (e != nullptr) return e;
    }
  }
  return IControlPanelClass_removeControl(self, child);
}
