/*
 * Builds vector paths element by element in a growing word buffer, packs them into a bit stream of
 * coordinate deltas, and copies, transforms and walks them in both forms. The state field steers
 * it: Compressed turns the builders away, Closed demands a move first, and the states between name
 * the last element appended. Builders add elements through append, which secures room before it
 * writes. The stream is written by encode and read back by decodeElement, and the two must agree
 * on field layout. Code that moves the buffer works out end and lastMove from the old data pointer
 * before replacing it.
 */
#include "libraries/rasteriser/wasp_error.h"
#include "libraries/rasteriser/path.h"

#include <string.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"

static const size_t InitialWords = 32;

static size_t used(const Wasp_Path *p) { return (size_t)(p->end - p->data); }

// Keeps a pointer's offset when the words move to another buffer; null stays null.
static int32_t *rebase(const int32_t *pointer, const int32_t *from, int32_t *to) {
  return pointer ? to + (pointer - from) : NULL;
}

int Wasp_Path_create(Wasp_Path **out, int32_t resolution) {
  *out = NULL;
  Wasp_Path *p = (Wasp_Path *)Pal_Mem_malloc(sizeof *p);
  if (p == NULL) return Error_OutOfMemory;
  p->data = (int32_t *)Pal_Mem_malloc(InitialWords * sizeof(int32_t));
  if (p->data == NULL) {
    Pal_Mem_free(p);
    return Error_OutOfMemory;
  }
  p->end = p->data;
  p->lastMove = NULL;
  p->capacity = InitialWords;
  p->count = 0;
  p->resolution = resolution;
  p->state = Wasp_PathState_Closed;
  *out = p;
  return 0;
}

void Wasp_Path_destroy(Wasp_Path *path) {
  if (path == NULL) return;
  Pal_Mem_free(path->data);
  Pal_Mem_free(path);
}

void Wasp_Path_clear(Wasp_Path *path) {
  path->end = path->data;
  path->lastMove = NULL;
  path->count = 0;
  path->state = Wasp_PathState_Closed;
}

// Room for k more words: doubles the buffer (at least 32 words) when needed.
static int reserve(Wasp_Path *p, size_t k) {
  if (used(p) + k <= p->capacity) return 0;
  // With 30 of 32 words used, a cubic needing 7 more doubles the buffer to 64. A capacity below
  // 16, as an exactly sized copy can have, goes straight to 32.
  size_t words = p->capacity * 2 < InitialWords ? InitialWords : p->capacity * 2;
  if (words < used(p) + k) words = used(p) + k;
  if (words > SIZE_MAX / sizeof(int32_t)) return Error_OutOfMemory;
  int32_t *data = (int32_t *)Pal_Mem_realloc(p->data, words * sizeof(int32_t));
  if (data == NULL) return Error_OutOfMemory;
  // used(p) and rebase both measure from the old p->data, so that field is replaced last.
  p->end = data + used(p);
  p->lastMove = rebase(p->lastMove, p->data, data);
  p->data = data;
  p->capacity = words;
  return 0;
}

// Grows to exactly the words asked for, without the doubling of reserve.
int Wasp_Path_reserve(Wasp_Path *p, size_t words) {
  if (p->state == Wasp_PathState_Compressed) return Error_BadArgument;
  // Taking the used words off the limit, not adding them to words, keeps the test itself from
  // overflowing.
  if (words > SIZE_MAX / sizeof(int32_t) - used(p)) return Error_OutOfMemory;
  if (used(p) + words <= p->capacity) return 0;
  int32_t *data = (int32_t *)Pal_Mem_realloc(p->data, (used(p) + words) * sizeof(int32_t));
  if (data == NULL) return Error_OutOfMemory;
  p->end = data + used(p);
  p->lastMove = rebase(p->lastMove, p->data, data);
  p->data = data;
  p->capacity = used(p) + words;
  return 0;
}

// Appends tag and n points from xy; the state must allow it.
static int append(Wasp_Path *p, int32_t tag, const int32_t *xy, int n, int32_t state) {
  // Room is secured before the first word is written, so a failure leaves the path as it was.
  int error = reserve(p, 1 + 2 * (size_t)n);
  if (error) return error;
  *p->end++ = tag;
  for (int i = 0; i < 2 * n; i++) *p->end++ = xy[i];
  p->count++;
  p->state = state;
  return 0;
}

