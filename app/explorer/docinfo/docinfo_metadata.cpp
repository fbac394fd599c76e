// The metadata panel of the document information preview.
#include "app/explorer/docinfo/docinfo_metadata.h"

#include "app/explorer/docinfo/docinfo_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// Builds an icon, a title and a value field for each table row inside one panel, and places them
// again when the panel's size, its type or the set of items changes. Items sit packed in slots 0
// to count - 1, and an operation that takes an id finds its slot by asking the value fields for
// their control id. Placement goes through layout(), which picks columns or rows and measures each
// title at its natural size. Updates of text, icon style and title colour do not lay the panel out
// again. Each slot owns its three controls, so teardown releases the slots before the panel that
// shows them.
void destroyItem(DocumentInfoView_MetadataItem *item) {
  UE2Image_destroy(item->icon);
  UE2Label_destroy(item->title);
  UE2TextField_destroy(item->value);
  *item = DocumentInfoView_MetadataItem{};
}

// Linear search that returns the first match, so with duplicate ids the item added earlier wins.
// The result is a slot number that holds only until the next removal, which shifts the later items
// down.
int32_t indexOf(DocumentInfoView_Metadata *m, int32_t id) {
  for (int32_t i = 0; i < m->count; i++) {
    int32_t vid = -1;
    UE2Error *e = UE2TextField_getID(m->items[i].value, &vid);
    // A field whose id can't be read is reported and skipped, so the search still reaches the
    // items after it.
    if (e != nullptr) {
      UE2Error_report(e);
      continue;
    }
    if (vid == id) return i;
  }
  return -1;
}

// The title's size with its text laid out freely.
UE2Error *naturalSize(UE2Label *title, int32_t *w, int32_t *h) {
  UE2Error *e = UE2Label_setAutoSize(title, 1);
  if (e == nullptr) e = UE2Label_getDimensions(title, w, h);
  // Auto-size is turned off again even when measuring failed; otherwise the title would stay in
  // that mode and the sizes the layouts set explicitly would no longer be the last word. The
  // caller gets the first error, and a second one is destroyed here because nobody else would own
  // it.
  UE2Error *off = UE2Label_setAutoSize(title, 0);
  if (e == nullptr) return off;
  UE2Error_destroy(off);
  return e;
}

UE2Error *iconSize(DocumentInfoView_MetadataItem *item, int32_t *w, int32_t *h) {
  *w = *h = 0;
  // An item without an icon counts as 0 x 0, so the layouts can add the icon width without testing
  // for one.
  return item->icon != nullptr ? UE2Image_getDimensions(item->icon, w, h) : nullptr;
}

// Two passes: the first adds up the icon and title widths to choose one row or two, the second
// places each item in its cell. Needs at least one item, which layout() ensures, because the cell
// width is a division by the column count. An error stops the pass and leaves the items before it
// at their new places.
UE2Error *layColumns(DocumentInfoView_Metadata *m, int32_t pw, int32_t ph) {
  int32_t n = m->count;
  int64_t total = 0;
  UE2Error *e = nullptr;
  for (int32_t i = 0; e == nullptr && i < n; i++) {
    int32_t iw = 0, ih = 0, tw = 0, th = 0;
    e = iconSize(&m->items[i], &iw, &ih);
    if (e == nullptr) e = naturalSize(m->items[i].title, &tw, &th);
    // Summed in 64 bits so that many wide titles can't overflow the total.
    total += (int64_t)iw + tw;
  }
  if (e != nullptr) return e;
  bool twoRows = total >= pw;
  // Rounding up puts the odd item in the upper row: 5 items give k = 3, with items 0 to 2 above
  // and 3 and 4 below.
  int32_t k = twoRows ? (n + 1) / 2 : n;
  int32_t cw = DocInfo_div(pw, k), ch = twoRows ? DocInfo_div(ph, 2) : ph;
  for (int32_t i = 0; e == nullptr && i < n; i++) {
    DocumentInfoView_MetadataItem *item = &m->items[i];
    int32_t iw = 0, ih = 0, lw = 0, lh = 0, tw = 0, th = 0;
    e = iconSize(item, &iw, &ih);
    if (e == nullptr) e = UE2Label_getDimensions(item->title, &lw, &lh);
    if (e == nullptr) e = naturalSize(item->title, &tw, &th);
    if (e != nullptr) break;
    // In two rows the items start at their cell's left edge, so titles line up between the rows:
    // with k = 3 and cw = 300, item 4 gets x = 300 and the second row. In a single row the first
    // item sits at the panel's edge and the later ones have icon and title centred in their cells.
    int32_t x = twoRows ? cw * (i % k) : (i == 0 ? 0 : i * cw + DocInfo_centre(cw, iw + tw));
    int32_t y = ch * (i / k);
    if (item->icon != nullptr) e = UE2Image_setPosition(item->icon, x, y);
    if (e == nullptr) e = UE2Label_setDimensions(item->title, tw, th);
    if (e == nullptr) e = UE2Label_setPosition(item->title, x + iw, y);
    // A value centred in the last cell would run past the panel's edge: it
    // ends there instead.
    int32_t vw = x + cw > pw ? DocInfo_room(pw, x) : cw;
    if (e == nullptr) e = UE2TextField_setDimensions(item->value, vw, DocInfo_room(ch, lh));
    if (e == nullptr) e = UE2TextField_setPosition(item->value, x, y + th);
  }
  return e;
}

