// The binary workbook reader: record primitives on crafted bodies, crafted
// workbooks that must end cleanly, and every corpus workbook against an
// independent decode (python3-xlrd).
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libraries/core/core_slot.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/core/agent_list.h"
#include "libraries/start/kelda_start.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/excel/cell_format.h"
#include "libraries/excel/compact_table.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/excel/border_lists.h"
#include "libraries/excel/sheet_build.h"
#include "libraries/excel/numfmt/number_format.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/platform/time/pal_locale.h"
#include "libraries/formula/ssheet_language.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/renderer.h"
#include "libraries/render/static_object.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/strings/text/ustring.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void put32(Bytes &b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void record(Bytes &s, uint16_t type, const Bytes &body) {
  put16(s, type);
  put16(s, (uint32_t)body.size());
  s.insert(s.end(), body.begin(), body.end());
}
Bytes bof(uint16_t type) {
  Bytes b;
  put16(b, 0x0600);
  put16(b, type);
  put32(b, 0);
  put32(b, 0);
  put32(b, 0);
  return b;
}

std::string hex(const uint16_t *t) {
  if (t == nullptr || *t == 0) return "-";
  std::string out;
  char buf[8];
  for (; *t != 0; t++) {
    snprintf(buf, sizeof buf, "%04x", *t);
    out += buf;
  }
  return out;
}

std::string ascii(const uint16_t *t) {
  std::string out;
  for (; t != nullptr && *t != 0; t++) out += (char)*t;
  return out;
}

// A globals substream with one worksheet, then that sheet's records.
struct Book {
  Bytes globals, sheet;
  uint8_t visibility = 0;
  Bytes stream() const {
    Bytes s;
    record(s, 0x0809, bof(5));
    s.insert(s.end(), globals.begin(), globals.end());
    Bytes bs;
    put32(bs, 0); // patched below
    bs.push_back(visibility);
    bs.push_back(0);
    bs.push_back(2);
    bs.push_back(0);
    bs.push_back('S');
    bs.push_back('1');
    size_t at = s.size() + 4;
    record(s, 0x0085, bs);
    record(s, 0x000A, {});
    uint32_t sheetAt = (uint32_t)s.size();
    memcpy(&s[at], &sheetAt, 4);
    record(s, 0x0809, bof(0x10));
    s.insert(s.end(), sheet.begin(), sheet.end());
    record(s, 0x000A, {});
    return s;
  }
};

// Gives a read workbook what its tables are built with: the default
// formats, the table fonts, and each XF's font and format.
void prepareForTables(Kelda_Context *ctx, Excel_Reader *reader) {
  CompactTable_Workbook *wb = reader->workbook;
  ASSERT_EQ(SSheet_Format_setDefaultFormats(wb, ctx), 0);
  ASSERT_EQ(Excel_tableFonts(reader, wb), 0);
  ASSERT_EQ(Excel_associateFontsAndFormatsWithXF(wb->xfs, wb->xfCount, reader->tableFonts, reader->fontCount,
                                                 wb->formats, wb->formatCount),
            0);
}

class XlsReader : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::string dir;
  void SetUp() override {
    ASSERT_EQ(Url_initialise(), 0);
    char tmp[] = "/tmp/xls-reader-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    dir = tmp;
    useDirectory(dir);
  }
  void TearDown() override {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    Url_finalise();
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
  }
  void useDirectory(const std::string &d) {
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
    setenv("KELDA_DIRECTORY", d.c_str(), 1);
    unsetenv("KELDA_DIRECTORY_RO");
    unsetenv("KELDA_FSROOT");
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  }
  // Writes a compound file holding stream name with the bytes.
  void write(const char *file, const Bytes &bytes, const char16_t *name = u"Workbook") {
    Url *url = Url_createFromUtf8((std::string("file:///") + file).c_str());
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
    Url_destroy(url);
    Ole_stream *s = nullptr;
    ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, (const uint16_t *)name), 0);
    ASSERT_EQ(Ole_stream_writeGeneric(s, bytes.data(), (uint32_t)bytes.size()), 0);
    ASSERT_EQ(Ole_docFile_sync(doc), 0);
    ASSERT_EQ(Ole_docFile_close(&doc), 0);
  }
  // Reads a workbook file of the current directory; the reader is the
  // caller's.
  int read(const std::string &file, Excel_Reader **reader) {
    *reader = nullptr;
    std::string escaped;
    for (char ch : file) escaped += ch == '%' ? std::string("%25") : std::string(1, ch);
    Url *url = Url_createFromUtf8(("file:///" + escaped).c_str());
    Ole_docFile *doc = nullptr;
    int err = Ole_docFile_open(url, &doc, ctx);
    Url_destroy(url);
    if (err != 0) return err;
    err = Excel_readWorkbook(ctx, doc, reader);
    Ole_docFile_close(&doc);
    return err;
  }
  int readBook(const Book &book, Excel_Reader **reader) {
    write("crafted.xls", book.stream());
    return read("crafted.xls", reader);
  }
};

TEST(XlsRecords, RkValuesDecode) {
  struct Case {
    uint32_t rk;
    int type;
    double value;
  } cases[] = {
      {0x193, Excel_Value_Int, 1},                       // 100, integer, /100
      {(uint32_t)(-100 << 2) | 3, Excel_Value_Double, -1}, // negative /100 stays a double
      {0x3FF00000, Excel_Value_Double, 1.0},             // high half of 1.0
      {0x3FF00001, Excel_Value_Double, 0.01},
      {(uint32_t)(-7 << 2) | 2, Excel_Value_Int, -7},
      {(150 << 2) | 3, Excel_Value_Double, 1.5},
  };
  for (const Case &c : cases) {
    Excel_Cell cell = {};
    setValueFromRK(c.rk, &cell);
    EXPECT_EQ(cell.type, c.type) << std::hex << c.rk;
    double got = cell.type == Excel_Value_Int ? cell.value.integer : cell.value.number;
    EXPECT_DOUBLE_EQ(got, c.value) << std::hex << c.rk;
  }
}

// A BIFF5 alignment word: the orientation bits give the rotation; the
// attribute flags beside them in the high byte are no rotation.
TEST(XlsRecords, Biff5OrientationBecomesRotation) {
  struct Case {
    uint16_t alignment;
    int angle;
  } cases[] = {{0xFC00, 0}, {0xFC02 | 0x0200, 90}, {0x0300, -90}, {0x0100, 0}};
  for (const Case &c : cases) {
    uint8_t body[16] = {};
    body[6] = (uint8_t)c.alignment;
    body[7] = (uint8_t)(c.alignment >> 8);
    CompactTable_XF xf;
    ASSERT_EQ(Excel_readXF(body, sizeof body, &xf, Excel_BIFF5), 0);
    EXPECT_EQ(CompactTable_XF_getRotationAngle(&xf), c.angle) << std::hex << c.alignment;
    EXPECT_EQ(xf.grbit2 & 0xFF, c.alignment & 0xFF);
  }
}

TEST(XlsRecords, BodiesShorterThanTheirCountsFail) {
  uint8_t font[20] = {0xC8, 0, 0, 0, 0x7F, 0, 0x90, 1, 0, 0, 0, 0, 0, 0, 10, 0, 'A', 'r'};
  Excel_Font f;
  EXPECT_EQ(Excel_readFont(font, 14, &f, Excel_BIFF8), 20);
  EXPECT_EQ(Excel_readFont(font, 15, &f, Excel_BIFF8), 20);
  EXPECT_EQ(Excel_readFont(font, 18, &f, Excel_BIFF8), 17); // ten characters claimed, two held
  font[14] = 2;
  ASSERT_EQ(Excel_readFont(font, 18, &f, Excel_BIFF8), 0);
  EXPECT_EQ(ascii(f.name), "Ar");
  EXPECT_EQ(f.height, 0xC8);
  Pal_Mem_free(f.name);

  uint8_t name[] = {5, 1, 'a', 0};
  uint32_t count = 0;
  uint16_t *text = nullptr;
  EXPECT_EQ(Excel_readBoundsheetName(name, sizeof name, &count, &text, Excel_BIFF8), 17);
  EXPECT_EQ(Excel_readBoundsheetName(nullptr, 4, &count, &text, Excel_BIFF8), 16);

  uint8_t bofBody[4] = {0x80, 0x06, 5, 0};
  uint16_t v, t;
  EXPECT_EQ(Excel_readBof(bofBody, 4, &v, &t), Excel_Err_Version0680);
  bofBody[1] = 0x04;
  EXPECT_EQ(Excel_readBof(bofBody, 4, &v, &t), Excel_Err_BadVersion);

  Excel_TempBuffer buffer;
  ASSERT_EQ(Excel_initialiseTempBuffer(100, &buffer), 0);
  memset(buffer.block, 0x11, 100);
  uint16_t u16;
  EXPECT_EQ(Excel_peekAhead16TempBuffer(&buffer, 99, &u16), 17);
  EXPECT_EQ(Excel_peekAhead16TempBuffer(&buffer, 98, &u16), 0);
  uint32_t u32;
  for (int i = 0; i < 25; i++) ASSERT_EQ(Excel_read32TempBuffer(&buffer, &u32), 0);
  EXPECT_EQ(Excel_read16TempBuffer(&buffer, &u16), 17);
  Excel_freeTempBuffer(&buffer);
}

// An SST whose second string is split by a CONTINUE that switches from
// 16-bit to 8-bit characters, with its runs and phonetic block after the
// split, then a string wholly in the CONTINUE.
TEST_F(XlsReader, SstJoinsAcrossContinueRecords) {
  Bytes sst, cont;
  put32(sst, 3);
  put32(sst, 3);
  put16(sst, 2); // "ab", 8-bit
  sst.push_back(0);
  sst.push_back('a');
  sst.push_back('b');
  put16(sst, 4);       // four characters, 16-bit, rich, phonetic
  sst.push_back(0x0D);
  put16(sst, 1);       // one run
  put32(sst, 6);       // six bytes of phonetic data
  put16(sst, 0x4E2D);  // two wide characters here
  put16(sst, 0x6587);
  cont.push_back(0);   // the rest 8-bit
  cont.push_back('x');
  cont.push_back('y');
  put16(cont, 1);      // run: from character 1, font 5
  put16(cont, 5);
  for (int i = 0; i < 6; i++) cont.push_back(0xEE);
  put16(cont, 1);
  cont.push_back(0);
  cont.push_back('z');
  Book book;
  record(book.globals, 0x00FC, sst);
  record(book.globals, 0x003C, cont);
  Bytes label;
  put16(label, 0);
  put16(label, 0);
  put16(label, 15);
  put32(label, 1);
  record(book.sheet, 0x00FD, label);
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(readBook(book, &reader), 0);
  CompactTable_Workbook *wb = reader->workbook;
  ASSERT_EQ(wb->sharedStringCount, 3);
  EXPECT_EQ(ascii(wb->sharedStrings[0].text), "ab");
  EXPECT_EQ(hex(wb->sharedStrings[1].text), "4e2d658700780079");
  ASSERT_EQ(wb->sharedStrings[1].runCount, 1);
  EXPECT_EQ(wb->sharedStrings[1].runs[0].first, 1u);
  EXPECT_EQ(wb->sharedStrings[1].runs[0].font, 5u);
  EXPECT_EQ(ascii(wb->sharedStrings[2].text), "z");
  const Excel_Cell *c = Excel_Sheet_cell(reader->sheets, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, Excel_Value_String);
  EXPECT_EQ(c->sharedString, 1);
  Excel_Reader_destroy(reader);
}

