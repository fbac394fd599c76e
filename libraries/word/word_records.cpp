// Defaults and on-disk readers of the .doc property records.
#include "libraries/word/word_records.h"

#include <string.h>

// Bytes are combined by shifts, so the result does not depend on the host's byte order: 34 12
// gives 0x1234.
uint16_t readUint16NoInc(const uint8_t *b) { return (uint16_t)(b[0] | (b[1] << 8)); }
int16_t readInt16NoInc(const uint8_t *b) { return (int16_t)readUint16NoInc(b); }
uint32_t readUint32NoInc(const uint8_t *b) {
  // Each byte is widened to uint32_t before its shift; a plain int shifted by 24 would overflow
  // for a top byte of 128 or more.
  return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}
int32_t readInt32NoInc(const uint8_t *b) { return (int32_t)readUint32NoInc(b); }

uint16_t readUint16(const uint8_t **c) {
  uint16_t v = readUint16NoInc(*c);
  *c += 2;
  return v;
}
int16_t readInt16(const uint8_t **c) { return (int16_t)readUint16(c); }
uint32_t readUint32(const uint8_t **c) {
  uint32_t v = readUint32NoInc(*c);
  *c += 4;
  return v;
}
int32_t readInt32(const uint8_t **c) { return (int32_t)readUint32(c); }

int32_t MSWord_scaleLength(int64_t value, int signed16, int32_t multiplier, int32_t divisor) {
  // Turns an operand stored unsigned back into its negative value: 0xFA60 (64096) becomes -1440,
  // which is minus one inch in twips and gives -65536. Without signed16 it would stay 64096 and
  // give 2917080.
  if (signed16) value = (int16_t)(uint16_t)(value & 0xFFFF);
  if (divisor == 0) return 0;
  // Multiplying first keeps the fraction that an early division would lose; the quotient is then
  // cut toward zero. A 32-bit value times the 32-bit multiplier always fits in 64 bits.
  int64_t r = value * (int64_t)multiplier / divisor;
  if (r > INT32_MAX) return INT32_MAX;
  if (r < INT32_MIN) return INT32_MIN;
  return (int32_t)r;
}

int32_t MSWord_twipsToInches(int64_t twips, int signed16) {
  return MSWord_scaleLength(twips, signed16, 65536, 1440);
}

int32_t MSWord_halfPointsToInches(int64_t halfPoints, int signed16) {
  // An inch has 144 half-points, so a size of 20 half-points (10 points) gives 9102.
  return MSWord_scaleLength(halfPoints, signed16, 65536, 144);
}

// One point and one eighth of a point in 16.16 inches (65536 / 72, truncated).
static const int32_t Point = 910;

void initBRC(WordBRC *brc) {
  memset(brc, 0, sizeof *brc);
  // Zeroed memory alone would leave autoColour 0, which reads as an explicit black instead of the
  // automatic colour.
  brc->autoColour = 255;
}

void initSHD(WordSHD80 *shd) { memset(shd, 0, sizeof *shd); }
void initDTTM(WordDTTM *dttm) { *dttm = 0; }
void initANLD(WordANLD *anld) { memset(anld, 0, sizeof *anld); }
void initNUMRM(WordNUMRM *numrm) { memset(numrm, 0, sizeof *numrm); }
void initDCS(WordDCS *dcs) { *dcs = 0; }
void initTLP(WordTLP *tlp) { memset(tlp, 0, sizeof *tlp); }
void initPHE(WordPHE *phe) { memset(phe, 0, sizeof *phe); }

void initCHP(WordCHP *chp) {
  memset(chp, 0, sizeof *chp);
  chp->hps = 20;
  chp->lid = 0x400;
  chp->lidFE = 0x400;
  chp->charScale = 100;
  chp->fUsePgsuSettings = 255;
  chp->fcPic = -1;
  chp->istd = 4095;
  chp->istdPara = 4095;
}

void initPAP(WordPAP *pap) {
  memset(pap, 0, sizeof *pap);
  pap->istd = 4095;
  pap->pcVert = 3;
  pap->pcHorz = 3;
  pap->fWidowControl = 1;
  // Together with fMultLinespace this means single spacing: the value counts 240ths of a line, not
  // twips.
  pap->dyaLine = 240;
  pap->fMultLinespace = 1;
  // The borders need their own init after the memset, since their default is not all zero.
  initBRC(&pap->brcTop);
  initBRC(&pap->brcLeft);
  initBRC(&pap->brcBottom);
  initBRC(&pap->brcRight);
}

