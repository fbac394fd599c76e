// Financial functions: depreciation, annuities and cash flows.
#include <float.h>
#include <math.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"

namespace {

// Absolute tolerance, about 2.2e-16, for the tests against zero. It is not scaled to the operands,
// so a rate of 1e-17 takes the zero-rate branch of a solver.
const double Eps = DBL_EPSILON;

int zero(double d) { return fabs(d) < Eps; }

// The fallback stands in only for an argument past the last slot; a slot that is present goes
// through SSheet_Value_getValue whatever its kind.
double arg(const SSheet_FunctionArgs *a, int i, double fallback) {
  return i < a->slotCount ? SSheet_Value_getValue(&a->slots[i]) : fallback;
}

// Reduces the payment type to 0 (payment at the end of a period) or 1 (at the start), so 5 or -2
// counts as 1. The formulas rely on this when they multiply the rate by t.
int typeArg(const SSheet_FunctionArgs *a, int i) { return zero(arg(a, i, 0)) ? 0 : 1; }


// Decides what counts as a cash flow in the NPV and IRR walks; a value of another kind is passed
// over and takes up no period.
int isNumber(const SSheet_Value *v) { return v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number; }

// IRR's sums over the cash flows given in order at the rate g: the flows'
// present value f, its slope D, and whether the sign turns between two
// flows in a row.
struct IrrSums {
  double g, f, D, previous;
  int64_t k;
  int changes;
  void add(double v) {
    // A flow of zero counts with the negative ones. The k > 0 test keeps the first flow from being
    // compared with the initial previous, which is no flow.
    if (k > 0 && !changes) changes = (previous < Eps && v >= Eps) || (previous >= Eps && v < Eps);
    previous = v;
    f += v / pow(1 + g, k + 1);
    // D is the slope with its sign turned, since the derivative of v / (1 + g)^(k + 1) is negative
    // for a positive v. That is why irrSteps adds f / D where Newton's method subtracts.
    D += (k + 1) * v / pow(1 + g, k + 2);
    k++;
  }
};

// The walk of the slots for one step: the sums and the values met.
struct IrrWalk {
  IrrSums *sums;
  int64_t values;
};

// IRR's Newton steps from *guess, each over the flows that flows(sums)
// gives to sums (0, or a code that ends the search).
template <typename Flows> int irrSteps(double *guess, Flows flows) {
  // A guess of zero means none was given and starts the search at 10%.
  double g = zero(*guess) ? 0.1 : *guess;
  for (int i = 0; i < 25; i++) {
    IrrSums sums = {g, 0, 0, 0, 0, 0};
    int err = flows(&sums);
    if (err != 0) return err;
    // Without a turn of sign the search is given up. One check is enough because the flows are the
    // same at each step; no flows at all also end here.
    if (i == 0 && !sums.changes) return Math_Err_Range;
    if (fabs(-sums.D) < Eps) return Math_Err_DivZero;
    double next = g + sums.f / sums.D;
    // Keeps the rate above -1, where 1 + g would be zero and the powers break down: a step too far
    // goes halfway from g to -0.999999 instead.
    if (next < -0.999999) next = (g - 0.999999) * 0.5;
    // The answer is g, the rate the sums were taken at. Flows of -100 and 110 from 0.1 give f =
    // -90.91 + 90.91 = 0, so next equals g and the first step ends the search. On failure *guess
    // is left as it was.
    if (fabs(next - g) <= 1e-7) {
      *guess = g;
      return 0;
    }
    g = next;
  }
  return Math_Err_Domain2;
}

} // namespace

