// The image interface class (see ctrl_image.h).
#include "ui/interfaces/ctrl_image.h"

#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "ui/component/comp_lock.h"
#include "ui/component/event_classes.h"
#include "ui/controls/base/control.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/graphic.h"
#include "ui/controls/uicontrol_object.h"
#include "ui/model/ui_model.h"

namespace {

// Connects the method table of an image control to the UIControl implementation behind it.
// Creation hands a class description to the shared constructor, carrying the table filler, the
// initialiser, the destructor and the maker of the implementation. Setters and getters look the
// implementation up, forward the value and turn a nonzero code into an error object, null meaning
// success. Decode events come back through one delivery function, which leaves whatever is not a
// single decode bit to the interactive one. Methods that reach the implementation expect the
// component lock to be held.
typedef IControlBaseClass B;

// The lock is asserted only once an implementation is found. A null result therefore needs no
// lock, and callers turn it into a bad-argument error or a default value.
UIControl_Control *implOf(B *o) {
  UIControl_Control *c = GetControlImpl(o);
  if (c != nullptr) Comp_mutexHeldAssert(o->base.context, 1);
  return c;
}
// Dereferences the object when the code is nonzero, so callers must have ruled out a null object
// first; bad is the variant that accepts one.
IErrorClass *error(B *o, int code) { return code != 0 ? IError_createError(o->base.context, code) : nullptr; }
IErrorClass *bad(B *o) { return IError_createError(o != nullptr ? o->base.context : nullptr, Error_BadArgument); }
// Gives access to the object's own table, so that update calls whatever is installed in a slot
// instead of naming this class's functions.
const IControlImage_Methods *M(B *o) { return (const IControlImage_Methods *)o->base.methodTable; }

// The interactive template is copied first because it covers the whole leading part of the table;
// copying it after the overrides would undo them. The twelve own slots, 73 to 84, follow that part
// and make up the total of 85.
void fill(void *table) {
  IControlImage_Methods *t = (IControlImage_Methods *)table;
  t->interactive = IControlInteractive_Template;
  t->interactive.common.unknown.queryInterface = IControlImageClass_queryInterface;
  t->interactive.common.registerEventHandler = IControlImageClass_registerEventHandler;
  t->interactive.common.deregisterEventHandler = IControlImageClass_deregisterEventHandler;
  t->interactive.common.loadUiModel = IControlImageClass_loadUiModel;
  t->setRollover = IControlImageClass_setRollover;
  t->getRollover = IControlImageClass_getRollover;
  t->setThumbnailDisplay = IControlImageClass_setThumbnailDisplay;
  t->getThumbnailDisplay = IControlImageClass_getThumbnailDisplay;
  t->setDecodeMode = IControlImageClass_setDecodeMode;
  t->getDecodeMode = IControlImageClass_getDecodeMode;
  t->setAsyncRequest = IControlImageClass_setAsyncRequest;
  t->getAsyncRequest = IControlImageClass_getAsyncRequest;
  t->setSubsampleMode = IControlImageClass_setSubsampleMode;
  t->getSubsampleMode = IControlImageClass_getSubsampleMode;
  t->update = IControlImageClass_update;
  t->setPlaceholder = IControlImageClass_setPlaceholder;
}

// The local starts as null and is stored in the output whatever the code is, so the caller never
// reads an uninitialised pointer after a failure.
int createImplementation(UIControlContext *context, UIControl_Control **out) {
  UIControl_Image *image = nullptr;
  int code = UIControl_Image_create(context, &image);
  *out = (UIControl_Control *)image;
  return code;
}

} // namespace

/* ---- construction ------------------------------------------------------------------------- */

IUnknownBaseClass *IControlImageClass_new(Kelda_Context *ctx) {
  // The object size is that of the interactive class, not of the base, because the interactive
  // initialiser and finaliser use the dragOverCandidates field that lies beyond the base part.
  IControlBase_ClassInfo info = {IControlImageClass_ID,       IControlImage_SlotCount,
                                 sizeof(IControlImage_Methods), sizeof(IControlInteractiveClass),
                                 fill,                        IControlImage_ModelType,
                                 IControlImageClass_destructor, IControlImageClass_initialise,
                                 createImplementation};
  IControlBaseClass *o = IControlBaseClass_construct(ctx, &info);
  return o != nullptr ? &o->base : nullptr;
}

// The name and the argument are ignored. The interactive initialiser returns a plain code, which
// is wrapped here to fit the error-object convention of the class.
IErrorClass *IControlImageClass_initialise(B *o, const char *, intptr_t, UiModel *model) {
  if (o == nullptr) return bad(o);
  return error(o, IControlInteractiveClass_initialise(o, model));
}

