// The section table and the section modifiers.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/word_sprm.h"

// Fallback for a document with no usable section table: one section from position 0 up to the
// start of the footnote story. calloc leaves sepx null, which the readers below take as a section
// without modifiers. Returns 1 if the allocation fails.
static int oneSection(wordDocInfo *info) {
  info->sections = (WordSection *)Pal_Mem_calloc(1, sizeof(WordSection));
  if (info->sections == nullptr) return 1;
  info->sections[0].start = 0;
  info->sections[0].end = info->storyStart[WordStory_Footnotes];
  info->sectionCount = 1;
  return 0;
}

int buildSectionProperties(wordDocInfo *info) {
  WordFcLcb pair = info->fib.pair[WordFib_PlcfSed];
  // The table holds n + 1 positions of 4 bytes and then n descriptors of 12, so its size is 4 +
  // 16n: 36 bytes give n = 2. Testing for fewer than 4 bytes first keeps the unsigned subtraction
  // from wrapping.
  if (pair.lcb < 4) return oneSection(info);
  if ((pair.lcb - 4) % 16 != 0) return Word_Err_BadSectionTable;
  uint32_t n = (pair.lcb - 4) / 16;
  if (n == 0) return oneSection(info);
  uint8_t *plc = nullptr;
  int err = MSWord_readTable(info->tableStream, pair.fc, pair.lcb, &plc);
  if (err != 0) return err;
  info->sections = (WordSection *)Pal_Mem_calloc(n, sizeof(WordSection));
  if (info->sections == nullptr) {
    Pal_Mem_free(plc);
    return 1;
  }
  // The descriptors follow the n + 1 positions, so for n = 2 they begin at byte 12.
  const uint8_t *sed = plc + 4 * ((size_t)n + 1);
  for (uint32_t i = 0; i < n && err == 0; i++) {
    WordSection *s = &info->sections[i];
    s->start = readInt32NoInc(plc + 4 * i);
    // A section ends where the next position begins, so neighbouring sections share a boundary and
    // the last one uses the extra position.
    s->end = readInt32NoInc(plc + 4 * (i + 1));
    // The count grows with the loop. If a later read fails, it covers just the entries whose
    // bounds are set, including the one whose list could not be read.
    info->sectionCount = (int32_t)i + 1;
    uint32_t fcSepx = readUint32NoInc(sed + 12 * i + 2);
    // This value marks a section with no stored list. Its sepx stays null and the section still
    // counts.
    if (fcSepx == 0xFFFFFFFF) continue;
    uint8_t *cb = nullptr;
    // The list is read twice because its size is known only from its own two-byte prefix. A prefix
    // of 30 gives a second read of 32 bytes, prefix included, and sepxLength is set only once that
    // read succeeds.
    err = MSWord_readTable(info->wordStream, fcSepx, 2, &cb);
    if (err != 0) break;
    uint32_t length = readUint16NoInc(cb) + 2u;
    Pal_Mem_free(cb);
    err = MSWord_readTable(info->wordStream, fcSepx, length, &s->sepx);
    if (err == 0) s->sepxLength = length;
  }
  Pal_Mem_free(plc);
  return err;
}

// Bounds are half-open, so a position equal to end belongs to the next section and an empty
// section matches nothing. Returns null for a position outside the table.
static const WordSection *findSection(const wordDocInfo *info, int32_t cp) {
  for (int32_t i = 0; i < info->sectionCount; i++)
    if (info->sections[i].start <= cp && cp < info->sections[i].end) return &info->sections[i];
  return nullptr;
}

// Either output may be null when the caller does not want it. Both are left untouched if no
// section holds cp.
int getSectionBoundsCp(int32_t cp, int32_t *start, int32_t *end, wordDocInfo *info) {
  const WordSection *s = findSection(info, cp);
  if (s == nullptr) return Word_Err_NotFound;
  if (start != nullptr) *start = s->start;
  if (end != nullptr) *end = s->end;
  return 0;
}

