/*
 * Gives the button handle its text, font, auto-size and property cache calls, mostly by passing
 * them on to the UE2TextControl functions that other text types share. UE2Button_textKind tells
 * that shared code which type it works on. Auto-size goes through a cached setter and getter,
 * which get the field's offset in the button's cache and a function that reaches the control
 * directly. The ascender height bypasses the cache and is read from the control under the lock.
 */
#include "ui/ue2/text/ue2_button.h"

#include <stddef.h>

#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_text_control.h"

UE2Error *UE2Button_beginPropertyCache(UE2Button *h) { return UE2TextControl_beginPropertyCache(UE2Control_from(h), &UE2Button_textKind); }
UE2Error *UE2Button_endPropertyCache(UE2Button *h) { return UE2TextControl_endPropertyCache(UE2Control_from(h), &UE2Button_textKind); }
void UE2Button_destroyCache(UE2Button *h) { UE2TextControl_destroyCache(UE2Control_from(h), &UE2Button_textKind); }

UE2Error *UE2Button_setText(UE2Button *h, const char *text) {
  return UE2TextControl_setText(UE2Control_from(h), &UE2Button_textKind, text);
}
UE2Error *UE2Button_getText(UE2Button *h, char **out) { return UE2TextControl_getText(UE2Control_from(h), &UE2Button_textKind, out); }
// Takes no text kind, because the string goes to the control at once and never into the cache.
UE2Error *UE2Button_setTextFromResourceId(UE2Button *h, int32_t id) {
  return UE2TextControl_setTextFromResourceId(UE2Control_from(h), id);
}
UE2Error *UE2Button_setTextParams(UE2Button *h, UE2TextParams *params) {
  return UE2TextControl_setTextParams(UE2Control_from(h), &UE2Button_textKind, params);
}
UE2Error *UE2Button_getTextParams(UE2Button *h, UE2TextParams **out) {
  return UE2TextControl_getTextParams(UE2Control_from(h), &UE2Button_textKind, out);
}
UE2Error *UE2Button_setFont(UE2Button *h, UE2Font *font) { return UE2TextControl_setFont(UE2Control_from(h), &UE2Button_textKind, font); }
UE2Error *UE2Button_getFont(UE2Button *h, UE2Font **out) { return UE2TextControl_getFont(UE2Control_from(h), &UE2Button_textKind, out); }
// The list goes on by address, so the shared code advances this very va_list. The caller must
// close the list with 0, or arguments that were never passed would be read.
UE2Error *UE2Button_setTextProperties(UE2Button *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setTextProperties(UE2Control_from(h), &UE2Button_textKind, &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2Button_setFontProperties(UE2Button *h, ...) {
  va_list tags;
  va_start(tags, h);
  // The result is held in a variable because va_end has to run before the function returns.
  UE2Error *e = UE2TextControl_setFontProperties(UE2Control_from(h), &UE2Button_textKind, &tags);
  va_end(tags);
  return e;
}

namespace {

// Does not check the table's length, so hasSlots must be true before a slot is called.
const IControlButton_Methods *textSlots(UE2Control *h) { return (const IControlButton_Methods *)h->controlInterface->methodTable; }
// A control with fewer methods has a shorter table, and calling a button slot on it would read
// past its end.
bool hasSlots(UE2Control *h) { return h->controlInterface->methodCount >= IControlButton_SlotCount; }

} // namespace

// With a batch open the value waits in the cache, otherwise the function below sends it to the
// control. A control without the button slots gives an error.
UE2Error *UE2Button_setAutoSize(UE2Button *h, int32_t on) {
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(UE2ButtonPropertyCache, autoSize), UE2PropertyCache_AutoSize,
                                  on, [](UE2Control *c, int32_t v) {
                                    return hasSlots(c) ? textSlots(c)->setAutoSize((IControlObj *)c->controlInterface, v)
                                                       : ue2control::noSlot(c);
                                  });
}

// Clears *out first, so an invalid handle also leaves 0. Unlike the setter, a control without the
// slots answers 0 and not an error.
UE2Error *UE2Button_getAutoSize(UE2Button *h, int32_t *out) {
  if (out != nullptr) *out = 0;
  return UE2TextControl_getCached(UE2Control_from(h), offsetof(UE2ButtonPropertyCache, autoSize), UE2PropertyCache_AutoSize,
                                  out, [](UE2Control *c) {
                                    return hasSlots(c) ? textSlots(c)->getAutoSize((IControlObj *)c->controlInterface) : 0;
                                  });
}

UE2Error *UE2Button_getAscenderHeight(UE2Button *handle, int32_t *out) {
  if (out != nullptr) *out = 0;
  UE2Control *h = UE2Control_from(handle);
  if (!ue2control::valid(h)) return ue2control::invalid(h);
  // The handle is tested before the output pointer, so a call with both wrong reports the invalid
  // handle.
  if (out == nullptr) return ue2control::bad(h);
  ue2control::Locked lock(h);
  if (!hasSlots(h)) return ue2control::wrap(h, ue2control::noSlot(h));
  *out = textSlots(h)->getAscenderHeight((IControlObj *)h->controlInterface);
  return nullptr;
}
