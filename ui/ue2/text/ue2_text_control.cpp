/*
 * Carries the text, text-parameter, font and property-cache work for buttons, labels, check boxes,
 * radio buttons and text fields. A UE2TextControlKind supplies what differs: the size of the cache
 * record, the offsets of its fields and the functions that apply them. With a cache open, setters
 * mostly write to the record and mark it dirty; without one they call the control under its lock.
 * endPropertyCache later sends the marked values in a fixed order and closes the cache. Getters
 * prefer a pending value, so a caller sees its own batch before it is applied.
 */
#include "ui/ue2/text/ue2_text_control.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/text/ue2_text.h"

using namespace ue2control;

namespace {

// Slots 73-78 sit in the same place on buttons, labels, check boxes and
// radio buttons.
const IControlButton_Methods *textSlots(UE2Control *h) {
  // A table at least as long as a label's holds all the shared slots, so viewing it as a button's
  // is valid for those slots alone. Callers must handle the null given for shorter tables.
  return h->controlInterface->methodCount >= IControlLabel_SlotCount
             ? (const IControlButton_Methods *)h->controlInterface->methodTable
             : nullptr;
}
IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }

// The offset counts bytes, hence the char pointer. It must come from the record type this handle's
// cache was created with, and T must be the field's real type.
template <typename T> T *field(UE2PropertyCache *c, size_t offset) { return (T *)((char *)c + offset); }

} // namespace

// Gives the address of the text pointer so that setText can replace it. Null means no open cache;
// a null behind the address means a cache without pending text.
char **UE2TextControl_text(UE2Control *h, const UE2TextControlKind *k) {
  return h->propertyCache != nullptr ? field<char *>(h->propertyCache, k->textField) : nullptr;
}
// Gives the nested record itself, which stays owned by the property cache and must not be used
// after destroyCache.
UE2TextParamsCache *UE2TextControl_params(UE2Control *h, const UE2TextControlKind *k) {
  return h->propertyCache != nullptr ? *field<UE2TextParamsCache *>(h->propertyCache, k->paramsField) : nullptr;
}
UE2FontCache *UE2TextControl_font(UE2Control *h, const UE2TextControlKind *k) {
  return h->propertyCache != nullptr ? *field<UE2FontCache *>(h->propertyCache, k->fontField) : nullptr;
}

/* ---- the property cache ---- */

UE2Error *UE2TextControl_beginPropertyCache(UE2Control *h, const UE2TextControlKind *k) {
  if (!valid(h)) return invalid(h);
  // A second begin keeps the open batch and its values and reports success. Calls do not nest: the
  // first successful end closes the cache.
  if (h->propertyCache != nullptr) return nullptr;
  UE2Error *e = UE2Control_createCache(h->application, k->cacheSize, &h->propertyCache);
  if (e != nullptr) return e;
  // The control's record has to exist first, because both nested caches are stored in its fields.
  e = UE2TextParams_createCache(h->application, field<UE2TextParamsCache *>(h->propertyCache, k->paramsField));
  if (e == nullptr) e = UE2Font_createCache(h->application, field<UE2FontCache *>(h->propertyCache, k->fontField));
  // A failure in either nested cache removes the whole record, so no half-built cache is left for
  // the setters to find. The status bit is set only once all parts exist.
  if (e != nullptr) UE2TextControl_destroyCache(h, k);
  else h->statusBits |= UE2Control_TextCacheOpen;
  return e;
}

void UE2TextControl_destroyCache(UE2Control *h, const UE2TextControlKind *k) {
  if (h == nullptr || h->propertyCache == nullptr) return;
  UE2PropertyCache *c = h->propertyCache;
  // The nested caches and the text go before the record, which holds the only pointers to them
  // here.
  UE2TextParams_destroyCache(*field<UE2TextParamsCache *>(c, k->paramsField));
  UE2Font_destroyCache(*field<UE2FontCache *>(c, k->fontField));
  Pal_Mem_free(*field<char *>(c, k->textField));
  UE2Control_destroyCache(&h->propertyCache);
  // Cleared together with the record, since destroyTypedCache takes this bit as proof that
  // propertyCache has a text layout.
  h->statusBits &= ~(uintptr_t)UE2Control_TextCacheOpen;
}

