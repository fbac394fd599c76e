// Typed text into a cell: classification, format choice and storing.
#include "libraries/formula/cell_entry.h"

#include <math.h>
#include <string.h>

#include "libraries/excel/formula_list.h"
#include "libraries/formula/ssheet_compiler.h"
#include "libraries/formula/ssheet_date.h"
#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/formula/ssheet_recalc.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Takes typed text, decides what it is, and stores it in a cell. parseEnteredTextHelper classifies
// the text into a CellEntry without touching the cell, using recogniseNotation for numbers and
// dates and the formula compiler for formulas. parseEnteredText then stores the entry: it does the
// steps that can fail first, next the value, then the formula, and last recalculates.
// CompactTable_setCellContent enters text under the cell's present format, while
// CompactTable_getCellFormatFromString only builds the value record that a new format would give.
// The token buffer of an entry is owned by whoever asked for the classification, and its text
// points into the caller's string.
bool digit(uint16_t c) { return c >= '0' && c <= '9'; }

const uint16_t *skipSpaces(const uint16_t *p) {
  while (*p == ' ') p++;
  return p;
}

// Whether nothing but spaces is left.
bool atEnd(const uint16_t *p) { return *skipSpaces(p) == 0; }

// A number with neither sign, decimals nor separators.
bool plainDigits(const uint16_t *p, int *consumed, double *value) {
  int decimals = 0, separators = 0, sign = 0;
  return recogniseNumber(p, consumed, &decimals, &separators, &sign, value) && decimals == 0 && separators == 0 &&
         sign == 0;
}


// The format id the cell shows now: its value's, else its XF's, else 0.
int currentFormat(const CompactTable *sheet, const CompactTable_CellAddress *at) {
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *f = CompactTable_getCellValue(sheet, at, &scratch);
  if (f != nullptr) return f->ifmt;
  const CompactTable_XF *xf = CompactTable_getXfAtAddress(sheet, at);
  return xf != nullptr ? xf->ifmt : 0;
}

// UTF-16 to a new UTF-8 string (engine allocator), or null.
char *toUtf8(const uint16_t *s, int32_t *length) {
  int32_t n = ustrlen(s);
  // Three bytes for each UTF-16 unit are enough: a single unit needs at most three, and a
  // surrogate pair needs four for its two units.
  char *out = (char *)Pal_Mem_malloc((size_t)n * 3 + 1);
  if (out == nullptr) return nullptr;
  int32_t k = 0;
  for (int32_t i = 0; i < n; i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      // A pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written as F0 9F 98 80. The ++i skips the second half. A surrogate without its partner
      // falls through to the three-byte form.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
      out[k++] = (char)(0xF0 | (c >> 18));
      out[k++] = (char)(0x80 | ((c >> 12) & 0x3F));
      out[k++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
      continue;
    }
    if (c < 0x80) {
      out[k++] = (char)c;
    } else if (c < 0x800) {
      out[k++] = (char)(0xC0 | (c >> 6));
      out[k++] = (char)(0x80 | (c & 0x3F));
    } else {
      out[k++] = (char)(0xE0 | (c >> 12));
      out[k++] = (char)(0x80 | ((c >> 6) & 0x3F));
      out[k++] = (char)(0x80 | (c & 0x3F));
    }
  }
  out[k] = 0;
  *length = k;
  return out;
}

