// The text-field interface class over UIControl_TextField.
#include "ui/interfaces/ctrl_textfield.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/textfield.h"
#include "ui/interfaces/ctrl_model_number.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

typedef IControlBaseClass B;

// EditingStart and EditingFinish do double duty: they are compared with an event's sub value, and
// OR-ed together (0x1 | 0x2 = 0x3) as the event mask in initialise. The trigger numbers are passed
// on to the UI model. Start has the higher number, 23 against 22, so a trigger cannot be had by
// adding an offset to the event bit; getTrigger maps each one by hand.
enum { EditingStart = 0x1, EditingFinish = 0x2, TriggerStart = 23, TriggerFinish = 22 };

// Code 0 becomes a null pointer, which is how success looks to the callers of the methods below. A
// null object still gives an error object, created with a null context.
IErrorClass *err(B *o, int code) { return code == 0 ? nullptr : IError_createError(o != nullptr ? o->base.context : nullptr, code); }
IErrorClass *missing(B *o) { return err(o, Error_BadArgument); }
// For results that have no caller to go to. The code is discarded, except that out of memory is
// still noted through Error_setIgnoreErrOom.
void dropCode(int code) {
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
}
// Asserts that the calling thread's component lock is held for the object's context. A null object
// skips the assertion because there is no context to read from it.
void locked(B *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}
// Reads the table from the object itself, so the update methods call whatever is installed in its
// slots and not these functions by name.
const IControlTextField_Methods *M(B *o) { return (const IControlTextField_Methods *)o->base.methodTable; }

// Adapts setFont to the untyped callback used for the "font" property: target is the text field,
// element the font element.
IErrorClass *setFontCallback(void *target, IUnknownBaseClass *element) {
  return IControlTextFieldClass_setFont((B *)target, (IPFontClass *)element);
}
// The same adapter for "text-params"; the casts rely on handleTextfieldProperty passing the field
// as target.
IErrorClass *setTextParamsCallback(void *target, IUnknownBaseClass *element) {
  return IControlTextFieldClass_setTextParams((B *)target, (ITextParamsClass *)element);
}

// Maps an event to a UI model trigger, with 0 for no trigger. The match is on the exact value and
// not on single bits: low 0 with high 1 gives 23, low 0 with high 2 gives 22, but high 3, or any
// non-zero low, gives 0.
int32_t getTrigger(uint32_t low, uint32_t high) {
  if (low != 0) return 0;
  return high == EditingStart ? TriggerStart : high == EditingFinish ? TriggerFinish : 0;
}

// Finds the model by the application id in the runtime context. Without a runtime context the
// result is null, which loadUiModel takes as nothing to do.
UiModel *applicationModel(B *o) {
  CtrlRunTimeContext *rtc = o->data.runTimeContext;
  if (rtc == nullptr) return nullptr;
  return UiModelMan_getModel(UiModel_slot(o->base.context)->uiModelMan, (int32_t)rtc->applicationId, 1, 1);
}

IErrorClass *loadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlTextFieldClass_loadUiModel(o, m, n, t);
}
// Passes all arguments on in the same order. The reserved value is carried along just to keep the
// positions of editMode and flags; update leaves that parameter unnamed and unused.
IErrorClass *updateSlot(IControlObj *o, const int32_t *v, const uint32_t *m, int32_t x, int32_t y, int32_t vis,
                        int32_t en, intptr_t d, const char *text, int32_t multi, int32_t wrap, uint32_t cursor,
                        uint32_t line, int32_t reserved, int32_t edit, uint32_t flags) {
  return IControlTextFieldClass_update(o, v, m, x, y, vis, en, d, text, multi, wrap, cursor, line, reserved, edit,
                                       flags);
}

