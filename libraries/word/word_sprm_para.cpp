// Paragraph, table-row and picture modifiers.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/word_sprm.h"

// Applies paragraph, table-row and picture modifiers, one per call, to the property record the
// caller passes in. Each entry point compares the operand with the minimum size for its code, then
// switches on the code and either stores operand bytes directly or hands over to a helper for
// tabs, borders or row definitions. A result of 0 means applied or deliberately skipped, while the
// Word_Err values tell a short operand from an unhandled code. Modifiers build on the state left
// by earlier ones, so list order matters. A paragraph modifier can re-enter the list reader
// through hugePapx, and info->hugePapxDepth limits that to one level.
static void copyStylePap(wordDocInfo *info, int istd, WordPAP *pap) {
  const WordStyle *s = MSWord_paraStyle(info, istd);
  // Overwrites the whole record, so tabs, flags and indents set by earlier modifiers of the same
  // list are lost. When there is no style for istd, pap stays as it was.
  if (s != nullptr) *pap = s->pap;
}

// Exchanges 0 and 2 and leaves other values alone, so a second call undoes the first.
static void mirrorJc(WordPAP *pap) {
  if (pap->jc == 0) pap->jc = 2;
  else if (pap->jc == 2) pap->jc = 0;
}

// index must name an existing tab, that is 0 <= index < itbdMac. Positions and their descriptors
// move down together, and the freed last slot is zeroed: deleting index 1 of 100, 200, 300 leaves
// 100, 300, 0 and a count of 2.
static void deleteTab(WordPAP *pap, int index) {
  for (int i = index; i + 1 < pap->itbdMac; i++) {
    pap->rgdxaTab[i] = pap->rgdxaTab[i + 1];
    pap->rgtbd[i][0] = pap->rgtbd[i + 1][0];
    pap->rgtbd[i][1] = pap->rgtbd[i + 1][1];
  }
  pap->itbdMac--;
  pap->rgdxaTab[pap->itbdMac] = 0;
  pap->rgtbd[pap->itbdMac][0] = pap->rgtbd[pap->itbdMac][1] = 0;
}

// The operand holds a delete count, that many 16-bit positions, for 0xC615 as many tolerances,
// then an add count, the added positions and one descriptor byte for each. Both size checks come
// before the first change to pap, so a short operand leaves the tabs untouched.
static int changeTabs(const SprmInfo *s, WordPAP *pap) {
  const uint8_t *o = s->operand;
  uint32_t size = s->size;
  int tolerances = s->sprm == 0xC615;
  if (size < 1) return Word_Err_SprmShort;
  uint32_t del = o[0];
  // Offset of the add count. Two deletions with tolerances give 1 + 2 * 2 * 2 = 9, and one
  // addition then needs 9 + 1 + 3 = 13 bytes in all.
  uint64_t addAt = 1 + 2ull * del * (tolerances ? 2 : 1);
  if (addAt + 1 > size) return Word_Err_SprmShort;
  uint32_t add = o[addAt];
  if (addAt + 1 + 3ull * add > size) return Word_Err_SprmShort;
  // Both loops below index the tab arrays by this count, so it is brought into range first.
  if (pap->itbdMac > WordTab_Max) pap->itbdMac = WordTab_Max;
  for (uint32_t k = 0; k < del; k++) {
    int d = readInt16NoInc(o + 1 + 2 * k);
    int c = tolerances ? readInt16NoInc(o + 1 + 2 * del + 2 * k) : 0;
    for (int i = 0; i < pap->itbdMac;) {
      int p = pap->rgdxaTab[i];
      // Position 720 with tolerance 25 removes tabs from 695 to 745; without tolerances the match
      // is exact. After a deletion i stays put, because the next tab has moved into this slot.
      if (p >= d - c && p <= d + c) deleteTab(pap, i);
      else i++;
    }
  }
  const uint8_t *positions = o + addAt + 1, *descriptors = positions + 2 * add;
  int before = pap->itbdMac;
  // before is the count left after the deletions, and the bound counts entries read rather than
  // tabs gained. With 60 tabs left, four additions are read (i from 0 to 3), even if some only
  // replace an existing tab.
  for (uint32_t i = 0; i < add && (int)i + before <= 63; i++) {
    int16_t p = readInt16NoInc(positions + 2 * i);
    uint8_t b = descriptors[i];
    // The low three bits are the alignment, the next three the leader: 0x2A gives jc 2 and tlc 5,
    // and the leader then becomes 1.
    uint8_t jc = b & 7, tlc = (b >> 3) & 7;
    if (jc == 7) jc = 0;
    if (tlc == 5) tlc = 1; // a middle-dot leader shows as dots
    if (tlc > 4) tlc = 0;
    int at = 0;
    while (at < pap->itbdMac && pap->rgdxaTab[at] < p) at++;
    // An equal position has its descriptor replaced instead of being entered twice, so inserting
    // into ascending tabs keeps them ascending and without duplicates.
    if (at < pap->itbdMac && pap->rgdxaTab[at] == p) {
      pap->rgtbd[at][0] = jc;
      pap->rgtbd[at][1] = tlc;
      continue;
    }
    if (pap->itbdMac >= WordTab_Max) break;
    // Runs from the top down so that each entry is copied before its slot is overwritten.
    for (int j = pap->itbdMac; j > at; j--) {
      pap->rgdxaTab[j] = pap->rgdxaTab[j - 1];
      pap->rgtbd[j][0] = pap->rgtbd[j - 1][0];
      pap->rgtbd[j][1] = pap->rgtbd[j - 1][1];
    }
    pap->rgdxaTab[at] = p;
    pap->rgtbd[at][0] = jc;
    pap->rgtbd[at][1] = tlc;
    pap->itbdMac++;
  }
  return 0;
}

