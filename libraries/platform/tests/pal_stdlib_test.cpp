#include "libraries/platform/runtime/pal_stdlib.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "libraries/platform/kelda_context.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/tests/core_state.h"

namespace {

int compareCalls;

int compareInts(const void *a, const void *b) {
  compareCalls++;
  int x = *(const int *)a, y = *(const int *)b;
  return x < y ? -1 : x > y ? 1 : 0;
}

// Orders met in use and orders that defeat simple pivot choices: each must
// come out sorted in O(n log n) comparisons (a quicksort with a middle pivot
// took n^2 / 4 on two sorted runs and on the organ pipe).
TEST(PalQsort, SortsAdversarialOrdersInNLogNComparisons) {
  const int n = 10000;
  struct Order {
    const char *name;
    void (*fill)(int *v, int n);
  } orders[] = {
      {"sorted", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = i; }},
      {"reversed", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = n - i; }},
      // The positions of a vertical border line: the cells of the column
      // before it, then its own.
      {"two sorted runs", [](int *v, int n) {
         for (int i = 0; i < n; i++) v[i] = i < n / 2 ? 2 * i : 2 * (i - n / 2) + 1;
       }},
      {"organ pipe", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = i < n / 2 ? i : n - i; }},
      {"all equal", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = 7; }},
      {"few distinct", [](int *v, int n) {
         std::mt19937 rng(7);
         for (int i = 0; i < n; i++) v[i] = (int)(rng() % 4);
       }},
      {"sawtooth", [](int *v, int n) { for (int i = 0; i < n; i++) v[i] = i % 100; }},
      {"random", [](int *v, int n) {
         std::mt19937 rng(42);
         for (int i = 0; i < n; i++) v[i] = (int)(rng() % 1000000) - 500000;
       }},
      // Drives a median of first, middle and last to a near-extreme pivot.
      {"median-of-3 killer", [](int *v, int n) {
         int k = n / 2;
         for (int i = 1; i <= k; i++) {
           if (i % 2 == 1) {
             v[i - 1] = i;
             v[i] = k + i;
           }
           v[k + i - 1] = 2 * i;
         }
       }},
  };
  const double bound = 2.0 * n * log2((double)n);
  for (const Order &order : orders) {
    std::vector<int> ours(n), ref(n);
    order.fill(ours.data(), n);
    ref = ours;
    std::sort(ref.begin(), ref.end());
    compareCalls = 0;
    Pal_qsort(ours.data(), n, sizeof(int), compareInts);
    EXPECT_EQ(ours, ref) << order.name;
    EXPECT_LT(compareCalls, bound) << order.name;
  }
}

// A comparison that makes up each answer so that the pivot comes out as
// small as it can (after "A Killer Adversary for Quicksort"): values are
// fixed only as the sort compares them, which defeats any pivot rule. The
// heap sort behind the partitions still bounds the count.
std::vector<int> adversaryValue;
int adversaryGas, adversarySolid, adversaryCandidate;

int compareAdversary(const void *a, const void *b) {
  compareCalls++;
  int x = *(const int *)a, y = *(const int *)b;
  std::vector<int> &v = adversaryValue;
  if (v[x] == adversaryGas && v[y] == adversaryGas) v[x == adversaryCandidate ? x : y] = adversarySolid++;
  if (v[x] == adversaryGas)
    adversaryCandidate = x;
  else if (v[y] == adversaryGas)
    adversaryCandidate = y;
  return v[x] < v[y] ? -1 : v[x] > v[y] ? 1 : 0;
}

TEST(PalQsort, AdaptiveAdversaryStaysNLogN) {
  const int n = 10000;
  adversaryGas = n - 1;
  adversaryValue.assign(n, adversaryGas);
  adversarySolid = 0;
  adversaryCandidate = 0;
  std::vector<int> items(n);
  for (int i = 0; i < n; i++) items[i] = i;
  compareCalls = 0;
  Pal_qsort(items.data(), n, sizeof(int), compareAdversary);
  EXPECT_LT(compareCalls, 4.0 * n * log2((double)n));
  for (int i = 1; i < n; i++) ASSERT_LE(adversaryValue[items[i - 1]], adversaryValue[items[i]]) << i;
}

// A comparison that answers at random: the result is some order of the same
// elements, reached in bounded steps without touching memory outside them.
TEST(PalQsort, InconsistentComparisonKeepsTheElements) {
  static std::mt19937 rng;
  rng.seed(3);
  auto coin = [](const void *, const void *) { return (int)(rng() % 3) - 1; };
  for (int n : {2, 5, 13, 64, 1000, 20000}) {
    std::vector<int> v(n);
    for (int i = 0; i < n; i++) v[i] = i;
    Pal_qsort(v.data(), (size_t)n, sizeof(int), coin);
    std::sort(v.begin(), v.end());
    for (int i = 0; i < n; i++) ASSERT_EQ(v[i], i) << n;
  }
}

TEST(PalQsort, TinyArraysNeverCompare) {
  int one = 5;
  compareCalls = 0;
  Pal_qsort(&one, 1, sizeof one, compareInts);
  Pal_qsort(&one, 0, sizeof one, compareInts);
  Pal_qsort(nullptr, 10, sizeof one, compareInts);
  EXPECT_EQ(compareCalls, 0);
  EXPECT_EQ(one, 5);
  for (int a = 0; a < 3; a++)
    for (int b = 0; b < 3; b++)
      for (int c = 0; c < 3; c++) {
        int v[3] = {a, b, c};
        Pal_qsort(v, 3, sizeof(int), compareInts);
        EXPECT_TRUE(v[0] <= v[1] && v[1] <= v[2]) << a << b << c;
      }
}

