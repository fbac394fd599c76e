// The .doc writer's tables: modifiers made from style properties, row
// definitions, the font table, the style sheet, formatting pages with their
// bin tables, sections and lists, byte by byte and read back through the
// reader from a compound file the writers filled.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/files/file.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/export/word_export_tables.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_reader.h"
#include "libraries/word/word_support.h"

namespace {

using B = std::vector<uint8_t>;

// Copies n bytes starting at b into a vector, so a result can still be compared after the writer's
// buffer has been freed.
B bytesOf(const uint8_t *b, uint32_t n) { return B(b, b + n); }
// A list of length 0 gives an empty vector without its bytes pointer being read.
B listOf(const Export_Grpprl *g) { return g->length ? bytesOf(g->bytes, g->length) : B{}; }

// Style lengths are 16.16 fixed-point inches, so 65536 is one inch and a twip is 65536 / 1440,
// about 45.5 units.
const int32_t Inch = 65536;
// Integer division makes this 910 rather than 910.2, so 12 * Point is 10920. The writers' rounding
// absorbs the loss: 10920 units are 239.9 twips and come out as 240.
const int32_t Point = 65536 / 72;

// Rule builders.
struct Rule {
  // Owned by this object and destroyed with it. Rules are passed by reference throughout, because
  // a copied Rule would share this pointer and destroy it a second time.
  Edr_StyleRule *r = nullptr;
  Rule() { Edr_StyleRule_create(&r); }
  ~Rule() { Edr_StyleRule_destroy(r); }
  // Like the other builders, returns the rule itself so that properties can be chained. A failed
  // add is reported by EXPECT and the chain goes on.
  Rule &kw(int32_t type, uint16_t v) {
    EXPECT_EQ(MSWord_Rule_addKeyword(r, type, v), 0);
    return *this;
  }
  Rule &len(int32_t type, int32_t v) {
    EXPECT_EQ(MSWord_Rule_addLength(r, type, v), 0);
    return *this;
  }
  Rule &num(int32_t type, int32_t v) {
    EXPECT_EQ(MSWord_Rule_addNumber(r, type, v), 0);
    return *this;
  }
  Rule &colour(int32_t type, uint32_t rgba) {
    EXPECT_EQ(MSWord_Rule_addColour(r, type, rgba), 0);
    return *this;
  }
  // Widens the text to 16-bit units. The loop runs to i <= n so that the terminating NUL is copied
  // too, while the property is given the length without it.
  Rule &str(int32_t type, const char *ascii) {
    size_t n = strlen(ascii);
    uint16_t *s = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
    for (size_t i = 0; i <= n; i++) s[i] = (uint8_t)ascii[i];
    Edr_Style_Property p = {};
    Edr_Style_setPropertyString(&p, type, s, (int32_t)n);
    EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
    Edr_Style_destroyProperty(&p);
    return *this;
  }
  // The unit of value depends on kind: a relative height is a 16.16 percentage, as in 150 << 16,
  // while the at-least and absolute kinds take a fixed-point length such as 12 * Point.
  Rule &lineHeight(int32_t kind, int32_t value) {
    Edr_Style_LineHeight *lh = nullptr;
    EXPECT_EQ(Edr_Style_LineHeight_create(&lh, kind, value, 0), 0);
    Edr_Style_Property p = {};
    Edr_Style_setPropertyLineHeight(&p, Edr_StyleP_KeldaLineHeight, lh);
    EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
    Edr_Style_destroyProperty(&p);
    return *this;
  }
  // The tab stop object is created for a fixed number of stops and then filled slot by slot, so
  // the count passed to create has to match the loop.
  Rule &tabs(const std::vector<Edr_Style_Tabstop> &stops) {
    Edr_Style_Tabstops *t = nullptr;
    EXPECT_EQ(Edr_Style_Tabstops_create(&t, (int32_t)stops.size()), 0);
    for (size_t i = 0; i < stops.size(); i++) Edr_Style_Tabstops_fill(t, (int32_t)i, &stops[i]);
    Edr_Style_Property p = {};
    Edr_Style_setPropertyTabstops(&p, t);
    EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
    Edr_Style_destroyProperty(&p);
    return *this;
  }
  // The flags hold for the set as a whole, such as equal spacing or a line between. Each column
  // brings its own width and the space after it.
  Rule &columns(int32_t flags, const std::vector<Edr_Style_Column> &cols) {
    Edr_Style_Columns *c = nullptr;
    EXPECT_EQ(Edr_Style_Columns_create(&c, (int32_t)cols.size(), flags, 0), 0);
    for (size_t i = 0; i < cols.size(); i++) Edr_Style_Columns_fill(c, (int32_t)i, &cols[i]);
    Edr_Style_Property p = {};
    Edr_Style_setPropertyColumns(&p, c);
    EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
    Edr_Style_destroyProperty(&p);
    return *this;
  }
  // A border side: width, style, colour.
  Rule &border(int32_t style, int32_t colourType, int32_t width, uint16_t keyword, uint32_t rgba) {
    // The width is one point for every border, which the tests expect to find again as 8 eighths
    // of a point.
    return len(width, Point).kw(style, keyword).colour(colourType, rgba);
  }
};

std::u16string Wide(const std::string &s) {
  std::u16string u;
  // The cast through uint8_t keeps a byte above 0x7F from being sign-extended: 0xE9 becomes 0x00E9
  // and not 0xFFE9.
  for (char c : s) u += (char16_t)(uint8_t)c;
  return u;
}

// Gives an allocated 16-bit copy that the caller owns. The names stored in data are released by
// releaseData with Pal_Mem_free.
uint16_t *Dup(const std::string &s) {
  std::u16string u = Wide(s);
  return ustrdup(W(u));
}

// The streams the writers fill, in a compound file "out" of the memory
// file service; read back with the reader.
class WordExport : public EdrTest {
protected:
  // Open between begin() and end() only; end() closes it and opens the same file again as in.
  Ole_docFile *out = nullptr;
  MSWord_ExportContext c = {};
  // The fonts, styles and lists kept from a source document. begin() points c.privData here, and a
  // test that does without begin() sets that pointer itself if it needs it.
  Export_PrivData data = {};
  Ole_docFile *in = nullptr;
  // Reads through in, which its docFile field refers to, so it has to be destroyed before in is
  // closed.
  wordDocInfo *info = nullptr;

  void SetUp() override {
    EdrTest::SetUp();
    run([this] { ASSERT_EQ(Fs_initialise(ctx, MemFs_registrar), 0); });
  }
  // Takes things down in order of dependence: the reader's info before the file it reads, the
  // export context before the kept data it points to, and the file service last.
  void TearDown() override {
    run([this] {
      wordDocInfo_destroy(info);
      if (in != nullptr) Ole_docFile_close(&in);
      MSWord_ExportContext_finalise(&c);
      releaseData();
      Fs_finalise(ctx, MemFs_registrar);
    });
    MemFs_files().clear();
    EdrTest::TearDown();
  }
  // Frees every array with what its entries own, then clears the structure. The clearing lets the
  // corpus test call this once per file and TearDown call it again without freeing twice.
  void releaseData() {
    for (int32_t i = 0; i < data.fontCount; i++) Pal_Mem_free(data.fonts[i].name);
    Pal_Mem_free(data.fonts);
    for (int32_t i = 0; i < data.styleCount; i++) {
      Pal_Mem_free(data.styles[i].name);
      Pal_Mem_free(data.styles[i].upx);
    }
    Pal_Mem_free(data.styles);
    Pal_Mem_free(data.lfoLsids);
    // A list owns its levels, so it goes through its own destroy function instead of a plain free.
    for (int32_t i = 0; i < data.listCount; i++) Export_Lst_destroy(data.lists[i]);
    Pal_Mem_free(data.lists);
    data = {};
  }
  // The flags hold the pitch in bits 0 and 1, TrueType in bit 2 and the family from bit 3, as the
  // corpus test packs them. The default of 4 is therefore a TrueType font and nothing else.
  void addFont(const std::string &name, uint8_t flags = 4) {
    // Grows the array by one entry and may move it, so a pointer to an earlier font must not be
    // held across a call.
    data.fonts = (Export_PrivDataFont *)Pal_Mem_realloc(data.fonts, sizeof(Export_PrivDataFont) * (data.fontCount + 1));
    Export_PrivDataFont *f = &data.fonts[data.fontCount++];
    *f = {};
    f->flags = flags;
    f->wWeight = 700;
    // The panose byte, the last signature word and the weight are marks that FontTable looks for
    // at their places in the written bytes.
    f->panose[0] = 2;
    f->fs[5] = 0x80000000u;
    f->name = Dup(name);
  }
  void keepStyle(const std::string &name, int32_t sti, int32_t istd, int32_t base, int32_t paragraph,
                 int32_t character) {
    data.styles =
        (Export_PrivDataStyle *)Pal_Mem_realloc(data.styles, sizeof(Export_PrivDataStyle) * (data.styleCount + 1));
    Export_PrivDataStyle &k = data.styles[data.styleCount++];
    // Clears the kept-list fields as well, so a style without a later keepLists call has a null
    // upx, which releaseData can pass to free.
    k = {};
    // An empty name is stored as null, which stands for an empty slot in the style sheet.
    k.name = name.empty() ? nullptr : Dup(name);
    k.sti = sti;
    k.istd = istd;
    k.istdBase = base;
    k.paragraphSelector = paragraph;
    k.characterSelector = character;
    // A style is its own successor unless a test changes this afterwards.
    k.istdNext = istd;
  }

  // The last kept style gets its kind and its lists as read (each a
  // 16-bit length and its bytes).
  void keepLists(int32_t sgc, const std::vector<B> &lists) {
    // Works on the newest style, so a keepStyle call has to come first.
    Export_PrivDataStyle &k = data.styles[data.styleCount - 1];
    Bytes all;
    // The lists {0, 0} and {} become the six bytes 2 0 0 0 0 0: length 2 with its two bytes, then
    // length 0. The length kept is then 6 and the count 2.
    for (const B &l : lists) all.u16((uint32_t)l.size()).raw(l);
    k.sgc = sgc;
    k.upx = (uint8_t *)Pal_Mem_malloc(all.size());
    memcpy(k.upx, all.b.data(), all.size());
    k.upxLength = (uint32_t)all.size();
    k.upxCount = (int32_t)lists.size();
    k.upxKept = 1;
  }

  // Opens "out" with its three streams and a fresh FIB.
  void begin() {
    // Prepares the whole export context: the file, its three streams, the kept data and an
    // initialised FIB. A writer called afterwards can take what it needs from c.
    Url *url = MemFs_url("out");
    ASSERT_EQ(Ole_docFile_create(url, &out, ctx), 0);
    Url_destroy(url);
    std::u16string names[3] = {U("WordDocument"), U("1Table"), U("Data")};
    Ole_stream **streams[3] = {&c.wordStream, &c.tableStream, &c.dataStream};
    for (int i = 0; i < 3; i++) ASSERT_EQ(Ole_stream_createByName(out, streams[i], 0, W(names[i])), 0);
    c.output = out;
    c.privData = &data;
    MSWord_initFIB(&c);
    // Both set to 1024, so the text starts at 0x400 and is empty. Tests that write formatting
    // pages or sections move fcMac on, since those are placed from there.
    c.fib.fcMin = 1024;
    c.fib.fcMac = 1024;
  }
  // Writes the FIB, closes "out" and opens it for the reader.
  void end() {
    // The FIB holds the offset and length pairs by which the reader finds each table, so a test
    // must store its pairs in c.fib before calling end(). It is written while the streams are
    // still open.
    ASSERT_EQ(MSWord_exportFIB(&c), 0);
    Ole_stream **streams[3] = {&c.wordStream, &c.tableStream, &c.dataStream};
    for (Ole_stream **s : streams) ASSERT_EQ(Ole_stream_close(s), 0);
    ASSERT_EQ(Ole_docFile_sync(out), 0);
    ASSERT_EQ(Ole_docFile_close(&out), 0);
    Url *url = MemFs_url("out");
    ASSERT_EQ(Ole_docFile_open(url, &in, ctx), 0);
    Url_destroy(url);
    info = wordDocInfo_create(ctx);
    // The file has to be set before the streams and FIB are opened, since they are looked up
    // through it.
    info->docFile = in;
    ASSERT_EQ(openDocumentStreamsAndFIB(info), 0);
  }
  // The bytes of a stream of "out" after end().
  B stream(const char *name) {
    // Reads from in and therefore works only after end() has reopened the file.
    Ole_stream *s = nullptr;
    std::u16string n = U(name);
    EXPECT_EQ(Ole_stream_openByName(in, &s, 0, W(n)), 0);
    B b(Ole_stream_size(s));
    // An empty stream is not read at all; an empty vector need not have a buffer to pass.
    if (!b.empty()) {
      EXPECT_EQ(Ole_stream_readGeneric(s, b.data(), (uint32_t)b.size()), 0);
    }
    Ole_stream_close(&s);
    return b;
  }
  B slice(const B &b, uint32_t fc, uint32_t lcb) {
    // The offset is widened to size_t before the addition, so that a bad 32-bit pair cannot wrap
    // round and pass the check.
    EXPECT_LE((size_t)fc + lcb, b.size());
    return B(b.begin() + fc, b.begin() + fc + lcb);
  }

