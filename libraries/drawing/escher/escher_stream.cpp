#include "libraries/drawing/escher/escher_stream.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/pack.h"
#include "libraries/streams/ole/ole.h"

/* ---- headers ---- */

void Escher_translateRecordHeader(const unsigned char bytes[8], Escher_RecordHeader *header) {
  uint16_t word = (uint16_t)(bytes[0] | bytes[1] << 8);
  header->type = bytes[2] | bytes[3] << 8;
  header->version = header->type == 0x0428 ? 0 : (uint8_t)(word & 0xF);
  header->instance = (uint16_t)(word >> 4);
  header->length = (uint32_t)bytes[4] | (uint32_t)bytes[5] << 8;
  if (header->type != 0) header->length |= (uint32_t)bytes[6] << 16 | (uint32_t)bytes[7] << 24;
}

int Escher_readRecordHeader(Escher_stream *stream, Escher_RecordHeader *header) {
  unsigned char bytes[8];
  int err = Escher_stream_read(stream, bytes, 8);
  if (err == 0) Escher_translateRecordHeader(bytes, header);
  return err;
}

int Escher_writeRecordHeader(Ole_stream *stream, const Escher_RecordHeader *header) {
  unsigned char bytes[8];
  pack(bytes, "ssl", header->version | header->instance << 4, header->type, (int)header->length);
  return Ole_stream_writeGeneric(stream, bytes, 8);
}

int Escher_writeRecord(Ole_stream *stream, const Escher_RecordHeader *header, const void *body) {
  int err = Escher_writeRecordHeader(stream, header);
  if (err == 0 && header->length != 0) err = Ole_stream_writeGeneric(stream, body, header->length);
  return err;
}

/* ---- memory streams ---- */

void Memory_stream_open(Memory_stream *stream, const void *data, uint32_t size) {
  stream->data = (const unsigned char *)data;
  stream->position = 0;
  stream->size = size;
}

uint32_t Memory_stream_tell(const Memory_stream *stream) { return stream->position; }

uint32_t Memory_stream_size(const Memory_stream *stream) { return stream->size; }

int Memory_stream_readGeneric(Memory_stream *stream, void *destination, uint32_t count) {
  if (stream->position > stream->size || count > stream->size - stream->position) return Escher_Err_MemoryEnd;
  memcpy(destination, stream->data + stream->position, count);
  stream->position += count;
  return 0;
}

int Memory_stream_seek(Memory_stream *stream, int64_t offset, int origin) {
  if (origin == 2) {
    stream->position = stream->size;
    return 0;
  }
  int64_t target = origin == 1 ? (int64_t)stream->position + offset : offset;
  if (target < 0 || target > (int64_t)stream->size) return Escher_Err_MemoryEnd;
  stream->position = (uint32_t)target;
  return 0;
}

/* ---- stream records ---- */

void Escher_stream_from_ole(Escher_stream *stream, Ole_stream *ole) {
  memset(stream, 0, sizeof *stream);
  stream->kind = Escher_Stream_Ole;
  stream->ole = ole;
}

void Escher_stream_from_memory(Escher_stream *stream, const void *data, uint32_t size) {
  memset(stream, 0, sizeof *stream);
  stream->kind = Escher_Stream_Memory;
  Memory_stream_open(&stream->memory, data, size);
}

void Escher_stream_none(Escher_stream *stream) {
  memset(stream, 0, sizeof *stream);
  stream->kind = Escher_Stream_None;
}

int Escher_stream_read(Escher_stream *stream, void *destination, uint32_t count) {
  if (count == 0) return 0;
  switch (stream->kind) {
  case Escher_Stream_Memory: return Memory_stream_readGeneric(&stream->memory, destination, count);
  case Escher_Stream_Ole: return Ole_stream_readGeneric(stream->ole, destination, count);
  default: return Escher_Err_NoStream;
  }
}

int Escher_stream_seek(Escher_stream *stream, int64_t offset, int origin) {
  switch (stream->kind) {
  case Escher_Stream_Memory: return Memory_stream_seek(&stream->memory, offset, origin);
  case Escher_Stream_Ole: return Ole_stream_seek(stream->ole, offset, origin);
  default: return Escher_Err_NoStream;
  }
}

int Escher_stream_skip(Escher_stream *stream, uint32_t count) { return Escher_stream_seek(stream, count, 1); }

uint32_t Escher_stream_tell(const Escher_stream *stream) {
  switch (stream->kind) {
  case Escher_Stream_Memory: return Memory_stream_tell(&stream->memory);
  case Escher_Stream_Ole: return Ole_stream_tell(stream->ole);
  default: return 0;
  }
}

uint32_t Escher_stream_size(const Escher_stream *stream) {
  switch (stream->kind) {
  case Escher_Stream_Memory: return Memory_stream_size(&stream->memory);
  case Escher_Stream_Ole: return Ole_stream_size(stream->ole);
  default: return 0;
  }
}

uint32_t Escher_stream_remaining(const Escher_stream *stream) {
  uint32_t size = Escher_stream_size(stream), position = Escher_stream_tell(stream);
  return position < size ? size - position : 0;
}

/* ---- iteration ---- */

int Escher_iteratorStart(Escher_stream *stream, uint32_t span, Escher_IteratorFn callback, void *data) {
  Escher_Iterator it;
  it.stream = stream;
  it.start = Escher_stream_tell(stream);
  it.consumed = 0;
  it.span = span;
  it.stop = 0;
  Kelda_Context *ctx = Pal_Thread_context(nullptr);
  while (!it.stop && it.consumed < span) {
    if (ctx != nullptr) Pal_Thread_allowYield(ctx);
    Escher_RecordHeader header;
    int err = Escher_readRecordHeader(stream, &header);
    if (err != 0) return err;
    it.consumed += 8 + (uint64_t)header.length;
    // A record longer than what is left of the span ends the span: its body
    // belongs to no one.
    if (it.consumed > span) break;
    err = callback(data, &it, &header);
    if (err != 0) {
      if (it.consumed != span && Escher_stream_seek(stream, (int64_t)it.start + span, 0) == 1) Error_setIgnoreErrOom();
      return err;
    }
    if (Escher_stream_tell(stream) != it.start + it.consumed) {
      err = Escher_stream_seek(stream, (int64_t)it.start + (int64_t)it.consumed, 0);
      if (err != 0) return err;
    }
  }
  if (it.consumed != span && Escher_stream_seek(stream, (int64_t)it.start + span, 0) == 1) Error_setIgnoreErrOom();
  return 0;
}

void Escher_iteratorStop(Escher_Iterator *iterator) {
  if (iterator != nullptr) iterator->stop = 1;
}
