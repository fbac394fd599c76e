// Charts of binary workbooks: the chart model's vectors and series, the
// data-reference tokens, crafted chart substreams (well-formed and hostile)
// read through the workbook reader, and the corpus chart placed in its
// document with series values equal to the cells they name.
#include <gtest/gtest.h>

#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/xls_agent.h"
#include "libraries/excel/xls_chart.h"
#include "libraries/excel/xls_reader.h"
#include "libraries/files/file.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/url.h"
#include "libraries/formula/ssheet_format.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/streams/ole/ole.h"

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
void putDouble(Bytes &b, double d) {
  uint8_t raw[8];
  memcpy(raw, &d, 8);
  b.insert(b.end(), raw, raw + 8);
}
void record(Bytes &s, uint16_t type, const Bytes &body = {}) {
  put16(s, type);
  put16(s, (uint32_t)body.size());
  s.insert(s.end(), body.begin(), body.end());
}
Bytes bof(uint16_t type) {
  Bytes b;
  put16(b, 0x0600);
  put16(b, type);
  b.resize(16, 0);
  return b;
}
Bytes words(std::initializer_list<uint32_t> values) {
  Bytes b;
  for (uint32_t v : values) put16(b, v);
  return b;
}

std::string narrow(const uint16_t *t) {
  std::string out;
  for (; t != nullptr && *t != 0; t++) out += *t < 128 ? (char)*t : '?';
  return out;
}

// The records of one chart substream, BOF excluded, EOF included.
struct ChartRecords {
  Bytes s;
  void rec(uint16_t type, const Bytes &body = {}) { record(s, type, body); }
  void begin() { rec(0x1033); }
  void end() { rec(0x1034); }
  // An AI link: id, reference type, a 3-D area on external sheet 0 (rows
  // r0 to r1, columns c to last, or c alone).
  void ai(uint8_t id, uint8_t type, int r0 = -1, int r1 = 0, int c = 0, int last = -1) {
    Bytes b = {id, type};
    put16(b, 0), put16(b, 0);
    if (r0 < 0) {
      put16(b, 0);
    } else {
      put16(b, 11);
      b.push_back(0x3B);
      put16(b, 0), put16(b, (uint32_t)r0), put16(b, (uint32_t)r1), put16(b, (uint32_t)c),
          put16(b, (uint32_t)(last < 0 ? c : last));
    }
    rec(0x1051, b);
  }
};

// A chart of kind column with one series of values B1:B3 and categories
// A1:A3 (numeric), a legend, a title, and axes; cached cells follow.
ChartRecords columnChart(uint16_t axesUsed = 1, bool plotPlaced = true) {
  ChartRecords c;
  Bytes chart;
  put32(chart, 0), put32(chart, 0), put32(chart, 360u << 16), put32(chart, 216u << 16);
  c.rec(0x1002, chart);
  c.begin();
  c.rec(0x1003, words({1, 1, 3, 3, 1, 0}));
  c.begin();
  c.ai(0, 1);
  c.ai(1, 2, 0, 2, 1);
  c.ai(2, 2, 0, 2, 0);
  c.end();
  // The title.
  Bytes text(32, 0);
  text[0] = 2, text[1] = 2;
  c.rec(0x1025, text);
  c.begin();
  Bytes title = {0, 0, 5, 0};
  for (char ch : std::string("Sales")) title.push_back((uint8_t)ch);
  c.rec(0x100D, title);
  c.rec(0x1027, words({1, 0, 0}));
  c.end();
  c.rec(0x1046, words({axesUsed}));
  Bytes parent;
  put16(parent, 0);
  for (uint32_t v : {400, 300, 3000, 3200}) put32(parent, plotPlaced ? v : 0);
  c.rec(0x1041, parent);
  c.begin();
  c.rec(0x101D, Bytes(18, 0)); // category axis
  c.begin();
  c.rec(0x101E, Bytes(30, 0)); // no ticks, no labels
  c.end();
  Bytes valueAxis(18, 0);
  valueAxis[0] = 1;
  c.rec(0x101D, valueAxis);
  c.begin();
  Bytes range;
  for (double d : {0.0, 10.0, 2.0, 1.0, 0.0}) putDouble(range, d);
  put16(range, 0x0000);
  c.rec(0x101F, range);
  c.end();
  c.rec(0x1014, Bytes(20, 0));
  c.begin();
  c.rec(0x1017, words({0xFFEC, 150, 0x0002})); // overlap -20, gap 150, stacked
  Bytes legend;
  put32(legend, 3300), put32(legend, 1000), put32(legend, 600), put32(legend, 2000);
  legend.push_back(3), legend.push_back(1), put16(legend, 0x1F);
  c.rec(0x1015, legend);
  c.begin();
  c.end();
  c.end();
  c.end();
  c.end();
  // An empty data cache.
  for (uint32_t kind : {2, 1, 3}) c.rec(0x1065, words({kind}));
  return c;
}

// A chart of nothing but a CHART block holding the records inside makes.
ChartRecords bareChart(const std::function<void(ChartRecords &)> &inside) {
  ChartRecords d;
  d.rec(0x1002, Bytes(16, 0));
  d.begin();
  inside(d);
  d.end();
  return d;
}

Bytes number(uint16_t row, uint16_t column, double value) {
  Bytes b = words({row, column, 15});
  putDouble(b, value);
  return b;
}

Bytes label(uint16_t row, uint16_t column, const char *text) {
  Bytes b = words({row, column, 15, (uint32_t)strlen(text)});
  b.push_back(0);
  for (const char *p = text; *p != 0; p++) b.push_back((uint8_t)*p);
  return b;
}