// The operand is an offset into the data stream, where a 16-bit length and a modifier list stand.
// The length word is read alone first, then the list together with that word: a length of 10 reads
// 12 bytes.
static int hugePapx(const SprmInfo *s, WordPAP *pap, WordTAP *tap, wordDocInfo *info) {
  if (info->hugePapxDepth > 0) return 0; // not followed from inside another
  uint32_t offset = readUint32NoInc(s->operand);
  uint8_t *head = nullptr;
  int err = MSWord_readTable(info->dataStream, offset, 2, &head);
  if (err != 0) return err;
  uint32_t length = readUint16NoInc(head) + 2u;
  Pal_Mem_free(head);
  uint8_t *list = nullptr;
  err = MSWord_readTable(info->dataStream, offset, length, &list);
  if (err != 0) return err;
  // The list may itself hold a 0x6646, which comes back here through MSWord_Sprm_ParagraphSprmPAP.
  // The raised depth makes that inner one a no-op, and it is lowered again whether or not the list
  // succeeds.
  info->hugePapxDepth++;
  err = MSWord_Sprm_applyUpxListN(nullptr, pap, nullptr, tap, nullptr, WordUpx_PrmPara, list, length, info);
  info->hugePapxDepth--;
  Pal_Mem_free(list);
  return err;
}

