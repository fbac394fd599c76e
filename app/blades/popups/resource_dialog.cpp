// The resource dialog (see resource_dialog.h).
#include "app/blades/popups/resource_dialog.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "ui/component/ue2/ue2_enumerator.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// Prints an error met inside event delivery or closing and destroys it.
void handleError(UE2Error *e) {
  // A null error means success, so callers can wrap a call directly in this function, as
  // ResourceDialog_close does.
  if (e == nullptr) return;
  char *text = nullptr;
  UE2Error_getError(e, &text);
  uprintfchar("Resource Dialog Error - ");
  // The error's text is preferred. When it is null or empty the number is printed as eight hex
  // digits, so 119 gives 00000077.
  if (text != nullptr && text[0] != 0) {
    uprintfchar("%s", text);
  } else {
    int number = 0;
    UE2Error_getNumber(e, &number);
    uprintfchar("%08x", (unsigned)number);
  }
  uprintfchar("\n");
  UE2Mem_free(text);
  UE2Error_destroy(e);
}

// Each next pointer is read before its node is freed. The head is cleared at the end, so the
// record is left with an empty list rather than freed nodes.
void releaseControls(ResourceDialog *d) {
  for (ResourceDialog_Node *n = d->controls, *next = nullptr; n != nullptr; n = next) {
    next = n->next;
    UE2Control_destroy(n->control);
    Pal_Mem_free(n);
  }
  d->controls = nullptr;
}

// A control that is none of the three container types gives a null error and a null *out, which
// registerEvents takes as "no children".
UE2Error *enumerate(UE2Control *container, UE2Enumerator **out) {
  *out = nullptr;
  if (UE2Grid *grid = UE2Grid_fromControl(container, 0)) return UE2Grid_enumerateControls(grid, out);
  if (UE2MathPath *path = UE2MathPath_fromControl(container, 0)) return UE2MathPath_enumerateControls(path, out);
  if (UE2Panel *panel = UE2Panel_fromControl(container, 0)) return UE2Panel_enumerateControls(panel, out);
  return nullptr;
}

// The types tested here must match those in enumerate. One accepted only here would be kept as
// hooked while its children were silently passed over.
bool isContainer(UE2Control *c) {
  return UE2Grid_fromControl(c, 0) != nullptr || UE2MathPath_fromControl(c, 0) != nullptr ||
         UE2Panel_fromControl(c, 0) != nullptr;
}

// Hooks the handlers into control (a handle the walk owns); it is kept
// when hooked, released otherwise.
UE2Error *registerControl(UE2Application *application, ResourceDialog *d, UE2Control *c);

// Walks one container level; registerControl calls back into it for nested containers, so the
// whole tree is covered depth first. The walk stops at the first error, and handles hooked until
// then stay on d->controls for the caller to release.
UE2Error *registerEvents(UE2Application *application, ResourceDialog *d, UE2Control *container) {
  UE2Enumerator *controls = nullptr;
  UE2Error *e = enumerate(container, &controls);
  while (e == nullptr && controls != nullptr && UE2Enumerator_moveNext(controls)) {
    void *handle = nullptr;
    e = UE2Enumerator_getCurrent(controls, &handle);
    // registerControl takes over the handle whatever the outcome, so it must not be released here.
    if (e == nullptr && handle != nullptr) e = registerControl(application, d, (UE2Control *)handle);
  }
  UE2Enumerator_destroy(controls);
  return e;
}

// Takes ownership of c on each path: it is either destroyed or put on d->controls.
UE2Error *registerControl(UE2Application *application, ResourceDialog *d, UE2Control *c) {
  int32_t enabled = 1;
  UE2Error *e = UE2Control_getEnabled(c, &enabled);
  // A disabled container is dropped before its children are looked at, so nothing inside it is
  // hooked, even if a child is itself enabled.
  if (e != nullptr || !enabled) {
    UE2Control_destroy(c);
    return e;
  }
  bool hooked = true;
  // The first matching type wins. The 4 passed for a button is the same value that
  // ResourceDialog_buttonCb compares its kind with.
  if (UE2Button *button = UE2Button_fromControl(c, 0))
    e = UE2Button_setOnMouseHandler(button, ResourceDialog_buttonCb, d, 4);
  else if (isContainer(c))
    e = registerEvents(application, d, c);
  else if (UE2CheckBox *box = UE2CheckBox_fromControl(c, 0))
    e = UE2CheckBox_setOnCheckStateChangedHandler(box, ResourceDialog_checkCb, d);
  else if (UE2RadioButton *radio = UE2RadioButton_fromControl(c, 0))
    e = UE2RadioButton_setOnCheckStateChangedHandler(radio, ResourceDialog_radioCb, d);
  else if (UE2TextField *field = UE2TextField_fromControl(c, 0))
    e = UE2TextField_setOnEditingFinishHandler(field, ResourceDialog_textCb, d);
  else
    hooked = false;
  if (!hooked) {
    UE2Control_destroy(c);
    return nullptr;
  }
  // The node is made even when hooking returned an error, so that releaseControls still finds the
  // handle. For a container the recursion has run by now, so its children are already on the list
  // and it goes in front of them.
  ResourceDialog_Node *node = (ResourceDialog_Node *)Pal_Mem_malloc(sizeof *node);
  if (node == nullptr) {
    UE2Control_destroy(c);
    // e may hold a hooking error at this point. It is reported here because the out-of-memory
    // error is returned in its place.
    UE2Error_report(e);
    return Blades_noMemory(application);
  }
  node->control = c;
  node->next = d->controls;
  d->controls = node;
  return e;
}

