// The dialog popup and the replace dialog (see dialog_popup.h).
#include "app/blades/popups/dialog_popup.h"

#include "app/blades/blades_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// A null dialog still yields an error: Blades_error is then given a null application, so callers
// can test d and report through one path.
UE2Error *dialogError(DialogPopup *d, const char *text) {
  return Blades_error(d != nullptr ? d->application : nullptr, text);
}

const char *const PositiveBackground = "dialogPopupButtonPositiveBackground";
const char *const NegativeBackground = "dialogPopupButtonNegativeBackground";

// The buttons of each type, left to right: positive (1) or negative (0)
// background and result code; count 0 for a type without buttons.
struct TypeButtons {
  // Number of leading entries of button that count. The entries after it are zero-filled by the
  // initialisers below and must not be read as buttons, since 0 there also means a negative
  // background.
  int count;
  struct {
    int positive, result;
  } button[3];
};

// Types 3 to 8 come in pairs that hold the same buttons in opposite order: type 3 gives result 1
// on the left and 2 on the right, type 4 gives 2 on the left and 1 on the right. Result codes go
// with the button and not with its place, so a button handler needn't know the order.
TypeButtons buttonsOf(int type) {
  switch (type) {
  case 1: return {1, {{1, 1}}};
  case 2: return {1, {{0, 2}}};
  case 3: return {2, {{1, 1}, {0, 2}}};
  case 4: return {2, {{0, 2}, {1, 1}}};
  case 5: return {2, {{1, 3}, {0, 4}}};
  case 6: return {2, {{0, 4}, {1, 3}}};
  case 7: return {2, {{1, 5}, {0, 2}}};
  case 8: return {2, {{0, 2}, {1, 5}}};
  case 9: return {3, {{1, 3}, {0, 4}, {0, 2}}};
  default: return {0, {}};
  }
}

// Builds button i from buttonSpecs[i], which must be filled in beforehand because both the button
// name and the background name are read from it. Buttons go into the panel in index order, and
// DialogPopup_resize places them by the same index, so index 0 is leftmost.
UE2Error *makeButton(DialogPopup *d, int i) {
  DialogPopup_ButtonSpec *spec = &d->buttonSpecs[i];
  UE2Button *button = nullptr;
  UE2Error *e = UE2Button_create(d->application, spec->buttonName, 2 + i, 0, 0, &button);
  if (e != nullptr) return e;
  // Stored before the steps that can fail, so that DialogPopup_destroy finds the button when a
  // later step returns an error.
  d->buttons[i] = button;
  UE2Background *background = nullptr;
  e = UE2Background_create(d->application, spec->backgroundName, &background);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(button), background);
  // Runs on success and on failure alike, so the local background doesn't outlive this function.
  // It stays null if the create step failed before setting it.
  UE2Background_destroy(background);
  if (e == nullptr) e = UE2Button_setOnSelectHandler(button, DialogPopup_buttonSelectHandler, d);
  // The mask asks for kinds 4, 8 and 64; the handler acts on 4 and 8 and returns at once for the
  // rest. The select handler gets the dialog as its data and needs it to find the button's result
  // code.
  if (e == nullptr) e = UE2Button_setOnMouseHandler(button, DialogPopup_buttonMouseHandler, d, 4 | 8 | 64);
  if (e == nullptr) e = UE2Panel_addControl(d->buttonPanel, UE2Control_from(button));
  return e;
}

