/*
 * Forwards the label calls to the shared text-control functions, passing UE2Label_textKind so that
 * they find the text, text parameters and font inside a label's cache record. Auto-size and
 * ascender height are the two values for which this code reaches into the label's own method
 * table, after checking that the table is long enough. Auto-size takes part in the property cache,
 * while ascender height is asked of the control on each call.
 */
#include "ui/ue2/text/ue2_label.h"

#include <stddef.h>

#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_text_control.h"

UE2Error *UE2Label_beginPropertyCache(UE2Label *h) { return UE2TextControl_beginPropertyCache(UE2Control_from(h), &UE2Label_textKind); }
UE2Error *UE2Label_endPropertyCache(UE2Label *h) { return UE2TextControl_endPropertyCache(UE2Control_from(h), &UE2Label_textKind); }
void UE2Label_destroyCache(UE2Label *h) { UE2TextControl_destroyCache(UE2Control_from(h), &UE2Label_textKind); }

UE2Error *UE2Label_setText(UE2Label *h, const char *text) {
  return UE2TextControl_setText(UE2Control_from(h), &UE2Label_textKind, text);
}
UE2Error *UE2Label_getText(UE2Label *h, char **out) { return UE2TextControl_getText(UE2Control_from(h), &UE2Label_textKind, out); }
// No kind is passed, so the pending text is out of reach: the string goes to the control at once,
// even while a property cache is open.
UE2Error *UE2Label_setTextFromResourceId(UE2Label *h, int32_t id) {
  return UE2TextControl_setTextFromResourceId(UE2Control_from(h), id);
}
UE2Error *UE2Label_setTextParams(UE2Label *h, UE2TextParams *params) {
  return UE2TextControl_setTextParams(UE2Control_from(h), &UE2Label_textKind, params);
}
UE2Error *UE2Label_getTextParams(UE2Label *h, UE2TextParams **out) {
  return UE2TextControl_getTextParams(UE2Control_from(h), &UE2Label_textKind, out);
}
UE2Error *UE2Label_setFont(UE2Label *h, UE2Font *font) { return UE2TextControl_setFont(UE2Control_from(h), &UE2Label_textKind, font); }
UE2Error *UE2Label_getFont(UE2Label *h, UE2Font **out) { return UE2TextControl_getFont(UE2Control_from(h), &UE2Label_textKind, out); }
UE2Error *UE2Label_setTextProperties(UE2Label *h, ...) {
  va_list tags;
  va_start(tags, h);
  // The list goes by address, so the callee reads from this very va_list. The result is held in e
  // so that va_end runs before the return.
  UE2Error *e = UE2TextControl_setTextProperties(UE2Control_from(h), &UE2Label_textKind, &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2Label_setFontProperties(UE2Label *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setFontProperties(UE2Control_from(h), &UE2Label_textKind, &tags);
  va_end(tags);
  return e;
}

namespace {

// Makes no length check of its own; callers must ask hasSlots first, or they could read past a
// shorter method table.
const IControlLabel_Methods *textSlots(UE2Control *h) { return (const IControlLabel_Methods *)h->controlInterface->methodTable; }
bool hasSlots(UE2Control *h) { return h->controlInterface->methodCount >= IControlLabel_SlotCount; }

} // namespace

UE2Error *UE2Label_setAutoSize(UE2Label *h, int32_t on) {
  // With a cache open, setAutoSize(h, 1) stores 1 in autoSize, sets flag 0x100 and never runs the
  // lambda. The lambda captures nothing, which lets it convert to the plain function pointer
  // setCached takes.
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(UE2LabelPropertyCache, autoSize), UE2PropertyCache_AutoSize,
                                  on, [](UE2Control *c, int32_t v) {
                                    return hasSlots(c) ? textSlots(c)->setAutoSize((IControlObj *)c->controlInterface, v)
                                                       : ue2control::noSlot(c);
                                  });
}

UE2Error *UE2Label_getAutoSize(UE2Label *h, int32_t *out) {
  // Written before the handle is checked, so a refused handle still leaves 0 in *out.
  if (out != nullptr) *out = 0;
  return UE2TextControl_getCached(UE2Control_from(h), offsetof(UE2LabelPropertyCache, autoSize), UE2PropertyCache_AutoSize,
                                  out, [](UE2Control *c) {
                                    // A control with too short a table reads as 0 with no error,
                                    // whereas the setter reports the missing slot.
                                    return hasSlots(c) ? textSlots(c)->getAutoSize((IControlObj *)c->controlInterface) : 0;
                                  });
}

UE2Error *UE2Label_getAscenderHeight(UE2Label *handle, int32_t *out) {
  if (out != nullptr) *out = 0;
  UE2Control *h = UE2Control_from(handle);
  if (!ue2control::valid(h)) return ue2control::invalid(h);
  if (out == nullptr) return ue2control::bad(h);
  ue2control::Locked lock(h);
  if (!hasSlots(h)) return ue2control::wrap(h, ue2control::noSlot(h));
  *out = textSlots(h)->getAscenderHeight((IControlObj *)h->controlInterface);
  return nullptr;
}
