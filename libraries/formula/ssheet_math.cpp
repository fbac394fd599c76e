// Maths and engineering functions and the four arithmetic operators.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The tolerance is absolute: it is the gap between 1 and the next double, so between values much
// larger than 1 a test against it amounts to an exact comparison.
const double Eps = DBL_EPSILON;
// The smallest positive normal double. A test such as x < Min therefore turns away zero, negatives
// and subnormal numbers together.
const double Min = DBL_MIN;
const double Pi = 3.141592653589793;

// How prepare treats text arguments: None checks nothing, Text refuses a string in the first slot,
// and Convert hands all the slots to SSheet_areParamsText.
enum Conv { None, Text, Convert };

// An absent argument reads as 0 here and in x1, so a handler that needs another default must look
// at slotCount itself.
double x0(const SSheet_FunctionArgs *a) { return a->slotCount > 0 ? SSheet_Value_getValue(&a->slots[0]) : 0.0; }
double x1(const SSheet_FunctionArgs *a) { return a->slotCount > 1 ? SSheet_Value_getValue(&a->slots[1]) : 0.0; }

// Returns 0 to go on, or the error code the handler must return. It has to run before x0 and x1
// read the slots as numbers.
int prepare(const SSheet_FunctionArgs *a, Conv conv) {
  if (conv == Convert) return SSheet_areParamsText(a->slots, a->slotCount);
  if (conv == Text && a->slotCount > 0 && a->slots[0].kind == SSheet_Kind_String) return SSheet_Err_Value;
  return 0;
}



// Makes out a string that holds its own copy of s, so callers may pass a local buffer. The union
// is cleared first so that no bytes of an earlier value remain. Returns 1 when the copy can't be
// allocated.
int text(SSheet_Value *out, const char *s) {
  memset(&out->u, 0, sizeof out->u);
  out->kind = SSheet_Kind_String;
  out->u.string.text = ustrdupchar(s);
  return out->u.string.text == nullptr ? 1 : 0;
}

// One argument through its conversion, then fn.
template <typename F> int unary(const SSheet_FunctionArgs *a, SSheet_Value *out, Conv conv, F fn) {
  int err = prepare(a, conv);
  if (err != 0) return err;
  double r = 0;
  // fn stores its result in r and returns 0, or returns an error code. On an error out is not
  // written.
  err = fn(x0(a), &r);
  return err != 0 ? err : SSheet_setNumber(out, r);
}

// The two-argument form of unary, with Convert fixed. fn gets both numbers, and a second argument
// that was not given arrives as 0.
template <typename F> int binary(const SSheet_FunctionArgs *a, SSheet_Value *out, F fn) {
  int err = prepare(a, Convert);
  if (err != 0) return err;
  double r = 0;
  err = fn(x0(a), x1(a), &r);
  return err != 0 ? err : SSheet_setNumber(out, r);
}

// The product of x, x - step, x - 2 step ... over the factors above 1 + eps.
// Large arguments overflow long before 171 factors; they are #NUM!.
int factorial(double x, double step, double *out) {
  // 170! is about 7.3e306 and 171! no longer fits a double.
  if (x > 170) return SSheet_Err_Num;
  double r = 1;
  // With x = 7 and step = 2 this multiplies 7 * 5 * 3 = 105 and stops at 1. For x = 0 the loop
  // does not run and the result is 1.
  for (double f = x; f > 1 + Eps; f -= step) r *= f;
  *out = r;
  return 0;
}

// Digit counts arrive as doubles. When the conversion fails, err must be checked before *digits is
// used.
int digitsOf(double d, int *digits) {
  int32_t n = 0;
  int err = SSheet_toInt32(d, &n);
  *digits = n;
  return err;
}

// fmod keeps the sign of n, so -3 gives -1; fabs makes the test hold for both signs.
int isOdd(double n) { return fabs(fmod(n, 2.0)) == 1.0; }

} // namespace

/* ---- shared routines ---- */

