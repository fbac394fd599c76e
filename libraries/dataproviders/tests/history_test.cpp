// Visual-bookmark files, history and bookmark lists, and the history
// service: sessions, back and forward, pairing of entries with thumbnails,
// limits changed at run time and the visited-link answer.
#include "libraries/dataproviders/history/history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/core/history_db.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/history/history_list.h"
#include "libraries/dataproviders/history/vbookmark.h"
#include "libraries/dataproviders/tests/history_fixture.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/codepages/uconv_cjk.h"

namespace {

// Exercises the history code at three levels: bookmark text parsed from bytes or files, lists
// driven directly, and the service reached through session keys. Bookmark input is built here and
// read back through scan, while the list and service tests check results through getters, event
// codes and files on disk. Time stands still unless a test moves it, and entry age and thumbnail
// names follow from it, so tests step the clock where order or a fresh name matters. Properties
// that shape the service are set before it starts, except where a change at run time is the point.
std::string record(const std::string &title, const std::string &url, const std::string &charset = "") {
  return "BEGIN:VBKM\r\nVERSION:1.0\r\nTITLE" + (charset.empty() ? std::string() : ";CHARSET=" + charset) + ":" + title +
         "\r\nURL;CHARSET=UTF-8:" + url + "\r\nBEGIN:ENV\r\nURL=" + url + "\r\nEND:ENV\r\nEND:VBKM\r\n";
}

struct Read {
  std::vector<std::string> titles, urls;
  std::vector<int> encodings;
};
// Copies the fields into strings before the records are freed, so the result outlives the parser's
// memory.
Read scan(const std::string &bytes) {
  VBookmark *r = nullptr;
  int n = VBookmark_getBookmarksFromBytes((const unsigned char *)bytes.data(), bytes.size(), &r);
  Read out;
  for (int i = 0; i < n; i++) {
    out.titles.push_back(r[i].title);
    out.urls.push_back(r[i].url);
    out.encodings.push_back(r[i].encoding);
  }
  VBookmark_freeRecords(r, n);
  return out;
}

using VBookmarks = HistoryFiles;

TEST_F(VBookmarks, SavedFilesReadBackAndCharsetsAreNamed) {
  // The title holds a two-byte UTF-8 character and a colon, the same character that separates a
  // field from its value, so the round trip covers both.
  ASSERT_EQ(VBookmark_SaveAsVBookmark(ctx, "Caf\xc3\xa9: menu", "http://example.com/menu", "file://localhost/b.vbk"), 1);
  const std::string file = read("b.vbk");
  EXPECT_EQ(file.substr(0, 25), "BEGIN:VBKM\r\nVERSION:1.0\r\n");
  EXPECT_EQ(file.substr(file.size() - 10), "END:VBKM\r\n");
  VBookmark *r = nullptr;
  ASSERT_EQ(VBookmark_getBookmarksFromFile(ctx, "file://localhost/b.vbk", &r), 1);
  EXPECT_STREQ(r[0].title, "Caf\xc3\xa9: menu");
  EXPECT_STREQ(r[0].url, "http://example.com/menu");
  EXPECT_EQ(r[0].encoding, 1);
  VBookmark_freeRecords(r, 1);
  // The pointer starts as a non-null dummy, so the null check below proves that a failed read
  // resets it.
  r = (VBookmark *)1;
  EXPECT_EQ(VBookmark_getBookmarksFromFile(ctx, "file://localhost/missing.vbk", &r), 0);
  EXPECT_EQ(r, nullptr);
  // An oversized title must be refused before anything is created on disk, hence the check that no
  // file is left behind.
  EXPECT_EQ(VBookmark_SaveAsVBookmark(ctx, std::string(5000, 't').c_str(), "http://x/", "file://localhost/c.vbk"), 0);
  EXPECT_FALSE(exists("c.vbk"));

  // Without a charset, or with an unknown one, the encoding is 11, and the title bytes come back
  // unconverted even for Shift_JIS. A title with no URL gives no record. An empty URL value ends
  // the scan, so the complete record after it is not reported either. Only the first colon ends
  // the field name, which keeps a:b:c whole.
  struct Case {
    std::string bytes;
    std::vector<std::string> titles;
    std::vector<int> encodings;
  } cases[] = {
      {record("Plain", "http://a/"), {"Plain"}, {11}},
      {record("\x83\x65\x83\x58\x83\x67", "http://j/", "Shift_JIS"), {"\x83\x65\x83\x58\x83\x67"}, {34}},
      {record("Odd", "http://o/", "x-unknown"), {"Odd"}, {11}},
      {record("A", "http://a/") + record("B", "http://b/"), {"A", "B"}, {11, 11}},
      {"TITLE:NoUrl\r\nnothing here\r\n", {}, {}},
      {"TITLE:Empty\r\nURL=\r\n" + record("Later", "http://l/"), {}, {}},
      {"TITLE:a:b:c\r\nURL=http://c/\r\n", {"a:b:c"}, {11}},
  };
  for (const Case &c : cases) {
    Read got = scan(c.bytes);
    EXPECT_EQ(got.titles, c.titles) << c.bytes;
    EXPECT_EQ(got.encodings, c.encodings) << c.bytes;
  }
}

TEST_F(VBookmarks, RecordsAcrossTheChunkBoundary) {
  // A complete record, then one that straddles byte 4,096: read again whole.
  std::string first = record(std::string(4000, 'f'), "http://first/");
  // The first record is 4,115 bytes long: byte 4,096 falls just after its inner URL line, and this
  // record starts beyond it.
  std::string second = record("Second", "http://second/");
  Read got = scan(first + second + record("Third", "http://third/"));
  EXPECT_EQ(got.titles.size(), 3u);
  // EXPECT lets the test go on after a wrong count, so this guard keeps the indexing below in
  // range.
  if (got.titles.size() == 3) {
    EXPECT_EQ(got.titles[1], "Second");
    EXPECT_EQ(got.urls[1], "http://second/");
  }
  // A boundary inside a URL value keeps the URL up to the boundary.
  std::string pad = "TITLE:T\r\nURL=http://cut/";
  // The pad is 24 bytes, so 4,096 - 24 - 5 = 4,067 spaces put its end at byte 4,091. The letters
  // abcde fill the chunk and fgh falls into the next one.
  std::string text = std::string(4096 - pad.size() - 5, ' ') + pad + "abcdefgh\r\n";
  got = scan(text);
  ASSERT_EQ(got.urls.size(), 1u);
  EXPECT_EQ(got.urls[0], "http://cut/abcde");
  // A record longer than a chunk is never found; scanning goes on after it.
  got = scan(record(std::string(5000, 'x'), "http://long/") + std::string(4096, ' ') + record("After", "http://after/"));
  ASSERT_EQ(got.titles.size(), 1u);
  EXPECT_EQ(got.titles[0], "After");
}

class HistoryLists : public HistoryFiles {
protected:
  // A null folder or file name is passed on as null, not as an empty string. The widened names are
  // locals and last only until this function returns. The limit is read from the property maxKey;
  // at the limit, dropOldest 1 makes room and 0 refuses the new entry.
  HistoryList *make(const char *folder, const char *file, const char *maxKey, int dropOldest, int temporary = 0) {
    std::u16string f = w(folder != nullptr ? folder : ""), n = w(file != nullptr ? file : "");
    return HistoryList_create(folder != nullptr ? (const uint16_t *)f.c_str() : nullptr,
                              file != nullptr ? (const uint16_t *)n.c_str() : nullptr, ctx, maxKey, dropOldest, nullptr,
                              temporary);
  }
  int add(HistoryList *l, const char *url, const char *title) {
    std::u16string t = w(title);
    Url *u = Url_createFromUtf8(url);
    // Starts at -1 so that a refused entry, which leaves no index, reads as negative to the
    // caller.
    int index = -1;
    HistoryList_createEntry(l, (const uint16_t *)t.c_str(), u, &index);
    Url_destroy(u);
    return index;
  }
  // The caller destroys the bitmap.
  Wasp_Bitmap *bitmap() {
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(Wasp_Bitmap_create(&b, 4, 6, 5, 96), 0);
    // Rows are reached through the stride, so any padding at their end is left alone. The values
    // run from 0 to 7 * 16 + 5 = 117 and differ for each byte written.
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 8; x++) b->pixels[y * b->stride + x] = (uint8_t)(x * 16 + y);
    return b;
  }
};

