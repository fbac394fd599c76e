// List editing of .doc documents.
#include "libraries/word/word_list_edit.h"

#include "libraries/word/word_edit_context.h"
#include "libraries/word/word_style.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/platform/error.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/word/word_lists.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_records.h"

// Called by the modifier walk once per modifier, with the probe carrying the request and the
// answer. Reading and writing share the search for the operand's offset, so both touch the same
// bytes.
int readOrSetSprmVal(SprmInfo *sprm, int *stop, void *data) {
  MSWord_SprmProbe *probe = (MSWord_SprmProbe *)data;
  if (probe == nullptr || probe->found == nullptr || probe->value == nullptr) return Error_BadArgument;
  *probe->found = 0;
  if (sprm == nullptr || sprm->sprm != probe->sprm) return 0;
  if (stop != nullptr) *stop = 1;
  // Writing goes into the list's own bytes, which the walk reads.
  uint8_t *operand = (uint8_t *)sprm->operand;
  uint32_t size = sprm->size, at = 0, width = 2;
  switch (probe->sprm) {
  case 0x840F: case 0x8411: case 0x845E: case 0x4A4F: break;
  case 0x6870: width = 4; break;
  case 0xC60D: case 0xC615: {
    // The deletion list (itbdDelMax and its entries), then itbdAddMax and
    // the added tabs' positions.
    uint32_t entry = probe->sprm == 0xC60D ? 2 : 4;
    if (size < 1) return 0;
    // Offset of itbdAddMax, behind the count byte and the deletions. For 0xC615 with two deletions
    // it is 1 + 2 * 4 = 9, so the first added position starts at 10. The size is tested before the
    // count at that offset is read.
    uint64_t adds = 1 + (uint64_t)operand[0] * entry;
    if (adds + 1 > size || operand[adds] == 0) return 0;
    at = (uint32_t)adds + 1;
    break;
  }
  default: return 0;
  }
  if (operand == nullptr || (uint64_t)at + width > size) return 0;
  if (probe->mode == 1) {
    uint32_t v = (uint32_t)*probe->value;
    // Low byte first, and just the low 16 bits for two-byte operands. Reading extends the sign, so
    // the stored 0xFE98 comes back as -360.
    for (uint32_t i = 0; i < width; i++) operand[at + i] = (uint8_t)(v >> (8 * i));
  } else {
    *probe->value = width == 4 ? readInt32NoInc(operand + at) : readInt16NoInc(operand + at);
  }
  *probe->found = 1;
  return 0;
}

void getLstLvlAndLevel(Edr *doc, Edr_Obj paragraph, Export_Lst **list, Export_Lvl **level, int *number) {
  *list = nullptr;
  *level = nullptr;
  *number = 0;
  EdrParser_Paragraph_getList(doc, paragraph, list);
  if (*list == nullptr) return;
  for (int n = 9; n >= 1; n--) {
    if ((*list)->levels[n - 1] == nullptr) continue;
    *level = (*list)->levels[n - 1];
    *number = n;
    return;
  }
}

int isList(Word_Edit *context, Edr_Obj paragraph, int *flag) {
  if (flag == nullptr) return Error_BadArgument;
  *flag = 0;
  if (context == nullptr) return Error_BadArgument;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(context->document, paragraph, &list);
  *flag = list != nullptr;
  return 0;
}

int getIndent(Word_Edit *context, Edr_Obj paragraph) {
  if (context == nullptr) return 0;
  Export_Lst *list = nullptr;
  Export_Lvl *level = nullptr;
  int number = 0;
  getLstLvlAndLevel(context->document, paragraph, &list, &level, &number);
  return number;
}

// Gives the document's shared definition, not the copy a paragraph carries; both are tied together
// by the lsid alone.
Export_Lst *getLevelList(Edr *document, int32_t lsid) {
  Export_PrivData *d = MSWord_Edr_Document_getPrivData(document);
  if (d == nullptr) return nullptr;
  for (int32_t i = d->listCount; i-- > 0;)
    if (d->lists[i] != nullptr && d->lists[i]->lsid == lsid) return d->lists[i];
  return nullptr;
}

