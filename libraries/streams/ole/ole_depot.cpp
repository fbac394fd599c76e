// The depot: the FAT and mini FAT, loaded a table sector at a time when a
// page first needs them, and the page cache. Every sector number taken from
// the file is checked against the sectors the file holds before it is used
// as an index or an offset.
#include <string.h>

#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/streams/ole/ole_internal.h"

namespace {

// Pages are tracked in two growing tables, one for whole sectors and one for mini sectors, whose
// entries hold the next link, any cached bytes and a mark for sectors already used up. A request
// first has the FAT or mini FAT sector describing its page extracted, then takes the link or the
// bytes from the entry. Mini pages are cut out of big pages found along the mini stream's chain,
// so the small path rests on the big one. Ole_depot_setLittlePageDepot has to run before mini
// pages can be read, since their bound is 0 until then. Sector buffers come from one reusable
// spare or from the heap.
const uint32_t kMaxSector = 0xFFFFFFFAu; // the highest real sector number

uint32_t load32(const unsigned char *p, int bigEndian) {
  if (bigEndian) return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
  return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// Keeps a sector number together with its place in the list, so that the place survives sorting by
// sector.
struct Placed {
  uint32_t sector;
  uint32_t index;
};

int bySectorThenIndex(const void *a, const void *b) {
  const Placed *x = (const Placed *)a, *y = (const Placed *)b;
  if (x->sector != y->sector) return x->sector < y->sector ? -1 : 1;
  // Equal sectors are ordered by index, so within a run of duplicates every entry after the first
  // is a later meeting of that sector.
  return x->index < y->index ? -1 : x->index > y->index;
}

// The length of the longest prefix of the list in which no sector appears
// twice: the index of the first sector met again (count when none).
int firstRepeat(const uint32_t *sectors, uint32_t count, uint32_t *prefix) {
  *prefix = count;
  if (count < 2) return 0;
  Placed *copy = (Placed *)Pal_Mem_malloc((size_t)count * sizeof *copy);
  if (copy == nullptr) return Error_OutOfMemory;
  for (uint32_t i = 0; i < count; i++) copy[i] = Placed{sectors[i], i};
  Pal_qsort(copy, count, sizeof *copy, bySectorThenIndex);
  // For 5, 9, 7, 9, 5 the sorted neighbours show repeats at indexes 4 (sector 5) and 3 (sector 9);
  // the smaller one, 3, leaves the prefix 5, 9, 7.
  for (uint32_t i = 1; i < count; i++)
    if (copy[i].sector == copy[i - 1].sector && copy[i].index < *prefix) *prefix = copy[i].index;
  Pal_Mem_free(copy);
  return 0;
}

// 1 when a sector appears twice in the list (a loop), 0 when not, -1 when
// memory ran out.
int hasRepeat(const uint32_t *sectors, uint32_t count) {
  uint32_t prefix = 0;
  if (firstRepeat(sectors, count, &prefix) != 0) return -1;
  return prefix < count;
}

// The spare is only marked idle, as it belongs to the depot until destruction. Buffers from
// newPage must come back through here: freeing the spare directly would leave d->spare dangling.
void freePage(Ole_depot *d, unsigned char *page) {
  if (page == nullptr) return;
  if (page == d->spare) d->spareInUse = 0;
  else Pal_Mem_free(page);
}

// Hands out the spare while it is idle, which saves a heap call in the usual read and release
// cycle. The contents are not cleared.
unsigned char *newPage(Ole_depot *d) {
  if (!d->spareInUse && d->spare != nullptr) {
    d->spareInUse = 1;
    return d->spare;
  }
  return (unsigned char *)Pal_Mem_malloc(d->sectorSize);
}

// Reads up to length bytes through the file system's callback.
int readBytes(File *file, void *buffer, uint32_t length, uint32_t *count) {
  size_t n = 0;
  int err = Ole_fs_read(file, buffer, length, &n);
  *count = (uint32_t)n;
  return err;
}

// Reads sector s of the file into buffer. A forward-only file is read
// strictly forwards: the pages between the position and s are read into
// their table entries' cached pages on the way.
int readSector(Ole_depot *d, uint32_t s, unsigned char *buffer, uint32_t *got) {
  *got = 0;
  // The product needs 64 bits: sector 8388608 of 512 bytes already starts 4 GiB behind the header.
  uint64_t offset = d->sector0 + (uint64_t)s * d->sectorSize;
  int err;
  if (d->randomAccess) {
    err = Ole_fs_seek(d->file, (int64_t)offset, 0);
    if (err != 0) return err;
    return readBytes(d->file, buffer, d->sectorSize, got);
  }
  // Sectors passed on the way have to be kept in the big table, so a forward-only read cannot
  // start without one.
  if (d->big == nullptr) return Ole_Err_NoPageTable;
  uint64_t pos = 0;
  err = Ole_fs_tell(d->file, &pos);
  if (err != 0) return err;
  if (pos < d->sector0) return Ole_Err_Backwards;
  // A position inside a sector is first moved to the next boundary. At 1300 with the sectors
  // starting at 512, 788 % 512 = 276 bytes are behind, 236 are skipped, and the position 1536 is
  // sector 2.
  uint64_t into = (pos - d->sector0) % d->sectorSize;
  if (into != 0) {
    uint32_t skip = (uint32_t)(d->sectorSize - into);
    Debug_printf("OLE: Potential leak of %u bytes\n", skip);
    unsigned char *scratch = (unsigned char *)Pal_Mem_malloc(skip);
    if (scratch == nullptr) return Error_OutOfMemory;
    uint32_t n = 0;
    err = readBytes(d->file, scratch, skip, &n);
    Pal_Mem_free(scratch);
    if (err != 0) return err == Ole_Err_ShortRead ? Ole_Err_ShortPage : err;
    pos += skip;
  }
  uint64_t p = (pos - d->sector0) / d->sectorSize;
  // Sector p is the next one the file can deliver. Anything lower has gone by, and s equal to p
  // needs no skipping.
  if (s < p) return Ole_Err_Backwards;
  if (s > 0) {
    // The table must reach s - 1 before the loop, which indexes it for each sector passed. Sector
    // 0 has none before it.
    err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, s - 1);
    if (err != 0) return err;
  }
  for (uint64_t q = p; q < s; q++) {
    unsigned char *page = (unsigned char *)Pal_Mem_malloc(d->sectorSize);
    if (page == nullptr) return Error_OutOfMemory;
    uint32_t n = 0;
    err = readBytes(d->file, page, d->sectorSize, &n);
    if (err != 0) {
      Pal_Mem_free(page);
      return err == Ole_Err_ShortRead ? Ole_Err_ShortPage : err;
    }
    Ole_page *e = &d->big[q];
    // The file cannot return to this sector, so its bytes are kept for a later request, unless the
    // entry already has a page or has been used up.
    if (e->page == nullptr && !e->consumed) e->page = page;
    else Pal_Mem_free(page);
  }
  return readBytes(d->file, buffer, d->sectorSize, got);
}

// Extracts table sector number k (sector s of the file) into a page table:
// entry j becomes the next of page k * E + j, for pages below bound.
int extractTable(Ole_depot *d, uint32_t s, uint32_t k, Ole_page **table, uint32_t *length,
                 uint32_t *room, uint32_t bound) {
  // Table sector numbers come from the file too, so s is bounded before it can grow or index the
  // table.
  if (s >= d->sectorCount) return Ole_Err_BadSector;
  int err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, s);
  if (err != 0) return err;
  // The mark is set once the entries have been copied, so asking for the same table sector again
  // ends here without reading.
  if (d->big[s].consumed) return 0;
  // A forward-only read may have cached this sector while passing it; then nothing is read.
  unsigned char *bytes = d->big[s].page;
  if (bytes == nullptr) {
    bytes = newPage(d);
    if (bytes == nullptr) return Error_OutOfMemory;
    uint32_t got = 0;
    err = readSector(d, s, bytes, &got);
    if (err == 0 && got < d->sectorSize) err = Ole_Err_ShortPage;
    if (err != 0) {
      freePage(d, bytes);
      return err == Ole_Err_ShortRead ? Ole_Err_ShortPage : err;
    }
  }
  const uint32_t perSector = d->sectorSize / 4;
  // With 512-byte sectors a table sector holds 128 entries, so entry 5 of table sector 1 describes
  // page 128 + 5 = 133.
  uint64_t first = (uint64_t)k * perSector;
  for (uint32_t j = 0; j < perSector; j++) {
    uint32_t value = load32(bytes + 4 * j, d->bigEndian);
    uint64_t index = first + j;
    // Skipped entries keep the Ole_FatSector that growTable gives them, which lookups report as
    // unallocated. The bound keeps entries for pages beyond it from growing the table.
    if (value == Ole_Free || value == Ole_FatSector || index >= bound) continue;
    err = Ole_depot_growTable(table, length, room, (uint32_t)index);
    if (err != 0) break;
    (*table)[index].next = value;
  }
  // The table may have grown: look the entry up again.
  freePage(d, bytes);
  d->big[s].page = nullptr;
  if (err != 0) return err;
  // Set only after full success, so after a failure a later call tries the extraction again.
  d->big[s].consumed = 1;
  return 0;
}

