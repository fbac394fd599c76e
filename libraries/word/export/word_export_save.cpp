// The .doc save driver, the table stream's middle block and the copy of the
// source's other streams and storages.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/files/file_utils.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/export/word_export_save.h"
#include "libraries/word/word_error.h"

namespace {

const uint16_t WordDocumentName[] = {'W', 'o', 'r', 'd', 'D', 'o', 'c', 'u', 'm', 'e', 'n', 't', 0};
const uint16_t Table1Name[] = {'1', 'T', 'a', 'b', 'l', 'e', 0};
const uint16_t Table0Name[] = {'0', 'T', 'a', 'b', 'l', 'e', 0};
const uint16_t DataName[] = {'D', 'a', 't', 'a', 0};

// Exact comparison of zero-terminated names; case counts.
int sameName(const uint16_t *a, const uint16_t *b) {
  while (*a != 0 && *a == *b) a++, b++;
  return *a == *b;
}

} // namespace

int streamCreate(Ole_docFile *output, Ole_stream **stream, const uint16_t *name) {
  return Ole_stream_createByName(output, stream, 0, name);
}

// Resets only the page buffers, page numbers, section list and objects. The other fields rely on
// the context having been allocated as zeroed memory.
void MSWord_ExpMgr_initialise(MSWord_ExportContext *c) {
  c->chpxPage = c->papxPage = 0;
  memset(c->chpxBuffer, 0, sizeof c->chpxBuffer);
  memset(c->papxBuffer, 0, sizeof c->papxBuffer);
  c->chpxBte = c->papxBte = nullptr;
  c->seds = nullptr;
  c->sedCount = c->sedCapacity = 0;
  c->objects = nullptr;
}

// Releases what the context holds but not the context itself, which Export_save frees afterwards.
void MSWord_ExpMgr_finalise(MSWord_ExportContext *c) {
  MSWord_Export_destroyObjects(c);
  MSWord_ExportContext_finalise(c);
}

namespace {

WordFcLcb *pairOf(MSWord_ExportContext *c, int n) { return &c->fib.pair[n]; }

} // namespace

// Each writer appends its table and stores the offset and size straight into the matching FIB
// pair. The story lengths must therefore be final before this runs, and the FIB must be written
// after it. The first error stops the rest. Index 0 of the object arrays goes with the main text
// and index 1 with the headers.
int MSWord_ExpMgr_exportTable(MSWord_ExportContext *c) {
  WordFIB *f = &c->fib;
  const MSWord_ExportObjects *o = c->objects;
  int err = 0;
  if (o != nullptr) {
    err = MSWord_exportTXBXSTable(c->tableStream, o->txbxs[0], o->txbxsCount[0], (int32_t)f->ccpTxbx,
                                  &pairOf(c, WordFib_PlcftxbxTxt)->fc, &pairOf(c, WordFib_PlcftxbxTxt)->lcb);
    if (err == 0)
      err = MSWord_exportTxbxBkdTable(c->tableStream, o->txbxs[0], o->txbxsCount[0], (int32_t)f->ccpTxbx,
                                      &pairOf(c, WordFib_PlcftxbxBkd)->fc, &pairOf(c, WordFib_PlcftxbxBkd)->lcb);
    if (err == 0)
      err = MSWord_exportTXBXSTable(c->tableStream, o->txbxs[1], o->txbxsCount[1], (int32_t)f->ccpHdrTxbx,
                                    &pairOf(c, WordFib_PlcfHdrtxbxTxt)->fc, &pairOf(c, WordFib_PlcfHdrtxbxTxt)->lcb);
    if (err == 0)
      err = MSWord_exportTxbxBkdTable(c->tableStream, o->txbxs[1], o->txbxsCount[1], (int32_t)f->ccpHdrTxbx,
                                      &pairOf(c, WordFib_PlcftxbxHdrBkd)->fc,
                                      &pairOf(c, WordFib_PlcftxbxHdrBkd)->lcb);
  }
  if (err == 0 && c->sedCount > 0) err = MSWord_ExpMgr_writePlcfsed(c, &f->pair[WordFib_PlcfSed].fc, &f->pair[WordFib_PlcfSed].lcb);
  if (err == 0 && c->hdd != nullptr)
    err = Export_Hdd_writePlcfHdd(c->hdd, c->tableStream, &f->pair[WordFib_PlcfHdd].fc, &f->pair[WordFib_PlcfHdd].lcb);
  if (err == 0 && c->chpxBte != nullptr)
    err = Export_Bte_writePlcfBte(c->chpxBte, c->tableStream, &f->pair[WordFib_PlcfBteChpx].fc,
                                  &f->pair[WordFib_PlcfBteChpx].lcb);
  if (err == 0 && c->papxBte != nullptr)
    err = Export_Bte_writePlcfBte(c->papxBte, c->tableStream, &f->pair[WordFib_PlcfBtePapx].fc,
                                  &f->pair[WordFib_PlcfBtePapx].lcb);
  if (err == 0) err = MSWord_exportEscherInfo(c);
  if (err == 0 && o != nullptr)
    err = MSWord_exportFSPATable(c->tableStream, o->fspa[0], o->fspaCount[0], (int32_t)f->ccpText,
                                 &pairOf(c, WordFib_PlcspaMom)->fc, &pairOf(c, WordFib_PlcspaMom)->lcb);
  if (err == 0 && o != nullptr)
    err = MSWord_exportFSPATable(c->tableStream, o->fspa[1], o->fspaCount[1], (int32_t)f->ccpHdd,
                                 &pairOf(c, WordFib_PlcspaHdr)->fc, &pairOf(c, WordFib_PlcspaHdr)->lcb);
  if (err == 0) err = MSWord_exportClx(c);
  if (err == 0) err = MSWord_exportFontInfo(c);
  if (err == 0) err = MSWord_exportDOP(c);
  if (err == 0) err = MSWord_exportSourceSettings(c);
  return err;
}

