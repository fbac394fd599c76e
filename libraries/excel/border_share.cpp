// Lines of equal segments sharing one block of the lists (border_lists.h).
#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/platform/memory/pal_mem.h"

// A block of segments some lines point at; the segments follow it.
struct CompactTable_SharedSegments {
  CompactTable_SharedSegments *next; // in its bucket
  // Lets letGo find the bucket table from the block alone, so clear and own need no lists
  // argument. The block therefore must not outlive its lists.
  CompactTable_BorderLists *lists;   // that holds it
  // Kept so that growBuckets can move the block and letGo can find its bucket without reading the
  // segments again.
  uint32_t hash;
  int32_t count;
  // Zero only between blockFor making the block and its caller counting the first user. After
  // that, reaching zero frees the block.
  uint32_t users; // lines pointing at it
  uint32_t unused;
};

namespace {

// The segments start right at b + 1, so the header's size must be a multiple of their alignment or
// they would be misaligned.
static_assert(sizeof(CompactTable_SharedSegments) % alignof(CompactTable_BorderSegment) == 0,
              "segments follow the block's header");

// The largest count of segments allocated for one line. Above it, own, setLine and blockFor fail
// just as they do when memory runs out.
const int64_t MostSegments = 0x7FFFFFF;

CompactTable_BorderSegment *segmentsOf(CompactTable_SharedSegments *b) { return (CompactTable_BorderSegment *)(b + 1); }

// The reverse of segmentsOf. It holds only for a line whose shared is set: a private array has no
// header in front of it, so callers test shared first.
CompactTable_SharedSegments *blockOf(const CompactTable_BorderLine *line) {
  return (CompactTable_SharedSegments *)line->segments - 1;
}

// Compares the same fields that hashOf mixes in. A field added to one must be added to the other,
// or equal segments could hash apart and never be shared.
bool equalSegment(const CompactTable_BorderSegment &a, const CompactTable_BorderSegment &b) {
  return a.first == b.first && a.last == b.last && a.style == b.style && a.colourIndex == b.colourIndex &&
         memcmp(a.colour, b.colour, 4) == 0 && a.slant[0] == b.slant[0] && a.slant[1] == b.slant[1];
}

bool equalSegments(const CompactTable_BorderSegment *a, const CompactTable_BorderSegment *b, int32_t count) {
  for (int32_t i = 0; i < count; i++)
    if (!equalSegment(a[i], b[i])) return false;
  return true;
}

// The multiplication carries differences upwards and the shift folds the high bits back down. That
// matters because a bucket is picked from the low bits of the hash alone.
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
    // The style is shifted clear of the colour index: style 2 with index 5 gives 0x205.
    h = mix(h, (uint32_t)s[i].style << 8 | s[i].colourIndex);
    h = mix(h, (uint32_t)s[i].colour[0] | (uint32_t)s[i].colour[1] << 8 | (uint32_t)s[i].colour[2] << 16 |
                   (uint32_t)s[i].colour[3] << 24);
    // Going through uint16_t first stops a negative slant from spreading its sign over the other
    // half: -1 becomes 0xFFFF, not 0xFFFFFFFF.
    h = mix(h, (uint32_t)(uint16_t)s[i].slant[0] | (uint32_t)(uint16_t)s[i].slant[1] << 16);
  }
  return h;
}

// Twice the buckets (64 at first); on failure the chains just grow longer.
void growBuckets(CompactTable_BorderLists *lists) {
  // The count stays a power of two (64, 128, 256 and so on), which the hash & (count - 1) lookups
  // here rely on.
  int32_t n = lists->bucketCount > 0 ? lists->bucketCount * 2 : 64;
  // No growth past 1 << 26 buckets. The table in place goes on being used.
  if (n > (1 << 26)) return;
  auto **buckets = (CompactTable_SharedSegments **)Pal_Mem_calloc((size_t)n, sizeof(CompactTable_SharedSegments *));
  if (buckets == nullptr) return;
  for (int32_t k = 0; k < lists->bucketCount; k++)
    for (CompactTable_SharedSegments *b = lists->buckets[k]; b != nullptr;) {
      CompactTable_SharedSegments *next = b->next;
      // One more bit of the hash counts after doubling: hash 71 sits in bucket 7 of 64 and moves
      // to bucket 71 of 128.
      CompactTable_SharedSegments **head = &buckets[b->hash & (uint32_t)(n - 1)];
      b->next = *head;
      *head = b;
      // Taken before the block was relinked, as b->next now leads into the new chain.
      b = next;
    }
  // Only the old array of heads goes; the blocks themselves were relinked, not copied, so the
  // segments pointers of lines stay good.
  Pal_Mem_free(lists->buckets);
  lists->buckets = buckets;
  lists->bucketCount = n;
}