int Math_Finance_findDDB(Math_Finance_DDB *r, double *out) {
  // Since period is at least Eps and at most life, life is positive by the time it divides below.
  if (r->cost < 0 || r->salvage < 0 || r->period < Eps || r->factor < Eps || r->period > r->life)
    return Math_Err_Domain;
  double b = 1 - r->factor / r->life;
  // The factor reaches the whole life, so the first period takes all of cost down to salvage and
  // later periods get 0.
  if (b < Eps) {
    r->result = r->period - 1 <= Eps ? (r->cost - r->salvage > 0 ? r->cost - r->salvage : 0) : 0;
  } else {
    double p = r->period < 1 ? 1 : r->period;
    double before = r->cost * pow(b, p - 1), after = r->cost * pow(b, p);
    // Depreciation is the drop in book value over the period, with both ends held at salvage or
    // above. For cost 1000, salvage 100, life 5, factor 2 and period 5, b is 0.6, before is 129.6
    // and after is 77.76, raised to 100, which gives 29.6.
    r->result = (before > r->salvage ? before : r->salvage) - (after > r->salvage ? after : r->salvage);
  }
  *out = r->result;
  return 0;
}

// The weight of a period is the years left over the sum of the years' digits, life * (life + 1) /
// 2. Cost 1000, salvage 100, life 5, period 1 gives 900 * 5 / 15 = 300.
int Math_Finance_findSyd(const double r[4], double *out) {
  double cost = r[0], salvage = r[1], life = r[2], period = r[3];
  if (salvage < 0 || period < Eps || period > life) return Math_Err_Domain;
  *out = (cost - salvage) * (life - period + 1) * 2 / (life * (life + 1));
  return 0;
}

int Math_Finance_findSln(const double r[3], double *out) {
  if (zero(r[2])) return Math_Err_DivZero;
  *out = (r[0] - r[1]) / r[2];
  return 0;
}

int Math_Finance_findNpv(double rate, const double *values, int count, double *sum) {
  double b = 1 + rate;
  if (zero(b)) return Math_Err_DivZero;
  // Adds to *sum, so the caller must set it first. The first value is already discounted by one
  // period: 110 at 0.1 adds 100.
  for (int i = 0; i < count; i++) *sum += values[i] / pow(b, i + 1);
  return 0;
}

// Solves for the number of periods in the balance the annuity functions share, pv and the payments
// grown at the rate plus fv equal to zero, with money paid out negative. Rate 0.1, pmt -110, pv
// 100, fv 0 and t 0 give p = -110, h = -100, q = 1.1 and so 1 period.
int Math_Finance_findNper(double rate, double pmt, double pv, double fv, int t, double *out) {
  if (zero(rate)) {
    if (zero(pmt)) return Math_Err_DivZero;
    *out = (-fv - pv) / pmt;
    return 0;
  }
  if (zero(pmt) || zero(1 + rate)) return Math_Err_Domain;
  double p = pmt * (1 + rate * t), h = p + rate * pv;
  if (zero(h)) return Math_Err_DivZero;
  double q = (p - fv * rate) / h;
  // Keeps the argument of log positive; otherwise no real number of periods meets the balance.
  if (q < Eps) return Math_Err_Domain;
  *out = log(q) / log(1 + rate);
  return 0;
}

int Math_Finance_findPmt(double rate, double nper, double pv, double fv, int t, double *out) {
  if (zero(rate)) {
    if (zero(nper)) return Math_Err_DivZero;
    *out = (-pv - fv) / nper;
    return 0;
  }
  double b = 1 + rate;
  double whole = 0;
  if (zero(b) && zero(nper)) return Math_Err_Domain;
  // A negative base has no real power for a fractional exponent, so a rate of -3 with 2.5 periods
  // is refused while 2 periods go on.
  if (b < Eps && modf(nper, &whole) > Eps) return Math_Err_Domain;
  // With b at zero, a negative nper would make pow infinite, so the growth is taken as 0.
  double l = zero(b) && nper < Eps ? 0 : pow(b, nper);
  double m = 1 + t * rate;
  // l is 1 when nper is zero at a nonzero rate, and m is 0 for a rate of -1 with payments at the
  // start; both would divide by zero.
  if (zero(m) || zero(l - 1)) return Math_Err_DivZero;
  *out = -(fv + pv * l) * rate / (m * (l - 1));
  return 0;
}