int Wasp_Path_moveTo(Wasp_Path *p, int32_t x, int32_t y) {
  if (p->state == Wasp_PathState_Compressed) return Error_BadArgument;
  if (p->state == Wasp_PathState_Moved) {
    // The move is the last element: its point is the last two words.
    p->end[-2] = x;
    p->end[-1] = y;
    return 0;
  }
  const int32_t xy[2] = {x, y};
  int error = append(p, Wasp_PathTag_Move, xy, 1, Wasp_PathState_Moved);
  if (error == 0) p->lastMove = p->end - 2;
  return error;
}

// The common gate of the drawing elements. After a close the state is Closed, so a new move is
// needed before drawing can go on.
static int draw(Wasp_Path *p, int32_t tag, const int32_t *xy, int n, int32_t state) {
  if (p->state == Wasp_PathState_Compressed) return Error_BadArgument;
  if (p->state == Wasp_PathState_Closed) return Error_Wasp_NoOpenSubpath;
  return append(p, tag, xy, n, state);
}

int Wasp_Path_lineTo(Wasp_Path *p, int32_t x, int32_t y) {
  const int32_t xy[2] = {x, y};
  return draw(p, Wasp_PathTag_Line, xy, 1, Wasp_PathState_Line);
}

int Wasp_Path_gapTo(Wasp_Path *p, int32_t x, int32_t y) {
  const int32_t xy[2] = {x, y};
  return draw(p, Wasp_PathTag_Gap, xy, 1, Wasp_PathState_Gap);
}

int Wasp_Path_quadraticTo(Wasp_Path *p, int32_t cx, int32_t cy, int32_t x, int32_t y) {
  const int32_t xy[4] = {cx, cy, x, y};
  return draw(p, Wasp_PathTag_Quadratic, xy, 2, Wasp_PathState_Quadratic);
}

int Wasp_Path_bezierTo(Wasp_Path *p, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t x,
                       int32_t y) {
  const int32_t xy[6] = {c1x, c1y, c2x, c2y, x, y};
  return draw(p, Wasp_PathTag_Bezier, xy, 3, Wasp_PathState_Bezier);
}

// Takes back the move's three words, its tag and point. The state becomes Closed whatever stood
// before the move, so drawing needs a new move even if the previous subpath was left open.
static void dropLoneMove(Wasp_Path *p) {
  if (p->state != Wasp_PathState_Moved) return;
  p->end -= 3;
  p->count--;
  p->lastMove = NULL;
  p->state = Wasp_PathState_Closed;
}

int Wasp_Path_close(Wasp_Path *p) {
  switch (p->state) {
  case Wasp_PathState_Closed:
    return 0;
  case Wasp_PathState_Compressed:
    return Error_BadArgument;
  case Wasp_PathState_Moved:
    dropLoneMove(p);
    return 0;
  default:
    return append(p, Wasp_PathTag_Close, NULL, 0, Wasp_PathState_Closed);
  }
}

// Reallocates the buffer to exactly n words; a failure keeps the old one.
static void resize(Wasp_Path *p, size_t n) {
  int32_t *data = (int32_t *)Pal_Mem_realloc(p->data, n * sizeof(int32_t));
  if (data == NULL) return; // harmless: the larger buffer stays
  p->end = data + used(p);
  p->lastMove = rebase(p->lastMove, p->data, data);
  p->data = data;
  p->capacity = n;
}

void Wasp_Path_complete(Wasp_Path *p) {
  if (p->state == Wasp_PathState_Compressed) return;
  dropLoneMove(p);
  // An empty path keeps its buffer, which avoids a reallocation to zero bytes.
  if (used(p) >= 1 && used(p) != p->capacity) resize(p, used(p));
}

/* ---- compressed form ------------------------------------------------------------------ */

static int pointsOf(int32_t tag) { return tag & 3; }

// Width of the fields that hold every delta in d[0..n).
static int widthFor(const int32_t *d, int n) {
  // One width serves a whole element, so its largest delta decides: 7 fits 4 bits (-8..7), 8 needs
  // 8 bits. An element without points gets 4, which keeps its header byte nonzero.
  static const int widths[5] = {4, 8, 12, 16, 24};
  for (int w : widths) {
    int32_t lo = -(1 << (w - 1)), hi = (1 << (w - 1)) - 1;
    int fits = 1;
    for (int i = 0; i < n && fits; i++) fits = d[i] >= lo && d[i] <= hi;
    if (fits) return w;
  }
  return 32;
}

