// The ZIP writer: entries deflated as their data arrives or copied raw from
// an archive being read, the local header rewritten in place once an entry's
// sizes are known, and the central directory written at close.
#include <string.h>

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/zip.h"
#include "libraries/streams/zip_internal.h"
#include "libraries/strings/text/pack.h"
#include "libraries/strings/text/ustring.h"

// Builds an archive in one forward pass over the File, except for one step back per deflated
// entry. Adding an entry appends a record to the list in cenDirs and puts a blank header and the
// name in the file; writes then feed the deflate state and update the record's CRC and sizes;
// closing the entry drains the deflater, fills in the header and returns to the end. A raw copy
// knows its sizes beforehand, so it writes its header once. The archive's mutex guards the list,
// openEntry and deflate, and closing the archive turns the list into the directory.
enum {
  WriteLoan = 4096,
  CopyChunk = 1024,
  DeflateChunk = 32768, // input per deflate step, so that no block grows without bound
  VersionNeeded = 20,
  VersionMadeBy = 0x0317
};

// The ZIP external attributes hold the Unix mode in their upper 16 bits: 0x81A4 is octal 100644, a
// regular file with permissions 0644.
#define UNIX_REGULAR_FILE_0644 0x81A40000u

/* ---- the central-directory list ---------------------------------------------------- */

void Zip_CenDirs_initialise(Zip_CenDirs *list) {
  list->records = nullptr;
  list->count = 0;
}

// Appends a zeroed record that owns a UTF-8 copy of name. The pointer in *out is into the array,
// so it holds only until a later call moves the array. Names are not compared, so adding the same
// name twice gives two records.
int Zip_CenDirs_addCenHdr(Zip_CenDirs *list, const uint16_t *name, Zip_CenHdr **out) {
  *out = nullptr;
  if (list->count >= Zip_MaxEntries) return Zip_Error_TooLarge;
  size_t utf8Size, utf16Size;
  Ustring_calculateUtf8AndUnicodeSizes(name, &utf8Size, &utf16Size);
  // The sizes count the terminator, while the header's name length is a 16-bit field without it,
  // so 65535 bytes is the longest name accepted.
  if (utf8Size - 1 > 0xFFFF) return Zip_Error_TooLarge;
  char *utf8 = (char *)Pal_Mem_malloc(utf8Size);
  if (utf8 == nullptr) return Error_OutOfMemory;
  Ustring_copyUnicodeToUtf8(utf8, name);
  // The capacity is not stored but follows from count: the array is full exactly when count is a
  // multiple of 8. Count 0 allocates 8 records, count 8 grows to 16, and counts 9 to 15 leave the
  // array where it is. Changing the step means changing both eights.
  if (list->count % 8 == 0) {
    Zip_CenHdr *grown =
        (Zip_CenHdr *)Pal_Mem_realloc(list->records, (list->count + 8) * sizeof(Zip_CenHdr));
    // A failed realloc leaves the old array valid and still held by the list, so only the new name
    // is released.
    if (grown == nullptr) {
      Pal_Mem_free(utf8);
      return Error_OutOfMemory;
    }
    list->records = grown;
  }
  Zip_CenHdr *r = &list->records[list->count++];
  memset(r, 0, sizeof *r);
  r->name = utf8;
  r->nameLength = (uint16_t)(utf8Size - 1);
  // One byte of 0x80 or more means the name is not plain ASCII, and the flag then tells readers
  // not to use a code page. ASCII names go without the flag.
  for (const char *p = utf8; *p != '\0'; p++) {
    if ((unsigned char)*p >= 0x80) {
      r->flags |= Zip_Flag_Utf8;
      break;
    }
  }
  *out = r;
  return 0;
}

void Zip_CenDirs_finalise(Zip_CenDirs *list) {
  for (uint32_t i = 0; i < list->count; i++) Pal_Mem_free(list->records[i].name);
  Pal_Mem_free(list->records);
  Zip_CenDirs_initialise(list);
}

