// Property modifiers: the walk, the conversion tables, and the character,
// paragraph, table, picture handlers with their hostile operands.
#include <string.h>

#include <functional>

#include "libraries/platform/memory/pal_mem.h"

#include "libraries/word/tests/word_test_util.h"

namespace {

// A list with a 16-bit length prefix.
std::vector<uint8_t> prefixed(const std::vector<uint8_t> &grpprl) {
  std::vector<uint8_t> out = {(uint8_t)grpprl.size(), (uint8_t)(grpprl.size() >> 8)};
  out.insert(out.end(), grpprl.begin(), grpprl.end());
  return out;
}

class WordSprm : public WordDocTest {
protected:
  void SetUp() override {
    WordDocTest::SetUp();
    bare(Word_Ident8);
  }
  int chp(WordCHP *c, const std::vector<uint8_t> &grpprl, WordPIC *pic = nullptr) {
    std::vector<uint8_t> l = prefixed(grpprl);
    return MSWord_Sprm_applyUpxListN(nullptr, nullptr, c, nullptr, pic, WordUpx_PrmChar, l.data(),
                                     (uint32_t)l.size(), info);
  }
  int pap(WordPAP *p, WordTAP *t, const std::vector<uint8_t> &grpprl) {
    std::vector<uint8_t> l = prefixed(grpprl);
    return MSWord_Sprm_applyUpxListN(nullptr, p, nullptr, t, nullptr, WordUpx_PrmPara, l.data(),
                                     (uint32_t)l.size(), info);
  }
  // Styles held in memory: 0 a paragraph style (bold when asked), 1 the
  // default character style.
  void styles(bool boldParagraph) {
    Pal_Mem_free(info->styles);
    info->styles = (WordStyle *)Pal_Mem_calloc(2, sizeof(WordStyle));
    info->styleCount = 2;
    for (int i = 0; i < 2; i++) {
      info->styles[i].built = 1;
      initPAP(&info->styles[i].pap);
      initCHP(&info->styles[i].chp);
      info->styles[i].pap.istd = (uint16_t)i;
    }
    info->styles[0].chp.fBold = boldParagraph;
    info->styles[0].chp.fItalic = 2;
    info->styles[1].sti = 65;
    info->defaultParaStyle = 0;
    info->defaultCharStyle = 1;
  }
};

struct Recorder {
  std::vector<uint16_t> codes;
  std::vector<uint32_t> sizes;
  int stopAt = -1;
  int failWith = 0;
};

int record(SprmInfo *s, int *stop, void *context) {
  Recorder *r = (Recorder *)context;
  r->codes.push_back(s->sprm);
  r->sizes.push_back(s->size);
  if ((int)r->codes.size() == r->stopAt) *stop = 1;
  return (int)r->codes.size() == r->stopAt ? 0 : r->failWith;
}

Recorder walk(const std::vector<uint8_t> &g, int ident, int stopAt = -1) {
  Recorder r;
  r.stopAt = stopAt;
  EXPECT_EQ(MSWord_Sprm_traverseSprmInfo(g.data(), (int32_t)g.size(), ident, record, &r), 0);
  return r;
}

TEST(WordSprmTables, ConversionsMatchTheirRuns) {
  struct Case {
    int byte;
    uint32_t code;
  } word6[] = {{0, 0xFFFF}, {2, 0x4600}, {11, 0x2409}, {53, 0xFFFF}, {65, 0x0800}, {92, 0x083C},
               {136, 0xF203}, {167, 0xB022}, {179, 0xD3FE}, {180, 0xFFFF}, {193, 0xD62F}, {200, 0x7627},
               {201, 0xFFFF}, {255, 0xFFFF}};
  for (const Case &c : word6) EXPECT_EQ(word60Sprms[c.byte], c.code) << c.byte;
  struct Case prm[] = {{0, 0}, {4, 0x2602}, {11, 0x2409}, {58, 0x2438}, {83, 0x2A33}, {118, 0x0856},
                       {120, 0x2640}, {121, 0}, {127, 0}};
  for (const Case &c : prm) EXPECT_EQ(MSWord_Sprm_convertWord80Var1ToSprm(c.byte), c.code) << c.byte;
  EXPECT_EQ(MSWord_Sprm_convertWord80Var1ToSprm(128), 0);
}

TEST(WordSprmWalk, OperandSizesAndEnds) {
  // 0x2A33 has no operand; the next code follows at once.
  Recorder r = walk(Cat({Sprm(0x2A33, {}), Sprm(0x0835, {1})}), Word_Ident8);
  EXPECT_EQ(r.codes, (std::vector<uint16_t>{0x2A33, 0x0835}));
  // A code without its operand at the end is not reported.
  r = walk(Cat({Sprm(0x0835, {1}), Sprm(0x4A43, {})}), Word_Ident8);
  EXPECT_EQ(r.codes.size(), 1u);
  // sprmPChgTabs with 255: 2 deletions and 1 addition take 4 x 2 + 2 + 3.
  std::vector<uint8_t> tabs = {255, 2, 0, 1, 0, 2, 0, 3, 0, 4, 1, 0, 5, 0};
  r = walk(Cat({Sprm(0xC615, tabs), Sprm(0x2403, {1})}), Word_Ident8);
  ASSERT_EQ(r.codes, (std::vector<uint16_t>{0xC615, 0x2403}));
  EXPECT_EQ(r.sizes[0], 13u);
  // 0xC615's prefix cut by the end, and a row definition of length 0, stop.
  EXPECT_EQ(walk(Cat({Sprm(0x2403, {1}), Sprm(0xC615, {255, 9})}), Word_Ident8).codes.size(), 1u);
  EXPECT_EQ(walk(Cat({Sprm(0xD608, {0, 0, 1}), Sprm(0x2403, {1})}), Word_Ident8).codes.size(), 0u);
  // Table borders skip a length byte; row definitions a 16-bit one.
  r = walk(Cat({Sprm(0xD605, std::vector<uint8_t>(25, 0)), Sprm(0xD608, {3, 0, 1, 7}), Sprm(0x2403, {1})}),
           Word_Ident8);
  ASSERT_EQ(r.codes.size(), 3u);
  EXPECT_EQ(r.sizes[0], 24u);
  EXPECT_EQ(r.sizes[1], 2u);
  // An operand past the end, code 0 and a kind outside 1-5 stop quietly.
  EXPECT_EQ(walk(Sprm(0x6412, {1, 2}), Word_Ident8).codes.size(), 0u);
  EXPECT_EQ(walk(Cat({Sprm(0x0000, {1}), Sprm(0x2403, {1})}), Word_Ident8).codes.size(), 0u);
  EXPECT_EQ(walk(Cat({Sprm(0x1800, {1}), Sprm(0x2403, {1})}), Word_Ident8).codes.size(), 0u);
  // Word 6: one-byte codes; 53 has no counterpart and ends the list.
  r = walk({85, 1, 53, 1, 85, 0}, Word_Ident6);
  EXPECT_EQ(r.codes, (std::vector<uint16_t>{0x0835}));
  // Cell border sets take 5 bytes in Word 6 lists, a length byte in Word 97.
  r = walk({193, 1, 2, 3, 4, 5, 85, 1}, Word_Ident6);
  ASSERT_EQ(r.codes, (std::vector<uint16_t>{0xD62F, 0x0835}));
  EXPECT_EQ(r.sizes[0], 5u);
  // A stop request ends the walk with 0; a handler's error is returned.
  EXPECT_EQ(walk(Cat({Sprm(0x0835, {1}), Sprm(0x0836, {1})}), Word_Ident8, 1).codes.size(), 1u);
  Recorder fail;
  fail.failWith = 77;
  std::vector<uint8_t> g = Sprm(0x0835, {1});
  EXPECT_EQ(MSWord_Sprm_traverseSprmInfo(g.data(), 3, Word_Ident8, record, &fail), 77);
  EXPECT_EQ(MSWord_Sprm_traverseSprmInfo(nullptr, 3, Word_Ident8, record, &fail), 8);
  EXPECT_EQ(MSWord_Sprm_traverseSprmInfo(g.data(), 3, Word_Ident8, nullptr, &fail), 8);
  EXPECT_EQ(MSWord_Sprm_traverseSprmInfo(g.data(), 3, 0x1234, record, &fail), Word_Err_BadIdent);
}

TEST_F(WordSprm, CharacterModifiers) {
  styles(false);
  struct Case {
    const char *what;
    std::vector<uint8_t> grpprl;
    std::function<void(const WordCHP &)> check;
  } cases[] = {
      {"rmark flags", Cat({Sprm(0x0800, {1}), Sprm(0x0801, {1}), Sprm(0x0856, {1})}),
       [](const WordCHP &c) { EXPECT_EQ(c.fRMarkDel + c.fRMark + c.fObj, 3); }},
      {"scale 150 of 20", Sprm(0x4A4D, {150, 0}), [](const WordCHP &c) { EXPECT_EQ(c.hps, 30); }},
      {"scale 150 of 15", Cat({Sprm(0x4A43, {15, 0}), Sprm(0x4A4D, {150, 0})}),
       [](const WordCHP &c) { EXPECT_EQ(c.hps, 22); }},
      {"highlight 0x25", Sprm(0x2A0C, {0x25}),
       [](const WordCHP &c) { EXPECT_EQ(c.icoHighlight, 5); EXPECT_EQ(c.fHighlight, 1); }},
      {"highlight 0x20", Sprm(0x2A0C, {0x20}),
       [](const WordCHP &c) { EXPECT_EQ(c.icoHighlight, 0); EXPECT_EQ(c.fHighlight, 0); }},
      {"bidi bold without fBiDi", Cat({Sprm(0x085C, {1}), Sprm(0x0836, {1})}),
       [](const WordCHP &c) { EXPECT_EQ(c.fBold, 0); EXPECT_EQ(c.fItalic, 1); }},
      {"bidi font only with fBiDi", Cat({Sprm(0x4A5E, {9, 0}), Sprm(0x085A, {1}), Sprm(0x4A61, {40, 0})}),
       [](const WordCHP &c) { EXPECT_EQ(c.ftcAscii, 0); EXPECT_EQ(c.hps, 40); }},
      {"colour", Sprm(0x6870, {1, 2, 3, 0}),
       [](const WordCHP &c) { EXPECT_EQ(c.ico, 255); EXPECT_EQ(c.cv[2], 3); }},
      {"picture location", Sprm(0x6A03, {0x10, 0, 0, 0}),
       [](const WordCHP &c) { EXPECT_EQ(c.fSpec, 1); EXPECT_EQ(c.fcPic, 0x10); }},
      {"word 6 symbol", Sprm(0xCA09, {3, 2, 0, 0xB7}),
       [](const WordCHP &c) { EXPECT_EQ(c.ftcSym, 2); EXPECT_EQ(c.xchSym, 0xF0B7); }},
      {"symbol", Sprm(0x6A09, {2, 0, 0x41, 0xF0}), [](const WordCHP &c) { EXPECT_EQ(c.xchSym, 0xF041); }},
      {"shading", Sprm(0x4866, {0x22, 0x04}),
       [](const WordCHP &c) { EXPECT_EQ(c.shd80.icoFore, 2); EXPECT_EQ(c.shd80.icoBack, 1); EXPECT_EQ(c.shd80.ipat, 1); EXPECT_EQ(c.shadingFlags, 1u); }},
      {"default", Cat({Sprm(0x0835, {1}), Sprm(0x2A42, {5}), Sprm(0x2A32, {0})}),
       [](const WordCHP &c) { EXPECT_EQ(c.fBold + c.ico, 0); }},
      {"plain keeps fSpec", Cat({Sprm(0x0855, {1}), Sprm(0x4A43, {99, 0}), Sprm(0x2A33, {}), Sprm(0x2A48, {1})}),
       [](const WordCHP &c) { EXPECT_EQ(c.fSpec, 1); EXPECT_EQ(c.hps, 20); EXPECT_EQ(c.iss, 1); }},
      {"spacing unsigned", Sprm(0x8840, {0xFF, 0xFF}), [](const WordCHP &c) { EXPECT_EQ(c.dxaSpace, 0xFFFFu); }},
      {"prop rmark", Sprm(0xCA57, {7, 1, 2, 3, 4, 5, 6, 7}),
       [](const WordCHP &c) { EXPECT_EQ(c.fPropRMark, 1); EXPECT_EQ(c.ibstPropRMark, 0x0302); }},
      {"chs", Sprm(0xEA08, {1, 0x34, 0x12}), [](const WordCHP &c) { EXPECT_EQ(c.chs, 0x1234); }},
      {"unknown is skipped", Cat({Sprm(0x4A99, {1, 1}), Sprm(0x2A48, {2})}),
       [](const WordCHP &c) { EXPECT_EQ(c.iss, 2); }},
      {"paragraph codes are skipped", Cat({Sprm(0x2403, {1}), Sprm(0x2A3E, {3})}),
       [](const WordCHP &c) { EXPECT_EQ(c.kul, 3); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WordCHP x;
    initCHP(&x);
    x.istdPara = 0;
    x.istd = 1;
    EXPECT_EQ(chp(&x, c.grpprl), 0);
    c.check(x);
  }
}

TEST_F(WordSprm, CharacterOperandsTooShort) {
  styles(false);
  struct Case {
    std::vector<uint8_t> grpprl;
  } cases[] = {{Sprm(0xCA57, {3, 1, 2, 3})}, {Sprm(0xCA62, {2, 1, 2})}, {Sprm(0xCA71, {1, 0})},
               {Sprm(0xCA09, {2, 1, 2})},    {Sprm(0xCA03, {2, 1, 2})}, {Sprm(0xCA85, {1, 1})}};
  for (const Case &c : cases) {
    WordCHP x;
    initCHP(&x);
    EXPECT_EQ(chp(&x, Cat({Sprm(0x2A48, {1}), c.grpprl, Sprm(0x2A3E, {3})})), Word_Err_SprmShort);
    EXPECT_EQ(x.iss, 1);  // applied before
    EXPECT_EQ(x.kul, 0);  // not reached
  }
}

TEST_F(WordSprm, TogglesAgainstTheStyle) {
  struct Case {
    bool styleBold;
    uint8_t operand;
    uint8_t expect;
  } cases[] = {{true, 0x81, 0}, {true, 0x80, 1}, {false, 0x81, 1}, {false, 0x80, 0}, {true, 0x01, 1},
               {false, 0x00, 0}, {true, 0x83, 0}, {true, 0x84, 1}};
  for (const Case &c : cases) {
    styles(c.styleBold);
    WordCHP x;
    initCHP(&x);
    x.istdPara = 0;
    x.istd = 4095; // out of range: the default character style
    ASSERT_EQ(chp(&x, Sprm(0x0835, {c.operand})), 0);
    EXPECT_EQ(x.fBold, c.expect) << c.styleBold << " " << (int)c.operand;
  }
  // A style value of 2 or more toggles to 0.
  styles(false);
  WordCHP x;
  initCHP(&x);
  x.istdPara = 7; // out of range: the default paragraph style
  ASSERT_EQ(chp(&x, Sprm(0x0836, {0x81})), 0);
  EXPECT_EQ(x.fItalic, 0);
}

TEST_F(WordSprm, StyleIndexesOutsideTheTableFallBack) {
  styles(true);
  WordCHP x;
  initCHP(&x);
  x.istd = 300;
  ASSERT_EQ(chp(&x, Cat({Sprm(0x2A33, {}), Sprm(0x2A48, {0})})), 0); // plain: the default character style's CHP
  EXPECT_EQ(x.fBold, 0);
  initCHP(&x);
  x.istd = 300;
  x.fBold = 1;
  ASSERT_EQ(chp(&x, Sprm(0xCA47, {3, 0x35, 0x08, 1})), 0); // majority with bold in the list
  EXPECT_EQ(x.fBold, 0); // equal to the fresh value: the style's
  ASSERT_EQ(chp(&x, Sprm(0x4A30, {0x2C, 0x01})), 0); // sprmCIstd 300
  EXPECT_EQ(x.istd, 1);
  // Permutation: first 0, last 5, entry istd - first.
  initCHP(&x);
  x.istd = 2;
  x.fBold = 1;
  ASSERT_EQ(chp(&x, Sprm(0xCA31, {12, 0, 0, 0, 0, 5, 0, 9, 0, 9, 0, 1, 0})), 0);
  EXPECT_EQ(x.fBold, 0); // the CHP of style 1
  WordPAP p;
  initPAP(&p);
  ASSERT_EQ(pap(&p, nullptr, Sprm(0x4600, {0x40, 0})), 0); // istd 64: the default paragraph style
  EXPECT_EQ(p.istd, 0);
  // A permutation whose list is shorter than its range changes nothing.
  p.istd = 4;
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC601, {8, 0, 0, 0, 0, 9, 0, 1, 0})), 0);
  EXPECT_EQ(p.istd, 4);
}

