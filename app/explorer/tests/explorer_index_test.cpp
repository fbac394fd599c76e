// The explorer's statements on the document index: listing texts, listings
// against SQLite's own ordering, awkward names, metadata, enumeration,
// seeding, damaged rows and allocation failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/explorer/tests/explorer_index_fixture.h"
#include "libraries/dataproviders/drivers/filesys_driver.h"
#include "ui/component/dataproviders/idataprovider.h"
#include "ui/ue2/base/ue2_dataprovider.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/component/ue2/ue2_mem.h"

namespace {

// Every expected statement starts with this text and is compared as a whole, so a change to the
// explorer's column list or its order has to be repeated here.
const char kSelect[] =
    "SELECT id,name,type,path,fileSize,modifiedTime,attrib,accessTime,ranking FROM knownFiles WHERE ";

// Takes ownership of the statement text and frees it. A refused statement comes back as "<null>",
// so refusals can be compared like any other text.
std::string text(VisualExplorer *x, const char *path, const char *filter, int order) {
  char *sql = VisualExplorer_statement(x, path, filter, order);
  std::string s = sql != nullptr ? sql : "<null>";
  Pal_Mem_free(sql);
  return s;
}

TEST(ExplorerStatement, WhereAndOrderTexts) {
  struct Case {
    const char *path;
    const char *filter;
    int recursive;
    uint32_t options;
    int order;
    const char *where;
  } cases[] = {
      {"file://localhost/F", "doc", 0, 0, 0, "path='file://localhost/F' AND (name GLOB '*.doc'  OR attrib&6)"},
      // One form of the folder whatever the caller wrote.
      {"/F/", "doc", 0, 0, 0, "path='file://localhost/F' AND (name GLOB '*.doc'  OR attrib&6)"},
      {"file:///F", nullptr, 0, 0, 0, "path='file://localhost/F'"},
      {"/John's", nullptr, 0, 0, 0, "path='file://localhost/John''s'"},
      {"/F", "doc,docx", 0, 0, 0,
       "path='file://localhost/F' AND ((name GLOB '*.doc' OR name GLOB '*.docx') OR attrib&6)"},
      {"/F", "abcdefgh,,x", 0, 0, 0,
       "path='file://localhost/F' AND ((name GLOB '*.abcde' OR name GLOB '*.x') OR attrib&6)"},
      {"/F", nullptr, 0, VisualExplorer_Option_FoldersOnly, 0, "path='file://localhost/F' AND (attrib&6)"},
      // Recursive listings: GLOB's own characters in the folder match themselves.
      {"/c[1]*?'", "doc", 1, 0, 0, "path GLOB 'file://localhost/c[[]1][*][?]''/*' AND name GLOB '*.doc' "},
      {"/F", nullptr, 1, 0, 0, "path GLOB 'file://localhost/F/*'"},
      {"/F", nullptr, 1, VisualExplorer_Option_FoldersOnly, 0, "path GLOB 'file://localhost/F/*' AND (attrib&6)"},
      // By last use: the folder's documents, not every document's.
      {"/F", "doc", 0, 0, 9, "editCount >= 0 AND path='file://localhost/F' AND (name GLOB '*.doc'  OR attrib&6)"},
      {"/F", nullptr, 0, 0, 42, "editCount >= 0 AND path='file://localhost/F'"},
  };
  // Only the text is built, so a zeroed record with no connection is enough. The filter
  // "abcdefgh,,x" shows two rules: an element is cut to five characters, giving '*.abcde', and an
  // empty element is skipped. Rows with attrib&6 pass any filter in a plain listing, but not in a
  // recursive one.
  for (const Case &c : cases) {
    VisualExplorer x = {};
    x.recursive = c.recursive;
    x.options = c.options;
    // An order outside the known range, 42, still gets the editCount condition of the last-use
    // listing but is sorted by name like order 0.
    std::string order = c.order == 9 ? "accessTime DESC, id DESC" : "(attrib&6) DESC, name COLLATE NOCASE";
    EXPECT_EQ(text(&x, c.path, c.filter, c.order), kSelect + std::string(c.where) + " ORDER BY " + order)
        << c.path << " " << (c.filter ? c.filter : "-");
  }
  VisualExplorer x = {};
  EXPECT_EQ(text(&x, "/F", nullptr, 5),
            kSelect + std::string("path='file://localhost/F' ORDER BY (attrib&6) DESC, modifiedTime DESC, name "
                                  "COLLATE NOCASE"));
  // A filter element of any other character is refused, not embedded.
  for (const char *bad : {"d'c", "doc' OR 1=1 --", "d*c", "d?", "\xc3\xa9", "doc x", "a.b"})
    EXPECT_EQ(text(&x, "/F", bad, 0), "<null>") << bad;
}

TEST(ExplorerStatement, QuotingAndFolderForm) {
  struct Case {
    const char *in;
    size_t length;
    int result;
    const char *out;
  } quotes[] = {{"a'b''", 5, 0, "a''b''''"}, {"", 0, 0, ""}, {"a\0b", 3, 8, nullptr}};
  // Every quote is doubled: "a'b''" has three, so five characters become eight. A zero byte inside
  // the given length is refused with 8 and leaves no output, which is why the length is passed
  // separately from the text.
  for (const Case &c : quotes) {
    char *out = nullptr;
    EXPECT_EQ(VisualExplorer_sqlQuote(c.in, c.length, &out), c.result);
    EXPECT_STREQ(out, c.out);
    Pal_Mem_free(out);
  }
  struct Form {
    const char *in;
    const char *out;
  } forms[] = {{"/a/b/", "file://localhost/a/b"},
               {"//a", "file://localhost/a"},
               {"file:///a", "file://localhost/a"},
               {"file://localhost/", "file://localhost/"},
               {"file://localhost/a//", "file://localhost/a"},
               {"file://templates/x/", "file://templates/x"}};
  for (const Form &f : forms) {
    char *out = VisualExplorer_folderPath(f.in);
    EXPECT_STREQ(out, f.out) << f.in;
    Pal_Mem_free(out);
  }
  char *escaped = nullptr;
  // The colon and the slashes stay, so the result is still a URL. Everything else that is special
  // is escaped byte by byte: the three bytes of the last character become %E6%97%A5.
  EXPECT_EQ(VisualExplorer_partialEscape(nullptr, "file://localhost/+%&= x'\xe6\x97\xa5", &escaped), nullptr);
  EXPECT_STREQ(escaped, "file://localhost/%2B%25%26%3D%20x%27%E6%97%A5");
  Pal_Mem_free(escaped);
}

class ExplorerIndexTest : public ExplorerIndexFixture {};

// Every order lists the folder's own rows as SQLite orders them; order 9
// its documents with a Document row, most recently accessed first.
TEST_F(ExplorerIndexTest, TwoFoldersListInEveryOrderAsSqliteOrdersThem) {
  const char *names[] = {"Memo.doc", "report.DOCX", "zeta.txt", "Alpha.pdf", "b.xls", "notes", "pics.zip", "c.png"};
  // Times on both sides of 2038 (2^31 s), all within 32 unsigned bits.
  const long long times[] = {3000000000LL, 1000000000LL, 2147483648LL, 2147483647LL,
                             4000000000LL, 1500000000LL, 2500000000LL, 1200000000LL};
  for (int i = 0; i < 8; i++) {
    write("two/a/" + std::string(names[i]), std::string((size_t)(i * 37 % 11 + 1), 'x'));
    file("two/a/" + std::string(names[i]), times[i]);
  }
  // A folder beside the eight files makes nine rows for the listings by name, size, time and
  // ranking.
  std::filesystem::create_directories(dir + "/two/a/Sub folder");
  file("two/b/other.doc", 1200000000);
  file("two/b/Memo.doc", 1300000000);
  // Both folders indexed; some documents have Document rows.
  run([&] {
    // Both folders are queried so that their rows are in the index before documents are added; the
    // rows of b are there to be wrongly listed if the folder condition fails.
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/two/b", nullptr, 0)));
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/two/a", nullptr, 0)));
    // Three of the four documents lie in folder a, so the listing by last use must hold exactly
    // three and leave out other.doc.
    for (const char *url : {"file://localhost/two/a/Memo.doc", "file://localhost/two/a/b.xls",
                            "file://localhost/two/b/other.doc", "file://localhost/two/a/zeta.txt"}) {
      VisualExplorerMetaData m = {};
      m.url = url;
      ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
      ASSERT_GT(m.fileId, 0);
    }
  });
  // Even ids get times that fall as the id grows, odd ids lower times that rise with it, so
  // neither id order nor its reverse can pass for the right one. Ids 2, 3 and 4 get 3999998000,
  // 2000000003 and 3999996000: most recent first that is 2, 4, 3.
  sqlite("UPDATE Document SET accessTime = 4000000000 - file_id * 1000 WHERE file_id % 2 = 0;");
  sqlite("UPDATE Document SET accessTime = 2000000000 + file_id WHERE file_id % 2 = 1;");
  // The position in this array is the order number passed to VisualExplorer_query, so entries must
  // not be moved.
  const char *orders[] = {"(attrib&6) DESC, name COLLATE NOCASE",
                          "(attrib&6) DESC, name COLLATE NOCASE DESC",
                          "(attrib&6) DESC, fileSize ASC, name COLLATE NOCASE",
                          "(attrib&6) DESC, fileSize DESC, name COLLATE NOCASE",
                          "(attrib&6) DESC, modifiedTime ASC, name COLLATE NOCASE",
                          "(attrib&6) DESC, modifiedTime DESC, name COLLATE NOCASE",
                          "(attrib&6) DESC, ranking ASC, name COLLATE NOCASE",
                          "(attrib&6) DESC, ranking DESC, name COLLATE NOCASE",
                          "accessTime ASC, File.id ASC",
                          "accessTime DESC, File.id DESC"};
  for (int order = 0; order <= 9; order++) {
    std::vector<std::string> got;
    run([&] {
      // The trailing slash is deliberate: the folder must be recognised as the one stored without
      // it.
      ASSERT_TRUE(ok(VisualExplorer_query(x, "file://localhost/two/a/", nullptr, order)));
      got = listed();
    });
    // Files without a Document row have a NULL editCount after the LEFT JOIN. NULL >= 0 is not
    // true, so this one condition drops them.
    std::string where = std::string(order == 9 ? "Document.editCount >= 0 AND " : "") +
                        "Directory.path = 'file://localhost/two/a'";
    std::vector<std::string> expected =
        sqlite("SELECT File.name FROM File JOIN Directory ON File.dir_id = Directory.dir_id LEFT JOIN Document ON "
               "Document.file_id = File.id WHERE " +
               where + " ORDER BY " + orders[order]);
    EXPECT_EQ(got, expected) << "order " << order;
    EXPECT_EQ(expected.size(), order == 9 ? 3u : 9u) << "order " << order;
    // Newest first by the files' own times, whatever the index stored.
    if (order == 5) {
      std::vector<std::string> files(got.begin(), got.end());
      // Folders and archives sort ahead of documents whatever their time: pics.zip, at 2500000000,
      // would otherwise stand between Memo.doc and zeta.txt. The seven documents left are checked
      // against the times set above, including the neighbours 2147483648 and 2147483647.
      files.erase(files.begin(), files.begin() + 2); // the folder and the archive
      EXPECT_EQ(files, (std::vector<std::string>{"b.xls", "Memo.doc", "zeta.txt", "Alpha.pdf", "notes", "c.png",
                                                 "report.DOCX"}));
    }
  }
}

// "d.xdoc" is the trap for the filter "doc": the pattern includes the dot, so only a whole
// extension matches. The folder and the archive stay under every filter and keep their place
// before the documents.
TEST_F(ExplorerIndexTest, FilterKeepsFoldersAndArchivesAndMatchesWholeExtensions) {
  for (const char *name : {"a.doc", "b.docx", "c.txt", "d.xdoc", "e.zip", "inner/f.doc"})
    file(std::string("f/") + name);
  struct Case {
    const char *filter;
    std::vector<std::string> names;
  } cases[] = {{nullptr, {"inner", "e.zip", "a.doc", "b.docx", "c.txt", "d.xdoc"}},
               {"doc", {"inner", "e.zip", "a.doc"}},
               {"doc,docx", {"inner", "e.zip", "a.doc", "b.docx"}}};
  for (const Case &c : cases) {
    std::vector<std::string> got;
    run([&] {
      ASSERT_TRUE(ok(VisualExplorer_query(x, "/f", c.filter, 0)));
      got = listed();
    });
    EXPECT_EQ(got, c.names) << (c.filter ? c.filter : "-");
  }
  // A filter the statement refuses leaves no listing behind.
  run([&] {
    // The loop above left a listing in the explorer, so the null pointers checked next show that a
    // refused query drops the old one too.
    EXPECT_NE(number(VisualExplorer_query(x, "/f", "doc'", 0)), 0);
    EXPECT_EQ(x->resultSet, nullptr);
    EXPECT_EQ(x->statement, nullptr);
  });
}

// Names that quoting, GLOB patterns or parameter strings would garble are
// listed, indexed and read back, each as itself.
TEST_F(ExplorerIndexTest, AwkwardNamesAreListedIndexedAndReadBack) {
  // Thirty characters of three bytes each make a 90-byte name, so a limit counted in characters
  // and one counted in bytes would differ.
  std::string japanese;
  for (int i = 0; i < 30; i++) japanese += "\xe6\x97\xa5";
  // With its 204-character file name this folder gives a URL of 17 + 4 + 240 + 1 + 204 = 466
  // characters, enough to outgrow small path buffers.
  std::string longFolder = "awk/" + std::string(240, 'd');
  std::vector<std::pair<std::string, std::string>> files = {
      {"awk", "John's report.doc"}, {"awk", "c[1]"},          {"awk", "a*b?"},     {"awk", "+%&="},
      {"awk", japanese + ".doc"},   {"awk", "ARCHIVE.ZIP"},   {"awk", "c1"},        {"awk", "ab"},
      {longFolder, std::string(200, 'n') + ".doc"},          {"awk/g[1]/in", "x.doc"}, {"awk/g1/in", "y.doc"},
      // URL characters in a folder's name are the name's own.
      {"awk/q?%41#", "z.doc"}};
  for (auto &f : files) file(f.first + "/" + f.second);
  std::vector<std::string> awk;
  run([&] {
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/awk", nullptr, 0)));
    awk = listed();
  });
  std::vector<std::string> expected = sqlite(
      "SELECT name FROM File JOIN Directory USING (dir_id) WHERE path = 'file://localhost/awk' ORDER BY (attrib&6) "
      "DESC, name COLLATE NOCASE");
  EXPECT_EQ(awk, expected);
  // Eight files lie directly in the folder, and four subfolders are listed with them: the long
  // one, "g[1]", "g1" and the one with URL characters.
  EXPECT_EQ(awk.size(), 12u);
  std::set<int32_t> ids;
  for (auto &f : files) {
    std::string url = "file://localhost/" + f.first + "/" + f.second;
    run([&] {
      ASSERT_TRUE(ok(VisualExplorer_query(x, ("/" + f.first).c_str(), nullptr, 0)));
      std::vector<std::string> names = listed();
      // Counting in a set asks whether the exact name is present; the number of rows was checked
      // above.
      EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).count(f.second), 1u) << url;
      VisualExplorerMetaData m = {};
      m.url = url.c_str();
      ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
      ASSERT_GT(m.fileId, 0) << url;
      // Collected to be compared with the number of files after the loop. If "c[1]" were taken as
      // a pattern it would match "c1", and the two would share an id.
      ids.insert(m.fileId);
      // Indexing again finds the same rows.
      VisualExplorerMetaData again = {};
      again.url = url.c_str();
      ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &again)));
      EXPECT_EQ(again.fileId, m.fileId);
      // The path is asked for by id alone, so it must be put together again from the stored folder
      // and name and still equal the URL. The text belongs to the record until it is released.
      ASSERT_TRUE(ok(VisualExplorer_getMetaData(x, VisualExplorer_Meta_Path, &m)));
      EXPECT_STREQ(m.path, url.c_str());
      VisualExplorer_releaseMetaData(&m);
    });
  }
  EXPECT_EQ(ids.size(), files.size());
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM Directory WHERE path NOT LIKE 'file://localhost/%'"),
            std::vector<std::string>{"0"});
  // A recursive listing of "g[1]" holds what is below it, not below "g1".
  std::vector<std::string> below;
  run([&] {
    // Recursion is a setting of the explorer, not of the query, so it is put back for later
    // queries.
    x->recursive = 1;
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/awk/g[1]", nullptr, 0)));
    below = listed();
    x->recursive = 0;
  });
  EXPECT_EQ(below, std::vector<std::string>{"x.doc"});
}

