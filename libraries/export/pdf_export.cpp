#include "libraries/export/pdf_export.h"

#include <math.h>
#include <string.h>

#include "libraries/layout/visual_traverse.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/excel/compact_table.h"
#include "libraries/export/pdf_export_context.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/font_object.h"
#include "libraries/fonts/font_outline.h"
#include "libraries/images/image.h"
#include "libraries/layout/page_list.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/layout/static_object.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/strings/codepages/uconv_tables.h"
#include "libraries/styles/edr_style_values.h"

namespace {

struct Walk {
  PdfExportContext *pc;
  Kelda_Context *ctx;
  PdfExportEntry *page;
  PdfExportEntry *contents;
  int32_t y0; // the page's bottom (negative)
  int objects;
  const int32_t *pageList;
  int32_t pageCount;
  int32_t pagesSeen;
  // picture pages: the page of the last picture, its pending annotations
  PdfExportEntry *annots;
  int32_t pageHeight;
  int32_t attachmentOffset;
  PdfExportEntry *names, *nameTree;
  Url *source; // the document's own address, for attachments
  Edr *doc;
  // the text run being converted
  int32_t size;
  uint32_t flags, style;
  PdfExport_Colour colour;
  // the text pass being written: its origin and matrix, the pen's advance
  // from the origin (points along the baseline) and the outlines of glyphs
  // the standard face lacks, filled after the text object
  int32_t passX, passY;
  Wasp_Transform passMatrix;
  double pen;
  Wasp_Path **outlines;
  int outlineCount, outlineCap;
};

PdfExport_Colour colourOf(Layout_Colour c) { return PdfExport_Colour{c.r, c.g, c.b, c.a}; }

// Adds a transparency state for alpha (fill or stroke) and its operation.
int addAlpha(Walk *w, int alpha, bool stroke) {
  PdfExportEntry *gs = nullptr;
  uint32_t n = 0;
  int err = PdfExportContext_createEntry(w->pc, PdfExport_ExtGState, &gs);
  if (err) return err;
  err = stroke ? PdfExportExtGState_setStrokeAlpha(w->pc, gs, alpha)
               : PdfExportExtGState_setFillAlpha(w->pc, gs, alpha);
  if (!err) err = PdfExportContext_addEntry(w->pc, gs, &n);
  if (err) {
    PdfExportContext_destroyEntry(w->pc, gs);
    return err;
  }
  return PdfExportContents_addGraphicsState(w->pc, w->contents, n);
}

// A copy of path moved into the page's PDF space by the object's transform
// and offset; null when out of memory.
Wasp_Path *placePath(const Wasp_Path *path, const Wasp_Transform *t, int32_t dx, int32_t dy) {
  Wasp_Path *out = nullptr;
  if (Wasp_Path_create(&out, path->resolution) != 0) return nullptr;
  if (Wasp_Path_ensureSpaceForCopy(out, path) != 0) {
    Wasp_Path_destroy(out);
    return nullptr;
  }
  Wasp_Transform m = t ? *t : Wasp_Transform{0x10000, 0, 0, 0x10000, 0, 0};
  m.tx += dx;
  m.ty += dy;
  if (Wasp_Path_transform(out, path, &m) != 0) {
    Wasp_Path_destroy(out);
    return nullptr;
  }
  return out;
}

/* ---- fonts of a run ---- */

// The fonts of a run whose characters are chars and whose text (Unicode)
// is text: the same as chars but for a document's own font, whose
// characters are its codes.
int fontsForRun(Walk *w, Font_Object *font, const uint16_t *chars, const uint16_t *text,
                const uint16_t *glyphs, int count, uint32_t *fontNumber, int *kindOut,
                int *standardOut) {
  PdfExportContext *pc = w->pc;
  const char *subtype = nullptr;
  char *name = nullptr;
  int standard = 0, kind = 0;
  int err = PdfExportContext_createUniqueFontName(pc, chars, count, font, w->style, &subtype,
                                                  &name, &standard, &kind);
  if (err) return err;
  // A document's own font is written by glyph ids: its codes are not the
  // text a one-byte encoding would name, so they would show other glyphs.
  if (!standard && kind == 0 && text != chars) {
    subtype = "CIDFontType2";
    kind = 2;
  }
  PdfExportEntry *e = nullptr;
  uint32_t fileNo = 0, descNo = 0, fontNo = 0;
  if (!standard) {
    err = PdfExportContext_createEntry(pc, PdfExport_FontFile2, &e);
    if (!err) err = PdfExportFontFile2_setFont(pc, e, font);
    if (!err) err = PdfExportContext_addEntry(pc, e, &fileNo);
    if (err) goto fail;
    e = nullptr;
    err = PdfExportFontFile2_setRequiredGlyphs(pc, PdfExportContext_getEntry(pc, fileNo), glyphs,
                                               count);
    if (!err) err = PdfExportContext_createEntry(pc, PdfExport_FontDescriptor, &e);
    if (!err) err = PdfExportFontDescriptor_setFont(pc, e, name, font, w->style, fileNo, kind);
    if (!err) err = PdfExportContext_addEntry(pc, e, &descNo);
    if (err) goto fail;
    e = nullptr;
  }
  err = PdfExportContext_createEntry(pc, PdfExport_Font, &e);
  if (!err) err = PdfExportFont_setFont(pc, e, name, subtype, font, w->style, kind);
  if (!err && descNo) err = PdfExportFont_setFontDescriptor(pc, e, descNo);
  if (!err) err = PdfExportContext_addEntry(pc, e, &fontNo);
  if (err) goto fail;
  e = nullptr;
  if (strcmp(subtype, "CIDFontType2") == 0) {
    uint32_t mapNo = 0;
    err = PdfExportContext_createEntry(pc, PdfExport_CMap, &e);
    if (!err) err = PdfExportCMap_setFont(pc, e, font);
    if (!err) err = PdfExportContext_addEntry(pc, e, &mapNo);
    if (err) goto fail;
    e = nullptr;
    // The text comes back from the glyphs as the run gave it.
    err = PdfExportCMap_addGlyphText(pc, PdfExportContext_getEntry(pc, mapNo), glyphs, text, count);
    if (err) goto fail;
    err = PdfExportContext_createEntry(pc, PdfExport_Font, &e);
    if (!err) err = PdfExportFont_setFont(pc, e, name, "Type0", font, w->style, kind);
    if (!err) err = PdfExportFont_setFontDescendant(pc, e, fontNo);
    if (!err) err = PdfExportFont_setFontCMap(pc, e, mapNo);
    if (!err) err = PdfExportContext_addEntry(pc, e, &fontNo);
    if (err) goto fail;
    e = nullptr;
  }
  Pal_Mem_free(name);
  *fontNumber = fontNo;
  *kindOut = kind;
  *standardOut = standard;
  return 0;
fail:
  PdfExportContext_destroyEntry(pc, e);
  Pal_Mem_free(name);
  return err;
}

// The standard face's one-byte code (WinAnsiEncoding) of a UTF-16 unit, or
// 0 when the encoding does not hold it (controls included).
uint16_t winAnsiCode(uint16_t u) {
  if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF)) return u;
  for (int b = 0; b < 32; b++)
    if (tableCp1252[b] == u) return (uint16_t)(0x80 + b);
  return 0;
}

// The outline of glyph of font at the pen, placed as the text pass draws
// it, kept to be filled after the text object. Nothing for a font without
// outlines.
int keepOutline(Walk *w, Font_Object *font, uint16_t glyph) {
  if (font == nullptr || font->getOutline == nullptr) return 0;
  Font_Outline *outline = nullptr;
  Wasp_Path *path = nullptr;
  int err = font->getOutline(font, glyph, &outline);
  if (!err) err = Font_Outline_toPath(outline, &path);
  Font_Outline_destroy(outline);
  if (err) {
    Wasp_Path_destroy(path);
    return err == 1 ? PdfExport_Err_NoMemory : 0; // a glyph that cannot be read is left out
  }
  // Design units to the text space's points, then through the pass's
  // matrix into 16.16 inches from the pass's origin.
  const Wasp_Transform &m = w->passMatrix;
  double points = w->size / 65536.0, upem = font->unitsPerEm ? font->unitsPerEm : 1000;
  double unit = points / upem * 65536.0 / 72.0, pen = w->pen * 65536.0 / 72.0;
  auto fixed = [](double v) {
    v = Pal_floor(v + 0.5);
    return (int32_t)(v > 2147483647.0 ? 2147483647.0 : v < -2147483648.0 ? -2147483648.0 : v);
  };
  Wasp_Transform t = {fixed(m.a * unit), fixed(m.b * unit), fixed(m.c * unit), fixed(m.d * unit),
                      fixed(w->passX + m.a / 65536.0 * pen), fixed(w->passY + m.b / 65536.0 * pen)};
  Wasp_Path *placed = placePath(path, &t, 0, 0);
  Wasp_Path_destroy(path);
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  if (w->outlineCount == w->outlineCap) {
    int cap = w->outlineCap + 16;
    Wasp_Path **p = (Wasp_Path **)Pal_Mem_realloc(w->outlines, (size_t)cap * sizeof(*p));
    if (p == nullptr) {
      Wasp_Path_destroy(placed);
      return PdfExport_Err_NoMemory;
    }
    w->outlines = p;
    w->outlineCap = cap;
  }
  w->outlines[w->outlineCount++] = placed;
  return 0;
}

