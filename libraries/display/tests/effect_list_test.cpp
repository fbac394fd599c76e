/*
 * Drives effect lists on small bitmaps and checks return codes, list fields and resulting pixels.
 * A test adds items, then applies the list to a source and destination pair or has the tables
 * built directly by EffectList_allocate. State carries over between calls: bit 0 of an item's
 * flags says it holds an object, bit 1 that the object is up to date. Passing one bitmap as both
 * source and destination runs the list in place.
 */
#include "libraries/display/effect_list.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include "libraries/pixelcores/tonemap.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Owns one bitmap for the length of a test. The fill and at() treat a pixel as 16 bits, so both
// apply to b5g6r5 only; with another format the fill argument is ignored.
struct Bitmap {
  Wasp_Bitmap *b = nullptr;
  Bitmap(int32_t w, int32_t h, uint16_t fill, int format = Pixel_Format_b5g6r5) {
    EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, format, 96), 0);
    if (format == Pixel_Format_b5g6r5)
      for (int32_t y = 0; y < h; y++)
        for (int32_t x = 0; x < w; x++) at(x, y) = fill;
  }
  ~Bitmap() { Wasp_Bitmap_destroy(b); }
  uint16_t &at(int32_t x, int32_t y) { return *(uint16_t *)(void *)Wasp_Bitmap_pixelAt(b, x, y); }
};

struct List {
  EffectList *l = EffectList_create();
  ~List() { EffectList_destroy(l); }
};

int applyPair(EffectList *l, Wasp_Bitmap *src, Wasp_Bitmap *dst) {
  Wasp_Bitmap *pair[2] = {src, dst};
  return EffectList_apply(nullptr, l, pair, 2);
}

} // namespace

// Capacity starts at 0 and then doubles when full: the first add makes room for 2, the third for 4
// and the fifth for 8.
TEST(EffectList, GrowsTwoFourEightAndKeepsItsInPlaceAnswer) {
  List list;
  ASSERT_NE(list.l, nullptr);
  EXPECT_EQ(list.l->flags, 4u);
  EXPECT_EQ(list.l->capacity, 0);
  EXPECT_EQ(list.l->items, nullptr);
  const EffectList_Greyscale grey = {EffectList_Kind_Greyscale, 19595, 38470, 7471};
  const int32_t expected[8] = {2, 2, 4, 4, 8, 8, 8, 8};
  for (int i = 0; i < 8; i++) {
    int32_t index = 99;
    ASSERT_EQ(EffectList_add(list.l, &grey, &index), 0);
    EXPECT_EQ(index, i);
    EXPECT_EQ(list.l->capacity, expected[i]);
  }
  EXPECT_EQ(EffectList_getInfo(list.l), 1);
  // A blend needs the source as it was, so it turns the in-place answer to 0, and adding another
  // greyscale does not turn it back.
  const EffectList_Blend blend = {EffectList_Kind_Blend, 0x8000};
  ASSERT_EQ(EffectList_add(list.l, &blend, nullptr), 0);
  EXPECT_EQ(EffectList_getInfo(list.l), 0);
  ASSERT_EQ(EffectList_add(list.l, &grey, nullptr), 0);
  EXPECT_EQ(EffectList_getInfo(list.l), 0); // for good
  EffectList *copy = EffectList_copy(list.l);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(EffectList_getInfo(copy), 0);
  EXPECT_EQ(copy->count, list.l->count);
  EXPECT_EQ(copy->capacity, list.l->capacity);
  EXPECT_NE(copy->items, list.l->items);
  // Eight greyscales fill slots 0 to 7, so the blend is at 8. The copy has its own items array,
  // with no object held for this item.
  EXPECT_EQ(copy->items[8].block[0], EffectList_Kind_Blend);
  EXPECT_EQ(copy->items[8].flags, 0u);
  EffectList_destroy(copy);
}