// Elements whose key is the first byte and whose other bytes must travel with it.
template <size_t N> struct Wide {
  unsigned char bytes[N];
};
template <size_t N> int compareWide(const void *a, const void *b) {
  return (int)((const Wide<N> *)a)->bytes[0] - (int)((const Wide<N> *)b)->bytes[0];
}

template <size_t N> void sortWholeElements(size_t offset) {
  const int n = 300;
  std::vector<unsigned char> storage(n * N + 8);
  unsigned char *base = storage.data() + offset;
  for (int i = 0; i < n; i++) {
    unsigned char key = (unsigned char)((i * 73) % 251);
    for (size_t k = 0; k < N; k++) base[i * N + k] = (unsigned char)(key + k);
  }
  Pal_qsort(base, n, N, compareWide<N>);
  for (int i = 0; i < n; i++) {
    if (i > 0) {
      ASSERT_LE(base[(i - 1) * N], base[i * N]) << N;
    }
    for (size_t k = 0; k < N; k++) ASSERT_EQ(base[i * N + k], (unsigned char)(base[i * N] + k)) << N;
  }
}

TEST(PalQsort, SwapsWholeElementsOfEverySize) {
  sortWholeElements<6>(0);   // bytes at an aligned base
  sortWholeElements<8>(1);   // bytes at an unaligned base
  sortWholeElements<8>(0);   // words
  sortWholeElements<200>(0); // many words
  sortWholeElements<1>(3);
}

TEST(PalBsearch, FindsEqualElements) {
  int values[] = {1, 3, 3, 3, 5, 8, 13};
  const size_t n = sizeof values / sizeof values[0];
  for (int key = 0; key <= 14; key++) {
    int *found = (int *)Pal_bsearch(&key, values, n, sizeof(int), compareInts);
    bool present = false;
    for (int v : values) present = present || v == key;
    if (present) {
      ASSERT_NE(found, nullptr) << key;
      EXPECT_EQ(*found, key);
    } else {
      EXPECT_EQ(found, nullptr) << key;
    }
  }
  compareCalls = 0;
  int key = 3;
  EXPECT_EQ(Pal_bsearch(&key, values, 0, sizeof(int), compareInts), nullptr);
  EXPECT_EQ(compareCalls, 0);
}

using PalRand = CoreStateTest;

TEST_F(PalRand, FollowsTheMinimalStandardSequence) {
  Pal_srand(1);
  EXPECT_EQ(Pal_rand(), 16807);
  EXPECT_EQ(Pal_rand(), 15089);
  EXPECT_EQ(KeldaTest_core()->randomState, 282475249u);
  // The reference generator over many steps.
  Pal_srand(1);
  std::minstd_rand0 ref(1);
  for (int i = 0; i < 10000; i++) ASSERT_EQ(Pal_rand(), (int)(ref() & 0x7FFF)) << i;
  // A seed above 2^31 still stays in range.
  Pal_srand(0xFFFFFFFFu);
  for (int i = 0; i < 100; i++) {
    int r = Pal_rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
  }
}

TEST_F(PalRand, ZeroSeedReseedsFromTheDeterministicClock) {
  KeldaTest_context()->deterministicClock = 1;
  Quarel_Context *core = KeldaTest_core();
  core->clockBase = 0;
  core->clockCalls = 0;
  Pal_srand(0);
  Pal_rand();
  EXPECT_EQ(core->randomState, 9u * 16807u);

  core->clockBase = 1000;
  Pal_srand(0);
  int first = Pal_rand();
  Pal_srand(1000);
  EXPECT_EQ(Pal_rand(), first);
}

TEST(PalStdlib, AbsoluteValuesAndProcessServices) {
  EXPECT_EQ(Pal_abs(-5), 5);
  EXPECT_EQ(Pal_abs(5), 5);
  EXPECT_EQ(Pal_abs(INT_MIN), INT_MIN);
  EXPECT_EQ(Pal_labs(-5L), 5L);
  EXPECT_EQ(Pal_labs(LONG_MIN), LONG_MIN);
  EXPECT_EQ(Pal_system("false"), 0);
  Pal_exit(3); // returns
}

TEST(PalStdlib, GetenvFallsBackOnlyForTheReadOnlyDirectory) {
  unsetenv("KELDA_DIRECTORY_RO");
  setenv("KELDA_DIRECTORY", "/data/kelda", 1);
  EXPECT_STREQ(Pal_getenv("KELDA_DIRECTORY_RO"), "/data/kelda");
  EXPECT_EQ(Pal_getenv("KELDA_TEST_SURELY_UNSET"), nullptr);
  setenv("KELDA_DIRECTORY_RO", "/ro", 1);
  EXPECT_STREQ(Pal_getenv("KELDA_DIRECTORY_RO"), "/ro");
  EXPECT_STREQ(Pal_getenv("KELDA_DIRECTORY"), "/data/kelda");
  unsetenv("KELDA_DIRECTORY_RO");
  unsetenv("KELDA_DIRECTORY");
  EXPECT_EQ(Pal_getenv("KELDA_DIRECTORY_RO"), nullptr);
  EXPECT_EQ(Pal_getenv(nullptr), nullptr);
}

} // namespace
