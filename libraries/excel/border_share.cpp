// Lines of equal segments sharing one block of the lists (border_lists.h).
#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/platform/memory/pal_mem.h"

// A block of segments some lines point at; the segments follow it.
struct CompactTable_SharedSegments {
  CompactTable_SharedSegments *next; // in its bucket
  CompactTable_BorderLists *lists;   // that holds it
  uint32_t hash;
  int32_t count;
  uint32_t users; // lines pointing at it
  uint32_t unused;
};

namespace {

static_assert(sizeof(CompactTable_SharedSegments) % alignof(CompactTable_BorderSegment) == 0,
              "segments follow the block's header");

const int64_t MostSegments = 0x7FFFFFF;

CompactTable_BorderSegment *segmentsOf(CompactTable_SharedSegments *b) { return (CompactTable_BorderSegment *)(b + 1); }

CompactTable_SharedSegments *blockOf(const CompactTable_BorderLine *line) {
  return (CompactTable_SharedSegments *)line->segments - 1;
}

bool equalSegment(const CompactTable_BorderSegment &a, const CompactTable_BorderSegment &b) {
  return a.first == b.first && a.last == b.last && a.style == b.style && a.colourIndex == b.colourIndex &&
         memcmp(a.colour, b.colour, 4) == 0 && a.slant[0] == b.slant[0] && a.slant[1] == b.slant[1];
}

bool equalSegments(const CompactTable_BorderSegment *a, const CompactTable_BorderSegment *b, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (!equalSegment(a[i], b[i])) return false;
  return true;
}

uint32_t mix(uint32_t h, uint32_t value) {
  h = (h ^ value) * 0x9E3779B1u;
  return h ^ (h >> 15);
}

// Field by field: the padding of a segment is never read.
uint32_t hashOf(const CompactTable_BorderSegment *s, int32_t count) {
  uint32_t h = mix(0x811C9DC5u, (uint32_t)count);
  for (int32_t i = 0; i < count; i++) {
    h = mix(h, (uint32_t)s[i].first);
    h = mix(h, (uint32_t)s[i].last);
    h = mix(h, (uint32_t)s[i].style << 8 | s[i].colourIndex);
    h = mix(h, (uint32_t)s[i].colour[0] | (uint32_t)s[i].colour[1] << 8 | (uint32_t)s[i].colour[2] << 16 |
                   (uint32_t)s[i].colour[3] << 24);
    h = mix(h, (uint32_t)(uint16_t)s[i].slant[0] | (uint32_t)(uint16_t)s[i].slant[1] << 16);
  }
  return h;
}

// Twice the buckets (64 at first); on failure the chains just grow longer.
void growBuckets(CompactTable_BorderLists *lists) {
  int32_t n = lists->bucketCount > 0 ? lists->bucketCount * 2 : 64;
  if (n > (1 << 26)) return;
  auto **buckets = (CompactTable_SharedSegments **)Pal_Mem_calloc((size_t)n, sizeof(CompactTable_SharedSegments *));
  if (buckets == nullptr) return;
  for (int32_t k = 0; k < lists->bucketCount; k++)
    for (CompactTable_SharedSegments *b = lists->buckets[k]; b != nullptr;) {
      CompactTable_SharedSegments *next = b->next;
      CompactTable_SharedSegments **head = &buckets[b->hash & (uint32_t)(n - 1)];
      b->next = *head;
      *head = b;
      b = next;
    }
  Pal_Mem_free(lists->buckets);
  lists->buckets = buckets;
  lists->bucketCount = n;
}

// The lists' block of the count segments, made (with no users) when there
// is none; null out of memory.
CompactTable_SharedSegments *blockFor(CompactTable_BorderLists *lists, const CompactTable_BorderSegment *segments,
                                      int32_t count) {
  uint32_t hash = hashOf(segments, count);
  if (lists->buckets != nullptr)
    for (CompactTable_SharedSegments *b = lists->buckets[hash & (uint32_t)(lists->bucketCount - 1)]; b != nullptr;
         b = b->next)
      if (b->hash == hash && b->count == count && equalSegments(segmentsOf(b), segments, count)) return b;
  if (lists->sharedCount >= lists->bucketCount) growBuckets(lists);
  if (lists->buckets == nullptr || count > MostSegments) return nullptr;
  auto *b = (CompactTable_SharedSegments *)Pal_Mem_malloc(sizeof(CompactTable_SharedSegments) +
                                                          (size_t)count * sizeof(CompactTable_BorderSegment));
  if (b == nullptr) return nullptr;
  memset(b, 0, sizeof *b);
  b->lists = lists;
  b->hash = hash;
  b->count = count;
  memcpy(segmentsOf(b), segments, (size_t)count * sizeof(CompactTable_BorderSegment));
  CompactTable_SharedSegments **head = &lists->buckets[hash & (uint32_t)(lists->bucketCount - 1)];
  b->next = *head;
  *head = b;
  lists->sharedCount++;
  return b;
}

// One user fewer; the last one frees the block.
void letGo(CompactTable_SharedSegments *b) {
  if (--b->users != 0) return;
  CompactTable_BorderLists *lists = b->lists;
  CompactTable_SharedSegments **p = &lists->buckets[b->hash & (uint32_t)(lists->bucketCount - 1)];
  while (*p != b) p = &(*p)->next;
  *p = b->next;
  lists->sharedCount--;
  Pal_Mem_free(b);
}

void pointAt(CompactTable_BorderLine *line, CompactTable_SharedSegments *b) {
  line->segments = segmentsOf(b);
  line->count = b->count;
  line->capacity = 0;
  line->shared = 1;
}

} // namespace

