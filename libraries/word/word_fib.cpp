// The reader's record, the FIB of both generations, the DOP and the
// error-suppression rule.
#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/word_doc_info.h"
#include "libraries/word/word_drawing.h"
#include "libraries/word/word_lists.h"

wordDocInfo *wordDocInfo_create(Kelda_Context *context) {
  wordDocInfo *info = (wordDocInfo *)Pal_Mem_calloc(1, sizeof *info);
  if (info == nullptr) return nullptr;
  info->context = context;
  // These four need -1 rather than the zero calloc gives, since 0 is an ordinary index.
  info->symbolFont = -1;
  info->wingdingsFont = -1;
  info->currentTableStyle = -1;
  info->tableStyle = -1;
  return info;
}

// Accepts null and a partly filled record, as the counts start at 0. The document file and the
// streams are not released in this body.
void wordDocInfo_destroy(wordDocInfo *info) {
  if (info == nullptr) return;
  destroyFieldPlcfs(info);
  MSWord_destroyEscherInfo(info);
  destroyTextBoxPlcfs(info);
  finaliseBookmarksTable(info);
  Pal_Mem_free(info->pieces.clx);
  Pal_Mem_free(info->pieces.prmOffsets);
  Pal_Mem_free(info->pieces.plcPcd);
  // The blocks hanging off the entries go first, because the array that holds their pointers is
  // freed right after.
  for (int32_t i = 0; i < info->sectionCount; i++) Pal_Mem_free(info->sections[i].sepx);
  Pal_Mem_free(info->sections);
  for (int32_t i = 0; i < info->fontCount; i++) Pal_Mem_free(info->fonts[i].name);
  Pal_Mem_free(info->fonts);
  for (int32_t i = 0; i < info->styleCount; i++) {
    Pal_Mem_free(info->styles[i].name);
    Pal_Mem_free(info->styles[i].conditional);
  }
  Pal_Mem_free(info->styles);
  Pal_Mem_free(info->stsh);
  Pal_Mem_free(info->plcfhdd);
  destroyLevelList(info);
  destroyLfoList(info);
  Pal_Mem_free(info->lists);
  Pal_Mem_free(info);
}

// Errors 1 (out of memory) and 51 are passed back; others are stored in remembered and reported as
// success, so that reading can go on. Error 7 gives 0 with remembered at 7, while a later error 1
// resets remembered to 0 and returns 1. Success leaves remembered alone.
int MSWord_suppressError(int error, int *remembered) {
  if (error == 0) return 0;
  if (*remembered == 1) Error_setIgnoreErrOom();
  *remembered = 0;
  if (error == 1 || error == 51) return error;
  *remembered = error;
  return 0;
}

// Loads a whole table named by an fc/lcb pair into a buffer the caller frees. An lcb of 0 means no
// table: success with a null result, so callers must test the pointer as well.
int MSWord_readTable(Ole_stream *stream, uint32_t fc, uint32_t lcb, uint8_t **out) {
  *out = nullptr;
  if (lcb == 0) return 0;
  if (stream == nullptr) return Ole_Err_EndOfStream;
  // Added in 64 bits, as fc 0xFFFFFFF0 with lcb 0x20 would wrap to 0x10 and pass. Testing before
  // the allocation also keeps a damaged lcb from asking for a huge buffer.
  if ((uint64_t)fc + lcb > Ole_stream_size(stream)) return Ole_Err_EndOfStream;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(lcb);
  if (bytes == nullptr) return 1;
  uint32_t count = 0;
  int err = Ole_stream_readBlockFrom(stream, fc, lcb, &count, bytes);
  // The stream may report success with fewer bytes than asked, which counts as a failure here.
  if (err == 0 && count != lcb) err = Ole_Err_EndOfStream;
  if (err != 0) {
    Pal_Mem_free(bytes);
    return err;
  }
  *out = bytes;
  return 0;
}

// Reads exactly length bytes at offset of the stream.
static int readExact(Ole_stream *stream, uint32_t offset, uint32_t length, uint8_t *buffer) {
  if (stream == nullptr) return Ole_Err_EndOfStream;
  uint32_t count = 0;
  int err = Ole_stream_readBlockFrom(stream, offset, length, &count, buffer);
  if (err == 0 && count != length) err = Ole_Err_EndOfStream;
  return err;
}

// ---- FIB.

enum { Fib8Size = 898, Fib6Size = 682 };

