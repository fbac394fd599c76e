/*
 * Implements the text field's operations on top of the shared text-control code and the text
 * field's own interface slots. Text, caret position, line number, multiline, wrapping and edit
 * mode can wait in an open property cache, from which getters also answer; at the end of the cache
 * textFieldUpdate sends them in one call. Inserted text, margins and the password, tap-caret and
 * auto-scroll modes bypass the cache and reach the control at once. Functions that touch the cache
 * or interface directly validate the handle first and then work under the Locked guard. Getters
 * with an int result write a default before anything can fail.
 */
#include "ui/ue2/text/ue2_textfield.h"

#include <stddef.h>

#include "libraries/platform/memory/pal_mem.h"

#include "ui/interfaces/ctrl_textfield.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_text_control.h"

using namespace ue2control;

namespace {

typedef UE2TextFieldPropertyCache Cache;

IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }
// The text field's slots, or null for an object of another class.
const IControlTextField_Methods *tf(UE2Control *h) {
  return h->controlInterface->methodCount >= IControlTextField_SlotCount
             ? (const IControlTextField_Methods *)h->controlInterface->methodTable
             : nullptr;
}

// A plain function pointer, so the lambdas passed for it must not capture; whatever they need
// comes in through the handle.
typedef IErrorClass *(*AskFn)(UE2Control *h, int32_t *out);

// A getter through the forwarding pattern: the pending value when flag is
// set in an open cache, else the interface's answer. The caller has set the
// out-value to its default.
UE2Error *get(UE2Control *h, size_t offset, uint32_t flag, int32_t *out, AskFn ask) {
  // An invalid handle is reported ahead of a null out-pointer, and both are settled before the
  // lock is taken.
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  UE2PropertyCache *c = h->propertyCache;
  // Getters for values that are never cached pass flag 0, which skips this branch and leaves their
  // offset of 0 unused. Otherwise a set flag makes the cache win: after a cursor position of 5 is
  // recorded in an open cache, the getter answers 5 although the control has not been told yet.
  // The field is read as an int32_t, so only fields of that size may be named.
  if (flag != 0 && c != nullptr && (c->dirtyFlags & flag)) {
    *out = *(int32_t *)((char *)c + offset);
    return nullptr;
  }
  // This test is what allows the ask lambdas to dereference tf(c) without checking it again.
  if (tf(h) == nullptr) return wrap(h, noSlot(h));
  // The interface writes to a local that starts as the caller's default, so a failing call can't
  // leave a half-made answer in *out.
  int32_t value = *out;
  IErrorClass *e = ask(h, &value);
  if (e == nullptr) *out = value;
  return wrap(h, e);
}

// A setter whose slot gives no result: null once the handle is valid.
UE2Error *setMode(UE2Control *h, int32_t on, void (*set)(UE2Control *h, int32_t on)) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  // An object without the text field slots is skipped silently, where the getters report noSlot.
  // The open cache is not consulted, so these modes change at once even in the middle of a batch.
  if (tf(h) != nullptr) set(h, on);
  return nullptr;
}

// Runs as the class update of UE2TextField_textKind. The downcast relies on the cache having been
// created with that kind's size, with the common part at its start.
IErrorClass *textFieldUpdate(UE2Control *h, UE2PropertyCache *common) {
  const IControlTextField_Methods *m = tf(h);
  if (m == nullptr) return noSlot(h);
  Cache *c = (Cache *)common;
  // cursorPosition and lineNumber are kept signed in the cache and cast here just as their direct
  // setters cast them, so a value arrives the same by either route. dirtyFlags travels with the
  // fields to mark those that were set.
  return m->update(obj(h), common->propertyValues, common->dirtyProperties, common->originX, common->originY,
                   common->visible, common->enabled, common->data, c->text, c->multiline, c->wrapping,
                   (uint32_t)c->cursorPosition, (uint32_t)c->lineNumber, c->reserved, c->editMode,
                   common->dirtyFlags);
}

} // namespace

