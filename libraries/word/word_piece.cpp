// The piece table: cp to fc and back, 8-bit text decoding and the
// auto-numbering record.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/word/word_doc_info.h"

enum { Bit30 = 0x40000000u, MadeUpPiece = 32768 };

// The table is pieceCount + 1 four-byte cps followed by 8-byte descriptors with the fc at offset
// 2. For piece 1 of 3 that is 16 + 8 + 2 = 26. The value still carries its marker bit and has to
// go through actualFc.
static uint32_t pieceFcRaw(const wordDocInfo *info, uint32_t i) {
  const WordPieceTable *t = &info->pieces;
  return readUint32NoInc(t->plcPcd + 4 * (t->pieceCount + 1) + 8 * i + 2);
}

// i may equal pieceCount: the extra entry is the end of the last piece.
int32_t MSWord_pieceCp(const wordDocInfo *info, uint32_t i) {
  return readInt32NoInc(info->pieces.plcPcd + 4 * i);
}

uint16_t MSWord_piecePrm(const wordDocInfo *info, uint32_t i) {
  const WordPieceTable *t = &info->pieces;
  return readUint16NoInc(t->plcPcd + 4 * (t->pieceCount + 1) + 8 * i + 6);
}

// In a Word 97 file bit 30 marks 8-bit text whose offset is stored doubled: 0x40000800 is byte
// 0x400. Without the bit the text is 16-bit and the offset is used as it is. Other files are
// treated as 8-bit.
uint32_t actualFc(uint32_t fc, int *is16Bit, wordDocInfo *info) {
  int wide = 0;
  if (info->fib.wIdent == Word_Ident8) {
    if (fc & Bit30) {
      fc = (fc & ~Bit30) / 2;
    } else {
      wide = 1;
    }
  }
  // The flag is exactly 0 or 1, because callers also use it as a shift count to turn characters
  // into bytes.
  if (is16Bit != nullptr) *is16Bit = wide;
  return fc;
}

// Lays out n pieces into a new PlcPcd: cps, then descriptors (flag word 0,
// fc, prm). cps has n + 1 entries, fcs and prms n (prms may be null).
static int makePlcPcd(WordPieceTable *t, uint32_t n, const int32_t *cps, const uint8_t *pcds) {
  size_t size = 4 * ((size_t)n + 1) + 8 * (size_t)n;
  uint8_t *bytes = (uint8_t *)Pal_Mem_malloc(size);
  if (bytes == nullptr) return 1;
  for (uint32_t i = 0; i <= n; i++) {
    uint32_t v = (uint32_t)cps[i];
    // Written low byte first, the way the readers above expect, so a table built here and one
    // taken from a file are read by the same code.
    for (int k = 0; k < 4; k++) bytes[4 * i + k] = (uint8_t)(v >> (8 * k));
  }
  if (n > 0) memcpy(bytes + 4 * ((size_t)n + 1), pcds, 8 * (size_t)n);
  t->plcPcd = bytes;
  t->pieceCount = n;
  // Equal neighbours still count as ascending. The flag lets MSWord_findPiece use a binary search.
  t->ascending = 1;
  for (uint32_t i = 0; i < n; i++)
    if (cps[i + 1] < cps[i]) t->ascending = 0;
  return 0;
}

