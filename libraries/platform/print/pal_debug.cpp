// Debug output over the engine's printer; the sink discards the text, and
// reports go on to the host's writer.
#include "libraries/platform/print/pal_debug.h"

#include <stdarg.h>
#include <stdint.h>

#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/print/str_format.h"

namespace {

Pal_Debug_CaptureFn gCapture = nullptr;
Pal_Debug_WriterFn gWriter = nullptr;
void *gCaptureData = nullptr;

// Classes shown as themselves in the character column: upper, lower, digit,
// punctuation and blank.
constexpr unsigned kPrintable = CType_Upper | CType_Lower | CType_Digit | CType_Punct | CType_Blank;

// Three spaces, then the character column between double quotes.
void printColumn(const char *chars) { uprintfchar("   \"%s\"\n", chars); }

}  // namespace

int Debug_printf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = uvprintfchar(format, ap);
  va_end(ap);
  return r;
}

int Debug_stackFriendlyPrintf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = uvprintfchar(format, ap);
  va_end(ap);
  return r;
}

int Pal_printf(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = uvprintfchar(format, ap);
  va_end(ap);
  return r;
}

void Debug_puts(const char *text, int n) { uprintfchar("%.*s", n, text); }

void Debug_hexDump(const void *base, size_t offset, size_t count, int header) {
  const unsigned char *bytes = (const unsigned char *)base + offset;
  char chars[17];
  int c = 0;
  if (header) uprintfchar("   Address   Offset Data\n");
  for (size_t i = 0; i < count; i++) {
    if (c == 0) uprintfchar("%10p %8qu ", (const void *)(bytes + i), (uint64_t)(offset + i));
    unsigned char b = bytes[i];
    uprintfchar("%02x%s", b, (c & 3) == 3 ? " " : "");
    chars[c] = (Pal_ctype(b) & kPrintable) ? (char)b : '.';
    if (++c == 16) {
      chars[16] = 0;
      printColumn(chars);
      c = 0;
    }
  }
  if (c != 0) {
    chars[c] = 0;
    // Missing columns keep the width of a full line.
    for (int k = c; k < 16; k++) uprintfchar((k & 3) == 3 ? "   " : "  ");
    printColumn(chars);
  }
}

void Debug_conciseHexDump(const void *data, size_t n) {
  if (data == nullptr) return;
  const unsigned char *bytes = (const unsigned char *)data;
  for (size_t i = 0; i < n; i++) uprintfchar("%s%02x", (i & 3) == 0 ? " " : "", bytes[i]);
  uprintfchar("\n");
}

void Pal_Debug_puts(const char *text) {
  if (gCapture != nullptr) gCapture(text, gCaptureData);
}

void Pal_Debug_report(const char *format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  int n = uvsnprintfchar(line, sizeof line, format, ap);
  va_end(ap);
  if (n < 0) return;
  // A line cut at the buffer's end still ends as a line.
  size_t len = Pal_strlen(line);
  if (len == sizeof line - 1 && line[len - 1] != '\n') line[len - 1] = '\n';
  Pal_Debug_puts(line);
  if (gWriter != nullptr) gWriter(line);
}

void Pal_Debug_setWriter(Pal_Debug_WriterFn fn) { gWriter = fn; }

void Pal_Debug_initialise(void) {}
void Pal_Debug_finalise(void) {}

void Pal_Debug_setCapture(Pal_Debug_CaptureFn fn, void *data) {
  gCapture = fn;
  gCaptureData = data;
}
