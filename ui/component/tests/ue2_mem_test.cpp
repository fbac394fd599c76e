/*
 * Checks the UE2 string, memory and enumerator calls against fixed expected results. The string
 * and memory tests need no engine: they pass literals and small buffers, and look at the bytes,
 * the returned counts or the allocator's total. The enumerator test does need one, so it
 * initialises the fixture's context first and builds a chain from a collection through an
 * enumerator object to the UE2 handle. Elements leave that chain through a conversion function
 * which the test puts into a hand-made client. Every reference taken on the way is given back
 * before the context is finalised.
 */
#include "ui/component/ue2/ue2_mem.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/comp_lock.h"
#include "ui/component/enumerator.h"
#include "ui/component/tests/registry_fixture.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_enumerator.h"
#include "libraries/strings/containers/collection.h"

namespace {

// For texts the caller must free: copies, then frees. Null becomes "<null>", so it cannot pass for
// an empty text.
std::string take(char *s) {
  std::string r = s != nullptr ? s : "<null>";
  UE2Mem_free(s);
  return r;
}

TEST(UE2Strings, OwnRulesOfCaseCompareLengthAndEmail) {
  EXPECT_LT(UE2String_caseCompare("zz", "aaa"), 0); // length first
  EXPECT_GT(UE2String_caseCompare("aaa", "zz"), 0);
  EXPECT_EQ(UE2String_caseCompare("HeLLo", "hello"), 0);
  // One character outside the 16-bit range: length counts its two UTF-16 units, size its four
  // UTF-8 bytes.
  EXPECT_EQ(UE2String_length("\xF0\x9F\x98\x80"), 2u);
  EXPECT_EQ(UE2String_size("\xF0\x9F\x98\x80"), 4u);
  EXPECT_EQ(UE2String_length("ab\xFF" "cd"), 2u); // stops at the invalid byte
  EXPECT_EQ(UE2String_isPrefix("abcab", "cab"), 0);
  // An empty text does not count as a prefix here, unlike the usual rule.
  EXPECT_EQ(UE2String_isPrefix("abc", ""), 0);
  EXPECT_EQ(UE2String_isPrefix("abc", "ab"), 1);
  // Besides the one valid address, the rows try a last part of one letter, dots that are doubled
  // or stand at an edge, a missing dot, a space and a second @. Null is simply not valid.
  struct {
    const char *address;
    int valid;
  } emails[] = {{"a@b.cd", 1}, {"a@b.c", 0},   {"a..b@c.de", 0}, {"ab@.cd.ef", 0},
                {"ab@cd.ef.", 0}, {"abc@defgh", 0}, {"a b@c.de", 0}, {".ab@c.de", 0},
                {"ab.@c.de", 0}, {"ab@c@d.ef", 0}, {"ab@c..de", 0}, {nullptr, 0}};
  for (auto &e : emails)
    EXPECT_EQ(UE2String_isValidEmail(e.address), e.valid) << (e.address ? e.address : "null");
}

TEST(UE2Strings, CopiesStayInsideTheDestination) {
  char buf[8];
  // The filler shows where nCopy stops: byte 4 is still 'x', so exactly 4 bytes are written and no
  // terminator is added.
  memset(buf, 'x', sizeof buf);
  UE2String_nCopy(buf, "abcdefghijk", 4);
  EXPECT_EQ(std::string(buf, 5), "abcdx");
  char small[6] = "ab";
  // The size is that of the whole destination: of 6 bytes, "ab" takes 2 and the terminator 1,
  // leaving room for "cde".
  UE2String_nConcatenate(small, "cdefgh", sizeof small);
  EXPECT_STREQ(small, "abcde");
  char full[3] = {'a', 'b', 'c'}; // no terminator: nothing appended
  UE2String_nConcatenate(full, "d", sizeof full);
  EXPECT_EQ(full[2], 'c');
  // The replacement contains the searched text, so the result also shows that inserted text is not
  // searched again.
  EXPECT_EQ(take(UE2String_replace("a-b-c", "-", "+-+")), "a+-+b+-+c");
  EXPECT_EQ(take(UE2String_duplicateTrimWhitespace("  x y \t")), "x y");
  EXPECT_EQ(take(UE2String_nDuplicate("abcdef", 3)), "abc");
  char *end = nullptr;
  // Base 0 lets the 0x prefix choose hexadecimal: 0x1f is 31, negated. end stops at the first
  // character not used.
  EXPECT_EQ(UE2String_toLong("  -0x1f!", &end, 0), -31);
  EXPECT_EQ(*end, '!');
  EXPECT_DOUBLE_EQ(UE2String_toDouble("2.5e2x", &end), 250.0);
  EXPECT_EQ(*end, 'x');
  char out[4];
  // C's snprintf would return 5 here, the length it wanted to write.
  EXPECT_EQ(UE2String_snprintf(out, sizeof out, "%d", 12345), 4); // cut short: the size
  EXPECT_STREQ(out, "123");
  EXPECT_EQ(UE2String_compare("\xFF", "a"), 1);
}

TEST(UE2Memory, ReallocToZeroFreesAndCopyHandlesOverlap) {
  size_t before = Pal_Mem_Test_allocatedBytes();
  void *p = UE2Mem_malloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(UE2Mem_realloc(p, 0), nullptr);
  // Back at the earlier total, so the null from realloc means the block was freed, not that the
  // call failed.
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  EXPECT_EQ(UE2Mem_malloc(0), nullptr);
  char s[] = "abcdef";
  // Moves "abcd" one place right over itself. A plain forward byte copy would read bytes it had
  // just written and give "aaaaaf".
  UE2Mem_copy(s + 1, s, 4);
  EXPECT_STREQ(s, "aabcdf");
}

/* ---- the enumerator handle ------------------------------------------------------------ */

void *wrap(void *, IUnknownBaseClass *object, InterfaceID) {
  // The caller of getCurrent releases what it gets, so the handle needs a reference of its own.
  IUnknown_addRef(object);
  return object; // the element itself stands for its handle here
}

class UE2EnumeratorTest : public RegistryTest {};

TEST_F(UE2EnumeratorTest, WalksToTheEndAndGivesNullThere) {
  ASSERT_EQ(Comp_initialise(ctx), 0);
  UE2ClientContext client = {};
  client.engine = ctx;
  client.features.fromInterface = wrap;
  UE2Handle app = {&client};
  // Has no source to walk; further down it serves as the enumerator without an element.
  IEnumeratorClass *inner = IEnumeratorClass_create(ctx);
  Collection *items = Collection_create(ctx);
  IEnumeratorClass *element = IEnumeratorClass_create(ctx); // any interface object
  Collection_add(items, element);
  Enumerator *source = nullptr;
  ASSERT_EQ(Enumerator_createColl(ctx, items, &source), 0);
  IEnumeratorClass *e = IEnumerator_create(ctx, source, 1);
  ASSERT_NE(e, nullptr);
  UE2Enumerator *h = UE2Enumerator_fromInterface(&app, e);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(UE2Enumerator_getInterface(h), e);
  void *got = nullptr;
  ASSERT_EQ(UE2Enumerator_moveNext(h), 1);
  EXPECT_EQ(UE2Enumerator_getCurrent(h, &got), nullptr);
  EXPECT_EQ(got, element);
  IUnknown_release(got);
  EXPECT_EQ(UE2Enumerator_moveNext(h), 0);
  // No element: success with a null handle.
  UE2Enumerator *none = UE2Enumerator_fromInterface(&app, inner);
  // Starts non-null, so the null found afterwards must come from the call.
  got = (void *)1;
  EXPECT_EQ(UE2Enumerator_getCurrent(none, &got), nullptr);
  EXPECT_EQ(got, nullptr);
  UE2Enumerator_destroy(none);
  EXPECT_EQ(UE2Enumerator_reset(h), nullptr);
  // moveNext has no way to return an error, so a null handle looks like the end; getCurrent
  // reports it as a bad argument.
  EXPECT_EQ(UE2Enumerator_moveNext(nullptr), 0);
  UE2Error *bad = UE2Enumerator_getCurrent(nullptr, &got);
  int n = 0;
  UE2Error_getNumber(bad, &n);
  EXPECT_EQ(n, UE2Error_BadArgument);
  UE2Error_destroy(bad);
  // The handle goes first, then the enumerator, the collection it walks and the element in it, all
  // before Comp_finalise.
  UE2Enumerator_destroy(h);
  IUnknown_release(e);
  Collection_destroy(items);
  IUnknown_release(element);
  IUnknown_release(inner);
  Comp_finalise(ctx);
}

} // namespace
