// The FIB of both generations, the streams it selects, the DOP read by nFib
// and the error-suppression rule.
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/tests/word_test_util.h"

namespace {

class WordFib : public WordDocTest {};

TEST_F(WordFib, Word97FieldsLandInTheirPlaces) {
  DocStreams s;
  s.word = Fib8(217);
  Put16(s.word, 6, 0x0409);      // lid
  Put16(s.word, 10, 0x0204 | 0x0100); // fWhichTblStm, fComplex, fEncrypted
  Put32(s.word, 14, 0x11223344); // lKey
  Put16(s.word, 60, 0x0419);     // lidFE
  Put32(s.word, 76, 100);        // ccpText
  Put32(s.word, 80, 7);          // ccpFtn
  Put32(s.word, 84, 30);         // ccpHdd
  Put32(s.word, 104, 5);         // ccpHdrTxbx
  Fib8Pair(s.word, WordFib_Clx, 0x55, 0x66);
  Fib8Pair(s.word, WordFib_Modified, 9, 9); // the time stamp is not kept
  Fib8Pair(s.word, WordFib_SttbfUssr, 0x77, 0x88);
  s.table = {1, 2, 3};
  ASSERT_EQ(open(s), 0);
  const WordFIB &f = info->fib;
  EXPECT_EQ(f.wIdent, 0xA5EC);
  EXPECT_EQ(f.nFib, 217);
  EXPECT_EQ(f.lid, 0x0409);
  EXPECT_EQ(f.lKey, 0x11223344u);
  EXPECT_EQ(f.lidFE, 0x0419);
  EXPECT_TRUE(f.flags & WordFib_fEncrypted);
  EXPECT_EQ(f.ccpText, 100u);
  EXPECT_EQ(f.pair[WordFib_Clx].fc, 0x55u);
  EXPECT_EQ(f.pair[WordFib_Clx].lcb, 0x66u);
  EXPECT_EQ(f.pair[WordFib_Modified].fc, 0u);
  EXPECT_EQ(f.pair[WordFib_SttbfUssr].lcb, 0x88u);
  EXPECT_EQ(Ole_stream_size(info->tableStream), 3u);
  // Stories follow each other.
  EXPECT_EQ(info->storyStart[WordStory_Footnotes], 100);
  EXPECT_EQ(info->storyStart[WordStory_Headers], 107);
  EXPECT_EQ(info->storyStart[WordStory_Macros], 137);
  EXPECT_EQ(info->storyStart[WordStory_End], 142);
}

TEST_F(WordFib, TableStreamFollowsFWhichTblStm) {
  DocStreams s;
  s.word = Fib8();
  Put16(s.word, 10, 0); // 0Table
  s.tableName = "0Table";
  s.table = {9};
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(Ole_stream_size(info->tableStream), 1u);
  EXPECT_EQ(info->dataStream, nullptr);
  // The named table stream missing fails the open.
  s.tableName = "1Table";
  EXPECT_EQ(open(s), Ole_Err_NoChild);
}

TEST_F(WordFib, Word6MapsIntoTheWord97Layout) {
  DocStreams s;
  s.word = Fib6();
  Put16(s.word, 10, 0xFFFF); // every flag bit
  s.word[19] = 0xFF;
  Put32(s.word, 32, 4321);   // cbMac
  Put32(s.word, 52, 1000);   // ccpText
  Put32(s.word, 80, 4);      // ccpHdrTxbx
  Put16(s.word, 394, 0xFFFE); // pnChpFirst -2
  Put16(s.word, 400, 0x8001); // cpnBtePap
  for (int pair : {0, 37, 38, 39, 42, 49, 51, 54, 56, 72}) Fib6Pair(s.word, pair, 1000 + pair, 2000 + pair);
  // The reserved pairs between them carry junk that must not show.
  Put32(s.word, 418, 0xDEAD);
  Put32(s.word, 498, 0xDEAD);
  Put32(s.word, 538, 0xDEAD);
  s.tableName = nullptr;
  ASSERT_EQ(open(s), 0);
  const WordFIB &f = info->fib;
  EXPECT_EQ(f.flags, 0x1DFF); // fWhichTblStm and the last three cleared
  EXPECT_EQ(f.flags2, 0);
  EXPECT_EQ(f.csw, 14);
  EXPECT_EQ(f.wMagicCreated, 0x6A62);
  EXPECT_EQ(f.cbMac, 4321u);
  EXPECT_EQ(f.ccpText, 1000u);
  EXPECT_EQ(f.ccpHdrTxbx, 4u);
  EXPECT_EQ((int32_t)f.pnChpFirst, -2);
  EXPECT_EQ(f.cpnBtePap, 0x8001u);
  for (int pair : {0, 37, 38, 39, 42, 49, 51, 54, 56, 72}) {
    EXPECT_EQ(f.pair[pair].fc, 1000u + pair) << pair;
    EXPECT_EQ(f.pair[pair].lcb, 2000u + pair) << pair;
  }
  for (int pair : {(int)WordFib_PlcspaMom, (int)WordFib_PlcspaHdr, (int)WordFib_DggInfo, 55, 73})
    EXPECT_EQ(f.pair[pair].fc | f.pair[pair].lcb, 0u) << pair;
  // The table and data streams are the WordDocument stream.
  EXPECT_EQ(info->tableStream, info->wordStream);
  EXPECT_EQ(info->dataStream, info->wordStream);
}

TEST_F(WordFib, RefusesUnknownAndShortStreams) {
  DocStreams s;
  s.word = Fib8();
  Put16(s.word, 0, 0xA5DB);
  EXPECT_EQ(open(s), Word_Err_NotWordFile);
  s.word = Fib8();
  s.word.resize(897);
  EXPECT_EQ(open(s), Ole_Err_EndOfStream);
  s.word = Fib6();
  s.word.resize(681);
  s.tableName = nullptr;
  EXPECT_EQ(open(s), Ole_Err_EndOfStream);
}

// DOP bytes with every byte set to its offset's low bits.
std::vector<uint8_t> dopBytes() {
  std::vector<uint8_t> d(500);
  for (size_t i = 0; i < d.size(); i++) d[i] = (uint8_t)(i * 3 + 1);
  return d;
}

TEST_F(WordFib, DopReadsAsMuchAsNFibSays) {
  struct Case {
    uint32_t nFib;
    bool ext, rest;
  } cases[] = {{101, false, false}, {103, true, false}, {105, true, false},
               {106, true, true},   {193, true, false}, {194, true, true}, {217, true, true}};
  std::vector<uint8_t> d = dopBytes();
  WordDOP full;
  MSWord_unpackDOP(d.data(), 500, &full);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nFib);
    DocStreams s;
    s.word = Fib8(c.nFib);
    s.table = std::vector<uint8_t>(16, 0);
    s.table.insert(s.table.end(), d.begin(), d.end());
    Fib8Pair(s.word, WordFib_Dop, 16, 1); // lcbDop is not looked at
    ASSERT_EQ(open(s), 0);
    ASSERT_EQ(buildDOP(info), 0);
    const WordDOP &r = info->dop;
    EXPECT_EQ(r.flags0, full.flags0);
    EXPECT_EQ(r.lKeyProtDoc, full.lKeyProtDoc);
    EXPECT_EQ(r.dttmCreated, 0u); // skipped by the first step
    EXPECT_EQ(r.coptsExt, c.ext ? full.coptsExt : (uint32_t)(full.copts & 0xFFF));
    EXPECT_EQ(r.adt, c.rest ? full.adt : 0);
    EXPECT_EQ(r.rest[409], c.rest ? full.rest[409] : 0);
  }
}

