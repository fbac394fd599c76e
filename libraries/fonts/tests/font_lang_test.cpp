// Language sets and the shaper registry.
#include <gtest/gtest.h>

#include "libraries/fonts/font_lang.h"

namespace {

TEST(FontLang, FeedParseAndRank) {
  Font_Lang *set = Font_Lang_create();
  ASSERT_NE(set, nullptr);
  const uint16_t latin[] = {'A', 0x00E9, 'b'};
  Font_Lang_feed(set, latin, 3);
  // Both ASCII letters fall on bit 0 and 0x00E9 on bit 1, so three characters give the value 3.
  EXPECT_EQ(set->words[0], 3u);
  const uint16_t cjk[] = {0x4E00, 0x0860, 0xFFFD};
  Font_Lang_feed(set, cjk, 3);
  // Bit n is kept in word n / 32: bit 59 is bit 27 of word 1, and bit 69 is bit 5 of word 2.
  // 0x0860 leaves no trace in these two words.
  EXPECT_EQ(set->words[1], 1u << (59 - 32));
  EXPECT_EQ(set->words[2], 1u << (69 - 64));
  // The first eight hex digits are word 3 and the last eight word 0. The parse replaces the bits
  // fed before instead of adding to them.
  Font_Lang_fromOs2String(set, "0000000000000000100060e8800000ab");
  EXPECT_EQ(set->words[3], 0u);
  EXPECT_EQ(set->words[2], 0u);
  EXPECT_EQ(set->words[1], 0x100060E8u);
  EXPECT_EQ(set->words[0], 0x800000ABu);
  // One digit short of 32: the set is left empty and does not keep its earlier bits.
  Font_Lang_fromOs2String(set, "000000000000000010006e8800000ab");
  EXPECT_TRUE(Font_Lang_empty(set));

  Font_Lang text = {{0x3, 0, 0, 0}, -1};
  Font_Lang wide = {{0x7FFFFFFE, 0xFF, 0, 0}, -1}, narrow = {{0x3, 0, 0, 0}, -1};
  const Font_Lang *fonts[2] = {&wide, &narrow};
  int ranks[2];
  // The text needs bits 0 and 1. The many other bits of wide do not make up for the missing one.
  Font_Lang_rank(&text, fonts, 2, ranks);
  EXPECT_EQ(ranks[0], 0); // lacks bit 0
  EXPECT_EQ(ranks[1], 2);
  EXPECT_TRUE(Font_Lang_supports(&wide, Font_Lang_Mask_Symbol, 1));
  EXPECT_FALSE(Font_Lang_supports(&narrow, Font_Lang_Mask_Wingdings, 0));
  Font_Lang_destroy(set);
}

TEST(FontLang, ShaperRegistryLimits) {
  Shaper_Registry *r = nullptr;
  ASSERT_EQ(Shaper_register(&r), 1);
  // Registering again on a live registry succeeds, and a single deregister still clears the
  // pointer.
  ASSERT_EQ(Shaper_register(&r), 1);
  for (uint32_t i = 1; i <= 14; i++) {
    Shaper_Block b = {};
    b.size = sizeof b;
    b.identifier = 100 + i;
    // First codes fall as identifiers rise, so block 114, added last, has the lowest code, 986,
    // and must move to the front.
    b.firstCode = (uint16_t)(1000 - i);
    EXPECT_EQ(Shaper_addBlock(r, &b), 1);
  }
  Shaper_Block extra = {};
  extra.size = sizeof extra;
  extra.identifier = 999;
  // With 14 blocks held, a fifteenth new identifier is refused and the count stays.
  EXPECT_EQ(Shaper_addBlock(r, &extra), 0);
  EXPECT_EQ(r->count, 14);
  EXPECT_EQ(r->blocks[0]->identifier, 114u); // sorted by first code
  Shaper_removeBlock(r, 114);
  EXPECT_EQ(r->count, 13);
  EXPECT_EQ(r->blocks[0]->identifier, 113u);
  extra.identifier = 105;
  // Identifier 105 is already there, so its block is replaced and the count remains 13.
  EXPECT_EQ(Shaper_addBlock(r, &extra), 1);
  EXPECT_EQ(r->count, 13);
  Shaper_deregister(&r);
  EXPECT_EQ(r, nullptr);

  ASSERT_EQ(Shaper_register(&r), 1);
  // The language tag matches regardless of case.
  EXPECT_EQ(Shaper_JaJp_register(r, "JA-jp"), 1);
  const uint16_t text[] = {'a', 0x5C};
  const Shaper_Block *b = r->lookup(r, text, 2);
  ASSERT_NE(b, nullptr);
  uint16_t out[2] = {0, 0};
  int state = 0;
  EXPECT_EQ(b->reorder(b, text, out, nullptr, 2, &state, nullptr, 2), 2);
  EXPECT_EQ(out[1], 0x5C);
  // Another language is accepted too, but afterwards no block is found for the same text.
  EXPECT_EQ(Shaper_JaJp_register(r, "en-gb"), 1);
  EXPECT_EQ(Shaper_getBlock(r, text, 2), nullptr);
  Shaper_deregister(&r);
}

} // namespace
