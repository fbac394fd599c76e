// The button, label, check-box and radio-button interface classes over
// the label-based control implementations.
#include "ui/interfaces/ctrl_button.h"

#include <string.h>

#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/text/font.h"
#include "ui/controls/text/label.h"
#include "ui/controls/text/text.h"
#include "ui/interfaces/ctrl_model_number.h"
#include "ui/model/ctrl_runtime.h"
#include "ui/model/ui_model.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

namespace {

typedef IControlBaseClass B;

enum Kind { Button, Label, CheckBox, Radio };

Kind kindOf(B *o) {
  switch (o->base.interfaceId) {
  case IControlLabelClass_ID: return Label;
  case IControlCheckBoxClass_ID: return CheckBox;
  case IControlRadioButtonClass_ID: return Radio;
  default: return Button;
  }
}
bool stateButton(B *o) { return kindOf(o) == CheckBox || kindOf(o) == Radio; }

Kelda_Context *contextOf(B *o) { return o != nullptr ? o->base.context : nullptr; }
IErrorClass *err(B *o, int code) { return code == 0 ? nullptr : IError_createError(contextOf(o), code); }
void dropCode(int code) {
  if (code == Error_OutOfMemory) Error_setIgnoreErrOom();
}
void locked(B *o) {
  if (o != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
}

const IControlButton_Methods *BM(B *o) { return (const IControlButton_Methods *)o->base.methodTable; }
const IControlLabel_Methods *LM(B *o) { return (const IControlLabel_Methods *)o->base.methodTable; }
const IControlCheckBox_Methods *CM(B *o) { return (const IControlCheckBox_Methods *)o->base.methodTable; }

// The control's text object. With create, a missing one is made and
// attached. Without, a button lends a default object (*temporary set: the
// caller destroys it); a label gives null.
int findText(B *o, bool create, UIControl_Text **out, bool *temporary) {
  *out = nullptr;
  if (temporary != nullptr) *temporary = false;
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return Error_BadArgument;
  UIControl_Button_getText(c, out);
  if (*out != nullptr) return 0;
  if (!create && kindOf(o) == Label) return 0;
  int code = UIControl_Text_create(o->data.uiControlContext, out);
  if (code != 0) return code;
  if (create) return UIControl_Label_setText(c, *out);
  if (temporary != nullptr) *temporary = true;
  return 0;
}
void dropTemporary(UIControl_Text *text, bool temporary) {
  if (temporary) UIControl_Object_destroy(&text->object);
}

// Re-attaches the text of a button-based control after a change.
int reattach(B *o, UIControl_Text *text) {
  return kindOf(o) == Label ? 0 : UIControl_Button_setText(GetControlImpl(o), text);
}

IErrorClass *setFontAdapter(void *target, IUnknownBaseClass *element) {
  B *o = (B *)target;
  return BM(o)->setFont(o, (IPFontClass *)element);
}
IErrorClass *setTextParamsAdapter(void *target, IUnknownBaseClass *element) {
  B *o = (B *)target;
  return BM(o)->setTextParams(o, (ITextParamsClass *)element);
}

// The model of the control's application (merged), or null.
UiModel *applicationModel(B *o) {
  CtrlRunTimeContext *rtc = o->data.runTimeContext;
  if (rtc == nullptr) return nullptr;
  return UiModelMan_getModel(UiModel_slot(o->base.context)->uiModelMan, (int32_t)rtc->applicationId, 1, 1);
}

int32_t buttonTrigger(uint32_t low, uint32_t high) { return low == 0 && high == 1 ? 36 : 0; }
int32_t stateTrigger(uint32_t low, uint32_t high) { return low == 0 && high == 2 ? 21 : 0; }
uint32_t classBits(B *o) { return kindOf(o) == CheckBox ? 35 : kindOf(o) == Radio ? 67 : 3; }

/* ---- image paths ---- */

int setImagePathIn(B *o, UiModel *model, int32_t state, const char *path) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return Error_BadArgument;
  char *root = model != nullptr ? Url_toUtf8String(UiModel_getModelRoot(model), 31) : nullptr;
  CtrlRunTimeContext *rtc = o->data.runTimeContext;
  Url *url = nullptr;
  int code = CtrlRunTimeContext_resolveResource(root, rtc != nullptr ? rtc->path : nullptr, path, 0, &url);
  Pal_Mem_free(root);
  if (code == 0) {
    code = kindOf(o) == CheckBox ? UIControl_CheckBox_setUrl(c, state, url) : UIControl_RadioButton_setUrl(c, state, url);
    Url_destroy(url);
  }
  return code;
}

/* ---- tables ---- */

IErrorClass *buttonLoadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlButtonClass_loadUiModel(o, m, n, t);
}
IErrorClass *labelLoadSlot(IControlObj *o, UiModel *m, const char *n, int32_t t) {
  return IControlLabelClass_loadUiModel(o, m, n, t);
}

