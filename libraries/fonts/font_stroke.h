// Stroke fonts: sfnt files whose glyphs store the centre lines of their
// strokes instead of outlines (CJK fonts kept small). Three extra tables
// serve them: "ffst" (stroke widths), "ffhm" (advance widths, only where a
// glyph differs from the default) and "sloc" (glyph locations in "glyf").
// A glyph's centre lines are decoded and thickened into outline contours
// whose width follows the font object's weight.
//
// The driver is registered with the CJK fonts (Quarel_Font_Register_cjk);
// without it stroke fonts are not loaded. Everything runs under the font
// mutex as font object operations.
//
// The driver's functions are deliberately named Font_Stroke_* after what
// they do, not after the vendor whose format this is; keep that prefix.
#pragma once

#include <stdint.h>

#include "libraries/fonts/font_object.h"

struct Font_Outline;

struct Font_Stroke_Driver {
  Font_GetOutlineFn getOutline;
  Font_GetGlyphOffsetFn getGlyphOffset;
  Font_GetWidthsFn getWidths;
  int (*loadTables)(Font_Object *font);
  Font_ExportFn exportFont;
  void (*destroyWidths)(Font_Object *font);
  void (*destroyLocations)(Font_Object *font);
};

// Allocates and fills the driver once: 1 when it exists afterwards, 0 for a
// null argument or out of memory.
int Font_Stroke_register(Font_Stroke_Driver **driver);
// The stroke widths: defaults 2 and 10 design units, then the "ffst" table's
// when present. 0 or the stream's error.
int Font_Stroke_loadFfst(Font_Object *font);
// The glyph's offset within "glyf" and its length (either may be null).
int Font_Stroke_getGlyphOffset(Font_Object *font, uint16_t glyph, uint32_t *offset,
                               uint32_t *length);
int Font_Stroke_getWidths(Font_Object *font, const uint16_t *glyphs, int count, int fontIndex,
                          const uint8_t *fontIndexOf, int16_t *xOffsets, uint16_t *advances);
// A path outline of the stroked glyph; glyph 0 and glyphs past the count
// give the glyph-zero box.
int Font_Stroke_getOutline(Font_Object *font, uint16_t glyph, struct Font_Outline **outline);
// Null members accepted.
void Font_Stroke_Ffhm_Table_destroy(Font_Object *font);
void Font_Stroke_Sloc_Table_destroy(Font_Object *font);
// Whether a font object is read by the stroke driver.
int Font_Stroke_isStrokeFont(const Font_Object *font);

// A glyph's points and contours: its centre lines, or thickened into the
// contours its outline is made of (thicken nonzero). Freed with
// Font_Stroke_Glyph_finalise, also after an error.
struct Font_Stroke_Glyph {
  int32_t *x, *y;
  uint8_t *on;
  int count, capacity;
  int *first, *last; // contours
  int contours, contourCapacity;
};
int Font_Stroke_decode(Font_Object *font, uint16_t glyph, int thicken, Font_Stroke_Glyph *out);
void Font_Stroke_Glyph_finalise(Font_Stroke_Glyph *glyph);
