// The option grid's handlers: a tap selects an option, a press glows it, a
// draggable image lifts out of its cell (scaled to twice its size about a
// point low in its left half, a faded copy left behind) and flies home when
// let go; things dragged over an option are reported as enter, exit and
// drop. The owner's callbacks decide what any of it means.
#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// What a drag animation's end callback holds: the grid and the option's
// ID, through which it finds the option again (the option array may have
// moved since the animation started).
struct OptionGridDragEnd {
  OptionGrid *grid;
  int optionId;
};

namespace {

// Unit is scale 1 in 16.16 fixed point, so 2 * Unit (0x20000) draws the image at double size.
// DragMs times both flights, out and home.
enum { DragMs = 200, Unit = 0x10000, Faded = 63 };

// Matches with UE2Control_equals, not by pointer. A null grid gives null, as the loop condition
// tests it before reading count. The result points into the option array, so it must not be kept
// across anything that can move that array.
GridOption *optionOfPanel(OptionGrid *grid, UE2Control *control) {
  for (unsigned i = 0; grid != nullptr && i < grid->count; i++)
    if (grid->options[i].panel != nullptr && UE2Control_equals((UE2Control *)grid->options[i].panel, control))
      return &grid->options[i];
  return nullptr;
}

// The same search by image: drag events arrive on the option's image, while taps and drag-over
// events arrive on its panel.
GridOption *optionOfImage(OptionGrid *grid, UE2Control *control) {
  for (unsigned i = 0; grid != nullptr && i < grid->count; i++)
    if (grid->options[i].image != nullptr && UE2Control_equals((UE2Control *)grid->options[i].image, control))
      return &grid->options[i];
  return nullptr;
}

// The option of a drag animation: the one with the recorded ID whose
// animation this is.
GridOption *optionOfAnimation(OptionGridDragEnd *end, uintptr_t animation) {
  OptionGrid *grid = end->grid;
  for (unsigned i = 0; i < grid->count; i++) {
    GridOption *o = &grid->options[i];
    // The ID finds the option wherever the array now holds it; the handle turns away an event from
    // an animation the option no longer runs.
    if (o->optionId == end->optionId && (uintptr_t)o->dragAnimation == animation) return o;
  }
  return nullptr;
}

// A custom control wins over the image. The result is null when the option has neither, which the
// caller tests before applying an effect.
UE2Control *contentOf(GridOption *o) {
  return o->customControl != nullptr ? o->customControl : (UE2Control *)o->image;
}

// Null when the application has no host record. Applying a null effect is also how a release takes
// the glow off, so such a press simply shows none.
void *pressEffect(OptionGrid *grid) {
  BladesHost *record = Blades_hostOf(grid->application);
  return record != nullptr ? record->pressEffect : nullptr;
}

// Stops and forgets the option's running drag animation (not its ghost).
void stopAnimation(GridOption *o) {
  // Makes the call harmless when nothing runs, so dragStart, dragEnd and OptionGrid_endDrag call
  // it without asking first.
  if (o->dragAnimation == nullptr) return;
  UE2Error_report(UE2Animation_stop(o->dragAnimation));
  UE2Animation_destroy(o->dragAnimation);
  o->dragAnimation = nullptr;
  // The animation held this record as its callback data, so it is freed after the stop and the
  // destroy, not before.
  Pal_Mem_free(o->dragEnd);
  o->dragEnd = nullptr;
}

// Takes the ghost out of the panel while the handle still exists, then drops the option's own
// handle. Clearing the field makes a second call do nothing.
void removeGhost(GridOption *o) {
  if (o->dragGhost == nullptr) return;
  UE2Error_report(UE2Panel_removeControl(o->panel, (UE2Control *)o->dragGhost));
  UE2Image_destroy(o->dragGhost);
  o->dragGhost = nullptr;
}

// Shared end of both flights: finds the option again, then releases the animation and its record.
// home tells whether the ghost goes too.
void animationEnded(uintptr_t, uintptr_t animation, uintptr_t event, void *data, bool home) {
  // Other events leave the animation and its record alone, as the flight still needs them.
  if (event != 2 && event != 3) return;
  OptionGridDragEnd *end = (OptionGridDragEnd *)data;
  GridOption *o = optionOfAnimation(end, animation);
  if (o == nullptr) return;
  UE2Animation_destroy(o->dragAnimation);
  // Handle and record are cleared together: a later stopAnimation returns at the null handle and
  // cannot free the record a second time.
  o->dragAnimation = nullptr;
  o->dragEnd = nullptr;
  Pal_Mem_free(end);
  if (home) removeGhost(o);
}

// The image is now lifted but still held, so the ghost stays in the cell.
void animDragStartCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *data) {
  animationEnded(application, animation, event, data, false);
}