// A workbook whose first sheet holds cells A1:B3 and a sheet drawing whose
// one shape is an anchored chart; the chart records follow its OBJ.
struct ChartBook {
  ChartRecords chart = columnChart();
  bool chartSheet = false; // the chart as a chart sheet after the worksheet
  Bytes stream() const {
    Bytes s;
    record(s, 0x0809, bof(5));
    // A drawing group, the workbook's own SUPBOOK and one external sheet.
    Bytes fdgg;
    put32(fdgg, 1026), put32(fdgg, 1), put32(fdgg, 2), put32(fdgg, 1);
    record(s, 0x00EB, escher(0x000F, 0xF000, escher(0, 0xF006, fdgg)));
    for (int i = 0; i < 5; i++) {
      Bytes font = words({200, 0, 0x7FFF, 400, 0});
      font.insert(font.end(), {0, 0, 0, 0, 5, 0});
      for (char ch : std::string("Arial")) font.push_back((uint8_t)ch);
      record(s, 0x0031, font);
    }
    for (int i = 0; i < 16; i++) {
      Bytes xf = words({0, 0, i < 15 ? 0xFFF5u : 0x0001u, 0x20, 0, 0, 0, 0});
      xf.resize(20, 0);
      record(s, 0x00E0, xf);
    }
    record(s, 0x01AE, words({2, 0x0401}));
    record(s, 0x0017, words({1, 0, 0, 0}));
    size_t sheetAt[2] = {};
    for (int i = 0; i < (chartSheet ? 2 : 1); i++) {
      Bytes bs;
      put32(bs, 0);
      bs.push_back(0), bs.push_back(i == 0 ? 0 : 2), bs.push_back(2), bs.push_back(0);
      bs.push_back(i == 0 ? 'S' : 'C'), bs.push_back('1');
      sheetAt[i] = s.size() + 4;
      record(s, 0x0085, bs);
    }
    record(s, 0x000A);
    uint32_t at = (uint32_t)s.size();
    memcpy(&s[sheetAt[0]], &at, 4);
    record(s, 0x0809, bof(0x10));
    Bytes dim;
    put32(dim, 0), put32(dim, 3), put16(dim, 0), put16(dim, 2), put16(dim, 0);
    record(s, 0x0200, dim);
    for (uint16_t r = 0; r < 3; r++) {
      record(s, 0x0203, number(r, 0, 2000 + r));
      record(s, 0x0203, number(r, 1, (r + 1) * 1.5));
    }
    if (!chartSheet) {
      drawing(s);
      record(s, 0x005D, objBody());
      record(s, 0x0809, bof(0x20));
      s.insert(s.end(), chart.s.begin(), chart.s.end());
      record(s, 0x000A);
    }
    record(s, 0x000A);
    if (chartSheet) {
      at = (uint32_t)s.size();
      memcpy(&s[sheetAt[1]], &at, 4);
      record(s, 0x0809, bof(0x20));
      s.insert(s.end(), chart.s.begin(), chart.s.end());
      record(s, 0x000A);
    }
    return s;
  }
  static Bytes escher(uint16_t verInst, uint16_t type, const Bytes &body) {
    Bytes b;
    put16(b, verInst), put16(b, type), put32(b, (uint32_t)body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }
  static Bytes objBody() {
    Bytes b = words({0x15, 18, 5, 1});
    b.resize(26, 0);
    return b;
  }
  // A patriarch and one shape anchored over B2:F12 with client data.
  static void drawing(Bytes &s) {
    Bytes anchor = words({0, 1, 0, 1, 0, 5, 0, 11, 0});
    Bytes fsp1, fsp2, fspgr(16, 0), fdg;
    put32(fsp1, 1024), put32(fsp1, 0x005);
    put32(fsp2, 1025), put32(fsp2, 0xA00);
    put32(fdg, 2), put32(fdg, 1025);
    Bytes patriarch = escher(0x000F, 0xF004, cat({escher(0x0001, 0xF009, fspgr), escher(0x0002, 0xF00A, fsp1)}));
    Bytes shape = escher(0x000F, 0xF004, cat({escher(0x0C92, 0xF00A, fsp2), escher(0, 0xF010, anchor), escher(0, 0xF011, {})}));
    Bytes group = escher(0x000F, 0xF003, cat({patriarch, shape}));
    record(s, 0x00EC, escher(0x000F, 0xF002, cat({escher(0x0010, 0xF008, fdg), group})));
  }
  static Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
};

class XlsChart : public EdrTest {
protected:
  std::string dir;
  Pal_Properties *saved = nullptr;
  void SetUp() override {
    EdrTest::SetUp();
    char tmp[] = "/tmp/xls-chart-XXXXXX";
    ASSERT_NE(mkdtemp(tmp), nullptr);
    dir = tmp;
    run([&] {
      ASSERT_EQ(Url_initialise(), 0);
      // The locale's date codes that the corpus sheets' dates use.
      saved = ctx->properties;
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"xlschart");
      ASSERT_EQ(SSheet_setupExcelLocaleDateStrings(ctx), 0);
    });
    serve(dir);
  }
  void TearDown() override {
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      Url_finalise();
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = saved;
    });
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE();
    EdrTest::TearDown();
  }
  void serve(const std::string &d) {
    run([&] {
      Fs_finalise(ctx, Fs_Systems_registerFileFss);
      setenv("KELDA_DIRECTORY", d.c_str(), 1);
      unsetenv("KELDA_DIRECTORY_RO");
      unsetenv("KELDA_FSROOT");
      ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    });
  }
  void write(const char *file, const Bytes &bytes) {
    run([&] {
      Url *url = Url_createFromUtf8((std::string("file:///") + file).c_str());
      Ole_docFile *doc = nullptr;
      ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
      Url_destroy(url);
      Ole_stream *s = nullptr;
      ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, (const uint16_t *)u"Workbook"), 0);
      ASSERT_EQ(Ole_stream_writeGeneric(s, bytes.data(), (uint32_t)bytes.size()), 0);
      ASSERT_EQ(Ole_docFile_sync(doc), 0);
      ASSERT_EQ(Ole_docFile_close(&doc), 0);
    });
  }
  Ole_docFile *open(const std::string &file) {
    Url *url = Url_createFromUtf8(("file:///" + file).c_str());
    Ole_docFile *doc = nullptr;
    EXPECT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
    Url_destroy(url);
    return doc;
  }
  // The model read of a file: the reader is handed to check.
  int readModel(const std::string &file, std::function<void(Excel_Reader *)> check = nullptr) {
    int result = -1;
    run([&] {
      Ole_docFile *doc = open(file);
      ASSERT_NE(doc, nullptr);
      Excel_Reader *reader = nullptr;
      result = Excel_readWorkbook(ctx, doc, &reader);
      if (check != nullptr) check(reader);
      Excel_Reader_destroy(reader);
      Ole_docFile_close(&doc);
    });
    return result;
  }
  // The file into a document; check sees the document and its root.
  int readDocument(const std::string &file, std::function<void(Edr *, Edr_Obj)> check) {
    int result = -1;
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Url *url = Url_createFromUtf8(("file:///" + file).c_str());
      ASSERT_EQ(Edr_setSourceUrl(doc, url), 0);
      Url_destroy(url);
      Ole_docFile *f = open(file);
      ASSERT_NE(f, nullptr);
      result = Excel_translateFile(ctx, nullptr, nullptr, f, doc, root);
      Ole_docFile_close(&f);
      if (result == 0) check(doc, root);
    });
    return result;
  }
};

