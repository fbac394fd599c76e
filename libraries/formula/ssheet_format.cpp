// Built-in number formats and the locale date patterns.
#include "libraries/formula/ssheet_format.h"

#include <stddef.h>

#include "libraries/excel/workbook.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Keeps the built-in number formats in an array indexed by format number and loads them into a
// workbook. Loading stores every non-null string, then replaces formats 14 and 22 with the locale
// patterns held as properties of the context, after recording a default for those absent. Lookup
// and classification need only the number. Slots 23 to 36 are null, and adding or dropping an
// entry would renumber all those after it.
const char *const Formats[50] = {
    "General", "0", "0.00", "#,##0", "#,##0.00", "$#,##0_);($#,##0)", "$#,##0_);[Red]($#,##0)",
    "$#,##0.00_);($#,##0.00)", "$#,##0.00_);[Red]($#,##0.00)", "0%", "0.00%", "0.00E+00", "# ?/?", "# ?\?/??",
    "mm-dd-yy", "d-mmm-yy", "d-mmm", "mmm-yy", "h:mm AM/PM", "h:mm:ss AM/PM", "h:mm", "h:mm:ss", "m/d/yy h:mm",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, "#,##0_);(#,##0)", "#,##0_);[Red](#,##0)", "#,##0.00_);(#,##0.00)",
    "#,##0.00_);[Red](#,##0.00)", "_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)",
    "_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)", "_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"?\?_);_(@_)",
    "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"?\?_);_(@_)", "mm:ss", "[h]:mm:ss", "mm:ss.0", "##0.0E+0", "@",
};

struct Pattern {
  const char *key;
  const char *value;
};

// The order matters: the loader takes the short date by index 0 and the date with time by index 2.
const Pattern Patterns[4] = {
    {"Quarel_excelLocaleDateShort", "dd/mm/yyyy"},
    {"Quarel_excelLocaleDateLong", "dd mmmm yyyy"},
    {"Quarel_excelLocaleDateAndTime", "dd/mm/yyyy hh:mm"},
    {"Quarel_excelLocaleTime", "hh:mm:ss"},
};

} // namespace

const char *SSheet_Format_getBuiltIn(int number) { return number >= 0 && number < 50 ? Formats[number] : nullptr; }

int SSheet_setupExcelLocaleDateStrings(Kelda_Context *context) {
  if (context == nullptr || context->properties == nullptr) return Error_MissingArgument;
  for (const Pattern &p : Patterns) {
    uint16_t *def = ustrdupchar(p.value);
    if (def == nullptr) return Error_OutOfMemory;
    // An absent key records the default.
    Pal_Mem_free(Pal_Properties_getString(context, context->properties, p.key, def));
    Pal_Mem_free(def);
  }
  return 0;
}

int SSheet_Format_setDefaultFormats(CompactTable_Workbook *workbook, Kelda_Context *context) {
  if (workbook == nullptr) return Error_MissingArgument;
  for (int i = 0; i < 50; i++) {
    if (Formats[i] == nullptr) continue;
    uint16_t *copy = ustrdupchar(Formats[i]);
    if (copy == nullptr) return Error_OutOfMemory;
    int err = CompactTable_Workbook_setFormatString(workbook, i, copy);
    if (err != 0) return err;
  }
  // Without properties the call still succeeds, and 14 and 22 keep the strings stored above,
  // mm-dd-yy and m/d/yy h:mm.
  if (context == nullptr || context->properties == nullptr) return 0;
  // Must come before the reads below, so that an absent short date gives format 14 the pattern
  // dd/mm/yyyy.
  int err = SSheet_setupExcelLocaleDateStrings(context);
  if (err != 0) return err;
  struct {
    int number;
    const char *key;
  } locale[2] = {{14, Patterns[0].key}, {22, Patterns[2].key}};
  for (const auto &l : locale) {
    uint16_t *value = Pal_Properties_getString(context, context->properties, l.key, nullptr);
    if (value == nullptr) continue;
    err = CompactTable_Workbook_setFormatString(workbook, l.number, value);
    if (err != 0) return err;
  }
  return 0;
}

int SSheet_getFormatCategory(int n) {
  // Numbers such as 164 come back as they are, so a result above 10 is a format number and not a
  // category.
  if (n > 163) return n;
  if (n == 0) return 0;
  if (n >= 1 && n <= 4) return 1;
  if ((n >= 5 && n <= 8) || (n >= 41 && n <= 44)) return 2;
  if (n == 9 || n == 10) return 3;
  if (n == 11 || n == 48) return 4;
  if (n == 12 || n == 13) return 5;
  // 30, 31 and 55 to 58 count as dates although SSheet_Format_getBuiltIn has no string for them.
  if ((n >= 14 && n <= 17) || n == 30 || n == 31 || (n >= 55 && n <= 58)) return 6;
  if ((n >= 18 && n <= 21) || n == 32 || n == 33 || (n >= 45 && n <= 47)) return 7;
  if (n == 22) return 8;
  if (n >= 37 && n <= 40) return 9;
  if (n == 49) return 10;
  // Reached by negative numbers and by gaps such as 23, 36, 50 and 163.
  return -1;
}
