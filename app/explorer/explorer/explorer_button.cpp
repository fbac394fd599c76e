/*
 * Gives explorer buttons their behaviour: finding a button or its label inside a panel, dimming,
 * and reacting to the pointer. A button and its label are children of one panel, so the label is
 * reached through the button's parent. Each button carries a slot record as its control data; the
 * handlers set by VisualExplorer_Button_configure read it to decide whether to call select or
 * widen the border. The handlers return nothing, so they report their errors instead of passing
 * them on.
 */
#include "app/explorer/explorer/explorer_button.h"

#include "ui/component/event_classes.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_typed.h"

namespace {

// The child of panel at index that fromControl accepts, with a reference.
template <typename T> UE2Error *firstOfKind(UE2Panel *panel, T *(*fromControl)(UE2Control *, int), T **out) {
  int32_t count = 0;
  if (UE2Error *e = UE2Panel_getControlCount(panel, &count)) return e;
  for (int32_t i = 0; i < count; i++) {
    UE2Control *child = nullptr;
    if (UE2Error *e = UE2Panel_getControlByIndex(panel, i, &child)) return e;
    // A null from fromControl means the child is of another kind; its reference is then released
    // below before the next child is tried.
    if (T *found = fromControl(child, 0)) {
      *out = found; // keeps the reference getControlByIndex gave
      return nullptr;
    }
    UE2Control_destroy(child);
  }
  // No match is not an error and leaves *out untouched, which is why both callers clear it
  // beforehand.
  return nullptr;
}

VisualExplorerButtonSlot *slotOf(UE2Control *button) {
  intptr_t data = 0;
  // The slot pointer travels as the control's integer data. A failed read is reported and looks to
  // the handlers like a button without a slot.
  UE2Error *e = UE2Control_getData(button, &data);
  if (e != nullptr) {
    UE2Error_report(e);
    return nullptr;
  }
  return (VisualExplorerButtonSlot *)data;
}

// Yields 0 when there is no border or a query fails, so the callers can do their arithmetic
// without a further check.
int32_t borderThickness(UE2Control *button) {
  UE2Border *border = nullptr;
  int32_t thickness = 0;
  UE2Error *e = UE2Control_getBorder(button, &border);
  if (e == nullptr && border != nullptr) e = UE2Border_getThickness(border, &thickness);
  UE2Error_report(e);
  UE2Border_destroy(border);
  return thickness;
}

} // namespace

// On success the caller owns a reference to the button found, or gets null when the panel has
// none.
UE2Error *VisualExplorer_Button_getButton(UE2Panel *panel, UE2Button **button) {
  if (button == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  *button = nullptr;
  return firstOfKind(panel, UE2Button_fromControl, button);
}

UE2Error *VisualExplorer_Button_getLabel(UE2Button *button, UE2Label **label) {
  if (label == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  *label = nullptr;
  UE2Control *parent = nullptr;
  if (UE2Error *e = UE2Control_getParent(&button->control, &parent)) return e;
  // A parent that is not a panel gives a null label without an error. The parent's reference is
  // dropped only after the search, and the label keeps its own.
  UE2Panel *panel = UE2Panel_fromControl(parent, 0);
  UE2Error *e = panel != nullptr ? firstOfKind(panel, UE2Label_fromControl, label) : nullptr;
  UE2Control_destroy(parent);
  return e;
}

// Acts on the parent rather than the button, so the label beside it dims and stops responding too.
// A button without a parent is left as it is and counts as success.
UE2Error *VisualExplorer_Button_enable(UE2Button *button, int32_t on) {
  if (button == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  UE2Control *parent = nullptr;
  if (UE2Error *e = UE2Control_getParent(&button->control, &parent)) return e;
  if (parent == nullptr) return nullptr;
  UE2Error *e = UE2Control_setAlpha(parent, on ? 255 : 64);
  if (e == nullptr) e = UE2Control_setEnabled(parent, on ? 1 : 0);
  UE2Control_destroy(parent);
  return e;
}

UE2Error *VisualExplorer_Button_configure(UE2Button *button, int32_t, void *explorer) {
  if (button == nullptr) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  // The explorer pointer becomes the context of all three handlers, and mouseCb hands it on to the
  // slot's select, so it must stay valid while they are set.
  UE2Error *e = UE2Control_setOnMouseHandler(&button->control, VisualExplorer_Button_mouseCb, explorer, 8 | 64);
  if (e == nullptr) e = UE2Control_setOnRolloverHandler(&button->control, VisualExplorer_Button_rolloverCb, explorer);
  if (e == nullptr) e = UE2Control_setOnRolloutHandler(&button->control, VisualExplorer_Button_rolloutCb, explorer);
  return e;
}

void VisualExplorer_Button_mouseCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer,
                                   void *explorer) {
  UE2Control *button = (UE2Control *)control;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)pointer;
  // The handler is registered with the mask 8 | 64, but only kind 8 can lead to a selection;
  // others end here.
  if (kind != 8 || button == nullptr || p == nullptr) return;
  VisualExplorerButtonSlot *slot = slotOf(button);
  if (slot == nullptr || slot->select == nullptr) return;
  int32_t hit = 0;
  // The tested point is the sum of two pairs of words, 0 + 2 across and 1 + 3 down. A failed test
  // is reported and counts as a miss, so select runs only on a confirmed hit.
  UE2Error *e = UE2Control_hitTest(button, p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  bool tested = e == nullptr;
  UE2Error_report(e);
  if (tested && hit) slot->select((UE2Application *)application, (UE2Button *)button, explorer);
}

void VisualExplorer_Button_rolloverCb(uintptr_t, uintptr_t control, uintptr_t, void *) {
  UE2Control *button = (UE2Control *)control;
  VisualExplorerButtonSlot *slot = slotOf(button);
  if (slot == nullptr || !slot->rollover) return;
  // The change is relative to the current thickness, which is not saved anywhere: 2 becomes 5 here
  // and rolling out takes the same 3 off again.
  UE2Error_report(UE2Control_setBorderProperties(button, 3, borderThickness(button) + 3, 0));
}

void VisualExplorer_Button_rolloutCb(uintptr_t, uintptr_t control, uintptr_t, void *) {
  UE2Control *button = (UE2Control *)control;
  VisualExplorerButtonSlot *slot = slotOf(button);
  if (slot == nullptr || !slot->rollover) return;
  int32_t thickness = borderThickness(button) - 3;
  // Held at 0 for a border thinner than 3, for example one restyled while the pointer was over the
  // button.
  UE2Error_report(UE2Control_setBorderProperties(button, 3, thickness < 0 ? 0 : thickness, 0));
  UE2Error_report(UE2Control_applyEffect(button, nullptr));
}
