// The explorer's account dialogs: built from resource controls, wired to
// the caller's commands, shown, queued and dismissed.
#include "app/explorer/explorer/explorer_dialogs.h"

#include <string.h>

#include "app/explorer/explorer/visual_explorer_cloud.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"
#include "ui/ue2/base/ue2_typed.h"

namespace {

const char kOverride[] = "file://localhost/visualexplorer.rsc";

// What a dialog button does, kept as the button's data.
enum { ButtonLink = 1, ButtonUnlink, ButtonLaunch, ButtonDone, ButtonCancel };

// A null string gives null, and so does a failed allocation. A caller that must tell the two apart
// compares the result with what it passed in, as VisualExplorer_LinkRecord_create does.
char *copyOf(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char *c = (char *)Pal_Mem_malloc(n);
  if (c != nullptr) memcpy(c, s, n);
  return c;
}

// The child of root with id, with a reference, or null.
UE2Control *childOf(UE2Control *root, int32_t id) {
  // A root that is null or no panel gives null like a missing child, so callers test one result. A
  // lookup error is reported here and not passed on.
  UE2Panel *panel = root != nullptr ? UE2Panel_fromControl(root, 0) : nullptr;
  UE2Control *c = nullptr;
  if (panel != nullptr) UE2Error_report(UE2Panel_getControl(panel, id, &c));
  return c;
}

// The result is a view of c and not a second reference: callers here destroy c alone, or keep the
// field in place of c and destroy it once as a control.
UE2TextField *fieldOf(UE2Control *c) { return c != nullptr ? UE2TextField_fromControl(c, 0) : nullptr; }

void setLabel(UE2Control *root, int32_t id, const char *text) {
  if (text == nullptr) return;
  UE2Control *c = childOf(root, id);
  UE2Label *label = c != nullptr ? UE2Label_fromControl(c, 0) : nullptr;
  if (label != nullptr) UE2Error_report(UE2Label_setText(label, text));
  UE2Control_destroy(c);
}

void dialogButtonCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer, void *explorer);

// Takes child id as a button of the dialog doing what.
UE2Control *wireButton(UE2Control *root, int32_t id, int32_t what, VisualExplorer *x) {
  UE2Control *b = childOf(root, id);
  if (b == nullptr) return nullptr;
  // The action goes in before the handler, since dialogButtonCb reads it back from the button's
  // data to choose what to run. An error in either step is reported and the button is still
  // returned, so the dialog keeps the reference and destroys it later.
  UE2Error *e = UE2Control_setData(b, what);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(b, dialogButtonCb, x, 8);
  UE2Error_report(e);
  return b;
}

// The three modes of an editable login field.
UE2Error *editable(UE2TextField *f) {
  UE2Error *e = UE2TextField_setEditMode(f, 1);
  if (e == nullptr) e = UE2TextField_setTapCaretMode(f, 1);
  if (e == nullptr) e = UE2TextField_setAutoScrollMode(f, 1);
  return e;
}

// The texts of the login dialog's children 2 and 3 (new strings), or
// false when either cannot be read.
bool readLogin(VisualExplorerDialog *d, char **user, char **password) {
  *user = *password = nullptr;
  UE2Control *u = childOf(d->root, 2), *p = childOf(d->root, 3);
  UE2TextField *uf = fieldOf(u), *pf = fieldOf(p);
  bool ok = uf != nullptr && pf != nullptr;
  if (ok) {
    UE2Error *e = UE2TextField_getText(uf, user);
    if (e == nullptr) e = UE2TextField_getText(pf, password);
    ok = e == nullptr && *user != nullptr && *password != nullptr;
    UE2Error_destroy(e);
  }
  UE2Control_destroy(u);
  UE2Control_destroy(p);
  // A first text that was read before the second one failed is freed here, and both outputs go
  // back to null, so the caller has nothing to free after false.
  if (!ok) {
    UE2Mem_free(*user);
    UE2Mem_free(*password);
    *user = *password = nullptr;
  }
  return ok;
}

