// The .doc reader's per-document record (wordDocInfo) and the readers of the
// file's tables into it: the file information block (FIB) of Word 6/95 and
// Word 97-2003 files read into one Word 97 layout, the document properties
// (DOP), the piece table with the cp/fc questions answered from it, the
// section table, the font table, the style sheet, the field tables, the
// bookmarks and the header-story table.
//
// The driver opens the compound file and its streams, then calls the
// readers in order (FIB, DOP, header stories, sections, pieces, fonts,
// bookmarks, fields, styles). Every number taken from the file is bounded
// before use: a table whose fc and lcb leave its stream fails with 3600
// (end of stream), a table that contradicts itself is read as far as it is
// consistent or dropped, as each reader says. The record and everything it
// owns are freed by wordDocInfo_destroy.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/strings/codepages/uconv.h"
#include "libraries/streams/ole/ole.h"
#include "libraries/word/word_error.h"
#include "libraries/word/word_records.h"

struct Kelda_Context;

enum { Word_Ident6 = 0xA5DC, Word_Ident8 = 0xA5EC };

// The fc/lcb pairs of the Word 97-2003 FIB, by number.
enum {
  WordFib_StshfOrig = 0, WordFib_Stshf = 1, WordFib_PlcffndRef = 2, WordFib_PlcffndTxt = 3,
  WordFib_PlcfandRef = 4, WordFib_PlcfandTxt = 5, WordFib_PlcfSed = 6, WordFib_PlcfPad = 7,
  WordFib_PlcfPhe = 8, WordFib_SttbfGlsy = 9, WordFib_PlcfGlsy = 10, WordFib_PlcfHdd = 11,
  WordFib_PlcfBteChpx = 12, WordFib_PlcfBtePapx = 13, WordFib_PlcfSea = 14, WordFib_SttbfFfn = 15,
  WordFib_PlcfFldMom = 16, WordFib_PlcfFldHdr = 17, WordFib_PlcfFldFtn = 18, WordFib_PlcfFldAtn = 19,
  WordFib_PlcfFldMcr = 20, WordFib_SttbfBkmk = 21, WordFib_PlcfBkf = 22, WordFib_PlcfBkl = 23,
  WordFib_Cmds = 24, WordFib_PlcMcr = 25, WordFib_SttbfMcr = 26, WordFib_PrDrvr = 27,
  WordFib_PrEnvPort = 28, WordFib_PrEnvLand = 29, WordFib_Wss = 30, WordFib_Dop = 31,
  WordFib_SttbfAssoc = 32, WordFib_Clx = 33, WordFib_PlcfPgdFtn = 34, WordFib_AutosaveSource = 35,
  WordFib_GrpXstAtnOwners = 36, WordFib_SttbfAtnbkmk = 37, WordFib_PlcfdoaMom = 38,
  WordFib_PlcfdoaHdr = 39, WordFib_PlcspaMom = 40, WordFib_PlcspaHdr = 41, WordFib_PlcfAtnbkf = 42,
  WordFib_PlcfAtnbkl = 43, WordFib_Pms = 44, WordFib_FormFldSttbs = 45, WordFib_PlcfendRef = 46,
  WordFib_PlcfendTxt = 47, WordFib_PlcfFldEdn = 48, WordFib_PlcfpgdEdn = 49, WordFib_DggInfo = 50,
  WordFib_SttbfRMark = 51, WordFib_SttbCaption = 52, WordFib_SttbAutoCaption = 53,
  WordFib_Plcfwkb = 54, WordFib_Plcfspl = 55, WordFib_PlcftxbxTxt = 56, WordFib_PlcfFldTxbx = 57,
  WordFib_PlcfHdrtxbxTxt = 58, WordFib_PlcfFldHdrTxbx = 59, WordFib_StwUser = 60,
  WordFib_Sttbttmbd = 61, WordFib_Unused = 62, WordFib_PgdMother = 63, WordFib_BkdMother = 64,
  WordFib_PgdFtn = 65, WordFib_BkdFtn = 66, WordFib_PgdEdn = 67, WordFib_BkdEdn = 68,
  WordFib_SttbfIntlFld = 69, WordFib_RouteSlip = 70, WordFib_SttbSavedBy = 71, WordFib_SttbFnm = 72,
  WordFib_PlcfLst = 73, WordFib_PlfLfo = 74, WordFib_PlcftxbxBkd = 75, WordFib_PlcftxbxHdrBkd = 76,
  WordFib_DocUndo = 77, WordFib_Rgbuse = 78, WordFib_Usp = 79, WordFib_Uskf = 80,
  WordFib_PlcupcRgbuse = 81, WordFib_PlcupcUsp = 82, WordFib_SttbGlsyStyle = 83, WordFib_Plgosl = 84,
  WordFib_Plcocx = 85, WordFib_PlcfbteLvc = 86, WordFib_Modified = 87, WordFib_PlcflvcPre10 = 88,
  WordFib_Plcasumy = 89, WordFib_Plcfgram = 90, WordFib_SttbListNames = 91, WordFib_SttbfUssr = 92,
  WordFib_Pairs = 93,      // pairs the reader keeps (the 87th, a time stamp, stays 0)
  WordFib_WriterPairs = 108 // pairs the writer's FIB holds
};