TEST_F(WordSprm, ParagraphModifiers) {
  styles(false);
  struct Case {
    const char *what;
    std::vector<uint8_t> grpprl;
    std::function<void(const WordPAP &)> check;
  } cases[] = {
      {"jc on rtl", Cat({Sprm(0x2441, {1}), Sprm(0x2461, {0})}), [](const WordPAP &p) { EXPECT_EQ(p.jc, 2); }},
      {"jc80 then bidi", Cat({Sprm(0x2403, {0}), Sprm(0x2441, {1})}), [](const WordPAP &p) { EXPECT_EQ(p.jc, 0); }},
      {"jc then bidi", Cat({Sprm(0x2461, {2}), Sprm(0x2441, {1})}), [](const WordPAP &p) { EXPECT_EQ(p.jc, 0); }},
      {"brcp 15", Sprm(0x2409, {15}), [](const WordPAP &p) { EXPECT_EQ(p.brcp, 0); }},
      {"pc", Sprm(0x261B, {0x60}), [](const WordPAP &p) { EXPECT_EQ(p.pcVert, 2); EXPECT_EQ(p.pcHorz, 1); }},
      {"line", Sprm(0x6412, {0x10, 0xFF, 0, 0}),
       [](const WordPAP &p) { EXPECT_EQ(p.dyaLine, -240); EXPECT_EQ(p.fMultLinespace, 0); }},
      {"indent unsigned", Sprm(0x840F, {0x10, 0xFF}), [](const WordPAP &p) { EXPECT_EQ(p.dxaLeft, 0xFF10u); }},
      {"later indents", Cat({Sprm(0x845E, {0x40, 0x0B}), Sprm(0x845D, {0xA0, 0x05}), Sprm(0x8460, {0x30, 0xFD})}),
       [](const WordPAP &p) {
         EXPECT_EQ(p.dxaLeft, 2880u);
         EXPECT_EQ(p.dxaRight, 1440u);
         EXPECT_EQ((int16_t)p.dxaLeft1, -720);
       }},
      {"outline", Sprm(0x2640, {3}), [](const WordPAP &p) { EXPECT_EQ(p.lvl, 3); EXPECT_EQ(p.flags & 1, 1u); }},
      {"borders of each form", Cat({Sprm(0x6426, {8, 1, 6, 2}), Sprm(0x4425, {0x88, 0x01}), Sprm(0x461F, {0x40, 0})}),
       [](const WordPAP &p) {
         EXPECT_EQ(p.brcBottom.brcType, 1);
         EXPECT_EQ(p.brcBottom.ico, 6);
         EXPECT_EQ(p.brcBottom.space, 2 * 910); // two points
         EXPECT_EQ(p.brcLeft.brcType, 1);
         EXPECT_EQ(p.brcLeft.ico, 6);
         EXPECT_EQ(p.brcRight.brcType, 1);
         EXPECT_EQ(p.brcTop.brcType, 0); // as initialised
       }},
      {"a border's absence", Cat({Sprm(0x6424, {8, 1, 0, 0}), Sprm(0x6424, {0xFF, 0xFF, 0xFF, 0xFF})}),
       [](const WordPAP &p) { EXPECT_EQ(p.brcTop.brcType, 255); }},
      {"table style info", Sprm(0xC66C, {10, 9, 0, 0, 0, 0, 0, 0, 0, 0x34, 0x12}),
       [](const WordPAP &p) { EXPECT_EQ(p.istdTable, 0); EXPECT_EQ(p.tableStyleValue, 0x1234); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WordPAP p;
    initPAP(&p);
    EXPECT_EQ(pap(&p, nullptr, c.grpprl), 0);
    c.check(p);
  }
  WordPAP p;
  initPAP(&p);
  EXPECT_EQ(pap(&p, nullptr, Sprm(0xC63E, {10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10})), Word_Err_SprmShort);
  EXPECT_EQ(pap(&p, nullptr, Sprm(0xC66C, {3, 1, 2, 3})), Word_Err_SprmShort);
}

// A tab change operand: deletions (with tolerances for 0xC615), additions.
std::vector<uint8_t> tabChange(bool tolerance, const std::vector<int> &del, const std::vector<int> &tol,
                               const std::vector<int> &add, const std::vector<uint8_t> &desc) {
  Bytes b;
  b.u8((uint32_t)del.size());
  for (int d : del) b.u16((uint16_t)d);
  if (tolerance)
    for (int t : tol) b.u16((uint16_t)t);
  b.u8((uint32_t)add.size());
  for (int a : add) b.u16((uint16_t)a);
  for (uint8_t d : desc) b.u8(d);
  std::vector<uint8_t> op = {(uint8_t)b.size()};
  op.insert(op.end(), b.b.begin(), b.b.end());
  return op;
}

// A numbered paragraph's own entry goes over its style and list level: what
// it sets wins, the level's indents stand where it sets none, and its style
// is not copied in again (as a plain entry's is).
TEST_F(WordSprm, AParagraphEntryOverAListLevel) {
  styles(false);
  // Word 97: count 4 words (the style and 6 bytes): justify and level 1.
  const std::vector<uint8_t> papx = {4, 0, 0, 0x03, 0x24, 0x01, 0x0A, 0x26, 0x01};
  WordPAP p;
  initPAP(&p);
  p.dxaLeft = 720;
  p.dxaLeft1 = -360;
  WordTAP t;
  initTAP(&t);
  ASSERT_EQ(MSWord_Sprm_applyPapxOver(&p, &t, papx.data(), (uint32_t)papx.size(), info), 0);
  EXPECT_EQ(p.dxaLeft, 720);
  EXPECT_EQ(p.dxaLeft1, -360);
  EXPECT_EQ(p.jc, 1);
  EXPECT_EQ(p.ilvl, 1);
  // A plain entry starts from its style.
  ASSERT_EQ(MSWord_Sprm_applyUpxListN(nullptr, &p, nullptr, &t, nullptr, WordUpx_Papx, papx.data(),
                                      (uint32_t)papx.size(), info),
            0);
  EXPECT_EQ(p.dxaLeft, 0);
  EXPECT_EQ(p.jc, 1);
  // Entries cut short or without modifiers change nothing.
  initPAP(&p);
  for (uint32_t n : {0u, 1u, 3u}) {
    EXPECT_EQ(MSWord_Sprm_applyPapxOver(&p, &t, papx.data(), n, info), 0);
    EXPECT_EQ(p.jc, 0) << n;
  }
  const std::vector<uint8_t> cut = {9, 0, 0, 0x03, 0x24, 0x01}; // count beyond the bytes
  EXPECT_EQ(MSWord_Sprm_applyPapxOver(&p, &t, cut.data(), (uint32_t)cut.size(), info), 0);
  EXPECT_EQ(p.jc, 1);
}

TEST_F(WordSprm, TabChanges) {
  WordPAP p;
  initPAP(&p);
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC60D, tabChange(false, {}, {}, {1461, 1440, 100, 1420, 1460},
                                                     {0, 1, 2, 3, 4}))), 0);
  ASSERT_EQ(p.itbdMac, 5);
  EXPECT_EQ(p.rgdxaTab[0], 100);
  EXPECT_EQ(p.rgdxaTab[4], 1461);
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC615, tabChange(true, {1440}, {20}, {}, {}))), 0);
  ASSERT_EQ(p.itbdMac, 2);
  EXPECT_EQ(p.rgdxaTab[1], 1461);
  EXPECT_EQ(p.rgdxaTab[2], 0); // freed places cleared
  // A tab at an existing place changes its descriptor only; 0x3F gives 0/0.
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC60D, tabChange(false, {}, {}, {100, 100}, {0x1B, 0x3F}))), 0);
  EXPECT_EQ(p.itbdMac, 2);
  EXPECT_EQ(p.rgtbd[0][0], 0);
  EXPECT_EQ(p.rgtbd[0][1], 0);
  // A list's number stop (6) is kept; a middle-dot leader (5) becomes dots.
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC60D, tabChange(false, {}, {}, {100}, {0x2E}))), 0);
  EXPECT_EQ(p.rgtbd[0][0], 6);
  EXPECT_EQ(p.rgtbd[0][1], 1);
  // With 60 tabs only four additions are taken.
  initPAP(&p);
  p.itbdMac = 60;
  for (int i = 0; i < 60; i++) p.rgdxaTab[i] = (int16_t)(i * 10);
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC60D, tabChange(false, {}, {}, {1000, 1001, 1002, 1003, 1004, 1005},
                                                     {1, 1, 1, 1, 1, 1}))), 0);
  EXPECT_EQ(p.itbdMac, 64);
  EXPECT_EQ(p.rgdxaTab[63], 1003);
  // Counts the operand does not hold fail without reading past it.
  std::vector<uint8_t> bad = {3, 3, 0x10, 0};
  EXPECT_EQ(pap(&p, nullptr, Sprm(0xC60D, bad)), Word_Err_SprmShort);
  bad = {4, 0, 9, 0x10, 0};
  EXPECT_EQ(pap(&p, nullptr, Sprm(0xC60D, bad)), Word_Err_SprmShort);
  // Deletion arithmetic in int: a tolerance reaching past 16 bits.
  initPAP(&p);
  p.itbdMac = 2;
  p.rgdxaTab[0] = -32768;
  p.rgdxaTab[1] = 32767;
  ASSERT_EQ(pap(&p, nullptr, Sprm(0xC615, tabChange(true, {32767}, {32767}, {}, {}))), 0);
  EXPECT_EQ(p.itbdMac, 1);
  EXPECT_EQ(p.rgdxaTab[0], -32768);
}

