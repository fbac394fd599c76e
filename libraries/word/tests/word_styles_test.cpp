// Style sheets, font tables and sections read from test documents.
#include <algorithm>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_records.h"

namespace {

// Builds Word style sheets, font tables, section tables and modifier lists byte by byte and checks
// what the reader makes of them. The helpers return plain byte vectors that nest: UPXs go into an
// STD, STDs into a sheet, FFNs into a font table. The fixtures place them in a stream, point a FIB
// pair at them and open the result; the build functions then fill info, which the tests read.
// openTables builds fonts before styles because the header's font index is checked against the
// font count.
struct Upx {
  std::vector<uint8_t> bytes;
};

// A Word 97 STD (with its cbStd word): base of 10 bytes, name, UPXs.
std::vector<uint8_t> std97(int sti, int sgc, int base, const char *name, const std::vector<Upx> &upxs, int next = 0) {
  Bytes b;
  // sgc and base share a word, as do the UPX count and next, with the first of each pair in the
  // low 4 bits. sgc 1 with no base, 4095, packs as 1 | 0xFFF0 = 0xFFF1.
  b.u16((uint32_t)sti).u16((uint32_t)(sgc | base << 4)).u16((uint32_t)(upxs.size() | next << 4)).u16(0).u16(0);
  size_t n = strlen(name);
  b.u16((uint32_t)n);
  for (size_t i = 0; i < n; i++) b.u16((uint8_t)name[i]);
  b.u16(0);
  for (const Upx &u : upxs) {
    // Each UPX starts at an even offset counted from the byte after cbStd, so the pad goes in
    // before its length word.
    if (b.size() & 1) b.u8(0);
    b.u16((uint32_t)u.bytes.size()).raw(u.bytes);
  }
  Bytes out;
  out.u16((uint32_t)b.size()).raw(b.b);
  return out.b;
}

// A style sheet: cbStshi, STSHI, STDs.
std::vector<uint8_t> stsh(const std::vector<std::vector<uint8_t>> &stds, uint32_t cbStshi = 18,
                          uint32_t ftcAsci = 0, int cstd = -1) {
  Bytes b;
  b.u16(cbStshi).u16(cstd < 0 ? (uint32_t)stds.size() : (uint32_t)cstd).u16(10).u16(1).u16(100).u16(15).u16(0);
  b.u16(ftcAsci);
  // The seven words above fill 14 bytes, so a cbStshi of 18 adds ftcFE and ftcOther, and 20 adds
  // ftcBi too. A value below 14 adds nothing and leaves the header declaring less than it holds.
  for (uint32_t at = 14; at < cbStshi; at += 2) b.u16(7);
  for (const auto &s : stds) b.raw(s);
  return b.b;
}

// A Word 97 FFN with a name field of 16-bit units.
std::vector<uint8_t> ffn97(const std::vector<uint16_t> &field, int ixchSzAlt = 0) {
  Bytes b;
  b.u8(0).u8(0x04 | 2).u16(400).u8(0).u8((uint32_t)ixchSzAlt).zeros(10).zeros(24);
  for (uint16_t u : field) b.u16(u);
  // The length byte leaves itself out and can only be set once the name is in: "Arial|" makes 40 +
  // 12 = 52 bytes and stores 51. An FFN above 256 bytes would wrap it.
  b.b[0] = (uint8_t)(b.size() - 1);
  return b.b;
}

std::vector<uint16_t> units(const std::string &s) {
  std::vector<uint16_t> u;
  for (char c : s) u.push_back(c == '|' ? 0 : (uint8_t)c);
  return u;
}

std::vector<uint8_t> fontTable(const std::vector<std::vector<uint8_t>> &ffns, int count = -1) {
  Bytes b;
  b.u16(count < 0 ? (uint32_t)ffns.size() : (uint32_t)count).u16(0);
  for (const auto &f : ffns) b.raw(f);
  return b.b;
}

class WordStyles : public WordDocTest {
protected:
  // Returns the first error of opening, fonts or styles and skips the steps after it. An empty
  // vector gives its FIB pair a length of 0, which is how a test leaves a table out.
  int openTables(const std::vector<uint8_t> &styles, const std::vector<uint8_t> &fonts = {}) {
    DocStreams s;
    s.word = Fib8();
    s.table = {0, 0, 0, 0};
    Fib8Pair(s.word, WordFib_SttbfFfn, 4, (uint32_t)fonts.size());
    s.table.insert(s.table.end(), fonts.begin(), fonts.end());
    Fib8Pair(s.word, WordFib_Stshf, (uint32_t)s.table.size(), (uint32_t)styles.size());
    s.table.insert(s.table.end(), styles.begin(), styles.end());
    int err = open(s);
    if (err == 0) err = buildFontTable(info);
    if (err == 0) err = buildStyles(info);
    return err;
  }
};

TEST_F(WordStyles, BasesNamesAndDefaults) {
  std::vector<uint8_t> sheet = stsh({
      std97(0, 1, 4095, "Normal", {{Cat({{0, 0}, Sprm(0x2403, {1})})}, {Sprm(0x4A43, {24, 0})}}),
      std97(65, 2, 4095, "Default Paragraph Font", {{}}),
      {0, 0}, // empty slot
      std97(1, 1, 0, "Heading", {{Cat({{3, 0}, Sprm(0x2405, {1})})}, {Sprm(0x0835, {1})}}),
      std97(2, 1, 4, "Self", {{{4, 0}}, {}}),
      std97(3, 1, 6, "Ping", {{{5, 0}}, {Sprm(0x2A48, {1})}}),
      std97(4, 1, 5, "Pong", {{{6, 0}}, {Sprm(0x2A3E, {2})}}),
      std97(5, 2, 1, "Emphasis", {{Sprm(0x0836, {1})}}),
      std97(6, 1, 4000, "Far base", {{{8, 0}}, {}}),
  });
  ASSERT_EQ(openTables(sheet), 0);
  ASSERT_EQ(info->styleCount, 9);
  EXPECT_EQ(info->defaultParaStyle, 0);
  EXPECT_EQ(info->defaultCharStyle, 1);
  const WordStyle *st = info->styles;
  EXPECT_EQ(Narrow(st[0].name), "Normal");
  EXPECT_EQ(st[0].pap.jc, 1);
  EXPECT_EQ(st[0].chp.hps, 24);
  EXPECT_EQ(st[0].chp.istdPara, 0);
  EXPECT_FALSE(st[2].built);
  EXPECT_EQ(st[3].pap.jc, 1);   // from its base
  EXPECT_EQ(st[3].pap.fKeep, 1);
  EXPECT_EQ(st[3].chp.hps, 24);
  EXPECT_EQ(st[3].chp.fBold, 1);
  EXPECT_EQ(st[3].pap.istd, 3);
  EXPECT_TRUE(st[4].built);     // based on itself: from defaults
  EXPECT_EQ(st[4].pap.jc, 0);
  EXPECT_TRUE(st[5].built && st[6].built);
  // Mutual bases: the one built second starts from defaults, the first
  // from it.
  EXPECT_EQ(st[5].chp.kul, 2);
  // Ping is built first and goes to its base Pong, which finds Ping in progress and starts from
  // defaults with kul 2. Ping then starts from Pong and adds iss 1, so Pong has no iss.
  EXPECT_EQ(st[5].chp.iss, 1);
  EXPECT_EQ(st[6].chp.iss, 0);
  EXPECT_EQ(st[7].chp.fItalic, 1);
  EXPECT_EQ(st[7].chp.istd, 7);
  EXPECT_TRUE(st[8].built);
  for (int i = 0; i < info->styleCount; i++) EXPECT_FALSE(st[i].inProgress) << i;
  // A character style rebuilt onto a run.
  WordCHP c;
  initCHP(&c);
  ASSERT_EQ(rebuildStyle(7, &c, info), 0);
  EXPECT_EQ(c.fItalic, 1);
  EXPECT_EQ(rebuildStyle(2, &c, info), 0);   // empty slot
  EXPECT_EQ(rebuildStyle(900, &c, info), 0); // not there
  uint32_t position = 0;
  // Nine styles make 8 the last index. findStyle reports a bad index and an empty slot as errors,
  // while rebuildStyle above returns 0 for both kinds.
  EXPECT_EQ(findStyle(9, &position, info->stsh, info->stshLength, info), Word_Err_BadStyleIndex);
  EXPECT_EQ(findStyle(2, &position, info->stsh, info->stshLength, info), Word_Err_EmptyStyle);
}

TEST_F(WordStyles, HeaderVariantsAndEmptySheets) {
  std::vector<uint8_t> one = std97(0, 1, 4095, "N", {{{0, 0}}, {}});
  ASSERT_EQ(openTables(stsh({one}, 14, 0)), 0);
  EXPECT_EQ(info->stshi.ftcFE, 0);
  EXPECT_EQ(info->stshi.ftcOther, 0);
  ASSERT_EQ(openTables(stsh({one}, 20, 0)), 0);
  EXPECT_EQ(info->stshi.ftcFE, 7);
  EXPECT_EQ(info->stshi.ftcBi, 7);
  // ftcAsci not below the font count becomes 0.
  ASSERT_EQ(openTables(stsh({one}, 18, 1), fontTable({ffn97(units("Arial|"))})), 0);
  EXPECT_EQ(info->stshi.ftcAsci, 0);
  // cstd 0, and no style sheet at all: one default style.
  for (const std::vector<uint8_t> &sheet : {stsh({}, 18), std::vector<uint8_t>{}}) {
    ASSERT_EQ(openTables(sheet), 0);
    ASSERT_EQ(info->styleCount, 1);
    EXPECT_TRUE(info->styles[0].built);
    EXPECT_EQ(info->styles[0].pap.istd, 0);
    // Index 5 does not exist in a sheet with one style, yet the lookup still has to give a style.
    EXPECT_NE(MSWord_paraStyle(info, 5), nullptr);
  }
  struct Case {
    std::vector<uint8_t> sheet;
    int err;
  } cases[] = {
      {stsh({one}, 12), Word_Err_ShortStshi},
      {std::vector<uint8_t>{18, 0, 1, 0}, Word_Err_ShortStyleSheet},
      {{5}, Word_Err_ShortStshi},
  };
  for (const Case &c : cases) EXPECT_EQ(openTables(c.sheet), c.err);
  // A name longer than its STD.
  std::vector<uint8_t> longName = one;
  // Two bytes of cbStd and ten of base come before the name length, so a one-letter name now
  // claims 200 characters.
  longName[2 + 10] = 200;
  EXPECT_EQ(openTables(stsh({longName})), Word_Err_NotFound);
}

TEST_F(WordStyles, HostileStdsStayInsideTheirBytes) {
  std::vector<uint8_t> good = std97(0, 1, 4095, "N", {{Cat({{0, 0}, Sprm(0x2403, {2})})}, {}});
  // cupx says 3 UPXs, there are 2; a UPX length running past the STD.
  std::vector<uint8_t> moreUpx = good;
  moreUpx[2 + 4] = 3;
  std::vector<uint8_t> longUpx = std97(0, 2, 4095, "C", {{Sprm(0x0835, {1})}});
  // The STD ends with the 2-byte cbUPX and a 3-byte modifier, so the low byte of cbUPX is fifth
  // from the end.
  longUpx[longUpx.size() - 5] = 0xF0; // its cbUPX
  // An STD length past the sheet.
  std::vector<uint8_t> cut = good;
  cut[0] = 0xFF;
  // Damage of this kind is not fatal: the sheet still opens and style 0 gets built. The last sheet
  // promises 40 styles and holds one.
  for (const auto &sheet : {stsh({moreUpx}), stsh({longUpx}), stsh({good, cut}), stsh({good}, 18, 0, 40)}) {
    ASSERT_EQ(openTables(sheet), 0);
    EXPECT_TRUE(info->styles[0].built);
  }
  // A base chain longer than the depth bound builds without recursing
  // through all of it.
  std::vector<std::vector<uint8_t>> chain;
  // Each style is based on the next, so building style 0 asks for 1, 2 and so on before their
  // bases are ready; the last names 4095 and ends the chain. The index inside the UPX keeps just
  // its low byte, so style 256 carries 0.
  for (int i = 0; i < 300; i++) chain.push_back(std97(10, 1, i + 1 < 300 ? i + 1 : 4095, "s", {{{(uint8_t)i, 0}}, {}}));
  ASSERT_EQ(openTables(stsh(chain)), 0);
  for (int i = 0; i < 300; i++) EXPECT_TRUE(info->styles[i].built) << i;
  // Character styles each naming the one before with sprmCIstd: rebuilding
  // them nests a bounded depth, not the length of the chain.
  std::vector<std::vector<uint8_t>> named;
  // The operand is the previous index, low byte first: style 2999 names 2998, stored as 0xB6,
  // 0x0B. Style 0 has nothing before it and names itself.
  for (int i = 0; i < 3000; i++)
    named.push_back(std97(10, 2, 4095, "c", {{Sprm(0x4A30, {(uint8_t)(i ? i - 1 : 0), (uint8_t)((i ? i - 1 : 0) >> 8)})}}));
  ASSERT_EQ(openTables(stsh(named)), 0);
  EXPECT_TRUE(info->styles[2999].built);
  // The nesting count has to come back to 0, or later builds would start with part of the depth
  // used up.
  EXPECT_EQ(info->styleDepth, 0);
}

TEST_F(WordStyles, FontNames) {
  // ixchSzAlt counts units from the start of the name field: Helv begins at unit 6 of the first
  // font, and x at unit 11 of the fourth, after a NUL, nine letters and another NUL.
  std::vector<uint8_t> fonts =
      fontTable({ffn97(units("Arial|Helv|"), 6), ffn97(units("||||")), ffn97(units("Symbol|")),
                 ffn97(units("|Wingdings|x|"), 11), ffn97(units("Symbol|"))});
  ASSERT_EQ(openTables({}, fonts), 0);
  ASSERT_EQ(info->fontCount, 5);
  EXPECT_EQ(Narrow(info->fonts[0].name), "Arial,Helv");
  EXPECT_EQ(info->fonts[0].wWeight, 400);
  EXPECT_EQ(info->fonts[0].fTrueType, 1);
  EXPECT_EQ(info->fonts[0].prq, 2);
  EXPECT_EQ(Narrow(info->fonts[1].name), "Times");
  EXPECT_EQ(Narrow(info->fonts[3].name), "Wingdings,x"); // the leading NUL moved the alternative
  // Fonts 2 and 4 are both called Symbol, and the later one is kept.
  EXPECT_EQ(info->symbolFont, 4);
  // Font 3 reads as Wingdings,x with its alternative, and that does not count as the Wingdings
  // font.
  EXPECT_EQ(info->wingdingsFont, -1);
  EXPECT_EQ(MSWord_font(info, 4), &info->fonts[4]);
  EXPECT_EQ(MSWord_font(info, 5), nullptr);
  EXPECT_EQ(MSWord_font(info, -1), nullptr);
}

TEST_F(WordStyles, MalformedFontTables) {
  std::vector<uint8_t> good = ffn97(units("Arial|"));
  std::vector<uint8_t> zerosThenFont = fontTable({{0, 0, 0}, good}, 1);
  // A second font is promised but only zeros follow, so skipping them has to stop at the table's
  // end. The good font before them is not counted either.
  std::vector<uint8_t> zerosToTheEnd = fontTable({good, std::vector<uint8_t>(60, 0)}, 2);
  std::vector<uint8_t> tooSmall = good;
  // 30 is below the 39 that the fixed part alone needs, while the 200 below runs past the 51 bytes
  // that are there.
  tooSmall[0] = 30;
  std::vector<uint8_t> tooLong = good;
  tooLong[0] = 200;
  // In the extended count row 0xFFFF stands in the usual count's place and the next word, 1, gives
  // the number of fonts.
  struct Case {
    const char *what;
    std::vector<uint8_t> table;
    int err;
    int fonts;
  } cases[] = {
      {"zeros before a font", zerosThenFont, 0, 1},
      {"zeros to the end", zerosToTheEnd, Word_Err_BadFontTable, 0},
      {"count beyond the bytes", fontTable({good}, 3), Word_Err_BadFontTable, 0},
      {"cbFfnM1 too small", fontTable({tooSmall}), Word_Err_BadFontTable, 0},
      {"cbFfnM1 past the table", fontTable({tooLong}), Word_Err_BadFontTable, 0},
      {"extended count", Cat({{0xFF, 0xFF, 1, 0, 0, 0}, good}), 0, 1},
      {"one byte", {1}, Word_Err_BadFontTable, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    DocStreams s;
    s.word = Fib8();
    s.table = c.table;
    Fib8Pair(s.word, WordFib_SttbfFfn, 0, (uint32_t)c.table.size());
    ASSERT_EQ(open(s), 0);
    EXPECT_EQ(buildFontTable(info), c.err);
    EXPECT_EQ(info->fontCount, c.fonts);
  }
}

TEST_F(WordStyles, Word6FontsFillTheTable) {
  // Word 6: a total, then FFNs of 8-bit names.
  Bytes ok;
  // The FFN is 10 bytes and its length byte says 9: six fixed bytes and a four-byte name. The
  // total in front stays 0 and the table is still expected to read.
  ok.u16(0).u8(9).u8(0).u16(700).u8(0).u8(0).raw({'C', 0xE9, 'o', 0});
  Bytes gap = ok;
  gap.u8(0); // a byte the FFNs do not account for
  for (auto [table, err] : {std::pair{ok.b, 0}, {gap.b, (int)Word_Err_BadFontTable}}) {
    DocStreams s;
    s.word = Fib6();
    s.word.insert(s.word.end(), table.begin(), table.end());
    // The table sits in the WordDocument stream behind the FIB, so offset 1024 is right only while
    // Fib6() returns 1024 bytes.
    Fib6Pair(s.word, WordFib_SttbfFfn, 1024, (uint32_t)table.size());
    s.tableName = nullptr;
    ASSERT_EQ(open(s), 0);
    EXPECT_EQ(buildFontTable(info), err);
    if (err == 0) {
      ASSERT_EQ(info->fontCount, 1);
      EXPECT_EQ(info->fonts[0].name[1], 0xE9);
      EXPECT_EQ(info->fonts[0].wWeight, 700);
    }
  }
}

// ---- sections.

class WordSections : public WordDocTest {
protected:
  // A document of ccpText 100 with a section table in 1Table and SEPXs in
  // WordDocument at 0x500.
  DocStreams doc(const std::vector<uint8_t> &plcfsed, const std::vector<uint8_t> &sepx) {
    DocStreams s;
    s.word = Fib8();
    Put32(s.word, 76, 100);
    // Padding the FIB to 0x500 makes the SEPX land where the section entries point. A FIB longer
    // than that would be cut short here.
    s.word.resize(0x500);
    s.word.insert(s.word.end(), sepx.begin(), sepx.end());
    s.table = {0, 0};
    s.table.insert(s.table.end(), plcfsed.begin(), plcfsed.end());
    Fib8Pair(s.word, WordFib_PlcfSed, 2, (uint32_t)plcfsed.size());
    return s;
  }
};

// n sections need n + 1 positions of 4 bytes and n entries of 12, 16n + 4 in all, so one section
// takes 20 bytes. An fcSepx of 0xFFFFFFFF stands for a section with no SEPX.
std::vector<uint8_t> sed(const std::vector<int32_t> &cps, const std::vector<uint32_t> &fcSepx) {
  Bytes b;
  for (int32_t cp : cps) b.u32((uint32_t)cp);
  for (uint32_t fc : fcSepx) b.u16(0).u32(fc).u16(0).u32(0);
  return b.b;
}

TEST_F(WordSections, TableLengthsAndSepx) {
  std::vector<uint8_t> sepx = Cat({{8, 0}, Sprm(0x3009, {0}), Sprm(0xF203, {50, 0x10, 0})});
  ASSERT_EQ(open(doc(sed({0, 100}, {0x500}), sepx)), 0);
  ASSERT_EQ(buildSectionProperties(info), 0);
  ASSERT_EQ(info->sectionCount, 1);
  WordSEP sep;
  initSEP(&sep);
  ASSERT_EQ(getSectionProperties(50, &sep, info), 0);
  EXPECT_EQ(sep.bkc, 0);
  EXPECT_EQ(sep.rgdxaColumnWidthSpacing[0], 0u); // column 50 is ignored
  EXPECT_EQ(getSectionProperties(100, &sep, info), Word_Err_NotFound);
  // 22 bytes: not 16n + 4.
  ASSERT_EQ(open(doc(std::vector<uint8_t>(22, 0), {})), 0);
  EXPECT_EQ(buildSectionProperties(info), Word_Err_BadSectionTable);
  // No table: one section over the main text.
  ASSERT_EQ(open(doc({}, {})), 0);
  ASSERT_EQ(buildSectionProperties(info), 0);
  int32_t start = -1, end = -1;
  ASSERT_EQ(getSectionBoundsCp(99, &start, &end, info), 0);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 100);
  initSEP(&sep);
  ASSERT_EQ(getSectionProperties(0, &sep, info), 0);
  EXPECT_EQ(sep.bkc, 2);
  // A SEPX outside the stream, and one whose length runs past it.
  ASSERT_EQ(open(doc(sed({0, 100}, {0x9000}), {})), 0);
  EXPECT_EQ(buildSectionProperties(info), Ole_Err_EndOfStream);
  ASSERT_EQ(open(doc(sed({0, 100}, {0x500}), {0xFF, 0x7F, 1})), 0);
  EXPECT_EQ(buildSectionProperties(info), Ole_Err_EndOfStream);
}

TEST_F(WordSections, MarksAndBounds) {
  ASSERT_EQ(open(doc(sed({0, 40, 100}, {0xFFFFFFFF, 0xFFFFFFFF}), {})), 0);
  ASSERT_EQ(buildSectionProperties(info), 0);
  // The flags fit a test of whether cp + 1 starts a section: 39 leads to 40 and -1 to 0, but 99
  // leads to 100, which is just the end of the last section.
  for (auto [cp, mark] : {std::pair{-1, 1}, {0, 0}, {39, 1}, {40, 0}, {99, 0}}) {
    int flag = -1;
    EXPECT_EQ(isSectionMarkCp(cp, &flag, info), 0);
    EXPECT_EQ(flag, mark) << cp;
  }
  int32_t start = 0, end = 0;
  ASSERT_EQ(getSectionBoundsCp(40, &start, &end, info), 0);
  EXPECT_EQ(start, 40);
  EXPECT_EQ(getSectionBoundsCp(100, nullptr, nullptr, info), Word_Err_NotFound);
}

TEST_F(WordSections, ComplexFilesApplyThePieceModifier) {
  // One section 0-100; one piece with a PRM: bit 0 set names entry 0,
  // whose list breaks the section on an odd page.
  for (auto [prm, bkc] : {std::pair{(uint16_t)1, 4}, {(uint16_t)(0x3009 >> 0 & 0), 2}, {(uint16_t)(9 << 1 | 3 << 8), 2},
                          {(uint16_t)(5 << 1 | 1), 2}}) {
    // Only PRM 1 reaches the list. PRM 0 does nothing, 0x312 has bit 0 clear and so carries a code
    // and value of its own, and 11 names entry 5, which does not exist; these leave bkc at 2.
    DocStreams s = doc(sed({0, 100}, {0xFFFFFFFF}), {});
    Put16(s.word, 10, 0x0204); // complex
    Bytes clx;
    clx.u8(1).u16(3).raw(Sprm(0x3009, {4})).u8(2).u32(16).u32(0).u32(100).u16(0).u32(0x400).u16(prm);
    Fib8Pair(s.word, WordFib_Clx, (uint32_t)s.table.size(), (uint32_t)clx.size());
    s.table.insert(s.table.end(), clx.b.begin(), clx.b.end());
    ASSERT_EQ(open(s), 0);
    ASSERT_EQ(buildSectionProperties(info), 0);
    // The piece table has to be built before the lookup, as the PRM belongs to the piece holding
    // the position.
    ASSERT_EQ(buildPieceTable(info), 0);
    WordSEP sep;
    initSEP(&sep);
    ASSERT_EQ(getSectionProperties(10, &sep, info), 0);
    EXPECT_EQ(sep.bkc, bkc) << prm;
  }
}

TEST_F(WordSections, SectionModifiers) {
  bare(Word_Ident6);
  WordSEP sep;
  initSEP(&sep);
  // Word 6 codes 136 (column width), 142 (bkc), 164 (xaPage), 131 (cnsPgn).
  std::vector<uint8_t> l = {13, 0, 136, 2, 0x20, 0x03, 142, 3, 164, 0x10, 0x27, 131, 5, 200, 1};
  ASSERT_EQ(MSWord_Sprm_applyUpxListN(&sep, nullptr, nullptr, nullptr, nullptr, WordUpx_Sepx, l.data(),
                                      (uint32_t)l.size(), info),
            0);
  EXPECT_EQ(sep.rgdxaColumnWidthSpacing[4], 800u);
  EXPECT_EQ(sep.bkc, 3);
  EXPECT_EQ(sep.xaPage, 10000u);
  EXPECT_EQ(sep.cnsPgn, 5);
  bare(Word_Ident8);
  initSEP(&sep);
  std::vector<uint8_t> olst(212, 0);
  olst[0] = 4;
  olst[144] = 1;
  olst[148] = 'A';
  std::vector<uint8_t> g = Cat({Sprm(0xB021, {0xFF, 0xFF}), Sprm(0x702B, {8, 3, 6, 2}), Sprm(0xD202, Cat({{212}, olst})),
                                Sprm(0xD227, {6, 1, 2, 3, 4, 5, 6})});
  std::vector<uint8_t> list = Cat({{(uint8_t)g.size(), (uint8_t)(g.size() >> 8)}, g});
  // The call ends with an error but undoes nothing: the values set before it are still in sep.
  EXPECT_EQ(MSWord_Sprm_applyUpxListN(&sep, nullptr, nullptr, nullptr, nullptr, WordUpx_PrmSection, list.data(),
                                      (uint32_t)list.size(), info),
            Word_Err_SprmShort);
  EXPECT_EQ(sep.dxaLeft, 0xFFFFu);
  EXPECT_EQ(sep.brcTop.brcType, 3);
  // A point is 65536 / 72 = 910 after rounding down, so 2 points give 1820.
  EXPECT_EQ(sep.brcTop.space, 2 * 910);
  EXPECT_EQ(sep.olstAnm[0].nfc, 4);
  EXPECT_EQ(sep.fRestartHdr, 1);
  EXPECT_EQ(sep.olstText[0], 'A');
}

} // namespace