// Fills the kept outlines in colour (when writing) and forgets them.
int fillOutlines(Walk *w, PdfExport_Colour colour, bool write) {
  int err = 0;
  if (write && w->outlineCount > 0) err = PdfExportContents_addFillColour(w->pc, w->contents, colour);
  for (int i = 0; i < w->outlineCount; i++) {
    if (write && !err) err = PdfExportContents_addFilledPath(w->pc, w->contents, w->outlines[i], 0);
    Wasp_Path_destroy(w->outlines[i]);
  }
  Pal_Mem_free(w->outlines);
  w->outlines = nullptr;
  w->outlineCount = w->outlineCap = 0;
  return err;
}

// A run in the standard face: its text as one-byte codes (a surrogate pair
// gives one code), each recorded in the font with the width its glyph had
// on the screen, so that the text lies where the screen drew it. Text the
// face's encoding lacks takes a spare code written invisibly (its text
// comes back through the font's ToUnicode map) and its glyph is drawn from
// the run's font as an outline; without spare codes left it is '?'.
int standardRun(Walk *w, Font_Object *font, uint32_t fontNo, const uint16_t *text,
                const uint16_t *glyphs, int count) {
  if (count <= 0)
    return PdfExportContents_addText(w->pc, w->contents, fontNo, w->size, w->flags, nullptr, 0, 0);
  PdfExportEntry *entry = PdfExportContext_getEntry(w->pc, fontNo);
  uint16_t *codes = (uint16_t *)Pal_Mem_malloc((size_t)count * sizeof(uint16_t));
  int err = codes == nullptr ? PdfExport_Err_NoMemory : 0;
  const double scale = w->size / 65536.0 / 1000.0;
  int n = 0, hidden = 0;
  // Codes gather into one text operation while they are all drawn, or all
  // hidden, alike.
  auto flush = [&]() {
    int e = n > 0 ? PdfExportContents_addText(w->pc, w->contents, fontNo, w->size, w->flags, codes,
                                              n, hidden)
                  : 0;
    n = 0;
    return e;
  };
  for (int i = 0; !err && i < count; i++) {
    uint32_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    int32_t m[2] = {0, 0};
    if (font == nullptr || Font_Object_getScaledGlyphMetrics(font, glyphs[i], 1000, m) != 0) m[0] = -1;
    uint16_t code = u < 0x10000 ? winAnsiCode((uint16_t)u) : 0;
    int spare = code == 0 && font != nullptr;
    if (code == 0 && spare) err = PdfExportFont_spareCode(w->pc, entry, u, &code);
    if (code == 0 || code == '?') spare = 0, code = '?';
    if (!err && spare != hidden) {
      err = flush();
      hidden = spare;
    }
    if (!err && spare) err = keepOutline(w, font, glyphs[i]);
    // Without the run's font there is no width to record: the face's own apply.
    if (!err && font != nullptr) err = PdfExportFont_addCodeWidths(w->pc, entry, &code, m, 1);
    if (!err) {
      int32_t width = PdfExportFont_getCodeWidth(w->pc, entry, code);
      w->pen += (width > 0 ? width : 0) * scale;
      codes[n++] = code;
    }
    if (u >= 0x10000) i++;
  }
  if (!err) err = flush();
  Pal_Mem_free(codes);
  return err;
}

int glyphRun(void *data, Font_Object *font, const uint16_t *chars, const uint16_t *glyphs,
             int count) {
  Walk *w = (Walk *)data;
  uint32_t fontNo = 0;
  int kind = 0;
  // A document's own font (one read from the document, with a translator)
  // holds its codes in the text: the translator gives the Unicode text.
  uint16_t *unicode = nullptr;
  const uint16_t *text = chars;
  if (font != nullptr && font->translator.translate != nullptr && count > 0) {
    unicode = (uint16_t *)Pal_Mem_malloc((size_t)count * sizeof(uint16_t));
    if (unicode == nullptr) return PdfExport_Err_NoMemory;
    memcpy(unicode, chars, (size_t)count * sizeof(uint16_t));
    font->translator.translate(font->translator.data, unicode, count);
    text = unicode;
  }
  int standard = 0;
  int err = fontsForRun(w, font, chars, text, glyphs, count, &fontNo, &kind, &standard);
  if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, w->colour);
  if (!err && standard) {
    err = standardRun(w, font, fontNo, text, glyphs, count);
  } else if (!err) {
    if (kind == 2)
      err = PdfExportContents_addTextGids(w->pc, w->contents, fontNo, w->size, w->flags, glyphs,
                                          count, kind);
    else
      err = PdfExportContents_addText(w->pc, w->contents, fontNo, w->size, w->flags, text, count,
                                      kind);
    // The pen moves as the run's own font advances it.
    for (int i = 0; i < count; i++) {
      int32_t m[2] = {0, 0};
      if (Font_Object_getScaledGlyphMetrics(font, glyphs[i], 1000, m) == 0)
        w->pen += m[0] * (w->size / 65536.0 / 1000.0);
    }
  }
  Pal_Mem_free(unicode);
  return err;
}

bool isSpaceChar(uint16_t c) {
  return c == 0x20 || c == 0x09 || c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x3000;
}

// The advance (16.16 inches) of the first count characters of a run, its
// spacings included, as the screen measures it.
int32_t advanceOf(const Layout_TextAttrs *attrs, const Font_Decoration *deco, const uint16_t *text,
                  int count) {
  if (count <= 0) return 0;
  int32_t box[4] = {0, 0, 0, 0};
  int fit = 0;
  if (Font_measureText(attrs->font, attrs->fontSize, attrs->decoration, deco, Font_NoLimit, text,
                       count, attrs->letterSpacing, attrs->wordSpacing, &fit, box) != 0)
    return 0;
  return box[2];
}

// The run's underlines, overlines and strike-throughs as the screen draws
// them: bars of the first font's line thickness at its line positions
// (overlines and strike-throughs above, underlines below, a double line two
// thicknesses apart), along the whole run or, when only words are
// underlined, along each word; filled in the pass's colour through the
// run's matrix from its origin (x, y).
int decorationLines(Walk *w, const Layout_TextAttrs *attrs, int32_t x, int32_t y,
                    const Wasp_Transform *m, const uint16_t *text, int length,
                    PdfExport_Colour colour) {
  const uint32_t flags = attrs->decoration;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(attrs, &deco);
  Font_Object *font = Font_getFontObject(attrs->font, 0);
  if (font == nullptr) return 0;
  // Font line metrics are in 1/16384 em; an em is the size in points.
  auto toInches = [&](int64_t v) { return (int32_t)(v * attrs->fontSize / (16384 * 72)); };
  const int32_t d = deco.thickness > 0 ? deco.thickness : toInches(font->lineThickness);
  int32_t offsets[7];
  int n = 0;
  const int32_t strike = toInches(font->overlinePosition) / 3;
  if (flags & Layout_Text_LineThrough) {
    offsets[n++] = strike - d;
  } else if (flags & Layout_Text_DoubleLineThrough) {
    offsets[n++] = strike;
    offsets[n++] = strike - 2 * d;
  }
  if (flags & Layout_Text_Overline) offsets[n++] = toInches(font->overlinePosition) - d;
  int32_t under = toInches(font->underlinePosition) - d;
  for (int i = 0; i < deco.underlineCount && n < 7; i++, under -= 2 * d) offsets[n++] = under;
  if (n == 0 || d <= 0) return 0;
  Wasp_Path *bars = nullptr;
  if (Wasp_Path_create(&bars, 0x10000) != 0) return PdfExport_Err_NoMemory;
  const int32_t total = advanceOf(attrs, &deco, text, length);
  const bool rtl = (flags & Layout_Text_Rtl) != 0;
  int err = 0;
  for (int start = 0; !err && start < length;) {
    int end = length;
    if (!deco.underlineSpaces) {
      while (start < length && isSpaceChar(text[start])) start++;
      end = start;
      while (end < length && !isSpaceChar(text[end])) end++;
      if (start >= length) break;
    }
    int32_t x0 = advanceOf(attrs, &deco, text, start), x1 = advanceOf(attrs, &deco, text, end);
    if (rtl) {
      int32_t t = total - x1;
      x1 = total - x0;
      x0 = t;
    }
    for (int i = 0; !err && i < n && x1 > x0; i++) {
      BoundingBox bar = {x0, offsets[i], x1, offsets[i] + d};
      err = Wasp_Path_box(bars, &bar);
    }
    start = end;
  }
  Wasp_Path *placed = err ? nullptr : placePath(bars, m, x, y);
  Wasp_Path_destroy(bars);
  if (err) return err;
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  err = PdfExportContents_addFillColour(w->pc, w->contents, colour);
  if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, placed, 0);
  Wasp_Path_destroy(placed);
  return err;
}

// One pass of a run of text at (x, y) in the page's PDF space, and its
// decoration lines.
int textPass(Walk *w, const Layout_TextAttrs *attrs, int32_t x, int32_t y, const Wasp_Transform *m,
             const uint16_t *text, int length, PdfExport_Colour colour) {
  w->colour = colour;
  w->passX = x;
  w->passY = y;
  w->passMatrix = *m;
  w->pen = 0;
  int err = PdfExportContents_addTextStart(w->pc, w->contents, x, y, m->a, m->b, m->c, m->d, 0, 0);
  if (!err) err = Font_convertToGlyphs(attrs->font, attrs->decoration, text, length, glyphRun, w);
  if (!err) err = PdfExportContents_addTextEnd(w->pc, w->contents);
  int fillErr = fillOutlines(w, colour, !err);
  if (!err) err = fillErr;
  if (!err) err = decorationLines(w, attrs, x, y, m, text, length, colour);
  return err;
}

