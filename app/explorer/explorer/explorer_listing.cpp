#include "app/explorer/explorer/explorer_listing.h"

#include <string.h>

#include "app/explorer/explorer/explorer_dialogs.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/explorer_panel.h"
#include "app/explorer/explorer/timeline.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/base/ue2_collection.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/base/ue2_property_function.h"
#include "ui/ue2/base/ue2_property_propagator.h"
#include "ui/ue2/panels/ue2_slider.h"

namespace {

bool modeIs(VisualExplorer *x, uint32_t bits) { return (x->mode & bits) != 0; }

UE2Control *childOf(UE2Control *entry, int32_t id) {
  UE2Panel *panel = UE2Panel_fromControl(entry, 0);
  UE2Control *c = nullptr;
  if (panel != nullptr) UE2Error_report(UE2Panel_getControl(panel, id, &c));
  return c;
}

// Puts an empty cell in place of the control at index.
UE2Error *emptyCell(VisualExplorer *x, UE2ControlCollection *cells, int32_t index) {
  UE2Panel *cell = nullptr;
  if (UE2Error *e = UE2Panel_create(x->application, nullptr, -1, 0, 0, &cell)) return e;
  UE2ControlCollection_setByIndex(cells, index, &cell->control);
  UE2Panel_destroy(cell);
  return nullptr;
}

void releaseSlot(VisualExplorer *x, int32_t i) {
  VisualExplorerSlot *s = &x->ui.slots[i];
  // Taken out of its cell, the entry keeps no usable children: destroyed.
  if (s->control != nullptr) VisualExplorer_Entry_destroy(x, s->control);
  Pal_Mem_free(s->text);
  *s = VisualExplorerSlot{};
}

// The time-line look of a recent document: the captions follow the item
// along the path, the item is tilted, its date hidden.
UE2Error *timelineLook(VisualExplorer *x, UE2Control *entry, int32_t angle, int32_t showDate) {
  UE2Error *e = nullptr;
  intptr_t data = 0;
  UE2Error_report(UE2Control_getData(entry, &data));
  if (data == 0 && x->ui.timeline != nullptr) {
    UE2PropertyFunctionPropagator *propagator = nullptr;
    e = UE2PropertyFunctionPropagator_create(x->application, &propagator);
    if (e == nullptr) e = UE2PropertyFunctionPropagator_setMappedControl(propagator, entry);
    if (e == nullptr) e = UE2PropertyFunctionPropagator_setMappedProperty(propagator, 49);
    const int32_t ids[3] = {1, 2, 3};
    for (int32_t id : ids) {
      UE2Control *c = childOf(entry, id);
      if (e == nullptr && c != nullptr) e = UE2PropertyFunctionPropagator_attach(propagator, c);
      UE2Control_destroy(c);
    }
    UE2PropertyFunctionTable *tables[3] = {};
    if (e == nullptr) e = TimeLine_getPropFuncs(x->ui.timeline, &tables[0], &tables[1], &tables[2]);
    const int32_t targets[3] = {3, 2, 1};
    for (int32_t i = 0; e == nullptr && i < 3; i++) {
      UE2Control *c = childOf(entry, targets[i]);
      if (c != nullptr && tables[i] != nullptr) e = UE2PropertyFunctionTable_attach(tables[i], c);
      UE2Control_destroy(c);
    }
    // The entry came into the path after the time line set it up: it takes
    // the position table itself.
    if (e == nullptr) e = UE2PropertyFunctionTable_attach(x->ui.timeline->positions, entry);
    if (e == nullptr) e = UE2Control_setData(entry, (intptr_t)propagator);
    if (e != nullptr) UE2PropertyFunctionPropagator_destroy(propagator);
  }
  if (e == nullptr && angle != 0) {
    if (UE2Panel *panel = UE2Panel_fromControl(entry, 0)) e = UE2Panel_setClipping(panel, 0);
    UE2Control *frame = childOf(entry, 4);
    if (e == nullptr && frame != nullptr) e = UE2Control_setRotation(frame, angle);
    UE2Control_destroy(frame);
  }
  UE2Control *date = childOf(entry, 2);
  if (e == nullptr && date != nullptr) e = UE2Control_setVisible(date, showDate);
  UE2Control_destroy(date);
  return e;
}

// The text of an entry's date field, or null.
char *dateText(UE2Control *entry) {
  UE2Control *c = childOf(entry, 2);
  char *text = nullptr;
  if (UE2Label *l = c != nullptr ? UE2Label_fromControl(c, 0) : nullptr) UE2Error_report(UE2Label_getText(l, &text));
  UE2Control_destroy(c);
  return text;
}

bool navigates(uint32_t type) {
  switch (type) {
  case VisualExplorer_Entry_Archive:
  case VisualExplorer_Entry_Folder:
  case VisualExplorer_Entry_Volume:
  case VisualExplorer_Entry_Card:
  case VisualExplorer_Entry_New:
  case VisualExplorer_Entry_MyDocuments:
  case VisualExplorer_Entry_MyPictures:
  case VisualExplorer_Entry_RecentDocuments:
  case VisualExplorer_Entry_Dropbox:
  case VisualExplorer_Entry_GoogleDocs: return true;
  default: return false;
  }
}

bool isFolderType(uint32_t type) { return type == VisualExplorer_Entry_Folder || type == VisualExplorer_Entry_Archive; }

// What the flash ends with: navigation, the select handler, or both.
void finishSelection(VisualExplorer *x, int32_t row) {
  UE2Control *control = nullptr;
  if (row >= 0 && row < x->ui.slotCount) control = x->ui.slots[row].control;
  VisualExplorerEntryInfo info = {};
  UE2Error *e = VisualExplorer_Entry_details(x, row, &info);
  bool navigating = e == nullptr && navigates(info.type);
  bool cloudShortcut = info.type == VisualExplorer_Entry_Dropbox || info.type == VisualExplorer_Entry_GoogleDocs;
  if (navigating) {
    // The path points into the explorer's buffer, which navigation reuses.
    char *path = info.path != nullptr ? UE2String_duplicate(info.path) : nullptr;
    e = VisualExplorer_changeCwd(x, info.type, 1, path);
    UE2Mem_free(path);
  }
  bool tell = !navigating || cloudShortcut || (x->ui.select.flags & 0x100);
  if (e == nullptr && tell && x->ui.select.fn != nullptr)
    x->ui.select.fn(x, control, row, &info, x->ui.select.context);
  UE2Error_report(e);
  VisualExplorer_Entry_clear(x, &info);
}

} // namespace

