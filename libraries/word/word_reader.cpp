// The .doc agent, the bin tables and the driver that builds the document.
#include "libraries/word/word_reader.h"

#include <stdio.h>
#include <string.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_services.h"
#include "libraries/files/file.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/files/url.h"
#include "libraries/word/word_edit_context.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/word/word_drawing.h"
#include "libraries/word/word_list_edit.h"
#include "libraries/word/word_lists.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_sprm.h"
#include "libraries/word/word_support.h"
#include "libraries/word/word_table.h"

namespace {

// Group names; their dictionary numbers (1-25) are the group types.
const char GroupNames[] = "anchorGroup\0anchorGroupEnd\0columnBreak\0columnSection\0document\0drawingCanvas\0"
                          "drawingChart\0drawingDiagram\0drawingPicture\0fieldBegin\0fieldEnd\0hyperlink\0"
                          "inlinePictureAdaptor\0pageBreak\0pageNumber\0paragraph\0paragraphFrame\0picture\0"
                          "section\0table\0tableCell\0tableRow\0tableRowGroup\0textBox\0textGroup\0";

enum {
  Type_Anchor = 1, Type_ColumnBreak = 3, Type_ColumnSection = 4, Type_Document = 5, Type_PageBreak = 14, Type_PageNumber = 15,
  Type_Paragraph = 16, Type_Section = 19, Type_TextGroup = 25, FirstStyleName = 26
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
  uint32_t listed = (where.lcb - 4) / entry;
  uint32_t streamPages = Ole_stream_size(info->wordStream) / MSWord_PageSize;
  if (listed > streamPages) listed = streamPages;
  // A Word 6 table may list fewer pages than its FIB counts: the others
  // follow the last one listed on disk.
  uint32_t n = listed;
  if (info->fib.wIdent == Word_Ident6) {
    uint32_t counted = pair == WordFib_PlcfBteChpx ? info->fib.cpnBteChp : info->fib.cpnBtePap;
    if (counted > n && listed > 0) n = counted < streamPages ? counted : streamPages;
  }
  bte->fc = (uint32_t *)Pal_Mem_calloc((size_t)n + 1, sizeof(uint32_t));
  bte->pages = n != 0 ? (uint8_t *)Pal_Mem_calloc(n, MSWord_PageSize) : nullptr;
  if (bte->fc == nullptr || (n != 0 && bte->pages == nullptr)) {
    Pal_Mem_free(table);
    MSWord_Bte_release(bte);
    return 1;
  }
  bte->count = n;
  for (uint32_t i = 0; i <= listed; i++) bte->fc[i] = readUint32NoInc(table + 4 * (size_t)i);
  const uint8_t *pns = table + 4 * ((size_t)(where.lcb - 4) / entry + 1);
  uint64_t pn = 0;
  for (uint32_t i = 0; i < n && err == 0; i++) {
    pn = i < listed ? (entry == 8 ? readUint32NoInc(pns + 4 * (size_t)i) : readUint16NoInc(pns + 2 * (size_t)i)) : pn + 1;
    uint8_t *page = bte->pages + (size_t)i * MSWord_PageSize;
    if (pn >= streamPages) continue; // a page beyond the stream holds no runs
    uint32_t got = 0;
    err = Ole_stream_readBlockFrom(info->wordStream, (uint32_t)(pn * MSWord_PageSize), MSWord_PageSize, &got, page);
    if (err == 0 && got != MSWord_PageSize) memset(page, 0, MSWord_PageSize);
    if (err != 0 || i < listed) continue;
    // A page found on disk: its first FC starts it, its last FC ends the table.
    uint32_t crun = page[MSWord_PageSize - 1];
    bte->fc[i] = readUint32NoInc(page);
    bte->fc[i + 1] = 4 * crun + 4 <= MSWord_PageSize - 1 ? readUint32NoInc(page + 4 * (size_t)crun) : bte->fc[i];
  }
  Pal_Mem_free(table);
  bte->ascending = 1;
  for (uint32_t i = 0; i < n; i++) bte->ascending &= bte->fc[i] < bte->fc[i + 1];
  if (err != 0) MSWord_Bte_release(bte);
  return err;
}

void MSWord_Bte_release(MSWord_Bte *bte) {
  if (bte == nullptr) return;
  Pal_Mem_free(bte->fc);
  Pal_Mem_free(bte->pages);
  memset(bte, 0, sizeof *bte);
}

namespace {

int pageHolds(const MSWord_Bte *bte, uint32_t i, uint32_t fc) {
  return bte->fc[i] <= fc && (fc < bte->fc[i + 1] || (i + 1 == bte->count && fc <= bte->fc[i + 1]));
}

} // namespace

uint32_t MSWord_Bte_page(MSWord_Bte *bte, uint32_t fc) {
  uint32_t n = bte->count;
  if (!bte->ascending) {
    // Offsets out of order: the first page that holds it, as listed.
    uint32_t i = 0;
    while (i < n && !pageHolds(bte, i, fc)) i++;
    return i;
  }
  // Rising offsets: at most one page holds it; the text goes forward, so
  // it is mostly the page found last or the next.
  uint32_t last = bte->last;
  if (last < n && pageHolds(bte, last, fc)) return last;
  if (last + 1 < n && pageHolds(bte, last + 1, fc)) return bte->last = last + 1;
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (bte->fc[mid + 1] <= fc && mid + 1 < n) lo = mid + 1;
    else hi = mid;
  }
  if (lo < n && pageHolds(bte, lo, fc)) return bte->last = lo;
  return n;
}

int MSWord_Bte_find(MSWord_Bte *bte, uint32_t fc, int paragraphs, int word97, const uint8_t **bytes,
                    uint32_t *available) {
  *bytes = nullptr;
  *available = 0;
  uint32_t i = MSWord_Bte_page(bte, fc);
  if (i == bte->count) return Word_Err_NotFound;
  const uint8_t *page = bte->pages + (size_t)i * MSWord_PageSize;
  uint32_t crun = page[MSWord_PageSize - 1];
  uint32_t bx = paragraphs ? (word97 ? 13 : 7) : 1;
  // The run count's offsets and entries must fit in the page.
  if (crun == 0 || 4 * (crun + 1) + bx * crun > MSWord_PageSize - 1) return Word_Err_NotFound;
  uint32_t run = crun;
  for (uint32_t r = 0; r < crun; r++) {
    uint32_t start = readUint32NoInc(page + 4 * r), end = readUint32NoInc(page + 4 * (r + 1));
    // The last FC of the page belongs to its last character run; a
    // paragraph run ends before it.
    if ((fc >= start || r == 0) && (fc < end || (!paragraphs && r + 1 == crun && fc <= end))) {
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
// start units); 8-bit pieces decoded by codepage. With redecode set, only
// the 8-bit pieces are read again, and a window the code page cannot decode
// one unit per byte keeps what out holds; otherwise such a window falls
// back to Latin-1.
int readText(wordDocInfo *info, int32_t start, int32_t end, uint16_t *out, int codepage, int redecode) {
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
    if (redecode && is16) {
      cp += chunk;
      continue;
    }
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
      err = convertUint8ToUnicodeCodepage(&text, codepage, &decoded, &decoder);
      if (redecode && err != 1) err = 0; // what cannot be decoded stays as read
      if (err == 0 && decoded != nullptr) {
        int32_t n = 0;
        while (n < chunk && (decoded[n] != 0 || (redecode && buffer[n] == 0))) n++;
        // Multi-byte code pages give fewer units: fall back to Latin-1.
        if (n == chunk)
          memcpy(out + (cp - start), decoded, (size_t)chunk * 2);
        else if (!redecode)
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

} // namespace

// An open field of the text being read.
struct MSWord_OpenField {
  int inResult;
  int carried; // 1 once a run, picture or page number carries the field
  int objectLast; // 1 while an object is the last thing of the result: no run carries the field after it
  int kind; // MSWord_Field_*
  int32_t type; // the field table's type of the field (255 when it has none)
  uint16_t code[256];
  int32_t codeLength;
  uint16_t *target; // a hyperlink's target (owned), or null
};

enum { MSWord_MaxFields = 20 };

// The document being built: what every section, paragraph and run of one
// load shares.
struct MSWord_Edr_Document {
  Kelda_Context *ctx;
  Edr *doc;
  Edr_Obj root;
  wordDocInfo *info;
  Edr_StyleSheet *sheet;
  MSWord_Styling styling;
  MSWord_Bte chpx, papx;
  Ustrdict *dictionary;
  int story;                 // WordStory_*
  int32_t section;           // the index of the section being built
  int kept;                  // the first error kept while reading on
  int32_t nextKey;           // the next master-page key
  int32_t lastKeys[6];       // per header kind, the key used last
  int32_t headersFrom;       // the first section whose headers no built section has seen
  MSWord_OpenField fields[MSWord_MaxFields];
  int fieldDepth;
  int fieldBegin;            // the shallowest depth opened since the last run styled, 0 none
  uint16_t pageText[64];     // the result of a PAGE field
  int32_t pageLength;
  int nfcPgn;                // the section's page-number format
  MSWord_DocumentBuilder drawing; // what drawings and text boxes build through
};

// A group whose paragraphs are being built (a section, a master page, a
// text box) with its table state and, while paragraphs are added, a window
// on the story's text: the paragraph being built and what follows it, read
// through the piece table as the paragraphs advance, so that a long story
// is never held whole.
struct MSWord_Edr_Section {
  MSWord_Edr_Document *b;
  Edr_Obj group;             // claimed
  WordSEP sep;
  MSWord_TableState table;
  uint16_t *text;            // indexed by cp, valid for [textStart, textEnd)
  int32_t textStart, textEnd;
  int32_t readable;          // the end of the text asked for, or the first cp that could not be read
  uint16_t *window;          // the window's block: text + textStart
  int32_t capacity;          // characters the window and the scratch hold
  uint16_t *scratch;         // the pending characters of a run
  MSWord_ParagraphPrivData *lastRecord; // the record of the last paragraph made, not owned; null for none
};

// A master page: its key, and its header or footer group.
struct MSWord_Edr_MasterPage {
  MSWord_Edr_Document *b;
  int32_t key;
};

// One paragraph being built: [start, end), end - 1 being its mark.
struct MSWord_Edr_Paragraph {
  MSWord_Edr_Document *b;
  MSWord_Edr_Section *section;
  Edr_Obj group;             // null for a row end
  Edr_Obj container;         // where runs go: the group or its innermost open bookmark
  Edr_Obj marks[MSWord_MaxFields]; // the open bookmark groups (claimed), outermost first
  int32_t markIndex[MSWord_MaxFields];
  int markDepth;
  WordPAP pap;
  WordTAP tap;
  WordCHP markChp;
  int32_t start, end;
  int cellEnd;               // the mark is a cell mark
  uint16_t *pending;
  int32_t pendingCount;
  int any;
  MSWord_DrawnObject drawn; // the floating drawn object of the last 0x08
};

// One run group of a paragraph, made when the first thing goes into it.
struct MSWord_Edr_TextGroup {
  MSWord_Edr_Document *b;
  Edr_Obj parent;
  const WordCHP *chp;
  int fields;                // the run carries the open fields
  Edr_Obj group;             // claimed, null until made
};

namespace {

using Builder = MSWord_Edr_Document;
using OpenField = MSWord_OpenField;
using Paragraph = MSWord_Edr_Paragraph;
enum { MaxFields = MSWord_MaxFields };

int addFontName(Edr_StyleRule *rule, const uint16_t *name, int32_t property = Edr_StyleP_FontFamily) {
  size_t n = ustrlen(name);
  if (n == 0) return 0;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
  if (copy == nullptr) return 1;
  memcpy(copy, name, (n + 1) * 2);
  Edr_Style_Property p = {};
  Edr_Style_setPropertyString(&p, property, copy, (int32_t)n);
  int err = Edr_StyleRule_addProperty(rule, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

// The underline kind of a character's underline code.
uint16_t underlineType(int kul) {
  switch (kul) {
  case 2: return Edr_StyleV_ByWord;
  case 3: return Edr_StyleV_Double;
  case 4: case 8: return Edr_StyleV_Dotted;
  case 5: case 6: return Edr_StyleV_Thick;
  case 7: return Edr_StyleV_Dashed;
  case 9: return Edr_StyleV_DotDash;
  case 10: return Edr_StyleV_DotDotDash;
  case 11: return Edr_StyleV_Wave;
  case 20: return Edr_StyleV_DottedThick;
  case 23: return Edr_StyleV_DashedThick;
  case 25: return Edr_StyleV_DotDashThick;
  case 26: return Edr_StyleV_DotDotDashThick;
  case 27: return Edr_StyleV_WaveThick;
  case 39: return Edr_StyleV_DashedLong;
  case 43: return Edr_StyleV_WaveDouble;
  case 55: return Edr_StyleV_DashedLongThick;
  default: return Edr_StyleV_Underline;
  }
}

uint16_t pageNumberStyle(int nfc) {
  switch (nfc) {
  case 1: return Edr_StyleV_UpperRoman;
  case 2: return Edr_StyleV_LowerRoman;
  case 3: return Edr_StyleV_UpperAlpha;
  case 4: return Edr_StyleV_LowerAlpha;
  default: return Edr_StyleV_Decimal;
  }
}

} // namespace

// The run's character properties as a style rule.
int MSWord_Edr_TextGroup_createStyleRule(const WordCHP *chp, Edr_StyleRule *rule, wordDocInfo *info) {
  int err = 0;
  if (chp->fBold) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_FontWeight, Edr_StyleV_Bold);
  if (err == 0 && chp->fItalic) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_FontStyle, Edr_StyleV_Italic);
  if (err == 0 && chp->fSmallCaps) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_FontVariant, Edr_StyleV_SmallCaps);
  if (err == 0 && chp->fCaps) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_TextTransform, Edr_StyleV_Uppercase);
  if (err == 0 && chp->fVanish) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_Display, 0);
  if (err == 0 && (chp->fStrike || chp->fDStrike))
    err = MSWord_Rule_addKeyword(rule, Edr_StyleP_TextDecoration,
                                 chp->fDStrike ? Edr_StyleV_DoubleLineThrough : Edr_StyleV_LineThrough);
  // The underline has a property of its own, so it stays beside a strike.
  if (err == 0 && chp->kul != 0) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaUnderlineType, underlineType(chp->kul));
  if (err == 0 && chp->ftcAscii != info->stshi.ftcAsci) {
    const WordFont *font = MSWord_font(info, chp->ftcAscii);
    if (font != nullptr && font->name != nullptr) err = addFontName(rule, font->name);
  }
  // The far-east font, for the writer, where it is not the default.
  if (err == 0 && chp->ftcFE != info->stshi.ftcFE) {
    const WordFont *font = MSWord_font(info, chp->ftcFE);
    if (font != nullptr && font->name != nullptr) err = addFontName(rule, font->name, Edr_StyleP_KeldaWordFEFontFamily);
  }
  if (err == 0 && chp->hps != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_FontSize, halfPoints(chp->hps));
  if (err == 0 && chp->iss == 1) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_VerticalAlign, Edr_StyleV_Super);
  if (err == 0 && chp->iss == 2) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_VerticalAlign, Edr_StyleV_Sub);
  if (err == 0 && chp->ico == 255) {
    uint32_t colour = (uint32_t)chp->cv[0] | chp->cv[1] << 8 | chp->cv[2] << 16 | 0xFFu << 24;
    err = MSWord_Rule_addColour(rule, Edr_StyleP_Color, colour);
  } else if (err == 0 && chp->ico >= 1 && chp->ico <= 16) {
    err = MSWord_Rule_addColour(rule, Edr_StyleP_Color, MSWord_Edr_Support_getColor(chp->ico));
  }
  if (err == 0 && chp->fHighlight && chp->icoHighlight != 0)
    err = MSWord_Rule_addColour(rule, Edr_StyleP_BackgroundColor, MSWord_Edr_Support_getColor(chp->icoHighlight));
  if (err == 0 && (chp->shadingFlags & 3)) {
    uint32_t colour = MSWord_Edr_Support_getTextShadingColor((chp->shadingFlags & 1) ? &chp->shd80 : nullptr,
                                                             (chp->shadingFlags & 2) ? &chp->shd : nullptr, 1);
    if ((colour >> 24) != 0 && (colour & 0xFFFFFF) != 0xFFFFFF)
      err = MSWord_Rule_addColour(rule, Edr_StyleP_BackgroundShadingColor, colour);
  }
  return err;
}