// Without a piece table the text is one run of single bytes from fcMin to fcMac. It is cut into
// slices of 32768 characters, so cp and fc differ by fcMin throughout.
static int buildMadeUp(wordDocInfo *info) {
  WordPieceTable *t = &info->pieces;
  t->madeUp = 1;
  uint32_t fcMin = info->fib.fcMin, fcMac = info->fib.fcMac;
  uint32_t size = info->wordStream != nullptr ? Ole_stream_size(info->wordStream) : 0;
  // The header's end may lie beyond the stream, so it is cut to the real size; an end before the
  // start gives an empty text.
  if (fcMac > size) fcMac = size;
  uint32_t length = fcMac > fcMin ? fcMac - fcMin : 0;
  if (length > INT32_MAX) length = INT32_MAX;
  // Rounds up: 40000 characters give 72767 / 32768 = 2 pieces, 0 to 32768 and 32768 to 40000.
  uint32_t n = (length + MadeUpPiece - 1) / MadeUpPiece;
  int32_t *cps = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * (n + 1));
  // One entry more than needed, so the request is not zero bytes for an empty text. Zeroed memory
  // also supplies the flag word and prm of each descriptor.
  uint8_t *pcds = (uint8_t *)Pal_Mem_calloc(n + 1, 8);
  int err = 1;
  if (cps != nullptr && pcds != nullptr) {
    for (uint32_t i = 0; i < n; i++) {
      cps[i] = (int32_t)(i * MadeUpPiece);
      uint32_t fc = fcMin + i * MadeUpPiece;
      for (int k = 0; k < 4; k++) pcds[8 * i + 2 + k] = (uint8_t)(fc >> (8 * k));
    }
    cps[n] = (int32_t)length;
    err = makePlcPcd(t, n, cps, pcds);
  }
  Pal_Mem_free(cps);
  Pal_Mem_free(pcds);
  return err;
}

int buildPieceTable(wordDocInfo *info) {
  WordPieceTable *t = &info->pieces;
  const WordFcLcb clxPair = info->fib.pair[WordFib_Clx];
  if (clxPair.lcb == 0) return buildMadeUp(info);
  // The bytes stay in t->clx, because the offsets in prmOffsets refer to them.
  int err = MSWord_readTable(info->tableStream, clxPair.fc, clxPair.lcb, &t->clx);
  if (err != 0) return err;
  t->clxLength = clxPair.lcb;
  const uint8_t *clx = t->clx;
  uint32_t len = t->clxLength, pos = 0, entries = 0;
  // Property entries: 1, a 16-bit count, the bytes.
  while (pos < len && clx[pos] == 1) {
    // A Clx that breaks off is not reported as an error. The function returns 0 without having set
    // plcPcd, and MSWord_findPiece answers -1 while that is null.
    if (len - pos < 3) return 0;
    uint32_t cb = readUint16NoInc(clx + pos + 1);
    // Compared by subtraction, so a large count cannot wrap the sum pos + 3 + cb.
    if (len - pos - 3 < cb) return 0;
    pos += 3 + cb;
    entries++;
  }
  if (pos >= len || clx[pos] != 2 || len - pos < 5) return 0;
  uint32_t length = readUint32NoInc(clx + pos + 1);
  uint32_t plcStart = pos + 5;
  if (length < 4 || length > len - plcStart) return 0;
  // n pieces take 4 * (n + 1) + 8 * n = 12 * n + 4 bytes, so a length of 28 means 2 pieces.
  uint32_t n = (length - 4) / 12;
  if (entries > 0) {
    t->prmOffsets = (uint32_t *)Pal_Mem_malloc(sizeof(uint32_t) * entries);
    if (t->prmOffsets == nullptr) return 1;
    uint32_t p = 0;
    for (uint32_t i = 0; i < entries; i++) {
      // Points at the entry's 16-bit count, behind its type byte. Entries with 10 and 4 bytes of
      // data get the offsets 1 and 14. The first walk has already checked these lengths.
      t->prmOffsets[i] = p + 1;
      p += 3 + readUint16NoInc(clx + p + 1);
    }
    t->prmCount = entries;
  }
  // The pieces up to the first whose cp does not rise or whose text leaves
  // the "WordDocument" stream.
  const uint8_t *plc = clx + plcStart;
  // The descriptors begin behind all n + 1 cps of the file, however many pieces are kept. That is
  // why cps and descriptors are passed to makePlcPcd separately.
  const uint8_t *pcdBase = plc + 4 * ((size_t)n + 1);
  uint32_t streamSize = info->wordStream != nullptr ? Ole_stream_size(info->wordStream) : 0;
  uint32_t kept = 0;
  if (n > 0 && readInt32NoInc(plc) >= 0) {
    while (kept < n) {
      int32_t a = readInt32NoInc(plc + 4 * kept), b = readInt32NoInc(plc + 4 * (kept + 1));
      if (b <= a) break;
      int wide = 0;
      uint64_t fc = actualFc(readUint32NoInc(pcdBase + 8 * kept + 2), &wide, info);
      // The shift doubles the count for 16-bit text. Both this and the sum below are 64-bit, so an
      // offset near the 32-bit limit cannot wrap and pass the test.
      uint64_t bytes = (uint64_t)((int64_t)b - a) << wide;
      if (fc + bytes > streamSize) break;
      kept++;
    }
  }
  int32_t *cps = (int32_t *)Pal_Mem_malloc(sizeof(int32_t) * ((size_t)kept + 1));
  if (cps == nullptr) return 1;
  // Copies one cp more than there are pieces, the end of the last kept piece. With none kept the
  // table consists of a single cp.
  for (uint32_t i = 0; i <= kept; i++) cps[i] = readInt32NoInc(plc + 4 * i);
  err = makePlcPcd(t, kept, cps, pcdBase);
  Pal_Mem_free(cps);
  return err;
}

