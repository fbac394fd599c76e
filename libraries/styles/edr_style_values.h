// Typed style values: the structured records some properties carry —
// colours with their transforms, scheme colour indices, palettes, gradients,
// tab-stop lists, column layouts, line heights and marquee settings. Readers
// build them and hand them to a property (edr_style.h), which owns them from
// then on; the cascade copies them; layout reads them.
//
// Lengths and positions are signed 16.16 numbers; percentages are 16.16 with
// 0x640000 = 100 %. Results are 0 or an error code (1 out of memory); every
// destroy accepts null; copies are deep and write null on failure.
#pragma once

#include <stdint.h>

#include "libraries/styles/edr_style.h"

/* ---- colours ---- */

typedef struct Edr_Style_Color {
  uint8_t r, g, b, a; // a 255 is opaque
} Edr_Style_Color;

enum Edr_Style_ColorTransformKind {
  Edr_Style_CT_Alpha, Edr_Style_CT_AlphaMod, Edr_Style_CT_AlphaOff, Edr_Style_CT_Blue, Edr_Style_CT_BlueMod,
  Edr_Style_CT_BlueOff, Edr_Style_CT_Complement, Edr_Style_CT_Gamma, Edr_Style_CT_Gray, Edr_Style_CT_Green,
  Edr_Style_CT_GreenMod, Edr_Style_CT_GreenOff, Edr_Style_CT_Hue, Edr_Style_CT_HueMod, Edr_Style_CT_HueOff,
  Edr_Style_CT_Inverse, Edr_Style_CT_InverseGamma, Edr_Style_CT_Lum, Edr_Style_CT_LumMod, Edr_Style_CT_LumOff,
  Edr_Style_CT_Red, Edr_Style_CT_RedMod, Edr_Style_CT_RedOff, Edr_Style_CT_Sat, Edr_Style_CT_SatMod,
  Edr_Style_CT_SatOff, Edr_Style_CT_Shade, Edr_Style_CT_Tint, Edr_Style_CT_Count
};

// 0xRRGGBBAA.
void Edr_Style_Color_setRgba(Edr_Style_Color *c, uint32_t rgba);
uint32_t Edr_Style_Color_getRgba(const Edr_Style_Color *c);
void Edr_Style_Color_setAlpha(Edr_Style_Color *c, uint8_t alpha);
int Edr_Style_Color_equal(const Edr_Style_Color *a, const Edr_Style_Color *b);
// Difference of the colours read as R + G<<8 + B<<16 + A<<24 (signed).
int Edr_Style_Color_compare(const Edr_Style_Color *a, const Edr_Style_Color *b);
// Standard colour n (0-19); other n leave the colour alone.
void Edr_Style_setStandardColor(Edr_Style_Color *c, int n);
// The first standard colour equal to c; 17 for none or null.
int Edr_Style_getStandardColor(const Edr_Style_Color *c);
// Applies one colour transform in place (amounts in thousandths of a percent,
// hue amounts in 60000ths of a degree). Null or an unknown kind: no change.
void Edr_Style_Color_transform(Edr_Style_Color *c, int32_t kind, int32_t amount);
// The transform's name ("Tint" ...), "Unknown" outside the kinds.
const char *Edr_Style_ColorTransform_name(int32_t kind);

/* ---- colour indices ---- */

typedef struct Edr_Style_ColorIndex {
  uint16_t index;
  uint8_t alpha;
  Edr_Style_ColorTransform *transforms; // owned, applied in list order
} Edr_Style_ColorIndex;

int Edr_Style_ColorIndex_copy(Edr_Style_ColorIndex *dst, const Edr_Style_ColorIndex *src);
// Frees the transforms; the list becomes empty.
void Edr_Style_ColorIndex_destroy(Edr_Style_ColorIndex *ci);
int Edr_Style_ColorIndex_compare(const Edr_Style_ColorIndex *a, const Edr_Style_ColorIndex *b);

/* ---- palettes ---- */

typedef struct Edr_Style_Palette {
  int32_t count;
  uint16_t *name; // owned, or null
  Edr_Style_Color colors[1]; // count entries
} Edr_Style_Palette;

