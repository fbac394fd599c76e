/*
 * Exercises the path container through its whole life: appending elements, growing, walking,
 * compressing, copying, packing and transforming. Elements are appended to a word buffer under a
 * state that says what came last, and compression swaps that buffer for a packed bit stream that
 * can still be walked but no longer extended. Most checks compare the raw words from wordsOf or
 * the callback trace from walk, so they pin the storage format as well as the behaviour. Some
 * tests arm an allocation failure before a call and disarm it afterwards, to show that the path
 * survives.
 */
#include <gtest/gtest.h>
#include <limits.h>
#include <string.h>

#include <random>

#include "libraries/rasteriser/wasp_error.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/tests/path_test_util.h"

TEST(Path, StatesAndElementWords) {
  TestPath p;
  EXPECT_TRUE(Wasp_Path_isEmpty(p));
  EXPECT_EQ(p->capacity, 32u);
  EXPECT_EQ(p->resolution, 0x10000);
  // A fresh path has no current point, so a move has to come before anything is drawn.
  EXPECT_EQ(Wasp_Path_lineTo(p, 1, 1), Error_Wasp_NoOpenSubpath);
  EXPECT_EQ(Wasp_Path_moveTo(p, 0, 0), 0);
  EXPECT_FALSE(Wasp_Path_isEmpty(p));
  EXPECT_EQ(p->count, 1u);
  EXPECT_EQ(Wasp_Path_close(p), 0);
  EXPECT_TRUE(Wasp_Path_isEmpty(p)); // the lone move went
  EXPECT_EQ(p->count, 0u);

  EXPECT_EQ(Wasp_Path_moveTo(p, 1, 1), 0);
  // A move directly after a move replaces it, so the words and the count stay those of one
  // element.
  EXPECT_EQ(Wasp_Path_moveTo(p, 2, 2), 0);
  EXPECT_EQ(wordsOf(p), (Words{9, 2, 2}));
  EXPECT_EQ(p->count, 1u);
  Point end;
  EXPECT_EQ(Wasp_Path_endPoint(p, &end), 1);
  EXPECT_EQ(end.x, 2);

  Wasp_Path_clear(p);
  ASSERT_EQ(build(p, {9, 1, 2, 5, 3, 4, 4, 9, 5, 6, 5, 7, 8}), 0);
  EXPECT_EQ(wordsOf(p), (Words{9, 1, 2, 5, 3, 4, 4, 9, 5, 6, 5, 7, 8}));
  EXPECT_EQ(p->count, 5u);
  EXPECT_EQ(p->state, Wasp_PathState_Line);
  // Completing trims the buffer to the 13 words in use and leaves the elements alone.
  Wasp_Path_complete(p);
  EXPECT_EQ(p->capacity, 13u);
  EXPECT_EQ(wordsOf(p), (Words{9, 1, 2, 5, 3, 4, 4, 9, 5, 6, 5, 7, 8}));
  // Twice 13 is under 32: the next growth goes to 32 words.
  EXPECT_EQ(Wasp_Path_gapTo(p, 0, 0), 0);
  EXPECT_EQ(p->capacity, 32u);
  EXPECT_EQ(Wasp_Path_close(p), 0);
  // After a close there is no current point: the end point isn't reported, and drawing needs a new
  // move.
  EXPECT_EQ(Wasp_Path_endPoint(p, &end), 0);
  EXPECT_EQ(Wasp_Path_lineTo(p, 1, 1), Error_Wasp_NoOpenSubpath);
  EXPECT_EQ(Wasp_Path_endPoint(NULL, &end), 0);

  // The state follows the last element appended. Clearing returns the same path to a condition
  // where building can start over.
  struct {
    Words elements;
    int32_t state;
  } states[] = {{{9, 0, 0}, Wasp_PathState_Moved},
                {{9, 0, 0, 1, 1, 1}, Wasp_PathState_Gap},
                {{9, 0, 0, 5, 1, 1}, Wasp_PathState_Line},
                {{9, 0, 0, 6, 1, 1, 2, 2}, Wasp_PathState_Quadratic},
                {{9, 0, 0, 7, 1, 1, 2, 2, 3, 3}, Wasp_PathState_Bezier},
                {{9, 0, 0, 7, 1, 1, 2, 2, 3, 3, 4}, Wasp_PathState_Closed}};
  for (auto &s : states) {
    Wasp_Path_clear(p);
    ASSERT_EQ(build(p, s.elements), 0);
    EXPECT_EQ(p->state, s.state);
    EXPECT_EQ(wordsOf(p), s.elements);
  }
}

