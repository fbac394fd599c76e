/*
 * Keeps lists on disk as a run of little-endian items, with one reader and one writer function for
 * each kind of item. A record is created, opened, closed and destroyed in that order, and the item
 * functions work on the File pointer that opening leaves in it. Readers go through lend, which
 * settles errors and the end of the file, then copy out of the lent block and end the loan with
 * File_readDone. Writers mirror this: borrow gets the room, the item is filled in place and commit
 * ends the loan and adds to the caller's byte count. Items carry no type tag, so a list must be
 * read with the same sequence of kinds it was written with.
 */
#include "libraries/files/file_list.h"

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Upper bound for one whole item, its 4-byte count included, so a counted body has at most 4092
// bytes.
const size_t kMaxItem = 4096;

uint32_t readLe32(const unsigned char *p) {
  // Each byte is widened to uint32_t before the shift, because a plain byte promotes to int and
  // 0x80 << 24 would not fit there. Bytes 01 02 00 00 give 0x201, which is 513.
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void writeLe32(unsigned char *p, uint32_t v) {
  // Storing byte by byte keeps the file format independent of the host's byte order and of the
  // alignment of p, which can point anywhere in a lent buffer.
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

// Lends exactly `need` bytes in *data. On a short loan the lent bytes are
// consumed, *atEnd is set and *data stays null. A loan without any block
// answers 1 for an item's body and only sets *atEnd otherwise.
int lend(File *file, size_t need, const unsigned char **data, int *atEnd, bool body) {
  *data = nullptr;
  const unsigned char *block = nullptr;
  size_t length = 0;
  int err = File_read(file, need, &block, &length);
  if (err != 0) return err;
  if (block == nullptr) {
    (void)File_readDone(file, 0);
    if (body) return Error_OutOfMemory;
    *atEnd = 1;
    return 0;
  }
  // With need 4 and three bytes left, the three are consumed and the end is reported, so a cut-off
  // number is never handed out in part.
  if (length < need) {
    *atEnd = 1;
    return File_readDone(file, length);
  }
  *data = block;
  // The loan is still out here: a caller that gets a non-null *data must finish with File_readDone
  // once it has copied the bytes.
  return 0;
}

// The 4-byte count of a counted item; *data stays null at the end.
int readCount(File *file, uint32_t *count, int *atEnd) {
  const unsigned char *data;
  *count = 0;
  int err = lend(file, 4, &data, atEnd, false);
  // Null data with err 0 means the end was reached; *count is then still 0, so callers test *atEnd
  // to tell this from a stored count of 0.
  if (err != 0 || data == nullptr) return err;
  *count = readLe32(data);
  return File_readDone(file, 4);
}

// Borrows exactly `size` bytes for an item; *buffer null when the file lent none.
int borrow(File *file, size_t size, unsigned char **buffer) {
  *buffer = nullptr;
  if (size > kMaxItem) return File_Err_TooLarge;
  size_t available = 0;
  return File_write(file, size, buffer, &available);
}

int commit(File *file, size_t size, uint32_t *count) {
  int err = File_writeDone(file, size);
  // The total grows after a successful File_writeDone and stays as it was on failure. Callers that
  // need no total pass null.
  if (err == 0 && count != nullptr) *count += (uint32_t)size;
  return err;
}

} // namespace

int FileUtils_createArchiveData(FileUtils_ArchiveData **record, const uint16_t *fileName, int forReading,
                                void *ownerData, Kelda_Context *context) {
  if (record == nullptr) return 1;
  *record = nullptr;
  if (fileName == nullptr || context == nullptr) return 1;
  // The zeroed allocation leaves file null, which is how FileUtils_archiveDataCloseLocation knows
  // that nothing is open.
  FileUtils_ArchiveData *r = (FileUtils_ArchiveData *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  // The record gets its own copy of the name, while context and ownerData are kept as plain
  // pointers that must outlive their use through the record.
  r->fileName = ustrdup(fileName);
  if (r->fileName == nullptr) {
    Pal_Mem_free(r);
    return Error_OutOfMemory;
  }
  r->forReading = forReading;
  r->context = context;
  r->ownerData = ownerData;
  *record = r;
  return 0;
}

int FileUtils_createArchiveDataChar(FileUtils_ArchiveData **record, const char *fileName, int forReading,
                                    Kelda_Context *context) {
  if (record == nullptr) return 1;
  *record = nullptr;
  if (fileName == nullptr || context == nullptr) return 1;
  uint16_t *name = (uint16_t *)Pal_Mem_malloc(Ustring_getLengthOfUtf8AsUnicode(fileName) * sizeof(uint16_t));
  if (name == nullptr) return Error_OutOfMemory;
  Ustring_copyUtf8ToUnicode(name, fileName);
  int err = FileUtils_createArchiveData(record, name, forReading, nullptr, context);
  // The converted name can go whether or not creation succeeded, since the record holds its own
  // duplicate.
  Pal_Mem_free(name);
  return err;
}

int FileUtils_archiveDateOpenLocation(FileUtils_ArchiveData *record) {
  if (record == nullptr || record->fileName == nullptr) return Error_BadArgument;
  Url *url = nullptr;
  // The final 1 turns on prefix recognition, so a name such as "ram:..." or "http:..." becomes
  // that Url, while any other name becomes a file Url.
  int err = Url_fromUtf16Filename(record->fileName, &url, 1);
  if (err != 0) return err;
  // Must come before File_open: the memory file service, for one, refuses a Url that is not
  // private.
  Url_setPrivate(url, 1);
  err = File_open(url, record->forReading ? File_Mode_Read : File_Mode_Write, &record->file, nullptr,
                  record->context);
  Url_destroy(url);
  return err;
}

int FileUtils_archiveDataCloseLocation(FileUtils_ArchiveData *record) {
  if (record == nullptr) return Error_BadArgument;
  int err = 0;
  if (record->file != nullptr) err = File_close(record->file);
  // Cleared even when File_close fails, so a second call finds nothing to close and returns 0.
  record->file = nullptr;
  return err;
}

void FileUtils_destroyArchiveData(FileUtils_ArchiveData **record) {
  if (record == nullptr || *record == nullptr) return;
  Pal_Mem_free((*record)->fileName);
  Pal_Mem_free(*record);
  *record = nullptr;
}

int FileUtils_readUint8(File *file, uint8_t *byte, int *atEnd) {
  if (file == nullptr || atEnd == nullptr || byte == nullptr) return Error_BadArgument;
  *atEnd = 0;
  const unsigned char *data;
  int err = lend(file, 1, &data, atEnd, false);
  // At the end of the file this returns 0 and leaves *byte untouched, so callers check *atEnd
  // before using the value.
  if (err != 0 || data == nullptr) return err;
  *byte = data[0];
  return File_readDone(file, 1);
}

int FileUtils_readUint32(File *file, uint32_t *number, int *atEnd) {
  if (file == nullptr || atEnd == nullptr || number == nullptr) return Error_BadArgument;
  *atEnd = 0;
  const unsigned char *data;
  int err = lend(file, 4, &data, atEnd, false);
  if (err != 0 || data == nullptr) return err;
  *number = readLe32(data);
  return File_readDone(file, 4);
}

int FileUtils_readUtf8String(File *file, char **string, int *atEnd) {
  if (file == nullptr || atEnd == nullptr || string == nullptr) return Error_BadArgument;
  *string = nullptr;
  *atEnd = 0;
  uint32_t count;
  int err = readCount(file, &count, atEnd);
  // A stored count of 0 leaves *string null with *atEnd 0, which is how an empty string differs
  // from the end of the file.
  if (err != 0 || *atEnd != 0 || count == 0) return err;
  // The sum is made in 64 bits: in 32 bits a damaged count of 0xFFFFFFFF plus 4 would wrap to 3
  // and pass the test.
  if ((uint64_t)count + 4 > kMaxItem) return File_Err_TooLarge;
  const unsigned char *data;
  err = lend(file, count, &data, atEnd, true);
  if (err != 0 || data == nullptr) return err;
  // The text stops at the first zero byte, yet the whole count is consumed below. A count of 5
  // over "ab", a zero and two more bytes gives "ab" and still leaves the file at the next item.
  size_t length = 0;
  while (length < count && data[length] != 0) length++;
  char *out = (char *)Pal_Mem_malloc(length + 1);
  if (out == nullptr) {
    (void)File_readDone(file, 0); // the loan ends: nothing to tell
    return Error_OutOfMemory;
  }
  for (size_t i = 0; i < length; i++) out[i] = (char)data[i];
  out[length] = 0;
  // Comes after the copy, because the lent bytes belong to the loan that this call ends.
  err = File_readDone(file, count);
  if (err != 0) {
    Pal_Mem_free(out);
    return err;
  }
  *string = out;
  return 0;
}

int FileUtils_readUnicodeString(File *file, uint16_t **string, int *atEnd) {
  if (file == nullptr || atEnd == nullptr || string == nullptr) return Error_BadArgument;
  *string = nullptr;
  *atEnd = 0;
  uint32_t count;
  int err = readCount(file, &count, atEnd);
  if (err != 0 || *atEnd != 0) return err;
  // The count is in 16-bit units, so the largest accepted is 2046: 2046 * 2 + 4 is 4096.
  if ((uint64_t)count * 2 + 4 > kMaxItem) return File_Err_TooLarge;
  const unsigned char *data = nullptr;
  // An empty string has no body to borrow; data stays null and the copy loop below does not run.
  if (count != 0) {
    err = lend(file, (size_t)count * 2, &data, atEnd, true);
    if (err != 0 || data == nullptr) return err;
  }
  uint16_t *out = (uint16_t *)Pal_Mem_malloc(((size_t)count + 1) * sizeof(uint16_t));
  if (out == nullptr) {
    if (count != 0) (void)File_readDone(file, 0); // the loan ends: nothing to tell
    return Error_OutOfMemory;
  }
  // Low byte first: 41 00 gives 0x0041. Zero units inside the string are copied too, unlike in the
  // UTF-8 reader.
  for (size_t i = 0; i < count; i++) out[i] = (uint16_t)(data[2 * i] | data[2 * i + 1] << 8);
  out[count] = 0;
  if (count != 0) {
    err = File_readDone(file, (size_t)count * 2);
    if (err != 0) {
      Pal_Mem_free(out);
      return err;
    }
  }
  *string = out;
  return 0;
}

int FileUtils_readBinaryData(File *file, uint32_t *length, unsigned char **data, int *atEnd) {
  if (file == nullptr || atEnd == nullptr || length == nullptr || data == nullptr) return Error_BadArgument;
  *data = nullptr;
  *length = 0;
  *atEnd = 0;
  uint32_t word;
  int err = readCount(file, &word, atEnd);
  if (err != 0 || *atEnd != 0) return err;
  // The low 16 bits of the stored word are the length and the high half is ignored: 0x00010003
  // means 3 bytes.
  uint32_t count = word & 0xFFFF;
  if (count == 0) return 0;
  if ((size_t)count + 4 > kMaxItem) return File_Err_TooLarge;
  const unsigned char *body;
  err = lend(file, count, &body, atEnd, true);
  if (err != 0 || body == nullptr) return err;
  unsigned char *out = (unsigned char *)Pal_Mem_malloc(count);
  if (out == nullptr) {
    (void)File_readDone(file, 0); // the loan ends: nothing to tell
    return Error_OutOfMemory;
  }
  for (uint32_t i = 0; i < count; i++) out[i] = body[i];
  err = File_readDone(file, count);
  // *data and *length are set after this check, so a failed call leaves them null and 0.
  if (err != 0) {
    Pal_Mem_free(out);
    return err;
  }
  *data = out;
  *length = count;
  return 0;
}

int FileUtils_writeUint8(File *file, uint8_t byte, uint32_t *count) {
  if (file == nullptr) return Error_BadArgument;
  unsigned char *buffer;
  int err = borrow(file, 1, &buffer);
  if (err != 0 || buffer == nullptr) return err;
  buffer[0] = byte;
  return commit(file, 1, count);
}

int FileUtils_writeUint32(File *file, uint32_t number, uint32_t *count) {
  if (file == nullptr) return Error_BadArgument;
  unsigned char *buffer;
  int err = borrow(file, 4, &buffer);
  if (err != 0 || buffer == nullptr) return err;
  writeLe32(buffer, number);
  return commit(file, 4, count);
}

int FileUtils_writeUtf8String(File *file, const char *string, uint32_t *count) {
  if (file == nullptr || string == nullptr) return Error_BadArgument;
  size_t length = 0;
  while (string[length] != 0) length++;
  unsigned char *buffer;
  // Count and body share one loan. "abc" becomes 03 00 00 00 61 62 63 and adds 7 to *count; the
  // terminator is not stored.
  int err = borrow(file, length + 4, &buffer);
  if (err != 0) return err;
  if (buffer == nullptr) return Error_OutOfMemory;
  writeLe32(buffer, (uint32_t)length);
  for (size_t i = 0; i < length; i++) buffer[4 + i] = (unsigned char)string[i];
  return commit(file, length + 4, count);
}

int FileUtils_writeUnicodeString(File *file, const uint16_t *string, uint32_t *count) {
  if (file == nullptr || string == nullptr) return Error_BadArgument;
  size_t length = 0;
  while (string[length] != 0) length++;
  unsigned char *buffer;
  int err = borrow(file, length * 2 + 4, &buffer);
  if (err != 0) return err;
  if (buffer == nullptr) return Error_OutOfMemory;
  // Stores the number of 16-bit units, not bytes; a character made of a surrogate pair counts as
  // 2.
  writeLe32(buffer, (uint32_t)length);
  for (size_t i = 0; i < length; i++) {
    buffer[4 + 2 * i] = (unsigned char)string[i];
    buffer[5 + 2 * i] = (unsigned char)(string[i] >> 8);
  }
  return commit(file, length * 2 + 4, count);
}

int FileUtils_writeBinaryData(File *file, uint32_t length, const unsigned char *data, uint32_t *count) {
  if (file == nullptr || (data == nullptr && length != 0)) return Error_BadArgument;
  // Lengths from 4093 to 4096 pass here but fail in borrow with File_Err_TooLarge, since the count
  // adds 4 bytes.
  if (length > kMaxItem) return Error_BadArgument;
  unsigned char *buffer;
  int err = borrow(file, (size_t)length + 4, &buffer);
  if (err != 0) return err;
  if (buffer == nullptr) return Error_OutOfMemory;
  // The mask matches the reader's. It changes nothing here, as borrow has already held length to
  // 4092.
  writeLe32(buffer, length & 0xFFFF);
  for (uint32_t i = 0; i < length; i++) buffer[4 + i] = data[i];
  return commit(file, (size_t)length + 4, count);
}
