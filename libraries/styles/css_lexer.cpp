// The CSS tokenizer over an in-memory 16-bit buffer.
#include "libraries/styles/css_lexer.h"

#include <limits.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/entities.h"

// --- texts ---------------------------------------------------------------

void Css_stringInitialise(Css_String *s) {
  s->begin = nullptr;
  s->end = nullptr;
  s->capacity = 0;
}

// A view points into memory that belongs to someone else, so begin is freed only when capacity is
// nonzero. The reset leaves an empty view, which makes a second call harmless.
void Css_stringCleanup(Css_String *s) {
  if (s->capacity != 0) Pal_Mem_free(s->begin);
  Css_stringInitialise(s);
}

// Grows s to hold n units (at least 16, at least its length), copying a view.
static int stringExpand(Css_String *s, size_t n) {
  size_t length = Css_stringLength(s);
  if (n < 16) n = 16;
  if (n < length) n = length;
  // The limit of 2^28 units also keeps the byte count n * sizeof(uint16_t) far from overflow. On
  // this or any later failure s still holds its old text, so the caller can go on using or freeing
  // it.
  if (n > ((size_t)1 << 28)) return 1;
  if (s->capacity != 0) {
    if (s->capacity >= n) return 0;
    uint16_t *p = (uint16_t *)Pal_Mem_realloc(s->begin, n * sizeof(uint16_t));
    if (p == nullptr) return 1;
    s->begin = p;
    s->end = p + length;
    s->capacity = n;
    return 0;
  }
  uint16_t *p = (uint16_t *)Pal_Mem_malloc(n * sizeof(uint16_t));
  if (p == nullptr) return 1;
  // The view's units are copied before begin is redirected. From here on capacity is nonzero and
  // Css_stringCleanup will free the array.
  for (size_t i = 0; i < length; i++) p[i] = s->begin[i];
  s->begin = p;
  s->end = p + length;
  s->capacity = n;
  return 0;
}

// An owned text and a null one are left as they are, so success does not guarantee an array: for a
// null text the first Css_stringAddChar creates it. The 16 extra units leave room for the
// terminator and for a few appends.
int Css_stringAllocate(Css_String *s) {
  if (s->capacity != 0 || s->begin == nullptr) return 0;
  if (stringExpand(s, Css_stringLength(s) + 16)) return 1;
  *s->end = 0;
  return 0;
}

int Css_stringAddChar(Css_String *s, uint16_t unit) {
  size_t length = Css_stringLength(s);
  // Room is needed for the unit and for the terminator after it. With capacity 16, a length of 14
  // still fits (unit at 14, terminator at 15), while a length of 15 doubles the array to 32. A
  // view has capacity 0 and becomes an owned copy here.
  if (s->capacity == 0 || length + 1 >= s->capacity) {
    if (stringExpand(s, s->capacity == 0 ? length + 16 : 2 * s->capacity)) return 1;
  }
  *s->end++ = unit;
  *s->end = 0;
  return 0;
}

int Css_stringAddString(Css_String *dst, const Css_String *src) {
  size_t srcLength = Css_stringLength(src);
  if (srcLength == 0) return 0;
  // An empty dst simply shares src's view, so dst is then valid only as long as the memory src
  // points into.
  if (src->capacity == 0 && Css_stringLength(dst) == 0 && dst->capacity == 0) {
    dst->begin = src->begin;
    dst->end = src->end;
    return 0;
  }
  // Two views that touch in the same buffer are joined by moving end, without a copy. In every
  // other case the units are copied into an array owned by dst.
  if (src->capacity == 0 && dst->capacity == 0 && dst->end == src->begin) {
    dst->end = src->end;
    return 0;
  }
  size_t total = Css_stringLength(dst) + srcLength;
  if (dst->capacity == 0 || total + 1 > dst->capacity) {
    // Since total is at least 1 here, 2 * total always covers the text and its terminator, and
    // repeated appends do not reallocate each time.
    if (stringExpand(dst, 2 * total)) return 1;
  }
  for (size_t i = 0; i < srcLength; i++) *dst->end++ = src->begin[i];
  *dst->end = 0;
  return 0;
}

