// The function handlers the evaluator calls through the function map, and
// the rounding and logarithm routines the numeric functions share.
#pragma once

#include <stdint.h>

#include "libraries/formula/ssheet_value.h"

// The result of a handler as an integer (clamped to 32 bits), a number or
// a boolean; 0.
static inline int SSheet_setInteger(SSheet_Value *out, int64_t n) {
  out->kind = SSheet_Kind_Integer;
  out->u.integer = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : (int32_t)n;
  return 0;
}
static inline int SSheet_setNumber(SSheet_Value *out, double d) {
  out->kind = SSheet_Kind_Number;
  out->u.number = d;
  return 0;
}
static inline int SSheet_setBoolean(SSheet_Value *out, int b) {
  out->kind = SSheet_Kind_Boolean;
  out->u.boolean = b ? 1 : 0;
  return 0;
}

#define SSHEET_HANDLER(name) \
  int name(const SSheet_FunctionArgs *args, SSheet_Value *out, const SSheet_FunctionMapEntry *entry)

// Rounding modes of Math_Misc_round.
enum {
  Math_Round_HalfAway = 0,
  Math_Round_TowardZero = 1,
  Math_Round_AwayFromZero = 2,
  Math_Round_Even = 3,
  Math_Round_Odd = 4
};

// 0 or 0x6A03 (digits outside -20 .. 20).
int Math_Misc_round(double x, int digits, int mode, double *out);
// 0 or 0x6A03 (digits beyond +-20).
int Math_Misc_trunc(double x, double digits, double *out);
// 0 or 0x6A03 (x and significance of opposite signs).
int Math_Misc_floor2(double x, double significance, double *out);
int Math_Misc_ceiling2(double x, double significance, double *out);
// 0, 0x6A03 (x not positive) or 0x6A00 (a base of 1 or below the smallest
// positive double).
int Math_Misc_logBase(double x, double base, double *out);

/* ---- logical and information ---- */
SSHEET_HANDLER(SSheet_Logic_true);
SSHEET_HANDLER(SSheet_Logic_false);
SSHEET_HANDLER(SSheet_Logic_and);
SSHEET_HANDLER(SSheet_Logic_or);
SSHEET_HANDLER(SSheet_Logic_not);
SSHEET_HANDLER(SSheet_Logic_lt);
SSHEET_HANDLER(SSheet_Logic_le);
SSHEET_HANDLER(SSheet_Logic_eq);
SSHEET_HANDLER(SSheet_Logic_ge);
SSHEET_HANDLER(SSheet_Logic_gt);
SSHEET_HANDLER(SSheet_Logic_ne);
SSHEET_HANDLER(SSheet_Information_isBlank);
// The comparison of function number 373-378 on two values: 0 and *result,
// or 0x6701 for another number.
int SSheet_Logic_compare(int function, const SSheet_Value *a, const SSheet_Value *b, int *result);