// For callers that do not know the kind: the control's interface ID picks it. Without the status
// bit the record may lack the text fields, and reading it at a kind's offsets would be wrong, so
// it is left alone.
void UE2TextControl_destroyTypedCache(UE2Control *h) {
  if (h == nullptr || h->propertyCache == nullptr || h->controlInterface == nullptr ||
      (h->statusBits & UE2Control_TextCacheOpen) == 0)
    return;
  InterfaceID id;
  {
    // The lock covers just the question to the control; the freeing below works on the handle's
    // own memory.
    Locked lock(h);
    id = slots(h)->getInterfaceID(object(h));
  }
  switch (id) {
  case UE2Control_ButtonID: UE2TextControl_destroyCache(h, &UE2Button_textKind); break;
  case UE2Control_LabelID: UE2TextControl_destroyCache(h, &UE2Label_textKind); break;
  case UE2Control_CheckBoxID: UE2TextControl_destroyCache(h, &UE2CheckBox_textKind); break;
  case UE2Control_RadioButtonID: UE2TextControl_destroyCache(h, &UE2RadioButton_textKind); break;
  case UE2Control_TextFieldID: UE2TextControl_destroyCache(h, &UE2TextField_textKind); break;
  // An unlisted ID has no known layout, so its cache is not touched.
  default: break;
  }
}

UE2Error *UE2TextControl_endPropertyCache(UE2Control *h, const UE2TextControlKind *k) {
  if (!valid(h)) return invalid(h);
  if (h->propertyCache == nullptr) return nullptr;
  Locked lock(h);
  // The values common to all controls go first. A failure here returns with every text-related
  // value still pending.
  if (UE2Error *e = UE2Control_endPropertyCacheInternal(h)) return e; // the cache stays open
  UE2PropertyCache *c = h->propertyCache;
  if (UE2FontCache *f = UE2TextControl_font(h, k); f != nullptr && f->fontDirtyFlags != 0) {
    IErrorClass *e = k->updateFont(h, f->fontSize, f->fontName, f->fontStyle, f->fontWeight, f->fontMode,
                                   f->fontDirtyFlags);
    if (e != nullptr) return wrap(h, e);
    // Cleared as soon as the font is applied. If the text parameters then fail, the cache stays
    // open, and the next end skips the font and resumes with them.
    f->fontDirtyFlags = 0;
  }
  if (UE2TextParamsCache *t = UE2TextControl_params(h, k); t != nullptr && t->dirtyFlags != 0) {
    IErrorClass *e = k->updateTextParams(h, t->colour, t->alpha, t->alignment, t->truncation, t->dirtyFlags);
    if (e != nullptr) return wrap(h, e);
    t->dirtyFlags = 0;
  }
  // From here on the first error stops the later steps through the e == nullptr tests, but the
  // cache is destroyed all the same. A failing accelerator key, for example, means focus index and
  // drag support are not sent, and the caller gets that error with the batch closed.
  IErrorClass *e = k->update(h, c);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_AcceleratorKey))
    e = slots(h)->setAcceleratorKey(object(h), c->acceleratorKey);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_FocusIndex))
    e = slots(h)->setFocusIndex(object(h), c->focusIndex);
  if (e == nullptr && (c->dirtyFlags & UE2PropertyCache_DragSupport)) {
    // Drag support sits in the interactive method table; a control without one yields the
    // missing-slot error.
    const IControlInteractive_Methods *i = interactive(h);
    e = i != nullptr ? i->setDragSupport(object(h), c->dragSupport) : noSlot(h);
  }
  UE2TextControl_destroyCache(h, k);
  return wrap(h, e);
}

