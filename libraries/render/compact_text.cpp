// Compact text streams. See compact_text.h for the contract.
#include "libraries/render/compact_text.h"

#include <limits.h>

#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/fonts/font.h"
#include "libraries/render/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include <string.h>

#include "libraries/platform/runtime/pal_string.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"

namespace {

// Writes positioned strings into a byte stream and reads them back to draw, cost, measure, extract
// and count the text of a layout object. Two positions share one buffer: B takes opcodes, operands
// and narrow characters, while U marks the aligned end where 16-bit units go, so an odd byte left
// beside units is filled by a later opcode. The reader repeats the same moves of B and U step for
// step; a change to one side must be made to the other. Spacings and pen position are running
// state, so a stream is read from its start.
constexpr int32_t MaxMove = 0x7FFFFE;
// Both limits keep a move within three operand bytes, because the opcode has two bits for each
// byte count: operandBytes(0x7FFFFE) is 3.
constexpr int32_t MinMove = -0x7FFFFF;
constexpr int32_t ShutdownBudget = 200;

/* ---- writing ---------------------------------------------------------------------------- */

// Room for n more bytes past the aligned end; 0 or 1 (builder unchanged).
int extendBuffer(CompactText_Builder *b, int32_t n) {
  int64_t need = (int64_t)n + 2 * (int64_t)b->U;
  if (b->capacity >= need) return 0;
  int64_t cap = ((int64_t)b->capacity + n + 511) & ~(int64_t)511;
  if (cap < need) cap = (need + 511) & ~(int64_t)511;
  if (cap > INT32_MAX / 2) return Error_OutOfMemory;
  uint8_t *nb;
  // The first buffer lies inside the builder and cannot be handed to realloc, so its bytes are
  // copied to a new block.
  if (b->buffer == b->inlineBuffer) {
    nb = (uint8_t *)Pal_Mem_malloc((size_t)cap);
    if (nb == nullptr) return Error_OutOfMemory;
    memcpy(nb, b->inlineBuffer, (size_t)b->capacity);
  } else {
    nb = (uint8_t *)Pal_Mem_realloc(b->buffer, (size_t)cap);
    if (nb == nullptr) return Error_OutOfMemory;
  }
  b->buffer = nb;
  b->capacity = (int32_t)cap;
  return 0;
}

// An even B is the aligned end: the byte opens a new unit and leaves its odd half as the next B.
// An odd B is such a hole, and once it is filled B jumps to the aligned end, past any units
// written meanwhile.
void putByte(CompactText_Builder *b, uint8_t v) {
  b->buffer[b->B] = v;
  if (b->B & 1) {
    b->B = 2 * b->U;
  } else {
    b->U++;
    b->B++;
  }
}

// Units go to the aligned end and leave an open hole alone. An opcode at byte 0 followed by three
// units gives B = 1 and U = 4; the next opcode lands in byte 1 and the byte after it in byte 8.
void putUnits(CompactText_Builder *b, const uint16_t *units, int32_t n) {
  int32_t end = 2 * b->U;
  memcpy(b->buffer + end, units, (size_t)n * 2);
  b->U += n;
  if (b->B == end) b->B = 2 * b->U;
}

// Counts the bytes that hold v with its sign, using 2 * v to reserve the sign bit: 127 takes one
// byte, 128 two and 0 none.
int operandBytes(int32_t v) {
  int64_t w = 2 * (int64_t)v;
  int n = 0;
  while (w != 0) {
    w /= 256;
    n++;
  }
  return n;
}

int32_t clampSpacing(int32_t v) { return v > 0x7FFFFF || v < -0x7FFFFF ? 0 : v; }
int spacingBytes(int32_t v) { return v < 0x8000 && v > -0x8000 ? 3 : 4; }

// High byte first, unlike the little-endian moves; the long form's opcode is the short one plus 1.
// Word spacing 100 is written 3, 0, 100 and 40000 is written 4, 0, 0x9C, 0x40.
void putSpacing(CompactText_Builder *b, int32_t v, uint8_t shortOp) {
  if (spacingBytes(v) == 3) {
    putByte(b, shortOp);
    putByte(b, (uint8_t)(v >> 8));
    putByte(b, (uint8_t)v);
  } else {
    putByte(b, (uint8_t)(shortOp + 1));
    putByte(b, (uint8_t)(v >> 16));
    putByte(b, (uint8_t)(v >> 8));
    putByte(b, (uint8_t)v);
  }
}

/* ---- reading ---------------------------------------------------------------------------- */

// The next byte by the byte rule; 0 past the end of the stream.
int getByte(CompactText_Reader *r, uint8_t *v) {
  if (r->B < 0 || r->B >= r->length) return 0;
  *v = r->data[r->B];
  if (r->B & 1) {
    r->B = 2 * r->U;
  } else {
    r->U++;
    r->B++;
  }
  return 1;
}

// n bytes as a little-endian (or big-endian) signed value; 0 when the
// stream ends first.
int getSigned(CompactText_Reader *r, int n, int bigEndian, int32_t *out) {
  uint32_t v = 0;
  for (int i = 0; i < n; i++) {
    uint8_t c;
    if (!getByte(r, &c)) return 0;
    if (bigEndian)
      v = v << 8 | c;
    else
      v |= (uint32_t)c << (8 * i);
  }
  // Extends the sign of a one- to three-byte value: the single byte 0xFF becomes -1. With n = 0
  // the value is 0, which is how a move leaves out an axis.
  if (n > 0 && n < 4 && (v & (1u << (8 * n - 1)))) v |= ~0u << (8 * n);
  *out = (int32_t)v;
  return 1;
}

int ensureRunBuffer(CompactText_Reader *r, int32_t units) {
  int64_t bytes = 2 * (int64_t)units;
  if (bytes <= r->runCapacity) return 0;
  // The old contents are not needed, so the buffer goes before the new one is requested. Pointing
  // back at the inline storage first leaves the reader fit to finish if the allocation fails. A
  // run still pointing at the old buffer is no longer valid.
  if (r->runBuffer != (uint16_t *)r->inlineRun) Pal_Mem_free(r->runBuffer);
  r->runBuffer = (uint16_t *)r->inlineRun;
  r->runCapacity = CompactText_InlineBytes;
  uint16_t *n = (uint16_t *)Pal_Mem_malloc((size_t)bytes);
  if (n == nullptr) return Error_OutOfMemory;
  r->runBuffer = n;
  r->runCapacity = (int32_t)bytes;
  return 0;
}

// A unit run of count units at 2U; a run reaching past the stream ends the walk.
int unitRun(CompactText_Reader *r, int32_t count) {
  int64_t start = 2 * (int64_t)r->U;
  if (count < 0 || start + 2 * (int64_t)count > r->length) {
    r->B = r->length; // damaged: nothing more is read
    return 0;
  }
  const uint8_t *p = r->data + start;
  // An even address lets run point straight into the stream, so data must outlive the run; an odd
  // one needs an aligned copy.
  if (((uintptr_t)p & 1) != 0) {
    int err = ensureRunBuffer(r, count);
    if (err != 0) return err;
    memcpy(r->runBuffer, p, (size_t)count * 2);
    r->run = r->runBuffer;
  } else {
    r->run = (const uint16_t *)(const void *)p;
  }
  r->runLength = count;
  int64_t end = start + 2 * (int64_t)count;
  // Same rule as putUnits: an open hole before the units stays the next byte to read.
  if (r->B == start) r->B = (int32_t)end;
  r->U = (int32_t)(end / 2);
  return 0;
}

/* ---- layout objects -------------------------------------------------------------------- */

Layout_CompactTextPart *partOf(Edr_Layout_StaticObject *o) {
  return (Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
}

int measure(const Layout_TextAttrs *a, const uint16_t *text, int32_t n, int32_t ls, int32_t ws,
            BoundingBox *box) {
  int32_t b[4] = {0, 0, 0, 0};
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  int err = Font_measureText(a->font, a->fontSize, a->decoration, &deco, Font_NoLimit, text, n,
                             ls, ws, nullptr, b);
  *box = {b[0], b[1], b[2], b[3]};
  return err;
}

// The culling state of a walk without a transform in horizontal mode.
struct Cull {
  int active;
  BoundingBox clip;
  BoundingBox glyph; // the reference glyph "8"
  int rtl;
};

int setupCull(const Edr_Layout_StaticObject *o, const Layout_CompactTextPart *p,
              const BoundingBox *visible, Cull *cull) {
  // Every field is set whatever the outcome: an inactive record has an
  // empty clip and glyph.
  *cull = Cull{0, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
  if (o->transform != nullptr || p->mode == CompactText_ModeVertical || visible == nullptr)
    return 0;
  cull->active = 1;
  cull->clip = *visible;
  cull->rtl = (p->attrs->decoration & Font_Flag_RightToLeft) != 0;
  static const uint16_t eight = '8';
  // The height of one digit stands for the line in the vertical test. On failure active is already
  // set, so a caller must give up or clear it.
  return measure(p->attrs, &eight, 1, 0, 0, &cull->glyph);
}

// 1 when the run at the reader's pen is to be skipped; firstOnly measures
// only its first character.
int culled(const Cull *c, const CompactText_Reader *r, const Layout_TextAttrs *a, int firstOnly) {
  if (!c->active) return 0;
  if (r->y < c->clip.y0 - c->glyph.y1 || r->y > c->clip.y1 - c->glyph.y0) return 1;
  int measureIt;
  if (!c->rtl) {
    // Left-to-right text beginning past the right edge is dropped outright when costing; drawing
    // still measures its first character, which may reach back into the window.
    if (r->x > c->clip.x1 && !firstOnly) return 1;
    measureIt = r->x < c->clip.x0 || r->x > c->clip.x1;
  } else {
    if (r->x < c->clip.x0) return 1;
    measureIt = r->x > c->clip.x1;
  }
  if (!measureIt) return 0;
  BoundingBox m;
  int32_t n = firstOnly && r->x > c->clip.x1 ? 1 : r->runLength;
  int err = measure(a, r->run, n, r->letterSpacing, r->wordSpacing, &m);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  return (int64_t)r->x + m.x0 > c->clip.x1 || (int64_t)r->x + m.x1 < c->clip.x0;
}

void runTransform(const Edr_Layout_StaticObject *o, int32_t x, int32_t y, Wasp_Transform *t) {
  *t = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  // The pen is added after the object's transform, which therefore shapes the glyphs without
  // moving the pen position itself.
  t->tx += x;
  t->ty += y;
}

// The budget of characters between two shut-down tests.
int charge(Kelda_Context *ctx, const Renderer_Options *options, int32_t *budget, int32_t n) {
  *budget -= n;
  // Two runs of 120 take 200 to 80 and then to -40, which triggers the test; the budget restarts
  // at 200 without carrying the excess.
  if (*budget > 0) return 0;
  *budget = ShutdownBudget;
  return Renderer_testShutdown(ctx, options);
}

} // namespace

/* ---- builder ------------------------------------------------------------------------------- */

void CompactText_initialise(CompactText_Builder *b) {
  b->buffer = b->inlineBuffer;
  b->capacity = CompactText_InlineBytes;
  b->penX = b->penY = 0;
  b->wordSpacing = b->letterSpacing = 0;
  b->B = b->U = 0;
}

void CompactText_finalise(CompactText_Builder *b) {
  if (b->buffer != b->inlineBuffer) Pal_Mem_free(b->buffer);
  CompactText_initialise(b);
}

int CompactText_setSpacings(CompactText_Builder *b, int32_t ws, int32_t ls) {
  ws = clampSpacing(ws);
  ls = clampSpacing(ls);
  int32_t n = (ws != b->wordSpacing ? spacingBytes(ws) : 0) +
              (ls != b->letterSpacing ? spacingBytes(ls) : 0);
  if (n == 0) return 0;
  int err = extendBuffer(b, n + 2);
  if (err != 0) return err;
  if (ws != b->wordSpacing) {
    putSpacing(b, ws, 3);
    b->wordSpacing = ws;
  }
  if (ls != b->letterSpacing) {
    putSpacing(b, ls, 5);
    b->letterSpacing = ls;
  }
  return 0;
}

int CompactText_stringUnicodeXY(CompactText_Builder *b, int32_t x, int32_t y,
                                const uint16_t *text, int32_t length) {
  if (length <= 0 || length > 0xFFFF || text == nullptr) return 0;
  // One character outside 32 to 127 makes the whole string go out as 16-bit units, since smaller
  // byte values are opcodes.
  int narrow = 1;
  for (int32_t i = 0; i < length && narrow; i++) narrow = text[i] >= 32 && text[i] <= 127;
  int64_t dx64 = (int64_t)x - b->penX, dy64 = (int64_t)y - b->penY;
  if (dx64 < MinMove || dx64 > MaxMove || dy64 < MinMove || dy64 > MaxMove) return 0;
  int32_t dx = (int32_t)dx64, dy = (int32_t)dy64;
  int nx = operandBytes(dx), ny = operandBytes(dy);
  // An unmoved pen still writes one zero byte: opcode 16 is taken by unit runs, and the move
  // opcode, being below 32, ends a narrow run before it. Opcode and operand also use up any hole,
  // so the narrow characters that follow lie in consecutive bytes.
  if (nx == 0 && ny == 0) nx = 1;
  int32_t runBytes = narrow ? length : length == 1 ? 3 : length < 256 ? 2 + 2 * length
                                                                      : 3 + 2 * length;
  // Two spare bytes cover a slot opened by an opcode whose hole stays free.
  int err = extendBuffer(b, 1 + nx + ny + runBytes + 2);
  if (err != 0) return err;
  // The operand counts share the opcode: dx = 300 and dy = 5 need 2 and 1 bytes, so it is 16 + 2 +
  // 4 = 22, followed by 0x2C, 0x01 and 0x05. Three bytes on both axes give 31, still below the
  // characters.
  putByte(b, (uint8_t)(16 + nx + 4 * ny));
  for (int i = 0; i < nx; i++) putByte(b, (uint8_t)((uint32_t)dx >> (8 * i)));
  for (int i = 0; i < ny; i++) putByte(b, (uint8_t)((uint32_t)dy >> (8 * i)));
  if (narrow) {
    for (int32_t i = 0; i < length; i++) putByte(b, (uint8_t)(text[i] < 32 ? 32 : text[i]));
  } else {
    if (length == 1) {
      putByte(b, 0);
    } else if (length < 256) {
      putByte(b, 16);
      putByte(b, (uint8_t)length);
    } else {
      putByte(b, 1);
      putByte(b, (uint8_t)length);
      putByte(b, (uint8_t)(length >> 8));
    }
    putUnits(b, text, length);
  }
  b->penX += dx;
  b->penY += dy;
  return 0;
}

void CompactText_ready(CompactText_Builder *b) {
  // B is 2 * U with no hole and 2 * U - 1 when the hole is the last byte, which the length simply
  // leaves out. A hole further back gets the filler 2, so that B, used as the length, covers the
  // units after it.
  if (b->B != 2 * b->U && b->B != 2 * b->U - 1) {
    b->buffer[b->B] = 2;
    b->B = 2 * b->U;
  }
}

int CompactText_emit(Edr *doc, Edr_Object *parent, CompactText_Builder *b, int reset) {
  int err = 0;
  if (b->U != 0) {
    CompactText_ready(b);
    err = Edr_Primitive_compactText(doc, parent, 2, nullptr, b->buffer, b->B);
  }
  if (reset) CompactText_finalise(b);
  return err;
}

/* ---- reader -------------------------------------------------------------------------------- */

void CompactText_initReadData(CompactText_Reader *r, const uint8_t *data, int32_t length) {
  r->length = data != nullptr && length > 0 ? length : 0;
  r->data = data;
  r->B = r->U = 0;
  r->x = r->y = 0;
  r->run = nullptr;
  r->runLength = 0;
  r->runBuffer = (uint16_t *)r->inlineRun;
  r->runCapacity = CompactText_InlineBytes;
  r->wordSpacing = r->letterSpacing = 0;
}

void CompactText_finitReadData(CompactText_Reader *r) {
  if (r->runBuffer != (uint16_t *)r->inlineRun) Pal_Mem_free(r->runBuffer);
  r->runBuffer = (uint16_t *)r->inlineRun;
  r->runCapacity = CompactText_InlineBytes;
}

// Applies spacing and move codes to the reader until a run turns up, then returns with run set.
// Result 0 with a null run is the end; a run of length 0 is not, so callers test the pointer. The
// run stays valid until the next call or CompactText_finitReadData.
int CompactText_getNextText(CompactText_Reader *r) {
  r->run = nullptr;
  r->runLength = 0;
  uint8_t op;
  while (getByte(r, &op)) {
    int32_t v = 0;
    if (op == 0) return unitRun(r, 1);
    if (op == 1) {
      uint8_t lo, hi;
      if (!getByte(r, &lo) || !getByte(r, &hi)) break;
      return unitRun(r, lo | hi << 8);
    }
    if (op == 16) {
      uint8_t n;
      if (!getByte(r, &n)) break;
      return unitRun(r, n);
    }
    if (op >= 3 && op <= 6) {
      int n = op == 3 || op == 5 ? 2 : 3;
      if (!getSigned(r, n, 1, &v)) break;
      if (op <= 4)
        r->wordSpacing = v;
      else
        r->letterSpacing = v;
      continue;
    }
    if (op >= 17 && op <= 31) {
      int32_t dx = 0, dy = 0;
      if (!getSigned(r, (op - 16) & 3, 0, &dx) || !getSigned(r, ((op - 16) >> 2) & 3, 0, &dy))
        break;
      r->x = (int32_t)((uint32_t)r->x + (uint32_t)dx);
      // The stream's dy is subtracted, so a string written at a larger y is read at a smaller one;
      // the unsigned arithmetic avoids signed overflow.
      r->y = (int32_t)((uint32_t)r->y - (uint32_t)dy);
      continue;
    }
    if (op >= 32) {
      // The code is itself the first character, and the rest follow in consecutive bytes up to the
      // first value below 32.
      int32_t start = r->B, n = 0;
      while (start + n < r->length && start + n >= 0 && r->data[start + n] > 31) n++;
      int err = ensureRunBuffer(r, n + 1);
      if (err != 0) return err;
      r->runBuffer[0] = op;
      for (int32_t i = 0; i < n; i++) r->runBuffer[i + 1] = r->data[start + i];
      r->B = start + n;
      int32_t u = (r->B + 1) / 2;
      if (u > r->U) r->U = u;
      r->run = r->runBuffer;
      r->runLength = n + 1;
      return 0;
    }
    // 2 and 7-15: fillers and unused codes.
  }
  // Also reached when operands are cut short; pinning B at the length makes later calls report the
  // end too.
  r->B = r->length;
  r->run = nullptr;
  r->runLength = 0;
  return 0;
}

/* ---- the layout-object kind ------------------------------------------------------------------- */

int CompactText_getBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  Layout_CompactTextPart *p = partOf(o);
  *box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  if (p->attrs == nullptr || p->attrs->font == nullptr) return Error_BadArgument;
  CompactText_Reader r;
  CompactText_initReadData(&r, p->data, p->length);
  int err = 0;
  while ((err = CompactText_getNextText(&r)) == 0 && r.run != nullptr) {
    BoundingBox m;
    if (p->mode != CompactText_ModeVertical) {
      err = measure(p->attrs, r.run, r.runLength, r.letterSpacing, r.wordSpacing, &m);
      if (err != 0) break;
    } else {
      m = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
      // Vertical characters are centred on the pen and stacked towards smaller y. Two glyphs with
      // x from 0 to 20 and a height of 30 cover x -10 to 10, the first y -30 to 0, the second -60
      // to -30.
      int32_t d = 0;
      for (int32_t i = 0; i < r.runLength && err == 0; i++) {
        BoundingBox c;
        err = measure(p->attrs, r.run + i, 1, r.letterSpacing, r.wordSpacing, &c);
        if (err != 0) break;
        int32_t half = (c.x1 - c.x0) / 2, h = c.y1 - c.y0;
        BoundingBox placed = {c.x0 - half, d - h, c.x1 - half, d};
        BoundingBox_join(&m, &placed);
        d -= h;
      }
      if (err != 0) break;
      // With no characters m is still inverted, and adding the pen to INT_MAX could overflow.
      if (r.runLength == 0) continue;
    }
    if (o->transform != nullptr) BoundingBox_transform(&m, o->transform);
    m.x0 += r.x;
    m.x1 += r.x;
    m.y0 += r.y;
    m.y1 += r.y;
    BoundingBox_join(box, &m);
  }
  CompactText_finitReadData(&r);
  return err;
}

int CompactText_cost(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                     const Wasp_Transform *view, Renderer_Target *target,
                     Renderer_Options *options, uint32_t *cost) {
  *cost = 0xFFFFFFFFu;
  Layout_CompactTextPart *p = partOf(o);
  if (p->attrs == nullptr || p->attrs->font == nullptr) return Error_BadArgument;
  const Layout_TextAttrs *a = p->attrs;
  Renderer_TextTarget tt;
  Renderer_TextTarget_init(&tt, target, p->colour, view, nullptr);
  Cull cull;
  int err = setupCull(o, p, visible, &cull);
  // The cost keeps its maximum value on this and the earlier return; past here it gets the sum
  // reached, even when the loop ends in an error.
  if (err != 0) return err;
  const int32_t costs[2] = {(int32_t)options->costGlyph, (int32_t)options->costGlyphUncached};
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  CompactText_Reader r;
  CompactText_initReadData(&r, p->data, p->length);
  r.x = o->dx;
  r.y = o->dy;
  uint32_t sum = 0;
  int32_t budget = ShutdownBudget;
  while ((err = CompactText_getNextText(&r)) == 0 && r.run != nullptr) {
    if (culled(&cull, &r, a, 0)) continue;
    err = charge(ctx, options, &budget, r.runLength);
    if (err != 0) break;
    Wasp_Transform t;
    runTransform(o, r.x, r.y, &t);
    int32_t c = 0;
    err = Font_getRenderTextCost(a->font, a->fontSize, a->decoration, &deco, r.run, r.runLength,
                                 r.letterSpacing, r.wordSpacing, &t, visible, &tt.params, costs,
                                 &c);
    if (err != 0) break;
    sum += (uint32_t)c;
  }
  CompactText_finitReadData(&r);
  *cost = sum;
  return err;
}

int CompactText_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                     const Wasp_Transform *view, Renderer_Target *target,
                     Renderer_Options *options, Renderer_Info *) {
  Layout_CompactTextPart *p = partOf(o);
  if (p->attrs == nullptr || p->attrs->font == nullptr) return Error_BadArgument;
  const Layout_TextAttrs *a = p->attrs;
  Renderer_TextTarget tt;
  Renderer_TextTarget_init(&tt, target, p->colour, view,
                           Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask));
  Cull cull;
  int err = setupCull(o, p, visible, &cull);
  Error_signalOomIfOom(err);
  // Without a reference glyph the text is drawn unculled, where costing gives up instead.
  if (err != 0) cull.active = 0;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  CompactText_Reader r;
  CompactText_initReadData(&r, p->data, p->length);
  r.x = o->dx;
  r.y = o->dy;
  int32_t budget = ShutdownBudget;
  while ((err = CompactText_getNextText(&r)) == 0 && r.run != nullptr) {
    if (culled(&cull, &r, a, 1)) continue;
    err = charge(ctx, options, &budget, r.runLength);
    if (err != 0) break;
    if (p->mode != CompactText_ModeVertical) {
      Wasp_Transform t;
      runTransform(o, r.x, r.y, &t);
      Error_signalOomIfOom(Font_renderText(a->font, a->fontSize, a->decoration, &deco, r.run,
                                           r.runLength, r.letterSpacing, r.wordSpacing, &t,
                                           visible, &tt.params));
      continue;
    }
    int32_t x = r.x, y = r.y;
    for (int32_t i = 0; i < r.runLength; i++) {
      BoundingBox c;
      int e = measure(a, r.run + i, 1, r.letterSpacing, r.wordSpacing, &c);
      if (e != 0) {
        Error_signalOomIfOom(e);
        continue;
      }
      // Two corners of the left edge and the two ends of the baseline, sent through the transform
      // so that centring and stacking follow it.
      Point q[4] = {{c.x0, c.y0}, {c.x0, c.y1}, {c.x0, 0}, {c.x1, 0}};
      if (o->transform != nullptr) Wasp_Transform_transformPoints(q, 4, q, o->transform);
      // With no transform and a glyph box of x 0 to 20, y -5 to 25, the glyph goes to x - 10, y -
      // 25 and the pen's y then falls by 30. Only differences of points are used, so a translation
      // in the transform cancels out here.
      int32_t gx = x + (q[2].x - q[1].x) - (q[3].x - q[2].x) / 2;
      int32_t gy = y + q[2].y - (q[3].y - q[2].y) / 2 - q[1].y;
      Wasp_Transform t;
      runTransform(o, gx, gy, &t);
      Error_signalOomIfOom(Font_renderText(a->font, a->fontSize, a->decoration, &deco, r.run + i,
                                           1, r.letterSpacing, r.wordSpacing, &t, visible,
                                           &tt.params));
      x += q[0].x - q[1].x;
      y += q[0].y - q[1].y;
    }
  }
  CompactText_finitReadData(&r);
  return err;
}

