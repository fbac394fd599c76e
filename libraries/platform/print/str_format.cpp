// The formatting engine and its front ends: fixed buffer, counting, caller's
// sink and debug output; and the list of custom conversions.
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/print/str_format.h"

#include <string.h>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// --- Output --------------------------------------------------------------------

// Writes n bytes of s, or n copies of fill when s is null; false when a
// flush stopped formatting.
bool putSpan(Str_FormatOutput *out, const char *s, char fill, size_t n) {
  // The flush comes only when another byte needs room, so a buffer filled exactly to its end stays
  // unflushed. Front ends must deal with what is still buffered after formatting.
  while (n > 0) {
    if (out->cur >= out->end) {
      if (out->flush(out) != 0) return false;
      continue;
    }
    size_t room = (size_t)(out->end - out->cur);
    // A span larger than the room left is written in pieces: 30 bytes into an empty 20-byte buffer
    // go out as 20, a flush, then 10.
    size_t k = n < room ? n : room;
    if (s != nullptr) {
      memcpy(out->cur, s, k);
      s += k;
    } else {
      memset(out->cur, fill, k);
    }
    out->cur += k;
    n -= k;
  }
  return true;
}

inline bool put(Str_FormatOutput *out, const char *s, size_t n) { return putSpan(out, s, 0, n); }
inline bool putRepeat(Str_FormatOutput *out, char c, size_t n) { return putSpan(out, nullptr, c, n); }

// The fixed-buffer flush: the buffer is full, formatting ends.
int str_flush_real(Str_FormatOutput *) { return -1; }

// The counting flush: rewinds the scratch buffer.
int str_flush_fake(Str_FormatOutput *out) {
  // The text is dropped; the result comes from the total kept by str_vformat, not from the buffer.
  out->cur = out->start;
  return 0;
}

// The forwarding flush: hands the buffer to the caller's sink. A sink that
// leaves no room would make the engine write past its end: that stops
// formatting instead.
int str_flush_user(Str_FormatOutput *out) {
  // The sink sees how far the buffer is filled and may answer with the same space emptied or with
  // another buffer; both pointers are read back afterwards.
  Ustring_FormatSink *sink = out->sink;
  sink->cur = out->cur;
  sink->end = out->end;
  sink->flush(sink);
  out->cur = sink->cur;
  out->end = sink->end;
  return out->cur != nullptr && out->cur < out->end ? 0 : -1;
}

// The debug flush: terminates and writes what is buffered (511 at most).
int str_flush_debug(Str_FormatOutput *out) {
  *out->cur = 0;
  // For debug output the sink field holds a stream number, not a pointer, and must not be
  // dereferenced. Streams other than 0 to 2 drop their text.
  int stream = (int)(intptr_t)out->sink;
  if (stream >= 0 && stream <= 2) Pal_Debug_puts(out->start);
  out->cur = out->start;
  return 0;
}

// --- Custom conversions ------------------------------------------------------

// The conversions are process code shared by every engine of the process:
// each engine binds the letters it needs as it starts and unbinds them as it
// stops. An entry counts the engines that bound it, so that one engine's stop
// never takes a conversion away from another that is still running.
struct HandlerEntry {
  // Stored as signed char and compared after the same cast, so letters above 127 match whether
  // plain char is signed or not.
  signed char letter;
  Ustring_FormatHandler handler;
  int bindings;
};

// The entries array is grown by one for each new letter, with no spare capacity recorded. The list
// is created by the first binding and released with the last, so an existing list is not left
// empty.
struct HandlerList {
  HandlerEntry *entries;
  int count;
};

HandlerList *gHandlers = nullptr;

// The pointer returned goes into the entries array and is good only until a binding is added or
// removed, as both may move entries.
HandlerEntry *findEntry(char letter) {
  HandlerList *list = gHandlers;
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->count; i++)
    if (list->entries[i].letter == (signed char)letter) return &list->entries[i];
  return nullptr;
}

