// Custom number-format codes: the code is classified (scientific, digit
// mapping with conditions, fraction, date or time, General, or sections of
// placeholders and literal text) and the value written accordingly.
#include <string.h>

#include "libraries/excel/numfmt/numfmt_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/text/ustring.h"

using namespace NumFmt;

namespace {

// Whether the code, up to its end (or stop when stop is set), contains the
// ASCII text.
int contains(const uint16_t *code, const char *text, uint16_t stop = 0) {
  for (const uint16_t *p = code; *p != 0 && *p != stop; p++) {
    int i = 0;
    while (text[i] != 0 && p[i] != 0 && p[i] != stop && p[i] == (uint8_t)text[i]) i++;
    if (text[i] == 0) return 1;
  }
  return 0;
}

int isDigit(uint16_t c) { return c >= '0' && c <= '9'; }

const uint16_t *sectionEnd(const uint16_t *p) {
  while (*p != 0 && *p != ';') p++;
  return p;
}

// A bracket whose text is only digits and ':' ';' '<' '=' '>': a condition.
int hasCondition(const uint16_t *code) {
  for (const uint16_t *p = code; *p != 0; p++) {
    if (*p != '[') continue;
    const uint16_t *q = p + 1;
    while (*q >= '0' && *q <= '>') q++;
    if (*q == ']' && q > p + 1) return 1;
  }
  return 0;
}

int isDigitMapping(const uint16_t *code) {
  static const char16_t zip[] = u"00000";
  int i = 0;
  while (zip[i] != 0 && code[i] == zip[i]) i++;
  if (zip[i] == 0 && code[i] == 0) return 1;
  return contains(code, "##-#") || contains(code, "##\\-#") || hasCondition(code);
}

// A '0' or '#' outside brackets and escaped characters.
int hasPlaceholder(const uint16_t *code) {
  for (const uint16_t *p = code; *p != 0; p++) {
    if (*p == '[') {
      while (*p != 0 && *p != ']') p++;
      if (*p == 0) return 0;
    } else if (*p == '\\' || *p == '_') {
      if (*++p == 0) return 0;
    } else if (*p == '0' || *p == '#') {
      return 1;
    }
  }
  return 0;
}

int widenResult(DataFormatResult *result, const char *text, int limit) {
  result->text = toUnicode(text, limit);
  return result->text == nullptr ? 1 : 0;
}

int scientific(const uint16_t *code, double v, Text *work, DataFormatResult *result, int limit) {
  int digits = 0;
  for (const uint16_t *p = code; *p != 0; p++) {
    if (*p == '[') {
      while (*p != 0 && *p != ']') p++;
      if (*p == 0) break;
    } else if (*p == '0' || *p == '#') {
      digits++;
    } else if (*p != ',') {
      break;
    }
  }
  int decimals = 0;
  for (const uint16_t *p = code; *p != 0; p++)
    if (p[0] == '.' && p[1] == '0') {
      for (p++; *p == '0'; p++) decimals++;
      break;
    }
  int exponent = 0;
  for (const uint16_t *p = code; *p != 0; p++)
    if (p[0] == 'E' && p[1] == '+' && p[2] == '0') {
      for (p += 2; *p == '0' || *p == '#'; p++) exponent++;
      break;
    }
  if (digits < 1 || digits > 30 || decimals > 30 || exponent < 1 || exponent > 30) {
    digits = 1;
    decimals = 2;
    exponent = 2;
  }
  toScientific(work, v, digits, decimals, exponent);
  return widenResult(result, work->p, limit);
}

int fraction(const uint16_t *code, double v, Text *work, DataFormatResult *result, int limit) {
  const uint16_t *slash = ustrchr(code, '/');
  work->clear();
  const uint16_t *after = slash + 1;
  char buf[400];
  if (isDigit(*after)) {
    if (ustrlen(after) > 23) return widenResult(result, "", limit);
    int64_t d = 0;
    int n = 0;
    for (; isDigit(after[n]); n++) d = d * 10 + (after[n] - '0');
    if (d == 0 || n > 9) return widenResult(result, "", limit);
    double whole = 0;
    double part = Pal_modf(v, &whole);
    int64_t num = (int64_t)(part * (double)d + (v < 0 ? -0.5 : 0.5));
    if (num < 0) num = -num;
    if (num == 0 || num == d)
      usnprintfchar(buf, sizeof buf, "%.0f", v);
    else if (whole == 0)
      usnprintfchar(buf, sizeof buf, "%s %d/%d", v < 0 ? "-" : "", (int)num, (int)d);
    else
      usnprintfchar(buf, sizeof buf, "%.0f %d/%d", whole, (int)num, (int)d);
    work->puts(buf);
  } else if (*after == '?') {
    int marks = 0;
    while (after[marks] == '?') marks++;
    printFractionFormat(work, v, marks == 1 ? 10 : marks == 3 ? 1000 : 100);
  }
  return widenResult(result, work->p, limit);
}

// The section a condition chooses, or the code itself.
const uint16_t *conditionSection(const uint16_t *code, double v) {
  const uint16_t *p = code;
  for (int tried = 0; tried < 4; tried++) {
    const uint16_t *bracket = ustrchr(p, '[');
    if (bracket == nullptr) return *p != 0 ? p : code;
    const uint16_t *q = bracket + 1;
    int less = 0, greater = 0, equal = 0;
    for (; *q != 0 && !isDigit(*q); q++) {
      less |= *q == '<';
      greater |= *q == '>';
      equal |= *q == '=';
    }
    double threshold = 0;
    for (; isDigit(*q); q++) threshold = threshold * 10 + (*q - '0');
    if ((equal && Pal_fabs(v - threshold) < Epsilon) || (greater && v - threshold > Epsilon) ||
        (less && threshold - v > Epsilon))
      return p;
    const uint16_t *end = sectionEnd(bracket);
    p = *end == ';' ? end + 1 : end;
  }
  return code;
}

// The numeric section interpreter.
int sections(const uint16_t *code, double v, DataFormatResult *result, const char *locale, int bufferSize) {
  int size = bufferSize > 1 ? bufferSize : 2;
  const uint16_t *section = code;
  int which = v > 0 ? 0 : v < -ZeroThreshold ? 1 : 2;
  CompactTable_getFormattingStringSection(&section, which);
  int negativeSection = which == 1 && section != code;
  auto *units = (uint16_t *)Pal_Mem_malloc((size_t)size * sizeof(uint16_t));
  if (units == nullptr) return 1;
  uint16_t *out = units, *end = units + size - 1;
  auto put = [&](uint16_t c) {
    if (out < end) *out++ = c;
  };
  int sign = !negativeSection && v < -Epsilon;
  if (sign) put('-');
  int percent = 0;
  double written = 1;
  const double magnitude = Pal_fabs(v);
  const uint16_t *p = section;
  while (*p != 0 && *p != ';') {
    uint16_t c = *p;
    switch (c) {
    case ' ': case '!': case '$': case '&': case '\'': case '(': case ')': case '+': case '-': case '/':
    case ':': case '<': case '=': case '>': case '^': case '{': case '}': case '~':
      put(c);
      p++;
      break;
    case '%':
      put(c);
      percent = 1;
      p++;
      break;
    case '"':
      for (p++; *p != 0 && *p != '"'; p++) put(*p);
      if (*p != 0) p++;
      break;
    case '\\':
      if (p[1] != 0) put(p[1]);
      p += p[1] != 0 ? 2 : 1;
      break;
    case '_':
      p += p[1] != 0 ? 2 : 1;
      break;
    case '*':
      p++;
      break;
    case '[':
      if (p[1] == '$')
        for (const uint16_t *q = p + 2; *q != 0 && *q != '-' && *q != ']'; q++) put(*q);
      while (*p != 0 && *p != ']') p++;
      if (*p != 0) p++;
      break;
    case '#': case '0': case ',': case '.': {
      int fitted = 1;
      p = parseNumericHelper(p, &out, end, magnitude, percent, &written, size, &fitted);
      break;
    }
    default:
      p++;
      break;
    }
  }
  *out = 0;
  replaceFakeUnicode(units, locale);
  const uint16_t *text = units;
  if (sign && written == 0) text++;
  result->text = copyUnits(text, (int)(out - text), bufferSize);
  Pal_Mem_free(units);
  if (result->text == nullptr) return 1;
  result->colour = CompactTable_getFormatColor(section, nullptr);
  return 0;
}

struct Pattern {
  const char *text;
  char separator;
  int grouping;
};
const Pattern patterns[] = {{"#-##", '-', 1}, {"# ##", ' ', 1}, {"#,##", ',', 1}, {"###", ' ', 0}, {"00", ' ', 0}};

} // namespace

