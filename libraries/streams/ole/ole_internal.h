// Records and internal operations of the compound-file layer: the depot
// (allocation tables and page cache), the entry list and the file access.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/error.h"
#include "libraries/streams/file_stream.h"
#include "libraries/streams/ole/ole.h"

enum : uint32_t {
  Ole_Free = 0xFFFFFFFFu,
  Ole_EndOfChain = 0xFFFFFFFEu,
  Ole_FatSector = 0xFFFFFFFDu,
  Ole_DifatSector = 0xFFFFFFFCu,
  Ole_NoLink = 0xFFFFFFFFu,
  Ole_NoParent = 0xFFFFFFFFu
};

enum { Ole_HeaderSize = 512, Ole_EntrySize = 128, Ole_MaxRead = 4096 };

// An entry of the big or little page table.
struct Ole_page {
  uint32_t next;     // the FAT or mini FAT entry; Ole_FatSector while unknown
  uint32_t consumed; // a table sector extracted, a mini-stream sector split;
                     // the writer's allocated flag
  unsigned char *page;
};

// A resolved chain of sectors.
struct Ole_chain {
  uint32_t *sectors;
  uint32_t count;
  int resolved;
};

struct Ole_writerLayout;

struct Ole_depot {
  File *file;
  int randomAccess;
  int bigEndian;
  int writing;
  // FAT sectors, in order (reader: from the header and DIFAT; writer: as allocated).
  uint32_t fatCount;
  uint32_t fatRoom;
  uint32_t *fatSectors;
  // Writer's loan of the file layer.
  uint64_t loanPos;
  size_t loanUsed;
  unsigned char *loanBuffer;
  size_t loanSize;
  uint64_t filePos; // writer: where the file stands when no loan is open
  unsigned char *spare;
  int spareInUse;
  // Reader of a random-access file: the last big page read stays cached
  // (one at most), sector kept - 1; 0 for none. Records read in turn come
  // from the same page.
  uint32_t kept;
  Ole_page *big;
  uint32_t bigLength;
  uint32_t bigRoom;
  uint32_t sectorSize;
  uint32_t cutoff;
  uint64_t sector0;
  Ole_page *little;
  uint32_t littleLength;
  uint32_t littleRoom;
  uint32_t miniSectorSize;
  uint32_t firstMiniFat;
  uint32_t miniFatCount; // writer
  Ole_writerLayout *layout; // writer: made by the first sync
  uint32_t miniStreamStart;
  uint32_t firstDirectory;
  // Bounds taken from the file: sectors it holds, little pages the mini
  // stream can hold.
  uint32_t sectorCount;
  uint32_t littleBound;
  uint32_t miniStreamSize;
  Ole_chain miniStream; // big sectors of the mini stream (as many as its chain holds)
  int miniStreamStop;   // why the mini stream's chain ended early, 0 if it did not
  Ole_chain miniFat;    // sectors of the mini FAT
  int miniFatStop;      // why the mini FAT's chain ended early, 0 if it did not
};

struct Ole_ppsentry {
  uint32_t id;
  uint16_t name[33];
  uint32_t type;
  uint32_t parent;
  uint32_t start;
  uint32_t pageCount;
  uint32_t *pages;    // resolved on first use (reader), grown as written (writer)
  uint32_t chainLength; // reader: pages the chain holds (at most pageCount)
  int chainStop;        // reader: why the chain ended before pageCount, 0 if it did not
  uint32_t pagesRoom; // writer
  int big;
  uint32_t pageSize;
  uint32_t size;
  Ole_ppsentry *next;
  Ole_ppsentry *firstChild;  // children of a storage, in walk order
  Ole_ppsentry *nextSibling;
  unsigned char *buffer; // writer: the stream while below the cutoff
  unsigned char classId[16];
};

// What the writer's sync laid out, kept so that a later sync writes the
// same tables into the same sectors and places only what is new.
struct Ole_writerLayout {
  Ole_ppsentry miniFat;   // the mini FAT's sectors, as a stream of big pages
  Ole_ppsentry directory; // the directory's sectors
  unsigned char *miniFatBytes;
  uint32_t miniFatSize;    // bytes of miniFatBytes, whole sectors
  uint32_t miniPages;      // little pages placed in the mini stream
  uint32_t *difat;         // DIFAT sectors, in chain order
  uint32_t difatCount;
  uint32_t difatRoom;
};