// Makes entry n of the big table usable: after 0 is returned, n lies inside the table and its next
// link is known.
int ensureBig(Ole_depot *d, uint32_t n) {
  if (n >= Ole_FatSector || n >= d->sectorCount) return Ole_Err_BadSector;
  // While writing, links are taken from the table in memory, with no FAT sector to fetch.
  if (d->writing) return n < d->bigLength ? 0 : Ole_Err_Unallocated;
  const uint32_t perSector = d->sectorSize / 4;
  // Page 300 with 128 entries per sector is described by FAT sector 2, whose place in the file is
  // fatSectors[2].
  uint32_t k = n / perSector;
  if (k >= d->fatCount) return Ole_Err_Unallocated;
  int err = extractTable(d, d->fatSectors[k], k, &d->big, &d->bigLength, &d->bigRoom, d->sectorCount);
  if (err != 0) return err;
  // Ole_FatSector as the link covers an entry that was never filled, a free page and a FAT sector
  // alike; none of them may be followed.
  if (n >= d->bigLength || d->big[n].next == Ole_FatSector) return Ole_Err_Unallocated;
  return 0;
}

// The mini counterpart of ensureBig. The mini FAT has no sector list in the header, only a chain
// through the big table, which must be walked first.
int ensureLittle(Ole_depot *d, uint32_t m) {
  if (m >= Ole_FatSector) return Ole_Err_BadSector;
  if (d->firstMiniFat == Ole_EndOfChain) return Ole_Err_NoMiniFat;
  if (m >= d->littleBound) return Ole_Err_Unallocated;
  int err = 0;
  // A damaged mini FAT chain keeps the sectors before the damage: the
  // little pages they describe stay readable.
  if (!d->miniFat.resolved) {
    // UINT32_MAX asks for the chain up to its end marker. The result counts as resolved even when
    // damage cut it, so the walk happens once and miniFatStop remembers why it ended.
    err = Ole_depot_walkChain(d, d->firstMiniFat, UINT32_MAX, 1, Ole_Err_BadSector, &d->miniFat, &d->miniFatStop);
    if (err != 0) return err;
  }
  const uint32_t perSector = d->sectorSize / 4;
  uint32_t k = m / perSector;
  // A page behind the readable part reports the damage that cut the chain; without damage it is
  // simply not in the mini FAT.
  if (k >= d->miniFat.count) return d->miniFatStop != 0 ? d->miniFatStop : Ole_Err_Unallocated;
  // Page 200 lies in mini FAT sector 1, so sectors 0 and 1 are extracted. Those done before return
  // at once through their consumed mark.
  for (uint32_t i = 0; i <= k; i++) {
    err = extractTable(d, d->miniFat.sectors[i], i, &d->little, &d->littleLength, &d->littleRoom,
                       d->littleBound);
    if (err != 0) return err;
  }
  if (m >= d->littleLength || d->little[m].next == Ole_FatSector) return Ole_Err_Unallocated;
  return 0;
}

} // namespace