const uint16_t *parseNumericHelper(const uint16_t *run, uint16_t **out, uint16_t *outEnd, double value, int percent,
                                   double *written, int bufferSize, int *fitted) {
  const uint16_t *end = sectionEnd(run);
  int decimals = 0;
  for (const uint16_t *p = run; p < end; p++)
    if (p[0] == '.' && p[1] == '0') {
      for (p++; p < end && *p == '0' && decimals < 30; p++) decimals++;
      break;
    }
  const uint16_t *p = run;
  for (;;) {
    if (*p == '0' || *p == '#' || *p == '?' || *p == ',' || *p == '.') {
      p++;
    } else if (*p == ' ' && p > run && (p[-1] == '#' || p[-1] == '0') && (p[1] == '#' || p[1] == '0')) {
      p++; // a space grouping the digits, as in "# ##0"
    } else if (*p == '\\' && p[1] != 0 &&
               (p[2] == '0' || p[2] == '#' || p[2] == '?' || p[2] == ',' || p[2] == '.')) {
      p += 2;
    } else {
      break;
    }
  }
  if (*p == '%') percent = 1;
  int size = bufferSize > 1 ? bufferSize : 2;
  char *number = (char *)Pal_Mem_malloc((size_t)size);
  if (number == nullptr) {
    if (fitted != nullptr) *fitted = 0;
    return p;
  }
  Text t = {number, size, 0};
  toDecimal(&t, percent ? value * 100 : value, decimals, 0);
  double n = 0, scale = 0;
  for (const char *q = number; *q != 0; q++) {
    if (*q == '.') {
      scale = 1;
    } else if (*q >= '0' && *q <= '9') {
      if (scale != 0) scale /= 10;
      n += scale != 0 ? (*q - '0') * scale : 0;
      if (scale == 0) n = n * 10 + (*q - '0');
    }
  }
  *written = n;
  check1000SeparatorFormat(run, number, size, fitted);
  for (const char *q = number; *q != 0 && *out < outEnd; q++) *(*out)++ = (uint8_t)*q;
  Pal_Mem_free(number);
  return p;
}

