/*
 * Reads an Excel workbook stream record by record into an Excel_Reader, and into a document's
 * tables when one is given. Excel_readWorkbookInto opens the stream, reads the workbook-wide
 * records (fonts, formats, shared strings, sheet list), then seeks to the position noted for each
 * sheet and reads it by its substream type. Cells are gathered in rows sorted by row number, whose
 * memory comes from slabs belonging to the sheet. For BIFF8, many records are also noted by stream
 * position, so that the writer can copy them. Most functions return 0 or an error number, and
 * Excel_Reader_destroy frees whatever was built, after a failure too.
 */
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/excel/xls_chart.h"
#include "libraries/excel/xls_bytes.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/streams/ole/ole.h"

#if defined(__SANITIZE_ADDRESS__)
#define SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLAB_ASAN 1
#endif
#endif
#ifdef SLAB_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint16_t RecordBof = 0x0809;
constexpr uint16_t RecordEof = 0x000A;
constexpr uint16_t RecordContinue = 0x003C;
constexpr uint32_t MaximumRows = 65536;
constexpr uint32_t MaximumColumns = 256;
constexpr uint16_t MaximumEntries = 65535;

// Built from two little-endian words, so the result does not depend on the machine's byte order or
// on the alignment of p. The copy through memcpy avoids reading an integer as a double through a
// cast pointer.
double leDouble(const uint8_t *p) {
  uint64_t bits = Xls_le32(p) | ((uint64_t)Xls_le32(p + 4) << 32);
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

// Three error numbers of the stream layer become 17, the number this code also gives for a record
// too short for its fields; other numbers pass through unchanged.
int streamError(int err) { return err == 3600 || err == 3602 || err == 3604 ? 17 : err; }

// One record with its body read (at most 8224 bytes).
struct Record {
  Excel_RecordHeader header;
  // keepRecord relies on this being taken after the 4-byte header: offset - 4 is where the record
  // itself starts.
  uint32_t offset; // stream position of the body
  uint8_t body[8224];
};

// Leaves the stream just past the body. A handler that reads its record from the stream itself
// must therefore first step back by the body's length.
int readRecord(Ole_stream *stream, Record *record) {
  int err = Excel_readRecordHeader(stream, &record->header);
  if (err != 0) return err;
  record->offset = Ole_stream_tell(stream);
  if (record->header.length == 0) return 0;
  return streamError(Ole_stream_readGeneric(stream, record->body, record->header.length));
}

// Clearing the pointer lets the same cell be passed here again, or be given a new text, without a
// second free of the old one.
void freeCellText(Excel_Cell *cell) {
  Pal_Mem_free(cell->text);
  cell->text = nullptr;
}

} // namespace

/* ---- the read rows' memory ---- */

// A sheet's rows and their cell arrays are carved from slabs of the sheet's
// own, each piece after a word naming its slab. A slab goes back to the
// heap once every piece carved from it has gone. Rows go in order as their
// cells go into the table, so the slabs they empty, each one large block,
// serve the table's cell chunks that follow; freed one by one, the same
// small blocks would wait in the heap's bins for blocks of their own sizes,
// and the chunks would take fresh memory.
struct Excel_RowSlab {
  uint32_t used; // bytes carved, from the slab's data after this record
  // Counts pieces, not bytes. Space let go inside a slab is not carved again, since used only
  // grows; the slab is reclaimed as a whole when this reaches 0.
  uint32_t live; // pieces carved and still held
};