// Fetches the table once and uses the null result as the slot test; the interface's error is
// passed back as it is.
IErrorClass *updateTextFieldFont(UE2Control *h, int32_t size, const char *name, int32_t style, int32_t weight,
                                 int32_t mode, uint32_t flags) {
  const IControlTextField_Methods *m = tf(h);
  return m != nullptr ? m->updateFont(obj(h), size, name, style, weight, mode, flags) : noSlot(h);
}
IErrorClass *updateTextFieldTextParams(UE2Control *h, uint32_t colour, int32_t alpha, int32_t alignment,
                                       int32_t truncation, uint32_t flags) {
  const IControlTextField_Methods *m = tf(h);
  return m != nullptr ? m->updateTextParams(obj(h), colour, alpha, alignment, truncation, flags) : noSlot(h);
}

// The initialisers are positional and must follow UE2TextControlKind: the text-parameter offset
// comes before the font offset, and the same goes for their update functions.
const UE2TextControlKind UE2TextField_textKind = {sizeof(Cache),           offsetof(Cache, text),
                                                  offsetof(Cache, textParamsCache), offsetof(Cache, fontCache),
                                                  updateTextFieldTextParams, updateTextFieldFont,
                                                  textFieldUpdate};

/* ---- the property cache ---- */

UE2Error *UE2TextField_beginPropertyCache(UE2TextField *h) {
  // Begin, end and destroy must all name the same kind, since it alone tells the shared code how
  // large the record is and where its owned parts lie.
  return UE2TextControl_beginPropertyCache(UE2Control_from(h), &UE2TextField_textKind);
}
UE2Error *UE2TextField_endPropertyCache(UE2TextField *h) {
  return UE2TextControl_endPropertyCache(UE2Control_from(h), &UE2TextField_textKind);
}
void UE2TextField_destroyCache(UE2TextField *h) { UE2TextControl_destroyCache(UE2Control_from(h), &UE2TextField_textKind); }

/* ---- text ---- */

UE2Error *UE2TextField_setText(UE2TextField *handle, const char *text) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  // A null text counts as success and changes nothing, whether or not a cache is open; it does not
  // clear the field.
  if (text == nullptr) return nullptr;
  {
    Locked lock(h);
    // The pointer leads into the open cache, so the lock is held until both the text and its dirty
    // flag have been brought into agreement.
    if (char **pending = UE2TextControl_text(h, &UE2TextField_textKind)) {
      // A copy that cannot be made leaves no text pending at all.
      char *copy = UE2Element_copyText(text, nullptr);
      // The old text is freed only after the copy is made, so passing in the pending string itself
      // still works.
      Pal_Mem_free(*pending);
      *pending = copy;
      if (copy == nullptr) {
        // With the pending text gone, its flag has to go too; otherwise the next flush would send
        // a null text as if it had been set.
        h->propertyCache->dirtyFlags &= ~(uint32_t)UE2PropertyCache_Text;
        return UE2Error_createOutOfMemory(h->clientContext);
      }
      h->propertyCache->dirtyFlags |= UE2PropertyCache_Text;
      return nullptr;
    }
  }
  // Reached only when no cache was open; the block above has ended by now, so its lock has been
  // released.
  return UE2TextControl_setText(h, &UE2TextField_textKind, text);
}
UE2Error *UE2TextField_getText(UE2TextField *h, char **out) {
  return UE2TextControl_getText(UE2Control_from(h), &UE2TextField_textKind, out);
}
UE2Error *UE2TextField_setTextFromResourceId(UE2TextField *h, int32_t id) {
  return UE2TextControl_setTextFromResourceId(UE2Control_from(h), id);
}
UE2Error *UE2TextField_insertText(UE2TextField *handle, const char *text) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  const IControlTextField_Methods *m = tf(h);
  // Goes straight to the control even while a cache is open, so the insertion is not ordered with
  // a setText still pending there. A null text is passed on unchecked.
  return wrap(h, m != nullptr ? m->insertText(obj(h), text) : noSlot(h));
}

/* ---- caret and lines ---- */

