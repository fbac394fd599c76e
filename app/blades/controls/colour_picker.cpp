/*
 * Builds a grid of colour swatches, keeps at most one of them highlighted, and turns a click on a
 * swatch into a style declaration for the document. Creation fills the grid from a fixed table or
 * from the document's reply, and the swatch array then stays in grid order. Two paths lead to the
 * same selection routine: a mouse event, which also applies the style and calls the owner's
 * handler, and a style text read from the document, which only moves the highlight. Layout is
 * separate: rows are worked out from a width, columns from the rows, and the grid is resized and
 * centred to fit. A picker with no swatches is valid, and the layout calls leave it alone.
 */
#include "app/blades/controls/colour_picker.h"

#include <string.h>

#include "app/blades/blades_util.h"
#include "app/blades/controls/format_style.h"
#include "app/blades/widgets/widget_util.h"
#include "app/blades/blades_host.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/event_classes.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_grid.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// Black stands first and the values are distinct, so a colour matches one swatch at most. The
// length of 18 is repeated in ColourPicker_create's arrays and loops and has to change with them.
const int32_t ColourPicker_fixedPalette[18] = {0x000000, 0xFFFFFF, 0xD8D8D8, 0x808080, 0xEEECE1, 0x1F497D,
                                               0x0070C0, 0xC0504D, 0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646,
                                               0xFF0000, 0xFFFF00, 0xDBE5F1, 0xF2DCDB, 0xEBF1DD, 0x00B050};

namespace {

// Lets the entry points report a bad call even when the picker itself is the null argument.
UE2Error *cpInvalid(ColourPicker *p, const char *text) {
  return Blades_error(p != nullptr ? p->application : nullptr, text);
}

// Switches a swatch's frame between its normal and pressed look. The local background is destroyed
// whether or not it could be set.
UE2Error *cpFrameBackground(ColourPicker *p, ColourSwatch *s, bool selected) {
  UE2Background *background = nullptr;
  UE2Error *e = UE2Background_create(
      p->application, selected ? "blade-properties-colour-pressedBackground" : "blade-properties-colourBackground",
      &background);
  if (e == nullptr) e = UE2Image_setBackground(s->frame, background);
  UE2Background_destroy(background);
  return e;
}

// Moves the highlight to the first swatch with this colour and kind. When none matches, the old
// highlight is still removed and nothing is selected, while selectedColour keeps its last value.
UE2Error *cpSelect(ColourPicker *p, int32_t colour, int32_t kind) {
  UE2Error *e = nullptr;
  if (p->selectedIndex >= 0 && p->selectedIndex < p->count) {
    // Comparing colours alone is enough here: the transparent swatch holds -1, which no 24-bit
    // colour equals.
    if (p->swatches[p->selectedIndex].colour == colour) return nullptr;
    e = cpFrameBackground(p, &p->swatches[p->selectedIndex], false);
  }
  // Cleared before the search, so a failure or a missing colour can't leave the index on a swatch
  // whose frame was already reset.
  p->selectedIndex = -1;
  for (int32_t i = 0; e == nullptr && i < p->count; i++) {
    ColourSwatch *s = &p->swatches[i];
    // The kind has to match too, because empty cells carry colour 0 and would otherwise pass for
    // black.
    if (s->kind != kind || s->colour != colour) continue;
    p->selectedIndex = i;
    p->selectedColour = colour;
    e = cpFrameBackground(p, s, true);
    break;
  }
  return e;
}


// Clears the record after destroying its parts, so no stale pointers remain in it.
void cpDestroySwatch(ColourSwatch *s) {
  UE2Image_destroy(s->frame);
  UE2Image_destroy(s->colourImage);
  UE2Panel_destroy(s->cell);
  *s = {};
}

// Builds the swatch in a local and appends it only once its cell is in the grid. The count
// therefore never covers a half-built entry, and a failure needs to destroy only the local.
UE2Error *cpAddSwatch(ColourPicker *p, int32_t colour, int32_t kind) {
  // Doubling relies on a starting capacity above zero. From 5 it goes to 10 and then 20, which
  // holds the 18 entries.
  if (p->count == p->capacity) {
    int32_t capacity = p->capacity * 2;
    ColourSwatch *grown = (ColourSwatch *)Pal_Mem_realloc(p->swatches, (size_t)capacity * sizeof(ColourSwatch));
    // A failed realloc leaves the old block valid and still owned by the picker, so
    // ColourPicker_destroy can free it.
    if (grown == nullptr) return Widget_memoryError(p->application, "addGridOption realloc failed");
    p->swatches = grown;
    p->capacity = capacity;
  }
  ColourSwatch s = {};
  s.colour = colour;
  s.kind = kind;
  int32_t w = 0, h = 0;
  UE2Error *e = UE2Panel_create(p->application, nullptr, 0, 0, 0, &s.cell);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(s.cell), nullptr);
  if (e == nullptr) e = UE2Control_setBorder(UE2Control_from(s.cell), nullptr);
  if (e == nullptr)
    e = UE2Image_create(p->application, kind == ColourSwatch_Transparent ? "blade-properties-transparent" : nullptr,
                        0, 0, 0, &s.colourImage);
  if (e == nullptr) e = UE2Image_create(p->application, "blade-properties-colour", 0, 0, 0, &s.frame);
  if (e == nullptr) e = UE2Image_getDimensions(s.frame, &w, &h);
  if (e == nullptr && kind == ColourSwatch_Colour) e = UE2Image_setBackgroundProperties(s.colourImage, 1, colour, 0);
  // An empty cell gets neither images nor a mouse handler, but it is still sized and added to the
  // grid below, so it holds its place and the swatches after it don't move up.
  if (e == nullptr && kind != ColourSwatch_Empty) {
    // The colour fills two thirds of the frame and is centred: a frame 30 wide gives 20, placed at
    // 5.
    uint32_t iw = (uint32_t)w * 2 / 3, ih = (uint32_t)h * 2 / 3;
    e = UE2Panel_addControl(s.cell, UE2Control_from(s.colourImage));
    if (e == nullptr) e = UE2Panel_addControl(s.cell, UE2Control_from(s.frame));
    if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s.colourImage), (int32_t)iw, (int32_t)ih);
    if (e == nullptr) e = UE2Control_setPosition(UE2Control_from(s.colourImage), (w - (int32_t)iw) / 2, (h - (int32_t)ih) / 2);
    // The handler gets the picker rather than the swatch, because the swatch is a local here and
    // its copy in the array moves when the array grows.
    if (e == nullptr) e = UE2Panel_setOnMouseHandler(s.cell, ColourPicker_onMouse, p, 12);
  }
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(s.cell), w, h);
  if (e == nullptr) e = UE2Panel_addControl(&p->grid->panel, UE2Control_from(s.cell));
  if (e != nullptr) {
    cpDestroySwatch(&s);
    return e;
  }
  p->swatches[p->count++] = s;
  return nullptr;
}

