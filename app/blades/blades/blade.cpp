/*
 * Holds the behaviour that blades share: building their panels, sizing and placing them, and
 * tearing them down. Blade_baseInitialise stores the owner's hooks and creates the controls, after
 * which Blade_baseResize lays them out from the stored screen size and blade height. Blade_resize
 * and Blade_destroy are the outside entry points and pass control to the hooks, which can call the
 * base functions for the common work. A null UE2Error means success, and chains of steps stop at
 * the first error.
 */
#include "app/blades/blades/blade.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades_host.h"
#include "app/blades/blades_util.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

UE2Error *createPanel(UE2Application *application, const char *name, int32_t id, UE2Panel **out) {
  return UE2Panel_create(application, name, id, 0, 0, out);
}

} // namespace

// Null when the application has no host, so callers must check the result.
BladeManager *Blade_managerOf(UE2Application *application) {
  BladesHost *viewer = Blades_hostOf(application);
  return viewer != nullptr ? viewer->bladeManager : nullptr;
}

// Creates an outer panel that holds the background, content and click-blocking panels. On an error
// the later steps are skipped, and blade keeps what was made so far, with the remaining fields as
// the caller left them. blade->animation is not set here, though Blade_isAnimating and
// Blade_baseDestroy read it, so it must be null beforehand. A null application or blade returns
// null, the same as success, with nothing built.
UE2Error *Blade_baseInitialise(UE2Application *application, const char *name, const char *panelName,
                               UE2Control *window, Blade_DismissCallback dismissCallback, Blade *blade,
                               void *ownerData, Blade_ShowHook showHook, Blade_ResizeHook resizeHook,
                               Blade_DestroyHook destroyHook, Blade_ClickHook clickHook) {
  if (application == nullptr || blade == nullptr) return nullptr;
  blade->application = application;
  blade->window = window;
  blade->name = name;
  blade->dismissCallback = dismissCallback;
  blade->ownerData = ownerData;
  blade->showHook = showHook;
  blade->resizeHook = resizeHook;
  blade->destroyHook = destroyHook;
  blade->clickHook = clickHook;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Application_getDimensions(application, &w, &h);
  if (e != nullptr) return e;
  blade->screenWidth = w;
  blade->screenHeight = h;
  blade->portrait = w < h;
  e = createPanel(application, panelName, 3, &blade->panel);
  if (e == nullptr) {
    // The starting height comes from the new panel's own dimensions; Blade_updateBladeSize can
    // replace it later.
    int32_t pw = 0, ph = 0;
    e = UE2Control_getDimensions(UE2Control_from(blade->panel), &pw, &ph);
    blade->height = ph;
  }
  if (e == nullptr) e = createPanel(application, panelName, 4, &blade->backgroundPanel);
  if (e == nullptr) e = UE2Panel_addControl(blade->panel, UE2Control_from(blade->backgroundPanel));
  if (e == nullptr) e = createPanel(application, panelName, 5, &blade->contentPanel);
  if (e == nullptr) e = UE2Panel_addControl(blade->panel, UE2Control_from(blade->contentPanel));
  if (e == nullptr) e = createPanel(application, "blade.blockClicks", 6, &blade->clickBlocker);
  if (e == nullptr) e = UE2Control_setInteractionStyle(UE2Control_from(blade->clickBlocker), 0);
  if (e == nullptr) e = UE2Panel_addControl(blade->panel, UE2Control_from(blade->clickBlocker));
  if (e == nullptr) e = UE2Image_create(application, "blade-background", 0, 0, 0, &blade->backgroundImage);
  if (e == nullptr) e = UE2Panel_addControl(blade->backgroundPanel, UE2Control_from(blade->backgroundImage));
  if (e == nullptr) {
    // A temporary panel, made only to read its position, which becomes the blade's insets.
    UE2Panel *padding = nullptr;
    e = createPanel(application, "blade.dummyPadding", 0, &padding);
    if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(padding), &blade->insetX, &blade->insetY);
    UE2Panel_destroy(padding);
  }
  return e;
}

