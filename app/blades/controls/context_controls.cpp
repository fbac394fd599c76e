// The context controls.
#include "app/blades/controls/context_controls.h"

#include "app/blades/blades_util.h"
#include "app/blades/controls/list_styles.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/option_ids.h"
#include "app/blades/widgets/option_grid.h"
#include "app/blades/widgets/widget_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

// The strip's own option ID and separator in a row.
enum { StripOption = 0, StripSeparator = 9 };

// Each entry pairs the picture a button starts with and the option ID the grid passes to
// optionGridSelectCallback. The left-aligned and no-list pictures are only starting values:
// ContextControls_setControls replaces them, finding the button by its option ID.
const GridOptionProperties textOptions[] = {
    {"blade-actions-font", 0, FileViewerOption_Font, 8, 0},
    {"blade-actions-text-colour", 0, FileViewerOption_TextColour, 8, 0},
    {"blade-actions-background-colour", 0, FileViewerOption_BackgroundColour, 9, 0},
    {"blade-properties-align-left-active", 0, FileViewerOption_ParagraphAlignment, 8, 0},
    {"blade-properties-list-none-active", 0, FileViewerOption_ListStyle, 0, 0},
};
// There is no list button in this row, so ContextControls_setControls updates the list picture for
// textRow alone.
const GridOptionProperties slideTextOptions[] = {
    {"blade-actions-font", 0, FileViewerOption_Font, 8, 0},
    {"blade-actions-text-colour", 0, FileViewerOption_TextColour, 9, 0},
    {"blade-properties-align-left-active", 0, FileViewerOption_ParagraphAlignment, 0, 0},
};
const GridOptionProperties shapeOptions[] = {
    {"blade-actions-line-type", 0, FileViewerOption_LineType, 8, 0},
    {"blade-actions-line-colour", 0, FileViewerOption_LineColour, 8, 0},
    {"blade-actions-line-thickness", 0, FileViewerOption_LineThickness, 8, 0},
    {"blade-actions-shape-colour", 0, FileViewerOption_ShapeColour, 8, 0},
    {"blade-actions-shape-arrange", 0, FileViewerOption_ShapeArrange, 0, 0},
};
const GridOptionProperties cellsOptions[] = {
    {"blade-actions-font", 0, FileViewerOption_Font, 8, 0},
    {"blade-actions-text-colour", 0, FileViewerOption_TextColour, 8, 0},
    {"blade-actions-background-colour", 0, FileViewerOption_BackgroundColour, 9, 0},
    {"blade-actions-alignment", 0, FileViewerOption_CellAlignment, 8, 0},
    {"blade-actions-insert-row-column", 0, FileViewerOption_CellInsertRowColumn, 8, 0},
    {"blade-actions-cell-format", 0, FileViewerOption_CellFormat, 0, 0},
};

// What buildRow needs to make one row. A nonzero strip puts the shared text strip in front of the
// buttons.
struct RowKind {
  const GridOptionProperties *options;
  unsigned count;
  int strip;
};
// Indexed directly by the ContextControls_ type, so the entries must keep the order of that enum.
// A new type needs an entry here, a field in ContextControls and a case in rowSlot. The shape row
// is the one without the strip.
const RowKind rowKinds[ContextControls_NoType] = {
    {textOptions, sizeof textOptions / sizeof textOptions[0], 1},
    {slideTextOptions, sizeof slideTextOptions / sizeof slideTextOptions[0], 1},
    {shapeOptions, sizeof shapeOptions / sizeof shapeOptions[0], 0},
    {cellsOptions, sizeof cellsOptions / sizeof cellsOptions[0], 1},
};

// The pictures the alignment and list buttons take, by code.
const char *const alignImages[] = {nullptr, "blade-properties-align-left-active",
                                   "blade-properties-align-centre-active", "blade-properties-align-right-active"};
// Indexed by the code that ListStyles_getControlsStyle gives, after a check against the None to
// Bulleted range. The order of the pictures must follow those codes.
const char *const listImages[] = {"blade-properties-list-none-active", "blade-properties-list-number-active",
                                  "blade-properties-list-bullet-active"};

// Maps a type to the field that holds its row, so that building, dropping and switching rows can
// share one path. Types 0 to 3 give a field; any other value gives null, which the callers avoid
// by checking or looping below ContextControls_NoType.
OptionGrid **rowSlot(ContextControls *c, int32_t type) {
  switch (type) {
  case ContextControls_Text: return &c->textRow;
  case ContextControls_SlideText: return &c->slideTextRow;
  case ContextControls_Shape: return &c->shapeRow;
  case ContextControls_Cells: return &c->cellsRow;
  default: return nullptr;
  }
}

