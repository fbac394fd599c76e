/*
 * Builds and runs a tray of four sort options that slides between expanded, shrunk and hidden.
 * SortBy_create nests the controls so that one panel, dragPanel, carries the tab, the main panel
 * and the option grid, and moving that panel moves the tray. Mouse and gesture handlers call
 * SortBy_setState, which records the new state at once and starts a slide; animCallback ends it
 * and lets resize lay the panels out for that state. The slot s->move names the running slide, and
 * an end event for a different animation is ignored. Releases on options go straight to the
 * caller's callback with a value from the table.
 */
#include "app/explorer/screen/sort_by.h"

#include "app/blades/blades_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The four options: {down image, down value, up image, up value}.
const struct {
  // A row's index is also the option's index in the tray. The values are both what the callback
  // reports and what initialValue is matched against: 5 selects row 2 in its up direction.
  const char *down;
  int32_t downValue;
  const char *up;
  int32_t upValue;
} SortByOptionTable[SortBy_OptionCount] = {
    {"image.sortby.az-down", 0, "image.sortby.az-up", 1},
    {"image.sortby.date-down", 2, "image.sortby.date-up", 3},
    {"image.sortby.doc-down", 4, "image.sortby.doc-up", 5},
    {"image.sortby.size-down", 6, "image.sortby.size-up", 7},
};

// Mouse kinds the handlers take: release, drag start, drag and drag end on
// the tab's panel; press, release, roll in, drag start, drag and drag end on
// an option.
enum : uint32_t { SortByPanelKinds = 456, SortByOptionKinds = 492 };

UE2Error *sbInvalid(UE2Application *application, const char *operation) {
  char text[64];
  size_t n = 0;
  // The name stops at 48 characters, which leaves room for the 15 of the tail and the closing
  // zero: 48 + 15 + 1 = 64. A longer name is cut, not written past the buffer.
  for (const char *p = operation; *p != 0 && n < sizeof text - 16; p++) text[n++] = *p;
  const char *tail = " invalid params";
  for (const char *p = tail; *p != 0; p++) text[n++] = *p;
  text[n] = 0;
  return Blades_error(application, text);
}

// Places both arrow images of an option in the middle of its w by h panel,
// to the right of its splitter.
UE2Error *setOptionDimensions(SortByOption *o, int32_t w, int32_t h) {
  SortBy *s = o->owner;
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(o->panel), w, h);
  int32_t iw = 0, ih = 0;
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(o->downImage), &iw, &ih);
  // The down image's size serves for both images, so they share one position and a flip only
  // changes which is visible. With a splitter of 2, w of 100 and an image 40 wide, x is 2 + 30 =
  // 32.
  int32_t x = s->splitterWidth + (w - iw) / 2, y = (h - ih) / 2;
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->downImage), x, y);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(o->upImage), x, y);
  return e;
}

// Sizes and places the tray's panels for its state; with layout, also the
// grid, its cells and the options.
UE2Error *resize(SortBy *s, int32_t width, int32_t height, bool layout) {
  Blades_RedrawHold hold(s->application);
  // rest is where the drag panel comes to lie within the container, which is also the tab's
  // distance from s->x. With a width of 500 and a tab of 20 it is 0 when expanded, 480 when shrunk
  // and 500 when hidden.
  int32_t outer = width, shift = 0, rest = 0;
  if (s->state == SortBy_Shrunk) {
    outer = width + s->tabOffset, shift = s->tabOffset, rest = width - s->tabWidth;
  } else if (s->state == SortBy_Hidden) {
    outer = width + s->tabOffset, shift = s->tabOffset, rest = width;
  }
  // The drag container starts at half and the drag panel at rest - half inside it, so the two add
  // up to rest. Shrunk, 500 wide with a tab of 20: outer is 520, half is 260, the panel sits at
  // 220, and 260 + 220 = 480.
  int32_t half = (int32_t)((uint32_t)outer / 2);
  UE2Error *e = UE2Control_setDimensions(UE2Control_from(s->container), outer, height);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->dragPanel), outer, height);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->dragContainer), half, 0);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->dragPanel), rest - half, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->dragContainer), width - s->tabWidth, height);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->tab), shift, 0);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->mainPanel), width - s->tabWidth, height);
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->mainPanel), shift + s->tabWidth, 0);
  // The container moves left by shift while the tab sits shift further right in the drag panel, so
  // the two cancel out and s->x keeps its meaning in every state.
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->container), s->x - shift, s->y);
  if (e == nullptr && layout) {
    int32_t grid = width - s->tabWidth - s->splitterWidth;
    // Cells share the grid's width but never go below the option's own width. With options 100
    // wide, a grid of 460 gives cells of 115, while one of 380 keeps them at 100.
    int32_t cell = grid > 4 * s->optionWidth ? grid / 4 : s->optionWidth;
    e = UE2Control_setDimensions(UE2Control_from(s->grid), grid, height);
    if (e == nullptr) e = UE2Grid_setCellSize(s->grid, cell, height);
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s->activeMarker), cell, height);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->splitter), grid, 0);
    for (int i = 0; e == nullptr && i < SortBy_OptionCount; i++)
      e = setOptionDimensions(&s->options[i], cell, s->optionHeight);
  }
  // The size is recorded only when the whole layout succeeded; animCallback and the slide targets
  // work from these values.
  if (e == nullptr) s->width = width, s->height = height;
  return e;
}

