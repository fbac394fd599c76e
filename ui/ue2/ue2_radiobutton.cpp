#include "ui/ue2/ue2_radiobutton.h"

#include <stddef.h>

#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/ue2_control_internal.h"
#include "ui/ue2/ue2_text_control.h"

UE2Error *UE2RadioButton_beginPropertyCache(UE2RadioButton *h) { return UE2TextControl_beginPropertyCache(UE2Control_from(h), &UE2RadioButton_textKind); }
UE2Error *UE2RadioButton_endPropertyCache(UE2RadioButton *h) { return UE2TextControl_endPropertyCache(UE2Control_from(h), &UE2RadioButton_textKind); }
void UE2RadioButton_destroyCache(UE2RadioButton *h) { UE2TextControl_destroyCache(UE2Control_from(h), &UE2RadioButton_textKind); }

UE2Error *UE2RadioButton_setText(UE2RadioButton *h, const char *text) {
  return UE2TextControl_setText(UE2Control_from(h), &UE2RadioButton_textKind, text);
}
UE2Error *UE2RadioButton_getText(UE2RadioButton *h, char **out) { return UE2TextControl_getText(UE2Control_from(h), &UE2RadioButton_textKind, out); }
UE2Error *UE2RadioButton_setTextParams(UE2RadioButton *h, UE2TextParams *params) {
  return UE2TextControl_setTextParams(UE2Control_from(h), &UE2RadioButton_textKind, params);
}
UE2Error *UE2RadioButton_getTextParams(UE2RadioButton *h, UE2TextParams **out) {
  return UE2TextControl_getTextParams(UE2Control_from(h), &UE2RadioButton_textKind, out);
}
UE2Error *UE2RadioButton_setFont(UE2RadioButton *h, UE2Font *font) { return UE2TextControl_setFont(UE2Control_from(h), &UE2RadioButton_textKind, font); }
UE2Error *UE2RadioButton_getFont(UE2RadioButton *h, UE2Font **out) { return UE2TextControl_getFont(UE2Control_from(h), &UE2RadioButton_textKind, out); }
UE2Error *UE2RadioButton_setTextProperties(UE2RadioButton *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setTextProperties(UE2Control_from(h), &UE2RadioButton_textKind, &tags);
  va_end(tags);
  return e;
}
UE2Error *UE2RadioButton_setFontProperties(UE2RadioButton *h, ...) {
  va_list tags;
  va_start(tags, h);
  UE2Error *e = UE2TextControl_setFontProperties(UE2Control_from(h), &UE2RadioButton_textKind, &tags);
  va_end(tags);
  return e;
}

namespace {

const IControlCheckBox_Methods *stateSlots(UE2Control *h) {
  return h->controlInterface->methodCount >= IControlCheckBox_SlotCount
             ? (const IControlCheckBox_Methods *)h->controlInterface->methodTable
             : nullptr;
}
IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }

} // namespace

UE2Error *UE2RadioButton_setState(UE2RadioButton *h, int32_t state) {
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(UE2RadioButtonPropertyCache, checkState),
                                  UE2PropertyCache_CheckState, state, [](UE2Control *c, int32_t v) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->setState(obj(c), v) : ue2control::noSlot(c);
                                  });
}

UE2Error *UE2RadioButton_getState(UE2RadioButton *h, int32_t *out) {
  if (out != nullptr) *out = 2;
  return UE2TextControl_getCached(UE2Control_from(h), offsetof(UE2RadioButtonPropertyCache, checkState),
                                  UE2PropertyCache_CheckState, out, [](UE2Control *c) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->getState(obj(c)) : 2;
                                  });
}

UE2Error *UE2RadioButton_setCheckAlignment(UE2RadioButton *h, int32_t alignment) {
  return UE2TextControl_setCached(UE2Control_from(h), offsetof(UE2RadioButtonPropertyCache, checkAlignment),
                                  UE2PropertyCache_CheckAlignment, alignment, [](UE2Control *c, int32_t v) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->setCheckAlignment(obj(c), v) : ue2control::noSlot(c);
                                  });
}

UE2Error *UE2RadioButton_getCheckAlignment(UE2RadioButton *h, int32_t *out) {
  if (out != nullptr) *out = 5;
  return UE2TextControl_getCached(UE2Control_from(h), offsetof(UE2RadioButtonPropertyCache, checkAlignment),
                                  UE2PropertyCache_CheckAlignment, out, [](UE2Control *c) {
                                    const IControlCheckBox_Methods *m = stateSlots(c);
                                    return m != nullptr ? m->getCheckAlignment(obj(c)) : 5;
                                  });
}

UE2Error *UE2RadioButton_setImagePath(UE2RadioButton *handle, int32_t state, const char *path) {
  UE2Control *h = UE2Control_from(handle);
  if (!ue2control::valid(h)) return ue2control::invalid(h);
  if (state < 1 || state > 2) return ue2control::bad(h);
  ue2control::Locked lock(h);
  const IControlCheckBox_Methods *m = stateSlots(h);
  return ue2control::wrap(h, m != nullptr ? m->setImagePath(obj(h), state, path) : ue2control::noSlot(h));
}

UE2Error *UE2RadioButton_getImagePath(UE2RadioButton *handle, int32_t state, char **out) {
  if (out != nullptr) *out = nullptr;
  UE2Control *h = UE2Control_from(handle);
  if (!ue2control::valid(h)) return ue2control::invalid(h);
  if (out == nullptr) return ue2control::bad(h);
  ue2control::Locked lock(h);
  const IControlCheckBox_Methods *m = stateSlots(h);
  if (m != nullptr) *out = m->getImagePath(obj(h), state);
  return nullptr;
}
