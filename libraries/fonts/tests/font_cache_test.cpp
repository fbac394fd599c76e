// The glyph caches: sizes, hits, scaled hits, least-recently-used eviction,
// refusal of oversized items and purging one open font.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/fonts/font_cache.h"
#include "libraries/rasteriser/clipmask.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"

namespace {

// A plain path of n line segments (about 12 + 12 × n bytes of elements).
Wasp_Path *makePath(int n, int32_t tag = 0) {
  // The path has n + 2 elements, the move, n lines and the close, so makePath(4) counts 6. The
  // caller owns the result and destroys it, also after handing it to a cache.
  Wasp_Path *p = nullptr;
  EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  EXPECT_EQ(Wasp_Path_moveTo(p, tag, 0), 0);
  for (int i = 1; i <= n; i++) EXPECT_EQ(Wasp_Path_lineTo(p, tag + i, i * 7), 0);
  EXPECT_EQ(Wasp_Path_close(p), 0);
  return p;
}

// An unpacked w × h mask fully covered (one verbatim row code per row).
struct Mask {
  // m points into rows and data, so a Mask has to outlive each use of m, and a copied Mask would
  // still point into the vectors of its source.
  Wasp_ClipMask m = {};
  std::vector<int32_t> rows;
  std::vector<uint8_t> data;
  Mask(int w, int h, int32_t resolution = 96) {
    for (int r = 0; r < h; r++) {
      // Each table entry is the byte offset at which its row starts in data, taken before the row
      // is appended.
      rows.push_back((int32_t)data.size());
      // The low 14 bits carry the width, so w has to stay below 0x4000 or it would run into the
      // two flag bits.
      uint32_t code = 0x8000 | 0x4000 | (uint32_t)w;
      data.push_back((uint8_t)code);
      data.push_back((uint8_t)(code >> 8));
      for (int x = 0; x < w; x++) data.push_back(255);
      // An odd width gets one padding byte so that the next row code starts at an even offset: a
      // row of 5 takes 2 + 5 + 1 = 8 bytes, a row of 4 takes 6.
      if (w & 1) data.push_back(0);
    }
    m.width = (uint16_t)w;
    m.height = (uint16_t)h;
    m.flags = (uint32_t)resolution;
    // The pointers are taken only after the loop, since push_back may move the vectors' storage.
    m.rowTable = rows.data();
    m.rowTableBytes = (uint32_t)(4 * h);
    m.data = data.data();
    m.dataBytes = (uint32_t)data.size();
  }
};

// The coefficients are 16.16 fixed point: 0x10000 is 1.0 and 0x28000 is 2.5. The rotated matrix
// has a zero diagonal, a quarter turn.
const Wasp_Transform kScale1 = {0x10000, 0, 0, 0x10000, 0, 0};
const Wasp_Transform kScale2 = {0x20000, 0, 0, 0x20000, 0, 0};
const Wasp_Transform kScale25 = {0x28000, 0, 0, 0x28000, 0, 0};
const Wasp_Transform kRotated = {0, 0x10000, -0x10000, 0, 0, 0};

// Only the addresses of these two serve, as the keys that tell one group of entries from another.
// Their values are never read.
int group1, group2;

} // namespace

