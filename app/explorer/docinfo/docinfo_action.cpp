// The document information view's action bar.
#include "app/explorer/docinfo/docinfo_action.h"

#include "app/explorer/docinfo/docinfo_util.h"
#include "app/explorer/explorer_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_label.h"

namespace {

// Builds a bar of action buttons and arranges them in a grid, as a row for type 0 or a column for
// type 1. Each action is a cell panel holding a button and, where available, a word; the bar owns
// these items and finds them by the button's id. Changes to the type, the size, the expand mode or
// the set of actions end in one layout function that recomputes the grid and each cell from the
// panel's current size. A press travels from the button's handler through an id lookup to the
// single select handler stored on the bar.
const char *styleOf(int32_t type) {
  if (type == 0) return "panel.documentInfoView.action";
  if (type == 1) return "panel.documentInfoView.action.landscape";
  return nullptr;
}

// Also used for a half-built item: the block came zeroed, so controls not yet made are null. The
// contents go before the cell that holds them.
void destroyItem(DocumentInfoView_ActionItem *item) {
  if (item == nullptr) return;
  UE2Button_destroy(item->button);
  UE2Label_destroy(item->caption);
  UE2Panel_destroy(item->cell);
  Pal_Mem_free(item);
}

// Builds one cell from a table row. On failure everything made so far is undone and *out stays
// null. The item is not yet in the bar's list; the caller puts it there.
UE2Error *createActionItem(DocumentInfoView_Action *bar, const DocumentInfoView_ActionEntry *row,
                           DocumentInfoView_ActionItem **out) {
  *out = nullptr;
  DocumentInfoView_ActionItem *item = (DocumentInfoView_ActionItem *)Pal_Mem_calloc(1, sizeof *item);
  if (item == nullptr) return DocInfo_memoryError(bar->application, "createActionItem item calloc failed");
  UE2Error *e = UE2Panel_create(bar->application, "panel.default", 0, 0, 0, &item->cell);
  if (e == nullptr) e = UE2Panel_setClipping(item->cell, 0);
  // The row's id becomes the button's control id, which is the only link between a button and its
  // action later on.
  if (e == nullptr) e = UE2Button_create(bar->application, row->style, row->id, 0, 0, &item->button);
  // Both handlers get the bar as a plain pointer, so the buttons must be gone before the bar's
  // memory is freed.
  if (e == nullptr) e = UE2Button_setOnSelectHandler(item->button, actionItemselectHandler, bar);
  if (e == nullptr) e = UE2Button_setOnMouseHandler(item->button, actionMouseHandler, bar, 4 | 8 | 64);
  if (e == nullptr) e = UE2Panel_addControl(item->cell, UE2Control_from(item->button));
  // The action's word under its picture, where the theme has the style.
  char *word = nullptr;
  // The word is optional. A caption id of 0 or less means none, and a string that cannot be
  // fetched is reported without failing the item.
  if (e == nullptr && row->caption > 0)
    UE2Error_report(UE2Application_getResourceString(bar->application, row->caption, &word));
  if (e == nullptr && word != nullptr) {
    UE2Error *c = UE2Label_create(bar->application, "label.documentInfoView.action", 0, 0, 0, &item->caption);
    if (c == nullptr) c = UE2Label_setText(item->caption, word);
    if (c == nullptr) c = UE2Panel_addControl(item->cell, (UE2Control *)item->caption);
    // A label that cannot be made or filled is dropped and its error discarded, leaving the button
    // with its picture alone. The pointer must be cleared, because layout and destroyItem both
    // look at it.
    if (c != nullptr) {
      UE2Error_destroy(c);
      UE2Label_destroy(item->caption);
      item->caption = nullptr;
    }
  }
  UE2Mem_free(word);
  if (e != nullptr) {
    destroyItem(item);
    return e;
  }
  *out = item;
  return nullptr;
}

// The cell width that leaves half a cell peeking out at the end of a run of
// length room with cells of natural size cell.
int32_t peekingCell(int32_t room, int32_t cell) {
  // Both sides are doubled to keep the half cell in whole numbers. A room of 320 with cells of 90
  // holds 3 whole ones, so the width is 640 / 7 = 91, and three and a half cells cover 318 of the
  // 320. When not even one cell fits, the result is twice the room, so half of one cell fills it.
  uint32_t whole = (uint32_t)DocInfo_div(room, cell);
  return room > 0 ? (int32_t)(2u * (uint32_t)room / (2u * whole + 1u)) : 0;
}

// Recomputes the whole arrangement from the panel's size, the item count, the natural cell size
// and the two modes. It keeps nothing from an earlier run, so it can be called after any change.
UE2Error *layout(DocumentInfoView_Action *bar) {
  int32_t pw = 0, ph = 0;
  UE2Error *e = UE2Panel_getDimensions(bar->panel, &pw, &ph);
  if (e != nullptr) return e;
  int32_t n = bar->count, cw = bar->cellWidth, ch = bar->cellHeight;
  int32_t cellW = 0, cellH = 0, gx = 0, gy = 0, gw = 0, gh = 0, columns = 1, rows = 1;
  int32_t margins[4] = {0, 0, 0, 0};
  if (bar->type == 0) {
    columns = n;
    gw = pw;
    gh = ph;
    // Widened to 64 bits before multiplying, so a large count or cell size cannot overflow. The
    // narrowing further down is reached only when the total is below the panel's width.
    int64_t total = (int64_t)n * cw;
    if (bar->autoExpand) {
      // With room to spare, the cells share the full width: 4 cells of 80 in 400 become 100 each.
      // An exact fit does not count as room to spare and takes the other branch.
      if (pw > total) {
        cellW = DocInfo_div(pw, n);
        cellH = ch;
      } else {
        cellW = peekingCell(pw, cw);
        cellH = ch;
        // Half a cell of drag margin goes on both ends of the run. With cells of 91 that is 45.
        margins[0] = margins[1] = cellW / 2;
      }
    } else if (total < pw) {
      // Without expansion the cells keep their natural width and the grid shrinks around them,
      // centred in the panel. Three cells of 80 in 400 give a grid 240 wide at x = 80. The cells
      // take the panel's full height here, whereas the expanding mode keeps their natural height.
      cellW = cw;
      cellH = ph;
      gw = (int32_t)total;
      gx = (pw - gw) / 2;
    } else {
      cellW = peekingCell(pw, cw);
      cellH = ph;
      margins[0] = margins[1] = cellW / 2;
    }
  } else if (bar->type == 1) {
    // The same choices along the other axis. With 3 cells of 80 in a height of 300, expansion
    // makes each 100 high; otherwise the grid is 240 high at y = 30.
    rows = n;
    gw = pw;
    gh = ph;
    int64_t total = (int64_t)n * ch;
    if (bar->autoExpand) {
      if (ph > total) {
        cellW = cw;
        cellH = DocInfo_div(ph, n);
      } else {
        cellW = cw;
        cellH = peekingCell(ph, ch);
        margins[2] = margins[3] = cellH / 2;
      }
    } else if (total < ph) {
      cellW = pw;
      cellH = ch;
      gh = (int32_t)total;
      gy = (ph - gh) / 2;
    } else {
      cellW = pw;
      cellH = peekingCell(ph, ch);
      margins[2] = margins[3] = cellH / 2;
    }
  } else {
    // An unknown type leaves the grid with no rows or columns and a size of 0.
    columns = rows = 0;
  }
  if (e == nullptr) e = UE2Grid_setRowCount(bar->grid, rows);
  if (e == nullptr) e = UE2Grid_setColumnCount(bar->grid, columns);
  if (e == nullptr) e = UE2Grid_setCellSize(bar->grid, cellW, cellH);
  // Set on each run, even when all are 0, so that margins from an earlier, overfull arrangement do
  // not remain.
  if (e == nullptr) e = UE2Grid_setDragMargins(bar->grid, margins[0], margins[1], margins[2], margins[3]);
  if (e == nullptr) e = UE2Grid_setDimensions(bar->grid, gw, gh);
  if (e == nullptr) e = UE2Grid_setPosition(bar->grid, gx, gy);
  for (int32_t i = 0; e == nullptr && i < bar->count; i++) {
    DocumentInfoView_ActionItem *item = bar->items[i];
    e = UE2Panel_setDimensions(item->cell, cellW, cellH);
    int32_t bw = 0, bh = 0;
    if (e == nullptr) e = UE2Button_getDimensions(item->button, &bw, &bh);
    // With a word the picture and the word stand together in the middle
    // of the cell, the word under the picture.
    int32_t tw = 0, th = 0;
    if (e == nullptr && item->caption != nullptr) {
      e = UE2Label_setAutoSize(item->caption, 1);
      if (e == nullptr) e = UE2Label_getDimensions(item->caption, &tw, &th);
      // Auto-size is needed only to measure the word. Failing to switch it off is reported but
      // does not stop the layout.
      UE2Error_report(UE2Label_setAutoSize(item->caption, 0));
    }
    // Without a word the text height is 0 and the button alone is centred. In a cell 80 high, a
    // button of 40 and a word of 16 leave 24, so the button starts at 12 and the word at 52.
    int32_t top = DocInfo_room(cellH, bh + th) / 2;
    if (e == nullptr) e = UE2Button_setPosition(item->button, DocInfo_room(cellW, bw) / 2, top);
    if (e == nullptr && item->caption != nullptr) e = UE2Label_setDimensions(item->caption, tw, th);
    if (e == nullptr && item->caption != nullptr)
      e = UE2Label_setPosition(item->caption, (cellW - tw) / 2, top + bh);
  }
  // The grid is refreshed last, once the cells have their final size.
  if (e == nullptr) e = UE2Grid_update(bar->grid);
  return e;
}

// Finds the position of an action by asking each button for its id; with duplicate ids the first
// one wins. A button that cannot give its id is reported and skipped, and -1 means no match.
int32_t indexOf(DocumentInfoView_Action *bar, int32_t id) {
  for (int32_t i = 0; i < bar->count; i++) {
    int32_t bid = -1;
    UE2Error *e = UE2Button_getID(bar->items[i]->button, &bid);
    if (e != nullptr) {
      UE2Error_report(e);
      continue;
    }
    if (bid == id) return i;
  }
  return -1;
}

} // namespace