// Builds the whole table locally and then copies it in one assignment, so the destination needs
// room for a full IControlTextField_Methods.
void fill(void *table) {
  IControlTextField_Methods t = {};
  // The inherited template has to be copied before the lines below, since it covers the common
  // slots that they replace. Copied later, it would put the inherited entries back.
  t.interactive = IControlInteractive_Template;
  t.interactive.common.unknown.queryInterface = IControlTextFieldClass_queryInterface;
  t.interactive.common.registerEventHandler = IControlTextFieldClass_registerEventHandler;
  t.interactive.common.deregisterEventHandler = IControlTextFieldClass_deregisterEventHandler;
  t.interactive.common.loadUiModel = loadSlot;
  t.setText = IControlTextFieldClass_setText;
  t.getText = IControlTextFieldClass_getText;
  t.setTextParams = IControlTextFieldClass_setTextParams;
  t.getTextParams = IControlTextFieldClass_getTextParams;
  t.setFont = IControlTextFieldClass_setFont;
  t.getFont = IControlTextFieldClass_getFont;
  t.insertText = IControlTextFieldClass_insertText;
  t.getIndexFromHitPoint = IControlTextFieldClass_getIndexFromHitPoint;
  t.setCursorPosition = IControlTextFieldClass_setCursorPosition;
  t.getCursorPosition = IControlTextFieldClass_getCursorPosition;
  t.setLineNumber = IControlTextFieldClass_setLineNumber;
  t.getLineNumber = IControlTextFieldClass_getLineNumber;
  t.getLineCount = IControlTextFieldClass_getLineCount;
  t.setMargins = IControlTextFieldClass_setMargins;
  t.getMargins = IControlTextFieldClass_getMargins;
  t.setWrapping = IControlTextFieldClass_setWrapping;
  t.getWrapping = IControlTextFieldClass_getWrapping;
  t.setMultiline = IControlTextFieldClass_setMultiline;
  t.getMultiline = IControlTextFieldClass_getMultiline;
  t.setEditMode = IControlTextFieldClass_setEditMode;
  t.getEditMode = IControlTextFieldClass_getEditMode;
  t.setPasswordMode = IControlTextFieldClass_setPasswordMode;
  t.getPasswordMode = IControlTextFieldClass_getPasswordMode;
  t.getTapCaretMode = IControlTextFieldClass_getTapCaretMode;
  t.setTapCaretMode = IControlTextFieldClass_setTapCaretMode;
  t.getAutoScrollMode = IControlTextFieldClass_getAutoScrollMode;
  t.setAutoScrollMode = IControlTextFieldClass_setAutoScrollMode;
  t.getUnboundedControlHeight = IControlTextFieldClass_getUnboundedControlHeight;
  t.update = updateSlot;
  t.updateTextParams = IControlTextFieldClass_updateTextParams;
  t.updateFont = IControlTextFieldClass_updateFont;
  *(IControlTextField_Methods *)table = t;
}

// The output is written on failure too. It is null then, unless the create call stored a pointer
// before it failed, because f starts as null.
int makeImpl(UIControlContext *c, UIControl_Control **out) {
  UIControl_TextField *f = nullptr;
  int code = UIControl_TextField_create(c, &f);
  *out = (UIControl_Control *)f;
  return code;
}

} // namespace

/* ---- construction ---------------------------------------------------------------------------- */

IUnknownBaseClass *IControlTextFieldClass_new(Kelda_Context *ctx) {
  // The descriptor is a local variable, so its address is valid just for the duration of the
  // construct call. The object size is that of IControlInteractiveClass: a text field adds no data
  // members of its own, and its text, caret and modes are held by the implementation control that
  // makeImpl creates.
  IControlBase_ClassInfo info = {IControlTextFieldClass_ID,
                                 IControlTextField_SlotCount,
                                 sizeof(IControlTextField_Methods),
                                 sizeof(IControlInteractiveClass),
                                 fill,
                                 IControlTextField_ModelType,
                                 IControlTextFieldClass_destructor,
                                 IControlTextFieldClass_initialise,
                                 makeImpl};
  return (IUnknownBaseClass *)IControlBaseClass_construct(ctx, &info);
}