void initSEP(WordSEP *sep) {
  memset(sep, 0, sizeof *sep);
  sep->bkc = 2;
  sep->fEndnote = 1;
  sep->dxaPgn = 720;
  sep->dyaPgn = 720;
  sep->dmOrientPage = 1;
  sep->pgnStart = 1;
  // In twips: a page of 8.5 by 11 inches, with side margins of 1.25 inches and top and bottom
  // margins of 1 inch below.
  sep->xaPage = 12240;
  sep->yaPage = 15840;
  sep->xaPageNUp = 12240;
  sep->yaPageNUp = 15840;
  sep->dxaLeft = 1800;
  sep->dxaRight = 1800;
  sep->dyaTop = 1440;
  sep->dyaBottom = 1440;
  sep->dyaHdrTop = 720;
  sep->dyaHdrBottom = 720;
  sep->fEvenlySpaced = 1;
  sep->dxaColumns = 720;
  initBRC(&sep->brcTop);
  initBRC(&sep->brcLeft);
  initBRC(&sep->brcBottom);
  initBRC(&sep->brcRight);
}

void initTC(WordTC *tc) {
  memset(tc, 0, sizeof *tc);
  for (int i = 0; i < 4; i++) tc->brc[i].autoColour = 255;
}

namespace {

WordTAP initialTap() {
  WordTAP tap;
  memset(&tap, 0, sizeof tap);
  for (int i = 0; i < WordTap_Cells; i++) initTC(&tap.rgtc[i]);
  for (int i = 0; i < 6; i++) initBRC(&tap.rgbrcTable[i]);
  return tap;
}

} // namespace

void initTAP(WordTAP *tap) {
  // Every paragraph starts from these: made once, copied.
  static const WordTAP initial = initialTap();
  // The copy overwrites the whole record, so nothing from an earlier row survives in it.
  memcpy(tap, &initial, sizeof *tap);
}

void MSWord_readBrc80(const uint8_t **cursor, WordBRC *brc) {
  uint16_t word = readUint16(cursor);
  if (word == 0xFFFF) {
    // Only the type is written on this path; width, spacing and colour keep what the caller had
    // there, so the record must be initialised beforehand.
    brc->brcType = 255;
    return;
  }
  uint8_t type = (uint8_t)(word >> 8);
  brc->brcType = type; // types of 26 and more draw no line
  // The low byte counts eighths of a point: 8 gives 910, one point, and 4 gives 455.
  brc->width = (int32_t)(word & 0xFF) * Point / 8;
  uint8_t ico = (*cursor)[0];
  // A colour index above 16 falls back to 0.
  brc->ico = ico > 16 ? 0 : ico;
  brc->space = (int32_t)((*cursor)[1] & 0x1F) * Point;
  *cursor += 2;
}

void MSWord_readBrcW6(const uint8_t **cursor, WordBRC *brc) {
  uint16_t word = readUint16(cursor);
  if (word == 0xFFFF) {
    brc->brcType = 255;
    return;
  }
  brc->brcType = (uint8_t)((word >> 3) & 3);
  brc->ico = (uint8_t)((word >> 6) & 0x1F);
  brc->space = (int32_t)((word >> 11) & 0x1F) * Point;
  // The three width bits count steps of three quarters of a point: 2 gives 1365. The largest
  // result, 4777 for 7, is below the mask, so the mask alters no width.
  brc->width = ((int32_t)(word & 7) * Point * 3 / 4) & 0x1FFF;
}

void MSWord_readBrc10(const uint8_t **cursor, WordBRC *brc) {
  uint16_t word = readUint16(cursor);
  if (word == 0xFFFF) {
    brc->brcType = 255;
    return;
  }
  // The word holds two line widths and the gap between them, and their sum picks the border type.
  // 0x0049 splits into 1, 1 and 1: total 3, type 3, width one point.
  int line2 = word & 7, between = (word >> 3) & 7, line1 = (word >> 6) & 7;
  int total = line1 + between + line2;
  brc->width = line1 * Point;
  switch (total) {
  case 1: case 2: case 3: brc->brcType = (uint8_t)total; break;
  case 4: brc->brcType = 2; break;
  // Totals 6 and 7 replace the width taken from line1 with one point.
  case 6: brc->brcType = 6; brc->width = Point; break;
  case 7: brc->brcType = 5; brc->width = Point; break;
  default: brc->brcType = 0; break; // 0, 5 and 8 or more
  }
  brc->ico = 1;
  brc->space = (int32_t)((word >> 9) & 0x1F) * Point;
}