// The lists' block of the count segments, made (with no users) when there
// is none; null out of memory.
CompactTable_SharedSegments *blockFor(CompactTable_BorderLists *lists, const CompactTable_BorderSegment *segments,
                                      int32_t count) {
  // The hash is compared before the segments, so the full comparison runs only for blocks that
  // very likely match.
  uint32_t hash = hashOf(segments, count);
  if (lists->buckets != nullptr)
    for (CompactTable_SharedSegments *b = lists->buckets[hash & (uint32_t)(lists->bucketCount - 1)]; b != nullptr;
         b = b->next)
      if (b->hash == hash && b->count == count && equalSegments(segmentsOf(b), segments, count)) return b;
  // Grows when there are as many blocks as buckets: the 65th block turns 64 buckets into 128. With
  // no table yet, 0 >= 0 makes the first one.
  if (lists->sharedCount >= lists->bucketCount) growBuckets(lists);
  // A failed growth matters only when there was no table at all; otherwise the block goes into the
  // old one.
  if (lists->buckets == nullptr || count > MostSegments) return nullptr;
  auto *b = (CompactTable_SharedSegments *)Pal_Mem_malloc(sizeof(CompactTable_SharedSegments) +
                                                          (size_t)count * sizeof(CompactTable_BorderSegment));
  if (b == nullptr) return nullptr;
  memset(b, 0, sizeof *b);
  b->lists = lists;
  b->hash = hash;
  b->count = count;
  memcpy(segmentsOf(b), segments, (size_t)count * sizeof(CompactTable_BorderSegment));
  // The bucket is worked out again here because growBuckets may have changed both the table and
  // the mask since the search.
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

// Neither frees what the line held nor counts the user: callers do both first. Capacity 0 marks
// that the line has no array of its own to grow in.
void pointAt(CompactTable_BorderLine *line, CompactTable_SharedSegments *b) {
  line->segments = segmentsOf(b);
  line->count = b->count;
  line->capacity = 0;
  line->shared = 1;
}

} // namespace

// Leaves an empty line that can be cleared again or filled. The pending field is not touched, so a
// caller wanting it reset must do that itself.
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

// Gives a shared line a private array, so that writing to it does not change the other lines on
// the block. A line that is not shared returns 0 at once, even if its capacity is below the one
// asked for.
int CompactTable_BorderLine_own(CompactTable_BorderLine *line, int32_t capacity) {
  if (line == nullptr) return 16;
  if (!line->shared) return 0;
  // Never less than the segments held, and at least 2: count 5 with capacity 3 gives room for 5,
  // count 1 with capacity 0 gives room for 2.
  int64_t room = capacity > line->count ? capacity : line->count;
  if (room < 2) room = 2;
  if (room > MostSegments) return 1;
  auto *copy = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)room * sizeof(CompactTable_BorderSegment));
  if (copy == nullptr) return 1;
  memcpy(copy, line->segments, (size_t)line->count * sizeof(CompactTable_BorderSegment));
  // Only after the copy, because this line may be the block's last user and its segments would be
  // freed with it.
  letGo(blockOf(line));
  line->segments = copy;
  line->capacity = (uint32_t)room;
  line->shared = 0;
  return 0;
}

// Sharing only saves memory, so it reports no failure: when no block can be had the line simply
// keeps its own array. Empty lines and lines already shared are left as they are.
void CompactTable_BorderLists_share(CompactTable_BorderLists *lists, CompactTable_BorderLine *line) {
  if (lists == nullptr || line == nullptr || line->shared || line->count <= 0 || line->segments == nullptr) return;
  CompactTable_SharedSegments *b = blockFor(lists, line->segments, line->count);
  if (b == nullptr) return;
  b->users++;
  // blockFor has either found an equal block or copied these segments into a new one, so the
  // private array is no longer needed.
  Pal_Mem_free(line->segments);
  pointAt(line, b);
}

