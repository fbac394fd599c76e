// The WordprocessingML property records without a document: parsing their
// elements, merging layers and converting them into style properties.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/ooxml/ooxml_parser.h"
#include "libraries/ooxml/wordml/paragraph_pr.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/section_pr.h"
#include "libraries/ooxml/wordml/table_format.h"
#include "libraries/ooxml/wordml/table_pr.h"
#include "libraries/ooxml/wordml/theme_settings.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// A translation context with the name tables, and a namespace state that
// binds "w" and "r" as the parts do.
struct MlSetup {
  // context holds a pointer to this member, so a copied MlSetup would still refer to the
  // original's tables; the fixtures keep it as a member and use it in place.
  Ooxml_Context ooxml = {};
  Wordml_Context context = {};
  // Indexed by namespace slot. Slots left null have no prefix bound, so a name using another
  // prefix is not resolved through this table.
  char *prefixes[Ooxml_Slot_Count] = {};
  MlSetup() {
    for (int i = 0; i < Ooxml_Slot_Count; i++) ooxml.names[i] = Ooxml_nameTables[i];
    context.ooxml = &ooxml;
    prefixes[Ooxml_Slot_Wordprocessing] = (char *)"w";
    prefixes[Ooxml_Slot_DocumentRelationships] = (char *)"r";
  }
};

// One element written as "w:name a=v b=v" (values without spaces).
struct Element {
  // Owns the characters that attributes and element point into. It must not change once the
  // constructor is done, and an Element must not be copied, as the copy's pointers would still
  // lead into the source.
  std::vector<std::string> words;
  std::vector<const char *> attributes;
  Wordml_Element element;
  // Turns the text into a name and a flat attribute list. "w:jc w:val=left" is first cut at spaces
  // into "w:jc" and "w:val=left", then at the equals sign, giving the words "w:jc", "w:val",
  // "left" and the attributes "w:val", "left", null.
  explicit Element(const std::string &text) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      words.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    std::vector<std::string> split;
    for (size_t i = 1; i < words.size(); i++) {
      // Only the first equals sign splits, so a value may contain more of them. In a word without
      // one, npos + 1 wraps to 0 and the whole word serves as both name and value.
      size_t eq = words[i].find('=');
      split.push_back(words[i].substr(0, eq));
      split.push_back(words[i].substr(eq + 1));
    }
    words.resize(1);
    for (auto &s : split) words.push_back(s);
    // The pointers are taken only after the last push_back: growing the vector can move the
    // strings, and a short string keeps its characters inside the object, so earlier pointers
    // would dangle.
    for (size_t i = 1; i < words.size(); i++) attributes.push_back(words[i].c_str());
    // The list has no count; a null in a name's place ends it.
    attributes.push_back(nullptr);
    element = {words[0].c_str(), attributes.data(), 0, nullptr, nullptr};
  }
};

// Gathers the rule's properties of one type in the order the walk meets them. The pointers lead
// into the rule, so callers read them before they destroy it. An empty result means the rule does
// not mention that property, which several tests rely on.
std::vector<const Edr_Style_Property *> props(const Edr_StyleRule *rule, int32_t type) {
  std::vector<const Edr_Style_Property *> out;
  struct Data {
    int32_t type;
    std::vector<const Edr_Style_Property *> *out;
  } data = {type, &out};
  // The callback captures nothing and gets its state through the void pointer. It returns 0 for
  // matches too, so the walk goes on and repeated properties of one type are all found.
  Edr_StyleRule_foreachProperty(
      (Edr_StyleRule *)rule,
      [](Edr_Style_Property *p, int, void *d, int *) {
        Data *x = (Data *)d;
        if (p->type == x->type) x->out->push_back(p);
        return 0;
      },
      &data);
  return out;
}

// Packs the colour bytes, stored as red, green, blue, alpha, into 0xAARRGGBB so a test can compare
// one number: BF 00 00 FF becomes 0xFFBF0000. The casts come before the shifts so that a high
// alpha is not shifted into the sign bit of an int.
uint32_t argb(const Edr_Style_Property *p) {
  const uint8_t *c = Edr_Style_getPropertyColor(p);
  return (uint32_t)c[3] << 24 | (uint32_t)c[0] << 16 | (uint32_t)c[1] << 8 | c[2];
}

TEST(WordmlTags, ConstantsMatchTheNameTables) {
  for (unsigned i = 0; i < Wordml_tagNameCount; i++) {
    const WordmlTagName &t = Wordml_tagNames[i];
    // A slot other than the two tested for gets "r:", so a table entry from a further namespace
    // would need its own prefix here and in the array below.
    std::string name = std::string(t.slot == Ooxml_Slot_Wordprocessing ? "w:" : t.slot == Ooxml_Slot_DrawingMain ? "a:" : "r:") + t.name;
    char *prefixes[Ooxml_Slot_Count] = {};
    prefixes[Ooxml_Slot_Wordprocessing] = (char *)"w";
    prefixes[Ooxml_Slot_DrawingMain] = (char *)"a";
    prefixes[Ooxml_Slot_DocumentRelationships] = (char *)"r";
    // The name is streamed because a bare mismatch of two tag numbers would not tell which table
    // entry is wrong.
    EXPECT_EQ(Ooxml_getTagId(name.c_str(), prefixes, Ooxml_nameTables), t.tag) << name;
  }
}

