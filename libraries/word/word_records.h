// The property records of a .doc file as the reader expands them: character
// (CHP), paragraph (PAP), section (SEP), table-row (TAP) with its cells (TC),
// picture (PIC) properties and the small records inside them. A record starts
// from the defaults its init function sets; property modifiers
// (word_sprm.h) then change it. The readers here decode the on-disk forms of
// borders, cells, shading, colours, table looks and shape anchors; each takes
// a cursor (a pointer to a byte pointer) and advances it. They do not know
// the end of the data: the caller checks that the record's bytes are there.
//
// Lengths stay in the file's units (twips, half-points) except border widths
// and spacings, which are 16.16 inches (65536 per inch).
#pragma once

#include <stdint.h>

// ---- little-endian cursor readers; the data need not be aligned.
uint16_t readUint16(const uint8_t **cursor);
int16_t readInt16(const uint8_t **cursor);
uint32_t readUint32(const uint8_t **cursor);
int32_t readInt32(const uint8_t **cursor);
uint16_t readUint16NoInc(const uint8_t *bytes);
int16_t readInt16NoInc(const uint8_t *bytes);
uint32_t readUint32NoInc(const uint8_t *bytes);
int32_t readInt32NoInc(const uint8_t *bytes);

// ---- lengths. Every twips and half-point conversion goes through
// MSWord_scaleLength: the value's low 16 bits are taken as int16_t when
// signed16 is set (a field that holds a 16-bit operand unsigned), the
// product is formed in 64 bits and the result clamped to int32_t.
int32_t MSWord_scaleLength(int64_t value, int signed16, int32_t multiplier, int32_t divisor);
// Twips (1/1440 inch) and half-points to 16.16 inches.
int32_t MSWord_twipsToInches(int64_t twips, int signed16);
int32_t MSWord_halfPointsToInches(int64_t halfPoints, int signed16);

typedef struct WordBRC {
  uint8_t brcType;   // 255: no border given
  uint8_t ico;
  int32_t width;     // 16.16 inches
  int32_t space;     // 16.16 inches
  uint8_t red, blue, green;
  uint8_t autoColour; // 255: automatic colour (ico applies)
} WordBRC;

typedef struct WordSHD80 {
  uint8_t icoFore, icoBack, ipat;
} WordSHD80;

typedef struct WordSHD {
  uint8_t fore[4]; // red, green, blue, flag
  uint8_t back[4];
  uint16_t ipat;
} WordSHD;

typedef uint32_t WordDTTM;
typedef uint32_t WordDCS;

typedef struct WordNUMRM {
  uint8_t bytes[128];
} WordNUMRM;

// Auto-numbering of a paragraph (the Word 6 form).
typedef struct WordANLD {
  uint8_t nfc, cxchTextBefore, cxchTextAfter;
  uint8_t flags1; // jc:2 fPrev fHang fSetBold fSetItalic fSetSmallCaps fSetCaps
  uint8_t flags2; // fSetStrike fSetKul fPrevSpace fBold fItalic fSmallCaps fCaps fStrike
  uint8_t kulIco; // kul:3 ico:5
  uint16_t ftc, hps, iStartAt;
  int16_t dxaIndent;
  uint16_t dxaSpace;
  uint8_t fNumber1, fNumberAcross, fRestartHdn, fSpareX;
  uint16_t rgxch[32];
} WordANLD;

// Auto-numbering level, 16 bytes as in the file.
typedef struct WordANLV {
  uint8_t nfc, cxchTextBefore, cxchTextAfter;
  uint8_t flags1, flags2;
  uint8_t kulIco;
  uint16_t ftc, hps, iStartAt, dxaIndent, dxaSpace;
} WordANLV;

typedef struct WordPHE {
  uint32_t words[3];
} WordPHE;

typedef struct WordTLP {
  uint32_t itl;
  uint8_t grfatl;     // fBorders … fHdrCols
  uint8_t grfatlHigh; // bit 0: fLastCol
} WordTLP;