Ustring_FormatHandler findHandler(char letter) {
  HandlerEntry *e = findEntry(letter);
  return e != nullptr ? e->handler : nullptr;
}

// --- Conversions ---------------------------------------------------------------

enum {
  F_Left = 1,
  F_Plus = 2,
  F_Space = 4,
  F_Alt = 8,
  F_Zero = 16,
};

enum { Size_None, Size_Q, Size_H };

// Digits of v in the given base into the end of buf; returns the start.
char *digitsOf(uint64_t v, unsigned base, const char *set, char *bufEnd) {
  char *p = bufEnd;
  if (base == 10) {
    // Constant divisors, in 32 bits once the value fits.
    while (v > 0xFFFFFFFFu) {
      *--p = (char)('0' + v % 10);
      // Peels off digits until the rest fits 32 bits. The remainder can't be 0 when the loop ends,
      // since v was above 0xFFFFFFFF before the last division, so the second loop adds no false
      // leading zero.
      v /= 10;
    }
    uint32_t w = (uint32_t)v;
    do {
      *--p = (char)('0' + w % 10);
      w /= 10;
    } while (w != 0);
    return p;
  }
  // Bases other than 10 are handled by mask and shift, which holds only for 16 and 8, the two that
  // callers pass. 255 in base 16 gives 15 twice, "ff"; a value of 0 still yields one digit.
  unsigned shift = base == 16 ? 4 : 3;
  do {
    *--p = set[v & (base - 1)];
    v >>= shift;
  } while (v != 0);
  return p;
}

// What one conversion produced, assembled into the field by emit().
struct Field {
  char prefix;        // sign or blank, or 0
  const char *alt;    // "0x", "0X" or "0", after the prefix
  size_t altLen;
  size_t zeros;       // precision zeros before the text
  const char *text;
  size_t len;
};

bool emit(Str_FormatOutput *out, const Field &f, int flags, int width, bool zeroPad) {
  size_t total = (f.prefix ? 1 : 0) + f.altLen + f.zeros + f.len;
  // Padding is only what the width exceeds the parts by; a field longer than its width is never
  // cut.
  size_t pad = width > 0 && (size_t)width > total ? (size_t)width - total : 0;
  bool left = flags & F_Left;
  if (!left && pad > 0) {
    // The sign has to come before the zeros: "%08d" of -42 has 3 characters and 5 of padding,
    // written as "-", "00000", "42". Blanks go before the sign instead.
    if (zeroPad && f.prefix) {
      if (!put(out, &f.prefix, 1) || !putRepeat(out, '0', pad)) return false;
    } else {
      if (!putRepeat(out, zeroPad ? '0' : ' ', pad)) return false;
      if (f.prefix && !put(out, &f.prefix, 1)) return false;
    }
  } else if (f.prefix && !put(out, &f.prefix, 1)) {
    return false;
  }
  if (!put(out, f.alt, f.altLen) || !putRepeat(out, '0', f.zeros) || !put(out, f.text, f.len)) return false;
  // Left adjustment pads with blanks whatever the '0' flag says.
  if (left && pad > 0 && !putRepeat(out, ' ', pad)) return false;
  return true;
}

// %S: code points of a 16-bit string, below 255 as bytes, others as '?',
// up to the terminator or `limit` code points (limit < 0: none).
char *narrow16(const uint16_t *s, int limit) {
  // The first pass only counts, so the allocation fits exactly. A surrogate pair counts as one,
  // and reading p[1] is allowed because p[0] is not the terminator.
  size_t count = 0;
  for (const uint16_t *p = s; *p && (limit < 0 || count < (size_t)limit); count++)
    p += (*p >= 0xD800 && *p <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) ? 2 : 1;
  // The caller owns the result and releases it with Pal_Mem_free.
  char *r = (char *)Pal_Mem_malloc(count + 1);
  if (r == nullptr) return nullptr;
  const uint16_t *p = s;
  for (size_t i = 0; i < count; i++) {
    uint32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      c = 0x10000;  // any supplementary code point prints as '?'
      p += 2;
    } else {
      p += 1;
    }
    r[i] = c < 255 ? (char)c : '?';
  }
  r[count] = 0;
  return r;
}

}  // namespace