TEST(WordmlShared, StyleNamesShadingAndColourMixing) {
  char *name = Wordml_genStyleName(7);
  EXPECT_STREQ(name, ".class7");
  Pal_Mem_free(name);
  // The lowest int, written as a subtraction because 2147483648 does not fit an int. In full,
  // ".class-2147483648" would take 17 characters; the result has to stay within 15.
  name = Wordml_genStyleName(-2147483647 - 1);
  EXPECT_LE(strlen(name), 15u);
  Pal_Mem_free(name);

  struct {
    int pattern;
    // Share of the pattern colour in thousandths; the background gets the rest, so the two add up
    // to 1000. The last three rows are patterns without a share, which leave everything to the
    // background.
    int32_t fill;
  } weights[] = {{1, 500}, {5, 0}, {6, 50}, {8, 120}, {28, 950}, {29, 1000}, {37, 500}, {0, 0}, {38, 0}, {-1, 0}};
  for (auto &w : weights) {
    // Neither output can rightly be -1, so one that the call leaves unwritten shows up as a
    // mismatch.
    int32_t f = -1, b = -1;
    Wordml_getShadingPercent(w.pattern, &f, &b);
    EXPECT_EQ(f, w.fill) << w.pattern;
    EXPECT_EQ(b, 1000 - w.fill) << w.pattern;
  }
  // Each colour is weighted in thousandths: 0 * 120 + 255 * 880 gives 224400, and dividing by 1000
  // leaves 224, or 0xE0, in each channel. The alpha comes out opaque.
  EXPECT_EQ(Wordml_combineColor(0x000000, 0xFFFFFF, 120, 880, 0), 0xFFE0E0E0u);
  // Per channel and capped; the grey form averages the channels.
  EXPECT_EQ(Wordml_combineColor(0xFF0000, 0x0000FF, 1000, 1000, 1), 0xFFFF00FFu);
  // With 0 as the last argument the channels are averaged: (255 + 0 + 0) / 3 is 85, or 0x55, and
  // goes into all three. The call above passes 1 and keeps them apart.
  EXPECT_EQ(Wordml_combineColor(0xFF0000, 0x000000, 1000, 0, 0), 0xFF555555u);
}

TEST(WordmlShared, ExpandedNamesAndAttributeCopies) {
  char *prefixes[Ooxml_Slot_Count] = {};
  prefixes[Ooxml_Slot_Wordprocessing] = (char *)"w";
  char *expanded = Wordml_getExpandedName(prefixes, 0, "w:val");
  EXPECT_EQ(std::string(expanded), std::string(Ooxml_namespaceUris[Ooxml_Slot_Wordprocessing]) + ":val");
  Pal_Mem_free(expanded);
  // A prefix that is not bound leaves the name as it is, but the result is still an allocation the
  // caller has to free.
  expanded = Wordml_getExpandedName(prefixes, 0, "x:val");
  EXPECT_STREQ(expanded, "x:val");
  Pal_Mem_free(expanded);
  const char *atts[] = {"xmlns:w", "urn:x", "w:val", "1", "plain", "2", nullptr};
  // Namespace declarations are dropped from the copy, so the three pairs given become two: the
  // expanded w:val with "1", then "plain" with "2", and the closing null at index 4.
  char **copy = Wordml_getAtts(prefixes, 0, atts);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(copy[0]).substr(std::string(copy[0]).size() - 4), ":val");
  EXPECT_STREQ(copy[1], "1");
  EXPECT_STREQ(copy[2], "plain");
  EXPECT_EQ(copy[4], nullptr);
  // The copy has its own release function, as its strings are allocated along with the array.
  Wordml_freeAtts(copy);
}

/* ---- run properties ---- */

struct RunFixture : ::testing::Test {
  MlSetup ml;
  RunPr_Ml *parser = nullptr;
  RunPr r;
  void SetUp() override {
    ASSERT_EQ(RunPr_Ml_create(&ml.context, ml.prefixes, &parser), 0);
    RunPr_initialise(&r);
  }
  void TearDown() override {
    RunPr_finalise(&r);
    RunPr_Ml_destroy(parser);
  }
  // The Element is gone when this returns, so the record has to hold its own copy of any text it
  // keeps; the tests read strings such as fontAscii afterwards.
  int parse(const std::string &text) {
    Element e(text);
    return RunPr_Ml_parseElement(parser, &e.element, &r);
  }
  // Hands the new rule to the caller, who destroys it. A test that wants the conversion to fail
  // passes the error code it expects.
  Edr_StyleRule *convert(Theme *theme = nullptr, int expect = 0) {
    Edr_StyleRule *rule = nullptr;
    EXPECT_EQ(RunPr_Edr_transformToStyleRule(theme, &r, &rule), expect);
    return rule;
  }
};

TEST_F(RunFixture, ParsesEffectsColoursFontsAndSizes) {
  EXPECT_EQ(parse("w:b"), 0);
  EXPECT_EQ(parse("w:i w:val=off"), 0);
  // One element fills several fields: auto is noted in colorAuto, accent2 becomes index 1, and the
  // shade is read as hexadecimal, so BF is 191.
  EXPECT_EQ(parse("w:color w:val=auto w:themeColor=accent2 w:themeShade=BF"), 0);
  EXPECT_EQ(parse("w:rFonts w:ascii=Arial w:hAnsiTheme=minorHAnsi w:cstheme=minorBidi w:hint=eastAsia"), 0);
  // The number may be written in hexadecimal: 0x18 is 24, the size checked below.
  EXPECT_EQ(parse("w:sz w:val=0x18"), 0);
  EXPECT_EQ(parse("w:u"), 0); // no value: nothing
  EXPECT_EQ(parse("w:unknownThing"), 0);
  EXPECT_TRUE(RunPr_isSet(&r, RunPr_Bold) && RunPr_isOn(&r, RunPr_Bold));
  // Set and on are separate facts. An effect switched off is still set, so in a merge it can
  // cancel one that a lower layer switched on.
  EXPECT_TRUE(RunPr_isSet(&r, RunPr_Italic) && !RunPr_isOn(&r, RunPr_Italic));
  EXPECT_EQ(r.colorAuto, 1);
  EXPECT_EQ(r.themeColor, 1);
  EXPECT_EQ(r.themeShade, 0xBFu);
  EXPECT_STREQ(r.fontAscii, "Arial");
  EXPECT_EQ(r.themeHAnsi, 132);
  EXPECT_TRUE(RunPr_isSet(&r, RunPr_ThemeCs));
  EXPECT_EQ(r.themeCs, 130);
  EXPECT_EQ(r.hint, 2);
  EXPECT_EQ(r.size, 24);
  EXPECT_FALSE(RunPr_isSet(&r, RunPr_Underline));
  EXPECT_EQ(RunPr_isSet(&r, RunPr_Any), 1);
  EXPECT_EQ(RunPr_isSet(&r, 2), 0);
  // A required value that is missing fails and changes nothing.
  const char *required[] = {"w:color", "w:highlight", "w:shd", "w:rStyle", "w:sz", "w:szCs", "w:vertAlign"};
  for (const char *e : required) EXPECT_EQ(parse(e), Wordml_Error_Misplaced) << e;
  // Still the 24 from above: the w:sz without a value failed before it touched the field.
  EXPECT_EQ(r.size, 24);
}

