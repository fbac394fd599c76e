// The PDF lexer.
#include "libraries/pdf/pdf_scanner.h"

#include <string.h>

#include "libraries/pdf/pdf_encrypt.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

const char *const PDFScanner_operators[PDFScanner_OperatorCount] = {
    "S", "Tr", "J", "TJ", "s", "Ts", "v", "CS",
    "SC", "SCN", "c", "Tc", "K", "cs", "sc", "scn",
    "cvi", "cvr", "d", "Td", "g", "rg", "n", "d1",
    "add", "gs", "F", "or", "and", "roll", "round", "f",
    "Tf", "d0", "i", "ri", "cos", "copy", "false", "G",
    "re", "sin", "B", "BT", "\"", "TD", "not", "RG",
    "h", "ceiling", "div", "idiv", "W", "sh", "sub", "ge",
    "index", "M", "ne", "neg", "true", "j", "Tj", "truncate",
    "atan", "ifelse", "Tz", "dup", "'", "Do", "pop", "null",
    "b", "ET", "gt", "m", "Tm", "abs", "l", "BX",
    "xor", "Q", "cm", "BDC", "w", "Tw", "q", "T*",
    "exp", "exch", "k", "TL", "BMC", "sqrt", "y", "ln",
    "mod", "BI", "log", "ID", "bitshift", "floor", "EX", "le",
    "f*", "mul", "eq", "EMC", "B*", "lt", "DP", "W*",
    "MP", "b*",
};

// Operator indexes in byte order of their names.
static const uint8_t sortedOperators[PDFScanner_OperatorCount] = {
    44, 68, 42, 108, 83, 97, 92, 43, 79, 7, 110, 69, 107, 73, 102, 26,
    39, 99, 2, 12, 57, 112, 81, 47, 0, 8, 9, 87, 45, 3, 91, 11,
    19, 32, 62, 76, 1, 5, 85, 66, 52, 111, 77, 24, 28, 64, 72, 113,
    100, 10, 49, 82, 37, 36, 13, 16, 17, 18, 33, 23, 50, 67, 106, 89,
    88, 31, 104, 38, 101, 20, 55, 25, 74, 48, 34, 51, 65, 56, 61, 90,
    78, 103, 95, 98, 109, 75, 96, 105, 22, 58, 59, 46, 71, 27, 70, 86,
    40, 21, 35, 29, 30, 4, 14, 15, 53, 41, 93, 54, 60, 63, 6, 84,
    80, 94,
};

enum {
  TokenStart = 4096,
  MaxStringBytes = 65535,
  MaxOperatorLength = 8,
  FlagNone = 0,
  FlagObject = 1,
  FlagEnd = 2 // a container ended
};

// The byte order of memcmp over the shorter length, the shorter first.
static int compareOperator(const char *s, const char *name, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char a = (unsigned char)s[i], b = (unsigned char)name[i];
    if (a == 0) return -1;
    if (a != b) return a < b ? -1 : 1;
  }
  return s[length] == 0 ? 0 : 1;
}

int PDFScanner_operatorIndex(const char *name, size_t length) {
  int lo = 0, hi = PDFScanner_OperatorCount;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = compareOperator(PDFScanner_operators[sortedOperators[mid]], name, length);
    if (c == 0) return sortedOperators[mid];
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  return -1;
}

static inline int isWhite(int c) { return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 32; }
static inline int isDigit(int c) { return c >= '0' && c <= '9'; }
static inline int isNameDelimiter(int c) {
  return c == 9 || c == 10 || c == 11 || c == 13 || c == 32 || c == '%' || c == '(' || c == ')' || c == '/' ||
         c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}';
}
static inline int isOperatorStart(int c) {
  return c == '"' || c == '\'' || (c >= 'B' && c <= 'G') || (c >= 'I' && c <= 'K') || c == 'M' ||
         (c >= 'Q' && c <= 'T') || c == 'W' || (c >= 'a' && c <= 't') || (c >= 'v' && c <= 'y');
}
static inline int isOperatorCont(int c) {
  return c == '"' || c == '\'' || c == '*' || c == '0' || c == '1' || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}
static inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ---- characters ----

