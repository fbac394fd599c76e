// The compound-file reader: the header checks and the other edge cases as a
// table, reads, seeks, strings and the walk, forward-only files, and
// hostile files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/word/tests/ole_test_util.h"

namespace {

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
void put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
size_t sectorAt(uint32_t s) { return 512 + (size_t)s * 512; }

std::vector<uint8_t> pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + seed * 13 + (i >> 9));
  return v;
}

// The layout of the base file written below: sector 0 FAT, 1-8 "big",
// 9 the mini stream, 10 the mini FAT, 11 the directory.
enum { kBig = 1, kMiniStream = 9, kMiniFat = 10, kDir = 11 };
// Directory ids: 0 root, 1 "big", 2 "small", 3 "dir", 4 "x" (in "dir").
size_t entryAt(uint32_t id) { return sectorAt(kDir) + id * 128; }

class OleReader : public MemFsTest {
protected:
  std::vector<uint8_t> base() {
    Url *url = MemFs_url("base");
    Ole_docFile *doc = nullptr;
    EXPECT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
    Url_destroy(url);
    auto put = [&](uint32_t parent, const char *name, const std::vector<uint8_t> &bytes) {
      Ole_stream *s = nullptr;
      std::u16string n = U(name);
      ASSERT_EQ(Ole_stream_createByName(doc, &s, parent, W(n)), 0);
      ASSERT_EQ(Ole_stream_writeGeneric(s, bytes.data(), (uint32_t)bytes.size()), 0);
    };
    put(0, "big", pattern(4096, 1));
    put(0, "small", pattern(100, 2));
    uint32_t dir = 0;
    std::u16string dn = U("dir");
    EXPECT_EQ(Ole_entry_createDirectory(doc, 0, W(dn), nullptr, &dir), 0);
    put(dir, "x", {'a', 'b', 0, 'c', 'd', 0, 'e', 0, 0, 0, 'f'});
    EXPECT_EQ(Ole_docFile_sync(doc), 0);
    EXPECT_EQ(Ole_docFile_close(&doc), 0);
    std::vector<uint8_t> b = MemFs_files()["base"].data;
    EXPECT_EQ(le32(b, 48), (uint32_t)kDir);
    EXPECT_EQ(le32(b, 60), (uint32_t)kMiniFat);
    return b;
  }

  int open(const std::vector<uint8_t> &bytes, Ole_docFile **doc, bool randomAccess = true) {
    MemFile &f = MemFs_files()["r"];
    f = MemFile();
    f.data = bytes;
    f.randomAccess = randomAccess;
    Url *url = MemFs_url("r");
    int err = Ole_docFile_open(url, doc, ctx);
    Url_destroy(url);
    return err;
  }

  std::vector<std::string> listing(const std::vector<uint8_t> &bytes, bool randomAccess = true) {
    Ole_docFile *doc = nullptr;
    int err = open(bytes, &doc, randomAccess);
    if (err != 0) return {"ERROR " + std::to_string(err)};
    std::vector<std::string> out = OurListing(doc, &err);
    Ole_docFile_close(&doc);
    return out;
  }
};

