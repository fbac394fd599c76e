// The application's dialogs (see fileviewer_dialog.h). Each dialog is a
// resource dialog of "fileviewer-dialog.rsc" (IDs below 1014) or
// "fileviewer.rsc": a panel whose controls 1 to 3 are the button
// containers (each holding its button of the same ID) and 4 the message
// area (its control 1 the message text, 2 and 3 the marks of kinds 12
// and 11).
#include "app/fileviewer/chrome/fileviewer_dialog.h"

#include <string.h>

#include "app/blades/popups/resource_dialog.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

UE2FileViewerApp *recordOf(UE2Application *application) {
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

// The button slots: 140 wide with 16 between, counted from the right edge.
const int ButtonSlot = 156;

// The default buttons of a type: the text IDs of buttons 1 to 3 (0: none).
void defaultButtons(int type, int ids[3]) {
  ids[0] = ids[1] = ids[2] = 0;
  switch (type) {
  case 1: ids[0] = 1; break;
  case 2: ids[0] = 2; break;
  case 3: case 9: case 10: case 4: ids[0] = 1; ids[1] = 2; break;
  // Yes and No for the yes/no questions; Save and Don't save are the
  // close question's (type 7).
  case 5: case 6: ids[0] = 5; ids[1] = 6; break;
  case 7: ids[0] = 3; ids[1] = 4; ids[2] = 2; break;
  case 8: ids[0] = 7; ids[1] = 8; break;
  default: break;
  }
}

UE2Control *childOf(UE2Control *container, int32_t id) {
  UE2Control *c = nullptr;
  UE2Panel *panel = container != nullptr ? UE2Panel_fromControl(container, 0) : nullptr;
  if (panel != nullptr) UE2Error_report(UE2Panel_getControl(panel, id, &c));
  return c;
}

// Return in the entry field answers as the first button (OK) does. The
// handler is filtered to the Return keys, so every other key the field
// passes on (back, search) still reaches the dialog's owners.
void entryKeyHandler(uintptr_t, uintptr_t, uintptr_t key, uintptr_t released, uintptr_t, void *data) {
  UE2FileViewerDialog *d = (UE2FileViewerDialog *)data;
  if (d == nullptr || (key != 0x0A && key != 0xFFFF0D) || released || d->hidden || d->answering) return;
  UE2FileViewerDialog_answer(d, 1);
}

// Types 9 and 10 take a typed answer: a field under the message, as wide
// as the message and in its font. This resource's button containers stand
// in a row under the message, so the panel grows upwards by the field's
// row and the buttons move down under the field.
UE2Error *addEntryField(UE2FileViewerDialog *d, UE2TextField *message) {
  const int32_t Row = 60;
  int32_t mx = 0, my = 0, mw = 0, mh = 0;
  UE2Font *font = nullptr;
  if (message != nullptr) {
    UE2Error_report(UE2Control_getPosition((UE2Control *)message, &mx, &my));
    UE2Error_report(UE2Control_getDimensions((UE2Control *)message, &mw, &mh));
    UE2Error_report(UE2TextField_getFont(message, &font));
  }
  UE2TextField *field = nullptr;
  UE2Error *e = UE2TextField_create(d->application, "blade-input-box-formula-textfield", 5, mx, my + mh, &field);
  if (e == nullptr && font != nullptr) e = UE2TextField_setFont(field, font);
  if (e == nullptr) e = UE2TextField_setDimensions(field, mw, 50);
  if (e == nullptr) e = UE2TextField_setEditMode(field, 1);
  if (e == nullptr) e = UE2TextField_setTapCaretMode(field, 1);
  // One line: Return answers rather than breaking the line.
  if (e == nullptr) e = UE2TextField_setMultiline(field, 0);
  if (e == nullptr) e = UE2TextField_setAutoScrollMode(field, 1);
  if (e == nullptr && d->type == 10) e = UE2TextField_setPasswordMode(field, 1);
  if (e == nullptr && d->text != nullptr) e = UE2TextField_setText(field, d->text);
  if (e == nullptr) e = UE2Panel_addControl(d->panel, (UE2Control *)field);
  if (e == nullptr) e = UE2Control_setOnKeyHandler((UE2Control *)field, entryKeyHandler, d);
  if (e == nullptr)
    e = UE2Control_setKeyFilters((UE2Control *)field, 1, 0x0A, 1, 0xFFFF0D, UE2Control_KeyFilterEnd);
  UE2Font_destroy(font);
  if (e != nullptr) {
    UE2Control_destroy((UE2Control *)field);
    return e;
  }
  d->entryField = field;
  int32_t px = 0, py = 0, pw = 0, ph = 0;
  UE2Error_report(UE2Panel_getPosition(d->panel, &px, &py));
  UE2Error_report(UE2Panel_getDimensions(d->panel, &pw, &ph));
  UE2Error_report(UE2Panel_setDimensions(d->panel, pw, ph + Row));
  UE2Error_report(UE2Panel_setPosition(d->panel, px, py - Row));
  for (int32_t id = 1; id <= 4; id++) {
    UE2Control *child = childOf((UE2Control *)d->panel, id);
    int32_t cx = 0, cy = 0;
    // The buttons go down under the field; the message area stays.
    if (id <= 3 && child != nullptr && UE2Control_getPosition(child, &cx, &cy) == nullptr)
      UE2Error_report(UE2Control_setPosition(child, cx, cy + Row));
    UE2Control_destroy(child);
  }
  // Keys typed go to the field.
  UE2Error_report(UE2Control_setFocus((UE2Control *)field));
  return nullptr;
}

void destroyDialog(UE2FileViewerDialog *d) {
  UE2FileViewerDialog **slot = d->slot;
  Pal_Mem_free(d->text);
  for (void *&b : d->buttons) {
    UE2Control_destroy((UE2Control *)b);
    b = nullptr;
  }
  UE2Control_destroy((UE2Control *)d->message);
  d->message = nullptr;
  UE2Control_destroy((UE2Control *)d->entryField);
  d->entryField = nullptr;
  if (d->panel != nullptr) ResourceDialog_close(d->application, d->panel);
  d->panel = nullptr;
  if (d->parentPanel != nullptr && d->modalCover != nullptr)
    UE2Error_report(UE2Panel_removeControl(d->parentPanel, (UE2Control *)d->modalCover));
  UE2Panel_destroy(d->modalCover);
  if (slot != nullptr && *slot == d) *slot = nullptr;
  Pal_Mem_free(d);
}

// A button of the dialog was pressed: it is disabled and answers.
void buttonPressed(UE2Application *, UE2Panel *, UE2Control *control, int32_t id, const ResourceDialog_Event *event,
                   void *data) {
  UE2FileViewerDialog **slot = (UE2FileViewerDialog **)data;
  UE2FileViewerDialog *d = slot != nullptr ? *slot : nullptr;
  if (d == nullptr || event->kind != ResourceDialog_ButtonPressed || id < 1 || id > 3) return;
  UE2Error_report(UE2Control_setEnabled(control, 0));
  UE2FileViewerDialog_answer(d, id);
}

// Takes the dialog down now, or once the answer being given has returned.
void takeDown(UE2FileViewerDialog *d) {
  if (d->answering) {
    d->closeAsked = 1;
    return;
  }
  destroyDialog(d);
}

// Lays the dialog out for a screen of width x height: the error sheet at
// the bottom across the screen, its buttons keeping to the right edge; the
// warning strip under the top bar (at the top while the bar is hidden) 10
// in from the sides, its first button covering the whole strip so that a
// tap anywhere on it answers.
UE2Error *layOut(UE2FileViewerDialog *d, int32_t width, int32_t height) {
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(d->panel, &w, &h);
  int32_t pw = d->modal ? width : width - 20;
  if (e == nullptr) e = UE2Panel_setDimensions(d->panel, pw, h);
  if (e == nullptr)
    e = d->modal ? UE2Panel_setPosition(d->panel, 0, height - h)
                 : UE2Panel_setPosition(d->panel, 10, UE2FileViewerDialog_warningTop(recordOf(d->application)));
  for (int i = 1; i <= 3 && e == nullptr; i++) {
    UE2Control *container = childOf((UE2Control *)d->panel, i);
    if (container == nullptr) continue;
    if (d->modal) {
      int32_t x = 0, y = 0;
      e = UE2Control_getPosition(container, &x, &y);
      if (e == nullptr) e = UE2Control_setPosition(container, pw - i * ButtonSlot, y);
    } else if (i == 1) {
      UE2Control *button = childOf(container, 1);
      e = UE2Control_setPosition(container, 0, 0);
      if (e == nullptr) e = UE2Control_setDimensions(container, pw, h);
      if (e == nullptr && button != nullptr) e = UE2Control_setPosition(button, 0, 0);
      if (e == nullptr && button != nullptr) e = UE2Control_setDimensions(button, pw, h);
      UE2Control_destroy(button);
    }
    UE2Control_destroy(container);
  }
  UE2Control *area = childOf((UE2Control *)d->panel, 4);
  if (e == nullptr && area != nullptr) {
    int32_t aw = 0, ah = 0, ax = 0, ay = 0;
    e = UE2Control_getDimensions(area, &aw, &ah);
    if (e == nullptr) e = UE2Control_getPosition(area, &ax, &ay);
    int32_t room = pw - 2 * ax;
    if (e == nullptr) e = UE2Control_setDimensions(area, room > 0 ? room : 0, ah);
    if (e == nullptr && d->message != nullptr)
      e = UE2Control_setDimensions((UE2Control *)d->message, room - 14 > 0 ? room - 14 : 0, ah);
  }
  UE2Control_destroy(area);
  return e;
}

} // namespace