// Calls the dialog's command with action written into its argument (when
// there is one). Nothing of the dialog is read after the call: the command
// may dismiss it.
void runCommand(VisualExplorer *x, int32_t action) {
  VisualExplorerDialog *d = x != nullptr ? x->dialog : nullptr;
  if (d == nullptr || d->command == nullptr) return;
  VisualExplorer_DialogCommand command = d->command;
  void *argument = d->argument;
  // VisualExplorer_Dialogs_dialogCreate keeps a record only for the login dialog. The account and
  // external login dialogs therefore come here with a null argument: their command is called with
  // null and no action code is written.
  if (argument != nullptr) ((VisualExplorerLinkRecord *)argument)->action = action;
  command(x, argument);
}

void dialogButtonCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t pointer, void *explorer) {
  UE2Control *button = (UE2Control *)control;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)pointer;
  if (kind != 8 || button == nullptr || p == nullptr) return;
  int32_t hit = 0;
  // The tested point is the sum of two pairs of words: with words 10, 5, 100 and 200 the hit test
  // gets (110, 205). A release that has left the button gives hit 0 and runs nothing.
  UE2Error *e = UE2Control_hitTest(button, p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  intptr_t what = 0;
  if (e == nullptr) e = UE2Control_getData(button, &what);
  bool failed = e != nullptr;
  UE2Error_report(e);
  // Nothing runs after an error, since hit and what may not have been filled in. The selected
  // handler comes last in this function because its command can destroy the very button that was
  // released.
  if (failed || !hit) return;
  UE2Application *app = (UE2Application *)application;
  UE2Button *b = (UE2Button *)button;
  switch (what) {
  case ButtonLink: linkSelected(app, b, explorer); break;
  case ButtonUnlink: unlinkSelected(app, b, explorer); break;
  case ButtonLaunch: extLoginLaunchSelected(app, b, explorer); break;
  case ButtonDone: extLoginDoneSelected(app, b, explorer); break;
  case ButtonCancel: cancelSelected(app, b, explorer); break;
  default: break;
  }
}

// The dialog's root control of kind: the override file's, else the
// explorer's resource file's.
UE2Control *loadRoot(VisualExplorer *x, const char *resourceFile, int32_t kind) {
  void *handle = nullptr;
  UE2Error *e = UE2Application_getResourceControl(x->application, kOverride, kind, &handle);
  if (e != nullptr || handle == nullptr) {
    UE2Error_dropExpected(e); // no override: the resource file's own control serves
    handle = nullptr;
    const char *file = resourceFile != nullptr ? resourceFile : x->ui.resourceFile;
    // No file to read from gives null without a report; VisualExplorer_Dialogs_dialogCreate turns
    // it into the error its caller sees.
    if (file == nullptr) return nullptr;
    e = UE2Application_getResourceControl(x->application, file, kind, &handle);
    if (e != nullptr) {
      UE2Error_report(e);
      return nullptr;
    }
  }
  return (UE2Control *)handle;
}

UE2Error *buildLogin(VisualExplorer *x, VisualExplorerDialog *d) {
  VisualExplorerLinkRecord *r = (VisualExplorerLinkRecord *)d->argument;
  // Two places cover the fields this dialog can keep, user name and password. fieldCount counts
  // the ones filled, so dialogDestroy releases only those when the build stops halfway.
  d->fields = (UE2TextField **)Pal_Mem_calloc(2, sizeof *d->fields);
  if (d->fields == nullptr) return UE2Error_createOutOfMemory(x->client);
  UE2Error *e = nullptr;
  UE2Control *u = childOf(d->root, 2);
  UE2TextField *uf = fieldOf(u);
  // A field filled with a known name gets no blankLoginText handler, so focusing it does not wipe
  // the name. Its reference is dropped at once, and d->fields then holds the password field alone.
  if (uf != nullptr && r != nullptr && UE2String_isValid(r->user)) {
    // A known user: the name stands, only the password is asked for.
    e = UE2TextField_setText(uf, r->user);
    if (e == nullptr) e = editable(uf);
    UE2Control_destroy(u);
  } else if (uf != nullptr) {
    // A field that is kept moves its reference from u to d->fields, so u is destroyed only on the
    // paths that do not store it.
    e = UE2Control_setOnFocusHandler(u, blankLoginText, x);
    if (e == nullptr) e = editable(uf);
    if (e == nullptr) d->fields[d->fieldCount++] = uf;
    else UE2Control_destroy(u);
  } else {
    UE2Control_destroy(u);
  }
  UE2Control *p = childOf(d->root, 3);
  UE2TextField *pf = fieldOf(p);
  if (pf != nullptr) {
    // Whatever the resource says, a password is never shown.
    if (e == nullptr) e = UE2TextField_setPasswordMode(pf, 1);
    if (e == nullptr) e = UE2Control_setOnFocusHandler(p, blankLoginText, x);
    if (e == nullptr) e = editable(pf);
    // A password from the record is filled in behind the mask. As the blanking handler is
    // installed too, the first focus empties the field and the password is typed anew. Without a
    // record or password the field starts empty instead of showing the resource's text.
    if (e == nullptr) e = UE2TextField_setText(pf, r != nullptr && r->password != nullptr ? r->password : "");
    if (e == nullptr) d->fields[d->fieldCount++] = pf;
    else UE2Control_destroy(p);
  } else {
    UE2Control_destroy(p);
  }
  if (e != nullptr) return e;
  int32_t px = 0, py = 0;
  UE2Error_report(UE2Control_getPosition(d->root, &px, &py));
  UE2Error_report(UE2Control_setPosition(d->root, px, 62));
  UE2Error_report(UE2Control_removeConstraints(d->root, 8));
  d->primary = wireButton(d->root, 4, ButtonLink, x);
  return nullptr;
}