// URLs inside archives, on other schemes or without a folder are not errors: the call succeeds,
// hands back file id -1 and adds no row. Callers therefore have to look at the id and not only at
// the error.
TEST_F(ExplorerIndexTest, IndexingOnlyTheDeviceAndTemplates) {
  file("docs/a.doc");
  for (const char *url :
       {"file://localhost/docs/a.zip/in.doc", "file://localhost/docs/B.ZIP/c/in.doc", "dropbox://x/y.doc",
        "http://h/a.doc", "nofolder"}) {
    run([&] {
      VisualExplorerMetaData m = {};
      m.url = url;
      // A positive id beforehand shows that the call itself writes the -1.
      m.fileId = 5;
      EXPECT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
      EXPECT_EQ(m.fileId, -1) << url;
    });
  }
  // SQLite's LIKE ignores case for ASCII letters, so '%.zip%' would catch a folder stored for
  // B.ZIP as well.
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM Directory WHERE path LIKE '%.zip%' OR path NOT LIKE 'file://localhost/%'"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(sqlite("SELECT COUNT(*) FROM File WHERE name = 'in.doc'"), std::vector<std::string>{"0"});
  run([&] {
    VisualExplorerMetaData m = {};
    m.url = "file://localhost/docs/a.doc";
    ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
    EXPECT_GT(m.fileId, 0);
    EXPECT_EQ(number(VisualExplorer_getMetaData(x, 0x7ff, nullptr)), UE2Error_BadArgument);
    // With id -1 reading and writing differ: reading reports that nothing was found, while writing
    // does nothing and succeeds, so metadata of a document that was never indexed can be stored
    // without a check.
    m.fileId = -1;
    EXPECT_EQ(number(VisualExplorer_getMetaData(x, 4, &m)), VisualExplorer_Err_NotFound);
    EXPECT_EQ(VisualExplorer_setMetaData(x, 4, &m), nullptr);
  });
  // New files get their type with its group and the type's sort key.
  EXPECT_EQ(sqlite("SELECT name, type & 0x3f10000, ranking > 0 FROM File WHERE name = 'a.doc'"),
            std::vector<std::string>{"a.doc|" + std::to_string(VisualExplorer_Group_Doc) + "|1"});
}

