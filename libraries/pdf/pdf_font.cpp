// Font dictionaries and font references.
#include "libraries/pdf/pdf_font.h"

#include <stdlib.h>
#include <string.h>

#include "libraries/fonts/font.h"
#include "libraries/fonts/font_cff.h"
#include "libraries/fonts/font_cidmap.h"
#include "libraries/fonts/font_derived.h"
#include "libraries/fonts/font_forge.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/fonts/pdf_glyph_names.h"
#include "libraries/pdf/pdf_interpret.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/pdf/pdf_page_fonts.h"
#include "libraries/pdf/pdf_stream.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"

// Turns a PDF font dictionary into a PDFFontRef that text operators can use. PDFFont_makeFontRef
// is the entry: it reuses the interpretation or Type 3 record already tagged onto the dictionary,
// or builds one by subtype through baseType1, prepareType0 or Type3_create and tags it on. An
// embedded program is loaded and registered with the page manager when possible; otherwise
// dumbname derives a family and style from BaseFont, and baseUseWidth may make a system font
// carrying the PDF's widths. The dictionary's tag owns the interpretation, while the reference
// owns its name and open handle. Inserting a tag moves the dictionary's entries, so objects looked
// up in it earlier must be looked up again afterwards.
FontInterpretation *FontInterpretation_create(void) {
  FontInterpretation *in = (FontInterpretation *)Pal_Mem_calloc(1, sizeof(FontInterpretation));
  if (in == nullptr) return nullptr;
  in->openFlags = 0x1003;
  in->direction = PDFFontStyle_Inherit;
  return in;
}

// Frees the code table, the CMap and the glyph names, which the interpretation owns. The loaded
// font is not among them: once registered it is left to the page manager, and the interpretation
// keeps its name only.
void FontInterpretation_destroy(FontInterpretation *in) {
  if (in == nullptr) return;
  Pal_Mem_free(in->codes);
  Font_CMap_destroy(in->cmap);
  PDF2UnicodeMap_destroy(in->glyphNames);
  Pal_Mem_free(in);
}