// Moves the caller's cursor on by 8 bytes a pair. The range from first to first + count must lie
// within the FIB's pair array.
static void readPairs(const uint8_t **c, WordFIB *fib, int first, int count) {
  for (int i = first; i < first + count; i++) {
    fib->pair[i].fc = readUint32(c);
    fib->pair[i].lcb = readUint32(c);
  }
}

// Decodes the 898 bytes of a Word 97-2003 FIB.
static void unpackFib8(const uint8_t *bytes, WordFIB *fib) {
  const uint8_t *c = bytes;
  memset(fib, 0, sizeof *fib);
  fib->wIdent = readUint16(&c);
  fib->nFib = readUint16(&c);
  fib->nProduct = readUint16(&c);
  fib->lid = readUint16(&c);
  fib->pnNext = readInt16(&c);
  fib->flags = readUint16(&c);
  fib->nFibBack = readUint16(&c);
  fib->lKey = readUint32(&c);
  fib->envr = *c++;
  fib->flags2 = *c++;
  fib->chs = readUint16(&c);
  fib->chsTables = readUint16(&c);
  fib->fcMin = readUint32(&c);
  fib->fcMac = readUint32(&c);
  fib->csw = readUint16(&c);
  // The order of this array, and of longs below, is the order in the file. Moving, adding or
  // dropping an entry would shift every field read after it.
  uint16_t *shorts[] = {&fib->wMagicCreated, &fib->wMagicRevised, &fib->wMagicCreatedPrivate,
                        &fib->wMagicRevisedPrivate, &fib->pnFbpChpFirst_W6, &fib->pnChpFirst_W6,
                        &fib->cpnBteChp_W6, &fib->pnFbpPapFirst_W6, &fib->pnPapFirst_W6,
                        &fib->cpnBtePap_W6, &fib->pnFbpLvcFirst_W6, &fib->pnLvcFirst_W6,
                        &fib->cpnBteLvc_W6};
  for (uint16_t *s : shorts) *s = readUint16(&c);
  fib->lidFE = readInt16(&c);
  fib->clw = readUint16(&c);
  uint32_t *longs[] = {&fib->cbMac, &fib->lProductCreated, &fib->lProductRevised, &fib->ccpText,
                       &fib->ccpFtn, &fib->ccpHdd, &fib->ccpMcr, &fib->ccpAtn, &fib->ccpEdn,
                       &fib->ccpTxbx, &fib->ccpHdrTxbx, &fib->pnFbpChpFirst, &fib->pnChpFirst,
                       &fib->cpnBteChp, &fib->pnFbpPapFirst, &fib->pnPapFirst, &fib->cpnBtePap,
                       &fib->pnFbpLvcFirst, &fib->pnLvcFirst, &fib->cpnBteLvc, &fib->fcIslandFirst,
                       &fib->fcIslandLim};
  for (uint32_t *l : longs) *l = readUint32(&c);
  // Like csw and clw, this count is stored but does not steer the reading; the layout is taken as
  // fixed. 154 bytes come before the pairs, and the remaining 744 have room for 93 of them.
  fib->cfclcb = readUint16(&c);
  readPairs(&c, fib, 0, WordFib_Pairs);
  // Whatever the file holds in this pair is discarded, so later code finds it empty.
  fib->pair[WordFib_Modified].fc = 0;
  fib->pair[WordFib_Modified].lcb = 0;
}

