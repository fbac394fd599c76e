// The style sheet as written: its header (STSHI), one description (STD)
// per style index, every style's properties as its differences from its
// base style's rules.
#include <string.h>

#include "libraries/edr/tree/edr_sections.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/word_sprm.h"

// Builds the style sheet in memory as an array indexed by style index, then writes it as a header
// and one length-prefixed description per index. Creation fills the array from the styles as read
// and takes default fonts and tab width from the document; later styles are appended. A style
// whose lists were kept is written from those bytes, with its style index and list overrides
// replaced; other styles get modifier lists computed by comparing rules with the base style's. The
// list writer has to be set before writing, and writing may add lists and overrides to it, so its
// own tables must be written afterwards.
enum { NoStyle = 4095, UserStyle = 4094, MinimumStyles = 15 };

// ---- header.

struct Export_Stshi {
  // cstd is the number of style indices in use, and so also the next index Export_Stylesheet_add
  // hands out.
  uint16_t cstd, cbSTDBaseInFile, flags, stiMaxWhenSaved, istdMaxFixedWhenSaved, nVerBuiltInNamesWhenSaved;
  uint16_t rgftc[3];
};

int Export_Stshi_create(Export_Stshi **header) {
  *header = (Export_Stshi *)Pal_Mem_calloc(1, sizeof(Export_Stshi));
  return *header == nullptr ? 1 : 0;
}

void Export_Stshi_destroy(Export_Stshi *h) { Pal_Mem_free(h); }
void Export_Stshi_setCstd(Export_Stshi *h, uint16_t v) { h->cstd = v; }
uint16_t Export_Stshi_getCstd(const Export_Stshi *h) { return h->cstd; }
void Export_Stshi_setCbSTDBaseInFile(Export_Stshi *h, uint16_t v) { h->cbSTDBaseInFile = v; }
void Export_Stshi_setFStdStylenamesWritten(Export_Stshi *h, int on) {
  h->flags = (uint16_t)(on ? h->flags | 1 : h->flags & ~1);
}
void Export_Stshi_setStiMaxWhenSaved(Export_Stshi *h, uint16_t v) { h->stiMaxWhenSaved = v; }
void Export_Stshi_setIstdMaxFixedWhenSaved(Export_Stshi *h, uint16_t v) { h->istdMaxFixedWhenSaved = v; }
uint16_t Export_Stshi_getIstdMaxFixedWhenSaved(const Export_Stshi *h) { return h->istdMaxFixedWhenSaved; }
void Export_Stshi_setNVerBuiltInNamesWhenSaved(Export_Stshi *h, uint16_t v) { h->nVerBuiltInNamesWhenSaved = v; }
// An index outside 0 to 2 is ignored here and read back as 0 by the getter below.
void Export_Stshi_setRgFtc(Export_Stshi *h, int index, uint16_t font) {
  if (index >= 0 && index < 3) h->rgftc[index] = font;
}
uint16_t Export_Stshi_getRgFtc(const Export_Stshi *h, int index) { return index >= 0 && index < 3 ? h->rgftc[index] : 0; }

int Export_Stshi_writeSTSHI(const Export_Stshi *h, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  // Two bytes for the leading size word and 18 for the nine words it covers.
  uint8_t b[20];
  const uint16_t words[10] = {18, h->cstd, h->cbSTDBaseInFile, h->flags, h->stiMaxWhenSaved, h->istdMaxFixedWhenSaved,
                              h->nVerBuiltInNamesWhenSaved, h->rgftc[0], h->rgftc[1], h->rgftc[2]};
  for (int i = 0; i < 10; i++) Export_put16(b + 2 * i, words[i]);
  return Export_writeTable(stream, b, sizeof b, fc, lcb);
}

// ---- one style description.

struct Export_Std {
  // Packed words. w[0]: style identifier in the low 12 bits, flags above. w[1]: kind in the low 4
  // bits, base style above. w[2]: number of lists in the low 4 bits, next style above. w[3]: total
  // length, filled in when written. w[4]: further flags.
  uint16_t w[5];
  uint8_t later[8]; // the longer header's fields, written when baseSize is 18
  uint32_t baseSize;
  // Owned copy; nameLength counts its units without the closing zero.
  uint16_t *name;
  uint32_t nameLength;
  // Owned once added, and filled in order; the count is kept in w[2].
  Export_Grpprl *upx[2];
  uint16_t upxIstd[2];
  uint8_t upxIsPapx[2];
  uint8_t *asRead; // owned: the lists as read (16-bit length, bytes), written in place of upx
  uint32_t asReadLength;
};

int Export_Std_create(Export_Std **std) {
  Export_Std *s = (Export_Std *)Pal_Mem_calloc(1, sizeof(Export_Std));
  *std = s;
  if (s == nullptr) return 1;
  s->w[0] = 0x4000; // fHasUpe
  s->baseSize = 10;
  // 4095 in the upper 12 bits gives 0xFFF0: no base, and a kind of 0 until one is set.
  s->w[1] = NoStyle << 4;
  s->w[2] = NoStyle << 4;
  return 0;
}

void Export_Std_destroy(Export_Std *s) {
  if (s == nullptr) return;
  Export_Grpprl_destroy(s->upx[0]);
  Export_Grpprl_destroy(s->upx[1]);
  Pal_Mem_free(s->asRead);
  Pal_Mem_free(s->name);
  Pal_Mem_free(s);
}

