/*
 * Builds streams on top of other streams: one that can gather a requested number of bytes
 * contiguously, one that lets several readers share a source, and one that joins two sources. The
 * bufferable and the concatenation lend out the source's own window where they can, so they must
 * copy their cursor back to the source before using it. Tee readers instead copy small pieces into
 * buffers of their own and reposition the shared source when needed. Errors are moved from the
 * source's lastError into the wrapper's, where they stop further refills.
 */
#include "libraries/streams/estream_adapters.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"

/* ---- bufferable -------------------------------------------------------------- */

namespace {

struct Bufferable {
  EStream head;
  EStream *source;
  unsigned char *buffer;
  size_t capacity;
  int ownWindow; // the window lies in buffer; the source is read past it
  int ownsSource;
};

// While the window is the source's, its cursor is the true read position:
// bring the source's own cursor level before touching the source.
void sync(Bufferable *b) {
  // With an own window the source already stands past the gathered bytes, so its cursor must be
  // left alone.
  if (b->head.cursor != nullptr && !b->ownWindow) b->source->cursor = b->head.cursor;
}

void shareSourceWindow(Bufferable *b) {
  b->head.cursor = b->source->cursor;
  b->head.end = b->source->end;
  b->ownWindow = 0;
}

int bufferableNext(EStream *stream) {
  Bufferable *b = (Bufferable *)stream;
  if (b->head.lastError != 0) return -1;
  sync(b);
  EStream *src = b->source;
  // After a gathering request the source's window may still hold bytes beyond those copied. They
  // come first, and the source is refilled only once they are used up.
  if (src->cursor == src->end) {
    int c = src->nextAndFillBuf(src);
    shareSourceWindow(b);
    // Reading the error clears it in the source, so it is kept here. At a plain end it is 0, and a
    // later call asks the source again.
    if (c == -1) b->head.lastError = EStream_lastError(src);
    return c;
  }
  int c = *src->cursor++;
  shareSourceWindow(b);
  return c;
}

int bufferableSeek(EStream *stream, int32_t offset) {
  Bufferable *b = (Bufferable *)stream;
  sync(b);
  int error = EStream_seek(b->source, offset);
  shareSourceWindow(b);
  return error;
}

int bufferableMeta(EStream *stream, int key, void *inout) {
  Bufferable *b = (Bufferable *)stream;
  sync(b);
  if (b->source->meta == nullptr) return EStream_Error_MetaNotSupported;
  int error = b->source->meta(b->source, key, inout);
  // The source counts gathered bytes as delivered although the reader has not taken them: source
  // position 100 with 8 unread in the buffer is reported as 92.
  if (error == 0 && key == EStream_Meta_Position && b->ownWindow)
    *(int32_t *)inout -= (int32_t)(b->head.end - b->head.cursor);
  return error;
}

void bufferableDestroy(EStream *stream) {
  Bufferable *b = (Bufferable *)stream;
  sync(b);
  // Bytes gathered into the own buffer and not read were taken from the
  // source: give them back by moving a source we leave behind to just after
  // the last byte read, where it can seek.
  if (!b->ownsSource && b->ownWindow && b->head.end != b->head.cursor) {
    int32_t position;
    if (EStream_meta(b->source, EStream_Meta_Position, &position) == 0) {
      int32_t unread = (int32_t)(b->head.end - b->head.cursor);
      // The result is ignored: a source that cannot seek simply stays after the gathered bytes.
      if (position >= unread) (void)EStream_seek(b->source, position - unread);
    }
  }
  if (b->ownsSource) EStream_destroy(b->source);
  Pal_Mem_free(b->buffer);
  Error_signalOomIfOom(b->head.lastError);
  Pal_Mem_free(b);
}

} // namespace