// Hostile counts and extents end cleanly: either read in bounded memory or
// stopped with a code.
TEST_F(XlsReader, HostileRecordsEndCleanly) {
  {
    SCOPED_TRACE("SST count 0xFFFFFFFF");
    Book book;
    Bytes sst;
    put32(sst, 0xFFFFFFFF);
    put32(sst, 0xFFFFFFFF);
    put16(sst, 1);
    sst.push_back(0);
    sst.push_back('q');
    record(book.globals, 0x00FC, sst);
    Excel_Reader *reader = nullptr;
    EXPECT_NE(readBook(book, &reader), 0);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->workbook->sharedStringCount, 1);
    Excel_Reader_destroy(reader);
  }
  {
    SCOPED_TRACE("DIMENSIONS 0xFFFFFFFF, column 65535, 65,536 ROW records");
    Book book;
    Bytes dim;
    put32(dim, 0);
    put32(dim, 0xFFFFFFFF);
    put16(dim, 0);
    put16(dim, 0xFFFF);
    put16(dim, 0);
    record(book.sheet, 0x0200, dim);
    for (uint32_t r = 0; r < 65536; r++) {
      Bytes row;
      put16(row, r);
      put16(row, 0);
      put16(row, 256);
      put16(row, 300);
      put32(row, 0);
      put16(row, 0x0180);
      put16(row, 15);
      record(book.sheet, 0x0208, row);
    }
    Bytes number;
    put16(number, 3);
    put16(number, 65535);
    put16(number, 15);
    for (int i = 0; i < 8; i++) number.push_back(0);
    record(book.sheet, 0x0203, number);
    Excel_Reader *reader = nullptr;
    ASSERT_EQ(readBook(book, &reader), 0);
    Excel_Sheet *s = reader->sheets;
    EXPECT_EQ(s->rowsEnd, 65536u);
    EXPECT_EQ(s->columnsEnd, 256u);
    EXPECT_EQ(s->rowCount, 65536u);
    EXPECT_EQ(Excel_Sheet_cell(s, 3, 65535), nullptr);
    Excel_Reader_destroy(reader);
  }
  {
    SCOPED_TRACE("30,000 XFs");
    Book book;
    Bytes xf(20, 0);
    for (int i = 0; i < 30000; i++) {
      xf[2] = (uint8_t)i; // distinct records
      xf[3] = (uint8_t)(i >> 8);
      record(book.globals, 0x00E0, xf);
    }
    Excel_Reader *reader = nullptr;
    EXPECT_EQ(readBook(book, &reader), 14);
    EXPECT_EQ(reader->workbook->xfCount, 21845);
    Excel_Reader_destroy(reader);
  }
  struct Case {
    const char *what;
    uint16_t type;
    Bytes body;
    int code;
  } cases[] = {
      {"MULRK last before first", 0x00BD, {0, 0, 5, 0, 15, 0, 0, 0, 0, 0, 2, 0}, 17},
      {"MULRK more pairs than bytes", 0x00BD, {0, 0, 0, 0, 15, 0, 0, 0, 0, 0, 9, 0}, 17},
      {"MULBLANK more XFs than bytes", 0x00BE, {0, 0, 0, 0, 15, 0, 200, 0}, 17},
      {"MERGEDCELLS count past the body", 0x00E5, {3, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 17},
      {"LABEL longer than its body", 0x0204, {0, 0, 0, 0, 15, 0, 50, 0, 0, 'a'}, 17},
      {"NUMBER cut short", 0x0203, {0, 0, 0, 0, 15, 0, 1, 2}, 17},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Book book;
    record(book.sheet, c.type, c.body);
    Excel_Reader *reader = nullptr;
    EXPECT_EQ(readBook(book, &reader), c.code);
    Excel_Reader_destroy(reader);
  }
  {
    SCOPED_TRACE("record length 8225");
    Book book;
    put16(book.globals, 0x0042);
    put16(book.globals, 8225);
    Excel_Reader *reader = nullptr;
    EXPECT_EQ(readBook(book, &reader), Excel_Err_RecordLength);
    Excel_Reader_destroy(reader);
  }
}

TEST_F(XlsReader, CellsRowsAndWorkbookFlags) {
  Book book;
  book.visibility = 2;
  record(book.globals, 0x0022, {1, 0});  // 1904 dates
  record(book.globals, 0x0012, {1, 0});  // protected
  Bytes cell;
  put16(cell, 2);
  put16(cell, 1);
  put16(cell, 15);
  put32(cell, 0x193);
  record(book.sheet, 0x027E, cell); // before its ROW record
  Bytes row;
  put16(row, 2);
  put16(row, 0);
  put16(row, 4);
  put16(row, 600);
  put32(row, 0);
  put16(row, 0);
  put16(row, 15);
  record(book.sheet, 0x0208, row);
  row[6] = 0x10; // a second ROW for the row: ignored
  record(book.sheet, 0x0208, row);
  Bytes label;
  put16(label, 7);
  put16(label, 0);
  put16(label, 15);
  put16(label, 2);
  label.push_back(0);
  label.push_back('h');
  label.push_back('i');
  record(book.sheet, 0x0204, label); // no ROW record ever
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(readBook(book, &reader), 0);
  EXPECT_EQ(reader->date1904, 1);
  EXPECT_EQ(reader->editable, 0);
  Excel_Sheet *s = reader->sheets;
  EXPECT_EQ(ascii(s->name), "S1");
  EXPECT_EQ(s->visibility, 2u);
  const Excel_Cell *c = Excel_Sheet_cell(s, 2, 1);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, Excel_Value_Int);
  EXPECT_EQ(c->value.integer, 1);
  EXPECT_EQ(Excel_getRow(s->rows, s->rowCount, 2)->height, 600);
  c = Excel_Sheet_cell(s, 7, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(ascii(c->text), "hi");
  EXPECT_NE(Excel_getRow(s->rows, s->rowCount, 7)->height & 0x8000, 0);
  Excel_Reader_destroy(reader);
}

// A sheet's read rows and their cells are held in a few large blocks, not
// two or more a row, so that rows let go in order as they go into the table
// hand back blocks its cells can take, and all of them once every row has
// gone. A row written after the rows below
// it, and a row that grows past its first room, read back as written.
TEST_F(XlsReader, ReadRowsLiveInAFewLargeBlocks) {
  const uint32_t Rows = 300, Late = 5, Wide = 7;
  Book book;
  auto rk = [&](uint32_t r, uint32_t c) {
    Bytes b;
    put16(b, r);
    put16(b, c);
    put16(b, 15);
    put32(b, (r * 1000 + c) << 2 | 2); // an integer
    record(book.sheet, 0x027E, b);
  };
  auto columns = [&](uint32_t r) { return r == Wide ? 40u : 8u; };
  for (uint32_t r = 0; r < Rows; r++) {
    if (r == Late) continue;
    Bytes row;
    put16(row, r);
    put16(row, 0);
    put16(row, columns(r));
    put16(row, 300);
    put32(row, 0);
    put16(row, 0);
    put16(row, 15);
    record(book.sheet, 0x0208, row);
    for (uint32_t c = 0; c < columns(r); c++) rk(r, c);
  }
  for (uint32_t c = 0; c < columns(Late); c++) rk(Late, c);
  write("rows.xls", book.stream());
  size_t before = Pal_Mem_Test_allocatedBlocks();
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(read("rows.xls", &reader), 0);
  Excel_Sheet *s = reader->sheets;
  ASSERT_EQ(s->rowCount, Rows);
  for (uint32_t r = 0; r < Rows; r++)
    for (uint32_t c = 0; c < columns(r); c++) {
      const Excel_Cell *cell = Excel_Sheet_cell(s, r, c);
      ASSERT_NE(cell, nullptr) << r << "," << c;
      ASSERT_EQ(cell->type, Excel_Value_Int) << r << "," << c;
      ASSERT_EQ(cell->value.integer, (int32_t)(r * 1000 + c)) << r << "," << c;
    }
  EXPECT_EQ(Excel_Sheet_cell(s, Wide - 1, 8), nullptr);
  size_t held = Pal_Mem_Test_allocatedBlocks();
  for (uint32_t ri = 0; ri < s->rowCount; ri++) Excel_Sheet_releaseRow(s, ri);
  EXPECT_LT(held - Pal_Mem_Test_allocatedBlocks(), (size_t)Rows / 16);
  EXPECT_EQ(s->slab, nullptr); // nothing of the rows is held once they have gone
  s->rowCount = 0;
  Excel_Reader_destroy(reader);
  EXPECT_EQ(Pal_Mem_Test_allocatedBlocks(), before);
}

// DIMENSIONS: values in either order, BIFF8 rows in 32 bits clamped to the
// sheet limits; an all-zero record is one cell.
TEST(XlsRecords, DimensionsOrderAndClamp) {
  struct Case {
    std::vector<uint8_t> body;
    uint16_t version;
    uint32_t firstRow, rowsEnd, firstColumn, columnsEnd;
  } cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Excel_BIFF8, 0, 1, 0, 1},
      {{9, 0, 0, 0, 2, 0, 0, 0, 7, 0, 3, 0, 0, 0}, Excel_BIFF8, 2, 10, 3, 8},
      {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0}, Excel_BIFF8, 0, 65536, 0, 256},
      {{1, 0, 5, 0, 2, 0, 4, 0, 0, 0}, Excel_BIFF5, 1, 6, 2, 5},
  };
  for (const Case &c : cases) {
    Excel_Sheet sheet = {};
    Excel_readDimension(c.body.data(), &sheet, c.version);
    EXPECT_EQ(sheet.haveDimensions, 1);
    EXPECT_EQ(sheet.firstRow, c.firstRow);
    EXPECT_EQ(sheet.rowsEnd, c.rowsEnd);
    EXPECT_EQ(sheet.firstColumn, c.firstColumn);
    EXPECT_EQ(sheet.columnsEnd, c.columnsEnd);
  }
}

// The size estimate: at least 30 rows by 10 columns; an anchored shape of
// the sheet's drawing reaching row 40 and column 12 makes 41 by 13, while
// deleted shapes and shapes without an anchor do not count.
TEST(XlsRecords, SizeEstimateIncludesAnchoredShapes) {
  Excel_Sheet sheet = {};
  Excel_Reader reader = {};
  uint32_t rows = 0, columns = 0;
  Excel_estimateTableSize(&sheet, &reader, &rows, &columns);
  EXPECT_EQ(rows, 30u);
  EXPECT_EQ(columns, 10u);

  auto anchor = [](uint16_t right, uint16_t bottom) {
    std::vector<uint8_t> a(18, 0);
    a[10] = (uint8_t)right, a[11] = (uint8_t)(right >> 8);
    a[14] = (uint8_t)bottom, a[15] = (uint8_t)(bottom >> 8);
    return a;
  };
  std::vector<uint8_t> placed = anchor(12, 40), deleted = anchor(200, 500), loose = anchor(300, 600),
                       wide = anchor(0xFFFF, 2);
  Escher_Shape shapes[4] = {};
  shapes[0].flags = Escher_ShapeFlag_HaveAnchor;
  shapes[0].clientAnchor = {placed.data(), 18};
  shapes[1].flags = Escher_ShapeFlag_HaveAnchor | Escher_ShapeFlag_Deleted;
  shapes[1].clientAnchor = {deleted.data(), 18};
  shapes[2].flags = 0;
  shapes[2].clientAnchor = {loose.data(), 18};
  shapes[3].flags = Escher_ShapeFlag_HaveAnchor;
  shapes[3].clientAnchor = {wide.data(), 17}; // not a cell anchor
  Escher_Drawing drawing = {};
  drawing.shapes = shapes;
  drawing.shapeCount = 4;
  reader.drawing = &drawing;
  reader.currentSheet = &sheet;
  Excel_estimateTableSize(&sheet, &reader, &rows, &columns);
  EXPECT_EQ(rows, 41u);
  EXPECT_EQ(columns, 13u);
  // An anchor past the sheet's last column is held to the sheet.
  shapes[3].clientAnchor.length = 18;
  Excel_estimateTableSize(&sheet, &reader, &rows, &columns);
  EXPECT_EQ(columns, 256u);
}