// The image is back in its cell, so the ghost that stood in for it is removed.
void animDragEndCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *data) {
  animationEnded(application, animation, event, data, true);
}

// One animated UE2 property with its start and end values. Here 0 and 1 take the position, 4 and 5
// the scale, 59 and 60 the origin.
struct Property {
  int32_t number, from, to;
};

// Starts a 200 ms property animation of the image as the option's drag
// animation; the end callback receives {grid, option ID}.
UE2Error *animate(OptionGrid *grid, GridOption *o, const Property *properties, int count, UE2Animation_Handler done) {
  OptionGridDragEnd *end = (OptionGridDragEnd *)Pal_Mem_calloc(1, sizeof *end);
  if (end == nullptr) return Widget_memoryError(grid->application, "optionMouseHandler calloc failed");
  end->grid = grid;
  end->optionId = o->optionId;
  UE2Animation *a = nullptr;
  UE2Error *e = UE2PropertyAnimation_create(grid->application, nullptr, &a);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(a, DragMs);
  if (e == nullptr) e = UE2PropertyAnimation_addControl(a, (UE2Control *)o->image);
  for (int i = 0; e == nullptr && i < count; i++)
    e = UE2PropertyAnimation_addProperty(a, properties[i].number, properties[i].from, properties[i].to);
  if (e == nullptr) e = UE2PropertyAnimation_setType(a, 1, 4);
  if (e == nullptr) {
    // Set before the start, so that a callback arriving during it would already find its option by
    // handle. A failed start takes both back.
    o->dragAnimation = a;
    o->dragEnd = end;
    e = UE2Animation_start(a, done, end);
    if (e != nullptr) o->dragAnimation = nullptr, o->dragEnd = nullptr;
  }
  // On failure nothing is left with the option, and both are released here. After a good start
  // they belong to the option until the end callback or stopAnimation.
  if (e != nullptr) {
    UE2Animation_destroy(a);
    Pal_Mem_free(end);
  }
  return e;
}

// Builds the ghost completely before touching the option, so a failure up to that point leaves an
// earlier drag's state as it was.
UE2Error *dragStart(OptionGrid *grid, GridOption *o) {
  UE2Image *ghost = nullptr;
  UE2Background *background = nullptr;
  UE2Border *border = nullptr;
  UE2Error *e = UE2Image_create(grid->application, nullptr, 0, 0, 0, &ghost);
  if (e == nullptr) e = UE2Image_getBackground(o->image, &background);
  if (e == nullptr) e = UE2Image_setBackground(ghost, background);
  if (e == nullptr) e = UE2Image_getBorder(o->image, &border);
  if (e == nullptr) e = UE2Image_setBorder(ghost, border);
  // The handles from the getters are dropped on success and failure alike; the ghost has been
  // given its look by now.
  UE2Background_destroy(background);
  UE2Border_destroy(border);
  int32_t w = 0, h = 0;
  if (e == nullptr) e = UE2Image_getDimensions(o->image, &w, &h);
  if (e == nullptr) e = UE2Image_setDimensions(ghost, w, h);
  if (e == nullptr) e = UE2Image_setInteractionStyle(ghost, 0);
  if (e == nullptr) e = UE2Image_setAlpha(ghost, Faded);
  // The ghost goes to the home position, not to the image's present one, which may be somewhere on
  // a flight home.
  if (e == nullptr) e = UE2Image_setPosition(ghost, o->homeX, o->homeY);
  if (e == nullptr) e = UE2Panel_addControl(o->panel, (UE2Control *)ghost);
  if (e != nullptr) {
    UE2Image_destroy(ghost);
    return e;
  }
  // A ghost of an earlier drag still flying home goes now.
  stopAnimation(o);
  removeGhost(o);
  // From here the option owns the ghost, and the error returns below no longer destroy it.
  o->dragGhost = ghost;
  int32_t ox = 0, oy = 0;
  e = UE2Image_getOrigin(o->image, &ox, &oy);
  if (e == nullptr) e = UE2Panel_positionBelow(o->panel, nullptr);
  if (e != nullptr) return e;
  // Keeps the release that ends this press from selecting the option; the next press clears it.
  o->dragging = 1;
  UE2Error_report(UE2Image_applyEffect(o->image, nullptr));
  w = h = 0;
  UE2Error_report(UE2Image_getDimensions(o->image, &w, &h));
  // An image of 120 by 80 gets its origin moved to (30, 60) while both scales go from 1 to 2.
  const Property lift[] = {{4, Unit, 2 * Unit}, {5, Unit, 2 * Unit}, {59, ox, w / 4}, {60, oy, 3 * h / 4}};
  return animate(grid, o, lift, 4, animDragStartCallback);
}