/* ---- text ---- */

UE2Error *UE2TextControl_setText(UE2Control *h, const UE2TextControlKind *k, const char *text) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  if (char **pending = UE2TextControl_text(h, k)) {
    // The copy is made before the old text is freed, so running out of memory leaves the earlier
    // pending text intact.
    char *copy = UE2Element_copyText(text != nullptr ? text : "", nullptr);
    if (copy == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
    Pal_Mem_free(*pending);
    *pending = copy;
    h->propertyCache->dirtyFlags |= UE2PropertyCache_Text;
    return nullptr;
  }
  const IControlButton_Methods *m = textSlots(h);
  return wrap(h, m != nullptr ? m->setText(obj(h), text) : noSlot(h));
}

UE2Error *UE2TextControl_getText(UE2Control *h, const UE2TextControlKind *k, char **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  char *copy = nullptr;
  {
    Locked lock(h);
    char **pending = UE2TextControl_text(h, k);
    // The flag decides, not the pointer: a cache opened without a setText still reports the
    // control's current text.
    if (pending != nullptr && (h->propertyCache->dirtyFlags & UE2PropertyCache_Text))
      copy = UE2Element_copyText(*pending != nullptr ? *pending : "", nullptr);
    else if (const IControlButton_Methods *m = textSlots(h))
      copy = m->getText(obj(h));
  }
  if (copy == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  *out = copy;
  return nullptr;
}

UE2Error *UE2TextControl_setTextFromResourceId(UE2Control *h, int32_t id) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  char *text = nullptr;
  if (UE2Error *e = UE2Application_getResourceString(h->application, id, &text)) return e;
  const IControlButton_Methods *m = textSlots(h);
  IErrorClass *e = m != nullptr ? m->setText(obj(h), text) : noSlot(h);
  // The resource string is a temporary owned here, released whether or not the control accepted
  // it. It goes back through UE2Mem_free, not Pal_Mem_free as cached text does.
  UE2Mem_free(text);
  return wrap(h, e);
}

/* ---- elements ---- */

UE2Error *UE2TextControl_setTextParams(UE2Control *h, const UE2TextControlKind *k, UE2TextParams *params) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  UE2TextParamsCache *pending = UE2TextControl_params(h, k);
  // An element without pending values of its own is applied at once, as a
  // background without a cache is.
  if (pending != nullptr && params != nullptr && params->elementCache != nullptr) {
    // Replaces the whole pending set. An element whose cache has no dirty bits therefore also
    // clears earlier pending values, and endPropertyCache then sends no text parameters.
    UE2TextParams_copyCache((UE2TextParamsCache *)params->elementCache, pending);
    return nullptr;
  }
  if (pending != nullptr && params == nullptr) return nullptr;
  const IControlButton_Methods *m = textSlots(h);
  // Without an open cache a null params gets this far, and getInterface turns it into a null
  // element for the control.
  return wrap(h, m != nullptr ? m->setTextParams(obj(h), (ITextParamsClass *)UE2TextParams_getInterface(params))
                              : noSlot(h));
}

UE2Error *UE2TextControl_setFont(UE2Control *h, const UE2TextControlKind *k, UE2Font *font) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  UE2FontCache *pending = UE2TextControl_font(h, k);
  // Same three cases as setTextParams: copy pending values, ignore null during a batch, otherwise
  // call the control.
  if (pending != nullptr && font != nullptr && font->elementCache != nullptr) {
    UE2Font_copyCache((UE2FontCache *)font->elementCache, pending);
    return nullptr;
  }
  if (pending != nullptr && font == nullptr) return nullptr;
  const IControlButton_Methods *m = textSlots(h);
  return wrap(h, m != nullptr ? m->setFont(obj(h), (IPFontClass *)UE2Font_getInterface(font)) : noSlot(h));
}

