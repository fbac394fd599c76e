// Statistical functions and the other reducers: counting, sums and
// products and the statistics of numbers, each a running value over the
// slots given one at a time, which the evaluator also feeds from the cells
// of an area it walks.
#include <float.h>
#include <math.h>
#include <string.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

// An absolute tolerance, not scaled to the numbers compared. From 2 upwards neighbouring doubles
// lie further apart than this, so there only identical numbers count as equal.
const double Eps = DBL_EPSILON;

// Tells an empty cell from an empty argument: the statistics pass over the first and take the
// second as the number 0.
int fromCell(const SSheet_Value *v) { return (v->flags & SSheet_Flag_FromCell) != 0; }


// Numbers at most Eps apart compare as equal here. The searches by halves in Math_Stats_findMode
// need the strict order of compareRaw instead.
int compareVals(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x - y > Eps ? 1 : y - x > Eps ? -1 : 0;
}

// Ascending order of the numbers themselves.
int compareRaw(const void *a, const void *b) {
  // Compares rather than subtracts, so that numbers closer than Eps still get a definite order.
  double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// n must be at least 1; the callers in this file deal with an empty array before they get here.
double mean(const double *v, int n) {
  double s = 0;
  for (int i = 0; i < n; i++) s += v[i];
  return s / n;
}

// The sum of the squared deviations from the mean.
double calculateCommonConstant(const double *v, int n) {
  // Walks the numbers twice, first for the mean and then for the squares. The divisor is left to
  // the caller: 2, 4 and 6 have mean 4 and sum 8, which Math_Stats_findVarp divides by 3 and
  // Math_Stats_findVar by 2.
  double m = mean(v, n), s = 0;
  for (int i = 0; i < n; i++) s += pow(v[i] - m, 2.0);
  return s;
}

// The numbers kept in the function field of a SSheet_Reduce. A new one has to be added to
// SSheet_Reduce_isReducer, and to SSheet_Reduce_add and SSheet_Reduce_finish where the shared code
// after their switches does not suit it.
enum {
  Count = 0, Sum = 4, Average = 5, Min = 6, Max = 7, Stdev = 12, Var = 46, Counta = 169, Product = 183, Stdevp = 193,
  Varp = 194, Median = 227, Mode = 330, Countblank = 347, And = 36, Or = 37
};

// These need the mean before they can sum deviations, so their values are fed a second time; see
// SSheet_Reduce_again.
int deviating(int f) { return f == Stdev || f == Var || f == Stdevp || f == Varp; }

// The number a statistic takes from the value, when it takes one.
int statsNumber(const SSheet_Value *v, double *out) {
  // A return of 0 means the value is passed over and out is not written. That is so for booleans,
  // errors, empty cells and texts that do not read as numbers.
  double d = 0;
  if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number) {
    *out = SSheet_Value_getValue(v);
    return 1;
  }
  // A quoted text is accepted too if it reads as a number, whereas COUNT refuses it by its flag.
  if (v->kind == SSheet_Kind_String && SSheet_parseStringForNumber(v->u.string.text, &d)) {
    *out = d;
    return 1;
  }
  if (v->kind == SSheet_Kind_Empty && !fromCell(v)) {
    *out = 0.0;
    return 1;
  }
  return 0;
}

} // namespace

int Math_Stats_findAverage(double *v, int n, double *out) {
  // Guards the division by n in mean.
  if (n == 0) return Math_Err_DivZero;
  *out = mean(v, n);
  return 0;
}

int Math_Stats_findMin(double *v, int n, double *out) {
  // No numbers give 0 and no error.
  double r = n > 0 ? v[0] : 0.0;
  for (int i = 1; i < n; i++)
    if (v[i] < r) r = v[i];
  *out = r;
  return 0;
}

int Math_Stats_findMax(double *v, int n, double *out) {
  double r = n > 0 ? v[0] : 0.0;
  for (int i = 1; i < n; i++)
    if (v[i] > r) r = v[i];
  *out = r;
  return 0;
}

int Math_Stats_findMedian(double *v, int n, double *out) {
  // Without this test an empty array would be read at v[-1] below.
  if (n == 0) return Math_Err_DivZero;
  // Sorts the caller's array in place, so its order is lost. With 1, 3, 5, 9 the middle pair gives
  // (3 + 5) * 0.5 = 4; with 1, 3, 9 the result is v[1] = 3.
  Pal_qsort(v, (size_t)n, sizeof(double), compareVals);
  *out = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
  return 0;
}

