// The engine heap: best fit over a splay tree of free blocks, with exact-size
// bins for small blocks in front of it (heap.h).
#include "libraries/platform/memory/heap.h"

#include <limits.h>
#include <string.h>

#include "libraries/platform/memory/heap_plat.h"

#if defined(__SANITIZE_ADDRESS__)
#define HEAP_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HEAP_ASAN 1
#endif
#endif
#ifdef HEAP_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// The low bits of a block's size word (sizes are multiples of 16).
enum : uint64_t {
  InTree = 1,   // a free block in the size tree
  InBin = 2,    // a free block in a bin
  PrevFree = 4, // the block before this one is free in the tree; its last word is its size
  FlagBits = 15
};
constexpr uint64_t FreeBits = InTree | InBin;

} // namespace

// A free block's record. In the tree the links are parent and children, and
// the block's last 8 bytes repeat its size, for the block after it. In a bin
// left and right are the previous and next block of the bin (the previous
// link of a bin's first block is not kept); a binned block has no last word
// and its neighbours see it as allocated, except that a block freed before
// it finds it through its InBin flag and joins it.
struct Heap_FreeBlock {
  uint64_t word;
  Heap_FreeBlock *parent;
  Heap_FreeBlock *left;
  Heap_FreeBlock *right;
};

namespace {

static_assert(sizeof(Heap_FreeBlock) + 8 <= Heap_MinBlock, "a free block must fit the smallest block");

// Exact-size bins: one per block size from the smallest block to kBinMax.
constexpr size_t kBinMax = 1024;
constexpr size_t kBinCount = (kBinMax - Heap_MinBlock) / Heap_Align + 1;
static_assert(kBinCount <= 64, "one bitmap word covers the bins");

inline size_t binOf(size_t size) { return (size - Heap_MinBlock) / Heap_Align; }
inline size_t binSize(size_t bin) { return Heap_MinBlock + bin * Heap_Align; }

} // namespace

struct Heap_Chunk {
  unsigned char *base; // as received from the host, 16-byte aligned
  size_t size;         // as received
};

namespace {

// Capacity of the chunk table once it lives in host memory.
constexpr size_t kTableStart = 64;
// Largest block size the heap deals in.
constexpr size_t kMaxBlock = 0xFFFFFFF0u;

} // namespace

struct Heap_Statics {
  size_t rawSize;
  Heap_FreeBlock *root;   // the size tree
  size_t treeCount;  // blocks in it
  unsigned char *base; // first block of the initial chunk
  int initialised;
  int failState;
  Heap_Chunk *chunks;
  size_t chunkCount;
  size_t chunkCapacity;
  Heap_Chunk inlineChunk;
  int growing;
  size_t totalObtained;
  size_t totalUsable; // the chunks' blocks: total obtained less each chunk's lead and tail
  size_t limit;
  size_t allocated;
  size_t allocatedBlocks;
  size_t peakAllocated;
  uintptr_t highWater;
  Heap_PrintfFn printFn;
  // The host's raw block came zero-filled. The initial chunk's block then
  // holds only zero bytes from zeroFrom to zeroEnd, but for the record of a
  // free block at zeroFrom and the last word before zeroEnd: no block has
  // been handed out there yet, and the only block that starts there is the
  // free one at zeroFrom (both 0 when not known).
  int rawZeroed;
  uintptr_t zeroFrom;
  uintptr_t zeroEnd;
  size_t initialSpan; // bytes of the initial chunk's block, from base
  int grownBinned;    // the bins may hold a block of a grown chunk
  uint64_t binMap; // bit i: bin i holds a block
  Heap_FreeBlock *bins[kBinCount];
  int hostRefused; // the host refused a standard chunk and none has gone back since
};