TEST_F(OleReader, OpenChecksAsATable) {
  const std::vector<uint8_t> good = base();
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> change;
    int expected;
  };
  const Case cases[] = {
      {"as written", [](std::vector<uint8_t> &) {}, 0},
      {"empty file", [](std::vector<uint8_t> &b) { b.clear(); }, Ole_Err_EmptyFile},
      {"100 bytes", [](std::vector<uint8_t> &b) { b.resize(100); }, Ole_Err_ShortHeader},
      {"signature", [](std::vector<uint8_t> &b) { b[7] = 0; }, Ole_Err_BadSignature},
      {"minor 0x21", [](std::vector<uint8_t> &b) { put16(b, 24, 0x21); }, 0},
      {"minor 0x3E", [](std::vector<uint8_t> &b) { put16(b, 24, 0x3E); }, 0},
      {"minor 0x3C", [](std::vector<uint8_t> &b) { put16(b, 24, 0x3C); }, Ole_Err_BadVersion},
      {"major 4", [](std::vector<uint8_t> &b) { put16(b, 26, 4); }, Ole_Err_BadVersion},
      {"major 4, minor 0x3E", [](std::vector<uint8_t> &b) { put16(b, 26, 4), put16(b, 24, 0x3E); }, Ole_Err_BadVersion},
      {"byte order FE FE", [](std::vector<uint8_t> &b) { b[29] = 0xFE; }, Ole_Err_BadByteOrder},
      {"sector shift 0", [](std::vector<uint8_t> &b) { put16(b, 30, 0); }, Ole_Err_BadSectorShift},
      {"sector shift 12", [](std::vector<uint8_t> &b) { put16(b, 30, 12); }, Ole_Err_BadSectorShift},
      {"sector shift 40", [](std::vector<uint8_t> &b) { put16(b, 30, 40); }, Ole_Err_BadSectorShift},
      {"mini shift 0", [](std::vector<uint8_t> &b) { put16(b, 32, 0); }, Ole_Err_BadSectorShift},
      {"mini shift 7", [](std::vector<uint8_t> &b) { put16(b, 32, 7); }, Ole_Err_BadMiniShift},
      {"mini shift 10", [](std::vector<uint8_t> &b) { put16(b, 32, 10); }, Ole_Err_BadMiniShift},
      {"name length 66", [](std::vector<uint8_t> &b) { put16(b, entryAt(2) + 64, 66); }, Ole_Err_BadNameLength},
      {"110 FAT sectors, no DIFAT", [](std::vector<uint8_t> &b) { put32(b, 44, 110); }, Ole_Err_BadSector},
      {"directory outside the file", [](std::vector<uint8_t> &b) { put32(b, 48, 5000); }, Ole_Err_BadSector},
      {"directory at a marker", [](std::vector<uint8_t> &b) { put32(b, 48, 0xFFFFFFFE); }, Ole_Err_BadSector},
      {"mini FAT 0xFFFFFFFF", [](std::vector<uint8_t> &b) { put32(b, 60, 0xFFFFFFFF); }, Ole_Err_BadSector},
      {"FAT sector outside the file", [](std::vector<uint8_t> &b) { put32(b, 76, 70000); }, Ole_Err_BadSector},
      {"FAT count beyond the file", [](std::vector<uint8_t> &b) { put32(b, 44, 0xFFFFFFFF); }, Ole_Err_BadSector},
      {"directory leaves the file", [](std::vector<uint8_t> &b) { b.resize(sectorAt(kDir) + 300); }, Ole_Err_NoDirectory},
      {"directory chain loops", [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * kDir, kDir); }, Ole_Err_NoDirectory},
      {"directory chain runs into a free sector",
       [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * kDir, 0xFFFFFFFF); }, Ole_Err_Unallocated},
      {"root start 0xFFFFFFFD", [](std::vector<uint8_t> &b) { put32(b, entryAt(0) + 116, 0xFFFFFFFD); }, Ole_Err_BadSector},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    c.change(b);
    Ole_docFile *doc = (Ole_docFile *)1;
    EXPECT_EQ(open(b, &doc), c.expected);
    if (c.expected != 0) {
      EXPECT_EQ(doc, nullptr);
    }
    Ole_docFile_close(&doc);
  }
}