// Uses the stored sizes, so screenWidth, screenHeight and height must be current before the call.
// The outer, background and blocker panels get Blade_OvershootHeight on top of the blade's height,
// while the content panel gets exactly that height. The outer panel's position is left to
// Blade_reposition.
UE2Error *Blade_baseResize(Blade *blade) {
  if (blade == nullptr) return Blades_error(nullptr, "Blade_baseResize invalid params");
  int32_t w = blade->screenWidth, h = blade->height;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(blade->backgroundImage), w, Blade_BackgroundHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(blade->panel), w, h + Blade_OvershootHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(blade->backgroundPanel), w, h + Blade_OvershootHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(blade->clickBlocker), w, h + Blade_OvershootHeight);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(blade->contentPanel), w, h);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(blade->contentPanel), 0, 0);
  blade->portrait = blade->screenWidth < blade->screenHeight;
  return e;
}

UE2Error *Blade_resize(Blade *blade, int32_t width, int32_t height) {
  if (blade == nullptr) return nullptr;
  // Stored before the hook runs, so a hook that calls Blade_baseResize lays out for the new size.
  // Without a hook only these two fields change.
  blade->screenWidth = width;
  blade->screenHeight = height;
  if (blade->resizeHook == nullptr) return nullptr;
  return blade->resizeHook(blade, width, height);
}

// Does nothing without a destroyHook; the shared teardown in Blade_baseDestroy is not called from
// here.
void Blade_destroy(Blade *blade) {
  if (blade != nullptr && blade->destroyHook != nullptr) blade->destroyHook(blade);
}

// Releases the shared controls but not the Blade itself. Errors are reported rather than returned,
// so that one failing step does not stop the rest of the teardown.
void Blade_baseDestroy(Blade *blade) {
  if (blade == nullptr) return;
  BladeManager *manager = Blade_managerOf(blade->application);
  // The manager lets go of the blade first, while its panels still exist.
  if (manager != nullptr) UE2Error_report(BladeManager_removeBlade(manager, blade));
  if (blade->animation != nullptr) {
    UE2Animation *a = blade->animation;
    // Cleared before the stop, so code that runs during it finds the blade no longer animating.
    blade->animation = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  UE2Image_destroy(blade->backgroundImage);
  UE2Panel_destroy(blade->panel);
  UE2Panel_destroy(blade->backgroundPanel);
  UE2Panel_destroy(blade->contentPanel);
  UE2Panel_destroy(blade->clickBlocker);
  blade->backgroundImage = nullptr;
  blade->panel = blade->backgroundPanel = blade->contentPanel = blade->clickBlocker = nullptr;
}

int Blade_isAnimating(Blade *blade) { return blade != nullptr && blade->animation != nullptr ? 1 : 0; }

// The width is the screen's, as a blade spans it fully; the height leaves out the overshoot.
UE2Error *Blade_getDimensions(Blade *blade, int32_t *width, int32_t *height) {
  if (blade == nullptr || width == nullptr || height == nullptr)
    return Blades_error(blade != nullptr ? blade->application : nullptr, "Blade_getDimensions invalid params");
  *width = blade->screenWidth;
  *height = blade->height;
  return nullptr;
}

UE2Error *Blade_updateBladeSize(Blade *blade, int32_t height) {
  if (blade == nullptr) return Blades_error(nullptr, "Blade_updateBladeSize invalid params");
  // Only stores the value: the controls keep their size until Blade_baseResize runs, while
  // Blade_reposition uses the new height at once.
  blade->height = height;
  return nullptr;
}

UE2Error *Blade_adaptToScreenMode(Blade *blade, int32_t screenMode) {
  if (blade == nullptr) return Blades_error(nullptr, "Blade_adaptToScreenMode invalid params");
  // Mode 3 adds the desaturate effect to the outer panel, and every other mode removes it.
  if (screenMode == 3) return Blades_addDesaturate(blade->application, UE2Control_from(blade->panel));
  Blades_removeDesaturate(blade->application, UE2Control_from(blade->panel));
  return nullptr;
}

UE2Error *Blade_reposition(Blade *blade, int32_t *y) {
  if (blade == nullptr || y == nullptr)
    return Blades_error(blade != nullptr ? blade->application : nullptr, "Blade_reposition invalid params");
  // A *y of 0 means no position was given and puts the blade at the bottom: a screen height of 800
  // and a blade height of 300 give 500. The overshoot then lies below the screen's edge.
  int32_t at = *y != 0 ? *y : blade->screenHeight - blade->height;
  UE2Error *e = UE2Control_setPosition(UE2Control_from(blade->panel), 0, at);
  // The caller learns the position used only on success; after an error *y is unchanged.
  if (e == nullptr) *y = at;
  return e;
}