namespace {

// The data of a slab: the largest piece, a row of every column, fits many
// times over.
constexpr uint32_t SlabData = 64 * 1024 - 64;
static_assert(sizeof(Excel_RowSlab) % 8 == 0 && sizeof(Excel_Row) % 8 == 0 && sizeof(Excel_Cell) % 8 == 0,
              "a slab's pieces are 8-byte aligned");
// carve does not compare a piece with the size of a fresh slab, so a larger one would run past the
// end. SlabData is 65472, and an eighth of it leaves 8184 bytes for the leading word and 256
// cells.
static_assert(8 + MaximumColumns * sizeof(Excel_Cell) <= SlabData / 8, "a full row fits a slab");

// In sanitizer builds what is not carved, or was let go, of a slab is
// marked for AddressSanitizer, as the heap marks its own free space.
#ifdef SLAB_ASAN
void slabMark(void *p, size_t n, bool usable) {
  if (usable)
    __asan_unpoison_memory_region(p, n);
  else
    __asan_poison_memory_region(p, n);
}
#else
void slabMark(void *, size_t, bool) {}
#endif

unsigned char *slabData(Excel_RowSlab *s) { return (unsigned char *)(s + 1); }

// bytes of memory (a multiple of 8) carved for the sheet's rows, or null.
void *carve(Excel_Sheet *sheet, size_t bytes) {
  // The word in front of the piece holds the slab's address, which is how letGo finds the slab
  // from the piece alone.
  size_t need = sizeof(Excel_RowSlab *) + bytes;
  Excel_RowSlab *s = sheet->slab;
  // A piece that does not fit leaves the rest of the current slab unused and starts a new one.
  if (s == nullptr || s->used + need > SlabData) {
    auto *fresh = (Excel_RowSlab *)Pal_Mem_malloc(sizeof(Excel_RowSlab) + SlabData);
    if (fresh == nullptr) return nullptr;
    fresh->used = fresh->live = 0;
    slabMark(slabData(fresh), SlabData, false);
    // The slab replaced here needs no list to be found again: it still has live pieces, as letGo
    // clears sheet->slab when the last one goes, and the last of those pieces to go will free it.
    sheet->slab = s = fresh;
  }
  auto *piece = (Excel_RowSlab **)(slabData(s) + s->used);
  slabMark(piece, need, true);
  s->used += (uint32_t)need;
  s->live++;
  *piece = s;
  // The caller gets the memory after the word, with its contents not set; findRow clears it and
  // readRowRecord overwrites it.
  return piece + 1;
}

// Lets go of a piece of bytes carved for the sheet's rows (null: nothing).
void letGo(Excel_Sheet *sheet, void *p, size_t bytes) {
  // Null is an ordinary case: a row without cells has no array, and addCell passes the old array
  // of such a row when it makes the first one.
  if (p == nullptr) return;
  Excel_RowSlab **piece = (Excel_RowSlab **)p - 1;
  Excel_RowSlab *s = *piece;
  // bytes must be the size given to carve, and each piece may be let go only once, or the count
  // reaches 0 while other pieces are still in use.
  if (--s->live == 0) {
    // The sheet's last slab too: a workbook's sheets, their rows gone into
    // their tables, keep none while the sheets after them are read.
    if (s == sheet->slab) sheet->slab = nullptr;
    Pal_Mem_free(s);
    return;
  }
  // The leading word is marked too, so in a sanitizer build a second release of the piece is
  // reported when its word is read.
  slabMark(piece, sizeof *piece + bytes, false);
}

// Frees a row's cell texts and lets go of its cells and itself.
void freeRow(Excel_Sheet *sheet, Excel_Row *row) {
  for (uint32_t c = 0; c < row->count; c++)
    if (row->cells[c].text != nullptr) Pal_Mem_free(row->cells[c].text);
  // The cells go before the row, because their address and capacity are read from the row. The
  // size is taken from capacity, not count, to match what was carved.
  letGo(sheet, row->cells, row->capacity * sizeof(Excel_Cell));
  letGo(sheet, row, sizeof *row);
}

void destroySheet(Excel_Sheet *sheet) {
  for (uint32_t i = 0; i < sheet->rowCount; i++) freeRow(sheet, sheet->rows[i]);
  // Read only after the loop: letting go of the last piece frees the current slab and clears this
  // field, so a pointer taken earlier would be freed twice.
  Pal_Mem_free(sheet->slab);
  Pal_Mem_free(sheet->rows);
  Pal_Mem_free(sheet->merges);
  Pal_Mem_free(sheet->columns);
  Pal_Mem_free(sheet->name);
  Pal_Mem_free(sheet->header);
  Pal_Mem_free(sheet->footer);
  for (uint32_t i = 0; i < sheet->hlinkCount; i++) Pal_Mem_free(sheet->hlinks[i].target);
  Pal_Mem_free(sheet->hlinks);
  Pal_Mem_free(sheet->notes);
  CompactTable_Record_destroyAll(&sheet->keptFirst, &sheet->keptLast);
  CompactTable_Record_destroyAll(&sheet->drawingFirst, &sheet->drawingLast);
  Excel_SheetFormulas_finalise(&sheet->formulas);
  Pal_Mem_free(sheet);
}

// Appends one entry to a list counted in 16 bits; a full list drops it.
template <typename T> int appendEntry(T **list, uint32_t *count, uint32_t *capacity, const T &entry) {
  if (*count >= MaximumEntries) return 0;
  if (*count == *capacity) {
    // Capacities run 8, 16, 32 and so on up to 65536, where the limit on entries stops the growth,
    // so the doubling cannot overflow. List and capacity change only once the new block is there;
    // after a failure the old list is still valid and owned by the sheet.
    uint32_t grown = *capacity == 0 ? 8 : *capacity * 2;
    auto *more = (T *)Pal_Mem_realloc(*list, grown * sizeof(T));
    if (more == nullptr) return 1;
    *list = more;
    *capacity = grown;
  }
  (*list)[(*count)++] = entry;
  return 0;
}

/* ---- kept records ---- */

// Keeps the record just handled for the writer: a CONTINUE joins the block
// of the record before it, and bytes a handler consumed beyond the body
// become the record's block.
int keepRecord(CompactTable_Record **head, CompactTable_Record **tail, const Record *r, Ole_stream *stream,
               bool join = false) {
  // The stream position tells how far the record's handler has read, so this must be called after
  // the handler and before the next header is read.
  uint32_t end = Ole_stream_tell(stream), bodyEnd = r->offset + r->header.length;
  if (r->header.type == RecordContinue || join) {
    // Only a record that ends where this one starts takes it.
    CompactTable_Record *last = *tail;
    // With no record to join, the bytes are passed over without an error.
    if (last == nullptr) return 0;
    uint32_t blockLength = CompactTable_Record_getBlockLength(last);
    uint32_t lastEnd = blockLength != 0 ? CompactTable_Record_getBlockOffset(last) + blockLength
                                        : CompactTable_Record_getOffset(last) + CompactTable_Record_getLength(last);
    // Both positions are compared at the header. A CONTINUE whose own record was not kept fails
    // this test, and so is not attached to an unrelated earlier record.
    if (lastEnd != r->offset - 4) return 0;
    // The block includes the headers of the joined records. For a body at 104 of 20 bytes, a
    // CONTINUE with its body at 128 and 10 bytes long starts at 124 and ends at 138: the block is
    // 14 bytes from 124. Another one ending at 148 makes it 24 bytes, still from 124.
    uint32_t from = blockLength != 0 ? CompactTable_Record_getBlockOffset(last) : r->offset - 4;
    int err = CompactTable_Record_setBlockOffset(last, from);
    return err != 0 ? err : CompactTable_Record_setBlockLength(last, end - from);
  }
  CompactTable_Record *kept = nullptr;
  int err = CompactTable_Record_store(head, tail, 1, r->header.type, r->header.length, r->offset, &kept);
  // For example, readSst reads through the CONTINUE records of the string table, so the main loop
  // does not meet them; they are kept here as the block of the SST record.
  if (err == 0 && end > bodyEnd) {
    err = CompactTable_Record_setBlockOffset(kept, bodyEnd);
    if (err == 0) err = CompactTable_Record_setBlockLength(kept, end - bodyEnd);
  }
  return err;
}

// The worksheet records the writer copies; FORMULA and what follows it stand
// for the formulas the sheet table does not hold.
bool keptInWorksheet(uint16_t t) {
  // The caller deals with CONTINUE, the drawing record 0x00EC and the types of followsFormula
  // before asking here, so they are not in this list. A type missing from all of these is not
  // copied by the writer.
  return (t >= 0x000C && t <= 0x000D) || (t >= 0x000F && t <= 0x0015) || (t >= 0x0019 && t <= 0x001B) ||
         t == 0x001D || (t >= 0x0026 && t <= 0x002B) || t == 0x0041 || t == 0x004D || t == 0x005E ||
         t == 0x0063 || (t >= 0x0080 && t <= 0x0084) || t == 0x0090 || t == 0x0099 || t == 0x009D ||
         (t >= 0x00A0 && t <= 0x00A1) || t == 0x00B0 || t == 0x00E9 || t == 0x00EF || (t >= 0x01AF && t <= 0x01B2) ||
         t == 0x01B8 || t == 0x01BA || t == 0x01BC || t == 0x01BE || t == 0x023E || t == 0x0866 || t == 0x0867 ||
         t == 0x0006 || t == 0x001C || t == 0x000A ||
         // label ranges, the conditional formats of later versions (with
         // their rules, extensions and continuations), page layout view,
         // headers and footers, the selection of the drawing's shapes
         t == 0x015F || (t >= 0x0879 && t <= 0x087B) || t == 0x087F || t == 0x088B || t == 0x089C ||
         t == 0x00ED ||
         // saving's recalculation flag, and two records of later versions
         // (after the cells, after the window settings)
         t == 0x005F || t == 0x01C2 || t == 0x08C8;
}

// These records belong to the FORMULA before them. The caller joins them to its block instead of
// keeping them as records of their own, and only while a FORMULA is the last record kept.
bool followsFormula(uint16_t t) { return t == 0x0207 || t == 0x0221 || t == 0x04BC || t == 0x0236; }

/* ---- globals ---- */

int addFont(Excel_Reader *reader, const Excel_Font *font) {
  // Takes over font->name in every case: the name is either stored with the font or freed here. A
  // font beyond the limit is dropped without an error.
  if (reader->fontCount == MaximumEntries) {
    Pal_Mem_free(font->name);
    return 0;
  }
  if (reader->fontCount == reader->fontCapacity) {
    // Doubling needs a capacity above 0, which Excel_readWorkbookInto provides by starting at 16.
    // The sum is done in 32 bits, since 32768 doubled is 65536 and would become 0 in the 16-bit
    // field; it is cut to 65535 instead.
    uint32_t capacity = reader->fontCapacity * 2u;
    if (capacity > MaximumEntries) capacity = MaximumEntries;
    auto *grown = (Excel_Font *)Pal_Mem_realloc(reader->fonts, capacity * sizeof(Excel_Font));
    if (grown == nullptr) {
      Pal_Mem_free(font->name);
      return 1;
    }
    reader->fonts = grown;
    reader->fontCapacity = (uint16_t)capacity;
  }
  reader->fonts[reader->fontCount++] = *font;
  return 0;
}

int readBoundsheet(Excel_Reader *reader, const Record *r) {
  // Six bytes of fixed fields (a 4-byte position, visibility, type) and at least one byte of the
  // name.
  if (r->header.length < 7) return 17;
  uint32_t count = 0;
  uint16_t *name = nullptr;
  int err = Excel_readBoundsheetName(r->body + 6, r->header.length - 6u, &count, &name, reader->version);
  if (err != 0) return err;
  auto *sheet = (Excel_Sheet *)Pal_Mem_calloc(1, sizeof(Excel_Sheet));
  if (sheet == nullptr) {
    Pal_Mem_free(name);
    return 1;
  }
  sheet->name = name;
  // Excel_readWorkbookInto seeks here to read the sheet. At this point only the position is noted,
  // and nothing has checked that a BOF is there.
  sheet->bofPosition = Xls_le32(r->body);
  sheet->visibility = r->body[4] & 3;
  sheet->type = r->body[5] & 15;
  sheet->margins[0] = sheet->margins[1] = 0.2;
  sheet->margins[2] = sheet->margins[3] = 0.3;
  // UINT32_MAX and 0xFFFF stand for no cell yet: the first cell added is below both and so becomes
  // the start of the used range.
  sheet->firstRow = UINT32_MAX;
  sheet->firstColumn = 0xFFFF;
  sheet->defaultRowHeight = 255;
  sheet->defaultColumnWidth = 8;
  if (reader->lastSheet != nullptr)
    reader->lastSheet->next = sheet;
  else
    reader->sheets = sheet;
  // Appending at the end keeps the sheets in the order of their records, which gives each its
  // ordinal later.
  reader->lastSheet = sheet;
  reader->sheetCount++;
  return 0;
}

// The bytes of the CONTINUE records right after the current record, which
// bound how many strings an SST can hold.
int continuedBytes(Ole_stream *stream, uint64_t *total) {
  // The walk only measures; the position is restored so that the strings can then be read from the
  // start. A header that cannot be read just ends the walk and is not an error.
  uint32_t start = Ole_stream_tell(stream);
  int err = 0;
  for (;;) {
    Excel_RecordHeader h;
    if (Excel_readRecordHeader(stream, &h) != 0 || h.type != RecordContinue) break;
    *total += h.length;
    if (Ole_stream_seek(stream, h.length, 1) != 0) break;
  }
  err = Ole_stream_seek(stream, start, 0);
  return streamError(err);
}

int readSst(Excel_Reader *reader, const Record *r) {
  // The body is copied to the heap because the string reader works on a buffer that it gets by
  // address, together with its capacity, and refills from the stream as it goes.
  uint32_t capacity = r->header.length, position = 0, end = r->header.length;
  auto *buffer = (uint8_t *)Pal_Mem_malloc(capacity > 0 ? capacity : 1);
  if (buffer == nullptr) return 1;
  if (capacity > 0) memcpy(buffer, r->body, capacity);
  int err = ensureBufferAvailable(reader->stream, &buffer, &position, &end, &capacity, 8);
  if (err != 0) return err;
  // The second of two leading 32-bit counts is the number of entries that follow; the strings
  // start after both, at byte 8.
  uint64_t count = Xls_le32(buffer + 4);
  position = 8;
  uint64_t bytes = r->header.length;
  err = continuedBytes(reader->stream, &bytes);
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  // Each string takes 3 bytes at least: a count beyond that is false.
  if (count > bytes / 3) count = bytes / 3;
  CompactTable_SharedString *entries = nullptr;
  uint64_t held = 0, room = 0;
  while (held < count) {
    if (held == room) {
      // Room grows with the strings really read, not at once to the claimed count: for 3000
      // strings it is 1024, then 2048, then 3000.
      room = room == 0 ? (count < 1024 ? count : 1024) : (room * 2 < count ? room * 2 : count);
      auto *grown = (CompactTable_SharedString *)Pal_Mem_realloc(entries, room * sizeof *entries);
      if (grown == nullptr) {
        err = 1;
        break;
      }
      entries = grown;
    }
    err = readSSTString(reader->stream, &entries[held], &buffer, &position, &end, &capacity, 1);
    if (err != 0) break;
    held++;
  }
  Pal_Mem_free(buffer);
  // The strings read before a failure are still handed to the workbook rather than freed here,
  // while the error goes back to the caller.
  if (held > 0)
    CompactTable_Workbook_setSst(reader->workbook, entries, (int32_t)held);
  else
    Pal_Mem_free(entries);
  return err;
}

} // namespace

