/*
 * Passes blocks from a producer to a pulling reader through a growable ring guarded by one mutex.
 * append stores a block at the write index, and queueNext lends the block at the read index to the
 * reader as its window, releasing it at the following call. The reader steps its cursor without
 * the mutex; only changes of block take it. readerWaiting links the two sides: it is set when the
 * reader finds nothing, and the next append clears it and calls the notification.
 */
#include "libraries/streams/byte_queue.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

namespace {

// A sync point is a block with sync set, null data and length 0. Only data with owned set is freed
// by the queue; lent bytes are just forgotten.
struct Block {
  int owned;
  int sync;
  size_t length;
  unsigned char *data;
};

// A ring of blocks: it holds at most capacity - 1; the block at the read
// index stays while the reader's window points into it.
struct ByteQueue {
  EStream head;
  Pal_Thread_Mutex mutex;
  ByteQueue_Notify notify;
  uint32_t capacity;
  uint32_t write;
  uint32_t read;
  Block *ring;
  int readerWaiting;
  uint32_t sinceSync; // bytes appended since the reader last passed a sync point
  uint32_t unread;    // bytes appended and not yet consumed
};

// Equal indexes mean empty, which is why one slot stays free. After wrapping, write 1 and read 3
// in a ring of 4 give 1 + 4 - 3 = 2 blocks.
uint32_t used(const ByteQueue *q) {
  return q->write >= q->read ? q->write - q->read : q->write + q->capacity - q->read;
}

// Ensures a free slot at the write index, or fails with the ring as it was. A ring of 4 holding 3
// blocks grows to 8.
int makeRoom(ByteQueue *q) {
  uint32_t n = used(q);
  if (q->capacity != 0 && n < q->capacity - 1) return 0;
  uint32_t capacity = q->capacity == 0 ? 4 : q->capacity * 2;
  // Doubling 0x80000000 wraps to 0, which this catches.
  if (capacity <= q->capacity) return Error_OutOfMemory;
  Block *ring = (Block *)Pal_Mem_calloc(capacity, sizeof(Block));
  if (ring == nullptr) return Error_OutOfMemory;
  // Unrolls the ring so that the oldest block lands in slot 0: with read 2 and capacity 4, slots
  // 2, 3, 0 become 0, 1, 2. Only the records move, so a window into a block's data stays valid.
  for (uint32_t i = 0; i < n; i++) ring[i] = q->ring[(q->read + i) % q->capacity];
  Pal_Mem_free(q->ring);
  q->ring = ring;
  q->capacity = capacity;
  q->read = 0;
  q->write = n;
  return 0;
}

void consume(ByteQueue *q) {
  Block *b = &q->ring[q->read];
  if (b->owned) Pal_Mem_free(b->data);
  b->data = nullptr;
  b->owned = 0;
  // The whole length leaves the count here, not as the reader steps through the block; the
  // counters query allows for that.
  q->unread -= (uint32_t)b->length;
  q->read = (q->read + 1) % q->capacity;
}

void emptyWindow(ByteQueue *q) { q->head.cursor = q->head.end = nullptr; }

int append(ByteQueue *q, const void *data, size_t length, int copy, int sync) {
  Pal_Thread_doMutexLock(&q->mutex);
  int error = makeRoom(q);
  unsigned char *bytes = (unsigned char *)data;
  if (error == 0 && copy) {
    bytes = (unsigned char *)Pal_Mem_malloc(length);
    if (bytes == nullptr)
      error = Error_OutOfMemory;
    else
      memcpy(bytes, data, length);
  }
  if (error != 0) {
    Pal_Thread_doMutexUnlock(&q->mutex);
    return error;
  }
  Block *b = &q->ring[q->write];
  b->owned = copy;
  b->sync = sync;
  b->length = length;
  b->data = bytes;
  q->write = (q->write + 1) % q->capacity;
  q->sinceSync += (uint32_t)length;
  q->unread += (uint32_t)length;
  // The notification is copied under the mutex and called after the unlock, because the function
  // may call back into the queue, which would lock the mutex again.
  ByteQueue_Notify notify = {nullptr, nullptr};
  if (q->readerWaiting) {
    q->readerWaiting = 0;
    notify = q->notify;
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
  if (notify.function != nullptr) notify.function(&q->head, notify.data);
  return 0;
}

int queueNext(EStream *stream) {
  ByteQueue *q = (ByteQueue *)stream;
  Pal_Thread_doMutexLock(&q->mutex);
  int c;
  if (q->ring == nullptr) {
    emptyWindow(q);
    q->readerWaiting = 1;
    c = -1;
  } else {
    // A non-null cursor means the block at the read index was lent out at an earlier call. The
    // reader is done with it, so it can be freed now.
    if (q->head.cursor != nullptr) {
      consume(q);
      emptyWindow(q);
    }
    if (q->read == q->write) {
      q->readerWaiting = 1;
      c = -1;
    } else if (q->ring[q->read].sync) {
      // The sync block is removed before answering, so the pause is reported once and the next
      // call goes on with what follows.
      consume(q);
      q->sinceSync = 0;
      c = -2;
    } else {
      Block *b = &q->ring[q->read];
      // Data blocks hold at least one byte, since ByteQueue_queueBytes drops empty ones, so the
      // first byte can be returned at once.
      q->head.cursor = b->data + 1;
      q->head.end = b->data + b->length;
      c = b->data[0];
    }
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
  return c;
}

int queueSeek(EStream *, int32_t) { return EStream_Error_SeekRefused; }

// Discards blocks; up to and including the first sync point when toSync.
void discard(ByteQueue *q, bool toSync) {
  while (q->ring != nullptr && q->read != q->write) {
    bool wasSync = q->ring[q->read].sync != 0;
    consume(q);
    if (toSync && wasSync) {
      emptyWindow(q);
      // With blocks left after the sync point the reader has something to fetch and is not marked
      // as waiting. An emptied queue falls through to the marking below.
      if (q->read != q->write) return;
      break;
    }
  }
  q->readerWaiting = 1;
  emptyWindow(q);
}

int queueMeta(EStream *stream, int key, void *inout) {
  ByteQueue *q = (ByteQueue *)stream;
  int error = 0;
  Pal_Thread_doMutexLock(&q->mutex);
  switch (key) {
    case EStream_Meta_SetNotify:
      // Installing the function does not call it, even when blocks are already queued.
      q->notify = *(const ByteQueue_Notify *)inout;
      break;
    case EStream_Meta_Discard:
      discard(q, false);
      break;
    case EStream_Meta_DiscardToSync:
      discard(q, true);
      break;
    case EStream_Meta_QueueCounters: {
      uint32_t *counts = (uint32_t *)inout;
      uint32_t taken = 0;
      // unread still includes the whole block being read, so the part already stepped over is
      // taken off: blocks of 10 and 5 with the cursor at 4 give 15 - 4 = 11.
      if (q->head.cursor != nullptr && q->ring != nullptr && q->read != q->write)
        taken = (uint32_t)(q->head.cursor - q->ring[q->read].data);
      counts[0] = q->sinceSync;
      counts[1] = q->unread - taken;
      break;
    }
    default:
      error = EStream_Error_MetaNotSupported;
  }
  Pal_Thread_doMutexUnlock(&q->mutex);
  return error;
}

// Runs without taking the mutex, so no producer may still be using the queue.
void queueDestroy(EStream *stream) {
  ByteQueue *q = (ByteQueue *)stream;
  while (q->ring != nullptr && q->read != q->write) consume(q);
  Pal_Mem_free(q->ring);
  Pal_Thread_doMutexDestroy(&q->mutex);
  Pal_Mem_free(q);
}

} // namespace

int EStream_createByteQueue(Kelda_Context *ctx, EStream **out) {
  *out = nullptr;
  ByteQueue *q = (ByteQueue *)Pal_Mem_calloc(1, sizeof *q);
  if (q == nullptr) return Error_OutOfMemory;
  int error = Pal_Thread_mutexInit(ctx, &q->mutex);
  if (error != 0) {
    Pal_Mem_free(q);
    return error;
  }
  q->head.nextAndFillBuf = queueNext;
  q->head.seek = queueSeek;
  q->head.destroy = queueDestroy;
  q->head.meta = queueMeta;
  // A new queue counts as already found empty, so the first append notifies even if the reader has
  // not pulled yet.
  q->readerWaiting = 1;
  *out = &q->head;
  return 0;
}

int ByteQueue_queueBytes(EStream *queue, const void *data, size_t length, int copy) {
  if (length == 0) return 0;
  if (length > 0xFFFFFFFFu) return Error_BadArgument; // the counters are 32-bit
  return append((ByteQueue *)queue, data, length, copy != 0, 0);
}

int ByteQueue_queueSyncPoint(EStream *queue) {
  return append((ByteQueue *)queue, nullptr, 0, 0, 1);
}
