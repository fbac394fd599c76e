/*
 * Tests how a font stream reads frames, which are bounded windows of a file, against an in-memory
 * block served through a private file URL. The fixture fills the block with a known pattern,
 * registers it and builds the URL; each test creates streams on it, opens a frame, reads or skips
 * within it and compares the result with the source bytes. Two error codes are kept apart:
 * FrameSkip for moving past the frame's end, FrameSize for a frame or read that passes the end of
 * the file. Later tests register larger blocks of their own to exercise small reads in scattered
 * and sequential order.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/file_service.h"
#include "libraries/files/file_fss.h"
#include "libraries/files/file_veneer.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font_stream.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/strings/text/ustring.h"

namespace {

// A memory block served as a private file URL.
class FontStreamTest : public ::testing::Test {
protected:
  Kelda_Context *ctx = KeldaTest_context();
  std::vector<unsigned char> bytes;
  // Starts null because gtest runs TearDown even when an ASSERT in SetUp has stopped it early.
  Url *url = nullptr;

  void SetUp() override {
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
    bytes.resize(10000);
    // The i / 256 term makes bytes 256 apart differ: i * 7 alone repeats every 256 bytes, so a
    // read from the wrong page could go unnoticed.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (unsigned char)(i * 7 + i / 256);
    // The first four bytes are fixed at 1, 2, 3, 4 so that ByteOrders can state its expected
    // values as plain constants.
    bytes[0] = 1;
    bytes[1] = 2;
    bytes[2] = 3;
    bytes[3] = 4;
    uint32_t id;
    ASSERT_EQ(FileVeneer_registerBlock(ctx, bytes.data(), (uint32_t)bytes.size(),
                                       (uint32_t)bytes.size(), nullptr, &id),
              0);
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.ttf", id);
    uint16_t *wide = ustrdupchar(text);
    url = Url_createPrivate(wide);
    // Freed before the check on url, since a failing ASSERT returns at once and would skip the
    // release.
    Pal_Mem_free(wide);
    ASSERT_NE(url, nullptr);
  }
  void TearDown() override {
    Url_destroy(url);
    Fs_finalise(ctx, Fs_Systems_registerFileFss);
  }

  Font_Stream *stream(int byteOrder = Font_Stream_BigEndian) {
    Font_Stream *s = nullptr;
    // EXPECT, not ASSERT, because ASSERT needs a function returning void. After a failure the
    // caller still gets s, so it may have to test for null.
    EXPECT_EQ(Font_Stream_create(ctx, url, nullptr, 0, byteOrder, &s), 0);
    return s;
  }
};

TEST_F(FontStreamTest, FramesStayInsideTheFile) {
  Font_Stream *s = stream();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Font_Stream_getSize(s), 10000u);
  // Creating the stream already gives its size but leaves it closed; opening a frame is what sets
  // open.
  EXPECT_EQ(s->open, 0);
  EXPECT_NE(Font_Stream_getUrl(s), nullptr);
  // The limit is offset + size <= 10000: 9000 + 1000 just fits, 9000 + 1001 is one too many, and
  // an empty frame may sit at 10000 but not at 10001. The last two rows add up to 1 in 32 bits, so
  // a plain sum would wrongly accept them.
  struct {
    uint32_t offset, size;
    int want;
  } cases[] = {{0, 10000, 0},           {9000, 1000, 0},          {9000, 1001, Error_Font_FrameSize},
               {10000, 0, 0},           {10001, 0, Error_Font_FrameSize},
               {0xFFFFFFFFu, 2, Error_Font_FrameSize}, {2, 0xFFFFFFFFu, Error_Font_FrameSize}};
  for (auto &c : cases) {
    EXPECT_EQ(Font_Stream_openFrame(ctx, s, c.offset, c.size), c.want) << c.offset << "+" << c.size;
    // Frames are opened over one another without a close. The third case follows two successes, so
    // it also shows that a refused frame leaves the stream closed.
    EXPECT_EQ(s->open, c.want == 0 ? 1 : 0);
  }
  ASSERT_EQ(Font_Stream_openFrame(ctx, s, 100, 50), 0);
  // The frame starts at 100, so it can grow to 10000 - 100 = 9900 bytes. The refused 9901 must
  // leave the size at 9900.
  EXPECT_EQ(Font_Stream_changeFrameSize(s, 9900), 0);
  EXPECT_EQ(Font_Stream_changeFrameSize(s, 9901), Error_Font_FrameSize);
  EXPECT_EQ(Font_Stream_getFrameSize(s), 9900u);
  Font_Stream_closeFrame(s);
  EXPECT_EQ(Font_Stream_getFrameSize(s), 0u);
  Font_Stream_closeFrame(nullptr);
  EXPECT_EQ(Font_Stream_close(s), 0);
  EXPECT_EQ(s->open, 0);
  Font_Stream_destroy(s);
  Font_Stream_destroy(nullptr);
}

TEST_F(FontStreamTest, SkipsAndReadsStayInsideTheFrame) {
  Font_Stream *s = stream();
  ASSERT_EQ(Font_Stream_openFrame(ctx, s, 10, 20), 0);
  EXPECT_EQ(Font_Stream_jumpFrame(s, 0), 0);
  // One byte past the 20-byte frame is refused whole: the position stays at 0 and is not clamped
  // to the end.
  EXPECT_EQ(Font_Stream_jumpFrame(s, 21), Error_Font_FrameSkip);
  EXPECT_EQ(Font_Stream_getFramePos(s), 0u);
  EXPECT_EQ(Font_Stream_jumpFrame(s, 18), 0);
  uint16_t v16 = 0;
  ASSERT_EQ(Font_Stream_getUint16(&v16, s), 0);
  // Frame offset 10 plus the skip of 18 gives file offset 28; the two bytes read then bring the
  // position to exactly 20.
  EXPECT_EQ(v16, (uint16_t)(bytes[28] << 8 | bytes[29]));
  EXPECT_EQ(Font_Stream_getFramePos(s), 20u);
  // 77 is a marker: a failed read must leave the caller's variable untouched.
  uint8_t v8 = 77;
  EXPECT_EQ(Font_Stream_getUint8(&v8, s), Error_Font_FrameSkip);
  EXPECT_EQ(v8, 77);
  EXPECT_EQ(Font_Stream_jumpFrame(s, 1), Error_Font_FrameSkip);
  Font_Stream_destroy(s);
}

// The last row passes 7 to show that an order matching neither constant reads as big-endian.
TEST_F(FontStreamTest, ByteOrders) {
  struct {
    int order;
    uint16_t v16;
    uint32_t v32;
  } cases[] = {{Font_Stream_LittleEndian, 0x0201, 0x04030201},
               {Font_Stream_BigEndian, 0x0102, 0x01020304},
               {7, 0x0102, 0x01020304}};
  for (auto &c : cases) {
    Font_Stream *s = stream(c.order);
    ASSERT_EQ(Font_Stream_openFrame(ctx, s, 0, 8), 0);
    uint16_t v16;
    uint32_t v32;
    ASSERT_EQ(Font_Stream_getUint16(&v16, s), 0);
    EXPECT_EQ(v16, c.v16);
    ASSERT_EQ(Font_Stream_jumpFrame(s, 0), 0);
    // Reopening the frame returns to offset 0. The jump by 0 is relative, so without this the
    // 32-bit read would start at byte 2.
    ASSERT_EQ(Font_Stream_openFrame(ctx, s, 0, 8), 0);
    ASSERT_EQ(Font_Stream_getUint32(&v32, s), 0);
    EXPECT_EQ(v32, c.v32);
    Font_Stream_destroy(s);
  }
}

TEST_F(FontStreamTest, LargeBlocksAndShortFiles) {
  Font_Stream *s = stream();
  ASSERT_EQ(Font_Stream_openFrame(ctx, s, 0, 10000), 0);
  std::vector<unsigned char> got(10000);
  ASSERT_EQ(Font_Stream_getBlock(s, got.data(), got.size()), 0);
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(Font_Stream_getFramePos(s), 10000u);
  Font_Stream_destroy(s);

  // A stream over an open file whose claimed size is larger than the file:
  // the short loan is an error, not a read past the end.
  File *file = nullptr;
  ASSERT_EQ(File_open(url, File_Mode_Read, &file, nullptr, ctx), 0);
  Font_Stream *over = nullptr;
  ASSERT_EQ(Font_Stream_create(ctx, nullptr, file, 20000, Font_Stream_BigEndian, &over), 0);
  EXPECT_EQ(Font_Stream_getUrl(over), nullptr);
  // The frame ends at 11000, inside the claimed 20000, so opening succeeds; only the read finds
  // that the file holds just 1000 bytes from 9000.
  ASSERT_EQ(Font_Stream_openFrame(ctx, over, 9000, 2000), 0);
  EXPECT_EQ(Font_Stream_getBlock(over, got.data(), 2000), Error_Font_FrameSize);
  // Closing keeps the adopted file open: frames still read.
  EXPECT_EQ(Font_Stream_close(over), 0);
  ASSERT_EQ(Font_Stream_openFrame(ctx, over, 4, 4), 0);
  uint32_t v;
  ASSERT_EQ(Font_Stream_getUint32(&v, over), 0);
  EXPECT_EQ(v, (uint32_t)bytes[4] << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7]);
  Font_Stream_destroy(over); // closes the file
}

TEST_F(FontStreamTest, MissingFileAndAllocationFailures) {
  Url *missing = Url_createFromUtf8("file:///no/such/font.ttf");
  ASSERT_NE(missing, nullptr);
  // A non-null dummy, never dereferenced, so the check below proves that a failed create writes
  // null.
  Font_Stream *s = (Font_Stream *)this;
  EXPECT_NE(Font_Stream_create(ctx, missing, nullptr, 0, Font_Stream_BigEndian, &s), 0);
  EXPECT_EQ(s, nullptr);
  Url_destroy(missing);

  struct Fixture {
    Kelda_Context *ctx;
    Url *url;
  } f = {ctx, url};
  // Captures nothing, so it converts to a plain function pointer; its inputs come through data.
  // Each step runs only if the previous one succeeded, while the destroy runs on every path, with
  // s still null if create produced no stream.
  auto work = [](void *data) {
    Fixture *f = (Fixture *)data;
    Font_Stream *s = nullptr;
    int error = Font_Stream_create(f->ctx, f->url, nullptr, 0, Font_Stream_BigEndian, &s);
    if (error == 0) error = Font_Stream_openFrame(f->ctx, s, 16, 4000);
    unsigned char buf[4000];
    if (error == 0) error = Font_Stream_getBlock(s, buf, sizeof buf);
    Font_Stream_destroy(s);
    return error;
  };
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(work, &f, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

// Small reads scattered over a file larger than the read-ahead copies, in an
// order that revisits, straddles and evicts them, give the file's bytes; a
// stream whose claimed size passes the file's end reads up to the end.
TEST_F(FontStreamTest, ScatteredSmallReadsGiveTheFilesBytes) {
  std::vector<unsigned char> big(100000);
  // Dividing by 251 keeps bytes 65536 apart different; with 256 they would be equal, and this file
  // is long enough for that to matter.
  for (size_t i = 0; i < big.size(); i++) big[i] = (unsigned char)(i * 13 + i / 251);
  uint32_t id;
  ASSERT_EQ(FileVeneer_registerBlock(ctx, big.data(), (uint32_t)big.size(), (uint32_t)big.size(), nullptr, &id), 0);
  char text[64];
  snprintf(text, sizeof text, "file://root/RAM:%x/.ttf", id);
  uint16_t *wide = ustrdupchar(text);
  Url *bigUrl = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  ASSERT_NE(bigUrl, nullptr);
  Font_Stream *s = nullptr;
  ASSERT_EQ(Font_Stream_create(ctx, bigUrl, nullptr, 0, Font_Stream_BigEndian, &s), 0);
  // 16380, 16383 and 8191 make nine-byte reads that straddle 16384 or 8192, while 3, 12 and 5
  // return to the start after distant reads.
  const uint32_t offsets[] = {0,     16380, 16383, 99990, 50000, 3,     70000, 30000, 16384,
                              99999, 60000, 12,    8191,  8192,  45000, 99000, 5,     70001};
  for (int pass = 0; pass < 2; pass++) {
    for (uint32_t at : offsets) {
      // Shortens the read at the end of the file: 99990 still gets 9 bytes, 99999 only 1.
      uint32_t n = at + 9 <= big.size() ? 9 : (uint32_t)big.size() - at;
      ASSERT_EQ(Font_Stream_openFrame(ctx, s, at, n), 0);
      unsigned char got[9] = {};
      ASSERT_EQ(Font_Stream_getBlock(s, got, n), 0) << at;
      EXPECT_EQ(0, memcmp(got, big.data() + at, n)) << at;
    }
    // A frame read in pieces with a skip between them.
    ASSERT_EQ(Font_Stream_openFrame(ctx, s, 16000, 8000), 0);
    unsigned char a[500], b[3000];
    ASSERT_EQ(Font_Stream_getBlock(s, a, sizeof a), 0);
    // 500 bytes read plus 300 skipped put the next read at 16000 + 800 = 16800, and its 3000 bytes
    // end at frame position 3800.
    ASSERT_EQ(Font_Stream_jumpFrame(s, 300), 0);
    ASSERT_EQ(Font_Stream_getBlock(s, b, sizeof b), 0);
    EXPECT_EQ(0, memcmp(a, big.data() + 16000, sizeof a));
    EXPECT_EQ(0, memcmp(b, big.data() + 16800, sizeof b));
    EXPECT_EQ(Font_Stream_getFramePos(s), 3800u);
    EXPECT_EQ(Font_Stream_close(s), 0); // the second pass reads after a reopen
  }
  Font_Stream_destroy(s);

  File *file = nullptr;
  ASSERT_EQ(File_open(bigUrl, File_Mode_Read, &file, nullptr, ctx), 0);
  Font_Stream *over = nullptr;
  ASSERT_EQ(Font_Stream_create(ctx, nullptr, file, 120000, Font_Stream_BigEndian, &over), 0);
  // The frame runs 10 bytes past the real end at 100000. The first 10 bytes read normally; the
  // next is inside the frame but not in the file, hence FrameSize and not FrameSkip.
  ASSERT_EQ(Font_Stream_openFrame(ctx, over, 99990, 20), 0);
  unsigned char tail[20];
  ASSERT_EQ(Font_Stream_getBlock(over, tail, 10), 0);
  EXPECT_EQ(0, memcmp(tail, big.data() + 99990, 10));
  EXPECT_EQ(Font_Stream_getBlock(over, tail, 1), Error_Font_FrameSize);
  Font_Stream_destroy(over);
  Url_destroy(bigUrl);
}

// Runs of small reads, each following the last, cross window ends and
// come back to earlier stretches (more of them than there are windows):
// every byte is the file's.
TEST_F(FontStreamTest, SmallReadsInTurnGiveTheFilesBytes) {
  std::vector<unsigned char> big(60000);
  for (size_t i = 0; i < big.size(); i++) big[i] = (unsigned char)(i * 7 + i / 253);
  uint32_t id;
  ASSERT_EQ(FileVeneer_registerBlock(ctx, big.data(), (uint32_t)big.size(), (uint32_t)big.size(), nullptr, &id), 0);
  char text[64];
  snprintf(text, sizeof text, "file://root/RAM:%x/.ttf", id);
  uint16_t *wide = ustrdupchar(text);
  // Hides the fixture's url, which TearDown still destroys; this one is released at the end of the
  // test.
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  ASSERT_NE(url, nullptr);
  Font_Stream *s = nullptr;
  ASSERT_EQ(Font_Stream_create(ctx, url, nullptr, 0, Font_Stream_BigEndian, &s), 0);
  const uint32_t starts[] = {4090, 100, 8190, 20000, 4090, 33333, 45000, 12000, 28000, 52000, 100, 59990};
  // The sizes add up to 28 and none exceeds 7, so each read fits got. The last start, 59990,
  // leaves a frame of 10 bytes, used up by 1 + 2 + 4 + 3.
  const size_t sizes[] = {1, 2, 4, 3, 2, 7, 1, 4, 2, 2};
  for (uint32_t start : starts) {
    SCOPED_TRACE(start);
    uint32_t length = start + 9000 <= big.size() ? 9000 : (uint32_t)big.size() - start;
    ASSERT_EQ(Font_Stream_openFrame(ctx, s, start, length), 0);
    uint32_t at = 0;
    for (int k = 0; at < length; k++) {
      size_t n = sizes[k % 10];
      if (n > length - at) n = length - at;
      unsigned char got[8] = {};
      ASSERT_EQ(Font_Stream_getBlock(s, got, n), 0) << at;
      ASSERT_EQ(0, memcmp(got, big.data() + start + at, n)) << at;
      at += (uint32_t)n;
    }
    unsigned char past;
    // For 52000 and 59990 the frame ends where the file does, and the error is still FrameSkip:
    // the frame's limit is reported ahead of the file's.
    EXPECT_EQ(Font_Stream_getBlock(s, &past, 1), Error_Font_FrameSkip);
  }
  Font_Stream_destroy(s);
  Url_destroy(url);
  EXPECT_EQ(FileVeneer_withdrawBlock(ctx, id), 0);
}

} // namespace
