// The page selector populator: its record, the item panels it makes and
// lays out, and the operations on its item list. The live-item keeping
// (visible ranges, the document view's window, page counts) is in
// page_selector_live.cpp.
#include "app/blades/widgets/page_selector_populator.h"

#include <stdio.h>
#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/widgets/page_selector_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace pageselector;

namespace pageselector {

// Accepts a null populator, so the null checks of the public functions can pass p straight in; the
// error then has no client context.
UE2Error *invalid(PageSelectorPopulator *p, const char *text) {
  return UE2Error_create(p != nullptr ? p->clientContext : nullptr, 0, UE2Error_BadArgument, text, nullptr);
}

// Both errors belong to this call. The arguments are evaluated before it, so first(e,
// updateContainer(p)) updates the container even when e is already set.
UE2Error *first(UE2Error *kept, UE2Error *next) {
  if (kept == nullptr) return next;
  UE2Error_destroy(next);
  return kept;
}

// Decides whether the container is cast to a math path or a grid, so the container given to
// PageSelectorPopulator_create must match its type.
bool isPath(const PageSelectorPopulator *p) { return p->type >= 2 && p->type <= 4; }

// With kind 0 and a reported range of 10 to 14 (end not included) the margin of 3 keeps items 7 to
// 16 alive. A margin of 0 keeps just the range itself.
int32_t margin(int32_t type) {
  switch (type) {
  case 0:
  case 1: return 3;
  case 2:
  case 3:
  case 4: return 8;
  default: return 0;
  }
}

UE2Error *updateContainer(PageSelectorPopulator *p) {
  return isPath(p) ? UE2MathPath_update((UE2MathPath *)p->container) : UE2Grid_update((UE2Grid *)p->container);
}

// A failed lookup is reported and gives null, which callers treat like a label that lies in no
// item.
UE2Control *highlightParent(PageSelectorPopulator *p) {
  if (p->highlightLabel == nullptr) return nullptr;
  UE2Control *parent = nullptr;
  UE2Error_report(UE2Control_getParent((UE2Control *)p->highlightLabel, &parent));
  return parent;
}

void takeHighlightOut(PageSelectorPopulator *p, UE2Control *parent, UE2Control *item) {
  // Callers may pass any item, an empty slot too: nothing happens unless the label lies in just
  // that one.
  if (parent == nullptr || item == nullptr || !UE2Control_equals(parent, item)) return;
  UE2Control_addRef((UE2Control *)p->highlightLabel); // the panel's list drops one
  UE2Error *e = UE2Panel_removeControl((UE2Panel *)item, (UE2Control *)p->highlightLabel);
  // Nothing was removed, so the reference taken above is given back.
  if (e != nullptr) UE2Control_destroy((UE2Control *)p->highlightLabel);
  UE2Error_report(e);
}

intptr_t pageOf(UE2Control *item) {
  intptr_t page = -1;
  if (item == nullptr || UE2Control_getData(item, &page) != nullptr) return -1;
  return page;
}

} // namespace pageselector

