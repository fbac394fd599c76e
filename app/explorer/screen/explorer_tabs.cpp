/*
 * Builds, lays out, animates and tears down a home button and its tabs inside one root panel.
 * ExplorerTabs_create makes the controls and ends in selectTab; from then on a tab click or a new
 * size leads to ExplorerTabs_resize, which places everything from the selected index and the
 * stored height. Most functions carry the first error in e and skip the steps after it, so the
 * cleanup code has to cope with half-built records. The record owns its controls and holds at most
 * one running animation.
 */
#include "app/explorer/screen/explorer_tabs.h"

#include "app/explorer/explorer_host.h"
#include "app/explorer/screen/explorer_screen.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

UE2Error *argError(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, UE2Error_BadArgument, text,
                         nullptr);
}
UE2Error *argError(ExplorerTabs *tabs, const char *text) {
  return argError(tabs != nullptr ? tabs->application : nullptr, text);
}
UE2Error *memError(UE2Application *application, const char *text) {
  return UE2Error_create(application != nullptr ? application->client : nullptr, 4, 1, text, nullptr);
}

int32_t model(UE2Application *application, const char *name, const char *property) {
  int32_t value = 0;
  UE2Error *e = UE2Application_getModelInt(application, name, property, &value);
  if (e != nullptr) {
    UE2Error_dropExpected(e); // a model without the property reads 0
    value = 0;
  }
  return value;
}

// The field is cleared before the stop, so if stopping runs animTransitionCallback, the callback
// finds no match and the animation is destroyed once, here.
void stopAnimation(ExplorerTabs *tabs) {
  if (tabs->animation == nullptr) return;
  UE2Animation *a = tabs->animation;
  tabs->animation = nullptr;
  UE2Error_report(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

// Frees the animation when it has ended (events 2 and 3). The handle is compared with the stored
// one because ExplorerTabs_animate may have put a new animation in its place, which a late event
// of the old one must not destroy.
void animTransitionCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  ExplorerTabs *tabs = (ExplorerTabs *)data;
  if (tabs == nullptr || (event != 2 && event != 3)) return;
  if (tabs->animation != nullptr && (uintptr_t)tabs->animation == animation) {
    UE2Animation *a = tabs->animation;
    tabs->animation = nullptr;
    UE2Animation_destroy(a);
  }
}

// Also takes a tab that ExplorerTabs_addTab could not finish, so its parts may still be null. It
// works from the inside out, taking the icon, the label and the meta panel out of their parents
// before they are destroyed.
void destroyTab(ExplorerTab *tab) {
  if (tab == nullptr) return;
  if (tab->metaPanel != nullptr) {
    if (tab->icon != nullptr) UE2Error_report(UE2Panel_removeControl(tab->metaPanel, UE2Control_from(tab->icon)));
    if (tab->label != nullptr) UE2Error_report(UE2Panel_removeControl(tab->metaPanel, UE2Control_from(tab->label)));
  }
  UE2Image_destroy(tab->icon);
  UE2TextField_destroy(tab->label);
  if (tab->panel != nullptr && tab->metaPanel != nullptr)
    UE2Error_report(UE2Panel_removeControl(tab->panel, UE2Control_from(tab->metaPanel)));
  UE2Panel_destroy(tab->metaPanel);
  UE2Panel_destroy(tab->panel);
  Pal_Mem_free(tab);
}

// The user data is the host that ExplorerTabs_create passed to ExplorerTabs_addTab, not the strip.
void clickCreateNewCB(ExplorerTab *, void *app, ExplorerTab *) {
  UE2Error_report(UE2FileViewerExplorer_transitionDocumentCreate((ExplorerHost *)app, 0));
}
void clickTemplatesCB(ExplorerTab *, void *app, ExplorerTab *) {
  UE2Error_report(UE2FileViewerExplorer_transitionDocumentCreate((ExplorerHost *)app, 1));
}

int32_t appWidth(ExplorerTabs *tabs) {
  if (tabs->app != nullptr) return tabs->app->blades->screenWidth;
  return tabs->width;
}

} // namespace

