// The engine heap: the engine's own allocator over chunks of host memory.
//
// The initial chunk is the rest of the raw heap block the host gives at
// start-up (heap_plat.h); with growth switched on, further chunks come from
// the host on demand and go back as soon as they are wholly free. A request
// takes the smallest free block that fits (best fit). Free blocks of up to
// 1 KiB go first to exact-size bins, so that a block freed and asked for
// again at the same size is handed back at once; larger ones, and binned
// blocks when the heap needs them joined, go to a splay tree by size, joined
// with their free neighbours (a binned block is joined only when it follows
// the block freed, until the bins are given back). Blocks in the bins count as free everywhere:
// for the free space and the limit, and they are joined back into the tree
// before the heap grows, reports a failure, or answers a statistics query
// about its blocks. Blocks of the initial chunk, which never goes back, may
// always wait in the bins; blocks of grown chunks only while no grown chunk
// could be wholly free (the free space is below a grown chunk's block), and
// a grown chunk's block freed while one could be gives those back to the
// tree first, so that a wholly free chunk goes back at once. The heap keeps
// statistics, an optional limit on what it takes from the host, and a
// failure state so that the engine reports out of memory once.
//
// Block layout on this 64-bit build: every block starts 8 bytes past a
// 16-byte boundary and its size is a multiple of 16, so the 8-byte size
// header puts the caller's bytes on a 16-byte boundary; the header's low
// four bits are the heap's flags (free in the tree, free in a bin, block
// before is free in the tree). A free block holds its size word and three
// links at its start; in the tree its last 8 bytes repeat its size, so that
// a block can find both free neighbours without a search. Each chunk ends
// with an 8-byte end word. The
// smallest block is 48 bytes (40 usable), the least that holds a free
// block's size word, three links and last word, and a remainder below 48
// bytes stays with the block it was cut from. Request size: size + 8
// rounded up to 16, at least 48; so 1 and 40 bytes take 48-byte blocks, 41
// bytes a 64-byte block and 57 bytes an 80-byte block.
//
// The heap has no lock: it runs under the scheduler's rule that one soft
// thread runs engine code at a time. The memory manager (cacheman.h) is its
// only ordinary caller; engine code allocates through pal_mem.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Heap_Statics;

constexpr size_t Heap_Header = 8;     // size word in front of every block
constexpr size_t Heap_Align = 16;     // alignment of the caller's bytes
constexpr size_t Heap_MinBlock = 48;  // smallest block, header included
constexpr size_t Heap_SplitMin = 48;  // a smaller remainder is not split off
constexpr size_t Heap_InitialSize = 0x800000;

// Standard chunk asked of the host for requests below 8 MiB: its block is
// exactly 8 MiB (where the host's cap or the limit refuses one, a smaller
// chunk that holds the request, kept until the heap ends). Blocks of 8 MiB
// or more are candidates for return.
#define HEAP_STANDARD_CHUNK (0x800000u + 16u)
#define HEAP_RETURN_CANDIDATE 0x800000u

// Fail states.
enum { Heap_FailNone = 0, Heap_FailRecorded = 1, Heap_FailReported = 2 };

struct Heap_Stats {
  uint32_t biggestFree;
  uint32_t totalFree;
  uint32_t blocksFree;
  uint32_t totalAllocated; // block sizes, headers included
  uint32_t blocksAllocated;
};

// An 8-bit printf-like function for Heap_dumpSummary.
typedef int (*Heap_PrintfFn)(const char *format, ...);

/* ---- allocation ------------------------------------------------------------- */

// Null for size 0, when nothing fits and the heap cannot grow (the failure
// is recorded), or when the block size would not fit in 32 bits.
void *Heap_malloc(size_t size);
// count * size zeroed bytes; null when either is 0 or the product overflows.
void *Heap_calloc(size_t count, size_t size);
// Grows or shrinks in place when the block and its free neighbours have
// room (the result may lie lower than the old block), otherwise moves it.
// Size 0 frees and gives null; a null pointer allocates. On failure the old
// block stays valid and unchanged.
void *Heap_realloc(void *pointer, size_t size);
// Null is ignored. A grown chunk that becomes wholly free goes back to the
// host at once.
void Heap_free(void *pointer);
// The size of an allocated block, header included.
size_t Heap_getBlockSize(const void *pointer);
// The size of the block a request of size bytes would take, header
// included; 0 when no block could hold it.
size_t Heap_blockSizeFor(size_t size);
// Bytes the heap could still hand out, or -1 when unbounded or unknown.
int Heap_getFreeSpace(int kind);
// Whether fewer than bytes are left to allocate, as far as the heap knows:
// a growing heap only once the host has refused it a standard chunk (none
// given back since), counting what its chunks hold free.
int Heap_isShort(size_t bytes);

/* ---- set-up and tear-down ------------------------------------------------------ */

// Clears every field of the statics but the raw size.
void Heap_coldInitialise(void);
// Growth is switched on or off once, before the first allocation.
void Heap_useExpandingHeap(int flag);
int Heap_isExpandingHeap(void);
// Upper bound on the bytes taken from the host; 0 for none.
void Heap_setLimit(size_t bytes);
void Heap_setPrintf(Heap_PrintfFn fn);
// Returns every chunk to the host, the initial one (and with it the raw
// block, the statics and the core context) last. Nothing of the engine's
// memory may be touched afterwards.
void Heap_finalise(void);
size_t Heap_getRawSize(void);
// The first block of the initial chunk.
void *Heap_getBase(void);

/* ---- failure state ---------------------------------------------------------------- */

int Heap_getFailState(void);
void Heap_setFailState(int state);
// 1 once after a recorded failure (the state becomes reported), else 0.
int Heap_hasAllocFailed(void);

/* ---- statistics -------------------------------------------------------------------- */

// Bytes in allocated blocks, headers included.
size_t Heap_getAllocCount(void);
// Allocated blocks. Unlike their bytes, not changed by where a block lands:
// a block taken whole from a free block up to Heap_SplitMin - Heap_Align
// bytes bigger than the request is still one block.
size_t Heap_getAllocBlockCount(void);
size_t Heap_getPeakAlloc(void);
void Heap_resetPeakAlloc(void);
// High-water address (current top after a reset) less the base. With grown
// chunks elsewhere in memory this is only a rough figure and may be negative.
long Heap_getPeakUsage(void);
void Heap_resetPeakUsage(void);
long Heap_getCurrentUsage(void);
// Bytes of host memory the heap holds now (all chunks).
size_t Heap_getTotalObtained(void);
void Heap_getStats(Heap_Stats *stats);
// Number of free blocks; *medianSize (may be null) gets the median free size.
// This, Heap_getStats, Heap_dumpSummary and the usage figures first join the
// binned blocks back into the tree.
int Heap_getFreeInfo(int *medianSize);
// Prints a summary through the print function; nothing without one.
void Heap_dumpSummary(void);

/* ---- binding to the raw block (heap_plat.cpp) --------------------------------------- */

size_t Heap_Statics_sizeOf(void);
void Heap_Statics_setPrintf(struct Heap_Statics *statics, Heap_PrintfFn fn);
void Heap_Statics_setRawSize(struct Heap_Statics *statics, size_t rawSize);
// Whether the host's raw block came zero-filled: calloc then clears only
// what of the initial chunk has been handed out before.
void Heap_Statics_setRawZeroed(struct Heap_Statics *statics, int zeroed);