UE2Error *UE2TextControl_getTextParams(UE2Control *h, const UE2TextControlKind *k, UE2TextParams **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  const IControlButton_Methods *m = textSlots(h);
  ITextParamsClass *element = m != nullptr ? m->getTextParams(obj(h)) : nullptr;
  if (element == nullptr) return bad(h);
  UE2TextParams *t = UE2TextParams_fromInterface(h->application, &element->base);
  // The reference from the control is given up as soon as the handle is built. Doing so before the
  // null test covers the failed case too.
  IUnknown_release(element);
  if (t == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  if (UE2TextParamsCache *pending = UE2TextControl_params(h, k)) {
    // The new handle gets a cache of its own, so changing it does not alter the batch. Having that
    // cache also sends it down the copying route when it is passed back to setTextParams.
    UE2Error *e = UE2TextParams_createCache(h->application, (UE2TextParamsCache **)&t->elementCache);
    if (e != nullptr) {
      // The handle has not reached the caller yet, so it must be destroyed here.
      UE2TextParams_destroy(t);
      return e;
    }
    UE2TextParams_copyCache(pending, (UE2TextParamsCache *)t->elementCache);
  }
  *out = t;
  return nullptr;
}

UE2Error *UE2TextControl_getFont(UE2Control *h, const UE2TextControlKind *k, UE2Font **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  const IControlButton_Methods *m = textSlots(h);
  IPFontClass *element = m != nullptr ? m->getFont(obj(h)) : nullptr;
  if (element == nullptr) return bad(h);
  UE2Font *f = UE2Font_fromInterface(h->application, &element->base);
  IUnknown_release(element);
  if (f == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  if (UE2FontCache *pending = UE2TextControl_font(h, k)) {
    UE2Error *e = UE2Font_createCache(h->application, (UE2FontCache **)&f->elementCache);
    if (e != nullptr) {
      UE2Font_destroy(f);
      return e;
    }
    // Copies the dirty word along with the values, so the returned handle knows which font
    // properties are pending.
    UE2Font_copyCache(pending, (UE2FontCache *)f->elementCache);
  }
  *out = f;
  return nullptr;
}

UE2Error *UE2TextControl_setTextProperties(UE2Control *h, const UE2TextControlKind *k, va_list *tags) {
  if (!valid(h)) return invalid(h);
  // The pending record is null when no cache is open. The update function handed along is the one
  // endPropertyCache uses for this kind.
  return UE2Control_setTextProperties(h, UE2TextControl_params(h, k), tags, k->updateTextParams);
}

UE2Error *UE2TextControl_setFontProperties(UE2Control *h, const UE2TextControlKind *k, va_list *tags) {
  if (!valid(h)) return invalid(h);
  return UE2Control_setFontProperties(h, UE2TextControl_font(h, k), tags, k->updateFont);
}

/* ---- the type's own cached values ---- */

UE2Error *UE2TextControl_setCached(UE2Control *h, size_t offset, uint32_t flag, int32_t value,
                                   IErrorClass *(*call)(UE2Control *, int32_t)) {
  // The offset and flag must name the same int32_t field of this control's own record type. Flag
  // values repeat across types: 0x100 is autoSize for a label but multiline for a text field.
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  if (UE2PropertyCache *c = h->propertyCache) {
    *field<int32_t>(c, offset) = value;
    c->dirtyFlags |= flag;
    return nullptr;
  }
  // Reached only with no cache open, so a value the control refuses is reported at once; a cached
  // one is not checked here.
  return wrap(h, call(h, value));
}

UE2Error *UE2TextControl_getCached(UE2Control *h, size_t offset, uint32_t flag, int32_t *out,
                                   int32_t (*ask)(UE2Control *)) {
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  UE2PropertyCache *c = h->propertyCache;
  *out = c != nullptr && (c->dirtyFlags & flag) ? *field<int32_t>(c, offset) : ask(h);
  return nullptr;
}