  // A document with one author sheet; rules added under their selectors.
  Edr_StyleSheet *sheetOf(Edr *doc) {
    Edr_StyleSheet *sheet = nullptr;
    EXPECT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
    // The extra reference belongs to the test. It is given back by the Edr_StyleSheet_destroy call
    // at the end of the tests that use a sheet.
    Edr_StyleSheet_createReference(sheet);
    EXPECT_EQ(Edr_addStyleSheet(doc, sheet), 0);
    return sheet;
  }
  void addRule(Edr_StyleSheet *sheet, int32_t selector, Rule &rule) {
    // The sheet receives a copy carrying the selector, so the caller's Rule stays unchanged and is
    // still destroyed by its own destructor.
    Edr_StyleRule *copy = nullptr;
    ASSERT_EQ(Edr_StyleRule_copy(&copy, rule.r), 0);
    ASSERT_EQ(Edr_StyleRule_setStyleNameSelector(copy, selector), 0);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &copy), 0);
  }
};

// Asks the writer for the modifiers of the given opcodes and returns their bytes in that order. An
// opcode whose property the rule does not set adds nothing. The sheet may be null where no fonts
// are looked up, as in the tab stop test.
B modifiers(Export_Stylesheet *sheet, const Rule &rule, std::vector<uint32_t> opcodes) {
  // The opcode list ends with a zero. The vector is taken by value, so the caller's own list does
  // not grow.
  opcodes.push_back(0);
  Export_Grpprl *g = nullptr;
  EXPECT_EQ(Export_Grpprl_create(&g), 0);
  const Edr_StyleRule *r = rule.r;
  EXPECT_EQ(Export_Stylesheet_parseSprm(sheet, &r, opcodes.data(), g), 0);
  B b = listOf(g);
  Export_Grpprl_destroy(g);
  return b;
}

// ---- properties as modifiers.

TEST_F(WordExport, PropertiesBecomeModifiers) {
  run([&] {
    addFont("Times New Roman");
    // No streams are needed here, so begin() is left out and only the kept data is connected.
    c.privData = &data;
    Export_Stylesheet *sheet = nullptr;
    ASSERT_EQ(Export_Stylesheet_create(&c, &sheet), 0);
    struct Case {
      const char *what;
      std::function<void(Rule &)> make;
      std::vector<uint32_t> opcodes;
      B expect;
    };
    // Colours are packed with red in the lowest byte and alpha in the highest: 0xFF563412 is red
    // 0x12, green 0x34, blue 0x56, which is the order in which the bytes appear after opcode
    // 0x6870.
    const uint32_t red = 0xFF0000FF, odd = 0xFF563412;
    // An expected list is the opcode, low byte first, and then its operand. In the tab case 8 is
    // the operand's length, 0 the stops removed and 2 the stops added. 0x05A0 and 0x0B40 are 1440
    // and 2880 twips, and a byte for each stop ends it. There the low three bits 5 come out as 6
    // with bit 3 kept, giving 0x0E, while 2 stays 2.
    std::vector<Case> cases = {
        {"12-point size", [](Rule &r) { r.len(Edr_StyleP_FontSize, 10923); }, {0x4A43}, {0x43, 0x4A, 24, 0}},
        {"standard red", [&](Rule &r) { r.colour(Edr_StyleP_Color, red); }, {0x2A42, 0x6870}, {0x42, 0x2A, 6}},
        {"other colour", [&](Rule &r) { r.colour(Edr_StyleP_Color, odd); }, {0x2A42, 0x6870},
         {0x42, 0x2A, 0, 0x70, 0x68, 0x12, 0x34, 0x56, 0}},
        {"colour keyword", [](Rule &r) { r.kw(Edr_StyleP_Color, Edr_StyleV_Inherit); }, {0x2A42, 0x6870}, {}},
        {"shading of any colour", [&](Rule &r) { r.colour(Edr_StyleP_BackgroundShadingColor, odd); }, {0x4866, 0xCA71},
         {0x66, 0x48, 0x00, 0x99, 0x71, 0xCA, 10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 38, 0}},
        {"highlight", [&](Rule &r) { r.colour(Edr_StyleP_BackgroundColor, odd); }, {0x2A0C}, {0x0C, 0x2A, 17}},
        {"150 percent lines", [](Rule &r) { r.lineHeight(Edr_Style_LineHeight_Relative, 150 << 16); }, {0x6412},
         {0x12, 0x64, 0x68, 0x01, 1, 0}},
        {"at least 12 points", [](Rule &r) { r.lineHeight(Edr_Style_LineHeight_AtLeast, 12 * Point); }, {0x6412},
         {0x12, 0x64, 0xF0, 0, 0, 0}},
        {"exactly 12 points", [](Rule &r) { r.lineHeight(Edr_Style_LineHeight_Absolute, 12 * Point); }, {0x6412},
         {0x12, 0x64, 0x10, 0xFF, 0, 0}},
        {"tab at an inch", [](Rule &r) { r.tabs({{Inch, 5 | 1 << 3, {}}, {2 * Inch, 2, {}}}); }, {0xC60D},
         {0x0D, 0xC6, 8, 0, 2, 0xA0, 0x05, 0x40, 0x0B, 0x0E, 0x02}},
        {"bold and not italic", [](Rule &r) { r.kw(Edr_StyleP_FontWeight, Edr_StyleV_Bold).kw(Edr_StyleP_FontStyle, Edr_StyleV_Normal); },
         {0x0835, 0x0836, 0x0837}, {0x35, 0x08, 1, 0x36, 0x08, 0}},
        {"underlines", [](Rule &r) { r.kw(Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Double); }, {0x2A3E}, {0x3E, 0x2A, 3}},
        {"other underline", [](Rule &r) { r.kw(Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Solid); }, {0x2A3E}, {0x3E, 0x2A, 1}},
        {"subscript", [](Rule &r) { r.kw(Edr_StyleP_VerticalAlign, Edr_StyleV_Sub); }, {0x2A48}, {0x48, 0x2A, 2}},
        {"centred", [](Rule &r) { r.kw(Edr_StyleP_TextAlign, Edr_StyleV_Center); }, {0x2403, 0x2461}, {0x03, 0x24, 1}},
        {"right to left", [](Rule &r) { r.kw(Edr_StyleP_TextAlign, Edr_StyleV_Left).kw(Edr_StyleP_Direction, Edr_StyleV_Rtl); },
         {0x2441, 0x2403, 0x2461}, {0x41, 0x24, 1, 0x03, 0x24, 0, 0x61, 0x24, 2}},
        {"indents", [](Rule &r) { r.len(Edr_StyleP_MarginLeft, Inch / 2).len(Edr_StyleP_TextIndent, -Inch / 4); },
         {0x840F, 0x8411}, {0x0F, 0x84, 0xD0, 0x02, 0x11, 0x84, 0x98, 0xFE}},
        {"font names are added", [](Rule &r) { r.str(Edr_StyleP_FontFamily, "Arial"); }, {0x4A4F, 0x4A51},
         {0x4F, 0x4A, 1, 0, 0x51, 0x4A, 1, 0}},
        {"known font", [](Rule &r) { r.str(Edr_StyleP_FontFamily, "Times New Roman"); }, {0x4A4F}, {0x4F, 0x4A, 0, 0}},
        {"border", [&](Rule &r) { r.border(Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopWidth, Edr_StyleV_Solid, red); },
         {0x6424, 0x6425}, {0x24, 0x64, 8, (uint8_t)(MSWord_Edr_Support_getBorderStyle(Edr_StyleV_Solid) >> 8), 6, 0}},
        {"nothing set", [](Rule &) {}, {0x0835, 0x4A43, 0x6412, 0xC60D}, {}},
    };
    // The cases share one sheet and one font table, so their order matters: "Arial" is appended as
    // font 1 after the font added at the start, and "Times New Roman" is then found at 0.
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      Rule r;
      k.make(r);
      EXPECT_EQ(modifiers(sheet, r, k.opcodes), k.expect);
    }
    // Two opcodes asked for "Arial" and a later case for "Times New Roman", yet the table grew by
    // one entry only: a known name is reused.
    EXPECT_EQ(data.fontCount, 2);
    Export_Stylesheet_destroy(sheet);
  });
}

// Turns style rules into section modifiers and compares the bytes. The same margin properties mean
// different things for a page and for a header, which the last argument of the conversion selects.
TEST_F(WordExport, SectionRulesBecomeSectionModifiers) {
  run([&] {
    struct Case {
      const char *what;
      std::function<void(Rule &)> make;
      // Passed on as the last argument. With 1, the top and bottom margins become the header and
      // footer distances 0xB017 and 0xB018, and the title page modifier is left out.
      int header;
      B expect;
    };
    // Widths are in twips: 8.5 inches are 12240, or 0x2FD0. For uneven columns the count is stored
    // less one, so two columns give 1. Each column then has its index and width, 2880 and 4320
    // here, and the 720 between them is written for column 0 only, as nothing follows the last.
    // The title page flag 0x300A appears when the first header or footer differs from the odd one.
    std::vector<Case> cases = {
        {"page and margins",
         [](Rule &r) {
           r.len(Edr_StyleP_Width, Inch * 17 / 2).len(Edr_StyleP_Height, 11 * Inch).len(Edr_StyleP_MarginTop, Inch);
           r.kw(Edr_StyleP_KeldaInsertPageNumber, Edr_StyleV_LowerRoman).kw(Edr_StyleP_Direction, Edr_StyleV_Rtl);
         },
         0,
         {0x1F, 0xB0, 0xD0, 0x2F, 0x20, 0xB0, 0xE0, 0x3D, 0x23, 0x90, 0xA0, 0x05, 0x0E, 0x30, 2, 0x28, 0x32, 1}},
        {"header distances", [](Rule &r) { r.len(Edr_StyleP_MarginTop, Inch / 2).len(Edr_StyleP_MarginBottom, Inch); }, 1,
         {0x17, 0xB0, 0xD0, 0x02, 0x18, 0xB0, 0xA0, 0x05}},
        {"different first header", [](Rule &r) { r.num(Edr_StyleP_KeldaHeaderOdd, 3).num(Edr_StyleP_KeldaHeaderFirst, 4); }, 0,
         {0x0A, 0x30, 1}},
        {"first footer only", [](Rule &r) { r.num(Edr_StyleP_KeldaFooterFirst, 4); }, 0, {0x0A, 0x30, 1}},
        {"same headers", [](Rule &r) { r.num(Edr_StyleP_KeldaHeaderOdd, 3).num(Edr_StyleP_KeldaHeaderFirst, 3); }, 0, {}},
        {"title page not for headers", [](Rule &r) { r.num(Edr_StyleP_KeldaHeaderFirst, 3); }, 1, {}},
        {"uneven columns",
         [](Rule &r) { r.columns(Edr_Style_Columns_LineBetween, {{2 * Inch, Inch / 2}, {3 * Inch, 0}}); },
         0,
         {0x0B, 0x50, 1, 0, 0x05, 0x30, 0, 0x19, 0x30, 1, 0x0C, 0x90, 0xD0, 0x02, 0x03, 0xF2, 0, 0x40, 0x0B,
          0x04, 0xF2, 0, 0xD0, 0x02, 0x03, 0xF2, 1, 0xE0, 0x10}},
    };
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      Rule r;
      k.make(r);
      // Starts as null because a rule with nothing to say about the section may leave it so, as
      // the comparison allows for.
      uint8_t *b = nullptr;
      uint32_t n = 0;
      ASSERT_EQ(MSWord_convertEdrPropertyToSepx(r.r, &b, &n, k.header), 0);
      EXPECT_EQ(b != nullptr ? bytesOf(b, n) : B{}, k.expect);
      Pal_Mem_free(b);
    }
    // Even columns carry their count and spacing only; at most 45 are written.
    std::vector<Edr_Style_Column> many(60, {Inch / 10, Inch / 20});
    Rule r;
    r.columns(Edr_Style_Columns_EqualSpacing, many);
    uint8_t *b = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(MSWord_convertEdrPropertyToSepx(r.r, &b, &n, 0), 0);
    // The count field holds 44, which is 45 less one. The spacing of Inch / 20 is 3276 units, or
    // 71.98 twips, and rounds to 72.
    EXPECT_EQ(bytesOf(b, n), (B{0x0B, 0x50, 44, 0, 0x05, 0x30, 1, 0x19, 0x30, 0, 0x0C, 0x90, 72, 0}));
    Pal_Mem_free(b);
  });
}

