// Feeds arbitrary bytes to the date parsers, exactly as long as the input
// (no terminating NUL), and formats whatever they accept.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/time_text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  char *text = (char *)malloc(size != 0 ? size : 1);
  if (text == nullptr) return 0;
  memcpy(text, data, size);
  int length = (int)size;
  Pal_tm tm;
  char zone[6];
  char out[TIME_HTTP_DATE_SIZE];
  if (Time_parseHttpDate(text, length, &tm, zone) == 0) Time_formatHttpDate(&tm, out);
  if (Time_parseRfc2822Date(text, length, &tm, zone) == 0) {
    for (unsigned type = 0; type <= 11; type++) Pal_Mem_free(Time_formatMsDate(&tm, type));
  }
  if (Time_parseISO8601Date(text, length, &tm, zone) == 0) {
    char buf[64];
    Pal_strftime(buf, sizeof buf, "%c %j %r %u", &tm);
  }
  free(text);
  return 0;
}