TEST_F(OleReader, DifatCountsAndForwardOnlyFiles) {
  // A file needing one DIFAT sector, cut down to its header and tables by
  // changing the header only.
  std::vector<uint8_t> b = base();
  // 110 FAT sectors: the 110th is named in DIFAT sector 12 (appended).
  b.resize(sectorAt(120));
  put32(b, 44, 110);
  for (int i = 1; i < 109; i++) put32(b, 76 + 4 * i, 0);
  put32(b, 68, 12);
  put32(b, 72, 1);
  for (int i = 0; i < 127; i++) put32(b, sectorAt(12) + 4 * i, 0);
  put32(b, sectorAt(12) + 508, 0xFFFFFFFE);
  Ole_docFile *doc = nullptr;
  EXPECT_EQ(open(b, &doc), 0);
  Ole_docFile_close(&doc);
  struct Case {
    const char *what;
    uint32_t difatCount, next;
    bool randomAccess;
    int expected;
  } cases[] = {
      {"no DIFAT sector", 0, 0xFFFFFFFE, true, Ole_Err_NoDifat},
      {"chain one short", 2, 0xFFFFFFFE, true, Ole_Err_BadDifat},
      {"chain goes on", 1, 12, true, Ole_Err_BadDifat},
      {"chain loops", 2, 12, true, Ole_Err_BadDifat},
      {"forward only", 1, 0xFFFFFFFE, false, Ole_Err_NoPageTable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> x = b;
    put32(x, 72, c.difatCount);
    put32(x, sectorAt(12) + 508, c.next);
    EXPECT_EQ(open(x, &doc, c.randomAccess), c.expected);
    EXPECT_EQ(doc, nullptr);
  }
}

TEST_F(OleReader, FileMustStartAtPositionZero) {
  MemFs_files()["p"].data = base();
  File *file = MemFs_open("p", ctx);
  ASSERT_NE(file, nullptr);
  const unsigned char *data = nullptr;
  size_t length = 0;
  ASSERT_EQ(File_read(file, 1, &data, &length), 0);
  ASSERT_EQ(File_readDone(file, 1), 0);
  Ole_docFile *doc = nullptr;
  EXPECT_EQ(Ole_docFile_openByFileHandle(file, &doc), Ole_Err_NotAtStart);
  ASSERT_EQ(File_setPos(file, 0), 0);
  EXPECT_EQ(Ole_docFile_openByFileHandle(file, &doc), 0);
  EXPECT_EQ(Ole_docFile_close(&doc), 0);
  EXPECT_EQ(File_close(file), 0); // the caller's file stays open
}

// Every number of the header, the tables and the directory swapped.
std::vector<uint8_t> toBigEndian(const std::vector<uint8_t> &le) {
  std::vector<uint8_t> b = le;
  auto swap16 = [&](size_t at) { std::swap(b[at], b[at + 1]); };
  auto swap32 = [&](size_t at) {
    std::swap(b[at], b[at + 3]);
    std::swap(b[at + 1], b[at + 2]);
  };
  for (size_t at : {24, 26, 28, 30, 32}) swap16(at);
  for (size_t at = 40; at < 512; at += 4) swap32(at);
  for (uint32_t s : {0u, (uint32_t)kMiniFat}) for (int i = 0; i < 128; i++) swap32(sectorAt(s) + 4 * i);
  for (uint32_t e = 0; e < 8; e++) {
    size_t at = sectorAt(kDir) + (e % 4) * 128 + (e / 4) * 512;
    if (at + 128 > b.size()) break;
    for (int i = 0; i < 33; i++) swap16(at + 2 * i);
    for (size_t f : {68, 72, 76, 96, 100, 104, 108, 112, 116, 120, 124}) swap32(at + f);
  }
  return b;
}

TEST_F(OleReader, BigEndianFilesReadAlike) {
  std::vector<uint8_t> le = base();
  std::vector<uint8_t> be = toBigEndian(le);
  EXPECT_EQ(be[28], 0xFF);
  EXPECT_EQ(be[29], 0xFE);
  std::vector<std::string> expected = listing(le);
  EXPECT_EQ(expected.size(), 4u);
  EXPECT_EQ(listing(be), expected);
}

TEST_F(OleReader, ReadsSeeksAndStrings) {
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(open(base(), &doc), 0);
  Ole_stream *big = nullptr, *small = nullptr;
  ASSERT_EQ(Ole_stream_openByName(doc, &big, 0, W(U("big"))), 0);
  ASSERT_EQ(Ole_stream_openByName(doc, &small, 0, W(U("small"))), 0);
  EXPECT_TRUE(big->entry->big);    // exactly the cutoff: big pages
  EXPECT_FALSE(small->entry->big); // below it: the mini stream
  std::vector<uint8_t> want = pattern(4096, 1);
  uint8_t buffer[200];
  uint32_t count = 0;
  EXPECT_EQ(Ole_stream_readBlockFrom(big, 3000, 100, &count, buffer), 0);
  EXPECT_EQ(memcmp(buffer, want.data() + 3000, 100), 0);
  EXPECT_EQ(Ole_stream_seek(big, 4086, 0), 0);
  EXPECT_EQ(Ole_stream_readBlock(big, 100, &count, buffer), Ole_Err_EndOfStream);
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(memcmp(buffer, want.data() + 4086, 10), 0);
  EXPECT_EQ(Ole_stream_tell(big), 4096u);
  EXPECT_EQ(Ole_stream_eof(big), Ole_Err_EndOfStream);
  EXPECT_EQ(Ole_stream_readBlock(big, 100, &count, buffer), Ole_Err_EndOfStream);
  EXPECT_EQ(count, 0u);
  struct Seek {
    int64_t offset;
    int whence;
    int expected;
    uint32_t position;
  } seeks[] = {{4096, 0, 0, 4096}, {4097, 0, Ole_Err_SeekBeyondEnd, 4096}, {-5000, 1, Ole_Err_SeekBeyondEnd, 4096},
               {-96, 1, 0, 4000},  {97, 1, Ole_Err_SeekBeyondEnd, 4000},  {-1, 0, Ole_Err_SeekBeyondEnd, 4000},
               {12345, 2, 0, 4096}, {0x100000000ll, 1, Ole_Err_SeekBeyondEnd, 4096}};
  for (const Seek &s : seeks) {
    SCOPED_TRACE(s.offset);
    EXPECT_EQ(Ole_stream_seek(big, s.offset, s.whence), s.expected);
    EXPECT_EQ(Ole_stream_tell(big), s.position);
  }
  EXPECT_EQ(Ole_stream_rewind(small), 0);
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  std::vector<uint8_t> smallBytes = pattern(100, 2);
  EXPECT_EQ(Ole_stream_readUInt16(small, &u16), 0);
  EXPECT_EQ(u16, smallBytes[0] | smallBytes[1] << 8);
  EXPECT_EQ(Ole_stream_readUInt32(small, &u32), 0);
  EXPECT_EQ(u32, le32(smallBytes, 2));
  EXPECT_EQ(Ole_stream_seek(small, 98, 0), 0);
  EXPECT_EQ(Ole_stream_readUInt32(small, &u32), Ole_Err_EndOfStream);

  // "x" holds "ab\0cd\0e\0\0\0f".
  Ole_stream *x = nullptr;
  uint32_t dir = 0;
  ASSERT_EQ(Ole_entry_find(doc, 0, &dir, W(U("dir"))), 0);
  ASSERT_EQ(Ole_stream_openByName(doc, &x, dir, W(U("x"))), 0);
  uint8_t text[8];
  uint32_t units = 0;
  EXPECT_EQ(Ole_stream_readStrNUInt8(x, text, 8, &units), 0);
  EXPECT_EQ(units, 2u);
  EXPECT_STREQ((char *)text, "ab");
  EXPECT_EQ(Ole_stream_readStrNUInt8(x, text, 2, &units), Ole_Err_NoTerminator); // room for one unit
  EXPECT_EQ(units, 1u);
  EXPECT_EQ(text[1], 0);
  uint16_t wide[8];
  EXPECT_EQ(Ole_stream_seek(x, 6, 0), 0);
  EXPECT_EQ(Ole_stream_readStrNUnicode(x, wide, 8, &units), 0); // "e\0" then "\0\0"
  EXPECT_EQ(units, 1u);
  EXPECT_EQ(wide[0], 'e');
  EXPECT_EQ(Ole_stream_readStrNUnicode(x, wide, 8, &units), Ole_Err_ShortUnit); // "\0f" ... then 1 byte
  EXPECT_EQ(Ole_stream_close(&x), 0);
  EXPECT_EQ(x, nullptr);
  Ole_stream stale = *big;
  Ole_stream *stalePtr = &stale;
  EXPECT_EQ(Ole_stream_close(&stalePtr), Ole_Err_StreamNotOpen);
  EXPECT_EQ(Ole_stream_open(doc, &x, 77), Ole_Err_NoEntry);
  Ole_docFile_close(&doc); // closes the open cursors too
}

// Two streams of big pages read by turns in short pieces, one of them
// seeking back and forth: the depot keeps one page, so each read drops the
// other stream's page; every piece holds the stream's own bytes.
TEST_F(OleReader, StreamsReadByTurnsReadTheirOwnBytes) {
  Url *url = MemFs_url("two");
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
  Url_destroy(url);
  std::vector<uint8_t> want[2] = {pattern(5000, 3), pattern(5000, 4)};
  const char *names[2] = {"one", "two"};
  for (int i = 0; i < 2; i++) {
    Ole_stream *s = nullptr;
    std::u16string n = U(names[i]);
    ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
    ASSERT_EQ(Ole_stream_writeGeneric(s, want[i].data(), 5000), 0);
  }
  ASSERT_EQ(Ole_docFile_sync(doc), 0);
  ASSERT_EQ(Ole_docFile_close(&doc), 0);
  for (bool randomAccess : {true, false}) {
    SCOPED_TRACE(randomAccess);
    ASSERT_EQ(open(MemFs_files()["two"].data, &doc, randomAccess), 0);
    Ole_stream *s[2] = {};
    for (int i = 0; i < 2; i++) ASSERT_EQ(Ole_stream_openByName(doc, &s[i], 0, W(U(names[i]))), 0);
    ASSERT_TRUE(s[0]->entry->big && s[1]->entry->big);
    uint32_t at[2] = {0, 0};
    for (int step = 0; at[0] < 5000 || at[1] < 5000; step++) {
      int i = step % 2;
      if (at[i] >= 5000) continue;
      // The first stream goes back over what it read now and then (forward
      // only files cannot: they read on).
      if (randomAccess && i == 0 && step % 20 == 4 && at[0] > 100) {
        at[0] -= 100;
        ASSERT_EQ(Ole_stream_seek(s[0], at[0], 0), 0);
      }
      uint8_t piece[13];
      uint32_t n = 5000 - at[i] < 13 ? 5000 - at[i] : 13, count = 0;
      ASSERT_EQ(Ole_stream_readBlock(s[i], n, &count, piece), 0) << at[i];
      ASSERT_EQ(count, n);
      ASSERT_EQ(memcmp(piece, want[i].data() + at[i], n), 0) << "stream " << i << " at " << at[i];
      at[i] += n;
    }
    Ole_docFile_close(&doc);
  }
}

TEST_F(OleReader, EntriesAndTheWalk) {
  std::vector<uint8_t> b = base();
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(open(b, &doc), 0);
  uint32_t id = 0, type = 0, size = 0;
  ASSERT_EQ(Ole_entry_first(doc, 0, &id), 0);
  EXPECT_NE(id, 0u); // the root is no one's child
  // In name order: big, dir, small (3-letter names before 5-letter).
  std::vector<uint32_t> ids = {id};
  while (Ole_entry_next(doc, 0, &id) == 0) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 2}));
  uint32_t last = 2;
  EXPECT_EQ(Ole_entry_next(doc, 0, &last), Ole_Err_NoMoreChildren);
  uint32_t x = 4, root = 0;
  EXPECT_EQ(Ole_entry_next(doc, 0, &x), Ole_Err_NoChild);
  EXPECT_EQ(Ole_entry_next(doc, 0, &root), Ole_Err_NoChild);
  EXPECT_EQ(Ole_entry_first(doc, 2, &id), Ole_Err_NoChild);
  EXPECT_EQ(Ole_entry_find(doc, 0, &id, W(U("dir"))), 0);
  EXPECT_EQ(id, 3u);
  EXPECT_EQ(Ole_entry_find(doc, 0, &id, W(U("DIR"))), Ole_Err_NoChild);
  EXPECT_EQ(Ole_entry_find(doc, 0, &id, W(U("x"))), Ole_Err_NoChild);
  EXPECT_EQ(Ole_entry_readType(doc, 0, &type), 0);
  EXPECT_EQ(type, (uint32_t)Ole_Type_Root);
  EXPECT_EQ(Ole_entry_readType(doc, 3, &type), 0);
  EXPECT_EQ(type, (uint32_t)Ole_Type_Storage);
  EXPECT_EQ(Ole_entry_readSize(doc, 2, &size), 0);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(Ole_entry_exists(doc, 4), 0);
  EXPECT_EQ(Ole_entry_exists(doc, 5), Ole_Err_NoEntry);
  EXPECT_EQ(Ole_entry_readClassId(doc, 5, nullptr), Ole_Err_NoEntry);
  const uint16_t *name = nullptr;
  EXPECT_EQ(Ole_entry_readName(doc, 9, &name), Ole_Err_NoEntry);
  Ole_docFile_close(&doc);

  // An entry of name length 0 hides what is reached only through it: "x"
  // alone, and "dir", the root of the root's sibling tree, everything.
  std::vector<uint8_t> hidden = b;
  put16(hidden, entryAt(4) + 64, 0);
  EXPECT_EQ(listing(hidden).size(), 3u);
  ASSERT_EQ(le32(b, entryAt(0) + 76), 3u);
  put16(hidden, entryAt(3) + 64, 0);
  EXPECT_EQ(listing(hidden).size(), 0u);
  // Linked twice (as "x"'s right sibling too, and the root as a child of
  // "x"): listed once.
  std::vector<uint8_t> twice = b;
  put32(twice, entryAt(4) + 72, 1);
  put32(twice, entryAt(4) + 76, 0);
  EXPECT_EQ(listing(twice), listing(b));
}