// Makes the bar with its actions in table order. A count of 0 is allowed, and only then may the
// table be null. On failure *out stays null and what was built is destroyed.
UE2Error *DocumentInfoView_Action_create(UE2Application *application, const DocumentInfoView_ActionEntry *table,
                                         int32_t count, int32_t type, int32_t autoExpand,
                                         DocumentInfoView_Action **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr || count < 0 || (count > 0 && table == nullptr))
    return DocInfo_error(application, "DocumentInfoView_Action_create invalid params");
  DocumentInfoView_Action *bar = (DocumentInfoView_Action *)Pal_Mem_calloc(1, sizeof *bar);
  if (bar == nullptr) return DocInfo_memoryError(application, "DocumentInfoView_Action_create action calloc failed");
  bar->application = application;
  // At least one slot is requested, so a null result means that memory ran out and not that the
  // table was empty.
  bar->items = (DocumentInfoView_ActionItem **)Pal_Mem_calloc(count > 0 ? (size_t)count : 1, sizeof *bar->items);
  if (bar->items == nullptr) {
    Pal_Mem_free(bar);
    return DocInfo_memoryError(application, "DocumentInfoView_Action_create actionItems calloc failed");
  }
  // The natural cell size comes from the theme once, at creation, and later layouts reuse it.
  UE2Error *e = UE2Application_getModelInt(application, "panel.documentInfoView.action.cell", "width", &bar->cellWidth);
  if (e == nullptr)
    e = UE2Application_getModelInt(application, "panel.documentInfoView.action.cell", "height", &bar->cellHeight);
  bar->autoExpand = autoExpand;
  bar->type = type;
  if (e == nullptr) e = UE2Panel_create(application, styleOf(type), 0, 0, 0, &bar->panel);
  if (e == nullptr) e = UE2Grid_create(application, "panel.default", 0, 0, 0, &bar->grid);
  if (e == nullptr) e = UE2Grid_setType(bar->grid, DocumentInfoView_Action_GridType);
  for (int32_t i = 0; e == nullptr && i < count; i++) {
    DocumentInfoView_ActionItem *item = nullptr;
    e = createActionItem(bar, &table[i], &item);
    if (e != nullptr) break;
    // The item is listed and counted before it is added to the grid. If adding fails,
    // DocumentInfoView_Action_destroy still finds and frees it.
    bar->items[bar->count++] = item;
    e = UE2Grid_addControl(bar->grid, UE2Control_from(item->cell));
  }
  if (e == nullptr) e = UE2Grid_setClipping(bar->grid, 0);
  if (e == nullptr) e = UE2Panel_setClipping(bar->panel, 0);
  if (e == nullptr) e = UE2Panel_addControl(bar->panel, UE2Control_from(bar->grid));
  if (e == nullptr) e = layout(bar);
  if (e != nullptr) {
    DocumentInfoView_Action_destroy(bar);
    return e;
  }
  *out = bar;
  return nullptr;
}

