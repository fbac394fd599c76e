// The resource control reader: entities into control definitions, and
// definitions into controls.
#include "ui/component/rscctrl.h"

#include <stdarg.h>
#include <stdio.h>

#include "libraries/core/screen_db.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/component/control_calls.h"

namespace {

// Kind codes of the entities.
enum {
  // The kind codes fill the low byte of the kind word, below the section bits. Controls start at
  // Kind_Button, and isControl relies on that order; a new control kind must not be smaller.
  Kind_Resource = 2,
  Kind_Animation = 4,
  Kind_Effect = 8,
  Kind_Button = 0x10,
  Kind_Checkbox = 0x30,
  Kind_Grid = 0x40,
  Kind_Image = 0x50,
  Kind_Label = 0x60,
  Kind_Mathpath = 0x80,
  Kind_Panel = 0x90,
  Kind_Radiobutton = 0xA0,
  Kind_Slider = 0xB0,
  Kind_Textfield = 0xC0,
  Kind_Window = 0xD0
};

// An id of 0 marks an entity that creates no control, so create refuses it. container decides
// whether children may be added and whether the panel slots, update among them, are called.
struct Entity {
  const char *name;
  int32_t kind;
  InterfaceID id;
  bool container;
};

// load lists the same names for the PDI parser, so a new entity must be added in both places.
// Names and kinds are each unique here, and the lookups return the first match.
const Entity Entities[] = {
    {"resource", Kind_Resource, 0, false},        {"animation", Kind_Animation, 0, false},
    {"effect", Kind_Effect, 0, false},            {"button", Kind_Button, 0x1060001, false},
    {"checkbox", Kind_Checkbox, 0x1060005, false}, {"grid", Kind_Grid, 0x106000F, true},
    {"image", Kind_Image, 0x1060007, false},       {"label", Kind_Label, 0x1060009, false},
    {"mathpath", Kind_Mathpath, 0x1060010, true},  {"panel", Kind_Panel, 0x1060011, true},
    {"window", Kind_Window, 0x1060019, true},      {"radiobutton", Kind_Radiobutton, 0x1060012, false},
    {"slider", Kind_Slider, 0x1060017, true},      {"textfield", Kind_Textfield, 0x1060018, false}};

// Masks off the section bits first: 0x1090, a panel with a background section, still finds the
// panel entry. Null when the low byte matches no entry.
const Entity *entityOfKind(int32_t kind) {
  for (const Entity &e : Entities)
    if (e.kind == (kind & 0xFF)) return &e;
  return nullptr;
}

bool isContainer(int32_t kind) {
  const Entity *e = entityOfKind(kind);
  return e != nullptr && e->container;
}

bool isControl(int32_t kind) { return (kind & 0xFF) >= Kind_Button; }

int compare(const char *a, const char *b) { return Ustring_strcasecmp(a, b); }

void release(IUnknownBaseClass *object) {
  if (object != nullptr) ((IUnknown_Methods *)object->methodTable)->release(object);
}

// A step's error: released at once; true when there was one.
bool failed(IErrorClass *error) {
  // Because the error is consumed here, a call whose result is not used is how a setting's failure
  // is ignored, as for the grid type and the password mode.
  if (error == nullptr) return false;
  release((IUnknownBaseClass *)error);
  return true;
}

// Design-unit values are clamped here, well inside 32 bits.
const int64_t UnitLimit = 0x3FFFFFFF;

// Section bits of the kind word.
enum : int32_t {
  // Each section's record ORs its bit into the kind word. The bits start at 0x1000, clear of the
  // kind code in the low byte.
  Section_Background = 0x1000,
  Section_Border = 0x2000,
  Section_Constraint = 0x4000,
  Section_Container = 0x8000,
  Section_Display = 0x10000,
  Section_Font = 0x20000,
  Section_Interact = 0x40000,
  Section_Property = 0x80000,
  Section_Textparams = 0x100000,
  Section_Transform = 0x200000
};

// Given-flag codes: the group in the top four bits, the bit below.
constexpr uint32_t G0(uint32_t bit) { return bit; }
// G1(0x80) is 0x10000080: the top four bits pick given[1] and the rest is the mask 0x80. given and
// Rscctrl_scanDecode take the code apart the same way.
constexpr uint32_t G1(uint32_t bit) { return 1u << 28 | bit; }
constexpr uint32_t G2(uint32_t bit) { return 2u << 28 | bit; }
constexpr uint32_t G3(uint32_t bit) { return 3u << 28 | bit; }

enum { MaxConstraints = 4, MaxPoints = 32 };

} // namespace

// Serves both a control's font section and the resource's default font. The 80 bytes of name match
// the 79 characters and terminator that word writes.
struct Rscctrl_FontValues {
  int32_t size, style, weight;
  char name[80];
};

// Mode 0 adds value as it is, mode 1 adds it as a percentage, and another mode removes the
// constraints of that kind without using value.
struct Rscctrl_ConstraintValues {
  int32_t kind, mode, value;
};

namespace {

// The definition of one control entity while it is read.
} // namespace

// newDefinition fills in the defaults, the frame parameters and records overwrite them, and create
// turns the result into a control. given records which settings appeared, since a default and a
// given value can be the same number.
struct Rscctrl_Definition {
  int32_t kind;
  // In group 0 the low nine bits belong to the frame and the bits from 0x10000 up depend on the
  // kind: 0x20000 is autosize for a label, state for a checkbox and line for a text field.
  uint32_t given[4];
  int32_t id;
  char style[80];
  int32_t x, y, width, height;
  int32_t alpha;
  // Bit 1 corrects the aspect ratio, with 2 choosing which axis stays at 100; 4 takes the width
  // and 8 the height from the background image.
  int32_t adjust;
  int32_t originX, originY;
  int32_t scaleX, scaleY;
  // The far edge rather than a size: adjust subtracts the position from it when no size is set.
  int32_t extentX, extentY;
  int32_t visible, enabled;
  char text[256];
  // Kind settings.
  int32_t autosize;
  int32_t state, checkAlignment;
  int32_t line, cursor, multiline, wrapping, editMode, password;
  int32_t margins[4]; // text field and grid
  int32_t gridType, cellWidth, cellHeight, rows, columns, highlight, velocityLimit, deceleration;
  int32_t separationX, separationY;
  int32_t decodeMode, subsample[3], thumbnail;
  int32_t pathType, range[2], depth[2]; // range: math path and slider
  int32_t value, step, snap;
  // Filled from the front; a negative coordinate ends the list.
  int32_t points[MaxPoints][2];
  int32_t pointCount;
  // Sections.
  char image[256];
  int32_t backgroundColour, backgroundAlpha, tint, backgroundStyle, orientation, shared,
      backgroundAutosize, tile[2], patchLR[2], patchTB[2];
  int32_t borderColour, borderThickness, borderAlpha;
  Rscctrl_ConstraintValues constraints[MaxConstraints];
  int32_t constraintCount;
  int32_t caching, focusMode;
  Rscctrl_FontValues font;
  int32_t focusIndex, accelerator, interactionStyle, dragSupport;
  int32_t textColour, textAlpha, textAlignment, textTruncation;
  int32_t transformScale, transformOriginX, transformOriginY, rotation;
  int32_t properties[128];
  bool propertyGiven[128];
  bool failed; // a string lookup failed: the entity ends
  IUnknownBaseClass *control; // one reference
};

namespace {

// Reads "%d" or "%d,%d" etc. into outputs; false when not every output was
// read (those read keep their values).
bool numbers(const char *text, int count, int32_t *a, int32_t *b = nullptr, int32_t *c = nullptr,
             int32_t *d = nullptr) {
  // Reads from the front: "10, -20" with a count of 2 gives 10 and -20, and what follows the last
  // number is ignored, so "12px" gives 12. Each output is written as soon as its number is read.
  int32_t *outs[4] = {a, b, c, d};
  const char *p = text;
  for (int i = 0; i < count; i++) {
    while (*p == ' ' || *p == '\t') p++;
    bool negative = *p == '-';
    if (negative || *p == '+') p++;
    if (!(*p >= '0' && *p <= '9')) return false;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
      v = v * 10 + (*p++ - '0');
      // Lets 2147483648 through to the range test made after the sign is applied, and keeps v far
      // from overflowing 64 bits.
      if (v > 0x7FFFFFFFLL + 1) return false; // out of range
    }
    v = negative ? -v : v;
    // The most negative value has no positive counterpart: refused.
    if (v < -0x7FFFFFFFLL || v > 0x7FFFFFFFLL) return false;
    *outs[i] = (int32_t)v;
    while (*p == ' ' || *p == '\t') p++;
    if (i + 1 < count) {
      if (*p != ',') return false;
      p++;
    }
  }
  return true;
}

// One word of up to 79 characters.
void word(const char *text, char *out) {
  // Cuts at 79 so that the terminator still fits an 80-byte buffer. A blank text gives an empty
  // word.
  int n = 0;
  while (*text == ' ' || *text == '\t') text++;
  while (text[n] != '\0' && text[n] != ' ' && text[n] != '\t' && n < 79) {
    out[n] = text[n];
    n++;
  }
  out[n] = '\0';
}