// Maps the 682 bytes of a Word 6/95 FIB into the Word 97 layout.
static void unpackFib6(const uint8_t *bytes, WordFIB *fib) {
  // Fields without a counterpart in the older layout stay zero from this memset.
  memset(fib, 0, sizeof *fib);
  const uint8_t *c = bytes;
  fib->wIdent = readUint16(&c);
  fib->nFib = readUint16(&c);
  fib->nProduct = readUint16(&c);
  fib->lid = readUint16(&c);
  fib->pnNext = readInt16(&c);
  // Flags 0x3200, for example, come out as 0x1000: bits 9 and 13 are dropped.
  fib->flags = readUint16(&c) & 0x1DFF; // bits 0-8 and 10-12
  fib->nFibBack = readUint16(&c);
  fib->lKey = readUint32(&c);
  // Read without moving the cursor; the step of 2 below passes this byte and the flag byte
  // together.
  fib->envr = *c;
  c += 2; // the flag byte is not taken
  fib->chs = readUint16(&c);
  fib->chsTables = readUint16(&c);
  fib->fcMin = readUint32(&c);
  fib->fcMac = readUint32(&c);
  // Not read from the file: it is the number of 16-bit fields in the Word 97 layout, the 13 shorts
  // and lidFE in unpackFib8.
  fib->csw = 14;
  fib->wMagicCreated = 0x6A62;
  fib->cbMac = readUint32(&c);
  c += 16;
  uint32_t *ccps[] = {&fib->ccpText, &fib->ccpFtn, &fib->ccpHdd, &fib->ccpMcr,
                      &fib->ccpAtn, &fib->ccpEdn, &fib->ccpTxbx, &fib->ccpHdrTxbx};
  for (uint32_t *l : ccps) *l = readUint32(&c);
  c += 4;
  readPairs(&c, fib, 0, 38);
  c += 2;
  // The two page numbers are sign-extended, so 0xFFFF becomes 0xFFFFFFFF and not 65535; the two
  // counts after them are unsigned.
  fib->pnChpFirst = (uint32_t)(int32_t)readInt16(&c);
  fib->pnPapFirst = (uint32_t)(int32_t)readInt16(&c);
  fib->cpnBteChp = readUint16(&c);
  fib->cpnBtePap = readUint16(&c);
  // The pairs keep their Word 97 indexes. Each skip from here on passes over the pairs that are
  // not taken: 16 bytes for 40 and 41, 8 for 50 and 8 for 55, all left at zero.
  readPairs(&c, fib, 38, 2);
  c += 16;
  readPairs(&c, fib, 42, 8);
  c += 8;
  readPairs(&c, fib, 51, 4);
  c += 8;
  // These 17 pairs start at byte 546 and end at 682, exactly the size read; a changed skip above
  // would run past the buffer.
  readPairs(&c, fib, 56, 17);
}

// The FIB is unpacked only after a full read, so a stream that is too short leaves info->fib as it
// was.
static int readFib(wordDocInfo *info, uint32_t size, void (*unpack)(const uint8_t *, WordFIB *)) {
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  int err = readExact(info->wordStream, 0, size, bytes);
  if (err == 0) unpack(bytes, &info->fib);
  Pal_Mem_free(bytes);
  return err;
}

int readWord80FIB(wordDocInfo *info) { return readFib(info, Fib8Size, unpackFib8); }
int readWord60FIB(wordDocInfo *info) { return readFib(info, Fib6Size, unpackFib6); }

// Turns the story lengths into start positions, with one extra entry for the end of the last
// story. Lengths 100, 20 and 5 give starts 0, 100, 120 and 125. Must run after the FIB is read.
void MSWord_setStoryStarts(wordDocInfo *info) {
  const WordFIB *f = &info->fib;
  const uint32_t lengths[WordStory_End] = {f->ccpText, f->ccpFtn, f->ccpHdd,  f->ccpMcr,
                                           f->ccpAtn,  f->ccpEdn, f->ccpTxbx, f->ccpHdrTxbx};
  int64_t cp = 0;
  for (int i = 0; i <= WordStory_End; i++) {
    info->storyStart[i] = (int32_t)cp;
    if (i < WordStory_End) {
      cp += lengths[i];
      // The lengths come from the file and may add up to more than 32 bits hold. From the clamp
      // on, the starts all equal INT32_MAX: they never go backwards, and the later stories are
      // empty.
      if (cp > INT32_MAX) cp = INT32_MAX;
    }
  }
}

// Spelled as 16-bit units because wchar_t is 32 bits wide on some platforms.
static const uint16_t NameWordDocument[] = {'W', 'o', 'r', 'd', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0};
static const uint16_t Name0Table[] = {'0', 'T', 'a', 'b', 'l', 'e', 0};
static const uint16_t Name1Table[] = {'1', 'T', 'a', 'b', 'l', 'e', 0};
static const uint16_t NameData[] = {'D', 'a', 't', 'a', 0};

