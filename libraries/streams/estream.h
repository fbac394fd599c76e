// EStream: the engine's pull stream, its one interface for reading bytes.
//
// A reader takes bytes from a window (cursor to end) that the stream has made
// available; when the window is used up, nextAndFillBuf refills it and hands
// back the next byte:
//   0..255  the next byte; the new window starts with it and the cursor has
//           already stepped past it (it stays readable at cursor - 1);
//   -1      no byte: end of data when lastError is 0, else the failure;
//           while lastError is set every refill answers -1;
//   -2      a pause: no byte now, the data goes on at the next call.
// Window bytes stay valid until the next nextAndFillBuf, seek, meta or
// destroy on that stream. Every producer of bytes (memory blocks, files,
// adapters, queues, compression streams, decode filters) is an EStream whose
// record starts with this head; a filter reads its source through the same
// contract and does not destroy it unless it says so.
//
// A stream belongs to one reader at a time and has no lock of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"

enum {
  EStream_Error_CannotSeek = Error_Stream + 0,  // no seek operation
  EStream_Error_SeekRefused = Error_Stream + 1, // offset outside the data; data ends early
  EStream_Error_MetaNotSupported = Error_Stream + 2, // [unsupported]
  EStream_Error_BadLzw = Error_Stream + 3,
  EStream_Error_BadAscii85 = Error_Stream + 4,
  EStream_Error_RunLengthEnded = Error_Stream + 5,
  EStream_Error_BadPredictor = Error_Stream + 6
};

// Meta keys shared by all streams.
enum {
  EStream_Meta_SetNotify = 1,      // in: two words, function and its data
  EStream_Meta_Discard = 3,
  EStream_Meta_DiscardToSync = 4,
  EStream_Meta_QueueCounters = 5,  // out: two 32-bit counts
  EStream_Meta_Position = 6,       // out: int32 bytes delivered so far
  EStream_Meta_ReturnConsumed = 7,
  EStream_Meta_FileRequest = 8,
  EStream_Meta_Flags = 9,          // out: int32
  EStream_Meta_Length64 = 10,      // out: two 32-bit words, low first
  EStream_Meta_Url = 11,           // out: URL pointer owned by the caller
  EStream_Meta_FileType = 12,      // out: int
  EStream_Meta_Header = 13         // in: header name; out: text pointer
};

typedef struct EStream EStream;

// The operation slots: seek alone may be null (the stream cannot seek);
// nextAndFillBuf, destroy and meta are always set (a stream without meta keys
// answers every key with its not-supported code).
struct EStream {
  int (*nextAndFillBuf)(EStream *stream);
  int (*seek)(EStream *stream, int32_t offset); // null: cannot seek
  uint64_t length;                              // 0 when unknown
  int lastError;
  void (*destroy)(EStream *stream);
  int (*meta)(EStream *stream, int key, void *inout);
  unsigned char *cursor; // next unread byte of the window
  unsigned char *end;    // one past the last byte of the window
};

// Takes one byte: from the window, else through nextAndFillBuf.
static inline int EStream_getByte(EStream *stream) {
  if (stream->cursor != stream->end) return *stream->cursor++;
  return stream->nextAndFillBuf(stream);
}

// Returns the stream's last error and clears it.
int EStream_lastError(EStream *stream);
// Positions the stream; EStream_Error_CannotSeek when it has no seek.
int EStream_seek(EStream *stream, int32_t offset);
// Frees the stream and what it owns; null does nothing.
void EStream_destroy(EStream *stream);
int EStream_meta(EStream *stream, int key, void *inout);
// The length field when set, else the answer to meta key 10, else 0.
uint64_t EStream_length(EStream *stream);
uint32_t EStream_length32(EStream *stream);
// Makes bytes available in the window and returns how many (at least 1);
// 0 at the end or on error (see EStream_lastError); -2 for a pause when
// noWait is nonzero (otherwise pauses are waited through).
int EStream_fillBuffer(EStream *stream, int noWait);
// A stream over a memory block, which is neither copied nor freed; null when
// out of memory.
EStream *EStream_fromMemory(const void *block, size_t size);