// Takes the object apart from the outside in: the interactive layer, then the base class, and the
// implementation control last. The last step still reads o->data, so the object's memory has to
// outlive the base destructor. Clearing the pointer afterwards leaves no reference to the
// destroyed control.
void IControlTextFieldClass_destructor(IUnknownBaseClass *base) {
  B *o = (B *)base;
  if (o == nullptr) return;
  locked(o);
  IControlInteractiveClass_finalise(o);
  IControlBaseClass_destructor(base);
  if (o->data.implementation != nullptr) UIControl_Object_destroy(&o->data.implementation->object);
  o->data.implementation = nullptr;
}

// Runs the interactive initialisation first and stops on its error. After that the field's own
// event target is set up if the model calls for one.
IErrorClass *IControlTextFieldClass_initialise(B *o, const char *, intptr_t, UiModel *model) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  int code = IControlInteractiveClass_initialise(o, model);
  if (code != 0) return err(o, code);
  uint32_t mask[2] = {0, 0};
  // The mask starts at zero and getTrigger is handed over to translate event bits into trigger
  // numbers. If the mask comes back as zero, no event target is installed and uiModelEventHandler
  // is not registered from here.
  IControlBase_setUIModelEventFlag(o, getTrigger, mask, 0, 0, EditingStart | EditingFinish);
  if (mask[0] != 0 || mask[1] != 0) {
    UIControl_EventTarget t = {o, IControlTextField_ClassBits, mask[0], mask[1],
                               IControlTextFieldClass_uiModelEventHandler};
    // A failure here does not fail the initialisation: the object stays usable without this event
    // target, and just out of memory is noted.
    dropCode(UIControl_Control_setEventTarget(GetControlImpl(o), &t, 1));
  }
  return nullptr;
}

IUnknownBaseClass *IControlTextFieldClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlTextFieldClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 1);
}

/* ---- text ---------------------------------------------------------------------------------- */

IErrorClass *IControlTextFieldClass_setText(B *o, const char *text) {
  locked(o);
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return missing(o);
  if (text == nullptr) return nullptr;
  // The length is in bytes without the terminator, not in characters: "é" in UTF-8 counts as 2.
  return err(o, UIControl_TextField_setText(c, text, strlen(text)));
}

// The caller owns the returned copy. Null can mean a missing control or a failed copy; the second
// case also notes out of memory, as there is no error object to return.
char *IControlTextFieldClass_getText(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return nullptr;
  const char *s = nullptr;
  UIControl_TextField_getText(c, &s);
  char *copy = Ustring_strdup(s != nullptr ? s : "");
  if (copy == nullptr) Error_setIgnoreErrOom();
  return copy;
}

IErrorClass *IControlTextFieldClass_insertText(B *o, const char *text) {
  locked(o);
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return missing(o);
  if (text == nullptr) return nullptr;
  // As in setText, the length passed is the UTF-8 byte count.
  return err(o, UIControl_TextField_insertText(c, text, strlen(text)));
}

// The index is set to 0 before the control is asked, so the caller reads a defined value even if
// the control stores nothing. Once the arguments pass the check the answer is success.
IErrorClass *IControlTextFieldClass_getIndexFromHitPoint(B *o, int32_t x, int32_t y, uint32_t *index) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || index == nullptr) return missing(o);
  *index = 0;
  UIControl_TextField_getIndexFromHitPoint(c, x, y, index);
  return nullptr;
}

/* ---- text parameters and font ---------------------------------------------------------------- */