// The size of the swatch frame and of the margin panel, measured afresh.
UE2Error *cpMeasure(ColourPicker *p, int32_t *sw, int32_t *sh, int32_t *mw, int32_t *mh) {
  UE2Image *frame = nullptr;
  UE2Panel *margin = nullptr;
  UE2Error *e = UE2Image_create(p->application, "blade-properties-colour", 0, 0, 0, &frame);
  if (e == nullptr) e = UE2Image_getDimensions(frame, sw, sh);
  // The narrow flag takes effect here alone, by choosing which panel supplies the margins.
  if (e == nullptr)
    e = UE2Panel_create(p->application, p->narrow ? "panel.colourMarginNarrow" : "panel.colourMargin", 0, 0, 0,
                        &margin);
  if (e == nullptr) e = UE2Control_getDimensions(UE2Control_from(margin), mw, mh);
  UE2Panel_destroy(margin);
  UE2Image_destroy(frame);
  return e;
}

} // namespace

// Finds the swatch by its cell, then acts on the kind: 4 shows the press effect, 8 removes it and
// may choose the colour. Errors are reported on the spot, since a void handler can't return them.
void ColourPicker_onMouse(uintptr_t, uintptr_t control, uintptr_t kind, uintptr_t event, void *data) {
  ColourPicker *p = (ColourPicker *)data;
  if (p == nullptr) return;
  ColourSwatch *s = nullptr;
  for (int32_t i = 0; i < p->count; i++)
    if (UE2Control_from(p->swatches[i].cell) == (UE2Control *)control) s = &p->swatches[i];
  if (s == nullptr) return;
  if (kind == 4) {
    BladesHost *record = Blades_hostOf(p->application);
    UE2Error_report(
        UE2Control_applyEffect(UE2Control_from(s->cell), record != nullptr ? record->pressEffect : nullptr));
    return;
  }
  if (kind != 8) return;
  UE2Error_report(UE2Control_applyEffect(UE2Control_from(s->cell), nullptr));
  // The press effect is already gone by now, so an event without pointer data ends the press
  // without choosing a colour.
  if (event == 0) return;
  const ControlEvent_Pointer *pt = (const ControlEvent_Pointer *)event;
  int32_t hit = 0;
  // The tested point is the sum of two pairs of words: 100, 50, 5, 6 gives (105, 56). If it falls
  // outside the cell, nothing is chosen.
  UE2Error *e = UE2Control_hitTest(UE2Control_from(s->cell), pt->words[0] + pt->words[2], pt->words[1] + pt->words[3], &hit);
  if (e != nullptr || !hit) {
    UE2Error_report(e);
    return;
  }
  int32_t colour = s->colour, swatchKind = s->kind;
  // A failure to redraw the highlight is reported but doesn't stop the colour from being applied.
  UE2Error_report(cpSelect(p, colour, swatchKind));
  // The longest name and value, "background-color" and "transparent", take 27 characters, leaving
  // 13 for punctuation and the terminator.
  char declaration[40];
  if (ColourPicker_declaration(declaration, sizeof declaration, p->target, colour, swatchKind) > 0)
    UE2Error_report(FormatStyle_apply(p->application, declaration));
  // Called last, and the picker isn't touched afterwards. It runs even when the style could not be
  // applied.
  if (p->handler != nullptr) p->handler(p, colour, p->userData);
}

