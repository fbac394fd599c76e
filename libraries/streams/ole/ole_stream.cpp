// Stream cursors: positioned reads over an entry's pages.
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/ole/ole_internal.h"

int Ole_stream_open(Ole_docFile *docFile, Ole_stream **stream, uint32_t id) {
  *stream = nullptr;
  Ole_ppsentry *r = Ole_ppschain_get(docFile, id);
  if (r == nullptr) return Ole_Err_NoEntry;
  Ole_stream *s = (Ole_stream *)Pal_Mem_calloc(1, sizeof *s);
  if (s == nullptr) return Error_OutOfMemory;
  s->docFile = docFile;
  s->id = id;
  s->entry = r;
  s->next = docFile->streams;
  docFile->streams = s;
  *stream = s;
  return 0;
}

int Ole_stream_openByName(Ole_docFile *docFile, Ole_stream **stream, uint32_t parent, const uint16_t *name) {
  *stream = nullptr;
  uint32_t id = 0;
  int err = Ole_entry_find(docFile, parent, &id, name);
  if (err != 0) return err;
  return Ole_stream_open(docFile, stream, id);
}

int Ole_stream_close(Ole_stream **stream) {
  if (stream == nullptr || *stream == nullptr) return 0;
  Ole_stream *s = *stream;
  for (Ole_stream **link = &s->docFile->streams; *link != nullptr; link = &(*link)->next) {
    if (*link == s) {
      *link = s->next;
      Pal_Mem_free(s);
      *stream = nullptr;
      return 0;
    }
  }
  return Ole_Err_StreamNotOpen;
}

void Ole_stream_closeAll(Ole_docFile *docFile) {
  Ole_stream *s = docFile->streams;
  while (s != nullptr) {
    Ole_stream *next = s->next;
    Pal_Mem_free(s);
    s = next;
  }
  docFile->streams = nullptr;
}

int Ole_stream_readBlock(Ole_stream *stream, uint32_t length, uint32_t *count, void *buffer) {
  *count = 0;
  if (length == 0) return 0;
  Ole_ppsentry *r = stream->entry;
  Ole_depot *d = stream->docFile->depot;
  int result = 0;
  uint32_t remaining = stream->position < r->size ? r->size - stream->position : 0;
  if (length > remaining) {
    length = remaining;
    result = Ole_Err_EndOfStream;
  }
  unsigned char *out = (unsigned char *)buffer;
  uint32_t copied = 0;
  while (copied < length) {
    uint32_t offset = stream->position + copied;
    // Within the page the last read ended in, while the depot (reading, not
    // writing) still caches it: its bytes at once, no look-up of the chain.
    if (stream->lastPage != nullptr && r->big && !d->writing && offset / r->pageSize == stream->lastIndex &&
        stream->lastSector < d->bigLength && d->big[stream->lastSector].page == stream->lastPage &&
        !d->big[stream->lastSector].consumed) {
      uint32_t at = offset % r->pageSize, take = r->pageSize - at;
      if (take > length - copied) take = length - copied;
      memcpy(out + copied, stream->lastPage + at, take);
      copied += take;
      continue;
    }
    stream->lastPage = nullptr;
    uint32_t sector = 0, inPage = 0;
    int err = Ole_ppsentry_readPage(r, d, offset, &sector, &inPage);
    if (err != 0) {
      *count = copied;
      return err;
    }
    if (sector >= Ole_FatSector) {
      *count = copied;
      return Ole_Err_NoSector;
    }
    unsigned char *page = nullptr;
    uint32_t got = 0;
    err = r->big ? Ole_depot_readBigPage(d, sector, &page, &got) : Ole_depot_readLittlePage(d, sector, &page, &got);
    if (err != 0) {
      *count = copied;
      return err;
    }
    uint32_t take = r->pageSize - inPage;
    if (take > length - copied) take = length - copied;
    if (got < inPage + take) err = Ole_Err_ShortPage;
    else memcpy(out + copied, page + inPage, take);
    // A page the depot caches whole may serve the next read of this stream.
    if (err == 0 && r->big && !d->writing && got == r->pageSize && d->big[sector].page == page) {
      stream->lastPage = page;
      stream->lastIndex = offset / r->pageSize;
      stream->lastSector = sector;
    }
    int released = r->big ? Ole_depot_releaseBigPage(d, sector, &page) : Ole_depot_releaseLittlePage(d, sector, &page);
    if (err == 0) err = released;
    if (err != 0) {
      *count = copied;
      return err;
    }
    copied += take;
  }
  stream->position += copied;
  *count = copied;
  return result;
}