// Carries a few settings tables over unchanged from the source's table stream. A setting that is
// absent or cannot be read is skipped, so a damaged source does not stop the save; only lack of
// memory or a failed write does.
int MSWord_exportSourceSettings(MSWord_ExportContext *c) {
  enum { Largest = 1 << 20 };
  // For the older format openSource points sourceTable at the main stream, so equal pointers mean
  // there is no separate table stream to copy from.
  if (c->source == nullptr || c->sourceTable == nullptr || c->sourceTable == c->sourceWord) return 0;
  uint8_t head[2];
  uint32_t got = 0;
  if (Ole_stream_readBlockFrom(c->sourceWord, 2, 2, &got, head) != 0 || got != 2 || (head[0] | head[1] << 8) < 0xC1)
    return 0;
  if (Ole_stream_readBlockFrom(c->sourceWord, 152, 2, &got, head) != 0 || got != 2) return 0;
  // The number of offset and size pairs that the source's header really has; a kept index beyond
  // it would read other data as a pair.
  int pairs = head[0] | head[1] << 8;
  static const int kept[] = {WordFib_Cmds,       WordFib_Wss,     WordFib_SttbfAssoc,
                             WordFib_SttbfRMark, WordFib_StwUser, WordFib_SttbSavedBy};
  for (int n : kept) {
    uint8_t b[8];
    // Pairs are 8 bytes each, from offset 154: pair 10 is at 154 + 80 = 234.
    if (n >= pairs || Ole_stream_readBlockFrom(c->sourceWord, 154 + 8 * (uint32_t)n, 8, &got, b) != 0 || got != 8)
      continue;
    // The top byte is widened before the shift, since shifting a byte of 128 or more by 24 would
    // not fit a signed int.
    uint32_t fc = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
    uint32_t lcb = b[4] | b[5] << 8 | b[6] << 16 | (uint32_t)b[7] << 24;
    // An empty table needs no copy, and the limit of 1 MiB keeps a corrupt size from causing a
    // huge allocation.
    if (lcb == 0 || lcb > Largest) continue;
    uint8_t *bytes = nullptr;
    int err = MSWord_readTable(c->sourceTable, fc, lcb, &bytes);
    // 1 is lack of memory and ends the save; any other failure loses just this setting.
    if (err == 1) return 1;
    if (err != 0) continue;
    err = Ole_stream_seekX(c->tableStream, 0, 2);
    uint32_t start = Ole_stream_tell(c->tableStream);
    if (err == 0) err = Ole_stream_writeGeneric(c->tableStream, bytes, lcb);
    Pal_Mem_free(bytes);
    if (err != 0) return err;
    // The pair is set only after the bytes are written, so it never points at a table that failed.
    c->fib.pair[n].fc = start;
    c->fib.pair[n].lcb = lcb;
  }
  return 0;
}