struct Units {
  int64_t designW, designH, inputW, inputH, num, den;
};

Units units(Rscctrl *r) {
  Units u = {r->designWidth, r->designHeight, r->inputWidth, r->inputHeight, r->unitNumerator,
             r->unitDenominator};
  return u;
}

// A design-unit value on one axis: a negative -v is v scaled from the
// design screen to the input area (and from millimetres); sums are wide and
// the result is clamped.
int32_t convert(Rscctrl *r, int32_t v, bool vertical) {
  // Values of 0 or more pass through unchanged; the negative sign is what marks design units.
  if (v >= 0) return v;
  // Widened before negating, since the most negative int32 has no positive counterpart. The
  // 128-bit type holds the product of value, unit and screen size.
  __int128 value = -(int64_t)v;
  Units u = units(r);
  int64_t design = vertical ? u.designH : u.designW, input = vertical ? u.inputH : u.inputW;
  // With equal screens, numerator 1270 and denominator 254, -100 becomes 100 * 1270 / 254 = 500.
  // If a unit or screen size is not positive, the scaling is left out and -100 gives 100.
  if (u.num > 0 && u.den > 0 && design > 0 && input > 0)
    value = value * u.num * design / ((__int128)u.den * input);
  if (value > UnitLimit) value = UnitLimit;
  return (int32_t)value;
}

/* ---- building ----------------------------------------------------------------------------- */

int pop(Rscctrl *r);

int update(IUnknownBaseClass *control, int32_t kind) {
  if (isContainer(kind) && failed(IControl_call(control, IControlPanel_Slot_update))) return 0;
  return 1;
}

bool given(const Rscctrl_Definition *d, uint32_t code) { return (d->given[code >> 28] & (code & 0x0FFFFFFF)) != 0; }

bool showsText(int32_t kind) {
  kind &= 0xFF;
  return kind == Kind_Button || kind == Kind_Label || kind == Kind_Checkbox || kind == Kind_Radiobutton ||
         kind == Kind_Textfield;
}

// The size of the control's background image through w and h; an error
// code, or 0.
int imageSize(IUnknownBaseClass *c, int32_t *w, int32_t *h) {
  IUnknownBaseClass *background = nullptr;
  if (failed(IControl_callGetObject(c, IControlBase_Slot_getBackground, &background))) return 8;
  IUnknownBaseClass *image = IControl_callMake(background, IBackground_Slot_getImage);
  release(background);
  if (image == nullptr) return 8;
  int rc = failed(IControl_callGetPair(image, IBitmap_Slot_getDimensions, w, h)) ? 8 : 0;
  release(image);
  return rc;
}

// Design units, the background image's size, the aspect correction and the
// extents. False when the image size could not be read (every step still
// runs).
bool adjust(Rscctrl *r, Rscctrl_Definition *d) {
  // Converted first, because the extent step at the end subtracts the converted position.
  d->x = convert(r, d->x, false);
  d->width = convert(r, d->width, false);
  d->y = convert(r, d->y, true);
  d->height = convert(r, d->height, true);
  // A probe of 100 design units per axis. Different results mean that design units are not square
  // on this screen.
  int64_t g = convert(r, -100, false), h = convert(r, -100, true);
  bool ok = true;
  // Needs the background image in place, which is why create runs background before adjust.
  if ((d->adjust & 12) && d->control != nullptr) {
    int32_t w = 0, ht = 0;
    if (imageSize(d->control, &w, &ht) != 0) {
      ok = false;
    } else {
      if (d->adjust & 4) d->width = w;
      if (d->adjust & 8) d->height = ht;
    }
  }
  // Without usable sizes there is nothing to correct.
  if ((d->adjust & 1) && g != h && g > 0 && h > 0) {
    // For g = 200 and h = 100 without bit 2, sx is 100 and sy is 50. A height of 60 becomes 60 *
    // 100 / 50 = 120, which the scale of 50 brings back to 60, the size asked for. With bit 2, sx
    // is 200 and sy 100, and the width is halved instead.
    int64_t sx, sy;
    bool small = (d->adjust & 2) ? g < h : h < g;
    if (small) {
      sx = 100;
      sy = 100 * h / g;
    } else {
      sx = 100 * g / h;
      sy = 100;
    }
    // The integer division gives 0 when one probe is over a hundred times the other; the
    // correction is then skipped rather than dividing by 0.
    if (sx > 0 && sy > 0) {
      if (d->originX > 0) d->originX = (int32_t)(d->originX * 100LL / sx);
      if (d->originY > 0) d->originY = (int32_t)(d->originY * 100LL / sy);
      d->width = (int32_t)(d->width * 100LL / sx);
      d->height = (int32_t)(d->height * 100LL / sy);
      d->scaleX = (int32_t)sx;
      d->scaleY = (int32_t)sy;
    }
  }
  // Fills in a size only where it is still 0: an extent of 300 with x at 50 gives a width of 250.
  // It comes after the aspect correction, so that step does not rescale it.
  if (d->given[0] & 4) {
    if (d->width == 0 && d->extentX != 0) d->width = convert(r, d->extentX, false) - d->x;
    if (d->height == 0 && d->extentY != 0) d->height = convert(r, d->extentY, true) - d->y;
  }
  return ok;
}

// The background section: the control's background updated, then the
// element's own settings.
bool background(Rscctrl_Definition *d, IUnknownBaseClass *c) {
  // Without a section, a styled control keeps the background of its style and an unstyled one has
  // its background removed.
  if (!(d->kind & Section_Background)) {
    return d->style[0] != '\0' || !failed(IControl_callObject(c, IControlBase_Slot_setBackground, nullptr));
  }
  if (failed(IControlBase_updateBackground(c, d->backgroundStyle, d->image[0] != '\0' ? d->image : nullptr,
                                           d->backgroundAlpha & 0xFF, d->backgroundColour, d->tint & 0xFF)))
    return false;
  // The mask covers orientation, shared, autosize, tile and both patch settings. One of them being
  // given sets the first four together, so those not given are written as their default of 0.
  if (d->given[1] & 0x7E0) {
    IUnknownBaseClass *e = nullptr;
    if (failed(IControl_callGetObject(c, IControlBase_Slot_getBackground, &e))) return false;
    bool bad = failed(IControl_callInt(e, IBackground_Slot_setShareSource, d->shared)) ||
               failed(IControl_callInt(e, IBackground_Slot_setAutoResize, d->backgroundAutosize)) ||
               failed(IControl_callInt(e, IBackground_Slot_setOrientation, d->orientation)) ||
               failed(IControl_callPair(e, IBackground_Slot_setTileSizes, d->tile[0], d->tile[1]));
    if (!bad && (d->given[1] & 0x600))
      bad = failed(IControl_callFour(e, IBackground_Slot_setPatchMargins, d->patchLR[0], d->patchLR[1],
                                     d->patchTB[1], d->patchTB[0]));
    // The changed element is set back on the control before the local reference is released.
    if (!bad) bad = failed(IControl_callObject(c, IControlBase_Slot_setBackground, e));
    release(e);
    if (bad) return false;
  }
  // Clearing the size keeps create from setting dimensions, unless adjust then takes them from the
  // image or extent. This goes by the setting being present, not by its value.
  if (d->given[1] & 0x80) d->width = d->height = 0;
  return true;
}

// The font section, or else the resource default font, on controls that
// show text.
bool controlFont(Rscctrl *r, Rscctrl_Definition *d, IUnknownBaseClass *c) {
  if (!showsText(d->kind)) return true;
  // Without a font section the resource's default font is set as a whole; with one, just the given
  // values change and the rest of the control's own font stays.
  if (!(d->kind & Section_Font)) {
    return r->defaultFont == nullptr ||
           !failed(IControl_callObject(c, IControlText_Slot_setFont, r->defaultFont));
  }
  IUnknownBaseClass *font = IControl_callMake(c, IControlText_Slot_getFont);
  if (font == nullptr) return true; // a control without a font of its own
  bool bad = (given(d, G2(0x1000)) && failed(IControl_callText(font, IFont_Slot_setName, d->font.name))) ||
             (given(d, G2(0x100)) && failed(IControl_callInt(font, IFont_Slot_setStyle, d->font.style))) ||
             (given(d, G2(0x200)) && failed(IControl_callInt(font, IFont_Slot_setWeight, d->font.weight))) ||
             (given(d, G2(0x800)) &&
              failed(IControl_callInt(font, IFont_Slot_setSize, convert(r, d->font.size, true) & 0xFFFF)));
  if (!bad) bad = failed(IControl_callObject(c, IControlText_Slot_setFont, font));
  release(font);
  return !bad;
}

