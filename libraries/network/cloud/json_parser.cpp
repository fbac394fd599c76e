// The JSON parser and tree builder; see json_parser.h.
#include "libraries/network/cloud/json_parser.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/str_format.h"

namespace {

// Character classes.
enum {
  C_SPACE, C_WHITE, C_LCURB, C_RCURB, C_LSQRB, C_RSQRB, C_COLON, C_COMMA, C_QUOTE, C_BACKS, C_SLASH,
  C_PLUS, C_MINUS, C_POINT, C_ZERO, C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F,
  C_LOW_L, C_LOW_N, C_LOW_R, C_LOW_S, C_LOW_T, C_LOW_U, C_ABCDF, C_E, C_ETC, C_STAR, NR_CLASSES
};

// States.
enum {
  GO, OK, OB, KE, CO, VA, AR, ST, ES, U1, U2, U3, U4, MI, ZE, IN, FR, E1, E2, E3, T1, T2, T3, F1, F2, F3,
  F4, N1, N2, N3, C1, C2, C3, FX, D1, D2, NR_STATES
};

// Actions are the negative entries below -1 (-1 is an error).
enum {
  A_COLON = -2, A_COMMA = -3, A_CLOSE_QUOTE = -4, A_ARRAY_BEGIN = -5, A_OBJECT_BEGIN = -6,
  A_ARRAY_END = -7, A_OBJECT_END = -8, A_EMPTY_OBJECT = -9, A_COMMENT = -10, A_COMMENT_END = -11,
  A_FALSE = -12, A_TRUE = -13, A_NULL = -14, A_EXPONENT = -15, A_POINT = -16, A_STRING = -17,
  A_MINUS = -18, A_ZERO = -19, A_DIGIT = -20, A_ESCAPE = -21, A_UNICODE = -22
};

enum { MODE_ARRAY = 1, MODE_DONE = 2, MODE_KEY = 3, MODE_OBJECT = 4 };

struct Classes {
  signed char of[128];
};

constexpr Classes makeClasses() {
  Classes t{};
  for (int c = 0; c < 128; c++) t.of[c] = c < 32 ? -1 : C_ETC;
  auto set = [&t](const char *chars, int cls) {
    for (; *chars != 0; chars++) t.of[(unsigned char)*chars] = (signed char)cls;
  };
  set(" ", C_SPACE);
  set("\t\n\r", C_WHITE);
  set("{", C_LCURB);
  set("}", C_RCURB);
  set("[", C_LSQRB);
  set("]", C_RSQRB);
  set(":", C_COLON);
  set(",", C_COMMA);
  set("\"", C_QUOTE);
  set("\\", C_BACKS);
  set("/", C_SLASH);
  set("+", C_PLUS);
  set("-", C_MINUS);
  set(".", C_POINT);
  set("0", C_ZERO);
  set("123456789", C_DIGIT);
  set("a", C_LOW_A);
  set("b", C_LOW_B);
  set("c", C_LOW_C);
  set("d", C_LOW_D);
  set("e", C_LOW_E);
  set("f", C_LOW_F);
  set("l", C_LOW_L);
  set("n", C_LOW_N);
  set("r", C_LOW_R);
  set("s", C_LOW_S);
  set("t", C_LOW_T);
  set("u", C_LOW_U);
  set("ABCDF", C_ABCDF);
  set("E", C_E);
  set("*", C_STAR);
  return t;
}

struct Transitions {
  signed char to[NR_STATES][NR_CLASSES];
};

// The state machine, written as the grammar reads: every entry not set is
// an error.
constexpr Transitions makeTransitions() {
  Transitions t{};
  for (auto &row : t.to)
    for (auto &e : row) e = -1;
  auto set = [&t](int s, int c, int to) { t.to[s][c] = (signed char)to; };
  auto blanks = [&](int s, int to) {
    set(s, C_SPACE, to);
    set(s, C_WHITE, to);
  };
  auto digits = [&](int s, int to) {
    set(s, C_ZERO, to);
    set(s, C_DIGIT, to);
  };
  auto hex = [&](int s, int to) {
    for (int c = C_ZERO; c <= C_LOW_F; c++)
      if (c != C_PLUS && c != C_MINUS && c != C_POINT) set(s, c, to);
    set(s, C_ABCDF, to);
    set(s, C_E, to);
  };
  // After a complete value: blanks, a closing bracket, a comma, a comment.
  auto after = [&](int s, bool comment) {
    blanks(s, OK);
    set(s, C_RCURB, A_OBJECT_END);
    set(s, C_RSQRB, A_ARRAY_END);
    set(s, C_COMMA, A_COMMA);
    if (comment) set(s, C_SLASH, A_COMMENT);
  };
  auto value = [&](int s) {
    blanks(s, s);
    set(s, C_LCURB, A_OBJECT_BEGIN);
    set(s, C_LSQRB, A_ARRAY_BEGIN);
    set(s, C_QUOTE, A_STRING);
    set(s, C_SLASH, A_COMMENT);
    set(s, C_MINUS, A_MINUS);
    set(s, C_ZERO, A_ZERO);
    set(s, C_DIGIT, A_DIGIT);
    set(s, C_LOW_F, A_FALSE);
    set(s, C_LOW_N, A_NULL);
    set(s, C_LOW_T, A_TRUE);
  };

  blanks(GO, GO);
  set(GO, C_LCURB, A_OBJECT_BEGIN);
  set(GO, C_LSQRB, A_ARRAY_BEGIN);
  set(GO, C_SLASH, A_COMMENT);

  blanks(OK, OK);
  set(OK, C_RCURB, A_OBJECT_END);
  set(OK, C_RSQRB, A_ARRAY_END);
  set(OK, C_COMMA, A_COMMA);
  set(OK, C_SLASH, A_COMMENT);

  blanks(OB, OB);
  set(OB, C_RCURB, A_EMPTY_OBJECT);
  set(OB, C_QUOTE, A_STRING);
  set(OB, C_SLASH, A_COMMENT);

  blanks(KE, KE);
  set(KE, C_QUOTE, A_STRING);
  set(KE, C_SLASH, A_COMMENT);

  blanks(CO, CO);
  set(CO, C_COLON, A_COLON);
  set(CO, C_SLASH, A_COMMENT);

  value(VA);
  value(AR);
  set(AR, C_RSQRB, A_ARRAY_END);

  for (int c = 0; c < NR_CLASSES; c++) set(ST, c, ST);
  set(ST, C_WHITE, -1);
  set(ST, C_QUOTE, A_CLOSE_QUOTE);
  set(ST, C_BACKS, A_ESCAPE);

  const int escapes[] = {C_QUOTE, C_BACKS, C_SLASH, C_LOW_B, C_LOW_F, C_LOW_N, C_LOW_R, C_LOW_T};
  for (int c : escapes) set(ES, c, ST);
  set(ES, C_LOW_U, U1);
  hex(U1, U2);
  hex(U2, U3);
  hex(U3, U4);
  hex(U4, A_UNICODE);

  set(MI, C_ZERO, ZE);
  set(MI, C_DIGIT, IN);

  after(ZE, true);
  set(ZE, C_POINT, A_POINT);

  after(IN, true);
  set(IN, C_POINT, A_POINT);
  digits(IN, IN);
  set(IN, C_LOW_E, A_EXPONENT);
  set(IN, C_E, A_EXPONENT);

  after(FR, true);
  digits(FR, FR);
  set(FR, C_LOW_E, E1);
  set(FR, C_E, E1);

  set(E1, C_PLUS, E2);
  set(E1, C_MINUS, E2);
  digits(E1, E3);
  digits(E2, E3);
  after(E3, false);
  digits(E3, E3);

  set(T1, C_LOW_R, T2);
  set(T2, C_LOW_U, T3);
  set(T3, C_LOW_E, OK);
  set(T3, C_SLASH, A_COMMENT);
  set(F1, C_LOW_A, F2);
  set(F2, C_LOW_L, F3);
  set(F3, C_LOW_S, F4);
  set(F4, C_LOW_E, OK);
  set(F4, C_SLASH, A_COMMENT);
  set(N1, C_LOW_U, N2);
  set(N2, C_LOW_L, N3);
  set(N3, C_LOW_L, OK);
  set(N3, C_SLASH, A_COMMENT);

  set(C1, C_STAR, C2);
  for (int c = 0; c < NR_CLASSES; c++) set(C2, c, C2);
  set(C2, C_STAR, C3);
  for (int c = 0; c < NR_CLASSES; c++) set(C3, c, C2);
  set(C3, C_SLASH, A_COMMENT_END);
  set(C3, C_STAR, C3);

  after(FX, true);
  digits(FX, FR);
  set(FX, C_LOW_E, E1);
  set(FX, C_E, E1);

  set(D1, C_BACKS, D2);
  set(D2, C_LOW_U, U1);
  return t;
}

// One read-only copy shared by every parser.
constexpr Classes asciiClass = makeClasses();
constexpr Transitions stateTransition = makeTransitions();

enum { BuiltInStack = 128, BuiltInBuffer = 3500 };

} // namespace

