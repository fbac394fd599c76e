// Outside text through the scanner, the number parsers and the UTF-8
// decoder: nothing may read outside the input or the destinations.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/print/pal_scan.h"
#include "libraries/strings/text/ustring.h"

// Runs a NUL-terminated copy of the input through fixed scan formats and the number parsers, whose
// results are ignored, then turns it from UTF-8 into UTF-16 and back. Each conversion must write
// exactly the number of units its sizing call gave, or the run traps.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back(0);
  const char *t = text.data();

  char name[16], value[32], word[8];
  int a = 0, b = 0;
  unsigned u = 0;
  double d = 0;
  int64_t q = 0;
  void *p = nullptr;
  char c2[2];
  // Each %s and %[ buffer is followed by its size, unlike in standard sscanf; %2c below takes
  // none.
  Pal_sscanf(t, "%[^=]=%[^;]", name, sizeof name, value, sizeof value);
  Pal_sscanf(t, "max-age = %lu", &u);
  Pal_sscanf(t, "%d-%d-%dT%qd %f", &a, &b, &a, &q, &d);
  Pal_sscanf(t, "%s %i %x %p %2c %n", word, sizeof word, &a, &u, &p, c2, &b);
  Pal_sscanf(t, "%3[a-z0-9]%*s %g %[]x-]", word, &d, value, sizeof value);

  char *end = nullptr;
  Pal_strtol(t, &end, 0);
  Pal_strtoul(t, &end, 36);
  Pal_strtod(t, &end);
  Pal_atoi64(t);

  size_t units = Ustring_getLengthOfUtf8AsUnicode(t);
  // wide is later passed on without a length, so units has to include the terminator.
  std::vector<uint16_t> wide(units);
  uint16_t *stop = Ustring_copyUtf8ToUnicode(wide.data(), t);
  if ((size_t)(stop - wide.data()) != units) __builtin_trap();
  size_t u8 = 0, u16 = 0;
  Ustring_calculateUtf8AndUnicodeSizes(wide.data(), &u8, &u16);
  std::vector<char> back(u8);
  if ((size_t)(Ustring_copyUnicodeToUtf8(back.data(), wide.data()) - back.data()) != u8) __builtin_trap();
  return 0;
}