int Math_Finance_findPV(double rate, double nper, double pmt, double fv, int t, double *out) {
  if (zero(rate)) {
    *out = -fv - pmt * nper;
    return 0;
  }
  double b = 1 + rate;
  // At a rate of -1 the discount factor pow(b, -nper) has a zero base, so both cases end here
  // before it is computed.
  if (zero(b)) return zero(nper) ? Math_Err_Domain : Math_Err_DivZero;
  *out = pow(b, -nper) * (-(1 + t * rate) * (pow(b, nper) - 1) * pmt - fv * rate) / rate;
  return 0;
}

// Gives the value itself instead of a code, unlike the other solvers here. The zero rate needs its
// own branch because the formula divides by rate.
double Math_Finance_findFV(double rate, double nper, double pmt, double pv, int t) {
  if (zero(rate)) return -pv - pmt * nper;
  double e = pow(1 + rate, nper);
  if (e == 0 && t == 1) return 0;
  return -pv * e - (1 + t * rate) * pmt * (e - 1) / rate;
}

// Newton's method on the annuity balance. *guess is both the start and the result, and it is
// overwritten at each step, so it holds a usable rate only when 0 is returned.
int Math_Finance_findRate(double n, double pmt, double pv, double fv, int t, double *guess) {
  if (guess == nullptr) return 16;
  if (zero(n) || zero(pv)) return Math_Err_Domain;
  double r = *guess;
  if (zero(r)) {
    if (zero(pmt) && zero(fv)) {
      *guess = pow(fabs(fv) / fabs(pv), 1 / n) - 1;
      return 0;
    }
    // Rough first estimate from the totals. For n 2, pmt 0, pv -100 and fv 121 it is 21 / 200 =
    // 0.105, close to the true 0.1.
    r = pmt * fv >= 0 ? fabs((pv + n * pmt + fv) / (n * pv))
                      : fabs((fv + n * pmt) / (3 * (pv + (n - 1) * ((n - 1) * pmt) + fv)));
    *guess = r;
  }
  double h = 0;
  for (int i = 0; i < 25; i++) {
    double bn = pow(1 + r, n), bn1 = bn / (1 + r);
    // The derivative by r of the balance used in the step below; bn1 is (1 + r)^(n - 1).
    double d = n * bn1 * (pv + pmt * (1 + r * t) / r) - pmt * (bn - 1) / (r * r);
    if (zero(d)) return Math_Err_DivZero;
    double next = r - (fv + pv + (bn - 1) * (pv + pmt * (1 + t * r) / r)) / d;
    *guess = next;
    if (fabs(next - h) <= 1e-7) return 0;
    h = next;
    r = next;
  }
  return Math_Err_Domain2;
}

int Math_Finance_findIrr(const double *v, int count, double *guess) {
  return irrSteps(guess, [&](IrrSums *sums) {
    for (int k = 0; k < count; k++) sums->add(v[k]);
    return 0;
  });
}

SSHEET_HANDLER(SSheet_Finance_findDDB) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  // Only the factor has a default other than 0, giving the double declining rate. A missing life
  // or period becomes 0 and is refused by Math_Finance_findDDB.
  Math_Finance_DDB r = {arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0), arg(args, 4, 2), 0};
  double d = 0;
  err = Math_Finance_findDDB(&r, &d);
  return err != 0 ? err : SSheet_setNumber(out, d);
}

SSHEET_HANDLER(SSheet_Finance_findSyd) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  double r[4] = {arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0)}, d = 0;
  err = Math_Finance_findSyd(r, &d);
  return err != 0 ? err : SSheet_setNumber(out, d);
}

SSHEET_HANDLER(SSheet_Finance_findSln) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  double r[3] = {arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0)}, d = 0;
  err = Math_Finance_findSln(r, &d);
  return err != 0 ? err : SSheet_setNumber(out, d);
}