int Ole_stream_seekTarget(const Ole_stream *stream, int64_t offset, int whence, int64_t *target) {
  switch (whence) {
  case 0: *target = offset; return 0;
  case 1: *target = (int64_t)stream->position + offset; return 0;
  case 2: *target = stream->entry->size; return 0;
  default: return Error_BadArgument;
  }
}

int Ole_stream_seek(Ole_stream *stream, int64_t offset, int whence) {
  int64_t target;
  uint32_t size = stream->entry->size;
  int err = Ole_stream_seekTarget(stream, offset, whence, &target);
  if (err != 0) return err;
  if (target < 0 || target > (int64_t)size) return Ole_Err_SeekBeyondEnd;
  stream->position = (uint32_t)target;
  return 0;
}

int Ole_stream_readBlockFrom(Ole_stream *stream, uint32_t offset, uint32_t length, uint32_t *count, void *buffer) {
  *count = 0;
  int err = Ole_stream_seek(stream, offset, 0);
  if (err != 0) return err;
  return Ole_stream_readBlock(stream, length, count, buffer);
}

int Ole_stream_readGeneric(Ole_stream *stream, void *buffer, uint32_t length) {
  uint32_t count = 0;
  return Ole_stream_readBlock(stream, length, &count, buffer);
}

int Ole_stream_readInt8(Ole_stream *stream, int8_t *value) { return Ole_stream_readGeneric(stream, value, 1); }
int Ole_stream_readUInt8(Ole_stream *stream, uint8_t *value) { return Ole_stream_readGeneric(stream, value, 1); }
int Ole_stream_readInt16(Ole_stream *stream, int16_t *value) { return Ole_stream_readGeneric(stream, value, 2); }
int Ole_stream_readUInt16(Ole_stream *stream, uint16_t *value) { return Ole_stream_readGeneric(stream, value, 2); }
int Ole_stream_readInt32(Ole_stream *stream, int32_t *value) { return Ole_stream_readGeneric(stream, value, 4); }
int Ole_stream_readUInt32(Ole_stream *stream, uint32_t *value) { return Ole_stream_readGeneric(stream, value, 4); }

namespace {

template <typename Unit>
int readString(Ole_stream *stream, Unit *buffer, uint32_t maximum, uint32_t *units) {
  *units = 0;
  if (maximum == 0) return Ole_Err_NoTerminator;
  for (uint32_t i = 0;; i++) {
    if (i == maximum - 1) {
      buffer[i] = 0;
      *units = i;
      return Ole_Err_NoTerminator;
    }
    Unit unit = 0;
    uint32_t count = 0;
    int err = Ole_stream_readBlock(stream, sizeof unit, &count, &unit);
    if (err == Ole_Err_EndOfStream) err = Ole_Err_ShortUnit;
    if (err != 0) {
      buffer[i] = 0;
      *units = i;
      return err;
    }
    buffer[i] = unit;
    if (unit == 0) {
      *units = i;
      return 0;
    }
  }
}

} // namespace

int Ole_stream_readStrNUInt8(Ole_stream *stream, uint8_t *buffer, uint32_t maximum, uint32_t *units) {
  return readString(stream, buffer, maximum, units);
}

int Ole_stream_readStrNUnicode(Ole_stream *stream, uint16_t *buffer, uint32_t maximum, uint32_t *units) {
  return readString(stream, buffer, maximum, units);
}

uint32_t Ole_stream_tell(Ole_stream *stream) { return stream->position; }
uint32_t Ole_stream_size(Ole_stream *stream) { return stream->entry->size; }

int Ole_stream_eof(Ole_stream *stream) {
  if (Ole_ppschain_get(stream->docFile, stream->id) == nullptr) return Ole_Err_NoEntry;
  return stream->position == stream->entry->size ? Ole_Err_EndOfStream : 0;
}

int Ole_stream_rewind(Ole_stream *stream) { return Ole_stream_seek(stream, 0, 0); }