void DocumentInfoView_Action_destroy(DocumentInfoView_Action *bar) {
  if (bar == nullptr) return;
  // The items go first, while the bar that their handlers point to still exists, followed by the
  // grid and then the panel around it.
  for (int32_t i = 0; i < bar->count; i++) destroyItem(bar->items[i]);
  Pal_Mem_free(bar->items);
  UE2Grid_destroy(bar->grid);
  UE2Panel_destroy(bar->panel);
  Pal_Mem_free(bar);
}

// One handler serves the whole bar and receives the action's id to tell them apart. A null handler
// makes presses do nothing.
UE2Error *DocumentInfoView_Action_setOnSelectHandler(DocumentInfoView_Action *bar,
                                                     DocumentInfoView_Action_SelectHandler handler, void *userData) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setOnSelectHandler invalid params");
  bar->selectHandler = handler;
  bar->selectUserData = userData;
  return nullptr;
}

// Acts on the bar as a whole: the panel's input state changes first, then the host adds or removes
// the desaturated look. Without a host only the input state changes.
UE2Error *DocumentInfoView_Action_setPanelEnabled(DocumentInfoView_Action *bar, int32_t enabled) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setPanelEnabled invalid params");
  UE2Error *e = UE2Panel_setEnabled(bar->panel, enabled);
  if (e != nullptr) return e;
  ExplorerHost *host = Explorer_hostOf(bar->application);
  if (host == nullptr) return nullptr;
  if (!enabled) return host->addDesaturate(bar->application, UE2Control_from(bar->panel));
  host->removeDesaturate(bar->application, UE2Control_from(bar->panel));
  return nullptr;
}

