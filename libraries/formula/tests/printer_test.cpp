// The printer on bytecode it did not get from the compiler, and the
// stored-file token conversion.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/formula/ssheet_error.h"
#include "libraries/formula/ssheet_translate.h"
#include "libraries/formula/tests/formula_test_support.h"
#include "libraries/platform/error.h"

using namespace formula_test;

namespace {

// Builds a number token: the byte 0x1F and then the eight bytes of the double in the host's own
// byte order, with no conversion, so the cases that use it assume a host that stores doubles as
// the token does.
Bytes num(double v) {
  Bytes b = {0x1F};
  uint8_t raw[8];
  memcpy(raw, &v, 8);
  b.insert(b.end(), raw, raw + 8);
  return b;
}

// Widens stored tokens; the error and the bytecode.
int widen(const Bytes &file, uint16_t tokenLength, Bytes *out) {
  // The record points into this copy, so the const input stays untouched. Widening is asked for
  // with a null end and a null removed count; narrow passes both.
  Bytes copy = file;
  SSheet_FormulaRecord r = {copy.data(), tokenLength, (uint16_t)copy.size()};
  int err = SSheet_translateBytecode(&r, copy.data(), nullptr, nullptr);
  if (err == 0) {
    out->assign(r.tokens, r.tokens + r.totalLength);
    // Only the token part may grow; whatever follows it keeps its length. A lone five-byte
    // reference gives tokenLength 6 with nothing behind it.
    EXPECT_EQ(r.tokenLength, out->size() - (file.size() - tokenLength));
  } else {
    EXPECT_EQ(r.tokens, nullptr);
  }
  // On success r.tokens is a new block that the caller must free with Pal_Mem_free. On failure it
  // is null, so the pointer into copy is never handed to the allocator.
  Pal_Mem_free(err == 0 ? r.tokens : nullptr);
  return err;
}

// Narrows bytecode into a buffer of room bytes.
int narrow(const Bytes &code, uint16_t tokenLength, size_t room, Bytes *out, uint32_t *removed) {
  Bytes copy = code;
  SSheet_FormulaRecord r = {copy.data(), tokenLength, (uint16_t)copy.size()};
  // One guard byte lies behind the room that the translator is told about. It must still be 0xEE
  // afterwards, whether the call succeeded or not.
  Bytes buffer(room + 1, 0xEE);
  int err = SSheet_translateBytecode(&r, buffer.data(), buffer.data() + room, removed);
  // The length of the narrowed code is worked out from the removed count, so a wrong count shows
  // up as a wrong result in the callers' comparisons.
  if (err == 0) out->assign(buffer.begin(), buffer.begin() + (long)(copy.size() - *removed));
  EXPECT_EQ(buffer[room], 0xEE); // nothing written past the end
  return err;
}

} // namespace