void CompactTable_BorderLists_shareAll(CompactTable_BorderLists *lists, int32_t rows, int32_t columns) {
  if (lists == nullptr) return;
  (void)rows;
  for (int32_t k = 0; lists->horizontal != nullptr && k < lists->horizontalRuns; k++)
    CompactTable_BorderLists_share(lists, &lists->horizontal[k]);
  CompactTable_BorderLists_share(lists, &lists->horizontalRest);
  // Joined after sharing: equal runs now usually point at one block, and the comparison ends at
  // the equal pointers.
  CompactTable_BorderLists_joinAll(lists);
  for (int32_t c = 0; lists->vertical != nullptr && c <= columns; c++)
    CompactTable_BorderLists_share(lists, &lists->vertical[c]);
}

// The new segments are secured before the old ones are released. A failure leaves the line
// unchanged, and segments may even be the line's own.
int CompactTable_BorderLists_setLine(CompactTable_BorderLists *lists, CompactTable_BorderLine *line,
                                     const CompactTable_BorderSegment *segments, int32_t count) {
  if (line == nullptr || (segments == nullptr && count > 0)) return 16;
  if (count <= 0) {
    CompactTable_BorderLine_clear(line);
    return 0;
  }
  // Without lists there is nowhere to keep shared blocks, so the line gets a private array of
  // exactly count segments.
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
  // If this line were the only user, clearing it first would free the very block it is about to
  // point at.
  b->users++; // first: the line may hold it already
  CompactTable_BorderLine_clear(line);
  pointAt(line, b);
  return 0;
}

int CompactTable_BorderLine_equal(const CompactTable_BorderLine *a, const CompactTable_BorderLine *b) {
  if (a == nullptr || b == nullptr) return a == b;
  // Two lines on one block compare by pointer alone. Only the segments count here; alikeRuns adds
  // pending for runs.
  return a->count == b->count && (a->segments == b->segments || equalSegments(a->segments, b->segments, a->count));
}

// The vertical lines are counted by the caller, while the horizontal ones are counted by
// horizontalRuns. Lines are cleared first because letGo walks the buckets, which are freed near
// the end.
void CompactTable_BorderLists_destroy(CompactTable_BorderLists *lists, int64_t verticalCount, int64_t horizontalCount) {
  if (lists == nullptr) return;
  for (int64_t i = 0; lists->vertical != nullptr && i < verticalCount; i++)
    CompactTable_BorderLine_clear(&lists->vertical[i]);
  (void)horizontalCount;
  for (int32_t k = 0; lists->horizontal != nullptr && k < lists->horizontalRuns; k++)
    CompactTable_BorderLine_clear(&lists->horizontal[k]);
  CompactTable_BorderLine_clear(&lists->horizontalRest);
  Pal_Mem_free(lists->vertical);
  Pal_Mem_free(lists->horizontal);
  Pal_Mem_free(lists->horizontalFirst);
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
    // Sharing takes no memory, so copying a shared line cannot fail. The copy counts as a user and
    // must be cleared or handed on like any other line.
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
  // Nothing to do when both already show the same block; this also covers copying a line to
  // itself.
  if (line == from || (line->shared && from->shared && line->segments == from->segments)) return 0;
  CompactTable_BorderLine copy;
  if (copyLine(&copy, from) != 0) return 1;
  CompactTable_BorderLine_clear(line);
  // copyLine starts from an empty line, so pending would be lost by the assignment. It belongs to
  // the line written to, not to from.
  uint32_t pending = line->pending;
  *line = copy;
  line->pending = pending;
  return 0;
}

/* ---- runs of horizontal lines ---- */

