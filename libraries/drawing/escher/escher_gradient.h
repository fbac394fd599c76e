// Shaded fills of Office drawings: the fill properties of a shape gathered
// into a fill description, and a description turned into a style gradient
// of 2 to 20 stops (linear, radial or rectangular, mirrored by the focus).
#pragma once

#include <stdint.h>

#include "libraries/styles/edr_style_values.h"

struct Escher_Properties;
struct Escher_Drawing;

// Fill types a description carries: those of binary files, then the
// DrawingML kinds.
enum Escher_FillType {
  Escher_FillType_ShadeCenter = 5,
  Escher_FillType_ShadeShape = 6,
  Escher_FillType_ShadeScale = 7,
  Escher_FillType_DrawingmlLinear = 10,
  Escher_FillType_DrawingmlPathShape = 11,
  // A rectangle path's fill is a square gradient (kind 1) and a circle
  // path's a radial one (kind 2).
  Escher_FillType_DrawingmlPathRect = 12,
  Escher_FillType_DrawingmlPathCircle = 13
};

enum { Escher_Gradient_FirstPreset = 136, Escher_Gradient_LastPreset = 159 };

typedef struct Escher_FillDescription {
  int32_t fillType;
  Edr_Style_GradientStop first;  // kind 0 colour, 1 colour index; position 16.16
  Edr_Style_GradientStop second;
  uint32_t modifier;             // the raw fillBackColor, for one-colour fills
  int32_t focus;                 // percent, -100 to 100
  Edr_Style_GradientStop *stops; // owned, or null
  int32_t stopCount;
  int32_t colourCount;           // with no stops: a preset number 136-159, or 0
  int32_t shadeType;
  int32_t toRight, toBottom;     // 16.16
  int32_t angleIndex;            // |fillAngle| / 45 degrees
  uint32_t fillColor, fillBackColor; // the raw colour words, palette bits included
} Escher_FillDescription;

// Fills description from the fill properties: 16 for a null argument.
// A DrawingML linear gradient's line and order from its angle index (45
// degree steps): the index keeps its low two bits, and the stops run
// backwards (focus 0) for the indices 3 to 6 of the angle read.
void Escher_setDrawingmlDirection(Escher_FillDescription *description);
int Escher_readGradient(Escher_FillDescription *description, const struct Escher_Properties *set);
// A new description of the fill of a drawing's one shape (8 unless it has
// exactly one); *description stays null when the shape has no fill type.
int Escher_getGradient(Escher_FillDescription **description, const struct Escher_Drawing *drawing);
// The gradient of description, or null when it has none (result 0). The
// description's stops are consumed.
int Escher_makeGradient(Escher_FillDescription *description, Edr_Style_Gradient **gradient);
int isDrawingmlGradientFill(const Escher_FillDescription *description);
// Frees the stops and the description made by Escher_getGradient; null accepted.
void Escher_FillDescription_destroy(Escher_FillDescription *description);