// Gives each item a row of equal height with the icon and title side by side and the value under
// them across the full panel width. The value field keeps its own height, and only its width is
// changed. Needs at least one item, as the row height is divided by the count.
UE2Error *layList(DocumentInfoView_Metadata *m, int32_t pw, int32_t ph) {
  int32_t rh = DocInfo_div(ph, m->count);
  UE2Error *e = nullptr;
  for (int32_t i = 0; e == nullptr && i < m->count; i++) {
    DocumentInfoView_MetadataItem *item = &m->items[i];
    int32_t y = i * rh, iw = 0, ih = 0, fw = 0, fh = 0, tw = 0, th = 0;
    e = iconSize(item, &iw, &ih);
    if (e == nullptr) e = UE2TextField_getDimensions(item->value, &fw, &fh);
    if (e == nullptr) e = UE2TextField_setDimensions(item->value, pw, fh);
    if (e == nullptr) e = naturalSize(item->title, &tw, &th);
    if (e != nullptr) break;
    // The icon with the value below it is centred as one block. With rh = 100, ih = 40 and fh = 30
    // the icon starts 15 below the row's top.
    if (item->icon != nullptr) e = UE2Image_setPosition(item->icon, 0, y + (rh - ih - fh) / 2);
    // The title and value are centred as their own block, whatever the icon's height. With rh =
    // 100, fh = 30 and th = 20 the title starts at 25 and the value at 45, which ends at 75 and
    // leaves 25 below.
    int32_t ty = y + (rh - fh - th) / 2;
    if (e == nullptr) e = UE2Label_setDimensions(item->title, tw, th);
    if (e == nullptr) e = UE2Label_setPosition(item->title, iw, ty);
    if (e == nullptr) e = UE2TextField_setPosition(item->value, 0, ty + th);
  }
  return e;
}

UE2Error *layout(DocumentInfoView_Metadata *m) {
  // An empty panel returns here, before either layout divides by the count.
  if (m->count <= 0) return nullptr;
  int32_t pw = 0, ph = 0;
  UE2Error *e = UE2Panel_getDimensions(m->panel, &pw, &ph);
  if (e != nullptr) return e;
  if (m->type == 0) return layColumns(m, pw, ph);
  if (m->type == 1) return layList(m, pw, ph);
  return nullptr;
}

} // namespace

