// The ZIP module's shared records: the archive (both directions), the
// handles and the writer's central-directory list. Only zip*.cpp include it.
#pragma once

#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/zip.h"
#include "libraries/streams/zlib_glue.h"

enum {
  Zip_Mode_Read = 1,
  Zip_Mode_Write = 2
};

enum {
  Zip_LocalHeaderSize = 30,
  Zip_CentralHeaderSize = 46,
  Zip_EndRecordSize = 22,
  Zip_Flag_Encrypted = 0x0001,
  Zip_Flag_Utf8 = 0x0800,
  Zip_MaxEntries = 0xFFFF
};

#define ZIP_LOCAL_SIGNATURE 0x04034b50u
#define ZIP_CENTRAL_SIGNATURE 0x02014b50u
#define ZIP_END_SIGNATURE 0x06054b50u

// One central-directory record of an archive being written.
typedef struct Zip_CenHdr {
  char *name; // UTF-8, owned
  uint32_t crc;
  uint64_t compressedSize;   // 64-bit so that a size past 4 GiB is seen, not wrapped
  uint64_t uncompressedSize;
  uint32_t localOffset;
  uint16_t method;
  uint16_t nameLength;
  uint16_t flags;
  uint16_t time; // MS-DOS
  uint16_t date;
} Zip_CenHdr;

typedef struct Zip_CenDirs {
  Zip_CenHdr *records;
  uint32_t count;
} Zip_CenDirs;

// One entry of the central directory of an archive being read, kept from
// the open: the header's fields and the name, decoded once.
typedef struct Zip_DirEntry {
  uint16_t *name; // owned
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t localOffset; // as recorded, before the archive's bias
  uint16_t method;
  uint16_t flags;
  uint16_t time; // MS-DOS
  uint16_t date;
  uint8_t host;  // "version made by" high byte
} Zip_DirEntry;

struct Zip_Archive {
  int mode;
  struct File *file;
  Pal_Thread_Mutex mutex;
  uint16_t count;
  int madeOnNtfs;
  uint32_t bias;
  uint32_t start;     // central directory start
  uint32_t endOffset; // end record
  uint32_t fileSize;
  Zip_DirEntry *entries; // the central directory, count records
  Zip_Hash *hash;
  struct Kelda_Context *context;
  int codePage;
  // writer
  Zip_CenDirs cenDirs;
  Zip_CenHdr *openEntry;
  ZLib_DeflateState *deflate;
};

struct Zip_File {
  Zip_Archive *archive;
  Zip_Entry entry;
  uint16_t index;
  uint16_t count;
};

struct Zip_Zipped_File {
  Zip_Archive *archive;
  Zip_Entry entry;
  uint32_t dataStart;
  uint32_t current;
  uint32_t compressedSize;
  uint32_t crc;       // of the directory
  uint32_t runningCrc; // of the bytes delivered so far
  uint32_t produced;   // bytes delivered so far
  int ended;           // the data was read to its end and checked, or failed
  int endError;        // the failure, repeated by later reads
  ZLib_InflateState *inflate;
  unsigned char *input; // entry data read ahead
  size_t inputSize;     // its capacity
  size_t inputLength;
  size_t inputLeft;
};

// Creates the archive record with its mutex; 1 or the mutex's code.
int Zip_Archive_createRecord(struct Kelda_Context *ctx, struct File *file, int mode,
                             Zip_Archive **out);
// The writer's half of Zip_Archive_close: the directory, then the list.
int Zip_Archive_closeWriter(Zip_Archive *archive);

void Zip_CenDirs_initialise(Zip_CenDirs *list);
int Zip_CenDirs_addCenHdr(Zip_CenDirs *list, const uint16_t *name, Zip_CenHdr **out);
int Zip_CenDirs_write(Zip_CenDirs *list, struct File *file);
void Zip_CenDirs_finalise(Zip_CenDirs *list);