TEST_F(WordSprm, TableRows) {
  WordTAP t;
  initTAP(&t);
  // 3 cells: 4 boundaries, then three 20-byte cells.
  Bytes def;
  def.u8(3).u16(0).u16(1000).u16(2000).u16(3000);
  for (int c = 0; c < 3; c++) def.u16(c == 1 ? 1 : 0).u16(0).u32(0x00010108).zeros(12);
  std::vector<uint8_t> op = {(uint8_t)(def.size() + 1), 0};
  op.insert(op.end(), def.b.begin(), def.b.end());
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD608, op)), 0);
  EXPECT_EQ(t.itcMac, 3);
  EXPECT_EQ(t.rgdxaCenter[3], 3000);
  EXPECT_EQ(t.rgtc[1].flags, 1);
  EXPECT_EQ(t.rgtc[2].brc[0].brcType, 1);
  ASSERT_EQ(pap(nullptr, &t, Cat({Sprm(0x9407, {0xD4, 0xFE}), Sprm(0x940E, {0xFC, 0xFF})})), 0);
  EXPECT_EQ(t.dyaRowHeight, 65236);
  EXPECT_EQ(t.jc, 1);
  ASSERT_EQ(pap(nullptr, &t, Sprm(0x940E, {0xF8, 0xFF})), 0);
  EXPECT_EQ(t.jc, 2);
  // Border set: cells 1 and 2, top and bottom only.
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD620, {7, 1, 3, 0x05, 0x08, 0x03, 6, 0})), 0);
  EXPECT_EQ(t.rgtc[1].brc[0].brcType, 3);
  EXPECT_EQ(t.rgtc[2].brc[2].brcType, 3);
  EXPECT_EQ(t.rgtc[1].brc[1].brcType, 0);
  EXPECT_EQ(t.rgtc[0].brc[2].brcType, 0);
  EXPECT_EQ(t.rgtc[1].brc[0].ico, 6);
  // itcFirst = itcLim, and a range past itcMac, change nothing beyond.
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD620, {7, 2, 2, 0x0F, 0x08, 0x05, 6, 0})), 0);
  EXPECT_EQ(t.rgtc[2].brc[1].brcType, 0);
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD620, {7, 2, 200, 0x02, 0x08, 0x05, 6, 0})), 0);
  EXPECT_EQ(t.rgtc[2].brc[1].brcType, 5);
  EXPECT_EQ(t.rgtc[3].brc[1].brcType, 0);
  // Left position and gap.
  ASSERT_EQ(pap(nullptr, &t, Sprm(0x9602, {100, 0})), 0);
  EXPECT_EQ(t.rgdxaCenter[0], -100);
  ASSERT_EQ(pap(nullptr, &t, Sprm(0x9601, {50, 0})), 0);
  EXPECT_EQ(t.rgdxaCenter[0], -50);
  EXPECT_EQ(t.rgdxaCenter[1], 1050);
  EXPECT_EQ(t.rgdxaCenter[3], 3000); // the last boundary keeps its value
  // Vertical merge of a cell beyond itcMac is ignored; shading stops at itcMac.
  ASSERT_EQ(pap(nullptr, &t, Cat({Sprm(0xD62B, {2, 1, 3}), Sprm(0xD62B, {2, 9, 3})})), 0);
  EXPECT_EQ(t.rgtc[1].flags & 0x60, 0x60);
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD609, {8, 1, 0, 2, 0, 3, 0, 4, 0})), 0);
  EXPECT_EQ(t.rgshd80[2].icoFore, 3);
  EXPECT_EQ(t.rgshd80[3].icoFore, 0);
  // A Word 6 cell-border set of 5 bytes is too short for its handler.
  bare(Word_Ident6);
  std::vector<uint8_t> w6 = {6, 0, 193, 1, 2, 3, 4, 5}; // kind 3: 16-bit length, the list
  EXPECT_EQ(MSWord_Sprm_applyUpxListN(nullptr, nullptr, nullptr, &t, nullptr, WordUpx_PrmPara, w6.data(),
                                      (uint32_t)w6.size(), info),
            Word_Err_SprmShort);
}

