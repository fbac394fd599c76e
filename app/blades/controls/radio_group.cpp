/*
 * Keeps an array of image options and turns presses and releases on their buttons into a change of
 * the one selected. The owner creates the group, adds the options, may set a column count, then
 * positions the group and adds it to a panel; the last two steps cover only the options present at
 * that moment. Touches and RadioGroup_selectOption both change the selection through
 * rgSelectIndex, which keeps selectedIndex and the visible images in step. The column count is
 * merely stored and takes effect when the group is next measured or positioned.
 */
#include "app/blades/controls/radio_group.h"

#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Takes a null group, so that an entry point can use it whichever of its arguments failed the
// check.
UE2Error *rgInvalid(RadioGroup *g, const char *text) {
  return Blades_error(g != nullptr ? g->application : nullptr, text);
}

// Shows the option's selected or unselected image.
UE2Error *rgShow(RadioGroupOption *o, bool selected) {
  // Both images of an option share one place, so one must be hidden whenever the other is visible.
  UE2Error *e = UE2Control_setVisible(UE2Control_from(o->unselected), selected ? 0 : 1);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(o->selected), selected ? 1 : 0);
  return e;
}

// Expects an index within the options, which both callers ensure. The old option is reset first;
// if that fails, selectedIndex still names it and the new one is not shown. With nothing selected
// (-1) the reset is skipped.
UE2Error *rgSelectIndex(RadioGroup *g, int32_t index) {
  if (index == g->selectedIndex) return nullptr;
  UE2Error *e = nullptr;
  if (g->selectedIndex >= 0 && g->selectedIndex < g->count) e = rgShow(&g->options[g->selectedIndex], false);
  if (e == nullptr) {
    g->selectedIndex = index;
    e = rgShow(&g->options[index], true);
  }
  return e;
}


} // namespace

// Finds the option by its button, gives the visible image the press effect on kind 4 and takes it
// off on kind 8. A release selects only if it ends on the button and the option is not already
// selected. A disabled group ignores both kinds.
void RadioGroup_onMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  RadioGroup *g = (RadioGroup *)data;
  if (g == nullptr || !g->enabled || (kind != 4 && kind != 8)) return;
  int32_t index = -1;
  for (int32_t i = 0; i < g->count; i++)
    if (UE2Control_from(g->options[i].button) == (UE2Control *)control) index = i;
  if (index < 0) return;
  RadioGroupOption *o = &g->options[index];
  // The image now visible for this option, so the effect goes on and comes off what the user sees.
  UE2Control *shown = UE2Control_from(index == g->selectedIndex ? o->selected : o->unselected);
  if (kind == 4) {
    BladesHost *record = Blades_hostOf(g->application);
    UE2Error_report(UE2Control_positionBelow(shown, nullptr));
    UE2Error_report(UE2Control_applyEffect(shown, record != nullptr ? record->pressEffect : nullptr));
    return;
  }
  // Taken off before anything else is decided, so a release without an event or away from the
  // button does not leave the image looking pressed.
  UE2Error_report(UE2Control_applyEffect(shown, nullptr));
  if (event == 0) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  // The point tested is the sum of two pairs of words, 0 and 2 for x, 1 and 3 for y. A touch that
  // slides off the button before release selects nothing.
  UE2Error *e = UE2Control_hitTest(UE2Control_from(o->button), p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  if (e != nullptr || !hit || index == g->selectedIndex) {
    UE2Error_report(e);
    return;
  }
  int32_t id = o->optionId;
  // The handler runs while selectedIndex still names the old option. It may add options, which can
  // move the array, so o is not used after this call; index still finds the option. If the handler
  // itself selects this option, the call below has nothing left to do.
  if (g->handler != nullptr) g->handler(g, id, g->userData);
  UE2Error_report(rgSelectIndex(g, index));
}

