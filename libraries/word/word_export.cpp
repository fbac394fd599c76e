// Writers of the FIB, DOP, piece table, field, bookmark and header tables.
#include "libraries/word/word_export.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/pal_clock.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Little-endian bytes into a growing buffer.
struct Out {
  // Points at the next byte to write and moves on with each call. Nothing here knows where the
  // buffer ends, so each caller works out the full size and allocates it before the first write.
  uint8_t *p;
  void u8(uint32_t v) { *p++ = (uint8_t)v; }
  // Low byte first; the cast in u8 drops the higher bits, so u16(0x1234) stores 34 12 and a wider
  // value keeps just its low 16 bits.
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
};

// Writes at the stream's current position without seeking. fc is taken before the write, since the
// write moves the position, and lcb becomes nonzero only after success, so a failed or empty table
// is recorded with length 0.
int writeAt(Ole_stream *stream, const uint8_t *bytes, uint32_t length, uint32_t *fc, uint32_t *lcb) {
  *fc = Ole_stream_tell(stream);
  *lcb = 0;
  int err = length > 0 ? Ole_stream_writeGeneric(stream, bytes, length) : 0;
  if (err == 0) *lcb = length;
  return err;
}

} // namespace

void MSWord_ExportContext_finalise(MSWord_ExportContext *c) {
  Pal_Mem_free(c->pieces);
  c->pieces = nullptr;
  c->pieceCount = c->pieceCapacity = 0;
  // The loop variable is a reference to the pointer, so the null lands in the context's own array
  // and a second finalise finds nothing to free. The destroy functions accept null, which covers
  // tables that were not created.
  for (Export_Plcffld *&f : c->fields) {
    Export_Plcffld_destroy(f);
    f = nullptr;
  }
  Export_Bookmark_destroy(c->bookmarks);
  c->bookmarks = nullptr;
  Export_Hdd_destroy(c->hdd);
  c->hdd = nullptr;
  MSWord_ExportContext_finaliseTables(c);
}

// ---- FIB.

void MSWord_initFIB(MSWord_ExportContext *c) {
  WordFIB *f = &c->fib;
  // Clearing everything first means a table that is not exported later keeps fc 0 and lcb 0, that
  // is, it reads as absent.
  memset(f, 0, sizeof *f);
  f->wIdent = Word_Ident8;
  f->nFib = 0x00C2;
  f->nProduct = 0x204D;
  f->lid = 0x0409;
  f->flags = 0x12F0;
  f->nFibBack = 0x00BF;
  f->flags2 = 0x30;
  // Counts the 16-bit fields that MSWord_packFIB writes between csw and clw, wMagicCreated to
  // lidFE. Likewise clw is 22 for the 32-bit fields from cbMac to fcIslandLim. Adding a field to
  // either list means changing its count too.
  f->csw = 14;
  f->wMagicCreated = 0x6A62;
  f->wMagicRevised = 0x6A62;
  f->wMagicCreatedPrivate = 0x0001;
  f->wMagicRevisedPrivate = 0x0001;
  f->lidFE = 0x0409;
  f->clw = 22;
  f->pnFbpChpFirst = f->pnFbpPapFirst = f->pnFbpLvcFirst = 0xFFFFF;
  f->cfclcb = WordFib_WriterPairs;
  f->cswNew = 2;
  f->nFibNew = 0x00D9;
}

