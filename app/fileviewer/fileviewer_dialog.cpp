// The application's dialogs (see fileviewer_dialog.h). The dialogs are built
// in code from the description of their resource dialogs: a panel, the
// message text (control 4) and up to three buttons (controls 1 to 3).
#include "app/fileviewer/fileviewer_dialog.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/ue2_label.h"
#include "ui/ue2/ue2_button.h"
#include "ui/ue2/ue2_members.h"
#include "ui/ue2/ue2_panel.h"

namespace {

// Errors are objects the receiver must destroy. This is for steps the dialog can do without: the
// failure is dropped and the work goes on.
void dismissError(UE2Error *e) {
  if (e != nullptr) UE2Error_destroy(e);
}

// The record is the application's user data. It stays null for a null application, so callers test
// the result before reading a size or the main window from it.
UE2FileViewerApp *recordOf(UE2Application *application) {
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

// The modal sheet is 150 high. The strip's height is derived instead: one button with a margin
// above and below, 44 + 2 * 16 = 76.
const int ButtonWidth = 140, ButtonHeight = 44, SheetHeight = 150, Margin = 16;

// The default buttons of a type: the text IDs of buttons 1 to 3 (0: none).
void defaultButtons(int type, int ids[3]) {
  // Cleared first, so that a type without a case, such as 1000 or 1011, ends up with no default
  // button at all.
  ids[0] = ids[1] = ids[2] = 0;
  switch (type) {
  case 1: ids[0] = 1; break;
  case 2: ids[0] = 2; break;
  case 3: case 9: case 10: case 4: ids[0] = 1; ids[1] = 2; break;
  case 5: case 6: ids[0] = 3; ids[1] = 4; break;
  case 7: ids[0] = 3; ids[1] = 4; ids[2] = 2; break;
  case 8: ids[0] = 7; ids[1] = 8; break;
  default: break;
  }
}

// Frees the dialog and all it owns, and may run on a half-built one, since fields not yet reached
// are still null from the calloc. The panel and cover are taken out of the parent before they are
// destroyed, so the parent keeps no pointer to them. No caller may touch d afterwards.
void destroyDialog(UE2FileViewerDialog *d) {
  UE2FileViewerDialog **slot = d->slot;
  Pal_Mem_free(d->text);
  for (void *&b : d->buttons) {
    UE2Button_destroy((UE2Button *)b);
    b = nullptr;
  }
  UE2Label_destroy((UE2Label *)d->message);
  if (d->parentPanel != nullptr) {
    if (d->panel != nullptr) dismissError(UE2Panel_removeControl(d->parentPanel, (UE2Control *)d->panel));
    if (d->modalCover != nullptr) dismissError(UE2Panel_removeControl(d->parentPanel, (UE2Control *)d->modalCover));
  }
  UE2Panel_destroy(d->panel);
  UE2Panel_destroy(d->modalCover);
  // The slot may already hold a newer dialog, when this one was replaced from within its own
  // answer. Clearing it without the test would lose the newer dialog.
  if (slot != nullptr && *slot == d) *slot = nullptr;
  Pal_Mem_free(d);
}

// Mouse handler shared by the buttons; data is the dialog that UE2FileViewerDialog_setButton
// registered. The pressed control is found by its pointer, and its place gives the answer: a match
// at buttons[1] answers 2.
void buttonPressed(uintptr_t, uintptr_t control, uintptr_t, uintptr_t, void *data) {
  UE2FileViewerDialog *d = (UE2FileViewerDialog *)data;
  for (int i = 0; i < 3; i++)
    if (d->buttons[i] == (void *)control) {
      // This has to come before the answer, because the answer may destroy the dialog together
      // with this button. For the same reason the loop returns straight after it.
      dismissError(UE2Button_setEnabled((UE2Button *)control, 0));
      UE2FileViewerDialog_answer(d, i + 1);
      return;
    }
}

// Takes the dialog down now, or once the answer being given has returned.
void takeDown(UE2FileViewerDialog *d) {
  // UE2FileViewerDialog_answer still uses d after its callback returns, so a dialog that is
  // answering is only marked here, and the answer destroys it at its end.
  if (d->answering) {
    d->closeAsked = 1;
    return;
  }
  destroyDialog(d);
}

} // namespace

// Maps a message type to its resource dialog and tells whether it blocks the window. Type 5 gives
// 1012 and modal. A type outside the listed ranges keeps 1010, and only there does the kind
// matter: kind 12 gives the non-modal strip, any other kind a modal sheet.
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

// Shows a message and keeps its dialog in *slot, replacing the one there. Null means success, also
// when the same message is already up. The slot's address is stored in the dialog and written when
// it is destroyed, so the slot must outlive the dialog. On failure the slot is null again and the
// caller owns the error.
UE2Error *UE2FileViewerDialog_message(UE2Application *application, UE2Panel *parent, int kind, int type, int stringId,
                                      const char *text, const char *, UE2FileViewerDialog_AnswerFn answerCallback,
                                      UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = recordOf(application);
  if (slot == nullptr || application == nullptr)
    return UE2Error_create(nullptr, 4, 0x10000003, "UE2FileViewerDialog_message invalid params", nullptr);
  UE2FileViewerDialog *old = *slot;
  if (old != nullptr) {
    // A repeated message leaves the open dialog alone, with its buttons as they are. A hidden
    // dialog never counts as the same, so its message is built anew. Two null texts match, but
    // null and an empty text do not.
    bool same = !old->hidden && old->kind == kind && old->type == type && old->stringId == stringId &&
                ((old->text == nullptr && text == nullptr) ||
                 (old->text != nullptr && text != nullptr && strcmp(old->text, text) == 0));
    if (same) return nullptr;
    // If this runs inside the old dialog's answer callback, the old one is only marked for
    // closing. It then lives beside the new dialog until its answer returns.
    UE2FileViewerDialog_close(application, slot);
  }
  // Zeroed memory matters here: destroyDialog reads these pointers if a later step fails.
  UE2FileViewerDialog *d = (UE2FileViewerDialog *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr)
    return UE2Error_create(application->client, 4, 1, "UE2FileViewerDialog_create calloc failed", nullptr);
  UE2FileViewerDialog_resourceOf(kind, type, &d->resourceId, &d->modal);
  d->kind = kind;
  d->type = type;
  d->stringId = stringId > 0 ? stringId : -1;
  // The dialog keeps its own copy, so the caller may free its text after the call. If the copy
  // cannot be allocated the dialog is still shown, with the resource string or a blank message.
  d->text = text != nullptr ? (char *)Pal_Mem_malloc(strlen(text) + 1) : nullptr;
  if (d->text != nullptr) strcpy(d->text, text);
  d->answerCallback = answerCallback;
  d->slot = slot;
  d->application = application;
  // Without a given parent the main window is used. With neither, the panels are still created but
  // are attached to nothing.
  d->parentPanel = parent != nullptr ? parent : app != nullptr ? (UE2Panel *)app->mainWindow : nullptr;
  *slot = d;
  int W = app != nullptr ? app->screenWidth : 0, H = app != nullptr ? app->screenHeight : 0;
  // An active height of 0 or less counts as not set, and the whole screen height is used.
  int activeH = app != nullptr && app->activeHeight > 0 ? app->activeHeight : H;
  UE2Error *e = nullptr;
  // The cover spans the screen and joins the parent before the panel does. From here on each step
  // runs only while e is null, so the first error skips the rest and reaches the cleanup below.
  if (d->modal) {
    e = UE2Panel_create(application, nullptr, 0, 0, 0, &d->modalCover);
    if (e == nullptr) e = UE2Panel_setDimensions(d->modalCover, W, H);
    if (e == nullptr) e = UE2Panel_setBackgroundProperties(d->modalCover, 1, 0x000000, 2, 80, 0);
    if (e == nullptr && d->parentPanel != nullptr) e = UE2Panel_addControl(d->parentPanel, (UE2Control *)d->modalCover);
  }
  // Resource 1000 has a cover but no panel, message or buttons, which is why the other functions
  // test d->panel before using it.
  if (e == nullptr && d->resourceId != 1000) {
    // The error sheet sits at the bottom of the active rectangle at full
    // width; the warning strip drops from the top, 10 pixels in from the
    // sides.
    int w = d->modal ? W : W - 20, h = d->modal ? SheetHeight : ButtonHeight + 2 * Margin;
    // With a width of 1920 and an active height of 1000, the sheet is 1920 by 150 at (0, 850) and
    // the strip 1900 by 76 at (10, 0).
    int x = d->modal ? 0 : 10, y = d->modal ? activeH - h : 0;
    e = UE2Panel_create(application, nullptr, d->resourceId, x, y, &d->panel);
    if (e == nullptr) e = UE2Panel_setDimensions(d->panel, w, h);
    if (e == nullptr)
      e = UE2Panel_setBackgroundProperties(d->panel, 1, d->modal ? 0xF2F2F2 : 0xFFF3C4, 2, 255, 0);
    UE2Label *message = nullptr;
    if (e == nullptr) e = UE2Label_create(application, nullptr, 4, Margin, Margin, &message);
    // Stored before the next step can fail, so that destroyDialog finds the label.
    d->message = message;
    if (e == nullptr) {
      char *resourceText = nullptr;
      // The resource string wins over the caller's text, and a failed lookup just falls back to
      // that text, then to an empty one. The string belongs to this function and is freed once the
      // label has been set.
      if (d->stringId > 0) dismissError(UE2Application_getResourceString(application, d->stringId, &resourceText));
      const char *shown = resourceText != nullptr ? resourceText : d->text != nullptr ? d->text : "";
      // A text the label cannot take leaves the message blank.
      dismissError(UE2Label_setText(message, shown));
      UE2Mem_free(resourceText);
    }
    // The strip has its button in the same row as the message, so the label gives up a button's
    // width: 1900 - 32 - 140 = 1728. On the sheet the buttons sit lower, and the label gets 1920 -
    // 32 = 1888.
    if (e == nullptr) e = UE2Label_setDimensions(message, w - 2 * Margin - (d->modal ? 0 : ButtonWidth), 40);
    if (e == nullptr) e = UE2Panel_addControl(d->panel, (UE2Control *)message);
    if (e == nullptr && d->parentPanel != nullptr) e = UE2Panel_addControl(d->parentPanel, (UE2Control *)d->panel);
    // The -1 values ask for the type's defaults. An index without a default text returns without
    // making a button, so type 1 gets one button and type 7 three.
    for (int i = 1; i <= 3 && e == nullptr; i++) e = UE2FileViewerDialog_setButton(application, d, i, -1, -1, nullptr);
  }
  if (e != nullptr) {
    destroyDialog(d);
    return e;
  }
  return nullptr;
}

// Creates button 1 to 3, or changes the one already there. A given text wins over textId, and
// textId over the type's default. A missing dialog or panel or an index out of range is ignored
// without an error.
UE2Error *UE2FileViewerDialog_setButton(UE2Application *application, UE2FileViewerDialog *d, int index, int style,
                                        int textId, const char *text) {
  if (d == nullptr || d->panel == nullptr || index < 1 || index > 3) return nullptr;
  int ids[3];
  defaultButtons(d->type, ids);
  int id = textId > 0 ? textId : ids[index - 1];
  // With nothing to write on it, no button is made, and an existing one stays as it was.
  if (id == 0 && text == nullptr) return nullptr;
  int32_t pw = 0, ph = 0;
  dismissError(UE2Panel_getDimensions(d->panel, &pw, &ph));
  UE2Button *button = (UE2Button *)d->buttons[index - 1];
  UE2Error *e = nullptr;
  if (button == nullptr) {
    // Buttons are laid out from the right edge, button 1 outermost. On a panel 1920 wide, button 1
    // is at 1920 - 16 - 156 + 16 = 1764 and ends 16 short of the edge; button 2 is at 1608. On the
    // sheet y is 150 - 16 - 44 = 90, on the strip 16.
    int x = pw - Margin - index * (ButtonWidth + Margin) + Margin, y = ph - Margin - ButtonHeight;
    e = UE2Button_create(application, nullptr, index, x, y, &button);
    if (e != nullptr) return e;
    // From here the dialog owns the button. If a later step fails it is left in place, to be
    // destroyed with the dialog.
    d->buttons[index - 1] = button;
    e = UE2Button_setDimensions(button, ButtonWidth, ButtonHeight);
    if (e == nullptr) e = UE2Button_setOnMouseHandler(button, buttonPressed, d, 0x8);
    if (e == nullptr) e = UE2Panel_addControl(d->panel, (UE2Control *)button);
  }
  // The default button keeps the plain style; the others are negative.
  int defaultIndex = d->type == 4 || d->type == 6 ? 2 : 1;
  // Style -1 picks by position: for type 4, button 2 gets style 2 and the green colour, button 1
  // style 1 and grey. Orange comes only from an explicit style 3.
  int s = style != -1 ? style : index == defaultIndex ? 2 : 1;
  uint32_t colour = s == 2 ? 0x2E7D32 : s == 3 ? 0xE65100 : 0x757575;
  if (e == nullptr) e = UE2Button_setBackgroundProperties(button, 1, colour, 2, 255, 0);
  if (e == nullptr) {
    char *resourceText = nullptr;
    if (text == nullptr && id > 0) dismissError(UE2Application_getResourceString(application, id, &resourceText));
    dismissError(UE2Button_setText(button, text != nullptr ? text : resourceText != nullptr ? resourceText : ""));
    UE2Mem_free(resourceText);
  }
  return e;
}

// Passes an answer to the callback, or hides the dialog if it has none. While the callback runs,
// hide and close only set closeAsked, so d stays valid until the end of this function. After the
// call the caller must treat d as possibly freed.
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

// Answers on the user's behalf with the back answer. A dialog without a callback is left standing,
// as nobody would receive the answer.
void UE2FileViewerDialog_dismiss(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr || (*slot)->answerCallback == nullptr) return;
  UE2FileViewerDialog_answer(*slot, UE2FileViewerDialog_BackAnswer);
}