// Recognises a number in one of the typed notations over the whole text.
// 1 and the value and format id, else 0.
int recogniseNotation(Kelda_Context *ctx, const CompactTable *sheet, const uint16_t *text, double *value, int *format) {
  const uint16_t *p = skipSpaces(text);
  int used = 0, decimals = 0, separators = 0, sign = 0;
  double v = 0;

  // Currency.
  uint16_t *symbol = ctx != nullptr ? Pal_Properties_getString(ctx, ctx->properties, "CurrencySymbol",
                                                                (const uint16_t *)u"$")
                                    : nullptr;
  const uint16_t *currency = symbol != nullptr ? symbol : (const uint16_t *)u"$";
  int length = ustrlen(currency);
  const uint16_t *q = p;
  int outer = 0;
  // The sign may stand before the symbol or after it, but not on both sides: "-$5" and "$-5" both
  // give -5, while "-$-5" is refused.
  if (*q == '+' || *q == '-') outer = *q++ == '-' ? 2 : 1;
  // The length test keeps an empty symbol from matching every text.
  int matched = length > 0 && kelda_QEV_ustrncmp(q, currency, (size_t)length) == 0;
  // currency may point into symbol, so it must not be read from here on; only its length is still
  // used.
  Pal_Mem_free(symbol);
  if (matched) {
    q = skipSpaces(q + length);
    if (recogniseNumber(q, &used, &decimals, &separators, &sign, &v) && (outer == 0 || sign == 0)) {
      if (!atEnd(q + used)) return 0;
      *value = outer == 2 ? -v : v;
      *format = decimals > 0 ? 8 : 6;
      return 1;
    }
    return 0;
  }

  // Text that does not begin with a number stops here, before the date parser.
  if (!recogniseNumber(p, &used, &decimals, &separators, &sign, &v)) return 0;
  const uint16_t *rest = p + used;

  // Percentage.
  const uint16_t *r = skipSpaces(rest);
  // The stored value is the fraction: "12.5%" gives 0.125 with format 10, and "12%" gives 0.12
  // with format 9.
  if (*r == '%') {
    if (!atEnd(r + 1)) return 0;
    *value = v / 100;
    *format = decimals > 0 ? 10 : 9;
    return 1;
  }

  // Fraction: whole, one space, numerator "/" denominator.
  if (decimals == 0 && rest[0] == ' ' && digit(rest[1])) {
    int nUsed = 0, dUsed = 0;
    double n = 0, d = 0;
    // v already carries its sign, so the fraction must be given the same one: "-1 1/2" is -1 +
    // -1/2 = -1.5. Format 12 serves one digit on each side, as in "1 3/4"; "1 13/16" takes 13.
    if (plainDigits(rest + 1, &nUsed, &n) && rest[1 + nUsed] == '/' && plainDigits(rest + 2 + nUsed, &dUsed, &d) &&
        d != 0) {
      if (!atEnd(rest + 2 + nUsed + dUsed)) return 0;
      *value = v + (sign == 2 ? -n : n) / d;
      *format = nUsed == 1 && dUsed == 1 ? 12 : 13;
      return 1;
    }
    return 0;
  }

  // Scientific.
  if (*rest == 'e' || *rest == 'E') {
    int eUsed = 0, eDecimals = 0, eSeparators = 0, eSign = 0;
    double e = 0;
    // The exponent may have a sign but no decimals or separators: "1.5e3" gives 1500 with format
    // 11. Anything else after the "e" falls through to the tests below.
    if (recogniseNumber(rest + 1, &eUsed, &eDecimals, &eSeparators, &eSign, &e) && eDecimals == 0 &&
        eSeparators == 0) {
      if (!atEnd(rest + 1 + eUsed)) return 0;
      *value = v * pow(10.0, e);
      *format = 11;
      return 1;
    }
  }

  // A plain number: "1,234" takes format 3, "1,234.5" format 4, and without separators the format
  // is 0, whatever the decimals.
  if (atEnd(rest)) {
    *value = v;
    *format = separators > 0 ? (decimals > 0 ? 4 : 3) : 0;
    return 1;
  }

  // Date or time: the parser takes the whole text.
  int32_t days = 0;
  double fraction = 0, serial = 0;
  int dateFormat = 0;
  // The serial number depends on the sheet's date system, so the flag must match the one used when
  // the value is formatted.
  int flags = sheet != nullptr && (sheet->displayFlags & 2) ? SSheet_Date_1904 : 0;
  if (SSheet_parseInputForDateTime(ctx, p, flags, &days, &fraction, &serial, &dateFormat) == 0) {
    *value = serial;
    *format = dateFormat;
    return 1;
  }
  return 0;
}