void buildAccount(VisualExplorer *x, VisualExplorerDialog *d) {
  char *name = nullptr, *email = nullptr, *country = nullptr, *quota = nullptr, *normal = nullptr,
       *shared = nullptr, *usage = nullptr;
  // GoogleDocs is tested first, so it wins if both mode bits are set. In other modes the volume
  // that holds the current directory fills the same three labels.
  if ((x->mode & VisualExplorer_Mode_GoogleDocs) != 0) {
    UE2Error_report(VisualExplorer_GoogleDocs_getInfo(x, &name, &email, &country, &quota, &normal, &shared, &usage));
  } else if ((x->mode & VisualExplorer_Mode_Dropbox) != 0) {
    UE2Error_report(VisualExplorer_DropBox_getInfo(x, &name, &email, &country, &quota, &normal, &shared, &usage));
  } else {
    char size[32] = "";
    UE2Error_report(VisualExplorer_getVolumeInfo(x, x->cwd, &name, &email, size));
    usage = copyOf(size);
  }
  // Only name, email and usage have a label; the other strings are fetched because the calls
  // return them, and are freed unread. A string left null by a failed call leaves its label as the
  // resource has it.
  setLabel(d->root, 3, name);
  setLabel(d->root, 5, email);
  setLabel(d->root, 7, usage);
  char *all[] = {name, email, country, quota, normal, shared, usage};
  for (char *s : all) UE2Mem_free(s);
  d->cancel = wireButton(d->root, 8, ButtonCancel, x);
  d->primary = wireButton(d->root, 9, ButtonUnlink, x);
}

void freeArgument(VisualExplorerDialog *d) {
  VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)d->argument);
  d->argument = nullptr;
}

} // namespace

