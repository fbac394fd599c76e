#include "libraries/streams/pdf_filters.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

enum { WindowSize = 1024, LzwTableSize = 4096, LzwStackSize = 4096 };

// The parts every decoder shares: the head, the source and the window.
struct FilterBase {
  EStream head;
  EStream *source;
  unsigned char window[WindowSize];
};

inline bool isWhite(int c) { return (Pal_ctype(c) & CType_Space) != 0; }

inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hands the decoded bytes out as the new window: the first byte is the
// result and the cursor stands after it. No bytes: -2 when the source
// paused, else -1.
int deliver(FilterBase *f, int n, bool paused) {
  if (n == 0) {
    f->head.cursor = f->head.end = f->window;
    return paused ? -2 : -1;
  }
  f->head.cursor = f->window + 1;
  f->head.end = f->window + n;
  return f->window[0];
}

// The source's error, recorded as ours when the data ended on one.
void takeSourceError(FilterBase *f) {
  if (f->source->lastError != 0 && f->head.lastError == 0) f->head.lastError = f->source->lastError;
}

int passMeta(EStream *stream, int key, void *inout) {
  return EStream_meta(((FilterBase *)stream)->source, key, inout);
}

void destroyFilter(EStream *stream) { Pal_Mem_free(stream); }

template <typename T> int create(EStream *source, EStream **out, int (*next)(EStream *), T **made) {
  if (out == nullptr) return 16;
  *out = nullptr;
  if (source == nullptr) return 16;
  T *f = (T *)Pal_Mem_calloc(1, sizeof(T));
  if (f == nullptr) return Error_OutOfMemory;
  f->base.source = source;
  f->base.head.nextAndFillBuf = next;
  f->base.head.seek = nullptr;
  f->base.head.length = 0;
  f->base.head.destroy = destroyFilter;
  f->base.head.meta = passMeta;
  f->base.head.cursor = f->base.head.end = f->base.window;
  *made = f;
  *out = &f->base.head;
  return 0;
}

/* ---- ASCIIHexDecode --------------------------------------------------------- */

struct HexFilter {
  FilterBase base;
  int ended;
  int firstDigit; // value of a pair's first digit read before a pause, or -1
};

int hexNext(EStream *stream) {
  HexFilter *f = (HexFilter *)stream;
  if (f->ended || stream->lastError != 0) return deliver(&f->base, 0, false);
  unsigned char *w = f->base.window;
  int n = 0;
  bool paused = false;
  while (n < WindowSize) {
    int c = EStream_getByte(f->base.source);
    if (c == -2) {
      paused = true;
      break;
    }
    if (c >= 0 && isWhite(c)) continue;
    int v = c < 0 ? -1 : hexValue(c);
    if (v < 0) { // '>', any other character, or the end of the source
      if (f->firstDigit >= 0) w[n++] = (unsigned char)(f->firstDigit << 4);
      f->firstDigit = -1;
      f->ended = 1;
      if (c == -1) takeSourceError(&f->base);
      break;
    }
    if (f->firstDigit < 0) {
      f->firstDigit = v;
    } else {
      w[n++] = (unsigned char)((f->firstDigit << 4) | v);
      f->firstDigit = -1;
    }
  }
  return deliver(&f->base, n, paused);
}

/* ---- ASCII85Decode ---------------------------------------------------------- */

struct Ascii85Filter {
  FilterBase base;
  int ended;
  unsigned char pending[4]; // decoded bytes that did not fit, in order
  int pendingStart, pendingCount;
  uint32_t group;           // the group being built
  int digits;               // its digit count
};

const uint32_t pow85[5] = {52200625u, 614125u, 7225u, 85u, 1u};

// Writes k bytes of word (most significant first) as far as the window has
// room; the rest become pending. Returns the new fill.
int emitWord(Ascii85Filter *f, int n, uint32_t word, int k) {
  for (int i = 0; i < k; i++) {
    unsigned char b = (unsigned char)(word >> (24 - 8 * i));
    if (n < WindowSize)
      f->base.window[n++] = b;
    else
      f->pending[f->pendingCount++] = b;
  }
  return n;
}

