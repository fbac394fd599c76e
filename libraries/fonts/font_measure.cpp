// Measuring text: glyphs, advances, fitting, carets.
#include <string.h>

#include "libraries/fonts/font.h"
#include "libraries/fonts/font_context.h"
#include "libraries/fonts/font_handle.h"
#include "libraries/fonts/font_lang.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_symbols.h"
#include "libraries/fonts/font_units.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"

namespace {

// Parallel arrays with one entry per character, all lying in the context's width buffer. They hold
// until the next calculation on the same context, which may move or overwrite them.
struct Work {
  // A glyph of 0 means no font has mapped the character yet; 0xFFFF marks a position that draws
  // nothing and has no advance.
  uint16_t *chars, *glyphs;
  int16_t *xOffsets;
  uint16_t *advances;
  int16_t *kerns; // kerning adjustments, added to the advances
  uint16_t *source; // the text as given, for the memo
  // The low three bits give the index of the font in the handle, so readers mask with 7.
  uint8_t *fontIndexOf;
};

int reserve(Font_Context *fc, int n, Work *w) {
  // Six arrays of two bytes and one of single bytes make 13 bytes a character, rounded up to a
  // multiple of 128: 10 characters need 130 bytes and get 256. The byte array comes last so that
  // the others stay aligned.
  size_t need = ((size_t)n * 13 + 127) & ~(size_t)127;
  // The buffer only grows. Its old contents are not carried over, which is why the caller must
  // drop the memo before coming here.
  if (need > fc->widthBufferSize) {
    Pal_Mem_free(fc->widthBuffer);
    fc->widthBuffer = (uint8_t *)Pal_Mem_malloc(need);
    fc->widthBufferSize = fc->widthBuffer ? need : 0;
    if (fc->widthBuffer == nullptr) return Error_OutOfMemory;
  }
  uint8_t *p = fc->widthBuffer;
  w->chars = (uint16_t *)p;
  w->glyphs = (uint16_t *)(p + 2 * (size_t)n);
  w->xOffsets = (int16_t *)(p + 4 * (size_t)n);
  w->advances = (uint16_t *)(p + 6 * (size_t)n);
  w->kerns = (int16_t *)(p + 8 * (size_t)n);
  w->source = (uint16_t *)(p + 10 * (size_t)n);
  w->fontIndexOf = p + 12 * (size_t)n;
  // Clears glyphs, offsets, advances and kerning, which lie next to each other. The characters and
  // the source text are written in full before they are read.
  memset(p + 2 * (size_t)n, 0, 8 * (size_t)n);
  memset(w->fontIndexOf, 0, (size_t)n);
  return 0;
}

bool isCollapsible(uint16_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The scale of a size: font units times h (16.16) give result units.
int32_t scaleOf(int32_t size) { return (size + 9) / 18; }

// The divisor is 18 * 65536, so this equals scaling by scaleOf without first rounding the scale. A
// value of 1000 at size 0xC0000 gives 666.
int32_t extent(int32_t value, int32_t size) { return (int32_t)((int64_t)value * size / 0x120000); }

// Notes what the width buffer now holds when a leading part of the text
// would calculate to the same values position by position: nothing
// reordered or shaped, no document widths, no symbol replacement and no
// glyph substitution. The measurer marks it valid.
void rememberWidths(Font_Context *fc, Font_Handle *h, uint32_t flags, const uint16_t *text,
                    int count, int n, const Shaper_Block *block, uint32_t used, const Work *w) {
  Font_WidthMemo *m = &fc->widthMemo;
  // Returning early leaves the memo's handle null, as Font_calculateWidths set it, and the
  // measurer then does not mark the memo valid.
  if (block != nullptr || n != count || count <= 0 || h->symbolFlags != 0 ||
      h->count > Font_MaxHandleFonts)
    return;
  Font_Object *altered = h->altered ? h->altered->object : nullptr;
  if (altered && altered->getWidths) return;
  for (int f = 0; f < h->count; f++) {
    Font_Object *o = h->fonts[f]->object;
    if ((used & (1u << f)) && o != nullptr && o->glyphSubst != Font_Object_defaultGlyphSubst) return;
    m->fonts[f] = h->fonts[f];
  }
  // The text is copied because the caller may change or free its own before the next measurement.
  memcpy(w->source, text, (size_t)count * 2);
  m->handle = h;
  m->altered = h->altered;
  m->fontCount = h->count;
  m->symbolFlags = h->symbolFlags;
  m->flags = flags;
  // The stride fixes where the arrays lie in the buffer and must not change while the memo lives.
  // The count shrinks as shorter parts are taken from it.
  m->stride = count;
  m->count = count;
  m->used = used;
}

// The widths of the first count characters of text from the memo, as
// Font_calculateWidths would give them, when they are fewer than the memo
// holds (measuring the same text again calculates it again); false when
// the memo cannot answer. The memo then describes those characters.
bool reuseWidths(Font_Handle *h, uint32_t flags, const uint16_t *text, int count,
                 uint16_t **advancesOut, uint16_t **charsOut, uint32_t *usedOut) {
  Font_Context *fc = h->context;
  Font_WidthMemo *m = &fc->widthMemo;
  if (!m->valid || m->handle != h || fc->widthBuffer == nullptr ||
      m->flags != flags || count <= 0 || count >= m->count || m->fontCount != h->count ||
      m->altered != h->altered || m->symbolFlags != h->symbolFlags)
    return false;
  for (int f = 0; f < h->count; f++)
    if (m->fonts[f] != h->fonts[f]) return false;
  // These offsets must agree with the layout in reserve, using the stride and not the present
  // count.
  size_t n = (size_t)m->stride;
  uint8_t *p = fc->widthBuffer;
  uint16_t *chars = (uint16_t *)p, *glyphs = (uint16_t *)(p + 2 * n);
  uint16_t *advances = (uint16_t *)(p + 6 * n), *source = (uint16_t *)(p + 10 * n);
  uint8_t *fontIndexOf = p + 12 * n;
  if (memcmp(source, text, (size_t)count * 2) != 0) return false;
  Font_Object *first = h->fonts[0]->object;
  if (first == nullptr) return false;
  // The shorter text is looked up afresh, since a shaper block may exist for it even though the
  // whole text had none.
  if (first->kind != Font_Kind_Embedded && first->kind != Font_Kind_Forged && fc->shapers &&
      fc->shapers->lookup(fc->shapers, text, count) != nullptr)
    return false;
  // Fonts used by the part, and every font any of its positions names.
  uint32_t named = 0, used = 0;
  bool unmapped = false;
  // Rebuilds the used fonts from the glyphs of the part. They decide the height of the measured
  // box, so fonts needed only by later characters must drop out.
  for (int i = 0; i < count; i++) {
    uint32_t bit = 1u << (fontIndexOf[i] & 7);
    named |= bit;
    if (glyphs[i] == 0) unmapped = true;
    else if (glyphs[i] != 0xFFFF) used |= bit;
  }
  if (unmapped) used |= 1;
  // A font that worked on the whole text but not on the part must not
  // have touched the part's positions.
  if (named & m->used & ~used) return false;
  if (flags & Font_Flag_Kern) {
    // The part's last character loses the kerning with the one after it.
    int16_t pair[2] = {0, 0};
    // Repeats the kerning for the last character and its neighbour to learn what that pair had
    // added. Reading one glyph past the part is possible because count is below the memo's count.
    // Nothing has been written yet, so a failure here leaves the memo intact.
    for (int f = 0; f < h->count; f++) {
      Font_Object *o = h->fonts[f]->object;
      if (!(m->used & (1u << f)) || o == nullptr) continue;
      if (o->applyKerns(o, glyphs + count - 1, 2, f, fontIndexOf + count - 1, pair) != 0)
        return false;
    }
    // With an advance of 500 kerned by -20 to 480, pair[0] is -20 and the advance returns to 500.
    // The change stays in the buffer, so the memo must shrink to this part as well.
    advances[count - 1] = (uint16_t)(advances[count - 1] - pair[0]);
  }
  // The buffer's layout stays that of the whole text.
  m->count = count;
  m->used = used;
  *advancesOut = advances;
  *charsOut = chars;
  *usedOut = used;
  return true;
}

} // namespace

// The arrays handed out point into the context's width buffer and must not be freed; they last
// until the next calculation. The order of steps matters: hidden characters are marked before
// mapping, glyph substitution precedes the widths because these are looked up by glyph, and
// kerning comes last. There may be fewer output positions than characters when a shaper reorders
// the text.
int Font_calculateWidths(Font_Handle *h, uint32_t flags, const uint16_t *text, int count,
                         uint8_t **fontIndexOfOut, uint16_t **glyphsOut, int16_t **xOffsetsOut,
                         uint16_t **advancesOut, uint16_t **charsOut, uint32_t *usedFonts, int *outCount) {
  Font_Context *fc = h->context;
  // The buffer is about to be overwritten, so the memo is dropped before any step that can fail.
  fc->widthMemo.valid = 0;
  fc->widthMemo.handle = nullptr;
  if (usedFonts) *usedFonts = 0;
  if (outCount) *outCount = 0;
  if (count < 0 || (count > 0 && text == nullptr)) return Error_BadArgument;
  if (h->count == 0) return Error_Font_NoFonts;
  Font_Object *first = h->fonts[0]->object;
  if (first == nullptr) return Error_Font_NoFonts;
  const Shaper_Block *block = nullptr;
  if (first->kind != Font_Kind_Embedded && first->kind != Font_Kind_Forged && fc->shapers)
    block = fc->shapers->lookup(fc->shapers, text, count);
  bool keepJoiners = first->kind == Font_Kind_Embedded && first->translator.translate;
  Work w;
  int error = reserve(fc, count, &w);
  if (error) return error;
  int n = count;
  if (block && block->reorder) {
    int state = 0;
    n = block->reorder(block, text, w.chars, w.glyphs, count, &state, w.fontIndexOf, count);
    if (n < 0 || n > count) n = count;
  } else if (count) memcpy(w.chars, text, (size_t)count * 2);
  // Counts the positions that still need a glyph. Each position marked 0xFFFF must be taken off
  // once, or the fonts would be searched for a character that is not drawn.
  int remaining = n;
  bool inSpace = false;
  for (int i = 0; i < n; i++) {
    uint16_t c = w.chars[i];
    // A run of white space becomes one space: in "a", tab, newline, "b" the tab turns into a space
    // and the newline gets glyph 0xFFFF. The hidden positions stay in the arrays, so indexes still
    // line up with the text.
    if (flags & Font_Flag_Collapse) {
      if (isCollapsible(c)) {
        if (inSpace) {
          w.glyphs[i] = 0xFFFF;
          remaining--;
          continue;
        }
        w.chars[i] = ' ';
        inSpace = true;
      } else inSpace = false;
    }
    if ((c >= 0x200C && c <= 0x200F && !keepJoiners) || (c == 0xAD && (flags & Font_Flag_HideSoftHyphens))) {
      w.glyphs[i] = 0xFFFF;
      remaining--;
    }
  }
  // A surrogate pair is one character: its high half takes the glyph, its
  // low half none.
  for (int i = 0; i + 1 < n; i++)
    if (w.chars[i] >= 0xD800 && w.chars[i] < 0xDC00 && w.chars[i + 1] >= 0xDC00 && w.chars[i + 1] < 0xE000) {
      // A low half that is already hidden must not be counted off a second time.
      if (w.glyphs[i + 1] != 0xFFFF) {
        w.glyphs[i + 1] = 0xFFFF;
        remaining--;
      }
      i++;
    }
  uint32_t used = 0;
  for (int pass = 0; pass < 2; pass++) {
    // Fonts are asked in handle order, so an earlier font wins any character it has, and the
    // search ends once nothing remains.
    for (int f = 0; f < h->count && remaining > 0; f++) {
      Font_Object *o = h->fonts[f]->object;
      int before = remaining;
      error = o && o->mapCharsToGlyphs ? o->mapCharsToGlyphs(o, w.chars, n, f, w.glyphs, w.fontIndexOf, &remaining) : 0;
      if (error) return error;
      // Only a font that supplied a glyph is marked as used; the later steps and the height of the
      // box pass over the others.
      if (remaining < before) used |= 1u << f;
    }
    // Once: a symbol font's codes that no font has become the characters they stand for.
    if (pass == 1 || remaining == 0 || h->symbolFlags == 0) break;
    bool replaced = false;
    for (int i = 0; i < n; i++) {
      if (w.glyphs[i] != 0) continue;
      uint16_t v = Font_Symbols_lookup(h->symbolFlags, w.chars[i]);
      if (v) {
        w.chars[i] = v;
        replaced = true;
      }
    }
    if (!replaced) break;
  }
  if (remaining > 0) used |= 1; // font 0's glyph 0 draws the rest
  for (int f = 0; f < h->count; f++) {
    Font_Object *o = h->fonts[f]->object;
    if (!(used & (1u << f)) || o == nullptr) continue;
    error = o->glyphSubst(o, f, w.chars, w.glyphs, w.fontIndexOf, n);
    if (error) return error;
  }
  Font_Object *altered = h->altered ? h->altered->object : nullptr;
  if (altered && altered->getWidths) {
    // A document's own widths, by character code, for every position.
    error = altered->getWidths(altered, w.chars, n, 0, w.fontIndexOf, w.xOffsets, w.advances);
    if (error) return error;
    // Stroke fonts draw the full-width forms of ASCII as ASCII, keeping the
    // document's widths.
    for (int f = 0; f < h->count && error == 0; f++) {
      Font_Object *o = h->fonts[f]->object;
      if (!(used & (1u << f)) || o == nullptr || o->kind != Font_Kind_Stroke) continue;
      int moved = 0;
      for (int i = 0; i < n; i++)
        if ((w.fontIndexOf[i] & 7) == f && w.chars[i] >= 0xFF01 && w.chars[i] <= 0xFF5E) {
          // U+FF21 becomes 0x41, the letter "A". The glyph is set back to 0 so that the font maps
          // the position anew, while the advance already stored is left alone.
          w.chars[i] = (uint16_t)(w.chars[i] - 0xFEE0);
          w.glyphs[i] = 0;
          moved++;
        }
      if (moved) error = o->mapCharsToGlyphs(o, w.chars, n, f, w.glyphs, w.fontIndexOf, &moved);
    }
    if (error) return error;
  }
  for (int f = 0; f < h->count && !(altered && altered->getWidths); f++) {
    Font_Object *o = h->fonts[f]->object;
    if (!(used & (1u << f)) || o == nullptr) continue;
    if (o->getWidths) {
      error = o->getWidths(o, w.glyphs, n, f, w.fontIndexOf, w.xOffsets, w.advances);
      if (error) return error;
    }
    // Glyphs of class 3 take no room of their own in right-to-left text.
    if (flags & Font_Flag_RightToLeft)
      for (int i = 0; i < n; i++) {
        int cls = 0;
        if ((w.fontIndexOf[i] & 7) == f && o->findGlyphClass(o, w.glyphs[i], &cls) == 0 && cls == 3) w.advances[i] = 0;
      }
  }
  // Has to follow the widths, which may have been filled in for hidden positions too. Measuring
  // and caret placement take an advance of 0 as the sign to leave out letter spacing.
  for (int i = 0; i < n; i++)
    if (w.glyphs[i] == 0xFFFF) w.advances[i] = 0;
  // Adjustments gather in their own array over all used fonts and are added once at the end.
  if ((flags & Font_Flag_Kern) && n > 1) {
    int16_t *adjust = w.kerns;
    for (int f = 0; f < h->count && error == 0; f++)
      if ((used & (1u << f)) && h->fonts[f]->object) {
        Font_Object *o = h->fonts[f]->object;
        error = o->applyKerns(o, w.glyphs, n, f, w.fontIndexOf, adjust);
      }
    for (int i = 0; i < n; i++) w.advances[i] = (uint16_t)((int32_t)w.advances[i] + adjust[i]);
    if (error) return error;
  }
  rememberWidths(fc, h, flags, text, count, n, block, used, &w);
  if (fontIndexOfOut) *fontIndexOfOut = w.fontIndexOf;
  if (glyphsOut) *glyphsOut = w.glyphs;
  if (xOffsetsOut) *xOffsetsOut = w.xOffsets;
  if (advancesOut) *advancesOut = w.advances;
  if (charsOut) *charsOut = w.chars;
  if (usedFonts) *usedFonts = used;
  if (outCount) *outCount = n;
  return 0;
}

// Expects the handle locked, at least one font in it, and the box already zeroed. Advances are
// added up in unscaled units against a limit converted to the same units, and only the final sum
// is scaled. The box is left, bottom, right, top.
static int measureLocked(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
                         int32_t maxWidth, const uint16_t *text, int count, int32_t letterSpacing,
                         int32_t wordSpacing, int *fitCount, int32_t box[4]) {
  int32_t hScale = scaleOf(size);
  if (hScale <= 0) {
    // A size too small to scale: an empty box that fits everything.
    if (fitCount) *fitCount = count;
    return 0;
  }
  Font_Object *first = h->fonts[0]->object;
  if (first == nullptr) return Error_Font_NoFonts;
  int n = count;
  // Guesses from the average width how many characters can fit, so that a long text is not
  // calculated in full for a narrow line. With a width of 655360, size 0xC0000 and an average of
  // 1000 in 2048 units, 122 fit; a quarter more gives 152. The guess is held between 50 and the
  // length of the text.
  if (maxWidth != Font_NoLimit && count > 50 && first->averageWidth > 0 && size > 0) {
    int64_t est = (int64_t)maxWidth * 0x120000 / ((int64_t)size * first->averageWidth * 16384 / first->unitsPerEm);
    est += est / 4;
    n = est < 50 ? 50 : est > count ? count : (int)est;
  }
  int64_t limit = INT64_MAX;
  if (maxWidth != Font_NoLimit) {
    // The limit applies to the transformed width, so the horizontal scale is divided out first: a
    // scale of 0x20000 halves the room.
    int64_t mw = maxWidth;
    int32_t xs = h->transform.a;
    if (xs != 0x10000 && xs > 0) mw = (mw * 65536 + xs / 2) / xs;
    // The division rounds up and the result is a multiple of 4. A width of 10000 at scale 43691
    // gives 3750 * 4 = 15000.
    limit = ((mw * 16384 + hScale - 1) / hScale) * 4;
  }
  int64_t letter = (int64_t)letterSpacing * 65536 / hScale, word = (int64_t)wordSpacing * 65536 / hScale;
  for (;;) {
    uint16_t *advances = nullptr, *chars = nullptr;
    uint32_t used = 0;
    int outCount = 0;
    if (reuseWidths(h, flags, text, n, &advances, &chars, &used)) {
      outCount = n;
    } else {
      int error = Font_calculateWidths(h, flags, text, n, nullptr, nullptr, nullptr, &advances, &chars, &used, &outCount);
      if (error) return error;
      // The memo counts as valid only if the calculation just made recorded this handle.
      h->context->widthMemo.valid = h->context->widthMemo.handle == h;
    }
    int64_t sum = 0;
    int fit = outCount;
    for (int i = 0; i < outCount; i++) {
      // Positions without an advance take no spacing and cannot end the line, so they stay with
      // the character before them.
      if (advances[i] == 0) continue;
      int64_t next = sum + letter + advances[i] + (chars[i] == ' ' ? word : 0);
      if (next > limit) {
        fit = i;
        break;
      }
      sum = next;
    }
    // Everything tried has fitted but text is left over, so the guess was too low. Twice as many
    // characters are measured from the start, 152 becoming 304, until the limit is met or the text
    // ends.
    if (fit == outCount && n < count) {
      n = n * 2 > count ? count : n * 2;
      continue;
    }
    int32_t width = fix16_mul((int32_t)(sum > INT32_MAX ? INT32_MAX : sum), hScale);
    int32_t top = 0, bottom = 0;
    // Takes in the fonts of all characters calculated, including those past the fitting part. Top
    // and bottom start at 0, so the box reaches at least to the baseline.
    for (int f = 0; f < h->count; f++) {
      const Font_Object *o = h->fonts[f]->object;
      if (!(used & (1u << f)) || o == nullptr) continue;
      int32_t a = extent(o->ascent, size), d = extent(o->descent, size);
      if (a > top) top = a;
      if (d < bottom) bottom = d;
    }
    // When the first position has no advance, its glyph may reach to the left of the origin, so
    // the box begins 4096 units before it.
    int32_t x0 = outCount > 0 && advances[0] == 0 ? -fix16_mul(4096, hScale) : 0;
    if (flags & (Font_Flag_Underline | Font_Flag_Overline | Font_Flag_Strike | Font_Flag_OtherDecoration)) {
      int32_t t = decoration && decoration->thickness > 0 ? decoration->thickness : fix16_mul(first->lineThickness, hScale);
      if (flags & Font_Flag_Overline) {
        int32_t o = fix16_mul(first->overlinePosition, hScale) + t;
        if (o > top) top = o;
      }
      int c = decoration ? decoration->underlineCount : 0;
      if ((flags & Font_Flag_Underline) && c > 0) {
        // Each further line needs its own thickness and a gap as large: one line reaches t below
        // the position, two lines reach 3t.
        int32_t u = fix16_mul(first->underlinePosition, hScale) + (1 - 2 * c) * t;
        if (u < bottom) bottom = u;
      }
    }
    box[0] = x0;
    box[2] = fix16_mul(width, h->transform.a);
    box[1] = fix16_mul(bottom, h->transform.d);
    box[3] = fix16_mul(top, h->transform.d);
    // Text that was measured gets a box at least one unit wide and high, even if all its advances
    // are 0.
    if (box[2] == box[0]) box[2] = box[0] + 1;
    if (box[3] == box[1]) box[3] = box[1] + 1;
    if (fitCount) *fitCount = fit;
    return 0;
  }
}

int Font_measureText(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
                     int32_t maxWidth, const uint16_t *text, int count, int32_t letterSpacing,
                     int32_t wordSpacing, int *fitCount, int32_t box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (fitCount) *fitCount = 0;
  if (h == nullptr) return Error_BadArgument;
  if (text == nullptr || count <= 0) return 0;
  if (h->count == 0) return Error_Font_NoFonts;
  // The lock covers the whole measurement because the advances are read from a buffer that belongs
  // to the context.
  Font_lock(h);
  int error = measureLocked(h, size, flags, decoration, maxWidth, text, count, letterSpacing, wordSpacing, fitCount, box);
  Font_unlock(h);
  return error;
}

// UTF-8 to UTF-16 (characters beyond the 16-bit range become U+FFFD); the
// byte position of each unit is kept.
static int decodeUtf8(const char *text, int bytes, uint16_t **out, int **starts, int *count) {
  *out = (uint16_t *)Pal_Mem_malloc((size_t)bytes * 2 + 2);
  *starts = (int *)Pal_Mem_malloc(((size_t)bytes + 1) * sizeof(int));
  // On success both arrays pass to the caller. One unit per byte is enough room, since each step
  // uses up at least one byte; the extra start holds the end of the text.
  if (*out == nullptr || *starts == nullptr) {
    Pal_Mem_free(*out);
    Pal_Mem_free(*starts);
    return Error_OutOfMemory;
  }
  const unsigned char *s = (const unsigned char *)text;
  int i = 0, n = 0;
  while (i < bytes) {
    (*starts)[n] = i;
    // The leading bits give the length. A stray continuation byte or an invalid lead counts as one
    // byte and becomes U+FFFD.
    unsigned c = s[i], len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    uint32_t v = len == 1 ? (c < 0x80 ? c : 0xFFFD) : c & (0x3F >> (len - 1));
    for (unsigned k = 1; k < len; k++) {
      // Only the bytes before the bad one are used up, so a character that follows a broken
      // sequence survives: E2 82 41 gives U+FFFD and then "A".
      if (i + (int)k >= bytes || (s[i + k] & 0xC0) != 0x80) {
        v = 0xFFFD;
        len = k;
        break;
      }
      v = (v << 6) | (s[i + k] & 0x3F);
    }
    (*out)[n++] = v > 0xFFFF ? 0xFFFD : (uint16_t)v;
    i += (int)len;
  }
  (*starts)[n] = bytes;
  *count = n;
  return 0;
}

int Font_measureUtf8(Font_Handle *h, int32_t size, uint32_t flags, const Font_Decoration *decoration,
                     int32_t maxWidth, const char *text, int byteCount, int32_t letterSpacing,
                     int32_t wordSpacing, int *fitCount, int32_t box[4]) {
  box[0] = box[1] = box[2] = box[3] = 0;
  if (fitCount) *fitCount = 0;
  if (text == nullptr || byteCount <= 0) return 0;
  uint16_t *wide = nullptr;
  int *starts = nullptr, n = 0;
  int error = decodeUtf8(text, byteCount, &wide, &starts, &n);
  if (error) return error;
  int fit = 0;
  error = Font_measureText(h, size, flags, decoration, maxWidth, wide, n, letterSpacing, wordSpacing, &fit, box);
  // Turns the count of units into a count of bytes. For the bytes 61 C3 A9 the starts are 0, 1 and
  // 3, so a fit of 1 gives 1 and a fit of 2 gives all 3.
  if (error == 0 && fitCount) *fitCount = starts[fit < 0 ? 0 : fit > n ? n : fit];
  Pal_Mem_free(wide);
  Pal_Mem_free(starts);
  return error;
}

// Finds the character under x and tells whether x lies in its second half. Past the end of the
// text the answer is the last position with after set.
int Font_caretPos(Font_Handle *h, int32_t size, uint32_t flags, int32_t x, const uint16_t *text, int count,
                  int32_t letterSpacing, int32_t wordSpacing, int *index, int *after) {
  *index = 0;
  *after = 0;
  if (h == nullptr) return Error_BadArgument;
  if (text == nullptr || count <= 0) return 0;
  int32_t hScale = scaleOf(size);
  if (hScale <= 0) {
    *index = count - 1;
    *after = 1;
    return 0;
  }
  Font_lock(h);
  // Converts x as measureLocked converts its limit, but without dividing out the handle's
  // transform.
  int64_t limit = ((int64_t)x * 16384 + hScale - 1) / hScale * 4;
  int64_t letter = (int64_t)letterSpacing * 65536 / hScale, word = (int64_t)wordSpacing * 65536 / hScale;
  uint16_t *advances = nullptr, *chars = nullptr;
  int outCount = 0;
  int error = Font_calculateWidths(h, flags, text, count, nullptr, nullptr, nullptr, &advances, &chars, nullptr, &outCount);
  if (error == 0) {
    int64_t sum = 0;
    *index = outCount - 1;
    *after = 1;
    for (int i = 0; i < outCount; i++) {
      int64_t share = advances[i] ? letter + advances[i] + (chars[i] == ' ' ? word : 0) : 0;
      // With a share of 100 at the start of the text, a limit of 48 falls before the character and
      // 52 after it, while 100 already belongs to the next one. A position without an advance can
      // be chosen only when x is negative.
      if (sum + share > limit) {
        *index = i;
        *after = limit >= sum + share - share / 2;
        break;
      }
      sum += share;
    }
  }
  Font_unlock(h);
  return error;
}

// Hands the text to the callback in runs that share a font. The callback runs under the lock, and
// its arrays last only for the call, so it must copy what it keeps. A non-zero result from it ends
// the loop and is returned.
int Font_convertToGlyphs(Font_Handle *h, uint32_t flags, const uint16_t *text, int count,
                         Font_GlyphRunFn callback, void *data) {
  if (h == nullptr || callback == nullptr) return Error_BadArgument;
  if (text == nullptr || count <= 0) return 0;
  Font_lock(h);
  uint8_t *index = nullptr;
  uint16_t *glyphs = nullptr, *chars = nullptr;
  int n = 0;
  int error = Font_calculateWidths(h, flags, text, count, &index, &glyphs, nullptr, nullptr, &chars, nullptr, &n);
  uint16_t *mapped = nullptr; // a synthesised font's codes as its base's glyphs
  for (int i = 0; error == 0 && i < n;) {
    int j = i + 1;
    while (j < n && (index[j] & 7) == (index[i] & 7)) j++;
    int f = index[i] & 7;
    // The callback gets a null font when the handle has no font at this index.
    Font_Object *o = f < h->count ? h->fonts[f]->object : nullptr;
    const uint16_t *runGlyphs = glyphs + i;
    if (o && o->kind == Font_Kind_Synthesised && o->base) {
      // Allocated on the first synthesised run and sized for the whole text, so later runs reuse
      // it at their own offsets.
      if (mapped == nullptr) mapped = (uint16_t *)Pal_Mem_malloc((size_t)n * 2);
      uint8_t *mappedIndex = mapped ? (uint8_t *)Pal_Mem_calloc((size_t)(j - i), 1) : nullptr;
      if (mappedIndex == nullptr) {
        error = Error_OutOfMemory;
        break;
      }
      // Glyph 0 asks the base font for a mapping, while hidden positions keep their 0xFFFF.
      for (int k = i; k < j; k++) mapped[k] = glyphs[k] == 0xFFFF ? 0xFFFF : 0;
      int remaining = j - i;
      error = o->base->mapCharsToGlyphs(o->base, chars + i, j - i, 0, mapped + i, mappedIndex, &remaining);
      Pal_Mem_free(mappedIndex);
      runGlyphs = mapped + i;
    }
    if (error == 0) error = callback(data, o, chars + i, runGlyphs, j - i);
    i = j;
  }
  Pal_Mem_free(mapped);
  Font_unlock(h);
  return error;
}

// Uses the translator of the first font alone. Without one the result is 0 and the codes are left
// as they are.
int Font_getUnicodeString(Font_Handle *h, uint16_t *codes, int count) {
  if (h == nullptr) return 0;
  Font_lock(h);
  Font_Object *first = h->count ? h->fonts[0]->object : nullptr;
  int result = first && first->translator.translate ? first->translator.translate(first->translator.data, codes, count) : 0;
  Font_unlock(h);
  return result;
}

// The size is in points as 16.16, rounded by adding half the divisor: 16 pixels at 96 dpi give
// 0xC0000, which is 12 points. A dpi of 0 counts as 96.
int32_t Font_getSizeFromPixels(int32_t pixels, int32_t dpi) {
  if (dpi == 0) dpi = 96;
  return (int32_t)(((int64_t)pixels * 65536 * 72 + dpi / 2) / dpi);
}
