// The theme-package archive format: the file header, the metadata block
// and member addresses, as tables of cases.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/mcf_format.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/core/tests/support/test_support.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void u32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}
// The length word counts bytes, twice the number of characters: "RATING" is stored as 12 followed
// by 'R', 0, 'A', 0 and so on.
void text(Bytes &b, const char *ascii) {
  u32(b, (uint32_t)strlen(ascii) * 2);
  for (const char *p = ascii; *p; p++) {
    b.push_back((unsigned char)*p);
    b.push_back(0);
  }
}

// A metadata block: the kept word, the id-range list, then the fields.
Bytes meta(const std::vector<uint32_t> &ranges, const std::vector<std::pair<const char *, std::string>> &fields) {
  Bytes b;
  u32(b, 0xABCD);
  // The list length is in bytes as well, so three range words give 12. With no ranges the field
  // count sits at offset 8 and the first name's length at offset 12.
  u32(b, (uint32_t)ranges.size() * 4);
  for (uint32_t r : ranges) u32(b, r);
  u32(b, (uint32_t)fields.size());
  for (const auto &f : fields) {
    text(b, f.first);
    // Values are raw bytes behind their length, unlike the names, which are two-byte text.
    u32(b, (uint32_t)f.second.size());
    b.insert(b.end(), f.second.begin(), f.second.end());
  }
  return b;
}

TEST(McfFormat, MetadataBlocks) {
  Mcf_Meta *m = nullptr;
  // The top bit marks a word as the start of a range that the next word ends. 5 alone becomes 5 to
  // 5, and 0x80000007 with 9 becomes 7 to 9, so three words give two ranges.
  Bytes good = meta({5, 0x80000007u, 9}, {{"RATING", "5"}, {"DESCRIPTION", "a theme"}});
  ASSERT_EQ(Mcf_parseMeta(good.data(), good.size(), &m), 0);
  EXPECT_EQ(m->word, 0xABCDu);
  ASSERT_EQ(m->rangeCount, 2u);
  EXPECT_EQ(m->ranges[0].low, 5u);
  EXPECT_EQ(m->ranges[0].high, 5u);
  EXPECT_EQ(m->ranges[1].low, 7u);
  EXPECT_EQ(m->ranges[1].high, 9u);
  const unsigned char *value = nullptr;
  uint32_t length = 0;
  // Values are looked up by field number, not by their place in the block: RATING is 1 although it
  // was written first, and DESCRIPTION is 0.
  ASSERT_EQ(Mcf_getMetaValue(m, 1, &value, &length), 0);
  EXPECT_EQ(length, 1u);
  EXPECT_EQ(value[0], '5');
  EXPECT_EQ(Mcf_getMetaValue(m, 0, &value, &length), 0);
  EXPECT_EQ(std::string((const char *)value, length), "a theme");
  // A valid lookup for a field the block does not carry has its own code.
  EXPECT_EQ(Mcf_getMetaValue(m, 6, &value, &length), Mcf_Err_MetaNoKey);
  EXPECT_EQ(Mcf_freeMeta(m), 0);

  Bytes trailing = good;
  trailing.push_back(0);
  Bytes longName = meta({}, {{"RATING", "5"}});
  // Only the low byte of the length word changes, from 12 to 200.
  longName[12] = 200; // the name length runs past the block
  // `ranges` is compared only for blocks that parse. A start word with no end after it is dropped
  // without an error, so {4, 0x80000001} leaves one range, but a start followed by another start
  // is refused. Seven bytes are too few even for the first two words.
  const struct {
    const char *what;
    Bytes block;
    int expected;
    uint32_t ranges;
  } cases[] = {
      {"lower-case name", meta({}, {{"rating", "5"}}), Mcf_Err_MetaField, 0},
      {"one byte after the last field", trailing, Mcf_Err_MetaTrailing, 0},
      {"range start after range start", meta({0x80000001u, 0x80000002u, 3}, {}), Mcf_Err_MetaRange, 0},
      {"range start at the end dropped", meta({4, 0x80000001u}, {}), 0, 1},
      {"name past the block", longName, Mcf_Err_MetaLength, 0},
      {"too short", Bytes(7, 0), Mcf_Err_MetaLength, 0},
      {"range list past the block", Bytes{0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0}, Mcf_Err_MetaLength, 0},
      {"no field count", Bytes{0, 0, 0, 0, 0, 0, 0, 0}, Mcf_Err_MetaLength, 0},
      {"huge field count", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, Mcf_Err_MetaLength, 0},
      {"every accepted name",
       meta({}, {{"PUBLICATION-TYPE", ""}, {"PUBLICATION-DATE", "x"}, {"CONTENT-VERSION", "1"}}), 0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A non-null value the parser must overwrite: a failing parse has to leave null behind, not
    // the old pointer.
    m = (Mcf_Meta *)1;
    EXPECT_EQ(Mcf_parseMeta(c.block.data(), c.block.size(), &m), c.expected);
    if (c.expected == 0) {
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->rangeCount, c.ranges);
      Mcf_freeMeta(m);
    } else {
      EXPECT_EQ(m, nullptr);
    }
  }
  EXPECT_EQ(Mcf_parseMeta(nullptr, 4, &m), Mcf_Err_Argument);
  EXPECT_EQ(Mcf_freeMeta(nullptr), Mcf_Err_Argument);
  EXPECT_EQ(Mcf_metaFieldEnum(Mcf_metaFieldName(3)), 3);
  EXPECT_EQ(Mcf_metaFieldName(7), nullptr);
  EXPECT_EQ(Mcf_printMeta(), 0);
}