// The chart of the first client-data entry holding one.
const Chart *firstChart(const Excel_Reader *reader) {
  for (uint32_t i = 0; reader != nullptr && i < reader->clientData.count; i++) {
    const Excel_ClientData &e = reader->clientData.entries[i];
    if (e.kind == Excel_ClientData_Obj && e.payload.obj.type == Excel_Obj_Chart && e.payload.obj.data != nullptr)
      return (const Chart *)e.payload.obj.data;
  }
  return nullptr;
}

// The captured model of the document's first chart.
void withCapturedChart(Edr *doc, std::function<void(Edr_Chart *)> check) {
  Edr_Chart_Index *list = nullptr;
  ASSERT_EQ(Edr_Chart_indexGroups(doc, &list, Edr_Chart_Object_Chart), 0);
  ASSERT_NE(list, nullptr);
  Edr_Chart *model = nullptr;
  Edr_readLockDocument(doc);
  int err = Edr_Chart_captureFromEdr(doc, list->group, nullptr, &model);
  Edr_readUnlockDocument(doc);
  ASSERT_EQ(err, 0);
  check(model);
  Edr_Chart_destroy(model);
  Edr_Chart_destroyIndex(&list);
}

} // namespace

/* ---- the model ---- */

TEST(ChartModel, VectorsHoldNumbersAndOwnedTexts) {
  Chart_Values *v = Chart_Values_create(3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Chart_Values_setNumeric(1.5, v, 0), 0);
  EXPECT_EQ(Chart_Values_setText(ustrdupchar("two"), v, 1), 0);
  EXPECT_EQ(Chart_Values_setNumeric(9, v, 3), 8); // beyond the vector: unchanged
  EXPECT_EQ(Chart_Values_setNumeric(7, nullptr, 0), 16);
  int is = 0;
  EXPECT_EQ(Chart_Values_getNumeric(v, 0, &is), 1.5);
  EXPECT_EQ(is, 1);
  EXPECT_EQ(Chart_Values_getNumeric(v, 1, &is), 0.0);
  EXPECT_EQ(is, 0);
  uint16_t *copy = Chart_Values_getText(v, 1, &is);
  EXPECT_EQ(is, 1);
  EXPECT_EQ(narrow(copy), "two");
  Pal_Mem_free(copy);
  // The cell keeps its text; a number over it frees it (the sanitizer run
  // would see a leak otherwise).
  EXPECT_EQ(v->cells[1].kind, Chart_Cell_Text);
  EXPECT_EQ(Chart_Values_setNumeric(2, v, 1), 0);
  EXPECT_EQ(Chart_Values_getNumeric(v, 1, &is), 2.0);
  EXPECT_EQ(Chart_Values_getCount(v), 3u);
  Chart_Values_destroy(v);
  Chart_Values *empty = Chart_Values_create(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->cells, nullptr);
  Chart_Values_destroy(empty);
}

