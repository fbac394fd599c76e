// The engine heap: best fit over two splay trees of free blocks (heap.h).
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

// Link slots of a free block in each tree.
enum { Parent = 0, Left = 1, Right = 2 };
// The two trees: by (size, address) and by address.
enum { BySize = 0, ByAddress = 1 };

struct FreeBlock {
  uint64_t size;
  FreeBlock *link[2][3];
};

static_assert(sizeof(FreeBlock) <= Heap_MinBlock, "a free block must fit the smallest block");

struct Chunk {
  unsigned char *base; // as received from the host, 16-byte aligned
  size_t size;         // as received
};

// Capacity of the chunk table once it lives in host memory.
constexpr size_t kTableStart = 64;
// Largest block size the heap deals in.
constexpr size_t kMaxBlock = 0xFFFFFFF0u;

} // namespace

struct Heap_Statics {
  size_t rawSize;
  FreeBlock *root[2];
  unsigned char *base; // first block of the initial chunk
  int initialised;
  int failState;
  Chunk *chunks;
  size_t chunkCount;
  size_t chunkCapacity;
  Chunk inlineChunk;
  int growing;
  size_t totalObtained;
  size_t totalUsable; // the chunks' blocks: total obtained less each chunk's lead and tail
  size_t limit;
  size_t allocated;
  size_t peakAllocated;
  uintptr_t highWater;
  Heap_PrintfFn printFn;
};