// Of several numbers that occur equally often the one given first wins: 4, 7, 7, 4 gives 4. If no
// number repeats, the result is the first number.
int Math_Stats_findMode(double *v, int n, double *out) {
  if (n == 0) return Math_Err_DivZero;
  int best = -1, at = 0;
  // Comparing every pair costs n * n steps, so longer arrays are sorted and searched instead. Both
  // ways have to pick the same number.
  if (n > 256) {
    // The values within Eps of each lie together in a sorted copy: two
    // searches by halves count them, as the comparison of every pair would.
    auto *sorted = (double *)Pal_Mem_malloc((size_t)n * sizeof(double));
    if (sorted == nullptr) return 1;
    // Sorting a copy keeps the order of v, which decides between numbers of equal count.
    memcpy(sorted, v, (size_t)n * sizeof(double));
    Pal_qsort(sorted, (size_t)n, sizeof(double), compareRaw);
    for (int i = 0; i < n; i++) {
      int lo = 0, hi = n;
      while (lo < hi) { // the first not below v[i] by Eps or more
        int mid = lo + (hi - lo) / 2;
        if (v[i] - sorted[mid] < Eps)
          hi = mid;
        else
          lo = mid + 1;
      }
      int first = lo;
      // lo stays where the first search ended, since the end of the run cannot lie before its
      // start.
      hi = n;
      while (lo < hi) { // the first above v[i] by Eps or more
        int mid = lo + (hi - lo) / 2;
        if (sorted[mid] - v[i] < Eps)
          lo = mid + 1;
        else
          hi = mid;
      }
      // lo - first is the length of the run: for 2 in the sorted 1, 2, 2, 5 first is 1 and lo is
      // 3, so the count is 2. Only a greater count replaces the best, which keeps the earliest
      // number.
      if (lo - first > best) best = lo - first, at = i;
    }
    Pal_Mem_free(sorted);
    *out = v[at];
    return 0;
  }
  for (int i = 0; i < n; i++) {
    int count = 0;
    for (int j = 0; j < n; j++)
      if (fabs(v[i] - v[j]) < Eps) count++;
    // The strict comparison leaves the earlier number in place when counts are equal.
    if (count > best) best = count, at = i;
  }
  *out = v[at];
  return 0;
}

int Math_Stats_findVarp(double *v, int n, double *out) {
  *out = n == 0 ? 0.0 : calculateCommonConstant(v, n) / n;
  return 0;
}

int Math_Stats_findVar(double *v, int n, double *out) {
  // A single number would divide by n - 1 = 0. An empty array skips the division below and gives
  // 0.
  if (n == 1) return Math_Err_DivZero;
  *out = n == 0 ? 0.0 : calculateCommonConstant(v, n) / (n - 1);
  return 0;
}

int Math_Stats_findStdevp(double *v, int n, double *out) {
  *out = n == 0 ? 0.0 : sqrt(calculateCommonConstant(v, n) / n);
  return 0;
}

int Math_Stats_findStdev(double *v, int n, double *out) {
  // The same rule as in Math_Stats_findVar: one number is an error, none gives 0.
  if (n == 1) return Math_Err_DivZero;
  *out = n == 0 ? 0.0 : sqrt(calculateCommonConstant(v, n) / (n - 1));
  return 0;
}

// Shows the order of calls a reducer needs: start, add for each value, again, and finish once
// again returns 0. When again returns 1 the same values have to be added a second time.
int SSheet_Reduce_slots(const SSheet_FunctionArgs *args, SSheet_Value *out, int function) {
  SSheet_Reduce r;
  SSheet_Reduce_start(&r, function);
  do {
    for (int i = 0; i < args->slotCount; i++) {
      // Adding fails only when the number buffer of MEDIAN and MODE cannot grow. What it already
      // holds is released here because finish is not reached.
      if (SSheet_Reduce_add(&r, &args->slots[i]) != 0) {
        SSheet_Reduce_free(&r);
        return 1;
      }
    }
  } while (SSheet_Reduce_again(&r));
  return SSheet_Reduce_finish(&r, out);
}

int SSheet_Reduce_isReducer(int f) {
  switch (f) {
  case Count: case Sum: case Average: case Min: case Max: case Stdev: case Var: case Counta: case Product:
  case Stdevp: case Varp: case Median: case Mode: case Countblank: case And: case Or: return 1;
  default: return 0;
  }
}

void SSheet_Reduce_start(SSheet_Reduce *r, int function) {
  // Zeroing also gives the null buffer and zero capacity from which SSheet_Reduce_add starts to
  // grow.
  memset(r, 0, sizeof *r);
  r->function = function;
  // The neutral start of a product. Since it cannot be told from a real result of 1, the field any
  // records whether a number came.
  r->product = 1;
  // AND starts true and is cleared by a false value; OR starts false and is set by a true one.
  r->truth = function == And;
}

