/*
 * Converts between CacheFss_IndexRecord values and the little-endian bytes of the index file, and
 * replaces that file on disk so that an interrupted write can be recovered from. Reading loads the
 * whole file, and the parser walks it record by record, lending each one to a callback. Writing
 * measures all records first, sets the old index aside as the backup, then encodes each record
 * into one shared buffer and copies it out through write loans. Both directions share the same
 * fixed offsets and padding rule, so a layout change must be made in the parser, the size
 * calculation and the encoder together.
 */
#include "libraries/files/cache/cache_index.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Assembles the value byte by byte, so neither the host's byte order nor the alignment of p
// matters. Each byte is widened before its shift, which keeps a top byte of 0x80 or more out of
// signed arithmetic.
uint32_t get32(const uint8_t *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

// Length rounded up to a multiple of 4; lengths are at most 2^32-1, so the
// sum fits in size_t.
size_t padded(uint32_t length) { return ((size_t)length + 3) & ~(size_t)3; }

// A chunk must be a whole string of its kind with its terminating 0.
bool chunkWellFormed(int index, const uint8_t *p, uint32_t length) {
  // Needs length of at least 1, which the parser ensures by skipping empty chunks. In the 16-bit
  // case the evenness test comes first, so length is at least 2 when p[length - 2] is read. Zeros
  // inside the text are not looked for.
  if (index == CacheFss_Chunk_EntityTag) return p[length - 1] == 0;
  return length % 2 == 0 && p[length - 2] == 0 && p[length - 1] == 0;
}

} // namespace

int CacheFss_Index_parse(const uint8_t *data, size_t size, CacheFss_Index_RecordFn fn, void *user) {
  if (data == nullptr || size < CacheFss_Index_HeaderSize) return File_Err_Read;
  if (get32(data) != CacheFss_Index_Magic || get32(data + 4) != CacheFss_Index_Version) return 0;
  size_t pos = CacheFss_Index_HeaderSize;
  while (pos < size) {
    // pos never exceeds size here, so the unsigned subtraction cannot wrap. One stray byte after
    // the last record is enough to fail.
    if (size - pos < CacheFss_Index_FixedSize) return File_Err_Read;
    const uint8_t *f = data + pos;
    CacheFss_IndexRecord r;
    memset(&r, 0, sizeof r);
    r.date = get32(f);
    r.lastModified = get32(f + 4);
    r.expires = get32(f + 8);
    r.age = (int32_t)get32(f + 12);
    r.maxAge = (int32_t)get32(f + 16);
    r.requestTime = get32(f + 20);
    r.responseTime = get32(f + 24);
    r.securityWord[0] = get32(f + 28);
    r.securityWord[1] = get32(f + 32);
    // The four bytes at offset 36 are skipped; the encoder leaves them zero.
    r.size = (uint64_t)get32(f + 40) | (uint64_t)get32(f + 44) << 32;
    r.status = (int32_t)get32(f + 48);
    r.dataLength = get32(f + 52);
    r.securityState = get32(f + 56);
    r.noCache = (int32_t)(get32(f + 60) & 1);
    pos += CacheFss_Index_FixedSize;
    for (int i = 0; i < CacheFss_Index_ChunkCount; i++) {
      // The ten lengths occupy offsets 64 to 103, the end of the fixed part. An absent chunk takes
      // no bytes, and its pointer stays null from the memset.
      uint32_t length = get32(f + 64 + 4 * i);
      if (length == 0) continue;
      // Compare against what is left rather than adding to pos, so a huge
      // length cannot wrap.
      if (padded(length) > size - pos) return File_Err_Read;
      if (!chunkWellFormed(i, data + pos, length)) return File_Err_Read;
      r.chunk[i] = data + pos;
      r.chunkLength[i] = length;
      pos += padded(length);
    }
    // Without a callback the walk only checks the image's structure.
    if (fn != nullptr) {
      int err = fn(user, &r);
      if (err != 0) return err;
    }
  }
  return 0;
}

void CacheFss_Index_writeHeader(uint8_t out[CacheFss_Index_HeaderSize]) {
  put32(out, CacheFss_Index_Magic);
  put32(out + 4, CacheFss_Index_Version);
}

// Counts bytes, not units: a two-character text gives (2 + 1) * 2 = 6. An empty string still gives
// 2, so it stays distinct from a null one.
uint32_t CacheFss_Index_uBufLen(const uint16_t *text) {
  if (text == nullptr) return 0;
  uint32_t units = 0;
  while (text[units] != 0) units++;
  return (units + 1) * 2;
}

int CacheFss_Index_recordSize(const CacheFss_IndexRecord *record, size_t *size) {
  if (size == nullptr) return File_Err_Write;
  *size = 0;
  if (record == nullptr) return File_Err_Write;
  size_t total = CacheFss_Index_FixedSize;
  for (int i = 0; i < CacheFss_Index_ChunkCount; i++) {
    // A null pointer overrides whatever length is stored beside it; the encoder applies the same
    // rule, so the two agree on the size. For example, a lone 5-byte chunk is padded to 8 and
    // gives 104 + 8 = 112.
    uint32_t length = record->chunk[i] != nullptr ? record->chunkLength[i] : 0;
    if (length > CacheFss_Index_MaxChunk) return File_Err_TooLarge;
    total += padded(length);
  }
  *size = total;
  return 0;
}