// Each flag writes its own group and reads back; times after 2038 too.
TEST_F(ExplorerIndexTest, MetadataRoundTripsPerFlag) {
  file("docs/m.doc");
  int32_t id = 0;
  run([&] {
    VisualExplorerMetaData m = {};
    m.url = "file://localhost/docs/m.doc";
    ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
    id = m.fileId;
  });
  struct Case {
    int flags;
    VisualExplorerMetaData written;
    const char *columns;
    const char *stored;
  } cases[] = {
      {VisualExplorer_Meta_View,
       {.page = 7, .flowMode = 1, .zoomLevel = 150, .xScroll = -3, .yScroll = 900, .layoutWidth = 600},
       "page, flowMode, zoomLevel, xScroll, yScroll, layoutWidth", "7|1|150|-3|900|600"},
      {VisualExplorer_Meta_Send, {.sendTime = 3000000000u}, "sendTime", "3000000000"},
      {VisualExplorer_Meta_Print, {.printTime = 2147483648u}, "printTime", "2147483648"},
      {VisualExplorer_Meta_Present, {.presentTime = 4294967295u}, "presentTime", "4294967295"},
      {VisualExplorer_Meta_PageCount, {.pageCount = 12, .wordCount = 3400}, "pageCount, wordCount, editCount",
       "12|3400|1"},
      {VisualExplorer_Meta_WordCount, {.pageCount = 13, .wordCount = 3500}, "pageCount, wordCount, editCount",
       "13|3500|2"},
  };
  // All cases write to the same Document row, so their order matters: each write of the counts
  // raises editCount by one, and the last two cases expect 1 and then 2. A new write of counts
  // placed before them would shift both numbers.
  for (const Case &c : cases) {
    run([&] {
      VisualExplorerMetaData w = c.written;
      w.fileId = id;
      ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, c.flags, &w)));
    });
    // Read through the separate process, so the values are checked as stored, apart from the
    // explorer's own conversion to 32 bits.
    EXPECT_EQ(sqlite(std::string("SELECT ") + c.columns + " FROM Document WHERE file_id = " + std::to_string(id)),
              std::vector<std::string>{c.stored})
        << c.flags;
  }
  run([&] {
    VisualExplorerMetaData r = {};
    r.fileId = id;
    // Several flags in one call fill several groups of the same record.
    ASSERT_TRUE(ok(VisualExplorer_getMetaData(x, VisualExplorer_Meta_View | VisualExplorer_Meta_Send |
                                                     VisualExplorer_Meta_Print | VisualExplorer_Meta_Present,
                                              &r)));
    EXPECT_EQ(r.page, 7);
    EXPECT_EQ(r.zoomLevel, 150);
    EXPECT_EQ(r.xScroll, -3);
    EXPECT_EQ(r.layoutWidth, 600);
    EXPECT_EQ(r.sendTime, 3000000000u);
    EXPECT_EQ(r.printTime, 2147483648u);
    EXPECT_EQ(r.presentTime, 4294967295u);
    // Groups not asked for stay as the caller had them.
    VisualExplorerMetaData only = {};
    only.fileId = id;
    // A value no case has written: had the view group been read, it would have become 7.
    only.page = -9;
    ASSERT_TRUE(ok(VisualExplorer_getMetaData(x, VisualExplorer_Meta_Send, &only)));
    EXPECT_EQ(only.page, -9);
    EXPECT_EQ(only.sendTime, 3000000000u);
    // A print time of 2147483648 is stored, so a 0 here shows that the group was not read.
    EXPECT_EQ(only.printTime, 0u);
  });
  // Counts with flag 8 stamp the access time.
  sqlite("UPDATE Document SET accessTime = 5 WHERE file_id = " + std::to_string(id));
  run([&] {
    VisualExplorerMetaData w = {};
    w.fileId = id;
    w.pageCount = 1;
    ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, VisualExplorer_Meta_PageCount | VisualExplorer_Meta_Access, &w)));
    VisualExplorerMetaData r = {};
    r.fileId = id;
    ASSERT_TRUE(ok(VisualExplorer_getMetaData(x, VisualExplorer_Meta_Access, &r)));
    EXPECT_GT(r.accessTime, 5u);
  });
}