// The step repeated under allocation failures. Mcf_freeMeta is called without a check because it
// answers null with an error code, and that code is ignored here.
int parseGood(void *data) {
  const Bytes *b = (const Bytes *)data;
  Mcf_Meta *m = nullptr;
  int err = Mcf_parseMeta(b->data(), b->size(), &m);
  Mcf_freeMeta(m);
  return err;
}

TEST(McfFormat, MetadataSurvivesEveryAllocationFailure) {
  Bytes good = meta({5, 0x80000007u, 9}, {{"RATING", "5"}, {"DESCRIPTION", "a theme"}});
  Pal_Mem_Test_Report report = {};
  EXPECT_EQ(Pal_Mem_Test_everyFailure(parseGood, &good, 0, &report), 0) << report.failedAt;
}

// Feeds archives from memory: the bytes are registered as a block, and the block's id in the
// address makes them open like a file.
class McfHeader : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  void SetUp() override { ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0); }
  void TearDown() override { Fs_finalise(ctx, Fs_Systems_registerFileFss); }
  // The bytes are taken by value so that the block has storage of its own for the whole call. The
  // file is closed before the block is withdrawn. After a success the caller owns the header and
  // frees it with Mcf_freeHeader.
  int read(Bytes bytes, Mcf_Header *header) {
    uint32_t id = 0;
    EXPECT_EQ(FileVeneer_registerBlock(ctx, bytes.data(), (uint32_t)bytes.size(), (uint32_t)bytes.size(), nullptr, &id), 0);
    char name[64];
    snprintf(name, sizeof name, "file://root/RAM:%x/.mcf", id);
    U16 wide(name);
    Url *url = Url_createPrivate(wide);
    File *file = nullptr;
    int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
    if (err == 0) err = Mcf_readHeader(file, header);
    File_close(file);
    Url_destroy(url);
    FileVeneer_withdrawBlock(ctx, id);
    return err;
  }
};

// Lays out the 16 fixed bytes and then 4 for each id. Just the low byte of each version number is
// stored, so the tests must use values below 256.
Bytes header(uint16_t major, uint16_t minor, const std::vector<uint32_t> &ids) {
  Bytes b = {0x2B, 0x7C, 0x21, 0x2B, 'M', 'C', 'F', '.'};
  b.push_back((unsigned char)major);
  b.push_back(0);
  b.push_back((unsigned char)minor);
  b.push_back(0);
  u32(b, (uint32_t)ids.size());
  for (uint32_t id : ids) u32(b, id);
  return b;
}