namespace {

/* ---- address-sanitizer marks --------------------------------------------------- */

// In sanitizer builds the heap marks for AddressSanitizer what callers may
// touch: only the bytes asked for of each allocated block. Headers, rounding
// and free space are poisoned (a free block's record and its last word stay
// readable for the heap), so that overruns and most uses after free in
// engine code are caught as they would be with the C library's allocator.
// In other builds these do nothing.
#ifdef HEAP_ASAN
inline void poison(const void *p, size_t n) { __asan_poison_memory_region(p, n); }
inline void unpoison(const void *p, size_t n) { __asan_unpoison_memory_region(p, n); }
inline bool poisoned(const void *p) { return __asan_address_is_poisoned(p) != 0; }
#else
inline void poison(const void *, size_t) {}
inline void unpoison(const void *, size_t) {}
inline bool poisoned(const void *) { return false; }
#endif

/* ---- blocks ------------------------------------------------------------------- */

// A block's size word, flags included; also the word at a chunk's end.
inline uint64_t wordOf(const unsigned char *block) {
  bool hidden = poisoned(block);
  if (hidden) unpoison(block, Heap_Header);
  uint64_t s;
  memcpy(&s, block, sizeof s);
  if (hidden) poison(block, Heap_Header);
  return s;
}

inline void setWord(unsigned char *block, uint64_t word) {
  bool hidden = poisoned(block);
  if (hidden) unpoison(block, Heap_Header);
  memcpy(block, &word, sizeof word);
  if (hidden) poison(block, Heap_Header);
}

inline size_t sizeOf(const unsigned char *block) { return (size_t)(wordOf(block) & ~FlagBits); }

inline unsigned char *blockOf(const void *pointer) { return (unsigned char *)pointer - Heap_Header; }
inline void *userOf(unsigned char *block) { return block + Heap_Header; }

// The one block a chunk holds when wholly free; the 8 bytes after it hold
// the chunk's end word, which reads as an allocated block of size 0.
inline unsigned char *chunkBlock(const Heap_Chunk &c) { return c.base + Heap_Header; }
inline size_t chunkBlockSize(const Heap_Chunk &c) {
  return (c.size - Heap_Header - 8) & ~(size_t)(Heap_Align - 1);
}

// Marks the block at b (size bytes) free with the given list flag: its
// size word (its own PrevFree bit kept), its last word, and the next block's
// PrevFree bit. The record and last word are left readable.
inline void markFree(unsigned char *b, size_t size, uint64_t flag) {
  uint64_t prevBit = wordOf(b) & PrevFree;
  unpoison(b, sizeof(Heap_FreeBlock));
  unpoison(b + size - 8, 8);
  uint64_t w = size | flag | prevBit;
  memcpy(b, &w, sizeof w);
  uint64_t s = size;
  memcpy(b + size - 8, &s, sizeof s);
  setWord(b + size, wordOf(b + size) | PrevFree);
}

// Marks the block at b (size bytes) allocated: its size word and the next
// block's PrevFree bit.
inline void markAllocated(unsigned char *b, size_t size) {
  setWord(b, size | (wordOf(b) & PrevFree));
  setWord(b + size, wordOf(b + size) & ~PrevFree);
}

// An allocated block: only the request's bytes readable.
inline void settleAllocated(unsigned char *b, size_t size, size_t request) {
  poison(b, size);
  unpoison(b + Heap_Header, request);
}

// The block size for a request of size bytes; 0 when it does not fit.
size_t needFor(size_t size) {
  if (size > kMaxBlock - Heap_Header - (Heap_Align - 1)) return 0;
  size_t need = (size + Heap_Header + Heap_Align - 1) & ~(size_t)(Heap_Align - 1);
  return need < Heap_MinBlock ? Heap_MinBlock : need;
}

void recordFailure(Heap_Statics *st) {
  if (st->failState == Heap_FailNone) st->failState = Heap_FailRecorded;
}

/* ---- the size tree ---------------------------------------------------------------- */

inline size_t nodeSize(const Heap_FreeBlock *n) { return (size_t)(n->word & ~FlagBits); }

// Order by (size, address).
inline bool before(const Heap_FreeBlock *a, const Heap_FreeBlock *b) {
  size_t sa = nodeSize(a), sb = nodeSize(b);
  if (sa != sb) return sa < sb;
  return a < b;
}

// Points whatever pointed at old (its parent's child slot, or the root) at n.
inline void replaceChild(Heap_Statics *st, Heap_FreeBlock *parent, Heap_FreeBlock *old, Heap_FreeBlock *n) {
  if (parent == nullptr)
    st->root = n;
  else if (parent->left == old)
    parent->left = n;
  else
    parent->right = n;
}

// Moves x up over its parent.
void rotate(Heap_Statics *st, Heap_FreeBlock *x) {
  Heap_FreeBlock *p = x->parent;
  Heap_FreeBlock *g = p->parent;
  if (p->left == x) {
    p->left = x->right;
    if (x->right != nullptr) x->right->parent = p;
    x->right = p;
  } else {
    p->right = x->left;
    if (x->left != nullptr) x->left->parent = p;
    x->left = p;
  }
  p->parent = x;
  x->parent = g;
  replaceChild(st, g, p, x);
}

void splay(Heap_Statics *st, Heap_FreeBlock *x) {
  while (x->parent != nullptr) {
    Heap_FreeBlock *p = x->parent;
    Heap_FreeBlock *g = p->parent;
    if (g == nullptr) {
      rotate(st, x); // zig
    } else if ((g->left == p) == (p->left == x)) {
      rotate(st, p); // zig-zig
      rotate(st, x);
    } else {
      rotate(st, x); // zig-zag
      rotate(st, x);
    }
  }
}

// Inserts x, splaying it to the root only when it landed deeper than about
// twice a balanced tree's height: a splay costs as much as the walk again,
// and most insertions find a short path already.
void treeInsert(Heap_Statics *st, Heap_FreeBlock *x) {
  x->left = x->right = nullptr;
  Heap_FreeBlock *parent = nullptr;
  Heap_FreeBlock *n = st->root;
  bool left = false;
  unsigned depth = 0;
  while (n != nullptr) {
    parent = n;
    left = before(x, n);
    n = left ? n->left : n->right;
    depth++;
  }
  st->treeCount++;
  x->parent = parent;
  if (parent == nullptr)
    st->root = x;
  else if (left)
    parent->left = x;
  else
    parent->right = x;
  unsigned balanced = 64 - (unsigned)__builtin_clzll((uint64_t)st->treeCount);
  if (depth > 2 * balanced + 2) splay(st, x);
}

// Unlinks x, restructuring locally: a removal never deepens the tree.
void treeRemove(Heap_Statics *st, Heap_FreeBlock *x) {
  st->treeCount--;
  Heap_FreeBlock *parent = x->parent;
  Heap_FreeBlock *replacement;
  if (x->left != nullptr && x->right != nullptr) {
    // The greatest node of the left subtree takes x's place.
    Heap_FreeBlock *m = x->left;
    while (m->right != nullptr) m = m->right;
    if (m != x->left) {
      Heap_FreeBlock *mp = m->parent;
      mp->right = m->left;
      if (m->left != nullptr) m->left->parent = mp;
      m->left = x->left;
      m->left->parent = m;
    }
    m->right = x->right;
    m->right->parent = m;
    m->parent = parent;
    replacement = m;
  } else {
    replacement = x->left != nullptr ? x->left : x->right;
    if (replacement != nullptr) replacement->parent = parent;
  }
  replaceChild(st, parent, x, replacement);
}

Heap_FreeBlock *firstOf(Heap_FreeBlock *n) {
  if (n == nullptr) return nullptr;
  while (n->left != nullptr) n = n->left;
  return n;
}

Heap_FreeBlock *prevOf(Heap_FreeBlock *n) {
  if (n->left != nullptr) {
    n = n->left;
    while (n->right != nullptr) n = n->right;
    return n;
  }
  Heap_FreeBlock *p = n->parent;
  while (p != nullptr && p->left == n) {
    n = p;
    p = p->parent;
  }
  return p;
}

Heap_FreeBlock *nextOf(Heap_FreeBlock *n) {
  if (n->right != nullptr) return firstOf(n->right);
  Heap_FreeBlock *p = n->parent;
  while (p != nullptr && p->right == n) {
    n = p;
    p = p->parent;
  }
  return p;
}

// Smallest block of the tree of at least need bytes; an exact fit ends the
// search.
Heap_FreeBlock *treeBestFit(Heap_Statics *st, size_t need) {
  Heap_FreeBlock *best = nullptr;
  Heap_FreeBlock *n = st->root;
  while (n != nullptr) {
    size_t s = nodeSize(n);
    if (s == need) return n;
    if (s > need) {
      best = n;
      n = n->left;
    } else {
      n = n->right;
    }
  }
  return best;
}

/* ---- bins ------------------------------------------------------------------------- */

inline void binPush(Heap_Statics *st, Heap_FreeBlock *b, size_t bin) {
  Heap_FreeBlock *head = st->bins[bin];
  b->right = head;
  if (head != nullptr) head->left = b;
  st->bins[bin] = b;
  st->binMap |= (uint64_t)1 << bin;
}

inline Heap_FreeBlock *binPop(Heap_Statics *st, size_t bin) {
  Heap_FreeBlock *b = st->bins[bin];
  st->bins[bin] = b->right;
  if (b->right == nullptr) st->binMap &= ~((uint64_t)1 << bin);
  return b;
}

inline void binRemove(Heap_Statics *st, Heap_FreeBlock *b, size_t bin) {
  if (st->bins[bin] == b) {
    binPop(st, bin);
    return;
  }
  b->left->right = b->right;
  if (b->right != nullptr) b->right->left = b->left;
}

// Takes a free block out of its tree or bin; its flags are left as they are.
void unlink(Heap_Statics *st, unsigned char *block) {
  Heap_FreeBlock *b = (Heap_FreeBlock *)block;
  if (b->word & InTree) {
    treeRemove(st, b);
  } else {
    binRemove(st, b, binOf(nodeSize(b)));
  }
}

// The smallest bin at or above need holding a block, or kBinCount.
inline size_t binAtLeast(Heap_Statics *st, size_t need) {
  if (need > kBinMax) return kBinCount;
  uint64_t map = st->binMap >> binOf(need);
  return map == 0 ? kBinCount : binOf(need) + (size_t)__builtin_ctzll(map);
}

/* ---- chunks ---------------------------------------------------------------------- */

// Appends a chunk to the table, moving the table to host memory (64 entries,
// doubling) when it is full. 0 when the table cannot grow.
int addChunk(Heap_Statics *st, Heap_Chunk c) {
  if (st->chunkCount == st->chunkCapacity) {
    size_t capacity = st->chunks == &st->inlineChunk ? kTableStart : st->chunkCapacity * 2;
    size_t bytes = capacity * sizeof(Heap_Chunk);
    Heap_Chunk *table = (Heap_Chunk *)Host_malloc(&bytes);
    if (table == nullptr) return 0;
    memcpy(table, st->chunks, st->chunkCount * sizeof(Heap_Chunk));
    if (st->chunks != &st->inlineChunk) Host_free(st->chunks);
    st->chunks = table;
    st->chunkCapacity = capacity;
  }
  st->chunks[st->chunkCount++] = c;
  return 1;
}

// A chunk of size bytes from the host, within the limit; null when refused
// (size may then have changed).
unsigned char *obtainChunk(Heap_Statics *st, size_t *size) {
  if (!Heap_Plat_checkFree(*size)) return nullptr;
  if (st->limit != 0 && st->totalObtained + *size > st->limit) return nullptr;
  return (unsigned char *)Host_malloc(size);
}

// Obtains a chunk big enough for a block of need bytes; its whole block,
// marked free but in no tree, or null. A growing heap asked for less than a
// standard chunk whose standard chunk is refused (the last few MiB under the
// host's cap or the limit) takes a smaller one: half a standard chunk, then
// halves of that while they hold the block, then just the block. Such a
// chunk is never a return candidate: it stays until the heap ends.
unsigned char *createBlock(Heap_Statics *st, size_t need) {
  size_t standard = need < HEAP_RETURN_CANDIDATE ? HEAP_STANDARD_CHUNK : need + Heap_Align;
  size_t size = standard;
  unsigned char *base = obtainChunk(st, &size);
  if (base == nullptr && st->growing && standard == HEAP_STANDARD_CHUNK) {
    st->hostRefused = 1;
    const size_t least = need + Heap_Align + Heap_Header + 8;
    for (size_t half = HEAP_STANDARD_CHUNK / 2; base == nullptr && half >= least && half >= 0x40000; half /= 2) {
      size = half;
      base = obtainChunk(st, &size);
    }
    if (base == nullptr) {
      size = least;
      base = obtainChunk(st, &size);
    }
  }
  if (base == nullptr) return nullptr;
  Heap_Chunk c = {base, size};
  if (size < Heap_Header + 8 + Heap_MinBlock || chunkBlockSize(c) < Heap_MinBlock) {
    Host_free(base);
    return nullptr;
  }
  if (st->growing) {
    if (!addChunk(st, c)) {
      Host_free(base);
      return nullptr;
    }
  } else {
    st->inlineChunk = c;
    st->chunks = &st->inlineChunk;
    st->chunkCount = 1;
    st->chunkCapacity = 1;
  }
  st->totalObtained += size;
  st->totalUsable += chunkBlockSize(c);
  unsigned char *b = chunkBlock(c);
  size_t blockSize = chunkBlockSize(c);
  poison(base, size);
  // The chunk's end word, then the block as one free block.
  setWord(b + blockSize, 0);
  setWord(b, 0);
  markFree(b, blockSize, InTree);
  return b;
}

// Index of the grown chunk whose whole block this is, or 0 (the initial
// chunk is entry 0 and never goes back before the heap is finalised).
size_t grownChunkIndex(Heap_Statics *st, const unsigned char *block, size_t size) {
  if (!st->growing || size < HEAP_RETURN_CANDIDATE) return 0;
  for (size_t i = 1; i < st->chunkCount; i++) {
    if (chunkBlock(st->chunks[i]) == block && chunkBlockSize(st->chunks[i]) == size) return i;
  }
  return 0;
}

// Gives chunk i back to the host and drops it from the table, halving the
// table when it is big and under half used.
void destroyChunk(Heap_Statics *st, size_t i) {
  Heap_Chunk c = st->chunks[i];
  memmove(&st->chunks[i], &st->chunks[i + 1], (st->chunkCount - i - 1) * sizeof(Heap_Chunk));
  st->chunkCount--;
  if (st->chunkCapacity > kTableStart && st->chunkCapacity > 2 * st->chunkCount) {
    size_t capacity = st->chunkCapacity / 2;
    size_t bytes = capacity * sizeof(Heap_Chunk);
    Heap_Chunk *table = (Heap_Chunk *)Host_malloc(&bytes);
    // Keeping the larger table is harmless when the smaller one cannot be had.
    if (table != nullptr) {
      memcpy(table, st->chunks, st->chunkCount * sizeof(Heap_Chunk));
      Host_free(st->chunks);
      st->chunks = table;
      st->chunkCapacity = capacity;
    }
  }
  st->totalObtained -= c.size;
  st->totalUsable -= chunkBlockSize(c);
  unpoison(c.base, c.size);
  Host_free(c.base);
  st->hostRefused = 0;
}

int initialise(Heap_Statics *st) {
  if (st->initialised) return 1;
  st->failState = Heap_FailNone;
  st->chunks = &st->inlineChunk;
  st->chunkCount = 0;
  st->chunkCapacity = 1;
  unsigned char *b = createBlock(st, Heap_InitialSize);
  if (b == nullptr) {
    recordFailure(st);
    return 0;
  }
  st->initialised = 1;
  st->base = b;
  st->initialSpan = chunkBlockSize(st->chunks[0]);
  if (st->rawZeroed && st->chunks[0].base == Heap_Plat_rawChunk()) {
    st->zeroFrom = (uintptr_t)b;
    st->zeroEnd = (uintptr_t)b + chunkBlockSize(st->chunks[0]);
  }
  treeInsert(st, (Heap_FreeBlock *)b);
  return 1;
}

inline Heap_Statics *ready(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr) return nullptr;
  return st->initialised || initialise(st) ? st : nullptr;
}

