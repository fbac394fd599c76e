#include "libraries/platform/runtime/pal_stdlib.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/runtime/pal_string.h"

/* ---- sorting --------------------------------------------------------------- */

enum SwapMode { SwapMode_Bytes, SwapMode_Word, SwapMode_Words };

static void swapElements(char *a, char *b, size_t size, SwapMode mode) {
  if (a == b) return;
  switch (mode) {
  case SwapMode_Word: {
    uint32_t t;
    memcpy(&t, a, 4);
    memcpy(a, b, 4);
    memcpy(b, &t, 4);
    return;
  }
  case SwapMode_Words:
    for (size_t n = 0; n < size; n += 4) {
      uint32_t t;
      memcpy(&t, a + n, 4);
      memcpy(a + n, b + n, 4);
      memcpy(b + n, &t, 4);
    }
    return;
  case SwapMode_Bytes:
    for (size_t n = 0; n < size; n++) {
      char t = a[n];
      a[n] = b[n];
      b[n] = t;
    }
    return;
  }
}

// An introsort. Each range is split three ways around a median-of-three pivot
// (the median of three such medians on long ranges): keys equal to the pivot
// gather in the middle and are done with, so many equal keys cost one pass.
// Short ranges are finished by insertion sort. Each range carries a budget of
// partitions, 2 log2(count) at the start; a range that spends it (pivots kept
// landing near an end, whatever the order or the comparison) is heap sorted,
// so the whole sort takes O(count log count) comparisons. Pending ranges: the
// longer part of each split is pushed and the shorter worked on, so no more
// than log2(count) + 1 wait at once.
enum { SortStackDepth = 64, SortInsertionMax = 12, SortNintherMin = 64 };

namespace {

struct Sorter {
  char *base;
  size_t size;
  SwapMode mode;
  Pal_CompareFn compare;

  char *at(size_t i) const { return base + i * size; }
  int cmp(size_t i, size_t j) const { return compare(at(i), at(j)); }
  void swap(size_t i, size_t j) const { swapElements(at(i), at(j), size, mode); }
  // Swaps the n elements from i with the n from j (the two blocks do not overlap).
  void swapBlocks(size_t i, size_t j, size_t n) const {
    for (size_t k = 0; k < n; k++) swap(i + k, j + k);
  }
};

// The index of the median of elements i, j and k.
size_t medianOf3(const Sorter &s, size_t i, size_t j, size_t k) {
  if (s.cmp(i, j) < 0) {
    if (s.cmp(j, k) < 0) return j;
    return s.cmp(i, k) < 0 ? k : i;
  }
  if (s.cmp(i, k) < 0) return i;
  return s.cmp(j, k) < 0 ? k : j;
}

void insertionSort(const Sorter &s, size_t lo, size_t hi) {
  for (size_t i = lo + 1; i < hi; i++)
    for (size_t j = i; j > lo && s.cmp(j - 1, j) > 0; j--) s.swap(j - 1, j);
}

// Restores the heap below root among elements lo..lo+n-1 (root relative to lo).
void siftDown(const Sorter &s, size_t lo, size_t root, size_t n) {
  for (;;) {
    size_t child = 2 * root + 1;
    if (child >= n) return;
    if (child + 1 < n && s.cmp(lo + child + 1, lo + child) > 0) child++;
    if (s.cmp(lo + root, lo + child) >= 0) return;
    s.swap(lo + root, lo + child);
    root = child;
  }
}

void heapSort(const Sorter &s, size_t lo, size_t hi) {
  size_t n = hi - lo;
  for (size_t i = n / 2; i-- > 0;) siftDown(s, lo, i, n);
  for (size_t end = n - 1; end > 0; end--) {
    s.swap(lo, lo + end);
    siftDown(s, lo, 0, end);
  }
}

} // namespace

