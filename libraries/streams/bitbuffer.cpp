/*
 * Serves bit fields from an EStream by shifting whole bytes into a 32-bit accumulator until enough
 * bits are unread. BitBuffer_construct takes the stream's byte position as its origin, and
 * BitBuffer_setPos seeks to a byte and reloads the accumulator from it. A failed construct leaves
 * no stream, so no read may follow it.
 */
#include "libraries/streams/bitbuffer.h"

static uint32_t takeBits(const BitBuffer *reader, int n) {
  uint32_t v = reader->accumulator >> reader->available;
  return n >= 32 ? v : v & ((1u << n) - 1);
}

int BitBuffer_construct(BitBuffer *reader, EStream *stream) {
  int32_t bytes = 0;
  int error = EStream_meta(stream, EStream_Meta_Position, &bytes);
  reader->stream = error == 0 ? stream : nullptr;
  reader->position = error == 0 ? bytes * 8 : 0;
  reader->available = 0;
  reader->end = -1;
  reader->accumulator = 0;
  return error;
}

uint32_t BitBuffer_readBits(BitBuffer *reader, int n) {
  reader->available -= n;
  if (reader->available >= 0) {
    reader->position += n;
    return takeBits(reader, n);
  }
  while (reader->available < 0) {
    int c = EStream_getByte(reader->stream);
    if (c < 0) {
      // n is already taken off available, so it is added back: at position 12 with 4 bits unread
      // and no more data, a read of 8 gives 12 - 4 + 8 = 16.
      if (reader->end == -1) reader->end = reader->position + reader->available + n;
      while (reader->available < 0) {
        reader->accumulator = (reader->accumulator << 8) | 0xFF;
        reader->available += 8;
      }
      reader->position = reader->end - reader->available;
      return takeBits(reader, n);
    }
    reader->accumulator = (reader->accumulator << 8) | (uint32_t)c;
    reader->available += 8;
  }
  reader->position += n;
  return takeBits(reader, n);
}

int BitBuffer_setPos(BitBuffer *reader, int32_t target) {
  if (target == reader->position) return 0;
  // While end is -1 the unsigned comparison sees 4294967295, so no target is limited.
  if ((uint32_t)target > (uint32_t)reader->end) target = reader->end;
  int error = EStream_seek(reader->stream, target / 8);
  if (error != 0) return error;
  int c = EStream_getByte(reader->stream);
  if (c < 0) {
    error = EStream_lastError(reader->stream);
    if (error != 0) return error;
    c = 0xFF;
  }
  reader->accumulator = (uint32_t)c;
  // The bits before the target count as read: target 19 loads byte 2 and leaves 8 - 3 = 5 unread.
  reader->available = 8 - target % 8;
  reader->position = target;
  return 0;
}
