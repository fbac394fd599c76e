// The piece table: cp/fc mapping of 8- and 16-bit pieces, the made-up
// table of a file without a CLX, hostile CLXs, and text decoding.
#include <stdlib.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/tests/word_test_util.h"

namespace {

// One piece as clx writes it. Its first cp is the cpEnd of the piece before it, or firstCp for the
// first piece.
struct Piece {
  int32_t cpEnd;
  // Stored as given. With 0x40000000 set the piece is 8-bit and the remaining bits are twice its
  // offset, so 0x800 | 0x40000000 starts at 0x400.
  uint32_t fc;
  uint16_t prm;
};

// A CLX of property entries and pieces starting at cp 0.
std::vector<uint8_t> clx(const std::vector<std::vector<uint8_t>> &entries, const std::vector<Piece> &pieces,
                         int32_t firstCp = 0) {
  Bytes b;
  for (const auto &e : entries) b.u8(1).u16((uint32_t)e.size()).raw(e);
  uint32_t n = (uint32_t)pieces.size();
  // The tag 2 is followed by the byte length of the rest: n + 1 cps of four bytes and n
  // descriptors of eight, so two pieces give 12 + 16 = 28.
  b.u8(2).u32(4 * (n + 1) + 8 * n).u32((uint32_t)firstCp);
  for (const Piece &p : pieces) b.u32((uint32_t)p.cpEnd);
  for (const Piece &p : pieces) b.u16(0).u32(p.fc).u16(p.prm);
  return b.b;
}

class WordPieces : public WordDocTest {
protected:
  // Puts the CLX at offset 8 of the table stream and returns the first error of opening the file
  // or building the table. wordSize matters to the result, since pieces that leave the word stream
  // are dropped.
  int openWithClx(const std::vector<uint8_t> &clxBytes, size_t wordSize = 0x1000) {
    DocStreams s;
    s.word = Fib8();
    s.word.resize(wordSize);
    s.table = std::vector<uint8_t>(8, 0);
    s.table.insert(s.table.end(), clxBytes.begin(), clxBytes.end());
    Fib8Pair(s.word, WordFib_Clx, 8, (uint32_t)clxBytes.size());
    int err = open(s);
    if (err == 0) err = buildPieceTable(info);
    return err;
  }
};

TEST_F(WordPieces, EightAndSixteenBitPieces) {
  // cps 0-10 8-bit at 0x400, 10-20 16-bit at 0x800.
  ASSERT_EQ(openWithClx(clx({}, {{10, 0x800 | 0x40000000u, 0}, {20, 0x800, 0}})), 0);
  ASSERT_EQ(info->pieces.pieceCount, 2u);
  struct Case {
    int32_t cp;
    int err;
    uint32_t fc;
    int wide;
  } cases[] = {{3, 0, 0x403, 0}, {13, 0, 0x806, 1}, {20, 0, 0x814, 1}, {21, Word_Err_CpNotInPiece, 0, 0},
               {-1, Word_Err_CpNotInPiece, 0, 0}};
  // cp 13 is three characters into the 16-bit piece, so its offset is 0x800 + 3 * 2 = 0x806. cp 20
  // is past the last character but still resolves, while 21 does not.
  for (const Case &c : cases) {
    uint32_t fc = 0;
    int wide = -1;
    EXPECT_EQ(cpToFc(c.cp, &fc, &wide, info), c.err) << c.cp;
    if (c.err == 0) {
      EXPECT_EQ(fc, c.fc) << c.cp;
      EXPECT_EQ(wide, c.wide) << c.cp;
    }
  }
  int32_t cp = -1;
  EXPECT_EQ(fcToCp(0x403, &cp, info), 0);
  EXPECT_EQ(cp, 3);
  EXPECT_EQ(fcToCp(0x806, &cp, info), 0);
  EXPECT_EQ(cp, 13);
  EXPECT_EQ(fcToCp(0x814, &cp, info), 0); // just past the last piece: the end cp
  EXPECT_EQ(cp, 20);
  EXPECT_EQ(fcToCp(0x40A, &cp, info), Word_Err_FcNotInPiece); // just past a middle piece
  int32_t start = 0, end = 0, next = 0, last = 0;
  int wide = 0;
  EXPECT_EQ(getPieceBoundsCp(12, &start, &end, &wide, info), 0);
  EXPECT_EQ(start, 10);
  EXPECT_EQ(end, 20);
  EXPECT_EQ(wide, 1);
  // Unlike cpToFc, this lookup does not count the end cp of the last piece as part of it.
  EXPECT_EQ(getPieceBoundsCp(20, nullptr, nullptr, nullptr, info), Word_Err_CpNotInPiece);
  EXPECT_EQ(getStartOfNextPieceCp(20, &next, info), 0); // the last piece holds its end here
  EXPECT_EQ(next, 20);
  // The result is the last cp inside the piece, one below its exclusive end of 10.
  EXPECT_EQ(getEndOfCurrentPieceCp(5, &last, info), 0);
  EXPECT_EQ(last, 9);
  EXPECT_EQ(getEndOfCurrentPieceCp(20, &last, info), Word_Err_NotFound);
  int flag = 0;
  inSamePiece(2, 9, &flag, info);
  EXPECT_EQ(flag, 1);
  // cp 10 already belongs to the second piece.
  inSamePiece(2, 10, &flag, info);
  EXPECT_EQ(flag, 0);
  // 0x808 is eight bytes into the 16-bit piece, which makes four characters after cp 10.
  getCpFromFc(15, 0x808, &cp, info);
  EXPECT_EQ(cp, 14);
}

// A cp's piece is the first whose range holds it (found by halving: the
// table keeps pieces only while their cps rise, so a piece that stands
// still or falls ends it).
TEST_F(WordPieces, ACpFindsTheFirstPieceHoldingIt) {
  // The first table keeps two pieces because cp 20 repeats, and the third keeps one because 5
  // falls below 10. The second is a single piece from cp 3 to 7, so cps below 3 must find nothing.
  const std::vector<std::vector<Piece>> tables = {
      {{10, 0x400 | 0x40000000u, 0}, {20, 0x800, 0}, {20, 0x900, 0}, {35, 0xA00 | 0x40000000u, 0},
       {36, 0xB00, 0}, {50, 0xC00, 0}},
      {{7, 0x400 | 0x40000000u, 0}},
      {{10, 0x400 | 0x40000000u, 0}, {5, 0x800, 0}, {30, 0x900, 0}, {20, 0xA00, 0}}};
  for (size_t t = 0; t < tables.size(); t++) {
    ASSERT_EQ(openWithClx(clx({}, tables[t], t == 1 ? 3 : 0)), 0) << t;
    uint32_t n = info->pieces.pieceCount;
    ASSERT_GT(n, 0u) << t;
    EXPECT_EQ(info->pieces.ascending, 1) << t;
    // With last set, the end cp of the final piece counts as inside it: in the second table cp 7
    // gives piece 0, and without it -1.
    for (int last = 0; last < 2; last++) {
      for (int32_t cp = -2; cp <= 55; cp++) {
        int64_t expected = -1;
        // A plain scan from the front serves as the reference; stopping at the first match makes
        // it the first piece holding the cp.
        for (uint32_t i = 0; i < n && expected < 0; i++) {
          int32_t a = MSWord_pieceCp(info, i), b = MSWord_pieceCp(info, i + 1);
          if (cp >= a && (cp < b || (last && i + 1 == n && cp == b))) expected = i;
        }
        EXPECT_EQ(MSWord_findPiece(info, cp, last), expected) << t << " " << cp << " " << last;
      }
    }
  }
}

TEST_F(WordPieces, WithoutClxPiecesAreMadeUp) {
  DocStreams s;
  s.word = Fib6();
  // Offsets 24 and 28 hold fcMin and fcMac, which bound the text when there is no CLX to describe
  // it.
  Put32(s.word, 24, 0x400);
  Put32(s.word, 28, 0x400 + 70000);
  s.word.resize(0x400 + 70000);
  s.tableName = nullptr;
  ASSERT_EQ(open(s), 0);
  ASSERT_EQ(buildPieceTable(info), 0);
  // The 70000 bytes of 8-bit text are split every 32768 characters: 32768, 32768 and a rest of
  // 4464.
  ASSERT_EQ(info->pieces.pieceCount, 3u);
  EXPECT_EQ(MSWord_pieceCp(info, 1), 32768);
  EXPECT_EQ(MSWord_pieceCp(info, 2), 65536);
  EXPECT_EQ(MSWord_pieceCp(info, 3), 70000);
  uint32_t fc = 0;
  ASSERT_EQ(cpToFc(100, &fc, nullptr, info), 0);
  EXPECT_EQ(fc, 0x400u + 100);
  int32_t next = 0, last = 0;
  EXPECT_EQ(getStartOfNextPieceCp(100, &next, info), 0);
  EXPECT_EQ(next, 32768);
  EXPECT_EQ(getEndOfCurrentPieceCp(40000, &last, info), 0);
  EXPECT_EQ(last, 65535);
  // fcMac beyond the stream, or below fcMin, bounds the text by what is there.
  Put32(s.word, 28, 0x7FFFFFFF);
  // The header was changed in s, so the file has to be written and opened again before the table
  // is rebuilt.
  ASSERT_EQ(open(s), 0);
  ASSERT_EQ(buildPieceTable(info), 0);
  EXPECT_EQ(MSWord_pieceCp(info, info->pieces.pieceCount), 70000);
  Put32(s.word, 28, 0x10);
  ASSERT_EQ(open(s), 0);
  // Text bounds that cross give an empty table, not an error.
  ASSERT_EQ(buildPieceTable(info), 0);
  EXPECT_EQ(info->pieces.pieceCount, 0u);
}

TEST_F(WordPieces, HostileClxGivesAShorterOrEmptyTable) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    uint32_t pieces;
  };
  std::vector<uint8_t> entryOverrun = clx({{1, 2, 3}}, {{10, 0x800, 0}});
  // Byte 1 is the low byte of the entry's 16-bit size, raised here from 3 to 240.
  entryOverrun[1] = 0xF0; // a property entry longer than the CLX
  std::vector<uint8_t> lengthOverrun = clx({}, {{10, 0x800, 0}});
  // With no property entries the piece tag is byte 0 and its length starts at byte 1.
  Put32(lengthOverrun, 1, 1000);
  std::vector<uint8_t> shortPlc = clx({}, {});
  Put32(shortPlc, 1, 3);
  // The word stream is 0x1000 bytes. The piece of cps 10 to 2000 needs 3980 bytes from 0x900 and
  // overruns it; the 8-bit one starts at 0x2000 / 2 = 0x1000, right at its end. In both cases the
  // good piece before is kept.
  Case cases[] = {
      {"good", clx({{0x03, 0x30, 1}}, {{10, 0x800, 0}, {20, 0x900, 3}}), 2},
      {"cps not rising", clx({}, {{10, 0x800, 0}, {10, 0x900, 0}, {30, 0xA00, 0}}), 1},
      {"piece past the stream", clx({}, {{10, 0x800, 0}, {2000, 0x900, 0}}), 1},
      {"8-bit piece past the stream", clx({}, {{10, 0x800, 0}, {20, 0x2000 | 0x40000000u, 0}}), 1},
      {"negative first cp", clx({}, {{10, 0x800, 0}}, -5), 0},
      {"entry overruns", entryOverrun, 0},
      {"no piece tag", {1, 0, 0, 7, 7}, 0},
      {"length overruns", lengthOverrun, 0},
      {"length below 4", shortPlc, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Damage inside the CLX is no error: building succeeds with the pieces that come before the
    // first bad one.
    ASSERT_EQ(openWithClx(c.bytes), 0);
    EXPECT_EQ(info->pieces.pieceCount, c.pieces);
    uint32_t fc = 0;
    EXPECT_EQ(cpToFc(0, &fc, nullptr, info), c.pieces ? 0 : Word_Err_CpNotInPiece);
  }
  // A CLX whose fc/lcb leave the table stream fails the read.
  DocStreams s;
  s.word = Fib8();
  s.table = std::vector<uint8_t>(10, 0);
  // Bytes 8 to 108 are asked of a table stream of 10.
  Fib8Pair(s.word, WordFib_Clx, 8, 100);
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(buildPieceTable(info), Ole_Err_EndOfStream);
}