void MSWord_packFIB(const WordFIB *f, uint8_t *bytes) {
  // The buffer must hold at least 1024 bytes and be zeroed by the caller, because bytes that no
  // field covers are left as they are.
  Out o = {bytes};
  o.u16(f->wIdent); o.u16(f->nFib); o.u16(f->nProduct); o.u16(f->lid); o.u16((uint16_t)f->pnNext);
  o.u16(f->flags); o.u16(f->nFibBack); o.u32(f->lKey);
  o.u8(f->envr); o.u8(f->flags2); o.u16(f->chs); o.u16(f->chsTables);
  o.u32(f->fcMin); o.u32(f->fcMac);
  const uint16_t shorts[] = {f->csw, f->wMagicCreated, f->wMagicRevised, f->wMagicCreatedPrivate,
                             f->wMagicRevisedPrivate, f->pnFbpChpFirst_W6, f->pnChpFirst_W6,
                             f->cpnBteChp_W6, f->pnFbpPapFirst_W6, f->pnPapFirst_W6, f->cpnBtePap_W6,
                             f->pnFbpLvcFirst_W6, f->pnLvcFirst_W6, f->cpnBteLvc_W6,
                             (uint16_t)f->lidFE, f->clw};
  for (uint16_t s : shorts) o.u16(s);
  const uint32_t longs[] = {f->cbMac, f->lProductCreated, f->lProductRevised, f->ccpText, f->ccpFtn,
                            f->ccpHdd, f->ccpMcr, f->ccpAtn, f->ccpEdn, f->ccpTxbx, f->ccpHdrTxbx,
                            f->pnFbpChpFirst, f->pnChpFirst, f->cpnBteChp, f->pnFbpPapFirst,
                            f->pnPapFirst, f->cpnBtePap, f->pnFbpLvcFirst, f->pnLvcFirst,
                            f->cpnBteLvc, f->fcIslandFirst, f->fcIslandLim};
  for (uint32_t l : longs) o.u32(l);
  o.u16(f->cfclcb);
  for (int i = 0; i < WordFib_Pairs; i++) {
    o.u32(f->pair[i].fc);
    o.u32(f->pair[i].lcb);
  }
  // The tail has a fixed place. The fields before the pairs take 154 bytes, and 108 pairs of 8
  // bytes reach from there to 1018. The tail ends at 1022, so the second of the two words that
  // cswNew announces stays zero from the caller's buffer.
  Out tail = {bytes + 1018};
  tail.u16(f->cswNew);
  tail.u16(f->nFibNew);
}

int MSWord_exportFIB(MSWord_ExportContext *c) {
  // Must run after the table exporters, since they fill in the fc and lcb pairs that are packed
  // here.
  if (c->readOnlyRecommended) c->fib.flags |= WordFib_fReadOnlyRecommended;
  // The block is zero-padded up to fcMin: fcMin 2048 writes 2048 bytes, and fcMin 0 still writes
  // 1024. It overwrites the start of the stream, whatever was there before.
  uint32_t size = c->fib.fcMin < 1024 ? 1024 : c->fib.fcMin;
  uint8_t *bytes = (uint8_t *)Pal_Mem_calloc(size, 1);
  if (bytes == nullptr) return 1;
  MSWord_packFIB(&c->fib, bytes);
  int err = Ole_stream_seekX(c->wordStream, 0, 0);
  if (err == 0) err = Ole_stream_writeGeneric(c->wordStream, bytes, size);
  Pal_Mem_free(bytes);
  return err;
}

// ---- DOP.

void MSWord_initDOP(MSWord_ExportContext *c) {
  memset(&c->dop, 0, sizeof c->dop);
  c->dop.flags0 = 0x22;
  c->dop.ftn = 1 << 2; // nFtn 1
  c->dop.dxaTab = 720;
}

void MSWord_initDOPFromSource(MSWord_ExportContext *c, const uint8_t *bytes, uint32_t length) {
  // A missing or short source is ignored without an error, and the DOP set earlier, for example by
  // MSWord_initDOP, stays in force.
  if (bytes == nullptr || length < (uint32_t)WordDop_Size) return;
  MSWord_unpackDOP(bytes, WordDop_Size, &c->dop);
  // Only the pointer is kept. MSWord_exportDOP reads the bytes again for the part past
  // WordDop_Size, so they must stay valid until then.
  c->sourceDop = bytes;
  c->sourceDopLength = length;
}

