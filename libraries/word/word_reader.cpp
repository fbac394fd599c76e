// The .doc agent, the bin tables and the driver that builds the document.
#include "libraries/word/word_reader.h"

#include <string.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/edr_dict.h"
#include "libraries/edr/edr_groupattrs.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/edr/edr_primitive.h"
#include "libraries/edr/edr_properties.h"
#include "libraries/edr/edr_sections.h"
#include "libraries/edr/edr_services.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/word_sprm.h"

namespace {

// Group names; their dictionary numbers (1-25) are the group types.
const char GroupNames[] = "anchorGroup\0anchorGroupEnd\0columnBreak\0columnSection\0document\0drawingCanvas\0"
                          "drawingChart\0drawingDiagram\0drawingPicture\0fieldBegin\0fieldEnd\0hyperlink\0"
                          "inlinePictureAdaptor\0pageBreak\0pageNumber\0paragraph\0paragraphFrame\0picture\0"
                          "section\0table\0tableCell\0tableRow\0tableRowGroup\0textBox\0textGroup\0";

enum {
  Type_ColumnBreak = 3, Type_Document = 5, Type_PageBreak = 14, Type_Paragraph = 16, Type_Section = 19,
  Type_TextGroup = 25, FirstStyleName = 26
};

// Main text longer than this is refused (the piece table may map many
// character positions onto the same bytes).
const int32_t MaxText = 1 << 24;

void dropOom(int err) {
  if (err == 1) Error_setIgnoreErrOom();
}

int32_t twipsToInches(int64_t twips) { return (int32_t)(twips * 65536 / 1440); }

// 16.16 inches of half points.
int32_t halfPoints(int64_t hps) { return (int32_t)(hps * 65536 / 144); }

const uint8_t IcoColours[17][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 255},     {0, 255, 255},
                                   {0, 255, 0},     {255, 0, 255},   {255, 0, 0},     {255, 255, 0},
                                   {255, 255, 255}, {0, 0, 128},     {0, 128, 128},   {0, 128, 0},
                                   {128, 0, 128},   {128, 0, 0},     {128, 128, 0},   {128, 128, 128},
                                   {192, 192, 192}};

} // namespace

/* ---- bin tables ---------------------------------------------------------------------------- */

int MSWord_Bte_load(wordDocInfo *info, int pair, MSWord_Bte *bte) {
  memset(bte, 0, sizeof *bte);
  WordFcLcb where = info->fib.pair[pair];
  uint32_t entry = info->fib.wIdent == Word_Ident8 ? 8 : 6;
  if (where.lcb < 4 + entry) return 0;
  uint8_t *table = nullptr;
  int err = MSWord_readTable(info->tableStream, where.fc, where.lcb, &table);
  if (err != 0) return err;
  uint32_t n = (where.lcb - 4) / entry;
  uint32_t streamPages = Ole_stream_size(info->wordStream) / MSWord_PageSize;
  if (n > streamPages) n = streamPages;
  bte->fc = (uint32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(uint32_t));
  bte->pages = n != 0 ? (uint8_t *)Pal_Mem_calloc(n, MSWord_PageSize) : nullptr;
  if (bte->fc == nullptr || (n != 0 && bte->pages == nullptr)) {
    Pal_Mem_free(table);
    MSWord_Bte_release(bte);
    return 1;
  }
  bte->count = n;
  for (uint32_t i = 0; i <= n; i++) bte->fc[i] = readUint32NoInc(table + 4 * (size_t)i);
  const uint8_t *pns = table + 4 * ((size_t)(where.lcb - 4) / entry + 1);
  for (uint32_t i = 0; i < n && err == 0; i++) {
    uint64_t pn = entry == 8 ? readUint32NoInc(pns + 4 * (size_t)i) : readUint16NoInc(pns + 2 * (size_t)i);
    uint8_t *page = bte->pages + (size_t)i * MSWord_PageSize;
    if (pn >= streamPages) continue; // a page beyond the stream holds no runs
    uint32_t got = 0;
    err = Ole_stream_readBlockFrom(info->wordStream, (uint32_t)(pn * MSWord_PageSize), MSWord_PageSize, &got, page);
    if (err == 0 && got != MSWord_PageSize) memset(page, 0, MSWord_PageSize);
  }
  Pal_Mem_free(table);
  if (err != 0) MSWord_Bte_release(bte);
  return err;
}