int Math_Misc_round(double x, int digits, int mode, double *out) {
  // Scales x by 10^digits, rounds the scaled value to a whole number and scales back. For x = 1234
  // and digits = -2, c is 12.34, i is 12, and half-away rounding gives 12 / 0.01 = 1200.
  if (digits < -20 || digits > 20) return Math_Err_Domain;
  double p = pow(10.0, digits);
  double c = p * x;
  double i = 0;
  // modf gives both parts the sign of c: -2.5 splits into i = -2 and f = -0.5. That is why the
  // cases below test the two signs separately.
  double f = modf(c, &i);
  double n = i;
  switch (mode) {
  case Math_Round_HalfAway:
    // A half moves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    if (c >= 0)
      n = f >= 0.5 ? i + 1 : i;
    else
      n = f <= -0.5 ? i - 1 : i;
    break;
  case Math_Round_TowardZero: n = i; break;
  // Any fraction beyond Eps moves away from zero: 2.1 becomes 3 and -2.1 becomes -3. A smaller
  // fraction counts as rounding noise and is dropped.
  case Math_Round_AwayFromZero: n = f > Eps ? i + 1 : f < -Eps ? i - 1 : i; break;
  // First away from zero to a whole number, then one further if that is odd: 1.5 becomes 2 and
  // stays, 3 becomes 4, -3 becomes -4.
  case Math_Round_Even:
    if (i >= 0 && f > Eps) n += 1;
    if (f < -Eps) n -= 1;
    if (isOdd(n)) n = n < -Eps ? n - 1 : n + 1;
    break;
  // The mirror of the even case: 1.5 becomes 2 and then 3. Zero counts as even and gives 1; for
  // -0.5 the sign of c, not of n, leads to -1.
  case Math_Round_Odd:
    if (i >= 0 && f > Eps) n += 1;
    if (i < 0 && f < -Eps) n -= 1;
    if (!isOdd(n)) n = c < 0 ? n - 1 : n + 1;
    break;
  // An unknown mode leaves the scaled value unrounded.
  default: n = c; break;
  }
  *out = n / p;
  return 0;
}

// Drops the digits beyond the given place, toward zero for both signs: 3.789 with digits = 1 gives
// 37.89, then 37, then 3.7.
int Math_Misc_trunc(double x, double digits, double *out) {
  // Written as a negated test so that a NaN digit count, for which the comparison is false, is
  // refused too.
  if (!(fabs(digits) - 20 <= Eps)) return Math_Err_Domain;
  double p = pow(10.0, digits);
  double i = 0;
  modf(p * x, &i);
  *out = i / p;
  return 0;
}

// Rounds x down to a multiple of s by flooring the quotient. 7 and 2 give 6; with both negative
// the quotient is positive, so -7 and -2 give 3 * -2 = -6, toward zero.
int Math_Misc_floor2(double x, double s, double *out) {
  // Opposite signs are a domain error. A zero on either side passes, and a zero s then gives 0
  // without the division.
  if (x * s < -Eps) return Math_Err_Domain;
  *out = fabs(s) < Eps ? 0 : floor(x / s) * s;
  return 0;
}

// As Math_Misc_floor2, but the quotient goes up: 7 and 2 give 8, and -7 and -2 give 4 * -2 = -8,
// away from zero.
int Math_Misc_ceiling2(double x, double s, double *out) {
  if (x * s < -Eps) return Math_Err_Domain;
  *out = fabs(s) < Eps ? 0 : ceil(x / s) * s;
  return 0;
}

int Math_Misc_logBase(double x, double base, double *out) {
  if (x < Min) return Math_Err_Domain;
  // The logarithm of 1 is 0, so base 1 would divide by zero; a base of zero or below is reported
  // with the same code.
  if (fabs(base - 1) < Min || base < Min) return Math_Err_DivZero;
  *out = log(x) / log(base);
  return 0;
}

/* ---- constants and random numbers ---- */

SSHEET_HANDLER(SSheet_Math_pi) {
  (void)args, (void)entry;
  return SSheet_setNumber(out, Pi);
}

SSHEET_HANDLER(SSheet_Math_rand) {
  (void)args, (void)entry;
  // The divisor is a double so that the division keeps its fraction.
  return SSheet_setNumber(out, Pal_rand() / 32767.0);
}

SSHEET_HANDLER(SSheet_Math_randBetween) {
  (void)entry;
  // The remainder by the span is added to x as an offset. A zero span would make fmod return NaN,
  // so bounds that coincide give x itself.
  return binary(args, out, [](double x, double y, double *r) {
    *r = fabs(y - x) < Eps ? x : x + fmod((double)Pal_rand(), y - x);
    return 0;
  });
}