namespace {

void putDopWord(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// What the writer sets of a DOP kept from the source: the header-story
// flags of its own header table, and the statistics and list cache hints
// of the text as read, which a save does not count (0: not counted).
void clearWritersFields(WordDOP *d) {
  d->flags0 &= 0xFF; // grpfIhdt
  d->cWords = d->cCh = d->cParas = d->cLines = 0;
  d->cPg = d->cPgFtnEdn = 0;
  d->cWordsFtnEdn = d->cChFtnEdn = d->cParasFtnEdn = d->cLinesFtnEdn = 0;
  // By DOP offset: cChWS, cChWSFtnEdn, cpMaxListCacheMainDoc,
  // ilfoLastBulletMain with ilfoLastNumberMain, cDBC, cDBCFtnEdn.
  static const int counts[] = {426, 430, 472, 476, 480, 484};
  // rest starts at DOP offset 90, so offset 426 is rest[336].
  for (int at : counts) putDopWord(d->rest + (at - 90), 0);
}

} // namespace

int MSWord_exportDOP(MSWord_ExportContext *c) {
  int kept = c->sourceDop != nullptr;
  // A kept DOP goes out at its full source length, so the part that WordDOP does not model
  // survives the save.
  uint32_t size = kept ? c->sourceDopLength : (uint32_t)WordDop_Size;
  uint8_t *bytes = (uint8_t *)Pal_Mem_calloc(size, 1);
  if (bytes == nullptr) return 1;
  int err = Ole_stream_seekX(c->tableStream, 0, 2);
  if (err != 0) {
    Pal_Mem_free(bytes);
    return err;
  }
  // Taken after the seek, so it names the place where the write below lands. lcb is set only once
  // that write has succeeded.
  c->fib.pair[WordFib_Dop].fc = Ole_stream_tell(c->tableStream);
  if (kept) clearWritersFields(&c->dop);
  uint32_t now = Pal_time(nullptr);
  Pal_tm tm;
  if (Pal_localtime(&tm, &now) != nullptr) {
    // Packs minute, hour, day, month, year and weekday from the low bits up; mon counts from 0,
    // hence the + 1. With min 30, hour 14, mday 5, mon 2, year 124 and wday 2 the result is
    // 0x47C32B9E. If the local time cannot be had, both dates stay as they were.
    uint32_t dttm = (uint32_t)(tm.min & 0x3F) | ((uint32_t)(tm.hour & 0x1F) << 6) |
                    ((uint32_t)(tm.mday & 0x1F) << 11) | ((uint32_t)((tm.mon + 1) & 0xF) << 16) |
                    ((uint32_t)(tm.year & 0x1FF) << 20) | ((uint32_t)(tm.wday & 7) << 29);
    // A kept document was created when its source says (0: not known).
    if (!kept) c->dop.dttmCreated = dttm;
    c->dop.dttmRevised = dttm;
  }
  MSWord_packDOP(&c->dop, bytes);
  if (size > (uint32_t)WordDop_Size) memcpy(bytes + WordDop_Size, c->sourceDop + WordDop_Size, size - WordDop_Size);
  err = Ole_stream_writeGeneric(c->tableStream, bytes, size);
  if (err == 0) c->fib.pair[WordFib_Dop].lcb = size;
  Pal_Mem_free(bytes);
  return err;
}

// ---- pieces.

int MSWord_ExpMgr_addPCD(MSWord_ExportContext *c, int32_t cpStart, int32_t cpEnd, uint32_t fc) {
  // Room grows by eight pieces at a time. If that fails, the old array and count are untouched and
  // finalise can still free them. Pieces must be added in order, each starting where the last one
  // ended, because MSWord_exportClx writes the first cpStart and after it just the ends.
  if (c->pieceCount == c->pieceCapacity) {
    int32_t capacity = c->pieceCapacity + 8;
    void *grown = Pal_Mem_realloc(c->pieces, sizeof(MSWord_ExportPiece) * (size_t)capacity);
    if (grown == nullptr) return 1;
    c->pieces = (MSWord_ExportPiece *)grown;
    c->pieceCapacity = capacity;
  }
  MSWord_ExportPiece *p = &c->pieces[c->pieceCount++];
  p->cpStart = cpStart;
  p->cpEnd = cpEnd;
  p->flags = 0x0050;
  p->fc = fc;
  p->prm = 0;
  return 0;
}

int MSWord_exportClx(MSWord_ExportContext *c) {
  uint32_t n = (uint32_t)c->pieceCount;
  // n + 1 positions and n descriptors of 8 bytes: two pieces give 12 + 16 = 28. The tag byte and
  // the length field itself are not counted, hence the 5 added below. With no pieces a single
  // position 0 is written.
  uint32_t length = 4 * (n + 1) + 8 * n;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(5 + length);
  if (bytes == nullptr) return 1;
  Out o = {bytes};
  o.u8(2);
  o.u32(length);
  o.u32(n > 0 ? (uint32_t)c->pieces[0].cpStart : 0);
  // Pieces 0-100 and 100-250 come out as 0, 100, 250; a gap between pieces would not show.
  for (uint32_t i = 0; i < n; i++) o.u32((uint32_t)c->pieces[i].cpEnd);
  for (uint32_t i = 0; i < n; i++) {
    o.u16(c->pieces[i].flags);
    o.u32(c->pieces[i].fc);
    o.u16(c->pieces[i].prm);
  }
  WordFcLcb *pair = &c->fib.pair[WordFib_Clx];
  int err = writeAt(c->tableStream, bytes, 5 + length, &pair->fc, &pair->lcb);
  Pal_Mem_free(bytes);
  return err;
}

// ---- field tables.

struct Export_Plcffld {
  int32_t count, capacity;
  // One position more than there are entries: the last one closes the final entry.
  int32_t *cps;     // capacity + 1
  uint8_t *entries; // 2 per entry
};

int Export_Plcffld_create(MSWord_ExportContext *context, Export_Plcffld **table) {
  (void)context;
  *table = (Export_Plcffld *)Pal_Mem_calloc(1, sizeof(Export_Plcffld));
  return *table == nullptr ? 1 : 0;
}

int Export_Plcffld_add(Export_Plcffld *t, int32_t cp, WordFieldCode fld) {
  // Grows while one slot is still free: capacity 5 becomes 10 when the fifth entry arrives.
  if (t->count + 1 >= t->capacity) {
    int32_t capacity = t->capacity + 5;
    int32_t *cps = (int32_t *)Pal_Mem_realloc(t->cps, sizeof(int32_t) * ((size_t)capacity + 1));
    if (cps == nullptr) return 1;
    // Stored at once, since realloc may have freed the old block. capacity rises only after both
    // arrays have grown, so a failure in between leaves a usable table.
    t->cps = cps;
    uint8_t *entries = (uint8_t *)Pal_Mem_realloc(t->entries, 2 * (size_t)capacity);
    if (entries == nullptr) return 1;
    t->entries = entries;
    t->capacity = capacity;
  }
  uint8_t value = fld.value;
  // The mask ignores the top three bits of ch, so 0x15 and 0x95 both count as the field's end
  // mark.
  if ((fld.ch & 0x1F) == 21) value |= 4; // the result is marked dirty
  t->cps[t->count] = cp;
  // A provisional limit that the next add overwrites. Marks at 10, 15 and 20 leave 10, 15, 20, 21,
  // so marks must arrive in ascending order.
  t->cps[t->count + 1] = cp + 1;
  t->entries[2 * t->count] = fld.ch;
  t->entries[2 * t->count + 1] = value;
  t->count++;
  return 0;
}

int Export_Plcffld_write(Export_Plcffld *t, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  if (t->count == 0) return writeAt(stream, nullptr, 0, fc, lcb);
  // Three marks take 4 * 4 + 2 * 3 = 22 bytes.
  uint32_t size = 4 * ((uint32_t)t->count + 1) + 2 * (uint32_t)t->count;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  Out o = {bytes};
  for (int32_t i = 0; i <= t->count; i++) o.u32((uint32_t)t->cps[i]);
  for (int32_t i = 0; i < 2 * t->count; i++) o.u8(t->entries[i]);
  int err = writeAt(stream, bytes, size, fc, lcb);
  Pal_Mem_free(bytes);
  return err;
}

void Export_Plcffld_destroy(Export_Plcffld *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->cps);
  Pal_Mem_free(t->entries);
  Pal_Mem_free(t);
}