uint32_t Ole_depot_word(const Ole_depot *depot, const unsigned char *bytes, uint32_t i) {
  return load32(bytes + 4 * i, depot->bigEndian);
}

// Makes index valid. The first *length entries are initialised and *room entries are allocated. A
// call may move the table, so a pointer to an entry must not be held across it.
int Ole_depot_growTable(Ole_page **table, uint32_t *length, uint32_t *room, uint32_t index) {
  if (index < *length) return 0;
  if (index >= *room) {
    // Doubling keeps repeated growth cheap, and the 64-bit sum cannot wrap. From a room of 64,
    // index 64 gives 128, while index 200 gives 201 because doubling is not enough.
    uint64_t want = (uint64_t)*room * 2;
    if (want < 64) want = 64;
    if (want < (uint64_t)index + 1) want = (uint64_t)index + 1;
    if (want > (uint64_t)kMaxSector + 1) want = (uint64_t)kMaxSector + 1;
    if (index >= want) return Ole_Err_BadSector;
    Ole_page *grown = (Ole_page *)Pal_Mem_realloc(*table, (size_t)want * sizeof **table);
    // A failed realloc leaves the old block alive, and the table, length and room still describe
    // it.
    if (grown == nullptr) return Error_OutOfMemory;
    *table = grown;
    *room = (uint32_t)want;
  }
  // New entries, including those in a gap before index, start without a page and with the link
  // that lookups treat as unallocated.
  for (uint32_t i = *length; i <= index; i++) {
    (*table)[i].next = Ole_FatSector;
    (*table)[i].consumed = 0;
    (*table)[i].page = nullptr;
  }
  *length = index + 1;
  return 0;
}

