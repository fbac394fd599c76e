// Host memory: blocks from the process allocator, capped at 64 MiB live.
//
// Each block has a 16-byte header holding the size asked for, so that what
// is handed out keeps 16-byte alignment on this 64-bit build. The cap counts
// the caller's bytes plus the header of every live block.
//
// A block of several MiB (the engine's first heap, 8 MiB) is placed on
// 2 MiB boundaries and offered to the kernel for huge pages, where it has
// them: the engine's first few MiB are then mapped by a few faults in place
// of one for each 4 KiB page it touches (some 500 of a short run's 800).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/platform/alien_services.h"

static std::atomic<unsigned long> currentAllocation{0};
static std::atomic<unsigned long> refusals{0};

static const unsigned long HugePage = 2ul << 20;
static const unsigned long HugeBlock = 4ul << 20; // blocks from this size on

static unsigned char *newBlock(unsigned long need) {
  if (need < HugeBlock) return (unsigned char *)malloc(need);
  unsigned long whole = (need + HugePage - 1) & ~(HugePage - 1);
  unsigned char *block = (unsigned char *)aligned_alloc(HugePage, whole);
  // Only advice: without huge pages the block is mapped page by page.
  if (block != nullptr) madvise(block, whole, MADV_HUGEPAGE);
  return block;
}

void *AlienMemory_malloc(unsigned int *size) {
  if (size == nullptr) return nullptr;
  unsigned long need = (unsigned long)*size + ALIEN_MEMORY_HEADER;
  unsigned long now = currentAllocation.load();
  do {
    if (need > ALIEN_MEMORY_CAP || now > ALIEN_MEMORY_CAP - need) {
      refusals++;
      return nullptr;
    }
  } while (!currentAllocation.compare_exchange_weak(now, now + need));

  unsigned char *block = newBlock(need); // 16-byte aligned here
  if (block == nullptr) {
    refusals++;
    currentAllocation -= need;
    refusals++;
    return nullptr;
  }
  uint32_t n = *size;
  memcpy(block, &n, sizeof n);
  return block + ALIEN_MEMORY_HEADER;
}

void AlienMemory_free(void *mem) {
  if (mem == nullptr) return;
  unsigned char *block = (unsigned char *)mem - ALIEN_MEMORY_HEADER;
  uint32_t n;
  memcpy(&n, block, sizeof n);
  currentAllocation -= (unsigned long)n + ALIEN_MEMORY_HEADER;
  free(block);
}

unsigned long AlienMemory_getRefusals(void) { return refusals.load(); }

Quarel_Context *AlienMemory_getQuarelContext(void) {
  Alien_Context *ac = Alien_getGlobalContext();
  return ac != nullptr ? ac->quarelContext : nullptr;
}

void *AlienMemory_mallocStack(int size) {
  if (size < 0) return nullptr;
  return malloc((size_t)size);
}

void AlienMemory_freeStack(void *mem) { free(mem); }

unsigned long Tablet_Memory_currentAllocation(void) { return currentAllocation.load(); }

unsigned long Tablet_Memory_refusals(void) { return refusals.load(); }
