// Font dictionaries made into font references: an embedded program when it
// loads, else a system font chosen by name and style (altered to carry the
// PDF's widths when it gives them); the interpretation that turns character
// codes into Unicode; Type 3 fonts, whose glyphs are content streams.
#pragma once

#include <stdint.h>

#include "libraries/pdf/pdf_object.h"

struct Font_CMap;
struct Font_Handle;
struct Font_Object;
struct PDF2UnicodeMap;
struct PDFInterpreter;
struct EStream;
struct Kelda_Context;

// How codes become Unicode.
enum {
  PDFFontKind_Unicode = 1,    // codes are Unicode values
  PDFFontKind_CMap = 2,       // Type 0: through the CMap to Unicode
  PDFFontKind_CidFont = 3,    // Type 0 with an embedded CID program: CIDs
  PDFFontKind_Standard = 4,
  PDFFontKind_WinAnsi = 5,
  PDFFontKind_MacRoman = 6,
  PDFFontKind_Dingbats = 7,
  PDFFontKind_Symbol = 8,
  PDFFontKind_Table = 9,      // the interpretation's own table
  PDFFontKind_NoCMap = 10     // Type 0 whose CMap did not load: "?"
};

// Style value codes of the font references.
enum {
  PDFFontStyle_Normal = 0,
  PDFFontStyle_Italic = 1,
  PDFFontStyle_Oblique = 2,
  PDFFontStyle_SmallCaps = 3,
  PDFFontStyle_Inherit = 4,
  PDFFontStyle_Ttb = 5
};

typedef struct FontInterpretation {
  char name[256];        // the font engine's name of the loaded, forged or altered font
  int32_t loaded;
  int32_t kind;
  struct Font_CMap *cmap;
  uint16_t *codes;       // 256 entries (kind 9)
  struct PDF2UnicodeMap *glyphNames;
  uint32_t openFlags;
  int32_t weight;        // 0 normal, else 200 … 900
  int32_t variant;
  int32_t style;
  int32_t direction;
} FontInterpretation;

typedef struct Type3 {
  int32_t firstCode;
  int32_t lastCode;
  float fontMatrix[6];
  float *widths;
  PDFObject **procedures;
  PDFObject *resources;
} Type3;

typedef struct PDFFontRef {
  struct Font_Handle *font;
  char *name;
  uint32_t openFlags;
  int32_t weight;
  int32_t variant;
  int32_t style;
  int32_t direction;
  FontInterpretation *interpretation;
  Type3 *type3;
} PDFFontRef;

FontInterpretation *FontInterpretation_create(void);
void FontInterpretation_destroy(FontInterpretation *interpretation);

// The font reference of a font dictionary (made anew each time; the
// dictionary keeps what was loaded under "/NativeFont" or "/NativeType3").
int PDFFont_makeFontRef(struct PDFFile *pdf, PDFObject *fontDict, PDFFontRef **out);
void PDFFont_freeFontRef(PDFFontRef *ref);
// Drops the font handles kept for the page (at its end and at close): a
// page opens each font name once, its later font references share it.
void PDFFont_clearHandles(struct PDFFile *pdf);
// The same for the interpreter's current graphics state.
int PDFFont_setFontRef(struct PDFFile *pdf, struct PDFInterpreter *interpreter, PDFObject *fontDict);
void PDFFont_unsetFontRef(struct PDFFile *pdf, struct PDFInterpreter *interpreter);
int PDFFont_getFamily(struct PDFFile *pdf, struct PDFInterpreter *interpreter, const char **name);
int32_t PDFFont_getWeight(struct PDFFile *pdf, struct PDFInterpreter *interpreter);
int32_t PDFFont_getVariant(struct PDFFile *pdf, struct PDFInterpreter *interpreter);
int32_t PDFFont_getStyle(struct PDFFile *pdf, struct PDFInterpreter *interpreter);
int32_t PDFFont_getDirection(struct PDFFile *pdf, struct PDFInterpreter *interpreter);
int PDFFont_sendAsGraphics(struct PDFFile *pdf, struct PDFInterpreter *interpreter, PDFObject *string,
                           float adjustment, int *handled);

// Name and style values from /BaseFont (or the loaded font's).
int dumbname(struct PDFFile *pdf, PDFObject *fontDict, FontInterpretation *interpretation, PDFFontRef *ref);
// Splits "a,b" into at most two NUL-terminated names in buffer (254 bytes);
// widen writes bytes 0x80-0xFF as UTF-8. The number of names.
int splitFontNames(const char *name, char *buffer, int widen, const char *names[2]);
// CID widths of /W: counts (entries null) or fills entries. 5976 for a
// group of the wrong kind or CIDs beyond 65535.
struct Font_AlterMetric;
int read_type0_widths_array(struct PDFFile *pdf, PDFObject *w, const struct Font_CMap *cmap,
                            struct Font_AlterMetric *entries, int32_t *count);

// ---- character codes to Unicode ----

// A PDF string shown with the current font as a new UTF-16 string.
int PDFFont_toUnicode(struct PDFFile *pdf, struct PDFInterpreter *interpreter, PDFObject *string, uint16_t **out);
// The same with a given reference (null: ISO-8859-1).
int PDFFont_toUnicodeWithRef(struct PDFFile *pdf, const PDFFontRef *ref, const PDFStringBody *string,
                             uint16_t **out);
// Bytes (up to the NUL) by a simple kind; other kinds give an unwritten
// buffer of the right size. 0 or 1.
int PDF_toUnicode(const FontInterpretation *interpretation, const char *bytes, uint16_t **out);
// The decoded /ToUnicode of a font as a stream over memory (both the
// caller's); outputs untouched without one.
int get_tounicode_estream(struct PDFFile *pdf, PDFObject *fontDict, struct EStream **stream, unsigned char **memory);
// Translation data of an embedded CID font: {count, pairs}. 0, 1 or 22.
int PDF_createType0TranslationData(void **data, int32_t count, struct Font_Object *font,
                                   const struct Font_CMap *cmap);
int encoding_getUnicodeString(void *data, uint16_t *codes, int count);
void encoding_translationDestroy(void *data);
int cmapType1_getUnicodeString(void *data, uint16_t *codes, int count);
void cmapType1_translationDestroy(void *data);
int cmapType0_getUnicodeString(void *data, uint16_t *codes, int count);
void cmapType0_translationDestroy(void *data);
int cmap_getUnicodeString(void *data, uint16_t *codes, int count);
void cmap_translationDestroy(void *data);
int compareTranslationMap(const void *a, const void *b);

// Resolves a simple font's /Encoding and /Differences into the
// interpretation (defaultKind 4 for Type 1, 6 for TrueType); builtIn is the
// program's own table or null. program is the loaded TrueType font, if any.
int PDFFont_simpleEncoding(struct PDFFile *pdf, PDFObject *fontDict, FontInterpretation *interpretation,
                           int32_t defaultKind, int isType1, const uint16_t *builtIn, struct Font_Object *program);
// /ToUnicode of a simple font.
int PDFFont_simpleToUnicode(struct PDFFile *pdf, PDFObject *fontDict, FontInterpretation *interpretation,
                            int isTrueType, struct Font_Object *program);

// ---- Type 3 ----

int Type3_create(struct PDFFile *pdf, PDFObject *fontDict, Type3 **out);
int Type3_postCreate(struct PDFFile *pdf, PDFObject *fontDict, Type3 *type3);
void Type3_destroy(Type3 *type3);
int Type3_sendString(struct PDFFile *pdf, Type3 *type3, struct PDFInterpreter *interpreter, PDFObject *string,
                     float adjustment);