int32_t UE2FileViewerDialog_warningTop(const UE2FileViewerApp *app) {
  return app != nullptr && app->topBarShown ? UE2FileViewerApp_topBarHeight(app) : 0;
}

void UE2FileViewerDialog_resourceOf(int kind, int type, int *resourceId, int *modal) {
  int id = 1010, m = 1;
  if (type == 1 || type == 2) id = 1011;
  else if ((type >= 3 && type <= 6) || (type >= 8 && type <= 10)) id = 1012;
  else if (type == 7) id = 1013;
  else if (type == 1000) id = 1000;
  else if (type >= 1011 && type <= 1013) id = type;
  else m = kind != 12;
  *resourceId = id;
  *modal = m;
}

UE2Error *UE2FileViewerDialog_message(UE2Application *application, UE2Panel *parent, int kind, int type, int stringId,
                                      const char *text, const char *, UE2FileViewerDialog_AnswerFn answerCallback,
                                      UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = recordOf(application);
  if (slot == nullptr || application == nullptr)
    return UE2Error_create(nullptr, 4, UE2Error_BadArgument, "UE2FileViewerDialog_message invalid params", nullptr);
  UE2FileViewerDialog *old = *slot;
  if (old != nullptr) {
    bool same = !old->hidden && old->kind == kind && old->type == type && old->stringId == stringId &&
                ((old->text == nullptr && text == nullptr) ||
                 (old->text != nullptr && text != nullptr && strcmp(old->text, text) == 0));
    if (same) return nullptr;
    UE2FileViewerDialog_close(application, slot);
  }
  UE2FileViewerDialog *d = (UE2FileViewerDialog *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr)
    return UE2Error_create(application->client, 4, 1, "UE2FileViewerDialog_create calloc failed", nullptr);
  UE2FileViewerDialog_resourceOf(kind, type, &d->resourceId, &d->modal);
  d->kind = kind;
  d->type = type;
  d->stringId = stringId > 0 ? stringId : -1;
  d->text = text != nullptr ? (char *)Pal_Mem_malloc(strlen(text) + 1) : nullptr;
  if (d->text != nullptr) strcpy(d->text, text);
  d->answerCallback = answerCallback;
  d->slot = slot;
  d->application = application;
  d->parentPanel = parent != nullptr ? parent : app != nullptr ? (UE2Panel *)app->blades.mainWindow : nullptr;
  *slot = d;
  int W = app != nullptr ? app->blades.screenWidth : 0, H = app != nullptr ? app->blades.screenHeight : 0;
  int activeH = app != nullptr && app->activeHeight > 0 ? app->activeHeight : H;
  UE2Error *e = nullptr;
  if (d->modal) {
    e = UE2Panel_create(application, nullptr, 0, 0, 0, &d->modalCover);
    if (e == nullptr) e = UE2Panel_setDimensions(d->modalCover, W, H);
    if (e == nullptr) e = UE2Panel_setBackgroundProperties(d->modalCover, 1, 0x000000, 2, 80, 0);
    if (e == nullptr && d->parentPanel != nullptr) e = UE2Panel_addControl(d->parentPanel, (UE2Control *)d->modalCover);
  }
  // Without a parent there is nowhere to show a panel: the record alone
  // takes the answers.
  if (e == nullptr && d->resourceId != 1000 && d->parentPanel != nullptr) {
    const char *file = d->resourceId < 1014 ? "fileviewer-dialog.rsc" : "fileviewer.rsc";
    e = ResourceDialog_create(application, file, d->resourceId, d->parentPanel, buttonPressed, nullptr, slot,
                              &d->panel);
    if (e == nullptr) {
      UE2Control *area = childOf((UE2Control *)d->panel, 4);
      d->message = childOf(area, 1);
      UE2Control *mark = childOf(area, kind == 11 ? 3 : 2);
      if (mark != nullptr) UE2Error_report(UE2Control_setVisible(mark, 1));
      UE2Control_destroy(mark);
      UE2Control_destroy(area);
      for (int i = 0; i < 3; i++) {
        UE2Control *container = childOf((UE2Control *)d->panel, i + 1);
        d->buttons[i] = childOf(container, i + 1);
        UE2Control_destroy(container);
      }
      e = layOut(d, W, activeH);
    }
    UE2TextField *message = d->message != nullptr ? UE2TextField_fromControl((UE2Control *)d->message, 0) : nullptr;
    if (e == nullptr && message != nullptr) {
      // A text the field cannot take leaves the message blank.
      if (d->stringId > 0)
        UE2Error_report(UE2TextField_setTextFromResourceId(message, d->stringId));
      else if (d->text != nullptr)
        UE2Error_report(UE2TextField_setText(message, d->text));
    }
    if (e == nullptr && (type == 9 || type == 10) && d->panel != nullptr) e = addEntryField(d, message);
    for (int i = 1; i <= 3 && e == nullptr; i++) e = UE2FileViewerDialog_setButton(application, d, i, -1, -1, nullptr);
  }
  if (e != nullptr) {
    destroyDialog(d);
    return e;
  }
  return nullptr;
}