// The paragraph's properties (and its mark's font size) as a style rule.
// Indents are signed twips.
int MSWord_Edr_Paragraph_createStyleRule(const WordPAP *pap, const WordCHP *chp, Edr_StyleRule *rule) {
  int err = 0;
  if (pap->dyaBefore != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginTop, twipsToInches((uint16_t)pap->dyaBefore));
  if (err == 0 && pap->dyaAfter != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginBottom, twipsToInches((uint16_t)pap->dyaAfter));
  if (err == 0 && pap->dxaRight != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginRight, twipsToInches((int16_t)pap->dxaRight));
  if (err == 0 && pap->dxaLeft != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginLeft, twipsToInches((int16_t)pap->dxaLeft));
  if (err == 0 && pap->dxaLeft1 != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_TextIndent, twipsToInches((int16_t)pap->dxaLeft1));
  static const uint16_t aligns[4] = {Edr_StyleV_Left, Edr_StyleV_Center, Edr_StyleV_Right, Edr_StyleV_Justify};
  if (err == 0 && pap->jc < 4) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_TextAlign, aligns[pap->jc]);
  if (err == 0 && chp->hps != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_FontSize, halfPoints(chp->hps));
  const WordBRC *sides[4] = {&pap->brcTop, &pap->brcLeft, &pap->brcBottom, &pap->brcRight};
  for (int side = 0; side < 4 && err == 0; side++) err = MSWord_Edr_Support_addBorder(sides[side], side, rule);
  // Tab stops: alignment (left, centre, right, decimal, bar, and a list's
  // number stop, 6 in the file and 5 in the model) and leader codes as the
  // document model numbers them.
  int32_t tabs = pap->itbdMac < WordTab_Max ? (int32_t)pap->itbdMac : (int32_t)WordTab_Max;
  if (err == 0 && tabs > 0) {
    Edr_Style_Tabstops *list = nullptr;
    err = Edr_Style_Tabstops_create(&list, tabs);
    for (int32_t i = 0; err == 0 && i < tabs; i++) {
      Edr_Style_Tabstop stop = {};
      stop.position = twipsToInches(pap->rgdxaTab[i]);
      int align = pap->rgtbd[i][0] <= 4 ? pap->rgtbd[i][0] : pap->rgtbd[i][0] == 6 ? 5 : 0;
      int leader = pap->rgtbd[i][1] <= 4 ? pap->rgtbd[i][1] : 0;
      stop.flags = (uint8_t)(align | leader << Edr_Style_Tab_LeaderShift);
      Edr_Style_Tabstops_fill(list, i, &stop);
    }
    if (err == 0) {
      Edr_Style_Property p;
      Edr_Style_setPropertyTabstops(&p, list);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    } else {
      Edr_Style_Tabstops_destroy(list);
    }
  }
  return err;
}

// The section's page, margins, borders, columns, header keys, page-number
// format and line grid as a style rule; keys are the six master-page
// numbers in the order even header, even footer, odd header, odd footer,
// first header, first footer (0: none).
int MSWord_Edr_Section_createStyleRule(const WordSEP *sep, const int32_t *keys, Edr_StyleRule *rule) {
  int err = 0;
  if (sep->xaPage != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_Width, twipsToInches((uint16_t)sep->xaPage));
  if (err == 0 && sep->yaPage != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_Height, twipsToInches((uint16_t)sep->yaPage));
  if (err == 0 && sep->dxaLeft != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginLeft, twipsToInches((uint16_t)sep->dxaLeft));
  if (err == 0 && sep->dxaRight != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginRight, twipsToInches((uint16_t)sep->dxaRight));
  if (err == 0 && sep->dyaTop != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginTop, twipsToInches((int32_t)sep->dyaTop));
  if (err == 0 && sep->dyaBottom != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_MarginBottom, twipsToInches((int32_t)sep->dyaBottom));
  const WordBRC *sides[4] = {&sep->brcTop, &sep->brcLeft, &sep->brcBottom, &sep->brcRight};
  for (int side = 0; side < 4 && err == 0; side++)
    if (sides[side]->brcType != 0) err = MSWord_Edr_Support_addBorder(sides[side], side, rule);
  if (err == 0 && sep->ccolM1 != 0) {
    int32_t columns = (sep->ccolM1 > 44 ? 44 : sep->ccolM1) + 1;
    Edr_Style_Columns *cols = nullptr;
    int32_t flags = (sep->lBetween ? 2 : 0) | (sep->fEvenlySpaced ? 1 : 0);
    int64_t width = ((int64_t)sep->xaPage - sep->dxaRight - sep->dxaLeft - (int64_t)(columns - 1) * sep->dxaColumns) / columns;
    err = Edr_Style_Columns_create(&cols, columns, flags, 0);
    for (int32_t c = 0; c < columns && err == 0; c++) {
      int64_t w = width, space = c + 1 < columns ? sep->dxaColumns : 0;
      if (!sep->fEvenlySpaced) {
        w = sep->rgdxaColumnWidthSpacing[2 * c];
        space = c + 1 < columns ? sep->rgdxaColumnWidthSpacing[2 * c + 1] : 0;
      }
      if (w < 0) w = 0;
      Edr_Style_Column column = {twipsToInches(w), twipsToInches(space)};
      Edr_Style_Columns_fill(cols, c, &column);
    }
    if (err == 0) {
      Edr_Style_Property p = {};
      Edr_Style_setPropertyColumns(&p, cols);
      err = Edr_StyleRule_addProperty(rule, &p);
      Edr_Style_destroyProperty(&p);
    } else {
      Edr_Style_Columns_destroy(cols);
    }
  }
  static const int32_t keyProperties[6] = {Edr_StyleP_KeldaHeaderEven, Edr_StyleP_KeldaFooterEven,
                                           Edr_StyleP_KeldaHeaderOdd,  Edr_StyleP_KeldaFooterOdd,
                                           Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst};
  for (int k = 0; k < 6 && err == 0 && keys != nullptr; k++)
    if (keys[k] != 0) err = MSWord_Rule_addNumber(rule, keyProperties[k], keys[k]);
  if (err == 0 && sep->nfcPgn != 0) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaInsertPageNumber, pageNumberStyle(sep->nfcPgn));
  if (err == 0 && sep->clm != 0 && sep->dyaLinePitch != 0)
    err = MSWord_Rule_addLength(rule, Edr_StyleP_KeldaLineGridHeight, twipsToInches((int32_t)sep->dyaLinePitch));
  return err;
}

namespace {

// The open fields as properties of a run's rule: per level from the
// outermost, its code and type; and the depth from which fields begin at
// this run, when some began since the last run.
int addFieldStyle(Builder *b, Edr_StyleRule *rule) {
  int err = 0;
  for (int i = 0; i < b->fieldDepth && err == 0; i++) {
    OpenField *f = &b->fields[i];
    f->carried = 1;
    uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)f->codeLength + 1) * 2);
    if (copy == nullptr) return 1;
    memcpy(copy, f->code, (size_t)f->codeLength * 2);
    copy[f->codeLength] = 0;
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyString(&p, Edr_StyleP_KeldaWordFieldCode, copy, f->codeLength);
    err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
    if (err == 0) err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaWordFieldType, f->type);
    if (err == 0) f->objectLast = 0;
  }
  if (err == 0 && b->fieldBegin != 0 && b->fieldDepth != 0) {
    err = MSWord_Rule_addNumber(rule, Edr_StyleP_KeldaWordFieldBegin, b->fieldBegin);
    if (err == 0) b->fieldBegin = 0;
  }
  return err;
}