// Expects the stream just after the BOF, with reader->version set and the font array allocated.
// Runs until the EOF record or the first error.
int readGlbSubstream(Excel_Reader *reader) {
  auto *r = (Record *)Pal_Mem_malloc(sizeof(Record));
  if (r == nullptr) return 1;
  int err = 0;
  while (err == 0) {
    err = readRecord(reader->stream, r);
    if (err != 0) break;
    const uint8_t *b = r->body;
    uint32_t n = r->header.length;
    switch (r->header.type) {
    case RecordEof:
      if (reader->version == Excel_BIFF8)
        err = keepRecord(&reader->workbook->keptFirst, &reader->workbook->keptLast, r, reader->stream);
      Pal_Mem_free(r);
      return err;
    // Nonzero values in these records clear editable and a zero leaves it alone, so one protected
    // part is enough and a later record does not undo it.
    case 0x0012: // PROTECT
    case 0x0013: // PASSWORD
    case 0x0019: // WINDOWPROTECT
      if (n >= 2 && Xls_le16(b) != 0) reader->editable = 0;
      break;
    case 0x0022: // DATEMODE
      if (n >= 2 && Xls_le16(b) == 1) reader->date1904 = 1;
      break;
    // Setting the error here ends the loop before the records after it, which are encrypted, are
    // taken for plain ones.
    case 0x002F: // FILEPASS
      err = Excel_Err_Encrypted;
      break;
    case 0x0031:
    case 0x0231: { // FONT
      Excel_Font font;
      err = Excel_readFont(b, n, &font, reader->version);
      if (err == 0) err = addFont(reader, &font);
      break;
    }
    case 0x005B: // FILESHARING
      if (n >= 2 && Xls_le16(b) == 1) reader->readOnlyRecommended = 1;
      break;
    case 0x0085: // BOUNDSHEET
      err = readBoundsheet(reader, r);
      break;
    case 0x0086: // WRITEPROT
      reader->editable = 0;
      break;
    case 0x0092: { // PALETTE
      if (n < 2) break;
      uint32_t count = Xls_le16(b);
      // Requires all the colours to be present, or takes none. For 56 colours the body has 2 + 224
      // = 226 bytes, and 224 >= 225 is false, so they are read; with 225 bytes the test is true
      // and the default palette stays.
      if (4 * count >= n - 1u) count = 0;
      if (count > 56) count = 56;
      for (uint32_t i = 0; i < count; i++) {
        memcpy(reader->workbook->palette[i], b + 2 + 4 * i, 3);
        reader->workbook->palette[i][3] = 255;
      }
      break;
    }
    case 0x00E0: { // XF
      // Cell rules take three slots each, indexed in 16 bits.
      if (reader->workbook->xfCount >= 21845) {
        // The 21845 formats allowed need 21845 * 3 = 65535 slots; one more would pass the 16-bit
        // range.
        err = 14;
        break;
      }
      CompactTable_XF xf;
      err = Excel_readXF(b, n, &xf, reader->version);
      if (err == 0 && CompactTable_Workbook_XF_getIndex(reader->workbook, &xf, 0) < 0) err = 1;
      break;
    }
    case 0x00EB: // MSODRAWINGGROUP
      if (reader->version != Excel_BIFF8) {
        err = 17;
        break;
      }
      // readRecord has already gone past the body, so the stream steps back for Excel_readDgg,
      // which reads it from the stream.
      err = streamError(Ole_stream_seek(reader->stream, -(int64_t)n, 1));
      if (err == 0) err = Excel_readDgg(reader, n);
      break;
    case 0x00FC: // SST
      err = readSst(reader, r);
      break;
    case 0x01AE: // SUPBOOK
      err = Excel_readSupbook(reader, b, n);
      break;
    case 0x0017: // EXTERNSHEET
      err = Excel_readExternsheet(reader, b, n);
      break;
    case 0x0293: // STYLE
      // The top bit of the first word marks a built-in style, which has no name and fits in 4
      // bytes. Other styles are not added to the workbook here; in BIFF8 they still reach the
      // writer as kept records.
      if (n == 4 && (Xls_le16(b) & 0x8000) != 0) err = CompactTable_Workbook_addStyle(reader->workbook, Xls_le32(b));
      break;
    case 0x041E:
    case 0x001E: { // FORMAT
      uint16_t index = 0;
      uint16_t *text = nullptr;
      if (r->header.type == 0x001E && reader->version != Excel_BIFF8) {
        // The older form: no index, the formats numbered in order.
        break;
      }
      err = Excel_readFormat(b, n, &index, &text, reader->version);
      if (err == 0) err = CompactTable_Workbook_setFormatString(reader->workbook, index, text);
      break;
    }
    default:
      break;
    }
    // Runs for types without a case as well, so that records this reader does not understand are
    // not lost. A CONTINUE arriving in the loop comes here too and joins the record before it.
    if (err == 0 && reader->version == Excel_BIFF8)
      err = keepRecord(&reader->workbook->keptFirst, &reader->workbook->keptLast, r, reader->stream);
  }
  Pal_Mem_free(r);
  return err;
}

/* ---- worksheets ---- */