UE2Error *dragEnd(OptionGrid *grid, GridOption *o) {
  // Stopped before the reads below, so they give the place and origin the image really has when it
  // is let go.
  stopAnimation(o);
  int32_t ox = 0, oy = 0, x = 0, y = 0;
  UE2Error *e = UE2Image_getOrigin(o->image, &ox, &oy);
  if (e == nullptr) e = UE2Image_getPosition(o->image, &x, &y);
  if (e != nullptr) return e;
  // Position and origin run from their present values to the home position and a zero origin. The
  // ghost stays until animDragEndCallback.
  const Property home[] = {{4, 2 * Unit, Unit}, {5, 2 * Unit, Unit}, {0, x, o->homeX},
                           {1, y, o->homeY},    {59, ox, 0},         {60, oy, 0}};
  return animate(grid, o, home, 6, animDragEndCallback);
}

} // namespace

// Ends a drag at once, without a flight home and without telling the owner.
void OptionGrid_endDrag(OptionGrid *grid, GridOption *o) {
  (void)grid;
  if (o == nullptr) return;
  if (o->dragAnimation != nullptr && o->image != nullptr) {
    // The picture lands at home at its own size at once.
    stopAnimation(o);
    const int32_t settled[][2] = {{4, Unit}, {5, Unit}, {59, 0}, {60, 0}, {0, o->homeX}, {1, o->homeY}};
    for (const auto &p : settled) UE2Error_report(UE2Image_setProperty(o->image, (uint32_t)p[0], p[1]));
  }
  // Does something only when an animation runs but the option has no image, as the block above is
  // skipped then.
  stopAnimation(o);
  removeGhost(o);
}

void OptionGrid_onMouseCallback(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  OptionGrid *grid = (OptionGrid *)data;
  GridOption *o = optionOfPanel(grid, (UE2Control *)control);
  if (o == nullptr || !o->enabled || !o->visible) return;
  BladesHost *record = Blades_hostOf(grid->application);
  UE2Control *content = contentOf(o);
  switch (kind) {
  case 4:
    // A new press starts clean: a flag left from an earlier drag would swallow this press's
    // selection.
    o->dragging = 0;
    if (content != nullptr) UE2Error_report(UE2Control_applyEffect(content, pressEffect(grid)));
    break;
  case 8: {
    // Lozenge and glow go before the tests below, so they also vanish after a drag or a release
    // without pointer data.
    if (BladesHost_useWQVGA(record)) OptionGrid_hideLozenge(grid);
    if (content != nullptr) UE2Error_report(UE2Control_applyEffect(content, nullptr));
    if (o->dragging || event == 0) break;
    const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
    int32_t hit = 0;
    // The release point is the sum of two word pairs, words 0 and 2 for x, 1 and 3 for y. A finger
    // that slid off the option selects nothing.
    UE2Error *e = UE2Control_hitTest((UE2Control *)o->panel, p->words[0] + p->words[2], p->words[1] + p->words[3],
                                     &hit);
    if (e != nullptr) {
      UE2Error_report(e);
      break;
    }
    // The owner may destroy the grid: nothing of it is touched afterwards.
    if (hit) grid->selectCallback(grid, o->optionId, grid->userData);
    break;
  }
  case 32:
    if (BladesHost_useWQVGA(record)) UE2Error_report(OptionGrid_showLozenge(grid, o));
    break;
  default: break;
  }
}

// Unlike the mouse callback, this reports disabled and hidden options too. A null grid ends at the
// failed search.
void OptionGrid_onDragOverCallback(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t, void *data) {
  OptionGrid *grid = (OptionGrid *)data;
  GridOption *o = optionOfPanel(grid, (UE2Control *)control);
  if (o == nullptr) return;
  OptionGrid_OptionCallback callback = kind == 1   ? grid->dragEnterCallback
                                       : kind == 2 ? grid->dragExitCallback
                                       : kind == 4 ? grid->dropCallback
                                                   : nullptr;
  if (callback != nullptr) callback(grid, o->optionId, grid->userData);
}

void OptionGrid_optionMouseHandler(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  OptionGrid *grid = (OptionGrid *)data;
  // Without a drag callback the images do not lift at all.
  if (grid == nullptr || grid->dragCallback == nullptr) return;
  GridOption *o = optionOfImage(grid, (UE2Control *)control);
  if (o == nullptr) return;
  UE2Error *e = nullptr;
  // 64 starts a drag and 256 ends it; 128, in between, is just passed on to the owner.
  if (kind == 64) e = dragStart(grid, o);
  else if (kind == 256) e = dragEnd(grid, o);
  else if (kind != 128) return;
  // The owner does not hear of a start or end that failed.
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  grid->dragCallback(grid, (UE2Control *)o->image, o->optionId, (int)kind, (const ControlEvent_Pointer *)event,
                     grid->userData);
}