// Shared by the whole file because the callback is a plain function registered with null data; a
// test clears it before recording.
std::vector<int> events;
void recordEvent(int event, void *) { events.push_back(event); }

TEST_F(HistoryLists, LimitsDropTheOldestOrRefuseAndFollowTheProperty) {
  setInt("TestMax", 3);
  HistoryList *h = make(nullptr, nullptr, "TestMax", 1);
  HistoryList *b = make(nullptr, nullptr, "TestMax", 0);
  ASSERT_NE(h, nullptr);
  events.clear();
  HistoryList_registerForEvents(h, recordEvent, nullptr);
  for (int i = 0; i < 4; i++) {
    // Each entry gets a later second, which makes it certain which one is the oldest.
    KeldaTest_core()->fixedTime = Now + (uint32_t)i;
    std::string url = "http://h/" + std::to_string(i);
    EXPECT_GE(add(h, url.c_str(), "t"), 0);
    // The refusing list accepts entries 0 to 2 and turns down the fourth, while the other list
    // drops entry 0 and takes it.
    EXPECT_EQ(add(b, url.c_str(), "t") >= 0, i < 3);
  }
  EXPECT_EQ(HistoryList_getNumberOfEntries(h), 3);
  EXPECT_EQ(take(HistoryList_getUrlUtf8(h, 0)), "http://h/1");
  // No call is made on the list itself: the lowered property alone must leave just the newest
  // entry by the next read.
  setInt("TestMax", 1);
  EXPECT_EQ(HistoryList_getNumberOfEntries(h), 1);
  EXPECT_EQ(take(HistoryList_getUrlUtf8(h, 0)), "http://h/3");
  EXPECT_EQ(events, std::vector<int>({1, 1, 1, 1, 2, 2}));
  HistoryList_destroy(&h, 1);
  HistoryList_destroy(&b, 1);
}

