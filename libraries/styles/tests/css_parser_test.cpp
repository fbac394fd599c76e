// Declaration lists and single values parsed into style rules: tables of
// declarations with the rules they give.
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/edr_slot.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_output.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/styles_slot.h"

namespace {

// Takes a std::string and walks its full size. The cast through unsigned char prevents sign
// extension of bytes from 0x80 up.
std::u16string wide(const std::string &s) {
  std::u16string out;
  for (char c : s) out += (char16_t)(unsigned char)c;
  return out;
}

// The rule as "Type=value" items in rule order; "!" marks importance.
std::string describe(const Edr_StyleRule *rule) {
  std::string out;
  // Follows the rule's own list, so the expected strings also fix the order in which the parser
  // adds properties, not just which ones it adds.
  for (const Edr_PropertyNode *n = rule->first; n != nullptr; n = n->next) {
    const Edr_Style_Property *p = &n->property;
    if (!out.empty()) out += "; ";
    out += Edr_Style_typeString(p->type);
    out += "=";
    char buf[64];
    // valueCode says which member of the value is in use: i for numbers and measures, bytes for a
    // colour, p for a string. Reading another member would print unrelated bits.
    switch (p->valueCode) {
    // Raw integers are printed so that rounding shows. Lengths and percentages are 16.16 fixed
    // point: 65536 is one inch and 3276800 is 50%, or 50 * 65536.
    case Edr_StyleV__Number: out += "n:" + std::to_string(p->value.i); break;
    case Edr_StyleV__Length: out += "len:" + std::to_string(p->value.i); break;
    case Edr_StyleV__LengthRelEm: out += "em:" + std::to_string(p->value.i); break;
    case Edr_StyleV__Percent: out += "pct:" + std::to_string(p->value.i); break;
    case Edr_StyleV__Color:
      snprintf(buf, sizeof buf, "#%02x%02x%02x", p->value.bytes[0], p->value.bytes[1], p->value.bytes[2]);
      out += buf;
      break;
    case Edr_StyleV__String: {
      out += "'";
      // A null string pointer prints as an empty pair of quotes instead of being followed.
      for (const uint16_t *s = (const uint16_t *)p->value.p; s != nullptr && *s; s++) out += (char)*s;
      out += "'";
      break;
    }
    // The remaining codes are keywords with no separate value, so the name of the code is the
    // whole value.
    default: out += Edr_Style_valueString(p->valueCode); break;
    }
    if (p->flags & Edr_Style_Flag_Important) out += "!";
  }
  return out;
}

// Parses into a fresh rule and returns its description. The parser must return 0 even for
// declarations it rejects: a rejected one shows up as missing from the description, not as an
// error. EXPECT is used because an ASSERT cannot return from a function that has a result.
std::string parse(const std::string &text) {
  Edr_StyleRule *rule = nullptr;
  EXPECT_EQ(0, Edr_StyleRule_create(&rule));
  std::u16string w = wide(text);
  // No context is passed, so shorthands have to expand here without the data that Css_initialise
  // keeps on one.
  EXPECT_EQ(0, css_parseline(nullptr, (const uint16_t *)w.data(), (long)w.size(), rule)) << text;
  std::string out = describe(rule);
  Edr_StyleRule_destroy(rule);
  return out;
}

// One to four inches in 16.16 fixed point; 3in is 3 * 65536 = 196608.
const std::string in1 = "len:65536", in2 = "len:131072", in3 = "len:196608", in4 = "len:262144";

// Four-sided shorthands fill missing sides from given ones: the right from the top, the bottom
// from the top and the left from the right. So "1in 2in 3in" gives a left margin of 2in. A fifth
// margin value is ignored, but a comma between values rejects the declaration.
TEST(CssDeclarations, ShorthandsSpreadTheirValues) {
  struct Case {
    const char *text;
    // An empty string means the declaration was rejected as a whole, with no part of it kept.
    // Parts that an accepted font or background leaves out are still written, mostly as Default,
    // so they reset what an earlier declaration set. A font needs both a size and a family: "font:
    // Arial" gives nothing.
    std::string rule;
  } cases[] = {
      {"margin: 1in", "MarginTop=" + in1 + "; MarginRight=" + in1 + "; MarginBottom=" + in1 + "; MarginLeft=" + in1},
      {"margin: 1in 2in", "MarginTop=" + in1 + "; MarginRight=" + in2 + "; MarginBottom=" + in1 + "; MarginLeft=" + in2},
      {"margin: 1in 2in 3in",
       "MarginTop=" + in1 + "; MarginRight=" + in2 + "; MarginBottom=" + in3 + "; MarginLeft=" + in2},
      {"margin: 1in 2in 3in 4in",
       "MarginTop=" + in1 + "; MarginRight=" + in2 + "; MarginBottom=" + in3 + "; MarginLeft=" + in4},
      {"margin: 1in 2in 3in 4in 5in",
       "MarginTop=" + in1 + "; MarginRight=" + in2 + "; MarginBottom=" + in3 + "; MarginLeft=" + in4},
      {"margin: 1in, 2in", ""},
      {"padding: -1in", ""},
      {"border-width: thin thick",
       "BorderTopWidth=Thin; BorderRightWidth=Thick; BorderBottomWidth=Thin; BorderLeftWidth=Thick"},
      {"border: 1in solid red",
       "BorderTopWidth=" + in1 + "; BorderTopStyle=Solid; BorderTopColor=#ff0000; BorderBottomWidth=" + in1 +
           "; BorderBottomStyle=Solid; BorderBottomColor=#ff0000; BorderLeftWidth=" + in1 +
           "; BorderLeftStyle=Solid; BorderLeftColor=#ff0000; BorderRightWidth=" + in1 +
           "; BorderRightStyle=Solid; BorderRightColor=#ff0000"},
      {"border: 1in, solid", ""},
      {"border: inherit",
       "BorderTopWidth=Inherit; BorderTopStyle=Inherit; BorderTopColor=Inherit; BorderBottomWidth=Inherit; "
       "BorderBottomStyle=Inherit; BorderBottomColor=Inherit; BorderLeftWidth=Inherit; BorderLeftStyle=Inherit; "
       "BorderLeftColor=Inherit; BorderRightWidth=Inherit; BorderRightStyle=Inherit; BorderRightColor=Inherit"},
      {"font: italic bold 12pt/14pt Arial",
       "FontStyle=Italic; FontVariant=Default; FontWeight=Bold; FontSize=len:10922; LineHeight=len:12743; "
       "FontFamily='Arial'"},
      {"font: 12pt Arial 13pt", ""},
      {"font: Arial", ""},
      {"font: 700 12pt \"Times New\", serif",
       "FontStyle=Default; FontVariant=Default; FontWeight=700; FontSize=len:10922; LineHeight=Default; "
       "FontFamily='\"Times New\",serif'"},
      {"font: normal 12pt serif",
       "FontStyle=Default; FontVariant=Default; FontWeight=Default; FontSize=len:10922; LineHeight=Default; "
       "FontFamily='serif'"},
      {"background-position: left 10px", "BackgroundPositionX=pct:0; BackgroundPositionY=len:6826"},
      {"background-position: 10px", "BackgroundPositionX=len:6826; BackgroundPositionY=pct:3276800"},
      {"background-position: center top", "BackgroundPositionX=pct:3276800; BackgroundPositionY=pct:0"},
      {"background-position: 1px 2px 3px", ""},
      {"background: red url(a.png) no-repeat",
       "BackgroundColor=#ff0000; BackgroundImage='a.png'; BackgroundRepeat=NoRepeat; "
       "BackgroundAttachment=Default; BackgroundPositionX=pct:0; BackgroundPositionY=pct:0"},
      {"text-decoration: underline overline", "KeldaUnderlineType=Underline; TextDecoration=Overline"},
      {"text-decoration: none", "KeldaUnderlineType=None; TextDecoration=None"},
      {"list-style: square inside", "ListStyleType=Square; ListStylePosition=Inside; ListStyleImage=Default"},
  };
  // Lengths are cut to whole units of 1/65536 inch: 12pt is 12/72 inch, or 10922.67, and gives
  // 10922; 10px is 10/96 inch, or 6826.67, and gives 6826.
  for (const Case &c : cases) EXPECT_EQ(c.rule, parse(c.text)) << c.text;
}

// A rejected value also removes what the rule already held for that property: "color: red; color:
// " leaves nothing. Trailing text is treated differently by position: "red x" keeps the colour,
// while "red !important x" loses it and parsing goes on with the next declaration.
TEST(CssDeclarations, SingleValues) {
  struct Case {
    const char *text;
    // A number without a unit is taken as pixels for a width: 100 gives 100 * 65536 / 96 = 68266.
    // A z-index drops its fraction, so 2.7 gives 2, while opacity keeps it in 16.16 form. Colour
    // parts are clamped and scaled: -3 becomes 0 and 50% becomes 0x80.
    const char *rule;
  } cases[] = {
      {"color: rgb(255, 0, 0)", "Color=#ff0000"},
      {"color: rgb(100%, 50%, -3)", "Color=#ff8000"},
      {"color: 00ff00", "Color=#00ff00"},
      {"color: ff0000", "Color=#ff0000"},
      {"color: #abc", "Color=#aabbcc"},
      {"color: red !important", "Color=#ff0000!"},
      {"color = blue", "Color=#0000ff"},
      {"color: red; color: ", ""},
      {"color: red; color: rgb(1, 2)", ""},
      {"color: red x", "Color=#ff0000"},
      {"color: red !important x; margin-top: 1in", "MarginTop=len:65536"},
      {"foo: bar; COLOR: Red", "Color=#ff0000"},
      {"display: table-cell", "Display=KeldaNewContextBlock"},
      {"display: table-column", "Display=Block"},
      {"display: inline-table", "Display=InlineTable"},
      {"z-index: 2.7", "Zindex=n:2"},
      {"width: 100", "Width=len:68266"},
      {"width: -1px", ""},
      {"margin-left: -1in", "MarginLeft=len:-65536"},
      {"opacity: 0.5", "KeldaOpacity=n:32770"},
      {"font-size: 1ex", "FontSize=em:65536"},
      {"font-size: 1em", "FontSize=em:65536"},
      {"font-size: 50%", "FontSize=pct:3276800"},
      {"font-size: 2.54cm", "FontSize=len:65536"},
      {"font-weight: 600", "FontWeight=600"},
      {"clip: rect(1px 2px 3px 4px)", "ClipTop=len:682; ClipRight=len:1365; ClipBottom=len:2048; ClipLeft=len:2730"},
      {"clip: RECT(1px 2px 3px 4px)", ""},
      {"font-family: Times New Roman, \"Arial\", sans-serif", "FontFamily='Times New Roman,\"Arial\",sans-serif'"},
      {"font-family: a / b", ""},
      {"background-image: url(x.png)", "BackgroundImage='x.png'"},
      {"background-image: none", "BackgroundImage=None"},
      {"text-align: center", "TextAlign=Center"},
      {"color: f(f(x))", ""},
      {"margin-top: 1in; ;; margin-top: 2in", "MarginTop=len:131072"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.rule, parse(c.text)) << c.text;
}

TEST(CssDeclarations, SetPropertyParsesOneValueWithoutHashColourMode) {
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(0, Edr_StyleRule_create(&rule));
  int changed = 0;
  // Each call converts its own name and value and passes their lengths. The changed flag is shared
  // with the test through the reference capture.
  auto set = [&](const char *name, const char *value) {
    std::u16string n = wide(name), v = wide(value);
    return Css_EdrStyleRule_setProperty(nullptr, rule, (const uint16_t *)n.data(), n.size(),
                                        (const uint16_t *)v.data(), v.size(), &changed);
  };
  // Starting with a letter, ff0000 is read as an identifier and still accepted as a colour.
  EXPECT_EQ(0, set("color", "ff0000"));
  EXPECT_EQ(1, changed);
  EXPECT_EQ("Color=#ff0000", describe(rule));
  // Starting with a digit, 00ff00 is read here as the number 0 with the unit ff00, which is no
  // colour. The call still returns 0, but the earlier colour is gone. In a declaration list the
  // same text gives #00ff00.
  EXPECT_EQ(0, set("color", "00ff00"));
  EXPECT_EQ("", describe(rule));
  // An unknown name is reported with 8 here, whereas a declaration list passes over "foo: bar" and
  // returns 0.
  EXPECT_EQ(8, set("colour", "red"));
  // A shorthand works through this call as well and sets all four sides.
  EXPECT_EQ(0, set("margin", "1in"));
  EXPECT_EQ("MarginTop=len:65536; MarginRight=len:65536; MarginBottom=len:65536; MarginLeft=len:65536",
            describe(rule));
  Edr_StyleRule_destroy(rule);
}

TEST(CssDeclarations, ExtraPropertiesAndTheFilter) {
  // Maps a name that is not in the normal table to an engine property. The upper-case spelling in
  // the text below has to find this lower-case row.
  static const Css_ExtraProperty extras[] = {{"mso-thing", Edr_StyleP_KeldaFontScale}};
  struct Seen {
    int calls;
  } seen{0};
  // Zeroed first, so that fields this test does not set are null or 0.
  Css_ParselineExtra extra{};
  extra.extraProperties = extras;
  extra.extraPropertyCount = 1;
  extra.filterData = &seen;
  // A lambda without captures converts to a plain function pointer, so its state has to travel
  // through filterData.
  extra.propertyFilter = [](int property, const Css_Value *, intptr_t, void *data, int *keep) {
    ((Seen *)data)->calls++;
    // The filter writes keep only to drop a property. Leaving it alone keeps the property, as the
    // two others in the result show.
    if (property == Edr_StyleP_Color) *keep = 0;
    return 0;
  };
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(0, Edr_StyleRule_create(&rule));
  std::u16string w = wide("MSO-THING: 50%; color: red; margin-top: 1in");
  EXPECT_EQ(0, css_parselineEx(nullptr, (const uint16_t *)w.data(), (long)w.size(), &extra, rule));
  EXPECT_EQ("KeldaFontScale=pct:3276800; MarginTop=len:65536", describe(rule));
  // One call for each of the three declarations: the dropped colour is counted too, because the
  // filter is what decides about it.
  EXPECT_EQ(3, seen.calls);
  Edr_StyleRule_destroy(rule);
}

// The parse is repeated with allocations made to fail. The text mixes shorthands, a quoted family,
// a colour function and escapes, so that failures land in many different steps of the parser.
TEST(CssDeclarations, EveryAllocationFailureIsReportedAndLeaksNothing) {
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(
                [](void *) {
                  // Static, so the wide text is built once and reused by the later runs.
                  static const std::u16string w =
                      wide("font: italic bold 12pt/14pt \"A\", b; margin: 1in 2in; color: rgb(1,2,3); "
                           "background: url(\\61.png) red; a\\62 c: 1");
                  Edr_StyleRule *rule = nullptr;
                  int err = Edr_StyleRule_create(&rule);
                  // When creation fails there is no rule to destroy, so the error is returned at
                  // once.
                  if (err != 0) return err;
                  err = css_parseline(nullptr, (const uint16_t *)w.data(), (long)w.size(), rule);
                  // The rule is destroyed after a failed parse too: properties added before the
                  // failure still belong to it and would otherwise be leaked.
                  Edr_StyleRule_destroy(rule);
                  return err;
                },
                nullptr, 0, &report),
            0)
      << "allocation " << report.failedAt << " fault " << report.fault;
}

} // namespace

