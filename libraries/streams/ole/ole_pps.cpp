// The directory: read at open into the list of entries. The walk follows
// each storage's sibling tree in order with an explicit stack, marks every
// entry it takes so that an entry linked twice is taken once, and lists the
// root as no one's child.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/streams/ole/ole_internal.h"

namespace {

uint16_t load16(const unsigned char *p, int be) {
  return be ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[1] << 8 | p[0]);
}
uint32_t load32(const unsigned char *p, int be) {
  if (be) return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
  return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

struct Frame {
  uint32_t id;
  uint32_t parent;
  uint32_t state;
};

int byIdOrder(const void *a, const void *b) {
  uint32_t x = (*(Ole_ppsentry *const *)a)->id, y = (*(Ole_ppsentry *const *)b)->id;
  return x < y ? -1 : x > y;
}

int readDirectory(Ole_docFile *doc, unsigned char **out, uint32_t *entries) {
  *out = nullptr;
  *entries = 0;
  Ole_depot *d = doc->depot;
  if (d->firstDirectory >= Ole_FatSector) return Ole_Err_NoDirectory;
  Ole_chain chain = {};
  int err = Ole_depot_resolveChain(d, d->firstDirectory, UINT32_MAX, 1, Ole_Err_NoDirectory, &chain);
  if (err != 0) return err;
  unsigned char *bytes = nullptr;
  if (chain.count > 0) {
    bytes = (unsigned char *)Pal_Mem_malloc((size_t)chain.count * d->sectorSize);
    if (bytes == nullptr) err = Error_OutOfMemory;
  }
  for (uint32_t i = 0; err == 0 && i < chain.count; i++) {
    unsigned char *page = nullptr;
    err = Ole_depot_readBigPage(d, chain.sectors[i], &page, nullptr);
    if (err != 0) break;
    memcpy(bytes + (size_t)i * d->sectorSize, page, d->sectorSize);
    err = Ole_depot_releaseBigPage(d, chain.sectors[i], &page);
  }
  uint32_t count = chain.count;
  Pal_Mem_free(chain.sectors);
  if (err != 0) {
    Pal_Mem_free(bytes);
    return err;
  }
  *out = bytes;
  *entries = (uint32_t)((uint64_t)count * d->sectorSize / Ole_EntrySize);
  return 0;
}

int makeRecord(Ole_docFile *doc, const unsigned char *e, uint32_t id, uint32_t parent) {
  Ole_depot *d = doc->depot;
  const int be = doc->bigEndian;
  Ole_ppsentry *r = (Ole_ppsentry *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return Error_OutOfMemory;
  for (int i = 0; i < 32; i++) {
    uint16_t unit = load16(e + 2 * i, be);
    if (unit == 0) break;
    r->name[i] = unit;
  }
  r->id = id;
  r->type = e[66];
  r->parent = id == 0 ? Ole_NoParent : parent;
  r->start = load32(e + 116, be);
  r->size = load32(e + 120, be);
  memcpy(r->classId, e + 80, 16);
  if (id == 0) {
    if (r->start == Ole_Free || r->start == Ole_FatSector) {
      Pal_Mem_free(r);
      return Ole_Err_BadSector;
    }
    Ole_depot_setLittlePageDepot(d, r->start, r->size);
    r->big = 1;
  } else {
    r->big = r->size >= d->cutoff;
  }
  r->pageSize = r->big ? d->sectorSize : d->miniSectorSize;
  if (r->type != Ole_Type_Storage)
    r->pageCount = (uint32_t)(((uint64_t)r->size + r->pageSize - 1) / r->pageSize);
  if (doc->ppsTail != nullptr) doc->ppsTail->next = r;
  else doc->pps = r;
  doc->ppsTail = r;
  return 0;
}

// Links every record to its parent's child list, in list order, and makes
// the table of records by id.
int linkRecords(Ole_docFile *doc) {
  uint32_t n = 0;
  for (Ole_ppsentry *r = doc->pps; r != nullptr; r = r->next) n++;
  if (n == 0) return 0;
  Ole_ppsentry **table = (Ole_ppsentry **)Pal_Mem_malloc((size_t)n * sizeof *table);
  if (table == nullptr) return Error_OutOfMemory;
  uint32_t i = 0;
  for (Ole_ppsentry *r = doc->pps; r != nullptr; r = r->next) table[i++] = r;
  Pal_qsort(table, n, sizeof *table, byIdOrder);
  doc->byId = table;
  doc->byIdCount = n;
  // Walk the list backwards through a reversed copy so that pushing on the
  // head keeps list order.
  Ole_ppsentry **order = (Ole_ppsentry **)Pal_Mem_malloc((size_t)n * sizeof *order);
  if (order == nullptr) return Error_OutOfMemory;
  i = 0;
  for (Ole_ppsentry *r = doc->pps; r != nullptr; r = r->next) order[i++] = r;
  while (i-- > 0) {
    Ole_ppsentry *r = order[i];
    if (r->parent == Ole_NoParent) continue;
    Ole_ppsentry *p = Ole_ppschain_get(doc, r->parent);
    if (p == nullptr) continue;
    r->nextSibling = p->firstChild;
    p->firstChild = r;
  }
  Pal_Mem_free(order);
  return 0;
}

} // namespace

Ole_ppsentry *Ole_ppschain_get(Ole_docFile *doc, uint32_t id) {
  if (doc == nullptr || doc->byId == nullptr) return nullptr;
  if (doc->depot != nullptr && doc->depot->writing) return id < doc->byIdCount ? doc->byId[id] : nullptr;
  uint32_t lo = 0, hi = doc->byIdCount;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    uint32_t v = doc->byId[mid]->id;
    if (v == id) return doc->byId[mid];
    if (v < id) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

int Ole_ppschain_load(Ole_docFile *doc) {
  unsigned char *dir = nullptr;
  uint32_t n = 0;
  int err = readDirectory(doc, &dir, &n);
  if (err != 0) return err;
  Frame *stack = nullptr;
  uint32_t depth = 0;
  if (n > 0) {
    stack = (Frame *)Pal_Mem_malloc(((size_t)n + 1) * sizeof *stack);
    if (stack == nullptr) err = Error_OutOfMemory;
    else stack[depth++] = Frame{0, 0, 0};
  }
  const int be = doc->bigEndian;
  while (err == 0 && depth > 0) {
    Frame *f = &stack[depth - 1];
    if (f->state == 0) {
      unsigned char *e = f->id < n ? dir + (size_t)f->id * Ole_EntrySize : nullptr;
      uint16_t nameLength = e != nullptr ? load16(e + 64, be) : 0;
      if (nameLength == 0) {
        depth--;
        continue;
      }
      if (nameLength > 64) {
        err = Ole_Err_BadNameLength;
        break;
      }
      // Taken: an entry reached again is skipped.
      e[64] = e[65] = 0;
      f->state = 1;
      uint32_t left = load32(e + 68, be);
      if (left != Ole_NoLink) stack[depth++] = Frame{left, f->parent, 0};
    } else if (f->state == 1) {
      unsigned char *e = dir + (size_t)f->id * Ole_EntrySize;
      f->state = 2;
      uint8_t type = e[66];
      if (type == Ole_Type_Storage || type == Ole_Type_Stream || type == Ole_Type_Root) {
        err = makeRecord(doc, e, f->id, f->parent);
        if (err != 0) break;
        Pal_Thread_allowYield(doc->context);
      }
      uint32_t right = load32(e + 72, be);
      if (right != Ole_NoLink) stack[depth++] = Frame{right, f->parent, 0};
    } else if (f->state == 2) {
      unsigned char *e = dir + (size_t)f->id * Ole_EntrySize;
      f->state = 3;
      uint32_t child = load32(e + 76, be);
      if (child != Ole_NoLink) stack[depth++] = Frame{child, f->id, 0};
    } else {
      depth--;
    }
  }
  Pal_Mem_free(stack);
  Pal_Mem_free(dir);
  if (err == 0) err = linkRecords(doc);
  return err;
}

void Ole_ppschain_free(Ole_docFile *doc) {
  Ole_ppsentry *r = doc->pps;
  while (r != nullptr) {
    Ole_ppsentry *next = r->next;
    Pal_Mem_free(r->pages);
    Pal_Mem_free(r->buffer);
    Pal_Mem_free(r);
    r = next;
  }
  doc->pps = doc->ppsTail = nullptr;
  Pal_Mem_free(doc->byId);
  doc->byId = nullptr;
  doc->byIdCount = 0;
}

int Ole_ppsentry_readPage(Ole_ppsentry *entry, Ole_depot *depot, uint32_t offset, uint32_t *sector,
                          uint32_t *inPage) {
  *sector = Ole_EndOfChain;
  *inPage = offset % entry->pageSize;
  uint32_t index = offset / entry->pageSize;
  if (index >= entry->pageCount) return 0;
  // The chain is resolved once, as far as it is sound: a chain shorter than
  // the stream's size leaves the pages it holds readable, and the first page
  // beyond it has no sector (or the error that cut the walk).
  if (entry->pages == nullptr && entry->chainStop == 0) {
    Ole_chain chain = {};
    int stop = 0;
    int err = Ole_depot_walkChain(depot, entry->start, entry->pageCount, entry->big, Ole_Err_NoSector, &chain,
                                  &stop);
    if (err != 0) return err;
    entry->pages = chain.sectors;
    entry->chainLength = chain.count;
    entry->chainStop = stop;
  }
  if (index >= entry->chainLength) return entry->chainStop == Ole_Err_NoSector ? 0 : entry->chainStop;
  *sector = entry->pages[index];
  return 0;
}
