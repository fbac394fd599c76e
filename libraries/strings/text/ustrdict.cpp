/*
 * Interns strings: each distinct string gets a positive id, and adding an equal one returns the
 * same id. Text is stored back to back in an 8-bit or a 16-bit pool, and one sorted array of
 * locations spans both pools, so a string is found whichever width it was stored in. Adding
 * searches first, then appends to a pool and inserts at the point the search returned. Id 0 stands
 * for no string and -1 for the empty string, which is not stored. Pools and arrays may move when a
 * string is added, so internal text pointers last only until then.
 */
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustrdict_internal.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

// Like strncmp, these compare up to the given number of characters and return a negative, zero or
// positive result.
typedef int (*Compare16to8)(const uint16_t *, const char *, size_t);
typedef int (*Compare16to16)(const uint16_t *, const uint16_t *, size_t);
typedef int (*Compare8to8)(const char *, const char *, size_t);

// Locations: 0 or more is a byte offset in pool8; a negative value is the
// complement of a unit offset in pool16.
struct Ustrdict {
  char *pool8;
  size_t capacity8;
  // Includes one extra terminator after the last string, so an empty pool starts at 1 even before
  // it is allocated. used16 works the same way.
  size_t used8;
  int count8;
  uint16_t *pool16;
  size_t used16;
  size_t capacity16;
  int count16;
  // sorted and sortedIds run in parallel, in text order; byId is indexed by id - 1. Insertions
  // shift the first two only, which is why an id stays valid.
  int32_t *sorted;
  int32_t *byId;
  int *sortedIds;
  int arrayCapacity;
  Compare16to8 compare16to8;
  Compare16to16 compare16to16;
  Compare8to8 compare8to8;
};

enum { InitialArrayCapacity = 20, StackConcatUnits = 20 };