// The style name of a paragraph's rule (pap given) or a run's; a run in a
// field result (fields set) carries the open fields.
int styleOf(Builder *b, const WordCHP *chp, const WordPAP *pap, int32_t *id, int fields = 0, uint16_t pageNumber = 0,
            int32_t tabOffset = 0) {
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  if (err == 0) {
    err = pap != nullptr ? MSWord_Edr_Paragraph_createStyleRule(pap, chp, rule)
                         : MSWord_Edr_TextGroup_createStyleRule(chp, rule, b->info);
  }
  // A paragraph's tab stops count from the page's text edge.
  if (err == 0 && tabOffset != 0) err = MSWord_Rule_addLength(rule, Edr_StyleP_KeldaTabstopOffset, tabOffset);
  if (err == 0 && fields) err = addFieldStyle(b, rule);
  if (err == 0 && pageNumber != 0) err = MSWord_Rule_addKeyword(rule, Edr_StyleP_KeldaInsertPageNumber, pageNumber);
  if (err == 0) err = MSWord_Styling_intern(&b->styling, &rule, id);
  Edr_StyleRule_destroy(rule);
  return err;
}

// The piece holding cp, for its property modifier; -1 when none.
int64_t pieceOf(const wordDocInfo *info, int32_t cp) {
  if (!(info->fib.flags & WordFib_fComplex) || info->pieces.madeUp) return -1;
  return MSWord_findPiece(info, cp, 0);
}

// The paragraph properties at the mark's cp (and the row's table
// properties for a row end); with a list level's paragraph list, that
// list comes between the style and the paragraph's own properties.
void paragraphProperties(Builder *b, int32_t markCp, WordPAP *pap, WordTAP *tap, const uint8_t *listPapx) {
  wordDocInfo *info = b->info;
  initPAP(pap);
  if (tap != nullptr) initTAP(tap);
  const WordStyle *normal = MSWord_paraStyle(info, 0);
  if (normal != nullptr) *pap = normal->pap;
  uint32_t fc = 0;
  int is16 = 0;
  if (cpToFc(markCp, &fc, &is16, info) != 0) return;
  const uint8_t *papx = nullptr;
  uint32_t available = 0;
  if (MSWord_Bte_find(&b->papx, fc, 1, info->fib.wIdent == Word_Ident8, &papx, &available) != 0 || papx == nullptr)
    return;
  if (listPapx != nullptr) {
    // The style first (the paragraph list's istd), then the level's list,
    // then the paragraph's own modifiers over both (its indents win over
    // the level's, which stand where it sets none).
    uint32_t head = papx[0] == 0 && info->fib.wIdent == Word_Ident8 ? 2 : 1;
    if (available >= head + 2) {
      const WordStyle *style = MSWord_paraStyle(info, readUint16NoInc(papx + head));
      if (style != nullptr) *pap = style->pap;
    }
    dropOom(MSWord_Sprm_applyUpxList(nullptr, pap, nullptr, nullptr, nullptr, WordUpx_PrmPara, listPapx, info));
    dropOom(MSWord_Sprm_applyPapxOver(pap, tap, papx, available, info));
  } else {
    dropOom(MSWord_Sprm_applyUpxListN(nullptr, pap, nullptr, tap, nullptr, WordUpx_Papx, papx, available, info));
  }
  int64_t piece = pieceOf(info, markCp);
  if (piece >= 0)
    dropOom(MSWord_Sprm_applyPrm(MSWord_piecePrm(info, (uint32_t)piece), nullptr, pap, nullptr, tap, nullptr, info));
}

// The character properties at cp, from the paragraph's style.
void characterProperties(Builder *b, int32_t cp, const WordPAP *pap, WordCHP *chp) {
  wordDocInfo *info = b->info;
  initCHP(chp);
  chp->ftcAscii = info->stshi.ftcAsci;
  chp->ftcFE = info->stshi.ftcFE;
  chp->ftcOther = info->stshi.ftcOther;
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
  int64_t piece = pieceOf(info, cp);
  if (piece >= 0)
    dropOom(MSWord_Sprm_applyPrm(MSWord_piecePrm(info, (uint32_t)piece), nullptr, nullptr, chp, nullptr, nullptr, info));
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
  uint32_t i = MSWord_Bte_page(&b->chpx, fc);
  // The table's last offset ends its last run: no run follows it.
  if (i < b->chpx.count && fc < b->chpx.fc[i + 1]) {
    const uint8_t *page = b->chpx.pages + (size_t)i * MSWord_PageSize;
    uint32_t crun = page[MSWord_PageSize - 1];
    for (uint32_t r = 0; crun != 0 && 5 * crun + 4 <= MSWord_PageSize - 1 && r < crun; r++) {
      uint32_t runEndFc = readUint32NoInc(page + 4 * (r + 1));
      if (fc < runEndFc) {
        uint64_t step = (uint64_t)(runEndFc - fc) / (is16 ? 2 : 1);
        if (step > 0 && (int64_t)cp + (int64_t)step < end) end = cp + (int32_t)step;
        break;
      }
    }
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
  const int kind = MSWord_symbolKind(info, font);
  if (kind == 1) filter = Uconv_filterSymbolToUnicode;
  else if (kind == 2) filter = Uconv_filterWingdingsToUnicode;
  if (filter == nullptr) return 0;
  for (int32_t i = 0; i < count; i++) {
    uint16_t c = text[i];
    if (c > 0xFF && (c < 0xF000 || c > 0xF0FF)) continue;
    if (c == 0xA0 || c == 0xAD) continue; // Word's own spaces and hyphens, not the font's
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


// The hyperlink of the innermost open field in its result, or null.
const uint16_t *currentLink(const Builder *b) {
  for (int i = b->fieldDepth - 1; i >= 0; i--)
    if (b->fields[i].inResult && b->fields[i].target != nullptr) return b->fields[i].target;
  return nullptr;
}

int linkGroup(Builder *b, Edr_Obj group) {
  const uint16_t *target = currentLink(b);
  if (target == nullptr) return 0;
  Url *url = Url_create(target);
  if (url == nullptr) return 0; // a target that is no address stays plain text
  int err = Edr_Obj_setHyperlink(b->doc, group, url, 0);
  Url_destroy(url);
  return err;
}

// A run group holding the text in the run's style: no text object when
// text is null, an empty one when count is 0.
int addRun(Builder *b, Edr_Obj paragraph, uint16_t *text, int32_t count, const WordCHP *chp, int fields = 1) {
  int err = mapSymbols(b->info, chp, text, count);
  if (err != 0) return err;
  MSWord_Edr_TextGroup run = {b, paragraph, chp, fields, nullptr};
  err = MSWord_Edr_TextGroup_createEdr(&run);
  // Text is held narrow where it can be (most of a long book's).
  if (err == 0 && text != nullptr)
    err = Edr_Primitive_narrowText(b->doc, run.group, Edr_InsertPosition_LastChild, nullptr, text, count);
  if (err == 0) err = linkGroup(b, run.group);
  if (run.group != nullptr) Edr_Obj_releaseHandle(b->doc, run.group);
  return err;
}

} // namespace

int MSWord_Edr_TextGroup_createEdr(MSWord_Edr_TextGroup *run) {
  if (run == nullptr) return Error_BadArgument;
  if (run->group != nullptr) return 0;
  Builder *b = run->b;
  int32_t id = 0;
  int err = styleOf(b, run->chp, nullptr, &id, run->fields);
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(b->doc, run->parent, Edr_InsertPosition_LastChild, 0, &group);
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, group, Type_TextGroup);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, group, id);
  // A character style of the run's own is kept by its index, for the
  // writer to write the run in it again.
  if (err == 0 && run->chp->istd != b->info->defaultCharStyle && run->chp->istd < 4095) {
    uint16_t name[] = {'i', 's', 't', 'd', 0}, value[8];
    int n = 0;
    char digits[8];
    snprintf(digits, sizeof digits, "%u", (unsigned)run->chp->istd);
    for (; digits[n] != 0; n++) value[n] = (uint16_t)digits[n];
    value[n] = 0;
    err = Edr_Obj_setW3CPropertyString(b->doc, group, name, value);
  }
  if (err != 0 && group != nullptr) {
    Edr_Obj_releaseHandle(b->doc, group);
    group = nullptr;
  }
  run->group = group;
  return err;
}

namespace {

// A group of the given type inside the paragraph holding one character
// (a break) or the page number, in the run's style.
int addSpecial(Builder *b, Edr_Obj paragraph, int32_t type, const uint16_t *text, int32_t count, const WordCHP *chp) {
  int32_t id = 0;
  // A page number's one rule holds the run's look, its fields and its
  // number format.
  int err = styleOf(b, chp, nullptr, &id, 1, type == Type_PageNumber ? pageNumberStyle(b->nfcPgn) : 0);
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(b->doc, paragraph, Edr_InsertPosition_LastChild, 0, &group);
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, group, type);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, group, id);
  if (err == 0 && count > 0) err = Edr_Primitive_text(b->doc, group, Edr_InsertPosition_LastChild, nullptr, text, count);
  if (group != nullptr) Edr_Obj_releaseHandle(b->doc, group);
  return err;
}

int isBlank(uint16_t c) { return c == ' ' || c == '\t' || c == 0xA0; }

void parseFieldCode(OpenField *f) {
  dropOom(MSWord_Edr_TextGroup_fieldTarget(f->code, f->codeLength, &f->kind, &f->target));
}

} // namespace

int32_t MSWord_FieldData_units(const uint16_t *code, int32_t i, int32_t n, uint32_t *place) {
  *place = 0;
  if (i < 0 || i + MSWord_FieldData_Length > n || code[i] != 0x01) return 0;
  for (int k = 1; k < MSWord_FieldData_Length; k++)
    if ((code[i + k] & 0xF800) != 0xE000) return 0;
  *place = (uint32_t)(code[i + 1] & 0x7FF) | (uint32_t)(code[i + 2] & 0x7FF) << 11 | (uint32_t)(code[i + 3] & 0x3FF) << 22;
  return MSWord_FieldData_Length;
}

void MSWord_FieldData_put(uint16_t *to, uint32_t place) {
  to[0] = (uint16_t)(0xE000 | (place & 0x7FF));
  to[1] = (uint16_t)(0xE000 | ((place >> 11) & 0x7FF));
  to[2] = (uint16_t)(0xE000 | ((place >> 22) & 0x3FF));
}

int MSWord_Edr_TextGroup_fieldTarget(const uint16_t *code, int32_t n, int *kind, uint16_t **target) {
  *kind = MSWord_Field_Other;
  // A data mark ending the code is no part of its words.
  uint32_t place = 0;
  if (n >= MSWord_FieldData_Length && MSWord_FieldData_units(code, n - MSWord_FieldData_Length, n, &place) != 0)
    n -= MSWord_FieldData_Length - 1;
  *target = nullptr;
  int32_t i = 0;
  while (i < n && isBlank(code[i])) i++;
  int32_t word = i;
  while (i < n && !isBlank(code[i])) i++;
  auto is = [&](const char *name) {
    int32_t k = 0;
    for (; name[k] != 0; k++)
      if (word + k >= i || (code[word + k] & ~0x20) != (uint16_t)name[k]) return false;
    return word + k == i;
  };
  *kind = is("HYPERLINK") ? MSWord_Field_Hyperlink : is("PAGEREF") ? MSWord_Field_PageRef
          : is("PAGE")    ? MSWord_Field_Page
                          : MSWord_Field_Other;
  int32_t start = 0, end = 0;
  if (*kind == MSWord_Field_PageRef) {
    while (i < n && isBlank(code[i])) i++;
    start = i;
    while (i < n && !isBlank(code[i])) i++;
    if (i >= n) return 0; // the target must be followed by a blank
    end = i;
  } else if (*kind == MSWord_Field_Hyperlink) {
    // From the code's end: a picture mark, blanks, a closing quote; the
    // target reaches back to the previous quote or blank, never before
    // the field's name.
    int32_t e = n;
    if (e > i && code[e - 1] == 0x01) e--;
    while (e > i && isBlank(code[e - 1])) e--;
    int quoted = e > i && code[e - 1] == '"';
    if (quoted) e--;
    int32_t s = e;
    while (s > i && !(quoted ? code[s - 1] == '"' : isBlank(code[s - 1]))) s--;
    start = s;
    end = e;
  }
  while (start < end && isBlank(code[start])) start++;
  if (end <= start) return 0;
  int external = 0;
  for (int32_t k = start; k < end; k++) external |= code[k] == '\\' || code[k] == '/';
  uint16_t *t = (uint16_t *)Pal_Mem_malloc(((size_t)(end - start) + 2) * 2);
  if (t == nullptr) return 1;
  int32_t m = 0;
  if (!external) t[m++] = '#';
  for (int32_t k = start; k < end; k++) {
    if (code[k] == '\\' && k + 1 < end && code[k + 1] == '\\') k++;
    t[m++] = code[k];
  }
  t[m] = 0;
  *target = t;
  return 0;
}