TEST(ChartModel, SeriesVectorsFollowTheirTypes) {
  struct Case {
    int32_t categoryType, valueType;
    uint8_t categoryReference;
    int code;
    bool shared;
  } cases[] = {
      {1, 1, 0, 0, true},   // default categories share the values' vector
      {3, 1, 2, 0, false},  // categories of their own
      {1, 0, 2, 17, false}, // dates are refused
      {2, 1, 2, 17, false}, // so are sequences
  };
  for (const Case &c : cases) {
    Chart_Series *s = Chart_createSeries();
    ASSERT_NE(s, nullptr);
    s->categoryType = c.categoryType;
    s->valueType = c.valueType;
    s->links[Chart_Link_Categories].referenceType = c.categoryReference;
    EXPECT_EQ(Chart_createSeriesValues(s, 4, 6), c.code);
    if (c.code == 0) {
      EXPECT_EQ(Chart_getSeriesValueCount(s), 6u);
      EXPECT_EQ(Chart_getSeriesCategoryCount(s), c.shared ? 6u : 4u);
      EXPECT_EQ(s->links[Chart_Link_Values].values == s->links[Chart_Link_Categories].values, c.shared);
    }
    Chart_destroySeries(s); // a shared vector is freed once
  }
  EXPECT_EQ(Chart_createSeriesValues(nullptr, 1, 1), 16);
  Chart_Series **array = nullptr;
  uint16_t count = 0;
  EXPECT_EQ(Chart_addSeriesToArray(&array, &count, nullptr), 0);
  EXPECT_EQ(Chart_addSeriesToArray(nullptr, &count, nullptr), 16);
  count = 1;
  Chart_Series *s = Chart_createSeries();
  EXPECT_EQ(Chart_addSeriesToArray(&array, &count, s), 8);
  Chart_destroySeries(s);
}

/* ---- references ---- */

TEST(ChartReferences, TokensParseAndWriteBack) {
  struct Case {
    Bytes tokens;
    int32_t kind, sheet, r0, r1, c0, c1, relative;
  } cases[] = {
      {{0x3B, 0, 0, 1, 0, 0x0A, 0, 0x01, 0xC0, 0x01, 0xC0}, Edr_Chart_RefKind_Area, 0, 1, 10, 1, 1, 1},
      {{0x3A, 2, 0, 4, 0, 0x03, 0x00}, Edr_Chart_RefKind_Cell, 2, 4, 4, 3, 3, 0},
      {{0x3D, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0}, Edr_Chart_RefKind_BadArea, 1, 0, 2, 0, 1, 0},
      {{0x3C, 0, 0, 7, 0, 0x05, 0x80}, Edr_Chart_RefKind_BadCell, 0, 7, 7, 5, 5, 0},
  };
  for (const Case &c : cases) {
    Edr_Chart_Reference ref;
    ASSERT_EQ(Excel_Chart_parseFormula(c.tokens.data(), (uint32_t)c.tokens.size(), &ref), 0);
    EXPECT_EQ(ref.kind, c.kind);
    EXPECT_EQ(ref.sheetMode, Edr_Chart_RefSheet_Index);
    EXPECT_EQ(ref.sheetIndex, c.sheet);
    EXPECT_EQ(ref.firstRow, c.r0);
    EXPECT_EQ(ref.lastRow, c.r1);
    EXPECT_EQ(ref.firstColumn, c.c0);
    EXPECT_EQ(ref.lastColumn, c.c1);
    EXPECT_EQ(ref.firstColumnRelative, c.relative);
    uint8_t out[11] = {};
    uint32_t length = 0;
    ASSERT_EQ(Excel_Chart_writeFormula(&ref, out, &length), 0);
    ASSERT_EQ(length, c.tokens.size());
    EXPECT_EQ(Bytes(out, out + length), c.tokens);
    Edr_Chart_Reference_finalise(&ref);
  }
  // Other tokens and short sequences give a cleared reference.
  for (Bytes tokens : {Bytes{0x5B, 0, 0, 1, 0, 0x0A, 0, 0x01, 0xC0, 0x01, 0xC0}, Bytes{0x3B, 0, 0, 1, 0},
                       Bytes{0x3A, 0, 0}}) {
    Edr_Chart_Reference ref;
    EXPECT_EQ(Excel_Chart_parseFormula(tokens.data(), (uint32_t)tokens.size(), &ref), 0);
    EXPECT_EQ(ref.kind, 0);
  }
  EXPECT_EQ(Excel_Chart_parseFormula(nullptr, 0, nullptr), 8);
  Edr_Chart_Reference bad;
  Edr_Chart_Reference_initialise(&bad);
  bad.kind = 5;
  uint8_t out[11];
  uint32_t length = 0;
  EXPECT_EQ(Excel_Chart_writeFormula(&bad, out, &length), 8);
  EXPECT_EQ(Excel_Chart_writeFormula(nullptr, out, &length), 16);
}

/* ---- crafted substreams ---- */

// An embedded chart: its records into the model, its series refreshed from
// the sheet's cells, its cached cells where the cells are not.
TEST_F(XlsChart, EmbeddedChartIsReadIntoTheModel) {
  ChartBook book;
  write("chart.xls", book.stream());
  int result = readModel("chart.xls", [&](Excel_Reader *reader) {
              const Chart *c = firstChart(reader);
              ASSERT_NE(c, nullptr);
              EXPECT_EQ(c->type, Chart_Type_Column);
              EXPECT_EQ(c->option1, -20);
              EXPECT_EQ(c->option2, 150);
              EXPECT_EQ(c->box[2], (int32_t)((360u << 16) / 72));
              ASSERT_NE(c->title, nullptr);
              EXPECT_EQ(narrow(c->title->text), "Sales");
              ASSERT_NE(c->legend, nullptr);
              EXPECT_EQ(c->legend->flags, 0x1F);
              EXPECT_EQ(c->secondary, nullptr);
              EXPECT_EQ(c->primary.chart, c);
              ASSERT_NE(c->primary.value, nullptr);
              ASSERT_NE(c->primary.value->valueRange, nullptr);
              EXPECT_EQ(c->primary.value->valueRange->maximum, 10.0);
              ASSERT_EQ(c->seriesCount, 1);
              const Chart_Series *s = c->series[0];
              for (uint32_t i = 0; i < 3; i++) {
                int is = 0;
                EXPECT_EQ(Chart_Values_getNumeric(s->links[Chart_Link_Values].values, i, &is), (i + 1) * 1.5);
                EXPECT_EQ(Chart_Values_getNumeric(s->links[Chart_Link_Categories].values, i, &is), 2000.0 + i);
              }
              EXPECT_GT(c->length, 0u);
            });
  EXPECT_EQ(result, 0);
}