// Whether the block at b lies in the initial chunk, which never goes back
// before the heap ends.
inline bool inInitialChunk(const Heap_Statics *st, const unsigned char *b) {
  return (uintptr_t)b - (uintptr_t)st->base < st->initialSpan;
}

// A free block at b may wait in a bin unless a grown chunk could go back:
// a block of the initial chunk always may; one of a grown chunk only while
// the free space is below a grown chunk's block (then no grown chunk can be
// wholly free).
inline bool binsAllowedAt(const Heap_Statics *st, const unsigned char *b) {
  return inInitialChunk(st, b) || st->totalUsable - st->allocated < HEAP_RETURN_CANDIDATE;
}

// Puts the free block at f into its bin, noting a block of a grown chunk.
inline void binFree(Heap_Statics *st, Heap_FreeBlock *f, size_t bin) {
  if (!inInitialChunk(st, (const unsigned char *)f)) st->grownBinned = 1;
  binPush(st, f, bin);
}

/* ---- freeing ------------------------------------------------------------------------ */

// Poisons the records and last words of the free blocks lying end to end
// in [from, to), before they are joined into one.
void poisonJoined(unsigned char *from, unsigned char *to) {
#ifdef HEAP_ASAN
  while (from < to) {
    size_t size = sizeOf(from);
    poison(from, sizeof(Heap_FreeBlock));
    poison(from + size - 8, 8);
    from += size;
  }
#else
  (void)from;
  (void)to;
#endif
}

