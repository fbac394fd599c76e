// Record headers, memory streams and the record iterator.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/drawing/escher/escher_stream.h"
#include "libraries/powerpoint/tests/escher_records.h"

namespace {

// These tests check three layers of record reading: decoding an 8-byte header, a bounded stream
// over memory, and an iterator that calls back for each record in a span. The callback walkRecord
// logs record types into a Walk and can be told to read, stop or fail at a given record. The
// iterator tests then compare that log, the result and the stream's final position, which must not
// depend on what the callback did with the stream.
TEST(EscherStream, HeadersDecodeWithTheirTwoExceptions) {
  struct Case {
    unsigned char bytes[8];
    int version, instance, type;
    uint32_t length;
  } cases[] = {
      {{0x0F, 0x00, 0x02, 0xF0, 0x10, 0x00, 0x00, 0x00}, 15, 0, 0xF002, 16},
      {{0x3F, 0x00, 0x28, 0x04, 0x02, 0x00, 0x00, 0x00}, 0, 3, 0x0428, 2},     // 0x0428: always version 0
      {{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x00}, 0, 0, 0, 16},         // type 0: low 16 bits only
      {{0x3F, 0x00, 0x0B, 0xF0, 0x06, 0x00, 0x00, 0x80}, 15, 3, 0xF00B, 0x80000006},
  };
  // The bytes 3F 00 hold version 15 in the low four bits and instance 3 above. Type 0x0428 must
  // still report version 0. In the type 0 row the length bytes read 65552 in full, and only the
  // low half, 16, may be kept.
  for (const Case &c : cases) {
    Escher_RecordHeader h;
    Escher_translateRecordHeader(c.bytes, &h);
    EXPECT_EQ(h.version, c.version) << std::hex << c.type;
    EXPECT_EQ(h.instance, c.instance) << std::hex << c.type;
    EXPECT_EQ(h.type, c.type);
    EXPECT_EQ(h.length, c.length) << std::hex << c.type;
  }
}

TEST(EscherStream, MemoryReadsAndSeeksStayInsideTheBlock) {
  unsigned char block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Escher_stream s;
  Escher_stream_from_memory(&s, block, sizeof block);
  unsigned char out[4] = {};
  // Position 8 leaves two of the ten bytes, so reading four fails as a whole and does not deliver
  // the two that are there.
  ASSERT_EQ(Escher_stream_seek(&s, 8, 0), 0);
  EXPECT_EQ(Escher_stream_read(&s, out, 4), Escher_Err_MemoryEnd);
  EXPECT_EQ(Escher_stream_tell(&s), 8u) << "a failed read moves nothing";
  EXPECT_EQ(Escher_stream_read(&s, out, 2), 0);
  EXPECT_EQ(out[1], 9);
  // The rows share one stream, so each starts where the last one ended, the first at 10. From 5,
  // -6 would land before the block and changes nothing. Origin 2 goes to the end whatever the
  // offset, and 0x100000000 must not be cut to 32 bits, where it would become 0.
  struct Seek {
    int64_t offset;
    int origin, err;
    uint32_t at;
  } seeks[] = {{3, 0, 0, 3},  {2, 1, 0, 5},  {-6, 1, Escher_Err_MemoryEnd, 5}, {11, 0, Escher_Err_MemoryEnd, 5},
               {12345, 2, 0, 10}, {-1, 0, Escher_Err_MemoryEnd, 10}, {0x100000000LL, 0, Escher_Err_MemoryEnd, 10},
               {-10, 1, 0, 0}};
  for (const Seek &k : seeks) {
    EXPECT_EQ(Escher_stream_seek(&s, k.offset, k.origin), k.err) << k.offset << " from " << k.origin;
    EXPECT_EQ(Escher_stream_tell(&s), k.at) << k.offset << " from " << k.origin;
  }
  Escher_stream none;
  Escher_stream_none(&none);
  // Reading nothing succeeds even without a stream; any seek or real read reports that there is
  // none.
  EXPECT_EQ(Escher_stream_read(&none, out, 0), 0);
  EXPECT_EQ(Escher_stream_read(&none, out, 1), Escher_Err_NoStream);
  EXPECT_EQ(Escher_stream_seek(&none, 0, 0), Escher_Err_NoStream);
  EXPECT_EQ(Escher_stream_size(&none), 0u);
}

// Each callback reads what its table says of the body: -1 nothing, else that
// many bytes (more than the body reads into the next record).
struct Walk {
  std::vector<int> types;
  std::vector<int> reads;
  // Zero-based index of the record to stop or fail at; -1 matches none, as the indices start at 0.
  int stopAt = -1;
  int failAt = -1;
};

int walkRecord(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
  Walk *w = (Walk *)data;
  // Taken before the push, so it is the index of the current record, also for records that have no
  // entry in reads.
  int n = (int)w->types.size();
  w->types.push_back(h->type);
  // The error comes before any read or stop, and the iterator has to hand this value back
  // unchanged.
  if (n == w->failAt) return 77;
  if (n < (int)w->reads.size() && w->reads[n] > 0) {
    unsigned char buffer[64];
    Escher_stream_read(it->stream, buffer, (uint32_t)w->reads[n]);
  }
  // Stopping still returns 0, since ending early is not an error.
  if (n == w->stopAt) Escher_iteratorStop(it);
  return 0;
}

TEST(EscherStream, TheIteratorResumesAtEachRecordAndEndsAtTheSpan) {
  // After 3 filler bytes the records take 18, 28 and 12 bytes, 58 in all. A length of 46 ends
  // after the second; 50 leaves 4 bytes, too few for a third header, and the walk ends without an
  // error.
  Bytes span = join({Bytes(3, 0xEE), record(0xF00A, 0, Bytes(10, 1)), record(0xF00B, 0, Bytes(20, 2)),
                     record(0xF00D, 0, Bytes(4, 3))});
  struct Case {
    const char *name;
    uint32_t length; // span length from byte 3
    std::vector<int> reads;
    int stopAt, failAt, result;
    std::vector<int> types;
    uint32_t end;
  } cases[] = {
      {"two records", 46, {}, -1, -1, 0, {0xF00A, 0xF00B}, 3 + 46},
      {"reads nothing, part and past", 58, {-1, 25, 3}, -1, -1, 0, {0xF00A, 0xF00B, 0xF00D}, 3 + 58},
      {"last record overruns", 50, {}, -1, -1, 0, {0xF00A, 0xF00B}, 3 + 50},
      {"stopped on the first", 58, {}, 0, -1, 0, {0xF00A}, 3 + 58},
      {"callback error", 58, {}, -1, 1, 77, {0xF00A, 0xF00B}, 3 + 58},
      {"empty span", 0, {}, -1, -1, 0, {}, 3},
  };
  for (const Case &c : cases) {
    Escher_stream s;
    Escher_stream_from_memory(&s, span.data(), (uint32_t)span.size());
    // Starting at 3 shows that the span counts from the current position and not from the start of
    // the stream.
    ASSERT_EQ(Escher_stream_seek(&s, 3, 0), 0);
    Walk w;
    w.reads = c.reads;
    w.stopAt = c.stopAt;
    w.failAt = c.failAt;
    EXPECT_EQ(Escher_iteratorStart(&s, c.length, walkRecord, &w), c.result) << c.name;
    EXPECT_EQ(w.types, c.types) << c.name;
    // The stream ends at start plus length even after a stop or an error. Reading 25 bytes of the
    // 20-byte second body runs into the third header, so the iterator has to seek back to find it.
    EXPECT_EQ(Escher_stream_tell(&s), c.end) << c.name;
  }
}

TEST(EscherStream, AHeaderCutByTheEndOfTheStreamEndsTheWalkWithItsError) {
  Bytes span = join({record(0xF00A, 0, Bytes(4, 1)), Bytes(5, 0)});
  Escher_stream s;
  Escher_stream_from_memory(&s, span.data(), (uint32_t)span.size());
  Walk w;
  // The span claims 100 bytes, but after the first record's 12 only 5 remain, fewer than the 8 of
  // a header.
  EXPECT_EQ(Escher_iteratorStart(&s, 100, walkRecord, &w), Escher_Err_MemoryEnd);
  EXPECT_EQ(w.types.size(), 1u) << "the record before it was handled";
  // A header claiming 4 GiB inside a nested walk: the outer walk resumes
  // after its own record, and the nested span reads nothing beyond it.
  Bytes outer = join({record(0xF003, 0, join({record(0xF00A, 0, Bytes(2, 0)), Bytes{0, 0, 0x0B, 0xF0, 0xFF, 0xFF,
                                                                                       0xFF, 0xFF}}),
                             0xF),
                      record(0xF00D, 0, Bytes(1, 0))});
  Escher_stream_from_memory(&s, outer.data(), (uint32_t)outer.size());
  struct Nest {
    static int fn(void *data, Escher_Iterator *it, const Escher_RecordHeader *h) {
      Walk *w = (Walk *)data;
      w->types.push_back(h->type);
      // Both levels use the same Walk, so the list shows nested and outer records in the order
      // visited. 0xF00B is missing from it because its claimed body does not fit the 18-byte inner
      // span.
      if (h->type == 0xF003) return Escher_iteratorStart(it->stream, h->length, walkRecord, w);
      return 0;
    }
  };
  Walk nested;
  EXPECT_EQ(Escher_iteratorStart(&s, (uint32_t)outer.size(), Nest::fn, &nested), 0);
  EXPECT_EQ(nested.types, (std::vector<int>{0xF003, 0xF00A, 0xF00D}));
  EXPECT_EQ(Escher_stream_tell(&s), outer.size());
}

} // namespace