static int rawByte(PDFScanner *s) {
  EStream *st = s->stream;
  s->lastRaw = 0;
  if (st == nullptr) return -1;
  if (st->cursor == st->end && EStream_fillBuffer(st, 0) <= 0) return -1;
  s->position++;
  s->lastRaw = 1;
  return *st->cursor++;
}

static int popPushed(PDFScanner *s) {
  s->lastRaw = 0;
  return s->pushed[--s->pushedCount];
}

static int getRaw(PDFScanner *s) {
  if (s->pushedCount > 0) return popPushed(s);
  return rawByte(s);
}

// A character with comments taken as the CR or LF that ends them.
static int getChar(PDFScanner *s) {
  if (s->pushedCount > 0) return popPushed(s);
  int c = rawByte(s);
  if (c == '%') {
    do c = rawByte(s);
    while (c != -1 && c != '\r' && c != '\n');
  }
  return c;
}

// A character just taken from the window goes back by stepping the cursor
// back over it (the window keeps the byte before its cursor readable); any
// other is pushed.
static void pushBack(PDFScanner *s, int c) {
  if (c < 0) return;
  if (s->lastRaw && s->pushedCount == 0 && s->stream->cursor[-1] == (unsigned char)c) {
    s->stream->cursor--;
    s->position--;
    s->lastRaw = 0;
    return;
  }
  s->lastRaw = 0;
  if (s->pushedCount < (int)sizeof(s->pushed)) s->pushed[s->pushedCount++] = (unsigned char)c;
}

static int skipWhite(PDFScanner *s) {
  int c;
  do c = getChar(s);
  while (isWhite(c));
  return c;
}

int PDFScanner_readChar(PDFScanner *s) { return getChar(s); }

void PDFScanner_skipOneWhite(PDFScanner *s) {
  int c = getRaw(s);
  if (!isWhite(c)) pushBack(s, c);
}

static int endError(PDFScanner *s) {
  int e = s->stream != nullptr ? EStream_lastError(s->stream) : 0;
  return e != 0 ? e : PDF_Error_Syntax;
}

static int tokenPut(PDFScanner *s, int c, size_t limit) {
  if (s->tokenLength >= limit) return PDF_Error_Syntax;
  if (s->tokenLength == s->tokenCapacity) {
    size_t cap = s->tokenCapacity * 2;
    unsigned char *n = (unsigned char *)Pal_Mem_realloc(s->token, cap);
    if (n == nullptr) return Error_OutOfMemory;
    s->token = n;
    s->tokenCapacity = cap;
  }
  s->token[s->tokenLength++] = (unsigned char)c;
  return 0;
}

// ---- life ----

int PDFScanner_create(PDFScanner **scanner, EStream *stream) {
  *scanner = nullptr;
  PDFScanner *s = (PDFScanner *)Pal_Mem_calloc(1, sizeof(PDFScanner));
  if (s == nullptr) return Error_OutOfMemory;
  s->token = (unsigned char *)Pal_Mem_malloc(TokenStart);
  if (s->token == nullptr) {
    Pal_Mem_free(s);
    return Error_OutOfMemory;
  }
  s->tokenCapacity = TokenStart;
  s->stream = stream;
  *scanner = s;
  return 0;
}

static void resetState(PDFScanner *s) {
  s->pushedCount = 0;
  s->lastRaw = 0;
  s->heldCount = 0;
  s->deliverHeld = 0;
  if (s->hasPending) PDFObject_freeNotTop(&s->pending);
  s->hasPending = 0;
  s->state = PDFLex_Start;
  s->errorText = nullptr;
  s->nesting = 0;
  s->depth = 0;
  s->tokenLength = 0;
}

void PDFScanner_destroy(PDFScanner *s) {
  if (s == nullptr) return;
  resetState(s);
  Pal_Mem_free(s->token);
  Pal_Mem_free(s);
}

// ---- positions ----

int64_t PDFScanner_pos(PDFScanner *s) {
  if (s == nullptr) return 0;
  return s->position - s->pushedCount - s->bias;
}

static void seekAbsolute(PDFScanner *s, int64_t target) {
  resetState(s);
  if (s->stream == nullptr) return;
  int err;
  if (target < 0 || target > INT32_MAX) {
    // Offsets are 32-bit: anything else lands past the end.
    err = EStream_seek(s->stream, (int32_t)EStream_length32(s->stream));
    s->position = target;
  } else {
    err = EStream_seek(s->stream, (int32_t)target);
    s->position = target;
  }
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (target < 0 || target > INT32_MAX) s->stream->cursor = s->stream->end;
}