namespace {

// Both passes over the main story, then the header and text-box stories,
// the closing paragraph mark after them, and every formatting page.
int stories(MSWord_ExportContext *c, MSWord_ExportTables *t) {
  Edr *doc = c->document;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  // Nothing is held yet, so this is the one place that may return early; later failures must reach
  // the release of root.
  if (err != 0 || root == nullptr) return err != 0 ? err : 8;
  WordFIB *f = &c->fib;
  MSWord_ExportObjects *o = MSWord_Export_objects(c);
  if (o == nullptr) err = 1;
  EdrParser_Walk w;
  // The text starts at 0x400, leaving the bytes before it for the file header.
  if (err == 0) err = Ole_stream_seekX(c->wordStream, 0x400, 0);
  if (err == 0) {
    EdrParser_initialiseText(&w, c, t, Story_Main, c->fields[ExportStory_Main], 0);
    err = EdrParser_walk(&w, root);
    // The walk is closed even after it failed, and the error of the walk itself takes precedence.
    int ended = EdrParser_finalise(&w);
    if (err == 0) err = ended;
    f->ccpText = (uint32_t)w.chars;
  }
  if (err == 0) err = parseHeaderFooter(t, c, Walk_Text);
  if (err == 0 && o->textboxCount[0] > 0) err = parseTextboxText(t, c, Story_Textboxes);
  if (err == 0 && o->textboxCount[1] > 0) err = parseTextboxText(t, c, Story_HeaderTextboxes);
  // Text in any story besides the main one calls for one closing paragraph mark after all of them,
  // and that mark counts in the total.
  int extra = f->ccpFtn != 0 || f->ccpHdd != 0 || f->ccpTxbx != 0 || f->ccpHdrTxbx != 0;
  const uint16_t mark = 0x0D;
  if (err == 0) err = Ole_stream_seekX(c->wordStream, 0, 2);
  if (err == 0 && extra) err = writeUnicodeString(c->wordStream, &mark, 1);
  const uint32_t total = f->ccpText + f->ccpFtn + f->ccpHdd + f->ccpMcr + f->ccpAtn + f->ccpEdn + f->ccpTxbx +
                         f->ccpHdrTxbx + (extra ? 1 : 0);
  // Each character takes two bytes. Ten main characters and five of header text plus the mark make
  // 16, so the stream must end at 0x400 + 32 = 0x420. Any other end means the counts and the text
  // differ, and all later offsets would be wrong.
  if (err == 0 && Ole_stream_tell(c->wordStream) != 0x400 + 2 * total) err = 8; // the walks disagree
  f->fcMin = 0x400;
  f->fcMac = 0x400 + 2 * total;
  // The formatting pass starts with fresh page numbers and needs both page indexes to exist before
  // its first entry.
  c->chpxPage = c->papxPage = 0;
  if (err == 0) err = Export_Bte_create(c, &c->chpxBte);
  if (err == 0) err = Export_Bte_create(c, &c->papxBte);
  // The formatting pass over the same stories.
  if (err == 0) {
    // The formatting initialiser is not handed the context or the tables, so they are set by hand
    // first.
    w.x = c;
    w.tables = t;
    err = EdrParser_initialiseFkp(&w, Story_Main, 0x400);
    if (err == 0) err = EdrParser_walk(&w, root);
    if (err == 0) err = EdrParser_Fkp_setNextRunText(&w);
    if (err == 0) err = EdrParser_Fkp_setNextParaText(&w);
    // This pass must count the same characters as the text pass, or its formatting ranges would
    // cover the wrong text.
    if (err == 0 && (uint32_t)w.cp != f->ccpText) err = 8;
    int ended = EdrParser_finaliseFkp(&w);
    if (err == 0) err = ended;
  }
  // The root is needed by both passes, so it is released only here, whether or not they succeeded.
  Edr_Obj_releaseHandle(doc, root);
  if (err == 0) err = parseHeaderFooter(t, c, Walk_Fkp);
  if (err == 0 && o->textboxCount[0] > 0) err = parseTextboxFKP(t, c, Story_Textboxes);
  if (err == 0 && o->textboxCount[1] > 0) err = parseTextboxFKP(t, c, Story_HeaderTextboxes);
  if (err == 0 && extra) {
    // The closing mark: the main story's last paragraph properties.
    uint32_t at = f->fcMac - 2;
    Export_Grpprl *m = t->lastParaMods;
    static const uint8_t istd[2] = {0, 0};
    // Without saved paragraph properties, two zero bytes stand in as the whole property list.
    const uint8_t *bytes = m->length > 0 ? m->bytes : istd;
    uint32_t length = m->length > 0 ? m->length : 2;
    err = MSWord_ExpMgr_FKP_addPAPX(c, at, f->fcMac, nullptr, length, bytes);
    // The index entry is added after the properties, so it records the page that is current once
    // they are stored.
    if (err == 0) err = Export_Bte_addEntry(c->papxBte, at, f->fcMac, c->papxPage);
    if (err == 0) err = MSWord_ExpMgr_FKP_addCHPX(c, at, f->fcMac, 0, nullptr);
    if (err == 0) err = Export_Bte_addEntry(c->chpxBte, at, f->fcMac, c->chpxPage);
  }
  // The last pages are still in memory at this point; without these calls their formatting would
  // not reach the stream.
  if (err == 0) err = MSWord_ExpMgr_FKP_writeChpxBufferToStream(c);
  if (err == 0) err = MSWord_ExpMgr_FKP_writePapxBufferToStream(c);
  if (err == 0) err = MSWord_ExpMgr_Sepx_writeSepxBufferToStream(c);
  // The stories lie in one unbroken run, so a single piece from character 0 to total describes
  // them all. It must be added before exportTable writes the piece table.
  if (err == 0) err = MSWord_ExpMgr_addPCD(c, 0, (int32_t)total, 0x400);
  return err;
}

} // namespace