// The tests add different text after these bytes, so copies can be told apart in the index by
// their length or their last characters.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00,
                              0x00, 0x12, 0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xc0, 0xf0, 0x9f, 0x81, 0x81, 0x01, 0x00, 0x1d, 0xf6,
                              0x04, 0xfc, 0x55, 0xa7, 0x9b, 0x6e, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44,
                              0xae, 0x42, 0x60, 0x82};

TEST_F(ExplorerIndexTest, ThumbnailIsWrittenOnceWithIfNoneAndReplacedWithTheOther) {
  file("docs/t.doc");
  write("img/one.png", std::string((const char *)kPng, sizeof kPng));
  // The four extra bytes make this file longer than the first, so length(thumb) tells which
  // picture was stored.
  write("img/two.png", std::string((const char *)kPng, sizeof kPng) + "tail");
  int32_t id = 0;
  // Captures id by reference, so it may be defined before the id is known but must be called only
  // after the first run() has set it.
  auto thumb = [&] {
    return sqlite("SELECT thumbWidth, thumbHeight, length(thumb) FROM Thumbnail WHERE file_id = " + std::to_string(id));
  };
  run([&] {
    VisualExplorerMetaData m = {};
    m.url = "file://localhost/docs/t.doc";
    ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
    id = m.fileId;
    m.thumbImageFile = "file://localhost/img/one.png";
    m.thumbWidth = 3;
    m.thumbHeight = 2;
    ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, VisualExplorer_Meta_ThumbnailIfNone, &m)));
  });
  std::string first = "3|2|" + std::to_string(sizeof kPng);
  EXPECT_EQ(thumb(), std::vector<std::string>{first});
  run([&] {
    VisualExplorerMetaData m = {};
    m.fileId = id;
    m.thumbImageFile = "file://localhost/img/two.png";
    m.thumbWidth = 30;
    m.thumbHeight = 20;
    // The size and picture offered here both differ from the stored ones, so the unchanged row
    // shows that nothing was overwritten, not even the dimensions.
    ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, VisualExplorer_Meta_ThumbnailIfNone, &m)));
  });
  EXPECT_EQ(thumb(), std::vector<std::string>{first});
  run([&] {
    VisualExplorerMetaData m = {};
    m.fileId = id;
    m.thumbImageFile = "file://localhost/img/two.png";
    m.thumbWidth = 30;
    m.thumbHeight = 20;
    ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, VisualExplorer_Meta_Thumbnail, &m)));
    // No picture or no size writes nothing.
    m.thumbImageFile = nullptr;
    // A request without a picture succeeds but must not empty the row: the check below still finds
    // 30, 20 and the longer picture from the call before.
    ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, VisualExplorer_Meta_Thumbnail, &m)));
  });
  EXPECT_EQ(thumb(), std::vector<std::string>{"30|20|" + std::to_string(sizeof kPng + 4)});
}