// The piece holding cp: half-open ranges, or the last piece's end too when
// lastInclusive. -1 when none.
int64_t MSWord_findPiece(const wordDocInfo *info, int32_t cp, int lastInclusive) {
  uint32_t n = info->pieces.pieceCount;
  if (info->pieces.plcPcd == nullptr) return -1;
  if (info->pieces.ascending && n > 0) {
    // The pieces do not overlap: the last one starting at or before cp is
    // the only one that can hold it.
    if (cp < MSWord_pieceCp(info, 0)) return -1;
    // The loop keeps piece lo starting at or before cp, and piece hi, unless it is n, starting
    // after it. For cps 0, 100, 250 and cp 100, mid = 1 moves lo to 1, the piece that begins
    // there.
    uint32_t lo = 0, hi = n;
    while (hi - lo > 1) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (MSWord_pieceCp(info, mid) <= cp) lo = mid;
      else hi = mid;
    }
    int32_t b = MSWord_pieceCp(info, lo + 1);
    if (cp < b || (lastInclusive && lo + 1 == n && cp == b)) return lo;
    return -1;
  }
  // Used when the cps fall somewhere, where halving could miss the piece; the first match wins.
  for (uint32_t i = 0; i < n; i++) {
    int32_t a = MSWord_pieceCp(info, i), b = MSWord_pieceCp(info, i + 1);
    if (cp >= a && (cp < b || (lastInclusive && i + 1 == n && cp == b))) return i;
  }
  return -1;
}

int cpToFc(int32_t cp, uint32_t *fc, int *is16Bit, wordDocInfo *info) {
  if (info->pieces.madeUp) {
    if (cp < 0) return Word_Err_CpNotInPiece;
    if (fc != nullptr) *fc = (uint32_t)cp + info->fib.fcMin;
    if (is16Bit != nullptr) *is16Bit = 0;
    return 0;
  }
  // The end of the text is accepted too, so that the fc just behind the last character can be
  // asked for.
  int64_t i = MSWord_findPiece(info, cp, 1);
  if (i < 0) return Word_Err_CpNotInPiece;
  int wide = 0;
  uint32_t base = actualFc(pieceFcRaw(info, (uint32_t)i), &wide, info);
  uint32_t offset = (uint32_t)(cp - MSWord_pieceCp(info, (uint32_t)i));
  // For a piece at byte 2048 starting at cp 100, cp 110 lies at 2068 in 16-bit text and at 2058 in
  // 8-bit text.
  if (fc != nullptr) *fc = base + (offset << wide);
  if (is16Bit != nullptr) *is16Bit = wide;
  return 0;
}

