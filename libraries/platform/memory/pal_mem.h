// The engine's allocation interface. All engine memory comes from here: the
// calls forward to the memory manager (cacheman.h), which may evict
// registered caches before it gives up, over the engine heap (heap.h).
//
// Callers turn a null result into error code 1. Blocks are 16-byte aligned.
// Not thread-safe: only engine code (one soft thread at a time) may call.
#pragma once

#include <stddef.h>

// Null for size 0 and when memory is exhausted.
void *Pal_Mem_malloc(size_t size);
// count * size zeroed bytes; null when either is 0, when the product does not
// fit in 32 bits, or when memory is exhausted.
void *Pal_Mem_calloc(size_t count, size_t size);
// Size 0 frees pointer and gives null; a null pointer allocates. On failure
// the old block stays valid and unchanged.
void *Pal_Mem_realloc(void *pointer, size_t size);
// Null is ignored.
void Pal_Mem_free(void *pointer);
// Bytes that could still be allocated (heap plus evictable caches), or -1
// when unknown or unbounded. kind 0x10000 is passed to the host as it is,
// any other value as 0x10001.
int Pal_Mem_getFreeSpace(int kind);
// Nonzero when memory runs short: fewer than bytes are left in the heap and
// the host gives it no more (a growing heap whose host has refused it a
// standard chunk). What caches could give back is not counted.
int Pal_Mem_isShort(size_t bytes);
// The heap bytes a request of size bytes takes, its header and rounding
// included (two requests of one block size cost the same); 0 when no block
// could hold it.
size_t Pal_Mem_blockSize(size_t size);