// With ownsSource set the source is destroyed even when this fails, so the caller must not use it
// after a null result.
EStream *EStream_createBufferable(EStream *source, int ownsSource) {
  Bufferable *b = (Bufferable *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) {
    if (ownsSource) EStream_destroy(source);
    return nullptr;
  }
  b->source = source;
  b->ownsSource = ownsSource;
  b->head.nextAndFillBuf = bufferableNext;
  // Leaving the slot null lets EStream_seek answer that the stream cannot seek, just as for the
  // source itself.
  b->head.seek = source->seek != nullptr ? bufferableSeek : nullptr;
  b->head.length = source->length;
  b->head.destroy = bufferableDestroy;
  b->head.meta = bufferableMeta;
  shareSourceWindow(b);
  return &b->head;
}

// The size of the source's window, refilled when it is empty (0 at the end
// or on error).
static size_t sourceWindow(EStream *src) {
  size_t n = (size_t)(src->end - src->cursor);
  if (n == 0) {
    int got = EStream_fillBuffer(src, 0);
    n = got > 0 ? (size_t)got : 0;
  }
  return n;
}

// Makes n bytes contiguous at the cursor without consuming them and returns how many are there:
// possibly more than n, fewer if the data ends first, 0 on error. With 4 bytes left in the
// source's window and 16 in its next, a request for 10 copies 4 and then 6 into the buffer,
// leaving 10 in the source. The window may move, so pointers taken from it earlier must not be
// kept.
int EStream_Bufferable_requestInternal(EStream *stream, int n) {
  Bufferable *b = (Bufferable *)stream;
  if (b->head.lastError != 0) return 0;
  size_t avail = (size_t)(b->head.end - b->head.cursor);
  sync(b);
  if (n <= 0 || avail >= (size_t)n) return (int)avail;
  size_t want = (size_t)n;
  EStream *src = b->source;
  size_t have = 0;
  if (avail == 0) {
    size_t count = sourceWindow(src);
    shareSourceWindow(b);
    // A source window that is large enough is lent directly, with no copy.
    if (count >= want) return (int)count;
    if (count == 0) {
      b->head.lastError = EStream_lastError(src);
      return 0;
    }
  } else if (b->ownWindow) {
    // The unread bytes move to the front before any reallocation, which then preserves them. The
    // two ranges can overlap, hence memmove.
    if (b->head.cursor != b->buffer) memmove(b->buffer, b->head.cursor, avail);
    have = avail;
  }
  // Otherwise the unread bytes are still in the source's window at its
  // synchronised cursor and are gathered below.
  if (b->buffer == nullptr || b->capacity < want) {
    unsigned char *grown = (unsigned char *)Pal_Mem_realloc(b->buffer, want);
    if (grown == nullptr) {
      // A failed realloc leaves the old buffer allocated, so it stays recorded for the destroy to
      // free. The empty own window keeps sync from touching the source's cursor.
      b->ownWindow = 1;
      b->head.lastError = Error_OutOfMemory;
      b->head.cursor = b->head.end = b->buffer;
      return 0;
    }
    b->buffer = grown;
    b->capacity = want;
  }
  b->head.cursor = b->buffer;
  b->head.end = b->buffer + have;
  b->ownWindow = 1;
  while ((size_t)(b->head.end - b->head.cursor) < want) {
    size_t size = sourceWindow(src);
    if (size == 0) {
      int error = EStream_lastError(src);
      if (error != 0) {
        b->head.lastError = error;
        // An error in the middle of gathering drops the bytes gathered so far, so the caller sees
        // 0 and not a short count.
        b->head.cursor = b->head.end = b->buffer;
        return 0;
      }
      // A plain end is no error: the shorter count is returned, for example 7 when 10 were asked
      // for.
      break;
    }
    // Copying no more than is missing keeps the end within the buffer and leaves the rest in the
    // source for later.
    size_t missing = want - (size_t)(b->head.end - b->head.cursor);
    size_t k = size < missing ? size : missing;
    memcpy(b->head.end, src->cursor, k);
    b->head.end += k;
    src->cursor += k;
  }
  return (int)(b->head.end - b->head.cursor);
}

/* ---- tee -------------------------------------------------------------------- */