// Keeps the four flag bits: identifier 4094 turns 0x4000 into 0x4FFE.
void Export_Std_setSti(Export_Std *s, uint16_t sti) { s->w[0] = (uint16_t)((s->w[0] & 0xF000) | (sti & 0xFFF)); }
uint16_t Export_Std_getSti(const Export_Std *s) { return s->w[0] & 0xFFF; }
void Export_Std_setSgc(Export_Std *s, uint16_t sgc) { s->w[1] = (uint16_t)((s->w[1] & 0xFFF0) | (sgc & 0xF)); }
// Keeps the kind in the low bits: base 10 on a style of kind 2 gives 0x00A2.
void Export_Std_setIstdBase(Export_Std *s, uint16_t istd) { s->w[1] = (uint16_t)((s->w[1] & 0xF) | (istd & 0xFFF) << 4); }
void Export_Std_setIstdNext(Export_Std *s, uint16_t istd) { s->w[2] = (uint16_t)((s->w[2] & 0xF) | (istd & 0xFFF) << 4); }
void Export_Std_setGrfstd(Export_Std *s, uint16_t flags) { s->w[4] = flags; }
void Export_Std_setLaterHeader(Export_Std *s, const uint8_t *later) {
  s->baseSize = later != nullptr ? 18 : 10;
  if (later != nullptr) memcpy(s->later, later, sizeof s->later);
}

// Takes the list over in every case: a third one is destroyed here and 8 returned, so callers must
// not release it after a failure.
static int addUpx(Export_Std *s, uint16_t istd, Export_Grpprl *list, int papx) {
  uint32_t cupx = s->w[2] & 0xF;
  if (cupx >= 2) {
    Export_Grpprl_destroy(list);
    return 8;
  }
  s->upx[cupx] = list;
  s->upxIstd[cupx] = istd;
  s->upxIsPapx[cupx] = (uint8_t)papx;
  s->w[2] = (uint16_t)((s->w[2] & 0xFFF0) | (cupx + 1));
  return 0;
}

// Has to be added before the character list, because Export_Std_writeSTD puts the style index only
// in front of the first list.
int Export_Std_addPapxUpx(Export_Std *s, uint16_t istd, Export_Grpprl *list) { return addUpx(s, istd, list, 1); }
int Export_Std_addChpxUpx(Export_Std *s, Export_Grpprl *list) { return addUpx(s, 0, list, 0); }

// Takes the bytes over, also on failure. The count has to fit four bits, and lists as read cannot
// join lists already added one by one.
int Export_Std_setUpxAsRead(Export_Std *s, uint8_t *lists, uint32_t length, uint32_t count) {
  if (count > 15 || s->upx[0] != nullptr || s->upx[1] != nullptr) {
    Pal_Mem_free(lists);
    return 8;
  }
  Pal_Mem_free(s->asRead);
  s->asRead = lists;
  s->asReadLength = length;
  s->w[2] = (uint16_t)((s->w[2] & 0xFFF0) | count);
  return 0;
}

int Export_Std_setXstzName(Export_Std *s, const uint16_t *name) {
  uint32_t n = name != nullptr ? (uint32_t)ustrlen(name) : 0;
  // The length is written as a 16-bit word, so a longer name is cut.
  if (n > 0xFFFF) n = 0xFFFF;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)n + 1) * 2);
  if (copy == nullptr) return 1;
  if (n > 0) memcpy(copy, name, (size_t)n * 2);
  copy[n] = 0;
  // The old name goes only once the copy exists, so a failure leaves the description unchanged.
  Pal_Mem_free(s->name);
  s->name = copy;
  s->nameLength = n;
  return 0;
}

// Lays the description out in one zeroed buffer and writes it in one go; the zeros serve as the
// name's terminator and as padding. With a 10-byte header, a two-unit name and a paragraph list of
// 3 bytes, the name length is at 12, the name at 14, the terminator at 18, the list's length (5)
// at 20, the style index at 22 and the bytes at 24 to 26. One pad byte follows, and the leading
// length is 26.
int Export_Std_writeSTD(Export_Std *s, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  uint32_t cupx = s->w[2] & 0xF;
  // An upper bound: leading length, header, name length, name, terminator and one closing pad
  // byte. Each list then adds at most one pad byte to its own content.
  size_t size = 2 + s->baseSize + 2 + 2 * (size_t)s->nameLength + 2 + 1;
  if (s->asRead != nullptr) size += s->asReadLength + cupx;
  else
    for (uint32_t i = 0; i < cupx; i++) size += 1 + 2 + 2 + (s->upx[i] != nullptr ? s->upx[i]->length : 0);
  uint8_t *b = (uint8_t *)Pal_Mem_calloc(1, size);
  if (b == nullptr) return 1;
  // The later fields follow the leading length and the five words of the short header: 2 + 10 =
  // 12.
  if (s->baseSize == 18) memcpy(b + 12, s->later, sizeof s->later);
  uint32_t at = 2 + s->baseSize;
  Export_put16(b + at, s->nameLength);
  at += 2;
  for (uint32_t i = 0; i < s->nameLength; i++, at += 2) Export_put16(b + at, s->name[i]);
  at += 2;
  // The lists as read: each at an even offset, as its length word says.
  for (uint32_t i = 0, from = 0; s->asRead != nullptr && i < cupx && from + 2 <= s->asReadLength; i++) {
    if ((at - 2) % 2) at++;
    uint32_t n = (uint32_t)s->asRead[from] | (uint32_t)s->asRead[from + 1] << 8;
    // A length word claiming more than is left is cut to what is left, so the copy does not read
    // past the kept bytes.
    if (n > s->asReadLength - from - 2) n = s->asReadLength - from - 2;
    Export_put16(b + at, n);
    memcpy(b + at + 2, s->asRead + from + 2, n);
    at += 2 + n;
    // The kept bytes have no padding between lists; only the output position is evened out.
    from += 2 + n;
  }
  for (uint32_t i = 0; s->asRead == nullptr && i < cupx; i++) {
    if ((at - 2) % 2) at++;
    uint32_t n = s->upx[i] != nullptr ? s->upx[i]->length : 0;
    // Only a leading paragraph list carries the style index, and its length word counts those two
    // bytes as well.
    int withIstd = i == 0 && s->upxIsPapx[i];
    Export_put16(b + at, n + (withIstd ? 2 : 0));
    at += 2;
    if (withIstd) {
      Export_put16(b + at, s->upxIstd[i]);
      at += 2;
    }
    if (n > 0) memcpy(b + at, s->upx[i]->bytes, n);
    at += n;
  }
  if ((at - 2) % 2) at++;
  uint32_t length = at - 2;
  // A description too long for its 16-bit length is refused with 8, and nothing of it is written.
  int err = length > 0xFFFF ? 8 : 0;
  s->w[3] = (uint16_t)length;
  Export_put16(b, length);
  // The header words go in last, as w[3] is known only once the lists are laid out.
  for (int i = 0; i < 5; i++) Export_put16(b + 2 + 2 * i, s->w[i]);
  if (err == 0) err = Export_writeTable(stream, b, at, fc, lcb);
  Pal_Mem_free(b);
  return err;
}