namespace {

void closeFields(Builder *b) {
  for (int i = 0; i < b->fieldDepth; i++) {
    Pal_Mem_free(b->fields[i].target);
    b->fields[i].target = nullptr;
  }
  b->fieldDepth = 0;
  b->fieldBegin = 0;
}

// 1 while characters are shown: outside field codes and PAGE results.
int shown(const Builder *b) {
  for (int i = 0; i < b->fieldDepth; i++)
    if (!b->fields[i].inResult || b->fields[i].kind == MSWord_Field_Page) return 0;
  return 1;
}

// 1 when the fields around the innermost one let characters show.
int shownAbove(const Builder *b) {
  for (int i = 0; i + 1 < b->fieldDepth; i++)
    if (!b->fields[i].inResult || b->fields[i].kind == MSWord_Field_Page) return 0;
  return 1;
}

// A picture (0x01) or drawn object (0x08) at cp. Only out of memory and
// shut-down stop the text; a picture that cannot be read or drawn keeps
// what it built and the document is not marked as read with losses for it.
// An empty run carrying the open fields, put just before sibling: the
// field's begin stands before an object that opens its result.
int addFieldRunBefore(Builder *b, Edr_Obj sibling, const WordCHP *chp) {
  int32_t id = 0;
  int err = styleOf(b, chp, nullptr, &id, 1);
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(b->doc, sibling, Edr_InsertPosition_Before, 0, &group);
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, group, Type_TextGroup);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, group, id);
  uint16_t none[1] = {0};
  if (err == 0) err = Edr_Primitive_text(b->doc, group, Edr_InsertPosition_LastChild, nullptr, none, 0);
  if (err == 0) err = linkGroup(b, group);
  if (group != nullptr) Edr_Obj_releaseHandle(b->doc, group);
  return err;
}

int addObject(Paragraph *p, uint16_t c, int32_t cp, const WordCHP *chp) {
  Builder *b = p->b;
  const OpenField *f = b->fieldDepth > 0 ? &b->fields[b->fieldDepth - 1] : nullptr;
  // Objects carry no field of their own: a field's result that begins or
  // ends with one gets an empty run carrying the field before or after it,
  // so that a save writes the object inside the result.
  Edr_Obj before = nullptr, added = nullptr;
  if (f != nullptr) (void)Edr_Obj_getLastChild(b->doc, p->container, &before); // null when there is none
  MSWord_RunContext run = {};
  run.builder = &b->drawing;
  run.container = p->container;
  run.drawn = &p->drawn;
  run.pap = &p->pap;
  run.chp = chp;
  run.fieldLevel = b->fieldDepth;
  if (f != nullptr) {
    run.fieldCode = f->code;
    run.fieldCodeLength = f->codeLength;
    run.fieldType = f->type;
  }
  int err;
  if (c == 0x01)
    err = chp->fOle2 ? MSWord_Edr_Embedded_ole2Object(b->info, &run) : MSWord_Edr_Embedded_picture(&run);
  else
    err = MSWord_Edr_Embedded_officeArt(&run, cp);
  if (f != nullptr) {
    (void)Edr_Obj_getLastChild(b->doc, p->container, &added); // null when there is none
    if (added == before) {
      if (added != nullptr) Edr_Obj_releaseHandle(b->doc, added);
      added = nullptr;
    }
    if (before != nullptr) Edr_Obj_releaseHandle(b->doc, before);
    int fieldErr = 0;
    if (added != nullptr && f->inResult && !f->carried && shownAbove(b)) fieldErr = addFieldRunBefore(b, added, chp);
    if (added != nullptr) {
      for (int i = 0; i < b->fieldDepth; i++) b->fields[i].objectLast = 1;
      Edr_Obj_releaseHandle(b->doc, added);
    }
    if (fieldErr == 1) return fieldErr; // out of memory; another failure leaves the field as before
  }
  if (err == 0) {
    // An inline picture fills the line; a floating drawing leaves the
    // paragraph its own line.
    if (c == 0x01) p->any = 1;
    // A picture in a hyperlink's result is part of the link.
    Edr_Obj last = nullptr;
    if (currentLink(b) != nullptr && Edr_Obj_getLastChild(b->doc, p->container, &last) == 0 && last != nullptr)
      err = linkGroup(b, last);
    if (last != nullptr) Edr_Obj_releaseHandle(b->doc, last);
    if (err == 0) b->info->fib.flags |= WordFib_fHasPic;
    for (int i = 0; i < b->fieldDepth; i++) b->fields[i].carried = 1;
  }
  if (err == 1 || err == 51) return err;
  return 0;
}

int flush(Paragraph *p, const WordCHP *chp) {
  if (p->pendingCount == 0) return 0;
  int err = addRun(p->b, p->container, p->pending, p->pendingCount, chp);
  p->pendingCount = 0;
  p->any = 1;
  return err;
}

// The characters of one run: text, breaks and field marks.
int addRunText(Paragraph *p, const uint16_t *text, int32_t from, int32_t to, const WordCHP *chp) {
  Builder *b = p->b;
  int err = 0;
  int main = b->story == WordStory_Main;
  for (int32_t cp = from; cp < to && err == 0; cp++) {
    uint16_t c = text[cp];
    if (c == 0x13) {
      err = flush(p, chp);
      if (b->fieldDepth >= MaxFields) return Word_Err_FieldDepth;
      OpenField *f = &b->fields[b->fieldDepth++];
      WordFieldCode entry = {};
      f->type = getFieldCodeInformation(cp, b->story, b->info, &entry) == 0 && entry.ch == 19 ? entry.value : 255;
      if (b->fieldBegin == 0 || b->fieldDepth < b->fieldBegin) b->fieldBegin = b->fieldDepth;
      f->inResult = 0;
      f->carried = 0;
      f->objectLast = 0;
      f->kind = MSWord_Field_Other;
      f->codeLength = 0;
      f->target = nullptr;
      continue;
    }
    // A character the field table marks as a field's end ends it as its
    // end mark would.
    int ends = c == 0x15 || (c != 0x14 && b->fieldDepth > 0 && MSWord_isFieldEndCp(cp, b->story, b->info));
    if (c == 0x14 || ends) {
      if (b->fieldDepth == 0) continue;
      OpenField *f = &b->fields[b->fieldDepth - 1];
      if (c == 0x14 && !f->inResult) {
        err = flush(p, chp);
        parseFieldCode(f);
        f->inResult = 1;
        b->pageLength = 0;
        continue;
      }
      if (c == 0x14) continue;
      if (f->kind == MSWord_Field_Page && f->inResult && shownAbove(b)) {
        err = addSpecial(b, p->container, Type_PageNumber, b->pageText, b->pageLength, chp);
        p->any = 1;
      } else {
        err = flush(p, chp);
        // A field that nothing carries shows nothing: one that ends in its
        // code (an index entry, a contents entry) gets an empty run, one
        // whose result is empty (or only marks) a run holding an empty
        // text, so that a save keeps it, with its separator; so does one
        // whose result ends with an object, which the save then writes
        // inside the result.
        uint16_t none[1] = {0};
        if (err == 0 && (!f->carried || f->objectLast) && shownAbove(b))
          err = addRun(b, p->container, f->inResult ? none : nullptr, 0, chp);
      }
      Pal_Mem_free(f->target);
      f->target = nullptr;
      b->fieldDepth--;
      if (b->fieldBegin > b->fieldDepth) b->fieldBegin = 0; // what began has ended unseen
      continue;
    }
    if (b->fieldDepth > 0 && !b->fields[b->fieldDepth - 1].inResult) {
      OpenField *f = &b->fields[b->fieldDepth - 1];
      const int32_t room = (int32_t)(sizeof f->code / sizeof f->code[0]);
      if (c == 0x01 && chp->fSpec && chp->fData && f->codeLength + MSWord_FieldData_Length <= room) {
        // A data mark keeps its data's place, so that a save keeps both.
        f->code[f->codeLength] = c;
        MSWord_FieldData_put(f->code + f->codeLength + 1, (uint32_t)chp->fcPic);
        f->codeLength += MSWord_FieldData_Length;
      } else if (f->codeLength < room) {
        f->code[f->codeLength++] = c;
      }
      continue;
    }
    if (b->fieldDepth > 0 && b->fields[b->fieldDepth - 1].kind == MSWord_Field_Page) {
      if (b->pageLength < (int32_t)(sizeof b->pageText / sizeof b->pageText[0]) && c >= 0x20) b->pageText[b->pageLength++] = c;
      continue;
    }
    if (!shown(b)) continue;
    if (chp->fSpec && (c == 0x01 || (c == 0x08 && b->info->fib.wIdent == Word_Ident8))) {
      err = flush(p, chp);
      if (err == 0) err = addObject(p, c, cp, chp);
      continue;
    }
    if (chp->fSpec && c == 0x00) {
      err = flush(p, chp);
      static const uint16_t zero[1] = {'0'};
      if (err == 0) err = addSpecial(b, p->container, Type_PageNumber, zero, 1, chp);
      continue;
    }
    // Note marks and the other control characters of a special run add
    // nothing; any other character of one (a form field's result) is text.
    if (chp->fSpec && ((c >= 0x02 && c <= 0x07) || (c >= 0x0A && c <= 0x0C) || (c >= 0x0E && c <= 0x10) ||
                       (c >= 0x16 && c <= 0x1E) || (c >= 0x21 && c <= 0x27) || c == 0x29))
      continue;
    if (c == 0x0C || c == 0x0E) {
      err = flush(p, chp);
      int mark = 0;
      isSectionMarkCp(cp, &mark, b->info);
      if (err == 0 && main && !p->pap.fInTable && !(c == 0x0C && mark)) {
        uint16_t one[1] = {c};
        err = addSpecial(b, p->container, c == 0x0C ? Type_PageBreak : Type_ColumnBreak, one, 1, chp);
      }
      continue;
    }
    // A non-breaking hyphen and an optional hyphen keep their own
    // characters (the writer turns them back into Word's), as does a
    // non-breaking space (U+00A0 in the text already).
    if (c == 0x0B) c = 0x0A;
    else if (c == 0x1E) c = 0x2011;
    else if (c == 0x1F) c = 0xAD;
    else if (c < 0x20 && c != 0x09 && c != 0x0A) continue;
    p->pending[p->pendingCount++] = c;
  }
  if (err == 0) err = flush(p, chp);
  return err;
}

// The number of a list paragraph as its own run: the number's character
// properties are the mark's with the level's list applied, never bold
// without a number in the template, never underlined.
int addListNumber(Paragraph *p, int32_t markCp, const uint16_t *number, const uint8_t *chpx) {
  Builder *b = p->b;
  WordCHP chp;
  characterProperties(b, markCp, &p->pap, &chp);
  chp.fVanish = 0;
  chp.fSpec = 0;
  if (chpx != nullptr) dropOom(MSWord_Sprm_applyUpxList(nullptr, nullptr, &chp, nullptr, nullptr, WordUpx_PrmChar, chpx, b->info));
  int digits = 0;
  for (int32_t i = 0; number[i] != 0; i++) digits |= number[i] >= '0' && number[i] <= '9';
  if (!digits) chp.fBold = 0;
  chp.kul = 0;
  return MSWord_Edr_TextGroup_addGeneratedText(&chp, p, number, (int32_t)ustrlen(number), 0);
}

