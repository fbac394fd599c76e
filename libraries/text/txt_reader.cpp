// The plain-text reader: set-up of the page styles, decoding in loans of
// 4096 bytes, the first pass's page starts, pages on demand, and text to
// document objects with links.
#include <string.h>

#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/codepages/encoding_detect.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/text/txt_reader.h"

namespace {

// These numbers tie rules to groups: a rule selects on the number and Edr_Obj_setGroupStyle puts
// the same number on a group, so both sides must use this enum.
enum { StylePage = 1, StyleLink = 2, StyleParagraph = 3 };

// Lengths are inches in 16.16 fixed point, so 81920 is 81920 / 65536 = 1.25 inches, and 8 points
// is 8 / 72 * 65536 = 7281 once the fraction is dropped.
const int32_t PageWidth = 541983, PageHeight = 0xC0000, TabOffset = 81920, FontSize8pt = 7281,
              DefaultTabWidth = 52434;

int getInt(Kelda_Context *ctx, const char *key, uint32_t def) {
  if (ctx == nullptr || ctx->properties == nullptr) return (int)def;
  return (int)Pal_Properties_getInt(ctx, ctx->properties, key, def);
}

// The engine encoding named by "DefaultCharacterSet"; Windows-1252 when
// absent or unknown.
int defaultEncoding(Kelda_Context *ctx) {
  // This value stands unless a name is present and Uconv_checkEncoding accepts it. The result goes
  // through n, so a rejected name cannot disturb enc.
  int enc = Uconv_Encoding_Cp1252;
  if (ctx == nullptr || ctx->properties == nullptr) return enc;
  uint16_t *name = Pal_Properties_getString(ctx, ctx->properties, "DefaultCharacterSet", nullptr);
  int n = 0;
  if (name != nullptr && Uconv_checkEncoding(name, &n) == 0) enc = n;
  Pal_Mem_free(name);
  return enc;
}

int addLength(Edr_StyleRule *rule, int32_t type, int32_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLength(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addKeyword(Edr_StyleRule *rule, int32_t type, uint16_t value) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, value);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addLineHeight(Edr_StyleRule *rule) {
  Edr_Style_LineHeight *lh = nullptr;
  int err = Edr_Style_LineHeight_create(&lh, 1, 0x780000, 0x640000);
  if (err != 0) return err;
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLineHeight(&p, Edr_StyleP_KeldaLineHeight, lh);
  err = Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// The width of "01234567" in the monospaced font at 8 points, in 16.16
// inches.
int32_t tabWidth(Kelda_Context *ctx) {
  // Each failure on the way, and a measured width of zero or beyond the page, ends in
  // DefaultTabWidth, so the caller gets a usable tab stop and no error to handle.
  if (ctx == nullptr || Fonts_slot(ctx)->fonts == nullptr) return DefaultTabWidth;
  const char *name = "monospace";
  Font_Handle *font = nullptr;
  if (Font_open(ctx, &name, 1, 0, nullptr, &font) != 0 || font == nullptr) return DefaultTabWidth;
  static const uint16_t digits[] = {'0', '1', '2', '3', '4', '5', '6', '7'};
  int fit = 0;
  int32_t box[4] = {};
  int err = Font_measureText(font, 8 << 16, 0, nullptr, INT32_MAX, digits, 8, 0, 0, &fit, box);
  Font_close(font);
  // The box is in 16.16 points at this size.
  int64_t width = err == 0 ? (int64_t)box[2] / 72 : 0;
  // Dividing by 72 turned points into inches. Eight digits of 4.8 points each measure 38.4 points,
  // 2516582 in 16.16, which gives 34952, or about 0.53 inches.
  return width > 0 && width <= PageWidth ? (int32_t)width : DefaultTabWidth;
}

// Builds the rule for the page groups and adds it to the sheet. After the first failure the
// remaining steps are skipped through err, while the clean-up at the end runs on each path after
// the rule exists.
int pageRule(Txt_Context *c, Edr_StyleSheet *sheet, const int32_t *settings, int singlePage) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  // Entry 3 of the settings is the top and bottom margin and entry 2 the left and right one. A
  // negative entry or no settings selects the default (1 inch and 1.25 inches); zero is a real
  // value and gives no margin.
  int32_t topBottom = settings != nullptr && settings[3] >= 0 ? settings[3] : 0x10000;
  int32_t leftRight = settings != nullptr && settings[2] >= 0 ? settings[2] : TabOffset;
  static const uint8_t white[4] = {255, 255, 255, 255};
  uint16_t *family = (uint16_t *)Pal_Mem_malloc(10 * sizeof(uint16_t));
  if (family == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, StylePage);
  if (err == 0) err = addLength(rule, Edr_StyleP_Width, PageWidth);
  // A single page gets no height at all, so it is free to grow with the text. Pages on demand get
  // a minimum height, and text read whole without the single-page setting gets a fixed one.
  if (err == 0 && !singlePage) err = addLength(rule, c->paged ? Edr_StyleP_MinHeight : Edr_StyleP_Height, PageHeight);
  if (err == 0) err = addLength(rule, Edr_StyleP_KeldaTabstopWidth, tabWidth(c->ctx));
  if (err == 0) err = addLength(rule, Edr_StyleP_KeldaTabstopOffset, TabOffset);
  if (err == 0) err = addLength(rule, Edr_StyleP_FontSize, FontSize8pt);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginTop, topBottom);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginBottom, topBottom);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginLeft, leftRight);
  if (err == 0) err = addLength(rule, Edr_StyleP_MarginRight, leftRight);
  if (err == 0) {
    static const char monospace[] = "monospace";
    // Ten units take the nine letters and the terminating zero; the length handed over below is 9,
    // without the zero.
    for (int i = 0; i < 10; i++) family[i] = (uint16_t)monospace[i];
    Edr_Style_Property p = {};
    Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, family, 9);
    // The string now belongs to the property, which is destroyed below. Clearing the pointer keeps
    // the free near the end from releasing it a second time; that free matters when an earlier
    // step failed.
    family = nullptr;
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, white);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = addKeyword(rule, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = addLineHeight(rule);
  Pal_Mem_free(family);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

int paragraphRule(Edr_StyleSheet *sheet) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  err = Edr_StyleRule_setStyleNameSelector(rule, StyleParagraph);
  if (err == 0) err = addKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  static const int32_t margins[4] = {Edr_StyleP_MarginLeft, Edr_StyleP_MarginRight, Edr_StyleP_MarginTop,
                                     Edr_StyleP_MarginBottom};
  // Zero margins on all four sides keep paragraph groups from adding space between lines of the
  // text.
  for (int32_t t : margins)
    if (err == 0) err = addLength(rule, t, 0);
  if (err == 0) err = addLineHeight(rule);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

// Adds a group with the page style as the last child of the root, so pages must be made in page
// order. On success the caller owns the handle in *out and must release it; on failure *out is
// null.
int newPageGroup(Txt_Context *c, Edr_Obj *out) {
  int err = Edr_Primitive_group(c->doc, c->root, Edr_InsertPosition_LastChild, 0, out);
  if (err == 0) err = Edr_Obj_setGroupStyle(c->doc, *out, StylePage);
  if (err != 0) {
    Edr_Obj_releaseHandle(c->doc, *out);
    *out = nullptr;
  }
  return err;
}

int isUrlUnit(uint16_t u) {
  if (u >= 128) return 0;
  if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return 1;
  // The test for zero is needed because strchr also finds the terminating zero of its string, and
  // would otherwise report a zero unit as part of an address.
  return u != 0 && strchr("!$%&'()*+,-./:;=?@_", (char)u) != nullptr;
}

// 1 when text[i..] starts with "http://" or "https://" (any case), -1
// when the text ends before that is decided, else 0.
int linkPrefix(const uint16_t *text, int32_t i, int32_t n) {
  static const char *const prefixes[2] = {"http://", "https://"};
  int undecided = 0;
  for (const char *p : prefixes) {
    int32_t k = 0;
    for (; p[k] != 0 && i + k < n; k++) {
      uint16_t u = text[i + k];
      if (u >= 'A' && u <= 'Z') u = (uint16_t)(u + 32);
      if (u != (uint16_t)p[k]) break;
    }
    if (p[k] == 0) return 1;
    // The loop ran off the text without a mismatch. With "https:" at the end, the first prefix
    // fails at the 's' but the second matches all six units, so the answer is -1 and more text
    // must decide.
    if (i + k == n) undecided = 1;
  }
  return undecided ? -1 : 0;
}

// Where text of one processText call goes: the group, or with the
// paragraph flag a paragraph group made on first use.
struct Target {
  Txt_Context *c;
  Edr_Obj group;
  int paragraph;
  Edr_Obj para;
  // With the paragraph flag off this is the caller's own group. With it on, the paragraph group is
  // made at the first need and its handle is kept until close, after which the next text starts a
  // new paragraph.
  Edr_Obj get(int *err) {
    if (!paragraph) return group;
    if (para == nullptr) {
      *err = Edr_Primitive_group(c->doc, group, Edr_InsertPosition_LastChild, 0, &para);
      if (*err == 0) *err = Edr_Obj_setGroupStyle(c->doc, para, StyleParagraph);
    }
    return para;
  }
  void close() {
    Edr_Obj_releaseHandle(c->doc, para);
    para = nullptr;
  }
  int text(const uint16_t *units, int32_t from, int32_t to) {
    // An empty run returns before get is called, so it does not create an empty paragraph group.
    if (to <= from) return 0;
    int err = 0;
    Edr_Obj t = get(&err);
    if (err != 0) return err;
    return Edr_Primitive_text(c->doc, t, Edr_InsertPosition_LastChild, nullptr, units + from, to - from);
  }
};

} // namespace

