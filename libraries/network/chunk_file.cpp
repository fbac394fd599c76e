// Chunk files; see chunk_file.h.
#include "libraries/network/chunk_file.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/kelda_seams.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustring.h"

struct ChunkFile {
  Url *url;
  uint32_t slotSize;
  Kelda_Context *ctx;
  Pal_Thread_Mutex mutex;
};

namespace {

const char ChunkMagic[4] = {'C', 'o', 'o', 'k'};
const char ChunkVersion[12] = "Version 1.0";
const uint32_t Piece = 4096;

// The chunk files' test seams on one engine: the write fault and its data.
const char SeamsKey = 0;
struct Seams {
  Kelda_Seams header;
  int (*writeFault)(const Url *target, uint32_t written, void *data);
  void *writeFaultData;
};

uint32_t getLe32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void putLe32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

struct SlotHeader {
  uint32_t length;
  int32_t next;
  int32_t previous;
};

uint64_t slotOffset(const ChunkFile *h, int32_t index) {
  return ChunkFile_HeaderSize + (uint64_t)(uint32_t)index * (ChunkFile_SlotHeaderSize + (uint64_t)h->slotSize);
}

// Number of whole slots in a file of size bytes.
uint32_t slotCount(const ChunkFile *h, uint32_t size) {
  if (size < ChunkFile_HeaderSize) return 0;
  return (uint32_t)((size - ChunkFile_HeaderSize) / (ChunkFile_SlotHeaderSize + (uint64_t)h->slotSize));
}

int readHeader(ChunkFile *h, int32_t index, SlotHeader *out) {
  if (index < 0) return ChunkFile_Err_Range;
  uint64_t at = slotOffset(h, index);
  if (at > 0xFFFFFFFFu) return ChunkFile_Err_Range;
  unsigned char bytes[ChunkFile_SlotHeaderSize];
  int err = Chunkfile_read(h, (uint32_t)at, sizeof bytes, bytes);
  if (err != 0) return err;
  out->length = getLe32(bytes);
  out->next = (int32_t)getLe32(bytes + 4);
  out->previous = (int32_t)getLe32(bytes + 8);
  return 0;
}

int writeHeader(ChunkFile *h, int32_t index, uint32_t length, int32_t next, int32_t previous) {
  uint64_t at = slotOffset(h, index);
  if (index < 0 || at > 0xFFFFFFFFu) return ChunkFile_Err_Range;
  unsigned char bytes[ChunkFile_SlotHeaderSize];
  putLe32(bytes, length);
  putLe32(bytes + 4, (uint32_t)next);
  putLe32(bytes + 8, (uint32_t)previous);
  return Chunkfile_write(h, (uint32_t)at, sizeof bytes, bytes);
}

// Reserves a free slot from start (0 for -1), appending one when none is
// free: its index, or -1.
int32_t allocate_next_free_chunk(ChunkFile *h, int32_t start) {
  uint32_t size = Chunkfile_getSize(h);
  uint32_t count = slotCount(h, size);
  for (uint32_t i = start < 0 ? 0 : (uint32_t)start; i < count && i <= 0x7FFFFFFFu; i++) {
    SlotHeader s;
    if (readHeader(h, (int32_t)i, &s) != 0) break;
    if (s.length == 0 && s.next == -1 && s.previous == -1) {
      if (writeHeader(h, (int32_t)i, h->slotSize, -1, -1) != 0) return -1;
      return (int32_t)i;
    }
  }
  if (size < ChunkFile_HeaderSize) return -1;
  uint64_t stride = ChunkFile_SlotHeaderSize + (uint64_t)h->slotSize;
  if ((size - ChunkFile_HeaderSize) % stride != 0 || count >= 0x7FFFFFFFu) return -1;
  uint64_t end = (uint64_t)size + stride;
  if (end > 0xFFFFFFFFu) return -1;
  unsigned char *slot = (unsigned char *)Pal_Mem_calloc(1, (size_t)stride);
  if (slot == nullptr) {
    Error_setIgnoreErrOom();
    return -1;
  }
  putLe32(slot, h->slotSize);
  putLe32(slot + 4, 0xFFFFFFFFu);
  putLe32(slot + 8, 0xFFFFFFFFu);
  int err = Chunkfile_write(h, size, (uint32_t)stride, slot);
  Pal_Mem_free(slot);
  return err == 0 ? (int32_t)count : -1;
}

// Frees the chain from index, at most as many steps as there are slots.
void deallocateLocked(ChunkFile *h, int32_t index) {
  uint32_t limit = slotCount(h, Chunkfile_getSize(h));
  for (uint32_t steps = 0; index >= 0 && steps < limit; steps++) {
    SlotHeader s;
    if (readHeader(h, index, &s) != 0) return;
    if (writeHeader(h, index, 0, -1, -1) != 0) return;
    if (s.next == -1 || s.next == index) return;
    index = s.next;
  }
}

int retrieveLocked(ChunkFile *h, int32_t index, char **data, uint32_t *length) {
  uint32_t limit = slotCount(h, Chunkfile_getSize(h));
  if (index < 0 || (uint32_t)index >= limit) return -1;
  size_t used = 0, capacity = 0;
  char *out = nullptr;
  uint32_t steps = 0;
  for (;;) {
    SlotHeader s;
    if (steps++ >= limit || readHeader(h, index, &s) != 0 || s.next == index || s.length > h->slotSize ||
        used + s.length > ChunkFile_MaxItem) {
      Pal_Mem_free(out);
      return -1;
    }
    if (used + s.length + 1 > capacity) {
      size_t want = capacity == 0 ? h->slotSize + 1 : capacity * 2;
      if (want < used + s.length + 1) want = used + s.length + 1;
      char *grown = (char *)Pal_Mem_realloc(out, want);
      if (grown == nullptr) {
        Error_setIgnoreErrOom();
        Pal_Mem_free(out);
        return -1;
      }
      out = grown;
      capacity = want;
    }
    uint64_t at = slotOffset(h, index) + ChunkFile_SlotHeaderSize;
    if (s.length != 0 && (at > 0xFFFFFFFFu || Chunkfile_read(h, (uint32_t)at, s.length, out + used) != 0)) {
      Pal_Mem_free(out);
      return -1;
    }
    used += s.length;
    out[used] = 0;
    if (s.next == -1) break;
    index = s.next;
  }
  *data = out;
  *length = (uint32_t)used;
  return 0;
}

} // namespace

