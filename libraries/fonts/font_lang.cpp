/*
 * Keeps 128-bit sets of Unicode blocks and a registry of text shapers. Characters fed to a set are
 * looked up in a sorted block table, and the bit of each block found is set; sets can also be
 * loaded from OS/2 words or their hexadecimal text. Ranking then compares a text's set with those
 * of fonts. The registry part is independent of the sets: it owns copies of shaper blocks, kept in
 * order of first code, and a lookup returns the first one that accepts the text. Nothing here
 * takes a lock.
 */
#include "libraries/fonts/font_lang.h"

#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

// Both ends are inclusive. The rows must stay ascending and disjoint for findRange, while several
// rows may share a bit, as the ideograph rows do with 59.
struct Range {
  uint16_t first, last;
  uint8_t bit;
};

// Unicode blocks of the 16-bit range and their OS/2 bits, ascending.
const Range kRanges[] = {
    {0x0000, 0x007F, 0},  {0x0080, 0x00FF, 1},  {0x0100, 0x017F, 2},  {0x0180, 0x024F, 3},
    {0x0250, 0x02AF, 4},  {0x02B0, 0x02FF, 5},  {0x0300, 0x036F, 6},  {0x0370, 0x03FF, 7},
    {0x0400, 0x052F, 9},  {0x0530, 0x058F, 10}, {0x0590, 0x05FF, 11}, {0x0600, 0x06FF, 13},
    {0x0700, 0x074F, 71}, {0x0780, 0x07BF, 72}, {0x0900, 0x097F, 15}, {0x0980, 0x09FF, 16},
    {0x0A00, 0x0A7F, 17}, {0x0A80, 0x0AFF, 18}, {0x0B00, 0x0B7F, 19}, {0x0B80, 0x0BFF, 20},
    {0x0C00, 0x0C7F, 21}, {0x0C80, 0x0CFF, 22}, {0x0D00, 0x0D7F, 23}, {0x0D80, 0x0DFF, 73},
    {0x0E00, 0x0E7F, 24}, {0x0E80, 0x0EFF, 25}, {0x0F00, 0x0FFF, 70}, {0x1000, 0x109F, 74},
    {0x10A0, 0x10FF, 26}, {0x1100, 0x11FF, 28}, {0x1200, 0x137F, 75}, {0x13A0, 0x13FF, 76},
    {0x1400, 0x167F, 77}, {0x1680, 0x169F, 78}, {0x16A0, 0x16FF, 79}, {0x1700, 0x177F, 84},
    {0x1780, 0x17FF, 80}, {0x1800, 0x18AF, 81}, {0x1E00, 0x1EFF, 29}, {0x1F00, 0x1FFF, 30},
    {0x2000, 0x206F, 31}, {0x2070, 0x209F, 32}, {0x20A0, 0x20CF, 33}, {0x20D0, 0x20FF, 34},
    {0x2100, 0x214F, 35}, {0x2150, 0x218F, 36}, {0x2190, 0x21FF, 37}, {0x2200, 0x22FF, 38},
    {0x2300, 0x23FF, 39}, {0x2400, 0x243F, 40}, {0x2440, 0x245F, 41}, {0x2460, 0x24FF, 42},
    {0x2500, 0x257F, 43}, {0x2580, 0x259F, 44}, {0x25A0, 0x25FF, 45}, {0x2600, 0x26FF, 46},
    {0x2700, 0x27BF, 47}, {0x27C0, 0x27EF, 38}, {0x27F0, 0x27FF, 37}, {0x2800, 0x28FF, 82},
    {0x2900, 0x297F, 37}, {0x2980, 0x2AFF, 38}, {0x2E80, 0x2FDF, 59}, {0x2FF0, 0x2FFF, 59},
    {0x3000, 0x303F, 48}, {0x3040, 0x309F, 49}, {0x30A0, 0x30FF, 50}, {0x3100, 0x312F, 51},
    {0x3130, 0x318F, 52}, {0x3190, 0x319F, 59}, {0x31A0, 0x31BF, 51}, {0x31F0, 0x31FF, 50},
    {0x3200, 0x32FF, 54}, {0x3300, 0x33FF, 55}, {0x3400, 0x4DBF, 59}, {0x4E00, 0x9FFF, 59},
    {0xA000, 0xA4CF, 83}, {0xAC00, 0xD7AF, 56}, {0xE000, 0xF8FF, 60}, {0xF900, 0xFAFF, 61},
    {0xFB00, 0xFB4F, 62}, {0xFB50, 0xFDFF, 63}, {0xFE20, 0xFE2F, 64}, {0xFE30, 0xFE4F, 65},
    {0xFE50, 0xFE6F, 66}, {0xFE70, 0xFEFF, 67}, {0xFF00, 0xFFEF, 68}, {0xFFF0, 0xFFFF, 69}};
const int kRangeCount = (int)(sizeof kRanges / sizeof kRanges[0]);
static_assert(sizeof kRanges / sizeof kRanges[0] == 88, "88 blocks");