namespace {

// Does not free s, and gives an empty string for null. A test that must tell null from empty text
// has to check the pointer itself.
std::string narrowText(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s; s++) out += *s < 128 ? (char)*s : '?';
  return out;
}

// Properties the text form cannot carry (Default has no keyword, the
// context-block display no CSS name) are left out of the comparison.
std::string comparable(const std::string &described) {
  std::string out, item;
  size_t start = 0;
  // The search cuts at "; " wherever it occurs, so a string value in these tests must not contain
  // a semicolon followed by a space. "a;b" is fine.
  while (start <= described.size()) {
    size_t end = described.find("; ", start);
    if (end == std::string::npos) end = described.size();
    item = described.substr(start, end - start);
    if (!item.empty() && item.find("=Default") == std::string::npos &&
        item.find("=KeldaNewContextBlock") == std::string::npos)
      out += (out.empty() ? "" : "; ") + item;
    // Steps over the two-character separator. After the last item end equals the size, so start
    // passes it and the loop ends.
    start = end + 2;
  }
  return out;
}

// Each text is parsed, written out and parsed again, and the two rules must agree to the last raw
// unit. Lengths are written in pixels, so this also checks that the conversion returns to the same
// integer. The strings holding semicolons, brackets, quotes and backslashes need escaping on
// output, or the second parse would end them early.
TEST(CssOutput, RulesRoundTripThroughTheirText) {
  const char *texts[] = {
      "margin: 1in 2in 3in 4in",
      "margin-left: -1in; padding-top: 10px",
      "border: 1in solid red",
      "font: italic bold 12pt/24pt Arial",
      "font-family: Times New Roman, \"Arial\", sans-serif",
      "background-position: left 10px",
      "background: red url(a.png) no-repeat",
      "text-decoration: underline overline",
      "text-decoration: none",
      "text-decoration: blink",
      "color: rgb(255, 0, 0) !important; display: inline-table",
      "z-index: 2.7; width: 100; opacity: 0.5; font-size: 1ex",
      "clip: rect(1px 2px 3px 4px)",
      "font-weight: 600; list-style: square inside url(x.png); line-height: 1.5",
      "background-image: url(\"a;b)c\\\"d'e\\\\f.png\")",
      "font-family: \"a;b)c\\\"d'e\\\\f\", g",
      "content: \"x;y)z\\\"w'v\\\\u\"",
  };
  for (const char *text : texts) {
    Edr_StyleRule *a = nullptr, *b = nullptr;
    ASSERT_EQ(0, Edr_StyleRule_create(&a));
    ASSERT_EQ(0, Edr_StyleRule_create(&b));
    std::u16string w = wide(text);
    ASSERT_EQ(0, css_parseline(nullptr, (const uint16_t *)w.data(), (long)w.size(), a));
    uint16_t *css = Css_EdrStyleRule_convertAll(a);
    ASSERT_NE(nullptr, css) << text;
    // The length -1 is for the terminated text that the writer returns; the first parse passed an
    // explicit size.
    EXPECT_EQ(0, css_parseline(nullptr, css, -1, b));
    EXPECT_EQ(comparable(describe(a)), comparable(describe(b))) << text << " -> " << narrowText(css);
    Pal_Mem_free(css);
    Edr_StyleRule_destroy(a);
    Edr_StyleRule_destroy(b);
  }
}

