// Text fields: lines (paragraphs, wrapping and its break rule, CR LF as one
// character, password masking, margins), automatic scrolling, hit points,
// editing by keys, composing and committed text, the modal text request,
// and malformed UTF-8 through every path that walks the text.
#include <gtest/gtest.h>

#include <string>

#include "libraries/core/user_request.h"
#include "libraries/platform/kelda_context.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/controls/text/textfield.h"

namespace {

class TextFieldTest : public WidgetsTest {
protected:
  UIControl_Control *field(int w, int h, const char *s = nullptr, int size = 20) {
    openWidgets(400, 300);
    UIControl_TextField *f = nullptr;
    EXPECT_EQ(UIControl_TextField_create(uc, &f), 0);
    UIControl_Control *c = (UIControl_Control *)f;
    put(c, 10, 10, w, h);
    UIControl_Font *ft = font("DejaVu Sans", size);
    EXPECT_EQ(UIControl_TextField_setFont(c, ft), 0);
    UIControl_Object_destroy(&ft->object);
    if (s)
      EXPECT_EQ(UIControl_TextField_setText(c, s, strlen(s)), 0);
    return c;
  }
  static UIControl_TextField *F(UIControl_Control *c) { return (UIControl_TextField *)c; }
  std::vector<uint32_t> starts(UIControl_Control *c) {
    std::vector<uint32_t> v;
    for (int32_t i = 0; i <= F(c)->lastLine; i++)
      v.push_back(F(c)->lines[i].start);
    return v;
  }
  std::vector<std::string> texts(UIControl_Control *c) {
    std::vector<std::string> v;
    for (int32_t i = 0; i <= F(c)->lastLine; i++) {
      const char *s = "";
      UIControl_Text_getText(F(c)->lines[i].text, &s);
      v.push_back(s);
    }
    return v;
  }
  int key(UIControl_Control *c, int32_t code, int type = 0) {
    UIControl_UIEvent e = {UIControl_UIEvent_Key, type, {code, 0, 0, 0}};
    return UIControl_Control_processUIEvent(c, &e, 2);
  }
  void type(UIControl_Control *c, const char *s) {
    for (; *s; s++)
      key(c, (uint8_t)*s);
  }
  // Inline editing (as with the property "Quarel_inlineTextEntry" set to 1).
  void startInline(UIControl_Control *c) {
    F(c)->inlineTextEntry = 1;
    ASSERT_EQ(UIControl_TextField_setEditMode(c, 1), 0);
    key(c, 0xFFFF05);
    ASSERT_TRUE(F(c)->editing);
  }
  int textEvent(UIControl_Control *c, int kind, const char *s) {
    UIControl_UIEvent e = {UIControl_UIEvent_Text, kind, {(intptr_t)s, 0, 0, 0}};
    return UIControl_Control_processUIEvent(c, &e, 2);
  }
  std::string now(UIControl_Control *c) {
    const char *s = nullptr;
    UIControl_TextField_getText(c, &s);
    return s;
  }
};

TEST_F(TextFieldTest, ParagraphsBecomeLinesWithCrLfAsOneCharacter) {
  UIControl_Control *c = field(300, 200);
  struct Case {
    const char *text;
    std::vector<uint32_t> starts;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {0}, {" "}},
      {"ab\n", {0, 3}, {"ab", " "}},
      {"ab\ncd", {0, 3}, {"ab", "cd"}},
      {"a\r\nb", {0, 2}, {"a", "b"}},
      {"a\r\n", {0, 2}, {"a", " "}},
      {"\n\n", {0, 1, 2}, {"", "", " "}},
      {"x\r", {0, 2}, {"x\r", " "}},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(k.text)));
    ASSERT_EQ(UIControl_TextField_setText(c, k.text, strlen(k.text)), 0);
    EXPECT_EQ(starts(c), k.starts);
    EXPECT_EQ(texts(c), k.lines);
  }
  // One line without multiline; margins wider than the field leave none.
  ASSERT_EQ(UIControl_TextField_setMultiline(c, 0), 0);
  ASSERT_EQ(UIControl_TextField_setText(c, "ab\ncd", 5), 0);
  EXPECT_EQ(texts(c), (std::vector<std::string>{"ab\ncd"}));
  ASSERT_EQ(UIControl_TextField_setMargins(c, 200, 150, 0, 0), 0);
  int32_t n = -1;
  UIControl_TextField_getLineCount(c, &n);
  EXPECT_EQ(n, 0);
}