// The value a classified entry other than text stores (its type and, for
// numbers and booleans, the value): a formula's value comes from
// recalculation.
int entryType(const CellEntry *entry) {
  if (entry->kind == CellEntry_Formula) return CompactTable_Value_Int;
  if (entry->kind == CellEntry_Bool) return CompactTable_Value_Bool;
  if (entry->kind == CellEntry_Number) {
    double v = entry->value;
    // Only nonzero whole numbers up to 65535 in size become integers: 65535 is one, while 65536,
    // 2.5 and 0 are stored as doubles. Format 49 forces a double.
    return v != 0 && v == floor(v) && fabs(v) <= 65535 && entry->format != 49 ? CompactTable_Value_Int
                                                                               : CompactTable_Value_Double;
  }
  return CompactTable_Value_Empty;
}
// Formulas store 0 here until recalculation puts in the result. entryRecord and holdsEntry both
// use this, so that the value stored and the value compared agree.
int32_t entryInteger(const CellEntry *entry) { return entry->kind == CellEntry_Formula ? 0 : (int32_t)entry->value; }

// The value record of a classified entry other than text, or null out of
// memory.
CompactTable_CellFormat *entryRecord(const CellEntry *entry, const CompactTable_CellAddress *address,
                                     const CompactTable_Workbook *wb) {
  int type = entryType(entry);
  CompactTable_CellFormat *f = CompactTable_createCellFormat(type, address->row, address->column, nullptr);
  if (f == nullptr) return nullptr;
  if (type == CompactTable_Value_Int || type == CompactTable_Value_Bool)
    f->value.integer = entryInteger(entry);
  else if (type == CompactTable_Value_Double)
    f->value.number = entry->value;
  f->ifmt = (uint16_t)entry->format;
  f->xf = wb != nullptr ? wb->defaultXf : 0;
  return f;
}

// Whether the cell's value is the one the entry stores: storing it went
// through though a later step (its colour, its column's width) failed.
bool holdsEntry(const CompactTable *sheet, const CompactTable_CellAddress *address, const CellEntry *entry) {
  // Compares the type as well as the value, by the same rules that entryRecord follows. An empty
  // entry also counts as held when the cell has no value at all.
  CompactTable_CellFormat scratch;
  const CompactTable_CellFormat *v = CompactTable_getCellValue(sheet, address, &scratch);
  if (entry->kind == CellEntry_Text)
    return v != nullptr && v->type == CompactTable_Value_String && v->value.string.text != nullptr &&
           ustrcmp(v->value.string.text, entry->text) == 0;
  int type = entryType(entry);
  if (v == nullptr || v->type != type) return v == nullptr && type == CompactTable_Value_Empty;
  if (type == CompactTable_Value_Int || type == CompactTable_Value_Bool) return v->value.integer == entryInteger(entry);
  if (type == CompactTable_Value_Double) return v->value.number == entry->value;
  return true;
}

} // namespace