int MSWord_Sprm_ParagraphSprmPAP(SprmInfo *s, WordPAP *pap, WordTAP *tap, wordDocInfo *info) {
  const uint8_t *o = s->operand;
  // Cases below that read further than their code's minimum operand test s->size again themselves.
  if (s->size < MSWord_Sprm_minimumOperand(s)) return Word_Err_SprmShort;
  switch (s->sprm) {
  // Flag bit 2 marks an alignment that must not be mirrored. 0x2461 clears it and 0x2441 tests it,
  // so 0x2461 with 0 and 0x2441 with 1 end in jc 2 whichever comes first, while a jc of 0 from
  // this case stays 0 when 0x2441 follows.
  case 0x2403: pap->jc = o[0]; pap->flags |= 2; return 0;
  case 0x2461:
    pap->jc = o[0];
    pap->flags &= ~2u;
    if (pap->fBiDi == 1) mirrorJc(pap);
    return 0;
  case 0x2441:
    pap->fBiDi = o[0];
    if (pap->fBiDi == 1 && !(pap->flags & 2)) mirrorJc(pap);
    return 0;
  case 0x2404: pap->fSideBySide = o[0]; return 0;
  case 0x2405: pap->fKeep = o[0]; return 0;
  case 0x2406: pap->fKeepFollow = o[0]; return 0;
  case 0x2407: pap->fPageBreakBefore = o[0]; return 0;
  case 0x2408: pap->brcl = 0; return 0;
  case 0x2409: pap->brcp = 0; return 0;
  case 0x240C: pap->fNoLnn = o[0]; return 0;
  case 0x2416: pap->fInTable = o[0]; return 0;
  case 0x2417: pap->fTtp = o[0]; return 0;
  case 0x244B: pap->fInnerTableCell = o[0]; return 0;
  case 0x244C: pap->fInnerTtp = o[0]; return 0;
  case 0x6649: {
    int32_t itap = readInt32NoInc(o);
    pap->itap = itap < 0 ? 0 : itap;
    return 0;
  }
  case 0x664A: {
    // Added in 64 bits so that the sum can't overflow before it is clamped: depth 2 with -3 gives
    // 0, and the largest depth with 1 stays the largest.
    int64_t itap = (int64_t)pap->itap + readInt32NoInc(o);
    pap->itap = itap < 0 ? 0 : itap > INT32_MAX ? INT32_MAX : (int32_t)itap;
    return 0;
  }
  case 0x2423: pap->wr = o[0]; return 0;
  case 0x2431: pap->fWidowControl = o[0]; return 0;
  case 0x260A: pap->ilvl = o[0]; return 0;
  case 0x261B:
    // 0x90 gives pcVert 1 and pcHorz 2; the low four bits are ignored.
    pap->pcVert = (o[0] >> 4) & 3;
    pap->pcHorz = (o[0] >> 6) & 3;
    return 0;
  case 0x2640: pap->lvl = o[0]; pap->flags |= 1; return 0;
  case 0x4600: copyStylePap(info, readUint16NoInc(o), pap); return 0;
  case 0x460B: pap->ilfo = readInt16NoInc(o); return 0;
  case 0x4424: case 0x4425: case 0x4426: case 0x4427:
  case 0x461C: case 0x461D: case 0x461E: case 0x461F:
  case 0x6424: case 0x6425: case 0x6426: case 0x6427: {
    // Paragraph borders, top, left, bottom and right in each form.
    WordBRC *sides[4] = {&pap->brcTop, &pap->brcLeft, &pap->brcBottom, &pap->brcRight};
    int form = s->sprm >= 0x6424 ? 2 : s->sprm >= 0x461C ? 1 : 0;
    static const uint16_t firsts[3] = {0x4424, 0x461C, 0x6424};
    // Within each form the codes run top, left, bottom, right, so 0x461E minus 0x461C is 2, the
    // bottom border.
    WordBRC *brc = sides[(s->sprm - firsts[form]) & 3];
    const uint8_t *c = o;
    if (form == 2) {
      if (s->size < 4) return Word_Err_SprmShort;
      MSWord_readBrc80(&c, brc);
    } else if (form == 1) {
      MSWord_readBrc10(&c, brc);
    } else {
      MSWord_readBrcW6(&c, brc);
    }
    return 0;
  }
  case 0x4622: case 0x842F: pap->dxaFromText = readUint16NoInc(o); return 0;
  case 0x6412:
    pap->dyaLine = readInt16NoInc(o);
    pap->fMultLinespace = o[2] & 1;
    return 0;
  case 0x6646: return hugePapx(s, pap, tap, info);
  case 0x840E: pap->dxaRight = readUint16NoInc(o); return 0;
  case 0x840F: pap->dxaLeft = readUint16NoInc(o); return 0;
  case 0x8411: pap->dxaLeft1 = readUint16NoInc(o); return 0;
  // The same indents in the later form, which some writers give alone.
  case 0x845D: pap->dxaRight = readUint16NoInc(o); return 0;
  case 0x845E: pap->dxaLeft = readUint16NoInc(o); return 0;
  case 0x8460: pap->dxaLeft1 = readUint16NoInc(o); return 0;
  case 0x8418: pap->dxaAbs = readInt16NoInc(o); return 0;
  case 0x8419: pap->dyaAbs = readInt16NoInc(o); return 0;
  case 0x841A: pap->dxaWidth = readInt16NoInc(o); return 0;
  case 0x842E: pap->dyaFromText = readUint16NoInc(o); return 0;
  case 0xA413: pap->dyaBefore = readUint16NoInc(o); return 0;
  case 0xA414: pap->dyaAfter = readUint16NoInc(o); return 0;
  case 0xC601: {
    // Seen from its length byte: first at 3, last at 5, the list at 7.
    const uint8_t *base = o - 1;
    // Counts the length byte too, so that it is on the same footing as the offsets from base.
    uint32_t size = s->size + 1;
    if (size < 7) return Word_Err_SprmShort;
    int first = readUint16NoInc(base + 3), last = readUint16NoInc(base + 5), istd = pap->istd;
    if (first < istd && istd < last) {
      // The list has one 16-bit style number for each style from first on. With first 10 and istd
      // 12 the entry is at 7 + 2 * 2 = 11. A list that ends before the entry leaves the paragraph
      // unchanged.
      uint32_t at = 7 + 2u * (uint32_t)(istd - first);
      if (at + 2 <= size) copyStylePap(info, readUint16NoInc(base + at), pap);
    }
    return 0;
  }
  case 0xC60D: case 0xC615: return changeTabs(s, pap);
  case 0xC63E:
    if (s->size < (info->fib.wIdent == Word_Ident6 ? 52u : 84u)) return Word_Err_SprmShort;
    return readAnld(o, s->size, &pap->anld, info);
  case 0xC66C: {
    if (s->size < 9) return Word_Err_SprmShort;
    int istd = readInt16NoInc(o);
    // buildStyleAt allocates conditional for table styles alone, so this test turns other kinds,
    // unbuilt styles and numbers out of range into style 0.
    if (istd < 0 || istd >= info->styleCount || !info->styles[istd].built ||
        info->styles[istd].conditional == nullptr)
      istd = 0;
    pap->istdTable = (int16_t)istd;
    // The high byte is optional: a 9-byte operand supplies the low byte alone.
    pap->tableStyleValue = (int16_t)(o[8] | (s->size > 9 ? o[9] << 8 : 0));
    return 0;
  }
  default: return Word_Err_SprmUnhandled;
  }
}

