/*
 * Turns a filled or stroked path into an edge buffer: for each sub-pixel row a count, then the
 * sorted x intercepts of its edges, each with a direction bit. Preparation scales the path to
 * 1/256 pixel and moves it to the clip. Scan conversion walks it twice, first to count the words
 * each row needs and then to write them, so the rows can share one block; the count must not fall
 * below what the second walk writes. That block is the screen's buffer 0 until
 * Wasp_EdgeBuffer_createFromPath takes it over.
 */
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/scanconv.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/edgebuffer.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/stroke.h"
#include "libraries/rasteriser/transform.h"

namespace {

int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t abs64(int64_t a) { return a < 0 ? -a : a; }

// a x b in 16.16, clamped where fix16_mul would wrap (a wide stroke must not
// turn into a negative one).
int32_t mulClamped(int32_t a, int32_t b) { return Pal_saturate32(((int64_t)a * b) >> 16); }

/* ---- counting pass ------------------------------------------------------------------------ */

struct CountContext {
  // Lies in the row table's own pointer slots; Wasp_countIntercepts turns it into row lengths in
  // place.
  int64_t *diff; // difference table (count entries)
  int32_t count;
  int64_t y;
  // A row is 1 << shift path units high: 256 at level 0, 32 at level 3.
  int shift;
};

// Rows lo..hi (clamped to the buffer) each need `words` more words.
void addRows(CountContext *c, int64_t lo, int64_t hi, int64_t words) {
  // Two writes cover any range: one word for rows 1-2 of 4 puts +1 at row 1 and -1 at row 3, and
  // the later running sum fills in between. A range that reaches the last row needs no closing
  // entry.
  if (lo >= c->count || hi <= 0) return;
  int64_t a = max64(lo, 0), b = min64(hi, (int64_t)c->count - 1);
  c->diff[a] += words;
  if (b + 1 < c->count) c->diff[b + 1] -= words;
}

// Counts i0 to i1 inclusive, one row more than Wasp_renderLine fills, so the count errs on the
// large side. At level 0 an edge from y 0 to 512 counts rows 0-2 and later writes rows 0 and 1.
// With i0 equal to i1 no row centre is passed and nothing is needed.
void countEdge(CountContext *c, int64_t y0, int64_t y1) {
  int64_t h = (int64_t)1 << (c->shift - 1);
  int64_t i0 = (y0 + c->y + h) >> c->shift, i1 = (y1 + c->y + h) >> c->shift;
  if (i0 == i1) return;
  addRows(c, min64(i0, i1), max64(i0, i1), 1);
}

int countLine(const int32_t *points, void *context, const int32_t *current, const int32_t *) {
  // Without a current point there is no edge. renderLineFn makes the same test, as both passes
  // must see the same edges.
  if (current) countEdge((CountContext *)context, current[1], points[1]);
  return 0;
}

int countClose(const int32_t *, void *context, const int32_t *current, const int32_t *start) {
  if (current && start) countEdge((CountContext *)context, current[1], start[1]);
  return 0;
}

// A horizontal line meets a quadratic at most twice and a cubic at most three times, so each row
// the control points span gets that many words. The range is rounded out to whole 256-unit steps:
// at level 2 with c->y 0, y from 100 to 300 reserves rows 0-8.
void countCurve(CountContext *c, const int32_t *curve, int points, int64_t words) {
  int64_t lo = curve[1], hi = curve[1];
  for (int i = 0; i < points; i++) {
    lo = min64(lo, curve[4 + 2 * i]);
    hi = max64(hi, curve[4 + 2 * i]);
  }
  int64_t top = ((c->y + lo) & ~(int64_t)255) >> c->shift;
  int64_t bottom = ((c->y + hi + 256) & ~(int64_t)255) >> c->shift;
  addRows(c, top, bottom, words);
}

int countQuadratic(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  // points is the first control point. The start x and y and one further word must lie directly
  // before it in memory, so in the record words 0 and 1 are the start and the control points begin
  // at word 3.
  countCurve((CountContext *)context, points - 3, 2, 2);
  return 0;
}

int countBezier(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  countCurve((CountContext *)context, points - 3, 3, 3);
  return 0;
}

/* ---- filling pass ------------------------------------------------------------------------- */

struct RenderContext {
  uint32_t **rows;
  int32_t count;
  int64_t y;
  int shift;
  int64_t px, py; // the last point handed to a flattener's sink
  int64_t left, right; // path x of the window read ([INT64_MIN, INT64_MAX]: all)
};

void renderEdge(RenderContext *c, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Wasp_renderLine(x0, y0 + c->y, x1, y1 + c->y, c->rows, c->count, c->shift);
}

int renderLineFn(const int32_t *points, void *context, const int32_t *current, const int32_t *) {
  if (current) renderEdge((RenderContext *)context, current[0], current[1], points[0], points[1]);
  return 0;
}

int renderCloseFn(const int32_t *, void *context, const int32_t *current, const int32_t *start) {
  if (current && start) renderEdge((RenderContext *)context, current[0], current[1], start[0], start[1]);
  return 0;
}

// A flattener hands over just the end of each piece, so the context carries the previous point.
// renderCurve sets it to the curve's start before each split.
int renderPiece(const int32_t *point, void *context, const int32_t *, const int32_t *) {
  RenderContext *c = (RenderContext *)context;
  renderEdge(c, c->px, c->py, point[0], point[1]);
  c->px = point[0];
  c->py = point[1];
  return 0;
}

// 1 when a curve (record at curve, points after the start) leaves no
// intercept a flattening would not: wholly above or below the rows, it
// leaves none; wholly left or wholly right of the window read, where only
// the net direction and the parity of a row's crossings matter, its chord
// (with the same ends) crosses each row with the same net direction and
// parity as it does. The chord is rendered then.
int renderCurveAsChord(RenderContext *c, const int32_t *curve, int points) {
  const int64_t S = (int64_t)1 << c->shift, bottom = (int64_t)c->count * S;
  int left = 1, right = 1, above = 1, below = 1;
  for (int i = 0; i <= points; i++) {
    int word = i == 0 ? 0 : 1 + 2 * i;
    int64_t x = curve[word], y = (int64_t)curve[word + 1] + c->y;
    // A negative x counts as left even without a window, since append would clamp it to 0 anyway.
    left &= x < 0 || x <= c->left;
    right &= x >= c->right;
    above &= y <= 0;
    below &= y >= bottom;
  }
  if (above || below) return 1;
  if (!left && !right) return 0;
  renderEdge(c, curve[0], curve[1], curve[2 * points + 1], curve[2 * points + 2]);
  return 1;
}

// 1 when a curve's control points spread over more than twice the window's
// width or the rows' height: it is halved before it is flattened, so that
// the parts outside are cut to chords rather than flattened.
int curveIsLarge(const RenderContext *c, const int32_t *curve, int points) {
  int64_t x0 = curve[0], x1 = curve[0], y0 = curve[1], y1 = curve[1];
  for (int i = 1; i <= points; i++) {
    x0 = min64(x0, curve[1 + 2 * i]), x1 = max64(x1, curve[1 + 2 * i]);
    y0 = min64(y0, curve[2 + 2 * i]), y1 = max64(y1, curve[2 + 2 * i]);
  }
  const int64_t rows = (int64_t)c->count << c->shift;
  // The sentinels are tested before the subtraction, because INT64_MAX - INT64_MIN would overflow.
  // Without a window just the height can make a curve large.
  bool wide = c->right != INT64_MAX && c->left != INT64_MIN && x1 - x0 > 2 * (c->right - c->left);
  return wide || y1 - y0 > 2 * rows;
}

// Adds in 64 bits, so two large coordinates can't overflow, and rounds down.
int32_t half(int64_t a, int64_t b) { return (int32_t)((a + b) >> 1); }

int renderCurve(RenderContext *c, const int32_t *curve, int points, int depth) {
  if (renderCurveAsChord(c, curve, points)) return 0;
  // Each half is first tried as a chord again, so pieces outside the window drop out early. The
  // depth limit ends the recursion whatever the coordinates are.
  if (depth < 32 && curveIsLarge(c, curve, points)) {
    // De Casteljau at one half: first and second share the middle point.
    int32_t first[9] = {}, second[9] = {};
    int32_t px[4], py[4];
    for (int i = 0; i <= points; i++) {
      int word = i == 0 ? 0 : 1 + 2 * i;
      px[i] = curve[word], py[i] = curve[word + 1];
    }
    int32_t lx[4], ly[4], rx[4], ry[4];
    // The outer ends are saved before the loop, which overwrites px and py.
    lx[0] = px[0], ly[0] = py[0], rx[points] = px[points], ry[points] = py[points];
    // Each level averages neighbours in place; the first average belongs to the left half and the
    // last to the right. Cubic x values 0, 8, 16, 24 split into 0, 4, 8, 12 and 12, 16, 20, 24.
    for (int level = 1; level <= points; level++) {
      for (int i = 0; i + level <= points; i++) px[i] = half(px[i], px[i + 1]), py[i] = half(py[i], py[i + 1]);
      lx[level] = px[0], ly[level] = py[0];
      rx[points - level] = px[points - level], ry[points - level] = py[points - level];
    }
    // Restores the record layout that the index arithmetic expects; word 2 of each half stays 0.
    for (int i = 0; i <= points; i++) {
      int word = i == 0 ? 0 : 1 + 2 * i;
      first[word] = lx[i], first[word + 1] = ly[i];
      second[word] = rx[i], second[word + 1] = ry[i];
    }
    int error = renderCurve(c, first, points, depth + 1);
    return error ? error : renderCurve(c, second, points, depth + 1);
  }
  c->px = curve[0];
  c->py = curve[1];
  return points == 3 ? Wasp_Bezier_split(curve, renderPiece, c) : Wasp_Quadratic_split(curve, renderPiece, c);
}

int renderQuadraticFn(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  return renderCurve((RenderContext *)context, points - 3, 2, 0);
}

int renderBezierFn(const int32_t *points, void *context, const int32_t *, const int32_t *) {
  return renderCurve((RenderContext *)context, points - 3, 3, 0);
}

void fillTable(Wasp_Path_ElementFn table[16], int fillMode, Wasp_Path_ElementFn close,
               Wasp_Path_ElementFn line, Wasp_Path_ElementFn quadratic,
               Wasp_Path_ElementFn bezier) {
  for (int i = 0; i < 16; i++) table[i] = Wasp_Path_processElementsBadTag;
  // close stands under tag 0, Close and Move, so a subpath left open gets its closing edge before
  // the next one begins.
  table[0] = close;
  // When filling, a gap still bounds the area and has to be an edge, or its rows would be left
  // unbalanced.
  table[Wasp_PathTag_Gap] = fillMode ? line : nullptr;
  table[Wasp_PathTag_Close] = close;
  table[Wasp_PathTag_Line] = line;
  table[Wasp_PathTag_Quadratic] = quadratic;
  table[Wasp_PathTag_Bezier] = bezier;
  table[Wasp_PathTag_Move] = close;
}

// row[0] is both the count and the write index. The length from the counting pass has to cover
// each call, as room is not tested here. x is clamped so that it can't run into the direction bit.
void append(uint32_t **rows, int64_t i, int64_t o, uint32_t dir) {
  uint32_t *row = rows[i];
  uint32_t x = o < 0 ? 0 : o > Wasp_Intercept_XMask ? (uint32_t)Wasp_Intercept_XMask : (uint32_t)o;
  row[++row[0]] = x | dir;
}

int walk(const Wasp_Path *path, const Wasp_Path_ElementFn table[16], void *context) {
  if (path->state == Wasp_PathState_Compressed)
    return Wasp_Path_processCompressedElements(path, table, context);
  return Wasp_Path_processElements(path, table, context);
}

// Sorts n intercepts by x. A path's edges often come in x order (a table's
// rules, a row of glyphs), so a row is first sorted by insertion, which is
// linear on such a row; one that needs many moves is heap sorted instead,
// so that no row costs more than n log n.
void heapSortRun(uint32_t *a, int32_t n);

void sortRun(uint32_t *a, int32_t n) {
  const uint32_t mask = (uint32_t)Wasp_Intercept_XMask;
  // Counts places moved, not comparisons: 1000 intercepts may shift 8064 places in total before
  // the heap sort takes over.
  int64_t budget = 8 * (int64_t)n + 64;
  for (int32_t i = 1; i < n; i++) {
    uint32_t v = a[i], k = v & mask;
    int32_t j = i;
    while (j > 0 && (a[j - 1] & mask) > k) {
      a[j] = a[j - 1];
      j--;
    }
    a[j] = v;
    budget -= i - j;
    // v is already back in the array at this point, so the heap sort starts from a complete set.
    if (budget < 0) {
      heapSortRun(a, n);
      return;
    }
  }
}

// Heap sort of n intercepts by x.
void heapSortRun(uint32_t *a, int32_t n) {
  // The order is by x alone, with the direction bit masked off; intercepts of equal x may change
  // places.
  auto key = [&](int32_t i) { return a[i] & (uint32_t)Wasp_Intercept_XMask; };
  auto sift = [&](int32_t i, int32_t end) {
    for (;;) {
      int32_t c = 2 * i + 1;
      if (c >= end) return;
      if (c + 1 < end && key(c + 1) > key(c)) c++;
      if (key(c) <= key(i)) return;
      uint32_t t = a[i];
      a[i] = a[c];
      a[c] = t;
      i = c;
    }
  };
  // Builds a heap with the largest x at the root, starting from the last parent. The second loop
  // then swaps the root to the end of a shrinking range and repairs what is left.
  for (int32_t i = n / 2 - 1; i >= 0; i--) sift(i, n);
  for (int32_t end = n - 1; end > 0; end--) {
    uint32_t t = a[0];
    a[0] = a[end];
    a[end] = t;
    sift(0, end);
  }
}

// Sorts each row's intercepts by x for a reader of the window [lo, hi]
// only: an x outside it is moved to its nearer end first, which changes no
// span inside it. A row with many intercepts for the window's width is
// sorted by counting, through scratch (2 x (hi - lo + 1) words, or null),
// and each x keeps only what the rule sees of the intercepts there: the net
// crossings for non-zero winding, one or none for even-odd (every row of a
// filled path is balanced, so the spans stay as they were).
void sortRowsInWindow(uint32_t **rows, int32_t count, uint32_t lo, uint32_t hi, int evenOdd,
                      uint32_t *scratch) {
  const uint32_t range = hi - lo + 1, down = (uint32_t)Wasp_Intercept_Down;
  for (int32_t r = 0; r < count; r++) {
    uint32_t *a = rows[r] + 1;
    uint32_t n = rows[r][0];
    for (uint32_t i = 0; i < n; i++) {
      uint32_t x = a[i] & (uint32_t)Wasp_Intercept_XMask;
      if (x < lo) a[i] = (a[i] & down) | lo;
      else if (x > hi) a[i] = (a[i] & down) | hi;
    }
    // Counting visits the whole range for each row, so it has to pay: it takes at least 64
    // intercepts and a range of at most four times their number. A window of 1001 columns is
    // counted from 251 intercepts up.
    if (scratch == nullptr || n < 64 || (uint64_t)n * 4 < range) {
      sortRun(a, (int32_t)n);
      continue;
    }
    uint32_t *ups = scratch, *downs = scratch + range;
    memset(scratch, 0, (size_t)range * 2 * sizeof(uint32_t));
    for (uint32_t i = 0; i < n; i++) {
      uint32_t k = (a[i] & (uint32_t)Wasp_Intercept_XMask) - lo;
      if (a[i] & down) downs[k]++;
      else ups[k]++;
    }
    uint32_t m = 0;
    // The row is rewritten in place. That works because the tallies are complete and a column
    // yields at most as many entries as it held, so m can't pass n. Three up and one down leave
    // two up under non-zero winding; under even-odd those four leave none.
    for (uint32_t k = 0; k < range; k++) {
      if (evenOdd) {
        if ((ups[k] + downs[k]) & 1) a[m++] = lo + k;
        continue;
      }
      uint32_t v = (lo + k) | (ups[k] >= downs[k] ? 0 : down);
      for (uint32_t j = ups[k] >= downs[k] ? ups[k] - downs[k] : downs[k] - ups[k]; j > 0; j--) a[m++] = v;
    }
    rows[r][0] = m;
  }
}

// The smallest m with 2^m >= v: 65536 gives 16 and 65537 gives 17. Both 0 and 1 give 0, and values
// above 2^31 give 32.
uint32_t ceilLog2(uint32_t v) {
  uint32_t m = 0;
  while (m < 32 && ((uint64_t)1 << m) < v) m++;
  return m;
}

} // namespace