// Collects what walkCb sees. The limit of 100 is above any count used here, so a walk runs to its
// end unless a test lowers it.
struct Walk {
  std::vector<int32_t> ids;
  std::vector<uint32_t> times;
  size_t stopAfter = 100;
};

int walkCb(VisualExplorer *, VisualExplorerMetaData *record, void *data) {
  Walk *w = (Walk *)data;
  w->ids.push_back(record->fileId);
  w->times.push_back(record->printTime);
  EXPECT_NE(record->path, nullptr);
  // Nonzero asks for the next record, 0 ends the walk. With stopAfter 1 the first record makes 1 <
  // 1 false, so exactly one is delivered.
  return w->ids.size() < w->stopAfter;
}

TEST_F(ExplorerIndexTest, EnumerationWalksPrintedNewestFirst) {
  for (const char *n : {"p1.doc", "p2.doc", "p3.doc", "p4.doc"}) file(std::string("docs/") + n);
  std::vector<int32_t> ids;
  run([&] {
    Walk none;
    // Set to -1 so that the 0 expected for an index without printed documents must come from the
    // call.
    int32_t count = -1;
    ASSERT_TRUE(ok(VisualExplorer_enumerateMetaData(x, walkCb, VisualExplorer_Meta_Print, &none, &count)));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(none.ids.empty());
    // The times are not in file order, two are close to or above the signed 32-bit limit, and the
    // last is 0, which counts as never printed. The walk must therefore give p2, p3, p1 and leave
    // out p4.
    const uint32_t times[] = {1000, 3000000000u, 2147483647u, 0};
    int i = 0;
    for (const char *n : {"p1.doc", "p2.doc", "p3.doc", "p4.doc"}) {
      std::string url = std::string("file://localhost/docs/") + n;
      VisualExplorerMetaData m = {};
      m.url = url.c_str();
      ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
      m.printTime = times[i++];
      ASSERT_TRUE(ok(VisualExplorer_setMetaData(x, VisualExplorer_Meta_Print, &m)));
      ids.push_back(m.fileId);
    }
    Walk all;
    ASSERT_TRUE(ok(VisualExplorer_enumerateMetaData(x, walkCb, VisualExplorer_Meta_Print, &all, &count)));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(all.ids, (std::vector<int32_t>{ids[1], ids[2], ids[0]}));
    EXPECT_EQ(all.times, (std::vector<uint32_t>{3000000000u, 2147483647u, 1000}));
    Walk first;
    first.stopAfter = 1;
    // The count is optional: null is accepted by a caller that needs only the callback.
    ASSERT_TRUE(ok(VisualExplorer_enumerateMetaData(x, walkCb, VisualExplorer_Meta_Print, &first, nullptr)));
    EXPECT_EQ(first.ids.size(), 1u);
    Walk other;
    // A flag that names no time to walk by gives an empty walk and a count of 0, not an error. The
    // walk after it shows the same for a valid flag under which nothing has been stored.
    ASSERT_TRUE(ok(VisualExplorer_enumerateMetaData(x, walkCb, 64, &other, &count)));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(other.ids.empty());
    ASSERT_TRUE(ok(VisualExplorer_enumerateMetaData(x, walkCb, VisualExplorer_Meta_Present, &other, &count)));
    EXPECT_EQ(count, 0);
  });
}

