// Text functions. Results longer than 32,767 code units are refused with
// #VALUE! before anything is allocated.
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_functions.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Kept in 64 bits so that sums and products of lengths can be compared with it before they are
// narrowed.
const int64_t MaxText = 32767;

// A string value may hold a null text, which stands for an empty one. Reading texts through here
// spares the callers that test.
const uint16_t *textOf(const SSheet_Value *v) {
  return v->u.string.text != nullptr ? v->u.string.text : (const uint16_t *)u"";
}

// Also false for an index past the last slot, so a missing argument is refused along with one of
// another kind.
int isString(const SSheet_FunctionArgs *a, int i) { return i < a->slotCount && a->slots[i].kind == SSheet_Kind_String; }



// A new string of n units from the parts (each a pointer and a length).
int build(SSheet_Value *out, const uint16_t *a, int64_t na, const uint16_t *b = nullptr, int64_t nb = 0,
          const uint16_t *c = nullptr, int64_t nc = 0) {
  // Tested before out is touched, so a result that is too long leaves it as it was.
  if (na + nb + nc > MaxText) return SSheet_Err_Value;
  // Set before the allocation: if that fails, out is a string with a null text, which textOf reads
  // as empty. The flags of out are not changed here.
  memset(&out->u, 0, sizeof out->u);
  out->kind = SSheet_Kind_String;
  uint16_t *t = (uint16_t *)Pal_Mem_malloc((size_t)(na + nb + nc + 1) * sizeof(uint16_t));
  if (t == nullptr) return 1;
  // A null first part leaves the units to the caller to fill.
  if (na > 0 && a != nullptr) memcpy(t, a, (size_t)na * sizeof(uint16_t));
  // Unlike the first part, the second and third must not be null when their length is above 0.
  if (nb > 0) memcpy(t + na, b, (size_t)nb * sizeof(uint16_t));
  if (nc > 0) memcpy(t + na + nb, c, (size_t)nc * sizeof(uint16_t));
  t[na + nb + nc] = 0;
  out->u.string.text = t;
  return 0;
}

int buildChars(SSheet_Value *out, const char *s) {
  size_t n = strlen(s);
  uint16_t wide[64];
  // Room is kept for 63 characters; a longer text is refused rather than cut.
  if (n >= sizeof wide / sizeof *wide) return SSheet_Err_Value;
  for (size_t i = 0; i < n; i++) wide[i] = (uint8_t)s[i];
  return build(out, wide, (int64_t)n);
}

// The text of a slot for LEFT, RIGHT and REPT: a string's own, else the
// number's text in buffer (widened into wide).
const uint16_t *slotText(const SSheet_Value *v, uint16_t wide[32], int64_t *length) {
  // The result points either into the value or into wide, so it must not be freed and lasts only
  // as long as both do.
  if (v->kind == SSheet_Kind_String) {
    *length = ustrlen(textOf(v));
    return textOf(v);
  }
  // The longest text the number routine writes has 22 characters, a sign, 15 digits with a point
  // and an exponent such as E-300, so 32 are enough.
  char buffer[32];
  SSheet_Text_numberText(SSheet_Value_getValue(v), buffer);
  *length = (int64_t)strlen(buffer);
  // Runs up to and including the length, which copies the terminator as well.
  for (int64_t i = 0; i <= *length; i++) wide[i] = (uint8_t)buffer[i];
  return wide;
}

// A count argument: an integer slot, not negative.
int countArg(const SSheet_FunctionArgs *a, int i, int64_t fallback, int64_t *out) {
  // An argument left out takes the fallback: LEFT with a text alone returns one unit.
  if (i >= a->slotCount) {
    *out = fallback;
    return 0;
  }
  // A number of the other numeric kind is refused even if it is whole; wholeArg is the one that
  // takes both.
  if (a->slots[i].kind != SSheet_Kind_Integer || a->slots[i].u.integer < 0) return SSheet_Err_Value;
  *out = a->slots[i].u.integer;
  return 0;
}

