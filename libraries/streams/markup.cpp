#include "libraries/streams/markup.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

#include "libraries/streams/markup_colours.inc"

struct Ml_WriterElement {
  char *name;
  char **attributes;
  int startWritten;
};

namespace {

void freeElement(Ml_WriterElement *e) {
  Pal_Mem_free(e->name);
  if (e->attributes != nullptr) {
    for (char **a = e->attributes; *a != nullptr; a++) Pal_Mem_free(*a);
    Pal_Mem_free(e->attributes);
  }
}

const char *escapeOf(char c) {
  switch (c) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

int appendEscaped(Utf8buffer *b, const char *text) {
  for (const char *p = text; *p != '\0'; p++) {
    const char *e = escapeOf(*p);
    int error = e != nullptr ? Utf8buffer_append(b, e, Pal_strlen(e)) : Utf8buffer_append(b, p, 1);
    if (error != 0) return error;
  }
  return 0;
}

} // namespace

struct Ml_Writer {
  void *userData;
  Ml_WriterElement *elements;
  int count;
  int capacity;
  Ml_Writer_WriteFn write;
};

namespace {

// Builds a tag (any length) and hands it to the write function.
int writeTag(Ml_Writer *w, const Ml_WriterElement *e, int kind /* 0 open, 1 empty, 2 end */) {
  Utf8buffer b;
  Utf8buffer_initialise(&b, 256);
  int error = Utf8buffer_append(&b, kind == 2 ? "</" : "<", kind == 2 ? 2 : 1);
  if (error == 0) error = appendEscaped(&b, e->name);
  if (kind != 2 && e->attributes != nullptr) {
    for (char **a = e->attributes; error == 0 && a[0] != nullptr && a[1] != nullptr; a += 2) {
      error = Utf8buffer_append(&b, " ", 1);
      if (error == 0) error = appendEscaped(&b, a[0]);
      if (error == 0) error = Utf8buffer_append(&b, "=\"", 2);
      if (error == 0) error = appendEscaped(&b, a[1]);
      if (error == 0) error = Utf8buffer_append(&b, "\"", 1);
    }
  }
  if (error == 0) error = kind == 1 ? Utf8buffer_append(&b, "/>", 2) : Utf8buffer_append(&b, ">", 1);
  if (error == 0) error = w->write(w, b.data, b.length, w->userData);
  Utf8buffer_finalise(&b);
  return error;
}

} // namespace

int Ml_Writer_create(void *userData, Ml_Writer_WriteFn write, Ml_Writer **out) {
  if (write == nullptr || out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  Ml_Writer *w = (Ml_Writer *)Pal_Mem_calloc(1, sizeof *w);
  if (w == nullptr) return Error_OutOfMemory;
  w->userData = userData;
  w->write = write;
  *out = w;
  return 0;
}

int Ml_Writer_startElement(Ml_Writer *w, const char *name, const char **attributes) {
  if (w == nullptr || name == nullptr) return Error_MissingArgument;
  Ml_WriterElement e = {};
  e.name = Ustring_strdup(name);
  int error = e.name == nullptr ? Error_OutOfMemory : 0;
  size_t count = 0;
  while (attributes != nullptr && attributes[count] != nullptr) count++;
  if (error == 0 && attributes != nullptr) {
    e.attributes = (char **)Pal_Mem_calloc(count + 1, sizeof(char *));
    if (e.attributes == nullptr) error = Error_OutOfMemory;
    for (size_t i = 0; error == 0 && i < count; i++)
      if ((e.attributes[i] = Ustring_strdup(attributes[i])) == nullptr) error = Error_OutOfMemory;
  }
  if (error == 0 && w->count == w->capacity) {
    int capacity = w->capacity == 0 ? 8 : w->capacity * 2;
    Ml_WriterElement *grown =
        (Ml_WriterElement *)Pal_Mem_realloc(w->elements, (size_t)capacity * sizeof(Ml_WriterElement));
    if (grown == nullptr)
      error = Error_OutOfMemory;
    else {
      w->elements = grown;
      w->capacity = capacity;
    }
  }
  if (error == 0 && w->count > 0 && !w->elements[w->count - 1].startWritten) {
    error = writeTag(w, &w->elements[w->count - 1], 0);
    if (error == 0) w->elements[w->count - 1].startWritten = 1;
  }
  if (error != 0) {
    freeElement(&e);
    return error;
  }
  w->elements[w->count++] = e;
  return 0;
}

int Ml_Writer_endElement(Ml_Writer *w) {
  if (w == nullptr) return Error_MissingArgument;
  if (w->count == 0) return Error_NotFound;
  Ml_WriterElement e = w->elements[--w->count];
  int error = writeTag(w, &e, e.startWritten ? 2 : 1);
  freeElement(&e);
  return error;
}

void Ml_Writer_destroy(Ml_Writer *w) {
  if (w == nullptr) return;
  for (int i = 0; i < w->count; i++) freeElement(&w->elements[i]);
  Pal_Mem_free(w->elements);
  Pal_Mem_free(w);
}

size_t Ml_escape(const char *text, size_t length, char *out, size_t capacity) {
  size_t written = 0;
  for (size_t i = 0; i < length && text[i] != '\0'; i++) {
    const char *e = escapeOf(text[i]);
    size_t n = e != nullptr ? Pal_strlen(e) : 1;
    if (written + n > capacity) break;
    if (e != nullptr)
      memcpy(out + written, e, n);
    else
      out[written] = text[i];
    written += n;
  }
  return written;
}

/* ---- colours ------------------------------------------------------------ */

int Markup_getStandardColor(const uint16_t *name, size_t length, uint8_t out[4]) {
  if (name == nullptr || length == 0) return 0;
  uint16_t first = name[0];
  if (first >= 127 || !((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
    return 0;
  int lo = 0, hi = (int)(sizeof Markup_colors / sizeof Markup_colors[0]);
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    const Markup_Colour *c = &Markup_colors[mid];
    size_t over = length < c->nameLength ? length : c->nameLength;
    int cmp = ustrncasecmpchar(name, colourName + c->nameOffset, over);
    if (cmp == 0) cmp = length == c->nameLength ? 0 : (length < c->nameLength ? -1 : 1);
    if (cmp == 0) {
      memcpy(out, c->rgba, 4);
      return 1;
    }
    if (cmp < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return 0;
}

int Markup_getOneDigitColor(const uint16_t *unit) {
  int c = *unit & 0xFF;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

int Markup_getTwoDigitColor(const uint16_t *units) {
  return Markup_getOneDigitColor(units) * 16 + Markup_getOneDigitColor(units + 1);
}

static bool isHexDigit(uint16_t u) {
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

int Markup_getColor(const uint16_t *text, size_t length, uint8_t out[4]) {
  if (text != nullptr && Markup_getStandardColor(text, length, out)) return 1;
  out[0] = out[1] = out[2] = 0;
  out[3] = 255;
  if (text == nullptr || length == 0) return 0;
  if (text[0] == '#') {
    text++;
    length--;
  }
  if (length > 6) {
    if (length > 0 && isHexDigit(text[0])) text += length - 6;
    length = 6;
  }
  switch (length) {
    case 6:
      out[0] = (uint8_t)Markup_getTwoDigitColor(text);
      out[1] = (uint8_t)Markup_getTwoDigitColor(text + 2);
      out[2] = (uint8_t)Markup_getTwoDigitColor(text + 4);
      break;
    case 5:
      out[0] = (uint8_t)Markup_getTwoDigitColor(text);
      out[1] = (uint8_t)Markup_getTwoDigitColor(text + 2);
      out[2] = (uint8_t)(Markup_getOneDigitColor(text + 4) * 16);
      break;
    case 4:
      out[0] = (uint8_t)Markup_getTwoDigitColor(text);
      out[1] = (uint8_t)Markup_getTwoDigitColor(text + 2);
      break;
    default:
      break;
  }
  return 0;
}
