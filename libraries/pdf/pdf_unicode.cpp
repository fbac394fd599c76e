// Character codes to Unicode: encodings, Differences, ToUnicode and the
// text translators of embedded fonts.
#include <stdlib.h>
#include <string.h>

#include "libraries/fonts/font_cidmap.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_font.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/containers/autoarray.h"

namespace {

const uint16_t *tableOfKind(const FontInterpretation *in, int32_t kind) {
  switch (kind) {
  case PDFFontKind_Standard: return std2unicode;
  case PDFFontKind_WinAnsi: return win2unicode;
  case PDFFontKind_MacRoman: return mac2unicode;
  case PDFFontKind_Dingbats: return zap2unicode;
  case PDFFontKind_Symbol: return sym2unicode;
  case PDFFontKind_Table: return in != nullptr ? in->codes : nullptr;
  default: return nullptr;
  }
}

struct Pair {
  uint16_t from, to;
};

struct CidData {
  int32_t count;
  Pair pairs[1];
};

int question(uint16_t **out) { return Uconv_toUnicode("?", out, 0, nullptr); }

} // namespace

int compareTranslationMap(const void *a, const void *b) {
  return (int)((const Pair *)a)->from - (int)((const Pair *)b)->from;
}

int PDF_toUnicode(const FontInterpretation *in, const char *bytes, uint16_t **out) {
  size_t n = bytes != nullptr ? strlen(bytes) : 0;
  uint16_t *u = (uint16_t *)Pal_Mem_calloc(n + 1, sizeof(uint16_t));
  if (u == nullptr) return Error_OutOfMemory;
  int32_t kind = in != nullptr ? in->kind : 0;
  const uint16_t *table = tableOfKind(in, kind);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = (unsigned char)bytes[i];
    if (kind == PDFFontKind_Unicode) u[i] = c;
    else if (table != nullptr) u[i] = table[c] != 0 ? table[c] : 0xFFFD;
  }
  *out = u;
  return 0;
}

int PDFFont_toUnicodeWithRef(PDFFile *pdf, const PDFFontRef *ref, const PDFStringBody *string, uint16_t **out) {
  *out = nullptr;
  const FontInterpretation *in = ref != nullptr ? ref->interpretation : nullptr;
  const char *bytes = string != nullptr ? (const char *)PDFString_bytes((PDFStringBody *)string) : "";
  size_t length = string != nullptr ? string->length : 0;
  int32_t kind = in != nullptr ? in->kind : 0;
  if (kind < 1 || kind > 10) return Uconv_toUnicode(bytes, out, 0, nullptr);
  if (kind == PDFFontKind_CMap || kind == PDFFontKind_CidFont) {
    int err = in->cmap != nullptr
                  ? Font_CMap_toCharacterCode(in->cmap, kind == PDFFontKind_CMap ? 1 : 0, (const uint8_t *)bytes,
                                              length, out, pdf != nullptr ? pdf->ctx : nullptr)
                  : Error_MissingArgument;
    if (err == 0) return 0;
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return question(out);
  }
  if (kind == PDFFontKind_NoCMap) return question(out);
  return PDF_toUnicode(in, bytes, out);
}

int get_tounicode_estream(PDFFile *pdf, PDFObject *fontDict, EStream **stream, unsigned char **memory) {
  PDFObject *toUnicode = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_ToUnicode, fontDict, &toUnicode);
  if (err != 0 || toUnicode == nullptr || toUnicode->kind != PDFObject_Stream) return err;
  unsigned char *data = nullptr;
  size_t length = 0;
  if ((err = PDFStream_asMemory(pdf, toUnicode, &data, &length)) != 0) return err;
  EStream *s = EStream_fromMemory(data != nullptr ? (const void *)data : (const void *)"", length);
  if (s == nullptr) {
    Pal_Mem_free(data);
    return Error_OutOfMemory;
  }
  *stream = s;
  *memory = data;
  return 0;
}

int encoding_getUnicodeString(void *data, uint16_t *codes, int count) {
  const uint16_t *table = (const uint16_t *)data;
  for (int i = 0; i < count; i++)
    if (codes[i] < 256) codes[i] = table[codes[i]];
  return 0;
}
void encoding_translationDestroy(void *data) { Pal_Mem_free(data); }

