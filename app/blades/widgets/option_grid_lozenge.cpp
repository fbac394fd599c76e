// The option grid's caption lozenge on the small-screen layout: a hold on
// an option with a real caption shows the caption in a big lozenge centred
// in the window; the release hides it (a hidden big lozenge destroys
// itself and clears the grid's field).
#include <string.h>

#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// Measures the caption in a temporary label of the big style, then hands text and width to the
// host's callback, which gets the address of the grid's lozenge field to fill in. An option with
// no label or a blank caption returns null and leaves an existing lozenge alone.
UE2Error *OptionGrid_showLozenge(OptionGrid *grid, GridOption *option) {
  if (grid == nullptr || option == nullptr || option->label == nullptr) return nullptr;
  char *caption = nullptr;
  UE2Error *e = UE2Label_getText(option->label, &caption);
  if (e != nullptr) return e;
  // A lone space counts as blank, but two spaces would not.
  bool blank = caption == nullptr || caption[0] == 0 || strcmp(caption, " ") == 0;
  if (blank) {
    Pal_Mem_free(caption);
    return nullptr;
  }
  UE2Application *application = grid->application;
  BladesHost *record = Blades_hostOf(application);
  UE2Label *measure = nullptr;
  int32_t w = 0, h = 0;
  e = UE2Label_create(application, "lozenge-label-big", 0, 0, 0, &measure);
  if (e == nullptr) e = UE2Label_setAutoSize(measure, 1);
  if (e == nullptr) e = UE2Label_setText(measure, caption);
  if (e == nullptr) e = UE2Label_getDimensions(measure, &w, &h);
  // Runs whether or not a step above failed, so the measuring label never outlives this call.
  UE2Control_destroy((UE2Control *)measure);
  if (e == nullptr) {
    // The old lozenge must go first because the new one is stored in the same field. If measuring
    // failed, the old one stays.
    OptionGrid_destroyLozenge(grid);
    if (record != nullptr && record->showCaptionLozenge != nullptr)
      e = record->showCaptionLozenge(record, application, &grid->lozenge, caption, w);
  }
  // Freed only now because the host callback reads the caption.
  Pal_Mem_free(caption);
  return e;
}

void OptionGrid_hideLozenge(OptionGrid *grid) {
  if (grid == nullptr || grid->lozenge == nullptr) return;
  BladesHost *host = Blades_hostOf(grid->application);
  // The host gets the field's address, not its value, so it can clear the field.
  if (host != nullptr && host->hideCaptionLozenge != nullptr)
    host->hideCaptionLozenge(grid->application, &grid->lozenge);
}

UE2Error *OptionGrid_recentreLozenge(OptionGrid *grid) {
  if (grid == nullptr || grid->lozenge == nullptr) return nullptr;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Application_getDimensions(grid->application, &w, &h);
  if (e != nullptr) return e;
  BladesHost *host = Blades_hostOf(grid->application);
  // Without a resize callback the lozenge stays where it is and the call still succeeds.
  return host != nullptr && host->resizeCaptionLozenge != nullptr
             ? host->resizeCaptionLozenge(grid->application, &grid->lozenge, w, h)
             : nullptr;
}

// A failure is reported, not returned, so OptionGrid_showLozenge carries on regardless. The field
// is not cleared here; that is left to the host.
void OptionGrid_destroyLozenge(OptionGrid *grid) {
  if (grid == nullptr || grid->lozenge == nullptr) return;
  BladesHost *host = Blades_hostOf(grid->application);
  if (host != nullptr && host->destroyCaptionLozenge != nullptr)
    UE2Error_report(host->destroyCaptionLozenge(grid->application, &grid->lozenge));
}