// The end of a slide: the tray settles into its new state.
void animCallback(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  SortBy *s = (SortBy *)data;
  // A slide that stopMove has let go of no longer matches s->move and is ignored here, so it is
  // destroyed once, by stopMove.
  if ((event != 2 && event != 3) || s == nullptr || (UE2Animation *)animation != s->move) return;
  s->move = nullptr;
  UE2Animation_destroy((UE2Animation *)animation);
  if (s->state == SortBy_Hidden) UE2Error_report(UE2Control_setVisible(UE2Control_from(s->container), 0));
  // The slide moved only the drag panel, so the container still has the old state's width and
  // shift. The cells do not depend on the state, hence no layout pass.
  UE2Error_report(resize(s, s->width, s->height, false));
}

// Stops and forgets a running slide; the slot lets go first, so that an
// end handler run by the stop finds it no longer the tray's own.
void stopMove(SortBy *s) {
  UE2Animation *a = s->move;
  if (a == nullptr) return;
  s->move = nullptr;
  UE2Error_report(UE2Animation_stop(a));
  UE2Animation_destroy(a);
}

// The x of the drag panel in its container, where the tab's drags are
// measured.
int32_t dragPosition(SortBy *s) {
  // Neither position is enough alone, because resize moves the drag container with the width and
  // state. The sum is 0 for an expanded tray at rest and width - tabWidth for a shrunk one.
  int32_t px = 0, py = 0, cx = 0, cy = 0;
  UE2Error_report(UE2Control_getPosition(UE2Control_from(s->dragPanel), &px, &py));
  UE2Error_report(UE2Control_getPosition(UE2Control_from(s->dragContainer), &cx, &cy));
  return px + cx;
}

// The tab's panel: a release opens a shrunk tray; a drag decides at its end
// whether the tray ends open or shrunk.
void panelMouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  SortBy *s = (SortBy *)data;
  if (s == nullptr) return;
  int32_t p = dragPosition(s);
  // The kinds asked for are the sum 8 + 64 + 128 + 256 = 456. The drag in progress, 128, needs no
  // action here; only its start and end positions count.
  if (kind == 8) {
    if (s->move == nullptr && s->state == SortBy_Shrunk) UE2Error_report(SortBy_setState(s, SortBy_Expanded, 1));
  } else if (kind == 64) {
    s->dragStartX = p;
  } else if (kind == 256 && p != s->dragStartX) {
    int32_t target = SortBy_Shrunk;
    // Opening takes a move to the left that ends at least one option's width short of the shrunk
    // position. With a width of 500, a tab of 20 and options 100 wide, the end must be at 380 or
    // less; otherwise the tray shrinks.
    if (p < s->dragStartX && p <= s->width - s->tabWidth - s->optionWidth) target = SortBy_Expanded;
    // From "hidden" the tray always slides to the target, wherever the drag
    // left it.
    s->state = SortBy_Hidden;
    UE2Error_report(SortBy_setState(s, target, 1));
  }
}