// Builds the contents of the main and table streams. The stories come first, because the tables
// need their lengths and the objects, fields and bookmarks they collect. Each step is skipped once
// err is set, and control still reaches the cleanup at the end.
int MSWord_Export_manager(MSWord_ExportContext *c) {
  // Must start zeroed: the cleanup is reached even when creating the first member fails.
  MSWord_ExportTables t = {};
  int err = Export_Stylesheet_create(c, &t.sheet);
  if (err == 0) err = Export_List_create(c, &t, &t.lists);
  // The style sheet is made before the lists, so it can be given them only now.
  if (err == 0) Export_Stylesheet_setLists(t.sheet, t.lists);
  if (err == 0) err = Export_Grpprl_create(&t.lastParaMods);
  for (int i = 0; i < 4 && err == 0; i++)
    if (c->fields[i] == nullptr) err = Export_Plcffld_create(c, &c->fields[i]);
  if (err == 0 && c->bookmarks == nullptr) err = Export_Bookmark_create(c, &c->bookmarks);
  if (err == 0) err = stories(c, &t);
  WordFIB *f = &c->fib;
  if (err == 0) err = Ole_stream_seekX(c->tableStream, 0, 2);
  if (err == 0) err = Export_Stylesheet_write(t.sheet, c->tableStream, &f->pair[WordFib_Stshf].fc, &f->pair[WordFib_Stshf].lcb);
  if (err == 0) {
    // Both pairs refer to the same bytes; the style sheet is written once.
    f->pair[WordFib_StshfOrig] = f->pair[WordFib_Stshf];
    err = MSWord_ExpMgr_exportTable(c);
  }
  if (err == 0) err = Ole_stream_seekX(c->tableStream, 0, 2);
  if (err == 0 && Export_List_getNoOfLfo(t.lists) > 0) {
    err = Export_List_writeRgLst(t.lists, c->tableStream, &f->pair[WordFib_PlcfLst].fc, &f->pair[WordFib_PlcfLst].lcb);
    if (err == 0)
      err = Export_List_writeHpllfo(t.lists, c->tableStream, &f->pair[WordFib_PlfLfo].fc, &f->pair[WordFib_PlfLfo].lcb);
    if (err == 0)
      err = Export_List_writeSttbListNames(t.lists, c->tableStream, &f->pair[WordFib_SttbListNames].fc,
                                           &f->pair[WordFib_SttbListNames].lcb);
  }
  // The order must match the indexes of c->fields, as entry i of each array belongs to the same
  // story.
  static const int fieldPairs[4] = {WordFib_PlcfFldMom, WordFib_PlcfFldHdr, WordFib_PlcfFldTxbx, WordFib_PlcfFldHdrTxbx};
  for (int i = 0; i < 4 && err == 0; i++)
    err = Export_Plcffld_write(c->fields[i], c->tableStream, &f->pair[fieldPairs[i]].fc, &f->pair[fieldPairs[i]].lcb);
  if (err == 0) {
    // The limit is the total character count plus 2: for 16 characters, 18. It is set before any
    // of the bookmark tables is written.
    Export_Bookmark_setCpLim(c->bookmarks, (int32_t)((f->fcMac - 0x400) / 2) + 2);
    err = Export_Bookmark_writeSttbBkmk(c->bookmarks, c->tableStream, &f->pair[WordFib_SttbfBkmk].fc,
                                        &f->pair[WordFib_SttbfBkmk].lcb);
  }
  if (err == 0)
    err = Export_Bookmark_writePlcfBkmkf(c->bookmarks, c->tableStream, &f->pair[WordFib_PlcfBkf].fc,
                                         &f->pair[WordFib_PlcfBkf].lcb);
  if (err == 0)
    err = Export_Bookmark_writePlcfBkmkl(c->bookmarks, c->tableStream, &f->pair[WordFib_PlcfBkl].fc,
                                         &f->pair[WordFib_PlcfBkl].lcb);
  if (err == 0) err = Ole_stream_seekX(c->wordStream, 0, 2);
  // Taken before the padding below, so the zero bytes are not counted as content.
  if (err == 0) f->cbMac = Ole_stream_tell(c->wordStream) + 1;
  // Readers expect the main stream in the big-block area: at least 4096
  // bytes, zero-padded.
  if (err == 0 && Ole_stream_tell(c->wordStream) < 4096) {
    // A stream that ends at 1500 gets 2596 zero bytes.
    uint32_t pad = 4096 - Ole_stream_tell(c->wordStream);
    uint8_t *zeros = (uint8_t *)Pal_Mem_calloc(1, pad);
    err = zeros == nullptr ? 1 : Ole_stream_writeGeneric(c->wordStream, zeros, pad);
    Pal_Mem_free(zeros);
  }
  // Only the tables local to this function go here; the fields and bookmarks belong to the context
  // and live on until it is finalised.
  Export_Stylesheet_destroy(t.sheet);
  Export_List_destroy(t.lists);
  Export_Grpprl_destroy(t.lastParaMods);
  Pal_Mem_free(t.headerIds);
  return err;
}