// A run of text whose origin is (x, y) in the page's layout space. Its
// matrix is the font's own transform followed by the object's, as the
// screen draws it. Engraved text and outline shadows are written first in
// grey, a twenty-fourth (engraved) or a thirty-sixth of the size away.
int processText(Walk *w, Edr_Layout_StaticObject *o, int32_t x, int32_t y, const uint16_t *text,
                int length, const Layout_TextAttrs *attrs, Layout_Colour colour) {
  if (attrs == nullptr || attrs->font == nullptr || length <= 0 || text == nullptr) return 0;
  Wasp_Transform m = {0x10000, 0, 0, 0x10000, 0, 0};
  Font_getTransform(attrs->font, &m);
  if (o->transform != nullptr) {
    Wasp_Transform t = *o->transform;
    t.tx = t.ty = 0;
    Wasp_Transform_update(&m, &t);
  }
  m.tx = m.ty = 0;
  w->size = attrs->fontSize;
  w->flags = attrs->decoration;
  w->style = attrs->fontStyle;
  y -= w->y0;
  const uint32_t effects = attrs->decoration;
  int err = 0;
  if (effects & 0x2000) {
    int32_t s = attrs->fontSize / 1728;
    err = textPass(w, attrs, x + s, y - s, &m, text, length, PdfExport_Colour{192, 192, 192, 255});
  } else if (effects & 0xC00) {
    int32_t s = attrs->fontSize / 2592;
    if (!(effects & 0x400)) s = -s;
    err = textPass(w, attrs, x + s, y - s, &m, text, length, PdfExport_Colour{128, 128, 128, 255});
  }
  if (!err) err = textPass(w, attrs, x, y, &m, text, length, colourOf(colour));
  return err;
}

int processObject(Walk *w, Edr_Layout_StaticObject *o);

// The advance (points) the run's fonts give a few characters, as the text
// pass moves its pen over them; with room for them (text, cap units), the
// characters drawn too, as the text pass gives them back (a document's own
// font through its translator).
struct Measure {
  double size, pen;
  uint16_t *text;
  int count, cap;
};
int measureRun(void *data, Font_Object *font, const uint16_t *chars, const uint16_t *glyphs, int count) {
  Measure *m = (Measure *)data;
  for (int i = 0; i < count; i++) {
    int32_t metrics[2] = {0, 0};
    if (font != nullptr && Font_Object_getScaledGlyphMetrics(font, glyphs[i], 1000, metrics) == 0)
      m->pen += metrics[0] * (m->size / 65536.0 / 1000.0);
  }
  if (m->text == nullptr || count <= 0) return 0;
  if (count > m->cap - m->count) {
    int cap = m->count + count + 16;
    uint16_t *t = (uint16_t *)Pal_Mem_realloc(m->text, (size_t)cap * sizeof(uint16_t));
    if (t == nullptr) return PdfExport_Err_NoMemory;
    m->text = t;
    m->cap = cap;
  }
  memcpy(m->text + m->count, chars, (size_t)count * sizeof(uint16_t));
  if (font != nullptr && font->translator.translate != nullptr)
    font->translator.translate(font->translator.data, m->text + m->count, count);
  m->count += count;
  return 0;
}

// Whether b can follow a in one run of characters placed one by one: a
// single character of the same text, colour and line, upright and without
// lines of its own (no effects, no underline), further along it.
bool placedAfter(const Edr_Layout_StaticObject *a, const Edr_Layout_StaticObject *b) {
  if (a->kind != LayoutObject_Text || b == nullptr || b->kind != LayoutObject_Text) return false;
  if ((a->flags1 | b->flags1) & Layout_Flag1_Hidden) return false;
  if ((a->flags3 | b->flags3) & Layout_Flag3_Prompt) return false;
  if (a->transform != nullptr || b->transform != nullptr) return false;
  const Layout_TextPart *s = (const Layout_TextPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)a);
  const Layout_TextPart *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part((Edr_Layout_StaticObject *)b);
  if (s->length != 1 || t->length != 1 || s->text == nullptr || t->text == nullptr) return false;
  if (s->attrs == nullptr || s->attrs != t->attrs || s->attrs->font == nullptr) return false;
  if (memcmp(&s->colour, &t->colour, sizeof s->colour) != 0) return false;
  const uint32_t lines = 0x2000 | 0xC00 | Layout_Text_LineThrough | Layout_Text_DoubleLineThrough |
                         Layout_Text_Overline | Layout_Text_Rtl;
  if (s->attrs->decoration & lines) return false;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(s->attrs, &deco);
  if (deco.underlineCount > 0) return false;
  return a->dy == b->dy && b->dx > a->dx;
}

// Characters placed one by one along a line (as a metafile places them by
// its advances) written as one run of text, each glyph moved to its place
// by the spacing after the one before it: a reader of the file finds the
// words they make (the run is marked with its text), and every glyph
// stands where the screen draws it. The n objects from o.
int processPlacedRun(Walk *w, Edr_Layout_StaticObject *o, int n) {
  Layout_TextPart *first = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  const Layout_TextAttrs *attrs = first->attrs;
  Wasp_Transform m = {0x10000, 0, 0, 0x10000, 0, 0};
  Font_getTransform(attrs->font, &m);
  m.tx = m.ty = 0;
  if (m.a != 0x10000 || m.b != 0) {
    // Text space is not in points along the line: each by itself.
    int err = 0;
    for (int i = 0; !err && i < n; i++, o = o->next) err = processObject(w, o);
    return err;
  }
  w->size = attrs->fontSize;
  w->flags = attrs->decoration;
  w->style = attrs->fontStyle;
  w->colour = colourOf(first->colour);
  w->passX = o->dx;
  w->passY = o->dy - w->y0;
  w->passMatrix = m;
  w->pen = 0;
  const int32_t x0 = o->dx;
  // The word's text as the screen draws it, for readers of the file.
  Measure all = {(double)attrs->fontSize, 0, (uint16_t *)Pal_Mem_malloc(16 * sizeof(uint16_t)), 0, 16};
  int err = all.text == nullptr ? PdfExport_Err_NoMemory : 0;
  Edr_Layout_StaticObject *p = o;
  for (int i = 0; !err && i < n; i++, p = p->next) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(p);
    err = Font_convertToGlyphs(attrs->font, attrs->decoration, t->text, t->length, measureRun, &all);
  }
  if (!err) err = PdfExportContents_addSpanStart(w->pc, w->contents, all.text, all.count);
  Pal_Mem_free(all.text);
  if (!err) err = PdfExportContents_addTextStart(w->pc, w->contents, w->passX, w->passY, m.a, m.b, m.c, m.d, 0, 0);
  for (int i = 0; !err && i < n; i++, o = o->next) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    double spacing = 0;
    if (i + 1 < n) {
      Measure mm = {(double)attrs->fontSize, 0, nullptr, 0, 0};
      err = Font_convertToGlyphs(attrs->font, attrs->decoration, t->text, t->length, measureRun, &mm);
      double next = (o->next->dx - x0) * 72.0 / 65536.0;
      spacing = next - (w->pen + mm.pen);
    }
    if (!err) err = PdfExportContents_addCharSpacing(w->pc, w->contents, (int32_t)Pal_floor(spacing * 65536.0 + 0.5));
    if (!err) err = Font_convertToGlyphs(attrs->font, attrs->decoration, t->text, t->length, glyphRun, w);
    w->pen += spacing;
  }
  if (!err) err = PdfExportContents_addCharSpacing(w->pc, w->contents, 0);
  if (!err) err = PdfExportContents_addTextEnd(w->pc, w->contents);
  int fillErr = fillOutlines(w, w->colour, !err);
  if (!err) err = fillErr;
  return err ? err : PdfExportContents_addSpanEnd(w->pc, w->contents);
}

// How many of the objects from o make one word placed character by
// character: while placedAfter holds and the next stands within a fifth of
// the size of where this one's glyph ends (further on is a space).
int placedWord(Edr_Layout_StaticObject *o) {
  int n = 1;
  for (Edr_Layout_StaticObject *p = o; placedAfter(p, p->next); p = p->next, n++) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(p);
    Measure mm = {(double)t->attrs->fontSize, 0, nullptr, 0, 0};
    if (Font_convertToGlyphs(t->attrs->font, t->attrs->decoration, t->text, t->length, measureRun, &mm) != 0) break;
    double gap = (p->next->dx - p->dx) * 72.0 / 65536.0 - mm.pen, size = t->attrs->fontSize / 65536.0;
    if (gap > size / 5) break;
  }
  return n;
}

/* ---- gradients ---- */