namespace {

// Greys a control out (mode 3) or takes the greying off.
UE2Error *adaptControl(PageSelectorPopulator *p, UE2Control *control, int32_t mode) {
  if (control == nullptr) return nullptr;
  if (mode == 3) return Blades_addDesaturate(p->application, control);
  // Runs for every mode but 3, also on a new panel that was never greyed.
  Blades_removeDesaturate(p->application, control);
  return nullptr;
}

void pageOnLoadingCallback(uintptr_t, uintptr_t page, uintptr_t state, void *data) {
  PageSelectorPopulator *p = (PageSelectorPopulator *)data;
  // Tested at call time as well, since the handler may have been set to null after the page got
  // this callback.
  if (p == nullptr || p->loadingHandler == nullptr) return;
  // The handler is called even when the number cannot be read, so it must cope with -1.
  int32_t number = -1;
  UE2Error_report(UE2Page_getPage((UE2Page *)page, &number));
  p->loadingHandler(p, number, (int32_t)state, p->loadingData);
}

// Adds a new label of that UI-model style to the item; the item's list
// keeps the handle.
UE2Error *addLabel(PageSelectorPopulator *p, UE2Panel *item, const char *style, UE2Label **out) {
  UE2Label *label = nullptr;
  UE2Error *e = UE2Label_create(p->application, style, 0, 0, 0, &label);
  if (e == nullptr) e = UE2Panel_addControl(item, (UE2Control *)label);
  if (e == nullptr && out != nullptr) *out = label;
  // Drops the creating reference on both paths. The pointer handed out carries no reference of its
  // own and is good while the item holds the label.
  UE2Label_destroy(label);
  return e;
}

// Builds one item: a panel with the page as child 0, the label as child 1 and, for kind 4, the
// shadow as child 2. The lay functions fetch them by these indices, so the order of adding
// matters. On failure *out stays null and the panel is destroyed.
UE2Error *createSelectorPage(PageSelectorPopulator *p, int highlighted, UE2Control **out) {
  *out = nullptr;
  UE2Panel *panel = nullptr;
  UE2Error *e = UE2Panel_create(p->application, "page-panel", 0, 0, 0, &panel);
  if (e != nullptr) return e;
  e = UE2Panel_setVisible(panel, 0);
  if (e == nullptr && p->type == 1) e = UE2Panel_setDragSupport(panel, 9);
  if (e == nullptr && (p->type == 5 || p->type == 6)) e = UE2Panel_setPassThroughWindowExtent(panel, 1);
  UE2Page *page = nullptr;
  if (e == nullptr) e = UE2Page_create(p->application, nullptr, PageSelectorPopulator_PageControlId, 0, 0, &page);
  // Attached only when a handler is set by now, so PageSelectorPopulator_setOnLoadingCallback has
  // to come before the items are made.
  if (e == nullptr && p->loadingHandler != nullptr)
    e = UE2Page_setOnLoadingHandler(page, pageOnLoadingCallback, p, 3);
  if (e == nullptr && p->type <= 4) e = UE2Page_setOnDemandConfig(page, 1);
  if (e == nullptr) e = UE2Page_setDocument(page, (UE2Control *)p->fileViewer);
  if (e == nullptr) e = UE2Panel_addControl(panel, (UE2Control *)page);
  // The panel holds the page from here; after a failure this releases the page itself.
  UE2Page_destroy(page);
  // Kinds 5 and 6 get no label. setDisplayPageAndSize skips layLabel for the same two kinds, and
  // the tests must stay in step, or it would look for a missing child.
  if (e == nullptr && (p->type <= 4 || p->type >= 7)) {
    // A style set by PageSelectorPopulator_updatePageNumberLabel overrides the choice between the
    // highlighted and the plain look.
    const char *style = p->labelStyle != nullptr                ? p->labelStyle
                        : highlighted && p->type != 4 ? "page-title-onLabel"
                                                                : "page-title-offLabel";
    e = addLabel(p, panel, style, nullptr);
  }
  // Added after the label, because the lay step looks for the shadow at index 2.
  if (e == nullptr && p->type == 4) {
    UE2Label *shadow = nullptr;
    e = addLabel(p, panel, "page-dropShadow", &shadow);
    if (e == nullptr) e = UE2Label_setRotation(shadow, 1);
    if (e == nullptr) e = UE2Label_positionAbove(shadow, nullptr);
  }
  // Drag-over and gesture handlers are copied into the panel here; setting them later does not
  // reach items that already exist.
  if (e == nullptr && p->dragOverHandler != nullptr)
    e = UE2Panel_setOnDragOverHandler(panel, p->dragOverHandler, p->dragOverData, 7);
  if (e == nullptr && p->gestureHandler != nullptr)
    e = UE2Panel_setOnGestureHandler(panel, p->gestureHandler, p->gestureData);
  // A new item takes the mode last recorded, so one made after a switch to mode 3 comes out grey
  // as well.
  if (e == nullptr) e = adaptControl(p, (UE2Control *)panel, p->screenMode);
  if (e != nullptr) {
    UE2Panel_destroy(panel);
    return e;
  }
  *out = (UE2Control *)panel;
  return nullptr;
}

// The caller drops the returned control with UE2Control_destroy. A failure is reported here and
// gives null.
UE2Control *childAt(UE2Control *item, int32_t index) {
  UE2Control *child = nullptr;
  UE2Error_report(UE2Panel_getControlByIndex((UE2Panel *)item, index, &child));
  return child;
}

// Sizes the page control: the grid's zoom for the document view's kinds,
// else fitted into the item box (a very tall or very wide page into half
// of it).
UE2Error *sizePage(PageSelectorPopulator *p, UE2Page *page, int32_t index, int32_t column) {
  if (p->type == 5 || p->type == 6) {
    // Zoom is 16.16 fixed point, 0x10000 being 1.
    int32_t zoom = 0x10000, pw = 0, ph = 0;
    UE2Error *e = UE2Grid_getZoomFactor((UE2Grid *)p->container, &zoom);
    if (e == nullptr) e = UE2Page_setProperty(page, 0x40000004, zoom);
    if (e == nullptr) e = UE2Page_setProperty(page, 5, zoom);
    // The scale does not size the control: it takes the page's pixels at
    // that zoom, which its grid cell follows. The view moves a single
    // cell's control from page to page itself: the page it shows is the one
    // to size for, not the item's.
    int32_t shown = -1;
    if (e == nullptr) {
      UE2Error *unknown = UE2Page_getPage(page, &shown);
      if (unknown != nullptr)
        UE2Error_dropExpected(unknown); // a page that does not know its number sizes by its slot
      else if (shown >= 0) index = shown;
    }
    // The file viewer counts pages from 1, the populator from 0, hence index + 1 here and in the
    // other size queries.
    if (e == nullptr) e = UE2FileViewer_getPageDimensions(p->fileViewer, index + 1, 0, &pw, &ph);
    if (e != nullptr) return e;
    // The page draws its extent at the zoom rounded once: whole pixels at
    // zoom 1 times the zoom would lose up to a pixel per zoom step (the
    // grid cell, and so the page's edges, would cut it). The unrounded
    // size (16.16 pixels) is asked for where it fits in 32 bits.
    int32_t fw = 0, fh = 0;
    if (pw >= 0 && pw < 0x7FFF && ph >= 0 && ph < 0x7FFF &&
        (e = UE2FileViewer_getPageDimensions(p->fileViewer, index + 1, 2, &fw, &fh)) == nullptr) {
      // 16.16 pixels times a 16.16 zoom carry 32 fraction bits, and the added 0x80000000 rounds to
      // nearest. A width of 612.5 at zoom 1.5 gives 918.75, so 919, where a whole 612 would have
      // given 918.
      pw = (int32_t)(((int64_t)fw * zoom + 0x80000000LL) >> 32);
      ph = (int32_t)(((int64_t)fh * zoom + 0x80000000LL) >> 32);
    } else {
      if (e != nullptr) return e;
      // Whole pixels times the zoom carry 16 fraction bits, so half a pixel is 0x8000 here: 40001
      // at zoom 0.5 is 20000.5 and becomes 20001.
      pw = (int32_t)(((int64_t)pw * zoom + 0x8000) >> 16);
      ph = (int32_t)(((int64_t)ph * zoom + 0x8000) >> 16);
    }
    return UE2Page_setDimensions(page, pw, ph);
  }
  // The control takes the fitted size and shows its page fitted into it.
  int32_t pw = 0, ph = 0, w = 0, h = 0;
  UE2Error *e = UE2FileViewer_getPageDimensions(p->fileViewer, index + 1, 1, &pw, &ph);
  if (e != nullptr) return e;
  // The number column comes off the box's width first, so column and page together stay within the
  // item width.
  PageSelectorPopulator_fitBox(pw, ph, p->itemWidth - column, p->itemHeight, &w, &h);
  e = UE2Page_setDimensions(page, w, h);
  if (e == nullptr) e = UE2Page_fitTo(page, w, h);
  return e;
}

// Sets the label's visibility, look, text and size. The text is the title, or the page number
// counted from 1 when there is none. left and top are the frame around the page, and w is the
// width the label has to fit.
UE2Error *layLabel(PageSelectorPopulator *p, UE2Control *item, int32_t index, const char *title, int32_t left,
                   int32_t top, int32_t w) {
  UE2Control *child = childAt(item, 1);
  if (child == nullptr) return invalid(p, "failed to get label #2");
  UE2Label *label = (UE2Label *)child;
  UE2Error *e = nullptr;
  // A lone page of kind 3 shows no number.
  if (p->type == 3 && p->count <= 1) {
    e = UE2Label_setVisible(label, 0);
    UE2Control_destroy(child);
    return e;
  }
  // Shown again each time, as an earlier lay may have hidden it while there was a single page.
  e = UE2Label_setVisible(label, 1);
  if (e == nullptr && p->labelStyle != nullptr) {
    e = UE2Label_applyStyle(label, p->labelStyle);
  } else if (e == nullptr && p->type == 1 && (index == p->previousHighlighted || index == p->highlighted)) {
    // Kind 1 swaps backgrounds when the highlight moves: the page that lost it gets the plain one,
    // the page that gained it the highlighted one. Other pages keep theirs.
    UE2Background *bg = nullptr;
    e = UE2Background_create(p->application,
                             index == p->previousHighlighted ? "page-title-offBackground" : "page-title-onBackground",
                             &bg);
    if (e == nullptr) e = UE2Label_setBackground(label, bg);
    UE2Background_destroy(bg);
  }
  int32_t bl = 0, br = 0, bb = 0, bt = 0;
  if (e == nullptr) {
    // The patch margins are the background's borders around the text; they stay 0 for a label
    // without a background.
    UE2Background *bg = nullptr;
    e = UE2Label_getBackground(label, &bg);
    if (e == nullptr && bg != nullptr) e = UE2Background_getPatchMargins(bg, &bl, &br, &bb, &bt);
    UE2Background_destroy(bg);
  }
  if (e == nullptr) e = UE2Label_setPosition(label, left + 5, top + 5);
  char number[16];
  // Filled only when there is no title, the one case in which it is read below. Index 0 reads "1".
  if (title == nullptr || title[0] == '\0') snprintf(number, sizeof number, "%d", (int)index + 1);
  if (e == nullptr) e = UE2Label_setText(label, title != nullptr && title[0] != '\0' ? title : number);
  int32_t lw = 0, lh = 0;
  // The height is read before auto-size changes it: the font is made 7/8 of it (21 for a label 24
  // high), and the label gets this height back at the end.
  if (e == nullptr) e = UE2Label_getDimensions(label, &lw, &lh);
  if (e == nullptr) e = UE2Label_setFontProperties(label, 2, lh * 7 / 8, 0);
  // Auto-size is on just long enough to learn how wide the text is in the new font; the final size
  // is set by hand.
  if (e == nullptr) e = UE2Label_setAutoSize(label, 1);
  int32_t autoHeight = 0;
  if (e == nullptr) e = UE2Label_getDimensions(label, &lw, &autoHeight);
  if (e == nullptr) e = UE2Label_setAutoSize(label, 0);
  if (e == nullptr) {
    // Wider than the page less the margins and 10 pixels: cut to that
    // (compared unsigned, as a page narrower than that leaves no room).
    uint32_t room = (uint32_t)(w - bl - br - 10);
    // On a page 100 wide with margins of 6 and 6 the room is 78. Text 120 wide is cut to 78 and
    // the label becomes 90 wide, which leaves 5 pixels at either side.
    if ((uint32_t)lw > room) lw = (int32_t)room;
    e = UE2Label_setDimensions(label, bl + lw + br, lh);
  }
  UE2Control_destroy(child);
  return e;
}

// The slide strip's numbers stand in a column of their own left of the
// thumbnails, as wide as the label of the largest number and a gap: over
// a thumbnail a number would hide what its slide shows there (the first
// letters of its title). 0 for the other kinds, whose labels lie on the
// page.
UE2Error *numberColumn(PageSelectorPopulator *p, UE2Control *item, int32_t *column) {
  *column = 0;
  if (p->type != 1) return nullptr;
  // Measured in the item's own label, its background left as it is (the
  // item's own lay that follows sets its text and place).
  int32_t highlighted = p->highlighted, previous = p->previousHighlighted;
  // With both at -1 no index matches in layLabel, so measuring swaps no background. They are put
  // back right after, also when the measuring failed.
  p->highlighted = p->previousHighlighted = -1;
  // The null title forces the number: with 120 slides "120" is measured, whichever slide the item
  // shows, so the columns of the strip line up.
  UE2Error *e = layLabel(p, item, p->count > 0 ? p->count - 1 : 0, nullptr, 0, 0, p->itemWidth);
  p->highlighted = highlighted, p->previousHighlighted = previous;
  UE2Control *label = e == nullptr ? childAt(item, 1) : nullptr;
  // Only a label narrower than half the item gets a column. In an item 200 wide a label of 30
  // gives 5 + 30 + 3 = 38, while one of 100 leaves the column at 0.
  int32_t lw = 0, lh = 0;
  if (label != nullptr) e = UE2Control_getDimensions(label, &lw, &lh);
  UE2Control_destroy(label);
  // The label stands 5 pixels in from the item's edge; 3 more to the page.
  if (e == nullptr && lw > 0 && lw < p->itemWidth / 2) *column = 5 + lw + 3;
  return e;
}

// Shows page in the item, sized when resize is set.
UE2Error *setDisplayPageAndSize(PageSelectorPopulator *p, UE2Control *item, int32_t index, int resize) {
  // The frame between the page and the item's edges, taken from the highlight label for kinds 0
  // and 1 and from the shadow for kind 4.
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  UE2Error *e = nullptr;
  // Taken for any item, highlighted or not, so that items do not change size when the highlight
  // moves.
  if ((p->type == 0 || p->type == 1) && p->highlightLabel != nullptr) {
    UE2Background *bg = nullptr;
    e = UE2Label_getBackground(p->highlightLabel, &bg);
    if (e == nullptr && bg != nullptr) e = UE2Background_getPatchMargins(bg, &left, &right, &bottom, &top);
    UE2Background_destroy(bg);
    if (e != nullptr) return e;
  }
  UE2Control *pageControl = childAt(item, 0);
  if (pageControl == nullptr) return invalid(p, "failed to get page");
  UE2Page *page = (UE2Page *)pageControl;
  if (p->type == 3 || p->type == 4) e = UE2Panel_setCaching((UE2Panel *)item, 17);
  // The page is set before sizing, because sizePage reads the number back from the control for
  // kinds 5 and 6.
  if (e == nullptr) e = UE2Page_setPage(page, index);
  int32_t column = 0;
  if (e == nullptr) e = numberColumn(p, item, &column);
  // Without resize the control keeps the size it had; the document view's window uses that when it
  // recycles an item for another page.
  if (e == nullptr && resize) e = sizePage(p, page, index, column);
  int32_t w = 0, h = 0;
  // Read back from the control, so the layout below holds whether or not it was resized just now.
  if (e == nullptr) e = UE2Page_getDimensions(page, &w, &h);
  if (e == nullptr && p->type == 4) {
    UE2Control *shadow = childAt(item, 2);
    if (shadow == nullptr) {
      e = invalid(p, "failed to get shadow #2");
    } else {
      // The shadow is larger than the page by a thirtieth of the shorter side: a page of 300 by
      // 600 gives m = 10 and a shadow of 310 by 610.
      uint32_t m = (uint32_t)h / 30 < (uint32_t)w / 30 ? (uint32_t)h / 30 : (uint32_t)w / 30;
      int32_t sw = w + (int32_t)m, sh = h + (int32_t)m;
      e = UE2Control_setDimensions(shadow, sw, sh);
      // Origin and position are both centres, so the shadow is placed by its middle, m pixels
      // below the middle of the page.
      if (e == nullptr) e = UE2Control_setOrigin(shadow, sw / 2, sh / 2);
      if (e == nullptr) e = UE2Control_setPosition(shadow, w / 2, (int32_t)m + h / 2);
      int32_t bx = 0, by = 0, bw = 0, bh = 0;
      // Measured rather than computed, as the shadow was rotated when it was made and reaches past
      // its plain rectangle.
      if (e == nullptr) e = UE2Control_getRenderBounds(shadow, &bx, &by, &bw, &bh);
      if (e == nullptr) {
        // The frame is what sticks out beyond the page. With bx = -4, bw = 320 and w = 300, left
        // is 4 and right is -4 + 320 - 300 = 16.
        left = bx < 0 ? -bx : 0;
        top = by < 0 ? -by : 0;
        right = bx + bw - w;
        bottom = by + bh - h;
        e = UE2Control_setPosition(shadow, sw / 2, sh / 2 + (int32_t)m);
      }
      UE2Control_destroy(shadow);
    }
  }
  char *title = nullptr;
  if (e == nullptr) e = UE2Page_getTitle(page, 24, &title);
  // A page of 120 by 90 with margins of 4 and a column of 38 makes an item of 166 by 98. The page
  // stands at (42, 4) and the label at (9, 9).
  if (e == nullptr) e = UE2Panel_setDimensions((UE2Panel *)item, left + column + w + right, top + h + bottom);
  if (e == nullptr) e = UE2Page_setPosition(page, left + column, top);
  if (e == nullptr && p->type != 5 && p->type != 6) e = layLabel(p, item, index, title, left, top, w);
  // The title is the caller's to free. layLabel has used it by now, and it is still null if an
  // earlier step failed.
  Pal_Mem_free(title);
  // There is one highlight label for the whole populator, and it moves into the item being laid
  // when that is the highlighted page.
  if (e == nullptr && (p->type == 0 || p->type == 1) && index == p->highlighted && p->highlightLabel != nullptr) {
    UE2Control *label = (UE2Control *)p->highlightLabel;
    UE2Control *parent = highlightParent(p);
    // It has to leave its old item before it can be added here. The parent is passed twice because
    // takeHighlightOut acts only when both are the same control.
    if (parent != nullptr && !UE2Control_equals(parent, item)) takeHighlightOut(p, parent, parent);
    if (parent == nullptr || !UE2Control_equals(parent, item)) e = UE2Panel_addControl((UE2Panel *)item, label);
    UE2Control_destroy(parent);
    if (e == nullptr) e = UE2Control_setProperty(label, 48, -1);
    // Stretched over the whole item, number column and frame included.
    if (e == nullptr) e = UE2Control_setDimensions(label, left + column + w + right, top + h + bottom);
  }
  // This is the number pageOf reads back. It is stored last, so an item whose lay failed keeps its
  // former number.
  if (e == nullptr) e = UE2Control_setData(item, index);
  UE2Control_destroy(pageControl);
  return e;
}

// Re-lays every live item with resize on, redraw suspended; the first
// error.
UE2Error *relayAll(PageSelectorPopulator *p) {
  UE2Error *e = UE2Application_suspendRedraw(p->application);
  bool suspended = e == nullptr;
  // A failed suspend is reported but does not stop the lay; it just means there is nothing to
  // resume afterwards.
  UE2Error_report(e);
  e = nullptr;
  for (int32_t i = 0; i < p->count && e == nullptr; i++) {
    if (p->items[i] == nullptr) continue;
    // Lays the page the item shows, not slot i: while a page is dragged, and after
    // PageSelectorPopulator_movePage, the two can differ.
    e = p->itemFunctions->lay(p, p->items[i], shownPage(p->items[i], i), 1);
  }
  if (suspended) UE2Error_report(UE2Application_resumeRedraw(p->application));
  return e;
}

// A page not laid out yet has no size: an error, so that the page count
// stops before it until the next report.
UE2Error *pageSize(PageSelectorPopulator *p, int32_t page, int32_t *width, int32_t *height) {
  UE2Error *e = UE2FileViewer_getPageDimensions(p->fileViewer, page + 1, 1, width, height);
  if (e == nullptr && (*width <= 0 || *height <= 0))
    e = UE2Error_create(p->clientContext, 0, UE2Error_Unknown, "page not laid out", nullptr);
  return e;
}

} // namespace