TEST_F(TextFieldTest, WrappingBreaksAfterSpacesAndPunctuationOrInsideALongWord) {
  // 120 pixels hold about six characters of DejaVu Sans at 30 pixels.
  UIControl_Control *c = field(120, 200, nullptr, 30);
  ASSERT_EQ(UIControl_TextField_setWrapping(c, 1), 0);
  struct Case {
    const char *text;
    std::vector<std::string> lines;
  } cases[] = {
      {"Hello,world", {"Hello,", "world"}},
      {"Hello there you", {"Hello ", "there ", "you"}},
      {"Supercalifragilistic", {}}, // cut where the measurement stopped
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.text);
    ASSERT_EQ(UIControl_TextField_setText(c, k.text, strlen(k.text)), 0);
    std::vector<std::string> got = texts(c);
    if (!k.lines.empty()) {
      EXPECT_EQ(got, k.lines);
    } else {
      ASSERT_GE(got.size(), 2u);
      std::string joined;
      for (auto &s : got)
        joined += s;
      EXPECT_EQ(joined, k.text);
      EXPECT_GT(got[0].size(), 3u);
    }
    // Wrapped lines start where the previous one ended.
    uint32_t expect = 0;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(F(c)->lines[i].start, expect);
      expect += (uint32_t)got[i].size();
    }
    EXPECT_EQ(F(c)->lines[0].wrapped, 1);
  }
}

TEST_F(TextFieldTest, PasswordLinesShowOneAsteriskPerCharacter) {
  UIControl_Control *c = field(300, 100);
  ASSERT_EQ(UIControl_TextField_setPasswordMode(c, 1), 0);
  ASSERT_EQ(UIControl_TextField_setText(c, "p\xC3\xA4ss\nw", 7), 0);
  EXPECT_EQ(texts(c), (std::vector<std::string>{"****", "*"}));
  EXPECT_EQ(now(c), "p\xC3\xA4ss\nw");
}

TEST_F(TextFieldTest, AutoScrollKeepsTheCursorLineInView) {
  UIControl_Control *c = field(200, 100);
  std::string s;
  for (int i = 0; i < 12; i++)
    s += "L" + std::to_string(i) + "\n";
  s.pop_back();
  ASSERT_EQ(UIControl_TextField_setAutoScrollMode(c, 1), 0);
  ASSERT_EQ(UIControl_TextField_setText(c, s.c_str(), s.size()), 0);
  UIControl_TextField *f = F(c);
  int32_t g = 0, w = 0;
  UIControl_Text_Internal_getBounds(f->lines[0].text, &w, &g);
  ASSERT_GT(g, 0);
  // Show exactly four lines.
  UIControl_Control_setDimensions(c, 200, 4 * g);
  ASSERT_EQ(UIControl_TextField_setCursorPosition(c, f->lines[10].start), 0);
  ASSERT_EQ(UIControl_TextField_setAlignment(c, 1), 0); // lays out
  EXPECT_EQ(UIControl_TextField_getLineNumber(c), 7u);
  ASSERT_EQ(UIControl_TextField_setCursorPosition(c, 0), 0);
  ASSERT_EQ(UIControl_TextField_setAlignment(c, 1), 0);
  EXPECT_EQ(UIControl_TextField_getLineNumber(c), 0u);
}