// FORMULA cached results: a number, a boolean, an error, a text from the
// STRING record after it and an empty text; a body too short for its
// result stops the sheet.
TEST_F(XlsReader, FormulaCachedResults) {
  auto formula = [](uint16_t row, std::vector<uint8_t> result) {
    Bytes b;
    put16(b, row);
    put16(b, 0);
    put16(b, 15);
    b.insert(b.end(), result.begin(), result.end());
    put16(b, 0);  // options
    put32(b, 0);
    put16(b, 3);  // tokens: the number 1
    b.push_back(0x1E);
    put16(b, 1);
    return b;
  };
  Book book;
  record(book.sheet, 0x0006, formula(0, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));       // 1.5
  record(book.sheet, 0x0006, formula(1, {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}));       // TRUE
  record(book.sheet, 0x0006, formula(2, {2, 0, 0x07, 0, 0, 0, 0xFF, 0xFF}));    // #DIV/0!
  record(book.sheet, 0x0006, formula(3, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));       // text
  record(book.sheet, 0x0207, {2, 0, 0, 'o', 'k'});
  record(book.sheet, 0x0006, formula(4, {3, 0, 0, 0, 0, 0, 0xFF, 0xFF}));       // empty text
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(readBook(book, &reader), 0);
  Excel_Sheet *s = reader->sheets;
  const Excel_Cell *c = Excel_Sheet_cell(s, 0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, Excel_Value_Double);
  EXPECT_DOUBLE_EQ(c->value.number, 1.5);
  EXPECT_EQ(c->isFormula, 1);
  c = Excel_Sheet_cell(s, 1, 0);
  EXPECT_EQ(c->type, Excel_Value_Bool);
  EXPECT_EQ(c->value.byte, 1);
  c = Excel_Sheet_cell(s, 2, 0);
  EXPECT_EQ(c->type, Excel_Value_Error);
  EXPECT_EQ(c->value.byte, 7);
  c = Excel_Sheet_cell(s, 3, 0);
  EXPECT_EQ(c->type, Excel_Value_String);
  EXPECT_EQ(ascii(c->text), "ok");
  c = Excel_Sheet_cell(s, 4, 0);
  EXPECT_EQ(c->type, Excel_Value_String);
  EXPECT_EQ(ascii(c->text), "");
  Excel_Reader_destroy(reader);

  Book shortBody;
  record(shortBody.sheet, 0x0006, {0, 0, 0, 0, 15, 0, 0, 0});
  ASSERT_EQ(readBook(shortBody, &reader), 17);
  Excel_Reader_destroy(reader);
}

// The agent's content and MIME tests. It joins the engine's agent table
// once sheets are laid out and drawn.
TEST_F(XlsReader, AgentRecognisesWorkbookStreamsOnly) {
  DocumentAgent excelAgent = {};
  DocumentAgent *agent = &excelAgent;
  ASSERT_EQ(DA_Excel_initialise(ctx, agent), 0);
  Bytes stream;
  record(stream, 0x0809, bof(5));
  write("book.xls", stream, u"Book");
  write("word.doc", stream, u"WordDocument");
  struct Case {
    const char *file;
    int score;
  } cases[] = {{"book.xls", 100}, {"word.doc", 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Url *url = Url_createFromUtf8((std::string("file:///") + c.file).c_str());
    File *file = nullptr;
    ASSERT_EQ(File_open(url, 0x31, &file, nullptr, ctx), 0);
    Url_destroy(url);
    int score = -1;
    uint32_t type = 0;
    ASSERT_EQ(File_setPos(file, 100), 0);
    ASSERT_EQ(File_setPos(file, 0), 0);
    EXPECT_EQ(agent->evaluateContent(ctx, agent, file, &score, &type), 0);
    EXPECT_EQ(score, c.score);
    if (c.score == 100) EXPECT_EQ(type, 33u);
    uint64_t pos = 1;
    EXPECT_EQ(File_getPos(file, &pos), 0);
    EXPECT_EQ(pos, 0u);
    File_close(file);
  }
  // The engine's own agent table picks this agent for a workbook, and the
  // Word agent for a Word file.
  ASSERT_EQ(Core_slot(ctx)->agents, nullptr);
  ASSERT_EQ(AgentList_initialise(ctx), 0);
  ASSERT_EQ(Kelda_registerAllAgents(ctx), 0);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Url *url = Url_createFromUtf8((std::string("file:///") + c.file).c_str());
    File *file = nullptr;
    ASSERT_EQ(File_open(url, 0x31, &file, nullptr, ctx), 0);
    Url_destroy(url);
    const uint16_t *mime = nullptr;
    DocumentAgent *chosen = nullptr;
    int err = AgentList_evaluateContent(ctx, file, &mime, &chosen);
    if (c.score == 100) {
      ASSERT_EQ(err, 0);
      EXPECT_EQ(chosen->evaluateContent, DA_Excel_evaluateContent);
    } else {
      EXPECT_TRUE(err != 0 || chosen->evaluateContent != DA_Excel_evaluateContent);
    }
    File_close(file);
  }
  AgentList_finalise(ctx);
  struct Mime {
    const char16_t *mime;
    int score;
  } mimes[] = {{u"APPLICATION/VND.MS-EXCEL", 100}, {u"application/excel", 100}, {u"application/vnd.ms-excel.x", 0}};
  for (const Mime &m : mimes) {
    int score = -1;
    EXPECT_EQ(agent->evaluateMimeType(ctx, agent, (const uint16_t *)m.mime, &score), 0);
    EXPECT_EQ(score, m.score);
  }
}

/* ---- the corpus against xlrd ---- */

std::vector<std::string> corpus() {
  std::vector<std::string> out;
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  DIR *dh = opendir(d.c_str());
  if (dh == nullptr) return out;
  while (dirent *e = readdir(dh)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".xls") out.push_back(n);
  }
  closedir(dh);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> xlrdLines(const std::string &path) {
  std::vector<std::string> out;
  std::string cmd = "/usr/bin/python3 '" KELDA_SOURCE_DIR "/libraries/excel/tests/tools/xls_decode.py' '" + path + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char line[65536];
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string l = line;
    if (!l.empty() && l.back() == '\n') l.pop_back();
    out.push_back(l);
  }
  pclose(p);
  return out;
}

std::string number(double d) {
  char buf[40];
  snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

// Our decode in the script's line form.
std::vector<std::string> ourLines(Excel_Reader *reader) {
  std::vector<std::string> out;
  CompactTable_Workbook *wb = reader->workbook;
  out.push_back("D " + std::to_string(reader->date1904));
  for (int i = 0; i < wb->xfCount; i++) {
    const uint16_t *f = CompactTable_Workbook_getFormatStringByIndex(wb, wb->xfs[i].ifmt);
    // Built-in formats have no string of the file's own: xlrd's own names
    // for them are not compared.
    out.push_back("F " + std::to_string(i) + " " + std::to_string(wb->xfs[i].ifmt) + " " + (f ? hex(f) : "*"));
  }
  int s = 0;
  for (Excel_Sheet *sh = reader->sheets; sh != nullptr; sh = sh->next) {
    if (sh->type == 2 || sh->type == 6 || sh->type == 1) continue; // xlrd lists worksheets only
    std::string S = std::to_string(s);
    out.push_back("S " + S + " " + hex(sh->name) + " " + std::to_string(sh->visibility));
    for (uint32_t r = 0; r < sh->rowCount; r++) {
      Excel_Row *row = sh->rows[r];
      for (uint32_t c = 0; c < row->count; c++) {
        const Excel_Cell &cell = row->cells[c];
        std::string t, v;
        switch (cell.type) {
        case Excel_Value_Unknown: continue;
        case Excel_Value_Empty: t = "6", v = "-"; break;
        case Excel_Value_Int: t = "2", v = number(cell.value.integer); break;
        case Excel_Value_Double: t = "2", v = number(cell.value.number); break;
        case Excel_Value_Bool: t = "4", v = std::to_string(cell.value.byte); break;
        case Excel_Value_Error: t = "5", v = std::to_string(cell.value.byte); break;
        case Excel_Value_String:
          t = "1";
          v = hex(cell.sharedString >= 0 ? wb->sharedStrings[cell.sharedString].text : cell.text);
          break;
        }
        out.push_back("C " + S + " " + std::to_string(row->row) + " " + std::to_string(c) + " " + t + " " + v);
      }
    }
    for (int m = 0; m < sh->mergeCount; m++) {
      const Excel_Merge &g = sh->merges[m];
      out.push_back("M " + S + " " + std::to_string(g.firstRow) + " " + std::to_string(g.lastRow) + " " +
                    std::to_string(g.firstColumn) + " " + std::to_string(g.lastColumn));
    }
    std::map<int, std::string> widths;
    for (uint32_t k = 0; k < sh->columnCount; k++) {
      const Excel_ColumnFormat &f = sh->columns[k];
      for (uint32_t c = f.first; c <= f.last && c < 256; c++)
        widths[c] = std::to_string(f.width) + " " + std::to_string(f.options & 1);
    }
    for (auto &w : widths) out.push_back("W " + S + " " + std::to_string(w.first) + " " + w.second);
    for (uint32_t r = 0; r < sh->rowCount; r++)
      if (sh->rows[r]->fromRecord)
        out.push_back("H " + S + " " + std::to_string(sh->rows[r]->row) + " " +
                      std::to_string(sh->rows[r]->height & 0x7FFF));
    for (uint32_t k = 0; k < sh->hlinkCount; k++) {
      const Excel_HlinkEntry &h = sh->hlinks[k];
      out.push_back("L " + S + " " + std::to_string(h.firstRow) + " " + std::to_string(h.lastRow) + " " +
                    std::to_string(h.firstColumn) + " " + std::to_string(h.lastColumn) + " " + hex(h.target));
    }
    for (uint32_t k = 0; k < sh->noteCount; k++)
      out.push_back("N " + S + " " + std::to_string(sh->notes[k].row) + " " + std::to_string(sh->notes[k].column));
    s++;
  }
  return out;
}

TEST_F(XlsReader, CorpusEqualsAnIndependentDecode) {
  std::vector<std::string> files = corpus();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  useDirectory(d);
  // Files that must be refused or end with a code.
  const std::map<std::string, int> refused = {{"password.xls", Excel_Err_Encrypted},
                                              {"xor-encryption-abc.xls", Excel_Err_Encrypted}};
  const std::set<std::string> failing = {"testEXCEL_4.xls",
                                          "clusterfuzz-testcase-minimized-POIHSSFFuzzer-6137883240824832.xls"};
  int compared = 0;
  for (const std::string &name : files) {
    SCOPED_TRACE(name);
    Excel_Reader *reader = nullptr;
    int err = read(name, &reader);
    auto r = refused.find(name);
    if (r != refused.end()) {
      EXPECT_EQ(err, r->second);
    } else if (failing.count(name) != 0) {
      EXPECT_NE(err, 0);
    } else {
      EXPECT_EQ(err, 0);
      if (err == 0) {
        std::vector<std::string> theirs = xlrdLines(d + "/" + name), ours = ourLines(reader);
        // Format strings of built-in formats: only where the file gives one.
        std::set<std::string> a, b;
        for (std::string &l : theirs)
          if (l[0] != 'F' && l[0] != 'R' && l[0] != 'X') a.insert(l);
        for (std::string &l : ours)
          if (l[0] != 'F') b.insert(l);
        std::set<std::string> formats;
        // Formats 14 and 22 take the locale's date patterns unless the file
        // stores its own.
        auto localePattern = [](const std::string &l) {
          std::string f = l.substr(0, l.rfind(' '));
          f = f.substr(f.rfind(' ') + 1);
          return f == "14" || f == "22";
        };
        for (std::string &l : ours)
          if (l[0] == 'F' && l.back() != '*' && !localePattern(l)) formats.insert(l);
        for (std::string &l : theirs)
          if (l[0] == 'F') {
            std::string prefix = l.substr(0, l.rfind(' '));
            for (const std::string &o : formats)
              if (o.substr(0, o.rfind(' ')) == prefix) EXPECT_EQ(o, l);
          }
        std::vector<std::string> onlyTheirs, onlyOurs;
        std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyTheirs));
        std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyOurs));
        for (size_t i = 0; i < onlyTheirs.size() && i < 10; i++) ADD_FAILURE() << "xlrd only: " << onlyTheirs[i];
        for (size_t i = 0; i < onlyOurs.size() && i < 10; i++) ADD_FAILURE() << "ours only: " << onlyOurs[i];
        compared++;
      }
    }
    Excel_Reader_destroy(reader);
  }
  EXPECT_GT(compared, 0);
}

} // namespace

/* ---- sheet tables ---- */


namespace {

std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += *s < 128 ? (char)*s : '?';
  return out;
}

// Gives the sheet's numbers the texts they show with: a number in a plain
// format is read without one, its text made when it is first shown. The
// store is made flat first, its records then walked as one array.
void showNumbers(CompactTable *t) {
  ASSERT_EQ(CompactTable_CellStore_flatten(t->store), 0);
  for (int32_t i = 0; i < t->store->count; i++) ASSERT_EQ(CompactTable_showCellText(t, &t->store->flat[i]), 0);
}