IControlButton_Methods makeButton(IUnknown_QueryInterfaceFn query) {
  IControlButton_Methods t = {};
  t.interactive = IControlInteractive_Template;
  t.interactive.common.unknown.queryInterface = query;
  t.interactive.common.registerEventHandler = IControlButtonClass_registerEventHandler;
  t.interactive.common.deregisterEventHandler = IControlButtonClass_deregisterEventHandler;
  t.interactive.common.loadUiModel = buttonLoadSlot;
  t.setText = IControlButtonClass_setText;
  t.getText = IControlButtonClass_getText;
  t.setTextParams = IControlButtonClass_setTextParams;
  t.getTextParams = IControlButtonClass_getTextParams;
  t.setFont = IControlButtonClass_setFont;
  t.getFont = IControlButtonClass_getFont;
  t.setAutoSize = IControlButtonClass_setAutoSize;
  t.getAutoSize = IControlButtonClass_getAutoSize;
  t.setRollover = IControlButtonClass_setRollover;
  t.getRollover = IControlButtonClass_getRollover;
  t.setSelect = IControlButtonClass_setSelect;
  t.getSelect = IControlButtonClass_getSelect;
  t.update = IControlButtonClass_update;
  t.updateTextParams = IControlButtonClass_updateTextParams;
  t.updateFont = IControlButtonClass_updateFont;
  t.getAscenderHeight = IControlButtonClass_getAscenderHeight;
  return t;
}

IControlLabel_Methods makeLabel() {
  IControlLabel_Methods t = {};
  t.interactive = IControlInteractive_Template;
  t.interactive.common.unknown.queryInterface = IControlLabelClass_queryInterface;
  t.interactive.common.registerEventHandler = IControlInteractiveClass_registerEventHandler;
  t.interactive.common.deregisterEventHandler = IControlBaseClass_deregisterEventHandler;
  t.interactive.common.loadUiModel = labelLoadSlot;
  t.setText = IControlLabelClass_setText;
  t.getText = IControlLabelClass_getText;
  t.setTextParams = IControlButtonClass_setTextParams;
  t.getTextParams = IControlButtonClass_getTextParams;
  t.setFont = IControlButtonClass_setFont;
  t.getFont = IControlButtonClass_getFont;
  t.setAutoSize = IControlButtonClass_setAutoSize;
  t.getAutoSize = IControlButtonClass_getAutoSize;
  t.update = IControlButtonClass_update;
  t.updateTextParams = IControlButtonClass_updateTextParams;
  t.updateFont = IControlButtonClass_updateFont;
  t.getAscenderHeight = IControlButtonClass_getAscenderHeight;
  return t;
}

IErrorClass *radioUpdate(IControlObj *o, const int32_t *v, const uint32_t *m, int32_t x, int32_t y, int32_t vis,
                         int32_t en, intptr_t d, const char *text, int32_t a, int32_t s, uint32_t f) {
  return IControlRadioButtonClass_updateRadioButton(o, v, m, x, y, vis, en, d, text, a, s, f);
}