// Measures the document's definition of the list. With left indents of 1, 1.5, 2 and 2.5 inches at
// indexes 1 to 4 and a width of 2 inches, index 4 is the first too wide, so the result is 3.
int getMaxIndent(Word_Edit *context, Edr_Obj paragraph, int32_t width) {
  if (context == nullptr) return 0;
  Export_Lst *list = nullptr;
  EdrParser_Paragraph_getList(context->document, paragraph, &list);
  Export_Lst *entry = list != nullptr ? getLevelList(context->document, list->lsid) : nullptr;
  if (entry == nullptr) return 0;
  for (int i = 1; i <= 8; i++) {
    const Export_Lvl *level = entry->levels[i];
    if (level == nullptr) return 0;
    int32_t left = 0;
    int found = 0;
    MSWord_SprmProbe probe = {0x840F, &left, 0, &found};
    if (level->grpprlPapx != nullptr && level->cbGrpprlPapx != 0)
      MSWord_Sprm_traverseSprmInfo(level->grpprlPapx, level->cbGrpprlPapx, Word_Ident8, readOrSetSprmVal, &probe);
    if (!found || MSWord_twipsToInches(left, 1) > width) return i - 1;
  }
  return 8;
}

// Changes the paragraph's record and nothing else: the shown number text and the indents stay, and
// ilfo is cleared along with the list it went with.
int MsWord_Edit_removeListPrivData(Edr *document, Edr_Obj paragraph) {
  if (document == nullptr) return Error_MissingArgument;
  if (paragraph == nullptr) return Error_BadArgument;
  MSWord_ParagraphPrivData *p = MSWord_Edr_Paragraph_getPrivData(document, paragraph);
  if (p == nullptr || p->list == nullptr) return 0;
  Export_Lst_destroy(p->list);
  p->list = nullptr;
  p->ilfo = 0;
  return 0;
}

int updateLvl(Export_Lvl *level, int number, const MSWord_ListStyle *style) {
  if (level == nullptr || style == nullptr || number < 0 || number > 8) return Error_BadArgument;
  if (style->kind == 0) return 0;
  if (style->kind == 1) {
    uint16_t bullet = style->style == Edr_StyleV_Disc     ? 0xF0B7
                      : style->style == Edr_StyleV_Square ? 0xF0A7
                      : style->style == Edr_StyleV_Dashed ? '-'
                                                          : 0;
    if (bullet == 0) return 0;
    Export_Lvl_setNfc(level, 23);
    return Export_Lvl_setXst(level, &bullet, 1);
  }
  if (style->kind != 2) {
    Export_Lvl_setNfc(level, 0);
    return 0;
  }
  if (style->startGiven == 1) level->iStartAt = style->start;
  static const struct {
    uint16_t style;
    uint8_t nfc;
  } formats[] = {{Edr_StyleV_Decimal, 0},
                 {Edr_StyleV_UpperRoman, 1},
                 {Edr_StyleV_LowerRoman, 2},
                 {Edr_StyleV_UpperAlpha, 3},
                 {Edr_StyleV_LowerAlpha, 4}};
  for (const auto &f : formats)
    if (f.style == style->style) Export_Lvl_setNfc(level, f.nfc);
  int letters = level->nfc == 3 || level->nfc == 4;
  int32_t most = letters ? 780 : 32767, least = style->style == Edr_StyleV_Decimal ? 0 : 1;
  // The limits depend on the format, so they are applied after it is set: a start of 900 becomes
  // 780 with letters, and 0 becomes 1 with roman numbers.
  if (level->iStartAt > most) level->iStartAt = most;
  if (level->iStartAt < least) level->iStartAt = least;
  int placeholders = 0;
  // Characters below 9 in the text stand for the number of that level. A text with exactly one of
  // them, such as a number in brackets, is kept as it is.
  for (uint16_t i = 0; level->xst != nullptr && i < level->cch; i++) placeholders += level->xst[i] < 9;
  if (placeholders == 1) return 0;
  if (level->nfc == 1 || level->nfc == 2) level->flags = (uint8_t)((level->flags & ~3) | 2);
  // rgbxchNums holds the places of the numbers in the text, counted from 1, with 0 for unused; the
  // new text has its number in front.
  for (int k = 0; k < 9; k++) level->rgbxchNums[k] = k == 0 ? 1 : 0;
  const uint16_t text[2] = {(uint16_t)number, '.'};
  return Export_Lvl_setXst(level, text, 2);
}