// Bits of the FIB's flag word.
enum {
  WordFib_fDot = 0x1, WordFib_fGlsy = 0x2, WordFib_fComplex = 0x4, WordFib_fHasPic = 0x8,
  WordFib_cQuickSaves = 0xF0, WordFib_fEncrypted = 0x100, WordFib_fWhichTblStm = 0x200,
  WordFib_fReadOnlyRecommended = 0x400, WordFib_fWriteReservation = 0x800,
  WordFib_fExtChar = 0x1000, WordFib_fLoadOverride = 0x2000, WordFib_fFarEast = 0x4000,
  WordFib_fCrypto = 0x8000
};

typedef struct WordFcLcb {
  uint32_t fc, lcb;
} WordFcLcb;

// The FIB, in the Word 97-2003 layout whatever the file's version; the
// writer's uses all 108 pairs and the two trailing words.
typedef struct WordFIB {
  uint16_t wIdent, nFib, nProduct, lid;
  int16_t pnNext;
  uint16_t flags; // WordFib_f*
  uint16_t nFibBack;
  uint32_t lKey;
  uint8_t envr, flags2;
  uint16_t chs, chsTables;
  uint32_t fcMin, fcMac;
  uint16_t csw;
  uint16_t wMagicCreated, wMagicRevised, wMagicCreatedPrivate, wMagicRevisedPrivate;
  uint16_t pnFbpChpFirst_W6, pnChpFirst_W6, cpnBteChp_W6, pnFbpPapFirst_W6, pnPapFirst_W6,
      cpnBtePap_W6, pnFbpLvcFirst_W6, pnLvcFirst_W6, cpnBteLvc_W6;
  int16_t lidFE;
  uint16_t clw;
  uint32_t cbMac, lProductCreated, lProductRevised;
  uint32_t ccpText, ccpFtn, ccpHdd, ccpMcr, ccpAtn, ccpEdn, ccpTxbx, ccpHdrTxbx;
  uint32_t pnFbpChpFirst, pnChpFirst, cpnBteChp, pnFbpPapFirst, pnPapFirst, cpnBtePap,
      pnFbpLvcFirst, pnLvcFirst, cpnBteLvc, fcIslandFirst, fcIslandLim;
  uint16_t cfclcb;
  WordFcLcb pair[WordFib_WriterPairs];
  uint16_t cswNew, nFibNew;
} WordFIB;

