// The one evaluator of DrawingML guide operators.
#include <math.h>
#include <string.h>

#include "libraries/drawing/escher/escher_presets.h"

namespace {

const double Epsilon = 2.220446049250313e-16;
const double K = 2.9088820866572157e-07; // pi / 10,800,000: 60,000ths of a degree to radians
// Indexed by operator code, as are Names and the cases of Escher_Guide_evaluate, so the three must
// stay in step. Code 17 has an operand count but no name.
const int Operands[Escher_Guide_OperatorCount] = {3, 3, 3, 3, 1, 2, 3, 2, 2, 2, 3, 3, 3, 2, 1, 2, 1, 1};
const char *const Names[17] = {"*/",  "+-",  "+/",  "?:",  "abs", "at2",  "cat2", "cos", "max",
                               "min", "mod", "pin", "sat2", "sin", "sqrt", "tan",  "val"};

} // namespace

int Escher_Guide_operandCount(int op) { return op >= 0 && op < Escher_Guide_OperatorCount ? Operands[op] : 0; }

int Escher_Guide_operatorFromName(const char *name, int length) {
  for (int i = 0; i < 17; i++)
    if ((int)strlen(Names[i]) == length && memcmp(Names[i], name, (size_t)length) == 0) return i;
  return -1;
}

// Angles are in 60,000ths of a degree both ways: at2 of 1, 1 gives 2,700,000, which is 45 degrees.
// A divisor within Epsilon of zero gives 0.
double Escher_Guide_evaluate(int op, double x, double y, double z) {
  switch (op) {
  case 0: return fabs(z) < Epsilon ? 0 : x * y / z;
  case 1: return x + y - z;
  case 2: return fabs(z) < Epsilon ? 0 : (x + y) / z;
  case 3: return x + 2.2250738585072014e-308 > Epsilon ? y : z;
  case 4: return fabs(x);
  case 5: return atan2(y, x) / K;
  case 6: return x * cos(atan2(z, y));
  case 7: return x * cos(y * K);
  case 8: return x - y > Epsilon ? x : y;
  case 9: return y - x <= Epsilon ? y : x;
  case 10: return sqrt(x * x + y * y + z * z);
  case 11: return x - y > Epsilon ? x : (y - z > Epsilon ? z : y);
  case 12: return x * sin(atan2(z, y));
  case 13: return x * sin(y * K);
  case 14: return x >= 0 ? sqrt(x) : 0;
  case 15: return x * tan(y * K);
  case 16: return x;
  default: return 0;
  }
}

int32_t Escher_fromDouble(double v) {
  // Only NaN differs from itself. It and huge values are handled before the cast, which is
  // undefined for them; the cast drops the fraction, so -2.7 gives -2.
  if (v != v) return 0;
  if (v > 1073741824.0) return 0x40000000;
  if (v < -1073741824.0) return -0x40000000;
  return (int32_t)v;
}

// Turns a direction seen from the centre into the parameter for wR * cos and hR * sin. Radii 2 and
// 1 at 45 degrees give about 63.4 degrees, the point (0.894, 0.894).
double Escher_Guide_ellipseAngle(double angle, double wR, double hR) {
  if (fabs(wR - hR) < Epsilon) return angle;
  return atan2(wR * sin(angle), hR * cos(angle));
}