// Puts the address into its own group with the link style, as text and as hyperlink target. The
// handle is released on success and failure alike.
int createUrlGroup(Txt_Context *c, Edr_Obj parent, const uint16_t *text, int32_t length) {
  Edr_Obj g = nullptr;
  int err = Edr_Primitive_group(c->doc, parent, Edr_InsertPosition_LastChild, 0, &g);
  if (err != 0) return err;
  err = Edr_Obj_setGroupStyle(c->doc, g, StyleLink);
  if (err == 0) err = Edr_Primitive_text(c->doc, g, Edr_InsertPosition_LastChild, nullptr, text, length);
  if (err == 0) {
    // The text is a slice of a longer buffer with no terminator, so Url_create is given a copy
    // that ends in zero.
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
    if (copy == nullptr) {
      err = Error_OutOfMemory;
    } else {
      memcpy(copy, text, (size_t)length * sizeof(uint16_t));
      copy[length] = 0;
      Url *url = Url_create(copy);
      Pal_Mem_free(copy);
      // An address that Url_create does not accept is no error: the text stays, in link style,
      // without a hyperlink.
      if (url != nullptr) {
        err = Edr_Obj_setHyperlink(c->doc, g, url, 0);
        Url_destroy(url);
      }
    }
  }
  Edr_Obj_releaseHandle(c->doc, g);
  return err;
}