// Each entry is a '#', hex digits and a closing blank. "#1f497d #ffffff " gives two colours;
// without the final blank the second isn't counted. Text between a blank and the next '#' is
// skipped.
int32_t ColourPicker_parsePalette(const char *reply, int32_t *colours, int32_t max) {
  if (reply == nullptr || colours == nullptr) return 0;
  int32_t n = 0;
  const char *p = reply;
  while (n < max) {
    const char *hash = UE2String_findChar(p, '#');
    if (hash == nullptr) break;
    const char *blank = UE2String_findChar(hash, ' ');
    if (blank == nullptr) break;
    char *end = nullptr;
    long value = UE2String_toLong(hash + 1, &end, 16);
    // Only the 24 bits of a colour; a negative entry is no colour.
    if (end == hash + 1 || value < 0) break;
    // Digits above the low six are dropped: 11f497d becomes 0x1F497D.
    colours[n++] = (int32_t)(value & 0xFFFFFF);
    p = blank + 1;
  }
  return n;
}

// The kind decides transparency, not the colour: -1 passed as an ordinary colour would be written
// as #ffffff. The buffer is emptied first, and a missing or zero-sized one gives -1.
int ColourPicker_declaration(char *out, int size, int32_t target, int32_t colour, int32_t kind) {
  if (out == nullptr || size <= 0) return -1;
  out[0] = 0;
  if (kind == ColourSwatch_Transparent)
    return FormatStyle_declare(out, (size_t)size, target == ColourPicker_Background ? "background-color" : "fill-color",
                               "transparent");
  const char *name = target == ColourPicker_Text         ? "color"
                     : target == ColourPicker_Background ? "background-color"
                     : target == ColourPicker_Line       ? "line-color"
                                                         : "fill-color";
  // Exactly room for '#', six digits and the terminator. The 24-bit mask keeps the number to six
  // digits, and the padding keeps leading zeros, so 0x00B050 becomes "#00b050".
  char value[8];
  UE2String_snprintf(value, sizeof value, "#%0*x", 6, (unsigned)(colour & 0xFFFFFF));
  return FormatStyle_declare(out, (size_t)size, name, value);
}