// Takes the dialog off the screen and then destroys it. The panels are made invisible first
// because destruction may have to wait for a running answer, and the dialog should not stay
// visible meanwhile.
void UE2FileViewerDialog_hide(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2FileViewerDialog *d = *slot;
  d->hidden = 1;
  if (d->panel != nullptr) dismissError(UE2Panel_setVisible(d->panel, 0));
  if (d->modalCover != nullptr) dismissError(UE2Panel_setVisible(d->modalCover, 0));
  takeDown(d);
}

// Unlike UE2FileViewerDialog_hide, this hides only the panel: the cover stays visible and the
// dialog stays alive in its slot, where UE2FileViewerDialog_getHidingState reports it as hidden.
void UE2FileViewerDialog_hideModal(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  UE2FileViewerDialog *d = *slot;
  d->hidden = 1;
  if (d->panel != nullptr) dismissError(UE2Panel_setVisible(d->panel, 0));
}

// Destroys without hiding first, so a dialog closed from its own answer stays visible until that
// answer returns.
void UE2FileViewerDialog_close(UE2Application *, UE2FileViewerDialog **slot) {
  if (slot == nullptr || *slot == nullptr) return;
  takeDown(*slot);
}

int UE2FileViewerDialog_getHidingState(UE2FileViewerDialog *d) { return d != nullptr ? d->hidden : 0; }