// A shading pattern for a linear or radial gradient fill; the pattern's
// object number in *pattern.
int gradientPattern(Walk *w, Edr_Layout_StaticObject *o, const Gradient_Fill *g,
                    uint32_t *pattern) {
  PdfExportContext *pc = w->pc;
  const Wasp_Bitmap *ramp = g->ramp;
  int count = ramp->width;
  uint8_t *samples = (uint8_t *)Pal_Mem_malloc((size_t)count * 3);
  if (samples == nullptr) return PdfExport_Err_NoMemory;
  for (int i = 0; i < count; i++) memcpy(samples + 3 * i, ramp->pixels + 4 * i, 3);
  PdfExportEntry *e = nullptr;
  uint32_t fn = 0, sh = 0;
  int err = PdfExportContext_createEntry(pc, PdfExport_Function, &e);
  if (!err) err = PdfExportFunction_setType(pc, e, 0);
  if (!err) err = PdfExportFunction_setSampleData(pc, e, samples, 3, count);
  if (!err) err = PdfExportContext_addEntry(pc, e, &fn);
  Pal_Mem_free(samples);
  if (err) {
    PdfExportContext_destroyEntry(pc, e);
    return err;
  }
  int32_t ex = g->transform.tx + o->dx, fy = g->transform.ty + o->dy - w->y0;
  e = nullptr;
  err = PdfExportContext_createEntry(pc, PdfExport_Shading, &e);
  if (!err && g->kind == Gradient_Fill_Circular) {
    err = PdfExportShading_setType(pc, e, 3);
    if (!err) err = PdfExportShading_setRadialExtent(pc, e, 1, 1);
    if (!err) err = PdfExportShading_setRadialCoords(pc, e, 0, 0, 0, 0, 0, 0x4000);
    ex += g->transform.a / 4;
    fy += g->transform.d / 4;
  } else if (!err) {
    err = PdfExportShading_setType(pc, e, 2);
    if (!err) err = PdfExportShading_setAxialCoords(pc, e, 0, 0, 0x4000, 0);
  }
  if (!err) err = PdfExportShading_setFunction(pc, e, fn);
  if (!err) err = PdfExportContext_addEntry(pc, e, &sh);
  if (err) {
    PdfExportContext_destroyEntry(pc, e);
    return err;
  }
  e = nullptr;
  err = PdfExportContext_createEntry(pc, PdfExport_Pattern, &e);
  if (!err) err = PdfExportPattern_setType(pc, e, 2);
  if (!err) err = PdfExportPattern_setShading(pc, e, sh);
  if (!err)
    err = PdfExportPattern_setTransform(pc, e, g->transform.a, g->transform.b, g->transform.c,
                                        g->transform.d, ex, fy);
  if (!err) err = PdfExportContext_addEntry(pc, e, pattern);
  if (err) PdfExportContext_destroyEntry(pc, e);
  return err;
}

/* ---- paths and boxes ---- */

int gradientPattern(Walk *w, Edr_Layout_StaticObject *o, const Gradient_Fill *g, uint32_t *pattern);

// A line drawn in a gradient (a curve whose colour runs along it): the
// stroke and its caps painted with the gradient's pattern, in the middle
// colour of shapes the file has no shading for.
int gradientStroke(Walk *w, Edr_Layout_StaticObject *o, const Layout_PathPart *p, const Gradient_Fill *g,
                   const Renderer_PathStyle *style) {
  Wasp_Path *placed = placePath(p->path, o->transform, o->dx, o->dy - w->y0);
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  const bool shaded = g->kind == Gradient_Fill_Circular || g->kind == Gradient_Fill_Linear;
  int err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (!err && g->uniformAlpha && g->alpha != 255) err = addAlpha(w, (int)g->alpha, true);
  if (!err && g->uniformAlpha && g->alpha != 255) err = addAlpha(w, (int)g->alpha, false);
  if (shaded) {
    uint32_t pattern = 0;
    if (!err) err = gradientPattern(w, o, g, &pattern);
    if (!err) err = PdfExportContents_addStrokePattern(w->pc, w->contents, pattern);
    if (!err) err = PdfExportContents_addFillPattern(w->pc, w->contents, pattern);
  } else {
    const uint8_t *mid = g->ramp->pixels + 4 * (g->ramp->width / 2);
    const PdfExport_Colour c = {mid[0], mid[1], mid[2], 255};
    if (!err) err = PdfExportContents_addStrokeColour(w->pc, w->contents, c);
    if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, c);
  }
  if (!err) err = PdfExportContents_addStrokedPath(w->pc, w->contents, placed, &style->stroke);
  if (!err) err = PdfExportContents_addStrokedPathCaps(w->pc, w->contents, placed, &style->stroke);
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  Wasp_Path_destroy(placed);
  return err;
}

int imageXObject(Walk *w, Image_Handle *image, uint32_t *n);

// A linear, circular or square gradient painted pixel by pixel (96 to the
// inch, at most 1024 a side) over the placed path's box as the screen paints
// it, its alpha as the picture's soft mask, inside the path.
int seeThroughGradient(Walk *w, Edr_Layout_StaticObject *o, const Gradient_Fill *g, const Wasp_Path *placed,
                       int fillRule) {
  BoundingBox bb;
  if (Wasp_Path_getBoundingBox(w->ctx, placed, nullptr, &bb) != 0) return 0;
  const double bw = (double)bb.x1 - bb.x0, bh = (double)bb.y1 - bb.y0;
  if (!(bw > 0 && bh > 0)) return 0;
  auto side = [](double length) {
    double n = length * 96.0 / 65536.0 + 1;
    return (int32_t)(n < 1 ? 1 : n > 1024 ? 1024 : n);
  };
  const int32_t pw = side(bw), ph = side(bh);
  const Wasp_Transform &t = g->transform;
  const double a = t.a / 65536.0, b = t.b / 65536.0, c = t.c / 65536.0, d = t.d / 65536.0;
  const double det = a * d - b * c;
  if (det == 0) return 0;
  const bool turned = o->transform != nullptr;
  const Wasp_Transform ot = turned ? *o->transform : Wasp_Transform{0x10000, 0, 0, 0x10000, 0, 0};
  const double oa = ot.a / 65536.0, ob = ot.b / 65536.0, oc = ot.c / 65536.0, od = ot.d / 65536.0;
  const double odet = oa * od - ob * oc;
  if (odet == 0) return 0;
  Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
  if (Wasp_Bitmap_create(&colour, pw, ph, Pixel_Format_b5g6r5, 96 << 16) != 0) return PdfExport_Err_NoMemory;
  if (Wasp_Bitmap_create(&alpha, pw, ph, Pixel_Format_g8, 96 << 16) != 0) {
    Wasp_Bitmap_destroy(colour);
    return PdfExport_Err_NoMemory;
  }
  const uint32_t *ramp = (const uint32_t *)g->ramp->pixels;
  const int32_t last = g->ramp->width - 1;
  // The gradient's own space runs a quarter unit (0x4000) from its start to
  // its end, or from a circle's centre at (0x4000, 0x4000) to its edge.
  for (int32_t y = 0; y < ph; y++) {
    uint16_t *row = (uint16_t *)(colour->pixels + (ptrdiff_t)y * colour->stride);
    uint8_t *arow = alpha->pixels + (ptrdiff_t)y * alpha->stride;
    for (int32_t x = 0; x < pw; x++) {
      // The pixel's centre on the page, then in the object's coordinates
      // (back through the transform it is drawn with), then in the
      // gradient's.
      double qx = bb.x0 + (x + 0.5) * bw / pw - o->dx, qy = bb.y1 - (y + 0.5) * bh / ph - (o->dy - w->y0);
      if (turned) {
        const double rx = qx - ot.tx, ry = qy - ot.ty;
        qx = (od * rx - oc * ry) / odet;
        qy = (oa * ry - ob * rx) / odet;
      }
      const double px = qx - t.tx, py = qy - t.ty;
      const double u = (d * px - c * py) / det, v = (a * py - b * px) / det;
      double along = 0;
      if (g->kind == Gradient_Fill_Square) {
        // As the screen's square fill folds its coordinates (2^22 to the
        // quarter unit): a period of 2^23 each way, the larger fold giving
        // the ramp's eighth bits.
        auto fold = [](double q) {
          const double r = q * 256;
          if (!(r > -9.0e18 && r < 9.0e18)) return (uint32_t)0;
          uint32_t x = (uint32_t)((uint64_t)(int64_t)Pal_floor(r) << 9);
          return x & 0x80000000u ? ~x : x;
        };
        const uint32_t fu = fold(u), fv = fold(v);
        along = (double)((fu > fv ? fu : fv) >> 23) / 255.0;
      } else if (g->kind == Gradient_Fill_Linear) {
        along = u / 0x4000;
      } else {
        along = sqrt((u - 0x4000) * (u - 0x4000) + (v - 0x4000) * (v - 0x4000)) / 0x4000;
      }
      along = along < 0 ? 0 : along > 1 ? 1 : along;
      const uint32_t word = ramp[(int32_t)(along * last + 0.5)];
      row[x] = (uint16_t)(((word & 0xFF) >> 3) << 11 | ((word >> 8 & 0xFF) >> 2) << 5 | (word >> 16 & 0xFF) >> 3);
      arow[x] = (uint8_t)(word >> 24);
    }
  }
  Image_Handle *image = nullptr;
  if (Image_createFromWaspBitmap(w->ctx, colour, alpha, nullptr, nullptr, &image) != 0) {
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    return PdfExport_Err_NoMemory;
  }
  uint32_t n = 0;
  int err = imageXObject(w, image, &n);
  Image_destroy(image);
  if (err || n == 0) return err;
  err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (!err) err = PdfExportContents_addClippedPath(w->pc, w->contents, placed, fillRule);
  if (!err) err = PdfExportContents_addImage(w->pc, w->contents, bb.x0, bb.y0, bb.x1, bb.y1, n);
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  return err;
}