// A move and nine lines take 10 * 3 = 30 words and fit in 32; the next line needs 33, so the
// buffer doubles to 64.
TEST(Path, GrowthDoubles) {
  TestPath p;
  ASSERT_EQ(Wasp_Path_moveTo(p, 0, 0), 0);
  for (int i = 1; i <= 9; i++) ASSERT_EQ(Wasp_Path_lineTo(p, i, i), 0);
  EXPECT_EQ(Wasp_Path_getInternalDataSize(p), 30u);
  EXPECT_EQ(p->capacity, 32u);
  ASSERT_EQ(Wasp_Path_lineTo(p, 10, 10), 0);
  EXPECT_EQ(p->capacity, 64u);
  // A failed growth leaves the path as it was.
  for (int i = 11; i <= 20; i++) ASSERT_EQ(Wasp_Path_lineTo(p, i, i), 0);
  // Now 21 elements fill 63 of the 64 words, so the next line must allocate and meets the armed
  // failure. Words, count and state all have to be as before.
  Words before = wordsOf(p);
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Wasp_Path_lineTo(p, 99, 99), Error_OutOfMemory);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(wordsOf(p), before);
  EXPECT_EQ(p->count, 21u);
  EXPECT_EQ(p->state, Wasp_PathState_Line);
}

// Each trace entry shows the tag, its points, the current point and the subpath's start; a move
// reports no start, as its subpath is just beginning. A subpath left open at the end of the path
// gets a last call with tag 0, and a closed one doesn't.
TEST(Path, Walks) {
  TestPath p;
  ASSERT_EQ(build(p, {9, 0, 0, 5, 10, 0}), 0);
  EXPECT_EQ(walk(p), "9:(0,0) cur=- start=-; 5:(10,0) cur=(0,0) start=(0,0); "
                     "0: cur=(10,0) start=(0,0); ");
  ASSERT_EQ(Wasp_Path_close(p), 0);
  EXPECT_EQ(walk(p), "9:(0,0) cur=- start=-; 5:(10,0) cur=(0,0) start=(0,0); "
                     "4: cur=(10,0) start=(0,0); ");
  Wasp_Path_clear(p);
  ASSERT_EQ(build(p, {9, 1, 2, 7, 3, 4, 5, 6, 7, 8, 4, 9, 9, 9, 6, 1, 1, 2, 2, 1, 3, 3}), 0);
  EXPECT_EQ(walk(p), "9:(1,2) cur=- start=-; 7:(3,4)(5,6)(7,8) cur=(1,2) start=(1,2); "
                     "4: cur=(7,8) start=(1,2); 9:(9,9) cur=(7,8) start=-; "
                     "6:(1,1)(2,2) cur=(9,9) start=(9,9); 1:(3,3) cur=(2,2) start=(9,9); "
                     "0: cur=(3,3) start=(9,9); ");

  // Null slots skip; the bad-tag handler ends the walk; other results pass on.
  Wasp_Path_ElementFn table[16] = {};
  EXPECT_EQ(Wasp_Path_processElements(p, table, NULL), 0);
  table[6] = Wasp_Path_processElementsBadTag;
  EXPECT_EQ(Wasp_Path_processElements(p, table, NULL), Error_Wasp_BadTag);
  // A result other than 0 is handed back to the caller unchanged.
  table[6] = [](const int32_t *, void *, const int32_t *, const int32_t *) { return 42; };
  EXPECT_EQ(Wasp_Path_processElements(p, table, NULL), 42);
}