int32_t VisualExplorer_nextTilt(int32_t previous) {
  int32_t a = Pal_rand() % 9 + 2;
  if (Pal_rand() & 1) a = -a;
  // The first entry (no previous tilt) keeps its own.
  if (previous != 0 && a - previous <= 3 && previous - a <= 3) a = -previous;
  return a;
}

void VisualExplorer_wantedRange(int32_t first, int32_t last, int32_t count, int exact, int32_t *wantFirst,
                                int32_t *wantLast) {
  int64_t f, l;
  if (exact) {
    f = first > 0 ? first : 0;
    l = last < count ? last : count;
  } else {
    f = (int64_t)first - 2;
    l = (int64_t)last + 2;
    if (f < 0) f = 0;
    if (l > count) l = count;
    int64_t span = l >= f ? l - f + 1 : (int64_t)count + 2 + l - f;
    if (span * 2 >= count) f = 0, l = count;
  }
  // Rows stop at the listing's last one.
  if (l > (int64_t)count - 1) l = (int64_t)count - 1;
  *wantFirst = (int32_t)f;
  *wantLast = (int32_t)l;
}

UE2Error *VisualExplorer_reserve(VisualExplorer *x, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (x == nullptr) return nullptr;
  int32_t n = 0;
  if (modeIs(x, VisualExplorer_Mode_Home)) {
    n = VisualExplorer_Home_count(x, x->options);
  } else if (modeIs(x, VisualExplorer_Mode_Templates)) {
    n = VisualExplorer_Template_count(x, x->templatesType);
  } else if (modeIs(x, VisualExplorer_Mode_Dropbox)) {
    n = VisualExplorer_Dropbox_count(x, 0xffff);
  } else if (modeIs(x, VisualExplorer_Mode_GoogleDocs)) {
    n = VisualExplorer_GoogleDocs_count(x, 0xffff);
  } else {
    int32_t rows = 0;
    if (x->resultSet != nullptr) {
      UE2Error *e = UE2ResultSet_getSize(x->resultSet, &rows);
      UE2Error_report(e);
      if (rows < 0) rows = 0;
    }
    n = rows + (VisualExplorer_listingHasHeader(x) ? 1 : 0) + (VisualExplorer_listingHasUpEntry(x) ? 1 : 0);
  }
  if (n < 0) n = 0;
  UE2Error *e = VisualExplorer_Panel_reserve(x, n);
  if (e == nullptr && x->ui.slider != nullptr) {
    e = UE2Slider_setMin(x->ui.slider, 0);
    if (e == nullptr) e = UE2Slider_setMax(x->ui.slider, n > 0 ? n - 1 : 0);
    if (e == nullptr) e = UE2Slider_setValue(x->ui.slider, 0);
  }
  if (e == nullptr && n > x->ui.slotCapacity) {
    VisualExplorerSlot *slots =
        (VisualExplorerSlot *)Pal_Mem_realloc(x->ui.slots, sizeof(VisualExplorerSlot) * (size_t)n);
    if (slots == nullptr) return UE2Error_create(x->client, 0, 1, "VisualExplorer_populate realloc entries fail", nullptr);
    memset(slots + x->ui.slotCapacity, 0, sizeof(VisualExplorerSlot) * (size_t)(n - x->ui.slotCapacity));
    x->ui.slots = slots;
    x->ui.slotCapacity = n;
  }
  if (e != nullptr) return e;
  for (int32_t i = n; i < x->ui.slotCount; i++) releaseSlot(x, i);
  x->ui.slotCount = n;
  x->entryCount = n;
  if (count != nullptr) *count = n;
  return nullptr;
}