// Nests the panels as base contents panel, then dialogPanel, then contentPanel with buttonPanel
// beside it. Each step runs only while e is null, so the first error is the one returned. What was
// made before an error is left in the fields of d for DialogPopup_init to clean up.
UE2Error *build(DialogPopup *d, const char *name, int32_t arrowType, BasePopup_Notify onHide, uint32_t flags,
                int32_t modal, int32_t showKind, int32_t hideKind, void *userData) {
  // The caller's flags are widened with the dialog border and close-on-bars flags, so every dialog
  // built here has both whatever the caller passes. userData goes to the base popup here and is
  // separate from the button handler's user data.
  UE2Error *e = BasePopup_init(&d->base, name, d->application, d->parentPanel, "image.dialogpopupBody", arrowType,
                               BasePopup_defaultShow, BasePopup_defaultHide, nullptr, onHide,
                               flags | BasePopup_DialogBorder | BasePopup_CloseOnBars, showKind, hideKind, modal,
                               BasePopup_defaultAnimSizeCallback, userData);
  if (e == nullptr) e = UE2Panel_create(d->application, "dialogPopupPanel", 0, 0, 0, &d->dialogPanel);
  if (e == nullptr) e = UE2Panel_create(d->application, "dialogPopupContentPanel", 0, 0, 0, &d->contentPanel);
  if (e == nullptr) e = UE2Panel_addControl(d->dialogPanel, UE2Control_from(d->contentPanel));
  if (e != nullptr) return e;
  // This type ends here with buttonPanel left unset, which is why DialogPopup_resize tests it for
  // null. A type that buttonsOf doesn't know goes on instead and gets an empty button panel with a
  // count of 0.
  if (d->dialogType == DialogPopup_NoButtons) return UE2Panel_addControl(d->base.contentsPanel, UE2Control_from(d->dialogPanel));
  e = UE2Panel_create(d->application, "dialogPopupButtonPanel", 0, 0, 0, &d->buttonPanel);
  if (e != nullptr) return e;
  TypeButtons type = buttonsOf(d->dialogType);
  // All three specs are reset first, then the loop below overrides background and result for the
  // buttons in use. For type 1, spec 0 becomes a positive button with result 1, and specs 1 and 2
  // keep result 0 and get no button.
  for (int i = 0; i < 3; i++) d->buttonSpecs[i] = {-1, "dialogPopupButton", PositiveBackground, 0};
  for (int i = 0; i < type.count; i++) {
    d->buttonSpecs[i].backgroundName = type.button[i].positive ? PositiveBackground : NegativeBackground;
    d->buttonSpecs[i].result = type.button[i].result;
  }
  for (int i = 0; i < type.count && e == nullptr; i++) e = makeButton(d, i);
  if (e != nullptr) return e;
  // Set only once every button exists, so the layout and the select handler, which loop up to this
  // count, don't meet a missing button.
  d->buttonCount = type.count;
  e = UE2Panel_addControl(d->dialogPanel, UE2Control_from(d->buttonPanel));
  if (e == nullptr) e = UE2Panel_addControl(d->base.contentsPanel, UE2Control_from(d->dialogPanel));
  return e;
}

} // namespace

// Offset that centres a button in its slot: a slot of 190 and a button of 150 give 20. A button
// larger than the slot gives a negative offset, so it sticks out on both sides; the shift rounds
// down, so 81 and 100 give -10 where a division would give -9.
int32_t DialogPopup_centreIn(int32_t slot, int32_t buttonWidth) { return (slot - buttonWidth) >> 1; }

// The memory of d belongs to the caller and must be zeroed beforehand, because a failed build runs
// DialogPopup_destroy over fields that may not have been set yet. With invalid parameters d is
// left untouched.
UE2Error *DialogPopup_init(DialogPopup *d, UE2Application *application, const char *name, UE2Panel *parentPanel,
                           int32_t arrowType, BasePopup_Notify onHide, uint32_t flags, int32_t modal, int dialogType,
                           int32_t showKind, int32_t hideKind, void *userData) {
  if (d == nullptr || application == nullptr || parentPanel == nullptr)
    return Blades_error(application, "DialogPopup_init invalid params");
  // These fields are set before build runs, since build and makeButton take the application,
  // parent panel and type from d.
  d->application = application;
  d->parentPanel = parentPanel;
  d->modalCopy = modal;
  d->dialogType = dialogType;
  UE2Error *e = build(d, name, arrowType, onHide, flags, modal, showKind, hideKind, userData);
  if (e != nullptr) DialogPopup_destroy(d);
  return e;
}