int Edr_Style_Palette_create(Edr_Style_Palette **pal, int32_t count);
// Copies colour into entry i (ignored outside the palette) with alpha 255.
void Edr_Style_Palette_fill(Edr_Style_Palette *pal, int32_t i, const Edr_Style_Color *color);
// Stores a 16-bit copy of an 8-bit name; null does nothing. 0 or 1.
int Edr_Style_Palette_SetName(Edr_Style_Palette **pal, const char *name);
int Edr_Style_Palette_copy(Edr_Style_Palette **dst, const Edr_Style_Palette *pal);
void Edr_Style_Palette_destroy(Edr_Style_Palette *pal);
int Edr_Style_Palette_compare(const Edr_Style_Palette *a, const Edr_Style_Palette *b);
int Edr_Style_Palette_equal(const Edr_Style_Palette *a, const Edr_Style_Palette *b);

/* ---- gradients ---- */

typedef struct Edr_Style_GradientStop {
  int32_t kind;     // 0 plain colour, otherwise a colour index
  int32_t position; // 16.16, 0 to 0x10000
  Edr_Style_Color color;
  Edr_Style_ColorIndex index; // owned for an index stop
} Edr_Style_GradientStop;

enum { Edr_Style_Gradient_Linear = 0, Edr_Style_Gradient_Square = 1, Edr_Style_Gradient_Radial = 2 };

typedef struct Edr_Style_Gradient {
  int32_t reserved[2]; // stored and copied, not interpreted
  int32_t units;       // 0 or 1
  int32_t spreadMethod; // 0, 1 or 2
  int32_t shape;       // Edr_Style_Gradient_*
  int32_t geometry[5]; // linear x1 y1 x2 y2; square cx cy rx ry; radial cx cy r fx fy
  int32_t count;       // 2 to 20
  Edr_Style_GradientStop stops[1];
} Edr_Style_Gradient;

// A zeroed gradient of count stops; 0x1403 outside 2-20.
int Edr_Style_Gradient_create(Edr_Style_Gradient **g, int32_t count);
// Writes stop i (index part deep-copied), clamping its position; 0x1404
// outside the gradient, 1 out of memory.
int Edr_Style_GradientStops_fill(Edr_Style_Gradient *g, int32_t i, const Edr_Style_GradientStop *stop);
int Edr_Style_GradientStop_copy(Edr_Style_GradientStop *dst, const Edr_Style_GradientStop *src);
void Edr_Style_GradientStop_finalise(Edr_Style_GradientStop *stop);
int Edr_Style_Gradient_copy(Edr_Style_Gradient **dst, const Edr_Style_Gradient *g);
void Edr_Style_Gradient_destroy(Edr_Style_Gradient *g);
int Edr_Style_Gradient_compare(const Edr_Style_Gradient *a, const Edr_Style_Gradient *b);

/* ---- tab stops ---- */

enum { Edr_Style_Tab_AlignMask = 0x7, Edr_Style_Tab_LeaderShift = 3, Edr_Style_Tab_LeaderMask = 0x38 };

typedef struct Edr_Style_Tabstop {
  int32_t position;
  uint8_t flags; // bits 0-2 alignment, 3-5 leader
  uint8_t pad[3];
} Edr_Style_Tabstop;

typedef struct Edr_Style_Tabstops {
  int32_t count;
  Edr_Style_Tabstop stops[1];
} Edr_Style_Tabstops;

int Edr_Style_Tabstops_create(Edr_Style_Tabstops **list, int32_t count);
// Position and the alignment and leader bits of entry i (i < count, unchecked).
void Edr_Style_Tabstops_fill(Edr_Style_Tabstops *list, int32_t i, const Edr_Style_Tabstop *entry);
int Edr_Style_Tabstops_copy(Edr_Style_Tabstops **dst, const Edr_Style_Tabstops *list);
void Edr_Style_Tabstops_destroy(Edr_Style_Tabstops *list);
int Edr_Style_Tabstops_compare(const Edr_Style_Tabstops *a, const Edr_Style_Tabstops *b);
int Edr_Style_Tabstops_equal(const Edr_Style_Tabstops *a, const Edr_Style_Tabstops *b);

/* ---- columns ---- */

enum { Edr_Style_Columns_EqualSpacing = 1, Edr_Style_Columns_LineBetween = 2 };

typedef struct Edr_Style_Column {
  int32_t width;
  int32_t spacing; // after the column
} Edr_Style_Column;