// Enables or greys out a single action. The effect is applied to the cell, so it covers both the
// button and its word. An unknown id changes nothing and still returns null.
UE2Error *DocumentInfoView_Action_setEnabled(DocumentInfoView_Action *bar, int32_t actionId, int32_t enabled) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setEnabled invalid params");
  UE2EffectGrey *grey = nullptr;
  UE2Error *e = nullptr;
  if (!enabled) {
    e = UE2EffectGrey_create(bar->application, nullptr, &grey);
    if (e == nullptr) e = UE2EffectGrey_setWeights(grey, 0x8000, 0x8000, 0x8000);
  }
  // The lookup is skipped when the grey effect could not be made, so an action is not disabled
  // without also looking disabled.
  int32_t i = e == nullptr ? indexOf(bar, actionId) : -1;
  if (i >= 0) {
    e = UE2Panel_setEnabled(bar->items[i]->cell, enabled);
    if (e == nullptr) e = UE2Panel_applyEffect(bar->items[i]->cell, enabled ? nullptr : grey);
  }
  UE2EffectGrey_destroy(grey);
  return e;
}

// Takes an action out of the bar for good. An unknown id is reported, but the caller gets null as
// if it had succeeded.
UE2Error *DocumentInfoView_Action_removeAction(DocumentInfoView_Action *bar, int32_t actionId) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_removeAction invalid params");
  int32_t i = indexOf(bar, actionId);
  if (i < 0) {
    UE2Error_report(DocInfo_error(bar->application, "DocumentInfoView_Action_remove cannot find action"));
    return nullptr;
  }
  DocumentInfoView_ActionItem *item = bar->items[i];
  // The cell leaves the grid before it is destroyed, so the grid does not keep a pointer to it. If
  // this fails, the item stays in the list and the bar goes on owning it.
  UE2Error *e = UE2Grid_removeControl(bar->grid, UE2Control_from(item->cell));
  if (e == nullptr) e = UE2Grid_update(bar->grid);
  if (e != nullptr) return e;
  destroyItem(item);
  // Closes the gap and keeps the order: removing index 1 from A, B, C, D leaves A, C, D and a null
  // slot, with the count at 3.
  for (int32_t j = i; j + 1 < bar->count; j++) bar->items[j] = bar->items[j + 1];
  bar->items[--bar->count] = nullptr;
  return layout(bar);
}

