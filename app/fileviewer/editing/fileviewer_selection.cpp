// The selection furniture: handles, drag tail, scrap handle, selection
// picture and rotation, and the selection-region handler.
#include "app/fileviewer/editing/fileviewer_selection.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/text_format_blades.h"
#include "app/blades/popups/context_popup.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/print/str_format.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/anim_helper.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_css.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// Property numbers handed to AnimHelper_addPropertyAnim for a control's position, rotation and
// alpha.
enum { PropX = 0, PropY = 1, PropRotation = 6, PropAlpha = 9 };
// Ways animateHandle moves a handle: Jump places it at once, FlyIn starts from its place off the
// screen, FlyOut goes there, and Settle slides it from where it now is to its anchor.
enum { Jump = 1, FlyIn = 2, FlyOut = 3, Settle = 0 };

// Panels draw a background unless told otherwise; the furniture's panels
// show only their pictures.
UE2Error *clear(UE2Panel *panel) { return UE2Panel_setBackgroundProperties(panel, 1, 0, 2, 0, 0); }

// Keeps the first error of a sequence; later ones are destroyed.
void keep(UE2Error **first, UE2Error *e) {
  // Lets a sequence carry on after a failure and still return one error, with the others not
  // leaked.
  if (*first == nullptr) *first = e;
  else
    UE2Error_destroy(e);
}

// Controls that are not there (a record without furniture) are skipped.
UE2Error *setVisible(void *control, int visible) {
  return control != nullptr ? UE2Control_setVisible(UE2Control_from(control), visible) : nullptr;
}

// A control that is not there counts as hidden and is no error.
UE2Error *isVisible(void *control, int *visible) {
  *visible = 0;
  if (control == nullptr) return nullptr;
  int32_t v = 0;
  UE2Error *e = UE2Control_getVisible(UE2Control_from(control), &v);
  *visible = v;
  return e;
}

// Puts control last (on top) among its parent's children.
UE2Error *raise(UE2Panel *parent, void *control) {
  if (parent == nullptr || control == nullptr) return nullptr;
  // The extra reference keeps the control alive between leaving the parent and being added again;
  // without it the parent could be holding the last one.
  UE2Control_addRef(UE2Control_from(control));
  UE2Error *e = UE2Panel_removeControl(parent, UE2Control_from(control));
  if (e == nullptr) e = UE2Panel_addControl(parent, UE2Control_from(control));
  UE2Control_destroy(UE2Control_from(control));
  return e;
}

// Stacks the scrap handle's panel just above the content panel in the main
// window: over the document and its selection furniture, under the top
// bar, the blades and the popups added to the window later (so that a
// popup showing over the selection covers the handle, as it covers the
// other handles in the content panel).
UE2Error *stackScrapPanel(UE2FileViewerApp *app) {
  if (app->scrapPanel == nullptr || app->contentPanel == nullptr) return nullptr;
  return UE2Control_positionAbove(UE2Control_from(app->scrapPanel), UE2Control_from(app->contentPanel));
}

UE2Error *invalid(UE2FileViewerApp *app, const char *text) {
  return UE2Error_create(app != nullptr ? app->client : nullptr, 0, UE2Error_BadArgument, text, nullptr);
}

// Pairs with resume, which takes this result: redraw is resumed only when suspending worked, so
// the two calls stay balanced. The pair brackets code that moves several controls, so that no
// half-moved state is drawn.
UE2Error *suspend(UE2FileViewerApp *app) {
  return app->application != nullptr ? UE2Application_suspendRedraw(app->application) : nullptr;
}
void resume(UE2FileViewerApp *app, UE2Error *suspended) {
  if (suspended == nullptr && app->application != nullptr)
    UE2Error_report(UE2Application_resumeRedraw(app->application));
  UE2Error_destroy(suspended);
}

void cancelDrag(UE2FileViewerApp *app) {
  if (app->application != nullptr) UE2Application_cancelDrag(app->application);
}

/* ---- handle geometry ---- */

// The point a handle sits on.
void anchorOf(const UE2FileViewerApp *app, int type, int32_t *x, int32_t *y) {
  // Start and end are opposite corners, and the other handles are derived from them. With start
  // (100,200) and end (300,260), handle 0 sits at (200,200), 1 at (100,200), 2 at (300,260), 3 at
  // (300,200) and 4 at (100,260).
  switch (type) {
  case 0: *x = (app->startX + app->endX) / 2, *y = app->startY; break;
  case 1: *x = app->startX, *y = app->startY; break;
  case 2: *x = app->endX, *y = app->endY; break;
  case 3: *x = app->endX, *y = app->startY; break;
  default: *x = app->startX, *y = app->endY; break;
  }
}

// Where a handle flies in from and out to.
void cornerOf(const UE2FileViewerApp *app, int type, int32_t pw, int32_t ph, int32_t *x, int32_t *y) {
  // Places the panel just outside the screen on the handle's own side. On a 600 by 800 screen with
  // a 90 by 90 panel, handle 1 goes to (-90,-90), handle 2 to (600,800) and handle 0 to (300,-90).
  int32_t W = app->blades.screenWidth, H = app->blades.screenHeight;
  switch (type) {
  case 0: *x = (int32_t)((uint32_t)W >> 1), *y = -ph; break;
  case 1: *x = -pw, *y = -ph; break;
  case 2: *x = W, *y = H; break;
  case 3: *x = W, *y = -ph; break;
  default: *x = -pw, *y = H; break;
  }
}

void animCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  SelectionHandle *h = (SelectionHandle *)data;
  // Events 2 and 3 both end the animation and free it; others are ignored.
  if (h == nullptr || (event != 2 && event != 3)) return;
  // The handle's record sits in its application's array at its type.
  UE2FileViewerApp *app = (UE2FileViewerApp *)((char *)(h - h->type) - offsetof(UE2FileViewerApp, handles));
  if (h->animation != nullptr) {
    UE2Animation_destroy(h->animation);
    h->animation = nullptr;
  }
  // Event 2 shows the handle unless handles were switched off meanwhile. This holds after a flight
  // out too: the handle then counts as visible but stands off the screen at alpha 0.
  if (event == 2 && app->handlesEnabled) UE2Error_report(setVisible(h->panel, 1));
}

// Moves one handle by the given mode, at once or as a joined animation of its panel and picture.
// The target comes from anchorOf, or from cornerOf for a flight out, so the stored start and end
// must be up to date before the call.
UE2Error *animateHandle(UE2FileViewerApp *app, int type, int mode) {
  SelectionHandle *h = &app->handles[type];
  if (h->panel == nullptr) return nullptr;
  // A handle not shown has nowhere to fly out from: each selection report
  // would otherwise run a flight nobody sees.
  int shown = 1;
  if (mode == FlyOut && h->animation == nullptr) {
    if (UE2Error *e = isVisible(h->panel, &shown)) return e;
    if (!shown) return nullptr;
  }
  // Dropped before the position is read, so that the new movement starts from where the old one
  // had got to and two animations never drive one handle.
  UE2Animation_release(&h->animation);
  int32_t pw = 0, ph = 0, sx = 0, sy = 0, tx = 0, ty = 0;
  int16_t rotation = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(h->panel), &pw, &ph);
  if (e == nullptr) e = UE2Control_getRotation(UE2Control_from(h->panel), &rotation);
  if (e != nullptr) return e;
  // A flight in first puts the handle at its corner and shows it; the other modes start from its
  // present position.
  if (mode == FlyIn) {
    cornerOf(app, type, pw, ph, &sx, &sy);
    e = UE2Control_setPosition(UE2Control_from(h->panel), sx, sy);
    if (e == nullptr) e = setVisible(h->panel, 1);
  } else {
    e = UE2Control_getPosition(UE2Control_from(h->panel), &sx, &sy);
  }
  if (e != nullptr) return e;
  if (mode == FlyOut) cornerOf(app, type, pw, ph, &tx, &ty);
  else anchorOf(app, type, &tx, &ty);
  // While start and end are swapped the handles are turned upside down, so that each points the
  // right way for the end it now marks.
  int32_t R = (app->selectionState & Selection_Swapped) ? 180 : 0;
  // Already in place with the right rotation: no animation is needed, and the handle is only made
  // visible unless it was to leave.
  if (sx == tx && sy == ty && rotation == R) return mode == FlyOut ? nullptr : setVisible(h->panel, 1);
  if (mode == Jump) {
    e = UE2Control_setRotation(UE2Control_from(h->image), R);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(h->panel), tx, ty);
    if (e == nullptr) e = UE2Control_setRotation(UE2Control_from(h->panel), R);
    // A flight out ends at alpha 0, so a handle that jumps back must be made opaque again.
    if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(h->panel), 255);
    if (e == nullptr) e = setVisible(h->panel, 1);
    return e;
  }
  // The panel's position, alpha and rotation are gathered in a, the picture's rotation in b, and
  // then joined into a. Alpha runs 0 to 255 flying in, 255 to 0 flying out and stays 255 when
  // settling.
  UE2Animation *a = nullptr, *b = nullptr;
  int32_t fromAlpha = mode == FlyIn ? 0 : 255, toAlpha = mode == FlyOut ? 0 : 255;
  void *application = app->application;
  e = AnimHelper_addPropertyAnim(application, UE2Control_from(h->panel), PropX, sx, tx, 1, 4, 200, AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, UE2Control_from(h->panel), PropY, sy, ty, 1, 4, 200, AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, UE2Control_from(h->panel), PropAlpha, fromAlpha, toAlpha, 1, 4, 200,
                                   AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, UE2Control_from(h->panel), PropRotation, rotation, R, 1, 4, 200,
                                   AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(application, UE2Control_from(h->image), PropRotation, rotation, R, 1,
                                   mode == FlyOut ? 4 : 48, mode == Settle ? 120 : 200, AnimHelper_Concurrent, &b);
  if (e == nullptr) e = AnimHelper_concurrentAnim(&a, &b);
  if (e == nullptr) {
    // Recorded before the start so that animCallback finds it. If the start fails, the field is
    // cleared and the animation destroyed below.
    h->animation = a;
    e = UE2Animation_start(a, animCallback, h);
    if (e != nullptr) h->animation = nullptr;
  }
  if (e != nullptr) {
    UE2Animation_destroy(a);
    UE2Animation_destroy(b);
  }
  return e;
}