// Bit writer filling words from their top bit down; with out null it only
// counts the words.
struct BitWriter {
  uint32_t *out;
  size_t words; // words flushed
  uint32_t cur;
  int free;     // bits left in cur
};

// A field is not split across words: one that does not fit the bits left starts the next word, and
// the bits skipped stay zero. getBits skips by the same rule.
static void putBits(BitWriter *w, uint32_t value, int bits) {
  if (bits > w->free) {
    if (w->out) w->out[w->words] = w->cur;
    w->words++;
    w->cur = 0;
    w->free = 32;
  }
  // A shift by 32 is undefined for a 32-bit value, hence the separate case. The mask cuts off the
  // sign bits of negative deltas, which would overwrite earlier fields.
  uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
  w->free -= bits;
  w->cur |= (value & mask) << w->free;
}

// Runs the compressor over the plain elements; returns the stream's words.
// With out set the stream is written there (which may be the path's own
// buffer: every element is read before its fields are written, and the
// words flushed never pass the words read).
static size_t encode(const int32_t *data, const int32_t *end, uint32_t *out) {
  // Example: a move to (10, 20) and a line to (15, 20) take 6 plain words. The move's deltas 10,
  // 20 need 8 bits and the line's 5, 0 need 4, giving the words 0x290A1415 and 0x50000000.
  BitWriter w = {out, 0, 0, 32};
  // The running point starts at (0, 0), so the first element's first deltas are its plain
  // coordinates; decoders must start there too.
  int32_t px = 0, py = 0;
  for (const int32_t *e = data; e < end;) {
    int32_t tag = *e;
    int n = pointsOf(tag);
    int32_t d[6];
    for (int i = 0; i < n; i++) {
      int32_t x = e[1 + 2 * i], y = e[2 + 2 * i];
      d[2 * i] = Wasp_wrapSub(x, px);
      d[2 * i + 1] = Wasp_wrapSub(y, py);
      px = x, py = y;
    }
    e += 1 + 2 * n;
    int width = widthFor(d, 2 * n);
    // The header holds width / 4 above the tag's low four bits: a line with 8-bit deltas is 0x25.
    // As the width is at least 4 no header is 0, which frees 0 as the end marker.
    putBits(&w, (uint32_t)(((width / 4) << 4) | (tag & 15)), 8);
    for (int i = 0; i < 2 * n; i++) putBits(&w, (uint32_t)d[i], width);
  }
  // The zero bits left in the last word serve as the end marker if there are at least 8; otherwise
  // a further zero word is added.
  if (w.free < 8) {
    if (out) out[w.words] = w.cur;
    w.words++;
    w.cur = 0;
  }
  if (out) out[w.words] = w.cur;
  return w.words + 1;
}

void Wasp_Path_doCompress(Wasp_Path *p) {
  if (p->state == Wasp_PathState_Compressed) return;
  // The first pass only counts, so the buffer can be enlarged before the second pass overwrites
  // the plain words.
  size_t words = encode(p->data, p->end, NULL);
  if (words > p->capacity) {
    // The end marker may need one word more than the plain data.
    int32_t *data = (int32_t *)Pal_Mem_realloc(p->data, words * sizeof(int32_t));
    if (data == NULL) return; // stays plain: still a valid path
    // Example: a single move with 32-bit deltas is 3 plain words but 4 stream words. lastMove is
    // not rebased here because it is cleared below.
    p->end = data + used(p);
    p->data = data;
    p->capacity = words;
  }
  // Reads the plain words up to the old end while writing over them, so end may be moved to the
  // stream's end only afterwards.
  encode(p->data, p->end, (uint32_t *)p->data);
  p->state = Wasp_PathState_Compressed;
  p->lastMove = NULL;
  p->end = p->data + words;
  if (words != p->capacity) resize(p, words);
}

void Wasp_Path_compress(Wasp_Path *p) {
  if (p->state == Wasp_PathState_Compressed) return;
  dropLoneMove(p);
  Wasp_Path_doCompress(p);
}

// Bit reader over a compressed stream; reading past the stream gives the
// end marker.
struct BitReader {
  const uint32_t *next, *end;
  uint32_t cur;
  int left; // unread bits of cur
};

