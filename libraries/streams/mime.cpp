#include "libraries/streams/mime.h"

#include <limits.h>
#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/memory/pal_mem.h"

static const char cb64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

enum { B64_PAD = 254, B64_NONE = 255 };

// 6-bit values of '+' (0x2B) to 'z' (0x7A); 254 for '=', 255 outside.
static const unsigned char cd64[80] = {
    62,  255, 255, 255, 63,  52,  53,  54,  55,  56,  57,  58,  59,  60,  61,  255,
    255, 255, 254, 255, 255, 255, 0,   1,   2,   3,   4,   5,   6,   7,   8,   9,
    10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,
    255, 255, 255, 255, 255, 255, 26,  27,  28,  29,  30,  31,  32,  33,  34,  35,
    36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,
};

static unsigned b64Value(unsigned char c) {
  if (c < 0x2B || c > 0x7A) return B64_NONE;
  return cd64[c - 0x2B];
}

static int isUpperHex(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

static unsigned hexValue(unsigned char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

void Mime_Base64_encodeblock(const unsigned char in[3], char out[4], unsigned count) {
  if (count == 0) count = 1;
  unsigned b0 = in[0];
  unsigned b1 = count > 1 ? in[1] : 0;
  unsigned b2 = count > 2 ? in[2] : 0;
  out[0] = cb64[b0 >> 2];
  out[1] = cb64[((b0 & 0x03) << 4) | (b1 >> 4)];
  out[2] = count > 1 ? cb64[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
  out[3] = count > 2 ? cb64[b2 & 0x3F] : '=';
}

char *Mime_Base64_encode(const unsigned char *data, unsigned length, int *outLength, int lineBreaks) {
  if (outLength != nullptr) *outLength = 0;
  // Room for lines of 76 characters with CR LF, and the NUL.
  size_t size = (size_t)26 * length / 19 + 78;
  if (size > (size_t)INT_MAX || (data == nullptr && length > 0)) return nullptr;
  char *text = (char *)Pal_Mem_malloc(size);
  if (text == nullptr) return nullptr;
  size_t o = 0;
  unsigned groups = 0;
  for (unsigned i = 0; i < length; i += 3) {
    unsigned char group[3] = {0, 0, 0};
    unsigned count = length - i < 3 ? length - i : 3;
    for (unsigned k = 0; k < count; k++) group[k] = data[i + k];
    Mime_Base64_encodeblock(group, text + o, count);
    o += 4;
    groups++;
    if (lineBreaks && (groups == 19 || i + 3 >= length)) {
      text[o++] = '\r';
      text[o++] = '\n';
      groups = 0;
    }
  }
  text[o] = '\0';
  if (outLength != nullptr) *outLength = (int)o;
  return text;
}

unsigned char *Mime_Base64_decode(const char *text, unsigned length, unsigned *outLength) {
  if (text == nullptr && length > 0) return nullptr;
  unsigned char *out = (unsigned char *)Pal_Mem_malloc((size_t)length + 2);
  if (out == nullptr) return nullptr;
  if (outLength != nullptr) *outLength = 0;
  size_t o = 0;
  unsigned i = 0;
  for (;;) {
    unsigned q[4];
    int got = 0, pads = 0;
    while (got < 4 && i < length) {
      unsigned char c = (unsigned char)text[i++];
      if (c == '\r' || c == '\n') continue;
      unsigned v;
      if (c == '=') {
        v = 0;
        pads++;
      } else {
        v = b64Value(c);
        if (v >= 64 || pads > 0) goto malformed;
      }
      q[got++] = v;
    }
    if (got == 0) break;
    if (got < 4 || pads == 4) goto malformed;
    out[o++] = (unsigned char)((q[0] << 2) | (q[1] >> 4));
    if (pads >= 2) break;
    out[o++] = (unsigned char)((q[1] << 4) | (q[2] >> 2));
    if (pads == 1) break;
    out[o++] = (unsigned char)((q[2] << 6) | q[3]);
  }
  if (outLength != nullptr) *outLength = (unsigned)o;
  return out;

malformed:
  Pal_Mem_free(out);
  return nullptr;
}

int Mime_Base64_filter(const char *in, unsigned inLength, unsigned char *out, unsigned outCapacity,
                       int *consumed, int *produced) {
  const unsigned char *p = (const unsigned char *)in;
  unsigned i = 0, o = 0;
  if (p == nullptr) inLength = 0;
  if (out == nullptr) outCapacity = 0;
  while (i < inLength && b64Value(p[i]) == B64_NONE) i++;
  while (o < outCapacity && i < inLength) {
    unsigned q[4];
    unsigned j = i;
    int got = 0;
    while (got < 4 && j < inLength) {
      unsigned v = b64Value(p[j++]);
      if (v != B64_NONE) q[got++] = v;
    }
    if (got < 4) break;
    unsigned char bytes[3];
    unsigned n = 1;
    bytes[0] = (unsigned char)(q[0] * 4 + q[1] / 16);
    if (q[2] != B64_PAD) {
      bytes[1] = (unsigned char)(q[1] * 16 + q[2] / 4);
      n = 2;
      if (q[3] != B64_PAD) {
        bytes[2] = (unsigned char)(q[2] * 64 + q[3]);
        n = 3;
      }
    }
    if (outCapacity - o < n) break;
    for (unsigned k = 0; k < n; k++) out[o++] = bytes[k];
    i = j;
    while (i < inLength && b64Value(p[i]) == B64_NONE) i++;
  }
  if (consumed != nullptr) *consumed = (int)i;
  if (produced != nullptr) *produced = (int)o;
  return 0;
}

int Mime_QuotedPrintable_filter(const char *in, unsigned inLength, unsigned char *out,
                                unsigned outCapacity, unsigned *consumed, int *produced) {
  const unsigned char *p = (const unsigned char *)in;
  unsigned i = 0, o = 0;
  if (p == nullptr) inLength = 0;
  if (out == nullptr) outCapacity = 0;
  while (i < inLength && o < outCapacity) {
    unsigned char c = p[i];
    if (c == '=') {
      unsigned j = i + 1;
      while (j < inLength && p[j] == '\r') j++;
      if (j == inLength) break; // escape incomplete: leave it
      unsigned char d1 = p[j];
      if (d1 == '\n') { // soft line break
        i = j + 1;
        continue;
      }
      if (!isUpperHex(d1)) { // stray '=': drop it, d1 is ordinary
        i = j;
        continue;
      }
      j++;
      while (j < inLength && p[j] == '\r') j++;
      if (j == inLength) break;
      unsigned char d2 = p[j];
      if (isUpperHex(d2)) {
        out[o++] = (unsigned char)(hexValue(d1) * 16 + hexValue(d2));
        i = j + 1;
      } else if (d2 == '\n') {
        i = j + 1;
      } else {
        if (outCapacity - o < 2) break;
        out[o++] = '=';
        out[o++] = d1;
        i = j;
      }
    } else if (c == ' ' || c == '\t') {
      unsigned j = i;
      while (j < inLength && (p[j] == ' ' || p[j] == '\t')) j++;
      unsigned k = j;
      while (k < inLength && p[k] == '\r') k++; // CR is dropped anyway
      if (k == inLength) break;                  // run may be trailing: wait
      if (p[k] == '\n') {
        i = k; // trailing white space: drop it, keep the LF
        continue;
      }
      while (i < j && o < outCapacity) out[o++] = p[i++];
    } else {
      if (c == '\n' || (c >= 0x1F && c <= 0x7E)) out[o++] = c;
      i++;
    }
  }
  if (consumed != nullptr) *consumed = i;
  if (produced != nullptr) *produced = (int)o;
  return 0;
}

unsigned char *Mime_QuotedPrintable_decode(const char *text, unsigned length, int *outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (text == nullptr) length = 0;
  size_t size = (size_t)length + 1;
  unsigned char *out = (unsigned char *)Pal_Mem_malloc(size);
  if (out == nullptr) return nullptr;
  const unsigned char *p = (const unsigned char *)text;
  size_t o = 0;
  unsigned i = 0;
  while (i < length) {
    unsigned char c = p[i];
    if (c == '\r' || c == '\n') {
      out[o++] = c;
      i++;
    } else if (c == ' ' || c == '\t') {
      size_t runStart = o;
      while (i < length && (p[i] == ' ' || p[i] == '\t')) out[o++] = p[i++];
      while (i < length && p[i] == '\r') i++;
      if (i < length && p[i] == '\n') {
        o = runStart; // trailing white space
        out[o++] = '\n';
        i++;
      }
    } else if (c == '=') {
      if (i + 2 >= length) {
        i++; // '=' in the last two positions
      } else if (isUpperHex(p[i + 1]) && isUpperHex(p[i + 2])) {
        out[o++] = (unsigned char)(hexValue(p[i + 1]) * 16 + hexValue(p[i + 2]));
        i += 3;
      } else if (p[i + 1] == '\r') {
        i += 3; // soft line break: '=', CR and its LF
        if (i + 1 < length && p[i] == '.' && p[i + 1] == '.') i++;
      } else {
        out[o++] = p[i + 1];
        i += 2;
      }
    } else {
      if (c >= 0x21 && c <= 0x7E) out[o++] = c;
      i++;
    }
  }
  if (size - o > 500) {
    unsigned char *smaller = (unsigned char *)Pal_Mem_realloc(out, o + 1);
    if (smaller != nullptr) out = smaller;
  }
  if (outLength != nullptr) *outLength = (int)o;
  return out;
}
