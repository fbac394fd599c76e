// The resource dialog: a dialog described in a resource file, made live.
// The application builds the control tree of a resource definition; the
// dialog hooks one event callback into every enabled button, check box,
// radio button and text field of the tree (nested panels, grids and path
// panels included), adds the tree's panel to a parent and hands the panel
// back. The owner hears of every user action through that callback with the
// control's ID and a small event record, and takes the dialog down with
// ResourceDialog_close, which calls the owner's close callback first.
//
// The record lives as the data of the dialog's panel. Closing from the
// owner's event callback or close callback is safe: the handlers touch
// nothing of the dialog after calling out, and a close asked for while one
// is running is left to it.
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Error;

// The event record: kind and value.
enum {
  ResourceDialog_ButtonPressed = 0, // value not set
  ResourceDialog_CheckBoxChanged = 1, // value: the new check state
  ResourceDialog_RadioChanged = 2,  // value: the new check state
  ResourceDialog_TextFinished = 3   // value: the field's text (const char *), valid during the call
};
typedef struct ResourceDialog_Event {
  intptr_t kind;
  intptr_t value;
} ResourceDialog_Event;

typedef struct ResourceDialog ResourceDialog;

// (application, dialog panel, control, control ID, event, user data).
typedef void (*ResourceDialog_EventCallback)(struct UE2Application *application, struct UE2Panel *dialogPanel,
                                             struct UE2Control *control, int32_t controlId,
                                             const ResourceDialog_Event *event, void *userData);
// (application, user data, dialog record).
typedef void (*ResourceDialog_CloseCallback)(struct UE2Application *application, void *userData,
                                             ResourceDialog *dialog);

typedef struct ResourceDialog_Node {
  struct UE2Control *control;
  struct ResourceDialog_Node *next;
} ResourceDialog_Node;

struct ResourceDialog {
  void *userData;
  struct UE2Panel *parentPanel;
  struct UE2Panel *dialogPanel;
  ResourceDialog_EventCallback eventCallback;
  ResourceDialog_CloseCallback closeCallback;
  ResourceDialog_Node *controls; // the kept handles, newest first
  int closing;                   // a close is running
};

// Builds the dialog of resource id in resourceFile and adds it to
// parentPanel; *out is the dialog's panel on success, null otherwise.
struct UE2Error *ResourceDialog_create(struct UE2Application *application, const char *resourceFile,
                                       int32_t resourceId, struct UE2Panel *parentPanel,
                                       ResourceDialog_EventCallback eventCallback,
                                       ResourceDialog_CloseCallback closeCallback, void *userData,
                                       struct UE2Panel **out);
// Calls the close callback, releases the kept handles, frees the record,
// removes the panel from its parent and destroys it. A panel without a
// record is only destroyed; null does nothing.
void ResourceDialog_close(struct UE2Application *application, struct UE2Panel *dialogPanel);

// The handlers hooked into the controls (application, control, [values,]
// record).
void ResourceDialog_buttonCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer,
                             void *dialog);
void ResourceDialog_checkCb(uintptr_t application, uintptr_t control, uintptr_t state, void *dialog);
void ResourceDialog_radioCb(uintptr_t application, uintptr_t control, uintptr_t state, void *dialog);
void ResourceDialog_textCb(uintptr_t application, uintptr_t control, void *dialog);