// Returns an allocated block (in no list) to the tree, joined with its free
// neighbours; a grown chunk that becomes wholly free goes back to the host.
// Blocks in bins are not joined when they are freed, so a free neighbour may
// have free neighbours of its own: the joining goes on until it meets
// allocated blocks on both sides. With mayBin, a joined block small enough
// goes to its bin instead, when bins are in use.
void release(Heap_Statics *st, unsigned char *block, size_t size, bool mayBin) {
  unsigned char *start = block;
  size_t total = size;
  bool joinedPrev = false;
  // The tree block the joined block starts with stays in the tree for now:
  // when the joined block sorts where it did, it keeps its place.
  Heap_FreeBlock *kept = nullptr;
  while (wordOf(start) & PrevFree) {
    uint64_t prevSize;
    memcpy(&prevSize, start - 8, sizeof prevSize);
    start -= prevSize;
    if (kept != nullptr) treeRemove(st, kept);
    kept = (Heap_FreeBlock *)start;
    total += prevSize;
    joinedPrev = true;
  }
  unsigned char *next = block + size;
  bool joinedNext = false;
  for (;;) {
    uint64_t nextWord = wordOf(block + (total - (size_t)(block - start)));
    if (!(nextWord & FreeBits)) break;
    unlink(st, block + (total - (size_t)(block - start)));
    total += (size_t)(nextWord & ~FlagBits);
    joinedNext = true;
  }
  size_t i = grownChunkIndex(st, start, total);
  if (i != 0) {
    if (kept != nullptr) treeRemove(st, kept);
    destroyChunk(st, i);
    return;
  }
  // A joined block's record and last word become the inside of the new
  // block; the rest of them is poisoned already.
  if (joinedPrev || joinedNext) {
    poisonJoined(start, block);
    poisonJoined(next, start + total);
  }
  poison(block, size);
  // The joined block keeps the PrevFree bit of its first block.
  unpoison(start, sizeof(Heap_FreeBlock));
  if (mayBin && kept == nullptr && total <= kBinMax && binsAllowedAt(st, start)) {
    Heap_FreeBlock *f = (Heap_FreeBlock *)start;
    f->word = total | InBin | (wordOf(start) & PrevFree);
    setWord(start + total, wordOf(start + total) & ~PrevFree);
    binFree(st, f, binOf(total));
    return;
  }
  markFree(start, total, InTree);
  if (kept != nullptr) {
    Heap_FreeBlock *next = nextOf(kept);
    if (next == nullptr || before(kept, next)) return;
    treeRemove(st, kept);
  }
  treeInsert(st, (Heap_FreeBlock *)start);
}