/* ---- maths and engineering ---- */
SSHEET_HANDLER(SSheet_Math_sum);
SSHEET_HANDLER(SSheet_Math_product);
SSHEET_HANDLER(SSheet_Math_pi);
SSHEET_HANDLER(SSheet_Math_rand);
SSHEET_HANDLER(SSheet_Math_randBetween);
SSHEET_HANDLER(SSheet_Math_abs);
SSHEET_HANDLER(SSheet_Math_sign);
SSHEET_HANDLER(SSheet_Math_int);
SSHEET_HANDLER(SSheet_Math_mod);
SSHEET_HANDLER(SSheet_Math_quotient);
SSHEET_HANDLER(SSheet_Math_sqrt);
SSHEET_HANDLER(SSheet_Math_sqrtPi);
SSHEET_HANDLER(SSheet_Math_exp);
SSHEET_HANDLER(SSheet_Math_ln);
SSHEET_HANDLER(SSheet_Math_log10);
SSHEET_HANDLER(SSheet_Math_log);
SSHEET_HANDLER(SSheet_Math_power);
SSHEET_HANDLER(SSheet_Math_add);
SSHEET_HANDLER(SSheet_Math_subtract);
SSHEET_HANDLER(SSheet_Math_multiply);
SSHEET_HANDLER(SSheet_Math_divide);
SSHEET_HANDLER(SSheet_Math_sin);
SSHEET_HANDLER(SSheet_Math_cos);
SSHEET_HANDLER(SSheet_Math_tan);
SSHEET_HANDLER(SSheet_Math_asin);
SSHEET_HANDLER(SSheet_Math_acos);
SSHEET_HANDLER(SSheet_Math_atan);
SSHEET_HANDLER(SSheet_Math_atan2);
SSHEET_HANDLER(SSheet_Math_sinh);
SSHEET_HANDLER(SSheet_Math_cosh);
SSHEET_HANDLER(SSheet_Math_tanh);
SSHEET_HANDLER(SSheet_Math_asinh);
SSHEET_HANDLER(SSheet_Math_acosh);
SSHEET_HANDLER(SSheet_Math_atanh);
SSHEET_HANDLER(SSheet_Math_radians);
SSHEET_HANDLER(SSheet_Math_degrees);
SSHEET_HANDLER(SSheet_Math_fact);
SSHEET_HANDLER(SSheet_Math_factDouble);
SSHEET_HANDLER(SSheet_Math_combin);
SSHEET_HANDLER(SSheet_Math_round);
SSHEET_HANDLER(SSheet_Math_roundUp);
SSHEET_HANDLER(SSheet_Math_roundDown);
SSHEET_HANDLER(SSheet_Math_even);
SSHEET_HANDLER(SSheet_Math_odd);
SSHEET_HANDLER(SSheet_Math_trunc);
SSHEET_HANDLER(SSheet_Math_floor);
SSHEET_HANDLER(SSheet_Math_ceiling);
SSHEET_HANDLER(SSheet_Math_rank);
SSHEET_HANDLER(SSheet_Math_geStep);
SSHEET_HANDLER(SSheet_Math_delta);
SSHEET_HANDLER(SSheet_Math_roman);
SSHEET_HANDLER(SSheet_Math_hex2dec);
SSHEET_HANDLER(SSheet_Math_oct2dec);
SSHEET_HANDLER(SSheet_Math_bin2dec);
SSHEET_HANDLER(SSheet_Math_dec2hex);
SSHEET_HANDLER(SSheet_Math_dec2oct);
SSHEET_HANDLER(SSheet_Math_dec2bin);
SSHEET_HANDLER(SSheet_Math_hex2oct);
SSHEET_HANDLER(SSheet_Math_hex2bin);
SSHEET_HANDLER(SSheet_Math_oct2hex);
SSHEET_HANDLER(SSheet_Math_oct2bin);
SSHEET_HANDLER(SSheet_Math_bin2hex);
SSHEET_HANDLER(SSheet_Math_bin2oct);

/* ---- statistics ---- */
SSHEET_HANDLER(SSheet_Stats_count);
SSHEET_HANDLER(SSheet_Stats_counta);
SSHEET_HANDLER(SSheet_Stats_countblank);
SSHEET_HANDLER(SSheet_Stats_findAverage);
SSHEET_HANDLER(SSheet_Stats_findMin);
SSHEET_HANDLER(SSheet_Stats_findMax);
SSHEET_HANDLER(SSheet_Stats_findMedian);
SSHEET_HANDLER(SSheet_Stats_findMode);
SSHEET_HANDLER(SSheet_Stats_findVar);
SSHEET_HANDLER(SSheet_Stats_findVarp);
SSHEET_HANDLER(SSheet_Stats_findStdev);
SSHEET_HANDLER(SSheet_Stats_findStdevp);

// The running value of a reducer (COUNT, COUNTA, COUNTBLANK, SUM, PRODUCT,
// AVERAGE, MIN, MAX, MEDIAN, MODE, VAR, VARP, STDEV, STDEVP, AND, OR) over the values
// of its slots given one at a time, in slot order: the result is the
// handler's over the same slots. MEDIAN and MODE keep the numbers; VAR and
// its kin read the values twice (again asks for the second reading).
typedef struct SSheet_Reduce {
  int32_t function;
  int32_t pass;
  int32_t err; // a code the handler gives whatever follows
  int64_t slots, numbers, count;
  double sum, product, extreme, mean, deviations;
  int32_t any;
  int32_t truth, judged, ignored, refused; // AND and OR
  double *values;
  int64_t capacity;
} SSheet_Reduce;