IControlCheckBox_Methods makeState(IUnknown_QueryInterfaceFn query, bool radio) {
  IControlCheckBox_Methods t = {};
  t.button = makeButton(query);
  t.setCheckAlignment = IControlCheckBoxClass_setCheckAlignment;
  t.getCheckAlignment = IControlCheckBoxClass_getCheckAlignment;
  t.setState = IControlCheckBoxClass_setState;
  t.getState = IControlCheckBoxClass_getState;
  t.setImagePath = IControlCheckBoxClass_setImagePath;
  t.getImagePath = IControlCheckBoxClass_getImagePath;
  t.updateCheckBox = radio ? radioUpdate : IControlCheckBoxClass_updateCheckBox;
  return t;
}

// The tables are built when a class is constructed: they copy the
// interactive template, which another file initialises.
void fillButton(void *t) { *(IControlButton_Methods *)t = makeButton(IControlButtonClass_queryInterface); }
void fillLabel(void *t) { *(IControlLabel_Methods *)t = makeLabel(); }
void fillCheck(void *t) { *(IControlCheckBox_Methods *)t = makeState(IControlCheckBoxClass_queryInterface, false); }
void fillRadio(void *t) { *(IControlCheckBox_Methods *)t = makeState(IControlRadioButtonClass_queryInterface, true); }

int makeButtonImpl(UIControlContext *c, UIControl_Control **out) {
  UIControl_Button *b = nullptr;
  int code = UIControl_Button_create(c, &b);
  *out = (UIControl_Control *)b;
  return code;
}
int makeLabelImpl(UIControlContext *c, UIControl_Control **out) {
  UIControl_Label *l = nullptr;
  int code = UIControl_Label_create(c, &l);
  *out = (UIControl_Control *)l;
  return code;
}
int makeCheckImpl(UIControlContext *c, UIControl_Control **out) {
  UIControl_CheckBox *b = nullptr;
  int code = UIControl_CheckBox_create(c, &b);
  *out = (UIControl_Control *)b;
  return code;
}
int makeRadioImpl(UIControlContext *c, UIControl_Control **out) {
  UIControl_RadioButton *b = nullptr;
  int code = UIControl_RadioButton_create(c, &b);
  *out = (UIControl_Control *)b;
  return code;
}

IUnknownBaseClass *construct(Kelda_Context *ctx, InterfaceID id, int slots, size_t tableSize, void (*fill)(void *),
                             int32_t type, IControlBase_ClassInitialiseFn init,
                             int (*make)(UIControlContext *, UIControl_Control **)) {
  IControlBase_ClassInfo info = {id, slots, tableSize, sizeof(IControlInteractiveClass), fill, type,
                                 IControlButtonClass_destructor, init, make};
  return (IUnknownBaseClass *)IControlBaseClass_construct(ctx, &info);
}

} // namespace

/* ---- construction ---------------------------------------------------------------------------- */

IUnknownBaseClass *IControlButtonClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlButtonClass_ID, IControlButton_SlotCount, sizeof(IControlButton_Methods),
                   fillButton, 6, IControlButtonClass_initialise, makeButtonImpl);
}
IUnknownBaseClass *IControlLabelClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlLabelClass_ID, IControlLabel_SlotCount, sizeof(IControlLabel_Methods), fillLabel,
                   16, IControlLabelClass_initialise, makeLabelImpl);
}
IUnknownBaseClass *IControlCheckBoxClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlCheckBoxClass_ID, IControlCheckBox_SlotCount, sizeof(IControlCheckBox_Methods),
                   fillCheck, 8, IControlCheckBoxClass_initialise, makeCheckImpl);
}
IUnknownBaseClass *IControlRadioButtonClass_new(Kelda_Context *ctx) {
  return construct(ctx, IControlRadioButtonClass_ID, IControlCheckBox_SlotCount, sizeof(IControlCheckBox_Methods),
                   fillRadio, 41, IControlRadioButtonClass_initialise, makeRadioImpl);
}

void IControlButtonClass_destructor(IUnknownBaseClass *base) {
  B *o = (B *)base;
  if (o == nullptr) return;
  locked(o);
  IControlInteractiveClass_finalise(o);
  IControlBaseClass_destructor(base);
  if (o->data.implementation != nullptr) UIControl_Object_destroy(&o->data.implementation->object);
  o->data.implementation = nullptr;
}