// Returns 0 once the stream has no further word, leaving *value unset.
static int getBits(BitReader *r, int bits, uint32_t *value) {
  if (bits > r->left) {
    if (r->next >= r->end) return 0;
    r->cur = *r->next++;
    r->left = 32;
  }
  r->left -= bits;
  uint32_t v = (uint32_t)((uint64_t)r->cur >> r->left);
  *value = bits == 32 ? v : v & ((1u << bits) - 1);
  return 1;
}

static int32_t signExtend(uint32_t v, int bits) {
  if (bits == 32) return (int32_t)v;
  // Flipping the sign bit and subtracting it extends the sign: for 4 bits, 0xD ^ 8 = 5 and 5 - 8 =
  // -3.
  uint32_t sign = 1u << (bits - 1);
  return (int32_t)((v ^ sign) - sign);
}

// Decodes one element: its header byte (0 at the end) and its points,
// advancing the running point.
static int decodeElement(BitReader *r, int32_t *px, int32_t *py, int32_t pts[6]) {
  uint32_t h;
  if (!getBits(r, 8, &h) || h == 0) return 0;
  int width = (int)(h >> 4) * 4;
  if (width != 4 && width != 8 && width != 12 && width != 16 && width != 24 && width != 32)
    return 0; // not a stream this code wrote
  int n = pointsOf((int32_t)h);
  for (int i = 0; i < n; i++) {
    uint32_t dx, dy;
    if (!getBits(r, width, &dx) || !getBits(r, width, &dy)) return 0;
    *px = Wasp_wrapAdd(*px, signExtend(dx, width));
    *py = Wasp_wrapAdd(*py, signExtend(dy, width));
    pts[2 * i] = *px;
    pts[2 * i + 1] = *py;
  }
  return (int)h;
}

// With left at 0 the first getBits loads the first word.
static BitReader readerOf(const Wasp_Path *src) {
  BitReader r = {(const uint32_t *)src->data, (const uint32_t *)src->end, 0, 0};
  return r;
}

// dst must be another path than src: the plain words would overrun stream words not yet read.
void Wasp_Path_copyUncompressed(Wasp_Path *dst, const Wasp_Path *src) {
  BitReader r = readerOf(src);
  int32_t px = 0, py = 0, pts[6];
  int32_t *out = dst->data, *limit = dst->data + dst->capacity;
  for (;;) {
    int h = decodeElement(&r, &px, &py, pts);
    if (h == 0) break;
    int n = pointsOf(h);
    // An element is written whole or not at all. Its tag word is the sign-extended header byte,
    // width bits included, so a line may read 0x25 instead of 5; readers must mask the tag.
    if ((size_t)(limit - out) < 1 + 2 * (size_t)n) break;
    *out++ = (int32_t)(int8_t)(uint8_t)h;
    for (int i = 0; i < 2 * n; i++) *out++ = pts[i];
  }
  dst->end = out;
  // Closed is set even if the last subpath is open, so adding to the expanded path takes a new
  // move.
  dst->state = Wasp_PathState_Closed;
  dst->lastMove = NULL;
  dst->resolution = src->resolution;
  dst->count = src->count;
}

/* ---- reading ---------------------------------------------------------------------- */

int Wasp_Path_endPoint(const Wasp_Path *p, Point *point) {
  if (p == NULL || point == NULL) return 0;
  // Relies on the numeric order of the states: Moved to Bezier are the open ones, and in these the
  // last two words are the current point.
  if (p->state < Wasp_PathState_Moved || p->state > Wasp_PathState_Bezier) return 0;
  *point = {p->end[-2], p->end[-1]};
  return 1;
}

// The count test is needed for a compressed empty path, whose stream still has one word, the end
// marker.
int Wasp_Path_isEmpty(const Wasp_Path *p) { return used(p) == 0 || p->count == 0; }
int32_t *Wasp_Path_getInternalData(const Wasp_Path *p) { return p->data; }
size_t Wasp_Path_getInternalDataSize(const Wasp_Path *p) { return used(p); }

/* ---- copies ----------------------------------------------------------------------- */