// Changes just the given values, like controlFont. A kind that shows no text, a missing section or
// a control without text parameters counts as success.
bool textParams(Rscctrl_Definition *d, IUnknownBaseClass *c) {
  if (!showsText(d->kind) || !(d->kind & Section_Textparams)) return true;
  IUnknownBaseClass *e = IControl_callMake(c, IControlText_Slot_getTextParams);
  if (e == nullptr) return true;
  bool bad = (given(d, G2(1)) && failed(IControl_callInt(e, ITextParams_Slot_setColour, d->textColour))) ||
             (given(d, G2(2)) && failed(IControl_callInt(e, ITextParams_Slot_setAlpha, d->textAlpha))) ||
             (given(d, G2(4)) && failed(IControl_callInt(e, ITextParams_Slot_setAlignment, d->textAlignment))) ||
             (given(d, G2(8)) && failed(IControl_callInt(e, ITextParams_Slot_setTruncation, d->textTruncation)));
  if (!bad) bad = failed(IControl_callObject(c, IControlText_Slot_setTextParams, e));
  release(e);
  return !bad;
}

// One setting when given: false when it failed.
bool set1(const Rscctrl_Definition *d, uint32_t code, IUnknownBaseClass *c, int slot, int32_t v) {
  // A setting that was not given succeeds without a call, so these can be chained with && and a
  // chain stops at the first real failure.
  return !given(d, code) || !failed(IControl_callInt(c, slot, v));
}
bool set2(const Rscctrl_Definition *d, uint32_t code, IUnknownBaseClass *c, int slot, int32_t a, int32_t b) {
  return !given(d, code) || !failed(IControl_callPair(c, slot, a, b));
}

// Empty text is not set, so the control keeps whatever text it has.
bool textSetting(const Rscctrl_Definition *d, IUnknownBaseClass *c) {
  return d->text[0] == '\0' || !failed(IControl_callText(c, IControlBase_Slot_setText, d->text));
}

// The settings of the entity's own kind.
bool kindSettings(Rscctrl *r, Rscctrl_Definition *d, IUnknownBaseClass *c) {
  // The low byte alone picks the case, and the bits tested in each must match those the record
  // function of that kind marks.
  switch (d->kind & 0xFF) {
  case Kind_Button:
    return textSetting(d, c);
  case Kind_Checkbox:
  case Kind_Radiobutton:
    return textSetting(d, c) && set1(d, G0(0x20000), c, IControlCheckBox_Slot_setState, d->state) &&
           set1(d, G0(0x40000), c, IControlCheckBox_Slot_setCheckAlignment, d->checkAlignment);
  case Kind_Label:
    return set1(d, G0(0x20000), c, IControlLabel_Slot_setAutoSize, d->autosize > 0) && textSetting(d, c);
  case Kind_Textfield: {
    bool ok = set1(d, G0(0x20000), c, IControlTextField_Slot_setLineNumber, d->line) &&
              set1(d, G0(0x40000), c, IControlTextField_Slot_setCursorPosition, d->cursor) &&
              set1(d, G0(0x80000), c, IControlTextField_Slot_setMultiline, d->multiline) &&
              set1(d, G0(0x100000), c, IControlTextField_Slot_setWrapping, d->wrapping) &&
              set1(d, G0(0x200000), c, IControlTextField_Slot_setEditMode, d->editMode) &&
              (!given(d, G0(0x400000)) ||
               !failed(IControl_callFour(c, IControlTextField_Slot_setMargins, d->margins[0], d->margins[1],
                                         d->margins[2], d->margins[3])));
    if (!ok) return false;
    // The result of failed is unused, so a refused password mode does not stop the build.
    if (given(d, G0(0x800000))) failed(IControl_callInt(c, IControlTextField_Slot_setPasswordMode, d->password));
    return textSetting(d, c);
  }
  case Kind_Grid: {
    // Only the highlight style and the drag margins can fail the build.
    if (given(d, G0(0x100000))) failed(IControl_callInt(c, IControlGrid_Slot_setType, d->gridType));
    if (given(d, G0(0x20000))) {
      failed(IControl_callInt(c, IControlGrid_Slot_setRowCount, d->rows));
      failed(IControl_callInt(c, IControlGrid_Slot_setColumnCount, d->columns));
    }
    if (!set1(d, G0(0x40000), c, IControlGrid_Slot_setHighlightStyle, d->highlight)) return false;
    if (given(d, G0(0x80000)))
      failed(IControl_callPair(c, IControlGrid_Slot_setInertiaConfig, d->velocityLimit, d->deceleration));
    if (given(d, G0(0x200000)) &&
        failed(IControl_callFour(c, IControlGrid_Slot_setDragMargins, d->margins[0], d->margins[1],
                                 d->margins[2], d->margins[3])))
      return false;
    if (given(d, G0(0x10000)))
      failed(IControl_callPair(c, IControlGrid_Slot_setCellSize, convert(r, d->cellWidth, false),
                               convert(r, d->cellHeight, true)));
    if (given(d, G0(0x400000)))
      failed(IControl_callPair(c, IControlGrid_Slot_setCellSeparation, d->separationX, d->separationY));
    return true;
  }
  case Kind_Image: {
    bool ok = set1(d, G0(0x40000), c, IControlImage_Slot_setDecodeMode, d->decodeMode) &&
              (!given(d, G0(0x10000)) ||
               !failed(IControl_callThree(c, IControlImage_Slot_setSubsampleMode, d->subsample[0],
                                          d->subsample[1], d->subsample[2])));
    if (ok && given(d, G0(0x20000))) failed(IControl_callInt(c, IControlImage_Slot_setThumbnailDisplay, d->thumbnail));
    return ok;
  }
  case Kind_Mathpath:
    return set1(d, G0(0x10000), c, IControlMathPath_Slot_setType, d->pathType) &&
           set2(d, G0(0x20000), c, IControlMathPath_Slot_setDisplayRange, d->range[0], d->range[1]) &&
           set2(d, G0(0x40000), c, IControlMathPath_Slot_setDepthProperties, d->depth[0], d->depth[1]);
  case Kind_Slider: {
    // Minimum and maximum share one bit because "range" gives both. The value goes in last, after
    // the range, step, snap and points are in place.
    bool ok = set1(d, G0(0x20000), c, IControlSlider_Slot_setMin, d->range[0]) &&
              set1(d, G0(0x20000), c, IControlSlider_Slot_setMax, d->range[1]) &&
              set1(d, G0(0x40000), c, IControlSlider_Slot_setStep, d->step) &&
              set1(d, G0(0x80000), c, IControlSlider_Slot_setSnap, d->snap);
    // Stops at the first negative coordinate, which is what unused entries and points that could
    // not be read hold.
    if (ok && given(d, G0(0x100000)))
      for (int i = 0; ok && i < MaxPoints && d->points[i][0] >= 0 && d->points[i][1] >= 0; i++)
        ok = !failed(IControl_callPair(c, IControlSlider_Slot_addPoint, d->points[i][0], d->points[i][1]));
    return ok && set1(d, G0(0x10000), c, IControlSlider_Slot_setValue, d->value);
  }
  default:
    return true; // panel and window
  }
}

