// Glyph-name lookup and the per-font map of private codes.
#include "libraries/fonts/pdf_glyph_names.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

#include <string.h>

// Turns glyph names into 16-bit codes: a binary search of the fixed table, then a walk of the
// caller's map, then, when asked, a new private code. Names found in the table therefore never
// enter the map. The map owns its entries and their name copies, newest first, until it is
// destroyed.
struct PDF2UnicodeEntry {
  char *name;
  uint16_t code;
  PDF2UnicodeEntry *next;
};

struct PDF2UnicodeMap {
  // Wider than a code so that it can rest at 0x10000; 16 bits would wrap to 0 and hand out codes
  // again.
  uint32_t next; // past 0xFFFF no more codes are given
  PDF2UnicodeEntry *head;
};

int PDF2UnicodeMap_create(PDF2UnicodeMap **map) {
  *map = nullptr;
  PDF2UnicodeMap *m = (PDF2UnicodeMap *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return 1;
  m->next = 0xFD00;
  *map = m;
  return 0;
}

void PDF2UnicodeMap_destroy(PDF2UnicodeMap *map) {
  if (map == nullptr) return;
  for (PDF2UnicodeEntry *e = map->head; e != nullptr;) {
    PDF2UnicodeEntry *next = e->next;
    Pal_Mem_free(e->name);
    Pal_Mem_free(e);
    e = next;
  }
  Pal_Mem_free(map);
}

// Bytes compare as unsigned, matching the table's sort order; with signed char, 0x80 and above
// would sort before ASCII.
static int nameCompare(const char *a, const char *b) {
  const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
  while (*x && *x == *y) x++, y++;
  return (int)*x - (int)*y;
}

int PDF2Unicode_nameToUnicode(PDF2UnicodeMap *map, const char *name, int allocate, uint16_t *code) {
  uint16_t result = 0;
  if (name == nullptr) {
    *code = 0;
    return 0;
  }
  int lo = 0, hi = name2unicodeCount - 1, hit = -1;
  while (lo <= hi) {
    int mid = lo + (hi - lo) / 2;
    int c = nameCompare(name, name2unicode[mid].name);
    if (c == 0) {
      hit = mid;
      hi = mid - 1; // the first of equal names
    } else if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  if (hit >= 0) {
    *code = name2unicode[hit].value;
    return 0;
  }
  if (map == nullptr) {
    *code = 0;
    return 0;
  }
  for (PDF2UnicodeEntry *e = map->head; e != nullptr; e = e->next) {
    if (e->code != 0 && nameCompare(e->name, name) == 0) {
      *code = e->code;
      return 0;
    }
  }
  // With the codes used up, a new name yields 0 and still returns success.
  if (allocate && map->next <= 0xFFFF) {
    PDF2UnicodeEntry *e = (PDF2UnicodeEntry *)Pal_Mem_malloc(sizeof *e);
    size_t n = Pal_strlen(name);
    char *copy = (char *)Pal_Mem_malloc(n + 1);
    // Checked before the map changes, so a failure uses up no code.
    if (e == nullptr || copy == nullptr) {
      Pal_Mem_free(e);
      Pal_Mem_free(copy);
      return 1;
    }
    memcpy(copy, name, n + 1);
    e->name = copy;
    e->code = (uint16_t)map->next++;
    e->next = map->head;
    map->head = e;
    result = e->code;
  }
  *code = result;
  return 0;
}