void MSWord_Bte_release(MSWord_Bte *bte) {
  if (bte == nullptr) return;
  Pal_Mem_free(bte->fc);
  Pal_Mem_free(bte->pages);
  memset(bte, 0, sizeof *bte);
}

int MSWord_Bte_find(const MSWord_Bte *bte, uint32_t fc, int paragraphs, int word97, const uint8_t **bytes,
                    uint32_t *available) {
  *bytes = nullptr;
  *available = 0;
  uint32_t i = 0;
  for (; i < bte->count; i++)
    if (bte->fc[i] <= fc && (fc < bte->fc[i + 1] || (i + 1 == bte->count && fc <= bte->fc[i + 1]))) break;
  if (i == bte->count) return Word_Err_NotFound;
  const uint8_t *page = bte->pages + (size_t)i * MSWord_PageSize;
  uint32_t crun = page[MSWord_PageSize - 1];
  uint32_t bx = paragraphs ? (word97 ? 13 : 7) : 1;
  // The run count's offsets and entries must fit in the page.
  if (crun == 0 || 4 * (crun + 1) + bx * crun > MSWord_PageSize - 1) return Word_Err_NotFound;
  uint32_t run = crun;
  for (uint32_t r = 0; r < crun; r++) {
    uint32_t start = readUint32NoInc(page + 4 * r), end = readUint32NoInc(page + 4 * (r + 1));
    if ((fc >= start || r == 0) && (fc < end || (r + 1 == crun && fc <= end))) {
      run = r;
      break;
    }
  }
  if (run == crun) return Word_Err_NotFound;
  uint32_t offset = 2u * page[4 * (crun + 1) + bx * run];
  if (offset == 0 || offset >= MSWord_PageSize - 1) return 0;
  *bytes = page + offset;
  *available = MSWord_PageSize - 1 - offset;
  return 0;
}

/* ---- the text ------------------------------------------------------------------------------ */

