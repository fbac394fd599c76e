// The CSS vocabulary tables and the tokenizer, as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/css_lexer.h"
#include "libraries/styles/css_tables.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// Widens byte by byte. The cast through unsigned char keeps a byte of 0x80 or more as a unit from
// 0x80 to 0xFF; a signed char would be sign-extended to 0xFFxx. Reading stops at the first zero
// byte, so a text with a zero inside has to be built directly.
std::u16string wide(const char *s) {
  std::u16string out;
  for (; *s; s++) out += (char16_t)(unsigned char)*s;
  return out;
}

// Reads the half-open range from b up to e, so it needs no terminator. Units from 128 up come out
// as '?', which is why the escape case a\3Ab expects id(a?): all three hex digits belong to the
// escape and give the one unit 0x3AB.
std::string narrow(const uint16_t *b, const uint16_t *e) {
  std::string out;
  for (; b < e; b++) out += *b < 128 ? (char)*b : '?';
  return out;
}

// Takes ownership of p: the text is copied out first and p is then freed, so the caller must not
// use it again. A null becomes "(null)", which lets a test expect a missing name with the same
// string comparison.
std::string narrowOwned(uint16_t *p) {
  std::string out;
  if (p == nullptr) return "(null)";
  for (uint16_t *q = p; *q; q++) out += (char)*q;
  Pal_Mem_free(p);
  return out;
}

// The names are indexed by kind minus 0x10000, so their order has to follow the token constants
// exactly. A kind inserted among those constants needs its name at the same place here, or the
// later names shift. There is no range check: kinds below 0x10000 must be handled before the call.
const char *kindName(int kind) {
  static const char *names[] = {"str", "id", "hash", "uri", "bare", "fn", "dim", "num", "em", "ex", "%", "px",
                                "cm", "mm", "in", "pt", "pc", "deg", "rad", "grad", "ms", "s", "hz", "khz",
                                "rgb(", "<!--", "-->", "~=", "|=", "@import", "@page", "@media", "@font-face",
                                "@charset", "ws", "!important"};
  return names[kind - 0x10000];
}

// Every token of the text, as "kind(text)" or "kind=int.frac" or a
// delimiter character, separated by spaces.
std::string lexAll(const std::u16string &text, int mode, int skip = 1) {
  Css_LexContext lex;
  // The length is passed in units, so the end of the text comes from the size and not from a
  // terminator.
  EXPECT_EQ(0, Css_LexContext_initialiseBuffer(&lex, (const uint16_t *)text.data(), text.size()));
  // The mode bits are independent: 1 selects selector mode, 2 hash colours and 4 bare URLs. They
  // are set after initialisation and before the first token is read.
  lex.selectorMode = (mode & 1) != 0;
  lex.hashColourMode = (mode & 2) != 0;
  lex.bareUrlMode = (mode & 4) != 0;
  std::string out;
  // Bounds the loop so that a tokenizer that stops advancing ends the test instead of hanging it.
  // A text with more than 1000 tokens is cut off here without a failure.
  for (int guard = 0; guard < 1000; guard++) {
    Css_LexNextToken(&lex, skip);
    // Kind 0 marks the end. An unterminated "url(abc" reaches it at once, so its expected token
    // list is empty.
    if (lex.kind == 0) break;
    if (!out.empty()) out += ' ';
    // A kind below 0x10000 is the delimiter character itself and has no entry in kindName.
    if (lex.kind < 0x10000) {
      out += (char)lex.kind;
      continue;
    }
    out += kindName(lex.kind);
    // Kinds from Dimension to Khz carry a number. The fraction is printed in units of 1/65536 and
    // is built from rounded decimal places, so .5 gives 5 * 6554 = 32770 and not 32768, and .25
    // gives 2 * 6554 + 5 * 655 = 16383.
    if ((lex.kind >= Css_Token_Dimension && lex.kind <= Css_Token_Khz && lex.kind != Css_Token_Dimension) ||
        lex.kind == Css_Token_Dimension)
      out += "=" + std::to_string(lex.integer) + "." + std::to_string(lex.fraction);
    if (lex.text.begin != lex.text.end) out += "(" + narrow(lex.text.begin, lex.text.end) + ")";
  }
  Css_LexContext_cleanup(&lex);
  return out;
}

