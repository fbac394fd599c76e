// The function map: argument limits and handler by function number.
#include "libraries/formula/ssheet_functions.h"

namespace {

// Turns a list of function definitions, grouped by argument count for reading, into an array
// indexed by function number. The compiler runs build() over the list, so the finished map is
// constant data that needs no set-up call and can be read at any time. Callers reach it through
// the pointer at the end, and finding a function is one array access. Numbers that the list leaves
// out still have an entry, with zero limits and a null handler.
struct Definition {
  int function;
  // Both limits are inclusive and count slots, not values: {14, 1, 3} accepts one, two or three
  // slots for function 14.
  int minSlots, maxSlots;
  // Not unique to a number: 337 and 372 both lead to SSheet_Math_power. A handler also receives a
  // map entry as its third argument.
  SSheet_FunctionHandler handler;
};

// Has to be tested for before a count is compared with the maximum, since even a count of 0 is
// greater than -1.
const int NoMax = -1;

// IF, SUMIF and COUNTIF are carried out by the evaluator; entry 383 has
// limits and no handler. IRR and RANK need two values, which one area
// given as one slot may hold: their handlers count the values.
constexpr Definition Definitions[] = {
    {19, 0, 0, SSheet_Math_pi}, {34, 0, 0, SSheet_Logic_true}, {35, 0, 0, SSheet_Logic_false},
    {63, 0, 0, SSheet_Math_rand}, {74, 0, 0, SSheet_Date_now}, {221, 0, 0, SSheet_Date_today},
    {8, 0, 1, SSheet_Lookup_row}, {9, 0, 1, SSheet_Lookup_column},
    {15, 1, 1, SSheet_Math_sin}, {16, 1, 1, SSheet_Math_cos}, {17, 1, 1, SSheet_Math_tan},
    {18, 1, 1, SSheet_Math_atan}, {20, 1, 1, SSheet_Math_sqrt}, {21, 1, 1, SSheet_Math_exp},
    {22, 1, 1, SSheet_Math_ln}, {23, 1, 1, SSheet_Math_log10}, {24, 1, 1, SSheet_Math_abs},
    {25, 1, 1, SSheet_Math_int}, {26, 1, 1, SSheet_Math_sign}, {32, 1, 1, SSheet_Text_len},
    {38, 1, 1, SSheet_Logic_not}, {67, 1, 1, SSheet_Date_day}, {68, 1, 1, SSheet_Date_month}, {69, 1, 1, SSheet_Date_year},
    {71, 1, 1, SSheet_Date_hour}, {72, 1, 1, SSheet_Date_minute}, {73, 1, 1, SSheet_Date_second}, {75, 1, 1, SSheet_Lookup_areas},
    {76, 1, 1, SSheet_Lookup_rows}, {77, 1, 1, SSheet_Lookup_columns}, {98, 1, 1, SSheet_Math_asin}, {99, 1, 1, SSheet_Math_acos},
    {111, 1, 1, SSheet_Text_char}, {112, 1, 1, SSheet_Text_lower}, {113, 1, 1, SSheet_Text_upper}, {114, 1, 1, SSheet_Text_proper},
    {118, 1, 1, SSheet_Text_trim}, {121, 1, 1, SSheet_Text_code}, {129, 1, 1, SSheet_Information_isBlank},
    {130, 1, 1, SSheet_Text_t}, {140, 1, 1, SSheet_Date_dateValue}, {141, 1, 1, SSheet_Date_timeValue}, {162, 1, 1, SSheet_Text_clean},
    {184, 1, 1, SSheet_Math_fact}, {229, 1, 1, SSheet_Math_sinh}, {230, 1, 1, SSheet_Math_cosh},
    {231, 1, 1, SSheet_Math_tanh}, {232, 1, 1, SSheet_Math_asinh}, {233, 1, 1, SSheet_Math_acosh},
    {234, 1, 1, SSheet_Math_atanh}, {279, 1, 1, SSheet_Math_even}, {298, 1, 1, SSheet_Math_odd},
    {342, 1, 1, SSheet_Math_radians}, {343, 1, 1, SSheet_Math_degrees},
    {379, 1, 1, SSheet_Math_factDouble}, {382, 1, 1, SSheet_Math_sqrtPi},
    {384, 1, 1, SSheet_Math_bin2oct}, {385, 1, 1, SSheet_Math_bin2dec}, {386, 1, 1, SSheet_Math_bin2hex},
    {387, 1, 1, SSheet_Math_oct2bin}, {388, 1, 1, SSheet_Math_oct2dec}, {389, 1, 1, SSheet_Math_oct2hex},
    {390, 1, 1, SSheet_Math_dec2bin}, {391, 1, 1, SSheet_Math_dec2oct}, {392, 1, 1, SSheet_Math_dec2hex},
    {393, 1, 1, SSheet_Math_hex2bin}, {394, 1, 1, SSheet_Math_hex2oct}, {395, 1, 1, SSheet_Math_hex2dec},
    {13, 1, 2, SSheet_Text_dollar}, {109, 1, 2, SSheet_Math_log}, {115, 1, 2, SSheet_Text_left}, {116, 1, 2, SSheet_Text_right},
    {197, 1, 2, SSheet_Math_trunc}, {354, 1, 2, SSheet_Math_roman},
    {14, 1, 3, SSheet_Text_fixed},
    {0, 1, NoMax, SSheet_Stats_count}, {4, 1, NoMax, SSheet_Math_sum}, {5, 1, NoMax, SSheet_Stats_findAverage}, {6, 1, NoMax, SSheet_Stats_findMin},
    {7, 1, NoMax, SSheet_Stats_findMax}, {11, 1, NoMax, SSheet_Finance_findNpv}, {12, 1, NoMax, SSheet_Stats_findStdev}, {28, 1, NoMax, SSheet_Lookup_lookup},
    {36, 1, NoMax, SSheet_Logic_and}, {37, 1, NoMax, SSheet_Logic_or}, {46, 1, NoMax, SSheet_Stats_findVar},
    {100, 1, NoMax, SSheet_Lookup_choose}, {101, 1, NoMax, SSheet_Lookup_hlookup}, {102, 1, NoMax, SSheet_Lookup_vlookup}, {169, 1, NoMax, SSheet_Stats_counta},
    {183, 1, NoMax, SSheet_Math_product}, {193, 1, NoMax, SSheet_Stats_findStdevp}, {194, 1, NoMax, SSheet_Stats_findVarp},
    {219, 1, NoMax, SSheet_Lookup_address}, {227, 1, NoMax, SSheet_Stats_findMedian}, {330, 1, NoMax, SSheet_Stats_findMode}, {336, 1, NoMax, SSheet_Text_concatenate},
    {347, 1, NoMax, SSheet_Stats_countblank},
    {27, 2, 2, SSheet_Math_round}, {30, 2, 2, SSheet_Text_rept}, {39, 2, 2, SSheet_Math_mod},
    {97, 2, 2, SSheet_Math_atan2}, {117, 2, 2, SSheet_Text_exact},
    {212, 2, 2, SSheet_Math_roundUp}, {213, 2, 2, SSheet_Math_roundDown}, {276, 2, 2, SSheet_Math_combin},
    {285, 2, 2, SSheet_Math_floor}, {288, 2, 2, SSheet_Math_ceiling}, {337, 2, 2, SSheet_Math_power},
    {380, 2, 2, SSheet_Math_quotient}, {381, 2, 2, SSheet_Math_randBetween}, {396, 2, 2, SSheet_Math_delta},
    {397, 2, 2, SSheet_Math_geStep},
    {368, 2, 2, SSheet_Math_add}, {369, 2, 2, SSheet_Math_subtract}, {370, 2, 2, SSheet_Math_multiply},
    {371, 2, 2, SSheet_Math_divide}, {372, 2, 2, SSheet_Math_power}, {373, 2, 2, SSheet_Logic_lt},
    {374, 2, 2, SSheet_Logic_le}, {375, 2, 2, SSheet_Logic_eq}, {376, 2, 2, SSheet_Logic_gt},
    {377, 2, 2, SSheet_Logic_ge}, {378, 2, 2, SSheet_Logic_ne},
    {82, 2, 3, SSheet_Text_search}, {124, 2, 3, SSheet_Text_find}, // FIND takes its start as SEARCH does
    {62, 1, NoMax, SSheet_Finance_findIrr}, {216, 1, NoMax, SSheet_Math_rank},
    {31, 3, 3, SSheet_Text_mid}, {65, 3, 3, SSheet_Date_date}, {66, 3, 3, SSheet_Date_time}, {142, 3, 3, SSheet_Finance_findSln},
    {120, 3, 4, SSheet_Text_substitute},
    {56, 3, 5, SSheet_Finance_findPV}, {57, 3, 5, SSheet_Finance_findFV}, {58, 3, 5, SSheet_Finance_findNper}, {59, 3, 5, SSheet_Finance_findPmt}, {78, 3, 5, SSheet_Lookup_offset},
    {60, 3, 6, SSheet_Finance_findRate},
    {119, 4, 4, SSheet_Text_replace}, {143, 4, 4, SSheet_Finance_findSyd},
    {144, 4, 5, SSheet_Finance_findDDB},
    {383, 2, 2, nullptr},
};

// The struct is there because a function cannot return a bare array, while it can return a struct
// that holds one.
struct Table {
  // The length must stay above the highest number defined, 397 here. Raise SSheet_FunctionCount
  // before adding a definition at or beyond it.
  SSheet_FunctionMapEntry entries[SSheet_FunctionCount];
};

constexpr Table build() {
  // The braces zero every entry. Number 1 has no definition and so stays at 0, 0 and null, while
  // 383 has limits of 2 and 2 beside its null handler; a null handler alone does not show that a
  // number is undefined.
  Table t{};
  // The definition {27, 2, 2, SSheet_Math_round} fills entries[27], so the order of the list has
  // no effect on lookup. If a number appears twice, the later definition replaces the earlier
  // without any message.
  for (const Definition &d : Definitions) t.entries[d.function] = {d.minSlots, d.maxSlots, d.handler};
  return t;
}

// Being constexpr forces build() to run during compilation, where a function number outside the
// array is a compile error and not a stray write.
constexpr Table Map = build();

} // namespace

// Points at the first entry and carries no length, so a number must be checked against 0 and
// SSheet_FunctionCount before it is used as an index.
const SSheet_FunctionMapEntry *const SSheet_FunctionMap = Map.entries;
