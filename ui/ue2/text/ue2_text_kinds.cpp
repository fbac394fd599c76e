// How each text-bearing type's interface applies a batch: the font and
// text-parameter updates and the class update, at the slots of its class.
#include <stddef.h>

#include "ui/interfaces/ctrl_button.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/text/ue2_text_caches.h"
#include "ui/ue2/text/ue2_text_control.h"

namespace {

// Slots are called C-style through the method table, with the object passed as the first argument,
// so every call below pairs obj(h) with a table taken from the same handle.
IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }
// The cast checks nothing, so a caller must first pass has() with the button's slot count. The
// check box and radio button font and text-parameter updates end up here too.
const IControlButton_Methods *button(UE2Control *h) {
  return (const IControlButton_Methods *)h->controlInterface->methodTable;
}
// Read only after has() has confirmed IControlLabel_SlotCount. The label has its own table type,
// so its updates can't be routed through button().
const IControlLabel_Methods *label(UE2Control *h) {
  return (const IControlLabel_Methods *)h->controlInterface->methodTable;
}
// Serves both check box and radio button; the caller must have confirmed
// IControlCheckBox_SlotCount before using the table.
const IControlCheckBox_Methods *state(UE2Control *h) {
  return (const IControlCheckBox_Methods *)h->controlInterface->methodTable;
}
// Compares table length, not class identity. The test is >=, so a class that extends another
// passes its parent's test: where 80 slots are needed, a table of 84 passes and one of 79 does
// not.
bool has(UE2Control *h, int slots) { return h->controlInterface->methodCount >= slots; }

} // namespace

// A table that is too short yields the noSlot error without any call being made. Otherwise the
// interface's own result is handed back unchanged, and the caller has to deal with it.
IErrorClass *updateButtonFont(UE2Control *h, int32_t size, const char *name, int32_t style, int32_t weight,
                              int32_t mode, uint32_t flags) {
  if (!has(h, IControlButton_SlotCount)) return ue2control::noSlot(h);
  return button(h)->updateFont(obj(h), size, name, style, weight, mode, flags);
}
IErrorClass *updateButtonTextParams(UE2Control *h, uint32_t colour, int32_t alpha, int32_t alignment,
                                    int32_t truncation, uint32_t flags) {
  if (!has(h, IControlButton_SlotCount)) return ue2control::noSlot(h);
  return button(h)->updateTextParams(obj(h), colour, alpha, alignment, truncation, flags);
}
// Tested against the label's own slot count, since updateFont is looked up through the label's
// table layout rather than the button's.
IErrorClass *updateLabelFont(UE2Control *h, int32_t size, const char *name, int32_t style, int32_t weight,
                             int32_t mode, uint32_t flags) {
  if (!has(h, IControlLabel_SlotCount)) return ue2control::noSlot(h);
  return label(h)->updateFont(obj(h), size, name, style, weight, mode, flags);
}
IErrorClass *updateLabelTextParams(UE2Control *h, uint32_t colour, int32_t alpha, int32_t alignment,
                                   int32_t truncation, uint32_t flags) {
  if (!has(h, IControlLabel_SlotCount)) return ue2control::noSlot(h);
  return label(h)->updateTextParams(obj(h), colour, alpha, alignment, truncation, flags);
}
// The check box and radio button classes extend the button's.
IErrorClass *updateCheckBoxFont(UE2Control *h, int32_t size, const char *name, int32_t style, int32_t weight,
                                int32_t mode, uint32_t flags) {
  // The slot test made here is therefore the button's count, not the check box's. Only the class
  // update in stateUpdate asks for the check box's own slots.
  return updateButtonFont(h, size, name, style, weight, mode, flags);
}
IErrorClass *updateCheckBoxTextParams(UE2Control *h, uint32_t colour, int32_t alpha, int32_t alignment,
                                      int32_t truncation, uint32_t flags) {
  return updateButtonTextParams(h, colour, alpha, alignment, truncation, flags);
}
IErrorClass *updateRadioButtonFont(UE2Control *h, int32_t size, const char *name, int32_t style, int32_t weight,
                                   int32_t mode, uint32_t flags) {
  return updateButtonFont(h, size, name, style, weight, mode, flags);
}
IErrorClass *updateRadioButtonTextParams(UE2Control *h, uint32_t colour, int32_t alpha, int32_t alignment,
                                         int32_t truncation, uint32_t flags) {
  return updateButtonTextParams(h, colour, alpha, alignment, truncation, flags);
}