// Builds the control in a fixed order: the background goes in before adjust, which may read the
// image's size, and adjust before position, scale, size and origin, which use its results. A
// failure returns 0 and leaves the control in d for the caller to release.
int create(Rscctrl *r, Rscctrl_Definition *d) {
  const Entity *e = entityOfKind(d->kind);
  if (e == nullptr || e->id == 0) return 0;
  d->control = IControlMgrClass_createControlIn(r->controlManager, r->runTimeContext, e->id, d->id,
                                                d->style[0] != '\0' ? d->style : nullptr, d->x, d->y);
  IUnknownBaseClass *c = d->control;
  if (c == nullptr || !background(d, c)) return 0;
  if (!adjust(r, d)) return 0;
  if ((d->given[0] & 1) && failed(IControl_callPair(c, IControlBase_Slot_setPosition, d->x, d->y))) return 0;
  // Both default to 100, so the call is made even when adjust corrected nothing.
  if (d->scaleX != 0 && d->scaleY != 0 &&
      failed(IControl_callPair(c, IControlBase_Slot_setScale, d->scaleX, d->scaleY)))
    return 0;
  if ((d->width > 0 || d->height > 0) &&
      failed(IControl_callPair(c, IControlBase_Slot_setDimensions, d->width, d->height)))
    return 0;
  if ((d->originX > 0 || d->originY > 0) &&
      failed(IControl_callPair(c, IControlBase_Slot_setOrigin, d->originX, d->originY)))
    return 0;
  if (d->alpha >= 0 && failed(IControl_callInt(c, IControlBase_Slot_setAlpha, d->alpha & 0xFF))) return 0;
  // Follows the same rule as the background: without a section, a styled control keeps its border
  // and an unstyled one loses it.
  if (d->kind & Section_Border) {
    if (failed(IControl_callFour(c, IControlBase_Slot_updateBorder, d->borderColour, d->borderAlpha & 0xFF,
                                 d->borderThickness, 7)))
      return 0;
  } else if (d->style[0] == '\0' && failed(IControl_callObject(c, IControlBase_Slot_setBorder, nullptr))) {
    return 0;
  }
  // The bit is shared by all constraints, so the count decides how many are applied, in the order
  // of their records.
  if (given(d, G2(0x40000)))
    for (int i = 0; i < d->constraintCount; i++) {
      const Rscctrl_ConstraintValues &k = d->constraints[i];
      IErrorClass *err = k.mode == 0   ? IControl_callPair(c, IControlBase_Slot_addConstraint, k.kind, k.value)
                         : k.mode == 1 ? IControl_callPair(c, IControlBase_Slot_addPercentageConstraint, k.kind, k.value)
                                       : IControl_callInt(c, IControlBase_Slot_removeConstraints, k.kind);
      if (failed(err)) return 0;
    }
  // These slots belong to the panel interface, so other kinds skip them even when a container
  // record was given.
  if (e->container && (!set1(d, G3(0x100000), c, IControlPanel_Slot_setFocusMode, d->focusMode) ||
                       !set1(d, G3(0x200000), c, IControlPanel_Slot_setCaching, d->caching)))
    return 0;
  if (!set1(d, G3(1), c, IControlBase_Slot_setEnabled, d->enabled > 0) ||
      !set1(d, G3(2), c, IControlBase_Slot_setVisible, d->visible > 0))
    return 0;
  if (!controlFont(r, d, c)) return 0;
  if (!set1(d, G3(0x800), c, IControlBase_Slot_setFocusIndex, d->focusIndex) ||
      !set1(d, G3(0x100), c, IControlBase_Slot_setAcceleratorKey, d->accelerator) ||
      !set1(d, G3(0x200), c, IControlBase_Slot_setInteractionStyle, d->interactionStyle) ||
      !set1(d, G3(0x400), c, IControlBase_Slot_setDragSupport, d->dragSupport))
    return 0;
  // The index is the property number, so properties are applied in number order, not in the order
  // of the records.
  for (int i = 0; i < 128; i++)
    if (d->propertyGiven[i] && failed(IControl_callPair(c, IControlBase_Slot_setProperty, i, d->properties[i])))
      return 0;
  if (!textParams(d, c)) return 0;
  // Comes after the scale and origin from the frame, so a transform record overrides them.
  if (!set2(d, G3(0x40000), c, IControlBase_Slot_setScale, d->transformScale, d->transformScale) ||
      !set2(d, G3(0x10000), c, IControlBase_Slot_setOrigin, d->transformOriginX, d->transformOriginY) ||
      !set1(d, G3(0x20000), c, IControlBase_Slot_setRotation, (int16_t)d->rotation))
    return 0;
  return kindSettings(r, d, c) ? 1 : 0;
}

// Takes over the reference in d->control and clears it on every path that gets past the first
// check, so the caller's later release finds null. The stack keeps the root and open containers; a
// finished leaf is released because its parent holds it.
int push(Rscctrl *r, Rscctrl_Definition *d) {
  if (d->control == nullptr) return 0;
  r->lastPushed = 0;
  if (r->stackCount > 0) {
    int top = r->stackCount - 1;
    if (!isContainer(r->stackKinds[top]) ||
        failed(IControl_callObject(r->stack[top], IControlPanel_Slot_addControl, d->control))) {
      release(d->control);
      d->control = nullptr;
      return 0;
    }
  }
  // Whether it is pushed as a container goes by the entity being read (its
  // kind word may carry the kind bits of other records).
  bool container = isContainer(r->kind);
  // The first control is pushed whatever its kind, or a lone button would be released here and
  // Rscctrl_loadControl would have no root to return.
  if (container || r->stackCount == 0) {
    if (r->stackCount >= Rscctrl_StackSize) {
      release(d->control);
      d->control = nullptr;
      return 0;
    }
    r->stack[r->stackCount] = d->control;
    r->stackKinds[r->stackCount] = d->kind;
    // process compares this depth with that of the next entity to tell which entries have closed.
    r->stackLevels[r->stackCount] = r->currentLevel;
    r->stackCount++;
    r->lastPushed = container ? 1 : 0;
  } else {
    release(d->control); // the parent keeps it
  }
  d->control = nullptr;
  return 1;
}

// Removes the top entry before updating it, and drops the reference whether or not the update
// succeeds. Nested containers are updated before the one that holds them because they lie above
// it.
int pop(Rscctrl *r) {
  if (r->stackCount == 0) return 0;
  int top = --r->stackCount;
  IUnknownBaseClass *c = r->stack[top];
  int32_t kind = r->stackKinds[top];
  r->stack[top] = nullptr;
  r->stackKinds[top] = 0;
  r->lastPushed = 0;
  int ok = update(c, kind);
  release(c);
  return ok;
}

/* ---- reading ------------------------------------------------------------------------------- */

struct Buffers {
  char name[Pdi_NameSize], value[256];
  int nameCapacity, valueCapacity;
  // The capacities are passed by pointer and may be changed by a call, so they are restored before
  // the next one.
  void reset() {
    nameCapacity = (int)sizeof name;
    valueCapacity = (int)sizeof value;
  }
};

// The given bit is set before the value is parsed. A pair that breaks off keeps what was read:
// position "10" sets x and leaves y at its default.
void frameParameter(Rscctrl *r, Rscctrl_Definition *d, const char *name, const char *value) {
  if (compare(name, "position") == 0) {
    d->given[0] |= 1;
    numbers(value, 2, &d->x, &d->y);
  } else if (compare(name, "size") == 0) {
    d->given[0] |= 2;
    numbers(value, 2, &d->width, &d->height);
  } else if (compare(name, "extent") == 0) {
    d->given[0] |= 4;
    numbers(value, 2, &d->extentX, &d->extentY);
  } else if (compare(name, "alpha") == 0) {
    d->given[0] |= 8;
    numbers(value, 1, &d->alpha);
  } else if (compare(name, "style") == 0) {
    d->given[0] |= 16;
    word(value, d->style);
  } else if (compare(name, "screen") == 0) {
    d->given[0] |= 32;
    int32_t w = 0, h = 0;
    // A screen size from the resource entity wins. This one does not set designGiven, so it
    // affects unit conversion but not the final scaling in Rscctrl_loadControl.
    if (!r->designGiven && numbers(value, 2, &w, &h)) {
      r->designWidth = w;
      r->designHeight = h;
    }
  } else if (compare(name, "adjust") == 0) {
    d->given[0] |= 64;
    numbers(value, 1, &d->adjust);
  } else if (compare(name, "origin") == 0) {
    d->given[0] |= 128;
    numbers(value, 2, &d->originX, &d->originY);
  } else if (compare(name, "id") == 0) {
    d->given[0] |= 256;
    numbers(value, 1, &d->id);
  } else if (compare(name, "units") == 0 && compare(value, "mm") == 0) {
    Kelda_Screen *s = Kelda_Screen_get(r->context, 0);
    // Resolution times 10 over 254 is the resolution over 25.4, the millimetres in an inch, kept
    // in integers. Without a screen the numerator is 0 and convert leaves the scaling out.
    r->unitNumerator = (int64_t)(s != nullptr ? Kelda_Screen_getResolution(s) : 0) * 10;
    r->unitDenominator = 254;
  }
}

// Calls fn(name, value) for each parameter of the current record.
template <typename Fn> void eachParameter(Pdi *pdi, Fn fn) {
  // The buffers are overwritten by each parameter, so fn must copy what it keeps.
  Buffers p;
  p.reset();
  for (int first = 1; Pdi_property(pdi, first, p.name, &p.nameCapacity, p.value, &p.valueCapacity);
       first = 0, p.reset())
    fn((const char *)p.name, (const char *)p.value);
}

bool is(const char *name, const char *want) { return compare(name, want) == 0; }

// The value reader for one key: marks its given bit and reads the numbers.
void scan(Rscctrl *r, Rscctrl_Definition *d, const char *format, const char *text, uint32_t code,
          int32_t *a, int32_t *b = nullptr, int32_t *c = nullptr, int32_t *e = nullptr) {
  Rscctrl_scanDecode(r, d, format, text, code, a, b, c, e);
}

// A record value copied as the control's text, and the "string" parameter
// looked up when there is no text. False when the lookup fails.
bool stringParameter(Rscctrl *r, Rscctrl_Definition *d, const char *value) {
  // Text already present wins, whether from the record's value or an earlier string number. A
  // value that is not a number, or a reader without a lookup, is passed over; a failed lookup
  // alone ends the entity.
  if (d->text[0] != '\0' || r->stringLookup == nullptr) return true;
  int32_t number = 0;
  const char *text = nullptr;
  if (!numbers(value, 1, &number)) return true;
  int err = r->stringLookup(r->stringData, number, &text);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return false;
  }
  int i = 0;
  // Copied at once, cut at 255 characters, so the definition does not depend on how long the table
  // keeps its string.
  for (; text != nullptr && text[i] != '\0' && i < (int)sizeof d->text - 1; i++) d->text[i] = text[i];
  d->text[i] = '\0';
  return true;
}

void copyText(Rscctrl_Definition *d, const char *value) {
  int n = 0;
  for (; value[n] != '\0' && n < (int)sizeof d->text - 1; n++) d->text[n] = value[n];
  d->text[n] = '\0';
}

