// The Url object: parsing, formatting, segments and path operations.
#include <gtest/gtest.h>

#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/str_format.h"

namespace {

// Exercises the Url object end to end: tables of addresses are parsed, inspected field by field
// and formatted, and further cases cover typed input, segment edits, path operations and archive
// reference counts. The tables hold plain UTF-8 strings; U16 widens them for the calls, and Utf8Of
// or Utf8Take turns results back, with Utf8Take also freeing the engine's string. A present but
// empty field reads back as "", which keeps it apart from an absent one. Tests that touch
// process-wide state, the debug capture and the "%U" handler, undo it before they end.
struct ParseCase {
  const char *text;
  int scheme;
  const char *schemeText, *authority, *path, *query, *fragment;
  const char *formatted; // null: the text itself
};

// Segments read back as "(null)" when absent.
const ParseCase kParse[] = {
    {"file:///tmp/x?y#z", 3, "(null)", "", "/tmp/x", "y", "z", nullptr},
    {"FILE:///Dir/A", 3, "(null)", "", "/Dir/A", "(null)", "(null)", "file:///Dir/A"},
    {"http://Host:80/a/b?q=1&r#frag", 5, "(null)", "Host:80", "/a/b", "q=1&r", "frag", nullptr},
    {"https://h", 6, "(null)", "h", "", "(null)", "(null)", nullptr},
    {"http://h?", 5, "(null)", "h", "", "", "(null)", nullptr},
    {"tel:555?x=y", 13, "(null)", "(null)", "555?x=y", "(null)", "(null)", nullptr},
    {"mailto:a@b.c#x", 10, "(null)", "(null)", "a@b.c#x", "(null)", "(null)", nullptr},
    {"abc:def", 21, "abc", "(null)", "def", "(null)", "(null)", nullptr},
    {"AbC://h/p", 21, "AbC", "(null)", "//h/p", "(null)", "(null)", nullptr},
    {":x", 21, "", "(null)", "x", "(null)", "(null)", nullptr},
    {"a/b:c", 0, "(null)", "(null)", "a/b:c", "(null)", "(null)", nullptr},
    {"a b:c", 0, "(null)", "(null)", "a b:c", "(null)", "(null)", nullptr},
    {"x=y:z", 0, "(null)", "(null)", "x=y:z", "(null)", "(null)", nullptr},
    {"//g/p?q#f", 0, "(null)", "g", "/p", "q", "f", nullptr},
    {"?q", 0, "(null)", "(null)", "", "q", "(null)", nullptr},
    {"#f", 0, "(null)", "(null)", "", "(null)", "f", nullptr},
    {"", 0, "(null)", "(null)", "", "(null)", "(null)", nullptr},
    {"pack://h/a%20b", 16, "(null)", "h", "/a%20b", "(null)", "(null)", nullptr},
    {"res://x/\xe6\x97\xa5\xe6\x9c\xac.txt", 15, "(null)", "x", "/\xe6\x97\xa5\xe6\x9c\xac.txt", "(null)", "(null)",
     nullptr},
    {"C:\\docs\\a.doc", 3, "(null)", "root", "/C:\\docs\\a.doc", "(null)", "(null)", "file://root/C:\\docs\\a.doc"},
    {"file://D:/x?y", 3, "(null)", "root", "/D:/x?y", "(null)", "(null)", "file://root/D:/x?y"},
};

TEST(UrlParse, TableOfAddressesParsesAndFormatsBack) {
  for (const ParseCase &c : kParse) {
    SCOPED_TRACE(c.text);
    Url *url = UrlOf(c.text);
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(Url_getScheme(url), c.scheme);
    EXPECT_EQ(Utf8Of(url->scheme), c.schemeText);
    EXPECT_EQ(Utf8Of(url->authority), c.authority);
    EXPECT_EQ(Utf8Of(url->path), c.path);
    EXPECT_EQ(Utf8Of(url->query), c.query);
    EXPECT_EQ(Utf8Of(url->fragment), c.fragment);
    EXPECT_EQ(UrlText(url), c.formatted != nullptr ? c.formatted : c.text);
    // Parsing the formatted text again gives an equal Url (drive paths
    // are a one-way shortcut).
    if (c.scheme == 3 && Utf8Of(url->authority) == "root") {
      Url_destroy(url);
      continue;
    }
    Url *again = UrlOf(UrlText(url).c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Url_cmp(url, again, Url_All), 0);
    // Urls that compare equal must also agree on the key, or a lookup by key would miss one of
    // them.
    EXPECT_EQ(url->hashKey, again->hashKey);
    Url_destroy(again);
    Url_destroy(url);
  }
}

// Appends, so text from several calls adds up; data is the std::string handed to
// Pal_Debug_setCapture.
void capture(const char *text, void *data) { *(std::string *)data += text; }

TEST(UrlParse, DrivePathsWarnUnlessLenient) {
  std::string printed;
  Pal_Debug_setCapture(capture, &printed);
  Url *strict = UrlOf("C:\\docs\\a.doc");
  EXPECT_NE(printed.find("did you mean to use Url_fromFilename?"), std::string::npos);
  // Emptied so that the check further down sees just what the next two calls print.
  printed.clear();
  Url *typed = Url_createFromUserInput(U16("C:\\docs\\a.doc"));
  Url *withScheme = UrlOf("file://C:/docs");
  // The capture holds the address of a local string, so it is removed before that string goes
  // away.
  Pal_Debug_setCapture(nullptr, nullptr);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(UrlText(strict), UrlText(typed));
  EXPECT_EQ(UrlText(withScheme), "file://root/C:/docs");
  for (Url *u : {strict, typed, withScheme}) Url_destroy(u);
}

// Two engines of one process both start with "%U", and the one that stops
// first leaves it to the other.
TEST(UrlParse, PrintsThroughTheFormatterForEveryEngine) {
  // Registration is counted: two starts need two stops before "%U" loses its meaning.
  ASSERT_EQ(Url_initialise(), 0);
  ASSERT_EQ(Url_initialise(), 0); // a second engine starts
  Url *u = Url_createFromUtf8("http://h/caf\xc3\xa9\xe6\x97\xa5");
  char buf[64];
  usnprintfchar(buf, sizeof buf, "<%U>", u);
  // The output is Latin-1: U+00E9 becomes the single byte E9, while U+65E5 has no Latin-1 form and
  // turns into "?".
  EXPECT_STREQ(buf, "<http://h/caf\xe9?>");
  Url_finalise(); // the first engine stops
  usnprintfchar(buf, sizeof buf, "<%U>", u);
  EXPECT_STREQ(buf, "<http://h/caf\xe9?>");
  Url_finalise();
  usnprintfchar(buf, sizeof buf, "<%U>", u);
  // After the second stop no handler is left, and the formatter copies "%U" through as it stands.
  EXPECT_STREQ(buf, "<%U>");
  Url_destroy(u);
}

// Raw parsing skips the opaque branch, so the text splits at the "?", whereas Url_create keeps
// "555?x=y" whole as the path. The private flag comes from the creating function, not from the
// text.
TEST(UrlParse, RawParsingTreatsEverySchemeAsHierarchicalAndIsPrivate) {
  Url *url = Url_createPrivateRaw(U16("tel:555?x=y"));
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(Utf8Of(url->path), "555");
  EXPECT_EQ(Utf8Of(url->query), "x=y");
  EXPECT_TRUE(Url_isPrivate(url));
  Url_destroy(url);

  Url *plain = UrlOf("http://h/");
  EXPECT_FALSE(Url_isPrivate(plain));
  Url_destroy(plain);
}

TEST(UrlParse, NullTextAndUtf8) {
  Url *empty = Url_create(nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(Url_getScheme(empty), 0);
  EXPECT_EQ(Utf8Of(empty->path), "");
  EXPECT_EQ(Url_getSegmentsPresent(empty), 0);
  Url_destroy(empty);

  Url *u = Url_createFromUtf8("file://localhost/caf\xc3\xa9");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->path[4], 0xE9);
  char *back = Url_toUtf8String(u, Url_All);
  EXPECT_STREQ(back, "file://localhost/caf\xc3\xa9");
  Pal_Mem_free(back);
  char *latin = Url_formatHandler(u);
  EXPECT_STREQ(latin, "file://localhost/caf\xe9");
  Pal_Mem_free(latin);
  Url_destroy(u);
  EXPECT_EQ(Url_formatHandler(nullptr), nullptr);
}

struct UserInputCase {
  const char *typed;
  const char *result; // whole address, null when parsing fails
};

// "host:8080/x" first parses as an unknown scheme "host" with path "8080/x" and is then put back
// together as an authority. "ftpsite" gets "ftp" because the host begins with those letters. The
// accented letters vanish because units outside ASCII are dropped, not escaped, and "/local/path"
// stays without a scheme because it names no host.
const UserInputCase kUserInput[] = {
    {"host/a b", "http://host/a%20b"},
    {"ftpsite", "ftp://ftpsite/"},
    {"host:8080/x", "http://host:8080/x"},
    {"host:8080", "http://host:8080/"},
    {"www.example.com", "http://www.example.com/"},
    {"http://h/a\"b<c>", "http://h/a%22b%3Cc%3E"},
    {"http://h/%41%4g", "http://h/%41%254g"},
    {"http://h/caf\xc3\xa9?q=\xc3\xa9x", "http://h/caf?q=x"},
    {"mailto:someone@example.com", "mailto:someone@example.com"},
    {"about:blank", "about:blank"},
    {"file:///a b", "file:///a b"},
    {"\\\\server\\share\\f", "http://server/share/f"},
    {"/local/path", "/local/path"},
};

TEST(UrlParse, TypedAddresses) {
  for (const UserInputCase &c : kUserInput) {
    SCOPED_TRACE(c.typed);
    Url *url = Url_createFromUserInput(U16(c.typed));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(UrlText(url), c.result);
    Url_destroy(url);
  }
}

// A valid escape passes through, so "%41" is not encoded twice, while a "%" without two hex digits
// after it is escaped itself.
TEST(UrlParse, PercentEncoding) {
  struct {
    const char *in, *out;
  } cases[] = {{"%41", "%41"}, {"%4g", "%254g"}, {"a b\"<>{}|~^[]", "a%20b%22%3C%3E%7B%7D%7C%7E%5E%5B%5D"},
               {"x\xc3\xa9y\t", "xy"}, {"%", "%25"}, {"", ""}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.in);
    uint16_t *out;
    ASSERT_EQ(Url_percentEncode(U16(c.in), &out), 0);
    EXPECT_EQ(Utf8Take(out), c.out);
  }
}