// ---- the style sheet.

struct Export_StylesheetEntry {
  // sti is NoStyle for an index not in use, istdBase is NoStyle for a style without a base. sgc is
  // the kind: 1 paragraph, 2 character, 3 table, 4 list.
  int32_t sti, istdBase, sgc;
  int32_t istdNext; // as read, NoStyle for none; a new style's is its own index
  int32_t nextAsRead;
  uint16_t *name;
  // Simple selectors of the style's rules in the document's sheet; 0 for none.
  int32_t paragraphSelector, characterSelector;
  // Borrowed from the context's private data, which has to outlive the style sheet.
  const Export_PrivDataStyle *kept; // the style as read, when its lists were kept
};

struct Export_Stylesheet {
  MSWord_ExportContext *writer;
  Export_List *lists; // the list writer, for the lists kept styles name
  Export_Stshi *header;
  Export_StylesheetEntry *entries;
  // Entries allocated. Those from the header's cstd up are spare and marked NoStyle.
  int32_t capacity;
  int32_t defaultTab; // twips
  int32_t baseSize;   // of each description's header: 10, or 18 as the source's
};

Export_PrivData *Export_Stylesheet_privData(Export_Stylesheet *sheet) {
  return sheet != nullptr && sheet->writer != nullptr ? sheet->writer->privData : nullptr;
}

int32_t Export_Stylesheet_getDefaultTabWidth(const Export_Stylesheet *sheet) { return sheet->defaultTab; }

namespace {

// Grows in steps of ten: 15 entries asked of an empty array give 20. The array may move, so
// pointers to entries do not survive a call that grows it. New entries are marked unused, and
// Export_Stylesheet_write gives such an index an empty description.
int reserve(Export_Stylesheet *s, int32_t count) {
  if (count <= s->capacity) return 0;
  int32_t capacity = s->capacity;
  while (capacity < count) capacity += 10;
  Export_StylesheetEntry *grown =
      (Export_StylesheetEntry *)Pal_Mem_realloc(s->entries, sizeof(Export_StylesheetEntry) * (size_t)capacity);
  if (grown == nullptr) return 1;
  for (int32_t i = s->capacity; i < capacity; i++) {
    memset(&grown[i], 0, sizeof grown[i]);
    grown[i].sti = NoStyle;
    grown[i].istdBase = NoStyle;
  }
  s->entries = grown;
  s->capacity = capacity;
  return 0;
}

// The default fonts and the default tab width from the reader's rules for
// text runs (25) and paragraphs (16).
int readDefaults(Export_Stylesheet *s) {
  Edr *doc = s->writer->document;
  Edr_StyleSheet *sheet = nullptr;
  if (doc == nullptr || (sheet = MSWord_Export_firstSheet(doc)) == nullptr) return 0;
  int err = 0, seenText = 0, seenParagraph = 0;
  Export_PrivData *data = s->writer->privData;
  Edr_StyleSheet_lock(sheet);
  // Only the first rule of each kind counts, and the walk ends once both are seen.
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr && err == 0 && !(seenText && seenParagraph);
       r = Edr_StyleSheet_nextRule(sheet, r)) {
    int32_t selector = Edr_StyleRule_getSimpleSelector(r);
    if (selector == 25 && !seenText) {
      seenText = 1;
      const int32_t types[2] = {Edr_StyleP_FontFamily, Edr_StyleP_KeldaWordFEFontFamily};
      // The second font is handled after the first and replaces only the middle slot: fonts A and
      // F give A, A, A and then A, F, A.
      for (int k = 0; k < 2 && err == 0 && data != nullptr; k++) {
        const Edr_Style_Property *p = Edr_StyleRule_getProperty(r, types[k]);
        if (p == nullptr || p->valueCode != Edr_StyleV__String) continue;
        // The string is released below; a null one ends the walk with error 1.
        uint16_t *name = Edr_Style_getPropertyString(p);
        int32_t index = 0;
        err = name == nullptr ? 1 : MSWord_Export_appendFontList(data, name, &index);
        Pal_Mem_free(name);
        // The ASCII font stands for the other two unless told otherwise.
        for (int slot = k; err == 0 && slot < (k == 0 ? 3 : 2); slot++)
          Export_Stshi_setRgFtc(s->header, slot, (uint16_t)index);
      }
      // The source's own defaults, where it had them, by their names.
      for (int k = 0; k < 3 && err == 0 && data != nullptr && data->defaultFontsKept; k++) {
        // This runs after the rule's fonts and so replaces them. An index past the font list, or a
        // font without a name, leaves the slot as it is.
        uint16_t source = data->defaultFonts[k];
        if (source >= data->fontCount || data->fonts[source].name == nullptr) continue;
        int32_t index = 0;
        err = MSWord_Export_appendFontList(data, data->fonts[source].name, &index);
        if (err == 0) Export_Stshi_setRgFtc(s->header, k, (uint16_t)index);
      }
    } else if (selector == 16 && !seenParagraph) {
      seenParagraph = 1;
      const Edr_Style_Property *p = Edr_StyleRule_getProperty(r, Edr_StyleP_KeldaTabstopWidth);
      // Any other kind of value leaves the 720 twips set at creation.
      if (p != nullptr && p->valueCode == Edr_StyleV__Length) s->defaultTab = Export_toTwips(Edr_Style_getPropertyLength(p));
    }
  }
  Edr_StyleSheet_unlock(sheet);
  // Gives back the reference MSWord_Export_firstSheet handed over.
  Edr_StyleSheet_destroy(sheet);
  return err;
}

} // namespace