struct JSON_parser_struct {
  JSON_parser_callback callback;
  void *ctx;
  signed char state, beforeComment, type, escaped, comment, allowComments, handleFloatsManually;
  int the_char;
  uint16_t utf16HighSurrogate;
  int depth; // limit; negative: none
  int top;
  int stackCapacity;
  signed char *stack;
  char *parseBuffer;
  size_t parseBufferCapacity;
  size_t parseBufferCount;
  int error;
  signed char staticStack[BuiltInStack];
  char staticParseBuffer[BuiltInBuffer];
};

namespace {

int reject(JSON_parser jc, int error) {
  jc->error = error;
  return 0;
}

// The error for a character refused in the current state.
int setError(JSON_parser jc) {
  int e;
  switch (jc->state) {
  case GO:
    e = jc->the_char == '{' || jc->the_char == '}' || jc->the_char == '[' || jc->the_char == ']'
            ? JSON_E_UNBALANCED_COLLECTION
            : JSON_E_INVALID_CHAR;
    break;
  case AR: e = JSON_E_UNBALANCED_COLLECTION; break;
  case OB:
  case KE: e = JSON_E_EXPECTED_KEY; break;
  case CO: e = JSON_E_EXPECTED_COLON; break;
  case U1: case U2: case U3: case U4: case D1: case D2: e = JSON_E_INVALID_UNICODE_SEQUENCE; break;
  case MI: case ZE: case IN: case FR: case E1: case E2: case E3: e = JSON_E_INVALID_NUMBER; break;
  case T1: case T2: case T3: case F1: case F2: case F3: case F4: case N1: case N2: case N3:
    e = JSON_E_INVALID_KEYWORD;
    break;
  default: e = JSON_E_INVALID_CHAR; break;
  }
  return reject(jc, e);
}

int push(JSON_parser jc, int mode) {
  if (jc->depth >= 0) {
    if (jc->top + 1 >= jc->depth + 1) return reject(jc, JSON_E_NESTING_DEPTH_REACHED);
  } else if (jc->top + 1 >= jc->stackCapacity) {
    int grown = jc->stackCapacity * 2;
    signed char *s = (signed char *)Pal_Mem_malloc((size_t)grown);
    if (s == nullptr) return reject(jc, JSON_E_OUT_OF_MEMORY);
    memcpy(s, jc->stack, (size_t)jc->stackCapacity);
    if (jc->stack != jc->staticStack) Pal_Mem_free(jc->stack);
    jc->stack = s;
    jc->stackCapacity = grown;
  }
  jc->stack[++jc->top] = (signed char)mode;
  return 1;
}

int pop(JSON_parser jc, int mode) {
  if (jc->top < 0 || jc->stack[jc->top] != mode) return 0;
  jc->top--;
  return 1;
}

void clearBuffer(JSON_parser jc) {
  jc->parseBufferCount = 0;
  jc->parseBuffer[0] = 0;
}

void dropLast(JSON_parser jc, char c) {
  if (jc->parseBufferCount > 0 && jc->parseBuffer[jc->parseBufferCount - 1] == c)
    jc->parseBuffer[--jc->parseBufferCount] = 0;
}

int growBuffer(JSON_parser jc) {
  if (jc->parseBufferCapacity - jc->parseBufferCount >= 2) return 1;
  size_t grown = jc->parseBufferCapacity * 2;
  char *b = (char *)Pal_Mem_malloc(grown);
  if (b == nullptr) return reject(jc, JSON_E_OUT_OF_MEMORY);
  memcpy(b, jc->parseBuffer, jc->parseBufferCount + 1);
  if (jc->parseBuffer != jc->staticParseBuffer) Pal_Mem_free(jc->parseBuffer);
  jc->parseBuffer = b;
  jc->parseBufferCapacity = grown;
  return 1;
}

void append(JSON_parser jc, char c) {
  jc->parseBuffer[jc->parseBufferCount++] = c;
  jc->parseBuffer[jc->parseBufferCount] = 0;
}

void appendUtf8(JSON_parser jc, uint32_t unit) {
  if (unit < 0x80) {
    append(jc, (char)unit);
  } else if (unit < 0x800) {
    append(jc, (char)(0xC0 | (unit >> 6)));
    append(jc, (char)(0x80 | (unit & 0x3F)));
  } else if (unit < 0x10000) {
    append(jc, (char)(0xE0 | (unit >> 12)));
    append(jc, (char)(0x80 | ((unit >> 6) & 0x3F)));
    append(jc, (char)(0x80 | (unit & 0x3F)));
  } else {
    append(jc, (char)(0xF0 | (unit >> 18)));
    append(jc, (char)(0x80 | ((unit >> 12) & 0x3F)));
    append(jc, (char)(0x80 | ((unit >> 6) & 0x3F)));
    append(jc, (char)(0x80 | (unit & 0x3F)));
  }
}

// The digits as written, saturated beyond 64 bits.
int64_t readInteger(const char *text) {
  bool negative = *text == '-';
  if (negative) text++;
  uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    unsigned d = (unsigned)(*text - '0');
    if (v > (limit - d) / 10) {
      v = limit;
      break;
    }
    v = v * 10 + d;
  }
  if (negative) return v == (uint64_t)INT64_MAX + 1 ? INT64_MIN : -(int64_t)v;
  return (int64_t)v;
}