// Fits a page into the item box with its proportions kept, then widens extreme results. A page of
// 600 by 800 in a box of 150 by 150 becomes 112 by 150.
void PageSelectorPopulator_fitBox(int32_t pageWidth, int32_t pageHeight, int32_t itemWidth, int32_t itemHeight,
                                  int32_t *width, int32_t *height) {
  // Negative sizes count as 0, and a page without a size gives 0 by 0.
  int64_t pw = pageWidth > 0 ? pageWidth : 0, ph = pageHeight > 0 ? pageHeight : 0;
  int64_t iw = itemWidth > 0 ? itemWidth : 0, ih = itemHeight > 0 ? itemHeight : 0;
  int64_t w = 0, h = 0;
  if (pw > 0 && ph > 0) {
    // The smaller of the two scales, kept exact in 64 bits.
    if (iw * ph <= ih * pw) w = iw, h = ph * iw / pw;
    else w = pw * ih / ph, h = ih;
  }
  // More than twice as tall as wide: 100 by 1000 in a box of 150 fits as 15 by 150, a sliver, and
  // is given 75 by 150 instead. The line below does the same for very wide pages.
  if (h > 2 * w) w = (uint32_t)ih / 2, h = ih;
  else if (w > 2 * h) w = iw, h = (uint32_t)iw / 2;
  *width = (int32_t)w;
  *height = (int32_t)h;
}

