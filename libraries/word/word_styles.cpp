// The font table and the style sheet.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/fonts/font.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_records.h"
#include "libraries/word/word_sprm.h"

// ---- fonts.

static void freeFonts(wordDocInfo *info) {
  // fontCount is the number of entries readFonts has reached, not the size of the array, so a
  // table abandoned halfway is released correctly.
  for (int32_t i = 0; i < info->fontCount; i++) Pal_Mem_free(info->fonts[i].name);
  Pal_Mem_free(info->fonts);
  info->fonts = nullptr;
  info->fontCount = 0;
}

// Case matters, and both strings must end together: "Symbol" does not match "Symbols".
static int equalsAscii(const uint16_t *s, const char *a) {
  while (*a != 0 && *s == (uint8_t)*a) {
    s++;
    a++;
  }
  return *a == 0 && *s == 0;
}

// The name field of one FFN: leading NULs skipped, the NUL before the
// alternative name made a comma, "Times" when empty.
static uint16_t *fontName(const wordDocInfo *info, const uint8_t *field, uint32_t units, int wide, int ixchSzAlt) {
  // The extra zeroed unit terminates the text whatever the field contains.
  uint16_t *u = (uint16_t *)Pal_Mem_calloc((size_t)units + 1, sizeof(uint16_t));
  if (u == nullptr) return nullptr;
  if (wide) {
    for (uint32_t i = 0; i < units; i++) u[i] = readUint16NoInc(field + 2 * i);
  } else if (MSWord_decode8Bit(info, field, units, u) != 0) {
    Pal_Mem_free(u);
    return nullptr;
  }
  uint32_t skip = 0;
  while (skip < units && u[skip] == 0) {
    skip++;
    // The alternative name's index counts from the start of the field, so it moves back with each
    // NUL skipped and goes on pointing at the same character.
    if (ixchSzAlt > 0) ixchSzAlt--;
  }
  uint16_t *v = u + skip;
  uint32_t length = units - skip;
  // For "Arial", NUL, "Helv" with index 6, v[5] is the NUL and the result is "Arial,Helv". An
  // index outside the field, or one not preceded by a NUL, leaves the text alone, and the name
  // then ends at its first NUL.
  if (ixchSzAlt > 0 && (uint32_t)ixchSzAlt < length && v[ixchSzAlt - 1] == 0) v[ixchSzAlt - 1] = ',';
  uint32_t end = 0;
  while (end < length && v[end] != 0) end++;
  uint16_t *name;
  if (end == 0) {
    static const uint16_t Times[] = {'T', 'i', 'm', 'e', 's', 0};
    name = ustrdup(Times);
  } else {
    name = (uint16_t *)Pal_Mem_malloc(((size_t)end + 1) * sizeof(uint16_t));
    if (name != nullptr) {
      memcpy(name, v, end * sizeof(uint16_t));
      name[end] = 0;
    }
  }
  Pal_Mem_free(u);
  return name;
}

// Word 97 tables start with a count and hold 16-bit names; older ones have no count and hold 8-bit
// names. Returns 1 when memory fails. A failure can leave entries behind, which buildFontTable
// then frees.
static int readFonts(wordDocInfo *info, const uint8_t *table, uint32_t length) {
  int wide = info->fib.wIdent == Word_Ident8;
  uint32_t pos = 2, count = 0;
  if (length < 2) return Word_Err_BadFontTable;
  if (!wide) {
    // Count the FFNs, which must fill the table.
    uint32_t p = 2;
    while (p < length) {
      uint32_t cb = table[p];
      // cb leaves out its own byte, so a record takes cb + 1 bytes; 5 is the fixed part before the
      // name.
      if (cb < 5 || cb > length - p - 1) return Word_Err_BadFontTable;
      p += cb + 1;
      count++;
    }
  } else {
    count = readUint16NoInc(table);
    // 0xFFFF stands for a count held in the following word, which moves the start of the data on
    // by two bytes.
    if (count == 0xFFFF) {
      if (length < 4) return Word_Err_BadFontTable;
      count = readUint16NoInc(table + 2);
      pos = 4;
    }
    if (length - pos < 2) return Word_Err_BadFontTable;
    pos += 2; // cbExtra
    // The smallest record is 40 bytes, its length byte and the 39 of minimum, so a count the table
    // can't hold is refused before memory is asked for.
    if ((uint64_t)count * 40 > length - pos) return Word_Err_BadFontTable;
  }
  if (count == 0) return 0;
  info->fonts = (WordFont *)Pal_Mem_calloc(count, sizeof(WordFont));
  if (info->fonts == nullptr) return 1;
  // Offsets are from the length byte: the name begins at byte 40 or 6, and a record of the minimum
  // size has an empty one.
  uint32_t minimum = wide ? 39 : 5, maximum = wide ? 169 : 70, nameAt = wide ? 40 : 6;
  for (uint32_t i = 0; i < count; i++) {
    while (pos < length && table[pos] == 0) pos++; // counted against what is left
    if (pos >= length || length - pos <= minimum) return Word_Err_BadFontTable;
    uint32_t cb = table[pos];
    if (cb < minimum || cb > maximum || cb + 1 > length - pos) return Word_Err_BadFontTable;
    const uint8_t *f = table + pos;
    WordFont *font = &info->fonts[i];
    // 0x16 gives prq 2, fTrueType 1 and ff 1.
    font->prq = f[1] & 3;
    font->fTrueType = (f[1] >> 2) & 1;
    font->ff = (f[1] >> 4) & 7;
    font->wWeight = readUint16NoInc(f + 2);
    font->chs = f[4];
    int ixchSzAlt = f[5];
    // The older records lack these fields, which stay zero from the calloc.
    if (wide) {
      memcpy(font->panose, f + 6, 10);
      for (int k = 0; k < 6; k++) font->fontSignature[k] = readUint32NoInc(f + 16 + 4 * k);
    }
    // A wide record with cb 51 has 52 - 40 = 12 name bytes, or 6 characters.
    uint32_t fieldBytes = cb + 1 - nameAt;
    font->name = fontName(info, f + nameAt, wide ? fieldBytes / 2 : fieldBytes, wide, ixchSzAlt);
    // Raised before the name is checked, so that the cleanup covers this entry as well.
    info->fontCount = (int32_t)i + 1;
    if (font->name == nullptr) return 1;
    pos += cb + 1;
  }
  return 0;
}