// The order matters. The interactive part goes first, since its finaliser returns early when it
// finds no implementation and would then leave the drag-over candidates unreleased. The
// implementation is destroyed after the base destructor has run.
void IControlImageClass_destructor(IUnknownBaseClass *base) {
  B *o = (B *)base;
  if (o == nullptr) return;
  Comp_mutexHeldAssert(o->base.context, 1);
  IControlInteractiveClass_finalise(o);
  IControlBaseClass_destructor(base);
  if (o->data.implementation != nullptr) UIControl_Object_destroy(&o->data.implementation->object);
  // Clears the pointer so that the object does not keep the address of a destroyed implementation.
  o->data.implementation = nullptr;
}

IUnknownBaseClass *IControlImageClass_queryInterface(IUnknownBaseClass *self, InterfaceID id) {
  // The count passed below must equal the length of this list.
  static const InterfaceID ids[] = {IControlImageClass_ID};
  return IControlBaseClass_queryClass(self, id, ids, 1);
}

// A null object or model counts as success here, unlike in the setters. The properties are looked
// up under the image model type and applied one by one by the interactive handler, which returns 0
// even when a property could not be set.
IErrorClass *IControlImageClass_loadUiModel(B *o, UiModel *model, const char *name, int32_t trigger) {
  if (o == nullptr || model == nullptr) return nullptr;
  int found = 0;
  int code = UiModel_enumerateProperties(model, IControlImage_ModelType, name, trigger,
                                         IControlInteractiveClass_handleModelProperty, o, &found);
  return error(o, code);
}

/* ---- events ------------------------------------------------------------------------------- */

IErrorClass *IControlImageClass_registerEventHandler(B *o, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                     IUnknownBaseClass *client) {
  // The common registration stores the image delivery function with the client, so that decode
  // events are sorted out before the interactive handling sees them.
  return IControlBaseClass_registerEventHandlerCommon(o, IControlImage_EventClass, maskLow, maskHigh, client,
                                                      IControlImageClass_onEventhandler);
}

// Uses the same event class as the registration, so both calls address the same set of handlers.
IErrorClass *IControlImageClass_deregisterEventHandler(B *o, intptr_t, uint32_t maskLow, uint32_t maskHigh,
                                                       IUnknownBaseClass *client) {
  return IControlBaseClass_deregisterEventHandlerCommon(o, IControlImage_EventClass, maskLow, maskHigh, client);
}

uint32_t IControlImageClass_onEventhandler(void *recordData, UIControl_Control *source, const UIControl_Event *event) {
  IControlBase_EventHandler *r = (IControlBase_EventHandler *)recordData;
  if (r == nullptr || event == nullptr || r->control == nullptr) return 0;
  B *o = r->control;
  // A disabled control delivers nothing, decode events included.
  if (!IControlBase_methods(o)->getEnabled(o) || r->handler == nullptr) return 0;
  uint32_t code = event->sub;
  // Accepts exactly one known bit in the high word with an empty low word. The code 0x8 passes,
  // since 0x8 & 0x7 is 0; 0xC fails, since 0xC & 0xB leaves 0x8; 0x800 fails because it lies
  // outside 0x7FF.
  bool decode = event->type == 0 && code != 0 && (code & ~(uint32_t)IControlImage_DecodeCodes) == 0 &&
                (code & (code - 1)) == 0;
  if (!decode) return IControlInteractiveClass_onEventhandler(recordData, source, event);
  IControlEventClass *client = (IControlEventClass *)r->handler;
  // The client's table is read as a plain array of pointers to reach slot 11. An empty slot still
  // counts as delivered and returns 1.
  IControlEvent_DecodeFn onDecode = (IControlEvent_DecodeFn)((void **)client->base.methodTable)[11];
  if (onDecode == nullptr) return 1;
  // Only a failed picture carries an error object, made from the code in the first data word; the
  // other codes are passed with null.
  IErrorClass *failure = code == IControlImage_Failed ? IError_createError(o->base.context, (int)event->data[0])
                                                      : nullptr;
  onDecode(client, (int32_t)code, (IUnknownBaseClass *)failure);
  return 1;
}

/* ---- own slots ---------------------------------------------------------------------------- */

IErrorClass *IControlImageClass_setRollover(B *o, int32_t) { return o == nullptr ? bad(o) : nullptr; }

// Reads back 0 whatever flag setRollover was given, since that setter stores nothing.
int32_t IControlImageClass_getRollover(B *) { return 0; }

IErrorClass *IControlImageClass_setThumbnailDisplay(B *o, int32_t policy) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  // An unchanged policy returns before the update of the client area, so setting the same value
  // repeatedly costs no redraw work.
  if (c->thumbnailPolicy == policy) return nullptr;
  // The policy is set before the client area is updated, so that the update works with the new
  // value.
  c->object.vtable->control.setThumbnailPolicy(c, policy);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return nullptr;
}