// Gives every block in the bins back to the tree, joining neighbours.
void flushBins(Heap_Statics *st) {
  while (st->binMap != 0) {
    size_t bin = (size_t)__builtin_ctzll(st->binMap);
    Heap_FreeBlock *b = binPop(st, bin);
    size_t size = binSize(bin);
    // In no list now: released as an allocated block would be.
    b->word = size | (b->word & PrevFree);
    release(st, (unsigned char *)b, size, false);
  }
  st->grownBinned = 0;
}

// Frees an allocated block of size bytes (already taken off the allocated
// count): into its bin when small, else to the tree. While a grown chunk
// could go back, a block of one first gives back the bins holding blocks of
// grown chunks, so that a chunk wholly free joins whole.
void freeBlock(Heap_Statics *st, unsigned char *block, size_t size) {
  bool allowed = binsAllowedAt(st, block);
  if (size <= kBinMax) {
    if (allowed) {
      // Only the block's own first bytes change: to its neighbours it
      // still looks allocated.
      uint64_t prevBit = wordOf(block) & PrevFree;
      unpoison(block, sizeof(Heap_FreeBlock));
      Heap_FreeBlock *f = (Heap_FreeBlock *)block;
      f->word = size | InBin | prevBit;
      binFree(st, f, binOf(size));
      poison(block + sizeof(Heap_FreeBlock), size - sizeof(Heap_FreeBlock));
      return;
    }
  }
  if (!allowed && st->grownBinned) flushBins(st);
  release(st, block, size, false);
}

/* ---- allocation -------------------------------------------------------------------- */

// Takes a free block out of its list and marks it allocated.
inline void takeOut(Heap_Statics *st, unsigned char *b, size_t size) {
  unlink(st, b);
  unpoison(b, sizeof(Heap_FreeBlock));
  markAllocated(b, size);
}

// Takes need bytes off the front of the tree block b, marked allocated, when
// the rest (big enough to split off) sorts where b did: the rest takes b's
// place in the tree, with no walk from the root. False, nothing done,
// otherwise.
bool carveInPlace(Heap_Statics *st, unsigned char *block, size_t need) {
  Heap_FreeBlock *b = (Heap_FreeBlock *)block;
  if (!(b->word & InTree)) return false;
  size_t size = nodeSize(b);
  if (size - need < Heap_SplitMin) return false;
  Heap_FreeBlock *rest = (Heap_FreeBlock *)(block + need);
  size_t restSize = size - need;
  Heap_FreeBlock *prev = prevOf(b);
  if (prev != nullptr && !(nodeSize(prev) < restSize || (nodeSize(prev) == restSize && prev < rest)))
    return false;
  unpoison(rest, sizeof(Heap_FreeBlock));
  rest->word = restSize | InTree;
  rest->parent = b->parent;
  rest->left = b->left;
  rest->right = b->right;
  if (rest->left != nullptr) rest->left->parent = rest;
  if (rest->right != nullptr) rest->right->parent = rest;
  replaceChild(st, rest->parent, b, rest);
  uint64_t last = restSize;
  memcpy(block + size - 8, &last, sizeof last);
  b->word = need | (b->word & PrevFree);
  return true;
}