namespace {

// The characters of [start, end) through the piece table into out (end -
// start units); 8-bit pieces decoded by the document's language.
int readText(wordDocInfo *info, int32_t start, int32_t end, uint16_t *out) {
  int32_t cp = start;
  WordDecoder decoder = {};
  decoder.context = info->context;
  while (cp < end) {
    int32_t pieceStart = 0, pieceEnd = 0;
    int is16 = 0;
    int err = getPieceBoundsCp(cp, &pieceStart, &pieceEnd, &is16, info);
    if (err != 0) return err;
    uint32_t fc = 0;
    err = cpToFc(cp, &fc, &is16, info);
    if (err != 0) return err;
    if (pieceEnd <= cp) return Word_Err_CpNotInPiece; // a walk that does not advance
    int32_t stop = pieceEnd < end ? pieceEnd : end;
    // Windows of at most 0x8000 bytes.
    int32_t chunk = stop - cp;
    int32_t limit = is16 ? 0x4000 : 0x8000;
    if (chunk > limit) chunk = limit;
    uint32_t bytes = (uint32_t)chunk * (is16 ? 2 : 1);
    uint8_t *buffer = (uint8_t *)Pal_Mem_malloc(bytes);
    if (buffer == nullptr) return 1;
    uint32_t got = 0;
    err = Ole_stream_readBlockFrom(info->wordStream, fc, bytes, &got, buffer);
    if (err == 0 && got != bytes) err = Ole_Err_EndOfStream;
    if (err == 0 && is16) {
      for (int32_t i = 0; i < chunk; i++) out[cp - start + i] = readUint16NoInc(buffer + 2 * i);
    } else if (err == 0) {
      // One byte, one character: decode each run of bytes but keep the count.
      WordText8 text = {0, (uint32_t)chunk, buffer};
      uint16_t *decoded = nullptr;
      err = convertUint8ToUnicode(&text, info->fib.lid, &decoded, &decoder);
      if (err == 0 && decoded != nullptr) {
        int32_t n = 0;
        while (n < chunk && decoded[n] != 0) n++;
        // Multi-byte code pages give fewer units: fall back to Latin-1.
        if (n == chunk)
          memcpy(out + (cp - start), decoded, (size_t)chunk * 2);
        else
          for (int32_t i = 0; i < chunk; i++) out[cp - start + i] = buffer[i];
      }
      Pal_Mem_free(decoded);
    }
    Pal_Mem_free(buffer);
    if (err != 0) return err;
    cp += chunk;
  }
  return 0;
}

struct Builder {
  Kelda_Context *ctx;
  Edr *doc;
  Edr_Obj root;
  wordDocInfo *info;
  Edr_StyleSheet *sheet;
  int32_t nextStyle;
  MSWord_Bte chpx, papx;
  Ustrdict *dictionary;
};

int addType(Edr_StyleRule *rule, int32_t type, uint16_t keyword) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyType(&p, type, keyword);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addLength(Edr_StyleRule *rule, int32_t type, int32_t length) {
  Edr_Style_Property p = {};
  Edr_Style_setPropertyLength(&p, type, length);
  return Edr_StyleRule_addProperty(rule, &p);
}

int addFontName(Edr_StyleRule *rule, const uint16_t *name) {
  size_t n = ustrlen(name);
  if (n == 0) return 0;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
  if (copy == nullptr) return 1;
  memcpy(copy, name, (n + 1) * 2);
  Edr_Style_Property p = {};
  Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, copy, (int32_t)n);
  int err = Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// Adds the rule under a new style name, or shares an equal rule already
// in the sheet; *id is the style name the group uses.
int shareRule(Builder *b, Edr_StyleRule **rule, int32_t *id) {
  Edr_StyleSheet_lock(b->sheet);
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(b->sheet); r != nullptr; r = Edr_StyleSheet_nextRule(b->sheet, r)) {
    int32_t name = Edr_StyleRule_getSimpleSelector(r);
    if (name >= FirstStyleName && Edr_StyleRule_areRulesEqual(r, *rule)) {
      Edr_StyleSheet_unlock(b->sheet);
      *id = name;
      return 0;
    }
  }
  Edr_StyleSheet_unlock(b->sheet);
  int err = Edr_StyleRule_setStyleNameSelector(*rule, b->nextStyle);
  if (err == 0) err = Edr_StyleSheet_addRule(b->sheet, rule);
  if (err == 0) *id = b->nextStyle++;
  return err;
}

} // namespace

// The run's character properties as a style rule.
int MSWord_Edr_TextGroup_createStyleRule(const WordCHP *chp, Edr_StyleRule *rule, wordDocInfo *info) {
  int err = 0;
  if (chp->fBold) err = addType(rule, Edr_StyleP_FontWeight, Edr_StyleV_Bold);
  if (err == 0 && chp->fItalic) err = addType(rule, Edr_StyleP_FontStyle, Edr_StyleV_Italic);
  if (err == 0 && chp->fSmallCaps) err = addType(rule, Edr_StyleP_FontVariant, Edr_StyleV_SmallCaps);
  if (err == 0 && chp->fCaps) err = addType(rule, Edr_StyleP_TextTransform, Edr_StyleV_Uppercase);
  if (err == 0 && chp->fVanish) err = addType(rule, Edr_StyleP_Display, 0);
  if (err == 0 && (chp->fStrike || chp->fDStrike)) err = addType(rule, Edr_StyleP_TextDecoration, Edr_StyleV_LineThrough);
  if (err == 0 && chp->kul != 0) err = addType(rule, Edr_StyleP_TextDecoration, Edr_StyleV_Underline);
  if (err == 0 && chp->ftcAscii != info->stshi.ftcAsci) {
    const WordFont *font = MSWord_font(info, chp->ftcAscii);
    if (font != nullptr && font->name != nullptr) err = addFontName(rule, font->name);
  }
  if (err == 0 && chp->hps != 0) err = addLength(rule, Edr_StyleP_FontSize, halfPoints(chp->hps));
  if (err == 0 && chp->iss == 1) err = addType(rule, Edr_StyleP_VerticalAlign, Edr_StyleV_Super);
  if (err == 0 && chp->iss == 2) err = addType(rule, Edr_StyleP_VerticalAlign, Edr_StyleV_Sub);
  uint8_t rgba[4] = {0, 0, 0, 255};
  int coloured = 0;
  if (chp->ico == 255) {
    rgba[0] = chp->cv[0], rgba[1] = chp->cv[1], rgba[2] = chp->cv[2];
    coloured = 1;
  } else if (chp->ico >= 1 && chp->ico <= 16) {
    memcpy(rgba, IcoColours[chp->ico], 3);
    coloured = 1;
  }
  if (err == 0 && coloured) {
    Edr_Style_Property p = {};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, rgba);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  return err;
}