// Adds one stretch of text to the group, splitting it into plain runs, links and, if asked,
// paragraphs. What cannot be decided yet at the end (a possible prefix or an open link) is carried
// in c to the next call. A text must therefore finish with a call that has last set, which may
// have no text of its own, or the carried units are lost.
int processText(Txt_Context *c, Edr_Obj group, const uint16_t *text, int32_t length, int paragraph, int last) {
  int32_t n = c->carryLength + length;
  if (n == 0) return 0;
  uint16_t *buf = (uint16_t *)Pal_Mem_malloc((size_t)n * sizeof(uint16_t));
  if (buf == nullptr) return Error_OutOfMemory;
  if (c->carryLength > 0) memcpy(buf, c->carry, (size_t)c->carryLength * sizeof(uint16_t));
  if (length > 0) memcpy(buf + c->carryLength, text, (size_t)length * sizeof(uint16_t));
  // The old carry is in buf by now. Clearing pointer and length together lets the code below store
  // a new carry without leaking or counting the old one.
  Pal_Mem_free(c->carry);
  c->carry = nullptr;
  c->carryLength = 0;

  Target out = {c, group, paragraph, nullptr};
  // Where a call stops early, the state before the carried unit is kept:
  // the carried units are read again by the next call.
  const int startState = c->lineStart;
  auto stateBefore = [&](int32_t at) { return at > 0 ? (int)(buf[at - 1] == '\r' || buf[at - 1] == '\n') : startState; };
  int err = 0, lineStart = startState;
  int32_t seg = 0, link = -1, i = 0;
  for (; i < n && err == 0; i++) {
    uint16_t u = buf[i];
    // A zero unit becomes a blank. At the start of a line it, or the first space there, becomes a
    // no-break space (0xA0). Only the first is changed, since lineStart is then cleared: two
    // leading spaces turn into 0xA0 and 0x20.
    if (u == 0) {
      buf[i] = lineStart ? 0xA0 : 0x20;
      lineStart = 0;
    } else if (u == ' ' && lineStart) {
      buf[i] = 0xA0;
      lineStart = 0;
    } else {
      lineStart = u == '\r' || u == '\n';
    }
    // Read again because the unit may just have been replaced; a zero inside an address is now a
    // blank and ends the link.
    u = buf[i];
    if (link >= 0) {
      if (isUrlUnit(u)) continue;
      int e2 = 0;
      Edr_Obj parent = out.get(&e2);
      err = e2 != 0 ? e2 : createUrlGroup(c, parent, buf + link, i - link);
      link = -1;
      // The unit that ended the link is not part of it and opens the next plain run. It still goes
      // through the checks below, as it may be the line feed that ends a paragraph.
      seg = i;
      if (err != 0) break;
    }
    // The run since the last link or paragraph end is measured in bytes: 128 units are 256 and do
    // not split, 129 units are 258 and do. The line feed at a split is dropped, as the new group
    // takes its place; after shorter runs it stays in the text.
    if (paragraph && u == '\n' && (int64_t)(i - seg) * 2 > 257) {
      err = out.text(buf, seg, i);
      out.close();
      seg = i + 1;
      continue;
    }
    if (u == 'h' || u == 'H') {
      int r = linkPrefix(buf, i, n);
      // Fewer than eight units are left and they could still become a prefix. The text before them
      // is written now and they wait for the next call. On the last call nothing more can come, so
      // they are plain text.
      if (r < 0 && !last) {
        err = out.text(buf, seg, i);
        c->lineStart = stateBefore(i);
        if (err == 0) {
          c->carryLength = n - i;
          c->carry = (uint16_t *)Pal_Mem_malloc((size_t)c->carryLength * sizeof(uint16_t));
          if (c->carry == nullptr) {
            c->carryLength = 0;
            err = Error_OutOfMemory;
          } else {
            memcpy(c->carry, buf + i, (size_t)c->carryLength * sizeof(uint16_t));
          }
        }
        out.close();
        Pal_Mem_free(buf);
        return err;
      }
      // The plain run is written before the link starts, which keeps the objects in text order.
      // The rest of the prefix needs no special step, as ':' and '/' count as address units.
      if (r > 0) {
        err = out.text(buf, seg, i);
        link = i;
      }
    }
  }
  // An open link is carried from its first unit, so the saved state must be the one before that
  // unit, not the one at the end of the buffer.
  c->lineStart = link >= 0 && !last ? stateBefore(link) : lineStart;
  if (err == 0) {
    if (link >= 0 && !last) {
      c->carryLength = n - link;
      c->carry = (uint16_t *)Pal_Mem_malloc((size_t)c->carryLength * sizeof(uint16_t));
      if (c->carry == nullptr) {
        c->carryLength = 0;
        err = Error_OutOfMemory;
      } else {
        memcpy(c->carry, buf + link, (size_t)c->carryLength * sizeof(uint16_t));
      }
    } else if (link >= 0) {
      // The text ends inside an address, so the end of the buffer also ends the link.
      Edr_Obj parent = out.get(&err);
      if (err == 0) err = createUrlGroup(c, parent, buf + link, n - link);
    } else {
      err = out.text(buf, seg, n);
    }
  }
  out.close();
  Pal_Mem_free(buf);
  return err;
}