// Making, laying and measuring items goes through this table by way of p->itemFunctions. The
// entries must keep the order create, lay, pageSize.
const PageSelectorPopulator_ItemFunctions PageSelectorPopulator_realItems = {createSelectorPage, setDisplayPageAndSize,
                                                                             pageSize};

UE2Error *PageSelectorPopulator_create(UE2Application *application, UE2FileViewer *fileViewer, UE2Panel *container,
                                       const char *ownerName, int32_t type, int32_t itemWidth, int32_t itemHeight,
                                       int32_t highlighted, PageSelectorPopulator **out) {
  // Fetched before the argument check, whose error needs it; a null application gives a null
  // client.
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || fileViewer == nullptr || container == nullptr || out == nullptr)
    return UE2Error_create(client, 0, UE2Error_BadArgument, "PageSelectorPopulator_create invalid params", nullptr);
  PageSelectorPopulator *p = (PageSelectorPopulator *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return UE2Error_createOutOfMemory(client);
  p->clientContext = client;
  p->application = application;
  p->fileViewer = fileViewer;
  p->container = container;
  p->type = type;
  // Keeps the pointer without a copy, so the string must outlive the populator.
  // PageSelectorPopulator_destroy does not free it.
  p->ownerName = ownerName;
  p->itemWidth = itemWidth;
  p->itemHeight = itemHeight;
  p->highlighted = highlighted;
  p->previousHighlighted = -1;
  // No live range starts at -1, so the first PageSelectorPopulator_updatePageCount that changes
  // the count cannot take its work for done.
  p->doneFirst = p->doneEnd = -1;
  p->itemFunctions = &PageSelectorPopulator_realItems;
  // Children the container already has serve as the first places;
  // PageSelectorPopulator_updatePageCount adds new ones only beyond this number.
  UE2Error *e = UE2Panel_getControlCount(container, &p->initialChildCount);
  if (e == nullptr) {
    // The capacity must not start at 0, because growing the list doubles it.
    p->items = (UE2Control **)Pal_Mem_calloc(5, sizeof *p->items);
    if (p->items == nullptr) {
      Pal_Mem_free(p);
      return UE2Error_create(client, 0, UE2Error_NoMemory, "PageSelectorPopulator_create calloc failed", nullptr);
    }
    p->capacity = 5;
  }
  if (e == nullptr && (type == 0 || type == 1))
    e = UE2Label_create(application, "page-highlightLabel", 0, 0, 0, &p->highlightLabel);
  if (e == nullptr) e = UE2Application_getScreenMode(application, &p->screenMode);
  // Kind 5 registers nothing: its window is moved by PageSelectorPopulator_updateCurrentPage. The
  // others hand p to the container as callback data, so it has to be detached before p is freed.
  if (e == nullptr && isPath(p))
    e = UE2MathPath_setOnVisibleRangeChangeHandler((UE2MathPath *)container,
                                                   PageSelectorPopulator_onVisibleRangeChangeMathpath, p);
  else if (e == nullptr && type != 5)
    e = UE2Grid_setOnVisibleRangeChangeHandler((UE2Grid *)container, PageSelectorPopulator_onVisibleRangeChangeGrid,
                                               p);
  // PageSelectorPopulator_destroy copes with a half-built record, such as one without items or
  // highlight label. *out is still null.
  if (e != nullptr) {
    PageSelectorPopulator_destroy(p);
    return e;
  }
  *out = p;
  return nullptr;
}