/* ---- steps ---------------------------------------------------------------------------------- */

void Wasp_initTable(uintptr_t *words, int32_t n) {
  for (int32_t i = 0; i < n; i++) words[i] = 0;
}

size_t Wasp_countIntercepts(const Wasp_Path *path, uintptr_t *counts, int32_t count, int32_t y,
                            int level, int fillMode, int *error) {
  CountContext c = {(int64_t *)counts, count, y, 8 - level};
  static_assert(sizeof(int64_t) == sizeof(uintptr_t), "difference table in pointer slots");
  Wasp_Path_ElementFn table[16];
  fillTable(table, fillMode, countClose, countLine, countQuadratic, countBezier);
  *error = walk(path, table, &c);
  // The running sum turns differences into lengths, plus one word for the row's own count: 2, 0,
  // -2 become 3, 3, 1, a total of 7. The caller must look at *error before using them.
  int64_t running = 0;
  size_t total = 0;
  for (int32_t i = 0; i < count; i++) {
    running += c.diff[i];
    c.diff[i] = 1 + running;
    total += (size_t)(1 + running);
  }
  return total;
}

void Wasp_initBuffer(uint32_t **rowTable, uint32_t *storage, int32_t n) {
  uint32_t *next = storage;
  for (int32_t i = 0; i < n; i++) {
    uintptr_t length;
    memcpy(&length, &rowTable[i], sizeof length); // the counting pass left a length here
    // The slot held the length until now, which is why it is read first. The zero written next is
    // the empty count that append raises.
    rowTable[i] = next;
    next[0] = 0;
    next += length;
  }
}