namespace {

// One string of the dictionary: 8-bit or 16-bit, with its length.
struct Entry {
  const char *text8;
  const uint16_t *text16;
  size_t length;
};

Entry entryTextAt(const Ustrdict *d, int32_t location) {
  Entry e = {nullptr, nullptr, 0};
  // Location 0 is the first byte of pool8; -1 is unit 0 of pool16, and -5 is unit 4.
  if (location >= 0) e.text8 = d->pool8 + location;
  else e.text16 = d->pool16 + ~location;
  return e;
}

Entry entryAt(const Ustrdict *d, int32_t location) {
  Entry e = entryTextAt(d, location);
  e.length = e.text8 != nullptr ? Pal_strlen(e.text8) : (size_t)ustrlen(e.text16);
  return e;
}

// Compares the searched text (over its length n) with an entry (its length
// left unset), as the dictionary orders them: equal over n, the shorter
// string first.
int compareWith(const Ustrdict *d, const char *text8, const uint16_t *text16, size_t n,
                const Entry &e) {
  int c;
  // There is no 8-to-16 comparison, so the last case swaps the arguments and negates the result.
  if (text16 != nullptr)
    c = e.text8 != nullptr ? d->compare16to8(text16, e.text8, n) : d->compare16to16(text16, e.text16, n);
  else
    c = e.text8 != nullptr ? d->compare8to8(text8, e.text8, n) : -d->compare16to8(e.text16, text8, n);
  if (c != 0) return c;
  // Equal over n: the lengths decide (measured only now, not at every probe).
  size_t length = e.text8 != nullptr ? Pal_strlen(e.text8) : (size_t)ustrlen(e.text16);
  if (length == n) return 0;
  // Searching "ab" against the entry "abc": equal over 2, and 3 > 2 gives -1, so "ab" sorts first.
  return length > n ? -1 : 1;
}

// Binary search: the index of a match in *index and true, or the insertion
// point and false.
bool searchSorted(const Ustrdict *d, const char *text8, const uint16_t *text16, size_t n, int *index) {
  // The range is half open. With "apple", "mango" and "pear" stored, "banana" probes index 1
  // (smaller, hi = 1), then index 0 (larger, lo = 1), and ends with insertion point 1.
  int lo = 0, hi = d->count8 + d->count16;
  while (lo < hi) {
    int mid = lo + (hi - lo) / 2;
    int c = compareWith(d, text8, text16, n, entryTextAt(d, d->sorted[mid]));
    if (c == 0) {
      *index = mid;
      return true;
    }
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  *index = lo;
  return false;
}

} // namespace

// Each pointer is stored as soon as its realloc succeeds, because the old block may be gone.
// arrayCapacity changes last, so after a failure halfway all three arrays still hold at least that
// many entries.
int Ustrdict_mallocOffsets(Ustrdict *d, int capacity) {
  int32_t *sorted = (int32_t *)Pal_Mem_realloc(d->sorted, (size_t)capacity * sizeof(int32_t));
  if (sorted == nullptr) return Error_OutOfMemory;
  d->sorted = sorted;
  int32_t *byId = (int32_t *)Pal_Mem_realloc(d->byId, (size_t)capacity * sizeof(int32_t));
  if (byId == nullptr) return Error_OutOfMemory;
  d->byId = byId;
  int *ids = (int *)Pal_Mem_realloc(d->sortedIds, (size_t)capacity * sizeof(int));
  if (ids == nullptr) return Error_OutOfMemory;
  d->sortedIds = ids;
  d->arrayCapacity = capacity;
  return 0;
}

namespace {

// The units a pool grows to when it must hold need: at least half as much
// again as it holds, so that adding strings one by one, as a parser does,
// copies each of them a bounded number of times.
size_t grownCapacity(size_t capacity, size_t need) {
  // A capacity of 100 grows to 150 for a need of 103, but to 400 for a need of 400; the smallest
  // pool is 64 units.
  size_t grown = capacity + capacity / 2;
  if (grown < 64) grown = 64;
  return grown > need ? grown : need;
}

// Returns the id of the text, adding it if needed; -1 for an empty text and 0 on failure. A text
// that compares equal to an entry returns that entry's id, and the spelling stored first stays.
// The text must not lie in the dictionary's own pools, since growing one may move it.
int add(Ustrdict *d, const char *text8, const uint16_t *text16, size_t n) {
  if (n == 0) return -1;
  if (text8 == nullptr && text16 == nullptr) return 0;
  int index;
  bool present = text16 != nullptr ? Ustring_binarySearchFindString(d, text16, n, &index)
                                   : Ustring_binarySearchFindCharString(d, text8, n, &index);
  if (present) return d->sortedIds[index];

  int32_t location;
  if (text16 != nullptr) {
    size_t need = d->used16 + n + 1;
    if (need > d->capacity16) {
      size_t capacity = grownCapacity(d->capacity16, need);
      uint16_t *pool = (uint16_t *)Pal_Mem_realloc(d->pool16, capacity * sizeof(uint16_t));
      if (pool == nullptr) return 0;
      d->pool16 = pool;
      d->capacity16 = capacity;
    }
    uint16_t *pool = d->pool16;
    // Adding "abc" to an empty dictionary: at = 0, the text fills units 0-2, terminators go to 3
    // and 4, the location is ~0 = -1, and used16 becomes 5.
    size_t at = d->used16 - 1; // over the extra terminator
    for (size_t i = 0; i < n; i++) pool[at + i] = text16[i];
    pool[at + n] = 0;
    pool[at + n + 1] = 0;
    location = ~(int32_t)at;
    d->count16++;
  } else {
    size_t need = d->used8 + n + 1;
    if (need > d->capacity8) {
      size_t capacity = grownCapacity(d->capacity8, need);
      char *pool = (char *)Pal_Mem_realloc(d->pool8, capacity);
      if (pool == nullptr) return 0;
      d->pool8 = pool;
      d->capacity8 = capacity;
    }
    char *pool = d->pool8;
    size_t at = d->used8 - 1;
    for (size_t i = 0; i < n; i++) pool[at + i] = text8[i];
    pool[at + n] = 0;
    pool[at + n + 1] = 0;
    location = (int32_t)at;
    d->count8++;
  }

  int id = d->count8 + d->count16;
  // The arrays must hold id entries; double them as soon as id reaches the
  // capacity, so that the shift below never writes past them.
  if (id >= d->arrayCapacity && Ustrdict_mallocOffsets(d, d->arrayCapacity * 2) != 0) {
    // Undoes the append: the count drops and the pool's extra terminator is restored. used8 and
    // used16 have not moved yet, so the space is simply reused by the next add.
    if (text16 != nullptr) {
      d->count16--;
      d->pool16[d->used16 - 1] = 0;
    } else {
      d->count8--;
      d->pool8[d->used8 - 1] = 0;
    }
    return 0;
  }
  int count = id - 1;
  // index still holds from the search, as the arrays have not been reordered since. Both must
  // shift alike to stay parallel.
  memmove(d->sorted + index + 1, d->sorted + index, (size_t)(count - index) * sizeof(int32_t));
  memmove(d->sortedIds + index + 1, d->sortedIds + index, (size_t)(count - index) * sizeof(int));
  d->sorted[index] = location;
  d->sortedIds[index] = id;
  d->byId[id - 1] = location;
  if (text16 != nullptr)
    d->used16 += n + 1;
  else
    d->used8 += n + 1;
  return id;
}

int find(Ustrdict *d, const char *text8, const uint16_t *text16, size_t n) {
  if (n == 0) return -1;
  int index;
  bool present = text16 != nullptr ? Ustring_binarySearchFindString(d, text16, n, &index)
                                   : Ustring_binarySearchFindCharString(d, text8, n, &index);
  return present ? d->sortedIds[index] : 0;
}

bool lookup(const Ustrdict *d, int id, Entry *e) {
  return Ustrdict_getStringInternal(d, id, &e->text8, &e->text16, &e->length) != 0;
}

} // namespace

bool Ustring_binarySearchFindCharString(const Ustrdict *d, const char *text, size_t n, int *index) {
  return searchSorted(d, text, nullptr, n, index);
}

bool Ustring_binarySearchFindString(const Ustrdict *d, const uint16_t *text, size_t n, int *index) {
  return searchSorted(d, nullptr, text, n, index);
}

// The returned pointer refers into a pool: the caller must not free it, nor use it after a later
// add. Exactly one of the two texts is set on success.
int Ustrdict_getStringInternal(const Ustrdict *d, int id, const char **text8, const uint16_t **text16,
                               size_t *length) {
  *text8 = nullptr;
  *text16 = nullptr;
  *length = 0;
  if (d == nullptr || id <= 0 || id > d->count8 + d->count16) return 0;
  Entry e = entryAt(d, d->byId[id - 1]);
  *text8 = e.text8;
  *text16 = e.text16;
  *length = e.length;
  return 1;
}

void Ustrdict_printString(int stream, const Ustrdict *d, int id) {
  const char *text8;
  const uint16_t *text16;
  size_t length;
  // An id of -1 is not looked up as the empty string here and prints as [unknown:4294967295].
  if (id == 0)
    ufprintfchar(stream, "[no string]");
  else if (Ustrdict_getStringInternal(d, id, &text8, &text16, &length) == 0)
    ufprintfchar(stream, "[unknown:%u]", (unsigned)id);
  else if (text8 != nullptr)
    ufprintfchar(stream, "%s", text8);
  else
    ufprintfchar(stream, "%S", text16);
}

Ustrdict *Ustrdict_createExt(const char *list, int caseSensitive) {
  Ustrdict *d = (Ustrdict *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return nullptr;
  // The comparison is fixed for the dictionary's life, because the order of the sorted array
  // depends on it.
  if (caseSensitive) {
    d->compare16to8 = ustrncmpchar;
    d->compare16to16 = kelda_QEV_ustrncmp;
    d->compare8to8 = Pal_strncmp;
  } else {
    d->compare16to8 = ustrncasecmpchar;
    d->compare16to16 = ustrncasecmp;
    d->compare8to8 = Ustring_strncasecmp;
  }
  d->used8 = 1;
  d->used16 = 1;
  if (Ustrdict_mallocOffsets(d, InitialArrayCapacity) != 0) {
    Ustrdict_destroy(d);
    return nullptr;
  }
  if (list == nullptr) return d;

  size_t offset = 0;
  int i = 0;
  // list holds terminated strings one after another, ended by an empty one, and must already be
  // sorted by the chosen comparison, as its order is taken over unchecked. "ab\0cd\0" gives
  // offsets 0 and 3 with ids 1 and 2, then stops at offset 6; the pool takes 7 bytes, including
  // the extra terminator.
  while (list[offset] != '\0') {
    if (i >= d->arrayCapacity && Ustrdict_mallocOffsets(d, d->arrayCapacity * 2) != 0) {
      Ustrdict_destroy(d);
      return nullptr;
    }
    d->sorted[i] = (int32_t)offset;
    d->byId[i] = (int32_t)offset;
    d->sortedIds[i] = i + 1;
    offset += Pal_strlen(list + offset) + 1;
    i++;
  }
  d->pool8 = (char *)Pal_Mem_malloc(offset + 1);
  if (d->pool8 == nullptr) {
    Ustrdict_destroy(d);
    return nullptr;
  }
  memcpy(d->pool8, list, offset + 1);
  d->capacity8 = offset + 1;
  d->used8 = offset + 1;
  d->count8 = i;
  return d;
}

Ustrdict *Ustrdict_create(const char *list) { return Ustrdict_createExt(list, 0); }

void Ustrdict_destroy(Ustrdict *d) {
  if (d == nullptr) return;
  // Ustrdict_createExt also calls this on a half-built dictionary, whose unallocated blocks are
  // null thanks to calloc.
  Pal_Mem_free(d->sorted);
  Pal_Mem_free(d->byId);
  Pal_Mem_free(d->sortedIds);
  Pal_Mem_free(d->pool8);
  Pal_Mem_free(d->pool16);
  Pal_Mem_free(d);
}

int Ustrdict_addCharStringLen(Ustrdict *d, const char *text, size_t length) {
  return add(d, text, nullptr, length);
}

int Ustrdict_addCharString(Ustrdict *d, const char *text) {
  return add(d, text, nullptr, Pal_strlen(text));
}

int Ustrdict_addStringLen(Ustrdict *d, const uint16_t *text, size_t length) {
  return add(d, nullptr, text, length);
}

int Ustrdict_addString(Ustrdict *d, const uint16_t *text) {
  return add(d, nullptr, text, (size_t)ustrlen(text));
}

int Ustrdict_findCharStringLen(Ustrdict *d, const char *text, size_t length) {
  return find(d, text, nullptr, length);
}

int Ustrdict_findCharString(Ustrdict *d, const char *text) {
  return find(d, text, nullptr, Pal_strlen(text));
}

int Ustrdict_findStringLen(Ustrdict *d, const uint16_t *text, size_t length) {
  return find(d, nullptr, text, length);
}

int Ustrdict_findString(Ustrdict *d, const uint16_t *text) {
  return find(d, nullptr, text, (size_t)ustrlen(text));
}

// Finds the id of the concatenation of several strings without adding it. ids ends at 0; ids that
// cannot be looked up, -1 among them, are skipped. Both passes must skip the same ids so that
// exactly total units are filled. The result is also 0 when nothing is left to join or memory runs
// out.
int Ustrdict_findStringList(Ustrdict *d, const int *ids) {
  if (d == nullptr || ids == nullptr) return 0;
  size_t total = 0;
  Entry e;
  for (const int *p = ids; *p != 0; p++)
    if (lookup(d, *p, &e)) total += e.length;
  if (total == 0) return 0;

  uint16_t stackBuffer[StackConcatUnits];
  uint16_t *buffer = stackBuffer;
  if (total > StackConcatUnits) {
    buffer = (uint16_t *)Pal_Mem_malloc(total * sizeof(uint16_t));
    if (buffer == nullptr) return 0;
  }
  size_t at = 0;
  for (const int *p = ids; *p != 0; p++) {
    if (!lookup(d, *p, &e)) continue;
    for (size_t i = 0; i < e.length; i++)
      buffer[at++] = e.text8 != nullptr ? (unsigned char)e.text8[i] : e.text16[i];
  }
  int id = Ustrdict_findStringLen(d, buffer, total);
  if (buffer != stackBuffer) Pal_Mem_free(buffer);
  return id;
}

int Ustrdict_getStringE(Ustrdict *d, int id, uint16_t **out) {
  *out = nullptr;
  if (id == -1) {
    *out = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
    return *out == nullptr ? Error_OutOfMemory : 0;
  }
  Entry e;
  // An unknown id is not an error: the result is 0 with a null *out. Otherwise the caller owns the
  // copy.
  if (!lookup(d, id, &e)) return 0;
  *out = e.text8 != nullptr ? Ustring_dupLatin1ToUnicode(e.text8) : ustrdup(e.text16);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

uint16_t *Ustrdict_getString(Ustrdict *d, int id) {
  uint16_t *s;
  // A null result covers both an unknown id and lack of memory; only the latter is recorded.
  if (Ustrdict_getStringE(d, id, &s) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return s;
}

int Ustrdict_getStringCharE(Ustrdict *d, int id, char **out) {
  *out = nullptr;
  if (id == -1) {
    *out = (char *)Pal_Mem_calloc(1, 1);
    return *out == nullptr ? Error_OutOfMemory : 0;
  }
  Entry e;
  if (!lookup(d, id, &e)) return 0;
  *out = e.text8 != nullptr ? Ustring_strdup(e.text8) : Ustring_dupUnicodeToLatin1(e.text16);
  return *out == nullptr ? Error_OutOfMemory : 0;
}

char *Ustrdict_getStringChar(Ustrdict *d, int id) {
  char *s;
  if (Ustrdict_getStringCharE(d, id, &s) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return s;
}

// Splits at the first c and stores the ids of both sides, adding them as needed. "a:b" at ":"
// gives the ids of "a" and "b"; an empty side gives 0, as in ":b" or "a:". Without c, *first keeps
// id and *second is 0.
int Ustrdict_split(Ustrdict *d, int id, uint16_t c, int *first, int *second) {
  *first = id;
  *second = 0;
  Entry e;
  if (id == 0 || !lookup(d, id, &e)) return 0;
  size_t at = 0;
  while (at < e.length &&
         (e.text8 != nullptr ? (uint16_t)(unsigned char)e.text8[at] : e.text16[at]) != c)
    at++;
  if (at == e.length) return 0;

  int error = 0;
  if (e.text8 != nullptr) {
    // Works on a copy, because e.text8 points into pool8 and the first add may move that pool
    // before the second side is read.
    String_Buffer work;
    String_Buffer_initialise(&work);
    error = String_Buffer_append(e.text8, (long)e.length, &work);
    if (error == 0) {
      *first = at == 0 ? 0 : add(d, work.string, nullptr, at);
      *second = at + 1 == e.length ? 0 : add(d, work.string + at + 1, nullptr, e.length - at - 1);
      // A 0 for a side that is not empty can only mean that add failed. A side added before the
      // failure stays in the dictionary.
      if (*first == 0 && at != 0) error = Error_OutOfMemory;
      if (*second == 0 && at + 1 != e.length) error = Error_OutOfMemory;
    }
    String_Buffer_free(&work);
  } else {
    UString_Buffer work;
    UString_Buffer_initialise(&work);
    error = UString_Buffer_append(e.text16, (long)e.length, &work);
    if (error == 0) {
      *first = at == 0 ? 0 : add(d, nullptr, work.string, at);
      *second = at + 1 == e.length ? 0 : add(d, nullptr, work.string + at + 1, e.length - at - 1);
      if (*first == 0 && at != 0) error = Error_OutOfMemory;
      if (*second == 0 && at + 1 != e.length) error = Error_OutOfMemory;
    }
    UString_Buffer_free(&work);
  }
  return error;
}

// Moves only the record to a new block; pools and arrays change hands by pointer, and ids stay
// valid. On success the old pointer must no longer be used; on failure the result is null and d is
// untouched.
Ustrdict *Ustrdict_relocate(Ustrdict *d) {
  Ustrdict *moved = (Ustrdict *)Pal_Mem_malloc(sizeof *moved);
  if (moved == nullptr) return nullptr;
  *moved = *d;
  Pal_Mem_free(d);
  return moved;
}