// An integer or number slot through the range check.
int wholeArg(const SSheet_Value *v, int64_t *out) {
  if (v->kind != SSheet_Kind_Integer && v->kind != SSheet_Kind_Number) return SSheet_Err_Value;
  int32_t i = 0;
  if (SSheet_toInt32(SSheet_Value_getValue(v), &i) != 0) return SSheet_Err_Value;
  *out = i;
  return 0;
}

// A number passes through as a number, not as its text. Booleans become words first, so LOWER of
// TRUE gives the text true.
int changeCase(const SSheet_FunctionArgs *a, SSheet_Value *out, int upper) {
  if (a->slotCount < 1) return SSheet_Err_Value;
  const SSheet_Value *v = &a->slots[0];
  if (v->kind == SSheet_Kind_Integer || v->kind == SSheet_Kind_Number) {
    *out = *v;
    // The result is a value of its own and must not carry the marks of its argument, such as
    // coming from a cell.
    out->flags = 0;
    return 0;
  }
  const uint16_t *text = nullptr;
  if (v->kind == SSheet_Kind_String)
    text = textOf(v);
  else if (v->kind == SSheet_Kind_Boolean)
    text = v->u.boolean ? (const uint16_t *)u"TRUE" : (const uint16_t *)u"FALSE";
  else
    return SSheet_Err_Value;
  // The case is changed in this copy, so the argument's own text stays as it is.
  int err = build(out, text, ustrlen(text));
  if (err != 0) return err;
  if (upper)
    ustrtoupper(out->u.string.text);
  else
    ustrtolower(out->u.string.text);
  return 0;
}

int findText(const SSheet_FunctionArgs *a, SSheet_Value *out, int ignoreCase) {
  if (!isString(a, 0) || !isString(a, 1)) return SSheet_Err_Value;
  const uint16_t *within = textOf(&a->slots[1]);
  int64_t start = 1;
  // A third argument that is not numeric is passed over, and the search starts at 1.
  if (a->slotCount > 2 && (a->slots[2].kind == SSheet_Kind_Integer || a->slots[2].kind == SSheet_Kind_Number)) {
    if (wholeArg(&a->slots[2], &start) != 0) return SSheet_Err_Value;
  }
  int64_t length = ustrlen(within);
  // Positions count from 1. An empty text to search in has no valid start, so it ends here even
  // for an empty find text.
  if (start < 1 || start > length) return SSheet_Err_Value;
  // The find text with each doubled quote taken as one.
  const uint16_t *find = textOf(&a->slots[0]);
  int64_t nf = ustrlen(find);
  // Joining quotes can only shorten the text, so the length of the find text is room enough.
  uint16_t *pattern = (uint16_t *)Pal_Mem_malloc((size_t)(nf + 1) * sizeof(uint16_t));
  if (pattern == nullptr) return 1;
  int64_t np = 0;
  for (int64_t i = 0; i < nf; i++) {
    pattern[np++] = find[i];
    // Skips the second quote of a pair, so two quotes in a row search for one and four for two.
    if (find[i] == '"' && i + 1 < nf && find[i + 1] == '"') i++;
  }
  int64_t found = -1;
  // The bound keeps the comparison inside the text. An empty pattern matches at once, so the
  // result is then the start itself.
  for (int64_t at = start - 1; at + np <= length && found < 0; at++) {
    int64_t k = 0;
    for (; k < np; k++) {
      uint16_t x = within[at + k], y = pattern[k];
      if (ignoreCase) x = utoupper(x), y = utoupper(y);
      if (x != y) break;
    }
    if (k == np) found = at;
  }
  // Released before the result is judged, so that the failing return does not leak it.
  Pal_Mem_free(pattern);
  if (found < 0) return SSheet_Err_Value;
  return SSheet_setInteger(out, found + 1);
}