// Covers the small helpers that the other writers build on: modifier lists, the growing byte
// buffer, the standard colour index and the unit conversions.
TEST_F(WordExport, GrpprlAndAppendBuffer) {
  run([&] {
    Export_Grpprl *a = nullptr, *b = nullptr, *copy = nullptr;
    ASSERT_EQ(Export_Grpprl_create(&a), 0);
    ASSERT_EQ(Export_Grpprl_create(&b), 0);
    EXPECT_EQ(Export_Grpprl_cmp(a, b), 0);
    const uint8_t x[3] = {0x35, 0x08, 1}, y[3] = {0x36, 0x08, 1};
    ASSERT_EQ(Export_Grpprl_addPrl(a, x, 3), 0);
    ASSERT_EQ(Export_Grpprl_addPrl(b, y, 3), 0);
    EXPECT_NE(Export_Grpprl_cmp(a, b), 0);
    // Appending copies the bytes of b to the end of a and leaves b as it was, so both are still
    // destroyed separately.
    ASSERT_EQ(Export_Grpprl_append(a, b), 0);
    ASSERT_EQ(Export_Grpprl_copy(a, &copy), 0);
    EXPECT_EQ(listOf(copy), (B{0x35, 0x08, 1, 0x36, 0x08, 1}));
    // Empties the list but keeps the object, which still has to be destroyed.
    Export_Grpprl_removeAll(a);
    EXPECT_EQ(a->length, 0u);
    Export_Grpprl_destroy(a);
    Export_Grpprl_destroy(b);
    Export_Grpprl_destroy(copy);
    // Destroying a null list has to be accepted, so that callers can clean up without a check.
    Export_Grpprl_destroy(nullptr);
    uint8_t *buffer = nullptr;
    uint32_t length = 0;
    // A null buffer of length 0 is the valid start. The function allocates and grows it and
    // updates the length, and the caller frees it.
    ASSERT_EQ(MSWord_exportAppendBuffer(x, 3, &buffer, &length), 0);
    ASSERT_EQ(MSWord_exportAppendBuffer(y, 3, &buffer, &length), 0);
    EXPECT_EQ(bytesOf(buffer, length), (B{0x35, 0x08, 1, 0x36, 0x08, 1}));
    // The length is overstated on purpose: 0xFFFE plus 3 no longer fits in 16 bits, so the append
    // must be refused with 8. The buffer remains the caller's after the failure and is freed next.
    length = 0xFFFE;
    EXPECT_EQ(MSWord_exportAppendBuffer(x, 3, &buffer, &length), 8);
    Pal_Mem_free(buffer);
    // Bytes are red, green, blue, alpha. Alpha 0 gives index 0 whatever the colour is, and a
    // colour that is not one of the standard ones gives 17.
    uint8_t white[4] = {0xff, 0xff, 0xff, 0xff}, clear[4] = {0xff, 0xff, 0xff, 0}, grey[4] = {1, 2, 3, 255};
    EXPECT_EQ(exportStandardColor(white), 8);
    EXPECT_EQ(exportStandardColor(clear), 0);
    EXPECT_EQ(exportStandardColor(grey), 17);
    // Inch / 2880 truncates to 22 units, which is 0.48 of a twip and rounds to 0. With 12 more, 34
    // units are 0.75 of a twip and round to 1.
    EXPECT_EQ(Export_toTwips(Inch / 2880), 0);     // a quarter twip
    EXPECT_EQ(Export_toTwips(Inch / 2880 + 12), 1); // just over half
    EXPECT_EQ(Export_toTwips(-Inch), -1440);
    EXPECT_EQ(Export_toEighthPoints(Point), 8);
  });
}


// ---- table rows.

// The row's modifiers applied to a TAP by the reader's table handler; each
// modifier must parse and the walk must use every byte.
struct ReadRow {
  WordTAP tap;
  // Where the last modifier seen ends, counted from the first modifier. It equals the list's
  // length less 2 if the walk used every byte.
  uint32_t walked = 0;
  // Table modifiers that the handler refused. Those it reports as unhandled are not counted.
  int errors = 0;
};

// The first two bytes of a row's list are its style index and not a modifier, so both the walk and
// the offsets start after them.
ReadRow readRow(const B &list) {
  ReadRow r;
  initTAP(&r.tap);
  EXPECT_GE(list.size(), 2u);
  // The callback is a plain function without captures, so what it needs travels through the
  // context pointer.
  struct Walk {
    ReadRow *r;
    const uint8_t *start;
  } walk = {&r, list.data() + 2};
  MSWord_Sprm_traverseSprmInfo(
      list.data() + 2, (int32_t)list.size() - 2, Word_Ident8,
      [](SprmInfo *s, int *, void *context) -> int {
        Walk *w = (Walk *)context;
        // Overwritten at each modifier, so after the walk it holds the end of the last one: the
        // operand's offset plus the operand's size.
        w->r->walked = (uint32_t)(s->operand - w->start) + s->size;
        // Group 5 is the table modifiers. The row's paragraph modifiers, such as 0x2416, count
        // towards the length walked but have no place in a TAP.
        if (s->sgc != 5) return 0;
        int err = MSWord_Sprm_TableSprmTAP(s, &w->r->tap, nullptr, 0);
        if (err != 0 && err != Word_Err_SprmUnhandled) w->r->errors++;
        return 0;
      },
      &walk);
  return r;
}

// Builds row definitions from a row style and one list of styles per cell. The simplest row is
// compared byte for byte, and the richer ones are applied to a TAP by the reader and checked
// there.
TEST_F(WordExport, RowDefinitions) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_StyleSheet *sheet = sheetOf(doc);
    const uint32_t red = 0xFF0000FF;
    Rule row, tall, inch, first, merged;
    row.kw(Edr_StyleP_Display, Edr_StyleV_TableRow);
    tall.len(Edr_StyleP_Height, Inch / 4).len(Edr_StyleP_MarginLeft, Inch / 2);
    inch.len(Edr_StyleP_Width, Inch);
    // The first cell of a horizontally merged pair, with red shading and a top border. The next
    // rule is its partner and adds left padding, a vertical merge and a diagonal.
    first.colour(Edr_StyleP_BackgroundColor, red).kw(Edr_StyleP_KeldaTableCellHorizontalMerging, Edr_StyleV_FirstHorizontallyMergedCell);
    first.border(Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopColor, Edr_StyleP_BorderTopWidth, Edr_StyleV_Solid, red);
    merged.kw(Edr_StyleP_KeldaTableCellHorizontalMerging, Edr_StyleV_HorizontallyMergedCell).len(Edr_StyleP_PaddingLeft, Inch / 10);
    merged.kw(Edr_StyleP_KeldaTableCellVerticalMerging, Edr_StyleV_FirstVerticallyMergedCell);
    merged.border(Edr_StyleP_KeldaBorderTl2brStyle, Edr_StyleP_KeldaBorderTl2brColor, Edr_StyleP_KeldaBorderTl2brWidth,
                  Edr_StyleV_Solid, red);
    addRule(sheet, 500, row);
    addRule(sheet, 501, tall);
    addRule(sheet, 502, inch);
    addRule(sheet, 503, first);
    addRule(sheet, 504, merged);
    Rule quarter;
    quarter.len(Edr_StyleP_Width, Inch / 4);
    addRule(sheet, 505, quarter);
    uint8_t *b = nullptr;
    uint32_t n = 0;
    // Two one-inch cells, no left edge, no height, no shading: byte for byte.
    const int32_t plain[] = {502, 0};
    const int32_t *cells[2] = {plain, plain};
    ASSERT_EQ(MSWord_builtSprmTDefTable(&c, doc, 500, cells, 2, &b, &n), 0);
    Bytes e;
    e.u16(0).u16(0x2416).u8(1).u16(0x2417).u8(1).u16(0x3403).u8(0);
    // The length 48 is one more than the 47 bytes that follow it: a count byte, three edges of 2
    // bytes and two cell records of 20 bytes.
    e.u16(0xD608).u16(48).u8(2).u16(0).u16(1440).u16(2880).zeros(40);
    // The default cell padding, one modifier for each side bit. Sides 2 and 8, left and right, get
    // 108 twips and the other two get 0; side & 10 picks out the two.
    for (int side : {1, 2, 4, 8}) e.u16(0xD634).u8(6).u8(0).u8(1).u8(side).u8(3).u16(side & 10 ? 108 : 0);
    EXPECT_EQ(bytesOf(b, n), e.b);
    Pal_Mem_free(b);

    // Heights, edges, flags, shadings, padding and diagonals, read back.
    const int32_t a[] = {502, 503, 0}, m[] = {502, 504, 0};
    const int32_t *two[2] = {a, m};
    ASSERT_EQ(MSWord_builtSprmTDefTable(&c, doc, 501, two, 2, &b, &n), 0);
    B list = bytesOf(b, n);
    Pal_Mem_free(b);
    // From here the bytes are judged by what the reader makes of them, so the order of the
    // modifiers is free as long as the list parses to its end.
    ReadRow r = readRow(list);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.walked + 2, list.size());
    EXPECT_EQ(r.tap.itcMac, 2);
    // The half-inch left margin puts the first edge at 720 twips, and each one-inch cell adds
    // 1440.
    EXPECT_EQ(r.tap.rgdxaCenter[0], 720);
    EXPECT_EQ(r.tap.rgdxaCenter[1], 2160);
    EXPECT_EQ(r.tap.rgdxaCenter[2], 3600);
    EXPECT_EQ(r.tap.dyaRowHeight, 360);
    // Taken from the cells' left padding: Inch / 10 is 6553 units, which round to 144 twips.
    EXPECT_EQ(r.tap.dxaGapHalf, 144);
    EXPECT_EQ(r.tap.rgtc[0].flags, 1);
    // Bit 2 marks a cell merged into the one before it. 0x60 is two bits together, a vertical
    // merge and its start, because this cell is the first of the vertical group.
    EXPECT_EQ(r.tap.rgtc[1].flags, 2 | 0x60);
    EXPECT_EQ(r.tap.rgtc[0].brc[0].ico, 6);
    // The border was written as 8 eighths of a point, and the reader turns it back into
    // fixed-point inches: 8 * 65536 / 576 is 910, the original Point.
    EXPECT_EQ(r.tap.rgtc[0].brc[0].width, 8 * 65536 / 576);
    // The older shading has only colour indexes and here gives background 8. The exact red is in
    // the newer shading, which is checked after fShdW10.
    EXPECT_EQ(r.tap.rgshd80[0].icoBack, 8);
    EXPECT_EQ(r.tap.rgshd80[1].icoBack, 0);
    EXPECT_EQ(r.tap.fShdW10, 1);
    EXPECT_EQ(B(r.tap.rgshd[0].back, r.tap.rgshd[0].back + 3), (B{0xFF, 0, 0}));
    EXPECT_EQ(r.tap.rgtc[1].brc[4].brcType, MSWord_Edr_Support_getBorderStyle(Edr_StyleV_Solid) >> 8);
    EXPECT_EQ(r.tap.rgtc[1].brc[4].red, 0xFF);
    EXPECT_EQ(r.tap.rgtc[0].brc[4].brcType, 0);

    // A style name without a rule: refused, nothing made. A row without
    // styles is its cells alone.
    EXPECT_EQ(MSWord_builtSprmTDefTable(&c, doc, 999, cells, 2, &b, &n), Export_Err_NoRowRule);
    // The pointer still held the address of a buffer already freed, so a null here shows that the
    // function clears its output even when it fails.
    EXPECT_EQ(b, nullptr);
    // Selector 0 stands for no row style. The bytes equal those for rule 500, which sets nothing
    // but the display kind.
    ASSERT_EQ(MSWord_builtSprmTDefTable(&c, doc, 0, cells, 2, &b, &n), 0);
    EXPECT_EQ(bytesOf(b, n), e.b);
    Pal_Mem_free(b);

    // Thirty shaded cells: the Word 2000 shading covers 25 of them, the
    // Word 97 one all of them; the list reads back whole.
    const int32_t shaded[] = {505, 503, 0};
    std::vector<const int32_t *> thirty(30, shaded);
    ASSERT_EQ(MSWord_builtSprmTDefTable(&c, doc, 500, thirty.data(), 30, &b, &n), 0);
    list = bytesOf(b, n);
    Pal_Mem_free(b);
    r = readRow(list);
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(r.walked + 2, list.size());
    EXPECT_EQ(r.tap.itcMac, 30);
    EXPECT_EQ(r.tap.rgdxaCenter[30], 30 * 360);
    EXPECT_EQ(r.tap.rgshd80[29].icoBack, 8);
    // The length of that operand is one byte and a cell takes 10, so 25 cells make 250 bytes and a
    // 26th would not fit. Index 24 is thus the last with a colour and index 25 keeps the default.
    EXPECT_EQ(r.tap.rgshd[24].back[0], 0xFF);
    EXPECT_EQ(r.tap.rgshd[25].back[0], 0);
    Edr_StyleSheet_destroy(sheet);
  });
}

// ---- fonts.

TEST_F(WordExport, FontTable) {
  run([&] {
    begin();
    // 0x15 is pitch 1, TrueType (4) and family 2 shifted by 3 (0x10).
    addFont("Arial,Helvetica", 0x15);
    int32_t index = -1;
    std::u16string courier = U("Courier"), arial = U("Arial,Helvetica");
    ASSERT_EQ(MSWord_Export_appendFontList(&data, W(courier), &index), 0);
    EXPECT_EQ(index, 1);
    // A name already in the table returns its index and adds nothing, so the next new name gets
    // index 2.
    ASSERT_EQ(MSWord_Export_appendFontList(&data, W(arial), &index), 0);
    EXPECT_EQ(index, 0);
    std::string longName(200, 'x');
    longName[150] = ',';
    ASSERT_EQ(MSWord_Export_appendFontList(&data, W(Wide(longName)), &index), 0);
    EXPECT_EQ(index, 2);
    // Two bytes written beforehand make the table start at 2, which shows that the pair holds the
    // real stream position and not an assumed 0.
    ASSERT_EQ(Ole_stream_writeGeneric(c.tableStream, "ab", 2), 0);
    ASSERT_EQ(MSWord_exportFontInfo(&c), 0);
    WordFcLcb pair = c.fib.pair[WordFib_SttbfFfn];
    end();
    B t = slice(stream("1Table"), pair.fc, pair.lcb);
    EXPECT_EQ(pair.fc, 2u);
    ASSERT_GE(t.size(), 4u + 72 + 56);
    EXPECT_EQ(B(t.begin(), t.begin() + 4), (B{3, 0, 0, 0}));
    // "Arial,Helvetica": 72 bytes, its flags rearranged, the alternative after a NUL.
    Bytes arialFfn;
    // 71 is the record's size less one: 40 fixed bytes and 16 units of names. The family moves to
    // bits 4 to 6 on disk, so 0x15 becomes 0x25. The 6 is the index at which the alternative name
    // starts, just after "Arial" and its NUL.
    arialFfn.u8(71).u8(0x25).u16(700).u8(0).u8(6).u8(2).zeros(9).zeros(20).u32(0x80000000u);
    for (char ch : std::string("Arial")) arialFfn.u16((uint8_t)ch);
    arialFfn.u16(0);
    for (char ch : std::string("Helvetica")) arialFfn.u16((uint8_t)ch);
    arialFfn.u16(0);
    EXPECT_EQ(B(t.begin() + 4, t.begin() + 76), arialFfn.b);
    // An added font: TrueType, weight 400, no panose or signature.
    Bytes courierFfn;
    // 55 is again the size less one: 40 fixed bytes and 8 units for "Courier" and its NUL.
    courierFfn.u8(55).u8(0x04).u16(400).u8(0).u8(0).zeros(34);
    for (char ch : std::string("Courier")) courierFfn.u16((uint8_t)ch);
    courierFfn.u16(0);
    EXPECT_EQ(B(t.begin() + 76, t.begin() + 132), courierFfn.b);
    // The long name is cut to what an FFN can hold, and all read back.
    EXPECT_LE(t[132], 169);
    ASSERT_EQ(buildFontTable(info), 0);
    ASSERT_EQ(info->fontCount, 3);
    // The reader joins the name and its alternative with a comma again, so the kept form comes
    // back.
    EXPECT_EQ(Narrow(info->fonts[0].name), "Arial,Helvetica");
    EXPECT_EQ(info->fonts[0].ff, 2);
    EXPECT_EQ(info->fonts[0].prq, 1);
    EXPECT_EQ(Narrow(info->fonts[1].name), "Courier");
    EXPECT_EQ(Narrow(info->fonts[2].name), std::string(64, 'x'));
  });
}