void check1000SeparatorFormat(const uint16_t *code, char *number, int bufferSize, int *fitted) {
  if (fitted != nullptr) *fitted = 1;
  if (code == nullptr || number == nullptr) return;
  char separator = contains(code, "#,##", ';') ? ',' : contains(code, "# ##", ';') ? ' ' : 0;
  if (separator == 0) return;
  int len = (int)strlen(number);
  int start = 0;
  while (start < len && (number[start] < '0' || number[start] > '9')) start++;
  int digits = 0;
  while (start + digits < len && number[start + digits] >= '0' && number[start + digits] <= '9') digits++;
  // From the right: a separator before every third digit that has another to its left.
  for (int k = digits - 3; k > 0; k -= 3) {
    if (len + 1 >= bufferSize) {
      if (fitted != nullptr) *fitted = 0;
      return;
    }
    int at = start + k;
    memmove(number + at + 1, number + at, (size_t)(len - at) + 1);
    number[at] = separator;
    len++;
  }
}

void applyNumericFormat(const uint16_t *section, char *number, int bufferSize) {
  if (section == nullptr || number == nullptr || bufferSize < 3) return;
  const uint16_t *end = sectionEnd(section);
  const Pattern *pattern = nullptr;
  for (const Pattern &row : patterns) {
    int found = 0;
    for (const uint16_t *p = section; p < end && !found; p++) {
      int i = 0;
      while (row.text[i] != 0 && p + i < end && p[i] == (uint8_t)row.text[i]) i++;
      found = row.text[i] == 0;
    }
    if (found) {
      pattern = &row;
      break;
    }
  }
  if (pattern == nullptr) return;
  int digits = (int)strlen(number);
  int room = digits * 2 + (int)(end - section) + 4;
  char *reversed = (char *)Pal_Mem_malloc((size_t)room);
  if (reversed == nullptr) return;
  int n = 0, left = digits, run = 0, grouping = pattern->grouping, parenthesis = 0;
  char separator = pattern->separator;
  auto literal = [&](char c) {
    if (n < room) reversed[n++] = c;
    run = 0;
  };
  auto digit = [&](char c, int fromSection) {
    if (grouping && run == 3 && (!fromSection || separator != '-')) literal(separator);
    if (n < room) reversed[n++] = c;
    run++;
  };
  for (const uint16_t *p = end; p > section;) {
    uint16_t c = *--p;
    if (c == '"') {
      while (p > section && *--p != '"') {
      }
    } else if (c == ']') {
      while (p > section && *--p != '[') {
      }
    } else if (c == '0') {
      digit(left > 0 ? number[--left] : '0', 1);
    } else if (c == '#') {
      if (left > 0) digit(number[--left], 1);
    } else if (c == '*' || c == ',' || c == '.' || c == ';' || c == '@' || c == '\\' || c == '_') {
    } else if (c == ' ') {
      if (!grouping) literal(' ');
    } else if (c == '-') {
      if (p == section || (p[-1] != '_' && p[-1] != '*')) literal('-');
    } else if (c == '(' || c == ')') {
      literal((char)c);
      grouping = !grouping;
      parenthesis = !parenthesis;
    } else {
      literal(c < 0x80 ? (char)c : '?');
    }
  }
  while (left > 0) digit(number[--left], 0);
  if (parenthesis) literal('(');
  int keep = n < bufferSize - 2 ? n : bufferSize - 2;
  for (int i = 0; i < keep; i++) number[i] = reversed[n - 1 - i];
  number[keep] = 0;
  Pal_Mem_free(reversed);
}