std::string cellText(const CompactTable_CellData *cell) {
  std::string out;
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r))
    out += narrow(r->text);
  return out;
}

const CompactTable_BorderSegment *segmentAt(const CompactTable_BorderLine &line, int32_t index) {
  for (int32_t i = 0; i < line.count; i++)
    if (index >= line.segments[i].first && index <= line.segments[i].last) return &line.segments[i];
  return nullptr;
}

} // namespace

// A corpus sheet read without a document: its table has the sheet's cells
// with their display texts, at least 30 rows by 10 columns, and grid lines
// where no border is set.
TEST_F(XlsReader, CorpusSheetBecomesATableWithTextsAndBorders) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/Formate.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  useDirectory(d);
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(read("Formate.xls", &reader), 0);
  CompactTable_Workbook *wb = reader->workbook;
  ASSERT_NO_FATAL_FAILURE(prepareForTables(ctx, reader));
  int ordinal = 0;
  for (Excel_Sheet *s = reader->sheets; s != nullptr; s = s->next)
    if (s->read) ASSERT_EQ(Excel_tableInsert(reader, s, ++ordinal, s->visibility), 0);
  CompactTable_Worksheet *first = CompactTable_Workbook_getTableWorksheetByIndex(wb, 0);
  ASSERT_NE(first, nullptr);
  auto *t = (CompactTable *)first->content;
  // Numbers in plain formats (the percentage and the time below) are read
  // without a text: it is made when they are first shown.
  int untold = 0;
  for (int32_t i = 0; i < t->store->count; i++)
    untold += CompactTable_CellStore_copy(t->store, i).type == CompactTable_CellType_Number && CompactTable_CellStore_copy(t->store, i).text == nullptr;
  EXPECT_GE(untold, 2);
  ASSERT_NO_FATAL_FAILURE(showNumbers(t));
  EXPECT_GE(t->sizes->rowCount, 30);
  EXPECT_GE(t->sizes->columnCount, 10);
  EXPECT_EQ(CompactTable_rowBottom(t->sizes, t->sizes->rowCount - 1), t->sizes->totalHeight);
  std::map<std::string, const CompactTable_CellData *> byText;
  for (int32_t i = 0; i < t->store->count; i++) byText[cellText(&t->store->flat[i])] = &t->store->flat[i];
  ASSERT_TRUE(byText.count("Huber"));
  const CompactTable_CellData *huber = byText["Huber"];
  // Numbers keep their format: a percentage and a time.
  EXPECT_TRUE(byText.count("97.4%"));
  EXPECT_TRUE(byText.count("06:34"));
  // Unbordered cells show grid lines, also far from the data.
  const CompactTable_BorderSegment *left = segmentAt(t->borders->vertical[huber->column], huber->row);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->style, CompactTable_Line_Grid);
  const CompactTable_BorderSegment *far = segmentAt(t->borders->vertical[9], 29);
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->style, CompactTable_Line_Grid);
  // Every cell of the table has a rule of the workbook.
  for (int32_t i = 0; i < t->store->count; i++)
    EXPECT_LT(CompactTable_CellStore_copy(t->store, i).ruleIndex, wb->cellRules->count);
  std::vector<CompactTable *> tables;
  for (CompactTable_Worksheet *s = wb->sheets; s != nullptr; s = s->next)
    if (s->kind == CompactTable_SheetKind_Worksheet && s->content != nullptr) tables.push_back((CompactTable *)s->content);
  for (CompactTable *table : tables) CompactTable_destroy(table);
  Excel_Reader_destroy(reader);
}

// Rules: values of one XF and type share a rule; booleans take a centred
// variant, numbers a right-aligned one, text the XF's own.
std::string utf8(const CompactTable_CellData *cell) {
  std::string out;
  for (const CompactTable_CellData *r = cell; r != nullptr; r = CompactTable_CellData_nextRun(r))
    for (const uint16_t *p = r->text; p != nullptr && *p != 0; p++) {
      uint32_t c = *p;
      if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
      if (c < 0x80) {
        out += (char)c;
      } else if (c < 0x800) {
        out += (char)(0xC0 | c >> 6), out += (char)(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += (char)(0xE0 | c >> 12), out += (char)(0x80 | (c >> 6 & 0x3F)), out += (char)(0x80 | (c & 0x3F));
      } else {
        out += (char)(0xF0 | c >> 18), out += (char)(0x80 | (c >> 12 & 0x3F));
        out += (char)(0x80 | (c >> 6 & 0x3F)), out += (char)(0x80 | (c & 0x3F));
      }
    }
  return out;
}

// The fields of a CSV file by row and column (quoted fields may hold
// commas, doubled quotes and line breaks); empty fields are left out.
std::map<std::pair<int, int>, std::string> readCsv(const std::string &path) {
  std::map<std::pair<int, int>, std::string> out;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  fclose(f);
  int row = 0, column = 0;
  std::string field;
  bool quoted = false, any = false;
  auto end = [&] {
    if (!field.empty()) out[{row, column}] = field;
    field.clear();
  };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', i++;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      end(), column++;
    } else if (c == '\n') {
      end(), row++, column = 0;
    } else if (c != '\r') {
      field += c;
    }
    any = true;
  }
  if (any) end();
  return out;
}

// A shown text without what only the other program adds: its true minus
// sign, the hair spaces standing for repeated fill characters and spaces
// at the ends (padding codes).
std::string shownAlike(std::string text) {
  for (size_t at; (at = text.find("\xE2\x88\x92")) != std::string::npos;) text.replace(at, 3, "-");
  for (size_t at; (at = text.find("\xE2\x80\x8A")) != std::string::npos;) text.erase(at, 3);
  size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// The texts a sheet shows equal gnumeric's CSV export of the file, sheet by
// sheet, but for the cases listed with their reasons.
TEST_F(XlsReader, CorpusShownTextsEqualAnIndependentExport) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access(d.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  if (access("/usr/bin/ssconvert", X_OK) != 0) GTEST_SKIP() << "ssconvert absent";
  static const std::set<std::string> refused = {"password.xls", "xor-encryption-abc.xls", "testEXCEL_4.xls",
                                                "poi-fuzz.xls",
                                                "clusterfuzz-testcase-minimized-POIHSSFFuzzer-6137883240824832.xls"};
  useDirectory(d);
  // The locale's date formats, as the engine's start sets them.
  bool ownProperties = ctx->properties == nullptr;
  if (ownProperties) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlsreader");
  ASSERT_EQ(SSheet_setupExcelLocaleDateStrings(ctx), 0);
  int compared = 0;
  for (const std::string &name : corpus()) {
    if (refused.count(name)) continue;
    SCOPED_TRACE(name);
    std::string out = dir + "/csv";
    std::string cmd = "rm -rf '" + out + "' && mkdir '" + out +
                      "' && ssconvert -S --export-type=Gnumeric_stf:stf_assistant -O 'separator=, format=preserve "
                      "eol=unix' '" + d + "/" + name + "' '" + out +
                      "/%n.csv' >/dev/null 2>&1";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "ssconvert failed";
    Excel_Reader *reader = nullptr;
    ASSERT_EQ(read(name, &reader), 0);
    CompactTable_Workbook *wb = reader->workbook;
    ASSERT_NO_FATAL_FAILURE(prepareForTables(ctx, reader));
    int ordinal = 0, index = 0;
    std::vector<CompactTable *> tables;
    for (Excel_Sheet *s = reader->sheets; s != nullptr; s = s->next, index++) {
      if (!s->read) continue;
      ASSERT_EQ(Excel_tableInsert(reader, s, ++ordinal, s->visibility), 0);
      CompactTable *t = nullptr;
      for (CompactTable_Worksheet *w = wb->sheets; w != nullptr; w = w->next)
        if (w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr && ustrcmp(w->name, s->name) == 0)
          t = (CompactTable *)w->content;
      if (t == nullptr) continue;
      tables.push_back(t);
      ASSERT_NO_FATAL_FAILURE(showNumbers(t));
      std::map<std::pair<int, int>, std::string> theirs = readCsv(out + "/" + std::to_string(index) + ".csv");
      std::map<std::pair<int, int>, std::string> ours;
      for (int32_t i = 0; i < t->store->count; i++) {
        const CompactTable_CellData *c = &t->store->flat[i];
        std::string text = utf8(c);
        if (!text.empty()) ours[{c->row, c->column}] = text;
      }
      // The export starts at a row and column of its own choosing (the
      // first one holding anything it counts): the offset that matches
      // most cells lines the two up.
      int bestRow = 0, bestColumn = 0, best = -1;
      for (int dr = 0; dr < 12; dr++)
        for (int dc = 0; dc < 6; dc++) {
          int same = 0;
          for (const auto &e : theirs) {
            auto it = ours.find({e.first.first + dr, e.first.second + dc});
            if (it != ours.end() && shownAlike(it->second) == shownAlike(e.second)) same++;
          }
          if (same > best) best = same, bestRow = dr, bestColumn = dc;
        }
      std::map<std::pair<int, int>, std::string> moved;
      for (const auto &e : theirs) moved[{e.first.first + bestRow, e.first.second + bestColumn}] = e.second;
      theirs.swap(moved);
      // Cells in a format that follows the locale show the locale of each
      // program; the built-in 15 gets a four-digit year in the export.
      for (auto it = ours.begin(); it != ours.end();) {
        CompactTable_CellAddress a = {it->first.first, it->first.second};
        const CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
        int ifmt = cell != nullptr && cell->xfIndex < wb->xfCount ? wb->xfs[cell->xfIndex].ifmt : 0;
        std::string code = ifmt < wb->formatCount ? narrow(wb->formats[ifmt]) : "";
        if (ifmt == 14 || ifmt == 15 || ifmt == 22 || code.find("[$-F800]") != std::string::npos ||
            code.find("[$-F400]") != std::string::npos) {
          theirs.erase(it->first);
          it = ours.erase(it);
        } else {
          ++it;
        }
      }
      int shown = 0;
      for (const auto &e : theirs) {
        auto it = ours.find(e.first);
        std::string mine = it != ours.end() ? it->second : "";
        EXPECT_EQ(shownAlike(mine), shownAlike(e.second)) << "sheet " << index << " cell " << e.first.first << "," << e.first.second;
        shown++;
      }
      for (const auto &e : ours)
        if (!theirs.count(e.first))
          ADD_FAILURE() << "sheet " << index << " cell " << e.first.first << "," << e.first.second << " shows " << e.second;
      compared += shown;
    }
    for (CompactTable *t : tables) CompactTable_destroy(t);
    Excel_Reader_destroy(reader);
  }
  if (ownProperties) Pal_Properties_finalise(ctx, ctx->properties), ctx->properties = nullptr;
  RecordProperty("cells", compared);
}

// The texts and rules the number cells of a read sheet get against the
// road that formats every number as it is read: the number's XF's format
// for its column's width (its merge area's for a merged cell). A number
// read without its text shows, when first shown, the text that road made
// (never an empty one) under the rule of that text's colour; a number read
// with its text has that text.
struct ReadRoad {
  int lazy = 0, lazyOfCodes = 0, told = 0;
};

void compareWithTheReadRoad(Kelda_Context *ctx, Excel_Reader *reader, Excel_Sheet *sheet, CompactTable *t,
                            ReadRoad *road) {
  CompactTable_Workbook *wb = reader->workbook;
  for (uint32_t ri = 0; ri < sheet->rowCount; ri++) {
    const Excel_Row *row = sheet->rows[ri];
    for (uint32_t column = row->firstColumn; column < row->count; column++) {
      const Excel_Cell *c = &row->cells[column];
      if ((c->type != Excel_Value_Int && c->type != Excel_Value_Double) || c->xf >= wb->xfCount) continue;
      CompactTable_CellAddress a = {(int32_t)row->row, (int32_t)column};
      CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &a, 0);
      if (cell == nullptr || a.row >= t->sizes->rowCount || a.column >= t->sizes->columnCount) continue;
      SCOPED_TRACE(testing::Message() << "cell " << a.row << "," << a.column);
      // The number is the cell's own, no record of the table's list.
      CompactTable_CellFormat held;
      const CompactTable_CellFormat *value = CompactTable_getCellValue(t, &a, &held);
      EXPECT_EQ(value, &held);
      const CompactTable_XF *xf = &wb->xfs[c->xf];
      int32_t width = t->sizes->columnChars[column];
      bool merged = false;
      for (uint32_t m = 0; m < sheet->mergeCount && !merged; m++) {
        const Excel_Merge &e = sheet->merges[m];
        if (a.row < e.firstRow || a.row > e.lastRow || column < e.firstColumn || column > e.lastColumn) continue;
        merged = true;
        width = 0;
        for (uint32_t k = e.firstColumn; k <= e.lastColumn && k < (uint32_t)t->sizes->columnCount; k++)
          width += t->sizes->columnChars[k];
      }
      DataFormatRequest rq = {};
      rq.formatIndex = xf->ifmt;
      rq.formatCode = CompactTable_Workbook_getFormatStringByIndex(wb, xf->ifmt);
      rq.kind = c->type;
      rq.value = c->type == Excel_Value_Double ? (const void *)&c->value.number : (const void *)&c->value.integer;
      rq.displayFlags = t->displayFlags;
      rq.context = ctx;
      rq.columnWidth = width;
      rq.locale = Pal_getLocale();
      rq.bufferSize = 255;
      DataFormatResult want = {};
      ASSERT_EQ(CompactTable_decodeXLSDataFormat(&rq, &want), 0);
      std::string wanted = narrow(want.text);
      Pal_Mem_free(want.text);
      if (cell->type == CompactTable_CellType_Number) {
        ASSERT_FALSE(merged);
        EXPECT_FALSE(wanted.empty()) << "a number read without its text shows none";
        road->lazy++;
        if (!CompactTable_isPlainNumberFormat(rq.formatCode)) road->lazyOfCodes++;
        // The rule of the colour the text names.
        CompactTable_CellData probe = *cell;
        ASSERT_EQ(CompactTable_getRuleIndex(t, nullptr, c->type, rq.value, &probe, want.colour), 0);
        ASSERT_LT(cell->ruleIndex, wb->cellRules->count);
        ASSERT_LT(probe.ruleIndex, wb->cellRules->count);
        EXPECT_TRUE(Edr_StyleRule_areRulesEqual(wb->cellRules->rules[cell->ruleIndex], wb->cellRules->rules[probe.ruleIndex]))
            << narrow(rq.formatCode) << " " << wanted;
        ASSERT_EQ(CompactTable_showCellText(t, cell), 0);
      } else {
        road->told++;
      }
      EXPECT_EQ(cellText(cell), wanted) << narrow(rq.formatCode);
    }
  }
}