int CompactTable_BorderLists_reserveRuns(CompactTable_BorderLists *lists, int32_t runs) {
  if (lists == nullptr) return 16;
  // Runs are never shrunk here; a smaller request just succeeds.
  if (runs <= lists->horizontalCapacity) return 0;
  auto *lines =
      (CompactTable_BorderLine *)Pal_Mem_realloc(lists->horizontal, (size_t)runs * sizeof(CompactTable_BorderLine));
  if (lines == nullptr) return 1;
  lists->horizontal = lines;
  auto *firsts = (int32_t *)Pal_Mem_realloc(lists->horizontalFirst, (size_t)runs * sizeof(int32_t));
  if (firsts == nullptr) return 1; // the lines' array larger than its count says, harmlessly
  lists->horizontalFirst = firsts;
  // Raised only once both arrays have the room, as insertRun writes to both by this one figure.
  lists->horizontalCapacity = runs;
  return 0;
}

namespace {

// The lists' runs exchanged with those aside.
void swapRuns(CompactTable_BorderLists *lists, CompactTable_RunsAside *aside) {
  // A plain exchange of pointers and counts, with no lines copied. Doing it twice puts everything
  // back.
  CompactTable_RunsAside held = {lists->horizontal, lists->horizontalFirst, lists->horizontalRuns,
                                 lists->horizontalCapacity, lists->horizontalEnd};
  lists->horizontal = aside->lines;
  lists->horizontalFirst = aside->firsts;
  lists->horizontalRuns = aside->runs;
  lists->horizontalCapacity = aside->capacity;
  lists->horizontalEnd = aside->end;
  *aside = held;
}

} // namespace

int CompactTable_BorderLists_setRunsAside(CompactTable_BorderLists *lists, int32_t lines, CompactTable_RunsAside *aside) {
  *aside = CompactTable_RunsAside{};
  // Refused when the runs reach past the given lines or the rest is pending; aside is then empty
  // and the lists are unchanged.
  if (lists == nullptr || lists->horizontalEnd > lines || lists->horizontalRest.pending) return 1;
  // Lines below the runs are copies of the rest: shared, as rebuilt ones are.
  CompactTable_BorderLists_share(lists, &lists->horizontalRest);
  // As aside was empty, the lists now have no runs and an end of 0, so each line reads as the rest
  // until new runs are stored.
  swapRuns(lists, aside);
  return 0;
}

void CompactTable_BorderLists_endRunsAside(CompactTable_BorderLists *lists, CompactTable_RunsAside *aside, int keep) {
  // After this aside holds the runs that lose: the new ones when the old are restored, the old
  // ones when the new are kept. The cleanup below is then the same for both.
  if (!keep) swapRuns(lists, aside);
  for (int32_t k = 0; aside->lines != nullptr && k < aside->runs; k++) CompactTable_BorderLine_clear(&aside->lines[k]);
  Pal_Mem_free(aside->lines);
  Pal_Mem_free(aside->firsts);
  *aside = CompactTable_RunsAside{};
}