int getSectionSepx(int32_t cp, const uint8_t **sprms, uint32_t *length, wordDocInfo *info) {
  *sprms = nullptr;
  *length = 0;
  // The outputs are cleared before the lookup, so success with a null list means that the section
  // exists but has no modifiers. A list is returned without its two-byte length and still belongs
  // to the section, so the caller must not free it.
  const WordSection *s = findSection(info, cp);
  if (s == nullptr) return Word_Err_NotFound;
  if (s->sepx != nullptr && s->sepxLength > 2) {
    *sprms = s->sepx + 2;
    *length = s->sepxLength - 2;
  }
  return 0;
}

int isSectionMarkCp(int32_t cp, int *flag, wordDocInfo *info) {
  *flag = 0;
  // A mark is the character just before some section's start: if a section starts at 50, position
  // 49 is flagged. The end of the last section is not flagged, as no section starts after it. The
  // 64-bit sum keeps cp + 1 from overflowing at the largest position.
  for (int32_t i = 0; i < info->sectionCount; i++)
    if ((int64_t)info->sections[i].start == (int64_t)cp + 1) *flag = 1;
  return 0;
}

// The modifiers are laid over whatever sep already holds, so the caller must fill in its defaults
// first. The section's own list goes first and the piece's modifier second, which lets the piece
// override it.
int getSectionProperties(int32_t cp, WordSEP *sep, wordDocInfo *info) {
  const WordSection *s = findSection(info, cp);
  if (s == nullptr) return Word_Err_NotFound;
  if (s->sepx != nullptr) {
    int err = MSWord_Sprm_applyUpxListN(sep, nullptr, nullptr, nullptr, nullptr, WordUpx_Sepx, s->sepx,
                                        s->sepxLength, info);
    if (err != 0) return err;
  }
  if (!(info->fib.flags & WordFib_fComplex)) return 0;
  // The piece that counts is the one holding the section's last character: for bounds 0 to 100
  // that is position 99. If no piece covers it the result is Word_Err_NotFound, although the
  // stored list has by then been applied.
  int32_t mark = s->end - 1;
  for (uint32_t i = 0; i < info->pieces.pieceCount; i++) {
    if (MSWord_pieceCp(info, i) <= mark && mark < MSWord_pieceCp(info, i + 1))
      return MSWord_Sprm_applyPrm(MSWord_piecePrm(info, i), sep, nullptr, nullptr, nullptr, nullptr, info);
  }
  return Word_Err_NotFound;
}

static void setOlst(const SprmInfo *s, WordSEP *sep, wordDocInfo *info) {
  const uint8_t *o = s->operand;
  // Nine level records of 16 bytes fill bytes 0 to 143, the flag follows at 144 and the text
  // starts at 148. The text has 32 characters, two bytes each for Word_Ident8 and one byte each
  // otherwise.
  for (int i = 0; i < 9; i++) MSWord_Sprm_setANLV(o + 16 * i, &sep->olstAnm[i]);
  sep->fRestartHdr = o[144];
  if (info->fib.wIdent == Word_Ident8) {
    for (int i = 0; i < 32; i++) sep->olstText[i] = readUint16NoInc(o + 148 + 2 * i);
  } else {
    for (int i = 0; i < 32; i++) sep->olstText[i] = o[148 + i];
  }
}

