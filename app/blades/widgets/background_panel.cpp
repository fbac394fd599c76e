// The explorer's and dashboard's backdrop.
#include "app/blades/widgets/background_panel.h"

#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Half the room left when a part of size part is centred in total; 0
// when the part does not fit.
int32_t centred(int32_t total, int32_t part) { return total > part ? (int32_t)((uint32_t)(total - part) / 2) : 0; }

} // namespace

// Each step runs only while e is null, so the first failure skips the rest and its error reaches
// the caller. Everything built up to then is destroyed, and *out stays null.
UE2Error *BackgroundPanel_create(UE2Application *application, BackgroundPanel **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Widget_error(application, "BackgroundPanel_create invalid params");
  BackgroundPanel *b = (BackgroundPanel *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Widget_memoryError(application, "BackgroundPanel_create calloc failed");
  b->application = application;
  UE2Error *e = UE2Panel_create(application, "panel.backgroundPanel", 0, 0, 0, &b->panel);
  if (e == nullptr) e = UE2Panel_setCaching(b->panel, 2);
  // Set only once the caching call has succeeded.
  if (e == nullptr) b->cached = 1;
  if (e == nullptr) e = UE2Panel_create(application, "panel.backgroundPanel.patternGlow", 0, 0, 0, &b->patternGlowPanel);
  // The pattern and the glow share this inner panel, while the lights hang directly on the outer
  // one.
  if (e == nullptr) e = UE2Panel_addControl(b->panel, UE2Control_from(b->patternGlowPanel));
  if (e == nullptr) e = UE2Image_create(application, "image.backgroundPanel.pattern", 0, 0, 0, &b->patternImage);
  if (e == nullptr) e = UE2Panel_addControl(b->patternGlowPanel, UE2Control_from(b->patternImage));
  if (e == nullptr) e = UE2Image_create(application, "image.backgroundPanel.glow", 0, 0, 0, &b->glowImage);
  if (e == nullptr) e = UE2Panel_addControl(b->patternGlowPanel, UE2Control_from(b->glowImage));
  if (e == nullptr) e = UE2Image_create(application, "image.backgroundPanel.lights", 0, 0, 0, &b->lightsImage);
  if (e == nullptr) e = UE2Panel_addControl(b->panel, UE2Control_from(b->lightsImage));
  if (e == nullptr) {
    // Without a host record the backdrop is laid out for 0 × 0, and a later BackgroundPanel_resize
    // gives it its real size.
    BladesHost *record = Blades_hostOf(application);
    e = BackgroundPanel_resize(b, record != nullptr ? record->screenWidth : 0,
                               record != nullptr ? record->screenHeight : 0);
  }
  if (e != nullptr) {
    BackgroundPanel_destroy(b);
    return e;
  }
  *out = b;
  return nullptr;
}

// Also called by BackgroundPanel_create on a half-built backdrop, where calloc has left the parts
// not yet made as null. Children go before the panels that hold them.
void BackgroundPanel_destroy(BackgroundPanel *b) {
  if (b == nullptr) return;
  UE2Image_destroy(b->lightsImage);
  UE2Image_destroy(b->glowImage);
  UE2Image_destroy(b->patternImage);
  UE2Panel_destroy(b->patternGlowPanel);
  UE2Panel_destroy(b->panel);
  Pal_Mem_free(b);
}

// Can be called again for each new screen size, because the parts' own sizes are read back from
// the controls. With a 160 × 120 screen and a 64 × 90 pattern, the pattern becomes 160 × 90 at y
// 30.
UE2Error *BackgroundPanel_resize(BackgroundPanel *b, int width, int height) {
  if (b == nullptr) return Widget_error((UE2Application *)nullptr, "BackgroundPanel_resize invalid params");
  int32_t w = width > 0 ? width : 0, h = height > 0 ? height : 0;
  UE2Error *e = UE2Panel_setDimensions(b->panel, w, h);
  int32_t pw = 0, ph = 0;
  if (e == nullptr) e = UE2Image_getDimensions(b->patternImage, &pw, &ph);
  // Only the width follows the screen; the height read just before is put back, so repeated calls
  // do not distort it.
  if (e == nullptr) e = UE2Image_setDimensions(b->patternImage, w, ph);
  if (e == nullptr) e = UE2Image_setPosition(b->patternImage, 0, h > ph ? h - ph : 0);
  int32_t gw = 0, gh = 0;
  if (e == nullptr) e = UE2Image_getDimensions(b->glowImage, &gw, &gh);
  if (e == nullptr) {
    // Glow height plus the gap below it, rounded down. For h 1000 and a glow 120 high this is 120
    // + 75 = 195, so the glow sits at y 805 and ends at 925. For h 120 it is 129, more than the
    // screen, and y becomes 0.
    uint32_t lift = (uint32_t)gh + 75u * (uint32_t)h / 1000u;
    e = UE2Image_setPosition(b->glowImage, centred(w, gw), (uint32_t)h > lift ? (int32_t)((uint32_t)h - lift) : 0);
  }
  int32_t lw = 0, lh = 0;
  if (e == nullptr) e = UE2Image_getDimensions(b->lightsImage, &lw, &lh);
  if (e == nullptr) e = UE2Image_setPosition(b->lightsImage, centred(w, lw), 0);
  int32_t cw = 0, ch = 0;
  if (e == nullptr) e = UE2Panel_getDimensions(b->panel, &cw, &ch);
  // Origin and position get the same point, (80, 60) for a 160 × 120 panel, and have to change
  // together or the backdrop shifts within its parent.
  if (e == nullptr) e = UE2Panel_setOrigin(b->panel, (int32_t)((uint32_t)cw >> 1), (int32_t)((uint32_t)ch >> 1));
  if (e == nullptr) e = UE2Panel_setPosition(b->panel, (int32_t)((uint32_t)cw >> 1), (int32_t)((uint32_t)ch >> 1));
  return e;
}

// The parent only displays the panel. The caller still owns b and ends it with
// BackgroundPanel_destroy.
UE2Error *BackgroundPanel_addToPanel(UE2Panel *parent, BackgroundPanel *b) {
  if (parent == nullptr || b == nullptr) return Widget_error((UE2Application *)nullptr, "BackgroundPanel_addToPanel invalid params");
  return UE2Panel_addControl(parent, UE2Control_from(b->panel));
}

UE2Error *BackgroundPanel_removeFromPanel(UE2Panel *parent, BackgroundPanel *b) {
  if (parent == nullptr || b == nullptr)
    return Widget_error((UE2Application *)nullptr, "BackgroundPanel_removeFromPanel invalid params");
  // This detaches the panel without destroying it, so the backdrop can be added again.
  return UE2Panel_removeControl(parent, UE2Control_from(b->panel));
}

UE2Error *BackgroundPanel_positionBelow(BackgroundPanel *b, UE2Control *control) {
  if (b == nullptr) return Widget_error((UE2Application *)nullptr, "BackgroundPanel_getPanel invalid params");
  return UE2Panel_positionBelow(b->panel, control);
}

UE2Error *BackgroundPanel_positionAbove(BackgroundPanel *b, UE2Control *control) {
  if (b == nullptr) return Widget_error((UE2Application *)nullptr, "BackgroundPanel_getPanel invalid params");
  return UE2Panel_positionAbove(b->panel, control);
}

UE2Error *BackgroundPanel_setVisible(BackgroundPanel *b, int visible) {
  if (b == nullptr) return Widget_error((UE2Application *)nullptr, "BackgroundPanel_setVisible invalid params");
  return UE2Panel_setVisible(b->panel, visible);
}

int BackgroundPanel_isVisible(BackgroundPanel *b) {
  if (b == nullptr) return 0;
  int32_t visible = 0;
  UE2Error *e = UE2Panel_getVisible(b->panel, &visible);
  // The int result has no room for an error, so it is reported here, which also disposes of it,
  // and the panel counts as hidden.
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return visible != 0;
}