namespace {

// What has to be remembered from one record of a worksheet to the next while its cells are placed.
struct SheetState {
  Excel_Reader *reader;
  Excel_Sheet *sheet;
  // Points into a row's cell array, which addCell may replace when the row grows. It must
  // therefore be forgotten before another cell is added; the record loop and readCellRecord see to
  // that.
  Excel_Cell *lastFormula; // a formula waiting for its STRING result
  uint32_t formulaRow, formulaColumn;
};

// at must be the position getRowIndex gives for the row's number. That keeps the list sorted and
// without duplicates, on which the binary search depends.
int insertRow(Excel_Sheet *sheet, uint32_t at, Excel_Row *row) {
  if (sheet->rowCount == sheet->rowCapacity) {
    uint32_t capacity = sheet->rowCapacity == 0 ? 256 : sheet->rowCapacity * 2;
    // Only the array of pointers moves here. The rows themselves stay in their slabs, so
    // sheet->lastRow remains valid.
    auto *grown = (Excel_Row **)Pal_Mem_realloc(sheet->rows, capacity * sizeof(Excel_Row *));
    if (grown == nullptr) return 1;
    sheet->rows = grown;
    sheet->rowCapacity = capacity;
  }
  memmove(sheet->rows + at + 1, sheet->rows + at, (sheet->rowCount - at) * sizeof(Excel_Row *));
  sheet->rows[at] = row;
  sheet->rowCount++;
  return 0;
}

// The row record of index, made with the default height when missing.
int findRow(Excel_Sheet *sheet, uint32_t index, Excel_Row **out) {
  // Cells mostly arrive row by row, so remembering the last row spares a search for nearly every
  // cell.
  if (sheet->lastRow != nullptr && sheet->lastRow->row == index) {
    *out = sheet->lastRow;
    return 0;
  }
  uint32_t at = getRowIndex(sheet->rows, sheet->rowCount, index);
  if (at < sheet->rowCount && sheet->rows[at]->row == index) {
    *out = sheet->lastRow = sheet->rows[at];
    return 0;
  }
  auto *row = (Excel_Row *)carve(sheet, sizeof(Excel_Row));
  if (row == nullptr) return 1;
  // fromRecord stays 0, which lets a ROW record arriving after the row's first cells still set its
  // height and format.
  memset(row, 0, sizeof *row);
  row->row = index;
  // The top bit marks the height as the default and the other 15 bits hold it: 255 is stored as
  // 0x80FF.
  row->height = 0x8000 | (uint16_t)(sheet->defaultRowHeight & 0x7FFF);
  row->xf = 15;
  if (insertRow(sheet, at, row) != 0) {
    letGo(sheet, row, sizeof *row);
    return 1;
  }
  *out = sheet->lastRow = row;
  return 0;
}

// Places a cell (taking over its text); cells beyond the sheet limits are
// dropped. *placed is the cell's slot, or null when dropped.
int addCell(SheetState *s, uint32_t row, uint32_t column, Excel_Cell *cell, Excel_Cell **placed) {
  // Set before anything can fail, so the caller never sees an old slot.
  if (placed != nullptr) *placed = nullptr;
  Excel_Sheet *sheet = s->sheet;
  if (row >= MaximumRows || column >= MaximumColumns) {
    freeCellText(cell);
    return 0;
  }
  Excel_Row *r = nullptr;
  int err = findRow(sheet, row, &r);
  if (err != 0) {
    freeCellText(cell);
    return err;
  }
  // Cells are indexed directly by column, so a column at or beyond count extends the row and one
  // below it overwrites a slot already there.
  if (column >= r->count) {
    if (column >= r->capacity) {
      // A row's cells come left to right: room for twice as many as it
      // holds (at least 8) keeps the copies linear in the cells.
      uint32_t capacity = r->capacity * 2 > 8 ? r->capacity * 2 : 8;
      // A first cell in column 20 gets room for 21 cells, not 8. The next, in column 21, doubles
      // that to 42, and the growth stops at 256.
      if (capacity < column + 1) capacity = column + 1;
      if (capacity > MaximumColumns) capacity = MaximumColumns;
      auto *grown = (Excel_Cell *)carve(sheet, capacity * sizeof(Excel_Cell));
      if (grown == nullptr) {
        freeCellText(cell);
        return 1;
      }
      // The bytes are moved as they are, texts included, so the old array is let go without
      // freeing the texts its cells pointed to.
      if (r->count > 0) memcpy(grown, r->cells, r->count * sizeof(Excel_Cell));
      letGo(sheet, r->cells, r->capacity * sizeof(Excel_Cell));
      r->cells = grown;
      r->capacity = capacity;
    }
    // The columns skipped hold no cell; the cell's own is written below.
    for (uint32_t c = r->count; c < column; c++) {
      memset(&r->cells[c], 0, sizeof r->cells[c]);
      // This type marks a gap: Excel_Sheet_cell returns null for it, as if no cell had been stored
      // there.
      r->cells[c].type = Excel_Value_Unknown;
      r->cells[c].sharedString = -1;
      r->cells[c].xf = 15;
    }
    if (r->count == 0) r->firstColumn = column;
    r->count = column + 1;
  } else if (r->cells[column].text != nullptr) {
    // The later record wins, and the text of the earlier one would be lost when the slot is
    // overwritten.
    freeCellText(&r->cells[column]); // a second record for the cell
  }
  r->cells[column] = *cell;
  if (column < r->firstColumn) r->firstColumn = column;
  // A range already set by a DIMENSIONS record is only widened by the cells, not narrowed.
  if (row < sheet->firstRow || sheet->firstRow == UINT32_MAX) sheet->firstRow = row;
  if (row + 1 > sheet->rowsEnd) sheet->rowsEnd = row + 1;
  if (column < sheet->firstColumn) sheet->firstColumn = column;
  if (column + 1 > sheet->columnsEnd) sheet->columnsEnd = column + 1;
  if (placed != nullptr) *placed = &r->cells[column];
  return 0;
}

Excel_Cell newCell(uint16_t xf, int32_t type) {
  Excel_Cell c;
  memset(&c, 0, sizeof c);
  c.xf = xf;
  c.type = type;
  c.sharedString = -1;
  return c;
}

// Excel_readRow reads up to byte 15 without knowing the length, hence the test for 16 bytes.
int readRowRecord(SheetState *s, const uint8_t *b, uint32_t n) {
  if (n < 16) return 17;
  Excel_Sheet *sheet = s->sheet;
  Excel_Row read;
  Excel_readRow(b, &read);
  uint32_t at = getRowIndex(sheet->rows, sheet->rowCount, read.row);
  if (at < sheet->rowCount && sheet->rows[at]->row == read.row) {
    Excel_Row *row = sheet->rows[at];
    if (row->fromRecord) return 0; // the first record of a row holds
    // The row was made by one of its cells. Only the row's own properties are copied over;
    // assigning the whole record would wipe its cell array and count.
    row->fromRecord = 1;
    row->height = read.height;
    row->options = read.options;
    row->xf = read.xf;
    return 0;
  }
  auto *row = (Excel_Row *)carve(sheet, sizeof(Excel_Row));
  if (row == nullptr) return 1;
  *row = read;
  if (insertRow(sheet, at, row) != 0) {
    letGo(sheet, row, sizeof *row);
    return 1;
  }
  return 0;
}

// A string cell body (LABEL, STRING): the text alone.
int readBodyString(const uint8_t *b, uint32_t n, int biff8, uint16_t **text) {
  // A writable heap copy is needed because the string reader gets the buffer by address. It is
  // freed through the same pointer afterwards, in case the reader has replaced it. The formatting
  // runs are discarded.
  uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(n > 0 ? n : 1);
  if (buffer == nullptr) return 1;
  if (n > 0) memcpy(buffer, b, n);
  uint32_t position = 0, end = n, capacity = n;
  CompactTable_SharedString entry;
  int err = readSSTString(nullptr, &entry, &buffer, &position, &end, &capacity, biff8);
  Pal_Mem_free(buffer);
  if (err != 0) return err;
  Pal_Mem_free(entry.runs);
  *text = entry.text;
  return 0;
}

int readCellRecord(SheetState *s, const Record *r) {
  const uint8_t *b = r->body;
  uint32_t n = r->header.length;
  Excel_Reader *reader = s->reader;
  int biff8 = reader->version == Excel_BIFF8;
  // The three words read below (row, column and format index) are common to all these types;
  // longer bodies are checked in each case.
  if (n < 6) return 17;
  uint32_t row = Xls_le16(b), column = Xls_le16(b + 2);
  Excel_Cell cell = newCell(Xls_le16(b + 4), Excel_Value_Empty);
  switch (r->header.type) {
  case 0x0201: // BLANK
    break;
  case 0x0203: // NUMBER
    if (n < 14) return 17;
    cell.type = Excel_Value_Double;
    cell.value.number = leDouble(b + 6);
    break;
  case 0x027E: // RK
    if (n < 10) return 17;
    setValueFromRK(Xls_le32(b + 6), &cell);
    break;
  case 0x0205: // BOOLERR
    if (n < 8) return 17;
    // Byte 7 tells which kind of value byte 6 is: an error code when nonzero, otherwise a boolean.
    cell.type = b[7] != 0 ? Excel_Value_Error : Excel_Value_Bool;
    cell.value.byte = b[6];
    break;
  case 0x00FD: { // LABELSST
    if (n < 10) return 17;
    uint32_t index = Xls_le32(b + 6);
    // The string table comes from the workbook's own records, which are read before the sheets. An
    // index beyond it leaves the cell empty but with its format.
    if (index < (uint32_t)reader->workbook->sharedStringCount) {
      cell.type = Excel_Value_String;
      cell.sharedString = (int32_t)index;
    }
    break;
  }
  case 0x0204:   // LABEL
  case 0x00D6: { // RSTRING
    uint16_t *text = nullptr;
    int err = readBodyString(b + 6, n - 6, biff8, &text);
    if (err != 0) return err;
    cell.type = Excel_Value_String;
    cell.text = text;
    break;
  }
  }
  // addCell may move the row's cells, and the waiting pointer would then refer to an array already
  // let go.
  s->lastFormula = nullptr;
  return addCell(s, row, column, &cell, nullptr);
}

int readMulti(SheetState *s, const uint8_t *b, uint32_t n, int rk) {
  if (n < 6) return 17;
  // The last column is stored in the final two bytes, after the entries. Columns 2 to 4 of an RK
  // list take 4 + 3 * 6 + 2 = 24 bytes.
  uint32_t row = Xls_le16(b), first = Xls_le16(b + 2), last = Xls_le16(b + n - 2);
  if (last < first) return 17;
  uint32_t step = rk ? 6 : 2;
  // The fixed fields take 6 bytes and the rest must hold one entry per column, so the loop cannot
  // read past the body. Bytes left over are accepted.
  if ((uint64_t)(last - first + 1) * step > n - 6) return 17;
  for (uint32_t c = first; c <= last; c++) {
    const uint8_t *p = b + 4 + (c - first) * step;
    Excel_Cell cell = newCell(Xls_le16(p), Excel_Value_Empty);
    if (rk) setValueFromRK(Xls_le32(p + 2), &cell);
    int err = addCell(s, row, c, &cell, nullptr);
    if (err != 0) return err;
  }
  return 0;
}

int readMerges(Excel_Sheet *sheet, const uint8_t *b, uint32_t n) {
  if (n < 2) return 17;
  uint32_t count = Xls_le16(b);
  // Checked in full before the first range is stored, so a short record adds nothing: 18 bytes can
  // hold two ranges, not three.
  if ((uint64_t)count * 8 > n - 2) return 17;
  for (uint32_t i = 0; i < count && sheet->mergeCount < MaximumEntries; i++) {
    if (sheet->mergeCount == sheet->mergeCapacity) {
      uint32_t capacity = sheet->mergeCapacity == 0 ? 16 : sheet->mergeCapacity * 2;
      auto *grown = (Excel_Merge *)Pal_Mem_realloc(sheet->merges, capacity * sizeof(Excel_Merge));
      if (grown == nullptr) return 1;
      sheet->merges = grown;
      sheet->mergeCapacity = capacity;
    }
    const uint8_t *p = b + 2 + 8 * i;
    sheet->merges[sheet->mergeCount++] = {Xls_le16(p), Xls_le16(p + 2), Xls_le16(p + 4), Xls_le16(p + 6)};
  }
  return 0;
}

int readColinfo(Excel_Sheet *sheet, const uint8_t *b, uint32_t n) {
  // Excel_readColinfo takes five 16-bit words without checking the length, so it is checked here.
  if (n < 10) return 17;
  if (sheet->columnCount >= MaximumEntries) return 0;
  if (sheet->columnCount == sheet->columnCapacity) {
    uint32_t capacity = sheet->columnCapacity == 0 ? 16 : sheet->columnCapacity * 2;
    auto *grown = (Excel_ColumnFormat *)Pal_Mem_realloc(sheet->columns, capacity * sizeof(Excel_ColumnFormat));
    if (grown == nullptr) return 1;
    sheet->columns = grown;
    sheet->columnCapacity = capacity;
  }
  Excel_readColinfo(b, &sheet->columns[sheet->columnCount++]);
  return 0;
}

} // namespace