IErrorClass *IControlLabelClass_initialise(B *o, const char *, intptr_t, UiModel *model) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  int code = IControlInteractiveClass_initialise(o, model);
  if (code != 0) return err(o, code);
  ITextParamsClass_initialiseTextParams(o->base.context, setTextParamsAdapter, o, model, nullptr);
  IPFontClass_initialiseFontParams(o->base.context, setFontAdapter, o, model, nullptr);
  return nullptr;
}

IErrorClass *IControlButtonClass_initialise(B *o, const char *name, intptr_t argument, UiModel *model) {
  IErrorClass *e = IControlLabelClass_initialise(o, name, argument, model);
  if (e != nullptr) return e;
  uint32_t mask[2] = {0, 0};
  IControlBase_setUIModelEventFlag(o, buttonTrigger, mask, 0, 0, 1);
  if (mask[0] != 0 || mask[1] != 0) {
    UIControl_EventTarget t = {o, 3, mask[0], mask[1], IControlButtonClass_uiModelEventHandler};
    dropCode(UIControl_Control_setEventTarget(GetControlImpl(o), &t, 1));
  }
  return nullptr;
}

static IErrorClass *stateInitialise(B *o, const char *name, intptr_t argument, UiModel *model) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  IErrorClass *e = IControlButtonClass_initialise(o, name, argument, model);
  if (e != nullptr) return e;
  uint32_t mask[2] = {0, 0};
  IControlBase_setUIModelEventFlag(o, stateTrigger, mask, 0, 0, 2);
  if (mask[0] != 0 || mask[1] != 0) {
    UIControl_EventTarget t = {o, classBits(o), mask[0], mask[1], IControlCheckBoxClass_uiModelEventHandler};
    dropCode(UIControl_Control_setEventTarget(GetControlImpl(o), &t, 1));
  }
  UIControl_Shape *shape = nullptr;
  int code = UIControl_StateButton_getShape(GetControlImpl(o), &shape);
  if (code == 0 && shape != nullptr) UIControl_Shape_setAutoSize(shape, 0);
  return err(o, code);
}
IErrorClass *IControlCheckBoxClass_initialise(B *o, const char *n, intptr_t a, UiModel *m) {
  return stateInitialise(o, n, a, m);
}
IErrorClass *IControlRadioButtonClass_initialise(B *o, const char *n, intptr_t a, UiModel *m) {
  return stateInitialise(o, n, a, m);
}

IUnknownBaseClass *IControlButtonClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlButtonClass_ID, IControlInteractiveClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 2);
}
IUnknownBaseClass *IControlLabelClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlLabelClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 1);
}
IUnknownBaseClass *IControlCheckBoxClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlCheckBoxClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 1);
}
IUnknownBaseClass *IControlRadioButtonClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  static const InterfaceID ids[] = {IControlRadioButtonClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 1);
}

/* ---- text, parameters and font ------------------------------------------------------------------ */

IErrorClass *IControlButtonClass_setText(B *o, const char *text) {
  locked(o);
  UIControl_Text *t = nullptr;
  int code = findText(o, true, &t, nullptr);
  if (code != 0) return err(o, code);
  if ((code = UIControl_Text_setText(t, text != nullptr ? text : "", text != nullptr ? strlen(text) : 0)) != 0)
    return err(o, code);
  return err(o, reattach(o, t));
}
IErrorClass *IControlLabelClass_setText(B *o, const char *text) { return IControlButtonClass_setText(o, text); }

char *IControlButtonClass_getText(B *o) {
  UIControl_Text *t = nullptr;
  bool temporary = false;
  if (o == nullptr || findText(o, false, &t, &temporary) != 0 || t == nullptr) return nullptr;
  const char *s = nullptr;
  UIControl_Text_getText(t, &s);
  char *copy = Ustring_strdup(s != nullptr ? s : "");
  dropTemporary(t, temporary);
  return copy;
}
char *IControlLabelClass_getText(B *o) { return IControlButtonClass_getText(o); }