// Adds a rule for link groups in one link state, with the given colour and an underline.
// setUpStyles calls it once per state.
int addLinkStyle(Edr_StyleSheet *sheet, int32_t state, const uint8_t colour[4]) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err != 0) return err;
  err = Edr_StyleRule_addSelector(rule, StyleLink, (uint32_t)state, 11);
  Edr_Style_Property p = {};
  Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, colour);
  if (err == 0) err = Edr_StyleRule_addPropertyOnce(rule, &p);
  Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaUnderlineType, Edr_StyleV_Underline);
  if (err == 0) err = Edr_StyleRule_addPropertyOnce(rule, &p);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  Edr_StyleRule_destroy(rule);
  return err;
}

// Adds an empty page group and marks the page as a placeholder. The page number must match the
// group's place under the root, so calls go up by one page at a time.
int placeHolderPage(Txt_Context *c, int page) {
  Edr_Obj g = nullptr;
  int err = newPageGroup(c, &g);
  Edr_Obj_releaseHandle(c->doc, g);
  if (err == 0) err = Edr_setPlaceHolderState(c->doc, page, 1);
  return err;
}

// Writes the entry at index pageCount but leaves the count to the caller: a page start raises it,
// the end entry does not. Offset and state are those of the start of a loan, and index is a unit
// within that loan once decoded.
static int appendPage(Txt_Context *c, uint64_t offset, int32_t index, const Uconv_FilterState *state,
                      int lineStart) {
  // Room is kept for one entry beyond the pages. With the initial 256 entries the array grows to
  // 512 when pageCount reaches 255. If the realloc fails, the old array and capacity stay valid in
  // c.
  if (c->pageCount + 1 >= c->capacity) {
    if (c->capacity > INT32_MAX / 2) return Error_OutOfMemory;
    int32_t grown = c->capacity * 2;
    Txt_PageStart *p = (Txt_PageStart *)Pal_Mem_realloc(c->pages, (size_t)grown * sizeof(Txt_PageStart));
    if (p == nullptr) return Error_OutOfMemory;
    c->pages = p;
    c->capacity = grown;
  }
  Txt_PageStart *e = &c->pages[c->pageCount];
  e->offset = offset;
  e->index = index;
  e->state = *state;
  e->lineStart = lineStart;
  return 0;
}