// Buttons that open a section reach the owner; the strip handles its own.
int reported(int optionId) {
  // Two of the tests are ranges and so depend on the order of the IDs in option_ids.h. An ID added
  // between LineCapping and ListStyle, or between BackgroundColour and Font, is reported to the
  // owner without a change here.
  return optionId == FileViewerOption_CellFormat || optionId == FileViewerOption_CellInsertRowColumn ||
         (optionId >= FileViewerOption_LineCapping && optionId <= FileViewerOption_ListStyle) ||
         optionId == FileViewerOption_CellAlignment ||
         (optionId >= FileViewerOption_BackgroundColour && optionId <= FileViewerOption_Font);
}

// data is the ContextControls that buildRow gave to OptionGrid_create. Taps on IDs that reported()
// turns down end here without reaching the owner.
void optionGridSelectCallback(OptionGrid *, int optionId, void *data) {
  ContextControls *c = (ContextControls *)data;
  if (c != nullptr && c->callback != nullptr && reported(optionId)) c->callback(c, optionId, c->callbackData);
}

// Takes a row out of the panel and destroys it. The grid lets go of the
// strip (a custom option it does not own) before its option panel goes, so
// the strip is free for the next row.
void dropRow(ContextControls *c, OptionGrid **slot) {
  // An empty slot is normal: ContextControls_setType and ContextControls_destroy run over all four
  // slots, and buildRow comes here even when the grid was not created.
  if (*slot == nullptr) return;
  // A failed removal is reported and not returned, so the grid is still destroyed and the slot
  // still cleared.
  UE2Error_report(OptionGrid_removeFromPanel(c->panel, *slot));
  OptionGrid_destroy(*slot);
  *slot = nullptr;
}

// Rows side by side after a gap; the shape row sits a gap lower.
UE2Error *resetDimensions(ContextControls *c) {
  // The gap is measured from a throwaway panel, so its size comes from the "tablet-separator-gap"
  // style and not from constants here.
  int32_t gw = 0, gh = 0;
  UE2Panel *gap = nullptr;
  UE2Error *e = UE2Panel_create(c->application, "tablet-separator-gap", 0, 0, 0, &gap);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(gap), &gw, &gh);
  UE2Panel_destroy(gap);
  int32_t x = gw, h = 0;
  OptionGrid *rows[] = {c->cellsRow, c->slideTextRow, c->shapeRow, c->textRow};
  // After an error the remaining rows are skipped and the panel keeps its old size. With no row at
  // all, as during creation, the panel becomes two gaps wide and 0 high.
  for (OptionGrid *row : rows) {
    if (row == nullptr || e != nullptr) continue;
    bool shape = row == c->shapeRow;
    int32_t w = 0, rh = 0;
    e = OptionGrid_setPosition(row, x, shape ? gh : 0);
    if (e == nullptr) e = OptionGrid_getDimensions(row, &w, &rh);
    x += w;
    // The shape row has a gap above and below. With a gap height of 5 and a row 40 high, it sits
    // at y 5 and the panel is 50 high; another row of that height gives 40.
    h = shape ? rh + 2 * gh : rh;
  }
  // x already includes the left gap, and gw adds the right one: a gap of 10 and a row 200 wide
  // give 220.
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(c->panel), x + gw, h);
  return e;
}

// Fills *slot with a finished row on the panel, or leaves it null and returns the error. The strip
// must be free of any earlier grid before this runs, which ContextControls_setType sees to.
UE2Error *buildRow(ContextControls *c, int32_t type, OptionGrid **slot) {
  const RowKind &kind = rowKinds[type];
  UE2Error *e = OptionGrid_create(c->application, optionGridSelectCallback, nullptr, nullptr, nullptr, nullptr,
                                  OptionGrid_StyleExact, c, slot);
  if (e == nullptr && kind.strip) {
    // The strip is added before the buttons so that it leads the row.
    UE2Control *strip = nullptr;
    e = TextStyles_getControl(c->textStyles, &strip);
    if (e == nullptr) e = OptionGrid_addCustomOption(*slot, strip, 0, StripOption, 0, StripSeparator);
  }
  if (e == nullptr) e = OptionGrid_addOptions(*slot, kind.options, kind.count);
  if (e == nullptr) e = OptionGrid_addToPanel(c->panel, *slot);
  // Covers a failure at any step, so a half-built row never stays in the slot to be taken for a
  // complete one by the next ContextControls_setType.
  if (e != nullptr) dropRow(c, slot);
  return e;
}

} // namespace

