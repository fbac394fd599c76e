// The explorer's tab strip: a home button and two tabs (a blank document
// and the templates) across the top of the window while the explorer shows
// the templates folder. Choosing a tab switches the visual explorer's
// template view; the home button leaves the explorer. The strip slides in
// and out with a fade, and re-lays its tabs for a new width.
//
// Operations return null or a UE2Error ("<operation> invalid params" for a
// null record unless noted).
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Animation;
struct UE2Button;
struct UE2Control;
struct UE2Error;
struct UE2Image;
struct UE2Panel;
struct UE2TextField;
typedef struct ExplorerHost ExplorerHost;

typedef struct ExplorerTab ExplorerTab;
// (tab, user data, tab).
typedef void (*ExplorerTab_Callback)(ExplorerTab *tab, void *userData, ExplorerTab *same);

struct ExplorerTab {
  struct UE2Panel *panel; // its data is the tab record
  struct UE2Panel *metaPanel;
  struct UE2Image *icon;
  struct UE2TextField *label;
  ExplorerTab_Callback callback;
  void *userData;
};

typedef struct ExplorerTabs {
  ExplorerHost *app;
  struct UE2Application *application;
  struct UE2Animation *animation;
  int capacity, count;
  ExplorerTab **tabs;
  int selected;
  struct UE2Panel *root;
  struct UE2Panel *homePanel;
  struct UE2Button *homeButton;
  struct UE2Image *homeImage;
  struct UE2Panel *baseLeft, *baseRight;
  int32_t width, height;
  int32_t marginWidth, marginHeight;
  int32_t paddingWidth, paddingHeight;
  int32_t metaOffsetX, metaOffsetY;
  int32_t restY; // where the shown strip sits (its last set position)
} ExplorerTabs;

// initialTab 0 (blank) or 1 (templates) is selected.
struct UE2Error *ExplorerTabs_create(struct UE2Application *application, int initialTab, ExplorerTabs **tabs);
// Null allowed.
void ExplorerTabs_destroy(ExplorerTabs *tabs);
// kind 1 hides (slides up above the window and fades out), 2 shows (back to
// its place), any other fades out in place; immediate non-null applies the
// end state at once.
struct UE2Error *ExplorerTabs_animate(ExplorerTabs *tabs, int kind, const void *immediate);
struct UE2Error *ExplorerTabs_resize(ExplorerTabs *tabs, int32_t width);
struct UE2Error *ExplorerTabs_setDimensions(ExplorerTabs *tabs, int32_t width, int32_t height);
struct UE2Error *ExplorerTabs_enableHomeButton(ExplorerTabs *tabs, int on);
struct UE2Error *ExplorerTabs_getDimensions(ExplorerTabs *tabs, int32_t *width, int32_t *height);
struct UE2Error *ExplorerTabs_getPosition(ExplorerTabs *tabs, int32_t *x, int32_t *y);
struct UE2Error *ExplorerTabs_setPosition(ExplorerTabs *tabs, int32_t x, int32_t y);
struct UE2Error *ExplorerTabs_setVisible(ExplorerTabs *tabs, int visible);
struct UE2Error *ExplorerTabs_addToPanel(ExplorerTabs *tabs, struct UE2Panel *parent);
struct UE2Error *ExplorerTabs_getControl(ExplorerTabs *tabs, struct UE2Control **control);
struct UE2Error *ExplorerTabs_addTab(ExplorerTabs *tabs, const char *icon, int labelId, ExplorerTab_Callback callback,
                                     void *userData);
// Makes tab index the active one and re-lays the strip.
struct UE2Error *selectTab(ExplorerTabs *tabs, int index);
// The strip's mouse handlers (exposed for the tests).
void tabMouseHandler(uintptr_t application, uintptr_t panel, uintptr_t kind, uintptr_t event, void *tabs);
void homeMouseHandler(uintptr_t application, uintptr_t button, uintptr_t kind, uintptr_t event, void *tabs);