// Expects the stream just after the sheet's BOF, and the workbook-wide records already read. Each
// record passes through three steps in order: settling the formula held before it, its own case,
// and keeping it for the writer.
int readWrksheetSubstream(Excel_Reader *reader, Excel_Sheet *sheet, int) {
  auto *r = (Record *)Pal_Mem_malloc(sizeof(Record));
  if (r == nullptr) return 1;
  SheetState s = {reader, sheet, nullptr, 0, 0};
  sheet->windowOptions = 0x13;
  reader->currentSheet = sheet;
  // The drawing belongs to the sheet read before. It is destroyed only if the reader owns it, and
  // both fields are reset so that Excel_Reader_destroy does not free it again.
  if (reader->ownsDrawing) Escher_Drawing_destroy(reader->drawing);
  reader->drawing = nullptr;
  reader->ownsDrawing = 0;
  int err = 0;
  while (err == 0) {
    err = readRecord(reader->stream, r);
    if (err != 0) break;
    const uint8_t *b = r->body;
    uint32_t n = r->header.length;
    uint16_t type = r->header.type;
    // The types left out can stand between a formula and its STRING result. Any other record means
    // that the result is not coming, and may move the cells.
    if (type != 0x0207 && type != RecordContinue && type != 0x04BC && type != 0x0221) s.lastFormula = nullptr;
    if (type != RecordContinue) {
      // Must come before the switch, where a FORMULA record holds a new formula in the same place.
      // A CONTINUE only extends the record before it, so it settles nothing; the EOF record does,
      // for a formula at the very end.
      err = Excel_SheetFormulas_settle(&sheet->formulas, type, b, n);
      if (err != 0) break;
    }
    switch (type) {
    case RecordEof:
      if (reader->version == Excel_BIFF8) err = keepRecord(&sheet->keptFirst, &sheet->keptLast, r, reader->stream);
      Pal_Mem_free(r);
      return err;
    case RecordBof: // an embedded substream (a chart on the sheet)
      // The embedded substream has an EOF of its own, which would end this loop too early if its
      // records were read here.
      err = Excel_skipSubstream(reader->stream);
      break;
    case 0x0012:
    case 0x0013:
    case 0x0019:
      if (n >= 2 && Xls_le16(b) != 0) reader->editable = 0;
      break;
    case 0x0086:
      reader->editable = 0;
      break;
    case 0x0026:
    case 0x0027:
    case 0x0028:
    case 0x0029:
      if (n < 8) {
        err = 17;
        break;
      }
      // The four types are consecutive, so the type gives the index: 0x0028 sets margins[2].
      sheet->margins[type - 0x0026] = leDouble(b);
      break;
    case 0x0014:   // HEADER
    case 0x0015: { // FOOTER
      uint16_t **slot = type == 0x0014 ? &sheet->header : &sheet->footer;
      if (n == 0) break; // none
      uint16_t *text = nullptr;
      if (reader->version == Excel_BIFF8) {
        err = readBodyString(b, n, 1, &text);
      } else {
        // The older form is a length byte and one byte per character, each widened to 16 bits: 5
        // characters need a body of at least 6 bytes.
        uint32_t count = b[0];
        if (1 + count > n) {
          err = 17;
          break;
        }
        text = (uint16_t *)Pal_Mem_malloc((count + 1) * sizeof(uint16_t));
        if (text == nullptr) {
          err = 1;
          break;
        }
        for (uint32_t i = 0; i < count; i++) text[i] = b[1 + i];
        text[count] = 0;
      }
      if (err == 0) {
        // A second record of the same kind replaces the text of the first.
        Pal_Mem_free(*slot);
        *slot = text;
      }
      break;
    }
    case 0x0055: // DEFCOLWIDTH
      if (n < 2) {
        err = 17;
        break;
      }
      sheet->defaultColumnWidth = Xls_le16(b);
      break;
    case 0x0225: // DEFAULTROWHEIGHT
      if (n < 4) {
        err = 17;
        break;
      }
      // findRow copies this into the rows it makes, so rows made before this record keep the
      // earlier value.
      sheet->defaultRowHeight = Xls_le16(b + 2);
      break;
    case 0x007D:
      err = readColinfo(sheet, b, n);
      break;
    case 0x00E5:
      err = readMerges(sheet, b, n);
      break;
    case 0x023E: // WINDOW2
      if (n >= 6) Excel_readWindow2(b, sheet);
      break;
    case 0x0000:
    case 0x0200: { // DIMENSIONS
      uint32_t need = reader->version == Excel_BIFF8 ? 14u : 10u;
      // A body of the wrong size is passed over without an error, and the range is then found from
      // the cells alone.
      if (n < need || (type == 0 && n != need)) break;
      Excel_readDimension(b, sheet, reader->version);
      break;
    }
    case 0x0208:
      err = readRowRecord(&s, b, n);
      break;
    case 0x00BD:
      err = readMulti(&s, b, n, 1);
      break;
    case 0x00BE:
      err = readMulti(&s, b, n, 0);
      break;
    case 0x0006: { // FORMULA: the body is read again by the formula reader
      Excel_Cell cell = newCell(0, Excel_Value_Unknown);
      uint32_t row = 0, column = 0;
      err = streamError(Ole_stream_seek(reader->stream, -(int64_t)n, 1));
      if (err == 0) err = Excel_readFormula(reader, &cell, n, &row, &column, sheet, nullptr);
      // Stays null if addCell drops the cell, and a STRING record after it is then ignored. The
      // body in r is still intact, as Excel_readFormula reads into a buffer of its own; it also
      // refuses bodies under 20 bytes, so on success the bytes tested below exist.
      Excel_Cell *placed = nullptr;
      if (err == 0) err = addCell(&s, row, column, &cell, &placed);
      // A text result follows in a STRING record.
      s.lastFormula = err == 0 && Xls_le16(b + 12) == 0xFFFF && b[6] == 0 ? placed : nullptr;
      break;
    }
    case 0x00FD:
    case 0x0201:
    case 0x0203:
    case 0x0204:
    case 0x0205:
    case 0x027E:
    case 0x00D6:
      err = readCellRecord(&s, r);
      break;
    case 0x00EC: // MSODRAWING, with the OBJ and TXO records of its shapes
      if (reader->version != Excel_BIFF8) break;
      err = streamError(Ole_stream_seek(reader->stream, -(int64_t)n, 1));
      if (err == 0) err = Excel_readDg(reader, n);
      break;
    case 0x005D: { // OBJ outside a drawing: read past, nothing kept
      Excel_Obj obj = {};
      obj.reader = reader;
      err = streamError(Ole_stream_seek(reader->stream, -(int64_t)n, 1));
      if (err == 0) err = Excel_readObj(reader->stream, &obj, reader->version, n);
      // Called after a failure too, which the zeroed obj allows. The TXO case below differs: txo
      // has no initial value, so it is finalised only after a successful read.
      Excel_Obj_finalise(&obj);
      break;
    }
    case 0x01B6: { // TXO outside a drawing
      if (reader->version != Excel_BIFF8) break;
      Excel_Txo txo;
      err = streamError(Ole_stream_seek(reader->stream, -(int64_t)n, 1));
      if (err == 0) err = Excel_readTxo(reader->stream, n, &txo);
      if (err == 0) Excel_Txo_finalise(&txo);
      break;
    }
    case 0x001C: // NOTE
      if (reader->version != Excel_BIFF8) break;
      if (n < 8) {
        err = 17;
        break;
      }
      // The position stored is that of the record's header, 4 bytes before the body.
      err = appendEntry(&sheet->notes, &sheet->noteCount, &sheet->noteCapacity,
                        Excel_NoteEntry{Xls_le16(b), Xls_le16(b + 2), r->offset - 4, Xls_le16(b + 6)});
      break;
    case 0x01B8: { // HLINK
      Excel_HlinkEntry link = {};
      err = Excel_readHlink(b, n, &link);
      link.position = r->offset - 4;
      if (err == 0) err = appendEntry(&sheet->hlinks, &sheet->hlinkCount, &sheet->hlinkCapacity, link);
      if (err != 0) Pal_Mem_free(link.target);
      break;
    }
    case 0x0207: // STRING: a formula's text result
      if (s.lastFormula != nullptr) {
        uint16_t *text = nullptr;
        err = readBodyString(b, n, reader->version == Excel_BIFF8, &text);
        if (err == 0) {
          // The cell already holds the empty text that Excel_readFormula gave it, which is
          // replaced by the real result.
          freeCellText(s.lastFormula);
          s.lastFormula->text = text;
        }
        s.lastFormula = nullptr;
      }
      break;
    default:
      break;
    }
    if (err != 0 || reader->version != Excel_BIFF8) continue;
    // Drawing records go to a list of their own; their position then covers whatever Excel_readDg
    // read beyond the body.
    if (type == 0x00EC) {
      err = keepRecord(&sheet->drawingFirst, &sheet->drawingLast, r, reader->stream);
    } else if (type == RecordContinue || followsFormula(type)) {
      CompactTable_Record *last = sheet->keptLast;
      // A CONTINUE is offered to the last kept record whatever its type, and keepRecord checks
      // that the two touch. The result of a formula is taken only when that record is a FORMULA.
      if (type == RecordContinue || (last != nullptr && CompactTable_Record_getType(last) == 0x0006))
        err = keepRecord(&sheet->keptFirst, &sheet->keptLast, r, reader->stream, true);
    } else if (keptInWorksheet(type)) {
      err = keepRecord(&sheet->keptFirst, &sheet->keptLast, r, reader->stream);
    }
  }
  Pal_Mem_free(r);
  return err;
}