UE2Error *UE2FileViewerDialog_setButton(UE2Application *application, UE2FileViewerDialog *d, int index, int style,
                                        int textId, const char *text) {
  if (d == nullptr || d->panel == nullptr || index < 1 || index > 3) return nullptr;
  int ids[3];
  defaultButtons(d->type, ids);
  int id = textId > 0 ? textId : ids[index - 1];
  if (id == 0 && text == nullptr) return nullptr;
  UE2Button *button = d->buttons[index - 1] != nullptr ? UE2Button_fromControl((UE2Control *)d->buttons[index - 1], 0)
                                                       : nullptr;
  if (button == nullptr) return nullptr;
  UE2Error *e = nullptr;
  // The default button keeps the plain style; the others are negative.
  int defaultIndex = d->type == 4 || d->type == 6 ? 2 : 1;
  int s = style != -1 ? style : index == defaultIndex ? 2 : 1;
  uint32_t colour = s == 2 ? 0x2E7D32 : s == 3 ? 0xE65100 : 0x757575;
  if (e == nullptr) e = UE2Button_setBackgroundProperties(button, 1, colour, 2, 255, 0);
  if (e == nullptr) {
    char *resourceText = nullptr;
    if (text == nullptr && id > 0) UE2Error_report(UE2Application_getResourceString(application, id, &resourceText));
    UE2Error_report(UE2Button_setText(button, text != nullptr ? text : resourceText != nullptr ? resourceText : ""));
    UE2Mem_free(resourceText);
  }
  return e;
}