void PageSelectorPopulator_destroy(PageSelectorPopulator *p) {
  if (p == nullptr) return;
  UE2Control *parent = highlightParent(p);
  for (int32_t i = 0; i < p->count && p->items != nullptr; i++) {
    if (p->items[i] == nullptr) continue;
    // The label leaves its item before the item goes, as the populator holds its own handle to it
    // and drops that further down.
    takeHighlightOut(p, parent, p->items[i]);
    UE2Control_destroy(p->items[i]);
  }
  UE2Control_destroy(parent);
  Pal_Mem_free(p->items);
  if (p->container != nullptr) {
    // Detached before the children are removed, so that no range report can reach the record while
    // it is being taken apart.
    if (isPath(p))
      UE2Error_report(UE2MathPath_setOnVisibleRangeChangeHandler((UE2MathPath *)p->container, nullptr, nullptr));
    else if (p->type != 5)
      UE2Error_report(UE2Grid_setOnVisibleRangeChangeHandler((UE2Grid *)p->container, nullptr, nullptr));
  }
  UE2Label_destroy(p->highlightLabel);
  UE2ControlCollection *children = nullptr;
  if (p->container != nullptr && UE2Panel_getControls(p->container, &children) == nullptr) {
    // Clears the container completely, including children it had before the populator was created.
    UE2ControlCollection_removeAll(children);
    UE2ControlCollection_destroy(children);
  }
  Pal_Mem_free(p->labelStyle);
  Pal_Mem_free(p);
}