void Excel_readDimension(const uint8_t *body, Excel_Sheet *out, uint16_t version) {
  // The rows need 64 bits: a last row of 0xFFFFFFFF plus 1 would wrap to 0 in 32 bits and give an
  // empty range instead of the full one.
  uint64_t r0, r1;
  uint32_t c0, c1;
  if (version == Excel_BIFF8) {
    r0 = Xls_le32(body), r1 = Xls_le32(body + 4), c0 = Xls_le16(body + 8), c1 = Xls_le16(body + 10);
  } else {
    r0 = Xls_le16(body), r1 = Xls_le16(body + 2), c0 = Xls_le16(body + 4), c1 = Xls_le16(body + 6);
  }
  // Reversed bounds are swapped, so the first is not above the last when both are cut to the sheet
  // limits below.
  if (r0 > r1) {
    uint64_t t = r0;
    r0 = r1;
    r1 = t;
  }
  if (c0 > c1) {
    uint32_t t = c0;
    c0 = c1;
    c1 = t;
  }
  out->haveDimensions = 1;
  out->firstRow = r0 < MaximumRows ? (uint32_t)r0 : MaximumRows - 1;
  out->rowsEnd = r1 + 1 < MaximumRows ? (uint32_t)(r1 + 1) : MaximumRows;
  out->firstColumn = c0 < MaximumColumns ? c0 : MaximumColumns - 1;
  out->columnsEnd = c1 + 1 < MaximumColumns ? c1 + 1 : MaximumColumns;
}

