// Single property values read and rewritten inside list-level property
// lists, with operands whose counts point past their bytes.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/word/tests/word_test_util.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/word_list_edit.h"
#include "libraries/word/word_lists.h"

namespace {

struct Probe {
  int32_t value = 0;
  int found = -1;
};

int Walk(std::vector<uint8_t> &grpprl, uint16_t sprm, int mode, Probe &p) {
  MSWord_SprmProbe probe = {sprm, &p.value, mode, &p.found};
  return MSWord_Sprm_traverseSprmInfo(grpprl.data(), (int32_t)grpprl.size(), Word_Ident8, readOrSetSprmVal, &probe);
}

TEST(WordListEdit, ReadOrSetSprmValue) {
  // Left indent 720, first-line -360, a colour, and the tab lists: 0xC615
  // with one deletion (4 bytes) and two added tabs at 1440 and 2880.
  std::vector<uint8_t> base =
      Cat({Sprm(0x840F, {0xD0, 0x02}), Sprm(0x8411, {0x98, 0xFE}), Sprm(0x6870, {1, 2, 3, 4}),
           Sprm(0xC615, {12, 1, 0x10, 0x00, 0x20, 0x00, 2, 0xA0, 0x05, 0x40, 0x0B, 0, 0})});
  struct Case {
    const char *name;
    std::vector<uint8_t> grpprl;
    uint16_t sprm;
    int found;
    int32_t value;
  } cases[] = {
      {"left indent", base, 0x840F, 1, 720},
      {"first-line indent", base, 0x8411, 1, -360},
      {"colour", base, 0x6870, 1, 0x04030201},
      {"first added tab after the deletions", base, 0xC615, 1, 1440},
      {"absent", base, 0x845E, 0, 0},
      {"tabs in the paragraph form (2-byte deletions)",
       Sprm(0xC60D, {8, 2, 0x10, 0x00, 0x20, 0x00, 1, 0x40, 0x0B}), 0xC60D, 1, 2880},
      {"no added tab", Sprm(0xC60D, {4, 1, 0x10, 0x00, 0}), 0xC60D, 0, 0},
      // Deletion counts that point past the operand: nothing read.
      {"deletions past the operand", Sprm(0xC615, {3, 200, 1, 0x40}), 0xC615, 0, 0},
      {"added tab cut short", Sprm(0xC60D, {3, 0, 1, 0x40}), 0xC60D, 0, 0},
  };
  for (Case &c : cases) {
    Probe p;
    EXPECT_EQ(Walk(c.grpprl, c.sprm, 0, p), 0) << c.name;
    EXPECT_EQ(p.found, c.found) << c.name;
    if (c.found) EXPECT_EQ(p.value, c.value) << c.name;
    if (!c.found) continue;
    // Written back and read again; nothing else in the list changes.
    std::vector<uint8_t> before = c.grpprl;
    Probe w;
    w.value = c.sprm == 0x6870 ? 0x0A0B0C0D : 1234;
    EXPECT_EQ(Walk(c.grpprl, c.sprm, 1, w), 0) << c.name;
    EXPECT_EQ(w.found, 1) << c.name;
    Probe again;
    EXPECT_EQ(Walk(c.grpprl, c.sprm, 0, again), 0) << c.name;
    EXPECT_EQ(again.value, w.value) << c.name;
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); i++) changed += before[i] != c.grpprl[i];
    EXPECT_LE(changed, c.sprm == 0x6870 ? 4u : 2u) << c.name;
  }
  // A write past a short operand is refused, the bytes stay.
  std::vector<uint8_t> hostile = Sprm(0xC615, {3, 200, 1, 0x40});
  std::vector<uint8_t> kept = hostile;
  Probe w;
  w.value = 0x7777;
  EXPECT_EQ(Walk(hostile, 0xC615, 1, w), 0);
  EXPECT_EQ(w.found, 0);
  EXPECT_EQ(hostile, kept);
  int stop = 0;
  EXPECT_EQ(readOrSetSprmVal(nullptr, &stop, nullptr), 8);
}

// One level object under a list style: formats, start values cut to their
// bounds, bullet characters and the number text.
TEST(WordListEdit, UpdateLevel) {
  struct Case {
    const char *name;
    MSWord_ListStyle style;
    int32_t startAt;           // the level's before
    std::u16string text;       // the level's text before
    int nfc, jc;
    int32_t iStartAt;
    std::u16string after;
  } cases[] = {
      {"upper alpha 1000 stores 780", {2, Edr_StyleV_UpperAlpha, 1, 1000, 0, 0}, 1, u"", 3, 0, 780, std::u16string(u"\x02.")},
      {"lower alpha keeps 780", {2, Edr_StyleV_LowerAlpha, 1, 780, 0, 0}, 1, u"", 4, 0, 780, std::u16string(u"\x02.")},
      {"decimal accepts 0", {2, Edr_StyleV_Decimal, 1, 0, 0, 0}, 5, u"", 0, 0, 0, std::u16string(u"\x02.")},
      {"lower roman 0 becomes 1, right aligned", {2, Edr_StyleV_LowerRoman, 1, 0, 0, 0}, 5, u"", 2, 2, 1,
       std::u16string(u"\x02.")},
      {"upper roman cut to 32767", {2, Edr_StyleV_UpperRoman, 1, 40000, 0, 0}, 5, u"", 1, 2, 32767,
       std::u16string(u"\x02.")},
      {"no restart keeps the start", {2, Edr_StyleV_Decimal, 0, 9, 0, 0}, 5, u"", 0, 0, 5, std::u16string(u"\x02.")},
      {"one number already: only the format", {2, Edr_StyleV_UpperRoman, 0, 0, 0, 0}, 3, std::u16string(u"(\x02)"), 1, 0, 3,
       std::u16string(u"(\x02)")},
      {"disc", {1, Edr_StyleV_Disc, 0, 0, 0, 0}, 1, std::u16string(u"\x02."), 23, 0, 1, u"\xF0B7"},
      {"square", {1, Edr_StyleV_Square, 0, 0, 0, 0}, 1, u"", 23, 0, 1, u"\xF0A7"},
      {"dashed", {1, Edr_StyleV_Dashed, 0, 0, 0, 0}, 1, u"", 23, 0, 1, u"-"},
      {"other bullet styles change nothing", {1, Edr_StyleV_Auto, 0, 0, 0, 0}, 1, u"x", 0, 0, 1, u"x"},
      {"no list changes nothing", {0, Edr_StyleV_Decimal, 1, 7, 0, 0}, 1, u"x", 0, 0, 1, u"x"},
  };
  for (const Case &c : cases) {
    Export_Lvl *level = nullptr;
    ASSERT_EQ(Export_Lvl_create(&level), 0);
    level->iStartAt = c.startAt;
    if (!c.text.empty()) Export_Lvl_setXst(level, (const uint16_t *)c.text.data(), (uint16_t)c.text.size());
    EXPECT_EQ(updateLvl(level, 2, &c.style), 0) << c.name;
    EXPECT_EQ(level->nfc, c.nfc) << c.name;
    EXPECT_EQ(level->flags & 3, c.jc) << c.name;
    EXPECT_EQ(level->iStartAt, c.iStartAt) << c.name;
    EXPECT_EQ(std::u16string((const char16_t *)level->xst, level->cch), c.after) << c.name;
    Export_Lvl_destroy(level);
  }
}

} // namespace