namespace {

int renderPath(const Wasp_Path *path, uint32_t **rows, int32_t count, int32_t y, int level,
               int fillMode, int64_t left, int64_t right) {
  RenderContext c = {rows, count, y, 8 - level, 0, 0, left, right};
  Wasp_Path_ElementFn table[16];
  fillTable(table, fillMode, renderCloseFn, renderLineFn, renderQuadraticFn, renderBezierFn);
  return walk(path, table, &c);
}

} // namespace

int Wasp_Path_render(const Wasp_Path *path, uint32_t **rows, int32_t count, int32_t y,
                     int level, int fillMode) {
  return renderPath(path, rows, count, y, level, fillMode, INT64_MIN, INT64_MAX);
}

void Wasp_renderLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, uint32_t **rows,
                     int32_t count, int shift) {
  if (y0 == y1) return;
  // The direction is taken from the original end points, before they are swapped to put the
  // smaller y first.
  uint32_t dir = y0 > y1 ? (uint32_t)Wasp_Intercept_Down : 0;
  int64_t xt = x0, yt = y0, xb = x1, yb = y1;
  if (y0 > y1) {
    xt = x1, yt = y1, xb = x0, yb = y0;
  }
  const int64_t S = (int64_t)1 << shift, h = S >> 1;
  if (yt >= (int64_t)count * S || yb <= 0) return;
  int64_t f = xt > xb ? 1 : -1, e = abs64(xt - xb);
  // A row is crossed when its centre, i × S + h, is greater than yt and not greater than yb. The
  // half-open test keeps a shared vertex from counting twice: at level 0, edges 0-128 and 128-256
  // give row 0 one crossing between them.
  int64_t l = (yt + h) >> shift, n = (yb + h) >> shift;
  int64_t m = (n - l) * S;
  if (m == 0) return;
  // Rows above the buffer are cut off after m is taken, so the slope stays that of the whole edge.
  l = max64(l, 0);
  // The walk goes from the bottom end upwards. o is the column nearest to that end, and the
  // remainders r and ry seed the error term v of the sloped cases.
  int64_t o = (xb + h) >> shift, r = xb - o * S, ry = yb - n * S;
  if (e == 0) {
    for (int64_t i = min64(n, count) - 1; i >= l; i--) append(rows, i, o, dir);
  } else if (e < m) {
    // Steep: one row per step, x moves at most one unit.
    int64_t v = 2 * ((f * m * r + e * ry) >> shift) - m;
    while (n > count && v > 0) { // settle v into (−2m, 0] before skipping
      v += 2 * e;
      if (v > 0) o += f, v -= 2 * m;
      n--;
    }
    if (n > count) { // the rows below the buffer, in one step
      int64_t k = n - count, total = v + 2 * e * k;
      // q is the number of column changes in k rows, rounded up so that v lands in (−2m, 0] again.
      // With m 1024, e 512, v −1024 and k 5, total is 4096, q is 2 and v ends at 0.
      int64_t q = total > 0 ? (total + 2 * m - 1) / (2 * m) : 0;
      o += f * q;
      v = total - 2 * m * q;
      n = count;
    }
    // v gains 2e per row and a column change costs 2m. For (0, 0) to (512, 1024) at level 0, o
    // starts at 2 and v at −1024, and rows 3 down to 0 receive 2, 1, 1, 0.
    for (int64_t i = n - 1; i >= l; i--) {
      v += 2 * e;
      if (v > 0) o += f, v -= 2 * m;
      append(rows, i, o, dir);
    }
  } else if (e > m) {
    // Shallow: several x steps per row; each row's steps are taken at once.
    int64_t v = 2 * ((-f * m * r - e * ry) >> shift) - e;
    auto row = [&]() { // the x steps up to and including the next row change
      // j is the fewest steps of 2m that bring v above 0; the row change then takes 2e off. With e
      // 1536, m 512 and no remainders, v starts at −1536, the first row takes 2 steps and the next
      // 3.
      int64_t j = v > 0 ? 1 : -v / (2 * m) + 1;
      o += f * j;
      v += 2 * m * j - 2 * e;
    };
    while (n > count && v > 0) row(), n--;
    if (n > count) { // v <= 0 from here: skip the rows below the buffer at once
      int64_t k = n - count;
      // The same sum over k rows: with e 1536, m 512, v −1536 and k 2, j is 4608 / 1024 + 1 = 5,
      // which equals the 2 + 3 steps of the single rows.
      int64_t j = (2 * e * (k - 1) - v) / (2 * m) + 1;
      o += f * j;
      v += 2 * m * j - 2 * e * k;
      n = count;
    }
    for (int64_t i = n - 1; i >= l; i--) {
      row();
      append(rows, i, o, dir);
    }
  } else {
    // The width equals the rounded height, so each row moves one column. The remainders decide
    // just whether the start shifts by one, and skipped rows become a plain product.
    int64_t v = e + 2 * ((-f * e * r - e * ry) >> shift);
    if (v <= 0) o += f;
    if (n > count) o += (n - count) * f, n = count;
    for (int64_t i = n - 1; i >= l; i--) {
      o += f;
      append(rows, i, o, dir);
    }
  }
}