UE2Error *RadioGroup_create(UE2Application *application, int32_t separators, RadioGroup_Handler handler,
                            void *userData, RadioGroup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || handler == nullptr || out == nullptr)
    return Blades_error(application, "RadioGroup_create invalid params");
  RadioGroup *g = (RadioGroup *)Pal_Mem_calloc(1, sizeof(RadioGroup));
  if (g == nullptr) return Widget_memoryError(application, "RadioGroup calloc failed");
  g->application = application;
  g->handler = handler;
  g->userData = userData;
  // Zero would name the first option, so "none selected" has to be set explicitly after the
  // calloc.
  g->selectedIndex = -1;
  g->enabled = 1;
  g->separators = separators != 0;
  // Without separators g->end stays null, and the other methods test for that.
  if (g->separators) {
    UE2Error *e = UE2Image_create(application, "blade-radio-right", 1, 0, 0, &g->end);
    if (e == nullptr) e = UE2Image_setInteractionStyle(g->end, 0);
    if (e != nullptr) {
      UE2Error_report(RadioGroup_destroy(g));
      return e;
    }
  }
  *out = g;
  return nullptr;
}

// Builds the option in a local record and copies it into the array only when every step has
// worked. A failure destroys the parts made so far and leaves the count as it was; at most the
// capacity has grown.
UE2Error *RadioGroup_addOption(RadioGroup *g, const char *unselectedImage, const char *selectedImage,
                               int32_t optionId) {
  if (g == nullptr || unselectedImage == nullptr || selectedImage == nullptr)
    return rgInvalid(g, "RadioGroup_addOption invalid params");
  if (g->count == g->capacity) {
    // Capacity goes 3, 6, 12 and so on; count equals capacity here, so doubling either is the
    // same.
    int32_t capacity = g->capacity > 0 ? g->count * 2 : 3;
    RadioGroupOption *grown =
        (RadioGroupOption *)Pal_Mem_realloc(g->options, (size_t)capacity * sizeof(RadioGroupOption));
    if (grown == nullptr) return Widget_memoryError(g->application, "RadioGroup_addOption realloc fail");
    memset(grown + g->capacity, 0, (size_t)(capacity - g->capacity) * sizeof(RadioGroupOption));
    // Stored straight away, since the old block may be gone after the realloc and the steps below
    // can still fail.
    g->options = grown;
    g->capacity = capacity;
  }
  RadioGroupOption o = {};
  o.optionId = optionId;
  int32_t sw = 0, sh = 0, uw = 0, uh = 0;
  UE2Error *e = UE2Button_create(g->application, "button.radioGroup", 0, 0, 0, &o.button);
  // The button's handler gets the group as its data, so the group must outlive its buttons.
  if (e == nullptr) e = UE2Button_setOnMouseHandler(o.button, RadioGroup_onMouse, g, 76);
  if (e == nullptr && g->separators) {
    // The first option opens the row with the left edge image; later ones get the separator that
    // divides them from their neighbour.
    e = UE2Image_create(g->application, g->count == 0 ? "blade-radio-left" : "blade-radio-separator", 0, 0, 0,
                        &o.separator);
    if (e == nullptr) e = UE2Image_setInteractionStyle(o.separator, 0);
    if (e == nullptr) e = UE2Image_getDimensions(o.separator, &sw, &sh);
  }
  if (e == nullptr) e = UE2Image_create(g->application, unselectedImage, 0, 0, 0, &o.unselected);
  if (e == nullptr) e = UE2Image_setInteractionStyle(o.unselected, 0);
  if (e == nullptr) e = UE2Image_create(g->application, selectedImage, 0, 0, 0, &o.selected);
  if (e == nullptr) e = UE2Image_setInteractionStyle(o.selected, 0);
  // Both images move right by the separator's width, leaving room for it at the left of the
  // option.
  if (e == nullptr && g->separators) {
    int32_t x = 0, y = 0;
    e = UE2Control_getPosition(UE2Control_from(o.unselected), &x, &y);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o.unselected), x + sw, y);
    if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(o.selected), &x, &y);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o.selected), x + sw, y);
  }
  if (e == nullptr) e = UE2Image_getDimensions(o.unselected, &uw, &uh);
  // The button spans separator and image: a separator of 2 and an image of 30 make it 32 wide.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(o.button), sw + uw, uh);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(o.selected), 0);
  // Only the button and the end image are placed in the row here: after a button at x 32 that is
  // 32 wide, the new one goes to 64 and the end image to 96. The option's images join them when
  // RadioGroup_setPosition runs.
  if (e == nullptr && g->count > 0) {
    int32_t px = 0, py = 0, pw = 0, ph = 0;
    RadioGroupOption *prev = &g->options[g->count - 1];
    e = UE2Control_getPosition(UE2Control_from(prev->button), &px, &py);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(prev->button), &pw, &ph);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o.button), px + pw, 0);
    if (e == nullptr && g->end != nullptr) e = UE2Control_setPosition(UE2Control_from(g->end), px + pw + sw + uw, 0);
  }
  if (e != nullptr) {
    UE2Button_destroy(o.button);
    UE2Image_destroy(o.separator);
    UE2Image_destroy(o.unselected);
    UE2Image_destroy(o.selected);
    return e;
  }
  g->options[g->count++] = o;
  return nullptr;
}