// Simple codes only choose a destination in the switch, and exactly one of the three pointers is
// then set for the shared store at the end. Codes with a structured operand check their size,
// store and return inside the switch.
int MSWord_Sprm_SectionSprmSEP(SprmInfo *s, WordSEP *sep, wordDocInfo *info) {
  const uint8_t *o = s->operand;
  uint16_t code = s->sprm;
  uint8_t *bytes = nullptr;
  uint16_t *shorts = nullptr;
  uint32_t *longs = nullptr;
  switch (code) {
  case 0x3000: bytes = &sep->cnsPgn; break;
  case 0x3001: bytes = &sep->iHeadingPgn; break;
  case 0x3005: bytes = &sep->fEvenlySpaced; break;
  case 0x3006: bytes = &sep->fUnlocked; break;
  case 0x3009: bytes = &sep->bkc; break;
  case 0x300A: bytes = &sep->fTitlePage; break;
  case 0x300D: bytes = &sep->fAutoPgn; break;
  case 0x300E: bytes = &sep->nfcPgn; break;
  case 0x3011: bytes = &sep->fPgnRestart; break;
  case 0x3012: bytes = &sep->fEndnote; break;
  case 0x3013: bytes = &sep->lnc; break;
  case 0x3014: bytes = &sep->grpfIhdt; break;
  case 0x3019: bytes = &sep->lBetween; break;
  case 0x301A: bytes = &sep->vjc; break;
  case 0x301D: bytes = &sep->dmOrientPage; break;
  case 0x3228: bytes = &sep->fBiDi; break;
  case 0x322A: bytes = &sep->fRTLGutter; break;
  case 0x5007: shorts = &sep->dmBinFirst; break;
  case 0x5008: shorts = &sep->dmBinOther; break;
  case 0x500B: shorts = &sep->ccolM1; break;
  case 0x5015: shorts = &sep->nLnnMod; break;
  case 0x501B: shorts = &sep->lnnMin; break;
  case 0x501C: shorts = &sep->pgnStart; break;
  case 0x5026: shorts = &sep->dmPaperReq; break;
  case 0x5032: shorts = &sep->clm; break;
  case 0x5033: shorts = &sep->wTextFlow; break;
  case 0x522F: shorts = &sep->pgbProp; break;
  case 0xB00F: shorts = &sep->dyaPgn; break;
  case 0xB010: shorts = &sep->dxaPgn; break;
  case 0x900C: longs = &sep->dxaColumns; break;
  case 0x9016: longs = &sep->dxaLnn; break;
  case 0x9023: longs = &sep->dyaTop; break;
  case 0x9024: longs = &sep->dyaBottom; break;
  case 0x9031: longs = &sep->dyaLinePitch; break;
  case 0xB017: longs = &sep->dyaHdrTop; break;
  case 0xB018: longs = &sep->dyaHdrBottom; break;
  case 0xB01F: longs = &sep->xaPage; break;
  case 0xB020: longs = &sep->yaPage; break;
  case 0xB021: longs = &sep->dxaLeft; break;
  case 0xB022: longs = &sep->dxaRight; break;
  case 0xB025: longs = &sep->dzaGutter; break;
  case 0x702B: case 0x702C: case 0x702D: case 0x702E: {
    if (s->size < 4) return Word_Err_SprmShort;
    // The four codes are consecutive and index this array in order, so 0x702D picks sides[2], the
    // bottom border.
    WordBRC *sides[4] = {&sep->brcTop, &sep->brcLeft, &sep->brcBottom, &sep->brcRight};
    const uint8_t *c = o;
    MSWord_readBrc80(&c, sides[code - 0x702B]);
    return 0;
  }
  case 0x7030:
    if (s->size < 4) return Word_Err_SprmShort;
    sep->dxtCharSpace = readUint32NoInc(o);
    return 0;
  case 0xD227:
    if (s->size < 7) return Word_Err_SprmShort;
    sep->fPropRMark = o[0];
    sep->ibstPropRMark = readInt16NoInc(o + 1);
    MSWord_Sprm_setDTTM(readUint32NoInc(o + 3), &sep->dttmPropRMark);
    return 0;
  case 0xF203: case 0xF204: {
    if (s->size < 3) return Word_Err_SprmShort;
    // The top bit of the column number is masked off. Each column owns two neighbouring slots: for
    // column 2, 0xF203 writes slot 4 and 0xF204 slot 5. A column beyond the array is ignored
    // without an error.
    int index = o[0] & 0x7F;
    if (index < WordSep_Columns)
      sep->rgdxaColumnWidthSpacing[2 * index + (code == 0xF204)] = readUint16NoInc(o + 1);
    return 0;
  }
  case 0xD202:
    // 212 is where the two-byte form of the text ends in setOlst: 148 + 32 * 2.
    if (s->size < 212) return Word_Err_SprmShort;
    setOlst(s, sep, info);
    return 0;
  default: return Word_Err_SprmUnhandled;
  }
  if (bytes != nullptr) {
    if (s->size < 1) return Word_Err_SprmShort;
    *bytes = o[0];
  } else {
    if (s->size < 2) return Word_Err_SprmShort;
    // The fields behind longs are 32 bits wide, but their operands have two bytes like those of
    // shorts, so one size check serves both.
    if (shorts != nullptr) *shorts = readUint16NoInc(o);
    else *longs = readUint16NoInc(o);
  }
  return 0;
}