// Switches between row and column. The new type is stored first because the layout reads it.
UE2Error *DocumentInfoView_Action_setType(DocumentInfoView_Action *bar, int32_t type) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setType invalid params");
  bar->type = type;
  const char *style = styleOf(type);
  UE2Error *e = style != nullptr ? UE2Panel_setStyle(bar->panel, style) : nullptr;
  int32_t w = 0, h = 0;
  // Read after the restyling, so a size brought by the new style is the one kept across the run.
  if (e == nullptr) e = UE2Panel_getDimensions(bar->panel, &w, &h);
  ExplorerHost *record = Explorer_hostOf(bar->application);
  int32_t sw = record != nullptr ? record->blades->screenWidth : w,
          sh = record != nullptr ? record->blades->screenHeight : h;
  // The bar spans the screen along its run and keeps its own thickness. On a 320x480 screen a row
  // 60 high becomes 320x60 and a column 60 wide becomes 60x480. Without a host the panel's own
  // size is used.
  if (e == nullptr) e = UE2Panel_setDimensions(bar->panel, type == 0 ? sw : w, type == 1 ? sh : h);
  if (e == nullptr) e = layout(bar);
  return e;
}

UE2Error *DocumentInfoView_Action_setAutoExpand(DocumentInfoView_Action *bar, int32_t autoExpand) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setAutoExpand invalid params");
  bar->autoExpand = autoExpand;
  return layout(bar);
}

UE2Error *DocumentInfoView_Action_setDimensions(DocumentInfoView_Action *bar, int32_t width, int32_t height) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setDimensions invalid params");
  // Negative sizes are raised to 0 before they reach the panel.
  UE2Error *e = UE2Panel_setDimensions(bar->panel, width > 0 ? width : 0, height > 0 ? height : 0);
  return e != nullptr ? e : layout(bar);
}

UE2Error *DocumentInfoView_Action_getDimensions(DocumentInfoView_Action *bar, int32_t *width, int32_t *height) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_getDimensions invalid params");
  return UE2Panel_getDimensions(bar->panel, width, height);
}

// Moves only the outer panel. The grid's position is relative to it, so no layout is needed.
UE2Error *DocumentInfoView_Action_setPosition(DocumentInfoView_Action *bar, int32_t x, int32_t y) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setPosition invalid params");
  return UE2Panel_setPosition(bar->panel, x, y);
}

UE2Error *DocumentInfoView_Action_getPosition(DocumentInfoView_Action *bar, int32_t *x, int32_t *y) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_getPosition invalid params");
  return UE2Panel_getPosition(bar->panel, x, y);
}

UE2Error *DocumentInfoView_Action_setVisible(DocumentInfoView_Action *bar, int32_t visible) {
  if (bar == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Action_setVisible invalid params");
  return UE2Panel_setVisible(bar->panel, visible);
}

UE2Error *DocumentInfoView_Action_addToPanel(DocumentInfoView_Action *bar, UE2Panel *panel) {
  if (bar == nullptr || panel == nullptr)
    return DocInfo_error(bar != nullptr ? bar->application : nullptr, "DocumentInfoView_Action_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(bar->panel));
}

UE2Error *DocumentInfoView_Action_getControl(DocumentInfoView_Action *bar, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (bar == nullptr || out == nullptr)
    return DocInfo_error(bar != nullptr ? bar->application : nullptr, "DocumentInfoView_Action_getControl invalid params");
  *out = UE2Control_from(bar->panel);
  return nullptr;
}

// Turns a button press into a call of the bar's select handler. The id is looked up in the list
// again, which drops a press from a button whose action is no longer there and supplies the button
// to pass on.
void actionItemselectHandler(uintptr_t, uintptr_t button, void *data) {
  DocumentInfoView_Action *bar = (DocumentInfoView_Action *)data;
  if (bar == nullptr || button == 0) return;
  int32_t id = -1;
  UE2Error *e = UE2Button_getID((UE2Button *)button, &id);
  if (e != nullptr) {
    UE2Error_report(e);
    return;
  }
  int32_t i = indexOf(bar, id);
  if (i >= 0 && bar->selectHandler != nullptr) bar->selectHandler(bar, id, bar->items[i]->button, bar->selectUserData);
}

// Shows the pressed look: event 4 puts the host's press effect on the button and event 8 takes it
// off; other events are ignored. The effect sits on the button, while
// DocumentInfoView_Action_setEnabled greys the cell, so ending a press does not clear the grey.
void actionMouseHandler(uintptr_t application, uintptr_t control, uintptr_t event, uintptr_t, void *) {
  if (control == 0) return;
  if (event == 4) {
    ExplorerHost *record = Explorer_hostOf((UE2Application *)application);
    UE2Error_report(
        UE2Control_applyEffect((UE2Control *)control, record != nullptr ? record->blades->pressEffect : nullptr));
  } else if (event == 8) {
    UE2Error_report(UE2Control_applyEffect((UE2Control *)control, nullptr));
  }
}