void Pal_qsort(void *base, size_t count, size_t size, Pal_CompareFn compare) {
  if (base == nullptr || count < 2 || size == 0 || compare == nullptr) return;
  SwapMode mode = SwapMode_Bytes;
  if ((uintptr_t)base % 4 == 0 && size % 4 == 0) mode = size == 4 ? SwapMode_Word : SwapMode_Words;
  const Sorter s = {(char *)base, size, mode, compare};

  int budget = 0;
  for (size_t n = count; n > 1; n >>= 1) budget += 2;
  struct Range {
    size_t lo, hi; // element indexes, hi excluded
    int budget;
  } stack[SortStackDepth];
  int depth = 0;
  size_t lo = 0, hi = count;

  for (;;) {
    size_t n = hi - lo;
    if (n <= SortInsertionMax) {
      insertionSort(s, lo, hi);
    } else if (budget == 0) {
      heapSort(s, lo, hi);
    } else {
      budget--;
      size_t mid = lo + n / 2, last = hi - 1, pivot;
      if (n < SortNintherMin) {
        pivot = medianOf3(s, lo, mid, last);
      } else {
        size_t e = n / 8;
        pivot = medianOf3(s, medianOf3(s, lo, lo + e, lo + 2 * e), medianOf3(s, mid - e, mid, mid + e),
                          medianOf3(s, last - 2 * e, last - e, last));
      }
      s.swap(lo, pivot);

      // Elements equal to the pivot go to the two ends as they are met,
      // [lo, a) and (d, last]; [a, b) holds the lesser ones, (c, d] the
      // greater ones. The scans stop where they meet, whatever compare says.
      size_t a = lo + 1, b = lo + 1, c = last, d = last;
      for (;;) {
        int r;
        while (b <= c && (r = s.cmp(b, lo)) <= 0) {
          if (r == 0) s.swap(a++, b);
          b++;
        }
        while (b <= c && (r = s.cmp(c, lo)) >= 0) {
          if (r == 0) s.swap(c, d--);
          c--;
        }
        if (b > c) break;
        s.swap(b++, c--);
      }
      size_t less = b - a, greater = d - c;
      size_t k = a - lo < less ? a - lo : less;
      s.swapBlocks(lo, b - k, k);
      k = last - d < greater ? last - d : greater;
      s.swapBlocks(b, hi - k, k);

      // The lesser ones now fill [lo, lo + less), the greater ones [hi - greater, hi).
      Range shorter = {lo, lo + less, budget}, longer = {hi - greater, hi, budget};
      if (less > greater) {
        Range t = shorter;
        shorter = longer;
        longer = t;
      }
      if (longer.hi - longer.lo > 1) stack[depth++] = longer;
      lo = shorter.lo;
      hi = shorter.hi;
      continue;
    }
    if (depth == 0) return;
    depth--;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
    budget = stack[depth].budget;
  }
}

void *Pal_bsearch(const void *key, const void *base, size_t count, size_t size,
                  Pal_CompareFn compare) {
  if (base == nullptr || compare == nullptr) return nullptr;
  const char *first = (const char *)base;
  while (count > 0) {
    size_t mid = count / 2;
    const char *element = first + mid * size;
    int r = compare(key, element);
    if (r == 0) return (void *)element;
    if (r < 0) {
      count = mid;
    } else {
      first = element + size;
      count -= mid + 1;
    }
  }
  return nullptr;
}

/* ---- random numbers ---------------------------------------------------------- */

// State used while no core context exists.
static uint32_t detachedRandomState;

static uint32_t *randomState(Quarel_Context *core) {
  return core != nullptr ? &core->randomState : &detachedRandomState;
}

void Pal_srand(unsigned int seed) { *randomState(AlienMemory_getQuarelContext()) = seed; }

int Pal_rand(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  uint32_t *state = randomState(core);
  if (*state == 0) {
    if (core != nullptr && core->keldaContext != nullptr &&
        core->keldaContext->deterministicClock == 1) {
      uint32_t v = DeterministicTimer_value(core);
      *state = v != 0 ? v : 9;
    } else {
      *state = (uint32_t)AlienTimer_getUptime(core != nullptr ? core->alienContext : nullptr);
    }
  }
  uint32_t s = *state;
  int32_t next = (int32_t)(16807 * (s % 127773)) - (int32_t)(2836 * (s / 127773));
  if (next < 0) next += 0x7FFFFFFF;
  *state = (uint32_t)next;
  return next & 0x7FFF;
}

/* ---- absolute values and process services ----------------------------------- */

int Pal_abs(int value) { return value < 0 && value != INT_MIN ? -value : value; }

long Pal_labs(long value) { return value < 0 && value != LONG_MIN ? -value : value; }

void Pal_exit(int status) { (void)status; }

int Pal_system(const char *command) {
  (void)command;
  return 0;
}

int Pal_atexit(void (*function)(void)) { return atexit(function); }

const char *Pal_getenv(const char *name) {
  if (name == nullptr) return nullptr;
  const char *value = getenv(name);
  if (value == nullptr && Pal_strcmp(name, "KELDA_DIRECTORY_RO") == 0) value = getenv("KELDA_DIRECTORY");
  return value;
}