TEST_F(RunFixture, MergingKeepsFontsAndThemeFontsApart) {
  RunPr theme, explicitFont;
  RunPr_initialise(&theme);
  RunPr_initialise(&explicitFont);
  // Filling the field is not enough. The flag set on the next line is what makes the merge take
  // it.
  theme.themeAscii = 129;
  RunPr_set(&theme, RunPr_ThemeAscii);
  ASSERT_EQ(RunPr_setFontAscii(&explicitFont, "Courier"), 0);
  // The first record is laid over the second. A plain font and a theme font for the same
  // characters exclude each other, so the later layer's kind stays and the other kind's flag is
  // cleared, in either direction.
  ASSERT_EQ(RunPr_applyTo(&theme, &r), 0);
  ASSERT_EQ(RunPr_applyTo(&explicitFont, &r), 0);
  EXPECT_TRUE(RunPr_isSet(&r, RunPr_FontAscii));
  EXPECT_FALSE(RunPr_isSet(&r, RunPr_ThemeAscii));
  ASSERT_EQ(RunPr_applyTo(&theme, &r), 0);
  EXPECT_FALSE(RunPr_isSet(&r, RunPr_FontAscii));
  EXPECT_TRUE(RunPr_isSet(&r, RunPr_ThemeAscii));
  // Booleans carry their value; unset properties leave the target alone.
  RunPr off;
  RunPr_initialise(&off);
  // Bold is marked as set while its value stays off, the same state that parsing "w:b" with the
  // value off leaves.
  RunPr_set(&off, RunPr_Bold);
  RunPr_setValue(&r, RunPr_Bold, 1);
  RunPr_set(&r, RunPr_Bold);
  ASSERT_EQ(RunPr_applyTo(&off, &r), 0);
  EXPECT_FALSE(RunPr_isOn(&r, RunPr_Bold));
  RunPr_finalise(&theme);
  RunPr_finalise(&explicitFont);
  RunPr_finalise(&off);
}

TEST_F(RunFixture, ConvertsSizesEffectsAndDecorations) {
  // Each case parses its elements into one record and lists what the rule must then hold for one
  // type. With w:cs present the complex-script forms win: szCs 24 over sz 20, and bCs off over b
  // on.
  struct Case {
    std::vector<std::string> elements;
    int32_t type;
    // Sizes are half-points and lengths count 65536 to the inch, so 24 is 12 points, a sixth of an
    // inch, 10922 after truncation; 20 gives 9102. An empty list means the property must be
    // absent.
    std::vector<int32_t> values; // keywords, or a length for FontSize
  } cases[] = {
      {{"w:sz w:val=24"}, Edr_StyleP_FontSize, {10922}},
      {{"w:sz w:val=20"}, Edr_StyleP_FontSize, {9102}},
      {{"w:cs", "w:sz w:val=20", "w:szCs w:val=24"}, Edr_StyleP_FontSize, {10922}},
      {{"w:cs", "w:b", "w:bCs w:val=0"}, Edr_StyleP_FontWeight, {Edr_StyleV_Normal}},
      {{"w:b w:val=off"}, Edr_StyleP_FontWeight, {Edr_StyleV_Normal}},
      {{"w:strike w:val=0", "w:dstrike"}, Edr_StyleP_TextDecoration, {Edr_StyleV_DoubleLineThrough}},
      {{"w:strike w:val=0", "w:emboss w:val=0"}, Edr_StyleP_TextDecoration, {Edr_StyleV_Normal, Edr_StyleV_Normal}},
      {{"w:u w:val=wavyDouble"}, Edr_StyleP_KeldaUnderlineType, {Edr_StyleV_WaveDouble}},
      {{"w:vertAlign w:val=superscript"}, Edr_StyleP_VerticalAlign, {Edr_StyleV_Super}},
      {{"w:vanish"}, Edr_StyleP_Display, {Edr_StyleV_None}},
      {{"w:color w:val=auto"}, Edr_StyleP_Color, {}},
  };
  for (const Case &c : cases) {
    // Without this reset the effects of one case would still be set in the next; finalising first
    // releases what the old record held.
    RunPr_finalise(&r);
    RunPr_initialise(&r);
    for (const std::string &e : c.elements) ASSERT_EQ(parse(e), 0) << e;
    Edr_StyleRule *rule = convert();
    auto found = props(rule, c.type);
    // Fatal on purpose, as the loop below indexes both lists by the same number.
    ASSERT_EQ(found.size(), c.values.size()) << c.elements[0];
    for (size_t i = 0; i < found.size(); i++) {
      if (c.type == Edr_StyleP_FontSize) EXPECT_EQ(Edr_Style_getPropertyLength(found[i]), c.values[i]);
      else EXPECT_EQ(found[i]->valueCode, c.values[i]) << c.elements[0];
    }
    Edr_StyleRule_destroy(rule);
  }
}

