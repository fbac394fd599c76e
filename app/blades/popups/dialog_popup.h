// The dialog popup: a base popup shaped as a dialog, a content panel for
// the owner's controls above a row of up to three buttons, centred in its
// parent with the dialog border and body. The dialog type fixes the buttons
// and the result code each reports to the owner's handler; the dialog never
// hides itself when a button is chosen, the owner decides.
//
// The replace dialog is a dialog popup of type 8 (cancel → 2, replace → 5)
// with a search field and a replace field under their labels; it slides in
// from the left and out to the left, modal.
//
// Results are UE2Error handles, null on success.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/popups/base_popup.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Button;
struct UE2Label;
struct UE2TextField;

typedef struct DialogPopup DialogPopup;

// (dialog, result code, user data).
typedef void (*DialogPopup_ButtonSelected)(DialogPopup *dialog, int result, void *userData);

// Dialog types: the buttons left to right with their result codes.
enum {
  DialogPopup_Ok = 1,                  // positive → 1
  DialogPopup_Cancel = 2,              // negative → 2
  DialogPopup_OkCancel = 3,            // positive → 1, negative → 2
  DialogPopup_CancelOk = 4,            // negative → 2, positive → 1
  DialogPopup_YesNo = 5,               // positive → 3, negative → 4
  DialogPopup_NoYes = 6,               // negative → 4, positive → 3
  DialogPopup_ReplaceCancel = 7,       // positive → 5, negative → 2
  DialogPopup_CancelReplace = 8,       // negative → 2, positive → 5
  DialogPopup_YesNoCancel = 9,         // positive → 3, negative → 4, negative → 2
  DialogPopup_NoButtons = 10           // no button panel at all
};
// Result codes.
enum { DialogPopup_ResultOk = 1, DialogPopup_ResultCancel = 2, DialogPopup_ResultYes = 3, DialogPopup_ResultNo = 4,
       DialogPopup_ResultReplace = 5 };

typedef struct DialogPopup_ButtonSpec {
  int reserved; // -1 while free
  const char *buttonName;
  const char *backgroundName;
  int result;
} DialogPopup_ButtonSpec;

struct DialogPopup {
  BasePopup base;
  struct UE2Application *application;
  struct UE2Panel *parentPanel;
  int dialogType;
  struct UE2Panel *dialogPanel;  // "dialogPopupPanel": content and button panels
  struct UE2Panel *contentPanel; // "dialogPopupContentPanel": the owner's controls
  struct UE2Panel *buttonPanel;  // "dialogPopupButtonPanel", null for type 10
  struct UE2Button *buttons[3];
  DialogPopup_ButtonSpec buttonSpecs[3];
  int buttonCount;
  int modalCopy;
  DialogPopup_ButtonSelected onButtonSelected;
  void *buttonUserData;
};
static_assert(offsetof(DialogPopup, base) == 0, "a dialog popup is a base popup");

// Builds the dialog in a record the caller owns (zeroed). On failure the
// dialog is taken apart and the error returned.
struct UE2Error *DialogPopup_init(DialogPopup *dialog, struct UE2Application *application, const char *name,
                                  struct UE2Panel *parentPanel, int32_t arrowType, BasePopup_Notify onHide,
                                  uint32_t flags, int32_t modal, int dialogType, int32_t showKind, int32_t hideKind,
                                  void *userData);
// Destroys the buttons and panels and the base popup; the record stays the
// caller's. Null is ignored.
void DialogPopup_destroy(DialogPopup *dialog);
// Lays the dialog out around its content panel and centres it in the parent.
struct UE2Error *DialogPopup_resize(DialogPopup *dialog);
struct UE2Error *DialogPopup_addControl(DialogPopup *dialog, struct UE2Control *control);
struct UE2Error *DialogPopup_removeControl(DialogPopup *dialog, struct UE2Control *control);
struct UE2Error *DialogPopup_setContentDimensions(DialogPopup *dialog, int32_t width, int32_t height);
struct UE2Error *DialogPopup_getContentDimensions(DialogPopup *dialog, int32_t *width, int32_t *height);
struct UE2Error *DialogPopup_setOnButtonSelectedHandler(DialogPopup *dialog, DialogPopup_ButtonSelected handler,
                                                        void *userData);