UE2Error *VisualExplorer_populate(VisualExplorer *x, int32_t first, int32_t last) {
  if (x == nullptr || x->ui.root == nullptr) return nullptr;
  int32_t count = x->ui.slotCount;
  if (last > count - 1) last = count - 1;
  if (first < 0) first = 0;
  UE2Error *e = VisualExplorer_Entry_cache(x, last - first);
  UE2ControlCollection *cells = nullptr;
  if (e == nullptr) e = VisualExplorer_Panel_getControls(x, &cells);
  if (e != nullptr || cells == nullptr) return e;
  int32_t from = first < x->populatedFirst ? first : x->populatedFirst;
  int32_t to = last > x->populatedLast ? last : x->populatedLast;
  if (to > count - 1) to = count - 1;
  if (to > UE2ControlCollection_getCount(cells) - 1) to = UE2ControlCollection_getCount(cells) - 1;
  bool recent = modeIs(x, VisualExplorer_Mode_Recent), templates = modeIs(x, VisualExplorer_Mode_Templates);
  for (int32_t i = from < 0 ? 0 : from; e == nullptr && i <= to; i++) {
    VisualExplorerSlot *slot = &x->ui.slots[i];
    bool inside = i >= first && i <= last;
    if (slot->control != nullptr && !inside) {
      e = emptyCell(x, cells, i);
      releaseSlot(x, i);
      continue;
    }
    if (slot->control != nullptr || !inside) continue;
    VisualExplorerEntryInfo info = {};
    UE2Control *control = nullptr;
    e = VisualExplorer_Entry_details(x, i, &info);
    if (e == nullptr) e = VisualExplorer_Entry_create(x, &info, &control);
    int32_t look = templates && x->templatesType == VisualExplorer_Templates_Designs;
    if (e == nullptr) e = VisualExplorer_Entry_decorate(x, &info, control, look);
    if (e == nullptr && templates) e = VisualExplorer_Entry_resetTrans(x, control, x->templatesType);
    int32_t keep = 1;
    if (e == nullptr) e = VisualExplorer_Entry_callback(x, &info, &control, &keep);
    if (e == nullptr && keep) {
      UE2ControlCollection_setByIndex(cells, i, control);
      slot->control = control;
      control = nullptr;
      if (recent) {
        int32_t angle = VisualExplorer_nextTilt(x->previousTilt);
        x->previousTilt = angle;
        e = timelineLook(x, slot->control, angle <= 0 ? angle + 360 : angle, 0);
        slot->text = dateText(slot->control);
      } else {
        e = UE2Control_setOnMouseHandler(slot->control, VisualExplorer_onMouseCb, x, 32);
      }
      if (e == nullptr) e = UE2Control_getDimensions(slot->control, &slot->width, &slot->height);
      if (e == nullptr) e = UE2Control_getScale(slot->control, &slot->scaleX, &slot->scaleY);
    }
    if (control != nullptr) VisualExplorer_Entry_destroy(x, control);
    VisualExplorer_Entry_clear(x, &info);
  }
  UE2ControlCollection_destroy(cells);
  return e;
}