TEST_F(RunFixture, ShadingHighlightAndThemeColours) {
  // pct25 mixes 250 parts of the black pattern colour with 750 of the red fill: 255 * 750 / 1000
  // is 191.25, kept as 191, or 0xBF.
  ASSERT_EQ(parse("w:shd w:val=pct25 w:color=000000 w:fill=FF0000"), 0);
  Edr_StyleRule *rule = convert();
  auto shading = props(rule, Edr_StyleP_BackgroundShadingColor);
  ASSERT_EQ(shading.size(), 1u);
  EXPECT_EQ(argb(shading[0]), 0xFFBF0000u); // 750/1000 of red
  Edr_StyleRule_destroy(rule);

  // An automatic fill still writes the property, as white with alpha 0, instead of leaving it out.
  ASSERT_EQ(parse("w:shd w:val=clear w:color=auto w:fill=auto"), 0);
  rule = convert();
  EXPECT_EQ(argb(props(rule, Edr_StyleP_BackgroundShadingColor)[0]), 0x00FFFFFFu);
  Edr_StyleRule_destroy(rule);

  // The record is not reset, so the shading above is still in it. The highlight takes its place
  // and goes out under a different property type.
  ASSERT_EQ(parse("w:highlight w:val=yellow"), 0);
  rule = convert();
  EXPECT_TRUE(props(rule, Edr_StyleP_BackgroundShadingColor).empty());
  ASSERT_EQ(props(rule, Edr_StyleP_BackgroundColor).size(), 1u);
  // The mask drops the alpha byte; only the colour itself is checked.
  EXPECT_EQ(argb(props(rule, Edr_StyleP_BackgroundColor)[0]) & 0xFFFFFF, 0xFFFF00u);
  Edr_StyleRule_destroy(rule);

  // A theme colour found replaces the value; shading darkens it.
  Theme theme = {};
  Theme_Color colours[1] = {{(char *)"accent2", 0x4080C0, 1}};
  theme.colors = colours;
  theme.colorCount = 1;
  ASSERT_EQ(parse("w:color w:val=123456 w:themeColor=accent2"), 0);
  rule = convert(&theme);
  EXPECT_EQ(argb(props(rule, Edr_StyleP_Color)[0]), 0xFF4080C0u);
  Edr_StyleRule_destroy(rule);
  // The test does not pin the shaded value. It only asks that blue ends below its unshaded 0xC0
  // and above 0x40, which leaves room for rounding in the conversion.
  ASSERT_EQ(parse("w:color w:val=123456 w:themeColor=accent2 w:themeShade=80"), 0);
  rule = convert(&theme);
  uint32_t shaded = argb(props(rule, Edr_StyleP_Color)[0]);
  EXPECT_LT(shaded & 0xFF, 0xC0u);
  EXPECT_GT(shaded & 0xFF, 0x40u);
  Edr_StyleRule_destroy(rule);
  // Not in the theme: the plain value.
  ASSERT_EQ(parse("w:color w:val=123456 w:themeColor=accent5"), 0);
  rule = convert(&theme);
  EXPECT_EQ(argb(props(rule, Edr_StyleP_Color)[0]), 0xFF123456u);
  Edr_StyleRule_destroy(rule);
}

TEST_F(RunFixture, ThemeFontsFollowTheSettingsLanguages) {
  Settings settings = {};
  settings.themeFontLangEastAsia = (char *)"ja-JP";
  Theme theme = {};
  theme.settings = &settings;
  theme.minor.latin = (char *)"Minor Latin";
  Theme_FontEntry entries[] = {{(char *)"Jpan", (char *)"MS Mincho", "ja-JP"}};
  theme.minor.entries = entries;
  theme.minor.count = 1;
  const char *face = nullptr;
  // Font 131 follows the East Asian language: ja-JP leads to the Jpan entry and its face. Once the
  // count is set to 0 there is no entry to find and the latin face steps in.
  EXPECT_EQ(Theme_Font_getTypeface(&theme, 131, &face), 0);
  EXPECT_STREQ(face, "MS Mincho");
  theme.minor.count = 0;
  EXPECT_EQ(Theme_Font_getTypeface(&theme, 131, &face), 0);
  EXPECT_STREQ(face, "Minor Latin");
  EXPECT_EQ(Theme_Font_getTypeface(&theme, 129, &face), 0); // no w:val language
  // The call succeeded and yet gave no face, so a caller has to check the pointer as well as the
  // result.
  EXPECT_EQ(face, nullptr);
  EXPECT_EQ(Theme_Font_getTypeface(&theme, 0, &face), Error_BadArgument);
  EXPECT_EQ(Theme_Font_getTypeface(nullptr, 129, &face), Error_MissingArgument);
  // Without a language a run whose ASCII font is a theme font gets no family,
  // even with an explicit font beside it.
  ASSERT_EQ(parse("w:rFonts w:ascii=Arial w:asciiTheme=minorHAnsi"), 0);
  Edr_StyleRule *rule = convert(&theme);
  EXPECT_TRUE(props(rule, Edr_StyleP_FontFamily).empty());
  Edr_StyleRule_destroy(rule);
  // The record still names a theme font, which cannot be looked up without a theme. Records
  // without theme fonts convert with a null theme, as the tests above do.
  convert(nullptr, Error_MissingArgument);
}

/* ---- paragraph properties ---- */

struct ParagraphFixture : ::testing::Test {
  MlSetup ml;
  ParagraphPr_Ml *parser = nullptr;
  ParagraphPr p;
  void SetUp() override {
    ASSERT_EQ(ParagraphPr_Ml_create(&ml.context, ml.prefixes, &parser), 0);
    ParagraphPr_initialise(nullptr, &p);
  }
  void TearDown() override {
    ParagraphPr_finalise(&p);
    ParagraphPr_Ml_destroy(parser);
  }
  // Parses into the fixture's record unless another is given, so one parser can fill both sides of
  // a merge or two neighbouring paragraphs.
  int parse(const std::string &text, ParagraphPr *record = nullptr) {
    Element e(text);
    return ParagraphPr_Ml_parseElement(parser, &e.element, record != nullptr ? record : &p);
  }
  Edr_StyleRule *convert() {
    Edr_StyleRule *rule = nullptr;
    EXPECT_EQ(ParagraphPr_Edr_transformToStyleRule(&p, &rule), 0);
    return rule;
  }
};