void Excel_readColinfo(const uint8_t *body, Excel_ColumnFormat *out) {
  *out = {Xls_le16(body), Xls_le16(body + 2), Xls_le16(body + 4), Xls_le16(body + 6), Xls_le16(body + 8)};
}

void Excel_readWindow2(const uint8_t *body, Excel_Sheet *out) {
  out->windowOptions = Xls_le16(body);
  out->topRow = Xls_le16(body + 2);
  out->leftColumn = Xls_le16(body + 4);
}

void Excel_readRow(const uint8_t *body, Excel_Row *out) {
  // Also leaves the row with no cells and a capacity of 0, which addCell takes as the sign to
  // carve the first array.
  memset(out, 0, sizeof *out);
  out->row = Xls_le16(body);
  out->firstColumn = Xls_le16(body + 2);
  out->height = Xls_le16(body + 6);
  out->options = Xls_le16(body + 12);
  out->xf = Xls_le16(body + 14) & 0x0FFF;
  out->fromRecord = 1;
}

// Expects the stream at the start of the body. On success the caller owns the cell's text, and for
// BIFF8 the sheet holds the formula until the next record settles it.
int Excel_readFormula(Excel_Reader *reader, Excel_Cell *cell, uint32_t length, uint32_t *row, uint32_t *column,
                      Excel_Sheet *sheet, CompactTable_Formula **formula) {
  if (formula != nullptr) *formula = nullptr;
  if (reader == nullptr || cell == nullptr || row == nullptr || column == nullptr || sheet == nullptr) return 16;
  Excel_TempBuffer buffer;
  int err = Excel_initialiseTempBuffer(length, &buffer);
  if (err != 0) return err;
  auto *b = (uint8_t *)buffer.cursor;
  if (length > 0) err = streamError(Ole_stream_readGeneric(reader->stream, b, length));
  if (err == 0 && length < 20) err = 17;
  // BIFF8 keeps the formula itself; it is settled by the record after it.
  if (err == 0 && reader->version == Excel_BIFF8) err = Excel_SheetFormulas_hold(&sheet->formulas, b, length);
  if (err != 0) {
    Excel_freeTempBuffer(&buffer);
    return err;
  }
  *row = Xls_le16(b);
  *column = Xls_le16(b + 2);
  *cell = newCell(Xls_le16(b + 4), Excel_Value_Unknown);
  cell->isFormula = 1;
  // The 8-byte result starts at byte 6. With 0xFFFF in its top word it would not be a number as a
  // double, so that pattern is free to mark other kinds: byte 6 gives the kind and byte 8 the
  // value, so 1 and 1 mean TRUE.
  if (Xls_le16(b + 12) == 0xFFFF) {
    switch (b[6]) {
    case 0: // a string, in the STRING record after
    case 3: // an empty string
      cell->type = Excel_Value_String;
      // An empty text is a complete value for kind 3, and for kind 0 it serves until the STRING
      // record arrives, or for good if none does.
      cell->text = (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t));
      if (cell->text == nullptr) err = 1;
      break;
    case 1:
      cell->type = Excel_Value_Bool;
      cell->value.byte = b[8];
      break;
    case 2:
      cell->type = Excel_Value_Error;
      cell->value.byte = b[8];
      break;
    default:
      cell->type = Excel_Value_Empty;
      break;
    }
  } else {
    cell->type = Excel_Value_Double;
    cell->value.number = leDouble(b + 6);
  }
  Excel_freeTempBuffer(&buffer);
  return err;
}

void setValueFromRK(uint32_t rk, Excel_Cell *cell) {
  // The two low bits are flags: bit 1 says integer, bit 0 says divide by 100. The shift of the
  // signed value drops them and keeps the sign, so 10 (binary 1010) is the integer 2.
  int32_t n = (int32_t)rk >> 2;
  switch (rk & 3) {
  case 0:
  case 1: {
    // The value is the top 30 bits of a double with the rest zero: 0x3FF00000 gives 1.0, and
    // 0x3FF00001 gives 0.01.
    uint64_t bits = (uint64_t)(rk & 0xFFFFFFFCu) << 32;
    double d;
    memcpy(&d, &bits, sizeof d);
    cell->type = Excel_Value_Double;
    cell->value.number = (rk & 1) ? d / 100 : d;
    break;
  }
  case 2:
    cell->type = Excel_Value_Int;
    cell->value.integer = n;
    break;
  default:
    // A whole quotient stays an integer: 2003 holds 500 and gives 5, while 49383 holds 12345 and
    // gives 123.45. Negative values take the other branch even when they divide evenly, so -500
    // gives the double -5.0.
    if (n >= 0 && n % 100 == 0) {
      cell->type = Excel_Value_Int;
      cell->value.integer = n / 100;
    } else {
      cell->type = Excel_Value_Double;
      cell->value.number = n / 100.0;
    }
    break;
  }
}

