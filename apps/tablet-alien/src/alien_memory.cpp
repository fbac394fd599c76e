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
// Such blocks are mappings of their own, so they come zero-filled: the
// engine's heap then clears none of the bytes it has not handed out yet.
// Only a block's whole huge pages are offered: the first heap's end marks,
// just past 8 MiB with the header, then take one small page, not a huge
// page of their own that the kernel clears and maps for a few bytes.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>

// Leak checking scans the process allocator's blocks, not mappings of our
// own: a mapped block is named to it as a root, or every block the engine
// keeps a pointer to only from there would be reported as lost.
#if defined(__SANITIZE_ADDRESS__)
#define ALIEN_LEAK_ROOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define ALIEN_LEAK_ROOTS 1
#endif
#endif
#ifdef ALIEN_LEAK_ROOTS
#include <sanitizer/lsan_interface.h>
#endif

#include "apps/tablet-alien/src/alien_context.h"
#include "libraries/platform/alien_services.h"

static std::atomic<unsigned long> currentAllocation{0};
static std::atomic<unsigned long> cap{ALIEN_MEMORY_CAP};
static std::atomic<unsigned long> refusals{0};

static const unsigned long HugePage = 2ul << 20;
static const unsigned long HugeBlock = 4ul << 20; // blocks from this size on

static bool mapped(unsigned long need) { return need >= HugeBlock; }

static const unsigned long SmallPage = 4096;

static unsigned long mappedSize(unsigned long need) { return (need + SmallPage - 1) & ~(SmallPage - 1); }

// A block of `need` bytes; from HugeBlock on a fresh zero-filled mapping on
// a HugePage boundary (a mapping a HugePage longer, its ends trimmed).
static unsigned char *newBlock(unsigned long need, bool zeroed) {
  if (!mapped(need)) return (unsigned char *)(zeroed ? calloc(1, need) : malloc(need));
  unsigned long whole = mappedSize(need);
  void *raw = mmap(nullptr, whole + HugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = (uintptr_t)raw;
  uintptr_t aligned = (start + HugePage - 1) & ~(uintptr_t)(HugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  uintptr_t tail = aligned + whole;
  if (start + whole + HugePage > tail) munmap((void *)tail, start + whole + HugePage - tail);
  unsigned char *block = (unsigned char *)aligned;
  // Only advice: without huge pages the block is mapped page by page.
  madvise(block, whole & ~(HugePage - 1), MADV_HUGEPAGE);
#ifdef ALIEN_LEAK_ROOTS
  __lsan_register_root_region(block, whole);
#endif
  return block;
}

static void freeBlock(unsigned char *block, unsigned long need) {
  if (mapped(need)) {
#ifdef ALIEN_LEAK_ROOTS
    __lsan_unregister_root_region(block, mappedSize(need));
#endif
    munmap(block, mappedSize(need));
  }
  else
    free(block);
}

static void *allocate(unsigned int *size, bool zeroed) {
  if (size == nullptr) return nullptr;
  unsigned long need = (unsigned long)*size + ALIEN_MEMORY_HEADER;
  unsigned long now = currentAllocation.load(), limit = cap.load(std::memory_order_relaxed);
  do {
    if (need > limit || now > limit - need) {
      refusals++;
      return nullptr;
    }
  } while (!currentAllocation.compare_exchange_weak(now, now + need));

  unsigned char *block = newBlock(need, zeroed); // 16-byte aligned here
  if (block == nullptr) {
    refusals++;
    currentAllocation -= need;
    return nullptr;
  }
  uint32_t n = *size;
  memcpy(block, &n, sizeof n);
  return block + ALIEN_MEMORY_HEADER;
}

void *AlienMemory_malloc(unsigned int *size) { return allocate(size, false); }

void *AlienMemory_calloc(unsigned int *size) { return allocate(size, true); }

void AlienMemory_free(void *mem) {
  if (mem == nullptr) return;
  unsigned char *block = (unsigned char *)mem - ALIEN_MEMORY_HEADER;
  uint32_t n;
  memcpy(&n, block, sizeof n);
  currentAllocation -= (unsigned long)n + ALIEN_MEMORY_HEADER;
  freeBlock(block, (unsigned long)n + ALIEN_MEMORY_HEADER);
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

void Tablet_Memory_lowerCap(unsigned long bytes) {
  if (bytes < cap.load()) cap.store(bytes);
}