TEST_F(WordSprm, RowDefinitionsKeep64Cells) {
  WordTAP t;
  initTAP(&t);
  Bytes def;
  def.u8(100);
  for (int i = 0; i <= 100; i++) def.u16((uint32_t)(i * 10));
  for (int c = 0; c < 100; c++) def.u16(c & 1).zeros(18);
  std::vector<uint8_t> op = {(uint8_t)((def.size() + 1) & 0xFF), (uint8_t)((def.size() + 1) >> 8)};
  op.insert(op.end(), def.b.begin(), def.b.end());
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD608, op)), 0);
  EXPECT_EQ(t.itcMac, 64);
  EXPECT_EQ(t.rgdxaCenter[64], 640);
  EXPECT_EQ(t.rgtc[63].flags, 1);
  // Colour lists longer than the row stop at 64 cells.
  std::vector<uint8_t> colours = {(uint8_t)(4 * 60)};
  colours.resize(1 + 4 * 60, 0x11);
  ASSERT_EQ(pap(nullptr, &t, Sprm(0xD61A, colours)), 0);
  EXPECT_EQ(t.rgtc[59].brc[0].red, 0x11);
}

TEST_F(WordSprm, PictureModifiers) {
  WordPIC pic;
  memset(&pic, 0, sizeof pic);
  WordCHP c;
  initCHP(&c);
  ASSERT_EQ(chp(&c, Cat({Sprm(0x2E00, {2}), Sprm(0xCE01, {12, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0})}), &pic), 0);
  EXPECT_EQ(pic.brcLeft.brcType, 3);
  EXPECT_EQ(pic.brcLeft.width, 2730);
  EXPECT_EQ(pic.dyaCropBottom, 6);
  EXPECT_EQ(chp(&c, Sprm(0x2E00, {4}), &pic), Word_Err_SprmRange);
  EXPECT_EQ(pic.brcLeft.brcType, 3);
}