UE2Error *ExplorerTabs_create(UE2Application *application, int initialTab, ExplorerTabs **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return argError(application, "ExplorerTabs_create invalid params");
  // Zeroed, because ExplorerTabs_destroy also runs on a half-built record and must find null for
  // whatever was not made.
  ExplorerTabs *t = (ExplorerTabs *)Pal_Mem_calloc(1, sizeof *t);
  if (t == nullptr) return memError(application, "ExplorerTabs_create calloc failed");
  t->application = application;
  t->app = Explorer_hostOf(application);
  t->capacity = 2;
  t->tabs = (ExplorerTab **)Pal_Mem_calloc((size_t)t->capacity, sizeof *t->tabs);
  if (t->tabs == nullptr) {
    Pal_Mem_free(t);
    return memError(application, "ExplorerTabs_create calloc failed");
  }
  t->marginWidth = model(application, "panel.tabsMargins", "width");
  t->marginHeight = model(application, "panel.tabsMargins", "height");
  t->paddingWidth = model(application, "panel.tabsPadding", "width");
  t->paddingHeight = model(application, "panel.tabsPadding", "height");
  t->metaOffsetX = model(application, "panel.tabsMetaOffset", "width");
  t->metaOffsetY = model(application, "panel.tabsMetaOffset", "height");
  // A square screen counts as portrait, and so does a strip without a host, whose screen size is
  // not known.
  int landscape = t->app != nullptr && t->app->blades->screenWidth > t->app->blades->screenHeight;
  UE2Error *e = UE2Panel_create(application, landscape ? "panel.tabsLandscape" : "panel.tabsPortrait", 0, 0, 0,
                                &t->root);
  // The strip shows its parts, not a background of its own.
  if (e == nullptr) UE2Error_report(UE2Control_setBackground(UE2Control_from(t->root), nullptr));
  // The height read here is the one ExplorerTabs_resize works with; it does not ask the root panel
  // again.
  if (e == nullptr) e = UE2Panel_getDimensions(t->root, &t->width, &t->height);
  if (e == nullptr) e = UE2Panel_create(application, "panel.tabsHome", 0, 0, 0, &t->homePanel);
  if (e == nullptr) e = UE2Button_create(application, "button.tabsHome", 0, 0, 0, &t->homeButton);
  // Must exist before the tabs are added, because ExplorerTabs_addTab takes the icon's room from
  // this image's size.
  if (e == nullptr) e = UE2Image_create(application, "image.tabsHome", 0, 0, 0, &t->homeImage);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(t->homeButton), homeMouseHandler, t, 9);
  if (e == nullptr) e = UE2Panel_create(application, "panel.tabsBaseLeft", 0, 0, 0, &t->baseLeft);
  if (e == nullptr) e = UE2Panel_create(application, "panel.tabsBaseRight", 0, 0, 0, &t->baseRight);
  // The order fixes the indexes: the blank document is tab 0 and the templates tab 1, as
  // initialTab and the two layouts in ExplorerTabs_resize expect.
  if (e == nullptr) e = ExplorerTabs_addTab(t, "image.tabsIconBlank", 218, clickCreateNewCB, t->app);
  if (e == nullptr) e = ExplorerTabs_addTab(t, "image.tabsIconTemplates", 201, clickTemplatesCB, t->app);
  if (e == nullptr) e = UE2Panel_addControl(t->homePanel, UE2Control_from(t->homeButton));
  if (e == nullptr) e = UE2Panel_addControl(t->homePanel, UE2Control_from(t->homeImage));
  if (e == nullptr) e = UE2Panel_addControl(t->root, UE2Control_from(t->homePanel));
  if (e == nullptr) e = UE2Panel_addControl(t->root, UE2Control_from(t->baseLeft));
  if (e == nullptr) e = UE2Panel_addControl(t->root, UE2Control_from(t->baseRight));
  // Does the first layout, so it comes after both tabs and the base panels exist. The tab's
  // callback is not run here; that is left to tabMouseHandler.
  if (e == nullptr) e = selectTab(t, initialTab == 1 ? 1 : 0);
  if (e != nullptr) {
    ExplorerTabs_destroy(t);
    return e;
  }
  *out = t;
  return nullptr;
}