// Hands the pending scalar to the callback and empties the buffer.
int emitPending(JSON_parser jc) {
  int type = jc->type;
  if (jc->callback != nullptr && type != JSON_T_NONE) {
    JSON_value value = {};
    value.value = jc->parseBuffer;
    value.length = jc->parseBufferCount;
    bool send = true;
    switch (type) {
    case JSON_T_FLOAT:
      if (!jc->handleFloatsManually) value.float_value = Pal_strtod(jc->parseBuffer, nullptr);
      break;
    case JSON_T_INTEGER: {
      // Blanks after the digits are in the buffer too: the text is the
      // sign and digits alone.
      size_t n = 0;
      while (n < value.length && (jc->parseBuffer[n] == '-' || (jc->parseBuffer[n] >= '0' && jc->parseBuffer[n] <= '9')))
        n++;
      value.length = n;
      value.integer_value = readInteger(jc->parseBuffer);
      break;
    }
    case JSON_T_STRING:
    case JSON_T_NULL:
    case JSON_T_TRUE:
    case JSON_T_FALSE: break;
    default: send = false; break;
    }
    if (send && !jc->callback(jc->ctx, type, &value)) return 0;
  }
  jc->type = JSON_T_NONE;
  clearBuffer(jc);
  return 1;
}

int event(JSON_parser jc, int type) { return jc->callback == nullptr || jc->callback(jc->ctx, type, nullptr); }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// The fourth hex digit of \uXXXX.
int decodeUnicode(JSON_parser jc) {
  size_t n = jc->parseBufferCount;
  if (n < 6) return reject(jc, JSON_E_INVALID_UNICODE_SEQUENCE);
  const char *p = jc->parseBuffer + n - 4;
  uint32_t unit = (uint32_t)(hexValue(p[0]) << 12 | hexValue(p[1]) << 8 | hexValue(p[2]) << 4 | hexValue(p[3]));
  jc->parseBufferCount = n - 6;
  jc->parseBuffer[jc->parseBufferCount] = 0;
  if (jc->utf16HighSurrogate != 0) {
    if (unit < 0xDC00 || unit > 0xDFFF) return reject(jc, JSON_E_INVALID_UNICODE_SEQUENCE);
    uint32_t high = jc->utf16HighSurrogate;
    jc->utf16HighSurrogate = 0;
    appendUtf8(jc, 0x10000 + ((high & 0x3FF) << 10 | (unit & 0x3FF)));
    jc->state = ST;
    return 1;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    jc->utf16HighSurrogate = (uint16_t)unit;
    jc->state = D1;
    return 1;
  }
  // A lone low surrogate, and NUL (it would cut the text), are refused.
  if ((unit >= 0xDC00 && unit <= 0xDFFF) || unit == 0) return reject(jc, JSON_E_INVALID_UNICODE_SEQUENCE);
  appendUtf8(jc, unit);
  jc->state = ST;
  return 1;
}

