// The PostScript tokenizer over an EStream.
#include "libraries/fonts/font_pslex.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/estream.h"

namespace {

bool isWhite(int c) { return c >= 0 && c <= 32; }

bool isDelimiter(int c) {
  return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']' || c == '{' || c == '}';
}

// The next byte, or -1 at the end or on a failure (pauses are waited through).
int getByte(EStream *s) {
  int c = EStream_getByte(s);
  if (c == -2) {
    if (EStream_fillBuffer(s, 0) <= 0) return -1;
    c = *s->cursor++;
  }
  return c;
}

// Leaves the byte just read unread again: it stays in the window at cursor - 1.
void unread(EStream *s) { s->cursor--; }

PSType1_Object *makeObject(int type, const uint8_t *bytes, size_t length) {
  PSType1_Object *o = (PSType1_Object *)Pal_Mem_calloc(1, sizeof(PSType1_Object));
  if (o == nullptr) return nullptr;
  o->bytes = (uint8_t *)Pal_Mem_malloc(length + 1);
  if (o->bytes == nullptr) {
    Pal_Mem_free(o);
    return nullptr;
  }
  if (length) memcpy(o->bytes, bytes, length);
  o->bytes[length] = 0;
  o->length = length;
  o->type = type;
  return o;
}

struct Lexer {
  PSType1_ObjectStream *os;
  size_t used;

  bool push(int c) {
    if (used == os->capacity) {
      size_t capacity = os->capacity ? os->capacity * 2 : 64;
      uint8_t *grown = (uint8_t *)Pal_Mem_realloc(os->buffer, capacity);
      if (grown == nullptr) {
        os->error = Error_OutOfMemory;
        return false;
      }
      os->buffer = grown;
      os->capacity = capacity;
    }
    os->buffer[used++] = (uint8_t)c;
    return true;
  }
  // The stream's own error, else the syntax error.
  PSType1_Object *fail() {
    int e = os->source->lastError;
    os->error = e ? e : Error_PSType1_Syntax;
    return nullptr;
  }
  PSType1_Object *done(PSType1_Object *o) {
    if (o == nullptr) os->error = Error_OutOfMemory;
    return o;
  }
};

// Skips white space and comments; the first other byte, or -1.
int firstNonWhiteSpace(EStream *s) {
  for (;;) {
    int c = getByte(s);
    if (c < 0) return -1;
    if (isWhite(c)) continue;
    if (c != '%') return c;
    for (;;) {
      c = getByte(s);
      if (c < 0) return -1;
      if (c == '\n' || c == 12) break;
      if (c == '\r') {
        c = getByte(s);
        if (c < 0) return -1;
        if (c != '\n') unread(s);
        break;
      }
    }
  }
}

PSType1_Object *readString(Lexer *lx) {
  EStream *s = lx->os->source;
  size_t depth = 1;
  for (;;) {
    int c = getByte(s);
    if (c < 0) return lx->fail();
    if (c == '(') depth++;
    else if (c == ')' && --depth == 0) break;
    else if (c == '\\') {
      c = getByte(s);
      if (c < 0) return lx->fail();
      switch (c) {
        case 'n': c = 10; break;
        case 'r': c = 13; break;
        case 't': c = 9; break;
        case 'b': c = 8; break;
        case 'f': c = 12; break;
        case '\n':
        case '\r': continue;
        default: break;
      }
    }
    if (!lx->push(c)) return nullptr;
  }
  return lx->done(PSType1_Object_createString(lx->os->buffer, lx->used));
}

int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// After "<" and its first non-white byte c.
PSType1_Object *readHexString(Lexer *lx, int c) {
  EStream *s = lx->os->source;
  int high = -1;
  for (;;) {
    if (c < 0) return lx->fail();
    if (c == '>') break;
    int v = hexValue(c);
    if (v < 0) {
      lx->os->error = Error_PSType1_Syntax;
      return nullptr;
    }
    if (high < 0) high = v;
    else {
      if (!lx->push(high * 16 + v)) return nullptr;
      high = -1;
    }
    c = firstNonWhiteSpace(s);
  }
  if (high >= 0 && !lx->push(high * 16)) return nullptr;
  return lx->done(PSType1_Object_createString(lx->os->buffer, lx->used));
}

// A literal or a name: bytes up to white space or a delimiter (left unread).
// A token that runs to the end of the data is not returned.
PSType1_Object *readName(Lexer *lx, bool literal) {
  EStream *s = lx->os->source;
  for (;;) {
    int c = getByte(s);
    if (c < 0) {
      lx->os->error = s->lastError;
      return nullptr;
    }
    if (isWhite(c) || isDelimiter(c)) {
      unread(s);
      break;
    }
    if (!lx->push(c)) return nullptr;
  }
  if (literal) return lx->done(PSType1_Object_createLiteral(lx->os->buffer, lx->used));
  return lx->done(PSType1_Object_createNameOrNumber(lx->os->buffer, lx->used));
}

PSType1_Object *nextObject(PSType1_ObjectStream *os) {
  if (os->error) return nullptr;
  EStream *s = os->source;
  Lexer lx = {os, 0};
  int c = firstNonWhiteSpace(s);
  if (c < 0) {
    os->error = s->lastError;
    return nullptr;
  }
  static const uint8_t kPunct[] = "<<>>[]{}";
  switch (c) {
    case '(': return readString(&lx);
    case ')': os->error = Error_PSType1_Syntax; return nullptr;
    case '<': {
      int d = getByte(s);
      if (d == '<') return lx.done(makeObject(PSType1_Object_Name, kPunct, 2));
      if (d < 0) return lx.fail();
      if (isWhite(d) || d == '%') {
        unread(s);
        d = firstNonWhiteSpace(s);
      }
      return readHexString(&lx, d);
    }
    case '>': {
      int d = getByte(s);
      if (d == '>') return lx.done(makeObject(PSType1_Object_Name, kPunct + 2, 2));
      os->error = d < 0 && s->lastError ? s->lastError : Error_PSType1_Syntax;
      return nullptr;
    }
    case '[':
    case ']':
    case '{':
    case '}': {
      uint8_t b = (uint8_t)c;
      return lx.done(makeObject(PSType1_Object_Name, &b, 1));
    }
    case '/': return readName(&lx, true);
    default:
      lx.push(c);
      if (os->error) return nullptr;
      return readName(&lx, false);
  }
}

int lastErrorOp(PSType1_ObjectStream *os) {
  int e = os->error;
  os->error = 0;
  return e;
}

void destroyOp(PSType1_ObjectStream *os) {
  Pal_Mem_free(os->buffer);
  Pal_Mem_free(os);
}

} // namespace