void Wasp_sortIntercepts(uint32_t **rows, int32_t count) {
  for (int32_t r = 0; r < count; r++) sortRun(rows[r] + 1, (int32_t)rows[r][0]);
}

/* ---- scan conversion ------------------------------------------------------------------------ */

int Wasp_Path_scanConvert(const uintptr_t *setup, Wasp_EdgeBuffer *edgeBuffer) {
  // setup is the shape array that Wasp_Path_prepare fills: path, level, rule and screen in slots 0
  // to 3 and the fill mode in slot 5. Slot 4 is not read here.
  const Wasp_Path *path = (const Wasp_Path *)setup[0];
  int level = (int)setup[1];
  Wasp_Screen *screen = (Wasp_Screen *)setup[3];
  int fillMode = (int)setup[5];
  int32_t count = edgeBuffer->count;
  if (level < 0 || level > 3 || count <= 0) return Error_BadArgument;
  size_t tableBytes = (size_t)count * sizeof(void *);
  if (tableBytes > Wasp_ScanConvert_MaxBytes) return Error_OutOfMemory;
  void *block;
  size_t size;
  Wasp_Screen_resizeBuffer(screen, 0, tableBytes, &block, &size);
  if (!block) return Error_OutOfMemory;
  uintptr_t *table = (uintptr_t *)block;
  Wasp_initTable(table, count);
  int error = 0;
  size_t words = Wasp_countIntercepts(path, table, count, edgeBuffer->y, level, fillMode, &error);
  if (error) return error;
  // Divides the space left rather than multiplying words, so the test itself can't overflow.
  if (words > (Wasp_ScanConvert_MaxBytes - tableBytes) / 4) return Error_OutOfMemory;
  // The row lengths at the start of the block must still be there after it grows, because
  // Wasp_initBuffer reads them. The address is fetched again, and table is not used past this
  // call.
  Wasp_Screen_resizeBuffer(screen, 0, tableBytes + words * 4, &block, &size);
  if (!block) return Error_OutOfMemory;
  uint32_t **rows = (uint32_t **)block;
  edgeBuffer->rows = rows;
  edgeBuffer->size = size;
  edgeBuffer->data = (uint32_t *)((char *)block + tableBytes);
  Wasp_initBuffer(rows, edgeBuffer->data, count);
  // With a window to read (x0 to x1, in pixels from the buffer's left),
  // only how often and which way the rows are crossed matters outside it.
  int64_t lo = (int64_t)edgeBuffer->x0 << level, hi = (int64_t)edgeBuffer->x1 << level;
  // Equal x0 and x1 make hi equal lo and turn the window off, which Wasp_createEBFromPath relies
  // on. hi has to fit the x bits because intercepts are clamped to it.
  bool window = edgeBuffer->x0 >= 0 && hi > lo && hi <= (int64_t)Wasp_Intercept_XMask;
  // The shift takes sub-pixel columns to 1/256 pixel, the unit of the path: an x0 of 10 becomes
  // 2560 at each level.
  error = window ? renderPath(path, rows, count, edgeBuffer->y, level, fillMode, lo << (8 - level),
                              hi << (8 - level))
                 : renderPath(path, rows, count, edgeBuffer->y, level, fillMode, INT64_MIN, INT64_MAX);
  if (error) return error;
  if (window) {
    // Scratch is an aid, not a need. For a wide window or after a failed allocation it stays null,
    // and the rows are sorted by sortRun.
    uint32_t *scratch = nullptr;
    if (hi - lo < Wasp_ScanConvert_MaxCountingRange)
      scratch = (uint32_t *)Pal_Mem_malloc((size_t)(hi - lo + 1) * 2 * sizeof(uint32_t));
    sortRowsInWindow(rows, count, (uint32_t)lo, (uint32_t)hi, setup[2] == 1, scratch);
    Pal_Mem_free(scratch);
  } else {
    Wasp_sortIntercepts(rows, count);
  }
  // Points at the rows of the last pixel line: with 16 rows at level 2 that is row 12. A buffer
  // with fewer rows than one group uses row 0.
  edgeBuffer->lastRowGroup = rows + count - (1 << level);
  if (edgeBuffer->lastRowGroup < rows) edgeBuffer->lastRowGroup = rows;
  edgeBuffer->rule = (int32_t)setup[2];
  return 0;
}