// Reaches items made from now on; the handler is copied into a panel when that panel is created.
UE2Error *PageSelectorPopulator_setOnGestureHandler(PageSelectorPopulator *p, PageSelectorPopulator_ControlHandler h,
                                                   void *userData) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_setOnGestureHandler invalid params");
  p->gestureHandler = h;
  p->gestureData = userData;
  return nullptr;
}

// Pages made while a handler was set look it up here at each report, so replacing it or setting
// null takes effect on them at once.
UE2Error *PageSelectorPopulator_setOnLoadingCallback(PageSelectorPopulator *p, PageSelectorPopulator_LoadingHandler h,
                                                    void *userData) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulatorPageOnLoadingCallback invalid params");
  p->loadingHandler = h;
  p->loadingData = userData;
  return nullptr;
}

// Called at the end of a visible-range change, once items have been dropped and made and the
// container updated.
UE2Error *PageSelectorPopulator_setNotifyHandler(PageSelectorPopulator *p, PageSelectorPopulator_NotifyHandler h,
                                                void *userData) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_setNotifyHandler invalid params");
  p->notifyHandler = h;
  p->notifyData = userData;
  return nullptr;
}

// Like the gesture handler, this goes into panels as they are made and does not reach existing
// ones.
UE2Error *PageSelectorPopulator_setOnDragOverHandler(PageSelectorPopulator *p, PageSelectorPopulator_ControlHandler h,
                                                    void *userData) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_setOnDragOverHandler invalid param");
  p->dragOverHandler = h;
  p->dragOverData = userData;
  return nullptr;
}