// Completes page 0, the one page that the first pass itself fills: the remaining text, then a last
// call to flush the carry, and only then the change of its placeholder state.
static int sectionDone(Txt_Context *c, Edr_Obj section, const uint16_t *text, int32_t length) {
  int err = processText(c, section, text, length, c->paragraph, 0);
  if (err == 0) err = processText(c, section, nullptr, 0, c->paragraph, 1);
  if (err == 0) err = Edr_setPlaceHolderState(c->doc, 0, 0);
  if (err == 0) Edr_setPageFullyTranslated(c->doc, 0);
  return err;
}

// Counts lines and columns over one decoded loan and records a page start at each overflow. Line,
// column and line-end state live in c, so a page can span loans. Until the first start is found,
// the text also goes into page 0.
int getPageBoundaries(Txt_Context *c, const uint16_t *text, int32_t length, uint64_t offset,
                      const Uconv_FilterState *state) {
  Edr_Obj section = c->boundaryFound ? nullptr : Edr_getSectionGroup(c->doc, 0);
  int err = 0;
  for (int32_t i = 0; i < length && err == 0; i++) {
    uint16_t u = text[i];
    int newLine = 0;
    if (u == '\n') {
      // A line feed ends a line, and so does the first unit past Txt_ColumnsPerLine, to allow for
      // wrapping. Carriage returns take no column.
      newLine = 1;
      c->column = 0;
    } else if (u != '\r' && ++c->column > Txt_ColumnsPerLine) {
      c->column = 0;
      newLine = 1;
    }
    if (!newLine || ++c->line <= Txt_LinesPerPage) continue;
    c->line = 0;
    // A page never separates a carriage return from its line feed.
    int32_t at = u == '\n' && i > 0 && text[i - 1] == '\r' ? i - 1 : i;
    // Tells translatePage whether the page opens at a line start, which decides how a leading
    // blank is written. For a start at unit 0 the unit before it was in the previous loan, hence
    // afterLineEnd.
    int lineStart = at > 0 ? text[at - 1] == '\r' || text[at - 1] == '\n' : c->afterLineEnd;
    err = appendPage(c, offset, at, state, lineStart);
    if (err != 0) break;
    c->pageCount++;
    // The first start found ends page 0, which gets the units before it. Text after that is only
    // counted here and is decoded again when its page is asked for.
    if (!c->boundaryFound) {
      c->boundaryFound = 1;
      err = sectionDone(c, section, text, at);
    } else {
      // The page before this start is whole now.
      err = placeHolderPage(c, c->pageCount - 2);
    }
  }
  if (err == 0 && !c->boundaryFound) err = processText(c, section, text, length, c->paragraph, 0);
  if (length > 0) c->afterLineEnd = text[length - 1] == '\r' || text[length - 1] == '\n';
  Edr_Obj_releaseHandle(c->doc, section);
  return err;
}