int Export_Stylesheet_create(MSWord_ExportContext *writer, Export_Stylesheet **out) {
  *out = nullptr;
  Export_Stylesheet *s = (Export_Stylesheet *)Pal_Mem_calloc(1, sizeof(Export_Stylesheet));
  if (s == nullptr) return 1;
  s->writer = writer;
  s->defaultTab = 720;
  const Export_PrivData *data = writer != nullptr ? writer->privData : nullptr;
  int32_t kept = data != nullptr ? data->styleCount : 0;
  // At least 15 indices and at most 4095: 3 styles read give 15, 40 give 40.
  int32_t cstd = kept > MinimumStyles ? kept : MinimumStyles;
  if (cstd > NoStyle) cstd = NoStyle;
  int err = Export_Stshi_create(&s->header);
  if (err == 0) err = reserve(s, cstd);
  if (err == 0) {
    Export_Stshi_setCstd(s->header, (uint16_t)cstd);
    s->baseSize = data != nullptr && data->stdBaseSize == 18 ? 18 : 10;
    Export_Stshi_setCbSTDBaseInFile(s->header, (uint16_t)s->baseSize);
    Export_Stshi_setFStdStylenamesWritten(s->header, 1);
    Export_Stshi_setStiMaxWhenSaved(s->header, 156);
    Export_Stshi_setNVerBuiltInNamesWhenSaved(s->header, 4);
    int32_t fixed = data != nullptr && data->istdMaxFixed > MinimumStyles ? data->istdMaxFixed : MinimumStyles;
    Export_Stshi_setIstdMaxFixedWhenSaved(s->header, (uint16_t)(fixed > NoStyle ? NoStyle : fixed));
  }
  for (int32_t i = 0; err == 0 && i < kept; i++) {
    const Export_PrivDataStyle *k = &data->styles[i];
    // Each style goes to its own index, so gaps stay marked unused. A style that is itself unused
    // or lies outside the range is left out.
    if (k->sti == NoStyle || k->istd < 0 || k->istd >= cstd) continue;
    Export_StylesheetEntry *e = &s->entries[k->istd];
    if (k->name != nullptr && (e->name = ustrdup(k->name)) == nullptr) err = 1;
    e->sti = k->sti;
    e->istdBase = k->istdBase;
    e->paragraphSelector = k->paragraphSelector;
    e->characterSelector = k->characterSelector;
    // A kind outside 1 to 4 is replaced: by 1 when the style has a paragraph selector, otherwise
    // by 2.
    e->sgc = k->sgc >= 1 && k->sgc <= 4 ? k->sgc : k->paragraphSelector != 0 ? 1 : 2;
    e->istdNext = k->istdNext;
    e->nextAsRead = 1;
    if (k->upxKept) e->kept = k;
  }
  if (err == 0 && writer != nullptr) err = readDefaults(s);
  if (err != 0) {
    // Copes with a partly filled sheet, as entries not reached have null names.
    Export_Stylesheet_destroy(s);
    return err;
  }
  *out = s;
  return 0;
}

void Export_Stylesheet_destroy(Export_Stylesheet *s) {
  if (s == nullptr) return;
  for (int32_t i = 0; i < s->capacity; i++) Pal_Mem_free(s->entries[i].name);
  Pal_Mem_free(s->entries);
  Export_Stshi_destroy(s->header);
  Pal_Mem_free(s);
}

// Appends a style at index cstd. The count is raised only at the end, so a failure leaves the
// index out of use and *istd unset.
int Export_Stylesheet_add(Export_Stylesheet *s, uint16_t sti, const uint16_t *name, int32_t paragraphSelector,
                          int32_t characterSelector, uint16_t *istd) {
  uint16_t cstd = Export_Stshi_getCstd(s->header);
  // The last index handed out is 4093, which keeps clear of 4095, the mark for no style.
  if (cstd >= NoStyle - 1) return 8;
  int err = reserve(s, cstd + 1);
  if (err != 0) return err;
  Export_StylesheetEntry *e = &s->entries[cstd];
  if (name != nullptr && (e->name = ustrdup(name)) == nullptr) return 1;
  e->sti = sti;
  e->paragraphSelector = paragraphSelector;
  e->characterSelector = characterSelector;
  e->sgc = paragraphSelector != 0 ? 1 : 2;
  // A new paragraph style is based on index 0 and a new character style on index 10, so their
  // lists hold only the differences from those styles.
  e->istdBase = paragraphSelector != 0 ? 0 : 10;
  *istd = cstd;
  Export_Stshi_setCstd(s->header, (uint16_t)(cstd + 1));
  return 0;
}

// Searches in index order and gives the first match. An identifier other than 4094 is enough by
// itself. Styles sharing 4094 are told apart by name or, when no name is given, by the paragraph
// selector if there is one and by the character selector if not. NoStyle when nothing matches.
uint16_t Export_Stylesheet_find(const Export_Stylesheet *s, uint16_t sti, const uint16_t *name,
                                int32_t paragraphSelector, int32_t characterSelector) {
  uint16_t cstd = Export_Stshi_getCstd(s->header);
  for (uint16_t i = 0; i < cstd; i++) {
    const Export_StylesheetEntry *e = &s->entries[i];
    if (e->sti != sti) continue;
    if (sti != UserStyle) return i;
    if (name != nullptr) {
      if (e->name != nullptr && ustrcmp(e->name, name) == 0) return i;
    } else if (paragraphSelector != 0 ? e->paragraphSelector == paragraphSelector
                                      : e->characterSelector == characterSelector) {
      return i;
    }
  }
  return NoStyle;
}