/* ---- preparation ---------------------------------------------------------------------------- */

int Wasp_Path_prepare(const Wasp_Figure *figure, Wasp_Screen *screen, int32_t originX,
                      int32_t originY, Wasp_FigurePrepared *prepared, BoundingBox *clip,
                      BoundingBox *pathBox) {
  const Wasp_Path *source = figure->shape.path.path;
  // The screen's working path is overwritten here, and the result in shape[0] points to it, so it
  // holds good until the screen's next preparation.
  Wasp_Path *work = screen->path;
  Wasp_Transform t = figure->shape.path.transform ? *figure->shape.path.transform
                                                  : *Wasp_Transform_getId();
  int stroked = figure->shape.path.stroked != 0;
  if (figure->shape.path.level < 0 || figure->shape.path.level > 3) return Error_BadArgument;
  prepared->shape[1] = (uintptr_t)figure->shape.path.level;
  prepared->shape[3] = (uintptr_t)screen;
  prepared->shape[5] = stroked ? 0 : 1;
  if (!source || !work || source->resolution <= 0 || screen->colour.resolution <= 0)
    return Error_Wasp_PathUnusable;
  // A 16.16 scale that also turns pixels into 1/256 pixel: equal resolutions give 1 << 24, which
  // is 256.0. Zero is refused, and so is a ratio of 128 or more, which would not fit an int32_t.
  uint64_t factor = ((uint64_t)(uint32_t)screen->colour.resolution << 24) /
                    (uint64_t)(uint32_t)source->resolution;
  if (factor == 0 || factor > INT32_MAX) return Error_Wasp_PathUnusable;
  int err;
  if (!stroked) {
    prepared->shape[2] = (uintptr_t)(figure->shape.path.fillRule == 1 ? 1 : 0);
    Wasp_Transform_scale(&t, (int32_t)factor);
    err = Wasp_Path_ensureSpaceForCopy(work, source);
    if (err) return err;
  } else {
    // The outline of a stroke may overlap itself, so it is filled by non-zero winding whatever the
    // figure's fill rule says; even-odd would leave holes there.
    prepared->shape[2] = 0;
    uint32_t big = 0;
    const int32_t words[4] = {t.a, t.b, t.c, t.d};
    for (int32_t w : words) {
      // Negating as unsigned gives INT32_MIN its true magnitude, which a signed negation can't
      // hold.
      uint32_t a = w < 0 ? (uint32_t)0 - (uint32_t)w : (uint32_t)w;
      if (a > big) big = a;
    }
    // The scaling is split in two. The path is stroked at fs, which is 2^m × factor, and t is then
    // divided by 2^m, which leaves its entries at most 1.0 in size. For the identity big is 65536,
    // so m is 16, fs equals factor and t is scaled by 1 << 16, or 1.0.
    uint32_t m = ceilLog2(big ? big : 1);
    int32_t fs = Pal_saturate32((int64_t)((((uint64_t)1 << m) * factor) >> 16));
    Wasp_Stroke record = figure->shape.path.stroke;
    record.width = mulClamped(record.width, fs);
    record.mitreLimit = mulClamped(record.mitreLimit, fs);
    record.triangleHalfBase = mulClamped(record.triangleHalfBase, fs);
    record.triangleLength = mulClamped(record.triangleLength, fs);
    // Flag bit 0 sets a least width of 256 units, one pixel under the identity transform, so that
    // thin lines don't vanish.
    if ((record.flags & 1) && record.width < 256) record.width = 256;
    t.tx = mulClamped(t.tx, fs);
    t.ty = mulClamped(t.ty, fs);
    Wasp_Transform_scale(&t, Pal_saturate32((int64_t)1 << (32 - m)));
    // The screen's area relative to the origin, in 1/256 pixel, is mapped back through t to match
    // the coordinates the path is stroked in.
    BoundingBox box = {Pal_saturate32(-(int64_t)originX * 256), Pal_saturate32(-(int64_t)originY * 256),
                       Pal_saturate32(((int64_t)screen->colour.width - originX) * 256),
                       Pal_saturate32(((int64_t)screen->colour.height - originY) * 256)};
    BoundingBox_transformInverse(&box, &t);
    // k is how far the paint may reach from the centre line: the width, half the mitre limit
    // rounded up, or the size of a triangle cap. The box grows by it so that a line just off the
    // screen keeps its visible part.
    int64_t k = record.width < 0 ? -(int64_t)record.width : record.width; // either side
    uint32_t join = (record.flags >> 1) & 3, startCap = (record.flags >> 3) & 3,
             endCap = (record.flags >> 5) & 3;
    if (join == Wasp_Stroke_Join_Mitre) k = max64(k, ((int64_t)record.mitreLimit + 1) >> 1);
    if (startCap == Wasp_Stroke_Cap_Triangle || endCap == Wasp_Stroke_Cap_Triangle)
      k = max64(k, max64(record.triangleHalfBase, record.triangleLength));
    box = {Pal_saturate32(box.x0 - k), Pal_saturate32(box.y0 - k), Pal_saturate32(box.x1 + k),
           Pal_saturate32(box.y1 + k)};
    Wasp_Path_clear(work);
    work->resolution = source->resolution;
    const Wasp_Transform scale = {fs, 0, 0, fs, 0, 0};
    err = Wasp_Path_stroke(screen->context, source, work, &scale, &record, fs, &box);
    if (err) return err;
    // The outline lies in work now, so the transform below reads and writes the same path.
    source = work;
  }
  t.tx = Pal_saturate32((int64_t)t.tx + (int64_t)originX * 256);
  t.ty = Pal_saturate32((int64_t)t.ty + (int64_t)originY * 256);
  err = Wasp_Path_transform(work, source, &t);
  if (err) return err;
  BoundingBox raw;
  Wasp_Path_getRawBoundingBox(nullptr, work, &raw);
  // Rounds outwards to whole pixels: a raw x0 of −1 gives −1 and a raw x1 of 257 gives 2.
  BoundingBox box = {raw.x0 >> 8, raw.y0 >> 8, Pal_saturate32(((int64_t)raw.x1 + 255) >> 8),
                     Pal_saturate32(((int64_t)raw.y1 + 255) >> 8)};
  if (raw.x0 > raw.x1 || raw.y0 > raw.y1) box = {0, 0, 0, 0}; // no points
  BoundingBox_intersect(clip, &box);
  if (pathBox) *pathBox = box;
  prepared->shape[0] = (uintptr_t)work;
  prepared->shape[4] = (uintptr_t)(intptr_t)((int64_t)clip->x0 - box.x0);
  // x is measured from the path's own left edge, which keeps intercepts from going negative, while
  // y starts at the clip's top, the first row kept. shape[4] holds the pixels between the path's
  // left edge and the clip's.
  Wasp_Path_translate(work, Pal_saturate32(-(int64_t)box.x0 * 256), Pal_saturate32(-(int64_t)clip->y0 * 256));
  return 0;
}

