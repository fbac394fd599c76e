// The option grids' shared values in the application record.
#include "app/fileviewer/theme/fileviewer_widgets.h"

#include "app/fileviewer/fileviewer_app.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/panels/ue2_panel.h"

// Fills two shared fields of app->blades: a height measured from a temporary panel, and a glow
// effect kept until finalise. Errors are destroyed here rather than returned, so a failure shows
// only as 0 or null. Finalise before initialising again, because the glow pointer is simply
// overwritten.
void UE2FileViewerApp_initialiseWidgets(UE2FileViewerApp *app) {
  if (app == nullptr || app->application == nullptr) return;
  UE2Panel *border = nullptr;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_create(app->application, "blade.option.iconBorder", 0, 0, 0, &border);
  if (e == nullptr) e = UE2Control_getDimensions((UE2Control *)border, &w, &h);
  UE2Panel_destroy(border);
  // h counts only if both calls succeeded, and e must be tested before it is destroyed and reused.
  app->blades.iconBorder = e == nullptr ? h : 0;
  UE2Error_destroy(e);
  UE2EffectShadow *glow = nullptr;
  e = UE2EffectShadow_create(app->application, nullptr, &glow);
  if (e == nullptr) e = UE2EffectShadow_setColour(glow, 0xFFFFFF);
  if (e == nullptr) e = UE2EffectShadow_setStyle(glow, 2);
  if (e == nullptr) e = UE2EffectShadow_setOffset(glow, 0, 0);
  if (e == nullptr) e = UE2EffectShadow_setGlowRadius(glow, UE2FileViewerApp_useWQVGA(app) ? 4 : 7);
  if (e == nullptr) e = UE2EffectShadow_setRadius(glow, 11);
  if (e == nullptr) e = UE2EffectShadow_setGlowThreshold(glow, 128);
  // One failed setter drops the whole glow, so pressEffect is either fully configured or null.
  if (e != nullptr) {
    UE2Error_destroy(e);
    UE2EffectShadow_destroy(glow);
    glow = nullptr;
  }
  app->blades.pressEffect = glow;
}

void UE2FileViewerApp_finaliseWidgets(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  UE2EffectShadow_destroy((UE2EffectShadow *)app->blades.pressEffect);
  // Cleared so that a second finalise does not meet the destroyed glow.
  app->blades.pressEffect = nullptr;
}
