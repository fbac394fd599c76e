// The byte queue: pushed data turned into a pull stream.
//
// A producer appends blocks of bytes (lent or copied) and sync points; the
// reader pulls them through the ordinary EStream contract. The queue never
// blocks: an empty queue answers -1 (never an error) and remembers that the
// reader waits, and the next append calls the notification installed with
// meta key 1 (after the queue's mutex is released, so it may append or wake
// the reader). A sync point answers -2 once. The queue cannot seek.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/streams/estream.h"

// The record meta key 1 takes: the function and its data word.
typedef struct ByteQueue_Notify {
  void (*function)(EStream *queue, void *data);
  void *data;
} ByteQueue_Notify;

// An empty queue. 0, 1 or the mutex's code; *out cleared first.
int EStream_createByteQueue(Kelda_Context *ctx, EStream **out);
// Appends length bytes (nothing for 0). With copy 0 the bytes are lent and
// must stay unchanged until the reader has consumed them; with copy 1 the
// queue keeps a copy. 0 or 1 (the queue unchanged).
int ByteQueue_queueBytes(EStream *queue, const void *data, size_t length, int copy);
int ByteQueue_queueSyncPoint(EStream *queue);