// An element starts with a byte holding the field width in units of 4 bits above the 4-bit tag, so
// 0x15 is a line with 4-bit fields. In such a field -2 is stored as 0xE, which gives the final
// digits 3E of the first word.
TEST(Path, CompressedBitLayout) {
  TestPath p;
  ASSERT_EQ(build(p, {9, 0, 0, 5, 3, -2, 4}), 0);
  Wasp_Path_compress(p);
  EXPECT_EQ(p->state, Wasp_PathState_Compressed);
  EXPECT_EQ(p->count, 3u);
  // 0x19 0 0 0x15 3 -2 fill the first word; the close header starts the
  // second, whose zero bits end the stream.
  Words want = {0x1900153E, 0x14000000};
  EXPECT_EQ(wordsOf(p), want);
  EXPECT_EQ(p->capacity, 2u);
  EXPECT_EQ(walk(p), "9:(0,0) cur=- start=-; 5:(3,-2) cur=(0,0) start=(0,0); "
                     "4: cur=(3,-2) start=(0,0); ");
  // Compressed paths can't be extended, and the error differs from the one for a missing move.
  EXPECT_EQ(Wasp_Path_lineTo(p, 1, 1), Error_BadArgument);

  TestPath q;
  // Space comes first: the copy writes plain words, which take more room than the compressed
  // source.
  ASSERT_EQ(Wasp_Path_ensureSpaceForCopy(q, p), 0);
  EXPECT_GE(q->capacity, 20u);
  Wasp_Path_copyUncompressed(q, p);
  EXPECT_EQ(q->state, Wasp_PathState_Closed);
  EXPECT_EQ(q->count, 3u);
  Words got = wordsOf(q);
  ASSERT_EQ(got.size(), 7u);
  // Tags are compared by their low four bits, as expanded tag words may carry more above them.
  EXPECT_EQ(got[0] & 15, 9);
  EXPECT_EQ(got[3] & 15, 5);
  EXPECT_EQ(got[6] & 15, 4);
  EXPECT_EQ((Words{got[1], got[2], got[4], got[5]}), (Words{0, 0, 3, -2}));
}

// The narrowest width whose signed range holds the value is chosen: 127 still fits 8 bits, 128
// needs 12. Widths go from 16 to 24 and then to 32, with no 20 or 28.
TEST(Path, CompressedWidths) {
  struct {
    int32_t dx;
    int width;
  } cases[] = {{7, 4}, {-8, 4}, {8, 8}, {-128, 8}, {128, 12}, {2047, 12}, {2048, 16},
               {-32768, 16}, {32768, 24}, {-8388608, 24}, {8388608, 32}, {INT_MIN, 32}};
  for (auto &c : cases) {
    TestPath p;
    ASSERT_EQ(build(p, {9, 0, 0, 5, c.dx, 0}), 0);
    Wasp_Path_compress(p);
    uint32_t first = (uint32_t)p->data[0];
    EXPECT_EQ(first >> 24, 0x19u);
    // The line's header follows the move's two 4-bit fields.
    EXPECT_EQ((first >> 8) & 0xFF, (uint32_t)((c.width / 4) << 4 | 5)) << c.dx;
  }
  TestPath empty;
  Wasp_Path_compress(empty);
  // An empty path still gets one word, the zero that ends the stream.
  EXPECT_EQ(wordsOf(empty), (Words{0}));
  EXPECT_EQ(walk(empty), "");
  // A lone trailing move is dropped first.
  TestPath lone;
  ASSERT_EQ(build(lone, {9, 5, 5}), 0);
  Wasp_Path_compress(lone);
  EXPECT_EQ(wordsOf(lone), (Words{0}));
}