int fcToCp(uint32_t fc, int32_t *cp, wordDocInfo *info) {
  if (info->pieces.madeUp) {
    if (fc < info->fib.fcMin) return Word_Err_FcNotInPiece;
    *cp = (int32_t)(fc - info->fib.fcMin);
    return 0;
  }
  uint32_t n = info->pieces.pieceCount;
  // Pieces are ordered by cp while their bytes may lie anywhere in the stream, so each one has to
  // be tried. The second byte of a 16-bit character gives the same cp as the first.
  for (uint32_t i = 0; i < n; i++) {
    int wide = 0;
    uint64_t start = actualFc(pieceFcRaw(info, i), &wide, info);
    int32_t a = MSWord_pieceCp(info, i);
    uint64_t size = (uint64_t)((int64_t)MSWord_pieceCp(info, i + 1) - a) << wide;
    if (fc >= start && (fc < start + size || (i + 1 == n && fc == start + size))) {
      *cp = a + (int32_t)((fc - start) >> wide);
      return 0;
    }
  }
  return Word_Err_FcNotInPiece;
}

// Converts relative to the piece holding hintCp, even if fc lies outside it. With a 16-bit piece
// at byte 1000 and cp 50, fc 990 gives 50 - 5 = 45. When no piece holds the hint, *cp stays as it
// was, so the caller should set it beforehand.
void getCpFromFc(int32_t hintCp, uint32_t fc, int32_t *cp, wordDocInfo *info) {
  if (info->pieces.madeUp) {
    *cp = (int32_t)(fc - info->fib.fcMin);
    return;
  }
  int64_t i = MSWord_findPiece(info, hintCp, 0);
  if (i < 0) return;
  int wide = 0;
  uint32_t start = actualFc(pieceFcRaw(info, (uint32_t)i), &wide, info);
  *cp = MSWord_pieceCp(info, (uint32_t)i) + (int32_t)((int64_t)((int64_t)fc - start) / (1 << wide));
}

int getPieceBoundsCp(int32_t cp, int32_t *start, int32_t *end, int *is16Bit, wordDocInfo *info) {
  int64_t i = MSWord_findPiece(info, cp, 0);
  if (i < 0) return Word_Err_CpNotInPiece;
  if (start != nullptr) *start = MSWord_pieceCp(info, (uint32_t)i);
  if (end != nullptr) *end = MSWord_pieceCp(info, (uint32_t)i + 1);
  if (is16Bit != nullptr) {
    // Made-up descriptors have no bit 30, so in a Word 97 file actualFc would call their text
    // 16-bit.
    if (info->pieces.madeUp) *is16Bit = 0;
    else actualFc(pieceFcRaw(info, (uint32_t)i), is16Bit, info);
  }
  return 0;
}

int getStartOfNextPieceCp(int32_t cp, int32_t *next, wordDocInfo *info) {
  // The end of the text counts as inside the last piece, and *next is then cp itself, so a loop
  // stepping through pieces must stop there.
  int64_t i = MSWord_findPiece(info, cp, 1);
  if (i < 0) return Word_Err_NotFound;
  *next = MSWord_pieceCp(info, (uint32_t)i + 1);
  return 0;
}

int getEndOfCurrentPieceCp(int32_t cp, int32_t *last, wordDocInfo *info) {
  int64_t i = MSWord_findPiece(info, cp, 0);
  if (i < 0) return Word_Err_NotFound;
  *last = MSWord_pieceCp(info, (uint32_t)i + 1) - 1;
  return 0;
}