// The records of the text controls; each takes the parameters its table
// lists and "string".
int textRecord(Rscctrl *r, Rscctrl_Definition *d, int32_t kind) {
  Pdi *pdi = &r->pdi;
  // Changes nothing when the record matches its entity: a label record in a label entity gives
  // 0x60 | 0x60.
  d->kind |= kind;
  // Runs before the parameters, so a record with its own text makes stringParameter skip the
  // lookup.
  copyText(d, r->recordValue);
  bool ok = true;
  eachParameter(pdi, [&](const char *n, const char *v) {
    if (is(n, "string")) ok = ok && stringParameter(r, d, v);
    else if (kind == Kind_Label && is(n, "autosize")) scan(r, d, "%d", v, G0(0x20000), &d->autosize);
    else if ((kind == Kind_Checkbox || kind == Kind_Radiobutton) && is(n, "state"))
      scan(r, d, "%d", v, G0(0x20000), &d->state);
    else if ((kind == Kind_Checkbox || kind == Kind_Radiobutton) && is(n, "alignment"))
      scan(r, d, "%d", v, G0(0x40000), &d->checkAlignment);
    else if (kind == Kind_Textfield) {
      if (is(n, "line")) scan(r, d, "%d", v, G0(0x20000), &d->line);
      else if (is(n, "cursor")) scan(r, d, "%d", v, G0(0x40000), &d->cursor);
      else if (is(n, "multiline")) scan(r, d, "%d", v, G0(0x80000), &d->multiline);
      else if (is(n, "wrapping")) scan(r, d, "%d", v, G0(0x100000), &d->wrapping);
      else if (is(n, "editmode")) scan(r, d, "%d", v, G0(0x200000), &d->editMode);
      else if (is(n, "margins"))
        scan(r, d, "%d,%d,%d,%d", v, G0(0x400000), &d->margins[0], &d->margins[1], &d->margins[2], &d->margins[3]);
      else if (is(n, "password")) scan(r, d, "%d", v, G0(0x800000), &d->password);
    }
  });
  return ok ? 1 : 0;
}

void gridRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Kind_Grid;
  scan(r, d, "%d", r->recordValue, G0(0x100000), &d->gridType);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "cellsize")) scan(r, d, "%d,%d", v, G0(0x10000), &d->cellWidth, &d->cellHeight);
    else if (is(n, "order")) scan(r, d, "%d,%d", v, G0(0x20000), &d->rows, &d->columns);
    else if (is(n, "highlight")) scan(r, d, "%d", v, G0(0x40000), &d->highlight);
    else if (is(n, "inertia")) scan(r, d, "%d,%d", v, G0(0x80000), &d->velocityLimit, &d->deceleration);
    else if (is(n, "margins"))
      scan(r, d, "%d,%d,%d,%d", v, G0(0x200000), &d->margins[0], &d->margins[1], &d->margins[2], &d->margins[3]);
    else if (is(n, "cellseparation")) scan(r, d, "%d,%d", v, G0(0x400000), &d->separationX, &d->separationY);
  });
}

void imageRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Kind_Image;
  scan(r, d, "%d", r->recordValue, G0(0x40000), &d->decodeMode);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "subsample"))
      scan(r, d, "%d,%d,%d", v, G0(0x10000), &d->subsample[0], &d->subsample[1], &d->subsample[2]);
    else if (is(n, "thumbnail")) scan(r, d, "%d", v, G0(0x20000), &d->thumbnail);
  });
}

// The value is the path type. A range or depth with just one number is ignored, since scan stores
// all numbers or none.
void mathpathRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Kind_Mathpath;
  scan(r, d, "%d", r->recordValue, G0(0x10000), &d->pathType);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "range")) scan(r, d, "%d,%d", v, G0(0x20000), &d->range[0], &d->range[1]);
    else if (is(n, "depth")) scan(r, d, "%d,%d", v, G0(0x40000), &d->depth[0], &d->depth[1]);
  });
}

void sliderRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Kind_Slider;
  scan(r, d, "%d", r->recordValue, G0(0x10000), &d->value);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "range")) scan(r, d, "%d,%d", v, G0(0x20000), &d->range[0], &d->range[1]);
    else if (is(n, "step")) scan(r, d, "%d", v, G0(0x40000), &d->step);
    else if (is(n, "snap")) scan(r, d, "%d", v, G0(0x80000), &d->snap);
    else if (is(n, "point")) {
      // At most 32 points; later ones are marked but not kept.
      int32_t x = -1, y = -1;
      // A point that cannot be read stays -1, -1 and still takes an entry, so kindSettings stops
      // adding points there.
      scan(r, d, "%d,%d", v, G0(0x100000), &x, &y);
      if (d->pointCount < MaxPoints) {
        d->points[d->pointCount][0] = x;
        d->points[d->pointCount][1] = y;
        d->pointCount++;
      }
    }
  });
}

// The background value: an image name up to the first "," (at most 255
// characters), then a colour.
void backgroundRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Background;
  d->given[1] |= 1;
  // For "logo.png,0xFF8800" the image is logo.png and the colour 0xFF8800; ",0xFF8800" gives a
  // colour without an image. The comma is searched for from the start, so a name cut at 255
  // characters does not lose the colour.
  const char *v = r->recordValue;
  int n = 0;
  while (v[n] != '\0' && v[n] != ',' && n < (int)sizeof d->image - 1) {
    d->image[n] = v[n];
    n++;
  }
  d->image[n] = '\0';
  const char *comma = Pal_strchr(v, ',');
  if (comma != nullptr) scan(r, d, "0x", comma + 1, G1(4), &d->backgroundColour);
  eachParameter(&r->pdi, [&](const char *p, const char *w) {
    if (is(p, "alpha")) scan(r, d, "%d", w, G1(2), &d->backgroundAlpha);
    else if (is(p, "tint")) scan(r, d, "%d", w, G1(8), &d->tint);
    else if (is(p, "style")) scan(r, d, "%d", w, G1(0x10), &d->backgroundStyle);
    else if (is(p, "orientation")) scan(r, d, "%d", w, G1(0x20), &d->orientation);
    else if (is(p, "shared")) scan(r, d, "%d", w, G1(0x40), &d->shared);
    else if (is(p, "autosize")) scan(r, d, "%d", w, G1(0x80), &d->backgroundAutosize);
    else if (is(p, "tile")) scan(r, d, "%d,%d", w, G1(0x100), &d->tile[0], &d->tile[1]);
    else if (is(p, "patchlr")) scan(r, d, "%d,%d", w, G1(0x200), &d->patchLR[0], &d->patchLR[1]);
    else if (is(p, "patchtb")) scan(r, d, "%d,%d", w, G1(0x400), &d->patchTB[0], &d->patchTB[1]);
  });
}

// The value is the colour and must be written with 0x; otherwise the default of 0 stays.
void borderRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Border;
  scan(r, d, "0x", r->recordValue, G1(0x40000), &d->borderColour);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "thickness")) scan(r, d, "%d", v, G1(0x10000), &d->borderThickness);
    else if (is(n, "alpha")) scan(r, d, "%d", v, G1(0x20000), &d->borderAlpha);
  });
}

// At most four constraints; later records are ignored.
void constraintRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Constraint;
  if (d->constraintCount >= MaxConstraints) return;
  // Counted before its values are read. A kind, mode or value that is missing stays 0, so a record
  // without a mode is applied as mode 0.
  Rscctrl_ConstraintValues &k = d->constraints[d->constraintCount++];
  k = Rscctrl_ConstraintValues{0, 0, 0};
  scan(r, d, "%d", r->recordValue, G2(0x40000), &k.kind);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "mode")) scan(r, d, "%d", v, G2(0x10000), &k.mode);
    else if (is(n, "value")) scan(r, d, "%d", v, G2(0x20000), &k.value);
  });
}

void containerRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Container;
  scan(r, d, "%d", r->recordValue, G3(0x200000), &d->caching);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "focus")) scan(r, d, "%d", v, G3(0x100000), &d->focusMode);
  });
}

// The record's value always marks visible as given, so a display record without a number sets the
// default of 1 explicitly.
void displayRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Display;
  scan(r, d, "%d", r->recordValue, G3(2), &d->visible);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "enabled")) scan(r, d, "%d", v, G3(1), &d->enabled);
  });
}

// A font record into values (the given bits go to d).
void fontRecord(Rscctrl *r, Rscctrl_Definition *d, Rscctrl_FontValues *f) {
  // Does not set Section_Font: Rscctrl_processFont does that for a control, while resourceFont
  // needs just the values.
  scan(r, d, "%d", r->recordValue, G2(0x800), &f->size);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "name")) Rscctrl_scanDecode(r, d, "%79s", v, G2(0x1000), f->name);
    else if (is(n, "style")) scan(r, d, "%d", v, G2(0x100), &f->style);
    else if (is(n, "weight")) scan(r, d, "%d", v, G2(0x200), &f->weight);
  });
}

void interactRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Interact;
  scan(r, d, "%d", r->recordValue, G3(0x800), &d->focusIndex);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "accelerator")) scan(r, d, "%d", v, G3(0x100), &d->accelerator);
    else if (is(n, "style")) scan(r, d, "%d", v, G3(0x200), &d->interactionStyle);
    else if (is(n, "drag")) scan(r, d, "%d", v, G3(0x400), &d->dragSupport);
  });
}

void propertyRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Property;
  // The value comes before its number is known, so both are held here first. Without a type the
  // number stays -1 and the record is dropped; a repeated number replaces the earlier value.
  int32_t value = 0, type = -1;
  scan(r, d, "%d", r->recordValue, G2(0x200000), &value);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "type")) scan(r, d, "%d", v, G2(0x100000), &type);
  });
  // Property numbers index a table of 128.
  if (type < 0 || type > 127) return;
  d->properties[type] = value;
  d->propertyGiven[type] = true;
}

void textparamsRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Textparams;
  scan(r, d, "0x", r->recordValue, G2(1), &d->textColour);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "alpha")) scan(r, d, "%d", v, G2(2), &d->textAlpha);
    else if (is(n, "alignment")) scan(r, d, "%d", v, G2(4), &d->textAlignment);
    else if (is(n, "truncation")) scan(r, d, "%d", v, G2(8), &d->textTruncation);
  });
}

void transformRecord(Rscctrl *r, Rscctrl_Definition *d) {
  d->kind |= Section_Transform;
  scan(r, d, "%d", r->recordValue, G3(0x40000), &d->transformScale);
  eachParameter(&r->pdi, [&](const char *n, const char *v) {
    if (is(n, "origin")) scan(r, d, "%d,%d", v, G3(0x10000), &d->transformOriginX, &d->transformOriginY);
    else if (is(n, "rotation")) scan(r, d, "%d", v, G3(0x20000), &d->rotation);
  });
}

// One record of a control entity into the definition; 0 ends the entity.
int controlRecord(Rscctrl *r, Rscctrl_Definition *d) {
  // Records with other names are skipped and reading goes on. Among the rest, just a failed string
  // lookup in a text record gives 0 and ends the entity.
  const char *n = r->recordName;
  if (is(n, "button")) return Rscctrl_processButton(r, d);
  if (is(n, "label")) return Rscctrl_processLabel(r, d);
  if (is(n, "checkbox")) return Rscctrl_processCheckbox(r, d);
  if (is(n, "radiobutton")) return Rscctrl_processRadiobutton(r, d);
  if (is(n, "textfield")) return Rscctrl_processTextfield(r, d);
  if (is(n, "grid")) gridRecord(r, d);
  else if (is(n, "image")) imageRecord(r, d);
  else if (is(n, "mathpath")) mathpathRecord(r, d);
  else if (is(n, "slider")) sliderRecord(r, d);
  else if (is(n, "background")) return Rscctrl_processBackground(r, d);
  else if (is(n, "border")) borderRecord(r, d);
  else if (is(n, "constraint")) constraintRecord(r, d);
  else if (is(n, "container")) containerRecord(r, d);
  else if (is(n, "display")) return Rscctrl_processDisplay(r, d);
  else if (is(n, "font")) return Rscctrl_processFont(r, d);
  else if (is(n, "interact")) return Rscctrl_processInteract(r, d);
  else if (is(n, "property")) propertyRecord(r, d);
  else if (is(n, "textparams")) return Rscctrl_processTextparams(r, d);
  else if (is(n, "transform")) transformRecord(r, d);
  return 1;
}

// Reads the next record of the current entity into the reader's buffers.
bool nextRecord(Rscctrl *r) {
  // Each call overwrites recordName and recordValue, so a record must be used up before the next
  // is read.
  int nameCapacity = (int)sizeof r->recordName, valueCapacity = (int)sizeof r->recordValue;
  return Pdi_record(&r->pdi, Pdi_Position_InEntity, r->recordName, &nameCapacity, r->recordValue,
                    &valueCapacity) != 0;
}

Rscctrl_Definition *newDefinition(int32_t kind) {
  // The zeroed memory leaves the given bits clear and the strings empty; the other defaults
  // follow.
  Rscctrl_Definition *d = (Rscctrl_Definition *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return nullptr;
  d->kind = kind;
  d->alpha = -1;
  d->scaleX = d->scaleY = 100;
  d->visible = d->enabled = 1;
  d->id = -1;
  d->rows = d->columns = 1;
  d->velocityLimit = 0x8000;
  d->deceleration = 16;
  d->pathType = 1;
  d->range[0] = 0;
  d->range[1] = -1; // a math path's default; a slider's range is 0 to 100
  if ((kind & 0xFF) == Kind_Slider) d->range[1] = 100;
  d->depth[0] = d->depth[1] = 0x10000;
  d->step = 10;
  for (auto &p : d->points) p[0] = p[1] = -1;
  d->backgroundAlpha = 255;
  d->borderThickness = 1;
  d->borderAlpha = 255;
  d->font.size = 10;
  d->font.weight = 3;
  d->accelerator = d->interactionStyle = d->dragSupport = 1;
  d->textColour = 0xFFFFFF;
  d->textAlpha = 255;
  d->textAlignment = 5;
  d->textTruncation = 1;
  d->transformScale = 100;
  return d;
}

// Takes one control entity from its BEGIN line to the pushed control. The result 1 also covers
// entities that are passed over; 0 ends the reading.
int processControl(Rscctrl *r, Pdi *pdi, int32_t kind, bool topLevel) {
  Rscctrl_Definition *d = newDefinition(kind);
  if (d == nullptr) return 0;
  // The frame: parameters of the BEGIN line.
  Buffers p;
  p.reset();
  // Set to the entity's start so that the parameters read are those of its BEGIN line.
  r->pdi.recordStart = Pdi_entity(pdi);
  for (int first = 1; Pdi_property(pdi, first, p.name, &p.nameCapacity, p.value, &p.valueCapacity);
       first = 0, p.reset())
    frameParameter(r, d, p.name, p.value);
  // The id is -1 when not given, so an entity without one is not skipped.
  if ((d->given[0] & 256) && d->id == 0) { // an id of 0 skips the entity
    Pal_Mem_free(d);
    return 1;
  }
  if (topLevel) {
    bool wanted = r->requestedId <= 0 || d->id == r->requestedId;
    // Marks a stretch of the text instead of building. With ids 1, 2 and 3 and a request for 2,
    // the second entity sets the start and the third sets the end.
    if (r->definitionOnly) {
      if (r->found && r->definitionEnd == nullptr) r->definitionEnd = Pdi_entity(pdi);
      if (wanted) {
        r->definitionStart = Pdi_entity(pdi);
        r->definitionEnd = nullptr;
        r->found = 1;
      }
    }
    if (!wanted || r->definitionOnly) {
      Pal_Mem_free(d);
      return 1;
    }
  }
  // Set again after the parameter loop, so that the records are read from the start of this
  // entity.
  pdi->recordStart = Pdi_entity(pdi);
  int ok = 1;
  while (ok && nextRecord(r)) ok = controlRecord(r, d);
  // A control that cannot be built ends the reading; what was built stays.
  ok = ok && create(r, d) && push(r, d);
  // push clears the control whether it succeeds or fails, so this releases just one that create
  // left behind.
  if (!ok) release(d->control);
  Pal_Mem_free(d);
  return ok;
}

// The resource's default font: a new font element from the control
// manager with the record's values, replacing the previous one.
int resourceFont(Rscctrl *r) {
  Rscctrl_Definition *d = newDefinition(0);
  if (d == nullptr) return 0;
  fontRecord(r, d, &d->font);
  IUnknownBaseClass *font = IControlMgrClass_createElement(r->controlManager, IFontClass_ID, nullptr);
  // All four values are written, given or not, so missing ones take the defaults of newDefinition,
  // such as size 10.
  bool ok = font != nullptr && !failed(IControl_callText(font, IFont_Slot_setName, d->font.name)) &&
            !failed(IControl_callInt(font, IFont_Slot_setStyle, d->font.style)) &&
            !failed(IControl_callInt(font, IFont_Slot_setWeight, d->font.weight)) &&
            !failed(IControl_callInt(font, IFont_Slot_setSize, convert(r, d->font.size, true) & 0xFFFF));
  Pal_Mem_free(d);
  if (!ok) {
    release(font);
    return 0;
  }
  // Swapped after the new font is complete, so a failure keeps the previous one.
  release(r->defaultFont);
  r->defaultFont = font;
  return 1;
}

int processResource(Rscctrl *r, Pdi *pdi) {
  if (r->definitionOnly) return 1;
  // Controls inside the resource entity lie one level deeper, so depth 2 now counts as their top
  // level.
  r->baseLevel = 2;
  pdi->recordStart = Pdi_entity(pdi);
  while (nextRecord(r)) {
    const char *n = r->recordName, *v = r->recordValue;
    if (is(n, "screen")) {
      int32_t w = 0, h = 0;
      if (numbers(v, 2, &w, &h)) {
        r->designWidth = w;
        r->designHeight = h;
        // Makes this size win over a screen parameter on a control, and turns on the scaling in
        // Rscctrl_loadControl.
        r->designGiven = 1;
      }
    } else if (is(n, "units") && is(v, "mm")) {
      Kelda_Screen *s = Kelda_Screen_get(r->context, 0);
      r->unitNumerator = (int64_t)(s != nullptr ? Kelda_Screen_getResolution(s) : 0) * 10;
      r->unitDenominator = 254;
    } else if (is(n, "font") && !resourceFont(r)) {
      return 0;
    }
  }
  return 1;
}

int kindOf(const char *name) {
  for (const Entity &e : Entities)
    if (compare(e.name, name) == 0) return e.kind;
  return 0;
}

// The reader parses with its own PDI reader (reader->pdi).
int process(Pdi *, void *data, int depth, const char *name) {
  // Called by the parser for an entity at the given depth. Closed entries are popped, the depth
  // and kind are left in the reader, and the entity goes to its handler, which takes them from
  // there.
  Rscctrl *r = (Rscctrl *)data;
  int32_t kind = kindOf(name);
  int base = r->definitionOnly ? 1 : r->baseLevel;
  // The entries whose entities have closed leave the stack: every entry
  // pushed at this depth or deeper, counted by entries rather than by the
  // levels closed (a childless container or leaf closes nothing of its own).
  while (r->stackCount > 0 && r->stackLevels[r->stackCount - 1] >= depth) {
    if (r->stackCount == 1) return 0; // beside the root: the tree is complete
    // With panels open at depths 1 and 2, an entity at depth 2 pops the inner panel and is then
    // added to the outer one; depth 3 pops nothing.
    if (!pop(r)) {
      // load tells a failed update from an ordinary early stop by this.
      r->failed = 1;
      return 0;
    }
  }
  // Entities below a control that was not wanted are skipped.
  if (r->stackCount == 0 && depth > base) return 1;
  r->currentLevel = depth;
  r->kind = kind;
  if (kind == Kind_Resource) return Rscctrl_processResourceEntity(r);
  if (!isControl(kind)) return 1;
  return Rscctrl_processControlEntity(r);
}

// Resets what belongs to one pass and keeps the text, the default font and baseLevel, so one
// buffered text can be loaded repeatedly.
int load(Rscctrl *r, int32_t id) {
  r->requestedId = id;
  r->currentLevel = 0;
  r->stackCount = 0;
  r->lastPushed = 0;
  r->found = 0;
  r->failed = 0;
  r->definitionStart = r->definitionEnd = nullptr;
  r->designWidth = r->designHeight = 0;
  r->designGiven = 0;
  // 1 over 1 means no unit scaling until a "units" setting asks for millimetres.
  r->unitNumerator = r->unitDenominator = 1;
  Kelda_Screen *s = r->context != nullptr ? Kelda_Screen_get(r->context, 0) : nullptr;
  r->inputWidth = s != nullptr ? Kelda_Screen_getInputWidth(s) : 0;
  r->inputHeight = s != nullptr ? Kelda_Screen_getInputHeight(s) : 0;
  // The names end with a null pointer; the cast matters because a variadic argument is not
  // converted to the pointer type by itself.
  if (!Pdi_init(&r->pdi, compare, process, r, r->text, "resource", "animation", "effect", "button",
                "checkbox", "grid", "image", "label", "mathpath", "panel", "window", "radiobutton",
                "slider", "textfield", (const char *)nullptr))
    return 0;
  return Pdi_parse(&r->pdi) && !r->failed;
}

void clearStack(Rscctrl *r) {
  while (r->stackCount > 0) release(r->stack[--r->stackCount]);
}

} // namespace