// The paragraph's record for editing and the writer: its style's identity,
// frame anchors, outline level and, for a list paragraph, its list with
// the paragraph's level.
int attachParagraphRecord(Builder *b, Edr_Obj paragraph, const WordPAP *pap, const WordCHP *markChp, int numbered,
                          MSWord_ParagraphPrivData **record) {
  *record = nullptr;
  MSWord_ParagraphPrivData *p = (MSWord_ParagraphPrivData *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return 1;
  const WordStyle *style = MSWord_paraStyle(b->info, pap->istd);
  p->sti = style != nullptr && style->sti < 4094 ? style->sti : 4094;
  // The mark's own character properties, for the writer: a paragraph or
  // cell mark keeps its fonts through a save.
  int err = styleOf(b, markChp, nullptr, &p->markStyle);
  if (err == 0 && style != nullptr && style->name != nullptr) {
    size_t n = ustrlen(style->name);
    p->styleName = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
    if (p->styleName == nullptr) err = 1;
    else memcpy(p->styleName, style->name, (n + 1) * 2);
  }
  p->pcHorz = pap->pcHorz;
  p->pcVert = pap->pcVert;
  p->dxaAbs = pap->dxaAbs;
  p->dyaAbs = pap->dyaAbs;
  p->outlineLevel = pap->lvl;
  p->outlineGiven = pap->flags & 1;
  int ilfo = 0, ilvl = 0;
  WordLists *lists = b->info->lists;
  if (err == 0 && numbered && lists != nullptr && getListAndLevel(pap, b->info, &ilfo, &ilvl) == 0 && ilfo >= 1 &&
      ilfo <= lists->lfoCount) {
    int32_t index = -1;
    if (getListLevelIndex(lists->lfos[ilfo - 1].lsid, &index, b->info) == 0) {
      err = MSWord_exportList(&lists->lists[index], ilvl, &p->list);
      p->ilfo = (uint16_t)ilfo;
    }
  }
  if (err != 0) {
    Export_releaseParagraphPrivData(p);
    return err;
  }
  err = MSWord_Edr_Paragraph_setPrivData(b->doc, paragraph, p);
  if (err == 0) *record = p;
  return err;
}

// The characters a window holds at first; a paragraph longer than the
// window grows it.
const int32_t WindowChars = 0x4000;

// Opens the window on [start, end) of the story, reading nothing yet.
int loadSectionText(MSWord_Edr_Section *section, int32_t start, int32_t end) {
  int32_t capacity = end - start < WindowChars ? end - start : WindowChars;
  uint16_t *window = (uint16_t *)Pal_Mem_malloc(((size_t)capacity + 1) * sizeof(uint16_t));
  uint16_t *scratch = (uint16_t *)Pal_Mem_malloc(((size_t)capacity + 1) * sizeof(uint16_t));
  if (window == nullptr || scratch == nullptr) {
    Pal_Mem_free(window);
    Pal_Mem_free(scratch);
    return 1;
  }
  section->window = window;
  section->scratch = scratch;
  section->capacity = capacity;
  section->text = window - start;
  section->textStart = section->textEnd = start;
  section->readable = end;
  return 0;
}

// Reads the text after the window into it, piece by piece, until the window
// is full or the text ends; text that cannot be read ends it at the first
// position that cannot, the loss kept in *kept. 0, or 1 when memory fails.
int fillSectionText(MSWord_Edr_Section *section, int *kept) {
  wordDocInfo *info = section->b->info;
  int32_t stop = section->textStart + section->capacity;
  if (stop > section->readable) stop = section->readable;
  int codepage = languageIdToCodepage(info->fib.lid);
  while (section->textEnd < stop) {
    int32_t cp = section->textEnd, s = 0, e = 0;
    int is16 = 0;
    int err = getPieceBoundsCp(cp, &s, &e, &is16, info);
    if (err == 0 && e <= cp) err = Word_Err_CpNotInPiece;
    int32_t to = err == 0 && e < stop ? e : stop;
    if (err == 0) err = readText(info, cp, to, section->text + cp, codepage, 0);
    if (err == 1) return 1;
    if (err != 0) {
      MSWord_suppressError(err, kept);
      section->readable = cp;
      break;
    }
    section->textEnd = to;
  }
  return 0;
}

// Moves the window to start at cp (within it or at its end) and fills it.
int slideSectionText(MSWord_Edr_Section *section, int32_t cp, int *kept) {
  if (cp > section->textStart) {
    int32_t keep = section->textEnd - cp;
    memmove(section->window, section->text + cp, (size_t)keep * sizeof(uint16_t));
    section->text = section->window - cp;
    section->textStart = cp;
  }
  return fillSectionText(section, kept);
}

int isParagraphMark(uint16_t c) { return c == 0x0D || c == 0x07 || c == 0x0C; }

// Doubles the window (and the scratch with it) and fills the room.
int growSectionText(MSWord_Edr_Section *section, int *kept) {
  int32_t capacity = section->capacity;
  int32_t wanted = section->readable - section->textStart;
  int32_t grown = capacity < wanted / 2 ? 2 * capacity : wanted;
  uint16_t *window = (uint16_t *)Pal_Mem_realloc(section->window, ((size_t)grown + 1) * sizeof(uint16_t));
  if (window == nullptr) return 1;
  section->window = window;
  section->text = window - section->textStart;
  uint16_t *scratch = (uint16_t *)Pal_Mem_realloc(section->scratch, ((size_t)grown + 1) * sizeof(uint16_t));
  if (scratch == nullptr) return 1;
  section->scratch = scratch;
  section->capacity = grown;
  return fillSectionText(section, kept);
}

// The 8-bit text of the run [first, end) decoded again by the run's code
// page where it differs from the document's (a font with a character set of
// its own); what that code page cannot decode stays as first read.
int redecodeRun(MSWord_Edr_Section *section, int32_t first, int32_t end, const WordCHP *chp) {
  wordDocInfo *info = section->b->info;
  int codepage = MSWord_runCodepage(info, chp);
  if (codepage == languageIdToCodepage(info->fib.lid)) return 0;
  if (first < section->textStart) first = section->textStart;
  if (end > section->textEnd) end = section->textEnd;
  if (first >= end) return 0;
  int err = readText(info, first, end, section->text + first, codepage, 1);
  return err == 1 ? 1 : 0;
}

void dropSectionText(MSWord_Edr_Section *section) {
  Pal_Mem_free(section->window);
  Pal_Mem_free(section->scratch);
  section->window = section->scratch = nullptr;
  section->text = nullptr;
  section->textStart = section->textEnd = section->readable = section->capacity = 0;
}

// A section record over group (claimed by the record), for story.
int sectionOver(Builder *b, Edr_Obj group, const WordSEP *sep, MSWord_Edr_Section **out) {
  *out = nullptr;
  MSWord_Edr_Section *section = (MSWord_Edr_Section *)Pal_Mem_calloc(1, sizeof *section);
  if (section == nullptr) return 1;
  section->b = b;
  section->group = group;
  if (sep != nullptr) section->sep = *sep;
  else initSEP(&section->sep);
  section->table.doc = b->doc;
  section->table.styling = &b->styling;
  section->table.baseParent = group;
  MSWord_Edr_Table_initialise(&section->table);
  *out = section;
  return 0;
}

// The paragraphs of [start, end) of the current story under parent.
int addStory(Builder *b, Edr_Obj parent, int32_t start, int32_t end) {
  if (end <= start) return 0;
  Edr_Obj claimed = nullptr;
  int err = Edr_Obj_claimHandle(b->doc, parent, &claimed);
  MSWord_Edr_Section *section = nullptr;
  if (err == 0) err = sectionOver(b, claimed, nullptr, &section);
  else claimed = nullptr;
  if (err != 0) {
    if (claimed != nullptr) Edr_Obj_releaseHandle(b->doc, claimed);
    return err;
  }
  err = MSWord_Edr_Section_addParagraphs(start, end, section, b->info);
  int closed = MSWord_Edr_Section_release(&section);
  if (err == 0 && closed != 0) err = closed == 1 ? 1 : MSWord_suppressError(closed, &b->kept);
  return err;
}

// The paragraphs of a text box's text [start, end) of story under parent,
// while another story's paragraph is being built: that story's open fields
// and story kind are kept aside and put back.
int addTextBoxStory(void *reader, Edr_Obj parent, int32_t start, int32_t end, int story) {
  Builder *b = (Builder *)reader;
  OpenField *fields = (OpenField *)Pal_Mem_malloc(sizeof b->fields);
  if (fields == nullptr) return 1;
  memcpy(fields, b->fields, sizeof b->fields);
  int depth = b->fieldDepth, begin = b->fieldBegin, savedStory = b->story, savedKept = b->kept;
  b->fieldDepth = 0;
  b->fieldBegin = 0;
  b->story = story;
  b->info->currentStory = story;
  b->kept = 0;
  int err = addStory(b, parent, start, end);
  int kept = b->kept;
  memcpy(b->fields, fields, sizeof b->fields);
  Pal_Mem_free(fields);
  b->fieldDepth = depth;
  b->fieldBegin = begin;
  b->story = savedStory;
  b->info->currentStory = savedStory;
  b->kept = savedKept;
  return err != 0 ? err : kept;
}

// The header and footer stories of section s into master pages; keys[]
// receives their numbers (in the section rule's order).
int addHeaders(Builder *b, MSWord_Edr_Section *section, int32_t *keys) {
  wordDocInfo *info = b->info;
  const WordSEP *sep = &section->sep;
  int32_t s = b->section;
  // Section rule order, and the header-story index of each.
  static const int stories[6] = {0, 2, 1, 3, 4, 5};
  info->grpfIhdt = sep->grpfIhdt;
  int err = 0;
  for (int k = 0; k < 6 && err == 0; k++) {
    int32_t start = 0, end = 0;
    err = getHeaderOrFooterBoundsCp(s, stories[k], &start, &end, info);
    if (err != 0) {
      err = MSWord_suppressError(err, &b->kept);
      break;
    }
    // An empty story is the one before it: of the last section built, or
    // of a section passed over since because it holds no text (a writer
    // may put a document's headers on an empty first section).
    for (int32_t t = s - 1; info->fib.wIdent == Word_Ident8 && end - start <= 1 && t >= b->headersFrom && err == 0; t--)
      err = getHeaderOrFooterBoundsCp(t, stories[k], &start, &end, info);
    if (err != 0) {
      err = MSWord_suppressError(err, &b->kept);
      break;
    }
    if (end - start <= 1) {
      keys[k] = b->lastKeys[k];
      continue;
    }
    MSWord_Edr_MasterPage *page = nullptr;
    MSWord_Edr_Section *story = nullptr;
    err = MSWord_Edr_MasterPage_create(b, &page);
    if (err == 0) {
      keys[k] = b->lastKeys[k] = page->key;
      err = (k & 1) ? MSWord_Edr_MasterPage_createFooter(page, &story, section)
                    : MSWord_Edr_MasterPage_createHeader(page, &story, section);
    }
    int saved = b->story;
    b->story = info->currentStory = WordStory_Headers;
    // The story's closing paragraph mark is not read.
    if (err == 0) err = MSWord_Edr_Section_addParagraphs(start, end - 1, story, info);
    b->story = info->currentStory = saved;
    if (story != nullptr) {
      if (err == 0) Edr_Obj_excludeFromSearch(b->doc, story->group);
      int closed = MSWord_Edr_Section_release(&story);
      if (err == 0 && closed != 0) err = closed == 1 ? 1 : MSWord_suppressError(closed, &b->kept);
    }
    MSWord_Edr_MasterPage_release(&page);
  }
  b->headersFrom = s + 1;
  // Word 6 files count their header stories section by section.
  for (int bit = 0; bit < 6; bit++)
    if (sep->grpfIhdt & (1 << bit)) info->headerStoryCounter++;
  if (!sep->fTitlePage) keys[4] = keys[2], keys[5] = keys[3];
  if (!(info->dop.flags0 & 1)) keys[0] = keys[2], keys[1] = keys[3];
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
  static const int32_t Sized[] = {Type_Paragraph, Type_TextGroup};
  static const struct {
    int32_t type, property;
    uint16_t value;
  } keywords[] = {{Type_Document, Edr_StyleP_Display, Edr_StyleV_Block},
                  {Type_Section, Edr_StyleP_Display, Edr_StyleV_Block},
                  {Type_Paragraph, Edr_StyleP_Display, Edr_StyleV_Block},
                  {Type_Paragraph, Edr_StyleP_WhiteSpace, Edr_StyleV_Wrap},
                  {Type_TextGroup, 0, 0},
                  {Type_PageBreak, Edr_StyleP_KeldaBreak, Edr_StyleV_BreakPage},
                  {Type_ColumnBreak, Edr_StyleP_KeldaBreak, Edr_StyleV_BreakColumn},
                  {MSWord_Group_Table, Edr_StyleP_Display, Edr_StyleV_Table},
                  {MSWord_Group_Table, Edr_StyleP_TableLayout, Edr_StyleV_KeldaWordTableLayout},
                  {MSWord_Group_TableRowGroup, Edr_StyleP_Display, Edr_StyleV_TableRowGroup},
                  {MSWord_Group_TableRow, Edr_StyleP_Display, Edr_StyleV_TableRow},
                  {MSWord_Group_TableCell, Edr_StyleP_Display, Edr_StyleV_TableCell},
                  {MSWord_Group_TextBox, Edr_StyleP_Display, Edr_StyleV_Block},
                  {MSWord_Group_TextBox, Edr_StyleP_Overflow, Edr_StyleV_Hidden},
                  {MSWord_Group_TextBox, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top}};
  size_t count = sizeof keywords / sizeof keywords[0];
  for (size_t i = 0; i < count && err == 0;) {
    int32_t type = keywords[i].type;
    Edr_StyleRule *rule = nullptr;
    err = Edr_StyleRule_create(&rule);
    for (; err == 0 && i < count && keywords[i].type == type; i++)
      if (keywords[i].property != 0) err = MSWord_Rule_addKeyword(rule, keywords[i].property, keywords[i].value);
    for (int32_t sized : Sized) {
      if (err != 0 || sized != type) continue;
      err = MSWord_Rule_addLength(rule, Edr_StyleP_FontSize, halfPoints(20));
      const WordFont *font = MSWord_font(b->info, b->info->stshi.ftcAsci);
      if (err == 0 && font != nullptr && font->name != nullptr) err = addFontName(rule, font->name);
    }
    if (err == 0 && type == Type_Paragraph) {
      int32_t tab = b->info->dop.dxaTab != 0 ? twipsToInches(b->info->dop.dxaTab) : 32768;
      err = MSWord_Rule_addLength(rule, Edr_StyleP_KeldaTabstopWidth, tab);
    }
    if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, type);
    if (err == 0) err = Edr_StyleSheet_addRule(b->sheet, &rule);
    Edr_StyleRule_destroy(rule);
  }
  if (err == 0) {
    Edr_StyleSheet_createReference(b->sheet);
    err = Edr_addStyleSheet(b->doc, b->sheet);
    if (err != 0) Edr_StyleSheet_destroy(b->sheet);
  }
  b->styling.sheet = b->sheet;
  b->styling.firstStyle = FirstStyleName;
  b->styling.nextStyle = FirstStyleName;
  return err;
}