/* ---- extraction and counting ---------------------------------------------------------------- */

CompactText_Reader *CompactText_startExtractNoAttrs(const uint8_t *data, int32_t length) {
  CompactText_Reader *r = (CompactText_Reader *)Pal_Mem_malloc(sizeof(CompactText_Reader));
  // The reader keeps the data pointer without copying, so the stream must outlive the extraction;
  // CompactText_finishExtract frees the reader.
  if (r != nullptr) CompactText_initReadData(r, data, length);
  return r;
}

CompactText_Reader *CompactText_startExtract(Edr_Layout_StaticObject *o) {
  if (o == nullptr || o->kind != LayoutObject_CompactText) return nullptr;
  Layout_CompactTextPart *p = partOf(o);
  return CompactText_startExtractNoAttrs(p->data, p->length);
}

void CompactText_finishExtract(CompactText_Reader *r) {
  if (r == nullptr) return;
  CompactText_finitReadData(r);
  Pal_Mem_free(r);
}

int CompactText_extractText(CompactText_Reader *r, const uint16_t **text, int32_t *length) {
  *text = nullptr;
  *length = 0;
  int err = CompactText_getNextText(r);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  if (r->run == nullptr) return 0;
  *text = r->run;
  *length = r->runLength;
  return 1;
}

