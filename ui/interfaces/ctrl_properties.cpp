// Control properties by number (through the control's animatee), the batch
// update that flushes a client's property cache, styles and the common
// UI-model properties.
#include "libraries/display/animatee.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/animation/animation_class.h"
#include "ui/component/comp_lock.h"
#include "ui/controls/base/animation_element.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_animation.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/interfaces/effect_classes.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

// Lets the error helper below accept a null object: the error is then created with a null context.
Kelda_Context *contextOf(IControlBaseClass *o) { return o != nullptr ? o->base.context : nullptr; }

// Code 0 turns into a null pointer, the sign of success for the functions here; any other code
// becomes an error object that the caller has to release.
IErrorClass *err(IControlBaseClass *o, int code) {
  return code == 0 ? nullptr : IError_createError(contextOf(o), code);
}

// The animatee through the facet (reset to the control's values), or null.
Animatee *facetAnimatee(IControlBaseClass *o) {
  // The facet's reference is given back before the animatee is returned, and the callers here
  // never release the animatee. Null stands for a missing facet as well as for a failed creation.
  IUnknownBaseClass *facet = IUnknown_queryInterface(o, IAnimationElementClass_ID);
  if (facet == nullptr) return nullptr;
  Animatee *a = IAnimationElement_createAnimatee(facet, nullptr);
  IUnknown_release(facet);
  return a;
}

// The target of the next write: the batch's, or a fresh one.
Animatee *writeTarget(IControlBaseClass *o) {
  // Keeping the animatee in propertyTarget makes successive writes land in the same one, so that
  // several properties can collect. If none can be had the field stays null and the next write
  // tries again.
  if (o->data.propertyTarget == nullptr) o->data.propertyTarget = facetAnimatee(o);
  return o->data.propertyTarget;
}

// Ends a batch without applying it: the recorded values are dropped so that
// they cannot reach the control with a later, unrelated write.
void abandonBatch(IControlBaseClass *o) {
  if (o->data.propertyTarget != nullptr && o->data.implementation != nullptr)
    UIControl_Control_Animation_resetAnimatee(o->data.implementation);
  o->data.propertyTarget = nullptr;
}

// Null without a context or a model manager. A control without a runtime context asks for
// application 0. Of the two callers, applyStyle passes 0 for flattened and setStyle passes 1.
UiModel *styleModel(IControlBaseClass *o, int flattened) {
  Kelda_Context *ctx = o->base.context;
  if (ctx == nullptr || UiModel_slot(ctx)->uiModelMan == nullptr) return nullptr;
  intptr_t app = o->data.runTimeContext != nullptr ? o->data.runTimeContext->applicationId : 0;
  return UiModelMan_getModel(UiModel_slot(ctx)->uiModelMan, (int32_t)app, flattened, 1);
}

// Creates the animation, adds this control to it and starts it; a step that fails skips the ones
// after it. There is no result: the error is released unread, so a bad animation name in a style
// does not stop the properties that follow.
void startAnimation(IControlBaseClass *o, InterfaceID kind, const char *name) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || c->context == nullptr || c->context->animationEngine == nullptr) return;
  IAnimationEngineClass *engine = (IAnimationEngineClass *)c->context->animationEngine;
  const IAnimationEngine_Methods *m = (const IAnimationEngine_Methods *)engine->base.methodTable;
  IUnknownBaseClass *animation = nullptr;
  IErrorClass *e = m->createAnimation(engine, kind, name, &animation);
  if (e == nullptr && animation != nullptr) {
    e = IAnimation_addElement(animation, &o->base);
    if (e == nullptr) e = IAnimation_start(animation);
  }
  IUnknown_release(e);
  IUnknown_release(animation);
}

int32_t numberOf(const UiModel_Value *v) { return v != nullptr ? v->number : 0; }

} // namespace

/* ---- properties ------------------------------------------------------------------------------ */