// Decodes one loan: *units (count) and the bytes consumed. A loan the
// decoder cannot advance on ends the text: its bytes become one U+FFFD.
static int decodeLoan(Txt_Context *c, Uconv_FilterState *state, const uint8_t *d, size_t n, uint16_t **units,
                      int32_t *count, size_t *consumed) {
  *count = 0;
  *consumed = 0;
  // The filter may fill at most n units; the extra one is room for the U+FFFD below.
  uint16_t *buf = (uint16_t *)Pal_Mem_malloc((n + 1) * sizeof(uint16_t));
  if (buf == nullptr) return Error_OutOfMemory;
  size_t produced = 0;
  int err = c->filter(d, n, buf, n * sizeof(uint16_t), consumed, &produced, state, c->ctx);
  // Neither result is a failure: a character cut off by the end of the loan is simply not counted
  // in consumed, and the caller reads its bytes again with the next loan.
  if (err == Uconv_Err_Incomplete || err == Uconv_Err_BufferFull) err = 0;
  if (err != 0) {
    Pal_Mem_free(buf);
    return err;
  }
  *count = (int32_t)(produced / sizeof(uint16_t));
  // Without this, a loan with nothing consumed would be read again for ever.
  if (*consumed == 0) {
    buf[(*count)++] = 0xFFFD;
    *consumed = n;
  }
  *units = buf;
  return 0;
}

// Releases all that the context owns, the file included. The document must still exist, as the
// root handle is given back to it, and c itself goes last.
void Txt_Parse_finaliseContext(Txt_Context *c) {
  if (c == nullptr) return;
  if (File_close(c->file) == Error_OutOfMemory) Error_setIgnoreErrOom();
  Edr_Obj_releaseHandle(c->doc, c->root);
  Pal_Mem_free(c->pages);
  Pal_Mem_free(c->carry);
  Pal_Mem_free(c);
}

// Needs c->paged and c->paragraph to be set already, since both shape the rules. The sheet is
// destroyed here if a rule fails; otherwise it is handed to the document.
static int setUpStyles(Txt_Context *c, const int32_t *settings, int singlePage) {
  int err = Edr_setDocType(c->doc, 307);
  Edr_StyleSheet *sheet = nullptr;
  if (err == 0) err = Edr_StyleSheet_create(c->ctx, 2, &sheet);
  if (err != 0) return err;
  static const uint8_t blue[4] = {0, 0, 255, 255}, purple[4] = {128, 0, 128, 255};
  err = pageRule(c, sheet, settings, singlePage);
  if (err == 0) err = addLinkStyle(sheet, 8, blue);
  if (err == 0) err = addLinkStyle(sheet, 16, purple);
  if (err == 0 && c->paragraph) err = paragraphRule(sheet);
  if (err != 0) {
    Edr_StyleSheet_destroy(sheet);
    return err;
  }
  return Edr_addStyleSheetOnly(c->doc, sheet);
}

// The first chunk's encoding: detected (unless turned off) or the
// default, and a UTF-8 byte order mark skipped (*skip 3).
static int chooseFilter(Txt_Context *c, const unsigned char *d, size_t n, size_t *skip) {
  *skip = 0;
  Kelda_Context *ctx = c->ctx;
  int def = defaultEncoding(ctx), enc = def;
  if (getInt(ctx, "EnableAutoDetect", 1) != 0) {
    int found = 0;
    int err = EncodingDetector_getBestEncoding(ctx, d, n, def, &enc, &found);
    if (err != 0) return err;
  }
  // Three tries in turn: the chosen encoding, the configured default, then Windows-1252.
  c->filter = Uconv_getFilter(enc, Uconv_Encoding_Utf16, nullptr, nullptr);
  if (c->filter == nullptr) c->filter = Uconv_getFilter(def, Uconv_Encoding_Utf16, nullptr, nullptr);
  if (c->filter == nullptr) c->filter = Uconv_getFilter(Uconv_Encoding_Cp1252, Uconv_Encoding_Utf16, nullptr, nullptr);
  if (n >= 3 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) *skip = 3;
  return 0;
}

// The pages the first pass has found whole.
static int32_t wholePages(const Txt_Context *c) { return c->scanning ? c->pageCount - 1 : c->pageCount; }