int act(JSON_parser jc, int action) {
  switch (action) {
  case A_COLON:
    dropLast(jc, ':');
    if (!pop(jc, MODE_KEY) || !push(jc, MODE_OBJECT)) return jc->error ? 0 : setError(jc);
    jc->state = VA;
    return 1;
  case A_COMMA:
    dropLast(jc, ',');
    if (!emitPending(jc)) return 0;
    if (jc->top >= 0 && jc->stack[jc->top] == MODE_ARRAY) {
      jc->state = VA;
    } else if (jc->top >= 0 && jc->stack[jc->top] == MODE_OBJECT) {
      jc->stack[jc->top] = MODE_KEY;
      jc->state = KE;
    } else {
      return setError(jc);
    }
    return 1;
  case A_CLOSE_QUOTE: {
    dropLast(jc, '"');
    int mode = jc->top >= 0 ? jc->stack[jc->top] : 0;
    if (mode == MODE_ARRAY || mode == MODE_OBJECT) {
      if (!emitPending(jc)) return 0;
      jc->state = OK;
    } else if (mode == MODE_KEY) {
      JSON_value value = {};
      value.value = jc->parseBuffer;
      value.length = jc->parseBufferCount;
      if (jc->callback != nullptr && !jc->callback(jc->ctx, JSON_T_KEY, &value)) return 0;
      jc->type = JSON_T_NONE;
      clearBuffer(jc);
      jc->state = CO;
    } else {
      return setError(jc);
    }
    return 1;
  }
  case A_ARRAY_BEGIN:
  case A_OBJECT_BEGIN: {
    bool array = action == A_ARRAY_BEGIN;
    dropLast(jc, array ? '[' : '{');
    if (!event(jc, array ? JSON_T_ARRAY_BEGIN : JSON_T_OBJECT_BEGIN)) return 0;
    if (!push(jc, array ? MODE_ARRAY : MODE_KEY)) return 0;
    jc->state = array ? AR : OB;
    return 1;
  }
  case A_ARRAY_END:
  case A_OBJECT_END: {
    bool array = action == A_ARRAY_END;
    dropLast(jc, array ? ']' : '}');
    if (!emitPending(jc)) return 0;
    if (!event(jc, array ? JSON_T_ARRAY_END : JSON_T_OBJECT_END)) return 0;
    if (!pop(jc, array ? MODE_ARRAY : MODE_OBJECT)) return reject(jc, JSON_E_UNBALANCED_COLLECTION);
    jc->state = OK;
    return 1;
  }
  case A_EMPTY_OBJECT:
    clearBuffer(jc);
    if (!event(jc, JSON_T_OBJECT_END)) return 0;
    if (!pop(jc, MODE_KEY)) return reject(jc, JSON_E_UNBALANCED_COLLECTION);
    jc->state = OK;
    return 1;
  case A_COMMENT: {
    if (!jc->allowComments) return setError(jc);
    dropLast(jc, '/');
    if (!emitPending(jc)) return 0;
    int mode = jc->top >= 0 ? jc->stack[jc->top] : 0;
    if (mode == MODE_ARRAY || mode == MODE_OBJECT)
      jc->beforeComment = jc->state == VA || jc->state == AR ? jc->state : (signed char)OK;
    else
      jc->beforeComment = jc->state;
    jc->type = JSON_T_NONE;
    jc->state = C1;
    jc->comment = 1;
    return 1;
  }
  case A_COMMENT_END:
    jc->comment = 0;
    jc->state = jc->beforeComment;
    return 1;
  case A_FALSE: jc->type = JSON_T_FALSE; jc->state = F1; return 1;
  case A_TRUE: jc->type = JSON_T_TRUE; jc->state = T1; return 1;
  case A_NULL: jc->type = JSON_T_NULL; jc->state = N1; return 1;
  case A_EXPONENT: jc->type = JSON_T_FLOAT; jc->state = E1; return 1;
  case A_POINT: jc->type = JSON_T_FLOAT; jc->state = FX; return 1;
  case A_STRING:
    clearBuffer(jc);
    jc->type = JSON_T_STRING;
    jc->state = ST;
    return 1;
  case A_MINUS: jc->type = JSON_T_INTEGER; jc->state = MI; return 1;
  case A_ZERO: jc->type = JSON_T_INTEGER; jc->state = ZE; return 1;
  case A_DIGIT: jc->type = JSON_T_INTEGER; jc->state = IN; return 1;
  case A_ESCAPE: jc->escaped = 1; jc->state = ES; return 1;
  case A_UNICODE: return decodeUnicode(jc);
  default: return setError(jc);
  }
}

} // namespace