// Seeding gives this folder's documents their group's placeholder and
// leaves another folder's rows alone.
TEST_F(ExplorerIndexTest, SeedingFillsOnlyThisFoldersEmptyThumbnails) {
  for (const char *g : {"doc", "xls", "ppt", "pdf", "txt", "img", "hwp"})
    write(std::string("ph/explorer-empty-file-") + g + ".png", std::string((const char *)kPng, sizeof kPng) + g);
  // notes.bin belongs to none of the placeholder groups, so it must receive neither a thumbnail
  // nor a Document row.
  for (const char *n : {"seed/a.doc", "seed/b.doc", "seed/c.xls", "seed/notes.bin", "other/d.doc"}) file(n);
  run([&] {
    // A heap copy made with the explorer's own string function, since the field belongs to the
    // explorer from here on.
    x->placeholderFolder = UE2String_duplicate("file://localhost/ph");
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/other", nullptr, 0)));
    VisualExplorerMetaData m = {};
    m.url = "file://localhost/other/d.doc";
    ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
  });
  // d.doc gets a thumbnail row without a picture, just what seeding looks for, but in another
  // folder. If seeding ignored the folder, this row would be filled.
  sqlite("INSERT INTO Thumbnail VALUES (NULL, 0, 0, NULL, (SELECT id FROM File WHERE name = 'd.doc'));");
  run([&] { ASSERT_TRUE(ok(VisualExplorer_loadDirectoryMetaData(x, "file://localhost/seed/"))); });
  // Each placeholder file is the common picture followed by its three-letter group name, hence
  // three bytes more.
  std::string png = std::to_string(sizeof kPng + 3);
  // The last three bytes of the stored picture name the group it was taken from. For d.doc both
  // length and text are NULL and print as empty columns, which gives the two bars at the end.
  EXPECT_EQ(sqlite("SELECT name, thumbWidth, thumbHeight, length(thumb), CAST(substr(thumb, -3) AS TEXT) FROM "
                   "Thumbnail JOIN "
                   "File ON File.id = file_id ORDER BY name"),
            (std::vector<std::string>{"a.doc|3|2|" + png + "|doc", "b.doc|3|2|" + png + "|doc",
                                      "c.xls|3|2|" + png + "|xls", "d.doc|0|0||"}));
  // Seeding adds Document rows for a, b and c; d.doc already had its row from the call above.
  EXPECT_EQ(sqlite("SELECT name FROM Document JOIN File ON File.id = file_id ORDER BY name"),
            (std::vector<std::string>{"a.doc", "b.doc", "c.xls", "d.doc"}));
  // The folder's listing is the current one.
  run([&] { EXPECT_NE(x->resultSet, nullptr); });
}