// A swipe to the right shrinks an open tray.
void gestureHandler(uintptr_t, uintptr_t, uintptr_t gesture, uintptr_t, void *data) {
  SortBy *s = (SortBy *)data;
  // The state is the slide's target from the moment it starts, so a swipe during the opening slide
  // also turns the tray back.
  if (s != nullptr && gesture == 3 && s->state == SortBy_Expanded)
    UE2Error_report(SortBy_setState(s, SortBy_Shrunk, 1));
}

// A release on an option makes it the active one; released over the option,
// it reports the option's direction, flipped first when it was active.
void optionMouseHandler(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  SortByOption *o = (SortByOption *)data;
  if (kind != 8 || o == nullptr || o->owner == nullptr) return;
  SortBy *s = o->owner;
  bool wasActive = o->active != 0;
  if (!wasActive) {
    // One marker serves all the options, so it must leave the old panel before it joins the new
    // one. When initialValue matched no option, activeIndex is still 0 and the active test keeps
    // the marker from being removed from a panel it never joined.
    SortByOption *previous = &s->options[s->activeIndex];
    if (previous->active) {
      UE2Error_report(UE2Panel_removeControl(previous->panel, UE2Control_from(s->activeMarker)));
      previous->active = 0;
    }
    UE2Error_report(UE2Panel_addControl(o->panel, UE2Control_from(s->activeMarker)));
    UE2Error_report(UE2Control_positionAbove(UE2Control_from(s->activeMarker), nullptr));
    // The options are an array inside the tray, so the pointer difference is the option's index.
    s->activeIndex = (int32_t)(o - s->options);
    o->active = 1;
  }
  // Without pointer data there is no position to test; the option has become active but nothing is
  // reported.
  if (event == 0) return;
  const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  UE2Error *e = UE2Control_hitTest((UE2Control *)control, p->words[0] + p->words[2], p->words[1] + p->words[3], &hit);
  if (e != nullptr || !hit) {
    UE2Error_report(e);
    return;
  }
  // An option keeps its direction while inactive. If date is active and down, a release flips it
  // and reports 3; after a visit to size, the next release on date reports 3 again, and only the
  // one after that flips it to 2.
  if (wasActive) {
    o->up = !o->up;
    UE2Error_report(UE2Control_setVisible(UE2Control_from(o->upImage), o->up));
    UE2Error_report(UE2Control_setVisible(UE2Control_from(o->downImage), !o->up));
  }
  // The call comes last, when marker, index, direction and images already agree with the reported
  // value.
  s->callback(s, o->up ? o->upValue : o->downValue, s->userData);
}

// The panel is stored in the tray's own slot before the later steps can fail, so SortBy_destroy
// can find it after an error. A null parent leaves it for the caller to place.
UE2Error *makeSortByPanel(UE2Application *application, const char *style, UE2Panel *parent, UE2Panel **out) {
  UE2Error *e = UE2Panel_create(application, style, 0, 0, 0, out);
  if (e == nullptr) e = UE2Panel_setClipping(*out, 0);
  if (e == nullptr && parent != nullptr) e = UE2Panel_addControl(parent, UE2Control_from(*out));
  return e;
}

// The picture a style names in the UI model ("image", joined to the
// model's folder) as the control's background; nothing when it names none
// or the picture cannot be had.
UE2Error *applySortByPicture(UE2Application *application, UE2Control *control, const char *style) {
  // Returns null on both paths, so a picture problem never stops the tray from being built. The
  // path string is ours to free in either case.
  char *path = nullptr;
  UE2Error *e = UE2Application_getModelString(application, style, "image", &path);
  if (e != nullptr || path == nullptr || *path == 0) {
    UE2Error_dropExpected(e); // a style without a picture keeps the control's own look
    UE2Mem_free(path);
    return nullptr;
  }
  e = UE2Control_setBackgroundProperties(control, 3, path, 4, 255, 2, 0, 0);
  UE2Mem_free(path);
  // A picture that cannot be had leaves the control as the style made it.
  UE2Error_dropExpected(e);
  return nullptr;
}

UE2Error *makeSortByImage(UE2Application *application, const char *style, UE2Panel *parent, UE2Image **out) {
  UE2Error *e = UE2Image_create(application, style, 0, 0, 0, out);
  if (e == nullptr) e = applySortByPicture(application, UE2Control_from(*out), style);
  if (e == nullptr && parent != nullptr) e = UE2Panel_addControl(parent, UE2Control_from(*out));
  return e;
}