// A picture stretched over a path's own box (less its crop), inside the
// path, turned and placed with the path as the screen draws it.
int stretchedPicture(Walk *w, Edr_Layout_StaticObject *o, const Layout_PathPart *p,
                     const Renderer_PathStyle *style) {
  const Layout_ImageFill *fill = (const Layout_ImageFill *)p->fill.imageFill;
  if (fill == nullptr || fill->image == nullptr) return 0;
  BoundingBox place;
  if (Wasp_Path_getBoundingBox(w->ctx, p->path, nullptr, &place) != 0) return 0;
  int64_t cut[4];
  for (int i = 0; i < 4; i++) cut[i] = fill->crop[i] > 0 ? fill->crop[i] : 0;
  if (cut[0] + cut[2] >= 0x10000 || cut[1] + cut[3] >= 0x10000) return 0; // nothing left
  const double pw = (double)place.x1 - place.x0, ph = (double)place.y1 - place.y0;
  if (pw <= 0 || ph <= 0) return 0;
  // The whole picture's box, of which the uncropped part covers the path's;
  // a picture placed on a box of its own lies there whole.
  double fw = pw * 65536.0 / (double)(0x10000 - cut[0] - cut[2]);
  double fh = ph * 65536.0 / (double)(0x10000 - cut[1] - cut[3]);
  double x0 = place.x0 - fw * (double)cut[0] / 65536.0, y0 = place.y0 - fh * (double)cut[1] / 65536.0;
  if (p->fillKind == Layout_Fill_Image) {
    const BoundingBox &b = fill->imageBox;
    fw = (double)b.x1 - b.x0, fh = (double)b.y1 - b.y0, x0 = b.x0, y0 = b.y0;
    if (fw <= 0 || fh <= 0) return 0;
  }
  const Wasp_Transform t = o->transform != nullptr ? *o->transform : Wasp_Transform{0x10000, 0, 0, 0x10000, 0, 0};
  const double a = t.a / 65536.0, b = t.b / 65536.0, c = t.c / 65536.0, d = t.d / 65536.0;
  const double m[6] = {a * fw, b * fw, c * fh, d * fh, a * x0 + c * y0 + t.tx + o->dx,
                       b * x0 + d * y0 + t.ty + o->dy - w->y0};
  int32_t matrix[6];
  for (int i = 0; i < 6; i++) {
    if (!(m[i] > -2147483647.0 && m[i] < 2147483647.0)) return 0;
    matrix[i] = (int32_t)(m[i] < 0 ? m[i] - 0.5 : m[i] + 0.5);
  }
  uint32_t n = 0;
  int err = imageXObject(w, fill->image, &n);
  if (err || n == 0) return err;
  Wasp_Path *placed = placePath(p->path, o->transform, o->dx, o->dy - w->y0);
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  // A picture with a body takes its tint's alpha as its opacity.
  const int opacity = fill->width > 0 && fill->height > 0 ? fill->tint.a : 255;
  err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (!err) err = PdfExportContents_addClippedPath(w->pc, w->contents, placed, style->fillRule);
  if (!err && opacity != 255) err = addAlpha(w, opacity, false);
  if (!err) err = PdfExportContents_addImageMatrix(w->pc, w->contents, matrix, n);
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  Wasp_Path_destroy(placed);
  return err;
}

int processPath(Walk *w, Edr_Layout_StaticObject *o) {
  Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  const Renderer_PathStyle *style = (const Renderer_PathStyle *)p->attrs;
  if (p->path == nullptr || style == nullptr) return 0;
  // Colour, gradient, stretched and placed picture fills are drawn;
  // repeating picture fills are left out rather than filled in whatever
  // colour happens to be current.
  const Layout_ImageFill *pictureFill = (p->fillKind == Layout_Fill_Stretched || p->fillKind == Layout_Fill_Image)
                                            ? (const Layout_ImageFill *)p->fill.imageFill
                                            : nullptr;
  const bool placedOnce = p->fillKind == Layout_Fill_Image && pictureFill != nullptr &&
                          pictureFill->repeat != Edr_StyleV_Repeat && pictureFill->repeat != Edr_StyleV_RepeatX &&
                          pictureFill->repeat != Edr_StyleV_RepeatY;
  if ((p->fillKind == Layout_Fill_Stretched || placedOnce) && style->kind == Renderer_PathStyle_Fill)
    return stretchedPicture(w, o, p, style);
  if (p->fillKind != Layout_Fill_Colour && p->fillKind != Layout_Fill_Gradient) return 0;
  const Gradient_Fill *g = p->fillKind == Layout_Fill_Gradient ? p->fill.gradient : nullptr;
  if (p->fillKind == Layout_Fill_Gradient && (g == nullptr || g->ramp == nullptr || g->ramp->width <= 0))
    return 0;
  if (g != nullptr && style->kind == Renderer_PathStyle_Stroke) return gradientStroke(w, o, p, g, style);
  if (g != nullptr && style->kind != Renderer_PathStyle_Fill) return 0;
  Wasp_Path *placed = placePath(p->path, o->transform, o->dx, o->dy - w->y0);
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  PdfExport_Colour c = g ? PdfExport_Colour{} : colourOf(p->fill.colour);
  if (g != nullptr && (!g->uniformAlpha || g->kind == Gradient_Fill_Square)) {
    // A gradient whose transparency varies along it (a glow fading out),
    // and a square one (which follows a shape's box), no PDF shading draws
    // as the screen does: written as the picture the screen draws, inside
    // the path.
    int err = seeThroughGradient(w, o, g, placed, style->fillRule);
    Wasp_Path_destroy(placed);
    return err;
  }
  int err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (g != nullptr) {
    uint32_t pattern = 0;
    // A gradient seen through (its stops all of one alpha) is as
    // transparent in the file as on the screen.
    if (!err && g->uniformAlpha && g->alpha != 255) err = addAlpha(w, (int)g->alpha, false);
    if (!err) err = gradientPattern(w, o, g, &pattern);
    if (!err) err = PdfExportContents_addFillPattern(w->pc, w->contents, pattern);
    if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, placed, style->fillRule);
  } else if (style->kind == Renderer_PathStyle_Fill) {
    if (!err && c.a != 255) err = addAlpha(w, c.a, false);
    if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, c);
    if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, placed, style->fillRule);
  } else if (style->kind == Renderer_PathStyle_Stroke) {
    if (!err && c.a != 255) err = addAlpha(w, c.a, true);
    if (!err) err = PdfExportContents_addStrokeColour(w->pc, w->contents, c);
    if (!err) err = PdfExportContents_addStrokedPath(w->pc, w->contents, placed, &style->stroke);
    if (!err && c.a != 255) err = addAlpha(w, c.a, false);
    if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, c);
    if (!err)
      err = PdfExportContents_addStrokedPathCaps(w->pc, w->contents, placed, &style->stroke);
  }
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  Wasp_Path_destroy(placed);
  return err;
}

int processBorder(Walk *w, const Layout_BorderSide *side, int32_t x0, int32_t y0, int32_t x1,
                  int32_t y1) {
  if (side->width == 0 || side->stroke == 0) return 0;
  Wasp_Path *path = nullptr;
  if (Wasp_Path_create(&path, 0x10000) != 0) return PdfExport_Err_NoMemory;
  int err = Wasp_Path_moveTo(path, x0, y0);
  if (!err) err = Wasp_Path_lineTo(path, x1, y1);
  Wasp_Stroke stroke = {WASP_STROKE_FLAGS(Wasp_Stroke_Join_Bevel, 0, 0), side->width, 0, 0, 0,
                        nullptr};
  PdfExport_Colour c = colourOf(side->colour);
  // Each border in its own graphics state, so one border's transparency
  // does not carry over to the next.
  if (!err) err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (!err && c.a != 255) err = addAlpha(w, c.a, true);
  if (!err) err = PdfExportContents_addStrokeColour(w->pc, w->contents, c);
  if (!err) err = PdfExportContents_addStrokedPath(w->pc, w->contents, path, &stroke);
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  Wasp_Path_destroy(path);
  return err;
}

int processBox(Walk *w, Edr_Layout_StaticObject *o) {
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  int32_t x0 = o->box.x0 + o->dx, x1 = o->box.x1 + o->dx;
  int32_t y0 = o->box.y0 + o->dy - w->y0, y1 = o->box.y1 + o->dy - w->y0;
  int err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (!err && b->fillKind == Layout_Fill_Colour && b->fill.colour.a != 0) {
    Wasp_Path *rect = nullptr;
    BoundingBox box = {x0, y0, x1, y1};
    if (Wasp_Path_create(&rect, 0x10000) != 0) return PdfExport_Err_NoMemory;
    err = Wasp_Path_box(rect, &box);
    PdfExport_Colour c = colourOf(b->fill.colour);
    if (!err && c.a != 255) err = addAlpha(w, c.a, false);
    if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, c);
    if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, rect, 0);
    Wasp_Path_destroy(rect);
  }
  // Borders are written whatever the background: layout hands paragraph and
  // table borders over as boxes without a fill.
  const int32_t ends[6][4] = {{x0, y0, x0, y1}, {x0, y1, x1, y1}, {x1, y0, x0, y0},
                              {x1, y1, x1, y0}, {x1, y1, x0, y0}, {x0, y1, x1, y0}};
  for (int i = 0; !err && i < 6; i++)
    err = processBorder(w, Layout_BoxPart_side(b, i), ends[i][0], ends[i][1], ends[i][2], ends[i][3]);
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  return err;
}

