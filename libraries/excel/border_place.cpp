// Ranked placement of border segments on one line (border_lists.h).
#include <string.h>

#include "libraries/excel/border_lists.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Lays border segments onto one line, either by rank or only into its gaps. Both writers need the
// line sorted and free of overlaps: a binary search finds the window of held segments that the
// range touches, and the window's new content is built as a separate array of pieces. One routine
// then joins equal neighbours and writes the pieces back. It gets its memory before it moves
// anything, so a failure leaves the line's segments as they were, and it copies a shared line only
// when something really changes.
const int8_t Ranks[15] = {1, 11, 12, 6, 5, 13, 14, 2, 10, 4, 9, 3, 7, 8, 0};

bool noSlants(const CompactTable_BorderSegment &s) { return s.slant[0] == 0 && s.slant[1] == 0; }

bool sameLook(const CompactTable_BorderSegment &a, const CompactTable_BorderSegment &b) {
  return a.style == b.style && a.colourIndex == b.colourIndex && memcmp(a.colour, b.colour, 4) == 0;
}

// Every field the same.
bool sameSegment(const CompactTable_BorderSegment &a, const CompactTable_BorderSegment &b) {
  return a.first == b.first && a.last == b.last && sameLook(a, b) && a.slant[0] == b.slant[0] &&
         a.slant[1] == b.slant[1];
}

// Equal attributes: the same look and no slant on either.
bool equalAttributes(const CompactTable_BorderSegment &a, const CompactTable_BorderSegment &b) {
  // A slanted segment is not equal even to itself here, so slanted segments never join and their
  // slants stay at their own ends.
  return sameLook(a, b) && noSlants(a) && noSlants(b);
}

// Makes room for need segments in a line that owns its block; a shared line must not come here,
// since the realloc would move a block other lines point at. Returns 1 with the old block still in
// place when memory runs out.
int grow(CompactTable_BorderLine *line, int64_t need) {
  if (need <= line->capacity && line->segments != nullptr) return 0;
  if (need > 0x7FFFFFF) return 1;
  int64_t capacity = line->capacity > line->count ? line->capacity : line->count;
  // At least doubles, so repeated inserts seldom reallocate: a full block of 4 asked for 5 becomes
  // 8.
  capacity = capacity * 2 > need ? capacity * 2 : need;
  // A new line starts with room for two segments, the least heap block: a
  // sheet's lines mostly hold one or two (its grid, a border run).
  if (capacity < 4) capacity = line->segments == nullptr && need <= 2 ? 2 : 4;
  auto *grown = (CompactTable_BorderSegment *)Pal_Mem_realloc(line->segments,
                                                              (size_t)capacity * sizeof(CompactTable_BorderSegment));
  if (grown == nullptr) return 1;
  line->segments = grown;
  line->capacity = (uint32_t)capacity;
  return 0;
}

// The part [first, last] of s: its start slant only where it starts with
// s, its end slant only where it ends with s.
CompactTable_BorderSegment piece(const CompactTable_BorderSegment &s, int32_t first, int32_t last) {
  CompactTable_BorderSegment p = s;
  p.first = first;
  p.last = last;
  if (first != s.first) p.slant[0] = 0;
  if (last != s.last) p.slant[1] = 0;
  return p;
}