// The document properties, fields of the 500-byte Word 97-2003 form; the
// typography and grid blocks and what follows them are kept as their bytes.
typedef struct WordDOP {
  uint16_t flags0;  // fFacingPages fWidowControl fPMHMainDoc grfSuppression:2 fpc:2 unused grpfIhdt:8
  uint16_t ftn;     // rncFtn:2 nFtn:14
  uint16_t flags4, flags6;
  uint16_t copts;
  uint16_t dxaTab;
  uint16_t wSpare;
  uint16_t dxaHotZ;
  uint16_t cConsecHypLim;
  uint16_t wSpare2;
  WordDTTM dttmCreated, dttmRevised, dttmLastPrint;
  uint16_t nRevision;
  uint32_t tmEdited, cWords, cCh;
  uint16_t cPg;
  uint32_t cParas;
  uint16_t edn;     // rncEdn:2 nEdn:14
  uint16_t epc;     // epc:2 nfcFtnRef:4 nfcEdnRef:4 and flags
  uint32_t cLines, cWordsFtnEdn, cChFtnEdn;
  uint16_t cPgFtnEdn;
  uint32_t cParasFtnEdn, cLinesFtnEdn;
  uint32_t lKeyProtDoc;
  uint16_t view;    // wvkSaved:3 wScaleSaved:9 zkSaved:2 and flags
  uint32_t coptsExt;
  uint16_t adt;
  uint8_t rest[410]; // offsets 90 to 499
} WordDOP;

enum { WordDop_Size = 500 };

static inline int WordDOP_grpfIhdt(const WordDOP *d) { return d->flags0 >> 8; }
static inline int WordDOP_fProtEnabled(const WordDOP *d) { return (d->flags6 >> 9) & 1; }
static inline int WordDOP_fRMView(const WordDOP *d) { return (d->flags6 >> 11) & 1; }
static inline int WordDOP_fLockRev(const WordDOP *d) { return (d->flags6 >> 14) & 1; }
static inline int WordDOP_fLockAtn(const WordDOP *d) { return (d->flags6 >> 4) & 1; }

// Stories.
enum {
  WordStory_Main = 0, WordStory_Footnotes = 1, WordStory_Headers = 2, WordStory_Macros = 3,
  WordStory_Annotations = 4, WordStory_Endnotes = 5, WordStory_Textboxes = 6,
  WordStory_HeaderTextboxes = 7, WordStory_End = 8
};

typedef struct WordPieceTable {
  uint8_t *clx;            // the CLX as read
  uint32_t clxLength;
  uint32_t prmCount;       // property entries of the CLX
  uint32_t *prmOffsets;    // offset in clx of each entry's 16-bit byte count
  uint8_t *plcPcd;         // n + 1 cps then n 8-byte descriptors
  uint32_t pieceCount;
  int madeUp;              // no CLX: fc = fcMin + cp, 8-bit text
  int ascending;           // the cps never fall: a piece is found by halving
} WordPieceTable;

typedef struct WordSection {
  int32_t start, end;
  uint8_t *sepx;           // 16-bit length then the modifiers; null when none
  uint32_t sepxLength;     // bytes at sepx
} WordSection;

typedef struct WordFont {
  uint8_t prq, fTrueType, ff;
  uint16_t wWeight;
  uint8_t chs;
  uint8_t panose[10];
  uint32_t fontSignature[6];
  uint16_t *name;          // NUL-terminated
  uint8_t symbolKind;      // 1 Symbol's codes, 2 Wingdings', 0 a text face (by its name)
} WordFont;

typedef struct WordSTSHI {
  uint16_t cstd, cbSTDBaseInFile, fStdStylenamesWritten, stiMaxWhenSaved, istdMaxFixedWhenSaved,
      nVerBuiltInNamesWhenSaved, ftcAsci, ftcFE, ftcOther, ftcBi;
} WordSTSHI;

typedef struct WordSTD {
  uint16_t sti, flags, sgc, istdBase, cupx, istdNext, bchUpe, fAutoRedef, fHidden;
} WordSTD;

enum { WordStyle_Conditions = 12, WordStyle_None = 4095 };

typedef struct WordStyle {
  uint8_t built, inProgress;
  uint8_t sgc;             // the kind: 1 paragraph, 2 character, 3 table, 4 list; 0 for an empty slot
  uint16_t sti, istdNext;
  uint16_t istdBase;       // as the file gives it (4095 for none)
  uint16_t *name;          // NUL-terminated; null for an empty slot
  WordPAP pap;
  WordCHP chp;
  WordCHP *conditional;    // table styles: 12 conditional character sets, else null
} WordStyle;

// One entry of a bookmark walk.
typedef struct WordBookmark {
  uint16_t *name;
  int32_t start, end;
  void *object;            // the document object that opened it
} WordBookmark;