TEST_F(OleReader, ForwardOnlyFilesReadTheSame) {
  std::vector<uint8_t> b = base();
  EXPECT_EQ(listing(b, false), listing(b, true));
  // Release and read again: both serve the page from their cache (a
  // random-access file keeps the last page it read, a forward-only one
  // the pages it passed).
  for (bool randomAccess : {true, false}) {
    SCOPED_TRACE(randomAccess);
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(open(b, &doc, randomAccess), 0);
    Ole_stream *s = nullptr;
    ASSERT_EQ(Ole_stream_openByName(doc, &s, 0, W(U("big"))), 0);
    uint8_t buffer[16];
    uint32_t count = 0;
    // Forward only: the page must come after what the open read.
    uint32_t offset = randomAccess ? 0 : 7 * 512;
    ASSERT_EQ(Ole_stream_readBlockFrom(s, offset, 16, &count, buffer), 0);
    uint64_t before = MemFs_files()["r"].bytesRead;
    ASSERT_EQ(Ole_stream_readBlockFrom(s, offset, 16, &count, buffer), 0);
    EXPECT_EQ(MemFs_files()["r"].bytesRead - before, 0u);
    Ole_docFile_close(&doc);
  }
  // A random-access file keeps one page: small reads in turn read each of
  // the stream's pages once, and a page left behind is read again.
  {
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(open(b, &doc, true), 0);
    Ole_stream *s = nullptr;
    ASSERT_EQ(Ole_stream_openByName(doc, &s, 0, W(U("big"))), 0);
    std::vector<uint8_t> want = pattern(4096, 1), got(4096);
    uint64_t before = MemFs_files()["r"].bytesRead;
    for (uint32_t at = 0; at < 4096; at += 16) ASSERT_EQ(Ole_stream_readGeneric(s, got.data() + at, 16), 0);
    EXPECT_EQ(got, want);
    EXPECT_EQ(MemFs_files()["r"].bytesRead - before, 4096u);
    uint8_t buffer[16];
    uint32_t count = 0;
    before = MemFs_files()["r"].bytesRead;
    ASSERT_EQ(Ole_stream_readBlockFrom(s, 0, 16, &count, buffer), 0);
    EXPECT_EQ(MemFs_files()["r"].bytesRead - before, 512u);
    EXPECT_EQ(memcmp(buffer, want.data(), 16), 0);
    Ole_docFile_close(&doc);
  }
  // A forward-only file never goes back: the directory (sector 11) was read
  // at open, the mini FAT after it... and "big" lies before them but was
  // cached on the way.
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(open(b, &doc, false), 0);
  Ole_depot *d = doc->depot;
  uint32_t sector = kMiniStream;
  unsigned char *page = nullptr;
  EXPECT_EQ(Ole_depot_readBigPage(d, sector, &page, nullptr), 0);
  EXPECT_EQ(Ole_depot_releaseBigPage(d, sector, &page), 0);
  unsigned char other[512];
  page = other;
  sector = kBig;
  EXPECT_EQ(Ole_depot_readBigPage(d, sector, &page, nullptr), 0);
  unsigned char *wrong = other;
  EXPECT_EQ(Ole_depot_releaseBigPage(d, sector, &wrong), Ole_Err_WrongPage);
  EXPECT_EQ(Ole_depot_releaseBigPage(d, sector, &page), 0);
  page = nullptr;
  EXPECT_EQ(Ole_depot_readBigPage(d, 0, &page, nullptr), Ole_Err_Unallocated); // the FAT sector
  // Once a little page is read, its mini-stream sector is split.
  Ole_stream *small = nullptr;
  uint8_t byte = 0;
  ASSERT_EQ(Ole_stream_openByName(doc, &small, 0, W(U("small"))), 0);
  ASSERT_EQ(Ole_stream_readUInt8(small, &byte), 0);
  EXPECT_EQ(Ole_depot_readBigPage(d, kMiniStream, &page, nullptr), Ole_Err_Consumed);
  Ole_docFile_close(&doc);
}

