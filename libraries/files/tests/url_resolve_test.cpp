// Url comparison, hashing, resolution and the packed form.
#include <gtest/gtest.h>

#include <string.h>

#include "libraries/files/tests/url_test_util.h"

namespace {

struct ResolveCase {
  const char *base, *ref, *result;
};

// RFC 3986 section 5.4 against its base, then this system's own rows.
const ResolveCase kResolve[] = {
    {"http://a/b/c/d;p?q", "g:h", "g:h"},
    {"http://a/b/c/d;p?q", "g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "./g", "http://a/b/c/g"},
    {"http://a/b/c/d;p?q", "g/", "http://a/b/c/g/"},
    {"http://a/b/c/d;p?q", "/g", "http://a/g"},
    {"http://a/b/c/d;p?q", "//g", "http://g"},
    {"http://a/b/c/d;p?q", "?y", "http://a/b/c/d;p?y"},
    {"http://a/b/c/d;p?q", "g?y", "http://a/b/c/g?y"},
    {"http://a/b/c/d;p?q", "#s", "http://a/b/c/d;p?q#s"},
    {"http://a/b/c/d;p?q", "g#s", "http://a/b/c/g#s"},
    {"http://a/b/c/d;p?q", "g?y#s", "http://a/b/c/g?y#s"},
    {"http://a/b/c/d;p?q", ";x", "http://a/b/c/;x"},
    {"http://a/b/c/d;p?q", "g;x", "http://a/b/c/g;x"},
    {"http://a/b/c/d;p?q", "g;x?y#s", "http://a/b/c/g;x?y#s"},
    {"http://a/b/c/d;p?q", "", "http://a/b/c/d;p?q"},
    {"http://a/b/c/d;p?q", ".", "http://a/b/c/"},
    {"http://a/b/c/d;p?q", "./", "http://a/b/c/"},
    {"http://a/b/c/d;p?q", "..", "http://a/b/"},
    {"http://a/b/c/d;p?q", "../", "http://a/b/"},
    {"http://a/b/c/d;p?q", "../g", "http://a/b/g"},
    {"http://a/b/c/d;p?q", "../..", "http://a/"},
    {"http://a/b/c/d;p?q", "../../", "http://a/"},
    {"http://a/b/c/d;p?q", "../../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "../../../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "../../../../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "/./g", "http://a/g"},
    {"http://a/b/c/d;p?q", "/../g", "http://a/g"},
    {"http://a/b/c/d;p?q", "g.", "http://a/b/c/g."},
    {"http://a/b/c/d;p?q", ".g", "http://a/b/c/.g"},
    {"http://a/b/c/d;p?q", "g..", "http://a/b/c/g.."},
    {"http://a/b/c/d;p?q", "..g", "http://a/b/c/..g"},
    {"http://a/b/c/d;p?q", "./../g", "http://a/b/g"},
    {"http://a/b/c/d;p?q", "./g/.", "http://a/b/c/g/"},
    {"http://a/b/c/d;p?q", "g/./h", "http://a/b/c/g/h"},
    {"http://a/b/c/d;p?q", "g/../h", "http://a/b/c/h"},
    {"http://a/b/c/d;p?q", "g;x=1/./y", "http://a/b/c/g;x=1/y"},
    {"http://a/b/c/d;p?q", "g;x=1/../y", "http://a/b/c/y"},
    {"http://a/b/c/d;p?q", "g?y/./x", "http://a/b/c/g?y/./x"},
    {"http://a/b/c/d;p?q", "g?y/../x", "http://a/b/c/g?y/../x"},
    {"http://a/b/c/d;p?q", "g#s/./x", "http://a/b/c/g#s/./x"},
    {"http://a/b/c/d;p?q", "g#s/../x", "http://a/b/c/g#s/../x"},
    {"http://a/b/c/d;p?q", "http:g", "http://a/b/c/g"}, // the loose reading
    {"file:///a/b/c", "d", "file:///a/b/d"},
    {"file:///a/b/c", "../d", "file:///a/d"},
    {"file:///a/b/c", "../../../d", "file:///d"},
    {"file:///a/b/c", "./d/.", "file:///a/b/d/"},
    {"file:///a/b/c", "..", "file:///a/"},
    {"file:///a/b/c", "/x/./y/../z", "file:///x/z"},
    {"file:///a/b/c?bq", "?q", "file:///a/b/c?q"},
    {"file:///a/b/c?bq", "#f", "file:///a/b/c?bq#f"},
    {"file:///a/b/c?bq#bf", "", "file:///a/b/c?bq#bf"},
    {"file:///a/b/c", "//g/./p", "file://g/./p"},
    {"file:///a/b/c", "file:d", "file:///a/b/d"},
    {"file:///a/b/c", "pack:d", "pack:d"},
    {"mailto:x", "y", "mailto:y"},
    {"http://h", "d", "http://h/d"},
    // Traversal attempts stay inside the base's tree after resolution.
    {"file://localhost/docs/a.doc", "../../../../etc/passwd", "file://localhost/etc/passwd"},
    {"file://localhost/docs/a.doc", "..%2F..%2Fetc", "file://localhost/docs/..%2F..%2Fetc"},
};

TEST(UrlResolve, TableOfReferences) {
  for (const ResolveCase &c : kResolve) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
    Url *base = UrlOf(c.base);
    Url *ref = UrlOf(c.ref);
    Url *r = Url_resolve(base, ref);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(UrlText(r), c.result);
    Url *expected = UrlOf(c.result);
    EXPECT_EQ(r->hashKey, expected->hashKey);
    Url_destroy(expected);
    // A packed base resolves alike.
    Url *packed = Url_copyPacked(base);
    Url *r2 = Url_resolve(packed, ref);
    EXPECT_EQ(UrlText(r2), c.result);
    Url_destroy(r2);
    Url_destroy(packed);
    Url_destroy(r);
    Url_destroy(ref);
    Url_destroy(base);
  }
  EXPECT_EQ(Url_resolve(nullptr, nullptr), nullptr);
}

// Dot-segment removal on its own: the same results as resolution gives,
// and a cost that grows with the path, not with its square. Each case is a
// prefix, a middle repeated many times and a suffix.
TEST(UrlResolve, DotSegmentsCostTheirLength) {
  struct {
    const char *path, *result;
  } fixed[] = {
      {"/a/b/c/./../../g", "/a/g"}, {"/a/./b/../../c", "/c"}, {"/../b", "/b"},   {"//../b", "/b"},
      {"/a//../b", "/a/b"},         {"/a/b/..", "/a/"},       {"/a/.", "/a/"},  {"/.", "/"},
      {"/..", "/"},                 {"/a/..b/.c", "/a/..b/.c"}, {"/", "/"},     {"", ""},
      {"/a/././b", "/a/b"},         {"/a/b/../../../x", "/x"},
  };
  for (auto &c : fixed) {
    std::u16string s = U16(c.path).s;
    Url_removeDotSegments(reinterpret_cast<uint16_t *>(s.data()));
    EXPECT_EQ(Utf8Of(reinterpret_cast<const uint16_t *>(s.c_str())), c.result) << c.path;
  }
  struct {
    const char *prefix, *middle, *suffix, *result;
    size_t times;
  } longOnes[] = {
      {"/word/", "a/../", "media/p.png", "/word/media/p.png", 200000},
      {"/word/", "./", "media/p.png", "/word/media/p.png", 300000},
      {"/xl/worksheets/", "../", "x", "/x", 200000},
      {"/ppt/slides/", "a/b/../../", "p", "/ppt/slides/p", 100000},
      {"/p/", "a/", "q", nullptr, 200000}, // no dot segment at all
  };
  for (auto &c : longOnes) {
    std::string path = c.prefix;
    for (size_t i = 0; i < c.times; i++) path += c.middle;
    path += c.suffix;
    std::u16string s = U16(path.c_str()).s;
    size_t work = Url_removeDotSegments(reinterpret_cast<uint16_t *>(s.data()));
    SCOPED_TRACE(std::string(c.middle) + " x " + std::to_string(c.times));
    if (c.result != nullptr) EXPECT_EQ(Utf8Of(reinterpret_cast<const uint16_t *>(s.c_str())), c.result);
    else EXPECT_EQ(Utf8Of(reinterpret_cast<const uint16_t *>(s.c_str())), path);
    // A read, a write and a walk back at most for each unit.
    EXPECT_LE(work, 3 * path.size());
  }
}

// Resolution never grants privilege: the result is private exactly when
// the reference is, whatever the base.
TEST(UrlResolve, PrivacyComesFromTheReferenceOnly) {
  struct {
    const char *base, *ref;
    bool basePrivate, refPrivate;
  } cases[] = {
      {"file://root/engine/x", "../../etc/passwd", true, false},
      {"file://root/engine/x", "", true, false},
      {"file://root/engine/x", "#frag", true, false},
      {"file://root/engine/x", "ram:00001000/00000010/.doc", true, false},
      {"file://root/engine/x", "file:///RAM:1/10/.doc", true, false},
      {"ram:00001000/00000010/.doc", "y", true, false},
      {"http://h/a", "b", false, true},
      {"http://h/a", "b", false, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.ref);
    Url *base = c.basePrivate ? Url_createPrivate(U16(c.base)) : UrlOf(c.base);
    Url *ref = c.refPrivate ? Url_createPrivate(U16(c.ref)) : UrlOf(c.ref);
    base->flags |= 5; // a cache rule, which does come from the base
    Url *r = Url_resolve(base, ref);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(Url_isPrivate(r) != 0, c.refPrivate);
    EXPECT_EQ(Url_getCacheRule(r), 5);
    Url_destroy(r);
    Url_destroy(ref);
    Url_destroy(base);
  }
}

TEST(UrlResolve, RequestAttributesComeFromTheReference) {
  Url *base = UrlOf("http://h/a");
  base->identifier = (void *)0x1234;
  Url *ref = UrlOf("b");
  ref->header = Ustring_strdup("X-A: 1\r\n");
  ref->postBuffer = (unsigned char *)Pal_Mem_malloc(3);
  memcpy(ref->postBuffer, "abc", 3);
  ref->postLength = 3;
  ref->flags |= Url_Flag_Post;
  Url *r = Url_resolve(base, ref);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->header, "X-A: 1\r\n");
  ASSERT_EQ(r->postLength, 3u);
  EXPECT_EQ(memcmp(r->postBuffer, "abc", 3), 0);
  EXPECT_TRUE(r->flags & Url_Flag_Post);
  EXPECT_EQ(r->identifier, (void *)0x1234);
  Url_destroy(r);

  Url *dep = Url_resolveDependent(nullptr, U16("../x"), base);
  EXPECT_EQ(UrlText(dep), "http://h/x");
  EXPECT_EQ(dep->identifier, (void *)0x1234);
  Url_destroy(dep);
  Url_destroy(ref);
  Url_destroy(base);
}

TEST(UrlCompare, CaseRulesAndEquivalence) {
  struct {
    const char *a, *b;
    int mask;
    bool equal, equivalent;
  } cases[] = {
      // The hash key sums the units as written, so letter case of the
      // authority and query compares equal but is not equivalent.
      {"http://HOST/p?Q#f", "http://host/p?q#f", 31, true, false},
      {"http://host/p?q#F", "http://host/p?q#f", 15, true, true},
      {"http://h/P", "http://h/p", 31, false, false},
      {"http://h/p#A", "http://h/p#a", 31, false, true},
      {"http://h", "http://h/", 31, true, true},
      {"boxdotnet://h", "boxdotnet://h/", 31, true, false},
      {"Zed:x", "zed:x", 31, true, true},
      {"zed:x", "file:x", 1, false, false},
      {"FILE:x", "file:x", 1, true, true},
      {"http://h/p?a", "http://h/p", 31, false, false},
      {"http://h/p?", "http://h/p", 31, false, false},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    Url *a = UrlOf(c.a);
    Url *b = UrlOf(c.b);
    EXPECT_EQ(Url_cmp(a, b, c.mask) == 0, c.equal);
    EXPECT_EQ(Url_cmp(b, a, c.mask) == 0, c.equal);
    EXPECT_EQ(Url_cmpEquivalent(a, b) != 0, c.equivalent);
    Url_destroy(a);
    Url_destroy(b);
  }
  // Order: absent sorts before present, a proper prefix first, no scheme first.
  Url *none = UrlOf("x");
  Url *other = UrlOf("zed:x");
  EXPECT_LT(Url_cmp(none, other, 1), 0);
  EXPECT_GT(Url_cmp(other, none, 1), 0);
  Url *ab = UrlOf("http://h/ab");
  Url *a = UrlOf("http://h/a");
  EXPECT_GT(Url_cmp(ab, a, 4), 0);
  EXPECT_LT(Url_cmp(a, ab, 4), 0);
  for (Url *u : {none, other, ab, a}) Url_destroy(u);
}

TEST(UrlCompare, HashKeyIsTheSumOfSegments) {
  Url *u = UrlOf("http://ab/c?d#ignored");
  EXPECT_EQ(u->hashKey, (uint32_t)('a' + 'b' + '/' + 'c' + 'd' + 5));
  Url *empty = UrlOf("http://ab");
  EXPECT_EQ(empty->hashKey, (uint32_t)('a' + 'b' + '/' + 5));
  // Only the first 127 units of a segment count.
  std::string longPath = "/" + std::string(200, 'x');
  Url *l = UrlOf(("file://" + longPath).c_str());
  EXPECT_EQ(l->hashKey, (uint32_t)('/' + 126 * 'x' + 3));
  for (Url *x : {u, empty, l}) Url_destroy(x);
}

TEST(UrlFlatten, RoundTripKeepsTheAddressOnly) {
  Url *u = UrlOf("file:///a/b?c#d");
  u->header = Ustring_strdup("X: y");
  uint16_t *data;
  size_t size;
  ASSERT_EQ(Url_flatten(u, &data, &size), 0);
  EXPECT_EQ(size, ((size_t)ustrlen(data) + 1) * 2);
  Url *back;
  ASSERT_EQ(Url_unflatten(data, &back), 0);
  EXPECT_EQ(Url_cmp(u, back, 31), 0);
  EXPECT_EQ(back->header, nullptr);
  Pal_Mem_free(data);
  Url_destroy(back);
  Url_destroy(u);
  EXPECT_EQ(Url_flatten(nullptr, &data, &size), 8);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(Url_unflatten(nullptr, &back), 8);
  EXPECT_EQ(back, nullptr);
}

// ---- Packed form.

TEST(UrlPacked, TableOfAddressesPackAndCopyBack) {
  const char *addresses[] = {
      "file:///a/b?c#d",
      "http://h",
      "http://h/?",
      "file:///",
      "zed:opaque",
      "http://h/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe6\x96\x87\xe6\x9b\xb8",
      "http://\xc3\xa9t\xc3\xa9/p#\xf0\x9f\x98\x80",
      "",
  };
  for (const char *text : addresses) {
    SCOPED_TRACE(text);
    Url *u = UrlOf(text);
    size_t size = Url_getPackedSize(u);
    // The packer writes exactly the size it announced.
    unsigned char *block = (unsigned char *)Pal_Mem_malloc(size + 16);
    memset(block, 0xA5, size + 16);
    Url *p = Url_pack(block, u);
    for (size_t i = size; i < size + 16; i++) ASSERT_EQ(block[i], 0xA5);
    EXPECT_EQ(Url_cmp(u, p, 31), 0);
    EXPECT_EQ(Url_cmp(p, u, 31), 0);
    EXPECT_EQ(p->hashKey, u->hashKey);
    EXPECT_TRUE(Url_cmpEquivalent(u, p));
    EXPECT_EQ(Url_getScheme(p), Url_getScheme(u));
    EXPECT_EQ(Url_getSegmentsPresent(p), Url_getSegmentsPresent(u));
    EXPECT_EQ(UrlText(p), UrlText(u));
    Url *c = Url_copy(p);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(Url_cmp(c, u, 31), 0);
    EXPECT_NE(c->path, nullptr);
    EXPECT_EQ(c->hashKey, u->hashKey);
    Url_destroy(c);
    Pal_Mem_free(block);
    Url_destroy(u);
  }
}

TEST(UrlPacked, StorageIsTheSmallerForm) {
  Url *ascii = UrlOf("http://host/path?q#f");
  Url *p = Url_copyPacked(ascii);
  EXPECT_EQ(p->flags & 0x1F0000u, 0xF0000u); // authority, path, query, fragment as UTF-8
  Url_destroy(p);
  Url_destroy(ascii);
  Url *cjk = UrlOf("http://h/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe6\x96\x87\xe6\x9b\xb8");
  p = Url_copyPacked(cjk);
  EXPECT_EQ(p->flags & (1u << 18), 0u); // path as 16-bit
  EXPECT_NE(p->flags & (1u << 19), 0u);
  // Text with an unpaired surrogate stays 16-bit, so it reads back unchanged.
  static const uint16_t kLone[] = {'h', 't', 't', 'p', ':', '/', '/', 'h', '/', 'a', 0xDC00, 'b', 0};
  Url *lone = Url_create(kLone);
  Url *packedLone = Url_copyPacked(lone);
  EXPECT_EQ(packedLone->flags & (1u << 18), 0u);
  EXPECT_EQ(Url_cmp(lone, packedLone, 31), 0);
  Url_destroy(packedLone);
  Url_destroy(lone);
  Url *path = UrlOf("http://h/a");
  path->path[1] = 'b';
  path->path[2] = 0;
  setHashKey(path);
  Url *ab = UrlOf("http://h/ab");
  Url *packedAb = Url_copyPacked(ab);
  EXPECT_NE(Url_cmp(packedAb, path, 4), 0);
  for (Url *u : {p, cjk, path, ab, packedAb}) Url_destroy(u);
}

TEST(UrlPacked, RequestAttributesAndMethod) {
  Url *u = UrlOf("http://h/form");
  u->flags |= Url_Flag_Post | 3;
  u->identifier = (void *)0x99;
  u->referer = Ustring_strdup("http://ref/");
  u->header = Ustring_strdup("A: b");
  u->postBuffer = (unsigned char *)Pal_Mem_malloc(4);
  memcpy(u->postBuffer, "\0\1\2\3", 4);
  u->postLength = 4;
  Url_FileData *second = (Url_FileData *)Pal_Mem_calloc(1, sizeof(Url_FileData));
  second->name = ustrdupchar("two.txt");
  second->offset = 9;
  Url_FileData *first = (Url_FileData *)Pal_Mem_calloc(1, sizeof(Url_FileData));
  first->name = ustrdupchar("one");
  first->offset = 1;
  first->next = second;
  u->fileData = first;

  Url *copy = Url_copy(u);
  EXPECT_TRUE(copy->flags & Url_Flag_Post);
  EXPECT_EQ(copy->identifier, (void *)0x99);

  Url *p = Url_copyPacked(u);
  unsigned char *block = (unsigned char *)Pal_Mem_malloc(Url_getPackedSize(u) + 8);
  memset(block, 0x5A, Url_getPackedSize(u) + 8);
  Url_pack(block, u);
  for (size_t i = 0; i < 8; i++) EXPECT_EQ(block[Url_getPackedSize(u) + i], 0x5A);
  Pal_Mem_free(block);

  Url *back = Url_copy(p);
  EXPECT_FALSE(back->flags & Url_Flag_Post); // the method is not kept
  EXPECT_EQ(Url_getCacheRule(back), 3);
  EXPECT_EQ(back->identifier, nullptr);
  EXPECT_STREQ(back->referer, "http://ref/");
  EXPECT_STREQ(back->header, "A: b");
  ASSERT_EQ(back->postLength, 4u);
  EXPECT_EQ(memcmp(back->postBuffer, "\0\1\2\3", 4), 0);
  ASSERT_NE(back->fileData, nullptr);
  EXPECT_EQ(Utf8Of(back->fileData->name), "one");
  EXPECT_EQ(back->fileData->offset, 1);
  ASSERT_NE(back->fileData->next, nullptr);
  EXPECT_EQ(Utf8Of(back->fileData->next->name), "two.txt");
  EXPECT_EQ(back->fileData->next->offset, 9);
  EXPECT_EQ(back->fileData->next->next, nullptr);
  for (Url *x : {u, copy, p, back}) Url_destroy(x);

  // A header without a body and a body without a header.
  Url *h = UrlOf("http://h/");
  h->header = Ustring_strdup("H: 1");
  Url *ph = Url_copyPacked(h);
  Url *bh = Url_copy(ph);
  EXPECT_STREQ(bh->header, "H: 1");
  EXPECT_EQ(bh->postBuffer, nullptr);
  for (Url *x : {h, ph, bh}) Url_destroy(x);
}

TEST(UrlPacked, PathOperationsRefuseThePackedForm) {
  Url *u = UrlOf("file:///a.doc");
  Url *p = Url_copyPacked(u);
  EXPECT_EQ(Url_setPathExtension(p, "x"), 8);
  EXPECT_FALSE(Url_pathHasExtension(p, ".doc"));
  EXPECT_EQ(Url_alterSegment(p, Url_Path, U16("/b")), 0);
  uint16_t *text;
  ASSERT_EQ(Url_extractSegment(p, Url_Path, &text), 1);
  EXPECT_EQ(Utf8Take(text), "/a.doc");
  Url_destroy(p);
  Url_destroy(u);
}

} // namespace