namespace {

// Sends the button's pending values in one call. The downcast of `common` holds only because
// UE2Button_textKind pairs this function with a cache of sizeof(UE2ButtonPropertyCache); given
// another type's record, it would read text and autoSize at the wrong places.
IErrorClass *buttonUpdate(UE2Control *h, UE2PropertyCache *common) {
  if (!has(h, IControlButton_SlotCount)) return ue2control::noSlot(h);
  UE2ButtonPropertyCache *c = (UE2ButtonPropertyCache *)common;
  // Fields are passed whether or not they were set, and dirtyFlags goes along as the last argument
  // to tell them apart. The text is the cache's own pointer, so the cache must stay alive during
  // the call.
  return button(h)->update(obj(h), common->propertyValues, common->dirtyProperties, common->originX,
                           common->originY, common->visible, common->enabled, common->data, c->text, c->autoSize,
                           common->dirtyFlags);
}
IErrorClass *labelUpdate(UE2Control *h, UE2PropertyCache *common) {
  if (!has(h, IControlLabel_SlotCount)) return ue2control::noSlot(h);
  UE2LabelPropertyCache *c = (UE2LabelPropertyCache *)common;
  return label(h)->update(obj(h), common->propertyValues, common->dirtyProperties, common->originX,
                          common->originY, common->visible, common->enabled, common->data, c->text, c->autoSize,
                          common->dirtyFlags);
}
// Check box and radio button alike: the interface's updateCheckBox or
// updateRadioButton, which sit in the same slot.
IErrorClass *stateUpdate(UE2Control *h, UE2PropertyCache *common) {
  // There is no fallback to the button's update: an object without the check box slots gets the
  // noSlot error and none of its common values are sent.
  if (!has(h, IControlCheckBox_SlotCount)) return ue2control::noSlot(h);
  UE2CheckBoxPropertyCache *c = (UE2CheckBoxPropertyCache *)common;
  return state(h)->updateCheckBox(obj(h), common->propertyValues, common->dirtyProperties, common->originX,
                                  common->originY, common->visible, common->enabled, common->data, c->text,
                                  c->checkAlignment, c->checkState, common->dirtyFlags);
}
// Differs from stateUpdate only in the record type, so that text, checkAlignment and checkState
// are read at the radio button record's own offsets. Keep the argument order of the two calls the
// same.
IErrorClass *radioUpdate(UE2Control *h, UE2PropertyCache *common) {
  if (!has(h, IControlCheckBox_SlotCount)) return ue2control::noSlot(h);
  UE2RadioButtonPropertyCache *c = (UE2RadioButtonPropertyCache *)common;
  return state(h)->updateCheckBox(obj(h), common->propertyValues, common->dirtyProperties, common->originX,
                                  common->originY, common->visible, common->enabled, common->data, c->text,
                                  c->checkAlignment, c->checkState, common->dirtyFlags);
}

} // namespace

// Expands to three initialisers in the order textField, paramsField, fontField. All three are
// size_t, so a swapped pair would still compile and send text to the wrong member.
#define TEXT_FIELDS(T) offsetof(T, text), offsetof(T, textParamsCache), offsetof(T, fontCache)

// A const object at namespace scope has internal linkage in C++ by default; the extern
// declarations in the included header are what make these kinds visible to other sources.
const UE2TextControlKind UE2Button_textKind = {sizeof(UE2ButtonPropertyCache), TEXT_FIELDS(UE2ButtonPropertyCache),
                                               updateButtonTextParams, updateButtonFont, buttonUpdate};
const UE2TextControlKind UE2Label_textKind = {sizeof(UE2LabelPropertyCache), TEXT_FIELDS(UE2LabelPropertyCache),
                                              updateLabelTextParams, updateLabelFont, labelUpdate};
const UE2TextControlKind UE2CheckBox_textKind = {sizeof(UE2CheckBoxPropertyCache),
                                                 TEXT_FIELDS(UE2CheckBoxPropertyCache), updateCheckBoxTextParams,
                                                 updateCheckBoxFont, stateUpdate};
// Names radioUpdate and the radio button's record together. Size, offsets and update function must
// all refer to the same record type, because the shared code sees the cache only through them.
const UE2TextControlKind UE2RadioButton_textKind = {sizeof(UE2RadioButtonPropertyCache),
                                                    TEXT_FIELDS(UE2RadioButtonPropertyCache),
                                                    updateRadioButtonTextParams, updateRadioButtonFont, radioUpdate};