namespace {

// Room for one run more: twice the room at least, so that runs added one
// by one take few moves.
int roomForOneMore(CompactTable_BorderLists *lists) {
  if (lists->horizontalRuns < lists->horizontalCapacity) return 0;
  // Worked out in 64 bits so that doubling cannot overflow. Capacity goes 0, 16, 32, 64 and so on,
  // up to the int32_t limit.
  int64_t room = (int64_t)lists->horizontalCapacity * 2;
  if (room < 16) room = 16;
  if (room > 0x7FFFFFFF) room = 0x7FFFFFFF;
  if (room <= lists->horizontalRuns) return 1;
  return CompactTable_BorderLists_reserveRuns(lists, (int32_t)room);
}

// Puts line as run k starting at first, the runs from k on moving up one
// (room for it made).
void insertRun(CompactTable_BorderLists *lists, int32_t k, int32_t first, const CompactTable_BorderLine &line) {
  int32_t n = lists->horizontalRuns;
  memmove(&lists->horizontal[k + 1], &lists->horizontal[k], (size_t)(n - k) * sizeof *lists->horizontal);
  memmove(&lists->horizontalFirst[k + 1], &lists->horizontalFirst[k], (size_t)(n - k) * sizeof(int32_t));
  lists->horizontal[k] = line;
  lists->horizontalFirst[k] = first;
  lists->horizontalRuns = n + 1;
}

// Takes out count runs from k, their lines cleared.
void removeRuns(CompactTable_BorderLists *lists, int32_t k, int32_t count) {
  int32_t n = lists->horizontalRuns;
  for (int32_t i = k; i < k + count; i++) CompactTable_BorderLine_clear(&lists->horizontal[i]);
  memmove(&lists->horizontal[k], &lists->horizontal[k + count], (size_t)(n - k - count) * sizeof *lists->horizontal);
  memmove(&lists->horizontalFirst[k], &lists->horizontalFirst[k + count], (size_t)(n - k - count) * sizeof(int32_t));
  lists->horizontalRuns = n - count;
}

// The lines up to end - 1 covered by runs: those from the runs' end put as
// one run of the rest's segments. 0 or 1 out of memory.
int cover(CompactTable_BorderLists *lists, int32_t end) {
  if (end <= lists->horizontalEnd) return 0;
  if (roomForOneMore(lists) != 0) return 1;
  CompactTable_BorderLine line;
  if (copyLine(&line, &lists->horizontalRest) != 0) return 1;
  line.pending = lists->horizontalRest.pending;
  insertRun(lists, lists->horizontalRuns, lists->horizontalEnd, line);
  lists->horizontalEnd = end;
  return 0;
}

// A run starts at line (one inside the runs): the run holding it split
// there, the second part a copy of its line. 0 or 1 out of memory.
int splitAt(CompactTable_BorderLists *lists, int32_t line) {
  // Runs starting at 0 and 4 with an end of 10, split at 7, become 0, 4 and 7. A line outside the
  // runs, or one already starting a run, needs no split.
  int32_t k = CompactTable_BorderLists_runOf(lists, line);
  if (k < 0 || lists->horizontalFirst[k] == line) return 0;
  if (roomForOneMore(lists) != 0) return 1;
  CompactTable_BorderLine copy;
  if (copyLine(&copy, &lists->horizontal[k]) != 0) return 1;
  copy.pending = lists->horizontal[k].pending;
  insertRun(lists, k + 1, line, copy);
  return 0;
}

// Runs with equal segments stay apart while their pending differs, since a joined run can hold
// only one value of it.
bool alikeRuns(const CompactTable_BorderLine &a, const CompactTable_BorderLine &b) {
  return a.pending == b.pending && CompactTable_BorderLine_equal(&a, &b);
}

// Joins run k with the run after it, the run before it and the rest, where
// they are alike.
void joinAround(CompactTable_BorderLists *lists, int32_t k) {
  if (k < 0 || k >= lists->horizontalRuns) return;
  if (k + 1 < lists->horizontalRuns && alikeRuns(lists->horizontal[k], lists->horizontal[k + 1]))
    removeRuns(lists, k + 1, 1);
  // Run k goes and its neighbour before it stays, so k steps back to name the joined run for the
  // test against the rest.
  if (k > 0 && alikeRuns(lists->horizontal[k - 1], lists->horizontal[k])) removeRuns(lists, k--, 1);
  if (k == lists->horizontalRuns - 1 && alikeRuns(lists->horizontal[k], lists->horizontalRest)) {
    // The last run adds nothing when it equals the rest: the end moves back to its first line, and
    // the lines after that read as the rest again.
    lists->horizontalEnd = lists->horizontalFirst[k];
    removeRuns(lists, k, 1);
  }
}

} // namespace

CompactTable_BorderLine *CompactTable_BorderLists_storeRow(CompactTable_BorderLists *lists, int32_t line) {
  // 0x7FFFFFFF is refused because line + 1 would overflow.
  if (lists == nullptr || line < 0 || line == 0x7FFFFFFF) return nullptr;
  if (cover(lists, line + 1) != 0 || splitAt(lists, line) != 0 || splitAt(lists, line + 1) != 0) return nullptr;
  return &lists->horizontal[CompactTable_BorderLists_runOf(lists, line)];
}

void CompactTable_BorderLists_shareRow(CompactTable_BorderLists *lists, int32_t line) {
  if (lists == nullptr || line < 0) return;
  // A line past the runs has no run of its own. The rest is shared in its place, and joinAround
  // does nothing for a negative k.
  int32_t k = CompactTable_BorderLists_runOf(lists, line);
  CompactTable_BorderLists_share(lists, k >= 0 ? &lists->horizontal[k] : &lists->horizontalRest);
  joinAround(lists, k);
}