// Reads on from c->scanOffset, loan by loan: a text read whole (not paged)
// into page to its end; a paged one until wanted pages are whole or the
// text ends, when the last page gets its end entry and its placeholder.
static int scan(Txt_Context *c, int32_t wanted, Edr_Obj page) {
  File *file = c->file;
  Progress *progress = Edr_getProgress(c->doc);
  // Between two calls translatePage may have moved the file position, so a resumed pass goes back
  // to its own offset.
  int err = c->paged && c->scanOffset > 0 ? File_setPos(file, c->scanOffset) : 0;
  bool ended = false;
  while (err == 0 && (!c->paged || wholePages(c) < wanted)) {
    const unsigned char *d = nullptr;
    size_t n = 0;
    err = File_read(file, Txt_ChunkSize, &d, &n);
    if (err != 0) break;
    if (n > Txt_ChunkSize) n = Txt_ChunkSize;
    if (n == 0) {
      (void)File_readDone(file, 0);
      ended = true;
      break;
    }
    if (c->filter == nullptr) {
      size_t skip = 0;
      err = chooseFilter(c, d, n, &skip);
      if (err != 0) {
        (void)File_readDone(file, 0);
        break;
      }
      // The mark is given back as read and the loop starts over behind it. The filter is set by
      // now, so the choice is not made twice. Page 0 must start at the same offset, or a later
      // decoding of it would not match.
      if (skip > 0) {
        err = File_readDone(file, skip);
        c->scanOffset = skip;
        if (c->paged) c->pages[0].offset = skip;
        continue;
      }
    }
    // Decoding advances c->state. A page start in this loan needs the state from before it,
    // because translatePage decodes the loan again from its first byte.
    Uconv_FilterState chunkState = c->state;
    uint16_t *units = nullptr;
    int32_t count = 0;
    size_t consumed = 0;
    err = decodeLoan(c, &c->state, d, n, &units, &count, &consumed);
    if (err != 0) {
      (void)File_readDone(file, 0);
      break;
    }
    if (c->paged) err = getPageBoundaries(c, units, count, c->scanOffset, &chunkState);
    else err = processText(c, page, units, count, c->paragraph, 0);
    Pal_Mem_free(units);
    // Only the decoded bytes are given back as read. If 4095 of 4096 were consumed, the next loan
    // starts at the last byte, and scanOffset moves by the same 4095.
    int e2 = File_readDone(file, consumed);
    if (err == 0) err = e2;
    c->scanOffset += consumed;
    if (progress != nullptr) (void)Progress_increment(progress, 1, (int32_t)consumed);
  }
  // Leaving without the end of the text means that enough pages are whole; scanning stays set and
  // a later call goes on from here.
  if (err != 0 || !ended) return err;
  if (!c->paged) return processText(c, page, nullptr, 0, c->paragraph, 1);
  // The text fitted on one page, so no page start has closed page 0 yet.
  if (!c->boundaryFound) {
    Edr_Obj section = Edr_getSectionGroup(c->doc, 0);
    err = sectionDone(c, section, nullptr, 0);
    Edr_Obj_releaseHandle(c->doc, section);
  }
  // It lies one past the last page and pageCount is not raised, so translatePage can read
  // pages[page + 1] for the last page too.
  if (err == 0) err = appendPage(c, c->scanOffset, 0, &c->state, 0); // the end entry
  if (err == 0 && c->pageCount > 1) err = placeHolderPage(c, c->pageCount - 1);
  // From here on wholePages counts the last page as well.
  if (err == 0) c->scanning = 0;
  return err;
}

// Takes over the file on each path: it is closed here on failure and after a text read whole, or
// kept in the context while pages are still to be made on demand.
int Txt_Parse(Kelda_Context *ctx, File *file, Edr *doc, Edr_Obj root, const int32_t *pageSettings) {
  int singlePage = getInt(ctx, "Quarel_TextDaSinglePage", 0) != 0;
  Txt_Context *c = (Txt_Context *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) {
    (void)File_close(file); // read only: nothing to tell
    return Error_OutOfMemory;
  }
  c->ctx = ctx;
  c->doc = doc;
  c->file = file;
  c->pageCount = 1;
  c->lineStart = 1;
  c->afterLineEnd = 1;
  c->paged = !singlePage && Edr_getOnDemandLoading(doc);
  c->paragraph = getInt(ctx, "OptimiseTextDaForTessalin", 0) != 0;
  int err = Edr_Obj_claimHandle(doc, root, &c->root);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (err == 0) err = setUpStyles(c, pageSettings, singlePage);
  if (err == 0 && c->paged) {
    // The zeroed array already describes page 0: offset 0, unit 0 and a fresh filter state. Only
    // its line-start flag has to be set.
    c->capacity = 256;
    c->pages = (Txt_PageStart *)Pal_Mem_calloc((size_t)c->capacity, sizeof(Txt_PageStart));
    if (c->pages == nullptr) err = Error_OutOfMemory;
    else c->pages[0].lineStart = 1;
  }
  Edr_Obj page = nullptr;
  if (err == 0) {
    if (c->paged) err = placeHolderPage(c, 0);
    else err = newPageGroup(c, &page);
  }
  c->scanning = c->paged;
  Progress *progress = Edr_getProgress(doc);
  if (err == 0 && progress != nullptr) {
    void *value = nullptr;
    int known = File_getInfo(file, File_Info_Length, &value) == 0 && value != nullptr;
    (void)Progress_increment(progress, 2, 1);
    (void)Progress_setMax(progress, 1, known ? (int32_t)*(const uint64_t *)value : -1);
  }

  // For pages on demand the pass stops once one page is whole, leaving the rest to
  // Txt_Parse_findPages. A text read whole ignores the count and goes to its end.
  if (err == 0) err = scan(c, 1, page);
  Edr_Obj_releaseHandle(doc, page);
  // The document now holds the context, which must outlive this call. In the other cases, success
  // of a text read whole included, nothing needs it any more.
  if (err == 0 && c->paged) {
    Edr_setAgentContext(doc, c);
    return 0;
  }
  Txt_Parse_finaliseContext(c);
  return err;
}