// The source text is reset without being freed, because dst now owns it; otherwise the next
// Css_LexNextToken would free it under dst. The old text of dst is overwritten, not freed. If the
// text is a view, it still points into the lexer's buffer and must not outlive
// Css_LexContext_cleanup.
void Css_tokenMove(Css_Token *dst, Css_LexContext *src) {
  dst->kind = src->kind;
  dst->text = src->text;
  dst->integer = src->integer;
  dst->fraction = src->fraction;
  Css_stringInitialise(&src->text);
}

// --- input ---------------------------------------------------------------

int Css_LexContext_initialiseBuffer(Css_LexContext *lex, const uint16_t *text, size_t length) {
  *lex = Css_LexContext{};
  // The context has just been zeroed, so all mode flags are off; a caller that wants a mode sets
  // it after this call. Whatever the context held before is not freed here.
  Css_stringInitialise(&lex->text);
  if (length > ((size_t)1 << 28)) return 1;
  lex->buffer = (uint16_t *)Pal_Mem_malloc((length + 1) * sizeof(uint16_t));
  if (lex->buffer == nullptr) return 1;
  for (size_t i = 0; i < length; i++) lex->buffer[i] = text[i];
  lex->buffer[length] = 0;
  size_t decoded = length;
  // Decoding happens in the lexer's own copy, so the caller's text stays unchanged. The decoded
  // length is clamped to the original one, which keeps end inside the allocation.
  if (length != 0) Entities_unescape(lex->buffer, length, nullptr, &decoded);
  if (decoded > length) decoded = length;
  lex->start = lex->buffer;
  lex->cur = lex->buffer;
  lex->end = lex->buffer + decoded;
  return 0;
}

// Token texts that are still views into the buffer become invalid here, including those handed out
// by Css_tokenMove.
void Css_LexContext_cleanup(Css_LexContext *lex) {
  Css_stringCleanup(&lex->text);
  Pal_Mem_free(lex->buffer);
  lex->buffer = nullptr;
  lex->start = lex->cur = lex->end = nullptr;
  lex->pushCount = 0;
}

// Units given back count as input, so the end is reached only when they are used up as well. An
// error reads as the end, which lets parsing loops stop by themselves.
int Css_endOfData(Css_LexContext *lex) {
  if (lex->error) return 1;
  if (lex->pushCount > 0) return 0;
  return lex->cur >= lex->end;
}

// A value outside the 16-bit range, so it cannot be mistaken for a unit of the text, not even for
// a zero unit.
static const int END = -1;

static int peek(Css_LexContext *lex) {
  if (lex->error) return END;
  // Given-back units come before the buffer, the last one given back first.
  if (lex->pushCount > 0) return lex->pushback[lex->pushCount - 1];
  if (lex->cur < lex->end) return *lex->cur;
  return END;
}

// Appends a unit to the token text: a view grows when the unit is the next
// one of the buffer, anything else is copied.
static int record(Css_LexContext *lex, uint16_t unit, const uint16_t *at) {
  Css_String *t = &lex->text;
  // A null at means the unit came from the pushback, so it has no known place in the buffer and
  // cannot extend a view.
  if (t->capacity == 0 && at != nullptr) {
    if (t->begin == nullptr || t->begin == t->end) {
      t->begin = (uint16_t *)at;
      t->end = (uint16_t *)at + 1;
      return 0;
    }
    // The view grows only while the units are contiguous. After a gap, such as a skipped line
    // continuation in a string, at no longer equals end and Css_stringAddChar turns the text into
    // a copy.
    if (t->end == at) {
      t->end++;
      return 0;
    }
  }
  if (Css_stringAddChar(t, unit)) {
    lex->error = 1;
    return 1;
  }
  return 0;
}

// Consumes one unit; 0 at end of data or out of memory.
static int consume(Css_LexContext *lex, int rec) {
  int u;
  const uint16_t *at = nullptr;
  if (lex->error) return 0;
  if (lex->pushCount > 0) {
    u = lex->pushback[--lex->pushCount];
  } else if (lex->cur < lex->end) {
    at = lex->cur;
    u = *lex->cur++;
  } else {
    return 0;
  }
  // A unit is stored only if the caller asks for it and recording is on. The result is 0 when
  // storing fails, so loops that test it also stop when memory runs out.
  if (rec && lex->recording) return record(lex, (uint16_t)u, at) == 0;
  return 1;
}

