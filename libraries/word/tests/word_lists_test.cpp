// The list model: list and override tables read from crafted bytes, the
// running numbers of list paragraphs, number formats and the Word 6
// numbering conversions.
#include <gtest/gtest.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/word/word_lists.h"

namespace {

// One level definition: LVLF, no property lists, the number text.
std::vector<uint8_t> Level(int32_t start, uint8_t nfc, uint8_t flags, std::vector<uint8_t> nums,
                           std::vector<uint16_t> text, uint8_t follow = 0) {
  Bytes b;
  b.u32((uint32_t)start).u8(nfc).u8(flags);
  nums.resize(9, 0);
  b.raw(nums).u8(follow).u32(0).u32(0).u8(0).u8(0).u16(0);
  b.u16((uint32_t)text.size());
  for (uint16_t c : text) b.u16(c);
  return b.b;
}

// An LSTF record.
std::vector<uint8_t> Lstf(int32_t lsid, bool simple) {
  Bytes b;
  b.u32((uint32_t)lsid).u32(0);
  for (int i = 0; i < 9; i++) b.u16(4095);
  b.u8(simple ? 1 : 0).u8(0);
  return b.b;
}

class WordLists : public WordDocTest {
protected:
  // A file whose table stream holds the list table (with its levels) and
  // the override table behind it.
  int openLists(const std::vector<std::vector<uint8_t>> &lstfs, const std::vector<std::vector<uint8_t>> &levels,
                const std::vector<uint8_t> &lfo) {
    DocStreams s;
    s.word = Fib8();
    Bytes table;
    table.zeros(16).u16((uint32_t)lstfs.size());
    for (auto &l : lstfs) table.raw(l);
    uint32_t lcbLst = (uint32_t)table.size() - 16;
    for (auto &l : levels) table.raw(l);
    uint32_t fcLfo = (uint32_t)table.size();
    table.raw(lfo);
    Fib8Pair(s.word, WordFib_PlcfLst, 16, lcbLst);
    Fib8Pair(s.word, WordFib_PlfLfo, fcLfo, (uint32_t)lfo.size());
    s.table = table.b;
    int err = open(s);
    return err != 0 ? err : buildLists(info);
  }

  // The number text of a paragraph of override ilfo at level ilvl.
  std::string number(int ilfo, int ilvl) {
    WordPAP pap;
    initPAP(&pap);
    pap.ilfo = (int16_t)ilfo;
    pap.ilvl = (uint8_t)ilvl;
    uint16_t *text = nullptr;
    const uint8_t *chpx = nullptr, *papx = nullptr;
    int err = MSWord_listNumber(&pap, info, &text, &chpx, &papx);
    std::string out = err != 0 ? "error " + std::to_string(err) : text == nullptr ? "none" : Narrow(text);
    Pal_Mem_free(text);
    return out;
  }