int Ole_depot_walkChain(Ole_depot *d, uint32_t start, uint32_t count, int big, int failCode, Ole_chain *chain,
                        int *stop) {
  *stop = 0;
  // The same walk serves both tables; the bound is the number of sectors or of mini pages that can
  // exist.
  const uint32_t bound = big ? d->sectorCount : d->littleBound;
  const bool open = count == UINT32_MAX; // length unknown: to the end of the chain
  // A chain of more sectors than the file holds loops: the walk never needs
  // more than bound of them to find where.
  const uint32_t limit = open || count > bound ? bound : count;
  // An open chain starts with 16 places and grows, so a short chain in a large file stays a small
  // block. A known count gets its full room at once.
  uint32_t room = open && limit > 16 ? 16 : limit;
  uint32_t *sectors = nullptr;
  if (room > 0) {
    sectors = (uint32_t *)Pal_Mem_malloc((size_t)room * sizeof *sectors);
    if (sectors == nullptr) return Error_OutOfMemory;
  }
  uint32_t n = 0;
  uint32_t s = start;
  int err = 0;
  while (n < limit) {
    if (open && s == Ole_EndOfChain) break;
    // With a known count this also catches an end marker that comes too early, as the marker
    // values lie above every bound.
    if (s >= bound) {
      *stop = failCode;
      break;
    }
    // The room doubles, but not beyond limit, which is as many sectors as the loop can store.
    if (n == room) {
      uint32_t more = room * 2 < limit ? room * 2 : limit;
      uint32_t *grown = (uint32_t *)Pal_Mem_realloc(sectors, (size_t)more * sizeof *sectors);
      if (grown == nullptr) {
        err = Error_OutOfMemory;
        break;
      }
      sectors = grown;
      room = more;
    }
    sectors[n++] = s;
    // With a known count the link of the last sector is not read, so whatever follows it cannot
    // fail the walk.
    if (!open && n == count) break;
    err = big ? Ole_depot_readBigPageNext(d, &s) : Ole_depot_readLittlePageNext(d, &s);
    if (err != 0) {
      // Damage and lack of memory part here. A bad link goes to *stop and the sectors found so far
      // are kept, including the one whose link failed; lack of memory stays in err and discards
      // the list.
      if (err != Error_OutOfMemory) *stop = err;
      if (*stop != 0) err = 0;
      break;
    }
  }
  // Out of room before the end: an open chain that has not ended after as
  // many sectors as the file holds, or a chain longer than the file.
  if (err == 0 && *stop == 0 && n == limit && (open ? s != Ole_EndOfChain : n < count)) *stop = failCode;
  // Loops are found after the walk. The chain 4, 7, 5, 7, 5 and so on runs to the limit, its first
  // repeat is at index 3, and 4, 7, 5 remain with failCode as the stop.
  if (err == 0) {
    uint32_t keep = 0;
    err = firstRepeat(sectors, n, &keep);
    if (err == 0 && keep < n) {
      n = keep;
      *stop = failCode;
    }
  }
  // The caller's chain has not been touched up to here, so it survives a failure unchanged.
  if (err != 0) {
    Pal_Mem_free(sectors);
    return err;
  }
  Pal_Mem_free(chain->sectors);
  chain->sectors = sectors;
  chain->count = n;
  // Resolved means walked, not complete: callers have to look at *stop and at the count as well.
  chain->resolved = 1;
  return 0;
}