namespace {

// Destructors in the form an internal tag takes. Passing one with the insert hands the record to
// the dictionary, so nothing else may free it once the insert has succeeded.
void destroyInterpretationTag(void *data, int) { FontInterpretation_destroy((FontInterpretation *)data); }
void destroyType3Tag(void *data, int) { Type3_destroy((Type3 *)data); }

// The copy comes from Pal_Mem because ref->name is released with Pal_Mem_free. Null means out of
// memory, and callers have to check for it.
char *copyText(const char *text) {
  size_t n = strlen(text);
  char *c = (char *)Pal_Mem_malloc(n + 1);
  if (c != nullptr) memcpy(c, text, n + 1);
  return c;
}

// Searches text for word left to right; after a mismatch the word starts
// again from its first letter at the next character.
bool hasWord(const char *text, size_t length, const char *word) {
  size_t j = 0;
  for (size_t i = 0; i < length; i++) {
    if (text[i] == word[j]) {
      if (word[++j] == '\0') return true;
    } else {
      j = 0;
    }
  }
  return false;
}

// Reads weight, variant and slant from a style text such as "BoldItalic", where bold gives 0x1006
// and italic adds 0x100, so openFlags becomes 0x1106. The text need not end at length, so only
// length bytes are examined. The direction is left alone because a name says nothing about it.
void styleFromText(const char *text, size_t length, PDFFontRef *ref) {
  static const struct {
    const char *word;
    int32_t weight;
  } weights[] = {{"Black", 900},  {"Extra", 900}, {"Ultra", 800},   {"Heavy", 800},   {"SemiBold", 600},
                 {"Bold", 700},   {"Demi", 600},  {"Medium", 500},  {"Regular", 400}, {"Roman", 400},
                 {"Normal", 400}, {"Light", 200}, {"Book", 400}};
  int32_t weight = 400;
  // The first word found wins, so the table's order matters: "SemiBold" must come before "Bold",
  // which it contains, or it would be taken for 700 instead of 600. With no match the weight stays
  // 400.
  for (const auto &w : weights)
    if (hasWord(text, length, w.word)) {
      weight = w.weight;
      break;
    }
  // The class is the weight's hundreds less one: 900 gives 8, 400 gives 3 and 200 gives 1. A plain
  // 400 therefore yields 0x1003, the same openFlags that a new interpretation and a new reference
  // start with.
  int32_t weightClass = weight == 900 ? 8 : weight == 800 ? 7 : weight == 700 ? 6 : weight == 600 ? 5
                        : weight == 500 ? 4 : weight == 400 ? 3 : 1;
  ref->weight = weight;
  ref->openFlags = 0x1000u + (uint32_t)weightClass;
  if (hasWord(text, length, "SC") || hasWord(text, length, "Caps")) {
    ref->openFlags += 0x30;
    ref->variant = PDFFontStyle_SmallCaps;
  } else {
    ref->variant = PDFFontStyle_Normal;
  }
  if (hasWord(text, length, "Italic")) {
    ref->openFlags += 0x100;
    ref->style = PDFFontStyle_Italic;
  } else if (hasWord(text, length, "Oblique") || hasWord(text, length, "Slanted")) {
    ref->openFlags += 0x200;
    ref->style = PDFFontStyle_Oblique;
  } else {
    ref->style = PDFFontStyle_Normal;
  }
}

// Used when the interpretation already has a loaded font: the style stored by saveStyle, or the
// defaults of a new interpretation, is given to a further reference without parsing the name
// again.
void copyStyle(PDFFontRef *to, const FontInterpretation *from) {
  to->openFlags = from->openFlags;
  to->weight = from->weight;
  to->variant = from->variant;
  to->style = from->style;
  to->direction = from->direction;
}

// Keeps the style parsed from the name with the dictionary. If baseUseWidth later marks the
// interpretation as loaded, the next reference takes its style from here through copyStyle.
void saveStyle(FontInterpretation *to, const PDFFontRef *from) {
  to->openFlags = from->openFlags;
  to->weight = from->weight;
  to->variant = from->variant;
  to->style = from->style;
  to->direction = from->direction;
}

int lookup(PDFFile *pdf, PDFObject *dict, int32_t key, PDFObject **out) {
  return PDFLookup_Dictionary(pdf, key, dict, out);
}

// The whole decoded data of a font program; empty is 5978.
int programBytes(PDFFile *pdf, PDFObject *stream, unsigned char **data, size_t *length) {
  // An empty stream decodes without error, so it is turned into an error here, with the buffer
  // released. On success the caller owns the data and must free it with Pal_Mem_free.
  int err = PDFStream_asMemory(pdf, stream, data, length);
  if (err == 0 && *length == 0) {
    Pal_Mem_free(*data);
    *data = nullptr;
    err = PDF_Error_EmptyFontProgram;
  }
  return err;
}

// A failed embedded load: the font goes, the reference falls back to a
// system font by name.
void dropFont(PDFFile *pdf, Font_Object *font, int err) {
  // The font may be null when the failure came before one was made. It must not have been
  // registered yet, as it is destroyed here. Running out of memory is recorded as an ignored
  // error; other failures leave no trace because the name fallback covers them.
  if (font != nullptr) Font_Embedded_destroy(pdf->ctx, (Font_Embedded *)font);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
}

// Programs are loaded only with the font engine running.
bool haveFontEngine(PDFFile *pdf) { return pdf->ctx != nullptr && Fonts_slot(pdf->ctx)->fonts != nullptr; }

// Registration has to be the last step that can fail in a load: after it succeeds no loader
// destroys the font. The loaded flag makes dumbname use in->name as it is and makes the callers
// skip the substitute font with the PDF's widths.
int registerFont(PDFFile *pdf, PDFObject *dict, FontInterpretation *in, Font_Object *font) {
  int err = PDFPageManager_addFont(pdf, dict, (Font_Embedded *)font);
  if (err == 0) in->loaded = 1;
  return err;
}

// A CFF program: forged into a font named in the interpretation; the font
// in *out when out is given.
int loadCff(PDFFile *pdf, PDFObject *dict, PDFObject *stream, FontInterpretation *in, int codeMode, uint16_t **codes,
            Font_Object **out) {
  // The output is cleared before the first return, so a caller that sees an error also sees a null
  // font.
  if (out != nullptr) *out = nullptr;
  if (!haveFontEngine(pdf)) return Error_MissingArgument;
  unsigned char *data = nullptr;
  size_t length = 0;
  int err = programBytes(pdf, stream, &data, &length);
  if (err != 0) return err;
  CFF *cff = nullptr;
  Font_Object *font = nullptr;
  err = CFF_create(data, length, &cff);
  if (err == 0) err = CFF_interpret(cff, 0, pdf->ctx, in->glyphNames, &font, codes, codeMode);
  // The parsed CFF and the raw bytes are released whether or not interpreting worked, before the
  // error is acted on. The forged font must therefore stand on its own from here.
  CFF_destroy(cff);
  Pal_Mem_free(data);
  // The name goes into the interpretation before registration, since dumbname later copies it into
  // each reference that uses the loaded font.
  if (err == 0) err = Font_Forge_getName(font, in->name, sizeof in->name);
  if (err == 0) {
    err = registerFont(pdf, dict, in, font);
    if (err == 0) {
      if (out != nullptr) *out = font;
      return 0;
    }
  }
  dropFont(pdf, font, err);
  return err;
}

// Works as loadCff does for a TrueType program: decode, interpret, take the name, register. The
// font is returned only when all steps succeeded, so a non-null result is a registered font that
// callers may adjust but must not destroy.
int loadTrueType(PDFFile *pdf, PDFObject *dict, PDFObject *stream, FontInterpretation *in, int kind, int flags,
                 Font_Object **out) {
  *out = nullptr;
  if (!haveFontEngine(pdf)) return Error_MissingArgument;
  unsigned char *data = nullptr;
  size_t length = 0;
  int err = programBytes(pdf, stream, &data, &length);
  if (err != 0) return err;
  Font_Object *font = nullptr;
  err = Font_Embedded_TrueType_interpret(data, length, pdf->ctx, &font, kind, flags);
  Pal_Mem_free(data);
  if (err == 0) err = Font_Embedded_TrueType_getName(font, in->name, sizeof in->name);
  if (err == 0) err = registerFont(pdf, dict, in, font);
  if (err != 0) {
    dropFont(pdf, font, err);
    return err;
  }
  *out = font;
  return 0;
}

int baseUseWidth(PDFFile *pdf, PDFObject *dict, FontInterpretation *in, PDFFontRef *ref, PDFObject *widths,
                 int32_t first, int32_t last, PDFObject *cidWidths, int32_t defaultWidth);

// Keeps the interpretation with the dictionary (after the last lookup in
// it: the insert moves its entries) and takes the reference's name and
// style; a preparation that failed (err) frees it instead.
int attachInterpretation(PDFFile *pdf, PDFObject *dict, FontInterpretation *in, PDFFontRef *ref, int err) {
  // An earlier error skips the insert, so a failed preparation never reaches the dictionary. After
  // an error here the interpretation may already be freed, and callers must return without
  // touching it.
  if (err == 0) err = PDFObject_DictionaryInsertInternalTag(pdf, dict, "/NativeFont", destroyInterpretationTag, in);
  if (err != 0) {
    FontInterpretation_destroy(in);
    return err;
  }
  ref->interpretation = in;
  // By now the dictionary owns the interpretation, so a failure in dumbname leaves it there and
  // the caller releases only the reference.
  return dumbname(pdf, dict, in, ref);
}

// Simple fonts: Type1, MMType1 and TrueType.
int baseType1(PDFFile *pdf, PDFObject *dict, PDFFontRef *ref, int32_t subtype) {
  // MMType1 shares the Type1 defaults and glyph names, but the search for an embedded program
  // below is for Type1 and TrueType only, so an MMType1 font is used by name.
  int isType1 = subtype != PDFName_TrueType;
  int32_t defaultKind = isType1 ? PDFFontKind_Standard : PDFFontKind_MacRoman;
  FontInterpretation *in = FontInterpretation_create();
  if (in == nullptr) return Error_OutOfMemory;
  in->kind = defaultKind;
  int err = isType1 && PDF2UnicodeMap_create(&in->glyphNames) != 0 ? Error_OutOfMemory : 0;
  PDFObject *encoding = nullptr, *descriptor = nullptr, *file = nullptr, *file3 = nullptr, *baseFont = nullptr;
  Font_Object *trueType = nullptr;
  if (err == 0) err = lookup(pdf, dict, PDFName_Encoding, &encoding);
  if (err == 0) err = lookup(pdf, dict, PDFName_FontDescriptor, &descriptor);
  if (err == 0 && subtype == PDFName_Type1) {
    if ((err = lookup(pdf, descriptor, PDFName_FontFile, &file)) == 0 &&
        (err = lookup(pdf, descriptor, PDFName_FontFile3, &file3)) == 0)
      err = lookup(pdf, dict, PDFName_BaseFont, &baseFont);
    // Type1 fonts may come without a descriptor, as the standard ones do. Errors from looking into
    // the null descriptor are dropped and only BaseFont is read, so the font goes on by name
    // instead of failing.
    if (descriptor == nullptr) err = 0, file = file3 = nullptr, lookup(pdf, dict, PDFName_BaseFont, &baseFont);
    if (err == 0) {
      Font_Object *font = nullptr;
      int lerr = 0;
      // A FontFile stream is preferred, then a FontFile3 one, and only when neither applies does
      // the name choose a symbol encoding. A load error stays in lerr and not in err, because a
      // broken program should cost the embedded font and not the whole reference.
      if (file != nullptr && file->kind == PDFObject_Stream && haveFontEngine(pdf)) {
        lerr = PDFStream_asType1(pdf, file, in->glyphNames, &font, &in->codes);
        // The program's own code table becomes the base encoding. Without one the kind stays at
        // the default for the subtype.
        if (lerr == 0 && in->codes != nullptr) in->kind = PDFFontKind_Table;
        if (lerr == 0) lerr = Font_Forge_getName(font, in->name, sizeof in->name);
        if (lerr == 0) lerr = registerFont(pdf, dict, in, font);
        if (lerr != 0) dropFont(pdf, font, lerr);
      } else if (file3 != nullptr && file3->kind == PDFObject_Stream) {
        lerr = loadCff(pdf, dict, file3, in, 1, &in->codes, nullptr);
        if (lerr == 0 && in->codes != nullptr) in->kind = PDFFontKind_Table;
      } else if (baseFont != nullptr && baseFont->kind == PDFObject_Name) {
        const char *b = (const char *)baseFont->value.p;
        // Only the exact names count: these two fonts have encodings of their own, and reading
        // their codes through the standard table would give letters instead of symbols.
        if (b != nullptr && strcmp(b, "ZapfDingbats") == 0) in->kind = PDFFontKind_Dingbats;
        else if (b != nullptr && strcmp(b, "Symbol") == 0) in->kind = PDFFontKind_Symbol;
      }
      // Undoes what a failed load may have left behind. If the codes and kind stayed, the system
      // font used instead would be encoded with the table of a program that is no longer there.
      if (lerr != 0 && !in->loaded) {
        Pal_Mem_free(in->codes);
        in->codes = nullptr;
        in->kind = defaultKind;
      }
    }
  }
  if (err == 0 && subtype == PDFName_TrueType && descriptor != nullptr) {
    PDFObject *file2 = nullptr, *flagsObj = nullptr;
    int32_t flags = 0;
    err = lookup(pdf, descriptor, PDFName_FontFile2, &file2);
    if (err == 0) err = lookup(pdf, descriptor, PDFName_Flags, &flagsObj);
    if (err == 0 && flagsObj != nullptr && flagsObj->kind == PDFObject_Number_int) flags = (int32_t)flagsObj->value.i;
    if (err == 0 && file2 != nullptr && file2->kind == PDFObject_Stream) {
      // The result is not checked because a failed load leaves trueType null and loaded unset,
      // which sends the font down the path by name. The kind is changed in both cases.
      loadTrueType(pdf, dict, file2, in, encoding != nullptr ? 58 : 60, flags, &trueType);
      in->kind = PDFFontKind_Unicode;
    }
  }
  if (err == 0) {
    const uint16_t *builtIn = in->kind == PDFFontKind_Table ? in->codes : nullptr;
    uint16_t *copy = nullptr;
    // The encoding step receives the interpretation as well as the built-in table, so it is given
    // a copy of all 256 codes. That keeps the table readable even if in->codes is replaced
    // meanwhile, and the copy is freed right after.
    if (builtIn != nullptr) {
      copy = (uint16_t *)Pal_Mem_malloc(256 * sizeof(uint16_t));
      if (copy == nullptr) err = Error_OutOfMemory;
      else memcpy(copy, builtIn, 256 * sizeof(uint16_t));
    }
    if (err == 0) err = PDFFont_simpleEncoding(pdf, dict, in, defaultKind, isType1, copy, trueType);
    Pal_Mem_free(copy);
  }
  if (err == 0) err = PDFFont_simpleToUnicode(pdf, dict, in, !isType1, trueType);
  // No lookups in the dictionary may be relied on past this point. The descriptor is fetched again
  // below for that reason, and an error returns at once because the interpretation may be gone.
  if ((err = attachInterpretation(pdf, dict, in, ref, err)) != 0) return err;
  // An embedded font brings its own advances. A system font standing in for it would not match the
  // PDF's layout, so the dictionary's widths are collected for it.
  if (!in->loaded) {
    PDFObject *widths = nullptr, *firstObj = nullptr, *lastObj = nullptr, *missing = nullptr;
    int32_t first = 0, last = 0, missingWidth = 0;
    if ((err = lookup(pdf, dict, PDFName_Widths, &widths)) != 0 ||
        (err = lookup(pdf, dict, PDFName_FirstChar, &firstObj)) != 0 ||
        (err = lookup(pdf, dict, PDFName_LastChar, &lastObj)) != 0 ||
        (err = lookup(pdf, dict, PDFName_FontDescriptor, &descriptor)) != 0)
      return err;
    if (descriptor != nullptr && (err = lookup(pdf, descriptor, PDFName_MissingWidth, &missing)) != 0) return err;
    if (missing != nullptr) {
      float f = 0;
      // A MissingWidth that is not a number is passed over and the default stays 0, unlike a bad
      // FirstChar or LastChar, which fails the font.
      if (PDFInterpret_Number_float(pdf, missing, &f) == 0) missingWidth = PDF_floatToInt(f);
    }
    // All three entries are needed, since the array alone does not say which code its first width
    // belongs to. If one is absent the font is used by name with its own widths.
    if (widths != nullptr && firstObj != nullptr && lastObj != nullptr) {
      if ((err = PDFInterpret_Number_int(pdf, firstObj, &first)) != 0 ||
          (err = PDFInterpret_Number_int(pdf, lastObj, &last)) != 0)
        return err;
      return baseUseWidth(pdf, dict, in, ref, widths, first, last, nullptr, missingWidth);
    }
  }
  return 0;
}

// Gives an embedded CID font the way back from its characters to Unicode through the CMap. Fonts
// with 1 to 32767 characters get a table made for them; any other count uses a copy of the CMap's
// charset. The result is 0 even on failure, because the font is already registered and can still
// be drawn without its text.
int installCidTranslator(PDFFile *pdf, FontInterpretation *in, Font_Object *font) {
  int count = Font_getFontUsedCharsCount(font);
  int err;
  if (count >= 1 && count <= 32767) {
    void *data = nullptr;
    err = PDF_createType0TranslationData(&data, count, font, in->cmap);
    // Once installed, the data belongs to the font, which receives its destroy function along with
    // it. If installing fails the ownership stays here and the data is freed at once; the charset
    // copy below follows the same rule.
    if (err == 0 && (err = Font_setTextTranslator(pdf->ctx, font, data, cmapType0_getUnicodeString,
                                                  cmapType0_translationDestroy)) != 0)
      Pal_Mem_free(data);
  } else {
    Font_Charset *copy = nullptr;
    err = Font_Charset_copy(&copy, Font_CMap_getCharset(in->cmap));
    if (err == 0 && (err = Font_setTextTranslator(pdf->ctx, font, copy, cmap_getUnicodeString,
                                                  cmap_translationDestroy)) != 0)
      Font_Charset_destroy(copy);
  }
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return 0;
}

// The glyph map of an embedded CID TrueType program: by /CIDToGIDMap, or
// the identity.
int setGlyphMap(PDFFile *pdf, Font_Object *font, PDFObject *cidToGid) {
  // The font wants the reverse of /CIDToGIDMap: for each glyph, its CID plus one, with 0 meaning
  // that no CID leads there. For the bytes 00 00 00 05, CID 0 maps to glyph 0 and CID 1 to glyph
  // 5, so count is 6, map[0] is 1 and map[5] is 2.
  uint16_t *map = nullptr;
  int count = 0;
  if (cidToGid != nullptr && cidToGid->kind == PDFObject_Stream) {
    unsigned char *data = nullptr;
    size_t length = 0;
    int err = PDFStream_asMemory(pdf, cidToGid, &data, &length);
    if (err != 0) return err;
    // Each CID takes two bytes, high byte first, and an odd last byte is ignored. The first pass
    // finds the highest glyph so that the table is just large enough for the writes of the second.
    size_t cids = length / 2;
    int maxGlyph = -1;
    for (size_t k = 0; k < cids; k++) {
      int g = data[2 * k] << 8 | data[2 * k + 1];
      if (g > maxGlyph) maxGlyph = g;
    }
    count = maxGlyph + 1;
    map = (uint16_t *)Pal_Mem_calloc((size_t)(count > 0 ? count : 1), sizeof(uint16_t));
    if (map == nullptr) {
      Pal_Mem_free(data);
      return Error_OutOfMemory;
    }
    for (size_t k = 0; k < cids; k++) {
      int g = data[2 * k] << 8 | data[2 * k + 1];
      // When several CIDs share a glyph the last one wins. Values that would pass 0xFFFE become
      // 0xFFFF, the same limit that read_type0_widths_array applies to its codes plus one.
      map[g] = k + 1 > 0xFFFE ? 0xFFFF : (uint16_t)(k + 1);
    }
    Pal_Mem_free(data);
  } else {
    count = Font_Embedded_TrueType_getNumGlyphs(font);
    map = (uint16_t *)Pal_Mem_calloc((size_t)(count > 0 ? count : 1), sizeof(uint16_t));
    if (map == nullptr) return Error_OutOfMemory;
    // Without a stream, CID and glyph number are equal, so glyph 0 gets 1, glyph 1 gets 2 and so
    // on.
    for (int i = 0; i < count; i++) map[i] = i + 1 > 0xFFFE ? 0xFFFF : (uint16_t)(i + 1);
  }
  int err = Font_Embedded_TrueType_setEncArray(font, map, count);
  Pal_Mem_free(map);
  return err;
}

// Prepares a composite font: the CMap comes from Encoding, while the program, widths and glyph map
// come from the first descendant. Missing or malformed required entries fail the font before
// anything is allocated, whereas an unusable CMap or program only changes the kind and leaves the
// font to its name.
int prepareType0(PDFFile *pdf, PDFObject *dict, PDFFontRef *ref) {
  PDFObject *encoding = nullptr, *descendants = nullptr, *descendant = nullptr, *info = nullptr;
  PDFObject *registry = nullptr, *ordering = nullptr, *supplement = nullptr;
  int err = lookup(pdf, dict, PDFName_Encoding, &encoding);
  if (err == 0 && encoding == nullptr) err = PDF_Error_NameMissing;
  if (err == 0) err = lookup(pdf, dict, PDFName_DescendantFonts, &descendants);
  if (err == 0) err = PDFLookup_Array(pdf, 0, descendants, &descendant);
  if (err == 0) err = lookup(pdf, descendant, PDFName_CIDSystemInfo, &info);
  if (err == 0) err = lookup(pdf, info, PDFName_Registry, &registry);
  if (err == 0) err = lookup(pdf, info, PDFName_Ordering, &ordering);
  if (err == 0) err = lookup(pdf, info, PDFName_Supplement, &supplement);
  PDFStringBody *registryText = nullptr, *orderingText = nullptr;
  int32_t supplementValue = 0;
  if (err == 0) err = PDFInterpret_String(pdf, registry, &registryText);
  if (err == 0) err = PDFInterpret_String(pdf, ordering, &orderingText);
  if (err == 0) err = PDFInterpret_Number_int(pdf, supplement, &supplementValue);
  if (err != 0) return err;
  PDFObject *descriptor = nullptr, *cidToGid = nullptr;
  if ((err = lookup(pdf, descendant, PDFName_FontDescriptor, &descriptor)) != 0 ||
      (err = lookup(pdf, descendant, PDFName_CIDToGIDMap, &cidToGid)) != 0)
    return err;
  // The name Identity means the same as no map at all, so it becomes null and setGlyphMap has a
  // single test for a stream.
  if (cidToGid != nullptr && cidToGid->kind == PDFObject_Name && cidToGid->second == PDFName_Identity) cidToGid = nullptr;
  FontInterpretation *in = FontInterpretation_create();
  if (in == nullptr) return Error_OutOfMemory;
  Font_CIDSystemInfo system = {(const char *)PDFString_bytes(registryText), (const char *)PDFString_bytes(orderingText)};
  int cmapErr = 0;
  if (encoding->kind == PDFObject_Name) {
    const char *name = (const char *)encoding->value.p;
    const char *hyphen = name != nullptr ? strrchr(name, '-') : nullptr;
    // A predefined CMap name ending in "-V" is for vertical writing: "Identity-V" sets top to
    // bottom, while "Identity-H" leaves the direction inherited. dumbname later passes this on to
    // the reference.
    if (hyphen != nullptr && strcmp(hyphen + 1, "V") == 0) in->direction = PDFFontStyle_Ttb;
    EStream *toUnicode = nullptr;
    unsigned char *memory = nullptr;
    cmapErr = get_tounicode_estream(pdf, dict, &toUnicode, &memory);
    if (cmapErr == 0) cmapErr = Font_CMap_load(pdf->ctx, &system, name, toUnicode, &in->cmap);
    // The stream and the memory behind it are needed only while the CMap is loaded, and both are
    // released whatever the result. The stream goes first as it may still read from the memory.
    EStream_destroy(toUnicode);
    Pal_Mem_free(memory);
  } else if (encoding->kind == PDFObject_Stream) {
    cmapErr = PDFStream_asCMap(pdf, encoding, &system, &in->cmap);
  } else {
    cmapErr = PDF_Error_BadType0Encoding;
  }
  // An unusable CMap does not end the preparation. The interpretation is still attached, marked
  // NoCMap, so later references find it and do not try again, and neither a program nor widths are
  // used for it.
  if (cmapErr != 0 || in->cmap == nullptr) {
    if (cmapErr == Error_OutOfMemory) Error_setIgnoreErrOom();
    in->kind = PDFFontKind_NoCMap;
  } else {
    in->kind = PDFFontKind_CMap;
  }
  // Without a descriptor there is no program to load: the font is used by
  // name (its widths apply below).
  if (in->kind == PDFFontKind_CMap && descriptor != nullptr) {
    PDFObject *file3 = nullptr, *file2 = nullptr;
    err = lookup(pdf, descriptor, PDFName_FontFile3, &file3);
    if (err == 0) err = lookup(pdf, descriptor, PDFName_FontFile2, &file2);
    if (err == 0 && file3 != nullptr && file3->kind == PDFObject_Stream) {
      // Its codes are CIDs as the TrueType program's are: the text comes
      // from them through the same translator.
      Font_Object *font = nullptr;
      // No code table is asked for here, as the codes go through the CMap. A failed load leaves
      // the kind at CMap, and the widths below then apply to a system font.
      if (loadCff(pdf, dict, file3, in, 0, nullptr, &font) == 0) {
        in->kind = PDFFontKind_CidFont;
        installCidTranslator(pdf, in, font);
      }
    } else if (err == 0 && file2 != nullptr && file2->kind == PDFObject_Stream) {
      Font_Object *font = nullptr;
      if (loadTrueType(pdf, dict, file2, in, 58, 0, &font) == 0) {
        // The font is registered already, so a failed glyph map cannot undo the load. Only running
        // out of memory is recorded, and the font is used with whatever mapping it has.
        int gerr = setGlyphMap(pdf, font, cidToGid);
        if (gerr == Error_OutOfMemory) Error_setIgnoreErrOom();
        in->kind = PDFFontKind_CidFont;
        installCidTranslator(pdf, in, font);
      }
    }
  }
  if ((err = attachInterpretation(pdf, dict, in, ref, err)) != 0) return err;
  if (!in->loaded && in->kind != PDFFontKind_NoCMap) {
    PDFObject *w = nullptr, *dw = nullptr;
    // Looked up again: the tag moved the dictionary's entries.
    if ((err = lookup(pdf, dict, PDFName_DescendantFonts, &descendants)) != 0 ||
        (err = PDFLookup_Array(pdf, 0, descendants, &descendant)) != 0 ||
        (err = lookup(pdf, descendant, PDFName_W, &w)) != 0 || (err = lookup(pdf, descendant, PDFName_DW, &dw)) != 0)
      return err;
    if (w != nullptr || dw != nullptr) {
      // The PDF default for DW is 1000, and it also holds when DW is present but is not a number.
      int32_t defaultWidth = 1000;
      if (dw != nullptr) {
        float f = 0;
        if (PDFInterpret_Number_float(pdf, dw, &f) == 0) defaultWidth = PDF_floatToInt(f);
      }
      // The empty range 0 to -1 belongs to simple fonts and is unused here. With only DW present
      // no entries are made, and the system font gets just the default advance.
      return baseUseWidth(pdf, dict, in, ref, nullptr, 0, -1, w, defaultWidth);
    }
  }
  return 0;
}

// Makes a system font under the reference's name and gives it the PDF's advances. It must run
// after dumbname, which fills in ref->name and ref->openFlags. Malformed widths return an error,
// but failing to make the font returns 0 and leaves the reference as dumbname set it.
int baseUseWidth(PDFFile *pdf, PDFObject *dict, FontInterpretation *in, PDFFontRef *ref, PDFObject *widths,
                 int32_t first, int32_t last, PDFObject *cidWidths, int32_t defaultWidth) {
  // The widths first: a bad Widths or W array fails the font.
  Font_AlterMetric *entries = nullptr;
  int32_t n = 0;
  int err = 0;
  if (cidWidths != nullptr) {
    // The first call passes no entries and only counts and checks; the second gets exactly that
    // many and fills them. Both use the same walk, so the counts agree.
    err = read_type0_widths_array(pdf, cidWidths, in->cmap, nullptr, &n);
    if (err == 0 && n > 0) {
      entries = (Font_AlterMetric *)Pal_Mem_calloc((size_t)n, sizeof(Font_AlterMetric));
      if (entries == nullptr) err = Error_OutOfMemory;
      else err = read_type0_widths_array(pdf, cidWidths, in->cmap, entries, &n);
    }
  } else if (widths != nullptr && last >= first) {
    int64_t span = (int64_t)last - first + 1;
    // A simple font has single-byte codes, so no more than 256 widths can matter. The limit also
    // bounds the allocation when LastChar is absurdly large.
    if (span > 256) span = 256;
    entries = (Font_AlterMetric *)Pal_Mem_calloc((size_t)span, sizeof(Font_AlterMetric));
    if (entries == nullptr) err = Error_OutOfMemory;
    const uint16_t *table = nullptr;
    // Widths are listed by character code but the system font is addressed by Unicode, so the
    // table follows the encoding settled earlier. A kind without a table gives 0 for every code
    // and hence no entries, except the Unicode kind, whose codes are used directly.
    switch (in->kind) {
    case PDFFontKind_Standard: table = std2unicode; break;
    case PDFFontKind_WinAnsi: table = win2unicode; break;
    case PDFFontKind_MacRoman: table = mac2unicode; break;
    case PDFFontKind_Dingbats: table = zap2unicode; break;
    case PDFFontKind_Symbol: table = sym2unicode; break;
    case PDFFontKind_Table: table = in->codes; break;
    default: break;
    }
    for (int64_t i = 0; err == 0 && i < span; i++) {
      PDFObject *e = nullptr;
      float width = 0;
      if ((err = PDFLookup_Array(pdf, (int32_t)i, widths, &e)) != 0 ||
          (err = PDFInterpret_Number_float(pdf, e, &width)) != 0)
        break;
      // With FirstChar 32, the entry at index 33 belongs to code 65. The mask keeps the index
      // within the 256 entries of the table even if FirstChar is negative or above 255.
      int code = (int)((first + i) & 0xFF);
      uint16_t u = in->kind == PDFFontKind_Unicode ? (uint16_t)code : table != nullptr ? table[code] : 0;
      // Codes without a character are skipped, so n can end below span and only the first n
      // entries are handed on.
      if (u == 0) continue;
      entries[n].code = u;
      entries[n].advance = PDF_floatToInt(width);
      n++;
    }
  }
  if (err != 0) {
    Pal_Mem_free(entries);
    return err;
  }
  // Then the system font that carries them: when none can be made the
  // reference keeps the font by name.
  char buffer[254];
  const char *names[2] = {nullptr, nullptr};
  int count = splitFontNames(ref->name != nullptr ? ref->name : "Times", buffer, 1, names);
  Font_Object *alter = nullptr;
  err = pdf->ctx != nullptr ? Font_Alter_create(pdf->ctx, names, count, ref->openFlags, &alter) : Error_MissingArgument;
  if (err == 0 && count > 0) err = Font_setFontName(names[0], alter);
  if (err == 0 && n > 0) err = Font_Alter_setMetrics(alter, entries, n);
  Pal_Mem_free(entries);
  if (err == 0) {
    Font_AlterMetric fallback = {0, defaultWidth, 0};
    err = Font_Alter_setDefaultMetrics(alter, &fallback);
  }
  if (err == 0) err = Font_Alter_createDone(pdf->ctx, alter);
  if (err == 0) err = Font_Alter_getName(alter, in->name, sizeof in->name);
  // The name is copied before registration so that nothing can fail after the page manager has the
  // font. Were it copied later, running out of memory would lead to destroying a registered font.
  char *name = err == 0 ? copyText(in->name) : nullptr;
  if (err == 0 && name == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = PDFPageManager_addFont(pdf, dict, (Font_Embedded *)alter);
  if (err != 0) {
    Pal_Mem_free(name);
    if (alter != nullptr) Font_Alter_destroy(alter);
    // Clears the name, which may have been filled in before the failure. As loaded is still unset,
    // later references parse BaseFont again.
    in->name[0] = '\0';
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    return 0;
  }
  // The old name is given up only now that the new font is registered. Setting loaded makes later
  // references to this dictionary take this font directly.
  Pal_Mem_free(ref->name);
  ref->name = name;
  in->loaded = 1;
  return 0;
}

// The font reference's interpretation or Type 3 record from the
// dictionary's tags, or null.
void *tagOf(PDFFile *pdf, PDFObject *dict, int32_t key, int *err) {
  PDFObject *v = nullptr;
  void *data = nullptr;
  *err = PDFLookup_Dictionary(pdf, key, dict, &v);
  if (*err == 0 && v != nullptr) *err = PDFInterpret_InternalTag(pdf, v, &data);
  return data;
}

} // namespace

// Splits a list such as "Arial-BoldMT,Arial" into at most two terminated names and returns their
// number, here 2; further names are ignored. The results point into buffer, which must outlive
// them and hold 254 bytes. A null name gives 0, an empty one gives a single empty name.
int splitFontNames(const char *name, char *buffer, int widen, const char *names[2]) {
  const int size = 254;
  int count = 0, at = 0;
  names[0] = names[1] = nullptr;
  const unsigned char *p = (const unsigned char *)name;
  while (count < 2 && p != nullptr) {
    int start = at;
    bool full = false;
    for (; *p != '\0' && *p != ','; p++) {
      // With widen set, bytes from 0x80 up are taken as Latin-1 and written as two bytes of UTF-8:
      // 0xE9 becomes 0xC3 0xA9. The space test has to know this size beforehand so that a pair is
      // never split.
      int need = widen && *p >= 0x80 ? 2 : 1;
      if (at + need >= size) {
        full = true;
        break;
      }
      if (need == 2) {
        buffer[at++] = (char)(0xC0 | *p >> 6);
        buffer[at++] = (char)(0x80 | (*p & 0x3F));
      } else {
        buffer[at++] = (char)*p;
      }
    }
    // A name that does not fit is dropped whole and not cut short, since a shortened name could
    // match another font. Names finished before it are kept.
    if (full) break;
    buffer[at++] = '\0';
    names[count++] = buffer + start;
    if (*p != ',') break;
    p++;
  }
  return count;
}

// Sets the name and style of a reference. A loaded font supplies both from its interpretation;
// otherwise they are parsed from BaseFont, and the style is saved back into the interpretation if
// there is one. The old name is freed only when its replacement exists, so an error leaves the
// reference as it was or with just its style changed.
int dumbname(PDFFile *pdf, PDFObject *dict, FontInterpretation *in, PDFFontRef *ref) {
  char *name = nullptr;
  if (in != nullptr && in->loaded) {
    if ((name = copyText(in->name)) == nullptr) return Error_OutOfMemory;
    Pal_Mem_free(ref->name);
    ref->name = name;
    copyStyle(ref, in);
    return 0;
  }
  PDFObject *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, PDFName_BaseFont, dict, &v);
  if (err != 0) return err;
  if (v == nullptr) {
    // Without BaseFont nothing is parsed, so the style stays as the caller set it up.
    if ((name = copyText("Times-Roman")) == nullptr) return Error_OutOfMemory;
  } else {
    const char *base = nullptr;
    if ((err = PDFInterpret_NameStr(pdf, v, &base)) != 0) return err;
    if (base == nullptr) base = "";
    // An embedded subset puts a tag and a plus sign before the real name, and no system font would
    // match with it: "ABCDEF+Arial-BoldMT" continues as "Arial-BoldMT".
    const char *plus = strrchr(base, '+');
    const char *r = plus != nullptr ? plus + 1 : base;
    size_t familyLength = strcspn(r, ",");
    const char *hyphen = (const char *)memchr(r, '-', familyLength);
    // Room for the full name, and with a hyphen also for a comma and the family alone.
    // "Arial-BoldMT" has 12 characters and its family 5, so 18 are needed for
    // "Arial-BoldMT,Arial"; the full name is tried first and the family is the fallback. A name of
    // one character or none becomes "Times".
    size_t nameLength = familyLength <= 1 ? 5 : familyLength + (hyphen != nullptr ? 1 + (size_t)(hyphen - r) : 0);
    name = (char *)Pal_Mem_malloc(nameLength + 1);
    if (name == nullptr) return Error_OutOfMemory;
    if (familyLength <= 1) {
      memcpy(name, "Times", 6);
    } else {
      memcpy(name, r, familyLength);
      size_t at = familyLength;
      if (hyphen != nullptr) {
        name[at++] = ',';
        memcpy(name + at, r, (size_t)(hyphen - r));
        at += (size_t)(hyphen - r);
      }
      name[at] = '\0';
    }
    const char *style;
    size_t styleLength;
    // The style text is what follows the hyphen, as "BoldMT" in "Arial-BoldMT", or else what
    // follows the comma, as in "Arial,Bold". With neither, the whole base name is searched, so
    // that "ArialBold" is still recognised as bold.
    if (hyphen != nullptr) {
      style = hyphen + 1;
      styleLength = familyLength - (size_t)(style - r);
    } else if (r[familyLength] == ',') {
      style = r + familyLength + 1;
      styleLength = strlen(style);
    } else {
      style = base;
      styleLength = strlen(base);
    }
    styleFromText(style, styleLength, ref);
  }
  Pal_Mem_free(ref->name);
  ref->name = name;
  if (in != nullptr) {
    // The writing direction comes from the encoding, not the name.
    ref->direction = in->direction;
    saveStyle(in, ref);
  }
  return 0;
}

