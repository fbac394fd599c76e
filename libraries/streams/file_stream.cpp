// Streams over files and the compound-file callbacks; see file_stream.h.
#include "libraries/streams/file_stream.h"

#include <string.h>

#include "libraries/files/file_service.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Turns an open file into a pull stream: the reader takes bytes between cursor and end, and
// nextAndFillBuf supplies more once they are used up. A direct stream uses the file's lent block
// as that window and gives it back before the next read, seek or close. A buffered stream copies
// blocks to the heap, so its window can reach back over everything read so far. Either kind stops
// refilling once lastError is set. The Ole_fs functions work on the file itself and share no state
// with the streams.
const size_t kBlock = 4096;

// head must stay first, because of() casts between the two pointers. A direct stream's block
// belongs to the file and must not be freed here; a buffered stream's block is its own heap
// memory.
struct FileStream {
  EStream head;
  uint64_t basePosition; // direct: file position of the lent block's first byte
  File *file;
  size_t capacity; // buffered
  size_t filled;   // buffered
  unsigned char *block; // direct: the lent block; buffered: the buffer
  size_t blockLength;   // direct: length of the lent block
  int closeOnDestroy;
  int direct;
};

FileStream *of(EStream *s) { return (FileStream *)s; }

// Direct: ends the loan with used bytes taken.
int endLoan(FileStream *fs, size_t used) {
  // Without a loan the window is already empty. With one, the fields are cleared even if
  // File_readDone fails, so no loan is ended twice.
  if (fs->block == nullptr) return 0;
  int err = File_readDone(fs->file, used);
  fs->basePosition += used;
  fs->block = nullptr;
  fs->blockLength = 0;
  fs->head.cursor = fs->head.end = nullptr;
  return err;
}

// Gives back the whole old block, borrows the next and returns its first byte, hence the cursor at
// block + 1. The end of the data gives -1 with lastError still 0, which tells it from a failure.
int directRefill(EStream *s) {
  FileStream *fs = of(s);
  if (s->lastError != 0) return -1;
  int err = endLoan(fs, fs->blockLength);
  const unsigned char *data = nullptr;
  size_t length = 0;
  if (err == 0) err = File_read(fs->file, kBlock, &data, &length);
  if (err != 0) {
    s->lastError = err;
    return -1;
  }
  // An empty block is a loan too. It is not recorded in block, so endLoan would not end it later.
  if (length == 0) {
    (void)File_readDone(fs->file, 0);
    return -1;
  }
  fs->block = (unsigned char *)data;
  fs->blockLength = length;
  s->cursor = fs->block + 1;
  s->end = fs->block + length;
  return fs->block[0];
}

int directSeek(EStream *s, int32_t offset) {
  FileStream *fs = of(s);
  // Taking 0 bytes is enough, as the absolute File_setPos decides the position. The emptied window
  // sends the next read through directRefill.
  int err = endLoan(fs, 0);
  if (err != 0) return err;
  err = File_setPos(fs->file, (uint64_t)(int64_t)offset);
  if (err == 0) fs->basePosition = (uint64_t)(int64_t)offset;
  return err;
}

// Buffered: fills towards target bytes; a short block ends the filling.
void fillTowards(FileStream *fs, size_t target) {
  EStream *s = &fs->head;
  // Growing may move the block, so the cursor is kept as an offset and rebuilt after the loop.
  size_t offset = s->cursor != nullptr && fs->block != nullptr ? (size_t)(s->cursor - fs->block) : 0;
  while (fs->filled < target && s->lastError == 0) {
    size_t missing = target - fs->filled;
    size_t ask = missing < kBlock ? missing : kBlock;
    const unsigned char *data = nullptr;
    size_t length = 0;
    int err = File_read(fs->file, ask, &data, &length);
    if (err != 0) {
      s->lastError = err;
      break;
    }
    // File_readDone gets the cut length, so surplus bytes stay in the file for the next read.
    if (length > ask) length = ask;
    if (fs->filled + length > fs->capacity) {
      // A known length below 1 GiB sizes the first buffer: 10000 bytes arrive as 4096, 4096 and
      // 1808 without regrowth. Otherwise it starts at 4096 and doubles.
      size_t capacity = fs->capacity == 0 ? (s->length != 0 && s->length < 0x40000000u ? (size_t)s->length : kBlock)
                                          : fs->capacity * 2;
      while (capacity < fs->filled + length) capacity *= 2;
      unsigned char *grown = (unsigned char *)Pal_Mem_realloc(fs->block, capacity);
      if (grown == nullptr) {
        (void)File_readDone(fs->file, 0);
        s->lastError = Error_OutOfMemory;
        break;
      }
      fs->block = grown;
      fs->capacity = capacity;
    }
    if (length > 0) memcpy(fs->block + fs->filled, data, length);
    fs->filled += length;
    err = File_readDone(fs->file, length);
    if (err != 0) {
      s->lastError = err;
      break;
    }
    // A block shorter than asked counts as the end of the file, so spare capacity is given back.
    // If shrinking fails, the larger block stays in use.
    if (length < ask) {
      if (fs->filled < fs->capacity && fs->filled > 0) {
        unsigned char *shrunk = (unsigned char *)Pal_Mem_realloc(fs->block, fs->filled);
        if (shrunk != nullptr) {
          fs->block = shrunk;
          fs->capacity = fs->filled;
        }
      }
      break;
    }
  }
  s->cursor = fs->block != nullptr ? fs->block + offset : nullptr;
  s->end = fs->block != nullptr ? fs->block + fs->filled : nullptr;
}

