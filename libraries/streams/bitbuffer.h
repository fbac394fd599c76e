// BitBuffer: a most-significant-bit-first bit reader over a pull stream, in
// caller storage. Callers give back k bits just read by adding k to
// `available` and subtracting k from `position`, while available + k <= 32.
// Reads past the end of the data return 1-bits and leave position at the end.
#pragma once

#include <stdint.h>

#include "libraries/streams/estream.h"

typedef struct BitBuffer {
  EStream *stream;
  int32_t position;     // bits consumed, from the start of the stream
  int32_t end;          // bit position of the end once met, else -1
  uint32_t accumulator; // last 32 bits fetched, most recent byte lowest
  int32_t available;    // unread bits; the next is bit (available - 1)
} BitBuffer;

// Starts reading at the stream's current byte position (meta key 6). On
// failure the stream's code is returned and the stream field cleared.
int BitBuffer_construct(BitBuffer *reader, EStream *stream);
// The next n bits (1..32), first bit most significant.
uint32_t BitBuffer_readBits(BitBuffer *reader, int n);
// Moves to a bit position (limited to the end once known).
int BitBuffer_setPos(BitBuffer *reader, int32_t target);