void ExplorerTabs_destroy(ExplorerTabs *t) {
  if (t == nullptr) return;
  // The animation goes first: it moves the root panel and its callback is given this record, so
  // both must outlive it.
  stopAnimation(t);
  for (int i = 0; i < t->count; i++) destroyTab(t->tabs[i]);
  Pal_Mem_free(t->tabs);
  UE2Panel_destroy(t->baseLeft);
  UE2Panel_destroy(t->baseRight);
  UE2Image_destroy(t->homeImage);
  UE2Button_destroy(t->homeButton);
  UE2Panel_destroy(t->homePanel);
  UE2Panel_destroy(t->root);
  Pal_Mem_free(t);
}

UE2Error *ExplorerTabs_addTab(ExplorerTabs *t, const char *icon, int labelId, ExplorerTab_Callback callback,
                              void *userData) {
  if (t == nullptr) return argError((UE2Application *)nullptr, "ExplorerTabs_addTab invalid params");
  // Doubles a full array, for example from 2 to 4 for a third tab. The result goes to a local
  // first, so when memory runs out the old array and its tabs stay valid.
  if (t->count >= t->capacity) {
    int capacity = t->capacity * 2;
    ExplorerTab **grown = (ExplorerTab **)Pal_Mem_realloc(t->tabs, (size_t)capacity * sizeof *grown);
    if (grown == nullptr) return memError(t->application, "ExplorerTabs_addTab realloc fail");
    for (int i = t->capacity; i < capacity; i++) grown[i] = nullptr;
    t->tabs = grown;
    t->capacity = capacity;
  }
  ExplorerTab *tab = (ExplorerTab *)Pal_Mem_calloc(1, sizeof *tab);
  if (tab == nullptr) return memError(t->application, "ExplorerTabs_addTab calloc failed");
  tab->callback = callback;
  tab->userData = userData;
  UE2Error *e = UE2Panel_create(t->application, "panel.tabsInactive", 0, 0, 0, &tab->panel);
  if (e == nullptr) e = UE2Control_setData(UE2Control_from(tab->panel), (intptr_t)tab);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(tab->panel), tabMouseHandler, t, 65);
  if (e == nullptr) e = UE2Panel_create(t->application, "panel.tabsMetaInactive", 0, 0, 0, &tab->metaPanel);
  if (e == nullptr) e = UE2Image_create(t->application, icon, 0, 0, 0, &tab->icon);
  // The label's size comes from a measuring label given the same text.
  int32_t lw = 0, lh = 0;
  char *text = nullptr;
  if (e == nullptr) {
    UE2Label *measure = nullptr;
    e = UE2Label_create(t->application, "label.tabsAutosize", 0, 0, 0, &measure);
    if (e == nullptr) e = UE2Label_setAutoSize(measure, 1);
    if (e == nullptr) e = UE2Label_setTextFromResourceId(measure, labelId);
    if (e == nullptr) e = UE2Label_getDimensions(measure, &lw, &lh);
    if (e == nullptr) e = UE2Label_getText(measure, &text);
    UE2Label_destroy(measure);
  }
  if (e == nullptr) e = UE2TextField_create(t->application, "textfield.tabs", 0, 0, 0, &tab->label);
  if (e == nullptr) e = UE2TextField_setEditMode(tab->label, 0);
  if (e == nullptr) e = UE2TextField_setText(tab->label, text != nullptr ? text : "");
  UE2Mem_free(text);
  if (e == nullptr) e = UE2TextField_setDimensions(tab->label, lw, lh);
  int32_t hw = 0, hh = 0;
  if (e == nullptr) e = UE2Image_getDimensions(t->homeImage, &hw, &hh);
  // The content is a row of icon, padding and label inside margins, the icon being given the home
  // image's size. With a 24 by 24 image, margins 8 and 6, padding 4 and a 60 by 16 label, the
  // panel is 24 + 16 + 4 + 60 = 104 wide and 24 + 12 = 36 high. The label then starts at x 24 + 8
  // + 4 = 36 and y (36 - 16) / 2 = 10, which leaves the margin of 8 on its right.
  int32_t mw = hw + 2 * t->marginWidth + t->paddingWidth + lw, mh = hh + 2 * t->marginHeight;
  if (e == nullptr) e = UE2Panel_setDimensions(tab->metaPanel, mw, mh);
  if (e == nullptr) e = UE2Image_setPosition(tab->icon, t->marginWidth, t->marginHeight);
  if (e == nullptr)
    e = UE2TextField_setPosition(tab->label, hw + t->marginWidth + t->paddingWidth, (mh - lh) / 2);
  if (e == nullptr) e = UE2Panel_addControl(tab->metaPanel, UE2Control_from(tab->icon));
  if (e == nullptr) e = UE2Panel_addControl(tab->metaPanel, UE2Control_from(tab->label));
  if (e == nullptr) e = UE2Panel_addControl(tab->panel, UE2Control_from(tab->metaPanel));
  if (e == nullptr) e = UE2Panel_addControl(t->root, UE2Control_from(tab->panel));
  if (e != nullptr) {
    destroyTab(tab);
    return e;
  }
  // Counted only when complete, so the loops up to count meet no half-built tab.
  t->tabs[t->count++] = tab;
  return nullptr;
}