// Expands a W array into one entry per CID. Called without entries it only checks and counts;
// called with them, *count gives their capacity on the way in and the number filled on the way
// out. For [1 [500 600] 10 12 700] it makes five: CID 1 with 500, 2 with 600, and 10 to 12 with
// 700. After an error *count is 0.
int read_type0_widths_array(PDFFile *pdf, PDFObject *w, const Font_CMap *cmap, Font_AlterMetric *entries,
                            int32_t *count) {
  int32_t capacity = entries != nullptr ? *count : 0;
  *count = 0;
  int32_t n = 0;
  int err = PDFObject_Length(pdf, w, &n);
  if (err != 0) return err;
  const Font_Charset *charset = cmap != nullptr ? Font_CMap_getCharset(cmap) : nullptr;
  int64_t made = 0;
  auto add = [&](int64_t code, float width) -> int {
    // Both passes apply these limits, so a hostile or damaged array cannot ask for more than 65536
    // entries in total, even through many small or overlapping ranges.
    if (code < 0 || code > 0xFFFF || made >= 65536) return PDF_Error_BadWidths;
    if (entries != nullptr) {
      if (made >= capacity) return PDF_Error_BadWidths;
      // The charset is asked with the CID plus one, the numbering setGlyphMap also uses. CIDs
      // 0xFFFE and 0xFFFF both become 0xFFFF, so the value stays within 16 bits.
      uint32_t c = code > 0xFFFD ? 0xFFFF : (uint32_t)code + 1;
      entries[made].code = Font_Charset_toUnicode(charset, c);
      entries[made].advance = PDF_floatToInt(width);
      entries[made].xOffset = 0;
    }
    made++;
    return 0;
  };
  for (int32_t i = 0; err == 0 && i < n;) {
    PDFObject *firstObj = nullptr, *next = nullptr;
    int32_t first = 0;
    if ((err = PDFLookup_Array(pdf, i, w, &firstObj)) != 0 || (err = PDFInterpret_Number_int(pdf, firstObj, &first)) != 0)
      break;
    if ((err = PDFLookup_Array(pdf, i + 1, w, &next)) != 0) break;
    // The second item decides the form: an integer starts a range of first, last and one width,
    // which takes three items, while an array lists widths for consecutive CIDs and takes two.
    // Anything else, including a missing item, is an error.
    if (next != nullptr && next->kind == PDFObject_Number_int) {
      PDFObject *widthObj = nullptr;
      float width = 0;
      int32_t last = (int32_t)next->value.i;
      if ((err = PDFLookup_Array(pdf, i + 2, w, &widthObj)) != 0 ||
          (err = PDFInterpret_Number_float(pdf, widthObj, &width)) != 0)
        break;
      // The subtraction is done in 64 bits because extreme values of first and last would overflow
      // 32. A range whose last is below its first adds nothing.
      if (last - (int64_t)first >= 65536) err = PDF_Error_BadWidths;
      for (int64_t c = first; err == 0 && c <= last; c++) err = add(c, width);
      i += 3;
    } else if (next != nullptr && next->kind == PDFObject_Array) {
      int32_t m = 0;
      if ((err = PDFObject_Length(pdf, next, &m)) != 0) break;
      for (int32_t k = 0; err == 0 && k < m; k++) {
        PDFObject *e = nullptr;
        float width = 0;
        if ((err = PDFLookup_Array(pdf, k, next, &e)) != 0 || (err = PDFInterpret_Number_float(pdf, e, &width)) != 0)
          break;
        err = add((int64_t)first + k, width);
      }
      i += 2;
    } else {
      err = PDF_Error_BadWidths;
    }
  }
  *count = err == 0 ? (int32_t)made : 0;
  return err;
}