int SSheet_Reduce_add(SSheet_Reduce *r, const SSheet_Value *v) {
  int f = r->function;
  double d = 0;
  // In the second pass only the deviations grow. Counting again would double n, and with it the
  // divisor in finish.
  if (r->pass == 1) {
    if (statsNumber(v, &d)) r->deviations += pow(d - r->mean, 2.0);
    return 0;
  }
  // slots counts each value of the first pass, used or not, while numbers counts only the numeric
  // kinds. Finish tells its error cases apart by the two.
  int first = r->slots++ == 0;
  if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number) r->numbers++;
  switch (f) {
  case Count:
    // Booleans and errors are not counted. A text counts if it reads as a number and is not marked
    // as quoted, and an empty value counts if it is not from a cell.
    if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number)
      r->count++;
    else if (v->kind == SSheet_Kind_String && !(v->flags & SSheet_Flag_Quoted) &&
             SSheet_parseStringForNumber(v->u.string.text, &d))
      r->count++;
    else if (v->kind == SSheet_Kind_Empty && !fromCell(v))
      r->count++;
    return 0;
  case Counta:
    // Errors and empty texts count as well; only an empty cell does not.
    if (!(v->kind == SSheet_Kind_Empty && fromCell(v))) r->count++;
    return 0;
  case Countblank:
    // A reference error given as the first argument is kept aside and returned by finish in place
    // of the count.
    if (first && v->kind == SSheet_Kind_Error && v->u.error == SSheet_ErrVal_Ref && !fromCell(v))
      r->err = SSheet_Err_Ref;
    // One empty value may stand for several blanks, so the number it carries is added rather than
    // 1.
    if (v->kind == SSheet_Kind_Empty)
      r->count += v->u.empty;
    else if (v->kind == SSheet_Kind_String && (v->u.string.text == nullptr || v->u.string.text[0] == 0))
      r->count++;
    return 0;
  case Sum:
    // Only the numeric kinds are added. A text such as 5 is passed over here, though AVERAGE would
    // take it through statsNumber.
    if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number) r->sum += SSheet_Value_getValue(v);
    return 0;
  case Product:
    if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number) {
      r->product *= SSheet_Value_getValue(v);
      r->any = 1;
    }
    return 0;
  case And:
    // An area's texts and empty cells are passed over like those of single
    // references; a text of its own makes it #VALUE!.
    if (v->kind == SSheet_Kind_String) {
      if (!fromCell(v)) r->refused = 1;
      r->ignored = 1;
    } else if (v->kind == SSheet_Kind_Empty && fromCell(v)) {
      r->ignored = 1;
    } else {
      r->judged = 1;
      // An empty argument counts as false, and so does a number closer to zero than Eps.
      if (v->kind == SSheet_Kind_Empty || (v->kind == SSheet_Kind_Boolean ? !v->u.boolean : fabs(SSheet_Value_getValue(v)) < Eps))
        r->truth = 0;
    }
    return 0;
  case Or:
    // Empty values leave any unset, so OR over nothing but empties ends in the #VALUE! of finish.
    if (v->kind == SSheet_Kind_Empty) return 0;
    r->any = 1;
    if (v->kind != SSheet_Kind_String && fabs(SSheet_Value_getValue(v)) > Eps) r->truth = 1;
    return 0;
  default: break;
  }
  // What remains is AVERAGE, MIN, MAX, MEDIAN, MODE and the deviations, which share one rule for
  // what counts as a number.
  if (!statsNumber(v, &d)) return 0;
  if (f == Median || f == Mode) {
    // The numbers themselves: these need all of them at once.
    if (r->count == r->capacity) {
      // Room grows as 64, 128, 256 and so on. The limit keeps the count within an int, to which
      // finish narrows it.
      int64_t capacity = r->capacity < 64 ? 64 : r->capacity * 2;
      if (capacity > INT32_MAX) return 1;
      auto *values = (double *)Pal_Mem_realloc(r->values, (size_t)capacity * sizeof(double));
      if (values == nullptr) return 1;
      // Stored only after success, so that after a failure the record still owns the old block and
      // SSheet_Reduce_free can release it.
      r->values = values;
      r->capacity = capacity;
    }
    r->values[r->count++] = d;
    return 0;
  }
  // The first number sets the extreme whatever its size. Starting from the zeroed field would make
  // 0 the maximum of -3 and -7.
  if (r->count == 0 || (f == Min && d < r->extreme) || (f == Max && d > r->extreme)) r->extreme = d;
  r->sum += d;
  r->count++;
  return 0;
}