UE2Error *ContextControls_create(UE2Application *application, ContextControls_Callback callback, void *callbackData,
                                 ContextControls **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || callback == nullptr || out == nullptr)
    return Blades_error(application, "ContextControls_create invalid params");
  // The zeroed record lets ContextControls_destroy clean up after a failure at any later step,
  // since rows not yet made read as null.
  ContextControls *c = (ContextControls *)Pal_Mem_calloc(1, sizeof(ContextControls));
  if (c == nullptr) return Widget_memoryError(application, "ContextControls_create calloc failed");
  c->application = application;
  c->callback = callback;
  c->callbackData = callbackData;
  // Must be set by hand: the zero from calloc is ContextControls_Text, and the first request for
  // that type would then return early with no row built.
  c->type = ContextControls_NoType;
  UE2Error *e = TextStyles_create(application, 1, &c->textStyles);
  if (e == nullptr) e = UE2Panel_create(application, "panel.contextControls", 0, 0, 0, &c->panel);
  if (e == nullptr) e = UE2Panel_setClipping(c->panel, 0);
  if (e == nullptr) e = resetDimensions(c);
  if (e != nullptr) {
    ContextControls_destroy(c);
    return e;
  }
  *out = c;
  return nullptr;
}

void ContextControls_destroy(ContextControls *c) {
  if (c == nullptr) return;
  {
    // The inner block ends the redraw hold before the record is freed. Rows go first because
    // dropRow needs the panel and the grids refer to the strip; the panel and the strip follow.
    Blades_RedrawHold hold(c->application);
    for (int32_t t = 0; t < ContextControls_NoType; t++) dropRow(c, rowSlot(c, t));
    UE2Panel_destroy(c->panel);
    UE2Error_report(TextStyles_destroy(c->textStyles));
  }
  Pal_Mem_free(c);
}

UE2Error *ContextControls_setType(ContextControls *c, int32_t type) {
  if (c == nullptr || type < 0 || type >= ContextControls_NoType)
    return Blades_error(c != nullptr ? c->application : nullptr, "ContextControl_setType invalid params");
  if (type == c->type) return nullptr;
  UE2Error *e = nullptr;
  // A hold that fails to start sets e, and the call returns with the old row and type untouched.
  Blades_RedrawHold hold(c->application, &e);
  if (e != nullptr) return e;
  // The old row goes first: the strip moves on to the new row only once
  // no other option panel holds it.
  for (int32_t t = 0; t < ContextControls_NoType; t++)
    if (t != type) dropRow(c, rowSlot(c, t));
  c->type = type;
  OptionGrid **slot = rowSlot(c, type);
  if (*slot == nullptr) e = buildRow(c, type, slot);
  // Going back to NoType lets the owner ask for the same type again; otherwise the early return
  // above would treat the failed row as already shown.
  if (e != nullptr) c->type = ContextControls_NoType;
  // Runs after a failed build too, so the panel shrinks to fit having no row. The build error is
  // the one returned in that case, and a second error from the layout is destroyed so that it does
  // not leak.
  UE2Error *layout = resetDimensions(c);
  if (e == nullptr) return layout;
  UE2Error_destroy(layout);
  return e;
}

UE2Error *ContextControls_setControls(ContextControls *c, const char *style) {
  if (c == nullptr) return Blades_error(nullptr, "ContextControls_setControls invalid params");
  UE2Error *e = TextStyles_setControls(c->textStyles, nullptr);
  if (e != nullptr) return e;
  // Only the two text rows have an alignment button. For shapes, cells or no type the work ends
  // once the strip is refreshed.
  OptionGrid *row = c->type == ContextControls_Text        ? c->textRow
                    : c->type == ContextControls_SlideText ? c->slideTextRow
                                                           : nullptr;
  if (row == nullptr) return nullptr;
  int32_t align = 0;
  e = TextAlign_getControlsAlign(c->application, style, &align);
  // The range check guards the index into alignImages. A code outside Left to Right leaves the
  // button's picture as it was.
  if (e == nullptr && align >= TextAlign_Left && align <= TextAlign_Right)
    e = OptionGrid_updateOptionImage(row, alignImages[align], FileViewerOption_ParagraphAlignment);
  if (e == nullptr && row == c->textRow) {
    int list = 0;
    e = ListStyles_getControlsStyle(c->application, style, &list);
    if (e == nullptr && list >= ListStyles_None && list <= ListStyles_Bulleted)
      e = OptionGrid_updateOptionImage(row, listImages[list], FileViewerOption_ListStyle);
  }
  return e;
}

UE2Error *ContextControls_getControl(ContextControls *c, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (c == nullptr || out == nullptr) return Blades_error(nullptr, "ContextControls_getControl invalid params");
  // The reference is taken before the pointer is handed out, so the caller's release does not use
  // up the one this record holds.
  UE2Control_addRef(UE2Control_from(c->panel));
  *out = UE2Control_from(c->panel);
  return nullptr;
}