// A cache entry on the list in pdf->fontHandles, allocated together with its name. The one
// character declared for the name already covers the terminator, so openShared adds only the
// string's length to the size.
struct PDFFontHandle {
  struct PDFFontHandle *next;
  uint32_t flags;
  Font_Handle *font;
  char name[1];
};

namespace {

// The names' handle, opened once for the page: later references share it.
int openShared(PDFFile *pdf, const char *name, const char *const *names, int count, uint32_t flags,
               Font_Handle **out) {
  *out = nullptr;
  // A match needs equal flags and the same full name list. The caller receives a clone and closes
  // it on its own, while the cached handle stays open for the next reference.
  for (PDFFontHandle *e = pdf->fontHandles; e != nullptr; e = e->next)
    if (e->flags == flags && strcmp(e->name, name) == 0) return Font_clone(pdf->ctx, out, e->font);
  int err = Font_open(pdf->ctx, names, count, flags, nullptr, out);
  // An open that succeeds without giving a font is not cached; the caller gets 0 and a null
  // handle.
  if (err != 0 || *out == nullptr) return err;
  size_t n = strlen(name);
  PDFFontHandle *e = (PDFFontHandle *)Pal_Mem_malloc(sizeof(PDFFontHandle) + n);
  if (e == nullptr) return 0; // opened alone, not shared
  memcpy(e->name, name, n + 1);
  e->flags = flags;
  // The cache takes a clone of its own so that closing the first reference does not close the
  // shared handle. If the clone fails, the caller still has its working handle and only the
  // sharing is lost.
  if (Font_clone(pdf->ctx, &e->font, *out) != 0 || e->font == nullptr) {
    Pal_Mem_free(e);
    return 0;
  }
  e->next = pdf->fontHandles;
  pdf->fontHandles = e;
  return 0;
}

} // namespace