// Takes the dialog apart from the inside out: buttons, then the content and button panels, then
// the panel around them, then the base popup. It doesn't free d, which may be embedded in a larger
// struct, as in ReplaceDialogPopup.
void DialogPopup_destroy(DialogPopup *d) {
  if (d == nullptr) return;
  // Goes over all three places and not up to buttonCount, because the count is still 0 when
  // building stopped halfway through the buttons. Pointers are set to null after use, so a second
  // pass finds nothing of them to destroy.
  for (int i = 0; i < 3; i++) {
    d->buttonSpecs[i] = {-1, nullptr, nullptr, 0};
    UE2Button_destroy(d->buttons[i]);
    d->buttons[i] = nullptr;
  }
  d->buttonCount = 0;
  UE2Panel_destroy(d->contentPanel);
  UE2Panel_destroy(d->buttonPanel);
  UE2Panel_destroy(d->dialogPanel);
  d->contentPanel = d->buttonPanel = d->dialogPanel = nullptr;
  BasePopup_destroy(&d->base);
}

// Lays the dialog out from the content outwards: the content panel's size sets the dialog panel's,
// that sets the popup's, and the popup is then centred in the parent panel. Call it again after
// the content or parent size changes, as nothing else here redoes this layout.
UE2Error *DialogPopup_resize(DialogPopup *d) {
  if (d == nullptr || d->dialogPanel == nullptr || d->contentPanel == nullptr)
    return dialogError(d, "DialogPopup_resize invalid params");
  // Both margins come from the application's model: mx is kept clear left and right of the button
  // panel, my below it.
  int32_t mx = UE2Application_modelInt(d->application, "dialogPopupButtonPanel-margin", "x");
  int32_t my = UE2Application_modelInt(d->application, "dialogPopupButtonPanel-margin", "y");
  int32_t pw = 0, ph = 0, cw = 0, ch = 0, bw = 0, bh = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(d->parentPanel), &pw, &ph);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(d->contentPanel), &cw, &ch);
  if (e == nullptr && d->buttonPanel != nullptr) e = UE2Control_getDimensions(UE2Control_from(d->buttonPanel), &bw, &bh);
  // The buttons sit directly under the content, so the height is the sum of both plus the bottom
  // margin: content 108, buttons 40 and margin 8 give 156. Without a button panel, bh is still 0.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(d->dialogPanel), cw, ch + bh + my);
  if (e == nullptr && d->buttonPanel != nullptr) {
    // Replaces the width just read from the panel; only its height bh is kept. The width follows
    // the content and is held at 0 when the margins leave no room. Content of 400 with a margin of
    // 10 gives 380.
    bw = cw - 2 * mx > 0 ? cw - 2 * mx : 0;
    e = UE2Control_setDimensions(UE2Control_from(d->buttonPanel), bw, bh);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(d->buttonPanel), mx, ch);
    // Equal slots, each button centred in its own; a type without buttons
    // has no slots.
    int32_t slot = d->buttonCount > 0 ? bw / d->buttonCount : 0;
    // With a panel of 380 and two buttons, each slot is 190 wide, so buttons of 150 land at x 20
    // and 210. The positions are relative to the button panel, so the margin mx isn't added again.
    for (int i = 0; i < d->buttonCount && e == nullptr; i++) {
      int32_t w = 0, h = 0;
      e = UE2Control_getDimensions(UE2Control_from(d->buttons[i]), &w, &h);
      if (e == nullptr)
        e = UE2Control_setPosition(UE2Control_from(d->buttons[i]), i * slot + DialogPopup_centreIn(slot, w),
                                   DialogPopup_centreIn(bh, h));
    }
  }
  int32_t w = 0, h = 0;
  // Must come before the centring below, which uses the popup size returned in w and h and not the
  // dialog panel's size.
  if (e == nullptr) e = BasePopup_sizeToControl(&d->base, UE2Control_from(d->dialogPanel), 0, 0, 0, 0, &w, &h);
  // Centres in the parent: a parent width of 1000 and a popup width of 420 give x 290. A popup
  // larger than its parent gets a negative position.
  if (e == nullptr) e = BasePopup_setPosition(&d->base, (pw - w) / 2, (ph - h) / 2);
  return e;
}

// Only adds the control; its size and place within the content panel are up to the caller, as
// DialogPopup_resize doesn't lay out the content.
UE2Error *DialogPopup_addControl(DialogPopup *d, UE2Control *control) {
  if (d == nullptr || d->contentPanel == nullptr || control == nullptr)
    return dialogError(d, "DialogPopup_addControlToContentPanel invalid params");
  return UE2Panel_addControl(d->contentPanel, control);
}