int ascii85Next(EStream *stream) {
  Ascii85Filter *f = (Ascii85Filter *)stream;
  if (stream->lastError != 0 && f->pendingCount == 0) return deliver(&f->base, 0, false);
  if (f->ended && f->pendingCount == 0) return deliver(&f->base, 0, false);
  int n = 0;
  while (f->pendingCount > 0 && n < WindowSize) {
    f->base.window[n++] = f->pending[f->pendingStart++];
    f->pendingCount--;
  }
  if (f->pendingCount == 0) f->pendingStart = 0;
  if (f->ended) return deliver(&f->base, n, false);

  bool paused = false;
  while (n < WindowSize && f->pendingCount == 0) {
    int c = EStream_getByte(f->base.source);
    if (c == -2) {
      paused = true;
      break;
    }
    if (c >= '!' && c <= 'u') {
      f->group += (uint32_t)(c - '!') * pow85[f->digits++];
      if (f->digits == 5) {
        n = emitWord(f, n, f->group, 4);
        f->group = 0;
        f->digits = 0;
      }
    } else if (c == 'z' && f->digits == 0) {
      n = emitWord(f, n, 0, 4);
    } else if (c >= 0 && c != '~' && isWhite(c)) {
      continue;
    } else if (c == '~' || c == -1) {
      // A partial group of k digits is completed with 'u' and gives k - 1
      // bytes; a lone digit gives none.
      int k = f->digits;
      if (k >= 2) {
        for (int i = k; i < 5; i++) f->group += 84u * pow85[i];
        n = emitWord(f, n, f->group, k - 1);
      }
      f->group = 0;
      f->digits = 0;
      f->ended = 1;
      if (c == -1) takeSourceError(&f->base);
      break;
    } else { // 'z' inside a group, or a character outside the alphabet
      stream->lastError = EStream_Error_BadAscii85;
      f->ended = 1;
      break;
    }
  }
  return deliver(&f->base, n, paused);
}

/* ---- LZWDecode ---------------------------------------------------------------- */

struct LzwFilter {
  FilterBase base;
  int ended;
  int earlyChange;
  int width;          // 9 .. 12
  int threshold;      // the width grows when the next code passes it
  int nextCode;       // 258 .. 4096
  uint32_t bits;      // filled from the most significant end
  int bitCount;
  int currentCode, previousCode;
  int firstByte;      // first byte of the previous code's string
  int afterClear;     // the next code is the first after a clear
  uint32_t table[LzwTableSize]; // last byte (low 8 bits), prefix code (bits 20 and up)
  unsigned char stack[LzwStackSize]; // a string's bytes, last byte at the bottom
  int stackCount;
};

// The state a clear code leaves: an empty table, 9-bit codes, and the next
// code a single byte. A stream starts in it too.
void lzwReset(LzwFilter *f) {
  f->width = 9;
  f->nextCode = 258;
  f->threshold = 511 - f->earlyChange;
  f->afterClear = 1;
}

// Pushes the string of code (below the next free code); returns its first
// byte, or -1 when the stack would overflow.
int lzwPushString(LzwFilter *f, int code) {
  while (code >= 256) {
    if (f->stackCount >= LzwStackSize) return -1;
    f->stack[f->stackCount++] = (unsigned char)(f->table[code] & 0xFF);
    code = (int)(f->table[code] >> 20);
  }
  if (f->stackCount >= LzwStackSize) return -1;
  f->stack[f->stackCount++] = (unsigned char)code;
  return code;
}

// Reads one code: 0 .. 4095, -1 at the end of the source, -2 on a pause
// (the bits read so far are kept).
int lzwReadCode(LzwFilter *f) {
  while (f->bitCount < f->width) {
    int c = EStream_getByte(f->base.source);
    if (c < 0) return c;
    f->bits |= (uint32_t)c << (24 - f->bitCount);
    f->bitCount += 8;
  }
  int code = (int)(f->bits >> (32 - f->width));
  f->bits <<= f->width;
  f->bitCount -= f->width;
  return code;
}