TEST_F(ParagraphFixture, LineSpacingIndentsAndAlignment) {
  // A line value with no rule counts in 240ths of a line: 360 / 240 is 1.5, so 150 percent, held
  // with 16 fraction bits.
  ASSERT_EQ(parse("w:spacing w:line=360"), 0);
  ASSERT_EQ(parse("w:bidi"), 0);
  ASSERT_EQ(parse("w:ind w:leftChars=100 w:hangingChars=200 w:left=720"), 0);
  p.hangingChars = 20000; // as the paragraph reader leaves it, a length
  Edr_StyleRule *rule = convert();
  Edr_Style_LineHeight *lh = Edr_Style_getPropertyLineHeight(props(rule, Edr_StyleP_KeldaLineHeight)[0]);
  EXPECT_EQ(lh->kind, Edr_Style_LineHeight_Relative);
  EXPECT_EQ(lh->value, 150 << 16);
  EXPECT_EQ(props(rule, Edr_StyleP_TextAlign)[0]->valueCode, Edr_StyleV_Left);
  // A hanging indent becomes a negative first-line indent of the same size.
  EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_TextIndent)[0]), -20000);
  // The left margin takes in the hanging amount, which puts the first line back at 10012. That
  // figure comes from leftChars, which wins over w:left; 720 would have given 32768.
  EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_MarginLeft)[0]), 10012 + 20000);
  Edr_StyleRule_destroy(rule);
  EXPECT_EQ(parse("w:jc"), Wordml_Error_Misplaced);
  EXPECT_EQ(parse("w:pStyle"), Wordml_Error_Misplaced);
}

TEST_F(ParagraphFixture, IndentsAtTheEndsOfTheRangeAreClamped) {
  // Hanging indents of the most negative length, and ones that overflow
  // the left margin they add to, become the range's ends.
  const struct {
    const char *ind;
    int32_t hangingChars; // set after parsing when nonzero, as the paragraph reader does
    // Expected lengths; a left of 0 means the margin is not checked. In the second case negating
    // INT32_MIN would overflow, so the indent is clamped, while INT32_MIN + 10012 still fits. In
    // the third the negation fits and the margin's sum is what gets clamped.
    int32_t indent, left;
  } cases[] = {
      {"w:ind w:hanging=-2147483648", 0, INT32_MAX, 0},
      {"w:ind w:leftChars=100 w:hangingChars=1", INT32_MIN, INT32_MAX, INT32_MIN + 10012},
      {"w:ind w:leftChars=2147483647 w:hangingChars=1", INT32_MAX, -INT32_MAX, INT32_MAX},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ind);
    ParagraphPr_finalise(&p);
    ParagraphPr_initialise(nullptr, &p);
    ASSERT_EQ(parse(c.ind), 0);
    // The parsed w:hangingChars=1 records that the property is present; only its amount is
    // replaced here.
    if (c.hangingChars != 0) p.hangingChars = c.hangingChars;
    Edr_StyleRule *rule = convert();
    ASSERT_EQ(props(rule, Edr_StyleP_TextIndent).size(), 1u);
    EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_TextIndent)[0]), c.indent);
    if (c.left != 0) {
      ASSERT_EQ(props(rule, Edr_StyleP_MarginLeft).size(), 1u);
      EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_MarginLeft)[0]), c.left);
    }
    Edr_StyleRule_destroy(rule);
  }
}

TEST_F(ParagraphFixture, TabsMergeByPositionAndClearTabsAreLeftOut) {
  // A clear tab stays in the record as an entry, but a rule gets no tab property when nothing else
  // is listed.
  ASSERT_EQ(parse("w:tab w:val=clear w:pos=720"), 0);
  Edr_StyleRule *rule = convert();
  EXPECT_TRUE(props(rule, Edr_StyleP_KeldaTabstopArray).empty());
  Edr_StyleRule_destroy(rule);
  ASSERT_EQ(parse("w:tab w:val=right w:pos=2880 w:leader=dot"), 0);
  ASSERT_EQ(parse("w:tab w:val=center w:pos=1440"), 0);
  // The second tab at 2880 replaces the first, so right with dots becomes decimal with hyphens.
  // Entries are kept in order of position, which puts 1440 before it although it was parsed after
  // the first one.
  ASSERT_EQ(parse("w:tab w:val=decimal w:pos=2880 w:leader=hyphen"), 0);
  ASSERT_EQ(p.tabCount, 3);
  EXPECT_EQ(p.tabs[0].position, 720);
  EXPECT_EQ(p.tabs[1].position, 1440);
  EXPECT_EQ(p.tabs[2].alignment, 3);
  EXPECT_EQ(p.tabs[2].leader, 2);
  // A middle-dot leader is read as it is and shown as dots.
  ASSERT_EQ(parse("w:tab w:val=left w:pos=4320 w:leader=middleDot"), 0);
  EXPECT_EQ(p.tabs[3].leader, 5);
  rule = convert();
  Edr_Style_Tabstops *list = Edr_Style_getPropertyTabstops(props(rule, Edr_StyleP_KeldaTabstopArray)[0]);
  // Four entries are in the record; the clear tab at 720 is skipped, which also moves each index
  // down by one against p.tabs.
  ASSERT_EQ(list->count, 3);
  EXPECT_EQ(list->stops[0].position, 65536);
  // The alignment sits in the low three bits and the leader above them: decimal 3 with hyphen 2 is
  // 3 + 16 = 19. The next stop is left-aligned, with leader 5 turned into 1.
  EXPECT_EQ(list->stops[1].flags, 3 | 2 << 3);
  EXPECT_EQ(list->stops[2].flags, 0 | 1 << 3);
  Edr_StyleRule_destroy(rule);
  // Hostile lists stay bounded.
  for (int i = 0; i < 1000; i++) ASSERT_EQ(ParagraphPr_addTab(&p, i * 7, 0, 0), 0);
  EXPECT_EQ(p.tabCount, ParagraphPr_MaxTabs);
}