// Two codes are told apart: 16 for a null argument, a negative index or a bitmap count of 0, and 8
// for arguments that are present but do not fit, such as a wrong kind or a count of 1 or 3.
TEST(EffectList, RefusalsAndCounts) {
  List list;
  const EffectList_Greyscale grey = {EffectList_Kind_Greyscale, 0, 0, 0};
  int32_t index = 5;
  EXPECT_EQ(EffectList_add(nullptr, &grey, &index), 16);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(EffectList_add(list.l, nullptr, nullptr), 16);
  ASSERT_EQ(EffectList_add(list.l, &grey, nullptr), 0);
  const EffectList_Convolution conv = {EffectList_Kind_Convolution, 1};
  EXPECT_EQ(EffectList_set(list.l, 0, &conv), 8); // another kind
  EXPECT_EQ(EffectList_set(list.l, 1, &grey), 8); // index = count
  EXPECT_EQ(EffectList_set(list.l, -1, &grey), 16);
  EXPECT_EQ(EffectList_set(nullptr, 0, &grey), 16);
  EXPECT_EQ(EffectList_set(list.l, 0, nullptr), 16);
  // The refused convolution carried 1 in its second word, so a 0 here shows that the item was left
  // as it was.
  EXPECT_EQ(list.l->items[0].block[0], EffectList_Kind_Greyscale);
  EXPECT_EQ(list.l->items[0].block[1], 0);

  Bitmap a(4, 2, 0xF800), b(4, 2, 0);
  Wasp_Bitmap *pair[3] = {a.b, b.b, a.b};
  EXPECT_EQ(EffectList_apply(nullptr, list.l, pair, 1), 8);
  EXPECT_EQ(EffectList_apply(nullptr, list.l, pair, 3), 8);
  EXPECT_EQ(EffectList_apply(nullptr, list.l, pair, 0), 16);
  EXPECT_EQ(EffectList_apply(nullptr, nullptr, pair, 2), 16);
  EXPECT_EQ(EffectList_apply(nullptr, list.l, nullptr, 2), 16);
  EXPECT_EQ(EffectList_walk(nullptr, EffectList_buildCb, nullptr), 16);
  EXPECT_EQ(EffectList_walk(list.l, nullptr, nullptr), 16);
  EXPECT_EQ(EffectList_getInfo(nullptr), 0);
  EXPECT_EQ(EffectList_copy(nullptr), nullptr);
  EffectList_destroy(nullptr);
  // Pixel operations refuse a second bitmap of another size.
  Bitmap small(2, 2, 0);
  EXPECT_EQ(applyPair(list.l, a.b, small.b), 8);
}

TEST(EffectList, EmptyListChangesNothing) {
  List list;
  Bitmap a(3, 3, 0x1234);
  EXPECT_EQ(applyPair(list.l, a.b, a.b), 0);
  EXPECT_EQ(a.at(1, 1), 0x1234);
}

TEST(EffectList, TintLevelsMapTheColourBytes) {
  // 128 is neutral (65793, about 1.0), 0 is black, 255 is level 2.0.
  struct Case {
    uint32_t byte;
    int32_t level;
  } cases[] = {{128, 65793}, {0, 0}, {255, 131072}};
  for (const Case &c : cases) {
    List list;
    // One byte in all three channels, so the three tables must come out equal. The level is byte *
    // 131072 / 255, cut to a whole number: 128 gives 65793.
    const EffectList_ColourTint tint = {EffectList_Kind_ColourTint, 8, c.byte | c.byte << 8 | c.byte << 16};
    ASSERT_EQ(EffectList_add(list.l, &tint, nullptr), 0);
    ASSERT_EQ(EffectList_allocate(nullptr, list.l), 0);
    EXPECT_EQ(list.l->flags & 3, 3u);
    EXPECT_EQ(list.l->items[0].flags, 3u);
    Tonemap_Specifier spec;
    Tonemap_resetSpecifier(&spec);
    spec.brightness = c.level;
    uint8_t expected[256];
    Tonemap_build(&spec, expected);
    // The object is three 256-byte tables end to end, one per channel, so channel 2 starts at byte
    // 512.
    const uint8_t *tables = (const uint8_t *)list.l->items[0].object;
    for (int ch = 0; ch < 3; ch++)
      for (int i = 0; i < 256; i++) ASSERT_EQ(tables[256 * ch + i], expected[i]) << c.byte << " " << i;
  }
  // The neutral level leaves a channel unchanged; 0 darkens it to black.
  List list;
  // Red is the low byte and blue the high one, so this tints red and green by 0 and blue by the
  // neutral 128: magenta 0xF81F keeps only its blue, 0x001F.
  const EffectList_ColourTint blueOnly = {EffectList_Kind_ColourTint, 8, 0x800000};
  ASSERT_EQ(EffectList_add(list.l, &blueOnly, nullptr), 0);
  Bitmap a(2, 1, 0xF81F);
  ASSERT_EQ(applyPair(list.l, a.b, a.b), 0);
  EXPECT_EQ(a.at(0, 0), 0x001F);
}