// A damaged chain keeps the pages before the damage readable: a read of
// the whole stream copies them and stops with the code of the first page
// beyond.
TEST_F(OleReader, HostileChainsEndWithTheirCodes) {
  const std::vector<uint8_t> good = base();
  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> change;
    const char *stream;
    int expected;
    uint32_t readable;
  };
  const Case cases[] = {
      {"stream chain loops", [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * 5, 2); }, "big", Ole_Err_NoSector,
       2560},
      {"stream chain ends early", [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * 5, 0xFFFFFFFE); }, "big",
       Ole_Err_NoSector, 2560},
      {"stream chain leaves the file", [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * 5, 0x7FFFFFFF); },
       "big", Ole_Err_NoSector, 2560},
      {"stream starts outside the file", [](std::vector<uint8_t> &b) { put32(b, entryAt(1) + 116, 0xFFFFFF00); }, "big",
       Ole_Err_NoSector, 0},
      {"stream claims 4 GiB", [](std::vector<uint8_t> &b) { put32(b, entryAt(1) + 120, 0xFFFFFFFF); }, "big",
       Ole_Err_NoSector, 4096},
      {"little chain loops", [](std::vector<uint8_t> &b) { put32(b, sectorAt(kMiniFat) + 4, 1); }, "small",
       Ole_Err_NoSector, 64},
      // "small" moved to little pages 8-9, in the mini stream's second sector.
      {"mini stream chain loops", [](std::vector<uint8_t> &b) {
         put32(b, entryAt(0) + 120, 2000);
         put32(b, sectorAt(0) + 4 * kMiniStream, kMiniStream);
         put32(b, entryAt(2) + 116, 8);
         put32(b, sectorAt(kMiniFat) + 4 * 8, 9);
         put32(b, sectorAt(kMiniFat) + 4 * 9, 0xFFFFFFFE);
       }, "small", Ole_Err_MiniChain, 0},
      {"mini stream shorter than its pages", [](std::vector<uint8_t> &b) { put32(b, entryAt(2) + 116, 40); }, "small",
       Ole_Err_NoSector, 0},
      // The mini FAT's first sector, before the loop, describes "small".
      {"mini FAT chain loops", [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * kMiniFat, kMiniFat); }, "small",
       Ole_Err_EndOfStream, 100},
      {"mini FAT chain leaves the file",
       [](std::vector<uint8_t> &b) { put32(b, sectorAt(0) + 4 * kMiniFat, 0x7FFFFFF0); }, "small",
       Ole_Err_EndOfStream, 100},
      // "small" moved to little page 130, which the mini FAT's missing
      // second sector would describe.
      {"mini FAT chain loops before a page's sector", [](std::vector<uint8_t> &b) {
         b.resize(sectorAt(40));
         put32(b, sectorAt(0) + 4 * kMiniFat, kMiniFat);
         put32(b, entryAt(0) + 120, 64 * 132);
         put32(b, entryAt(2) + 116, 130);
       }, "small", Ole_Err_BadSector, 0},
      // The mini stream's chain leaves the file after its first sector,
      // which holds "small".
      {"mini stream chain leaves the file", [](std::vector<uint8_t> &b) {
         put32(b, entryAt(0) + 120, 2000);
         put32(b, sectorAt(0) + 4 * kMiniStream, 0x7FFFFFF0);
       }, "small", Ole_Err_EndOfStream, 100},
      {"no mini FAT", [](std::vector<uint8_t> &b) { put32(b, 60, 0xFFFFFFFE); }, "small", Ole_Err_NoMiniFat, 0},
      {"mini stream start is a marker", [](std::vector<uint8_t> &b) { put32(b, entryAt(0) + 116, 0xFFFFFFFE); },
       "small", Ole_Err_MiniChain, 0},
      {"a FAT sector read as data", [](std::vector<uint8_t> &b) { put32(b, entryAt(1) + 116, 0); }, "big",
       Ole_Err_Unallocated, 0},
      {"the directory cut short", [](std::vector<uint8_t> &b) { b.resize(sectorAt(kDir + 1) + 300); }, "big",
       Ole_Err_ShortPage, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    c.change(b);
    Ole_docFile *doc = nullptr;
    int err = open(b, &doc);
    uint32_t count = 0;
    if (err == 0) {
      Ole_stream *s = nullptr;
      ASSERT_EQ(Ole_stream_openByName(doc, &s, 0, W(U(c.stream))), 0);
      std::vector<uint8_t> buffer(8192);
      err = Ole_stream_readBlock(s, 8192, &count, buffer.data());
      // Only a read that reached the stream's end moves the position.
      EXPECT_EQ(Ole_stream_tell(s), err == Ole_Err_EndOfStream ? count : 0u);
      Ole_docFile_close(&doc);
    }
    EXPECT_EQ(err, c.expected);
    EXPECT_EQ(count, c.readable);
    EXPECT_LE(MemFs_files()["r"].bytesRead, b.size());
  }
}