/* ---- one-argument functions ---- */

SSHEET_HANDLER(SSheet_Math_abs) {
  (void)entry;
  // The comma expression stores the result and then returns 0 for success; the other one-line
  // lambdas use the same form.
  return unary(args, out, Text, [](double x, double *r) { return *r = fabs(x), 0; });
}

SSHEET_HANDLER(SSheet_Math_sign) {
  (void)entry;
  // Values within Eps of zero have sign 0.
  return unary(args, out, Convert, [](double x, double *r) { return *r = x > Eps ? 1 : x < -Eps ? -1 : 0, 0; });
}

SSHEET_HANDLER(SSheet_Math_int) {
  (void)entry;
  // floor goes down for negatives as well: -2.5 gives -3, where truncation would give -2.
  return unary(args, out, Text, [](double x, double *r) { return *r = floor(x), 0; });
}

SSHEET_HANDLER(SSheet_Math_sqrt) {
  (void)entry;
  return unary(args, out, Text, [](double x, double *r) {
    // The lambda's result type is deduced, so both returns must have the same type; hence the cast
    // to int, here and in the lambdas below.
    if (x < -Min) return (int)SSheet_Err_Num;
    return *r = sqrt(x), 0;
  });
}

SSHEET_HANDLER(SSheet_Math_sqrtPi) {
  (void)entry;
  return unary(args, out, Text, [](double x, double *r) {
    if (x < -Min) return (int)SSheet_Err_Num;
    return *r = sqrt(x * Pi), 0;
  });
}

SSHEET_HANDLER(SSheet_Math_exp) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = exp(x), 0; });
}

SSHEET_HANDLER(SSheet_Math_ln) {
  (void)entry;
  return unary(args, out, Text, [](double x, double *r) {
    // Zero has no logarithm and is refused together with the negatives.
    if (x < Min) return (int)SSheet_Err_Num;
    return *r = log(x), 0;
  });
}

SSHEET_HANDLER(SSheet_Math_log10) {
  (void)entry;
  return unary(args, out, Text, [](double x, double *r) {
    if (x < Min) return (int)SSheet_Err_Num;
    return *r = log10(x), 0;
  });
}

SSHEET_HANDLER(SSheet_Math_log) {
  (void)entry;
  int err = prepare(args, Convert);
  if (err != 0) return err;
  // x1 would read an absent base as 0, so the default of 10 is chosen by the slot count.
  double base = args->slotCount > 1 ? x1(args) : 10.0;
  // Tested before Math_Misc_logBase, which reports such a base as a division by zero. From here
  // that code is left for base 1.
  if (base < Min) return SSheet_Err_Num;
  double r = 0;
  err = Math_Misc_logBase(x0(args), base, &r);
  return err != 0 ? err : SSheet_setNumber(out, r);
}

SSHEET_HANDLER(SSheet_Math_sin) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = sin(x), 0; });
}
SSHEET_HANDLER(SSheet_Math_cos) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = cos(x), 0; });
}
SSHEET_HANDLER(SSheet_Math_tan) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = tan(x), 0; });
}
SSHEET_HANDLER(SSheet_Math_asin) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = asin(x), 0; });
}
SSHEET_HANDLER(SSheet_Math_acos) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = acos(x), 0; });
}
SSHEET_HANDLER(SSheet_Math_atan) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = atan(x), 0; });
}

SSHEET_HANDLER(SSheet_Math_atan2) {
  (void)entry;
  // The angle of the point (x, y).
  return binary(args, out, [](double x, double y, double *r) {
    // The origin has no angle, although the C function would return a value for it.
    if (x == 0 && y == 0) return (int)SSheet_Err_Div0;
    // The C function takes y first, the handler's arguments come x first. The point (0, 1) gives
    // pi / 2.
    return *r = atan2(y, x), 0;
  });
}