typedef struct WordBookmarkEnd {
  int32_t end;
  int32_t index;
} WordBookmarkEnd;

enum { Word_NoBookmark = 0x7FFFFFFF };

typedef struct WordBookmarks {
  int32_t count;
  WordBookmark *marks;
  WordBookmarkEnd *ends;   // sorted by end cp
  int32_t nextStart, lastStart, nextEnd, lastEnd;
  int32_t sectionStart, sectionEnd;
} WordBookmarks;

enum { WordField_Tables = 7 };

typedef struct wordDocInfo {
  struct Kelda_Context *context;
  Ole_docFile *docFile;
  Ole_stream *wordStream;  // "WordDocument"
  Ole_stream *tableStream; // "0Table"/"1Table"; the word stream in Word 6/95 files
  Ole_stream *dataStream;  // "Data" (null when absent); the word stream in Word 6/95 files
  WordFIB fib;
  WordDOP dop;
  int32_t storyStart[WordStory_End + 1];
  int currentStory;
  int headerStoryCounter;
  int grpfIhdt;            // the current section's
  WordPieceTable pieces;
  WordSection *sections;
  int32_t sectionCount;
  WordFont *fonts;
  int32_t fontCount;
  int32_t symbolFont, wingdingsFont; // -1 when absent
  WordSTSHI stshi;
  uint8_t *stsh;           // the style sheet's bytes
  uint32_t stshLength;
  WordStyle *styles;
  int32_t styleCount;
  int32_t defaultParaStyle, defaultCharStyle, tableStyle;
  int32_t currentTableStyle; // the table style of the table being built, -1 none
  uint8_t *fieldTable[WordField_Tables];
  int32_t fieldCount[WordField_Tables];
  uint32_t *plcfhdd;       // header-story cps
  int32_t hddCount;
  WordBookmarks *bookmarks;
  struct WordLists *lists; // the list model (word_lists.h); null before it is read
  int hugePapxDepth;       // a huge paragraph list being applied
  int styleDepth;          // styles being built or rebuilt inside one another
  // Drawings (word_drawing.h): the shape-anchor tables of the main text and
  // the headers as read, with their entry counts; the drawing group and its
  // drawings in file order.
  uint8_t *spa[2];
  int32_t spaCount[2];
  struct Escher *escher;
  struct Escher_Drawing **drawings;
  uint32_t drawingCount;
  int32_t dyaHdrTop;       // the current section's, for header drawings
  // Text boxes (word_drawing.h): the story and break-descriptor tables of
  // the main and header text boxes (WordTxbx_*), with their counts.
  uint8_t *txbx[4];
  int32_t txbxCount[4];
  int linkedTextBoxes;     // a chain of linked boxes was met
  // The reader's document builder while the document is built: text
  // boxes add their stories through it (null outside a load).
  void *builder;
} wordDocInfo;

// A new record (all tables empty, font indexes -1) or null.
wordDocInfo *wordDocInfo_create(struct Kelda_Context *context);
// Frees the record and its tables; the streams and the compound file stay
// the opener's. Null is accepted.
void wordDocInfo_destroy(wordDocInfo *info);

// ---- FIB and streams.
// Opens "WordDocument", reads the FIB by its first word (3845 for an unknown
// one), opens the table stream ("1Table" or "0Table") and "Data" of a Word
// 97-2003 file, and sets the story start cps. The streams are closed by the
// compound file's close.
int openDocumentStreamsAndFIB(wordDocInfo *info);
int readWord80FIB(wordDocInfo *info);
int readWord60FIB(wordDocInfo *info);
// Story starts from the ccp fields (clamped to the cp range of int32_t).
void MSWord_setStoryStarts(wordDocInfo *info);
// 0 for 0; 1 and 51 returned (a remembered out of memory is marked
// ignored); any other error remembered and 0 returned.
int MSWord_suppressError(int error, int *remembered);

// Reads fc/lcb bytes of a stream into a new buffer (*out, caller frees; null
// for lcb 0). 3600 when fc + lcb passes the stream's end, 1 out of memory.
int MSWord_readTable(Ole_stream *stream, uint32_t fc, uint32_t lcb, uint8_t **out);