// ---- table rows.

static int cellLimit(const WordTAP *tap) {
  // Keeps loops over rgtc and the shading arrays inside their bounds whatever itcMac holds; a
  // negative count is taken as no cells.
  int n = tap->itcMac;
  if (n < 0) return 0;
  return n < WordTap_Cells ? n : WordTap_Cells;
}

// The operand is a cell count n, n + 1 edges of 16 bits, then n cell records; with n = 3 the
// records start at byte 9. Truncated data is accepted: cells past its end keep what they held.
static int rowDefinition(const SprmInfo *s, WordTAP *tap) {
  const uint8_t *o = s->operand, *end = o + s->size;
  if (s->size < 1) return Word_Err_SprmShort;
  int n = o[0];
  const uint8_t *c = o + 1;
  for (int i = 0; i < n + 1 && end - c >= 2; i++) {
    int16_t v = readInt16(&c);
    // Edges beyond the array are still read, because c has to pass them to reach the cell records.
    if (i <= WordTap_Cells) tap->rgdxaCenter[i] = v;
  }
  int cell = s->sprm == 0xD608 ? 20 : 10;
  for (int i = 0; i < n; i++) {
    if (end - c < cell) break;
    WordTC scratch;
    // Surplus cells are decoded into scratch, which moves c along without writing past rgtc.
    WordTC *tc = i < WordTap_Cells ? &tap->rgtc[i] : &scratch;
    if (s->sprm == 0xD608) MSWord_readTC(&c, tc);
    else if (s->sprm == 0xD606) MSWord_readTC10(&c, tc);
    else MSWord_readTCW6(&c, tc);
  }
  tap->itcMac = (int16_t)(n < WordTap_Cells ? n : WordTap_Cells);
  return 0;
}