struct UE2Error *DialogPopup_show(DialogPopup *dialog, struct UE2Control *above, struct UE2Control *below);
// 1 when the hiding consumed the tap that caused it.
int DialogPopup_hide(DialogPopup *dialog);
void DialogPopup_hideImmediate(DialogPopup *dialog);
int DialogPopup_isVisible(DialogPopup *dialog);
struct UE2Error *DialogPopup_adaptToScreenMode(DialogPopup *dialog, int32_t screenMode);
struct UE2Error *DialogPopup_getPosition(DialogPopup *dialog, int32_t *x, int32_t *y);
struct UE2Error *DialogPopup_setPosition(DialogPopup *dialog, int32_t x, int32_t y);
struct UE2Error *DialogPopup_getDimensions(DialogPopup *dialog, int32_t *width, int32_t *height);

// The buttons' handlers (application, button, [kind, pointer,] dialog).
void DialogPopup_buttonSelectHandler(uintptr_t application, uintptr_t button, void *dialog);
void DialogPopup_buttonMouseHandler(uintptr_t application, uintptr_t button, uintptr_t kind, uintptr_t pointer,
                                    void *dialog);
// The offset of a button of width buttonWidth centred in a slot of width
// slot: negative when the button is wider than its slot.
int32_t DialogPopup_centreIn(int32_t slot, int32_t buttonWidth);

/* ---- replace dialog ------------------------------------------------------------------------------ */

typedef struct ReplaceDialogPopup {
  DialogPopup dialog;
  int replaceAll;
  int editSearch;
  struct UE2Label *topLabel;
  struct UE2Label *replaceLabel;
  struct UE2TextField *searchField;
  struct UE2TextField *replaceField;
} ReplaceDialogPopup;
static_assert(offsetof(ReplaceDialogPopup, dialog) == 0, "a replace dialog is a dialog popup");

// String resources of the labels: the top label's when replacing every
// occurrence or one at a time, and the replace label's.
enum { ReplaceDialogPopup_ReplaceAllText = 72, ReplaceDialogPopup_ReplaceText = 86, ReplaceDialogPopup_WithText = 54 };

// Builds a hidden replace dialog; application, parent panel and out are
// required; *out is cleared first. The owner sets the button handler and
// calls ReplaceDialogPopup_resize.
struct UE2Error *ReplaceDialogPopup_create(struct UE2Application *application, struct UE2Panel *parentPanel,
                                           void *userData, BasePopup_Notify onHide, int editSearch, int replaceAll,
                                           ReplaceDialogPopup **out);
// Destroys and frees the dialog; null is ignored.
void ReplaceDialogPopup_destroy(ReplaceDialogPopup *dialog);
struct UE2Error *ReplaceDialogPopup_resize(ReplaceDialogPopup *dialog);
// The field's text, a new string the caller frees with UE2Mem_free.
struct UE2Error *ReplaceDialogPopup_getSearchString(ReplaceDialogPopup *dialog, char **text);
struct UE2Error *ReplaceDialogPopup_getReplaceString(ReplaceDialogPopup *dialog, char **text);
struct UE2Error *ReplaceDialogPopup_setSearchString(ReplaceDialogPopup *dialog, const char *text);
struct UE2Error *ReplaceDialogPopup_setReplaceString(ReplaceDialogPopup *dialog, const char *text);
// Lets the search text be edited (edit mode 2) or makes it read only (0).
struct UE2Error *ReplaceDialogPopup_enableEditSearchString(ReplaceDialogPopup *dialog, int enable);
int ReplaceDialogPopup_isReplaceAll(ReplaceDialogPopup *dialog);
struct UE2Error *ReplaceDialogPopup_setOnButtonSelectedHandler(ReplaceDialogPopup *dialog,
                                                               DialogPopup_ButtonSelected handler, void *userData);
struct UE2Error *ReplaceDialogPopup_adaptToScreenMode(ReplaceDialogPopup *dialog, int32_t screenMode);
struct UE2Error *ReplaceDialogPopup_getPosition(ReplaceDialogPopup *dialog, int32_t *x, int32_t *y);
struct UE2Error *ReplaceDialogPopup_setPosition(ReplaceDialogPopup *dialog, int32_t x, int32_t y);
struct UE2Error *ReplaceDialogPopup_getDimensions(ReplaceDialogPopup *dialog, int32_t *width, int32_t *height);
struct UE2Error *ReplaceDialogPopup_show(ReplaceDialogPopup *dialog, struct UE2Control *above,
                                         struct UE2Control *below);
int ReplaceDialogPopup_hide(ReplaceDialogPopup *dialog);
void ReplaceDialogPopup_hideImmediate(ReplaceDialogPopup *dialog);
int ReplaceDialogPopup_isVisible(ReplaceDialogPopup *dialog);
