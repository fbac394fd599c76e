// Path strings for the explorer: components, walking up, joining,
// comparisons, percent coding, addresses, names and sizes, as tables.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

std::string part(const char *p, size_t n) { return p == nullptr ? "(null)" : std::string(p, n); }

std::string take(char *s) {
  std::string r = s == nullptr ? "(null)" : s;
  Pal_Mem_free(s);
  return r;
}

TEST(FilePath, Components) {
  const struct {
    const char *path, *extension, *name, *last, *parent, *enumeration;
  } cases[] = {
      {"/a/b/file.txt", ".txt", "file.txt", "file.txt", "b", "/"},
      {"a\\b\\c.tar.gz", ".gz", "c.tar.gz", "c.tar.gz", "b", "a\\"},
      {"dir.d/name", "(null)", "name", "name", "dir.d", "dir.d/"},
      {".profile", ".profile", ".profile", ".profile", "(null)", ".profile"},
      {"/a/b/", "(null)", "(null)", "b", "a", "/"},
      {"/", "(null)", "(null)", "(null)", "(null)", "/"},
      {"a//b", "(null)", "b", "b", "(null)", "a//"},
      {"http://h/x?id=7", "(null)", "7", "x?id=7", "h", "http://"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    size_t n = 0;
    const char *p = FilePath_getExtension(c.path, &n);
    EXPECT_EQ(part(p, n), c.extension);
    p = FilePath_getName(c.path, &n);
    EXPECT_EQ(part(p, n), c.name);
    p = FilePath_getDirectory(c.path, 0, &n);
    EXPECT_EQ(part(p, n), c.last);
    p = FilePath_getDirectory(c.path, 1, &n);
    EXPECT_EQ(part(p, n), c.parent);
    p = FilePath_getEnumeration(c.path, &n);
    EXPECT_EQ(part(p, n), c.enumeration);
  }
  EXPECT_EQ(FilePath_getEnumeration("", nullptr), nullptr);
}

TEST(FilePath, PathPartOfUrls) {
  const struct {
    const char *text, *path;
    size_t length;
  } cases[] = {
      {"http://host/a/b", "/a/b", 4}, {"file:///c/d", "/c/d", 4},  {"file:/x", "/x", 2},
      {"noslash", "noslash", 0},      {"http://host", "http://host", 0}, {"/C:/dir", "C:/dir", 6},
      {"file://h/C:/x", "C:/x", 4},   {"/plain/path", "/plain/path", 11},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    size_t n = 99;
    EXPECT_STREQ(FilePath_getPath(c.text, &n), c.path);
    EXPECT_EQ(n, c.length);
  }
  EXPECT_STREQ(FilePath_getPath(nullptr, nullptr), "/");
}

TEST(FilePath, UpDirectory) {
  const char *url = "http://host/a/b/c";
  const struct {
    const char *text;
    int levels;
    long offset; // -1: null
  } cases[] = {
      {url, 1, 16}, {url, 2, 14}, {url, 3, 12}, {url, 4, -1}, {url, 0, 17},
      {"a/b/c/", 1, 4}, {"a/b/c/", 3, 0}, {"a/b/c/", 4, -1}, {"/a/b", 2, 1}, {"/a/b", 3, -1},
      {"http://host", 1, -1}, {"/", 1, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.levels));
    size_t offset = 0;
    const char *p = FilePath_upDirectory(c.text, c.levels, &offset);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr);
    } else {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ((long)(p - c.text), c.offset);
      EXPECT_EQ((long)offset, c.offset);
    }
  }
}