// ---- bookmarks.

struct Export_Bookmark {
  // spare is the number of free slots left in the three parallel arrays, so their capacity is
  // count + spare. The names are the table's own copies.
  int32_t count, spare;
  uint16_t **names;
  int32_t *starts, *ends;
  int32_t cpLim;
};

int Export_Bookmark_create(MSWord_ExportContext *context, Export_Bookmark **table) {
  (void)context;
  *table = (Export_Bookmark *)Pal_Mem_calloc(1, sizeof(Export_Bookmark));
  return *table == nullptr ? 1 : 0;
}

int Export_Bookmark_getBookMarkIndex(Export_Bookmark *t, const uint16_t *name, int32_t *index) {
  // Finds the name or adds it, so a bookmark's start and end can be reported separately and still
  // reach the same slot.
  for (int32_t i = 0; i < t->count; i++) {
    if (ustrcmp(t->names[i], name) == 0) {
      *index = i;
      return 0;
    }
  }
  if (t->spare == 0) {
    size_t capacity = (size_t)t->count + 6;
    uint16_t **names = (uint16_t **)Pal_Mem_realloc(t->names, sizeof(uint16_t *) * capacity);
    if (names == nullptr) return 1;
    t->names = names;
    int32_t *starts = (int32_t *)Pal_Mem_realloc(t->starts, sizeof(int32_t) * capacity);
    if (starts == nullptr) return 1;
    t->starts = starts;
    int32_t *ends = (int32_t *)Pal_Mem_realloc(t->ends, sizeof(int32_t) * capacity);
    if (ends == nullptr) return 1;
    t->ends = ends;
    // Set only after all three arrays have grown. After a failure spare is still 0, and the next
    // new name tries again.
    t->spare = 6;
  }
  // Copied before count changes, so running out of memory here adds no half-filled slot.
  uint16_t *copy = ustrdup(name);
  if (copy == nullptr) return 1;
  t->names[t->count] = copy;
  t->starts[t->count] = 0;
  t->ends[t->count] = 0;
  *index = t->count++;
  t->spare--;
  return 0;
}

