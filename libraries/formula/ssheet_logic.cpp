// Logical and information functions, and the comparisons behind the
// comparison operators (which also decide SUMIF and COUNTIF criteria).
#include <float.h>
#include <math.h>

#include "libraries/excel/compact_table.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Turns evaluated slots into boolean results for the comparison operators, AND, OR, NOT and the
// blank test. The six comparison handlers hand a function number to compareSlots, which passes the
// first two slots to SSheet_Logic_compare, where each operator is built from lessThan and equal
// alone. The functions keep no state between calls: they return 0 with the answer in out, or an
// error code. Eps is an absolute tolerance, so between values of 1 and above only identical
// doubles count as equal.
const double Eps = DBL_EPSILON;

int numeric(const SSheet_Value *v) { return v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number; }

// Call it only for a value of kind String. A null text reads as the empty string, so the two
// compare equal and ustrcasecmp gets a real pointer.
const uint16_t *textOf(const SSheet_Value *v) {
  return v->u.string.text != nullptr ? v->u.string.text : (const uint16_t *)u"";
}


// Texts compare without regard to case, and numbers of either kind by value with no tolerance. For
// other mixed pairs the kinds alone decide: 5 is less than the text "3".
int lessThan(const SSheet_Value *a, const SSheet_Value *b) {
  if (a->kind == SSheet_Kind_String && b->kind == SSheet_Kind_String) return ustrcasecmp(textOf(a), textOf(b)) < 0;
  if (a->kind == b->kind || (numeric(a) && numeric(b))) return SSheet_Value_getValue(a) < SSheet_Value_getValue(b);
  // Numbers sort before texts, texts before booleans, empty before all.
  switch (a->kind) {
  case SSheet_Kind_Integer:
  case SSheet_Kind_Number:
  case SSheet_Kind_String: return b->kind == SSheet_Kind_Boolean || b->kind == SSheet_Kind_String;
  case SSheet_Kind_Empty: return 1;
  default: return 0;
  }
}

int equal(const SSheet_Value *a, const SSheet_Value *b) {
  if (a->kind == SSheet_Kind_String && b->kind == SSheet_Kind_String) return ustrcasecmp(textOf(a), textOf(b)) == 0;
  if (a->kind == b->kind || (numeric(a) && numeric(b)))
    return fabs(SSheet_Value_getValue(a) - SSheet_Value_getValue(b)) < Eps;
  // Two empty values were already settled by value above; this is an empty one against another
  // kind.
  if (a->kind == SSheet_Kind_Empty || b->kind == SSheet_Kind_Empty) return SSheet_parametersAreEmpty(a, b);
  // Other mixed kinds are never converted, so the number 1 and the text "1" differ.
  return 0;
}

// Slots after the second are ignored, and out is written only when the comparison succeeds.
int compareSlots(int function, const SSheet_FunctionArgs *args, SSheet_Value *out) {
  if (args->slotCount < 2) return SSheet_Err_Value;
  int r = 0;
  int err = SSheet_Logic_compare(function, &args->slots[0], &args->slots[1], &r);
  return err != 0 ? err : SSheet_setBoolean(out, r);
}

} // namespace

// An unknown function number returns an error and leaves *result untouched.
int SSheet_Logic_compare(int function, const SSheet_Value *a, const SSheet_Value *b, int *result) {
  switch (function) {
  case 373: *result = lessThan(a, b); return 0;
  case 374: *result = lessThan(a, b) || equal(a, b); return 0;
  case 375: *result = equal(a, b); return 0;
  // Greater needs both tests to fail. With 0.1 + 0.2 against 0.3, lessThan gives 0 but equal gives
  // 1, as they differ by about 5.6e-17, so the answer is 0.
  case 376: *result = !(lessThan(a, b) || equal(a, b)); return 0;
  case 377: *result = !lessThan(a, b); return 0;
  case 378: *result = !equal(a, b); return 0;
  default: return SSheet_Err_Value;
  }
}

SSHEET_HANDLER(SSheet_Logic_true) {
  (void)args, (void)entry;
  return SSheet_setBoolean(out, 1);
}

SSHEET_HANDLER(SSheet_Logic_false) {
  (void)args, (void)entry;
  return SSheet_setBoolean(out, 0);
}

SSHEET_HANDLER(SSheet_Logic_lt) {
  (void)entry;
  return compareSlots(373, args, out);
}
SSHEET_HANDLER(SSheet_Logic_le) {
  (void)entry;
  return compareSlots(374, args, out);
}
SSHEET_HANDLER(SSheet_Logic_eq) {
  (void)entry;
  return compareSlots(375, args, out);
}
SSHEET_HANDLER(SSheet_Logic_gt) {
  (void)entry;
  return compareSlots(376, args, out);
}
SSHEET_HANDLER(SSheet_Logic_ge) {
  (void)entry;
  return compareSlots(377, args, out);
}
SSHEET_HANDLER(SSheet_Logic_ne) {
  (void)entry;
  return compareSlots(378, args, out);
}

