// The font table and the style sheet.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/word/word_privdata.h"
#include "libraries/word/word_sprm.h"

// ---- fonts.

static void freeFonts(wordDocInfo *info) {
  for (int32_t i = 0; i < info->fontCount; i++) Pal_Mem_free(info->fonts[i].name);
  Pal_Mem_free(info->fonts);
  info->fonts = nullptr;
  info->fontCount = 0;
}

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
    if (ixchSzAlt > 0) ixchSzAlt--;
  }
  uint16_t *v = u + skip;
  uint32_t length = units - skip;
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

static int readFonts(wordDocInfo *info, const uint8_t *table, uint32_t length) {
  int wide = info->fib.wIdent == Word_Ident8;
  uint32_t pos = 2, count = 0;
  if (length < 2) return Word_Err_BadFontTable;
  if (!wide) {
    // Count the FFNs, which must fill the table.
    uint32_t p = 2;
    while (p < length) {
      uint32_t cb = table[p];
      if (cb < 5 || cb > length - p - 1) return Word_Err_BadFontTable;
      p += cb + 1;
      count++;
    }
  } else {
    count = readUint16NoInc(table);
    if (count == 0xFFFF) {
      if (length < 4) return Word_Err_BadFontTable;
      count = readUint16NoInc(table + 2);
      pos = 4;
    }
    if (length - pos < 2) return Word_Err_BadFontTable;
    pos += 2; // cbExtra
    if ((uint64_t)count * 40 > length - pos) return Word_Err_BadFontTable;
  }
  if (count == 0) return 0;
  info->fonts = (WordFont *)Pal_Mem_calloc(count, sizeof(WordFont));
  if (info->fonts == nullptr) return 1;
  uint32_t minimum = wide ? 39 : 5, maximum = wide ? 169 : 70, nameAt = wide ? 40 : 6;
  for (uint32_t i = 0; i < count; i++) {
    while (pos < length && table[pos] == 0) pos++; // counted against what is left
    if (pos >= length || length - pos <= minimum) return Word_Err_BadFontTable;
    uint32_t cb = table[pos];
    if (cb < minimum || cb > maximum || cb + 1 > length - pos) return Word_Err_BadFontTable;
    const uint8_t *f = table + pos;
    WordFont *font = &info->fonts[i];
    font->prq = f[1] & 3;
    font->fTrueType = (f[1] >> 2) & 1;
    font->ff = (f[1] >> 4) & 7;
    font->wWeight = readUint16NoInc(f + 2);
    font->chs = f[4];
    int ixchSzAlt = f[5];
    if (wide) {
      memcpy(font->panose, f + 6, 10);
      for (int k = 0; k < 6; k++) font->fontSignature[k] = readUint32NoInc(f + 16 + 4 * k);
    }
    uint32_t fieldBytes = cb + 1 - nameAt;
    font->name = fontName(info, f + nameAt, wide ? fieldBytes / 2 : fieldBytes, wide, ixchSzAlt);
    info->fontCount = (int32_t)i + 1;
    if (font->name == nullptr) return 1;
    pos += cb + 1;
  }
  return 0;
}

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
  if (err != 0) {
    freeFonts(info);
    return err;
  }
  for (int32_t i = 0; i < info->fontCount; i++) {
    if (equalsAscii(info->fonts[i].name, "Symbol")) info->symbolFont = i;
    if (equalsAscii(info->fonts[i].name, "Wingdings")) info->wingdingsFont = i;
  }
  return 0;
}

const WordFont *MSWord_font(const wordDocInfo *info, int32_t index) {
  if (info == nullptr || index < 0 || index >= info->fontCount) return nullptr;
  return &info->fonts[index];
}

// ---- styles.

enum { MaxBaseDepth = 64 };

int findStyle(int istd, uint32_t *position, const uint8_t *stsh, uint32_t length, wordDocInfo *info) {
  if (istd < 0 || istd >= info->stshi.cstd) return Word_Err_BadStyleIndex;
  uint64_t pos = 2u + readUint16NoInc(stsh);
  for (int i = 0; i < istd; i++) {
    if (pos + 2 > length) return Word_Err_EmptyStyle;
    pos += 2u + readUint16NoInc(stsh + pos);
  }
  if (pos + 2 > length || readUint16NoInc(stsh + pos) == 0) return Word_Err_EmptyStyle;
  *position = (uint32_t)pos;
  return 0;
}