// A free block of at least need bytes, taken out and marked allocated:
// the smallest of the bins and the tree; failing that, the bins go back to
// the tree and, when allowed, the heap grows. Null (failure recorded) when
// nothing can be had.
unsigned char *findBlock(Heap_Statics *st, size_t need) {
  size_t bin = binAtLeast(st, need);
  unsigned char *b = nullptr;
  if (bin < kBinCount && binSize(bin) == need) {
    b = (unsigned char *)st->bins[bin];
  } else {
    Heap_FreeBlock *t = treeBestFit(st, need);
    if (bin < kBinCount && (t == nullptr || nodeSize(t) > binSize(bin)))
      b = (unsigned char *)st->bins[bin];
    else
      b = (unsigned char *)t;
    if (b == nullptr && st->binMap != 0) {
      flushBins(st);
      b = (unsigned char *)treeBestFit(st, need);
    }
    if (b == nullptr && st->growing) {
      unsigned char *fresh = createBlock(st, need);
      if (fresh != nullptr) {
        treeInsert(st, (Heap_FreeBlock *)fresh);
        b = (unsigned char *)treeBestFit(st, need);
      }
    }
    if (b == nullptr) {
      recordFailure(st);
      return nullptr;
    }
  }
  if (!carveInPlace(st, b, need)) takeOut(st, b, sizeOf(b));
  return b;
}

// Cuts need bytes off the front of the allocated block b; the rest, if big
// enough, is freed.
void split(Heap_Statics *st, unsigned char *b, size_t need) {
  size_t size = sizeOf(b);
  if (size - need < Heap_SplitMin) return;
  setWord(b, need | (wordOf(b) & PrevFree));
  unsigned char *rest = b + need;
  setWord(rest, size - need);
  release(st, rest, size - need, true);
}

void noteAllocated(Heap_Statics *st, unsigned char *block, size_t size) {
  st->allocated += size;
  if (st->allocated > st->peakAllocated) st->peakAllocated = st->allocated;
  uintptr_t end = (uintptr_t)(block + size);
  if (end > st->highWater) st->highWater = end;
  if ((uintptr_t)block < st->zeroEnd && (uintptr_t)block >= (uintptr_t)st->base && end > st->zeroFrom)
    st->zeroFrom = end;
}

// Zeroes the n bytes at p, a block just taken, but for those known zero
// already: at or past zeroFrom (as it stood before the block was taken)
// in the initial chunk, but for the free-block record there and the
// chunk's last word.
void clearTaken(Heap_Statics *st, unsigned char *p, size_t n, uintptr_t zeroFrom) {
  uintptr_t u = (uintptr_t)p, e = u + n;
  if (u < (uintptr_t)st->base || e > st->zeroEnd) {
    memset(p, 0, n);
    return;
  }
  uintptr_t dirty = zeroFrom + sizeof(Heap_FreeBlock);
  if (dirty > u) memset(p, 0, (dirty < e ? dirty : e) - u);
  uintptr_t last = st->zeroEnd - 8;
  if (e > last) {
    uintptr_t from = u > last ? u : last;
    memset((void *)from, 0, e - from);
  }
}

// The end of the heap: the initial chunk's block followed by the blocks of
// the grown chunks, as if they lay end to end.
uintptr_t heapEnd(Heap_Statics *st) { return (uintptr_t)st->base + st->totalUsable; }

// The start of the free block that ends at the heap's end, if there is one
// (the bins given back first), else the end.
uintptr_t currentTop(Heap_Statics *st) {
  flushBins(st);
  uintptr_t end = heapEnd(st);
  for (size_t i = 0; i < st->chunkCount; i++) {
    const Heap_Chunk &c = st->chunks[i];
    unsigned char *tail = chunkBlock(c) + chunkBlockSize(c);
    if ((uintptr_t)tail != end || !(wordOf(tail) & PrevFree)) continue;
    uint64_t size;
    unpoison(tail - 8, 8);
    memcpy(&size, tail - 8, sizeof size);
    return (uintptr_t)(tail - size);
  }
  return end;
}

} // namespace

/* ---- binding ------------------------------------------------------------------------ */

size_t Heap_Statics_sizeOf(void) { return sizeof(Heap_Statics); }

void Heap_Statics_setPrintf(Heap_Statics *statics, Heap_PrintfFn fn) {
  if (statics != nullptr) statics->printFn = fn;
}

void Heap_Statics_setRawSize(Heap_Statics *statics, size_t rawSize) {
  if (statics != nullptr) statics->rawSize = rawSize;
}

void Heap_Statics_setRawZeroed(Heap_Statics *statics, int zeroed) {
  if (statics != nullptr) statics->rawZeroed = zeroed != 0;
}

/* ---- allocation ------------------------------------------------------------------------ */

namespace {

// Heap_malloc on a ready heap.
void *allocate(Heap_Statics *st, size_t size) {
  size_t need = needFor(size);
  if (need == 0) {
    recordFailure(st);
    return nullptr;
  }
  // A block of the exact size in its bin: the common case.
  if (need <= kBinMax && st->bins[binOf(need)] != nullptr) {
    Heap_FreeBlock *f = binPop(st, binOf(need));
    f->word = need | (f->word & PrevFree);
    unsigned char *b = (unsigned char *)f;
    noteAllocated(st, b, need);
    st->allocatedBlocks++;
    settleAllocated(b, need, size);
    return userOf(b);
  }
  unsigned char *b = findBlock(st, need);
  if (b == nullptr) return nullptr;
  split(st, b, need);
  size_t got = sizeOf(b);
  noteAllocated(st, b, got);
  st->allocatedBlocks++;
  settleAllocated(b, got, size);
  return userOf(b);
}

} // namespace