int fixed(const SSheet_FunctionArgs *a, SSheet_Value *out, int dollar) {
  if (a->slotCount < 1 || a->slots[0].kind == SSheet_Kind_Empty) return SSheet_Err_Value;
  int err = SSheet_areParamsText(a->slots, a->slotCount);
  if (err != 0) return err;
  double x = SSheet_Value_getValue(&a->slots[0]);
  // Two decimals when the argument is left out.
  double d = a->slotCount > 1 ? SSheet_Value_getValue(&a->slots[1]) : 2;
  // Limited before the conversion, because turning a double outside the range of int into one is
  // undefined. Fractions are cut off: 1.9 gives 1.
  int decimals = d < -127 ? -127 : d > 127 ? 127 : (int)d;
  // Negative decimals round to the left of the point: 1234.5 with -2 becomes 1200, which is then
  // shown without decimals.
  if (decimals < 0) {
    if (decimals < -20) {
      x = 0;
    } else {
      err = Math_Misc_round(x, decimals, Math_Round_HalfAway, &x);
      if (err != 0) return err;
    }
    decimals = 0;
  }
  // Halves round away from zero, and a zero shows no sign.
  if (decimals <= 20) {
    // Rounding has to come before snprintf, which commonly takes an exact half to the even digit
    // and would show 2.5 without decimals as 2.
    err = Math_Misc_round(x, decimals, Math_Round_HalfAway, &x);
    if (err != 0) return err;
  }
  // Looks idle but turns a negative zero into a plain one; otherwise it would be printed as -0.
  if (x == 0) x = 0;
  char buffer[400];
  // The sign goes before the currency mark, so -5 shows as -$5.00. For this the sign is written
  // apart and the digits come from the absolute value.
  int n = dollar ? snprintf(buffer, sizeof buffer, "%s$%0.*f", x < -DBL_EPSILON ? "-" : "", decimals, fabs(x))
                 : snprintf(buffer, sizeof buffer, "%0.*f", decimals, x);
  // snprintf returns the full length even when the buffer cut the text, so the test holds for huge
  // numbers. The limit includes sign, mark and point: 12345678901.00 has 14 characters and is
  // refused.
  if (n < 0 || n > 13) return SSheet_Err_Value;
  return buildChars(out, buffer);
}

} // namespace

// Writes up to 15 significant digits, in plain form if that stays short and with an exponent
// otherwise. The buffer must hold at least 23 characters with the terminator.
void SSheet_Text_numberText(double x, char *buffer) {
  // Zero, numbers too small for full precision, infinities and NaN are all written as 0, so the
  // code below meets only normal numbers.
  if (fabs(x) < DBL_MIN || !isfinite(x)) {
    strcpy(buffer, "0");
    return;
  }
  char e[48];
  // One digit before the point and 14 after it make the 15, already rounded. The rest of the
  // function only rearranges them.
  snprintf(e, sizeof e, "%.14e", x);
  const char *p = e;
  int negative = *p == '-';
  if (negative) p++;
  char digits[16];
  int nd = 0;
  // Picks out the digits alone, so it does not matter which decimal point the locale puts in.
  for (; *p != 'e' && *p != 0; p++)
    if (*p >= '0' && *p <= '9' && nd < 15) digits[nd++] = *p;
  int exponent = *p == 'e' ? atoi(p + 1) : 0;
  while (nd > 1 && digits[nd - 1] == '0') nd--;
  char out[64];
  int at = 0;
  double m = fabs(x);
  if (m > 1e-15 && m < 1e21) {
    if (negative) out[at++] = '-';
    int start = at;
    // The exponent is one less than the number of digits before the point. 1234.5 has digits 12345
    // and exponent 3, so four digits go before the point and 5 after it.
    if (exponent >= 0) {
      for (int i = 0; i <= exponent; i++) out[at++] = i < nd ? digits[i] : '0';
      if (nd > exponent + 1) {
        out[at++] = '.';
        for (int i = exponent + 1; i < nd; i++) out[at++] = digits[i];
      }
    } else {
      // 0.00125 has digits 125 and exponent -3, so two zeros follow the point before the digits.
      out[at++] = '0';
      out[at++] = '.';
      for (int i = 0; i < -exponent - 1; i++) out[at++] = '0';
      for (int i = 0; i < nd; i++) out[at++] = digits[i];
    }
    out[at] = 0;
    // The sign is left out of the length. 1e18 has 19 characters and stays plain, while 1e19 has
    // 20 and becomes 1E+19.
    if (at - start < 20) {
      strcpy(buffer, out);
      return;
    }
    // Drops the plain form, and the exponent form is written over it.
    at = 0;
  }
  if (negative) out[at++] = '-';
  out[at++] = digits[0];
  if (nd > 1) {
    out[at++] = '.';
    for (int i = 1; i < nd; i++) out[at++] = digits[i];
  }
  // The width of 3 includes the sign, which gives the exponent at least two digits:
  // 1.23456789012345E-07, but also 1.5E+300.
  snprintf(out + at, sizeof out - (size_t)at, "E%+0*d", 3, exponent);
  strcpy(buffer, out);
}