// Sizes the five handle panels and sets their origins, so that placing a panel at its anchor puts
// the picture on the correct side of the text. The picture of handle 1 is measured for all of
// them, which requires them to be of one size.
UE2Error *layoutSelectionHandles(UE2FileViewerApp *app, int animate) {
  SelectionHandle *one = &app->handles[1];
  if (one->panel == nullptr || one->image == nullptr) return nullptr;
  int32_t w = 0, h = 0, pw = 0, ph = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(one->image), &w, &h);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(one->panel), &pw, &ph);
  if (e != nullptr) return e;
  uint32_t k = (uint32_t)h >> 1, hw = (uint32_t)w >> 1, hh = (uint32_t)h >> 1;
  UE2Error *suspended = suspend(app);
  for (int type = 0; type < 5 && e == nullptr; type++) {
    SelectionHandle *s = &app->handles[type];
    int32_t ox, oy, ix, iy;
    // For a 40 by 40 picture k, hw and hh are 20 and the panel is 90 by 90. Handle 1 has its
    // origin at (50,70), the bottom middle of the picture, so it stands above its point; handle 2
    // has (40,21), just inside the top, so it hangs below. The margins of 30 and k around the
    // picture belong to the panel, which is what takes the drag.
    switch (type) {
    case 1: ox = hw + 30, oy = h + 30, ix = hw + 30, iy = hh + 30; break;
    case 2: ox = k + hw, oy = k + 1, ix = k + hw, iy = k + hh; break;
    case 3: ox = k + hw, oy = h + 30, ix = k + hw, iy = hh + 30; break;
    case 4: ox = hw + 30, oy = k + 1, ix = hw + 30, iy = k + hh; break;
    default: ox = (uint32_t)pw >> 1, oy = h + 30, ix = (uint32_t)pw >> 1, iy = hh + 30; break;
    }
    e = UE2Control_setDimensions(UE2Control_from(s->panel), w + 30 + k, h + 30 + k);
    if (e == nullptr) e = UE2Control_setOrigin(UE2Control_from(s->image), hw, hh);
    if (e == nullptr) e = UE2Control_setOrigin(UE2Control_from(s->panel), ox, oy);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s->image), ix, iy);
  }
  // The tail and scrap handle are laid out within the same suspended redraw, so they appear
  // together with the handles.
  if (e == nullptr) e = layoutDragHandle(app, animate);
  resume(app, suspended);
  return e;
}

void recalcAndMoveHandles(UE2FileViewerApp *app, int mode) {
  if (!app->handlesEnabled) return;
  // The tail and scrap handle glide only while a box is being dragged; otherwise they are put
  // straight in place.
  UE2Error_report(layoutSelectionHandles(app, (app->selectionState & Selection_Dragging) != 0));
  int32_t caps = app->selectionCapabilities;
  int first = 1, last = 4;
  // Handle 0 takes part only when the selection can be rotated, and handles 3 and 4 on a jump or
  // flight in only when it is a box. A plain text range therefore moves handles 1 and 2, a
  // rotatable box all five. A flight out covers all five whatever the capabilities.
  if (mode == Jump || mode == FlyIn) {
    first = (caps & SelectionCap_Rotate) ? 0 : 1;
    last = (caps & SelectionCap_Box) ? 4 : 2;
  } else if (mode == FlyOut) {
    first = 0;
  } else {
    first = (caps & SelectionCap_Rotate) ? 0 : 1;
  }
  for (int type = first; type <= last; type++) {
    // The handle under the finger is left alone: its drag already positions it, and moving it here
    // would pull it away.
    if (app->selectionState & app->handles[type].dragMask) continue;
    UE2Error *e = animateHandle(app, type, mode);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
}

UE2Error *flyAllOut(UE2FileViewerApp *app) {
  for (int type = 0; type < 5; type++) {
    UE2Error *e = animateHandle(app, type, FlyOut);
    if (e != nullptr) return e;
  }
  return nullptr;
}

SelectionHandle *getHandleFromPanel(UE2FileViewerApp *app, UE2Control *control) {
  // A control that is not one of the handle panels gives null, and dragHandler then ignores the
  // event.
  for (SelectionHandle &h : app->handles)
    if (h.panel != nullptr && control != nullptr && UE2Control_equals(UE2Control_from(h.panel), control) == 1) return &h;
  return nullptr;
}

void clickHandler(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {}

UE2Error *panelPosition(SelectionHandle *h, int32_t *x, int32_t *y) {
  *x = *y = 0;
  return h->panel != nullptr ? UE2Control_getPosition(UE2Control_from(h->panel), x, y) : nullptr;
}

// Handles 1 to 4 share this. Kind 1 starts a drag, 2 moves it, 4 and 8 end it. For a box a picture
// of the selection is stretched during the drag and the document gets the new bounds at the end;
// for text the selection points are sent to the document with each move.
void dragHandler(uintptr_t, uintptr_t control, uintptr_t kind, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  SelectionHandle *h = getHandleFromPanel(app, (UE2Control *)control);
  if (h == nullptr) return;
  int box = (app->selectionCapabilities & SelectionCap_Box) != 0;
  UE2Error *e = nullptr;
  if (kind == 1) {
    // Tells getSelectionBoundingBox and positionScrapClip which diagonal pair of handles describes
    // the box, so it must stay set until the drag has been completed.
    app->draggedHandle = h->type;
    if (box) {
      app->selectionState |= Selection_Dragging;
      e = UE2FileViewerApp_createScrapClip(app, 1);
    } else {
      // Makes recalcAndMoveHandles skip this handle, and tells updateSelection which end of the
      // selection is moving.
      app->selectionState |= h->dragMask;
    }
  } else if (kind == 2) {
    if (box) {
      e = UE2FileViewerApp_positionScrapClip(app, 1);
    } else {
      int32_t hx, hy, x1, y1, x2, y2;
      e = panelPosition(h, &hx, &hy);
      if (e == nullptr && (h->type == 1 || h->type == 2)) {
        // A hanging handle (the end, or the start while the ends are
        // swapped) sits on the bottom edge of the text, the first pixel row
        // below the last line: the row above it is the line's own.
        int hanging = (h->type == 2) != ((app->selectionState & Selection_Swapped) != 0);
        // Example: an unswapped end handle at y 260 sends 259, which lies on the last line, while
        // the start handle's y is sent unchanged.
        e = UE2FileViewer_setSelectionPoint(app->blades.fileViewer, h->pointIndex, hx, hy - hanging);
      } else if (e == nullptr) {
        // Handles 3 and 4 mix the coordinates of both ends, so both points are sent. With handle 1
        // at (100,200) and 2 at (300,260), dragging 3 to (320,190) sends start (100,190) and end
        // (320,260); dragging 4 to (90,270) sends (90,200) and (300,270).
        e = panelPosition(&app->handles[1], &x1, &y1);
        if (e == nullptr) e = panelPosition(&app->handles[2], &x2, &y2);
        if (e == nullptr && h->type == 3) {
          e = UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 0, x1, hy);
          if (e == nullptr) e = UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 1, hx, y2);
        } else if (e == nullptr) {
          e = UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 0, hx, y1);
          if (e == nullptr) e = UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 1, x2, hy);
        }
      }
    }
  } else if (kind == 4 || kind == 8) {
    if (box) {
      app->selectionState &= ~Selection_Dragging;
      // Reads the handle panels where the drag left them, so it has to run before draggedHandle is
      // reset.
      e = UE2FileViewerApp_positionSelection(app);
      if (e != nullptr) {
        // The next report then counts as a change and puts the handles right.
        app->startX += 1;
        UE2Error_report(UE2FileViewer_requestSelectionRegion(app->blades.fileViewer));
      }
      UE2FileViewerApp_destroyScrapClip(app);
    } else {
      app->selectionState &= ~h->dragMask;
      // Slides the released handle from the finger to the exact selection point, unless the
      // selection has gone in the meantime.
      if (app->selectionState & Selection_Shown) e = animateHandle(app, h->type, Settle);
    }
    app->draggedHandle = Selection_NoHandle;
  }
  UE2Error_report(e);
}

/* ---- building ---- */

UE2Error *createImage(UE2FileViewerApp *app, const char *name, int32_t id, int32_t x, int32_t y, UE2Image **out) {
  return UE2Image_create(app->application, name, id, x, y, out);
}