typedef struct WordCHP {
  uint8_t fBold, fItalic, fRMarkDel, fOutline, fFldVanish, fSmallCaps, fCaps, fVanish, fRMark,
      fSpec, fStrike, fObj, fShadow;
  uint8_t fLowerCase;
  uint8_t fData, fOle2, fBiDi, fEmboss, fImprint, fDStrike;
  uint8_t fUsePgsuSettings;
  uint16_t ftcAscii, ftcFE, ftcOther;
  uint16_t hps;
  uint32_t dxaSpace;
  uint8_t iss, kul, ico;
  uint8_t cv[3];
  int16_t hpsPos;
  uint16_t lid, lidFE;
  uint8_t idctHint;
  uint16_t charScale;
  int32_t fcPic;
  int32_t fcObj;
  int16_t ibstRMark, ibstRMarkDel;
  WordDTTM dttmRMark, dttmRMarkDel;
  uint16_t istd;
  int16_t ftcSym;
  uint16_t xchSym;
  int16_t idslRMReason;
  int16_t hpsKern;
  uint8_t icoHighlight, fHighlight, fChsDiff, fPropRMark;
  int16_t ibstPropRMark;
  WordDTTM dttmPropRMark;
  uint8_t sfxtText, fDispFldRMark;
  int16_t ibstDispFldRMark;
  WordDTTM dttmDispFldRMark;
  uint16_t xstDispFldRMark[16];
  uint32_t shadingFlags; // bit 0 shd80 given, bit 1 shd given
  WordSHD80 shd80;
  WordSHD shd;
  int16_t chs;
  uint16_t istdPara;
} WordCHP;

enum { WordTab_Max = 64 };

typedef struct WordPAP {
  uint16_t istd;
  uint8_t jc;
  uint8_t fKeep, fKeepFollow, fPageBreakBefore;
  uint8_t pcVert, pcHorz;
  uint8_t brcp, brcl;
  uint8_t ilvl;
  int16_t ilfo;
  uint8_t fNoLnn, fSideBySide, fWidowControl;
  uint32_t dxaRight, dxaLeft, dxaLeft1;
  int16_t dyaLine;
  int16_t fMultLinespace;
  uint32_t dyaBefore, dyaAfter;
  uint8_t fBiDi, fInTable, fTtp, wr;
  int16_t dxaAbs, dyaAbs, dxaWidth;
  WordBRC brcTop, brcLeft, brcBottom, brcRight;
  uint32_t dxaFromText, dyaFromText;
  WordANLD anld;
  uint16_t itbdMac;
  int16_t rgdxaTab[WordTab_Max];
  uint8_t rgtbd[WordTab_Max][2]; // jc, tlc
  int16_t tableStyleValue;
  int16_t istdTable;
  uint8_t lvl;
  uint32_t flags; // bit 0 outline level given, bit 1 jc set by the Word 97 form
  int32_t itap;                     // table depth (1 a table, 2 a table in a cell ...)
  uint8_t fInnerTableCell, fInnerTtp; // ends a cell, a row, of a table inside a cell
} WordPAP;

enum { WordSep_Columns = 45 };

typedef struct WordSEP {
  uint8_t bkc, fTitlePage, fAutoPgn, nfcPgn, fUnlocked, cnsPgn, fPgnRestart, fEndnote, lnc, grpfIhdt;
  uint16_t nLnnMod;
  uint32_t dxaLnn;
  uint16_t dxaPgn, dyaPgn;
  uint8_t lBetween, vjc;
  uint16_t dmBinFirst, dmBinOther, dmPaperReq;
  WordBRC brcTop, brcLeft, brcBottom, brcRight;
  uint32_t dxtCharSpace;
  uint8_t fPropRMark;
  int16_t ibstPropRMark;
  WordDTTM dttmPropRMark;
  uint32_t dyaLinePitch;
  uint16_t clm;
  uint8_t dmOrientPage, iHeadingPgn;
  uint16_t pgnStart, lnnMin, wTextFlow, pgbProp;
  uint32_t xaPage, yaPage, xaPageNUp, yaPageNUp, dxaLeft, dxaRight, dyaTop, dyaBottom, dzaGutter,
      dyaHdrTop, dyaHdrBottom;
  uint16_t ccolM1;
  uint8_t fEvenlySpaced;
  uint32_t dxaColumns;
  uint32_t rgdxaColumnWidthSpacing[2 * WordSep_Columns];
  uint8_t fBiDi, fRTLGutter;
  WordANLV olstAnm[9];
  uint8_t fRestartHdr;
  uint16_t olstText[32];
} WordSEP;

