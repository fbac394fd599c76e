// Event memory: a first-fit pool of small blocks with a heap fallback.
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"

namespace {

// A null ctx stands for the context of the running thread; the result is null when there is no
// such thread, and poolOf then reports no pool.
Kelda_Context *resolve(Kelda_Context *ctx) {
  if (ctx != nullptr) return ctx;
  Pal_Thread *self = Pal_Thread_self(nullptr);
  return self != nullptr ? Pal_Thread_context(self) : nullptr;
}

Event_MemPool *poolOf(Kelda_Context *ctx) {
  if (ctx == nullptr || ctx->events == nullptr) return nullptr;
  return ctx->events->pool;
}

bool used(const Event_MemPool *p, unsigned k) { return (p->map[k / 32] >> (k % 32)) & 1u; }

// Sets or clears n bits one map word at a time, so a run may cross a word boundary. With start 30
// and n 5, the first round handles bits 30 and 31 of word 0 and the second bits 0 to 2 of word 1.
void mark(Event_MemPool *p, unsigned start, unsigned n, bool set) {
  for (unsigned k = start; k < start + n;) {
    unsigned bit = k % 32;
    unsigned take = 32 - bit < start + n - k ? 32 - bit : start + n - k;
    // A full word gets its own constant because shifting a 32-bit value by 32 is undefined.
    uint32_t bits = (take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1)) << bit;
    if (set)
      p->map[k / 32] |= bits;
    else
      p->map[k / 32] &= ~bits;
    k += take;
  }
}

// First start block of n free blocks, starts below Blocks - n; -1 when none.
int firstFit(const Event_MemPool *p, unsigned n) {
  // With starts held below this limit, k + run stays under EventMem_Blocks, so the inner scan
  // needs no bound of its own.
  unsigned limit = EventMem_Blocks - n;
  unsigned k = 0;
  while (k < limit) {
    // Eight used blocks at once while they lie in one map word.
    if (k % 8 == 0 && ((p->map[k / 32] >> (k % 32)) & 0xFFu) == 0xFFu) {
      k += 8;
      continue;
    }
    if (used(p, k)) {
      k++;
      continue;
    }
    unsigned run = 1;
    while (run < n && !used(p, k + run)) run++;
    if (run == n) return (int)k;
    k += run + 1; // block k + run is used
  }
  return -1;
}

} // namespace

// The zeroed map marks every block free. The pool is stored in ec only once its mutex exists, so a
// failure leaves ec unchanged.
int Event_Mem_initialise(Kelda_Context *ctx, Event_Context *ec) {
  if (ec == nullptr) return 0;
  Event_MemPool *p = (Event_MemPool *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return Error_OutOfMemory;
  int r = Pal_Thread_mutexInit(ctx, &p->mutex);
  if (r != 0) {
    Pal_Mem_free(p);
    return r;
  }
  ec->pool = p;
  return 0;
}

void Event_Mem_finalise(Kelda_Context *ctx, Event_Context *ec) {
  (void)ctx;
  if (ec == nullptr || ec->pool == nullptr) return;
  Pal_Thread_doMutexDestroy(&ec->pool->mutex);
  Pal_Mem_free(ec->pool);
  ec->pool = nullptr;
}

// Each allocation begins with a size_t holding its total size, and the caller gets the address
// just past it.
void *Event_Mem_malloc(Kelda_Context *ctx, size_t size) {
  ctx = resolve(ctx);
  Event_MemPool *p = poolOf(ctx);
  if (p == nullptr) return nullptr;
  const size_t align = EventMem_Header;
  // Rejecting huge sizes here keeps the rounding and the added header below from wrapping round.
  if (size > (size_t)-1 / 2) {
    ctx->events->lostEvent = 1;
    return nullptr;
  }
  // With an 8-byte size_t, a request of 100 rounds to 104 and totals 112, which takes 4 blocks of
  // 32.
  size_t total = ((size + align - 1) & ~(align - 1)) + EventMem_Header;
  Pal_Thread_doMutexLock(&p->mutex);
  unsigned char *block = nullptr;
  if (total < EventMem_PoolLimit) {
    unsigned n = (unsigned)((total + EventMem_BlockSize - 1) / EventMem_BlockSize);
    int start = firstFit(p, n);
    if (start >= 0) {
      mark(p, (unsigned)start, n, true);
      block = p->area + (size_t)start * EventMem_BlockSize;
    }
  }
  // The heap serves both totals at or above the pool limit and small ones for which no free run
  // was found.
  if (block == nullptr) block = (unsigned char *)Pal_Mem_malloc(total);
  if (block == nullptr) {
    ctx->events->lostEvent = 1;
    Pal_Thread_doMutexUnlock(&p->mutex);
    return nullptr;
  }
  *(size_t *)block = total;
  Pal_Thread_doMutexUnlock(&p->mutex);
  return block + EventMem_Header;
}

void *Event_Mem_calloc(Kelda_Context *ctx, size_t count, size_t size) {
  // The division tests for overflow without multiplying; a size of 0 is let through because it
  // would divide by zero.
  if (size != 0 && count > (size_t)-1 / 2 / size) return nullptr;
  void *m = Event_Mem_malloc(ctx, count * size);
  if (m != nullptr) memset(m, 0, count * size);
  return m;
}

// The address alone decides between pool and heap, so ctx must lead to the pool the block came
// from.
void Event_Mem_free(Kelda_Context *ctx, void *pointer) {
  if (pointer == nullptr) return;
  Event_MemPool *p = poolOf(resolve(ctx));
  if (p == nullptr) return;
  unsigned char *header = (unsigned char *)pointer - EventMem_Header;
  Pal_Thread_doMutexLock(&p->mutex);
  if (header >= p->area && header < p->area + sizeof p->area) {
    size_t total = *(size_t *)header;
    unsigned start = (unsigned)((header - p->area) / EventMem_BlockSize);
    // Rounding the stored total as the allocation did clears exactly the bits it set.
    mark(p, start, (unsigned)((total + EventMem_BlockSize - 1) / EventMem_BlockSize), false);
  } else {
    Pal_Mem_free(header);
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
}

char *Event_Mem_strdup(Kelda_Context *ctx, const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = Pal_strlen(s) + 1;
  char *d = (char *)Event_Mem_malloc(ctx, n);
  if (d != nullptr) memcpy(d, s, n);
  return d;
}

uint16_t *Event_Mem_ustrdup(Kelda_Context *ctx, const uint16_t *s) {
  if (s == nullptr) return nullptr;
  size_t n = 0;
  while (s[n] != 0) n++;
  uint16_t *d = (uint16_t *)Event_Mem_malloc(ctx, (n + 1) * sizeof *d);
  if (d != nullptr) memcpy(d, s, (n + 1) * sizeof *d);
  return d;
}

uint16_t *Event_Mem_ustrdupchar(Kelda_Context *ctx, const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = Pal_strlen(s);
  uint16_t *d = (uint16_t *)Event_Mem_malloc(ctx, (n + 1) * sizeof *d);
  if (d == nullptr) return nullptr;
  // Going through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < n; i++) d[i] = (unsigned char)s[i];
  d[n] = 0;
  return d;
}