TEST(EffectList, SolidFillFirstThenLaterItemsOnTheFill) {
  List list;
  const EffectList_SolidFill fill = {EffectList_Kind_SolidFill, Pixel_Format_r8g8b8x8, 0x0000FF};
  const EffectList_Greyscale grey = {EffectList_Kind_Greyscale, 0x10000, 0, 0};
  ASSERT_EQ(EffectList_add(list.l, &fill, nullptr), 0);
  Bitmap src(4, 4, 0x07E0), dst(4, 4, 0);
  ASSERT_EQ(applyPair(list.l, src.b, dst.b), 0);
  EXPECT_EQ(dst.at(2, 2), 0xF800);
  EXPECT_EQ(src.at(2, 2), 0x07E0); // the source as rendered is untouched
  ASSERT_EQ(EffectList_add(list.l, &grey, nullptr), 0);
  ASSERT_EQ(applyPair(list.l, src.b, dst.b), 0);
  EXPECT_EQ(dst.at(2, 2), 0xFFFF); // full red as grey: white
}

TEST(EffectList, SetRebuildsWithoutReallocating) {
  List list;
  const EffectList_ToneCurve identity = {EffectList_Kind_ToneCurve, {0, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000, 0x10000}};
  ASSERT_EQ(EffectList_add(list.l, &identity, nullptr), 0);
  Bitmap a(2, 2, 0x8410);
  ASSERT_EQ(applyPair(list.l, a.b, a.b), 0);
  EXPECT_EQ(a.at(0, 0), 0x8410);
  void *object = list.l->items[0].object;
  EffectList_ToneCurve reversed = identity;
  reversed.spec.flags = 1;
  // Setting the item keeps its object but clears bit 1, so the next apply rebuilds the table in
  // the same memory. Reversed, the identity curve turns white into black.
  ASSERT_EQ(EffectList_set(list.l, 0, &reversed), 0);
  EXPECT_EQ(list.l->items[0].flags, 1u);
  EXPECT_EQ(list.l->flags & 3, 1u);
  Bitmap white(2, 2, 0xFFFF);
  ASSERT_EQ(applyPair(list.l, white.b, white.b), 0);
  EXPECT_EQ(list.l->items[0].object, object);
  EXPECT_EQ(white.at(1, 1), 0x0000);
}

TEST(EffectList, BlendReadsTheUnalteredSource) {
  // A solid fill then a half blend with the bitmap as rendered.
  List list;
  const EffectList_SolidFill fill = {EffectList_Kind_SolidFill, Pixel_Format_r8g8b8x8, 0x000000};
  const EffectList_Blend half = {EffectList_Kind_Blend, 0x8000};
  ASSERT_EQ(EffectList_add(list.l, &fill, nullptr), 0);
  ASSERT_EQ(EffectList_add(list.l, &half, nullptr), 0);
  EXPECT_EQ(EffectList_getInfo(list.l), 0);
  Bitmap src(3, 3, 0xF800), dst(3, 3, 0);
  ASSERT_EQ(applyPair(list.l, src.b, dst.b), 0);
  // Red 31 at half weight over black is 15.5, cut to 15. Had the blend read the filled destination
  // instead, red would be 0.
  EXPECT_EQ(dst.at(1, 1) >> 11, 15); // half of full red
  EXPECT_EQ(dst.at(1, 1) & 0x7FF, 0);
  // Formats the pixel operations do not handle end the pass with their error.
  List tone;
  const EffectList_Greyscale grey = {EffectList_Kind_Greyscale, 0x10000, 0, 0};
  ASSERT_EQ(EffectList_add(tone.l, &grey, nullptr), 0);
  Bitmap wide(2, 2, 0, Pixel_Format_r8g8b8x8);
  EXPECT_EQ(applyPair(tone.l, wide.b, wide.b), 264);
}

TEST(EffectList, UnknownKindsAreCarriedAndDoNothing) {
  List list;
  // Kind 9 is not one the list knows, so its length is unknown too; storing just the kind word
  // avoids reading past the caller's block.
  const int32_t other[4] = {9, 1, 2, 3};
  ASSERT_EQ(EffectList_add(list.l, other, nullptr), 0);
  EXPECT_EQ(list.l->items[0].block[1], 0); // only the kind word is taken
  Bitmap a(2, 2, 0x1234);
  EXPECT_EQ(applyPair(list.l, a.b, a.b), 0);
  EXPECT_EQ(a.at(0, 0), 0x1234);
  EffectList_dispose(list.l);
  EXPECT_EQ(list.l->items[0].flags & 1, 0u);
}