// Reads a number from the start of the text and reports how many units it took, leaving the rest
// to the caller. *sign is 0 for none, 1 for "+" and 2 for "-", and *value already includes it. The
// outputs may be null and are untouched when the result is 0.
int recogniseNumber(const uint16_t *text, int *consumed, int *decimals, int *separators, int *sign, double *value) {
  if (text == nullptr) return 0;
  int p = 0, s = 0;
  if (text[p] == '+' || text[p] == '-') {
    s = text[p] == '-' ? 2 : 1;
    p++;
    if (text[p] == '+' || text[p] == '-') p++;
  }
  int start = p, digits = 0, commas = 0, lastComma = -1;
  double v = 0;
  bool failed = false;
  for (;; p++) {
    uint16_t c = text[p];
    if (digit(c)) {
      v = v * 10 + (c - '0');
      digits++;
    } else if (c == ',') {
      // Separators must be four units apart, three digits and the comma, and cannot follow a zero
      // value. "1,234,567" passes with commas at 1 and 5; "0,123" and "1,23,456" fail.
      if (v == 0 || (lastComma >= 0 && p - lastComma != 4)) {
        failed = true;
        break;
      }
      lastComma = p;
      commas++;
    } else {
      break;
    }
  }
  // The last group needs three digits too: in "1,234" the scan ends at 5 and 5 - 1 = 4, while
  // "1,23" ends at 4 and fails.
  if (!failed && commas > 0 && p - lastComma != 4) failed = true;
  if (failed) {
    // Rewinding clears all that was read, so a badly grouped number yields no digits and is
    // refused as a whole, instead of being taken up to its comma.
    p = start;
    v = 0;
    digits = 0;
    commas = 0;
  }
  int fractionDigits = 0;
  // A point counts only with a digit after it: ".5" is 0.5, but "5." is read as 5 with the point
  // left over, which callers that want the whole text then refuse.
  if (text[p] == '.' && digit(text[p + 1])) {
    double scale = 0.1;
    for (p++; digit(text[p]); p++, scale /= 10) {
      v += (text[p] - '0') * scale;
      fractionDigits++;
    }
  }
  if (digits == 0 && fractionDigits == 0) return 0;
  if (consumed != nullptr) *consumed = p;
  if (decimals != nullptr) *decimals = fractionDigits;
  if (separators != nullptr) *separators = commas;
  if (sign != nullptr) *sign = s;
  if (value != nullptr) *value = s == 2 ? -v : v;
  return 1;
}

// The position of the workbook's sheet of the name (upper case, 8-bit
// UTF-8), for a workbook whose references name sheets by position; -1
// otherwise.
int sheetOfWorkbook(void *data, const char *name) {
  auto *wb = (CompactTable_Workbook *)data;
  // With external sheet entries present, references do not name sheets by plain position, so no
  // position is given.
  if (wb == nullptr || wb->externalSheetCount > 0) return -1;
  int position = 0, found = -1;
  for (CompactTable_Worksheet *w = wb->sheets; w != nullptr && found < 0; w = w->next, position++) {
    // A sheet without a name is skipped but still counted, since the position must match its place
    // in the list.
    if (w->name == nullptr) continue;
    int32_t length = 0;
    char *key = toUtf8(w->name, &length);
    if (key == nullptr) return -1;
    // The key is passed by address and freed through the same variable, so whatever buffer it
    // holds after upper-casing is the one released.
    if (SSheet_formulaToUpper(&key) && strcmp(key, name) == 0) found = position;
    Pal_Mem_free(key);
  }
  return found;
}