// Makes the panel, then each row's controls, and lays them out once at the end. Each step runs
// only while no error is held, so the first failure falls through to the single cleanup below and
// *out stays null.
UE2Error *DocumentInfoView_Metadata_create(UE2Application *application, const DocumentInfoView_MetadataEntry *table,
                                           int32_t count, int32_t type, DocumentInfoView_Metadata **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr || count < 0 || (count > 0 && table == nullptr))
    return DocInfo_error(application, "DocumentInfoView_Metadata_create invalid params");
  DocumentInfoView_Metadata *m = (DocumentInfoView_Metadata *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return DocInfo_memoryError(application, "DocumentInfoView_Metadata_create metadata calloc failed");
  // At least one slot is asked for even when count is 0, so a null result can only mean that
  // memory ran out.
  m->items = (DocumentInfoView_MetadataItem *)Pal_Mem_calloc(count > 0 ? (size_t)count : 1, sizeof *m->items);
  if (m->items == nullptr) {
    Pal_Mem_free(m);
    return DocInfo_memoryError(application, "DocumentInfoView_Metadata_create items calloc failed");
  }
  m->application = application;
  m->type = type;
  UE2Error *e = UE2Panel_create(application, "panel.documentInfoView.metaData", 0, 0, 0, &m->panel);
  for (int32_t i = 0; e == nullptr && i < count; i++) {
    const DocumentInfoView_MetadataEntry *row = &table[i];
    DocumentInfoView_MetadataItem *item = &m->items[i];
    // The slot is counted before its controls exist, so a failure halfway through a row still has
    // that row cleaned up by destroy; calloc left the controls not yet made as null.
    m->count = i + 1;
    if (row->iconStyle != nullptr && row->iconStyle[0] != 0) {
      e = UE2Image_create(application, row->iconStyle, 0, 0, 0, &item->icon);
      if (e == nullptr) e = UE2Panel_addControl(m->panel, UE2Control_from(item->icon));
    }
    if (e == nullptr) e = UE2Label_create(application, "label.documentInfoView.metaData.title", 0, 0, 0, &item->title);
    if (e == nullptr) e = UE2Label_setTextFromResourceId(item->title, row->id);
    if (e == nullptr) e = UE2Panel_addControl(m->panel, UE2Control_from(item->title));
    // The row id becomes the field's control id, which is what indexOf compares later. The title
    // uses the same number as its string resource.
    if (e == nullptr)
      e = UE2TextField_create(application, "textField.documentInfoView.metaData.value", row->id, 0, 0, &item->value);
    if (e == nullptr) e = UE2TextField_setEditMode(item->value, 0);
    if (e == nullptr) e = UE2TextField_setTextFromResourceId(item->value, row->initialText);
    if (e == nullptr) e = UE2Panel_addControl(m->panel, UE2Control_from(item->value));
  }
  if (e == nullptr) e = UE2Panel_setClipping(m->panel, 0);
  if (e == nullptr) e = layout(m);
  if (e != nullptr) {
    DocumentInfoView_Metadata_destroy(m);
    return e;
  }
  *out = m;
  return nullptr;
}

void DocumentInfoView_Metadata_destroy(DocumentInfoView_Metadata *m) {
  if (m == nullptr) return;
  for (int32_t i = 0; i < m->count; i++) destroyItem(&m->items[i]);
  Pal_Mem_free(m->items);
  UE2Panel_destroy(m->panel);
  Pal_Mem_free(m);
}

UE2Error *DocumentInfoView_Metadata_update(DocumentInfoView_Metadata *m, int32_t id, const char *text) {
  if (m == nullptr || text == nullptr)
    return DocInfo_error(m != nullptr ? m->application : nullptr, "DocumentInfoView_Metadata_update invalid params");
  int32_t i = indexOf(m, id);
  if (i < 0) return DocInfo_error(m->application, "DocumentInfoView_Metadata_update cannot find match item");
  return UE2TextField_setText(m->items[i].value, text);
}

UE2Error *DocumentInfoView_Metadata_updateIcon(DocumentInfoView_Metadata *m, int32_t id, const char *style) {
  if (m == nullptr || style == nullptr)
    return DocInfo_error(m != nullptr ? m->application : nullptr, "DocumentInfoView_Metadata_updateIcon invalid params");
  int32_t i = indexOf(m, id);
  if (i < 0) return DocInfo_error(m->application, "DocumentInfoView_Metadata_updateIcon cannot find match item");
  // An item created without an icon style has no image to restyle; the call succeeds and makes
  // none.
  if (m->items[i].icon == nullptr) return nullptr;
  return UE2Image_setStyle(m->items[i].icon, style);
}

UE2Error *DocumentInfoView_Metadata_updateTitleColour(DocumentInfoView_Metadata *m, int32_t id, uint32_t colour) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_updateTitleColour invalid params");
  int32_t i = indexOf(m, id);
  if (i < 0) return DocInfo_error(m->application, "DocumentInfoView_Metadata_updateTitleColour cannot find match item");
  UE2TextParams *params = nullptr;
  // The present parameters are fetched, changed in colour alone and written back, so the title's
  // other text attributes carry over.
  UE2Error *e = UE2Label_getTextParams(m->items[i].title, &params);
  if (e == nullptr) e = UE2TextParams_setColour(params, colour);
  if (e == nullptr) e = UE2Label_setTextParams(m->items[i].title, params);
  // Reached on failure too, since the fetched parameters belong to this function.
  UE2TextParams_destroy(params);
  return e;
}