int SSheet_Reduce_again(SSheet_Reduce *r) {
  // Allows one more pass at most, and none without a number, which also guards the division below.
  if (r->pass != 0 || !deviating(r->function) || r->count < 1) return 0;
  r->pass = 1;
  r->mean = r->sum / (double)r->count;
  return 1;
}

void SSheet_Reduce_free(SSheet_Reduce *r) {
  Pal_Mem_free(r->values);
  // Cleared so that no later call reaches the released block.
  r->values = nullptr;
  r->capacity = 0;
}

// Returns 0 with the result in out, or an error code. AND and OR differ: their #VALUE! is put into
// out as a value and the return is 0.
int SSheet_Reduce_finish(SSheet_Reduce *r, SSheet_Value *out) {
  int f = r->function;
  int64_t n = r->count;
  double result = 0;
  int err = 0;
  switch (f) {
  case Count:
  case Counta:
  case Countblank:
    SSheet_Reduce_free(r);
    if (r->err != 0) return r->err;
    return SSheet_setInteger(out, n);
  case Sum: return SSheet_setNumber(out, r->sum);
  case And:
  case Or:
    // AND fails when values came but none could be judged, as with blank cells alone. AND without
    // any value stays true, while OR without any fails.
    if (r->refused || (f == And && r->slots > 0 && !r->judged && r->ignored) || (f == Or && !r->any)) {
      out->kind = SSheet_Kind_Error;
      out->u.error = SSheet_ErrVal_Value;
      return 0;
    }
    return SSheet_setBoolean(out, r->truth);
  // Without a number the result is 0, not the starting 1.
  case Product: return SSheet_setNumber(out, r->any ? r->product : 0);
  case Average:
    if (n == 0) return Math_Err_DivZero;
    return SSheet_setNumber(out, r->sum / (double)n);
  case Min:
  case Max: return SSheet_setNumber(out, n > 0 ? r->extreme : 0.0);
  case Median:
  case Mode:
    err = f == Median ? Math_Stats_findMedian(r->values, (int)n, &result) : Math_Stats_findMode(r->values, (int)n, &result);
    // The buffer is released before the error is looked at, so neither way out leaks it.
    SSheet_Reduce_free(r);
    if (err != 0) return err;
    return SSheet_setNumber(out, result);
  default: break;
  }
  // The variances and deviations: of the squared deviations from the mean.
  if (f == Stdev && r->slots < 2) return SSheet_Err_Div0;
  // No values at all give 0, but values without one of a numeric kind give an error. Texts that
  // merely read as numbers do not prevent it, as numbers leaves them out.
  if (f == Stdevp) {
    if (r->slots == 0) return SSheet_setNumber(out, 0.0);
    if (r->numbers == 0) {
      SSheet_setNumber(out, 0.0);
      return SSheet_Err_Div0;
    }
  }
  if ((f == Var || f == Stdev) && n == 1) return Math_Err_DivZero;
  if (n == 0) return SSheet_setNumber(out, 0.0);
  // The sample forms divide by n - 1 and the others by n. For 2, 4 and 6 the deviations sum to 8,
  // so STDEV is the root of 8 / 2, which is 2, and VARP is 8 / 3.
  double spread = r->deviations / (double)(f == Var || f == Stdev ? n - 1 : n);
  return SSheet_setNumber(out, f == Stdev || f == Stdevp ? sqrt(spread) : spread);
}

// This handler and those below differ only in the function number they pass on; entry, args and
// out are parameters declared by the macro.
SSHEET_HANDLER(SSheet_Stats_count) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Count);
}
SSHEET_HANDLER(SSheet_Stats_counta) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Counta);
}
SSHEET_HANDLER(SSheet_Stats_countblank) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Countblank);
}
SSHEET_HANDLER(SSheet_Stats_findAverage) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Average);
}
SSHEET_HANDLER(SSheet_Stats_findMin) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Min);
}
SSHEET_HANDLER(SSheet_Stats_findMax) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Max);
}
SSHEET_HANDLER(SSheet_Stats_findMedian) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Median);
}
SSHEET_HANDLER(SSheet_Stats_findMode) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Mode);
}
SSHEET_HANDLER(SSheet_Stats_findVar) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Var);
}
SSHEET_HANDLER(SSheet_Stats_findVarp) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Varp);
}
SSHEET_HANDLER(SSheet_Stats_findStdev) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Stdev);
}
SSHEET_HANDLER(SSheet_Stats_findStdevp) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Stdevp);
}

// The sum and the product: reducers as the statistics are.
SSHEET_HANDLER(SSheet_Math_sum) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Sum);
}
SSHEET_HANDLER(SSheet_Math_product) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, Product);
}