int Chunkfile_setWriteFault(Kelda_Context *ctx, int (*fn)(const Url *target, uint32_t written, void *data),
                            void *data) {
  Seams *seams = (Seams *)Kelda_Seams_make(ctx, &SeamsKey, sizeof(Seams));
  if (seams == nullptr) return Error_OutOfMemory;
  seams->writeFault = fn;
  seams->writeFaultData = data;
  return 0;
}

int Chunk_writeMemBlockToFile(File *file, uint32_t length, const void *data) {
  const unsigned char *p = (const unsigned char *)data;
  while (length > 0) {
    uint32_t n = length < Piece ? length : Piece;
    unsigned char *buffer = nullptr;
    size_t available = 0;
    int err = File_write(file, n, &buffer, &available);
    if (err != 0) return err;
    if (buffer == nullptr || available < n) {
      (void)File_writeDone(file, 0); // the failure to tell is the short buffer
      return File_Err_Write;
    }
    memcpy(buffer, p, n);
    err = File_writeDone(file, n);
    if (err != 0) return err;
    p += n;
    length -= n;
  }
  return 0;
}

int Chunk_readFromFileToMemBlock(File *file, uint32_t length, void *destination, uint32_t *read) {
  unsigned char *p = (unsigned char *)destination;
  *read = 0;
  while (*read < length) {
    uint32_t want = length - *read < Piece ? length - *read : Piece;
    const unsigned char *block = nullptr;
    size_t got = 0;
    int err = File_read(file, want, &block, &got);
    if (err != 0) return err;
    size_t n = got < want ? got : want;
    if (n != 0 && block != nullptr) memcpy(p + *read, block, n);
    err = File_readDone(file, block != nullptr ? n : 0);
    if (err != 0) return err;
    if (block == nullptr || n == 0) break;
    *read += (uint32_t)n;
  }
  return 0;
}

int chunkfile_buffer(Kelda_Context *ctx, const Url *url, unsigned char **buffer, uint32_t *size) {
  *buffer = nullptr;
  *size = 0;
  File *file = nullptr;
  if (File_open(url, File_Mode_Read, &file, nullptr, ctx) != 0) return 0;
  void *value = nullptr;
  int err = File_getInfo(file, File_Info_Length, &value);
  uint64_t length = err == 0 && value != nullptr ? *(uint64_t *)value : 0; // the file's value
  if (err != 0 || length == 0) {
    (void)File_close(file); // read only: nothing to tell
    return 0;
  }
  if (length > 0x7FFFFFFFu) {
    (void)File_close(file); // read only: nothing to tell
    return ChunkFile_Err_Range;
  }
  unsigned char *out = (unsigned char *)Pal_Mem_malloc((size_t)length);
  if (out == nullptr) {
    (void)File_close(file); // read only: nothing to tell
    return Error_OutOfMemory;
  }
  uint32_t got = 0;
  err = Chunk_readFromFileToMemBlock(file, (uint32_t)length, out, &got);
  int closeErr = File_close(file);
  if (err == 0 && got != length) err = ChunkFile_Err_ShortRead;
  if (err == 0) err = closeErr;
  if (err != 0) {
    Pal_Mem_free(out);
    return err;
  }
  *buffer = out;
  *size = (uint32_t)length;
  return 0;
}