int Wasp_EdgeBuffer_prepare(const Wasp_Figure *figure, Wasp_Screen *screen, int32_t originX,
                            int32_t originY, Wasp_FigurePrepared *prepared, BoundingBox *clip,
                            BoundingBox *bufferBox) {
  const Wasp_EdgeBuffer *e = figure->shape.edgeBuffer.edges;
  if (!e) return Error_Wasp_UnsupportedFormat;
  int level = figure->shape.edgeBuffer.level;
  if (level < 0 || level > 3) return Error_BadArgument;
  // e->y is in 1/256 pixel while e->x0 and e->x1 are whole pixels; count is in sub-pixel rows,
  // hence the shift by level below.
  int64_t top = (int64_t)originY + (e->y >> 8);
  BoundingBox box = {Pal_saturate32((int64_t)originX + e->x0), Pal_saturate32(top),
                     Pal_saturate32((int64_t)originX + e->x1), Pal_saturate32(top + (e->count >> level))};
  BoundingBox_intersect(clip, &box);
  if (bufferBox) *bufferBox = box;
  prepared->shape[0] = (uintptr_t)e;
  prepared->shape[1] = (uintptr_t)level;
  // The slots differ from those of Wasp_Path_prepare: here 2 is the screen, and 3 and 4 are the
  // columns and pixel lines to skip inside the buffer.
  prepared->shape[2] = (uintptr_t)screen;
  prepared->shape[3] = (uintptr_t)(intptr_t)((int64_t)clip->x0 - box.x0);
  prepared->shape[4] = (uintptr_t)(intptr_t)((int64_t)clip->y0 - box.y0);
  return 0;
}