VisualExplorerLinkRecord *VisualExplorer_LinkRecord_create(int32_t action, const char *user, const char *password) {
  VisualExplorerLinkRecord *r = (VisualExplorerLinkRecord *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return nullptr;
  r->action = action;
  r->user = copyOf(user);
  r->password = copyOf(password);
  // A null copy counts as a failure only where a string was given; a null user or password is kept
  // as null. On failure the half-built record is destroyed whole, so the caller does not get one
  // with a text missing.
  if ((user != nullptr && r->user == nullptr) || (password != nullptr && r->password == nullptr)) {
    VisualExplorer_LinkRecord_destroy(r);
    return nullptr;
  }
  return r;
}

void VisualExplorer_LinkRecord_destroy(VisualExplorerLinkRecord *r) {
  if (r == nullptr) return;
  if (r->password != nullptr) memset(r->password, 0, strlen(r->password));
  Pal_Mem_free(r->user);
  Pal_Mem_free(r->password);
  Pal_Mem_free(r);
}

UE2Error *VisualExplorer_Dialogs_dialogCreate(VisualExplorer *x, const char *resourceFile, int32_t kind,
                                              VisualExplorer_DialogCommand command, void *argument) {
  if (x == nullptr) {
    VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)argument);
    return nullptr;
  }
  // One dialog per explorer: one already there goes with what it holds.
  VisualExplorer_Dialogs_dialogDestroy(x);
  VisualExplorerDialog *d = (VisualExplorerDialog *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) {
    VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)argument);
    return nullptr;
  }
  d->destroy = VisualExplorer_Dialogs_dialogDestroy;
  d->kind = kind;
  // The slot is filled before the controls are built, so a failure below can be undone by the one
  // dialogDestroy call near the end.
  x->dialog = d;
  if (kind == VisualExplorer_Dialog_Login) d->argument = argument;
  else VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)argument);
  // The known kinds run from 1010 to 1013, so 1009 or 1014 stops here with a dialog that has no
  // root and no command. Another dialog can still be queued on it, but showDialog and
  // dismissDialog do nothing with it.
  if (kind < VisualExplorer_Dialog_Login || kind > VisualExplorer_Dialog_LoginDone) return nullptr;
  // No return lies between this call and the resume; an early one would leave the application's
  // redraw suspended.
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  UE2Error *e = nullptr;
  d->root = loadRoot(x, resourceFile, kind);
  if (d->root == nullptr) {
    e = UE2Error_create(x->client, 0, UE2Error_BadArgument, "VisualExplorer_Dialogs_dialogCreate no resource", nullptr);
  } else {
    // The root is hidden before it joins the explorer's panel, so the unfinished dialog does not
    // appear there.
    e = UE2Control_setVisible(d->root, 0);
    if (e == nullptr && x->ui.root != nullptr) e = UE2Panel_addControl(x->ui.root, d->root);
    if (e == nullptr && x->ui.root != nullptr) UE2Error_report(UE2Panel_update(x->ui.root));
  }
  if (e == nullptr) {
    switch (kind) {
    case VisualExplorer_Dialog_Login: e = buildLogin(x, d); break;
    case VisualExplorer_Dialog_Account: buildAccount(x, d); break;
    case VisualExplorer_Dialog_LaunchLogin: d->primary = wireButton(d->root, 2, ButtonLaunch, x); break;
    default: d->primary = wireButton(d->root, 2, ButtonDone, x); break;
    }
  }
  if (e == nullptr && command != nullptr) d->command = command;
  UE2Error_report(UE2Application_resumeRedraw(x->application));
  if (e != nullptr) VisualExplorer_Dialogs_dialogDestroy(x);
  return e;
}

UE2Error *VisualExplorer_Dialogs_showDialog(VisualExplorer *x) {
  if (x == nullptr || x->dialog == nullptr || x->dialog->root == nullptr) return nullptr;
  return UE2Control_setVisible(x->dialog->root, 1);
}

UE2Error *VisualExplorer_Dialogs_dismissDialog(VisualExplorer *x) {
  VisualExplorerDialog *d = x != nullptr ? x->dialog : nullptr;
  if (d == nullptr || d->destroy == nullptr || d->root == nullptr) return nullptr;
  UE2Error_report(UE2Control_setProperty(d->root, 48, 0x10000));
  // What was queued is copied out before the destroy call, because that call frees d.
  int32_t kind = d->queuedKind;
  VisualExplorer_DialogCommand command = d->queuedCommand;
  void *argument = d->queuedArgument;
  d->queuedArgument = nullptr; // handed on, not freed with the dialog
  d->destroy(x);
  x->dialog = nullptr;
  if (kind == 0) {
    VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)argument);
    return nullptr;
  }
  // The queued argument passes to the new dialog, which owns it even when creation fails, so it is
  // not freed here. The new dialog is shown only if it was built without an error.
  UE2Error *e = VisualExplorer_Dialogs_dialogCreate(x, x->ui.resourceFile, kind, command, argument);
  if (e == nullptr) e = VisualExplorer_Dialogs_showDialog(x);
  return e;
}