// Each mask covers words 0 and 1 of a set; the row is the Font_Lang_Mask value.
const uint32_t kMasks[2][2] = {{0x1000001D, 0x00006075}, {0x10001000, 0x00007250}};

int findRange(uint16_t c) {
  // Binary search from the largest power of two not above the row count.
  int step = 64, index = -1;
  // index is the last row known to start at or below c. For 0x0416 the probes at rows 63, 31 and
  // 15 start too high, row 7 is taken, 11 and 9 are too high, and row 8 is taken. The steps add up
  // to 127, enough for the 88 rows, and the bound test discards probes past the end.
  for (; step > 0; step >>= 1) {
    int probe = index + step;
    if (probe < kRangeCount && kRanges[probe].first <= c) index = probe;
  }
  // The table has gaps: 0x0750 lands on the row ending at 0x074F and so belongs to no block.
  if (index >= 0 && c <= kRanges[index].last) return index;
  return -1;
}

int popcount(uint32_t v) { return __builtin_popcount(v); }

} // namespace

Font_Lang *Font_Lang_create(void) {
  Font_Lang *set = (Font_Lang *)Pal_Mem_calloc(1, sizeof(Font_Lang));
  // Zero would name the first table row, so the cleared memory is not enough here.
  if (set) set->lastRange = -1;
  return set;
}

void Font_Lang_destroy(Font_Lang *set) { Pal_Mem_free(set); }

void Font_Lang_reset(Font_Lang *set) {
  memset(set->words, 0, sizeof set->words);
  set->lastRange = -1;
}

int Font_Lang_empty(const Font_Lang *set) {
  return (set->words[0] | set->words[1] | set->words[2] | set->words[3]) == 0;
}

// lastRange is a search shortcut and not part of the set's value, so it is left out.
int Font_Lang_equal(const Font_Lang *a, const Font_Lang *b) {
  return memcmp(a->words, b->words, sizeof a->words) == 0;
}

void Font_Lang_fromOs2(Font_Lang *set, const uint32_t words[4]) {
  memcpy(set->words, words, sizeof set->words);
}

void Font_Lang_fromOs2String(Font_Lang *set, const char *text) {
  // Digits gather in a local array, so a bad digit late in the text leaves nothing of the earlier
  // ones in the set.
  uint32_t words[4] = {0, 0, 0, 0};
  if (text == nullptr || Pal_strlen(text) != 32) {
    Font_Lang_reset(set);
    return;
  }
  for (int i = 0; i < 32; i++) {
    unsigned c = (unsigned char)text[i], v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else {
      Font_Lang_reset(set);
      return;
    }
    // The first eight digits go to words[3] and the last eight to words[0]. Text of 31 zeros and a
    // final 1 therefore sets bit 0, Basic Latin.
    uint32_t &w = words[3 - i / 8];
    w = (w << 4) | v;
  }
  memcpy(set->words, words, sizeof words);
}

void Font_Lang_feed(Font_Lang *set, const uint16_t *characters, int count) {
  if (set == nullptr || characters == nullptr) return;
  // Basic Latin (spaces and punctuation between the words of any script)
  // is noted once, leaving the remembered row to the other characters.
  bool basic = false;
  for (int i = 0; i < count; i++) {
    uint16_t c = characters[i];
    if (c < 0x80) {
      basic = true;
      continue;
    }
    // A character in the same row as the one before needs no search, since the row's bit was set
    // when the row was remembered.
    if (set->lastRange >= 0 && c >= kRanges[set->lastRange].first &&
        c <= kRanges[set->lastRange].last)
      continue;
    int row = findRange(c);
    // A character outside all blocks stores -1, which turns the shortcut off for the next one.
    set->lastRange = row;
    // The upper part of the bit number picks the word and the low five bits the place in it:
    // 0x20AC has bit 33, which is bit 1 of words[1].
    if (row >= 0) set->words[kRanges[row].bit >> 5] |= 1u << (kRanges[row].bit & 31);
  }
  if (basic) set->words[0] |= 1u;
}

int Font_Lang_supports(const Font_Lang *set, int maskIndex, int any) {
  if (set == nullptr || maskIndex < 0 || maskIndex > 1) return 0;
  const uint32_t *m = kMasks[maskIndex];
  if (any) return ((set->words[0] & m[0]) | (set->words[1] & m[1])) != 0;
  return (set->words[0] & m[0]) == m[0] && (set->words[1] & m[1]) == m[1];
}

// A null set ranks 0. With language bits 0 and 9, a font holding 0, 1 and 9 ranks 3, and one
// holding 0 and 1 ranks 0. An empty language is held by every set, so each ranks by its own bit
// count.
void Font_Lang_rank(const Font_Lang *language, const Font_Lang *const *sets, int count, int *ranks) {
  for (int i = 0; i < count; i++) {
    const Font_Lang *s = sets[i];
    int rank = 0, holds = s != nullptr;
    for (int w = 0; holds && w < 4; w++)
      if ((s->words[w] & language->words[w]) != language->words[w]) holds = 0;
    if (holds)
      for (int w = 0; w < 4; w++) rank += popcount(s->words[w]);
    ranks[i] = rank;
  }
}