// Reads the workbook and builds its sheets' tables (the caller frees both).
void readTables(Kelda_Context *ctx, Excel_Reader *reader, std::vector<std::pair<Excel_Sheet *, CompactTable *>> *out) {
  CompactTable_Workbook *wb = reader->workbook;
  ASSERT_NO_FATAL_FAILURE(prepareForTables(ctx, reader));
  int ordinal = 0;
  for (Excel_Sheet *s = reader->sheets; s != nullptr; s = s->next) {
    if (!s->read) continue;
    ASSERT_EQ(Excel_tableInsert(reader, s, ++ordinal, s->visibility), 0);
    for (CompactTable_Worksheet *w = wb->sheets; w != nullptr; w = w->next)
      if (w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr && ustrcmp(w->name, s->name) == 0)
        out->push_back({s, (CompactTable *)w->content});
  }
}

// Numbers in formats of colours, sections, conditions, literal text, dates,
// percentages, fractions and currencies, each format over positive,
// negative and zero values, made by an independent writer: numbers after
// the first of a format and class are read without their texts, and every
// number shows what formatting it as read shows; so does every number of
// the corpus.
TEST_F(XlsReader, NumberTextsMadeWhenShownEqualTheReadRoad) {
  if (system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0 || access("/usr/bin/ssconvert", X_OK) != 0)
    GTEST_SKIP() << "no openpyxl or ssconvert";
  bool ownProperties = ctx->properties == nullptr;
  if (ownProperties) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlsreader");
  ASSERT_EQ(SSheet_setupExcelLocaleDateStrings(ctx), 0);
  {
    FILE *f = fopen((dir + "/made.py").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(R"(import openpyxl
wb = openpyxl.Workbook()
s = wb.active
codes = ['#,##0.00;[Red]-#,##0.00', '"$"#,##0.00_);[Red]\("$"#,##0.00\)', '0.00%;[Red]-0.00%',
         '[Blue]# ??/??;[Red]-# ??/??', '[$-F800]dddd, mmmm dd, yyyy', 'm/d/yy;@', '[h]:mm:ss', '0;-0;;@',
         '[>=100]"big "0;[<0]"neg";0', '0.0E+00;[Red]-0.0E+00', '#,##0"  ";\-#,##0"  ";\ \-\-"  ";@"  "',
         '[Green]General', '"x"', '#,##0.00_ ;[Red]-#,##0.00\ ']
values = [1234.5, -1234.5, 0, 0.25, -0.25, 45000.75, 7, -7, 150, 0]
for j, code in enumerate(codes):
    for i, v in enumerate(values):
        c = s.cell(row=i + 1, column=2 * j + 2, value=v)
        c.number_format = code
        s.cell(row=i + 1, column=2 * j + 1, value='spills into a zero shown blank')
s['B12'] = -5
s['B12'].number_format = codes[0]
s.merge_cells('B12:D12')
wb.save('made.xlsx')
)",
          f);
    fclose(f);
  }
  std::string made = "cd '" + dir + "' && /usr/bin/python3 made.py && ssconvert made.xlsx made.xls >/dev/null 2>&1";
  ASSERT_EQ(system(made.c_str()), 0);
  ReadRoad road;
  {
    SCOPED_TRACE("made.xls");
    Excel_Reader *reader = nullptr;
    ASSERT_EQ(read("made.xls", &reader), 0);
    std::vector<std::pair<Excel_Sheet *, CompactTable *>> tables;
    readTables(ctx, reader, &tables);
    ASSERT_EQ(tables.size(), 1u);
    compareWithTheReadRoad(ctx, reader, tables[0].first, tables[0].second, &road);
    for (auto &e : tables) CompactTable_destroy(e.second);
    Excel_Reader_destroy(reader);
  }
  // Of 14 formats x 10 values, the first of each format and class has its
  // text made as it is read, and so do the zeros shown blank.
  EXPECT_GE(road.lazyOfCodes, 40);
  EXPECT_GE(road.told, 14);
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access(d.c_str(), R_OK) == 0) {
    useDirectory(d);
    for (const std::string &name : corpus()) {
      SCOPED_TRACE(name);
      Excel_Reader *reader = nullptr;
      if (read(name, &reader) != 0 || reader == nullptr) {
        Excel_Reader_destroy(reader);
        continue;
      }
      std::vector<std::pair<Excel_Sheet *, CompactTable *>> tables;
      readTables(ctx, reader, &tables);
      for (auto &e : tables) compareWithTheReadRoad(ctx, reader, e.first, e.second, &road);
      for (auto &e : tables) CompactTable_destroy(e.second);
      Excel_Reader_destroy(reader);
    }
  }
  if (ownProperties) Pal_Properties_finalise(ctx, ctx->properties), ctx->properties = nullptr;
  RecordProperty("lazy", road.lazy);
  RecordProperty("told", road.told);
}

// 300 rows of a shared string and seven numbers, made by an independent
// writer. Of the first 40 rows, every fifth is plain; in the others column
// H (a number) takes one thing a run cannot hold: a border, a format of two
// sections, turned text or centring across cells; so does column A (a
// string) but for the format, which a string ignores. The other rows are
// plain.
const char *const PackedSheet = R"(import openpyxl
from openpyxl.styles import Alignment, Border, Side
wb = openpyxl.Workbook()
s = wb.active
thin = Side(style='thin')
for r in range(1, 301):
    s.cell(row=r, column=1, value='Item %d' % (r % 7))
    for c in range(2, 9):
        s.cell(row=r, column=c, value=r * 10 + c + 0.5)
    kind = r % 5 if r <= 40 else 0
    for c in (1, 8):
        cell = s.cell(row=r, column=c)
        if kind == 1: cell.border = Border(left=thin, right=thin, top=thin, bottom=thin)
        elif kind == 2 and c == 8: cell.number_format = '0.00;[Red]-0.00'
        elif kind == 3: cell.alignment = Alignment(text_rotation=90)
        elif kind == 4: cell.alignment = Alignment(horizontal='centerContinuous')
wb.save('packed.xlsx')
)";

