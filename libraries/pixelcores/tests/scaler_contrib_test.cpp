// Contribution tables: the stretching and shrinking layouts, windows, the
// cached record and the dither getters.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/pixel_convert.h"
#include "libraries/rasteriser/wasp_cpu.h"

namespace {

struct Up {
  int a, b, c, d;
  std::vector<int> bytes; // weight | 0x80 for a step
  int first, count;
};

TEST(ScalerContrib, StretchingTables) {
  const Up cases[] = {
      {4, 8, 0, 8, {32, 27, 5 | 0x80, 27, 5 | 0x80, 27, 5, 0}, 0, 4},
      {2, 5, 0, 5, {32, 31, 16, 1, 0}, 0, 2},
      // Equal lengths reproduce the source; once the pair is the last two
      // pixels it does not step again, so no pixel past the end is read.
      {5, 5, 0, 5, {32 | 0x80, 32 | 0x80, 32 | 0x80, 32, 0}, 0, 5},
      {4, 8, 7, 1, {0}, 2, 2},
      {4, 8, 3, 3, {27, 5 | 0x80, 27}, 1, 3},
      {1, 3, 0, 3, {32, 32, 32}, 0, 2},
  };
  for (const Up &u : cases) {
    SCOPED_TRACE(testing::Message() << u.a << "->" << u.b << " c=" << u.c << " d=" << u.d);
    std::vector<uint8_t> buf(u.d, 0xEE);
    int32_t count = -1;
    int32_t first = Wasp_Scaler_make_contrib_up(buf.data(), u.a, u.b, u.c, u.d, &count);
    EXPECT_EQ(first, u.first);
    EXPECT_EQ(count, u.count);
    EXPECT_EQ(std::vector<int>(buf.begin(), buf.end()), u.bytes);
  }
}

struct Down {
  int a, b, c, d;
  std::vector<int> bytes; // weight | 0x40 next | 0x80 last
  int first, count;
};

TEST(ScalerContrib, ShrinkingTables) {
  const Down cases[] = {
      {4, 2, 0, 2, {13 | 0x40, 17, 2 | 0x80, 3 | 0x40, 13 | 0x40, 16 | 0x80}, 0, 4},
      {8,
       3,
       0,
       3,
       {9 | 0x40, 15, 7, 1 | 0x80, 0 | 0x40, 5 | 0x40, 11 | 0x40, 11, 5, 0 | 0x80, 1 | 0x40,
        7 | 0x40, 12 | 0x40, 12 | 0x80},
       0,
       8},
      {2, 1, 0, 1, {13 | 0x40, 19 | 0x80}, 0, 2},
  };
  for (const Down &t : cases) {
    SCOPED_TRACE(testing::Message() << t.a << "->" << t.b);
    int32_t first = -1, count = -1;
    uint8_t *table = Wasp_Scaler_make_contrib_down(t.a, t.b, t.c, t.d, &first, &count);
    ASSERT_NE(table, nullptr);
    size_t n = Scaler_contribDownSize(t.a, t.b, t.c, t.d);
    EXPECT_EQ(std::vector<int>(table, table + n), t.bytes);
    EXPECT_EQ(first, t.first);
    EXPECT_EQ(count, t.count);
    Pal_Mem_free(table);
  }
}

// Walks a shrinking table as a consumer does; returns the weights per output
// as (pixel, weight) and checks every read lies inside the source.
std::vector<std::vector<std::pair<int, int>>> walk(const uint8_t *t, size_t n, int a, int d,
                                                   int first, int count) {
  std::vector<std::vector<std::pair<int, int>>> out;
  size_t at = 0;
  int pos = first, maxPixel = first;
  for (int o = 0; o < d; o++) {
    std::vector<std::pair<int, int>> one;
    int next = pos, p = pos, sum = 0;
    for (;; p++) {
      EXPECT_LT(at, n);
      if (at >= n) return out;
      uint8_t byte = t[at++];
      EXPECT_GE(p, 0);
      EXPECT_LT(p, a);
      if (p > maxPixel) maxPixel = p;
      one.push_back({p, byte & 63});
      sum += byte & 63;
      if (byte & 0x40) next = p + 1;
      if (byte & 0x80) break;
    }
    EXPECT_EQ(sum, 32) << "output " << o;
    out.push_back(one);
    pos = next;
  }
  EXPECT_EQ(at, n);
  EXPECT_EQ(maxPixel - first + 1, count);
  return out;
}

TEST(ScalerContrib, ShrinkingWindowIsPartOfWholeTable) {
  int32_t f0, c0, f1, c1;
  uint8_t *whole = Wasp_Scaler_make_contrib_down(10, 4, 0, 4, &f0, &c0);
  uint8_t *part = Wasp_Scaler_make_contrib_down(10, 4, 1, 2, &f1, &c1);
  ASSERT_TRUE(whole && part);
  EXPECT_EQ(f1, 1);
  EXPECT_EQ(c1, 8);
  auto w = walk(whole, Scaler_contribDownSize(10, 4, 0, 4), 10, 4, f0, c0);
  auto p = walk(part, Scaler_contribDownSize(10, 4, 1, 2), 10, 2, f1, c1);
  ASSERT_EQ(w.size(), 4u);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0], w[1]);
  EXPECT_EQ(p[1], w[2]);
  Pal_Mem_free(whole);
  Pal_Mem_free(part);
}

