/*
 * Checks the cache index format twice over: first as a byte image in memory, then as a file with a
 * backup beside it. The in-memory tests start from header(), add records with append(), sometimes
 * overwrite single words with put32(), and hand the result to the parser. The parser reports
 * through collect(), which stores what it is given in a Seen. The file tests use a temporary
 * directory per test and compare the files on disk with images built by the same helpers, so both
 * halves rest on one encoding.
 */
#include "libraries/files/cache/cache_index.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "libraries/files/file.h"
#include "libraries/files/tests/fs_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Receives the records of a walk. The copies are shallow: chunk pointers are copied but not the
// bytes behind them, so chunk text may only be read while the parsed image is alive. The file
// tests therefore look only at counts and status.
struct Seen {
  std::vector<CacheFss_IndexRecord> records;
  // The record count can never equal -1, so by default the walk is not stopped.
  int stopAt = -1;
};

// The return value steers the walk: 0 continues, anything else ends it and becomes the parser's
// result. 99 is chosen by the test so that it can be recognised when it comes back.
int collect(void *user, const CacheFss_IndexRecord *record) {
  Seen *seen = (Seen *)user;
  seen->records.push_back(*record);
  return (int)seen->records.size() == seen->stopAt ? 99 : 0;
}

Bytes header() {
  Bytes b(CacheFss_Index_HeaderSize);
  CacheFss_Index_writeHeader(b.data());
  return b;
}

// Grows the image by exactly the size announced by recordSize and encodes into the new tail, which
// also checks that both functions agree on the length. A failed ASSERT leaves only this helper;
// the calling test runs on with the image as it is.
void append(Bytes &image, const CacheFss_IndexRecord &r) {
  size_t size = 0;
  ASSERT_EQ(CacheFss_Index_recordSize(&r, &size), 0);
  size_t at = image.size();
  image.resize(at + size);
  size_t written = 0;
  ASSERT_EQ(CacheFss_Index_encodeRecord(&r, image.data() + at, size, &written), 0);
  ASSERT_EQ(written, size);
}