// The XObject of a picture's colours (0 in *n when it has no bitmap), with
// an XObject of its alpha plane as its soft mask when it has one.
int imageXObject(Walk *w, Image_Handle *image, uint32_t *n) {
  *n = 0;
  Image_ClaimRange range = {0, 0xFFFFFFFFu, 0};
  Wasp_Bitmap *bitmap = nullptr, *alpha = nullptr;
  Image_Claim *claim = nullptr;
  int status = 0;
  int err = Image_claim(image, Pixel_Format_b5g6r5, Pixel_Format_g8, &range, nullptr, 0, nullptr,
                        &bitmap, &alpha, &status, &claim);
  if (err) return err;
  bool hasAlpha = alpha != nullptr;
  bool hasBitmap = bitmap != nullptr;
  Image_release(image, claim);
  if (!hasBitmap) return 0;
  uint32_t mask = 0;
  PdfExportEntry *e = nullptr;
  if (hasAlpha) {
    err = PdfExportContext_createEntry(w->pc, PdfExport_XObject, &e);
    if (!err) err = PdfExportXObject_setImage(w->pc, e, image, 1, 0);
    if (!err) err = PdfExportContext_addEntry(w->pc, e, &mask);
    if (err) {
      PdfExportContext_destroyEntry(w->pc, e);
      return err;
    }
    e = nullptr;
  }
  err = PdfExportContext_createEntry(w->pc, PdfExport_XObject, &e);
  if (!err) err = PdfExportXObject_setImage(w->pc, e, image, 0, mask);
  if (!err) err = PdfExportContext_addEntry(w->pc, e, n);
  if (err) PdfExportContext_destroyEntry(w->pc, e);
  return err;
}

// A picture: an XObject of its colour naming, when it has one, an XObject of
// its alpha plane as its soft mask.
int processImage(Walk *w, Edr_Layout_StaticObject *o) {
  Layout_ImageUrlPart *p = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
  if (p->image == nullptr) return 0;
  uint32_t n = 0;
  int err = imageXObject(w, p->image, &n);
  if (err || n == 0) return err;
  return PdfExportContents_addImage(w->pc, w->contents, o->box.x0 + o->dx,
                                    o->box.y0 + o->dy - w->y0, o->box.x1 + o->dx,
                                    o->box.y1 + o->dy - w->y0, n);
}

/* ---- compact objects ---- */

PdfExport_Colour colourOfWord(uint32_t c) {
  return PdfExport_Colour{(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), (uint8_t)(c >> 24)};
}

struct CompactPathWalk {
  Walk *w;
  Edr_Layout_StaticObject *o;
};

// One sub-path of a compact path: its fill, then its stroke, each in the
// opacity its colour's top byte gives.
int compactSubPath(const Wasp_Path *path, const CompactPath_Attrs *a, void *user) {
  CompactPathWalk *cw = (CompactPathWalk *)user;
  Walk *w = cw->w;
  PdfExport_Colour fill = colourOfWord(a->fillColour), line = colourOfWord(a->strokeColour);
  if (fill.a == 0 && line.a == 0) return 0;
  Wasp_Path *placed = placePath(path, cw->o->transform, cw->o->dx, cw->o->dy - w->y0);
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  int err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (!err && fill.a != 0) {
    if (fill.a != 255) err = addAlpha(w, fill.a, false);
    if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, fill);
    if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, placed, a->fillRule & 1);
  }
  if (!err && line.a != 0) {
    Wasp_Stroke stroke = {a->style, a->width, a->word1, (int32_t)a->word2, (int32_t)a->word3,
                          nullptr};
    if (line.a != 255) err = addAlpha(w, line.a, true);
    if (!err) err = PdfExportContents_addStrokeColour(w->pc, w->contents, line);
    if (!err) err = PdfExportContents_addStrokedPath(w->pc, w->contents, placed, &stroke);
  }
  if (!err) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  Wasp_Path_destroy(placed);
  return err;
}

int processCompactPath(Walk *w, Edr_Layout_StaticObject *o) {
  const int32_t *block = ((const Layout_CompactPathPart *)Edr_Layout_StaticObject_part(o))->block;
  if (block == nullptr) return 0;
  CompactPathWalk cw = {w, o};
  return CompactPath_iterate(block, compactSubPath, &cw);
}

// A quadrilateral of a sheet (a cell's fill or a border's band) filled in
// its colour; the colour's opacity is not used.
int fillTetragon(Walk *w, Edr_Layout_StaticObject *o, const uint8_t colour[4],
                 const Point corner[4]) {
  Wasp_Path *path = nullptr;
  if (Wasp_Path_create(&path, 0x10000) != 0) return PdfExport_Err_NoMemory;
  int err = Wasp_Path_moveTo(path, corner[0].x, corner[0].y);
  for (int i = 1; !err && i < 4; i++) err = Wasp_Path_lineTo(path, corner[i].x, corner[i].y);
  Wasp_Path *placed = err ? nullptr : placePath(path, o->transform, o->dx, o->dy - w->y0);
  Wasp_Path_destroy(path);
  if (err) return err;
  if (placed == nullptr) return PdfExport_Err_NoMemory;
  err = PdfExportContents_addFillColour(w->pc, w->contents,
                                        PdfExport_Colour{colour[0], colour[1], colour[2], 255});
  if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, placed, 0);
  Wasp_Path_destroy(placed);
  return err;
}

// A laid-out sheet: its cell fills, then its horizontal, vertical and
// sloped border bands. The cells' text comes from the sheet-cells object.
int processCompactTable(Walk *w, Edr_Layout_StaticObject *o) {
  // A later page of a tall sheet makes its borders when first drawn.
  int err = Layout_SheetCells_makeBorders(w->ctx, o);
  if (err != 0) return err;
  const Layout_CompactTablePart *t =
      (const Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
  if (const Layout_CompactTable_Background *bg =
          (const Layout_CompactTable_Background *)t->background) {
    for (int32_t i = 0; !err && i < bg->count; i++)
      err = fillTetragon(w, o, bg->fills[i].colour, bg->fills[i].corner);
  }
  const Layout_CompactTable_Borders *b = (const Layout_CompactTable_Borders *)t->borders;
  if (b == nullptr) return err;
  Point q[4];
  for (int32_t i = 0; !err && i < b->horizontalCount; i++) {
    DisplayList_CompactTable_calculateHorizontalBorderPoints(&b->horizontal[i], q);
    err = fillTetragon(w, o, b->horizontal[i].colour, q);
  }
  // Grid lines leave out the stretches that text spilling out of its cell
  // runs across, as the screen draws them; explicit borders stay whole.
  struct Piece {
    Walk *w;
    Edr_Layout_StaticObject *o;
  } piece = {w, o};
  auto fillPiece = [](const Layout_CompactTable_VerticalSegment *g, void *data) {
    const Piece *p = (const Piece *)data;
    Point corner[4];
    DisplayList_CompactTable_calculateVerticalBorderPoints(g, corner);
    return fillTetragon(p->w, p->o, g->colour, corner);
  };
  struct Line {
    Piece *piece;
    CompactTable_PieceFn fill;
  } line = {&piece, fillPiece};
  if (!err)
    err = CompactTable_Borders_forEachVertical(
        b, INT64_MIN, INT64_MAX, 0,
        [](const Layout_CompactTable_VerticalSegment *g, void *data) {
          const Line *l = (const Line *)data;
          Layout_SheetCells_Spill *spills = nullptr;
          int32_t spillCount = 0;
          if (CompactTable_segmentSpills(l->piece->o, g, &spills, &spillCount) != 0) return (int)PdfExport_Err_NoMemory;
          int answer = CompactTable_forEachVerticalPiece(g, spills, spillCount, l->fill, l->piece);
          Pal_Mem_free(spills);
          return answer;
        },
        &line);
  for (int32_t i = 0; !err && i < b->slopedCount; i++) {
    DisplayList_CompactTable_calculateSlopedBorderPoints(&b->sloped[i], q);
    err = fillTetragon(w, o, b->sloped[i].colour, q);
  }
  return err;
}

// Each run of a compact text block as a text object of its own, at the
// run's position from the block's origin.
int processCompactText(Walk *w, Edr_Layout_StaticObject *o) {
  const Layout_CompactTextPart *p = (const Layout_CompactTextPart *)Edr_Layout_StaticObject_part(o);
  CompactText_Reader *r = CompactText_startExtract(o);
  if (r == nullptr) return PdfExport_Err_NoMemory;
  const uint16_t *text = nullptr;
  int32_t length = 0;
  int err = 0;
  while (!err && CompactText_extractText(r, &text, &length)) {
    Point at = {0, 0};
    CompactText_getInfo(r, o, nullptr, nullptr, nullptr, &at, 0);
    err = processText(w, o, o->dx + at.x, o->dy + at.y, text, length, p->attrs, p->colour);
  }
  CompactText_finishExtract(r);
  return err;
}

// The text of a sheet's cells, laid out band by band as it is written.
int processSheetText(Edr_Layout_StaticObject *o, void *data) {
  Walk *w = (Walk *)data;
  if (++w->objects >= 128) {
    w->objects = 0;
    if (Pal_Thread_testShutdown(w->ctx) != 0) return PdfExport_Err_Shutdown;
  }
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  return processText(w, o, o->dx, o->dy, t->text, t->length, t->attrs, t->colour);
}

int processObject(Walk *w, Edr_Layout_StaticObject *o) {
  if (++w->objects >= 128) {
    w->objects = 0;
    if (Pal_Thread_testShutdown(w->ctx) != 0) return PdfExport_Err_Shutdown;
  }
  if (o->flags1 & Layout_Flag1_Hidden) return 0;
  // An empty placeholder's prompt asks for text on the screen; the
  // document holds none there.
  if (o->kind == LayoutObject_Text && (o->flags3 & Layout_Flag3_Prompt)) return 0;
  if (o->kind == LayoutObject_Text) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    return processText(w, o, o->dx, o->dy, t->text, t->length, t->attrs, t->colour);
  }
  if (o->kind == LayoutObject_Path) return processPath(w, o);
  if (o->kind == LayoutObject_Box) return processBox(w, o);
  if (o->kind == LayoutObject_ImageUrl) return processImage(w, o);
  if (o->kind == LayoutObject_CompactPath) return processCompactPath(w, o);
  if (o->kind == LayoutObject_CompactTable) return processCompactTable(w, o);
  if (o->kind == LayoutObject_SheetCells) return Layout_SheetCells_forEachText(o, nullptr, processSheetText, w);
  if (o->kind == LayoutObject_CompactText) return processCompactText(w, o);
  return 0;
}