UE2Error *selectTab(ExplorerTabs *t, int index) {
  if (t == nullptr) return argError((UE2Application *)nullptr, "selectTab invalid params");
  t->selected = index;
  return ExplorerTabs_resize(t, appWidth(t));
}

UE2Error *ExplorerTabs_resize(ExplorerTabs *t, int32_t width) {
  // With fewer than two tabs the layout is skipped without an error, which also keeps the division
  // by count below away from zero.
  if (t == nullptr || t->count < 2) return nullptr;
  // No return stands between here and the resume at the end; errors are carried in e so that the
  // two calls stay paired.
  UE2Error_report(UE2Application_suspendRedraw(t->application));
  t->width = width;
  int32_t d = t->height, hw = 0, hh = 0, bw = 0, bh = 0;
  UE2Error *e = UE2Panel_setDimensions(t->root, width, d);
  if (e == nullptr) e = UE2Panel_getDimensions(t->homePanel, &hw, &hh);
  if (e == nullptr) e = UE2Button_getDimensions(t->homeButton, &bw, &bh);
  if (e == nullptr) e = UE2Button_setPosition(t->homeButton, (hw - bw) / 2, t->paddingHeight);
  int32_t iw = 0, ih = 0;
  if (e == nullptr) e = UE2Image_getDimensions(t->homeImage, &iw, &ih);
  if (e == nullptr) e = UE2Image_setPosition(t->homeImage, (hw - bw) / 2 + (bw - iw) / 2, t->paddingHeight + (bh - ih) / 2);
  // The tabs share what the home panel leaves. With a width of 1000, a home panel of 100 by 50 and
  // a strip height of 60, each tab is 900 / 2 = 450 wide and 10 remain below the home panel.
  int32_t rest = width - hw, tw = rest / t->count;
  int32_t below = d - hh > 0 ? d - hh : 0;
  int32_t heights[2];
  // The active tab takes the full height; its neighbours stop at the home panel's height and stand
  // on a base panel. In the example with tab 0 active, the left base covers 0 to 100 and the right
  // base 550 to 1000, while tab 0 fills 100 to 550 down to 60.
  if (t->selected == 0) {
    if (e == nullptr) e = UE2Panel_setPosition(t->baseLeft, 0, hh);
    if (e == nullptr) e = UE2Panel_setDimensions(t->baseLeft, hw, below);
    if (e == nullptr) e = UE2Panel_setPosition(t->baseRight, tw + hw, hh);
    if (e == nullptr) e = UE2Panel_setDimensions(t->baseRight, tw, below);
    heights[0] = d, heights[1] = hh;
  } else {
    // With tab 1 active the home panel and tab 0 are neighbours, so one base covers both, 0 to 550
    // in the example, and the right one shrinks to nothing.
    if (e == nullptr) e = UE2Panel_setPosition(t->baseLeft, 0, hh);
    if (e == nullptr) e = UE2Panel_setDimensions(t->baseLeft, tw + hw, below);
    if (e == nullptr) e = UE2Panel_setDimensions(t->baseRight, 0, 0);
    heights[0] = hh, heights[1] = d;
  }
  for (int i = 0; i < 2 && e == nullptr; i++) {
    ExplorerTab *tab = t->tabs[i];
    int active = i == t->selected;
    e = UE2Control_setStyle(UE2Control_from(tab->panel), active ? "panel.tabsActive" : "panel.tabsInactive");
    if (e == nullptr) e = UE2Panel_setPosition(tab->panel, hw + i * tw, 0);
    if (e == nullptr) e = UE2Panel_setDimensions(tab->panel, tw, heights[i]);
    if (e == nullptr) e = UE2Control_setStyle(UE2Control_from(tab->metaPanel), active ? "panel.tabsMetaActive" : "panel.tabsMetaInactive");
    int32_t mw = 0, mh = 0;
    if (e == nullptr) e = UE2Panel_getDimensions(tab->metaPanel, &mw, &mh);
    // Both contents are centred in the full height d, not in their own tab's height, so they stay
    // level when the selection changes. Across, a content 104 wide in a tab 450 wide starts at
    // 173, less the offset from the model.
    if (e == nullptr)
      e = UE2Panel_setPosition(tab->metaPanel, (tw - mw) / 2 - t->metaOffsetX, (d - mh) / 2 - t->metaOffsetY);
  }
  UE2Error_report(UE2Application_resumeRedraw(t->application));
  return e;
}