// ---- DOP.
int buildDOP(wordDocInfo *info);
int readDOPFib_0_102(wordDocInfo *info);
int readDOPFib_103_105(wordDocInfo *info);
int readDOPFib_106_on(wordDocInfo *info);
// The 500-byte form of a DOP, and back.
void MSWord_packDOP(const WordDOP *dop, uint8_t *bytes);
void MSWord_unpackDOP(const uint8_t *bytes, uint32_t length, WordDOP *dop);
// The DOP as the file holds it, for a save to keep (a new block the caller
// frees, *length at least 500 bytes): the record as read, under the bytes
// of a Word 97-2003 file's own DOP, all lcbDop of them (at most 4096, dates
// and the fields of later versions with them). 0 or 1 (out of memory).
int MSWord_keepDOP(wordDocInfo *info, uint8_t **bytes, uint32_t *length);

// ---- pieces.
int buildPieceTable(wordDocInfo *info);
int cpToFc(int32_t cp, uint32_t *fc, int *is16Bit, wordDocInfo *info);
int fcToCp(uint32_t fc, int32_t *cp, wordDocInfo *info);
void getCpFromFc(int32_t hintCp, uint32_t fc, int32_t *cp, wordDocInfo *info);
int getPieceBoundsCp(int32_t cp, int32_t *start, int32_t *end, int *is16Bit, wordDocInfo *info);
int getStartOfNextPieceCp(int32_t cp, int32_t *next, wordDocInfo *info);
int getEndOfCurrentPieceCp(int32_t cp, int32_t *last, wordDocInfo *info);
uint32_t actualFc(uint32_t fc, int *is16Bit, wordDocInfo *info);
int inSamePiece(int32_t a, int32_t b, int *flag, wordDocInfo *info);
// Piece i's start cp, descriptor fc and prm (i below pieceCount).
int32_t MSWord_pieceCp(const wordDocInfo *info, uint32_t i);
// The first piece i with cp(i) <= cp < cp(i + 1) (with lastInclusive, cp
// may also be the last piece's end), or -1.
int64_t MSWord_findPiece(const wordDocInfo *info, int32_t cp, int lastInclusive);
uint16_t MSWord_piecePrm(const wordDocInfo *info, uint32_t i);

// 8-bit text of a piece or record.
typedef struct WordText8 {
  int is16Bit;
  uint32_t count;
  const uint8_t *bytes;
} WordText8;

// The decoder's state across calls.
typedef struct WordDecoder {
  Uconv_FilterState state;
  struct Kelda_Context *context;
} WordDecoder;

int languageIdToCodepage(int lid);
// The code page (engine encoding number) of a font's character set; -1 for
// a set that names none of its own (ANSI, default, symbol, OEM, Mac), whose
// text follows the document's code page.
int MSWord_charsetCodepage(int chs);
// The code page of a run's 8-bit text: in a Word 6/95 file the run's own
// character set when it sets one, else its font's; otherwise, and for a
// Word 97-2003 file, the document's (by its language).
int MSWord_runCodepage(const wordDocInfo *info, const WordCHP *chp);
// Decodes the bytes into a new NUL-terminated string (*out, caller frees);
// nothing for 16-bit or empty text. The first takes the code page from a
// language id, the second is given it.
int convertUint8ToUnicode(const WordText8 *text, int lid, uint16_t **out, WordDecoder *decoder);
int convertUint8ToUnicodeCodepage(const WordText8 *text, int codepage, uint16_t **out, WordDecoder *decoder);
// Decodes count bytes of 8-bit file text (names, list texts) by the
// document's code page into out (count units, one per byte; a code page
// that does not map byte for byte leaves each byte as its character).
// 0, or 1 when memory fails.
int MSWord_decode8Bit(const wordDocInfo *info, const uint8_t *bytes, uint32_t count, uint16_t *out);
// Reads an auto-numbering record from length bytes (52 in Word 6/95
// files, 84 in Word 97 files, or fewer: the text is cut to the bytes given).
int readAnld(const uint8_t *bytes, uint32_t length, WordANLD *anld, wordDocInfo *info);