void MSWord_readCOLORREF(const uint8_t **cursor, WordBRC *brc) {
  const uint8_t *b = *cursor;
  brc->autoColour = b[3];
  if (b[3] == 255) {
    // With the automatic flag the three stored colour bytes are ignored and zeroed.
    brc->red = brc->green = brc->blue = 0;
  } else {
    brc->red = b[0];
    brc->green = b[1];
    brc->blue = b[2];
  }
  *cursor += 4;
}

void MSWord_readBrc(const uint8_t **cursor, WordBRC *brc) {
  // Only the colour fields change; type, width and spacing stay as an earlier read or init left
  // them. The four bytes after the colour are skipped.
  MSWord_readCOLORREF(cursor, brc);
  *cursor += 4;
}

void MSWord_Sprm_setSHD(uint16_t value, WordSHD80 *shd) {
  // Five bits, five bits and the remaining six: 0x0441 gives icoFore 1, icoBack 2 and ipat 1.
  shd->icoFore = (uint8_t)(value & 0x1F);
  shd->icoBack = (uint8_t)((value >> 5) & 0x1F);
  shd->ipat = (uint8_t)(value >> 10);
}

void MSWord_readSHD(const uint8_t **cursor, WordSHD80 *shd) { MSWord_Sprm_setSHD(readUint16(cursor), shd); }

void MSWord_readSHDW10(const uint8_t **cursor, WordSHD *shd) {
  memcpy(shd->fore, *cursor, 4);
  memcpy(shd->back, *cursor + 4, 4);
  *cursor += 8;
  shd->ipat = readUint16(cursor);
}

void MSWord_readTC(const uint8_t **cursor, WordTC *tc) {
  tc->flags = readUint16(cursor) & 0x1FF;
  *cursor += 2;
  // Fills the top, left, bottom and right borders in that order; the two diagonal ones are not
  // touched.
  for (int i = 0; i < 4; i++) MSWord_readBrc80(cursor, &tc->brc[i]);
}

void MSWord_readTC10(const uint8_t **cursor, WordTC *tc) {
  // Only the two merge flags are kept, so the other flag bits end up clear.
  tc->flags = readUint16(cursor) & 3;
  for (int i = 0; i < 4; i++) MSWord_readBrc10(cursor, &tc->brc[i]);
}

void MSWord_readTCW6(const uint8_t **cursor, WordTC *tc) {
  tc->flags = readUint16(cursor) & 3;
  for (int i = 0; i < 4; i++) MSWord_readBrcW6(cursor, &tc->brc[i]);
}

void MSWord_readTLP(const uint8_t **cursor, WordTLP *tlp) {
  tlp->itl = readUint16(cursor);
  uint16_t grfatl = readUint16(cursor);
  // Nine flag bits are split over two bytes: 0x0120 leaves 0x20 here and 1 in grfatlHigh.
  tlp->grfatl = (uint8_t)grfatl;
  tlp->grfatlHigh = (uint8_t)((grfatl >> 8) & 1);
}

int32_t MSWord_readFSPA(const uint8_t **cursor, WordFSPA *fspa) {
  // Each read moves the cursor, so the order of these statements is the file's layout; swapping
  // two would exchange their fields.
  fspa->spid = readInt32(cursor);
  fspa->xaLeft = readInt32(cursor);
  fspa->yaTop = readInt32(cursor);
  fspa->xaRight = readInt32(cursor);
  fspa->yaBottom = readInt32(cursor);
  fspa->flags = readUint16(cursor);
  fspa->cTxbx = readInt32(cursor);
  return fspa->cTxbx;
}

void MSWord_Sprm_setDTTM(uint32_t value, WordDTTM *dttm) { *dttm = value; }

void MSWord_Sprm_setANLV(const uint8_t *b, WordANLV *anlv) {
  anlv->nfc = b[0];
  anlv->cxchTextBefore = b[1];
  anlv->cxchTextAfter = b[2];
  anlv->flags1 = b[3];
  anlv->flags2 = b[4];
  anlv->kulIco = b[5];
  // Takes a plain pointer and fixed offsets, so the caller must step over the 16 bytes itself.
  anlv->ftc = readUint16NoInc(b + 6);
  anlv->hps = readUint16NoInc(b + 8);
  anlv->iStartAt = readUint16NoInc(b + 10);
  anlv->dxaIndent = readUint16NoInc(b + 12);
  anlv->dxaSpace = readUint16NoInc(b + 14);
}