int Rscctrl_initialise(Rscctrl *reader, IUnknownBaseClass *controlManager, Kelda_Context *ctx,
                       CtrlRunTimeContext *runTimeContext, Rscctrl_StringFn lookup, void *lookupData,
                       const char *text) {
  // The record is overwritten without looking at what it held, so a reader already in use must be
  // finalised first.
  if (reader == nullptr) return 0;
  *reader = Rscctrl{};
  reader->controlManager = controlManager;
  reader->context = ctx;
  reader->runTimeContext = runTimeContext;
  reader->stringLookup = lookup;
  reader->stringData = lookupData;
  reader->baseLevel = 1;
  // Copied, so the caller may free its text. Null is allowed when Rscctrl_buffer is to supply the
  // text.
  if (text != nullptr && (reader->text = Ustring_strdup(text)) == nullptr) return 0;
  return 1;
}

// Leaves a zeroed reader, so a second call finds nothing to release.
void Rscctrl_finalise(Rscctrl *reader) {
  if (reader == nullptr) return;
  clearStack(reader);
  release(reader->defaultFont);
  Pal_Mem_free(reader->text);
  *reader = Rscctrl{};
}

int Rscctrl_buffer(Rscctrl *reader, const char *location) {
  if (reader == nullptr || location == nullptr || Pal_strlen(location) >= Rscctrl_PathSize) return 0;
  Pal_strcpy(reader->path, location);
  // The old text goes first, so after any failure below the reader has no text and both load
  // functions return 0.
  Pal_Mem_free(reader->text);
  reader->text = nullptr;
  Url *url = nullptr;
  if (CtrlRunTimeContext_resolveResourceModel(reader->context, location, &url) != 0) return 0;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, reader->context);
  Url_destroy(url);
  if (err != 0 || file == nullptr) {
    (void)File_close(file); // not opened: nothing to lose
    return 0;
  }
  size_t size = 0;
  char *text = nullptr;
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    if ((err = File_read(file, 4096, &data, &length)) != 0 || length == 0) break;
    // A resource file larger than the cap is refused whole.
    if (size + length > Rscctrl_MaxBuffer) {
      (void)File_readDone(file, 0); // the file is refused: the loan only ends
      err = 1;
      break;
    }
    // Asks for one byte more than the data so the terminator fits after the last loan. When it
    // fails, the old block is still held by text and is freed below.
    char *grown = (char *)Pal_Mem_realloc(text, size + length + 1);
    if (grown == nullptr) {
      (void)File_readDone(file, 0); // out of memory is the failure: the loan only ends
      err = 1;
      break;
    }
    text = grown;
    for (size_t i = 0; i < length; i++) text[size + i] = (char)data[i];
    size += length;
    if ((err = File_readDone(file, length)) != 0) break;
  }
  (void)File_close(file); // opened to read only: a failed close loses nothing
  // An empty file leaves text null and counts as a failure.
  if (err != 0 || text == nullptr) {
    Pal_Mem_free(text);
    return 0;
  }
  text[size] = '\0';
  reader->text = text;
  return 1;
}

int Rscctrl_loadDefinition(Rscctrl *reader, int32_t id, char **out, int) {
  if (out != nullptr) *out = nullptr;
  if (reader == nullptr || out == nullptr || reader->text == nullptr) return 0;
  // Set just for this pass; the next Rscctrl_loadControl on the same reader builds again.
  reader->definitionOnly = 1;
  int ok = load(reader, id);
  reader->definitionOnly = 0;
  const char *start = reader->definitionStart, *end = reader->definitionEnd;
  if (!ok || start == nullptr) return 0;
  // With no further entity after it, the definition runs to the end of the text.
  if (end == nullptr || end == start) end = start + Pal_strlen(start);
  if (end <= start) return 0;
  char *text = (char *)Pal_Mem_malloc((size_t)(end - start) + 1);
  if (text == nullptr) return 0;
  for (const char *p = start; p < end; p++) text[p - start] = *p;
  text[end - start] = '\0';
  *out = text;
  return 1;
}

int Rscctrl_loadControl(Rscctrl *reader, int32_t id, IUnknownBaseClass **out, int) {
  if (out != nullptr) *out = nullptr;
  if (reader == nullptr || out == nullptr || reader->text == nullptr) return 0;
  reader->definitionOnly = 0;
  if (!load(reader, id)) {
    clearStack(reader);
    return 0;
  }
  // Closes the containers still open at the end of the text, innermost first. The root is left
  // out, as its reference goes to the caller.
  while (reader->stackCount > 1)
    if (!pop(reader)) {
      clearStack(reader);
      return 0;
    }
  if (reader->stackCount == 0) return 0;
  IUnknownBaseClass *root = reader->stack[0];
  int32_t kind = reader->stackKinds[0];
  reader->stack[0] = nullptr;
  reader->stackCount = 0;
  // Scales the root when the resource entity named a screen of a different size from the input
  // area. The ratios are 16.16 fixed point: an input width of 480 for a design width of 320 gives
  // 480 * 65536 / 320 = 98304, or 1.5.
  if (reader->designGiven && reader->designWidth > 0 && reader->designHeight > 0 &&
      reader->inputWidth > 0 && reader->inputHeight > 0 &&
      (reader->designWidth != reader->inputWidth || reader->designHeight != reader->inputHeight)) {
    int64_t sx = reader->inputWidth * 0x10000LL / reader->designWidth;
    int64_t sy = reader->inputHeight * 0x10000LL / reader->designHeight;
    if (sx > 0x7FFFFFFF) sx = 0x7FFFFFFF;
    if (sy > 0x7FFFFFFF) sy = 0x7FFFFFFF;
    // If this fails the result is 0, yet *out still receives the root and its reference.
    if (failed(IControl_callPair(root, IControlBase_Slot_setProperty, 4, (int32_t)sx)) ||
        failed(IControl_callPair(root, IControlBase_Slot_setProperty, 5, (int32_t)sy))) {
      *out = root;
      return 0;
    }
  }
  // The root's update comes after the scale properties are set, and its result is not used.
  update(root, kind);
  *out = root;
  return 1;
}