typedef struct Edr_Style_Columns {
  int32_t count;
  int32_t flags;
  int32_t width;
  Edr_Style_Column columns[1];
} Edr_Style_Columns;

int Edr_Style_Columns_create(Edr_Style_Columns **cols, int32_t count, int32_t flags, int32_t width);
// Outside the columns nothing is written (getColumn then gives zeros).
void Edr_Style_Columns_fill(Edr_Style_Columns *cols, int32_t i, const Edr_Style_Column *column);
void Edr_Style_Columns_getParams(const Edr_Style_Columns *cols, int32_t *count, int32_t *flags, int32_t *width);
void Edr_Style_Columns_getColumn(const Edr_Style_Columns *cols, int32_t i, Edr_Style_Column *column);
int Edr_Style_Columns_copy(Edr_Style_Columns **dst, const Edr_Style_Columns *cols);
void Edr_Style_Columns_destroy(Edr_Style_Columns *cols);
int Edr_Style_Columns_equal(const Edr_Style_Columns *a, const Edr_Style_Columns *b);
int Edr_Style_Columns_compare(const Edr_Style_Columns *a, const Edr_Style_Columns *b);

/* ---- line heights ---- */

enum {
  Edr_Style_LineHeight_Absolute = 0,
  Edr_Style_LineHeight_Relative = 1, // value is a percentage
  Edr_Style_LineHeight_AtLeast = 2,
  Edr_Style_LineHeight_Spacing = 3
};

typedef struct Edr_Style_LineHeight {
  int32_t kind;
  int32_t value;
  int32_t leading; // a percentage
} Edr_Style_LineHeight;

int Edr_Style_LineHeight_create(Edr_Style_LineHeight **lh, int32_t kind, int32_t value, int32_t leading);
int Edr_Style_LineHeight_copy(Edr_Style_LineHeight **dst, const Edr_Style_LineHeight *lh);
void Edr_Style_LineHeight_destroy(Edr_Style_LineHeight *lh);
int Edr_Style_LineHeight_equal(const Edr_Style_LineHeight *a, const Edr_Style_LineHeight *b);
int Edr_Style_LineHeight_compare(const Edr_Style_LineHeight *a, const Edr_Style_LineHeight *b);

/* ---- marquees ---- */

typedef struct Edr_Style_Marquee {
  int32_t behaviour; // 0 scroll, 1 alternate, 2 slide
  int32_t direction; // 0 left, 1 right, 2 up, 3 down
  int32_t scrollAmount;
  int32_t scrollDelay;
  int32_t loop;
} Edr_Style_Marquee;

int Edr_Style_Marquee_create(Edr_Style_Marquee **m); // 0, 0, 6, 85, 0
void Edr_Style_Marquee_setDefaults(Edr_Style_Marquee *m);
int Edr_Style_Marquee_copy(Edr_Style_Marquee **dst, const Edr_Style_Marquee *m);
void Edr_Style_Marquee_destroy(Edr_Style_Marquee *m);
int Edr_Style_Marquee_compare(const Edr_Style_Marquee *a, const Edr_Style_Marquee *b);

/* ---- properties carrying these records (each takes the record) ---- */

void Edr_Style_setPropertyTabstops(Edr_Style_Property *p, Edr_Style_Tabstops *list);      // KeldaTabstopArray
void Edr_Style_setPropertyPalette(Edr_Style_Property *p, Edr_Style_Palette *pal);          // KeldaPalette
void Edr_Style_setPropertyGradient(Edr_Style_Property *p, Edr_Style_Gradient *g);          // KeldaGradient
void Edr_Style_setPropertyColumns(Edr_Style_Property *p, Edr_Style_Columns *cols);         // KeldaColumns
void Edr_Style_setPropertyLineHeight(Edr_Style_Property *p, int32_t type, Edr_Style_LineHeight *lh);
void Edr_Style_setPropertyMarquee(Edr_Style_Property *p, Edr_Style_Marquee *m);            // KeldaMarquee
Edr_Style_Palette *Edr_Style_getPropertyPalette(const Edr_Style_Property *p);
Edr_Style_Columns *Edr_Style_getPropertyColumns(const Edr_Style_Property *p);
Edr_Style_Tabstops *Edr_Style_getPropertyTabstops(const Edr_Style_Property *p);
Edr_Style_LineHeight *Edr_Style_getPropertyLineHeight(const Edr_Style_Property *p);
