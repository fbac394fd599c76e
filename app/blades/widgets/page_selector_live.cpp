// Keeping a populator's items alive only near what its container shows:
// the visible-range reports of grids and math paths, the document view's
// window around the current page (which recycles items by swapping them
// within the container before it makes new ones) and changes of the page
// count. Item slot i is the container's child i; a slot without a live
// item is an empty place.
#include <string.h>

#include "app/blades/widgets/page_selector_internal.h"
#include "app/blades/widgets/page_selector_populator.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace pageselector;

namespace {

// Redraw held while items change; resumed only when it was suspended.
struct Redraw {
  UE2Application *application;
  bool suspended;
  explicit Redraw(UE2Application *app) : application(app) {
    UE2Error *e = UE2Application_suspendRedraw(app);
    suspended = e == nullptr;
    UE2Error_report(e);
  }
  ~Redraw() {
    if (suspended) UE2Error_report(UE2Application_resumeRedraw(application));
  }
};

bool wanted(int32_t i, int32_t first, int32_t last, int32_t total, int32_t g) {
  if (first <= last) return (int64_t)first - g <= i && (int64_t)i < (int64_t)last + g;
  return ((int64_t)first - g <= i && i < total) || (int64_t)i < (int64_t)last + g;
}

// Makes an item for page into slot i: laid out (resize on) and placed as
// the container's child i. A failed lay-out leaves the item in place for
// the next refresh; its error is returned.
UE2Error *makeInto(PageSelectorPopulator *p, UE2ControlCollection *children, int32_t i, int32_t page,
                   const char *placeFailure) {
  UE2Control *item = nullptr;
  UE2Error *e = p->itemFunctions->create(p, page == p->highlighted, &item);
  if (e != nullptr) return e;
  p->items[i] = item;
  e = p->itemFunctions->lay(p, item, page, 1);
  if (!UE2ControlCollection_setByIndex(children, i, item))
    e = first(e, UE2Error_create(p->clientContext, 0, UE2Error_BadArgument, placeFailure, nullptr));
  return e;
}

void swapSlots(PageSelectorPopulator *p, UE2ControlCollection *children, int32_t a, int32_t b) {
  if (a == b) return;
  UE2Control *t = p->items[a];
  p->items[a] = p->items[b];
  p->items[b] = t;
  UE2ControlCollection_swapByIndex(children, a, b);
}

// Takes the container's last child out, empty place or not. A collection
// cannot remove an empty place, so one is filled with spare first.
void removeLastChild(UE2ControlCollection *children, UE2Control *spare) {
  int32_t last = UE2ControlCollection_getCount(children) - 1;
  if (last < 0) return;
  UE2Control *removed = UE2ControlCollection_removeByIndex(children, last);
  if (removed == nullptr && spare != nullptr && UE2ControlCollection_setByIndex(children, last, spare))
    removed = UE2ControlCollection_removeByIndex(children, last);
  UE2Control_destroy(removed);
}

} // namespace

UE2Error *PageSelectorPopulator_onVisibleRangeChange(UE2Application *application, int32_t firstShown,
                                                     int32_t lastShown, int32_t total, PageSelectorPopulator *p) {
  if (p == nullptr) return nullptr;
  if (firstShown == p->rangeFirst && lastShown == p->rangeEnd) return nullptr;
  p->rangeFirst = p->liveFirst = firstShown;
  p->rangeEnd = p->liveEnd = lastShown;
  UE2Error *e = nullptr;
  {
    Redraw redraw(p->application);
    int32_t g = margin(p->type);
    UE2ControlCollection *children = nullptr;
    e = UE2Panel_getControls(p->container, &children);
    if (e == nullptr && p->count == 0) {
      e = updateContainer(p);
    } else if (e == nullptr) {
      UE2Control *labelParent = highlightParent(p);
      for (int32_t i = 0; i < p->count; i++) {
        UE2Control *item = p->items[i];
        if (item == nullptr || wanted(i, firstShown, lastShown, total, g) ||
            UE2Control_equals(item, p->draggingControl))
          continue;
        takeHighlightOut(p, labelParent, item);
        UE2ControlCollection_setByIndex(children, i, nullptr);
        UE2Control_destroy(item);
        p->items[i] = nullptr;
      }
      UE2Control_destroy(labelParent);
      // While a page is dragged the pages between its own and its slot
      // shift by one towards the slot it left.
      int32_t dragSlot = -1, dragPage = 0;
      if (p->draggingControl != nullptr) {
        dragPage = shownPage(p->draggingControl, 0);
        for (int32_t i = 0; i < p->count && dragSlot < 0; i++)
          if (UE2Control_equals(p->items[i], p->draggingControl)) dragSlot = i;
      }
      for (int32_t i = 0; i < p->count; i++) {
        if (p->items[i] != nullptr || !wanted(i, firstShown, lastShown, total, g)) continue;
        int32_t page = dragSlot > i && i >= dragPage ? i + 1 : dragSlot >= 0 && dragSlot < i && i <= dragPage ? i - 1 : i;
        UE2Error *made = makeInto(p, children, i, page, "onVisibleRangeChange UE2ControlCollection_setByIndex failed");
        e = first(e, made);
        if (p->items[i] == nullptr) break; // no item could be made
      }
      e = first(e, updateContainer(p));
    }
    UE2ControlCollection_destroy(children);
    if (p->dragOverControl != nullptr && e == nullptr)
      e = PageSelectorPopulator_makeControlDroppable(p, p->dragOverControl);
    if (p->notifyHandler != nullptr) p->notifyHandler(p, 0, p->notifyData);
  }
  UE2Error_report(e);
  if (p->rangeHandler == nullptr) return nullptr;
  return p->rangeHandler(application, p, firstShown, lastShown, total, p->rangeData);
}

