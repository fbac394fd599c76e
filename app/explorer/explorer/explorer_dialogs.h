// The explorer's in-place account dialogs, shown over its root panel: the
// login dialog of the cloud services (user name and password), the account
// dialog (name, e-mail, storage use, unlink) and the two steps of an
// external login. An explorer has at most one dialog; a second one may be
// queued on it and opens when the first is dismissed.
//
// Each dialog is built from a resource control ("file://localhost/
// visualexplorer.rsc" first, else the explorer's own resource file) whose
// children are found by id. Its primary button writes an action code into
// the command argument, when there is one, and calls the command given at
// creation with (explorer, argument). The command may dismiss or replace the
// dialog: a button touches nothing of the dialog once its command has run.
#pragma once

#include <stdint.h>

#include "app/explorer/explorer/visual_explorer.h"

struct UE2Button;
struct UE2TextField;

// Dialog kinds: resource control ids.
enum {
  VisualExplorer_Dialog_Login = 1010,
  VisualExplorer_Dialog_Account = 1011,
  VisualExplorer_Dialog_LaunchLogin = 1012,
  VisualExplorer_Dialog_LoginDone = 1013
};

// Action codes the primary buttons write into a link record.
enum {
  VisualExplorer_Link_Link = 1,
  VisualExplorer_Link_Unlink = 2,
  VisualExplorer_Link_Launch = 4,
  VisualExplorer_Link_Done = 5
};

// The login dialog's argument: an action code and the two texts typed
// (owned; either may be null).
typedef struct VisualExplorerLinkRecord {
  int32_t action;
  char *user;
  char *password;
} VisualExplorerLinkRecord;

typedef void (*VisualExplorer_DialogCommand)(VisualExplorer *explorer, void *argument);

typedef struct VisualExplorerDialog {
  UE2Control *root;             // a child of the explorer's root panel (one reference)
  UE2Control *primary;          // link, unlink, launch or done button
  UE2Control *cancel;           // account dialog only
  struct UE2TextField **fields; // the login dialog's editable fields
  int32_t fieldCount;
  int32_t kind;
  VisualExplorer_DialogCommand command;
  void *argument; // a VisualExplorerLinkRecord the dialog owns (login dialog), else null
  void (*destroy)(VisualExplorer *explorer);
  int32_t queuedKind; // 0 none
  VisualExplorer_DialogCommand queuedCommand;
  void *queuedArgument; // owned while queued
} VisualExplorerDialog;

// A new link record {action, copies of user and password}, or null when out
// of memory. Freed with VisualExplorer_LinkRecord_destroy (null allowed).
VisualExplorerLinkRecord *VisualExplorer_LinkRecord_create(int32_t action, const char *user, const char *password);
void VisualExplorer_LinkRecord_destroy(VisualExplorerLinkRecord *record);

// Creates dialog kind (invisible) in the explorer's dialog slot, replacing
// a dialog already there. argument (a link record for the login dialog) is
// owned by the dialog from here on, also on failure. An unknown kind leaves
// an empty record in the slot and returns null.
UE2Error *VisualExplorer_Dialogs_dialogCreate(VisualExplorer *explorer, const char *resourceFile, int32_t kind,
                                              VisualExplorer_DialogCommand command, void *argument);
// Makes the dialog visible (nothing without one).
UE2Error *VisualExplorer_Dialogs_showDialog(VisualExplorer *explorer);
// Destroys the dialog, then opens (and shows) the one queued on it.
UE2Error *VisualExplorer_Dialogs_dismissDialog(VisualExplorer *explorer);
// Destroys the dialog with its controls, link record and any queued
// argument, and clears the slot. Null or empty slot allowed.
void VisualExplorer_Dialogs_dialogDestroy(VisualExplorer *explorer);
// Queues kind with command and argument (owned) on the open dialog,
// freeing a record queued before. 1 when queued, 0 without a dialog (the
// argument is then freed).
int VisualExplorer_Dialogs_queue(VisualExplorer *explorer, int32_t kind, VisualExplorer_DialogCommand command,
                                 void *argument);

// Button handlers: (application, button, explorer).
void linkSelected(UE2Application *application, struct UE2Button *button, void *explorer);
void unlinkSelected(UE2Application *application, struct UE2Button *button, void *explorer);
void extLoginLaunchSelected(UE2Application *application, struct UE2Button *button, void *explorer);
void extLoginDoneSelected(UE2Application *application, struct UE2Button *button, void *explorer);
void cancelSelected(UE2Application *application, struct UE2Button *button, void *explorer);
// A login field's focus handler: the first focus empties it (the resource's
// hint text goes) and removes the handler.
void blankLoginText(uintptr_t application, uintptr_t field, uintptr_t focus, void *explorer);