// The paragraph's properties (and its mark's font size) as a style rule.
int MSWord_Edr_Paragraph_createStyleRule(const WordPAP *pap, const WordCHP *chp, Edr_StyleRule *rule) {
  int err = 0;
  if (pap->dyaBefore != 0) err = addLength(rule, Edr_StyleP_MarginTop, twipsToInches((int32_t)pap->dyaBefore));
  if (err == 0 && pap->dyaAfter != 0) err = addLength(rule, Edr_StyleP_MarginBottom, twipsToInches((int32_t)pap->dyaAfter));
  if (err == 0 && pap->dxaRight != 0) err = addLength(rule, Edr_StyleP_MarginRight, twipsToInches((int32_t)pap->dxaRight));
  if (err == 0 && pap->dxaLeft != 0) err = addLength(rule, Edr_StyleP_MarginLeft, twipsToInches((int32_t)pap->dxaLeft));
  if (err == 0 && pap->dxaLeft1 != 0) err = addLength(rule, Edr_StyleP_TextIndent, twipsToInches((int32_t)pap->dxaLeft1));
  static const uint16_t aligns[4] = {Edr_StyleV_Left, Edr_StyleV_Center, Edr_StyleV_Right, Edr_StyleV_Justify};
  if (err == 0 && pap->jc < 4) err = addType(rule, Edr_StyleP_TextAlign, aligns[pap->jc]);
  if (err == 0 && chp->hps != 0) err = addLength(rule, Edr_StyleP_FontSize, halfPoints(chp->hps));
  return err;
}

namespace {

int styleOf(Builder *b, const WordCHP *chp, const WordPAP *pap, int32_t *id) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) {
    err = pap != nullptr ? MSWord_Edr_Paragraph_createStyleRule(pap, chp, rule)
                         : MSWord_Edr_TextGroup_createStyleRule(chp, rule, b->info);
  }
  if (err == 0) err = shareRule(b, &rule, id);
  Edr_StyleRule_destroy(rule);
  return err;
}

// The paragraph properties at the mark's cp.
void paragraphProperties(Builder *b, int32_t markCp, WordPAP *pap) {
  wordDocInfo *info = b->info;
  initPAP(pap);
  const WordStyle *normal = MSWord_paraStyle(info, 0);
  if (normal != nullptr) *pap = normal->pap;
  uint32_t fc = 0;
  int is16 = 0;
  if (cpToFc(markCp, &fc, &is16, info) != 0) return;
  const uint8_t *papx = nullptr;
  uint32_t available = 0;
  if (MSWord_Bte_find(&b->papx, fc, 1, info->fib.wIdent == Word_Ident8, &papx, &available) == 0 && papx != nullptr)
    dropOom(MSWord_Sprm_applyUpxListN(nullptr, pap, nullptr, nullptr, nullptr, WordUpx_Papx, papx, available, info));
}