TEST_F(TextFieldTest, HitPointsMapAboveToZeroBelowToTheEndAndInsideToACharacter) {
  UIControl_Control *c = field(300, 200, "first\nsecond");
  uint32_t i = 99;
  ASSERT_EQ(UIControl_TextField_getIndexFromHitPoint(c, 5, 0, &i), 0);
  EXPECT_EQ(i, 0u);
  ASSERT_EQ(UIControl_TextField_getIndexFromHitPoint(c, 5, 190, &i), 0);
  EXPECT_EQ(i, 12u);
  int32_t w, g;
  UIControl_Text_Internal_getBounds(F(c)->lines[0].text, &w, &g);
  ASSERT_EQ(UIControl_TextField_getIndexFromHitPoint(c, 1, g + g / 2, &i), 0);
  EXPECT_EQ(i, 6u); // the start of the second line
  ASSERT_EQ(UIControl_TextField_getIndexFromHitPoint(c, 299, g + g / 2, &i), 0);
  EXPECT_EQ(i, 12u);
}

TEST_F(TextFieldTest, KeysEditOnlyWhileEditing) {
  UIControl_Control *c = field(300, 100, "ab");
  EXPECT_EQ(key(c, 'x'), 0);                 // not editing: passed on
  EXPECT_EQ(now(c), "ab");
  startInline(c);
  type(c, "cd");
  EXPECT_EQ(now(c), "abcd");
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 4u);
  key(c, 0xFFFF04);                          // right at the end: unchanged
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 4u);
  key(c, 0xFFFF11);
  key(c, 0xFFFF03);                          // left at 0: nothing
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 0u);
  key(c, 0xFFFF07);                          // delete at the cursor
  EXPECT_EQ(now(c), "bcd");
  key(c, 0xFFFF04);
  key(c, 0x08);                              // backspace
  EXPECT_EQ(now(c), "cd");
  key(c, 0x0A);
  EXPECT_EQ(now(c), "\ncd");
  EXPECT_EQ(key(c, 0xD800), 0);              // a surrogate code inserts nothing
  EXPECT_EQ(key(c, 0xDFFF), 0);
  EXPECT_EQ(now(c), "\ncd");
  key(c, 0xE9);                              // a Latin-1 code as UTF-8
  EXPECT_EQ(now(c), "\n\xC3\xA9" "cd");
  EXPECT_EQ(UIControl_TextField_setCursorPosition(c, 99), 0);
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 4u);
  // Carriage return with line feed: one step for the arrow keys.
  ASSERT_EQ(UIControl_TextField_setText(c, "a\r\nb", 4), 0);
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 3u);
  key(c, 0xFFFF03);
  key(c, 0xFFFF03);
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 1u);
  key(c, 0xFFFF07);
  EXPECT_EQ(now(c), "ab");
}

TEST_F(TextFieldTest, CompositionIsReplacedAndCommittedOnce) {
  UIControl_Control *c = field(300, 100, "x");
  startInline(c);
  textEvent(c, 0, "ab");
  EXPECT_EQ(now(c), "xab");
  textEvent(c, 0, "abc");
  EXPECT_EQ(now(c), "xabc");
  textEvent(c, 1, "abc");
  EXPECT_EQ(now(c), "xabc");
  textEvent(c, 1, "\b\b");
  EXPECT_EQ(now(c), "xa");
  textEvent(c, 1, "q\n");                    // a line break in committed text: nothing
  EXPECT_EQ(now(c), "xa");
  textEvent(c, 1, "\xED\xA0\x80");           // malformed input is dropped
  textEvent(c, 0, "\xC0\xAF");
  EXPECT_EQ(now(c), "xa");
}