// Each entry is unlinked before its handle is closed, and the list ends up null, so a second call
// does nothing. References opened from the cache hold clones and close those themselves.
void PDFFont_clearHandles(PDFFile *pdf) {
  if (pdf == nullptr) return;
  while (pdf->fontHandles != nullptr) {
    PDFFontHandle *e = pdf->fontHandles;
    pdf->fontHandles = e->next;
    Font_close(e->font);
    Pal_Mem_free(e);
  }
}

// On success *out is a new reference for PDFFont_freeFontRef; on failure it is null. The tags are
// checked before the subtype, so the costly interpretation happens once per dictionary and later
// uses only build a light reference around it.
int PDFFont_makeFontRef(PDFFile *pdf, PDFObject *dict, PDFFontRef **out) {
  *out = nullptr;
  int err = PDFLookup_Indirections(pdf, &dict);
  if (err != 0) return err;
  if (dict == nullptr || dict->kind != PDFObject_Dictionary) return PDF_Error_NotDict;
  PDFFontRef *ref = (PDFFontRef *)Pal_Mem_calloc(1, sizeof(PDFFontRef));
  if (ref == nullptr) return Error_OutOfMemory;
  ref->openFlags = 0x1003;
  ref->direction = PDFFontStyle_Inherit;
  int tagErr = 0;
  Type3 *type3 = (Type3 *)tagOf(pdf, dict, PDFName_NativeType3, &tagErr);
  if (type3 != nullptr) {
    ref->type3 = type3;
    *out = ref;
    return 0;
  }
  FontInterpretation *in = (FontInterpretation *)tagOf(pdf, dict, PDFName_NativeFont, &tagErr);
  // A tag that cannot be read is not fatal: the error is deferred and the dictionary is
  // interpreted as if it had no tag.
  if (tagErr != 0) PDFFile_ignoreError(pdf, tagErr);
  if (in != nullptr) {
    ref->interpretation = in;
    err = dumbname(pdf, dict, in, ref);
  } else {
    PDFObject *subtype = nullptr;
    int32_t id = 0;
    err = PDFLookup_Dictionary(pdf, PDFName_Subtype, dict, &subtype);
    if (err == 0) err = PDFInterpret_Name(pdf, subtype, &id);
    if (err == 0) {
      if (id == PDFName_Type0) {
        err = prepareType0(pdf, dict, ref);
      } else if (id == PDFName_Type1 || id == PDFName_MMType1 || id == PDFName_TrueType) {
        err = baseType1(pdf, dict, ref, id);
      } else if (id == PDFName_Type3) {
        err = Type3_create(pdf, dict, &type3);
        if (err == 0) {
          // The tag takes over the record, and if it cannot be inserted the record is freed here.
          // Type3_postCreate comes after the insert because it stores a pointer found in this
          // dictionary, which the insert would have moved.
          err = PDFObject_DictionaryInsertInternalTag(pdf, dict, "/NativeType3", destroyType3Tag, type3);
          if (err != 0) Type3_destroy(type3);
          else ref->type3 = type3;
        }
        if (err == 0) err = Type3_postCreate(pdf, dict, type3);
        if (err == 0) {
          *out = ref;
          return 0;
        }
      } else {
        // An unknown subtype is reported without stopping the page, and the text is shown in a
        // system font found by name. No interpretation is made, so nothing is tagged.
        PDFFile_ignoreError(pdf, PDF_Error_UnknownFontType);
        err = dumbname(pdf, dict, nullptr, ref);
      }
    }
    in = ref->interpretation;
    // The per-page clean-up releases loaded objects that are not locked. The registered font is
    // filed under this dictionary and its interpretation hangs from it, so the lock keeps both
    // usable on later pages.
    if (err == 0 && in != nullptr && in->loaded) PDFObject_lock(dict);
  }
  // Type 3 references have returned already, as their glyphs are drawn by procedures and need no
  // handle. The name is split again here because baseUseWidth may have replaced it.
  if (err == 0 && ref->name != nullptr && ref->type3 == nullptr) {
    char buffer[254];
    const char *names[2] = {nullptr, nullptr};
    int count = splitFontNames(ref->name, buffer, 0, names);
    err = pdf->ctx != nullptr && Fonts_slot(pdf->ctx)->fonts != nullptr
              ? openShared(pdf, ref->name, names, count, ref->openFlags, &ref->font)
              : 0; // no font engine (readers of the file alone): the name is the reference
  }
  // Runs for new and reused interpretations alike, since each page has to note its own use of a
  // registered font.
  if (err == 0 && in != nullptr && in->loaded) err = PDFPageManager_addFontPageRef(pdf, dict);
  // Only the reference is released. An interpretation that was attached stays with the dictionary
  // and serves the next attempt.
  if (err != 0) {
    PDFFont_freeFontRef(ref);
    return err;
  }
  *out = ref;
  return 0;
}