UE2Error *DialogPopup_removeControl(DialogPopup *d, UE2Control *control) {
  if (d == nullptr || d->contentPanel == nullptr || control == nullptr)
    return dialogError(d, "DialogPopup_removeControl invalid params");
  return UE2Panel_removeControl(d->contentPanel, control);
}

// Changes the content panel alone. The surrounding panel, the buttons and the popup follow only
// when DialogPopup_resize is called afterwards.
UE2Error *DialogPopup_setContentDimensions(DialogPopup *d, int32_t width, int32_t height) {
  if (d == nullptr || d->contentPanel == nullptr) return dialogError(d, "DialogPopup_setContentDimensions invalid params");
  return UE2Control_setDimensions(UE2Control_from(d->contentPanel), width, height);
}

UE2Error *DialogPopup_getContentDimensions(DialogPopup *d, int32_t *width, int32_t *height) {
  if (d == nullptr || d->contentPanel == nullptr || width == nullptr || height == nullptr)
    return dialogError(d, "DialogPopup_getContentDimensions invalid params");
  return UE2Control_getDimensions(UE2Control_from(d->contentPanel), width, height);
}

// Replaces any earlier handler. A null handler is accepted, and button taps then do nothing, as
// the select handler tests for it. DialogPopup_init doesn't set one, so this is a separate step
// after it.
UE2Error *DialogPopup_setOnButtonSelectedHandler(DialogPopup *d, DialogPopup_ButtonSelected handler, void *userData) {
  if (d == nullptr) return dialogError(d, "DialogPopup_setOnButtonSelectedHandler invalid params");
  d->onButtonSelected = handler;
  d->buttonUserData = userData;
  return nullptr;
}

// Does no layout itself, so DialogPopup_resize should have run first for the size and the centred
// position to be right.
UE2Error *DialogPopup_show(DialogPopup *d, UE2Control *above, UE2Control *below) {
  if (d == nullptr) return dialogError(d, "DialogPopup_show invalid params");
  return BasePopup_show(&d->base, above, below);
}

int DialogPopup_hide(DialogPopup *d) { return d != nullptr ? BasePopup_hide(&d->base) : 0; }
void DialogPopup_hideImmediate(DialogPopup *d) {
  if (d != nullptr) BasePopup_hideImmediate(&d->base);
}
int DialogPopup_isVisible(DialogPopup *d) { return d != nullptr ? BasePopup_isVisible(&d->base) : 0; }

// Passes the mode to the base popup without redoing the layout here; DialogPopup_resize is a
// separate call.
UE2Error *DialogPopup_adaptToScreenMode(DialogPopup *d, int32_t screenMode) {
  if (d == nullptr) return dialogError(d, "DialogPopup_adaptToScreenMode invalid params");
  return BasePopup_adaptToScreenMode(&d->base, screenMode);
}

UE2Error *DialogPopup_getPosition(DialogPopup *d, int32_t *x, int32_t *y) {
  if (d == nullptr || x == nullptr || y == nullptr) return dialogError(d, "DialogPopup_getPosition invalid params");
  return BasePopup_getPosition(&d->base, x, y);
}

UE2Error *DialogPopup_setPosition(DialogPopup *d, int32_t x, int32_t y) {
  if (d == nullptr) return dialogError(d, "DialogPopup_setPosition invalid params");
  return BasePopup_setPosition(&d->base, x, y);
}

UE2Error *DialogPopup_getDimensions(DialogPopup *d, int32_t *width, int32_t *height) {
  if (d == nullptr || width == nullptr || height == nullptr)
    return dialogError(d, "DialogPopup_getDimensions invalid params");
  return BasePopup_getDimensions(&d->base, width, height);
}

// Finds the button by comparing its address with the stored pointers, then hands on the result
// code of the spec at the same index. In a type 4 dialog, a tap on the right button (index 1)
// reports 1. An address that isn't among them is ignored.
void DialogPopup_buttonSelectHandler(uintptr_t, uintptr_t button, void *data) {
  DialogPopup *d = (DialogPopup *)data;
  if (d == nullptr) return;
  for (int i = 0; i < d->buttonCount; i++)
    if ((uintptr_t)d->buttons[i] == button) {
      // The handler may destroy the dialog: nothing of it is touched after.
      if (d->onButtonSelected != nullptr) d->onButtonSelected(d, d->buttonSpecs[i].result, d->buttonUserData);
      return;
    }
}