UE2Error *UE2TextField_setCursorPosition(UE2TextField *h, int32_t position) {
  // The value is recorded or sent as given, without a range check; the cast to uint32_t turns -1
  // into 4294967295.
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(Cache, cursorPosition),
                                  UE2PropertyCache_CursorPosition, position, [](UE2Control *c, int32_t v) {
                                    // Setter lambdas test the slots themselves, unlike the getter
                                    // lambdas, which run only after get() has done so.
                                    return tf(c) != nullptr ? tf(c)->setCursorPosition(obj(c), (uint32_t)v)
                                                            : noSlot(c);
                                  });
}
UE2Error *UE2TextField_getCursorPosition(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(UE2Control_from(h), offsetof(Cache, cursorPosition), UE2PropertyCache_CursorPosition, out,
             [](UE2Control *c, int32_t *o) { return tf(c)->getCursorPosition(obj(c), (uint32_t *)o); });
}
UE2Error *UE2TextField_getIndexFromHitPoint(UE2TextField *handle, int32_t x, int32_t y, int32_t *out) {
  // Zeroed before the handle check, so a caller that ignores the error still reads 0.
  if (out != nullptr) *out = 0;
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  const IControlTextField_Methods *m = tf(h);
  // Does not go through get(), whose ask function has no way to receive x and y. The slot
  // therefore writes directly into *out.
  return wrap(h, m != nullptr ? m->getIndexFromHitPoint(obj(h), x, y, (uint32_t *)out) : noSlot(h));
}
UE2Error *UE2TextField_setLineNumber(UE2TextField *h, int32_t line) {
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(Cache, lineNumber), UE2PropertyCache_LineNumber,
                                  line, [](UE2Control *c, int32_t v) {
                                    return tf(c) != nullptr ? tf(c)->setLineNumber(obj(c), (uint32_t)v) : noSlot(c);
                                  });
}
UE2Error *UE2TextField_getLineNumber(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(UE2Control_from(h), offsetof(Cache, lineNumber), UE2PropertyCache_LineNumber, out,
             [](UE2Control *c, int32_t *o) { return tf(c)->getLineNumber(obj(c), (uint32_t *)o); });
}
UE2Error *UE2TextField_getLineCount(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  // Offset and flag 0 mean that the line count is always asked of the control, so a text still
  // pending in the cache is not reflected in it.
  return get(UE2Control_from(h), 0, 0, out, [](UE2Control *c, int32_t *o) { return tf(c)->getLineCount(obj(c), o); });
}
UE2Error *UE2TextField_setMargins(UE2TextField *handle, int32_t left, int32_t right, int32_t bottom, int32_t top) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  const IControlTextField_Methods *m = tf(h);
  // Margins have no place in the cache and take effect at once. The order is left, right, bottom,
  // top, with bottom ahead of top, and getMargins uses the same one.
  return wrap(h, m != nullptr ? m->setMargins(obj(h), left, right, bottom, top) : noSlot(h));
}
UE2Error *UE2TextField_getMargins(UE2TextField *handle, int32_t *left, int32_t *right, int32_t *bottom,
                                  int32_t *top) {
  int32_t *outs[4] = {left, right, bottom, top};
  // Clears whichever pointers were given before any check. If just one of the four is null, the
  // call fails below, but the other three have already been set to 0.
  for (int32_t *o : outs)
    if (o != nullptr) *o = 0;
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  for (int32_t *o : outs)
    if (o == nullptr) return bad(h);
  Locked lock(h);
  const IControlTextField_Methods *m = tf(h);
  int32_t v[4] = {0, 0, 0, 0};
  IErrorClass *e = m != nullptr ? m->getMargins(obj(h), &v[0], &v[1], &v[2], &v[3]) : noSlot(h);
  // The four results are copied out together and only on success, so a failed call leaves zeros
  // rather than a mix of old and new margins.
  if (e == nullptr)
    for (int i = 0; i < 4; i++) *outs[i] = v[i];
  return wrap(h, e);
}
UE2Error *UE2TextField_getUnboundedControlHeight(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  // The explicit return type is needed: from `return nullptr` alone the lambda would deduce
  // nullptr_t and no longer convert to AskFn. This slot returns its value directly and has no
  // error to pass on.
  return get(UE2Control_from(h), 0, 0, out, [](UE2Control *c, int32_t *o) -> IErrorClass * {
    *o = tf(c)->getUnboundedControlHeight(obj(c));
    return nullptr;
  });
}