// The rate is the first value of the slots (an area's first cell where
// the first slot is an area) and the flows the numbers after it, the cells
// of an area read as the walk meets them.
SSHEET_HANDLER(SSheet_Finance_findNpv) {
  (void)entry;
  struct Npv {
    int64_t seen, flows;
    double base, sum;
    int text; // a rate of text that reads as no number
  } n = {0, 0, 0, 0, 0};
  // The lambda captures nothing and gets its state through closure, so the running totals live in
  // n across areas and single slots.
  int err = SSheet_forEachSlotValue(args, 0, args->slotCount, [](void *closure, const SSheet_Value *v) {
    auto *n = (Npv *)closure;
    if (n->seen++ == 0) {
      double rate = 0;
      if (v->kind != SSheet_Kind_String) rate = SSheet_Value_getValue(v);
      else if (!SSheet_parseStringForNumber(v->u.string.text, &rate)) n->text = 1;
      n->base = 1 + rate;
    } else if (isNumber(v) && !n->text) {
      // The exponent counts numbers only, not values seen: at 0.1, the values 110, a text and 121
      // give 100 + 100. Once the rate proves unreadable, no flow is added.
      n->sum += SSheet_Value_getValue(v) / pow(n->base, ++n->flows);
    }
    return 0;
  }, &n);
  if (err != 0) return err;
  if (n.text) return SSheet_Err_Value;
  // Tested after the walk, so a sum divided by a zero base is dropped here. A walk that meets no
  // value leaves base at 0 and ends the same way.
  if (zero(n.base)) return Math_Err_DivZero;
  return SSheet_setNumber(out, n.sum);
}

SSHEET_HANDLER(SSheet_Finance_findNper) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  double d = 0;
  if (err == 0)
    err = Math_Finance_findNper(arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0), typeArg(args, 4),
                                &d);
  return err != 0 ? err : SSheet_setNumber(out, d);
}

SSHEET_HANDLER(SSheet_Finance_findPmt) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  double d = 0;
  if (err == 0)
    err = Math_Finance_findPmt(arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0), typeArg(args, 4),
                               &d);
  return err != 0 ? err : SSheet_setNumber(out, d);
}

SSHEET_HANDLER(SSheet_Finance_findPV) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  double d = 0;
  if (err == 0)
    err = Math_Finance_findPV(arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0), typeArg(args, 4),
                              &d);
  return err != 0 ? err : SSheet_setNumber(out, d);
}

SSHEET_HANDLER(SSheet_Finance_findFV) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  return SSheet_setNumber(out, Math_Finance_findFV(arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0),
                                         typeArg(args, 4)));
}

SSHEET_HANDLER(SSheet_Finance_findRate) {
  (void)entry;
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  double guess = arg(args, 5, 0);
  if (err == 0)
    err = Math_Finance_findRate(arg(args, 0, 0), arg(args, 1, 0), arg(args, 2, 0), arg(args, 3, 0), typeArg(args, 4),
                                &guess);
  return err != 0 ? err : SSheet_setNumber(out, guess);
}

// The flows are the numbers of the slots before a last guess, an area's
// cells read again for each step of the search.
SSHEET_HANDLER(SSheet_Finance_findIrr) {
  (void)entry;
  int end = args->slotCount;
  double guess = 0.1;
  // Taking the guess lowers end, which keeps it out of the flows.
  if (end > 0 && args->slots[end - 1].kind == SSheet_Kind_DirectNumber) guess = args->slots[--end].u.number;
  SSheet_SlotValueVisit visit = [](void *closure, const SSheet_Value *v) {
    auto *at = (IrrWalk *)closure;
    at->values++;
    if (isNumber(v)) at->sums->add(SSheet_Value_getValue(v));
    return 0;
  };
  int64_t values = -1;
  int err = irrSteps(&guess, [&](IrrSums *sums) {
    IrrWalk at = {sums, 0};
    int answer = SSheet_forEachSlotValue(args, 0, end, visit, &at);
    // Checked on the first pass only, while values is still -1. It counts all values met, not just
    // numbers, plus the guess: one flow alone gives SSheet_Err_Value, while one flow and a guess
    // pass here and then fail in irrSteps for want of a sign change.
    if (answer == 0 && values < 0 && at.values + (args->slotCount - end) < 2) answer = SSheet_Err_Value;
    values = at.values;
    return answer;
  });
  return err != 0 ? err : SSheet_setNumber(out, guess);
}
