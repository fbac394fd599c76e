// Query strings: see url_qstring.h.
#include "libraries/files/url_qstring.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"

namespace {

// Turns query text into a linked list of decoded name/value pairs and back. Url_QString_decode
// moves the cursor through the text by calling Url_QString_decodeElement for a name and, after
// "=", for its value. Url_QString_encode measures each pair with encodedSize before writing it, so
// its buffer grows ahead of the encoder, which checks no bounds. Pairs own their strings, and
// Url_QString_NameValue_create takes over both arguments even when it fails.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII letters and digits only, whatever the locale. Other characters apart from the space get
// escaped, so "a-b" becomes "a%2Db".
bool plain(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// Exact output size with the NUL: an escaped byte takes three places instead of one, and a space
// stays at one. "a b&" gives 4 + 1 + 2 = 7, for "a+b%26" and its NUL.
size_t encodedSize(const char *in, size_t n) {
  size_t size = n + 1;
  for (size_t i = 0; i < n; i++)
    if (in[i] != ' ' && !plain((unsigned char)in[i])) size += 2;
  return size;
}

char *copyOf(const char *s) {
  size_t n = strlen(s);
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c != nullptr) memcpy(c, s, n + 1);
  return c;
}

} // namespace

// The output buffer needs up to n + 1 bytes. A "%" without two hexadecimal digits inside the n
// bytes is kept as it is, so "%zz" and a final "%4" come out unchanged.
void Url_QString_doDecoding_N(char *out, const char *in, size_t n) {
  if (out == nullptr || in == nullptr) return;
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    char c = in[i];
    if (c == '%' && i + 2 < n) {
      int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out[o++] = (char)(hi << 4 | lo);
        // Skipping the digits and the code below keeps an escaped plus sign: "%2B" gives 2 << 4 |
        // 11 = 43, which is "+", not a space.
        i += 2;
        continue;
      }
    }
    out[o++] = c == '+' ? ' ' : c;
  }
  out[o] = 0;
}

void Url_QString_doEncoding_N(char *out, const char *in, size_t n) {
  if (out == nullptr || in == nullptr) return;
  static const char kHex[] = "0123456789ABCDEF";
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    // Unsigned, so that bytes above 127 give an index from 0 to 15 in kHex; 0xE9 becomes "%E9".
    unsigned char c = (unsigned char)in[i];
    if (c == ' ') out[o++] = '+';
    else if (plain(c)) out[o++] = (char)c;
    else {
      out[o++] = '%';
      out[o++] = kHex[c >> 4];
      out[o++] = kHex[c & 15];
    }
  }
  out[o] = 0;
}

void Url_QString_create(const char *text, size_t length, Url_QString **qs) {
  *qs = nullptr;
  if (text == nullptr) return;
  size_t n = 0;
  while (n < length && text[n] != 0) n++;
  // The length is stored in 32 bits, so longer text is refused and *qs stays null.
  if (n > 0xFFFFFFFEu) return;
  Url_QString *q = (Url_QString *)Pal_Mem_malloc(sizeof *q);
  char *copy = (char *)Pal_Mem_malloc(n + 1);
  if (q == nullptr || copy == nullptr) {
    Pal_Mem_free(q);
    Pal_Mem_free(copy);
    return;
  }
  memcpy(copy, text, n);
  copy[n] = 0;
  q->length = (uint32_t)n;
  q->text = copy;
  q->cursor = 0;
  *qs = q;
}

void Url_QString_destroy(Url_QString *qs) {
  if (qs == nullptr) return;
  Pal_Mem_free(qs->text);
  Pal_Mem_free(qs);
}

char *Url_QString_decodeElement(Url_QString *qs, char *stop, int stopAtEquals) {
  *stop = 0;
  if (qs == nullptr) return nullptr;
  uint32_t start = qs->cursor, end = start;
  while (end < qs->length) {
    char c = qs->text[end];
    if (c == '&' || c == '?' || (stopAtEquals && c == '=')) break;
    // The two characters after "%" are passed over untested. This can carry end beyond the text,
    // hence the clamp after the loop.
    end += c == '%' ? 3 : 1;
  }
  if (end > qs->length) end = qs->length;
  uint32_t n = end > start ? end - start : 0;
  char *element = (char *)Pal_Mem_malloc((size_t)n + 1);
  if (element == nullptr) return nullptr;
  Url_QString_doDecoding_N(element, qs->text + start, n);
  // Shrink to the decoded size.
  size_t decoded = strlen(element);
  if (decoded < n) {
    // If shrinking fails, the larger block is still valid and is returned instead.
    char *shrunk = (char *)Pal_Mem_realloc(element, decoded + 1);
    if (shrunk != nullptr) element = shrunk;
  }
  // When the text runs out there is no stop character, so *stop gets the last character and the
  // cursor becomes the length. For "b" alone, *stop is "b" and the cursor 1.
  uint32_t e = qs->length == 0 ? 0 : (end < qs->length ? end : qs->length - 1);
  *stop = qs->text[e];
  qs->cursor = e + 1;
  return element;
}