// Needs the grid, the active marker and the main splitter's width to exist already, since it adds
// to the first, may place the second, and centres the images by the third.
UE2Error *makeOption(SortBy *s, int i, int32_t initialValue) {
  SortByOption *o = &s->options[i];
  o->owner = s;
  UE2Error *e = UE2Panel_create(s->application, "panel.sortby.option", 0, 0, 0, &o->panel);
  if (e == nullptr) e = UE2Panel_setClipping(o->panel, 0);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(o->panel), optionMouseHandler, o, SortByOptionKinds);
  if (e == nullptr) e = UE2Control_setOnGestureHandler(UE2Control_from(o->panel), gestureHandler, s);
  // The first option's styled size becomes the size for all four, and must be read before
  // setOptionDimensions below uses it.
  if (e == nullptr && i == 0) e = UE2Control_getDimensions(UE2Control_from(o->panel), &s->optionWidth, &s->optionHeight);
  if (e == nullptr) e = makeSortByImage(s->application, "image.sortby.splitter", nullptr, &o->splitter);
  if (e == nullptr) e = makeSortByImage(s->application, SortByOptionTable[i].down, nullptr, &o->downImage);
  if (e == nullptr) e = makeSortByImage(s->application, SortByOptionTable[i].up, nullptr, &o->upImage);
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(o->upImage), 0);
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(o->splitter));
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(o->downImage));
  if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(o->upImage));
  if (e == nullptr) e = UE2Panel_addControl((UE2Panel *)s->grid, UE2Control_from(o->panel));
  if (e == nullptr) e = setOptionDimensions(o, s->optionWidth, s->optionHeight);
  o->upValue = SortByOptionTable[i].upValue;
  o->downValue = SortByOptionTable[i].downValue;
  // An initial value of 3 matches option 1 and equals its upValue, so that option starts active
  // with the up image showing. A value outside the table leaves every option inactive.
  if (e == nullptr && (initialValue == o->downValue || initialValue == o->upValue)) {
    o->active = 1;
    o->up = initialValue == o->upValue;
    if (o->up) {
      e = UE2Control_setVisible(UE2Control_from(o->upImage), 1);
      if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(o->downImage), 0);
    }
    if (e == nullptr) e = UE2Panel_addControl(o->panel, UE2Control_from(s->activeMarker));
    if (e == nullptr) e = UE2Control_positionAbove(UE2Control_from(s->activeMarker), nullptr);
    s->activeIndex = i;
  }
  return e;
}

} // namespace

UE2Error *SortBy_create(UE2Application *application, int32_t initialValue, int32_t state, SortBy_Callback callback,
                        void *userData, SortBy **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || callback == nullptr || out == nullptr)
    return sbInvalid(application, "SortBy_create");
  // The zeroed memory is relied on: null slots mark what is not built yet, no slide is running,
  // and the options start inactive and pointing down.
  SortBy *s = (SortBy *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Blades_error(application, "SortBy_create calloc failed");
  // Stored directly rather than through SortBy_setState, as there are no panels to move yet; the
  // resize at the end places them for this state.
  s->state = state;
  s->callback = callback;
  s->userData = userData;
  s->application = application;

  // From here on the first error is kept in e and skips the remaining steps, leaving a partly
  // built tray for the cleanup below.
  UE2Error *e = makeSortByPanel(application, "panel.sortby.container", nullptr, &s->container);
  if (e == nullptr) e = makeSortByPanel(application, "panel.sortby.dragContainer", s->container, &s->dragContainer);
  if (e == nullptr) e = UE2Panel_create(application, "panel.sortby.drag", 0, 0, 0, &s->dragPanel);
  if (e == nullptr) e = UE2Panel_addControl(s->dragContainer, UE2Control_from(s->dragPanel));
  if (e == nullptr) e = UE2Control_setDragSupport(UE2Control_from(s->dragPanel), 5);
  if (e == nullptr) e = UE2Control_setOnMouseHandler(UE2Control_from(s->dragPanel), panelMouseHandler, s, SortByPanelKinds);
  if (e == nullptr) e = makeSortByPanel(application, "panel.sortby.main", s->dragPanel, &s->mainPanel);
  if (e == nullptr) e = makeSortByImage(application, "image.sortby.tab", s->dragPanel, &s->tab);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->tab), &s->tabWidth, &s->tabHeight);
  s->tabOffset = s->tabWidth;
  if (e == nullptr) e = makeSortByImage(application, "image.sortby.active", nullptr, &s->activeMarker);
  if (e == nullptr) e = makeSortByImage(application, "image.sortby.splitter", s->mainPanel, &s->splitter);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(s->splitter), &s->splitterWidth, &s->splitterHeight);
  if (e == nullptr) e = UE2Grid_create(application, "grid.sortby", 0, 0, 0, &s->grid);
  if (e == nullptr) e = UE2Panel_addControl(s->mainPanel, UE2Control_from(s->grid));
  if (e == nullptr) e = UE2Panel_setClipping((UE2Panel *)s->grid, 0);
  if (e == nullptr) e = UE2Grid_setType(s->grid, 8194);
  if (e == nullptr) e = UE2Grid_setRowCount(s->grid, 1);
  if (e == nullptr) e = UE2Grid_setColumnCount(s->grid, SortBy_OptionCount);
  for (int i = 0; e == nullptr && i < SortBy_OptionCount; i++) e = makeOption(s, i, initialValue);
  int32_t w = 0, h = 0;
  // The minimum size depends on the option size read by makeOption, so it can only be asked for
  // after the loop.
  if (e == nullptr) e = SortBy_getMinimumDimensions(s, &w, &h);
  if (e == nullptr) e = resize(s, w, h, true);
  if (e != nullptr) {
    SortBy_destroy(s);
    return e;
  }
  *out = s;
  return nullptr;
}