TEST_F(WordSprm, HugeParagraphListsComeFromData) {
  DocStreams s;
  s.word = Fib8();
  s.table = {0};
  s.withData = true;
  // At 4: a list setting jc 2 and holding another huge list (not followed).
  std::vector<uint8_t> inner = Cat({Sprm(0x2403, {2}), Sprm(0x6646, {0, 0, 0, 0})});
  s.data = {0, 0, 0, 0};
  std::vector<uint8_t> list = prefixed(inner);
  s.data.insert(s.data.end(), list.begin(), list.end());
  ASSERT_EQ(open(s), 0);
  WordPAP p;
  initPAP(&p);
  EXPECT_EQ(pap(&p, nullptr, Sprm(0x6646, {4, 0, 0, 0})), 0);
  EXPECT_EQ(p.jc, 2);
  EXPECT_EQ(pap(&p, nullptr, Sprm(0x6646, {100, 0, 0, 0})), Ole_Err_EndOfStream);
  // A length running past the stream.
  s.data = {0xFF, 0x7F, 1, 2};
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(pap(&p, nullptr, Sprm(0x6646, {0, 0, 0, 0})), Ole_Err_EndOfStream);
}

TEST_F(WordSprm, PieceModifiers) {
  // One modifier through the index table; an entry index beyond the list.
  WordCHP c;
  initCHP(&c);
  ASSERT_EQ(MSWord_Sprm_applyPrm((uint16_t)(85 << 1 | 1 << 8), nullptr, nullptr, &c, nullptr, nullptr, info), 0);
  EXPECT_EQ(c.fBold, 1);
  ASSERT_EQ(MSWord_Sprm_applyPrm((uint16_t)(7 << 1 | 1), nullptr, nullptr, &c, nullptr, nullptr, info), 0);
  bare(Word_Ident6);
  initCHP(&c);
  ASSERT_EQ(MSWord_Sprm_applyPrm((uint16_t)(86 << 1 | 1 << 8), nullptr, nullptr, &c, nullptr, nullptr, info), 0);
  EXPECT_EQ(c.fItalic, 1);
}