// Closes the handle and frees the name. The interpretation and the Type 3 record belong to the
// dictionary's tags and are left alone, as other references may share them.
void PDFFont_freeFontRef(PDFFontRef *ref) {
  if (ref == nullptr) return;
  if (ref->font != nullptr) Font_close(ref->font);
  Pal_Mem_free(ref->name);
  Pal_Mem_free(ref);
}

// The slot is overwritten without freeing what it held, so the caller must have released or saved
// the earlier reference first. On failure the slot is left null.
int PDFFont_setFontRef(PDFFile *pdf, PDFInterpreter *interpreter, PDFObject *fontDict) {
  PDFFontRef **slot = PDFInterpret_fontRefSlot(interpreter);
  if (slot == nullptr) return PDF_Error_NotSupported;
  *slot = nullptr;
  return PDFFont_makeFontRef(pdf, fontDict, slot);
}

void PDFFont_unsetFontRef(PDFFile *, PDFInterpreter *interpreter) {
  PDFFontRef **slot = PDFInterpret_fontRefSlot(interpreter);
  if (slot != nullptr) PDFFont_freeFontRef(*slot);
}

namespace {
// Null when the interpreter has no slot or no font is set. The getters below then answer with
// neutral values: no name, weight 0, normal variant and style, inherited direction.
PDFFontRef *currentRef(PDFInterpreter *interpreter) {
  PDFFontRef **slot = PDFInterpret_fontRefSlot(interpreter);
  return slot != nullptr ? *slot : nullptr;
}
} // namespace