void Export_Bookmark_setBookMarkFirst(Export_Bookmark *t, int32_t index, int32_t cp) {
  // An index outside the table is ignored without an error, here and in the setter for the end.
  if (index >= 0 && index < t->count) t->starts[index] = cp;
}

void Export_Bookmark_setBookMarkLim(Export_Bookmark *t, int32_t index, int32_t cp) {
  if (index >= 0 && index < t->count) t->ends[index] = cp;
}

// Closes both position tables, so it has to be set before either is written; until then it is 0.
void Export_Bookmark_setCpLim(Export_Bookmark *t, int32_t cp) { t->cpLim = cp; }

int Export_Bookmark_writeSttbBkmk(Export_Bookmark *t, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  // Six header bytes, then for each name a 16-bit length and its characters without a terminator.
  // The names "ab" and "xyz" give 6 + 6 + 8 = 20 bytes.
  size_t size = 6;
  for (int32_t i = 0; i < t->count; i++) size += 2 + 2 * (size_t)ustrlen(t->names[i]);
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  Out o = {bytes};
  o.u16(0xFFFF);
  o.u16((uint32_t)t->count);
  o.u16(0);
  for (int32_t i = 0; i < t->count; i++) {
    int n = ustrlen(t->names[i]);
    o.u16((uint32_t)n);
    for (int k = 0; k < n; k++) o.u16(t->names[i][k]);
  }
  int err = writeAt(stream, bytes, (uint32_t)size, fc, lcb);
  Pal_Mem_free(bytes);
  return err;
}