void *Heap_malloc(size_t size) {
  Heap_Statics *st = ready();
  if (st == nullptr || size == 0) return nullptr;
  return allocate(st, size);
}

void *Heap_calloc(size_t count, size_t size) {
  if (count == 0 || size == 0) return nullptr;
  Heap_Statics *st = ready();
  if (st == nullptr) return nullptr;
  size_t bytes;
  if (__builtin_mul_overflow(count, size, &bytes) || bytes > kMaxBlock) {
    recordFailure(st);
    return nullptr;
  }
  uintptr_t zeroFrom = st->zeroFrom;
  void *p = allocate(st, bytes);
  if (p != nullptr) clearTaken(st, (unsigned char *)p, bytes, zeroFrom);
  return p;
}

void *Heap_realloc(void *pointer, size_t size) {
  if (pointer == nullptr) return Heap_malloc(size);
  Heap_Statics *st = ready();
  if (st == nullptr) return nullptr;
  unsigned char *old = blockOf(pointer);
  size_t oldSize = sizeOf(old);
  st->allocated -= oldSize;
  if (size == 0) {
    st->allocatedBlocks--;
    freeBlock(st, old, oldSize);
    return nullptr;
  }
  size_t need = needFor(size);
  if (need == 0) {
    st->allocated += oldSize;
    recordFailure(st);
    return nullptr;
  }

  // The free blocks right before and right after, tree or bin alike.
  unsigned char *prev = nullptr;
  size_t prevSize = 0;
  if (wordOf(old) & PrevFree) {
    uint64_t s;
    memcpy(&s, old - 8, sizeof s);
    prevSize = (size_t)s;
    prev = old - prevSize;
  }
  unsigned char *next = old + oldSize;
  uint64_t nextWord = wordOf(next);
  size_t nextSize = (nextWord & FreeBits) ? (size_t)(nextWord & ~FlagBits) : 0;
  size_t available = oldSize + prevSize + nextSize;
  if (available >= need) {
    if (prev != nullptr) unlink(st, prev);
    if (nextSize != 0) unlink(st, next);
    unsigned char *b = prev != nullptr ? prev : old;
    unpoison(b, available);
    size_t keep = (oldSize < need ? oldSize : need) - Heap_Header;
    memmove(b + Heap_Header, old + Heap_Header, keep);
    markAllocated(b, available);
    split(st, b, need);
    size_t got = sizeOf(b);
    noteAllocated(st, b, got);
    settleAllocated(b, got, size);
    return userOf(b);
  }

  unsigned char *b = findBlock(st, need);
  if (b == nullptr) {
    st->allocated += oldSize;
    return nullptr;
  }
  unpoison(b + Heap_Header, sizeOf(b) - Heap_Header);
  unpoison(old + Heap_Header, oldSize - Heap_Header);
  memcpy(b + Heap_Header, old + Heap_Header, oldSize - Heap_Header);
  freeBlock(st, old, oldSize);
  split(st, b, need);
  size_t got = sizeOf(b);
  noteAllocated(st, b, got);
  settleAllocated(b, got, size);
  return userOf(b);
}

void Heap_free(void *pointer) {
  if (pointer == nullptr) return;
  Heap_Statics *st = ready();
  if (st == nullptr) return;
  unsigned char *b = blockOf(pointer);
#ifdef HEAP_ASAN
  // A block freed twice breaks the free lists long before anything reads
  // them: stop at the second free instead.
  if (wordOf(b) & FreeBits) __builtin_trap();
#endif
  size_t size = sizeOf(b);
  st->allocated -= size;
  st->allocatedBlocks--;
  freeBlock(st, b, size);
}

size_t Heap_getBlockSize(const void *pointer) {
  return pointer != nullptr ? sizeOf(blockOf(pointer)) : 0;
}

size_t Heap_blockSizeFor(size_t size) { return needFor(size); }

int Heap_getFreeSpace(int kind) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr) return -1;
  long inHand = (long)st->totalUsable - (long)st->allocated;
  if (!st->growing) return (int)inHand;
  int hostBytes = 0;
  unsigned host = Host_freeSpace(kind == 0x10000 ? 0x10000 : 0x10001, &hostBytes) == 1
                      ? (unsigned)hostBytes
                      : 0xFFFFFFFFu;
  unsigned room = 0xFFFFFFFFu;
  if (st->limit != 0)
    room = st->limit > st->totalObtained ? (unsigned)(st->limit - st->totalObtained) : 0;
  unsigned m = host < room ? host : room;
  if (m == 0xFFFFFFFFu) return -1;
  long bytes = inHand + (long)m;
  return bytes > INT_MAX ? INT_MAX : (int)bytes;
}

int Heap_isShort(size_t bytes) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr) return 0;
  long inHand = (long)st->totalUsable - (long)st->allocated;
  if (st->growing && !st->hostRefused) return 0;
  return inHand < (long)bytes;
}

/* ---- set-up and tear-down ----------------------------------------------------------------- */