TEST(FilePath, SlashesAndJoining) {
  const struct {
    const char *in, *added, *removed;
  } cases[] = {{"a/b", "a/b/", "a/b"}, {"a/b///", "a/b/", "a/b"}, {"", "/", ""}, {"///", "/", "/"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    char buffer[16];
    strcpy(buffer, c.in);
    char *end = FilePath_terminalSlash(buffer, 1);
    EXPECT_STREQ(buffer, c.added);
    EXPECT_EQ(*end, 0);
    strcpy(buffer, c.in);
    FilePath_terminalSlash(buffer, 0);
    EXPECT_STREQ(buffer, c.removed);
  }
  char path[] = "\\a\\b/c\\";
  FilePath_normaliseSlash(path);
  EXPECT_STREQ(path, "\\a/b/c/");
  EXPECT_EQ(take(FilePath_concat("a", "b", "/c", "", "//d", nullptr)), "a/b/c/d");
  EXPECT_EQ(take(FilePath_concat("a/", "b", nullptr)), "a/b");
  EXPECT_EQ(take(FilePath_concat("", "b", nullptr)), "/b"); // an empty start does not end with "/"
  EXPECT_EQ(take(FilePath_concat(nullptr, "b", nullptr)), "(null)");
}

TEST(FilePath, Comparisons) {
  EXPECT_TRUE(FilePath_compare("a/b", "file://localhost/a/b/"));
  EXPECT_TRUE(FilePath_compare("a/b/", "a/b"));
  EXPECT_TRUE(FilePath_compare(nullptr, nullptr));
  EXPECT_FALSE(FilePath_compare("a/b", nullptr));
  EXPECT_FALSE(FilePath_compare("a/b", "a/c"));
  const char *rest = nullptr;
  EXPECT_TRUE(FilePath_isParent("/a/bc", "/a/b", &rest));
  EXPECT_STREQ(rest, "c");
  EXPECT_TRUE(FilePath_isParent("file://localhost/x/y", "x/", &rest));
  EXPECT_STREQ(rest, "/y");
  EXPECT_FALSE(FilePath_isParent("/a", "/a/b", &rest));
  EXPECT_FALSE(FilePath_isParent("", "/a", &rest));
}

// Names escape only what would make them more than a name; addresses
// lose their user information and nothing else.
TEST(FilePath, NamesAndAddressesForShowing) {
  const struct {
    const char *in, *name, *address;
  } cases[] = {
      {"%2e%2e%2fvictim.docx", "%252e%252e%252fvictim.docx", "%2e%2e%2fvictim.docx"},
      {"a#b?c d.txt", "a%23b%3Fc d.txt", "a#b?c d.txt"},
      {"http://user:secret@host:8080/a@b?q=x@y", nullptr, "http://host:8080/a@b?q=x@y"},
      {"https://a@b@host/p", nullptr, "https://host/p"},
      {"ftp://token@host", nullptr, "ftp://host"},
      {"file://localhost/home/x@y.pdf", nullptr, "file://localhost/home/x@y.pdf"},
      {"mailto:user@host", nullptr, "mailto:user@host"},
      // A password holding "/", "?" or "#" is no host and port.
      {"http://alice:pa/ss@host/doc.pdf", nullptr, "http://host/doc.pdf"},
      {"http://alice:pa?ss@host:81/doc.pdf", nullptr, "http://host:81/doc.pdf"},
      {"https://alice:p#a/s@s@host/doc.pdf", nullptr, "https://host/doc.pdf"},
      {"http://host:8080/a@b", nullptr, "http://host:8080/a@b"},
      {"http://[::1]:8080/a@b", nullptr, "http://[::1]:8080/a@b"},
      {"http://alice:pa/ss", nullptr, "http://alice:pa/ss"},
  };
  for (const auto &c : cases) {
    if (c.name != nullptr) EXPECT_EQ(take(FilePath_escapeName(c.in)), c.name) << c.in;
    EXPECT_EQ(take(FilePath_withoutUserInfo(c.in)), c.address) << c.in;
  }
}

TEST(FilePath, PercentCoding) {
  EXPECT_EQ(take(FilePath_percentEncode("http://x/a b&c_d.e-f", 7)), "http://x/a%20b%26c_d.e-f");
  EXPECT_EQ(take(FilePath_percentEncode("\xe9", 0)), "%E9");
  EXPECT_EQ(take(FilePath_percentUnencode("a%20b%2fc%zz%4")), "a b/c%zz%4");
  const uint16_t wide[] = {'%', 'C', '3', '%', 'A', '9', 'x', 0};
  uint16_t *out = FilePath_percentUnencodeUnicode(wide, nullptr);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out[0], 0xE9);
  EXPECT_EQ(out[1], 'x');
  EXPECT_EQ(out[2], 0);
  Pal_Mem_free(out);
}

