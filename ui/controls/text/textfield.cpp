// Text fields: lines, layout, caret and hit points (see textfield.h).
#include "ui/controls/text/textfield.h"

#include "libraries/display/tree/disptree.h"
#include "libraries/fonts/font.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/strings/text/ustring.h"
#include "ui/controls/text/font.h"
#include "ui/controls/graphics/shape.h"
#include "ui/controls/text/text.h"
#include "ui/controls/text/textfield_internal.h"

// Splits a field's UTF-8 text into line items, places them in the control's box and maps between
// caret positions and points. Changes that affect line breaks go through a rebuild, which destroys
// the items, measures the text against the width between the margins and creates new ones. Layout
// then gives the items positions, visibility, clipping and, where asked, an ellipsis, and moves or
// recreates the caret. Cursor and line starts are character indices, not bytes, and all the
// routines share one character-size rule so that these indices agree. Layout works with y pointing
// up from the bottom edge, while hit points count y down from the top.
static UIControl_Vtable *T(UIControl_Control *c) { return c->object.vtable; }

/* ---- characters -------------------------------------------------------------------------- */

int UIControl_TextField_Internal_characterSize(const char *p, const char *end) {
  // A result of 0 means the end, or a NUL before it; the walking loops stop on it, so a character
  // that is present must yield at least 1.
  if (!p || p >= end || *p == 0)
    return 0;
  uint8_t b = (uint8_t)*p;
  // A carriage return with its line feed is one character of two bytes, so the caret cannot land
  // between them. A lone carriage return falls through and counts as one byte.
  if (b == '\r' && p + 1 < end && p[1] == '\n')
    return 2;
  // Stray continuation bytes (0x80-0xBF) and bytes from 0xF8 up count as single characters, so
  // malformed text still advances.
  int n = b >= 0xF8 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence cut short by the end or a NUL gives the bytes that are there: E2 82 followed by NUL
  // returns 2, not 3. Continuation bytes are not checked for their bit pattern here.
  for (int i = 1; i < n; i++)
    if (p + i >= end || p[i] == 0)
      return i;
  return n;
}

uint32_t UIControl_TextField_Internal_characterCount(const char *text, size_t length) {
  if (!text)
    return 0;
  const char *p = text, *end = text + length;
  uint32_t n = 0;
  for (int s; (s = UIControl_TextField_Internal_characterSize(p, end)) > 0; p += s)
    n++;
  return n;
}

// An index past the last character stops at the end of the text instead of failing. In "a\r\nb"
// index 2 gives offset 3, since the line break is one character of two bytes.
size_t UIControl_TextField_Internal_characterOffset(const char *text, size_t length, uint32_t index) {
  if (!text)
    return 0;
  const char *p = text, *end = text + length;
  for (int s; index > 0 && (s = UIControl_TextField_Internal_characterSize(p, end)) > 0; p += s)
    index--;
  return (size_t)(p - text);
}

