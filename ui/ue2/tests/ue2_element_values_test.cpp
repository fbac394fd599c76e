// The background, text-parameter and font element handles: presets of the
// getters on a bad handle, a new element's values, cached against uncached
// members, the caches' copies, and the image that travels with a cached
// background.
#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/tests/ue2_fixture.h"

using namespace ue2test;

namespace {

// Drives background, text-parameter and font handles through their C-style calls inside the
// fixture's run(), with number() turning each returned error into a code, 0 for success. A
// setter's value goes to the element, or into the handle's elementCache once one is attached, and
// a getter reads it back the same way. Some checks therefore bypass the getter and read
// elementInterface or the cache directly, to show which of the two holds the value. The cache
// tests also copy caches with no handle at all, to check which fields and bits move and who owns
// the strings.
class UE2ElementValuesTest : public UE2Test {};

// Every getter writes its preset before it finds the handle bad.
TEST_F(UE2ElementValuesTest, PresetsOnABadHandle) {
  run([&] {
    UE2ElementHandle empty = {}; // no application, client or element
    // The calls must refuse two kinds of bad handle alike: no handle at all, and a handle that
    // exists but whose members are all zero.
    for (UE2ElementHandle *bad : {(UE2ElementHandle *)nullptr, &empty}) {
      // 7 is none of the presets expected below, so a getter that returned early without writing
      // would be caught. The variables are then reused, and neighbouring presets for the same
      // variable differ: i goes 1, 0, 5, 1, 3, 0 and a goes 255, 0, 255.
      uint32_t u = 7;
      uint8_t a = 7;
      int32_t i = 7;
      uint16_t s = 7;
      // Starts as a non-null pointer so that the null check after getName proves a write.
      char *text = (char *)"x";
      EXPECT_EQ(number(UE2Background_getShareSource(bad, &i)), UE2Error_InvalidHandle);
      EXPECT_EQ(i, 1);
      EXPECT_EQ(number(UE2Background_getImageAlpha(bad, &a)), UE2Error_InvalidHandle);
      EXPECT_EQ(a, 255);
      EXPECT_EQ(number(UE2Background_getColourAlpha(bad, &a)), UE2Error_InvalidHandle);
      EXPECT_EQ(a, 0);
      EXPECT_EQ(number(UE2Background_getColour(bad, &u)), UE2Error_InvalidHandle);
      EXPECT_EQ(u, 0u);
      i = 7;
      EXPECT_EQ(number(UE2Background_getImageStyle(bad, &i)), UE2Error_InvalidHandle);
      EXPECT_EQ(i, 0);
      EXPECT_EQ(number(UE2TextParams_getColour(bad, &u)), UE2Error_InvalidHandle);
      EXPECT_EQ(u, 0xFFu); // not the new element's 0xFFFFFF
      EXPECT_EQ(number(UE2TextParams_getAlpha(bad, &a)), UE2Error_InvalidHandle);
      EXPECT_EQ(a, 255);
      EXPECT_EQ(number(UE2TextParams_getAlignment(bad, &i)), UE2Error_InvalidHandle);
      EXPECT_EQ(i, 5);
      EXPECT_EQ(number(UE2TextParams_getTruncation(bad, &i)), UE2Error_InvalidHandle);
      EXPECT_EQ(i, 1);
      EXPECT_EQ(number(UE2Font_getSize(bad, &s)), UE2Error_InvalidHandle);
      // The preset need not match a new element's value: here it is 10, while a freshly created
      // font answers 24.
      EXPECT_EQ(s, 10);
      EXPECT_EQ(number(UE2Font_getWeight(bad, &i)), UE2Error_InvalidHandle);
      EXPECT_EQ(i, 3);
      EXPECT_EQ(number(UE2Font_getStyle(bad, &i)), UE2Error_InvalidHandle);
      EXPECT_EQ(i, 0);
      EXPECT_EQ(number(UE2Font_getName(bad, &text)), UE2Error_InvalidHandle);
      EXPECT_EQ(text, nullptr);
      // Setters have nothing to preset, so for them only the refusal is checked.
      EXPECT_EQ(number(UE2Background_setColour(bad, 1)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2TextParams_setAlignment(bad, 1)), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2Font_setName(bad, "x")), UE2Error_InvalidHandle);
      EXPECT_EQ(number(UE2Background_getTileSizes(bad, &i, &i)), UE2Error_InvalidHandle);
    }
  });
}