// Also called by SortBy_create on a partly built tray, so slots may still be null here.
void SortBy_destroy(SortBy *s) {
  if (s == nullptr) return;
  // The slide goes first: it moves the drag panel, and its end handler holds a pointer to this
  // tray.
  stopMove(s);
  // The marker and the options' pictures leave their panels before those go.
  for (SortByOption &o : s->options) {
    if (o.active && o.panel != nullptr && s->activeMarker != nullptr)
      UE2Error_report(UE2Panel_removeControl(o.panel, UE2Control_from(s->activeMarker)));
    UE2Image_destroy(o.splitter);
    UE2Image_destroy(o.upImage);
    UE2Image_destroy(o.downImage);
    UE2Panel_destroy(o.panel);
  }
  // The option panels inside it are gone by now; the rest follows from the inner controls out to
  // the container.
  UE2Panel_destroy((UE2Panel *)s->grid);
  UE2Image_destroy(s->tab);
  UE2Image_destroy(s->activeMarker);
  UE2Image_destroy(s->splitter);
  UE2Panel_destroy(s->mainPanel);
  UE2Panel_destroy(s->dragPanel);
  UE2Panel_destroy(s->dragContainer);
  UE2Panel_destroy(s->container);
  Pal_Mem_free(s);
}

// During a slide this already gives the state the tray is moving to.
UE2Error *SortBy_getState(SortBy *s, int32_t *state) {
  if (s == nullptr || state == nullptr) return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_getState");
  *state = s->state;
  return nullptr;
}