// Has to run before buildStyles, which checks the style sheet's default font against fontCount. An
// empty table is accepted and leaves no fonts.
int buildFontTable(wordDocInfo *info) {
  info->fontCount = 0;
  WordFcLcb pair = info->fib.pair[WordFib_SttbfFfn];
  uint32_t lcb = pair.lcb & 0xFFFF;
  if (lcb == 0) return 0;
  if (info->fib.wIdent != Word_Ident6 && info->fib.wIdent != Word_Ident8) return Word_Err_NotWordFile;
  uint8_t *table = nullptr;
  int err = MSWord_readTable(info->tableStream, pair.fc, lcb, &table);
  if (err != 0) return err;
  err = readFonts(info, table, lcb);
  Pal_Mem_free(table);
  // A bad record discards the fonts read before it too, so the table is kept whole or not at all.
  if (err != 0) {
    freeFonts(info);
    return err;
  }
  for (int32_t i = 0; i < info->fontCount; i++) {
    // If several fonts have the name, the last index is kept.
    if (equalsAscii(info->fonts[i].name, "Symbol")) info->symbolFont = i;
    if (equalsAscii(info->fonts[i].name, "Wingdings")) info->wingdingsFont = i;
    const uint32_t family = Font_symbolFamilyOfWide(info->fonts[i].name);
    // Translated to the numbers MSWord_symbolKind returns, 1 for Symbol and 2 for Wingdings.
    info->fonts[i].symbolKind = family == 2 ? 1 : family == 4 ? 2 : 0;
  }
  return 0;
}

// The two indexes noted by buildFontTable are tried first, then the font's own symbolKind. An
// index without a font gives 0 unless it equals one of those two.
int MSWord_symbolKind(const wordDocInfo *info, int32_t index) {
  if (info == nullptr || index < 0) return 0;
  if (index == info->symbolFont) return 1;
  if (index == info->wingdingsFont) return 2;
  const WordFont *f = MSWord_font(info, index);
  return f != nullptr ? f->symbolKind : 0;
}

// The result points into info->fonts and is valid only until that array is freed.
const WordFont *MSWord_font(const wordDocInfo *info, int32_t index) {
  if (info == nullptr || index < 0 || index >= info->fontCount) return nullptr;
  return &info->fonts[index];
}

// ---- styles.

enum { MaxBaseDepth = 64 };

// There is no index of styles, so each earlier one is stepped over by its length word, and the
// cost grows with istd. The first stands after the header: a header of 18 bytes puts it at 20. The
// caller must have made sure that stsh holds at least 2 bytes.
int findStyle(int istd, uint32_t *position, const uint8_t *stsh, uint32_t length, wordDocInfo *info) {
  if (istd < 0 || istd >= info->stshi.cstd) return Word_Err_BadStyleIndex;
  uint64_t pos = 2u + readUint16NoInc(stsh);
  for (int i = 0; i < istd; i++) {
    if (pos + 2 > length) return Word_Err_EmptyStyle;
    pos += 2u + readUint16NoInc(stsh + pos);
  }
  // A zero length marks an unused slot. It still takes up its length word, so later styles are
  // found correctly.
  if (pos + 2 > length || readUint16NoInc(stsh + pos) == 0) return Word_Err_EmptyStyle;
  *position = (uint32_t)pos;
  return 0;
}

// End of the STD whose cbStd word is at position, cut to the style sheet.
static uint32_t stdEnd(const wordDocInfo *info, uint32_t position) {
  // Reads the length word without a check, so position has to come from findStyle, which has
  // tested that it lies within the sheet.
  uint64_t end = (uint64_t)position + 2 + readUint16NoInc(info->stsh + position);
  return end > info->stshLength ? info->stshLength : (uint32_t)end;
}