IErrorClass *IControlButtonClass_setTextParams(B *o, ITextParamsClass *params) {
  locked(o);
  if (params == nullptr) return err(o, Error_BadArgument);
  UIControl_Text *t = nullptr;
  int code = findText(o, true, &t, nullptr);
  if (code != 0) return err(o, code);
  ITextParamsClass_setParams(params, t);
  return err(o, reattach(o, t));
}

ITextParamsClass *IControlButtonClass_getTextParams(B *o) {
  if (o == nullptr || GetControlImpl(o) == nullptr) return nullptr;
  ITextParamsClass *params = ITextParamsClass_new(o->base.context);
  UIControl_Text *t = nullptr;
  bool temporary = false;
  if (params == nullptr || findText(o, false, &t, &temporary) != 0 || t == nullptr) return params;
  ITextParamsClass_getParams(params, t);
  dropTemporary(t, temporary);
  return params;
}

IErrorClass *IControlButtonClass_setFont(B *o, IPFontClass *font) {
  locked(o);
  if (font == nullptr) return err(o, Error_BadArgument);
  UIControl_Text *t = nullptr;
  int code = findText(o, true, &t, nullptr);
  if (code == 0) code = reattach(o, t);
  if (code != 0) return err(o, code);
  UIControl_FontEntry *entry = nullptr;
  UIControl_Text_getFont(t, &entry);
  if (entry == nullptr) return nullptr;
  UIControl_Font *clone = nullptr;
  if ((code = UIControl_Font_clone(o->data.uiControlContext, &entry->font, &clone)) != 0) return err(o, code);
  IErrorClass *e = IPFontClass_updateFont(font, clone);
  if (e == nullptr && &entry->font != clone) code = UIControl_Text_setFont(t, clone);
  UIControl_Object_destroy(&clone->object);
  return e != nullptr ? e : err(o, code);
}

IPFontClass *IControlButtonClass_getFont(B *o) {
  UIControl_Text *t = nullptr;
  bool temporary = false;
  if (o == nullptr || findText(o, false, &t, &temporary) != 0 || t == nullptr) return nullptr;
  UIControl_FontEntry *entry = nullptr;
  UIControl_Text_getFont(t, &entry);
  IPFontClass *font = entry != nullptr ? IPFontClass_newfromFont(o->base.context, &entry->font) : nullptr;
  dropTemporary(t, temporary);
  return font;
}

IErrorClass *IControlButtonClass_setAutoSize(B *o, int32_t flag) {
  UIControl_Control *c = GetControlImpl(o);
  return c == nullptr ? err(o, Error_BadArgument) : err(o, UIControl_Label_setAutoSize(c, flag));
}
int32_t IControlButtonClass_getAutoSize(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  int flag = 0;
  if (c != nullptr) UIControl_Label_getAutoSize(c, &flag);
  return flag;
}
IErrorClass *IControlButtonClass_setRollover(B *, int32_t) { return nullptr; }
int32_t IControlButtonClass_getRollover(B *) { return 0; }
IErrorClass *IControlButtonClass_setSelect(B *, int32_t) { return nullptr; }
int32_t IControlButtonClass_getSelect(B *) { return 0; }

int32_t IControlButtonClass_getAscenderHeight(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  int32_t h = 0;
  if (c != nullptr) UIControl_Label_getAscenderHeight(c, &h);
  return h;
}

/* ---- batch updates -------------------------------------------------------------------------------- */

IErrorClass *IControlButtonClass_update(B *o, const int32_t *values, const uint32_t *mask, int32_t originX,
                                        int32_t originY, int32_t visible, int32_t enabled, intptr_t data,
                                        const char *text, int32_t autoSize, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  IErrorClass *e = IControlBase_update(o, values, mask, originX, originY, visible, enabled, data, flags);
  bool label = kindOf(o) == Label;
  if (e == nullptr && (flags & 0x80)) e = label ? LM(o)->setText(o, text) : BM(o)->setText(o, text);
  if (e == nullptr && (flags & 0x100)) e = label ? LM(o)->setAutoSize(o, autoSize) : BM(o)->setAutoSize(o, autoSize);
  return e;
}

