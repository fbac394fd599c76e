// Formatted scanning over a bounded view of the input string.
#include "libraries/platform/print/pal_scan.h"

#include <stdarg.h>
#include <stdint.h>
#include <string.h>

#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/print/str_format.h"

namespace {

// Longest number text collected for one conversion; the buffer in Pal_sscanf has one byte more for
// the terminator.
constexpr size_t kNumberWidth = 512;

inline bool isSpace(char c) { return (Pal_ctype(c) & CType_Space) != 0; }

// The input with its length measured once, and the read position that "%n" reports. peek() does no
// bounds test, so done() must be asked first.
struct Input {
  const char *text;
  size_t len;
  size_t pos;
  bool done() const { return pos >= len; }
  char peek() const { return text[pos]; }
  void skipSpace() {
    while (pos < len && isSpace(text[pos])) pos++;
  }
};

// Collects an integer of the given base (0: by prefix) into buf, at most
// width characters. Returns the number of characters collected, 0 when no
// digit was seen (nothing consumed then); *base becomes the base found.
size_t collectInteger(Input &in, size_t width, int *base, char *buf) {
  // basefix turns base 0 into 10 at the first non-zero digit.
  static const int basefix[17] = {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // State of the scan: a sign may still come, no digit yet (or none since "0x"), the "0" just read
  // may open a prefix, and only zeros so far.
  enum { SignOk = 1, NoDigits = 2, PrefixOk = 4, NoNonZero = 8 };
  int flags = SignOk | NoDigits | NoNonZero;
  int b = *base;
  size_t n = 0;
  while (n < width && !in.done()) {
    char c = in.peek();
    bool accept = false;
    if (c == '0') {
      if (b == 0) {
        // With base 0 a leading "0" means octal for now; an "x" straight after it turns the base
        // into 16.
        b = 8;
        flags |= PrefixOk;
      }
      // For an explicit base 16 the first "0" may also begin "0x", which is then collected along
      // with the digits.
      if (b == 16 && (flags & NoDigits)) flags |= PrefixOk;
      if (flags & NoNonZero)
        flags &= ~(SignOk | NoDigits);
      else
        flags &= ~(SignOk | PrefixOk | NoDigits);
      accept = true;
    } else if (c >= '1' && c <= '7') {
      b = basefix[b];
      flags &= ~(SignOk | PrefixOk | NoDigits | NoNonZero);
      accept = true;
    } else if (c == '8' || c == '9') {
      b = basefix[b];
      // In octal an 8 or 9 ends the number and stays in the input: "%o" on "18" collects "1".
      if (b > 8) {
        flags &= ~(SignOk | PrefixOk | NoDigits | NoNonZero);
        accept = true;
      }
    } else if ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) {
      if (b > 10) {
        flags &= ~(SignOk | PrefixOk | NoDigits | NoNonZero);
        accept = true;
      }
    } else if (c == '+' || c == '-') {
      // A sign is taken only as the first character, since a digit or an earlier sign clears
      // SignOk.
      if (flags & SignOk) {
        flags &= ~SignOk;
        accept = true;
      }
    } else if (c == 'x' || c == 'X') {
      // Only right after a leading "0" (and its sign).
      bool afterZero = n > 0 && buf[n - 1] == '0' && (n == 1 || (n == 2 && (buf[0] == '+' || buf[0] == '-')));
      if ((flags & PrefixOk) && afterZero) {
        b = 16;
        flags &= ~PrefixOk;
        flags |= NoDigits;  // "0x" needs a hexadecimal digit
        accept = true;
      }
    }
    if (!accept) break;
    buf[n++] = c;
    in.pos++;
  }
  // A prefix without its digits: give the "x" back and read the "0".
  if ((flags & NoDigits) && n >= 2 && (buf[n - 1] == 'x' || buf[n - 1] == 'X')) {
    // For "0xg" the buffer shrinks to "0", and the input goes on at "x". The "0" counts as the
    // digit, so the conversion succeeds with 0.
    n--;
    in.pos--;
    flags &= ~NoDigits;
  }
  if (flags & NoDigits) {
    // A lone sign is no number; it is handed back so that the input stands where it stood before
    // the call.
    in.pos -= n;
    return 0;
  }
  buf[n] = 0;
  *base = b == 0 ? 10 : b;
  return n;
}

// Collects a floating number into buf; 0 when no digit preceded the exponent.
size_t collectFloat(Input &in, size_t width, char *buf) {
  size_t n = 0;
  bool digits = false, point = false, exponent = false, expDigits = false, expSignOk = false;
  while (n < width && !in.done()) {
    char c = in.peek();
    if (n == 0 && (c == '+' || c == '-')) {
    } else if (c >= '0' && c <= '9') {
      if (exponent) expDigits = true;
      else digits = true;
      // A sign inside the number is allowed only directly behind the "e", so "1e5-2" stops before
      // the "-".
      expSignOk = false;
    } else if (c == '.' && !point && !exponent) {
      point = true;
    } else if ((c == 'e' || c == 'E') && digits && !exponent) {
      exponent = true;
      expSignOk = true;
    } else if ((c == '+' || c == '-') && expSignOk) {
      expSignOk = false;
    } else {
      break;
    }
    buf[n++] = c;
    in.pos++;
  }
  if (exponent && !expDigits) {
    // The "e" (or the sign after it) goes back to the input.
    n--;
    in.pos--;
  }
  if (!digits) {
    in.pos -= n;
    return 0;
  }
  buf[n] = 0;
  return n;
}

}  // namespace