void PDFScanner_seekTo(PDFScanner *s, int64_t offset) {
  if (s != nullptr) seekAbsolute(s, offset + s->bias);
}
void PDFScanner_move(PDFScanner *s, int64_t delta) {
  if (s != nullptr) seekAbsolute(s, s->position - s->pushedCount + delta);
}
void PDFScanner_seekToEnd(PDFScanner *s) {
  if (s != nullptr && s->stream != nullptr) seekAbsolute(s, (int64_t)EStream_length(s->stream) + s->bias);
}
void PDFScanner_setBias(PDFScanner *s, int64_t bias) {
  if (s != nullptr) s->bias = bias;
}

void PDFScanner_skipTo(PDFScanner *s, int64_t position) {
  if (s == nullptr) return;
  int64_t target = position;
  s->pushedCount = 0;
  while (s->position < target && rawByte(s) >= 0) {
  }
  int64_t keep = s->position;
  resetState(s);
  s->position = keep;
}

int PDFScanner_getBlock(PDFScanner *s, size_t *count, unsigned char *buffer) {
  size_t n = *count, i = 0;
  s->lastRaw = 0;
  while (i < n && s->pushedCount > 0) buffer[i++] = s->pushed[--s->pushedCount];
  EStream *st = s->stream;
  while (i < n && st != nullptr) {
    if (st->cursor == st->end && EStream_fillBuffer(st, 0) <= 0) break;
    size_t have = (size_t)(st->end - st->cursor);
    size_t take = have < n - i ? have : n - i;
    memcpy(buffer + i, st->cursor, take);
    st->cursor += take;
    s->position += (int64_t)take;
    i += take;
  }
  *count = n - i;
  if (i < n) return st != nullptr ? EStream_lastError(st) : 0;
  return 0;
}

void PDFScanner_minimise(PDFScanner *s) {
  if (s == nullptr || s->tokenCapacity <= TokenStart) return;
  unsigned char *n = (unsigned char *)Pal_Mem_realloc(s->token, TokenStart);
  if (n == nullptr) return;
  s->token = n;
  s->tokenCapacity = TokenStart;
  s->tokenLength = 0;
}

int PDFScanner_meta(PDFScanner *s, int key, void *value) { return EStream_meta(s->stream, key, value); }

int PDFScanner_container(PDFScanner *s, int32_t *offset, int32_t *objectNumber, int32_t *generation) {
  int32_t words[3] = {(int32_t)PDFScanner_pos(s), 0, 0};
  int err = EStream_meta(s->stream, 0, words);
  *offset = words[0];
  *objectNumber = words[1];
  *generation = words[2];
  return err;
}

int PDFScanner_lastError(PDFScanner *s) { return s->stream != nullptr ? EStream_lastError(s->stream) : 0; }

int PDFScanner_inValidStateForReadChar(PDFScanner *s) {
  return s->heldCount == 0 && s->state == PDFLex_Start && !s->hasPending;
}

int PDFScanner_skipString(PDFScanner *s, const char *pattern) {
  int c = skipWhite(s);
  for (const char *p = pattern; *p != '\0'; p++) {
    if (p != pattern) c = getChar(s);
    if (*p == '*' && p[1] != '\0') {
      p++;
      while (c != (unsigned char)*p) {
        if (c == -1) {
          pushBack(s, 255);
          return endError(s);
        }
        c = getChar(s);
      }
      continue;
    }
    if (c != (unsigned char)*p) {
      pushBack(s, c);
      int e = s->stream != nullptr ? EStream_lastError(s->stream) : 0;
      return e != 0 ? e : PDF_Error_Syntax;
    }
  }
  return 0;
}

static uint32_t digitsToUnsigned(const unsigned char *t, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; i++)
    if (isDigit(t[i])) v = v * 10u + (uint32_t)(t[i] - '0');
  return v;
}

static int32_t tokenToInt(const unsigned char *t, size_t n) {
  if (n > 0 && t[0] == '-') return (int32_t)(0u - digitsToUnsigned(t + 1, n - 1));
  return (int32_t)digitsToUnsigned(t, n);
}