// Random paths: compression keeps every point and tag, and both walks give
// the same callbacks.
TEST(Path, RandomCompressionRoundTrip) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  for (int round = 0; round < 300; round++) {
    TestPath p;
    // Each round has its own coordinate size, up to 2^31, so that small and large fields both come
    // up.
    int scale = std::uniform_int_distribution<int>(0, 31)(rng);
    auto coord = [&]() {
      // Now and then a coordinate comes from the full 32-bit range, which makes neighbouring
      // points lie further apart than 32 bits can express.
      if (rng() % 16 == 0) return (int32_t)rng();
      return (int32_t)(std::uniform_int_distribution<int64_t>(-(1ll << scale), 1ll << scale)(rng));
    };
    int elements = std::uniform_int_distribution<int>(0, 60)(rng);
    for (int i = 0; i < elements; i++) {
      // Results are ignored on purpose: elements refused for want of an open subpath are just left
      // out. Lines take two of the seven outcomes.
      switch (rng() % 7) {
      case 0: Wasp_Path_moveTo(p, coord(), coord()); break;
      case 1: Wasp_Path_close(p); break;
      case 2: Wasp_Path_gapTo(p, coord(), coord()); break;
      case 3: Wasp_Path_quadraticTo(p, coord(), coord(), coord(), coord()); break;
      case 4: Wasp_Path_bezierTo(p, coord(), coord(), coord(), coord(), coord(), coord()); break;
      default: Wasp_Path_lineTo(p, coord(), coord()); break;
      }
    }
    // Has to come before the words are taken. Compression drops a trailing lone move, so the plain
    // path must be without it too or the two forms wouldn't match.
    Wasp_Path_complete(p);
    Words plain = wordsOf(p);
    std::string plainWalk = walk(p);
    uint32_t count = p->count;
    // The copy is compressed and the source stays plain for comparison.
    Wasp_Path *c = Wasp_Path_copy(p);
    ASSERT_NE(c, nullptr);
    Wasp_Path_compress(c);
    ASSERT_EQ(c->state, Wasp_PathState_Compressed);
    // Compression may cost one word at most, the one for the end marker.
    EXPECT_LE(Wasp_Path_getInternalDataSize(c), plain.size() + 1);
    EXPECT_EQ(walk(c), plainWalk) << "round " << round;
    TestPath e;
    ASSERT_EQ(Wasp_Path_ensureSpaceForCopy(e, c), 0);
    Wasp_Path_copyUncompressed(e, c);
    Words expanded = wordsOf(e);
    ASSERT_EQ(expanded.size(), plain.size());
    for (size_t i = 0; i < plain.size();) {
      EXPECT_EQ(expanded[i] & 15, plain[i]) << "round " << round << " word " << i;
      // The low two bits of a tag give its number of points: 7 has three, so a cubic takes 1 + 2 *
      // 3 = 7 words, and 4 has none.
      int n = plain[i] & 3;
      for (int k = 1; k <= 2 * n; k++) EXPECT_EQ(expanded[i + k], plain[i + k]);
      i += 1 + 2 * n;
    }
    EXPECT_EQ(e->count, count);
    Wasp_Path_destroy(c);
  }
}

TEST(Path, CompressWhenTheEndMarkerNeedsAWordMore) {
  // Two elements of full-width fields fill six words exactly, as the plain
  // form does; the end marker needs a seventh.
  TestPath p;
  // The step from INT_MIN to 0 needs all 32 bits, so the line gets fields as wide as the move's.
  ASSERT_EQ(Wasp_Path_moveTo(p, INT_MIN, INT_MIN), 0);
  ASSERT_EQ(Wasp_Path_lineTo(p, 0, 0), 0);
  Wasp_Path_complete(p);
  // The buffer has been trimmed to the words in use, leaving no spare word for the marker.
  ASSERT_EQ(p->capacity, 6u);
  std::string before = walk(p);
  // Without the larger buffer the path stays plain and usable.
  Pal_Mem_Test_failAllocation(1, 1);
  Wasp_Path_compress(p);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(p->state, Wasp_PathState_Line);
  EXPECT_EQ(walk(p), before);
  Wasp_Path_compress(p);
  EXPECT_EQ(p->state, Wasp_PathState_Compressed);
  EXPECT_EQ(Wasp_Path_getInternalDataSize(p), 7u);
  EXPECT_EQ(p->data[6], 0);
  EXPECT_EQ(walk(p), before);
}