TEST(Printer, Cases) {
  // The limits are the last valid zero-based indexes, so a row limit of 999 turns row 0x20000 into
  // A1000. They also decide when an area prints as whole columns or rows: rows 0 to 0xFFFFF print
  // as A:C under the limit 0xFFFFF, and columns 0 to 255 print as 1:3 under the limit 255. The two
  // top bits of the column word mark relative parts: 0xC002 is C, while 0x0002 is $C.
  struct Case {
    const char *what;
    Bytes tokens;
    const char *want;
    int columnLimit, rowLimit;
  } cases[] = {
      {"0.1", num(0.1), "0.1", 0x3FFF, 0xFFFFF},
      {"1e20", num(1e20), "1e+20", 0x3FFF, 0xFFFFF},
      // Constants keep every digit the compiler needs to read them back.
      {"seven digits", num(1234567), "1234567", 0x3FFF, 0xFFFFF},
      {"fifteen digits", num(3.14159265358979), "3.14159265358979", 0x3FFF, 0xFFFFF},
      {"seventeen digits", num(0.1 + 0.2), "0.30000000000000004", 0x3FFF, 0xFFFFF},
      {"below the normal range", num(8e-319), "0", 0x3FFF, 0xFFFFF},
      {"whole columns", {0x25, 0, 0, 0, 0xFF, 0xFF, 0x0F, 0, 0xC0, 2, 0xC0}, "A:C", 0x3FFF, 0xFFFFF},
      {"whole rows", {0x25, 0, 0, 0, 2, 0, 0, 0, 0xC0, 0xFF, 0xC0}, "1:3", 255, 0xFFFF},
      {"ROW stored with count 1", {0x42, 1, 8, 0}, "ROW()", 0x3FFF, 0xFFFFF},
      {"row clamped", {0x24, 0xFF, 0xFF, 0x0F, 0, 0xC0}, "A65536", 0x3FFF, 0xFFFF},
      {"row clamped to the limit", {0x24, 0x00, 0x00, 0x02, 0, 0xC0}, "A1000", 0x3FFF, 999},
      {"narrow columns", {0x24, 0, 0, 0, 0x01, 0xFF}, "B1", 255, 0xFFFF},
      {"absolute parts", {0x24, 4, 0, 0, 2, 0x00}, "$C$5", 0x3FFF, 0xFFFFF},
      {"tRefErr", {0x2A, 0, 0, 0, 0, 0}, "#REF!", 0x3FFF, 0xFFFFF},
      {"tConcat", {0x1E, 1, 0, 0x1E, 2, 0, 0x08}, "1&2", 0x3FFF, 0xFFFFF},
      {"CHOOSE table stepped over",
       {0x1E, 1, 0, 0x19, 0x04, 1, 0, 4, 0, 7, 0, 0x1E, 2, 0, 0x42, 2, 100, 0}, "CHOOSE(1,2)", 0x3FFF, 0xFFFFF},
      {"tExp and tMemArea print nothing", {0x01, 0, 0, 0, 0, 0x26, 0, 0, 0, 0, 5, 0, 0x1E, 3, 0}, "3", 0x3FFF,
       0xFFFFF},
      {"line breaks before a parenthesis", {0x1E, 1, 0, 0x19, 0x40, 3, 2, 0x15}, "\n\n(1)", 0x3FFF, 0xFFFFF},
      {"trailing spacing kept", {0x1E, 1, 0, 0x19, 0x40, 0, 2}, "1  ", 0x3FFF, 0xFFFFF},
  };
  for (const Case &c : cases) {
    std::string text;
    EXPECT_EQ(print(c.tokens, {}, &text, c.columnLimit, c.rowLimit), 0) << c.what;
    EXPECT_EQ(text, c.want) << c.what;
  }
}