int guessFormat(const uint16_t *code, double value, int displayFlags, DataFormatResult *result, Kelda_Context *ctx,
                int columnWidth, const char *locale, int bufferSize) {
  if (code == nullptr || result == nullptr) return 16;
  int size = bufferSize > 1 ? bufferSize : 2;
  char *buffer = (char *)Pal_Mem_malloc((size_t)size);
  if (buffer == nullptr) return 1;
  Text work = {buffer, size, 0};
  work.clear();
  int err = 0;
  if (contains(code, "E+0")) {
    err = scientific(code, value, &work, result, bufferSize);
  } else if (isDigitMapping(code)) {
    const uint16_t *section = hasCondition(code) ? conditionSection(code, value) : code;
    char whole[400];
    usnprintfchar(whole, sizeof whole, "%0.0f", value);
    work.puts(whole);
    applyNumericFormat(section, work.p, work.size);
    err = widenResult(result, work.p, bufferSize);
  } else if (contains(code, "?/") && ustrchr(code, '#') != nullptr) {
    err = fraction(code, value, &work, result, bufferSize);
  } else {
    int date = 0;
    err = CompactTable_isDTFormat(&date, code);
    if (err == 0 && date) {
      err = formatDateCode(code, value, displayFlags, result, ctx, columnWidth, locale, bufferSize);
    } else if (err == 0 && !hasPlaceholder(code)) {
      applyGeneralFormat(&work, value, columnWidth);
      err = widenResult(result, work.p, bufferSize);
    } else if (err == 0) {
      err = sections(code, value, result, locale, bufferSize);
    }
  }
  Pal_Mem_free(buffer);
  return err;
}
