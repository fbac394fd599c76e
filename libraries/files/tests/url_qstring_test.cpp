// Query strings: decoding and encoding tables, the cursor on long texts and
// every allocation failing in turn.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "libraries/files/url_qstring.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs decode(const std::string &text) {
  Url_QString *qs = nullptr;
  Url_QString_create(text.c_str(), text.size(), &qs);
  EXPECT_NE(qs, nullptr);
  Url_QString_NameValue *list = Url_QString_decode(qs);
  Pairs out;
  for (Url_QString_NameValue *p = list; p != nullptr; p = p->next) out.emplace_back(p->name, p->value);
  EXPECT_EQ(qs->cursor >= qs->length, true);
  Url_QString_NameValue_destroy(list);
  Url_QString_destroy(qs);
  return out;
}

TEST(UrlQString, DecodesAsATable) {
  const struct {
    const char *text;
    Pairs pairs;
  } cases[] = {
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"?a=1", {{"a", "1"}}},
      {"a", {{"a", ""}}},
      {"a=", {{"a", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"x=%41%42+c", {{"x", "AB c"}}},
      {"x=%4a", {{"x", "J"}}},
      {"x=%4", {{"x", "%4"}}},
      {"&&a=1", {{"a", "1"}}},
      {"=x", {{"x", ""}}},
      {"", {}},
      {"&?=", {}},
      {"a=1&&b&c=%zz", {{"a", "1"}, {"b", ""}, {"c", "%zz"}}},
      {"n%3D=v%26w", {{"n=", "v&w"}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(decode(c.text), c.pairs);
  }
}

TEST(UrlQString, CreateStopsAtTheLengthOrANul) {
  Url_QString *qs = nullptr;
  Url_QString_create("a=1\0b=2", 7, &qs);
  ASSERT_NE(qs, nullptr);
  EXPECT_EQ(qs->length, 3u);
  EXPECT_STREQ(qs->text, "a=1");
  Url_QString_destroy(qs);
  Url_QString_create("abcdef", 2, &qs);
  EXPECT_STREQ(qs->text, "ab");
  Url_QString_destroy(qs);
  Url_QString_create(nullptr, 2, &qs);
  EXPECT_EQ(qs, nullptr);
  EXPECT_EQ(Url_QString_decode(nullptr), nullptr);
  EXPECT_EQ(Url_QString_encode(nullptr), nullptr);
}

TEST(UrlQString, Encodes) {
  Url_QString_NameValue *a = Url_QString_NameValue_createConst("a b", "c/d");
  ASSERT_NE(a, nullptr);
  Url_QString *qs = Url_QString_encode(a);
  ASSERT_NE(qs, nullptr);
  EXPECT_STREQ(qs->text, "a+b=c%2Fd");
  EXPECT_EQ(qs->length, 9u);
  Url_QString_destroy(qs);
  a->next = Url_QString_NameValue_createConst("x", "\xff~");
  qs = Url_QString_encode(a);
  EXPECT_STREQ(qs->text, "a+b=c%2Fd&x=%FF%7E");
  Url_QString_destroy(qs);
  // A pair without a value cannot be encoded.
  a->next->next = Url_QString_NameValue_createConst("y", nullptr);
  EXPECT_EQ(Url_QString_encode(a), nullptr);
  Url_QString_NameValue_destroy(a);
  EXPECT_EQ(Url_QString_NameValue_createConst("", "v"), nullptr);
  EXPECT_EQ(Url_QString_NameValue_create(nullptr, nullptr), nullptr);

  char out[16];
  Url_QString_doEncoding_N(out, "a b&", 4);
  EXPECT_STREQ(out, "a+b%26");
  Url_QString_doDecoding_N(out, "a+b%26", 6);
  EXPECT_STREQ(out, "a b&");
  Url_QString_Element e = {3, "a/b"};
  char *encoded = Url_QString_encodeElement(&e);
  EXPECT_STREQ(encoded, "a%2Fb");
  Pal_Mem_free(encoded);
}

TEST(UrlQString, TextsBeyond64KiBParseToTheirEnd) {
  std::string text;
  for (int i = 0; text.size() < 100000; i++) text += "key" + std::to_string(i) + "=v%41+" + std::to_string(i) + "&";
  text += "last=end";
  Pairs pairs = decode(text);
  ASSERT_GT(pairs.size(), 5000u);
  EXPECT_EQ(pairs[1], (std::pair<std::string, std::string>("key1", "vA 1")));
  EXPECT_EQ(pairs.back(), (std::pair<std::string, std::string>("last", "end")));
  // Round trip through the encoder.
  Url_QString_NameValue *head = nullptr, **tail = &head;
  for (const auto &p : pairs) {
    *tail = Url_QString_NameValue_createConst(p.first.c_str(), p.second.c_str());
    tail = &(*tail)->next;
  }
  Url_QString *qs = Url_QString_encode(head);
  ASSERT_NE(qs, nullptr);
  Url_QString_NameValue_destroy(head);
  EXPECT_EQ(decode(qs->text), pairs);
  Url_QString_destroy(qs);
}

int decodeAndEncode(void *) {
  Url_QString *qs = nullptr;
  Url_QString_create("a=1&b=x%20y&c", 13, &qs);
  if (qs == nullptr) return 1;
  Url_QString_NameValue *list = Url_QString_decode(qs);
  int count = 0;
  for (Url_QString_NameValue *p = list; p != nullptr; p = p->next) count++;
  Url_QString *again = Url_QString_encode(list);
  int err = count == 3 && again != nullptr ? 0 : 1;
  Url_QString_destroy(again);
  Url_QString_NameValue_destroy(list);
  Url_QString_destroy(qs);
  return err;
}

TEST(UrlQString, EveryAllocationFailureIsClean) {
  Pal_Mem_Test_Report report = {};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(decodeAndEncode, nullptr, 0, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault;
}

} // namespace
