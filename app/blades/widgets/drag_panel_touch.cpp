// The drag panel's touch behaviour: reordering by dragging, the slide
// popup, the add tab and the delete button, hovering a clip over a page and
// the dismiss button (see drag_panel.h).
#include "app/blades/blades_util.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/drag_panel.h"
#include "app/blades/widgets/drag_panel_internal.h"
#include "app/blades/widgets/page_selector_populator.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace dragpanel;

namespace {

// The last number of note in each row is the option id, which DragPanel_popupSelect compares
// against. showPopup passes the row count 2 as a literal, so a new row needs that call changed
// too.
const GridOptionProperties ddPopupStyles[] = {
    {"callout-deleteSlide", 98, DragPanel_DeleteOption, 0, 0},
    {"callout-duplicateSlide", 102, DragPanel_DuplicateOption, 0, 0},
};

// Returns a reference that the caller must give back with UE2Control_destroy. A failed lookup is
// reported and yields null, so callers have to accept null.
UE2Control *childAt(DragPanel *p, int32_t index) {
  UE2Control *child = nullptr;
  UE2Error_report(UE2Grid_getControlByIndex(p->grid, index, &child));
  return child;
}

// Applying a null effect takes the pressed look away. A null control is ignored, so the drag code
// can pass draggedControl when nothing is held.
void removeEffect(UE2Control *c) {
  if (c != nullptr) UE2Error_report(UE2Control_applyEffect(c, nullptr));
}

// Whether the pointer of a release lies on control.
bool hits(UE2Control *control, uintptr_t pointer) {
  // A release that carries no pointer data counts as a miss, so the button or add tab does
  // nothing.
  if (pointer == 0) return false;
  const ControlEvent_Pointer *at = (const ControlEvent_Pointer *)pointer;
  int32_t hit = 0;
  UE2Error *e = UE2Control_hitTest(control, at->words[0] + at->words[2], at->words[1] + at->words[3], &hit);
  // Success is noted before the handle goes to UE2Error_report, and e is not looked at afterwards.
  // A failed test counts as a miss.
  bool tested = e == nullptr;
  UE2Error_report(e);
  return tested && hit != 0;
}

// Linear search by UE2Control_equals rather than by pointer value. Gives -1 when control is none
// of the tabs; the add tab is found like the others, so callers must check isAddTab themselves.
int32_t tabIndexOf(DragPanel *p, UE2Control *control) {
  for (int32_t i = 0; i < p->count; i++)
    if (p->tabs[i].panel != nullptr && UE2Control_equals(UE2Control_from(p->tabs[i].panel), control)) return i;
  return -1;
}

void morphEnded(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DragPanel *p = (DragPanel *)data;
  // A later morph may have taken the field: only the stored one goes.
  if ((event == 2 || event == 3) && p->morph != nullptr && (uintptr_t)p->morph == animation) {
    UE2Animation *a = p->morph;
    // The field is emptied before the animation is destroyed, so p->morph never points at a
    // destroyed animation.
    p->morph = nullptr;
    UE2Animation_destroy(a);
  }
}

// Ends the hover started by DragPanel_tabDragOver. Events 2 and 3 both free the delay, but only
// event 2 goes on to switch the page. An animation that is no longer the stored one is ignored, so
// a replaced hover cannot select its page.
void delayEnded(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DragPanel *p = (DragPanel *)data;
  if ((event != 2 && event != 3) || p->delay == nullptr || (uintptr_t)p->delay != animation) return;
  UE2Animation *a = p->delay;
  p->delay = nullptr;
  UE2Animation_destroy(a);
  if (event == 2 && p->pendingIndex >= 0) UE2Error_report(selectIndex(p, p->pendingIndex, 1));
}

// Serves both arrows: the slot holding the ended animation tells which fade is over. A fade
// already replaced by a newer one matches neither slot and is left alone.
void fadeEnded(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (event != 2 && event != 3) return;
  UE2Animation **slots[] = {&p->upFade, &p->downFade};
  for (UE2Animation **slot : slots)
    if (*slot != nullptr && (uintptr_t)*slot == animation) {
      UE2Animation *a = *slot;
      *slot = nullptr;
      UE2Animation_destroy(a);
    }
}

// The popup lives for one showing only. Dropping it here makes the next showPopup build a new one,
// with its options chosen for the page count at that time. The pointer is cleared before the
// destroy so that p->popup does not dangle.
UE2Error *popupHidden(BasePopup *, void *data) {
  DragPanel *p = (DragPanel *)data;
  OptionPopup *popup = p->popup;
  p->popup = nullptr;
  OptionPopup_destroy(popup);
  if (p->dismissButton != nullptr) UE2Error_report(UE2Control_setVisible(UE2Control_from(p->dismissButton), 0));
  return nullptr;
}

// Creates the popup on first need, places it beside child and shows it. The parent is the host's
// main window when there is one, otherwise the panel itself. Each step runs only if the one before
// succeeded, and the first error is returned.
UE2Error *showPopup(DragPanel *p, UE2Control *child) {
  UE2Error *e = nullptr;
  if (p->popup == nullptr) {
    BladesHost *v = Blades_hostOf(p->application);
    UE2Panel *parent = v != nullptr ? (UE2Panel *)v->mainWindow : nullptr;
    if (parent == nullptr) parent = p->mainPanel;
    e = OptionPopup_create(p->application, "Delete/Duplicate Popup", parent, BasePopup_ArrowRight, popupHidden,
                           DragPanel_popupSelect, nullptr, 0, p, 0, &p->popup);
    if (e == nullptr) e = OptionPopup_addOptions(p->popup, ddPopupStyles, 2);
    if (e == nullptr) e = OptionPopup_resetDimensions(p->popup);
    // The only slide of a presentation cannot be deleted from here, so its popup offers just
    // duplicate. The size is worked out again after the option is removed.
    if (e == nullptr && p->count == 1) {
      e = OptionPopup_removeOption(p->popup, DragPanel_DeleteOption);
      if (e == nullptr) e = OptionPopup_resetDimensions(p->popup);
    }
  }
  if (e == nullptr) e = OptionPopup_positionByControl(p->popup, child);
  // The dismiss button appears together with the popup, so that a tap on the strip arrives at
  // DragPanel_dismissMouse and closes it.
  if (e == nullptr) e = UE2Control_setVisible(UE2Control_from(p->dismissButton), 1);
  if (e == nullptr) e = OptionPopup_show(p->popup, nullptr, nullptr);
  return e;
}

// Records where the drag began and selects the page at once, so the document goes to a page as
// soon as it is picked up. dragStartIndex keeps the original place while dragIndex follows the
// page through the shuffles.
void dragStart(DragPanel *p, UE2Control *child, int32_t i) {
  p->document->cancelTopBarAutoHide(p);
  // The add tab has to stay last, so a drag of it is cancelled before any drag state is written.
  if (p->mode == DragPanel_Tabs && i == p->count - 1 && hasAddTab(p)) {
    removeEffect(child);
    UE2Application_cancelDrag(p->application);
    return;
  }
  p->moved = 0;
  p->dragIndex = p->dragStartIndex = i;
  int32_t w = 0, h = 0;
  UE2Error_report(UE2Control_getPosition(child, &p->dragStartX, &p->dragStartY));
  UE2Error_report(UE2Control_getDimensions(child, &w, &h));
  // Movement counts as a drag once it exceeds a quarter of the child's larger side. A 200 by 120
  // child gives 50 and 30, so the threshold is 50.
  uint32_t tw = (uint32_t)w / 4, th = (uint32_t)h / 4;
  p->dragThreshold = (int32_t)(tw > th ? tw : th);
  // The reference left from an earlier drag is released before the field is overwritten.
  UE2Control_destroy(p->draggedControl);
  p->draggedControl = childAt(p, i);
  bool accepted = p->mode == DragPanel_Tabs;
  if (!accepted && p->populator != nullptr) {
    UE2Error *e = PageSelectorPopulator_draggingControl(p->populator, p->draggedControl);
    accepted = e == nullptr;
    UE2Error_dropExpected(e); // the populator refuses a control it does not drag
  }
  if (accepted) {
    UE2Error_report(UE2Control_applyEffect(child, pressEffect(p)));
    UE2Error_report(selectIndex(p, i, 1));
  }
}

void overChild(DragPanel *p, int32_t j);

// The page under the dragged child's centre: slides by their cells, tabs
// by their places along the strip; -1 when none.
int32_t indexUnder(DragPanel *p, UE2Control *child) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  UE2Error_report(UE2Control_getPosition(child, &x, &y));
  UE2Error_report(UE2Control_getDimensions(child, &w, &h));
  if (p->mode == DragPanel_Slides) {
    if (p->cellHeight <= 0) return -1;
    // The centre picks the cell: with cells 100 high, a child at y 130 and 80 high has its centre
    // at 170 and lies in cell 1. Results outside the list are held to the first or last page, so
    // dragging beyond an end still gives a place.
    int32_t j = (y + h / 2) / p->cellHeight;
    return j < 0 ? 0 : j >= p->count ? p->count - 1 : j;
  }
  int32_t cx = x + w / 2;
  for (int32_t i = 0; i < p->count; i++) {
    // The dragged tab lies under its own centre and would hide the neighbour it is passing over.
    if (i == p->dragIndex) continue;
    int32_t tx = 0, ty = 0, tw = 0, th = 0;
    UE2Error_report(UE2Control_getPosition(UE2Control_from(p->tabs[i].panel), &tx, &ty));
    UE2Error_report(UE2Control_getDimensions(UE2Control_from(p->tabs[i].panel), &tw, &th));
    // The right edge is excluded, so adjoining tabs never both claim a centre. A centre in a gap
    // between tabs matches none.
    if (cx >= tx && cx < tx + tw) return i;
  }
  return -1;
}