// The strict form of the walk: a chain that stops early is an error here, and *chain is replaced
// only by a complete list.
int Ole_depot_resolveChain(Ole_depot *d, uint32_t start, uint32_t count, int big, int failCode,
                           Ole_chain *chain) {
  const uint32_t bound = big ? d->sectorCount : d->littleBound;
  // A count above the bound cannot be met without a repeat, so it fails before anything is
  // allocated.
  if (count != UINT32_MAX && count > bound) return failCode;
  Ole_chain walked = {};
  int stop = 0;
  int err = Ole_depot_walkChain(d, start, count, big, failCode, &walked, &stop);
  if (err == 0 && stop != 0) err = stop;
  if (err != 0) {
    Pal_Mem_free(walked.sectors);
    return err;
  }
  Pal_Mem_free(chain->sectors);
  *chain = walked;
  return 0;
}

int Ole_depot_create(Ole_docFile *docFile, const unsigned char *header, Ole_depot **out) {
  *out = nullptr;
  const int be = docFile->bigEndian;
  Ole_depot *d = (Ole_depot *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->file = docFile->file;
  d->bigEndian = be;
  // Each shift is a two-byte field whose low byte holds the value: the second byte in a big-endian
  // file, the first otherwise.
  d->sectorSize = 1u << (header[be ? 31 : 30] & 0xFF);
  d->miniSectorSize = 1u << (header[be ? 33 : 32] & 0xFF);
  d->cutoff = load32(header + 56, be);
  d->firstMiniFat = load32(header + 60, be);
  d->firstDirectory = load32(header + 48, be);
  d->sector0 = Ole_HeaderSize;
  d->miniStreamStart = Ole_EndOfChain;
  // These locals stand before the first goto because C++ does not allow a jump past an initialised
  // variable in the same scope.
  int err = 0;
  uint64_t length = 0;
  uint32_t fatCount = load32(header + 44, be);
  uint32_t difatCount = load32(header + 72, be);
  uint32_t firstDifat = load32(header + 68, be);
  uint64_t pos = 0;
  d->spare = (unsigned char *)Pal_Mem_malloc(d->sectorSize);
  if (d->spare == nullptr) {
    err = Error_OutOfMemory;
    goto fail;
  }
  err = Ole_fs_randomAccess(d->file, &d->randomAccess);
  if (err != 0) goto fail;
  // The sectors the file holds bound every sector number; a file whose
  // length is unknown is bounded by the format alone.
  if (Ole_fs_length(d->file, &length) == 0) {
    // Rounded up, so a cut last sector counts: 1600 bytes give (1088 + 511) / 512 = 3 sectors, the
    // last holding 64 bytes.
    uint64_t n = length > Ole_HeaderSize ? (length - Ole_HeaderSize + d->sectorSize - 1) / d->sectorSize : 0;
    d->sectorCount = n > kMaxSector ? kMaxSector : (uint32_t)n;
  } else {
    d->sectorCount = kMaxSector;
  }
  err = Ole_fs_tell(d->file, &pos);
  if (err != 0) goto fail;
  if (pos != Ole_HeaderSize) {
    err = Ole_Err_HeaderPosition;
    goto fail;
  }
  // The count sizes the allocation below, so a value larger than the file could hold is refused
  // first.
  if (fatCount > d->sectorCount) {
    err = Ole_Err_BadSector;
    goto fail;
  }
  // At least one element is requested, so that a null result can only mean lack of memory.
  d->fatSectors = (uint32_t *)Pal_Mem_malloc((size_t)(fatCount > 0 ? fatCount : 1) * sizeof(uint32_t));
  if (d->fatSectors == nullptr) {
    err = Error_OutOfMemory;
    goto fail;
  }
  d->fatRoom = fatCount;
  // The header has room for 109 FAT sector numbers: they start at byte 76, and 76 + 4 * 109 = 512.
  for (uint32_t i = 0; i < 109 && i < fatCount; i++) d->fatSectors[d->fatCount++] = load32(header + 76 + 4 * i, be);
  if (fatCount > 109) {
    if (difatCount == 0) {
      err = Ole_Err_NoDifat;
      goto fail;
    }
    // difatCount sizes the list of visited sectors, so it is bounded before that is allocated.
    if (firstDifat >= Ole_DifatSector || difatCount > d->sectorCount) {
      err = Ole_Err_BadDifat;
      goto fail;
    }
    // The DIFAT sectors are read by offset before any page, which a forward-only file cannot do.
    if (!d->randomAccess) {
      err = Ole_Err_NoPageTable;
      goto fail;
    }
    unsigned char *bytes = (unsigned char *)Pal_Mem_malloc(d->sectorSize);
    uint32_t *seen = (uint32_t *)Pal_Mem_malloc((size_t)difatCount * sizeof *seen);
    if (bytes == nullptr || seen == nullptr) err = Error_OutOfMemory;
    // The last word of a DIFAT sector links to the next, leaving 127 numbers. For 300 FAT sectors,
    // 109 come from the header, 127 from the first DIFAT sector and 64 from the second.
    const uint32_t perSector = d->sectorSize / 4 - 1;
    uint32_t s = firstDifat;
    for (uint32_t i = 0; err == 0 && i < difatCount; i++) {
      if (s >= Ole_DifatSector) err = Ole_Err_BadDifat;
      else if (s >= d->sectorCount) err = Ole_Err_BadSector;
      if (err != 0) break;
      seen[i] = s;
      err = Ole_io_readBlock(d->file, bytes, d->sector0 + (uint64_t)s * d->sectorSize, d->sectorSize);
      if (err != 0) break;
      for (uint32_t j = 0; j < perSector && d->fatCount < fatCount; j++)
        d->fatSectors[d->fatCount++] = load32(bytes + 4 * j, be);
      s = load32(bytes + 4 * perSector, be);
    }
    // After the declared number of sectors the link has to be a marker; a real sector number means
    // the chain is longer than the header says.
    if (err == 0 && s < Ole_DifatSector) err = Ole_Err_BadDifat;
    if (err == 0) {
      // The visited list is filled completely only when the loop ended without an error, hence the
      // test of err before it is searched.
      int repeat = hasRepeat(seen, difatCount);
      if (repeat < 0) err = Error_OutOfMemory;
      else if (repeat) err = Ole_Err_BadDifat;
    }
    if (err == 0 && d->fatCount < fatCount) err = Ole_Err_BadDifat;
    Pal_Mem_free(bytes);
    Pal_Mem_free(seen);
    if (err != 0) goto fail;
  }
  for (uint32_t k = 0; k < d->fatCount; k++) {
    uint32_t s = d->fatSectors[k];
    // ensureBig passes these numbers on later. Checking them all now makes a bad one fail the open
    // instead of some later read.
    if (s >= Ole_FatSector || s >= d->sectorCount) {
      err = Ole_Err_BadSector;
      goto fail;
    }
    err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, s);
    if (err != 0) goto fail;
  }
  // The mini FAT may be absent, shown by Ole_EndOfChain, but the directory has to start at a real
  // sector.
  if (d->firstMiniFat == Ole_Free || d->firstMiniFat == Ole_FatSector ||
      (d->firstMiniFat != Ole_EndOfChain && d->firstMiniFat >= d->sectorCount) ||
      d->firstDirectory >= Ole_FatSector || d->firstDirectory >= d->sectorCount) {
    err = Ole_Err_BadSector;
    goto fail;
  }
  if (d->firstMiniFat != Ole_EndOfChain) {
    err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, d->firstMiniFat);
    if (err != 0) goto fail;
  }
  err = Ole_depot_growTable(&d->big, &d->bigLength, &d->bigRoom, d->firstDirectory);
  if (err != 0) goto fail;
  *out = d;
  return 0;