TEST(FontCache, PropertySizes) {
  // Zero and negative values give 0, which stands for no cache. Values from 1 to 1023 count
  // kilobytes, so 1000 gives 1,024,000, while 1024 and above are taken as bytes. 1023 therefore
  // yields a far larger cache than 1024.
  EXPECT_EQ(Font_Cache_sizeFromProperty(0), 0u);
  EXPECT_EQ(Font_Cache_sizeFromProperty(-5), 0u);
  EXPECT_EQ(Font_Cache_sizeFromProperty(64), 65536u);
  EXPECT_EQ(Font_Cache_sizeFromProperty(1000), 1024000u);
  EXPECT_EQ(Font_Cache_sizeFromProperty(1023), 1023u * 1024);
  EXPECT_EQ(Font_Cache_sizeFromProperty(1024), 1024u);
  EXPECT_EQ(Font_Cache_sizeFromProperty(2048), 2048u);

  Font_PathCache *pc = nullptr;
  for (size_t size : {Font_Cache_sizeFromProperty(1000), Font_Cache_sizeFromProperty(2048)}) {
    // The second pass hands create the cache that the first pass left in pc, so this also covers
    // resizing an existing cache.
    ASSERT_EQ(Font_PathCache_create(size, &pc), 0);
    EXPECT_EQ(Font_PathCache_getSize(pc), size);
    Wasp_Path *p = makePath(4), *cached = p;
    EXPECT_EQ(Font_PathCache_insertItem(pc, &group1, 7, &cached), 1);
    // A successful insert redirects the pointer to the cache's own copy. The original stays with
    // the caller, and destroying it before the claim shows that the copy does not depend on it.
    EXPECT_NE(cached, p);
    Wasp_Path_destroy(p);
    Wasp_Path *hit = nullptr;
    EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 7, &hit), 1);
    EXPECT_EQ(hit, cached);
    EXPECT_EQ(hit->count, 6u);
    EXPECT_EQ(Font_PathCache_claimItem(pc, &group2, 7, &hit), 0);
    // A miss also clears the output pointer, which still held the hit from the claim before.
    EXPECT_EQ(hit, nullptr);
  }
  // Re-creating with the same block drops every entry; 0 frees the cache.
  ASSERT_EQ(Font_PathCache_create(2048, &pc), 0);
  Wasp_Path *hit = nullptr;
  EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 7, &hit), 0);
  ASSERT_EQ(Font_PathCache_create(0, &pc), 0);
  EXPECT_EQ(pc, nullptr);
  // With a null cache, size and claims give 0, and an insert is refused with the pointer left on
  // the caller's path, so callers can go on with q either way.
  EXPECT_EQ(Font_PathCache_getSize(pc), 0u);
  EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 7, &hit), 0);
  Wasp_Path *p = makePath(2), *q = p;
  EXPECT_EQ(Font_PathCache_insertItem(pc, &group1, 7, &q), 0);
  EXPECT_EQ(q, p);
  Wasp_Path_destroy(p);
}

TEST(FontCache, LeastRecentlyUsedEvictionKeepsAClaimedGlyph) {
  Font_PathCache *pc = nullptr;
  ASSERT_EQ(Font_PathCache_create(4096, &pc), 0);
  // Fill until the first eviction, claiming glyph 0 before every insert.
  Font_CacheStats st;
  uint32_t g = 0;
  Wasp_Path *hit;
  for (;; g++) {
    if (g > 0) {
      EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 0, &hit), 1) << g;
    }
    // The glyph number shifts the path's coordinates, so the path of one glyph can be told from
    // that of another.
    Wasp_Path *p = makePath(20, (int32_t)g), *c = p;
    ASSERT_EQ(Font_PathCache_insertItem(pc, &group1, g, &c), 1);
    Wasp_Path_destroy(p);
    Font_PathCache_getStats(pc, &st);
    // The limit on g only ends the loop if no eviction ever happens, and the assertion below then
    // fails. At about 250 bytes a path, 4096 bytes fill up after some 16 glyphs.
    if (st.evictions > 0 || g > 1000) break;
  }
  ASSERT_GT(st.evictions, 0u);
  EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 0, &hit), 1);
  EXPECT_EQ(hit->data[1], 0); // the move of glyph 0's own path
  EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, g, &hit), 1);
  EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 1, &hit), 0); // oldest unclaimed
  Font_PathCache_destroy(pc);
}