TEST(WordText, LanguageChoosesTheDecoder) {
  struct Case {
    int lid;
    int codepage;
    uint8_t byte;
    uint16_t expect;
  } cases[] = {{1049, 10, 0xC0, 0x0410}, {2057, 11, 0x80, 0x20AC}, {1032, 12, 0xC1, 0x0391},
               {1037, 14, 0xE0, 0x05D0}, {1025, 15, 0xC7, 0x0627}, {1029, 9, 0x8A, 0x0160},
               {1055, 13, 0xD0, 0x011E}, {1061, 16, 0xC0, 0x0104}, {1054, 8, 0xA1, 0x0E01}};
  // Each byte is one whose meaning depends on the code page, as 0x80 is the euro sign in
  // Windows-1252; the 'A' before it must come through unchanged in all of them.
  for (const Case &c : cases) {
    EXPECT_EQ(languageIdToCodepage(c.lid), c.codepage) << c.lid;
    uint8_t bytes[2] = {'A', c.byte};
    WordText8 text = {0, 2, bytes};
    uint16_t *out = nullptr;
    ASSERT_EQ(convertUint8ToUnicode(&text, c.lid, &out, nullptr), 0) << c.lid;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], c.expect) << c.lid;
    EXPECT_EQ(out[2], 0);
    Pal_Mem_free(out);
  }
  EXPECT_EQ(languageIdToCodepage(1041), 34);
  EXPECT_EQ(languageIdToCodepage(2052), 38);
  uint16_t *out = nullptr;
  // Text marked 1 in its first field is not converted: the call succeeds with a null result, so
  // success alone does not mean there is text.
  WordText8 wide = {1, 2, (const uint8_t *)"ab"};
  EXPECT_EQ(convertUint8ToUnicode(&wide, 1033, &out, nullptr), 0);
  EXPECT_EQ(out, nullptr);
}

