// The persistent index of the cache's file store: the bytes of "index.dat".
//
// The file is an 8-byte header (magic 0xCACEF17F, version 3, both 32-bit
// little-endian) followed by entry records up to the end of the file. A
// record is a 104-byte fixed part (the response metadata, the data file's
// length and the lengths of ten chunks) followed by each non-empty chunk,
// padded to a multiple of 4 bytes. Chunks 0 and 1 are the data file's and
// the entry's flattened Urls; 2-4 and 6-9 are 16-bit strings and 5 is an
// 8-bit string, each with its terminating 0.
//
// The index is outside input: CacheFss_Index_parse checks every length
// against the bytes it has before it reads, and refuses chunks that are not
// whole terminated strings. CacheFss_Index_encodeRecord writes the same
// layout back.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t { CacheFss_Index_Magic = 0xCACEF17Fu };
enum {
  CacheFss_Index_Version = 3,
  CacheFss_Index_HeaderSize = 8,
  CacheFss_Index_FixedSize = 104,
  CacheFss_Index_ChunkCount = 10,
  CacheFss_Index_MaxChunk = 4096 // one write loan of the file API
};

// Chunk numbers.
enum {
  CacheFss_Chunk_DataUrl = 0,
  CacheFss_Chunk_Url = 1,
  CacheFss_Chunk_MimeType = 2,
  CacheFss_Chunk_Charset = 3,
  CacheFss_Chunk_FileName = 4,
  CacheFss_Chunk_EntityTag = 5,
  CacheFss_Chunk_Security = 6 // 6 to 9
};

// One entry record. Times are 32-bit seconds, 0xFFFFFFFF when absent; age
// and maxAge are -1 when absent. chunk[i] points at chunkLength[i] bytes
// (null and 0 when the chunk is absent); the parser points into the index
// image, so a record lives no longer than the bytes it was read from.
struct CacheFss_IndexRecord {
  uint32_t date, lastModified, expires;
  int32_t age, maxAge;
  uint32_t requestTime, responseTime;
  uint32_t securityWord[2];
  uint64_t size; // content length
  int32_t status;
  uint32_t dataLength; // bytes in the data file
  uint32_t securityState;
  int32_t noCache; // 0 or 1
  const uint8_t *chunk[CacheFss_Index_ChunkCount];
  uint32_t chunkLength[CacheFss_Index_ChunkCount];
};

// Called for each whole record; a nonzero answer stops the walk and is
// returned by CacheFss_Index_parse.
typedef int (*CacheFss_Index_RecordFn)(void *user, const CacheFss_IndexRecord *record);

// Walks an index image of size bytes. 0 when every record was whole; a
// header other than the magic and version 3 loads nothing and answers 0.
// File_Err_Read (782) when the image ends inside the header, a fixed part,
// a chunk or its padding, or when a chunk is not a whole terminated string
// of its kind (odd length, missing 0); the records before it were handed
// to fn.
int CacheFss_Index_parse(const uint8_t *data, size_t size, CacheFss_Index_RecordFn fn, void *user);

// The 8-byte header.
void CacheFss_Index_writeHeader(uint8_t out[CacheFss_Index_HeaderSize]);

// Bytes of a 16-bit string with its terminating 0; 0 for null.
uint32_t CacheFss_Index_uBufLen(const uint16_t *text);

// The encoded size of record in *size (cleared first). File_Err_TooLarge
// (773) when a chunk is longer than CacheFss_Index_MaxChunk.
int CacheFss_Index_recordSize(const CacheFss_IndexRecord *record, size_t *size);

// Writes record (fixed part, chunks and zero padding) into out, which holds
// capacity bytes; *written is the byte count (cleared first). 773 for a
// chunk that is too long; File_Err_Write (783) when out is too small.
int CacheFss_Index_encodeRecord(const CacheFss_IndexRecord *record, uint8_t *out, size_t capacity,
                                size_t *written);

struct Kelda_Context;
struct Url;

// Reads the index file: when backupUrl opens for reading, the index at
// indexUrl is the unfinished result of an interrupted write, so it is
// deleted, the backup is read and then renamed to indexUrl. Each record goes
// to fn as in CacheFss_Index_parse. The answer is the open error, else the
// first read or parse error, else the result of the rename.
int CacheFss_Index_readFile(struct Kelda_Context *context, const struct Url *indexUrl,
                            const struct Url *backupUrl, CacheFss_Index_RecordFn fn, void *user);

// Writes count records as a fresh index at indexUrl. The current index is
// first renamed to backupUrl unless a backup already exists (then it is the
// last good copy and stays); the backup is deleted only once the new index
// is complete, so any failure leaves it as the valid index. 773 for a chunk
// longer than one write loan; otherwise the file API's error.
int CacheFss_Index_writeFile(struct Kelda_Context *context, const struct Url *indexUrl,
                             const struct Url *backupUrl, const CacheFss_IndexRecord *records,
                             size_t count);

struct CacheFss_Cache;
struct CacheFss_SubCache;

// Writes the index of the entries whose persistent slot is in subCache,
// most recently used first. Nothing (0) while the cache shuts down, while
// the index is being read or when the sub-cache keeps nothing.
int CacheFss_Index_updateIndexFile(struct CacheFss_Cache *cache, struct CacheFss_SubCache *subCache);
// Reads the index back into subCache: records whose data file is whole and
// whose Url is not cached yet are linked; others are dropped and their data
// files deleted. Records naming a data file other than a generated name in
// the cache folder are dropped without touching any file.
int CacheFss_Index_updateCacheFss(struct CacheFss_Cache *cache, struct CacheFss_SubCache *subCache);