class XlsPacking : public XlsReader {
protected:
  void SetUp() override {
    XlsReader::SetUp();
    if (HasFatalFailure()) return;
    if (system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0 || access("/usr/bin/ssconvert", X_OK) != 0)
      GTEST_SKIP() << "no openpyxl or ssconvert";
    FILE *f = fopen((dir + "/packed.py").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(PackedSheet, f);
    fclose(f);
    std::string made = "cd '" + dir + "' && /usr/bin/python3 packed.py && ssconvert packed.xlsx packed.xls >/dev/null 2>&1";
    ASSERT_EQ(system(made.c_str()), 0);
  }
};

// The read leaves the cells in chunks, those a run can hold in runs (the
// last chunk's too; a stretch too short to pack may lie across the end of
// a chunk), the others as records: the store takes under half the bytes
// of its records, and no content array (an entry per cell) is made. Every
// cell reads back in order with the value the file gave it.
TEST_F(XlsPacking, PlainCellsAreHeldInRunsAsTheyAreRead) {
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(read("packed.xls", &reader), 0);
  std::vector<std::pair<Excel_Sheet *, CompactTable *>> tables;
  readTables(ctx, reader, &tables);
  ASSERT_EQ(tables.size(), 1u);
  const Excel_Sheet *sheet = tables[0].first;
  CompactTable *t = tables[0].second;
  const CompactTable_CellStore *st = t->store;
  CompactTable_Workbook *wb = reader->workbook;
  ASSERT_EQ(st->count, 2400);
  EXPECT_EQ(st->flat, nullptr);
  EXPECT_EQ(t->content, nullptr);
  EXPECT_LT(CompactTable_CellStore_bytes(st), (int64_t)st->count * (int64_t)sizeof(CompactTable_CellData) / 2);
  int32_t index = 0, packed = 0, keepable = 0;
  for (uint32_t ri = 0; ri < sheet->rowCount; ri++) {
    const Excel_Row *row = sheet->rows[ri];
    for (uint32_t column = row->firstColumn; column < row->count; column++) {
      const Excel_Cell *c = &row->cells[column];
      if (c->type == Excel_Value_Unknown) continue;
      SCOPED_TRACE(testing::Message() << "cell " << row->row << "," << column);
      ASSERT_LT(index, st->count);
      ASSERT_EQ(CompactTable_CellStore_row(st, index), (int32_t)row->row);
      ASSERT_EQ(CompactTable_CellStore_column(st, index), (int32_t)column);
      int kind = row->row < 40 ? (int)((row->row + 1) % 5) : 0;
      bool kept = column == 0 ? kind == 0 || kind == 2 : column != 7 || kind == 0;
      bool inRuns = CompactTable_CellStore_inRuns(st, index) != 0;
      if (!kept) EXPECT_FALSE(inRuns);
      packed += inRuns;
      keepable += kept;
      CompactTable_CellAddress a = {(int32_t)row->row, (int32_t)column};
      CompactTable_CellFormat held;
      const CompactTable_CellFormat *value = CompactTable_getCellValue(t, &a, &held);
      ASSERT_NE(value, nullptr);
      ASSERT_EQ(value->type, c->type);
      if (c->type == Excel_Value_String) {
        ASSERT_GE(c->sharedString, 0);
        EXPECT_EQ(value->sharedString, c->sharedString);
        const CompactTable_CellData cell = CompactTable_CellStore_copy(st, index);
        EXPECT_EQ(narrow(cell.text), narrow(wb->sharedStrings[c->sharedString].text));
        EXPECT_EQ(narrow(cell.text), "Item " + std::to_string((row->row + 1) % 7));
      } else if (c->type == Excel_Value_Int) {
        EXPECT_EQ(value->value.integer, c->value.integer);
      } else {
        ASSERT_EQ(c->type, Excel_Value_Double);
        EXPECT_EQ(value->value.number, c->value.number);
      }
      index++;
    }
  }
  EXPECT_EQ(index, st->count);
  EXPECT_EQ(keepable, 2400 - 32 - 24);
  EXPECT_GE(packed, keepable - keepable / 50);
  for (auto &e : tables) CompactTable_destroy(e.second);
  Excel_Reader_destroy(reader);
}

// A table build that runs out of memory at any allocation fails and frees
// what it made: the cells in chunks and runs, and the one being made.
TEST_F(XlsPacking, EveryAllocationFailureOfATableBuildFreesItsCells) {
  for (unsigned long n = 1;; n++) {
    SCOPED_TRACE(testing::Message() << "allocation " << n);
    size_t blocks = Pal_Mem_Test_allocatedBlocks();
    Excel_Reader *reader = nullptr;
    ASSERT_EQ(read("packed.xls", &reader), 0);
    CompactTable_Workbook *wb = reader->workbook;
    ASSERT_NO_FATAL_FAILURE(prepareForTables(ctx, reader));
    Excel_Sheet *sheet = reader->sheets;
    while (sheet != nullptr && !sheet->read) sheet = sheet->next;
    ASSERT_NE(sheet, nullptr);
    Pal_Mem_Test_failAllocation(n, 0);
    int err = Excel_tableInsert(reader, sheet, 1, sheet->visibility);
    unsigned long injected = Pal_Mem_Test_failuresInjected();
    Pal_Mem_Test_disarm();
    CompactTable *made = nullptr;
    for (CompactTable_Worksheet *w = wb->sheets; w != nullptr; w = w->next)
      if (w->kind == CompactTable_SheetKind_Worksheet && w->content != nullptr) made = (CompactTable *)w->content;
    if (injected == 0) {
      EXPECT_EQ(err, 0);
      ASSERT_NE(made, nullptr);
      EXPECT_EQ(made->store->count, 2400);
    } else {
      EXPECT_NE(err, 0);
      EXPECT_EQ(made, nullptr);
    }
    CompactTable_destroy(made);
    Excel_Reader_destroy(reader);
    ASSERT_EQ(Pal_Mem_Test_allocatedBlocks(), blocks);
    if (injected == 0) break;
  }
}

TEST(SheetBuild, RulesAreSharedPerXfAndValueType) {
  CompactTable_Workbook *wb = nullptr;
  ASSERT_EQ(CompactTable_Workbook_create(0, &wb), 0);
  for (int i = 0; i < 17; i++) {
    CompactTable_XF xf = {};
    xf.ifmt = (uint16_t)i;
    ASSERT_GE(CompactTable_Workbook_XF_getIndex(wb, &xf, 0), 0);
  }
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(4, 4, 5060);
  CompactTable *t = nullptr;
  ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
  ASSERT_EQ(CompactTable_Workbook_addTable(wb, t, (const uint16_t *)u"S", nullptr), 0);
  CompactTable_RuleCache cache = {};
  double one = 1, two = 2;
  int32_t yes = 1;
  CompactTable_CellData a = {}, b = {}, c = {}, d = {};
  a.xfIndex = b.xfIndex = c.xfIndex = d.xfIndex = 16;
  ASSERT_EQ(CompactTable_getRuleIndex(t, &cache, CompactTable_Value_Double, &one, &a, 0), 0);
  ASSERT_EQ(CompactTable_getRuleIndex(t, &cache, CompactTable_Value_Double, &two, &b, 0), 0);
  ASSERT_EQ(CompactTable_getRuleIndex(t, &cache, CompactTable_Value_Bool, &yes, &c, 0), 0);
  ASSERT_EQ(CompactTable_getRuleIndex(t, &cache, CompactTable_Value_String, nullptr, &d, 0), 0);
  EXPECT_EQ(a.ruleIndex, b.ruleIndex);
  EXPECT_EQ(a.ruleIndex, 17 + 16); // the alignment slot
  EXPECT_NE(c.ruleIndex, a.ruleIndex);
  EXPECT_EQ(d.ruleIndex, 16);
  auto align = [&](uint16_t index) {
    Edr_Style_Property *p = Edr_StyleRule_getProperty(wb->cellRules->rules[index], Edr_StyleP_TextAlign);
    return p != nullptr ? (int)Edr_Style_getPropertyValue(p) : -1;
  };
  EXPECT_EQ(align(a.ruleIndex), Edr_StyleV_Right);
  EXPECT_EQ(align(c.ruleIndex), Edr_StyleV_Center);
  CompactTable_RuleCache_destroy(&cache);
  CompactTable_destroy(t);
  CompactTable_Workbook_destroy(wb);
}

// Border bands: half widths by style, a thin double line cut into two.
TEST(SheetBuild, BorderBandsFollowTheirStyle) {
  struct Case {
    int style;
    int32_t half;
  } cases[] = {{CompactTable_Line_None, 0},  {CompactTable_Line_Thin, 409},  {CompactTable_Line_Medium, 819},
               {CompactTable_Line_Thick, 1638}, {CompactTable_Line_Grid, 204}, {CompactTable_Line_Double, 409}};
  for (const Case &c : cases) EXPECT_EQ(CompactTable_getLineHalfWidth(1638, c.style), c.half) << c.style;
  Layout_CompactTable_HorizontalSegment h = {{0, 0, 0, 255}, 100, 5000, -2000, 3276, (uint16_t)(6 << 4 | 0xA)};
  Point p[4];
  DisplayList_CompactTable_calculateHorizontalBorderPoints(&h, p);
  EXPECT_EQ(p[0].x, 100);
  EXPECT_EQ(p[1].x, 5000);
  EXPECT_EQ(p[0].y, -2000 - 819);
  EXPECT_EQ(p[3].y, -2000 + 819);
  // Two paths of one colour share an entry; a new colour goes first.
  SharedPath *list = nullptr;
  uint8_t black[4] = {0, 0, 0, 255}, red[4] = {255, 0, 0, 255};
  ASSERT_EQ(SharedPath_addTetragon(&list, black, p), 0);
  ASSERT_EQ(SharedPath_addTetragon(&list, black, p), 0);
  ASSERT_EQ(SharedPath_addTetragon(&list, red, p), 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(memcmp(list->colour, red, 4), 0);
  ASSERT_NE(list->next, nullptr);
  EXPECT_EQ(list->next->next, nullptr);
  SharedPath_destroyList(list);
}

// A compact table drawn by one road (fast: the fast lines and fills) over
// a white 130x120 b5g6r5 screen, clipped to {3, 5, 113, 97}: the screen's
// colour bytes; inspect, when given, sees the screen before it goes.
std::vector<uint8_t> drawOnWhite(Edr_Layout_StaticObject *o, const Wasp_Transform &view, Renderer_Options *options,
                                 int alphaPlane, int fast, const std::function<void(Wasp_Screen *)> &inspect = {}) {
  Wasp_Screen *screen = nullptr;
  if (Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, 130, 120, Pixel_Format_b5g6r5, 96, alphaPlane) !=
      0) {
    ADD_FAILURE() << "no screen";
    return {};
  }
  Wasp_Figure back = {};
  back.shapeKind = Wasp_FigureShape_Screen;
  back.colour.constant.format = Pixel_Format_r8g8b8x8;
  back.colour.constant.value = 0xFFFFFF;
  back.alpha.constant.format = Pixel_Format_g8;
  back.alpha.constant.value = 255;
  Unidisp_WaspContext dc = {};
  dc.screen = screen;
  EXPECT_EQ(Wasp_Figure_display(&back, nullptr, nullptr, &dc), 0);
  BoundingBox clip = {3, 5, 113, 97};
  Renderer_Target target = {screen, &clip, 0, 0};
  EXPECT_EQ(CompactTable_Test_slowLines(KeldaTest_context(), !fast), 0);
  EXPECT_EQ(CompactTable_draw(KeldaTest_context(), o, nullptr, &view, &target, options, nullptr), 0);
  EXPECT_EQ(CompactTable_Test_slowLines(KeldaTest_context(), 0), 0);
  if (inspect) inspect(screen);
  size_t bytes = (size_t)screen->colour.stride * (size_t)screen->colour.height;
  std::vector<uint8_t> pixels(screen->colour.pixels, screen->colour.pixels + bytes);
  Wasp_Screen_destroy(screen);
  return pixels;
}

// A sheet page's table object holding only borders or fills (borrowed;
// the caller frees the object with Pal_Mem_free), and the options it is
// drawn with.
static Edr_Layout_StaticObject *objectDrawing(Layout_CompactTable_Borders *borders,
                                              Layout_CompactTable_Background *background = nullptr) {
  auto *o = (Edr_Layout_StaticObject *)Pal_Mem_calloc(1, sizeof(Edr_Layout_StaticObject) +
                                                              sizeof(Layout_CompactTablePart));
  if (o == nullptr) return nullptr;
  auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  part->borders = borders;
  part->background = background;
  return o;
}

static Renderer_Options lineOptions() {
  Renderer_Options options = {};
  options.flags = Renderer_Flag_NoShutdownTest;
  options.pathQuality = 15;
  return options;
}

// A page of a sheet 20,000 columns wide drawn over a small visible area:
// only the grid lines near that area are looked at (found by halving in
// their order), and the screen comes out as when every column's line is
// looked at.
TEST(SheetBuild, AWideGridDrawsTheColumnsItShows) {
  std::vector<Layout_CompactTable_VerticalSegment> v;
  for (int32_t i = 0; i <= 20000; i++)
    v.push_back({{128, 128, 128, 255}, 1500 + i * 6000, -90000, -1200, 1638,
                 (uint16_t)(CompactTable_Line_Grid << 4 | 0xA)});
  Layout_CompactTable_Borders borders = {};
  borders.verticalCount = (int32_t)v.size(), borders.vertical = v.data();
  Edr_Layout_StaticObject *o = objectDrawing(&borders);
  ASSERT_NE(o, nullptr);
  Renderer_Options options = lineOptions();
  // Columns 1,000 to 1,012 or so: the view moves x = 6,000,000 to the
  // screen's left edge.
  const Wasp_Transform view = {65536, 0, 0, -65536, -6000000, 0};
  const BoundingBox visible = {6000000 - 4000, -100000, 6000000 + 90000, 0};
  std::vector<uint8_t> pixels[2];
  uint64_t visits[2] = {0, 0};
  for (int sorted : {0, 1}) {
    borders.verticalAscending = sorted;
    Wasp_Screen *screen = nullptr;
    ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &screen, 130, 120, Pixel_Format_b5g6r5, 96, 0), 0);
    memset(screen->colour.pixels, 0xFF, (size_t)screen->colour.stride * (size_t)screen->colour.height);
    BoundingBox clip = {0, 0, 130, 120};
    Renderer_Target target = {screen, &clip, 0, 0};
    uint64_t before = CompactTable_verticalVisits(KeldaTest_context());
    EXPECT_EQ(CompactTable_draw(KeldaTest_context(), o, &visible, &view, &target, &options, nullptr), 0);
    visits[sorted] = CompactTable_verticalVisits(KeldaTest_context()) - before;
    pixels[sorted].assign(screen->colour.pixels,
                          screen->colour.pixels + (size_t)screen->colour.stride * (size_t)screen->colour.height);
    Wasp_Screen_destroy(screen);
  }
  Pal_Mem_free(o);
  EXPECT_EQ(visits[0], v.size());
  EXPECT_LT(visits[1], 40u);
  EXPECT_GT(visits[1], 10u);
  EXPECT_EQ(pixels[0], pixels[1]);
  // The lines drawn: grey pixels on the screen.
  size_t grey = 0;
  for (size_t i = 0; i + 1 < pixels[1].size(); i += 2) grey += (pixels[1][i] | pixels[1][i + 1] << 8) != 0xFFFF;
  EXPECT_GT(grey, 500u);
}