// With no kept fonts the writer must leave the pair at 0, 0. The file still has to close and open
// again without a font table.
TEST_F(WordExport, NoFontsWriteNoTable) {
  run([&] {
    begin();
    ASSERT_EQ(MSWord_exportFontInfo(&c), 0);
    EXPECT_EQ(c.fib.pair[WordFib_SttbfFfn].fc, 0u);
    EXPECT_EQ(c.fib.pair[WordFib_SttbfFfn].lcb, 0u);
    end();
  });
}


// ---- the style sheet.

TEST_F(WordExport, KeptStylesFillFifteenSlots) {
  run([&] {
    begin();
    // "s0" has 4095 as its base, which means none; the others are based on it. No selectors are
    // given, so no rules stand behind any of these styles.
    for (int i = 0; i < 8; i++) keepStyle("s" + std::to_string(i), i, i, i == 0 ? 4095 : 0, 0, 0);
    // Next styles as read: a style written, an empty slot (the style
    // itself then), none.
    data.styles[2].istdNext = 5;
    data.styles[3].istdNext = 12;
    data.styles[4].istdNext = 4095;
    // Smaller than the 15 fixed slots on purpose: the header written below still says 15.
    data.istdMaxFixed = 9;
    Export_Stylesheet *sheet = nullptr;
    ASSERT_EQ(Export_Stylesheet_create(&c, &sheet), 0);
    // With no name or selectors the lookup goes by style identifier. 4095 is the answer when no
    // style has it.
    EXPECT_EQ(Export_Stylesheet_find(sheet, 3, nullptr, 0, 0), 3);
    EXPECT_EQ(Export_Stylesheet_find(sheet, 40, nullptr, 0, 0), 4095);
    // Without a document there is no rule for the tab width, and the default is half an inch.
    EXPECT_EQ(Export_Stylesheet_getDefaultTabWidth(sheet), 720);
    uint32_t fc = 0, lcb = 0;
    ASSERT_EQ(Export_Stylesheet_write(sheet, c.tableStream, &fc, &lcb), 0);
    Export_Stylesheet_destroy(sheet);
    c.fib.pair[WordFib_Stshf] = {fc, lcb};
    end();
    B t = slice(stream("1Table"), fc, lcb);
    Bytes header;
    // After its own length the header gives 15 slots, though only 8 styles were kept, and the size
    // 10 of the fixed part of a style.
    header.u16(18).u16(15).u16(10).u16(1).u16(156).u16(15).u16(4).u16(0).u16(0).u16(0);
    EXPECT_EQ(B(t.begin(), t.begin() + 20), header.b);
    EXPECT_EQ(B(t.end() - 14, t.end()), B(14, 0)); // seven empty slots
    // A character style (no rule): base, name "s1", one empty list.
    Bytes s1;
    // The 20 bytes counted are 10 fixed ones, 8 for the name with its length and NUL, and 2 for
    // the length of the empty list. The kind and base share one field, as do the number of lists
    // and the next style.
    s1.u16(20).u16(0x4001).u16(2 | 0 << 4).u16(1 | 1 << 4).u16(20).u16(0).u16(2).u16('s').u16('1').u16(0).u16(0);
    // Skips the header of 20 bytes and slot 0, whose two-letter name makes it 22 bytes long as
    // well.
    uint32_t at = 20 + 22;
    EXPECT_EQ(B(t.begin() + at, t.begin() + at + 22), s1.b);
    ASSERT_EQ(buildStyles(info), 0);
    EXPECT_EQ(info->stshi.cstd, 15);
    for (int i = 0; i < 15; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Narrow(info->styles[i].name), i < 8 ? "s" + std::to_string(i) : "");
      if (i < 8) {
        EXPECT_EQ(info->styles[i].sti, i);
        // Style 2 keeps its next style 5 and style 4 keeps 4095. Style 3 pointed at slot 12, which
        // is empty, and therefore comes back pointing at itself.
        EXPECT_EQ(info->styles[i].istdNext, i == 2 ? 5 : i == 4 ? 4095 : i);
      }
    }
  });
}

// A style is written as what separates it from its base, so equal properties vanish and a property
// that the base sets but the style does not must be written back to its default. "Normal" serves
// as the base of the two added styles.
TEST_F(WordExport, StylesAreWrittenAsDifferencesFromTheirBase) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    begin();
    c.document = doc;
    Edr_StyleSheet *sheet = sheetOf(doc);
    Rule normalPara, normalChar, same, plainPara, plainChar, title, text, paragraph;
    normalPara.kw(Edr_StyleP_TextAlign, Edr_StyleV_Center).lineHeight(Edr_Style_LineHeight_Relative, 150 << 16);
    normalChar.kw(Edr_StyleP_FontWeight, Edr_StyleV_Bold).len(Edr_StyleP_FontSize, 10923);
    same.kw(Edr_StyleP_TextAlign, Edr_StyleV_Center).lineHeight(Edr_Style_LineHeight_Relative, 150 << 16);
    plainPara.kw(Edr_StyleP_TextAlign, Edr_StyleV_Center);
    plainChar.kw(Edr_StyleP_FontStyle, Edr_StyleV_Italic);
    title.kw(Edr_StyleP_Direction, Edr_StyleV_Ltr).kw(Edr_StyleP_TextAlign, Edr_StyleV_Center);
    text.str(Edr_StyleP_FontFamily, "Verdana");
    paragraph.len(Edr_StyleP_KeldaTabstopWidth, Inch / 4);
    addRule(sheet, 25, text); // the reader's defaults, named by element type
    addRule(sheet, 16, paragraph);
    // Selectors of the rules in the sheet. The kept and the added styles refer to their paragraph
    // and character properties by these numbers.
    int32_t P0 = 600, C0 = 601, P1 = 602, P2 = 603, C2 = 604, P3 = 605;
    addRule(sheet, P0, normalPara);
    addRule(sheet, C0, normalChar);
    addRule(sheet, P1, same);
    addRule(sheet, P2, plainPara);
    addRule(sheet, C2, plainChar);
    addRule(sheet, P3, title);
    keepStyle("Normal", 0, 0, 4095, P0, C0);
    keepStyle("Title", 15, 1, 4095, P3, 0);
    Export_Stylesheet *s = nullptr;
    ASSERT_EQ(Export_Stylesheet_create(&c, &s), 0);
    // From the paragraph rule: a quarter of an inch is 360 twips.
    EXPECT_EQ(Export_Stylesheet_getDefaultTabWidth(s), 360);
    uint16_t same1 = 0, plain = 0;
    std::u16string sameName = U("Same"), plainName = U("Plain");
    ASSERT_EQ(Export_Stylesheet_add(s, 4094, W(sameName), P1, 0, &same1), 0);
    ASSERT_EQ(Export_Stylesheet_add(s, 4094, W(plainName), P2, C2, &plain), 0);
    // The first 15 slots are reserved for the fixed styles although only two are used, so added
    // styles start at 15.
    EXPECT_EQ(same1, 15);
    EXPECT_EQ(plain, 16);
    // A user style, identifier 4094, can be found by its name or by either of its selectors, since
    // the identifier alone does not tell such styles apart.
    EXPECT_EQ(Export_Stylesheet_find(s, 4094, W(plainName), 0, 0), 16);
    EXPECT_EQ(Export_Stylesheet_find(s, 4094, nullptr, P1, 0), 15);
    EXPECT_EQ(Export_Stylesheet_find(s, 4094, nullptr, 0, C2), 16);
    EXPECT_EQ(Export_Stylesheet_find(s, 0, nullptr, 0, 0), 0);
    // A run's differences from its paragraph's style.
    Export_Grpprl *g = nullptr;
    ASSERT_EQ(Export_Grpprl_create(&g), 0);
    ASSERT_EQ(Export_Stylesheet_diff(s, 0, 0, C2, g), 0);
    // "Normal" is bold at 24 half-points and the run's rule only sets italic. Bold is therefore
    // switched off, italic switched on and the size set back to the default of 20 half-points.
    EXPECT_EQ(listOf(g), (B{0x35, 0x08, 0, 0x36, 0x08, 1, 0x43, 0x4A, 20, 0}));
    Export_Grpprl_destroy(g);
    uint32_t fc = 0, lcb = 0;
    ASSERT_EQ(Export_Stylesheet_write(s, c.tableStream, &fc, &lcb), 0);
    Export_Stylesheet_destroy(s);
    c.fib.pair[WordFib_Stshf] = {fc, lcb};
    end();
    B t = slice(stream("1Table"), fc, lcb);
    // The default fonts came from the text rule's font.
    EXPECT_EQ(t[14], 0);
    EXPECT_EQ(data.fontCount, 1);
    // "Title": 5 characters, one paragraph list of 6 bytes, an empty
    // character list: cbStd 36.
    uint32_t at = 20;
    // Steps over slot 0: its two length bytes and as many bytes as they say.
    at += 2 + (t[at] | t[at + 1] << 8);
    EXPECT_EQ(t[at] | t[at + 1] << 8, 36);
    Bytes titleStd;
    // Kind 1 with base 4095, then two lists with the style itself as next. The direction comes
    // before the alignment in the list, although left to right is only the default.
    titleStd.u16(36).u16(0x4000 | 15).u16(1 | 4095 << 4).u16(2 | 1 << 4).u16(36).u16(0);
    titleStd.u16(5);
    for (char ch : std::string("Title")) titleStd.u16((uint8_t)ch);
    titleStd.u16(0).u16(8).u16(1).raw({0x41, 0x24, 0, 0x03, 0x24, 1}).u16(0);
    EXPECT_EQ(B(t.begin() + at, t.begin() + at + 38), titleStd.b);
    ASSERT_EQ(buildStyles(info), 0);
    ASSERT_EQ(info->stshi.cstd, 17);
    const WordStyle &normal = info->styles[0], &sameStyle = info->styles[15], &plainStyle = info->styles[16];
    EXPECT_EQ(normal.pap.jc, 1);
    // 150 percent of a single line of 240 is 360.
    EXPECT_EQ(normal.pap.dyaLine, 360);
    EXPECT_EQ(normal.chp.fBold, 1);
    EXPECT_EQ(normal.chp.hps, 24);
    // Equal to its base: an empty paragraph list, the base's properties.
    EXPECT_EQ(Narrow(sameStyle.name), "Same");
    EXPECT_EQ(sameStyle.istdBase, 0);
    EXPECT_EQ(sameStyle.pap.dyaLine, 360);
    // Not bold and without the base's line height: the defaults written.
    EXPECT_EQ(plainStyle.pap.jc, 1);
    // "Plain" does not mention a line height, but its base has 360, so single spacing of 240 has
    // to be written out to undo that.
    EXPECT_EQ(plainStyle.pap.dyaLine, 240);
    EXPECT_EQ(plainStyle.pap.fMultLinespace, 1);
    EXPECT_EQ(plainStyle.chp.fBold, 0);
    EXPECT_EQ(plainStyle.chp.fItalic, 1);
    EXPECT_EQ(plainStyle.chp.hps, 20);
    // "Same": its paragraph list holds its style index only.
    uint32_t p = 20;
    // Walks the 15 fixed slots by their lengths; an empty slot has length 0 and moves on by 2.
    for (int i = 0; i < 15; i++) p += 2 + (t[p] | t[p + 1] << 8);
    // The name comes after 2 length bytes and 10 fixed ones. The list comes after the name's own
    // length, four 16-bit letters and a NUL.
    uint32_t nameAt = p + 12, listAt = nameAt + 2 + 2 * 4 + 2;
    EXPECT_EQ(B(t.begin() + listAt, t.begin() + listAt + 6), (B{2, 0, 15, 0, 0, 0}));
    Edr_StyleSheet_destroy(sheet);
  });
}