namespace {

// The text of one operand of "&": a string's own, a number's as the text
// functions write it, TRUE or FALSE, nothing for an empty cell.
const uint16_t *joinText(const SSheet_Value *v, uint16_t wide[32], int64_t *length) {
  // Nothing is written into wide here, and the words below get no terminator, so the caller must
  // go by the length.
  if (v->kind == SSheet_Kind_Empty) {
    *length = 0;
    return wide;
  }
  if (v->kind == SSheet_Kind_Boolean) {
    const char *word = v->u.boolean ? "TRUE" : "FALSE";
    *length = (int64_t)strlen(word);
    for (int64_t i = 0; i < *length; i++) wide[i] = (uint8_t)word[i];
    return wide;
  }
  return slotText(v, wide, length);
}

} // namespace

// Each side is checked before any text is made, the left one first, so if both are errors the left
// one is returned.
int SSheet_Text_join(const SSheet_Value *left, const SSheet_Value *right, SSheet_Value *out) {
  const SSheet_Value *sides[2] = {left, right};
  for (const SSheet_Value *v : sides) {
    if (v->kind == SSheet_Kind_Error) return SSheet_errorCodeFromValue(v->u.error);
    if (v->kind != SSheet_Kind_String && v->kind != SSheet_Kind_Empty && v->kind != SSheet_Kind_Boolean &&
        v->kind != SSheet_Kind_Integer && v->kind != SSheet_Kind_Number && v->kind != SSheet_Kind_DirectNumber)
      return SSheet_Err_Value;
  }
  // One buffer for each side, as both texts must last until build has copied them.
  uint16_t wideLeft[32], wideRight[32];
  int64_t nLeft = 0, nRight = 0;
  const uint16_t *a = joinText(left, wideLeft, &nLeft);
  const uint16_t *b = joinText(right, wideRight, &nRight);
  // An empty result still needs a text of its own.
  static const uint16_t Nothing[1] = {0};
  return build(out, nLeft > 0 ? a : Nothing, nLeft, b, nRight);
}

SSHEET_HANDLER(SSheet_Text_code) {
  (void)entry;
  if (!isString(args, 0)) return SSheet_Err_Value;
  // The first UTF-16 unit. An empty text gives 0, because its terminator is read.
  return SSheet_setInteger(out, textOf(&args->slots[0])[0]);
}

SSHEET_HANDLER(SSheet_Text_char) {
  (void)entry;
  if (args->slotCount < 1 || args->slots[0].kind != SSheet_Kind_Integer) return SSheet_Err_Value;
  // The number is taken as a UTF-16 unit rather than a byte of a code page: 8364 gives the euro
  // sign.
  uint16_t c = (uint16_t)args->slots[0].u.integer;
  return build(out, &c, 1);
}

SSHEET_HANDLER(SSheet_Text_t) {
  (void)entry;
  if (args->slotCount < 1 || args->slots[0].kind == SSheet_Kind_Empty) return SSheet_Err_Value;
  if (isString(args, 0)) return build(out, textOf(&args->slots[0]), ustrlen(textOf(&args->slots[0])));
  // A number, boolean or error gives an empty text that out owns, not an error.
  return build(out, nullptr, 0);
}