fail:
  // calloc left everything not yet built at zero or null, so destroying works from any of the
  // jumps above.
  Ole_depot_destroy(d);
  return err;
}

void Ole_depot_destroy(Ole_depot *d) {
  if (d == nullptr) return;
  // An entry may hold the spare, which is freed once on its own below. Mini pages have their own
  // heap blocks and need no such test.
  for (uint32_t i = 0; i < d->bigLength; i++)
    if (d->big[i].page != d->spare) Pal_Mem_free(d->big[i].page);
  for (uint32_t i = 0; i < d->littleLength; i++) Pal_Mem_free(d->little[i].page);
  Pal_Mem_free(d->big);
  Pal_Mem_free(d->little);
  Pal_Mem_free(d->spare);
  Pal_Mem_free(d->fatSectors);
  Pal_Mem_free(d->miniStream.sectors);
  Pal_Mem_free(d->miniFat.sectors);
  Ole_writer_freeLayout(d->layout);
  Pal_Mem_free(d);
}

void Ole_depot_setLittlePageDepot(Ole_depot *d, uint32_t miniStreamStart, uint32_t size) {
  d->miniStreamStart = miniStreamStart;
  d->miniStreamSize = size;
  // A size of 130 bytes needs (130 + 63) / 64 = 3 mini pages.
  uint64_t pages = ((uint64_t)size + d->miniSectorSize - 1) / d->miniSectorSize;
  // The size comes from the file, so it is limited to what the sectors can contain: 8 mini pages
  // for each 512-byte sector.
  uint64_t most = (uint64_t)d->sectorCount * (d->sectorSize / d->miniSectorSize);
  if (pages > most) pages = most;
  d->littleBound = (uint32_t)(pages > kMaxSector ? kMaxSector : pages);
}