// The name is lent, not copied: it stays valid only as long as the reference does.
int PDFFont_getFamily(PDFFile *, PDFInterpreter *interpreter, const char **name) {
  PDFFontRef *ref = currentRef(interpreter);
  *name = ref != nullptr ? ref->name : nullptr;
  return 0;
}
int32_t PDFFont_getWeight(PDFFile *, PDFInterpreter *interpreter) {
  PDFFontRef *ref = currentRef(interpreter);
  return ref != nullptr ? ref->weight : 0;
}
int32_t PDFFont_getVariant(PDFFile *, PDFInterpreter *interpreter) {
  PDFFontRef *ref = currentRef(interpreter);
  return ref != nullptr ? ref->variant : PDFFontStyle_Normal;
}
int32_t PDFFont_getStyle(PDFFile *, PDFInterpreter *interpreter) {
  PDFFontRef *ref = currentRef(interpreter);
  return ref != nullptr ? ref->style : PDFFontStyle_Normal;
}
int32_t PDFFont_getDirection(PDFFile *, PDFInterpreter *interpreter) {
  PDFFontRef *ref = currentRef(interpreter);
  return ref != nullptr ? ref->direction : PDFFontStyle_Inherit;
}

// With *handled at 0 the caller has to show the string as ordinary text. It is set to 1 for a Type
// 3 font even when drawing fails, so an error does not lead to the string being shown a second
// time.
int PDFFont_sendAsGraphics(PDFFile *pdf, PDFInterpreter *interpreter, PDFObject *string, float adjustment,
                           int *handled) {
  PDFFontRef *ref = currentRef(interpreter);
  *handled = 0;
  if (ref == nullptr || ref->type3 == nullptr) return 0;
  *handled = 1;
  return Type3_sendString(pdf, ref->type3, interpreter, string, adjustment);
}

int PDFFont_toUnicode(PDFFile *pdf, PDFInterpreter *interpreter, PDFObject *string, uint16_t **out) {
  PDFStringBody *body = nullptr;
  *out = nullptr;
  int err = PDFInterpret_String(pdf, string, &body);
  if (err != 0) return err;
  return PDFFont_toUnicodeWithRef(pdf, currentRef(interpreter), body, out);
}

// ---- Type 3 ----

void Type3_destroy(Type3 *t) {
  if (t == nullptr) return;
  Pal_Mem_free(t->widths);
  Pal_Mem_free(t->procedures);
  Pal_Mem_free(t);
}

