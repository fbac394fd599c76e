// The binding of the engine heap to the host's memory service.
//
// At start-up the engine asks the host for one raw heap block of 8 MiB. Its
// start holds the core context (Quarel_Context), then the heap's statics;
// the rest, from the next 16-byte boundary, is the heap's initial chunk.
// Every later chunk, and the heap's chunk table, is one host allocation.
// Engine code finds the core context, and through it the statics, by asking
// the host (AlienMemory_getQuarelContext).
#pragma once

#include "libraries/platform/alien_services.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/kelda_context.h"

struct Heap_Statics;

#define HEAP_RAW_SIZE 0x800000u

// Obtains and lays out the raw heap block: the core context is zeroed and
// given its statics. Null when the host refuses the block or the block
// leaves no room for a heap block. The caller (the engine core) then stores
// the host context in the core, makes it known to the host, calls
// ColdInitialise and, when asked, Heap_useExpandingHeap(1).
Quarel_Context *Heap_Plat_coldInitialise(void);
// The raw-block request (zero-filled): *size is the size asked in and the
// size received out. Null for a null size, a size below the core context record, or a
// host refusal; each case is reported on the host's debug output.
void *Host_mallocInitial(unsigned int *size);
// The statics of the current core context; null without a core context.
// Inline: every heap call asks for them.
inline struct Heap_Statics *Heap_Plat_getHeapStatics(void) {
  Quarel_Context *core = AlienMemory_getQuarelContext();
  return core != nullptr ? core->heapStatics : nullptr;
}
void Heap_Plat_initialiseStatics(struct Heap_Statics *statics);
void Heap_Plat_finaliseStatics(void);
// The platform's consent before a new chunk is obtained: always given.
int Heap_Plat_checkFree(size_t size);

// The first call hands out the initial chunk of the raw block (the size
// asked is ignored, *size receives the chunk's size); later calls go to the
// host. Blocks are 16-byte aligned. Null when the host refuses.
void *Host_malloc(size_t *size);
// The initial chunk of the raw block; null without a core context.
void *Heap_Plat_rawChunk(void);
// The initial chunk stands for the whole raw block and returns it (core
// context and statics included); any other block goes back to the host.
void Host_free(void *block);
// The host free-space function's answer (1, *bytes set), or 0 when none is
// installed.
int Host_freeSpace(int kind, int *bytes);

// The platform layer's cold start: the heap's statics are cleared.
void ColdInitialise(void);