// ---- the source's other entries.

int copyOleDirectory(Ole_docFile *source, uint32_t sourceParent, Ole_docFile *output, uint32_t outputParent) {
  return MSWord_copyOleDirectoryAt(source, sourceParent, output, outputParent, 0);
}

// Copies the entries under one storage and calls itself for each nested storage. An entry of
// another type is passed over.
int MSWord_copyOleDirectoryAt(Ole_docFile *source, uint32_t sourceParent, Ole_docFile *output, uint32_t outputParent,
                              int depth) {
  // Bounds the recursion on deep or circular directories. This is not an error: storages found at
  // depth 31 are created but stay empty.
  if (depth >= 32) return 0;
  uint32_t id = 0;
  int err = Ole_entry_first(source, sourceParent, &id);
  uint8_t *buffer = nullptr;
  while (err == 0) {
    const uint16_t *name = nullptr;
    uint32_t type = 0;
    err = Ole_entry_readName(source, id, &name);
    if (err == 0) err = Ole_entry_readType(source, id, &type);
    if (err != 0) break;
    if (type == Ole_Type_Storage) {
      // Starts as zeros because the result of the read is ignored; a storage without a readable
      // class id is still copied.
      unsigned char classId[16] = {};
      Ole_entry_readClassId(source, id, classId);
      uint32_t made = 0;
      err = Ole_entry_createDirectory(output, outputParent, name, classId, &made);
      if (err == 0) err = MSWord_copyOleDirectoryAt(source, id, output, made, depth + 1);
    } else if (type == Ole_Type_Stream &&
               !(sourceParent == 0 && (sameName(name, WordDocumentName) || sameName(name, Table0Name) ||
                                       sameName(name, Table1Name) || sameName(name, DataName)))) {
      // Allocated at the first stream and reused for the others of this storage; each level of
      // recursion has its own.
      if (buffer == nullptr && (buffer = (uint8_t *)Pal_Mem_malloc(4096)) == nullptr) {
        err = 1;
        break;
      }
      uint32_t made = 0;
      Ole_stream *to = nullptr, *from = nullptr;
      err = Ole_entry_createFile(output, outputParent, name, &made);
      if (err == 0) err = Ole_stream_open(output, &to, made);
      // A source stream that will not open leaves an empty stream in the output, and the copy goes
      // on.
      if (err == 0 && Ole_stream_open(source, &from, id) == 0) {
        for (;;) {
          uint32_t got = 0;
          int read = Ole_stream_readBlock(from, 4096, &got, buffer);
          if (got > 0) err = Ole_stream_writeGeneric(to, buffer, got);
          // Bytes that arrive together with a read error are written before the loop ends. A read
          // error ends this stream only, while a write error ends the whole copy. At the end of
          // the stream one more read returns nothing and stops the loop.
          if (err != 0 || got == 0 || (read != 0 && read != Ole_Err_EndOfStream)) break;
        }
        (void)Ole_stream_close(&from); // frees it: fails only for a stream of another file
      }
      if (to != nullptr) (void)Ole_stream_close(&to); // frees it: fails only for a stream of another file
    }
    if (err == 0) err = Ole_entry_next(source, sourceParent, &id);
  }
  Pal_Mem_free(buffer);
  // Running out of entries, or having none, is how the loop normally ends, so both codes become
  // success.
  return err == Ole_Err_NoChild || err == Ole_Err_NoMoreChildren ? 0 : err;
}