// Series naming worksheet areas take the cells' values: numbers row by row
// (the area's cells past the vector all land in its last cell), texts by
// row for an area of several rows (its first column only), by column for
// one row.
TEST_F(XlsChart, SeriesTakeTheCellsTheyName) {
  struct Case {
    const char *name;
    int categoryType, r0, r1, c0, c1, count;
    std::vector<std::string> expected;
  } cases[] = {
      {"numbers of 2 x 2 into 3", 1, 0, 1, 0, 1, 3, {"2000", "1.5", "3"}},
      {"texts of one row", 3, 0, 0, 0, 1, 2, {"2000", "1.5"}},
      {"texts of three rows", 3, 0, 2, 0, 1, 3, {"2000", "2001", "2002"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChartBook book;
    book.chart = bareChart([&](ChartRecords &d) {
      d.rec(0x1003, words({(uint32_t)c.categoryType, 1, (uint32_t)c.count, 1, 1, 0}));
      d.begin();
      d.ai(2, 2, c.r0, c.r1, c.c0, c.c1);
      d.end();
    });
    write("areas.xls", book.stream());
    std::vector<std::string> got;
    int result = readModel("areas.xls", [&](Excel_Reader *reader) {
      const Chart *chart = firstChart(reader);
      ASSERT_NE(chart, nullptr);
      ASSERT_EQ(chart->seriesCount, 1);
      const Chart_Values *v = chart->series[0]->links[Chart_Link_Categories].values;
      for (uint32_t i = 0; i < Chart_Values_getCount(v); i++) {
        int is = 0;
        double n = Chart_Values_getNumeric(v, i, &is);
        if (is) {
          char text[32];
          snprintf(text, sizeof text, "%g", n);
          got.push_back(text);
          continue;
        }
        uint16_t *t = Chart_Values_getText(v, i, &is);
        got.push_back(is ? narrow(t) : "-");
        Pal_Mem_free(t);
      }
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(got, c.expected);
  }
}

// A frame's fill description: its colour with the opacity as alpha (0x8000
// of 0x10000 gives 0x80); only the first GELFRAME of a frame counts.
TEST_F(XlsChart, FramesTakeTheirFills) {
  auto gelframe = [](uint32_t colour, uint32_t opacity) {
    Bytes b = words({0x0023, 0xF00B});
    put32(b, 12);
    put16(b, 0x0181), put32(b, colour);
    put16(b, 0x0182), put32(b, opacity);
    return b;
  };
  ChartBook book;
  book.chart = bareChart([&](ChartRecords &d) {
    d.rec(0x1032, words({0, 0}));
    d.begin();
    d.rec(0x1066, gelframe(0x0000FF, 0x8000));
    d.rec(0x1066, gelframe(0x00FF00, 0x10000));
    d.end();
  });
  write("fill.xls", book.stream());
  int result = readModel("fill.xls", [&](Excel_Reader *reader) {
    const Chart *chart = firstChart(reader);
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(chart->chartArea.fill, nullptr);
    const Edr_Style_Color &c = chart->chartArea.fill->first.color;
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.a, 0x80);
  });
  EXPECT_EQ(result, 0);
}

// Records that break the chart's structure end the import with their code;
// unknown and deeply nested blocks are skipped.
TEST_F(XlsChart, DamagedChartsEndTheImport) {
  struct Case {
    const char *name;
    std::function<void(ChartRecords &)> change;
    int code;
  } cases[] = {
      {"CHART without BEGIN", [](ChartRecords &c) { c.s.erase(c.s.begin() + 20, c.s.begin() + 24); }, 0x3200},
      {"AXESUSED of 3",
       [](ChartRecords &c) {
         c = columnChart(3);
       },
       0x3200},
      {"AXESUSED of 2 gives an empty secondary group", [](ChartRecords &c) { c = columnChart(2); }, 0},
      {"series of dates",
       [](ChartRecords &c) {
         c = bareChart([](ChartRecords &d) {
           d.rec(0x1003, words({0, 1, 1, 1, 1, 0}));
           d.begin();
           d.end();
         });
       },
       17},
      {"AI formula longer than its record",
       [](ChartRecords &c) {
         c = bareChart([](ChartRecords &d) {
           d.rec(0x1003, words({1, 1, 1, 1, 1, 0}));
           d.begin();
           d.rec(0x1051, Bytes{1, 2, 0, 0, 0, 0, 200, 0, 0x3B});
           d.end();
         });
       },
       17},
      {"cached text into numeric values",
       [](ChartRecords &c) {
         c.rec(0x1065, words({1}));
         c.rec(0x0204, label(0, 0, "x"));
       },
       0x3200},
      {"cached number beyond its vector",
       [](ChartRecords &c) {
         c.rec(0x1065, words({1}));
         c.rec(0x0203, number(7, 0, 1));
       },
       8},
      {"cached cell of no series is ignored",
       [](ChartRecords &c) {
         c.rec(0x1065, words({1}));
         c.rec(0x0203, number(0, 9, 1));
       },
       0},
      {"unknown blocks nested 10000 deep",
       [](ChartRecords &c) {
         for (int i = 0; i < 10000; i++) c.begin();
         for (int i = 0; i < 10000; i++) c.end();
       },
       0},
      {"block open at EOF",
       [](ChartRecords &c) {
         c.begin();
         c.begin();
       },
       0x3200},
      {"axis of kind 7",
       [](ChartRecords &c) {
         c = bareChart([](ChartRecords &d) {
           d.rec(0x1041, Bytes(18, 0));
           d.begin();
           d.rec(0x101D, words({7}));
           d.end();
         });
       },
       0x3200},
      {"AXISLINEFORMAT without its line",
       [](ChartRecords &c) {
         c = bareChart([](ChartRecords &d) {
           d.rec(0x1041, Bytes(18, 0));
           d.begin();
           d.rec(0x101D, words({1}));
           d.begin();
           d.rec(0x1021, words({1}));
           d.end();
           d.end();
         });
       },
       0x3200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChartBook book;
    c.change(book.chart);
    write("damaged.xls", book.stream());
    int result = readModel("damaged.xls",
                        [&](Excel_Reader *reader) {
                          const Chart *chart = firstChart(reader);
                          if (c.code != 0) return;
                          ASSERT_NE(chart, nullptr);
                          if (strstr(c.name, "secondary") != nullptr) {
                            ASSERT_NE(chart->secondary, nullptr);
                            EXPECT_EQ(chart->secondary->chart, chart);
                            EXPECT_EQ(chart->secondary->value, nullptr);
                          }
                        });
    EXPECT_EQ(result, c.code);
  }
  // A substream cut short anywhere ends with a code, never a crash.
  ChartBook book;
  Bytes whole = book.stream();
  size_t chartStart = whole.size() - book.chart.s.size() - 8;
  for (size_t cut = chartStart; cut < whole.size(); cut += 7) {
    write("cut.xls", Bytes(whole.begin(), whole.begin() + (long)cut));
    EXPECT_NE(readModel("cut.xls"), 0) << cut;
  }
}

/* ---- into the document ---- */

// The crafted chart becomes a chart subtree in the sheet's drawing group;
// the capture reads its type, series, axes and legend back.
TEST_F(XlsChart, EmbeddedChartBecomesChartObjects) {
  ChartBook book;
  write("chart.xls", book.stream());
  int result = readDocument("chart.xls",
                         [&](Edr *doc, Edr_Obj) {
                           withCapturedChart(doc, [&](Edr_Chart *chart) {
                             const Edr_Chart_SeriesCollection &sc = chart->seriesCollection;
                             ASSERT_EQ(sc.count, 1);
                             EXPECT_EQ(sc.series[0].chartType, Edr_Chart_Kind_Column);
                             EXPECT_EQ(narrow(Edr_Chart_Series_getName(&sc.series[0])), "Series1");
                             ASSERT_EQ(sc.series[0].values.count, 3);
                             EXPECT_EQ(sc.series[0].values.entries[2].number, 4.5);
                             EXPECT_EQ(narrow(sc.series[0].valuesReference), "=S1!$B$1:$B$3");
                             ASSERT_NE(sc.series[0].category, nullptr);
                             EXPECT_EQ(narrow(sc.series[0].category->reference), "=S1!$A$1:$A$3");
                             EXPECT_EQ(Edr_Chart_Category_getCount(sc.series[0].category), 3);
                             uint32_t flags = chart->types[Edr_Chart_Kind_Column].typeFlags;
                             EXPECT_EQ(flags & 0x1FFF, 0x101u); // stacked columns
                             ASSERT_NE(chart->valueAxis, nullptr);
                             EXPECT_EQ(chart->valueAxis->maximum, 10.0);
                             EXPECT_FALSE(chart->valueAxis->autoMaximum);
                             ASSERT_NE(chart->categoryAxis, nullptr);
                             EXPECT_FALSE(chart->categoryAxis->hasLabels);
                             ASSERT_NE(chart->legend, nullptr);
                             EXPECT_EQ(chart->legend->flags, 1);
                             ASSERT_NE(chart->titles, nullptr);
                             EXPECT_EQ(narrow(chart->titles->text), "Sales");
                             ASSERT_NE(chart->saveData, nullptr);
                             EXPECT_GT(chart->saveData->length, 0);
                           });
                         });
  EXPECT_EQ(result, 0);
}

// A title with no room above an unplaced plot area gets a size of its own;
// the import ends with the workbook whole and then reports the fault.
TEST_F(XlsChart, TitleWithoutRoomIsReportedAtTheEnd) {
  ChartBook book;
  book.chart = columnChart(1, false);
  write("unplaced.xls", book.stream());
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Url *url = Url_createFromUtf8("file:///unplaced.xls");
    ASSERT_EQ(Edr_setSourceUrl(doc, url), 0);
    Url_destroy(url);
    Ole_docFile *f = open("unplaced.xls");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Excel_translateFile(ctx, nullptr, nullptr, f, doc, root), 12800);
    Ole_docFile_close(&f);
    withCapturedChart(doc, [&](Edr_Chart *chart) {
      ASSERT_NE(chart->titles, nullptr);
      EXPECT_EQ(narrow(chart->titles->text), "Sales");
    });
    EXPECT_NE(CompactTable_Workbook_retrieveFromEdr(doc), nullptr);
  });
}

// A chart sheet is a sheet of chart kind and a section of its own.
TEST_F(XlsChart, ChartSheetBecomesASection) {
  ChartBook book;
  book.chartSheet = true;
  write("sheet.xls", book.stream());
  int result = readDocument("sheet.xls",
                         [&](Edr *doc, Edr_Obj) {
                           CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
                           ASSERT_NE(wb, nullptr);
                           CompactTable_Worksheet *sheet = CompactTable_Workbook_getWorksheetByIndex(wb, 1);
                           ASSERT_NE(sheet, nullptr);
                           EXPECT_EQ(sheet->kind, CompactTable_SheetKind_Chart);
                           EXPECT_EQ(narrow(sheet->name), "C1");
                           ASSERT_NE(sheet->keptFirst, nullptr);
                           EXPECT_EQ(sheet->keptFirst->type, 0x0809);
                           Edr_readLockDocument(doc);
                           EXPECT_NE(Edr_Chart_findSheetAtIndex(doc, 1), nullptr);
                           Edr_readUnlockDocument(doc);
                         });
  EXPECT_EQ(result, 0);
}

/* ---- the corpus ---- */

// SimpleChart.xls: a column chart over its first sheet whose series values
// and categories are the cells they name.
TEST_F(XlsChart, CorpusChartValuesAreTheCellsTheyName) {
  std::string d = std::string(KELDA_CORPUS_DIR) + "/xls";
  if (access((d + "/SimpleChart.xls").c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  serve(d);
  int result = readDocument("SimpleChart.xls",
                         [&](Edr *doc, Edr_Obj) {
                           CompactTable_Workbook *wb = CompactTable_Workbook_retrieveFromEdr(doc);
                           auto *table = (CompactTable *)CompactTable_Workbook_getTableWorksheetByIndex(wb, 0)->content;
                           withCapturedChart(doc, [&](Edr_Chart *chart) {
                             const Edr_Chart_SeriesCollection &sc = chart->seriesCollection;
                             ASSERT_EQ(sc.count, 1);
                             const Edr_Chart_Series &s = sc.series[0];
                             EXPECT_EQ(s.chartType, Edr_Chart_Kind_Column);
                             EXPECT_EQ(narrow(s.valuesReference), "=Sheet1!$B$1:$B$25");
                             ASSERT_EQ(s.values.count, 25);
                             for (int r = 0; r < 25; r++) {
                               CompactTable_CellAddress a = {r, 1};
                               CompactTable_CellFormat held;
                               const CompactTable_CellFormat *f = CompactTable_getCellValue(table, &a, &held);
                               // The sheet has 15 rows: the range's empty cells count 0.
                               ASSERT_EQ(f != nullptr, r < 15) << r;
                               double cell = f == nullptr                          ? 0.0
                                             : f->type == CompactTable_Value_Int ? f->value.integer
                                                                                 : f->value.number;
                               EXPECT_EQ(s.values.entries[r].number, cell) << r;
                             }
                           });
                         });
  EXPECT_EQ(result, 0);
}

/* ---- saving ---- */

namespace {

std::string shell(const std::string &cmd) { return KeldaTest_runTool(cmd); }

// The records of a workbook file's chart substreams (BOF of type 0x20 to
// its EOF), one a line in hex, with each BOUNDSHEET's sheet type; the data
// cache's cells (NUMBER, LABEL, BLANK) are listed apart, after "cache".
std::string chartRecords(const std::string &path, bool cache) {
  return shell(std::string("/usr/bin/python3 -c \"import olefile,struct,sys\n"
               "d=olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read()\n"
               "p=0; chart=0; depth=0; cache=sys.argv[2]=='1'\n"
               "while p+4<=len(d):\n"
               "  t,l=struct.unpack_from('<HH',d,p); b=d[p+4:p+4+l]\n"
               "  if t==0x85 and not cache: print('sheet type', b[5])\n"
               "  if t==0x809:\n"
               "    depth+=1\n"
               "    if struct.unpack_from('<H',b,2)[0]==0x20 and not chart: chart=depth\n"
               "  if chart and (t in (0x201,0x203,0x204))==cache: print(hex(t), b.hex())\n"
               "  if t==0x0A:\n"
               "    if chart==depth: chart=0\n"
               "    depth-=1\n"
               "  p+=4+l\n"
               "\" '") + path + "' " + (cache ? "1" : "0") + " 2>&1");
}

} // namespace

// A saved workbook keeps its charts, embedded and as chart sheets: the
// chart records are copied, the data cache is written from the cells, a
// reference moved by an edit is written where it now points, and the output
// reads back to the same chart.
TEST_F(XlsChart, ChartsAreKeptWhenSaved) {
  struct Case {
    const char *name;
    bool chartSheet, corpus, insertRows;
    const char *cache; // the new cache's first value cell
  } cases[] = {
      {"embedded", false, false, false, "0x203 000000000f00000000000000f83f"},
      {"chart sheet", true, false, false, "0x203 000000000f00000000000000f83f"},
      // The table itself is left as it was: B3 is what the moved range finds.
      {"rows inserted above the data", false, false, true, "0x203 000000000f000000000000001240"},
      {"SimpleChart.xls", false, true, false, "0x203 000000000f000000000000000840"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string in = dir + "/in.xls", out = dir + "/out.xls";
    if (c.corpus) {
      std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/" + c.name;
      if (access(src.c_str(), R_OK) != 0) continue;
      shell("cp '" + src + "' '" + in + "'");
    } else {
      ChartBook book;
      book.chartSheet = c.chartSheet;
      write("in.xls", book.stream());
    }
    std::vector<double> before, after;
    std::string reference;
    auto values = [&](std::vector<double> &into) {
      return [&](Edr *doc, Edr_Obj) {
        withCapturedChart(doc, [&](Edr_Chart *chart) {
          ASSERT_EQ(chart->seriesCollection.count, 1);
          const Edr_Chart_Series &s = chart->seriesCollection.series[0];
          for (int i = 0; i < s.values.count; i++) into.push_back(s.values.entries[i].number);
          reference = narrow(s.valuesReference);
        });
      };
    };
    int result = readDocument("in.xls", [&](Edr *doc, Edr_Obj root) {
      values(before)(doc, root);
      ASSERT_TRUE(Edr_isSavable(doc));
      if (c.insertRows) {
        // What inserting two rows at the top of S1 does to the chart.
        Edr_Chart_Limits limits = {65535, 255};
        ASSERT_EQ(Edr_Chart_updateTableStructure(doc, (const uint16_t *)u"S1", &limits, 0, 0, 2), 0);
      }
      Url *target = Url_createFromUtf8("file:///out.xls");
      EXPECT_EQ(Edr_saveAs(ctx, doc, target), 0);
      Url_destroy(target);
    });
    ASSERT_EQ(result, 0);
    std::string theirs = chartRecords(in, false), ours = chartRecords(out, false);
    EXPECT_NE(theirs.find(c.chartSheet ? "sheet type 2" : "sheet type 0"), std::string::npos) << theirs;
    if (c.insertRows) {
      // Values B1:B3 and categories A1:A3 now name rows 3 to 5.
      EXPECT_NE(ours.find("3b00000200040001000100"), std::string::npos) << ours;
      EXPECT_NE(ours.find("3b00000200040000000000"), std::string::npos) << ours;
      EXPECT_NE(ours, theirs);
    } else {
      EXPECT_EQ(ours, theirs);
    }
    std::string cache = chartRecords(out, true);
    EXPECT_NE(cache.find(c.cache), std::string::npos) << cache;
    if (!c.insertRows) {
      // An independent reader sees the same sheets and cells.
      std::string xlrd = "/usr/bin/python3 -c \"import xlrd,sys\n"
                         "b=xlrd.open_workbook(sys.argv[1])\n"
                         "print(b.sheet_names(), [s.row_values(r) for s in b.sheets() for r in range(s.nrows)])\" ";
      EXPECT_EQ(shell(xlrd + "'" + out + "' 2>&1"), shell(xlrd + "'" + in + "' 2>&1"));
      EXPECT_EQ(readDocument("out.xls", values(after)), 0);
      EXPECT_FALSE(before.empty());
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(readDocument("out.xls", values(after)), 0);
      EXPECT_EQ(reference, "=S1!$B$3:$B$5");
    }
    shell("rm -f '" + dir + "'/*");
  }
}

// A save of a chart workbook over its source failing at any allocation
// leaves the source's bytes and the chart's kept position as they were; the
// save that succeeds moves the position to the new file.
TEST_F(XlsChart, FailedChartSavesLeaveTheSourceAsItWas) {
  std::string src = std::string(KELDA_CORPUS_DIR) + "/xls/SimpleChart.xls";
  if (access(src.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  shell("cp '" + src + "' '" + dir + "/in.xls'");
  std::string before = shell("md5sum < '" + dir + "/in.xls'");
  int result = readDocument("in.xls", [&](Edr *doc, Edr_Obj) {
    auto kept = [&] {
      int64_t offset = -1;
      withCapturedChart(doc, [&](Edr_Chart *chart) { offset = chart->saveData->offset; });
      return offset;
    };
    int64_t offset = kept();
    Url *target = Url_createFromUtf8("file:///in.xls");
    unsigned long failures = 0;
    for (unsigned long n = 1;; n++) {
      Pal_Mem_Test_failAllocation(n, 1);
      int err = Edr_saveAs(ctx, doc, target);
      bool hit = Pal_Mem_Test_failuresInjected() > 0;
      Pal_Mem_Test_disarm();
      if (!hit) {
        EXPECT_EQ(err, 0);
        break;
      }
      if (err == 0) { // this allocation was not needed: the save went through
        before = shell("md5sum < '" + dir + "/in.xls'");
        offset = kept();
        continue;
      }
      failures++;
      EXPECT_EQ(shell("md5sum < '" + dir + "/in.xls'"), before) << n;
      EXPECT_EQ(kept(), offset) << n;
    }
    Url_destroy(target);
    EXPECT_GT(failures, 20u);
    // Saved: the position names the new file, where a second save finds the
    // chart again.
    // The kept position is where the chart's records start in the file now.
    std::string bofAt = shell("/usr/bin/python3 -c \"import olefile,struct,sys\n"
                              "d=olefile.OleFileIO(sys.argv[1]).openstream('Workbook').read(); p=0\n"
                              "while p+4<=len(d):\n"
                              "  t,l=struct.unpack_from('<HH',d,p)\n"
                              "  if t==0x809 and struct.unpack_from('<H',d,p+6)[0]==0x20: print(p+4+l); break\n"
                              "  p+=4+l\n"
                              "\" '" + dir + "/in.xls'");
    EXPECT_EQ(std::to_string(kept()) + "\n", bofAt);
    std::string records = chartRecords(dir + "/in.xls", false), cache = chartRecords(dir + "/in.xls", true);
    EXPECT_NE(cache, "");
    target = Url_createFromUtf8("file:///in.xls");
    EXPECT_EQ(Edr_saveAs(ctx, doc, target), 0);
    Url_destroy(target);
    EXPECT_EQ(chartRecords(dir + "/in.xls", false), records);
    EXPECT_EQ(chartRecords(dir + "/in.xls", true), cache);
  });
  EXPECT_EQ(result, 0);
}
