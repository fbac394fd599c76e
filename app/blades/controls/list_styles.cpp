// List styles and list indent.
#include "app/blades/controls/list_styles.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

// Puts two controls over the text selection's style: a radio group for the list kind and a pair of
// buttons for the indent level. A choice by the user reaches a handler, which turns the option id
// into a style declaration and hands it to FormatStyle_apply. In the other direction, the
// setControls functions ask FormatStyle_query for the current style and update the options from
// the reply. The list kind is read afresh whenever no style is passed in, while the indent levels
// are cached in the record, with -1 meaning not yet read. Each record is also its widget's
// callback data, so the widget has to go before the record is freed.
struct ListOption {
  const char *unselected;
  const char *selected;
  int id;
};
const ListOption ListOptions[] = {
    {"blade-properties-list-none", "blade-properties-list-none-pressed", ListStyles_None},
    {"blade-properties-list-number", "blade-properties-list-number-pressed", ListStyles_Numbered},
    {"blade-properties-list-bullet", "blade-properties-list-bullet-pressed", ListStyles_Bulleted},
};

// data is the ListStyles record given to RadioGroup_create. An id outside the three options leaves
// declaration null, so nothing is written.
void listStyleHandler(RadioGroup *, int32_t optionId, void *data) {
  ListStyles *control = (ListStyles *)data;
  const char *declaration = optionId == ListStyles_None       ? "list-style-type:none"
                            : optionId == ListStyles_Numbered ? "list-style-type:decimal"
                            : optionId == ListStyles_Bulleted ? "list-style-type:disc"
                                                              : nullptr;
  if (control != nullptr && declaration != nullptr)
    UE2Error_report(FormatStyle_apply(control->application, declaration));
}

// The decimal number at the start of text (blanks skipped), held to the
// int range; 0 without digits.
int32_t leadingInt(const char *text) {
  char *end = nullptr;
  // strtoll saturates at the long long limits, so a number too long even for 64 bits still ends up
  // at the nearer int32_t limit below.
  long long v = strtoll(text, &end, 10);
  if (end == text) return 0;
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

// A level from the selection: the number after the reply's first ":", 0
// without one. Out-of-range numbers are held to the int range.
UE2Error *readLevel(UE2Application *application, const char *name, int32_t *level) {
  char *reply = nullptr;
  UE2Error *e = FormatStyle_query(application, name, &reply);
  // level is left untouched on failure, so a cached -1 stays -1 and the next
  // ListIndent_setControls tries the read again.
  if (e != nullptr) return e;
  // colon points into reply, so the number has to be parsed before reply is freed. A reply of
  // "-kelda-indent-current:3" gives 3; a null reply gives 0.
  const char *colon = reply != nullptr ? strchr(reply, ':') : nullptr;
  *level = colon != nullptr ? leadingInt(colon + 1) : 0;
  UE2Mem_free(reply);
  return nullptr;
}

void indentHandler(OptionGrid *, int optionId, void *data) {
  ListIndent *control = (ListIndent *)data;
  if (control == nullptr || (optionId != ListIndent_Decrease && optionId != ListIndent_Increase)) return;
  // The sum is made in 64 bits so that stepping past either int32_t limit can be detected and
  // dropped instead of overflowing. From level 2, Increase writes "-kelda-indent-current:3".
  int64_t level = (int64_t)control->currentLevel + (optionId == ListIndent_Decrease ? -1 : 1);
  if (level < INT32_MIN || level > INT32_MAX) return;
  // The longest result is 21 characters of name, the colon, 11 characters for -2147483648 and the
  // terminator, 34 bytes in all.
  char declaration[48];
  snprintf(declaration, sizeof declaration, "%s:%d", "-kelda-indent-current", (int)level);
  UE2Error_report(FormatStyle_apply(control->application, declaration));
  // Forgetting the level makes ListIndent_setControls query it again, so the buttons follow what
  // the selection reports after the write and not the number computed here. The maximum is kept
  // from its earlier read.
  control->currentLevel = -1;
  UE2Error_report(ListIndent_setControls(control, nullptr));
}

} // namespace

