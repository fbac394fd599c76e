// The compound-file writer: exact layouts of small files, sibling order,
// FAT and DIFAT placement, round trips through our reader and olefile, and
// every allocation failing in turn.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/word/tests/ole_test_util.h"

namespace {

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
  // The top byte is cast before the shift because a value of 0x80 or more would not fit a signed
  // int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
uint32_t sectorWord(const std::vector<uint8_t> &b, uint32_t sector, uint32_t i) {
  // The header fills the first 512 bytes, so sector 0 starts at byte 512 and sector 1 at byte
  // 1024.
  return le32(b, 512 + (size_t)sector * 512 + 4 * i);
}
// Directory entry field of entry i, the directory starting at sector dir
// and running on in consecutive sectors.
uint32_t dirWord(const std::vector<uint8_t> &b, uint32_t dir, uint32_t i, uint32_t offset) {
  // Entries are 128 bytes, four to a sector. Entry 1, offset 116, of a directory at sector 10 is
  // at 512 + 5120 + 128 + 116 = byte 5876.
  return le32(b, 512 + (size_t)dir * 512 + i * 128 + offset);
}

// Fixture that produces files under the name "w" and reads them back under "r". Comparing our
// listing with olefile's matters because a mistake shared by our writer and our reader would
// cancel out in a round trip.
class OleWriter : public MemFsTest {
protected:
  // Creates a file, lets body fill it, syncs and closes it; its bytes.
  std::vector<uint8_t> make(const std::function<void(Ole_docFile *)> &body) {
    Url *url = MemFs_url("w");
    Ole_docFile *doc = nullptr;
    // EXPECT is used since ASSERT returns without a value, which a function returning a vector
    // does not allow. Hence the explicit null check below.
    EXPECT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
    Url_destroy(url);
    if (doc == nullptr) return {};
    body(doc);
    EXPECT_EQ(Ole_docFile_sync(doc), 0);
    EXPECT_EQ(Ole_docFile_close(&doc), 0);
    // The bytes are copied out only after the close, when everything still buffered has been
    // committed.
    return MemFs_files()["w"].data;
  }
  void writeStream(Ole_docFile *doc, uint32_t parent, const char *name, const std::vector<uint8_t> &bytes,
                   uint32_t chunk = 1000) {
    Ole_stream *s = nullptr;
    std::u16string n = U(name);
    // ASSERT leaves only this helper, so after a failure the calling test body carries on.
    ASSERT_EQ(Ole_stream_createByName(doc, &s, parent, W(n)), 0);
    // The data goes out in pieces of chunk bytes: 4095 bytes with the default make four writes of
    // 1000 and one of 95. Empty data makes no write and leaves a stream of size 0.
    for (size_t at = 0; at < bytes.size(); at += chunk) {
      uint32_t len = (uint32_t)std::min<size_t>(chunk, bytes.size() - at);
      ASSERT_EQ(Ole_stream_writeGeneric(s, bytes.data() + at, len), 0);
    }
    ASSERT_EQ(Ole_stream_close(&s), 0);
  }
  std::vector<std::string> ourListingOf(const std::vector<uint8_t> &bytes) {
    MemFs_files()["r"].data = bytes;
    Url *url = MemFs_url("r");
    Ole_docFile *doc = nullptr;
    int err = Ole_docFile_open(url, &doc, ctx);
    Url_destroy(url);
    if (err != 0) return {"ERROR " + std::to_string(err)};
    std::vector<std::string> out = OurListing(doc, &err);
    Ole_docFile_close(&doc);
    return out;
  }
  std::vector<std::string> olefileListingOf(const std::vector<uint8_t> &bytes) {
    // The script opens a path, so the bytes must go through a real file, which is removed once it
    // has been listed.
    char path[] = "/tmp/ole_writer_XXXXXX";
    int fd = mkstemp(path);
    close(fd);
    WriteFileBytes(path, bytes);
    std::vector<std::string> out = OlefileListing(path);
    unlink(path);
    return out;
  }
};

std::vector<uint8_t> pattern(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  // i * 7 repeats every 256 bytes, which alone would make all 512-byte sectors alike. The i >> 9
  // term shifts each sector by one, so neighbouring sectors that were swapped or written twice
  // show up as a difference.
  for (size_t i = 0; i < n; i++) v[i] = (uint8_t)(i * 7 + seed * 13 + (i >> 9));
  return v;
}

TEST_F(OleWriter, RootOnlyFile) {
  std::vector<uint8_t> b = make([](Ole_docFile *) {});
  // The smallest file: the header, one FAT sector (0) and one directory sector (1), 1536 bytes.
  ASSERT_EQ(b.size(), 512u + 2 * 512);
  static const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  EXPECT_EQ(memcmp(b.data(), signature, 8), 0);
  // Two 16-bit fields read as one word: minor version 0x3B in the low half, major version 3 in the
  // high half.
  EXPECT_EQ(le32(b, 24), 0x0003003Bu);
  // The low half is the byte order mark, the high half the sector shift: 1 << 9 = 512 bytes.
  EXPECT_EQ(le32(b, 28), 0x0009FFFEu);
  // The mini sector shift, 1 << 6 = 64 bytes; the mask drops the neighbouring field.
  EXPECT_EQ(le32(b, 32) & 0xFFFF, 6u);
  EXPECT_EQ(le32(b, 44), 1u);          // FAT sectors
  EXPECT_EQ(le32(b, 48), 1u);          // first directory sector
  EXPECT_EQ(le32(b, 56), 4096u);       // cutoff
  EXPECT_EQ(le32(b, 60), 0xFFFFFFFEu); // no mini FAT
  EXPECT_EQ(le32(b, 64), 0u);
  EXPECT_EQ(le32(b, 68), 0xFFFFFFFEu); // no DIFAT
  EXPECT_EQ(le32(b, 72), 0u);
  EXPECT_EQ(le32(b, 76), 0u);
  // The header has room for 109 FAT sector numbers; only the first is in use here.
  for (int i = 1; i < 109; i++) EXPECT_EQ(le32(b, 76 + 4 * i), 0xFFFFFFFFu);
  // The FAT also describes itself: entry 0 marks sector 0 as a FAT sector, and entry 1 ends the
  // directory's one-sector chain.
  EXPECT_EQ(sectorWord(b, 0, 0), 0xFFFFFFFDu);
  EXPECT_EQ(sectorWord(b, 0, 1), 0xFFFFFFFEu);
  for (int i = 2; i < 128; i++) EXPECT_EQ(sectorWord(b, 0, i), 0xFFFFFFFFu);
  const char *root = "Root Entry";
  for (int i = 0; i < 10; i++) EXPECT_EQ(b[1024 + 2 * i], root[i]);
  // The name length counts bytes including the terminator: (10 + 1) * 2 = 22.
  EXPECT_EQ(b[1024 + 64], 22);
  EXPECT_EQ(b[1024 + 66], 5);
  EXPECT_EQ(b[1024 + 67], 1);
  // Offsets 68, 72 and 76 are the left sibling, right sibling and child links, all empty. Offset
  // 116 is the start sector, which holds the end-of-chain mark because there is no mini stream.
  for (uint32_t off : {68u, 72u, 76u, 116u}) EXPECT_EQ(dirWord(b, 1, 0, off), off == 116 ? 0xFFFFFFFEu : 0xFFFFFFFFu);
  EXPECT_EQ(dirWord(b, 1, 0, 120), 0u);
  // A directory sector holds four entries, so three unused ones follow the root. Their links must
  // read as "none", not 0, since 0 is the root's own id.
  for (uint32_t e = 1; e < 4; e++) {
    for (uint32_t off = 0; off < 128; off += 4) {
      uint32_t want = off == 68 || off == 72 || off == 76 ? 0xFFFFFFFFu : 0u;
      EXPECT_EQ(dirWord(b, 1, e, off), want) << e << " " << off;
    }
  }
}

TEST_F(OleWriter, StreamsAtTheCutoff) {
  // 4095 bytes live in the mini stream (64 little pages), 4096 in 8 big pages.
  std::vector<uint8_t> small = make([&](Ole_docFile *doc) { writeStream(doc, 0, "s", pattern(4095, 1)); });
  // Sectors: 0 FAT, 1-8 the mini stream, 9 the mini FAT, 10 the directory.
  EXPECT_EQ(le32(small, 48), 10u);
  EXPECT_EQ(le32(small, 60), 9u);
  EXPECT_EQ(le32(small, 64), 1u);
  EXPECT_EQ(dirWord(small, 10, 0, 116), 1u);    // the mini stream starts at sector 1
  EXPECT_EQ(dirWord(small, 10, 0, 120), 4096u); // and holds whole little pages
  // For a stream below the cutoff the start counts 64-byte pages within the mini stream, not
  // sectors of the file.
  EXPECT_EQ(dirWord(small, 10, 1, 116), 0u);
  // The entry keeps the exact size, 4095; only the mini stream in the root entry is rounded up, to
  // 64 * 64 = 4096.
  EXPECT_EQ(dirWord(small, 10, 1, 120), 4095u);
  for (uint32_t i = 0; i < 63; i++) EXPECT_EQ(sectorWord(small, 9, i), i + 1);
  EXPECT_EQ(sectorWord(small, 9, 63), 0xFFFFFFFEu);
  EXPECT_EQ(sectorWord(small, 9, 64), 0xFFFFFFFFu);

  std::vector<uint8_t> big = make([&](Ole_docFile *doc) { writeStream(doc, 0, "s", pattern(4096, 1)); });
  // Eight data sectors, 1 to 8, put the directory at 9; with no stream below the cutoff there is
  // neither a mini stream nor a mini FAT.
  EXPECT_EQ(le32(big, 48), 9u);
  EXPECT_EQ(le32(big, 60), 0xFFFFFFFEu);
  EXPECT_EQ(dirWord(big, 9, 1, 116), 1u);
  EXPECT_EQ(dirWord(big, 9, 1, 120), 4096u);
  for (uint32_t s = 1; s < 8; s++) EXPECT_EQ(sectorWord(big, 0, s), s + 1);
  EXPECT_EQ(sectorWord(big, 0, 8), 0xFFFFFFFEu);
  EXPECT_EQ(memcmp(big.data() + 1024, pattern(4096, 1).data(), 4096), 0);

  for (const auto &bytes : {small, big}) EXPECT_EQ(ourListingOf(bytes), olefileListingOf(bytes));
}

TEST_F(OleWriter, WritesAndSeeksMoveStreamsToBigPages) {
  std::vector<uint8_t> b = make([&](Ole_docFile *doc) {
    Ole_stream *s = nullptr;
    std::u16string n = U("ten");
    ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
    std::vector<uint8_t> head = pattern(4090, 2), tail = pattern(10, 3);
    ASSERT_EQ(Ole_stream_writeGeneric(s, head.data(), 4090), 0);
    // This write takes the stream from 4090 to 4100 bytes, across the 4096 cutoff, so the bytes
    // already held in small pages have to move to big ones with their order kept.
    ASSERT_EQ(Ole_stream_writeGeneric(s, tail.data(), 10), 0);
    EXPECT_EQ(Ole_stream_size(s), 4100u);
    EXPECT_EQ(Ole_stream_tell(s), 4100u);
    Ole_stream *z = nullptr;
    std::u16string zn = U("zero");
    ASSERT_EQ(Ole_stream_createByName(doc, &z, 0, W(zn)), 0);
    // Seeking past the end grows the stream, so an empty one becomes 100 bytes long without a
    // write.
    ASSERT_EQ(Ole_stream_seekX(z, 100, 0), 0);
    EXPECT_EQ(Ole_stream_size(z), 100u);
    EXPECT_EQ(Ole_stream_tell(z), 100u);
    // Origin 1 counts from the current position: 100 - 50 = 50. Moving back does not shrink the
    // stream.
    ASSERT_EQ(Ole_stream_seekX(z, -50, 1), 0);
    EXPECT_EQ(Ole_stream_tell(z), 50u);
    EXPECT_EQ(Ole_stream_size(z), 100u);
  });
  // "ten" in 9 big pages from sector 1; "zero" in the mini stream.
  EXPECT_EQ(le32(b, 48), 12u);
  EXPECT_EQ(dirWord(b, 12, 1, 116), 1u);
  EXPECT_EQ(dirWord(b, 12, 1, 120), 4100u);
  EXPECT_EQ(dirWord(b, 12, 2, 120), 100u);
  std::vector<uint8_t> expect = pattern(4090, 2), tail = pattern(10, 3);
  expect.insert(expect.end(), tail.begin(), tail.end());
  EXPECT_EQ(memcmp(b.data() + 1024, expect.data(), 4100), 0);
  std::vector<std::string> theirs = olefileListingOf(b);
  EXPECT_EQ(ourListingOf(b), theirs);
  // Lines sort by hex name, "7400..." before "7a00...", so index 1 is "zero". The size must be
  // asserted before it is indexed.
  ASSERT_EQ(theirs.size(), 2u);
  EXPECT_NE(theirs[1].find(" 100 "), std::string::npos) << theirs[1];
}

TEST_F(OleWriter, SiblingsAreOrderedShortNamesFirstThenCaseBlind) {
  std::vector<uint8_t> b = make([&](Ole_docFile *doc) {
    // Created in an order that differs from the expected "A,b,aa", so that creation order cannot
    // pass for sorting.
    for (const char *name : {"b", "aa", "A"}) writeStream(doc, 0, name, pattern(10, 4));
  });
  MemFs_files()["r"].data = b;
  Url *url = MemFs_url("r");
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
  Url_destroy(url);
  std::string order;
  uint32_t id = 0;
  int err = Ole_entry_first(doc, 0, &id);
  while (err == 0) {
    const uint16_t *name = nullptr;
    Ole_entry_readName(doc, id, &name);
    for (int i = 0; name[i]; i++) order += (char)name[i];
    order += ",";
    err = Ole_entry_next(doc, 0, &id);
  }
  EXPECT_EQ(err, Ole_Err_NoMoreChildren);
  EXPECT_EQ(order, "A,b,aa,");
  Ole_docFile_close(&doc);
  // A plain code comparison would put "B" (0x42) before "a" (0x61). W only borrows the buffer of
  // the temporary string, which lives until the end of the full expression.
  EXPECT_EQ(Ole_comparePpsNames(W(U("a")), W(U("B"))), -1);
  EXPECT_EQ(Ole_comparePpsNames(W(U("\xe9")), W(U("\xc9"))), 0); // Latin-1 letters fold
  EXPECT_EQ(Ole_comparePpsNames(W(U("zz")), W(U("aaa"))), -1);
}

TEST_F(OleWriter, FatAndDifatSectors) {
  // 127 data sectors follow FAT sector 0; the 129th sector allocated
  // (number 128) is the second FAT sector.
  std::vector<uint8_t> data = pattern(128 * 512, 5);
  std::vector<uint8_t> b = make([&](Ole_docFile *doc) { writeStream(doc, 0, "s", data, 4096); });
  EXPECT_EQ(le32(b, 44), 2u);
  EXPECT_EQ(le32(b, 76), 0u);
  EXPECT_EQ(le32(b, 80), 128u);
  // Data sector 127 links to 129, stepping over the FAT sector at 128.
  EXPECT_EQ(sectorWord(b, 0, 127), 129u);
  EXPECT_EQ(sectorWord(b, 128, 0), 0xFFFFFFFDu);
  EXPECT_EQ(ourListingOf(b), olefileListingOf(b));

  // 110 FAT sectors need one DIFAT sector.
  std::vector<uint8_t> large = pattern((size_t)109 * 128 * 512, 6);
  std::vector<uint8_t> d = make([&](Ole_docFile *doc) { writeStream(doc, 0, "big", large, 4096); });
  EXPECT_EQ(le32(d, 44), 110u);
  EXPECT_EQ(le32(d, 72), 1u);
  uint32_t difat = le32(d, 68);
  // FAT sectors sit at multiples of 128, so the 110th, index 109, is sector 109 * 128 = 13952.
  EXPECT_EQ(sectorWord(d, difat, 0), 109u * 128);
  for (uint32_t i = 1; i < 127; i++) EXPECT_EQ(sectorWord(d, difat, i), 0xFFFFFFFFu);
  // The last word of a DIFAT sector links to the next one; the 127 words before it hold FAT sector
  // numbers.
  EXPECT_EQ(sectorWord(d, difat, 127), 0xFFFFFFFEu);
  EXPECT_EQ(ourListingOf(d), olefileListingOf(d));
}

TEST_F(OleWriter, NestedStoragesRoundTrip) {
  std::vector<uint8_t> b = make([&](Ole_docFile *doc) {
    static const unsigned char clsid[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    uint32_t a = 0, c = 0;
    std::u16string an = U("Alpha"), cn = U("Child storage");
    ASSERT_EQ(Ole_entry_createDirectory(doc, 0, W(an), clsid, &a), 0);
    ASSERT_EQ(Ole_entry_createDirectory(doc, a, W(cn), nullptr, &c), 0);
    for (int i = 0; i < 40; i++) {
      // 37 and 40 share no factor, so i * 37 % 40 gives each number from 0 to 39 once, in a
      // scattered order, and no name is created twice.
      std::string name = "stream " + std::to_string(i * 37 % 40);
      uint32_t parent = i % 3 == 0 ? 0 : i % 3 == 1 ? a : c;
      // Sizes fall on both sides of the cutoff: 0 bytes for i = 0, 3492 for i = 6 and 4753 for i =
      // 7.
      writeStream(doc, parent, name.c_str(), pattern((size_t)i * i * 97 % 20000, i), 333);
    }
    ASSERT_EQ(Ole_entry_writeClassId(doc, c, clsid), 0);
    // Only 43 entries exist by now: the root, two storages and 40 streams.
    EXPECT_EQ(Ole_entry_writeClassId(doc, 999, clsid), Ole_Err_NoEntry);
  });
  std::vector<std::string> ours = ourListingOf(b);
  EXPECT_EQ(ours.size(), 42u);
  EXPECT_EQ(ours, olefileListingOf(b));
}

// A second sync writes the same file as the first: the mini FAT, the
// directory and the DIFAT stay where the first put them.
TEST_F(OleWriter, ASecondSyncWritesTheSameFile) {
  struct Case {
    const char *what;
    std::function<void(Ole_docFile *)> fill;
  };
  const Case cases[] = {
      {"mini stream and directory", [this](Ole_docFile *doc) {
         uint32_t storage = 0;
         ASSERT_EQ(Ole_entry_createDirectory(doc, 0, W(U("storage")), nullptr, &storage), 0);
         for (int i = 0; i < 9; i++) {
           std::string name = "s" + std::to_string(i);
           writeStream(doc, i % 2 ? storage : 0, name.c_str(), pattern((size_t)i * 300 + 1, i));
         }
         writeStream(doc, 0, "big", pattern(9000, 9));
       }},
      {"DIFAT", [this](Ole_docFile *doc) {
         writeStream(doc, 0, "large", pattern((size_t)109 * 128 * 512, 6), 4096);
         writeStream(doc, 0, "small", pattern(10, 1));
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> once = make([&](Ole_docFile *doc) { c.fill(doc); });
    std::vector<uint8_t> twice = make([&](Ole_docFile *doc) {
      c.fill(doc);
      // make syncs once more after the body returns, so this file is synced twice.
      ASSERT_EQ(Ole_docFile_sync(doc), 0);
    });
    ASSERT_FALSE(once.empty());
    // Makes sure each case has small streams; without a mini FAT the comparison would not cover
    // its placement.
    EXPECT_NE(le32(once, 60), 0xFFFFFFFEu); // a mini FAT
    EXPECT_TRUE(once == twice);
  }
  // Entries made after a sync are placed by the next one beside what the
  // first laid out: the file holds what one sync of them all would.
  auto fill = [this](Ole_docFile *doc, bool syncBetween) {
    writeStream(doc, 0, "first", pattern(100, 1));
    if (syncBetween) {
      ASSERT_EQ(Ole_docFile_sync(doc), 0);
    }
    uint32_t storage = 0;
    ASSERT_EQ(Ole_entry_createDirectory(doc, 0, W(U("later")), nullptr, &storage), 0);
    for (int i = 0; i < 6; i++) writeStream(doc, storage, ("t" + std::to_string(i)).c_str(), pattern(70, i));
  };
  std::vector<uint8_t> grown = make([&](Ole_docFile *doc) { fill(doc, true); });
  std::vector<uint8_t> atOnce = make([&](Ole_docFile *doc) { fill(doc, false); });
  std::vector<std::string> listing = ourListingOf(grown);
  EXPECT_EQ(listing.size(), 8u);
  // Listings are compared instead of bytes, because the sync in between may put sectors elsewhere
  // while the contents stay the same.
  EXPECT_EQ(listing, ourListingOf(atOnce));
  EXPECT_EQ(listing, olefileListingOf(grown));
}

struct FailureFixture {
  Kelda_Context *ctx;
};

// One whole write and read cycle, returning the first error it meets. It is run many times with
// allocations made to fail, so every step checks err, and it covers a storage, small streams, one
// stream above the cutoff and a repeated sync.
int writeAndReadBack(void *data) {
  Kelda_Context *ctx = ((FailureFixture *)data)->ctx;
  Url *url = MemFs_url("f");
  if (url == nullptr) return 1;
  Ole_docFile *doc = nullptr;
  int err = Ole_docFile_create(url, &doc, ctx);
  std::vector<uint8_t> bytes = pattern(6000, 7);
  std::u16string names[3] = {U("one"), U("two"), U("three")};
  uint32_t storage = 0;
  std::u16string sn = U("dir");
  if (err == 0) err = Ole_entry_createDirectory(doc, 0, W(sn), nullptr, &storage);
  for (int i = 0; err == 0 && i < 3; i++) {
    Ole_stream *s = nullptr;
    err = Ole_stream_createByName(doc, &s, i == 1 ? storage : 0, W(names[i]));
    if (err == 0) err = Ole_stream_writeGeneric(s, bytes.data(), i == 2 ? 6000 : 100 + i);
  }
  if (err == 0) err = Ole_docFile_sync(doc);
  if (err == 0) err = Ole_docFile_sync(doc);
  // The close runs even after an error, to release the document. Its own result counts only if
  // nothing failed earlier.
  int closed = Ole_docFile_close(&doc);
  if (err == 0) err = closed;
  if (err == 0) {
    err = Ole_docFile_open(url, &doc, ctx);
    std::vector<std::string> listing;
    if (err == 0) listing = OurListing(doc, &err);
    Ole_docFile_close(&doc);
  }
  Url_destroy(url);
  return err;
}

TEST_F(OleWriter, EveryAllocationFailureIsCleanAndLeakFree) {
  FailureFixture f{ctx};
  Pal_Mem_Test_Report report = {};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(writeAndReadBack, &f, 0, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
  // Guards against an empty pass, in which hardly any allocation was reached.
  EXPECT_GT(report.runs, 20u);
}

TEST_F(OleWriter, ACommitFailingAtCloseIsReported) {
  Url *url = MemFs_url("c");
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
  Url_destroy(url);
  ASSERT_EQ(Ole_docFile_sync(doc), 0);
  // Set only after the sync has succeeded, so the failing commit is one made by the close.
  MemFs_files()["c"].failCommits = 1;
  EXPECT_EQ(Ole_docFile_close(&doc), File_Err_Write);
  // The pointer is cleared even when the close reports an error, so the caller has nothing left to
  // close.
  EXPECT_EQ(doc, nullptr);
}

TEST_F(OleWriter, StreamsStopShortOf4GiB) {
  Url *url = MemFs_url("g");
  Ole_docFile *doc = nullptr;
  ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
  Url_destroy(url);
  Ole_stream *s = nullptr;
  std::u16string n = U("s");
  ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
  EXPECT_EQ(Ole_stream_seekX(s, 0x100000000ll, 0), Ole_Err_StreamTooLarge);
  // The position is set by hand to avoid writing 4 GiB. Adding 17 gives 0x100000001, which in 32
  // bits would wrap to 1, so the limit has to be checked without that overflow.
  s->position = 0xFFFFFFF0u; // as if written that far
  EXPECT_EQ(Ole_stream_writeGeneric(s, "0123456789abcdefg", 17), Ole_Err_StreamTooLarge);
  Ole_docFile_close(&doc);
}

} // namespace
