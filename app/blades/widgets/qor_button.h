// The push button of the top bar's alternative button set: a panel holding
// three stacked pictures (normal, pressed, disabled) of which exactly one
// shows. A press shows the pressed picture; a release inside the button
// calls its select handler and shows the normal picture again; a disabled
// button shows its disabled picture and ignores the pointer. The top bar
// puts each button into an option grid as a custom option.
//
// Results are UE2Error handles, null on success; a missing button gives
// "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Error;

typedef struct QorButton QorButton;

// (application, button, user data).
typedef void (*QorButton_SelectHandler)(struct UE2Application *application, QorButton *button, void *userData);

enum { QorButton_Normal = 0, QorButton_Pressed = 1, QorButton_Disabled = 2 };

struct QorButton {
  struct UE2Application *application;
  struct UE2Panel *panel;            // "panel.default", sized to the normal picture
  struct UE2Image *normalImage;      // shown in state 0
  struct UE2Image *pressedImage;     // shown in state 1
  struct UE2Image *disabledImage;    // shown in state 2
  int state;
  QorButton_SelectHandler handler;   // or null
  void *userData;
};

// Builds a button from three picture names; application and out are
// required, *out is cleared first. A failing step destroys what was built.
struct UE2Error *QorButton_create(struct UE2Application *application, const char *normalImage,
                                  const char *pressedImage, const char *disabledImage, QorButton **out);
// Null is accepted.
void QorButton_destroy(QorButton *button);
struct UE2Error *QorButton_setOnSelectHandler(QorButton *button, QorButton_SelectHandler handler, void *userData);
struct UE2Error *QorButton_setEnabled(QorButton *button, int enabled);
// The panel as a control with a reference the caller drops.
struct UE2Error *QorButton_getControl(QorButton *button, struct UE2Control **out);
struct UE2Error *QorButton_addToPanel(struct UE2Panel *parent, QorButton *button);
struct UE2Error *QorButton_setPosition(QorButton *button, int32_t x, int32_t y);
struct UE2Error *QorButton_getDimensions(QorButton *button, int32_t *width, int32_t *height);
// The mouse handler the button installs on its panel (press, release, drag
// start); its user data is the button.
void QorButton_onMouse(uintptr_t application, uintptr_t control, uintptr_t kind, uintptr_t event, void *button);