TEST(FontCache, OversizedItemsAreRefusedWithoutEviction) {
  Font_PathCache *pc = nullptr;
  ASSERT_EQ(Font_PathCache_create(2048, &pc), 0);
  Wasp_Path *small = makePath(3), *c = small;
  ASSERT_EQ(Font_PathCache_insertItem(pc, &group1, 1, &c), 1);
  // 400 segments take about 4.8 KB, more than the whole 2048-byte cache, so evicting everything
  // would not make room. The refusal has to leave glyph 1 in place and b on the caller's path.
  Wasp_Path *big = makePath(400), *b = big;
  EXPECT_EQ(Font_PathCache_insertItem(pc, &group1, 2, &b), 0);
  EXPECT_EQ(b, big);
  Wasp_Path *hit;
  EXPECT_EQ(Font_PathCache_claimItem(pc, &group1, 1, &hit), 1);
  Font_CacheStats st;
  Font_PathCache_getStats(pc, &st);
  EXPECT_EQ(st.evictions, 0u);
  EXPECT_EQ(st.refusals, 1u);
  Wasp_Path_destroy(small);
  Wasp_Path_destroy(big);
  Font_PathCache_destroy(pc);

  Font_ClipMaskCache *mc = nullptr;
  ASSERT_EQ(Font_ClipMaskCache_create(2048, &mc), 0);
  Mask a(4, 4), huge(200, 40);
  Wasp_ClipMask *m = &a.m;
  ASSERT_EQ(Font_ClipMaskCache_insertItem(mc, &group1, 1, &kScale1, 5, 96, &m), 1);
  // The insert above turned m to the cached copy, so it is set again before each insert of another
  // mask.
  m = &huge.m;
  EXPECT_EQ(Font_ClipMaskCache_insertItem(mc, &group1, 2, &kScale1, 5, 96, &m), 0);
  EXPECT_EQ(Font_ClipMaskCache_claimItem(mc, &group1, 1, &kScale1, 5, 96, &m), 1);
  Font_ClipMaskCache_destroy(mc);
}