// The value given is the resource ID, not the message type: a dialog of type 3 gives 1012. Without
// a dialog *out is left untouched, so the caller should set it beforehand.
UE2Error *UE2FileViewerDialog_getType(void *, UE2FileViewerDialog *d, int *out) {
  if (d != nullptr && out != nullptr) *out = d->resourceId;
  return nullptr;
}

// Refits the dialog to a new area; the panel keeps its height. At 1280 by 720 a sheet 150 high
// becomes 1280 wide at (0, 570), and a strip 1260 wide at (10, 0). An empty slot is an error here,
// while a dialog with only a cover is done once the cover is resized.
UE2Error *UE2FileViewerDialog_resize(UE2Application *application, UE2FileViewerDialog **slot, int width, int height,
                                     int) {
  UE2FileViewerDialog *d = slot != nullptr ? *slot : nullptr;
  if (d == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 0x10000003,
                           "UE2FileViewerDialog_resizeError invalid params", nullptr);
  if (d->modalCover != nullptr) dismissError(UE2Panel_setDimensions(d->modalCover, width, height));
  if (d->panel == nullptr) return nullptr;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_getDimensions(d->panel, &w, &h);
  if (e == nullptr) e = d->modal ? UE2Panel_setDimensions(d->panel, width, h) : UE2Panel_setDimensions(d->panel, width - 20, h);
  if (e == nullptr) e = d->modal ? UE2Panel_setPosition(d->panel, 0, height - h) : UE2Panel_setPosition(d->panel, 10, 0);
  if (e == nullptr) e = UE2Panel_setVisible(d->panel, 1);
  return e;
}

// Puts the panel's bottom edge at height and keeps its x, which is read first because the position
// is set as a pair. With height 600 and a panel 150 high, y becomes 450. A missing or hidden
// dialog is no error.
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
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 0x10000003,
                           "UE2FileViewerDialog_adaptToScreenMode invalid params", nullptr);
  // The greyed look of the presenting mode is not drawn yet.
  return nullptr;
}

// The caller receives its own duplicate and must free it. The result is null if the dialog was
// given no text, even when it shows a resource string, and it is cleared up front so that a failed
// call leaves null too.
UE2Error *UE2FileViewerDialog_getText(UE2Application *application, UE2FileViewerDialog **slot, char **text) {
  if (text != nullptr) *text = nullptr;
  if (slot == nullptr || *slot == nullptr || text == nullptr)
    return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 0x10000003,
                           "UE2FileViewerDialog_getText invalid params", nullptr);
  // Without an entry field the text is the one the dialog was given.
  if ((*slot)->text != nullptr) *text = UE2String_duplicate((*slot)->text);
  return nullptr;
}