void dragMove(DragPanel *p, UE2Control *child) {
  int32_t x = 0, y = 0;
  UE2Error_report(UE2Control_getPosition(child, &x, &y));
  int32_t dx = x - p->dragStartX, dy = y - p->dragStartY;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  // Once set, moved stays set until the next dragStart. Bringing a slide back to where it began
  // therefore does not turn the drag into a press that opens the popup.
  if (dx > p->dragThreshold || dy > p->dragThreshold) p->moved = 1;
  // The page passes over its neighbours as the child moves.
  if (p->draggedControl == nullptr) return;
  int32_t j = indexUnder(p, child);
  if (j >= 0 && j != p->dragIndex) overChild(p, j);
}

// Finishes a drag. The shuffles so far changed only the panel, and the document is told once,
// here, of the whole move. If the page ended where it began the document is left untouched, and a
// slide that hardly moved gets the popup instead.
void drop(DragPanel *p, UE2Control *child) {
  Blades_RedrawHold hold(p->application);
  UE2Control *now = childAt(p, p->dragIndex);
  removeEffect(now);
  UE2Control_destroy(now);
  if (p->dragIndex != p->dragStartIndex) {
    // Indices become 1-based tabs and then document pages. With sheet starts 0, 3 and 5, a tab
    // taken from index 1 to index 2 asks for page 4 to move to position 6.
    UE2Error *e = p->document->movePage(p, DragPanel_documentPage(p, p->dragStartIndex + 1),
                                        DragPanel_documentPage(p, p->dragIndex + 1));
    if (e == nullptr) e = p->document->goToPage(p, DragPanel_documentPage(p, p->dragIndex + 1));
    if (e == nullptr && p->mode == DragPanel_Slides && p->populator != nullptr) {
      // The span of places touched, in ascending order whichever way the page went: a drag from 4
      // to 1 gives a = 1 and b = 4.
      int32_t a = p->dragStartIndex < p->dragIndex ? p->dragStartIndex : p->dragIndex;
      int32_t b = p->dragStartIndex < p->dragIndex ? p->dragIndex : p->dragStartIndex;
      // The document's pages have moved with the items: each item between
      // now shows the page of its place.
      for (int32_t i = a; i <= b && i < p->populator->count && e == nullptr; i++)
        if (p->populator->items[i] != nullptr) e = UE2Control_setData(p->populator->items[i], i);
      if (e == nullptr) e = PageSelectorPopulator_updatePages(p->populator, a, b, p->dragIndex);
    }
    UE2Error_destroy(e);
  } else if (!p->moved && p->mode == DragPanel_Slides) {
    UE2Error_report(showPopup(p, child));
  }
  UE2Control_destroy(p->draggedControl);
  p->draggedControl = nullptr;
  if (p->mode == DragPanel_Slides && p->populator != nullptr)
    UE2Error_report(PageSelectorPopulator_draggingControl(p->populator, nullptr));
}

