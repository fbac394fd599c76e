// The model file parser: syntax and its error codes, typed values, and the
// faults of tokens against the 4096-byte loans.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/tests/model_fixture.h"
#include "ui/model/ui_model_dict.h"

namespace {

// Each test gets a fresh list, created after the base fixture is up and destroyed before it goes
// down. The parser fills the list through parse and the checks read it back through get, so a test
// can look at what a failed parse left behind as well as at its error code.
class UiParserTest : public ModelTest {
protected:
  UiControlList *list = nullptr;
  void SetUp() override {
    ModelTest::SetUp();
    list = UiControlList_create();
  }
  void TearDown() override {
    UiControlList_destroy(list);
    ModelTest::TearDown();
  }
  int parse(const std::string &text, int typed = 1) {
    // Without this, definitions from the previous text would join those of the next one, and the
    // counts in the table tests would add up from row to row.
    UiControlList_empty(list);
    return parseInto(man->systemModel, text, typed, list);
  }
  UiModel_Property *get(const char *selector, int32_t number) {
    return prop(man->systemModel, list, selector, number);
  }
};

TEST_F(UiParserTest, SyntaxAndErrorCodes) {
  // A row gives the text, the expected code and how many definitions are in the list afterwards.
  // An error does not undo finished blocks: the row with the unclosed comment returns 0x8F00 and
  // still counts 1, while a block cut off before its "}" counts 0.
  struct Case {
    const char *text;
    int err;
    int definitions;
  } cases[] = {
      {"", 0, 0},
      {"  \t\r\n /* only a comment */ \n", 0, 0},
      {"/* c */button {\n alpha: 1;\n}\n", 0, 1},
      {"button {\n}\nlabel {\n}\n", 0, 2},
      {"button\n", 0, 0},                 // a selector without a block is dropped
      {"button{\n alpha: 1;\n}\n", 17, 0}, // "{" glued to the selector
      {"{\n}\n", 17, 0},
      {"a b {\n}\n", 17, 0},
      {"button {", 17, 0},
      {"button {\n alpha: 1;\n", 0x8F00, 0},
      {"button", 0x8F00, 0},
      {"button { alpha: 1; } /* open", 0x8F00, 1},
      {"button {\n :alpha 1;\n}\n", 0x8F01, 0},
      {"button {\n alp\nha: 1;\n}\n", 0x8F02, 0},
      {"button {\n alpha;\n}\n", 0x8F02, 0},
      {"button {\n alpha: 1\n;\n}\n", 0x8F04, 0},
      {"button {\n alpha: 1 }\n", 0x8F04, 0},
      {"}\n", 0x8F05, 0},
      {"button {\n unknown: } ;\n alpha: 4;\n}\n", 0, 1}, // unknown names are read to ";"
      // Quotes do not protect ";": the rest is read as a name, cut by ";".
      {"label {\n text: \"a;b\";\n}\n", 0x8F02, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(parse(c.text), c.err) << c.text;
    EXPECT_EQ(count(list), c.definitions) << c.text;
  }
}

TEST_F(UiParserTest, TypedValues) {
  // Bad values do not fail a typed file, so the whole text parses with code 0 and the faults show
  // up only as null values in the table below. The declarations stand in the same order as the
  // first rows of that table.
  ASSERT_EQ(parse("button {\n"
                  " alpha: 300;\n colouralpha: -4;\n thickness: 12 ;\n"
                  " visible: t;\n enabled: yes;\n"
                  " colour: #00FF80;\n color: 0x00FF80;\n width: 99999999999;\n"
                  " image: pics/a.png;\n checkimage: NULL;\n uncheckimage: http://x/y.png;\n"
                  " display-range: 5;\n position: 0x10, -3;\n"
                  " name: -5;\n text: \"two\\nlines\";\n alignment: middle;\n"
                  " anchor-type: top;\n focus-type: movingweak;\n accelerator: \"ba\";\n"
                  " Font-Weight :bold;\n background: 42;\n border: nul;\n"
                  "}\n"
                  "button.x {\n display-range: 7,;\n focus-type: movingenabled;\n}\n"),
            0);
  // Kind 0 is the null value. Out-of-range small numbers are clamped (300 becomes 255, -4 becomes
  // 0), but a value that does not fit its type becomes null, such as "yes" for enabled, or "12 "
  // with its trailing blank for thickness.
  struct Case {
    int32_t number;
    int kind;
    int32_t a, b;
    const char *text;
  } cases[] = {
      {3, 2, 255, 0, nullptr},   {21, 2, 0, 0, nullptr},  {91, 0, 0, 0, nullptr},
      {99, 3, 1, 0, nullptr},    {32, 0, 0, 0, nullptr},  {20, 2, 0x00FF80, 0, nullptr},
      {19, 2, 0x00FF80, 0, nullptr}, {100, 0, 0, 0, nullptr},
      {49, 1, 0, 0, "file:///m/pics/a.png"}, {17, 0, 0, 0, nullptr},
      {97, 1, 0, 0, "http://x/y.png"}, {25, 0, 0, 0, nullptr}, {64, 4, 16, -3, nullptr},
      {57, 1, 0, 0, "-5"},       {89, 1, 0, 0, "two\nlines"}, {2, 2, 3, 0, nullptr},
      {4, 2, 0, 0, nullptr},     {36, 2, 0x1002, 0, nullptr}, {1, 2, 8, 0, nullptr},
      {11, 6, 0, 0, "42"},       {13, 0, 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    UiModel_Property *p = get("button", c.number);
    // A rejected value still leaves a property of kind 0 in the definition, so even the null rows
    // must be found here. That differs from an unknown name, which leaves no property.
    ASSERT_NE(p, nullptr) << c.number;
    EXPECT_EQ(p->value.kind, c.kind) << c.number;
    // The row's text decides which fields are compared. Rows of kind 0 check the kind alone, since
    // a null value has no content to compare.
    if (c.text != nullptr) {
      EXPECT_STREQ(p->value.text, c.text) << c.number;
    } else if (c.kind != 0) {
      EXPECT_EQ(p->value.number, c.a) << c.number;
      EXPECT_EQ(p->value.second, c.b) << c.number;
    }
  }
  // "Font-Weight " with its blank is not a name: ignored.
  EXPECT_EQ(get("button", UiProp_FontWeight), nullptr);
  UiModel_Property *range = get("button.x", UiProp_DisplayRange);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->value.kind, 5);
  EXPECT_EQ(range->value.number, 7);
  // "7,;" has a comma but no upper end, which is read as -1. The "5" without a comma in the first
  // block is rejected instead.
  EXPECT_EQ(range->value.second, -1);
  EXPECT_EQ(get("button.x", UiProp_FocusType)->value.number, 0x2002);
}

TEST_F(UiParserTest, LaterDeclarationsWinAndBlocksJoin) {
  // The two button blocks end up as one definition. Width goes from 5 to 6, height is added by the
  // second block, and alpha goes 1, 2, null, because the last declaration counts even when its
  // value is unusable.
  ASSERT_EQ(parse("button {\n alpha: 1;\n width: 5;\n alpha: 2;\n}\n"
                  "label {\n}\n"
                  "button {\n width: 6;\n height: 7;\n alpha: x;\n}\n"),
            0);
  EXPECT_EQ(count(list), 2);
  EXPECT_EQ(get("button", 3)->value.kind, 0); // a rejected value wipes the good one
  EXPECT_EQ(get("button", 100)->value.number, 6);
  EXPECT_EQ(get("button", 44)->value.number, 7);
  // Ascending numbers.
  int32_t last = 0;
  UiModel_Control *d = list->first;
  for (List_Item *it = List_getNext(d->properties, nullptr); it; it = List_getNext(d->properties, it)) {
    // Strictly greater also rules out two entries with one number, so a repeated declaration has
    // to replace the earlier property. Starting from 0 requires the first number to be positive.
    EXPECT_GT(((UiModel_Property *)List_getData(it))->number, last);
    last = ((UiModel_Property *)List_getData(it))->number;
  }
}

TEST_F(UiParserTest, UntypedFilesKeepPlainValues) {
  // With typed set to 0 the words are not checked against the property's type: "theme" would be no
  // valid alpha and "t" would become a truth value in a typed file, but both stay text here. A
  // number is still recognised, so 0x10 gives 16.
  ASSERT_EQ(parse("button {\n alpha: theme;\n visible: t;\n width: 0x10;\n}\n", 0), 0);
  EXPECT_STREQ(get("button", 3)->value.text, "theme");
  EXPECT_STREQ(get("button", 99)->value.text, "t");
  EXPECT_EQ(get("button", 100)->value.number, 16);
}

TEST_F(UiParserTest, KeywordAndNumberParsers) {
  // Keywords may be shortened and their case is ignored: "movingw" gives the same 0x1002 as
  // "movingweak". Hexadecimal numbers may use all 32 bits, so "#FFFFFFFF" is -1, whereas decimal
  // ones must fit the signed range and "2147483648" fails.
  struct Case {
    UiModel_Parser_Fn fn;
    const char *text;
    int err;
    int32_t number;
  } cases[] = {
      {UiModel_Parser_parseAlign, "top", 0, 0},       {UiModel_Parser_parseAlign, "middle", 0, 3},
      {UiModel_Parser_parseAlign, "c", 0, 1},         {UiModel_Parser_parseAlign, "LEFT", 0, 0},
      {UiModel_Parser_parseAlign, "left ", 0x8F04, 0}, {UiModel_Parser_parseZoomAnchor, "top", 0, 0},
      {UiModel_Parser_parseZoomAnchor, "centre", 0, 8}, {UiModel_Parser_parseMathPathType, "circle", 0, 0},
      {UiModel_Parser_parseProfile, "easein", 0, 0},  {UiModel_Parser_parseProfile, "easeino", 0, 2},
      {UiModel_Parser_parseFontWeight, "3", 0, 2},    {UiModel_Parser_parseFocusType, "fixedenabled", 0, 0x3000},
      {UiModel_Parser_parseFocusType, "movingw", 0, 0x1002},
      {UiModel_Parser_parseInteractionStyle, "hitabsorbed", 0, 32},
      {UiModel_Parser_parseCheckState, "u", 0, 2},    {UiModel_Parser_parseZoomType, "o", 0, 1},
      {UiModel_Parser_parseTransition, "overshoot", 0, 4},
      {UiModel_Parser_parseEffectStyle, "box", 0, 2}, {UiModel_Parser_parseEditMode, "x", 0x8F04, 0},
      {UiModel_Parser_parseInt, "#1F", 0, 31},        {UiModel_Parser_parseInt, "0X1f", 0, 31},
      {UiModel_Parser_parseInt, "+12", 0, 12},        {UiModel_Parser_parseInt, "-2147483648", 0, INT32_MIN},
      {UiModel_Parser_parseInt, "2147483648", 0x8F04, 0}, {UiModel_Parser_parseInt, "#100000000", 0x8F04, 0},
      {UiModel_Parser_parseInt, "#FFFFFFFF", 0, -1},  {UiModel_Parser_parseInt, "5x", 0x8F04, 0},
      {UiModel_Parser_parseInt, "-", 0, 0},           {UiModel_Parser_parseUInt8, "-4", 0, 0},
      {UiModel_Parser_parseAccelerator, "\"b\"", 0, 66}, {UiModel_Parser_parseAccelerator, "\"7\"", 0, 55},
      {UiModel_Parser_parseAccelerator, "\"softkey3\"", 0, 11},
      {UiModel_Parser_parseAccelerator, "13", 0, 13}, {UiModel_Parser_parseAccelerator, "\"", 0x8F04, 0},
      {UiModel_Parser_parseAccelerator, "\"ab", 0x8F04, 0}, {UiModel_Parser_parseText, "\"", 0x8F04, 0},
      {UiModel_Parser_parsePoint, "1 2", 0x8F04, 0},  {UiModel_Parser_parsePoint, "99999999999,1", 0x8F04, 0},
  };
  for (const Case &c : cases) {
    // The -77 is a marker that no row expects as a result. Finding it again after an error proves
    // that a failing parser leaves the caller's value alone.
    UiModel_Value v = {UiModel_Value_IntKind, {-77}, 0};
    EXPECT_EQ(c.fn(nullptr, c.text, strlen(c.text), &v), c.err) << c.text;
    EXPECT_EQ(v.number, c.err == 0 ? c.number : -77) << c.text;
  }
  UiModel_Value v = {};
  // A well-formed but unknown key name is no syntax error: the call succeeds with a null value,
  // while the unclosed quote in the table gives 0x8F04. The length 4 counts both quotes.
  EXPECT_EQ(UiModel_Parser_parseAccelerator(nullptr, "\"zz\"", 4, &v), 0);
  EXPECT_EQ(v.kind, 0);
}

TEST_F(UiParserTest, TokensAgainstLoanBoundaries) {
  // A selector longer than a loan fails instead of waiting forever.
  EXPECT_EQ(parse(std::string(5000, 's') + " {\n}\n"), 0x8F00);
  // A comment may span loans between tokens.
  EXPECT_EQ(parse("/*" + std::string(9000, 'c') + "*/button {\n alpha: 9;\n}\n"), 0);
  EXPECT_EQ(get("button", 3)->value.number, 9);
  // "/*" split across the first loan's end is still a comment.
  std::string split = std::string(4095, ' ') + "/* x { */ label {\n alpha: 8;\n}\n";
  // Guards the test's own arithmetic: 4095 blanks fill offsets 0 to 4094, so "/" is the last byte
  // of the first loan and "*" the first byte of the second.
  ASSERT_EQ(split[4095], '/');
  EXPECT_EQ(parse(split), 0);
  // Had the split opening been missed, the "x {" inside the comment would have been read as a
  // selector.
  EXPECT_EQ(count(list), 1);
  EXPECT_EQ(get("label", 3)->value.number, 8);
  // A value straddling a loan is carried over whole.
  std::string straddle = "button {\n" + std::string(4090 - 9, ' ') + "width: 123456;\n}\n";
  // The opening line takes 9 bytes, so the padding puts "width" at offset 4090 and its colon at
  // 4095, the last byte of the first loan. The name and its number therefore lie on different
  // sides of the boundary.
  EXPECT_EQ(parse(straddle), 0);
  EXPECT_EQ(get("button", 100)->value.number, 123456);
  // An overflowing integer is rejected (null value), not wrapped.
  EXPECT_EQ(parse("button {\n x: 4294967297;\n y: -99999999999;\n}\n"), 0);
  // 4294967297 is 2^32 + 1 and would wrap to 1, a plausible number, so the check is on the null
  // kind and not on the value.
  EXPECT_EQ(get("button", 102)->value.kind, 0);
  EXPECT_EQ(get("button", 103)->value.kind, 0);
}

} // namespace