// Returns the number of characters the format produces, or -1 as soon as a flush refuses more. It
// writes no terminator and leaves the last buffered text in out; both are up to the front end.
int str_vformat(Str_FormatOutput *out, const char *format, va_list args) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  static const char kNull[] = "(NULL)";
  long long total = 0;  // characters produced, flushed ones included

  // Used for literal text only; converted fields are added to total separately, with their
  // padding, just before emit().
  auto write = [&](const char *s, size_t n) -> bool {
    total += (long long)n;
    return put(out, s, n);
  };

  const char *f = format;
  while (*f) {
    if (*f != '%') {
      const char *start = f;
      while (*f && *f != '%') f++;
      if (!write(start, (size_t)(f - start))) return -1;
      continue;
    }
    f++;
    if (*f == 0) break;  // a '%' at the end prints nothing

    // A precision of -1 means none was given, which differs from 0: "%.0s" prints no characters,
    // "%s" the whole text.
    int flags = 0, width = 0, precision = -1, size = Size_None;
    for (;; f++) {
      if (*f == '-') flags |= F_Left;
      else if (*f == '+') flags |= F_Plus;
      else if (*f == ' ') flags |= F_Space;
      else if (*f == '#') flags |= F_Alt;
      else if (*f == '0') flags |= F_Zero;
      else break;
    }
    if (*f == '*') {
      width = va_arg(args, int);
      if (width < 0) {
        flags |= F_Left;
        // A negative "*" width asks for left adjustment, so -5 acts as "-5". The most negative int
        // has no positive counterpart and becomes the largest int.
        width = width == -2147483647 - 1 ? 2147483647 : -width;
      }
      f++;
    } else {
      while (*f >= '0' && *f <= '9') {
        // Further digits are skipped once the value has nine, which keeps the int from
        // overflowing.
        if (width < 100000000) width = width * 10 + (*f - '0');
        f++;
      }
    }
    if (*f == '.') {
      f++;
      precision = 0;
      if (*f == '*') {
        precision = va_arg(args, int);
        // A negative "*" precision counts as 0, not as absent, so "%.*s" with -1 prints no
        // characters.
        if (precision < 0) precision = 0;
        f++;
      } else {
        while (*f >= '0' && *f <= '9') {
          if (precision < 100000000) precision = precision * 10 + (*f - '0');
          f++;
        }
      }
    }
    // At most one size letter is read. An "l" is passed over and leaves the size as it was.
    if (*f == 'q') {
      size = Size_Q;
      f++;
    } else if (*f == 'l') {
      f++;
    } else if (*f == 'h') {
      size = Size_H;
      f++;
    }
    char conv = *f;
    // A format that ends inside a conversion stops here; nothing is printed for it and no value
    // argument is taken.
    if (conv == 0) break;
    f++;

    // Integer digits are built backwards from workEnd, while characters and floating text start at
    // work. The buffer lives for one conversion, so emit() must run before the next.
    char work[STR_FLOAT_BUFFER];
    char *workEnd = work + sizeof work;
    Field field = {0, "", 0, 0, "", 0};
    bool zeroPad = (flags & F_Zero) != 0;
    // Set only by conversions that allocate their text; freed after emit(), null being allowed
    // there.
    char *temporary = nullptr;

    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v;
        if (size == Size_Q) v = va_arg(args, int64_t);
        else if (size == Size_H) v = (int16_t)va_arg(args, int);
        else v = va_arg(args, int);
        // Negating as unsigned is defined even for the most negative 64-bit value, whose magnitude
        // no int64_t can hold.
        uint64_t m = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
        field.text = digitsOf(m, 10, kLower, workEnd);
        field.len = (size_t)(workEnd - field.text);
        // Precision is a minimum number of digits: "%.5d" of 42 adds three zeros for "00042". The
        // sign is not counted among them.
        if (precision >= 0 && (size_t)precision > field.len) field.zeros = (size_t)precision - field.len;
        if (v < 0) field.prefix = '-';
        else if (flags & F_Plus) field.prefix = '+';
        else if (flags & F_Space) field.prefix = ' ';
        break;
      }
      case 'u':
      case 'o':
      case 'x':
      case 'X': {
        uint64_t v;
        if (size == Size_Q) v = va_arg(args, uint64_t);
        else if (size == Size_H) v = (uint16_t)va_arg(args, unsigned);
        else v = va_arg(args, unsigned);
        unsigned base = conv == 'u' ? 10 : conv == 'o' ? 8 : 16;
        field.text = digitsOf(v, base, conv == 'X' ? kUpper : kLower, workEnd);
        field.len = (size_t)(workEnd - field.text);
        if (precision >= 0 && (size_t)precision > field.len) field.zeros = (size_t)precision - field.len;
        if (flags & F_Alt) {
          // The octal "0" is added only where no zero leads already: 8 gives "010" with "#", while
          // 0 stays "0" and precision zeros make it needless.
          if (conv == 'o' && field.zeros == 0 && field.text[0] != '0') {
            field.alt = "0";
            field.altLen = 1;
          } else if ((conv == 'x' || conv == 'X') && v != 0) {
            field.alt = conv == 'x' ? "0x" : "0X";
            field.altLen = 2;
          }
        }
        break;
      }
      case 'p': {
        uintptr_t v = (uintptr_t)va_arg(args, void *);
        field.text = digitsOf(v, 16, kLower, workEnd);
        field.len = (size_t)(workEnd - field.text);
        zeroPad = false;
        break;
      }
      case 'c':
        work[0] = (char)va_arg(args, int);
        field.text = work;
        field.len = 1;
        zeroPad = false;
        break;
      case 'C': {
        unsigned u = (uint16_t)va_arg(args, unsigned);
        work[0] = u <= 255 ? (char)u : '?';
        field.text = work;
        field.len = 1;
        zeroPad = false;
        break;
      }
      case 's': {
        const char *s = va_arg(args, const char *);
        zeroPad = false;
        if (s == nullptr) {
          field.text = kNull;
          field.len = sizeof kNull - 1;
        } else {
          // The precision is tested before the byte is read, so text without a terminator may be
          // passed if it holds at least that many bytes.
          size_t n = 0;
          while ((precision < 0 || n < (size_t)precision) && s[n]) n++;
          field.text = s;
          field.len = n;
        }
        break;
      }
      case 'S': {
        const uint16_t *s = va_arg(args, const uint16_t *);
        zeroPad = false;
        if (s == nullptr) {
          field.text = kNull;
          field.len = sizeof kNull - 1;
        } else if ((temporary = narrow16(s, precision)) == nullptr) {
          field.text = "(*error*)";
          field.len = 9;
        } else {
          field.text = temporary;
          field.len = Pal_strlen(temporary);
        }
        break;
      }
      case 'e':
      case 'E':
      case 'f':
      case 'g':
      case 'G': {
        double v = va_arg(args, double);
        int negative = 0;
        // The sign is reported through negative and not as part of the text, so emit() can put
        // zero padding between sign and digits.
        field.len = (size_t)str_format_float(work, v, conv, precision, flags & F_Alt, &negative);
        field.text = work;
        if (negative) field.prefix = '-';
        else if (flags & F_Plus) field.prefix = '+';
        else if (flags & F_Space) field.prefix = ' ';
        // v != v holds only for nan. For an infinity v - v is nan, which differs from 0, while a
        // finite value gives exactly 0.
        if (v != v || v - v != 0) zeroPad = false;  // inf and nan pad with blanks
        break;
      }
      case 'n': {
        void *p = va_arg(args, void *);
        if (p != nullptr) {
          // Stores the characters produced so far, including those a flush has already taken away.
          // The continue below skips emit(), as there is no field to write.
          if (size == Size_Q) *(int64_t *)p = total;
          else if (size == Size_H) *(int16_t *)p = (int16_t)total;
          else *(int *)p = (int)total;
        }
        continue;
      }
      case '%':
        field.text = "%";
        field.len = 1;
        zeroPad = false;
        break;
      default: {
        // Bound letters are looked up only after the built-in ones, so a handler for a letter such
        // as "d" would never be called.
        Ustring_FormatHandler h = findHandler(conv);
        zeroPad = false;
        if (h != nullptr) {
          // The handler receives one pointer argument and hands over its result, which is released
          // with Pal_Mem_free and so must come from that allocator.
          temporary = h(va_arg(args, void *));
          if (temporary == nullptr) {
            field.text = kNull;
            field.len = sizeof kNull - 1;
          } else {
            size_t n = 0;
            while ((precision < 0 || n < (size_t)precision) && temporary[n]) n++;
            field.text = temporary;
            field.len = n;
          }
        } else {
          // An unknown letter prints as itself behind a "%", still padded to the width. It takes
          // no value argument, so later conversions read the argument meant for it.
          work[0] = '%';
          work[1] = conv;
          field.text = work;
          field.len = 2;
        }
        break;
      }
    }

    size_t fieldLen = (field.prefix ? 1 : 0) + field.altLen + field.zeros + field.len;
    // Counts the padded field by the same sum as emit(): 3 characters in a width of 8 add 8.
    total += (long long)(width > 0 && (size_t)width > fieldLen ? (size_t)width : fieldLen);
    bool ok = emit(out, field, flags, width, zeroPad);
    // Freed before the result is looked at, so that a stopped output does not leak the temporary.
    Pal_Mem_free(temporary);
    if (!ok) return -1;
  }
  return total > 2147483647 ? 2147483647 : (int)total;
}