SSHEET_HANDLER(SSheet_Math_sinh) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = (exp(x) - exp(-x)) * 0.5, 0; });
}
SSHEET_HANDLER(SSheet_Math_cosh) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = (exp(x) + exp(-x)) * 0.5, 0; });
}
SSHEET_HANDLER(SSheet_Math_tanh) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) {
    double d = exp(x) + exp(-x);
    if (fabs(d) <= Eps) return (int)SSheet_Err_Value;
    // Both exponentials overflow for large |x|; the limit is then +-1.
    if (isinf(d)) return *r = x > 0 ? 1 : -1, 0;
    return *r = (exp(x) - exp(-x)) / d, 0;
  });
}
SSHEET_HANDLER(SSheet_Math_asinh) {
  (void)entry;
  // The closed form found by solving x = (e^y - e^-y) / 2 for y.
  return unary(args, out, Convert, [](double x, double *r) { return *r = log(x + sqrt(1 + x * x)), 0; });
}
SSHEET_HANDLER(SSheet_Math_acosh) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) {
    if (fabs(x) < 1 + Eps) return (int)SSheet_Err_Value;
    return *r = log(x + sqrt(x + 1) * sqrt(x - 1)), 0;
  });
}
SSHEET_HANDLER(SSheet_Math_atanh) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) {
    if (fabs(x) > 1 + Eps) return (int)SSheet_Err_Value;
    // The quotient equals sqrt((1 + x) / (1 - x)), so its logarithm is half that of the ratio. For
    // x = 0.5 it is about 1.732, and the result about 0.549.
    return *r = log(sqrt(1 - x * x) / (1 - x)), 0;
  });
}
SSHEET_HANDLER(SSheet_Math_radians) {
  (void)entry;
  // The factor is pi / 180.
  return unary(args, out, Convert, [](double x, double *r) { return *r = x * 0.017453292519943295, 0; });
}
SSHEET_HANDLER(SSheet_Math_degrees) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return *r = x * 180 / Pi, 0; });
}

SSHEET_HANDLER(SSheet_Math_fact) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return factorial(x, 1, r); });
}

SSHEET_HANDLER(SSheet_Math_factDouble) {
  (void)entry;
  // Step 2 multiplies every other number: 6 gives 6 * 4 * 2 = 48.
  return unary(args, out, Convert, [](double x, double *r) { return factorial(x, 2, r); });
}

SSHEET_HANDLER(SSheet_Math_combin) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) {
    // Equal arguments of ordinary size pass, since adding Min to y changes nothing at that size.
    // The product then keeps its starting value of 1.
    if (y < Min || x < y + Min) return (int)SSheet_Err_Value;
    // F(x) / F(y) / F(x - y) as a running product of ratios: each step takes
    // the next factor of F(x) and divides by the next factors of the others.
    double fx = x, fy = y, fz = x - y, p = 1;
    // Choosing y or x - y items gives the same count, so the smaller one becomes fy and sets the
    // number of steps: 50 over 48 takes 2.
    if (fy > fz) {
      double t = fy;
      fy = fz;
      fz = t;
    }
    // With fz the larger, F(x) / F(fz) has as many factors as fy rounds to.
    if (fmod(x, 1) == 0 && fmod(y, 1) == 0) {
      for (double k = 1; k <= fy; k++) {
        // For 5 over 2, fz is 3 and the steps are 4 / 1 and 5 / 2, giving 10. Each partial product
        // is itself a binomial coefficient, so the values stay close to the final size.
        p *= (fz + k) / k;
        if (!isfinite(p)) return (int)SSheet_Err_Num;
      }
    } else {
      if (x > 170) return (int)SSheet_Err_Num;
      // Arguments with fractions run through three falling products at once. Mixing the
      // multiplications with the divisions keeps p far smaller than F(x) alone.
      while (fx > 1 + Eps || fy > 1 + Eps || fz > 1 + Eps) {
        if (fx > 1 + Eps) p *= fx, fx -= 1;
        if (fy > 1 + Eps) p /= fy, fy -= 1;
        if (fz > 1 + Eps) p /= fz, fz -= 1;
      }
    }
    if (!isfinite(p)) return (int)SSheet_Err_Num;
    return *r = p, 0;
  });
}

/* ---- rounding ---- */

namespace {

// Shared by the three handlers below, which differ in the mode alone. An absent digit count reads
// as 0 and rounds to a whole number.
int roundWith(const SSheet_FunctionArgs *args, SSheet_Value *out, int mode) {
  int err = prepare(args, Convert);
  if (err != 0) return err;
  int digits = 0;
  err = digitsOf(x1(args), &digits);
  double r = 0;
  if (err == 0) err = Math_Misc_round(x0(args), digits, mode, &r);
  return err != 0 ? err : SSheet_setNumber(out, r);
}

} // namespace

