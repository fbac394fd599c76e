// The DrawingML preset shape definitions as a gzip stream inside the
// program, and the evaluation of their guide formulas, shared by every
// reader of the definitions.
#pragma once

#include <stdint.h>

extern const unsigned char Escher_presetShapesXml[];
extern const unsigned int Escher_presetShapesXmlLength;

// Guide operators in definition order: */ +- +/ ?: abs at2 cat2 cos max min
// mod pin sat2 sin sqrt tan val (16), 17 the value of an adjust value.
enum { Escher_Guide_OperatorCount = 18 };

// The operand count of operator op (0-17), 0 outside.
int Escher_Guide_operandCount(int op);
// The operator byte of a formula operator name (length bytes), or -1.
int Escher_Guide_operatorFromName(const char *name, int length);
// The result of operator op (0-16) on x, y, z. Angles are 60,000ths of a
// degree. Division by a magnitude below 2^-52 gives 0, "?:" takes y only
// when x is above that, "max" and "min" compare with the same margin.
double Escher_Guide_evaluate(int op, double x, double y, double z);

// The integer of a double coordinate or length: NaN gives 0 and values
// clamp to +-2^30. Every double that becomes a coordinate passes here.
int32_t Escher_fromDouble(double v);
// The parametric angle of the ellipse with radii wR, hR at polar angle
// angle (radians); the angle itself for a circle.
double Escher_Guide_ellipseAngle(double angle, double wR, double hR);