// Decoding turns "%2F" into a plain slash, which can then no longer be told from a separator; the
// pack path keeps its escapes.
TEST(UrlSegments, ExtractDecodesOnlyFilePaths) {
  Url *f = UrlOf("file:///a%20b%2Fc");
  Url *p = UrlOf("pack://h/a%20b");
  uint16_t *text;
  ASSERT_EQ(Url_extractSegment(f, Url_Path, &text), 1);
  EXPECT_EQ(Utf8Take(text), "/a b/c");
  ASSERT_EQ(Url_extractSegment(p, Url_Path, &text), 1);
  EXPECT_EQ(Utf8Take(text), "/a%20b");
  ASSERT_EQ(Url_extractSegment(p, Url_Scheme, &text), 1);
  EXPECT_EQ(Utf8Take(text), "pack");
  ASSERT_EQ(Url_extractSegment(p, Url_Query, &text), 1);
  // An absent segment is a success with null text. The result 0 is for failures, such as the
  // selector 3 below, which names no single segment.
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Url_extractSegment(p, 3, &text), 0);
  char *s8;
  ASSERT_EQ(Url_extractSegmentStr(p, Url_Authority, &s8), 1);
  EXPECT_STREQ(s8, "h");
  Pal_Mem_free(s8);
  Url_destroy(f);
  Url_destroy(p);
}