// The main text, section by section, each with its page, headers and
// footers.
int buildMainText(Builder *b) {
  wordDocInfo *info = b->info;
  int32_t total = info->storyStart[WordStory_Footnotes];
  if (total <= 0) return 0;
  if (total > MaxText) return Word_Err_Load;
  int err = 0;
  b->kept = 0;
  b->nextKey = 1;
  // Word 6 header stories begin with the document's note separators.
  for (int bit = 0; bit < 8; bit++)
    if (info->fib.wIdent == Word_Ident6 && (WordDOP_grpfIhdt(&info->dop) & (1 << bit))) info->headerStoryCounter++;
  int32_t previous = 0;
  int32_t sectionCount = info->sectionCount > 0 ? info->sectionCount : 1;
  for (int32_t s = 0; s < sectionCount && err == 0; s++) {
    int32_t start = info->sectionCount > 0 ? info->sections[s].start : 0;
    int32_t end = info->sectionCount > 0 ? info->sections[s].end : total;
    if (s + 1 == sectionCount || end > total) end = total; // the last section takes what is left
    if (start < previous || start > end) start = previous;
    if (start >= end) continue;
    b->section = s;
    MSWord_Edr_Section *section = nullptr;
    err = MSWord_Edr_Section_create(start, b, &section);
    if (err == 0) err = MSWord_Edr_Section_addParagraphs(start, end, section, info);
    int closed = MSWord_Edr_Section_release(&section);
    if (err == 0 && closed != 0) err = closed == 1 ? 1 : MSWord_suppressError(closed, &b->kept);
    previous = end;
  }
  if (err == 0 && b->kept != 0) err = Word_Err_Load;
  return err;
}

// Bookmarks ending at cp close (their groups, and any opened inside
// them, end); then those starting at cp, or left behind before it in the
// section, open as named groups under the current container.
int bookmarksAt(Paragraph *p, int32_t cp) {
  wordDocInfo *info = p->b->info;
  WordBookmarks *marks = info->bookmarks;
  if (marks == nullptr) return 0;
  int err = 0;
  for (int pass = 0; pass < 2 && err == 0; pass++) {
    for (int32_t i; cp > 0;) {
      // An empty bookmark at cp ends once it has opened.
      if (pass == 0 && marks->nextEnd != Word_NoBookmark && marks->ends[marks->nextEnd].end == cp &&
          marks->marks[marks->ends[marks->nextEnd].index].start == cp)
        break;
      if ((i = bookmarkEndsInRange(info, p->group, cp - 1, cp)) == Word_NoBookmark) break;
      for (int d = p->markDepth - 1; d >= 0; d--) {
        if (p->markIndex[d] != i) continue;
        while (p->markDepth > d) Edr_Obj_releaseHandle(p->b->doc, p->marks[--p->markDepth]);
        break;
      }
      p->container = p->markDepth > 0 ? p->marks[p->markDepth - 1] : p->group;
      bookmarkClosed(info);
    }
    if (pass == 1) break;
    for (int32_t i; (i = bookmarkStartsInRange(info, marks->sectionStart, cp + 1)) != Word_NoBookmark;) {
      const uint16_t *name = bookmarkGetAnchor(info, i);
      Edr_Obj group = nullptr;
      if (err == 0 && name != nullptr && name[0] != 0 && p->markDepth < MSWord_MaxFields) {
        err = Edr_Primitive_group(p->b->doc, p->container, Edr_InsertPosition_LastChild, 0, &group);
        if (err == 0) err = Edr_Obj_setGroupType(p->b->doc, group, Type_Anchor);
        if (err == 0) err = Edr_Obj_setGroupNameString(p->b->doc, group, name, ustrlen(name));
        if (err == 0) {
          p->marks[p->markDepth] = group;
          p->markIndex[p->markDepth++] = i;
          p->container = group;
        } else if (group != nullptr) {
          Edr_Obj_releaseHandle(p->b->doc, group);
          group = nullptr;
        }
      }
      bookmarkOpened(info, group != nullptr ? p->group : nullptr, i);
    }
  }
  return err;
}

// The next position after cp where a bookmark of the section starts or
// ends, or limit.
int32_t nextBookmark(const wordDocInfo *info, int32_t cp, int32_t limit) {
  const WordBookmarks *marks = info->bookmarks;
  if (marks == nullptr) return limit;
  if (marks->nextStart != Word_NoBookmark) {
    int32_t at = marks->marks[marks->nextStart].start;
    if (at > cp && at < limit) limit = at;
  }
  if (marks->nextEnd != Word_NoBookmark) {
    int32_t at = marks->ends[marks->nextEnd].end;
    if (at > cp && at < limit) limit = at;
  }
  return limit;
}

// One paragraph's properties: its PAP (with a list level's paragraph
// properties), its mark's CHP and its list number text (new, or null).
int readParagraph(Paragraph *p, uint16_t **number, const uint8_t **numberChpx) {
  Builder *b = p->b;
  int32_t mark = p->end - 1;
  paragraphProperties(b, mark, &p->pap, &p->tap, nullptr);
  if (MSWord_Edr_Table_isRowEnd(&p->pap)) {
    characterProperties(b, mark, &p->pap, &p->markChp);
    return 0;
  }
  const uint8_t *numberPapx = nullptr;
  int err = MSWord_listNumber(&p->pap, b->info, number, numberChpx, &numberPapx);
  if (err != 1) err = 0;
  if (err == 0 && numberPapx != nullptr) paragraphProperties(b, mark, &p->pap, &p->tap, numberPapx);
  characterProperties(b, mark, &p->pap, &p->markChp);
  return err;
}

} // namespace

/* ---- documents, sections, master pages, paragraphs and runs -------------------------------- */

int MSWord_Edr_Document_create(Edr *doc, Edr_Obj root, wordDocInfo *info, const WordDOP *dop,
                               MSWord_Edr_Document **out) {
  (void)dop; // read through info, whose DOP it is
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  Builder *b = (Builder *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return 1;
  b->ctx = info->context;
  b->doc = doc;
  b->root = root;
  b->info = info;
  int err = 0;
  if (info->wordStream != nullptr) err = MSWord_Bte_load(info, WordFib_PlcfBteChpx, &b->chpx);
  if (err == 0 && info->wordStream != nullptr) err = MSWord_Bte_load(info, WordFib_PlcfBtePapx, &b->papx);
  if (err == 0) err = createSheet(b);
  b->drawing.doc = doc;
  b->drawing.info = info;
  b->drawing.styling = &b->styling;
  b->drawing.addText = addTextBoxStory;
  b->drawing.reader = b;
  if (err != 0) {
    MSWord_Edr_Document_destroy(&b);
    return err;
  }
  *out = b;
  return 0;
}

void MSWord_Edr_Document_destroy(MSWord_Edr_Document **record) {
  if (record == nullptr || *record == nullptr) return;
  Builder *b = *record;
  if (b->info != nullptr && b->info->builder == &b->drawing) b->info->builder = nullptr;
  closeFields(b);
  MSWord_Bte_release(&b->chpx);
  MSWord_Bte_release(&b->papx);
  MSWord_Styling_release(&b->styling);
  if (b->sheet != nullptr) Edr_StyleSheet_destroy(b->sheet);
  Pal_Mem_free(b);
  *record = nullptr;
}

int MSWord_Edr_Section_create(int32_t cp, MSWord_Edr_Document *b, MSWord_Edr_Section **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  if (b == nullptr) return Error_BadArgument;
  wordDocInfo *info = b->info;
  WordSEP sep;
  initSEP(&sep);
  if (info->sectionCount > 0) {
    int got = getSectionProperties(cp, &sep, info);
    if (got == 1) return 1;
    if (got != 0) MSWord_suppressError(got, &b->kept);
  }
  b->nfcPgn = sep.nfcPgn;
  info->dyaHdrTop = (int32_t)sep.dyaHdrTop;
  MSWord_Edr_Section *section = nullptr;
  int err = sectionOver(b, nullptr, &sep, &section);
  int32_t keys[6] = {};
  if (err == 0) err = addHeaders(b, section, keys);
  Edr_StyleRule *rule = nullptr;
  int32_t id = 0;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Edr_Section_createStyleRule(&sep, keys, rule);
  if (err == 0) err = MSWord_Styling_intern(&b->styling, &rule, &id);
  Edr_StyleRule_destroy(rule);
  Edr_Obj group = nullptr;
  if (err == 0) err = Edr_Primitive_group(b->doc, b->root, Edr_InsertPosition_LastChild, 0, &group);
  if (section != nullptr) section->group = section->table.baseParent = group;
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, group, sep.ccolM1 != 0 ? Type_ColumnSection : Type_Section);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, group, id);
  const uint8_t *sprms = nullptr;
  uint32_t sprmLength = 0;
  if (err == 0 && info->fib.wIdent == Word_Ident8 && info->sectionCount > 0) getSectionSepx(cp, &sprms, &sprmLength, info);
  if (err == 0 && (sep.bkc != 2 || sprms != nullptr))
    err = MSWord_Edr_Section_setPrivData(b->doc, group, sep.bkc, sprms, sprmLength);
  *out = section; // handed out on failure too, for the caller to release
  return err;
}

