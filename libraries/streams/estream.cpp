/*
 * Holds the calls that work on any EStream through its operation slots, and the simplest producer,
 * a stream over a memory block. The generic calls add the defaults for a missing seek or an
 * unknown length. The memory stream exposes its whole block as one window from the start, so
 * reading is mere cursor movement and a refill can only mean the end.
 */
#include "libraries/streams/estream.h"

#include "libraries/platform/memory/pal_mem.h"

int EStream_lastError(EStream *stream) {
  int error = stream->lastError;
  stream->lastError = 0;
  return error;
}

int EStream_seek(EStream *stream, int32_t offset) {
  if (stream->seek == nullptr) return EStream_Error_CannotSeek;
  return stream->seek(stream, offset);
}

void EStream_destroy(EStream *stream) {
  if (stream != nullptr) stream->destroy(stream);
}

int EStream_meta(EStream *stream, int key, void *inout) {
  return stream->meta(stream, key, inout);
}

uint64_t EStream_length(EStream *stream) {
  if (stream->length != 0) return stream->length;
  uint32_t words[2] = {0, 0};
  // The words arrive low first: {5, 1} means 4294967296 + 5. A failed query gives 0, the same
  // answer as for an empty stream.
  if (stream->meta(stream, EStream_Meta_Length64, words) == 0)
    return ((uint64_t)words[1] << 32) | words[0];
  return 0;
}

uint32_t EStream_length32(EStream *stream) { return (uint32_t)EStream_length(stream); }

// Call it with the window used up: it refills without looking at unread bytes, and a memory stream
// would then answer 0.
int EStream_fillBuffer(EStream *stream, int noWait) {
  for (;;) {
    int c = stream->nextAndFillBuf(stream);
    if (c == -1) return 0;
    if (c == -2) {
      if (noWait) return -2;
      continue;
    }
    // The refill stepped past the byte it returned; stepping back puts that byte in the window
    // again, so the count is at least 1.
    stream->cursor--;
    return (int)(stream->end - stream->cursor);
  }
}

/* ---- memory streams ------------------------------------------------------ */

namespace {

struct MemoryStream {
  EStream head;
  unsigned char *base;
  size_t size;
};

int memoryNext(EStream *) { return -1; }

int memorySeek(EStream *stream, int32_t offset) {
  MemoryStream *m = (MemoryStream *)stream;
  // An offset equal to the size is allowed and leaves an empty window at the end.
  if (offset < 0 || (size_t)offset > m->size) return EStream_Error_SeekRefused;
  m->head.cursor = m->base + offset;
  return 0;
}

int memoryMeta(EStream *stream, int key, void *inout) {
  MemoryStream *m = (MemoryStream *)stream;
  if (key == EStream_Meta_Position) {
    *(int32_t *)inout = (int32_t)(m->head.cursor - m->base);
    return 0;
  }
  if (key == EStream_Meta_Flags) {
    *(int32_t *)inout = 1;
    return 0;
  }
  return EStream_Error_MetaNotSupported;
}

void memoryDestroy(EStream *stream) { Pal_Mem_free(stream); }

} // namespace

// The block must outlive the stream, because the window points straight into it and destroying the
// stream frees just the record.
EStream *EStream_fromMemory(const void *block, size_t size) {
  MemoryStream *m = (MemoryStream *)Pal_Mem_calloc(1, sizeof *m);
  if (m == nullptr) return nullptr;
  m->base = (unsigned char *)block;
  m->size = size;
  m->head.nextAndFillBuf = memoryNext;
  m->head.seek = memorySeek;
  m->head.length = size;
  m->head.destroy = memoryDestroy;
  m->head.meta = memoryMeta;
  m->head.cursor = m->base;
  m->head.end = m->base + size;
  return &m->head;
}