// Unpacks the fixed part of a style and moves *position on to the name, never past the end of the
// style.
int readSTD(uint32_t *position, WordSTD *std, wordDocInfo *info) {
  memset(std, 0, sizeof *std);
  uint32_t start = *position + 2, end = stdEnd(info, *position);
  uint8_t base[10] = {0};
  uint32_t have = end - start;
  uint32_t baseSize = info->stshi.cbSTDBaseInFile;
  uint32_t take = have < baseSize ? have : baseSize;
  // Copies no more than the style holds, the file's base size and the 10 bytes decoded here.
  // Fields beyond a shorter base read as zero.
  memcpy(base, info->stsh + start, take < 10 ? take : 10);
  uint16_t w0 = readUint16NoInc(base), w1 = readUint16NoInc(base + 2), w2 = readUint16NoInc(base + 4);
  std->sti = w0 & 0xFFF;
  std->flags = w0 >> 12;
  // A kind and a style number share each word: 0x0051 is sgc 1 with base style 5.
  std->sgc = w1 & 0xF;
  std->istdBase = w1 >> 4;
  std->cupx = w2 & 0xF;
  std->istdNext = w2 >> 4;
  std->bchUpe = readUint16NoInc(base + 6);
  std->fAutoRedef = base[8] & 1;
  std->fHidden = (base[8] >> 1) & 1;
  // Advances by the size the file states, not by 10, so header fields not decoded here are stepped
  // over.
  uint64_t next = (uint64_t)start + baseSize;
  *position = next > end ? end : (uint32_t)next;
  return 0;
}

// Reads the name after the base at pos (end bounds it) into a new string.
static int readStyleName(wordDocInfo *info, uint32_t *pos, uint32_t end, uint16_t **name) {
  const uint8_t *s = info->stsh;
  uint32_t p = *pos, length;
  *name = nullptr;
  int wide = info->fib.wIdent == Word_Ident8;
  if (wide) {
    // p never exceeds end, as readSTD clips it, so this unsigned difference can't wrap. A 16-bit
    // name that does not fit is an error, while an 8-bit one is cut to the space left, and a
    // missing one leaves *name null.
    if (end - p < 2) return Word_Err_NotFound;
    length = readUint16NoInc(s + p);
    p += 2;
    if ((uint64_t)length * 2 > end - p) return Word_Err_NotFound;
  } else {
    if (end - p < 1) return 0;
    length = s[p];
    p += 1;
    if (length > end - p) length = end - p;
  }
  uint16_t *n = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
  if (n == nullptr) return 1;
  if (wide) {
    for (uint32_t i = 0; i < length; i++) n[i] = readUint16NoInc(s + p + 2 * i);
  } else if (MSWord_decode8Bit(info, s + p, length, n) != 0) {
    Pal_Mem_free(n);
    return 1;
  }
  n[length] = 0;
  *name = n;
  *pos = p + length * (wide ? 2 : 1);
  return 0;
}

// Locates the n-th property list of a style. *upx is the offset of its length word and *upxLength
// includes those two bytes, so the length is at least 2.
int findUPX(uint32_t stdPosition, int n, uint32_t *upx, uint32_t *upxLength, wordDocInfo *info) {
  uint32_t pos = stdPosition, end = stdEnd(info, stdPosition), start = stdPosition + 2;
  WordSTD std;
  readSTD(&pos, &std, info);
  if (n < 0 || n >= std.cupx) return Word_Err_EmptyStyle;
  const uint8_t *s = info->stsh;
  uint64_t p = pos;
  if (info->fib.wIdent == Word_Ident8) {
    if (end - pos < 2) return Word_Err_EmptyStyle;
    // Steps over the length word, the characters and a terminating NUL: a 5-character name takes
    // (5 + 2) * 2 = 14 bytes.
    p += ((uint64_t)readUint16NoInc(s + pos) + 2) * 2;
  } else {
    if (end - pos < 1) return Word_Err_EmptyStyle;
    // The 8-bit form has a length byte, the characters and a NUL.
    p += (uint64_t)s[pos] + 2;
  }
  for (int i = 0;; i++) {
    // Lists begin at even distances from the start of the style, not of the sheet: one that would
    // fall at distance 25 is at 26.
    if ((p - start) & 1) p++;
    if (p + 2 > end) return Word_Err_EmptyStyle;
    uint32_t cb = readUint16NoInc(s + p);
    if (i == n) {
      *upx = (uint32_t)p;
      *upxLength = (uint32_t)(p + 2 + cb > end ? end - p : 2 + cb);
      return 0;
    }
    p += 2u + cb;
  }
}

// A list that isn't there is no error: the style simply keeps what it took from its base or the
// defaults.
static int applyUpx(wordDocInfo *info, uint32_t stdPosition, int n, int kind, WordPAP *pap, WordCHP *chp) {
  uint32_t upx = 0, length = 0;
  if (findUPX(stdPosition, n, &upx, &length, info) != 0) return 0;
  return MSWord_Sprm_applyUpxListN(nullptr, pap, chp, nullptr, nullptr, kind, info->stsh + upx, length, info);
}

