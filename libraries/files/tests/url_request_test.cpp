// Request attributes of Urls: header merging, body, referrer and rules.
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

char *Dup(const char *text) {
  size_t n = strlen(text);
  char *c = (char *)Pal_Mem_malloc(n + 1);
  memcpy(c, text, n + 1);
  return c;
}

TEST(UrlRequest, HeaderMerging) {
  const struct {
    const char *present;
    const char *incoming;
    bool lowPriority;
    const char *merged;
  } cases[] = {
      {"Accept: a\r\nCookie: c\r\n", "Cookie: d\r\n", false, "Accept: a\r\nCookie: d\r\n"},
      {"Accept: a\r\nCookie: c\r\n", "Cookie: d\r\n", true, "Accept: a\r\nCookie: c\r\n"},
      {"X-Cookie: 1\r\n", "Cookie: 2\r\n", false, "X-Cookie: 1\r\nCookie: 2\r\n"},
      {"cookie: 1\r\n", "Cookie: 2\r\n", false, "cookie: 1\r\nCookie: 2\r\n"},
      {nullptr, "A: 1\r\n", true, "A: 1\r\n"},
      {nullptr, "A: 1\r\n", false, "A: 1\r\n"},
  };
  for (const auto &c : cases) {
    Url *url = UrlOf("http://example.com/");
    if (c.present != nullptr) url->header = Dup(c.present);
    ASSERT_EQ(c.lowPriority ? Url_addHeadersLowPriority(url, c.incoming) : Url_addHeaders(url, c.incoming), 0);
    EXPECT_STREQ(Url_getHeader(url), c.merged) << c.incoming << " low " << c.lowPriority;
    Url_destroy(url);
  }
  EXPECT_EQ(Url_addHeaders(nullptr, "A: 1\r\n"), 0);
}

TEST(UrlRequest, BodyRulesAndCopies) {
  Url *url = UrlOf("http://example.com/form");
  EXPECT_EQ(Url_getCacheRule(nullptr), 1);
  EXPECT_EQ(Url_getCacheRule(url), 0);
  EXPECT_EQ(Url_getPrivacyRule(url), 0);
  Url_setMethod(url, 1);
  unsigned char *body = (unsigned char *)Dup("a=1");
  Url_setPostBuffer(url, nullptr, Dup("X: y\r\n"), body, 3);
  const char *header;
  const unsigned char *got;
  uint32_t length;
  EXPECT_EQ(Url_getPostBuffer(url, nullptr, &header, &got, &length), 1);
  EXPECT_EQ(length, 3u);
  Url_setCacheRule(url, 0x17);
  Url_setPrivacyRule(url, 0x10);
  Url_setIdentifier(url, (void *)url);
  Url_FileData *files = (Url_FileData *)Pal_Mem_calloc(1, sizeof(Url_FileData));
  files->name = ustrdupchar("upload.txt");
  files->offset = 2;
  Url_setFileData(url, files);
  Url *copy = Url_copy(url);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Url_getMethod(copy), 1);
  EXPECT_EQ(Url_getCacheRule(copy), 7);
  EXPECT_EQ(Url_getPrivacyRule(copy), 0x10);
  EXPECT_EQ(Url_getIdentifier(copy), (void *)url);
  EXPECT_STREQ(Url_getHeader(copy), "X: y\r\n");
  ASSERT_NE(Url_getFileData(copy), nullptr);
  EXPECT_EQ(Url_getFileData(copy)->offset, 2);
  EXPECT_GT(Url_getMemoryUsed(url), sizeof(Url) + 3 + 7);
  Url_destroy(copy);
  Url_setPostBuffer(url, nullptr, nullptr, (unsigned char *)Dup("gone"), 0); // released, no body
  EXPECT_EQ(Url_getPostBuffer(url, nullptr, &header, &got, &length), 1);
  EXPECT_EQ(got, nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(Url_getMemoryUsed(nullptr), 0u);
  Url_destroy(url);
}

TEST(UrlRequest, RefererLeavesOutCredentialsAndFragment) {
  const struct {
    const char *page;
    const char *referer;
  } cases[] = {
      {"https://user:secret@example.com:8080/a/b?q=1#part", "https://example.com:8080/a/b?q=1"},
      {"http://example.com/plain", "http://example.com/plain"},
      {"http://me@example.com/#top", "http://example.com/"},
  };
  for (const auto &c : cases) {
    Url *page = UrlOf(c.page);
    Url *request = UrlOf("http://example.com/next");
    Url_setRefererFromUrl(request, page, 0);
    EXPECT_STREQ(Url_getReferer(request), c.referer) << c.page;
    Url *other = UrlOf("http://example.com/");
    EXPECT_EQ(Url_copyReferer(other, request), 0);
    EXPECT_STREQ(Url_getReferer(other), c.referer);
    EXPECT_EQ(Url_copyReferer(nullptr, request), 16);
    Url_destroy(other);
    Url_destroy(page);
    Url_destroy(request);
  }
}

} // namespace
