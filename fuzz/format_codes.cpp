// Feeds arbitrary bytes to the format manager as a code the user typed: the
// check for typed codes, then the code's flags and back. A code that maps
// to choices must come back from them unchanged, and the counts of its
// choices must include it.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "app/blades/blades/format_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  char *code = (char *)malloc(size + 1);
  if (code == nullptr) return 0;
  memcpy(code, data, size);
  code[size] = '\0';
  // The device codes are the table's own for country 3, as the British
  // string table gives them.
  char date[] = "dd/mm/yyyy", dateTime[] = "dd/mm/yyyy hh:mm";
  FormatManager manager = {date, dateTime};
  int check = FormatManager_checkCustomCode(code);
  if (check == FormatManager_CodeOk && strlen(code) > FormatManager_MaxCustomCode) abort();
  uint32_t flags = FormatManager_flagsFromString(&manager, code);
  int category = FormatManager_categoryFromString(code);
  if (flags != FormatManager_Custom) {
    const char *back = FormatManager_stringFromCategory(&manager, flags);
    if (back == nullptr || strcmp(back, code) != 0) abort();
    if ((int)(flags & 0xff) != category) abort();
    for (int level = 0; level <= 4; level++)
      if (FormatManager_countSubFormats(flags, level) < 1) abort();
  } else if (category != FormatManager_Custom) {
    abort();
  }
  free(code);
  return 0;
}