TEST(FilePath, NamesAndAddresses) {
  const struct {
    const char *name;
    int valid;
  } names[] = {{"report.doc", 1}, {".hidden", 0}, {" lead", 0}, {"a:b", 0}, {"a\"b", 0}, {"", 0}, {"x y.", 1},
               {"q?", 0},         {"a#b", 0},     {"in.side", 1}};
  for (const auto &n : names) EXPECT_EQ(FilePath_isFilenameValid(n.name), n.valid) << n.name;
  EXPECT_TRUE(FilePath_isHttp("https://x"));
  EXPECT_FALSE(FilePath_isHttp("HTTP://x"));
  EXPECT_FALSE(FilePath_isHttp("file://x"));
  int flag = -1;
  EXPECT_TRUE(FilePath_isDropbox("dropbox://api-content.dropbox.com/0/files/a", &flag));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(FilePath_isDropbox("dropbox://api.dropbox.com/1/metadata", &flag));
  EXPECT_EQ(flag, 1);
  EXPECT_FALSE(FilePath_isDropbox("http://api.dropbox.com/1/", &flag));
  EXPECT_TRUE(FilePath_isBoxdotnet("boxdotnet://www.box.net/f", &flag));
  EXPECT_TRUE(FilePath_isGoogledocs("https://docs.google.com/document/d/1", &flag));
  EXPECT_EQ(flag, 1);
  EXPECT_TRUE(FilePath_isGoogledocs("https://docs.google.com/feeds/download/Export?id=1", &flag));
  EXPECT_EQ(flag, 0);
  EXPECT_TRUE(FilePath_isGoogledocs("https://doc-04.googleusercontent.com/x", &flag));
  EXPECT_FALSE(FilePath_isGoogledocs("https://example.com/docs.google.com", &flag));
  EXPECT_EQ(take(FilePath_googleDocsStandardPath("https://docs.google.com/feeds/download", "document", "My doc",
                                                 "r1")),
            "https://docs.google.com/feeds/download?exportFormat=doc&export=doc&resourceId=r1&name=My%20doc");
  EXPECT_EQ(take(FilePath_googleDocsStandardPath("https://spreadsheets.google.com/dl?k=1", "spreadsheet", "s", "r")),
            "https://spreadsheets.google.com/dl?k=1&exportFormat=xls&resourceId=r&name=s");
  EXPECT_EQ(take(FilePath_googleDocsStandardPath("http://docs.google.com/x", "pdf", "s", "r")), "(null)");
  EXPECT_EQ(FilePath_fileColourCode(57), 0xB4B4B4u);
  EXPECT_EQ(FilePath_fileColourCode(2), 0xB4B4B4u);
  EXPECT_EQ(FilePath_fileColourCode(24), 0xE12F00u);
  EXPECT_EQ(FilePath_fileColourCode(47), 0xE28700u);
}

TEST(FilePath, FileSizes) {
  const struct {
    uint64_t bytes;
    const char *text;
  } cases[] = {{1023, "1023 B"},         {1024, "1.0 KB"},           {1536, "1.5 KB"},
               {0x100000, "1.00 MB"},    {0x3FFFFFFF, "1024.00 MB"}, {0x40000000, "1.00 GB"},
               {0x180000000ull, "6.00 GB"}};
  for (const auto &c : cases) {
    char buffer[32];
    FilePath_formatFileSize64(buffer, sizeof buffer, c.bytes);
    EXPECT_STREQ(buffer, c.text) << c.bytes;
    if (c.bytes <= 0xFFFFFFFFu) {
      FilePath_formatFileSize(buffer, sizeof buffer, (uint32_t)c.bytes);
      EXPECT_STREQ(buffer, c.text) << c.bytes;
    }
  }
}

TEST(FilePath, FileTypesCategoriesAndSortKeys) {
  const struct {
    const char *name;
    uint32_t type, category, sortKey;
  } cases[] = {
      {"show.PPSX", 47, 0x800000, 0x900},   {"report.pdf", 24, 0x1000000, 0x100},
      {"a/b/photo.png", 25, 0x10000, 0xF00}, {"plain", 57, 0, 0x7FFFFFFF},
      {"x.unknownext", 57, 0, 0x7FFFFFFF},
  };
  for (const auto &c : cases) {
    uint32_t category = 1, sortKey = 1;
    EXPECT_EQ(FilePath_fileType(c.name, &category, &sortKey), c.type) << c.name;
    EXPECT_EQ(category, c.category) << c.name;
    EXPECT_EQ(sortKey, c.sortKey) << c.name;
  }
  EXPECT_EQ(FilePath_fileType(nullptr, nullptr, nullptr), 57u);
}

} // namespace