// Moves panel's child at from to index to: the children from the smaller
// index on are taken out and put back in their new order.
UE2Error *moveChild(UE2Panel *panel, int32_t from, int32_t to) {
  int32_t n = 0;
  UE2Error *e = UE2Panel_getControlCount(panel, &n);
  if (e != nullptr || from < 0 || to < 0 || from >= n || to >= n || from == to) return e;
  // Children below low keep their places. With A B C D E, from 1 and to 3, low is 1 and the tail B
  // C D E becomes C D B E, giving A C D B E. E is taken out and put back too, since the tail is
  // re-added as a whole.
  int32_t low = from < to ? from : to, k = n - low;
  UE2Control **tail = (UE2Control **)Pal_Mem_calloc((size_t)k, sizeof *tail);
  if (tail == nullptr) return Blades_noMemory(nullptr);
  for (int32_t i = 0; i < k && e == nullptr; i++) e = UE2Panel_getControlByIndex(panel, low + i, &tail[i]);
  if (e == nullptr) {
    UE2Control *moved = tail[from - low];
    if (from < to)
      for (int32_t i = from - low; i < to - low; i++) tail[i] = tail[i + 1];
    else
      for (int32_t i = from - low; i > to - low; i--) tail[i] = tail[i - 1];
    tail[to - low] = moved;
    for (int32_t i = 0; i < k && e == nullptr; i++) e = UE2Panel_removeControl(panel, tail[i]);
    for (int32_t i = 0; i < k && e == nullptr; i++) e = UE2Panel_addControl(panel, tail[i]);
  }
  // Each reference taken by UE2Panel_getControlByIndex is given back, on failure as well. Entries
  // never fetched are still null from the zeroed allocation.
  for (int32_t i = 0; i < k; i++) UE2Control_destroy(tail[i]);
  Pal_Mem_free(tail);
  return e;
}