SSHEET_HANDLER(SSheet_Text_len) {
  (void)entry;
  if (args->slotCount < 1) return SSheet_Err_Value;
  const SSheet_Value *v = &args->slots[0];
  char buffer[32];
  switch (v->kind) {
  case SSheet_Kind_String: return SSheet_setInteger(out, ustrlen(textOf(v)));
  // Only the returned length is wanted; the sign counts too, so -12 gives 3.
  case SSheet_Kind_Integer: return SSheet_setInteger(out, snprintf(buffer, sizeof buffer, "%d", v->u.integer));
  // Measures the text LEFT and RIGHT would work on, so that lengths and positions agree: 0.5 has
  // length 3.
  case SSheet_Kind_Number: SSheet_Text_numberText(v->u.number, buffer); return SSheet_setInteger(out, (int64_t)strlen(buffer));
  case SSheet_Kind_Empty: return SSheet_setInteger(out, 0);
  case SSheet_Kind_Boolean: return SSheet_setInteger(out, v->u.boolean ? 4 : 5);
  default: return SSheet_Err_Value;
  }
}

SSHEET_HANDLER(SSheet_Text_upper) {
  (void)entry;
  return changeCase(args, out, 1);
}

SSHEET_HANDLER(SSheet_Text_lower) {
  (void)entry;
  return changeCase(args, out, 0);
}

SSHEET_HANDLER(SSheet_Text_proper) {
  (void)entry;
  if (!isString(args, 0)) return SSheet_Err_Value;
  const uint16_t *t = textOf(&args->slots[0]);
  int err = build(out, t, ustrlen(t));
  if (err != 0) return err;
  // True while the next unit would begin a word, as the first one does.
  int start = 1;
  for (uint16_t *p = out->u.string.text; *p != 0; p++) {
    *p = start ? utoupper(*p) : utolower(*p);
    uint16_t c = *p;
    int letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // Anything in ASCII but a letter starts a new word. The curly apostrophe U+2019 leaves the
    // state alone, so the t of don’t stays small, whereas after a straight one it becomes a
    // capital.
    if (c < 127)
      start = !letter;
    else if (c > 126)
      start = c != 0x2019 ? 1 : start;
  }
  return 0;
}

SSHEET_HANDLER(SSheet_Text_trim) {
  (void)entry;
  if (!isString(args, 0)) return SSheet_Err_Value;
  const uint16_t *t = textOf(&args->slots[0]);
  int err = build(out, t, ustrlen(t));
  if (err != 0) return err;
  uint16_t *w = out->u.string.text;
  int64_t n = 0;
  for (const uint16_t *p = t; *p != 0; p++) {
    // Drops leading spaces and the second and later spaces of a run. Looking at the last unit
    // written rather than the last one read is what joins the run.
    if (*p == ' ' && (n == 0 || w[n - 1] == ' ')) continue;
    w[n++] = *p;
  }
  // Runs are already down to one space, so at most one is left at the end.
  if (n > 0 && w[n - 1] == ' ') n--;
  w[n] = 0;
  return 0;
}

SSHEET_HANDLER(SSheet_Text_clean) {
  (void)entry;
  if (!isString(args, 0)) return SSheet_Err_Value;
  const uint16_t *t = textOf(&args->slots[0]);
  int err = build(out, t, ustrlen(t));
  if (err != 0) return err;
  // The result is never longer than its source, so it is packed into the copy, over units that are
  // read from the original.
  int64_t n = 0;
  for (const uint16_t *p = t; *p != 0; p++)
    if (*p >= 32 && *p <= 126) out->u.string.text[n++] = *p;
  out->u.string.text[n] = 0;
  return 0;
}

SSHEET_HANDLER(SSheet_Text_exact) {
  (void)entry;
  if (!isString(args, 0) || !isString(args, 1)) return SSheet_Err_Value;
  return SSheet_setBoolean(out, ustrcmp(textOf(&args->slots[0]), textOf(&args->slots[1])) == 0);
}