TEST(Path, CopiesAndPacking) {
  TestPath p;
  ASSERT_EQ(build(p, {9, 1, 2, 5, 3, 4, 9, 7, 7}), 0);
  p->resolution = 96 << 16;
  Wasp_Path *c = Wasp_Path_copy(p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(wordsOf(c), wordsOf(p));
  // Copies are sized to fit: three elements of 3 words.
  EXPECT_EQ(c->capacity, 9u);
  EXPECT_EQ(c->count, 3u);
  EXPECT_EQ(c->resolution, 96 << 16);
  EXPECT_EQ(c->state, Wasp_PathState_Moved);
  // The remembered last move has to point into the copy's own buffer. If it still pointed at the
  // source, the move below would overwrite the source's words.
  EXPECT_TRUE(c->lastMove == NULL || (c->lastMove >= c->data && c->lastMove < c->end));
  // A move on the copy replaces its own last move, not the source's.
  ASSERT_EQ(Wasp_Path_moveTo(c, 8, 8), 0);
  EXPECT_EQ(wordsOf(p).back(), 7);
  EXPECT_EQ(wordsOf(c).back(), 8);
  Wasp_Path_destroy(c);
  EXPECT_EQ(Wasp_Path_copy(NULL), nullptr);

  TestPath d;
  // Source first, then destination.
  ASSERT_EQ(Wasp_Path_copyInto(p, d), 0);
  EXPECT_EQ(wordsOf(d), wordsOf(p));
  EXPECT_EQ(d->state, Wasp_PathState_Moved);
  ASSERT_EQ(Wasp_Path_moveTo(d, 5, 5), 0);
  EXPECT_EQ(wordsOf(p).back(), 7);

  // Packing puts the header and the words into one caller-supplied block. The words end exactly at
  // the block's end, and one free releases everything, so the packed path isn't destroyed
  // separately.
  size_t size = Wasp_Path_packedSize(p);
  EXPECT_EQ(size % 4, 0u);
  void *block = Pal_Mem_malloc(size);
  ASSERT_NE(block, nullptr);
  Wasp_Path *packed = Wasp_Path_pack(block, p);
  EXPECT_EQ((void *)packed, block);
  EXPECT_EQ(wordsOf(packed), wordsOf(p));
  EXPECT_EQ((char *)packed->end, (char *)block + size);
  EXPECT_EQ(walk(packed), walk(p));
  Pal_Mem_free(block);

  // Growing a copy's buffer fails cleanly.
  TestPath big, small;
  // With 41 elements this path needs 123 words, more than small's buffer holds, so both calls
  // below have to allocate.
  ASSERT_EQ(Wasp_Path_moveTo(big, 0, 0), 0);
  for (int i = 0; i < 40; i++) ASSERT_EQ(Wasp_Path_lineTo(big, i, i), 0);
  Words smallWords = {9, 1, 1, 5, 2, 2};
  ASSERT_EQ(build(small, smallWords), 0);
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Wasp_Path_copyInto(big, small), Error_OutOfMemory);
  // The failure is armed again for the second call.
  Pal_Mem_Test_failAllocation(1, 1);
  EXPECT_EQ(Wasp_Path_ensureSpaceForCopy(small, big), Error_OutOfMemory);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(wordsOf(small), smallWords);
}

