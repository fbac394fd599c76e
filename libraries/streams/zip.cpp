// The ZIP archive record, the reader and the caller-facing handles.
#include "libraries/streams/zip.h"

#include <string.h>

#include "libraries/platform/kelda_context.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/streams/streams_slot.h"
#include "libraries/streams/zip_internal.h"
#include "libraries/strings/text/pack.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

enum {
  // How many bytes at the end of the file are searched for the end record.
  TailMaximum = 65535,
  InputSize = 16384, // compressed bytes read at a time; 2 KiB reads cost a fifth more
  LoanMaximum = 4096, // the most the file API lends at once
  // Marks the end of a chain, and is what filling a table with 0xFF bytes gives. Counts are
  // 16-bit, so the highest index is 65534 and cannot be mistaken for it.
  NoIndex = 0xFFFF
};

int Zip_initialise(void) { return 0; }
void Zip_finalise(void) {}

/* ---- the record ------------------------------------------------------------ */

int Zip_Archive_createRecord(Kelda_Context *ctx, File *file, int mode, Zip_Archive **out) {
  *out = nullptr;
  Zip_Archive *a = (Zip_Archive *)Pal_Mem_calloc(1, sizeof *a);
  if (a == nullptr) return Error_OutOfMemory;
  int error = Pal_Thread_mutexInit(ctx, &a->mutex);
  // Freed directly, because Zip_Archive_close would destroy a mutex that was never made.
  if (error != 0) {
    Pal_Mem_free(a);
    return error;
  }
  a->mode = mode;
  a->file = file;
  a->context = ctx;
  a->codePage = Uconv_Encoding_Cp1252;
  Zip_CenDirs_initialise(&a->cenDirs);
  *out = a;
  return 0;
}

// In write mode the archive is completed first, and that error is returned, but the memory is
// freed whatever the outcome. In read mode the file itself stays open. Zip_Archive_open also calls
// this for an archive read only in part.
int Zip_Archive_close(Zip_Archive *archive) {
  if (archive == nullptr) return 0;
  int error = 0;
  if (archive->mode == Zip_Mode_Write) error = Zip_Archive_closeWriter(archive);
  Zip_Hash_destroyTable(archive->hash);
  if (archive->entries != nullptr) {
    for (uint32_t i = 0; i < archive->count; i++) Pal_Mem_free(archive->entries[i].name);
    Pal_Mem_free(archive->entries);
  }
  Pal_Thread_doMutexDestroy(&archive->mutex);
  Pal_Mem_free(archive);
  return error;
}

uint16_t Zip_Archive_getEntryCount(Zip_Archive *archive) { return archive->count; }
Kelda_Context *Zip_Archive_getContext(Zip_Archive *archive) { return archive->context; }

/* ---- raw reading ----------------------------------------------------------- */

// Reads exactly count bytes at offset (the caller has bounded them by the
// file size); a short loan is damage. Call under the mutex.
static int readLocked(Zip_Archive *a, unsigned char *buffer, uint32_t offset, size_t count) {
  // The file has a single position for all readers of the archive, so the seek and the loans that
  // follow it must stay under one lock.
  int error = File_setPos(a->file, offset);
  if (error != 0) return error;
  while (count > 0) {
    // 10000 bytes come as loans of 4096, 4096 and 1808.
    size_t want = count < (size_t)LoanMaximum ? count : (size_t)LoanMaximum;
    const unsigned char *data = nullptr;
    size_t length = 0;
    error = File_read(a->file, want, &data, &length);
    if (error != 0) return error;
    size_t used = length < want ? length : want;
    if (used > 0) memcpy(buffer, data, used);
    // The loan is given back before the length is judged, so a short one is returned too.
    error = File_readDone(a->file, used);
    if (error != 0) return error;
    if (used < want) return Zip_Error_Damaged;
    buffer += used;
    count -= used;
  }
  return 0;
}

// Cuts count down to what the file holds and reports the length in *got. With a file of 1000
// bytes, 200 wanted at 900 give 100, and an offset at or past the end gives 0 without an error. On
// a failure *got stays 0, though the buffer may be partly filled.
int Zip_Archive_read(Zip_Archive *archive, unsigned char *buffer, uint32_t offset, size_t count,
                     size_t *got) {
  *got = 0;
  if (offset >= archive->fileSize) return 0;
  size_t n = archive->fileSize - offset;
  if (count < n) n = count;
  Pal_Thread_doMutexLock(&archive->mutex);
  int error = readLocked(archive, buffer, offset, n);
  Pal_Thread_doMutexUnlock(&archive->mutex);
  if (error == 0) *got = n;
  return error;
}

