// The font and text-parameter elements: defaults, range checks, names cut
// on character boundaries, batch updates stopping at the first refusal, the
// UI-model property tables, and the round trip through the control's font
// and text objects.
#include <string.h>

#include <string>

#include "libraries/platform/error.h"
#include "ui/controls/text/font.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/text/text.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ui_model_value.h"

namespace {

// Exercises the font and text-parameter elements through their C-style functions, reading results
// back both through getters and straight from the fields. Setters answer with an error object,
// which number() turns into a plain code and releases: 0 means accepted, 8 refused. Elements are
// created from the fixture's ctx and released at the end of the test that made them. The last test
// also opens a screen and creates real font and text controls through uc, so that values can be
// copied between element and control in both directions.
class FontElements : public ControlsTest {};

// Consumes the error: the number is read before the release, which may drop the last reference.
// Null stands for success and gives 0.
int number(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

// The caller owns the string that getName returns, so it is copied into s before being freed. A
// null result becomes "(null)", which keeps it distinct from an empty name.
std::string name(IPFontClass *f) {
  char *n = IPFontClass_getName(f);
  std::string s = n != nullptr ? n : "(null)";
  Pal_Mem_free(n);
  return s;
}

UiModel_Value intValue(int32_t n) {
  UiModel_Value v{};
  UiModel_Value_fromInt(n, &v);
  return v;
}

TEST_F(FontElements, DefaultsTablesAndQueries) {
  IPFontClass *f = IPFontClass_new(ctx), *g = IPFontClass_new(ctx);
  ITextParamsClass *t = ITextParamsClass_new(ctx);
  ASSERT_TRUE(f && g && t);
  // Instances share one method table; only their data differs.
  EXPECT_EQ(f->base.methodTable, g->base.methodTable);
  EXPECT_EQ(f->base.methodCount, 14);
  EXPECT_EQ(t->base.methodCount, 11);
  EXPECT_EQ(name(f), "");
  EXPECT_EQ(IPFontClass_getSize(f), 24);
  // Weight and style share the attributes field: the default 3 reads as weight 3 with style 0.
  EXPECT_EQ(IPFontClass_getWeight(f), 3);
  EXPECT_EQ(IPFontClass_getStyle(f), 0);
  EXPECT_EQ(IPFontClass_getMode(f), 0);
  EXPECT_EQ(f->decorations[0], 1);
  EXPECT_EQ(f->decorations[1], -1);
  EXPECT_EQ(f->decorations[2], 0);
  EXPECT_EQ(ITextParamsClass_getColour(t), 0xFFFFFFu);
  EXPECT_EQ(ITextParamsClass_getAlpha(t), 255);
  EXPECT_EQ(ITextParamsClass_getAlignment(t), 5);
  EXPECT_EQ(ITextParamsClass_getTruncation(t), 1);
  // Null elements: getters give 0 (weight 3), setters 8.
  EXPECT_EQ(IPFontClass_getWeight(nullptr), 3);
  EXPECT_EQ(IPFontClass_getName(nullptr), nullptr);
  EXPECT_EQ(number(IPFontClass_setSize(nullptr, 3)), 8);
  EXPECT_EQ(number(ITextParamsClass_setColour(nullptr, 3)), 8);
  // Each answers 0 and its own id only.
  EXPECT_EQ(IUnknown_queryInterface(f, IPFontClass_ID), &f->base);
  EXPECT_EQ(IUnknown_queryInterface(f, ITextParamsClass_ID), nullptr);
  EXPECT_EQ(IUnknown_queryInterface(t, 0), &t->base);
  EXPECT_EQ(IUnknown_queryInterface(t, IPFontClass_ID), nullptr);
  // One reference from creation and one from the query that succeeded; the refused query added
  // none. That is why f and t are released twice and g once.
  EXPECT_EQ(f->base.refCount, 2);
  IUnknown_release(f);
  IUnknown_release(f);
  IUnknown_release(t);
  IUnknown_release(t);
  IUnknown_release(g);
}

TEST_F(FontElements, SettersKeepTheirRulesAndNamesEndOnACharacter) {
  IPFontClass *f = IPFontClass_new(ctx);
  ITextParamsClass *t = ITextParamsClass_new(ctx);
  ASSERT_TRUE(f && t);
  // Style and weight replace their own bits only; the value itself is not masked.
  EXPECT_EQ(number(IPFontClass_setStyle(f, 0x200)), 0);
  EXPECT_EQ(number(IPFontClass_setWeight(f, 7)), 0);
  // The default weight 3 is replaced, not combined: 0x200 | 7 = 0x207.
  EXPECT_EQ(f->attributes, 0x207u);
  EXPECT_EQ(number(IPFontClass_setSize(f, 0x12345)), 0);
  // An oversized size is not refused; its low 16 bits are kept, so 0x12345 becomes 0x2345.
  EXPECT_EQ(IPFontClass_getSize(f), 0x2345);
  // Mode keeps 3 bits; bit 3 sets the third decoration, never clears it.
  EXPECT_EQ(number(IPFontClass_setMode(f, 0xC)), 0);
  // 0xC is binary 1100: the low three bits give mode 4, and bit 3 goes to the decoration checked
  // next.
  EXPECT_EQ(IPFontClass_getMode(f), 4);
  EXPECT_EQ(f->decorations[2], 1);
  EXPECT_EQ(number(IPFontClass_setMode(f, 2)), 0);
  EXPECT_EQ(f->decorations[2], 1);
  EXPECT_EQ(number(IPFontClass_setName(f, nullptr)), 8);
  // 62 ASCII bytes and a two-byte character: the cut at 63 would split it.
  std::string longName(62, 'a');
  // The accented character takes bytes 62 and 63 counting from zero, while a name holds at most 63
  // bytes. Keeping only its first byte would leave broken UTF-8, so the name falls back to 62.
  longName += "\xC3\xA9zz";
  EXPECT_EQ(number(IPFontClass_setName(f, longName.c_str())), 0);
  EXPECT_EQ(name(f), std::string(62, 'a'));
  std::string threeByte(61, 'b');
  threeByte += "\xE2\x82\xAC"; // ends exactly at byte 64: dropped whole
  EXPECT_EQ(number(IPFontClass_setName(f, threeByte.c_str())), 0);
  EXPECT_EQ(name(f), std::string(61, 'b'));
  std::string fits(60, 'c');
  fits += "\xE2\x82\xAC"; // ends at byte 63: kept
  EXPECT_EQ(number(IPFontClass_setName(f, fits.c_str())), 0);
  EXPECT_EQ(name(f), fits);
  // Text parameters: alignment 1-12 and truncation 1-3, the old value kept.
  struct { int32_t alignment; int expected; } cases[] = {{0, 8}, {1, 0}, {12, 0}, {13, 8}, {-1, 8}};
  for (auto &c : cases) EXPECT_EQ(number(ITextParamsClass_setAlignment(t, c.alignment)), c.expected) << c.alignment;
  // The rows run in order, so 12 is the last accepted value, and the refusals of 13 and -1 after
  // it must leave it alone.
  EXPECT_EQ(ITextParamsClass_getAlignment(t), 12);
  EXPECT_EQ(number(ITextParamsClass_setTruncation(t, 4)), 8);
  EXPECT_EQ(number(ITextParamsClass_setTruncation(t, 3)), 0);
  EXPECT_EQ(ITextParamsClass_getTruncation(t), 3);
  // Alpha has no refusal for large values, unlike alignment and truncation.
  EXPECT_EQ(number(ITextParamsClass_setAlpha(t, 0x1FF)), 0);
  EXPECT_EQ(ITextParamsClass_getAlpha(t), 255);
  IUnknown_release(f);
  IUnknown_release(t);
}

TEST_F(FontElements, BatchUpdatesStopAtTheFirstRefusal) {
  IPFontClass *f = IPFontClass_new(ctx);
  ITextParamsClass *t = ITextParamsClass_new(ctx);
  ASSERT_TRUE(f && t);
  // Size first, then the null name refuses: style, weight and mode stay.
  EXPECT_EQ(number(IPFontClass_update(f, 30, nullptr, 0x100, 5, 2, 0x1F)), 8);
  EXPECT_EQ(IPFontClass_getSize(f), 30);
  // Still the default 3, so neither style 0x100 nor weight 5 was written.
  EXPECT_EQ(f->attributes, 3u);
  EXPECT_EQ(IPFontClass_getMode(f), 0);
  // The last argument is a mask of the fields to apply. 0x1E drops bit 0 of the earlier 0x1F, and
  // with a real name nothing refuses, so the later fields now go in.
  EXPECT_EQ(number(IPFontClass_update(f, 0, "serif", 0x100, 5, 2, 0x1E)), 0);
  EXPECT_EQ(name(f), "serif");
  EXPECT_EQ(f->attributes, 0x105u);
  EXPECT_EQ(IPFontClass_getMode(f), 2);
  // Colour and alpha go in before the bad alignment; truncation does not.
  EXPECT_EQ(number(ITextParamsClass_update(t, 0x123456, 9, 40, 3, 0xF)), 8);
  EXPECT_EQ(ITextParamsClass_getColour(t), 0x123456u);
  EXPECT_EQ(ITextParamsClass_getAlpha(t), 9);
  // Truncation 3 would be legal by itself; the unchanged 1 shows that the update ended at
  // alignment 40.
  EXPECT_EQ(ITextParamsClass_getTruncation(t), 1);
  // A null element is refused even when the mask selects nothing.
  EXPECT_EQ(number(ITextParamsClass_update(nullptr, 0, 0, 0, 0, 0)), 8);
  EXPECT_EQ(number(IPFontClass_update(nullptr, 0, nullptr, 0, 0, 0, 0)), 8);
  IUnknown_release(f);
  IUnknown_release(t);
}

TEST_F(FontElements, ModelPropertiesMapAsTheirTablesSay) {
  IPFontClass *f = IPFontClass_new(ctx);
  ITextParamsClass *t = ITextParamsClass_new(ctx);
  ASSERT_TRUE(f && t);
  // "font-mode": value → mode, third decoration.
  struct { int32_t value, mode, decoration; } modes[] = {
      {1, 1, 0}, {2, 2, 0}, {3, 4, 0}, {4, 1, 1}, {5, 2, 1}, {6, 4, 1}, {0, 0, 0}, {9, 0, 0}};
  for (auto &m : modes) {
    // Reset because a mode change may leave this decoration set, which would leak into the next
    // row. The mode is not reset, so value 0 after value 6 has to overwrite mode 4.
    f->decorations[2] = 0;
    UiModel_Value v = intValue(m.value);
    EXPECT_EQ(IPFontClass_handleModelProperty(nullptr, 38, &v, f), 0);
    EXPECT_EQ(f->mode, m.mode) << m.value;
    EXPECT_EQ(f->decorations[2], m.decoration) << m.value;
  }
  struct { int32_t number, value; uint32_t attributes; } attrs[] = {
      {39, 1, 0x103}, {39, 2, 0x203}, {39, 7, 0x003}, {40, 0, 0x000}, {40, 8, 0x008},
      {40, 3, 0x003}, {40, 9, 0x003}, {40, -1, 0x003}};
  for (auto &a : attrs) {
    // Every row starts from weight 3 and style 0. Property 39 changes the style beside the weight,
    // so 1 gives 0x100 | 3 = 0x103; property 40 changes the weight, 0 to 8, and 9 or -1 ends at 3.
    f->attributes = 3;
    UiModel_Value v = intValue(a.value);
    IPFontClass_handleModelProperty(nullptr, a.number, &v, f);
    EXPECT_EQ(f->attributes, a.attributes) << a.number << " " << a.value;
  }
  UiModel_Value size = intValue(0x10020);
  IPFontClass_handleModelProperty(nullptr, 81, &size, f);
  // The model path also keeps the low 16 bits: 0x10020 becomes 0x20.
  EXPECT_EQ(IPFontClass_getSize(f), 0x20);
  UiModel_Value text{};
  // 64 bytes, one more than a name holds, so the final x is lost.
  std::string longName = std::string(63, 'n') + "x";
  ASSERT_EQ(UiModel_Value_createString(longName.c_str(), longName.size(), &text), 0);
  IPFontClass_handleModelProperty(nullptr, 57, &text, f);
  EXPECT_EQ(name(f), std::string(63, 'n'));
  UiModel_Value_clear(&text);
  // "text" definitions.
  struct { int32_t number, value; int32_t alignment, truncation; } params[] = {
      {2, 0, 1, 1}, {2, 8, 9, 1}, {2, 9, 1, 1}, {2, -3, 1, 1}, {95, 1, 1, 2}, {95, 2, 1, 3}, {95, 5, 1, 1}};
  for (auto &p : params) {
    // Both fields restart at 1 so that a row also shows the other one untouched. In-range model
    // values are stored one higher, so 8 becomes alignment 9 and 1 becomes truncation 2; values
    // out of range end at 1.
    t->alignment = 1;
    t->truncation = 1;
    UiModel_Value v = intValue(p.value);
    ITextParamsClass_handleModelProperty(nullptr, p.number, &v, t);
    EXPECT_EQ(t->alignment, p.alignment) << p.number << " " << p.value;
    EXPECT_EQ(t->truncation, p.truncation) << p.number << " " << p.value;
  }
  UiModel_Value colour = intValue(0x00FF00);
  ITextParamsClass_handleModelProperty(nullptr, 20, &colour, t);
  EXPECT_EQ(t->colour, 0x00FF00u);
  UiModel_Value alpha = intValue(0x180);
  ITextParamsClass_handleModelProperty(nullptr, 3, &alpha, t);
  // Masked to eight bits, not clamped: 0x180 gives 0x80, where clamping would give 255.
  EXPECT_EQ(t->alpha, 0x80);
  IUnknown_release(f);
  IUnknown_release(t);
}

TEST_F(FontElements, RoundTripThroughTheControlsFontAndText) {
  openScreen();
  UIControl_Font *font = nullptr;
  ASSERT_EQ(UIControl_Font_create(uc, &font), 0);
  EXPECT_EQ(IPFontClass_newfromFont(ctx, font), nullptr); // no name yet
  UIControl_Font_setName(font, "times", 5);
  UIControl_Font_setSize(font, 17);
  UIControl_Font_setAttrs(font, 0x104);
  UIControl_Font_setMode(font, 2);
  IPFontClass *f = IPFontClass_newfromFont(ctx, font);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(name(f), "times");
  EXPECT_EQ(IPFontClass_getSize(f), 17);
  // The control packs both into one number: 0x104 splits into style 0x100 and weight 4.
  EXPECT_EQ(IPFontClass_getStyle(f), 0x100);
  EXPECT_EQ(IPFontClass_getWeight(f), 4);
  EXPECT_EQ(IPFontClass_getMode(f), 2);
  // Back into another font: every value replaced.
  UIControl_Font *other = nullptr;
  ASSERT_EQ(UIControl_Font_create(uc, &other), 0);
  // Set on the element only, after it was read from the first font, so finding them in the other
  // font proves that updateFont wrote them.
  EXPECT_EQ(number(IPFontClass_setDecorations(f, 2, 3, 4)), 0);
  EXPECT_EQ(number(IPFontClass_updateFont(f, other)), 0);
  EXPECT_STREQ(other->name, "times");
  EXPECT_EQ(UIControl_Font_getSize(other), 17);
  EXPECT_EQ(UIControl_Font_getAttrs(other), 0x104u);
  int32_t d[3];
  UIControl_Font_getDecorations(other, d);
  EXPECT_EQ(d[0], 2);
  EXPECT_EQ(d[2], 4);
  EXPECT_EQ(number(IPFontClass_updateFont(nullptr, other)), 8);
  UIControl_Object_destroy(&other->object);
  UIControl_Object_destroy(&font->object);
  // The element outlives both fonts and is released on its own.
  IUnknown_release(f);

  UIControl_Text *text = nullptr;
  ASSERT_EQ(UIControl_Text_create(uc, &text), 0);
  ITextParamsClass *t = ITextParamsClass_new(ctx);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(number(ITextParamsClass_update(t, 0x102030, 77, 9, 2, 0xF)), 0);
  // The names are seen from the element: setParams writes its values into the control, and
  // getParams fills it from the control.
  ITextParamsClass_setParams(t, text);
  EXPECT_EQ(UIControl_Text_getColour(text), 0x102030u);
  EXPECT_EQ(UIControl_Text_getAlpha(text), 77);
  EXPECT_EQ(UIControl_Text_getAlignment(text), 9u);
  EXPECT_EQ(UIControl_Text_getTruncation(text), 2u);
  // Starts with defaults that differ from all four values sent (colour 0xFFFFFF, alpha 255,
  // alignment 5, truncation 1), so a match can only come from the copy.
  ITextParamsClass *back = ITextParamsClass_new(ctx);
  ITextParamsClass_getParams(back, text);
  EXPECT_EQ(back->colour, 0x102030u);
  EXPECT_EQ(back->alpha, 77);
  EXPECT_EQ(back->alignment, 9);
  EXPECT_EQ(back->truncation, 2);
  IUnknown_release(back);
  IUnknown_release(t);
  UIControl_Object_destroy(&text->object);
}

} // namespace