UE2Error *ExplorerTabs_setDimensions(ExplorerTabs *t, int32_t width, int32_t height) {
  if (t == nullptr) return argError(t, "ExplorerTabs_setDimensions invalid params");
  t->width = width;
  t->height = height;
  return ExplorerTabs_resize(t, width);
}

UE2Error *ExplorerTabs_enableHomeButton(ExplorerTabs *t, int on) {
  if (t == nullptr) return argError(t, "ExplorerTabs_enableHomeButton invalid params");
  UE2Error *e = UE2Button_setEnabled(t->homeButton, on != 0);
  if (e == nullptr) e = UE2Image_setAlpha(t->homeImage, on ? 255 : 120);
  return e;
}

UE2Error *ExplorerTabs_animate(ExplorerTabs *t, int kind, const void *immediate) {
  // No strip is no error here: the screen's transitions call this without checking that the tabs
  // exist.
  if (t == nullptr) return nullptr;
  stopAnimation(t);
  uint8_t alpha = 0;
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error *e = UE2Panel_getAlpha(t->root, &alpha);
  if (e == nullptr) e = UE2Panel_getPosition(t->root, &x, &y);
  if (e == nullptr) e = UE2Panel_getDimensions(t->root, &w, &h);
  if (e != nullptr) return e;
  // For a strip 60 high resting at 0, kind 1 ends at y -60 and alpha 0, kind 2 at y 0 and alpha
  // 255. The way back needs restY because a hidden strip's current y lies above the window.
  int32_t toAlpha = kind == 2 ? 255 : 0, toY = kind == 1 ? -h : t->restY;
  if (immediate != nullptr) {
    e = UE2Panel_setAlpha(t->root, toAlpha);
    if (e == nullptr) e = UE2Panel_setPosition(t->root, x, toY);
    return e;
  }
  UE2Animation *a = nullptr;
  e = UE2PropertyAnimation_create(t->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, 300);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 2, 12);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, UE2Control_from(t->root));
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 1, y, toY);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(a, 9, alpha, toAlpha);
  if (e == nullptr) {
    // Stored before the start, so a callback that comes during it recognises the animation. After
    // a failed start the field is cleared again and the animation freed below.
    t->animation = a;
    e = UE2Animation_start(a, animTransitionCallback, t);
    if (e != nullptr) t->animation = nullptr;
  }
  if (e != nullptr) UE2Animation_destroy(a);
  return e;
}