// The dragged page moves from the drag index to j with a shuffle.
void overChild(DragPanel *p, int32_t j) {
  // No page may change places with the add tab, which keeps it the last entry.
  if (p->mode == DragPanel_Tabs && j == p->count - 1 && hasAddTab(p)) return;
  if (j < 0 || j >= p->count || j == p->dragIndex) return;
  // A dragged page that is the current one stays current: with dragIndex and currentIndex both 2
  // and j 3, currentIndex becomes 3.
  if (j == p->currentIndex) p->currentIndex = p->dragIndex;
  else if (p->currentIndex == p->dragIndex) p->currentIndex = j;
  Blades_RedrawHold hold(p->application);
  removeEffect(p->draggedControl);
  UE2Panel *temporary = nullptr;
  UE2Animation *first = nullptr;
  // The shuffle takes two morphs. One of zero length goes from the grid to a temporary panel; the
  // order is then changed in the panel's own records and in the temporary panel, and a second
  // morph of DragPanel_MorphMs leads back to the grid.
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &temporary);
  if (e == nullptr)
    e = UE2MorphAnimation_run(p->application, nullptr, 0, 0, UE2Control_from(p->grid), UE2Control_from(temporary), 0, 0, nullptr, nullptr,
                              &first);
  if (e == nullptr) {
    if (p->mode == DragPanel_Tabs) {
      // The tabs between the two places shift by one to close the gap. Dragging index 1 to 3 turns
      // the entries T1 T2 T3 into T2 T3 T1.
      DragPanelTab moved = p->tabs[p->dragIndex];
      if (p->dragIndex < j)
        for (int32_t k = p->dragIndex; k < j; k++) p->tabs[k] = p->tabs[k + 1];
      else
        for (int32_t k = p->dragIndex; k > j; k--) p->tabs[k] = p->tabs[k - 1];
      p->tabs[j] = moved;
    } else if (p->populator != nullptr) {
      e = PageSelectorPopulator_movePage(p->populator, p->dragIndex, j);
    }
  }
  if (e == nullptr) {
    // The temporary panel's children follow: the one at the drag index
    // goes to j.
    e = moveChild(temporary, p->dragIndex, j);
  }
  // Later moves are compared with this place, so staying over the same page does not shuffle
  // again, and drop uses it as the final position.
  p->dragIndex = j;
  if (e == nullptr) {
    // A morph still running from the previous shuffle is released before its field is reused.
    // morphEnded checks the stored pointer for the same reason.
    UE2Animation_release(&p->morph);
    e = UE2MorphAnimation_run(p->application, nullptr, DragPanel_MorphMs, 0, UE2Control_from(temporary), UE2Control_from(p->grid), 0, 0,
                              morphEnded, p, &p->morph);
  }
  if (p->draggedControl != nullptr) UE2Error_report(UE2Control_applyEffect(p->draggedControl, pressEffect(p)));
  UE2Animation_destroy(first);
  UE2Panel_destroy(temporary);
  UE2Error_report(e);
}

} // namespace