// Overwrites four existing bytes, lowest byte first, whatever the byte order of the host. The
// image must already reach at + 4, as nothing is resized here.
void put32(Bytes &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// The sample texts count their terminating 0 as part of the chunk. 12 units of 16 bits make 24
// bytes here, and the 10 units of kUrl make 20, so neither needs padding to a multiple of four.
const uint16_t kDataUrl[] = {'f', 'i', 'l', 'e', ':', '/', '/', '/', 'c', '/', '1', 0};
const uint16_t kUrl[] = {'h', 't', 't', 'p', ':', '/', '/', 'a', '/', 0};
const uint16_t kMime[] = {'t', 'e', 'x', 't', '/', 'x', 0}; // 14 bytes: 2 padding
const uint8_t kTag[] = {'"', 'a', 'b', 'c', 'd', 'e', 'f', 0}; // 8 bytes: no padding

// A record with four chunks, 104 + 24 + 20 + 16 + 8 = 172 bytes when encoded. Its pointers lead to
// the constant arrays above, so the returned copy stays valid for the whole run.
CacheFss_IndexRecord fullRecord() {
  CacheFss_IndexRecord r;
  memset(&r, 0, sizeof r);
  r.date = 1000;
  // All bits set here and a negative age below show that the round trip keeps unsigned and signed
  // extremes apart.
  r.lastModified = 0xFFFFFFFF;
  r.expires = 2000;
  r.age = -1;
  r.maxAge = 60;
  r.requestTime = 990;
  r.responseTime = 995;
  // Needs more than 32 bits, so a lost high word shows up: the low word is 5 and the high word 1.
  r.size = 0x100000005ull;
  r.status = 200;
  r.dataLength = 5;
  r.noCache = 1;
  r.chunk[CacheFss_Chunk_DataUrl] = (const uint8_t *)kDataUrl;
  r.chunkLength[CacheFss_Chunk_DataUrl] = CacheFss_Index_uBufLen(kDataUrl);
  r.chunk[CacheFss_Chunk_Url] = (const uint8_t *)kUrl;
  r.chunkLength[CacheFss_Chunk_Url] = CacheFss_Index_uBufLen(kUrl);
  r.chunk[CacheFss_Chunk_MimeType] = (const uint8_t *)kMime;
  r.chunkLength[CacheFss_Chunk_MimeType] = CacheFss_Index_uBufLen(kMime);
  r.chunk[CacheFss_Chunk_EntityTag] = kTag;
  r.chunkLength[CacheFss_Chunk_EntityTag] = sizeof kTag;
  return r;
}

TEST(CacheIndex, HeaderBytesAndShortOrForeignImages) {
  Bytes h = header();
  EXPECT_EQ(h, (Bytes{0x7F, 0xF1, 0xCE, 0xCA, 3, 0, 0, 0}));
  Seen seen;
  EXPECT_EQ(CacheFss_Index_parse(h.data(), h.size(), collect, &seen), 0); // empty index
  // Four bytes are less than the 8-byte header. That is a read error, unlike a complete header
  // with another version or first byte, which counts as an index with nothing to load.
  EXPECT_EQ(CacheFss_Index_parse(h.data(), 4, collect, &seen), File_Err_Read);
  EXPECT_EQ(CacheFss_Index_parse(nullptr, 0, collect, &seen), File_Err_Read);
  Bytes old = h;
  old[4] = 2; // another version loads nothing, without error
  append(old, fullRecord());
  EXPECT_EQ(CacheFss_Index_parse(old.data(), old.size(), collect, &seen), 0);
  Bytes foreign = h;
  foreign[0] = 0x7E;
  EXPECT_EQ(CacheFss_Index_parse(foreign.data(), foreign.size(), collect, &seen), 0);
  EXPECT_TRUE(seen.records.empty());
}

TEST(CacheIndex, RecordLayoutPaddingAndRoundTrip) {
  CacheFss_IndexRecord r = fullRecord();
  Bytes image = header();
  append(image, r);
  CacheFss_IndexRecord bare;
  memset(&bare, 0, sizeof bare);
  bare.status = 404;
  append(image, bare);

  // Fixed part: little-endian words at their offsets; chunks 24, 20, 14+2, 8.
  const uint8_t *f = image.data() + 8;
  // The 64-bit size takes two words, low word 5 at offset 40 and high word 1 at offset 44.
  EXPECT_EQ(f[40], 5);
  EXPECT_EQ(f[44], 1);
  EXPECT_EQ(f[48], 200);
  EXPECT_EQ(f[60], 1);
  // The length table starts at offset 64 with one word per chunk. It holds the true length 14, not
  // the padded 16, so the reader has to work out the padding itself.
  EXPECT_EQ(f[64 + 4 * 2], 14);
  EXPECT_EQ(f[64 + 4 * 5], 8);
  EXPECT_EQ(image.size(), 8u + 104 + 24 + 20 + 16 + 8 + 104);
  // The bare record follows the full one directly, all chunk lengths 0.
  const uint8_t *g = image.data() + 8 + 104 + 24 + 20 + 16 + 8;
  // 404 is 0x194, stored as 0x94 and then 0x01.
  EXPECT_EQ(g[48], 0x94);
  EXPECT_EQ(g[49], 0x01);
  // The ten length words fill the fixed part from 64 to 104. A chunk with length 0 takes no space,
  // which is why the bare record is 104 bytes long.
  for (int i = 0; i < 40; i++) EXPECT_EQ(g[64 + i], 0);

  Seen seen;
  ASSERT_EQ(CacheFss_Index_parse(image.data(), image.size(), collect, &seen), 0);
  ASSERT_EQ(seen.records.size(), 2u);
  const CacheFss_IndexRecord &a = seen.records[0];
  EXPECT_EQ(a.date, 1000u);
  EXPECT_EQ(a.lastModified, 0xFFFFFFFFu);
  EXPECT_EQ(a.expires, 2000u);
  EXPECT_EQ(a.age, -1);
  EXPECT_EQ(a.maxAge, 60);
  EXPECT_EQ(a.requestTime, 990u);
  EXPECT_EQ(a.responseTime, 995u);
  EXPECT_EQ(a.size, 0x100000005ull);
  EXPECT_EQ(a.dataLength, 5u);
  EXPECT_EQ(a.noCache, 1);
  ASSERT_EQ(a.chunkLength[CacheFss_Chunk_Url], sizeof kUrl);
  EXPECT_EQ(memcmp(a.chunk[CacheFss_Chunk_Url], kUrl, sizeof kUrl), 0);
  ASSERT_EQ(a.chunkLength[CacheFss_Chunk_MimeType], sizeof kMime);
  EXPECT_EQ(memcmp(a.chunk[CacheFss_Chunk_MimeType], kMime, sizeof kMime), 0);
  EXPECT_STREQ((const char *)a.chunk[CacheFss_Chunk_EntityTag], "\"abcdef");
  // A chunk of length 0 comes back as a null pointer, not as an empty string, so users of a record
  // must check before reading.
  EXPECT_EQ(a.chunk[CacheFss_Chunk_Charset], nullptr);
  EXPECT_EQ(seen.records[1].status, 404);
  EXPECT_EQ(seen.records[1].chunk[CacheFss_Chunk_Url], nullptr);

  // Only bit 0 of the flags is read.
  Bytes flags = image;
  // 8 skips the file header and 60 is the offset of the flags word. Every bit except bit 0 is set,
  // so noCache must come out as 0.
  put32(flags, 8 + 60, 0xFFFFFFFE);
  Seen again;
  ASSERT_EQ(CacheFss_Index_parse(flags.data(), flags.size(), collect, &again), 0);
  EXPECT_EQ(again.records[0].noCache, 0);

  // A nonzero answer of the callback stops the walk.
  Seen stop;
  stop.stopAt = 1;
  EXPECT_EQ(CacheFss_Index_parse(image.data(), image.size(), collect, &stop), 99);
  EXPECT_EQ(stop.records.size(), 1u);
}

// Every cut of a two-record image inside the second record answers 782 and
// keeps the first; every cut inside the first delivers nothing.
TEST(CacheIndex, TruncationAnywhereIsAReadError) {
  Bytes image = header();
  append(image, fullRecord());
  size_t first = image.size();
  append(image, fullRecord());
  // Starts at 9 because a cut at 8 leaves just the header, a valid empty index. The cut at first
  // is skipped for the same reason: it leaves a valid index of one record.
  for (size_t cut = 9; cut < image.size(); cut++) {
    if (cut == first) continue;
    Seen seen;
    EXPECT_EQ(CacheFss_Index_parse(image.data(), cut, collect, &seen), File_Err_Read) << cut;
    EXPECT_EQ(seen.records.size(), cut < first ? 0u : 1u) << cut;
  }
}

// Each case damages one length word of an otherwise valid record. 0xFFFFFFFD rounded up to a
// multiple of four gives 0x100000000, which is 0 in 32 bits. The small lengths keep the following
// chunks in place, since 18 and 19 still pad to 20 and 7 to 8, so only the check of the string
// itself can refuse them.
TEST(CacheIndex, HostileChunksAreRefused) {
  struct Case {
    int chunk;
    uint32_t length;
    const char *what;
  } cases[] = {
      {CacheFss_Chunk_Url, 0xFFFFFFFF, "length that would wrap the position"},
      {CacheFss_Chunk_Url, 0xFFFFFFFD, "length that wraps once padded"},
      {CacheFss_Chunk_Url, 0x7FFFFFFF, "length past the end"},
      {CacheFss_Chunk_Url, 19, "odd length of a 16-bit string"},
      {CacheFss_Chunk_Url, 18, "16-bit string without its 0"},
      {CacheFss_Chunk_EntityTag, 7, "8-bit string without its 0"},
  };
  for (const Case &c : cases) {
    Bytes image = header();
    CacheFss_IndexRecord r = fullRecord();
    append(image, r);
    // File header, then the start of the length table, then one word per chunk number.
    put32(image, 8 + 64 + 4 * c.chunk, c.length);
    Seen seen;
    EXPECT_EQ(CacheFss_Index_parse(image.data(), image.size(), collect, &seen), File_Err_Read) << c.what;
    EXPECT_TRUE(seen.records.empty()) << c.what;
  }
}

TEST(CacheIndex, EncodingLimits) {
  static uint8_t big[CacheFss_Index_MaxChunk + 1];
  CacheFss_IndexRecord r;
  memset(&r, 0, sizeof r);
  r.chunk[CacheFss_Chunk_EntityTag] = big;
  r.chunkLength[CacheFss_Chunk_EntityTag] = CacheFss_Index_MaxChunk + 1;
  // Starts at 1 so that the 0 expected after the failure must have been written by the call. The
  // same goes for written below.
  size_t size = 1;
  EXPECT_EQ(CacheFss_Index_recordSize(&r, &size), File_Err_TooLarge);
  EXPECT_EQ(size, 0u);
  // Has room for the over-long record too, so the refusal comes from the chunk limit and not from
  // a full buffer.
  uint8_t out[8192];
  size_t written = 1;
  EXPECT_EQ(CacheFss_Index_encodeRecord(&r, out, sizeof out, &written), File_Err_TooLarge);
  EXPECT_EQ(written, 0u);
  r.chunkLength[CacheFss_Chunk_EntityTag] = CacheFss_Index_MaxChunk; // exactly one loan fits
  ASSERT_EQ(CacheFss_Index_recordSize(&r, &size), 0);
  EXPECT_EQ(size, 104u + 4096);
  // One byte short of the needed size is a write error, while exactly the needed size succeeds.
  EXPECT_EQ(CacheFss_Index_encodeRecord(&r, out, size - 1, &written), File_Err_Write);
  EXPECT_EQ(CacheFss_Index_encodeRecord(&r, out, size, &written), 0);
  EXPECT_EQ(written, size);
  EXPECT_EQ(CacheFss_Index_uBufLen(nullptr), 0u);
  EXPECT_EQ(CacheFss_Index_uBufLen(kMime), 14u);
}

class CacheIndexFile : public FsTest {
protected:
  std::string dir;
  Url *index = nullptr, *backup = nullptr;

  void SetUp() override {
    char tmpl[] = "/tmp/kelda-index-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    install(dir.c_str());
    index = UrlOf("file:///index.dat");
    backup = UrlOf("file:///index-bak.dat");
    ASSERT_NE(index, nullptr);
    ASSERT_NE(backup, nullptr);
  }
  void TearDown() override {
    Url_destroy(index);
    Url_destroy(backup);
    // The files have to go first, because rmdir only removes an empty directory.
    unlink((dir + "/index.dat").c_str());
    unlink((dir + "/index-bak.dat").c_str());
    rmdir(dir.c_str());
    FsTest::TearDown();
  }
  std::string path(const char *name) { return dir + "/" + name; }
  static bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }
  // A missing file gives an empty result just like an empty file, so tests ask exists() when the
  // difference matters.
  static Bytes slurp(const std::string &p) {
    Bytes out;
    FILE *f = fopen(p.c_str(), "rb");
    if (f == nullptr) return out;
    // An int, since a data byte of 0xFF must stay distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
    fclose(f);
    return out;
  }
  static void spit(const std::string &p, const Bytes &b) {
    FILE *f = fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
};

TEST_F(CacheIndexFile, WriteThenReadBack) {
  CacheFss_IndexRecord records[2] = {fullRecord(), fullRecord()};
  records[1].status = 304;
  records[1].chunkLength[CacheFss_Chunk_EntityTag] = 0;
  records[1].chunk[CacheFss_Chunk_EntityTag] = nullptr;
  ASSERT_EQ(CacheFss_Index_writeFile(ctx, index, backup, records, 2), 0);
  EXPECT_FALSE(exists(path("index-bak.dat")));
  Bytes expect = header();
  append(expect, records[0]);
  append(expect, records[1]);
  // The file is exactly the header and the encoded records, with nothing after them.
  EXPECT_EQ(slurp(path("index.dat")), expect);

  // A second write turns the first into the backup and deletes it at the end.
  ASSERT_EQ(CacheFss_Index_writeFile(ctx, index, backup, records, 1), 0);
  EXPECT_FALSE(exists(path("index-bak.dat")));
  Seen seen;
  ASSERT_EQ(CacheFss_Index_readFile(ctx, index, backup, collect, &seen), 0);
  ASSERT_EQ(seen.records.size(), 1u);
  EXPECT_EQ(seen.records[0].status, 200);
}

TEST_F(CacheIndexFile, InterruptedWriteFallsBackToTheBackup) {
  // A backup on disk means that the last write did not finish. Reading then takes the backup, even
  // though an index.dat exists, and puts it back in the index's place.
  Bytes good = header();
  append(good, fullRecord());
  spit(path("index-bak.dat"), good);
  spit(path("index.dat"), Bytes{0x7F, 0xF1, 0xCE, 0xCA, 3, 0, 0, 0, 1, 2}); // cut short
  Seen seen;
  ASSERT_EQ(CacheFss_Index_readFile(ctx, index, backup, collect, &seen), 0);
  EXPECT_EQ(seen.records.size(), 1u);
  EXPECT_FALSE(exists(path("index-bak.dat")));
  EXPECT_EQ(slurp(path("index.dat")), good); // the backup is the index again

  // A write that meets an existing backup leaves it alone until it is done;
  // an over-long chunk fails before anything on disk changes.
  spit(path("index-bak.dat"), good);
  spit(path("index.dat"), Bytes{1, 2, 3});
  static uint8_t big[CacheFss_Index_MaxChunk + 2];
  CacheFss_IndexRecord tooLong = fullRecord();
  tooLong.chunk[CacheFss_Chunk_EntityTag] = big;
  tooLong.chunkLength[CacheFss_Chunk_EntityTag] = sizeof big;
  EXPECT_EQ(CacheFss_Index_writeFile(ctx, index, backup, &tooLong, 1), File_Err_TooLarge);
  EXPECT_EQ(slurp(path("index-bak.dat")), good);
  EXPECT_EQ(slurp(path("index.dat")), (Bytes{1, 2, 3}));
  CacheFss_IndexRecord r = fullRecord();
  // The same record as in good, so the finished file must equal it byte for byte, and only now
  // does the backup disappear.
  ASSERT_EQ(CacheFss_Index_writeFile(ctx, index, backup, &r, 1), 0);
  EXPECT_FALSE(exists(path("index-bak.dat")));
  EXPECT_EQ(slurp(path("index.dat")), good);
}

TEST_F(CacheIndexFile, MissingAndDamagedIndexes) {
  Seen seen;
  EXPECT_NE(CacheFss_Index_readFile(ctx, index, backup, collect, &seen), 0); // no index at all
  Bytes two = header();
  append(two, fullRecord());
  size_t first = two.size();
  append(two, fullRecord());
  // 50 bytes into the second record is still inside its 104-byte fixed part. There is no backup
  // here, so the damage is reported instead of being replaced.
  two.resize(first + 50);
  spit(path("index.dat"), two);
  EXPECT_EQ(CacheFss_Index_readFile(ctx, index, backup, collect, &seen), File_Err_Read);
  // seen is shared with the first call, so a count of 1 also shows that the missing index
  // delivered nothing.
  EXPECT_EQ(seen.records.size(), 1u); // the whole first record was still delivered
  spit(path("index.dat"), Bytes{0x7F, 0xF1, 0xCE, 0xCA});
  EXPECT_EQ(CacheFss_Index_readFile(ctx, index, backup, collect, &seen), File_Err_Read);
}

} // namespace