int bufferedRefill(EStream *s) {
  FileStream *fs = of(s);
  if (s->lastError != 0) return -1;
  fillTowards(fs, fs->filled + kBlock);
  if (s->lastError != 0 || s->cursor == nullptr || s->cursor >= s->end) return -1;
  return *s->cursor++;
}

int bufferedSeek(EStream *s, int32_t offset) {
  FileStream *fs = of(s);
  if (offset < 0) return EStream_Error_SeekRefused;
  size_t target = (size_t)offset;
  if (target > fs->filled) {
    // Reads a block beyond the target, but not past a known length: with length 10000 and 4096
    // filled, a seek to 7000 fills to 10000, not 11096. A target beyond the length is still tried,
    // then clamped to what arrived.
    size_t towards = target + kBlock;
    if (s->length != 0 && towards > s->length) towards = (size_t)s->length;
    if (towards < target) towards = target;
    fillTowards(fs, towards);
  }
  size_t at = target < fs->filled ? target : fs->filled;
  s->cursor = fs->block != nullptr ? fs->block + at : nullptr;
  s->end = fs->block != nullptr ? fs->block + fs->filled : nullptr;
  return 0;
}

int streamMeta(EStream *s, int key, void *inout) {
  FileStream *fs = of(s);
  switch (key) {
  case EStream_Meta_Position: {
    int32_t position;
    if (fs->direct) position = (int32_t)(fs->basePosition + (fs->block != nullptr ? (size_t)(s->cursor - fs->block) : 0));
    else position = fs->block != nullptr ? (int32_t)(s->cursor - fs->block) : 0;
    *(int32_t *)inout = position;
    return 0;
  }
  // Moves the file's own position to where the reader stands: after 100 of 4096 lent bytes, only
  // 100 are taken. The next refill borrows anew from there.
  case EStream_Meta_ReturnConsumed: {
    if (!fs->direct) return EStream_Error_MetaNotSupported;
    if (fs->block == nullptr) return 0;
    return endLoan(fs, (size_t)(s->cursor - fs->block));
  }
  case EStream_Meta_FileRequest: {
    int err = File_setInfo(fs->file, File_Set_LinkToCache, nullptr);
    return err == File_Err_NotSupported || err == File_Err_UnknownSetItem ? (int)EStream_Error_MetaNotSupported : err;
  }
  case EStream_Meta_Flags: {
    uint32_t mode = 0;
    (void)File_getFlags(fs->file, &mode);
    *(int32_t *)inout = (mode & File_Mode_FromCache) != 0;
    return 0;
  }
  // Writes the low word first, then the high word. A zero is not stored in the stream, so a length
  // found earlier survives.
  case EStream_Meta_Length64: {
    void *value = nullptr;
    int err = File_getInfo(fs->file, File_Info_Length, &value);
    if (err != 0) return err;
    uint64_t length = value != nullptr ? *(const uint64_t *)value : 0;
    uint32_t *words = (uint32_t *)inout;
    words[0] = (uint32_t)length;
    words[1] = (uint32_t)(length >> 32);
    if (length != 0) s->length = length;
    return 0;
  }
  case EStream_Meta_Url: {
    const Url *url = nullptr;
    (void)File_getUrl(fs->file, &url);
    Url *copy = url != nullptr ? Url_copy(url) : nullptr;
    *(Url **)inout = copy;
    return url != nullptr && copy == nullptr ? Error_OutOfMemory : 0;
  }
  case EStream_Meta_FileType: {
    void *value = nullptr;
    int err = File_getInfo(fs->file, File_Info_MimeType, &value);
    const uint16_t *mime = err == 0 ? (const uint16_t *)value : nullptr;
    *(int *)inout = mime != nullptr ? (int)File_getTypeFromMimeString(mime, (size_t)ustrlen(mime)) : 11;
    return 0;
  }
  case EStream_Meta_Header: {
    const char *name = *(const char **)inout;
    const char *value = nullptr;
    int err = File_getHeader(fs->file, name, &value);
    *(const char **)inout = value;
    return err == File_Err_NotSupported ? 0 : err;
  }
  default: return EStream_Error_MetaNotSupported;
  }
}

// The loan has to end before the file is closed. No result can be returned from here, so the close
// code only goes to Error_signalOomIfOom.
void destroyStream(EStream *s) {
  FileStream *fs = of(s);
  if (fs->direct) (void)endLoan(fs, fs->blockLength);
  else Pal_Mem_free(fs->block);
  if (fs->closeOnDestroy) Error_signalOomIfOom(File_close(fs->file));
  Pal_Mem_free(fs);
}

} // namespace