TEST_F(McfHeader, FileHeaders) {
  Mcf_Header h;
  ASSERT_EQ(read(header(1, 0, {3, 9}), &h), 0);
  EXPECT_EQ(h.startCount, 2u);
  EXPECT_EQ(h.startIds[1], 9u);
  // Chunks begin right after the ids: 16 + 2 * 4 = 24.
  EXPECT_EQ(h.firstChunk, 24u);
  Mcf_freeHeader(&h);
  Bytes cut = header(1, 0, {3, 9});
  // Leaves 22 bytes, so the file ends in the middle of the second id.
  cut.resize(cut.size() - 2);
  Bytes lying = header(1, 0, {});
  // Offset 12 is the low byte of the id count.
  lying[12] = 0xFF; // 255 ids announced, none there
  Bytes tenBytes = header(1, 0, {});
  // Ends after the major version, so the fixed part itself is incomplete.
  tenBytes.resize(10);
  Bytes badMagic = header(1, 0, {});
  badMagic[6] = 'G';
  // A wrong version in a well-formed header is told apart from damage: the first two rows expect
  // Mcf_Err_Version, the other four Mcf_Err_NotMcf.
  const struct {
    const char *what;
    Bytes bytes;
    int expected;
  } cases[] = {
      {"version 1.1", header(1, 1, {}), Mcf_Err_Version},
      {"version 2.0", header(2, 0, {}), Mcf_Err_Version},
      {"bad magic", badMagic, Mcf_Err_NotMcf},
      {"cut in the ids", cut, Mcf_Err_NotMcf},
      {"ids announced, not there", lying, Mcf_Err_NotMcf},
      {"ten bytes", tenBytes, Mcf_Err_NotMcf},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(read(c.bytes, &h), c.expected);
  }
}

// Chunk of component id at stream position with data, padded to 4 bytes.
void chunk(Bytes &b, uint32_t id, uint32_t position, uint32_t flags, const Bytes &data) {
  // The four header words take 16 bytes. Padding follows the size of the whole buffer, which works
  // because file headers are multiples of 4 long.
  u32(b, id);
  u32(b, (uint32_t)data.size());
  u32(b, position);
  u32(b, flags);
  b.insert(b.end(), data.begin(), data.end());
  while (b.size() % 4) b.push_back(0xEE);
}

Bytes componentHeader(const char *name, const char *mime, uint32_t flags, uint32_t dataLength) {
  Bytes h;
  text(h, name);
  text(h, mime);
  u32(h, flags);
  u32(h, dataLength);
  return h;
}