Wasp_Path *Wasp_Path_copy(const Wasp_Path *src) {
  if (src == NULL) return NULL;
  // An empty source still gets a one-word buffer, so the allocator is not asked for zero bytes.
  size_t n = used(src) ? used(src) : 1;
  Wasp_Path *p = (Wasp_Path *)Pal_Mem_malloc(sizeof *p);
  if (p == NULL) return NULL;
  p->data = (int32_t *)Pal_Mem_malloc(n * sizeof(int32_t));
  if (p->data == NULL) {
    Pal_Mem_free(p);
    return NULL;
  }
  if (used(src)) memcpy(p->data, src->data, used(src) * sizeof(int32_t));
  p->end = p->data + used(src);
  p->lastMove = rebase(src->lastMove, src->data, p->data);
  p->capacity = n;
  p->count = src->count;
  p->resolution = src->resolution;
  p->state = src->state;
  return p;
}

int Wasp_Path_copyInto(const Wasp_Path *src, Wasp_Path *dst) {
  // Copying a path onto itself would hand memcpy overlapping ranges.
  if (src == dst) return 0;
  size_t n = used(src);
  if (dst->capacity < n) {
    int32_t *data = (int32_t *)Pal_Mem_realloc(dst->data, n * sizeof(int32_t));
    if (data == NULL) return Error_OutOfMemory;
    dst->end = data + used(dst);
    dst->lastMove = rebase(dst->lastMove, dst->data, data);
    dst->data = data;
    dst->capacity = n;
  }
  if (n) memcpy(dst->data, src->data, n * sizeof(int32_t));
  dst->end = dst->data + n;
  dst->lastMove = rebase(src->lastMove, src->data, dst->data);
  dst->count = src->count;
  dst->resolution = src->resolution;
  dst->state = src->state;
  return 0;
}

// Rounds the record up to a multiple of 8, so a 28-byte record takes 32 and the words after it
// start aligned.
static size_t recordBytes(void) { return (sizeof(Wasp_Path) + 7) & ~(size_t)7; }

size_t Wasp_Path_packedSize(const Wasp_Path *path) {
  return recordBytes() + used(path) * sizeof(int32_t);
}

// A compressed source stays compressed in the copy, since the words and the state are taken as
// they are.
Wasp_Path *Wasp_Path_pack(void *block, const Wasp_Path *src) {
  Wasp_Path *p = (Wasp_Path *)block;
  int32_t *data = (int32_t *)((char *)block + recordBytes());
  size_t n = used(src);
  if (n) memcpy(data, src->data, n * sizeof(int32_t));
  p->data = data;
  p->end = data + n;
  p->lastMove = rebase(src->lastMove, src->data, data);
  p->capacity = n;
  p->count = src->count;
  p->resolution = src->resolution;
  p->state = src->state;
  return p;
}

int Wasp_Path_ensureSpaceForCopy(Wasp_Path *dst, const Wasp_Path *src) {
  size_t need = used(src);
  if (src->state == Wasp_PathState_Compressed) {
    // Ten is ample: the densest element, a cubic with 4-bit deltas, puts 7 plain words into 8 + 6
    // * 4 = 32 bits. The limit is 40 because ten words are 40 bytes, so neither product overflows.
    if (need > SIZE_MAX / 40) return Error_OutOfMemory;
    need *= 10;
  }
  if (need > SIZE_MAX / sizeof(int32_t)) return Error_OutOfMemory;
  if (dst->capacity >= need) return 0;
  int32_t *data = (int32_t *)Pal_Mem_realloc(dst->data, need * sizeof(int32_t));
  if (data == NULL) return Error_OutOfMemory;
  dst->end = data + used(dst);
  dst->lastMove = rebase(dst->lastMove, dst->data, data);
  dst->data = data;
  dst->capacity = need;
  return 0;
}

void Wasp_Path_transformElements(const int32_t *first, const int32_t *end, int32_t *out,
                                 const Wasp_Transform *t) {
  while (first < end) {
    int32_t tag = *first;
    int n = pointsOf(tag);
    // Stops at an element whose points would run past end.
    if (end - first < 1 + 2 * n) break;
    *out = tag;
    Wasp_Transform_transformPoints((const Point *)(first + 1), n, (Point *)(out + 1), t);
    first += 1 + 2 * n;
    out += 1 + 2 * n;
  }
}