void DialogPopup_buttonMouseHandler(uintptr_t application, uintptr_t button, uintptr_t kind, uintptr_t, void *) {
  if (kind != 4 && kind != 8) return;
  BladesHost *viewer = Blades_hostOf((UE2Application *)application);
  // Kind 4 applies the host's press effect and kind 8 passes null in its place. Null is also
  // passed for kind 4 when the application has no host.
  void *effect = kind == 4 && viewer != nullptr ? viewer->pressEffect : nullptr;
  // The handler returns nothing, so an error can't be passed up and is reported here.
  UE2Error_report(UE2Control_applyEffect(UE2Control_from((void *)button), effect));
}

/* ---- replace dialog ------------------------------------------------------------------------------ */

namespace {

UE2Error *replaceError(ReplaceDialogPopup *d, const char *text) {
  return Blades_error(d != nullptr ? d->dialog.application : nullptr, text);
}

// Reads replaceAll and editSearch from d, so both must be set before the call. The base dialog has
// to come first, because the content panel that the labels and fields are added to is made there.
UE2Error *buildReplace(ReplaceDialogPopup *d, UE2Application *application, UE2Panel *parentPanel, void *userData,
                       BasePopup_Notify onHide) {
  UE2Error *e = DialogPopup_init(&d->dialog, application, "Replace Dialog Popup", parentPanel, BasePopup_ArrowNone,
                                 onHide, 0, 1, DialogPopup_CancelReplace, BasePopup_AnimSlide, BasePopup_AnimSlide,
                                 userData);
  if (e != nullptr) return e;
  e = UE2Label_create(application, "dialog-popup-replace-label", 0, 0, 0, &d->topLabel);
  // The wording of the top label is settled once, at creation, from replaceAll.
  if (e == nullptr)
    e = UE2Label_setTextFromResourceId(d->topLabel, d->replaceAll ? ReplaceDialogPopup_ReplaceAllText
                                                                  : ReplaceDialogPopup_ReplaceText);
  if (e == nullptr) e = DialogPopup_addControl(&d->dialog, UE2Control_from(d->topLabel));
  if (e == nullptr) e = UE2Label_create(application, "dialog-popup-replace-label", 0, 0, 0, &d->replaceLabel);
  if (e == nullptr) e = UE2Label_setTextFromResourceId(d->replaceLabel, ReplaceDialogPopup_WithText);
  if (e == nullptr) e = DialogPopup_addControl(&d->dialog, UE2Control_from(d->replaceLabel));
  if (e == nullptr) e = UE2TextField_create(application, "dialog-popup-rplace-textfield-search", 0, 0, 0, &d->searchField);
  // Edit mode 2 is used for a field the user may edit and 0 for one that only shows its text. The
  // replacement field below gets 2 in every case.
  if (e == nullptr) e = UE2TextField_setEditMode(d->searchField, d->editSearch ? 2 : 0);
  if (e == nullptr) e = DialogPopup_addControl(&d->dialog, UE2Control_from(d->searchField));
  if (e == nullptr)
    e = UE2TextField_create(application, "dialog-popup-replace-textfield-replace", 0, 0, 0, &d->replaceField);
  if (e == nullptr) e = UE2TextField_setEditMode(d->replaceField, 2);
  if (e == nullptr) e = DialogPopup_addControl(&d->dialog, UE2Control_from(d->replaceField));
  return e;
}

} // namespace

// On success the caller owns the popup and releases it with ReplaceDialogPopup_destroy. On failure
// *out is null and everything made so far has been released.
UE2Error *ReplaceDialogPopup_create(UE2Application *application, UE2Panel *parentPanel, void *userData,
                                    BasePopup_Notify onHide, int editSearch, int replaceAll, ReplaceDialogPopup **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || parentPanel == nullptr || out == nullptr)
    return Blades_error(application, "ReplaceDialogPopup_create invalid params");
  // Zeroed memory matters here: after a partial build, the destroy function passes every field on,
  // and those not reached must be null.
  ReplaceDialogPopup *d = (ReplaceDialogPopup *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Blades_error(application, "ReplaceDialogPopup_create calloc failed");
  d->replaceAll = replaceAll;
  d->editSearch = editSearch;
  UE2Error *e = buildReplace(d, application, parentPanel, userData, onHide);
  if (e != nullptr) {
    ReplaceDialogPopup_destroy(d);
    return e;
  }
  *out = d;
  return nullptr;
}