void VisualExplorer_gridRangeCb(VisualExplorer *x, UE2Control *container, int32_t first, int32_t last) {
  if (x == nullptr || container == nullptr) return;
  UE2Control *current = VisualExplorer_Panel_currentContainer(x);
  if (current == nullptr || !UE2Control_equals(current, container)) return;
  x->firstVisible = first;
  x->lastVisible = last;
  int32_t count = x->ui.slotCount;
  int32_t wantFirst = 0, wantLast = -1;
  VisualExplorer_wantedRange(first, last, count, (x->options & VisualExplorer_Option_ExactRange) != 0, &wantFirst,
                             &wantLast);
  bool firstPopulation = x->populatedFirst == 0 && x->populatedLast == 0 && (count == 0 || x->ui.slots[0].control == nullptr);
  bool recent = modeIs(x, VisualExplorer_Mode_Recent);
  if (recent && wantLast >= wantFirst) {
    // The date shows on the first item of each day only.
    UE2Error_report(UE2Application_suspendRedraw(x->application));
    const char *previous = nullptr;
    for (int32_t i = wantFirst; i <= wantLast; i++) {
      VisualExplorerSlot *s = &x->ui.slots[i];
      if (s->control == nullptr) continue;
      bool differs = previous == nullptr || s->text == nullptr || strcmp(previous, s->text) != 0;
      UE2Error_report(timelineLook(x, s->control, 0, differs));
      previous = s->text;
    }
    UE2Error_report(UE2Application_resumeRedraw(x->application));
  }
  if (!firstPopulation && wantFirst >= x->populatedFirst && wantLast <= x->populatedLast) return;
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  UE2Error *e = nullptr;
  if (firstPopulation) {
    if (!(x->options & VisualExplorer_Option_KeepSliderAlpha) && x->ui.slider != nullptr) {
      x->ui.sliderAlpha = first <= 0 && last >= count - 1 ? 0 : 255;
      UE2Error_report(UE2Control_setAlpha(&x->ui.slider->panel.control, x->ui.sliderAlpha));
    }
    int32_t w = 0, h = 0;
    UE2Error_report(VisualExplorer_Entry_size(x, recent || modeIs(x, VisualExplorer_Mode_Templates) ? 7 : 19, &w, &h));
    if (w > 0 && h > 0) e = VisualExplorer_Panel_resize(x, w, h);
  }
  if (e == nullptr) e = VisualExplorer_populate(x, wantFirst, wantLast);
  if (e == nullptr) {
    x->populatedFirst = wantFirst;
    x->populatedLast = wantLast;
  }
  if (e == nullptr && firstPopulation) {
    if ((x->options & VisualExplorer_Option_CellPerEntry) && !recent && !modeIs(x, VisualExplorer_Mode_Templates) &&
        x->ui.grid != nullptr) {
      for (int32_t i = 0; e == nullptr && i < count; i++) {
        VisualExplorerEntryInfo info = {};
        int32_t w = 0, h = 0;
        if (VisualExplorer_Entry_details(x, i, &info) == nullptr) {
          int32_t kind = info.thumbnail ? 7 : info.type == VisualExplorer_Entry_Header ? 19 : (int32_t)info.type;
          UE2Error_report(VisualExplorer_Entry_size(x, kind, &w, &h));
          e = UE2Grid_setCellSizeByIndex(x->ui.grid, i, w, h);
        }
        VisualExplorer_Entry_clear(x, &info);
      }
    }
    if (e == nullptr) e = VisualExplorer_Panel_update(x);
    UE2Error_report(e);
    e = nullptr;
    UE2Error_report(VisualExplorer_cdDone(x));
    if (x->ui.notify.fn != nullptr) x->ui.notify.fn(x, 5, x->ui.notify.context);
  } else if (e == nullptr) {
    e = VisualExplorer_Panel_update(x);
  }
  UE2Error_report(e);
  UE2Error_report(UE2Application_resumeRedraw(x->application));
}