// The first two bytes of the stream decide which FIB layout is read, and the FIB then decides
// which table stream to open, so the steps cannot be reordered. On an error, streams already
// opened stay in info.
int openDocumentStreamsAndFIB(wordDocInfo *info) {
  int err = Ole_stream_openByName(info->docFile, &info->wordStream, 0, NameWordDocument);
  if (err != 0) return err;
  uint16_t ident = 0;
  uint8_t two[2];
  err = readExact(info->wordStream, 0, 2, two);
  if (err != 0) return err;
  ident = readUint16NoInc(two);
  if (ident == Word_Ident6) {
    err = readWord60FIB(info);
    if (err != 0) return err;
    // A Word 6/95 file keeps its tables and data in the main stream. The three pointers are then
    // the same stream, and must not be released as three.
    info->tableStream = info->wordStream;
    info->dataStream = info->wordStream;
  } else if (ident == Word_Ident8) {
    err = readWord80FIB(info);
    if (err != 0) return err;
    const uint16_t *table = (info->fib.flags & WordFib_fWhichTblStm) ? Name1Table : Name0Table;
    err = Ole_stream_openByName(info->docFile, &info->tableStream, 0, table);
    if (err != 0) return err;
    // The data stream is optional: failure to open it leaves a null pointer that its users must
    // check, and the document still opens.
    if (Ole_stream_openByName(info->docFile, &info->dataStream, 0, NameData) != 0)
      info->dataStream = nullptr;
  } else {
    return Word_Err_NotWordFile;
  }
  MSWord_setStoryStarts(info);
  return 0;
}

// ---- DOP.

void MSWord_unpackDOP(const uint8_t *bytes, uint32_t length, WordDOP *d) {
  // Short records are padded with zeros and longer ones cut, so the reads below stay in bounds and
  // fields beyond length become 0.
  uint8_t full[WordDop_Size] = {0};
  memcpy(full, bytes, length < (uint32_t)WordDop_Size ? length : (uint32_t)WordDop_Size);
  const uint8_t *c = full;
  d->flags0 = readUint16(&c);
  d->ftn = readUint16(&c);
  d->flags4 = readUint16(&c);
  d->flags6 = readUint16(&c);
  d->copts = readUint16(&c);
  d->dxaTab = readUint16(&c);
  d->wSpare = readUint16(&c);
  d->dxaHotZ = readUint16(&c);
  d->cConsecHypLim = readUint16(&c);
  d->wSpare2 = readUint16(&c);
  d->dttmCreated = readUint32(&c);
  d->dttmRevised = readUint32(&c);
  d->dttmLastPrint = readUint32(&c);
  d->nRevision = readUint16(&c);
  d->tmEdited = readUint32(&c);
  d->cWords = readUint32(&c);
  d->cCh = readUint32(&c);
  d->cPg = readUint16(&c);
  d->cParas = readUint32(&c);
  d->edn = readUint16(&c);
  d->epc = readUint16(&c);
  d->cLines = readUint32(&c);
  d->cWordsFtnEdn = readUint32(&c);
  d->cChFtnEdn = readUint32(&c);
  d->cPgFtnEdn = readUint16(&c);
  d->cParasFtnEdn = readUint32(&c);
  d->cLinesFtnEdn = readUint32(&c);
  d->lKeyProtDoc = readUint32(&c);
  d->view = readUint16(&c);
  d->coptsExt = readUint32(&c);
  d->adt = readUint16(&c);
  // The part kept undecoded, starting at byte 90 of the record.
  memcpy(d->rest, c, sizeof d->rest);
}

// The inverse of MSWord_unpackDOP: the fields must stay in the same order and widths in both. The
// buffer must hold WordDop_Size bytes.
void MSWord_packDOP(const WordDOP *d, uint8_t *bytes) {
  memset(bytes, 0, WordDop_Size);
  uint8_t *p = bytes;
  auto w16 = [&p](uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p += 2;
  };
  auto w32 = [&p](uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
    p += 4;
  };
  w16(d->flags0); w16(d->ftn); w16(d->flags4); w16(d->flags6); w16(d->copts); w16(d->dxaTab);
  w16(d->wSpare); w16(d->dxaHotZ); w16(d->cConsecHypLim); w16(d->wSpare2);
  w32(d->dttmCreated); w32(d->dttmRevised); w32(d->dttmLastPrint);
  w16(d->nRevision); w32(d->tmEdited); w32(d->cWords); w32(d->cCh); w16(d->cPg); w32(d->cParas);
  w16(d->edn); w16(d->epc); w32(d->cLines); w32(d->cWordsFtnEdn); w32(d->cChFtnEdn);
  w16(d->cPgFtnEdn); w32(d->cParasFtnEdn); w32(d->cLinesFtnEdn); w32(d->lKeyProtDoc);
  w16(d->view); w32(d->coptsExt); w16(d->adt);
  memcpy(p, d->rest, sizeof d->rest);
}