// Gives the position of the first row numbered row or higher, which is also where a new one
// belongs. For rows 2, 5 and 9, asking for 5 gives 1, for 6 gives 2 and for 10 gives 3. The caller
// must still check whether the row found is the one wanted.
uint32_t getRowIndex(Excel_Row **rows, uint32_t count, uint32_t row) {
  // Rows come in order: most go after the last.
  if (count == 0 || rows[count - 1]->row < row) return count;
  uint32_t low = 0, high = count;
  while (low < high) {
    uint32_t mid = low + (high - low) / 2;
    if (rows[mid]->row < row)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

Excel_Row *Excel_getRow(Excel_Row **rows, uint32_t count, uint32_t row) {
  uint32_t at = getRowIndex(rows, count, row);
  return at < count && rows[at]->row == row ? rows[at] : nullptr;
}

// ri is a position in sheet->rows, not a row number.
void Excel_Sheet_releaseRow(Excel_Sheet *sheet, uint32_t ri) {
  freeRow(sheet, sheet->rows[ri]);
  sheet->rows[ri] = nullptr;
  // The remembered row may be the one just freed, and findRow would read its number.
  sheet->lastRow = nullptr;
}

// Null covers a missing row, a column past the row's last cell and a gap between cells. The
// pointer leads into the sheet's own memory and ends with the row.
const Excel_Cell *Excel_Sheet_cell(const Excel_Sheet *sheet, uint32_t row, uint32_t column) {
  Excel_Row *r = Excel_getRow(sheet->rows, sheet->rowCount, row);
  if (r == nullptr || column >= r->count || r->cells[column].type == Excel_Value_Unknown) return nullptr;
  return &r->cells[column];
}

CompactTable_XF *Excel_getXF(Excel_Reader *reader, int index) {
  if (reader == nullptr || reader->workbook == nullptr || index < 0 || index >= reader->workbook->xfCount)
    return nullptr;
  return &reader->workbook->xfs[index];
}

/* ---- the whole workbook ---- */

namespace {

int openWorkbookStream(Ole_docFile *docFile, Ole_stream **stream) {
  static const uint16_t workbook[] = {'W', 'o', 'r', 'k', 'b', 'o', 'o', 'k', 0};
  static const uint16_t book[] = {'B', 'o', 'o', 'k', 0};
  int err = Ole_stream_openByName(docFile, stream, 0, workbook);
  // Only error 3586 leads to the second name. Any other failure is returned as it is, so a damaged
  // stream is not reported as a missing workbook.
  if (err == 3586) err = Ole_stream_openByName(docFile, stream, 0, book);
  return err == 3586 ? Excel_Err_NoWorkbook : err;
}

// Reads a BOF at the current position: its version and substream type.
int readBofRecord(Ole_stream *stream, uint16_t *version, uint16_t *type) {
  Excel_RecordHeader h;
  int err = Excel_readRecordHeader(stream, &h);
  if (err != 0) return err;
  if (h.type != RecordBof) return Excel_Err_BadRecord;
  uint8_t body[32];
  uint32_t n = h.length < sizeof body ? h.length : sizeof body;
  err = streamError(Ole_stream_readGeneric(stream, body, n));
  // Leaves the stream at the next record however long the body is: of 40 bytes, 32 are read and 8
  // skipped.
  if (err == 0 && h.length > n) err = streamError(Ole_stream_seek(stream, h.length - n, 1));
  if (err != 0) return err;
  return Excel_readBof(body, n, version, type);
}

} // namespace

namespace {

// A chart sheet's substream into a chart, and with a document the chart
// sheet; the sheet's record keeps the substream for the writer.
int readChartSheet(Excel_Reader *reader, Excel_Sheet *sheet) {
  // The BOF has been read by now, so this is the position of the first record after it.
  uint32_t start = Ole_stream_tell(reader->stream);
  Chart *chart = Chart_create();
  if (chart == nullptr) return 1;
  int err = Excel_readChart(reader, sheet, chart);
  if (err == 0 && reader->doc != nullptr && reader->rootGroup != nullptr) {
    static const uint16_t Unnamed[] = {'C', 'h', 'a', 'r', 't', 0};
    err = Excel_insertChartSheet(reader->doc, reader->rootGroup, chart, reader,
                                 sheet->name != nullptr ? sheet->name : Unnamed, sheet->visibility);
    CompactTable_Worksheet *record = reader->workbook->sheets;
    while (record != nullptr && record->next != nullptr) record = record->next;
    // The BOF before start, then the substream to the end of its EOF.
    uint32_t end = Ole_stream_tell(reader->stream);
    // Without these checks a chart's substream could be noted on another kind of sheet. With the
    // BOF at 1000 and a 16-byte body, start is 1020: the kept record has its body at 1004 with
    // 1020 - 1000 - 4 = 16 bytes, and its block runs from 1020 to the end.
    if (err == 0 && reader->version == Excel_BIFF8 && record != nullptr &&
        record->kind == CompactTable_SheetKind_Chart && start >= sheet->bofPosition + 4) {
      CompactTable_Record *kept = nullptr;
      err = CompactTable_Record_store(&record->keptFirst, &record->keptLast, 1, RecordBof,
                                      (uint16_t)(start - sheet->bofPosition - 4), sheet->bofPosition + 4, &kept);
      if (err == 0) err = CompactTable_Record_setBlockOffset(kept, start);
      if (err == 0) err = CompactTable_Record_setBlockLength(kept, end - start);
    }
  }
  Chart_destroy(chart);
  return err;
}

} // namespace

int Excel_readWorkbook(Kelda_Context *ctx, Ole_docFile *docFile, Excel_Reader **out) {
  return Excel_readWorkbookInto(ctx, docFile, nullptr, nullptr, out);
}

int Excel_readWorkbookInto(Kelda_Context *ctx, Ole_docFile *docFile, Edr *doc, void *rootGroup,
                           Excel_Reader **out) {
  // The reader goes to the caller at once and is not freed by the error returns below, so after a
  // failure the caller still has to pass it to Excel_Reader_destroy.
  auto *reader = (Excel_Reader *)Pal_Mem_calloc(1, sizeof(Excel_Reader));
  *out = reader;
  if (reader == nullptr) return 1;
  reader->context = ctx;
  reader->docFile = docFile;
  reader->editable = 1;
  reader->doc = doc;
  reader->rootGroup = rootGroup;
  int err = openWorkbookStream(docFile, &reader->stream);
  if (err == 0) err = CompactTable_Workbook_create(0, &reader->workbook);
  if (err != 0) return err;
  // Set before the workbook is offered to the document. If that fails the reader still frees it;
  // once it succeeds the flag is cleared, or the workbook would be freed twice.
  reader->ownsWorkbook = 1;
  if (doc != nullptr) {
    err = CompactTable_Workbook_addToEdr(reader->workbook, doc);
    if (err != 0) return err;
    reader->ownsWorkbook = 0;
  }
  // The defaults go in before any record is read, so that a PALETTE or FORMAT record can replace
  // them.
  SSheet_Palette_copyDefault(SSheet_PaletteSize, &reader->workbook->palette[0][0]);
  err = SSheet_Format_setDefaultFormats(reader->workbook, ctx);
  if (err != 0) return err;
  uint16_t version = 0, type = 0;
  err = readBofRecord(reader->stream, &version, &type);
  if (err != 0) return err;
  reader->fonts = (Excel_Font *)Pal_Mem_malloc(16 * sizeof(Excel_Font));
  if (reader->fonts == nullptr) return 1;
  reader->fontCapacity = 16;
  if (type != 0x0005) return Excel_Err_BadRecord;
  reader->version = version;
  err = readGlbSubstream(reader);
  if (err == 0 && doc != nullptr) {
    // Done between the workbook-wide records and the sheets: all fonts and formats are known by
    // then, and the formats are complete before the first sheet goes into its table.
    err = Excel_tableFonts(reader, reader->workbook);
    for (uint32_t i = 0; i < reader->fontCount && err == 0; i++)
      if (reader->fonts[i].name != nullptr && reader->fonts[i].name[0] != 0)
        err = Edr_declareFont(doc, reader->fonts[i].name, nullptr);
    if (err == 0)
      err = Excel_associateFontsAndFormatsWithXF(reader->workbook->xfs, reader->workbook->xfCount,
                                                 reader->tableFonts, reader->fontCount, reader->workbook->formats,
                                                 reader->workbook->formatCount);
  }
  int ordinal = 0;
  for (Excel_Sheet *sheet = reader->sheets; sheet != nullptr && err == 0; sheet = sheet->next) {
    ordinal++;
    // Seeking for each sheet makes the order of the substreams irrelevant, as well as where the
    // reading of the previous sheet stopped.
    err = streamError(Ole_stream_seek(reader->stream, sheet->bofPosition, 0));
    // The version found here is not stored: the sheet's records are read by the version of the
    // workbook's first BOF.
    if (err == 0) err = readBofRecord(reader->stream, &version, &type);
    if (err != 0) break;
    switch (type) {
    case 0x0010:
      err = readWrksheetSubstream(reader, sheet, ordinal);
      sheet->read = 1;
      // Each sheet goes into the document before the next is read, so the rows of all sheets need
      // not be in memory together.
      if (err == 0 && doc != nullptr) err = Excel_tableInsert(reader, sheet, ordinal, sheet->visibility);
      break;
    case 0x0020:
      err = readChartSheet(reader, sheet);
      sheet->read = 1;
      break;
    case 0x0006:
    case 0x0040:
    case 0x0100:
      // These substream types are passed over without an error and leave sheet->read unset.
      err = Excel_skipSubstream(reader->stream);
      break;
    default:
      err = Excel_Err_BadRecord;
      break;
    }
  }
  return err;
}

// Works on a reader at any stage of building, since it starts out zeroed and the counts bound the
// loops.
void Excel_Reader_destroy(Excel_Reader *reader) {
  if (reader == nullptr) return;
  Excel_rcd_destroy(reader);
  if (reader->ownsDrawing) Escher_Drawing_destroy(reader->drawing);
  Escher_destroy(reader->escher);
  Pal_Mem_free(reader->dggBuffer);
  Pal_Mem_free(reader->fontStyleNames);
  while (reader->sheets != nullptr) {
    Excel_Sheet *next = reader->sheets->next;
    destroySheet(reader->sheets);
    reader->sheets = next;
  }
  for (uint32_t i = 0; i < reader->fontCount; i++) Pal_Mem_free(reader->fonts[i].name);
  Pal_Mem_free(reader->fonts);
  if (reader->tableFonts != nullptr) {
    // The XFs outlive the reader: they no longer name its fonts.
    CompactTable_Workbook *wb = reader->workbook;
    // Written through even when the document owns the workbook, so the workbook must still exist
    // when the reader is destroyed. For the same reason this comes before the workbook is freed
    // below.
    for (uint32_t i = 0; wb != nullptr && i < wb->xfCount; i++) wb->xfs[i].fontRef = nullptr;
    for (uint32_t i = 0; i < reader->fontCount; i++) Pal_Mem_free(reader->tableFonts[i]);
    Pal_Mem_free(reader->tableFonts);
  }
  if (reader->ownsWorkbook) CompactTable_Workbook_destroy(reader->workbook);
  Pal_Mem_free(reader);
}