// Picks the first option with this ID. An ID that is not in the group is an error, not a silent
// no-op.
UE2Error *RadioGroup_selectOption(RadioGroup *g, int32_t optionId) {
  if (g == nullptr) return rgInvalid(g, "RadioGroup_selectOption invalid params");
  for (int32_t i = 0; i < g->count; i++)
    if (g->options[i].optionId == optionId) return rgSelectIndex(g, i);
  return rgInvalid(g, "RadioGroup_selectOption resultId not in group");
}

UE2Error *RadioGroup_enable(RadioGroup *g, int32_t enable) {
  if (g == nullptr) return rgInvalid(g, "RadioGroup_enable invalid params");
  if ((enable != 0) == (g->enabled != 0)) return nullptr;
  UE2Error *e = nullptr;
  if (g->count > 0) {
    Blades_RedrawHold hold(g->application);
    // Disabled options stay visible but are drawn fainter; both images get the alpha, so the look
    // holds whichever one is showing.
    int32_t alpha = enable ? 255 : 63;
    for (int32_t i = 0; e == nullptr && i < g->count; i++) {
      e = UE2Control_setAlpha(UE2Control_from(g->options[i].unselected), alpha);
      if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(g->options[i].selected), alpha);
    }
  }
  // Changed only when every image took its alpha, so a failed call can be repeated instead of
  // being skipped as already done.
  if (e == nullptr) g->enabled = enable != 0;
  return e;
}

UE2Error *RadioGroup_setColumnCount(RadioGroup *g, int32_t count) {
  if (g == nullptr) return rgInvalid(g, "RadioGroup_setColumnCount invalid params");
  // Zero or less means a single row, as the users of this value test for a positive count.
  g->columnCount = count;
  return nullptr;
}

// Adds up button widths per row and keeps the widest row and the sum of the row heights. Three
// 32x20 buttons in two columns, without an end image, give 64x40; in one row with an end image 4
// wide, the width is 100. On failure the outputs are left untouched.
UE2Error *RadioGroup_getDimensions(RadioGroup *g, int32_t *width, int32_t *height) {
  if (g == nullptr || width == nullptr || height == nullptr)
    return rgInvalid(g, "RadioGroup_getDimensions invalid params");
  int32_t ew = 0, eh = 0;
  UE2Error *e = g->end != nullptr ? UE2Control_getDimensions(UE2Control_from(g->end), &ew, &eh) : nullptr;
  uint32_t rowW = (uint32_t)ew, rowH = (uint32_t)eh, widest = 0, total = 0;
  for (int32_t i = 0; e == nullptr && i < g->count; i++) {
    int32_t bw = 0, bh = 0;
    e = UE2Control_getDimensions(UE2Control_from(g->options[i].button), &bw, &bh);
    if ((uint32_t)bh > rowH) rowH = (uint32_t)bh;
    rowW += (uint32_t)bw;
    if (g->columnCount > 0 && (i + 1) % g->columnCount == 0) {
      total += rowH;
      if (rowW > widest) widest = rowW;
      rowW = rowH = 0;
    }
  }
  // The last row may be unfinished, so what is left in rowW and rowH is still counted below; after
  // a full row both are 0.
  if (e != nullptr) return e;
  *width = (int32_t)(widest > rowW ? widest : rowW);
  *height = (int32_t)(total + rowH);
  return nullptr;
}