SSHEET_HANDLER(SSheet_Text_concatenate) {
  (void)entry;
  // First checks and measures all the parts, then allocates once and copies. A part that is not a
  // text is refused before any memory is taken.
  int64_t total = 0;
  for (int i = 0; i < args->slotCount; i++) {
    if (!isString(args, i)) return SSheet_Err_Value;
    total += ustrlen(textOf(&args->slots[i]));
  }
  if (total > MaxText) return SSheet_Err_Value;
  // Makes room without filling it; the loop below writes the units.
  int err = build(out, nullptr, total);
  if (err != 0) return err;
  int64_t at = 0;
  for (int i = 0; i < args->slotCount; i++) {
    const uint16_t *t = textOf(&args->slots[i]);
    int64_t n = ustrlen(t);
    memcpy(out->u.string.text + at, t, (size_t)n * sizeof(uint16_t));
    at += n;
  }
  out->u.string.text[at] = 0;
  return 0;
}

namespace {

int leftRight(const SSheet_FunctionArgs *a, SSheet_Value *out, int left) {
  if (a->slotCount < 1 || a->slotCount > 2 || a->slots[0].kind == SSheet_Kind_Empty) return SSheet_Err_Value;
  int64_t count = 0;
  int err = countArg(a, 1, 1, &count);
  if (err != 0) return err;
  uint16_t wide[32];
  int64_t length = 0;
  const uint16_t *t = slotText(&a->slots[0], wide, &length);
  // Asking for more than there is gives the whole text.
  if (count > length) count = length;
  // The last units start at length - count: 2 from the right of abcde start at 3 and give de.
  return build(out, left ? t : t + length - count, count);
}

} // namespace

SSHEET_HANDLER(SSheet_Text_left) {
  (void)entry;
  return leftRight(args, out, 1);
}

SSHEET_HANDLER(SSheet_Text_right) {
  (void)entry;
  return leftRight(args, out, 0);
}

SSHEET_HANDLER(SSheet_Text_mid) {
  (void)entry;
  if (!isString(args, 0) || args->slotCount < 3) return SSheet_Err_Value;
  int64_t start = 0, count = 0;
  if (wholeArg(&args->slots[1], &start) != 0 || wholeArg(&args->slots[2], &count) != 0) return SSheet_Err_Value;
  if (start < 1 || count < 0) return SSheet_Err_Value;
  const uint16_t *t = textOf(&args->slots[0]);
  int64_t length = ustrlen(t);
  // Starting past the end gives an empty text, not an error.
  if (start > length) return build(out, nullptr, 0);
  // start - 1 units lie before the part, so at most the rest is taken: from 4 in abcde at most 2
  // units, de.
  if (count > length - (start - 1)) count = length - (start - 1);
  return build(out, t + start - 1, count);
}

SSHEET_HANDLER(SSheet_Text_replace) {
  (void)entry;
  if (args->slotCount != 4 || args->slots[1].kind != SSheet_Kind_Integer || args->slots[2].kind != SSheet_Kind_Integer)
    return SSheet_Err_Value;
  int64_t start = args->slots[1].u.integer, count = args->slots[2].u.integer;
  if (start < 1 || count < 0) return SSheet_Err_Value;
  // Both texts are this function's to free, which is why every path from here runs to the end
  // instead of returning early.
  uint16_t *old = SSheet_Value_getText(&args->slots[0]), *with = SSheet_Value_getText(&args->slots[3]);
  int err = old == nullptr || with == nullptr ? SSheet_Err_Value : 0;
  if (err == 0) {
    int64_t length = ustrlen(old);
    // A start beyond the end leaves the text unchanged. One just after the last unit still goes to
    // the other branch and appends.
    if (start - 1 > length) {
      err = build(out, old, length);
    } else {
      // Where the kept end begins, limited to the length. Replacing 2 units from position 3 of
      // abcdef by X gives a tail of 4, so ab, X and ef are joined.
      int64_t tail = start - 1 + count < length ? start - 1 + count : length;
      err = build(out, old, start - 1, with, ustrlen(with), old + tail, length - tail);
    }
  }
  Pal_Mem_free(old);
  Pal_Mem_free(with);
  return err;
}