// A style without a base starts from the default properties, its fonts
// the style sheet's defaults.
static void initStyleChp(const wordDocInfo *info, WordCHP *chp) {
  initCHP(chp);
  chp->ftcAscii = info->stshi.ftcAsci;
  chp->ftcFE = info->stshi.ftcFE;
  chp->ftcOther = info->stshi.ftcOther;
}

// Fills one entry of info->styles, building its base first, then copying the base's properties and
// applying the style's own lists on top. A finished style returns at once, so bases can be built
// ahead of their turn in the loop of buildStyles.
static int buildStyleAt(int istd, wordDocInfo *info) {
  if (istd < 0 || istd >= info->styleCount) return Word_Err_BadStyleIndex;
  WordStyle *style = &info->styles[istd];
  if (style->built) return 0;
  uint32_t position = 0;
  int err = findStyle(istd, &position, info->stsh, info->stshLength, info);
  // An unused slot succeeds but stays unbuilt, and a style naming it as base starts from the
  // defaults.
  if (err == Word_Err_EmptyStyle) return 0;
  if (err != 0) return err;
  // Guards against circular bases: if A is based on B and B on A, building B finds A in progress
  // and uses the defaults. Each way out below has to clear it.
  style->inProgress = 1;
  uint32_t pos = position, end = stdEnd(info, position);
  WordSTD std;
  readSTD(&pos, &std, info);
  uint16_t *name = nullptr;
  err = readStyleName(info, &pos, end, &name);
  if (err != 0) {
    style->inProgress = 0;
    return err;
  }
  // Releases the name left by an earlier attempt that did not complete.
  Pal_Mem_free(style->name);
  style->name = name;
  int base = std.istdBase;
  // A base number out of range, already in progress or nested too deep is ignored rather than
  // refused.
  if (base != WordStyle_None && base < info->styleCount && !info->styles[base].inProgress &&
      info->styleDepth < MaxBaseDepth) {
    info->styleDepth++;
    err = buildStyleAt(base, info);
    info->styleDepth--;
    if (err != 0) {
      style->inProgress = 0;
      return err;
    }
  }
  // Tested again after the attempt, because the base may be an unused slot, part of a circle or
  // beyond the depth limit.
  int haveBase = base != WordStyle_None && base < info->styleCount && info->styles[base].built &&
                 !info->styles[base].inProgress;
  // Needed before the copy from the base below. Table styles alone get this array.
  if (std.sgc == 3 && style->conditional == nullptr) {
    style->conditional = (WordCHP *)Pal_Mem_calloc(WordStyle_Conditions, sizeof(WordCHP));
    if (style->conditional == nullptr) {
      style->inProgress = 0;
      return 1;
    }
  }
  if (haveBase) {
    const WordStyle *b = &info->styles[base];
    // Copies the base's own style numbers along with the rest, which is why the switch below sets
    // istd again.
    style->chp = b->chp;
    style->pap = b->pap;
    if (std.sgc == 3 && b->conditional != nullptr)
      memcpy(style->conditional, b->conditional, WordStyle_Conditions * sizeof(WordCHP));
  } else if (std.sgc == 3) {
    initPAP(&style->pap);
    style->pap.istd = (uint16_t)info->defaultParaStyle;
    // A table style without a base takes its character properties from the default paragraph style
    // when there is one, and each condition then starts out equal to them.
    const WordStyle *d = MSWord_paraStyle(info, -1);
    if (d != nullptr) style->chp = d->chp;
    else initStyleChp(info, &style->chp);
    for (int i = 0; i < WordStyle_Conditions; i++) style->conditional[i] = style->chp;
  } else {
    initPAP(&style->pap);
    initStyleChp(info, &style->chp);
  }
  style->built = 1;
  // The kind decides which lists count: a character style has its list first, a paragraph style
  // has a paragraph list and then a character list, and for a table style the third is the
  // character list.
  switch (std.sgc) {
  case 2:
    style->chp.istd = (uint16_t)istd;
    style->pap.istd = (uint16_t)info->defaultParaStyle;
    err = applyUpx(info, position, 0, WordUpx_StyleChar, nullptr, &style->chp);
    break;
  case 1:
    style->pap.istd = (uint16_t)istd;
    style->chp.istd = (uint16_t)info->defaultCharStyle;
    style->chp.istdPara = (uint16_t)istd;
    err = applyUpx(info, position, 0, WordUpx_StylePara, &style->pap, nullptr);
    if (err == 0) err = applyUpx(info, position, 1, WordUpx_StyleChar, nullptr, &style->chp);
    break;
  case 3:
    info->tableStyle = istd;
    err = applyUpx(info, position, 2, WordUpx_StyleChar, nullptr, &style->chp);
    break;
  default: break;
  }
  // built was set before the lists were applied, so it is withdrawn when one of them fails.
  if (err != 0) style->built = 0;
  style->sti = std.sti;
  style->sgc = (uint8_t)std.sgc;
  style->istdNext = std.istdNext;
  style->istdBase = std.istdBase;
  style->inProgress = 0;
  return err;
}

// Works from info->stsh, whatever buffer and length are passed, so the sheet must already be held
// in info.
int buildStyle(int istd, const uint8_t *stsh, uint32_t length, wordDocInfo *info) {
  (void)stsh;
  (void)length;
  return buildStyleAt(istd, info);
}