// The labels and fields belong to this struct and go before the dialog whose content panel holds
// them. The dialog is embedded, so the single free at the end releases both.
void ReplaceDialogPopup_destroy(ReplaceDialogPopup *d) {
  if (d == nullptr) return;
  UE2Label_destroy(d->topLabel);
  UE2Label_destroy(d->replaceLabel);
  UE2TextField_destroy(d->searchField);
  UE2TextField_destroy(d->replaceField);
  DialogPopup_destroy(&d->dialog);
  Pal_Mem_free(d);
}

// Stacks top label, search field, second label and replacement field from top to bottom. The width
// comes from the content panel, so the caller sets it with DialogPopup_setContentDimensions first;
// the height passed there is replaced by the sum worked out here.
UE2Error *ReplaceDialogPopup_resize(ReplaceDialogPopup *d) {
  // The replacement field is the last control that buildReplace creates, so when it is set the
  // ones between the two tested here were created too.
  if (d == nullptr || d->topLabel == nullptr || d->replaceField == nullptr)
    return replaceError(d, "ReplaceDialogPopup_resize invalid params");
  int32_t mx = 0, my = 0, w = 0, h1 = 0, h2 = 0, hs = 0, hr = 0, cw = 0, ch = 0;
  UE2Panel *margin = nullptr;
  // This panel is never added to a parent: it is made only to read its position, which serves as
  // the margins mx and my, and is destroyed right after, also when a step failed.
  UE2Error *e = UE2Panel_create(d->dialog.application, "dialog-popup-replace-textfield-dummyMargin", 0, 0, 0, &margin);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(margin), &mx, &my);
  UE2Panel_destroy(margin);
  // Only the heights are wanted; w is overwritten by each call and not used, as the widths are
  // derived from the content width.
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(d->topLabel), &w, &h1);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(d->replaceLabel), &w, &h2);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(d->searchField), &w, &hs);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(d->replaceField), &w, &hr);
  if (e == nullptr) e = DialogPopup_getContentDimensions(&d->dialog, &cw, &ch);
  if (e != nullptr) return e;
  // Labels span the full content width while the fields are inset by mx on both sides: 300 with a
  // margin of 10 gives fields 280 wide. The result is held at 0 when the margins exceed the width.
  int32_t fw = cw - 2 * mx > 0 ? cw - 2 * mx : 0;
  e = UE2Control_setDimensions(UE2Control_from(d->topLabel), cw, h1);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(d->topLabel), 0, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(d->searchField), fw, hs);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(d->searchField), mx, h1);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(d->replaceLabel), cw, h2);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(d->replaceLabel), 0, h1 + hs);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(d->replaceField), fw, hr);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(d->replaceField), mx, h1 + hs + h2);
  // With heights of 20, 30, 20 and 30 and my of 8, the controls start at y 0, 20, 50 and 70, and
  // the content becomes 108 high.
  if (e == nullptr) e = DialogPopup_setContentDimensions(&d->dialog, cw, h1 + hs + h2 + hr + my);
  // Has to be last, because it reads the content size set just before to size the buttons and the
  // popup around it.
  if (e == nullptr) e = DialogPopup_resize(&d->dialog);
  return e;
}

// *text is cleared before the checks, so a caller that passed a pointer finds null there when the
// parameters are refused.
UE2Error *ReplaceDialogPopup_getSearchString(ReplaceDialogPopup *d, char **text) {
  if (text != nullptr) *text = nullptr;
  if (d == nullptr || d->searchField == nullptr || text == nullptr)
    return replaceError(d, "ReplaceDialogPopup_getSearchString invalid params");
  return UE2TextField_getText(d->searchField, text);
}

UE2Error *ReplaceDialogPopup_getReplaceString(ReplaceDialogPopup *d, char **text) {
  if (text != nullptr) *text = nullptr;
  if (d == nullptr || d->replaceField == nullptr || text == nullptr)
    return replaceError(d, "ReplaceDialogPopup_getReplaceString invalid params");
  return UE2TextField_getText(d->replaceField, text);
}