void CompactTable_BorderLine_clear(CompactTable_BorderLine *line) {
  if (line == nullptr) return;
  if (line->shared)
    letGo(blockOf(line));
  else
    Pal_Mem_free(line->segments);
  line->segments = nullptr;
  line->count = 0;
  line->capacity = 0;
  line->shared = 0;
}

int CompactTable_BorderLine_own(CompactTable_BorderLine *line, int32_t capacity) {
  if (line == nullptr) return 16;
  if (!line->shared) return 0;
  int64_t room = capacity > line->count ? capacity : line->count;
  if (room < 2) room = 2;
  if (room > MostSegments) return 1;
  auto *copy = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)room * sizeof(CompactTable_BorderSegment));
  if (copy == nullptr) return 1;
  memcpy(copy, line->segments, (size_t)line->count * sizeof(CompactTable_BorderSegment));
  letGo(blockOf(line));
  line->segments = copy;
  line->capacity = (uint32_t)room;
  line->shared = 0;
  return 0;
}

void CompactTable_BorderLists_share(CompactTable_BorderLists *lists, CompactTable_BorderLine *line) {
  if (lists == nullptr || line == nullptr || line->shared || line->count <= 0 || line->segments == nullptr) return;
  CompactTable_SharedSegments *b = blockFor(lists, line->segments, line->count);
  if (b == nullptr) return;
  b->users++;
  Pal_Mem_free(line->segments);
  pointAt(line, b);
}

void CompactTable_BorderLists_shareAll(CompactTable_BorderLists *lists, int32_t rows, int32_t columns) {
  if (lists == nullptr) return;
  for (int32_t r = 0; lists->horizontal != nullptr && r <= rows && r < lists->horizontalStored; r++)
    CompactTable_BorderLists_share(lists, &lists->horizontal[r]);
  CompactTable_BorderLists_share(lists, &lists->horizontalRest);
  for (int32_t c = 0; lists->vertical != nullptr && c <= columns; c++)
    CompactTable_BorderLists_share(lists, &lists->vertical[c]);
}

int CompactTable_BorderLists_setLine(CompactTable_BorderLists *lists, CompactTable_BorderLine *line,
                                     const CompactTable_BorderSegment *segments, int32_t count) {
  if (line == nullptr || (segments == nullptr && count > 0)) return 16;
  if (count <= 0) {
    CompactTable_BorderLine_clear(line);
    return 0;
  }
  if (lists == nullptr) {
    if (count > MostSegments) return 1;
    auto *copy = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)count * sizeof(CompactTable_BorderSegment));
    if (copy == nullptr) return 1;
    memcpy(copy, segments, (size_t)count * sizeof(CompactTable_BorderSegment));
    CompactTable_BorderLine_clear(line);
    line->segments = copy;
    line->count = count;
    line->capacity = (uint32_t)count;
    return 0;
  }
  CompactTable_SharedSegments *b = blockFor(lists, segments, count);
  if (b == nullptr) return 1;
  b->users++; // first: the line may hold it already
  CompactTable_BorderLine_clear(line);
  pointAt(line, b);
  return 0;
}

int CompactTable_BorderLine_equal(const CompactTable_BorderLine *a, const CompactTable_BorderLine *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->count == b->count && (a->segments == b->segments || equalSegments(a->segments, b->segments, a->count));
}

void CompactTable_BorderLists_destroy(CompactTable_BorderLists *lists, int64_t verticalCount, int64_t horizontalCount) {
  if (lists == nullptr) return;
  for (int64_t i = 0; lists->vertical != nullptr && i < verticalCount; i++)
    CompactTable_BorderLine_clear(&lists->vertical[i]);
  for (int64_t i = 0; lists->horizontal != nullptr && i < horizontalCount && i < lists->horizontalStored; i++)
    CompactTable_BorderLine_clear(&lists->horizontal[i]);
  CompactTable_BorderLine_clear(&lists->horizontalRest);
  Pal_Mem_free(lists->vertical);
  Pal_Mem_free(lists->horizontal);
  // Blocks of lines beyond the counts go with the lists.
  for (int32_t k = 0; k < lists->bucketCount; k++)
    for (CompactTable_SharedSegments *b = lists->buckets[k]; b != nullptr;) {
      CompactTable_SharedSegments *next = b->next;
      Pal_Mem_free(b);
      b = next;
    }
  Pal_Mem_free(lists->buckets);
  Pal_Mem_free(lists);
}