void VisualExplorer_Dialogs_dialogDestroy(VisualExplorer *x) {
  VisualExplorerDialog *d = x != nullptr ? x->dialog : nullptr;
  if (d == nullptr) return;
  // The slot is emptied first, so code reached during the teardown finds no dialog and cannot
  // destroy it a second time.
  x->dialog = nullptr;
  freeArgument(d);
  VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)d->queuedArgument);
  for (int32_t i = 0; i < d->fieldCount; i++) UE2Control_destroy((UE2Control *)d->fields[i]);
  Pal_Mem_free(d->fields);
  UE2Control_destroy(d->primary);
  UE2Control_destroy(d->cancel);
  if (d->root != nullptr) {
    // The root leaves the explorer's panel before the dialog's own reference is dropped; otherwise
    // the panel would still list it.
    if (x->ui.root != nullptr) UE2Error_report(UE2Panel_removeControl(x->ui.root, d->root));
    UE2Control_destroy(d->root);
  }
  Pal_Mem_free(d);
}

int VisualExplorer_Dialogs_queue(VisualExplorer *x, int32_t kind, VisualExplorer_DialogCommand command,
                                 void *argument) {
  VisualExplorerDialog *d = x != nullptr ? x->dialog : nullptr;
  if (d == nullptr) {
    VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)argument);
    return 0;
  }
  // A record queued before is replaced: it is freed, not lost.
  VisualExplorer_LinkRecord_destroy((VisualExplorerLinkRecord *)d->queuedArgument);
  d->queuedKind = kind;
  d->queuedCommand = command;
  d->queuedArgument = argument;
  return 1;
}

void linkSelected(UE2Application *, UE2Button *, void *explorer) {
  VisualExplorer *x = (VisualExplorer *)explorer;
  VisualExplorerDialog *d = x != nullptr ? x->dialog : nullptr;
  if (d == nullptr || d->root == nullptr) return;
  char *user = nullptr, *password = nullptr;
  if (!readLogin(d, &user, &password)) return;
  VisualExplorer_DialogCommand command = d->command;
  VisualExplorerLinkRecord *r = (VisualExplorerLinkRecord *)d->argument;
  if (command != nullptr && r != nullptr) {
    // The record is changed in place and stays the dialog's: the command may read it but must not
    // free it, since dialogDestroy does.
    r->action = VisualExplorer_Link_Link;
    if (r->password != nullptr) memset(r->password, 0, strlen(r->password));
    Pal_Mem_free(r->user);
    Pal_Mem_free(r->password);
    // New copies are made because the record's strings are freed with Pal_Mem_free, while those
    // read from the fields go back through UE2Mem_free. A copy that fails leaves null in the
    // record, which the command must allow for.
    r->user = copyOf(user);
    r->password = copyOf(password);
    if (password != nullptr) memset(password, 0, strlen(password));
    UE2Mem_free(user);
    UE2Mem_free(password);
    command(x, r);
    return; // the dialog may be gone
  }
  if (password != nullptr) memset(password, 0, strlen(password));
  UE2Mem_free(user);
  UE2Mem_free(password);
  // Without a record the command is still called, with null, and the typed texts are not passed
  // on.
  if (command != nullptr) command(x, nullptr);
}

void unlinkSelected(UE2Application *, UE2Button *, void *explorer) {
  runCommand((VisualExplorer *)explorer, VisualExplorer_Link_Unlink);
}

void extLoginLaunchSelected(UE2Application *, UE2Button *, void *explorer) {
  runCommand((VisualExplorer *)explorer, VisualExplorer_Link_Launch);
}

void extLoginDoneSelected(UE2Application *, UE2Button *, void *explorer) {
  runCommand((VisualExplorer *)explorer, VisualExplorer_Link_Done);
}

void cancelSelected(UE2Application *, UE2Button *, void *explorer) {
  UE2Error_report(VisualExplorer_Dialogs_dismissDialog((VisualExplorer *)explorer));
}

void blankLoginText(uintptr_t, uintptr_t field, uintptr_t focus, void *) {
  UE2Control *c = (UE2Control *)field;
  if (c == nullptr || focus == 0) return;
  UE2TextField *f = fieldOf(c);
  if (f != nullptr) UE2Error_report(UE2TextField_setText(f, ""));
  // The handler takes itself off the control, so text typed into the field is kept when the focus
  // later returns to it.
  UE2Error_report(UE2Control_setOnFocusHandler(c, nullptr, nullptr));
}