UE2Error *SortBy_setState(SortBy *s, int32_t state, int32_t animate) {
  // As an unsigned number a negative state becomes very large, so the one comparison rejects both
  // ends of the range.
  if (s == nullptr || (uint32_t)state > SortBy_Hidden)
    return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_setState");
  if (state == s->state) return nullptr;
  int32_t cx = 0, cy = 0, px = 0, py = 0;
  UE2Error *e = UE2Control_getPosition(UE2Control_from(s->dragContainer), &cx, &cy);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(s->dragPanel), &px, &py);
  if (e != nullptr) return e;
  s->state = state;
  // The target is relative to the drag container, so cx is taken off. With a width of 500, a tab
  // of 20 and cx at 250, the targets are -250, 230 and 250, which put the panel at 0, 480 and 500
  // in the container, the same places resize uses.
  int32_t target = state == SortBy_Expanded ? -cx : state == SortBy_Shrunk ? s->width - s->tabWidth - cx : s->width - cx;
  // A hidden tray's container is invisible, so it must be shown before the slide starts. Hiding
  // works the other way round: animCallback switches the container off once the slide is over.
  if (state != SortBy_Hidden) e = UE2Control_setVisible(UE2Control_from(s->container), 1);
  if (e != nullptr) return e;
  if (!animate) {
    e = UE2Control_setPosition(UE2Control_from(s->dragPanel), target, py);
    if (e == nullptr && state == SortBy_Hidden) e = UE2Control_setVisible(UE2Control_from(s->container), 0);
    return e;
  }
  // Ends the earlier slide, which would otherwise go on moving the same panel toward its old
  // target.
  stopMove(s);
  UE2Animation *a = nullptr;
  e = UE2MoveAnimation_create(s->application, nullptr, &a);
  if (e == nullptr) e = UE2MoveAnimation_setDuration(a, 300);
  if (e == nullptr) e = UE2MoveAnimation_setType(a, 0, 12);
  if (e == nullptr) e = UE2MoveAnimation_addControl(a, UE2Control_from(s->dragPanel));
  if (e == nullptr) e = UE2MoveAnimation_addPosition(a, target, py);
  if (e == nullptr) {
    // Set before the start, because animCallback accepts only the animation found in this slot. If
    // the start fails the slot is cleared again, so that it does not point to the animation
    // destroyed below.
    s->move = a;
    e = UE2Animation_start(a, animCallback, s);
    if (e != nullptr) s->move = nullptr;
  }
  if (e != nullptr) UE2Animation_destroy(a);
  return e;
}

// Gives the full size from the last successful layout, tab included, even while the tray is shrunk
// or hidden.
UE2Error *SortBy_getDimensions(SortBy *s, int32_t *width, int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr)
    return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_getDimensions");
  *width = s->width, *height = s->height;
  return nullptr;
}

// With a splitter of 2, options 100 wide and a tab of 20 the width is 2 + 400 + 40 = 442. Valid
// only once the first option has been measured.
UE2Error *SortBy_getMinimumDimensions(SortBy *s, int32_t *width, int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr)
    return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_getMinimumDimensions");
  *width = s->splitterWidth + SortBy_OptionCount * s->optionWidth + 2 * s->tabWidth;
  *height = s->optionHeight;
  return nullptr;
}

UE2Error *SortBy_getShrunkDimensions(SortBy *s, int32_t *width, int32_t *height) {
  if (s == nullptr || width == nullptr || height == nullptr)
    return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_getShrunkDimensions");
  *width = s->tabWidth, *height = s->optionHeight;
  return nullptr;
}

// The new width can change the cells, so the grid and options are laid out again as well.
UE2Error *SortBy_setDimensions(SortBy *s, int32_t width, int32_t height) {
  if (s == nullptr) return sbInvalid(nullptr, "SortBy_setDimensions");
  return resize(s, width, height, true);
}

UE2Error *SortBy_setPosition(SortBy *s, int32_t x, int32_t y) {
  if (s == nullptr) return sbInvalid(nullptr, "SortBy_setPosition");
  // The same shift as in resize: with a tabOffset of 20, a shrunk tray placed at 300 has its
  // container at 280.
  int32_t shift = s->state == SortBy_Expanded ? 0 : s->tabOffset;
  UE2Error *e = UE2Control_setPosition(UE2Control_from(s->container), x - shift, y);
  // Keeps the caller's own coordinates, without the shift, so that resize can apply the shift for
  // whatever state comes next.
  s->x = x, s->y = y;
  return e;
}

// Touches only the container and leaves the state alone; a later change to expanded or shrunk
// shows the tray again.
UE2Error *SortBy_setVisible(SortBy *s, int32_t visible) {
  if (s == nullptr) return sbInvalid(nullptr, "SortBy_setVisible");
  return UE2Control_setVisible(UE2Control_from(s->container), visible);
}

// The container is the root of the tray's controls, so adding it brings in everything else.
UE2Error *SortBy_addToPanel(UE2Panel *panel, SortBy *s) {
  if (panel == nullptr || s == nullptr) return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_addToPanel");
  return UE2Panel_addControl(panel, UE2Control_from(s->container));
}

UE2Error *SortBy_removeFromPanel(UE2Panel *panel, SortBy *s) {
  if (panel == nullptr || s == nullptr)
    return sbInvalid(s != nullptr ? s->application : nullptr, "SortBy_removeFromPanel");
  return UE2Panel_removeControl(panel, UE2Control_from(s->container));
}