UE2Error *ColourPicker_create(UE2Application *application, int32_t target, int32_t narrow,
                              ColourPicker_Handler handler, void *userData, ColourPicker **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return Blades_error(application, "ColourPicker_create invalid params");
  ColourPicker *p = (ColourPicker *)Pal_Mem_calloc(1, sizeof(ColourPicker));
  if (p != nullptr) p->swatches = (ColourSwatch *)Pal_Mem_calloc(5, sizeof(ColourSwatch));
  if (p == nullptr || p->swatches == nullptr) {
    Pal_Mem_free(p);
    return Widget_memoryError(application, "ColourPicker_create calloc failed");
  }
  p->application = application;
  p->handler = handler;
  p->userData = userData;
  p->capacity = 5;
  // Zeroed memory would mean that swatch 0 is selected, so "none" has to be set explicitly.
  p->selectedIndex = -1;
  p->target = target;
  p->narrow = narrow;
  UE2Error *e = UE2Grid_create(application, nullptr, 0, 0, 0, &p->grid);
  if (e == nullptr) e = UE2Grid_setType(p->grid, 12290);
  if (e == nullptr) e = UE2Control_setBorder(UE2Control_from(p->grid), nullptr);
  if (e == nullptr) e = UE2Control_setBackground(UE2Control_from(p->grid), nullptr);
  int32_t colours[18];
  int32_t kinds[18];
  int32_t entries = 0;
  if (e == nullptr && (target == ColourPicker_Text || target == ColourPicker_Line)) {
    for (int32_t i = 0; i < 18; i++) colours[i] = ColourPicker_fixedPalette[i], kinds[i] = ColourSwatch_Colour;
    entries = 18;
  } else if (e == nullptr) {
    char *reply = nullptr;
    e = FormatStyle_query(application, "-kelda-bg-colors", &reply);
    // A null or empty reply leaves no entries, and the picker is still created successfully, with
    // a count of 0.
    if (e == nullptr && reply != nullptr && reply[0] != 0) {
      // The limit of 17 keeps the last slot for the transparent swatch. With three colours, slots
      // 0 to 2 are filled, 3 to 16 are empty and 17 is transparent.
      int32_t n = ColourPicker_parsePalette(reply, colours, 17);
      for (int32_t i = 0; i < 17; i++) {
        if (i >= n) colours[i] = 0;
        kinds[i] = i < n ? ColourSwatch_Colour : ColourSwatch_Empty;
      }
      colours[17] = -1, kinds[17] = ColourSwatch_Transparent;
      entries = 18;
    }
    UE2Mem_free(reply);
  }
  for (int32_t i = 0; e == nullptr && i < entries; i++) e = cpAddSwatch(p, colours[i], kinds[i]);
  if (e != nullptr) {
    // Destroys the swatches added so far along with the grid. The error that stopped the build is
    // the one returned.
    UE2Error_report(ColourPicker_destroy(p));
    return e;
  }
  *out = p;
  return nullptr;
}

// Shows the colour found in a style text without applying anything. A null style makes the picker
// query the document itself; that reply is freed here, while a text passed in stays the caller's.
UE2Error *ColourPicker_setControls(ColourPicker *p, const char *style) {
  if (p == nullptr) return cpInvalid(p, "ColourPicker_setControls invalid params");
  // The target indexes the four names below, whose order must follow the target constants.
  if (p->target < 0 || p->target > 3) return nullptr;
  static const char *const names[4] = {"color", "background-color", "line-color", "fill-color"};
  char *owned = nullptr;
  const char *text = style;
  if (text == nullptr) {
    UE2Error *e = FormatStyle_query(p->application, p->target < 2 ? "color,background-color" : "fill-color,line-color",
                                    &owned);
    if (e != nullptr) return e;
    text = owned;
  }
  int32_t colour = 0;
  UE2Error *e;
  // A result of 0 means the colour was read. Otherwise background and fill fall back to the
  // transparent swatch, and text and line to black.
  if (FormatStyle_readColour(text, names[p->target], &colour) == 0)
    e = cpSelect(p, colour, ColourSwatch_Colour);
  else if (p->target == ColourPicker_Background || p->target == ColourPicker_Fill)
    e = cpSelect(p, -1, ColourSwatch_Transparent);
  else
    e = cpSelect(p, 0, ColourSwatch_Colour);
  UE2Mem_free(owned);
  return e;
}

// Counts grid cells, including empty ones and the transparent swatch.
UE2Error *ColourPicker_getNumberOfColour(ColourPicker *p, int32_t *out) {
  if (p == nullptr || out == nullptr) return cpInvalid(p, "ColourPicker_getNumberOfColour invalid params");
  *out = p->count;
  return nullptr;
}

UE2Error *ColourPicker_getControl(ColourPicker *p, UE2Control **out) {
  if (p == nullptr || out == nullptr) return cpInvalid(p, "ColourPicker_getControl invalid params");
  *out = UE2Control_from(p->grid);
  return nullptr;
}

UE2Error *ColourPicker_addToPanel(UE2Panel *panel, ColourPicker *p) {
  if (panel == nullptr || p == nullptr) return cpInvalid(p, "ColourPicker_addToPanel invalid params");
  return UE2Panel_addControl(panel, UE2Control_from(p->grid));
}

// A later ColourPicker_setDimensions replaces x with its own centring offset and shifts y from the
// value set here.
UE2Error *ColourPicker_setPosition(ColourPicker *p, int32_t x, int32_t y) {
  if (p == nullptr) return cpInvalid(p, "ColourPicker_setPosition invalid params");
  return UE2Control_setPosition(UE2Control_from(p->grid), x, y);
}

UE2Error *ColourPicker_getDimensions(ColourPicker *p, int32_t *width, int32_t *height) {
  if (p == nullptr || width == nullptr || height == nullptr)
    return cpInvalid(p, "ColourPicker_getDimensions invalid params");
  return UE2Control_getDimensions(UE2Control_from(p->grid), width, height);
}