TEST(CssOutput, DeclarationTextAndOneProperty) {
  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(0, Edr_StyleRule_create(&rule));
  std::u16string w = wide("color: red !important; margin-top: 1in");
  ASSERT_EQ(0, css_parseline(nullptr, (const uint16_t *)w.data(), (long)w.size(), rule));
  uint16_t *all = Css_EdrStyleRule_convertAll(rule);
  // Importance follows its value without a space, and 1in is written as 96px.
  EXPECT_EQ("color:#ff0000!important; margin-top:96px", narrowText(all));
  Pal_Mem_free(all);
  Edr_StyleRule_destroy(rule);

  struct Case {
    // The property asked for and the text expected, with "(null)" for no answer. "border" leaves
    // out a colour that differs between sides and is null if only one side's colour is set. The
    // outline cases set a border as well, to show that its values are not returned for the
    // outline.
    const char *decls, *name, *text;
  } cases[] = {
      {"background-position: 10px", "background-position", "10px 50%"},
      {"border-color: red blue; border-style: solid; border-width: 1px", "border", "solid 1px"},
      {"border-top-color: red", "border", "(null)"},
      {"outline: 2px dotted blue; border: 1px solid red", "outline", "#0000ff dotted 2px"},
      {"outline: 2px dotted blue; border: 1px solid red", "outline-color", "#0000ff"},
      {"outline: 2px dotted blue; border: 1px solid red", "outline-style", "dotted"},
      {"outline: 2px dotted blue; border: 1px solid red", "outline-width", "2px"},
      {"clip: rect(1px 2px 3px 4px)", "clip", "rect(1px 2px 3px 4px)"},
      {"margin: 1in 2in", "margin", "96px 192px 96px 192px"},
      {"color: red", "colour", "(null)"},
      {"color: red", "width", "(null)"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(0, Edr_StyleRule_create(&rule));
    std::u16string d = wide(c.decls), n = wide(c.name);
    ASSERT_EQ(0, css_parseline(nullptr, (const uint16_t *)d.data(), (long)d.size(), rule));
    uint16_t *text = Css_EdrStyleRule_getProperty(rule, (const uint16_t *)n.data(), n.size());
    // Null is checked here because narrowText would turn it into an empty string and hide the
    // difference.
    EXPECT_EQ(c.text, text != nullptr ? narrowText(text) : std::string("(null)")) << c.decls << " / " << c.name;
    Pal_Mem_free(text);
    Edr_StyleRule_destroy(rule);
  }
  // Only one of the two positions: nothing for it.
  ASSERT_EQ(0, Edr_StyleRule_create(&rule));
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // Added by hand because the parser sets both positions: "background-position: 10px" also gives
  // 50% for Y. With X alone there is no complete property to write, and with no other property in
  // the rule the result is null.
  Edr_Style_setPropertyLength(&p, Edr_StyleP_BackgroundPositionX, 65536);
  ASSERT_EQ(0, Edr_StyleRule_addProperty(rule, &p));
  EXPECT_EQ(nullptr, Css_EdrStyleRule_convertAll(rule));
  Edr_StyleRule_destroy(rule);
}

} // namespace

