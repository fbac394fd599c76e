/*
 * Lays out the raw block and serves the heap's chunk requests, first from it and then from the
 * host. The start-up path obtains the block, zeroes the core context at its start and points it at
 * the statics behind it. From then on the chunk functions ask the host for that context and derive
 * the initial chunk's address from it, so the context must be made known to the host before the
 * first Host_malloc.
 */
#include "libraries/platform/memory/heap_plat.h"

#include <stdint.h>
#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/heap.h"
#include "libraries/platform/print/str_format.h"

namespace {

size_t alignUp16(size_t n) { return (n + 15) & ~(size_t)15; }

// Offset of the statics and of the initial chunk from the start of the raw
// block.
size_t staticsOffset(void) { return alignUp16(sizeof(Quarel_Context)); }
// With a context of 100 bytes and statics of 200, the statics would start at 112 and the chunk at
// alignUp16(312) = 320.
size_t chunkOffset(void) { return alignUp16(staticsOffset() + Heap_Statics_sizeOf()); }

unsigned char *initialChunkOf(Quarel_Context *core) {
  return (unsigned char *)core + chunkOffset();
}

} // namespace

void *Host_mallocInitial(unsigned int *size) {
  if (size == nullptr) return nullptr;
  if (*size < sizeof(Quarel_Context)) {
    AlienDebug_output("Host_mallocInitial requested size is too small\n");
    return nullptr;
  }
  void *block = AlienMemory_calloc(size);
  if (block == nullptr) {
    AlienDebug_output("AlienMemory_calloc returns NULL\n");
    return nullptr;
  }
  char line[64];
  usnprintfchar(line, sizeof line, "0x%08x bytes allocated for RAW heap\n", *size);
  AlienDebug_output(line);
  return block;
}

Quarel_Context *Heap_Plat_coldInitialise(void) {
  unsigned int size = HEAP_RAW_SIZE;
  void *block = Host_mallocInitial(&size);
  if (block == nullptr) return nullptr;
  // The initial chunk must hold at least one block past its 8-byte lead.
  if (size < chunkOffset() + Heap_Align + Heap_MinBlock) {
    AlienMemory_free(block);
    return nullptr;
  }
  Quarel_Context *core = (Quarel_Context *)block;
  // Zeroing also clears rawBlockHandedOut, on which the first Host_malloc relies to hand out the
  // initial chunk.
  memset((void *)core, 0, sizeof *core);
  core->heapStatics = (Heap_Statics *)((unsigned char *)block + staticsOffset());
  Heap_Statics_setPrintf(core->heapStatics, nullptr);
  Heap_Statics_setRawSize(core->heapStatics, size);
  Heap_Statics_setRawZeroed(core->heapStatics, 1);
  return core;
}

void Heap_Plat_initialiseStatics(Heap_Statics *statics) { Heap_Statics_setPrintf(statics, nullptr); }

void Heap_Plat_finaliseStatics(void) {}

int Heap_Plat_checkFree(size_t size) {
  (void)size;
  return 1;
}

void *Host_malloc(size_t *size) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core == nullptr || size == nullptr) return nullptr;
  if (!core->rawBlockHandedOut) {
    core->rawBlockHandedOut = 1;
    *size = Heap_getRawSize() - chunkOffset();
    return initialChunkOf(core);
  }
  // The size goes to the host as 32 bits; without this check 0x100000010 would be cut to 16 and a
  // far too small block returned as a success.
  if (*size > 0xFFFFFFFFu) return nullptr;
  unsigned int n = (unsigned int)*size;
  void *block = AlienMemory_malloc(&n);
  if (block == nullptr) {
    AlienDebug_output("AlienMemory_malloc returns NULL\n");
    return nullptr;
  }
  *size = n;
  return block;
}

void *Heap_Plat_rawChunk(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return core != nullptr ? initialChunkOf(core) : nullptr;
}

void Host_free(void *block) {
  if (block == nullptr) return;
  Quarel_Context *core = AlienMemory_getQuarelContext();
  // The chunk lies chunkOffset() bytes inside the host's block, so the host must be given the
  // block's start, which is the core context. The context is gone after that call.
  if (core != nullptr && block == initialChunkOf(core)) {
    AlienMemory_free(core);
    return;
  }
  AlienMemory_free(block);
}

int Host_freeSpace(int kind, int *bytes) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  if (core == nullptr || core->freeSpaceFn == nullptr) return 0;
  int value = 0;
  int result = core->freeSpaceFn(core->alienContext, kind == 0x10000 ? 0x10000 : 0x10001, &value);
  // Only an answer of 1 stores the value; the result itself is passed on as it came.
  if (result == 1 && bytes != nullptr) *bytes = value;
  return result;
}

static void ErrorBlock_coldInitialise(void) {}

void ColdInitialise(void) {
  ErrorBlock_coldInitialise();
  Heap_coldInitialise();
}
