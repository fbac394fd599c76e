// The writer: new compound files with 512-byte sectors. Big streams reach
// the file through the file layer's write loans as they are written; small
// ones stay in memory until sync places them in the mini stream. Sync then
// writes the mini FAT, the directory with a red-black sibling tree per
// storage, the DIFAT, the FAT and the header.
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/redblack.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/ole/ole_internal.h"

namespace {

const uint32_t kSector = 512;
const uint32_t kMini = 64;
const uint32_t kCutoff = 4096;
const uint32_t kPerFat = kSector / 4;

int addPage(Ole_depot *d, uint32_t previous, uint32_t *sector) {
  *sector = Ole_EndOfChain;
  uint32_t n = d->bigLength;
  if (n > 0xFFFFFFF0u) return Ole_Err_StreamTooLarge;
  int err;
  if ((uint64_t)n * 4 % kSector == 0) {
    if (d->fatCount == d->fatRoom) {
      uint32_t room = d->fatRoom < 16 ? 16 : d->fatRoom * 2;
      uint32_t *grown = (uint32_t *)Pal_Mem_realloc(d->fatSectors, (size_t)room * sizeof *grown);
      if (grown == nullptr) return Error_OutOfMemory;
      d->fatSectors = grown;
      d->fatRoom = room;
    }
    err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, n + 1);
    if (err != 0) return err;
    d->big[n].next = Ole_FatSector;
    d->big[n].consumed = 1;
    d->fatSectors[d->fatCount++] = n;
    n++;
  } else {
    err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, n);
    if (err != 0) return err;
  }
  d->big[n].next = Ole_EndOfChain;
  d->big[n].consumed = 1;
  if (previous != Ole_EndOfChain) d->big[previous].next = n;
  *sector = n;
  return 0;
}

int writeBlock(Ole_depot *d, const unsigned char *bytes, uint64_t offset, uint32_t length) {
  while (length > 0) {
    if (d->loanBuffer != nullptr && offset >= d->loanPos && offset + length <= d->loanPos + d->loanUsed) {
      memcpy(d->loanBuffer + (offset - d->loanPos), bytes, length);
      return 0;
    }
    if (d->loanBuffer == nullptr || offset != d->loanPos + d->loanUsed) {
      int err = Ole_writer_commitLoan(d);
      if (err != 0) return err;
      if (offset != d->filePos) {
        err = File_setPos(d->file, offset);
        if (err != 0) return err;
        d->filePos = offset;
      }
    }
    if (d->loanBuffer == nullptr) {
      unsigned char *buffer = nullptr;
      size_t available = 0;
      int err = File_write(d->file, Ole_MaxRead, &buffer, &available);
      if (err != 0) return err;
      if (buffer == nullptr || available == 0) return File_Err_Write;
      d->loanBuffer = buffer;
      d->loanSize = available;
      d->loanPos = d->filePos;
      d->loanUsed = 0;
    }
    size_t n = d->loanSize - d->loanUsed;
    if (n > length) n = length;
    memcpy(d->loanBuffer + d->loanUsed, bytes, n);
    d->loanUsed += n;
    offset += n;
    bytes += n;
    length -= (uint32_t)n;
    if (d->loanUsed == d->loanSize) {
      int err = Ole_writer_commitLoan(d);
      if (err != 0) return err;
    }
  }
  return 0;
}

int writeSector(Ole_depot *d, uint32_t sector, const unsigned char *bytes) {
  return writeBlock(d, bytes, d->sector0 + (uint64_t)sector * kSector, kSector);
}

// Gives an entry at least need big pages, each new one chained after its
// last page.
int ensurePages(Ole_depot *d, Ole_ppsentry *r, uint64_t need) {
  while (r->pageCount < need) {
    if (r->pageCount == r->pagesRoom) {
      uint32_t room = r->pagesRoom < 8 ? 8 : r->pagesRoom * 2;
      uint32_t *grown = (uint32_t *)Pal_Mem_realloc(r->pages, (size_t)room * sizeof *grown);
      if (grown == nullptr) return Error_OutOfMemory;
      r->pages = grown;
      r->pagesRoom = room;
    }
    uint32_t s = 0;
    int err = addPage(d, r->pageCount > 0 ? r->pages[r->pageCount - 1] : Ole_EndOfChain, &s);
    if (err != 0) return err;
    if (r->pageCount == 0) r->start = s;
    r->pages[r->pageCount++] = s;
  }
  return 0;
}