UE2Error *buildHandles(UE2FileViewerApp *app) {
  int32_t W = app->blades.screenWidth, H = app->blades.screenHeight;
  // Both tables are indexed by handle type. A mask is the state bit set while that handle drags a
  // text selection; a point is the index passed to setSelectionPoint. Handle 0 rotates and has
  // neither.
  static const int32_t masks[5] = {0, 0x20, 0x40, 0x80, 0x100};
  static const int32_t points[5] = {-1, 0, 1, 0, 1};
  UE2Error *e = nullptr;
  for (int type = 0; type < 5 && e == nullptr; type++) {
    SelectionHandle *h = &app->handles[type];
    // The type must equal the array index: animCallback steps back by it to find the start of the
    // array and from there the record.
    h->type = type;
    // Created outside the screen, so nothing shows before the first placement.
    e = UE2Panel_create(app->application, "selection-handle", 8, -W, -H, &h->panel);
    if (e == nullptr) e = clear(h->panel);
    if (e == nullptr && type > 0) {
      e = UE2Control_setDragSupport(UE2Control_from(h->panel), 1);
      // 15 covers the drag kinds 1, 2, 4 and 8 that dragHandler acts on.
      if (e == nullptr) e = UE2Control_setOnDragHandler(UE2Control_from(h->panel), dragHandler, app, 15);
      h->dragMask = masks[type];
    } else if (e == nullptr) {
      // 448 is 64 + 128 + 256, the three kinds rotateHandler acts on. Handle 0 works with these
      // mouse events and gets no drag support.
      e = UE2Control_setOnMouseHandler(UE2Control_from(h->panel), rotateHandler, app, 448);
    }
    if (e == nullptr) e = UE2Panel_setClipping(h->panel, 0);
    if (e == nullptr) e = UE2Panel_addControl(app->selectionPanel, UE2Control_from(h->panel));
    if (e == nullptr) e = createImage(app, "selection-handle-base", 9, 0, 0, &h->image);
    if (e == nullptr) e = UE2Panel_addControl(h->panel, UE2Control_from(h->image));
    h->pointIndex = points[type];
    if (e == nullptr && type > 0) {
      e = UE2Control_setOnMouseHandler(UE2Control_from(h->panel), clickHandler, app, 64);
      if (e == nullptr) e = UE2Control_setInteractionStyle(UE2Control_from(h->panel), 12);
    }
    h->animation = nullptr;
  }
  return e;
}

// Builds the scrap handle below the selection and two tails. The one in the selection panel links
// selection and handle at rest; the one inside the scrap panel replaces it during a drag, so that
// it travels with the handle.
UE2Error *buildDragHandle(UE2FileViewerApp *app) {
  int32_t W = app->blades.screenWidth, H = app->blades.screenHeight;
  app->dragTailLength = Selection_DragTailLength;
  UE2Image *tailCopy = nullptr, *handleImage = nullptr, *touchArea = nullptr;
  int32_t tw = 0, th = 0, dw = 0, dh = 0;
  UE2Error *e = UE2Panel_create(app->application, "", 34, 0, 0, &app->scrapTailPanel);
  if (e == nullptr) e = clear(app->scrapTailPanel);
  if (e == nullptr) e = UE2Panel_create(app->application, "selection-scrap-panel", 31, -W, -H, &app->scrapPanel);
  if (e == nullptr) e = clear(app->scrapPanel);
  if (e == nullptr) e = createImage(app, "selection-drag-tail", 33, 0, 0, &tailCopy);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(tailCopy), &tw, &th);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(app->scrapTailPanel), tw, th);
  if (e == nullptr) e = UE2Panel_addControl(app->scrapTailPanel, UE2Control_from(tailCopy));
  if (e == nullptr) e = setVisible(app->scrapTailPanel, 0);
  if (e == nullptr) e = createImage(app, "selection-drag-tail", 33, -W, -H, &app->dragTail);
  if (e == nullptr) e = setVisible(app->dragTail, 0);
  if (e == nullptr) e = UE2Panel_addControl(app->selectionPanel, UE2Control_from(app->dragTail));
  // The handle's picture sits 25 pixels inside a panel 50 pixels wider and higher than itself: a
  // 40 by 40 picture gives a 90 by 90 panel. getScrapPanelPosition and scrapDragHandler rely on
  // this 25.
  if (e == nullptr) e = createImage(app, "selection-drag-handle", 32, 25, 25, &handleImage);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(handleImage), &dw, &dh);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(app->scrapPanel), dw + 50, dh + 50);
  if (e == nullptr) e = createImage(app, "", 35, 0, 0, &touchArea);
  if (e == nullptr) e = UE2Panel_addControl(app->scrapPanel, UE2Control_from(touchArea));
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(touchArea), dw + 50, dh + 50);
  // A fully transparent picture fills the panel, margin included, under the tail and the handle's
  // picture.
  if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(touchArea), 0);
  if (e == nullptr) e = UE2Panel_addControl(app->scrapPanel, UE2Control_from(app->scrapTailPanel));
  if (e == nullptr) e = UE2Panel_addControl(app->scrapPanel, UE2Control_from(handleImage));
  if (e == nullptr) e = setVisible(app->scrapPanel, 0);
  // During a drag the tail and the selection's picture lie above the panel's top edge, so clipping
  // would cut them off.
  if (e == nullptr) e = UE2Panel_setClipping(app->scrapPanel, 0);
  if (e == nullptr) e = UE2Control_setInteractionStyle(UE2Control_from(app->scrapPanel), 1);
  if (e == nullptr) e = UE2Control_setDragSupport(UE2Control_from(app->scrapPanel), 1);
  if (e == nullptr) e = UE2Control_setOnDragHandler(UE2Control_from(app->scrapPanel), scrapDragHandler, app, 15);
  // The scrap panel goes into the main window, not the selection panel, so it can be dragged
  // beyond the document.
  if (e == nullptr) e = UE2Panel_addControl((UE2Panel *)app->blades.mainWindow, UE2Control_from(app->scrapPanel));
  if (e == nullptr) e = stackScrapPanel(app);
  // The panels hold their own references to the pictures now.
  UE2Image_destroy(tailCopy);
  UE2Image_destroy(handleImage);
  UE2Image_destroy(touchArea);
  return e;
}

} // namespace

/* ---- creation and teardown ---- */

UE2Error *UE2FileViewerApp_createSelection(UE2FileViewerApp *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_createSelection invalid param");
  // The state starts with nothing shown, no caret and no drag; handles are wanted and enabled, so
  // the first reported range brings them in.
  app->selectionState = Selection_HandlesWanted;
  app->dragHandleAnimation = nullptr;
  app->handlesEnabled = 1;
  app->draggedHandle = Selection_NoHandle;
  UE2Error *e = UE2Panel_create(app->application, "selection-panel", 23, 0, 0, &app->selectionPanel);
  if (e == nullptr) e = clear(app->selectionPanel);
  // The panel spans the document: touches pass through it to the document,
  // only its handles take them.
  if (e == nullptr) e = UE2Control_setInteractionStyle(UE2Control_from(app->selectionPanel), 0);
  if (e == nullptr) e = UE2Panel_setDimensions(app->selectionPanel, app->blades.screenWidth, app->blades.screenHeight);
  if (e == nullptr) e = UE2Panel_addControl(app->contentPanel, UE2Control_from(app->selectionPanel));
  // This panel is made only to read its size, which nearCaretPosition uses, and is destroyed at
  // once.
  UE2Panel *caret = nullptr;
  if (e == nullptr) e = UE2Panel_create(app->application, "selection-panel-caret", 0, 0, 0, &caret);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(caret), &app->caretWidth, &app->caretHeight);
  UE2Panel_destroy(caret);
  if (e == nullptr) e = buildHandles(app);
  if (e == nullptr) e = buildDragHandle(app);
  if (e == nullptr) e = layoutSelectionHandles(app, 0);
  // Takes down whatever was built before the failure, so the caller gets either complete furniture
  // or none, together with the original error.
  if (e != nullptr) UE2FileViewerApp_destroySelection(app);
  return e;
}

void UE2FileViewerApp_destroySelection(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  for (SelectionHandle &h : app->handles) {
    // The animation goes before its panel and picture, because it still drives them.
    UE2Animation_release(&h.animation);
    UE2Image_destroy(h.image);
    UE2Panel_destroy(h.panel);
    h.image = nullptr;
    h.panel = nullptr;
  }
  UE2Animation_release(&app->dragHandleAnimation);
  if (app->liveScrap != nullptr) {
    // Forced, so a scrap flying home ends too, and with notify, so onDestroyLiveScrapCallback
    // runs. That callback works on the scrap panel and both tails, which is why they are destroyed
    // after it.
    LiveScrap_destroyControl(app->liveScrap, 1, 1);
    app->liveScrap = nullptr;
  }
  // Needs the selection panel to take the picture out of it, so it comes before that panel is
  // destroyed.
  UE2FileViewerApp_destroyScrapClip(app);
  UE2Panel_destroy(app->selectionPanel);
  UE2Panel_destroy(app->scrapPanel);
  UE2Panel_destroy(app->scrapTailPanel);
  UE2Image_destroy(app->dragTail);
  app->selectionPanel = app->scrapPanel = app->scrapTailPanel = nullptr;
  app->dragTail = nullptr;
}

/* ---- reports ---- */