void p_kelda_init_JSON_config(JSON_config *config) {
  if (config == nullptr) return;
  memset(config, 0, sizeof *config);
  config->depth = BuiltInStack - 1;
}

JSON_parser p_kelda_new_JSON_parser(const JSON_config *config) {
  JSON_config defaults;
  if (config == nullptr) {
    p_kelda_init_JSON_config(&defaults);
    config = &defaults;
  }
  JSON_parser jc = (JSON_parser)Pal_Mem_calloc(1, sizeof *jc);
  if (jc == nullptr) return nullptr;
  jc->callback = config->callback;
  jc->ctx = config->callback_ctx;
  jc->allowComments = config->allow_comments != 0;
  jc->handleFloatsManually = config->handle_floats_manually != 0;
  jc->top = -1;
  int depth = config->depth == 0 ? 1 : config->depth;
  jc->depth = depth < 0 ? -1 : depth;
  jc->stack = jc->staticStack;
  jc->stackCapacity = BuiltInStack;
  if (depth > BuiltInStack - 1) {
    jc->stack = (signed char *)Pal_Mem_malloc((size_t)depth + 1);
    if (jc->stack == nullptr) {
      Pal_Mem_free(jc);
      return nullptr;
    }
    jc->stackCapacity = depth + 1;
  }
  jc->parseBuffer = jc->staticParseBuffer;
  jc->parseBufferCapacity = BuiltInBuffer;
  clearBuffer(jc);
  push(jc, MODE_DONE);
  jc->state = GO;
  return jc;
}