TEST_F(HistoryLists, DocumentTypesComeFromTheExtension) {
  // The extension is taken from the last path segment: the dots in a host name or in the folder
  // a.b do not count, and neither does the query after .php. An unknown extension gives 0, no
  // extension gives 1, and .PDF shows that case is ignored.
  struct Case {
    const char *url;
    int32_t type;
  } cases[] = {{"http://site.example/", 1}, {"http://site.example", 1},   {"http://s/a/b.docx", 10},
               {"http://s/a.php?x=1", 1},   {"http://s/a.b/readme", 1},   {"http://s/x.zzz", 0},
               {"file:///d/r.PDF", 3},      {"http://s/p.mhtml", 13},    {"http://s/a.jps", 4}};
  for (const Case &c : cases) {
    Url *u = Url_createFromUtf8(c.url);
    EXPECT_EQ(HistoryList_documentTypeOf(u), c.type) << c.url;
    Url_destroy(u);
  }
}

TEST_F(HistoryLists, ThumbnailsBookmarksAndSecretEntries) {
  // Both lists share one folder, so history thumbnails and their bookmark copies end up side by
  // side.
  HistoryList *h = make("hist", "history.dat", "Quarel_historyMax", 1);
  HistoryList *b = make("hist", "bookmarks.dat", "Quarel_bookmarkMax", 0);
  ASSERT_NE(h, nullptr);
  int a = add(h, "http://a/", "A");
  int c = add(h, "http://c/", "C");
  ASSERT_GE(c, 0);
  // Without a thumbnail nothing is bookmarked.
  EXPECT_EQ(HistoryList_saveAsBookmark(b, h, a), -1);
  EXPECT_EQ(HistoryList_getNumberOfEntries(b), 0);
  // Two thumbnails of entries with one date get different names.
  Wasp_Bitmap *bmp = bitmap();
  ASSERT_EQ(HistoryList_saveThumbnail(h, UrlList_getByIndex(h->urls, a), bmp), 1);
  ASSERT_EQ(HistoryList_saveThumbnail(h, UrlList_getByIndex(h->urls, c), bmp), 1);
  Wasp_Bitmap_destroy(bmp);
  const std::string stamp = "20231114221320";
  EXPECT_TRUE(exists("hist/" + stamp + ".bmp"));
  EXPECT_TRUE(exists("hist/" + stamp.substr(0, 13) + "0.bmp"));
  EXPECT_EQ(read("hist/" + stamp + ".bmp").substr(0, 2), "BM");
  // Bookmarking copies the thumbnail under a 'B' name and marks the history.
  KeldaTest_core()->fixedTime = Now + 60;
  // The copy is stamped with the time of bookmarking, not of the visit: 60 seconds on, the stamp
  // is 20231114221420, and B replaces its first digit.
  int at = HistoryList_saveAsBookmark(b, h, a);
  ASSERT_GE(at, 0);
  EXPECT_TRUE(exists("hist/B0231114221420.bmp"));
  // The flag is read from the history list, the source of the copy, not from the bookmark list.
  EXPECT_EQ(HistoryList_getFlags(h, a) & HistoryList_Flag_Bookmarked, (uint32_t)HistoryList_Flag_Bookmarked);
  // A thumbnail name too short to stamp gets a fresh name beside it.
  write("hist/s.bmp", "BMshort");
  UrlListItem *e = UrlList_getByIndex(h->urls, c);
  ASSERT_EQ(HistoryList_setThumbnailUrl(h, e, "file://localhost/hist/s.bmp"), 1);
  KeldaTest_core()->fixedTime = Now + 120;
  HistoryList *b2 = make("hist", "b2.dat", "Quarel_bookmarkMax", 0);
  EXPECT_GE(HistoryList_saveAsBookmark(b2, h, c), 0);
  EXPECT_EQ(read("hist/B0231114221520.bmp"), "BMshort");
  EXPECT_EQ(read("hist/s.bmp"), "BMshort");
  // Secret entries stop the emptying of a list.
  HistoryList_setFlags(h, a, 1, HistoryList_Flag_Secret);
  HistoryList_lockSecret(h);
  EXPECT_EQ(HistoryList_deleteList(h), 0);
  // The unprotected entry C is gone and the secret entry A remains, so the call returns 0 although
  // it removed something.
  EXPECT_EQ(HistoryList_getNumberOfEntries(h), 1);
  // The lists are closed before one is opened again, so the count below has to come from the file.
  HistoryList_destroy(&b2, 1);
  HistoryList_destroy(&h, 1);
  HistoryList_destroy(&b, 1);
  // The files hold what the lists held.
  HistoryList *again = make("hist", "bookmarks.dat", "Quarel_bookmarkMax", 0);
  EXPECT_EQ(HistoryList_getNumberOfEntries(again), 1);
  HistoryList_destroy(&again, 1);
}