// The sheet comes with a reference that the caller must destroy, whichever branch supplies it.
// Null when the lookup fails.
Edr_StyleSheet *MSWord_Export_firstSheet(Edr *document) {
  const Export_PrivData *data = MSWord_Edr_Document_getPrivData(document);
  if (data != nullptr && data->sheet != nullptr) {
    Edr_StyleSheet_createReference(data->sheet);
    return data->sheet;
  }
  Edr_StyleSheet *sheet = nullptr;
  return Edr_getStyleSheet(document, nullptr, &sheet) == 0 ? sheet : nullptr;
}

// Gives the first rule whose simple selector matches, or null; selector 0 matches nothing. The
// rule is borrowed and lasts only as long as the document's sheet.
const Edr_StyleRule *MSWord_Export_findStyleRule(Edr *document, int32_t selector) {
  Edr_StyleSheet *sheet = nullptr;
  if (document == nullptr || selector == 0 || (sheet = MSWord_Export_firstSheet(document)) == nullptr)
    return nullptr;
  const Edr_StyleRule *found = nullptr;
  Edr_StyleSheet_lock(sheet);
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr && found == nullptr;
       r = Edr_StyleSheet_nextRule(sheet, r))
    if (Edr_StyleRule_getSimpleSelector(r) == selector) found = r;
  Edr_StyleSheet_unlock(sheet);
  Edr_StyleSheet_destroy(sheet); // the document keeps its own reference
  return found;
}

namespace {

Edr *documentOf(const Export_Stylesheet *s) { return s->writer != nullptr ? s->writer->document : nullptr; }

// The value a fresh PAP or CHP has for the opcode, for a style whose base
// sets it and which does not; 0 when the opcode writes nothing.
uint32_t defaultModifier(uint32_t opcode, uint8_t *b) {
  Export_put16(b, opcode);
  switch (opcode) {
  case 0x4A43: Export_put16(b + 2, 20); return 4;
  case 0x4866: Export_put16(b + 2, 0); return 4;
  case 0xCA71:
    // A length byte of 10 and ten zero bytes; with the opcode that makes 13.
    memset(b + 2, 0, 11);
    b[2] = 10;
    return 13;
  case 0x6870: Export_put32(b + 2, 0); return 6;
  // 240 in the low word and 1 in the high word, so a plain zero would not do.
  case 0x6412: Export_put32(b + 2, 240 | 1u << 16); return 6;
  case 0x6424:
  case 0x6425:
  case 0x6426:
  case 0x6427: Export_put32(b + 2, 0); return 6;
  case 0xC60D: return 0;
  default: break;
  }
  // The top three bits give the operand size: 0x4A4F >> 13 is 2, a two-byte operand, 4 bytes in
  // all. Classes 3, 6 and 7 return 0 here, so an opcode of theirs has a default only if it is
  // listed above.
  switch (opcode >> 13) { // the operand size class
  case 0:
  case 1: b[2] = 0; return 3;
  case 2:
  case 4:
  case 5: Export_put16(b + 2, 0); return 4;
  default: return 0;
  }
}

} // namespace

// Appends what turns the base's look into the rule's, opcode by opcode up to the closing 0. A
// value missing from the rule has to be reset, or the style would inherit the base's. With 0x4A43
// at 28 in the base, 24 in the rule appends 24, 28 appends nothing, and no value at all appends
// the default 20.
int Export_Stylesheet_compare(Export_Stylesheet *s, const Edr_StyleRule *baseRule, const Edr_StyleRule *rule,
                              const uint32_t *opcodes, Export_Grpprl *list) {
  Export_Grpprl mine = {}, base = {};
  int err = 0;
  for (const uint32_t *op = opcodes; *op != 0 && err == 0; op++) {
    int hasMine = 0, hasBase = 0;
    err = Export_modifierOf(s, rule, *op, &mine, &hasMine);
    if (err == 0) err = Export_modifierOf(s, baseRule, *op, &base, &hasBase);
    if (err == 0 && hasMine && (!hasBase || Export_Grpprl_cmp(&mine, &base) != 0)) {
      err = Export_Grpprl_append(list, &mine);
    } else if (err == 0 && hasBase && !hasMine) {
      uint8_t b[16];
      uint32_t n = defaultModifier(*op, b);
      // A rule naming no font has the style sheet's default font.
      int slot = *op == 0x4A4F ? 0 : *op == 0x4A50 ? 1 : *op == 0x4A51 ? 2 : -1;
      // The three font opcodes have two-byte operands, so n is 4 and the zero operand gives way to
      // a font index.
      if (n == 4 && slot >= 0) Export_put16(b + 2, Export_Stshi_getRgFtc(s->header, slot));
      if (n > 0) err = Export_Grpprl_addPrl(list, b, n);
    }
    // Emptied after each opcode, so that the next comparison sees only its own modifiers.
    Export_Grpprl_removeAll(&mine);
    Export_Grpprl_removeAll(&base);
  }
  Export_Grpprl_removeAll(&mine);
  Export_Grpprl_removeAll(&base);
  return err;
}

// Without a rule the list stays empty and the call succeeds. Kind 2 uses the character opcodes,
// any other kind the paragraph ones.
int Export_Stylesheet_buildGrpprl(Export_Stylesheet *s, int sgc, int32_t selector, Export_Grpprl *list) {
  const Edr_StyleRule *rule = MSWord_Export_findStyleRule(documentOf(s), selector);
  if (rule == nullptr) return 0;
  return Export_Stylesheet_parseSprm(s, &rule, sgc == 2 ? chpSprms : papSprms, list);
}