TEST(CssTables, PropertyAndKeywordLookups) {
  struct Case {
    const char *name;
    // The expected row, where 0 means no such property. Matching ignores case but needs the whole
    // name: "COLOR" finds 43 and "colo" finds nothing. The numbers are positions, so a row added
    // ahead of one of these names changes them.
    int index;
  } props[] = {{"color", 43},  {"COLOR", 43},   {"colo", 0},          {"z-index", 132},
               {"-kelda-underline", 2}, {"azimuth", 10}, {"width", 130}, {"None", 0}, {"_last", 0}, {"", 0}};
  for (const Case &c : props) {
    std::u16string w = wide(c.name);
    EXPECT_EQ(c.index, Css_getPropertyIndex((const uint16_t *)w.data(), w.size())) << c.name;
  }
  EXPECT_EQ(Edr_StyleP_KeldaOpacity, Css_propToEdrStyle((const uint16_t *)u"opacity"));
  EXPECT_EQ("outline-color", narrowOwned(Css_propFromEdrStyle(Edr_StyleP_OutlineColor)));
  // The X half of a two-part property has no CSS name of its own, so the lookup gives null.
  EXPECT_EQ("(null)", narrowOwned(Css_propFromEdrStyle(Edr_StyleP_BackgroundPositionX)));
  EXPECT_EQ("(null)", narrowOwned(Css_propFromEdrStyle(Edr_StyleP_BorderSpacingX)));

  struct KCase {
    const char *text;
    int code; // -1: miss
  } keys[] = {{"NONE", Edr_StyleV_None},       {"-wap-marquee", Edr_StyleV__Wap_Marquee},
              {"100", Edr_StyleV_W100},        {"kitakana", Edr_StyleV_Katakana},
              {"Kitakana-Iroha", Edr_StyleV_KatakanaIroha}, {"xx-small", Edr_StyleV_XXSmall},
              {"line-through", Edr_StyleV_LineThrough},     {"katakana", -1},
              {"thin", Edr_StyleV_Thin},       {"bold", Edr_StyleV_Bold}, {"", -1}};
  for (const KCase &c : keys) {
    std::u16string w = wide(c.text);
    // A miss is CSS_VALUE_LAST here, not the 0 of the property lookup, since a row number is
    // returned for a hit.
    int row = Css_getProperty((const uint16_t *)w.data(), w.size());
    if (c.code < 0) {
      EXPECT_EQ(CSS_VALUE_LAST, row) << c.text;
    } else {
      // Stops the test before a missed lookup is used as an index into css_value_data.
      ASSERT_LT(row, CSS_VALUE_LAST) << c.text;
      EXPECT_EQ((uint32_t)c.code, css_value_data[row].code) << c.text;
    }
  }
  Css_Value v{};
  // The category comes from the keyword: "thin" counts as a number because it stands for a width,
  // while "true" is a boolean. The length decides the match, so "truer" is refused although it
  // starts with a keyword.
  EXPECT_EQ(1, Css_isNamedType(&v, (const uint16_t *)u"thin", 4));
  EXPECT_EQ(Css_Category_Number, v.category);
  EXPECT_EQ(1, Css_isNamedType(&v, (const uint16_t *)u"true", 4));
  EXPECT_EQ(Css_Category_Boolean, v.category);
  EXPECT_EQ(0, Css_isNamedType(&v, (const uint16_t *)u"truer", 5));
  EXPECT_EQ("none", narrowOwned(Css_valueFromEdrStyle(Edr_StyleV_ByWord)));
  EXPECT_EQ("table-cell", narrowOwned(Css_valueFromEdrStyle(Edr_StyleV_TableCell)));
  EXPECT_EQ("(null)", narrowOwned(Css_valueFromEdrStyle(Edr_StyleV_KeldaNewContextBlock)));

  // The rows are sorted, so every name finds its own row.
  for (int i = 1; i < CSS_PROPERTY_LAST; i++) {
    uint16_t *name = Css_propFromEdrStyle((int)css_property_data[i].code);
    // A row with code 0 is not required to map back to a name. The string belongs to the caller,
    // so it is freed on this path too.
    if (css_property_data[i].code == 0) {
      Pal_Mem_free(name);
      continue;
    }
    ASSERT_NE(nullptr, name);
    Pal_Mem_free(name);
  }
}