UE2Error *UE2FileViewerApp_updateSelection(UE2FileViewerApp *app, int32_t F, int32_t caps, int32_t a, int32_t b,
                                           int32_t c, int32_t d, int32_t anchorX, int32_t anchorY, int32_t left,
                                           int32_t top, int32_t right, int32_t bottom) {
  // Brings the furniture and blades in line with one report from the document. In F, 0x1 means
  // something is selected, 0x2 that it is a caret and 0x10000 that it is marked. The report is
  // handled as one of three cases: nothing selected, caret or marked, or a range.
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_updateSelection invalid param");
  UE2Error *first = nullptr;
  int32_t &S = app->selectionState;
  app->dragAnchorX = anchorX;
  app->dragAnchorY = anchorY;
  int capsChanged = caps != app->selectionCapabilities;
  app->selectionCapabilities = caps;
  S = (S & ~Selection_Bit2) | (F & 0x4);

  // isNew is set when a selection appears or changes between caret and range, and later makes the
  // view pan and the handles switch on. A report with nothing selected goes to teardown, even if
  // nothing was shown before.
  int isNew = 0, teardown = 0;
  if ((S & Selection_Shown) != (F & 0x1)) {
    if (!(F & 0x1)) teardown = 1;
    else isNew = 1, app->followSelection = 1;
  } else if ((F & 0x1) && ((S & Selection_Caret) != 0) != ((F & 0x2) != 0)) {
    isNew = 1, app->followSelection = 1;
  } else {
    // The same kind of selection again: the view follows it only when a touch asked for it.
    if (S & Selection_TouchRequest) app->followSelection = 1;
    if (!(F & 0x1)) teardown = 1;
  }

  if (teardown) {
    UE2Error *e = flyAllOut(app);
    if (e == nullptr) e = setVisible(app->scrapPanel, 0);
    if (e == nullptr) e = setVisible(app->scrapTailPanel, 0);
    if (e == nullptr) e = setVisible(app->dragTail, 0);
    keep(&first, e);
    // The state bits are cleared after the controls are hidden. A box drag still going on is
    // cancelled, since its selection no longer exists.
    if (S & Selection_Shown) {
      if (S & Selection_Caret) {
        S &= ~(Selection_Shown | Selection_Caret);
      } else {
        if (S & Selection_Dragging) cancelDrag(app);
        S &= ~(Selection_Shown | Selection_Swapped);
      }
      if ((S & Selection_Marked) && !(F & 0x10000)) S &= ~Selection_Marked;
    }
    // Runs after the bits are cleared, because ensureBlades decides from them which blades belong
    // on show.
    if (first == nullptr) first = UE2FileViewerApp_ensureBlades(app);
    S &= ~Selection_TouchRequest;
    return first;
  }

  if (F & 0x10002) {
    // A range was up until now: its drag, handles and blade have to go before the caret or mark
    // takes over.
    if ((S & 3) == Selection_Shown) {
      if (S & Selection_Dragging) cancelDrag(app);
      keep(&first, flyAllOut(app));
      keep(&first, UE2FileViewerApp_setSelectionBlade(app, 0));
      S &= ~Selection_Swapped;
      // While a scrap is being dragged the scrap panel is the very thing under the finger, so it
      // stays visible.
      if (app->liveScrap == nullptr) {
        keep(&first, setVisible(app->scrapPanel, 0));
        keep(&first, setVisible(app->dragTail, 0));
      }
    }
    if (F & 0x2) S |= Selection_Shown | Selection_Caret;
    app->startX = a, app->startY = b, app->endX = c, app->endY = d;
    if (F & 0x10000) S |= Selection_Shown | Selection_Marked;
  } else {
    // The swap rule keeps a dragged handle on the point under the finger
    // when the control reports start and end exchanged.
    int swapped = (S & Selection_Swapped) != 0, swap = swapped;
    // Handle 1 is being dragged, so the stored end should stay fixed. With start 100 and end 300
    // on one line, dragging to 350 is reported as 300 to 350: the end differs, so the points are
    // swapped and handle 1 keeps 350. Dragging back to 250 is reported as 250 to 300: the start is
    // now before the stored end and the swap is undone.
    if (S & 0x20) {
      if (!swapped) swap = !(c == app->endX && d == app->endY);
      else swap = b > app->endY || (b == app->endY && a >= app->endX);
    } else if (S & 0x40) {
      if (!swapped) swap = !(a == app->startX && b == app->startY);
      else swap = d < app->startY || (d == app->startY && app->startX >= c);
    }
    int32_t sx = swap ? c : a, sy = swap ? d : b, ex = swap ? a : c, ey = swap ? b : d;
    if (swap) S |= Selection_Swapped;
    else S &= ~Selection_Swapped;
    // dragHandler and rotateHandler add 1 to startX before requesting a report so that this test
    // fails and the handles are placed anew even if the selection has not moved.
    if (!capsChanged && sx == app->startX && sy == app->startY && ex == app->endX && ey == app->endY &&
        (S & 3) == Selection_Shown) {
      // A repeated report: nothing moves.
    } else {
      app->startX = sx, app->startY = sy, app->endX = ex, app->endY = ey;
      app->selectionBox[0] = left, app->selectionBox[1] = top;
      app->selectionBox[2] = right, app->selectionBox[3] = bottom;
      if ((S & 3) == 3) {
        keep(&first, UE2FileViewerApp_setInsertionBlade(app, 0));
        // With Shown cleared, the test below treats the range as one that was not there before and
        // brings the selection blade.
        S &= ~(Selection_Shown | Selection_Caret);
      }
      // A range where there was none, or a shape whose blade is not up,
      // brings the selection blade (unless the shapes to add are showing).
      if ((!(S & Selection_Shown) ||
           ((caps & SelectionCap_Shape) && !BladeManager_isShowing(app->blades.bladeManager, (Blade *)app->currentSelectionBlade))) &&
          !BladeManager_isShowing(app->blades.bladeManager, (Blade *)app->autoshapesBlade))
        keep(&first, UE2FileViewerApp_setSelectionBlade(app, 1));
      S |= Selection_Shown;
      S &= ~(Selection_Caret | Selection_Marked);
      if (S & Selection_HandlesWanted) {
        // Handles fly in for a new selection, jump for a changed one, and fly out when the
        // selection has none. The call also lays out the scrap panel and tail, which are therefore
        // in place before they are shown below.
        recalcAndMoveHandles(app, (caps & SelectionCap_Handles) ? (isNew ? FlyIn : Jump) : FlyOut);
        int show = (caps & SelectionCap_Draggable) != 0;
        UE2Error *e = setVisible(app->scrapPanel, show);
        if (e == nullptr) e = setVisible(app->dragTail, show);
        keep(&first, e);
      }
    }
  }

  if (isNew && (S & Selection_HandlesWanted)) {
    if (app->followSelection == 1 && app->blades.fileViewer != nullptr)
      keep(&first, UE2FileViewer_panToSelection(app->blades.fileViewer, 0x10002));
    // Does nothing when handles are already on; after a hide it brings them back for the new
    // selection.
    keep(&first, UE2FileViewerApp_setSelectionHandles(app, 1));
  }
  // A touch request holds for one report, whichever way that report was handled.
  S &= ~Selection_TouchRequest;
  return first;
}

UE2Error *UE2FileViewerApp_setSelectionHandles(UE2FileViewerApp *app, int show) {
  if (app == nullptr) return nullptr;
  // Reduced to 0 or 1, since it is compared with handlesEnabled on the next line.
  show = show != 0;
  if (app->handlesEnabled == show) return nullptr;
  int32_t caps = app->selectionCapabilities;
  if (show) {
    // Set first, because recalcAndMoveHandles returns at once while handles are disabled.
    app->handlesEnabled = 1;
    // True for a plain range only: a caret or a marked selection has no handles to show.
    if ((app->selectionState & 0x10003) == Selection_Shown) {
      recalcAndMoveHandles(app, (caps & SelectionCap_Handles) ? Jump : FlyOut);
      if ((caps & SelectionCap_Draggable) && app->liveScrap == nullptr) {
        UE2Error *e = setVisible(app->dragTail, 1);
        if (e == nullptr) e = setVisible(app->scrapPanel, 1);
        return e;
      }
    }
    return nullptr;
  }
  UE2Error *e = nullptr;
  for (int type = 0; type < 5 && e == nullptr; type++) e = setVisible(app->handles[type].panel, 0);
  if (e == nullptr) e = setVisible(app->dragTail, 0);
  // A live scrap is dragging this panel, so it is not hidden under the finger.
  if (e == nullptr && app->liveScrap == nullptr) e = setVisible(app->scrapPanel, 0);
  if (e == nullptr && app->contextPopup != nullptr) e = ContextPopup_setVisible(app->contextPopup, 0);
  app->handlesEnabled = 0;
  return e;
}

void UE2FileViewerApp_setSelectionPan(UE2FileViewerApp *app, int32_t x, int32_t y) {
  if (app == nullptr) return;
  // The stored points are positions on the screen and move against the pan. When panY goes from
  // 100 to 140, dy is -40 and a start at y 200 moves to 160. The old pan must still be in place
  // here, so it is replaced last.
  int32_t dx = app->panX - x, dy = app->panY - y;
  app->startX += dx, app->endX += dx, app->dragAnchorX += dx;
  app->startY += dy, app->endY += dy, app->dragAnchorY += dy;
  if ((app->selectionState & 0x10003) == Selection_Shown && (app->selectionCapabilities & SelectionCap_Handles))
    recalcAndMoveHandles(app, Jump);
  app->panX = x, app->panY = y;
}

