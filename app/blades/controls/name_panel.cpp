// The name panel.
#include "app/blades/controls/name_panel.h"

#include "app/blades/blades_util.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// One row of the section table: a string resource ID for the title and an image name for the icon.
struct NpSection {
  int32_t titleId;
  const char *icon;
};
// Indexed directly by section kind, so the rows must stay in the order of the NamePanel constants:
// kind 4 (NamePanel_Insert) reads title 77 and the mini-insert icon. A kind added before
// NamePanel_None without a row here would get title 0 and a null icon name.
const NpSection npSections[NamePanel_None] = {
    {90, "image.contextual.mini-align"},          {88, "image.contextual.mini-font"},
    {82, "image.contextual.mini-colour"},         {81, "image.contextual.mini-colour"},
    {77, "image.contextual.mini-insert"},         {103, "image.contextual.mini-format"},
    {104, "image.contextual.mini-paragraph"},     {83, "image.contextual.mini-liststyle"},
    {91, "image.contextual.mini-align"},          {69, "image.contextual.mini-colour"},
    {111, "image.contextual.mini-colour"},        {109, "image.contextual.mini-line-capping"},
    {71, "image.contextual.mini-line-type"},      {70, "image.contextual.mini-line-thickness"},
    {110, "image.contextual.mini-shape-arrange"},
};

// The title and icon of kind, the old icon taken out and destroyed.
UE2Error *npSwapSection(NamePanel *n, int32_t kind) {
  UE2Error *e = UE2Label_setTextFromResourceId(n->title, npSections[kind].titleId);
  if (e != nullptr) return e;
  if (n->icon != nullptr) {
    UE2Error_report(UE2Panel_removeControl(n->panel, UE2Control_from(n->icon)));
    UE2Image_destroy(n->icon);
    // Cleared at once, so that if creating the next icon fails, neither npLayout nor
    // NamePanel_destroy meets the destroyed handle.
    n->icon = nullptr;
  }
  e = UE2Image_create(n->application, npSections[kind].icon, 0, 0, 0, &n->icon);
  if (e == nullptr) e = UE2Panel_addControl(n->panel, UE2Control_from(n->icon));
  // Recorded only once title and icon are both in place: after a failure, another call for the
  // same kind runs the swap again.
  if (e == nullptr) n->kind = kind;
  return e;
}

// Puts control in as the content (its reference becomes the panel's).
UE2Error *npSwapContent(NamePanel *n, UE2Control *control) {
  // The control already shown stays where it is; only the extra reference that came with this call
  // is dropped.
  if (n->content != nullptr && UE2Control_equals(n->content, control)) {
    UE2Control_destroy(control);
    return nullptr;
  }
  if (n->content != nullptr) {
    UE2Error_report(UE2Panel_removeControl(n->panel, n->content));
    UE2Control_destroy(n->content);
  }
  // Stored before it is added, so that after a failed add the reference still has an owner, which
  // drops it at the next swap or in NamePanel_destroy.
  n->content = control;
  return UE2Panel_addControl(n->panel, control);
}

// Icon and title on top, the content under them, the gap (g, h) around.
UE2Error *npLayout(NamePanel *n, int32_t g, int32_t h) {
  // With a 16x16 icon, a 100x40 content and gaps of 4, the title goes to x 24 with width 80, the
  // content to (4, 24), and the panel becomes 108 wide and 68 high.
  int32_t iw = 0, ih = 0, cw = 0, ch = 0;
  UE2Error *e = n->icon != nullptr ? UE2Image_getDimensions(n->icon, &iw, &ih) : nullptr;
  if (e == nullptr) e = UE2Control_getDimensions(n->content, &cw, &ch);
  if (e == nullptr && n->icon != nullptr) e = UE2Image_setPosition(n->icon, g, h);
  if (e == nullptr) e = UE2Label_setPosition(n->title, iw + 2 * g, h);
  // Content narrower than the icon and one gap would make this negative, so the title's width is
  // held at 0.
  int32_t tw = cw - iw - g;
  if (e == nullptr) e = UE2Label_setDimensions(n->title, tw > 0 ? tw : 0, ih);
  if (e == nullptr) e = UE2Control_setPosition(n->content, g, ih + 2 * h);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(n->panel), cw + 2 * g, ih + 3 * h + ch);
  return e;
}

} // namespace

UE2Error *NamePanel_create(UE2Application *application, NamePanel **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "NamePanel_create invalid params");
  NamePanel *n = (NamePanel *)Pal_Mem_calloc(1, sizeof(NamePanel));
  if (n == nullptr) return Widget_memoryError(application, "NamePanel_create calloc failed");
  n->application = application;
  // NamePanel_setContents refuses this value as a kind, so the first section shown always differs
  // from it and gets its title and icon.
  n->kind = NamePanel_None;
  UE2Error *e = UE2Panel_create(application, "panel.namePanel", 0, 0, 0, &n->panel);
  if (e == nullptr) e = UE2Label_create(application, "label.namePanel", 0, 0, 0, &n->title);
  if (e == nullptr) e = UE2Panel_addControl(n->panel, UE2Control_from(n->title));
  if (e != nullptr) {
    NamePanel_destroy(n);
    return e;
  }
  *out = n;
  return nullptr;
}

// Refused arguments return before the control is touched, so its reference stays with the caller;
// past that check it is taken on every path, failures included.
UE2Error *NamePanel_setContents(NamePanel *n, int32_t kind, UE2Control *control) {
  if (n == nullptr || control == nullptr || kind < 0 || kind >= NamePanel_None)
    return Blades_error(n != nullptr ? n->application : nullptr, "NamePanel_setContents invalid params");
  Blades_RedrawHold hold(n->application);
  int32_t g = 0, h = 0;
  UE2Panel *gap = nullptr;
  // This panel is never shown: it is made to read the gap sizes its style gives it, then
  // destroyed.
  UE2Error *e = UE2Panel_create(n->application, "tablet-separator-gap", 0, 0, 0, &gap);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(gap), &g, &h);
  UE2Panel_destroy(gap);
  if (e == nullptr && kind != n->kind) e = npSwapSection(n, kind);
  if (e != nullptr) {
    // The handle was given to the panel: it is dropped, not leaked.
    UE2Control_destroy(control);
    return e;
  }
  e = npSwapContent(n, control);
  if (e == nullptr) e = npLayout(n, g, h);
  return e;
}

UE2Error *NamePanel_getType(NamePanel *n, int32_t *out) {
  if (n == nullptr || out == nullptr) return Blades_error(nullptr, "NamePanel_getType invalid params");
  *out = n->kind;
  return nullptr;
}

UE2Error *NamePanel_getControl(NamePanel *n, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (n == nullptr || out == nullptr) return Blades_error(nullptr, "NamePanel_getControl invalid params");
  // The caller gets a reference of its own, so dropping it leaves the name panel's handle intact.
  UE2Control_addRef(UE2Control_from(n->panel));
  *out = UE2Control_from(n->panel);
  return nullptr;
}

void NamePanel_destroy(NamePanel *n) {
  if (n == nullptr) return;
  {
    // The inner braces end the hold before the record is freed.
    Blades_RedrawHold hold(n->application);
    UE2Panel_destroy(n->panel);
    UE2Image_destroy(n->icon);
    UE2Label_destroy(n->title);
    UE2Control_destroy(n->content);
  }
  Pal_Mem_free(n);
}