// Without an implementation the result is 0, which a caller cannot tell from a stored policy of 0.
int32_t IControlImageClass_getThumbnailDisplay(B *o) {
  UIControl_Control *c = implOf(o);
  return c != nullptr ? c->thumbnailPolicy : 0;
}

IErrorClass *IControlImageClass_setDecodeMode(B *o, int32_t mode) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  // There is no comparison with the current mode here, unlike for the thumbnail policy; the
  // implementation gets each call and its code decides the result.
  return error(o, UIControl_Control_setBackgroundDecodeMode(c, mode));
}

int32_t IControlImageClass_getDecodeMode(B *o) {
  UIControl_Control *c = implOf(o);
  return c != nullptr ? UIControl_Control_getBackgroundDecodeMode(c) : 0;
}

// The bits are forwarded unchanged and unchecked; a rejection can only come from the
// implementation's code.
IErrorClass *IControlImageClass_setAsyncRequest(B *o, uint32_t bits) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  return error(o, UIControl_Control_setBackgroundAsyncRequest(c, bits));
}

uint32_t IControlImageClass_getAsyncRequest(B *o) {
  UIControl_Control *c = implOf(o);
  return c != nullptr ? UIControl_Control_getBackgroundAsyncRequest(c) : 0;
}

IErrorClass *IControlImageClass_setSubsampleMode(B *o, int32_t mode, int32_t first, int32_t second) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  // All three values must match for the call to be skipped. With 1, 2, 2 stored, setting 1, 2, 4
  // passes the whole triple on and updates the client area.
  if (c->subsample[0] == mode && c->subsample[1] == first && c->subsample[2] == second) return nullptr;
  c->object.vtable->control.setSubsampleMode(c, mode, first, second);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return nullptr;
}

// A null output pointer skips that value, so a caller may ask for just one of them. On a bad
// object the outputs are left untouched.
IErrorClass *IControlImageClass_getSubsampleMode(B *o, int32_t *mode, int32_t *first, int32_t *second) {
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  if (mode != nullptr) *mode = c->subsample[0];
  if (first != nullptr) *first = c->subsample[1];
  if (second != nullptr) *second = c->subsample[2];
  return nullptr;
}

// Settings are applied in a fixed order and nothing already applied is undone when a later one
// fails. Flags of 0x281 pass 0x1 to the base update, then set the decode mode (0x80) and the
// subsample mode (0x200), and leave the thumbnail policy alone.
IErrorClass *IControlImageClass_update(B *o, const int32_t *values, const uint32_t *mask, int32_t originX,
                                       int32_t originY, int32_t visible, int32_t enabled, intptr_t data,
                                       int32_t decodeMode, int32_t thumbnailPolicy, int32_t subsampleMode,
                                       int32_t subsampleFirst, int32_t subsampleSecond, uint32_t flags) {
  if (o == nullptr) return bad(o);
  // Only the low four flag bits go to the base update; the higher ones are handled below.
  if (IErrorClass *e = IControlBase_update(o, values, mask, originX, originY, visible, enabled, data, flags & 0xF))
    return e;
  if (flags & IControlImage_UpdateDecodeMode)
    if (IErrorClass *e = M(o)->setDecodeMode(o, decodeMode)) return e;
  // An error from this setter is released instead of returned, so it does not keep the subsample
  // mode from being applied.
  if (flags & IControlImage_UpdateThumbnail) IUnknown_release(M(o)->setThumbnailDisplay(o, thumbnailPolicy));
  if (flags & IControlImage_UpdateSubsample)
    return M(o)->setSubsampleMode(o, subsampleMode, subsampleFirst, subsampleSecond);
  return nullptr;
}

IErrorClass *IControlImageClass_setPlaceholder(B *o, uint32_t index, const char *text) {
  // The index is unsigned: a negative one is out of range like 4 is.
  if (o == nullptr || index > 3) return IError_createError(nullptr, Error_BadArgument);
  // The object and the index are checked before this lookup, so an index of 4 is refused without
  // the lock being asserted.
  UIControl_Control *c = implOf(o);
  if (c == nullptr) return bad(o);
  Url *url = nullptr;
  // Null text keeps the url null, and that null is passed on to clear the entry. Text that yields
  // no url is reported as out of memory, whatever the cause.
  if (text != nullptr && (url = Url_createFromUtf8(text)) == nullptr) return error(o, Error_OutOfMemory);
  // The application names its placeholders as it names its background
  // pictures, which are private requests of the engine's own.
  Url_setPrivate(url, 1);
  int code = UIControl_Control_setPlaceholder(c, (int)index, url);
  // The url belongs to this function and is destroyed whether or not the placeholder was accepted.
  Url_destroy(url);
  return error(o, code);
}