#include "libraries/core/tests/support/test_support.h"
#include "libraries/edr/style/edr_dom_style.h"
#include "libraries/platform/kelda_context.h"

namespace {

TEST(CssRegistration, InitialiseOnceAndTheRegisteredFunctions) {
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(0, Css_initialise(ctx));
  Dom_Style_CssParserFuncs *table = Edr_slot(ctx)->cssParserFuncs;
  ASSERT_NE(nullptr, table);
  // A second call succeeds and leaves the registered table in place, as the pointer comparison
  // shows.
  ASSERT_EQ(0, Css_initialise(ctx));
  EXPECT_EQ(table, Edr_slot(ctx)->cssParserFuncs); // registered once

  Edr_StyleRule *rule = nullptr;
  ASSERT_EQ(0, Edr_StyleRule_create(&rule));
  // The number selects how the text is applied: 1 replaces the rule's contents, 2 adds to them,
  // and 3 returns 0 but leaves the rule as it was. No length is passed, so the text must be
  // terminated.
  EXPECT_EQ(0, table->setRule(ctx, rule, 1, (const uint16_t *)u"color: red; margin-top: 1in"));
  EXPECT_EQ("Color=#ff0000; MarginTop=len:65536", describe(rule));
  EXPECT_EQ(0, table->setRule(ctx, rule, 2, (const uint16_t *)u"width: 1in"));
  EXPECT_EQ("Color=#ff0000; MarginTop=len:65536; Width=len:65536", describe(rule));
  EXPECT_EQ(0, table->setRule(ctx, rule, 3, (const uint16_t *)u"height: 1in"));
  EXPECT_EQ("Color=#ff0000; MarginTop=len:65536; Width=len:65536", describe(rule));
  // Only Height is left afterwards, which shows that mode 1 clears the earlier properties first.
  EXPECT_EQ(0, table->setRule(ctx, rule, 1, (const uint16_t *)u"height: 1in"));
  EXPECT_EQ("Height=len:65536", describe(rule));
  int changed = 0;
  EXPECT_EQ(0, table->setProp(rule, (const uint16_t *)u"color", (const uint16_t *)u"blue", nullptr, ctx, &changed));
  EXPECT_EQ(1, changed);
  // The returned text belongs to the caller and is released with Pal_Mem_free.
  uint16_t *text = table->getProp(rule, (const uint16_t *)u"color");
  EXPECT_EQ("#0000ff", narrowText(text));
  Pal_Mem_free(text);
  text = table->getRule(rule, 1);
  EXPECT_EQ("height:96px; color:#0000ff", narrowText(text));
  Pal_Mem_free(text);
  // Text is returned for 1; for 2 the answer is null, although the rule is not empty.
  EXPECT_EQ(nullptr, table->getRule(rule, 2));
  EXPECT_EQ(Edr_StyleP_Color, table->propToEdrStyle((const uint16_t *)u"color"));
  Edr_StyleRule_destroy(rule);

  // One call undoes both initialisations, so they are not counted. It clears the function table
  // and the module's data.
  Css_finalise(ctx);
  EXPECT_EQ(nullptr, Edr_slot(ctx)->cssParserFuncs);
  EXPECT_EQ(nullptr, Styles_slot(ctx)->cssData);
  // Calling it again with nothing registered must do no harm.
  Css_finalise(ctx);
}

} // namespace