TEST_F(HistoryLists, VisualBookmarksImportAndExport) {
  // The converter and its CJK maps must be in place before the import, because the Shift_JIS title
  // is turned into UTF-16: bytes 83 65 become U+30C6.
  ASSERT_EQ(Uconv_initialise(ctx), 0);
  ASSERT_EQ(UconvCjk_installMaps(ctx), 0);
  HistoryList *b = make("bm", "bookmarks.dat", "Quarel_bookmarkMax", 0);
  write("in.vbk", record("\x83\x65\x83\x58\x83\x67", "http://jp.example/", "Shift_JIS") + record("Two", "http://two/"));
  EXPECT_EQ(HistoryList_addVBookmark(b, "file://localhost/in.vbk"), 2);
  uint16_t *title = HistoryList_getTitleUtf16(b, 0);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title[0], 0x30C6); // katakana TE
  Pal_Mem_free(title);
  // The path is a heap copy handed to the list; the test does not release it. The next call only
  // supplies the target, and saveAsVBookmark then writes entry 1 there, so their order matters.
  char *path = Ustring_strdup("file://localhost/out.vbk");
  HistoryList_saveCurrentVBookmark(b, path);
  EXPECT_EQ(HistoryList_saveAsVBookmark(b, 1), 1);
  EXPECT_NE(read("out.vbk").find("URL=http://two/\r\n"), std::string::npos);
  // The list goes first, while the converter it used is still up.
  HistoryList_destroy(&b, 1);
  Uconv_finalise(ctx);
}