// Classifies the text under the format id current. On success the caller owns entry->tokens, while
// entry->text points into text, which must outlive the entry. On failure tokens is null, so
// freeing it is harmless and leaving it alone loses nothing.
int parseEnteredTextHelper(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                           int32_t ref1, int32_t ref2, int current, const uint16_t *text, CellEntry *entry) {
  if (entry != nullptr) memset(entry, 0, sizeof *entry);
  if (sheet == nullptr || address == nullptr || text == nullptr || entry == nullptr) return 16;
  entry->format = current;
  entry->text = text;

  // "=" needs something other than "=" after it, so "=" and "==x" are not formulas. Two leading
  // signs, as in "--A1", also make one; a single sign does not, and "-5" goes on to the number
  // tests.
  bool formula = (text[0] == '=' && text[1] != 0 && text[1] != '=') ||
                 ((text[0] == '+' || text[0] == '-') && (text[1] == '+' || text[1] == '-'));
  if (formula) {
    // Only the "=" is dropped; leading signs belong to the expression.
    const uint16_t *source = text[0] == '=' ? text + 1 : text;
    int32_t length = 0;
    char *utf8 = toUtf8(source, &length);
    if (utf8 == nullptr) return 1;
    SSheet_Bytecode array = {}, out = {};
    const CompactTable_Workbook *wb = sheet->workbook;
    out.columnLimit = wb != nullptr ? wb->lastColumn : 0xFF;
    out.rowLimit = wb != nullptr ? wb->lastRow : 0xFFFF;
    // -1 means that the formula suggests no format, as 0 is itself a valid id.
    out.impliedFormat = -1;
    out.arrayData = &array;
    SSheet_FormulaText in = {ctx, utf8, length, ref1, ref2};
    int err = SSheet_convertFormulaWithSheets(&in, sheetOfWorkbook, sheet->workbook, &out);
    entry->kind = CellEntry_Formula;
    // The entry takes over the UTF-8 buffer, so it is not freed on this path. tokenLength 1 is the
    // mark that CompactTable_getCellContent looks for, and totalLength includes the final zero.
    if (err == SSheet_Err_Syntax) {
      // The text itself is kept.
      entry->tokens = (uint8_t *)utf8;
      entry->tokenLength = 1;
      entry->totalLength = (uint16_t)(length + 1);
      Pal_Mem_free(out.tokens);
      Pal_Mem_free(array.tokens);
      return 0;
    }
    Pal_Mem_free(utf8);
    if (err != 0) {
      Pal_Mem_free(out.tokens);
      Pal_Mem_free(array.tokens);
      return err;
    }
    // The array data is placed right behind the tokens in one buffer: tokenLength covers the first
    // part, totalLength both.
    uint32_t total = (uint32_t)out.length + array.length;
    entry->tokens = (uint8_t *)Pal_Mem_malloc(total > 0 ? total : 1);
    if (entry->tokens != nullptr) {
      if (out.length > 0) memcpy(entry->tokens, out.tokens, out.length);
      if (array.length > 0) memcpy(entry->tokens + out.length, array.tokens, array.length);
    }
    Pal_Mem_free(out.tokens);
    Pal_Mem_free(array.tokens);
    // totalLength has 16 bits, so a larger formula is refused rather than stored with a wrapped
    // length.
    if (entry->tokens == nullptr || total > 0xFFFF) {
      Pal_Mem_free(entry->tokens);
      entry->tokens = nullptr;
      return 1;
    }
    entry->tokenLength = out.length;
    entry->totalLength = (uint16_t)total;
    entry->recalc = out.isVolatile != 0;
    // The formula's suggestion is taken only in a cell of format 0; a format chosen earlier stays.
    if (current == 0 && out.impliedFormat >= 0) entry->format = out.impliedFormat;
    return 0;
  }

  // The apostrophe forces text, so "'12" stores the characters 12. It is not part of the text but
  // is remembered through verbatim.
  if (text[0] == '\'') {
    entry->verbatim = 1;
    entry->text = text + 1;
    entry->kind = CellEntry_Text;
    return 0;
  }

  entry->kind = CellEntry_Text;
  // Format 49 keeps all that is typed as text, so "007" keeps its zeros. The formula test came
  // earlier, so "=1+1" is still a formula in such a cell.
  if (current == 49) return 0;
  if (text[0] == 0) {
    entry->kind = CellEntry_Empty;
    return 0;
  }
  double value = 0;
  int found = 0;
  if (recogniseNotation(ctx, sheet, text, &value, &found)) {
    entry->kind = CellEntry_Number;
    entry->value = value;
    int now = SSheet_getFormatCategory(current);
    int then = SSheet_getFormatCategory(found);
    // The notation's format is taken only if its category is 1 to 9 and differs from the cell's,
    // and never over formats 1 to 4: "50%" typed into a cell of format 2 stores 0.5 and keeps 2.
    bool keep = now > 163 || (current >= 1 && current <= 4) || current == 49;
    if (!keep && then >= 1 && then <= 9 && then != now) entry->format = found;
    return 0;
  }
  int flag = 0;
  SSheet_Language *language = SSheet_getLanguage(ctx);
  // The word must cover the whole text; with anything left over the entry stays text.
  if (language != nullptr && SSheet_boolFromUnicode(&flag, language, text) == ustrlen(text)) {
    entry->kind = CellEntry_Bool;
    entry->value = flag;
  }
  return 0;
}