void VisualExplorer_gridSelectCb(VisualExplorer *x, UE2Control *, UE2Control *control, int32_t index) {
  if (x == nullptr || x->ui.cdAnimation != nullptr) return;
  if (x->ui.selectAnimation != nullptr) {
    // Another entry chosen while the flash of the one before plays: the
    // earlier choice is given up and the flash starts again on the later.
    int32_t earlier = x->pendingSelection;
    if (index == earlier || index < 0 || index >= x->ui.slotCount) return;
    if (index == 0 && (modeIs(x, VisualExplorer_Mode_Dropbox) || modeIs(x, VisualExplorer_Mode_GoogleDocs) ||
                       VisualExplorer_listingHasHeader(x)))
      return;
    UE2Animation_release(&x->ui.selectAnimation);
    x->pendingSelection = -1;
    if (earlier >= 0 && earlier < x->ui.slotCount && x->ui.slots[earlier].control != nullptr)
      UE2Error_report(UE2Control_setBackgroundProperties(x->ui.slots[earlier].control, 4, 255, 2, 0, 0));
  }
  if (index == 0 && modeIs(x, VisualExplorer_Mode_Dropbox)) {
    UE2Error_report(VisualExplorer_Dropbox_info(x));
    return;
  }
  if (index == 0 && modeIs(x, VisualExplorer_Mode_GoogleDocs)) {
    UE2Error_report(VisualExplorer_GoogleDocs_info(x));
    return;
  }
  if (index == 0 && VisualExplorer_listingHasHeader(x)) {
    // The header of a volume that needs a login: its account and unlink.
    if (x->dialog == nullptr && x->cwd != nullptr && VisualExplorer_isCloud(x, x->cwd)) {
      UE2Error *e = VisualExplorer_Dialogs_dialogCreate(x, x->ui.resourceFile, VisualExplorer_Dialog_Account,
                                                        cloudUnlinkCommand, nullptr);
      if (e == nullptr) e = VisualExplorer_Dialogs_showDialog(x);
      UE2Error_report(e);
    }
    return;
  }
  if (index < 0 || index >= x->ui.slotCount) return;
  if (x->ui.leaving) {
    // The screen is on its way to a document: another document may take
    // its place, a folder or a service does not.
    VisualExplorerEntryInfo info = {};
    UE2Error *e = VisualExplorer_Entry_details(x, index, &info);
    bool file = e == nullptr && !navigates(info.type) && info.type != VisualExplorer_Entry_Dropbox &&
                info.type != VisualExplorer_Entry_GoogleDocs;
    UE2Error_destroy(e);
    VisualExplorer_Entry_clear(x, &info);
    if (!file) return;
  }
  // The listing stays open to a later choice while the flash plays (the
  // flash and its end ignore a tap on the entry already chosen).
  x->pendingSelection = index;
  UE2Control *target = control != nullptr ? control : x->ui.slots[index].control;
  UE2Animation *flash = nullptr;
  UE2Error *e = target != nullptr ? UE2Control_setBackgroundProperties(target, 4, 0, 2, 255, 0) : nullptr;
  if (e == nullptr) e = UE2PropertyAnimation_create(x->application, nullptr, &flash);
  if (e == nullptr) e = UE2PropertyAnimation_setDuration(flash, 150);
  if (e == nullptr) e = UE2PropertyAnimation_setType(flash, 0, 12);
  if (e == nullptr && target != nullptr) e = UE2PropertyAnimation_addControl(flash, target);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(flash, 57, 255, 0);
  if (e == nullptr) e = UE2PropertyAnimation_addProperty(flash, 56, 0, 255);
  if (e == nullptr) {
    x->ui.selectAnimation = flash;
    e = UE2Animation_start(flash, VisualExplorer_gridSelectCdCb, x);
    if (e != nullptr) x->ui.selectAnimation = nullptr;
  }
  if (e != nullptr) {
    // Without the flash the choice still counts.
    UE2Error_report(e);
    UE2Animation_destroy(flash);
    if (target != nullptr) UE2Error_report(UE2Control_setBackgroundProperties(target, 4, 255, 2, 0, 0));
    x->pendingSelection = -1;
    UE2Error_report(VisualExplorer_Panel_setEnabled(x, 1));
    finishSelection(x, index);
  }
}

void VisualExplorer_gridSelectCdCb(uintptr_t, uintptr_t animation, uintptr_t event, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || (event != 2 && event != 3)) return;
  if (x->ui.selectAnimation == nullptr || x->ui.selectAnimation != (UE2Animation *)animation)
    return;
  UE2Animation_destroy(x->ui.selectAnimation);
  x->ui.selectAnimation = nullptr;
  int32_t row = x->pendingSelection;
  x->pendingSelection = -1;
  if (row >= 0 && row < x->ui.slotCount && x->ui.slots[row].control != nullptr)
    UE2Error_report(UE2Control_setBackgroundProperties(x->ui.slots[row].control, 4, 255, 2, 0, 0));
  UE2Error_report(VisualExplorer_Panel_setEnabled(x, 1));
  finishSelection(x, row);
}