// What a save keeps of the DOP: a Word 97 file's own bytes, lcbDop of
// them (at least 500, at most 4096), dates and later fields with them; the
// record as read for a Word 6 file or a DOP past the stream's end.
TEST_F(WordFib, DopIsKeptAsTheFileHoldsIt) {
  struct Case {
    uint32_t nFib, lcb, table; // lcbDop, bytes of table stream after the DOP's offset
    uint32_t length;
    bool own;
  } cases[] = {{193, 674, 700, 674, true}, {217, 500, 500, 500, true},  {193, 300, 500, 500, true},
               {193, 9000, 9000, 4096, true}, {193, 800, 600, 500, false}, {101, 674, 700, 500, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nFib * 100000 + c.lcb);
    DocStreams s;
    s.word = Fib8(c.nFib);
    s.table = std::vector<uint8_t>(16, 0);
    for (uint32_t i = 0; i < c.table; i++) s.table.push_back((uint8_t)(i * 7 + 3));
    Fib8Pair(s.word, WordFib_Dop, 16, c.lcb);
    ASSERT_EQ(open(s), 0);
    ASSERT_EQ(buildDOP(info), 0);
    uint8_t *kept = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(MSWord_keepDOP(info, &kept, &length), 0);
    ASSERT_EQ(length, c.length);
    uint8_t record[WordDop_Size];
    MSWord_packDOP(&info->dop, record);
    for (uint32_t i = 0; i < length; i++) {
      uint8_t want = c.own && i < c.lcb ? (uint8_t)(i * 7 + 3) : i < WordDop_Size ? record[i] : 0;
      if (kept[i] != want) {
        ADD_FAILURE() << "byte " << i;
        break;
      }
    }
    Pal_Mem_free(kept);
  }
}