// Returns the id of an equal format string, or adds a copy. A null format gives 0 even without a
// context or workbook. Text with the replacement character 0xFFFD is refused with code 8.
int lookupOrCreateFormatID(Kelda_Context *ctx, const uint16_t *format, CompactTable_Workbook *wb, int *id) {
  if (format == nullptr) {
    if (id != nullptr) *id = 0;
    return 0;
  }
  if (id != nullptr) *id = 0;
  if (ctx == nullptr || wb == nullptr || id == nullptr) return 16;
  for (const uint16_t *p = format; *p != 0; p++)
    if (*p == 0xFFFD) return 8;
  // Searched from the end, so of equal strings the one with the highest id is found.
  for (int i = (int)wb->formatCount - 1; i >= 0; i--)
    if (wb->formats[i] != nullptr && ustrcmp(wb->formats[i], format) == 0) {
      *id = i;
      return 0;
    }
  uint16_t *copy = ustrdup(format);
  if (copy == nullptr) return 1;
  // Ids below 164 are kept for built-in formats: a table of 50 entries puts the new one at 164, a
  // table of 170 at 170. Either way it becomes the last entry, which is what the id below relies
  // on.
  int at = wb->formatCount > 164 ? wb->formatCount : 164;
  int err = CompactTable_Workbook_setFormatString(wb, at, copy);
  if (err != 0) return err;
  *id = wb->formatCount - 1;
  return 0;
}

// Stores text as a shared string plus a value record for the cell. The string is added first, and
// each failure before the value is stored must give the reference back, or the workbook would keep
// a string that no cell uses.
int CompactTable_setCellValue(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                              int format, const uint16_t *text, int resize) {
  if (sheet == nullptr || sheet->workbook == nullptr || address == nullptr || text == nullptr) return 16;
  CompactTable_Workbook *wb = sheet->workbook;
  CompactTable_SharedString offer = {};
  offer.text = ustrdup(text);
  if (offer.text == nullptr) return 1;
  int32_t index = -1;
  int err = CompactTable_SharedStrings_addString(wb, &offer, &index);
  if (err != 0) return err;
  CompactTable_CellFormat *f = CompactTable_createCellFormat(CompactTable_Value_String, address->row,
                                                             address->column, nullptr);
  if (f == nullptr) {
    CompactTable_SharedString_release(wb, index);
    return 1;
  }
  f->sharedString = index;
  // The text is that of the shared entry, not a copy of its own, so the record depends on the
  // reference taken above.
  f->value.string.text = wb->sharedStrings[index].text;
  f->ifmt = (uint16_t)format;
  f->xf = wb->defaultXf;
  // The typed text takes a record: a value the cell holds is taken out, and
  // held again should storing the text fail; a record gives way only once
  // the new one is stored.
  CompactTable_CellFormat old;
  const CompactTable_CellFormat *was = CompactTable_getCellValue(sheet, address, &old);
  // A result equal to &old means the value was unpacked from the cell itself; any other pointer is
  // a separate record, which needs no saving here.
  CompactTable_CellData *holder = was == &old ? CompactTable_getCellAtAddress(sheet, address, 0) : nullptr;
  if (was == &old && holder == nullptr) {
    CompactTable_CellFormat_destroy(f);
    CompactTable_SharedString_release(wb, index);
    return 1;
  }
  if (holder != nullptr) CompactTable_CellData_setNextRun(holder, nullptr);
  err = CompactTable_setCellFormat(ctx, sheet, f, 0, nullptr, resize);
  if (err != 0) {
    CompactTable_CellFormat scratch;
    const CompactTable_CellFormat *now = CompactTable_getCellValue(sheet, address, &scratch);
    if (now != nullptr && now->sharedString == index) return err; // stored, a later step failed
    CompactTable_SharedString_release(wb, index);
    holder = holder != nullptr ? CompactTable_getCellAtAddress(sheet, address, 0) : nullptr;
    // The old value goes back only if the cell now shows none and can still hold it.
    if (now == nullptr && holder != nullptr && CompactTable_canHoldValue(holder, &old))
      CompactTable_holdCellValue(holder, &old);
  }
  return err;
}