int Wasp_Path_getRenderBox(void *context, const Wasp_Figure *figure, int32_t resolution,
                           BoundingBox *box) {
  const Wasp_Path *path = figure->shape.path.path;
  if (!path || path->resolution <= 0 || resolution <= 0) return Error_Wasp_PathUnusable;
  uint64_t factor = ((uint64_t)(uint32_t)resolution << 24) / (uint64_t)(uint32_t)path->resolution;
  if (factor == 0 || factor > INT32_MAX) return Error_Wasp_PathUnusable;
  Wasp_Transform t = figure->shape.path.transform ? *figure->shape.path.transform
                                                  : *Wasp_Transform_getId();
  if (!figure->shape.path.stroked) {
    const Wasp_Transform scale = {(int32_t)factor, 0, 0, (int32_t)factor, 0, 0};
    Wasp_Transform_update(&t, &scale);
    return Wasp_Path_getBoundingBox(context, path, &t, box);
  }
  uint32_t big = 0;
  const int32_t words[4] = {t.a, t.b, t.c, t.d};
  for (int32_t w : words) {
    uint32_t a = w < 0 ? (uint32_t)0 - (uint32_t)w : (uint32_t)w;
    if (a > big) big = a;
  }
  // big is a divisor below, so a matrix of four zeros is refused here, whereas Wasp_Path_prepare
  // goes on with 1 in its place.
  if (big == 0) return Error_Wasp_PathUnusable;
  // Takes the largest matrix entry itself, not the next power of two, and undoes it afterwards
  // through 2^32 / big: an entry of 2.0, 131072, gives 32768, or 0.5.
  int32_t fs = Pal_saturate32((int64_t)((factor * big) >> 16));
  Wasp_Stroke record = figure->shape.path.stroke;
  record.width = mulClamped(record.width, fs);
  record.mitreLimit = mulClamped(record.mitreLimit, fs);
  record.triangleHalfBase = mulClamped(record.triangleHalfBase, fs);
  record.triangleLength = mulClamped(record.triangleLength, fs);
  if ((record.flags & 1) && record.width < 256) record.width = 256;
  const Wasp_Transform scale = {fs, 0, 0, fs, 0, 0};
  int err = Wasp_Path_getStrokeBox(context, path, box, &scale, &record);
  // An empty box goes back as it is, before the transform could turn its reversed corners into a
  // real area.
  if (err || box->x0 > box->x1 || box->y0 > box->y1) return err;
  t.tx = mulClamped(t.tx, fs);
  t.ty = mulClamped(t.ty, fs);
  int32_t inverse = Pal_saturate32((int64_t)(((uint64_t)1 << 32) / big));
  const Wasp_Transform shrink = {inverse, 0, 0, inverse, 0, 0};
  Wasp_Transform_update(&t, &shrink);
  BoundingBox_transform(box, &t);
  return 0;
}