IErrorClass *IControlButtonClass_updateTextParams(B *o, uint32_t colour, int32_t alpha, int32_t alignment,
                                                  int32_t truncation, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  bool label = kindOf(o) == Label;
  ITextParamsClass *params = label ? LM(o)->getTextParams(o) : BM(o)->getTextParams(o);
  if (params == nullptr) return err(o, Error_BadArgument);
  IErrorClass *e = ITextParamsClass_update(params, colour, alpha, alignment, truncation, flags);
  if (e == nullptr) e = label ? LM(o)->setTextParams(o, params) : BM(o)->setTextParams(o, params);
  IUnknown_release(params);
  return e;
}

IErrorClass *IControlButtonClass_updateFont(B *o, int32_t size, const char *name, int32_t style, int32_t weight,
                                            int32_t mode, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  bool label = kindOf(o) == Label;
  IPFontClass *font = label ? LM(o)->getFont(o) : BM(o)->getFont(o);
  if (font == nullptr) return err(o, Error_BadArgument);
  IErrorClass *e = IPFontClass_update(font, size, name, style, weight, mode, flags);
  if (e == nullptr) e = label ? LM(o)->setFont(o, font) : BM(o)->setFont(o, font);
  IUnknown_release(font);
  return e;
}

/* ---- events and the UI model ------------------------------------------------------------------------ */

IErrorClass *IControlButtonClass_registerEventHandler(B *o, intptr_t, uint32_t low, uint32_t high,
                                                      IUnknownBaseClass *client) {
  if (o != nullptr && stateButton(o))
    return IControlBaseClass_registerEventHandlerCommon(o, classBits(o), low, high, client,
                                                        IControlCheckBoxClass_onEventhandler);
  return IControlBaseClass_registerEventHandlerCommon(o, 3, low, high, client, IControlButtonClass_onEventhandler);
}
IErrorClass *IControlButtonClass_deregisterEventHandler(B *o, intptr_t, uint32_t low, uint32_t high,
                                                        IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(o, o != nullptr ? classBits(o) : 3, low, high, client);
}

uint32_t IControlButtonClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || r->handler == nullptr || event == nullptr) return 0;
  B *o = r->control;
  if (!IControlBase_methods(o)->getEnabled(o)) return 0;
  if (event->type == 0 && event->sub == 0x1) {
    IControlEvent_PlainFn onSelect = (IControlEvent_PlainFn)((void **)r->handler->methodTable)[11];
    if (onSelect != nullptr) onSelect((IControlEventClass *)r->handler);
    return 1;
  }
  return IControlInteractiveClass_onEventhandler(recordData, source, event);
}

uint32_t IControlButtonClass_uiModelEventHandler(void *self, UIControl_Control *source, const UIControl_Event *event) {
  B *o = (B *)self;
  if (o == nullptr || event == nullptr || !IControlBase_methods(o)->getEnabled(o)) return 0;
  if (event->type == 0 && event->sub == 0x1) {
    IUnknown_release(IControlBase_methods(o)->loadUiModel(o, applicationModel(o), o->data.styleName, 36));
    return 0;
  }
  return IControlInteractiveClass_uiModelEventHandler(self, source, event);
}

IErrorClass *IControlButtonClass_loadUiModel(B *o, UiModel *model, const char *name, int32_t trigger) {
  if (o == nullptr || model == nullptr) return nullptr;
  UiModel_PropertyCallback handler = kindOf(o) == CheckBox ? handleCheckBoxProperty
                                     : kindOf(o) == Radio  ? handleRadioButtonProperty
                                                           : IControlButtonClass_handleModelProperty;
  return err(o, UiModel_enumerateProperties(model, o->data.uiModelType, name, trigger, handler, o, nullptr));
}
IErrorClass *IControlLabelClass_loadUiModel(B *o, UiModel *model, const char *name, int32_t trigger) {
  if (o == nullptr || model == nullptr) return nullptr;
  return err(o, UiModel_enumerateProperties(model, 16, name, trigger, handleLabelProperty, o, nullptr));
}