TEST_F(TextFieldTest, AModalFieldAsksForTextAndTakesThePresetAnswer) {
  UIControl_Control *c = field(300, 100, "old");
  Quarel_Context *core = ctx->core;
  ASSERT_NE(core, nullptr);
  ASSERT_EQ(CommonUserRequest_initialise(core), 1);
  ASSERT_EQ(CommonUserRequest_setNextString(core, "new text"), 0);
  EventLog log;
  log.listen(c, 0x11, 0, 0x3);
  EXPECT_EQ(UIControl_TextField_getEditMode(c), 2);
  ASSERT_EQ(UIControl_TextField_setEditMode(c, 1), 0); // no inline entry: stays 2
  EXPECT_EQ(UIControl_TextField_getEditMode(c), 2);
  UIControl_UIEvent click = {UIControl_UIEvent_Pointer, 2, {1, 20, 20, 0}};
  EXPECT_EQ(UIControl_Control_processUIEvent(c, &click, 2), 1);
  EXPECT_EQ(now(c), "new text");
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[0].sub, 0x1u);
  EXPECT_EQ(log.events[1].sub, 0x2u);
  // Without a preset the host is asked; a refusal leaves the text.
  CommonUserRequest_finalise(core);
}

// Malformed UTF-8 through set, insert, cursor moves, deletion and hit
// points: no read past the text (the sanitizer watches) and the field's
// state stays consistent.
TEST_F(TextFieldTest, MalformedUtf8StaysBoundedEverywhere) {
  UIControl_Control *c = field(160, 120);
  ASSERT_EQ(UIControl_TextField_setWrapping(c, 1), 0);
  startInline(c);
  const std::string cases[] = {
      std::string("ab\xE2\x82"),          // truncated at the end
      std::string("\x80\xBF" "a\x80"),    // lone continuation bytes
      std::string("\xC0\xAF\xE0\x80\xAF"), // overlong forms
      std::string("\xED\xA0\x80z"),       // a surrogate
      std::string("\xF8\xFF\xFE\xF4\x90\x80\x80"),
      std::string("a\xF0\x9F"),           // four-byte lead near the end
      std::string("x\r"),
      std::string("\xC3"),
  };
  for (const std::string &s : cases) {
    SCOPED_TRACE(testing::PrintToString(s));
    // The bytes live in a block of exactly their size (no terminator).
    std::vector<char> exact(s.begin(), s.end());
    ASSERT_EQ(UIControl_TextField_setText(c, exact.data(), exact.size()), 0);
    uint32_t count = UIControl_TextField_Internal_characterCount(now(c).c_str(), now(c).size());
    EXPECT_EQ(UIControl_TextField_getCursorPosition(c), count);
    for (uint32_t i = 0; i <= count + 1; i++) {
      UIControl_TextField_setCursorPosition(c, i);
      ASSERT_LE(UIControl_TextField_getCursorPosition(c), count);
    }
    UIControl_TextField_setCursorPosition(c, 1);
    ASSERT_EQ(UIControl_TextField_insertText(c, exact.data(), exact.size()), 0);
    std::string after = now(c);
    count = UIControl_TextField_Internal_characterCount(after.c_str(), after.size());
    for (int32_t k : {0xFFFF04, 0xFFFF04, 0xFFFF03, 0xFFFF02, 0xFFFF01, 0xFFFF07, 0x08})
      key(c, k);
    after = now(c);
    count = UIControl_TextField_Internal_characterCount(after.c_str(), after.size());
    EXPECT_LE(UIControl_TextField_getCursorPosition(c), count);
    for (int y = 0; y < 120; y += 7)
      for (int x = 0; x < 160; x += 13) {
        uint32_t i = 0;
        UIControl_TextField_getIndexFromHitPoint(c, x, y, &i);
        EXPECT_LE(i, count);
      }
    // Characters never extend past the bytes they were given.
    for (size_t n = 0; n <= exact.size(); n++) {
      uint32_t k = UIControl_TextField_Internal_characterCount(exact.data(), n);
      EXPECT_EQ(UIControl_TextField_Internal_characterOffset(exact.data(), n, k), n);
    }
  }
  // insertText takes no bytes past a NUL.
  ASSERT_EQ(UIControl_TextField_setText(c, "", 0), 0);
  ASSERT_EQ(UIControl_TextField_insertText(c, "ab\0cd", 5), 0);
  EXPECT_EQ(now(c), "ab");
  EXPECT_EQ(UIControl_TextField_getCursorPosition(c), 2u);
}

} // namespace