// --- Fixed buffer and counting ------------------------------------------------

int str_format_va(char *buf, size_t n, const char *format, va_list args) {
  // With a size of 0 nothing is formatted or written. To count, a caller passes a null buf
  // together with a nonzero n.
  if (n == 0) return 0;
  if (buf == nullptr) {
    char scratch[20];
    // The scratch size does not affect the count; it only sets how often the buffer is rewound.
    Str_FormatOutput out = {scratch, scratch + sizeof scratch, str_flush_fake, scratch, nullptr};
    return str_vformat(&out, format, args);
  }
  // The end lies one byte early to keep room for the terminator. With n 1 the first character
  // already stops formatting, leaving an empty string.
  Str_FormatOutput out = {buf, buf + n - 1, str_flush_real, buf, nullptr};
  int r = str_vformat(&out, format, args);
  *out.cur = 0;
  // A result of n means the text was cut: "hello" into 4 bytes stores "hel" and returns 4, whereas
  // "hel" fits and returns 3. The full length is not reported.
  if (r < 0) return n > 2147483647 ? 2147483647 : (int)n;
  return r;
}

int str_format(char *buf, size_t n, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = str_format_va(buf, n, format, ap);
  va_end(ap);
  return r;
}

int uvsnprintfchar(char *buf, size_t n, const char *format, va_list args) {
  return str_format_va(buf, n, format, args);
}

