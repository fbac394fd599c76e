// The content-stream interpreter: runs the operators of a page's, form's or
// glyph's content against the graphics state, and the page output that
// turns what they paint into document-model objects.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_color.h"
#include "libraries/pdf/pdf_object.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"

struct PDFScanner;
struct PDFFontRef;
struct Wasp_Path;
struct Image_Handle;
struct Edr_Object;

enum {
  PDFInterpret_StackSize = 100,
  PDFInterpret_MaxGStates = 256, // q beyond this is ignored with its Q
  PDFInterpret_MaxNesting = 12,  // forms, appearances and glyph procedures
  PDFInterpret_MaxRunning = 16,
  PDFInterpret_MaxKeptSpaces = 32 // colour spaces written out in the content, kept while colours use them
};

typedef struct PDFGState {
  float ctm[6];
  int32_t ctmKind;
  float x, y;
  PDFColorRecord fill;
  PDFColorRecord stroke;
  float fillAlpha, strokeAlpha;
  float lineWidth;
  int32_t lineCap, lineJoin;
  float miterLimit, flatness;
  float charSpacing, wordSpacing, hScale, leading;
  struct PDFFontRef *font;
  float fontSize;
  int32_t renderMode;
  float rise;
  int32_t clipCount;
  struct PDFGState *saved;
} PDFGState;

typedef struct PDFInterpreter {
  PDFObject *stack[PDFInterpret_StackSize];
  int32_t depth;
  PDFGState *gs;
  PDFGState shadow; // what the output last emitted (its font word)
  // Output state.
  CompactPath_Builder pathBuilder;
  CompactText_Builder textBuilder;
  int textPending;
  uint8_t lastColour[4];
  int lastColourValid;
  PDFColorMemo fillMemo, strokeMemo; // the last tint-transform colours
  float lastFontSize;
  int32_t lastOpacity;
  char *lastFamily;
  int lastFamilyValid;
  uint16_t lastWeight, lastVariant, lastStyle, lastDirection, lastDecoration;
  int transformActive;
  int32_t lastTransform[6];
  int positionSent;
  int tsmValid;
  float m00, m01, m10, m11, ox, oy;
  int simple;
  int advanceValid;
  float ax, ay;
  int sizeFactorValid;
  float sizeFactor;
  // Text state.
  float tm[6];
  float tlm[6];
  struct Wasp_Path *path;
  float startX, startY;
  int32_t clipMode;
  struct PDFScanner *scanner;
  struct Edr_Object *target;
  int transparencyGroup;
  // Nesting: the streams running (their content objects), the number of
  // states on the stack and the depth below which a Q is refused.
  int32_t nesting;
  const void *running[PDFInterpret_MaxRunning];
  int32_t gsDepth;
  int32_t gsFloor;
  int32_t ignoredQ; // q refused at the cap, whose Q are ignored too
  PDFObject flat[PDFInterpret_StackSize]; // the operands in order, for the colour code
  // Array operands of CS and cs that colours may point into (a lookup table
  // or tint transform written inside the array), freed at the end.
  PDFObject *keptSpaces[PDFInterpret_MaxKeptSpaces];
  int32_t keptSpaceCount;
} PDFInterpreter;

int PDFInterpret_init(struct PDFFile *pdf, struct Edr_Object *target, PDFInterpreter **interpreter);
// Runs the content read by scanner under matrix, clipped to clipBox (x0 y0
// x1 y1), with resources pushed for its duration.
int PDFInterpret_stream(struct PDFScanner *scanner, struct PDFFile *pdf, PDFInterpreter *interpreter,
                        const float *matrix, const float *clipBox, PDFObject *resources);