// The character properties at cp, from the paragraph's style.
void characterProperties(Builder *b, int32_t cp, const WordPAP *pap, WordCHP *chp) {
  wordDocInfo *info = b->info;
  initCHP(chp);
  const WordStyle *style = MSWord_paraStyle(info, pap->istd);
  if (style != nullptr) *chp = style->chp;
  chp->istdPara = pap->istd;
  uint32_t fc = 0;
  int is16 = 0;
  if (cpToFc(cp, &fc, &is16, info) != 0) return;
  const uint8_t *chpx = nullptr;
  uint32_t available = 0;
  if (MSWord_Bte_find(&b->chpx, fc, 0, info->fib.wIdent == Word_Ident8, &chpx, &available) == 0 && chpx != nullptr)
    dropOom(MSWord_Sprm_applyUpxListN(nullptr, nullptr, chp, nullptr, nullptr, WordUpx_Chpx, chpx, available, info));
}

// The cp where the run holding cp ends (the CHPX run's end, the piece's
// end or limit, whichever comes first), always beyond cp.
int32_t runEnd(Builder *b, int32_t cp, int32_t limit) {
  wordDocInfo *info = b->info;
  int32_t end = limit;
  int32_t pieceStart = 0, pieceEnd = 0;
  int is16 = 0;
  if (getPieceBoundsCp(cp, &pieceStart, &pieceEnd, &is16, info) == 0 && pieceEnd > cp && pieceEnd < end) end = pieceEnd;
  uint32_t fc = 0;
  if (cpToFc(cp, &fc, &is16, info) != 0) return end;
  for (uint32_t i = 0; i < b->chpx.count; i++) {
    if (!(b->chpx.fc[i] <= fc && fc < b->chpx.fc[i + 1])) continue;
    const uint8_t *page = b->chpx.pages + (size_t)i * MSWord_PageSize;
    uint32_t crun = page[MSWord_PageSize - 1];
    if (crun == 0 || 5 * crun + 4 > MSWord_PageSize - 1) break;
    for (uint32_t r = 0; r < crun; r++) {
      uint32_t runEndFc = readUint32NoInc(page + 4 * (r + 1));
      if (fc < runEndFc) {
        uint64_t step = (uint64_t)(runEndFc - fc) / (is16 ? 2 : 1);
        if (step > 0 && (int64_t)cp + (int64_t)step < end) end = cp + (int32_t)step;
        break;
      }
    }
    break;
  }
  return end > cp ? end : cp + 1;
}

// Text in the Symbol or Wingdings font (its characters in 0xF000-0xF0FF
// or as bytes) to the Unicode characters they show; a special symbol
// character (fSpec with ftcSym) shows its xchSym when the font exists.
int mapSymbols(wordDocInfo *info, const WordCHP *chp, uint16_t *text, int32_t count) {
  int32_t font = chp->ftcAscii;
  if (chp->fSpec && chp->ftcSym >= 0 && MSWord_font(info, chp->ftcSym) != nullptr) {
    font = chp->ftcSym;
    for (int32_t i = 0; i < count; i++)
      if (text[i] == 0x28 && chp->xchSym != 0) text[i] = chp->xchSym;
  }
  Uconv_Filter filter = nullptr;
  if (font >= 0 && font == info->symbolFont) filter = Uconv_filterSymbolToUnicode;
  else if (font >= 0 && font == info->wingdingsFont) filter = Uconv_filterWingdingsToUnicode;
  if (filter == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    uint16_t c = text[i];
    if (c > 0xFF && (c < 0xF000 || c > 0xF0FF)) continue;
    uint8_t byte = (uint8_t)c;
    uint16_t out[2] = {c, 0};
    size_t consumed = 0, produced = 0;
    Uconv_FilterState state = {0, 0};
    int err = filter(&byte, 1, out, sizeof out, &consumed, &produced, &state, info->context);
    if (err == 1) return err;
    if (err == 0 && produced == 2) text[i] = out[0];
  }
  return 0;
}