IErrorClass *IControlTextFieldClass_setTextParams(B *o, ITextParamsClass *params) {
  locked(o);
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || params == nullptr) return missing(o);
  const ITextParams_Methods *m = (const ITextParams_Methods *)params->base.methodTable;
  uint32_t colour = m->getColour(params);
  int32_t alpha = m->getAlpha(params);
  int32_t alignment = m->getAlignment(params);
  int32_t truncation = m->getTruncation(params);
  UIControl_TextField_setColour(c, colour);
  UIControl_TextField_setAlpha(c, alpha);
  int alignCode = UIControl_TextField_setAlignment(c, (uint32_t)alignment);
  int truncCode = UIControl_TextField_setTruncation(c, (uint32_t)truncation);
  // Both setters have already run, so a refused alignment does not hold back the truncation. One
  // error can be returned; when the alignment's wins, the truncation's code goes through dropCode
  // so that an out of memory there is still noted.
  if (alignCode != 0) {
    dropCode(truncCode);
    return err(o, alignCode);
  }
  return err(o, truncCode);
}

// Creates a new element holding the control's present values. The caller owns it and has to
// release it, as updateTextParams does.
ITextParamsClass *IControlTextFieldClass_getTextParams(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return nullptr;
  ITextParamsClass *params = ITextParamsClass_new(o->base.context);
  if (params == nullptr) return nullptr;
  const ITextParams_Methods *m = (const ITextParams_Methods *)params->base.methodTable;
  // The element's setters return an error object; releasing it at once drops the error, so a value
  // that was refused is not reported to the caller.
  IUnknown_release(m->setColour(params, UIControl_TextField_getColour(c)));
  IUnknown_release(m->setAlpha(params, UIControl_TextField_getAlpha(c)));
  IUnknown_release(m->setAlignment(params, (int32_t)UIControl_TextField_getAlignment(c)));
  IUnknown_release(m->setTruncation(params, (int32_t)UIControl_TextField_getTruncation(c)));
  return params;
}

// Works on a copy of the control's present font: clone it, let the element write its values into
// the clone, then give the clone to the control. If the element's update fails, the control has
// not been touched. The clone belongs to this method and is destroyed on each path that made one.
IErrorClass *IControlTextFieldClass_setFont(B *o, IPFontClass *font) {
  locked(o);
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || font == nullptr) return missing(o);
  UIControl_Font *current = nullptr;
  UIControl_TextField_getFont(c, &current);
  if (current == nullptr) return nullptr;
  UIControl_Font *clone = nullptr;
  int code = UIControl_Font_clone(o->data.uiControlContext, current, &clone);
  if (code != 0) {
    // A failed clone call may still have stored an object, which has to be destroyed before
    // leaving.
    if (clone != nullptr) UIControl_Object_destroy(&clone->object);
    return err(o, code);
  }
  IErrorClass *e = IPFontClass_updateFont(font, clone);
  if (e == nullptr) code = UIControl_TextField_setFont(c, clone);
  UIControl_Object_destroy(&clone->object);
  // If the element's update failed, code is still 0 from the clone, so e has to be tested first or
  // the failure would look like success.
  return e != nullptr ? e : err(o, code);
}

// Null stands for a missing control, a control without a font, or an element that could not be
// created. updateFont treats the three alike.
IPFontClass *IControlTextFieldClass_getFont(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return nullptr;
  UIControl_Font *font = nullptr;
  UIControl_TextField_getFont(c, &font);
  return font != nullptr ? IPFontClass_newfromFont(o->base.context, font) : nullptr;
}

/* ---- caret, lines and margins ---------------------------------------------------------------- */

