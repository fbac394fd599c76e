// Fields, header stories and bookmarks read; and the writers of the FIB,
// DOP, piece table, field, bookmark and header tables, byte for byte.
#include <functional>
#include <set>

#include "libraries/files/url.h"
#include "libraries/word/tests/word_test_util.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/word_export.h"
#include "libraries/word/word_reader.h"

namespace {

// A PLCF as it lies in a file: all the positions first, then the data records. n records go with n
// + 1 positions, the last one closing the final range, so four positions with six bytes of data
// make three two-byte records. The helper does not check the match, which lets a test build a
// damaged table.
std::vector<uint8_t> plcf(const std::vector<int32_t> &cps, const std::vector<uint8_t> &data) {
  Bytes b;
  for (int32_t cp : cps) b.u32((uint32_t)cp);
  b.raw(data);
  return b.b;
}

// Fixture for the tests that read. A test hands its tables over as plain bytes, openWith lays them
// out and opens the document, and the test then calls the build or read function of the table it
// is about.
class WordTables : public WordDocTest {
protected:
  // A Word 97 document of ccpText 100, ccpFtn 10, ccpHdd 50 whose table
  // stream holds the given tables at their pairs.
  int openWith(const std::vector<std::pair<int, std::vector<uint8_t>>> &tables, uint16_t ident = Word_Ident8) {
    DocStreams s;
    s.word = ident == Word_Ident8 ? Fib8() : Fib6();
    // A Word 6 document has no table stream of its own: its tables sit in the WordDocument stream,
    // so their offsets count from the start of the FIB. Appending through this reference serves
    // both generations.
    std::vector<uint8_t> &t = ident == Word_Ident8 ? s.table : s.word;
    if (ident == Word_Ident8) {
      // The three counts put the story starts at 0, 100 and 110, with every later story starting
      // at 160. The absolute positions expected below are built on these: relative position 2 of
      // the header story is 112.
      Put32(s.word, 76, 100);
      Put32(s.word, 80, 10);
      Put32(s.word, 84, 50);
      // One filler byte, so that the first table starts at offset 1 and not at 0.
      t = {0};
    } else {
      Put32(s.word, 52, 100);
      Put32(s.word, 56, 10);
      Put32(s.word, 60, 50);
      s.tableName = nullptr;
    }
    for (const auto &[pair, bytes] : tables) {
      // The offset must be taken before the bytes are appended, as it is the old end of the
      // stream. The pair is written after the insert, through s.word, so it does not matter that
      // the insert may have moved the buffer.
      uint32_t fc = (uint32_t)t.size();
      t.insert(t.end(), bytes.begin(), bytes.end());
      if (ident == Word_Ident8) Fib8Pair(s.word, pair, fc, (uint32_t)bytes.size());
      else Fib6Pair(s.word, pair, fc, (uint32_t)bytes.size());
    }
    return open(s);
  }
};

// Field marks are looked up by absolute position and story. The lookup subtracts the story's start
// and wants an exact match in that story's table, so 112 in story 2 finds the mark at 2, while 2
// itself finds nothing.
TEST_F(WordTables, FieldMarks) {
  // Only the low five bits of the first byte are the mark: 0xF5 & 0x1F is 0x15, or 21. The
  // separator's second byte is 0xFF here, yet 0 is expected, since a value is kept for the begin
  // and end marks but not for the separator.
  std::vector<uint8_t> main = plcf({5, 9, 12, 100}, {0x13, 0x58, 0x14, 0xFF, 0xF5, 0x80});
  std::vector<uint8_t> header = plcf({2, 50}, {0x13, 0x25});
  // The last table has three bytes, too few for even one position. Building must still succeed and
  // leave that story without marks, so that one bad table does not cost the others.
  ASSERT_EQ(openWith({{WordFib_PlcfFldMom, main}, {WordFib_PlcfFldHdr, header}, {WordFib_PlcfFldAtn, {1, 2, 3}}}), 0);
  ASSERT_EQ(buildFieldPlcfs(info), 0);
  struct Case {
    int32_t cp;
    int story;
    int err;
    uint8_t ch, value;
  } cases[] = {{5, 0, 0, 19, 0x58},     {9, 0, 0, 20, 0},        {12, 0, 0, 21, 0x80},
               {6, 0, Word_Err_NoFieldMark, 0, 0}, {112, 2, 0, 19, 0x25}, {2, 2, Word_Err_NoFieldMark, 0, 0},
               {5, 3, Word_Err_BadStory, 0, 0}, {5, 9, Word_Err_BadStory, 0, 0}, {0, 4, Word_Err_NoFieldMark, 0, 0}};
  for (const Case &c : cases) {
    // Starts as nonzero junk, so the zeros expected in the failing cases prove that the lookup
    // clears its result before it gives up.
    WordFieldCode code = {9, 9};
    EXPECT_EQ(getFieldCodeInformation(c.cp, c.story, info, &code), c.err) << c.cp << " " << c.story;
    EXPECT_EQ(code.ch, c.ch) << c.cp;
    EXPECT_EQ(code.value, c.value) << c.cp;
  }
  // Story 7 starts at 160, where the header story ends, because the counts after it are 0: 200 -
  // 160 is 40. Story 8 is past the last one that can be converted.
  int32_t rel = 0;
  EXPECT_EQ(MSWord_Header_convertCP_absToRel(7, 200, &rel, info), 0);
  EXPECT_EQ(rel, 40);
  EXPECT_EQ(MSWord_Header_convertCP_absToRel(8, 200, &rel, info), Word_Err_BadStory);
  // A table past the stream fails.
  uint8_t *buffer = nullptr;
  int32_t count = 0;
  EXPECT_EQ(readPlcf(&buffer, &count, 2, 1000, info), Ole_Err_EndOfStream);
  EXPECT_EQ(buffer, nullptr);
}

// The first six entries are not section headers, so a story's index is 6 + 6 * section + kind.
// Section 1, kind 4 is entry 16: 32 to 34, which is 142 to 144 once the header start of 110 is
// added. Bounds that cannot be used come back as 0 and 0 with no error.
TEST_F(WordTables, HeaderStoriesOfWord97) {
  std::vector<int32_t> cps;
  for (int i = 0; i < 19; i++) cps.push_back(i * 2);
  cps[12] = 3; // section 0 kind 5 runs backwards
  cps[18] = 60; // past the header story's end (50)
  ASSERT_EQ(openWith({{WordFib_PlcfHdd, plcf(cps, {})}}), 0);
  ASSERT_EQ(readPlcfhdd(info), 0);
  EXPECT_EQ(info->hddCount, 19);
  // Section 2, kind 0 is entry 18, the last, which has no following entry to end it. Kind 6 has to
  // be refused by its own range: as a bare index it would reach entry 12, which belongs to section
  // 1 and holds the usable range 3 to 26.
  struct Case {
    int section, kind;
    int32_t start, end;
  } cases[] = {{0, 0, 122, 124}, {1, 4, 142, 144}, {0, 5, 0, 0}, {1, 5, 0, 0}, {2, 0, 0, 0}, {0, 6, 0, 0}};
  for (const Case &c : cases) {
    int32_t start = -1, end = -1;
    EXPECT_EQ(getHeaderOrFooterBoundsCp(c.section, c.kind, &start, &end, info), 0);
    EXPECT_EQ(start, c.start) << c.section << "/" << c.kind;
    EXPECT_EQ(end, c.end) << c.section << "/" << c.kind;
  }
}

// Word 6 stores only the stories whose bit is set in grpfIhdt, so the index is headerStoryCounter
// plus the number of set bits below the asked kind. With 0x05, kind 0 is entry 1 (4 to 9), kind 1
// is absent, and kind 2 is entry 2 (9 to 20).
TEST_F(WordTables, HeaderStoriesOfWord6) {
  ASSERT_EQ(openWith({{WordFib_PlcfHdd, plcf({0, 4, 9, 20}, {})}}, Word_Ident6), 0);
  ASSERT_EQ(readPlcfhdd(info), 0);
  info->headerStoryCounter = 1;
  info->grpfIhdt = 0x05; // even header and even footer
  int32_t start = -1, end = -1;
  ASSERT_EQ(getHeaderOrFooterBoundsCp(0, 0, &start, &end, info), 0);
  EXPECT_EQ(start, 114);
  EXPECT_EQ(end, 119);
  ASSERT_EQ(getHeaderOrFooterBoundsCp(0, 1, &start, &end, info), 0);
  EXPECT_EQ(start + end, 0);
  ASSERT_EQ(getHeaderOrFooterBoundsCp(0, 2, &start, &end, info), 0);
  EXPECT_EQ(start, 119);
  EXPECT_EQ(end, 130);
  info->headerStoryCounter = 2; // the footer is the table's last entry: an empty story
  ASSERT_EQ(getHeaderOrFooterBoundsCp(0, 2, &start, &end, info), 0);
  EXPECT_EQ(start, 130);
  EXPECT_EQ(end, 130);
  // An index far past the table gives 0 and 0, unlike the last entry above, which gives an empty
  // story at its own position.
  info->headerStoryCounter = 50;
  ASSERT_EQ(getHeaderOrFooterBoundsCp(0, 0, &start, &end, info), 0);
  EXPECT_EQ(start + end, 0);
}

// A 16-bit bookmark name table.
std::vector<uint8_t> sttb(const std::vector<std::string> &names, int cData, int cbExtra) {
  // The leading 0xFFFF marks 16-bit characters. cData is passed in and not taken from
  // names.size(), so a test can make the two disagree.
  Bytes b;
  b.u16(0xFFFF).u16((uint32_t)cData).u16((uint32_t)cbExtra);
  for (const std::string &n : names) {
    b.u16((uint32_t)n.size());
    for (char c : n) b.u16((uint8_t)c);
    // The extra bytes follow each name, and a reader that does not step over them takes them for
    // the length of the next name.
    b.zeros((size_t)cbExtra);
  }
  return b.b;
}

// The walk has an order: a new section sets the range, a start found is reported as opened with
// its paragraph, and an end found is reported as closed. Until that report the same bookmark would
// be found again.
TEST_F(WordTables, BookmarksAndTheirWalk) {
  // The first two bytes of each record are an index into the ends, not into the names. Here they
  // are 2, 0 and 1, so bookmark 0 runs from 3 to 15, bookmark 1 from 10 to 12 and bookmark 2 from
  // 12 to 12.
  std::vector<uint8_t> bkf = plcf({3, 10, 12, 100}, {2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
  std::vector<uint8_t> bkl = plcf({12, 12, 15, 100}, {});
  ASSERT_EQ(openWith({{WordFib_SttbfBkmk, sttb({"ab", "c", "dd"}, 3, 2)}, {WordFib_PlcfBkf, bkf},
                      {WordFib_PlcfBkl, bkl}}),
            0);
  ASSERT_EQ(buildBookmarksTable(info), 0);
  ASSERT_NE(info->bookmarks, nullptr);
  ASSERT_EQ(info->bookmarks->count, 3);
  EXPECT_EQ(Narrow(bookmarkGetAnchor(info, 0)), "ab");
  EXPECT_EQ(Narrow(bookmarkGetAnchor(info, 1)), "c"); // the extra bytes skipped
  EXPECT_EQ(Narrow(bookmarkGetAnchor(info, 2)), "dd");
  EXPECT_EQ(bookmarkGetAnchor(info, 3), nullptr);
  EXPECT_EQ(info->bookmarks->marks[0].end, 15);
  // Only the addresses matter: they stand for two paragraphs, and an end is found only for the
  // paragraph its bookmark was opened on.
  int paragraph = 0, other = 0;
  bookmarkNewSection(info, 0, 100);
  // The range of starts leaves out its end: bookmark 0 starts at 3, so 0 to 3 misses it and 0 to 5
  // finds it. The range of ends takes its end in, as 11 to 12 below finds the ends at 12.
  EXPECT_EQ(bookmarkStartsInRange(info, 0, 3), Word_NoBookmark);
  EXPECT_EQ(bookmarkStartsInRange(info, 0, 5), 0);
  bookmarkOpened(info, &other, 0);
  EXPECT_EQ(bookmarkStartsInRange(info, 5, 20), 1);
  bookmarkOpened(info, &paragraph, 1);
  EXPECT_EQ(bookmarkStartsInRange(info, 10, 20), 2);
  bookmarkOpened(info, &paragraph, 2);
  EXPECT_EQ(bookmarkStartsInRange(info, 10, 20), Word_NoBookmark);
  // Bookmarks 1 and 2 both end at 12, opened on one paragraph: both come.
  int32_t first = bookmarkEndsInRange(info, &paragraph, 11, 12);
  // The call takes no index: it closes the bookmark the last search returned, so it must come
  // before the next search.
  bookmarkClosed(info);
  int32_t second = bookmarkEndsInRange(info, &paragraph, 11, 12);
  bookmarkClosed(info);
  // The order of two bookmarks with the same end is left open, so the pair is compared as a set.
  EXPECT_EQ(std::min(first, second), 1);
  EXPECT_EQ(std::max(first, second), 2);
  EXPECT_EQ(bookmarkEndsInRange(info, &paragraph, 11, 12), Word_NoBookmark);
  EXPECT_EQ(bookmarkEndsInRange(info, &other, 11, 12), Word_NoBookmark); // its end, 15, is not in range
  EXPECT_EQ(bookmarkEndsInRange(info, &other, 12, 20), 0);
  // A range outside the section gives nothing; null records are accepted.
  bookmarkNewSection(info, 20, 40);
  EXPECT_EQ(bookmarkStartsInRange(info, 0, 5), Word_NoBookmark);
  EXPECT_EQ(bookmarkStartsInRange(nullptr, 0, 5), Word_NoBookmark);
  bookmarkOpened(nullptr, nullptr, 0);
  bookmarkClosed(nullptr);
  EXPECT_EQ(bookmarkGetAnchor(nullptr, 0), nullptr);
}

// Damage is never an error here: the build returns 0 each time and keeps the bookmarks it can use,
// or none.
TEST_F(WordTables, DamagedBookmarkTables) {
  // The end indexes are 1 and 9. With two ends in the table, 1 gives 15 and 9 points outside, so
  // only the first bookmark is kept.
  std::vector<uint8_t> bkf = plcf({3, 10, 100}, {1, 0, 0, 0, 9, 0, 0, 0});
  std::vector<uint8_t> bkl = plcf({12, 15, 100}, {});
  struct Case {
    const char *what;
    std::vector<uint8_t> names, bkf, bkl;
    int count;
  } cases[] = {
      {"good but one end outside", sttb({"a", "b"}, 2, 0), bkf, bkl, 1},
      {"bkf disagrees with cData", sttb({"a", "b"}, 2, 0), plcf({3, 100}, {0, 0, 0, 0}), bkl, 0},
      {"second name runs past the table", sttb({"a", "bbbbbbbbbb"}, 2, 0), bkf, bkl, 1},
      {"table of two bytes", {0xFF, 0xFF}, bkf, bkl, 0},
      {"cData 0 counts the names", sttb({"a", "b"}, 0, 0), bkf, bkl, 1},
  };
  // Takes four bytes off the second name: its length still says ten characters, or 20 bytes, but
  // 16 are left.
  cases[2].names.resize(cases[2].names.size() - 4);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(openWith({{WordFib_SttbfBkmk, c.names}, {WordFib_PlcfBkf, c.bkf}, {WordFib_PlcfBkl, c.bkl}}), 0);
    ASSERT_EQ(buildBookmarksTable(info), 0);
    // No table at all and a table with no bookmarks both count as 0.
    EXPECT_EQ(info->bookmarks == nullptr ? 0 : info->bookmarks->count, c.count);
  }
  // Word 6: 8-bit names counted from the table.
  Bytes w6;
  // Each name is a length byte and its characters, and the table has no cData to go by. The end
  // indexes are 1 and 0, so bookmark 0 ends at 5 and not at 4.
  w6.u16(0).u8(2).u8('x').u8('y').u8(1).u8('z');
  ASSERT_EQ(openWith({{WordFib_SttbfBkmk, w6.b}, {WordFib_PlcfBkf, plcf({1, 2, 9}, {1, 0, 0, 0, 0, 0, 0, 0})},
                      {WordFib_PlcfBkl, plcf({4, 5, 9}, {})}},
                     Word_Ident6),
            0);
  ASSERT_EQ(buildBookmarksTable(info), 0);
  ASSERT_NE(info->bookmarks, nullptr);
  EXPECT_EQ(Narrow(bookmarkGetAnchor(info, 0)), "xy");
  EXPECT_EQ(info->bookmarks->marks[0].end, 5);
}

// ---- writers.

class WordWriters : public WordDocTest {
protected:
  // Runs body on a new stream "s" of a new compound file; the stream's bytes.
  std::vector<uint8_t> written(const std::function<void(Ole_stream *)> &body) {
    // The file is closed and opened again under the same name before reading, so a test compares
    // what was really stored and not what a stream still holds in memory. The stream passed to
    // body is closed on return: a context that was given it must be given a new one before the
    // next export.
    Url *url = MemFs_url("w");
    Ole_docFile *w = nullptr;
    EXPECT_EQ(Ole_docFile_create(url, &w, ctx), 0);
    Url_destroy(url);
    Ole_stream *s = nullptr;
    std::u16string name = U("s");
    EXPECT_EQ(Ole_stream_createByName(w, &s, 0, W(name)), 0);
    body(s);
    EXPECT_EQ(Ole_stream_close(&s), 0);
    EXPECT_EQ(Ole_docFile_sync(w), 0);
    EXPECT_EQ(Ole_docFile_close(&w), 0);
    url = MemFs_url("w");
    Ole_docFile *r = nullptr;
    EXPECT_EQ(Ole_docFile_open(url, &r, ctx), 0);
    Url_destroy(url);
    EXPECT_EQ(Ole_stream_openByName(r, &s, 0, W(name)), 0);
    std::vector<uint8_t> out(Ole_stream_size(s));
    // An empty stream is a valid result, and then there is no buffer to read into.
    if (!out.empty()) {
      EXPECT_EQ(Ole_stream_readGeneric(s, out.data(), (uint32_t)out.size()), 0);
    }
    Ole_docFile_close(&r);
    return out;
  }
};

// With no marks, nothing is written and lcb is 0, so there is not even a closing position. With n
// marks the table takes 4 * (n + 1) + 2 * n bytes.
TEST_F(WordWriters, FieldTables) {
  MSWord_ExportContext context = {};
  Export_Plcffld *t = nullptr;
  ASSERT_EQ(Export_Plcffld_create(&context, &t), 0);
  // Both start as 9 to show that the writer sets them even when it writes nothing.
  uint32_t fc = 9, lcb = 9;
  std::vector<uint8_t> empty = written([&](Ole_stream *s) { EXPECT_EQ(Export_Plcffld_write(t, s, &fc, &lcb), 0); });
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(lcb, 0u);
  for (int i = 0; i < 4; i++) {
    ASSERT_EQ(Export_Plcffld_add(t, 5 + 10 * i, {0x13, 0x58}), 0);
    ASSERT_EQ(Export_Plcffld_add(t, 9 + 10 * i, {0x14, 0}), 0);
  }
  ASSERT_EQ(Export_Plcffld_add(t, 50, {0x15, 0x80}), 0);
  std::vector<uint8_t> b = written([&](Ole_stream *s) {
    // Two bytes go in first, so an offset counted from the table and not from the stream would
    // show up as 0 and not 2.
    EXPECT_EQ(Ole_stream_writeGeneric(s, "xy", 2), 0);
    EXPECT_EQ(Export_Plcffld_write(t, s, &fc, &lcb), 0);
  });
  EXPECT_EQ(fc, 2u);
  EXPECT_EQ(lcb, 4u * 10 + 2 * 9);
  std::vector<uint8_t> expect = {'x', 'y'};
  Bytes e;
  for (int i = 0; i < 4; i++) e.u32(5 + 10 * i).u32(9 + 10 * i);
  // The closing position is the last mark's position plus one. Unlike the bookmark table, it needs
  // no limit set from outside.
  e.u32(50).u32(51);
  for (int i = 0; i < 4; i++) e.u8(0x13).u8(0x58).u8(0x14).u8(0);
  e.u8(0x15).u8(0x84); // the end mark's result is marked dirty
  expect.insert(expect.end(), e.b.begin(), e.b.end());
  EXPECT_EQ(b, expect);
  Export_Plcffld_destroy(t);
}

// Unlike the field table, an empty bookmark set is still written: a six-byte name header, and one
// closing position, the limit 102, in each of the two position tables.
TEST_F(WordWriters, BookmarkTables) {
  MSWord_ExportContext context = {};
  Export_Bookmark *t = nullptr;
  ASSERT_EQ(Export_Bookmark_create(&context, &t), 0);
  Export_Bookmark_setCpLim(t, 102);
  uint32_t fc[3], lcb[3];
  std::vector<uint8_t> empty = written([&](Ole_stream *s) {
    EXPECT_EQ(Export_Bookmark_writeSttbBkmk(t, s, &fc[0], &lcb[0]), 0);
    EXPECT_EQ(Export_Bookmark_writePlcfBkmkf(t, s, &fc[1], &lcb[1]), 0);
    EXPECT_EQ(Export_Bookmark_writePlcfBkmkl(t, s, &fc[2], &lcb[2]), 0);
  });
  EXPECT_EQ(lcb[0], 6u);
  EXPECT_EQ(lcb[1], 4u);
  EXPECT_EQ(lcb[2], 4u);
  EXPECT_EQ(empty, (std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0, 0, 102, 0, 0, 0, 102, 0, 0, 0}));
  int32_t index = -1;
  std::u16string a = U("a"), bb = U("bb");
  for (int i = 0; i < 8; i++) { // growth past the first six
    std::u16string n = U(("n" + std::to_string(i)).c_str());
    ASSERT_EQ(Export_Bookmark_getBookMarkIndex(t, W(n), &index), 0);
  }
  Export_Bookmark_destroy(t);
  // A new table, so that the indexes count from 0 again. Asking for an unknown name adds it and
  // asking again gives the same index, which lets the start and the end of a bookmark be set at
  // different times.
  ASSERT_EQ(Export_Bookmark_create(&context, &t), 0);
  ASSERT_EQ(Export_Bookmark_getBookMarkIndex(t, W(a), &index), 0);
  EXPECT_EQ(index, 0);
  ASSERT_EQ(Export_Bookmark_getBookMarkIndex(t, W(bb), &index), 0);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(Export_Bookmark_getBookMarkIndex(t, W(a), &index), 0);
  EXPECT_EQ(index, 0);
  Export_Bookmark_setBookMarkFirst(t, 0, 3);
  Export_Bookmark_setBookMarkLim(t, 0, 7);
  Export_Bookmark_setBookMarkFirst(t, 1, 5);
  Export_Bookmark_setBookMarkLim(t, 1, 6);
  Export_Bookmark_setCpLim(t, 20);
  std::vector<uint8_t> b = written([&](Ole_stream *s) {
    EXPECT_EQ(Export_Bookmark_writeSttbBkmk(t, s, &fc[0], &lcb[0]), 0);
    EXPECT_EQ(Export_Bookmark_writePlcfBkmkf(t, s, &fc[1], &lcb[1]), 0);
    EXPECT_EQ(Export_Bookmark_writePlcfBkmkl(t, s, &fc[2], &lcb[2]), 0);
  });
  Bytes e;
  // The names take 6 + 4 + 6 = 16 bytes and the starts 3 * 4 + 2 * 4 = 20, hence the offsets 16
  // and 36 below. Ends are written in bookmark order and not sorted (7 before 6), so each start's
  // index is simply its own number.
  e.u16(0xFFFF).u16(2).u16(0).u16(1).u16('a').u16(2).u16('b').u16('b');
  e.u32(3).u32(5).u32(20).u16(0).u16(0).u16(1).u16(0);
  e.u32(7).u32(6).u32(20);
  EXPECT_EQ(b, e.b);
  EXPECT_EQ(fc[1], 16u);
  EXPECT_EQ(fc[2], 16u + 20);
  Export_Bookmark_destroy(t);
}

// The arguments are kind, section counted from 1, start and end. The slot is 6 + 6 * (section - 1)
// + kind, so kind 5 of section 2 lands in slot 17.
TEST_F(WordWriters, HeaderTableAndPieces) {
  MSWord_ExportContext context = {};
  Export_Hdd *h = nullptr;
  ASSERT_EQ(Export_Hdd_create(&context, &h), 0);
  ASSERT_EQ(Export_Hdd_setStartEnd(h, 0, 1, 10, 20), 0);
  ASSERT_EQ(Export_Hdd_setStartEnd(h, 1, 1, 20, 25), 0);
  ASSERT_EQ(Export_Hdd_setStartEnd(h, 5, 2, 30, 40), 0);
  // There are six kinds, 0 to 5. Kind 6 must fail, or it would overwrite the first slot of the
  // next section.
  EXPECT_EQ(Export_Hdd_setStartEnd(h, 6, 1, 0, 0), 8);
  uint32_t fc = 0, lcb = 0;
  std::vector<uint8_t> b = written([&](Ole_stream *s) { EXPECT_EQ(Export_Hdd_writePlcfHdd(h, s, &fc, &lcb), 0); });
  Bytes e;
  // Each slot holds a start, and the following slot doubles as its end: 20 ends kind 0 and starts
  // kind 1. Two sections give 6 + 12 slots, then the last end, 40, and one more position, 41.
  for (int32_t v : {0, 0, 0, 0, 0, 0, 10, 20, 25, 0, 0, 0, 0, 0, 0, 0, 0, 30, 40, 41}) e.u32((uint32_t)v);
  EXPECT_EQ(b, e.b);
  Export_Hdd_destroy(h);
  // One 16-bit piece: the CLX of 21 bytes.
  ASSERT_EQ(MSWord_ExpMgr_addPCD(&context, 0, 57, 0x400), 0);
  b = written([&](Ole_stream *s) {
    context.tableStream = s;
    EXPECT_EQ(MSWord_exportClx(&context), 0);
  });
  // In order: the tag 2, the length 16, positions 0 and 57, two flag bytes, the file offset 0x400
  // and two zero bytes. The length leaves out the tag and itself: 21 - 5 = 16.
  EXPECT_EQ(b, (std::vector<uint8_t>{2, 16, 0, 0, 0, 0, 0, 0, 0, 57, 0, 0, 0, 0x50, 0, 0, 4, 0, 0, 0, 0}));
  EXPECT_EQ(context.fib.pair[WordFib_Clx].lcb, 21u);
  MSWord_ExportContext_finalise(&context);
}

// The DOP must be exported before the FIB, since its export fills in the pair that the FIB then
// writes out.
TEST_F(WordWriters, FibAndDopRoundTrip) {
  MSWord_ExportContext context = {};
  context.context = ctx;
  MSWord_initFIB(&context);
  MSWord_initDOP(&context);
  context.fib.fcMin = 0x400;
  context.fib.ccpText = 57;
  context.readOnlyRecommended = 1;
  std::vector<uint8_t> dop = written([&](Ole_stream *s) {
    context.tableStream = s;
    EXPECT_EQ(Ole_stream_writeGeneric(s, "abc", 3), 0);
    EXPECT_EQ(MSWord_exportDOP(&context), 0);
  });
  EXPECT_EQ(context.fib.pair[WordFib_Dop].fc, 3u);
  EXPECT_EQ(context.fib.pair[WordFib_Dop].lcb, 500u);
  ASSERT_EQ(dop.size(), 503u);
  EXPECT_EQ(dop[3], 0x22);
  // The number shares its word with a two-bit field below it, so 1 is stored as 1 << 2.
  EXPECT_EQ(dop[3 + 2] | dop[3 + 3] << 8, 4); // nFtn 1
  EXPECT_EQ(dop[3 + 10] | dop[3 + 11] << 8, 720);
  WordDOP back;
  MSWord_unpackDOP(dop.data() + 3, 500, &back);
  EXPECT_EQ(back.dttmCreated, back.dttmRevised);
  std::vector<uint8_t> word = written([&](Ole_stream *s) {
    context.wordStream = s;
    EXPECT_EQ(MSWord_exportFIB(&context), 0);
  });
  // The sizes fit together: 108 pairs of 8 bytes from offset 154 end at 1018, where a count of 2
  // announces two more words, ending at 1024. That is 0x400, the fcMin set above, so the text can
  // follow directly.
  ASSERT_EQ(word.size(), 1024u);
  EXPECT_EQ(word[1018] | word[1019] << 8, 2);
  EXPECT_EQ(word[1020] | word[1021] << 8, 0xD9);
  EXPECT_EQ(word[2] | word[3] << 8, 0xC2);
  EXPECT_EQ(word[152] | word[153] << 8, 108);
  uint16_t flags = (uint16_t)(word[10] | word[11] << 8);
  EXPECT_TRUE(flags & WordFib_fWhichTblStm);
  EXPECT_TRUE(flags & WordFib_fReadOnlyRecommended);
  // Read back through the reader.
  DocStreams s;
  s.word = word;
  // The DOP keeps its three leading bytes, because the FIB says it starts at offset 3, and 503
  // bytes are just enough for the 500 read from there.
  s.table = std::vector<uint8_t>(503);
  std::copy(dop.begin(), dop.end(), s.table.begin());
  ASSERT_EQ(open(s), 0);
  EXPECT_EQ(info->fib.ccpText, 57u);
  EXPECT_EQ(info->fib.pair[WordFib_Dop].lcb, 500u);
  EXPECT_EQ(info->fib.nFibBack, 0xBF);
  EXPECT_EQ(info->fib.pnFbpPapFirst, 0xFFFFFu);
  ASSERT_EQ(buildDOP(info), 0);
  EXPECT_EQ(info->dop.dxaTab, 720);
  MSWord_ExportContext_finalise(&context);
}

// A DOP kept from the source is written at its length with its bytes, but
// for what the save sets: the header-story flags, the statistics and list
// cache hints (0) and the revision date; the creation date stays.
TEST_F(WordWriters, DopKeptFromTheSource) {
  std::vector<uint8_t> source(620);
  for (size_t i = 0; i < source.size(); i++) source[i] = (uint8_t)(i * 5 + 1);
  MSWord_ExportContext context = {};
  context.context = ctx;
  // The defaults come first and the source is laid over them; the other way round, the defaults
  // would replace what was taken from the source.
  MSWord_initDOP(&context);
  MSWord_initDOPFromSource(&context, source.data(), (uint32_t)source.size());
  // A change made to the unpacked DOP has to win over the kept bytes: source[0] is 1, so byte 0
  // must come out as 0.
  context.dop.flags0 &= ~1u; // not facing pages, as the header export finds
  std::vector<uint8_t> dop = written([&](Ole_stream *s) {
    context.tableStream = s;
    EXPECT_EQ(MSWord_exportDOP(&context), 0);
  });
  EXPECT_EQ(context.fib.pair[WordFib_Dop].lcb, 620u);
  ASSERT_EQ(dop.size(), 620u);
  // Offsets the save writes as 0: byte 1, which holds the header-story flags, and the ranges
  // below, each without its upper bound, so 38 to 52 means bytes 38 to 51. Any other byte, past
  // the 500 known ones too, must match the source.
  std::set<size_t> zero = {1};
  for (auto [from, to] : {std::pair{38, 52}, {56, 78}, {426, 434}, {472, 488}})
    for (int i = from; i < to; i++) zero.insert((size_t)i);
  for (size_t i = 0; i < dop.size(); i++) {
    if (i >= 24 && i < 28) continue; // the revision date: now
    uint8_t want = zero.count(i) ? 0 : i == 0 ? (uint8_t)(source[0] & ~1u) : source[i];
    EXPECT_EQ(dop[i], want) << "byte " << i;
  }
  // Too short a block is not taken: the defaults stay.
  MSWord_ExportContext fresh = {};
  MSWord_initDOP(&fresh);
  // One byte less than the 500 of a full record, so the block is refused as a whole and not taken
  // in part.
  MSWord_initDOPFromSource(&fresh, source.data(), 499);
  EXPECT_EQ(fresh.sourceDop, nullptr);
  EXPECT_EQ(fresh.dop.dxaTab, 720);
}

} // namespace