// Switches the grid's drag support and both handlers together. The mask 1 | 2 | 4 | 8 covers the
// four kinds that DragPanel_gridDragChild handles, so a new case there needs its bit here.
UE2Error *DragPanel_enablePanelReordering(DragPanel *p, int on) {
  if (p == nullptr || p->grid == nullptr) return error(p, "DragPanel_enablePanelReordering invalid params");
  p->reorderingEnabled = on;
  UE2Error *e = UE2Grid_setDragSupport(p->grid, on ? 2 : 0);
  if (e == nullptr)
    e = UE2Grid_setOnDragChildHandler(p->grid, on ? DragPanel_gridDragChild : nullptr, on ? p : nullptr, 1 | 2 | 4 | 8);
  if (e == nullptr)
    e = UE2Grid_setOnDragOverChildHandler(p->grid, on ? DragPanel_gridDragOverChild : nullptr, on ? p : nullptr, 1);
  for (int32_t i = 0; i < p->count && e == nullptr; i++)
    e = UE2Control_setDragSupport(UE2Control_from(p->tabs[i].panel), on && !p->tabs[i].isAddTab ? 5 : 0);
  return e;
}

// Lets control be held over pages. In tabs mode it is registered with each tab present at the time
// of the call; in slides mode the populator takes it, and without a populator the call succeeds
// and does nothing.
UE2Error *DragPanel_makeControlDroppable(DragPanel *p, UE2Control *control) {
  if (p == nullptr || control == nullptr) return error(p, "DragPanel_makeControlDroppable invalid params");
  UE2Error *e = nullptr;
  if (p->mode == DragPanel_Tabs) {
    for (int32_t i = 0; i < p->count && e == nullptr; i++)
      e = UE2Control_addDragOverCandidate(UE2Control_from(p->tabs[i].panel), control);
    return e;
  }
  if (p->populator == nullptr) return nullptr;
  e = PageSelectorPopulator_setDragOverControl(p->populator, control);
  if (e == nullptr) e = PageSelectorPopulator_makeControlDroppable(p->populator, control);
  return e;
}

UE2Error *DragPanel_setClickedCallback(DragPanel *p, DragPanel_ClickedCallback callback, void *userData) {
  if (p == nullptr) return error(p, "DragPanel_setClickedCallback invalid params");
  if (callback == p->clickedCallback && userData == p->clickedUserData) return nullptr;
  // The dismiss button shows while a callback is set, so taps reach it. Visibility is changed
  // first: if that fails, the old callback and user data stay in force.
  UE2Error *e = UE2Control_setVisible(UE2Control_from(p->dismissButton), callback != nullptr);
  if (e != nullptr) return e;
  p->clickedCallback = callback;
  p->clickedUserData = userData;
  return nullptr;
}

int DragPanel_closePopups(DragPanel *p) {
  if (p == nullptr || p->popup == nullptr || !OptionPopup_isVisible(p->popup)) return 0;
  OptionPopup_hide(p->popup);
  return 1;
}

// Puts the popup back beside the slide it belongs to, found through dragIndex, which keeps its
// value after the drop. Having no popup or no populator is not an error.
UE2Error *DragPanel_repositionPopup(DragPanel *p) {
  if (p == nullptr || p->popup == nullptr || p->populator == nullptr) return nullptr;
  UE2Control *item = nullptr;
  UE2Error *e = PageSelectorPopulator_getPage(p->populator, p->dragIndex, &item);
  if (e == nullptr && item != nullptr) e = OptionPopup_positionByControl(p->popup, item);
  return e;
}