// Finds up to four rules in a single pass, then appends the paragraph differences followed by the
// character differences. A selector of 0 leaves its half out, which is how styleList and
// Export_Stylesheet_diffRun ask for one half only.
int Export_Stylesheet_diff(Export_Stylesheet *s, uint16_t baseIndex, int32_t paragraphSelector,
                           int32_t characterSelector, Export_Grpprl *list) {
  Edr *doc = documentOf(s);
  Edr_StyleSheet *sheet = nullptr;
  if (doc == nullptr || (sheet = MSWord_Export_firstSheet(doc)) == nullptr) return 0;
  // An index out of range counts as no base, and the rules are then written in full.
  const Export_StylesheetEntry *base = baseIndex < Export_Stshi_getCstd(s->header) ? &s->entries[baseIndex] : nullptr;
  int32_t baseParagraph = base != nullptr ? base->paragraphSelector : 0;
  int32_t baseCharacter = base != nullptr ? base->characterSelector : 0;
  const Edr_StyleRule *rules[4] = {};
  const int32_t selectors[4] = {paragraphSelector, characterSelector, baseParagraph, baseCharacter};
  Edr_StyleSheet_lock(sheet);
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
    int32_t selector = Edr_StyleRule_getSimpleSelector(r);
    for (int k = 0; k < 4; k++)
      if (rules[k] == nullptr && selectors[k] != 0 && selector == selectors[k]) rules[k] = r;
  }
  int err = 0;
  // The same selector as the base means the same rule and so no differences. When the base has no
  // rule, the whole rule is written.
  if (paragraphSelector != 0 && paragraphSelector != baseParagraph && rules[0] != nullptr)
    err = rules[2] != nullptr ? Export_Stylesheet_compare(s, rules[2], rules[0], papSprms, list)
                              : Export_Stylesheet_parseSprm(s, &rules[0], papSprms, list);
  if (err == 0 && characterSelector != 0 && characterSelector != baseCharacter && rules[1] != nullptr)
    err = rules[3] != nullptr ? Export_Stylesheet_compare(s, rules[3], rules[1], chpSprms, list)
                              : Export_Stylesheet_parseSprm(s, &rules[1], chpSprms, list);
  Edr_StyleSheet_unlock(sheet);
  Edr_StyleSheet_destroy(sheet);
  return err;
}

// For a run that has a character style: names that style first, then appends only what paragraph
// and character style together do not give. With a base of size 20, a style that adds bold and a
// run that is bold at size 24, the list holds the style index and the size.
int Export_Stylesheet_diffRun(Export_Stylesheet *s, uint16_t baseIndex, uint16_t characterStyle,
                              int32_t characterSelector, Export_Grpprl *list) {
  uint16_t cstd = Export_Stshi_getCstd(s->header);
  const Export_StylesheetEntry *style = characterStyle < cstd ? &s->entries[characterStyle] : nullptr;
  Edr *doc = documentOf(s);
  Edr_StyleSheet *sheet = nullptr;
  // Without a usable character style this is an ordinary difference from the base. The sheet is
  // fetched last in the condition, so the fallback is never taken with a reference held.
  if (style == nullptr || style->sgc != 2 || style->characterSelector == 0 || characterSelector == 0 ||
      doc == nullptr || (sheet = MSWord_Export_firstSheet(doc)) == nullptr)
    return Export_Stylesheet_diff(s, baseIndex, 0, characterSelector, list);
  const Export_StylesheetEntry *base = baseIndex < cstd ? &s->entries[baseIndex] : nullptr;
  const Edr_StyleRule *rules[3] = {};
  const int32_t selectors[3] = {characterSelector, style->characterSelector, base != nullptr ? base->characterSelector : 0};
  Edr_StyleSheet_lock(sheet);
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
    int32_t selector = Edr_StyleRule_getSimpleSelector(r);
    for (int k = 0; k < 3; k++)
      if (rules[k] == nullptr && selectors[k] != 0 && selector == selectors[k]) rules[k] = r;
  }
  // The look the style gives the run: the paragraph style's, the
  // character style's own over it.
  Edr_StyleRule *styled = nullptr;
  // A separate copy, since merging into the base's own rule would change the document.
  int err = rules[2] != nullptr ? Edr_StyleRule_copy(&styled, rules[2]) : Edr_StyleRule_create(&styled);
  if (err == 0 && rules[1] != nullptr) err = Edr_StyleRule_mergeRule(styled, rules[1], 0, nullptr);
  uint8_t istd[4];
  Export_put16(istd, 0x4A30);
  Export_put16(istd + 2, characterStyle);
  // Goes ahead of the differences, which then apply on top of the style.
  if (err == 0) err = Export_Grpprl_addPrl(list, istd, sizeof istd);
  if (err == 0 && rules[0] != nullptr) err = Export_Stylesheet_compare(s, styled, rules[0], chpSprms, list);
  Edr_StyleRule_destroy(styled);
  Edr_StyleSheet_unlock(sheet);
  Edr_StyleSheet_destroy(sheet);
  return err;
}