#include "libraries/styles/css_internal.h"

namespace {

TEST(CssRegistration, TheContextKeepsTheShorthandMaps) {
  Kelda_Context *ctx = KeldaTest_context();
  ASSERT_EQ(0, Css_initialise(ctx));
  ASSERT_NE(nullptr, Styles_slot(ctx)->cssData);
  const Css_ParserData *data = (const Css_ParserData *)Styles_slot(ctx)->cssData;
  // Fixes the number of shorthand maps; a shorthand added to or removed from the module changes
  // it.
  EXPECT_EQ(data->count, 17);
  int margin = Css_getPropertyIndex((const uint16_t *)u"margin", 6);
  const Css_ShortcutMap *map = Css_getShortcutMap(ctx, margin);
  ASSERT_NE(nullptr, map);
  // The map must point into the array kept on the context. Such a pointer must not be used once
  // the module is stopped, so the test looks the map up again after Css_finalise.
  EXPECT_TRUE(map >= data->maps && map < data->maps + data->count) << "taken from the context's data";
  ASSERT_EQ(map->count, 4);
  // The order of the parts matters: it is the order in which a shorthand's values are given,
  // starting with the top.
  EXPECT_EQ(map->parts[0].property, Edr_StyleP_MarginTop);
  // A property that is not a shorthand has no map, and null says so.
  EXPECT_EQ(nullptr, Css_getShortcutMap(ctx, Css_getPropertyIndex((const uint16_t *)u"color", 5)));
  Css_finalise(ctx);
  // Without the module's data the constant maps still serve.
  map = Css_getShortcutMap(ctx, margin);
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(map->count, 4);
}

TEST(CssTables, LinearLookupsByCode) {
  struct Case {
    const Css_TableRow *table;
    int rows;
    // Chooses what the key is compared with, so one search serves both the property table and the
    // value table.
    Css_LookupMatchFn match;
    int key;
    bool found;
  } cases[] = {
      {css_property_data, CSS_PROPERTY_LAST, Css_lookupByPropertyType, Edr_StyleP_Color, true},
      {css_value_data, CSS_VALUE_LAST, Css_lookupByPropertyValue, Edr_StyleV_Block, true},
      {css_property_data, CSS_PROPERTY_LAST, Css_lookupByPropertyType, -5, false},
  };
  for (const Case &c : cases) {
    // Code lookups read no names: the string run is not needed.
    int row = Css_lookup(c.table, c.rows, nullptr, c.match, c.key);
    // A miss is -1 in this search, unlike the 0 of Css_getPropertyIndex and the CSS_VALUE_LAST of
    // Css_getProperty.
    if (!c.found) {
      EXPECT_EQ(row, -1);
      continue;
    }
    ASSERT_GE(row, 0);
    EXPECT_EQ((int)c.table[row].code, c.key);
    // If rows share a code, the search must return the first of them, so the order of such rows
    // decides which one is found.
    for (int earlier = 0; earlier < row; earlier++) EXPECT_NE((int)c.table[earlier].code, c.key) << "the first";
  }
}

} // namespace