IErrorClass *IControlBaseClass_getProperty(IControlBaseClass *o, uint32_t number, int32_t *out) {
  if (o == nullptr || out == nullptr) return err(o, Error_BadArgument);
  Animatee *a = facetAnimatee(o);
  int32_t word = 0;
  // Reads into a local word of 4 bytes, so *out keeps its old content when the read fails. A
  // number the animatee does not handle gives the same error code as a missing animatee.
  if (a == nullptr || !Animatee_sendMessage(a, number | Animatee_Get, (intptr_t)&word, 4))
    return err(o, Error_OutOfMemory);
  *out = word;
  return nullptr;
}

// Reads straight into the caller's buffer with no copy in between, so out must have room for size
// bytes.
IErrorClass *IControlBaseClass_getComplexProperty(IControlBaseClass *o, uint32_t number, int32_t size, void *out) {
  if (o == nullptr || out == nullptr) return err(o, Error_BadArgument);
  Animatee *a = facetAnimatee(o);
  if (a == nullptr || !Animatee_sendMessage(a, number | Animatee_Get, (intptr_t)out, size))
    return err(o, Error_OutOfMemory);
  return nullptr;
}

// One write of a batch that may be longer. With the MoreFollows bit in number the target is kept
// for the next call; without it the write closes the batch. Setting two properties together thus
// means the first with the bit and the second without.
IErrorClass *IControlBaseClass_setProperty(IControlBaseClass *o, uint32_t number, int32_t value) {
  if (GetControlImpl(o) == nullptr) return err(o, Error_BadArgument);
  Animatee *a = writeTarget(o);
  if (a == nullptr) return err(o, Error_BadArgument);
  // Size 0 marks the argument as the value itself and not as a pointer to data. A refused write
  // drops the values of the earlier calls in the batch too, so the caller has to begin again with
  // the first property.
  if (!Animatee_sendMessage(a, number, value, 0)) {
    abandonBatch(o);
    return err(o, Error_BadArgument);
  }
  if ((number & IControlBase_Property_MoreFollows) == 0) o->data.propertyTarget = nullptr;
  return nullptr;
}

IErrorClass *IControlBaseClass_setComplexProperty(IControlBaseClass *o, uint32_t number, int32_t size,
                                                  const void *data) {
  if (GetControlImpl(o) == nullptr) return err(o, Error_BadArgument);
  Animatee *a = writeTarget(o);
  if (a == nullptr) return err(o, Error_BadArgument);
  int handled = Animatee_sendMessage(a, number, (intptr_t)data, size);
  if (!handled) {
    abandonBatch(o);
    return err(o, Error_BadArgument);
  }
  // Ends the batch whatever the number's MoreFollows bit says, unlike setProperty; a complex value
  // therefore belongs last in a group of writes.
  o->data.propertyTarget = nullptr;
  return nullptr;
}

IErrorClass *IControlBase_update(IControlBaseClass *o, const int32_t *values, const uint32_t *dirty, int32_t originX,
                                 int32_t originY, int32_t visible, int32_t enabled, intptr_t userData,
                                 uint32_t specialDirty) {
  if (o == nullptr) return err(o, Error_BadArgument);
  if (values != nullptr && dirty != nullptr) {
    // The last dirty property has to be known before the first write, because it alone goes
    // without MoreFollows and so closes the batch. With properties 2, 5 and 9 dirty, last is 9: 2
    // and 5 carry the bit and 9 does not. With nothing dirty last stays -1 and the second loop
    // does not run.
    int last = -1;
    for (int n = 0; n < IControlBase_UpdateProperties; n++)
      if (dirty[n / 32] & (1u << (n % 32))) last = n;
    for (int n = 0; n <= last; n++) {
      if ((dirty[n / 32] & (1u << (n % 32))) == 0) continue;
      uint32_t number = (uint32_t)n | (n != last ? IControlBase_Property_MoreFollows : 0);
      IErrorClass *e = IControlBaseClass_setProperty(o, number, values[n]);
      if (e != nullptr) return e;
    }
  }
  // These four go through the method table, so a class with its own setter is respected. The bits
  // are independent: specialDirty 0x5 sets the origin and the enabled state and leaves the other
  // two. The first error skips the rest, but what was applied before it stays applied.
  const IControlBase_Methods *m = IControlBase_methods(o);
  IErrorClass *e = nullptr;
  if (specialDirty & 0x1) e = m->setOrigin(o, originX, originY);
  if (e == nullptr && (specialDirty & 0x2)) e = m->setVisible(o, visible);
  if (e == nullptr && (specialDirty & 0x4)) e = m->setEnabled(o, enabled);
  if (e == nullptr && (specialDirty & 0x8)) e = m->setData(o, userData);
  return e;
}