int addRun(Builder *b, Edr_Obj paragraph, uint16_t *text, int32_t count, const WordCHP *chp) {
  int err = mapSymbols(b->info, chp, text, count);
  if (err != 0) return err;
  int32_t id = 0;
  err = styleOf(b, chp, nullptr, &id);
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(b->doc, paragraph, Edr_InsertPosition_LastChild, 0, &group);
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, group, Type_TextGroup);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, group, id);
  if (err == 0 && count > 0) err = Edr_Primitive_text(b->doc, group, Edr_InsertPosition_LastChild, nullptr, text, count);
  if (group != nullptr) Edr_Obj_releaseHandle(b->doc, group);
  return err;
}

// Characters shown as they stand: controls become nothing, tabs and line
// breaks stay, field marks are dropped, special characters (pictures,
// footnote marks) add nothing.
int32_t cleanText(const uint16_t *in, int32_t count, uint16_t *out, int *fieldCode) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; i++) {
    uint16_t c = in[i];
    if (c == 0x13) {
      (*fieldCode)++;
      continue;
    }
    if (c == 0x14) {
      if (*fieldCode > 0) (*fieldCode)--;
      continue;
    }
    if (c == 0x15) {
      if (*fieldCode > 0) (*fieldCode)--;
      continue;
    }
    if (*fieldCode > 0) continue;
    if (c == 0x0B) c = 0x0A;
    else if (c == 0x1E) c = '-';
    else if (c == 0x1F) continue;
    else if (c == 0xA0) c = ' ';
    else if (c < 0x20 && c != 0x09 && c != 0x0A) continue;
    out[n++] = c;
  }
  return n;
}

int addParagraph(Builder *b, Edr_Obj section, const uint16_t *text, int32_t start, int32_t end, uint16_t *scratch,
                 int *fieldCode) {
  WordPAP pap;
  paragraphProperties(b, end - 1, &pap);
  WordCHP markChp;
  characterProperties(b, end - 1, &pap, &markChp);
  int32_t id = 0;
  int err = styleOf(b, &markChp, &pap, &id);
  Edr_Obj paragraph = nullptr;
  if (err == 0) err = Edr_Primitive_group(b->doc, section, Edr_InsertPosition_LastChild, 0, &paragraph);
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, paragraph, Type_Paragraph);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, paragraph, id);
  int32_t cp = start;
  int any = 0;
  while (err == 0 && cp < end - 1) {
    int32_t stop = runEnd(b, cp, end - 1);
    WordCHP chp;
    characterProperties(b, cp, &pap, &chp);
    int32_t n = cleanText(text + cp, stop - cp, scratch, fieldCode);
    if (n > 0) {
      err = addRun(b, paragraph, scratch, n, &chp);
      any = 1;
    }
    cp = stop;
  }
  // An empty paragraph keeps its height through a run with the mark's size.
  uint16_t none[1] = {0};
  if (err == 0 && !any) err = addRun(b, paragraph, none, 0, &markChp);
  if (paragraph != nullptr) Edr_Obj_releaseHandle(b->doc, paragraph);
  return err;
}

// The default rules of a Word document and the style-name counter.
int createSheet(Builder *b) {
  b->dictionary = Ustrdict_create(GroupNames);
  if (b->dictionary == nullptr) return 1;
  int err = Edr_setStringDictionary(b->doc, b->dictionary);
  if (err != 0) {
    Ustrdict_destroy(b->dictionary);
    b->dictionary = nullptr;
    return err;
  }
  err = Edr_Obj_setGroupType(b->doc, b->root, Type_Document);
  if (err == 0) err = Edr_StyleSheet_create(b->ctx, 2, &b->sheet);
  struct {
    int32_t type;
    int block;
  } defaults[] = {{Type_Document, 1}, {Type_Section, 1}, {Type_Paragraph, 1}, {Type_TextGroup, 0}};
  for (auto &d : defaults) {
    if (err != 0) break;
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    if (err == 0 && d.block) err = addType(rule, Edr_StyleP_Display, Edr_StyleV_Block);
    if (err == 0 && (d.type == Type_Paragraph || d.type == Type_TextGroup)) {
      err = addLength(rule, Edr_StyleP_FontSize, halfPoints(20));
      const WordFont *font = MSWord_font(b->info, b->info->stshi.ftcAsci);
      if (err == 0 && font != nullptr && font->name != nullptr) err = addFontName(rule, font->name);
    }
    if (err == 0 && d.type == Type_Paragraph) {
      int32_t tab = b->info->dop.dxaTab != 0 ? twipsToInches(b->info->dop.dxaTab) : 32768;
      err = addLength(rule, Edr_StyleP_KeldaTabstopWidth, tab);
      if (err == 0) err = addType(rule, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap);
    }
    if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, d.type);
    if (err == 0) err = Edr_StyleSheet_addRule(b->sheet, &rule);
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0) {
    Edr_StyleSheet_createReference(b->sheet);
    err = Edr_addStyleSheet(b->doc, b->sheet);
    if (err != 0) Edr_StyleSheet_destroy(b->sheet);
  }
  b->nextStyle = FirstStyleName;
  return err;
}