// Walks the options from left to right. From x 10, with a separator of 2 and images of 30, the
// button goes to 10, the images to 12 and the next option to 42.
UE2Error *RadioGroup_setPosition(RadioGroup *g, int32_t x, int32_t y) {
  if (g == nullptr) return rgInvalid(g, "RadioGroup_setPosition invalid params");
  int32_t x0 = x;
  UE2Error *e = nullptr;
  for (int32_t i = 0; e == nullptr && i < g->count; i++) {
    RadioGroupOption *o = &g->options[i];
    int32_t s = 0, h = 0, uw = 0, uh = 0;
    if (o->separator != nullptr) {
      e = UE2Control_setPosition(UE2Control_from(o->separator), x, y);
      if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(o->separator), &s, &h);
    }
    // Placed before x moves past the separator, because the button covers the separator as well.
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->button), x, y);
    x += s;
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->unselected), x, y);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->selected), x, y);
    if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(o->unselected), &uw, &uh);
    x += uw;
    if (g->columnCount > 0 && (i + 1) % g->columnCount == 0) {
      // The step down is the height of the unselected image of the row's last option.
      y += uh;
      x = x0;
    }
  }
  if (e == nullptr && g->end != nullptr) e = UE2Control_setPosition(UE2Control_from(g->end), x, y);
  return e;
}

// Each option's button goes in after its images, as it has to lie over them to take the touches.
// The panel is not remembered, so RadioGroup_removeFromPanel must be given the same one. A failure
// stops the loop and leaves the earlier controls in the panel.
UE2Error *RadioGroup_addToPanel(UE2Panel *panel, RadioGroup *g) {
  if (panel == nullptr || g == nullptr) return rgInvalid(g, "RadioGroup_addToPanel invalid params");
  UE2Error *e = nullptr;
  for (int32_t i = 0; e == nullptr && i < g->count; i++) {
    RadioGroupOption *o = &g->options[i];
    if (o->separator != nullptr) e = UE2Panel_addControl(panel, UE2Control_from(o->separator));
    if (e == nullptr) e = UE2Panel_addControl(panel, UE2Control_from(o->unselected));
    if (e == nullptr) e = UE2Panel_addControl(panel, UE2Control_from(o->selected));
    if (e == nullptr) e = UE2Panel_addControl(panel, UE2Control_from(o->button));
  }
  if (e == nullptr && g->end != nullptr) e = UE2Panel_addControl(panel, UE2Control_from(g->end));
  return e;
}

UE2Error *RadioGroup_removeFromPanel(UE2Panel *panel, RadioGroup *g) {
  if (panel == nullptr || g == nullptr) return rgInvalid(g, "RadioGroup_removeFromPanel invalid params");
  UE2Error *e = nullptr;
  // Stops at the first control that cannot be taken out, leaving that one and those after it in
  // the panel.
  for (int32_t i = 0; e == nullptr && i < g->count; i++) {
    RadioGroupOption *o = &g->options[i];
    if (o->separator != nullptr) e = UE2Panel_removeControl(panel, UE2Control_from(o->separator));
    if (e == nullptr) e = UE2Panel_removeControl(panel, UE2Control_from(o->unselected));
    if (e == nullptr) e = UE2Panel_removeControl(panel, UE2Control_from(o->selected));
    if (e == nullptr) e = UE2Panel_removeControl(panel, UE2Control_from(o->button));
  }
  if (e == nullptr && g->end != nullptr) e = UE2Panel_removeControl(panel, UE2Control_from(g->end));
  return e;
}

UE2Error *RadioGroup_destroy(RadioGroup *g) {
  if (g == nullptr) return nullptr;
  // Redraw is held when it can be; the controls go either way, so that a
  // refused hold never leaks the group.
  Blades_RedrawHold hold(g->application);
  // Drops the group's handles only: nothing here takes the controls out of the owner's panel,
  // which is the work of RadioGroup_removeFromPanel.
  for (int32_t i = 0; i < g->count; i++) {
    RadioGroupOption *o = &g->options[i];
    UE2Image_destroy(o->separator);
    UE2Image_destroy(o->unselected);
    UE2Image_destroy(o->selected);
    UE2Button_destroy(o->button);
  }
  Pal_Mem_free(g->options);
  UE2Image_destroy(g->end);
  Pal_Mem_free(g);
  return nullptr;
}