void PageSelectorPopulator_onVisibleRangeChangeGrid(uintptr_t application, uintptr_t, uintptr_t firstShown,
                                                    uintptr_t lastShown, uintptr_t total, void *populator) {
  UE2Error_report(PageSelectorPopulator_onVisibleRangeChange((UE2Application *)application, (int32_t)firstShown,
                                                     (int32_t)lastShown, (int32_t)total,
                                                     (PageSelectorPopulator *)populator));
}

void PageSelectorPopulator_onVisibleRangeChangeMathpath(uintptr_t application, uintptr_t, uintptr_t firstShown,
                                                        uintptr_t lastShown, uintptr_t total, void *populator) {
  UE2Error_report(PageSelectorPopulator_onVisibleRangeChange((UE2Application *)application, (int32_t)firstShown,
                                                     (int32_t)lastShown, (int32_t)total,
                                                     (PageSelectorPopulator *)populator));
}

UE2Error *PageSelectorPopulator_updateCurrentPage(PageSelectorPopulator *p, int32_t page) {
  if (p == nullptr || p->type != 5) return nullptr;
  // The window reaches 11 pages back from the page (the document view's
  // current page counts from 1) and 21 pages on.
  int32_t start = page > 11 ? page - 11 : 0;
  int32_t end = start + PageSelectorPopulator_Window;
  if (start == p->rangeFirst && end == p->rangeEnd) return nullptr;
  p->rangeFirst = start;
  p->rangeEnd = end;
  int32_t S = start, E = end < p->count ? end : p->count;
  if (S > E) S = E; // a page beyond the count: the window ends at the last page
  int32_t length = p->liveEnd - p->liveFirst;
  if (E - S < length) {
    if (p->liveFirst > S) E = S + length;
    else if (p->liveEnd < E) S = E - length;
    else S = p->liveFirst, E = p->liveEnd;
  }
  const char *placeFailure = "onVisibleRangeChangeQuick UE2ControlCollection_setByIndex failed";
  UE2Error *e = nullptr;
  Redraw redraw(p->application);
  UE2ControlCollection *children = nullptr;
  e = UE2Panel_getControls(p->container, &children);
  if (e == nullptr && p->liveFirst < E && p->liveEnd >= S) {
    // Overlapping or touching: grow the front back, then the back on,
    // reusing the items that fall out at the other end.
    while (e == nullptr && p->liveFirst > S) {
      int32_t slot = p->liveFirst - 1;
      if (p->liveEnd > E) {
        swapSlots(p, children, p->liveEnd - 1, slot);
        p->liveEnd--;
        p->liveFirst--;
        if (p->items[slot] != nullptr) e = p->itemFunctions->lay(p, p->items[slot], slot, 0);
      } else {
        p->liveFirst--;
        e = makeInto(p, children, slot, slot, placeFailure);
      }
    }
    while (e == nullptr && p->liveEnd < E) {
      int32_t slot = p->liveEnd;
      if (p->liveFirst < S) {
        swapSlots(p, children, p->liveFirst, slot);
        p->liveFirst++;
        p->liveEnd++;
        if (p->items[slot] != nullptr) e = p->itemFunctions->lay(p, p->items[slot], slot, 0);
      } else {
        p->liveEnd++;
        e = makeInto(p, children, slot, slot, placeFailure);
      }
    }
  } else if (e == nullptr) {
    // Apart: the old items move over one by one, new ones where none is.
    for (int32_t j = S; j < E && e == nullptr; j++) {
      int32_t from = p->liveFirst + (j - S);
      if (from < p->liveEnd && p->items[from] != nullptr) {
        swapSlots(p, children, from, j);
        e = p->itemFunctions->lay(p, p->items[j], j, 0);
      } else {
        if (p->items[j] != nullptr && from < p->count) swapSlots(p, children, from, j);
        e = makeInto(p, children, j, j, placeFailure);
      }
    }
    p->liveFirst = S;
    p->liveEnd = E;
  }
  e = first(e, updateContainer(p));
  UE2ControlCollection_destroy(children);
  if (p->dragOverControl != nullptr) e = first(e, PageSelectorPopulator_makeControlDroppable(p, p->dragOverControl));
  UE2Error_report(e);
  return nullptr;
}