static int writeCps(const int32_t *cps, int32_t count, int32_t last, int withBkf, Ole_stream *stream,
                    uint32_t *fc, uint32_t *lcb) {
  size_t size = 4 * ((size_t)count + 1) + (withBkf ? 4 * (size_t)count : 0);
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  Out o = {bytes};
  for (int32_t i = 0; i < count; i++) o.u32((uint32_t)cps[i]);
  o.u32((uint32_t)last);
  if (withBkf) {
    for (int32_t i = 0; i < count; i++) {
      // Starts and ends are written in the same slot order, so the record of start i refers to end
      // i.
      o.u16((uint32_t)i);
      o.u16(0);
    }
  }
  int err = writeAt(stream, bytes, (uint32_t)size, fc, lcb);
  Pal_Mem_free(bytes);
  return err;
}

int Export_Bookmark_writePlcfBkmkf(Export_Bookmark *t, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  // Two bookmarks take 12 bytes of positions and 8 of records here, but only the 12 bytes in the
  // table of ends.
  return writeCps(t->starts, t->count, t->cpLim, 1, stream, fc, lcb);
}

int Export_Bookmark_writePlcfBkmkl(Export_Bookmark *t, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  return writeCps(t->ends, t->count, t->cpLim, 0, stream, fc, lcb);
}

void Export_Bookmark_destroy(Export_Bookmark *t) {
  if (t == nullptr) return;
  for (int32_t i = 0; i < t->count; i++) Pal_Mem_free(t->names[i]);
  Pal_Mem_free(t->names);
  Pal_Mem_free(t->starts);
  Pal_Mem_free(t->ends);
  Pal_Mem_free(t);
}

// ---- header stories.

struct Export_Hdd {
  int32_t sections;
  int32_t *cps; // 6 per section and one after them
};

int Export_Hdd_create(MSWord_ExportContext *context, Export_Hdd **table) {
  (void)context;
  *table = (Export_Hdd *)Pal_Mem_calloc(1, sizeof(Export_Hdd));
  return *table == nullptr ? 1 : 0;
}

int Export_Hdd_setStartEnd(Export_Hdd *t, int kind, int section, int32_t start, int32_t end) {
  // Sections count from 1 and kinds run from 0 to 5; anything else returns 8 and changes nothing.
  if (kind < 0 || kind > 5 || section < 1 || section > 0x7FFF) return 8;
  if (section > t->sections) {
    int32_t *cps = (int32_t *)Pal_Mem_realloc(t->cps, sizeof(int32_t) * (6 * (size_t)section + 1));
    if (cps == nullptr) return 1;
    t->cps = cps;
    memset(cps + 6 * t->sections, 0, sizeof(int32_t) * (6 * (size_t)(section - t->sections) + 1));
    t->sections = section;
  }
  // Neighbouring stories share a position: the end of one is the start of the next. Section 2,
  // kind 1 sets cps[7] and cps[8].
  int32_t at = 6 * (section - 1) + kind;
  t->cps[at] = start;
  t->cps[at + 1] = end;
  return 0;
}

int Export_Hdd_writePlcfHdd(Export_Hdd *t, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  // Six leading entries stay zero from calloc, which is why writing starts at byte 24. Then come
  // six per section and two closing ones: one section gives 14 entries, 56 bytes.
  size_t entries = 6 + 6 * (size_t)t->sections + 2;
  uint8_t *bytes = (uint8_t *)Pal_Mem_calloc(entries, 4);
  if (bytes == nullptr) return 1;
  Out o = {bytes + 24};
  for (int32_t i = 0; i < 6 * t->sections; i++) o.u32((uint32_t)t->cps[i]);
  // Without sections cps is still null and must not be read; the closing entries are then 0 and 1.
  int32_t last = t->sections > 0 ? t->cps[6 * t->sections] : 0;
  o.u32((uint32_t)last);
  o.u32((uint32_t)last + 1);
  int err = writeAt(stream, bytes, (uint32_t)(entries * 4), fc, lcb);
  Pal_Mem_free(bytes);
  return err;
}

void Export_Hdd_destroy(Export_Hdd *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->cps);
  Pal_Mem_free(t);
}