// Classifies and stores the text under the given format id, then recalculates. *quoted, if wanted,
// tells whether the text began with an apostrophe. Where the value went in but a later step
// failed, the formula is still brought into line with it and the error is returned.
int parseEnteredText(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address, int32_t ref1,
                     int32_t ref2, int format, const uint16_t *text, int *quoted, int resize) {
  if (quoted != nullptr) *quoted = 0;
  CellEntry entry;
  int err = parseEnteredTextHelper(ctx, sheet, address, ref1, ref2, format, text, &entry);
  if (err != 0) return err;
  CompactTable_Workbook *wb = sheet->workbook;

  // What can fail comes first, so that a failed edit leaves the cell's
  // formula and value as they were: the cell (and the cell that would take
  // its shared group over) gets a record where a run holds it, the run
  // split around it, a typed formula its record and room in the list. The
  // formula changes only once the value is stored, and then cannot fail.
  if (CompactTable_prepareCellFormula(sheet, address->row, address->column) != 0) {
    Pal_Mem_free(entry.tokens);
    return 1;
  }
  CompactTable_Formula *formula = nullptr;
  if (entry.kind == CellEntry_Formula) {
    // Made as the readers make theirs: the sheet's list frees them alike.
    formula = CompactTable_Formula_create();
    if (formula == nullptr) {
      Pal_Mem_free(entry.tokens);
      return 1;
    }
    formula->row = address->row;
    formula->column = address->column;
    // From here the record owns the tokens, so destroying it replaces freeing them.
    formula->bytecode = entry.tokens;
    formula->tokenLength = entry.tokenLength;
    formula->totalLength = entry.totalLength;
    // Room in the list is reserved now, so that adding the formula after the value is stored needs
    // no memory.
    err = CompactTable_reserveCellFormula(sheet);
    if (err != 0) {
      CompactTable_Formula_destroy(formula);
      return err;
    }
  }

  bool quoteMarked = false;
  uint16_t oldXf = 0;
  if (entry.verbatim) {
    if (quoted != nullptr) *quoted = 1;
    // The quote mark goes on an XF of the cell's own, not on every cell
    // sharing its XF.
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(sheet, address, 1);
    if (cell == nullptr) return 1;
    if (wb != nullptr && cell->xfIndex < wb->xfCount) {
      // A copy of the XF is changed, and the matching or new one is assigned to this cell alone.
      // The old index is kept so that the mark can be undone.
      CompactTable_XF xf = wb->xfs[cell->xfIndex];
      xf.editFlags |= 4;
      int index = -1;
      err = getOrCreateXFi(sheet, &xf, &index);
      if (err != 0) return err;
      quoteMarked = true;
      oldXf = cell->xfIndex;
      cell->xfIndex = (uint16_t)index;
      CompactTable_cellXfChanged(sheet);
    }
  }

  int changed = 0;
  if (entry.kind == CellEntry_Text) {
    err = CompactTable_setCellValue(ctx, sheet, address, entry.format, entry.text, resize);
    changed = 1;
  } else {
    CompactTable_CellFormat *f = entryRecord(&entry, address, wb);
    err = f != nullptr ? CompactTable_setCellFormat(ctx, sheet, f, 0, &changed, resize) : 1;
  }
  // An error alone does not mean that nothing was stored. Only if the cell does not hold the new
  // value are the formula and quote mark dropped; otherwise the formula must follow, or the new
  // value would stand beside the old formula.
  if (err != 0 && !holdsEntry(sheet, address, &entry)) {
    CompactTable_Formula_destroy(formula);
    CompactTable_CellData *cell = quoteMarked ? CompactTable_getCellAtAddress(sheet, address, 0) : nullptr;
    if (cell != nullptr) {
      cell->xfIndex = oldXf;
      CompactTable_cellXfChanged(sheet);
    }
    return err;
  }

  // The cell's formula is replaced, or deleted for anything else; a shared
  // group losing its master elects another.
  if (formula != nullptr) {
    int stored = CompactTable_setCellFormula(sheet, formula, nullptr);
    // The earlier error is the one reported, if there was one.
    if (err == 0) err = stored;
    changed = 1;
  } else {
    CompactTable_removeCellFormula(sheet, address->row, address->column, nullptr, nullptr); // prepared above
  }
  if (err != 0) return err;
  // Volatile formulas recalculate even when the stored value is the same, and so does a change of
  // format alone.
  if (entry.recalc || changed || entry.format != format) {
    SSheet_CellPos edited = {address->row, address->column};
    err = SSheet_recalc(ctx, sheet, &edited, 1, 0);
  }
  return err;
}