struct EStream_Tee {
  EStream *source;
  int references;
  int guarded;
  Pal_Thread_Mutex mutex;
};

namespace {

enum { TeeBlock = 256 };

struct TeeReader {
  EStream head;
  EStream_Tee *tee;
  int32_t position; // in the source, of the next refill
  unsigned char buffer[TeeBlock];
};

void teeLock(EStream_Tee *tee) {
  if (tee->guarded) Pal_Thread_doMutexLock(&tee->mutex);
}

void teeUnlock(EStream_Tee *tee) {
  if (tee->guarded) Pal_Thread_doMutexUnlock(&tee->mutex);
}

void dropTee(EStream_Tee *tee) {
  teeLock(tee);
  int last = --tee->references == 0;
  teeUnlock(tee);
  // The count is tested under the lock, but the teardown runs after the unlock because it destroys
  // the mutex itself. Only the user that brought the count to 0 gets here.
  if (!last) return;
  EStream_destroy(tee->source);
  if (tee->guarded) Pal_Thread_doMutexDestroy(&tee->mutex);
  Pal_Mem_free(tee);
}

// Fetches the next piece for one reader; the caller holds the tee's lock, as another reader may
// have moved the source since. The source is sought only when its position differs, so a lone
// reader going straight through needs no seek.
int teeReaderFill(TeeReader *r) {
  EStream *src = r->tee->source;
  int32_t position;
  if (EStream_meta(src, EStream_Meta_Position, &position) != 0 || position != r->position) {
    int error = EStream_seek(src, r->position);
    if (error != 0) {
      r->head.lastError = error;
      return -1;
    }
  }
  size_t size = sourceWindow(src);
  if (size == 0) {
    r->head.lastError = EStream_lastError(src);
    return -1;
  }
  size_t k = size < TeeBlock ? size : (size_t)TeeBlock;
  memcpy(r->buffer, src->cursor, k);
  src->cursor += k;
  // With 1000 bytes available from position 0, 256 are copied, position becomes 256, and the
  // window holds the 255 bytes after the returned one.
  r->position += (int32_t)k;
  r->head.cursor = r->buffer + 1;
  r->head.end = r->buffer + k;
  return r->buffer[0];
}

int teeReaderNext(EStream *stream) {
  TeeReader *r = (TeeReader *)stream;
  // The window is emptied first, so a failed refill leaves no stale bytes to read.
  r->head.cursor = r->head.end = nullptr;
  if (r->head.lastError != 0) return -1;
  teeLock(r->tee);
  int c = teeReaderFill(r);
  teeUnlock(r->tee);
  return c;
}

int teeReaderSeek(EStream *stream, int32_t offset) {
  TeeReader *r = (TeeReader *)stream;
  teeLock(r->tee);
  int error = EStream_seek(r->tee->source, r->position);
  if (error == 0) {
    r->position = offset;
    r->head.cursor = r->head.end = nullptr;
  }
  teeUnlock(r->tee);
  return error;
}

int teeReaderMeta(EStream *stream, int key, void *inout) {
  TeeReader *r = (TeeReader *)stream;
  // Answered from the reader's own state without the lock, since the source's position depends on
  // whichever reader used it last. After a first refill of 256 bytes this gives 256 - 255 = 1.
  if (key == EStream_Meta_Position) {
    *(int32_t *)inout = r->position - (int32_t)(r->head.end - r->head.cursor);
    return 0;
  }
  EStream *src = r->tee->source;
  if (src->meta == nullptr) return EStream_Error_MetaNotSupported;
  teeLock(r->tee);
  int error = src->meta(src, key, inout);
  // The reader's length was copied when it was made, so a successful length query refreshes it
  // from the source's field.
  if (error == 0 && key == EStream_Meta_Length64) r->head.length = src->length;
  teeUnlock(r->tee);
  return error;
}

void teeReaderDestroy(EStream *stream) {
  TeeReader *r = (TeeReader *)stream;
  dropTee(r->tee);
  Pal_Mem_free(r);
}

} // namespace

