/*
 * Checks the growing text buffers: two that start in storage inside the object and move to the
 * heap, two that grow by a step, and a sink that takes one unit at a time. The main concern is who
 * owns the text at each moment, since claiming or taking a string passes a heap block to the
 * caller, who frees it.
 */
#include "libraries/strings/text/string_buffer.h"

#include <gtest/gtest.h>

#include <string>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"

namespace {

const uint16_t *U(const char16_t *s) { return (const uint16_t *)s; }
// Null becomes a visible marker, so a missing string fails a comparison instead of crashing it.
std::u16string S(const uint16_t *s) { return s ? std::u16string((const char16_t *)s) : u"<null>"; }

TEST(UStringBuffer, StaysInlineUpTo31UnitsThenMovesToTheHeap) {
  UString_Buffer b;
  UString_Buffer_initialise(&b);
  std::u16string text(31, u'x');
  ASSERT_EQ(UString_Buffer_append(U(text.c_str()), -1, &b), 0);
  // The 31 units still fit in the object, and the string pointer refers to that storage. The 32nd
  // unit forces the move.
  EXPECT_EQ(b.string, b.inlineText);
  EXPECT_EQ(b.heap, nullptr);
  ASSERT_EQ(UString_Buffer_append(U(u"y"), -1, &b), 0);
  ASSERT_NE(b.heap, nullptr);
  EXPECT_EQ(b.string, b.heap);
  EXPECT_EQ(S(b.string), text + u"y");
  uint16_t *claimed;
  // Ownership of the heap block passes to the caller, and the buffer is left without a string.
  ASSERT_EQ(UString_Buffer_claim(&b, &claimed), 0);
  EXPECT_EQ(S(claimed), text + u"y");
  EXPECT_EQ(b.string, nullptr);
  Pal_Mem_free(claimed);

  EXPECT_EQ(UString_Buffer_append(nullptr, -1, &b), 16);
  EXPECT_EQ(UString_Buffer_append(U(u"a"), -1, nullptr), 16);
}

TEST(UStringBuffer, ClaimSetAndPartialAppend) {
  UString_Buffer b;
  UString_Buffer_initialise(&b);
  // A non-null start value shows that claiming an empty buffer succeeds and writes null.
  uint16_t *out = (uint16_t *)1;
  EXPECT_EQ(UString_Buffer_claim(&b, &out), 0);
  EXPECT_EQ(out, nullptr);

  ASSERT_EQ(UString_Buffer_append(U(u"hello world"), 5, &b), 0);
  ASSERT_EQ(UString_Buffer_claim(&b, &out), 0);
  // Five units were held inside the object, so claiming has to produce a heap block that the
  // caller can free.
  EXPECT_NE(out, nullptr);
  EXPECT_EQ(S(out), u"hello");
  Pal_Mem_free(out);

  // The buffer takes over the duplicated block, appends to it, and releases it in the free call
  // below.
  UString_Buffer_set(&b, ustrdup(U(u"ab")));
  ASSERT_EQ(UString_Buffer_append(U(u"cd"), -1, &b), 0);
  EXPECT_EQ(S(b.string), u"abcd");
  UString_Buffer_free(&b);
  EXPECT_EQ(b.string, nullptr);
}

TEST(StringBuffer, TwentyThreeBytesInlineTwentyFourOnTheHeap) {
  String_Buffer b;
  String_Buffer_initialise(&b);
  ASSERT_EQ(String_Buffer_append(std::string(23, 'a').c_str(), -1, &b), 0);
  EXPECT_EQ(b.heap, nullptr);
  ASSERT_EQ(String_Buffer_append("b", -1, &b), 0);
  EXPECT_NE(b.heap, nullptr);
  EXPECT_EQ(std::string(b.string), std::string(23, 'a') + "b");
  String_Buffer_free(&b);
}

TEST(Ustrbuffer, GrowthFollowsItsDoublingStep) {
  Ustrbuffer b;
  Ustrbuffer_initialise(&b, 16);
  EXPECT_EQ(Ustrbuffer_toString(&b), nullptr);
  ASSERT_EQ(Ustrbuffer_append(&b, U(u"0123456789"), 10), 0);
  EXPECT_EQ(b.capacity, 16u);
  ASSERT_EQ(Ustrbuffer_append(&b, U(u"abcdefghijklmnopqrst"), 20), 0);
  EXPECT_EQ(b.capacity, 32u);
  // Ten units fit in 16, and thirty need 32. The step has doubled twice by then, from 16 to 64.
  EXPECT_EQ(b.step, 64u);
  ASSERT_EQ(Ustrbuffer_appendChar(&b, "\xE9", 1), 0);
  EXPECT_EQ(Ustrbuffer_length(&b), 31);
  // This makes a separate copy and leaves the buffer as it is, while the next call gives the
  // buffer's own text away. Both blocks must be freed.
  uint16_t *copy = Ustrbuffer_asString(&b);
  uint16_t *all = Ustrbuffer_toString(&b);
  EXPECT_EQ(S(all), u"0123456789abcdefghijklmnopqrst\u00e9");
  EXPECT_EQ(S(copy), S(all));
  EXPECT_EQ(b.step, 16u) << "handing over resets the step";
  Pal_Mem_free(copy);
  Pal_Mem_free(all);

  // A 0 unit is kept, but ends the text the reading operations see.
  ASSERT_EQ(Ustrbuffer_append(&b, U(u"ab\0cd"), 5), 0);
  // Five units were appended, but the length stops at the zero after "ab".
  EXPECT_EQ(Ustrbuffer_length(&b), 2);
  Ustrbuffer_finalise(&b);
}

TEST(Utf8buffer, LengthCountsDecodedUnits) {
  Utf8buffer b;
  Utf8buffer_initialise(&b, 8);
  ASSERT_EQ(Utf8buffer_append(&b, "\xE2\x82\xAC", 3), 0);
  EXPECT_EQ(Utf8buffer_length(&b), 1);
  ASSERT_EQ(Utf8buffer_append(&b, "\xF0\x9F\x98\x80", 4), 0);
  // The length is in UTF-16 units, not bytes: the first character takes three bytes but one unit,
  // the second four bytes and two units, giving 3.
  EXPECT_EQ(Utf8buffer_length(&b), 3);
  char *s = Utf8buffer_toString(&b);
  EXPECT_STREQ(s, "\xE2\x82\xAC\xF0\x9F\x98\x80");
  Pal_Mem_free(s);
}

TEST(UnicodeSink, IgnoresZeroAndDoubles) {
  UnicodeSink sink;
  // A starting size of 1 makes the sink grow while the three letters are added.
  ASSERT_EQ(UnicodeSink_initialise(&sink, 1), 0);
  for (char16_t c : std::u16string(u"abc")) ASSERT_EQ(UnicodeSink_add(&sink, c), 0);
  // Adding zero reports success without storing anything, so the length stays 3.
  EXPECT_EQ(UnicodeSink_add(&sink, 0), 0);
  EXPECT_EQ(sink.length, 3u);
  uint16_t *s = UnicodeSink_takeString(&sink);
  EXPECT_EQ(S(s), u"abc");
  Pal_Mem_free(s);
  UnicodeSink_finalise(&sink);
}

} // namespace