// Streams whose chains hold fewer pages than their sizes need: the pages
// the chains hold read as usual, and the first page beyond gives the error.
TEST_F(OleReader, ShortChainsReadUpToTheFirstMissingPage) {
  const std::vector<uint8_t> good = base();
  const std::vector<uint8_t> bigBytes = pattern(4096, 1), smallBytes = pattern(100, 2);
  // "big" declared 8,192 bytes with a chain of two sectors.
  std::vector<uint8_t> b = good;
  put32(b, entryAt(1) + 120, 8192);
  put32(b, sectorAt(0) + 4 * (kBig + 1), 0xFFFFFFFE);
  for (bool randomAccess : {true, false}) {
    SCOPED_TRACE(randomAccess);
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(open(b, &doc, randomAccess), 0);
    Ole_stream *s = nullptr;
    ASSERT_EQ(Ole_stream_openByName(doc, &s, 0, W(U("big"))), 0);
    EXPECT_EQ(Ole_stream_size(s), 8192u);
    std::vector<uint8_t> buffer(2048);
    uint32_t count = 0;
    ASSERT_EQ(Ole_stream_readBlock(s, 1024, &count, buffer.data()), 0);
    EXPECT_EQ(count, 1024u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 1024, bigBytes.begin()));
    EXPECT_EQ(Ole_stream_readBlock(s, 1, &count, buffer.data()), Ole_Err_NoSector);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Ole_stream_tell(s), 1024u);
    // Across the end of the chain: the bytes it holds, then the error.
    EXPECT_EQ(Ole_stream_readBlockFrom(s, 512, 1024, &count, buffer.data()), Ole_Err_NoSector);
    EXPECT_EQ(count, 512u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 512, bigBytes.begin() + 512));
    Ole_docFile_close(&doc);
  }

  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> change;
    int expected;
    uint32_t readable;
  };
  const Case cases[] = {
      // The root declares a mini stream of four sectors; its chain holds one.
      {"mini stream chain short", [](std::vector<uint8_t> &c) { put32(c, entryAt(0) + 120, 2000); },
       Ole_Err_EndOfStream, 100},
      // "small" declared 1,000 bytes (16 little pages) with its chain of two.
      {"little chain short", [](std::vector<uint8_t> &c) { put32(c, entryAt(2) + 120, 1000); }, Ole_Err_NoSector,
       128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> m = good;
    c.change(m);
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(open(m, &doc), 0);
    Ole_stream *s = nullptr;
    ASSERT_EQ(Ole_stream_openByName(doc, &s, 0, W(U("small"))), 0);
    std::vector<uint8_t> buffer(1000);
    uint32_t count = 0;
    EXPECT_EQ(Ole_stream_readBlock(s, 1000, &count, buffer.data()), c.expected);
    ASSERT_EQ(count, c.readable);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, smallBytes.begin()));
    Ole_docFile_close(&doc);
  }
}