int CacheFss_Index_encodeRecord(const CacheFss_IndexRecord *record, uint8_t *out, size_t capacity,
                                size_t *written) {
  if (written == nullptr) return File_Err_Write;
  *written = 0;
  size_t need = 0;
  int err = CacheFss_Index_recordSize(record, &need);
  if (err != 0) return err;
  if (out == nullptr || capacity < need) return File_Err_Write;
  // Clearing the whole record up front supplies the chunk padding and the unused word at offset
  // 36, so no old buffer contents reach the file.
  memset(out, 0, need);
  put32(out, record->date);
  put32(out + 4, record->lastModified);
  put32(out + 8, record->expires);
  put32(out + 12, (uint32_t)record->age);
  put32(out + 16, (uint32_t)record->maxAge);
  put32(out + 20, record->requestTime);
  put32(out + 24, record->responseTime);
  put32(out + 28, record->securityWord[0]);
  put32(out + 32, record->securityWord[1]);
  put32(out + 40, (uint32_t)record->size);
  put32(out + 44, (uint32_t)(record->size >> 32));
  put32(out + 48, (uint32_t)record->status);
  put32(out + 52, record->dataLength);
  put32(out + 56, record->securityState);
  put32(out + 60, record->noCache != 0 ? 1u : 0u);
  size_t pos = CacheFss_Index_FixedSize;
  for (int i = 0; i < CacheFss_Index_ChunkCount; i++) {
    uint32_t length = record->chunk[i] != nullptr ? record->chunkLength[i] : 0;
    put32(out + 64 + 4 * i, length);
    if (length == 0) continue;
    memcpy(out + pos, record->chunk[i], length);
    pos += padded(length);
  }
  *written = pos;
  return 0;
}

int CacheFss_Index_readFile(struct Kelda_Context *context, const struct Url *indexUrl,
                            const struct Url *backupUrl, CacheFss_Index_RecordFn fn, void *user) {
  File *file = nullptr;
  bool fromBackup = false;
  // The backup is tried first because its presence marks an index whose writing did not finish. A
  // null backupUrl goes straight to the index.
  if (backupUrl != nullptr && File_open(backupUrl, File_Mode_Read, &file, nullptr, context) == 0) {
    fromBackup = true;
    (void)File_delete(context, indexUrl); // a missing partial index is fine
  } else {
    int err = File_open(indexUrl, File_Mode_Read, &file, nullptr, context);
    if (err != 0) return err;
  }
  unsigned char *bytes = nullptr;
  uint64_t length = 0;
  int err = File_readAll(file, &bytes, &length);
  if (err == 0) err = CacheFss_Index_parse(bytes, (size_t)length, fn, user);
  int closed = File_close(file);
  if (err == 0) err = closed;
  // The rename runs even if reading or parsing failed, and only after the close. The earlier error
  // still takes precedence in the answer.
  if (fromBackup) {
    int renamed = File_rename(context, backupUrl, indexUrl);
    if (err == 0) err = renamed;
  }
  return err;
}

namespace {

// Writes size bytes through write loans.
int writeAll(File *file, const uint8_t *data, size_t size) {
  // A loan may be smaller than requested, so each pass advances by what was really copied. With
  // full loans, 10000 bytes go out as 4096, 4096 and 1808.
  while (size > 0) {
    size_t want = size < (size_t)CacheFss_Index_MaxChunk ? size : (size_t)CacheFss_Index_MaxChunk;
    unsigned char *buffer = nullptr;
    size_t available = 0;
    int err = File_write(file, want, &buffer, &available);
    if (err != 0) return err;
    size_t n = available < want ? available : want;
    memcpy(buffer, data, n);
    err = File_writeDone(file, n);
    if (err != 0) return err;
    data += n;
    size -= n;
  }
  return 0;
}

} // namespace

int CacheFss_Index_writeFile(struct Kelda_Context *context, const struct Url *indexUrl,
                             const struct Url *backupUrl, const CacheFss_IndexRecord *records,
                             size_t count) {
  if (indexUrl == nullptr || backupUrl == nullptr || (records == nullptr && count != 0))
    return File_Err_Write;
  // Refuse an over-long chunk before anything on disk changes.
  size_t largest = 0;
  for (size_t i = 0; i < count; i++) {
    size_t size = 0;
    int err = CacheFss_Index_recordSize(&records[i], &size);
    if (err != 0) return err;
    // The largest encoded size lets one buffer serve every record. It stays 0 only when count is
    // 0; then no buffer is allocated and the file is just the header.
    if (size > largest) largest = size;
  }
  File *backup = nullptr;
  if (File_open(backupUrl, File_Mode_Read, &backup, nullptr, context) == 0)
    (void)File_close(backup); // read only: nothing to tell
  else
    File_rename(context, indexUrl, backupUrl); // no index yet is fine
  uint8_t *buffer = nullptr;
  if (largest > 0) {
    buffer = (uint8_t *)Pal_Mem_malloc(largest);
    // The old index may already carry the backup name at this point; CacheFss_Index_readFile finds
    // it there and renames it back.
    if (buffer == nullptr) return Error_OutOfMemory;
  }
  File *file = nullptr;
  int err = File_open(indexUrl, File_Mode_Write, &file, nullptr, context);
  if (err == 0) {
    uint8_t header[CacheFss_Index_HeaderSize];
    CacheFss_Index_writeHeader(header);
    err = writeAll(file, header, sizeof header);
    for (size_t i = 0; err == 0 && i < count; i++) {
      size_t written = 0;
      err = CacheFss_Index_encodeRecord(&records[i], buffer, largest, &written);
      if (err == 0) err = writeAll(file, buffer, written);
    }
    // The file is closed after a failed write too, and a failing close counts as a failed write,
    // so the backup is kept.
    int closed = File_close(file);
    if (err == 0) err = closed;
  }
  Pal_Mem_free(buffer);
  // Returning before the delete is what keeps the backup, which the next read then prefers over
  // the partial index.
  if (err != 0) return err;
  (void)File_delete(context, backupUrl); // a file left behind is harmless
  return 0;
}