// The container's background over its box, as the screen fills it before
// the container's objects; nothing for an empty box or a clear colour.
int containerBackground(Walk *w, const Layout_Container *c) {
  const BoundingBox &b = c->box;
  if (c->background.a == 0 || b.x0 >= b.x1 || b.y0 >= b.y1) return 0;
  Wasp_Path *rect = nullptr;
  if (Wasp_Path_create(&rect, 0x10000) != 0) return PdfExport_Err_NoMemory;
  BoundingBox placed = {b.x0, b.y0 - w->y0, b.x1, b.y1 - w->y0};
  int err = Wasp_Path_box(rect, &placed);
  PdfExport_Colour colour = colourOf(c->background);
  if (!err && colour.a != 255) err = addAlpha(w, colour.a, false);
  if (!err) err = PdfExportContents_addFillColour(w->pc, w->contents, colour);
  if (!err) err = PdfExportContents_addFilledPath(w->pc, w->contents, rect, 0);
  Wasp_Path_destroy(rect);
  return err;
}

// One container of static objects, met in the page's tree (nested
// containers of drawings and slides included) in the order the screen
// draws them: its clips, its background, its objects.
int containerFn(Edr_Layout_Page *, Layout_Container *c, void *data, int *) {
  Walk *w = (Walk *)data;
  if (c->kind != Layout_Container_Objects) return 0;
  int err = 0;
  int clipped = c->clips != nullptr;
  int filled = c->background.a != 0 && c->box.x0 < c->box.x1 && c->box.y0 < c->box.y1;
  if (clipped || filled) err = PdfExportContents_saveGraphicsState(w->pc, w->contents);
  if (clipped) {
    for (Edr_Layout_Clip *k = c->clips; !err && k != nullptr; k = k->next) {
      if (k->path == nullptr) continue;
      Wasp_Path *placed = placePath(k->path, k->transform, k->x, k->y - w->y0);
      if (placed == nullptr) return PdfExport_Err_NoMemory;
      err = PdfExportContents_addClippedPath(w->pc, w->contents, placed, k->winding);
      Wasp_Path_destroy(placed);
    }
  }
  if (!err && filled) err = containerBackground(w, c);
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; !err && o != nullptr;
       o = o->next) {
    int n = placedWord(o);
    if (n == 1) {
      err = processObject(w, o);
      continue;
    }
    w->objects += n - 1;
    err = processPlacedRun(w, o, n);
    for (int i = 1; i < n; i++) o = o->next;
  }
  if (!err && (clipped || filled)) err = PdfExportContents_restoreGraphicsState(w->pc, w->contents);
  return err;
}

void *pageFn(Edr_Layout_Page *page, void *data, int *) {
  Walk *w = (Walk *)data;
  w->pagesSeen++;
  if (w->pageList != nullptr) {
    bool listed = false;
    for (int32_t i = 0; i < w->pageCount; i++)
      if (w->pageList[i] == w->pagesSeen) listed = true;
    if (!listed) return nullptr;
  }
  // A page whose content was given back and could not be laid out again
  // holds nothing to write: the export fails rather than write it empty.
  if (page->evicted) return (void *)(intptr_t)PdfExport_Err_NoMemory;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  if (base == nullptr) return nullptr;
  w->y0 = base->box.y0;
  PdfExportContext *pc = w->pc;
  int err = PdfExportContext_createEntry(pc, PdfExport_Page, &w->page);
  int stop = 0;
  if (!err) err = PdfExportContext_createEntry(pc, PdfExport_Contents, &w->contents);
  if (!err) err = PdfExportPage_setDimensions(pc, w->page, base->box.x1, -base->box.y0);
  if (!err) err = Edr_Visual_traverseStaticContainerTree(page, page->root, containerFn, w, &stop);
  uint32_t n = 0;
  if (!err) err = PdfExportContext_addEntry(pc, w->contents, &n);
  if (!err) {
    w->contents = nullptr;
    err = PdfExportPage_setContents(pc, w->page, n);
  }
  if (!err) err = PdfExportContext_addEntry(pc, w->page, nullptr);
  if (!err) w->page = nullptr;
  PdfExportContext_destroyEntry(pc, w->contents);
  PdfExportContext_destroyEntry(pc, w->page);
  w->contents = w->page = nullptr;
  return err ? (void *)(intptr_t)err : nullptr;
}

/* ---- attachments ---- */

const char Marker[] = "-quarel-attachment-";

// Where text (n units) holds the marker, or -1.
int findMarker(const uint16_t *text, int n) {
  const int m = (int)sizeof Marker - 1;
  for (int i = 0; i + m <= n; i++) {
    int k = 0;
    while (k < m && text[i + k] == (uint16_t)Marker[k]) k++;
    if (k == m) return i;
  }
  return -1;
}

int ulen(const uint16_t *t) {
  int n = 0;
  while (t != nullptr && t[n] != 0) n++;
  return n;
}

// True when url is a local file in the folder of the document's source or
// below it: only such files may be copied into the PDF.
bool insideSourceFolder(const Url *source, const Url *url) {
  if (source == nullptr || url == nullptr) return false;
  if (Url_getScheme(source) != Url_SchemeFile || Url_getScheme(url) != Url_SchemeFile) return false;
  uint16_t *sa = nullptr, *ua = nullptr, *sp = nullptr, *up = nullptr;
  Url_extractSegment(source, Url_Authority, &sa);
  Url_extractSegment(url, Url_Authority, &ua);
  Url_extractSegment(source, Url_Path, &sp);
  Url_extractSegment(url, Url_Path, &up);
  bool ok = sp != nullptr && up != nullptr;
  int na = ulen(sa), nb = ulen(ua);
  ok = ok && na == nb && (na == 0 || memcmp(sa, ua, (size_t)na * 2) == 0);
  int dir = -1, n = ulen(sp), m = ulen(up);
  for (int i = 0; ok && i < n; i++)
    if (sp[i] == '/') dir = i;
  ok = ok && dir >= 0 && m > dir + 1 && memcmp(sp, up, (size_t)(dir + 1) * 2) == 0;
  // No step back out of the folder, and no other separators.
  for (int i = 0; ok && i < m; i++) {
    if (up[i] == '\\') ok = false;
    if (up[i] == '.' && i + 1 < m && up[i + 1] == '.' && (i == 0 || up[i - 1] == '/') &&
        (i + 2 == m || up[i + 2] == '/'))
      ok = false;
  }
  Pal_Mem_free(sa);
  Pal_Mem_free(ua);
  Pal_Mem_free(sp);
  Pal_Mem_free(up);
  return ok;
}

// *real = the attachment's own file (the marker's first occurrence taken
// out of url, whose path holds it), *name its file name; null when the file
// may not be copied. 0 or 1 (out of memory).
int attachmentOf(Walk *w, const Url *url, Url **real, uint16_t **name, int *nameCount) {
  *real = nullptr;
  *name = nullptr;
  uint16_t *text = Url_toString(url, Url_All);
  if (text == nullptr) return PdfExport_Err_NoMemory;
  int n = ulen(text), at = findMarker(text, n);
  if (at < 0) {
    Pal_Mem_free(text);
    return 0;
  }
  const int m = (int)sizeof Marker - 1;
  memmove(text + at, text + at + m, (size_t)(n - at - m + 1) * 2);
  n -= m;
  Url *u = Url_create(text);
  int start = 0;
  for (int i = 0; i < n; i++)
    if (text[i] == '/' || text[i] == '\\') start = i + 1;
  if (u == nullptr) {
    Pal_Mem_free(text);
    return PdfExport_Err_NoMemory;
  }
  if (!insideSourceFolder(w->source, u) || start >= n) {
    Url_destroy(u);
    Pal_Mem_free(text);
    return 0;
  }
  Url_setPrivate(u, Url_isPrivate(w->source));
  memmove(text, text + start, (size_t)(n - start) * 2);
  *nameCount = n - start;
  *name = text;
  *real = u;
  return 0;
}