// Reads the part that every version has, up to and including view. As the unpacking pads with
// zeros, adt and rest are cleared here, and so must be filled by the later readers afterwards.
int readDOPFib_0_102(wordDocInfo *info) {
  uint8_t bytes[84];
  int err = readExact(info->tableStream, info->fib.pair[WordFib_Dop].fc, sizeof bytes, bytes);
  if (err != 0) return err;
  MSWord_unpackDOP(bytes, sizeof bytes, &info->dop);
  // The three dates are cleared for all versions, since buildDOP calls this reader first whatever
  // nFib is.
  info->dop.dttmCreated = info->dop.dttmRevised = info->dop.dttmLastPrint = 0;
  // Older records end before coptsExt, so it is derived from the low 12 bits of copts: 0x5ABC
  // gives 0xABC. readDOPFib_103_105 replaces it when the file has its own.
  info->dop.coptsExt = info->dop.copts & 0xFFF;
  return 0;
}

int readDOPFib_103_105(wordDocInfo *info) {
  uint8_t bytes[4];
  int err = readExact(info->tableStream, info->fib.pair[WordFib_Dop].fc + 84u, 4, bytes);
  if (err == 0) info->dop.coptsExt = readUint32NoInc(bytes);
  return err;
}

int readDOPFib_106_on(wordDocInfo *info) {
  uint8_t bytes[WordDop_Size];
  // Placed in the buffer at its offset in the record: 88 + 412 = 500 bytes. The first 88 bytes of
  // the buffer are neither filled nor read.
  int err = readExact(info->tableStream, info->fib.pair[WordFib_Dop].fc + 88u, 412, bytes + 88);
  if (err != 0) return err;
  const uint8_t *c = bytes + 88;
  info->dop.adt = readUint16(&c);
  memcpy(info->dop.rest, c, sizeof info->dop.rest);
  return 0;
}

// Gives the caller a buffer to free, with at least WordDop_Size bytes, holding the file's own DOP
// bytes where they can be had and the packed record otherwise. Failed allocation is the sole
// error; an unreadable DOP is not one.
int MSWord_keepDOP(wordDocInfo *info, uint8_t **bytes, uint32_t *length) {
  enum { Largest = 4096 };
  *bytes = nullptr;
  *length = 0;
  const WordFcLcb *at = &info->fib.pair[WordFib_Dop];
  uint32_t held = info->fib.wIdent == Word_Ident8 && info->fib.nFib >= 0xC1 ? at->lcb : 0;
  if (held > Largest) held = Largest;
  // A range that would pass the 32-bit limit is treated as having no bytes to keep.
  if (at->fc > UINT32_MAX - held) held = 0;
  uint32_t size = held > (uint32_t)WordDop_Size ? held : (uint32_t)WordDop_Size;
  uint8_t *kept = (uint8_t *)Pal_Mem_calloc(size, 1);
  if (kept == nullptr) return 1;
  // Packed first so that a short record is completed: with 400 bytes held, those from 400 on come
  // from info->dop.
  MSWord_packDOP(&info->dop, kept);
  // Past the stream's end: the record as read.
  if (held > 0 && readExact(info->tableStream, at->fc, held, kept) != 0) {
    // The failed read may have overwritten part of the buffer, so the record is packed again and
    // any length beyond it is dropped.
    size = WordDop_Size;
    MSWord_packDOP(&info->dop, kept);
  }
  *bytes = kept;
  *length = size;
  return 0;
}

int buildDOP(wordDocInfo *info) {
  // The readers add 84 and 88 to fc in 32 bits; this keeps the sums from wrapping round to the
  // start of the stream.
  if (info->fib.pair[WordFib_Dop].fc > UINT32_MAX - WordDop_Size) return Ole_Err_EndOfStream;
  int err = readDOPFib_0_102(info);
  // Each newer range adds a reader to the ones before: nFib 101 uses the first, 104 the first two,
  // 106 all three. 193 is an exception that stops after the second, leaving adt and rest at zero.
  if (err == 0 && info->fib.nFib > 102) err = readDOPFib_103_105(info);
  if (err == 0 && info->fib.nFib > 105 && info->fib.nFib != 193) err = readDOPFib_106_on(info);
  if (err != 0) return err;
  // Each of bits 5 to 7 that is set adds one story: 0xA0 has bits 5 and 7 and adds 2. The counter
  // is added to, not reset, so a second call on the same record would count them twice.
  int grpfIhdt = WordDOP_grpfIhdt(&info->dop);
  for (int bit = 5; bit <= 7; bit++)
    if (grpfIhdt & (1 << bit)) info->headerStoryCounter++;
  return 0;
}