TEST_F(ParagraphFixture, MergingIndentsAndFlags) {
  ParagraphPr hanging;
  ParagraphPr_initialise(nullptr, &hanging);
  ASSERT_EQ(parse("w:ind w:firstLine=360"), 0);
  ASSERT_EQ(parse("w:ind w:hanging=200", &hanging), 0);
  ASSERT_EQ(parse("w:contextualSpacing w:val=0", &hanging), 0);
  // A hanging and a first-line indent exclude each other, so taking over the one clears the
  // other's flag.
  ASSERT_EQ(ParagraphPr_applyTo(&hanging, &p), 0);
  EXPECT_TRUE(ParagraphPr_isSet(&p, ParagraphPr_Hanging));
  EXPECT_FALSE(ParagraphPr_isSet(&p, ParagraphPr_FirstLine));
  EXPECT_TRUE(ParagraphPr_isSet(&p, ParagraphPr_ContextualSpacing));
  // The flag says the setting was given and this bit holds what it was, here off.
  EXPECT_EQ(p.value & ParagraphPr_ContextualSpacing, 0u);
  ParagraphPr_finalise(&hanging);
}

TEST_F(ParagraphFixture, SpacingBetweenParagraphs) {
  ParagraphPr previous;
  ParagraphPr_initialise(nullptr, &previous);
  ASSERT_EQ(parse("w:spacing w:after=120", &previous), 0);
  ASSERT_EQ(parse("w:contextualSpacing", &previous), 0);
  ASSERT_EQ(parse("w:spacing w:before=200"), 0);
  Edr_Style_Property property;
  // The update writes to the property only when something changes, so it needs a defined empty
  // state beforehand.
  Edr_Style_clearProperty(&property);
  ParagraphPr_Edr_updateSpacing(&p, &previous, &property);
  // Contextual spacing between paragraphs of the same style drops the 120 after the first one and
  // takes it off the second's space as well: 200 - 120 leaves 80. The property carries the new
  // bottom margin of 0.
  EXPECT_EQ(p.before, 80);
  EXPECT_EQ(previous.after, 0);
  EXPECT_EQ(property.type, Edr_StyleP_MarginBottom);
  EXPECT_EQ(Edr_Style_getPropertyLength(&property), 0);
  // Different styles are never adjusted.
  ASSERT_EQ(ParagraphPr_setPStyle(&p, "Heading1"), 0);
  // Put back by hand, as the first update lowered it to 80.
  p.before = 200;
  ParagraphPr_Edr_updateSpacing(&p, &previous, nullptr);
  EXPECT_EQ(p.before, 200);
  // One list, automatic spacing on both sides: nothing between them.
  ParagraphPr_setNumPr(&p, 3, 0);
  ParagraphPr_setNumPr(&previous, 3, 0);
  ASSERT_EQ(parse("w:spacing w:beforeAutospacing=1"), 0);
  ASSERT_EQ(parse("w:spacing w:afterAutospacing=1", &previous), 0);
  // Cleared again so that the bottom margin left from the first update cannot satisfy the check
  // below.
  Edr_Style_clearProperty(&property);
  ParagraphPr_Edr_updateListSpacing(&p, &previous, &property);
  EXPECT_FALSE(ParagraphPr_isSet(&previous, ParagraphPr_AfterAuto));
  // The space before was set to 200 earlier; the list rule removes the property itself, not just
  // its amount.
  EXPECT_FALSE(ParagraphPr_isSet(&p, ParagraphPr_Before));
  EXPECT_EQ(property.type, Edr_StyleP_MarginBottom);
  ParagraphPr_finalise(&previous);
}

/* ---- section properties ---- */

struct SectionFixture : ::testing::Test {
  MlSetup ml;
  SectionPr_Ml *parser = nullptr;
  SectionPr s;
  void SetUp() override {
    ASSERT_EQ(SectionPr_Ml_create(&ml.context, ml.prefixes, &parser), 0);
    SectionPr_initialise(&s);
  }
  void TearDown() override {
    SectionPr_finalise(&s);
    SectionPr_Ml_destroy(parser);
  }
  // As in the paragraph fixture, a second record can be given for merging.
  int parse(const std::string &text, SectionPr *record = nullptr) {
    Element e(text);
    return SectionPr_Ml_parseElement(parser, &e.element, record != nullptr ? record : &s);
  }
};

TEST_F(SectionFixture, MarginsReferencesAndColumns) {
  ASSERT_EQ(parse("w:pgMar w:top=1440 w:right=1800 w:bottom=1440 w:left=1800"), 0);
  EXPECT_EQ(s.header, 0);
  // Attributes are taken one by one, so the failure for the missing ones comes after top and right
  // are already stored. The full element is parsed again below to restore the margins.
  EXPECT_EQ(parse("w:pgMar w:top=1 w:right=2"), Wordml_Error_Misplaced);
  EXPECT_EQ(s.right, 2);
  ASSERT_EQ(parse("w:pgMar w:top=1440 w:right=1800 w:bottom=1440 w:left=1800"), 0);
  ASSERT_EQ(parse("w:headerReference w:type=first r:id=rId7"), 0);
  ASSERT_EQ(parse("w:footerReference w:type=odd r:id=rId8"), 0);
  // Headers and footers share one array, with a header's index even and the footer's one higher.
  EXPECT_STREQ(s.relIds[4], "rId7");
  EXPECT_STREQ(s.relIds[5], "rId8");
  EXPECT_EQ(parse("w:headerReference r:id=rId9"), Wordml_Error_Misplaced);
  ASSERT_EQ(parse("w:cols w:num=3 w:space=720"), 0);
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(SectionPr_Edr_transformToStyleRule(&s, &rule), 0);
  Edr_Style_Columns *cols = Edr_Style_getPropertyColumns(props(rule, Edr_StyleP_KeldaColumns)[0]);
  ASSERT_EQ(cols->count, 3);
  // No page size was parsed, so the width is the default 12240. Less margins of 3600 and two gaps
  // of 720 that leaves 7200, or 2400 for each column, which is 109226 at 65536 to 1440.
  EXPECT_EQ(cols->columns[0].width, 109226);
  EXPECT_EQ(cols->columns[0].spacing, 32768);
  // The last column has no gap after it.
  EXPECT_EQ(cols->columns[2].spacing, 0);
  // The offset is the left margin: 1800 * 65536 / 1440 is 81920.
  EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_KeldaTabstopOffset)[0]), 81920);
  Edr_StyleRule_destroy(rule);
}