namespace {

// A Word 6 STD (with its cbStd word): base of 8 bytes, 8-bit name, UPXs.
std::vector<uint8_t> std6(int sti, int sgc, int base, const char *name, const std::vector<Upx> &upxs, int next = 0) {
  Bytes b;
  b.u16((uint32_t)sti).u16((uint32_t)(sgc | base << 4)).u16((uint32_t)(upxs.size() | next << 4)).u16(0);
  size_t n = strlen(name);
  b.u8((uint32_t)n);
  for (size_t i = 0; i < n; i++) b.u8((uint8_t)name[i]);
  b.u8(0);
  for (const Upx &u : upxs) {
    if (b.size() & 1) b.u8(0);
    b.u16((uint32_t)u.bytes.size()).raw(u.bytes);
  }
  Bytes out;
  out.u16((uint32_t)b.size()).raw(b.b);
  return out.b;
}

} // namespace

// A Word 6/95 style's lists are kept as Word 97 modifiers that read as the
// Word 6 ones did: borders of both 2-byte forms, auto-numbering, tabs, the
// font, language, symbol and a toggle; a modifier the reader does not apply
// (no hyphenation) keeps its Word 97 form.
TEST_F(WordStyles, Word6StyleListsAreKeptAsTheWord97ModifiersTheyReadAs) {
  std::vector<uint8_t> anld = {0, 1, 1, 0, 0, 0, 0, 0, 24, 0, 1, 0, 0x68, 0x01, 0, 0, 0, 0, 0, 0, '(', ')'};
  anld.resize(52, 0);
  // In the paragraph list, codes 12 and 15 carry a length byte before their operand. The tab's 5
  // bytes are 0 tabs removed, 1 added, position 0x02D0 = 720 and a descriptor.
  std::vector<uint8_t> papx = Cat({{0, 0},                       // the style index
                                   {38, 0x49, 0x10},             // top border, the Word 6 form
                                   {31, 0x40, 0x06},             // left border, the older form
                                   {8, 1},                       // keep with the next
                                   {44, 1},                      // no hyphenation
                                   Cat({{12, 52}, anld}),        // auto-numbering
                                   {15, 5, 0, 1, 0xD0, 0x02, 0}}), // a tab at 720
                       chpx = {93, 3, 0, 97, 0x19, 0x04, 74, 3, 2, 0, 0x41, 85, 1};
  std::vector<uint8_t> sheet;
  Bytes head;
  head.u16(14).u16(1).u16(8).u16(0).u16(0).u16(0).u16(0).u16(0);
  sheet = Cat({head.b, std6(0, 1, 4095, "Normal", {{papx}, {chpx}})});
  DocStreams s;
  s.word = Fib6();
  // The offset is the stream's size before the sheet is added, so this must come before the
  // insert.
  Fib6Pair(s.word, WordFib_Stshf, (uint32_t)s.word.size(), (uint32_t)sheet.size());
  s.word.insert(s.word.end(), sheet.begin(), sheet.end());
  s.tableName = nullptr;
  ASSERT_EQ(open(s), 0);
  ASSERT_EQ(buildStyles(info), 0);
  const WordPAP read6 = info->styles[0].pap;
  const WordCHP chp6 = info->styles[0].chp;
  EXPECT_EQ(read6.brcTop.brcType, 1);
  EXPECT_NE(read6.brcLeft.width, 0);
  EXPECT_EQ(read6.anld.rgxch[1], u')');
  EXPECT_EQ(chp6.ftcAscii, 3);
  Export_PrivDataStyle kept = {};
  ASSERT_EQ(MSWord_keepStyleUpx(info, 0, &kept), 0);
  ASSERT_TRUE(kept.upxKept);
  ASSERT_EQ(kept.upxCount, 2);
  // The lists read as Word 97 ones.
  std::vector<uint8_t> lists(kept.upx, kept.upx + kept.upxLength);
  // The caller owns kept.upx, so it is copied into lists first and then freed.
  Pal_Mem_free(kept.upx);
  bare(Word_Ident8);
  // Each kept list begins with its own 16-bit length, so the first ends at that length plus 2 and
  // the character list starts right there.
  uint32_t first = (uint32_t)(lists[0] | lists[1] << 8) + 2;
  ASSERT_LT(first, lists.size());
  WordPAP pap;
  initPAP(&pap);
  WordCHP chp;
  initCHP(&chp);
  chp.istd = chp6.istd;
  ASSERT_EQ(MSWord_Sprm_applyUpxListN(nullptr, &pap, nullptr, nullptr, nullptr, WordUpx_StylePara, lists.data(), first, info), 0);
  ASSERT_EQ(MSWord_Sprm_applyUpxListN(nullptr, nullptr, &chp, nullptr, nullptr, WordUpx_StyleChar, lists.data() + first,
                                      (uint32_t)lists.size() - first, info),
            0);
  for (auto [mine, theirs] : {std::pair{&pap.brcTop, &read6.brcTop}, {&pap.brcLeft, &read6.brcLeft}}) {
    EXPECT_EQ(mine->brcType, theirs->brcType);
    EXPECT_EQ(mine->ico, theirs->ico);
    EXPECT_EQ(mine->width, theirs->width);
    EXPECT_EQ(mine->space, theirs->space);
  }
  EXPECT_EQ(pap.fKeepFollow, 1);
  EXPECT_EQ(memcmp(&pap.anld, &read6.anld, sizeof pap.anld), 0);
  EXPECT_EQ(pap.itbdMac, 1);
  EXPECT_EQ(pap.rgdxaTab[0], read6.rgdxaTab[0]);
  EXPECT_EQ(chp.ftcAscii, 3);
  EXPECT_EQ(chp.lid, 0x419);
  EXPECT_EQ(chp.ftcSym, chp6.ftcSym);
  EXPECT_EQ(chp.xchSym, chp6.xchSym);
  EXPECT_EQ(chp.fSpec, 1);
  EXPECT_EQ(chp.fBold, 1);
  // The font for other text too, and the hyphenation modifier in its
  // Word 97 form.
  auto holds = [&](size_t from, size_t to, const std::vector<uint8_t> &modifier) {
    return std::search(lists.begin() + (long)from, lists.begin() + (long)to, modifier.begin(), modifier.end()) !=
           lists.begin() + (long)to;
  };
  EXPECT_TRUE(holds(first, lists.size(), {0x51, 0x4A, 3, 0}));
  EXPECT_TRUE(holds(0, first, {0x2A, 0x24, 1}));
}