int Chunkfile_replaceFile(Kelda_Context *ctx, const Url *url, const void *data, uint32_t size) {
  if (url == nullptr || (data == nullptr && size != 0)) return Error_MissingArgument;
  uint16_t *path = nullptr;
  if (Url_extractSegment(url, Url_Path, &path) == 0 || path == nullptr) return Error_OutOfMemory;
  uint16_t *tmpPath = Ustring_appendChar(path, ".tmp");
  if (tmpPath == nullptr) {
    Pal_Mem_free(path);
    return Error_OutOfMemory;
  }
  Url *tmp = Url_copy(url);
  int err = tmp == nullptr ? Error_OutOfMemory : 0;
  if (err == 0 && Url_alterSegment(tmp, Url_Path, tmpPath) == 0) err = Error_OutOfMemory;
  Pal_Mem_free(tmpPath);
  File *file = nullptr;
  if (err == 0) err = File_open(tmp, File_Mode_Write, &file, nullptr, ctx);
  if (err == 0) {
    const unsigned char *p = (const unsigned char *)data;
    uint32_t written = 0;
    const Seams *seams = (const Seams *)Kelda_Seams_find(ctx, &SeamsKey);
    auto faulty = [&] {
      return seams != nullptr && seams->writeFault != nullptr && seams->writeFault(url, written, seams->writeFaultData) != 0;
    };
    while (err == 0 && written < size) {
      if (faulty()) {
        err = File_Err_Write;
        break;
      }
      uint32_t n = size - written < Piece ? size - written : Piece;
      err = Chunk_writeMemBlockToFile(file, n, p + written);
      written += n;
    }
    if (err == 0 && faulty()) err = File_Err_Write;
    int closeErr = File_close(file);
    if (err == 0) err = closeErr;
    if (err == 0) err = File_rename(ctx, tmp, url);
    if (err != 0) Error_signalOomIfOom(File_delete(ctx, tmp));
  }
  Url_destroy(tmp);
  return err;
}

uint32_t Chunkfile_getSize(ChunkFile *h) {
  if (h == nullptr) return 0;
  File *file = nullptr;
  if (File_open(h->url, File_Mode_Read, &file, nullptr, h->ctx) != 0) return 0;
  void *value = nullptr;
  uint64_t length = 0;
  if (File_getInfo(file, File_Info_Length, &value) == 0 && value != nullptr) {
    length = *(uint64_t *)value; // the file's value
  }
  (void)File_close(file); // read only: nothing to tell
  return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)length;
}

int Chunkfile_read(ChunkFile *h, uint32_t offset, uint32_t length, void *destination) {
  if (h == nullptr || destination == nullptr) return Error_MissingArgument;
  uint64_t end = (uint64_t)offset + length;
  unsigned char *image = nullptr;
  uint32_t size = 0;
  int err = chunkfile_buffer(h->ctx, h->url, &image, &size);
  if (err != 0) return err;
  if (end > size) err = ChunkFile_Err_Range;
  else if (length != 0) memcpy(destination, image + offset, length);
  Pal_Mem_free(image);
  return err;
}

int Chunkfile_write(ChunkFile *h, uint32_t offset, uint32_t length, const void *source) {
  if (h == nullptr || (source == nullptr && length != 0)) return Error_MissingArgument;
  uint64_t end = (uint64_t)offset + length;
  if (end > 0x7FFFFFFFu) return ChunkFile_Err_Range;
  unsigned char *image = nullptr;
  uint32_t size = 0;
  int err = chunkfile_buffer(h->ctx, h->url, &image, &size);
  if (err != 0) return err;
  if (end > size) {
    unsigned char *grown = (unsigned char *)Pal_Mem_realloc(image, (size_t)end);
    if (grown == nullptr) {
      Pal_Mem_free(image);
      return Error_OutOfMemory;
    }
    memset(grown + size, 0, (size_t)(end - size));
    image = grown;
    size = (uint32_t)end;
  }
  if (length != 0) memcpy(image + offset, source, length);
  err = Chunkfile_replaceFile(h->ctx, h->url, image, size);
  Pal_Mem_free(image);
  return err;
}