// The main text, section by section, paragraph by paragraph.
int buildMainText(Builder *b) {
  wordDocInfo *info = b->info;
  int32_t total = info->storyStart[WordStory_Footnotes];
  if (total <= 0) return 0;
  if (total > MaxText) return Word_Err_Load;
  uint16_t *text = (uint16_t *)Pal_Mem_calloc((size_t)total + 1, sizeof(uint16_t));
  uint16_t *scratch = (uint16_t *)Pal_Mem_malloc(((size_t)total + 1) * sizeof(uint16_t));
  int err = text == nullptr || scratch == nullptr ? 1 : 0;
  int kept = 0;
  int32_t read = total;
  if (err == 0) {
    err = readText(info, 0, total, text);
    if (err != 0 && err != 1) {
      // Keep the text up to the first position that cannot be read.
      MSWord_suppressError(err, &kept);
      err = 0;
      read = 0;
      for (int32_t cp = 0; cp < total;) {
        int32_t s = 0, e = 0;
        int is16 = 0;
        if (getPieceBoundsCp(cp, &s, &e, &is16, info) != 0 || e <= cp) break;
        int32_t stop = e < total ? e : total;
        if (readText(info, cp, stop, text + cp) != 0) break;
        read = cp = stop;
      }
    }
  }
  int fieldCode = 0;
  int32_t previous = 0;
  int32_t sectionCount = info->sectionCount > 0 ? info->sectionCount : 1;
  for (int32_t s = 0; s < sectionCount && err == 0; s++) {
    int32_t start = info->sectionCount > 0 ? info->sections[s].start : 0;
    int32_t end = info->sectionCount > 0 ? info->sections[s].end : read;
    if (s + 1 == sectionCount) end = read; // the last section takes what is left
    if (end > read) end = read;
    if (start < previous || start > end) start = previous;
    if (start >= end) continue;
    Edr_Obj section = nullptr;
    err = Edr_Primitive_group(b->doc, b->root, Edr_InsertPosition_LastChild, 0, &section);
    if (err == 0) err = Edr_Obj_setGroupType(b->doc, section, Type_Section);
    int32_t p = start;
    for (int32_t cp = start; cp < end && err == 0; cp++) {
      uint16_t c = text[cp];
      if (c == 0x0D || c == 0x07 || c == 0x0C || cp + 1 == end) {
        err = addParagraph(b, section, text, p, cp + 1, scratch, &fieldCode);
        p = cp + 1;
        if (err == 51) break;
        if (err != 1 && err != 0) err = MSWord_suppressError(err, &kept);
      }
    }
    if (section != nullptr) Edr_Obj_releaseHandle(b->doc, section);
    previous = end;
  }
  Pal_Mem_free(text);
  Pal_Mem_free(scratch);
  if (err == 0 && kept != 0) err = Word_Err_Load;
  return err;
}

const uint16_t MimeType[] = {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'm', 's',
                             'w', 'o', 'r', 'd', 0};

int evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  if (score != nullptr) *score = mime != nullptr && ustrcasecmp(mime, MimeType) == 0 ? 100 : 0;
  return 0;
}

int evaluateContent(Kelda_Context *ctx, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  if (score == nullptr || file == nullptr) return Error_BadArgument;
  *score = 0;
  wordDocInfo *info = wordDocInfo_create(ctx);
  if (info == nullptr) return 1;
  int err = Ole_docFile_openByFileHandle(file, &info->docFile);
  if (err == 0) {
    int opened = openDocumentStreamsAndFIB(info);
    if (opened == 1) err = 1;
    if (opened == 0) {
      *score = 100;
      if (fileType != nullptr) *fileType = 6;
    }
  } else if (err == Ole_Err_EmptyFile) {
    *score = 80;
    if (fileType != nullptr) *fileType = 6;
  }
  if (info->docFile != nullptr) Ole_docFile_close(&info->docFile);
  wordDocInfo_destroy(info);
  if (err == 1) return 1;
  return File_setPos(file, 0);
}

void finalise(Kelda_Context *, DocumentAgent *) {}

} // namespace

int MSWord_initialise(Kelda_Context *, DocumentAgent *agent) {
  if (agent == nullptr) return Error_BadArgument;
  agent->evaluateMimeType = evaluateMimeType;
  agent->evaluateContent = evaluateContent;
  agent->translate = Msword_translateDocument;
  agent->onDemandCleanup = nullptr;
  agent->finalise = finalise;
  agent->data = nullptr;
  agent->enabled = 1;
  return 0;
}

int Msword_translateDocument(Kelda_Context *ctx, DocumentAgent *, void *, File *file, void *docWord,
                             void *rootGroup) {
  Edr *doc = (Edr *)docWord;
  wordDocInfo *info = wordDocInfo_create(ctx);
  if (info == nullptr) {
    dropOom(File_close(file));
    return 1;
  }
  int err = Ole_docFile_openByFileHandle(file, &info->docFile);
  int empty = err == Ole_Err_EmptyFile;
  if (empty) err = 0;
  if (err == 0 && !empty) {
    err = openDocumentStreamsAndFIB(info);
    if (err == 0 && (info->fib.flags & WordFib_fEncrypted)) err = Word_Err_Encrypted;
    if (err == 0) err = buildDOP(info);
    if (err == 0) err = readPlcfhdd(info);
    if (err == 0) err = buildSectionProperties(info);
    if (err == 0) err = buildPieceTable(info);
    if (err == 0) err = buildFontTable(info);
    if (err == 0) err = buildFieldPlcfs(info);
    if (err == 0) err = buildStyles(info);
  }
  Builder b = {};
  b.ctx = ctx;
  b.doc = doc;
  b.root = (Edr_Obj)rootGroup;
  b.info = info;
  if (err == 0 && !empty) err = MSWord_Bte_load(info, WordFib_PlcfBteChpx, &b.chpx);
  if (err == 0 && !empty) err = MSWord_Bte_load(info, WordFib_PlcfBtePapx, &b.papx);
  if (err == 0) err = Edr_setDocType(doc, 301);
  if (err == 0) err = Edr_Class_set(doc, 1 | 2 | 16);
  if (err == 0) err = createSheet(&b);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (err == 0 && !empty) err = buildMainText(&b);
  if ((err == 0 || err == Word_Err_Load) && !empty) {
    for (int32_t i = 0; i < info->fontCount; i++) {
      const uint16_t *name = info->fonts[i].name;
      if (name != nullptr && name[0] != 0) {
        int declared = Edr_declareFont(doc, name, nullptr);
        if (declared == 1) {
          err = 1;
          break;
        }
      }
    }
  }
  MSWord_Bte_release(&b.chpx);
  MSWord_Bte_release(&b.papx);
  if (b.sheet != nullptr) Edr_StyleSheet_destroy(b.sheet);
  if (info->docFile != nullptr) Ole_docFile_close(&info->docFile);
  wordDocInfo_destroy(info);
  dropOom(File_close(file));
  return err;
}