int PDFScanner_getInt(PDFScanner *s, int32_t *value) {
  *value = 0;
  if (s->heldCount > 0) {
    *value = s->held[0];
    s->held[0] = s->held[1];
    s->heldCount--;
    if (s->deliverHeld > 0) s->deliverHeld--;
    return 0;
  }
  int c = skipWhite(s);
  s->tokenLength = 0;
  if (c == '-') {
    s->token[s->tokenLength++] = '-';
    c = getChar(s);
  }
  while (isDigit(c)) {
    if (s->tokenLength >= s->tokenCapacity) return PDF_Error_Syntax;
    s->token[s->tokenLength++] = (unsigned char)c;
    c = getChar(s);
  }
  if (c == '.') return PDF_Error_Syntax;
  pushBack(s, c);
  *value = tokenToInt(s->token, s->tokenLength);
  return 0;
}

// ---- tokens ----

static const float powersOfTen[] = {
    1e-37f, 1e-36f, 1e-35f, 1e-34f, 1e-33f, 1e-32f, 1e-31f, 1e-30f, 1e-29f, 1e-28f, 1e-27f, 1e-26f, 1e-25f,
    1e-24f, 1e-23f, 1e-22f, 1e-21f, 1e-20f, 1e-19f, 1e-18f, 1e-17f, 1e-16f, 1e-15f, 1e-14f, 1e-13f, 1e-12f,
    1e-11f, 1e-10f, 1e-9f,  1e-8f,  1e-7f,  1e-6f,  1e-5f,  1e-4f,  1e-3f,  1e-2f,  1e-1f,  1e0f,   1e1f,
    1e2f,   1e3f,   1e4f,   1e5f,   1e6f,   1e7f,   1e8f,   1e9f,   1e10f,  1e11f,  1e12f,  1e13f,  1e14f,
    1e15f,  1e16f,  1e17f,  1e18f,  1e19f,  1e20f,  1e21f,  1e22f,  1e23f,  1e24f,  1e25f,  1e26f,  1e27f,
    1e28f,  1e29f,  1e30f,  1e31f,  1e32f,  1e33f,  1e34f,  1e35f,  1e36f,  1e37f,  1e38f};

// Seven significant digits at most; the rest scale or are dropped.
static float tokenToFloat(const unsigned char *t, size_t n) {
  size_t i = 0;
  int negative = 0;
  if (i < n && t[i] == '-') {
    negative = 1;
    i++;
  }
  while (i < n && t[i] == '0') i++;
  uint32_t mantissa = 0;
  int exponent = 0;
  for (; i < n && isDigit(t[i]); i++) {
    if (mantissa <= 0xFFFFF) mantissa = mantissa * 10 + (uint32_t)(t[i] - '0');
    else exponent++;
  }
  if (i < n && t[i] == '.') i++;
  for (; i < n && isDigit(t[i]) && mantissa <= 0xFFFFF; i++) {
    mantissa = mantissa * 10 + (uint32_t)(t[i] - '0');
    exponent--;
  }
  float v;
  if (mantissa == 0) v = 0.0f;
  else if (exponent >= 39) v = 3.4028235e38f;
  else if (exponent < -37) v = 0.0f;
  else v = (float)mantissa * powersOfTen[exponent + 37];
  return negative ? -v : v;
}

static void setError(PDFScanner *s, const char *text) {
  s->state = PDFLex_Errored;
  s->errorText = text;
}

// A number token starting with c: *isInt and the value.
static int lexNumber(PDFScanner *s, int c, int *isInt, int32_t *ival, float *fval) {
  s->tokenLength = 0;
  int dot = 0;
  for (;;) {
    if (c == '.' && !dot) dot = 1;
    else if (!(isDigit(c) || (c == '-' && s->tokenLength == 0))) break;
    if (s->tokenLength >= s->tokenCapacity) {
      pushBack(s, c);
      setError(s, "Number too big!");
      return PDF_Error_Syntax;
    }
    s->token[s->tokenLength++] = (unsigned char)c;
    c = getChar(s);
  }
  pushBack(s, c);
  *isInt = !dot;
  if (dot) *fval = tokenToFloat(s->token, s->tokenLength);
  else *ival = tokenToInt(s->token, s->tokenLength);
  return 0;
}