struct Ole_stream {
  Ole_docFile *docFile;
  uint32_t id;
  uint32_t position;
  Ole_ppsentry *entry;
  Ole_stream *next;
  // The big page the last read ended in (the stream's page index and its
  // sector), read again from the depot's cache while the depot still holds
  // it there: null before the first read.
  const unsigned char *lastPage;
  uint32_t lastIndex, lastSector;
};

struct Ole_docFile {
  File *file;
  int ownsFile;
  uint16_t minorVersion;
  uint16_t majorVersion;
  int bigEndian;
  Ole_ppsentry *pps;
  Ole_ppsentry *ppsTail;
  Ole_stream *streams;
  Ole_depot *depot;
  struct Kelda_Context *context;
  // Entries by id, for lookups (reader: sorted by id; writer: index = id).
  Ole_ppsentry **byId;
  uint32_t byIdCount;
  uint32_t newestId; // writer
};

// ---- File access: the file system's Ole_fs_* callbacks (file_stream.h).

// ---- Depot.
int Ole_depot_create(Ole_docFile *docFile, const unsigned char *header, Ole_depot **depot);
void Ole_depot_destroy(Ole_depot *depot);
int Ole_depot_readBigPage(Ole_depot *depot, uint32_t sector, unsigned char **page, uint32_t *length);
int Ole_depot_readLittlePage(Ole_depot *depot, uint32_t page, unsigned char **data, uint32_t *length);
int Ole_depot_releaseBigPage(Ole_depot *depot, uint32_t sector, unsigned char **page);
int Ole_depot_releaseLittlePage(Ole_depot *depot, uint32_t page, unsigned char **data);
int Ole_depot_readBigPageNext(Ole_depot *depot, uint32_t *sector);
int Ole_depot_readLittlePageNext(Ole_depot *depot, uint32_t *page);
void Ole_depot_setLittlePageDepot(Ole_depot *depot, uint32_t miniStreamStart, uint32_t size);
// Grows a page table to cover index (geometrically); 1 on out of memory.
int Ole_depot_growTable(Ole_page **table, uint32_t *length, uint32_t *room, uint32_t index);
// Follows a chain of count sectors (UINT32_MAX: up to its end marker) from
// start through the FAT (big) or the mini FAT into chain->sectors and keeps
// the longest sound part of it: the walk stops before a marker or a sector
// outside the file, before the first sector met twice, and where a table
// sector cannot be read. *stop is 0 when the whole chain was taken, else
// failCode (a chain that ends early, loops or leaves the file) or the
// depot's error that ended it. Returns only out of memory.
int Ole_depot_walkChain(Ole_depot *depot, uint32_t start, uint32_t count, int big, int failCode,
                        Ole_chain *chain, int *stop);
// The whole chain or nothing: Ole_depot_walkChain, failing with its stop code.
int Ole_depot_resolveChain(Ole_depot *depot, uint32_t start, uint32_t count, int big, int failCode,
                           Ole_chain *chain);
// Reads 32-bit value i of a table sector in the file's byte order.
uint32_t Ole_depot_word(const Ole_depot *depot, const unsigned char *bytes, uint32_t i);

// ---- Entries.
int Ole_ppschain_load(Ole_docFile *docFile);
void Ole_ppschain_free(Ole_docFile *docFile);
Ole_ppsentry *Ole_ppschain_get(Ole_docFile *docFile, uint32_t id);
int Ole_ppsentry_readPage(Ole_ppsentry *entry, Ole_depot *depot, uint32_t offset, uint32_t *sector,
                          uint32_t *inPage);

// ---- Writer.
int Ole_writer_commitLoan(Ole_depot *depot);
// Frees what the syncs laid out (null: nothing).
void Ole_writer_freeLayout(Ole_writerLayout *layout);
// The position a seek asks for: whence 0 from the start, 1 from the current
// position, 2 the end (offset ignored). Error_BadArgument for any other
// whence; the target is not checked against the stream's size.
int Ole_stream_seekTarget(const Ole_stream *stream, int64_t offset, int whence, int64_t *target);
int Ole_comparePpsNames(const uint16_t *a, const uint16_t *b);