// Whether the function number is one of the reducers.
int SSheet_Reduce_isReducer(int function);
void SSheet_Reduce_start(SSheet_Reduce *reduce, int function);
// 0, or 1 out of memory.
int SSheet_Reduce_add(SSheet_Reduce *reduce, const SSheet_Value *value);
// 1 when every value is to be given once more (the second reading starts).
int SSheet_Reduce_again(SSheet_Reduce *reduce);
// The result and code, as the handler gives them; frees what the reduce holds.
int SSheet_Reduce_finish(SSheet_Reduce *reduce, SSheet_Value *out);
// Frees what the reduce holds, when it is not finished.
void SSheet_Reduce_free(SSheet_Reduce *reduce);
// The handler of the reducer function over its slots.
int SSheet_Reduce_slots(const SSheet_FunctionArgs *args, SSheet_Value *out, int function);

// The numeric routines on n doubles: 0, or 0x6A00 where the statistic is
// undefined. MEDIAN sorts the values in place.
int Math_Stats_findAverage(double *values, int n, double *out);
int Math_Stats_findMin(double *values, int n, double *out);
int Math_Stats_findMax(double *values, int n, double *out);
int Math_Stats_findMedian(double *values, int n, double *out);
int Math_Stats_findMode(double *values, int n, double *out);
int Math_Stats_findVar(double *values, int n, double *out);
int Math_Stats_findVarp(double *values, int n, double *out);
int Math_Stats_findStdev(double *values, int n, double *out);
int Math_Stats_findStdevp(double *values, int n, double *out);

/* ---- lookup and reference ---- */
SSHEET_HANDLER(SSheet_Lookup_row);
SSHEET_HANDLER(SSheet_Lookup_column);
SSHEET_HANDLER(SSheet_Lookup_rows);
SSHEET_HANDLER(SSheet_Lookup_columns);
SSHEET_HANDLER(SSheet_Lookup_areas);
SSHEET_HANDLER(SSheet_Lookup_offset);
SSHEET_HANDLER(SSheet_Lookup_vlookup);
SSHEET_HANDLER(SSheet_Lookup_hlookup);
SSHEET_HANDLER(SSheet_Lookup_lookup);
SSHEET_HANDLER(SSheet_Lookup_choose);
SSHEET_HANDLER(SSheet_Lookup_address);
// The slot of a streamed area (its cells read from the sheet) that a walk
// of every address of its used extent gives at ordinal k (columns outer):
// the held cell there, an empty cell where none is held, and past the
// extent the item counting the rest (ordinal rows x columns, when the area
// reaches beyond the extent); copied into *out, which the caller
// finalises. 0, 0x6705 past the walk's items or where slot first holds no
// such area, 1 out of memory.
int SSheet_Lookup_slotOfArea(const SSheet_FunctionArgs *args, int32_t first, int64_t k, SSheet_Value *out);
// A value of a call's slots given to a walk: 0 goes on, anything else ends
// the walk with that answer.
typedef int (*SSheet_SlotValueVisit)(void *closure, const SSheet_Value *value);
// The values of slots first to end - 1 in order, a streamed area's as the
// items its gathering would have made: the held cells column by column,
// rows in order within each (row by row for an area a function returned,
// byRows), then one empty cell counting the rest (area
// cells, a text living until visit returns). An error cell of a streamed
// area ends the walk with its code, as it ends a gathering. visit's
// nonzero answer, 1 out of memory, else 0.
int SSheet_forEachSlotValue(const SSheet_FunctionArgs *args, int32_t first, int32_t end, SSheet_SlotValueVisit visit,
                            void *closure);
// Give the text "Not supported"; the function map lists none of them.
SSHEET_HANDLER(SSheet_Lookup_match);
SSHEET_HANDLER(SSheet_Lookup_index);
SSHEET_HANDLER(SSheet_Lookup_indirect);
SSHEET_HANDLER(SSheet_Lookup_transpose);
SSHEET_HANDLER(SSheet_Lookup_hyperlink);
SSHEET_HANDLER(SSheet_Lookup_getPivotData);
SSHEET_HANDLER(SSheet_Lookup_rtd);