void UE2FileViewerDialog_answer(UE2FileViewerDialog *d, int answer) {
  if (d == nullptr) return;
  d->answering = 1;
  if (d->answerCallback != nullptr)
    d->answerCallback(d->application, d->panel, nullptr, answer, nullptr, d->slot);
  else
    UE2FileViewerDialog_hide(d->application, d->slot);
  d->answering = 0;
  if (d->closeAsked) destroyDialog(d);
}

void UE2FileViewerDialog_dismiss(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr || (*slot)->answerCallback == nullptr) return;
  UE2FileViewerDialog_answer(*slot, UE2FileViewerDialog_BackAnswer);
}

void UE2FileViewerDialog_hide(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2FileViewerDialog *d = *slot;
  d->hidden = 1;
  if (d->panel != nullptr) UE2Error_report(UE2Panel_setVisible(d->panel, 0));
  if (d->modalCover != nullptr) UE2Error_report(UE2Panel_setVisible(d->modalCover, 0));
  takeDown(d);
}

void UE2FileViewerDialog_hideModal(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2FileViewerDialog *d = *slot;
  d->hidden = 1;
  if (d->panel != nullptr) UE2Error_report(UE2Panel_setVisible(d->panel, 0));
}

void UE2FileViewerDialog_close(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  takeDown(*slot);
}