UE2Error *PageSelectorPopulator_updatePageCount(PageSelectorPopulator *p, int32_t pages) {
  if (p == nullptr) return invalid(p, "PageSelectorPopulator_updatePageCount invalid params");
  int32_t n = p->type == 6 ? 1 : pages;
  if (n < 0) n = 0;
  // One container child per page: past what a container holds the pages
  // beyond are not offered.
  if (n > PageSelectorPopulator_MaxPages) n = PageSelectorPopulator_MaxPages;
  if (p->count == n) return nullptr;
  UE2Error *e = nullptr;
  bool shrunk = false;
  while (p->count < n && e == nullptr) {
    if (p->count >= p->initialChildCount) {
      int32_t w = 0, h = 0;
      if (p->type == 5 || p->type == 6) e = p->itemFunctions->pageSize(p, p->count, &w, &h);
      if (e == nullptr) e = UE2Panel_addControl(p->container, nullptr);
      if (e == nullptr && (p->type == 5 || p->type == 6)) e = UE2Grid_setCellSizeByIndex((UE2Grid *)p->container, p->count, w, h);
      if (e != nullptr) break;
    }
    if (p->count == p->capacity) {
      UE2Control **grown = (UE2Control **)Pal_Mem_realloc(p->items, (size_t)p->count * 2 * sizeof *grown);
      if (grown == nullptr)
        return UE2Error_create(p->clientContext, 0, UE2Error_NoMemory, "createSelectorPage realloc fail", nullptr);
      memset(grown + p->count, 0, (size_t)p->count * sizeof *grown);
      p->items = grown;
      p->capacity = p->count * 2;
    }
    p->count++;
  }
  UE2ControlCollection *children = nullptr;
  if (e == nullptr && p->count > n) {
    shrunk = true;
    e = UE2Panel_getControls(p->container, &children);
    UE2Panel *spare = nullptr;
    if (e == nullptr) e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &spare);
    UE2Control *labelParent = highlightParent(p);
    while (e == nullptr && p->count > n) {
      UE2Control *item = p->items[p->count - 1];
      // The highlight label leaves a page before the page goes.
      takeHighlightOut(p, labelParent, item);
      removeLastChild(children, (UE2Control *)spare);
      if (item != nullptr) {
        UE2Control_destroy(item);
        p->items[p->count - 1] = nullptr;
      }
      p->count--;
    }
    UE2Control_destroy(labelParent);
    UE2Panel_destroy(spare);
    if (p->liveEnd > p->count) p->liveEnd = p->count;
    if (p->liveFirst > p->liveEnd) p->liveFirst = p->liveEnd;
    while (e == nullptr && UE2ControlCollection_getCount(children) < p->initialChildCount)
      e = UE2Panel_addControl(p->container, nullptr);
  }
  UE2ControlCollection_destroy(children);
  if (!shrunk && p->doneFirst == p->liveFirst && p->doneEnd == p->liveEnd) return e;
  p->rangeFirst = p->rangeEnd = 0;
  if (e == nullptr) e = updateContainer(p);
  p->doneFirst = shrunk ? -1 : p->liveFirst;
  p->doneEnd = shrunk ? -1 : p->liveEnd;
  return e;
}