IErrorClass *IControlTextFieldClass_setCursorPosition(B *o, uint32_t position) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return missing(o);
  UIControl_TextField_setCursorPosition(c, position);
  return nullptr;
}
IErrorClass *IControlTextFieldClass_getCursorPosition(B *o, uint32_t *position) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || position == nullptr) return missing(o);
  *position = UIControl_TextField_getCursorPosition(c);
  return nullptr;
}
IErrorClass *IControlTextFieldClass_setLineNumber(B *o, uint32_t line) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return missing(o);
  UIControl_TextField_setLineNumber(c, line);
  return nullptr;
}
IErrorClass *IControlTextFieldClass_getLineNumber(B *o, uint32_t *line) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || line == nullptr) return missing(o);
  *line = UIControl_TextField_getLineNumber(c);
  return nullptr;
}
// The count is cleared first, so it reads 0 if the control stores nothing.
IErrorClass *IControlTextFieldClass_getLineCount(B *o, int32_t *count) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || count == nullptr) return missing(o);
  *count = 0;
  UIControl_TextField_getLineCount(c, count);
  return nullptr;
}
// The order is left, right, bottom, top, with bottom before top. All four have the same type, so
// the compiler will not notice a swapped pair.
IErrorClass *IControlTextFieldClass_setMargins(B *o, int32_t left, int32_t right, int32_t bottom, int32_t top) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return missing(o);
  return err(o, UIControl_TextField_setMargins(c, left, right, bottom, top));
}
// All four pointers are required, and they are checked before the control is asked, so a call
// refused for one null pointer leaves the other three values unchanged.
IErrorClass *IControlTextFieldClass_getMargins(B *o, int32_t *left, int32_t *right, int32_t *bottom, int32_t *top) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || left == nullptr || right == nullptr || bottom == nullptr || top == nullptr) return missing(o);
  UIControl_TextField_getMargins(c, left, right, bottom, top);
  return nullptr;
}

/* ---- modes ----------------------------------------------------------------------------------- */

IErrorClass *IControlTextFieldClass_setWrapping(B *o, int32_t flag) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? missing(o) : err(o, UIControl_TextField_setWrapping(c, flag != 0));
}
int32_t IControlTextFieldClass_getWrapping(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_TextField_getWrapping(c) : 0;
}
IErrorClass *IControlTextFieldClass_setMultiline(B *o, int32_t flag) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? missing(o) : err(o, UIControl_TextField_setMultiline(c, flag != 0));
}
int32_t IControlTextFieldClass_getMultiline(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_TextField_getMultiline(c) : 1;
}
// Passed on unchanged, unlike the wrapping and multi-line flags: this is a mode number, and
// reducing it to 0 or 1 would lose the other values.
IErrorClass *IControlTextFieldClass_setEditMode(B *o, int32_t mode) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? missing(o) : err(o, UIControl_TextField_setEditMode(c, mode));
}
int32_t IControlTextFieldClass_getEditMode(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_TextField_getEditMode(c) : 1;
}
// Has no result, so a call on a field without a control is silently ignored. The tap-caret and
// auto-scroll setters behave the same way.
void IControlTextFieldClass_setPasswordMode(B *o, int32_t flag) {
  if (UIControl_Control *c = GetControlImpl(o)) UIControl_TextField_setPasswordMode(c, flag);
}
int32_t IControlTextFieldClass_getPasswordMode(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_TextField_getPasswordMode(c) : 0;
}
int32_t IControlTextFieldClass_getTapCaretMode(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_TextField_getTapCaretMode(c) : 0;
}
void IControlTextFieldClass_setTapCaretMode(B *o, int32_t flag) {
  if (UIControl_Control *c = GetControlImpl(o)) UIControl_TextField_setTapCaretMode(c, flag);
}
int32_t IControlTextFieldClass_getAutoScrollMode(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? UIControl_TextField_getAutoScrollMode(c) : 0;
}
void IControlTextFieldClass_setAutoScrollMode(B *o, int32_t flag) {
  if (UIControl_Control *c = GetControlImpl(o)) UIControl_TextField_setAutoScrollMode(c, flag);
}
// The height starts at 0 and stays 0 when there is no control to ask.
int32_t IControlTextFieldClass_getUnboundedControlHeight(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  int32_t h = 0;
  if (c != nullptr) UIControl_TextField_getUnboundedControlHeight(c, &h);
  return h;
}

/* ---- batch updates --------------------------------------------------------------------------- */