int Pal_sscanf(const char *input, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  Input in = {input, Pal_strlen(input), 0};
  int stored = 0;
  const char *f = format;
  char number[kNumberWidth + 1];

// Every return goes through this macro so that va_end is reached on each way out.
#define FINISH(value)   \
  do {                  \
    va_end(ap);         \
    return (value);     \
  } while (0)

  for (;;) {
    char fc = *f;
    if (fc == 0) FINISH(stored);
    if (isSpace(fc)) {
      f++;
      // White space in the format matches a run of any length, also none. If the input ends here,
      // the rest of the format is not looked at.
      in.skipSpace();
      if (in.done()) FINISH(stored);
      continue;
    }
    if (fc != '%') {
      if (in.done()) FINISH(stored ? stored : -1);
      if (in.peek() != fc) FINISH(stored);
      in.pos++;
      f++;
      continue;
    }

    f++;
    bool suppress = false;
    if (*f == '*') {
      suppress = true;
      f++;
    }
    size_t width = 0;
    while (*f >= '0' && *f <= '9') {
      // The width stops growing at nine digits, so it can't overflow, but its remaining digits are
      // still skipped.
      if (width < 100000000) width = width * 10 + (size_t)(*f - '0');
      f++;
    }
    bool half = false, wide = false;
    for (;; f++) {
      if (*f == 'h') half = true;
      else if (*f == 'q') wide = true;
      else if (*f != 'l' && *f != 'L') break;
    }
    char conv = *f;
    if (conv == 0) FINISH(stored);
    f++;

    // Handled ahead of the end-of-input test, so "%n" also works when the input is used up. It
    // skips no white space and is not counted in stored.
    if (conv == 'n') {
      if (!suppress) {
        if (half) *va_arg(ap, int16_t *) = (int16_t)in.pos;
        else *va_arg(ap, int *) = (int)in.pos;
      }
      continue;
    }
    // "%c" and "%[" take white space as data; the other conversions skip it first.
    if (conv != 'c' && conv != '[') in.skipSpace();
    if (in.done()) FINISH(stored ? stored : -1);

    switch (conv) {
      case '%':
        if (in.peek() != '%') FINISH(stored);
        in.pos++;
        break;

      case 'c': {
        size_t w = width == 0 ? 1 : width;
        size_t avail = in.len - in.pos;
        // Short input is filled up with zeros: "%5c" with "ab" left stores both letters and three
        // zero bytes. No terminator is added, so the destination needs exactly w bytes.
        size_t k = w < avail ? w : avail;
        if (!suppress) {
          char *dst = va_arg(ap, char *);
          memcpy(dst, in.text + in.pos, k);
          memset(dst + k, 0, w - k);
          stored++;
        }
        in.pos += k;
        break;
      }

      case 's':
      case '[': {
        bool member[256];
        if (conv == '[') {
          bool negate = false;
          memset(member, 0, sizeof member);
          if (*f == '^') {
            negate = true;
            f++;
          }
          // A "]" in first place, also after "^", belongs to the set and does not close it:
          // "%[]a]" accepts "]" and "a".
          if (*f == ']') {
            member[(unsigned char)']'] = true;
            f++;
          }
          while (*f && *f != ']') {
            unsigned char a = (unsigned char)*f++;
            // A "-" forms a range only between two characters in rising order. In "[a-]" it stands
            // for itself, and "[z-a]" is the three characters z, "-" and a.
            if (*f == '-' && f[1] != 0 && f[1] != ']' && (unsigned char)f[1] >= a) {
              unsigned char z = (unsigned char)f[1];
              // The counter is wider than a byte: for a range ending at 255 an unsigned char would
              // wrap and the loop would never end.
              for (unsigned c = a; c <= z; c++) member[c] = true;
              f += 2;
            } else {
              member[a] = true;
            }
          }
          if (*f == ']') f++;
          if (negate)
            for (bool &m : member) m = !m;
          member[0] = false;
        }
        char *dst = nullptr;
        size_t limit = width;
        if (!suppress) {
          dst = va_arg(ap, char *);
          // The size argument is read only here, directly after the destination. Callers must pass
          // it as a size_t exactly when the format gives no width.
          if (width == 0) {
            size_t size = va_arg(ap, size_t);
            if (size == 0) FINISH(stored);
            limit = size - 1;
          }
        }
        size_t k = 0;
        // A limit of 0 has two meanings: for a suppressed field there is no bound, for a one-byte
        // buffer there is no room for a character. A size of 8 gives limit 7.
        while (in.pos + k < in.len && (limit == 0 ? suppress : k < limit)) {
          char c = in.text[in.pos + k];
          if (conv == 's' ? isSpace(c) : !member[(unsigned char)c]) break;
          k++;
        }
        // A set must match at least one character; otherwise scanning ends with nothing written to
        // dst.
        if (conv == '[' && k == 0) FINISH(stored);
        if (!suppress) {
          memcpy(dst, in.text + in.pos, k);
          dst[k] = 0;
          stored++;
        }
        in.pos += k;
        break;
      }

      case 'e':
      case 'E':
      case 'f':
      case 'F':
      case 'g': {
        // No width, or one above the buffer, becomes 512. Characters of a longer number beyond
        // that stay in the input for the next conversion.
        size_t w = width == 0 || width > kNumberWidth ? kNumberWidth : width;
        if (collectFloat(in, w, number) == 0) FINISH(stored);
        double v = Pal_strtod(number, nullptr);
        if (!suppress) {
          *va_arg(ap, double *) = v;
          stored++;
        }
        break;
      }

      default: {
        // Letters without a case below keep these settings and read a signed decimal integer, as
        // "%d" does.
        int base = 10;
        bool isUnsigned = false, isPointer = false;
        switch (conv) {
          case 'i': base = 0; break;
          case 'o': case 'O': base = 8; isUnsigned = true; break;
          case 'u': isUnsigned = true; break;
          case 'x': case 'X': base = 16; isUnsigned = true; break;
          case 'p': base = 16; isUnsigned = true; isPointer = true; break;
          default: break;
        }
        size_t w = width == 0 || width > kNumberWidth ? kNumberWidth : width;
        int found = base;
        if (collectInteger(in, w, &found, number) == 0) FINISH(stored);
        // A suppressed number has been consumed by now, but it takes no argument and isn't
        // counted.
        if (suppress) break;
        if (wide && !isPointer) {
          *va_arg(ap, int64_t *) = Pal_atoi64(number);
        } else if (isPointer) {
          int negative = 0, overflow = 0;
          uint64_t m = Pal_strtoMagnitude(number, nullptr, 16, UINT64_MAX, &negative, &overflow);
          *va_arg(ap, void **) = (void *)(uintptr_t)(negative ? 0 - m : m);
        } else if (isUnsigned) {
          uint32_t v = Pal_strtoul(number, nullptr, base);
          if (half) *va_arg(ap, uint16_t *) = (uint16_t)v;
          else *va_arg(ap, uint32_t *) = v;
        } else {
          // The requested base is passed, not the one found: for "%i" the 0 makes Pal_strtol read
          // the prefix again, so "0x1f" gives 31 and "017" gives 15.
          int32_t v = Pal_strtol(number, nullptr, base);
          if (half) *va_arg(ap, int16_t *) = (int16_t)v;
          else *va_arg(ap, int32_t *) = v;
        }
        stored++;
        break;
      }
    }
  }
#undef FINISH
}

int Pal_sprintf(char *buffer, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = uvsnprintfchar(buffer, 0xFFFF, format, ap);
  va_end(ap);
  return r;
}