SSHEET_HANDLER(SSheet_Text_substitute) {
  (void)entry;
  if (!isString(args, 0) || !isString(args, 1) || !isString(args, 2)) return SSheet_Err_Value;
  const uint16_t *t = textOf(&args->slots[0]), *from = textOf(&args->slots[1]), *to = textOf(&args->slots[2]);
  int64_t length = ustrlen(t), nf = ustrlen(from), nt = ustrlen(to);
  int64_t instance = 0;
  if (args->slotCount > 3) {
    if (wholeArg(&args->slots[3], &instance) != 0 || instance < 1) return SSheet_Err_Value;
  }
  // An empty search text would match everywhere without moving on, and the loops below would not
  // end.
  if (nf == 0) return build(out, t, length);
  // The bound is tested first, so the comparison stays inside the text. A unit has 2 bytes.
  auto matchAt = [&](int64_t at) { return at + nf <= length && memcmp(t + at, from, (size_t)nf * 2) == 0; };
  if (instance > 0) {
    int64_t seen = 0;
    // Moves on by one unit even after a match, so overlapping ones are counted: in aaa the second
    // aa is at 1. Replacing them all, further down, steps over each match instead.
    for (int64_t at = 0; at < length; at++) {
      if (matchAt(at) && ++seen == instance) return build(out, t, at, to, nt, t + at + nf, length - at - nf);
    }
    // Fewer occurrences than the number asked for leave the text as it was.
    return build(out, t, length);
  }
  int64_t occurrences = 0;
  for (int64_t at = 0; at < length;) {
    if (matchAt(at)) {
      occurrences++;
      at += nf;
    } else {
      at++;
    }
  }
  // The difference may be negative: taking both dashes out of a-b-c gives 5 + 2 * (0 - 1) = 3.
  int64_t total = length + occurrences * (nt - nf);
  if (total > MaxText) return SSheet_Err_Value;
  int err = build(out, nullptr, total);
  if (err != 0) return err;
  int64_t w = 0;
  // Has to step exactly as the counting loop did, otherwise the units written would not fit the
  // total allocated.
  for (int64_t at = 0; at < length;) {
    if (matchAt(at)) {
      memcpy(out->u.string.text + w, to, (size_t)nt * 2);
      w += nt;
      at += nf;
    } else {
      out->u.string.text[w++] = t[at++];
    }
  }
  out->u.string.text[w] = 0;
  return 0;
}

SSHEET_HANDLER(SSheet_Text_rept) {
  (void)entry;
  if (args->slotCount != 2 || args->slots[0].kind == SSheet_Kind_Empty) return SSheet_Err_Value;
  int64_t times = 0;
  // The fallback is not used, since exactly two arguments have been required.
  int err = countArg(args, 1, 0, &times);
  if (err != 0) return err;
  uint16_t wide[32];
  int64_t length = 0;
  const uint16_t *t = slotText(&args->slots[0], wide, &length);
  // Multiplied in 64 bits, so a large count is refused here instead of wrapping to a small size. A
  // count of 0 gives an empty text.
  if (times * length > MaxText) return SSheet_Err_Value;
  err = build(out, nullptr, times * length);
  if (err != 0) return err;
  for (int64_t i = 0; i < times; i++) memcpy(out->u.string.text + i * length, t, (size_t)length * 2);
  return 0;
}

// Compares units exactly, while SEARCH below brings both sides to upper case first. The position
// found counts from the start of the text in both, not from the start argument.
SSHEET_HANDLER(SSheet_Text_find) {
  (void)entry;
  return findText(args, out, 0);
}

SSHEET_HANDLER(SSheet_Text_search) {
  (void)entry;
  return findText(args, out, 1);
}

SSHEET_HANDLER(SSheet_Text_fixed) {
  (void)entry;
  return fixed(args, out, 0);
}

SSHEET_HANDLER(SSheet_Text_dollar) {
  (void)entry;
  return fixed(args, out, 1);
}