TEST_F(WordFib, DopCountsHeaderStoriesAndFailsOnShortTables) {
  for (auto [grpfIhdt, added] : {std::pair{0x20, 1}, {0x1F, 0}, {0xE0, 3}, {0xA0, 2}}) {
    DocStreams s;
    s.word = Fib8(217);
    s.table = std::vector<uint8_t>(500, 0);
    s.table[1] = (uint8_t)grpfIhdt;
    ASSERT_EQ(open(s), 0);
    ASSERT_EQ(buildDOP(info), 0);
    EXPECT_EQ(info->headerStoryCounter, added) << grpfIhdt;
  }
  DocStreams s;
  s.word = Fib8(217);
  s.table = std::vector<uint8_t>(499, 0);
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(buildDOP(info), Ole_Err_EndOfStream);
  Fib8Pair(s.word, WordFib_Dop, 0xFFFFFF00u, 0);
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(buildDOP(info), Ole_Err_EndOfStream);
}

TEST(WordSuppressError, KeepsTheLastAndStopsOnFatal) {
  int remembered = 0;
  EXPECT_EQ(MSWord_suppressError(0, &remembered), 0);
  EXPECT_EQ(remembered, 0);
  EXPECT_EQ(MSWord_suppressError(3844, &remembered), 0);
  EXPECT_EQ(remembered, 3844);
  EXPECT_EQ(MSWord_suppressError(3876, &remembered), 0);
  EXPECT_EQ(remembered, 3876);
  EXPECT_EQ(MSWord_suppressError(51, &remembered), 51);
  EXPECT_EQ(remembered, 0);
  Error_readIgnoreErrOom();
  remembered = 1;
  EXPECT_EQ(MSWord_suppressError(3844, &remembered), 0);
  EXPECT_NE(Error_readIgnoreErrOom(), 0); // the earlier out of memory is marked dropped
}

TEST(WordLengths, ConvertThroughOneHelper) {
  EXPECT_EQ(MSWord_twipsToInches(1440, 0), 65536);
  EXPECT_EQ(MSWord_twipsToInches(0xFFFF - 1439, 1), -65536); // -1440 held unsigned
  EXPECT_EQ(MSWord_halfPointsToInches(144, 0), 65536);
  EXPECT_EQ(MSWord_twipsToInches(INT64_C(1) << 40, 0), INT32_MAX);
  EXPECT_EQ(MSWord_scaleLength(-(INT64_C(1) << 40), 0, 65536, 1), INT32_MIN);
}

} // namespace