TEST_F(UE2ElementValuesTest, CreationAndANewElementsValues) {
  run([&] {
    // An invalid but non-null pointer: a create that fails must overwrite it with null, so that a
    // caller who ignores the error cannot go on to use a stale handle.
    UE2Background *bg = (UE2Background *)0x1;
    UE2TextParams *tp = (UE2TextParams *)0x1;
    UE2Font *font = (UE2Font *)0x1;
    EXPECT_EQ(number(UE2Background_create(nullptr, nullptr, &bg)), UE2Error_BadArgument);
    EXPECT_EQ(bg, nullptr);
    // With nowhere to put the new handle the call is refused, even though the application is good.
    EXPECT_EQ(number(UE2TextParams_create(app, nullptr, nullptr)), UE2Error_BadArgument);
    ASSERT_EQ(number(UE2Background_create(app, nullptr, &bg)), 0);
    ASSERT_EQ(number(UE2TextParams_create(app, nullptr, &tp)), 0);
    ASSERT_EQ(number(UE2Font_create(app, nullptr, &font)), 0);

    uint32_t colour = 0;
    uint8_t a1 = 0, a2 = 0;
    // The starting values differ from the ones expected of a new element (9 against 0, 0 against
    // -1 or 1), so each comparison below also shows that the getter wrote its result.
    int32_t style = 9, w = 0, h = 0, share = 0, autoResize = 9, o = 9, io = 9, m[4] = {9, 9, 9, 9};
    EXPECT_EQ(number(UE2Background_getColour(bg, &colour)), 0);
    EXPECT_EQ(colour, 0x7F7F7Fu);
    EXPECT_EQ(number(UE2Background_getColourAlpha(bg, &a1)), 0);
    EXPECT_EQ(number(UE2Background_getImageAlpha(bg, &a2)), 0);
    EXPECT_EQ(a1, 255);
    EXPECT_EQ(a2, 255);
    EXPECT_EQ(number(UE2Background_getImageStyle(bg, &style)), 0);
    EXPECT_EQ(style, 0);
    EXPECT_EQ(number(UE2Background_getTileSizes(bg, &w, &h)), 0);
    // -1 in both directions is what a new background answers while no tile size has been set.
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(number(UE2Background_getShareSource(bg, &share)), 0);
    EXPECT_EQ(share, 1);
    EXPECT_EQ(number(UE2Background_getAutoResize(bg, &autoResize)), 0);
    EXPECT_EQ(autoResize, 0);
    EXPECT_EQ(number(UE2Background_getOrientation(bg, &o, &io)), 0);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(number(UE2Background_getPatchMargins(bg, &m[0], &m[1], &m[2], &m[3])), 0);
    // The OR of the four is 0 only if every margin is 0; a single 9 left over would show.
    EXPECT_EQ(m[0] | m[1] | m[2] | m[3], 0);
    // A missing out-parameter is refused after the handle check.
    EXPECT_EQ(number(UE2Background_getTileSizes(bg, &w, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Background_getOrientation(bg, nullptr, &io)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Background_getColour(bg, nullptr)), UE2Error_BadArgument);

    int32_t alignment = 0, truncation = 0;
    // colour still holds the background's 0x7F7F7F here, so the value read next has to come from
    // the text parameters.
    EXPECT_EQ(number(UE2TextParams_getColour(tp, &colour)), 0);
    EXPECT_EQ(colour, 0xFFFFFFu);
    EXPECT_EQ(number(UE2TextParams_getAlpha(tp, &a1)), 0);
    EXPECT_EQ(a1, 255);
    EXPECT_EQ(number(UE2TextParams_getAlignment(tp, &alignment)), 0);
    EXPECT_EQ(alignment, 5);
    EXPECT_EQ(number(UE2TextParams_getTruncation(tp, &truncation)), 0);
    EXPECT_EQ(truncation, 1);

    uint16_t size = 0;
    int32_t weight = 0, fontStyle = 9, mode = 9;
    char *name = nullptr;
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(size, 24);
    EXPECT_EQ(number(UE2Font_getWeight(font, &weight)), 0);
    EXPECT_EQ(weight, 3);
    EXPECT_EQ(number(UE2Font_getStyle(font, &fontStyle)), 0);
    EXPECT_EQ(fontStyle, 0);
    EXPECT_EQ(number(UE2Font_getMode(font, &mode)), 0);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(number(UE2Font_getName(font, &name)), 0);
    EXPECT_STREQ(name, "");
    // getName hands out a string that the caller owns, so each successful call needs its own free.
    Pal_Mem_free(name);

    UE2Background_destroy(bg);
    UE2TextParams_destroy(tp);
    UE2Font_destroy(font);
  });
}

TEST_F(UE2ElementValuesTest, TheElementsOwnRules) {
  run([&] {
    UE2TextParams *tp = nullptr;
    UE2Font *font = nullptr;
    ASSERT_EQ(number(UE2TextParams_create(app, nullptr, &tp)), 0);
    ASSERT_EQ(number(UE2Font_create(app, nullptr, &font)), 0);
    // Out-of-range alignment and truncation: the element's bad argument
    // (8), wrapped; the old values stay.
    int32_t v = 0;
    // 9 is set first because it differs from the initial 5: after 13 is refused, reading 9 shows
    // that the last accepted value stays and that the element does not go back to its default.
    EXPECT_EQ(number(UE2TextParams_setAlignment(tp, 9)), 0);
    EXPECT_EQ(number(UE2TextParams_setAlignment(tp, 13)), 8);
    EXPECT_EQ(number(UE2TextParams_getAlignment(tp, &v)), 0);
    EXPECT_EQ(v, 9);
    // 0 lies below the accepted range for truncation, so the initial 1 must still be there.
    EXPECT_EQ(number(UE2TextParams_setTruncation(tp, 0)), 8);
    EXPECT_EQ(number(UE2TextParams_getTruncation(tp, &v)), 0);
    EXPECT_EQ(v, 1);
    int wide = 0x1FF;
    uint8_t alpha = 0;
    // The cast drops all but the low byte before the call: 0x1FF is 511, and 511 - 256 = 255.
    EXPECT_EQ(number(UE2TextParams_setAlpha(tp, (uint8_t)wide)), 0);
    EXPECT_EQ(number(UE2TextParams_getAlpha(tp, &alpha)), 0);
    EXPECT_EQ(alpha, 255);

    uint16_t size = 0;
    // The size is kept in 16 bits and wraps without an error: 70000 - 65536 = 4464.
    EXPECT_EQ(number(UE2Font_setSize(font, 70000)), 0);
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(size, 4464);
    // 0x9 is 0x1 with 0x8 added. The getter answers only 0x1, so a mode that is read and written
    // back does not carry the 0x8.
    EXPECT_EQ(number(UE2Font_setMode(font, 0x9)), 0);
    EXPECT_EQ(number(UE2Font_getMode(font, &v)), 0);
    EXPECT_EQ(v, 0x1);
    // Setting a mode without 0x8 does not undo what is already in decorations[2], so setMode
    // cannot be used as a full reset; the check has to look into the element because getMode does
    // not show this.
    EXPECT_EQ(number(UE2Font_setMode(font, 0x1)), 0);
    EXPECT_EQ(((IPFontClass *)font->elementInterface)->decorations[2], 1); // decorate-all stays on
    // Both values are set before either is read, which would show one setter overwriting the
    // other's field.
    EXPECT_EQ(number(UE2Font_setStyle(font, 0x100)), 0);
    EXPECT_EQ(number(UE2Font_setWeight(font, 6)), 0);
    EXPECT_EQ(number(UE2Font_getStyle(font, &v)), 0);
    EXPECT_EQ(v, 0x100);
    EXPECT_EQ(number(UE2Font_getWeight(font, &v)), 0);
    EXPECT_EQ(v, 6);
    EXPECT_EQ(number(UE2Font_setName(font, nullptr)), UE2Error_BadArgument);

    // Long names keep 63 bytes at most, cut between characters.
    struct {
      std::string name;
      // Expected length in bytes, not characters. 100 one-byte letters are cut at 63. After 60
      // letters one three-byte character fits exactly, 60 + 3 = 63, and the other 13 are dropped.
      // After 62 letters a two-byte character would need 64, so it is left out whole and 62
      // remain, as half a character would be invalid UTF-8.
      size_t kept;
    } names[] = {
        {std::string(100, 'a'), 63},
        {std::string(60, 'a') + [] { std::string s; for (int i = 0; i < 14; i++) s += "\xE2\x82\xAC"; return s; }(), 63},
        {std::string(62, 'a') + "\xC3\xA9\xC3\xA9", 62},
    };
    for (auto &c : names) {
      EXPECT_EQ(number(UE2Font_setName(font, c.name.c_str())), 0);
      char *got = nullptr;
      EXPECT_EQ(number(UE2Font_getName(font, &got)), 0);
      // A fatal check, since strlen on a null pointer in the next step would crash the test.
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(strlen(got), c.kept);
      EXPECT_EQ(std::string(got), c.name.substr(0, c.kept));
      Pal_Mem_free(got);
    }
    UE2TextParams_destroy(tp);
    UE2Font_destroy(font);
  });
}

// With an element cache the setters record, the getters answer the pending
// values, and the element is left alone; background margins always reach
// the element.
TEST_F(UE2ElementValuesTest, CachedAgainstUncached) {
  run([&] {
    UE2Background *bg = nullptr;
    UE2TextParams *tp = nullptr;
    UE2Font *font = nullptr;
    ASSERT_EQ(number(UE2Background_create(app, nullptr, &bg)), 0);
    ASSERT_EQ(number(UE2TextParams_create(app, nullptr, &tp)), 0);
    ASSERT_EQ(number(UE2Font_create(app, nullptr, &font)), 0);
    // The new cache is written straight into the handle, and a non-null elementCache is what
    // switches the handle from passing values on to recording them. The caches attached here are
    // not destroyed separately below; only the handles are.
    ASSERT_EQ(number(UE2Background_createCache(app, (UE2BackgroundCache **)&bg->elementCache)), 0);
    ASSERT_EQ(number(UE2TextParams_createCache(app, (UE2TextParamsCache **)&tp->elementCache)), 0);
    ASSERT_EQ(number(UE2Font_createCache(app, (UE2FontCache **)&font->elementCache)), 0);

    uint32_t colour = 0;
    int32_t o = 9, io = 9, m[4] = {};
    EXPECT_EQ(number(UE2Background_setColour(bg, 0x123456)), 0);
    EXPECT_EQ(number(UE2Background_getColour(bg, &colour)), 0);
    EXPECT_EQ(colour, 0x123456u);
    // Read from the element itself, because the getter would answer the pending colour.
    EXPECT_EQ(((IBackgroundClass *)bg->elementInterface)->colour, 0x7F7F7Fu);
    EXPECT_EQ(number(UE2Background_setOrientation(bg, 3)), 0);
    EXPECT_EQ(number(UE2Background_getOrientation(bg, &o, &io)), 0);
    EXPECT_EQ(o, 3);
    // A pending orientation is answered with 0 as the second value; io started at 9, so the 0 was
    // written.
    EXPECT_EQ(io, 0);
    EXPECT_EQ(number(UE2Background_setPatchMargins(bg, 1, 2, 3, 4)), 0);
    EXPECT_EQ(number(UE2Background_getPatchMargins(bg, &m[0], &m[1], &m[2], &m[3])), 0);
    // Each margin takes its own decimal digit, so 1, 2, 3, 4 gives 1234 and two swapped margins
    // would give another number.
    EXPECT_EQ(m[0] * 1000 + m[1] * 100 + m[2] * 10 + m[3], 1234);
    // 0x408 is two bits, one each for the recorded colour and orientation. The margins went to the
    // element and leave no bit, so nothing would apply them a second time.
    EXPECT_EQ(((UE2BackgroundCache *)bg->elementCache)->dirtyFlags, 0x408u);

    // A pending alignment is not checked until a control applies it.
    int32_t alignment = 0;
    EXPECT_EQ(number(UE2TextParams_setAlignment(tp, 13)), 0);
    EXPECT_EQ(number(UE2TextParams_getAlignment(tp, &alignment)), 0);
    EXPECT_EQ(alignment, 13);
    EXPECT_EQ(((ITextParamsClass *)tp->elementInterface)->alignment, 5);

    uint16_t size = 0;
    char *name = nullptr;
    // The cached path narrows the size just as the element does, so 70000 reads back as 4464 in
    // both modes.
    EXPECT_EQ(number(UE2Font_setSize(font, 70000)), 0);
    EXPECT_EQ(number(UE2Font_getSize(font, &size)), 0);
    EXPECT_EQ(size, 4464);
    EXPECT_EQ(number(UE2Font_setName(font, "DejaVu Sans")), 0);
    EXPECT_EQ(number(UE2Font_getName(font, &name)), 0);
    EXPECT_STREQ(name, "DejaVu Sans");
    Pal_Mem_free(name);
    EXPECT_STREQ(((IPFontClass *)font->elementInterface)->name, "");
    EXPECT_EQ(number(UE2Font_setName(font, nullptr)), UE2Error_BadArgument);
    // A copy that cannot be made keeps the pending name.
    std::string huge(80u << 20, 'n');
    // 80 << 20 is 83,886,080 characters. The setter has to obtain the new copy before it lets go
    // of the old one; releasing first would leave the cache with no name, or a dangling one, when
    // the allocation fails.
    EXPECT_EQ(number(UE2Font_setName(font, huge.c_str())), UE2Error_NoMemory);
    EXPECT_STREQ(((UE2FontCache *)font->elementCache)->fontName, "DejaVu Sans");
    // The bits for size and name only: neither the refused null nor the failed copy adds or clears
    // one.
    EXPECT_EQ(((UE2FontCache *)font->elementCache)->fontDirtyFlags, 0x3u);

    UE2Background_destroy(bg);
    UE2TextParams_destroy(tp);
    UE2Font_destroy(font);
  });
}

TEST_F(UE2ElementValuesTest, CacheCopies) {
  run([&] {
    // Background: everything but the margins, which stay the destination's
    // with their dirty bits.
    UE2BackgroundCache *from = nullptr, *to = nullptr;
    ASSERT_EQ(number(UE2Background_createCache(app, &from)), 0);
    ASSERT_EQ(number(UE2Background_createCache(app, &to)), 0);
    from->colour = 0xABCDEF;
    // The source has a margin and its bit 0x800 pending too, so the copy must leave out both the
    // value and the bit.
    from->patchLeft = 99;
    from->dirtyFlags = 0x8 | 0x800;
    to->patchTop = 7;
    to->patchLeft = 5;
    to->dirtyFlags = 0x4000 | 0x4;
    UE2Background_copyCache(from, to);
    EXPECT_EQ(to->colour, 0xABCDEFu);
    EXPECT_EQ(to->patchLeft, 5);
    EXPECT_EQ(to->patchTop, 7);
    // From the source 0x8 is taken and 0x800 dropped; from the destination the margin bit 0x4000
    // is kept and 0x4 dropped. The result is 0x4008, neither a plain overwrite nor an OR of the
    // two words.
    EXPECT_EQ(to->dirtyFlags, 0x8u | 0x4000u);
    UE2Background_destroyCache(from);
    UE2Background_destroyCache(to);
    UE2Background_destroyCache(nullptr);

    // Text parameters: all four values and the word, clear bits included.
    UE2TextParamsCache a = {0x1, 0x111, 10, 2, 3}, b = {0xF, 0x222, 20, 7, 2};
    // The flag word is replaced, not merged: merging 0x1 into 0xF would give 0xF and leave bits
    // set for values that are no longer pending.
    UE2TextParams_copyCache(&a, &b);
    EXPECT_EQ(b.dirtyFlags, 0x1u);
    EXPECT_EQ(b.alpha, 10);
    EXPECT_EQ(b.alignment, 2);
    EXPECT_EQ(b.truncation, 3);

    // Fonts with names: each cache owns its own copy.
    UE2FontCache *f1 = nullptr, *f2 = nullptr;
    ASSERT_EQ(number(UE2Font_createCache(app, &f1)), 0);
    ASSERT_EQ(number(UE2Font_createCache(app, &f2)), 0);
    // The names are allocated because each cache frees the name it holds when it is destroyed; a
    // literal here would be passed to the allocator.
    f1->fontName = Ustring_strdup("One");
    f1->fontDirtyFlags = 0x2;
    f2->fontName = Ustring_strdup("Two");
    UE2Font_copyCache(f1, f2);
    EXPECT_STREQ(f2->fontName, "One");
    EXPECT_NE(f2->fontName, f1->fontName);
    EXPECT_EQ(f2->fontDirtyFlags, 0x2u);
    // f1 goes first on purpose: if the copy had shared the pointer, f2's name would now be freed
    // memory, and destroying f2 would free it twice.
    UE2Font_destroyCache(f1);
    EXPECT_STREQ(f2->fontName, "One");
    UE2Font_destroyCache(f2);
  });
}

// A bitmap set on a cached background travels by its path; one that has
// only pixels cannot travel.
TEST_F(UE2ElementValuesTest, TheImageOfACachedBackground) {
  run([&] {
    UE2Background *bg = nullptr;
    UE2Bitmap *byPath = nullptr, *pixels = nullptr;
    ASSERT_EQ(number(UE2Background_create(app, nullptr, &bg)), 0);
    ASSERT_EQ(number(UE2Bitmap_create(app, "photo.png", &byPath)), 0);
    ASSERT_EQ(number(UE2Bitmap_create(app, nullptr, &pixels)), 0);
    uint8_t px[16] = {};
    // The 16 bytes are 2 x 2 pixels of four bytes each.
    ASSERT_EQ(number(UE2Bitmap_setPixels(pixels, 2, 2, px)), 0);
    ASSERT_EQ(number(UE2Background_createCache(app, (UE2BackgroundCache **)&bg->elementCache)), 0);
    UE2BackgroundCache *c = (UE2BackgroundCache *)bg->elementCache;

    // The refusal comes first, while the image cache is still untouched, so that flags of 0 show
    // that nothing was recorded.
    EXPECT_EQ(number(UE2Background_setImage(bg, pixels)), UE2Error_BadArgument);
    EXPECT_EQ(c->imageCache->dirtyFlags, 0u);
    EXPECT_EQ(number(UE2Background_setImage(bg, byPath)), 0);
    EXPECT_STREQ(c->imageCache->path, "photo.png");
    EXPECT_EQ(c->imageCache->dirtyFlags, 0x1u);
    // A null image is accepted but is not a pending removal: the path recorded before it stays. A
    // null given to UE2Bitmap_setPath on a cached bitmap behaves differently and does clear the
    // path.
    EXPECT_EQ(number(UE2Background_setImage(bg, nullptr)), 0); // changes nothing
    EXPECT_STREQ(c->imageCache->path, "photo.png");

    EXPECT_EQ(number(UE2Background_getImage(bg, nullptr)), UE2Error_BadArgument);

    UE2Bitmap_destroy(byPath);
    UE2Bitmap_destroy(pixels);
    UE2Background_destroy(bg);
  });
}

} // namespace