// Replaces segments [from, to) of the line by count pieces, joining equal
// neighbours (inside the pieces and with the segments around them).
int splice(CompactTable_BorderLine *line, int32_t from, int32_t to, CompactTable_BorderSegment *pieces, int32_t count) {
  // Join inside.
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    // Only touching pieces join: [0,2] and [3,5] become [0,5], while [0,2] and [4,5] keep their
    // gap.
    if (n > 0 && pieces[n - 1].last + 1 == pieces[i].first && equalAttributes(pieces[n - 1], pieces[i]))
      pieces[n - 1].last = pieces[i].last;
    else
      pieces[n++] = pieces[i];
  }
  count = n;
  // Join with the neighbours around.
  if (count > 0 && from > 0) {
    const CompactTable_BorderSegment &left = line->segments[from - 1];
    // The joined neighbour enters the replaced range, so its old slot is overwritten: with [0,4]
    // held, an equal piece [5,9] becomes [0,9] in the slot of [0,4].
    if (left.last + 1 == pieces[0].first && equalAttributes(left, pieces[0])) {
      pieces[0].first = left.first;
      from--;
    }
  }
  if (count > 0 && to < line->count) {
    const CompactTable_BorderSegment &right = line->segments[to];
    if (pieces[count - 1].last + 1 == right.first && equalAttributes(pieces[count - 1], right)) {
      pieces[count - 1].last = right.last;
      to++;
    }
  }
  // Nothing changes: the line is left alone (a shared one stays shared).
  if (count == to - from) {
    int32_t k = 0;
    while (k < count && sameSegment(line->segments[from + k], pieces[k])) k++;
    if (k == count) return 0;
  }
  int64_t total = (int64_t)line->count - (to - from) + count;
  // Either call may move the block, so the code below reads line->segments afresh and uses
  // indexes; pieces must therefore not point into the line.
  if (line->shared ? total > 0x7FFFFFF || CompactTable_BorderLine_own(line, (int32_t)total) != 0 : grow(line, total) != 0)
    return 1;
  // The tail moves before the pieces are copied in, as they may need more slots than they replace,
  // and it is measured with the old count.
  memmove(line->segments + from + count, line->segments + to, (size_t)(line->count - to) * sizeof *pieces);
  memcpy(line->segments + from, pieces, (size_t)count * sizeof *pieces);
  line->count = (int32_t)total;
  return 0;
}

// The first index whose segment ends at or after position.
int32_t firstEndingFrom(const CompactTable_BorderLine *line, int32_t position) {
  int32_t low = 0, high = line->count;
  while (low < high) {
    int32_t mid = low + (high - low) / 2;
    if (line->segments[mid].last < position)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

} // namespace

// Styles outside 0 to 14 rank 0, level with style 14, so they replace nothing unless forced.
int CompactTable_lineStyleRank(int32_t style) { return style >= 0 && style < 15 ? Ranks[style] : 0; }

int32_t CompactTable_BorderLine_find(const CompactTable_BorderLine *line, int32_t position, int32_t *insert) {
  if (insert != nullptr) *insert = 0;
  if (line == nullptr || line->count == 0) return -1;
  int32_t i = firstEndingFrom(line, position);
  // The segment found ends at or after position but may start past it: with [0,4] and [8,9],
  // position 6 finds index 1, which is a miss with insert 1.
  if (i < line->count && line->segments[i].first <= position) return i;
  if (insert != nullptr) *insert = i;
  return -1;
}

int CompactTable_BorderLine_place(CompactTable_BorderLine *line, const CompactTable_BorderSegment *segment, int force) {
  if (line == nullptr || segment == nullptr) return 16;
  CompactTable_BorderSegment s = *segment;
  if (s.first > s.last) {
    int32_t t = s.first;
    s.first = s.last;
    s.last = t;
  }
  int32_t from = firstEndingFrom(line, s.first), to = from;
  while (to < line->count && line->segments[to].first <= s.last) to++;
  int32_t window = to - from;
  // Exactly the range of one held segment.
  if (window == 1 && line->segments[from].first == s.first && line->segments[from].last == s.last) {
    CompactTable_BorderSegment held = line->segments[from];
    // With the same look and slants on one side at most, the outcome is the same with or without
    // force: the held segment stays and takes the new slants if there are any.
    if (sameLook(held, s) && (noSlants(held) || noSlants(s))) {
      if (!noSlants(s)) memcpy(held.slant, s.slant, sizeof held.slant);
      CompactTable_BorderSegment one[1] = {held};
      return splice(line, from, to, one, 1);
    }
    bool replace = force || CompactTable_lineStyleRank(s.style) > CompactTable_lineStyleRank(held.style);
    CompactTable_BorderSegment one[1] = {replace ? s : held};
    if (replace && noSlants(s)) memcpy(one[0].slant, held.slant, sizeof held.slant);
    if (!replace) {
      if (s.slant[0] != 0) one[0].slant[0] = s.slant[0];
      if (s.slant[1] != 0) one[0].slant[1] = s.slant[1];
    }
    return splice(line, from, to, one, 1);
  }
  CompactTable_BorderSegment stackPieces[8];
  CompactTable_BorderSegment *pieces = stackPieces;
  // A held segment yields at most four pieces (before, gap, overlap, after), with one more for the
  // tail. A window of one needs 6 and fits the stack array; a window of two asks for 10 and goes
  // to the heap.
  int64_t most = 4 * (int64_t)window + 2;
  if (most > 8) {
    pieces = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)most * sizeof *pieces);
    if (pieces == nullptr) return 1;
  }
  int32_t n = 0;
  // The first position of the new range not yet covered by a piece.
  int32_t position = s.first;
  for (int32_t i = from; i < to; i++) {
    const CompactTable_BorderSegment &h = line->segments[i];
    if (h.first < s.first) pieces[n++] = piece(h, h.first, s.first - 1);
    if (h.first > position) pieces[n++] = piece(s, position, h.first - 1);
    int32_t a = h.first > s.first ? h.first : s.first, b = h.last < s.last ? h.last : s.last;
    // Equal rank keeps the holder. Thick (13) laid on [3,5] of a thin (11) [0,9] gives thin [0,2],
    // thick [3,5], thin [6,9]; thin laid on an unslanted thick gives three thick pieces, which the
    // splice joins back into the unchanged segment.
    bool take = !equalAttributes(h, s) &&
                (force || CompactTable_lineStyleRank(s.style) > CompactTable_lineStyleRank(h.style));
    pieces[n++] = take ? piece(s, a, b) : piece(h, a, b);
    if (h.last > s.last) pieces[n++] = piece(h, s.last + 1, h.last);
    position = h.last + 1;
  }
  if (position <= s.last) pieces[n++] = piece(s, position, s.last);
  int err = splice(line, from, to, pieces, n);
  if (pieces != stackPieces) Pal_Mem_free(pieces);
  return err;
}