// Describes the run that the last CompactText_extractText returned, so it must be called before
// the next one. Any output pointer may be null. With applyTransform the box is transformed and
// placed at the pen; without it the box is the plain measurement, relative to the pen.
int CompactText_getInfo(CompactText_Reader *r, Edr_Layout_StaticObject *o, BoundingBox *box,
                        int32_t *letterSpacing, int32_t *wordSpacing, Point *position,
                        int applyTransform) {
  if (letterSpacing != nullptr) *letterSpacing = r->letterSpacing;
  if (wordSpacing != nullptr) *wordSpacing = r->wordSpacing;
  if (position != nullptr) *position = {r->x, r->y};
  if (box == nullptr) return 0;
  *box = {0, 0, 0, 0};
  Layout_CompactTextPart *p = partOf(o);
  if (p->attrs == nullptr || p->attrs->font == nullptr || r->run == nullptr)
    return Error_BadArgument;
  const Layout_TextAttrs *a = p->attrs;
  int err;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  if (o->transform != nullptr && applyTransform)
    err = Font_getBoundingBox(a->font, a->fontSize, a->decoration, &deco, r->run, r->runLength,
                              r->letterSpacing, r->wordSpacing, o->transform, box);
  else
    err = measure(a, r->run, r->runLength, r->letterSpacing, r->wordSpacing, box);
  if (err == 0 && applyTransform) {
    box->x0 += r->x;
    box->x1 += r->x;
    box->y0 += r->y;
    box->y1 += r->y;
  }
  return err;
}

// Non-empty runs are counted; a reading error ends the count early and the number so far is
// returned.
int32_t CompactText_countSubstrings(Edr_Layout_StaticObject *o) {
  Layout_CompactTextPart *p = partOf(o);
  CompactText_Reader r;
  CompactText_initReadData(&r, p->data, p->length);
  int32_t n = 0;
  int err;
  while ((err = CompactText_getNextText(&r)) == 0 && r.run != nullptr)
    if (r.runLength > 0) n++;
  Error_signalOomIfOom(err);
  CompactText_finitReadData(&r);
  return n;
}