namespace {

// A length of the paragraph's own style in twips, rounded (0 when absent).
int32_t styleTwips(Edr *doc, Edr_Obj paragraph, int32_t property) {
  int32_t name = 0;
  uint16_t kind = 0;
  uintptr_t value = 0;
  if (Edr_Obj_getGroupStyleByIndex(doc, paragraph, 0, &name) != 0 || name == 0) return 0;
  if (Word_Style_getStyleValue(doc, name, property, &kind, &value) != 0 || kind != Edr_StyleV__Length) return 0;
  // Turns 16.16 inches into twips: 0x8000, half an inch, gives 720. Negative values are negated
  // first so that they round the same way, since division cuts towards zero.
  int64_t v = (int64_t)(int32_t)(uint32_t)value * 1440;
  return (int32_t)(v >= 0 ? (v + 32768) / 65536 : -((-v + 32768) / 65536));
}

} // namespace

int registerNewList(Word_Edit *context, Edr_Obj paragraph, int32_t *lsid) {
  *lsid = 0;
  Edr *doc = context != nullptr ? context->document : nullptr;
  Export_PrivData *d = MSWord_Edr_Document_getPrivData(doc);
  if (d == nullptr) return Error_BadArgument;
  // Looks for the lowest free id in an unsorted array: with lists 2 and 1 present, 1 is taken at
  // the second entry, 2 at the first after the restart, and 3 is left.
  int32_t id = 1;
  for (int32_t i = 0; i < d->listCount;) {
    if (d->lists[i] != nullptr && d->lists[i]->lsid == id) {
      id++;
      i = 0; // the next candidate is checked against every list again
      continue;
    }
    i++;
  }
  Export_Lst *current = nullptr;
  EdrParser_Paragraph_getList(doc, paragraph, &current);
  int64_t left = styleTwips(doc, paragraph, Edr_StyleP_MarginLeft) + (current == nullptr ? 720 : 0);
  int32_t first = current != nullptr ? styleTwips(doc, paragraph, Edr_StyleP_TextIndent) : -359;
  Export_Lst *list = nullptr;
  int err = Export_Lst_create(&list);
  if (err != 0) return err;
  list->lsid = id;
  for (int j = 0; j < 9 && err == 0; j++) {
    list->rgistd[j] = 4095;
    Export_Lvl *level = nullptr;
    err = Export_Lvl_create(&level);
    if (err != 0) break;
    level->iStartAt = 1;
    level->rgbxchNums[0] = 1;
    const uint16_t text[2] = {(uint16_t)j, '.'};
    err = Export_Lvl_setXst(level, text, 2);
    // With a left margin of 720 the third level (j = 2) starts at 2160. The sum is cut to the
    // signed 16-bit range because the operand has two bytes.
    int64_t at = left + 720 * (int64_t)j;
    uint16_t x = (uint16_t)(at > 32767 ? 32767 : at < -32768 ? -32768 : at), f = (uint16_t)first;
    // sprmPDxaLeft, sprmPDxaLeft1, sprmPChgTabs (no deletions, one tab).
    const uint8_t papx[16] = {0x0F, 0x84, (uint8_t)x, (uint8_t)(x >> 8), 0x11, 0x84, (uint8_t)f, (uint8_t)(f >> 8),
                              0x15, 0xC6, 5,    0,    1,    (uint8_t)x, (uint8_t)(x >> 8), 6};
    if (err == 0) err = Export_Lvl_setGrpprlPapx(level, papx, sizeof papx);
    // The list owns the level from here on; after a failure the level is still ours and has to be
    // destroyed separately.
    if (err == 0) Export_Lst_setLvl(list, j + 1, level);
    else Export_Lvl_destroy(level);
  }
  // The array grows after the list is complete, so a failure leaves the document's lists as they
  // were. The new list goes to the end, where newestEntry in the numbering code expects it.
  Export_Lst **grown = err == 0 ? (Export_Lst **)Pal_Mem_realloc(d->lists, ((size_t)d->listCount + 1) * sizeof *grown)
                                : nullptr;
  if (grown == nullptr) {
    Export_Lst_destroy(list);
    return err != 0 ? err : Error_OutOfMemory;
  }
  d->lists = grown;
  d->lists[d->listCount++] = list;
  *lsid = id;
  return 0;
}