/* ---- the service ------------------------------------------------------------------------ */

std::vector<int> codes;
void recordCode(int code, void *) { codes.push_back(code); }

class HistoryService : public HistoryFiles {
protected:
  // Properties the service reads at start must be set before this call. Passing false leaves
  // History.dir unset.
  void start(bool withDir = true) {
    if (withDir) setString("History.dir", "hist");
    ASSERT_EQ(History_initialise(ctx), 0);
  }
  void TearDown() override {
    // The service stops first, while the file services and property store that the base class
    // tears down still exist. Some tests have already finalised the history or never started the
    // database, so both calls must also work then.
    History_finalise(ctx);
    HistoryDb_finalise(ctx);
    HistoryFiles::TearDown();
  }
  // A 16-bit thumbnail of one colour.
  std::vector<uint16_t> pixels(int width, int height, uint16_t colour) {
    return std::vector<uint16_t>((size_t)width * height, colour);
  }
  // The file information comes first, so the entry exists when the thumbnail arrives and the call
  // returns 1 for paired. The stride of 16 is 8 pixels of 2 bytes.
  void visit(int key, const char *url, const char *title, int doc, bool thumb = true) {
    History_fileInfo(ctx, url, title, doc, key);
    if (thumb) {
      std::vector<uint16_t> p = pixels(8, 12, 0x1234);
      EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, doc, key), 1);
    }
  }
};

TEST_F(HistoryService, BackAndForwardInAView) {
  start();
  int key = History_Session_create(ctx);
  ASSERT_EQ(key, 1);
  codes.clear();
  ASSERT_NE(History_Session_registerForEvents(ctx, key, recordCode, nullptr), nullptr);
  for (int i = 0; i < 4; i++) {
    KeldaTest_core()->fixedTime = Now + (uint32_t)i;
    std::string url = "http://v.example/" + std::to_string(i);
    visit(key, url.c_str(), ("P" + std::to_string(i)).c_str(), 10 + i);
  }
  EXPECT_EQ(History_Session_getSize(ctx, key), 4);
  // Visits made in a session are entered in the global history as well.
  EXPECT_EQ(History_Session_getSize(ctx, History_Key_Global), 4);
  codes.clear();
  // Four visits leave the position at 3, so -2 leads to 1. The return value is the new position,
  // and the callback tells whether it is first, middle or last.
  EXPECT_EQ(History_Session_updateCurrentPosition(ctx, key, -2), 1);
  EXPECT_EQ(codes, std::vector<int>({History_Nav_Middle}));
  EXPECT_EQ(History_Session_updateCurrentPosition(ctx, key, -1), 0);
  EXPECT_EQ(History_Session_updateCurrentPosition(ctx, key, -1), 0); // stays, no code
  EXPECT_EQ(codes, std::vector<int>({History_Nav_Middle, History_Nav_First}));
  EXPECT_EQ(History_Session_updateCurrentPosition(ctx, key, 1), 1);
  // A new page from the middle drops the later entries.
  codes.clear();
  KeldaTest_core()->fixedTime = Now + 10;
  // The position is 1 here, so entries 2 and 3 are dropped and the new page becomes entry 2,
  // giving three in all.
  History_fileInfo(ctx, "http://v.example/new", "New", 99, key);
  EXPECT_EQ(History_Session_getSize(ctx, key), 3);
  EXPECT_EQ(take(History_Session_getUrlUtf8(ctx, key, 2)), "http://v.example/new");
  EXPECT_EQ(codes, std::vector<int>({History_Nav_Last}));
  // Repeating the current URL with a new title: in the middle nothing new.
  std::vector<uint16_t> p = pixels(8, 12, 1);
  History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 99, key);
  // Steps back from 2 to 1, so the repeated URL below is the current entry but not the last one.
  History_Session_updateCurrentPosition(ctx, key, -1);
  History_fileInfo(ctx, "http://v.example/1", "Renamed", 11, key);
  EXPECT_EQ(History_Session_getSize(ctx, key), 3);
  EXPECT_EQ(take(History_Session_getTitle(ctx, key, 1)), "P1");
  // ... at the last position the entry is replaced.
  History_Session_updateCurrentPosition(ctx, key, 1);
  History_fileInfo(ctx, "http://v.example/new", "Renamed", 99, key);
  EXPECT_EQ(History_Session_getSize(ctx, key), 3);
  EXPECT_EQ(take(History_Session_getTitle(ctx, key, 2)), "Renamed");
  History_Session_destroy(ctx, key);
  EXPECT_EQ(History_Session_getSize(ctx, key), -1);
  EXPECT_EQ(History_Session_getPageNum(ctx, key, 0), -1);
  // For a destroyed session the search answers -2, where the size and page number queries answer
  // -1.
  EXPECT_EQ(History_Session_searchForDocumentType(ctx, key, -1, 1), -2);
}