// Operand: first cell, the limit (exclusive), a mask of sides, then a border of 4 bytes, or of 8
// when only its colour is taken. First 1 and limit 3 touch cells 1 and 2; mask 0x05 sets brc[0]
// and brc[2].
static int borderSet(const SprmInfo *s, WordTAP *tap, int colourOnly) {
  if (s->size < (colourOnly ? 11u : 7u)) return Word_Err_SprmShort;
  const uint8_t *o = s->operand;
  int first = o[0], lim = o[1], sides = o[2];
  WordBRC brc;
  initBRC(&brc);
  const uint8_t *c = o + 3;
  if (colourOnly) MSWord_readBrc(&c, &brc);
  else MSWord_readBrc80(&c, &brc);
  int limit = cellLimit(tap);
  // The cap is the current cell count, so a row without cells yet is left unchanged.
  if (lim > limit) lim = limit;
  for (int cell = first; cell < lim; cell++) {
    for (int side = 0; side < 6; side++) {
      if (!(sides & (1 << side))) continue;
      WordBRC *b = &tap->rgtc[cell].brc[side];
      // Only the colour fields are copied, so line type, width and spacing from earlier modifiers
      // survive.
      if (colourOnly) {
        b->red = brc.red;
        b->green = brc.green;
        b->blue = brc.blue;
        b->autoColour = brc.autoColour;
      } else {
        *b = brc;
      }
    }
  }
  return 0;
}

// Several cases loop up to the row's cell count, so a row definition has to be applied before them
// to have an effect on its cells.
int MSWord_Sprm_TableSprmTAP(SprmInfo *s, WordTAP *tap, wordDocInfo *info, int kind) {
  (void)info;
  (void)kind;
  const uint8_t *o = s->operand;
  if (s->size < MSWord_Sprm_minimumOperand(s)) return Word_Err_SprmShort;
  switch (s->sprm) {
  case 0x5400: tap->jc = readInt16NoInc(o); return 0;
  case 0x940E: tap->jc = (o[0] & 4) ? 1 : 2; return 0;
  case 0x3403: tap->fCantSplit = o[0]; return 0;
  case 0x3404: tap->fTableHeader = o[0]; return 0;
  case 0x560B: tap->fBiDi = readInt16NoInc(o); return 0;
  case 0x740A: {
    if (s->size < 4) return Word_Err_SprmShort;
    const uint8_t *c = o;
    MSWord_readTLP(&c, &tap->tlp);
    return 0;
  }
  case 0x9407: tap->dyaRowHeight = readUint16NoInc(o); return 0;
  case 0x9602: {
    int g = readInt16NoInc(o);
    // Moves the first edge against the change of the gap, keeping rgdxaCenter[0] + dxaGapHalf
    // constant: edge -108 and gap 108 become -70 and 70. The old gap is needed here, so it is
    // stored afterwards.
    tap->rgdxaCenter[0] = (int16_t)(tap->rgdxaCenter[0] + tap->dxaGapHalf - g);
    tap->dxaGapHalf = g;
    return 0;
  }
  case 0x9601: {
    int x = readInt16NoInc(o);
    // Chosen so that the first edge plus the half gap lands on x: x 0, gap 108 and edge -8 give
    // -100, moving the edge to -108. It is worked out before the loop, which changes
    // rgdxaCenter[0].
    int16_t delta = (int16_t)(x - tap->dxaGapHalf - tap->rgdxaCenter[0]);
    for (int i = 0; i < cellLimit(tap); i++) tap->rgdxaCenter[i] = (int16_t)(tap->rgdxaCenter[i] + delta);
    return 0;
  }
  case 0xD606: case 0xD608: case 0xD66E: return rowDefinition(s, tap);
  case 0xD605: case 0xD66F: case 0xD613: {
    // Bytes for each border; the six together need 24, 12 or 48.
    uint32_t each = s->sprm == 0xD605 ? 4 : s->sprm == 0xD66F ? 2 : 8;
    if (s->size < 6 * each) return Word_Err_SprmShort;
    const uint8_t *c = o;
    for (int i = 0; i < 6; i++) {
      if (s->sprm == 0xD605) MSWord_readBrc80(&c, &tap->rgbrcTable[i]);
      else if (s->sprm == 0xD66F) MSWord_readBrcW6(&c, &tap->rgbrcTable[i]);
      else MSWord_readBrc(&c, &tap->rgbrcTable[i]);
      // A 0xFFFF border takes 2 bytes only: stay on the fixed grid.
      c = o + (i + 1) * each;
    }
    return 0;
  }
  case 0xD609: {
    const uint8_t *c = o;
    for (int i = 0; i < cellLimit(tap) && o + s->size - c >= 2; i++) MSWord_readSHD(&c, &tap->rgshd80[i]);
    return 0;
  }
  case 0xD612: {
    const uint8_t *c = o;
    for (int i = 0; i < cellLimit(tap) && o + s->size - c >= 10; i++) MSWord_readSHDW10(&c, &tap->rgshd[i]);
    tap->fShdW10 = 1;
    return 0;
  }
  case 0xD61A: case 0xD61B: case 0xD61C: case 0xD61D: {
    int side = s->sprm - 0xD61A;
    const uint8_t *c = o;
    // Bounded by the array and the operand, not by itcMac, so these colours are stored even before
    // the row's cell count is known.
    for (uint32_t i = 0; i < s->size / 4 && i < WordTap_Cells; i++) MSWord_readCOLORREF(&c, &tap->rgtc[i].brc[side]);
    return 0;
  }
  case 0xD62B: {
    if (s->size < 2) return Word_Err_SprmShort;
    int cell = o[0];
    if (cell < cellLimit(tap)) {
      // Replaces bits 5 and 6 alone: an operand byte of 2 clears 0x20 and sets 0x40. A cell
      // outside the row is ignored without an error.
      uint16_t f = tap->rgtc[cell].flags & ~0x60u;
      f |= (uint16_t)((o[1] & 1) << 5);
      f |= (uint16_t)(((o[1] >> 1) & 1) << 6);
      tap->rgtc[cell].flags = f;
    }
    return 0;
  }
  case 0xD620: return borderSet(s, tap, 0);
  case 0xD62F: return borderSet(s, tap, 1);
  default: return Word_Err_SprmUnhandled;
  }
}