static int lexString(PDFScanner *s, PDFObject *o) {
  s->tokenLength = 0;
  int depth = 1, err;
  for (;;) {
    int c = getRaw(s);
    if (c == -1) return endError(s);
    if (c == '(') depth++;
    else if (c == ')' && --depth == 0) break;
    else if (c == '\r') {
      // An unescaped end of line (CR, LF or CR LF) is one line feed.
      int d = getRaw(s);
      if (d != '\n') pushBack(s, d);
      c = '\n';
    } else if (c == '\\') {
      c = getRaw(s);
      if (c == -1) return endError(s);
      switch (c) {
      case 'n': c = 10; break;
      case 'r': c = 13; break;
      case 't': c = 9; break;
      case 'b': c = 8; break;
      case 'f': c = 12; break;
      case '\n': continue;
      case '\r': {
        int d = getRaw(s);
        if (d != '\n') pushBack(s, d);
        continue;
      }
      default:
        if (c >= '0' && c <= '7') {
          int v = c - '0';
          for (int k = 0; k < 2; k++) {
            int d = getRaw(s);
            if (d < '0' || d > '7') {
              pushBack(s, d);
              break;
            }
            v = v * 8 + (d - '0');
          }
          c = v & 0xFF;
        }
        break;
      }
    }
    if ((err = tokenPut(s, c, MaxStringBytes)) != 0) return err;
  }
  return PDFObject_makeString(o, s->token, s->tokenLength);
}

static int lexHex(PDFScanner *s, PDFObject *o, int first) {
  s->tokenLength = 0;
  int c = first, high = -1, err;
  for (;; c = getChar(s)) {
    if (isWhite(c)) continue;
    if (c == '>') break;
    if (c == -1) return endError(s);
    int v = hexValue(c);
    if (v < 0) return PDF_Error_Syntax;
    if (high < 0) high = v;
    else {
      if ((err = tokenPut(s, high * 16 + v, MaxStringBytes)) != 0) return err;
      high = -1;
    }
  }
  if (high >= 0 && (err = tokenPut(s, high * 16, MaxStringBytes)) != 0) return err;
  return PDFObject_makeString(o, s->token, s->tokenLength);
}

static int lexName(PDFFile *pdf, PDFScanner *s, PDFObject *o) {
  s->tokenLength = 0;
  int c = getChar(s), err;
  while (c != -1 && !isNameDelimiter(c)) {
    if (c == '#') {
      int h1 = getChar(s), v1 = hexValue(h1);
      if (v1 < 0) {
        c = h1; // the '#' is dropped
        continue;
      }
      int h2 = getChar(s), v2 = hexValue(h2);
      if (v2 < 0) {
        if ((err = tokenPut(s, v1, MaxStringBytes)) != 0) return err;
        c = h2;
        continue;
      }
      c = v1 * 16 + v2;
    }
    if ((err = tokenPut(s, c, MaxStringBytes)) != 0) return err;
    c = getChar(s);
  }
  pushBack(s, c);
  const char *text = nullptr;
  int32_t id = 0;
  err = PDFStrings_intern(pdf, (const char *)s->token, s->tokenLength, &text, &id);
  if (err != 0) return err;
  o->kind = PDFObject_Name;
  o->value.p = (void *)text;
  o->second = id;
  return 0;
}

static int lexOperator(PDFScanner *s, PDFObject *o, int c) {
  s->tokenLength = 0;
  while (isOperatorCont(c)) {
    if (s->tokenLength < s->tokenCapacity) s->token[s->tokenLength++] = (unsigned char)c;
    c = getChar(s);
  }
  pushBack(s, c);
  if (s->tokenLength > MaxOperatorLength) return PDF_Error_UnknownOperator;
  int index = PDFScanner_operatorIndex((const char *)s->token, s->tokenLength);
  if (index < 0) return PDF_Error_UnknownOperator;
  const char *name = PDFScanner_operators[index];
  int keyword = name[0] == 't' || name[0] == 'f' || name[0] == 'n';
  if (keyword && (strcmp(name, "true") == 0 || strcmp(name, "false") == 0)) {
    o->kind = PDFObject_Bool;
    o->value.i = name[0] == 't';
  } else if (keyword && strcmp(name, "null") == 0) {
    o->kind = PDFObject_Null;
  } else {
    o->kind = PDFObject_Operator;
    o->value.i = index;
  }
  return 0;
}