TEST_F(HistoryService, ThumbnailsPairWithEntriesByDocument) {
  start();
  int key = History_Session_create(ctx);
  std::vector<uint16_t> p = pixels(8, 12, 0x00F0);
  // Thumbnail first, then the file information of the same document.
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 7, key), 0);
  History_fileInfo(ctx, "http://p.example/first", "First", 7, key);
  char *thumb = History_Session_getThumbnailUrlUtf8(ctx, key, 0);
  EXPECT_NE(thumb, nullptr);
  Pal_Mem_free(thumb);
  // Another id stays pending until its own entry.
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 8, key), 0);
  KeldaTest_core()->fixedTime = Now + 5;
  History_fileInfo(ctx, "http://p.example/second", "Second", 9, key);
  // The entry belongs to document 9, so the pending thumbnail of document 8 must not be attached
  // to it.
  EXPECT_EQ(History_Session_getThumbnailUrl(ctx, key, 1), nullptr);
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 9, key), 1);
  char *first = History_Session_getThumbnailUrlUtf8(ctx, key, 1);
  // A later thumbnail of the document replaces the file.
  KeldaTest_core()->fixedTime = Now + 6;
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 9, key), 1);
  char *second = History_Session_getThumbnailUrlUtf8(ctx, key, 1);
  EXPECT_STRNE(first, second);
  Pal_Mem_free(first);
  Pal_Mem_free(second);
  // Bad pixel layouts are refused, not read.
  struct Case {
    // Eight pixels of 2 bytes need 16 bytes a row, so a stride of 15 is one byte short. The other
    // rows try zero and negative dimensions and a negative stride.
    int width, height, stride;
  } bad[] = {{8, 12, 15}, {0, 12, 16}, {8, 0, 16}, {-8, 12, 16}, {8, 12, -16}};
  for (const Case &c : bad) EXPECT_NE(History_thumbnail(ctx, p.data(), c.width, c.height, c.stride, 0, 9, key), 0);
  EXPECT_NE(History_thumbnail(ctx, nullptr, 8, 12, 16, 0, 9, key), 0);
}

TEST_F(HistoryService, WriteOnceKeepsTheFirstThumbnail) {
  setInt("HistoryThumbnailOnlyWriteOnce", 1);
  start();
  int key = History_Session_create(ctx);
  std::vector<uint16_t> p = pixels(8, 12, 3);
  History_fileInfo(ctx, "http://w.example/", "W", 4, key);
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 4, key), 1);
  char *first = History_Session_getThumbnailUrlUtf8(ctx, key, 0);
  // With the clock moved, a replacement would get a new name, so the equal URLs below show that
  // the first file was kept.
  KeldaTest_core()->fixedTime = Now + 9;
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 4, key), 0);
  char *again = History_Session_getThumbnailUrlUtf8(ctx, key, 0);
  EXPECT_STREQ(first, again);
  Pal_Mem_free(first);
  Pal_Mem_free(again);
}

TEST_F(HistoryService, TitlesComeFromTheUrlWhenNoneIsGiven) {
  start(false);
  int key = History_Session_create(ctx);
  History_fileInfo(ctx, "file:///docs/My%20Report.doc", nullptr, 1, key);
  History_fileInfo(ctx, "http://WWW.example.com/a/b", nullptr, 2, key);
  EXPECT_EQ(take(History_Session_getTitle(ctx, key, 0)), "My Report.doc");
  EXPECT_EQ(take(History_Session_getTitle(ctx, key, 1)), "example.com/a/b");
  EXPECT_EQ(History_Session_getDocumentType(ctx, key, 0), 2);
}