TEST_F(McfHeader, ChunksAndComponentHeaders) {
  // With one start id the header is 20 bytes. The first chunk's own header takes 16 more, hence
  // the data position of 36 below.
  Bytes archive = header(1, 0, {5});
  Bytes first = componentHeader("images/a.png", "image/png", 7, 9);
  // The component header is 58 bytes, so these six make the chunk 64 long. It ends at 100, a
  // multiple of 4, and gets no padding.
  first.insert(first.end(), {'a', 'b', 'c', 'd', 'e', 'f'});
  chunk(archive, 5, 0, 1, first);          // 6 data bytes after the header
  chunk(archive, 5, 6, 0, {'g', 'h', 'i'}); // the rest, padded by 1
  uint32_t id = 0;
  ASSERT_EQ(FileVeneer_registerBlock(ctx, archive.data(), (uint32_t)archive.size(), (uint32_t)archive.size(), nullptr, &id), 0);
  char name[64];
  snprintf(name, sizeof name, "file://root/RAM:%x/.mcf", id);
  U16 wide(name);
  Url *url = Url_createPrivate(wide);
  File *file = nullptr;
  // Random access is requested because the test moves the file position itself.
  ASSERT_EQ(File_open(url, File_Mode_Read | File_Mode_RandomAccess, &file, nullptr, ctx), 0);
  Mcf_Header h;
  ASSERT_EQ(Mcf_readHeader(file, &h), 0);
  Mcf_freeHeader(&h);
  Mcf_Chunk c;
  ASSERT_EQ(Mcf_readChunkHeader(file, &c), 0);
  EXPECT_EQ(c.id, 5u);
  EXPECT_EQ(c.dataPosition, 36u);
  Mcf_ComponentHeader ch;
  ASSERT_EQ(Mcf_readComponentHeader(file, c.length, &ch), 0);
  EXPECT_EQ(Utf8Of(ch.name), "images/a.png");
  EXPECT_EQ(Utf8Of(ch.mimeType), "image/png");
  EXPECT_EQ(ch.flags, 7u);
  EXPECT_EQ(ch.dataLength, 9u);
  // The offset is where member data starts within the chunk: length word and name, length word and
  // type, then two words, 58 in all.
  EXPECT_EQ(ch.startOffset, 4u + 24 + 4 + 18 + 8);
  EXPECT_EQ(c.length - ch.startOffset, 6u);
  Mcf_freeComponentHeader(&ch);
  // Reading the component header leaves the six data bytes unread, so the position is moved past
  // them, to 36 + 64 = 100.
  ASSERT_EQ(File_setPos(file, c.dataPosition + c.length), 0);
  EXPECT_EQ(Mcf_skipPadding(file, c.length), 0);
  ASSERT_EQ(Mcf_readChunkHeader(file, &c), 0);
  EXPECT_EQ(c.position, 6u);
  EXPECT_EQ(c.length, 3u);
  ASSERT_EQ(File_setPos(file, c.dataPosition + c.length), 0);
  // Three data bytes need one byte of padding. If it were not skipped, the next header read would
  // start on it and not at the end of the file.
  EXPECT_EQ(Mcf_skipPadding(file, c.length), 0);
  // Ending exactly between two chunks is the normal end of an archive. A file that stops inside a
  // chunk header gives Mcf_Err_ChunkCut, as tested below.
  EXPECT_EQ(Mcf_readChunkHeader(file, &c), Mcf_Err_End);
  // A header longer than its chunk, a flag on a later chunk, a cut header.
  ASSERT_EQ(File_setPos(file, 36), 0);
  // The name alone needs 4 + 24 = 28 bytes, more than the 20 the chunk is said to hold. The null
  // name afterwards shows that a failed read leaves nothing to free.
  EXPECT_EQ(Mcf_readComponentHeader(file, 20, &ch), Mcf_Err_ChunkCut);
  EXPECT_EQ(ch.name, nullptr);
  File_close(file);
  Url_destroy(url);
  FileVeneer_withdrawBlock(ctx, id);

  Bytes bad = header(1, 0, {});
  // The flag value 1 belongs to a chunk at position 0, as in the archive above. Here it comes with
  // position 8 and is refused.
  chunk(bad, 2, 8, 1, {'x'});
  Bytes cut = header(1, 0, {});
  // Six bytes of a 16-byte chunk header: the whole id and half of the length word.
  cut.insert(cut.end(), {1, 0, 0, 0, 2, 0});
  for (const auto &[bytes, expected] : {std::pair<Bytes, int>{bad, Mcf_Err_ChunkFlag}, {cut, Mcf_Err_ChunkCut}}) {
    // The loop's bytes are const, and the block is registered from a modifiable copy that lives
    // until the end of this pass.
    Bytes copy = bytes;
    ASSERT_EQ(FileVeneer_registerBlock(ctx, copy.data(), (uint32_t)copy.size(), (uint32_t)copy.size(), nullptr, &id), 0);
    snprintf(name, sizeof name, "file://root/RAM:%x/.mcf", id);
    U16 w(name);
    url = Url_createPrivate(w);
    ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
    ASSERT_EQ(Mcf_readHeader(file, &h), 0);
    EXPECT_EQ(Mcf_readChunkHeader(file, &c), expected);
    Mcf_freeHeader(&h);
    File_close(file);
    Url_destroy(url);
    FileVeneer_withdrawBlock(ctx, id);
  }
}

TEST(McfFormat, MemberAddresses) {
  const struct {
    const char *archive, *member, *address;
  } cases[] = {
      {"file:///x/theme.mcf", "images/a.png", "file:///x/theme.mcf/images/a.png"},
      {"http://h/get?pkg=theme.mcf", "a.png", "http://h/get?pkg=theme.mcf/a.png"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.archive);
    Url *archive = Url_createFromUtf8(c.archive);
    ASSERT_NE(archive, nullptr);
    U16 member(c.member);
    Url *packed = nullptr;
    ASSERT_EQ(Mcf_Support_createComponentUrl(archive, member, &packed), 0);
    // The address must carry the packed flag, since its text alone looks like an ordinary path. In
    // the second row the member's name simply follows the query.
    EXPECT_NE(packed->flags & Url_Flag_Packed, 0u);
    char *text = Url_toUtf8String(packed, Url_All);
    EXPECT_STREQ(text, c.address);
    Pal_Mem_free(text);
    Url_destroy(packed);
    // Again a non-null start value, so the check for null shows that the call cleared it.
    Url *none = (Url *)1;
    EXPECT_EQ(Mcf_Support_createComponentUrl(archive, U16(""), &none), 1); // a nameless member has no address
    EXPECT_EQ(none, nullptr);
    Url_destroy(archive);
  }
}

} // namespace