UE2Error *ReplaceDialogPopup_setSearchString(ReplaceDialogPopup *d, const char *text) {
  if (d == nullptr || d->searchField == nullptr || text == nullptr)
    return replaceError(d, "ReplaceDialogPopup_setSearchString invalid params");
  return UE2TextField_setText(d->searchField, text);
}

UE2Error *ReplaceDialogPopup_setReplaceString(ReplaceDialogPopup *d, const char *text) {
  if (d == nullptr || d->replaceField == nullptr || text == nullptr)
    return replaceError(d, "ReplaceDialogPopup_setReplaceString invalid params");
  return UE2TextField_setText(d->replaceField, text);
}

// Switches the search field between the same two modes that buildReplace uses, so whether the
// search text can be edited may change after creation.
UE2Error *ReplaceDialogPopup_enableEditSearchString(ReplaceDialogPopup *d, int enable) {
  if (d == nullptr || d->searchField == nullptr)
    return replaceError(d, "ReplaceDialogPopup_enableEditSearchString invalid params");
  d->editSearch = enable;
  return UE2TextField_setEditMode(d->searchField, enable ? 2 : 0);
}

// Returns the value given at creation, so one button handler can tell the two uses of the dialog
// apart. A null popup gives 0.
int ReplaceDialogPopup_isReplaceAll(ReplaceDialogPopup *d) { return d != nullptr ? d->replaceAll : 0; }

// The handler is called with the embedded DialogPopup and not with the ReplaceDialogPopup, so pass
// whatever it needs to reach the latter as userData.
UE2Error *ReplaceDialogPopup_setOnButtonSelectedHandler(ReplaceDialogPopup *d, DialogPopup_ButtonSelected handler,
                                                        void *userData) {
  if (d == nullptr) return replaceError(d, "ReplaceDialogPopup_setOnButtonSelectedHandler invalid params");
  return DialogPopup_setOnButtonSelectedHandler(&d->dialog, handler, userData);
}

UE2Error *ReplaceDialogPopup_adaptToScreenMode(ReplaceDialogPopup *d, int32_t screenMode) {
  if (d == nullptr) return replaceError(d, "ReplaceDialogPopup_adaptToScreenMode invalid params");
  return DialogPopup_adaptToScreenMode(&d->dialog, screenMode);
}

// Only d is tested here; null x or y is caught by DialogPopup_getPosition, which returns its own
// error.
UE2Error *ReplaceDialogPopup_getPosition(ReplaceDialogPopup *d, int32_t *x, int32_t *y) {
  if (d == nullptr) return replaceError(d, "ReplaceDialogDialogPopup_getPosition invalid params");
  return DialogPopup_getPosition(&d->dialog, x, y);
}

UE2Error *ReplaceDialogPopup_setPosition(ReplaceDialogPopup *d, int32_t x, int32_t y) {
  if (d == nullptr) return replaceError(d, "ReplaceDialogPopup_setPosition invalid params");
  return DialogPopup_setPosition(&d->dialog, x, y);
}

UE2Error *ReplaceDialogPopup_getDimensions(ReplaceDialogPopup *d, int32_t *width, int32_t *height) {
  if (d == nullptr) return replaceError(d, "ReplaceDialogPopup_getDimensions invalid params");
  return DialogPopup_getDimensions(&d->dialog, width, height);
}

// A null popup is passed on as null, so the error comes from DialogPopup_show and carries that
// function's name.
UE2Error *ReplaceDialogPopup_show(ReplaceDialogPopup *d, UE2Control *above, UE2Control *below) {
  return DialogPopup_show(d != nullptr ? &d->dialog : nullptr, above, below);
}
int ReplaceDialogPopup_hide(ReplaceDialogPopup *d) { return d != nullptr ? DialogPopup_hide(&d->dialog) : 0; }
void ReplaceDialogPopup_hideImmediate(ReplaceDialogPopup *d) {
  if (d != nullptr) DialogPopup_hideImmediate(&d->dialog);
}
int ReplaceDialogPopup_isVisible(ReplaceDialogPopup *d) { return d != nullptr ? DialogPopup_isVisible(&d->dialog) : 0; }