int attach(Walk *w, Edr_Layout_StaticObject *, const Url *real, const uint16_t *name, int count) {
  PdfExportContext *pc = w->pc;
  PdfExportEntry *e = nullptr;
  uint32_t file = 0, spec = 0;
  int err = PdfExportContext_createEntry(pc, PdfExport_EmbeddedFile, &e);
  if (!err) err = PdfExportEmbeddedFile_setUrl(pc, e, real);
  if (!err) err = PdfExportContext_addEntry(pc, e, &file);
  if (err) goto fail;
  e = nullptr;
  err = PdfExportContext_createEntry(pc, PdfExport_Filespec, &e);
  if (!err) err = PdfExportFilespec_setFile(pc, e, name, count, file);
  if (!err) err = PdfExportContext_addEntry(pc, e, &spec);
  if (err) goto fail;
  e = nullptr;
  if (w->page != nullptr) {
    uint32_t n = 0;
    if (w->annots == nullptr) err = PdfExportContext_createEntry(pc, PdfExport_Annots, &w->annots);
    if (!err) err = PdfExportContext_createEntry(pc, PdfExport_Annot, &e);
    if (!err) err = PdfExportAnnot_setType(pc, e, PdfExport_Annot_FileAttachment);
    int32_t a = w->attachmentOffset;
    if (!err) err = PdfExportAnnot_setRect(pc, e, a, 0, a + 0x4000, 0x4000);
    if (!err) err = PdfExportAnnot_setFilespec(pc, e, spec);
    if (!err) err = PdfExportAnnot_setContents(pc, e, name, count);
    if (!err) err = PdfExportContext_addEntry(pc, e, &n);
    if (err) goto fail;
    w->attachmentOffset += 0x10000;
    return PdfExportAnnots_addAnnot(pc, w->annots, n);
  }
  if (w->names == nullptr) err = PdfExportContext_createEntry(pc, PdfExport_Names, &w->names);
  if (!err && w->nameTree == nullptr)
    err = PdfExportContext_createEntry(pc, PdfExport_NameTree, &w->nameTree);
  if (!err) err = PdfExportNameTree_addEntry(pc, w->nameTree, name, count, spec);
  return err;
fail:
  PdfExportContext_destroyEntry(pc, e);
  return err;
}

/* ---- picture pages ---- */

// Hands the current picture page (and its annotations) to the context.
int finishPicturePage(Walk *w) {
  if (w->page == nullptr) return 0;
  int err = 0;
  if (w->annots != nullptr) {
    uint32_t n = 0;
    err = PdfExportContext_addEntry(w->pc, w->annots, &n);
    if (err) return err;
    w->annots = nullptr;
    err = PdfExportPage_setAnnots(w->pc, w->page, n);
  }
  if (!err) err = PdfExportContext_addEntry(w->pc, w->page, nullptr);
  if (!err) w->page = nullptr;
  return err;
}

int picturePage(Walk *w, Edr_Layout_StaticObject *o) {
  Layout_ImageUrlPart *p = (Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
  if (p->image == nullptr) return 0;
  int err = 0;
  Url *url = Image_getUrl(p->image);
  if (url != nullptr) {
    Url *real = nullptr;
    uint16_t *name = nullptr;
    int count = 0;
    uint16_t *path = nullptr;
    bool marked = false;
    if (Url_extractSegment(url, Url_Path, &path)) marked = findMarker(path, ulen(path)) >= 0;
    Pal_Mem_free(path);
    if (marked) {
      err = attachmentOf(w, url, &real, &name, &count);
      if (!err && real != nullptr) err = attach(w, o, real, name, count);
      Url_destroy(real);
      Pal_Mem_free(name);
      Url_destroy(url);
      return err; // an attachment (or one passed over) is no page
    }
    Url_destroy(url);
  }
  err = finishPicturePage(w);
  if (err) return err;
  w->attachmentOffset = 0;
  PdfExportContext *pc = w->pc;
  int32_t width = o->box.x1 - o->box.x0, height = o->box.y1 - o->box.y0;
  err = PdfExportContext_createEntry(pc, PdfExport_Page, &w->page);
  if (!err) err = PdfExportPage_setDimensions(pc, w->page, width, height);
  if (err) return err;
  w->pageHeight = height;
  PdfExportEntry *e = nullptr;
  uint32_t image = 0, contents = 0;
  err = PdfExportContext_createEntry(pc, PdfExport_XObject, &e);
  if (!err) err = PdfExportXObject_setImage(pc, e, p->image, 0, 0);
  if (!err) err = PdfExportContext_addEntry(pc, e, &image);
  if (err) {
    PdfExportContext_destroyEntry(pc, e);
    return err;
  }
  e = nullptr;
  err = PdfExportContext_createEntry(pc, PdfExport_Contents, &e);
  if (!err) err = PdfExportContents_addImage(pc, e, 0, 0, width, height, image);
  if (!err) err = PdfExportContext_addEntry(pc, e, &contents);
  if (err) {
    PdfExportContext_destroyEntry(pc, e);
    return err;
  }
  return PdfExportPage_setContents(pc, w->page, contents);
}

// A note on the current page at the text's top-left corner. Text before
// the first picture has no page to carry it and is left out.
int pictureNote(Walk *w, Edr_Layout_StaticObject *o) {
  Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  if (w->page == nullptr || t->text == nullptr || t->length <= 0) return 0;
  PdfExportContext *pc = w->pc;
  int err = 0;
  if (w->annots == nullptr) err = PdfExportContext_createEntry(pc, PdfExport_Annots, &w->annots);
  if (err) return err;
  int32_t x = o->box.x0 + o->dx, y = o->box.y1 + o->dy + w->pageHeight;
  PdfExportEntry *a = nullptr;
  uint32_t n = 0;
  err = PdfExportContext_createEntry(pc, PdfExport_Annot, &a);
  if (!err) err = PdfExportAnnot_setType(pc, a, PdfExport_Annot_Text);
  if (!err) err = PdfExportAnnot_setRect(pc, a, x, y - 0x4000, x + 0x4000, y);
  if (!err) err = PdfExportAnnot_setContents(pc, a, t->text, t->length);
  if (!err) err = PdfExportContext_addEntry(pc, a, &n);
  if (err) {
    PdfExportContext_destroyEntry(pc, a);
    return err;
  }
  return PdfExportAnnots_addAnnot(pc, w->annots, n);
}

int pictureContainerFn(Edr_Layout_Page *, Layout_Container *c, void *data, int *) {
  Walk *w = (Walk *)data;
  if (c->kind != Layout_Container_Objects) return 0;
  int err = 0;
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; !err && o != nullptr;
       o = o->next) {
    if (++w->objects >= 128) {
      w->objects = 0;
      if (Pal_Thread_testShutdown(w->ctx) != 0) return PdfExport_Err_Shutdown;
    }
    if (o->kind == LayoutObject_ImageUrl) err = picturePage(w, o);
    else if (o->kind == LayoutObject_Text) err = pictureNote(w, o);
  }
  return err;
}

void *picturePageFn(Edr_Layout_Page *page, void *data, int *) {
  int stop = 0;
  int err = Edr_Visual_traverseContainersInSinglePage(page, pictureContainerFn, data, &stop);
  return err ? (void *)(intptr_t)err : nullptr;
}

} // namespace

int PdfExport_export(Edr *doc, const Url *target, intptr_t mode, intptr_t pageList,
                     intptr_t pageCount) {
  if (doc == nullptr || target == nullptr) return PdfExport_Err_Null;
  Kelda_Context *ctx = Edr_getKeldaContext(doc);
  PdfExportContext *pc = PdfExportContext_create(ctx);
  if (pc == nullptr) return PdfExport_Err_NoMemory;
  // Pages are taken by position, whichever section they are of (a hidden
  // first section, a workbook's hidden first sheet, has no page), one at a
  // time: a page whose content was given back is laid out again before it
  // is taken, and may give it back again once written.
  Edr_Layout_Page *first = nullptr;
  int err = Edr_Layout_getPageContainer(&first, doc, 0, Edr_Layout_Lock_Read);
  if (err) {
    PdfExportContext_destroy(pc);
    return err;
  }
  Edr_Layout_releasePage(first, Edr_Layout_Lock_Read);
  int stop = 0;
  Walk w = {};
  w.pc = pc;
  w.ctx = ctx;
  w.pageList = (const int32_t *)pageList;
  w.pageCount = (int32_t)pageCount;
  w.doc = doc;
  if (mode != 0 && Edr_getSourceUrl(doc, &w.source) != 0) w.source = nullptr;
  void *r = nullptr;
  for (int32_t i = 0; r == nullptr && !(stop & 1); i++) {
    bool wanted = true;
    if (w.pageList != nullptr) {
      wanted = false;
      for (int32_t k = 0; k < w.pageCount; k++)
        if (w.pageList[k] == i + 1) wanted = true;
    }
    // A page that cannot be made again stays given back: pageFn refuses it
    // (the export fails), so the restore's own failure is left to it.
    if (wanted) (void)Edr_Layout_restorePages(doc, i, i);
    Edr_Layout_Page *page = nullptr;
    if (Edr_Layout_getPageContainer(&page, doc, i, Edr_Layout_Lock_Read) != 0) break;
    r = (mode == 0 ? pageFn : picturePageFn)(page, &w, &stop);
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  }
  err = (int)(intptr_t)r;
  if (!err && w.nameTree != nullptr) {
    uint32_t n = 0;
    err = PdfExportContext_addEntry(pc, w.nameTree, &n);
    if (!err) w.nameTree = nullptr;
    if (!err) err = PdfExportNames_setDictionaries(pc, w.names, n);
  }
  if (!err && w.names != nullptr) {
    err = PdfExportContext_addEntry(pc, w.names, nullptr);
    if (!err) w.names = nullptr;
  }
  if (!err) err = finishPicturePage(&w);
  PdfExportContext_destroyEntry(pc, w.annots);
  PdfExportContext_destroyEntry(pc, w.page);
  PdfExportContext_destroyEntry(pc, w.names);
  PdfExportContext_destroyEntry(pc, w.nameTree);
  Url_destroy(w.source);
  if (!err) err = PdfExportContext_save(pc, target);
  PdfExportContext_destroy(pc);
  return err;
}
