// List files: private files holding a plain sequence of little-endian items
// (bytes, 32-bit numbers, counted UTF-8 and 16-bit strings, counted binary
// blocks), as the history and address lists keep them.
//
// FileUtils_ArchiveData names such a file and holds it open. Every item is
// read with one loan and written with one loan of the file API, so an item
// with its 4-byte count is at most 4096 bytes (773 beyond). Readers report
// the end of the file through *atEnd with result 0; strings and blocks they
// hand out are new allocations the caller frees with Pal_Mem_free.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct File;
struct Kelda_Context;

struct FileUtils_ArchiveData {
  uint16_t *fileName; // owned
  int forReading;     // nonzero: opened for reading, else for writing
  struct Kelda_Context *context;
  uint32_t ownerWords[2];
  void *ownerData;
  struct File *file; // the open file, or null
};

// ---- Records. 0, or 1 for a missing pointer, name or context, or out of memory.
int FileUtils_createArchiveData(FileUtils_ArchiveData **record, const uint16_t *fileName, int forReading,
                                void *ownerData, struct Kelda_Context *context);
int FileUtils_createArchiveDataChar(FileUtils_ArchiveData **record, const char *fileName, int forReading,
                                    struct Kelda_Context *context);
// Opens the named file as a private Url (read: mode 1, write: mode 4).
int FileUtils_archiveDateOpenLocation(FileUtils_ArchiveData *record);
// Closes the open file (its close result); 8 for a null record.
int FileUtils_archiveDataCloseLocation(FileUtils_ArchiveData *record);
// Frees the name and the record (not the file) and clears *record; null allowed.
void FileUtils_destroyArchiveData(FileUtils_ArchiveData **record);

// ---- Readers: 8 for a missing file, end flag or output.
int FileUtils_readUint8(struct File *file, uint8_t *byte, int *atEnd);
int FileUtils_readUint32(struct File *file, uint32_t *number, int *atEnd);
// A count of 0 gives a null string.
int FileUtils_readUtf8String(struct File *file, char **string, int *atEnd);
// A count of 0 gives a new empty string.
int FileUtils_readUnicodeString(struct File *file, uint16_t **string, int *atEnd);
// A length of 0 gives a null block.
int FileUtils_readBinaryData(struct File *file, uint32_t *length, unsigned char **data, int *atEnd);

// ---- Writers: 8 for a missing file or data; *count (when given) grows by
// the bytes written.
int FileUtils_writeUint8(struct File *file, uint8_t byte, uint32_t *count);
int FileUtils_writeUint32(struct File *file, uint32_t number, uint32_t *count);
int FileUtils_writeUtf8String(struct File *file, const char *string, uint32_t *count);
int FileUtils_writeUnicodeString(struct File *file, const uint16_t *string, uint32_t *count);
// Blocks longer than 4096 bytes are refused with 8 before anything is written.
int FileUtils_writeBinaryData(struct File *file, uint32_t length, const unsigned char *data, uint32_t *count);