/* ---- dates and times ---- */
SSHEET_HANDLER(SSheet_Date_today);
SSHEET_HANDLER(SSheet_Date_now);
SSHEET_HANDLER(SSheet_Date_date);
SSHEET_HANDLER(SSheet_Date_time);
SSHEET_HANDLER(SSheet_Date_dateValue);
SSHEET_HANDLER(SSheet_Date_timeValue);
SSHEET_HANDLER(SSheet_Date_year);
SSHEET_HANDLER(SSheet_Date_month);
SSHEET_HANDLER(SSheet_Date_day);
SSHEET_HANDLER(SSheet_Date_hour);
SSHEET_HANDLER(SSheet_Date_minute);
SSHEET_HANDLER(SSheet_Date_second);

/* ---- financial ---- */
SSHEET_HANDLER(SSheet_Finance_findDDB);
SSHEET_HANDLER(SSheet_Finance_findSyd);
SSHEET_HANDLER(SSheet_Finance_findSln);
SSHEET_HANDLER(SSheet_Finance_findNpv);
SSHEET_HANDLER(SSheet_Finance_findNper);
SSHEET_HANDLER(SSheet_Finance_findPmt);
SSHEET_HANDLER(SSheet_Finance_findPV);
SSHEET_HANDLER(SSheet_Finance_findFV);
SSHEET_HANDLER(SSheet_Finance_findRate);
SSHEET_HANDLER(SSheet_Finance_findIrr);

// cost, salvage, life, period, factor, result.
typedef struct Math_Finance_DDB {
  double cost, salvage, life, period, factor, result;
} Math_Finance_DDB;
int Math_Finance_findDDB(Math_Finance_DDB *record, double *out);
int Math_Finance_findSyd(const double record[4], double *out);
int Math_Finance_findSln(const double record[3], double *out);
int Math_Finance_findNpv(double rate, const double *values, int count, double *sum);
int Math_Finance_findNper(double rate, double pmt, double pv, double fv, int type, double *out);
int Math_Finance_findPmt(double rate, double nper, double pv, double fv, int type, double *out);
int Math_Finance_findPV(double rate, double nper, double pmt, double fv, int type, double *out);
double Math_Finance_findFV(double rate, double nper, double pmt, double pv, int type);
// The rate in *guess (in: the start, 0 for none).
int Math_Finance_findRate(double nper, double pmt, double pv, double fv, int type, double *guess);
int Math_Finance_findIrr(const double *values, int count, double *guess);

/* ---- text ---- */
SSHEET_HANDLER(SSheet_Text_code);
SSHEET_HANDLER(SSheet_Text_char);
SSHEET_HANDLER(SSheet_Text_t);
SSHEET_HANDLER(SSheet_Text_len);
SSHEET_HANDLER(SSheet_Text_upper);
SSHEET_HANDLER(SSheet_Text_lower);
SSHEET_HANDLER(SSheet_Text_proper);
SSHEET_HANDLER(SSheet_Text_trim);
SSHEET_HANDLER(SSheet_Text_clean);
SSHEET_HANDLER(SSheet_Text_exact);
SSHEET_HANDLER(SSheet_Text_concatenate);
SSHEET_HANDLER(SSheet_Text_left);
SSHEET_HANDLER(SSheet_Text_right);
SSHEET_HANDLER(SSheet_Text_mid);
SSHEET_HANDLER(SSheet_Text_replace);
SSHEET_HANDLER(SSheet_Text_substitute);
SSHEET_HANDLER(SSheet_Text_rept);
SSHEET_HANDLER(SSheet_Text_find);
SSHEET_HANDLER(SSheet_Text_search);
SSHEET_HANDLER(SSheet_Text_fixed);
SSHEET_HANDLER(SSheet_Text_dollar);
// A number as the text functions write it: up to 15 significant digits,
// fixed notation below 20 characters, else scientific (1E+21). buffer
// holds 32 bytes.
void SSheet_Text_numberText(double value, char *buffer);
// The text operator "&": the two operands as texts (numbers as the text
// functions write them, TRUE or FALSE, nothing for an empty cell) joined
// into a new string (the caller's). An error operand gives its code; an
// area or array #VALUE!; 1 out of memory.
int SSheet_Text_join(const SSheet_Value *left, const SSheet_Value *right, SSheet_Value *out);