void CompactTable_BorderLists_joinAll(CompactTable_BorderLists *lists) {
  if (lists == nullptr || lists->horizontalRuns <= 0) return;
  int32_t n = 1;
  for (int32_t k = 1; k < lists->horizontalRuns; k++) {
    if (alikeRuns(lists->horizontal[n - 1], lists->horizontal[k])) {
      // A dropped run releases its segments; a kept one is moved down whole, so its user count
      // stays right.
      CompactTable_BorderLine_clear(&lists->horizontal[k]);
      continue;
    }
    lists->horizontal[n] = lists->horizontal[k];
    lists->horizontalFirst[n++] = lists->horizontalFirst[k];
  }
  lists->horizontalRuns = n;
  // The runs are already joined among themselves, so this only serves to test the last one against
  // the rest.
  joinAround(lists, n - 1);
}

int CompactTable_BorderLists_setRows(CompactTable_BorderLists *lists, int32_t first, int32_t end,
                                     const CompactTable_BorderLine *from) {
  if (lists == nullptr || from == nullptr) return 16;
  if (first < 0 || first >= end) return 0;
  // After these, first and end both fall on run boundaries, so whole runs can be replaced. from is
  // read later and must not point into the runs' array, which may move here.
  if (cover(lists, end) != 0 || splitAt(lists, first) != 0 || splitAt(lists, end) != 0) return 1;
  int32_t k0 = CompactTable_BorderLists_runOf(lists, first);
  int32_t k1 = end < lists->horizontalEnd ? CompactTable_BorderLists_runOf(lists, end) : lists->horizontalRuns;
  if (CompactTable_BorderLists_setLineAs(&lists->horizontal[k0], from) != 0) return 1;
  // Runs at 0, 3 and 6, set from 2 to 7, split into 0, 2, 3, 6 and 7. Run 2 takes the new line, 3
  // and 6 go, and 0, 2 and 7 are left.
  if (k1 > k0 + 1) removeRuns(lists, k0 + 1, k1 - k0 - 1);
  joinAround(lists, k0);
  return 0;
}

int CompactTable_BorderLists_insertRow(CompactTable_BorderLists *lists, int32_t at, int32_t lines, int dropLast) {
  if (lists == nullptr || at < 0 || at == 0x7FFFFFFF) return 16;
  // All the memory is obtained before a line moves, so a failure changes no line's look; at most
  // some runs are left split.
  if (cover(lists, at) != 0 || splitAt(lists, at) != 0 || roomForOneMore(lists) != 0) return 1;
  int32_t k = at < lists->horizontalEnd ? CompactTable_BorderLists_runOf(lists, at) : lists->horizontalRuns;
  insertRun(lists, k, at, CompactTable_BorderLine{});
  // Runs at 0 and 5 with an end of 8 and a line put in at 6 give 0, 5, 6 and 7 with an end of 9,
  // where 6 is the new empty line.
  for (int32_t i = k + 1; i < lists->horizontalRuns; i++) lists->horizontalFirst[i]++;
  lists->horizontalEnd++;
  if (dropLast && lists->horizontalEnd > lines) {
    // The last line held goes, with the runs past the sheet's lines.
    int32_t keep = lists->horizontalRuns;
    while (keep > 0 && lists->horizontalFirst[keep - 1] >= lines) keep--;
    removeRuns(lists, keep, lists->horizontalRuns - keep);
    lists->horizontalEnd = lines;
  }
  return 0;
}

void CompactTable_BorderLists_removeRow(CompactTable_BorderLists *lists, int32_t at) {
  if (lists == nullptr) return;
  int32_t k = at >= 0 ? CompactTable_BorderLists_runOf(lists, at) : -1;
  // Past the runs each line is the rest, so taking one out changes nothing.
  if (k < 0) return;
  int32_t next = k + 1 < lists->horizontalRuns ? lists->horizontalFirst[k + 1] : lists->horizontalEnd;
  // A run of one line goes entirely, and k steps back to the run before it. A longer run just
  // becomes one line shorter as the later firsts move down.
  if (next - lists->horizontalFirst[k] == 1) removeRuns(lists, k--, 1);
  for (int32_t i = k + 1; i < lists->horizontalRuns; i++) lists->horizontalFirst[i]--;
  lists->horizontalEnd--;
  // The runs on both sides of the removed line now touch and may be alike.
  if (k >= 0) joinAround(lists, k);
}