void Heap_coldInitialise(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr) return;
  size_t rawSize = st->rawSize;
  int rawZeroed = st->rawZeroed;
  memset((void *)st, 0, sizeof *st);
  st->rawSize = rawSize;
  st->rawZeroed = rawZeroed;
  Heap_Plat_initialiseStatics(st);
}

void Heap_useExpandingHeap(int flag) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st != nullptr) st->growing = flag != 0;
}

int Heap_isExpandingHeap(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->growing : 0;
}

void Heap_setLimit(size_t bytes) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st != nullptr) st->limit = bytes;
}

void Heap_setPrintf(Heap_PrintfFn fn) { Heap_Statics_setPrintf(Heap_Plat_getHeapStatics(), fn); }

void Heap_finalise(void) {
  // An untouched heap still holds the raw block: taking the initial chunk
  // first makes the one path below return it.
  Heap_Statics *st = ready();
  if (st == nullptr) return;
  Heap_Plat_finaliseStatics();
  unsigned char *initial = st->chunks[0].base;
  unpoison(initial, st->chunks[0].size);
  for (size_t i = 1; i < st->chunkCount; i++) {
    unpoison(st->chunks[i].base, st->chunks[i].size);
    Host_free(st->chunks[i].base);
  }
  if (st->chunks != &st->inlineChunk) Host_free(st->chunks);
  // The initial chunk takes the raw block, the statics with it, back to the
  // host: nothing of st may be read after this.
  Host_free(initial);
}

size_t Heap_getRawSize(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->rawSize : 0;
}

void *Heap_getBase(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->base : nullptr;
}

/* ---- failure state ------------------------------------------------------------------------------ */

int Heap_getFailState(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->failState : Heap_FailNone;
}

void Heap_setFailState(int state) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st != nullptr) st->failState = state;
}

int Heap_hasAllocFailed(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr || st->failState != Heap_FailRecorded) return 0;
  st->failState = Heap_FailReported;
  return 1;
}

/* ---- statistics ------------------------------------------------------------------------------------ */

size_t Heap_getAllocCount(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->allocated : 0;
}

size_t Heap_getAllocBlockCount(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->allocatedBlocks : 0;
}

size_t Heap_getPeakAlloc(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->peakAllocated : 0;
}

void Heap_resetPeakAlloc(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st != nullptr) st->peakAllocated = st->allocated;
}

long Heap_getPeakUsage(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr || st->base == nullptr) return 0;
  return (long)(st->highWater - (uintptr_t)st->base);
}

void Heap_resetPeakUsage(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st != nullptr && st->base != nullptr) st->highWater = currentTop(st);
}

long Heap_getCurrentUsage(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr || st->base == nullptr) return 0;
  return (long)(currentTop(st) - (uintptr_t)st->base);
}

size_t Heap_getTotalObtained(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  return st != nullptr ? st->totalObtained : 0;
}

void Heap_getStats(Heap_Stats *stats) {
  if (stats == nullptr) return;
  memset(stats, 0, sizeof *stats);
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr || !st->initialised) return;
  flushBins(st);
  // Every chunk's blocks, walked through their size words; a size word that
  // cannot be right ends the chunk's walk.
  for (size_t i = 0; i < st->chunkCount; i++) {
    const unsigned char *at = chunkBlock(st->chunks[i]);
    const unsigned char *end = at + chunkBlockSize(st->chunks[i]);
    while (at < end) {
      uint64_t word = wordOf(at);
      size_t size = (size_t)(word & ~FlagBits);
      if (size == 0 || size % Heap_Align != 0 || size > (size_t)(end - at)) break;
      if (word & FreeBits) {
        stats->blocksFree++;
        stats->totalFree += (uint32_t)size;
        if (size > stats->biggestFree) stats->biggestFree = (uint32_t)size;
      } else {
        stats->blocksAllocated++;
        stats->totalAllocated += (uint32_t)size;
      }
      at += size;
    }
  }
}

int Heap_getFreeInfo(int *medianSize) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  int count = 0;
  if (st != nullptr) {
    flushBins(st);
    for (Heap_FreeBlock *f = firstOf(st->root); f != nullptr; f = nextOf(f)) count++;
  }
  if (medianSize != nullptr) {
    *medianSize = 0;
    int i = 0;
    if (count > 0) {
      for (Heap_FreeBlock *f = firstOf(st->root); f != nullptr; f = nextOf(f), i++) {
        if (i == (count - 1) / 2) {
          *medianSize = (int)nodeSize(f);
          break;
        }
      }
    }
  }
  return count;
}

void Heap_dumpSummary(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr || st->printFn == nullptr) return;
  Heap_Stats s;
  Heap_getStats(&s);
  const char *plain[] = {"\n", "Heap Summary\n", "============\n"};
  for (const char *line : plain) {
    if (st->printFn == nullptr) return;
    st->printFn("%s", line);
  }
  struct {
    const char *format;
    unsigned value;
  } rows[] = {
      {"Heap size        = %8d [0x%08x]\n", (unsigned)st->rawSize},
      {"Biggest free     = %8d [0x%08x]\n", s.biggestFree},
      {"Total free       = %8d [0x%08x]\n", s.totalFree},
      {"Blocks free      = %8d [0x%08x]\n", s.blocksFree},
      {"Total allocated  = %8d [0x%08x]\n", s.totalAllocated},
      {"Blocks allocated = %8d [0x%08x]\n", s.blocksAllocated},
  };
  for (const auto &row : rows) {
    if (st->printFn == nullptr) return;
    st->printFn(row.format, (int)row.value, row.value);
  }
}