// The start's road over an index of many documents reads what the folder
// holds, not the index: the seeding of a folder of three documents, with
// its listing by last use, reads a few pages of an index that holds 3,000
// documents with thumbnails in other folders (pages read from the file,
// SQLite's page cache emptied first: deterministic, not a time; some 23
// pages where the walks over every thumbnail read 6,000), and so does a
// listing of the folder (11 pages, where a walk over every file and
// document reads 60 and more).
TEST_F(ExplorerIndexTest, AFoldersStartReadsItsOwnRowsNotTheWholeIndex) {
  for (const char *g : {"doc", "xls", "ppt", "pdf", "txt", "img", "hwp"})
    write(std::string("ph/explorer-empty-file-") + g + ".png", std::string((const char *)kPng, sizeof kPng) + g);
  for (const char *n : {"mine/a.doc", "mine/b.txt", "mine/c.xls"}) file(n);
  // Indexes the small folder before the bulk rows go in, so the measured call finds its files
  // already known.
  run([&] { ASSERT_TRUE(ok(VisualExplorer_query(x, "/mine", nullptr, 0))); });
  // Counts from 0 to 2999 and so gives 3,000 rows.
  std::string many = "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) ";
  // Thirty folders are made and i % 30 spreads the files over them, a hundred each: d31.doc goes
  // to f1. The later inserts pick the new files by names starting with 'd', which is why the
  // folder's own files are called a, b and c. Thumbnails of 700 bytes add about 2.1 million bytes,
  // so reading them all would cost hundreds of pages.
  sqlite("INSERT INTO Directory (path, checkSum, lastVisitedFull, lastVisitedPartial) SELECT "
         "'file://localhost/away/f' || d, 1, 1, 0 FROM (WITH RECURSIVE k(d) AS (SELECT 0 UNION ALL SELECT d + 1 FROM "
         "k WHERE d < 29) SELECT d FROM k);"
         "INSERT INTO File (name, type, createTime, modifiedTime, fileSize, attrib, ranking, dir_id) " + many +
         "SELECT 'd' || i || '.doc', 2097152, i, i, 10, 0, 0, (SELECT dir_id FROM Directory WHERE path = "
         "'file://localhost/away/f' || (i % 30)) FROM n;"
         "INSERT INTO Document (pageCount, editCount, accessTime, file_id) SELECT 1, 0, modifiedTime, id FROM File "
         "WHERE name LIKE 'd%';"
         "INSERT INTO Thumbnail (thumbWidth, thumbHeight, thumb, file_id) SELECT 120, 160, randomblob(700), id FROM "
         "File WHERE name LIKE 'd%';");
  sqlite3 *db = nullptr;
  run([&] {
    x->placeholderFolder = UE2String_duplicate("file://localhost/ph");
    IDataProviderBaseClass *i = x->connection != nullptr ? x->connection->interface : nullptr;
    // SQLite counts cache misses per connection, so the handle has to be the explorer's own; a
    // second connection would show none of its reads.
    DataProvider_Connection *c = i != nullptr ? (DataProvider_Connection *)i->implementation : nullptr;
    db = c != nullptr ? FileSys_Connection_Internal_getHandle(c) : nullptr;
  });
  ASSERT_NE(db, nullptr);
  int pages = 0, highest = 0;
  run([&] {
    // Emptying the cache makes every page needed count as a miss. The first status call only
    // resets the counter, through its last argument, and the second reads what the work between
    // them cost.
    sqlite3_db_release_memory(db);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 1);
    ASSERT_TRUE(ok(VisualExplorer_loadDirectoryMetaData(x, "file://localhost/mine/")));
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &pages, &highest, 1);
  });
  // Confirms that the index is really large; without this the small limit on pages below would
  // prove little.
  int indexPages = std::stoi(sqlite("PRAGMA page_count").at(0));
  EXPECT_GT(indexPages, 600);
  EXPECT_LT(pages, 60) << "of " << indexPages;
  // So does the folder's listing by name, by size and by last use.
  for (const auto &form : std::vector<std::pair<std::string, int>>{{"/mine", 0}, {"/mine", 3}, {"/mine", 9}}) {
    const std::string folder = form.first;
    const int order = form.second;
    int listing = 0;
    run([&] {
      sqlite3_db_release_memory(db);
      sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &listing, &highest, 1);
      ASSERT_TRUE(ok(VisualExplorer_query(x, folder.c_str(), nullptr, order)));
      // Every row is read before the counter is, so pages fetched while stepping through the
      // result count as well.
      EXPECT_EQ(listed().size(), 3u) << folder;
      sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &listing, &highest, 1);
    });
    EXPECT_LT(listing, 30) << folder << " order " << order << " of " << indexPages;
  }
  // The folder's documents were seeded and listed all the same.
  EXPECT_EQ(sqlite("SELECT count(*) FROM Thumbnail JOIN File ON File.id = file_id WHERE thumb IS NOT NULL AND name "
                   "NOT LIKE 'd%'"),
            (std::vector<std::string>{"3"}));
  // The last query was by last use, which lists only documents with a Document row, so three names
  // mean that seeding gave one to each file.
  run([&] { EXPECT_EQ(listed().size(), 3u); });
}

// Rows a damaged or hostile index holds give bounded reads and errors.
TEST_F(ExplorerIndexTest, HostileRowsStayBounded) {
  file("docs/h.doc");
  // The query makes sure the index holds its tables and the folder's rows before damaged ones are
  // added from outside.
  run([&] { ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0))); });
  // Hex doubles the 3,000 bytes to 6,000 characters, a folder path longer than any real one.
  // MAX(dir_id) and MAX(id) pick the rows just inserted, so the order of these statements matters.
  sqlite("INSERT INTO Directory (path) VALUES ('file://localhost/' || hex(zeroblob(3000)));"
         "INSERT INTO File (name, type, fileSize, attrib, ranking, dir_id) VALUES ('big.doc', 0, 0, 0, 0, "
         "(SELECT MAX(dir_id) FROM Directory));"
         "INSERT INTO Document (file_id, page, zoomLevel, sendTime, printTime) VALUES ((SELECT MAX(id) FROM File), "
         "9999999999, -9999999999, -5, 99999999999);");
  run([&] {
    int32_t id = 0;
    ASSERT_TRUE(ok(VisualExplorer_execSingleton(x, "SELECT MAX(id) FROM File", &id)));
    VisualExplorerMetaData m = {};
    m.fileId = id;
    // An overlong path is refused as a whole rather than cut, as a shortened path could name
    // another file.
    EXPECT_NE(number(VisualExplorer_getMetaData(x, VisualExplorer_Meta_Path, &m)), 0);
    EXPECT_EQ(m.path, nullptr);
    ASSERT_TRUE(ok(VisualExplorer_getMetaData(x, VisualExplorer_Meta_View | VisualExplorer_Meta_Send |
                                                     VisualExplorer_Meta_Print, &m)));
    // Numbers outside the field's range are held at its nearest end: 9999999999 becomes INT32_MAX
    // and -9999999999 INT32_MIN. For unsigned times -5 becomes 0 and 99999999999 becomes
    // UINT32_MAX.
    EXPECT_EQ(m.page, INT32_MAX);
    EXPECT_EQ(m.zoomLevel, INT32_MIN);
    EXPECT_EQ(m.sendTime, 0u);
    EXPECT_EQ(m.printTime, UINT32_MAX);
  });
}

/* ---- allocation failures ---- */

VisualExplorer *gExplorer = nullptr;
int gLastError = 0; // the number of the last run's error

// The workloads below are plain functions outside the fixture and cannot use its protected member,
// so the same conversion is repeated here. It also destroys the error.
int number(UE2Error *e) {
  if (e == nullptr) return 0;
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  return n == 0 ? -1 : n;
}