int DragPanel_notifyCallback(PageSelectorPopulator *, int32_t event, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p != nullptr && event == 0 && p->popup != nullptr) UE2Error_report(DragPanel_repositionPopup(p));
  return 0;
}

// Kind 1 starts a drag, 2 moves it, 4 drops the child and 8 cleans up.
void DragPanel_gridDragChild(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t child, uintptr_t index, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return;
  switch (kind) {
  case 1: dragStart(p, (UE2Control *)child, (int32_t)index); break;
  case 2: dragMove(p, (UE2Control *)child); break;
  case 4: drop(p, (UE2Control *)child); break;
  case 8:
    // After a drop draggedControl is already null and only the grid update has an effect.
    // Otherwise the held reference is released here and the document is not asked to move
    // anything.
    removeEffect(p->draggedControl);
    UE2Control_destroy(p->draggedControl);
    p->draggedControl = nullptr;
    UE2Error_report(UE2Grid_update(p->grid));
    break;
  default: break;
  }
}

void DragPanel_gridDragOverChild(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, uintptr_t index, uintptr_t,
                                 void *data) {
  DragPanel *p = (DragPanel *)data;
  // dragMove reaches overChild as well. Whichever comes first sets dragIndex, and the second call
  // for the same place returns early.
  if (p != nullptr && kind == 1) overChild(p, (int32_t)index);
}

void DragPanel_gridSelect(uintptr_t, uintptr_t, uintptr_t, uintptr_t index, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return;
  if (p->mode == DragPanel_Slides) UE2Error_report(p->document->cancelSelection(p));
  UE2Error_report(selectIndex(p, (int32_t)index, 1));
}

void DragPanel_tabDragOver(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return;
  // Any event from a page ends the hover in progress, so the 300 ms must pass over one page
  // without another event before the document moves.
  UE2Animation_release(&p->delay);
  int32_t index = -1;
  if (p->mode == DragPanel_Tabs) index = tabIndexOf(p, (UE2Control *)control);
  else if (p->populator != nullptr)
    UE2Error_report(PageSelectorPopulator_getIndexFromPage(p->populator, (UE2Control *)control, &index));
  if (kind == 1) {
    // An unknown control or the page already shown starts no delay. The add tab is left out below,
    // as it has no page to go to.
    if (index < 0 || index == p->currentIndex) return;
    if (p->mode == DragPanel_Tabs && p->tabs[index].isAddTab) return;
    p->pendingIndex = index;
    UE2Error *e = UE2Animation_createDelay(p->application, DragPanel_HoverMs, &p->delay);
    if (e == nullptr) e = UE2Animation_start(p->delay, delayEnded, p);
    // If the delay cannot be started it is released, leaving the field null for the next hover.
    if (e != nullptr) UE2Animation_release(&p->delay);
    UE2Error_destroy(e);
  } else if (kind == 4 && p->mode == DragPanel_Slides && p->populator != nullptr) {
    UE2Error_report(PageSelectorPopulator_setDragOverControl(p->populator, nullptr));
  }
}

void DragPanel_addTabMouse(uintptr_t, uintptr_t tab, uintptr_t kind, uintptr_t pointer, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return;
  UE2Control *c = (UE2Control *)tab;
  if (kind == 4) {
    UE2Error_report(UE2Control_applyEffect(c, pressEffect(p)));
    p->document->cancelTopBarAutoHide(p);
    // While the add tab is held, dragging is off for it and for the grid, so the press cannot turn
    // into a reorder. The release turns the grid's support back on if reordering is enabled.
    UE2Error_report(UE2Control_setDragSupport(c, 0));
    UE2Error_report(UE2Grid_setDragSupport(p->grid, 0));
    UE2Error_report(UE2Control_positionBelow(c, nullptr));
  } else if (kind == 8) {
    // The add tab itself is never dragged: it keeps drag support 0.
    UE2Error_report(UE2Grid_setDragSupport(p->grid, p->reorderingEnabled ? 2 : 0));
    UE2Error_report(UE2Control_positionAbove(c, nullptr));
    removeEffect(c);
    // Sliding off the tab before letting go adds nothing. The addingNewPage flag is raised only
    // when the document accepted the request.
    if (hits(c, pointer)) {
      UE2Error *e = p->document->addPage(p);
      if (e == nullptr) p->addingNewPage = 1;
      UE2Error_destroy(e);
    }
  }
}