/* ---- modes ---- */

UE2Error *UE2TextField_setMultiline(UE2TextField *h, int32_t on) {
  // Recorded as the int given, not reduced to 0 or 1, so a getter called while the cache is open
  // returns that same number.
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(Cache, multiline), UE2PropertyCache_Multiline, on,
                                  [](UE2Control *c, int32_t v) {
                                    return tf(c) != nullptr ? tf(c)->setMultiline(obj(c), v) : noSlot(c);
                                  });
}
UE2Error *UE2TextField_getMultiline(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(UE2Control_from(h), offsetof(Cache, multiline), UE2PropertyCache_Multiline, out,
             [](UE2Control *c, int32_t *o) -> IErrorClass * {
               *o = tf(c)->getMultiline(obj(c));
               return nullptr;
             });
}
UE2Error *UE2TextField_setWrapping(UE2TextField *h, int32_t on) {
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(Cache, wrapping), UE2PropertyCache_Wrapping, on,
                                  [](UE2Control *c, int32_t v) {
                                    return tf(c) != nullptr ? tf(c)->setWrapping(obj(c), v) : noSlot(c);
                                  });
}
UE2Error *UE2TextField_getWrapping(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(UE2Control_from(h), offsetof(Cache, wrapping), UE2PropertyCache_Wrapping, out,
             [](UE2Control *c, int32_t *o) -> IErrorClass * {
               *o = tf(c)->getWrapping(obj(c));
               return nullptr;
             });
}
UE2Error *UE2TextField_setEditMode(UE2TextField *h, int32_t mode) {
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(Cache, editMode), UE2PropertyCache_EditMode, mode,
                                  [](UE2Control *c, int32_t v) {
                                    return tf(c) != nullptr ? tf(c)->setEditMode(obj(c), v) : noSlot(c);
                                  });
}
UE2Error *UE2TextField_getEditMode(UE2TextField *h, int32_t *out) {
  // The default here is 1, not 0 as in the other getters, so an invalid handle or an object
  // without the slots leaves 1 in *out.
  if (out != nullptr) *out = 1;
  return get(UE2Control_from(h), offsetof(Cache, editMode), UE2PropertyCache_EditMode, out,
             [](UE2Control *c, int32_t *o) -> IErrorClass * {
               *o = tf(c)->getEditMode(obj(c));
               return nullptr;
             });
}
UE2Error *UE2TextField_setPasswordMode(UE2TextField *h, int32_t on) {
  // Safe to dereference tf(c) here because setMode calls the function only when the slots exist. A
  // null return therefore says that the handle was valid, not that the mode was changed.
  return setMode(UE2Control_from(h), on, [](UE2Control *c, int32_t v) { tf(c)->setPasswordMode(obj(c), v); });
}
UE2Error *UE2TextField_getPasswordMode(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  // Asked of the control each time, since the matching setter never leaves a pending value in the
  // cache.
  return get(UE2Control_from(h), 0, 0, out, [](UE2Control *c, int32_t *o) -> IErrorClass * {
    *o = tf(c)->getPasswordMode(obj(c));
    return nullptr;
  });
}
UE2Error *UE2TextField_setTapCaretMode(UE2TextField *h, int32_t on) {
  return setMode(UE2Control_from(h), on, [](UE2Control *c, int32_t v) { tf(c)->setTapCaretMode(obj(c), v); });
}
UE2Error *UE2TextField_getTapCaretMode(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(UE2Control_from(h), 0, 0, out, [](UE2Control *c, int32_t *o) -> IErrorClass * {
    *o = tf(c)->getTapCaretMode(obj(c));
    return nullptr;
  });
}
UE2Error *UE2TextField_setAutoScrollMode(UE2TextField *h, int32_t on) {
  return setMode(UE2Control_from(h), on, [](UE2Control *c, int32_t v) { tf(c)->setAutoScrollMode(obj(c), v); });
}
UE2Error *UE2TextField_getAutoScrollMode(UE2TextField *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(UE2Control_from(h), 0, 0, out, [](UE2Control *c, int32_t *o) -> IErrorClass * {
    *o = tf(c)->getAutoScrollMode(obj(c));
    return nullptr;
  });
}