namespace {

// Field codes to link targets: bookmarks get "#", paths stand as they are.
TEST(WordFieldTargets, HyperlinkAndPageRefCodes) {
  // The name must be the whole first word, in either case: " page " matches and " PAGES " does
  // not. A quoted target needs its closing quote, and a doubled backslash inside it becomes one. A
  // PAGEREF target ends at a blank, so without one there is no target, though the kind is still
  // reported.
  struct Case {
    const char16_t *code;
    int kind;
    const char *target; // null: none
  } cases[] = {
      {u" HYPERLINK \\l \"Chapter2\" ", MSWord_Field_Hyperlink, "#Chapter2"},
      {u" HYPERLINK \"http://example.com/a b\" ", MSWord_Field_Hyperlink, "http://example.com/a b"},
      {u"HYPERLINK \"C:\\\\docs\\\\x.doc\"\u0001", MSWord_Field_Hyperlink, "C:\\docs\\x.doc"},
      {u"HYPERLINK", MSWord_Field_Hyperlink, nullptr},        // nothing after the name
      {u"HYPERLINK \"", MSWord_Field_Hyperlink, nullptr},     // a lone quote
      {u"\" HYPERLINK", MSWord_Field_Other, nullptr},         // the name is not the first word
      {u" PAGEREF _Toc123 \\h ", MSWord_Field_PageRef, "#_Toc123"},
      {u" PAGEREF _Toc123", MSWord_Field_PageRef, nullptr},  // no blank after the target
      {u" PAGE \\* MERGEFORMAT ", MSWord_Field_Page, nullptr},
      {u" page ", MSWord_Field_Page, nullptr},
      {u" PAGES ", MSWord_Field_Other, nullptr},
      {u"", MSWord_Field_Other, nullptr},
  };
  for (const Case &c : cases) {
    std::u16string code = c.code;
    int kind = -1;
    uint16_t *target = nullptr;
    // The code is passed with its length and does not rely on a terminator. A missing target is
    // not an error: the call returns 0 and leaves target null.
    ASSERT_EQ(MSWord_Edr_TextGroup_fieldTarget((const uint16_t *)code.data(), (int32_t)code.size(), &kind, &target), 0);
    EXPECT_EQ(kind, c.kind) << Narrow((const uint16_t *)code.c_str());
    if (c.target == nullptr) EXPECT_EQ(target, nullptr) << Narrow((const uint16_t *)code.c_str());
    else EXPECT_EQ(Narrow(target), c.target);
    // The caller owns the target and frees it on every pass, also when it is null.
    Pal_Mem_free(target);
  }
}

} // namespace
