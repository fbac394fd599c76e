// The choices file: 8-bit key=value lines read into the property store as
// memory-only values, numbers as integers and anything else as strings.
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"

namespace {

const size_t kLoan = 4096;
const char kFileName[] = "choices.txt";

struct ChoicesReader {
  Kelda_Context *ctx;
  Pal_Properties *store;
  int skipping; // inside a line too long for one loan: dropped up to its end
};

} // namespace

static int isBlank8(unsigned char c) { return (c >= 9 && c <= 13) || c == 32 || c == 0xA0; }

static int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 with *value when text is a number (decimal, "0" octal or "0x"
// hexadecimal, optionally negative, with an optional K or M suffix after
// which the rest is ignored); 0 when it is a string.
static int parseNumber(const char *text, uint32_t *value) {
  const unsigned char *p = (const unsigned char *)text;
  while (*p == '+' || isBlank8(*p)) p++;
  int negative = 0;
  if (*p == '-') {
    negative = 1;
    p++;
  }
  uint32_t base = 10;
  int number = 0;
  if (p[0] == '0' && p[1] == 'x') {
    base = 16;
    p += 2;
    number = 1;
  } else if (p[0] == '0') {
    base = 8;
    p++;
    number = 1;
  }
  uint32_t v = 0;
  for (; *p != 0; p++) {
    int d = hexDigit(*p);
    if (d < 0) {
      if (*p == 'K' || *p == 'k') {
        v <<= 10;
      } else if (*p == 'M' || *p == 'm') {
        v <<= 20;
      } else {
        return 0;
      }
      break;
    }
    if ((uint32_t)d >= base) return 0;
    v = v * base + (uint32_t)d;
    number = 1;
  }
  if (!number) return 0;
  *value = negative ? 0u - v : v;
  return 1;
}

// One complete line without its line end. 0, or 1 when memory failed.
static int handleLine(ChoicesReader *r, const unsigned char *line, size_t n) {
  if (n > 0 && line[n - 1] == 0x0D) n--;
  if (n < 3 || line[0] == '#') return 0;
  if (Pal_memchr(line, '[', n) != nullptr) return 0; // a section line: every value goes to "default"
  const unsigned char *eq = (const unsigned char *)Pal_memchr(line, '=', n);
  if (eq == nullptr) return 0;
  size_t keyLength = (size_t)(eq - line);
  size_t valueLength = n - keyLength - 1;
  char *key = (char *)Pal_Mem_malloc(keyLength + 1);
  char *text = (char *)Pal_Mem_malloc(valueLength + 1);
  if (key == nullptr || text == nullptr) {
    Pal_Mem_free(key);
    Pal_Mem_free(text);
    return Error_OutOfMemory;
  }
  memcpy(key, line, keyLength);
  key[keyLength] = 0;
  memcpy(text, eq + 1, valueLength);
  text[valueLength] = 0;
  uint16_t *wide = Ustring_dupLatin1ToUnicode(text);
  if (wide != nullptr) {
    uint32_t value;
    if (parseNumber(text, &value)) {
      Pal_Properties_setInt(r->ctx, r->store, key, value, 0);
    } else {
      Pal_Properties_setString(r->ctx, r->store, key, wide, 0);
    }
  }
  Pal_Mem_free(wide);
  Pal_Mem_free(key);
  Pal_Mem_free(text);
  return 0;
}

// Reads the open file to its end and closes it: 0, 1 (memory) or the file
// layer's error. A line that does not fit one loan is skipped; a last line
// without a line end is read.
static int readChoices(ChoicesReader *r, File *file) {
  for (;;) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    int err = File_read(file, kLoan, &data, &length);
    if (err != 0) {
      Error_signalOomIfOom(File_close(file));
      return err;
    }
    int atEnd = length < kLoan;
    size_t start = 0, consumed = 0;
    for (size_t i = 0; i < length; i++) {
      if (data[i] != 0x0A) continue;
      if (!r->skipping) err = handleLine(r, data + start, i - start);
      r->skipping = 0;
      start = consumed = i + 1;
      if (err != 0) break;
    }
    if (err == 0 && consumed == 0 && !atEnd) {
      // No line end in a whole loan: the line is too long; drop what was lent.
      r->skipping = 1;
      consumed = length;
    }
    if (err == 0 && atEnd && start < length) {
      if (!r->skipping) err = handleLine(r, data + start, length - start);
      consumed = length;
    }
    int doneErr = File_readDone(file, consumed);
    if (err == 0) err = doneErr;
    if (err != 0 || atEnd) {
      int closeErr = File_close(file);
      if (err == 0) return closeErr;
      Error_signalOomIfOom(closeErr);
      return err;
    }
  }
}

int Pal_Properties_parseChoicesUrl(Kelda_Context *ctx, Pal_Properties *store, const Url *url) {
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  if (err != 0) return err;
  ChoicesReader r{.ctx = ctx, .store = store, .skipping = 0};
  return readChoices(&r, file);
}

int Pal_Properties_parseChoicesFile(Kelda_Context *ctx, Pal_Properties *store,
                                    const uint16_t *urlText) {
  if (urlText == nullptr) return 0;
  Url *url = Url_create(urlText);
  if (url == nullptr) return Error_OutOfMemory;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  Url_destroy(url);
  if (err == File_Err_Open) return 0;
  if (err != 0) return err;
  ChoicesReader r{.ctx = ctx, .store = store, .skipping = 0};
  return readChoices(&r, file);
}

int Pal_Properties_parseChoicesPath(Kelda_Context *ctx, Pal_Properties *store, const uint16_t *dir) {
  if (dir == nullptr) return 0;
  size_t n = (size_t)ustrlen(dir);
  size_t m = sizeof kFileName - 1;
  uint16_t *text = (uint16_t *)Pal_Mem_malloc((n + m + 1) * sizeof *text);
  if (text == nullptr) return Error_OutOfMemory;
  memcpy(text, dir, n * sizeof *text);
  for (size_t i = 0; i <= m; i++) text[n + i] = (unsigned char)kFileName[i];
  int err = Pal_Properties_parseChoicesFile(ctx, store, text);
  Pal_Mem_free(text);
  return err;
}