namespace {

// Where the paragraph list of a style of kind sgc is among its lists: the
// first of a paragraph or list style, the second of a table style; -1 for
// none.
int paragraphListOf(int32_t sgc) { return sgc == 1 || sgc == 4 ? 0 : sgc == 3 ? 1 : -1; }

// The offset and length of list n of lists kept as read; 0 when absent.
int keptList(const uint8_t *lists, uint32_t length, int n, uint32_t *at, uint32_t *size) {
  uint32_t from = 0;
  // A tail too short for a length word ends the search. In the bytes 03 00 a b c 01 00 d, list 1
  // is found at offset 7 with size 1.
  for (int i = 0; from + 2 <= length; i++) {
    uint32_t cb = (uint32_t)lists[from] | (uint32_t)lists[from + 1] << 8;
    if (cb > length - from - 2) cb = length - from - 2;
    if (i == n) {
      *at = from + 2;
      *size = cb;
      return 1;
    }
    from += 2 + cb;
  }
  return 0;
}

// The list overrides (sprmPIlfo) of a paragraph list, after its style
// index: their operands' offsets in the list.
struct ListOverrides {
  const uint8_t *start;
  // Counted from the start of the list, style index included; at most eight are recorded.
  uint32_t offsets[8];
  int count;
};

int findListOverride(SprmInfo *sprm, int *, void *context) {
  ListOverrides *found = (ListOverrides *)context;
  // Users of the offsets read two operand bytes, hence the size check.
  if (sprm->sprm == 0x460B && sprm->size >= 2 && found->count < 8)
    found->offsets[found->count++] = (uint32_t)(sprm->operand - found->start);
  return 0;
}

void listOverridesOf(const uint8_t *list, uint32_t size, ListOverrides *found) {
  found->start = list;
  found->count = 0;
  // Modifiers start after the two-byte style index, so a list holding nothing else has no
  // overrides.
  if (size > 2) MSWord_Sprm_traverseSprmInfo(list + 2, (int32_t)(size - 2), Word_Ident8, findListOverride, found);
}

// The saved list override for the source's override ilfo (1-based): one
// of the same list without level overrides, made when there is none (with
// the source's list definition when no paragraph brought it). 0 for none.
int savedListOverride(Export_Stylesheet *s, uint32_t ilfo, uint16_t *saved) {
  *saved = 0;
  const Export_PrivData *data = s->writer != nullptr ? s->writer->privData : nullptr;
  // Succeeds with 0 in *saved when the source names no list or an override past its table, or when
  // no list writer has been set.
  if (ilfo == 0 || s->lists == nullptr || data == nullptr || ilfo > (uint32_t)data->lfoCount) return 0;
  int32_t sourceLsid = data->lfoLsids[ilfo - 1];
  Export_Lst *def = Export_List_findLstById(s->lists, sourceLsid);
  if (def == nullptr) {
    const Export_Lst *source = nullptr;
    for (int32_t i = 0; i < data->listCount && source == nullptr; i++)
      if (data->lists[i] != nullptr && Export_Lst_getLsid(data->lists[i]) == sourceLsid) source = data->lists[i];
    // Without a definition in the source either, the style is left with no list.
    if (source == nullptr) return 0;
    int err = Export_Lst_copy(source, &def);
    if (err == 0) {
      Export_Lst_setId(def, sourceLsid);
      err = Export_List_addLst(s->lists, def);
    }
    if (err != 0) return err;
  }
  // Overrides are matched by the number the saved definition carries, not by the source's.
  int32_t lsid = Export_Lst_getLsid(def);
  for (int32_t i = 1; i <= Export_List_getNoOfLfo(s->lists); i++) {
    const Export_Lfo *o = Export_List_getLfoByIndex(s->lists, i);
    if (Export_Lfo_getLsid(o) == lsid && Export_Lfo_getClfolvl(o) == 0) {
      *saved = (uint16_t)i;
      return 0;
    }
  }
  Export_Lfo *o = nullptr;
  int err = Export_Lfo_create(&o);
  if (err != 0) return err;
  Export_Lfo_setLsid(o, lsid);
  err = Export_List_addLfo(s->lists, o);
  // The new override is the last one, so its 1-based number is the count.
  if (err == 0) *saved = (uint16_t)Export_List_getNoOfLfo(s->lists);
  return err;
}

// A copy of a kept style's lists for style index istd: its paragraph
// list's style index is istd and the list overrides it names are the saved
// ones. *out is new.
int listsAsRead(Export_Stylesheet *s, const Export_StylesheetEntry *e, uint16_t istd, uint8_t **out) {
  const Export_PrivDataStyle *k = e->kept;
  *out = k->upxLength > 0 ? (uint8_t *)Pal_Mem_malloc(k->upxLength) : nullptr;
  if (k->upxLength > 0 && *out == nullptr) return 1;
  if (k->upxLength > 0) memcpy(*out, k->upx, k->upxLength);
  uint32_t at = 0, size = 0;
  int n = paragraphListOf(e->sgc);
  // The plain copy is already complete for a style without a paragraph list, such as a character
  // style, or with one too short to hold a style index.
  if (n < 0 || !keptList(*out, k->upxLength, n, &at, &size) || size < 2) return 0;
  uint8_t *list = *out + at;
  Export_put16(list, istd);
  ListOverrides found;
  listOverridesOf(list, size, &found);
  int err = 0;
  // Operands are overwritten in place, two bytes for two, so the length still equals upxLength. If
  // source override 3 is saved as 1, the operand becomes 1; one without a counterpart becomes 0.
  for (int i = 0; i < found.count && err == 0; i++) {
    uint8_t *operand = list + found.offsets[i];
    uint16_t saved = 0;
    err = savedListOverride(s, (uint32_t)operand[0] | (uint32_t)operand[1] << 8, &saved);
    Export_put16(operand, saved);
  }
  // On failure the caller gets null and has nothing to release.
  if (err != 0) {
    Pal_Mem_free(*out);
    *out = nullptr;
  }
  return err;
}

} // namespace

// Borrowed: Export_Stylesheet_destroy does not release it. While none is set, the overrides looked
// up for a kept style come out as 0.
void Export_Stylesheet_setLists(Export_Stylesheet *s, Export_List *lists) { s->lists = lists; }

int Export_Stylesheet_styleHasList(const Export_Stylesheet *s, uint16_t istd) {
  uint16_t cstd = Export_Stshi_getCstd(s->header);
  // Its own list override, else its base's (a bounded walk).
  for (int depth = 0; istd < cstd && depth < 64; depth++) {
    const Export_StylesheetEntry *e = &s->entries[istd];
    // An unused index or a style without kept lists ends the walk with no, and its base is not
    // asked.
    if (e->sti == NoStyle || e->kept == nullptr) return 0;
    uint32_t at = 0, size = 0;
    int n = paragraphListOf(e->sgc);
    if (n >= 0 && keptList(e->kept->upx, e->kept->upxLength, n, &at, &size)) {
      ListOverrides found;
      listOverridesOf(e->kept->upx + at, size, &found);
      if (found.count > 0) {
        // One the source lacks is written as none.
        const uint8_t *operand = e->kept->upx + at + found.offsets[found.count - 1];
        // The last override in the list decides, as a later modifier replaces an earlier one. An
        // ilfo of 0 answers no without asking the base style.
        uint32_t ilfo = (uint32_t)operand[0] | (uint32_t)operand[1] << 8;
        const Export_PrivData *data = s->writer != nullptr ? s->writer->privData : nullptr;
        return ilfo != 0 && data != nullptr && ilfo <= (uint32_t)data->lfoCount;
      }
    }
    // A style without a base or based on itself ends the walk here; a longer circle of bases is
    // ended by the 64 steps.
    if (e->istdBase == NoStyle || e->istdBase == istd) return 0;
    istd = (uint16_t)e->istdBase;
  }
  return 0;
}

