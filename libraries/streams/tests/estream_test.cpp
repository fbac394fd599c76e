/*
 * Exercises the byte-stream contract and the bit reader built on top of it, using two kinds of
 * source. Memory streams cover end of data, seeking and position queries, while a hand-made stream
 * that answers -2 once covers pausing and sources that cannot seek. The bit-reader tests put a
 * BitBuffer on a stream that the test still owns and destroys itself.
 */
#include "libraries/streams/estream.h"

#include <gtest/gtest.h>

#include "libraries/streams/bitbuffer.h"

namespace {

// A stream that pauses once, then delivers a block, then ends.
struct PausingStream {
  EStream head;
  int calls;
  unsigned char data[3];
};

// Returns the first byte itself and leaves the cursor on the second, so the returned byte sits
// directly before the cursor. That layout lets EStream_fillBuffer offer all 3 bytes.
int pausingNext(EStream *s) {
  PausingStream *p = (PausingStream *)s;
  if (p->calls++ == 0) return -2;
  if (p->calls > 2) return -1;
  p->head.cursor = p->data + 1;
  p->head.end = p->data + 3;
  return p->data[0];
}

int refuseMeta(EStream *, int, void *) { return EStream_Error_MetaNotSupported; }

// Clearing the struct also resets calls, so a second init replays the pause. The destroy hook
// stays null, so no test passes this stack object to EStream_destroy.
void initPausing(PausingStream *p) {
  *p = {};
  p->head.nextAndFillBuf = pausingNext;
  p->head.meta = refuseMeta;
  p->data[0] = 'a';
  p->data[1] = 'b';
  p->data[2] = 'c';
}

} // namespace

TEST(EStream, EmptyMemoryStreamEndsAtOnce) {
  EStream *s = EStream_fromMemory("", 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EStream_getByte(s), -1);
  EXPECT_EQ(EStream_fillBuffer(s, 0), 0);
  EXPECT_EQ(EStream_lastError(s), 0);
  EStream_destroy(s);
  EStream_destroy(nullptr);
}

TEST(EStream, MemoryStreamSeeksInsideItsBlock) {
  const char text[] = "hello";
  EStream *s = EStream_fromMemory(text, 5);
  EXPECT_EQ(EStream_length(s), 5u);
  EXPECT_EQ(EStream_getByte(s), 'h');
  int32_t pos = -1, flags = 0;
  EXPECT_EQ(EStream_meta(s, EStream_Meta_Position, &pos), 0);
  EXPECT_EQ(pos, 1);
  EXPECT_EQ(EStream_meta(s, EStream_Meta_Flags, &flags), 0);
  EXPECT_EQ(flags, 1);
  EXPECT_EQ(EStream_meta(s, EStream_Meta_Url, nullptr), EStream_Error_MetaNotSupported);

  // Offset 5, one past the last byte, is a valid target that reads as end of data; 6 and -1 are
  // refused.
  EXPECT_EQ(EStream_seek(s, 5), 0);
  EXPECT_EQ(EStream_getByte(s), -1);
  EXPECT_EQ(EStream_seek(s, 6), EStream_Error_SeekRefused);
  EXPECT_EQ(EStream_seek(s, -1), EStream_Error_SeekRefused);
  EXPECT_EQ(EStream_seek(s, 4), 0);
  EXPECT_EQ(EStream_getByte(s), 'o');
  EStream_destroy(s);
}

TEST(EStream, FillBufferHandlesPausesAndStreamsWithoutSeek) {
  PausingStream p;
  initPausing(&p);
  EXPECT_EQ(EStream_fillBuffer(&p.head, 1), -2);
  EXPECT_EQ(EStream_fillBuffer(&p.head, 1), 3);
  EXPECT_EQ(*p.head.cursor, 'a') << "the first byte of the window is unread again";

  initPausing(&p);
  // With 0 the call carries on past the -2 and yields the block at once, where 1 reported the
  // pause.
  EXPECT_EQ(EStream_fillBuffer(&p.head, 0), 3);
  EXPECT_EQ(EStream_seek(&p.head, 0), EStream_Error_CannotSeek);
  EXPECT_EQ(*p.head.cursor, 'a');
  EXPECT_EQ(EStream_length(&p.head), 0u);

  p.head.lastError = 77;
  EXPECT_EQ(EStream_lastError(&p.head), 77);
  // Reading the error clears it.
  EXPECT_EQ(EStream_lastError(&p.head), 0);
}

TEST(BitBuffer, ReadsMostSignificantBitFirst) {
  const unsigned char a5[] = {0xA5};
  EStream *s = EStream_fromMemory(a5, 1);
  BitBuffer b;
  ASSERT_EQ(BitBuffer_construct(&b, s), 0);
  // 0xA5 is 1010 0101, so this read takes 1010 and the next one 0101 followed by 1111.
  EXPECT_EQ(BitBuffer_readBits(&b, 4), 0xAu);
  EXPECT_EQ(b.position, 4);
  // Past the end: the remaining 4 bits, then 1-bits; position stays at end - 4.
  EXPECT_EQ(BitBuffer_readBits(&b, 8), 0x5Fu);
  EXPECT_EQ(b.end, 8);
  EXPECT_EQ(b.position, 4);
  EStream_destroy(s);

  const unsigned char twoBytes[] = {0x00, 0xFF};
  s = EStream_fromMemory(twoBytes, 2);
  ASSERT_EQ(BitBuffer_construct(&b, s), 0);
  // Bit 13 is bit 5 of the second byte, which leaves 8 - 5 = 3 bits there.
  ASSERT_EQ(BitBuffer_setPos(&b, 13), 0);
  EXPECT_EQ(b.available, 3);
  EXPECT_EQ(BitBuffer_readBits(&b, 3), 7u);
  ASSERT_EQ(BitBuffer_setPos(&b, 0), 0);
  EXPECT_EQ(BitBuffer_readBits(&b, 16), 0x00FFu);
  EStream_destroy(s);
}

TEST(BitBuffer, ConstructFailsOnAStreamWithoutPosition) {
  PausingStream p;
  initPausing(&p);
  BitBuffer b;
  EXPECT_EQ(BitBuffer_construct(&b, &p.head), EStream_Error_MetaNotSupported);
  // b was never initialised, so the failing call itself must store the null.
  EXPECT_EQ(b.stream, nullptr);
}