int usnprintfchar(char *buf, size_t n, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = str_format_va(buf, n, format, ap);
  va_end(ap);
  return r;
}

// --- Caller's sink --------------------------------------------------------------

int Ustring_vFormatString(Ustring_FormatSink *sink, const char *format, va_list args) {
  // Formatting writes straight into the sink's own buffer. No flush is made at the end; the
  // updated cur tells the caller how much text is still waiting there.
  Str_FormatOutput out = {sink->cur, sink->end, str_flush_user, sink->cur, sink};
  int r = str_vformat(&out, format, args);
  sink->cur = out.cur;
  sink->end = out.end;
  return r;
}

int Ustring_formatString(Ustring_FormatSink *sink, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = Ustring_vFormatString(sink, format, ap);
  va_end(ap);
  return r;
}

// --- Debug output -----------------------------------------------------------------

int uvfprintfchar(int stream, const char *format, va_list args) {
  char buffer[512];
  // The last byte is held back because str_flush_debug writes a terminator at cur, which may equal
  // end.
  Str_FormatOutput out = {buffer, buffer + sizeof buffer - 1, str_flush_debug, buffer,
                          (Ustring_FormatSink *)(intptr_t)stream};
  int r = str_vformat(&out, format, args);
  // Sends the remaining piece, which may be a completely full buffer. Output of 600 characters
  // reaches the sink as 511 and then 89.
  if (out.cur != buffer) str_flush_debug(&out);
  return r;
}

