// The content-stream interpreter: runs the operators of a page's, form's or
// glyph's content against the graphics state.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct PDFScanner;
typedef struct PDFInterpreter PDFInterpreter;

// Runs the content read by scanner under matrix, clipped to clipBox (x0 y0
// x1 y1), with resources pushed for its duration.
int PDFInterpret_stream(struct PDFScanner *scanner, struct PDFFile *pdf, PDFInterpreter *interpreter,
                        const float *matrix, const float *clipBox, PDFObject *resources);
// The operand stack, bottom first, with its depth.
int PDFInterpret_operands(PDFInterpreter *interpreter, const PDFObject **operands, int32_t *count);
// The font reference slot of the current graphics state, or null.
struct PDFFontRef;
struct PDFFontRef **PDFInterpret_fontRefSlot(PDFInterpreter *interpreter);