void DragPanel_deleteButtonMouse(uintptr_t, uintptr_t button, uintptr_t kind, uintptr_t pointer, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return;
  UE2Control *c = (UE2Control *)button;
  // The delete button belongs to the current tab, whose own drag support is suspended during the
  // press along with the grid's. An index outside the tabs gives null and skips that part.
  UE2Control *tab = p->currentIndex >= 0 && p->currentIndex < p->count ? UE2Control_from(p->tabs[p->currentIndex].panel) : nullptr;
  if (kind == 4) {
    UE2Error_report(UE2Control_applyEffect(c, pressEffect(p)));
    p->document->cancelTopBarAutoHide(p);
    if (tab != nullptr) UE2Error_report(UE2Control_setDragSupport(tab, 0));
    UE2Error_report(UE2Grid_setDragSupport(p->grid, 0));
  } else if (kind == 8) {
    if (tab != nullptr) UE2Error_report(UE2Control_setDragSupport(tab, p->reorderingEnabled ? 5 : 0));
    UE2Error_report(UE2Grid_setDragSupport(p->grid, p->reorderingEnabled ? 2 : 0));
    removeEffect(c);
    if (hits(c, pointer)) p->document->askDeleteSheet(p, DragPanel_documentPage(p, p->currentIndex + 1));
  }
}

void DragPanel_dismissMouse(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr || kind != 8) return;
  // Acts on release only. A set callback takes the tap entirely, and closing popups is then left
  // to it.
  if (p->clickedCallback != nullptr) p->clickedCallback(p, p->clickedUserData);
  else DragPanel_closePopups(p);
}

// Both options act on the slide at dragIndex, the one that was pressed. With dragIndex 2, delete
// asks about page 3 and duplicate copies page 3 to position 4.
void DragPanel_popupSelect(OptionPopup *popup, int optionId, void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return;
  BladesHost *v = Blades_hostOf(p->application);
  if (optionId == DragPanel_DeleteOption && v != nullptr && v->fileType == ViewerFile_Slides)
    p->document->askDeleteSlide(p, p->dragIndex + 1);
  else if (optionId == DragPanel_DuplicateOption)
    UE2Error_report(p->document->duplicatePage(p, p->dragIndex + 1, p->dragIndex + 2));
  // Hiding comes last because popupHidden destroys the popup, which must not be used after that.
  OptionPopup_hide(popup);
}

// Fades each arrow according to whether slides lie beyond its end. Of 10 slides, a range from 0 to
// 6 shows only the down arrow, 2 to 8 shows both, and 4 to 10 shows only the up arrow.
UE2Error *DragPanel_visibleRange(UE2Application *, PageSelectorPopulator *, int32_t first, int32_t end, int32_t,
                                 void *data) {
  DragPanel *p = (DragPanel *)data;
  if (p == nullptr) return nullptr;
  struct Arrow {
    UE2Panel *panel;
    UE2Animation **fade;
    int32_t *alpha;
    int32_t target;
  } arrows[] = {{p->downArrowPanel, &p->downFade, &p->downAlpha, end == p->count ? 0 : 255},
                {p->upArrowPanel, &p->upFade, &p->upAlpha, first != 0 ? 255 : 0}};
  UE2Error *e = nullptr;
  for (const Arrow &a : arrows) {
    // The stored alpha is the value a fade is heading for, not the one on screen. Scrolling that
    // does not change the target therefore leaves a running fade undisturbed.
    if (e != nullptr || a.panel == nullptr || *a.alpha == a.target) continue;
    UE2Animation_release(a.fade);
    *a.alpha = a.target;
    e = UE2FadeAnimation_run(p->application, nullptr, DragPanel_FadeMs, UE2Control_from(a.panel), a.target, fadeEnded, p, a.fade);
  }
  return e;
}