TEST_F(SectionFixture, ExplicitColumnsMergeAndOversizedOnesCancel) {
  ASSERT_EQ(parse("w:cols w:equalWidth=0 w:num=2"), 0);
  ASSERT_EQ(parse("w:col w:w=4000 w:space=500"), 0);
  // 4000 + 500 + 9000 is 13500, more than the whole default page width of 12240, so the rule gets
  // no columns at all instead of clipped ones.
  ASSERT_EQ(parse("w:col w:w=9000"), 0);
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(SectionPr_Edr_transformToStyleRule(&s, &rule), 0);
  EXPECT_TRUE(props(rule, Edr_StyleP_KeldaColumns).empty());
  Edr_StyleRule_destroy(rule);
  SectionPr other;
  SectionPr_initialise(&other);
  ASSERT_EQ(parse("w:col w:w=100", &other), 0);
  ASSERT_EQ(SectionPr_applyTo(&s, &other), 0);
  // Merging appends column entries instead of replacing them: the one already there plus two from
  // s.
  EXPECT_EQ(other.colEntries, 3);
  SectionPr_finalise(&other);
  // A column count far beyond any page gives no columns at all.
  SectionPr_finalise(&s);
  // Starts over so that the explicit columns from above do not take part in this count.
  SectionPr_initialise(&s);
  ASSERT_EQ(parse("w:cols w:num=100000000"), 0);
  ASSERT_EQ(SectionPr_Edr_transformToStyleRule(&s, &rule), 0);
  EXPECT_TRUE(props(rule, Edr_StyleP_KeldaColumns).empty());
  Edr_StyleRule_destroy(rule);
}

/* ---- table, row and cell records ---- */

struct TableFixture : ::testing::Test {
  MlSetup ml;
  TablePr_Ml *tp = nullptr;
  TableRowPr_Ml *rp = nullptr;
  TableCellPr_Ml *cp = nullptr;
  TablePr t;
  TableRowPr row;
  TableCellPr c;
  void SetUp() override {
    ASSERT_EQ(TablePr_Ml_create(&ml.context, ml.prefixes, &tp), 0);
    ASSERT_EQ(TableRowPr_Ml_create(&ml.context, ml.prefixes, &rp), 0);
    ASSERT_EQ(TableCellPr_Ml_create(&ml.context, ml.prefixes, &cp), 0);
    TablePr_initialise(&t);
    TableRowPr_initialise(&row);
    TableCellPr_initialise(&c);
  }
  void TearDown() override {
    TablePr_finalise(&t);
    TableCellPr_finalise(&c);
    TablePr_Ml_destroy(tp);
    TableRowPr_Ml_destroy(rp);
    TableCellPr_Ml_destroy(cp);
  }
};

TEST_F(TableFixture, BordersMarginsWidthsAndMerges) {
  Element border("w:top w:sz=12 w:color=FF0000");
  // The border has no w:val and is reported, yet its width and its flag are stored, as the next
  // two checks show.
  EXPECT_EQ(TablePr_Ml_parseTblBorders(tp, &border.element, &t), Wordml_Error_Misplaced);
  EXPECT_EQ(TblBorders_getWidth(&t.borders, TblBorders_Top), 12);
  EXPECT_TRUE(t.borders.mask & TblBorders_Top);
  Element dxa("w:left w:w=720"), pct("w:right w:w=720 w:type=pct");
  ASSERT_EQ(TablePr_Ml_parseTblCellMar(tp, &dxa.element, &t), 0);
  ASSERT_EQ(TablePr_Ml_parseTblCellMar(tp, &pct.element, &t), 0);
  // A cell margin without a type is read as twentieths of a point, so 720 is half an inch, 32768.
  // The percentage on the right side counts as 0.
  EXPECT_EQ(TablePr_getTblCellMar(&t, 0), 32768);
  EXPECT_EQ(TablePr_getTblCellMar(&t, 1), 0);
  Element tblW("w:tblW w:w=5000"), bidi("w:bidiVisual w:val=0");
  ASSERT_EQ(TablePr_Ml_parseElement(tp, &tblW.element, &t), 0);
  ASSERT_EQ(TablePr_Ml_parseElement(tp, &bidi.element, &t), 0);
  // The type assumed when w:type is missing differs by element: 4 for the table width here, 1 for
  // the cell width below.
  EXPECT_EQ(t.wType, 4);
  // Unlike the run effects, a switched-off value here leaves the flag clear, so the record does
  // not tell off from not given.
  EXPECT_FALSE(t.mask & TablePr_BidiVisual);
  Element tcW("w:tcW w:w=2000"), odd("w:foo"), vMerge("w:vMerge"), gridBefore("w:gridBefore w:val=2");
  ASSERT_EQ(TableCellPr_Ml_parseElement(cp, &tcW.element, &c), 0);
  EXPECT_EQ(c.wType, 1);
  ASSERT_EQ(TableCellPr_Ml_parseTcBorders(cp, &odd.element, &c), 0);
  // Even an unknown border element marks the cell as having borders, and it is not an error.
  EXPECT_TRUE(c.mask & TableCellPr_Borders);
  ASSERT_EQ(TableCellPr_Ml_parseElement(cp, &vMerge.element, &c), 0);
  EXPECT_TRUE(c.mask & TableCellPr_VMerge);
  // A w:vMerge without a value is stored as 0, so only the flag tells it from a cell with no
  // merge.
  EXPECT_EQ(c.vMerge, 0);
  ASSERT_EQ(TableRowPr_Ml_parseElement(rp, &gridBefore.element, &row), 0);
  EXPECT_EQ(TableRowPr_getGrid(&row, 0), 2);
}

