// Colour spaces and colours: a colour-space operand or resource parsed into
// a compact record, colour operands taken into it, and the conversion to
// 8-bit RGBA (and the rasteriser's packing, red in the low byte). Colours
// that cannot be converted come out as half-transparent grey (128 each).
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct PDFInterpreter;

enum {
  PDFColor_Gray = 0,
  PDFColor_RGB = 1,
  PDFColor_CMYK = 2,
  PDFColor_Lab = 3,
  PDFColor_Indexed = 5,
  PDFColor_Pattern = 6,
  PDFColor_Separation = 7,
  PDFColor_Unset = 9
};

// Separation, DeviceN and named spaces lead to others at most this deep;
// Indexed spaces have at most 256 entries.
enum { PDFColor_MaxDepth = 8, PDFColor_MaxHival = 255 };

typedef struct PDFColorRecord {
  int32_t kind;
  int32_t baseKind;    // Indexed: base space; Pattern: underlying or shading space; Separation: alternate
  int32_t inputCount;  // colour operands taken
  int32_t outputCount; // components after conversion
  float components[8];
  int32_t hival;       // Indexed: highest index
  PDFObject *object;   // Indexed: lookup table; Separation: tint transform; shading pattern: function
  float whitePoint[3];
  float blackPoint[3];
  float patternMatrix[6];
} PDFColorRecord;

// pdf may be null (then only device names and Pattern are known).
int PDFColor_setColorSpaceName(struct PDFFile *pdf, PDFColorRecord *colour, int32_t name);
int PDFColor_setColorSpace(struct PDFFile *pdf, PDFColorRecord *colour, PDFObject *space);
// Takes count colour operands from the interpreter's operand stack, the
// first operand in the stream first (the stack is not popped).
int PDFColor_setColor(struct PDFFile *pdf, PDFColorRecord *colour, int32_t count, struct PDFInterpreter *interpreter);
// The same over operands in order.
int PDFColor_setColorFromOperands(struct PDFFile *pdf, PDFColorRecord *colour, int32_t count, const PDFObject *operands);
int PDFColor_setColorFromFloats(PDFColorRecord *colour, int32_t count, const float *values);
// R, G, B, A.
void PDFColor_getStyleColor(struct PDFFile *pdf, uint8_t rgba[4], const PDFColorRecord *colour);
// The last colour a tint transform (Separation, DeviceN, a shading
// function) gave, by the function and its inputs: text and paths drawn in
// one such colour evaluate the function once. Zero-filled: empty.
typedef struct PDFColorMemo {
  int valid;
  int32_t kind, baseKind, inputCount, outputCount;
  const PDFObject *object;
  float in[8];
  uint8_t rgba[4];
} PDFColorMemo;
// PDFColor_getStyleColor through a memo.
void PDFColor_getStyleColorMemo(struct PDFFile *pdf, uint8_t rgba[4], const PDFColorRecord *colour, PDFColorMemo *memo);
// B·65536 + G·256 + R.
uint32_t PDFColor_getWaspColor(struct PDFFile *pdf, const PDFColorRecord *colour);
// Replaces a named colour space (other than the device names and Pattern)
// in place by a copy of its ColorSpace resource; 5971 when undefined.
int PDFColor_resolveColorSpace(struct PDFFile *pdf, PDFObject *space);
// Base kind and output count of a base-space name, or -1.
int PDFColor_baseOfName(int32_t name, int32_t *outputCount);