// Delivers one event; the record is not touched after the owner's call.
void deliver(uintptr_t application, uintptr_t control, ResourceDialog *d, intptr_t kind, intptr_t value) {
  // A dialog created without an event callback is allowed; its events end here.
  if (d == nullptr || d->eventCallback == nullptr) return;
  int32_t id = 0;
  UE2Error *e = UE2Control_getID((UE2Control *)control, &id);
  if (e != nullptr) {
    handleError(e);
    return;
  }
  // The event is a local, so the owner may use the pointer only during the call.
  ResourceDialog_Event event = {kind, value};
  // This must stay the last statement: the owner may close the dialog from the callback, which
  // frees d.
  d->eventCallback((UE2Application *)application, d->dialogPanel, (UE2Control *)control, id, &event, d->userData);
}

} // namespace

// Loads the control tree, hooks it, attaches the record to the panel and only then adds the panel
// to the parent, so a dialog whose hooking failed is not added.
UE2Error *ResourceDialog_create(UE2Application *application, const char *resourceFile, int32_t resourceId,
                                UE2Panel *parentPanel, ResourceDialog_EventCallback eventCallback,
                                ResourceDialog_CloseCallback closeCallback, void *userData, UE2Panel **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || resourceFile == nullptr || parentPanel == nullptr || out == nullptr)
    return Blades_error(application, "ResourceDialog_create invalid params");
  void *handle = nullptr;
  UE2Error *e = UE2Application_getResourceControl(application, resourceFile, resourceId, &handle);
  if (e != nullptr) return e;
  // From here the panel pointer stands for the loaded handle, and the later failure paths destroy
  // only the panel.
  UE2Panel *panel = UE2Panel_fromControl((UE2Control *)handle, 0);
  if (panel == nullptr) {
    UE2Control_destroy((UE2Control *)handle);
    return Blades_error(application, "ResourceDialog_create invalid resource");
  }
  // Zeroed memory gives the empty control list and the clear closing flag that releaseControls and
  // ResourceDialog_close start from.
  ResourceDialog *d = (ResourceDialog *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) {
    UE2Panel_destroy(panel);
    return Blades_noMemory(application);
  }
  d->userData = userData;
  d->parentPanel = parentPanel;
  d->dialogPanel = panel;
  d->eventCallback = eventCallback;
  d->closeCallback = closeCallback;
  e = registerEvents(application, d, (UE2Control *)panel);
  if (e == nullptr) e = UE2Control_setData((UE2Control *)panel, (intptr_t)d);
  if (e != nullptr) {
    d->closeCallback = nullptr;
    // The panel's data is cleared before the record is freed, so the panel does not keep a
    // dangling pointer. An error from this step is only reported; the caller gets the original
    // one.
    UE2Error_report(UE2Control_setData((UE2Control *)panel, 0));
    UE2Panel_destroy(panel);
    releaseControls(d);
    Pal_Mem_free(d);
    return e;
  }
  e = UE2Panel_addControl(parentPanel, (UE2Control *)panel);
  if (e != nullptr) {
    // The record is attached by now, so the normal close can do the clean-up. The owner's close
    // callback therefore runs even though the create call returns an error, and an owner that
    // frees its data there must not free it again.
    ResourceDialog_close(application, panel);
    return e;
  }
  *out = panel;
  return nullptr;
}

void ResourceDialog_close(UE2Application *application, UE2Panel *panel) {
  if (panel == nullptr) return;
  // Starts at 0 so that a panel without a record skips the block below and is simply destroyed.
  intptr_t data = 0;
  handleError(UE2Control_getData((UE2Control *)panel, &data));
  ResourceDialog *d = (ResourceDialog *)data;
  if (d != nullptr) {
    // A close asked for by the close callback is this one's to finish.
    if (d->closing) return;
    // Set before the owner is called, so that a nested close returns at the check above and the
    // record is freed once.
    d->closing = 1;
    if (d->closeCallback != nullptr) d->closeCallback(application, d->userData, d);
    releaseControls(d);
    // Copied out because the record is freed before the parent is needed.
    UE2Panel *parent = d->parentPanel;
    Pal_Mem_free(d);
    handleError(UE2Control_setData((UE2Control *)panel, 0));
    if (parent != nullptr) handleError(UE2Panel_removeControl(parent, (UE2Control *)panel));
  }
  UE2Panel_destroy(panel);
}

void ResourceDialog_buttonCb(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t, void *dialog) {
  // Other kinds of mouse event are dropped, so the owner hears only of kind 4.
  if (kind != 4) return;
  deliver(application, control, (ResourceDialog *)dialog, ResourceDialog_ButtonPressed, 0);
}

void ResourceDialog_checkCb(uintptr_t application, uintptr_t control, uintptr_t state, void *dialog) {
  deliver(application, control, (ResourceDialog *)dialog, ResourceDialog_CheckBoxChanged, (intptr_t)state);
}

void ResourceDialog_radioCb(uintptr_t application, uintptr_t control, uintptr_t state, void *dialog) {
  deliver(application, control, (ResourceDialog *)dialog, ResourceDialog_RadioChanged, (intptr_t)state);
}

void ResourceDialog_textCb(uintptr_t application, uintptr_t control, void *dialog) {
  ResourceDialog *d = (ResourceDialog *)dialog;
  // Tested here as well as in deliver, to avoid fetching a text that nobody will receive.
  if (d == nullptr || d->eventCallback == nullptr) return;
  char *text = nullptr;
  UE2Error *e = UE2TextField_getText((UE2TextField *)control, &text);
  if (e != nullptr) {
    handleError(e);
    return;
  }
  // The owner gets an empty string in place of a null text. d may be freed when this returns, so
  // only the local text is used afterwards.
  deliver(application, control, d, ResourceDialog_TextFinished, (intptr_t)(text != nullptr ? text : ""));
  // The text ends with the event; an owner that wants to keep it must copy it during the callback.
  UE2Mem_free(text);
}