namespace {

/* ---- address-sanitizer marks --------------------------------------------------- */

// In sanitizer builds the heap marks for AddressSanitizer what callers may
// touch: only the bytes asked for of each allocated block. Headers, rounding
// and free space are poisoned (a free block's own record, its first 56
// bytes, stays readable for the heap), so that overruns and most uses after
// free in engine code are caught as they would be with the C library's
// allocator. In other builds these do nothing.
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

inline size_t sizeOf(const unsigned char *block) {
  bool hidden = poisoned(block);
  if (hidden) unpoison(block, Heap_Header);
  uint64_t s;
  memcpy(&s, block, sizeof s);
  if (hidden) poison(block, Heap_Header);
  return (size_t)s;
}

inline void setSize(unsigned char *block, size_t size) {
  bool hidden = poisoned(block);
  if (hidden) unpoison(block, Heap_Header);
  uint64_t s = size;
  memcpy(block, &s, sizeof s);
  if (hidden) poison(block, Heap_Header);
}

inline unsigned char *blockOf(const void *pointer) { return (unsigned char *)pointer - Heap_Header; }
inline void *userOf(unsigned char *block) { return block + Heap_Header; }

// The one block a chunk holds when wholly free.
inline unsigned char *chunkBlock(const Chunk &c) { return c.base + Heap_Header; }
inline size_t chunkBlockSize(const Chunk &c) {
  return (c.size - Heap_Header) & ~(size_t)(Heap_Align - 1);
}

// Makes room for a free block's record at x.
inline FreeBlock *openRecord(void *x) {
  unpoison(x, sizeof(FreeBlock));
  return (FreeBlock *)x;
}

// A free block: its record readable, the rest poisoned.
inline void settleFree(FreeBlock *f) {
  unpoison(f, sizeof(FreeBlock));
  poison((unsigned char *)f + sizeof(FreeBlock), f->size - sizeof(FreeBlock));
}

// An allocated block: only the request's bytes readable.
inline void settleAllocated(unsigned char *b, size_t request) {
  poison(b, sizeOf(b));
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

/* ---- splay trees ---------------------------------------------------------------- */

inline FreeBlock *&P(FreeBlock *n, int t) { return n->link[t][Parent]; }
inline FreeBlock *&L(FreeBlock *n, int t) { return n->link[t][Left]; }
inline FreeBlock *&R(FreeBlock *n, int t) { return n->link[t][Right]; }

inline bool before(int t, const FreeBlock *a, const FreeBlock *b) {
  if (t == BySize && a->size != b->size) return a->size < b->size;
  return a < b;
}

// Points whatever pointed at old (its parent's child slot, or the root) at n.
void replaceChild(Heap_Statics *st, int t, FreeBlock *parent, FreeBlock *old, FreeBlock *n) {
  if (parent == nullptr)
    st->root[t] = n;
  else if (L(parent, t) == old)
    L(parent, t) = n;
  else
    R(parent, t) = n;
}

// Moves x up over its parent.
void rotate(Heap_Statics *st, int t, FreeBlock *x) {
  FreeBlock *p = P(x, t);
  FreeBlock *g = P(p, t);
  if (L(p, t) == x) {
    L(p, t) = R(x, t);
    if (R(x, t) != nullptr) P(R(x, t), t) = p;
    R(x, t) = p;
  } else {
    R(p, t) = L(x, t);
    if (L(x, t) != nullptr) P(L(x, t), t) = p;
    L(x, t) = p;
  }
  P(p, t) = x;
  P(x, t) = g;
  replaceChild(st, t, g, p, x);
}

void splay(Heap_Statics *st, int t, FreeBlock *x) {
  while (P(x, t) != nullptr) {
    FreeBlock *p = P(x, t);
    FreeBlock *g = P(p, t);
    if (g == nullptr) {
      rotate(st, t, x); // zig
    } else if ((L(g, t) == p) == (L(p, t) == x)) {
      rotate(st, t, p); // zig-zig
      rotate(st, t, x);
    } else {
      rotate(st, t, x); // zig-zag
      rotate(st, t, x);
    }
  }
}

void insert(Heap_Statics *st, int t, FreeBlock *x) {
  L(x, t) = R(x, t) = nullptr;
  FreeBlock *parent = nullptr;
  FreeBlock *n = st->root[t];
  while (n != nullptr) {
    parent = n;
    n = before(t, x, n) ? L(n, t) : R(n, t);
  }
  P(x, t) = parent;
  if (parent == nullptr)
    st->root[t] = x;
  else if (before(t, x, parent))
    L(parent, t) = x;
  else
    R(parent, t) = x;
  splay(st, t, x);
}

void remove(Heap_Statics *st, int t, FreeBlock *x) {
  FreeBlock *parent = P(x, t);
  FreeBlock *replacement;
  if (L(x, t) != nullptr && R(x, t) != nullptr) {
    // The greatest node of the left subtree takes x's place.
    FreeBlock *m = L(x, t);
    while (R(m, t) != nullptr) m = R(m, t);
    if (m != L(x, t)) {
      FreeBlock *mp = P(m, t);
      R(mp, t) = L(m, t);
      if (L(m, t) != nullptr) P(L(m, t), t) = mp;
      L(m, t) = L(x, t);
      P(L(m, t), t) = m;
    }
    R(m, t) = R(x, t);
    P(R(m, t), t) = m;
    P(m, t) = parent;
    replaceChild(st, t, parent, x, m);
    replacement = m;
  } else {
    replacement = L(x, t) != nullptr ? L(x, t) : R(x, t);
    if (replacement != nullptr) P(replacement, t) = parent;
    replaceChild(st, t, parent, x, replacement);
  }
  // Keep the neighbourhood of the change near the root.
  if (replacement != nullptr)
    splay(st, t, replacement);
  else if (parent != nullptr)
    splay(st, t, parent);
}

// n takes old's place in tree t (same parent and children). Only valid when
// n sorts exactly where old did.
void replaceInPlace(Heap_Statics *st, int t, FreeBlock *old, FreeBlock *n) {
  P(n, t) = P(old, t);
  L(n, t) = L(old, t);
  R(n, t) = R(old, t);
  if (L(n, t) != nullptr) P(L(n, t), t) = n;
  if (R(n, t) != nullptr) P(R(n, t), t) = n;
  replaceChild(st, t, P(n, t), old, n);
}

FreeBlock *firstOf(FreeBlock *n, int t) {
  if (n == nullptr) return nullptr;
  while (L(n, t) != nullptr) n = L(n, t);
  return n;
}

FreeBlock *nextOf(FreeBlock *n, int t) {
  if (R(n, t) != nullptr) return firstOf(R(n, t), t);
  FreeBlock *p = P(n, t);
  while (p != nullptr && R(p, t) == n) {
    n = p;
    p = P(p, t);
  }
  return p;
}

// The first free block at or above address a.
FreeBlock *lowerBound(Heap_Statics *st, const unsigned char *a) {
  FreeBlock *n = st->root[ByAddress];
  FreeBlock *found = nullptr;
  while (n != nullptr) {
    if ((const unsigned char *)n >= a) {
      found = n;
      n = L(n, ByAddress);
    } else {
      n = R(n, ByAddress);
    }
  }
  return found;
}

void insertBoth(Heap_Statics *st, FreeBlock *b) {
  insert(st, ByAddress, b);
  insert(st, BySize, b);
}

void removeBoth(Heap_Statics *st, FreeBlock *b) {
  remove(st, BySize, b);
  remove(st, ByAddress, b);
}

// The free blocks that end right at block's start and start right at its end.
void neighbours(Heap_Statics *st, unsigned char *block, size_t size, FreeBlock **prev, FreeBlock **next) {
  FreeBlock *p = nullptr;
  FreeBlock *q = nullptr;
  FreeBlock *n = st->root[ByAddress];
  while (n != nullptr) {
    if ((unsigned char *)n < block) {
      p = n;
      n = R(n, ByAddress);
    } else {
      q = n;
      n = L(n, ByAddress);
    }
  }
  *prev = (p != nullptr && (unsigned char *)p + p->size == block) ? p : nullptr;
  *next = (q != nullptr && (unsigned char *)q == block + size) ? q : nullptr;
}

// Smallest free block of at least need bytes; an exact fit ends the search.
FreeBlock *bestFit(Heap_Statics *st, size_t need) {
  FreeBlock *best = nullptr;
  FreeBlock *n = st->root[BySize];
  while (n != nullptr) {
    if (n->size == need) return n;
    if (n->size > need) {
      best = n;
      n = L(n, BySize);
    } else {
      n = R(n, BySize);
    }
  }
  return best;
}

/* ---- chunks ---------------------------------------------------------------------- */

// Appends a chunk to the table, moving the table to host memory (64 entries,
// doubling) when it is full. 0 when the table cannot grow.
int addChunk(Heap_Statics *st, Chunk c) {
  if (st->chunkCount == st->chunkCapacity) {
    size_t capacity = st->chunks == &st->inlineChunk ? kTableStart : st->chunkCapacity * 2;
    size_t bytes = capacity * sizeof(Chunk);
    Chunk *table = (Chunk *)Host_malloc(&bytes);
    if (table == nullptr) return 0;
    memcpy(table, st->chunks, st->chunkCount * sizeof(Chunk));
    if (st->chunks != &st->inlineChunk) Host_free(st->chunks);
    st->chunks = table;
    st->chunkCapacity = capacity;
  }
  st->chunks[st->chunkCount++] = c;
  return 1;
}

// Obtains a chunk big enough for a block of need bytes; its whole block,
// links cleared and in no tree, or null.
FreeBlock *createBlock(Heap_Statics *st, size_t need) {
  size_t size = need < HEAP_RETURN_CANDIDATE ? HEAP_STANDARD_CHUNK : need + Heap_Align;
  if (!Heap_Plat_checkFree(size)) return nullptr;
  if (st->limit != 0 && st->totalObtained + size > st->limit) return nullptr;
  unsigned char *base = (unsigned char *)Host_malloc(&size);
  if (base == nullptr) return nullptr;
  Chunk c = {base, size};
  if (chunkBlockSize(c) < Heap_MinBlock) {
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
  FreeBlock *b = openRecord(chunkBlock(c));
  memset((void *)b, 0, sizeof *b);
  b->size = chunkBlockSize(c);
  settleFree(b);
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
  Chunk c = st->chunks[i];
  memmove(&st->chunks[i], &st->chunks[i + 1], (st->chunkCount - i - 1) * sizeof(Chunk));
  st->chunkCount--;
  if (st->chunkCapacity > kTableStart && st->chunkCapacity > 2 * st->chunkCount) {
    size_t capacity = st->chunkCapacity / 2;
    size_t bytes = capacity * sizeof(Chunk);
    Chunk *table = (Chunk *)Host_malloc(&bytes);
    // Keeping the larger table is harmless when the smaller one cannot be had.
    if (table != nullptr) {
      memcpy(table, st->chunks, st->chunkCount * sizeof(Chunk));
      Host_free(st->chunks);
      st->chunks = table;
      st->chunkCapacity = capacity;
    }
  }
  st->totalObtained -= c.size;
  st->totalUsable -= chunkBlockSize(c);
  unpoison(c.base, c.size);
  Host_free(c.base);
}

int initialise(Heap_Statics *st) {
  if (st->initialised) return 1;
  st->failState = Heap_FailNone;
  st->chunks = &st->inlineChunk;
  st->chunkCount = 0;
  st->chunkCapacity = 1;
  FreeBlock *b = createBlock(st, Heap_InitialSize);
  if (b == nullptr) {
    recordFailure(st);
    return 0;
  }
  st->initialised = 1;
  st->base = (unsigned char *)b;
  insertBoth(st, b);
  return 1;
}

Heap_Statics *ready(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr) return nullptr;
  return initialise(st) ? st : nullptr;
}

/* ---- allocation -------------------------------------------------------------------- */

// A free block of at least need bytes, growing the heap when allowed; still
// in both trees. Null (failure recorded) when nothing can be had.
FreeBlock *findBlock(Heap_Statics *st, size_t need) {
  FreeBlock *b = bestFit(st, need);
  if (b == nullptr && st->growing) {
    FreeBlock *fresh = createBlock(st, need);
    if (fresh != nullptr) {
      insertBoth(st, fresh);
      b = bestFit(st, need);
    }
  }
  if (b == nullptr) recordFailure(st);
  return b;
}

// Cuts need bytes off the front of b, which is in neither tree; the rest, if
// big enough, goes into both trees.
void split(Heap_Statics *st, unsigned char *b, size_t need) {
  size_t size = sizeOf(b);
  if (size - need < Heap_SplitMin) return;
  FreeBlock *rest = openRecord(b + need);
  rest->size = size - need;
  insertBoth(st, rest);
  settleFree(rest);
  setSize(b, need);
}

// Takes b out of the trees for a block of need bytes: whole when the rest
// would be too small, otherwise the rest takes b's place in the address tree.
void take(Heap_Statics *st, FreeBlock *b, size_t need) {
  if (b->size - need < Heap_SplitMin) {
    removeBoth(st, b);
    return;
  }
  FreeBlock *rest = openRecord((unsigned char *)b + need);
  rest->size = b->size - need;
  remove(st, BySize, b);
  replaceInPlace(st, ByAddress, b, rest);
  insert(st, BySize, rest);
  b->size = need;
}

void noteAllocated(Heap_Statics *st, unsigned char *block) {
  size_t size = sizeOf(block);
  st->allocated += size;
  if (st->allocated > st->peakAllocated) st->peakAllocated = st->allocated;
  uintptr_t end = (uintptr_t)(block + size);
  if (end > st->highWater) st->highWater = end;
}

// Returns a block to the free trees, joining it with its free neighbours;
// a grown chunk that becomes wholly free goes back to the host.
void release(Heap_Statics *st, unsigned char *block, size_t size) {
  size_t i = grownChunkIndex(st, block, size);
  if (i != 0) {
    destroyChunk(st, i);
    return;
  }
  FreeBlock *prev;
  FreeBlock *next;
  neighbours(st, block, size, &prev, &next);
  if (prev != nullptr) {
    remove(st, BySize, prev);
    prev->size += size;
    if (next != nullptr) {
      removeBoth(st, next);
      prev->size += next->size;
    }
    i = grownChunkIndex(st, (unsigned char *)prev, prev->size);
    if (i != 0) {
      remove(st, ByAddress, prev);
      destroyChunk(st, i);
    } else {
      insert(st, BySize, prev);
      // The neighbours' interiors are poisoned already: only the freed
      // block and the record of a joined next block change. (Poisoning the
      // whole joined block would cost its size on every free.)
      poison(block, size);
      if (next != nullptr) poison(next, sizeof(FreeBlock));
    }
    return;
  }
  size_t freed = size;
  FreeBlock *b = openRecord(block);
  if (next != nullptr) {
    removeBoth(st, next);
    size += next->size;
  }
  b->size = size;
  i = grownChunkIndex(st, block, size);
  if (i != 0) {
    destroyChunk(st, i);
  } else {
    insertBoth(st, b);
    poison(block + sizeof(FreeBlock), freed - sizeof(FreeBlock));
    if (next != nullptr) poison(next, sizeof(FreeBlock));
  }
}

// The end of the heap: the initial chunk's block followed by the blocks of
// the grown chunks, as if they lay end to end.
uintptr_t heapEnd(Heap_Statics *st) { return (uintptr_t)st->base + st->totalUsable; }

uintptr_t currentTop(Heap_Statics *st) {
  uintptr_t end = heapEnd(st);
  FreeBlock *n = st->root[ByAddress];
  if (n == nullptr) return end;
  while (R(n, ByAddress) != nullptr) n = R(n, ByAddress);
  if ((uintptr_t)n + n->size == end) return (uintptr_t)n;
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

/* ---- allocation ------------------------------------------------------------------------ */

void *Heap_malloc(size_t size) {
  Heap_Statics *st = ready();
  if (st == nullptr || size == 0) return nullptr;
  size_t need = needFor(size);
  if (need == 0) {
    recordFailure(st);
    return nullptr;
  }
  FreeBlock *b = findBlock(st, need);
  if (b == nullptr) return nullptr;
  take(st, b, need);
  noteAllocated(st, (unsigned char *)b);
  settleAllocated((unsigned char *)b, size);
  return userOf((unsigned char *)b);
}

void *Heap_calloc(size_t count, size_t size) {
  if (count == 0 || size == 0) return nullptr;
  if (count > kMaxBlock / size) {
    Heap_Statics *st = ready();
    if (st != nullptr) recordFailure(st);
    return nullptr;
  }
  void *p = Heap_malloc(count * size);
  if (p != nullptr) memset(p, 0, count * size);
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
    release(st, old, oldSize);
    return nullptr;
  }
  size_t need = needFor(size);
  if (need == 0) {
    st->allocated += oldSize;
    recordFailure(st);
    return nullptr;
  }

  FreeBlock *prev;
  FreeBlock *next;
  neighbours(st, old, oldSize, &prev, &next);
  size_t available = oldSize + (prev != nullptr ? prev->size : 0) + (next != nullptr ? next->size : 0);
  if (available >= need) {
    if (prev != nullptr) removeBoth(st, prev);
    if (next != nullptr) removeBoth(st, next);
    unsigned char *b = prev != nullptr ? (unsigned char *)prev : old;
    unpoison(b, available);
    size_t keep = (oldSize < need ? oldSize : need) - Heap_Header;
    memmove(b + Heap_Header, old + Heap_Header, keep);
    setSize(b, available);
    split(st, b, need);
    noteAllocated(st, b);
    settleAllocated(b, size);
    return userOf(b);
  }

  FreeBlock *fresh = findBlock(st, need);
  if (fresh == nullptr) {
    st->allocated += oldSize;
    return nullptr;
  }
  removeBoth(st, fresh);
  unsigned char *b = (unsigned char *)fresh;
  unpoison(b, fresh->size);
  unpoison(old, oldSize);
  memcpy(b + Heap_Header, old + Heap_Header, oldSize - Heap_Header);
  release(st, old, oldSize);
  split(st, b, need);
  noteAllocated(st, b);
  settleAllocated(b, size);
  return userOf(b);
}

void Heap_free(void *pointer) {
  if (pointer == nullptr) return;
  Heap_Statics *st = ready();
  if (st == nullptr) return;
  unsigned char *b = blockOf(pointer);
  size_t size = sizeOf(b);
  st->allocated -= size;
  release(st, b, size);
}

size_t Heap_getBlockSize(const void *pointer) {
  return pointer != nullptr ? sizeOf(blockOf(pointer)) : 0;
}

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

/* ---- set-up and tear-down ----------------------------------------------------------------- */

void Heap_coldInitialise(void) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr) return;
  size_t rawSize = st->rawSize;
  memset((void *)st, 0, sizeof *st);
  st->rawSize = rawSize;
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

namespace {

// Adds the allocated blocks of [from, to), walked through their size words,
// to the statistics; a size word that cannot be right ends the walk.
void walkAllocated(const unsigned char *from, const unsigned char *to, Heap_Stats *stats) {
  while (from < to) {
    size_t size = sizeOf(from);
    if (size == 0 || size % Heap_Align != 0 || size > (size_t)(to - from)) return;
    stats->blocksAllocated++;
    stats->totalAllocated += (uint32_t)size;
    from += size;
  }
}

} // namespace

void Heap_getStats(Heap_Stats *stats) {
  if (stats == nullptr) return;
  memset(stats, 0, sizeof *stats);
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  if (st == nullptr || !st->initialised) return;
  for (size_t i = 0; i < st->chunkCount; i++) {
    const unsigned char *at = chunkBlock(st->chunks[i]);
    const unsigned char *end = at + chunkBlockSize(st->chunks[i]);
    for (FreeBlock *f = lowerBound(st, at); f != nullptr && (unsigned char *)f < end;
         f = nextOf(f, ByAddress)) {
      walkAllocated(at, (unsigned char *)f, stats);
      stats->blocksFree++;
      stats->totalFree += (uint32_t)f->size;
      if (f->size > stats->biggestFree) stats->biggestFree = (uint32_t)f->size;
      at = (unsigned char *)f + f->size;
    }
    walkAllocated(at, end, stats);
  }
}

int Heap_getFreeInfo(int *medianSize) {
  Heap_Statics *st = Heap_Plat_getHeapStatics();
  int count = 0;
  if (st != nullptr) {
    for (FreeBlock *f = firstOf(st->root[BySize], BySize); f != nullptr; f = nextOf(f, BySize)) count++;
  }
  if (medianSize != nullptr) {
    *medianSize = 0;
    int i = 0;
    if (count > 0) {
      for (FreeBlock *f = firstOf(st->root[BySize], BySize); f != nullptr; f = nextOf(f, BySize), i++) {
        if (i == (count - 1) / 2) {
          *medianSize = (int)f->size;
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