// Writes bytes at a stream offset in big pages, allocating the pages it needs.
int bigWriteBlock(Ole_depot *d, Ole_ppsentry *r, uint32_t offset, const unsigned char *bytes, uint32_t length) {
  uint64_t end = (uint64_t)offset + length;
  int err = ensurePages(d, r, (end + kSector - 1) / kSector);
  if (err != 0) return err;
  uint32_t done = 0;
  while (done < length) {
    uint64_t at = (uint64_t)offset + done;
    uint32_t index = (uint32_t)(at / kSector), inPage = (uint32_t)(at % kSector);
    uint32_t n = kSector - inPage;
    if (n > length - done) n = length - done;
    int err = writeBlock(d, bytes + done, d->sector0 + (uint64_t)r->pages[index] * kSector + inPage, n);
    if (err != 0) return err;
    done += n;
  }
  if (end > r->size) r->size = (uint32_t)end;
  return 0;
}

int createEntry(Ole_docFile *doc, uint32_t parent, const uint16_t *name, uint32_t type,
                const unsigned char *classId, uint32_t *id) {
  *id = Ole_NoLink;
  if (doc == nullptr || doc->depot == nullptr || !doc->depot->writing) return Error_BadArgument;
  uint32_t newId = doc->pps == nullptr ? 0 : doc->newestId + 1;
  if (newId >= Ole_FatSector) return Error_BadArgument;
  if (newId >= doc->byIdCount) {
    uint32_t room = doc->byIdCount < 16 ? 16 : doc->byIdCount * 2;
    Ole_ppsentry **grown = (Ole_ppsentry **)Pal_Mem_realloc(doc->byId, (size_t)room * sizeof *grown);
    if (grown == nullptr) return Error_OutOfMemory;
    for (uint32_t i = doc->byIdCount; i < room; i++) grown[i] = nullptr;
    doc->byId = grown;
    doc->byIdCount = room;
  }
  Ole_ppsentry *r = (Ole_ppsentry *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  if (type == Ole_Type_Stream) {
    r->buffer = (unsigned char *)Pal_Mem_calloc(1, kCutoff);
    if (r->buffer == nullptr) {
      Pal_Mem_free(r);
      return Error_OutOfMemory;
    }
  }
  for (int i = 0; name != nullptr && i < 31 && name[i] != 0; i++) r->name[i] = name[i];
  r->id = newId;
  r->type = type;
  r->parent = newId == 0 ? Ole_NoParent : parent;
  r->start = Ole_EndOfChain;
  r->big = 1;
  r->pageSize = kSector;
  if (classId != nullptr) memcpy(r->classId, classId, 16);
  r->next = doc->pps;
  doc->pps = r;
  doc->byId[newId] = r;
  doc->newestId = newId;
  Ole_ppsentry *p = newId == 0 ? nullptr : Ole_ppschain_get(doc, parent);
  if (p != nullptr) {
    r->nextSibling = p->firstChild;
    p->firstChild = r;
  }
  *id = newId;
  return 0;
}

// A row of the sibling-tree table.
struct Row {
  Ole_ppsentry *entry;
  uint32_t child, left, right;
  int red;
  Row *nextInParent; // rows of one parent, in id order
};

int compareRows(const void *a, const void *b) {
  const Row *x = (const Row *)a, *y = (const Row *)b;
  int c = Ole_comparePpsNames(x->entry->name, y->entry->name);
  if (c != 0) return c;
  // Equal names go to the right: they are added in id order.
  return x->entry->id < y->entry->id ? -1 : x->entry->id > y->entry->id;
}

void keepRow(void *) {}

int buildTrees(Ole_docFile *doc, Row *rows, uint32_t n) {
  Row **heads = (Row **)Pal_Mem_calloc(n, sizeof *heads);
  Row **tails = (Row **)Pal_Mem_calloc(n, sizeof *tails);
  int err = heads == nullptr || tails == nullptr ? Error_OutOfMemory : 0;
  for (uint32_t i = 1; err == 0 && i < n; i++) {
    Row *row = &rows[i];
    if (row->entry == nullptr || row->entry->parent >= n) continue;
    uint32_t p = row->entry->parent;
    if (tails[p] != nullptr) tails[p]->nextInParent = row;
    else heads[p] = row;
    tails[p] = row;
  }
  for (Ole_ppsentry *s = doc->pps; err == 0 && s != nullptr; s = s->next) {
    if (s->type == Ole_Type_Stream || heads[s->id] == nullptr) continue;
    RedBlack *tree = nullptr;
    err = RedBlack_createTree(compareRows, nullptr, keepRow, 0, doc->context, &tree);
    if (err != 0) break;
    for (Row *row = heads[s->id]; err == 0 && row != nullptr; row = row->nextInParent) err = RedBlack_add(tree, row, row);
    if (err == 0) {
      rows[s->id].child = ((Row *)RedBlack_getRoot(tree))->entry->id;
      for (Row *row = heads[s->id]; row != nullptr; row = row->nextInParent) {
        void *left = nullptr, *right = nullptr;
        int red = 0;
        RedBlack_getNodeInfo(tree, row, &red, &left, &right);
        row->left = left != nullptr ? ((Row *)left)->entry->id : Ole_NoLink;
        row->right = right != nullptr ? ((Row *)right)->entry->id : Ole_NoLink;
        row->red = red;
      }
    }
    RedBlack_destroyTree(tree);
  }
  Pal_Mem_free(heads);
  Pal_Mem_free(tails);
  return err;
}

// Places the streams still held in memory in the mini stream, after what
// earlier syncs placed there, and writes the whole mini FAT into its sectors.
int syncMiniStream(Ole_docFile *doc, Ole_writerLayout *l) {
  Ole_depot *d = doc->depot;
  Ole_ppsentry *root = Ole_ppschain_get(doc, 0);
  uint64_t count = 0;
  for (Ole_ppsentry *r = doc->pps; r != nullptr; r = r->next)
    if (r->buffer != nullptr && r->size > 0) count += (r->size - 1) / kMini + 1;
  if (count > 0) {
    uint64_t total = l->miniPages + count;
    if (total * kMini > 0xFFFFFFFFu) return Ole_Err_StreamTooLarge;
    uint32_t bytes = (uint32_t)(((total * 4) + kSector - 1) / kSector * kSector);
    if (bytes > l->miniFatSize) {
      unsigned char *grown = (unsigned char *)Pal_Mem_realloc(l->miniFatBytes, bytes);
      if (grown == nullptr) return Error_OutOfMemory;
      memset(grown + l->miniFatSize, 0xFF, bytes - l->miniFatSize);
      l->miniFatBytes = grown;
      l->miniFatSize = bytes;
    }
    unsigned char *fat = l->miniFatBytes;
    for (Ole_ppsentry *r = doc->pps; r != nullptr; r = r->next) {
      if (r->buffer == nullptr || r->size == 0) continue;
      uint32_t g = l->miniPages;
      int err = bigWriteBlock(d, root, g * kMini, r->buffer, r->size);
      if (err != 0) return err;
      uint32_t pages = (r->size - 1) / kMini + 1;
      r->start = g;
      Pal_Mem_free(r->buffer);
      r->buffer = nullptr;
      for (uint32_t i = 0; i < pages; i++) Ole_io_writeLong(fat + 4 * (g + i), i + 1 < pages ? g + i + 1 : Ole_EndOfChain);
      l->miniPages = g + pages;
    }
    // The mini stream holds whole mini pages (readers check its size).
    if ((uint64_t)root->size < (uint64_t)l->miniPages * kMini) root->size = l->miniPages * kMini;
    int err = bigWriteBlock(d, &l->miniFat, 0, fat, l->miniFatSize);
    if (err != 0) return err;
  }
  if (l->miniPages == 0) {
    d->firstMiniFat = Ole_EndOfChain;
    d->miniFatCount = 0;
  } else {
    d->firstMiniFat = l->miniFat.start;
    d->miniFatCount = l->miniFat.pageCount;
  }
  // Empty streams keep no buffer and no start.
  for (Ole_ppsentry *r = doc->pps; r != nullptr; r = r->next) {
    Pal_Mem_free(r->buffer);
    r->buffer = nullptr;
  }
  return 0;
}

// Writes one directory sector: the next of the directory's sectors, added
// to them when an earlier sync did not make it.
int writeDirectorySector(Ole_depot *d, Ole_writerLayout *l, uint32_t index, const unsigned char *sector) {
  int err = ensurePages(d, &l->directory, (uint64_t)index + 1);
  if (err == 0) err = writeSector(d, l->directory.pages[index], sector);
  if (err == 0) d->firstDirectory = l->directory.start;
  return err;
}

int syncDirectory(Ole_docFile *doc, Ole_writerLayout *l, Row *rows, uint32_t n) {
  Ole_depot *d = doc->depot;
  unsigned char sector[kSector];
  memset(sector, 0, sizeof sector);
  uint32_t written = 0;
  uint32_t slot = 0;
  for (uint32_t i = 0; i < n; i++) {
    unsigned char *e = sector + slot * Ole_EntrySize;
    Row *row = &rows[i];
    Ole_ppsentry *r = row->entry;
    if (r != nullptr) {
      uint32_t units = 0;
      while (units < 32 && r->name[units] != 0) units++;
      for (uint32_t u = 0; u < units; u++) Ole_io_writeWord(e + 2 * u, r->name[u]);
      Ole_io_writeWord(e + 64, (uint16_t)((units + 1) * 2));
      Ole_io_writeChar(e + 66, (uint8_t)r->type);
      Ole_io_writeChar(e + 67, row->red ? 0 : 1);
      Ole_io_writeLong(e + 68, row->left);
      Ole_io_writeLong(e + 72, row->right);
      Ole_io_writeLong(e + 76, row->child);
      memcpy(e + 80, r->classId, 16);
      Ole_io_writeLong(e + 116, r->type == Ole_Type_Storage || r->size == 0 ? Ole_EndOfChain : r->start);
      Ole_io_writeLong(e + 120, r->size);
    } else {
      Ole_io_writeLong(e + 68, Ole_NoLink);
      Ole_io_writeLong(e + 72, Ole_NoLink);
      Ole_io_writeLong(e + 76, Ole_NoLink);
    }
    if (++slot == kSector / Ole_EntrySize) {
      int err = writeDirectorySector(d, l, written++, sector);
      if (err != 0) return err;
      memset(sector, 0, sizeof sector);
      slot = 0;
    }
  }
  if (slot > 0) {
    for (; slot < kSector / Ole_EntrySize; slot++) {
      unsigned char *e = sector + slot * Ole_EntrySize;
      Ole_io_writeLong(e + 68, Ole_NoLink);
      Ole_io_writeLong(e + 72, Ole_NoLink);
      Ole_io_writeLong(e + 76, Ole_NoLink);
    }
    int err = writeDirectorySector(d, l, written, sector);
    if (err != 0) return err;
  }
  return 0;
}

int syncDifatFatHeader(Ole_docFile *doc, Ole_writerLayout *l) {
  Ole_depot *d = doc->depot;
  const uint32_t perDifat = kSector / 4 - 1;
  int err = 0;
  unsigned char sector[kSector];
  // An allocation may add a FAT sector: the count is taken afresh each time.
  while (err == 0 && d->fatCount > 109 && l->difatCount < (d->fatCount - 109 + perDifat - 1) / perDifat) {
    if (l->difatCount == l->difatRoom) {
      uint32_t room = l->difatRoom < 8 ? 8 : l->difatRoom * 2;
      uint32_t *grown = (uint32_t *)Pal_Mem_realloc(l->difat, (size_t)room * sizeof *grown);
      if (grown == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      l->difat = grown;
      l->difatRoom = room;
    }
    uint32_t s = 0;
    err = addPage(d, Ole_EndOfChain, &s);
    if (err != 0) break;
    d->big[s].next = Ole_DifatSector;
    l->difat[l->difatCount++] = s;
  }
  const uint32_t *difat = l->difat;
  const uint32_t difatCount = l->difatCount;
  uint32_t next = 109;
  for (uint32_t i = 0; err == 0 && i < difatCount; i++) {
    for (uint32_t j = 0; j < perDifat; j++, next++)
      Ole_io_writeLong(sector + 4 * j, next < d->fatCount ? d->fatSectors[next] : Ole_Free);
    Ole_io_writeLong(sector + 4 * perDifat, i + 1 < difatCount ? difat[i + 1] : Ole_EndOfChain);
    err = writeSector(d, difat[i], sector);
  }
  for (uint32_t k = 0; err == 0 && k < d->fatCount; k++) {
    for (uint32_t j = 0; j < kPerFat; j++) {
      uint64_t s = (uint64_t)k * kPerFat + j;
      Ole_io_writeLong(sector + 4 * j, s < d->bigLength ? d->big[s].next : Ole_Free);
    }
    err = writeSector(d, d->fatSectors[k], sector);
  }
  if (err == 0) {
    unsigned char header[Ole_HeaderSize];
    memset(header, 0, sizeof header);
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(header, kSignature, 8);
    Ole_io_writeWord(header + 24, 0x3B);
    Ole_io_writeWord(header + 26, 3);
    Ole_io_writeChar(header + 28, 0xFE);
    Ole_io_writeChar(header + 29, 0xFF);
    Ole_io_writeWord(header + 30, 9);
    Ole_io_writeWord(header + 32, 6);
    Ole_io_writeLong(header + 44, d->fatCount);
    Ole_io_writeLong(header + 48, d->firstDirectory);
    Ole_io_writeLong(header + 56, kCutoff);
    Ole_io_writeLong(header + 60, d->firstMiniFat);
    Ole_io_writeLong(header + 64, d->miniFatCount);
    Ole_io_writeLong(header + 68, difatCount > 0 ? difat[0] : Ole_EndOfChain);
    Ole_io_writeLong(header + 72, difatCount);
    for (uint32_t i = 0; i < 109; i++) Ole_io_writeLong(header + 76 + 4 * i, i < d->fatCount ? d->fatSectors[i] : Ole_Free);
    err = writeBlock(d, header, 0, Ole_HeaderSize);
  }
  return err;
}

} // namespace

int Ole_writer_commitLoan(Ole_depot *d) {
  if (d == nullptr || d->loanBuffer == nullptr) return 0;
  int err = File_writeDone(d->file, d->loanUsed);
  d->filePos = d->loanPos + d->loanUsed;
  d->loanBuffer = nullptr;
  d->loanUsed = 0;
  d->loanSize = 0;
  return err;
}

int Ole_comparePpsNames(const uint16_t *a, const uint16_t *b) {
  uint32_t la = 0, lb = 0;
  while (la < 32 && a[la] != 0) la++;
  while (lb < 32 && b[lb] != 0) lb++;
  if (la != lb) return la < lb ? -1 : 1;
  for (uint32_t i = 0; i < la; i++) {
    uint16_t x = a[i], y = b[i];
    if (x == y) continue;
    if (x < 384) x = (uint16_t)Pal_toupper(x);
    if (y < 384) y = (uint16_t)Pal_toupper(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

int Ole_docFile_create(const Url *url, Ole_docFile **docFile, struct Kelda_Context *context) {
  *docFile = nullptr;
  File *file = nullptr;
  uint32_t granted = 0;
  int err = File_open(url, File_Mode_Write | File_Mode_RandomAccess, &file, &granted, context);
  if (err != 0) return err;
  if ((granted & File_Mode_Write) == 0 || (granted & File_Mode_RandomAccess) == 0) {
    err = File_close(file);
    return err != 0 ? err : Ole_Err_Access;
  }
  Ole_docFile *doc = (Ole_docFile *)Pal_Mem_calloc(1, sizeof *doc);
  Ole_depot *d = (Ole_depot *)Pal_Mem_calloc(1, sizeof *d);
  if (doc == nullptr || d == nullptr) {
    Pal_Mem_free(doc);
    Pal_Mem_free(d);
    (void)File_close(file); // nothing written yet: the failure to tell is memory's
    return Error_OutOfMemory;
  }
  doc->file = file;
  doc->ownsFile = 1;
  doc->context = context;
  doc->minorVersion = 0x3B;
  doc->majorVersion = 3;
  doc->depot = d;
  d->file = file;
  d->writing = 1;
  d->randomAccess = 1;
  d->sectorSize = kSector;
  d->miniSectorSize = kMini;
  d->cutoff = kCutoff;
  d->sector0 = Ole_HeaderSize;
  d->sectorCount = 0xFFFFFFFAu;
  d->firstMiniFat = Ole_EndOfChain;
  d->firstDirectory = Ole_EndOfChain;
  d->miniStreamStart = Ole_EndOfChain;
  d->filePos = UINT64_MAX; // unknown until the first seek
  static const uint16_t kRoot[] = {'R', 'o', 'o', 't', ' ', 'E', 'n', 't', 'r', 'y', 0};
  uint32_t id = 0;
  err = createEntry(doc, 0, kRoot, Ole_Type_Root, nullptr, &id);
  if (err != 0) {
    (void)Ole_docFile_close(&doc); // nothing written yet: the failure to tell is err
    return err;
  }
  *docFile = doc;
  return 0;
}

int Ole_entry_createFile(Ole_docFile *docFile, uint32_t parent, const uint16_t *name, uint32_t *id) {
  return createEntry(docFile, parent, name, Ole_Type_Stream, nullptr, id);
}

int Ole_entry_createDirectory(Ole_docFile *docFile, uint32_t parent, const uint16_t *name,
                              const unsigned char *classId, uint32_t *id) {
  return createEntry(docFile, parent, name, Ole_Type_Storage, classId, id);
}

int Ole_stream_createByName(Ole_docFile *docFile, Ole_stream **stream, uint32_t parent, const uint16_t *name) {
  *stream = nullptr;
  uint32_t id = 0;
  int err = Ole_entry_createFile(docFile, parent, name, &id);
  if (err != 0) return err;
  return Ole_stream_open(docFile, stream, id);
}

int Ole_entry_writeClassId(Ole_docFile *docFile, uint32_t id, const unsigned char *classId) {
  Ole_ppsentry *r = Ole_ppschain_get(docFile, id);
  if (r == nullptr) return Ole_Err_NoEntry;
  if (classId != nullptr) memcpy(r->classId, classId, 16);
  return 0;
}

int Ole_stream_writeGeneric(Ole_stream *stream, const void *bytes, uint32_t length) {
  Ole_ppsentry *r = stream->entry;
  Ole_depot *d = stream->docFile->depot;
  if (d == nullptr || !d->writing) return File_Err_WrongMode;
  if ((uint64_t)stream->position + length > 0xFFFFFFFFu) return Ole_Err_StreamTooLarge;
  const unsigned char *in = (const unsigned char *)bytes;
  if (r->buffer != nullptr) {
    uint32_t p = stream->position;
    if (p + length < kCutoff) {
      memcpy(r->buffer + p, in, length);
      stream->position = p + length;
      if (stream->position > r->size) r->size = stream->position;
      return 0;
    }
    uint32_t head = kCutoff - p;
    memcpy(r->buffer + p, in, head);
    int err = bigWriteBlock(d, r, 0, r->buffer, kCutoff);
    if (err != 0) return err;
    Pal_Mem_free(r->buffer);
    r->buffer = nullptr;
    stream->position = kCutoff;
    in += head;
    length -= head;
    if (length == 0) return 0;
  }
  int err = bigWriteBlock(d, r, stream->position, in, length);
  if (err != 0) return err;
  stream->position += length;
  return 0;
}

int Ole_stream_seekX(Ole_stream *stream, int64_t offset, int whence) {
  int64_t target;
  uint32_t size = stream->entry->size;
  int err = Ole_stream_seekTarget(stream, offset, whence, &target);
  if (err != 0) return err;
  if (target < 0) return Ole_Err_SeekBeyondEnd;
  if (target > 0xFFFFFFFFll) return Ole_Err_StreamTooLarge;
  if (target <= (int64_t)size) {
    stream->position = (uint32_t)target;
    return 0;
  }
  stream->position = size;
  static const unsigned char kZeros[512] = {};
  uint64_t missing = (uint64_t)target - size;
  while (missing > 0) {
    uint32_t n = missing > sizeof kZeros ? (uint32_t)sizeof kZeros : (uint32_t)missing;
    err = Ole_stream_writeGeneric(stream, kZeros, n);
    if (err != 0) return err;
    missing -= n;
  }
  return 0;
}

void Ole_writer_freeLayout(Ole_writerLayout *l) {
  if (l == nullptr) return;
  Pal_Mem_free(l->miniFat.pages);
  Pal_Mem_free(l->directory.pages);
  Pal_Mem_free(l->miniFatBytes);
  Pal_Mem_free(l->difat);
  Pal_Mem_free(l);
}

int Ole_docFile_sync(Ole_docFile *docFile) {
  if (docFile == nullptr || docFile->depot == nullptr || !docFile->depot->writing) return 0;
  Ole_depot *d = docFile->depot;
  if (d->layout == nullptr) {
    d->layout = (Ole_writerLayout *)Pal_Mem_calloc(1, sizeof *d->layout);
    if (d->layout == nullptr) return Error_OutOfMemory;
    d->layout->miniFat.start = d->layout->directory.start = Ole_EndOfChain;
  }
  Ole_writerLayout *l = d->layout;
  int err = syncMiniStream(docFile, l);
  if (err != 0) return err;
  uint32_t n = docFile->newestId + 1;
  Row *rows = (Row *)Pal_Mem_calloc(n, sizeof *rows);
  if (rows == nullptr) return Error_OutOfMemory;
  for (uint32_t i = 0; i < n; i++) {
    rows[i].entry = docFile->byId[i];
    rows[i].child = rows[i].left = rows[i].right = Ole_NoLink;
  }
  err = buildTrees(docFile, rows, n);
  if (err == 0) err = syncDirectory(docFile, l, rows, n);
  Pal_Mem_free(rows);
  if (err == 0) err = syncDifatFatHeader(docFile, l);
  return err;
}