TEST(FontCache, ClipMaskHitsExactAndScaled) {
  Font_ClipMaskCache *mc = nullptr;
  ASSERT_EQ(Font_ClipMaskCache_create(Font_Cache_sizeFromProperty(128), &mc), 0);
  Mask big(20, 20), rot(6, 6);
  Wasp_ClipMask *m = &big.m;
  ASSERT_EQ(Font_ClipMaskCache_insertItem(mc, &group1, 'A', &kScale2, 5, 96, &m), 1);
  EXPECT_EQ(m->flags & Wasp_ClipMask_Packed, Wasp_ClipMask_Packed);
  m = &rot.m;
  ASSERT_EQ(Font_ClipMaskCache_insertItem(mc, &group1, 'B', &kRotated, 5, 96, &m), 1);
  m = &big.m;
  // This key has the bit 0x8000000 set. Its mask is stored at scale 2.0 like that of 'A', but a
  // claim at scale 1.0 must miss rather than scale it down.
  ASSERT_EQ(Font_ClipMaskCache_insertItem(mc, &group1, 'C' | 0x8000000, &kScale2, 5, 96, &m), 1);

  struct Case {
    uint32_t key;
    const Wasp_Transform *t;
    int32_t scale, res;
    int hit, scaled;
  } cases[] = {
      {'A', &kScale2, 5, 96, 1, 0},    // exact
      {'A', &kScale1, 5, 96, 1, 1},    // scaled down from 2.0
      {'A', &kScale1, 5, 96, 1, 0},    // the scaled mask was kept: exact now
      {'A', &kScale1, 5, 192, 1, 0},   // 2 × res: equal effective scale, still scaled copy
      {'A', &kScale25, 5, 96, 0, 0},   // larger than stored
      {'A', &kScale1, 6, 96, 0, 0},    // another text size (figure scale)
      {'A', &kScale2, 5, 96, 1, 0},
      {'B', &kRotated, 5, 96, 1, 0},   // rotated: exact only
      {'C' | 0x8000000, &kScale1, 5, 96, 0, 0}, // never scaled
      {'A', &kScale1, 5, 96, 0, 0},    // other group below
  };
  // The order of the cases matters, because a scaled hit adds an entry that later claims can find:
  // the second case stores the 1.0 mask which the third then hits exactly.
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case &c = cases[i];
    Font_CacheStats before, after;
    Font_ClipMaskCache_getStats(mc, &before);
    // Only the last case asks for group2. Its key and scale were hits in group1, so the miss comes
    // from the group alone.
    const void *group = i + 1 == sizeof(cases) / sizeof(cases[0]) ? &group2 : &group1;
    Wasp_ClipMask *got = nullptr;
    EXPECT_EQ(Font_ClipMaskCache_claimItem(mc, group, c.key, c.t, c.scale, c.res, &got), c.hit)
        << i;
    Font_ClipMaskCache_getStats(mc, &after);
    if (c.hit) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ((int32_t)(got->flags & Wasp_ClipMask_ResolutionMask), c.res) << i;
      // The case at resolution 192 has scaled set to 0 but counts as a scaled hit too, hence the
      // test on the resolution. Its factor is (1.0 × 192) / (2.0 × 96) = 1.0, so the width stays
      // 20.
      if (c.scaled || c.res != 96) {
        EXPECT_EQ(after.scaledHits, before.scaledHits + 1) << i;
        EXPECT_EQ(got->width, c.res == 96 ? 10 : 20) << i; // factor 0.5 or 1.0
      } else {
        EXPECT_EQ(after.hits, before.hits + 1) << i;
      }
    } else {
      EXPECT_EQ(got, nullptr) << i;
    }
  }
  // Purging one group leaves the other's entries.
  m = &rot.m;
  ASSERT_EQ(Font_ClipMaskCache_insertItem(mc, &group2, 'B', &kRotated, 5, 96, &m), 1);
  // The purge has to take the scaled copies of 'A' along with the inserted masks, which is why
  // exactly one entry is left at the end.
  Font_ClipMaskCache_purgeGroup(mc, &group1);
  Wasp_ClipMask *got;
  EXPECT_EQ(Font_ClipMaskCache_claimItem(mc, &group1, 'B', &kRotated, 5, 96, &got), 0);
  EXPECT_EQ(Font_ClipMaskCache_claimItem(mc, &group1, 'A', &kScale2, 5, 96, &got), 0);
  EXPECT_EQ(Font_ClipMaskCache_claimItem(mc, &group2, 'B', &kRotated, 5, 96, &got), 1);
  Font_CacheStats st;
  Font_ClipMaskCache_getStats(mc, &st);
  EXPECT_EQ(st.entries, 1u);
  Font_ClipMaskCache_destroy(mc);
}

TEST(FontCache, PurgeMergesFreeStorageForALargeItem) {
  Font_PathCache *pc = nullptr;
  ASSERT_EQ(Font_PathCache_create(8192, &pc), 0);
  // Interleave two groups' paths, purge one, then the other: the whole
  // storage must be one free block again and take a path of nearly its size.
  for (uint32_t g = 0; g < 12; g++) {
    Wasp_Path *p = makePath(10), *c = p;
    // Odd glyphs go to group1 and even ones to group2, so neighbouring inserts belong to different
    // groups.
    ASSERT_EQ(Font_PathCache_insertItem(pc, g & 1 ? &group1 : &group2, g, &c), 1);
    Wasp_Path_destroy(p);
  }
  Font_PathCache_purgeGroup(pc, &group1);
  Font_PathCache_purgeGroup(pc, &group2);
  Font_CacheStats st;
  Font_PathCache_getStats(pc, &st);
  EXPECT_EQ(st.entries, 0u);
  Wasp_Path *p = makePath(400), *c = p; // about 4.8 KB
  EXPECT_EQ(Font_PathCache_insertItem(pc, &group1, 99, &c), 1);
  Font_PathCache_getStats(pc, &st);
  // Neither the purges nor the large insert may count as evictions.
  EXPECT_EQ(st.evictions, 0u);
  Wasp_Path_destroy(p);
  Font_PathCache_destroy(pc);
}