void p_kelda_delete_JSON_parser(JSON_parser jc) {
  if (jc == nullptr) return;
  if (jc->stack != jc->staticStack) Pal_Mem_free(jc->stack);
  if (jc->parseBuffer != jc->staticParseBuffer) Pal_Mem_free(jc->parseBuffer);
  Pal_Mem_free(jc);
}

int p_kelda_JSON_parser_get_last_error(JSON_parser jc) { return jc != nullptr ? jc->error : JSON_E_NONE; }

int p_kelda_JSON_parser_char(JSON_parser jc, int c) {
  if (jc == nullptr) return 0;
  jc->the_char = c;
  int cls;
  if (c < 0) return reject(jc, JSON_E_INVALID_CHAR);
  if (c < 128) {
    cls = asciiClass.of[c];
    if (cls < 0) return setError(jc);
  } else {
    cls = C_ETC;
  }
  if (!growBuffer(jc)) return 0;
  if (jc->escaped) {
    jc->escaped = 0;
    dropLast(jc, '\\');
    switch (c) {
    case '"':
    case '/':
    case '\\': append(jc, (char)c); break;
    case 'b': append(jc, '\b'); break;
    case 'f': append(jc, '\f'); break;
    case 'n': append(jc, '\n'); break;
    case 'r': append(jc, '\r'); break;
    case 't': append(jc, '\t'); break;
    case 'u':
      append(jc, '\\');
      append(jc, 'u');
      break;
    default: return reject(jc, JSON_E_INVALID_ESCAPE_SEQUENCE);
    }
  } else if (!jc->comment) {
    if (jc->type != JSON_T_NONE || !(cls == C_SPACE || cls == C_WHITE)) append(jc, (char)c);
  }
  int next = stateTransition.to[(int)jc->state][cls];
  if (next >= 0) {
    jc->state = (signed char)next;
    return 1;
  }
  if (next == -1) return setError(jc);
  return act(jc, next);
}

int p_kelda_JSON_parser_done(JSON_parser jc) {
  if (jc == nullptr) return 0;
  if ((jc->state == OK || jc->state == GO) && pop(jc, MODE_DONE)) return 1;
  return reject(jc, JSON_E_UNBALANCED_COLLECTION);
}