// One Url goes through a chain of edits, so each step starts from the state that the one before it
// left.
TEST(UrlSegments, PresenceAlterAndScheme) {
  Url *u = UrlOf("http://h/p?q#f");
  // 31 is five bits: scheme, authority, path, query and fragment. The body bit is missing because
  // nothing is posted.
  EXPECT_EQ(Url_getSegmentsPresent(u), 31);
  uint32_t before = u->hashKey;
  ASSERT_EQ(Url_alterSegment(u, Url_Path, U16("/other")), 1);
  EXPECT_NE(u->hashKey, before);
  ASSERT_EQ(Url_alterSegment(u, Url_Query, nullptr), 1);
  EXPECT_EQ(Url_alterSegment(u, Url_Path, nullptr), 0);
  ASSERT_EQ(Url_alterSegment(u, Url_Scheme, U16("HTTPS")), 1);
  EXPECT_EQ(Url_getScheme(u), Url_SchemeHttps);
  // A known scheme is held as a number alone, so "HTTPS" leaves no text behind. An unknown one
  // keeps its text and its letter case, as "Zed" shows next.
  EXPECT_EQ(u->scheme, nullptr);
  ASSERT_EQ(Url_alterSegment(u, Url_Scheme, U16("Zed")), 1);
  EXPECT_EQ(UrlText(u), "Zed://h/other#f");
  // 21 stands for an unknown scheme, whose text this call cannot supply, and 0 for no scheme; both
  // lie outside the accepted 1 to 20.
  EXPECT_EQ(Url_setScheme(u, 21), 16);
  EXPECT_EQ(Url_setScheme(u, 0), 16);
  ASSERT_EQ(Url_setScheme(u, Url_SchemeFile), 0);
  EXPECT_EQ(UrlText(u), "file://h/other#f");
  Url_destroy(u);

  Url *e = UrlOf("http:///x");
  EXPECT_EQ(Url_getSegmentsPresent(e), Url_Scheme | Url_Path); // empty authority only counts for file
  Url_destroy(e);
  Url *f = UrlOf("file:///x");
  EXPECT_EQ(Url_getSegmentsPresent(f), Url_Scheme | Url_Authority | Url_Path);
  Url_destroy(f);
}