// The solid, axis-aligned lines of a sheet take a fast road (one box each);
// a made sheet's grid and borders (fractional positions, several widths,
// lines that cross, continue one another, crowd each other or run past the
// clip, a dashed line, under plain, scaled and flipped views) come out as
// the general road (one path per colour) draws them, on screens with and
// without an alpha plane.
TEST(SheetBuild, FastLinesMatchTheGeneralRoad) {
  const uint16_t square = 0xA;
  auto flags = [&](int style) { return (uint16_t)(style << 4 | square); };
  std::vector<Layout_CompactTable_HorizontalSegment> h;
  std::vector<Layout_CompactTable_VerticalSegment> v;
  // Units of 1/65536 inch: a pixel at 96 dpi is 682.67 of them.
  const int styles[] = {CompactTable_Line_Grid, CompactTable_Line_Thin, CompactTable_Line_Medium,
                        CompactTable_Line_Thick};
  for (int i = 0; i < 8; i++) {
    const uint8_t colour[4] = {(uint8_t)(i < 6 ? 128 : 200), 128, (uint8_t)(i < 6 ? 128 : 30), 255};
    int style = styles[i % 4];
    int32_t y = 2500 + i * 8731, x = 1900 + i * 8519;
    // Each line in two pieces that meet (joined on the fast road).
    h.push_back({{colour[0], colour[1], colour[2], colour[3]}, 1500, 40000, y, 1638, flags(style)});
    h.push_back({{colour[0], colour[1], colour[2], colour[3]}, 40000, 90000, y, 1638, flags(style)});
    v.push_back({{colour[0], colour[1], colour[2], colour[3]}, x, 1200, 35000, 1638, flags(style)});
    v.push_back({{colour[0], colour[1], colour[2], colour[3]}, x, 35000, 80000, 1638, flags(style)});
  }
  // A grid line over a thick line, one a third of a pixel beside a thin
  // line, a dashed border and a half-transparent one.
  h.push_back({{128, 128, 128, 255}, 1500, 90000, 2500 + 3 * 8731 + 500, 1638, flags(CompactTable_Line_Grid)});
  h.push_back({{128, 128, 128, 255}, 3000, 70000, 2500 + 8731 + 409 + 200 + 341, 1638, flags(CompactTable_Line_Grid)});
  h.push_back({{0, 0, 0, 255}, 5000, 60000, 66000, 1638, flags(CompactTable_Line_Dashed)});
  v.push_back({{200, 0, 0, 128}, 61000, 3000, 70000, 1638, flags(CompactTable_Line_Medium)});
  Layout_CompactTable_Borders borders = {};
  borders.horizontalCount = (int32_t)h.size(), borders.horizontal = h.data();
  borders.verticalCount = (int32_t)v.size(), borders.vertical = v.data();
  Edr_Layout_StaticObject *o = objectDrawing(&borders);
  ASSERT_NE(o, nullptr);
  Renderer_Options options = lineOptions();
  const Wasp_Transform views[] = {{65536, 0, 0, 65536, 0, 0},
                                  {89784, 0, 0, 72090, 371, -533},
                                  {-59000, 0, 0, -65536, 82000, 81000}};
  for (int alphaPlane : {0, 1}) {
    for (const Wasp_Transform &view : views) {
      std::vector<uint8_t> pixels[2];
      for (int fast : {0, 1}) {
        pixels[fast] = drawOnWhite(o, view, &options, alphaPlane, fast, [&](Wasp_Screen *screen) {
          if (view.a != 65536) return;
          // Inside the crossing of two thick grey lines (pixel 41, 42 from
          // the top): filled on either road, where opposite turns of the
          // two outlines once left it empty.
          const uint8_t *at = screen->colour.pixels +
                              (ptrdiff_t)(screen->colour.height - 1 - 42) * screen->colour.stride + 41 * 2;
          EXPECT_EQ(at[0] | at[1] << 8, 16 << 11 | 32 << 5 | 16) << "fast " << fast;
        });
      }
      ASSERT_EQ(pixels[0].size(), pixels[1].size());
      // Channels of each pixel in steps of 1/31 (green's 6 bits halved).
      auto channels = [&](const std::vector<uint8_t> &p, size_t i, int c) -> int {
        uint16_t w = (uint16_t)(p[i * 2] | p[i * 2 + 1] << 8);
        return c == 0 ? w & 31 : c == 1 ? ((w >> 5) & 63) >> 1 : w >> 11;
      };
      size_t count = pixels[0].size() / 2, inked = 0, off = 0;
      int worst = 0;
      for (size_t i = 0; i < count; i++) {
        int white = 1;
        for (int c = 0; c < 3; c++) {
          int d = abs(channels(pixels[0], i, c) - channels(pixels[1], i, c));
          if (d > worst) worst = d;
          if (d > 0) off += c == 0;
          int full = 31;
          if (channels(pixels[1], i, c) != full) white = 0;
        }
        inked += !white;
      }
      EXPECT_GT(inked, 2000u);
      // Within a level of the screen: where two lines cross the fast road
      // blends twice (two roundings for one).
      EXPECT_LE(worst, 1) << "alpha plane " << alphaPlane << " view " << view.a << " pixels off " << off;
    }
  }
  Pal_Mem_free(o);
}

// Cell fills drawn as boxes come out exactly as the general road (one path
// per colour) draws them: fills of a colour that tile a rectangle at
// fractional edges, one a sixth of a pixel beside them, one apart, an
// overlapping fill of another colour, a see-through one, under plain,
// scaled and flipped views, with and without an alpha plane.
TEST(SheetBuild, FastFillsMatchTheGeneralRoad) {
  std::vector<Layout_CompactTable_Fill> fills;
  auto fill = [&](uint8_t r, uint8_t g, uint8_t b, uint8_t a, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Layout_CompactTable_Fill f = {{r, g, b, a}, {{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
    fills.push_back(f);
  };
  // Units of 1/65536 inch: a pixel at 96 dpi is 682.67 of them.
  const int32_t xs[] = {1500, 9321, 17007, 26411}, ys[] = {-2100, -7777, -13950};
  for (int row = 0; row < 2; row++)
    for (int column = 0; column < 3; column++)
      fill(190, 190, 190, 255, xs[column], ys[row + 1], xs[column + 1], ys[row]);
  fill(190, 190, 190, 255, 26411 + 100, -13950, 40000, -2100); // a sixth of a pixel beside the block
  fill(190, 190, 190, 255, 50000, -30000, 70000, -20000);      // apart
  fill(20, 120, 200, 255, 20000, -25000, 60000, -10000);       // over both, another colour
  fill(20, 120, 200, 255, 1500, -60000, 30000, -40000);
  fill(200, 0, 0, 128, 10000, -70000, 80000, -50000); // see-through
  Layout_CompactTable_Background background = {(int32_t)fills.size(), fills.data()};
  Edr_Layout_StaticObject *o = objectDrawing(nullptr, &background);
  ASSERT_NE(o, nullptr);
  Renderer_Options options = lineOptions();
  const Wasp_Transform views[] = {{65536, 0, 0, 65536, 0, 100000},
                                  {89784, 0, 0, 72090, 371, 90000},
                                  {-59000, 0, 0, -65536, 82000, 9000}};
  for (int alphaPlane : {0, 1}) {
    for (const Wasp_Transform &view : views) {
      std::vector<uint8_t> pixels[2];
      for (int fast : {0, 1}) pixels[fast] = drawOnWhite(o, view, &options, alphaPlane, fast);
      size_t inked = 0;
      for (size_t i = 0; i + 1 < pixels[1].size(); i += 2) inked += (pixels[1][i] & pixels[1][i + 1]) != 0xFF;
      EXPECT_GT(inked, 2000u) << "view " << view.a;
      EXPECT_TRUE(pixels[0] == pixels[1]) << "alpha plane " << alphaPlane << " view " << view.a;
    }
  }
  Pal_Mem_free(o);
}

// The extraction cursor walks cells and runs in array order.
TEST(SheetBuild, ExtractionWalksCellsAndRuns) {
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(4, 4, 5060);
  CompactTable *t = nullptr;
  ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
  auto put = [&](int32_t row, int32_t column, const char *text) {
    CompactTable_CellAddress at = {row, column};
    CompactTable_CellData *cell = CompactTable_getCellAtAddress(t, &at, 1);
    cell->type = CompactTable_CellType_Unicode;
    cell->text = ustrdupchar(text);
    return cell;
  };
  put(0, 0, "x");
  CompactTable_CellData *b1 = put(0, 1, "ab");
  put(1, 0, "y");
  auto *run = (CompactTable_CellData *)Pal_Mem_calloc(1, sizeof(CompactTable_CellData));
  *run = *b1;
  run->text = ustrdupchar("cd");
  CompactTable_CellData_setNextRun(b1, run);
  Layout_CompactTable_Extract cursor = {t, 0, 0, nullptr, nullptr};
  std::vector<std::string> texts;
  std::vector<std::pair<int, int>> at;
  const uint16_t *text = nullptr;
  int32_t length = 0, cell = 0, r = 0;
  while (Layout_CompactTable_extractText(&cursor, &text, &length, &cell, &r, nullptr) == 0) {
    texts.push_back(narrow(text));
    at.push_back({cell, r});
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"x", "ab", "cd", "y"}));
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {2, 0}}));
  EXPECT_EQ(Layout_CompactTable_extractText(&cursor, &text, &length, &cell, &r, nullptr), 1);
  // A position inside "cd" moves the cursor there; one in no run is not found.
  Layout_CompactTable_gotoText(&cursor, 0, 0);
  ASSERT_EQ(Layout_CompactTable_extractText(&cursor, &text, &length, &cell, &r, run->text + 1), 0);
  EXPECT_EQ(narrow(text), "cd");
  uint16_t elsewhere[2] = {'z', 0};
  Layout_CompactTable_gotoText(&cursor, 0, 0);
  EXPECT_EQ(Layout_CompactTable_extractText(&cursor, &text, &length, &cell, &r, elsewhere), 2);
  EXPECT_EQ(cursor.cell, 0);
  CompactTable_destroy(t);
}