int CompactTable_BorderLine_fillGaps(CompactTable_BorderLine *line, const CompactTable_BorderSegment *segment,
                                     int32_t first, int32_t last) {
  if (line == nullptr || segment == nullptr) return 16;
  if (first > last) return 0;
  int32_t from = firstEndingFrom(line, first), to = from;
  while (to < line->count && line->segments[to].first <= last) to++;
  // No gap: nothing to do.
  int32_t reach = first;
  // Walks the covered stretch from first: for 0 to 9, [0,4] and [5,12] bring reach to 13, so there
  // is no gap, while [0,2] and [6,12] stop it at 3.
  for (int32_t i = from; i < to && reach <= last; i++) {
    if (line->segments[i].first > reach) break;
    if (line->segments[i].last + 1 > reach) reach = line->segments[i].last + 1;
  }
  if (reach > last) return 0;
  CompactTable_BorderSegment stackPieces[8];
  CompactTable_BorderSegment *pieces = stackPieces;
  // Each held segment adds at most the gap before it and itself, plus one tail gap.
  int64_t most = 2 * (int64_t)(to - from) + 1;
  if (most > 8) {
    pieces = (CompactTable_BorderSegment *)Pal_Mem_malloc((size_t)most * sizeof(CompactTable_BorderSegment));
    if (pieces == nullptr) return 1;
  }
  int32_t n = 0, position = first;
  for (int32_t i = from; i < to; i++) {
    const CompactTable_BorderSegment &h = line->segments[i];
    // The segment's own range does not limit the fill; it only decides slants, which survive where
    // a gap starts or ends exactly with it.
    if (h.first > position) pieces[n++] = piece(*segment, position, h.first - 1);
    // Held segments go in whole, even where they reach outside first to last, because the splice
    // replaces the entire window.
    pieces[n++] = h;
    if (h.last + 1 > position) position = h.last + 1;
  }
  if (position <= last) pieces[n++] = piece(*segment, position, last);
  int err = splice(line, from, to, pieces, n);
  if (pieces != stackPieces) Pal_Mem_free(pieces);
  return err;
}