namespace {

// A copy of from in to (empty before): the same shared block, or a block
// of its own. 0 or 1 out of memory (to left empty).
int copyLine(CompactTable_BorderLine *to, const CompactTable_BorderLine *from) {
  *to = CompactTable_BorderLine{};
  if (from->count <= 0 || from->segments == nullptr) return 0;
  if (from->shared) {
    blockOf(from)->users++;
    to->segments = from->segments;
    to->count = from->count;
    to->shared = 1;
    return 0;
  }
  auto *copy = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)from->count * sizeof(CompactTable_BorderSegment));
  if (copy == nullptr) return 1;
  memcpy(copy, from->segments, (size_t)from->count * sizeof(CompactTable_BorderSegment));
  to->segments = copy;
  to->count = from->count;
  to->capacity = (uint32_t)from->count;
  return 0;
}

} // namespace

int CompactTable_BorderLists_setLineAs(CompactTable_BorderLine *line, const CompactTable_BorderLine *from) {
  if (line == nullptr || from == nullptr) return 16;
  if (line == from || (line->shared && from->shared && line->segments == from->segments)) return 0;
  CompactTable_BorderLine copy;
  if (copyLine(&copy, from) != 0) return 1;
  CompactTable_BorderLine_clear(line);
  uint32_t pending = line->pending;
  *line = copy;
  line->pending = pending;
  return 0;
}

int CompactTable_BorderLists_reserveRows(CompactTable_BorderLists *lists, int32_t lines) {
  if (lists == nullptr) return 16;
  if (lines <= lists->horizontalCapacity) return 0;
  auto *grown =
      (CompactTable_BorderLine *)Pal_Mem_realloc(lists->horizontal, (size_t)lines * sizeof(CompactTable_BorderLine));
  if (grown == nullptr) return 1;
  lists->horizontal = grown;
  lists->horizontalCapacity = lines;
  return 0;
}

CompactTable_BorderLine *CompactTable_BorderLists_storeRow(CompactTable_BorderLists *lists, int32_t line) {
  if (lists == nullptr || line < 0) return nullptr;
  if (line < lists->horizontalStored) return &lists->horizontal[line];
  if (line >= lists->horizontalCapacity) {
    // Twice the room at least, so that lines stored one by one take few moves.
    int64_t room = (int64_t)lists->horizontalCapacity * 2;
    if (room < 64) room = 64;
    if (room <= line) room = (int64_t)line + 1;
    if (room > 0x7FFFFFFF) room = 0x7FFFFFFF;
    if (CompactTable_BorderLists_reserveRows(lists, (int32_t)room) != 0) return nullptr;
  }
  for (int32_t r = lists->horizontalStored; r <= line; r++) {
    if (copyLine(&lists->horizontal[r], &lists->horizontalRest) != 0) return nullptr;
    lists->horizontalStored = r + 1;
  }
  return &lists->horizontal[line];
}

int CompactTable_BorderLists_insertRow(CompactTable_BorderLists *lists, int32_t at, int32_t lines, int dropLast) {
  if (lists == nullptr || at < 0) return 16;
  if (at > 0 && CompactTable_BorderLists_storeRow(lists, at - 1) == nullptr) return 1;
  int32_t n = lists->horizontalStored; // at most lines
  if (dropLast && n >= lines) {
    // Every line is held: the last one goes to make room.
    CompactTable_BorderLine_clear(&lists->horizontal[lines - 1]);
    memmove(&lists->horizontal[at + 1], &lists->horizontal[at], (size_t)(lines - 1 - at) * sizeof *lists->horizontal);
  } else {
    if (CompactTable_BorderLists_reserveRows(lists, n + 1) != 0) return 1;
    if (n > at)
      memmove(&lists->horizontal[at + 1], &lists->horizontal[at], (size_t)(n - at) * sizeof *lists->horizontal);
    lists->horizontalStored = n + 1;
  }
  lists->horizontal[at] = CompactTable_BorderLine{};
  return 0;
}

void CompactTable_BorderLists_removeRow(CompactTable_BorderLists *lists, int32_t at) {
  if (lists == nullptr || at < 0 || at >= lists->horizontalStored) return;
  int32_t n = lists->horizontalStored;
  CompactTable_BorderLine_clear(&lists->horizontal[at]);
  memmove(&lists->horizontal[at], &lists->horizontal[at + 1], (size_t)(n - at - 1) * sizeof *lists->horizontal);
  lists->horizontalStored = n - 1;
}
