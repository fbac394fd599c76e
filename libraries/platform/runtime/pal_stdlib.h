// The platform layer's own general-purpose library services: an in-place
// sort, a binary search, a small pseudo-random generator whose state lives
// in the core context (so that runs on the deterministic engine clock
// repeat exactly), absolute values and the process services, several of
// which do nothing on this platform. Pal_abort is declared in pal_abort.h.
#pragma once

#include <stddef.h>

typedef int (*Pal_CompareFn)(const void *a, const void *b);

// Sorts count elements of size bytes at base in place; not stable. Takes
// O(count log count) comparisons whatever the order and the ties, and no
// allocation. Nothing happens when base is null, count is 0 or size is 0.
void Pal_qsort(void *base, size_t count, size_t size, Pal_CompareFn compare);
// The element of the sorted array equal to key (compare(key, element)), or
// null. Where several are equal, any one of them.
void *Pal_bsearch(const void *key, const void *base, size_t count, size_t size,
                  Pal_CompareFn compare);

// Seeds the generator; a seed of 0 makes the next Pal_rand seed it from the
// clock (the deterministic clock when that is in use).
void Pal_srand(unsigned int seed);
// The next number, 0-32767 (minimal standard generator of Park and Miller).
int Pal_rand(void);

// The absolute value; the most negative value is returned unchanged.
int Pal_abs(int value);
long Pal_labs(long value);

// Does nothing: the engine never ends the process.
void Pal_exit(int status);
// Runs nothing; 0.
int Pal_system(const char *command);
// The C library's atexit.
int Pal_atexit(void (*function)(void));
// The environment variable name, or null. When "KELDA_DIRECTORY_RO" is asked
// for and not set, the value of "KELDA_DIRECTORY" is returned instead.
const char *Pal_getenv(const char *name);