SSHEET_HANDLER(SSheet_Math_round) {
  (void)entry;
  return roundWith(args, out, Math_Round_HalfAway);
}
SSHEET_HANDLER(SSheet_Math_roundUp) {
  (void)entry;
  return roundWith(args, out, Math_Round_AwayFromZero);
}
SSHEET_HANDLER(SSheet_Math_roundDown) {
  (void)entry;
  return roundWith(args, out, Math_Round_TowardZero);
}
SSHEET_HANDLER(SSheet_Math_even) {
  (void)entry;
  // Zero digits make the scale 1, so the parity rule applies to x itself.
  return unary(args, out, Convert, [](double x, double *r) { return Math_Misc_round(x, 0, Math_Round_Even, r); });
}
SSHEET_HANDLER(SSheet_Math_odd) {
  (void)entry;
  return unary(args, out, Convert, [](double x, double *r) { return Math_Misc_round(x, 0, Math_Round_Odd, r); });
}

SSHEET_HANDLER(SSheet_Math_trunc) {
  (void)entry;
  int err = prepare(args, Convert);
  if (err != 0) return err;
  double r = 0;
  // The digit count goes in as a double, without the conversion to int that roundWith makes.
  err = Math_Misc_trunc(x0(args), args->slotCount > 1 ? x1(args) : 0, &r);
  return err != 0 ? err : SSheet_setNumber(out, r);
}

SSHEET_HANDLER(SSheet_Math_floor) {
  (void)entry;
  // The shared routine already has the signature binary expects, so no lambda is needed.
  return binary(args, out, Math_Misc_floor2);
}
SSHEET_HANDLER(SSheet_Math_ceiling) {
  (void)entry;
  return binary(args, out, Math_Misc_ceiling2);
}

SSHEET_HANDLER(SSheet_Math_mod) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) {
    if (fabs(y) < Min) return (int)SSheet_Err_Div0;
    // Flooring gives the result the sign of y: -7 and 3 give -7 + 9 = 2, where C's fmod gives -1.
    return *r = x - y * floor(x / y), 0;
  });
}

SSHEET_HANDLER(SSheet_Math_quotient) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) {
    if (y == 0) return (int)SSheet_Err_Div0;
    // Toward zero, unlike the floor in the remainder above: -7 / 2 = -3.5 gives -3.
    return Math_Misc_round(x / y, 0, Math_Round_TowardZero, r);
  });
}

/* ---- operators ---- */

SSHEET_HANDLER(SSheet_Math_power) {
  (void)entry;
  // Nothing is checked here; a NaN or infinity from pow goes on to SSheet_setNumber.
  return binary(args, out, [](double x, double y, double *r) { return *r = pow(x, y), 0; });
}
SSHEET_HANDLER(SSheet_Math_add) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) { return *r = x + y, 0; });
}
SSHEET_HANDLER(SSheet_Math_subtract) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) { return *r = x - y, 0; });
}
SSHEET_HANDLER(SSheet_Math_multiply) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) { return *r = x * y, 0; });
}
SSHEET_HANDLER(SSheet_Math_divide) {
  (void)entry;
  return binary(args, out, [](double x, double y, double *r) {
    // Subnormal divisors count as zero too.
    if (fabs(y) < Min) return (int)SSheet_Err_Div0;
    return *r = x / y, 0;
  });
}

/* ---- comparisons with a step ---- */

SSHEET_HANDLER(SSheet_Math_geStep) {
  (void)entry;
  int err = prepare(args, Convert);
  // The second argument is the step, 0 if absent. Eps lets a number that rounding left just under
  // the step count as having reached it.
  return err != 0 ? err : SSheet_setInteger(out, x1(args) <= x0(args) + Eps ? 1 : 0);
}

SSHEET_HANDLER(SSheet_Math_delta) {
  (void)entry;
  int err = prepare(args, Convert);
  return err != 0 ? err : SSheet_setInteger(out, x0(args) - x1(args) < Eps ? 1 : 0);
}