UE2Error *DocumentInfoView_Metadata_remove(DocumentInfoView_Metadata *m, int32_t id) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_remove invalid params");
  int32_t i = indexOf(m, id);
  if (i < 0) {
    // The unknown id is still reported, although the caller sees success.
    UE2Error_report(DocInfo_error(m->application, "DocumentInfoView_Metadata_remove cannot find action"));
    return nullptr;
  }
  DocumentInfoView_MetadataItem *item = &m->items[i];
  UE2Error *e = nullptr;
  if (item->icon != nullptr) e = UE2Panel_removeControl(m->panel, UE2Control_from(item->icon));
  if (e == nullptr) e = UE2Panel_removeControl(m->panel, UE2Control_from(item->title));
  if (e == nullptr) e = UE2Panel_removeControl(m->panel, UE2Control_from(item->value));
  // On failure the slot keeps its controls and its place in the array, so destroy still releases
  // them.
  if (e != nullptr) return e;
  destroyItem(item);
  // Closes the gap by copying the slots down, which hands over ownership of the controls. Removing
  // slot 1 of 4 moves 2 and 3 to 1 and 2, then clears slot 3 so that no control is owned by two
  // slots.
  for (int32_t j = i; j + 1 < m->count; j++) m->items[j] = m->items[j + 1];
  m->items[--m->count] = DocumentInfoView_MetadataItem{};
  return layout(m);
}

// The value is stored unchecked. Anything other than 0 or 1 makes layout() do nothing, so the
// items stay where the last layout put them.
UE2Error *DocumentInfoView_Metadata_setType(DocumentInfoView_Metadata *m, int32_t type) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_setType invalid params");
  m->type = type;
  return layout(m);
}

UE2Error *DocumentInfoView_Metadata_setDimensions(DocumentInfoView_Metadata *m, int32_t width, int32_t height) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_setDimensions invalid params");
  // Negative sizes become 0 before they reach the panel, whose dimensions layout() then reads
  // back.
  UE2Error *e = UE2Panel_setDimensions(m->panel, width > 0 ? width : 0, height > 0 ? height : 0);
  return e != nullptr ? e : layout(m);
}

UE2Error *DocumentInfoView_Metadata_getDimensions(DocumentInfoView_Metadata *m, int32_t *width, int32_t *height) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_getDimensions invalid params");
  return UE2Panel_getDimensions(m->panel, width, height);
}

UE2Error *DocumentInfoView_Metadata_setPosition(DocumentInfoView_Metadata *m, int32_t x, int32_t y) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_setPosition invalid params");
  // No new layout is needed, as the items are placed from the panel's own origin.
  return UE2Panel_setPosition(m->panel, x, y);
}

UE2Error *DocumentInfoView_Metadata_getPosition(DocumentInfoView_Metadata *m, int32_t *x, int32_t *y) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_getPosition invalid params");
  return UE2Panel_getPosition(m->panel, x, y);
}

UE2Error *DocumentInfoView_Metadata_setVisible(DocumentInfoView_Metadata *m, int32_t visible) {
  if (m == nullptr) return DocInfo_error(nullptr, "DocumentInfoView_Metadata_setVisible invalid params");
  return UE2Panel_setVisible(m->panel, visible);
}

UE2Error *DocumentInfoView_Metadata_addToPanel(DocumentInfoView_Metadata *m, UE2Panel *panel) {
  if (m == nullptr || panel == nullptr)
    return DocInfo_error(m != nullptr ? m->application : nullptr, "DocumentInfoView_Metadata_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(m->panel));
}

UE2Error *DocumentInfoView_Metadata_getControl(DocumentInfoView_Metadata *m, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (m == nullptr || out == nullptr)
    return DocInfo_error(m != nullptr ? m->application : nullptr, "DocumentInfoView_Metadata_getControl invalid params");
  *out = UE2Control_from(m->panel);
  return nullptr;
}