/* ---- styles ---------------------------------------------------------------------------------- */

IErrorClass *IControlBaseClass_applyStyle(IControlBaseClass *o, const char *styleName) {
  // The name is not remembered: getStyle goes on returning the last name given to setStyle, and
  // the event triggers are still looked up under that one.
  if (GetControlImpl(o) == nullptr) return err(o, Error_BadArgument);
  return IControlBase_methods(o)->loadUiModel(o, styleModel(o, 0), styleName, 0);
}

IErrorClass *IControlBaseClass_setStyle(IControlBaseClass *o, const char *styleName) {
  if (GetControlImpl(o) == nullptr) return err(o, Error_BadArgument);
  IErrorClass *e = IControlBase_methods(o)->loadUiModel(o, styleModel(o, 1), styleName, 0);
  if (e != nullptr) return e;
  char *copy = nullptr;
  // The copy is made before the old name is freed, so passing the pointer got from getStyle works.
  // If it fails, the old name stays although the new style's properties were already loaded. A
  // null name clears the stored one.
  if (styleName != nullptr && (copy = Ustring_strdup(styleName)) == nullptr) return err(o, Error_OutOfMemory);
  Pal_Mem_free(o->data.styleName);
  o->data.styleName = copy;
  return nullptr;
}

const char *IControlBaseClass_getStyle(IControlBaseClass *o) { return o != nullptr ? o->data.styleName : nullptr; }

// The base class loads nothing and reports success; a class with properties of its own puts its
// loader in this slot, which applyStyle and setStyle call.
IErrorClass *IControlBaseClass_loadUiModel(IControlBaseClass *, UiModel *, const char *, int32_t) { return nullptr; }

/* ---- UI-model properties --------------------------------------------------------------------- */

int IControlBaseClass_handleModelProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *object) {
  IControlBaseClass *o = (IControlBaseClass *)object;
  if (o == nullptr || model == nullptr) return 0;
  const IControlBase_Methods *m = IControlBase_methods(o);
  // A missing value counts as 0, so number 99 without a value passes 0 to setVisible.
  int32_t v = numberOf(value);
  const char *text = value != nullptr && (value->kind == UiModel_Value_TextKind || value->kind == UiModel_Value_ClassKind)
                         ? value->text
                         : nullptr;
  int32_t a = 0, b = 0;
  switch (number) {
  // The setters' errors are released unread and the function returns 0 in all cases, so one
  // refused property does not end the enumeration of the others. Byte-sized values are masked: an
  // alpha of 0x1FF arrives as 0xFF.
  case 1: IUnknown_release(m->setAcceleratorKey(o, v)); break;
  case 3: IUnknown_release(m->setAlpha(o, v & 0xFF)); break;
  case 11: initialiseBackgroundParams(o, model, value); break;
  case 13: initialiseBorderParams(o, model, value); break;
  case 32: IUnknown_release(m->setEnabled(o, v & 0xFF)); break;
  case 33: startAnimation(o, 0x100000F, text); break;
  case 34: IUnknown_release(m->setFocus(o)); break;
  case 35: IUnknown_release(m->setFocusIndex(o, v)); break;
  case 44:
    // The model gives one half of a pair, so the other half is read first and written back
    // unchanged. With dimensions 200 and 80, number 44 with value 120 sets 200 and 120. Cases 70,
    // 71, 100, 102 and 103 work the same way.
    if (m->getDimensions(o, &a, &b) == nullptr) IUnknown_release(m->setDimensions(o, a, v));
    break;
  case 55: startAnimation(o, 0x1000011, text); break;
  case 64: IUnknown_release(m->setPosition(o, v, value != nullptr ? value->second : 0)); break;
  case 68: IUnknown_release(m->setRotation(o, v & 0xFFFF)); break;
  case 70:
    if (m->getScale(o, &a, &b) == nullptr) IUnknown_release(m->setScale(o, v, b));
    break;
  case 71:
    if (m->getScale(o, &a, &b) == nullptr) IUnknown_release(m->setScale(o, a, v));
    break;
  case 80:
    // A name makes the shadow it defines, applied once; any other value
    // removes the control's effects.
    if (value != nullptr && value->kind == UiModel_Value_TextKind && text != nullptr) {
      IEffectShadowClass *shadow = IEffectShadowClass_create(o->base.context, model, text);
      if (shadow != nullptr) IUnknown_release(m->applyEffect(o, &shadow->base));
      IUnknown_release(shadow);
    } else {
      IUnknown_release(m->applyEffect(o, nullptr));
    }
    break;
  case 99: IUnknown_release(m->setVisible(o, v & 0xFF)); break;
  case 100:
    if (m->getDimensions(o, &a, &b) == nullptr) IUnknown_release(m->setDimensions(o, v, b));
    break;
  case 102:
    if (m->getPosition(o, &a, &b) == nullptr) IUnknown_release(m->setPosition(o, v, b));
    break;
  case 103:
    if (m->getPosition(o, &a, &b) == nullptr) IUnknown_release(m->setPosition(o, a, v));
    break;
  case 104: startAnimation(o, 0x1000017, text); break;
  default: break;
  }
  return 0;
}