// Styles kept with their lists are written from those bytes, not from rules. What may change is
// the style index at the head of a paragraph list and the list overrides, which have to be
// renumbered for the new file.
TEST_F(WordExport, KeptStylesAreWrittenWithTheirKindAndListsAsRead) {
  run([&] {
    begin();
    // The source's list overrides name lists 111 and 222; only 222 is
    // kept as a definition, and no paragraph brought it to the writer.
    data.lfoLsids = (int32_t *)Pal_Mem_malloc(2 * sizeof(int32_t));
    data.lfoLsids[0] = 111;
    data.lfoLsids[1] = 222;
    data.lfoCount = 2;
    Export_Lst *source = nullptr;
    ASSERT_EQ(Export_Lst_create(&source), 0);
    Export_Lst_setLsid(source, 222);
    Export_Lvl *level = nullptr;
    ASSERT_EQ(Export_Lvl_create(&level), 0);
    Export_Lvl_setNfc(level, 0);
    Export_Lst_setLvl(source, 1, level);
    // From here the kept data owns the source list, and releaseData destroys it in TearDown.
    data.lists = (Export_Lst **)Pal_Mem_malloc(sizeof(Export_Lst *));
    data.lists[0] = source;
    data.listCount = 1;
    // No rules stand behind these styles: what comes back is what was kept.
    const B normalPara = {0, 0, 0x03, 0x24, 1, 0x0C, 0x24, 1}, normalChar = {0x5C, 0x08, 1, 0x4B, 0x48, 2, 0};
    const B tableRow = {0x00, 0x54, 1, 0, 0x01, 0x96, 0x6C, 0x00, 0x61, 0xF6, 1, 2, 3};
    const B tablePara = {0, 0, 0x12, 0x64, 0xF0, 0, 1, 0}, tableChar = {0x35, 0x08, 1, 0x43, 0x4A, 20, 0};
    const B outline = {0, 0, 0x0A, 0x26, 0, 0x0B, 0x46, 2, 0}; // level 1 of the source's override 2
    keepStyle("Normal", 0, 0, 4095, 0, 0);
    keepLists(1, {normalPara, normalChar});
    keepStyle("Table Grid", 154, 1, 4095, 0, 0);
    keepLists(3, {tableRow, tablePara, tableChar});
    keepStyle("Outline", 4094, 2, 4095, 0, 0);
    keepLists(4, {outline});
    keepStyle("Item", 4094, 3, 2, 0, 0); // a list through its base
    keepLists(1, {{0, 0}, {}});
    keepStyle("Plain item", 4094, 4, 2, 0, 0); // its own override: none
    keepLists(1, {{0, 0, 0x0B, 0x46, 0, 0}, {}});
    keepStyle("Lost list", 4094, 5, 4095, 0, 0); // an override the source lacks
    keepLists(1, {{0, 0, 0x0B, 0x46, 9, 0}, {}});
    Export_Stylesheet *sheet = nullptr;
    ASSERT_EQ(Export_Stylesheet_create(&c, &sheet), 0);
    Export_List *lists = nullptr;
    ASSERT_EQ(Export_List_create(&c, nullptr, &lists), 0);
    // The sheet needs the list writer before any question about lists and before it is written,
    // because the source's override numbers are translated through it.
    Export_Stylesheet_setLists(sheet, lists);
    // Style 3 has no override of its own and takes one from its base. Style 4 has its own override
    // 0, which cancels that of its base. Style 5 names override 9, but the source has only two.
    const int hasList[6] = {0, 0, 1, 1, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_EQ(Export_Stylesheet_styleHasList(sheet, (uint16_t)i), hasList[i]) << i;
    uint32_t fc = 0, lcb = 0;
    ASSERT_EQ(Export_Stylesheet_write(sheet, c.tableStream, &fc, &lcb), 0);
    Export_Stylesheet_destroy(sheet);
    // The outline style's override is a new plain override of the list
    // 222 became, the definition copied from the source.
    ASSERT_EQ(Export_List_getNoOfLfo(lists), 1);
    // The lookup is by the source's number 222, while the override refers to the definition by the
    // number given to it in the new file.
    const Export_Lst *def = Export_List_findLstById(lists, 222);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(Export_Lfo_getLsid(Export_List_getLfoByIndex(lists, 1)), Export_Lst_getLsid(def));
    EXPECT_EQ(Export_Lfo_getClfolvl(Export_List_getLfoByIndex(lists, 1)), 0);
    EXPECT_NE(Export_Lst_getLvl(def, 1), nullptr);
    Export_List_destroy(lists);
    c.fib.pair[WordFib_Stshf] = {fc, lcb};
    end();
    ASSERT_EQ(buildStyles(info), 0);
    // Kinds, and the lists as the reader finds them again: as kept, with
    // each paragraph list's style index its own and the overrides saved.
    B outlineSaved = outline;
    // The style's own index takes the place of the leading 0, and the source's override 2 becomes
    // override 1, the first in the new file.
    outlineSaved[0] = 2;
    outlineSaved[7] = 1;
    const struct {
      int sgc;
      std::vector<B> lists;
    } expected[6] = {{1, {normalPara, normalChar}},
                     {3, {tableRow, {1, 0, 0x12, 0x64, 0xF0, 0, 1, 0}, tableChar}},
                     {4, {outlineSaved}},
                     {1, {{3, 0}, {}}},
                     {1, {{4, 0, 0x0B, 0x46, 0, 0}, {}}},
                     {1, {{5, 0, 0x0B, 0x46, 0, 0}, {}}}};
    for (int i = 0; i < 6; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(info->styles[i].sgc, expected[i].sgc);
      Export_PrivDataStyle read = {};
      // Uses the reader's own function for keeping lists, so the comparison covers the whole way
      // from kept bytes to file and back to kept bytes.
      ASSERT_EQ(MSWord_keepStyleUpx(info, i, &read), 0);
      EXPECT_EQ(read.upxKept, 1);
      EXPECT_EQ(read.sgc, expected[i].sgc);
      std::vector<B> lists;
      // Takes the stored form apart again: a 16-bit length, low byte first, and then that many
      // bytes. The list buffer is owned by the test and freed at the end of each round.
      for (uint32_t at = 0; at + 2 <= read.upxLength;) {
        uint32_t n = read.upx[at] | read.upx[at + 1] << 8;
        lists.push_back(B(read.upx + at + 2, read.upx + at + 2 + n));
        at += 2 + n;
      }
      EXPECT_EQ(read.upxCount, (int32_t)expected[i].lists.size());
      EXPECT_EQ(lists, expected[i].lists);
      Pal_Mem_free(read.upx);
    }
    // What the reader takes from them: centred paragraphs, the table
    // style's bold runs.
    EXPECT_EQ(info->styles[0].pap.jc, 1);
    EXPECT_EQ(info->styles[1].chp.fBold, 1);
  });
}

// ---- formatting pages, bin tables and sections.

// A modifier list of whole modifiers of 3, 4 and 6 bytes, about n bytes
// long; paragraph lists start with a style index.
B randomList(std::mt19937 &rng, uint32_t n, bool paragraph) {
  B b;
  if (paragraph) b = {(uint8_t)(rng() % 5), 0};
  static const uint16_t character[3] = {0x0835, 0x4A43, 0x6870}, para[3] = {0x2403, 0x840F, 0x6412};
  while (b.size() + 3 <= n) {
    int k = (int)(rng() % 3);
    uint32_t size = k == 0 ? 3 : k == 1 ? 4 : 6;
    // A modifier that does not fit gives way to one of 3 bytes, for which the loop condition has
    // already made sure there is room. The list therefore never exceeds n and falls at most 2
    // bytes short.
    if (b.size() + size > n) k = 0, size = 3;
    uint16_t op = paragraph ? para[k] : character[k];
    b.push_back((uint8_t)op);
    b.push_back((uint8_t)(op >> 8));
    for (uint32_t i = 2; i < size; i++) b.push_back((uint8_t)rng());
  }
  return b;
}

// What a page keeps of a run's list: the whole modifiers within 255 bytes.
B keptChpx(const B &list) {
  size_t at = 0;
  while (at < list.size()) {
    uint16_t op = (uint16_t)(list[at] | list[at + 1] << 8);
    // Knows just the three character opcodes that randomList produces; anything other than the
    // first two is taken as 6 bytes long.
    size_t size = op == 0x0835 ? 3 : op == 0x4A43 ? 4 : 6;
    // A modifier that would pass 255 ends the list, since a run's length is stored in one byte and
    // half a modifier could not be parsed.
    if (at + size > 255) break;
    at += size;
  }
  return B(list.begin(), list.begin() + at);
}

// A PAPX as the reader's page gives it: its list (count byte(s) first).
B papxAt(const uint8_t *b, uint32_t available) {
  if (b == nullptr || available < 2) return {};
  // The count is in 16-bit words. A list of odd length has a single count byte that is part of the
  // words counted: 5 bytes give 3 and then the list. An even one has a 0 first, and the count
  // covers the list alone: 8 bytes give 0, 4 and the list.
  if (b[0] != 0) return B(b + 1, b + 2 * b[0]);
  return B(b + 2, b + 2 + 2 * b[1]);
}

// Feeds 3000 random runs and paragraphs to the page writers in mixed order and looks every one up
// again through the bin tables. Sizes are chosen to cross the limits at which a run's list is cut
// and a paragraph's list moves to another stream.
TEST_F(WordExport, RandomRunsAndParagraphsFillPagesThatReadBack) {
  run([&] {
    begin();
    c.fib.fcMac = 0x1234;
    ASSERT_EQ(Export_Bte_create(&c, &c.chpxBte), 0);
    ASSERT_EQ(Export_Bte_create(&c, &c.papxBte), 0);
    // A fixed seed gives the same sequence each time, so a failure can be repeated.
    std::mt19937 rng(86);
    struct Entry {
      bool paragraph;
      uint32_t start, end;
      B list;
    };
    std::vector<Entry> entries;
    std::vector<uint32_t> chpxPages, papxPages;
    // Runs and paragraphs cover the same text independently, so each kind has its own running
    // position, and each entry starts where the last of its kind ended.
    uint32_t fcRun = 0x400, fcPara = 0x400;
    B lastRun, lastPara;
    for (int i = 0; i < 3000; i++) {
      bool paragraph = rng() % 3 == 0;
      int shape = (int)(rng() % 10);
      // About a fifth of the sizes are zero. The largest shape reaches 602 bytes, beyond both the
      // 255 for runs and the 487 for paragraphs.
      uint32_t size = shape < 2 ? 0 : shape < 6 ? rng() % 40 + 3 : shape < 9 ? rng() % 200 + 3 : rng() % 600 + 3;
      bool share = rng() % 4 == 0;
      Entry e = {paragraph, 0, 0, {}};
      if (paragraph) {
        // A paragraph's list is at least 2 bytes long, because it always contains its style index.
        e.list = share && !lastPara.empty() ? lastPara : randomList(rng, size < 2 ? 2 : size, true);
        e.start = fcPara;
        e.end = fcPara = fcPara + 2 + rng() % 50;
        ASSERT_EQ(MSWord_ExpMgr_FKP_addPAPX(&c, e.start, e.end, nullptr, (uint32_t)e.list.size(), e.list.data()), 0);
        // c.papxPage is the page that has just taken the entry. It must be read before the next
        // add, which may begin a new page.
        ASSERT_EQ(Export_Bte_addEntry(c.papxBte, e.start, e.end, c.papxPage), 0);
        papxPages.push_back(c.papxPage);
        lastPara = e.list;
      } else {
        e.list = share && !lastRun.empty() ? lastRun : randomList(rng, size, false);
        e.start = fcRun;
        e.end = fcRun = fcRun + 1 + rng() % 50;
        ASSERT_EQ(MSWord_ExpMgr_FKP_addCHPX(&c, e.start, e.end, (uint32_t)e.list.size(), e.list.data()), 0);
        ASSERT_EQ(Export_Bte_addEntry(c.chpxBte, e.start, e.end, c.chpxPage), 0);
        chpxPages.push_back(c.chpxPage);
        // Empty lists do not replace the last one, so a later run can repeat a list across empty
        // runs.
        if (!e.list.empty()) lastRun = e.list;
      }
      entries.push_back(e);
    }
    // Pages are numbered from the end of the text at 0x1234, and whichever kind needs a page first
    // gets number 10.
    EXPECT_EQ(c.fib.pnChpFirst == 10 || c.fib.pnPapFirst == 10, true);
    // The last page of either kind is still in its buffer. It has to be written before the file is
    // closed, or its entries would be missing.
    ASSERT_EQ(MSWord_ExpMgr_FKP_writeChpxBufferToStream(&c), 0);
    ASSERT_EQ(MSWord_ExpMgr_FKP_writePapxBufferToStream(&c), 0);
    ASSERT_EQ(Export_Bte_writePlcfBte(c.chpxBte, c.tableStream, &c.fib.pair[WordFib_PlcfBteChpx].fc,
                                      &c.fib.pair[WordFib_PlcfBteChpx].lcb), 0);
    ASSERT_EQ(Export_Bte_writePlcfBte(c.papxBte, c.tableStream, &c.fib.pair[WordFib_PlcfBtePapx].fc,
                                      &c.fib.pair[WordFib_PlcfBtePapx].lcb), 0);
    uint32_t chpxCount = c.fib.cpnBteChp, papxCount = c.fib.cpnBtePap;
    end();
    // The pages of the two kinds interleave, never sharing a number.
    std::vector<uint32_t> all;
    for (uint32_t p : chpxPages) {
      // Both kinds draw their numbers from one sequence, so a shared number would mean one page
      // overwriting the other.
      EXPECT_TRUE(std::find(papxPages.begin(), papxPages.end(), p) == papxPages.end());
      all.push_back(p);
    }
    all.insert(all.end(), papxPages.begin(), papxPages.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), 10u);
    EXPECT_EQ(all.size(), chpxCount + papxCount);
    EXPECT_EQ(all.back() - all.front() + 1, all.size()); // no gaps
    MSWord_Bte runs = {}, paragraphs = {};
    ASSERT_EQ(MSWord_Bte_load(info, WordFib_PlcfBteChpx, &runs), 0);
    ASSERT_EQ(MSWord_Bte_load(info, WordFib_PlcfBtePapx, &paragraphs), 0);
    EXPECT_EQ(runs.count, chpxCount);
    EXPECT_EQ(paragraphs.count, papxCount);
    B dataStream = stream("Data");
    int huge = 0, cut = 0;
    for (size_t i = 0; i < entries.size(); i++) {
      const Entry &e = entries[i];
      SCOPED_TRACE(i);
      const uint8_t *b = nullptr;
      uint32_t available = 0;
      ASSERT_EQ(MSWord_Bte_find(e.paragraph ? &paragraphs : &runs, e.start, e.paragraph, 1, &b, &available), 0);
      if (!e.paragraph) {
        B kept = keptChpx(e.list);
        cut += kept.size() != e.list.size();
        EXPECT_EQ(b != nullptr ? B(b + 1, b + 1 + b[0]) : B{}, kept);
        continue;
      }
      B got = papxAt(b, available);
      // 487 is the most a page can hold: two positions and one 13-byte entry end at 21, the record
      // starts at 22, and with its count byte it runs up to 510, before the entry count at 511.
      if (e.list.size() <= 487) {
        EXPECT_EQ(got, e.list);
        continue;
      }
      huge++;
      // In the page remain only the style index, the opcode 0x6646 and a 32-bit offset into the
      // "Data" stream, 8 bytes in all.
      ASSERT_EQ(got.size(), 8u);
      EXPECT_EQ(got[0], e.list[0]);
      EXPECT_EQ(got[2] | got[3] << 8, 0x6646);
      uint32_t at = got[4] | got[5] << 8 | got[6] << 16 | (uint32_t)got[7] << 24;
      EXPECT_EQ(at % 2, 0u);
      ASSERT_LE(at + e.list.size(), dataStream.size());
      // At that offset stands the length of the modifiers, then the modifiers. The style index
      // stayed in the page, hence the 2 taken off.
      EXPECT_EQ((uint32_t)(dataStream[at] | dataStream[at + 1] << 8), e.list.size() - 2);
      EXPECT_EQ(B(dataStream.begin() + at + 2, dataStream.begin() + at + e.list.size()), B(e.list.begin() + 2, e.list.end()));
    }
    // Makes sure that the random sizes really reached both special paths; otherwise the checks
    // above could pass without testing them.
    EXPECT_GT(huge, 0);
    EXPECT_GT(cut, 0);
    MSWord_Bte_release(&runs);
    MSWord_Bte_release(&paragraphs);
  });
}

