/*
 * Forwards the radio button calls to two sets of shared functions. Text, text parameters, font and
 * the property cache go to UE2TextControl with UE2RadioButton_textKind, which describes this
 * type's cache record; state, check alignment and state images go to UE2CheckControl. Nothing is
 * stored here, so validation, locking and caching are left to those functions.
 */
#include "ui/ue2/text/ue2_radiobutton.h"

#include "ui/ue2/text/ue2_text_control.h"

// Begin, end and destroy must name the same kind: its size creates the record, and its offsets
// later find the nested caches and text to apply or free.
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
  // Passing the address keeps one va_list in use from va_start to va_end; the result waits in e
  // until the list is closed.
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

UE2Error *UE2RadioButton_setState(UE2RadioButton *h, int32_t state) { return UE2CheckControl_setState(UE2Control_from(h), state); }
// This 2 is the fallback state, unchecked. The 2 in setImagePath has another role: it is the
// highest state accepted there.
UE2Error *UE2RadioButton_getState(UE2RadioButton *h, int32_t *out) { return UE2CheckControl_getState(UE2Control_from(h), 2, out); }
UE2Error *UE2RadioButton_setCheckAlignment(UE2RadioButton *h, int32_t alignment) {
  return UE2CheckControl_setCheckAlignment(UE2Control_from(h), alignment);
}
UE2Error *UE2RadioButton_getCheckAlignment(UE2RadioButton *h, int32_t *out) {
  return UE2CheckControl_getCheckAlignment(UE2Control_from(h), out);
}
UE2Error *UE2RadioButton_setImagePath(UE2RadioButton *h, int32_t state, const char *path) {
  return UE2CheckControl_setImagePath(UE2Control_from(h), 2, state, path);
}
// Takes no upper state, unlike setImagePath.
UE2Error *UE2RadioButton_getImagePath(UE2RadioButton *h, int32_t state, char **out) {
  return UE2CheckControl_getImagePath(UE2Control_from(h), state, out);
}