int UE2FileViewerDialog_getHidingState(UE2FileViewerDialog *d) { return d != nullptr ? d->hidden : 0; }

UE2Error *UE2FileViewerDialog_getType(void *, UE2FileViewerDialog *d, int *out) {
  if (d != nullptr && out != nullptr) *out = d->resourceId;
  return nullptr;
}

UE2Error *UE2FileViewerDialog_resize(UE2Application *application, UE2FileViewerDialog **slot, int width, int height,
                                     int) {
  UE2FileViewerDialog *d = slot != nullptr ? *slot : nullptr;
  if (d == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewerDialog_resizeError invalid params", nullptr);
  if (d->modalCover != nullptr) UE2Error_report(UE2Panel_setDimensions(d->modalCover, width, height));
  // A dialog on its way out stays hidden.
  if (d->panel == nullptr || d->hidden) return nullptr;
  UE2Error *e = layOut(d, width, height);
  if (e == nullptr) e = UE2Panel_setVisible(d->panel, 1);
  return e;
}

UE2Error *UE2FileViewerDialog_move(UE2Application *, UE2FileViewerDialog **slot, int, int height, int) {
  UE2FileViewerDialog *d = slot != nullptr ? *slot : nullptr;
  if (d == nullptr || d->hidden || d->panel == nullptr) return nullptr;
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error *e = UE2Panel_getPosition(d->panel, &x, &y);
  if (e == nullptr) e = UE2Panel_getDimensions(d->panel, &w, &h);
  if (e == nullptr) e = UE2Panel_setPosition(d->panel, x, height - h);
  return e;
}

UE2Error *UE2FileViewerDialog_adaptToScreenMode(UE2Application *application, UE2FileViewerDialog **slot, int) {
  if (slot == nullptr || *slot == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewerDialog_adaptToScreenMode invalid params", nullptr);
  // The greyed look of the presenting mode is not drawn yet.
  return nullptr;
}

UE2Error *UE2FileViewerDialog_getText(UE2Application *application, UE2FileViewerDialog **slot, char **text) {
  if (text != nullptr) *text = nullptr;
  if (slot == nullptr || *slot == nullptr || text == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument,
                           "UE2FileViewerDialog_getText invalid params", nullptr);
  // The typed answer; without an entry field the text the dialog was given.
  if ((*slot)->entryField != nullptr) return UE2TextField_getText((*slot)->entryField, text);
  if ((*slot)->text != nullptr) *text = UE2String_duplicate((*slot)->text);
  return nullptr;
}