// Must run while the source is still open, and takes the root of both files as the starting point.
int MSWord_exportOpaqueData(MSWord_ExportContext *c) {
  if (c->source == nullptr) return 0;
  return copyOleDirectory(c->source, 0, c->output, 0);
}

// ---- the save.

namespace {

// Opens the source's streams; 3845 for a file of neither Word version.
int openSource(MSWord_ExportContext *c, const Url *url) {
  int err = Ole_docFile_open(url, &c->source, c->context);
  if (err != 0) return err;
  unsigned char classId[16] = {};
  // The output's root takes the source's class id; if it cannot be read, the save goes on without
  // it.
  if (Ole_entry_readClassId(c->source, 0, classId) == 0) Ole_entry_writeClassId(c->output, 0, classId);
  err = Ole_stream_openByName(c->source, &c->sourceWord, 0, WordDocumentName);
  uint8_t head[12] = {};
  if (err == 0) err = Ole_stream_readGeneric(c->sourceWord, head, sizeof head);
  if (err != 0) return err;
  uint16_t ident = (uint16_t)(head[0] | head[1] << 8), flags = (uint16_t)(head[10] | head[11] << 8);
  if (ident == Word_Ident6) {
    // This format keeps everything in the main stream, so the three pointers share one stream.
    // closeSource has to know this in order not to close it more than once.
    c->sourceTable = c->sourceData = c->sourceWord;
    return 0;
  }
  if (ident != Word_Ident8) return Word_Err_NotWordFile;
  err = Ole_stream_openByName(c->source, &c->sourceTable, 0, (flags & WordFib_fWhichTblStm) ? Table1Name : Table0Name);
  // The data stream is optional, so its absence only leaves the pointer null.
  if (err == 0 && Ole_stream_openByName(c->source, &c->sourceData, 0, DataName) != 0) c->sourceData = nullptr;
  return err;
}

// The shared pointers are compared with sourceWord while it is still open, then cleared, so each
// stream is closed once. The file goes last, after its streams.
void closeSource(MSWord_ExportContext *c) {
  if (c->sourceTable != nullptr && c->sourceTable != c->sourceWord) (void)Ole_stream_close(&c->sourceTable); // frees it: fails only for a stream of another file
  if (c->sourceData != nullptr && c->sourceData != c->sourceWord) (void)Ole_stream_close(&c->sourceData); // frees it: fails only for a stream of another file
  c->sourceTable = c->sourceData = nullptr;
  if (c->sourceWord != nullptr) (void)Ole_stream_close(&c->sourceWord); // frees it: fails only for a stream of another file
  if (c->source != nullptr) (void)Ole_docFile_close(&c->source); // read only: nothing to commit
}

// Whether two URLs name the same file path. A backslash is a byte of a
// file name to the file system, not a separator: "a\b" and "a/b" are two
// files, and only the one saved over is the source the save replaced.
int samePath(const Url *a, const Url *b) {
  uint16_t *p = Url_toString(a, Url_Path), *q = Url_toString(b, Url_Path);
  int same = p != nullptr && q != nullptr && ustrcmp(p, q) == 0;
  Pal_Mem_free(p);
  Pal_Mem_free(q);
  return same;
}

// The order matters: the manager fills in the offsets that the FIB stores, and the source must
// stay open until its other entries are copied. Everything opened is closed on failure too.
int writeFile(MSWord_ExportContext *c, const Url *output, const Url *source) {
  int err = Ole_docFile_create(output, &c->output, c->context);
  if (err == 0) err = streamCreate(c->output, &c->wordStream, WordDocumentName);
  if (err == 0) err = streamCreate(c->output, &c->tableStream, Table1Name);
  if (err == 0) err = streamCreate(c->output, &c->dataStream, DataName);
  if (err == 0) err = openSource(c, source);
  if (err == 0) err = MSWord_Export_manager(c);
  if (err == 0) err = MSWord_exportFIB(c);
  if (err == 0) err = MSWord_exportOpaqueData(c);
  closeSource(c);
  // The streams are closed before the file that holds them is synced.
  Ole_stream **streams[3] = {&c->wordStream, &c->tableStream, &c->dataStream};
  for (Ole_stream **s : streams)
    if (*s != nullptr) (void)Ole_stream_close(s); // frees it: fails only for a stream of another file
  if (c->output != nullptr) {
    // Only a complete file is synced, but it is closed in any case. A failed sync is reported
    // ahead of a failed close, and an earlier error ahead of both.
    int synced = err == 0 ? Ole_docFile_sync(c->output) : 0;
    int closed = Ole_docFile_close(&c->output);
    if (err == 0) err = synced != 0 ? synced : closed;
  }
  return err;
}

} // namespace