// Reads the code range, the matrix, the widths and the glyph procedures. Widths and procedures are
// arrays indexed by code minus firstCode. The procedures are borrowed objects, so Type3_destroy
// frees only the array that holds them.
int Type3_create(PDFFile *pdf, PDFObject *dict, Type3 **out) {
  PDFObject *v = nullptr;
  int32_t first = 0, last = 0;
  float matrix[6];
  int err = PDFLookup_Dictionary(pdf, PDFName_FirstChar, dict, &v);
  if (err == 0) err = PDFInterpret_Number_int(pdf, v, &first);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_LastChar, dict, &v);
  if (err == 0) err = PDFInterpret_Number_int(pdf, v, &last);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_FontMatrix, dict, &v);
  if (err == 0) err = PDFLookup_Array_AsFloats(pdf, v, 6, matrix);
  if (err != 0) return err;
  // The range is checked before anything is sized by it, which keeps n between 1 and 256 and makes
  // every index used later fall inside the arrays.
  if (!(0 <= first && first <= last && last <= 255)) return PDF_Error_Syntax;
  int32_t n = last - first + 1;
  Type3 *t = (Type3 *)Pal_Mem_calloc(1, sizeof(Type3));
  if (t == nullptr) return Error_OutOfMemory;
  t->firstCode = first;
  t->lastCode = last;
  memcpy(t->fontMatrix, matrix, sizeof matrix);
  t->widths = (float *)Pal_Mem_calloc((size_t)n, sizeof(float));
  t->procedures = (PDFObject **)Pal_Mem_calloc((size_t)n, sizeof(PDFObject *));
  if (t->widths == nullptr || t->procedures == nullptr) err = Error_OutOfMemory;
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_Widths, dict, &v);
  if (err == 0) err = PDFLookup_Array_AsFloats(pdf, v, n, t->widths);
  PDFObject *encoding = nullptr, *differences = nullptr, *procs = nullptr;
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_Encoding, dict, &encoding);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_Differences, encoding, &differences);
  if (err == 0) err = PDFLookup_Dictionary(pdf, PDFName_CharProcs, dict, &procs);
  int32_t count = 0;
  if (err == 0 && differences != nullptr) err = PDFObject_Length(pdf, differences, &count);
  int32_t code = 0;
  // Differences mixes numbers and names: a number sets the current code, and each name takes that
  // code and moves it on by one. With FirstChar 65, [65 /A /B 97 /a] fills places 0, 1 and 32, the
  // last only if LastChar reaches 97. Codes that are not named keep a null procedure and draw
  // nothing.
  for (int32_t i = 0; err == 0 && i < count; i++) {
    PDFObject *e = nullptr;
    if ((err = PDFLookup_Array(pdf, i, differences, &e)) != 0) break;
    if (e != nullptr && e->kind == PDFObject_Name) {
      PDFObject *proc = nullptr;
      if (procs != nullptr && (err = PDFLookup_Dictionary(pdf, (int32_t)e->second, procs, &proc)) != 0) break;
      if (proc != nullptr && code >= first && code <= last) t->procedures[code - first] = proc;
      // Codes outside the range still advance, so names after them land correctly. The limit stops
      // the counter from overflowing when the file gives a huge starting number.
      if (code < 0x7FFFFFFF) code++;
    } else if ((err = PDFInterpret_Number_int(pdf, e, &code)) != 0) {
      break;
    }
  }
  if (err != 0) {
    Type3_destroy(t);
    return err;
  }
  *out = t;
  return 0;
}

// Kept apart from Type3_create because the pointer leads into the font dictionary, whose entries
// move when the record is tagged on. It must be called after that insert.
int Type3_postCreate(PDFFile *pdf, PDFObject *dict, Type3 *t) {
  return PDFLookup_Dictionary(pdf, PDFName_Resources, dict, &t->resources);
}

// Draws each glyph by running its procedure as page content, then moves the text position by the
// glyph's width and the spacings. An error stops the string where it is, with the glyphs before it
// already drawn.
int Type3_sendString(PDFFile *pdf, Type3 *t, PDFInterpreter *in, PDFObject *string, float adjustment) {
  PDFStringBody *body = nullptr;
  int err = PDFInterpret_String(pdf, string, &body);
  if (err != 0) return err;
  PDFGState *gs = in->gs;
  // Size, scale and rise are taken once, before any procedure runs, so all glyphs of the string
  // use the same values.
  const float tfs = gs->fontSize, th = gs->hScale, rise = gs->rise;
  const float *fm = t->fontMatrix;
  const unsigned char *codes = PDFString_bytes(body);
  for (uint32_t i = 0; i < body->length; i++) {
    int32_t code = codes[i];
    // A code outside the font's range has no width and no procedure, but
    // still moves by the spacings, as every other code does.
    const int inRange = code >= t->firstCode && code <= t->lastCode;
    // The matrix's direction is copied before the procedure runs, as the advance below must follow
    // the caller's text line. With width 500, matrix entry 0.001 and size 12, w is 6 units before
    // spacing and horizontal scale.
    const float ta = in->tm[0], tb = in->tm[1], tc = in->tm[2], td = in->tm[3];
    float w = inRange ? t->widths[code - t->firstCode] * tfs * fm[0] : 0;
    PDFObject *procedure = inRange ? t->procedures[code - t->firstCode] : nullptr;
    if (procedure != nullptr) {
      const float x = in->tm[4], y = in->tm[5];
      // The product of the font matrix, the size, scale and rise, and the text matrix, in that
      // order. With size 12, scale 1, no rise, a font matrix of 0.001 and an unrotated text matrix
      // at 100, 700 it gives 0.012 on the diagonal and 100, 700 as origin.
      float m[6] = {tfs * th * ta * fm[0] + tfs * tc * fm[1], tfs * th * tb * fm[0] + tfs * td * fm[1],
                    tfs * th * ta * fm[2] + tfs * tc * fm[3], tfs * th * tb * fm[2] + tfs * td * fm[3],
                    x + tc * rise + tfs * th * ta * fm[4] + tfs * tc * fm[5],
                    y + td * rise + tfs * th * tb * fm[4] + tfs * td * fm[5]};
      // The procedure's own text operators leave the caller's text where it was.
      float tm[6], tlm[6];
      memcpy(tm, in->tm, sizeof tm);
      memcpy(tlm, in->tlm, sizeof tlm);
      // A local copy is resolved so that the pointer stored in the record is not replaced and can
      // be resolved anew for the next use.
      PDFObject *target = procedure;
      if ((err = PDFLookup_Indirections(pdf, &target)) != 0) return err;
      if ((err = PDFInterpret_enter(in, target != nullptr ? target->value.p : nullptr)) != 0) return err;
      err = PDFStream_interpret(pdf, target, in, m, nullptr, t->resources);
      // Leaving comes before the error is looked at, so that a failed procedure does not remain
      // entered. The matrices are put back on that path too.
      PDFInterpret_leave(in);
      memcpy(in->tm, tm, sizeof tm);
      memcpy(in->tlm, tlm, sizeof tlm);
      // The procedure may have left values computed from its own text matrices. Clearing the flags
      // makes them be worked out again from the restored ones.
      in->tsmValid = in->advanceValid = 0;
      if (err != 0) return err;
    }
    // The word spacing goes with the single-byte code 32 only.
    float tx = (w + in->gs->charSpacing + (code == 32 ? in->gs->wordSpacing : 0)) * th;
    // The advance runs along the text matrix's horizontal axis, so rotated text moves in both x
    // and y. Adding to the origin is enough because the other four entries do not change.
    in->tm[4] += tx * ta;
    in->tm[5] += tx * tb;
  }
  // The adjustment applies once, after the whole string, and zero skips the call.
  if (adjustment != 0) return PDFFont_moveTextPoint(pdf, in, nullptr, adjustment);
  return 0;
}