// Replaces the sector number by its successor, which may be a marker such as Ole_EndOfChain. On
// failure the number is unchanged.
int Ole_depot_readBigPageNext(Ole_depot *d, uint32_t *sector) {
  int err = ensureBig(d, *sector);
  if (err != 0) return err;
  *sector = d->big[*sector].next;
  return 0;
}

int Ole_depot_readLittlePageNext(Ole_depot *d, uint32_t *page) {
  int err = ensureLittle(d, *page);
  if (err != 0) return err;
  *page = d->little[*page].next;
  return 0;
}

// On success the caller holds a page that it gives back through Ole_depot_releaseBigPage and does
// not free, as the table may own it.
int Ole_depot_readBigPage(Ole_depot *d, uint32_t s, unsigned char **page, uint32_t *length) {
  *page = nullptr;
  if (length != nullptr) *length = 0;
  int err = ensureBig(d, s);
  if (err != 0) return err;
  // The bytes of this sector have already been turned into table links or mini pages, and it is
  // not offered as data again.
  if (d->big[s].consumed) return Ole_Err_Consumed;
  if (d->big[s].page != nullptr) {
    *page = d->big[s].page;
    if (length != nullptr) *length = d->sectorSize;
    return 0;
  }
  unsigned char *bytes = newPage(d);
  if (bytes == nullptr) return Error_OutOfMemory;
  uint32_t got = 0;
  err = readSector(d, s, bytes, &got);
  // A short read is judged by the bytes that arrived instead of by its code.
  if (err == Ole_Err_ShortRead) err = 0;
  if (err == 0 && got < d->sectorSize) {
    // A partial page is acceptable only to a caller that passed length and so can learn how much
    // is valid. No bytes at all is an error for everyone.
    if (length == nullptr || got == 0) err = Ole_Err_ShortPage;
    else {
      *page = bytes; // a short last page, not cached
      *length = got;
      return 0;
    }
  }
  if (err != 0) {
    freePage(d, bytes);
    return err;
  }
  d->big[s].page = bytes;
  *page = bytes;
  if (length != nullptr) *length = d->sectorSize;
  return 0;
}

int Ole_depot_releaseBigPage(Ole_depot *d, uint32_t s, unsigned char **page) {
  if (s >= d->bigLength) return Ole_Err_Unallocated;
  int err = ensureBig(d, s);
  if (err != 0) return err;
  Ole_page *e = &d->big[s];
  // A page held by the entry must be the very one handed back. An entry without a page means the
  // caller has an uncached short page, which is freed below.
  if (e->page != nullptr) {
    if (*page != e->page) return Ole_Err_WrongPage;
    // A writer's page is dropped at once and a random-access reader keeps one. A forward-only file
    // matches neither branch and keeps its pages, since it could not read them again.
    if (d->randomAccess && d->writing) {
      freePage(d, e->page);
      e->page = nullptr;
    } else if (d->randomAccess) {
      // The page stays for the next read; the one kept before goes.
      uint32_t before = d->kept;
      // kept holds the sector number plus 1, so that 0 can mean none: sector 0 is stored as 1. The
      // page test is needed because that sector may have been split or extracted since, which
      // clears its page.
      if (before != 0 && before - 1 != s && before - 1 < d->bigLength && d->big[before - 1].page != nullptr) {
        freePage(d, d->big[before - 1].page);
        d->big[before - 1].page = nullptr;
      }
      d->kept = s + 1;
    }
  } else {
    freePage(d, *page);
  }
  *page = nullptr;
  return 0;
}