// Writes a temporary file beside the target and renames it into place. The source is read during
// the save and may be the target itself, so writing straight to the target would destroy data
// still needed.
int Export_save(Kelda_Context *context, Edr *document, const Url *target) {
  if (context == nullptr || document == nullptr || target == nullptr) return Error_MissingArgument;
  Url *source = nullptr;
  int err = Edr_getSourceUrl(document, &source);
  // A document without a source file cannot be saved here, because the save copies from it.
  if (err == 0 && source == nullptr) err = Error_MissingArgument;
  if (err != 0) return err;
  MSWord_ExportContext *c = (MSWord_ExportContext *)Pal_Mem_calloc(1, sizeof(MSWord_ExportContext));
  static const uint16_t prefix[] = {'.', 's', 'a', 'v', 'e', 0};
  Url *temporary = nullptr;
  if (c == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = File_getTempUrlBeside(context, target, prefix, &temporary);
  if (err == 0) {
    c->context = context;
    c->document = document;
    MSWord_initFIB(c);
    MSWord_initDOP(c);
    MSWord_ExpMgr_initialise(c);
    Edr_Obj root = nullptr;
    if (Edr_getRoot(document, &root) == 0 && root != nullptr) {
      void *data = nullptr;
      Edr_Obj_getPrivData(document, root, &data);
      c->privData = (Export_PrivData *)data;
      // The defaults are set first, and the source's properties are then applied where the
      // document kept them.
      if (c->privData != nullptr) MSWord_initDOPFromSource(c, c->privData->dop, c->privData->dopLength);
      Edr_Obj_releaseHandle(document, root);
    }
    err = writeFile(c, temporary, source);
    // The target is replaced in one step, and only by a complete file.
    if (err == 0) err = File_rename(context, temporary, target);
    // Reached when either the writing or the rename failed; the target has not been replaced then.
    if (err != 0) (void)File_delete(context, temporary); // a file left behind is harmless
    // The source now holds the pictures where the new file put them.
    if (err == 0 && samePath(source, target)) MSWord_Export_applyPictureMoves(document, c->objects);
  }
  // Also runs when no temporary name could be made; the context is then all zeros and was never
  // initialised, so finalising must accept that state.
  if (c != nullptr) MSWord_ExpMgr_finalise(c);
  Pal_Mem_free(c);
  Url_destroy(temporary);
  Url_destroy(source);
  return err;
}