namespace {

// Showing the first page while the main text is built: once the paragraphs
// built would fill lines (a line a paragraph, and its text at CharTwips a
// character across the section's text width; a table row the lines of its
// tallest cell), the pending layout pass runs; once the layout has a second
// page the first is complete and no pass is asked for again (nor after
// Passes of them), else the next waits for twice the lines. Passes run
// between paragraphs outside fields, and outside tables or between the rows
// of an outermost table (a long table's first page is shown before the
// table ends) while no cell is merged down over rows not yet read, so that
// what is laid out is what the rest of the text leaves as it is; and only
// in a long section (LongText characters or more), whose building would
// hold the first page back: a shorter one is built whole first, as at once
// as a pass would show it.
struct FirstPage {
  enum { Passes = 3, LineTwips = 240, CharTwips = 100, LongText = 65536 };
  int showing;
  int passes;
  int64_t lines, target, width;
  int64_t cellLines, rowLines; // of the outermost table's current cell and row
};

// Where the paragraph just built stands in a table.
struct FirstPage_Paragraph {
  int depth;   // its table depth, 0 outside tables
  int rowEnd;  // it ends a row of the table at its depth
  int cellEnd; // it ends a cell
  int32_t count;
};

void FirstPage_start(FirstPage *f, const Builder *b, const WordSEP *sep, int32_t length) {
  *f = FirstPage{};
  f->showing = b->story == WordStory_Main && b->section == 0 && length >= FirstPage::LongText &&
               !Edr_isForThumbnail(b->doc) && !Edr_getOnDemandLoading(b->doc);
  int64_t height = (int64_t)(int32_t)sep->yaPage - (int32_t)sep->dyaTop - (int32_t)sep->dyaBottom;
  // Two pages' worth of lines first: a page that a pass leaves short would
  // grow on the screen as the rest is read.
  const int64_t line = FirstPage::LineTwips;
  f->target = 2 * (height > line ? height : line) / line;
  f->width = (int64_t)(int32_t)sep->xaPage - (int32_t)sep->dxaLeft - (int32_t)sep->dxaRight;
  if (f->width < 1440) f->width = 1440;
}

// 1 while a cell of the table is merged down over rows still to come.
int FirstPage_mergeOpen(const MSWord_TableState *t) {
  for (const MSWord_RowSpan &s : t->spans)
    if (s.cell != nullptr) return 1;
  return 0;
}

// After the paragraph: a pass when it is time. 0, or the pass's shutdown.
int FirstPage_paragraphBuilt(FirstPage *f, Builder *b, const MSWord_Edr_Section *section, const FirstPage_Paragraph *p) {
  if (!f->showing) return 0;
  int64_t lines = 1 + (int64_t)p->count * FirstPage::CharTwips / f->width;
  if (p->depth == 0) {
    f->lines += lines;
  } else if (!p->rowEnd) {
    f->cellLines += lines;
    if (p->cellEnd && p->depth == 1) {
      if (f->cellLines > f->rowLines) f->rowLines = f->cellLines;
      f->cellLines = 0;
    }
  } else if (p->depth == 1) {
    if (f->cellLines > f->rowLines) f->rowLines = f->cellLines;
    f->lines += f->rowLines > 1 ? f->rowLines : 1;
    f->cellLines = f->rowLines = 0;
  }
  if (f->lines < f->target || b->fieldDepth != 0) return 0;
  const MSWord_TableState *t = &section->table;
  if (t->table != nullptr && !(p->depth == 1 && p->rowEnd && t->inner == nullptr && !FirstPage_mergeOpen(t))) return 0;
  int pass = Edr_DocManager_layoutOnDemand(b->doc);
  if (pass == Error_Shutdown) return pass;
  Error_signalOomIfOom(pass); // a failed pass tells the document itself
  int32_t pages = 0;
  const Edr_Hooks *hooks = Edr_hooksOfDocument(b->doc);
  bool complete = hooks != nullptr && hooks->layoutCountPages != nullptr &&
                  hooks->layoutCountPages(b->doc, &pages) == 0 && pages > 1;
  if (complete || ++f->passes >= FirstPage::Passes)
    f->showing = 0;
  else
    f->target *= 2;
  return 0;
}

} // namespace

int MSWord_Edr_Section_addParagraphs(int32_t start, int32_t end, MSWord_Edr_Section *section, wordDocInfo *info) {
  if (section == nullptr || section->group == nullptr) return Error_BadArgument;
  (void)info; // the section's document reads through its own
  if (end <= start) return 0;
  Builder *b = section->b;
  int err = loadSectionText(section, start, end);
  if (err != 0) return err;
  // Text boxes are read inside another story's paragraph, whose bookmark
  // walk goes on after them.
  if (b->story == WordStory_Main || b->story == WordStory_Headers) bookmarkNewSection(b->info, start, end);
  int32_t cp = start;
  FirstPage first;
  FirstPage_start(&first, b, &section->sep, end - start);
  while (cp < section->readable && err == 0) {
    MSWord_Edr_Paragraph *paragraph = nullptr;
    err = slideSectionText(section, cp, &b->kept);
    if (err == 0) err = MSWord_Edr_Paragraph_create(cp, section, &paragraph, 0);
    if (paragraph == nullptr) break;
    int32_t next = paragraph->end;
    if (err == 0) err = MSWord_Edr_Paragraph_addText(cp, &next, paragraph, b->info);
    FirstPage_Paragraph built = {MSWord_Edr_Table_depth(&paragraph->pap), MSWord_Edr_Table_isRowEnd(&paragraph->pap),
                                 paragraph->cellEnd, next - cp};
    int released = MSWord_Edr_Paragraph_release(&paragraph);
    if (err == 0) err = released;
    if (err == 0) err = FirstPage_paragraphBuilt(&first, b, section, &built);
    cp = next;
    if (err == 51) break;
    if (err != 1 && err != 0) err = MSWord_suppressError(err, &b->kept);
  }
  closeFields(b);
  dropSectionText(section);
  return err;
}

int MSWord_Edr_Section_release(MSWord_Edr_Section **record) {
  if (record == nullptr || *record == nullptr) return 0;
  MSWord_Edr_Section *section = *record;
  int err = MSWord_Edr_Table_finalise(&section->table);
  MSWord_Edr_Table_initialise(&section->table);
  if (section->group != nullptr) Edr_Obj_releaseHandle(section->b->doc, section->group);
  Pal_Mem_free(section);
  *record = nullptr;
  return err;
}

int MSWord_Edr_MasterPage_create(MSWord_Edr_Document *b, MSWord_Edr_MasterPage **out) {
  if (out == nullptr || b == nullptr) return Error_BadArgument;
  *out = (MSWord_Edr_MasterPage *)Pal_Mem_calloc(1, sizeof **out);
  if (*out == nullptr) return 1;
  (*out)->b = b;
  (*out)->key = b->nextKey++;
  return 0;
}

namespace {

// The header (footer 0) or footer group of a master page, with its margin
// from the section, and a section record over it.
int masterPageGroup(MSWord_Edr_MasterPage *page, int footer, MSWord_Edr_Section **out, const MSWord_Edr_Section *section) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  if (page == nullptr || section == nullptr) return Error_BadArgument;
  Builder *b = page->b;
  const WordSEP *sep = &section->sep;
  Edr_Obj group = nullptr;
  int err = Edr_getMasterPageGroup(b->doc, page->key, footer, &group);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, group, Type_Section);
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0)
    err = footer ? MSWord_Rule_addLength(rule, Edr_StyleP_MarginBottom, twipsToInches((uint16_t)sep->dyaHdrBottom))
                 : MSWord_Rule_addLength(rule, Edr_StyleP_MarginTop, twipsToInches((uint16_t)sep->dyaHdrTop));
  int32_t id = 0;
  if (err == 0) err = MSWord_Styling_intern(&b->styling, &rule, &id);
  Edr_StyleRule_destroy(rule);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, group, id);
  if (err == 0) err = sectionOver(b, group, sep, out);
  if (err != 0 && group != nullptr && *out == nullptr) Edr_Obj_releaseHandle(b->doc, group);
  return err;
}

} // namespace

int MSWord_Edr_MasterPage_createHeader(MSWord_Edr_MasterPage *page, MSWord_Edr_Section **out,
                                       const MSWord_Edr_Section *section) {
  return masterPageGroup(page, 0, out, section);
}

int MSWord_Edr_MasterPage_createFooter(MSWord_Edr_MasterPage *page, MSWord_Edr_Section **out,
                                       const MSWord_Edr_Section *section) {
  return masterPageGroup(page, 1, out, section);
}

int MSWord_Edr_MasterPage_release(MSWord_Edr_MasterPage **page) {
  if (page == nullptr || *page == nullptr) return 0;
  Pal_Mem_free(*page);
  *page = nullptr;
  return 0;
}

int MSWord_Edr_Paragraph_create(int32_t cp, MSWord_Edr_Section *section, MSWord_Edr_Paragraph **out, int flag) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  if (section == nullptr || section->text == nullptr || cp < section->textStart || cp >= section->textEnd) return 0;
  // The paragraph runs to its mark: a paragraph, cell or row mark, a page
  // break, or the last character read; the window grows to hold it.
  int32_t end = cp;
  for (;;) {
    const uint16_t *text = section->text;
    while (end + 1 < section->textEnd && !isParagraphMark(text[end])) end++;
    if (isParagraphMark(text[end]) || section->textEnd >= section->readable) break;
    int err = growSectionText(section, &section->b->kept);
    if (err != 0) return err;
    if (end >= section->textEnd) end = section->textEnd - 1; // the text ended where it could not be read
  }
  end++;
  const uint16_t *text = section->text;
  Paragraph *p = (Paragraph *)Pal_Mem_calloc(1, sizeof *p);
  if (p == nullptr) return 1;
  Builder *b = section->b;
  p->b = b;
  p->section = section;
  p->start = cp;
  p->end = end;
  p->cellEnd = text[end - 1] == 0x07;
  p->pending = section->scratch;
  *out = p;
  uint16_t *number = nullptr;
  const uint8_t *numberChpx = nullptr;
  int err = readParagraph(p, &number, &numberChpx);
  // A row end: its properties describe the row, it shows nothing; its
  // mark's look is kept with the paragraph before it, the row's last.
  if (err != 0 || MSWord_Edr_Table_isRowEnd(&p->pap)) {
    if (err == 0 && section->lastRecord != nullptr)
      err = styleOf(b, &p->markChp, nullptr, &section->lastRecord->rowMarkStyle);
    Pal_Mem_free(number);
    return err;
  }
  // Tab stops count from the section's left margin; in a text box (or
  // with the flag) from the box's own edge.
  int box = b->story == WordStory_Textboxes || b->story == WordStory_HeaderTextboxes;
  int32_t tabOffset = flag || box ? 0 : twipsToInches((uint16_t)section->sep.dxaLeft);
  int32_t id = 0;
  err = styleOf(b, &p->markChp, &p->pap, &id, 0, 0, tabOffset);
  Edr_Obj parent = nullptr;
  MSWord_ParagraphContext context = {&section->table, &p->pap, &p->tap, p->cellEnd};
  if (err == 0) err = MSWord_Edr_Table_getParent(&context, &parent);
  if (err == 0) err = Edr_Primitive_group(b->doc, parent, Edr_InsertPosition_LastChild, 0, &p->group);
  if (err == 0) err = Edr_Obj_setGroupType(b->doc, p->group, Type_Paragraph);
  if (err == 0) err = Edr_Obj_setGroupStyle(b->doc, p->group, id);
  p->container = p->group;
  if (err == 0) err = attachParagraphRecord(b, p->group, &p->pap, &p->markChp, number != nullptr, &section->lastRecord);
  if (err == 0 && number != nullptr && number[0] != 0) {
    err = addListNumber(p, end - 1, number, numberChpx);
    p->any = 1;
  }
  Pal_Mem_free(number);
  return err;
}

int MSWord_Edr_Paragraph_addText(int32_t start, int32_t *end, MSWord_Edr_Paragraph *p, wordDocInfo *info) {
  (void)info;
  if (p == nullptr || end == nullptr) return Error_BadArgument;
  if (p->group == nullptr) {
    *end = p->end;
    return 0;
  }
  // The mark itself shows nothing, but a page break mark is a break.
  int32_t last = p->section->text[p->end - 1] == 0x0C ? p->end : p->end - 1;
  if (*end < last) last = *end;
  int err = 0;
  int32_t cp = start < p->start ? p->start : start;
  while (err == 0 && cp < last) {
    int32_t next = cp;
    err = bookmarksAt(p, cp);
    if (err == 0) err = MSWord_Edr_TextGroup_add(cp, nextBookmark(p->b->info, cp, runEnd(p->b, cp, last)), &next, p);
    if (next <= cp) break;
    cp = next;
  }
  if (err == 0) err = bookmarksAt(p, cp);
  *end = p->end;
  return err;
}

int MSWord_Edr_Paragraph_release(MSWord_Edr_Paragraph **record) {
  if (record == nullptr || *record == nullptr) return 0;
  Paragraph *p = *record;
  Builder *b = p->b;
  int err = 0;
  if (p->group != nullptr) err = MSWord_Edr_TextGroup_paragraphEnd(p);
  while (p->markDepth > 0) Edr_Obj_releaseHandle(b->doc, p->marks[--p->markDepth]);
  MSWord_Edr_Paragraph_releaseDrawnObject(b->doc, &p->drawn);
  if (p->group != nullptr) Edr_Obj_releaseHandle(b->doc, p->group);
  MSWord_ParagraphContext context = {&p->section->table, &p->pap, &p->tap, p->cellEnd};
  int checked = MSWord_Edr_Table_checkState(&context);
  if (err == 0) err = checked;
  Pal_Mem_free(p);
  *record = nullptr;
  return err;
}