int cmapType1_getUnicodeString(void *data, uint16_t *codes, int count) {
  const Pair *pairs = (const Pair *)data;
  for (int i = 0; i < count; i++) {
    int at = bsearch_ushort(pairs, 256, (int)sizeof(Pair), codes[i]);
    if (at >= 0) codes[i] = pairs[at].to;
  }
  return 0;
}
void cmapType1_translationDestroy(void *data) { Pal_Mem_free(data); }

int cmapType0_getUnicodeString(void *data, uint16_t *codes, int count) {
  const CidData *d = (const CidData *)data;
  for (int i = 0; i < count; i++) {
    int at = d->count > 0 ? bsearch_ushort(d->pairs, d->count, (int)sizeof(Pair), codes[i]) : -1;
    codes[i] = at >= 0 ? d->pairs[at].to : 0x0020;
  }
  return 0;
}
void cmapType0_translationDestroy(void *data) { Pal_Mem_free(data); }

int cmap_getUnicodeString(void *data, uint16_t *codes, int count) {
  const Font_Charset *charset = (const Font_Charset *)data;
  if (charset == nullptr) return 0;
  for (int i = 0; i < count; i++) codes[i] = Font_Charset_toUnicode(charset, codes[i]);
  return 0;
}
void cmap_translationDestroy(void *data) { Font_Charset_destroy((Font_Charset *)data); }

int PDF_createType0TranslationData(void **data, int32_t count, Font_Object *font, const Font_CMap *cmap) {
  *data = nullptr;
  const Font_Charset *charset = Font_CMap_getCharset(cmap);
  if (charset == nullptr) return 22;
  CidData *d = (CidData *)Pal_Mem_calloc(1, sizeof(CidData) + sizeof(Pair) * (size_t)count);
  if (d == nullptr) return Error_OutOfMemory;
  d->count = count;
  for (int32_t i = 0; i < count; i++) {
    int code = Font_getFontUsedChar(font, i);
    d->pairs[i].from = (uint16_t)code;
    d->pairs[i].to = code != 0 ? Font_Charset_toUnicode(charset, (uint32_t)code) : 0;
  }
  qsort(d->pairs, (size_t)count, sizeof(Pair), compareTranslationMap);
  *data = d;
  return 0;
}

int PDFFont_simpleEncoding(PDFFile *pdf, PDFObject *fontDict, FontInterpretation *in, int32_t defaultKind, int isType1,
                           const uint16_t *builtIn, Font_Object *program) {
  PDFObject *encoding = nullptr, *baseFont = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_Encoding, fontDict, &encoding);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_BaseFont, fontDict, &baseFont);
  if (err != 0) return err;
  int32_t baseKind = defaultKind;
  if (isType1 && baseFont != nullptr && baseFont->kind == PDFObject_Name) {
    const char *b = (const char *)baseFont->value.p;
    if (b != nullptr && strcmp(b, "ZapfDingbats") == 0) baseKind = PDFFontKind_Dingbats;
    else if (b != nullptr && strcmp(b, "Symbol") == 0) baseKind = PDFFontKind_Symbol;
  }
  if (encoding == nullptr) return 0;
  if (encoding->kind == PDFObject_Name) {
    if (encoding->second == PDFName_WinAnsiEncoding) in->kind = PDFFontKind_WinAnsi;
    else if (encoding->second == PDFName_MacRomanEncoding) in->kind = PDFFontKind_MacRoman;
    else in->kind = baseKind;
    return 0;
  }
  if (encoding->kind != PDFObject_Dictionary) return 0;
  uint16_t *table = (uint16_t *)Pal_Mem_calloc(256, sizeof(uint16_t));
  if (table == nullptr) return Error_OutOfMemory;
  if (builtIn != nullptr) memcpy(table, builtIn, 256 * sizeof(uint16_t));
  else in->kind = PDFFontKind_Unicode;
  PDFObject *base = nullptr, *differences = nullptr;
  err = PDFLookup_Dictionary(pdf, PDFName_BaseEncoding, encoding, &base);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_Differences, encoding, &differences);
  if (err == 0) {
    const uint16_t *from = nullptr;
    if (base != nullptr && base->kind == PDFObject_Name) {
      if (base->second == PDFName_WinAnsiEncoding) from = win2unicode;
      else if (base->second == PDFName_MacRomanEncoding) from = mac2unicode;
      else from = tableOfKind(nullptr, defaultKind);
    } else if (builtIn == nullptr) {
      from = tableOfKind(nullptr, baseKind);
    }
    if (from != nullptr) memcpy(table, from, 256 * sizeof(uint16_t));
  }
  int hasDifferences = 0;
  if (err == 0 && differences != nullptr && differences->kind == PDFObject_Array) {
    hasDifferences = 1;
    int32_t n = 0, code = 0;
    err = PDFObject_Length(pdf, differences, &n);
    for (int32_t i = 0; err == 0 && i < n; i++) {
      PDFObject *e = nullptr;
      if ((err = PDFLookup_Array(pdf, i, differences, &e)) != 0) break;
      if (e != nullptr && e->kind == PDFObject_Number_int) {
        code = (int32_t)e->value.i;
      } else if (e != nullptr && e->kind == PDFObject_Number_float) {
        code = PDF_floatToInt(e->value.f);
      } else if (e != nullptr && e->kind == PDFObject_Name) {
        if (code >= 1 && code <= 255) {
          uint16_t u = 0;
          if ((err = PDF2Unicode_nameToUnicode(in->glyphNames, (const char *)e->value.p, 0, &u)) != 0) break;
          table[code] = u;
        }
        if (code < 0x7FFFFFFF) code++;
      } else {
        err = PDF_Error_BadDifferences;
      }
    }
  }
  if (err != 0) {
    Pal_Mem_free(table);
    return err;
  }
  if (!isType1 && program != nullptr && hasDifferences) {
    int terr = Font_setTextTranslator(pdf->ctx, program, table, encoding_getUnicodeString, encoding_translationDestroy);
    if (terr != 0) Pal_Mem_free(table);
    return terr;
  }
  Pal_Mem_free(in->codes);
  in->codes = table;
  in->kind = PDFFontKind_Table;
  return 0;
}