IErrorClass *IControlTextFieldClass_update(B *o, const int32_t *values, const uint32_t *mask, int32_t originX,
                                           int32_t originY, int32_t visible, int32_t enabled, intptr_t data,
                                           const char *text, int32_t multiline, int32_t wrapping, uint32_t cursor,
                                           uint32_t line, int32_t, int32_t editMode, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  IErrorClass *e = IControlBase_update(o, values, mask, originX, originY, visible, enabled, data, flags);
  const IControlTextField_Methods *m = M(o);
  // Null text under flag 0x80 counts as success in setText, so the steps after it still run.
  if (e == nullptr && (flags & 0x80)) e = m->setText(o, text);
  if (e == nullptr && (flags & 0x100)) e = m->setMultiline(o, multiline);
  if (e == nullptr && (flags & 0x200)) e = m->setWrapping(o, wrapping);
  if (e == nullptr && (flags & 0x400)) e = m->setCursorPosition(o, cursor);
  if (e == nullptr && (flags & 0x800)) e = m->setLineNumber(o, line);
  if (e == nullptr && (flags & 0x2000)) e = m->setEditMode(o, editMode);
  return e;
}

// Reads, changes and writes back: the element starts with the control's present values, so
// whatever the update leaves alone is written back as it was. If the element refuses the update,
// setTextParams is not called.
IErrorClass *IControlTextFieldClass_updateTextParams(B *o, uint32_t colour, int32_t alpha, int32_t alignment,
                                                     int32_t truncation, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  ITextParamsClass *params = M(o)->getTextParams(o);
  if (params == nullptr) return missing(o);
  IErrorClass *e = ITextParamsClass_update(params, colour, alpha, alignment, truncation, flags);
  if (e == nullptr) e = M(o)->setTextParams(o, params);
  // getTextParams gave this method its own element, so it is released after failure as well as
  // success.
  IUnknown_release(params);
  return e;
}

// The same read, change and write-back for the font. The changed element goes through setFont,
// which copies its values into a fresh clone of the control's font. A null font is an error here,
// whereas setFont itself accepts a control without one.
IErrorClass *IControlTextFieldClass_updateFont(B *o, int32_t size, const char *name, int32_t style, int32_t weight,
                                               int32_t mode, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  IPFontClass *font = M(o)->getFont(o);
  if (font == nullptr) return missing(o);
  IErrorClass *e = IPFontClass_update(font, size, name, style, weight, mode, flags);
  if (e == nullptr) e = M(o)->setFont(o, font);
  IUnknown_release(font);
  return e;
}

/* ---- events and the UI model ----------------------------------------------------------------- */

IErrorClass *IControlTextFieldClass_registerEventHandler(B *o, intptr_t, uint32_t low, uint32_t high,
                                                         IUnknownBaseClass *client) {
  return IControlBaseClass_registerEventHandlerCommon(o, IControlTextField_ClassBits, low, high, client,
                                                      IControlTextFieldClass_onEventhandler);
}
IErrorClass *IControlTextFieldClass_deregisterEventHandler(B *o, intptr_t, uint32_t low, uint32_t high,
                                                           IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(o, IControlTextField_ClassBits, low, high, client);
}

// Delivers an event to one registered client. A disabled control delivers nothing and answers 0.
// Editing events are handled here and answer 1; other events go on to the interactive class, whose
// answer is returned.
uint32_t IControlTextFieldClass_onEventhandler(void *recordData, UIControl_Control *source,
                                               const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || r->handler == nullptr || event == nullptr) return 0;
  B *o = r->control;
  if (!IControlBase_methods(o)->getEnabled(o)) return 0;
  // The type has to be 0 as well: the same sub values under another type are not editing events
  // and belong to the interactive handler.
  if (event->type == 0 && (event->sub == EditingStart || event->sub == EditingFinish)) {
    // The client's method is called by its index in the client's own table: sub 1 calls entry 11
    // and sub 2 calls entry 12. These numbers have to match the layout of the event class. A null
    // entry is skipped, yet the event still counts as handled.
    int slot = event->sub == EditingStart ? 11 : 12;
    IControlEvent_PlainFn fn = (IControlEvent_PlainFn)((void **)r->handler->methodTable)[slot];
    if (fn != nullptr) fn((IControlEventClass *)r->handler);
    return 1;
  }
  return IControlInteractiveClass_onEventhandler(recordData, source, event);
}