void UE2FileViewerApp_setSelectionZoom(UE2FileViewerApp *app, int32_t zoom) {
  if (app != nullptr) app->selectionZoom = zoom;
}

UE2Error *UE2FileViewerApp_hitSelection(UE2FileViewerApp *app, int32_t x, int32_t y, int *hit) {
  if (hit != nullptr) *hit = 0;
  // The answer is already 0 at this point, so a caller that ignores the error sees no hit. Only a
  // range can be hit, never a caret, and points on its edges count.
  if (app == nullptr || hit == nullptr) return invalid(app, "UE2FileViewerApp_hitSelection invalid param");
  *hit = (app->selectionState & 3) == Selection_Shown && app->startX <= x && x <= app->endX && app->startY <= y &&
         y <= app->endY;
  return nullptr;
}

UE2Error *UE2FileViewerApp_nearCaretPosition(UE2FileViewerApp *app, int32_t x, int32_t y, int *near) {
  if (near != nullptr) *near = 0;
  if (app == nullptr || near == nullptr) return invalid(app, "UE2FileViewerApp_nearCaretPosition invalid param");
  // The caret accepts touches within half the measured caret size on each side. With a size of 40
  // by 60 and a caret at x 100, x from 80 to 120 is near, and vertically the slack is 30.
  int32_t hw = app->caretWidth / 2, hh = app->caretHeight / 2;
  *near = (app->selectionState & 3) == 3 && app->startX - hw <= x && x <= app->endX + hw &&
          app->startY - hh <= y && y <= app->endY + hh;
  return nullptr;
}

UE2Error *UE2FileViewerApp_enableSelectionDrag(UE2FileViewerApp *app, int enable) {
  if (app == nullptr) return nullptr;
  // Starts at 1 because handle 0 works through mouse events and has no drag support to switch.
  for (int type = 1; type < 5; type++) {
    if (app->handles[type].panel == nullptr) continue;
    UE2Error *e = UE2Control_setDragSupport(UE2Control_from(app->handles[type].panel), enable != 0);
    if (e != nullptr) return e;
  }
  return nullptr;
}

UE2Error *UE2FileViewerApp_hideSelectionHandles(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  for (int type = 0; type < 5; type++) {
    UE2Error *e = setVisible(app->handles[type].panel, 0);
    if (e != nullptr) return e;
  }
  // Forgetting the selection makes the next report with one count as new, so the handles fly in
  // again. hideSelectionDragHandle hides more controls but leaves this state alone.
  app->selectionState &= ~(Selection_Shown | Selection_Caret);
  return nullptr;
}

UE2Error *UE2FileViewerApp_hideSelectionDragHandle(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  UE2Error *e = nullptr;
  for (int type = 0; type < 5 && e == nullptr; type++) e = setVisible(app->handles[type].panel, 0);
  if (e == nullptr) e = setVisible(app->dragTail, 0);
  if (e == nullptr) e = setVisible(app->scrapTailPanel, 0);
  if (e == nullptr) e = setVisible(app->scrapPanel, 0);
  return e;
}

// Picks the blade for the present state: insertion for a caret, selection for a range, neither for
// a marked selection. The blade that does not belong is hidden before the other is shown.
UE2Error *UE2FileViewerApp_ensureBlades(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  int32_t S = app->selectionState;
  UE2Error *e = nullptr;
  if ((S & Selection_Shown) && !app->keyboardVisible) {
    if (S & Selection_Caret) {
      e = UE2FileViewerApp_setSelectionBlade(app, 0);
      if (e == nullptr) e = UE2FileViewerApp_setInsertionBlade(app, 1);
    } else if (S & Selection_Marked) {
      e = UE2FileViewerApp_setSelectionBlade(app, 0);
      if (e == nullptr) e = UE2FileViewerApp_setInsertionBlade(app, 0);
    } else {
      e = UE2FileViewerApp_setInsertionBlade(app, 0);
      if (e == nullptr) e = UE2FileViewerApp_setSelectionBlade(app, 1);
    }
    return e;
  }
  // With nothing selected, or the keyboard up, both blades go, unless the scrapbook blade is
  // showing; then they are left as they are.
  if (BladeManager_isShowing(app->blades.bladeManager, (Blade *)app->scrapbookBlade)) return nullptr;
  e = UE2FileViewerApp_setSelectionBlade(app, 0);
  if (e == nullptr) e = UE2FileViewerApp_setInsertionBlade(app, 0);
  return e;
}

UE2Error *UE2FileViewerApp_getSelectionBoundingBox(UE2FileViewerApp *app, int32_t *left, int32_t *top,
                                                   int32_t *right, int32_t *bottom) {
  if (app == nullptr || left == nullptr || top == nullptr || right == nullptr || bottom == nullptr)
    return invalid(app, "UE2FileViewerApp_getSelectionBoundingBox invalid param");
  // Uses the diagonal pair that contains the dragged handle, since the other pair follows only
  // afterwards in positionScrapClip. Handles 3 at (320,190) and 4 at (100,260) give left 100, top
  // 190, right 320 and bottom 260. Taking the smaller and larger values keeps the box valid when
  // handles are dragged past each other.
  int pair = app->draggedHandle == 3 || app->draggedHandle == 4 ? 3 : 1;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  UE2Error *e = panelPosition(&app->handles[pair], &x1, &y1);
  if (e == nullptr) e = panelPosition(&app->handles[pair + 1], &x2, &y2);
  if (e != nullptr) return e;
  *left = x1 < x2 ? x1 : x2, *right = x1 < x2 ? x2 : x1;
  *top = y1 < y2 ? y1 : y2, *bottom = y1 < y2 ? y2 : y1;
  return nullptr;
}

UE2Error *UE2FileViewerApp_positionSelection(UE2FileViewerApp *app) {
  int32_t l = 0, t = 0, r = 0, b = 0;
  UE2Error *e = UE2FileViewerApp_getSelectionBoundingBox(app, &l, &t, &r, &b);
  // The document takes a corner and a size, so the box 100, 190, 320, 260 is sent as 100, 190,
  // 220, 70.
  if (e == nullptr) e = UE2FileViewer_setSelectionBounds(app->blades.fileViewer, l, t, r - l, b - t);
  return e;
}

void UE2FileViewerApp_setSelection(UE2FileViewerApp *app, int32_t x, int32_t y) {
  if (app != nullptr) UE2Error_report(UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 4, x, y));
}


void UE2FileViewerApp_cancelSelection(UE2FileViewerApp *app) {
  if (app != nullptr) UE2Error_report(UE2FileViewer_cancelSelection(app->blades.fileViewer));
}

/* ---- the selection-region handler ---- */

void animationDelayCallback(uintptr_t, uintptr_t, uintptr_t kind, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || (kind != 2 && kind != 3)) return;
  // The delay is freed however it ended, which lets selRegionCallback start another; the text
  // entry opens only after kind 2, the full run.
  if (app->textEntryDelay != nullptr) {
    UE2Animation_destroy(app->textEntryDelay);
    app->textEntryDelay = nullptr;
  }
  // The text is typed in place at the caret.
  if (kind == 2) UE2FileViewerApp_openTextEntryDialogue(app, nullptr, 0, 1, 0, 1, 1, editTextDialogCompleteCb, app);
}