// The properties buttons and labels share: "autosize", "font", "text",
// "text-params"; false for the others.
static bool textProperty(B *o, UiModel *model, int32_t number, const UiModel_Value *value) {
  UIControl_Control *c = GetControlImpl(o);
  int32_t n = 0;
  switch (number) {
  case 10: // "autosize"
    if (IControlModel_numberOf(value, &n)) dropCode(UIControl_Label_setAutoSize(c, n));
    return true;
  case 37: // "font"
    if (value->kind == UiModel_Value_TextKind)
      IPFontClass_initialiseFontParams(o->base.context, setFontAdapter, o, model, value->text);
    return true;
  case 89: { // "text"
    if (value->kind != UiModel_Value_TextKind || value->text == nullptr) return true;
    UIControl_Text *t = nullptr;
    int code = findText(o, true, &t, nullptr);
    if (code == 0) code = UIControl_Text_setText(t, value->text, strlen(value->text));
    if (code == 0) code = reattach(o, t);
    dropCode(code);
    return true;
  }
  case 90: // "text-params"
    if (value->kind == UiModel_Value_TextKind)
      ITextParamsClass_initialiseTextParams(o->base.context, setTextParamsAdapter, o, model, value->text);
    return true;
  default: return false;
  }
}

int IControlButtonClass_handleModelProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *self) {
  B *o = (B *)self;
  if (o == nullptr || value == nullptr || GetControlImpl(o) == nullptr) return 0;
  if (textProperty(o, model, number, value)) return 0;
  int32_t n = 0;
  if (number == 19 || number == 20) { // "color", "colour"
    UIControl_Text *t = nullptr;
    int code = UiModel_Value_toInt(value, &n) ? findText(o, true, &t, nullptr) : 0;
    if (code == 0 && t != nullptr) code = UIControl_Text_setColour(t, (uint32_t)n);
    if (code == 0 && t != nullptr) code = reattach(o, t);
    dropCode(code);
    return 0;
  }
  dropCode(IControlInteractiveClass_handleModelProperty(model, number, value, self));
  return 0;
}

int handleLabelProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *self) {
  B *o = (B *)self;
  if (o == nullptr || value == nullptr || GetControlImpl(o) == nullptr) return 0;
  if (textProperty(o, model, number, value)) return 0;
  dropCode(IControlInteractiveClass_handleModelProperty(model, number, value, self));
  return 0;
}

/* ---- state buttons ----------------------------------------------------------------------------------- */

IErrorClass *IControlCheckBoxClass_setCheckAlignment(B *o, int32_t alignment) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  UIControl_StateButton_setShapeAlignment(c, (uint32_t)alignment);
  return nullptr;
}
int32_t IControlCheckBoxClass_getCheckAlignment(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  return c != nullptr ? (int32_t)UIControl_StateButton_getShapeAlignment(c) : 0;
}
IErrorClass *IControlCheckBoxClass_setState(B *o, int32_t state) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return err(o, Error_BadArgument);
  return err(o, kindOf(o) == Radio ? UIControl_RadioButton_setCheckState(c, state)
                                   : UIControl_CheckBox_setCheckState(c, state));
}
int32_t IControlCheckBoxClass_getState(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return o != nullptr && kindOf(o) == Radio ? 2 : 3;
  return kindOf(o) == Radio ? UIControl_RadioButton_getCheckState(c) : UIControl_CheckBox_getCheckState(c);
}
IErrorClass *IControlCheckBoxClass_setImagePath(B *o, int32_t state, const char *path) {
  if (GetControlImpl(o) == nullptr) return err(o, Error_BadArgument);
  UiModel *system = UiModelMan_getSystemModel(UiModel_slot(o->base.context)->uiModelMan);
  return err(o, setImagePathIn(o, system, state, path));
}
char *IControlCheckBoxClass_getImagePath(B *o, int32_t state) {
  UIControl_Control *c = GetControlImpl(o);
  if (c == nullptr) return nullptr;
  int states = kindOf(o) == Radio ? 2 : 3;
  if (state < 1 || state > states) return nullptr;
  const Url *url = nullptr;
  if (kindOf(o) == Radio) UIControl_RadioButton_getUrl(c, state, &url);
  else UIControl_CheckBox_getUrl(c, state, &url);
  return url != nullptr ? Url_toUtf8String(url, 31) : nullptr;
}