// One default style: default paragraph and character properties.
static int defaultStyles(wordDocInfo *info, int count) {
  // At least one entry is made, so that default style 0 exists even without a style sheet.
  info->styles = (WordStyle *)Pal_Mem_calloc(count > 0 ? count : 1, sizeof(WordStyle));
  if (info->styles == nullptr) return 1;
  info->styleCount = count > 0 ? count : 1;
  info->defaultParaStyle = 0;
  info->defaultCharStyle = 0;
  WordStyle *s = &info->styles[0];
  initPAP(&s->pap);
  s->pap.istd = 0;
  initStyleChp(info, &s->chp);
  s->chp.istdPara = 0;
  // With a real count the entry stays unbuilt; otherwise buildStyles would skip style 0 and never
  // read it from the file.
  if (count <= 0) s->built = 1;
  return 0;
}

// Reads the sheet's header, then builds the styles in order. The sheet stays in info->stsh
// afterwards, where rebuildStyle and MSWord_keepStyleUpx read it again.
int buildStyles(wordDocInfo *info) {
  WordFcLcb pair = info->fib.pair[WordFib_Stshf];
  if (pair.lcb == 0) return defaultStyles(info, 0);
  int err = MSWord_readTable(info->tableStream, pair.fc, pair.lcb, &info->stsh);
  if (err != 0) return err;
  info->stshLength = pair.lcb;
  if (pair.lcb < 2) return Word_Err_ShortStshi;
  uint32_t cbStshi = readUint16NoInc(info->stsh);
  // Seven 16-bit fields are read without further checks, so the header must have at least 14
  // bytes.
  if (cbStshi <= 13) {
    int known = info->fib.wIdent == Word_Ident6 || info->fib.wIdent == Word_Ident8;
    return known ? Word_Err_ShortStshi : Word_Err_NotWordFile;
  }
  if (pair.lcb < cbStshi + 2) return Word_Err_ShortStyleSheet;
  const uint8_t *c = info->stsh + 2;
  WordSTSHI *h = &info->stshi;
  memset(h, 0, sizeof *h);
  h->cstd = readUint16(&c);
  h->cbSTDBaseInFile = readUint16(&c);
  h->fStdStylenamesWritten = readUint16(&c) & 1;
  h->stiMaxWhenSaved = readUint16(&c);
  h->istdMaxFixedWhenSaved = readUint16(&c);
  h->nVerBuiltInNamesWhenSaved = readUint16(&c);
  h->ftcAsci = readUint16(&c);
  // Two more fonts are present from 18 bytes on; in a shorter header they stay 0 from the memset.
  if (cbStshi >= 18) {
    h->ftcFE = readUint16(&c);
    h->ftcOther = readUint16(&c);
  }
  if (cbStshi > 18) h->ftcBi = readUint16(&c);
  // A default font the font table does not have becomes font 0.
  if (h->ftcAsci >= info->fontCount) h->ftcAsci = 0;
  // Comes after the header is decoded, because the default style takes its fonts from it.
  err = defaultStyles(info, h->cstd);
  if (err != 0 || h->cstd == 0) return err;
  for (int istd = 0; istd < h->cstd; istd++) {
    // May have been built already as the base of an earlier style.
    if (!info->styles[istd].built) {
      err = buildStyleAt(istd, info);
      if (err != 0) return err;
    }
    if (info->styles[istd].built) {
      // Both defaults are 0 until the style with this number is met, so a style built earlier has
      // taken the value in force at that time.
      if (info->styles[istd].sti == 0) info->defaultParaStyle = istd;
      if (info->styles[istd].sti == 65) info->defaultCharStyle = istd;
    }
  }
  return 0;
}

// Styles reached from one another (bases, and modifiers naming styles) nest
// at most MaxBaseDepth deep.
int rebuildStyle(int istd, WordCHP *chp, wordDocInfo *info) {
  if (istd < 0 || istd >= info->styleCount || info->stsh == nullptr) return 0;
  WordStyle *style = &info->styles[istd];
  // Shares inProgress and styleDepth with buildStyleAt, so a circle running through both is
  // caught. It then returns 0 and leaves chp unchanged.
  if (style->inProgress || info->styleDepth >= MaxBaseDepth) return 0;
  uint32_t position = 0;
  if (findStyle(istd, &position, info->stsh, info->stshLength, info) != 0) return 0;
  style->inProgress = 1;
  info->styleDepth++;
  uint32_t pos = position;
  WordSTD std;
  readSTD(&pos, &std, info);
  int err = 0;
  // Only an unbuilt base is followed, and it is applied first so that this style's own modifiers
  // override it.
  if (std.istdBase != WordStyle_None && std.istdBase < info->styleCount && !info->styles[std.istdBase].built)
    err = rebuildStyle(std.istdBase, chp, info);
  // Other kinds of style add nothing to chp.
  if (err == 0 && std.sgc == 2) err = applyUpx(info, position, 0, WordUpx_StyleChar, nullptr, chp);
  info->styleDepth--;
  style->inProgress = 0;
  return err;
}

