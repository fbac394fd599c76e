// Allocation straight from the host's capped memory, each block carrying its
// size in a 16-byte header so that realloc can copy and alignment holds.
#include "libraries/platform/pal_mem.h"

#include <string.h>

#include "libraries/platform/alien_services.h"

namespace {
constexpr size_t kHeader = 16;
}

void *Pal_Mem_malloc(size_t size) {
  // The host call takes a 32-bit size, so the sum with the header must fit: 4294967279 is the
  // largest size accepted.
  if (size > 0xFFFFFFFFu - kHeader) return nullptr;
  unsigned int n = (unsigned int)(size + kHeader);
  unsigned char *block = (unsigned char *)AlienMemory_malloc(&n);
  if (block == nullptr) return nullptr;
  memcpy(block, &size, sizeof size);
  return block + kHeader;
}

void *Pal_Mem_calloc(size_t count, size_t size) {
  // Dividing first keeps count * size from wrapping; the test for a zero size keeps the division
  // legal.
  if (size != 0 && count > (size_t)-1 / size) return nullptr;
  void *p = Pal_Mem_malloc(count * size);
  if (p != nullptr) memset(p, 0, count * size);
  return p;
}

void *Pal_Mem_realloc(void *pointer, size_t size) {
  if (pointer == nullptr) return Pal_Mem_malloc(size);
  if (size == 0) {
    Pal_Mem_free(pointer);
    return nullptr;
  }
  size_t old;
  memcpy(&old, (unsigned char *)pointer - kHeader, sizeof old);
  void *p = Pal_Mem_malloc(size);
  // On failure the old block is neither freed nor changed, and it still belongs to the caller.
  if (p == nullptr) return nullptr;
  // Copies the smaller of the two sizes: going from 100 bytes to 40 copies 40, from 40 to 100 also
  // 40.
  memcpy(p, pointer, old < size ? old : size);
  Pal_Mem_free(pointer);
  return p;
}

void Pal_Mem_free(void *pointer) {
  if (pointer == nullptr) return;
  AlienMemory_free((unsigned char *)pointer - kHeader);
}
