// The memory reserve: memory kept back for the engine's memory-hungry
// background work (translating, laying out, rendering, decoding), given up
// to anybody else only as the very last resort.
//
// A reserve has two pools of blocks. A soft thread that starts such work
// opens a require section naming the pools it needs (mask bit 0 pool 0, bit
// 1 pool 1), which fills them. The reserve is a memory-manager client that
// always quotes the highest cost short of "nothing": it is evicted only when
// every other cache has given what it can, and then frees only blocks of
// pools the calling thread does not require. While a pool is short, every
// allocation of a thread that requires it is refused at once, so its work
// fails quickly with out of memory; its next require section refills the
// pool.
#pragma once

#include "libraries/platform/alien_types.h"

// Creates the reserve in the context's reserve slot and registers it with
// the memory manager. 0, or 1 (nothing left behind).
int ReserveMem_initialise(Kelda_Context *ctx);
// Frees every block, pool and record and clears the slot; nothing without
// a reserve.
void ReserveMem_finalise(Kelda_Context *ctx);
// Defines pool index (0 or 1) as blockCount blocks of totalBytes /
// blockCount bytes, allocating nothing yet; a pool defined again is
// replaced (its blocks freed). 0 (also without a reserve), 1 for memory, 8
// for an index other than 0 or 1 or a count below 1.
int ReserveMem_setAllocation(Kelda_Context *ctx, int index, int totalBytes, int blockCount);
// Refills the pools of mask and records the calling thread as requiring
// them. 0, or 1 when a refill or the record failed (the caller still calls
// ReserveMem_requireEnd).
int ReserveMem_requireBegin(Kelda_Context *ctx, int mask);
// Removes the calling thread's first record.
void ReserveMem_requireEnd(Kelda_Context *ctx);
// The calling thread's disabled flag (0 without a record); while it is set
// the thread counts as requiring nothing.
int ReserveMem_getDisable(Kelda_Context *ctx);
void ReserveMem_setDisable(Kelda_Context *ctx, int value);

// The memory-manager callbacks (data: the engine context).
int ReserveMem_cacheManEvict(void *data, int *bytes, int limit);
void ReserveMem_cacheManDump(void *data);
int ReserveMem_cacheManCheck(Kelda_Context *ctx);