int EStream_createFromFs(struct File *file, struct EStream **stream, int buffered, int closeOnDestroy) {
  *stream = nullptr;
  void *value = nullptr;
  uint64_t length = 0;
  if (File_getInfo(file, File_Info_Length, &value) == 0 && value != nullptr) length = *(const uint64_t *)value;
  uint32_t mode = 0;
  (void)File_getFlags(file, &mode);
  // Zeroed memory means an empty window, so the first read calls the refill. If this allocation
  // fails, the file stays open whatever closeOnDestroy says.
  FileStream *fs = (FileStream *)Pal_Mem_calloc(1, sizeof(FileStream));
  if (fs == nullptr) return Error_OutOfMemory;
  fs->file = file;
  fs->closeOnDestroy = closeOnDestroy;
  fs->head.length = length;
  fs->head.meta = streamMeta;
  fs->head.destroy = destroyStream;
  bool plainRandomAccess = (mode & File_Mode_RandomAccess) != 0 && (mode & 0x20000000u) == 0;
  if (buffered && !plainRandomAccess) {
    fs->head.nextAndFillBuf = bufferedRefill;
    fs->head.seek = bufferedSeek;
    if (length == 0) {
      // The length is not known: read the whole file now.
      size_t target = kBlock;
      // Stops at the first target missed: a file of 8192 bytes meets 4096 and 8192, then gets
      // nothing towards 12288. A read error also stops it and stays in lastError, while the
      // function still returns 0.
      for (;;) {
        fillTowards(fs, target);
        if (fs->filled < target || fs->head.lastError != 0) break;
        target += kBlock;
      }
      fs->head.length = fs->filled;
      fs->head.cursor = fs->block;
    }
  } else {
    fs->direct = 1;
    fs->head.nextAndFillBuf = directRefill;
    fs->head.seek = directSeek;
    uint64_t position = 0;
    // Reported positions are those of the file, so a stream made in mid-file does not start at 0.
    if (File_getPos(file, &position) == 0) fs->basePosition = position;
  }
  *stream = &fs->head;
  return 0;
}

int Ole_fs_open(struct File **file, const struct Url *url, struct Kelda_Context *context) {
  uint32_t granted = 0;
  int err = File_openCached(url, File_Mode_Read | File_Mode_RandomAccess | File_Mode_LargeBlocks, file, &granted,
                            context, nullptr, nullptr, 2);
  if (err != 0) return err;
  // An open can succeed without granting reading. The file is then closed again, and an error from
  // that close takes precedence over NoAccess.
  if ((granted & File_Mode_Read) == 0) {
    err = File_close(*file);
    *file = nullptr;
    return err != 0 ? err : (int)Ole_fs_Err_NoAccess;
  }
  return 0;
}

int Ole_fs_close(struct File **file) {
  int err = File_close(*file);
  *file = nullptr;
  return err;
}

int Ole_fs_read(struct File *file, void *destination, size_t wanted, size_t *length) {
  *length = 0;
  size_t ask = wanted < kBlock ? wanted : kBlock;
  if (ask == 0) return 0;
  const unsigned char *data = nullptr;
  size_t got = 0;
  int err = File_read(file, ask, &data, &got);
  if (err != 0) return err;
  size_t used = got < ask ? got : ask;
  if (used > 0) memcpy(destination, data, used);
  err = File_readDone(file, used);
  if (err != 0) return err;
  *length = used;
  // Short is measured against the capped request: wanting 10000 bytes copies 4096 and returns 0,
  // so callers must go by *length and repeat.
  return used < ask ? (int)Ole_fs_Err_ShortRead : 0;
}

int Ole_fs_seek(struct File *file, int64_t offset, int origin) {
  if (origin == 0) return offset < 0 ? (int)File_Err_Seek : File_setPos(file, (uint64_t)offset);
  if (origin != 1) return Error_BadArgument;
  uint64_t position = 0;
  int err = File_getPos(file, &position);
  if (err != 0) return err;
  // Position 100 with offset -40 gives 60; with -200 the target is negative and is refused before
  // the file moves.
  int64_t target = (int64_t)position + offset;
  return target < 0 ? (int)File_Err_Seek : File_setPos(file, (uint64_t)target);
}

int Ole_fs_tell(struct File *file, uint64_t *position) { return File_getPos(file, position); }

int Ole_fs_rewind(struct File *file) { return File_setPos(file, 0); }

int Ole_fs_length(struct File *file, uint64_t *length) {
  *length = 0;
  void *value = nullptr;
  int err = File_getInfo(file, File_Info_Length, &value);
  if (err != 0) return err;
  if (value == nullptr) return File_Err_UnknownItem;
  memcpy(length, value, sizeof *length);
  return 0;
}

int Ole_fs_randomAccess(struct File *file, int *flag) {
  uint32_t mode = 0;
  int err = File_getFlags(file, &mode);
  *flag = err == 0 && (mode & File_Mode_RandomAccess) != 0;
  return err;
}