class WordAnld : public WordDocTest {};

// One operand buffer is changed step by step, so later reads keep the earlier changes: font 5 and
// the counts of 200 still hold in the last one.
TEST_F(WordAnld, SymbolTextAndClampedOperands) {
  bare(Word_Ident6);
  // The operand's font, the 16-bit value at offset 6, is 3 as well, so its text byte 0xB7 is moved
  // to 0xF000 + 0xB7.
  info->symbolFont = 3;
  Bytes b;
  b.u8(23).u8(1).u8(0).u8(0).u8(0).u8(0).u16(3).u16(20).u16(1).u16(0).u16(0);
  b.u8(0).u8(0).u8(0).u8(0); // the four flag bytes
  b.u8(0xB7).u8(0).zeros(30);
  WordANLD anld;
  initANLD(&anld);
  ASSERT_EQ(readAnld(b.b.data(), (uint32_t)b.size(), &anld, info), 0);
  EXPECT_EQ(anld.rgxch[0], 0xF0B7);
  EXPECT_EQ(anld.rgxch[1], 0);
  // Another font: Latin-1 of cxchTextBefore + cxchTextAfter bytes.
  b.b[6] = 5;
  // The text begins at offset 20, behind 16 bytes of fields and the four flag bytes. The counts
  // are 1 and 0, so the 'x' must not be read.
  b.b[20] = 0xE9;
  b.b[21] = 'x';
  initANLD(&anld);
  ASSERT_EQ(readAnld(b.b.data(), (uint32_t)b.size(), &anld, info), 0);
  EXPECT_EQ(anld.rgxch[0], 0xE9);
  EXPECT_EQ(anld.rgxch[1], 0);
  // Counts beyond the operand read only what is there.
  b.b[1] = 200;
  b.b[2] = 200;
  initANLD(&anld);
  // Of the 400 characters claimed, a length of 22 leaves two.
  ASSERT_EQ(readAnld(b.b.data(), 22, &anld, info), 0);
  EXPECT_EQ(anld.rgxch[1], 'x');
  EXPECT_EQ(anld.rgxch[2], 0);
  // A first text byte of 32 or more starts the text at once.
  b.b[16] = 'Z';
  initANLD(&anld);
  // 'Z' stands where the flag bytes would begin, so the text starts at offset 16 and a length of
  // 18 still holds two bytes of it.
  ASSERT_EQ(readAnld(b.b.data(), 18, &anld, info), 0);
  EXPECT_EQ(anld.rgxch[0], 'Z');
}

} // namespace