// The record is zeroed first, so when a later step fails ListStyles_destroy can take it half
// built. *out is set only once all options are in, and stays null on failure.
UE2Error *ListStyles_create(UE2Application *application, int look, ListStyles **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr || look < 0 || look > 2)
    return Blades_error(application, "ListStyles_create invalid params");
  ListStyles *control = (ListStyles *)Pal_Mem_calloc(1, sizeof(ListStyles));
  if (control == nullptr) return Widget_memoryError(application, "ListStyles_create calloc failed");
  control->application = application;
  // Only look 0 passes a true flag here; looks 1 and 2 build the same group.
  UE2Error *e = RadioGroup_create(application, look == 0, listStyleHandler, control, &control->radioGroup);
  for (const ListOption &o : ListOptions) {
    // Also catches a failed RadioGroup_create, so no option is added to a group that was not made.
    if (e != nullptr) break;
    e = RadioGroup_addOption(control->radioGroup, o.unselected, o.selected, o.id);
  }
  if (e != nullptr) {
    ListStyles_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

// An empty reply, or a value other than the three tested, counts as no list. The tests include the
// colon, so "list-style-type:decimal" gives ListStyles_Numbered but a bare "decimal" gives
// ListStyles_None.
UE2Error *ListStyles_getControlsStyle(UE2Application *application, const char *style, int *code) {
  if (application == nullptr || code == nullptr) return Blades_error(application, "ListStyles_getControlsStyle invalid params");
  *code = ListStyles_None;
  char *reply = nullptr;
  if (style == nullptr) {
    UE2Error *e = FormatStyle_query(application, "list-style-type", &reply);
    if (e != nullptr) return e;
    if (reply == nullptr || reply[0] == 0) {
      UE2Mem_free(reply);
      return nullptr;
    }
    // style now borrows reply's memory, so reply can be freed only after the tests below. When the
    // caller supplied style, reply is still null and the caller's string is not freed.
    style = reply;
  }
  if (strstr(style, ":none") != nullptr) *code = ListStyles_None;
  else if (strstr(style, ":disc") != nullptr) *code = ListStyles_Bulleted;
  else if (strstr(style, ":decimal") != nullptr) *code = ListStyles_Numbered;
  UE2Mem_free(reply);
  return nullptr;
}

UE2Error *ListStyles_setControls(ListStyles *control, const char *style) {
  if (control == nullptr) return Blades_error(nullptr, "ListStyles_setControls invalid params");
  int code = 0;
  UE2Error *e = ListStyles_getControlsStyle(control->application, style, &code);
  // The list codes are the option ids themselves, so code needs no mapping. If the query failed,
  // the shown choice stays as it was.
  if (e == nullptr) e = RadioGroup_selectOption(control->radioGroup, code);
  return e;
}

UE2Error *ListStyles_enable(ListStyles *control, int enable) {
  if (control == nullptr) return Blades_error(nullptr, "ListStyles_enable invalid params");
  // A record without its group gets an error of its own here instead of passing null on to
  // RadioGroup_enable.
  if (control->radioGroup == nullptr) return Blades_error(control->application, "ListStyles_enable not done for options");
  return RadioGroup_enable(control->radioGroup, enable);
}

// Either argument may be the null one, so the application for the error is taken from control only
// when there is a control.
UE2Error *ListStyles_addToPanel(UE2Panel *panel, ListStyles *control) {
  if (panel == nullptr || control == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "ListStyles_addToPanel invalid params");
  return RadioGroup_addToPanel(panel, control->radioGroup);
}

UE2Error *ListStyles_removeFromPanel(UE2Panel *panel, ListStyles *control) {
  if (panel == nullptr || control == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "ListStyles_removeFromPanel invalid params");
  return RadioGroup_removeFromPanel(panel, control->radioGroup);
}

UE2Error *ListStyles_setPosition(ListStyles *control, int32_t x, int32_t y) {
  if (control == nullptr) return Blades_error(nullptr, "ListStyles_setPosition invalid params");
  return RadioGroup_setPosition(control->radioGroup, x, y);
}

UE2Error *ListStyles_getDimensions(ListStyles *control, int32_t *width, int32_t *height) {
  if (control == nullptr || width == nullptr || height == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "ListStyles_getDimensions invalid params");
  return RadioGroup_getDimensions(control->radioGroup, width, height);
}

void ListStyles_destroy(ListStyles *control) {
  if (control == nullptr) return;
  {
    // The inner braces end the hold's lifetime before the record is freed. The group goes first
    // because it was given control as its callback data.
    Blades_RedrawHold hold(control->application);
    UE2Error_report(RadioGroup_destroy(control->radioGroup));
    control->radioGroup = nullptr;
  }
  Pal_Mem_free(control);
}

UE2Error *ListIndent_create(UE2Application *application, int look, ListIndent **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "ListIndent_create invalid params");
  ListIndent *control = (ListIndent *)Pal_Mem_calloc(1, sizeof(ListIndent));
  if (control == nullptr) return Widget_memoryError(application, "ListIndent_create calloc failed");
  control->application = application;
  // The zeros from calloc would pass for levels already read, so both are set to -1 to make the
  // first ListIndent_setControls query them.
  control->currentLevel = control->maximumLevel = -1;
  const int contextual = look == 1;
  UE2Error *e = OptionGrid_create(application, indentHandler, nullptr, nullptr, nullptr, nullptr, contextual ? 4 : 1,
                                  control, &control->optionGrid);
  if (e == nullptr)
    e = OptionGrid_addOption(control->optionGrid, "blade-properties-indent-left", 0, ListIndent_Decrease,
                             contextual ? 8 : 0);
  if (e == nullptr)
    e = OptionGrid_addOption(control->optionGrid, "blade-properties-indent-right", 0, ListIndent_Increase, 0);
  // Runs after both options have been added, and only for the looks other than 1.
  if (e == nullptr && !contextual) e = OptionGrid_resetDimensions(control->optionGrid);
  if (e != nullptr) {
    ListIndent_destroy(control);
    return e;
  }
  *out = control;
  return nullptr;
}