char *Url_QString_encodeElement(const Url_QString_Element *element) {
  // The length is given, not measured, so zero bytes inside the element are encoded as "%00".
  if (element == nullptr || element->bytes == nullptr) return nullptr;
  char *out = (char *)Pal_Mem_malloc(encodedSize(element->bytes, element->length));
  if (out != nullptr) Url_QString_doEncoding_N(out, element->bytes, element->length);
  return out;
}

Url_QString_NameValue *Url_QString_NameValue_create(char *name, char *value) {
  Url_QString_NameValue *pair = nullptr;
  if (name != nullptr && name[0] != 0) pair = (Url_QString_NameValue *)Pal_Mem_malloc(sizeof *pair);
  if (pair == nullptr) {
    Pal_Mem_free(name);
    Pal_Mem_free(value);
    return nullptr;
  }
  pair->name = name;
  pair->value = value;
  pair->next = nullptr;
  return pair;
}

Url_QString_NameValue *Url_QString_NameValue_createConst(const char *name, const char *value) {
  if (name == nullptr || name[0] == 0) return nullptr;
  char *n = copyOf(name);
  char *v = value != nullptr ? copyOf(value) : nullptr;
  // A null value is legal and must be told apart from a failed copy of a real one.
  if (n == nullptr || (value != nullptr && v == nullptr)) {
    Pal_Mem_free(n);
    Pal_Mem_free(v);
    return nullptr;
  }
  return Url_QString_NameValue_create(n, v);
}

void Url_QString_NameValue_destroy(Url_QString_NameValue *list) {
  while (list != nullptr) {
    Url_QString_NameValue *next = list->next;
    Pal_Mem_free(list->name);
    Pal_Mem_free(list->value);
    Pal_Mem_free(list);
    list = next;
  }
}

// Starts from the beginning on each call, wherever the cursor was. "a=1&b" gives a with "1" and b
// with an empty value.
Url_QString_NameValue *Url_QString_decode(Url_QString *qs) {
  if (qs == nullptr) return nullptr;
  Url_QString_NameValue *head = nullptr, **tail = &head;
  qs->cursor = 0;
  while (qs->cursor < qs->length) {
    // Runs of separators make no empty pairs: "&&a=1" holds one pair.
    while (qs->cursor < qs->length &&
           (qs->text[qs->cursor] == '&' || qs->text[qs->cursor] == '=' || qs->text[qs->cursor] == '?'))
      qs->cursor++;
    if (qs->cursor >= qs->length) break;
    char stop = 0;
    char *name = Url_QString_decodeElement(qs, &stop, 1);
    if (name == nullptr) break;
    char *value = nullptr;
    // Only the first "=" separates, so "a=b=c" gives the value "b=c".
    if (stop == '=') value = Url_QString_decodeElement(qs, &stop, 0);
    if (value == nullptr) {
      value = (char *)Pal_Mem_malloc(1);
      if (value != nullptr) value[0] = 0;
    }
    Url_QString_NameValue *pair = value != nullptr ? Url_QString_NameValue_create(name, value) : nullptr;
    // Once called, Url_QString_NameValue_create owns the name, so it is freed here only when that
    // call was skipped.
    if (value == nullptr) Pal_Mem_free(name);
    if (pair == nullptr) break;
    *tail = pair;
    tail = &pair->next;
  }
  return head;
}

Url_QString *Url_QString_encode(const Url_QString_NameValue *list) {
  if (list == nullptr) return nullptr;
  char *buffer = nullptr;
  size_t capacity = 0, used = 0;
  for (const Url_QString_NameValue *p = list; p != nullptr; p = p->next) {
    if (p->name == nullptr || p->value == nullptr) {
      Pal_Mem_free(buffer);
      return nullptr;
    }
    // Without the NUL, as the next piece is written over it.
    size_t nameSize = encodedSize(p->name, strlen(p->name)) - 1;
    size_t valueSize = encodedSize(p->value, strlen(p->value)) - 1;
    size_t need = used + nameSize + 1 + valueSize + 1 + 1; // "=", "&" and room for the NUL
    if (need > capacity) {
      size_t grown = capacity == 0 ? 32 : capacity;
      if (capacity == 0 && need > 32) grown = 64;
      while (grown < need) grown *= 2;
      char *b = (char *)Pal_Mem_realloc(buffer, grown);
      if (b == nullptr) {
        // A failed realloc leaves the old buffer allocated, so it has to be freed here.
        Pal_Mem_free(buffer);
        return nullptr;
      }
      buffer = b;
      capacity = grown;
    }
    Url_QString_doEncoding_N(buffer + used, p->name, strlen(p->name));
    used += nameSize;
    buffer[used++] = '=';
    Url_QString_doEncoding_N(buffer + used, p->value, strlen(p->value));
    used += valueSize;
    buffer[used++] = '&';
  }
  // Replaces the "&" after the last pair with the NUL. For a and "b c" the buffer holds "a=b+c&",
  // used is 6 and the length becomes 5.
  buffer[used - 1] = 0;
  Url_QString *qs = (Url_QString *)Pal_Mem_malloc(sizeof *qs);
  if (qs == nullptr) {
    Pal_Mem_free(buffer);
    return nullptr;
  }
  qs->text = buffer;
  qs->length = (uint32_t)(used - 1);
  qs->cursor = 0;
  return qs;
}