namespace {

// The modifier list of one of a style's lists: all of the rule's when the
// style has no base, otherwise its differences from the base's.
int styleList(Export_Stylesheet *s, const Export_StylesheetEntry *e, int paragraphs, Export_Grpprl **out) {
  // A selector of 0 still yields a list, an empty one. After a failure *out remains the caller's
  // to destroy.
  int err = Export_Grpprl_create(out);
  int32_t selector = paragraphs ? e->paragraphSelector : e->characterSelector;
  if (err != 0 || selector == 0) return err;
  if (e->istdBase == NoStyle) err = Export_Stylesheet_buildGrpprl(s, paragraphs ? 1 : 2, selector, *out);
  else err = Export_Stylesheet_diff(s, (uint16_t)e->istdBase, paragraphs ? selector : 0, paragraphs ? 0 : selector, *out);
  return err;
}

// 1 when style index istd is written with a description.
int written(const Export_Stylesheet *s, int32_t istd) {
  return istd >= 0 && istd < Export_Stshi_getCstd(s->header) && s->entries[istd].sti != NoStyle;
}

// The next style written for style i: as read when it is none or a style
// written, otherwise i itself.
uint16_t nextOf(const Export_Stylesheet *s, uint16_t i) {
  const Export_StylesheetEntry *e = &s->entries[i];
  // Styles from Export_Stylesheet_add leave nextAsRead at 0 and are followed by themselves.
  if (!e->nextAsRead) return i;
  if (e->istdNext == NoStyle || written(s, e->istdNext)) return (uint16_t)e->istdNext;
  return i;
}

} // namespace

int Export_Stylesheet_write(Export_Stylesheet *s, Ole_stream *stream, uint32_t *fc, uint32_t *lcb) {
  // The parts below are written without reporting their own place, so the whole is measured from
  // here.
  uint32_t start = Ole_stream_tell(stream);
  int err = Export_Stshi_writeSTSHI(s->header, stream, nullptr, nullptr);
  uint16_t cstd = Export_Stshi_getCstd(s->header);
  for (uint16_t i = 0; i < cstd && err == 0; i++) {
    const Export_StylesheetEntry *e = &s->entries[i];
    if (e->sti == NoStyle) {
      // A zero length stands for an unused index. It cannot be skipped, since a style's index is
      // its position among the descriptions.
      static const uint8_t empty[2] = {0, 0};
      err = Export_writeTable(stream, empty, 2, nullptr, nullptr);
      continue;
    }
    Export_Std *std = nullptr;
    err = Export_Std_create(&std);
    if (err != 0) break;
    Export_Std_setSti(std, (uint16_t)e->sti);
    Export_Std_setSgc(std, (uint16_t)e->sgc);
    Export_Std_setIstdBase(std, (uint16_t)e->istdBase);
    Export_Std_setIstdNext(std, nextOf(s, i));
    if (e->kept != nullptr) Export_Std_setGrfstd(std, e->kept->grfstd);
    if (s->baseSize == 18) {
      // The later fields as read (a linked style that is not written
      // becomes none); a new style's are zero.
      uint8_t later[8] = {0};
      if (e->kept != nullptr) memcpy(later, e->kept->later, sizeof later);
      // The low 12 bits are the linked index and the upper four are kept: 0x0014, naming a style
      // 20 that is not written, becomes 0.
      uint16_t link = (uint16_t)(later[0] | later[1] << 8);
      if (!written(s, link & 0xFFF)) link &= 0xF000;
      Export_put16(later, link);
      Export_Std_setLaterHeader(std, later);
    }
    Export_Grpprl *list = nullptr;
    if (e->kept != nullptr) {
      // A style read from the source keeps its lists as read.
      uint8_t *lists = nullptr;
      err = listsAsRead(s, e, i, &lists);
      // The description owns the copied lists from here on, whatever this returns.
      if (err == 0) err = Export_Std_setUpxAsRead(std, lists, e->kept->upxLength, (uint32_t)e->kept->upxCount);
    } else if (e->sgc == 1) {
      err = styleList(s, e, 1, &list);
      // The description takes the list over even when adding it fails, so only a failed styleList
      // leaves it to be destroyed here.
      if (err == 0) err = Export_Std_addPapxUpx(std, i, list);
      else Export_Grpprl_destroy(list);
      list = nullptr;
    }
    // A paragraph style gets this list as its second, a character style as its only one; other
    // kinds without kept lists get none.
    if (err == 0 && e->kept == nullptr && (e->sgc == 1 || e->sgc == 2)) {
      err = styleList(s, e, 0, &list);
      if (err == 0) err = Export_Std_addChpxUpx(std, list);
      else Export_Grpprl_destroy(list);
    }
    if (err == 0) err = Export_Std_setXstzName(std, e->name);
    if (err == 0) err = Export_Std_writeSTD(std, stream, nullptr, nullptr);
    Export_Std_destroy(std);
  }
  if (fc != nullptr) *fc = start;
  // A failed write reports a length of 0, though some bytes may already be in the stream.
  if (lcb != nullptr) *lcb = err == 0 ? Ole_stream_tell(stream) - start : 0;
  return err;
}