// Mini pages stay in the little table until the depot is destroyed, so the returned pointer is not
// the caller's to free.
int Ole_depot_readLittlePage(Ole_depot *d, uint32_t m, unsigned char **data, uint32_t *length) {
  *data = nullptr;
  if (length != nullptr) *length = 0;
  int err = ensureLittle(d, m);
  if (err != 0) return err;
  if (d->little[m].page == nullptr) {
    if (d->miniStreamStart >= Ole_FatSector) return Ole_Err_MiniChain;
    // The mini stream's chain may be shorter than its size: the little pages
    // it holds stay readable.
    if (!d->miniStream.resolved) {
      // The number of sectors follows from the size, rounded up: 1000 bytes need 2. Given this
      // count, the walk does not look for an end marker.
      uint64_t count = ((uint64_t)d->miniStreamSize + d->sectorSize - 1) / d->sectorSize;
      err = Ole_depot_walkChain(d, d->miniStreamStart, (uint32_t)count, 1, Ole_Err_MiniChain, &d->miniStream,
                                &d->miniStreamStop);
      if (err != 0) return err;
    }
    // With 8 mini pages to a sector, page 19 is in the mini stream's sector 2, which covers pages
    // 16 to 23, at byte 3 * 64 = 192.
    const uint32_t ratio = d->sectorSize / d->miniSectorSize;
    uint32_t index = m / ratio;
    if (index >= d->miniStream.count) return d->miniStreamStop != 0 ? d->miniStreamStop : Ole_Err_MiniChain;
    uint32_t s = d->miniStream.sectors[index];
    unsigned char *bytes = nullptr;
    // Passing no length makes a sector cut by the end of the file an error, because the split
    // below copies all of it.
    err = Ole_depot_readBigPage(d, s, &bytes, nullptr);
    if (err != 0) return err;
    uint32_t last = index * ratio + ratio - 1;
    // The table must reach the sector's last mini page before the loop takes entry pointers, even
    // when that page lies beyond the mini stream's size.
    err = Ole_depot_growTable(&d->little, &d->littleLength, &d->littleRoom, last);
    // All the mini pages are copied at once, since the sector is marked consumed afterwards and
    // could not supply the others later.
    for (uint32_t i = 0; err == 0 && i < ratio; i++) {
      Ole_page *e = &d->little[index * ratio + i];
      // Pages copied by an earlier attempt that ran out of memory stay, as callers may hold
      // pointers to them.
      if (e->page != nullptr) continue;
      e->page = (unsigned char *)Pal_Mem_malloc(d->miniSectorSize);
      if (e->page == nullptr) err = Error_OutOfMemory;
      else memcpy(e->page, bytes + i * d->miniSectorSize, d->miniSectorSize);
    }
    // The big page is split whatever happened: drop it from the cache.
    freePage(d, bytes);
    d->big[s].page = nullptr;
    if (err != 0) return err;
    // Only a complete split uses the sector up; after a failure it can be read and split again.
    d->big[s].consumed = 1;
  }
  *data = d->little[m].page;
  if (length != nullptr) *length = d->miniSectorSize;
  return 0;
}

// Checks the pointer and clears it, but frees nothing, so the next read of the same mini page
// finds it in the table.
int Ole_depot_releaseLittlePage(Ole_depot *d, uint32_t m, unsigned char **data) {
  if (m >= d->littleLength) return Ole_Err_Unallocated;
  int err = ensureLittle(d, m);
  if (err != 0) return err;
  if (d->little[m].page != nullptr && *data != d->little[m].page) return Ole_Err_WrongPage;
  *data = nullptr;
  return 0;
}