static int readAny(PDFFile *pdf, PDFScanner *s, PDFObject *o, int *flag, int noRefs);

static int lexArray(PDFFile *pdf, PDFScanner *s, PDFObject *o) {
  size_t cap = 4, count = 0;
  PDFArrayBody *a = (PDFArrayBody *)Pal_Mem_malloc(sizeof(PDFArrayBody) + cap * sizeof(PDFObject));
  if (a == nullptr) return Error_OutOfMemory;
  a->count = 0;
  o->kind = PDFObject_Array;
  o->value.p = a;
  int outer = s->nesting, err = 0;
  s->nesting = 1;
  for (;;) {
    if (count == cap) {
      PDFArrayBody *n = (PDFArrayBody *)Pal_Mem_realloc(a, sizeof(PDFArrayBody) + cap * 2 * sizeof(PDFObject));
      if (n == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      a = n;
      o->value.p = a;
      cap *= 2;
    }
    PDFObject *e = &PDFArray_elements(a)[count];
    memset(e, 0, sizeof(*e));
    e->entry = o->entry;
    int f = 0;
    err = readAny(pdf, s, e, &f, 0);
    if (err != 0) break;
    if (f == FlagEnd) break;
    if (f == FlagNone) {
      err = endError(s);
      break;
    }
    a->count = ++count;
  }
  s->nesting = outer;
  if (err == 0 && count != 0 && count < cap) {
    PDFArrayBody *n = (PDFArrayBody *)Pal_Mem_realloc(a, sizeof(PDFArrayBody) + count * sizeof(PDFObject));
    if (n != nullptr) o->value.p = n;
  }
  return err;
}

static int lexDict(PDFFile *pdf, PDFScanner *s, PDFObject *o) {
  o->kind = PDFObject_Dictionary;
  o->value.p = nullptr;
  int outer = s->nesting, err = 0;
  s->nesting = 2;
  for (;;) {
    PDFObject key, value;
    memset(&key, 0, sizeof(key));
    memset(&value, 0, sizeof(value));
    int f = 0;
    err = readAny(pdf, s, &key, &f, 0);
    if (err != 0) break;
    if (f == FlagEnd) break;
    if (f == FlagNone || key.kind != PDFObject_Name) {
      PDFObject_freeNotTop(&key);
      err = f == FlagNone ? endError(s) : PDF_Error_Syntax;
      break;
    }
    value.entry = o->entry;
    err = readAny(pdf, s, &value, &f, 0);
    if (err == 0 && f != FlagObject) err = f == FlagNone ? endError(s) : PDF_Error_Syntax;
    if (err != 0) break;
    PDFDictBody *d = (PDFDictBody *)o->value.p;
    if (d == nullptr || d->count == d->capacity) {
      size_t cap = d == nullptr ? 4 : d->capacity * 2;
      PDFDictBody *n = (PDFDictBody *)Pal_Mem_realloc(d, sizeof(PDFDictBody) + cap * sizeof(PDFDictEntry));
      if (n == nullptr) {
        PDFObject_freeNotTop(&value);
        err = Error_OutOfMemory;
        break;
      }
      if (d == nullptr) n->count = 0;
      n->capacity = cap;
      d = n;
      o->value.p = d;
    }
    PDFDictEntry *e = &PDFDict_entries(d)[d->count++];
    e->key = key.second;
    e->value = value;
  }
  s->nesting = outer;
  if (err != 0) return err;
  PDFObject_DictionaryMinimise(o);
  // "stream" after the dictionary makes it a stream.
  static const char keyword[] = "stream";
  int c = skipWhite(s);
  int got[6], n = 0;
  while (n < 6 && c == keyword[n]) {
    got[n++] = c;
    if (n < 6) c = getChar(s);
  }
  if (n < 6) {
    pushBack(s, c);
    while (n > 0) pushBack(s, got[--n]);
    return 0;
  }
  int64_t offset = PDFScanner_pos(s);
  c = getRaw(s);
  if (c == '\r') {
    offset++;
    c = getRaw(s);
  }
  if (c == '\n') offset++;
  else pushBack(s, c);
  PDFStreamRecord *r = (PDFStreamRecord *)Pal_Mem_malloc(sizeof(PDFStreamRecord));
  if (r == nullptr) return Error_OutOfMemory;
  r->dict = (PDFDictBody *)o->value.p;
  r->dataOffset = offset < 0 || offset > UINT32_MAX ? UINT32_MAX : (uint32_t)offset;
  o->kind = PDFObject_Stream;
  o->value.p = r;
  return 0;
}

static void makeReference(PDFFile *pdf, int32_t number, int32_t generation, PDFObject *o) {
  PDFXrefEntry *e = PDFFile_findEntry(pdf, number, generation);
  if (e != nullptr) {
    if (e->typeAndFlags == 0) o->kind = PDFObject_Null;
    else {
      o->kind = PDFObject_Indirect;
      o->value.p = e;
    }
    return;
  }
  PDFUnresolvedPair *p = (PDFUnresolvedPair *)Pal_Mem_malloc(sizeof(PDFUnresolvedPair));
  if (p == nullptr) {
    o->kind = PDFObject_Null; // nothing to refer to without memory
    Error_setIgnoreErrOom();
    return;
  }
  p->number = number;
  p->generation = generation;
  o->kind = PDFObject_UnResolved;
  o->value.p = p;
}

static int deliverHeld(PDFScanner *s, PDFObject *o, int *flag) {
  o->kind = PDFObject_Number_int;
  o->value.i = s->held[0];
  s->held[0] = s->held[1];
  s->heldCount--;
  s->deliverHeld--;
  *flag = FlagObject;
  return 0;
}

// Reads one token or object; an error after held integers is raised once
// they have been delivered.
static int readAny(PDFFile *pdf, PDFScanner *s, PDFObject *o, int *flag, int noRefs) {
  *flag = FlagNone;
  PDFXrefEntry *entry = o->entry;
  memset(o, 0, sizeof(*o));
  o->entry = entry;
  for (;;) {
    if (s->deliverHeld > 0) return deliverHeld(s, o, flag);
    if (s->hasPending) {
      *o = s->pending;
      o->entry = entry;
      s->hasPending = 0;
      memset(&s->pending, 0, sizeof(s->pending));
      *flag = FlagObject;
      return 0;
    }
    if (s->state == PDFLex_Errored) return PDF_Error_Syntax;
    if (noRefs && s->heldCount > 0) {
      s->deliverHeld = s->heldCount;
      continue;
    }
    int c;
    int fastNumber = 0, isInt = 0;
    int32_t iv = 0;
    float fv = 0;
    if (s->pushedCount == 0 && s->stream != nullptr) {
      // Most tokens are numbers lying whole in the stream's window: white
      // space and the number are taken from it in place, as getChar and
      // lexNumber would take them.
      EStream *st = s->stream;
      unsigned char *p = st->cursor, *end = st->end;
      while (p != end && isWhite(*p)) p++;
      if (p != st->cursor) s->lastRaw = 0;
      s->position += p - st->cursor;
      st->cursor = p;
      if (p != end && (isDigit(*p) || *p == '-' || *p == '.')) {
        unsigned char *q = p;
        int dot = 0;
        for (; q != end; q++) {
          if (*q == '.' && !dot) dot = 1;
          else if (!(isDigit(*q) || (*q == '-' && q == p))) break;
        }
        size_t n = (size_t)(q - p);
        if (q != end && n < s->tokenCapacity) {
          isInt = !dot;
          if (dot) fv = tokenToFloat(p, n);
          else iv = tokenToInt(p, n);
          s->position += (int64_t)n;
          st->cursor = q;
          s->lastRaw = 0;
          fastNumber = 1;
        }
      }
    }
    c = fastNumber ? '0' : skipWhite(s);
    if (c == -1) {
      if (s->heldCount > 0) {
        s->deliverHeld = s->heldCount;
        continue;
      }
      s->endFlag = 1;
      return s->stream != nullptr ? EStream_lastError(s->stream) : 0;
    }
    if (isDigit(c) || c == '-' || c == '.') {
      if (!fastNumber && lexNumber(s, c, &isInt, &iv, &fv) != 0) {
        if (s->heldCount > 0) {
          s->deliverHeld = s->heldCount;
          continue;
        }
        return PDF_Error_Syntax;
      }
      if (!isInt) {
        PDFObject *dst = s->heldCount > 0 ? &s->pending : o;
        dst->kind = PDFObject_Number_float;
        dst->value.f = fv;
        if (s->heldCount == 0) {
          *flag = FlagObject;
          return 0;
        }
        s->hasPending = 1;
        s->deliverHeld = s->heldCount;
        continue;
      }
      if (noRefs) {
        o->kind = PDFObject_Number_int;
        o->value.i = iv;
        *flag = FlagObject;
        return 0;
      }
      if (s->heldCount == 2) {
        o->kind = PDFObject_Number_int;
        o->value.i = s->held[0];
        s->held[0] = s->held[1];
        s->held[1] = iv;
        *flag = FlagObject;
        return 0;
      }
      s->held[s->heldCount++] = iv;
      continue;
    }
    if (s->heldCount > 0) {
      if (c == 'R') {
        int next = getChar(s);
        pushBack(s, next);
        if (!isOperatorCont(next)) {
          if (s->heldCount == 2) {
            makeReference(pdf, s->held[0], s->held[1], o);
            s->heldCount = 0;
            *flag = FlagObject;
            return 0;
          }
          setError(s, "Bad reference");
          s->deliverHeld = s->heldCount;
          continue;
        }
      }
      pushBack(s, c);
      s->deliverHeld = s->heldCount;
      continue;
    }
    int err = 0;
    switch (c) {
    case ']':
      if (s->nesting == 1) {
        *flag = FlagEnd;
        return 0;
      }
      setError(s, "array ended not in array!");
      return PDF_Error_Syntax;
    case '>':
      if (s->nesting == 2) {
        int d = getChar(s);
        if (d == '>') {
          *flag = FlagEnd;
          return 0;
        }
        if (d == -1) return endError(s);
      }
      setError(s, "dict ended not in dict!");
      return PDF_Error_Syntax;
    case '(':
      err = lexString(s, o);
      break;
    case '/':
      err = lexName(pdf, s, o);
      break;
    case '<': {
      int d = getChar(s);
      if (d == '<') {
        if (s->depth >= PDFObject_MaxDepth) {
          err = PDF_Error_Syntax;
          break;
        }
        s->depth++;
        err = lexDict(pdf, s, o);
        s->depth--;
      } else {
        err = lexHex(s, o, d);
      }
      break;
    }
    case '[':
      if (s->depth >= PDFObject_MaxDepth) {
        err = PDF_Error_Syntax;
        break;
      }
      s->depth++;
      err = lexArray(pdf, s, o);
      s->depth--;
      break;
    default:
      if (isOperatorStart(c)) {
        err = lexOperator(s, o, c);
        if (err != 0) return err; // unknown operators do not stop the scanner
        break;
      }
      setError(s, "invalid character detected!");
      return PDF_Error_Syntax;
    }
    if (err == 0 && (c == '(' || (c == '<' && o->kind == PDFObject_String)) && pdf != nullptr &&
        pdf->security != nullptr && entry != nullptr) {
      int32_t g = (entry->typeAndFlags & PDFXref_TypeMask) == PDFXref_Compressed ? 0 : entry->generation;
      PDFEncrypt_string(pdf, (PDFStringBody *)o->value.p, (int32_t)entry->objectNumber, g);
    }
    if (err != 0) {
      PDFObject_freeNotTop(o);
      o->entry = entry;
      if (err != Error_OutOfMemory && s->state != PDFLex_Errored) setError(s, "invalid character detected!");
      return err;
    }
    *flag = FlagObject;
    return 0;
  }
}

static int readTop(PDFFile *pdf, PDFScanner *s, PDFObject *o, int *flag, int noRefs) {
  int f = 0;
  int err = readAny(pdf, s, o, &f, noRefs);
  *flag = f == FlagObject;
  if (err == 0 && f == FlagEnd) {
    // A container end where none is open.
    setError(s, "invalid character detected!");
    return PDF_Error_Syntax;
  }
  return err;
}

int PDFScanner_readObject(PDFFile *pdf, PDFScanner *s, PDFObject *object, int *flag) {
  return readTop(pdf, s, object, flag, s->noReferences);
}

int PDFScanner_readObjectNoIndirect(PDFFile *pdf, PDFScanner *s, PDFObject *object, int *flag) {
  return readTop(pdf, s, object, flag, 1);
}