int PDFInterpret_fin(struct PDFFile *pdf, PDFInterpreter *interpreter);
int32_t PDFInterpret_ConcatMatrix(PDFInterpreter *interpreter, const float *matrix);
int PDFInterpret_PopGState(struct PDFFile *pdf, PDFInterpreter *interpreter);
// Marks a stream (its content object) as running while it is drawn: 5971
// when it already runs or the nesting is too deep. Leave pairs with enter.
int PDFInterpret_enter(PDFInterpreter *interpreter, const void *content);
void PDFInterpret_leave(PDFInterpreter *interpreter);
// The operand stack, bottom first, with its depth: shallow copies that stay
// valid until the stack changes (references in it are bound first, see
// PDFLookup_bindReference).
int PDFInterpret_operands(struct PDFFile *pdf, PDFInterpreter *interpreter, const PDFObject **operands,
                          int32_t *count);
// The font reference slot of the current graphics state, or null.
struct PDFFontRef **PDFInterpret_fontRefSlot(PDFInterpreter *interpreter);

// Operand routines of the handlers.
int PDFInterpret_popFloat(struct PDFFile *pdf, PDFInterpreter *interpreter, float *value);
int PDFInterpret_popInt(struct PDFFile *pdf, PDFInterpreter *interpreter, int32_t *value);
int PDFInterpret_popName(struct PDFFile *pdf, PDFInterpreter *interpreter, PDFObject **object, int32_t *name);
int PDFInterpret_pop(struct PDFFile *pdf, PDFInterpreter *interpreter, int32_t n);
void PDFInterpret_clearOpstack(struct PDFFile *pdf, PDFInterpreter *interpreter);
void PDFInterpret_transformCoord(const PDFGState *state, float *point);
int32_t PDFInterpret_getCtmType(const PDFGState *state);
// Pushes an operand (taken); 5957 when the stack is full (it is freed).
int PDFInterpret_push(struct PDFFile *pdf, PDFInterpreter *interpreter, PDFObject *object);
// Runs one operator (lexer index) in *state.
int PDFInterpret_processOperator(struct PDFFile *pdf, PDFInterpreter *interpreter, int32_t op, int32_t *state);

// ---- page output ----
int PDFGenerate_TextInit(struct PDFFile *pdf, PDFInterpreter *interpreter);
int PDFGenerate_TextFin(struct PDFFile *pdf, PDFInterpreter *interpreter);
int PDFGenerate_TextFlush(struct PDFFile *pdf, PDFInterpreter *interpreter);
int PDFGenerate_textstring(struct PDFFile *pdf, PDFInterpreter *interpreter, PDFObject *string, float adjustment);
int PDFFont_moveTextPoint(struct PDFFile *pdf, PDFInterpreter *interpreter, const uint16_t *text, float adjustment);
int PDFGenerate_path(struct PDFFile *pdf, PDFInterpreter *interpreter, int stroke, int fill, int rule);
int PDFGenerate_PathFlush(struct PDFFile *pdf, PDFInterpreter *interpreter);
int PDFGenerate_clip(struct PDFFile *pdf, PDFInterpreter *interpreter, struct Wasp_Path *path);
int PDFGenerate_unClip(struct PDFFile *pdf, PDFInterpreter *interpreter);
int PDFGenerate_image(struct PDFFile *pdf, PDFInterpreter *interpreter, struct Image_Handle *image, int32_t width,
                      int32_t height);
// Compact paths written so far (the cache keeps a handle to each).
int PDFPathCache_checkCache(struct PDFFile *pdf, const int32_t *words, int count, struct Edr_Object **found);
int PDFPathCache_insert(struct PDFFile *pdf, const int32_t *words, int count, struct Edr_Object *object);
void PDFPathCache_clearCache(struct PDFFile *pdf);
// Draws the named XObject of the current resources.
int PDFXObject(struct PDFFile *pdf, PDFInterpreter *interpreter, int32_t name);
// Draws a form (an appearance) fitted to rect (x0 y0 x1 y1) or, with rect
// null, under its own matrix.
int PDFXObject_form(struct PDFFile *pdf, PDFInterpreter *interpreter, const float *rect, PDFObject *form);