int inSamePiece(int32_t a, int32_t b, int *flag, wordDocInfo *info) {
  *flag = 0;
  // Made-up pieces are slices of one continuous run, so their borders do not matter here.
  if (info->pieces.madeUp) {
    *flag = 1;
    return 0;
  }
  int64_t i = MSWord_findPiece(info, a, 0);
  // A position in no piece gives flag 0 and still returns 0.
  if (i < 0) return 0;
  *flag = b >= MSWord_pieceCp(info, (uint32_t)i) && b < MSWord_pieceCp(info, (uint32_t)i + 1);
  return 0;
}

// ---- text.

int languageIdToCodepage(int lid) {
  switch (lid) {
  case 1025: case 1056: case 1057: case 1065: return 15;
  case 1026: case 1049: case 1052: case 1058: case 1059: case 1071: case 1086: return 10;
  case 1028: return Uconv_Encoding_Big5;
  case 1029: case 1038: case 1045: case 1048: case 1050: case 1051: case 1060: return 9;
  case 1032: return 12;
  case 1037: return 14;
  case 1041: return Uconv_Encoding_ShiftJis;
  case 1042: return Uconv_Encoding_Cp949;
  case 1054: return Uconv_Encoding_Cp874;
  case 1055: return 13;
  case 1061: case 1062: case 1063: return 16;
  case 2052: return Uconv_Encoding_Gb;
  default: return Uconv_Encoding_Cp1252;
  }
}

static int decoderEncoding(int codepage) {
  // Numbers outside this set fall back to Windows-1252 instead of being passed on to
  // Uconv_getFilter.
  if ((codepage >= 8 && codepage <= 28 && codepage != 26) || codepage == 33 || codepage == 34 ||
      codepage == 37 || codepage == 38)
    return codepage;
  return Uconv_Encoding_Cp1252;
}

int MSWord_charsetCodepage(int chs) { return Uconv_encodingOfCharset(chs); }

int MSWord_runCodepage(const wordDocInfo *info, const WordCHP *chp) {
  int codepage = -1;
  // A Word 97-2003 file keeps only Windows-1252 text in 8-bit pieces.
  if (info->fib.wIdent == Word_Ident6 && chp != nullptr) {
    // The run's own character set comes first, then its font's, then the document language. A
    // negative answer means none was found and the next source is tried.
    if (chp->fChsDiff) codepage = MSWord_charsetCodepage(chp->chs);
    const WordFont *font = MSWord_font(info, chp->ftcAscii);
    if (codepage < 0 && font != nullptr) codepage = MSWord_charsetCodepage(font->chs);
  }
  return codepage >= 0 ? codepage : languageIdToCodepage(info->fib.lid);
}

int convertUint8ToUnicode(const WordText8 *text, int lid, uint16_t **out, WordDecoder *decoder) {
  return convertUint8ToUnicodeCodepage(text, languageIdToCodepage(lid), out, decoder);
}

int convertUint8ToUnicodeCodepage(const WordText8 *text, int codepage, uint16_t **out, WordDecoder *decoder) {
  *out = nullptr;
  if (text->count == 0 || text->is16Bit || text->bytes == nullptr) return 0;
  // The filter is offered count + 1 units, which leaves the last one for the terminator.
  size_t units = (size_t)text->count + 2;
  uint16_t *buffer = (uint16_t *)Pal_Mem_calloc(units, sizeof(uint16_t));
  if (buffer == nullptr) return 1;
  Uconv_FilterState local = {0, 0};
  // A caller's decoder carries the filter state over to its next call; without one, each call
  // starts from a fresh state.
  Uconv_FilterState *state = decoder != nullptr ? &decoder->state : &local;
  Uconv_Filter filter = Uconv_getFilter(decoderEncoding(codepage), 2, nullptr, nullptr);
  if (filter == nullptr) filter = Uconv_filterWindows1252ToUnicode;
  size_t consumed = 0, produced = 0;
  int err = filter(text->bytes, text->count, buffer, (units - 1) * sizeof(uint16_t), &consumed,
                   &produced, state, decoder != nullptr ? decoder->context : nullptr);
  if (err != 0) {
    Pal_Mem_free(buffer);
    return err;
  }
  // produced counts bytes, so half of it is the index behind the last unit.
  buffer[produced / 2] = 0;
  *out = buffer;
  return 0;
}