IErrorClass *IControlCheckBoxClass_updateCheckBox(B *o, const int32_t *values, const uint32_t *mask, int32_t originX,
                                                  int32_t originY, int32_t visible, int32_t enabled, intptr_t data,
                                                  const char *text, int32_t alignment, int32_t state, uint32_t flags) {
  if (o == nullptr) return err(nullptr, Error_BadArgument);
  IErrorClass *e = BM(o)->update(o, values, mask, originX, originY, visible, enabled, data, text, 0, flags);
  if (e != nullptr) return e;
  if (flags & 0x200) {
    e = CM(o)->setCheckAlignment(o, alignment);
    if (e != nullptr) return e;
  }
  if (flags & 0x400) e = CM(o)->setState(o, state);
  return e;
}
IErrorClass *IControlRadioButtonClass_updateRadioButton(B *o, const int32_t *values, const uint32_t *mask,
                                                        int32_t originX, int32_t originY, int32_t visible,
                                                        int32_t enabled, intptr_t data, const char *text,
                                                        int32_t alignment, int32_t state, uint32_t flags) {
  return IControlCheckBoxClass_updateCheckBox(o, values, mask, originX, originY, visible, enabled, data, text,
                                              alignment, state, flags);
}

static int handleState(UiModel *model, int32_t number, const UiModel_Value *value, void *self, bool radio) {
  B *o = (B *)self;
  if (o == nullptr || value == nullptr || GetControlImpl(o) == nullptr) return 0;
  int32_t n = 0;
  switch (number) {
  case 2: // "alignment"
    if (UiModel_Value_toInt(value, &n))
      IUnknown_release(CM(o)->setCheckAlignment(o, n >= 0 && n <= 8 ? n + 1 : 5));
    return 0;
  case 17: case 97: case 51: { // "checkimage", "uncheckimage", "indeterminateimage"
    if (number == 51 && radio) break;
    if (value->kind == UiModel_Value_TextKind && value->text != nullptr)
      dropCode(setImagePathIn(o, model, number == 17 ? 1 : number == 97 ? 2 : 3, value->text));
    return 0;
  }
  case 18: // "checkstate"
    if (UiModel_Value_toInt(value, &n)) IUnknown_release(CM(o)->setState(o, n));
    return 0;
  default: break;
  }
  return IControlButtonClass_handleModelProperty(model, number, value, self);
}
int handleCheckBoxProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *self) {
  return handleState(model, number, value, self, false);
}
int handleRadioButtonProperty(UiModel *model, int32_t number, const UiModel_Value *value, void *self) {
  return handleState(model, number, value, self, true);
}

uint32_t IControlCheckBoxClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || r->handler == nullptr || event == nullptr) return 0;
  B *o = r->control;
  if (!IControlBase_methods(o)->getEnabled(o)) return 0;
  if (event->type == 0 && event->sub == UIControl_StateButton_EventSub) {
    IControlEvent_StateFn onChanged = (IControlEvent_StateFn)((void **)r->handler->methodTable)[11];
    if (onChanged != nullptr) onChanged((IControlEventClass *)r->handler, IControlCheckBoxClass_getState(o));
    return 1;
  }
  return IControlButtonClass_onEventhandler(recordData, source, event);
}

uint32_t IControlCheckBoxClass_uiModelEventHandler(void *self, UIControl_Control *source, const UIControl_Event *event) {
  B *o = (B *)self;
  if (o == nullptr || event == nullptr || !IControlBase_methods(o)->getEnabled(o)) return 0;
  if (event->type == 0 && event->sub == UIControl_StateButton_EventSub) {
    IUnknown_release(IControlBase_methods(o)->loadUiModel(o, applicationModel(o), o->data.styleName, 21));
    return 0;
  }
  return IControlButtonClass_uiModelEventHandler(self, source, event);
}