/* ---- fonts and text parameters ---- */

// Under a cache only values pending in the element handle travel to the
// field: a handle without an element cache of its own is given an empty
// one (from then on it batches its own setters), and its cache replaces
// what was pending for the field.
UE2Error *UE2TextField_setFont(UE2TextField *handle, UE2Font *font) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  {
    Locked lock(h);
    if (UE2FontCache *pending = UE2TextControl_font(h, &UE2TextField_textKind)) {
      // Under an open cache a null font is a successful no-op; without one, it is left to the
      // shared setter to deal with.
      if (font == nullptr) return nullptr;
      // The new element cache stays with the font handle after this call. If it can't be created,
      // the error is returned before the field's pending font is touched.
      if (font->elementCache == nullptr)
        if (UE2Error *e = UE2Font_createCache(h->application, (UE2FontCache **)&font->elementCache)) return e;
      // Copies from the font handle into the field's cache, source first. Values the caller sets
      // on the font afterwards need another setFont to get here.
      UE2Font_copyCache((UE2FontCache *)font->elementCache, pending);
      return nullptr;
    }
  }
  return UE2TextControl_setFont(h, &UE2TextField_textKind, font);
}
UE2Error *UE2TextField_getFont(UE2TextField *h, UE2Font **out) {
  return UE2TextControl_getFont(UE2Control_from(h), &UE2TextField_textKind, out);
}
UE2Error *UE2TextField_setTextParams(UE2TextField *handle, UE2TextParams *params) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  {
    Locked lock(h);
    // Follows the same steps as setFont, with the text-parameter record in place of the font
    // record.
    if (UE2TextParamsCache *pending = UE2TextControl_params(h, &UE2TextField_textKind)) {
      if (params == nullptr) return nullptr;
      if (params->elementCache == nullptr)
        if (UE2Error *e = UE2TextParams_createCache(h->application, (UE2TextParamsCache **)&params->elementCache))
          return e;
      UE2TextParams_copyCache((UE2TextParamsCache *)params->elementCache, pending);
      return nullptr;
    }
  }
  return UE2TextControl_setTextParams(h, &UE2TextField_textKind, params);
}
UE2Error *UE2TextField_getTextParams(UE2TextField *h, UE2TextParams **out) {
  return UE2TextControl_getTextParams(UE2Control_from(h), &UE2TextField_textKind, out);
}
UE2Error *UE2TextField_setTextProperties(UE2TextField *h, ...) {
  va_list tags;
  va_start(tags, h);
  // The list is passed by pointer so that the shared code reads on from this very va_list. va_end
  // must run here, in the function that called va_start, so the result is held until after it.
  UE2Error *e = UE2TextControl_setTextProperties(UE2Control_from(h), &UE2TextField_textKind, &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2TextField_setFontProperties(UE2TextField *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setFontProperties(UE2Control_from(h), &UE2TextField_textKind, &tags);
  va_end(tags);
  return e;
}

UE2Error *UE2TextField_setPropertyInternal(UE2TextField *h, uint32_t number, int32_t value) {
  return UE2Control_setPropertyInternal(UE2Control_from(h), number, value);
}
UE2Error *UE2TextField_getPropertyInternal(UE2TextField *h, uint32_t number, int32_t *out) {
  return UE2Control_getPropertyInternal(UE2Control_from(h), number, out);
}

// Without a cache the mesh goes to the field; with one open it is recorded
// nowhere and applied at no flush (the text field's cache keeps no mesh).
UE2Error *UE2TextField_setMesh(UE2TextField *handle, UE2Mesh *mesh) {
  UE2Control *h = UE2Control_from(handle);
  if (!valid(h)) return invalid(h);
  {
    Locked lock(h);
    // Success is returned without looking at the mesh, so a caller that needs it applied has to
    // end the cache first and then set it.
    if (h->propertyCache != nullptr) return nullptr;
  }
  return UE2Control_setMesh(h, mesh);
}