int p_kelda_JSON_parser_is_legal_white_space_string(JSON_parser, const char *text) {
  if (text == nullptr) return 0;
  for (; *text != 0; text++) {
    int c = (unsigned char)*text;
    if (c >= 128 || (asciiClass.of[c] != C_SPACE && asciiClass.of[c] != C_WHITE)) return 0;
  }
  return 1;
}

/* ---- the tree builder ------------------------------------------------------------- */

struct JSONParser {
  JSON_parser parser; // only while a parse runs
  int nesting;
  const char *indent;
  int keyPending;
  int error;
  ArrayListStruct *stack; // of Any
};

namespace {

int newArray(ArrayListStruct **out) { return ArrayListStruct_create(10, 10, (int)sizeof(Any), Any_clear, out); }

bool pushAny(JSONParser *a, uint32_t kind, void *pointer) {
  void *slot = nullptr;
  if (ArrayListStruct_allocate(a->stack, &slot) != 0 || slot == nullptr) return false;
  Any *any = (Any *)slot;
  memset(any, 0, sizeof *any);
  any->kind = kind;
  any->value.pointer = pointer;
  return true;
}

// Pops the top entry into *out; false when the stack is empty.
bool popAny(JSONParser *a, Any *out) {
  void *slot = nullptr;
  ArrayListStruct_popPtr(a->stack, &slot);
  if (slot == nullptr) return false;
  *out = *(Any *)slot;
  return true;
}

Any *topAny(JSONParser *a) {
  int n = ArrayListStruct_size(a->stack);
  if (n <= 0) return nullptr;
  void *slot = nullptr;
  ArrayListStruct_getPtr(a->stack, n - 1, &slot);
  return (Any *)slot;
}

// Releases a value that found no home.
void dropValue(Any *value) { Any_clear(value); }

// Attaches a finished value (owned by the caller until stored) to the
// pending key's map or to the array on top of the stack.
void execute(JSONParser *a, Any *value) {
  Any *top = topAny(a);
  if (top == nullptr) {
    a->error = 1;
    dropValue(value);
    return;
  }
  if (top->kind == Any_Kind_Utf8) {
    Any key;
    popAny(a, &key);
    Any *owner = topAny(a);
    int err = 1;
    if (owner != nullptr && owner->kind == Any_Kind_StringMap) {
      StringMap *map = (StringMap *)owner->value.pointer;
      const char *k = (const char *)key.value.pointer;
      if (value->kind == Any_Kind_ArrayListStruct) {
        err = StringMap_putArray(map, k, (ArrayListStruct *)value->value.pointer);
        if (err == 0) value->value.pointer = nullptr; // the map took it
      } else if (value->kind == Any_Kind_StringMap) {
        err = StringMap_putMap(map, k, (StringMap *)value->value.pointer);
      } else {
        err = StringMap_put(map, k, (const char *)value->value.pointer);
      }
    }
    if (err != 0) a->error = 1;
    dropValue(value);
    Any_clear(&key);
    return;
  }
  if (top->kind == Any_Kind_ArrayListStruct) {
    ArrayListStruct *array = (ArrayListStruct *)top->value.pointer;
    void *slot = nullptr;
    if (ArrayListStruct_allocate(array, &slot) != 0 || slot == nullptr) {
      a->error = 1;
      dropValue(value);
      return;
    }
    *(Any *)slot = *value; // the array owns it now
    return;
  }
  a->error = 1;
  dropValue(value);
}

void attachText(JSONParser *a, const char *text, size_t length) {
  char *copy = (char *)Pal_Mem_malloc(length + 1);
  if (copy == nullptr) {
    a->error = 1;
    return;
  }
  memcpy(copy, text, length);
  copy[length] = 0;
  Any value = {};
  value.kind = Any_Kind_Utf8;
  value.value.pointer = copy;
  execute(a, &value);
}

int createTree(void *ctx, int type, const JSON_value *v) {
  JSONParser *a = (JSONParser *)ctx;
  if (a->error) return 1;
  switch (type) {
  case JSON_T_ARRAY_BEGIN: {
    a->keyPending = 0;
    a->nesting++;
    ArrayListStruct *array = nullptr;
    if (newArray(&array) != 0 || !pushAny(a, Any_Kind_ArrayListStruct, array)) {
      ArrayListStruct_destroy(&array);
      a->error = 1;
    }
    break;
  }
  case JSON_T_OBJECT_BEGIN: {
    a->keyPending = 0;
    a->nesting++;
    StringMap *map = StringMap_create();
    if (map == nullptr || !pushAny(a, Any_Kind_StringMap, map)) {
      StringMap_destroy(&map);
      a->error = 1;
    }
    break;
  }
  case JSON_T_KEY: {
    a->keyPending = 1;
    char *copy = (char *)Pal_Mem_malloc(v->length + 1);
    if (copy != nullptr) {
      memcpy(copy, v->value, v->length);
      copy[v->length] = 0;
    }
    if (copy == nullptr || !pushAny(a, Any_Kind_Utf8, copy)) {
      Pal_Mem_free(copy);
      a->error = 1;
    }
    break;
  }
  case JSON_T_STRING:
  case JSON_T_INTEGER: // the digits as written
    a->keyPending = 0;
    attachText(a, v->value, v->length);
    break;
  case JSON_T_FLOAT: {
    a->keyPending = 0;
    char text[400]; // "%f" of the largest double has 309 digits before the point
    int n = str_format(text, sizeof text, "%f", v->float_value);
    if (n < 0 || (size_t)n >= sizeof text) {
      a->error = 1;
      break;
    }
    attachText(a, text, (size_t)n);
    break;
  }
  case JSON_T_NULL: a->keyPending = 0; attachText(a, "null", 4); break;
  case JSON_T_TRUE: a->keyPending = 0; attachText(a, "true", 4); break;
  case JSON_T_FALSE: a->keyPending = 0; attachText(a, "false", 5); break;
  case JSON_T_ARRAY_END: {
    if (a->nesting > 0) a->nesting--;
    Any array;
    if (!popAny(a, &array)) {
      a->error = 1;
      break;
    }
    execute(a, &array);
    break;
  }
  case JSON_T_OBJECT_END: {
    if (a->nesting > 0) a->nesting--;
    if (ArrayListStruct_size(a->stack) <= 1) break; // the root stays
    Any object;
    popAny(a, &object);
    execute(a, &object);
    break;
  }
  default: break;
  }
  return 1;
}

} // namespace