int indexWork(void *) {
  VisualExplorerMetaData m = {};
  m.url = "file://localhost/docs/e.doc";
  UE2Error *e = VisualExplorer_newMetaData(gExplorer, &m);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return 1;
  }
  // The id found above stays in the record, so the write and the read below work on the same
  // document.
  m.page = 3;
  m.sendTime = 5;
  e = VisualExplorer_setMetaData(gExplorer, VisualExplorer_Meta_View | VisualExplorer_Meta_Send, &m);
  if (e == nullptr) e = VisualExplorer_getMetaData(gExplorer, 0x7ff, &m);
  // Called whether or not the read succeeded, since a read that failed halfway may already have
  // filled in some texts.
  VisualExplorer_releaseMetaData(&m);
  // Noted before the error goes to number(), which destroys it.
  int failed = e != nullptr;
  gLastError = number(e);
  return failed;
}

int queryWork(void *) {
  UE2Error *e = VisualExplorer_query(gExplorer, "/docs", "doc,txt", 3);
  int failed = e != nullptr;
  gLastError = number(e);
  // The listing is dropped after every run, so each run starts from the same state and a listing
  // left over is not taken for a leak.
  UE2ResultSet_destroy(gExplorer->resultSet);
  UE2Statement_destroy(gExplorer->statement);
  gExplorer->resultSet = nullptr;
  gExplorer->statement = nullptr;
  return failed;
}

TEST_F(ExplorerIndexTest, EveryAllocationFailureIsClean) {
  file("docs/e.doc");
  file("docs/f.txt");
  run([&] {
    gExplorer = x;
    // Warm the statements' caches and the index.
    EXPECT_EQ(queryWork(nullptr), 0);
    EXPECT_EQ(indexWork(nullptr), 0);
    // SQLite keeps one buffer for the connection's last error message and
    // reuses it: made here once, a failing run's message is no leak.
    UE2Error_destroy(VisualExplorer_execQuery(
        x, "SELECT a_column_that_is_not_there_and_has_a_name_longer_than_any_message FROM File", nullptr, nullptr));
    for (Pal_Mem_Test_Workload work : {indexWork, queryWork}) {
      Pal_Mem_Test_Report report;
      EXPECT_EQ(Pal_Mem_Test_everyFailure(work, nullptr, Pal_Mem_Test_AllowRecovery, &report), 0)
          << "allocation " << report.failedAt << " fault " << report.fault << " error " << std::hex << gLastError;
      // Guards against a workload that does next to nothing: with hardly any allocations to fail,
      // the check above would pass without testing much.
      EXPECT_GT(report.allocations, 10u);
    }
    // The fixture finalises the explorer after the test, so the global must not go on pointing to
    // it.
    gExplorer = nullptr;
  });
}

} // namespace

namespace {

// Inside an archive the listing comes from the archive's folder; a damaged
// archive gives an error and no listing; recent documents list the index's
// documents.
TEST_F(ExplorerIndexTest, ArchiveAndRecentListings) {
  std::filesystem::create_directories(dir + "/z");
  std::string script = dir + "/zip.py";
  // The doubled backslash reaches Python as \', so the entry's folder is named "John's & co" and
  // holds both a quote and an ampersand.
  std::ofstream(script) << "import zipfile, sys\n"
                        << "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        << "    z.writestr('one.doc', 'x')\n"
                        << "    z.writestr('John\\'s & co/two.txt', 'y')\n";
  ASSERT_EQ(system(("/usr/bin/python3 " + script + " " + dir + "/z/a.zip").c_str()), 0);
  // The file begins with the signature of a zip entry, so it passes a look at its first bytes and
  // fails only when the archive is really read.
  write("z/bad.zip", "PK\x03\x04 this is no archive");
  file("docs/r.doc");
  std::vector<std::string> top, inner;
  run([&] {
    // In this mode the query reads the archive named by archiveUrl, so both fields are set before
    // the first query.
    x->mode = VisualExplorer_Mode_Zip;
    x->archiveUrl = UE2String_duplicate("file://localhost/z/a.zip");
    ASSERT_TRUE(ok(VisualExplorer_query(x, "file://localhost/z/a.zip", nullptr, 0)));
    top = listed();
    ASSERT_TRUE(ok(VisualExplorer_query(x, "file://localhost/z/a.zip/John's & co", nullptr, 0)));
    inner = listed();
    // The explorer owns the text, so the old one is freed before the new one takes its place.
    Pal_Mem_free(x->archiveUrl);
    x->archiveUrl = UE2String_duplicate("file://localhost/z/bad.zip");
    EXPECT_NE(number(VisualExplorer_query(x, "file://localhost/z/bad.zip", nullptr, 0)), 0);
    // The listing of the good archive was still in place before the failing call, so null here
    // means that it was released.
    EXPECT_EQ(x->resultSet, nullptr);
    x->mode = VisualExplorer_Mode_Folder;
    ASSERT_TRUE(ok(VisualExplorer_query(x, "/docs", nullptr, 0)));
    VisualExplorerMetaData m = {};
    m.url = "file://localhost/docs/r.doc";
    // Listing a folder indexes its files but does not make them documents; this call adds the row
    // without which the recent listing would be empty.
    ASSERT_TRUE(ok(VisualExplorer_newMetaData(x, &m)));
    x->mode = VisualExplorer_Mode_Recent;
    ASSERT_TRUE(ok(VisualExplorer_query(x, nullptr, nullptr, 0)));
  });
  // Compared as a set, so the order inside an archive is left open; the size check that follows
  // rules out doubled names.
  EXPECT_EQ(std::set<std::string>(top.begin(), top.end()), (std::set<std::string>{"John's & co", "one.doc"}));
  EXPECT_EQ(top.size(), 2u);
  EXPECT_EQ(inner, std::vector<std::string>{"two.txt"});
  std::vector<std::string> recent;
  // The listing stays current between runs, so it can be read in a separate one.
  run([&] { recent = listed(); });
  EXPECT_EQ(recent, std::vector<std::string>{"r.doc"});
}

} // namespace
