// Statistical functions: counting over the slots, and the statistics of
// the numbers gathered from them.
#include <float.h>
#include <math.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"

namespace {

const double Eps = DBL_EPSILON;

int fromCell(const SSheet_Value *v) { return (v->flags & SSheet_Flag_FromCell) != 0; }


int compareVals(const void *a, const void *b) {
  double x = *(const double *)a, y = *(const double *)b;
  return x - y > Eps ? 1 : y - x > Eps ? -1 : 0;
}

double mean(const double *v, int n) {
  double s = 0;
  for (int i = 0; i < n; i++) s += v[i];
  return s / n;
}

// The sum of the squared deviations from the mean.
double calculateCommonConstant(const double *v, int n) {
  double m = mean(v, n), s = 0;
  for (int i = 0; i < n; i++) s += pow(v[i] - m, 2.0);
  return s;
}

typedef int (*Routine)(double *values, int n, double *out);

// Gathers the slots' numbers and runs the routine on them.
int statsEval(const SSheet_FunctionArgs *args, SSheet_Value *out, Routine routine) {
  int n = 0;
  double *values = nullptr;
  if (args->slotCount > 0) {
    values = (double *)Pal_Mem_malloc((size_t)args->slotCount * sizeof(double));
    if (values == nullptr) return 1;
  }
  for (int i = 0; i < args->slotCount; i++) {
    const SSheet_Value *v = &args->slots[i];
    double d = 0;
    if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number)
      values[n++] = SSheet_Value_getValue(v);
    else if (v->kind == SSheet_Kind_String && SSheet_parseStringForNumber(v->u.string.text, &d))
      values[n++] = d;
    else if (v->kind == SSheet_Kind_Empty && !fromCell(v))
      values[n++] = 0.0;
  }
  double r = 0;
  int err = routine(values, n, &r);
  Pal_Mem_free(values);
  if (err != 0) return err;
  out->kind = SSheet_Kind_Number;
  out->u.number = r;
  return 0;
}

} // namespace

int Math_Stats_findAverage(double *v, int n, double *out) {
  if (n == 0) return Math_Err_DivZero;
  *out = mean(v, n);
  return 0;
}

int Math_Stats_findMin(double *v, int n, double *out) {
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
  if (n == 0) return Math_Err_DivZero;
  Pal_qsort(v, (size_t)n, sizeof(double), compareVals);
  *out = n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
  return 0;
}

int Math_Stats_findMode(double *v, int n, double *out) {
  if (n == 0) return Math_Err_DivZero;
  int best = -1, at = 0;
  for (int i = 0; i < n; i++) {
    int count = 0;
    for (int j = 0; j < n; j++)
      if (fabs(v[i] - v[j]) < Eps) count++;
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
  if (n == 1) return Math_Err_DivZero;
  *out = n == 0 ? 0.0 : calculateCommonConstant(v, n) / (n - 1);
  return 0;
}

int Math_Stats_findStdevp(double *v, int n, double *out) {
  *out = n == 0 ? 0.0 : sqrt(calculateCommonConstant(v, n) / n);
  return 0;
}

int Math_Stats_findStdev(double *v, int n, double *out) {
  if (n == 1) return Math_Err_DivZero;
  *out = n == 0 ? 0.0 : sqrt(calculateCommonConstant(v, n) / (n - 1));
  return 0;
}

SSHEET_HANDLER(SSheet_Stats_count) {
  (void)entry;
  int64_t n = 0;
  for (int i = 0; i < args->slotCount; i++) {
    const SSheet_Value *v = &args->slots[i];
    double d = 0;
    if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number)
      n++;
    else if (v->kind == SSheet_Kind_String && !(v->flags & SSheet_Flag_Quoted) &&
             SSheet_parseStringForNumber(v->u.string.text, &d))
      n++;
    else if (v->kind == SSheet_Kind_Empty && !fromCell(v))
      n++;
  }
  return SSheet_setInteger(out, n);
}

SSHEET_HANDLER(SSheet_Stats_counta) {
  (void)entry;
  int64_t n = args->slotCount;
  for (int i = 0; i < args->slotCount; i++)
    if (args->slots[i].kind == SSheet_Kind_Empty && fromCell(&args->slots[i])) n--;
  return SSheet_setInteger(out, n);
}

SSHEET_HANDLER(SSheet_Stats_countblank) {
  (void)entry;
  if (args->slotCount > 0 && args->slots[0].kind == SSheet_Kind_Error && args->slots[0].u.error == SSheet_ErrVal_Ref &&
      !fromCell(&args->slots[0]))
    return SSheet_Err_Ref;
  int64_t n = 0;
  for (int i = 0; i < args->slotCount; i++) {
    const SSheet_Value *v = &args->slots[i];
    if (v->kind == SSheet_Kind_Empty)
      n += v->u.empty;
    else if (v->kind == SSheet_Kind_String && (v->u.string.text == nullptr || v->u.string.text[0] == 0))
      n++;
  }
  return SSheet_setInteger(out, n);
}

SSHEET_HANDLER(SSheet_Stats_findAverage) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findAverage);
}
SSHEET_HANDLER(SSheet_Stats_findMin) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findMin);
}
SSHEET_HANDLER(SSheet_Stats_findMax) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findMax);
}
SSHEET_HANDLER(SSheet_Stats_findMedian) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findMedian);
}
SSHEET_HANDLER(SSheet_Stats_findMode) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findMode);
}
SSHEET_HANDLER(SSheet_Stats_findVar) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findVar);
}
SSHEET_HANDLER(SSheet_Stats_findVarp) {
  (void)entry;
  return statsEval(args, out, Math_Stats_findVarp);
}
SSHEET_HANDLER(SSheet_Stats_findStdev) {
  (void)entry;
  if (args->slotCount < 2) return SSheet_Err_Div0;
  return statsEval(args, out, Math_Stats_findStdev);
}
SSHEET_HANDLER(SSheet_Stats_findStdevp) {
  (void)entry;
  if (args->slotCount == 0) {
    out->kind = SSheet_Kind_Number;
    out->u.number = 0.0;
    return 0;
  }
  int numbers = 0;
  for (int i = 0; i < args->slotCount; i++)
    if (args->slots[i].kind == SSheet_Kind_Integer || args->slots[i].kind == SSheet_Kind_Number) numbers++;
  if (numbers == 0) {
    out->kind = SSheet_Kind_Number;
    out->u.number = 0.0;
    return SSheet_Err_Div0;
  }
  return statsEval(args, out, Math_Stats_findStdevp);
}