void selRegionCallback(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                       uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // Starting a scrap drag cancels the selection itself. Reports during the drag are ignored,
  // because handling them would hide the furniture being dragged.
  if (app == nullptr || app->scrapDragActive) return;
  // The view reads the flags it is given (0x10000 keeps a marked
  // selection's mark): none are asked for here.
  int32_t F = 0, caps, sx, sy, ex, ey, ax, ay, l, t, r, b;
  // The callback's own arguments are not used; the region is read from the document view, so the
  // values are current.
  UE2Error *e = DocumentView_getSelectionRegion(app->documentView, &F, &caps, &sx, &sy, &ex, &ey, &ax, &ay, &l, &t,
                                                &r, &b);
  if (e == nullptr) {
    char line[128];
    usnprintfchar(line, sizeof line, "FileViewer: selection %x %x %d %d %d %d box %d %d %d %d\n", (unsigned)F,
                  (unsigned)caps, sx, sy, ex, ey, l, t, r, b);
    AlienDebug_output(line);
  }
  // The state from before this report. The text entry decisions compare it with the new flags, so
  // they come before updateSelection changes it.
  int32_t S = app->selectionState;
  if (e == nullptr && (F & 0x1) && app->inlineTextEntry) {
    if (F & 0x2) {
      // A new caret, a range become a caret, or a caret a touch asked for
      // opens the text entry on it a moment later.
      if (app->blades.fileType != BladeFile_Sheet && (caps & SelectionCap_Text) && app->textEntryDelay == nullptr &&
          (!(S & Selection_Shown) || (S & 3) == Selection_Shown ||
           (S & (Selection_TouchRequest | Selection_Caret)) == (Selection_TouchRequest | Selection_Caret))) {
        // The entry waits 300 ms. If a range arrives in that time, the branch below releases the
        // delay and no text entry opens.
        e = UE2Animation_createDelay(app->application, 300, &app->textEntryDelay);
        if (e == nullptr) e = UE2Animation_start(app->textEntryDelay, animationDelayCallback, app);
        if (e != nullptr && app->textEntryDelay != nullptr) {
          UE2Animation_destroy(app->textEntryDelay);
          app->textEntryDelay = nullptr;
        }
      }
    } else {
      // A range after a caret with the keyboard up closes the keyboard.
      UE2Animation_release(&app->textEntryDelay);
      if (!(F & 0x10000) && (S & Selection_Caret) && app->keyboardVisible) UE2FileViewerApp_cancelHostTextEntry(app);
    }
  }
  if (e == nullptr) e = UE2FileViewerApp_updateSelection(app, F, caps, sx, sy, ex, ey, ax, ay, l, t, r, b);
  if (e == nullptr) UE2FileViewerApp_enableScrapbook(app, 1);
  if (e == nullptr && (F & 0x1)) {
    // updateSelection has already run with the old value; setting the flag here makes later
    // reports place the handles.
    app->selectionState |= Selection_HandlesWanted;
    UE2Error_report(UE2FileViewerApp_setSelectionHandles(app, 1));
    if (app->blades.layoutSize == 600) {
      ContextPopup *popup = app->contextPopup;
      // The popup is hidden for a caret or marked selection, and for a range that lies wholly
      // outside the visible document, such as one whose bottom edge is above documentAreaY.
      if ((F & 0x10002) || r < 0 || l > app->blades.screenWidth || b < app->blades.documentAreaY || t > app->blades.screenHeight) {
        if (ContextPopup_isVisible(popup)) ContextPopup_hide(popup);
      } else {
        // A popup still on its way out is finished off at once, so it can be positioned and shown
        // again for this selection.
        if (ContextPopup_isBeingHidden(popup)) ContextPopup_hideImmediate(popup);
        if (!ContextPopup_hasContents(app->contextPopup)) {
          e = UE2FileViewerApp_createContextPopup(app);
          if (e == nullptr) UE2Error_report(ContextPopup_setControls(app->contextPopup));
        }
        // The record is read again instead of the local popup, which was fetched before
        // createContextPopup may have made one.
        if (e == nullptr && app->contextPopup != nullptr &&
            ((caps & BladeCap_Format) ||
             ((app->selectionCapabilities & BladeCap_Shape) && app->blades.fileType == BladeFile_Slides))) {
          e = ContextPopup_setPosForSel(app->contextPopup, app->selectionBox, l, t, r, b);
          if (e == nullptr) e = ContextPopup_show(app->contextPopup, (UE2Control *)app->topBarPanel, nullptr);
          // Where it stands, for the traces the whole-system tests read.
          int32_t px = 0, py = 0, pw = 0, ph = 0;
          UE2Error *where = e == nullptr ? BasePopup_getPosition(&app->contextPopup->container.base, &px, &py) : nullptr;
          if (e == nullptr && where == nullptr) where = BasePopup_getDimensions(&app->contextPopup->container.base, &pw, &ph);
          if (e == nullptr && where == nullptr) {
            char line[96];
            usnprintfchar(line, sizeof line, "FileViewer: context popup %d %d %d %d\n", px, py, pw, ph);
            AlienDebug_output(line);
          }
          UE2Error_destroy(where);
        }
      }
    }
    if (e == nullptr && !(F & 0x2) && app->currentFormatBlade != nullptr) {
      if (app->formattingBlade != nullptr && app->currentFormatBlade == &app->formattingBlade->base.base)
        e = FormattingBlade_updateSelection(app->formattingBlade);
      else if (app->spreadsheetTextFormatBlade != nullptr)
        e = SpreadsheetTextFormatBlade_updateSelection(app->spreadsheetTextFormatBlade);
    }
    if (e == nullptr) e = UE2FileViewerApp_refreshCellDimensions(app);
    int32_t vw = 0, vh = 0;
    if (e == nullptr) e = UE2FileViewer_getDimensions(app->blades.fileViewer, &vw, &vh);
    // The sums are compared with twice the view size, and halved only when used. Points at x 100
    // and 300 in a view 600 wide give 400, which lies between 0 and 1200, so zooming centres on
    // 200. A middle outside the view, or no selection at all, sets -1, -1 instead.
    int32_t mx = sx + ex, my = sy + ey;
    if (e == nullptr) {
      if (0 < mx && mx < 2 * vw && 0 < my && my < 2 * vh)
        e = UE2FileViewer_setZoomCentre(app->blades.fileViewer, mx / 2, my / 2);
      else e = UE2FileViewer_setZoomCentre(app->blades.fileViewer, -1, -1);
    }
  } else if (e == nullptr) {
    e = UE2FileViewer_setZoomCentre(app->blades.fileViewer, -1, -1);
    if (e == nullptr) {
      UE2FileViewerApp_cancelHostTextEntry(app);
      if (ContextPopup_isVisible(app->contextPopup)) ContextPopup_hide(app->contextPopup);
    }
  }
  // Runs with or without a selection, so blades and top bar also follow the capabilities reported
  // when nothing is selected.
  if (e == nullptr) e = updateBladesForCapabilities(app, caps);
  if (e == nullptr && app->topBar != nullptr) e = TopBar_updateForCapabilities(app->topBar, (uint32_t)caps);
  UE2Error_report(e);
}

/* ---- drag handle ---- */

UE2Error *getScrapPanelPosition(UE2FileViewerApp *app, int32_t *x, int32_t *y) {
  // Centres the scrap panel below the selection. The 25 is the margin above the handle's picture:
  // with the anchor at y 260 and a tail of 40 the panel goes to 275, so the picture starts at 300,
  // where the tail ends. documentAreaX is added because this panel lies in the main window.
  int32_t w = 0, h = 0;
  UE2Error *e = app->scrapPanel != nullptr ? UE2Control_getDimensions(UE2Control_from(app->scrapPanel), &w, &h) : nullptr;
  if (e != nullptr) return e;
  *x = app->dragAnchorX - (int32_t)((uint32_t)w >> 1) + app->documentAreaX;
  *y = app->dragAnchorY + app->dragTailLength - 25;
  return nullptr;
}

// Hands back an animation that has not been started and that the caller must start or destroy. On
// failure the result is null and the partly built one is gone.
UE2Error *createXYAnimation(UE2FileViewerApp *app, UE2Control *control, UE2Animation **animation, int32_t fromX,
                            int32_t fromY, int32_t toX, int32_t toY) {
  UE2Animation *a = nullptr;
  *animation = nullptr;
  UE2Error *e =
      AnimHelper_addPropertyAnim(app->application, control, PropX, fromX, toX, 1, 4, 200, AnimHelper_Concurrent, &a);
  if (e == nullptr)
    e = AnimHelper_addPropertyAnim(app->application, control, PropY, fromY, toY, 1, 4, 200, AnimHelper_Concurrent,
                                   &a);
  if (e != nullptr) UE2Animation_destroy(a);
  else *animation = a;
  return e;
}

void scrapPanelAnimCallback(uintptr_t, uintptr_t, uintptr_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || (event != 2 && event != 3)) return;
  // Both ways of ending free the animation and clear the field, so layoutDragHandle does not later
  // release one that has finished.
  if (app->dragHandleAnimation != nullptr) {
    UE2Animation_destroy(app->dragHandleAnimation);
    app->dragHandleAnimation = nullptr;
  }
}

UE2Error *layoutDragHandle(UE2FileViewerApp *app, int animate) {
  if (app->dragTail == nullptr || app->scrapPanel == nullptr) return nullptr;
  int32_t tw = 0, th = 0;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(app->dragTail), &tw, &th);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(app->dragTail), tw, app->dragTailLength);
  // The old movement is ended before the positions are read, so the new one sets out from where
  // the controls now stand.
  UE2Animation_release(&app->dragHandleAnimation);
  int32_t targets[2][2] = {{app->dragAnchorX, app->dragAnchorY}, {0, 0}};
  if (e == nullptr) e = getScrapPanelPosition(app, &targets[1][0], &targets[1][1]);
  UE2Control *controls[2] = {UE2Control_from(app->dragTail), UE2Control_from(app->scrapPanel)};
  UE2Animation *moves[2] = {nullptr, nullptr};
  for (int i = 0; i < 2 && e == nullptr; i++) {
    int32_t x = 0, y = 0;
    int visible = 0;
    e = UE2Control_getPosition(controls[i], &x, &y);
    if (e == nullptr) e = isVisible(controls[i], &visible);
    // A control already at its target needs no movement, so its slot stays null.
    if (e != nullptr || (x == targets[i][0] && y == targets[i][1])) continue;
    // A hidden control is moved at once, since nobody would see it glide and it must be in place
    // when it is shown.
    if (animate && visible) e = createXYAnimation(app, controls[i], &moves[i], x, y, targets[i][0], targets[i][1]);
    else e = UE2Control_setPosition(controls[i], targets[i][0], targets[i][1]);
  }
  if (e == nullptr && animate && (moves[0] != nullptr || moves[1] != nullptr)) {
    // Joining puts the pair into the first slot (the parts go): the joined
    // animation is read only after it.
    if (moves[0] != nullptr && moves[1] != nullptr) e = AnimHelper_concurrentAnim(&moves[0], &moves[1]);
    UE2Animation *joined = moves[0] != nullptr ? moves[0] : moves[1];
    if (e == nullptr) {
      // Emptying both slots passes the animation to the record; otherwise the clean-up at the end
      // would destroy it while it runs.
      moves[0] = moves[1] = nullptr;
      app->dragHandleAnimation = joined;
      e = UE2Animation_start(joined, scrapPanelAnimCallback, app);
      if (e != nullptr) {
        UE2Animation_destroy(joined);
        app->dragHandleAnimation = nullptr;
      }
    }
  }
  UE2Animation_destroy(moves[0]);
  UE2Animation_destroy(moves[1]);
  return e;
}