// Random lengths and windows: every output sums to 32, reads stay inside the
// source, the builder writes exactly what it sized, and the cached builder
// gives the same bytes.
TEST(ScalerContrib, RandomTablesStayInBoundsAndAgree) {
  srand(7);
  for (int n = 0; n < 3000; n++) {
    int a = 1 + rand() % (n < 2000 ? 40 : 3000), b = 1 + rand() % (n < 2000 ? 40 : 3000);
    int c = rand() % b, d = 1 + rand() % (b - c);
    SCOPED_TRACE(testing::Message() << a << "->" << b << " c=" << c << " d=" << d);
    Scaler_Contrib *slot = nullptr;
    int32_t first, count;
    ASSERT_EQ(Scaler_Pre_Interpolated(&slot, a, b, c, d, &first, &count), 0);
    if (a > b) {
      int32_t f2, c2;
      uint8_t *t = Wasp_Scaler_make_contrib_down(a, b, c, d, &f2, &c2);
      size_t size = Scaler_contribDownSize(a, b, c, d);
      ASSERT_NE(t, nullptr);
      EXPECT_LE(size, (size_t)(((int64_t)a * (d + 2) / b + 1) * 2));
      EXPECT_EQ(f2, first);
      EXPECT_EQ(c2, count);
      EXPECT_EQ(memcmp(t, slot->table, size), 0);
      walk(t, size, a, d, first, count);
      Pal_Mem_free(t);
    } else {
      std::vector<uint8_t> buf(d);
      int32_t c2;
      EXPECT_EQ(Wasp_Scaler_make_contrib_up(buf.data(), a, b, c, d, &c2), first);
      EXPECT_EQ(c2, count);
      EXPECT_EQ(memcmp(buf.data(), slot->table, d), 0);
      EXPECT_GE(first, 0);
      EXPECT_LE(first + count, a < 2 ? 2 : a);
      for (uint8_t byte : buf) {
        EXPECT_EQ(byte & 0x40, 0);
        EXPECT_LE(byte & 63, 32);
      }
    }
    Scaler_Post_Interpolated(slot);
  }
}

TEST(ScalerContrib, CachedRecordReusesAndRejects) {
  Scaler_Contrib *slot = nullptr;
  int32_t first, count;
  ASSERT_EQ(Scaler_Pre_Interpolated(&slot, 4, 2, 0, 2, &first, &count), 0);
  uint8_t *table = slot->table;
  EXPECT_EQ(Scaler_Pre_Interpolated(&slot, 4, 2, 0, 2, &first, &count), 0);
  EXPECT_EQ(slot->table, table); // same keys: nothing rebuilt
  EXPECT_EQ(count, 4);
  EXPECT_EQ(Scaler_Pre_Interpolated(&slot, 4, 8, 7, 1, &first, &count), 0);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(slot->table[0], 0);
  // A scaled length of 0, an empty window and a window past the end.
  EXPECT_EQ(Scaler_Pre_Interpolated(&slot, 4, 0, 0, 1, &first, &count), 8);
  EXPECT_EQ(Scaler_Pre_Interpolated(&slot, 4, 8, 0, 0, &first, &count), 8);
  EXPECT_EQ(Scaler_Pre_Interpolated(&slot, 4, 8, 5, 4, &first, &count), 8);
  EXPECT_EQ(Scaler_Pre_Interpolated(&slot, 4, 8, -1, 2, &first, &count), 8);
  EXPECT_EQ(Wasp_Scaler_make_contrib_down(4, 2, 1, 2, &first, &count), nullptr);
  Scaler_Post_Interpolated(slot);
  Scaler_Post_Interpolated(nullptr);
}

int cachedWork(void *data) {
  int *sizes = (int *)data;
  Scaler_Contrib *slot = nullptr;
  int32_t first, count;
  int err = Scaler_Pre_Interpolated(&slot, sizes[0], sizes[1], 0, sizes[1], &first, &count);
  if (err == 0) err = Scaler_Pre_Interpolated(&slot, sizes[1], sizes[0], 0, sizes[0], &first, &count);
  if (err) {
    EXPECT_EQ(slot, nullptr);
  }
  Scaler_Post_Interpolated(slot);
  return err;
}

TEST(ScalerContrib, EveryAllocationFailureGivesOne) {
  int sizes[2] = {9, 4};
  Pal_Mem_Test_Report r;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(cachedWork, sizes, 0, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

// The shared tables are complete for threads that ask for them at once
// (as the tiling and decode threads do); the thread build checks that
// nothing is written while they read.
TEST(ScalerContrib, SharedTablesAreCompleteForThreadsAskingAtOnce) {
  EXPECT_EQ(Scaler_b5g6r5_getDitherTable(), Wasp_Table_getDither_b5g6r5());
  EXPECT_EQ(Wasp_getDitherTable_b5g6r5(), Wasp_Table_getDither_b5g6r5());
  std::atomic<int> waiting{4}, faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++)
    threads.emplace_back([&] {
      for (waiting--; waiting > 0;) std::this_thread::yield();
      const uint32_t *t4 = Scaler_b4g4r4x4_getDitherTable();
      const uint8_t *identity = Wasp_EdgeTuning_identity();
      for (int i = 0; i < 1024; i++) {
        uint32_t d = Wasp_DitherMatrix[i >> 5][i & 31];
        faults += t4[i] != (d | (d << 11) | (d << 22));
      }
      for (int i = 0; i < 256; i++) faults += identity[i] != i;
      faults += Wasp_Cpu_best() != Wasp_Cpu_best();
    });
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(faults, 0);
}

} // namespace