// Border values (plus one) as line styles: dotted and dashed keep their
// look; the rest as the line-style table gives them.
TEST(TableBorders, LineStylesByBorderValue) {
  struct Case {
    int value; // ST_Border position: single 0, thick 1, double 2, dotted 3, dashed 4, dotDash 5, ...
    uint16_t style;
  } cases[] = {{0, Edr_StyleV_Solid},  {1, Edr_StyleV_Solid},  {2, Edr_StyleV_Double}, {3, Edr_StyleV_Dotted},
               {4, Edr_StyleV_Dashed}, {5, Edr_StyleV_Dashed}, {6, Edr_StyleV_Dotted}, {19, Edr_StyleV_Dashed},
               {23, Edr_StyleV_Outset}, {24, Edr_StyleV_Inset}, {25, Edr_StyleV_None}, {-1, Edr_StyleV_None}};
  // The function takes the border value plus one, which leaves 0 to mean that no border was given;
  // that is the -1 case.
  for (const Case &c : cases) EXPECT_EQ(TableCell_Style_getLineStyle(c.value + 1), c.style) << c.value;
}

TEST_F(TableFixture, CellRulesBordersShadingAndSpans) {
  TblBorders_setBorders(&c.borders, TblBorders_Top, 4, 0, 0x00FF00, 3 /* dotted */);
  TblBorders_setBorders(&c.borders, TblBorders_InsideH, 8, 0, 0, 0);
  TblBorders_setBorders(&c.borders, TblBorders_Left, 8, 0, 0, 25);
  // Half red and half blue: 255 * 500 / 1000 is 127.5, kept as 127, which gives 0x7F in both
  // channels.
  TableCellPr_setShades(&c, 0, 0xFF0000, 0, 0x0000FF, 17 /* pct50 */);
  TableCellPr_setGridSpan(&c, 2);
  c.vAlign = 2;
  // The field was written directly, so its flag has to be set by hand or the conversion would pass
  // over it.
  c.mask |= TableCellPr_VAlign;
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(TableCell_Edr_createStyleRule(nullptr, nullptr, &c, nullptr, &rule), 0);
  // Border sizes are eighths of a point: 4 is half a point, and 65536 / 144 is 455 after
  // truncation.
  EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_BorderTopWidth)[0]), 455);
  EXPECT_EQ(props(rule, Edr_StyleP_BorderTopStyle)[0]->valueCode, Edr_StyleV_Dotted);
  EXPECT_EQ(argb(props(rule, Edr_StyleP_BorderTopColor)[0]), 0xFF00FF00u);
  EXPECT_TRUE(props(rule, Edr_StyleP_BorderLeftStyle).empty()); // style none
  EXPECT_EQ(argb(props(rule, Edr_StyleP_BackgroundColor)[0]), 0xFF7F007Fu);
  EXPECT_EQ(Edr_Style_getPropertyNumber(props(rule, Edr_StyleP_KeldaTableColSpan)[0]), 2);
  EXPECT_EQ(props(rule, Edr_StyleP_VerticalAlign)[0]->valueCode, Edr_StyleV_Middle);
  // The padding is written as 0 even though the cell gives no margin.
  EXPECT_EQ(Edr_Style_getPropertyLength(props(rule, Edr_StyleP_PaddingLeft)[0]), 0);
  Edr_StyleRule_destroy(rule);

  struct {
    int32_t jc;
    // A value below 0 means the table gets no positioning; a negative expect means the rule must
    // have no alignment.
    int tblp;
    int32_t expect;
  } aligns[] = {{0, -1, Edr_StyleV_Center}, {3, -1, -1}, {4, -1, -1}, {1, 4, Edr_StyleV_Right}, {0, 5, Edr_StyleV_Left}};
  for (auto &a : aligns) {
    TablePr table;
    TablePr_initialise(&table);
    TablePr_setJc(&table, a.jc);
    // Positioning outranks the table's own alignment: jc 0 alone gives centre, while the last case
    // has the same jc and comes out left.
    if (a.tblp >= 0) TablePr_setTblpPr(&table, a.tblp, 0, 3);
    ASSERT_EQ(Table_Edr_createStyleRule(&table, &rule), 0);
    auto found = props(rule, Edr_StyleP_TextAlign);
    if (a.expect < 0) EXPECT_TRUE(found.empty());
    else EXPECT_EQ(found.at(0)->valueCode, a.expect);
    Edr_StyleRule_destroy(rule);
    TablePr_finalise(&table);
  }
}

TEST(TableGrid, InsertRemoveAndBlocks) {
  TableGrid g;
  TableGrid_initialise(&g);
  EXPECT_EQ(TableGrid_insertAt(&g, 5, 0), 0); // index equal to the count appends
  // The call reports success although nothing is inserted, so the result alone does not show
  // whether the column went in.
  EXPECT_EQ(TableGrid_insertAt(&g, 7, 3), 0); // beyond: nothing
  for (int i = 0; i < 9; i++) ASSERT_EQ(TableGrid_add(&g, i), 0);
  // Ten columns are held by now, the first insert and nine adds, in room for 16.
  EXPECT_EQ(g.capacity, 16);
  ASSERT_EQ(TableGrid_insertAt(&g, 99, 1), 0);
  EXPECT_EQ(TableGrid_getColByIndex(&g, 1), 99);
  EXPECT_EQ(TableGrid_getColNum(&g), 11);
  ASSERT_EQ(TableGrid_removeAt(&g, 0), 0);
  ASSERT_EQ(TableGrid_removeAt(&g, 0), 0);
  ASSERT_EQ(TableGrid_removeAt(&g, 0), 0);
  // Three removals from eleven leave eight, and the storage shrinks to fit; what remains is 1 to
  // 8.
  EXPECT_EQ(g.capacity, 8);
  // An index past the end reads as 0, the same as a column of no width, so callers that need the
  // difference must check the count.
  EXPECT_EQ(TableGrid_getColByIndex(&g, 100), 0);
  TableGrid copy;
  TableGrid_initialise(&copy);
  ASSERT_EQ(TableGrid_applyTo(&g, &copy), 0);
  EXPECT_EQ(copy.count, 8);
  // The copy has storage of its own, so both grids are finalised.
  TableGrid_finalise(&copy);
  TableGrid_finalise(&g);
}

} // namespace