// ---- pictures.

int MSWord_Sprm_PictureSprmPIC(SprmInfo *s, WordPIC *pic, wordDocInfo *info) {
  (void)info;
  const uint8_t *o = s->operand;
  if (s->size < MSWord_Sprm_minimumOperand(s)) return Word_Err_SprmShort;
  WordBRC *sides[4] = {&pic->brcTop, &pic->brcLeft, &pic->brcBottom, &pic->brcRight};
  switch (s->sprm) {
  case 0x2E00: {
    int v = o[0];
    // Tested before the loop, so an unknown value changes none of the borders.
    if (v > 3) return Word_Err_SprmRange;
    for (WordBRC *b : sides) {
      // 1 becomes type 2, 2 becomes type 3, and both 0 and 3 become type 1.
      b->brcType = v == 1 ? 2 : v == 2 ? 3 : 1;
      b->ico = 1;
      // At 910 units to the point, the scale packBrc uses, this is 3 points wide with 1 point of
      // space.
      b->width = 2730;
      b->space = 910;
    }
    return 0;
  }
  case 0x4C02: case 0x4C03: case 0x4C04: case 0x4C05: {
    const uint8_t *c = o;
    MSWord_readBrcW6(&c, sides[s->sprm - 0x4C02]);
    return 0;
  }
  case 0x6C02: case 0x6C03: case 0x6C04: case 0x6C05: {
    const uint8_t *c = o;
    MSWord_readBrc80(&c, sides[s->sprm - 0x6C02]);
    return 0;
  }
  case 0xCE01: {
    if (s->size < 12) return Word_Err_SprmShort;
    // Listed in operand order: the value at byte 6, for instance, goes to dyaCropTop.
    int16_t *v[6] = {&pic->mx, &pic->my, &pic->dxaCropLeft, &pic->dyaCropTop, &pic->dxaCropRight,
                     &pic->dyaCropBottom};
    for (int i = 0; i < 6; i++) *v[i] = readInt16NoInc(o + 2 * i);
    return 0;
  }
  default: return Word_Err_SprmUnhandled;
  }
}