int chunk_open(const Url *url, uint32_t slotSize, Kelda_Context *ctx, ChunkFile **handle) {
  if (handle == nullptr) return Error_MissingArgument;
  *handle = nullptr;
  if (url == nullptr || slotSize == 0 || slotSize > 0x10000000u) return Error_MissingArgument;
  ChunkFile *h = (ChunkFile *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  h->url = Url_copy(url);
  if (h->url == nullptr || Pal_Thread_mutexInit(ctx, &h->mutex) != 0) {
    Url_destroy(h->url);
    Pal_Mem_free(h);
    return Error_OutOfMemory;
  }
  h->slotSize = slotSize;
  h->ctx = ctx;
  int err = 0;
  if (Chunkfile_getSize(h) <= 15) {
    unsigned char head[ChunkFile_HeaderSize];
    memcpy(head, ChunkMagic, 4);
    memcpy(head + 4, ChunkVersion, 12);
    err = Chunkfile_replaceFile(ctx, h->url, head, sizeof head);
  }
  unsigned char head[ChunkFile_HeaderSize];
  if (err == 0) err = Chunkfile_read(h, 0, sizeof head, head);
  if (err == ChunkFile_Err_Range) err = 0, memset(head, 0, sizeof head);
  if (err != 0 || memcmp(head, ChunkMagic, 4) != 0 || strncmp((const char *)head + 4, ChunkVersion, 12) != 0) {
    chunk_close(h);
    return err;
  }
  *handle = h;
  return 0;
}

void chunk_close(ChunkFile *h) {
  if (h == nullptr) return;
  Pal_Thread_doMutexDestroy(&h->mutex);
  Url_destroy(h->url);
  Pal_Mem_free(h);
}

int32_t chunk_allocate(ChunkFile *h, const void *data, uint32_t length) {
  if (h == nullptr || data == nullptr || length == 0 || length > ChunkFile_MaxItem) return -1;
  Pal_Thread_doMutexLock(&h->mutex);
  const unsigned char *p = (const unsigned char *)data;
  int32_t first = allocate_next_free_chunk(h, -1);
  int32_t current = first, previous = -1;
  uint32_t left = length;
  unsigned char *zeros = nullptr;
  bool failed = first < 0;
  while (!failed) {
    uint32_t piece = left <= h->slotSize ? left : h->slotSize;
    int32_t next = -1;
    if (left > h->slotSize) {
      next = allocate_next_free_chunk(h, current);
      if (next < 0) {
        // The reserved slot is not yet linked: free it with the chain.
        writeHeader(h, current, 0, -1, -1);
        failed = true;
        break;
      }
    }
    uint64_t at = slotOffset(h, current) + ChunkFile_SlotHeaderSize;
    if (writeHeader(h, current, piece, next, previous) != 0 || at > 0xFFFFFFFFu ||
        Chunkfile_write(h, (uint32_t)at, piece, p) != 0) {
      if (next >= 0) writeHeader(h, next, 0, -1, -1);
      failed = true;
      break;
    }
    if (piece < h->slotSize) {
      if (zeros == nullptr) zeros = (unsigned char *)Pal_Mem_calloc(1, h->slotSize);
      if (zeros == nullptr || Chunkfile_write(h, (uint32_t)(at + piece), h->slotSize - piece, zeros) != 0) {
        failed = true;
        break;
      }
    }
    p += piece;
    left -= piece;
    if (next < 0) break;
    previous = current;
    current = next;
  }
  Pal_Mem_free(zeros);
  if (failed && first >= 0) deallocateLocked(h, first);
  Pal_Thread_doMutexUnlock(&h->mutex);
  return failed ? -1 : first;
}

int chunk_retrieve(ChunkFile *h, int32_t index, char **data, uint32_t *length) {
  if (data != nullptr) *data = nullptr;
  if (length != nullptr) *length = 0;
  if (h == nullptr || data == nullptr || length == nullptr) return -1;
  Pal_Thread_doMutexLock(&h->mutex);
  int r = retrieveLocked(h, index, data, length);
  Pal_Thread_doMutexUnlock(&h->mutex);
  return r;
}

int chunk_exists(ChunkFile *h, int32_t index) {
  if (h == nullptr || index == -1) return 0;
  char *data = nullptr;
  uint32_t length = 0;
  if (chunk_retrieve(h, index, &data, &length) != 0) return 0;
  Pal_Mem_free(data);
  return length != 0;
}

void chunk_deallocate(ChunkFile *h, int32_t index) {
  if (h == nullptr || index < 0) return;
  Pal_Thread_doMutexLock(&h->mutex);
  deallocateLocked(h, index);
  Pal_Thread_doMutexUnlock(&h->mutex);
}