TEST(UrlSegments, CopyLocationKeepsTheRequest) {
  Url *dst = UrlOf("http://a/x?y");
  // Allocated, because the Url owns its header and frees it when its elements are cleared.
  dst->header = Ustring_strdup("H: 1");
  Url *src = UrlOf("zed:opaque#frag");
  Url *packed = Url_copyPacked(src);
  ASSERT_EQ(Url_copyLocationFromUrl(dst, packed), 0);
  EXPECT_EQ(UrlText(dst), "zed:opaque#frag");
  EXPECT_STREQ(dst->header, "H: 1");
  // The keys agree although dst carries a header and src has none, so the header takes no part in
  // the hash.
  EXPECT_EQ(dst->hashKey, src->hashKey);
  EXPECT_EQ(Url_copyLocationFromUrl(dst, nullptr), 0);
  Url_clearElements(dst);
  // Clearing leaves even the path null, a state that parsing does not produce; Url_destroy still
  // accepts the record.
  EXPECT_EQ(dst->path, nullptr);
  EXPECT_EQ(dst->header, nullptr);
  for (Url *u : {dst, src, packed}) Url_destroy(u);
}

// Port 0 in a good row means that none was given, so "host:" passes while an explicit "host:0"
// fails. In the failing rows the three texts stay null and the port stays 0.
TEST(UrlSegments, Authority) {
  struct {
    const char *authority;
    int result;
    const char *user, *password, *host;
    int port;
  } cases[] = {
      {"u:pw@host:8080", 0, "u", "pw", "host", 8080},
      {"host", 0, "(null)", "(null)", "host", 0},
      {"host:", 0, "(null)", "(null)", "host", 0},
      {"@host", 0, "", "(null)", "host", 0},
      {"host:99999", 1280, "(null)", "(null)", "(null)", 0},
      {"host:0", 1280, "(null)", "(null)", "(null)", 0},
      {"host:8a", 1280, "(null)", "(null)", "(null)", 0},
      // A bracketed IP literal is the host, its colons with it.
      {"[::1]:8080", 0, "(null)", "(null)", "[::1]", 8080},
      {"u@[fe80::1%25eth0]", 0, "u", "(null)", "[fe80::1%25eth0]", 0},
      {"[::1]", 0, "(null)", "(null)", "[::1]", 0},
      {"[::1", 1280, "(null)", "(null)", "(null)", 0},
      {"[::1]x", 1280, "(null)", "(null)", "(null)", 0},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.authority);
    Url *u = UrlOf((std::string("http://") + c.authority + "/").c_str());
    uint16_t *user, *password, *host, port;
    EXPECT_EQ(Url_splitAuthority(u, &user, &password, &host, &port), c.result);
    EXPECT_EQ(Utf8Take(user), c.user);
    EXPECT_EQ(Utf8Take(password), c.password);
    EXPECT_EQ(Utf8Take(host), c.host);
    EXPECT_EQ(port, c.port);
    Url_destroy(u);
  }
  Url *u = UrlOf("http://u@h:1/x");
  ASSERT_EQ(Url_alterAuthority(u, nullptr, U16("pw"), U16("other"), nullptr), 0);
  EXPECT_EQ(UrlText(u), "http://u:pw@other:1/x");
  Url_destroy(u);
  // The brackets are part of the host, so a rebuild that changes just the user must carry them
  // along.
  u = UrlOf("http://[::1]:9/x");
  ASSERT_EQ(Url_alterAuthority(u, U16("u"), nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(UrlText(u), "http://u@[::1]:9/x");
  Url_destroy(u);
  Url *none = UrlOf("mailto:x");
  // The port starts at 7 so that the check below proves the call resets it even when there is no
  // authority.
  uint16_t *host = nullptr, port = 7;
  EXPECT_EQ(Url_splitAuthority(none, nullptr, nullptr, &host, &port), 0);
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(port, 0);
  Url_destroy(none);
}

TEST(UrlPath, ExtensionsAndNames) {
  Url *u = UrlOf("file:///d/f.tar.gz");
  EXPECT_TRUE(Url_pathHasExtension(u, ".gz"));
  EXPECT_FALSE(Url_pathHasExtension(u, ".tar"));
  EXPECT_TRUE(Url_pathContainsExtension(u, ".tar"));
  uint16_t *text;
  ASSERT_EQ(Url_getPathBasename(u, &text), 0);
  EXPECT_EQ(Utf8Take(text), "f.tar");
  ASSERT_EQ(Url_getPathExtension(u, &text), 0);
  EXPECT_EQ(Utf8Take(text), "gz");
  Url_destroy(u);

  Url *d = UrlOf("file:///a.doc");
  // The extension is rewritten in place, so four letters do not fit where three stood; 9 is
  // Url_Err_ExtensionTooLong.
  EXPECT_EQ(Url_setPathExtension(d, "docx"), 9);
  EXPECT_EQ(Url_setPathExtension(d, "txt"), 0);
  EXPECT_EQ(UrlText(d), "file:///a.txt");
  Url_destroy(d);

  Url *dir = UrlOf("file:///d/");
  ASSERT_EQ(Url_getPathBasename(dir, &text), 0);
  EXPECT_EQ(Utf8Take(text), "");
  // With no dot in the path there is nothing to replace, and the call adds no extension of its
  // own.
  EXPECT_EQ(Url_setPathExtension(dir, "x"), 16);
  Url_destroy(dir);

  Url *h = UrlOf("http://h");
  ASSERT_EQ(Url_ensureTrailingSlash(h), 0);
  ASSERT_EQ(Url_ensureTrailingSlash(h), 0);
  EXPECT_EQ(UrlText(h), "http://h/");
  Url_destroy(h);
}

// The path test is a plain prefix match, so "/a/bc" counts as within "/a/b". The "H" in the base
// shows that the letter case of the host does not matter.
TEST(UrlPath, WithinHierarchy) {
  Url *base = UrlOf("http://H/a/b");
  Url *inside = UrlOf("http://h/a/b/c");
  Url *sibling = UrlOf("http://h/a/bc");
  Url *other = UrlOf("http://h/a/x");
  Url *otherHost = UrlOf("http://g/a/b/c");
  EXPECT_TRUE(Url_isWithinHierarchy(base, inside));
  EXPECT_TRUE(Url_isWithinHierarchy(base, sibling));
  EXPECT_FALSE(Url_isWithinHierarchy(base, other));
  EXPECT_FALSE(Url_isWithinHierarchy(base, otherHost));
  for (Url *u : {base, inside, sibling, other, otherHost}) Url_destroy(u);
}

// Counts references instead of freeing anything. info must stay the first member, because the
// callbacks receive its address and cast it back to the whole object.
struct FakeArchive {
  Url_ArchiveInfo info;
  int refs;
};

void addRef(Url_ArchiveInfo *i) { reinterpret_cast<FakeArchive *>(i)->refs++; }
void release(Url_ArchiveInfo *i) { reinterpret_cast<FakeArchive *>(i)->refs--; }

TEST(UrlLifecycle, ArchiveInformationIsCounted) {
  FakeArchive a = {{addRef, release, 3}, 0};
  Url *u = UrlOf("file:///x.mcf/member");
  Url_setArchiveInfo(u, &a.info);
  // Setting the pointer that is already held changes nothing, hence a count of 1 and not 2.
  Url_setArchiveInfo(u, &a.info);
  EXPECT_EQ(a.refs, 1);
  Url *c = Url_copy(u);
  EXPECT_EQ(a.refs, 2);
  Url *p = Url_copyPacked(u);
  EXPECT_EQ(a.refs, 3);
  Url_ArchiveInfo *got;
  // Reads the pointer without taking a reference: the count is still 3 here and falls to 2 when p
  // is destroyed.
  Url_getArchiveInfo(p, &got);
  EXPECT_EQ(got, &a.info);
  Url_destroy(p);
  EXPECT_EQ(a.refs, 2);
  // The contents trade places without a call to addRef or release, so the two destroys below bring
  // the count from 2 to 0.
  Url_swap(u, c);
  Url_destroy(c);
  Url_destroy(u);
  EXPECT_EQ(a.refs, 0);
}

} // namespace