/* ---- the selection picture ---- */

namespace {

// A picture of the selection copied into a clip with the mode, and the
// clip's bounds; the clip is returned when keepClip is given.
UE2Error *copyPicture(UE2FileViewerApp *app, int32_t copyMode, UE2Bitmap **picture, int32_t box[4],
                      UE2FileViewerClip **keepClip) {
  // The caller destroys the picture, which may be set even when a later step failed. The clip is
  // handed over only on full success and is destroyed here in every other case, so keepClip is
  // never written on an error.
  UE2FileViewerClip *clip = nullptr;
  *picture = nullptr;
  UE2Error *e = UE2FileViewerClip_create(app->application, nullptr, &clip);
  if (e == nullptr) e = UE2FileViewer_copyClip(app->blades.fileViewer, clip, copyMode);
  if (e == nullptr) e = UE2FileViewerClip_getVisualRepresentation(clip, picture);
  if (e == nullptr && box != nullptr) e = UE2FileViewerClip_getBounds(clip, &box[0], &box[1], &box[2], &box[3]);
  if (e == nullptr && keepClip != nullptr) *keepClip = clip;
  else UE2FileViewerClip_destroy(clip);
  return e;
}

// Puts the picture as the image's background, the image at alpha 100.
UE2Error *dressImage(UE2FileViewerApp *app, UE2Image *image, UE2Bitmap *picture) {
  UE2Background *background = nullptr;
  UE2Error *e = UE2Background_create(app->application, nullptr, &background);
  if (e == nullptr && picture != nullptr) e = UE2Background_setImage(background, picture);
  if (e == nullptr) e = UE2Image_setBackground(image, background);
  if (e == nullptr) e = UE2Control_setAlpha(UE2Control_from(image), 100);
  // This drops the local reference, whether or not the image took the background.
  UE2Background_destroy(background);
  return e;
}

} // namespace

UE2Error *UE2FileViewerApp_createScrapClip(UE2FileViewerApp *app, int mode) {
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_createScrapClip invalid param");
  UE2Bitmap *picture = nullptr;
  UE2Image *image = nullptr;
  int32_t box[4] = {0, 0, 0, 0};
  // The clip itself is not needed here, only its picture and bounds; the bounds give the image the
  // size of the selection.
  UE2Error *e = copyPicture(app, 0, &picture, box, nullptr);
  if (e == nullptr) e = createImage(app, "selection-scrap-image", 25, 0, 0, &image);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(image), box[2] - box[0], box[3] - box[1]);
  if (e == nullptr) e = dressImage(app, image, picture);
  UE2Bitmap_destroy(picture);
  // Whatever image exists by now replaces the old one, so that a half-built
  // one goes with the next replacement.
  UE2FileViewerApp_destroyScrapClip(app);
  app->scrapImage = image;
  // Placed before it joins the panel, so it does not show at (0,0) first. The mode is 2 for
  // rotating and 1 for stretching a box.
  if (e == nullptr) e = UE2FileViewerApp_positionScrapClip(app, mode);
  if (e == nullptr) e = UE2Panel_addControl(app->selectionPanel, UE2Control_from(image));
  if (e == nullptr) e = raise(app->selectionPanel, image);
  return e;
}

UE2Error *UE2FileViewerApp_positionScrapClip(UE2FileViewerApp *app, int mode) {
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_positionScrapClip invalid param");
  UE2Error *suspended = suspend(app);
  int32_t L = 0, T = 0, R = 0, B = 0;
  UE2Error *e = UE2FileViewerApp_getSelectionBoundingBox(app, &L, &T, &R, &B);
  if (e == nullptr && app->scrapImage != nullptr) {
    UE2Control *image = UE2Control_from(app->scrapImage);
    if (mode == 2) {
      // For rotating, the origin is the middle of the picture, so it turns about its centre. A box
      // from (100,200) to (300,260) gets origin (100,30) and position (200,230). Otherwise the
      // picture is placed by its top left corner.
      e = UE2Control_setOrigin(image, (R - L) / 2, (B - T) / 2);
      if (e == nullptr) e = UE2Control_setPosition(image, (L + R) / 2, (T + B) / 2);
    } else {
      e = UE2Control_setPosition(image, L, T);
    }
    if (e == nullptr) e = UE2Control_setDimensions(image, R - L, B - T);
  }
  // The other diagonal pair goes on the box's remaining corners.
  int readThree = app->draggedHandle == 3 || app->draggedHandle == 4;
  // p and q are the pair that defines the box; first and second are the other two handles, which
  // are moved to follow.
  SelectionHandle *p = &app->handles[readThree ? 3 : 1], *q = &app->handles[readThree ? 4 : 2];
  SelectionHandle *first = &app->handles[readThree ? 1 : 3], *second = &app->handles[readThree ? 2 : 4];
  int32_t px = 0, py = 0, qx = 0, qy = 0;
  if (e == nullptr) e = panelPosition(p, &px, &py);
  if (e == nullptr) e = panelPosition(q, &qx, &qy);
  if (e == nullptr) {
    int32_t f[2], s[2];
    int left = px < qx, above = py < qy;
    // A box without width or height has no other corners, so the remaining pair is put on the same
    // two points.
    if (px == qx || py == qy) {
      f[0] = px, f[1] = py, s[0] = qx, s[1] = qy;
    } else if (!readThree) {
      // Which corners are free depends on how p and q lie. With p (100,200) and q (300,260), p is
      // left and above, so first goes to (300,200) and second to (100,260). The other branches
      // cover handles dragged past each other.
      if (left && above) f[0] = R, f[1] = T, s[0] = L, s[1] = B;
      else if (left) f[0] = R, f[1] = B, s[0] = L, s[1] = T;
      else if (above) f[0] = L, f[1] = T, s[0] = R, s[1] = B;
      else f[0] = R, f[1] = T, s[0] = L, s[1] = B;
    } else {
      if (left && above) f[0] = R, f[1] = T, s[0] = L, s[1] = B;
      else if (left) f[0] = L, f[1] = T, s[0] = R, s[1] = B;
      else if (above) f[0] = L, f[1] = T, s[0] = R, s[1] = B;
      else f[0] = L, f[1] = B, s[0] = R, s[1] = T;
    }
    if (first->panel != nullptr) e = UE2Control_setPosition(UE2Control_from(first->panel), f[0], f[1]);
    if (e == nullptr && second->panel != nullptr) e = UE2Control_setPosition(UE2Control_from(second->panel), s[0], s[1]);
  }
  if (e == nullptr && app->handles[0].panel != nullptr)
    e = UE2Control_setPosition(UE2Control_from(app->handles[0].panel), (L + R) / 2, T);
  if (e == nullptr) {
    // The tail hangs from the middle of the box's bottom edge, and layoutDragHandle reads this
    // anchor, so it is set first.
    app->dragAnchorX = (L + R) / 2;
    app->dragAnchorY = B;
    e = layoutDragHandle(app, 1);
  }
  resume(app, suspended);
  return e;
}

void UE2FileViewerApp_destroyScrapClip(UE2FileViewerApp *app) {
  if (app == nullptr || app->scrapImage == nullptr) return;
  // For a picture lying in the selection panel, as createScrapClip puts it there. The picture
  // carried by the scrap panel is taken out by setScrapImage.
  if (app->selectionPanel != nullptr) UE2Error_report(UE2Panel_removeControl(app->selectionPanel, UE2Control_from(app->scrapImage)));
  UE2Image_destroy(app->scrapImage);
  app->scrapImage = nullptr;
}

// Replaces the picture the scrap panel carries; a null image just removes it. The new image is
// taken over: the record keeps it, and if it cannot be added it is destroyed here, so the caller
// must not destroy it as well.
UE2Error *setScrapImage(UE2FileViewerApp *app, UE2Image *image) {
  if (app->scrapImage != nullptr) {
    UE2Error *e = app->scrapPanel != nullptr ? UE2Panel_removeControl(app->scrapPanel, UE2Control_from(app->scrapImage)) : nullptr;
    if (e != nullptr) {
      app->scrapImage = nullptr;
      return e;
    }
    UE2Image_destroy(app->scrapImage);
    app->scrapImage = nullptr;
  }
  if (image == nullptr) return nullptr;
  UE2Error *e = UE2Panel_addControl(app->scrapPanel, UE2Control_from(image));
  if (e == nullptr) e = raise(app->scrapPanel, image);
  if (e != nullptr) {
    if (app->scrapPanel != nullptr) UE2Error_report(UE2Panel_removeControl(app->scrapPanel, UE2Control_from(image)));
    UE2Image_destroy(image);
    return e;
  }
  app->scrapImage = image;
  return nullptr;
}

/* ---- dragging the scrap handle ---- */

void onDropLiveScrapCallback(UE2Control *, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  // Without force, so a scrap on its way home is allowed to finish its flight. Used when the clip
  // is dropped, on an error and at the end of the drag.
  if (app != nullptr) LiveScrap_destroyControl(app->liveScrap, 1, 0);
}