// End of the STD whose cbStd word is at position, cut to the style sheet.
static uint32_t stdEnd(const wordDocInfo *info, uint32_t position) {
  uint64_t end = (uint64_t)position + 2 + readUint16NoInc(info->stsh + position);
  return end > info->stshLength ? info->stshLength : (uint32_t)end;
}

int readSTD(uint32_t *position, WordSTD *std, wordDocInfo *info) {
  memset(std, 0, sizeof *std);
  uint32_t start = *position + 2, end = stdEnd(info, *position);
  uint8_t base[10] = {0};
  uint32_t have = end - start;
  uint32_t baseSize = info->stshi.cbSTDBaseInFile;
  uint32_t take = have < baseSize ? have : baseSize;
  memcpy(base, info->stsh + start, take < 10 ? take : 10);
  uint16_t w0 = readUint16NoInc(base), w1 = readUint16NoInc(base + 2), w2 = readUint16NoInc(base + 4);
  std->sti = w0 & 0xFFF;
  std->flags = w0 >> 12;
  std->sgc = w1 & 0xF;
  std->istdBase = w1 >> 4;
  std->cupx = w2 & 0xF;
  std->istdNext = w2 >> 4;
  std->bchUpe = readUint16NoInc(base + 6);
  std->fAutoRedef = base[8] & 1;
  std->fHidden = (base[8] >> 1) & 1;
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

int findUPX(uint32_t stdPosition, int n, uint32_t *upx, uint32_t *upxLength, wordDocInfo *info) {
  uint32_t pos = stdPosition, end = stdEnd(info, stdPosition), start = stdPosition + 2;
  WordSTD std;
  readSTD(&pos, &std, info);
  if (n < 0 || n >= std.cupx) return Word_Err_EmptyStyle;
  const uint8_t *s = info->stsh;
  uint64_t p = pos;
  if (info->fib.wIdent == Word_Ident8) {
    if (end - pos < 2) return Word_Err_EmptyStyle;
    p += ((uint64_t)readUint16NoInc(s + pos) + 2) * 2;
  } else {
    if (end - pos < 1) return Word_Err_EmptyStyle;
    p += (uint64_t)s[pos] + 2;
  }
  for (int i = 0;; i++) {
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

static int applyUpx(wordDocInfo *info, uint32_t stdPosition, int n, int kind, WordPAP *pap, WordCHP *chp) {
  uint32_t upx = 0, length = 0;
  if (findUPX(stdPosition, n, &upx, &length, info) != 0) return 0;
  return MSWord_Sprm_applyUpxListN(nullptr, pap, chp, nullptr, nullptr, kind, info->stsh + upx, length, info);
}

static int buildStyleAt(int istd, wordDocInfo *info) {
  if (istd < 0 || istd >= info->styleCount) return Word_Err_BadStyleIndex;
  WordStyle *style = &info->styles[istd];
  if (style->built) return 0;
  uint32_t position = 0;
  int err = findStyle(istd, &position, info->stsh, info->stshLength, info);
  if (err == Word_Err_EmptyStyle) return 0;
  if (err != 0) return err;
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
  Pal_Mem_free(style->name);
  style->name = name;
  int base = std.istdBase;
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
  int haveBase = base != WordStyle_None && base < info->styleCount && info->styles[base].built &&
                 !info->styles[base].inProgress;
  if (std.sgc == 3 && style->conditional == nullptr) {
    style->conditional = (WordCHP *)Pal_Mem_calloc(WordStyle_Conditions, sizeof(WordCHP));
    if (style->conditional == nullptr) {
      style->inProgress = 0;
      return 1;
    }
  }
  if (haveBase) {
    const WordStyle *b = &info->styles[base];
    style->chp = b->chp;
    style->pap = b->pap;
    if (std.sgc == 3 && b->conditional != nullptr)
      memcpy(style->conditional, b->conditional, WordStyle_Conditions * sizeof(WordCHP));
  } else if (std.sgc == 3) {
    initPAP(&style->pap);
    style->pap.istd = (uint16_t)info->defaultParaStyle;
    const WordStyle *d = MSWord_paraStyle(info, -1);
    if (d != nullptr) style->chp = d->chp;
    else initCHP(&style->chp);
    for (int i = 0; i < WordStyle_Conditions; i++) style->conditional[i] = style->chp;
  } else {
    initPAP(&style->pap);
    initCHP(&style->chp);
  }
  style->built = 1;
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
  if (err != 0) style->built = 0;
  style->sti = std.sti;
  style->sgc = (uint8_t)std.sgc;
  style->istdNext = std.istdNext;
  style->istdBase = std.istdBase;
  style->inProgress = 0;
  return err;
}

int buildStyle(int istd, const uint8_t *stsh, uint32_t length, wordDocInfo *info) {
  (void)stsh;
  (void)length;
  return buildStyleAt(istd, info);
}

// One default style: default paragraph and character properties.
static int defaultStyles(wordDocInfo *info, int count) {
  info->styles = (WordStyle *)Pal_Mem_calloc(count > 0 ? count : 1, sizeof(WordStyle));
  if (info->styles == nullptr) return 1;
  info->styleCount = count > 0 ? count : 1;
  info->defaultParaStyle = 0;
  info->defaultCharStyle = 0;
  WordStyle *s = &info->styles[0];
  initPAP(&s->pap);
  s->pap.istd = 0;
  initCHP(&s->chp);
  s->chp.istdPara = 0;
  if (count <= 0) s->built = 1;
  return 0;
}

int buildStyles(wordDocInfo *info) {
  WordFcLcb pair = info->fib.pair[WordFib_Stshf];
  if (pair.lcb == 0) return defaultStyles(info, 0);
  int err = MSWord_readTable(info->tableStream, pair.fc, pair.lcb, &info->stsh);
  if (err != 0) return err;
  info->stshLength = pair.lcb;
  if (pair.lcb < 2) return Word_Err_ShortStshi;
  uint32_t cbStshi = readUint16NoInc(info->stsh);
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
  if (cbStshi >= 18) {
    h->ftcFE = readUint16(&c);
    h->ftcOther = readUint16(&c);
  }
  if (cbStshi > 18) h->ftcBi = readUint16(&c);
  if (h->ftcAsci >= info->fontCount) h->ftcAsci = 0;
  err = defaultStyles(info, h->cstd);
  if (err != 0 || h->cstd == 0) return err;
  for (int istd = 0; istd < h->cstd; istd++) {
    if (!info->styles[istd].built) {
      err = buildStyleAt(istd, info);
      if (err != 0) return err;
    }
    if (info->styles[istd].built) {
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
  if (style->inProgress || info->styleDepth >= MaxBaseDepth) return 0;
  uint32_t position = 0;
  if (findStyle(istd, &position, info->stsh, info->stshLength, info) != 0) return 0;
  style->inProgress = 1;
  info->styleDepth++;
  uint32_t pos = position;
  WordSTD std;
  readSTD(&pos, &std, info);
  int err = 0;
  if (std.istdBase != WordStyle_None && std.istdBase < info->styleCount && !info->styles[std.istdBase].built)
    err = rebuildStyle(std.istdBase, chp, info);
  if (err == 0 && std.sgc == 2) err = applyUpx(info, position, 0, WordUpx_StyleChar, nullptr, chp);
  info->styleDepth--;
  style->inProgress = 0;
  return err;
}

int MSWord_keepStyleUpx(wordDocInfo *info, int istd, Export_PrivDataStyle *kept) {
  if (info->fib.wIdent != Word_Ident8 || info->stsh == nullptr) return 0;
  uint32_t position = 0;
  if (findStyle(istd, &position, info->stsh, info->stshLength, info) != 0) return 0;
  uint32_t pos = position;
  WordSTD std;
  readSTD(&pos, &std, info);
  // The header's flags word and later fields, as far as the STD holds them.
  uint32_t start = position + 2, end = stdEnd(info, position), have = end - start;
  uint8_t header[18] = {0};
  uint32_t size = info->stshi.cbSTDBaseInFile < 18 ? info->stshi.cbSTDBaseInFile : 18;
  memcpy(header, info->stsh + start, have < size ? have : size);
  kept->grfstd = readUint16NoInc(header + 8);
  memcpy(kept->later, header + 10, sizeof kept->later);
  // Each list found within the STD: a truncated one keeps the bytes there
  // are, its length word saying so.
  uint32_t total = 0, at[16], length[16];
  int count = 0;
  while (count < (int)std.cupx && findUPX(position, count, &at[count], &length[count], info) == 0) total += length[count++];
  uint8_t *upx = total > 0 ? (uint8_t *)Pal_Mem_malloc(total) : nullptr;
  if (total > 0 && upx == nullptr) return 1;
  uint32_t p = 0;
  for (int i = 0; i < count; i++) {
    uint32_t n = length[i] - 2;
    upx[p] = (uint8_t)n;
    upx[p + 1] = (uint8_t)(n >> 8);
    memcpy(upx + p + 2, info->stsh + at[i] + 2, n);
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