// Checks inside the page buffers where an equal list is stored once and where it is stored again,
// and then the exact limit of a paragraph list.
TEST_F(WordExport, PagesShareEqualListsOnly) {
  run([&] {
    begin();
    c.fib.fcMac = 0x1234;
    const B a = {0x35, 0x08, 1}, b = {0x36, 0x08, 1};
    struct Case {
      const char *what;
      std::vector<B> runs;
      bool shared;
    };
    std::vector<Case> cases = {{"across an empty run", {a, {}, a}, true},
                               {"next to each other", {a, a}, true},
                               {"another list between", {a, b, a}, false}};
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      // Clearing the buffer gives each case an empty page, since the entry count in its last byte
      // becomes 0. The page number stays the same.
      memset(c.chpxBuffer, 0, sizeof c.chpxBuffer);
      uint32_t fc = 0x400;
      for (const B &r : k.runs) {
        ASSERT_EQ(MSWord_ExpMgr_FKP_addCHPX(&c, fc, fc + 4, (uint32_t)r.size(), r.data()), 0);
        fc += 4;
      }
      uint32_t n = (uint32_t)k.runs.size();
      // A page of n runs begins with n + 1 four-byte positions, followed by one offset byte for
      // each run.
      const uint8_t *rgb = c.chpxBuffer + 4 * (n + 1);
      EXPECT_EQ(c.chpxBuffer[511], n);
      // Equal offsets mean one stored list. With another list in between the first is stored anew:
      // a new list is matched against the last one stored, not against the whole page.
      EXPECT_EQ(rgb[0] == rgb[n - 1], k.shared);
      EXPECT_NE(rgb[0], 0);
      if (n == 3) {
        // Offset 0 stands for a run without modifiers and takes no room in the page.
        EXPECT_EQ(rgb[1] == 0, k.runs[1].empty());
      }
    }
    EXPECT_EQ(c.fib.pnChpFirst, 10u); // 0x1400 for an fcMac of 0x1234
    EXPECT_EQ(c.fib.cpnBteChp, 1u);
    // Paragraphs: an equal list shares, the first PAPX keeps clear of the
    // count byte.
    const B p = {0, 0, 0x03, 0x24, 1};
    for (int i = 0; i < 2; i++) ASSERT_EQ(MSWord_ExpMgr_FKP_addPAPX(&c, 0x400 + i, 0x401 + i, nullptr, 5, p.data()), 0);
    EXPECT_EQ(c.fib.pnPapFirst, 11u);
    // Two paragraphs have three positions, so the entries begin at 12. An entry is 13 bytes long,
    // which puts the second offset at bx[13].
    const uint8_t *bx = c.papxBuffer + 12;
    EXPECT_EQ(bx[0], bx[13]);
    // The 5-byte list and its count byte take 6 bytes. Starting at 504 they end before 510; the
    // next even offset, 506, would run into the count at 511.
    EXPECT_EQ(2 * bx[0], 504);
    EXPECT_EQ(c.papxBuffer[504], 3);
    // 487 bytes stay in a page, 488 go to the "Data" stream.
    std::mt19937 rng(1);
    B list = randomList(rng, 487, true);
    // randomList may fall short of its target by up to 2 bytes, so zeros bring the list to exactly
    // the limit.
    list.resize(487, 0);
    memset(c.papxBuffer, 0, sizeof c.papxBuffer);
    ASSERT_EQ(MSWord_ExpMgr_FKP_addPAPX(&c, 0x500, 0x510, nullptr, 487, list.data()), 0);
    EXPECT_EQ(c.papxBuffer[511], 1);
    // 8 bytes of positions and a 13-byte entry make 21, and the next even offset is 22.
    EXPECT_EQ(2 * c.papxBuffer[8], 22);
    list.push_back(0);
    ASSERT_EQ(MSWord_ExpMgr_FKP_addPAPX(&c, 0x510, 0x520, nullptr, 488, list.data()), 0);
    EXPECT_EQ(c.fib.cpnBtePap, 2u); // the 8 bytes did not fit beside the 487
    uint32_t at = 2 * c.papxBuffer[8];
    // The even-length form: a 0, then 4 words. The offset into "Data" is 0 because this is the
    // first list put there.
    EXPECT_EQ(B(c.papxBuffer + at, c.papxBuffer + at + 10), (B{0, 4, list[0], list[1], 0x46, 0x66, 0, 0, 0, 0}));
    end();
  });
}

// Checks the bin table's merging and growth, and section descriptors with and without properties,
// as bytes in the table stream; the sections are also read through the reader.
TEST_F(WordExport, BinTablesAndSections) {
  run([&] {
    begin();
    Export_Bte *t = nullptr;
    ASSERT_EQ(Export_Bte_create(&c, &t), 0);
    uint32_t fc = 0, lcb = 0;
    ASSERT_EQ(Export_Bte_addEntry(t, 0x400, 0x410, 10), 0);
    ASSERT_EQ(Export_Bte_addEntry(t, 0x410, 0x410, 11), 0); // empty: ignored
    ASSERT_EQ(Export_Bte_addEntry(t, 0x410, 0x420, 10), 0); // same page: merged
    for (uint32_t i = 0; i < 7; i++) ASSERT_EQ(Export_Bte_addEntry(t, 0x420 + i, 0x421 + i, 12 + i), 0);
    ASSERT_EQ(Export_Bte_writePlcfBte(t, c.tableStream, &fc, &lcb), 0);
    // Eight entries remain after merging: nine positions and eight page numbers of 4 bytes each.
    EXPECT_EQ(lcb, 4u * 9 + 4 * 8);
    Export_Bte_destroy(t);
    ASSERT_EQ(Export_Bte_create(&c, &t), 0);
    // Values other than 0 show that an empty table sets the length itself.
    uint32_t fc2 = 9, lcb2 = 9;
    ASSERT_EQ(Export_Bte_writePlcfBte(t, c.tableStream, &fc2, &lcb2), 0);
    EXPECT_EQ(lcb2, 0u);
    Export_Bte_destroy(t);
    // Two sections, the first with a SEPX.
    MSWord_ExportSED *sed = nullptr;
    ASSERT_EQ(MSWord_ExpMgr_addSED(&c, 0, 10, &sed), 0);
    Rule r;
    r.len(Edr_StyleP_Width, 8 * Inch).len(Edr_StyleP_MarginLeft, Inch / 2);
    uint8_t *sepx = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(MSWord_convertEdrPropertyToSepx(r.r, &sepx, &n, 0), 0);
    // The modifiers are freed right after this call and written to the stream later, so the
    // section has to keep its own copy.
    ASSERT_EQ(MSWord_ExpMgr_Sepx_addSepx(sed, n, sepx), 0);
    Pal_Mem_free(sepx);
    // The array of sections may move as it grows, so the first section's pointer is used before
    // these are added.
    for (int i = 0; i < 9; i++) ASSERT_EQ(MSWord_ExpMgr_addSED(&c, 10 + i, 11 + i, &sed), 0); // growth past 8
    // The extra sections were needed for the growth only. The table is cut back to two, and the
    // second is given the range that joins on to the first.
    c.sedCount = 2;
    c.seds[1].startCp = 10;
    c.seds[1].endCp = 20;
    c.fib.fcMac = 0x800;
    // The modifiers go to the stream's current position, which has to agree with fcMac for the
    // recorded offset to be right.
    ASSERT_EQ(Ole_stream_seekX(c.wordStream, 0x800, 0), 0);
    ASSERT_EQ(MSWord_ExpMgr_Sepx_writeSepxBufferToStream(&c), 0);
    EXPECT_EQ(c.seds[0].fcSepx, 0x800u);
    // All bits set means that the section has no modifiers of its own.
    EXPECT_EQ(c.seds[1].fcSepx, 0xFFFFFFFFu);
    WordFcLcb &sedPair = c.fib.pair[WordFib_PlcfSed];
    ASSERT_EQ(MSWord_ExpMgr_writePlcfsed(&c, &sedPair.fc, &sedPair.lcb), 0);
    // Three positions of 4 bytes and two descriptors of 12.
    EXPECT_EQ(sedPair.lcb, 36u);
    end();
    B table = stream("1Table");
    Bytes e;
    // 0x410 does not appear: the two entries for page 10 became one range from 0x400 to 0x420.
    e.u32(0x400).u32(0x420).u32(0x421).u32(0x422).u32(0x423).u32(0x424).u32(0x425).u32(0x426).u32(0x427);
    e.u32(10);
    for (uint32_t i = 0; i < 7; i++) e.u32(12 + i);
    EXPECT_EQ(slice(table, fc, lcb), e.b);
    Bytes sedBytes;
    sedBytes.u32(0).u32(10).u32(20).u16(4).u32(0x800).u16(0).u32(0xFFFFFFFFu).u16(4).u32(0xFFFFFFFFu).u16(0).u32(0xFFFFFFFFu);
    EXPECT_EQ(slice(table, sedPair.fc, sedPair.lcb), sedBytes.b);
    ASSERT_EQ(buildSectionProperties(info), 0);
    ASSERT_EQ(info->sectionCount, 2);
    WordSEP sep;
    initSEP(&sep);
    // Position 5 lies in the first section, which has the 8-inch width, 11520 twips, and the
    // half-inch margin.
    ASSERT_EQ(getSectionProperties(5, &sep, info), 0);
    EXPECT_EQ(sep.xaPage, 11520u);
    EXPECT_EQ(sep.dxaLeft, 720u);
  });
}


// ---- lists.

Export_Lvl *level(uint8_t nfc, int32_t start, const std::u16string &text) {
  Export_Lvl *l = nullptr;
  EXPECT_EQ(Export_Lvl_create(&l), 0);
  Export_Lvl_setNfc(l, nfc);
  Export_Lvl_setIStartAt(l, start);
  // Differs from the default of 360, so a test can tell a level made here from one that the writer
  // filled in.
  Export_Lvl_setDxaSpace(l, 100);
  const uint8_t chpx[3] = {0x35, 0x08, 1};
  EXPECT_EQ(Export_Lvl_setGrpprlChpx(l, chpx, 3), 0);
  EXPECT_EQ(Export_Lvl_setXst(l, W(text), (uint16_t)text.size()), 0);
  // The caller gets the level and hands it to a list or an override, which then owns it.
  return l;
}