TEST_F(HistoryService, LimitsChangeAtRunTimeAndLinksReadAsVisited) {
  setInt("Quarel_historyMax", 5);
  start();
  // Registers the history's own lookup as the answer to link queries, so the calls below go
  // through the database layer to the list.
  ASSERT_EQ(HistoryDb_initialise(ctx, History_linkVisited), 0);
  for (int i = 0; i < 5; i++) {
    KeldaTest_core()->fixedTime = Now + (uint32_t)i;
    std::string url = "http://l.example/" + std::to_string(i);
    History_fileInfo(ctx, url.c_str(), "t", i, History_Key_Global);
  }
  EXPECT_EQ(History_Session_getSize(ctx, History_Key_Global), 5);
  // Entries 3 and 4 survive the lower limit, so link 4 reads as visited and link 0 does not.
  setInt("Quarel_historyMax", 2);
  EXPECT_EQ(History_Session_getSize(ctx, History_Key_Global), 2);
  Url *seen = Url_createFromUtf8("http://l.example/4"), *gone = Url_createFromUtf8("http://l.example/0");
  int visited = -1;
  EXPECT_EQ(HistoryDb_linkVisited(ctx, seen, &visited), 0);
  EXPECT_EQ(visited, 1);
  // The return value is 0 for both links, as it reports the call and not the answer. The variable
  // still holds 1 from the first query, so reading 0 afterwards proves it was written.
  EXPECT_EQ(HistoryDb_linkVisited(ctx, gone, &visited), 0);
  EXPECT_EQ(visited, 0);
  Url_destroy(seen);
  Url_destroy(gone);
  History_finalise(ctx);
  // The file keeps the entries for the next run.
  EXPECT_TRUE(exists("hist/history.dat"));
  // Starting again in the same folder must load the two entries left after trimming, not the
  // original five.
  ASSERT_EQ(History_initialise(ctx), 0);
  EXPECT_EQ(History_Session_getSize(ctx, History_Key_Global), 2);
}

TEST_F(HistoryService, ADisabledHistoryAnswersAsForAnUnknownKey) {
  setInt("History.enable", 0);
  // Starting still succeeds when the history is disabled; what shows it is the empty slot and a
  // session key of 0, where the first real session gets 1.
  start();
  EXPECT_EQ(DataProviders_slot(ctx)->history, nullptr);
  EXPECT_EQ(History_Session_create(ctx), 0);
  EXPECT_EQ(History_Session_getSize(ctx, History_Key_Global), -1);
  EXPECT_EQ(History_Session_updateCurrentPosition(ctx, History_Key_Global, 1), -1);
  // Must be accepted without effect, as callers report pages without asking whether a history
  // exists.
  History_fileInfo(ctx, "http://x/", "x", 1, History_Key_Global);
  EXPECT_EQ(History_returnCurrentPage(ctx, History_Key_Global), nullptr);
}

// With its own list file, the global history keeps its thumbnails beside
// that file, never in the root folder.
TEST_F(HistoryService, AListFileOfItsOwnKeepsThumbnailsBesideIt) {
  setString("Quarel_historyListFile", "own/list.dat");
  // With History.dir unset, the folder can come only from the list file's own path.
  start(false);
  std::vector<uint16_t> p = pixels(8, 12, 5);
  History_fileInfo(ctx, "http://o.example/", "O", 3, History_Key_Global);
  EXPECT_EQ(History_thumbnail(ctx, p.data(), 8, 12, 16, 0, 3, History_Key_Global), 1);
  // The service is shut down before the folder is checked, so that the list file has been written.
  History_finalise(ctx);
  EXPECT_TRUE(exists("own/list.dat"));
  EXPECT_TRUE(exists("own/20231114221320.bmp"));
  EXPECT_FALSE(exists("20231114221320.bmp"));
}

} // namespace
