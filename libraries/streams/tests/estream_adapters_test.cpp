/*
 * Drives the bufferable wrapper, the tee, the concatenation and the byte queue over short known
 * texts and checks the bytes, positions and error codes they give back. Chunked is a source on the
 * test's stack whose narrow windows force requests to straddle refills. drain reads a stream until
 * the first negative result, so most checks compare whole strings. The byte queue tests also
 * depend on the order of reads and writes, because a read that finds the queue empty decides
 * whether the next block notifies.
 */
#include "libraries/streams/estream_adapters.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/byte_queue.h"

namespace {

// A seekable stream over a string that hands out windows of at most
// `window` bytes and answers its position (key 6).
struct Chunked {
  // Must stay the first member: the callbacks receive an EStream pointer and cast it to Chunked.
  EStream head;
  // Borrowed from the string given to chunkedInit, which must outlive the stream.
  const unsigned char *data;
  int32_t size;
  int32_t next; // start of the next window
  int32_t window;
};

// Returns the first byte of the new window and sets the cursor past it. With window 5 the first
// call returns byte 0, leaves bytes 1 to 4 between cursor and end, and moves next to 5. A one-byte
// window leaves cursor equal to end.
int chunkedNext(EStream *s) {
  Chunked *c = (Chunked *)s;
  if (c->next >= c->size) {
    // Both pointers go to the end of the data, so the window is empty and the position answered
    // equals the size.
    c->head.cursor = c->head.end = (unsigned char *)c->data + c->size;
    return -1;
  }
  int32_t n = std::min(c->window, c->size - c->next);
  c->head.cursor = (unsigned char *)c->data + c->next + 1;
  c->head.end = (unsigned char *)c->data + c->next + n;
  c->next += n;
  return c->data[c->next - n];
}

int chunkedSeek(EStream *s, int32_t offset) {
  Chunked *c = (Chunked *)s;
  // An offset equal to the size is accepted; the next refill then reports the end.
  if (offset < 0 || offset > c->size) return EStream_Error_SeekRefused;
  c->next = offset;
  // The empty window makes the next read refill from offset, and the position is right even before
  // that read.
  c->head.cursor = c->head.end = (unsigned char *)c->data + offset;
  return 0;
}

// The position comes from the cursor, not from next, which is already at the end of the window:
// after 3 bytes of a 5-byte window it is 3, not 5.
int chunkedMeta(EStream *s, int key, void *inout) {
  Chunked *c = (Chunked *)s;
  if (key != EStream_Meta_Position) return EStream_Error_MetaNotSupported;
  *(int32_t *)inout = (int32_t)(c->head.cursor - c->data);
  return 0;
}

void chunkedInit(Chunked *c, const std::string &s, int32_t window) {
  memset(c, 0, sizeof *c);
  c->head.nextAndFillBuf = chunkedNext;
  c->head.seek = chunkedSeek;
  c->head.meta = chunkedMeta;
  // Nothing is allocated, so destroying does nothing and the tests can initialise the same Chunked
  // again.
  c->head.destroy = [](EStream *) {};
  c->head.length = s.size();
  c->data = (const unsigned char *)s.data();
  c->size = (int32_t)s.size();
  c->window = window;
  c->head.cursor = c->head.end = (unsigned char *)c->data;
}

// Stops at -1 and -2 alike, so the result alone does not tell the end from a pause or a failure.
std::string drain(EStream *s, int *error = nullptr) {
  std::string out;
  for (int c; (c = EStream_getByte(s)) >= 0;) out.push_back((char)c);
  int e = EStream_lastError(s);
  if (error) *error = e;
  return out;
}

const std::string kText = "abcdefghijklmnopqrstuvwxyz0123456789";

TEST(Bufferable, SharesTheSourceWindowAndGathersStraddlingRequests) {
  // Over a memory stream every request up to the remaining size is served
  // in place.
  EStream *mem = EStream_fromMemory(kText.data(), kText.size());
  EStream *b = EStream_createBufferable(mem, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->seek, nullptr);
  // The result is the number of bytes available, which may exceed the request: all 36 are already
  // in the window. The equal cursor in the next check shows that nothing was copied.
  EXPECT_EQ(EStream_Bufferable_request(b, 12), (int)kText.size());
  EXPECT_EQ(b->cursor, (unsigned char *)kText.data());
  EXPECT_EQ(EStream_Bufferable_request(b, 100), (int)kText.size()) << "the data ends first";
  EXPECT_EQ(drain(b), kText);
  EStream_destroy(b);

  // A source whose window holds 5 bytes: 12 are gathered contiguously.
  Chunked c;
  chunkedInit(&c, kText, 5);
  b = EStream_createBufferable(&c.head, 0);
  // Twelve bytes span three source windows, 0 to 4, 5 to 9 and 10 to 14, so they cannot be served
  // in place.
  EXPECT_EQ(EStream_Bufferable_request(b, 12), 12);
  EXPECT_EQ(std::string((char *)b->cursor, 12), kText.substr(0, 12));
  for (int i = 0; i < 3; i++) EXPECT_EQ(EStream_getByte(b), kText[i]);
  int32_t position = -1;
  EXPECT_EQ(EStream_meta(b, EStream_Meta_Position, &position), 0);
  // The source has already been read past byte 12, but the wrapper answers for its own reader.
  EXPECT_EQ(position, 3);
  // Destroying it gives the 9 gathered and unread bytes back to the source.
  EStream_destroy(b);
  EXPECT_EQ(drain(&c.head), kText.substr(3));

  // Reads that only share the window leave the source right after them.
  chunkedInit(&c, kText, 5);
  b = EStream_createBufferable(&c.head, 0);
  // Seven reads are one full window and 2 bytes of the next, so the source must resume in the
  // middle of a window.
  for (int i = 0; i < 7; i++) EXPECT_EQ(EStream_getByte(b), kText[i]);
  EStream_destroy(b);
  EXPECT_EQ(drain(&c.head), kText.substr(7));

  // A short source: 7 of 12, no error, twice.
  std::string seven = kText.substr(0, 7);
  chunkedInit(&c, seven, 3);
  b = EStream_createBufferable(&c.head, 0);
  // Windows of 3, 3 and 1 bytes run out before 12. The second request must return the same 7 bytes
  // without consuming them or recording an error.
  EXPECT_EQ(EStream_Bufferable_request(b, 12), 7);
  EXPECT_EQ(EStream_Bufferable_request(b, 12), 7);
  EXPECT_EQ(EStream_lastError(b), 0);
  EXPECT_EQ(drain(b), seven);
  EXPECT_EQ(EStream_seek(b, 2), 0);
  EXPECT_EQ(drain(b), seven.substr(2));
  EStream_destroy(b);
}

TEST(Tee, ReadersReadTheWholeSourceInAnyInterleaving) {
  std::string data;
  // The period of 23 is no power of two, so a slip by a block of such a size would change the
  // text.
  for (int i = 0; i < 1000; i++) data.push_back((char)('a' + i % 23));
  EStream_Tee *tee;
  ASSERT_EQ(EStream_createTee(KeldaTest_context(), EStream_fromMemory(data.data(), data.size()), 1,
                              &tee),
            0);
  EStream *r1, *r2;
  ASSERT_EQ(EStream_createEStreamFromTee(tee, &r1), 0);
  ASSERT_EQ(EStream_createEStreamFromTee(tee, &r2), 0);
  EXPECT_EQ(EStream_length(r1), data.size());
  EStream_destroyTee(tee); // the readers keep the source alive
  std::string a, b;
  for (size_t i = 0; i < data.size(); i++) {
    a.push_back((char)EStream_getByte(r1));
    // The second reader takes one byte in three, 334 in all, so it falls far behind while the
    // first reads all 1000.
    if (i % 3 == 0) b.push_back((char)EStream_getByte(r2));
  }
  int32_t position;
  EXPECT_EQ(EStream_meta(r2, EStream_Meta_Position, &position), 0);
  EXPECT_EQ(position, (int32_t)b.size()) << "bytes handed out, not blocks copied";
  b += drain(r2);
  EXPECT_EQ(EStream_getByte(r1), -1);
  EXPECT_EQ(a, data);
  EXPECT_EQ(b, data);

  // A seek beyond the data is accepted and fails at the next refill.
  EXPECT_EQ(EStream_seek(r1, 5000), 0);
  EXPECT_EQ(EStream_getByte(r1), -1);
  EXPECT_EQ(EStream_lastError(r1), EStream_Error_SeekRefused);
  // The failed seek of r1 must not disturb r2, which still reads the last 10 bytes.
  EXPECT_EQ(EStream_seek(r2, 990), 0);
  EXPECT_EQ(drain(r2), data.substr(990));
  EStream_destroy(r1);
  EStream_destroy(r2);
}

TEST(Concatenation, ReadsTheFirstThenTheSecond) {
  EStream *empty = EStream_fromMemory("", 0);
  EStream *abc = EStream_fromMemory("abc", 3);
  EStream *c = EStream_concatenate(empty, abc);
  EXPECT_EQ(c->seek, nullptr);
  EXPECT_EQ(drain(c), "abc");
  // The concatenation leaves its sources alive: empty is used again below, and the test destroys
  // each memory stream itself.
  EStream_destroy(c);

  EStream *empty2 = EStream_fromMemory("", 0);
  EStream_seek(empty, 0);
  c = EStream_concatenate(empty, empty2);
  // Starts at a value other than 0, so the check proves that drain stored the result.
  int error = 7;
  EXPECT_EQ(drain(c, &error), "");
  EXPECT_EQ(error, 0);
  EStream_destroy(c);

  Chunked first;
  // 36 bytes in windows of 4 end exactly on a window boundary, where the reader must move on to
  // the tail.
  chunkedInit(&first, kText, 4);
  EStream *tail = EStream_fromMemory("!", 1);
  c = EStream_concatenate(&first.head, tail);
  EXPECT_EQ(drain(c), kText + "!");
  EStream_destroy(c);
  EStream_destroy(empty);
  EStream_destroy(empty2);
  EStream_destroy(abc);
  EStream_destroy(tail);
}

/* ---- byte queue ------------------------------------------------------------------ */

int notifications = 0;
void countNotify(EStream *, void *data) { ++*(int *)data; }

TEST(ByteQueue, DeliversBlocksAndSyncPointsInOrder) {
  EStream *q;
  ASSERT_EQ(EStream_createByteQueue(KeldaTest_context(), &q), 0);
  ByteQueue_Notify notify = {countNotify, &notifications};
  notifications = 0;
  ASSERT_EQ(EStream_meta(q, EStream_Meta_SetNotify, &notify), 0);
  // An empty queue reads as -1 without an error. This read also marks the reader as waiting, so
  // the first real block notifies once; the empty block queued before it does not.
  EXPECT_EQ(EStream_getByte(q), -1);
  EXPECT_EQ(EStream_lastError(q), 0);
  EXPECT_EQ(EStream_seek(q, 0), EStream_Error_SeekRefused);
  EXPECT_EQ(ByteQueue_queueBytes(q, "zz", 0, 1), 0);
  EXPECT_EQ(notifications, 0);

  char lent[] = "abc";
  ASSERT_EQ(ByteQueue_queueBytes(q, lent, 3, 1), 0);
  EXPECT_EQ(notifications, 1);
  lent[0] = 'X'; // copied: the queue keeps its own bytes
  ASSERT_EQ(ByteQueue_queueSyncPoint(q), 0);
  EXPECT_EQ(notifications, 1) << "no reader waited";
  EXPECT_EQ(EStream_getByte(q), 'a');
  EXPECT_EQ(EStream_getByte(q), 'b');
  uint32_t counts[2];
  ASSERT_EQ(EStream_meta(q, EStream_Meta_QueueCounters, counts), 0);
  // Two bytes of the block are already read, yet it counts in full. Once the reader has moved past
  // it, only the 2 bytes of "de" are counted.
  EXPECT_EQ(counts[0], 3u);
  EXPECT_EQ(counts[1], 1u);
  EXPECT_EQ(EStream_getByte(q), 'c');
  // The sync point shows up as one -2 and is then used up; the following reads go on with "de".
  EXPECT_EQ(EStream_getByte(q), -2);
  // The last argument is 0 here, for a string literal that outlives the queue; the 1 used above
  // makes the queue copy the bytes.
  ASSERT_EQ(ByteQueue_queueBytes(q, "de", 2, 0), 0);
  ASSERT_EQ(EStream_meta(q, EStream_Meta_QueueCounters, counts), 0);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(EStream_getByte(q), 'd');
  EXPECT_EQ(EStream_getByte(q), 'e');
  EXPECT_EQ(EStream_getByte(q), -1);
  ASSERT_EQ(ByteQueue_queueBytes(q, "f", 1, 0), 0);
  // Only "f" added a notification, since the read before it returned -1. Queuing "de" after the -2
  // added none.
  EXPECT_EQ(notifications, 2) << "the reader found the queue empty";

  // fillBuffer without noWait passes sync points.
  ASSERT_EQ(ByteQueue_queueSyncPoint(q), 0);
  ASSERT_EQ(ByteQueue_queueBytes(q, "gh", 2, 1), 0);
  EXPECT_EQ(EStream_getByte(q), 'f');
  EXPECT_EQ(EStream_fillBuffer(q, 0), 2);
  EXPECT_EQ(drain(q), "gh");
  EStream_destroy(q);
}

TEST(ByteQueue, GrowsItsRingAndDiscards) {
  EStream *q;
  ASSERT_EQ(EStream_createByteQueue(KeldaTest_context(), &q), 0);
  // 3 blocks fit the first ring; more grow it, keeping the order.
  std::string all;
  for (int i = 0; i < 20; i++) {
    // Lengths run 1, 2, 3, 4 and repeat, with a new letter per block, so a lost or reordered block
    // shows in the 50 bytes.
    std::string block(1 + i % 4, (char)('a' + i));
    all += block;
    ASSERT_EQ(ByteQueue_queueBytes(q, block.data(), block.size(), 1), 0);
  }
  EXPECT_EQ(drain(q), all);

  ASSERT_EQ(ByteQueue_queueBytes(q, "A", 1, 0), 0);
  ASSERT_EQ(ByteQueue_queueSyncPoint(q), 0);
  ASSERT_EQ(ByteQueue_queueBytes(q, "B", 1, 0), 0);
  // Drops "A" together with the sync point, so the next read gives 'B' and not -2.
  ASSERT_EQ(EStream_meta(q, EStream_Meta_DiscardToSync, nullptr), 0);
  EXPECT_EQ(EStream_getByte(q), 'B');
  ASSERT_EQ(ByteQueue_queueBytes(q, "C", 1, 0), 0);
  // Unlike the call above, this needs no sync point to stop at: "C" goes and the queue is empty.
  ASSERT_EQ(EStream_meta(q, EStream_Meta_Discard, nullptr), 0);
  EXPECT_EQ(EStream_getByte(q), -1);
  uint32_t counts[2];
  ASSERT_EQ(EStream_meta(q, EStream_Meta_QueueCounters, counts), 0);
  EXPECT_EQ(counts[1], 0u);
  EXPECT_EQ(EStream_meta(q, EStream_Meta_Url, nullptr), EStream_Error_MetaNotSupported);
  // Owned blocks still queued are freed with the queue.
  ASSERT_EQ(ByteQueue_queueBytes(q, "left", 4, 1), 0);
  EStream_destroy(q);
}

} // namespace