  void reuse(int ilfo, int ilvl) {
    WordPAP pap;
    initPAP(&pap);
    pap.ilfo = (int16_t)ilfo;
    pap.ilvl = (uint8_t)ilvl;
    EXPECT_EQ(MSWord_Paragraph_reuseLastNumbering(&pap, info), 0);
  }
};

// An override table of LFOs for the lsids, with no override records.
std::vector<uint8_t> Lfos(std::vector<int32_t> lsids, std::vector<uint8_t> counts = {}) {
  Bytes b;
  b.u32((uint32_t)lsids.size());
  for (size_t i = 0; i < lsids.size(); i++) b.u32((uint32_t)lsids[i]).u32(0).u32(0).u8(i < counts.size() ? counts[i] : 0).zeros(3);
  return b.b;
}

// Nine levels "1.", "1.1.", ... (level k shows levels 0 to k, ending
// with a dot and no follow character), level 1 in lower letters.
std::vector<std::vector<uint8_t>> Outline(uint8_t level1Flags = 0) {
  std::vector<std::vector<uint8_t>> out;
  for (int k = 0; k < 9; k++) {
    std::vector<uint16_t> text;
    std::vector<uint8_t> nums;
    for (int j = 0; j <= k; j++) {
      text.push_back((uint16_t)j);
      nums.push_back((uint8_t)text.size());
      text.push_back('.');
    }
    out.push_back(Level(1, k == 1 ? 4 : 0, k == 1 ? level1Flags : 0, nums, text, 2));
  }
  return out;
}

TEST_F(WordLists, SimpleAndFullListsReadTheirLevels) {
  auto levels = Outline();
  levels.insert(levels.begin(), Level(3, 0, 0, {1}, {0, ')'}, 1)); // the simple list's one level
  ASSERT_EQ(openLists({Lstf(10, true), Lstf(20, false)}, levels, Lfos({10, 20}, {0, 12})), 0);
  ASSERT_NE(info->lists, nullptr);
  ASSERT_EQ(info->lists->listCount, 2);
  EXPECT_NE(info->lists->lists[0].levels[0], nullptr);
  EXPECT_EQ(info->lists->lists[0].levels[1], nullptr);
  // The full list's last level follows the simple list's one level.
  ASSERT_NE(info->lists->lists[1].levels[8], nullptr);
  EXPECT_EQ(info->lists->lists[1].levels[8]->textLength, 18);
  ASSERT_EQ(info->lists->lfoCount, 2);
  EXPECT_EQ(info->lists->lfos[1].clfolvl, 0); // 12 overrides read as none
  EXPECT_EQ(number(1, 0), "3) ");
  EXPECT_EQ(number(1, 4), "4) "); // a simple list has one level
  int32_t index = -1;
  EXPECT_EQ(getListLevelIndex(20, &index, info), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(getListLevelIndex(30, &index, info), Word_Err_NoSuchList);
  EXPECT_EQ(resetListNumbering(2, info), Word_Err_BadListIndex);
}

TEST_F(WordLists, NumbersCountRestartAndRepeat) {
  ASSERT_EQ(openLists({Lstf(20, false)}, Outline(), Lfos({20})), 0);
  EXPECT_EQ(number(1, 0), "1.");
  EXPECT_EQ(number(1, 1), "1.a.");
  EXPECT_EQ(number(1, 1), "1.b.");
  EXPECT_EQ(number(1, 0), "2.");
  EXPECT_EQ(number(1, 1), "2.a."); // the deeper level restarted
  reuse(1, 1);
  EXPECT_EQ(number(1, 1), "2.a."); // the last number repeats
  EXPECT_EQ(number(1, 2), "2.a.1.");
  EXPECT_EQ(number(2, 0), "none");  // no such override
  EXPECT_EQ(number(0, 0), "none");  // no list
}

TEST_F(WordLists, NoRestartLevelKeepsCounting) {
  ASSERT_EQ(openLists({Lstf(20, false)}, Outline(8 /* fNoRestart */), Lfos({20})), 0);
  EXPECT_EQ(number(1, 0), "1.");
  EXPECT_EQ(number(1, 1), "1.a.");
  EXPECT_EQ(number(1, 0), "2.");
  EXPECT_EQ(number(1, 1), "2.b.");
}

TEST_F(WordLists, StartAtOverrideRestartsTheLevel) {
  // The second override of list 20 starts level 0 at 5.
  Bytes lfo;
  lfo.raw(Lfos({20, 20}, {0, 1})).u32(5).u8(0x10).zeros(3);
  ASSERT_EQ(openLists({Lstf(20, false)}, Outline(), lfo.b), 0);
  EXPECT_EQ(number(1, 0), "1.");
  EXPECT_EQ(number(2, 0), "5.");
  EXPECT_EQ(number(2, 0), "6.");
}

TEST_F(WordLists, OddPlaceholdersStayLiteral) {
  // A placeholder naming level 12, and a position past the template.
  auto levels = std::vector<std::vector<uint8_t>>{Level(1, 0, 0, {1, 7}, {12, 'x'}, 2)};
  ASSERT_EQ(openLists({Lstf(10, true)}, levels, Lfos({10})), 0);
  std::string n = number(1, 0);
  ASSERT_EQ(n.size(), 2u);
  EXPECT_EQ(n[0], 12);
  EXPECT_EQ(n[1], 'x');
}

TEST_F(WordLists, DamagedTablesLeaveNoLists) {
  // A count of lists longer than the table.
  Bytes lstf;
  lstf.raw(Lstf(10, true));
  DocStreams s;
  s.word = Fib8();
  Bytes table;
  table.zeros(16).u16(5).raw(lstf.b).raw(Level(1, 0, 0, {1}, {0}));
  Fib8Pair(s.word, WordFib_PlcfLst, 16, 30);
  Fib8Pair(s.word, WordFib_PlfLfo, (uint32_t)table.size(), 4);
  table.u32(0);
  s.table = table.b;
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(createLevelList(info), Word_Err_ListTable);
  EXPECT_EQ(info->lists->listCount, 0);
  // A level whose text runs past the data, and an override table cut short.
  std::vector<uint8_t> shortText = Level(1, 0, 0, {1}, {0, 1, 2});
  shortText.resize(shortText.size() - 4);
  ASSERT_EQ(openLists({Lstf(10, true)}, {shortText}, Lfos({10})), 1);
  EXPECT_EQ(info->lists->listCount, 0);
  std::vector<uint8_t> cut = Lfos({10, 10});
  cut.resize(cut.size() - 3);
  EXPECT_EQ(openLists({Lstf(10, true)}, {Level(1, 0, 0, {1}, {0})}, cut), Word_Err_NotFound);
  EXPECT_EQ(info->lists->lfoCount, 0);
}

TEST(WordListNumbers, FormatsAndWraps) {
  struct Case {
    int32_t n;
    int nfc;
    const char *text;
  } cases[] = {{781, 4, "a"}, {32768, 1, "I"}, {5, 0, "5"}, {28, 3, "BB"}, {4, 2, "iv"}, {7, 22, "7"}};
  for (const Case &c : cases) {
    uint16_t *t = nullptr;
    ASSERT_EQ(getListLevelNumberText(c.n, c.nfc, &t), 0);
    EXPECT_EQ(Narrow(t), c.text) << c.n << " " << c.nfc;
    Pal_Mem_free(t);
  }
}

TEST_F(WordLists, Word6NumberingConvertsIntoFourLists) {
  bare(Word_Ident6);
  ASSERT_EQ(buildLists(info), 0);
  ASSERT_EQ(info->lists->listCount, 4);
  ASSERT_EQ(info->lists->lfoCount, 4);
  // Numbered paragraphs (level 10) with "(" before and ")" after, bold set
  // off: the character list starts with the bold-off toggle.
  WordPAP pap;
  initPAP(&pap);
  pap.ilvl = 10;
  pap.anld.nfc = 0;
  pap.anld.iStartAt = 1;
  pap.anld.flags1 = 0x10; // fSetBold
  pap.anld.cxchTextBefore = 1;
  pap.anld.cxchTextAfter = 2;
  pap.anld.rgxch[0] = '(';
  pap.anld.rgxch[1] = ')';
  pap.anld.ftc = 0xFFFF;
  auto text = [&]() {
    uint16_t *t = nullptr;
    const uint8_t *chpx = nullptr, *papx = nullptr;
    EXPECT_EQ(MSWord_listNumber(&pap, info, &t, &chpx, &papx), 0);
    if (chpx != nullptr) {
      EXPECT_EQ(chpx[2], 85); // the Word 6 bold code
      EXPECT_EQ(chpx[3], 0);  // off
    }
    std::string s = Narrow(t);
    Pal_Mem_free(t);
    return s;
  };
  EXPECT_EQ(text(), "(1)\t");
  EXPECT_EQ(text(), "(2)\t");
  // A changed template restarts the numbering at the list's start.
  pap.anld.nfc = 4;
  EXPECT_EQ(text(), "(a)\t");
  // Level 11 is a bullet: no number placeholder.
  pap.ilvl = 11;
  pap.anld.cxchTextBefore = 1;
  pap.anld.cxchTextAfter = 1;
  pap.anld.rgxch[0] = 0x2022;
  EXPECT_EQ(text(), "\x22\t"); // U+2022 seen through Narrow's low byte
}

TEST(WordExportLists, LevelsCompareCopyPackAndMove) {
  Export_Lvl *a = nullptr, *b = nullptr;
  ASSERT_EQ(Export_Lvl_create(&a), 0);
  Export_Lvl_setNfc(a, 4);
  Export_Lvl_setJc(a, 2);
  Export_Lvl_setRgbxchNums(a, 1, 1);
  const uint16_t text[2] = {0, '.'};
  ASSERT_EQ(Export_Lvl_setXst(a, text, 2), 0);
  const uint8_t chpx[3] = {0x35, 0x08, 1};
  ASSERT_EQ(Export_Lvl_setGrpprlChpx(a, chpx, 3), 0);
  ASSERT_EQ(Export_Lvl_copy(a, &b), 0);
  EXPECT_EQ(Export_Lvl_cmp(a, b), 0);
  Export_Lvl_setIStartAt(b, 5);
  Export_Lvl_setDxaIndent(b, 720); // not compared
  EXPECT_EQ(Export_Lvl_cmp(a, b), 1);
  Export_Lvl_setRgbxchNums(b, 1, 2);
  EXPECT_EQ(Export_Lvl_cmp(a, b), 2);
  uint8_t *bytes = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(Export_Lvl_pack(a, &bytes, &n), 0);
  EXPECT_EQ(n, 30u + 3 + 4);
  EXPECT_EQ(bytes[4], 4);     // nfc
  EXPECT_EQ(bytes[5], 2);     // jc
  EXPECT_EQ(bytes[24], 3);    // cbGrpprlChpx
  EXPECT_EQ(bytes[28], 0x35); // the character list follows the (empty) paragraph list
  EXPECT_EQ(bytes[31], 2);    // the text's count
  Pal_Mem_free(bytes);
  Export_Lst *list = nullptr;
  ASSERT_EQ(Export_Lst_create(&list), 0);
  EXPECT_EQ(Export_Lst_getFSimpleList(list), 1);
  EXPECT_EQ(Export_Lst_getRgistd(list, 9), 4095);
  EXPECT_EQ(Export_Lst_findFirstValidLevel(list), 0);
  Export_Lst_setLvl(list, 3, a);
  Export_Lst_setLvl(list, 5, b);
  EXPECT_EQ(Export_Lst_findFirstValidLevel(list), 3);
  EXPECT_EQ(Export_Lst_moveLvl(list, 3, 5), 1); // b is destroyed, a moves
  EXPECT_EQ(Export_Lst_getLvl(list, 5), a);
  EXPECT_EQ(Export_Lst_getLvl(list, 3), nullptr);
  EXPECT_EQ(Export_Lst_moveLvl(list, 3, 4), 0); // nothing at 3
  EXPECT_EQ(Export_Lst_moveLvl(list, 5, 10), 0);
  Export_Lst *copy = nullptr;
  ASSERT_EQ(Export_Lst_copy(list, &copy), 0);
  EXPECT_EQ(Export_Lvl_cmp(Export_Lst_getLvl(copy, 5), a), 0);
  EXPECT_NE(Export_Lst_getLvl(copy, 5), a);
  Export_Lst_destroy(copy);
  Export_Lst_destroy(list);
}

} // namespace