// Takes over the source at once: it is destroyed on failure too, and otherwise together with the
// last user of the tee.
int EStream_createTee(Kelda_Context *ctx, EStream *source, int guarded, EStream_Tee **out) {
  *out = nullptr;
  EStream_Tee *tee = (EStream_Tee *)Pal_Mem_calloc(1, sizeof *tee);
  if (tee == nullptr) {
    EStream_destroy(source);
    return Error_OutOfMemory;
  }
  if (guarded) {
    int error = Pal_Thread_mutexInit(ctx, &tee->mutex);
    if (error != 0) {
      EStream_destroy(source);
      Pal_Mem_free(tee);
      return error;
    }
  }
  tee->source = source;
  tee->references = 1;
  tee->guarded = guarded != 0;
  *out = tee;
  return 0;
}

// The zeroed position makes each new reader start at byte 0 of the source, wherever the source
// stands now. The caller must still hold a reference to the tee during the call.
int EStream_createEStreamFromTee(EStream_Tee *tee, EStream **out) {
  *out = nullptr;
  TeeReader *r = (TeeReader *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  r->tee = tee;
  r->head.nextAndFillBuf = teeReaderNext;
  r->head.seek = teeReaderSeek;
  r->head.length = tee->source->length;
  r->head.destroy = teeReaderDestroy;
  r->head.meta = teeReaderMeta;
  teeLock(tee);
  tee->references++;
  teeUnlock(tee);
  *out = &r->head;
  return 0;
}

// Gives up the creator's reference; readers still open keep the tee and its source alive.
void EStream_destroyTee(EStream_Tee *tee) {
  if (tee != nullptr) dropTee(tee);
}

/* ---- concatenation ------------------------------------------------------------ */

namespace {

// index tells which stream is being read, and the head's window is a copy of that stream's window.
struct Concatenation {
  EStream head;
  EStream *streams[2];
  int index;
};

void concatSync(Concatenation *c) {
  EStream *cur = c->streams[c->index];
  if (c->head.cursor != nullptr) cur->cursor = c->head.cursor;
}

int concatNext(EStream *stream) {
  Concatenation *c = (Concatenation *)stream;
  if (c->head.lastError != 0) return -1;
  concatSync(c);
  EStream *cur = c->streams[c->index];
  int b = cur->nextAndFillBuf(cur);
  if (b == -1) {
    int error = EStream_lastError(cur);
    // Only a clean end of the first stream leads on to the second. An error in the first stops the
    // whole, and index stays where it is.
    if (error != 0 || c->index == 1) {
      c->head.lastError = error;
      c->head.cursor = cur->cursor;
      c->head.end = cur->end;
      return -1;
    }
    c->index = 1;
    cur = c->streams[1];
    // The second stream may already have bytes in its window, so they are taken before any refill.
    // A memory stream holds its whole block there, and a direct refill would report the end at
    // once.
    b = EStream_getByte(cur);
    if (b == -1) c->head.lastError = EStream_lastError(cur);
  }
  c->head.cursor = cur->cursor;
  c->head.end = cur->end;
  return b;
}

int concatMeta(EStream *stream, int key, void *inout) {
  Concatenation *c = (Concatenation *)stream;
  concatSync(c);
  // The stream being read now answers, so a position counts from the start of that stream.
  return EStream_meta(c->streams[c->index], key, inout);
}

void concatDestroy(EStream *stream) { Pal_Mem_free(stream); }

} // namespace

// Both streams stay the caller's and must outlive the result, whose destroy frees just its own
// record. The seek slot stays null, so the result cannot seek.
EStream *EStream_concatenate(EStream *first, EStream *second) {
  Concatenation *c = (Concatenation *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return nullptr;
  c->streams[0] = first;
  c->streams[1] = second;
  c->head.nextAndFillBuf = concatNext;
  c->head.destroy = concatDestroy;
  c->head.meta = concatMeta;
  c->head.cursor = first->cursor;
  c->head.end = first->end;
  return &c->head;
}