namespace {

// Carries one event bit, in one of its two halves, and the caller's mask through the void pointer
// of the enumeration.
struct EventFlagScan {
  uint32_t bitLow, bitHigh;
  uint32_t *mask;
};

} // namespace

int setUIModelEventFlagCb(UiModel *, int32_t, const UiModel_Value *, void *data) {
  EventFlagScan *scan = (EventFlagScan *)data;
  // Bits are added and never cleared, so several properties under one trigger do no harm and flags
  // that the mask held before survive.
  if (scan != nullptr && scan->mask != nullptr) {
    scan->mask[0] |= scan->bitLow;
    scan->mask[1] |= scan->bitHigh;
  }
  return 0;
}

void IControlBase_setUIModelEventFlag(IControlBaseClass *o, IControlBase_TriggerFn trigger, uint32_t *mask,
                                      intptr_t, uint32_t candidateLow, uint32_t candidateHigh) {
  if (o == nullptr || o->base.context == nullptr || UiModel_slot(o->base.context)->uiModelMan == nullptr || trigger == nullptr ||
      mask == nullptr)
    return;
  // The model the triggers are reloaded from: the control's application's
  // over the system model (the system model alone would never show an
  // application's own trigger sets).
  intptr_t app = o->data.runTimeContext != nullptr ? o->data.runTimeContext->applicationId : 0;
  UiModel *system = UiModelMan_getModel(UiModel_slot(o->base.context)->uiModelMan, (int32_t)app, 1, 1);
  if (system == nullptr) return;
  for (int bit = 0; bit < 64; bit++) {
    // Splits the 64 candidates into single bits: bit 33 gives low 0 and high 1 << 1 = 2. The
    // trigger function sees one event at a time and answers with the property number to look for,
    // or 0 when the event has none.
    uint32_t low = bit < 32 ? (candidateLow & (1u << bit)) : 0;
    uint32_t high = bit >= 32 ? (candidateHigh & (1u << (bit - 32))) : 0;
    if (low == 0 && high == 0) continue;
    int32_t number = trigger(low, high);
    if (number == 0) continue;
    EventFlagScan scan = {low, high, mask};
    int found = 0;
    // The callback marks the event when the control's type and style define something under this
    // trigger number. On an error code the remaining events are left out, while the bits set so
    // far stay in the mask.
    int code = UiModel_enumerateProperties(system, o->data.uiModelType, o->data.styleName, number,
                                           setUIModelEventFlagCb, &scan, &found);
    if (code != 0) {
      if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
      return;
    }
  }
}
