// The top bar's push button (see qor_button.h).
#include "app/blades/widgets/qor_button.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Accepts a null button, so the parameter checks can use it before they know whether there is one.
UE2Error *qorError(QorButton *b, const char *text) {
  return Blades_error(b != nullptr ? b->application : nullptr, text);
}

// Hides one picture and shows another, with redraw held.
void qorSwap(QorButton *b, UE2Image *hide, UE2Image *show, int state) {
  // The hold lasts until the function returns and so spans both visibility changes. Failures are
  // reported, not returned, and the state moves on regardless.
  Blades_RedrawHold hold(b->application);
  UE2Error_report(UE2Image_setVisible(hide, 0));
  UE2Error_report(UE2Image_setVisible(show, 1));
  b->state = state;
}

} // namespace

UE2Error *QorButton_create(UE2Application *application, const char *normalImage, const char *pressedImage,
                           const char *disabledImage, QorButton **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "QorButton_initialise invalid params");
  // Zeroed memory starts the button in QorButton_Normal with null handles, which lets
  // QorButton_destroy take a half-built button.
  QorButton *b = (QorButton *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Blades_error(application, "QorButton_create calloc failed");
  b->application = application;
  // From here each step runs only while e is null, so the first failure is the one returned.
  UE2Error *e = UE2Panel_create(application, "panel.default", 0, 0, 0, &b->panel);
  if (e == nullptr) e = UE2Image_create(application, normalImage, 0, 0, 0, &b->normalImage);
  if (e == nullptr) e = UE2Image_create(application, pressedImage, 0, 0, 0, &b->pressedImage);
  if (e == nullptr) e = UE2Image_create(application, disabledImage, 0, 0, 0, &b->disabledImage);
  UE2Image *images[] = {b->normalImage, b->pressedImage, b->disabledImage};
  for (int i = 0; i < 3 && e == nullptr; i++) {
    e = UE2Image_setInteractionStyle(images[i], 0);
    // Index 0 is the normal picture and stays shown; the other two start hidden to match the
    // initial state.
    if (e == nullptr && i > 0) e = UE2Image_setVisible(images[i], 0);
    if (e == nullptr) e = UE2Panel_addControl(b->panel, (UE2Control *)images[i]);
  }
  // The mask is 4 + 8 + 64 = 76. QorButton_onMouse acts on 4 and 8 and lets 64 pass without
  // effect.
  if (e == nullptr) e = UE2Panel_setOnMouseHandler(b->panel, QorButton_onMouse, b, 4 | 8 | 64);
  int32_t w = 0, h = 0;
  if (e == nullptr) e = UE2Image_getDimensions(b->normalImage, &w, &h);
  if (e == nullptr) e = UE2Panel_setDimensions(b->panel, w, h);
  if (e != nullptr) {
    QorButton_destroy(b);
    return e;
  }
  *out = b;
  return nullptr;
}

void QorButton_destroy(QorButton *b) {
  if (b == nullptr) return;
  if (b->panel != nullptr) {
    // The handler's user data is this button, so it is detached before anything is destroyed.
    UE2Error_report(UE2Panel_setOnMouseHandler(b->panel, nullptr, nullptr, 4 | 8 | 64));
    UE2Panel_destroy(b->panel);
  }
  UE2Image_destroy(b->normalImage);
  UE2Image_destroy(b->pressedImage);
  UE2Image_destroy(b->disabledImage);
  Pal_Mem_free(b);
}

UE2Error *QorButton_setOnSelectHandler(QorButton *b, QorButton_SelectHandler handler, void *userData) {
  if (b == nullptr) return qorError(b, "QorButton_setOnSelectHandler invalid params");
  b->handler = handler;
  b->userData = userData;
  return nullptr;
}

UE2Error *QorButton_setEnabled(QorButton *b, int enabled) {
  if (b == nullptr) return qorError(b, "QorButton_setEnabled invalid params");
  if (enabled) {
    // Enabling changes a disabled button only, so a press in progress keeps its picture and state.
    if (b->state == QorButton_Disabled) qorSwap(b, b->disabledImage, b->normalImage, QorButton_Normal);
  } else if (b->state == QorButton_Pressed) {
    // The picture to hide depends on the current state. Disabling twice matches neither branch and
    // does nothing.
    qorSwap(b, b->pressedImage, b->disabledImage, QorButton_Disabled);
  } else if (b->state == QorButton_Normal) {
    qorSwap(b, b->normalImage, b->disabledImage, QorButton_Disabled);
  }
  return nullptr;
}

UE2Error *QorButton_getControl(QorButton *b, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (b == nullptr || out == nullptr) return qorError(b, "QorButton_getControl invalid params");
  // The extra reference belongs to the caller; the button keeps its own and still destroys the
  // panel in QorButton_destroy.
  UE2Control_addRef((UE2Control *)b->panel);
  *out = (UE2Control *)b->panel;
  return nullptr;
}

UE2Error *QorButton_addToPanel(UE2Panel *parent, QorButton *b) {
  if (parent == nullptr || b == nullptr) return qorError(b, "QorButton_addToPanel invalid params");
  return UE2Panel_addControl(parent, (UE2Control *)b->panel);
}

UE2Error *QorButton_setPosition(QorButton *b, int32_t x, int32_t y) {
  if (b == nullptr) return qorError(b, "QorButton_setPosition invalid params");
  return UE2Panel_setPosition(b->panel, x, y);
}

UE2Error *QorButton_getDimensions(QorButton *b, int32_t *width, int32_t *height) {
  if (b == nullptr || width == nullptr || height == nullptr)
    return qorError(b, "QorButton_getDimensions invalid params");
  return UE2Panel_getDimensions(b->panel, width, height);
}

void QorButton_onMouse(uintptr_t application, uintptr_t, uintptr_t kind, uintptr_t event, void *data) {
  QorButton *b = (QorButton *)data;
  if (b == nullptr || b->state == QorButton_Disabled) return;
  if (kind == 4) {
    qorSwap(b, b->normalImage, b->pressedImage, QorButton_Pressed);
    return;
  }
  // A release needs its event for the position, whereas a press is handled above without reading
  // it.
  if (kind != 8 || event == 0) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  // The offset within the control plus the control's position gives the tested point: 10 inside a
  // control at 40 tests 50. A release outside still restores the normal picture below but skips
  // the handler.
  UE2Error *e = UE2Control_hitTest((UE2Control *)b->panel, p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  // The normal picture comes back before the handler runs: the handler may
  // take the button down, and nothing of it is touched afterwards.
  if (b->state == QorButton_Pressed) qorSwap(b, b->pressedImage, b->normalImage, QorButton_Normal);
  if (hit && b->handler != nullptr) b->handler((UE2Application *)application, b, b->userData);
}