int MSWord_Edr_TextGroup_add(int32_t first, int32_t end, int32_t *next, MSWord_Edr_Paragraph *p) {
  if (next == nullptr || p == nullptr) return Error_BadArgument;
  *next = first;
  if (p->group == nullptr || end <= first) return 0;
  WordCHP chp;
  characterProperties(p->b, first, &p->pap, &chp);
  int err = redecodeRun(p->section, first, end, &chp);
  if (err == 0) err = addRunText(p, p->section->text, first, end, &chp);
  *next = end;
  return err;
}

int MSWord_Edr_TextGroup_addGeneratedText(const WordCHP *chp, MSWord_Edr_Paragraph *p, const uint16_t *text,
                                          int32_t length, int hidden) {
  if (p == nullptr || chp == nullptr) return Error_BadArgument;
  if (text == nullptr || length <= 0 || p->group == nullptr) return 0;
  Builder *b = p->b;
  WordCHP look = *chp;
  look.fVanish = hidden ? 1 : 0;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * 2);
  if (copy == nullptr) return 1;
  memcpy(copy, text, (size_t)length * 2);
  copy[length] = 0;
  // Symbol and Wingdings bullets come as the font's bytes.
  if (MSWord_symbolKind(b->info, look.ftcAscii) != 0)
    for (int32_t i = 0; i < length; i++) copy[i] = (uint16_t)(copy[i] & 0xFF);
  int err = addRun(b, p->group, copy, length, &look, 0);
  Pal_Mem_free(copy);
  return err;
}

int MSWord_Edr_TextGroup_paragraphEnd(MSWord_Edr_Paragraph *p) {
  if (p == nullptr || p->group == nullptr || p->any) return 0;
  // An empty paragraph keeps one line of its mark's font through a run
  // holding the paragraph separator in the mark's style (an empty run
  // group lays out as nothing, so an empty table row would collapse).
  uint16_t mark[1] = {0x2029};
  return addRun(p->b, p->group, mark, 1, &p->markChp);
}

namespace {

void destroyDocumentRecord(void *data, Edr_Obj, uint32_t) { Export_releasePrivData(data); }

// A paragraph or character style's kind and its properties as rules of the
// reader's sheet (a paragraph style's paragraph and character rules, a
// character style's character rule), for the writer to write its property
// lists from; other kinds keep no rules.
int keepStyleRules(Builder *b, const WordStyle *st, Export_PrivDataStyle *kept) {
  if (st->built) kept->sgc = st->sgc;
  if (!st->built || (st->sgc != 1 && st->sgc != 2) || b->sheet == nullptr) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = 0;
  if (st->sgc == 1) {
    err = Edr_StyleRule_create(&rule);
    if (err == 0) err = MSWord_Edr_Paragraph_createStyleRule(&st->pap, &st->chp, rule);
    if (err == 0) err = MSWord_Styling_intern(&b->styling, &rule, &kept->paragraphSelector);
    Edr_StyleRule_destroy(rule);
    rule = nullptr;
  }
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = MSWord_Edr_TextGroup_createStyleRule(&st->chp, rule, b->info);
  if (err == 0 && st->sgc == 2) {
    // A character style keeps what it changes from a fresh run's
    // properties (its base's too are kept so), not those properties.
    WordCHP fresh;
    initCHP(&fresh);
    Edr_StyleRule *plain = nullptr;
    err = Edr_StyleRule_create(&plain);
    if (err == 0) err = MSWord_Edr_TextGroup_createStyleRule(&fresh, plain, b->info);
    for (const Edr_PropertyNode *n = plain != nullptr ? plain->first : nullptr; err == 0 && n != nullptr; n = n->next) {
      const Edr_Style_Property *mine = Edr_StyleRule_getProperty(rule, n->property.type);
      int removed = 0;
      if (mine != nullptr && Edr_Style_arePropertiesEqual(mine, &n->property))
        Edr_StyleRule_removeProperty(rule, n->property.type, &removed);
    }
    Edr_StyleRule_destroy(plain);
  }
  if (err == 0) err = MSWord_Styling_intern(&b->styling, &rule, &kept->characterSelector);
  Edr_StyleRule_destroy(rule);
  return err;
}

// The document's record on the root: fonts, lists, styles, the reader's
// rules and the Word edit context; and the editing hooks.
int attachDocumentRecord(Builder *b) {
  wordDocInfo *info = b->info;
  Export_PrivData *d = (Export_PrivData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return 1;
  int err = 0;
  if (info->fontCount > 0) {
    d->fonts = (Export_PrivDataFont *)Pal_Mem_calloc((size_t)info->fontCount, sizeof(Export_PrivDataFont));
    if (d->fonts == nullptr) err = 1;
    for (int32_t i = 0; err == 0 && i < info->fontCount; i++, d->fontCount++) {
      const WordFont *f = &info->fonts[i];
      Export_PrivDataFont *kept = &d->fonts[i];
      kept->flags = (uint8_t)((f->prq & 3) | (f->fTrueType & 1) << 2 | (f->ff & 7) << 3);
      kept->chs = f->chs;
      kept->wWeight = f->wWeight;
      memcpy(kept->panose, f->panose, sizeof kept->panose);
      memcpy(kept->fs, f->fontSignature, sizeof kept->fs);
      if (f->name == nullptr) continue;
      size_t n = ustrlen(f->name);
      kept->name = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
      if (kept->name == nullptr) err = 1;
      else memcpy(kept->name, f->name, (n + 1) * 2);
    }
  }
  WordLists *lists = info->lists;
  if (err == 0 && lists != nullptr && lists->listCount > 0) {
    d->lists = (Export_Lst **)Pal_Mem_calloc((size_t)lists->listCount, sizeof(Export_Lst *));
    if (d->lists == nullptr) err = 1;
    for (int32_t i = 0; err == 0 && i < lists->listCount; i++, d->listCount++)
      err = MSWord_exportList(&lists->lists[i], -1, &d->lists[i]);
  }
  if (err == 0 && info->styleCount > 0) {
    d->styles = (Export_PrivDataStyle *)Pal_Mem_calloc((size_t)info->styleCount, sizeof(Export_PrivDataStyle));
    if (d->styles == nullptr) err = 1;
    for (int32_t i = 0; err == 0 && i < info->styleCount; i++, d->styleCount++) {
      const WordStyle *st = &info->styles[i];
      d->styles[i].sti = st->name != nullptr ? st->sti : (int32_t)WordStyle_None;
      d->styles[i].istd = i;
      d->styles[i].istdBase = st->istdBase;
      d->styles[i].istdNext = st->istdNext;
      if (st->name == nullptr) continue;
      err = keepStyleRules(b, st, &d->styles[i]);
      if (err == 0) err = MSWord_keepStyleUpx(info, i, &d->styles[i]);
      if (err != 0) break;
      size_t n = ustrlen(st->name);
      d->styles[i].name = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
      if (d->styles[i].name == nullptr) err = 1;
      else memcpy(d->styles[i].name, st->name, (n + 1) * 2);
    }
  }
  d->istdMaxFixed = info->stshi.istdMaxFixedWhenSaved;
  if (info->styleCount > 0) {
    d->defaultFonts[0] = info->stshi.ftcAsci;
    d->defaultFonts[1] = info->stshi.ftcFE;
    d->defaultFonts[2] = info->stshi.ftcOther;
    d->defaultFontsKept = 1;
  }
  d->stdBaseSize = info->fib.wIdent == Word_Ident8 && info->stshi.cbSTDBaseInFile >= 18 ? 18 : 10;
  if (err == 0 && lists != nullptr && lists->lfoCount > 0) {
    d->lfoLsids = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (size_t)lists->lfoCount);
    if (d->lfoLsids == nullptr) err = 1;
    for (int32_t i = 0; err == 0 && i < lists->lfoCount; i++) d->lfoLsids[i] = lists->lfos[i].lsid;
    if (err == 0) d->lfoCount = lists->lfoCount;
  }
  if (err == 0) err = MSWord_keepDOP(info, &d->dop, &d->dopLength);
  if (err == 0 && b->sheet != nullptr) {
    Edr_StyleSheet_createReference(b->sheet);
    d->sheet = b->sheet;
    d->styleCounter = b->styling.nextStyle;
  }
  if (err == 0) err = Word_Edit_create(b->doc, &d->edit);
  if (err == 0) {
    MsWord_Edit_registerPrivDataHandler(d->edit);
    MsWord_Edit_registerFieldCodeHandler(d->edit);
    MsWord_Edit_registerListHandler(d->edit);
    err = Edr_Obj_setPrivData(b->doc, b->root, d, nullptr, Export_dumpPrivData, destroyDocumentRecord);
    if (err == 0) d = nullptr; // the document's now
  }
  Export_releasePrivData(d);
  // A write-reserved or protected document, or one with linked text boxes
  // (which the writer cannot keep), is not edited.
  const WordDOP *dop = &info->dop;
  int locked = (info->fib.flags & WordFib_fWriteReservation) ||
               (dop->lKeyProtDoc != 0 && (WordDOP_fProtEnabled(dop) || WordDOP_fLockAtn(dop) || WordDOP_fLockRev(dop))) ||
               info->linkedTextBoxes;
  if (err == 0 && !locked) err = MSWord_Edit_setDocumentCallbacks(b->doc);
  return err;
}

const uint16_t MimeType[] = {'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'm', 's',
                             'w', 'o', 'r', 'd', 0};

int evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  if (score != nullptr) *score = mime != nullptr && ustrcasecmp(mime, MimeType) == 0 ? 100 : 0;
  return 0;
}

// Whether the file is a Word document of the versions before Word 6, which
// are no compound files: Word 1 and 2 for Windows, and Word for DOS.
bool olderWordFile(File *file) {
  static const unsigned char idents[][2] = {{0x9B, 0xA5}, {0xDB, 0xA5}, {0xDC, 0xA5}, {0x31, 0xBE}};
  for (const auto &ident : idents)
    if (Ole_fileStartsWith(file, ident, 2)) return true;
  return false;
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
  if (info->docFile != nullptr) (void)Ole_docFile_close(&info->docFile); // read only: nothing to commit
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
  if (err == Ole_Err_BadSignature && olderWordFile(file)) err = Word_Err_NotWordFile;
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
    if (err == 0) err = buildBookmarksTable(info);
    if (err == 0) err = buildFieldPlcfs(info);
    if (err == 0) err = buildStyles(info);
    // A failed list table leaves the document without lists.
    if (err == 0 && buildLists(info) == 1) err = 1;
  }
  if (err == 0) err = Edr_setDocType(doc, 301);
  if (err == 0) err = Edr_Class_set(doc, 1 | 2 | 16);
  Builder *b = nullptr;
  if (err == 0) err = MSWord_Edr_Document_create(doc, (Edr_Obj)rootGroup, info, &info->dop, &b);
  if (err == 0) err = Edr_setSourceProperties(doc, file);
  if (b != nullptr) info->builder = &b->drawing;
  // Text boxes and drawings: a damaged table or drawing is kept as the
  // load's loss, the text is still read.
  int drawingsKept = 0;
  if (err == 0 && !empty) err = MSWord_suppressError(buildTextBoxPlcfs(info), &drawingsKept);
  if (err == 0 && !empty) err = MSWord_suppressError(buildEscherInfo(info), &drawingsKept);
  if (err == 0 && !empty) err = buildMainText(b);
  if (err == 0 && drawingsKept != 0) err = Word_Err_Load;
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
  if ((err == 0 || err == Word_Err_Load) && !empty) {
    int attached = attachDocumentRecord(b);
    if (attached == 1) err = 1;
  }
  info->builder = nullptr;
  MSWord_Edr_Document_destroy(&b);
  if (info->docFile != nullptr) (void)Ole_docFile_close(&info->docFile); // read only: nothing to commit
  wordDocInfo_destroy(info);
  dropOom(File_close(file));
  return err;
}