// Decrease needs a level above 0 and Increase a level below the maximum: level 0 of 8 enables only
// Increase, level 8 of 8 only Decrease, and 0 of 0 neither. If a read fails, the buttons keep
// their state, but a level already read stays cached.
UE2Error *ListIndent_setControls(ListIndent *control, const char *) {
  if (control == nullptr) return Blades_error(nullptr, "ListIndent_setControls invalid params");
  UE2Error *e = nullptr;
  if (control->currentLevel == -1) e = readLevel(control->application, "-kelda-indent-current", &control->currentLevel);
  if (e == nullptr && control->maximumLevel == -1)
    e = readLevel(control->application, "-kelda-indent-max", &control->maximumLevel);
  if (e != nullptr) return e;
  e = OptionGrid_enableOption(control->optionGrid, ListIndent_Decrease, control->currentLevel > 0);
  if (e == nullptr)
    e = OptionGrid_enableOption(control->optionGrid, ListIndent_Increase, control->currentLevel < control->maximumLevel);
  return e;
}

// Enabling does not force both buttons on, since the levels still decide. Disabling leaves the
// cached levels alone, so a later enable reuses them without a new query.
UE2Error *ListIndent_enable(ListIndent *control, int enable) {
  if (control == nullptr) return Blades_error(nullptr, "ListIndent_enable invalid params");
  if (enable) return ListIndent_setControls(control, nullptr);
  UE2Error *e = OptionGrid_enableOption(control->optionGrid, ListIndent_Decrease, 0);
  if (e == nullptr) e = OptionGrid_enableOption(control->optionGrid, ListIndent_Increase, 0);
  return e;
}

UE2Error *ListIndent_addToPanel(UE2Panel *panel, ListIndent *control) {
  if (panel == nullptr || control == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "ListIndent_addToPanel invalid params");
  return OptionGrid_addToPanel(panel, control->optionGrid);
}

UE2Error *ListIndent_removeFromPanel(UE2Panel *panel, ListIndent *control) {
  if (panel == nullptr || control == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "ListIndent_removeFromPanel invalid params");
  return OptionGrid_removeFromPanel(panel, control->optionGrid);
}

UE2Error *ListIndent_setPosition(ListIndent *control, int32_t x, int32_t y) {
  if (control == nullptr) return Blades_error(nullptr, "ListIndent_setPosition invalid params");
  return OptionGrid_setPosition(control->optionGrid, x, y);
}

UE2Error *ListIndent_getDimensions(ListIndent *control, int32_t *width, int32_t *height) {
  if (control == nullptr || width == nullptr || height == nullptr)
    return Blades_error(control != nullptr ? control->application : nullptr, "ListIndent_getDimensions invalid params");
  // The grid fills int variables, which are then copied to the int32_t results. Starting from zero
  // keeps the results defined even when the call fails, as they are stored before the error is
  // returned.
  int w = 0, h = 0;
  UE2Error *e = OptionGrid_getDimensions(control->optionGrid, &w, &h);
  *width = w, *height = h;
  return e;
}

void ListIndent_destroy(ListIndent *control) {
  if (control == nullptr) return;
  {
    // As in ListStyles_destroy, the hold ends and the grid is destroyed before the record goes,
    // because the grid was given control as its callback data. ListIndent_create also comes here
    // when building fails partway.
    Blades_RedrawHold hold(control->application);
    OptionGrid_destroy(control->optionGrid);
    control->optionGrid = nullptr;
  }
  Pal_Mem_free(control);
}