// Text aimed at any address inside a larger cell goes to that cell's own address. The format shown
// there now is the starting point for classification.
int CompactTable_setCellContent(Kelda_Context *ctx, CompactTable *sheet, const CompactTable_CellAddress *address,
                                int32_t ref1, int32_t ref2, const uint16_t *text, int resize) {
  if (sheet == nullptr || address == nullptr || text == nullptr) return 16;
  CompactTable_CellAddress first = *address;
  CompactTable_getAddressOfCellContainingAddress(sheet, address, &first, nullptr);
  return parseEnteredText(ctx, sheet, &first, ref1, ref2, currentFormat(sheet, &first), text, nullptr, resize);
}

// Shows what the cell's content would become under another format, leaving its value and formula
// alone, though the workbook may gain the format string. The record in *out is for the caller; a
// formula yields only the placeholder 0, as nothing is recalculated.
int CompactTable_getCellFormatFromString(Kelda_Context *ctx, CompactTable *sheet,
                                         const CompactTable_CellAddress *address, const uint16_t *format,
                                         CompactTable_CellFormat **out) {
  if (out != nullptr) *out = nullptr;
  if (sheet == nullptr || address == nullptr || out == nullptr) return 16;
  int id = 0;
  int err = lookupOrCreateFormatID(ctx, format, sheet->workbook, &id);
  if (err != 0) return err;
  CompactTable_CellAddress first = *address;
  uint16_t *text = nullptr;
  err = CompactTable_getCellContent(ctx, sheet, &first, &text);
  if (err != 0) return err;
  CellEntry entry;
  err = parseEnteredTextHelper(ctx, sheet, &first, 0, 0, id, text != nullptr ? text : (const uint16_t *)u"", &entry);
  // The record does not use the tokens, so they can go at once, even after a failure. The text has
  // to stay until the record is made, since entry.text points into it.
  Pal_Mem_free(entry.tokens);
  if (err == 0) {
    if (entry.kind == CellEntry_Text) {
      *out = CompactTable_createCellFormat(CompactTable_Value_String, first.row, first.column, entry.text);
      if (*out != nullptr) (*out)->ifmt = (uint16_t)entry.format;
    } else {
      *out = entryRecord(&entry, &first, sheet->workbook);
    }
    if (*out == nullptr) err = 1;
  }
  Pal_Mem_free(text);
  return err;
}