void VisualExplorer_completeSelection(VisualExplorer *x) {
  if (x == nullptr || x->ui.selectAnimation == nullptr) return;
  // The flash's own end ignores the stop: its animation is no longer the one kept.
  UE2Animation_release(&x->ui.selectAnimation);
  int32_t row = x->pendingSelection;
  x->pendingSelection = -1;
  if (row >= 0 && row < x->ui.slotCount && x->ui.slots[row].control != nullptr)
    UE2Error_report(UE2Control_setBackgroundProperties(x->ui.slots[row].control, 4, 255, 2, 0, 0));
  UE2Error_report(VisualExplorer_Panel_setEnabled(x, 1));
  finishSelection(x, row);
}

void VisualExplorer_gridHighlightCb(VisualExplorer *x, UE2Control *, intptr_t item, int32_t index) {
  if (x == nullptr) return;
  if (x->ui.slider != nullptr) UE2Error_report(UE2Slider_setValue(x->ui.slider, index));
  if (x->ui.highlight.fn == nullptr || index < 0) return;
  VisualExplorerEntryInfo info = {};
  if (VisualExplorer_Entry_details(x, index, &info) == nullptr &&
      (!isFolderType(info.type) || (x->ui.highlight.flags & 0x100)))
    x->ui.highlight.fn(x, item, index, &info, x->ui.highlight.context);
  VisualExplorer_Entry_clear(x, &info);
}

void VisualExplorer_gridScrollCb(VisualExplorer *x, UE2Control *, int32_t event, int32_t a, int32_t b, int32_t c,
                                 int32_t d) {
  if (x == nullptr || x->ui.scroll.fn == nullptr || event < 0 || event > 2) return;
  x->ui.scroll.fn(x, 6 + event, a, b, c, d, x->ui.scroll.context);
}

void VisualExplorer_onMouseCb(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t, void *data) {
  VisualExplorer *x = (VisualExplorer *)data;
  if (x == nullptr || kind != 32 || x->ui.mouseHold.fn == nullptr) return;
  int32_t row = -1;
  for (int32_t i = 0; i < x->ui.slotCount; i++)
    if (x->ui.slots[i].control != nullptr && UE2Control_equals(x->ui.slots[i].control, (UE2Control *)control)) row = i;
  VisualExplorerEntryInfo info = {};
  UE2Error *e = row >= 0 ? VisualExplorer_Entry_details(x, row, &info) : nullptr;
  if (e == nullptr) x->ui.mouseHold.fn(x, (UE2Control *)control, row, &info, x->ui.mouseHold.context);
  UE2Error_destroy(e);
  VisualExplorer_Entry_clear(x, &info);
}

UE2Error *VisualExplorer_finishTemplateView(VisualExplorer *x) {
  if (x == nullptr) return nullptr;
  UE2Error *e = VisualExplorer_clear(x);
  int32_t count = 0;
  if (e == nullptr) e = VisualExplorer_Panel_clear(x, nullptr);
  if (e == nullptr) e = VisualExplorer_reserve(x, &count);
  if (e == nullptr) {
    x->populatedFirst = x->populatedLast = 0;
    e = VisualExplorer_Panel_resize(x, 0, 0);
  }
  if (e == nullptr) e = VisualExplorer_Panel_setHighlight(x, 0, 1);
  if (e == nullptr) e = VisualExplorer_populate(x, 0, count - 1);
  if (e == nullptr) {
    x->populatedLast = count > 0 ? count - 1 : 0;
    e = VisualExplorer_Panel_update(x);
  }
  return e;
}

UE2Error *VisualExplorer_transformTemplateView(VisualExplorer *x, uint32_t type) {
  if (x == nullptr)
    return UE2Error_create(nullptr, 0, UE2Error_BadArgument, "VisualExplorer_transformTemplateView invalid parameters",
                           nullptr);
  if (!modeIs(x, VisualExplorer_Mode_Templates))
    return UE2Error_create(x->client, 0, UE2Error_BadArgument,
                           "VisualExplorer_transformTemplateView not templates view", nullptr);
  if (x->templatesType == type) return nullptr;
  if (x->ui.templateAnimation != nullptr) {
    UE2Animation *a = x->ui.templateAnimation;
    x->ui.templateAnimation = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  VisualExplorer_Template_setType(x, type);
  x->templatesType = type;
  x->ui.templateTarget = type;
  UE2Error_report(UE2Application_suspendRedraw(x->application));
  UE2Error *e = VisualExplorer_finishTemplateView(x);
  UE2Error_report(UE2Application_resumeRedraw(x->application));
  return e;
}