/* ---- the steps, one by one ----------------------------------------------------------------- */

Rscctrl *Rscctrl_create(IUnknownBaseClass *controlManager, Kelda_Context *ctx,
                        CtrlRunTimeContext *runTimeContext, const char *text) {
  // Plain malloc is enough, as Rscctrl_initialise overwrites the whole record. A reader made here
  // has no string lookup, so "string" parameters have no effect.
  Rscctrl *r = (Rscctrl *)Pal_Mem_malloc(sizeof *r);
  if (r == nullptr) return nullptr;
  if (!Rscctrl_initialise(r, controlManager, ctx, runTimeContext, nullptr, nullptr, text)) {
    Pal_Mem_free(r);
    return nullptr;
  }
  return r;
}

int Rscctrl_process(Pdi *pdi, void *reader, int depth, const char *entityName) {
  return process(pdi, reader, depth, entityName);
}

int Rscctrl_controlCreate(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? create(reader, definition) : 0;
}

int Rscctrl_controlAdjust(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  // Reports success even when the image size could not be read, unlike create, which stops there.
  adjust(reader, definition);
  return 1;
}

int Rscctrl_controlPush(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? push(reader, definition) : 0;
}

int Rscctrl_controlPop(Rscctrl *reader) { return reader != nullptr ? pop(reader) : 0; }

int Rscctrl_controlUpdate(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  update(definition->control, definition->kind);
  return 1;
}

// control is borrowed, with no reference added. A mask asks whether any of its bits is set, and
// kind codes share bits: 0x10 matches a checkbox (0x30) as well as a button. Mask 0 asks just
// whether there is a control.
int Rscctrl_controlCheck(Rscctrl *, Rscctrl_Definition *definition, int32_t mask,
                         IUnknownBaseClass **control) {
  if (control != nullptr) *control = definition != nullptr ? definition->control : nullptr;
  if (definition == nullptr || definition->control == nullptr) return 0;
  return mask == 0 || (definition->kind & mask) != 0;
}

int Rscctrl_controlDestroy(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  release(definition->control);
  definition->control = nullptr;
  return 1;
}

// The format selects one of three readings: a word, a hexadecimal value or a list of numbers. The
// outputs after code must match it in type, and number formats need one pointer per number.
int Rscctrl_scanDecode(Rscctrl *, Rscctrl_Definition *definition, const char *format, const char *text,
                       uint32_t code, ...) {
  if (definition == nullptr || format == nullptr || text == nullptr) return 0;
  uint32_t group = code >> 28;
  // Marked before parsing, so a malformed value counts as given and create applies the default it
  // left in place.
  if (group < 4) definition->given[group] |= code & 0x0FFFFFFF;
  va_list outs;
  va_start(outs, code);
  int ok = 0;
  if (Pal_strcmp(format, "%79s") == 0) {
    char *out = va_arg(outs, char *);
    if (out != nullptr) word(text, out);
    ok = out != nullptr;
  } else if (Pal_strcmp(format, "0x") == 0) {
    int32_t *out = va_arg(outs, int32_t *);
    const char *p = text;
    while (*p == ' ' || *p == '\t') p++;
    // The prefix is required; without it the output keeps its value.
    if (out != nullptr && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
      uint32_t v = 0;
      int digits = 0;
      // Eight digits fill 32 bits, and further ones are ignored. "0xff" gives 255; "0x" alone
      // changes nothing.
      for (p += 2; digits < 8; p++, digits++) {
        int d = *p >= '0' && *p <= '9' ? *p - '0' : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10 : -1;
        if (d < 0) break;
        v = v << 4 | (uint32_t)d;
      }
      if (digits > 0) {
        *out = (int32_t)v;
        ok = 1;
      }
    }
  } else {
    // "%d", "%d,%d", "%d,%d,%d,%d": one output per number.
    int count = 1;
    for (const char *f = format; *f != '\0'; f++) count += *f == ',';
    int32_t *o[4] = {};
    for (int i = 0; i < count && i < 4; i++) o[i] = va_arg(outs, int32_t *);
    // Numbers are read into v and copied out together, so "10" for "%d,%d" changes neither output.
    // frameParameter, which calls numbers directly, keeps the 10.
    int32_t v[4] = {};
    for (int i = 0; i < count && i < 4; i++)
      if (o[i] != nullptr) v[i] = *o[i];
    if (count <= 4 && numbers(text, count, &v[0], &v[1], &v[2], &v[3])) {
      for (int i = 0; i < count; i++)
        if (o[i] != nullptr) *o[i] = v[i];
      ok = 1;
    }
  }
  va_end(outs);
  return ok;
}

int Rscctrl_processControlEntity(Rscctrl *reader) {
  if (reader == nullptr) return 0;
  // The depth and kind must already be in the reader, as process leaves them. At the base depth or
  // above, the requested id is checked; deeper controls are built with their parent.
  int base = reader->definitionOnly ? 1 : reader->baseLevel;
  return processControl(reader, &reader->pdi, reader->kind, reader->currentLevel <= base);
}

int Rscctrl_processResourceEntity(Rscctrl *reader) {
  return reader != nullptr ? processResource(reader, &reader->pdi) : 0;
}

// The five text steps return 0 for a failed string lookup, which ends the entity; a null argument
// gives 0 as well.
int Rscctrl_processButton(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? textRecord(reader, definition, Kind_Button) : 0;
}
int Rscctrl_processLabel(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? textRecord(reader, definition, Kind_Label) : 0;
}
int Rscctrl_processCheckbox(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? textRecord(reader, definition, Kind_Checkbox) : 0;
}
int Rscctrl_processRadiobutton(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? textRecord(reader, definition, Kind_Radiobutton) : 0;
}
int Rscctrl_processTextfield(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? textRecord(reader, definition, Kind_Textfield) : 0;
}
int Rscctrl_processBackground(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  backgroundRecord(reader, definition);
  return 1;
}
int Rscctrl_processDisplay(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  displayRecord(reader, definition);
  return 1;
}
int Rscctrl_processFont(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  definition->kind |= Section_Font;
  fontRecord(reader, definition, &definition->font);
  return 1;
}
int Rscctrl_processInteract(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  interactRecord(reader, definition);
  return 1;
}
int Rscctrl_processTextparams(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr) return 0;
  textparamsRecord(reader, definition);
  return 1;
}

namespace {
// A definition of another kind is passed over with 1; 0 means a failed setting, a null argument or
// no control to set it on. other defaults to -1, which no low byte equals.
int kindStep(Rscctrl *reader, Rscctrl_Definition *definition, int32_t kind, int32_t other = -1) {
  if (reader == nullptr || definition == nullptr || definition->control == nullptr) return 0;
  int32_t k = definition->kind & 0xFF;
  if (k != kind && k != other) return 1;
  return kindSettings(reader, definition, definition->control) ? 1 : 0;
}
} // namespace

int Rscctrl_controlFont(Rscctrl *reader, Rscctrl_Definition *definition) {
  if (reader == nullptr || definition == nullptr || definition->control == nullptr) return 0;
  return controlFont(reader, definition, definition->control) ? 1 : 0;
}
int Rscctrl_controlLabel(Rscctrl *reader, Rscctrl_Definition *definition) {
  return kindStep(reader, definition, Kind_Label);
}
// The two kinds share their settings and their bits, so one step serves both.
int Rscctrl_controlCheckbox(Rscctrl *reader, Rscctrl_Definition *definition) {
  return kindStep(reader, definition, Kind_Checkbox, Kind_Radiobutton);
}
int Rscctrl_controlImage(Rscctrl *reader, Rscctrl_Definition *definition) {
  return kindStep(reader, definition, Kind_Image);
}
int Rscctrl_controlGrid(Rscctrl *reader, Rscctrl_Definition *definition) {
  return kindStep(reader, definition, Kind_Grid);
}
int Rscctrl_controlMathpath(Rscctrl *reader, Rscctrl_Definition *definition) {
  return kindStep(reader, definition, Kind_Mathpath);
}
int Rscctrl_controlSlider(Rscctrl *reader, Rscctrl_Definition *definition) {
  return kindStep(reader, definition, Kind_Slider);
}
int Rscctrl_controlList(Rscctrl *reader, Rscctrl_Definition *definition) {
  return reader != nullptr && definition != nullptr ? 1 : 0;
}