int UIControl_TextField_Internal_isValidUtf8(const char *s, size_t n) {
  const uint8_t *p = (const uint8_t *)s;
  size_t i = 0;
  while (i < n) {
    uint8_t b = p[i];
    if (b < 0x80) {
      i++;
      continue;
    }
    int k;
    uint32_t cp;
    // Leads C0 and C1 are refused because they could only encode values below 0x80. That is why
    // the range check further down needs no case for two-byte sequences.
    if (b >= 0xC2 && b <= 0xDF)
      k = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
      k = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
      k = 3, cp = b & 0x07;
    else
      return 0;
    // The last continuation byte sits at i + k, so that index must be below n before the loop
    // reads it.
    if (i + (size_t)k >= n)
      return 0;
    for (int j = 1; j <= k; j++) {
      if ((p[i + j] & 0xC0) != 0x80)
        return 0;
      cp = cp << 6 | (p[i + j] & 0x3F);
    }
    // Rejects overlong forms, values above U+10FFFF and surrogates. E0 80 80, for example, decodes
    // to 0, which is below 0x800 for a three-byte form.
    if ((k == 2 && cp < 0x800) || (k == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return 0;
    i += (size_t)k + 1;
  }
  return 1;
}

// One 16-bit unit per character (invalid and four-byte characters become
// U+FFFD, a carriage return with line feed a space), so that unit indices
// are character indices. count: the characters written.
static uint16_t *toUnits(const char *bytes, size_t length, int *count) {
  *count = 0;
  uint32_t n = UIControl_TextField_Internal_characterCount(bytes, length);
  // Holds one unit per character plus the closing 0. The caller frees the array; null means memory
  // ran out.
  uint16_t *u = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * sizeof(uint16_t));
  if (!u)
    return nullptr;
  const char *p = bytes, *end = bytes + length;
  int i = 0;
  for (int s; (s = UIControl_TextField_Internal_characterSize(p, end)) > 0; p += s) {
    const uint8_t *b = (const uint8_t *)p;
    // The replacement value stands unless a branch below matches, so four-byte, malformed and
    // cut-off characters still fill exactly one unit.
    uint32_t cp = 0xFFFD;
    if (s == 1 && b[0] < 0x80)
      cp = b[0];
    else if (s == 2 && b[0] == '\r')
      cp = ' ';
    else if (s == 2 && (b[1] & 0xC0) == 0x80) {
      cp = (uint32_t)(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
      // An overlong pair such as C0 80 decodes to 0 and is replaced, which keeps a zero unit from
      // appearing inside the array.
      if (cp < 0x80)
        cp = 0xFFFD;
    } else if (s == 3 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80) {
      cp = (uint32_t)(b[0] & 0x0F) << 12 | (uint32_t)(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
      if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    }
    u[i++] = (uint16_t)cp;
  }
  u[i] = 0;
  *count = i;
  return u;
}

static int isSpace(uint8_t b) { return (Pal_ctype(b) & CType_Space) != 0; }
static int isPunct(uint8_t b) { return (Pal_ctype(b) & CType_Punct) != 0; }

/* ---- units and font facts ----------------------------------------------------------------- */

static UIControl_TextField *F(UIControl_Control *c) { return (UIControl_TextField *)c; }
static size_t textLength(UIControl_TextField *f) { return f->text ? Pal_strlen(f->text) : 0; }
// Falls back to 96 without a context or with a resolution that is not positive, so later
// multiplications and size conversions never see 0.
static int32_t res(UIControl_Control *c) {
  return c->context && c->context->resolution > 0 ? c->context->resolution : 96;
}
static int32_t tree(UIControl_Control *c, int32_t px) {
  return UIControl_Text_Internal_toTreePos(c->context, px);
}

// Filled by getFontInfo. The code that asked for it has to close the handle when done, on error
// paths too.
struct FontInfo {
  Font_Handle *handle;
  int32_t size;        // 16.16 points at the context's resolution
  int32_t pixelSize;
  uint32_t mode;
  Font_Decoration decoration;
};

// Uses the field's own font, or failing that the font of the first line item. With neither it
// returns 0 and a null handle, so callers must test the handle as well as the result.
static int getFontInfo(UIControl_TextField *f, FontInfo *info) {
  UIControl_Control *c = &f->interactive.control;
  *info = FontInfo{};
  UIControl_Font *font = f->font;
  if (!font && f->lastLine >= 0 && f->lines[0].text->font)
    font = &f->lines[0].text->font->font;
  if (!font)
    return 0;
  info->mode = font->mode;
  info->pixelSize = font->size;
  info->size = Font_getSizeFromPixels(font->size, res(c));
  info->decoration.underlineCount = font->decorations[0];
  info->decoration.thickness = font->decorations[1];
  info->decoration.underlineSpaces = font->decorations[2];
  int err = UIControl_Font_getFontHandle(font, c->context ? c->context->engine : nullptr, &info->handle);
  if (err)
    info->handle = nullptr;
  return err;
}

/* ---- lines ------------------------------------------------------------------------------- */

void UIControl_TextField_Internal_destroyLines(UIControl_TextField *f) {
  for (int32_t i = 0; i <= f->lastLine; i++) {
    UIControl_Text *t = f->lines[i].text;
    if (t) {
      UIControl_Object_setParent(&t->object, nullptr);
      UIControl_Object_destroy(&t->object);
    }
  }
  f->lastLine = -1;
}

static int createTextItem(UIControl_TextField *f, uint32_t start, UIControl_TextFieldLine **out) {
  *out = nullptr;
  // Capacity goes 8, 16, 32 and so on. Growing may move the array, so a line pointer from an
  // earlier call must not be used after the next one.
  if ((uint32_t)(f->lastLine + 1) >= f->lineCapacity) {
    uint32_t cap = f->lineCapacity ? f->lineCapacity * 2 : 8;
    void *grown = Pal_Mem_realloc(f->lines, cap * sizeof(UIControl_TextFieldLine));
    if (!grown)
      return 1;
    f->lines = (UIControl_TextFieldLine *)grown;
    f->lineCapacity = cap;
  }
  UIControl_Text *t = nullptr;
  int err = UIControl_Text_create(f->interactive.control.context, &t);
  if (err)
    return err;
  // lastLine moves on after the text object exists, so a failed creation leaves no slot without a
  // text behind.
  UIControl_TextFieldLine *l = &f->lines[++f->lastLine];
  l->text = t;
  l->start = start;
  l->wrapped = 0;
  *out = l;
  return 0;
}

static int setTextText(UIControl_TextField *f, UIControl_TextFieldLine *l, const char *bytes, size_t n,
                       int real, Font_Handle *handle) {
  UIControl_Control *c = &f->interactive.control;
  int err = 0;
  // With n at 0 nothing is stored, and the fresh item reads back as an empty string.
  if (n > 0) {
    // Password text becomes one star per character, not per byte, so character indices within the
    // line still match the field's text. Passing real as 0 keeps the blank placeholder line from
    // turning into a star.
    if (f->passwordMode && real) {
      uint32_t k = UIControl_TextField_Internal_characterCount(bytes, n);
      char *stars = (char *)Pal_Mem_malloc((size_t)k + 1);
      if (!stars)
        return 1;
      for (uint32_t i = 0; i < k; i++)
        stars[i] = '*';
      stars[k] = 0;
      err = UIControl_Text_setText(l->text, stars, k);
      Pal_Mem_free(stars);
    } else {
      err = UIControl_Text_setText(l->text, bytes, n);
    }
    if (err)
      return err;
  }
  UIControl_Object_setParent(&l->text->object, &c->object);
  // The item's node is created under the control's root, so it moves along when the root is moved.
  return UIControl_Text_Internal_init(l->text, handle, c->tree, c->root);
}

// Bytes of the paragraph from p (rest bytes) that fit avail tree units,
// snapped down to a character boundary.
static int measureFit(FontInfo *info, const char *p, size_t rest, int32_t avail, size_t *fit) {
  *fit = 0;
  // Without a usable font the fit stays 0; createTextItems then takes one character per piece.
  if (!info->handle || info->pixelSize == 0)
    return 0;
  // Long paragraphs are measured through a growing window so that a short line does not cost a
  // measurement of the whole rest. If 1000 bytes all fit, the calls measure 256, 512 and then 1000
  // bytes.
  size_t window = 256;
  for (;;) {
    size_t n = window < rest ? window : rest;
    int got = 0;
    int32_t box[4];
    int err = Font_measureUtf8(info->handle, info->size, info->mode, &info->decoration, avail, p,
                               (int)n, 0, 0, &got, box);
    if (err)
      return err;
    if (got < 0)
      got = 0;
    // The answer is final when the measurement stopped inside the window or the window already
    // covers the rest. Otherwise the limit was the window, not the width.
    if ((size_t)got < n || n == rest) {
      // Snap to our character boundaries.
      const char *q = p, *end = p + rest;
      size_t used = 0;
      // A byte count that ends inside a character, or between a carriage return and its line feed,
      // drops back to the start of that character.
      for (int s; (s = UIControl_TextField_Internal_characterSize(q, end)) > 0 && used + (size_t)s <= (size_t)got; q += s)
        used += (size_t)s;
      *fit = used;
      return 0;
    }
    window *= 2;
  }
}

// The length in bytes of the next wrapped piece that starts at s, given
// that fit bytes fit (0 < fit < rest).
static size_t breakPiece(const char *s, size_t rest, size_t fit) {
  // Looks for the last good break at or before fit; the result is never 0, so the caller's loop
  // moves forward.
  const char *end = s + rest;
  const char *q = s + fit;
  // A space just past the fit is taken into this piece so the next line does not begin with it:
  // "hello world" with 5 bytes fitting gives 6.
  if (isSpace((uint8_t)*q))
    return fit + (size_t)UIControl_TextField_Internal_characterSize(q, end);
  // Character starts between s and q, found walking forward.
  enum { Max = 4096 };
  size_t starts[Max];
  size_t count = 0;
  const char *p = s;
  for (int k; p < q && (k = UIControl_TextField_Internal_characterSize(p, end)) > 0; p += k) {
    // Keeps the latest 4096 character starts by dropping the oldest, since the break is searched
    // from the end backwards. Shifting the array costs time once a single line holds more
    // characters than that.
    if (count == Max) {
      for (size_t i = 1; i < Max; i++)
        starts[i - 1] = starts[i];
      count--;
    }
    starts[count++] = (size_t)(p - s);
  }
  // pos: index in starts of the character after c.
  for (size_t pos = count; pos > 0; pos--) {
    size_t ci = pos - 1;
    uint8_t cb = (uint8_t)s[starts[ci]];
    // The character after the last recorded one starts at fit itself, because fit lies on a
    // character boundary.
    size_t after = pos < count ? starts[pos] : fit;
    if (isSpace(cb))
      return after;
    // Punctuation ends a piece only when it follows something other than a space: "well-known"
    // with 7 bytes fitting breaks after the hyphen and returns 5. An opening bracket after a space
    // is passed over, and the search goes on to that space.
    if (isPunct(cb) && ci > 0 && !isSpace((uint8_t)s[starts[ci - 1]]))
      return after;
    if (isPunct(cb) && ci == 0)
      break;
  }
  // No break point was found, so the word is cut where the width ends.
  return fit;
}

int UIControl_TextField_Internal_createTextItems(UIControl_TextField *f) {
  UIControl_Control *c = &f->interactive.control;
  // Old items go first, so every return from here on leaves either a complete new set or none.
  UIControl_TextField_Internal_destroyLines(f);
  // Margins wider than the control leave no room, which counts as success with no lines. Code that
  // uses the lines must therefore cope with lastLine being -1 even when there is text.
  if ((int64_t)f->leftMargin + f->rightMargin > c->width)
    return 0;
  int32_t availPx = c->width - f->leftMargin - f->rightMargin;
  int32_t avail = UIControl_Text_Internal_toTreeSize(c->context, availPx);
  FontInfo info;
  int err = getFontInfo(f, &info);
  if (err && err != 1)
    err = 0; // without an engine font nothing fits: one character per piece
  if (err)
    goto fail;
  if (info.handle) {
    int32_t asc = 0, desc = 0;
    if (Font_getVerticalExtent(info.handle, info.size, &asc, &desc) == 0)
      f->baselineOffset = desc;
  }
  {
    const char *text = f->text ? f->text : "";
    size_t total = Pal_strlen(text);
    const char *end = text + total;
    const char *p = text;
    uint32_t index = 0;
    UIControl_TextFieldLine *line = nullptr;
    while (*p) {
      const char *paraEnd = end;
      // With multiline off the whole text is one paragraph, line feeds included.
      if (f->multiline) {
        const char *lf = Pal_strchr(p, '\n');
        if (lf)
          paraEnd = lf;
      }
      // Wrapped lines of the last paragraph have no line feed after them.
      int lastParagraph = paraEnd == end;
      size_t paraLen = (size_t)(paraEnd - p);
      // The carriage return of a CR LF pair is kept out of the drawn paragraph. It is not counted
      // apart from the line feed either: in "ab\r\ncd" the second line starts at index 3.
      if (f->multiline && paraEnd < end && paraLen > 0 && p[paraLen - 1] == '\r')
        paraLen--;
      size_t done = 0;
      // The body runs at least once, so an empty paragraph between two line feeds still gets its
      // own item.
      do {
        err = createTextItem(f, index, &line);
        if (err)
          goto fail;
        size_t rest = paraLen - done;
        size_t piece = 0;
        if (rest > 0) {
          size_t fit = 0;
          err = measureFit(&info, p + done, rest, avail, &fit);
          if (err)
            goto fail;
          // Taking at least one character guarantees progress when the field is narrower than a
          // single glyph; otherwise the wrapping loop would never end.
          if (fit == 0)
            fit = (size_t)UIControl_TextField_Internal_characterSize(p + done, p + paraLen);
          if (!f->multiline || fit >= rest) {
            piece = rest;
          } else if (f->wrapping) {
            piece = breakPiece(p + done, rest, fit);
            line->wrapped = lastParagraph;
          } else {
            // Without wrapping, an overlong line keeps one character beyond the fit, so it still
            // runs past the available width although the rest of the paragraph goes into no item.
            piece = fit + (size_t)UIControl_TextField_Internal_characterSize(p + done + fit, p + paraLen);
          }
        }
        err = setTextText(f, line, p + done, piece, 1, info.handle);
        if (err)
          goto fail;
        if (f->wrapping) {
          index += UIControl_TextField_Internal_characterCount(p + done, piece);
          done += piece;
        } else {
          // The index skips the whole paragraph, including the part not given to the item, so
          // later lines keep their true start in the field's text.
          index += UIControl_TextField_Internal_characterCount(p, paraLen);
          done = paraLen;
        }
      } while (done < paraLen);
      p = paraEnd;
      if (p >= end)
        break;
      // The line feed (a carriage return before it was not part of the
      // paragraph and counts with it as one character).
      index += 1;
      p++;
    }
    // An empty text or one ending in a line break gets an extra line holding a space, which gives
    // the caret a line to stand on. Its start equals the character count, that is, the position
    // after the last character.
    if (total == 0 || end[-1] == '\n' || end[-1] == '\r') {
      err = createTextItem(f, UIControl_TextField_Internal_characterCount(text, total), &line);
      if (err)
        goto fail;
      err = setTextText(f, line, " ", 1, 0, info.handle);
      if (err)
        goto fail;
    }
  }
  Font_close(info.handle);
  for (int32_t i = 0; i <= f->lastLine; i++) {
    UIControl_Text *t = f->lines[i].text;
    err = UIControl_Text_setFont(t, f->font);
    if (!err)
      err = UIControl_Text_setColour(t, f->colour);
    if (!err && f->alpha != 255)
      err = UIControl_Text_setAlpha(t, f->alpha);
    if (err)
      break;
  }
  // The cursor is reset together with the lines, so a failed build leaves no items and the caret
  // at index 0.
  if (err) {
    UIControl_TextField_Internal_destroyLines(f);
    f->cursor = 0;
    return err;
  }
  UIControl_TextField_Internal_layout(f);
  return 0;
fail:
  Font_close(info.handle);
  UIControl_TextField_Internal_destroyLines(f);
  f->cursor = 0;
  return err;
}

// Must run after a change to anything that decides the line breaks: text, width, margins, font or
// the wrapping and multiline flags. It does nothing until text has been set.
int UIControl_TextField_Internal_rebuild(UIControl_TextField *f) {
  if (!f->text)
    return 0;
  return UIControl_TextField_Internal_createTextItems(f);
}

/* ---- measuring lines ------------------------------------------------------------------------ */

static const char *lineText(UIControl_TextFieldLine *l) {
  const char *s = "";
  UIControl_Text_getText(l->text, &s);
  return s;
}

// Returns the pixel width of the line's text before the cursor, leaving out margin and alignment.
// Failures give 0, with memory exhaustion signalled on the side, so the caret falls back to the
// line's start.
int32_t UIControl_TextField_Internal_lineLengthToCursor(UIControl_TextField *f, int32_t i) {
  if (i < 0 || i > f->lastLine)
    return 0;
  UIControl_TextFieldLine *l = &f->lines[i];
  if (f->cursor <= l->start)
    return 0;
  const char *s = lineText(l);
  size_t len = Pal_strlen(s);
  // The cursor is a character index into the field; taking off the line's start and converting to
  // bytes gives the prefix to measure.
  size_t bytes = UIControl_TextField_Internal_characterOffset(s, len, f->cursor - l->start);
  int n = 0;
  uint16_t *u = toUnits(s, bytes, &n);
  if (!u) {
    Error_setIgnoreErrOom();
    return 0;
  }
  FontInfo info;
  int32_t px = 0;
  int err = getFontInfo(f, &info);
  if (!err && info.handle && n > 0) {
    int32_t box[4] = {0, 0, 0, 0};
    err = Font_measureText(info.handle, info.size, info.mode, &info.decoration, Font_NoLimit, u, n, 0,
                           0, nullptr, box);
    if (!err)
      px = (int32_t)((int64_t)box[2] * res(&f->interactive.control) / 0x10000);
  }
  Error_signalOomIfOom(err);
  Font_close(info.handle);
  Pal_Mem_free(u);
  return err ? 0 : px;
}

// The result counts from the line's own start; the caller adds the start index. x must already
// have the alignment offset taken off.
uint32_t UIControl_TextField_Internal_findIndexInLine(UIControl_TextField *f, int32_t i, int32_t x) {
  if (i < 0 || i > f->lastLine)
    return 0;
  const char *s = lineText(&f->lines[i]);
  int n = 0;
  uint16_t *u = toUnits(s, Pal_strlen(s), &n);
  if (!u || n == 0) {
    Pal_Mem_free(u);
    return 0;
  }
  FontInfo info;
  uint32_t index = 0;
  if (getFontInfo(f, &info) == 0 && info.handle) {
    int at = 0, after = 0;
    // Pixel size is passed as if it were points, and x is divided by 72 to match. Both then share
    // one scale, and the context's resolution plays no part.
    if (Font_caretPos(info.handle, info.pixelSize << 16, info.mode, (int32_t)((int64_t)x * 65536 / 72),
                      u, n, 0, 0, &at, &after) == 0) {
      if (at < 0)
        at = 0;
      // When the hit is on the far side of a character the index moves past it, so the caret goes
      // to the nearer gap.
      index = (uint32_t)at + (after ? 1 : 0);
      if (index > (uint32_t)n)
        index = (uint32_t)n;
    }
  }
  Font_close(info.handle);
  Pal_Mem_free(u);
  return index;
}

static void lineSize(UIControl_TextFieldLine *l, int32_t *w, int32_t *h) {
  UIControl_Text_Internal_getBounds(l->text, w, h);
}

// The tallest item sets the line pitch that layout uses for the whole field. It is 0 when there
// are no lines.
static int32_t lineHeight(UIControl_TextField *f) {
  int32_t g = 0;
  for (int32_t i = 0; i <= f->lastLine; i++) {
    int32_t w, h;
    lineSize(&f->lines[i], &w, &h);
    if (h > g)
      g = h;
  }
  return g;
}

static int32_t cursorLine(UIControl_TextField *f) {
  for (int32_t i = 0; i <= f->lastLine; i++)
    if (f->lines[i].start <= f->cursor && (i == f->lastLine || f->lines[i + 1].start > f->cursor))
      return i;
  return 0;
}

static int32_t alignOffset(UIControl_TextField *f, int32_t avail, int32_t lw) {
  int32_t x = f->leftMargin;
  // A line that fills or exceeds the space starts at the left margin whatever the alignment. With
  // alignment 5, margin 4, 100 pixels available and a 60 pixel line, x becomes 4 + 20 = 24.
  if (lw < avail) {
    uint32_t a = f->alignment;
    if (a == 3 || a == 6 || a == 9 || a == 12)
      x += avail - lw;
    else if (a == 2 || a == 5 || a == 8 || a == 11)
      x += (avail - lw) / 2;
  }
  return x;
}

static void clipBox(UIControl_TextField *f, BoundingBox *box) {
  UIControl_Control *c = &f->interactive.control;
  // Half the border, rounded up, is the least inset on each side, so text does not draw over the
  // border even with zero margins; a border of 3 insets by 2.
  int32_t half = (c->borderThickness + 1) / 2;
  int32_t l = f->leftMargin > half ? f->leftMargin : half;
  int32_t r = f->rightMargin > half ? f->rightMargin : half;
  int32_t b = f->bottomMargin > half ? f->bottomMargin : half;
  int32_t t = f->topMargin > half ? f->topMargin : half;
  *box = BoundingBox{tree(c, l), tree(c, b), tree(c, c->width - r), tree(c, c->height - t)};
}

static void handleCaret(UIControl_TextField *f, int32_t g, int visible, int32_t x, int32_t bottom,
                        const BoundingBox *clip) {
  UIControl_Control *c = &f->interactive.control;
  // The caret shape is built for one line height, so it is dropped when that height changes and
  // when editing ends. The next block makes a new one if editing goes on.
  if (f->caret && !(f->caretHeight == g && f->editing)) {
    UIControl_Object_setParent(&f->caret->object, nullptr);
    UIControl_Object_destroy(&f->caret->object);
    f->caret = nullptr;
  }
  if (f->editing && !f->caret && c->tree) {
    UIControl_Shape *s = nullptr;
    int err = UIControl_Shape_create(c->context, &s);
    if (!err)
      err = UIControl_Shape_Internal_init(s, c->context, c->tree, c->root);
    if (!err) {
      Error_signalOomIfOom(UIControl_Shape_setBgColour(s, f->colour));
      Error_signalOomIfOom(UIControl_Shape_setBorderThickness(s, 0));
      UIControl_Object_setParent(&s->object, &c->object);
      // The caret is 2 pixels wide and one pixel shorter than the line, but at least 1 high for
      // fields with no measurable text.
      err = UIControl_Shape_setDimensions(s, 2, g > 1 ? g - 1 : 1);
    }
    // A failed caret does not stop the layout. f->caret stays null, so the next layout while
    // editing tries again.
    if (err) {
      Error_signalOomIfOom(err);
      if (s)
        UIControl_Object_destroy(&s->object);
      return;
    }
    f->caret = s;
    f->caretHeight = g;
  }
  if (!f->caret || !f->caret->node)
    return;
  if (visible) {
    int32_t off = UIControl_TextField_Internal_lineLengthToCursor(f, cursorLine(f));
    // x is the line's final left edge, including any alignment or scroll shift, so the caret moves
    // together with the text.
    DispTree_Object_setPos(c->tree, f->caret->node, tree(c, off + x), tree(c, bottom));
  }
  DispTree_Object_setVisible(c->tree, f->caret->node, visible);
  DispTree_Object_setClip(c->tree, f->caret->node, clip);
}

void UIControl_TextField_Internal_layout(UIControl_TextField *f) {
  UIControl_Control *c = &f->interactive.control;
  // A field without area keeps its previous positions, caret and unbounded height.
  if (c->width == 0 || c->height == 0)
    return;
  int32_t n = f->lastLine + 1;
  int32_t g = lineHeight(f);
  int32_t total = g * n;
  int32_t A = c->height - f->topMargin;
  int32_t bottom = f->bottomMargin;
  int32_t cl = cursorLine(f);
  if (f->autoScrollMode && f->multiline && A - bottom < total) {
    int32_t V = g > 0 ? (A - bottom) / g : 0;
    f->lineNumber = (V != 0 && cl >= V) ? (uint32_t)(cl + 1 - V) : 0;
  }
  int32_t L = (int32_t)f->lineNumber;
  int64_t topEdge;
  if (L > 0) {
    topEdge = (int64_t)A + (int64_t)g * L;
  } else if (A - bottom > total || n == 1) {
    uint32_t a = f->alignment;
    if (a >= 4 && a <= 6)
      topEdge = total + (A + bottom - total) / 2;
    else if (a >= 7)
      topEdge = total + bottom;
    else
      topEdge = A;
  } else {
    topEdge = A;
  }
  if (topEdge == 0)
    topEdge = A;
  BoundingBox clip;
  clipBox(f, &clip);
  int32_t availW = c->width - f->leftMargin - f->rightMargin;
  // Shortening is suspended during editing, so the user sees the real text around the caret.
  int truncating = f->truncation != 1 && !f->editing;
  int moreBelow = 0;
  int32_t remembered = -1;
  int caretDone = 0;
  for (int32_t i = 0; i < n; i++) {
    UIControl_TextFieldLine *l = &f->lines[i];
    int64_t bottomEdge = topEdge - g;
    int visible;
    if (i == L)
      visible = 1;
    else if (bottomEdge + (f->truncation == 1 ? g : 0) < bottom)
      visible = 0;
    else
      visible = i >= L;
    if (truncating) {
      // Less than one pitch remains under this line although more lines follow, so it is the last
      // that fits. The flag then stays set for the rest of the loop.
      if (visible && i < n - 1 && bottomEdge - bottom < g)
        moreBelow = 1;
      // Wrapped lines already fit the width and are shortened only once text is left over below;
      // unwrapped lines are shortened one by one.
      if (!f->wrapping || moreBelow) {
        if (f->truncation == 2 && moreBelow && i < n - 1) {
          remembered = i;
          if (l->text->node)
            DispTree_Object_setVisible(c->tree, l->text->node, 0);
          // Skipping the end of the loop leaves topEdge where it was, so the following line takes
          // over the hidden one's slot. That is how the end of the text comes to stand in the last
          // visible place.
          continue;
        }
        if (f->truncation == 2 && moreBelow && remembered >= 0) {
          const char *head = lineText(&f->lines[remembered]);
          const char *own = lineText(l);
          size_t hl = Pal_strlen(head);
          // The joined text is stored in the item, and layout can run again without a rebuild.
          // Comparing the beginning keeps the same head from being prepended a second time.
          if (Pal_strncmp(own, head, hl) != 0 || hl == 0) {
            char *joined = Ustring_strconcat(head, own, (const char *)nullptr);
            if (joined) {
              Error_signalOomIfOom(UIControl_Text_setText(l->text, joined, Pal_strlen(joined)));
              Pal_Mem_free(joined);
            } else {
              Error_setIgnoreErrOom();
            }
          }
        }
        Error_signalOomIfOom(UIControl_Text_Internal_truncateText(
            l->text, clip.x1 - clip.x0, f->truncation, moreBelow, c->context ? c->context->engine : nullptr));
      }
    }
    int32_t lw = 0, lh = 0;
    lineSize(l, &lw, &lh);
    int32_t x = alignOffset(f, availW, lw);
    if (f->autoScrollMode && !f->multiline && f->editing && i == cl) {
      int32_t off = UIControl_TextField_Internal_lineLengthToCursor(f, i);
      // Shifts a long single line so that the 2 pixel caret ends at the right margin. With 100
      // pixels available, left margin 4 and the cursor 150 pixels in, x becomes 4 - 52 = -48 and
      // the caret stands at 102 to 104.
      if (off > availW - f->leftMargin)
        x += availW - 2 - off;
    }
    if (l->text->node) {
      DispTree_Object_setPos(c->tree, l->text->node, tree(c, x),
                             tree(c, (int32_t)bottomEdge) - f->baselineOffset);
      DispTree_Object_setVisible(c->tree, l->text->node, visible);
      DispTree_Object_setClip(c->tree, l->text->node, &clip);
    }
    if (i == cl) {
      handleCaret(f, g, visible && f->editing, x, (int32_t)bottomEdge, &clip);
      caretDone = 1;
    }
    topEdge = bottomEdge;
  }
  // The cursor's line may have been skipped above, or there may be no lines. The caret still has
  // to be hidden or removed.
  if (!caretDone)
    handleCaret(f, g, 0, 0, 0, &clip);
  // The height that would show the lines without scrolling: three lines of 20 with margins of 4
  // above and below give 68.
  f->unboundedHeight = f->topMargin + f->bottomMargin + total;
  UIControl_Control_Internal_unidispUpdateClientArea(c);
}

/* ---- hit points ---------------------------------------------------------------------------- */

int UIControl_TextField_getIndexFromHitPoint(UIControl_Control *c, int32_t x, int32_t y, uint32_t *out) {
  if (!c || !out)
    return 8;
  *out = 0;
  UIControl_TextField *f = F(c);
  if (!f->text || c->width == 0 || c->height == 0 ||
      c->width - f->leftMargin - f->rightMargin == 0 || c->height - f->bottomMargin == 0)
    return 0;
  uint32_t count = UIControl_TextField_Internal_characterCount(f->text, textLength(f));
  int32_t n = f->lastLine + 1;
  if (n == 0)
    return 0;
  int32_t g = lineHeight(f);
  int32_t first;
  int64_t y0;
  if (f->lineNumber > 0) {
    if ((int64_t)f->lineNumber > f->lastLine) {
      *out = count;
      return 0;
    }
    // In a scrolled field the first shown line begins at the top margin, as in layout, and the
    // lines above it cannot be hit.
    first = (int32_t)f->lineNumber;
    y0 = f->topMargin;
  } else {
    int64_t total = (int64_t)g * n;
    // Repeats layout's choice of vertical position with y turned downwards, so a change to one
    // must be made in the other. For a height of 100, no margins and 40 pixels of centred lines
    // this gives 30, the same edge that layout calls 70.
    if (total < (int64_t)c->height - f->topMargin - f->bottomMargin || n == 1) {
      uint32_t a = f->alignment;
      if (a >= 4 && a <= 6)
        y0 = ((int64_t)c->height - f->bottomMargin + f->topMargin - total) / 2;
      else if (a >= 7)
        y0 = (int64_t)c->height - f->bottomMargin - total;
      else
        y0 = f->topMargin;
    } else {
      y0 = f->topMargin;
    }
    if (y <= y0) // not below the first line's top
      return 0;
    first = 0;
  }
  int32_t hit = -1;
  for (int32_t i = first; i < n; i++) {
    int32_t lw, lh;
    lineSize(&f->lines[i], &lw, &lh);
    y0 += lh;
    if (y <= y0) {
      hit = i;
      break;
    }
    // Lines starting below the bottom margin cannot be seen, so a point down there ends up as the
    // end of the text.
    if (y0 >= (int64_t)c->height - f->bottomMargin)
      break;
  }
  if (hit < 0) {
    *out = count;
    return 0;
  }
  int32_t lw, lh;
  lineSize(&f->lines[hit], &lw, &lh);
  int32_t off = alignOffset(f, c->width - f->leftMargin - f->rightMargin, lw);
  uint32_t index = UIControl_TextField_Internal_findIndexInLine(f, hit, x - off) + f->lines[hit].start;
  *out = index > count ? count : index;
  return 0;
}

/* ---- creation and setters ------------------------------------------------------------------ */

static const char *fieldGetType(UIControl_Object *) { return "textfield"; }

static int TextField_setDimensions(UIControl_Control *c, int32_t w, int32_t h) {
  if (c->width == w && c->height == h)
    return 0;
  // The new size has to be stored before the rebuild, which reads the width to break the lines.
  UIControl_Control_Internal_updateDimensions(c, w, h);
  int err = UIControl_TextField_Internal_rebuild(F(c));
  UIControl_Control_Internal_updateDerived(c, UIControl_Change_Size | UIControl_Change_ClientArea);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}

void UIControl_TextField_Internal_create(UIControlContext *context, UIControl_Control *c) {
  // The base set-up comes first, so that the field's own table entries below replace the general
  // ones.
  UIControl_Interactive_Internal_create(context, c);
  UIControl_Vtable *t = T(c);
  t->getType = fieldGetType;
  t->control.setDimensions = TextField_setDimensions;
  t->control.setFocus = UIControl_TextField_Internal_setFocus;
  t->control.processUIEvent = UIControl_TextField_processUIEvent;
  UIControl_TextField *f = F(c);
  // -1 means no lines; with 0 the loops over the items would read an entry of an array not yet
  // allocated.
  f->lastLine = -1;
  f->colour = 0xFFFFFF;
  f->alpha = 255;
  f->alignment = 1;
  f->truncation = 1;
  f->editMode = 2;
  f->multiline = 1;
  Kelda_Context *engine = context ? context->engine : nullptr;
  f->inlineTextEntry =
      engine && Pal_Properties_getInt(engine, engine->properties, "Quarel_inlineTextEntry", 0) == 1;
}

void UIControl_TextField_Internal_destroy(UIControl_Object *o) {
  UIControl_TextField *f = (UIControl_TextField *)o;
  // The line items and the caret are detached and destroyed before the base class tears down the
  // control they belong to.
  UIControl_TextField_Internal_destroyLines(f);
  Pal_Mem_free(f->lines);
  f->lines = nullptr;
  f->lineCapacity = 0;
  Pal_Mem_free(f->text);
  f->text = nullptr;
  Pal_Mem_free(f->answer);
  f->answer = nullptr;
  UIControl_Object_destroy(f->font ? &f->font->object : nullptr);
  f->font = nullptr;
  if (f->caret) {
    UIControl_Object_setParent(&f->caret->object, nullptr);
    UIControl_Object_destroy(&f->caret->object);
  }
  f->caret = nullptr;
  UIControl_Interactive_Internal_destroy(o);
}

int UIControl_TextField_create(UIControlContext *context, UIControl_TextField **out) {
  *out = nullptr;
  UIControl_Control *c = nullptr;
  int err = UIControl_Control_Internal_make(context, sizeof(UIControl_TextField), UIControl_Type_TextField,
                                            UIControl_Vtable_Entries, UIControl_TextField_Internal_create,
                                            UIControl_TextField_Internal_destroy, &c);
  if (err)
    return err;
  UIControl_TextField *f = (UIControl_TextField *)c;
  // A failure here destroys the whole control and leaves *out null, so the caller has nothing to
  // release.
  if (UIControl_Font_create(context, &f->font) != 0) {
    UIControl_Object_destroy(&c->object);
    return 1;
  }
  UIControl_Font_setName(f->font, "times", 5);
  UIControl_Font_setSize(f->font, 24);
  *out = f;
  return 0;
}

void UIControl_TextField_getText(UIControl_Control *c, const char **out) {
  *out = c && F(c)->text ? F(c)->text : "";
}

int UIControl_TextField_setFont(UIControl_Control *c, UIControl_Font *font) {
  if (!c || !font)
    return 8;
  UIControl_TextField *f = F(c);
  if (f->font && UIControl_Font_compare(font, f->font))
    return 0;
  // The field works on its own copy, so the caller keeps ownership of the font passed in.
  UIControl_Font *clone = nullptr;
  int err = UIControl_Font_clone(c->context, font, &clone);
  if (err)
    return err;
  // The earlier font stays alive until the rebuild has succeeded, so it can be put back on
  // failure.
  UIControl_Font *previous = f->font;
  f->font = clone;
  for (int32_t i = 0; !err && i <= f->lastLine; i++) {
    err = UIControl_Text_setFont(f->lines[i].text, clone);
    if (!err)
      err = UIControl_Text_setColour(f->lines[i].text, f->colour);
  }
  if (!err)
    err = UIControl_TextField_Internal_rebuild(f);
  if (err) {
    f->font = previous;
    UIControl_Object_destroy(&clone->object);
    // Restores the font on items that survived, as when the loop above failed. After a failed
    // rebuild there are no items left and this does nothing.
    for (int32_t i = 0; i <= f->lastLine; i++)
      UIControl_Text_setFont(f->lines[i].text, previous);
    return err;
  }
  UIControl_Object_destroy(previous ? &previous->object : nullptr);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return 0;
}

void UIControl_TextField_getFont(UIControl_Control *c, UIControl_Font **out) {
  *out = nullptr;
  if (!c)
    return;
  UIControl_TextField *f = F(c);
  if (f->lastLine >= 0 && f->lines[0].text->font)
    *out = &f->lines[0].text->font->font;
  else
    *out = f->font;
}

int UIControl_TextField_setColour(UIControl_Control *c, uint32_t rgb) {
  if (!c)
    return 8;
  UIControl_TextField *f = F(c);
  // Recolours the existing items in place, since colour does not affect line breaks. An item that
  // fails is signalled when memory ran out, but the call still returns 0.
  for (int32_t i = 0; i <= f->lastLine; i++)
    Error_signalOomIfOom(UIControl_Text_setColour(f->lines[i].text, rgb));
  if (f->caret)
    Error_signalOomIfOom(UIControl_Shape_setBgColour(f->caret, rgb));
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  f->colour = rgb & 0xFFFFFF;
  return 0;
}
uint32_t UIControl_TextField_getColour(UIControl_Control *c) { return c ? F(c)->colour : 0; }

int UIControl_TextField_setAlpha(UIControl_Control *c, int alpha) {
  if (!c)
    return 8;
  UIControl_TextField *f = F(c);
  for (int32_t i = 0; i <= f->lastLine; i++)
    UIControl_Text_setAlpha(f->lines[i].text, alpha);
  f->alpha = (uint8_t)alpha;
  return 0;
}
int UIControl_TextField_getAlpha(UIControl_Control *c) { return c ? F(c)->alpha : 0; }

int UIControl_TextField_setAlignment(UIControl_Control *c, uint32_t a) {
  if (!c || a < 1 || a > 12)
    return 8;
  F(c)->alignment = a;
  // Alignment moves lines without changing where they break, so a layout is enough.
  UIControl_TextField_Internal_layout(F(c));
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return 0;
}
uint32_t UIControl_TextField_getAlignment(UIControl_Control *c) { return c ? F(c)->alignment : 0; }

int UIControl_TextField_setLineNumber(UIControl_Control *c, uint32_t line) {
  if (!c)
    return 8;
  // Any value is accepted. One past the last line makes hit points return the end of the text, and
  // automatic scrolling may replace it during the layout.
  F(c)->lineNumber = line;
  UIControl_TextField_Internal_layout(F(c));
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return 0;
}
uint32_t UIControl_TextField_getLineNumber(UIControl_Control *c) { return c ? F(c)->lineNumber : 0; }

int UIControl_TextField_setTruncation(UIControl_Control *c, uint32_t k) {
  if (!c || k < 1 || k > 3)
    return 8;
  F(c)->truncation = k;
  // A rebuild rather than a layout, because middle truncation may have stored joined text in an
  // item and the new kind must start from the original lines.
  return UIControl_TextField_Internal_rebuild(F(c));
}
uint32_t UIControl_TextField_getTruncation(UIControl_Control *c) { return c ? F(c)->truncation : 0; }

static int setFlag(UIControl_Control *c, int *field, int flag) {
  if (!c)
    return 8;
  // Compares truth values, so changing 1 to 2 is no change and costs no rebuild.
  if ((*field != 0) == (flag != 0))
    return 0;
  *field = flag;
  int err = UIControl_TextField_Internal_rebuild(F(c));
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}
int UIControl_TextField_setWrapping(UIControl_Control *c, int flag) {
  // The null check must come before the call, because the address of the member is formed from c.
  return c ? setFlag(c, &F(c)->wrapping, flag) : 8;
}
int UIControl_TextField_getWrapping(UIControl_Control *c) { return c ? F(c)->wrapping : 0; }
int UIControl_TextField_setMultiline(UIControl_Control *c, int flag) {
  return c ? setFlag(c, &F(c)->multiline, flag) : 8;
}
int UIControl_TextField_getMultiline(UIControl_Control *c) { return c ? F(c)->multiline : 0; }

int UIControl_TextField_setMargins(UIControl_Control *c, int32_t left, int32_t right, int32_t bottom,
                                   int32_t top) {
  if (!c)
    return 8;
  UIControl_TextField *f = F(c);
  f->leftMargin = left;
  f->rightMargin = right;
  f->bottomMargin = bottom;
  f->topMargin = top;
  // The side margins set the width available to the text, so the lines have to be broken again.
  int err = UIControl_TextField_Internal_rebuild(f);
  UIControl_Control_Internal_unidispUpdateClientArea(c);
  return err;
}
void UIControl_TextField_getMargins(UIControl_Control *c, int32_t *left, int32_t *right,
                                    int32_t *bottom, int32_t *top) {
  UIControl_TextField *f = c ? F(c) : nullptr;
  *left = f ? f->leftMargin : 0;
  *right = f ? f->rightMargin : 0;
  *bottom = f ? f->bottomMargin : 0;
  *top = f ? f->topMargin : 0;
}

void UIControl_TextField_getLineCount(UIControl_Control *c, int32_t *out) {
  *out = c ? F(c)->lastLine + 1 : 0;
}
void UIControl_TextField_getUnboundedControlHeight(UIControl_Control *c, int32_t *out) {
  *out = c ? F(c)->unboundedHeight : 0;
}

void UIControl_TextField_Internal_setPosition(UIControl_Control *c, int32_t x, int32_t y) {
  if (!c || !c->tree || !c->root)
    return;
  // The line items and the caret hang under this root node, so moving it carries them along
  // without a new layout.
  DispTree_Object_setPos(c->tree, c->root, tree(c, x), tree(c, y));
  UIControl_Control_Internal_unidispUpdateClientArea(c);
}