UE2Error *onDestroyLiveScrapCallback(void *data) {
  // Puts the furniture back after a drag: the panel back in its layer, the picture and travelling
  // tail gone, the handle under the selection. Panel and resting tail show only if a range is
  // selected.
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return nullptr;
  UE2Error *e = app->blades.mainWindow != nullptr ? stackScrapPanel(app) : nullptr;
  if (e == nullptr) e = setScrapImage(app, nullptr);
  if (e == nullptr) e = setVisible(app->scrapTailPanel, 0);
  if (e == nullptr) e = layoutDragHandle(app, 1);
  if (e == nullptr) {
    int shown = (app->selectionState & 3) == Selection_Shown;
    e = setVisible(app->scrapPanel, shown);
    if (e == nullptr) e = setVisible(shown ? (void *)app->dragTail : (void *)app->scrapTailPanel, shown);
  }
  // Cleared even when a step above failed, because the scrap is going away and the field must not
  // keep pointing to it.
  app->liveScrap = nullptr;
  UE2Error_destroy(e);
  return nullptr;
}

void scrapDragHandler(uintptr_t, uintptr_t control, uintptr_t kind, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  if (kind == 4 || kind == 8) {
    // Cleared first, so that selection reports caused by ending the scrap, such as those after a
    // paste, are handled again.
    app->scrapDragActive = 0;
    onDropLiveScrapCallback((UE2Control *)control, app);
    return;
  }
  // Moves are not handled here: the live scrap follows the pointer itself once it has been created
  // below.
  if (kind != 1) return;
  app->scrapDragActive = 1;
  int32_t sw = 0, sh = 0, tw = 0, th = 0;
  UE2FileViewerClip *clip = nullptr;
  UE2Bitmap *picture = nullptr;
  UE2Image *image = nullptr;
  UE2Error *e = UE2Control_getDimensions(UE2Control_from(app->scrapPanel), &sw, &sh);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(app->dragTail), &tw, &th);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(app->scrapTailPanel), tw, th);
  int32_t half = (int32_t)((uint32_t)sw >> 1);
  // The tail ends where the handle's picture begins, at y 25. With a panel 90 wide and a tail 40
  // high it goes to (45,-15), so it reaches above the panel.
  if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(app->scrapTailPanel), half, 25 - th);
  if (e == nullptr) e = copyPicture(app, 2, &picture, nullptr, &clip);
  int32_t bw = app->selectionBox[2] - app->selectionBox[0], bh = app->selectionBox[3] - app->selectionBox[1];
  // The selection's picture is centred on the tail and rests on its top. For a 200 by 60 selection
  // with the sizes above that is (-55,-75), whose bottom edge is at -15, the top of the tail.
  if (e == nullptr) e = createImage(app, nullptr, 25, half - bw / 2, 25 - th - bh, &image);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(image), bw, bh);
  if (e == nullptr) e = dressImage(app, image, picture);
  UE2Bitmap_destroy(picture);
  app->scrapDropOffsetX = half;
  app->scrapDropOffsetY = 17 - th;
  if (e == nullptr) {
    e = setScrapImage(app, image);
    // setScrapImage has taken the image over, so the clean-up below must not destroy it again.
    image = nullptr;
  }
  int32_t hx = 0, hy = 0;
  // The handle's resting position, to which the scrap flies back when it is not dropped on the
  // document.
  if (e == nullptr) e = getScrapPanelPosition(app, &hx, &hy);
  if (e == nullptr) {
    e = LiveScrap_createControl(UE2Control_from(app->scrapPanel), onDropLiveScrapCallback, onDropLiveScrapCallback, app,
                                onDestroyLiveScrapCallback, hx, hy, 0, clip, 1, 0, &app->liveScrap);
    if (e == nullptr) clip = nullptr; // the scrap owns it now
  }
  if (e == nullptr) e = setVisible(app->scrapTailPanel, 1);
  if (e == nullptr) e = setVisible(app->dragTail, 0);
  if (e == nullptr) e = UE2FileViewerApp_hideSelectionHandles(app);
  if (e == nullptr) {
    // The report that follows is ignored while scrapDragActive is set, so the dragged panel stays
    // visible.
    UE2FileViewerApp_cancelSelection(app);
    return;
  }
  // A half-started drag is undone: no scrap, no picture, the furniture back.
  UE2Error_destroy(e);
  UE2Image_destroy(image);
  UE2Error_report(setScrapImage(app, nullptr));
  UE2FileViewerClip_destroy(clip);
  cancelDrag(app);
  if (app->liveScrap != nullptr) {
    LiveScrap *scrap = app->liveScrap;
    // The scrap is destroyed by force and without notify, so its callback does not run from there;
    // the call at the end restores the furniture once, whether or not a scrap had been created.
    app->liveScrap = nullptr;
    LiveScrap_destroyControl(scrap, 0, 1);
  }
  app->scrapDragActive = 0;
  onDestroyLiveScrapCallback(app);
}

/* ---- rotation ---- */

int32_t Selection_pointerAngle(int32_t dx, int32_t dy) {
  // Gives the pointer's direction in whole degrees from 0 to 359, with 0 straight up, counting
  // clockwise and y growing downwards. (10,-10) gives 45, (10,10) 135, (-10,10) 225 and (-10,-10)
  // 315. The axes are handled apart, and a pointer exactly on the centre gives 180.
  if (dx == 0) return dy >= 0 ? 180 : 0;
  if (dy == 0) return dx > 0 ? 90 : 270;
  int32_t a = (int32_t)(atan2(fabs((double)dy), fabs((double)dx)) * 180.0 / M_PI);
  if (dx > 0) return dy < 0 ? 90 - a : 90 + a;
  return dy > 0 ? 270 - a : 270 + a;
}

void Selection_rotationDeclaration(const char *current, int32_t turn, char out[256]) {
  // Adds the turn to the present rotation and brings the sum into 0 to 359. "350" turned by 30
  // gives shape-rotation:20, and "-30" with no turn gives 330. A null value or "none" counts as 0.
  long value = 0;
  if (current != nullptr && strcasecmp(current, "none") != 0) {
    value = strtol(current, nullptr, 10);
    value %= 360; // bounds a huge or negative value before the sum
  }
  long angle = (value + turn % 360) % 360;
  if (angle < 0) angle += 360;
  snprintf(out, 256, "shape-rotation:%d", (int)angle);
}

UE2Error *UE2FileViewerApp_rotateScrapClip(UE2FileViewerApp *app, int32_t dx, int32_t dy) {
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_rotateScrapClip invalid param");
  // Kept in the record because rotateSelection applies the last angle when the pointer is
  // released, even if there was no picture to turn.
  app->scrapRotation = Selection_pointerAngle(dx, dy);
  return app->scrapImage != nullptr ? UE2Control_setRotation(UE2Control_from(app->scrapImage), (int16_t)app->scrapRotation)
                                    : nullptr;
}

UE2Error *UE2FileViewerApp_rotateSelection(UE2FileViewerApp *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerApp_rotateSelection invalid param");
  char names[] = "shape-rotation";
  char *style = names;
  UE2Error *e = UE2FileViewer_getSelectionStyle(app->blades.fileViewer, &style);
  if (e != nullptr) return e;
  // style goes in as the wanted property name and comes back as the answer. If it still points to
  // the local array there was no answer, and that array must not be reached by UE2Mem_free below.
  if (style == names) style = nullptr;
  char *value = style != nullptr ? UE2Css_getPropValue(style, "shape-rotation") : nullptr;
  char declaration[256];
  // The angle is added to the shape's own rotation, so turning an already rotated shape continues
  // from where it was.
  Selection_rotationDeclaration(value, app->scrapRotation, declaration);
  UE2Mem_free(value);
  UE2Mem_free(style);
  return UE2FileViewer_setSelectionStyle(app->blades.fileViewer, declaration);
}

void rotateHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t event, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  if (kind == 64) {
    // Kind 64 begins the turn with a picture centred on the box, 128 turns the picture, and 256
    // applies the angle to the document.
    UE2Error_report(UE2FileViewerApp_createScrapClip(app, 2));
  } else if (kind == 128 && event != 0) {
    const ControlEvent_Pointer *p = (const ControlEvent_Pointer *)event;
    int32_t pw = 0, ph = 0;
    UE2Error *e = UE2Control_getDimensions(UE2Control_from(app->handles[0].panel), &pw, &ph);
    // The pointer's offset is measured from the bottom middle of the handle's panel. In a 90 by 90
    // panel a pointer at (45,10) gives (0,-80), which is 0 degrees, and one at (135,90) gives
    // (90,0), which is 90.
    if (e == nullptr) e = UE2FileViewerApp_rotateScrapClip(app, p->words[0] - (int32_t)((uint32_t)pw >> 1),
                                                           p->words[1] - ph);
    UE2Error_report(e);
  } else if (kind == 256) {
    UE2Error *e = UE2FileViewerApp_rotateSelection(app);
    if (e == nullptr) {
      app->startX += 1;
      UE2Error_report(UE2FileViewer_requestSelectionRegion(app->blades.fileViewer));
    }
    UE2Error_report(e);
    // The picture goes even when the rotation could not be applied, so none is left lying over the
    // document.
    UE2FileViewerApp_destroyScrapClip(app);
  }
}