int JSONParser_create(JSONParser **adapter) {
  *adapter = nullptr;
  JSONParser *a = (JSONParser *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return 1;
  a->indent = "  ";
  if (newArray(&a->stack) != 0) {
    Pal_Mem_free(a);
    return 1;
  }
  *adapter = a;
  return 0;
}

int JSONParser_parse(JSONParser *a, const char *text, StringMap **map) {
  *map = nullptr;
  if (a == nullptr || text == nullptr) return 1;
  a->error = 0;
  a->keyPending = 0;
  a->nesting = 0;
  for (Any left; popAny(a, &left);) Any_clear(&left); // what a failed parse left
  JSON_config config;
  p_kelda_init_JSON_config(&config);
  config.callback = createTree;
  config.callback_ctx = a;
  config.depth = 19;
  config.allow_comments = 1;
  config.handle_floats_manually = 0;
  a->parser = p_kelda_new_JSON_parser(&config);
  if (a->parser == nullptr) return 1;
  for (const unsigned char *p = (const unsigned char *)text; *p != 0 && !a->error; p++) {
    if (!p_kelda_JSON_parser_char(a->parser, *p)) {
      a->error = 1;
      break;
    }
  }
  if (!a->error && !p_kelda_JSON_parser_done(a->parser)) a->error = 1;
  if (!a->error) {
    Any root;
    if (!popAny(a, &root)) {
      a->error = 1;
    } else if (root.kind != Any_Kind_StringMap) {
      Any_clear(&root);
      a->error = 1;
    } else {
      *map = (StringMap *)root.value.pointer;
    }
  }
  p_kelda_delete_JSON_parser(a->parser);
  a->parser = nullptr;
  return a->error;
}

void JSONParser_destroy(JSONParser **adapter) {
  if (adapter == nullptr || *adapter == nullptr) return;
  ArrayListStruct_destroy(&(*adapter)->stack);
  Pal_Mem_free(*adapter);
  *adapter = nullptr;
}