/* ---- stand-alone buffers ---------------------------------------------------------------------- */

int Wasp_createEBFromPath(Wasp_EdgeBuffer *edgeBuffer, const Wasp_Figure *figure,
                          Wasp_Screen *screen, BoundingBox *box, Wasp_FigurePrepared *prepared) {
  edgeBuffer->rows = nullptr;
  edgeBuffer->data = nullptr;
  int err = Wasp_Path_prepare(figure, screen, 0, 0, prepared, box, nullptr);
  if (err) return err;
  if (box->x0 >= box->x1 || box->y0 >= box->y1) return Error_Wasp_PathUnusable;
  int level = (int)prepared->shape[1];
  int64_t rows = ((int64_t)box->y1 - box->y0) << level;
  if (rows > Wasp_EdgeBuffer_MaxRows) return Error_Wasp_PathUnusable;
  edgeBuffer->count = (int32_t)rows;
  edgeBuffer->y = 0;
  // Equal ends switch the window off, so the rows keep intercepts over the shape's full width,
  // measured from its left edge.
  edgeBuffer->x0 = 0;
  edgeBuffer->x1 = 0;
  return Wasp_Path_scanConvert(prepared->shape, edgeBuffer);
}

int Wasp_EdgeBuffer_createFromPath(Wasp_EdgeBuffer **out, const Wasp_Figure *figure,
                                   Wasp_Screen *screen, const BoundingBox *limit) {
  *out = nullptr;
  BoundingBox box;
  BoundingBox_setMax(&box);
  if (limit) box = *limit;
  Wasp_EdgeBuffer *e = (Wasp_EdgeBuffer *)Pal_Mem_malloc(sizeof *e);
  if (!e) return Error_OutOfMemory;
  *e = {};
  Wasp_FigurePrepared prepared = {};
  BoundingBox whole = {};
  int err = Wasp_Path_prepare(figure, screen, 0, 0, &prepared, &box, &whole);
  // This returns 0 with *out still null, so a caller that gives a limit must test the pointer too.
  // whole tells a shape outside the limit from one with no area, which is an error below.
  if (!err && limit && (box.x0 >= box.x1 || box.y0 >= box.y1) && whole.x0 < whole.x1 &&
      whole.y0 < whole.y1) {
    Pal_Mem_free(e); // a shape wholly outside limit
    return 0;
  }
  const int level = (int)prepared.shape[1];
  const int64_t rows = ((int64_t)box.y1 - box.y0) << level;
  if (!err && (box.x0 >= box.x1 || box.y0 >= box.y1 || rows > Wasp_EdgeBuffer_MaxRows))
    err = Error_Wasp_PathUnusable;
  // The intercepts are relative to the shape's left edge, skip pixels left
  // of box. Within a limit only box's columns are read, which bounds what is
  // sorted, and the intercepts are then moved to box's left edge.
  const int64_t skip = (int64_t)(intptr_t)prepared.shape[4];
  // Pixels to sub-pixel columns: with 40 pixels skipped, a box 10 wide and level 2, lo is 160 and
  // hi is 200.
  const int64_t lo = skip << level, hi = (skip + ((int64_t)box.x1 - box.x0)) << level;
  if (!err && limit && (skip < 0 || hi > (int64_t)Wasp_Intercept_XMask))
    err = Error_Wasp_PathUnusable;
  if (!err) {
    e->count = (int32_t)rows;
    // For the scan conversion these two fields are the window, counted from the shape's left edge;
    // they get their lasting values after it.
    if (limit) e->x0 = (int32_t)skip, e->x1 = (int32_t)(skip + ((int64_t)box.x1 - box.x0));
    err = Wasp_Path_scanConvert(prepared.shape, e);
  }
  // Just the record is freed, since a block of rows made so far still belongs to the screen.
  if (err) {
    Pal_Mem_free(e);
    return err;
  }
  // The same amount comes off each intercept and the direction bit is put back, so the rows stay
  // sorted. Without a limit nothing was cut off on the left and no shift is needed.
  if (limit && lo > 0) {
    for (int32_t r = 0; r < e->count; r++) {
      uint32_t *row = e->rows[r];
      for (uint32_t i = 1; i <= row[0]; i++) {
        int64_t x = (int64_t)(row[i] & (uint32_t)Wasp_Intercept_XMask) - lo;
        row[i] = (row[i] & (uint32_t)Wasp_Intercept_Down) | (uint32_t)(x < 0 ? 0 : x);
      }
    }
  }
  // From here the fields give the place on the screen, in the units Wasp_EdgeBuffer_prepare reads:
  // y in 1/256 pixel, x0 and x1 in pixels.
  e->y = Pal_saturate32((int64_t)box.y0 * 256);
  e->x0 = box.x0;
  e->x1 = box.x1;
  screen->buffers[0] = nullptr; // the block now belongs to the edge buffer
  screen->bufferSizes[0] = 0;
  *out = e;
  return 0;
}