static bool fits32(uint64_t value) { return value <= 0xFFFFFFFFu; }

// Writes the central headers in the order the entries were added, then the end record, starting at
// the file's present position. That position must be the end of the last entry's data. An empty
// list gives just the end record.
int Zip_CenDirs_write(Zip_CenDirs *list, File *file) {
  uint64_t start, end;
  int error = File_getPos(file, &start);
  if (error != 0) return error;
  for (uint32_t i = 0; i < list->count; i++) {
    const Zip_CenHdr *r = &list->records[i];
    if (!fits32(r->compressedSize) || !fits32(r->uncompressedSize)) return Zip_Error_TooLarge;
    unsigned char h[Zip_CentralHeaderSize];
    pack(h, "lsssssslllsssssll", (int)ZIP_CENTRAL_SIGNATURE, VersionMadeBy, VersionNeeded,
         r->flags, r->method, r->time, r->date, (int)r->crc, (int)r->compressedSize,
         (int)r->uncompressedSize, r->nameLength, 0, 0, 0, 0, (int)UNIX_REGULAR_FILE_0644,
         (int)r->localOffset);
    error = Zip_write(file, h, sizeof h);
    if (error == 0) error = Zip_write(file, r->name, r->nameLength);
    if (error != 0) return error;
  }
  error = File_getPos(file, &end);
  if (error != 0) return error;
  // The directory start lies before end, so this one test also covers the start offset and the
  // directory size, both stored in 32 bits below.
  if (!fits32(end)) return Zip_Error_TooLarge;
  unsigned char e[Zip_EndRecordSize];
  pack(e, "lsssslls", (int)ZIP_END_SIGNATURE, 0, 0, (int)list->count, (int)list->count,
       (int)(end - start), (int)start, 0);
  return Zip_write(file, e, sizeof e);
}

/* ---- file output ---------------------------------------------------------------- */

int Zip_write(File *file, const void *data, size_t length) {
  const unsigned char *p = (const unsigned char *)data;
  while (length > 0) {
    size_t want = length < (size_t)WriteLoan ? length : (size_t)WriteLoan;
    unsigned char *buffer = nullptr;
    size_t capacity = 0;
    int error = File_write(file, want, &buffer, &capacity);
    if (error != 0) return error;
    size_t n = capacity < want ? capacity : want;
    if (n > 0) memcpy(buffer, p, n);
    // The loan is handed back even when n is 0, before the test below gives up.
    error = File_writeDone(file, n);
    if (error != 0) return error;
    if (n == 0) return File_Err_Write; // a loan with no room would never end
    p += n;
    length -= n;
  }
  return 0;
}

/* ---- creating ------------------------------------------------------------------- */

int Zip_Archive_create(Kelda_Context *ctx, File *file, Zip_File *zip) {
  Zip_Archive *a;
  int error = Zip_Archive_createRecord(ctx, file, Zip_Mode_Write, &a);
  if (error != 0) return error;
  zip->archive = a;
  return 0;
}

int Zip_File_create(Kelda_Context *ctx, File *file, Zip_File **out) {
  if (out != nullptr) *out = nullptr;
  if (ctx == nullptr || file == nullptr || out == nullptr) return Error_MissingArgument;
  Zip_File *zip = (Zip_File *)Pal_Mem_calloc(1, sizeof *zip);
  if (zip == nullptr) return Error_OutOfMemory;
  int error = Zip_Archive_create(ctx, file, zip);
  if (error != 0) {
    Pal_Mem_free(zip);
    return error;
  }
  *out = zip;
  return 0;
}