// Called after the populator has handled a range change itself; the error it returns becomes the
// result of that change.
UE2Error *PageSelectorPopulator_setOnVisibleRangeChangeHandler(PageSelectorPopulator *p,
                                                              PageSelectorPopulator_RangeHandler h, void *userData) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_setOnVisibleRangeChangeHandler invalid param");
  p->rangeHandler = h;
  p->rangeData = userData;
  return nullptr;
}

// Stored without a reference, so the caller must keep the control alive or set null first. Items
// already made are not registered here: PageSelectorPopulator_makeControlDroppable does that, and
// range changes repeat it for new ones.
UE2Error *PageSelectorPopulator_setDragOverControl(PageSelectorPopulator *p, UE2Control *control) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_setDragOverControl invalid param");
  p->dragOverControl = control;
  return nullptr;
}

// While set, a range change keeps this item alive even outside the range and shifts the pages
// between its old and new slot. Null ends that. No reference is taken.
UE2Error *PageSelectorPopulator_draggingControl(PageSelectorPopulator *p, UE2Control *control) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_draggingControl invalid param");
  p->draggingControl = control;
  return nullptr;
}

// Success with a null item means an empty slot, one too far from the visible range to be kept. The
// item comes without a reference.
UE2Error *PageSelectorPopulator_getPage(PageSelectorPopulator *p, int32_t index, UE2Control **item) {
  if (item != nullptr) *item = nullptr;
  if (p == nullptr || item == nullptr || index < 0 || index >= p->count)
    return invalid(p, "PageSelectorPopulator_getPage invalid params");
  *item = p->items[index];
  return nullptr;
}

// Gives the slot, which after a move need not be the page the item shows. An unknown item is an
// error here; PageSelectorPopulator_contains answers the same question without one.
UE2Error *PageSelectorPopulator_getIndexFromPage(PageSelectorPopulator *p, UE2Control *item, int32_t *index) {
  if (p == nullptr || item == nullptr || index == nullptr)
    return invalid(p, "PageSelectorPopulator_getIndexFromPage invalid params");
  for (int32_t i = 0; i < p->count; i++)
    if (UE2Control_equals(p->items[i], item)) {
      *index = i;
      return nullptr;
    }
  return invalid(p, "PageSelectorPopulator_getIndexFromPage invalid params");
}

int PageSelectorPopulator_contains(PageSelectorPopulator *p, UE2Control *control) {
  if (p == nullptr || control == nullptr) return 0;
  for (int32_t i = 0; i < p->count; i++)
    if (UE2Control_equals(p->items[i], control)) return 1;
  return 0;
}

UE2Error *PageSelectorPopulator_getPageSelectorType(PageSelectorPopulator *p, int32_t *type) {
  if (p == nullptr || type == nullptr) return invalid(p, "PageSelectorPopulator_getPageSelectorType invalid params");
  *type = p->type;
  return nullptr;
}

// Reorders the item list alone. The container's children and the page numbers stored in the items
// stay as they are, so the caller has to bring them in line, since slot i is taken to be child i.
UE2Error *PageSelectorPopulator_movePage(PageSelectorPopulator *p, int32_t from, int32_t to) {
  if (p == nullptr || from < 0 || to < 0 || from >= p->count || to >= p->count)
    return invalid(p, "PageSelectorPopulator_movePage invalid param");
  UE2Control *moved = p->items[from];
  // Moving 1 to 3 turns A B C D into A C D B: the items between close the gap, then the moved one
  // takes the free slot.
  if (from < to) memmove(&p->items[from], &p->items[from + 1], (size_t)(to - from) * sizeof *p->items);
  else if (from > to) memmove(&p->items[to + 1], &p->items[to], (size_t)(from - to) * sizeof *p->items);
  p->items[to] = moved;
  return nullptr;
}

