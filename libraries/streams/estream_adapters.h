// Stream adapters: pull streams that wrap other streams without decoding.
//
// The bufferable stream reads straight out of its source's window and, when
// a reader needs n contiguous bytes that straddle the end of that window,
// gathers them into a buffer of its own. The tee lets several readers each
// read the whole of one source at their own position (guarded by a
// soft-thread mutex when readers live on different threads). The
// concatenation reads one stream to its end and then a second.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/streams/estream.h"

// A bufferable over source: seeks when the source does; with ownsSource the
// source is destroyed with it (and also when creation fails). Null when out
// of memory.
EStream *EStream_createBufferable(EStream *source, int ownsSource);
// Makes at least n contiguous bytes the window and returns the window's
// size: n or more, fewer when the data ends first, 0 on error (see
// EStream_lastError). Call only when end - cursor < n.
int EStream_Bufferable_requestInternal(EStream *stream, int n);

// Guarantees n contiguous bytes in a bufferable's window (see above).
static inline int EStream_Bufferable_request(EStream *stream, int n) {
  int avail = (int)(stream->end - stream->cursor);
  return avail >= n ? avail : EStream_Bufferable_requestInternal(stream, n);
}

typedef struct EStream_Tee EStream_Tee;
// Creates a tee over source, which it owns (and destroys on failure). With
// guarded set, every use of the source takes the tee's mutex. 0, 1 or the
// mutex's code.
int EStream_createTee(Kelda_Context *ctx, EStream *source, int guarded, EStream_Tee **out);
// A new reader at position 0; it holds a reference to the tee. 0 or 1.
int EStream_createEStreamFromTee(EStream_Tee *tee, EStream **out);
// Drops the creator's reference; the source lives until the last reader is
// destroyed. Null allowed.
void EStream_destroyTee(EStream_Tee *tee);

// Reads first to its end, then second; owns neither, cannot seek. Null when
// out of memory.
EStream *EStream_concatenate(EStream *first, EStream *second);