int PDFFont_simpleToUnicode(PDFFile *pdf, PDFObject *fontDict, FontInterpretation *in, int isTrueType,
                            Font_Object *program) {
  EStream *stream = nullptr;
  unsigned char *memory = nullptr;
  int err = get_tounicode_estream(pdf, fontDict, &stream, &memory);
  if (err != 0 || stream == nullptr) return err;
  Font_Charset *charset = nullptr;
  err = Font_Charset_loadFromEStream(stream, &charset);
  if (err == 0 && isTrueType && charset != nullptr) {
    char codes[256];
    for (int c = 1; c < 256; c++) codes[c - 1] = (char)c;
    codes[255] = 0;
    uint16_t *u = nullptr;
    Pair *pairs = (Pair *)Pal_Mem_malloc(256 * sizeof(Pair));
    err = pairs != nullptr ? PDF_toUnicode(in, codes, &u) : Error_OutOfMemory;
    if (err == 0) {
      pairs[0].from = 0;
      pairs[0].to = Font_Charset_toUnicode(charset, 1);
      for (int c = 1; c < 256; c++) {
        pairs[c].from = in->kind == PDFFontKind_Unicode || tableOfKind(in, in->kind) != nullptr ? u[c - 1] : (uint16_t)c;
        pairs[c].to = Font_Charset_toUnicode(charset, (uint32_t)c + 1);
      }
      qsort(pairs, 256, sizeof(Pair), compareTranslationMap);
      if (program != nullptr) {
        err = Font_setTextTranslator(pdf->ctx, program, pairs, cmapType1_getUnicodeString, cmapType1_translationDestroy);
        if (err != 0) Pal_Mem_free(pairs);
        pairs = nullptr;
      } else {
        uint16_t *table = (uint16_t *)Pal_Mem_malloc(256 * sizeof(uint16_t));
        if (table == nullptr) {
          err = Error_OutOfMemory;
        } else {
          for (int j = 0; j < 256; j++) table[j] = (uint16_t)j;
          cmapType1_getUnicodeString(pairs, table, 256);
          Pal_Mem_free(in->codes);
          in->codes = table;
          in->kind = PDFFontKind_Table;
        }
      }
    }
    Pal_Mem_free(pairs);
    Pal_Mem_free(u);
  }
  Font_Charset_destroy(charset);
  EStream_destroy(stream);
  Pal_Mem_free(memory);
  return err;
}
