/*
 * Grows a caller-held array of words by doubling, and searches sorted record tables by key. An
 * AutoArray must be initialised before its first add, because add trusts the count, capacity and
 * pointer it finds; finalise leaves the record ready for reuse. The three typed searches share one
 * template and differ just in key type, which sets signedness and width.
 */
#include "libraries/strings/containers/autoarray.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"

int AutoArray_initialise(AutoArray *array) {
  if (array == nullptr) return 0;
  array->count = 0;
  array->capacity = 0;
  array->items = nullptr;
  return 1;
}

int AutoArray_add(AutoArray *array, uintptr_t word) {
  if (array == nullptr) return 0;
  if (array->count == array->capacity) {
    uint32_t capacity = array->capacity == 0 ? 2 : array->capacity * 2;
    // Doubling 0x80000000 wraps to 0, which the first test catches; the second keeps the byte
    // count within 32 bits. Both leave the array as it was.
    if (capacity < array->capacity || capacity > UINT32_MAX / sizeof(uintptr_t)) return 0;
    uintptr_t *items;
    if (array->items == nullptr)
      items = (uintptr_t *)Pal_Mem_calloc(capacity, sizeof *items);
    else
      items = (uintptr_t *)Pal_Mem_realloc(array->items, capacity * sizeof *items);
    if (items == nullptr) return 0;
    array->items = items;
    array->capacity = capacity;
  }
  array->items[array->count++] = word;
  return 1;
}

void AutoArray_finalise(AutoArray *array) {
  if (array == nullptr) return;
  Pal_Mem_free(array->items);
  AutoArray_initialise(array);
}

namespace {

// The two windows of p records at the start and at the end of the table
// cover it; the search then halves p until the key is met or p is 0.
template <typename Key>
int keyedSearch(const void *table, int n, int stride, Key key) {
  if (n <= 0 || table == nullptr) return -1;
  stride -= stride % (int)sizeof(Key);
  const unsigned char *base = (const unsigned char *)table;
  auto keyAt = [&](int i) {
    Key k;
    memcpy(&k, base + (size_t)i * (size_t)stride, sizeof k);
    return k;
  };
  // p becomes the largest power of two not above n. For n = 5, p is 4: the search starts at index
  // 3, or at 5 - 4 = 1 when the key is larger, then steps by 2 and 1, reaching index 4 without
  // passing the end.
  int p = 1;
  while (p <= n / 2) p <<= 1;
  int i = p - 1;
  if (keyAt(i) < key) i = n - p;
  Key k = keyAt(i);
  for (;;) {
    p >>= 1;
    if (key < k)
      i -= p;
    else if (k < key)
      i += p;
    else
      break;
    if (p == 0) break;
    k = keyAt(i);
  }
  return keyAt(i) == key ? i : -1;
}

} // namespace

int bsearch_ushort(const void *table, int n, int stride, uint16_t key) {
  return keyedSearch<uint16_t>(table, n, stride, key);
}

int bsearch_uint(const void *table, int n, int stride, uint32_t key) {
  return keyedSearch<uint32_t>(table, n, stride, key);
}

int bsearch_sint(const void *table, int n, int stride, int32_t key) {
  return keyedSearch<int32_t>(table, n, stride, key);
}
