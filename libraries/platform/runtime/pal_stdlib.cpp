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

// Pending ranges: the longer part of each partition is pushed and the shorter
// one worked on, so the depth stays below log2(count) + 1.
enum { SortStackDepth = 64 };

void Pal_qsort(void *base, size_t count, size_t size, Pal_CompareFn compare) {
  if (base == nullptr || count < 2 || size == 0 || compare == nullptr) return;
  SwapMode mode = SwapMode_Bytes;
  if ((uintptr_t)base % 4 == 0 && size % 4 == 0) mode = size == 4 ? SwapMode_Word : SwapMode_Words;

  char *const b = (char *)base;
  struct Range {
    size_t lo, hi; // element indexes, inclusive
  } stack[SortStackDepth];
  int depth = 0;
  size_t lo = 0, hi = count - 1;

  for (;;) {
    while (lo < hi) {
      char *pivot = b + lo * size;
      swapElements(b + (lo + (hi - lo) / 2) * size, pivot, size, mode);

      size_t i = lo + 1, j = hi;
      for (;;) {
        while (i < j && compare(pivot, b + i * size) > 0) i++;
        if (i <= j)
          while (j >= i && compare(b + j * size, pivot) > 0) j--; // j >= lo stops at i - 1
        if (i >= j) break;
        swapElements(b + i * size, b + j * size, size, mode);
        i++;
        j--;
      }
      swapElements(pivot, b + j * size, size, mode);

      size_t left = j - lo, right = hi - j;
      if (left > right) {
        if (left > 1 && depth < SortStackDepth) stack[depth++] = {lo, j - 1};
        lo = j + 1;
      } else {
        if (right > 1 && depth < SortStackDepth) stack[depth++] = {j + 1, hi};
        if (j == 0) break;
        hi = j - 1;
      }
    }
    if (depth == 0) return;
    depth--;
    lo = stack[depth].lo;
    hi = stack[depth].hi;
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