// The number is the first value of the slots and the list the numbers
// after it (an area's cells read as the walk meets them): one walk counts
// the list's numbers, those below the number and those equal to it.
SSHEET_HANDLER(SSheet_Math_rank) {
  (void)entry;
  int count = args->slotCount;
  int ascending = 0;
  // A direct number in the last slot is the order: nonzero means ascending, zero or absent means
  // descending. It is taken off the count so that the walk does not rank it.
  if (count > 0 && args->slots[count - 1].kind == SSheet_Kind_DirectNumber) {
    ascending = fabs(args->slots[count - 1].u.number) > Eps;
    count--;
  }
  // The state of the walk. values counts what was visited, the ranked number included; numbers
  // counts the list's numbers alone.
  struct Rank {
    int64_t values, numbers, below, equal;
    double x;
    int text;
  } k = {0, 0, 0, 0, 0, 0};
  // The lambda captures nothing and reaches its state through the closure pointer, so k must
  // outlive the call.
  int err = SSheet_forEachSlotValue(args, 0, count, [](void *closure, const SSheet_Value *v) {
    auto *k = (Rank *)closure;
    if (k->values++ == 0) {
      k->text = v->kind == SSheet_Kind_String;
      k->x = SSheet_Value_getValue(v);
      return 0;
    }
    // Values of other kinds in the list, such as strings, are passed over and do not shift the
    // rank.
    if (v->kind != SSheet_Kind_Integer && v->kind != SSheet_Kind_Number) return 0;
    double d = SSheet_Value_getValue(v);
    k->numbers++;
    if (k->x - d > Eps) k->below++;
    if (fabs(k->x - d) <= Eps) k->equal++;
    return 0;
  }, &k);
  if (err != 0) return err;
  if (k.values < 2 || k.text) return SSheet_Err_Value;
  // The number has to occur in the list itself.
  if (k.equal == 0) return SSheet_Err_NA;
  // Ranking 5 in 3, 5, 5, 9 gives below = 1, equal = 2, numbers = 4. Ascending is 1 + 1 = 2.
  // Descending starts at 4 - 1 = 3, and the next line takes off the extra tie, giving 2.
  int64_t r = ascending ? 1 + k.below : k.numbers - k.below;
  if (!ascending && k.equal > 1) r = r - k.equal + 1;
  return SSheet_setInteger(out, r);
}

/* ---- Roman numerals ---- */

SSHEET_HANDLER(SSheet_Math_roman) {
  (void)entry;
  int err = prepare(args, Convert);
  if (err != 0) return err;
  double x = x0(args);
  if (x > 3999 || x < Min) return SSheet_Err_Num;
  int n = (int)x;
  // Digits are substrings of this one string. Each group of seven serves one decimal place, and 9
  // starts on a group's last letter and runs into the next group: start 6, length 2 gives IX, and
  // from base 7 XC.
  static const char Letters[] = "IIIVIIIXXXLXXXCCCDCCCMMM";
  static const int Start[10] = {0, 0, 0, 0, 2, 3, 3, 3, 3, 6};
  static const int Length[10] = {0, 1, 2, 3, 2, 1, 2, 3, 4, 2};
  // Thousands start at the final MMM, which has room for digits up to 3; the limit of 3999 above
  // keeps the index inside the string.
  static const int Base[4] = {21, 14, 7, 0};
  static const int Scale[4] = {1000, 100, 10, 1};
  char buffer[64];
  int at = 0;
  // Highest place first: 1994 gives M, CM, XC and IV. The longest result, for 3888, has 15
  // letters.
  for (int p = 0; p < 4 && at <= 50; p++) {
    int d = (n / Scale[p]) % 10;
    for (int i = 0; i < Length[d]; i++) buffer[at++] = Letters[Base[p] + Start[d] + i];
  }
  buffer[at] = 0;
  return text(out, buffer);
}

/* ---- base conversions ---- */