/* ---- shapers ------------------------------------------------------------------------- */

int Shaper_register(Shaper_Registry **registry) {
  if (registry == nullptr) return 0;
  // An existing registry is kept with its blocks, so repeated calls do no harm to it.
  if (*registry) return 1;
  Shaper_Registry *r = (Shaper_Registry *)Pal_Mem_calloc(1, sizeof *r);
  if (r == nullptr) return 0;
  r->lookup = Shaper_getBlock;
  *registry = r;
  return 1;
}

// Frees the block copies along with the registry, so pointers obtained from Shaper_getBlock end
// here. The caller's pointer is cleared, which lets Shaper_register start afresh.
void Shaper_deregister(Shaper_Registry **registry) {
  if (registry == nullptr || *registry == nullptr) return;
  for (int i = 0; i < (*registry)->count; i++) Pal_Mem_free((*registry)->blocks[i]);
  Pal_Mem_free(*registry);
  *registry = nullptr;
}

int Shaper_addBlock(Shaper_Registry *r, const Shaper_Block *block) {
  // The room test comes before the search for a duplicate, so a full registry answers 0 even for
  // an identifier it holds.
  if (r == nullptr || block == nullptr || r->count >= Shaper_MaxBlocks) return 0;
  for (int i = 0; i < r->count; i++)
    if (r->blocks[i]->identifier == block->identifier) return 1;
  // A block may be larger than the structure, and its extra bytes are copied too. A shorter one is
  // padded with zeros, so fields it lacks read as null or 0.
  size_t size = block->size < sizeof(Shaper_Block) ? sizeof(Shaper_Block) : block->size;
  Shaper_Block *copy = (Shaper_Block *)Pal_Mem_malloc(size);
  if (copy == nullptr) return 0;
  memcpy(copy, block, block->size < sizeof(Shaper_Block) ? block->size : size);
  if (block->size < sizeof(Shaper_Block)) memset((char *)copy + block->size, 0, size - block->size);
  int at = 0;
  while (at < r->count && r->blocks[at]->firstCode < block->firstCode) at++;
  // Among equal first codes the new block goes in front. Adding code 20 to 10 and 30 stops at
  // index 1 and moves one pointer up.
  memmove(&r->blocks[at + 1], &r->blocks[at], (size_t)(r->count - at) * sizeof r->blocks[0]);
  r->blocks[at] = copy;
  r->count++;
  return 1;
}

void Shaper_removeBlock(Shaper_Registry *r, uint32_t identifier) {
  // Identifier 0 removes nothing, even if a block carries it.
  if (r == nullptr || identifier == 0) return;
  for (int i = 0; i < r->count; i++) {
    if (r->blocks[i]->identifier != identifier) continue;
    Pal_Mem_free(r->blocks[i]);
    memmove(&r->blocks[i], &r->blocks[i + 1], (size_t)(r->count - i - 1) * sizeof r->blocks[0]);
    r->count--;
    // One removal is enough, as Shaper_addBlock admits an identifier once.
    return;
  }
}

// The code range is not tested here; a block that cares about it must do so in match. The result
// still belongs to the registry.
const Shaper_Block *Shaper_getBlock(const Shaper_Registry *r, const uint16_t *text, int count) {
  if (r == nullptr) return nullptr;
  for (int i = 0; i < r->count; i++)
    if (r->blocks[i]->match == nullptr || r->blocks[i]->match(r->blocks[i], text, count))
      return r->blocks[i];
  return nullptr;
}

int Shaper_JaJp_reorder(const Shaper_Block *, const uint16_t *text, uint16_t *outChars, uint16_t *,
                        int count, int *, uint8_t *, int room) {
  // Text beyond room is cut off, and the return value tells how much was written. The characters
  // pass through unchanged, and memmove allows outChars to overlap text.
  if (count > room) count = room;
  if (count <= 0) return 0;
  memmove(outChars, text, (size_t)count * sizeof *text);
  return count;
}

int Shaper_JaJp_register(Shaper_Registry *registry, const char *locale) {
  if (locale != nullptr && Pal_strcasecmp(locale, "ja-jp") == 0) {
    // Zeroed, so match stays null and the block accepts any text. It can live on the stack because
    // Shaper_addBlock copies it.
    Shaper_Block block = {};
    block.size = sizeof block;
    block.identifier = Shaper_JaJp_Identifier;
    block.firstCode = block.lastCode = 0x005C;
    block.reorder = Shaper_JaJp_reorder;
    return Shaper_addBlock(registry, &block);
  }
  // Any other locale, null included, takes this path, which reports 1 whether or not a block was
  // there.
  Shaper_removeBlock(registry, Shaper_JaJp_Identifier);
  return 1;
}