int MSWord_decode8Bit(const wordDocInfo *info, const uint8_t *bytes, uint32_t count, uint16_t *out) {
  if (count == 0) return 0;
  WordText8 text = {0, count, bytes};
  WordDecoder decoder = {};
  decoder.context = info != nullptr ? info->context : nullptr;
  uint16_t *decoded = nullptr;
  int err = convertUint8ToUnicode(&text, info != nullptr ? info->fib.lid : 0, &decoded, &decoder);
  // Running out of memory is the one failure passed on. After others the bytes are widened one by
  // one below.
  if (err == 1) return err;
  // The caller needs exactly one unit per byte, so n counts units up to a zero that did not come
  // from a zero byte. A two-byte character yields one unit, n stops at 1 of 2, and the plain
  // widening is used.
  uint32_t n = 0;
  while (decoded != nullptr && n < count && (decoded[n] != 0 || bytes[n] == 0)) n++;
  if (err == 0 && n == count) memcpy(out, decoded, (size_t)count * sizeof *out);
  else
    for (uint32_t i = 0; i < count; i++) out[i] = bytes[i];
  Pal_Mem_free(decoded);
  return 0;
}

int readAnld(const uint8_t *bytes, uint32_t length, WordANLD *anld, wordDocInfo *info) {
  // A record shorter than 20 bytes is padded with zeros, so the fields it lacks read as 0.
  uint8_t head[20] = {0};
  memcpy(head, bytes, length < 20 ? length : 20);
  const uint8_t *c = head;
  anld->nfc = c[0];
  anld->cxchTextBefore = c[1];
  anld->cxchTextAfter = c[2];
  anld->flags1 = c[3];
  anld->flags2 = c[4];
  anld->kulIco = c[5];
  // From here on each read moves c forward, so the order of these lines is the layout of the
  // record.
  c += 6;
  anld->ftc = readUint16(&c);
  anld->hps = readUint16(&c);
  anld->iStartAt = readUint16(&c);
  anld->dxaIndent = readInt16(&c);
  anld->dxaSpace = readUint16(&c);
  uint32_t textAt = 16;
  // Text may begin at byte 16 or behind four more fields. A value below 32 is a control code
  // rather than printable text and is taken as the first of those fields, which are left unset
  // otherwise.
  if (length > 16 && bytes[16] < 32) {
    anld->fNumber1 = head[16];
    anld->fNumberAcross = head[17];
    anld->fRestartHdn = head[18];
    anld->fSpareX = head[19];
    textAt = 20;
  }
  const uint8_t *text = bytes + textAt;
  uint32_t available = length > textAt ? length - textAt : 0;
  memset(anld->rgxch, 0, sizeof anld->rgxch);
  if (info->fib.wIdent == Word_Ident8) {
    uint32_t n = available < 64 ? available : 64;
    // An odd last byte is ignored, since it holds half a unit.
    for (uint32_t i = 0; i + 1 < n; i += 2) anld->rgxch[i / 2] = readUint16NoInc(text + i);
    return 0;
  }
  if (available > 32) available = 32;
  if (MSWord_symbolKind(info, anld->ftc) != 0) {
    // Symbol characters move to the private range at 0xF000 instead of going through a code page:
    // byte 0xB7 becomes 0xF0B7.
    for (uint32_t i = 0; i < available && text[i] != 0; i++) anld->rgxch[i] = (uint16_t)(0xF000 + text[i]);
    return 0;
  }
  uint32_t n = (uint32_t)anld->cxchTextBefore + anld->cxchTextAfter;
  if (n > available) n = available;
  // The number's text is in the document's code page, like its body text.
  return MSWord_decode8Bit(info, text, n, anld->rgxch);
}