// Builds two list definitions and two overrides, writes the three list tables and reads them back.
// It shows where a missing level comes from: first the source's definition with the same number,
// then the defaults.
TEST_F(WordExport, ListTables) {
  run([&] {
    begin();
    // The source document's list 77 defines levels 1 to 2.
    Export_Lst *source = nullptr;
    ASSERT_EQ(Export_Lst_create(&source), 0);
    Export_Lst_setLsid(source, 77);
    Export_Lst_setLvl(source, 1, level(0, 9, u"\u0000."));
    Export_Lst_setLvl(source, 2, level(23, 1, u"\uF0B7"));
    data.lists = (Export_Lst **)Pal_Mem_malloc(sizeof(Export_Lst *));
    data.lists[0] = source;
    data.listCount = 1;

    Export_List *w = nullptr;
    ASSERT_EQ(Export_List_create(&c, nullptr, &w), 0);
    Export_Lst *a = nullptr, *b = nullptr;
    ASSERT_EQ(Export_Lst_create(&a), 0);
    Export_List_initialiseDefaultLst(w, a);
    EXPECT_EQ(Export_Lst_getFSimpleList(a), 0);
    // Set before the list is added: this is the source's number, and it links the definition to
    // the kept list 77. Adding it gives the list a new number by position, 1 here, and the old one
    // still serves for findLstById.
    Export_Lst_setLsid(a, 77);
    Export_Lst_setLvl(a, 1, level(0, 5, u"\u0000)"));
    ASSERT_EQ(Export_List_addLst(w, a), 0);
    ASSERT_EQ(Export_Lst_create(&b), 0);
    Export_List_initialiseDefaultLst(w, b);
    Export_Lst_setLsid(b, 99);
    Export_Lst_setLvl(b, 1, level(4, 1, u"\u0000."));
    ASSERT_EQ(Export_List_addLst(w, b), 0);
    EXPECT_EQ(Export_Lst_getLsid(a), 1);
    EXPECT_EQ(Export_Lst_getLsid(b), 2);
    EXPECT_EQ(Export_List_findLstById(w, 77), a);
    EXPECT_EQ(Export_List_findLstByLsid(w, 2), b);
    EXPECT_EQ(Export_List_findLstById(w, 5), nullptr);

    // Override 1: none at any level. Override 2: a start at level 1 and a
    // whole level 2, written with all nine levels.
    Export_Lfo *plain = nullptr, *two = nullptr;
    ASSERT_EQ(Export_Lfo_create(&plain), 0);
    // Overrides refer to a definition by its new number, so both of these belong to list a.
    Export_Lfo_setLsid(plain, 1);
    ASSERT_EQ(Export_List_addLfo(w, plain), 0);
    ASSERT_EQ(Export_Lfo_create(&two), 0);
    Export_Lfo_setLsid(two, 1);
    Export_LfoLvl *start = nullptr, *whole = nullptr;
    ASSERT_EQ(Export_LfoLvl_create(&start), 0);
    Export_LfoLvl_setIStartAt(start, 1, 3);
    ASSERT_EQ(Export_Lfo_addLfoLvl(two, 1, start), 0);
    ASSERT_EQ(Export_LfoLvl_create(&whole), 0);
    Export_LfoLvl_setLvl(whole, 2, level(2, 4, u"\u0001"));
    ASSERT_EQ(Export_Lfo_addLfoLvl(two, 2, whole), 0);
    EXPECT_EQ(Export_Lfo_getClfolvl(two), 2);
    EXPECT_EQ(Export_LfoLvl_getILvl(whole), 2);
    EXPECT_TRUE(Export_LfoLvl_isfFormatting(whole));
    EXPECT_FALSE(Export_LfoLvl_isfStartAt(whole));
    Export_LfoLvl *copy = nullptr;
    // The copy has its own level: it is destroyed here while the original goes on to be written.
    ASSERT_EQ(Export_LfoLvl_copy(whole, &copy), 0);
    EXPECT_EQ(Export_Lvl_getNfc(Export_LfoLvl_getLvl(copy)), 2);
    Export_LfoLvl_destroy(copy);
    ASSERT_EQ(Export_List_addLfo(w, two), 0);
    // Overrides are counted from 1, and 0 is left to mean none.
    EXPECT_EQ(Export_List_findLfoIndex(w, two), 2);
    EXPECT_EQ(Export_List_getNoOfLfo(w), 2);
    EXPECT_EQ(Export_List_getLfoByIndex(w, 1), plain);

    uint8_t *m = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(Export_List_getSprmPIlvl(w, 3, &m, &n), 0);
    // Levels count from 1 in the writer and from 0 in the file, so level 3 is written as 2. The
    // override number in the next check is written unchanged.
    EXPECT_EQ(bytesOf(m, n), (B{0x0A, 0x26, 0x02}));
    Pal_Mem_free(m);
    ASSERT_EQ(Export_List_getSprmPIlfo(w, 5, &m, &n), 0);
    EXPECT_EQ(bytesOf(m, n), (B{0x0B, 0x46, 0x05, 0x00}));
    Pal_Mem_free(m);

    WordFcLcb &lst = c.fib.pair[WordFib_PlcfLst], &lfo = c.fib.pair[WordFib_PlfLfo],
              &names = c.fib.pair[WordFib_SttbListNames];
    ASSERT_EQ(Export_List_writeRgLst(w, c.tableStream, &lst.fc, &lst.lcb), 0);
    // A count of 2 bytes and 28 for each definition. The length does not include the levels, which
    // the reader nevertheless finds.
    EXPECT_EQ(lst.lcb, 2u + 2 * 28);
    ASSERT_EQ(Export_List_writeHpllfo(w, c.tableStream, &lfo.fc, &lfo.lcb), 0);
    // Writing has filled the second override up to nine levels, two of its own and seven taken
    // from its definition.
    EXPECT_EQ(Export_Lfo_getClfolvl(two), 9);
    ASSERT_EQ(Export_List_writeSttbListNames(w, c.tableStream, &names.fc, &names.lcb), 0);
    Export_List_destroy(w);
    end();
    B table = stream("1Table");
    // A marker of two 0xFF bytes, the count 2, no extra data and two names of length 0.
    EXPECT_EQ(slice(table, names.fc, names.lcb), (B{0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0}));
    B lfos = slice(table, lfo.fc, lfo.lcb);
    Bytes head;
    // The count, then 16 bytes per override, with the number of levels in the last 4: none for the
    // first and nine for the second.
    head.u32(2).u32(1).u32(0).u32(0).u32(0).u32(1).u32(0).u32(0).u32(9 << 0);
    EXPECT_EQ(B(lfos.begin(), lfos.begin() + 36), head.b);
    // The first override's data is this marker alone. The second's marker fills 40 to 43, so its
    // first level starts at 44 with the start value 3 and the flag 0x10.
    EXPECT_EQ(B(lfos.begin() + 36, lfos.begin() + 40), (B{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(B(lfos.begin() + 44, lfos.begin() + 52), (B{3, 0, 0, 0, 0x10, 0, 0, 0}));

    ASSERT_EQ(buildLists(info), 0);
    ASSERT_NE(info->lists, nullptr);
    const WordLists *read = info->lists;
    ASSERT_EQ(read->listCount, 2);
    const LevelListEntry &l0 = read->lists[0];
    EXPECT_EQ(l0.lsid, 1);
    ASSERT_NE(l0.levels[0], nullptr);
    EXPECT_EQ(l0.levels[0]->iStartAt, 5); // as set
    ASSERT_NE(l0.levels[1], nullptr);
    EXPECT_EQ(l0.levels[1]->nfc, 23); // from the source's list 77
    EXPECT_EQ(l0.levels[1]->textLength, 1);
    ASSERT_NE(l0.levels[2], nullptr);
    EXPECT_EQ(l0.levels[2]->iStartAt, 1); // defaults
    EXPECT_EQ(l0.levels[2]->dxaSpace, 360);
    EXPECT_EQ(read->lists[1].levels[0]->nfc, 4);
    // List 99 has no counterpart in the source, so its second level is a default one.
    EXPECT_EQ(read->lists[1].levels[1]->nfc, 0);
    ASSERT_EQ(read->lfoCount, 2);
    EXPECT_EQ(read->lfos[0].clfolvl, 0);
    EXPECT_EQ(read->lfos[1].clfolvl, 9);
    EXPECT_EQ(read->lfos[1].overrides[0].iStartAt, 3);
    ASSERT_NE(read->lfos[1].overrides[1].level, nullptr);
    EXPECT_EQ(read->lfos[1].overrides[1].level->nfc, 2);
    ASSERT_NE(read->lfos[1].overrides[4].level, nullptr);
    EXPECT_EQ(read->lfos[1].overrides[4].level->dxaSpace, 360); // a copy of the definition's level 5
  });
}

// An override with levels is written with all nine. If one of them can neither be found nor filled
// in, the writer has to return 8 instead of writing a table that the reader would misread.
TEST_F(WordExport, OverridesTheWriterCannotWriteAreRefused) {
  run([&] {
    begin();
    struct Case {
      const char *what;
      std::function<void(Export_Lfo *)> make;
    };
    std::vector<Case> cases = {
        {"no definition to fill levels from",
         [](Export_Lfo *o) {
           // There is no definition 7 in this list writer, so the eight levels besides the first
           // have no source.
           Export_Lfo_setLsid(o, 7);
           Export_LfoLvl *l = nullptr;
           Export_LfoLvl_create(&l);
           Export_LfoLvl_setIStartAt(l, 1, 2);
           Export_Lfo_addLfoLvl(o, 1, l);
         }},
        {"a whole-level override without its level", [](Export_Lfo *o) {
           // All nine levels are present, so nothing has to be filled in; the refusal comes from
           // the null levels themselves.
           for (int k = 1; k <= 9; k++) {
             Export_LfoLvl *l = nullptr;
             Export_LfoLvl_create(&l);
             Export_LfoLvl_setLvl(l, k, nullptr);
             Export_Lfo_addLfoLvl(o, k, l);
           }
         }}};
    for (const Case &k : cases) {
      SCOPED_TRACE(k.what);
      Export_List *w = nullptr;
      ASSERT_EQ(Export_List_create(&c, nullptr, &w), 0);
      Export_Lfo *o = nullptr;
      ASSERT_EQ(Export_Lfo_create(&o), 0);
      k.make(o);
      ASSERT_EQ(Export_List_addLfo(w, o), 0);
      uint32_t fc = 0, lcb = 0;
      EXPECT_EQ(Export_List_writeHpllfo(w, c.tableStream, &fc, &lcb), 8);
      Export_List_destroy(w);
    }
    Export_Lvl *l = nullptr;
    ASSERT_EQ(Export_Lvl_create(&l), 0);
    // A missing source level is reported as 16, and the target remains the caller's to destroy.
    EXPECT_EQ(Export_List_convertLvlfToLvl(nullptr, l), 16);
    Export_List_initialiseDefaultLvl(nullptr, l);
    EXPECT_EQ(Export_Lvl_getIStartAt(l), 1);
    Export_Lvl_destroy(l);
    end();
  });
}


// ---- the corpus.

std::vector<std::string> corpusDocs() {
  std::vector<std::string> out;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/doc";
  DIR *d = opendir(dir.c_str());
  // A missing directory gives an empty result, which the test turns into a skip.
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && (name.substr(name.size() - 4) == ".doc" || name.substr(name.size() - 4) == ".DOC"))
      out.push_back(name);
  }
  closedir(d);
  // readdir promises no order, so sorting makes the files run in the same order everywhere.
  std::sort(out.begin(), out.end());
  return out;
}

// The source's lists as the writer holds them: each definition, each
// override naming its definition by position.
Export_List *writerLists(MSWord_ExportContext *c, wordDocInfo *src) {
  Export_List *w = nullptr;
  EXPECT_EQ(Export_List_create(c, nullptr, &w), 0);
  const WordLists *lists = src->lists;
  // Definitions come first, because adding them in source order gives them the numbers 1, 2 and so
  // on that the overrides then use.
  for (int32_t i = 0; lists != nullptr && i < lists->listCount; i++) {
    Export_Lst *l = nullptr;
    EXPECT_EQ(MSWord_exportList(&lists->lists[i], -1, &l), 0);
    EXPECT_EQ(Export_List_addLst(w, l), 0);
  }
  for (int32_t i = 0; lists != nullptr && i < lists->lfoCount; i++) {
    const LfoEntry &from = lists->lfos[i];
    Export_Lfo *o = nullptr;
    EXPECT_EQ(Export_Lfo_create(&o), 0);
    int32_t index = -1;
    // The position plus one is the definition's new number. An override whose definition is not
    // found gets 0, and the loop below then takes none of its levels.
    Export_Lfo_setLsid(o, getListLevelIndex(from.lsid, &index, src) == 0 ? index + 1 : 0);
    for (int k = 0; k < from.clfolvl && k < 9 && index >= 0; k++) {
      const LfoLevelOverride &ov = from.overrides[k];
      Export_LfoLvl *l = nullptr;
      EXPECT_EQ(Export_LfoLvl_create(&l), 0);
      // The low four bits hold the level, counted from 0 in the file and from 1 in the writer.
      int lvl = (ov.flags & 0x0F) + 1;
      if ((ov.flags & 0x20) && ov.level != nullptr) {
        // The converter works on whole lists, so the single level is wrapped in a temporary one.
        // The result is copied because destroying the temporary list destroys its levels.
        LevelListEntry one = {};
        one.levels[0] = ov.level;
        Export_Lst *tmp = nullptr;
        EXPECT_EQ(MSWord_exportList(&one, 0, &tmp), 0);
        Export_Lvl *copy = nullptr;
        EXPECT_EQ(Export_Lvl_copy(Export_Lst_getLvl(tmp, 1), &copy), 0);
        Export_Lst_destroy(tmp);
        Export_LfoLvl_setLvl(l, lvl, copy);
      } else {
        Export_LfoLvl_setIStartAt(l, lvl, ov.iStartAt);
      }
      // If two entries name the same level, the first stays and the second is dropped.
      if (Export_Lfo_getLfoLvl(o, lvl) != nullptr) Export_LfoLvl_destroy(l);
      else EXPECT_EQ(Export_Lfo_addLfoLvl(o, lvl, l), 0);
    }
    EXPECT_EQ(Export_List_addLfo(w, o), 0);
  }
  return w;
}

// For each real document, reads its tables, writes them again through the writers, reads the
// result and compares the two. Both readers stay open during the comparison.
TEST_F(WordExport, CorpusTablesReadBackAsTheyWereRead) {
  std::vector<std::string> files = corpusDocs();
  if (files.empty()) GTEST_SKIP() << "corpus absent";
  int compared = 0;
  for (const std::string &name : files) {
    SCOPED_TRACE(name);
    // The document is put into the memory file service under its own name, beside the file "out"
    // that the writers fill.
    MemFs_files()[name].data = ReadFileBytes(std::string(KELDA_CORPUS_DIR) + "/doc/" + name);
    run([&] {
      Url *url = MemFs_url(name);
      Ole_docFile *doc = nullptr;
      int err = Ole_docFile_open(url, &doc, ctx);
      Url_destroy(url);
      if (err != 0) return;
      wordDocInfo *src = wordDocInfo_create(ctx);
      src->docFile = doc;
      err = openDocumentStreamsAndFIB(src);
      // Encrypted documents are passed over like unreadable ones, by a return without a failure.
      if (err == 0 && (src->fib.flags & WordFib_fEncrypted)) err = -1;
      if (err == 0) err = buildFontTable(src);
      if (err == 0) err = buildStyles(src);
      if (err == 0) err = buildSectionProperties(src);
      if (err == 0) err = buildLists(src);
      if (err != 0) {
        wordDocInfo_destroy(src);
        Ole_docFile_close(&doc);
        return;
      }
      // The kept data as the reader leaves it for the writer.
      releaseData();
      for (int32_t i = 0; i < src->fontCount; i++) {
        const WordFont &f = src->fonts[i];
        addFont(Narrow(f.name), (uint8_t)((f.prq & 3) | (f.fTrueType & 1) << 2 | (f.ff & 7) << 3));
        data.fonts[i].wWeight = f.wWeight;
        data.fonts[i].chs = f.chs;
        Pal_Mem_free(data.fonts[i].name);
        // Replaces the narrowed name with an exact copy of the source's 16-bit one, since
        // narrowing may lose characters.
        data.fonts[i].name = ustrdup(f.name);
      }
      for (int32_t i = 0; i < src->styleCount; i++) {
        const WordStyle &st = src->styles[i];
        keepStyle(st.name != nullptr ? Narrow(st.name) : "", st.name != nullptr ? st.sti : 4095, i, st.istdBase, 0, 0);
        if (st.name != nullptr) {
          Pal_Mem_free(data.styles[i].name);
          data.styles[i].name = ustrdup(st.name);
        }
      }
      data.istdMaxFixed = src->stshi.istdMaxFixedWhenSaved;
      // The context of the document before is released before it is overwritten. begin() then
      // creates "out" anew.
      MSWord_ExportContext_finalise(&c);
      c = {};
      begin();
      c.fib.fcMac = 0x800;
      ASSERT_EQ(MSWord_exportFontInfo(&c), 0);
      Export_Stylesheet *sheet = nullptr;
      ASSERT_EQ(Export_Stylesheet_create(&c, &sheet), 0);
      WordFcLcb &stsh = c.fib.pair[WordFib_Stshf];
      ASSERT_EQ(Export_Stylesheet_write(sheet, c.tableStream, &stsh.fc, &stsh.lcb), 0);
      Export_Stylesheet_destroy(sheet);
      // The source's section properties are kept here, because they are compared only after the
      // new file has been read.
      std::vector<WordSEP> seps;
      for (int32_t i = 0; i < src->sectionCount; i++) {
        WordSEP sep;
        initSEP(&sep);
        if (src->sections[i].sepx != nullptr) {
          EXPECT_EQ(MSWord_Sprm_applyUpxListN(&sep, nullptr, nullptr, nullptr, nullptr, WordUpx_Sepx, src->sections[i].sepx,
                                              src->sections[i].sepxLength, src),
                    0);
        }
        seps.push_back(sep);
        Edr_StyleRule *rule = nullptr;
        ASSERT_EQ(Edr_StyleRule_create(&rule), 0);
        // The properties go through a style rule and from there into modifiers, the same two steps
        // as importing a section and exporting it.
        ASSERT_EQ(MSWord_Edr_Section_createStyleRule(&sep, nullptr, rule), 0);
        uint8_t *b = nullptr;
        uint32_t n = 0;
        ASSERT_EQ(MSWord_convertEdrPropertyToSepx(rule, &b, &n, 0), 0);
        Edr_StyleRule_destroy(rule);
        MSWord_ExportSED *sed = nullptr;
        ASSERT_EQ(MSWord_ExpMgr_addSED(&c, src->sections[i].start, src->sections[i].end, &sed), 0);
        ASSERT_EQ(MSWord_ExpMgr_Sepx_addSepx(sed, n, b), 0);
        Pal_Mem_free(b);
      }
      ASSERT_EQ(Ole_stream_seekX(c.wordStream, c.fib.fcMac, 0), 0);
      ASSERT_EQ(MSWord_ExpMgr_Sepx_writeSepxBufferToStream(&c), 0);
      WordFcLcb &sed = c.fib.pair[WordFib_PlcfSed];
      ASSERT_EQ(MSWord_ExpMgr_writePlcfsed(&c, &sed.fc, &sed.lcb), 0);
      Export_List *lists = writerLists(&c, src);
      WordFcLcb &lst = c.fib.pair[WordFib_PlcfLst], &lfo = c.fib.pair[WordFib_PlfLfo];
      ASSERT_EQ(Export_List_writeRgLst(lists, c.tableStream, &lst.fc, &lst.lcb), 0);
      ASSERT_EQ(Export_List_writeHpllfo(lists, c.tableStream, &lfo.fc, &lfo.lcb), 0);
      Export_List_destroy(lists);
      // The reader of the document before is closed first, the info ahead of its file, because
      // end() stores new ones in the same members.
      wordDocInfo_destroy(info);
      info = nullptr;
      if (in != nullptr) Ole_docFile_close(&in);
      end();

      // Fonts: every name (cut to what an FFN holds) and its flags.
      ASSERT_EQ(buildFontTable(info), 0);
      ASSERT_EQ(info->fontCount, src->fontCount);
      for (int32_t i = 0; i < src->fontCount; i++) {
        std::string a = Narrow(src->fonts[i].name), b = Narrow(info->fonts[i].name);
        // The writer cuts long names, so beyond 60 letters only the beginning is compared.
        if (a.size() <= 60) EXPECT_EQ(b, a) << i;
        else EXPECT_EQ(b.substr(0, 60), a.substr(0, 60)) << i;
        EXPECT_EQ(info->fonts[i].ff, src->fonts[i].ff);
        EXPECT_EQ(info->fonts[i].wWeight, src->fonts[i].wWeight);
      }
      // Styles: names, identifiers and bases at their indexes.
      ASSERT_EQ(buildStyles(info), 0);
      // The written sheet has at least 15 slots and the source may have fewer, so the loop stops
      // at the smaller count.
      for (int32_t i = 0; i < src->styleCount && i < info->styleCount; i++) {
        EXPECT_EQ(Narrow(info->styles[i].name), Narrow(src->styles[i].name)) << i;
        if (src->styles[i].name != nullptr) {
          EXPECT_EQ(info->styles[i].sti, src->styles[i].sti) << i;
          EXPECT_EQ(info->styles[i].istdBase, src->styles[i].istdBase) << i;
        }
      }
      // Sections: page, margins, columns, page numbers.
      ASSERT_EQ(buildSectionProperties(info), 0);
      ASSERT_EQ(info->sectionCount, src->sectionCount);
      for (int32_t i = 0; i < src->sectionCount; i++) {
        WordSEP sep;
        initSEP(&sep);
        ASSERT_NE(info->sections[i].sepx, nullptr);
        EXPECT_EQ(MSWord_Sprm_applyUpxListN(&sep, nullptr, nullptr, nullptr, nullptr, WordUpx_Sepx, info->sections[i].sepx,
                                            info->sections[i].sepxLength, info),
                  0);
        const WordSEP &was = seps[i];
        for (auto field : {&WordSEP::xaPage, &WordSEP::yaPage, &WordSEP::dxaLeft, &WordSEP::dxaRight})
          if (was.*field != 0) {
            EXPECT_EQ((uint16_t)(sep.*field), (uint16_t)(was.*field)) << i;
          }
        if (was.dyaTop != 0) {
          EXPECT_EQ((int16_t)sep.dyaTop, (int16_t)was.dyaTop) << i;
        }
        // The count is stored less one, so the limit of 45 columns shows as 44.
        EXPECT_EQ(sep.ccolM1, was.ccolM1 > 44 ? 44 : was.ccolM1) << i;
        EXPECT_EQ(sep.nfcPgn, was.nfcPgn) << i;
      }
      // Lists: definitions by position, their levels, the overrides.
      ASSERT_EQ(buildLists(info), 0);
      const WordLists *a = src->lists, *b = info->lists;
      int32_t count = a != nullptr ? a->listCount : 0;
      ASSERT_EQ(b != nullptr ? b->listCount : 0, count);
      for (int32_t i = 0; i < count; i++) {
        EXPECT_EQ(b->lists[i].lsid, i + 1);
        for (int k = 0; k < 9; k++) {
          const ListLevel *x = a->lists[i].levels[k], *y = b->lists[i].levels[k];
          // The writer fills in levels that the source lacks, so there is nothing to compare them
          // with.
          if (x == nullptr) continue;
          ASSERT_NE(y, nullptr);
          EXPECT_EQ(y->nfc, x->nfc);
          EXPECT_EQ(y->iStartAt, x->iStartAt);
          EXPECT_EQ(y->textLength, x->textLength);
          EXPECT_EQ(y->dxaIndent, x->dxaIndent);
        }
      }
      ASSERT_EQ(b != nullptr ? b->lfoCount : 0, a != nullptr ? a->lfoCount : 0);
      // The writer expands an override with levels to all nine, so only having none or some can be
      // compared.
      for (int32_t i = 0; a != nullptr && i < a->lfoCount; i++) EXPECT_EQ(b->lfos[i].clfolvl == 0, a->lfos[i].clfolvl == 0);
      wordDocInfo_destroy(src);
      Ole_docFile_close(&doc);
      compared++;
    });
  }
  // Unreadable files return early without a failure, so this makes sure that enough documents were
  // really compared.
  EXPECT_GT(compared, 10);
}


// ---- the limits of one-byte lengths.

TEST_F(WordExport, OverlongListsAreCutToWhatReadsBack) {
  run([&] {
    begin();
    // 100 tabs: 64 written, and the paragraph handler takes them all.
    std::vector<Edr_Style_Tabstop> stops;
    for (int i = 0; i < 100; i++) stops.push_back({(i + 1) * Inch / 8, 0, {}});
    Rule r;
    r.tabs(stops);
    B tabs = modifiers(nullptr, r, {0xC60D});
    // Two bytes of opcode, one of length, the two counts, and 3 bytes per stop, 2 for its position
    // and 1 for its kind.
    ASSERT_EQ(tabs.size(), 2u + 1 + 2 + 3 * 64);
    // 194 fits in the length byte. All 100 stops would need 302.
    EXPECT_EQ(tabs[2], 3 * 64 + 2);
    WordPAP pap;
    initPAP(&pap);
    int handled = 0;
    struct Walk {
      WordPAP *pap;
      int *handled;
    } walk = {&pap, &handled};
    MSWord_Sprm_traverseSprmInfo(
        tabs.data(), (int32_t)tabs.size(), Word_Ident8,
        [](SprmInfo *s, int *, void *context) -> int {
          Walk *w = (Walk *)context;
          if (MSWord_Sprm_ParagraphSprmPAP(s, w->pap, nullptr, nullptr) == 0) (*w->handled)++;
          return 0;
        },
        &walk);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(pap.itbdMac, 64);
    // The last stop kept is the 64th: an eighth of an inch is 180 twips, so it lies at 11520.
    EXPECT_EQ(pap.rgdxaTab[63], 64 * 180);
    // A 300-byte run list keeps its first 255 bytes of whole modifiers.
    B chpx;
    for (int i = 0; i < 50; i++) chpx.insert(chpx.end(), {0x70, 0x68, (uint8_t)i, 2, 3, 4});
    c.fib.fcMac = 0x600;
    ASSERT_EQ(MSWord_ExpMgr_FKP_addCHPX(&c, 0x400, 0x410, (uint32_t)chpx.size(), chpx.data()), 0);
    ASSERT_EQ(Export_Bte_create(&c, &c.chpxBte), 0);
    // The run has to be entered with the page that took it, or the lookup by position would not
    // find it.
    ASSERT_EQ(Export_Bte_addEntry(c.chpxBte, 0x400, 0x410, c.chpxPage), 0);
    ASSERT_EQ(MSWord_ExpMgr_FKP_writeChpxBufferToStream(&c), 0);
    WordFcLcb &pair = c.fib.pair[WordFib_PlcfBteChpx];
    ASSERT_EQ(Export_Bte_writePlcfBte(c.chpxBte, c.tableStream, &pair.fc, &pair.lcb), 0);
    end();
    MSWord_Bte runs = {};
    ASSERT_EQ(MSWord_Bte_load(info, WordFib_PlcfBteChpx, &runs), 0);
    const uint8_t *b = nullptr;
    uint32_t available = 0;
    ASSERT_EQ(MSWord_Bte_find(&runs, 0x408, 0, 1, &b, &available), 0);
    ASSERT_NE(b, nullptr);
    // 42 modifiers of 6 bytes are 252; a 43rd would end at 258.
    EXPECT_EQ(b[0], 252);
    EXPECT_EQ(B(b + 1, b + 253), B(chpx.begin(), chpx.begin() + 252));
    WordCHP chp;
    initCHP(&chp);
    // The cut list has to parse as a whole: the reader's own function applies it without an error.
    EXPECT_EQ(MSWord_Sprm_applyUpxListN(nullptr, nullptr, &chp, nullptr, nullptr, WordUpx_Chpx, b, available, info), 0);
    MSWord_Bte_release(&runs);
  });
}

} // namespace