// Morphs the container into the panel and then lets go of the items. If the morph cannot start,
// the populator keeps its items and its count.
UE2Error *PageSelectorPopulator_transferControlsToPanel(PageSelectorPopulator *p, UE2Panel *panel) {
  if (p == nullptr || panel == nullptr) return invalid(p, "PageSelectorPopulator_transferControlsToPanel invalid params");
  UE2Animation *morph = nullptr;
  UE2Error *e = UE2MorphAnimation_run(p->application, nullptr, 0, 0, (UE2Control *)p->container, (UE2Control *)panel,
                                      0, 0, nullptr, nullptr, &morph);
  if (e == nullptr) {
    UE2Control *parent = highlightParent(p);
    for (int32_t i = 0; i < p->count; i++) {
      if (p->items[i] == nullptr) continue;
      takeHighlightOut(p, parent, p->items[i]);
      UE2Control_destroy(p->items[i]);
      p->items[i] = nullptr;
    }
    UE2Control_destroy(parent);
    // The slots are null and the array keeps its capacity, so a later page count can fill the
    // populator again.
    p->count = 0;
    p->liveFirst = p->liveEnd = 0;
  }
  UE2MorphAnimation_destroy(morph);
  return e;
}

// Registers the control with the items alive at this moment, which is why it is repeated after new
// ones are made. An error stops it, and the items before that stay registered.
UE2Error *PageSelectorPopulator_makeControlDroppable(PageSelectorPopulator *p, UE2Control *control) {
  if (p == nullptr || control == nullptr) return invalid(p, "PageSelectorPopulator_makeControlDroppable invalid params");
  for (int32_t i = 0; i < p->count; i++) {
    if (p->items[i] == nullptr) continue;
    UE2Error *e = UE2Control_addDragOverCandidate(p->items[i], control);
    if (e != nullptr) return e;
  }
  return nullptr;
}

UE2Error *PageSelectorPopulator_updatePageNumberLabel(PageSelectorPopulator *p, const char *style) {
  if (p == nullptr || style == nullptr) return invalid(p, "PageSelectorPopulator_updatePageNumberLabel invalid params");
  // Copied before the old style is freed: the argument may be the old string itself, and running
  // out of memory leaves the old style in force.
  char *copy = Ustring_strdup(style);
  if (copy == nullptr) return UE2Error_createOutOfMemory(p->clientContext);
  Pal_Mem_free(p->labelStyle);
  p->labelStyle = copy;
  return relayAll(p);
}

UE2Error *PageSelectorPopulator_setItemSize(PageSelectorPopulator *p, int32_t width, int32_t height) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_setItemSize invalid params");
  // Sizes are not checked here; PageSelectorPopulator_fitBox takes negative ones as 0. Kinds 5 and
  // 6 size their pages by the grid's zoom instead of this box.
  p->itemWidth = width;
  p->itemHeight = height;
  return relayAll(p);
}

// Lays the slots firstPage to lastPage again, the last one included, and moves the highlight. The
// newly highlighted page is laid only if the range covers it.
UE2Error *PageSelectorPopulator_updatePages(PageSelectorPopulator *p, int32_t firstPage, int32_t lastPage,
                                          int32_t highlighted) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_updatePages invalid params");
  UE2Error *e = UE2Application_suspendRedraw(p->application);
  if (e != nullptr) return e;
  if (highlighted != p->highlighted) {
    int32_t old = p->highlighted;
    // Lets layLabel give the page that lost the highlight its plain background.
    p->previousHighlighted = old;
    p->highlighted = highlighted;
    // Outside the range the loop below would miss the old page, so it is laid here and then
    // forgotten. Inside the range the loop does it, with previousHighlighted still set.
    if (old < firstPage || old > lastPage) {
      if (old >= 0 && old < p->count && p->items[old] != nullptr)
        e = p->itemFunctions->lay(p, p->items[old], shownPage(p->items[old], old), 1);
      p->previousHighlighted = -1;
    }
  }
  int32_t from = firstPage < 0 ? 0 : firstPage;
  for (int32_t i = from; i <= lastPage && i < p->count && e == nullptr; i++)
    if (p->items[i] != nullptr) e = p->itemFunctions->lay(p, p->items[i], shownPage(p->items[i], i), 1);
  // Redraw resumes even after a failed lay, whose error is the one returned.
  return first(e, UE2Application_resumeRedraw(p->application));
}

UE2Error *PageSelectorPopulator_adaptToScreenMode(PageSelectorPopulator *p, int32_t mode) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_adaptToScreenMode invalid params");
  // Recorded before anything can fail, so items made later follow the new mode in any case.
  p->screenMode = mode;
  if (p->container == nullptr) return invalid(p, "adaptToScreenMode invalid params");
  UE2Error *e = adaptControl(p, (UE2Control *)p->container, mode);
  // The highlight label is adapted by itself, since it may lie in no item at the moment and would
  // then miss the container's change.
  if (e == nullptr && (p->type == 0 || p->type == 1)) e = adaptControl(p, (UE2Control *)p->highlightLabel, mode);
  return e;
}