TEST(Path, TransformAndTranslate) {
  TestPath p;
  ASSERT_EQ(build(p, {9, 1, 2, 7, 3, 4, 5, 6, 7, 8, 4}), 0);
  // Doubles and then shifts by (10, 20): point (1, 2) becomes (12, 24).
  Wasp_Transform t = {0x20000, 0, 0, 0x20000, 10, 20};
  TestPath d;
  ASSERT_EQ(Wasp_Path_ensureSpaceForCopy(d, p), 0);
  ASSERT_EQ(Wasp_Path_transform(d, p, &t), 0);
  EXPECT_EQ(wordsOf(d), (Words{9, 12, 24, 7, 16, 28, 20, 32, 24, 36, 4}));
  EXPECT_EQ(d->count, 3u);
  // Source and destination may be the same path; the result must match the separate one.
  ASSERT_EQ(Wasp_Path_transform(p, p, &t), 0);
  EXPECT_EQ(wordsOf(p), wordsOf(d));
  Wasp_Path_translate(p, -10, 1);
  EXPECT_EQ(wordsOf(p), (Words{9, 2, 25, 7, 6, 29, 10, 33, 14, 37, 4}));

  // A destination that is too small is refused, not overrun.
  TestPath tiny;
  Wasp_Path_complete(tiny);
  // Completing an empty path keeps its 32 words, while the long path needs 21 * 3 = 63.
  ASSERT_EQ(tiny->capacity, 32u);
  TestPath longPath;
  ASSERT_EQ(Wasp_Path_moveTo(longPath, 0, 0), 0);
  for (int i = 0; i < 20; i++) ASSERT_EQ(Wasp_Path_lineTo(longPath, i, i), 0);
  EXPECT_EQ(Wasp_Path_transform(tiny, longPath, &t), Error_BadArgument);

  // A compressed source gives a plain path in state Closed.
  Wasp_Path *c = Wasp_Path_copy(d);
  ASSERT_NE(c, nullptr);
  Wasp_Path_compress(c);
  TestPath e;
  ASSERT_EQ(Wasp_Path_ensureSpaceForCopy(e, c), 0);
  Wasp_Transform shift = {0x10000, 0, 0, 0x10000, 1, 1};
  ASSERT_EQ(Wasp_Path_transform(e, c, &shift), 0);
  EXPECT_EQ(e->state, Wasp_PathState_Closed);
  EXPECT_EQ(e->count, 3u);
  Words w = wordsOf(e);
  ASSERT_EQ(w.size(), 11u);
  // The first x was 12 after the earlier transform, and the shift adds 1.
  EXPECT_EQ(w[1], 13);
  EXPECT_EQ(w[10] & 15, 4);
  Wasp_Path_destroy(c);
}

// Every allocation failure while building, copying, transforming and
// compressing gives 1 and leaks nothing.
static int buildWorkload(void *) {
  Wasp_Path *p = NULL, *c = NULL, *d = NULL;
  int error = Wasp_Path_create(&p, 0x10000);
  if (error) return error;
  error = Wasp_Path_moveTo(p, 0, 0);
  // A hundred cubics need about 700 words, so the buffer doubles five times, from 32 to 1024, and
  // each growth is another allocation to fail.
  for (int i = 0; i < 100 && error == 0; i++) error = Wasp_Path_bezierTo(p, i, 1, i, 2, i, 3);
  if (error == 0) error = Wasp_Path_close(p);
  if (error == 0) {
    Wasp_Path_complete(p);
    c = Wasp_Path_copy(p);
    // The copy reports failure by returning null, which is turned into an error code here.
    if (c == NULL) error = Error_OutOfMemory;
  }
  if (error == 0) error = Wasp_Path_create(&d, 0x10000);
  if (error == 0) {
    // If compression fails, c stays plain, and the steps after it accept either form.
    Wasp_Path_compress(c);
    error = Wasp_Path_ensureSpaceForCopy(d, c);
  }
  if (error == 0) error = Wasp_Path_transform(d, c, Wasp_Transform_getId());
  if (error == 0) error = Wasp_Path_copyInto(p, d);
  Wasp_Path_destroy(p);
  Wasp_Path_destroy(c);
  Wasp_Path_destroy(d);
  return error;
}

TEST(Path, EveryAllocationFailure) {
  Pal_Mem_Test_Report r;
  // A failed shrink or compression is harmless, so some runs recover.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(buildWorkload, NULL, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
  // Makes sure the run really had several allocations to fail.
  EXPECT_GT(r.allocations, 4u);
}