UE2Error *ExplorerTabs_getDimensions(ExplorerTabs *t, int32_t *width, int32_t *height) {
  if (t == nullptr) return argError(t, "ExplorerTabs_getDimensions invalid params");
  return UE2Panel_getDimensions(t->root, width, height);
}
UE2Error *ExplorerTabs_getPosition(ExplorerTabs *t, int32_t *x, int32_t *y) {
  if (t == nullptr) return argError(t, "ExplorerTabs_getPosition invalid params");
  return UE2Panel_getPosition(t->root, x, y);
}
UE2Error *ExplorerTabs_setPosition(ExplorerTabs *t, int32_t x, int32_t y) {
  if (t == nullptr) return argError(t, "ExplorerTabs_setPosition invalid params");
  // Remembered so that ExplorerTabs_animate can bring the strip back here after sliding it out.
  t->restY = y;
  return UE2Panel_setPosition(t->root, x, y);
}
UE2Error *ExplorerTabs_setVisible(ExplorerTabs *t, int visible) {
  if (t == nullptr) return argError(t, "ExplorerTabs_setVisible invalid params");
  return UE2Panel_setVisible(t->root, visible);
}
UE2Error *ExplorerTabs_addToPanel(ExplorerTabs *t, UE2Panel *parent) {
  if (t == nullptr || parent == nullptr) return argError(t, "ExplorerTabs_addToPanel invalid params");
  return UE2Panel_addControl(parent, UE2Control_from(t->root));
}
UE2Error *ExplorerTabs_getControl(ExplorerTabs *t, UE2Control **control) {
  if (control != nullptr) *control = nullptr;
  if (t == nullptr || control == nullptr) return argError(t, "ExplorerTabs_getControl invalid params");
  *control = UE2Control_from(t->root);
  return nullptr;
}

void tabMouseHandler(uintptr_t, uintptr_t panel, uintptr_t kind, uintptr_t, void *data) {
  ExplorerTabs *t = (ExplorerTabs *)data;
  if (t == nullptr || kind != 1 || panel == 0) return;
  intptr_t d = 0;
  UE2Error *e = UE2Control_getData((UE2Control *)panel, &d);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  int index = -1;
  // The data is only compared with the addresses of the known tabs, not followed, so a panel
  // without a matching record is ignored.
  for (int i = 0; i < t->count; i++)
    if ((intptr_t)t->tabs[i] == d) index = i;
  if (index < 0 || index == t->selected) return;
  // A click on the selected tab was dropped above, so the callback runs only for a change, and
  // after the strip shows it. A failed layout is reported but does not hold the callback back.
  UE2Error_report(selectTab(t, index));
  ExplorerTab *tab = t->tabs[index];
  if (tab->callback != nullptr) tab->callback(tab, tab->userData, tab);
}

void homeMouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  ExplorerTabs *t = (ExplorerTabs *)data;
  if (t == nullptr || kind != 1 || t->app == nullptr) return;
  UE2Error_report(t->app->closeView(t->app));
}
