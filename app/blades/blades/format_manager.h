// The format manager turns spreadsheet number-format codes ("0.00",
// "#,##0;[Red]#,##0", "dd/mm/yyyy;@" …) into packed format flags and back.
// Flags are category + b1 × 256 + b2 × 65536 + b3 × 16777216: byte 0 says
// which category the code belongs to, bytes 1–3 which choices inside the
// category produce it. The codes are a fixed table built into the program,
// plus the device's two own date codes read from the resource strings; the
// cell format blade, the number panels and the context popup use it both to
// show a cell's format as choices and to build the code for new choices.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"

enum FormatManager_Category {
  FormatManager_General = 0,
  FormatManager_Text = 1,
  FormatManager_Number = 2,
  FormatManager_Fraction = 3,
  FormatManager_Percentage = 4,
  FormatManager_Scientific = 5,
  FormatManager_Currency = 6,
  FormatManager_Accounting = 7,
  FormatManager_Date = 8,
  FormatManager_Time = 9,
  FormatManager_Custom = 10
};

// The flags of the device's own date code (date, country 3, index 1) and of
// its date-and-time code (date, country 3, index 0).
enum { FormatManager_DateFlags = 66312u, FormatManager_DateTimeFlags = 776u };

// The longest code, in bytes, that a user may type as a custom format.
enum { FormatManager_MaxCustomCode = 255 };

struct FormatManager {
  char *dateFormat;     // resource string 391, owned
  char *dateTimeFormat; // resource string 392, owned
};

// Reads the device's two date codes from the application's resource strings
// into a new manager, which the caller destroys.
UE2Error *FormatManager_create(UE2Application *application, FormatManager **out);
// Frees the manager and its two codes; null is ignored.
void FormatManager_destroy(FormatManager *manager);

// The code whose flags are exactly the packed choices, or null when there is
// none (a choice outside 0–255 never matches). The text belongs to the table
// or the manager. A null manager consults the table alone.
const char *FormatManager_stringFromFlags(FormatManager *manager, int category, int b1, int b2, int b3);
// The same lookup for packed flags; a bare category gives its default code.
const char *FormatManager_stringFromCategory(FormatManager *manager, uint32_t flags);
// The flags of a code: the manager's two codes first, then the first table
// entry in table order (so a code listed under several countries reads back
// as the first). FormatManager_Custom for any other code, or null.
uint32_t FormatManager_flagsFromString(FormatManager *manager, const char *code);
// The category of a code from the table alone; FormatManager_Custom when it is
// not there.
int FormatManager_categoryFromString(const char *code);
// How many table entries agree with flags in every byte but byte level
// (0–3); any other level compares all four bytes.
int FormatManager_countSubFormats(uint32_t flags, int level);
// How many choice levels a category uses (0 above the last category).
int FormatManager_subformatsForCategory(int category);
// The resource string numbers of a country's or currency's name; 0 for a key
// that has none.
int FormatManager_countryName(int key);
int FormatManager_currencyName(int key);

// The built-in table: its size, and entry index's code and flags (null and 0
// outside it).
int FormatManager_tableSize(void);
const char *FormatManager_tableEntry(int index, uint32_t *flags);

enum FormatManager_CodeCheck {
  FormatManager_CodeOk = 0,
  FormatManager_CodeMissing = 1,
  FormatManager_CodeTooLong = 2,
  FormatManager_CodeNotUtf8 = 3
};
// Whether a code the user typed may be applied to cells: present, at most
// FormatManager_MaxCustomCode bytes and well-formed UTF-8 (no overlong forms,
// surrogates or values above U+10FFFF). Reads at most one byte past the limit.
int FormatManager_checkCustomCode(const char *code);
