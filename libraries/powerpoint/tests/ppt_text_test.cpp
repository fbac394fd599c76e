// Text runs and styles: exception records, style runs, rulers, master
// styles, completion and encoding.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/powerpoint/ppt_save.h"
#include "libraries/powerpoint/ppt_text.h"
#include "libraries/powerpoint/tests/escher_records.h"

namespace {

// A row holds a 32-bit mask followed by the values its bits announce, and the byte count the
// reader must return. A return of 0 means the data ended before the exception did, and for those
// rows the flags are not compared.
TEST(PptTextStyles, CharacterExceptions) {
  struct Case {
    const char *name;
    Bytes bytes;
    uint32_t consumed;
    // A value that is only stepped over, such as the old East Asian font, counts in consumed but
    // sets no flag here.
    uint8_t flags;
  } cases[] = {
      {"old East Asian font only", join({words({1u << 21}), Bytes{9, 0}}), 6, 0},
      {"bold, font, ANSI font skipped, size, colour, position",
       join({words({0x1u | 1u << 16 | 1u << 22 | 1u << 17 | 1u << 18 | 1u << 19}), Bytes{0x01, 0x01, 3, 0, 7, 0, 24, 0},
             words({0x05112233}), Bytes{0xF6, 0xFF}}),
       18, PPT_Char_FontStyle | PPT_Char_Font | PPT_Char_Size | PPT_Char_Colour | PPT_Char_Position},
      {"symbol font", join({words({1u << 23}), Bytes{4, 0}}), 6, PPT_Char_SymbolFont},
      {"size cut short", join({words({1u << 17}), Bytes{4}}), 0, 0},
      {"mask cut short", Bytes{1, 0, 0}, 0, 0},
  };
  // The second row adds up to 18 bytes: 4 for the mask, four words for font style, font, ANSI font
  // and size, 4 for the colour and 2 for the position. The values do not follow bit order: the
  // ANSI font of bit 22 comes before the size of bit 17.
  for (const Case &c : cases) {
    PPT_CharStyle s;
    memset(&s, 0, sizeof s);
    EXPECT_EQ(PPT_readCharStyle(c.bytes.data(), (uint32_t)c.bytes.size(), &s), c.consumed) << c.name;
    if (c.consumed != 0) {
      EXPECT_EQ(s.flags, c.flags) << c.name;
    }
  }
  PPT_CharStyle s;
  memset(&s, 0, sizeof s);
  const Bytes &full = cases[1].bytes;
  ASSERT_EQ(PPT_readCharStyle(full.data(), (uint32_t)full.size(), &s), 18u);
  // The stored word is 0x0101, so a reader that kept both bytes would give 257.
  EXPECT_EQ(s.fontStyle, 1u) << "only the low byte of the font style";
  EXPECT_EQ(s.font, 3u);
  EXPECT_EQ(s.size, 24u);
  EXPECT_EQ(s.colour, 0x05112233u);
  // The bytes F6 FF form 0xFFF6, which is -10 as a signed 16-bit value.
  EXPECT_EQ(s.position, -10);
  EXPECT_EQ(cases[0].bytes.size(), 6u);
}

TEST(PptTextStyles, ParagraphExceptions) {
  // Bullet flags, bullet character, alignment, tab stops (3), font
  // alignment, wrap flags, text direction.
  Bytes tabs = join({words({0xFu | 1u << 7 | 1u << 11 | 1u << 20 | 1u << 16 | 1u << 18 | 1u << 21}), Bytes{1, 0},
                     Bytes{0x22, 0x20}, Bytes{6, 0}, Bytes{3, 0}, Bytes(12, 0xAA), Bytes{0, 0}, Bytes{0, 0},
                     Bytes{1, 0}});
  PPT_ParaStyle p;
  memset(&p, 0, sizeof p);
  // Bits 0 to 3 share a single word of bullet flags, so 0xF in the mask costs 2 bytes and not 8.
  // The three tab stops take 4 bytes each, which makes the 12; the total is 30.
  ASSERT_EQ(PPT_readParaStyle(tabs.data(), (uint32_t)tabs.size(), &p), 4u + 2 + 2 + 2 + 2 + 12 + 2 + 2 + 2);
  // Tab stops, font alignment and wrap flags set no flag, yet they must be stepped over exactly or
  // the text direction behind them would be read from the wrong place.
  EXPECT_EQ(p.flags, PPT_Para_BulletFlags | PPT_Para_BulletChar | PPT_Para_Alignment | PPT_Para_TextDirection);
  EXPECT_EQ(p.bulletChar, 0x2022u);
  // The stored word is 6, binary 110, and its low two bits give 2.
  EXPECT_EQ(p.alignment, 2u) << "low two bits";
  EXPECT_EQ(p.textDirection, 1u);
  // Margins, indent and spacing in their order; a negative spacing.
  Bytes spacing = join({words({1u << 8 | 1u << 10 | 1u << 12 | 1u << 13 | 1u << 5}), words({0xFE000000u}),
                        Bytes{100, 0, 0xEC, 0xFF, 0x40, 0x02, 0x20, 0x01}});
  memset(&p, 0, sizeof p);
  // The data runs bullet colour, line spacing, space before, left margin, indent, although the
  // margins have lower mask bits (8 and 10) than the spacings (12 and 13). Reading in bit order
  // would put 100 into the left margin.
  ASSERT_EQ(PPT_readParaStyle(spacing.data(), (uint32_t)spacing.size(), &p), 16u);
  EXPECT_EQ(p.bulletColour, 0xFE000000u);
  EXPECT_EQ(p.lineSpacing, 100);
  // The bytes EC FF form 0xFFEC, read as signed.
  EXPECT_EQ(p.spaceBefore, -20);
  EXPECT_EQ(p.leftMargin, 0x240u);
  EXPECT_EQ(p.indent, 0x120u);
  // Tab stops running past the data.
  Bytes cut = join({words({1u << 20}), Bytes{200, 0}, Bytes(8, 0)});
  // 200 tab stops would need 800 bytes and only 8 follow, so the announced count has to be checked
  // against what is left before it is skipped.
  EXPECT_EQ(PPT_readParaStyle(cut.data(), (uint32_t)cut.size(), &p), 0u);
}

// Builds a paragraph run as it is stored: a 4-byte character count, a 2-byte level, then the
// exception. Character runs have no level word, so the tests join their count and exception
// directly.
Bytes paraRun(uint32_t count, uint16_t level, const Bytes &exception) {
  Bytes b = words({count});
  put16(b, level);
  return join({b, exception});
}

TEST(PptTextStyles, StyleTextPropAtoms) {
  Bytes centred = join({words({1u << 11}), Bytes{1, 0}});
  Bytes bold = join({words({1}), Bytes{1, 0}});
  // Text of 9 characters: paragraph runs 5 + 5 cover it and the final end.
  Bytes body = join({paraRun(5, 0, centred), paraRun(5, 7, words({0})), words({4}), bold, words({6}), words({0})});
  PPT_ParaRun *paras = nullptr;
  PPT_CharRun *chars = nullptr;
  // Nothing in the data marks where paragraph runs end and character runs begin. The reader can
  // tell only from the counts: 5 + 5 reaches 10, the 9 characters plus the final end, so the next
  // word, 4, starts a character run.
  ASSERT_EQ(PPT_translateStyleTextPropAtom(body.data(), (uint32_t)body.size(), 9, &paras, &chars), 0);
  ASSERT_NE(paras, nullptr);
  EXPECT_EQ(paras->count, 5);
  EXPECT_EQ(paras->style.flags, PPT_Para_Alignment);
  // The raw copy covers the mask and the alignment word, 4 + 2 bytes, without the run's count and
  // level.
  EXPECT_EQ(paras->rawLength, 6u);
  EXPECT_EQ(Bytes(paras->raw, paras->raw + 6), centred) << "the raw exception is kept";
  ASSERT_NE(paras->next, nullptr);
  EXPECT_EQ(paras->next->level, 7u);
  // The run keeps level 7 as read; PPT_styleLevel brings it down to 4, the last of the five style
  // levels.
  EXPECT_EQ(PPT_styleLevel(paras->next->level), 4u);
  EXPECT_EQ(paras->next->next, nullptr);
  ASSERT_NE(chars, nullptr);
  EXPECT_EQ(chars->count, 4);
  EXPECT_EQ(chars->style.flags, PPT_Char_FontStyle);
  ASSERT_NE(chars->next, nullptr);
  EXPECT_EQ(chars->next->count, 6);
  EXPECT_EQ(chars->next->next, nullptr);
  PPT_ParaRun_destroyList(paras);
  PPT_CharRun_destroyList(chars);

  struct Case {
    const char *name;
    Bytes body;
    int expect;
    int paraRuns, charRuns;
  } cases[] = {
      {"negative paragraph count", paraRun(0xFFFFFFFFu, 0, words({0})), PPT_Err_Damaged, 0, 0},
      {"negative character count after one run",
       join({paraRun(10, 0, words({0})), words({4}), words({0}), words({0x80000000u}), words({0})}), PPT_Err_Damaged,
       1, 1},
      {"truncated paragraph exception", paraRun(3, 0, join({words({1u << 12}), Bytes{1}})), 0, 1, 0},
      {"no character runs", paraRun(10, 0, words({0})), 0, 1, 0},
      {"empty", Bytes{}, 0, 0, 0},
  };
  // A count with the top bit set is negative and reported as damage, while data that merely stops
  // early is accepted with the runs found so far. A truncated exception still leaves its run in
  // the list.
  for (Case &c : cases) {
    // Both lists were destroyed at the end of the previous round, so the pointers are cleared to
    // keep a stale list from being counted or destroyed again.
    paras = nullptr;
    chars = nullptr;
    EXPECT_EQ(PPT_translateStyleTextPropAtom(c.body.data(), (uint32_t)c.body.size(), 9, &paras, &chars), c.expect)
        << c.name;
    int n = 0;
    for (PPT_ParaRun *r = paras; r != nullptr; r = r->next) n++;
    EXPECT_EQ(n, c.paraRuns) << c.name;
    n = 0;
    for (PPT_CharRun *r = chars; r != nullptr; r = r->next) n++;
    EXPECT_EQ(n, c.charRuns) << c.name;
    // The lists belong to the caller even when the call reports damage: the second row fails but
    // still hands back one run of each sort. The empty row passes null to both functions.
    PPT_ParaRun_destroyList(paras);
    PPT_CharRun_destroyList(chars);
  }
}

TEST(PptTextStyles, RulersOverrideRunMargins) {
  Bytes body = join({paraRun(3, 0, join({words({1u << 10}), Bytes{50, 0}})), paraRun(3, 1, words({0})),
                     paraRun(3, 0, words({0}))});
  PPT_ParaRun *paras = nullptr;
  PPT_CharRun *chars = nullptr;
  // The counts add up to 9 of the 21 needed for 20 characters, so all the data is used up by
  // paragraph runs.
  ASSERT_EQ(PPT_translateStyleTextPropAtom(body.data(), (uint32_t)body.size(), 20, &paras, &chars), 0);
  // Level count, left margin and indent of level 1.
  Bytes ruler = join({words({1u << 1 | 1u << 3 | 1u << 8}), Bytes{5, 0, 0x20, 0, 0x10, 0}});
  ASSERT_EQ(PPT_applyTextRuler(ruler.data(), (uint32_t)ruler.size(), paras), 0);
  // Both runs of level 0 must change, including the last one, which had no margins of its own; the
  // run of level 1 between them stays untouched because the ruler says nothing of its level.
  for (PPT_ParaRun *r = paras; r != nullptr; r = r->next) {
    if (r->level == 0) {
      EXPECT_EQ(r->style.leftMargin, 0x20u);
      EXPECT_EQ(r->style.indent, 0x10u) << "the ruler replaces the run's own indent";
      EXPECT_EQ(r->style.flags & (PPT_Para_LeftMargin | PPT_Para_Indent), PPT_Para_LeftMargin | PPT_Para_Indent);
    } else {
      EXPECT_EQ(r->style.flags, 0u);
    }
  }
  // A ruler cut short applies what it read.
  Bytes cut = join({words({1u << 4 | 1u << 9}), Bytes{0x30, 0}});
  paras->next->style.flags = 0;
  ASSERT_EQ(PPT_applyTextRuler(cut.data(), (uint32_t)cut.size(), paras), 0);
  EXPECT_EQ(paras->next->style.leftMargin, 0x30u);
  EXPECT_EQ(paras->next->style.flags, PPT_Para_LeftMargin);
  PPT_ParaRun_destroyList(paras);
}

// Feeds master style atoms to the reader. The style sheet lives in the context and outlasts each
// read, so successive reads on one object build up one sheet. The context points at the object's
// own stream member, so a copied object would still refer to the first one's stream.
struct MasterStyle {
  Bytes bytes;
  PPT_Context context;
  Escher_stream stream;
  MasterStyle() {
    memset(&context, 0, sizeof context);
    PPT_StyleSheet_initialise(&context);
    context.stream = &stream;
  }
  int read(uint32_t instance, const Bytes &body) {
    // The body is usually a temporary, so it is copied into a member and the memory given to the
    // stream lasts beyond the call.
    bytes = body;
    Escher_stream_from_memory(&stream, bytes.data(), (uint32_t)bytes.size());
    // The header is passed beside the stream, which starts at the body; the instance selects the
    // text type whose styles are filled.
    Escher_RecordHeader h = {0, (uint16_t)instance, 4003, (uint32_t)body.size()};
    return PPT_readTxMasterStyleAtom(&context, &h);
  }
};

// One level: paragraph exception with an alignment, character exception with a size.
Bytes level(uint16_t alignment, uint16_t size, bool levelWord) {
  Bytes b;
  // A level takes 12 bytes, two masks of 4 with a 2-byte value each, or 14 with the level word in
  // front.
  if (levelWord) put16(b, 0);
  return join({b, words({1u << 11}), Bytes{(unsigned char)alignment, 0}, words({1u << 17}),
               Bytes{(unsigned char)size, 0}});
}

TEST(PptTextStyles, MasterStylesAndCompletion) {
  MasterStyle m;
  // TxBody: two levels, no level words.
  Bytes count2 = Bytes{2, 0};
  ASSERT_EQ(m.read(1, join({count2, level(1, 20, false), level(2, 18, false)})), 0);
  // The first index is the text type, taken from the record's instance, and the second the level
  // counted from 0. Later reads into m show through this pointer.
  PPT_StyleEntry(*e)[PPT_Levels] = m.context.styleSheet.entries;
  EXPECT_EQ(e[1][0].paragraph.alignment, 1u);
  EXPECT_EQ(e[1][1].character.size, 18u);
  // TxCenterBody reads a level word before each level.
  ASSERT_EQ(m.read(5, join({Bytes{1, 0}, level(3, 30, true)})), 0);
  EXPECT_EQ(e[5][0].paragraph.alignment, 3u);
  EXPECT_EQ(e[5][0].character.size, 30u);
  // A second TxOther style is ignored once the first is in.
  ASSERT_EQ(m.read(4, join({Bytes{1, 0}, level(0, 12, false)})), 0);
  ASSERT_EQ(m.read(4, join({Bytes{1, 0}, level(1, 99, false)})), 0);
  EXPECT_EQ(e[4][0].character.size, 12u);

  struct Bad {
    const char *name;
    uint32_t instance;
    Bytes body;
    int expect;
  } bad[] = {
      {"over 300 bytes", 1, Bytes(301, 0), PPT_Err_Damaged},
      {"too little after the count", 0, Bytes{1, 0, 0, 0, 0, 0}, PPT_Err_Damaged},
      {"cut inside the second level", 0, join({count2, level(1, 20, false), Bytes{0, 0, 0}}), PPT_Err_Damaged},
      {"instance 9 skipped", 9, join({count2, Bytes(3, 0)}), 0},
      {"level count 0", 2, Bytes{0, 0}, 0},
  };
  // The 301 zero bytes announce 0 levels, which the last row shows to be acceptable, so their
  // length alone makes them damaged. The skipped instance 9 has a body that ends inside its first
  // level, yet returns 0 because it is not parsed.
  for (Bad &b : bad) {
    MasterStyle t;
    EXPECT_EQ(t.read(b.instance, b.body), b.expect) << b.name;
  }
  // Ten levels announced: five are read, and nothing past the style sheet.
  Bytes many = Bytes{10, 0};
  // The sizes run from 10 to 19, so the fifth level, index 4, must hold 14. The body is 2 + 10 *
  // 12 = 122 bytes, within the length limit.
  for (int i = 0; i < 10; i++) many = join({many, level(1, (uint16_t)(10 + i), false)});
  MasterStyle t;
  EXPECT_EQ(t.read(3, many), 0);
  EXPECT_EQ(t.context.styleSheet.entries[3][4].character.size, 14u);

  // Completion: TxOther gives TxBody level 1 its missing values; levels
  // inherit from the level above; TxQuarterBody inherits from TxBody.
  e[4][0].paragraph.lineSpacing = 90;
  // The flag marks the value as present; without it completion would have no line spacing to pass
  // on.
  e[4][0].paragraph.flags |= PPT_Para_LineSpacing;
  m.context.rightToLeft = 1;
  PPT_StyleSheet_complete(&m.context);
  EXPECT_EQ(e[4][0].paragraph.textDirection, 1u);
  EXPECT_EQ(e[1][0].paragraph.lineSpacing, 90);
  EXPECT_EQ(e[1][0].paragraph.alignment, 1u) << "its own value stays";
  // Only two levels of TxBody were read, so the third takes 18 from the second. Its line spacing
  // of 90 has travelled further, from TxOther through the levels above.
  EXPECT_EQ(e[1][2].character.size, 18u) << "level 3 from level 2";
  EXPECT_EQ(e[1][2].paragraph.lineSpacing, 90);
  EXPECT_EQ(e[8][2].character.size, 18u) << "TxQuarterBody level 3 from TxBody level 3";
  EXPECT_EQ(e[8][2].paragraph.alignment, 2u);
  EXPECT_EQ(e[6][0].character.flags, e[0][0].character.flags) << "TxCenterTitle from TxTitle";

  PPT_StyleSheet_reset(&m.context);
  EXPECT_EQ(e[1][0].character.flags & PPT_Char_Size, PPT_Char_Size);
  // Reset drops even the size and alignment this level had read from its atom; of TxBody, the
  // first level keeps its values.
  EXPECT_EQ(e[1][1].character.flags, 0u);
  EXPECT_NE(e[4][1].paragraph.flags, 0u) << "TxOther keeps every level";
}

TEST(PptTextStyles, EncodingRoundTrips) {
  PPT_CharStyle c;
  memset(&c, 0, sizeof c);
  c.flags = PPT_Char_FontStyle;
  c.fontStyle = 1;
  uint32_t length = 0;
  unsigned char *bytes = PPT_encodeCharStyle(&c, &length);
  ASSERT_NE(bytes, nullptr);
  // One style bit is set, yet all 16 low bits of the mask are written, so the reader takes every
  // font style bit from the word that follows.
  EXPECT_EQ(Bytes(bytes, bytes + length), (Bytes{0xFF, 0xFF, 0, 0, 1, 0}));
  Pal_Mem_free(bytes);

  c.flags = PPT_Char_FontStyle | PPT_Char_Font | PPT_Char_SymbolFont | PPT_Char_Size | PPT_Char_Colour |
            PPT_Char_Position;
  c.fontStyle = 0x13;
  c.font = 2;
  c.symbolFont = 5;
  c.size = 44;
  c.colour = 0x08FF0000u;
  c.position = -25;
  bytes = PPT_encodeCharStyle(&c, &length);
  ASSERT_NE(bytes, nullptr);
  // The mask takes 4 bytes, the colour 4, and the other five values 2 each.
  EXPECT_EQ(length, 18u);
  PPT_CharStyle back;
  memset(&back, 0, sizeof back);
  EXPECT_EQ(PPT_readCharStyle(bytes, length, &back), 18u);
  // Comparing whole structures works because both were zeroed first, which makes padding and unset
  // fields equal.
  EXPECT_EQ(memcmp(&back, &c, sizeof c), 0);
  Pal_Mem_free(bytes);

  PPT_ParaStyle p;
  memset(&p, 0, sizeof p);
  p.flags = PPT_Para_BulletChar | PPT_Para_BulletFont | PPT_Para_BulletSize | PPT_Para_BulletColour |
            PPT_Para_Alignment | PPT_Para_LineSpacing | PPT_Para_SpaceBefore | PPT_Para_SpaceAfter |
            PPT_Para_TextDirection;
  p.bulletChar = 0x2013;
  p.bulletFont = 1;
  p.bulletSize = 80;
  p.bulletColour = 0x01020304;
  p.alignment = 3;
  p.lineSpacing = -100;
  p.spaceBefore = 20;
  p.spaceAfter = 10;
  p.textDirection = 1;
  bytes = PPT_encodeParaStyle(&p, 0, &length);
  ASSERT_NE(bytes, nullptr);
  // The mask and bullet colour take 4 bytes each, and the other eight values 2 each.
  EXPECT_EQ(length, 24u);
  PPT_ParaStyle pback;
  memset(&pback, 0, sizeof pback);
  EXPECT_EQ(PPT_readParaStyle(bytes, length, &pback), 24u);
  EXPECT_EQ(memcmp(&pback, &p, sizeof p), 0);
  Pal_Mem_free(bytes);
  // Bullet flags, margins, indents and the tab size are written too, in the
  // reader's order: a bulleted paragraph encoded again keeps its bullet.
  p.flags |= PPT_Para_LeftMargin | PPT_Para_Indent | PPT_Para_BulletFlags | PPT_Para_DefaultTab;
  p.bulletFlags = 0x000F;
  p.leftMargin = 576;
  p.indent = 288;
  p.defaultTab = 144;
  bytes = PPT_encodeParaStyle(&p, 0, &length);
  ASSERT_NE(bytes, nullptr);
  // The four added values are one word each, so 24 grows to 32.
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(bytes[0] & 0x0F, 0x0F);
  // Without clearing, values left from the first round trip could hide a field that was not read
  // this time.
  memset(&pback, 0, sizeof pback);
  EXPECT_EQ(PPT_readParaStyle(bytes, length, &pback), 32u);
  EXPECT_EQ(memcmp(&pback, &p, sizeof p), 0);
  Pal_Mem_free(bytes);
}

// Run lists written back: raw bytes kept as read, styles encoded where a run
// has none, empty runs left out; what is written reads back as the same runs.
TEST(PptTextStyles, RunListsWrittenBack) {
  // Read: a paragraph run of 5 at level 1 with alignment 1, one of 0, one of
  // 2; a character run of 7 that is bold.
  Bytes atom;
  // The three runs take 12, 10 and 10 bytes: a 4-byte count in little-endian order, a level word
  // and an exception. In the first exception 0x08 in the second byte is bit 11, the alignment.
  for (uint32_t v : {5u, 0u, 2u}) {
    for (int i = 0; i < 4; i++) atom.push_back((unsigned char)(v >> (8 * i)));
    atom.push_back(v == 5 ? 1 : 0), atom.push_back(0);
    Bytes exception = v == 5 ? Bytes{0, 0x08, 0, 0, 1, 0} : Bytes{0, 0, 0, 0};
    atom.insert(atom.end(), exception.begin(), exception.end());
  }
  Bytes chars = {7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0};
  atom.insert(atom.end(), chars.begin(), chars.end());
  PPT_ParaRun *para = nullptr;
  PPT_CharRun *character = nullptr;
  // The counts 5 + 0 + 2 make 7, which covers the 6 characters and the final end.
  ASSERT_EQ(PPT_translateStyleTextPropAtom(atom.data(), (uint32_t)atom.size(), 6, &para, &character), 0);
  // A run made by an edit has no raw bytes: its style is encoded.
  character->rawLength = 0;
  PPT_SaveContext save = {};
  Escher_RecordHeader header = {0, 0, 4001, 0};
  EXPECT_EQ(PPT_encodeParaAttrs(nullptr, &header, para), Error_MissingArgument);
  // Paragraph runs must be written before character runs, as the reader expects them in that
  // order. Both calls append to the same buffer.
  ASSERT_EQ(PPT_encodeParaAttrs(&save, &header, para), 0);
  ASSERT_EQ(PPT_encodeCharAttrs(&save, &header, character), 0);
  // The header started at 0 and grows with each append, so this also shows that the refused call
  // above added nothing to it.
  EXPECT_EQ(header.length, save.length);
  Bytes expected = atom;
  // The first run fills bytes 0 to 11, so the empty one occupies 12 to 21.
  expected.erase(expected.begin() + 12, expected.begin() + 22); // the empty run
  EXPECT_EQ(Bytes(save.buffer, save.buffer + save.length), expected);
  PPT_ParaRun *para2 = nullptr;
  PPT_CharRun *character2 = nullptr;
  ASSERT_EQ(PPT_translateStyleTextPropAtom(save.buffer, save.length, 6, &para2, &character2), 0);
  ASSERT_NE(para2, nullptr);
  ASSERT_NE(para2->next, nullptr);
  EXPECT_EQ(para2->level, 1u);
  EXPECT_EQ(para2->style.alignment, 1u);
  EXPECT_EQ(para2->next->count, 2);
  ASSERT_NE(character2, nullptr);
  EXPECT_EQ(character2->count, 7);
  EXPECT_EQ(character2->style.fontStyle, 1u);
  PPT_ParaRun_destroyList(para);
  PPT_CharRun_destroyList(character);
  PPT_ParaRun_destroyList(para2);
  PPT_CharRun_destroyList(character2);
  // The buffer grown by the encoders belongs to the caller.
  Pal_Mem_free(save.buffer);
}

} // namespace