// The MS-DOS stamp of the present local time (1980-01-01 before 1980).
static void dosNow(uint16_t *time, uint16_t *date) {
  uint32_t now = Pal_time(nullptr);
  Pal_tm tm;
  // If the conversion leaves tm untouched, year stays 0 and the 1980 branch is taken.
  memset(&tm, 0, sizeof tm);
  Pal_localtime(&tm, &now);
  if (tm.year < 80) {
    *time = 0;
    *date = (1 << 5) | 1;
    return;
  }
  // tm.year counts from 1900, the DOS date from 1980. For 15 March 2024, year is 44 and the date
  // is 44 * 512 + 3 * 32 + 15 = 22639; 13:45:30 gives the time 13 * 2048 + 45 * 32 + 15 = 28079,
  // as seconds are kept in steps of two.
  int year = tm.year - 80;
  // The year has seven bits, so 2107 is the last that fits; a larger one would lose its top bits
  // in the 16-bit date.
  if (year > 127) year = 127;
  *time = (uint16_t)((tm.hour << 11) | (tm.min << 5) | (tm.sec / 2));
  *date = (uint16_t)((year << 9) | ((tm.mon + 1) << 5) | tm.mday);
}

// Writes only the fixed 30 bytes, not the name. That lets the same function overwrite the blank
// header without touching the name behind it.
static int writeLocalHeader(File *file, const Zip_CenHdr *r) {
  unsigned char h[Zip_LocalHeaderSize];
  pack(h, "lssssslllss", (int)ZIP_LOCAL_SIGNATURE, VersionNeeded, r->flags, r->method, r->time,
       r->date, (int)r->crc, (int)r->compressedSize, (int)r->uncompressedSize, r->nameLength, 0);
  return Zip_write(file, h, sizeof h);
}

// Adds a record for name at the file's position; its local offset must fit.
static int addRecord(Zip_Archive *a, const uint16_t *name, Zip_CenHdr **out) {
  uint64_t position;
  int error = File_getPos(a->file, &position);
  if (error != 0) return error;
  if (!fits32(position)) return Zip_Error_TooLarge;
  error = Zip_CenDirs_addCenHdr(&a->cenDirs, name, out);
  if (error != 0) return error;
  (*out)->localOffset = (uint32_t)position;
  return 0;
}

int Zip_Archive_addEntry(Zip_Archive *archive, const uint16_t *name) {
  if (archive->mode != Zip_Mode_Write) return Zip_Error_WrongMode;
  Pal_Thread_doMutexLock(&archive->mutex);
  int error = 0;
  // A second record could make the list move its array and leave openEntry dangling, and its bytes
  // would land inside the open entry's data.
  if (archive->openEntry != nullptr) {
    error = Zip_Error_WrongMode;
  } else {
    Zip_CenHdr *r;
    error = addRecord(archive, name, &r);
    if (error == 0) {
      r->method = 8;
      dosNow(&r->time, &r->date);
      archive->openEntry = r;
      // CRC and sizes are unknown until the data has ended, so 30 zero bytes hold the header's
      // place. The name follows at once because it is already final.
      static const unsigned char zeros[Zip_LocalHeaderSize] = {0};
      error = Zip_write(archive->file, zeros, sizeof zeros);
      if (error == 0) error = Zip_write(archive->file, r->name, r->nameLength);
      if (error == 0) error = ZLib_deflatePkzipInit(&archive->deflate);
      // openEntry and deflate are set and cleared together; the write and close functions rely on
      // a non-null openEntry having a deflate state.
      if (error != 0) {
        archive->deflate = nullptr;
        archive->openEntry = nullptr;
      }
    }
  }
  Pal_Thread_doMutexUnlock(&archive->mutex);
  return error;
}

// Writes a deflate step's block, counting it into the entry.
static int writeBlock(Zip_Archive *a, Zip_CenHdr *r, unsigned char *block, size_t length) {
  r->compressedSize += length;
  int error = Zip_write(a->file, block, length);
  Pal_Mem_free(block);
  return error;
}