// Gives a unit back to the input (it is read again next).
static void giveBack(Css_LexContext *lex, int unit) {
  if (unit == END) return;
  // Stepping cur back is preferred to the pushback, because a unit read again from the buffer
  // still has an address and can stay part of a view. Several units must be given back in the
  // reverse order of reading.
  if (lex->pushCount == 0 && lex->cur > lex->start && lex->cur[-1] == (uint16_t)unit) {
    lex->cur--;
    return;
  }
  if (lex->pushCount < CSS_PUSHBACK_SIZE) lex->pushback[lex->pushCount++] = (uint16_t)unit;
}

// Looks at the second unit by taking the first and giving it back, so the input is unchanged
// afterwards. END means that fewer than two units are left.
static int peek2(Css_LexContext *lex) {
  int u = peek(lex);
  if (u == END || !consume(lex, 0)) return END;
  int v = peek(lex);
  giveBack(lex, u);
  return v;
}

static int lower(int u) { return (u >= 'A' && u <= 'Z') ? u + 32 : u; }
static int isDigit(int u) { return u >= '0' && u <= '9'; }
static int isLetter(int u) { return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z'); }
static int isHex(int u) { return isDigit(u) || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F'); }
static int isSpace(int u) { return u == 9 || u == 10 || u == 11 || u == 12 || u == 13 || u == 32 || u == 0xFEFF; }
// Expects a hex digit: 'F' is lowered to 'a' + 5 and gives 15. Other units give meaningless
// values, so isHex is tested first.
static int hexValue(int u) { return isDigit(u) ? u - '0' : lower(u) - 'a' + 10; }

// 1 when the next units are the lowercase text fixed (any letter case);
// consumes nothing. With boundary set, the text must also not be followed
// by a name character.
static int isNameChar(int u);
static int peekString(Css_LexContext *lex, const char *fixed, int boundary) {
  int taken[16];
  int n = 0, ok = 1;
  for (; fixed[n] != 0 && n < 16; n++) {
    int u = peek(lex);
    // Only the input is lowered, so fixed must be lowercase itself to match.
    if (u == END || lower(u) != fixed[n] || !consume(lex, 0)) {
      ok = 0;
      break;
    }
    taken[n] = u;
  }
  // With boundary set, "s" does not match the front of "solid". A following backslash counts as a
  // name character too, as an escape could continue the name.
  if (ok && boundary) {
    int u = peek(lex);
    if (u != END && (isNameChar(u) || u == '\\')) ok = 0;
  }
  while (n > 0) giveBack(lex, taken[--n]);
  return ok;
}

static void consumeN(Css_LexContext *lex, int n) {
  while (n-- > 0) consume(lex, 0);
}

static int isNameStartUnit(int u) { return isLetter(u) || u == '_' || u >= 128; }
static int isNameChar(int u) { return u != END && (isNameStartUnit(u) || isDigit(u) || u == '-'); }

// 1 when a backslash at the front starts an escape.
static int escapeFollows(Css_LexContext *lex) {
  if (peek(lex) != '\\') return 0;
  int v = peek2(lex);
  // A backslash before a line break or another control character is not an escape, which leaves
  // "\" plus newline for readString to treat as a continuation.
  return v != END && v >= 32;
}

// "-" starts a name only when a name start unit follows, so "-x" is a name, while "-5" and "-->"
// are left to the delimiter and keyword handling.
static int nameStartFollows(Css_LexContext *lex) {
  int u = peek(lex);
  if (u == END) return 0;
  if (isNameStartUnit(u)) return 1;
  if (u == '\\') return escapeFollows(lex);
  if (u == '-') {
    int v = peek2(lex);
    return v != END && isNameStartUnit(v);
  }
  return 0;
}

static int nameCharFollows(Css_LexContext *lex) {
  int u = peek(lex);
  if (u == '\\') return escapeFollows(lex);
  return isNameChar(u);
}

// Reads an escape (the backslash is next) into the token text as an owned
// copy; 0 when the backslash starts none (nothing consumed).
static int readEscape(Css_LexContext *lex) {
  if (!escapeFollows(lex)) return 0;
  consume(lex, 0);
  unsigned value;
  int u = peek(lex);
  if (isHex(u)) {
    value = 0;
    while (isHex(u = peek(lex))) {
      // The digits accumulate and the mask keeps the low 16 bits: "\41" gives 4, then 0x41, which
      // is "A".
      value = ((value << 4) | (unsigned)hexValue(u)) & 0xFFFF;
      consume(lex, 0);
    }
  } else {
    value = (unsigned)u;
    consume(lex, 0);
  }
  if (!lex->recording) return 1;
  // The decoded unit does not appear in the buffer in this form, so a view is first turned into an
  // owned copy. Later units of the same token are then copied as well.
  if (Css_stringAllocate(&lex->text) || Css_stringAddChar(&lex->text, (uint16_t)value)) {
    lex->error = 1;
    return 0;
  }
  return 1;
}

// Consumes name characters (and escapes) into the text.
static void readNameChars(Css_LexContext *lex) {
  for (;;) {
    int u = peek(lex);
    if (u == '\\') {
      if (!readEscape(lex)) return;
    } else if (isNameChar(u)) {
      if (!consume(lex, 1)) return;
    } else {
      return;
    }
  }
}

// Appends to the token text without clearing it, so the text must be empty on entry;
// Css_LexNextToken sees to that with dropText. On success the name stays in lex->text.
static int readIdentifier(Css_LexContext *lex) {
  if (!nameStartFollows(lex)) return 0;
  lex->recording = 1;
  if (peek(lex) == '-') consume(lex, 1);
  readNameChars(lex);
  lex->recording = 0;
  return Css_stringLength(&lex->text) != 0 && !lex->error;
}

static void dropText(Css_LexContext *lex) { Css_stringCleanup(&lex->text); }

// A quoted string; the opening quote is next. 1 when terminated.
static int readString(Css_LexContext *lex) {
  int quote = peek(lex);
  consume(lex, 0);
  lex->recording = 1;
  for (;;) {
    int u = peek(lex);
    if (u == quote) {
      consume(lex, 0);
      lex->recording = 0;
      lex->integer = quote;
      return 1;
    }
    if (u == '\\') {
      int v = peek2(lex);
      // A backslash before a line break continues the string on the next line and neither is
      // stored. CR LF counts as one break.
      if (v == 10 || v == 12 || v == 13) {
        consumeN(lex, 2);
        if (v == 13 && peek(lex) == 10) consume(lex, 0);
        continue;
      }
      // When no escape follows, the backslash falls through to the test below and is kept as an
      // ordinary character, 92 being within 40 to 127.
      if (readEscape(lex)) continue;
    }
    // The closing quote was handled above, so a quote seen here is the other kind and belongs to
    // the text. A raw line break or other control character except tab fails the test and ends the
    // string as unterminated.
    if (u == 9 || u == 32 || u == '!' || (u >= '#' && u <= '&') || (u >= 40 && u <= 127) || u == '"' ||
        u == '\'' || u >= 128) {
      if (!consume(lex, 1)) break;
      continue;
    }
    // Unterminated: drop the text, consume what stopped it.
    if (u != END) consume(lex, 0);
    break;
  }
  lex->recording = 0;
  dropText(lex);
  return 0;
}

static int isUrlUnit(int u) {
  // Left out are space, both quotes and both parentheses, so an unquoted url( ) stops at its ")"
  // without needing a terminator.
  return u == '!' || (u >= '#' && u <= '&') || (u >= 42 && u <= 127) || u >= 128;
}

// An unquoted URL up to terminator (0 for none); at least one unit.
static int readUrl(Css_LexContext *lex, int terminator) {
  lex->recording = 1;
  for (;;) {
    int u = peek(lex);
    if (u == END || (terminator != 0 && u == terminator)) break;
    if (u == '\\') {
      if (readEscape(lex)) continue;
      break;
    }
    if (!isUrlUnit(u)) break;
    if (!consume(lex, 1)) break;
  }
  lex->recording = 0;
  return Css_stringLength(&lex->text) != 0 && !lex->error;
}

static void skipSpace(Css_LexContext *lex) {
  while (isSpace(peek(lex))) consume(lex, 0);
}

// A hash; with withSign the "#" is next and joins the text.
static int readHash(Css_LexContext *lex, int withSign) {
  lex->recording = 1;
  consume(lex, 1); // "#" or the first digit
  // At least one name character must follow the first unit. In hashColourMode "00ff00" is
  // therefore a hash, while a single "0" fails and goes on to readNumber.
  int ok = nameCharFollows(lex);
  if (ok) readNameChars(lex);
  lex->recording = 0;
  if (!ok || lex->error) {
    // give the lone first unit back for the caller to handle
    int first = Css_stringLength(&lex->text) ? lex->text.begin[0] : END;
    // The first unit was saved above because this may free the text. A digit is then given back,
    // but a "#" stays consumed and the caller reports it as a delimiter.
    dropText(lex);
    if (!withSign) giveBack(lex, first);
    return 0;
  }
  return 1;
}

static const struct {
  const char *text;
  int kind;
} keywordTable[] = {{"<!--", Css_Token_Cdo},     {"-->", Css_Token_Cdc},         {"~=", Css_Token_Includes},
                    {"|=", Css_Token_DashMatch}, {"@import", Css_Token_Import},  {"@page", Css_Token_Page},
                    {"@media", Css_Token_Media}, {"@charset", Css_Token_Charset}, {"@font-face", Css_Token_FontFace}};

// Runs parallel to unitKinds: entry i here has its kind at index i there, and readNumber loops
// over exactly 16 entries. All three must change together.
static const char *const unitTable[] = {"em", "ex", "px", "cm", "mm", "in", "pt", "pc",
                                        "deg", "rad", "grad", "ms", "s", "hz", "khz", "%"};
static const int unitKinds[] = {Css_Token_Em, Css_Token_Ex,   Css_Token_Px,  Css_Token_Cm,
                                Css_Token_Mm, Css_Token_In,   Css_Token_Pt,  Css_Token_Pc,
                                Css_Token_Deg, Css_Token_Rad, Css_Token_Grad, Css_Token_Ms,
                                Css_Token_S,  Css_Token_Hz,   Css_Token_Khz, Css_Token_Percent};

// Rounded values of 65536 divided by 10, 100, 1000 and 10000. ".25" gives 2 * 6554 + 5 * 655 =
// 16383, one short of the exact 16384.
static const int32_t fractionWeights[4] = {6554, 655, 66, 7};

// A number (digit or "." next); 0 for a lone ".".
static int readNumber(Css_LexContext *lex) {
  int digits = 0;
  int64_t integer = 0;
  int32_t fraction = 0;
  while (isDigit(peek(lex))) {
    integer = integer * 10 + (peek(lex) - '0');
    // Clamping at each digit keeps the 64-bit value from overflowing however long the number is.
    if (integer > INT32_MAX) integer = INT32_MAX;
    consume(lex, 0);
    digits++;
  }
  // The dot is taken only with a digit behind it, so "1." leaves the dot as the next delimiter.
  // Fraction digits after the fourth are consumed but add nothing.
  if (peek(lex) == '.' && isDigit(peek2(lex))) {
    consume(lex, 0);
    int n = 0;
    while (isDigit(peek(lex))) {
      if (n < 4) fraction += (peek(lex) - '0') * fractionWeights[n];
      n++;
      consume(lex, 0);
    }
    digits += n;
  }
  if (digits == 0) return 0;
  lex->integer = (int32_t)integer;
  lex->fraction = fraction;
  // Remembered before the space is skipped. A known unit may stand apart ("12 px" is a length),
  // but an unknown one must touch the number: "12foo" is a dimension with text "foo", "12 foo" a
  // number and then a name. The skipped space yields no whitespace token.
  int spaced = isSpace(peek(lex));
  skipSpace(lex);
  for (int i = 0; i < 16; i++) {
    // Letter units must end at a name boundary, so "1pxy" is not read as px. "%" needs no such
    // test.
    int letters = unitTable[i][0] != '%';
    if (peekString(lex, unitTable[i], letters)) {
      int n = 0;
      while (unitTable[i][n] != 0) n++;
      consumeN(lex, n);
      lex->kind = unitKinds[i];
      return 1;
    }
  }
  if (!spaced && nameStartFollows(lex) && readIdentifier(lex)) {
    lex->kind = Css_Token_Dimension;
    return 1;
  }
  lex->kind = Css_Token_Number;
  return 1;
}

// Passes over "/*" ... "*/" runs; 1 when one was passed.
static int skipComment(Css_LexContext *lex) {
  if (peek(lex) != '/' || peek2(lex) != '*') return 0;
  consumeN(lex, 2);
  for (;;) {
    int u = peek(lex);
    if (u == END) return 1;
    consume(lex, 0);
    if (u == '*' && peek(lex) == '/') {
      consume(lex, 0);
      return 1;
    }
  }
}

int Css_LexNextToken(Css_LexContext *lex, int skipWhitespace) {
  for (;;) {
    // Frees the previous token's text and clears its numbers, on each round as well as on each
    // call, because the readers below append to lex->text and expect it empty.
    dropText(lex);
    lex->integer = 0;
    lex->fraction = 0;
    lex->recording = 0;
    if (lex->error || Css_endOfData(lex)) {
      lex->kind = 0;
      return 0;
    }
    while (skipComment(lex)) {
    }
    if (isSpace(peek(lex))) {
      skipSpace(lex);
      lex->kind = Css_Token_Whitespace;
      if (!skipWhitespace) return 1;
      continue;
    }
    if (peek(lex) == '/' && peek2(lex) == '*') continue;
    break;
  }
  if (peek(lex) == END) {
    lex->kind = 0;
    return 0;
  }
  // url( ... )
  if (peekString(lex, "url(", 0)) {
    // This comes before the name test, which would otherwise return "url(" as a function token.
    consumeN(lex, 4);
    skipSpace(lex);
    int u = peek(lex);
    if (u == '"' || u == '\'')
      readString(lex);
    else
      readUrl(lex, 0);
    skipSpace(lex);
    if (peek(lex) == ')') {
      consume(lex, 0);
      lex->kind = Css_Token_Uri;
      return 1;
    }
    // Something other than ")" follows the URL. The rest is skipped through the next ")", ";" or
    // "}", and the token keeps the text read so far: "url(a b)" gives a URI with text "a".
    for (;;) {
      u = peek(lex);
      if (u == END) break;
      consume(lex, 0);
      if (u == ')' || u == ';' || u == '}') {
        lex->kind = Css_Token_Uri;
        return 1;
      }
    }
    dropText(lex);
    if (lex->error || peek(lex) == END) {
      lex->kind = 0;
      return 0;
    }
  }
  if (lex->bareUrlMode) {
    int u = peek(lex);
    // A bare URL runs up to ";", which is not consumed. A quoted value is left for the string case
    // below.
    if (u != '"' && u != '\'' && readUrl(lex, ';')) {
      lex->kind = Css_Token_BareUrl;
      return 1;
    }
    dropText(lex);
  }
  int u = peek(lex);
  // In selector mode a digit may start a name and numbers are not read at all, which also leaves
  // "." as a delimiter there.
  if (nameStartFollows(lex) || (lex->selectorMode && isDigit(u))) {
    if (peekString(lex, "rgb(", 0)) {
      consumeN(lex, 4);
      lex->kind = Css_Token_Rgb;
      return 1;
    }
    int ok;
    if (isDigit(u)) {
      lex->recording = 1;
      // Called directly, since readIdentifier refuses a name that starts with a digit.
      readNameChars(lex);
      lex->recording = 0;
      ok = Css_stringLength(&lex->text) != 0 && !lex->error;
    } else {
      ok = readIdentifier(lex);
    }
    if (!ok) {
      dropText(lex);
      consume(lex, 0);
      lex->kind = 0;
      return 0;
    }
    // The parenthesis must follow the name at once. It is consumed but does not join the text.
    if (peek(lex) == '(') {
      consume(lex, 0);
      lex->kind = Css_Token_Function;
    } else {
      lex->kind = Css_Token_Ident;
    }
    return 1;
  }
  if (lex->hashColourMode && isDigit(u)) {
    if (readHash(lex, 0)) {
      lex->kind = Css_Token_Hash;
      return 1;
    }
  }
  if (u == 127) {
    consume(lex, 0);
    lex->kind = 127;
    return 0;
  }
  if (!lex->selectorMode && (isDigit(u) || u == '.')) {
    // An allocation failure while reading a dimension shows only in lex->error, so it is turned
    // into kind 0 and result 0 here.
    if (readNumber(lex)) return lex->error ? (lex->kind = 0) : 1;
  }
  switch (u) {
  case '-':
  case '<':
  case '@':
  case '|':
  case '~':
    // "-->" gets here because "--" starts no name. Without a match nothing has been consumed, and
    // the character becomes a delimiter at the end of the function.
    for (const auto &row : keywordTable) {
      if (peekString(lex, row.text, 0)) {
        int n = 0;
        while (row.text[n] != 0) n++;
        consumeN(lex, n);
        lex->kind = row.kind;
        return 1;
      }
    }
    break;
  case '"':
  case '\'':
    if (readString(lex)) {
      lex->kind = Css_Token_String;
      return 1;
    }
    lex->kind = u;
    return 0;
  case '!':
    consume(lex, 0);
    // Space is allowed between "!" and "important". If the word is missing, the space stays
    // consumed and "!" is returned as a delimiter.
    skipSpace(lex);
    if (peekString(lex, "important", 0)) {
      consumeN(lex, 9);
      lex->kind = Css_Token_Important;
      return 1;
    }
    lex->kind = '!';
    return 0;
  case '#':
    if (readHash(lex, 1)) {
      lex->kind = Css_Token_Hash;
      return 1;
    }
    lex->kind = '#';
    return 0;
  default:
    break;
  }
  if (!consume(lex, 0)) {
    lex->kind = 0;
    return 0;
  }
  lex->kind = u;
  return 0;
}

// --- the 8-bit declaration splitter --------------------------------------

static int isSpace8(unsigned char c) {
  // The high bit is ignored in all three 8-bit tests, so 0xA0 counts as a space just as 0x20 does.
  c &= 0x7F;
  return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32;
}
static int isLower8(unsigned char c) {
  c &= 0x7F;
  return c >= 'a' && c <= 'z';
}
static int isNameChar8(unsigned char c) {
  unsigned char d = c & 0x7F;
  return (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9') || d == '_' || d == '-';
}

int Css_tokeniseLine(const char *text, long length, Css_LineFn fn, void *data) {
  if (text == nullptr) return 0;
  size_t n;
  if (length < 0) {
    n = 0;
    while (text[n] != 0) n++;
  } else {
    n = (size_t)length;
  }
  const unsigned char *p = (const unsigned char *)text;
  size_t i = 0;
  while (i < n && isSpace8(p[i])) i++;
  for (;;) {
    if (i >= n) return 0;
    size_t name = i;
    if (p[i] == '-') i++;
    // A name may start with one "-", but then needs "_" or a lowercase letter; uppercase letters
    // and digits are accepted from the next character on.
    if (i >= n || !(p[i] == '_' || isLower8(p[i]))) return 8;
    while (i < n && isNameChar8(p[i])) i++;
    size_t nameLength = i - name;
    while (i < n && isSpace8(p[i])) i++;
    // A name without a colon ends the list with 0, not 8, and fn is not called for it.
    if (i >= n || p[i] != ':') return 0;
    i++;
    while (i < n && isSpace8(p[i])) i++;
    size_t value = i;
    while (i < n && p[i] != ' ' && p[i] != ';' && p[i] != ':') i++;
    if (i == value) return 8;
    size_t valueLength = i - value;
    while (i < n && isSpace8(p[i])) i++;
    // Both pointers lead into the caller's text and are not 0-terminated, so fn must go by the
    // lengths.
    int r = fn(text + name, nameLength, text + value, valueLength, data);
    if (r != 0) return r;
    if (i < n && p[i] == ';') {
      i++;
      while (i < n && isSpace8(p[i])) i++;
      continue;
    }
    return 0;
  }
}
