// The application's dialogs: a panel with a message and up to three
// buttons, in one of two presentations, the modal error sheet (a cover over
// the screen and a sheet at the bottom of the active rectangle) and the
// warning strip under the top of the window. A dialog lives in a slot (a
// UE2FileViewerDialog * of the record); one dialog per slot.
//
// The answer callback gets (application, dialog panel, control, answer,
// slot): the answer is the pressed button's ID (1 to 3), or 904 for the
// back key. A callback that closes or hides its own dialog may do so: the
// dialog is taken down once the button's handling has returned.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2Application;
struct UE2Panel;
struct UE2Error;

typedef void (*UE2FileViewerDialog_AnswerFn)(struct UE2Application *application, struct UE2Panel *panel,
                                            void *control, int answer, void *, struct UE2FileViewerDialog **slot);

enum { UE2FileViewerDialog_BackAnswer = 904 };

typedef struct UE2FileViewerDialog {
  struct UE2Panel *parentPanel;
  int resourceId;
  int modal;
  char *text;
  int stringId;
  int kind;
  int type;
  void *animation;
  struct UE2Panel *modalCover;
  struct UE2Panel *panel;
  UE2FileViewerDialog_AnswerFn answerCallback;
  int hidden;
  // The message label and the three buttons.
  void *message;
  void *buttons[3];
  // 1 while an answer is being given; a close asked meanwhile waits.
  int answering;
  int closeAsked;
  struct UE2FileViewerDialog **slot;
  struct UE2Application *application;
  // Types 9 and 10: the field the answer is typed into (10 hides it).
  struct UE2TextField *entryField;
} UE2FileViewerDialog;

// The kinds and types of the application's two plain messages: the error
// sheet over the window, and a warning that drops down from its top (not
// modal).
enum {
  UE2FileViewerDialog_ErrorKind = 11,
  UE2FileViewerDialog_ErrorType = 1,
  UE2FileViewerDialog_WarningKind = 12,
  UE2FileViewerDialog_WarningType = 1010
};

// The resource dialog and the presentation of a kind and type.
void UE2FileViewerDialog_resourceOf(int kind, int type, int *resourceId, int *modal);

// Where a warning strip's top stands: under the top bar while the bar
// shows, else at the top of the window.
int32_t UE2FileViewerDialog_warningTop(const struct UE2FileViewerApp *app);

struct UE2Error *UE2FileViewerDialog_message(struct UE2Application *application, struct UE2Panel *parent, int kind,
                                             int type, int stringId, const char *text, const char *initialText,
                                             UE2FileViewerDialog_AnswerFn answerCallback,
                                             UE2FileViewerDialog **slot);
struct UE2Error *UE2FileViewerDialog_setButton(struct UE2Application *application, UE2FileViewerDialog *dialog,
                                               int index, int style, int textId, const char *text);
void UE2FileViewerDialog_dismiss(struct UE2Application *application, UE2FileViewerDialog **slot);
void UE2FileViewerDialog_hide(struct UE2Application *application, UE2FileViewerDialog **slot);
void UE2FileViewerDialog_hideModal(struct UE2Application *application, UE2FileViewerDialog **slot);
void UE2FileViewerDialog_close(struct UE2Application *application, UE2FileViewerDialog **slot);
int UE2FileViewerDialog_getHidingState(UE2FileViewerDialog *dialog);
struct UE2Error *UE2FileViewerDialog_getType(void *, UE2FileViewerDialog *dialog, int *out);
// After a layout change: the cover takes the size and the sheet or strip
// its place; an error without a dialog.
struct UE2Error *UE2FileViewerDialog_resize(struct UE2Application *application, UE2FileViewerDialog **slot, int width,
                                            int height, int rotation);
// After an active-rectangle change: the panel goes to the bottom of height
// (nothing while hiding).
struct UE2Error *UE2FileViewerDialog_move(struct UE2Application *application, UE2FileViewerDialog **slot, int width,
                                          int height, int rotation);
struct UE2Error *UE2FileViewerDialog_adaptToScreenMode(struct UE2Application *application, UE2FileViewerDialog **slot,
                                                       int mode);
// The entered text, a new string (UE2Mem_free), or null.
struct UE2Error *UE2FileViewerDialog_getText(struct UE2Application *application, UE2FileViewerDialog **slot,
                                             char **text);
// Gives the answer as a button press does: the callback runs, and a close
// or hide it asked for happens after it has returned.
void UE2FileViewerDialog_answer(UE2FileViewerDialog *dialog, int answer);