int Zip_Archive_write(Zip_Archive *archive, const void *data, size_t length) {
  if (archive->mode != Zip_Mode_Write) return Zip_Error_WrongMode;
  Pal_Thread_doMutexLock(&archive->mutex);
  Zip_CenHdr *r = archive->openEntry;
  int error = 0;
  if (r == nullptr) {
    error = Zip_Error_WrongMode;
  } else {
    const unsigned char *p = (const unsigned char *)data;
    // The CRC and the uncompressed size cover the caller's bytes before deflating. The CRC
    // continues from the record's value, which starts at 0, so the data may arrive in pieces of
    // any length.
    r->crc = Zlib_crc32(r->crc, p, length);
    r->uncompressedSize += length;
    while (error == 0 && length > 0) {
      size_t given = length < (size_t)DeflateChunk ? length : (size_t)DeflateChunk;
      // The step lowers left to the number of bytes it did not take. Both p and length move by
      // given - left, so untaken input is offered again in the next round.
      size_t left = given;
      unsigned char *block;
      size_t blockLength;
      error = ZLib_deflateStep(p, &left, &block, &blockLength, 0, archive->deflate);
      // A step may take input without yielding a block; the deflater then holds the data until a
      // later step or the close.
      if (error == 0 && block != nullptr) error = writeBlock(archive, r, block, blockLength);
      p += given - left;
      length -= given - left;
    }
  }
  Pal_Thread_doMutexUnlock(&archive->mutex);
  return error;
}

int Zip_Archive_closeAddedEntry(Zip_Archive *archive) {
  Pal_Thread_doMutexLock(&archive->mutex);
  Zip_CenHdr *r = archive->openEntry;
  ZLib_DeflateState *state = archive->deflate;
  // Both fields are cleared before any work, so the entry counts as closed whatever the result,
  // and a second call finds nothing open and returns 0.
  archive->openEntry = nullptr;
  archive->deflate = nullptr;
  int error = 0;
  if (r == nullptr) {
    // nothing open
  } else if (archive->mode != Zip_Mode_Write) {
    error = Zip_Error_WrongMode;
  } else {
    // With the finishing argument set and no input, each step hands out one more block of
    // held-back output until a null block marks the end.
    for (;;) {
      unsigned char *block;
      size_t blockLength;
      error = ZLib_deflateStep(nullptr, nullptr, &block, &blockLength, 1, state);
      if (error != 0 || block == nullptr) break;
      error = writeBlock(archive, r, block, blockLength);
      if (error != 0) break;
    }
    // The state is released even after a failed step. The first error is the one returned; a later
    // one is only passed on for out-of-memory signalling.
    int endError = ZLib_deflateFin(state);
    if (error == 0) error = endError;
    else Error_signalOomIfOom(endError);
    if (error == 0 && (!fits32(r->compressedSize) || !fits32(r->uncompressedSize)))
      error = Zip_Error_TooLarge;
    uint64_t end;
    // The end position is saved before seeking back to the header and restored afterwards, because
    // the next entry or the directory starts at the file's current position. The File must
    // therefore support setting its position.
    if (error == 0) error = File_getPos(archive->file, &end);
    if (error == 0) error = File_setPos(archive->file, r->localOffset);
    if (error == 0) error = writeLocalHeader(archive->file, r);
    if (error == 0) error = File_setPos(archive->file, end);
  }
  Pal_Thread_doMutexUnlock(&archive->mutex);
  return error;
}

/* ---- copying ---------------------------------------------------------------------- */