TEST(Printer, Refusals) {
  struct Case {
    const char *what;
    Bytes tokens;
    int err;
  } cases[] = {
      {"tErr", {0x1C, 7}, SSheet_Err_Syntax},
      {"tName", {0x23, 1, 0, 0, 0}, SSheet_Err_Syntax},
      {"too few operands", {0x1E, 1, 0, 0x03}, SSheet_Err_Syntax},
      {"two values left", {0x1E, 1, 0, 0x1E, 1, 0}, SSheet_Err_Syntax},
      {"token past the end", {0x1E, 1, 0, 0x24, 0, 0}, SSheet_Err_Syntax},
      {"string past the end", {0x17, 9, 0, 'a'}, SSheet_Err_Syntax},
      {"function without a name (MATCH)", {0x1E, 1, 0, 0x1E, 1, 0, 0x1E, 1, 0, 0x42, 3, 64, 0}, SSheet_Err_NoName},
      {"macro function", {0x42, 0, 1, 0x80}, SSheet_Err_Syntax},
      {"tFunc without a fixed count", {0x41, 4, 0}, SSheet_Err_Syntax},
      {"attribute 0x41", {0x1E, 1, 0, 0x19, 0x41, 0, 1}, SSheet_Err_Syntax},
      {"spacing kind 6", {0x19, 0x40, 6, 1, 0x1E, 1, 0}, SSheet_Err_Syntax},
      {"array data missing", {0x40, 0, 0, 0, 0, 0, 0, 0}, SSheet_Err_Syntax},
  };
  // The text starts as a marker for each case, because a refused formula must leave the caller's
  // string alone instead of handing back a half-printed one.
  for (const Case &c : cases) {
    std::string text = "unset";
    EXPECT_EQ(print(c.tokens, {}, &text), c.err) << c.what;
    EXPECT_EQ(text, "unset") << c.what;
  }
  // Array data of an unknown type, or cut short.
  std::string text;
  // The token only marks the place of the array; its values come from the separate data argument.
  // In the calls below, three zero bytes of dimensions precede the first value's type byte: 0x00
  // is not a known type, 0x02 announces nine characters and brings far fewer, and 0x01 needs eight
  // bytes of number and gets two.
  Bytes arrayToken = {0x40, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(print(arrayToken, {0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}, &text), SSheet_Err_Syntax);
  EXPECT_EQ(print(arrayToken, {0, 0, 0, 0x02, 9, 0, 0, 'a'}, &text), SSheet_Err_Syntax);
  EXPECT_EQ(print(arrayToken, {0, 0, 0, 0x01, 0, 0}, &text), SSheet_Err_Syntax);
  char *out = nullptr;
  // Success does not promise a string: with no token bytes the call answers 0 and the output
  // pointer stays null, so callers have to check both.
  EXPECT_EQ(SSheet_convertBytecodeToFormula(arrayToken.data(), 0, 0, 0x3FFF, 0xFFFFF, &out, context()), 0);
  EXPECT_EQ(out, nullptr); // an empty formula prints nothing
}

TEST(Translate, WideningAndNarrowing) {
  // A stored row takes two bytes and an engine row three, the new high byte being zero even for
  // the relative row 0xFFFF of tRefN. A reference therefore grows by one byte and an area by two,
  // while column words and other tokens keep their size.
  struct Case {
    const char *what;
    Bytes file, engine;
  } cases[] = {
      {"tRef", {0x24, 1, 2, 3, 0xC0}, {0x24, 1, 2, 0, 3, 0xC0}},
      {"tArea", {0x25, 1, 0, 2, 0, 3, 0xC0, 4, 0xC0}, {0x25, 1, 0, 0, 2, 0, 0, 3, 0xC0, 4, 0xC0}},
      {"tRefN and tAreaErr", {0x4C, 0xFF, 0xFF, 1, 0xC0, 0x2B, 0, 0, 0, 0, 0, 0, 0, 0},
       {0x4C, 0xFF, 0xFF, 0, 1, 0xC0, 0x2B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"constants only", {0x1E, 1, 0, 0x17, 2, 0, 'a', 'b', 0x03}, {0x1E, 1, 0, 0x17, 2, 0, 'a', 'b', 0x03}},
      {"tExp unchanged", {0x01, 5, 0, 2, 0}, {0x01, 5, 0, 2, 0}},
      // IF(A1,B1,C1): the IF distance and the first skip grow by one each.
      {"IF jumps",
       {0x44, 0, 0, 0, 0xC0, 0x19, 0x02, 9, 0, 0x44, 0, 0, 1, 0xC0, 0x19, 0x08, 12, 0, 0x44, 0, 0, 2, 0xC0,
        0x19, 0x08, 3, 0, 0x42, 3, 1, 0},
       {0x44, 0, 0, 0, 0, 0xC0, 0x19, 0x02, 10, 0, 0x44, 0, 0, 0, 1, 0xC0, 0x19, 0x08, 13, 0, 0x44, 0, 0, 0, 2,
        0xC0, 0x19, 0x08, 3, 0, 0x42, 3, 1, 0}},
  };
  // Each case runs both ways, so the two directions must stay exact inverses. In the IF case the
  // first distance, 9, covers a five-byte reference and a four-byte skip; the reference becomes
  // six bytes, hence 10. The last skip stays 3 because no reference lies between it and its
  // target.
  for (const Case &c : cases) {
    Bytes wide, back;
    ASSERT_EQ(widen(c.file, (uint16_t)c.file.size(), &wide), 0) << c.what;
    EXPECT_EQ(wide, c.engine) << c.what;
    uint32_t removed = 0;
    ASSERT_EQ(narrow(c.engine, (uint16_t)c.engine.size(), c.engine.size(), &back, &removed), 0) << c.what;
    EXPECT_EQ(back, c.file) << c.what;
    EXPECT_EQ(removed, c.engine.size() - c.file.size()) << c.what;
  }
}

TEST(Translate, LimitsAndRefusals) {
  // Ten bytes: a reference of six, an integer of three and an operator of one. Only the reference
  // shrinks, so nine bytes are needed.
  Bytes engine = {0x24, 1, 2, 0, 3, 0xC0, 0x1E, 1, 0, 0x03};
  Bytes out;
  uint32_t removed = 0;
  // Narrowing into exactly the room needed works; a byte less answers 14.
  EXPECT_EQ(narrow(engine, (uint16_t)engine.size(), 9, &out, &removed), 0);
  EXPECT_EQ(narrow(engine, (uint16_t)engine.size(), 8, &out, &removed), SSheet_Err_PastEnd);
  // Array data that does not fit is refused, not dropped.
  Bytes withArray = {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 1, 0, 0, 0, 0, 0, 0, 0};
  // Eight token bytes and twelve of array data, none of which shrink, need all 20 bytes; the token
  // length alone would have fitted into 19.
  EXPECT_EQ(narrow(withArray, 8, 19, &out, &removed), SSheet_Err_PastEnd);
  EXPECT_EQ(narrow(withArray, 8, 20, &out, &removed), 0);
  EXPECT_EQ(out, withArray);
  // A token cut short.
  Bytes cut = {0x1E, 1, 0, 0x24, 1};
  // Both directions answer SSheet_Err_Name for a token cut short, where the printer answers
  // SSheet_Err_Syntax.
  EXPECT_EQ(widen(cut, (uint16_t)cut.size(), &out), SSheet_Err_Name);
  EXPECT_EQ(narrow(cut, (uint16_t)cut.size(), 20, &out, &removed), SSheet_Err_Name);
  // A jump whose distance would leave 16 bits.
  Bytes far = {0x19, 0x02, 0xFF, 0xFF, 0x24, 0, 0, 0, 0xC0};
  // The reference behind the jump gains a byte, which would raise the distance from 0xFFFF to
  // 0x10000.
  EXPECT_EQ(widen(far, (uint16_t)far.size(), &out), SSheet_Err_PastEnd);
  // Distance 0 lands on the integer right behind the jump. The byte taken out of the later
  // reference lies beyond that target, so the distance must stay 0; subtracting it would go below
  // zero.
  Bytes near = {0x19, 0x02, 0x00, 0x00, 0x1E, 0, 0, 0x24, 0, 0, 0, 0, 0xC0};
  EXPECT_EQ(narrow(near, (uint16_t)near.size(), 20, &out, &removed), 0); // reached before the reference
  // Widening past 0xFFFF bytes.
  Bytes many;
  // 13000 references of five bytes make 65000, which still fits the 16-bit length, but at six
  // bytes each they would make 78000.
  for (int i = 0; i < 13000; i++) many.insert(many.end(), {0x24, 0, 0, 0, 0xC0});
  EXPECT_EQ(widen(many, (uint16_t)many.size(), &out), SSheet_Err_PastEnd);
  // Arguments.
  SSheet_FormulaRecord r = {engine.data(), 10, 10};
  uint8_t buffer[16];
  EXPECT_EQ(SSheet_translateBytecode(nullptr, buffer, buffer + 16, &removed), Error_MissingArgument);
  // A null end is refused when a removed count is asked for, although widen passes a null end
  // without one. A buffer that ends where it starts gets a different error, Error_BadArgument.
  EXPECT_EQ(SSheet_translateBytecode(&r, buffer, nullptr, &removed), Error_MissingArgument);
  EXPECT_EQ(SSheet_translateBytecode(&r, buffer, buffer, &removed), Error_BadArgument);
}

TEST(Translate, WidenedFormulasPrint) {
  // =IF(A1,B1,C1) read from a stored file prints after widening.
  Bytes file = {0x44, 0, 0, 0, 0xC0, 0x19, 0x02, 9, 0, 0x44, 0, 0, 1, 0xC0, 0x19, 0x08, 12, 0, 0x44, 0, 0, 2,
                0xC0, 0x19, 0x08, 3, 0, 0x42, 3, 1, 0};
  Bytes wide;
  // The printer reads three-byte rows, so stored tokens have to be widened before they are
  // printed.
  ASSERT_EQ(widen(file, (uint16_t)file.size(), &wide), 0);
  std::string text;
  EXPECT_EQ(print(wide, {}, &text, 255, 0xFFFF), 0);
  EXPECT_EQ(text, "IF(A1,B1,C1)");
}