// AND and OR are reducers: their values are given one at a time, an
// area's as the evaluator walks it.
SSHEET_HANDLER(SSheet_Logic_and) {
  (void)entry;
  // AND and OR share this reducer and differ only in the number passed, 36 here and 37 for OR.
  return SSheet_Reduce_slots(args, out, 36);
}

SSHEET_HANDLER(SSheet_Logic_or) {
  (void)entry;
  return SSheet_Reduce_slots(args, out, 37);
}

SSHEET_HANDLER(SSheet_Logic_not) {
  (void)entry;
  if (args->slotCount < 1) return SSheet_Err_Value;
  // All the slots are checked, though only the first one is negated.
  int err = SSheet_areParamsText(args->slots, args->slotCount);
  if (err != 0) return err;
  // A value within Eps of zero counts as false: 0 and 1e-17 give TRUE, 5 gives FALSE.
  return SSheet_setBoolean(out, fabs(SSheet_Value_getValue(&args->slots[0])) < Eps);
}

// One slot: whether it is empty. An area's slots: the cell of the area in
// the formula's own row, when the area lies across it.
SSHEET_HANDLER(SSheet_Information_isBlank) {
  (void)entry;
  int n = args->slotCount;
  SSheet_Value a;
  // SSheet_Err_NA here means that slot 0 is not a streamed area or has no first item, so the plain
  // slots are read further down. Any other error ends the call.
  int err = n > 0 ? SSheet_Lookup_slotOfArea(args, 0, 0, &a) : SSheet_Err_NA;
  if (err != 0 && err != SSheet_Err_NA) return err;
  if (err == 0) {
    // A streamed area: its slots as a walk of every address
    // gives them, the three it needs read alone (the row read by its place
    // in the first area listed, as below).
    const SSheet_AreaEntry *own = &args->areas->entries[args->places[0].area], *area = &args->areas->entries[0];
    // Walked cells, plus one item when the area reaches past them: 3 rows by 1 column walked out
    // of 10 cells gives 4. The cast makes the product 64-bit.
    int64_t slots = (int64_t)own->walkedRows * own->walkedColumns +
                    (own->cells > (int64_t)own->walkedRows * own->walkedColumns ? 1 : 0);
    int blank = slots == 1 && a.kind == SSheet_Kind_Empty;
    SSheet_Value b, c;
    if (slots > 1 && SSheet_Value_getValue(&a) == 1 &&
        (err = SSheet_Lookup_slotOfArea(args, 0, 1, &b)) != SSheet_Err_NA) {
      if (err == 0 && SSheet_Value_getValue(&b) == 1 && args->formula != nullptr) {
        int32_t row = args->formula->row;
        // A formula outside the area's rows leaves blank at 0, and the answer is FALSE.
        if (row >= area->walk.firstRow && row <= area->walk.lastRow) {
          int64_t index = 3 + (int64_t)(row - area->walk.firstRow);
          err = SSheet_Lookup_slotOfArea(args, 0, index, &c);
          if (err == 0) blank = c.kind == SSheet_Kind_Empty;
          // After SSheet_Err_NA the value is still the plain empty one, with nothing to release.
          if (err != SSheet_Err_NA) SSheet_Value_finalise(&c);
        }
      }
      SSheet_Value_finalise(&b);
    }
    SSheet_Value_finalise(&a);
    // SSheet_Err_NA from a later read means the area has no such slot; that gives FALSE, not an
    // error.
    if (err != 0 && err != SSheet_Err_NA) return err;
    return SSheet_setBoolean(out, blank);
  }
  if (n == 0) return SSheet_Err_Value;
  if (n == 1) return SSheet_setBoolean(out, args->slots[0].kind == SSheet_Kind_Empty);
  int blank = 0;
  // At least two slots exist here, so slots[1] can be read; the area list is checked before its
  // first entry is used.
  if (SSheet_Value_getValue(&args->slots[0]) == 1 && SSheet_Value_getValue(&args->slots[1]) == 1 &&
      args->formula != nullptr && args->areas != nullptr && args->areas->count > 0) {
    const SSheet_AreaEntry *area = &args->areas->entries[0];
    int32_t row = args->formula->row;
    if (row >= area->walk.firstRow && row <= area->walk.lastRow) {
      int64_t index = 3 + (int64_t)(row - area->walk.firstRow);
      if (index < n) blank = args->slots[index].kind == SSheet_Kind_Empty;
    }
  }
  return SSheet_setBoolean(out, blank);
}