// Carries the first pass on until the wanted number of pages, counted from the start of the text,
// is whole. *more is 1 while the end has not been reached, so wanted may exceed the pages there
// are.
int Txt_Parse_findPages(Txt_Context *c, int wanted, int *more) {
  *more = 0;
  if (c == nullptr || !c->paged) return Error_BadArgument;
  // A loan that failed may have given some of its page starts: the pass
  // is not taken up again over it.
  if (c->scanError != 0) return c->scanError;
  int err = c->scanning ? scan(c, wanted, nullptr) : 0;
  if (err != 0) c->scanError = err;
  *more = err == 0 && c->scanning;
  return err;
}

// Fills one page by decoding again from the loan its start lies in. Only whole pages are accepted,
// which guarantees an entry behind the page to mark its end.
int Txt_Parse_translatePage(Txt_Context *c, int page) {
  if (c == nullptr || page < 0 || page >= wholePages(c)) return Error_BadArgument;
  Edr_Obj group = Edr_getSectionGroup(c->doc, page);
  int err = 0;
  if (group == nullptr) err = newPageGroup(c, &group);
  if (err == 0) err = Edr_setPlaceHolderState(c->doc, page, 0);
  const Txt_PageStart start = c->pages[page], end = c->pages[page + 1];
  Uconv_FilterState state = start.state;
  if (err == 0) err = File_setPos(c->file, start.offset);
  // Each page starts with no carry and its own line-start state, whatever order pages are asked
  // for in. The first pass loses nothing by this: it uses the carry for page 0 only, and no page
  // is whole before that one is done.
  Pal_Mem_free(c->carry);
  c->carry = nullptr;
  c->carryLength = 0;
  c->lineStart = start.lineStart;
  uint64_t offset = start.offset;
  // Starting from the same offset, state and loan size, the loans are expected to fall where they
  // fell in the first pass, so offset meets end.offset exactly at the loan with the page's end.
  for (int firstChunk = 1; err == 0 && offset <= end.offset; firstChunk = 0) {
    const unsigned char *d = nullptr;
    size_t n = 0;
    err = File_read(c->file, Txt_ChunkSize, &d, &n);
    if (err != 0) break;
    if (n > Txt_ChunkSize) n = Txt_ChunkSize;
    if (n == 0) {
      (void)File_readDone(c->file, 0);
      break;
    }
    uint16_t *units = nullptr;
    int32_t count = 0;
    size_t consumed = 0;
    err = decodeLoan(c, &state, d, n, &units, &count, &consumed);
    if (err != 0) {
      (void)File_readDone(c->file, 0);
      break;
    }
    int lastChunk = offset == end.offset;
    // With a start at offset 8192, unit 100 and an end at 12288, unit 40, the loan at 8192 gives
    // units 100 onwards and the one at 12288 units 0 to 39. If both lie in one loan, both limits
    // apply to it.
    int32_t from = firstChunk ? start.index : 0, to = lastChunk ? end.index : count;
    if (from > count) from = count;
    if (to > count) to = count;
    if (to > from) err = processText(c, group, units + from, to - from, c->paragraph, 0);
    Pal_Mem_free(units);
    int e2 = File_readDone(c->file, consumed);
    if (err == 0) err = e2;
    offset += consumed;
    if (lastChunk) break;
  }
  // Flushes a link or half prefix that reached the end of the page; an address cut by a page end
  // is not continued on the next page.
  if (err == 0) err = processText(c, group, nullptr, 0, c->paragraph, 1);
  if (err == 0) Edr_setPageFullyTranslated(c->doc, page);
  Edr_Obj_releaseHandle(c->doc, group);
  return err;
}