int Wasp_Path_transform(Wasp_Path *dst, const Wasp_Path *src, const Wasp_Transform *t) {
  if (src->state == Wasp_PathState_Compressed) {
    // A stream cannot be expanded over itself, so a compressed path needs a separate destination.
    if (dst == src) return Error_BadArgument;
    Wasp_Path_copyUncompressed(dst, src);
    Wasp_Path_transformElements(dst->data, dst->end, dst->data, t);
    return 0;
  }
  if (dst != src) {
    // Checked before any field of dst is written, so a refusal leaves dst unchanged.
    if (dst->capacity < used(src)) return Error_BadArgument;
    dst->end = dst->data + used(src);
    dst->lastMove = rebase(src->lastMove, src->data, dst->data);
    dst->count = src->count;
    dst->resolution = src->resolution;
    dst->state = src->state;
  }
  Wasp_Path_transformElements(src->data, src->end, dst->data, t);
  return 0;
}

// A compressed path is left unmoved, with no error reported. Sums wrap to 32 bits.
void Wasp_Path_translate(Wasp_Path *p, int32_t dx, int32_t dy) {
  if (p->state == Wasp_PathState_Compressed) return;
  for (int32_t *e = p->data; e < p->end;) {
    int n = pointsOf(*e);
    if (p->end - e < 1 + 2 * n) break;
    for (int i = 0; i < n; i++) {
      e[1 + 2 * i] = Wasp_wrapAdd(e[1 + 2 * i], dx);
      e[2 + 2 * i] = Wasp_wrapAdd(e[2 + 2 * i], dy);
    }
    e += 1 + 2 * n;
  }
}

/* ---- walks ------------------------------------------------------------------------ */

int Wasp_Path_processElementsBadTag(const int32_t *, void *, const int32_t *, const int32_t *) {
  return Error_Wasp_BadTag;
}

int Wasp_Path_processElements(const Wasp_Path *path, const Wasp_Path_ElementFn table[16],
                              void *context) {
  if (path->state == Wasp_PathState_Compressed)
    return Wasp_Path_processCompressedElements(path, table, context);
  const int32_t *current = NULL, *start = NULL;
  for (const int32_t *e = path->data; e < path->end;) {
    int32_t tag = *e;
    int n = pointsOf(tag);
    if (path->end - e < 1 + 2 * n) return Error_Wasp_BadTag; // a truncated element
    Wasp_Path_ElementFn fn = table[tag & 15];
    if (fn) {
      // The callback runs before current and start advance, so it sees where its segment begins. A
      // move after an unclosed subpath arrives with the old start still set, since slot 0 is not
      // called in between.
      int error = fn(e + 1, context, current, start);
      if (error) return error;
    }
    e += 1 + 2 * n;
    // A close has no points, so current stays at the last drawn point and does not return to the
    // move.
    if (n) current = e - 2;
    // Bit 3 marks a move, whose point becomes the subpath's start; a close ends the subpath.
    if (tag & 8) start = current;
    else if (n == 0) start = NULL;
  }
  if (start && table[0]) return table[0](NULL, context, current, start);
  return 0;
}

int Wasp_Path_processCompressedElements(const Wasp_Path *path,
                                        const Wasp_Path_ElementFn table[16], void *context) {
  BitReader r = readerOf(path);
  // Laid out as a plain path: current point, tag word, the element's points.
  int32_t local[9] = {0};
  // The start point needs its own copy because local is overwritten by each element.
  int32_t startCopy[2] = {0, 0};
  int haveCurrent = 0, haveStart = 0;
  int32_t px = 0, py = 0;
  for (;;) {
    int h = decodeElement(&r, &px, &py, local + 3);
    if (h == 0) break;
    int n = pointsOf(h);
    local[2] = (int32_t)(int8_t)(uint8_t)h;
    Wasp_Path_ElementFn fn = table[h & 15];
    if (fn) {
      // Callbacks can read the current point and tag in the three words before points, as in a
      // plain path. These pointers refer to locals, so they must not be kept after the call.
      int error = fn(local + 3, context, haveCurrent ? local : NULL, haveStart ? startCopy : NULL);
      if (error) return error;
    }
    if (n) {
      // The last point sits at local[1 + 2n]: index 3 for a line, 7 for a cubic. It moves to the
      // front as the next element's current point.
      local[0] = local[1 + 2 * n];
      local[1] = local[2 + 2 * n];
      haveCurrent = 1;
    }
    if (h & 8) {
      startCopy[0] = local[0];
      startCopy[1] = local[1];
      haveStart = 1;
    } else if (n == 0) {
      haveStart = 0;
    }
  }
  // An open start implies a point was decoded, so local holds a valid current point here.
  if (haveStart && table[0]) return table[0](NULL, context, local, startCopy);
  return 0;
}