int Zip_Archive_copyEntryByName(Zip_Archive *source, Zip_Archive *target, const uint16_t *name) {
  // The required modes differ, so source and target cannot be the same archive, and the source can
  // be read below while the target's mutex is held.
  if (target->mode != Zip_Mode_Write || source->mode != Zip_Mode_Read) return Zip_Error_WrongMode;
  Zip_Entry entry;
  memset(&entry, 0, sizeof entry);
  int error = Zip_Archive_getEntryByName(source, &entry, name);
  uint32_t dataStart = 0;
  // This call also refuses encrypted entries, through the error it returns for them.
  if (error == 0) error = Zip_Archive_getDataOffset(source, &entry, &dataStart);
  if (error != 0) {
    Pal_Mem_free(entry.name);
    return error;
  }
  // The source's directory gives the sizes, CRC, method and stamp.
  const Zip_DirEntry *d = &source->entries[entry.index];
  Pal_Mem_free(entry.name);
  uint16_t method = d->method, time = d->time, date = d->date;
  uint32_t crc = d->crc, compressedSize = d->compressedSize;
  uint32_t uncompressedSize = d->uncompressedSize;
  size_t got;

  Pal_Thread_doMutexLock(&target->mutex);
  if (target->openEntry != nullptr) {
    error = Zip_Error_WrongMode;
  } else {
    Zip_CenHdr *r;
    error = addRecord(target, name, &r);
    if (error == 0) {
      // The flags are not taken from the source: the record keeps those set from the name's new
      // UTF-8 form, which suit the name written here.
      r->crc = crc;
      r->compressedSize = compressedSize;
      r->uncompressedSize = uncompressedSize;
      r->method = method;
      r->time = time;
      r->date = date;
      // Sizes and CRC are already known, so the final header goes out first and no seek back is
      // needed.
      error = writeLocalHeader(target->file, r);
      if (error == 0) error = Zip_write(target->file, r->name, r->nameLength);
      unsigned char chunk[CopyChunk];
      uint32_t offset = dataStart;
      uint32_t left = compressedSize;
      while (error == 0 && left > 0) {
        // An entry of 2500 compressed bytes is copied as 1024, 1024 and 452; an empty one skips
        // the loop.
        size_t want = left < (uint32_t)CopyChunk ? left : (uint32_t)CopyChunk;
        error = Zip_Archive_read(source, chunk, offset, want, &got);
        if (error == 0 && got < want) error = Zip_Error_Damaged; // the data runs past the file
        if (error == 0) error = Zip_write(target->file, chunk, got);
        offset += (uint32_t)got;
        left -= (uint32_t)got;
      }
    }
  }
  Pal_Thread_doMutexUnlock(&target->mutex);
  return error;
}

/* ---- handles ---------------------------------------------------------------------- */

int Zip_Zipped_File_create(Zip_File *zip, const uint16_t *name, Zip_Zipped_File **out) {
  if (out != nullptr) *out = nullptr;
  if (zip == nullptr || name == nullptr || out == nullptr) return Error_MissingArgument;
  Zip_Zipped_File *zf = (Zip_Zipped_File *)Pal_Mem_calloc(1, sizeof *zf);
  if (zf == nullptr) return Error_OutOfMemory;
  // The handle carries only the archive when writing. The entry's progress lives in the archive's
  // openEntry and deflate, so writes through the handle go to whichever entry is open there.
  zf->archive = zip->archive;
  int error = Zip_Archive_addEntry(zip->archive, name);
  if (error != 0) {
    Pal_Mem_free(zf);
    return error;
  }
  *out = zf;
  return 0;
}

int Zip_Zipped_File_write(Zip_Zipped_File *zf, const void *data, size_t length) {
  if (zf == nullptr || data == nullptr) return Error_MissingArgument;
  return Zip_Archive_write(zf->archive, data, length);
}

int Zip_Zipped_File_copyRaw(Zip_File *source, Zip_File *target, const uint16_t *name) {
  if (source == nullptr || target == nullptr || name == nullptr) return Error_MissingArgument;
  return Zip_Archive_copyEntryByName(source->archive, target->archive, name);
}

int Zip_Archive_closeWriter(Zip_Archive *archive) {
  // An entry left open keeps its place-holder header; its record is written
  // with what it reached.
  if (archive->deflate != nullptr) {
    Error_signalOomIfOom(ZLib_deflateFin(archive->deflate));
    archive->deflate = nullptr;
  }
  archive->openEntry = nullptr;
  Pal_Thread_doMutexLock(&archive->mutex);
  int error = Zip_CenDirs_write(&archive->cenDirs, archive->file);
  Pal_Thread_doMutexUnlock(&archive->mutex);
  // The list is released whether or not the directory was written, so a failed close cannot be
  // repeated to write it again.
  Zip_CenDirs_finalise(&archive->cenDirs);
  return error;
}