// A directory of 100,000 entries, each the right sibling of the one before:
// a tree as deep as it is long.
TEST_F(OleReader, HundredThousandEntries) {
  const uint32_t entries = 100000, dirSectors = entries / 4, fatSectors = 197;
  const uint32_t sectors = fatSectors + 1 + dirSectors; // FAT, one DIFAT, directory
  ASSERT_LE(sectors, fatSectors * 128);
  std::vector<uint8_t> b(sectorAt(sectors), 0);
  static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  memcpy(b.data(), signature, 8);
  put16(b, 24, 0x3E);
  put16(b, 26, 3);
  put16(b, 28, 0xFFFE);
  put16(b, 30, 9);
  put16(b, 32, 6);
  put32(b, 44, fatSectors);
  put32(b, 48, fatSectors + 1);
  put32(b, 56, 4096);
  put32(b, 60, 0xFFFFFFFE);
  put32(b, 68, fatSectors);
  put32(b, 72, 1);
  for (uint32_t i = 0; i < 109; i++) put32(b, 76 + 4 * i, i);
  for (uint32_t i = 0; i < 127; i++) put32(b, sectorAt(fatSectors) + 4 * i, 109 + i < fatSectors ? 109 + i : 0xFFFFFFFF);
  put32(b, sectorAt(fatSectors) + 508, 0xFFFFFFFE);
  for (uint32_t s = 0; s < fatSectors * 128; s++) {
    uint32_t v = s < fatSectors ? 0xFFFFFFFD : s == fatSectors ? 0xFFFFFFFC
               : s + 1 < sectors ? s + 1 : s + 1 == sectors ? 0xFFFFFFFE : 0xFFFFFFFF;
    put32(b, sectorAt(s / 128) + 4 * (s % 128), v);
  }
  for (uint32_t i = 0; i < entries; i++) {
    size_t at = sectorAt(fatSectors + 1) + (size_t)i * 128;
    std::string name = i == 0 ? "Root Entry" : "e" + std::to_string(i);
    for (size_t k = 0; k < name.size(); k++) put16(b, at + 2 * k, (uint8_t)name[k]);
    put16(b, at + 64, (uint16_t)((name.size() + 1) * 2));
    b[at + 66] = i == 0 ? 5 : 2;
    put32(b, at + 68, 0xFFFFFFFF);
    put32(b, at + 72, i == 0 || i + 1 == entries ? 0xFFFFFFFF : i + 1);
    put32(b, at + 76, i == 0 ? 1 : 0xFFFFFFFF);
    put32(b, at + 116, 0xFFFFFFFE);
  }
  size_t before = Pal_Mem_Test_allocatedBytes();
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(open(b, &doc), 0);
  size_t held = Pal_Mem_Test_allocatedBytes() - before;
  EXPECT_LT(held, (size_t)24 << 20);
  uint32_t id = 0, count = 0;
  int err = Ole_entry_first(doc, 0, &id);
  while (err == 0) {
    count++;
    err = Ole_entry_next(doc, 0, &id);
  }
  EXPECT_EQ(err, Ole_Err_NoMoreChildren);
  EXPECT_EQ(count, entries - 1);
  Ole_docFile_close(&doc);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  // A loop back to the first child ends the walk there.
  put32(b, sectorAt(fatSectors + 1) + (size_t)(entries - 1) * 128 + 72, 1);
  ASSERT_EQ(open(b, &doc), 0);
  Ole_docFile_close(&doc);
}

int openAndReadAll(void *data) {
  auto *args = (std::pair<Kelda_Context *, bool> *)data;
  Url *url = MemFs_url("r");
  if (url == nullptr) return 1;
  MemFs_files()["r"].randomAccess = args->second;
  Ole_docFile *doc = nullptr;
  int err = Ole_docFile_open(url, &doc, args->first);
  Url_destroy(url);
  if (err == 0) OurListing(doc, &err);
  Ole_docFile_close(&doc);
  return err;
}

TEST_F(OleReader, EveryAllocationFailureIsCleanAndLeakFree) {
  MemFs_files()["r"].data = base();
  for (bool randomAccess : {true, false}) {
    std::pair<Kelda_Context *, bool> args{ctx, randomAccess};
    Pal_Mem_Test_Report report = {};
    EXPECT_EQ(Pal_Mem_Test_everyFailure(openAndReadAll, &args, 0, &report), 0)
        << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
    EXPECT_GT(report.runs, 30u);
  }
}

} // namespace