// A number not yet shown gives its display text from the cursor's own
// buffer; the cell keeps no text.
TEST(SheetBuild, ExtractionMakesNumberTextsForTheCursorOnly) {
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(2, 2, 5060);
  CompactTable *t = nullptr;
  ASSERT_EQ(CompactTable_create(&sizes, &t), 0);
  CompactTable_CellAddress at = {0, 1};
  CompactTable_CellData *number = CompactTable_getCellAtAddress(t, &at, 1);
  number->type = CompactTable_CellType_Number;
  CompactTable_CellFormat *value = CompactTable_createCellFormat(CompactTable_Value_Double, 0, 1, nullptr);
  ASSERT_NE(value, nullptr);
  value->value.number = 42.5;
  int changed = 0;
  ASSERT_EQ(CompactTable_appendFormat(&t->cellFormats, value, &changed), 0);
  CompactTable_CellAddress after = {1, 0};
  CompactTable_CellData *word = CompactTable_getCellAtAddress(t, &after, 1);
  word->type = CompactTable_CellType_Unicode;
  word->text = ustrdupchar("w");
  Layout_CompactTable_Extract *cursor = (Layout_CompactTable_Extract *)Pal_Mem_calloc(1, sizeof *cursor);
  ASSERT_NE(cursor, nullptr);
  cursor->table = t;
  EXPECT_EQ(Layout_CompactTable_firstCellOfRow(cursor, 1), 1);
  EXPECT_EQ(Layout_CompactTable_firstCellOfRow(cursor, 2), 2);
  const uint16_t *text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(Layout_CompactTable_extractText(cursor, &text, &length, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(narrow(text), "42.5");
  EXPECT_EQ(length, 4);
  EXPECT_EQ(text, cursor->made);
  EXPECT_EQ(number->type, CompactTable_CellType_Number);
  EXPECT_EQ(number->text, nullptr);
  ASSERT_EQ(Layout_CompactTable_extractText(cursor, &text, &length, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(narrow(text), "w");
  EXPECT_EQ(cursor->made, nullptr); // freed as the cursor moved on
  // Finished while it holds a made text: nothing is left behind.
  Layout_CompactTable_gotoText(cursor, 0, 0);
  ASSERT_EQ(Layout_CompactTable_extractText(cursor, &text, &length, nullptr, nullptr, nullptr), 0);
  Layout_CompactTable_finishExtract(cursor);
  CompactTable_destroy(t);
}

/* ---- drawings, notes and hyperlinks ---- */

namespace {

// An Office drawing record: header and body.
Bytes escher(uint16_t verInst, uint16_t type, const Bytes &body) {
  Bytes b;
  put16(b, verInst);
  put16(b, type);
  put32(b, (uint32_t)body.size());
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes drawingGroup() {
  Bytes fdgg;
  put32(fdgg, 1026);
  put32(fdgg, 1);
  put32(fdgg, 2);
  put32(fdgg, 1);
  return escher(0x000F, 0xF000, escher(0, 0xF006, fdgg));
}

Bytes objBody(uint16_t type, uint16_t id) {
  Bytes b;
  put16(b, 0x15);
  put16(b, 18);
  put16(b, type);
  put16(b, id);
  b.resize(22 + 4, 0);
  return b;
}

// A TXO of "abcde": two 8-bit characters, then three 16-bit ones, then two
// runs in a 16-byte CONTINUE although the TXO counts 24 bytes of runs.
void txoRecords(Bytes &s) {
  Bytes txo;
  put16(txo, 0x0012); // left, top
  put16(txo, 0);
  txo.resize(10, 0);
  put16(txo, 5);
  put16(txo, 24);
  put32(txo, 0);
  record(s, 0x01B6, txo);
  record(s, 0x003C, {0, 'a', 'b'});
  record(s, 0x003C, {1, 'c', 0, 'd', 0, 'e', 0});
  Bytes runs;
  put16(runs, 0), put16(runs, 2000), put32(runs, 0);
  put16(runs, 5), put16(runs, 0), put32(runs, 0);
  record(s, 0x003C, runs);
}

// A sheet drawing of a patriarch and one anchored text box whose client
// data is the OBJ given and whose client text box is the TXO above.
void drawingRecords(Bytes &s, uint16_t objType) {
  Bytes anchor;
  put16(anchor, 0);
  for (uint16_t v : {1, 0, 2, 0, 3, 512, 5, 128}) put16(anchor, v);
  Bytes fsp1, fsp2, fspgr(16, 0), fdg;
  put32(fsp1, 1024), put32(fsp1, 0x005);
  put32(fsp2, 1025), put32(fsp2, 0xA00);
  put32(fdg, 2), put32(fdg, 1025);
  Bytes head = cat({escher(0x0010, 0xF008, fdg)});
  Bytes patriarch = escher(0x000F, 0xF004, cat({escher(0x0001, 0xF009, fspgr), escher(0x0CA2, 0xF00A, fsp1)}));
  Bytes boxStart = cat({escher(0x0CA2, 0xF00A, fsp2), escher(0, 0xF010, anchor), escher(0, 0xF011, {})});
  Bytes textbox = escher(0, 0xF00D, {});
  // The containers' lengths cover everything; the bytes arrive in two
  // MSODRAWING records with the OBJ between them.
  uint32_t spLength = (uint32_t)(boxStart.size() + textbox.size());
  Bytes sp;
  put16(sp, 0x000F), put16(sp, 0xF004), put32(sp, spLength);
  uint32_t groupLength = (uint32_t)(patriarch.size() + sp.size() + spLength);
  Bytes group;
  put16(group, 0x000F), put16(group, 0xF003), put32(group, groupLength);
  Bytes dg;
  put16(dg, 0x000F), put16(dg, 0xF002), put32(dg, (uint32_t)(head.size() + group.size() + groupLength));
  record(s, 0x00EC, cat({dg, head, group, patriarch, sp, boxStart}));
  record(s, 0x005D, objBody(objType, 7));
  record(s, 0x00EC, textbox);
  txoRecords(s);
}

Bytes dimensions() {
  Bytes dim;
  put32(dim, 0), put32(dim, 10), put16(dim, 0), put16(dim, 5), put16(dim, 0);
  return dim;
}

} // namespace

// A sheet drawing gathered across its records hands every shape its OBJ and
// TXO; notes and hyperlinks land on the sheet.
TEST_F(XlsReader, DrawingShapesGetTheirClientRecords) {
  Book book;
  record(book.globals, 0x00EB, drawingGroup());
  record(book.sheet, 0x0200, dimensions());
  drawingRecords(book.sheet, Excel_Obj_Comment);
  Bytes note;
  put16(note, 3), put16(note, 1), put16(note, 0), put16(note, 7);
  record(book.sheet, 0x001C, note);
  Bytes link;
  put16(link, 0), put16(link, 2), put16(link, 0), put16(link, 1);
  record(book.sheet, 0x01B8, link);
  Excel_Reader *reader = nullptr;
  ASSERT_EQ(readBook(book, &reader), 0);
  ASSERT_NE(reader->drawing, nullptr);
  ASSERT_EQ(reader->drawing->shapeCount, 2u);
  const Escher_Shape &box = reader->drawing->shapes[1];
  ASSERT_EQ(box.clientData.length, sizeof(Excel_ClientData));
  ASSERT_EQ(box.clientTextbox.length, sizeof(Excel_ClientData));
  const auto *obj = (const Excel_ClientData *)box.clientData.data;
  const auto *txoCopy = (const Excel_ClientData *)box.clientTextbox.data;
  EXPECT_EQ(obj->kind, Excel_ClientData_Obj);
  EXPECT_EQ(obj->payload.obj.type, (uint32_t)Excel_Obj_Comment);
  EXPECT_EQ(obj->payload.obj.id, 7);
  EXPECT_EQ(obj->payload.obj.end - obj->payload.obj.start, 4u + 26u);
  // The copies hold no pointers; the list entry holds the text and runs.
  EXPECT_EQ(txoCopy->payload.txo.text, nullptr);
  ASSERT_EQ(reader->clientData.count, 2u);
  const Excel_Txo &txo = reader->clientData.entries[txoCopy->index].payload.txo;
  EXPECT_EQ(ascii(txo.text), "abcde");
  ASSERT_EQ(txo.runCount, 2);
  EXPECT_EQ(txo.runs[0].font, 0); // 2000 is out of range
  EXPECT_EQ(txo.runs[1].first, 5u);
  // Note and hyperlink: ranges and record positions.
  const Excel_Sheet *sheet = reader->sheets;
  ASSERT_EQ(sheet->noteCount, 1u);
  EXPECT_EQ(sheet->notes[0].row, 3u);
  EXPECT_EQ(sheet->notes[0].objectId, 7u);
  ASSERT_EQ(sheet->hlinkCount, 1u);
  const Excel_HlinkEntry &h = sheet->hlinks[0];
  EXPECT_EQ(h.lastRow, 2);
  EXPECT_EQ(h.lastColumn, 1);
  Bytes stream = book.stream();
  const uint8_t header[4] = {0xB8, 0x01, 8, 0};
  auto at = std::search(stream.begin(), stream.end(), header, header + 4);
  EXPECT_EQ(h.position, (uint32_t)(at - stream.begin()));
  Excel_Reader_destroy(reader);
}

// Damaged drawing records end the import with their code; a picture's data
// is consumed to its last CONTINUE.
TEST_F(XlsReader, DamagedDrawingRecordsFail) {
  struct Case {
    const char *name;
    bool group;
    std::function<void(Bytes &)> sheet;
    int code;
  } cases[] = {
      {"chart OBJ without BOF", false, [](Bytes &s) { record(s, 0x005D, objBody(Excel_Obj_Chart, 1)); }, 0x3200},
      {"TXO text not in CONTINUE", false,
       [](Bytes &s) {
         Bytes txo(18, 0);
         txo[10] = 3;
         record(s, 0x01B6, txo);
         record(s, 0x0200, dimensions());
       },
       0x3200},
      {"drawing without a group", false, [](Bytes &s) { drawingRecords(s, 0); }, 17},
      {"continuation past the declared size", true,
       [](Bytes &s) {
         Bytes dg;
         put16(dg, 0x000F), put16(dg, 0xF002), put32(dg, 8);
         dg.resize(12, 0);
         record(s, 0x00EC, dg);
         record(s, 0x003C, Bytes(64, 0));
       },
       0x3200},
      {"drawing longer than the stream", true,
       [](Bytes &s) {
         Bytes dg;
         put16(dg, 0x000F), put16(dg, 0xF002), put32(dg, 0xFFFFFFF0);
         dg.resize(16, 0);
         record(s, 0x00EC, dg);
       },
       0x3200},
      {"picture data interrupted", false,
       [](Bytes &s) {
         record(s, 0x005D, objBody(Excel_Obj_Picture, 1));
         Bytes im;
         put16(im, 9), put16(im, 1), put32(im, 100);
         im.resize(8 + 40, 0);
         record(s, 0x007F, im);
         record(s, 0x0200, dimensions());
       },
       0x3200},
      {"picture data across CONTINUE records", false,
       [](Bytes &s) {
         record(s, 0x005D, objBody(Excel_Obj_Picture, 1));
         Bytes im;
         put16(im, 9), put16(im, 1), put32(im, 100);
         im.resize(8 + 40, 0);
         record(s, 0x007F, im);
         record(s, 0x003C, Bytes(30, 0));
         record(s, 0x003C, Bytes(30, 0));
         Bytes note;
         put16(note, 1), put16(note, 1), put16(note, 0), put16(note, 1);
         record(s, 0x001C, note);
       },
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Book book;
    if (c.group) record(book.globals, 0x00EB, drawingGroup());
    c.sheet(book.sheet);
    Excel_Reader *reader = nullptr;
    EXPECT_EQ(readBook(book, &reader), c.code);
    ASSERT_NE(reader, nullptr);
    if (c.code == 0) EXPECT_EQ(reader->sheets->noteCount, 1u); // the record after the picture is read
    Excel_Reader_destroy(reader);
  }
}

// Cell anchors: offsets in 1/1024 of a column and 1/256 of a row, default
// heights below the table, and right-to-left sheets measured from the right.
TEST(XlsAnchors, AnchorsMapOntoCells) {
  CompactTable_TableSizes *sizes = CompactTable_createTableSizes(4, 4, 5000);
  ASSERT_NE(sizes, nullptr);
  for (int c = 0; c < 4; c++) sizes->columnWidths[c] = 65536 * (c + 1) / 2; // column 1 is an inch wide
  int64_t bottom = 0;
  for (int r = 0; r < 4; r++) sizes->rowBottoms[r] = bottom += 10000;
  sizes->totalHeight = bottom;
  sizes->defaultRowHeight = 12000;
  CompactTable *table = nullptr;
  ASSERT_EQ(CompactTable_create(&sizes, &table), 0);
  auto anchor = [](std::initializer_list<uint16_t> v) {
    Bytes b;
    put16(b, 0);
    for (uint16_t x : v) put16(b, x);
    return b;
  };
  struct Case {
    const char *name;
    int rtl;
    Bytes a;
    BoundingBox box;
  } cases[] = {
      {"half of column 1", 0, anchor({1, 512, 0, 0, 1, 1024, 0, 128}), {32768 + 32768, 0, 32768 + 65536, 5000}},
      {"below the table", 0, anchor({0, 0, 6, 128, 0, 0, 7, 0}), {0, 40000 + 2 * 12000 + 6000, 0, 40000 + 3 * 12000}},
      {"right column before the left", 0, anchor({2, 0, 0, 0, 1, 512, 1, 0}), {98304, 0, 98304 + 49152, 10000}},
      {"last column right to left", 1, anchor({3, 0, 0, 0, 3, 1024, 0, 0}), {0, 0, 131072, 0}},
      {"first column right to left", 1, anchor({0, 0, 0, 0, 0, 1024, 0, 0}),
       {(65536 + 98304 + 131072), 0, 65536 + 98304 + 131072 + 32768, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    table->rightToLeft = c.rtl;
    BoundingBox box = {};
    ASSERT_EQ(Excel_anchorToBox(table, c.a.data(), 18, 0, 0, &box), 0);
    EXPECT_EQ(box.x0, c.box.x0);
    EXPECT_EQ(box.y0, c.box.y0);
    EXPECT_EQ(box.x1, c.box.x1);
    EXPECT_EQ(box.y1, c.box.y1);
  }
  // The margins move the whole box.
  table->rightToLeft = 0;
  BoundingBox box = {};
  Bytes a = anchor({0, 0, 0, 0, 0, 1024, 0, 256});
  ASSERT_EQ(Excel_anchorToBox(table, a.data(), 18, 1.0, 0.5, &box), 0);
  EXPECT_EQ(box.x0, 65536);
  EXPECT_EQ(box.y1, 32768 + 10000);
  EXPECT_EQ(Excel_anchorToBox(table, a.data(), 17, 0, 0, &box), 16);
  CompactTable_destroy(table);
}