typedef struct WordTC {
  uint16_t flags; // fFirstMerged fMerged fVertical fBackward fRotateFont fVertMerge fVertRestart vertAlign:2
  WordBRC brc[6]; // top, left, bottom, right, diagonal down, diagonal up
} WordTC;

enum { WordTap_Cells = 64 };

typedef struct WordTAP {
  int16_t jc;
  int32_t dxaGapHalf;
  int32_t dyaRowHeight;
  uint8_t fCantSplit, fTableHeader;
  WordTLP tlp;
  int16_t itcMac;
  int16_t rgdxaCenter[WordTap_Cells + 1];
  WordTC rgtc[WordTap_Cells];
  int32_t fShdW10;
  int16_t fBiDi;
  WordSHD80 rgshd80[WordTap_Cells];
  WordSHD rgshd[WordTap_Cells];
  WordBRC rgbrcTable[6];
} WordTAP;

typedef struct WordPIC {
  int16_t mx, my, dxaCropLeft, dyaCropTop, dxaCropRight, dyaCropBottom;
  WordBRC brcTop, brcLeft, brcBottom, brcRight;
} WordPIC;

typedef struct WordFSPA {
  int32_t spid, xaLeft, yaTop, xaRight, yaBottom;
  uint16_t flags;
  int32_t cTxbx;
} WordFSPA;

void initCHP(WordCHP *chp);
void initPAP(WordPAP *pap);
void initSEP(WordSEP *sep);
void initTAP(WordTAP *tap);
void initTC(WordTC *tc);
void initBRC(WordBRC *brc);
void initSHD(WordSHD80 *shd);
void initDTTM(WordDTTM *dttm);
void initANLD(WordANLD *anld);
void initNUMRM(WordNUMRM *numrm);
void initDCS(WordDCS *dcs);
void initTLP(WordTLP *tlp);
void initPHE(WordPHE *phe);

// Borders: the 4-byte Word 97 form (2 bytes only for 0xFFFF), the 2-byte
// Word 6/95 and Word 2 forms, the 8-byte Word 2000 form (colour only) and a
// 4-byte colour.
void MSWord_readBrc80(const uint8_t **cursor, WordBRC *brc);
void MSWord_readBrcW6(const uint8_t **cursor, WordBRC *brc);
void MSWord_readBrc10(const uint8_t **cursor, WordBRC *brc);
void MSWord_readBrc(const uint8_t **cursor, WordBRC *brc);
void MSWord_readCOLORREF(const uint8_t **cursor, WordBRC *brc);
void MSWord_readSHD(const uint8_t **cursor, WordSHD80 *shd);
void MSWord_readSHDW10(const uint8_t **cursor, WordSHD *shd);
// Cells: 20 bytes (Word 97), 10 bytes (Word 2 and Word 6/95 forms).
void MSWord_readTC(const uint8_t **cursor, WordTC *tc);
void MSWord_readTC10(const uint8_t **cursor, WordTC *tc);
void MSWord_readTCW6(const uint8_t **cursor, WordTC *tc);
void MSWord_readTLP(const uint8_t **cursor, WordTLP *tlp);
// 26 bytes; returns cTxbx.
int32_t MSWord_readFSPA(const uint8_t **cursor, WordFSPA *fspa);
void MSWord_Sprm_setSHD(uint16_t value, WordSHD80 *shd);
void MSWord_Sprm_setDTTM(uint32_t value, WordDTTM *dttm);
// 16 bytes.
void MSWord_Sprm_setANLV(const uint8_t *bytes, WordANLV *anlv);