namespace {

// A Word 6/95 property list rewritten in Word 97 modifiers, for a Word 97
// save to keep a style's lists as read: each paragraph or run modifier
// becomes the Word 97 one (or, for a font, the two) the reader reads alike.
struct Word97List {
  // The owner of this record frees bytes. depth is 1 inside the list of a majority modifier and 0
  // elsewhere.
  wordDocInfo *info;
  WordPAP *pap; // scratch records the reader's handlers apply modifiers to
  WordTAP *tap;
  WordCHP *chp;
  uint8_t *bytes;
  uint32_t length, capacity;
  int depth;
};

// Adds n bytes, growing the buffer when needed. Returns 1 when memory fails and 8 when the list
// would be too long, and callers treat the two differently. Either way the bytes gathered so far
// stay in l.
int append(Word97List *l, const uint8_t *b, uint32_t n) {
  if (n > l->capacity - l->length) {
    // The first append of 2 bytes reserves 66; doubling keeps the number of reallocations small.
    uint32_t capacity = l->capacity * 2 + n + 64;
    if (capacity > 0x10000) return 8; // longer than a list can be
    uint8_t *grown = (uint8_t *)Pal_Mem_realloc(l->bytes, capacity);
    if (grown == nullptr) return 1;
    l->bytes = grown;
    l->capacity = capacity;
  }
  memcpy(l->bytes + l->length, b, n);
  l->length += n;
  return 0;
}

int appendModifier(Word97List *l, uint16_t code, const uint8_t *operand, uint32_t n) {
  // The code is stored low byte first: 0x4A4F becomes 4F 4A.
  uint8_t head[2] = {(uint8_t)code, (uint8_t)(code >> 8)};
  int err = append(l, head, 2);
  return err == 0 ? append(l, operand, n) : err;
}

// A border as the reader holds it, in the 4-byte form.
void packBrc(const WordBRC *brc, uint8_t *out) {
  const int32_t Point = 910;
  // Type 255 is written as four 0xFF bytes instead of being scaled.
  if (brc->brcType == 255) {
    memset(out, 0xFF, 4);
    return;
  }
  // Width in eighths of a point and space in points, both rounded: 2730 gives 24, which is 3
  // points, and 910 gives 1.
  int32_t width = (brc->width * 8 + Point / 2) / Point, space = (brc->space + Point / 2) / Point;
  out[0] = (uint8_t)(width > 255 ? 255 : width);
  out[1] = brc->brcType;
  out[2] = brc->ico;
  out[3] = (uint8_t)(space > 31 ? 31 : space);
}

// Declared ahead because the two functions call each other: a majority modifier holds a list that
// is converted in turn.
int word97Modifier(SprmInfo *s, int *stop, void *context);

// Converts the Word 6 modifiers of bytes into l.
int convertWord6List(Word97List *l, const uint8_t *bytes, uint32_t length) {
  return MSWord_Sprm_traverseSprmInfo(bytes, (int32_t)length, Word_Ident6, word97Modifier, l);
}

int word97Modifier(SprmInfo *s, int *stop, void *context) {
  (void)stop;
  Word97List *l = (Word97List *)context;
  // Neither paragraph nor character modifiers: left out of the result without an error.
  if (s->sgc != 1 && s->sgc != 2) return 0;
  // One the reader refuses (a short operand) is left out, as is a code of
  // the translation that names no modifier; one the reader does not apply
  // is kept in its Word 97 form.
  int applied = s->sgc == 1 ? MSWord_Sprm_ParagraphSprmPAP(s, l->pap, l->tap, l->info)
                            : MSWord_Sprm_CharacterSprmCHP(s, l->chp, l->info);
  // Out of memory ends the conversion, unlike the refusals below, which drop one modifier.
  if (applied == 1) return 1;
  const uint8_t *o = s->operand;
  uint16_t code = s->sprm;
  if (applied == Word_Err_SprmShort || s->size < MSWord_Sprm_minimumOperand(s) || (code & 0xFF00) == 0xCB00 ||
      code == 0xC7FE || code == 0xA7FF)
    return 0;
  uint8_t b[86];
  switch (code) {
  case 0x4424: case 0x4425: case 0x4426: case 0x4427: case 0x4428: case 0x4629:
  case 0x461C: case 0x461D: case 0x461E: case 0x461F: case 0x4620: case 0x4621: {
    // Borders (top, left, bottom, right, between, bar) in the 2-byte forms.
    WordBRC brc;
    initBRC(&brc);
    const uint8_t *c = o;
    int tenForm = code >= 0x461C && code <= 0x4621;
    if (tenForm) MSWord_readBrc10(&c, &brc);
    else MSWord_readBrcW6(&c, &brc);
    packBrc(&brc, b);
    // The bar border's older code does not follow on from the other five, so it gets side 5 by
    // hand. In the other form 0x461E gives side 2 and so 0x6426.
    int side = code == 0x4629 ? 5 : code - (tenForm ? 0x461C : 0x4424);
    return appendModifier(l, side == 5 ? 0x6629 : (uint16_t)(0x6424 + side), b, 4);
  }
  case 0x4622: return appendModifier(l, 0x842F, o, 2);  // the distance from text
  case 0x4A3D: {
    // The font, for ASCII and for other text, as the writer gives a run's.
    int err = appendModifier(l, 0x4A4F, o, 2);
    return err == 0 ? appendModifier(l, 0x4A51, o, 2) : err;
  }
  case 0x4A41: return appendModifier(l, 0x486D, o, 2);  // the language
  case 0x2A33: b[0] = 0; return appendModifier(l, code, b, 1);
  case 0xCA03: return appendModifier(l, 0x6A03, o, 4);
  case 0xCA0C: return appendModifier(l, 0x2A0C, o, 1);
  case 0xCA09: {
    // 0xB7 becomes 0xF0B7, written as B7 F0 after the two font bytes.
    uint16_t ch = (uint16_t)(0xF000 + o[2]);
    b[0] = o[0];
    b[1] = o[1];
    b[2] = (uint8_t)ch;
    b[3] = (uint8_t)(ch >> 8);
    return appendModifier(l, 0x6A09, b, 4);
  }
  case 0xC63E: {
    // Auto-numbering: the 84-byte form, its text in 16-bit characters.
    WordANLD anld;
    int err = readAnld(o, s->size, &anld, l->info);
    if (err != 0) return err;
    memset(b, 0, sizeof b);
    // The length byte of a variable operand: 84 bytes follow it, which makes the 85 appended
    // below.
    b[0] = 84;
    const uint8_t head[6] = {anld.nfc, anld.cxchTextBefore, anld.cxchTextAfter, anld.flags1, anld.flags2, anld.kulIco};
    memcpy(b + 1, head, 6);
    const uint16_t words[5] = {anld.ftc, anld.hps, anld.iStartAt, (uint16_t)anld.dxaIndent, anld.dxaSpace};
    for (int i = 0; i < 5; i++) {
      // The five words fill bytes 7 to 16, low byte first. Four flag bytes follow up to 20, and
      // the 32 characters take 21 to 84.
      b[7 + 2 * i] = (uint8_t)words[i];
      b[8 + 2 * i] = (uint8_t)(words[i] >> 8);
    }
    b[17] = anld.fNumber1;
    b[18] = anld.fNumberAcross;
    b[19] = anld.fRestartHdn;
    b[20] = anld.fSpareX;
    for (int i = 0; i < 32; i++) {
      b[21 + 2 * i] = (uint8_t)anld.rgxch[i];
      b[22 + 2 * i] = (uint8_t)(anld.rgxch[i] >> 8);
    }
    return appendModifier(l, code, b, 85);
  }
  case 0xCA47: case 0xCA4C: {
    // A majority modifier holds a list of its own.
    if (l->depth > 0) return 0;
    Word97List inner = *l;
    // The copy shares the scratch records, but it must have a buffer of its own, or the nested
    // bytes would be written into the outer list.
    inner.bytes = nullptr;
    inner.length = inner.capacity = 0;
    inner.depth = 1;
    int err = convertWord6List(&inner, o, s->size);
    // The nested length is stored in one byte, so a longer list can't be expressed. Code 8 drops
    // this modifier alone and the conversion goes on.
    if (err == 0 && inner.length > 255) err = 8;
    b[0] = (uint8_t)inner.length;
    if (err == 0) err = appendModifier(l, code, b, 1);
    if (err == 0) err = append(l, inner.bytes, inner.length);
    Pal_Mem_free(inner.bytes);
    return err == 8 ? 0 : err;
  }
  default:
    break;
  }
  if (s->spra == 6) {
    // The same form with its length byte (or the tab change's 255).
    if (s->size > 255 && o[-1] != 255) return 0;
    // The byte before the operand is its length and has to go along, hence the start at o - 1 and
    // the extra byte.
    return appendModifier(l, code, o - 1, s->size + 1);
  }
  // Fixed-size operands have no length byte; the reader derives their size from the code.
  return appendModifier(l, code, o, s->size);
}

// The lists of the STD at position of a Word 6/95 file in Word 97
// modifiers, each a 16-bit length and its bytes (a paragraph list keeps
// its style index first): *out new, *length its bytes, *count the lists.
int word97Lists(wordDocInfo *info, uint32_t position, const WordSTD *std, uint8_t **out, uint32_t *length, int *count) {
  *out = nullptr;
  *length = 0;
  *count = 0;
  Word97List l = {};
  l.info = info;
  l.pap = (WordPAP *)Pal_Mem_malloc(sizeof(WordPAP));
  l.tap = (WordTAP *)Pal_Mem_malloc(sizeof(WordTAP));
  l.chp = (WordCHP *)Pal_Mem_malloc(sizeof(WordCHP));
  int err = l.pap == nullptr || l.tap == nullptr || l.chp == nullptr ? 1 : 0;
  // Initialised once for all lists. The records serve to find out whether the reader accepts a
  // modifier, and their contents are not written out.
  if (err == 0) {
    initPAP(l.pap);
    initTAP(l.tap);
    initCHP(l.chp);
  }
  for (int n = 0; err == 0 && n < (int)std->cupx; n++) {
    uint32_t at = 0, size = 0;
    // Lists are numbered without gaps, so the first one missing ends the loop and those before it
    // are kept.
    if (findUPX(position, n, &at, &size, info) != 0) break;
    const uint8_t *list = info->stsh + at + 2;
    uint32_t bytes = size - 2, start = l.length;
    uint8_t zero[2] = {0, 0};
    err = append(&l, zero, 2); // the length, set below
    // The first list of a paragraph style starts with a style index, which is no modifier. It is
    // copied as it stands, or as zero when the list is too short for it, and conversion starts
    // after it.
    int paragraph = std->sgc == 1 && n == 0;
    if (err == 0 && paragraph) err = append(&l, bytes >= 2 ? list : zero, 2);
    if (err == 0 && bytes > (paragraph ? 2u : 0u))
      err = convertWord6List(&l, list + (paragraph ? 2 : 0), bytes - (paragraph ? 2 : 0));
    if (err == 0) {
      // The length word is filled in through its offset, since appending may have moved the
      // buffer. A style index and one 3-byte modifier give 7 - 0 - 2 = 5.
      uint32_t cb = l.length - start - 2;
      l.bytes[start] = (uint8_t)cb;
      l.bytes[start + 1] = (uint8_t)(cb >> 8);
      (*count)++;
    }
  }
  Pal_Mem_free(l.pap);
  Pal_Mem_free(l.tap);
  Pal_Mem_free(l.chp);
  if (err != 0) {
    Pal_Mem_free(l.bytes);
    *count = 0;
    return err;
  }
  *out = l.bytes;
  *length = l.length;
  return 0;
}

} // namespace