// Applies the UI model's reaction to an event. An editing event reloads the field's style for its
// trigger; for example type 0 with sub 2 gives trigger 22, and loadUiModel then applies the
// properties found for it. Other events go to the interactive handler. The answer is 0 on each
// path.
uint32_t IControlTextFieldClass_uiModelEventHandler(void *self, UIControl_Control *source,
                                                    const UIControl_Event *event) {
  B *o = (B *)self;
  if (o == nullptr || event == nullptr) return 0;
  int32_t trigger = getTrigger(event->type, event->sub);
  if (!IControlBase_methods(o)->getEnabled(o)) return 0;
  if (trigger != 0) {
    // The call goes through the object's table, so a replaced loadUiModel is respected. An event
    // has no caller to hand an error to, so the returned object is released here.
    IUnknown_release(IControlBase_methods(o)->loadUiModel(o, applicationModel(o), o->data.styleName, trigger));
    return 0;
  }
  IControlInteractiveClass_uiModelEventHandler(self, source, event);
  return 0;
}

// A null model is no error, which lets uiModelEventHandler pass on the result of applicationModel
// without a check. The object travels as the callback's data and comes back as self in
// handleTextfieldProperty.
IErrorClass *IControlTextFieldClass_loadUiModel(B *o, UiModel *model, const char *name, int32_t trigger) {
  if (o == nullptr || model == nullptr) return nullptr;
  return err(o, UiModel_enumerateProperties(model, IControlTextField_ModelType, name, trigger,
                                            handleTextfieldProperty, o, nullptr));
}

// Applies one model property to the control. A value of the wrong kind is skipped and leaves the
// present setting as it is, and a code from the control goes to dropCode, so a refused value does
// not become an error of loadUiModel.
int handleTextfieldProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *self) {
  B *o = (B *)self;
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr || value == nullptr) return 0;
  int32_t n = 0;
  switch (number) {
  case 28: // "editmode"
    // n is used just when the conversion reports success; otherwise its initial 0 would be set as
    // the mode.
    if (IControlModel_numberOf(value, &n)) dropCode(UIControl_TextField_setEditMode(c, n));
    return 0;
  case 37: // "font"
    // The font is not set directly: the helper gets setFontCallback and the field, and the
    // callback ends in setFont. "text-params" takes the same route to setTextParams.
    if (value->kind == UiModel_Value_TextKind)
      IPFontClass_initialiseFontParams(o->base.context, setFontCallback, o, model, value->text);
    return 0;
  case 56: // "multiline"
    if (IControlModel_numberOf(value, &n)) dropCode(UIControl_TextField_setMultiline(c, n));
    return 0;
  case 89: // "text"
    // The null test has to come before strlen, which is undefined for a null pointer.
    if (value->kind == UiModel_Value_TextKind && value->text != nullptr)
      dropCode(UIControl_TextField_setText(c, value->text, strlen(value->text)));
    return 0;
  case 90: // "text-params"
    if (value->kind == UiModel_Value_TextKind)
      ITextParamsClass_initialiseTextParams(o->base.context, setTextParamsCallback, o, model, value->text);
    return 0;
  case 101: // "wrapping"
    if (IControlModel_numberOf(value, &n)) dropCode(UIControl_TextField_setWrapping(c, n));
    return 0;
  default:
    // Numbers not listed above are left to the interactive class, so a property both classes might
    // know is decided here first.
    dropCode(IControlInteractiveClass_handleModelProperty(model, number, value, self));
    return 0;
  }
}