int lzwNext(EStream *stream) {
  LzwFilter *f = (LzwFilter *)stream;
  if (stream->lastError != 0 || f->ended) return deliver(&f->base, 0, false);
  unsigned char *w = f->base.window;
  int n = 0;
  bool paused = false;
  while (n < WindowSize) {
    if (f->stackCount > 0) {
      while (f->stackCount > 0 && n < WindowSize) w[n++] = f->stack[--f->stackCount];
      continue;
    }
    int code = lzwReadCode(f);
    if (code == -2) {
      paused = true;
      break;
    }
    if (code == -1) {
      f->ended = 1;
      takeSourceError(&f->base);
      break;
    }
    if (code == 257) {
      f->ended = 1;
      break;
    }
    if (code == 256) {
      lzwReset(f);
      continue;
    }
    if (f->afterClear) {
      if (code >= 258) {
        stream->lastError = EStream_Error_BadLzw;
        break;
      }
      f->afterClear = 0;
      f->previousCode = f->currentCode;
      f->currentCode = code;
      f->stack[f->stackCount++] = (unsigned char)code;
      f->firstByte = code;
      continue;
    }
    f->previousCode = f->currentCode;
    f->currentCode = code;
    if (f->nextCode >= LzwTableSize || code > f->nextCode) {
      stream->lastError = EStream_Error_BadLzw;
      break;
    }
    int first;
    if (code < f->nextCode) {
      first = lzwPushString(f, code);
    } else { // the code being defined: previous string plus its first byte
      f->stack[f->stackCount++] = (unsigned char)f->firstByte;
      first = lzwPushString(f, f->previousCode);
    }
    if (first < 0) {
      stream->lastError = EStream_Error_BadLzw;
      break;
    }
    f->firstByte = first;
    f->table[f->nextCode] = (uint32_t)first | ((uint32_t)f->previousCode << 20);
    f->nextCode++;
    if (f->nextCode > f->threshold && f->width < 12) {
      f->width++;
      f->threshold = (1 << f->width) - 1 - f->earlyChange;
    }
  }
  return deliver(&f->base, n, paused);
}

/* ---- RunLengthDecode -------------------------------------------------------- */

enum { RunNone, RunCopy, RunRepeat, RunAwaitByte };

struct RleFilter {
  FilterBase base;
  int kind;            // RunNone, RunCopy, RunRepeat, or RunAwaitByte (repeat byte unread)
  unsigned char byte;  // the byte to repeat
  int left;            // bytes left in the run
};

int rleNext(EStream *stream) {
  RleFilter *f = (RleFilter *)stream;
  if (stream->lastError != 0) return deliver(&f->base, 0, false);
  EStream *src = f->base.source;
  unsigned char *w = f->base.window;
  int n = 0;
  bool paused = false, ended = false;
  while (n < WindowSize && !ended) {
    if (f->kind == RunNone) {
      int length = EStream_getByte(src);
      if (length == -2) {
        paused = true;
        break;
      }
      if (length == -1 || length == 128) {
        ended = true;
        break;
      }
      if (length < 128) {
        f->kind = RunCopy;
        f->left = length + 1;
      } else {
        f->kind = RunAwaitByte;
        f->left = 257 - length;
      }
    }
    if (f->kind == RunAwaitByte) {
      int b = EStream_getByte(src);
      if (b == -2) {
        paused = true;
        break;
      }
      if (b == -1) {
        ended = true;
        break;
      }
      f->byte = (unsigned char)b;
      f->kind = RunRepeat;
    }
    if (f->kind == RunRepeat) {
      int take = WindowSize - n < f->left ? WindowSize - n : f->left;
      memset(w + n, f->byte, (size_t)take);
      n += take;
      f->left -= take;
    } else {
      int available = (int)(src->end - src->cursor);
      if (available == 0) available = EStream_fillBuffer(src, 0);
      if (available <= 0) {
        ended = true;
        break;
      }
      int take = f->left;
      if (take > WindowSize - n) take = WindowSize - n;
      if (take > available) take = available;
      memcpy(w + n, src->cursor, (size_t)take);
      src->cursor += take;
      n += take;
      f->left -= take;
    }
    if (f->left == 0) f->kind = RunNone;
  }
  if (ended) {
    f->kind = RunNone;
    f->left = 0;
    stream->lastError = src->lastError != 0 ? src->lastError : EStream_Error_RunLengthEnded;
  }
  return deliver(&f->base, n, paused);
}

} // namespace

int EStream_createASCIIHexDecode(EStream *source, EStream **out) {
  HexFilter *f;
  int r = create(source, out, hexNext, &f);
  if (r == 0) f->firstDigit = -1;
  return r;
}

int EStream_createASCII85Decode(EStream *source, EStream **out) {
  Ascii85Filter *f;
  return create(source, out, ascii85Next, &f);
}

int EStream_createLZWDecode(EStream *source, EStream **out, int earlyChange) {
  LzwFilter *f;
  int r = create(source, out, lzwNext, &f);
  if (r != 0) return r;
  f->earlyChange = earlyChange ? 1 : 0;
  lzwReset(f);
  return 0;
}

int EStream_createRLEDecode(EStream *source, EStream **out) {
  RleFilter *f;
  return create(source, out, rleNext, &f);
}