// ---- sections.
int buildSectionProperties(wordDocInfo *info);
int getSectionBoundsCp(int32_t cp, int32_t *start, int32_t *end, wordDocInfo *info);
int isSectionMarkCp(int32_t cp, int *flag, wordDocInfo *info);
int getSectionProperties(int32_t cp, WordSEP *sep, wordDocInfo *info);
// The modifiers of the SEPX of the section holding cp (after its length
// word; null and 0 for none); Word_Err_NotFound when no section holds cp.
int getSectionSepx(int32_t cp, const uint8_t **sprms, uint32_t *length, wordDocInfo *info);

// ---- fonts and styles.
int buildFontTable(wordDocInfo *info);
// The font of an index taken from the file (a run's ftc, a style sheet's
// default, a modifier's operand): null when the table has no such font.
const WordFont *MSWord_font(const wordDocInfo *info, int32_t index);
// The symbol encoding of the font at index: 1 Symbol's codes (Symbol and
// the faces of its family, such as Euclid Symbol), 2 Wingdings', 0 none or
// no such font.
int MSWord_symbolKind(const wordDocInfo *info, int32_t index);
int buildStyles(wordDocInfo *info);
int buildStyle(int istd, const uint8_t *stsh, uint32_t length, wordDocInfo *info);
int rebuildStyle(int istd, WordCHP *chp, wordDocInfo *info);
// Offset of the style's STD (its cbStd word) in the style sheet; 3866 for
// an istd not below cstd, 3867 for an empty slot.
int findStyle(int istd, uint32_t *position, const uint8_t *stsh, uint32_t length, wordDocInfo *info);
// Offset and length of the style's UPX number n; 3867 when it is not there.
int findUPX(uint32_t stdPosition, int n, uint32_t *upx, uint32_t *upxLength, wordDocInfo *info);
// Reads the base of the STD whose cbStd word is at *position; *position
// moves past the base.
int readSTD(uint32_t *position, WordSTD *std, wordDocInfo *info);
// The style record to use for istd: itself when built, else the default
// paragraph (or character) style; null when there is none.
const WordStyle *MSWord_paraStyle(const wordDocInfo *info, int istd);
const WordStyle *MSWord_charStyle(const wordDocInfo *info, int istd);

// ---- fields.
typedef struct WordFieldCode {
  uint8_t ch;
  uint8_t value;
} WordFieldCode;

int buildFieldPlcfs(wordDocInfo *info);
int readPlcf(uint8_t **buffer, int32_t *count, uint32_t fc, uint32_t lcb, wordDocInfo *info);
void destroyFieldPlcfs(wordDocInfo *info);
int getFieldCodeInformation(int32_t cp, int story, wordDocInfo *info, WordFieldCode *code);
// 1 when the story's field table holds a field end at cp (found by halving:
// the table's positions ascend), else 0.
int MSWord_isFieldEndCp(int32_t cp, int story, wordDocInfo *info);
int MSWord_Header_convertCP_absToRel(int story, int32_t cp, int32_t *relative, wordDocInfo *info);

// ---- header stories.
int readPlcfhdd(wordDocInfo *info);
int getHeaderOrFooterBoundsCp(int section, int kind, int32_t *start, int32_t *end, wordDocInfo *info);

// ---- bookmarks.
int buildBookmarksTable(wordDocInfo *info);
void finaliseBookmarksTable(wordDocInfo *info);
int checkAndRead(const uint8_t **cursor, uint32_t *remaining, int is16Bit, uint16_t *character);
int compareEnds(const void *a, const void *b);
void bookmarkNewSection(wordDocInfo *info, int32_t start, int32_t end);
int32_t bookmarkStartsInRange(wordDocInfo *info, int32_t a, int32_t b);
void bookmarkOpened(wordDocInfo *info, void *object, int32_t index);
int32_t bookmarkEndsInRange(wordDocInfo *info, void *object, int32_t a, int32_t b);
void bookmarkClosed(wordDocInfo *info);
const uint16_t *bookmarkGetAnchor(wordDocInfo *info, int32_t index);