// Margins lie only between columns: six swatches of 30 with margins of 4 need 180 + 20 = 200.
UE2Error *ColourPicker_getWidthForColumns(ColourPicker *p, int32_t columns, int32_t *width) {
  if (p == nullptr || width == nullptr) return cpInvalid(p, "ColourPicker_getWidthForColumns invalid params");
  int32_t sw = 0, sh = 0, mw = 0, mh = 0;
  UE2Error *e = cpMeasure(p, &sw, &sh, &mw, &mh);
  if (e == nullptr) *width = columns * sw + (columns - 1) * mw;
  return e;
}

UE2Error *ColourPicker_getRowsForWidth(ColourPicker *p, int32_t width, int32_t *rows) {
  if (p == nullptr || rows == nullptr) return cpInvalid(p, "getRowsForWidth invalid params");
  *rows = 0;
  if (p->count == 0) return nullptr;
  int32_t sw = 0, sh = 0, mw = 0, mh = 0;
  UE2Error *e = cpMeasure(p, &sw, &sh, &mw, &mh);
  if (e != nullptr) return e;
  // A swatch and margin of no width fit any number of columns: one row.
  int32_t pitch = mw + sw;
  // One margin is added to the width because the last column has none. With swatches of 30 and
  // margins of 4, a width of 200 gives 204 / 34 = 6 columns, while 199 gives 5.
  int32_t columns = pitch > 0 ? (width + mw) / pitch : p->count;
  // A width too small for one swatch still counts as one column, which also keeps the division
  // below from dividing by zero.
  if (columns < 1) columns = 1;
  *rows = (p->count + columns - 1) / columns;
  return nullptr;
}

UE2Error *ColourPicker_setDimensions(ColourPicker *p, int32_t width, int32_t height) {
  if (p == nullptr) return cpInvalid(p, "ColourPicker_setDimensions invalid params");
  if (p->count == 0) return nullptr;
  int32_t rows = 0;
  UE2Error *e = ColourPicker_getRowsForWidth(p, width, &rows);
  if (e != nullptr) return e;
  // Working back from the rows evens out the grid. If eight columns would fit, 18 swatches need 3
  // rows, and 3 rows need just 6 columns, so the result is 6 by 3 instead of 8, 8 and 2.
  int32_t columns = rows > 0 ? (p->count + rows - 1) / rows : 1;
  p->rows = rows;
  // Whole-pixel cells can leave a remainder: 200 over 6 columns gives 33 each, 198 in total, and
  // the grid is then moved right by 1 to centre it.
  int32_t cellW = width / columns, cellH = rows > 0 ? height / rows : height;
  int32_t x = 0, y = 0;
  e = UE2Grid_setCellSize(p->grid, cellW, cellH);
  if (e == nullptr) e = UE2Grid_setColumnCount(p->grid, columns);
  if (e == nullptr) e = UE2Grid_setRowCount(p->grid, rows);
  if (e == nullptr) e = UE2Control_setDimensions(UE2Control_from(p->grid), columns * cellW, rows * cellH);
  if (e == nullptr) e = UE2Control_getPosition(UE2Control_from(p->grid), &x, &y);
  if (e == nullptr)
    e = UE2Control_setPosition(UE2Control_from(p->grid), (width - columns * cellW) / 2, y + (height - rows * cellH) / 2);
  return e;
}

// Derives the height from the rows that fit, with margins only between them: 3 rows of 30 with
// margins of 4 make 98. An empty picker has 0 rows and is left as it is.
UE2Error *ColourPicker_setWidth(ColourPicker *p, int32_t width) {
  if (p == nullptr) return cpInvalid(p, "ColourPicker_setWidth invalid params");
  int32_t sw = 0, sh = 0, mw = 0, mh = 0, rows = 0;
  UE2Error *e = cpMeasure(p, &sw, &sh, &mw, &mh);
  if (e == nullptr) e = ColourPicker_getRowsForWidth(p, width, &rows);
  if (e != nullptr || rows == 0) return e;
  return ColourPicker_setDimensions(p, width, rows * (sh + mh) - mh);
}

UE2Error *ColourPicker_destroy(ColourPicker *p) {
  if (p == nullptr) return nullptr;
  {
    // The inner block ends the hold's life before the picker is freed, and keeps it in place while
    // the swatches and then their grid are destroyed.
    Blades_RedrawHold hold(p->application);
    for (int32_t i = 0; i < p->count; i++) cpDestroySwatch(&p->swatches[i]);
    Pal_Mem_free(p->swatches);
    UE2Grid_destroy(p->grid);
  }
  Pal_Mem_free(p);
  return nullptr;
}