TEST_F(WordSprm, ListLengthsAreClampedToTheBytes) {
  WordPAP p;
  initPAP(&p);
  // Kind 1 claims 200 bytes; only its first modifier is there.
  std::vector<uint8_t> l = Cat({{200, 0, 0, 0}, Sprm(0x2403, {2})});
  EXPECT_EQ(MSWord_Sprm_applyUpxListN(nullptr, &p, nullptr, nullptr, nullptr, WordUpx_StylePara, l.data(),
                                      (uint32_t)l.size(), info),
            0);
  EXPECT_EQ(p.jc, 2);
  // Kind 1 lengths below 2 and a kind-2 count of 0 give nothing.
  l = {1, 0, 0, 0};
  EXPECT_EQ(MSWord_Sprm_applyUpxListN(nullptr, &p, nullptr, nullptr, nullptr, 1, l.data(), 4, info), 0);
  l = {0, 0, 0, 0};
  EXPECT_EQ(MSWord_Sprm_applyUpxListN(nullptr, &p, nullptr, nullptr, nullptr, 2, l.data(), 4, info), 0);
  EXPECT_EQ(MSWord_Sprm_applyUpxListN(nullptr, &p, nullptr, nullptr, nullptr, 5, l.data(), 4, info),
            Word_Err_BadUpxKind);
  EXPECT_EQ(MSWord_Sprm_applyUpxList(nullptr, &p, nullptr, nullptr, nullptr, 2, nullptr, info), 0);
}

} // namespace