namespace {

// The source as text in buffer (12 bytes): a hexadecimal source's text as
// it stands, otherwise the value truncated to an integer.
int sourceText(const SSheet_FunctionArgs *args, int hex, char *buffer) {
  // Hexadecimal digits may arrive as text, so that source skips the check on text arguments.
  int err = hex ? 0 : prepare(args, Convert);
  if (err != 0) return err;
  if (hex && args->slotCount > 0 && args->slots[0].kind == SSheet_Kind_String) {
    const uint16_t *t = args->slots[0].u.string.text;
    int n = 0;
    // Eleven characters and the terminator fill the buffer; longer text is cut there.
    for (; t != nullptr && t[n] != 0 && n < 11; n++) buffer[n] = t[n] > 254 ? '?' : (char)t[n];
    buffer[n] = 0;
    return 0;
  }
  int32_t i = 0;
  err = SSheet_toInt32(x0(args), &i);
  if (err != 0) return err;
  // The decimal digits are written out so that parseSource can read them again in the source base:
  // the number 101 becomes "101" and then 5 in base 2. The longest int, with its sign, takes
  // exactly 12 bytes.
  snprintf(buffer, 12, "%d", (int)i);
  return 0;
}

int parseSource(const SSheet_FunctionArgs *args, int base, int32_t *value) {
  char buffer[12];
  int err = sourceText(args, base == 16, buffer);
  if (err != 0) return err;
  *value = Pal_strtol(buffer, nullptr, base);
  return 0;
}

int writeBase(SSheet_Value *out, int32_t value, int base) {
  char buffer[16];
  if (base == 2) {
    if (value < -512 || value > 512) return SSheet_Err_Value;
    // Negative values become ten-bit two's complement: -1 gives 1023, printed as ten ones.
    int n = value < 0 ? 1024 + value : value;
    int at = 0;
    // The loop below writes nothing for 0, so its one digit is set here.
    if (n == 0) buffer[at++] = '0';
    // The lowest bit comes out first, so 6 is stored as "011" and the swap loop turns it into
    // "110".
    for (; n > 0 && at < 12; n >>= 1) buffer[at++] = (char)('0' + (n & 1));
    buffer[at] = 0;
    for (int i = 0, j = at - 1; i < j; i++, j--) {
      char t = buffer[i];
      buffer[i] = buffer[j];
      buffer[j] = t;
    }
  } else {
    // The unsigned cast prints a negative value as 32-bit two's complement: -1 is FFFFFFFF, or 11
    // octal digits, which still fit the buffer.
    snprintf(buffer, sizeof buffer, base == 16 ? "%X" : "%o", (unsigned)value);
  }
  return text(out, buffer);
}

// The conversions all pass through an int32: the source is read into v, then written in the target
// base. A decimal source is converted directly, without the detour through text.
int convert(const SSheet_FunctionArgs *args, SSheet_Value *out, int from, int to) {
  int32_t v = 0;
  int err = 0;
  if (from == 10) {
    err = prepare(args, Convert);
    if (err == 0) err = SSheet_toInt32(x0(args), &v);
  } else {
    err = parseSource(args, from, &v);
  }
  if (err != 0) return err;
  // A decimal result is a number, the other bases give text.
  return to == 10 ? SSheet_setInteger(out, v) : writeBase(out, v, to);
}

} // namespace

SSHEET_HANDLER(SSheet_Math_hex2dec) {
  (void)entry;
  return convert(args, out, 16, 10);
}
SSHEET_HANDLER(SSheet_Math_oct2dec) {
  (void)entry;
  return convert(args, out, 8, 10);
}
SSHEET_HANDLER(SSheet_Math_bin2dec) {
  (void)entry;
  return convert(args, out, 2, 10);
}
SSHEET_HANDLER(SSheet_Math_dec2hex) {
  (void)entry;
  return convert(args, out, 10, 16);
}
SSHEET_HANDLER(SSheet_Math_dec2oct) {
  (void)entry;
  return convert(args, out, 10, 8);
}
SSHEET_HANDLER(SSheet_Math_dec2bin) {
  (void)entry;
  return convert(args, out, 10, 2);
}
SSHEET_HANDLER(SSheet_Math_hex2oct) {
  (void)entry;
  // FF becomes 255 and then the text 377.
  return convert(args, out, 16, 8);
}
SSHEET_HANDLER(SSheet_Math_hex2bin) {
  (void)entry;
  return convert(args, out, 16, 2);
}
SSHEET_HANDLER(SSheet_Math_oct2hex) {
  (void)entry;
  return convert(args, out, 8, 16);
}
SSHEET_HANDLER(SSheet_Math_oct2bin) {
  (void)entry;
  return convert(args, out, 8, 2);
}
SSHEET_HANDLER(SSheet_Math_bin2hex) {
  (void)entry;
  return convert(args, out, 2, 16);
}
SSHEET_HANDLER(SSheet_Math_bin2oct) {
  (void)entry;
  return convert(args, out, 2, 8);
}