int PSType1_ObjectStream_createFromEStream(EStream *stream, PSType1_ObjectStream **objects) {
  *objects = nullptr;
  PSType1_ObjectStream *os = (PSType1_ObjectStream *)Pal_Mem_calloc(1, sizeof(PSType1_ObjectStream));
  if (os == nullptr) return Error_OutOfMemory;
  os->next = nextObject;
  os->lastError = lastErrorOp;
  os->destroy = destroyOp;
  os->source = stream;
  *objects = os;
  return 0;
}

PSType1_Object *PSType1_ObjectStream_next(PSType1_ObjectStream *objects) { return objects->next(objects); }

int PSType1_ObjectStream_lastError(PSType1_ObjectStream *objects) { return objects->lastError(objects); }

void PSType1_ObjectStream_destroy(PSType1_ObjectStream *objects) {
  if (objects) objects->destroy(objects);
}

PSType1_Object *PSType1_Object_createLiteral(const uint8_t *bytes, size_t length) {
  return makeObject(PSType1_Object_Literal, bytes, length);
}

PSType1_Object *PSType1_Object_createString(const uint8_t *bytes, size_t length) {
  return makeObject(PSType1_Object_String, bytes, length);
}

PSType1_Object *PSType1_Object_createNameOrNumber(const uint8_t *bytes, size_t length) {
  bool digits = length > 0;
  int64_t value = 0;
  for (size_t i = 0; i < length && digits; i++) {
    if (bytes[i] < '0' || bytes[i] > '9') digits = false;
    else if (value <= INT32_MAX) value = value * 10 + (bytes[i] - '0');
  }
  PSType1_Object *o = makeObject(digits ? PSType1_Object_Integer : PSType1_Object_Name, bytes, length);
  if (o && digits) o->value = value > INT32_MAX ? INT32_MAX : (int32_t)value;
  return o;
}

void PSType1_Object_destroy(PSType1_Object *object) {
  if (object == nullptr) return;
  Pal_Mem_free(object->bytes);
  Pal_Mem_free(object);
}

bool PSType1_Object_hasName(const PSType1_Object *object, const char *text) {
  size_t n = Pal_strlen(text);
  return object && object->length == n && Pal_memcmp(object->bytes, text, n) == 0;
}