TEST(CssTables, LegalValuesByProperty) {
  // Lengths are 16.16 fixed point in inches, so this is -1in; used with the Number kind it is
  // -1.0. Width, font size and line height refuse it, while margins and background positions
  // accept it.
  const int32_t negInch = -0x10000;
  struct Case {
    int property;
    Css_Value value;
    int allowed;
  } cases[] = {
      {Edr_StyleP_FontSize, {Edr_StyleV__Length, 1, negInch}, 0},
      {Edr_StyleP_Width, {Edr_StyleV__Length, 1, negInch}, 0},
      {Edr_StyleP_PaddingLeft, {Edr_StyleV__Percent, 1, -1}, 0},
      {Edr_StyleP_LineHeight, {Edr_StyleV__Number, 1, negInch}, 0},
      {Edr_StyleP_MarginLeft, {Edr_StyleV__Length, 1, negInch}, 1},
      {Edr_StyleP_BackgroundPositionX, {Edr_StyleV__Length, 1, negInch}, 1},
      {Edr_StyleP_Width, {Edr_StyleV_Auto, 2, 0}, 1},
      {Edr_StyleP_Width, {Edr_StyleV_Bold, 2, 0}, 0},
      {Edr_StyleP_Width, {Edr_StyleV_Inherit, 2, 0}, 1},
      {Edr_StyleP_BorderTopWidth, {Edr_StyleV_Thin, 1, 0}, 1},
      {Edr_StyleP_BorderTopStyle, {Edr_StyleV_None, 2, 0}, 1},
      {Edr_StyleP_BorderTopStyle, {Edr_StyleV_Thin, 1, 0}, 0},
      {Edr_StyleP_Color, {Edr_StyleV_Bold, 2, 0}, 1},
      {Edr_StyleP_BackgroundColor, {Edr_StyleV__Color, 3, 0}, 1},
      {Edr_StyleP_BackgroundColor, {Edr_StyleV_Transparent, 2, 0}, 1},
      {Edr_StyleP_BackgroundColor, {Edr_StyleV_Invert, 2, 0}, 0},
      {Edr_StyleP_OutlineColor, {Edr_StyleV_Invert, 2, 0}, 1},
      {Edr_StyleP_FontWeight, {Edr_StyleV_W700, 2, 0}, 1},
      {Edr_StyleP_FontWeight, {Edr_StyleV__Number, 1, 700 << 16}, 0},
      {Edr_StyleP_WapInputRequired, {Edr_StyleV_True, 10, 0}, 1},
      {Edr_StyleP_BackgroundImage, {Edr_StyleV__String, 8, (intptr_t)u""}, 0},
      {Edr_StyleP_BackgroundImage, {Edr_StyleV__String, 8, (intptr_t)u"a.png"}, 1},
      {Edr_StyleP_ListStyleImage, {Edr_StyleV__String, 9, (intptr_t)u"a.png"}, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.allowed, Css_isValueAllowedForProperty(c.property, &c.value))
        << c.property << " kind " << c.value.kind;
}

TEST(CssLexer, TokensOfTheText) {
  // These values have to agree with the bits that lexAll tests.
  enum { Value = 0, Selector = 1, HashColour = 2, BareUrl = 4 };
  struct Case {
    const char *text;
    int mode;
    // The expected list in lexAll's form. A sign stays a separate token ("-5px" gives "- px=5.0"),
    // and a unit must be a whole word: "10 px" joins across the space, but "0 solid" does not
    // become seconds.
    const char *tokens;
  } cases[] = {
      {"10 px", Value, "px=10.0"},
      {"1.5em", Value, "em=1.32770"},
      {"1.25EM", Value, "em=1.16383"},
      {".5", Value, "num=0.32770"},
      {"5.", Value, "num=5.0 ."},
      {".", Value, "."},
      {"1.23456789", Value, "num=1.15372"},
      {"-5px", Value, "- px=5.0"},
      {"-foo", Value, "id(-foo)"},
      {"-->", Value, "-->"},
      {"<!-- x", Value, "<!-- id(x)"},
      {"99999999999999999999", Value, "num=2147483647.0"},
      {"0 solid red", Value, "num=0.0 id(solid) id(red)"},
      {"0 inset", Value, "num=0.0 id(inset)"},
      {"0s 2ms 3khz", Value, "s=0.0 ms=2.0 khz=3.0"},
      {"3spx", Value, "dim=3.0(spx)"},
      {"50%", Value, "%=50.0"},
      {"12pt/14pt", Value, "pt=12.0 / pt=14.0"},
      {"url(a.png)", Value, "uri(a.png)"},
      {"URL( \"a b.png\" )", Value, "uri(a b.png)"},
      {"url(a.png x;y", Value, "uri(a.png) id(y)"},
      {"url(a.png;x", Value, ""},
      {"url(a b) c", Value, "uri(a) id(c)"},
      {"url(abc", Value, ""},
      {"rgb(1,2,3)", Value, "rgb( num=1.0 , num=2.0 , num=3.0 )"},
      {"f(x)", Value, "fn(f) id(x) )"},
      {"! important", Value, "!important"},
      {"!IMPORTANT", Value, "!important"},
      {"!x", Value, "! id(x)"},
      {"'it''s'", Value, "str(it) str(s)"},
      {"\"a'b\"", Value, "str(a'b)"},
      {"\"a\\\nb\"", Value, "str(ab)"},
      {"\"ab\ncd\"", Value, "\" id(cd) \""},
      {"\\41 x", Value, "id(A) id(x)"},
      {"a\\3A", Value, "id(a:)"},
      {"a\\3Ab", Value, "id(a?)"},
      {"#fff #1a", Value, "hash(#fff) hash(#1a)"},
      {"# x", Value, "# id(x)"},
      {"00ff00", HashColour, "hash(00ff00)"},
      {"00ff00", Value, "dim=0.0(ff00)"},
      {"1", HashColour, "num=1.0"},
      {"ff0000", Value, "id(ff0000)"},
      {"h1.a2 > p:hover", Selector, "id(h1) . id(a2) > id(p) : id(hover)"},
      {"2col", Selector, "id(2col)"},
      {"a ~= b |= c", Selector, "id(a) ~= id(b) |= id(c)"},
      {"x.css; y", BareUrl, "bare(x.css) ; bare(y)"},
      {"@IMPORT \"a\"; @page @media @font-face @charset", Value,
       "@import str(a) ; @page @media @font-face @charset"},
      {"a/* c */b /* open", Value, "id(a) id(b)"},
      {"a&amp;b", Value, "id(a) & id(b)"},
      {"\x7f", Value, "\x7f"},
      {"{a:b}", Value, "{ id(a) : id(b) }"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.tokens, lexAll(wide(c.text), c.mode)) << c.text;
  // With skip 0 white space is reported, and the run of space, tab, return and newline arrives as
  // one token.
  EXPECT_EQ("id(a) ws id(b)", lexAll(wide("a \t\r\n b"), Value, 0));
}

TEST(CssLexer, HostileTextStaysInBounds) {
  // Truncated constructs at the very end of the buffer.
  const char *texts[] = {"\\", "\"\\", "url(", "url(\"", "#", "!", "-", "1.", "@", "/*", "rgb", "\\4", "<!-", "1 "};
  // The tokens are dropped: what matters is that each call ends at the given length although its
  // construct is cut short.
  for (const char *t : texts) lexAll(wide(t), 0);
  // A text of only escapes and pushback-heavy constructs.
  std::u16string many;
  // Six units repeated 500 times give 3000. Because lexAll may stop at its token limit, the check
  // below asks only for some output.
  for (int i = 0; i < 500; i++) many += u"-\\-1.e";
  EXPECT_FALSE(lexAll(many, 0).empty());
  std::u16string nul(u"a\0b", 3);
  // Compares just the first five characters, the length of "id(a)", and so leaves open how the
  // text after the zero unit is read.
  EXPECT_EQ("id(a)", lexAll(nul, 0).substr(0, 5));
}

TEST(CssLexer, SplitsDeclarationLines) {
  struct Case {
    const char *text;
    int result;
    // The callbacks made, as "name=value|". For "a:1;9:2" the first declaration is delivered
    // before the second gives result 8, so an error does not mean that nothing was called.
    const char *calls;
  } cases[] = {
      {"fill:red; stroke : blue ;", 0, "fill=red|stroke=blue|"},
      {"  ", 0, ""},
      {"Fill:red", 8, ""},
      {"-x-y:1", 0, "-x-y=1|"},
      {"a b:1", 0, ""},
      {"a:;", 8, ""},
      {"a:1 b:2", 0, "a=1|"},
      {"a:1;9:2", 8, "a=1|"},
  };
  for (const Case &c : cases) {
    std::string calls;
    // A length of -1 means the text ends at its terminator. The callback gets names and values
    // with lengths, which is why it builds its strings from both.
    int r = Css_tokeniseLine(
        c.text, -1,
        [](const char *n, size_t nl, const char *v, size_t vl, void *d) {
          *(std::string *)d += std::string(n, nl) + "=" + std::string(v, vl) + "|";
          return 0;
        },
        &calls);
    EXPECT_EQ(c.result, r) << c.text;
    EXPECT_EQ(c.calls, calls) << c.text;
  }
  // A non-zero value from the callback comes back as the result of the whole call; here the length
  // is given explicitly.
  EXPECT_EQ(5, Css_tokeniseLine("a:1;b:2", 7, [](const char *, size_t, const char *, size_t, void *) { return 5; },
                                nullptr));
}

} // namespace