// Stores a style's property lists in kept, converted for Word 6/95 files and copied for Word 97
// ones. An unused style leaves kept unchanged and returns 0; 1 is returned only when memory fails.
int MSWord_keepStyleUpx(wordDocInfo *info, int istd, Export_PrivDataStyle *kept) {
  if (info->stsh == nullptr || (info->fib.wIdent != Word_Ident8 && info->fib.wIdent != Word_Ident6)) return 0;
  if (info->fib.wIdent == Word_Ident6) {
    uint32_t position = 0;
    if (findStyle(istd, &position, info->stsh, info->stshLength, info) != 0) return 0;
    uint32_t pos = position;
    WordSTD std;
    readSTD(&pos, &std, info);
    uint8_t *upx = nullptr;
    uint32_t length = 0;
    int count = 0;
    int err = word97Lists(info, position, &std, &upx, &length, &count);
    // Running out of memory is reported, while a list that can't be converted just leaves kept
    // without lists.
    if (err == 1) return 1;
    if (err != 0) return 0; // the rules then make the lists
    // kept owns its buffer, so the old one is freed before the new one takes its place.
    Pal_Mem_free(kept->upx);
    kept->upx = upx;
    kept->upxLength = length;
    kept->upxCount = count;
    kept->upxKept = 1;
    // A kind already recorded by the caller is not replaced.
    if (kept->sgc == 0) kept->sgc = std.sgc;
    return 0;
  }
  uint32_t position = 0;
  if (findStyle(istd, &position, info->stsh, info->stshLength, info) != 0) return 0;
  uint32_t pos = position;
  WordSTD std;
  readSTD(&pos, &std, info);
  // The header's flags word and later fields, as far as the STD holds them.
  uint32_t start = position + 2, end = stdEnd(info, position), have = end - start;
  uint8_t header[18] = {0};
  // Limited to the header size the file states, so bytes of the name are not taken for header
  // fields; what is missing reads as zero.
  uint32_t size = info->stshi.cbSTDBaseInFile < 18 ? info->stshi.cbSTDBaseInFile : 18;
  memcpy(header, info->stsh + start, have < size ? have : size);
  kept->grfstd = readUint16NoInc(header + 8);
  memcpy(kept->later, header + 10, sizeof kept->later);
  // Each list found within the STD: a truncated one keeps the bytes there
  // are, its length word saying so.
  uint32_t total = 0, at[16], length[16];
  // cupx comes from four bits, so it is at most 15 and the 16 entries of at and length are enough.
  int count = 0;
  while (count < (int)std.cupx && findUPX(position, count, &at[count], &length[count], info) == 0) total += length[count++];
  uint8_t *upx = total > 0 ? (uint8_t *)Pal_Mem_malloc(total) : nullptr;
  if (total > 0 && upx == nullptr) return 1;
  uint32_t p = 0;
  for (int i = 0; i < count; i++) {
    // The length word is rewritten from the bytes present: a list claiming 10 bytes of which 6
    // remain is stored with 6.
    uint32_t n = length[i] - 2;
    upx[p] = (uint8_t)n;
    upx[p + 1] = (uint8_t)(n >> 8);
    memcpy(upx + p + 2, info->stsh + at[i] + 2, n);
    // length[i] includes the length word, so the steps add up to exactly total.
    p += length[i];
  }
  Pal_Mem_free(kept->upx);
  kept->upx = upx;
  kept->upxLength = total;
  kept->upxCount = count;
  kept->upxKept = 1;
  if (kept->sgc == 0) kept->sgc = std.sgc;
  return 0;
}