// Reads exactly count bytes at offset: fewer (the file ends) is damage.
static int readExactly(Zip_Archive *a, unsigned char *buffer, uint64_t offset, size_t count) {
  // The sum is taken in 64 bits, so offsets and lengths from the archive cannot wrap past this
  // test, and after it the offset fits the 32-bit cast.
  if (offset + count > a->fileSize) return Zip_Error_Damaged;
  size_t got;
  int error = Zip_Archive_read(a, buffer, (uint32_t)offset, count, &got);
  if (error == 0 && got < count) error = Zip_Error_Damaged;
  return error;
}

/* ---- the name index -------------------------------------------------------- */

struct Zip_Hash {
  uint16_t buckets;
  uint16_t count;
  // heads holds the first entry index of each bucket, and next[i] the one that follows entry i.
  // Names are not kept here: different names may share a chain, so whoever walks it must compare
  // them, as findByName does.
  uint16_t *heads;
  uint16_t *next;
};

// Long names simply wrap round, as unsigned arithmetic does. The name "ab" gives 97 * 31 + 98 =
// 3105.
static uint32_t nameHash(const uint16_t *name) {
  uint32_t h = 0;
  for (; *name != 0; name++) h = h * 31 + *name;
  return h;
}

int Zip_Hash_createTable(uint16_t count, Zip_Hash **out) {
  *out = nullptr;
  Zip_Hash *h = (Zip_Hash *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  // Never 0, since the hash is taken modulo this: 0, 1 and 3 entries give one bucket, 10 give
  // five.
  h->buckets = count <= 1 ? 1 : (uint16_t)(count / 2);
  h->count = count;
  h->heads = (uint16_t *)Pal_Mem_malloc((size_t)h->buckets * sizeof(uint16_t));
  // One more than count, so that an empty table does not ask for 0 bytes.
  h->next = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (h->heads == nullptr || h->next == nullptr) {
    Zip_Hash_destroyTable(h);
    return Error_OutOfMemory;
  }
  memset(h->heads, 0xFF, (size_t)h->buckets * sizeof(uint16_t));
  memset(h->next, 0xFF, ((size_t)count + 1) * sizeof(uint16_t));
  *out = h;
  return 0;
}

// Puts the index at the front of its chain. When entries 2 and 5 have the same name and are alone
// in their bucket, the head is 5 and next[5] is 2, so a lookup meets the later entry first. Add
// each index only once, or its link is overwritten and the chain may loop.
void Zip_Hash_addToTable(Zip_Hash *hash, const uint16_t *name, uint16_t index) {
  if (index >= hash->count) return;
  uint32_t b = nameHash(name) % hash->buckets;
  hash->next[index] = hash->heads[b];
  hash->heads[b] = index;
}

uint16_t Zip_Hash_getValue(const Zip_Hash *hash, const uint16_t *name) {
  return hash->heads[nameHash(name) % hash->buckets];
}

uint16_t Zip_Hash_getNextValue(const Zip_Hash *hash, uint16_t index) {
  return index < hash->count ? hash->next[index] : (uint16_t)NoIndex;
}

void Zip_Hash_destroyTable(Zip_Hash *hash) {
  if (hash == nullptr) return;
  Pal_Mem_free(hash->heads);
  Pal_Mem_free(hash->next);
  Pal_Mem_free(hash);
}

/* ---- the directory in memory ---------------------------------------------------- */

// The archive's name code page from the setting "DefaultCharacterSet";
// windows-1252 when there is no store, the setting is absent or it names no
// code page.
static int chooseCodePage(Kelda_Context *ctx) {
  int number = Uconv_Encoding_Cp1252;
  if (ctx == nullptr || ctx->properties == nullptr) return number;
  uint16_t *name = Pal_Properties_getString(ctx, ctx->properties, "DefaultCharacterSet", nullptr);
  if (name != nullptr && Uconv_checkEncoding(name, &number) != 0) number = Uconv_Encoding_Cp1252;
  Pal_Mem_free(name);
  return number;
}

// Decodes an entry's name (length bytes, not terminated) into a new 16-bit
// string.
static int decodeName(Zip_Archive *a, const unsigned char *raw, uint16_t length, uint16_t flags,
                      uint8_t host, uint16_t **out) {
  *out = nullptr;
  char *bytes = (char *)Pal_Mem_malloc((size_t)length + 1);
  if (bytes == nullptr) return Error_OutOfMemory;
  memcpy(bytes, raw, length);
  bytes[length] = '\0';

  // The entry's UTF-8 flag comes first. With Latin-1 or windows-1252 as the setting, the host byte
  // decides: 11, which fillEntry records as NTFS, means windows-1252, and any other host code page
  // 437. Other known settings are used as they are. The range test depends on the order of the
  // Uconv enumerators.
  int encoding;
  if ((flags & Zip_Flag_Utf8) != 0) {
    encoding = Uconv_Encoding_Utf8;
  } else if (a->codePage == Uconv_Encoding_Latin1 || a->codePage == Uconv_Encoding_Cp1252) {
    encoding = host == 11 ? Uconv_Encoding_Cp1252 : Uconv_Encoding_Cp437;
  } else if (a->codePage == Uconv_Encoding_ShiftJis ||
             (a->codePage >= Uconv_Encoding_Cp437 && a->codePage <= Uconv_Encoding_ZapfDingbats)) {
    encoding = a->codePage;
  } else {
    encoding = Uconv_Encoding_Cp437;
  }
  int error = Uconv_toUnicode(bytes, out, encoding, a->context);
  // A code page that cannot take the bytes (a CJK map absent): every byte
  // has a meaning in code page 437.
  if (error != 0 && error != Error_OutOfMemory && encoding != Uconv_Encoding_Cp437)
    error = Uconv_toUnicode(bytes, out, Uconv_Encoding_Cp437, a->context);
  Pal_Mem_free(bytes);
  return error;
}

// Seconds since 1970 of an MS-DOS stamp in local time. Month and day 0
// (written by some tools) read as January and the 1st.
static uint32_t dosTime(uint16_t time, uint16_t date) {
  Pal_tm tm;
  memset(&tm, 0, sizeof tm);
  // Seconds are stored halved. A time of 0x6C35 splits into 13 hours, 33 minutes and 21, which is
  // 42 seconds.
  tm.sec = 2 * (time & 0x1F);
  tm.min = (time >> 5) & 0x3F;
  tm.hour = time >> 11;
  tm.mday = date & 0x1F;
  if (tm.mday == 0) tm.mday = 1;
  tm.mon = ((date >> 5) & 0x0F) - 1;
  // A stored month 0 has become -1 here and is raised to January. The field can also hold 13 to
  // 15, which become 12 to 14 and are lowered to December.
  if (tm.mon < 0) tm.mon = 0;
  if (tm.mon > 11) tm.mon = 11;
  // The stamp counts from 1980 and tm.year from 1900: a stored 44 becomes 124.
  tm.year = (date >> 9) + 80;
  tm.isdst = -1;
  return Pal_mktime(&tm);
}

// Fills entry (replacing its name with a copy of the directory's) from the
// directory record of index.
static int fillEntry(Zip_Archive *a, Zip_Entry *entry, uint32_t index) {
  const Zip_DirEntry *d = &a->entries[index];
  // Copied before the old name is freed, so that running out of memory leaves the entry as it was.
  // The old name must be null or an allocation that belongs to the entry, as it is freed below.
  uint16_t *name = ustrdup(d->name);
  if (name == nullptr) return Error_OutOfMemory;
  // Kept on the archive and not on the entry, so it describes whichever entry was filled last.
  a->madeOnNtfs = d->host == 11;
  Pal_Mem_free(entry->name);
  entry->name = name;
  entry->index = index;
  entry->size = d->uncompressedSize;
  entry->modTime = dosTime(d->time, d->date);
  entry->deflated = d->method == 8;
  entry->encrypted = (d->flags & Zip_Flag_Encrypted) != 0;
  return 0;
}

int Zip_Archive_getEntry(Zip_Archive *archive, Zip_Entry *entry, uint32_t index) {
  if (archive->entries == nullptr || index >= archive->count) return Zip_Error_Damaged;
  return fillEntry(archive, entry, index);
}

// The index of the last entry called name, or NoIndex.
static uint16_t findByName(Zip_Archive *a, const uint16_t *name) {
  if (a->hash == nullptr) return NoIndex;
  for (uint16_t i = Zip_Hash_getValue(a->hash, name); i != NoIndex;
       i = Zip_Hash_getNextValue(a->hash, i)) {
    if (ustrcmp(a->entries[i].name, name) == 0) return i;
  }
  return NoIndex;
}

int Zip_Archive_getEntryByName(Zip_Archive *archive, Zip_Entry *entry, const uint16_t *name) {
  // Without a name table there is nothing to search. In write mode this returns 0 and leaves the
  // entry untouched, so a result of 0 there does not mean that the name was found.
  if (archive->hash == nullptr) return archive->mode == Zip_Mode_Write ? 0 : Zip_Error_NotFound;
  uint16_t i = findByName(archive, name);
  if (i == NoIndex) return Zip_Error_NotFound;
  return fillEntry(archive, entry, i);
}

// The data start of the entry whose directory record is d.
static int dataOffset(Zip_Archive *a, const Zip_DirEntry *d, uint32_t *offset) {
  // Stored offsets count from the archive's own start; bias turns them into file offsets. The
  // 64-bit sum cannot wrap.
  uint64_t local = (uint64_t)d->localOffset + a->bias;
  unsigned char h[Zip_LocalHeaderSize];
  int error = readExactly(a, h, local, sizeof h);
  if (error != 0) return error;
  uint32_t signature;
  uint16_t nameLength, extraLength;
  unpack(h, "l", &signature);
  unpack(h + 26, "ss", &nameLength, &extraLength);
  if (signature != ZIP_LOCAL_SIGNATURE) return Zip_Error_Damaged;
  // The name and extra lengths come from the local header, because they may differ from those in
  // the directory. A header at 100 with a name of 8 bytes and no extra field puts the data at 100
  // + 30 + 8 = 138.
  uint64_t start = local + Zip_LocalHeaderSize + nameLength + extraLength;
  if (start > a->fileSize) return Zip_Error_Damaged;
  *offset = (uint32_t)start;
  return (d->flags & Zip_Flag_Encrypted) != 0 ? (int)Zip_Error_Encrypted : 0;
}

int Zip_Archive_getDataOffset(Zip_Archive *archive, const Zip_Entry *entry, uint32_t *offset) {
  if (archive->entries == nullptr) return 0;
  if (entry->index >= archive->count) return Zip_Error_Damaged;
  return dataOffset(archive, &archive->entries[entry->index], offset);
}

/* ---- opening ------------------------------------------------------------------ */

static void reportProgress(Kelda_Context *ctx) {
  // The registered data begins with the function pointer itself: it is copied out of the first
  // bytes, and the callback gets the same address as its data. Its result is ignored, so it cannot
  // stop the opening.
  if (ctx == nullptr || Streams_slot(ctx)->archiveProgress == nullptr) return;
  typedef int (*ProgressFn)(int kind, int phase, void *data);
  ProgressFn fn;
  memcpy(&fn, Streams_slot(ctx)->archiveProgress, sizeof fn);
  if (fn != nullptr) (void)fn(2, 1, Streams_slot(ctx)->archiveProgress);
}

// A window over the central directory, refilled as the records are walked:
// a record's fixed part and name always fit in it whole.
enum { DirectoryWindow = 128 * 1024 };

// Holds the file's bytes from windowStart up to windowStart + windowFill. A fill of 0 makes the
// first request read.
struct DirectoryReader {
  Zip_Archive *archive;
  unsigned char *window;
  uint32_t windowSize;
  uint32_t windowStart; // file offset of window[0]
  uint32_t windowFill;
  uint32_t end;         // the end record: records never reach past it
};

// Makes the count bytes at offset available and points *at them; damage
// when they pass the directory's end.
static int directoryBytes(DirectoryReader *r, uint64_t offset, uint32_t count,
                          const unsigned char **at) {
  if (offset + count > r->end) return Zip_Error_Damaged;
  // Refills from offset onwards, since the records are walked forwards. The new fill covers the
  // request: no request exceeds 65535 bytes, and the window is 128 KiB or the whole directory. A
  // refill overwrites the window, so a pointer handed out earlier is good only until the next
  // call.
  if (offset < r->windowStart || offset + count > (uint64_t)r->windowStart + r->windowFill) {
    uint32_t n = r->end - (uint32_t)offset;
    if (n > r->windowSize) n = r->windowSize;
    int error = readExactly(r->archive, r->window, offset, n);
    if (error != 0) return error;
    r->windowStart = (uint32_t)offset;
    r->windowFill = n;
  }
  *at = r->window + (offset - r->windowStart);
  return 0;
}

// Reads the central directory into a->entries and the name hash.
static int readEntries(Zip_Archive *a, uint32_t start, uint32_t endOffset, uint16_t total) {
  // Needs total above 0 and start below endOffset, both checked by readDirectory. On a failure the
  // entries and the table stay with the archive, for Zip_Archive_close to free.
  a->entries = (Zip_DirEntry *)Pal_Mem_calloc(total, sizeof(Zip_DirEntry));
  if (a->entries == nullptr) return Error_OutOfMemory;
  int error = Zip_Hash_createTable(total, &a->hash);
  if (error != 0) return error;
  // Set before the records are read: the array is zeroed, so closing after a failure finds null
  // names in the records not reached.
  a->count = total;

  DirectoryReader r;
  r.archive = a;
  r.windowSize = endOffset - start < (uint32_t)DirectoryWindow ? endOffset - start
                                                               : (uint32_t)DirectoryWindow;
  r.window = (unsigned char *)Pal_Mem_malloc(r.windowSize);
  if (r.window == nullptr) return Error_OutOfMemory;
  r.windowStart = 0;
  r.windowFill = 0;
  r.end = endOffset;

  uint64_t position = start;
  for (uint32_t i = 0; i < total && error == 0; i++) {
    const unsigned char *h;
    error = directoryBytes(&r, position, Zip_CentralHeaderSize, &h);
    if (error != 0) break;
    uint32_t signature, externalAttributes, localOffset;
    uint16_t versionNeeded, disk, internalAttributes, nameLength, extraLength, commentLength;
    uint8_t versionMadeBy;
    Zip_DirEntry *d = &a->entries[i];
    // Every field is unpacked before the name is requested, because that request may refill the
    // window under h.
    unpack(h, "lccssssslllsssssll", &signature, &versionMadeBy, &d->host, &versionNeeded, &d->flags,
           &d->method, &d->time, &d->date, &d->crc, &d->compressedSize, &d->uncompressedSize,
           &nameLength, &extraLength, &commentLength, &disk, &internalAttributes,
           &externalAttributes, &localOffset);
    d->localOffset = localOffset;
    if (signature != ZIP_CENTRAL_SIGNATURE) {
      error = Zip_Error_Damaged;
      break;
    }
    // The variable parts are bounded before the name is read. A name of 10 bytes, no extra field
    // and a comment of 4 put the next record 46 + 14 = 60 bytes further on.
    uint64_t next = position + Zip_CentralHeaderSize + nameLength + extraLength + commentLength;
    if (next > endOffset) {
      error = Zip_Error_Damaged;
      break;
    }
    const unsigned char *raw;
    error = directoryBytes(&r, position + Zip_CentralHeaderSize, nameLength, &raw);
    if (error == 0) error = decodeName(a, raw, nameLength, d->flags, d->host, &d->name);
    if (error != 0) break;
    Zip_Hash_addToTable(a->hash, d->name, (uint16_t)i);
    position = next;
    reportProgress(a->context);
  }
  Pal_Mem_free(r.window);
  return error;
}

// Finds the end record and reads the central directory.
static int readDirectory(Zip_Archive *a) {
  void *value = nullptr;
  int error = File_getInfo(a->file, File_Info_Length, &value);
  if (error != 0) return error;
  if (value == nullptr) return Zip_Error_Damaged;
  uint64_t size = *(const uint64_t *)value;
  // Offsets are held in 32 bits from here on, so a larger file is refused.
  if (size > 0xFFFFFFFFu) return Zip_Error_TooLarge;
  a->fileSize = (uint32_t)size;
  // An empty file opens as an archive without entries: no array and no name table.
  if (a->fileSize == 0) return 0;
  if (a->fileSize < Zip_EndRecordSize) return Zip_Error_Damaged;

  uint32_t tailLength = a->fileSize < (uint32_t)TailMaximum ? a->fileSize : (uint32_t)TailMaximum;
  uint32_t tailStart = a->fileSize - tailLength;
  unsigned char *tail = (unsigned char *)Pal_Mem_malloc(tailLength);
  if (tail == nullptr) return Error_OutOfMemory;
  error = readExactly(a, tail, tailStart, tailLength);
  if (error != 0) {
    Pal_Mem_free(tail);
    return error;
  }
  int64_t match = -1;
  // Starts at the last place where a whole end record fits and goes backwards, so the signature
  // nearest the end is taken and the fields read below lie inside the tail.
  for (int64_t i = (int64_t)tailLength - Zip_EndRecordSize; i >= 0; i--) {
    if (tail[i] == 0x50 && tail[i + 1] == 0x4B && tail[i + 2] == 0x05 && tail[i + 3] == 0x06) {
      match = i;
      break;
    }
  }
  if (match < 0) {
    Pal_Mem_free(tail);
    return Zip_Error_NoEndRecord;
  }
  uint16_t total, commentLength;
  uint32_t directorySize, directoryOffset;
  // The first 10 bytes are the signature, two disk numbers and the entry count for this disk.
  unpack(tail + match + 10, "slls", &total, &directorySize, &directoryOffset, &commentLength);
  Pal_Mem_free(tail);

  uint32_t endOffset = tailStart + (uint32_t)match;
  if ((uint64_t)endOffset + Zip_EndRecordSize + commentLength > a->fileSize)
    return Zip_Error_Damaged;
  if (directorySize > endOffset) return Zip_Error_Damaged;
  // The directory is placed by its end, right before the end record, and not by its stored offset.
  uint32_t start = endOffset - directorySize;
  if (directoryOffset > start) return Zip_Error_Damaged;
  a->start = start;
  a->endOffset = endOffset;
  // The number of bytes that lie ahead of the archive proper. With 100 bytes put in front, a
  // directory recorded at 1000 starts at 1100 and bias is 100. The test above keeps the
  // subtraction from wrapping.
  a->bias = start - directoryOffset;
  if (total == 0) {
    // An empty archive: a bare end record.
    return directorySize == 0 ? 0 : (int)Zip_Error_Damaged;
  }
  // A bias below start means that the recorded directory offset is not 0: an archive with entries
  // must have something before its directory.
  if (!(a->bias < start && start < endOffset && endOffset < a->fileSize))
    return Zip_Error_Damaged;
  // Refuses a count the directory cannot hold before memory is taken for it: 1000 records need at
  // least 46000 bytes.
  if ((uint64_t)total * Zip_CentralHeaderSize > directorySize) return Zip_Error_Damaged;
  return readEntries(a, start, endOffset, total);
}

int Zip_Archive_open(Kelda_Context *ctx, File *file, Zip_File *zip) {
  Zip_Archive *a;
  int error = Zip_Archive_createRecord(ctx, file, Zip_Mode_Read, &a);
  if (error != 0) return error;
  // Must be set before readDirectory, which decodes the names with it.
  a->codePage = chooseCodePage(ctx);
  // The archive is read in pieces all over the file: ask its service to read
  // ahead in large blocks (a service without the hint ignores it).
  File_setInfo(file, File_Set_LargeBlocks, (void *)0);
  error = readDirectory(a);
  if (error != 0) {
    // Frees the archive record but leaves the file open, and zip->archive is not set.
    Zip_Archive_close(a);
    return error;
  }
  zip->archive = a;
  return 0;
}

/* ---- the zip file handle ------------------------------------------------------- */

int Zip_File_open(Kelda_Context *ctx, File *file, Zip_File **out) {
  *out = nullptr;
  Zip_File *zip = (Zip_File *)Pal_Mem_calloc(1, sizeof *zip);
  if (zip == nullptr) return Error_OutOfMemory;
  int error = Zip_Archive_open(ctx, file, zip);
  if (error != 0) {
    Pal_Mem_free(zip);
    return error;
  }
  zip->count = zip->archive->count;
  *out = zip;
  return 0;
}

// The end of the directory is a null *out with result 0. The entry handed out lives in zip and is
// refilled by the next call, so a caller that needs its name for longer must copy it. After an
// error the index has not moved, and the next call tries the same entry again.
int Zip_File_readDir(Zip_File *zip, Zip_Entry **out) {
  *out = nullptr;
  if (zip->index >= zip->count) return 0;
  int error = Zip_Archive_getEntry(zip->archive, &zip->entry, zip->index);
  if (error != 0) return error;
  zip->index++;
  *out = &zip->entry;
  return 0;
}

int Zip_File_rewindDir(Zip_File *zip) {
  zip->index = 0;
  return 0;
}

const uint16_t *Zip_File_getEntryName(const Zip_Entry *entry) { return entry->name; }
uint32_t Zip_File_getEntrySize(const Zip_Entry *entry) { return entry->size; }
uint32_t Zip_File_getEntryModTime(const Zip_Entry *entry) { return entry->modTime; }
int Zip_File_isEntryEncrypted(const Zip_Entry *entry) { return entry->encrypted; }
Zip_Archive *Zip_File_getArchive(Zip_File *zip) { return zip->archive; }

int Zip_File_close(Zip_File *zip) {
  if (zip == nullptr) return 0;
  int error = Zip_Archive_close(zip->archive);
  Pal_Mem_free(zip->entry.name);
  Pal_Mem_free(zip);
  return error;
}

/* ---- reading an entry ------------------------------------------------------------ */

int Zip_Zipped_File_open(Zip_File *zip, const uint16_t *name, Zip_Zipped_File **out) {
  *out = nullptr;
  if (zip == nullptr || name == nullptr) return Error_MissingArgument;
  Zip_Archive *a = zip->archive;
  if (a->mode != Zip_Mode_Read) return Zip_Error_WrongMode;
  // Zeroed, so that a failure at any later step can go through Zip_Zipped_File_close.
  Zip_Zipped_File *zf = (Zip_Zipped_File *)Pal_Mem_calloc(1, sizeof *zf);
  if (zf == nullptr) return Error_OutOfMemory;
  zf->archive = a;
  uint16_t index = findByName(a, name);
  int error = index == NoIndex ? (int)Zip_Error_NotFound : fillEntry(a, &zf->entry, index);
  // Null only when error is already set, so the tests of error below guard each use of d.
  const Zip_DirEntry *d = index == NoIndex ? nullptr : &a->entries[index];
  if (error == 0) error = dataOffset(a, d, &zf->dataStart);
  if (error == 0) {
    zf->current = zf->dataStart;
    zf->compressedSize = d->compressedSize;
    zf->crc = d->crc;
    // The data must lie in the file; stored data is as long as its entry.
    if ((uint64_t)zf->dataStart + d->compressedSize > a->fileSize)
      error = Zip_Error_Damaged;
    else if (d->method == 0 && d->compressedSize != d->uncompressedSize)
      error = Zip_Error_Damaged;
    else if (d->method != 0 && d->method != 8)
      error = Zip_Error_Damaged;
  }
  // For stored data inflate stays null, and Zip_Zipped_File_read chooses the way of reading by
  // that.
  if (error == 0 && d->method == 8) error = ZLib_inflatePkzipInit(&zf->inflate);
  if (error == 0) {
    // Data is read through a buffer, no larger than the data itself.
    size_t n = d->compressedSize < (uint32_t)InputSize ? d->compressedSize : (size_t)InputSize;
    // At least one byte is asked for, so that a null result means out of memory even for an entry
    // without data.
    zf->input = (unsigned char *)Pal_Mem_malloc(n == 0 ? 1 : n);
    zf->inputSize = n;
    if (zf->input == nullptr) error = Error_OutOfMemory;
  }
  if (error != 0) {
    Zip_Zipped_File_close(zf);
    return error;
  }
  *out = zf;
  return 0;
}

// Checks what was delivered against the directory once the data has ended.
static int checkEnd(Zip_Zipped_File *zf) {
  // Later reads return the kept result without touching the data. This runs in the very read that
  // delivers the last bytes, so damage can be reported together with a *got above 0.
  zf->ended = 1;
  if (zf->produced != zf->entry.size || zf->runningCrc != zf->crc) zf->endError = Zip_Error_Damaged;
  return zf->endError;
}

// Copies stored data out of the input buffer, refilling it as it empties;
// a read as large as the buffer goes straight to the caller's memory.
static int readStored(Zip_Zipped_File *zf, unsigned char *buffer, size_t count, size_t *got) {
  size_t n = zf->entry.size - zf->produced;
  if (count < n) n = count;
  size_t done = 0;
  int error = 0;
  while (done < n && error == 0) {
    if (zf->inputLeft == 0) {
      size_t left = n - done;
      size_t remaining = zf->dataStart + zf->compressedSize - zf->current;
      // Only reached with the buffer empty, so the order of the bytes is kept. In an entry of
      // 40000 bytes, a first read of 100 fills the buffer with 16384. A read of 20000 then takes
      // the 16284 left, and its last 3716, being fewer than 16384, come from a refill.
      if (left >= zf->inputSize) {
        error = readExactly(zf->archive, buffer + done, zf->current, left);
        if (error != 0) break;
        zf->current += (uint32_t)left;
        zf->runningCrc = Zlib_crc32(zf->runningCrc, buffer + done, left);
        done += left;
        break;
      }
      size_t fill = remaining < zf->inputSize ? remaining : zf->inputSize;
      error = readExactly(zf->archive, zf->input, zf->current, fill);
      if (error != 0) break;
      zf->current += (uint32_t)fill;
      zf->inputLength = fill;
      zf->inputLeft = fill;
    }
    size_t take = n - done < zf->inputLeft ? n - done : zf->inputLeft;
    const unsigned char *from = zf->input + (zf->inputLength - zf->inputLeft);
    memcpy(buffer + done, from, take);
    zf->runningCrc = Zlib_crc32(zf->runningCrc, from, take);
    zf->inputLeft -= take;
    done += take;
  }
  // Counts what was delivered even after an error. Such an error is not kept, so a later read goes
  // on from this point.
  zf->produced += (uint32_t)done;
  *got = done;
  if (error != 0) return error;
  // True at once for an entry of size 0, whose first read therefore also checks the CRC.
  if (zf->produced == zf->entry.size) return checkEnd(zf);
  return 0;
}

// Inflates into buffer, never past the declared size and never reading
// input past the compressed size. When the declared size is reached, goes on
// inflating into a scratch byte until the deflate data ends: any byte more is
// damage.
static int readDeflated(Zip_Zipped_File *zf, unsigned char *buffer, size_t count, size_t *got) {
  size_t want = zf->entry.size - zf->produced;
  if (count < want) want = count;
  size_t done = 0;
  int error = 0;
  for (;;) {
    // Stops for a full buffer only while more of the entry is to come. At the declared size the
    // loop goes on, to see the deflate data end.
    if (done == want && zf->produced + done < zf->entry.size) break; // the caller's buffer is full
    if (zf->inputLeft == 0) {
      uint32_t end = zf->dataStart + zf->compressedSize;
      size_t n = end - zf->current;
      if (n > zf->inputSize) n = zf->inputSize;
      if (n > 0) {
        error = readExactly(zf->archive, zf->input, zf->current, n);
        if (error != 0) break;
        zf->current += (uint32_t)n;
        zf->inputLength = n;
        zf->inputLeft = n;
      }
    }
    unsigned char scratch;
    // For an entry declared as 5 bytes, the steps after the fifth byte write here: finishing with
    // nothing made is right, one byte made is damage.
    unsigned char *output = done < want ? buffer + done : &scratch;
    size_t space = done < want ? want - done : 1;
    size_t before = space;
    int finished = 0;
    error = ZLib_inflateStep(zf->input + (zf->inputLength - zf->inputLeft), &zf->inputLeft, output,
                             &space, &finished, zf->inflate);
    if (error != 0) {
      if (error == ZLib_Error_Inflate) error = Zip_Error_Damaged;
      break;
    }
    size_t made = before - space;
    if (output == &scratch && made > 0) {
      error = Zip_Error_Damaged; // more data than the entry declares
      break;
    }
    zf->runningCrc = Zlib_crc32(zf->runningCrc, output, made);
    if (output != &scratch) done += made;
    if (finished) {
      // Deflate data that ends too early arrives here with produced below the declared size, and
      // checkEnd reports it as damage.
      zf->produced += (uint32_t)done;
      *got = done;
      return checkEnd(zf);
    }
  }
  zf->produced += (uint32_t)done;
  *got = done;
  if (error != 0) {
    // Unlike in readStored, a failure is kept: each later read that asks for bytes returns it
    // until the file is rewound.
    zf->ended = 1;
    zf->endError = error;
  }
  return error;
}

int Zip_Zipped_File_read(Zip_Zipped_File *zf, unsigned char *buffer, size_t count, size_t *got) {
  *got = 0;
  if (zf == nullptr || buffer == nullptr) return Error_MissingArgument;
  // Comes before the test of ended, so asking for 0 bytes succeeds even after damage was found.
  if (count == 0) return 0;
  if (zf->ended) return zf->endError;
  if (zf->archive->mode != Zip_Mode_Read) return Zip_Error_WrongMode;
  if (zf->inflate == nullptr) return readStored(zf, buffer, count, got);
  return readDeflated(zf, buffer, count, got);
}

// Goes back to the first byte of the data. The buffered input must be dropped along with the
// position, and the CRC starts again from 0. A kept error is cleared as well, so damaged data is
// read and judged anew.
int Zip_Zipped_File_rewind(Zip_Zipped_File *zf) {
  zf->current = zf->dataStart;
  zf->inputLeft = 0;
  zf->inputLength = 0;
  zf->produced = 0;
  zf->runningCrc = 0;
  zf->ended = 0;
  zf->endError = 0;
  return ZLib_inflateReset(zf->inflate);
}

const Zip_Entry *Zip_Zipped_File_getEntry(Zip_Zipped_File *zf) { return &zf->entry; }
uint32_t Zip_Zipped_File_getSize(Zip_Zipped_File *zf) { return zf->entry.size; }
uint32_t Zip_Zipped_File_getEntryModTime(Zip_Zipped_File *zf) { return zf->entry.modTime; }

// Also takes a file whose opening failed halfway. The archive must still be open, as its mode is
// read here. In write mode this completes the entry being added and returns that error; in read
// mode the result is 0.
int Zip_Zipped_File_close(Zip_Zipped_File *zf) {
  if (zf == nullptr) return 0;
  if (ZLib_inflateFin(zf->inflate) == Error_OutOfMemory) Error_setIgnoreErrOom();
  int error = 0;
  if (zf->archive != nullptr && zf->archive->mode == Zip_Mode_Write)
    error = Zip_Archive_closeAddedEntry(zf->archive);
  Pal_Mem_free(zf->entry.name);
  Pal_Mem_free(zf->input);
  Pal_Mem_free(zf);
  return error;
}