int ufprintfchar(int stream, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = uvfprintfchar(stream, format, ap);
  va_end(ap);
  return r;
}

int uvprintfchar(const char *format, va_list args) { return uvfprintfchar(0, format, args); }

int uprintfchar(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = uvfprintfchar(0, format, ap);
  va_end(ap);
  return r;
}

// --- Custom conversion list ---------------------------------------------------------

int str_format_addhandler(char letter, Ustring_FormatHandler handler) {
  HandlerEntry *bound = findEntry(letter);
  if (bound != nullptr) {
    // A letter has one meaning for the whole process: a different handler is refused with 0, while
    // the same one only raises the count and needs one more removal.
    if (bound->handler != handler) return 0;
    bound->bindings++;
    return 1;
  }
  if (gHandlers == nullptr) {
    HandlerList *list = (HandlerList *)Pal_Mem_calloc(1, sizeof *list);
    if (list == nullptr) return 0;
    gHandlers = list;
  }
  HandlerEntry *grown =
      (HandlerEntry *)Pal_Mem_realloc(gHandlers->entries, sizeof(HandlerEntry) * (size_t)(gHandlers->count + 1));
  // The old array survives a failed realloc, so existing bindings stay usable. A list created just
  // above has no entries and is released again.
  if (grown == nullptr) {
    if (gHandlers->count == 0) {
      Pal_Mem_free(gHandlers);
      gHandlers = nullptr;
    }
    return 0;
  }
  // The new entry starts with one binding. The old array may be gone after the realloc, so entries
  // is switched to grown at once.
  grown[gHandlers->count++] = {(signed char)letter, handler, 1};
  gHandlers->entries = grown;
  return 1;
}

void str_format_removehandler(char letter, Ustring_FormatHandler handler) {
  HandlerList *list = gHandlers;
  if (list == nullptr) return;
  for (int i = 0; i < list->count; i++) {
    // Letter and handler must both match, so an engine whose binding was refused can't remove the
    // other handler.
    if (list->entries[i].letter != (signed char)letter || list->entries[i].handler != handler) continue;
    if (--list->entries[i].bindings > 0) return; // another engine still uses it
    // Closes the gap: removing entry 0 of 3 moves two entries down. The block keeps its size until
    // the next binding reallocates it.
    memmove(list->entries + i, list->entries + i + 1, sizeof(HandlerEntry) * (size_t)(list->count - i - 1));
    // The last entry takes the list with it, so lookups are back to the null test alone.
    if (--list->count == 0) {
      Pal_Mem_free(list->entries);
      Pal_Mem_free(list);
      gHandlers = nullptr;
    }
    return;
  }
}

int Ustring_addFormatHandler(char letter, Ustring_FormatHandler handler) {
  return str_format_addhandler(letter, handler) != 0 ? 1 : 0;
}

void Ustring_removeFormatHandler(char letter, Ustring_FormatHandler handler) {
  str_format_removehandler(letter, handler);
}

// Drops the whole list whatever its binding counts say, so it has to run before an engine binds
// its letters; the next binding builds a new list.
int str_format_coldInitialise(void) {
  if (gHandlers != nullptr) {
    Pal_Mem_free(gHandlers->entries);
    Pal_Mem_free(gHandlers);
    gHandlers = nullptr;
  }
  return 0;
}
