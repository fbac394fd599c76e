// The PDF writer's context: the numbered objects of one export, each a typed
// entry, written out as a PDF 1.4 file (header, objects in number order,
// cross-reference table, trailer). Entries are made free-standing, filled by
// their setters and handed to the context, which merges equal fonts, font
// programs, descriptors, maps and transparency states. Content streams are
// lists of drawing operations turned into PDF operators at save time.
//
// Lengths are 16.16 inches, printed as points; every real is printed in
// plain decimal (at most six significant digits, no exponent, never "-0").
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/stroke.h"

struct Url;
struct Wasp_Path;
struct Font_Object;
struct Font_Export_Options;
struct Image_Handle;

typedef struct PdfExportContext PdfExportContext;
typedef struct PdfExportEntry PdfExportEntry;

enum PdfExport_Type {
  PdfExport_Catalog = 0,
  PdfExport_Outlines = 1,
  PdfExport_NameTree = 2,
  PdfExport_Page = 3,
  PdfExport_Pages = 4,
  PdfExport_Font = 5,
  PdfExport_FontFile2 = 6,
  PdfExport_FontDescriptor = 7,
  PdfExport_Resources = 8,
  PdfExport_XObject = 9,
  PdfExport_ExtGState = 10,
  PdfExport_Names = 11,
  PdfExport_Filespec = 12,
  PdfExport_EmbeddedFile = 13,
  PdfExport_Annots = 14,
  PdfExport_Annot = 15,
  PdfExport_CMap = 16,
  PdfExport_Pattern = 17,
  PdfExport_Shading = 18,
  PdfExport_Function = 19,
  PdfExport_Contents = 20,
  PdfExport_TypeCount = 21
};

enum {
  PdfExport_Err_NoMemory = 1, // [too large]
  PdfExport_Err_BadArgument = 8,
  PdfExport_Err_Null = 16,
  PdfExport_Err_Missing = 19,
  PdfExport_Err_StreamOpen = 24,
  PdfExport_Err_Shutdown = 51,
  PdfExport_Err_OffsetTooLarge = 8 // [too large]
};

// Colour bytes in memory order red, green, blue, alpha.
typedef struct PdfExport_Colour {
  uint8_t r, g, b, a;
} PdfExport_Colour;

/* ---- numbers and strings ------------------------------------------------------------ */

// Writes v into out (at least 32 bytes) as a PDF real; returns its length.
int PdfExport_formatReal(double v, char *out);

/* ---- the context -------------------------------------------------------------------- */

// A context with the Catalog (1), Outlines (2), Resources (3) and Pages (4)
// in place; null when out of memory.
PdfExportContext *PdfExportContext_create(Kelda_Context *ctx);
void PdfExportContext_destroy(PdfExportContext *pc);
Kelda_Context *PdfExportContext_getKeldaContext(PdfExportContext *pc);

int PdfExportContext_createEntry(PdfExportContext *pc, int type, PdfExportEntry **entry);
// On success the context owns the entry (an equal existing one may take its
// place, and the new entry is then destroyed); on failure the caller does.
int PdfExportContext_addEntry(PdfExportContext *pc, PdfExportEntry *entry, uint32_t *number);
void PdfExportContext_destroyEntry(PdfExportContext *pc, PdfExportEntry *entry);
PdfExportEntry *PdfExportContext_getEntry(PdfExportContext *pc, uint32_t number);
uint32_t PdfExportContext_getObjectCount(PdfExportContext *pc);
// The name of a type (also its Resources group), or null.
const char *PdfExportContext_getNamedType(const void *rows, int type);
// "/F12", "/Im7", "/GS9", "/P15": a new string (Pal_Mem_free) or null.
char *PdfExportContext_getShorthandName(PdfExportContext *pc, uint32_t number);

int PdfExportContext_writeString(PdfExportContext *pc, const char *text);
int PdfExportContext_writeBuffer(PdfExportContext *pc, const void *bytes, size_t count);
// UTF-16BE with its byte-order mark, escaped as literal-string content.
int PdfExportContext_writeUnicodeString(PdfExportContext *pc, const uint16_t *text, size_t count);
int PdfExportContext_startCompression(PdfExportContext *pc, int kind);
int PdfExportContext_endCompression(PdfExportContext *pc, uint32_t *uncompressed);
int PdfExportContext_getPos(PdfExportContext *pc, uint64_t *pos);
int PdfExportContext_setPos(PdfExportContext *pc, uint64_t pos);
int PdfExportContext_exportFontToFile(PdfExportContext *pc, struct Font_Object *font,
                                      struct Font_Export_Options *options);
int PdfExportContext_exportFontCMapToFile(PdfExportContext *pc, struct Font_Object *font);
int PdfExportContext_createUniqueFontName(PdfExportContext *pc, const uint16_t *chars, int count,
                                          struct Font_Object *font, uint32_t style,
                                          const char **subtype, char **name, int *standard,
                                          int *kind);
int PdfExportContext_save(PdfExportContext *pc, const struct Url *url);

/* ---- document objects --------------------------------------------------------------- */

int PdfExportPage_setDimensions(PdfExportContext *pc, PdfExportEntry *e, int32_t width,
                                int32_t height);
int PdfExportPage_setContents(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportPage_setAnnots(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
// An image XObject over its own handle on image: its colour, or with alpha
// set its alpha plane; mask names the XObject of the alpha plane (0 none).
int PdfExportXObject_setImage(PdfExportContext *pc, PdfExportEntry *e, struct Image_Handle *image,
                              int alpha, uint32_t mask);
int PdfExportPattern_setType(PdfExportContext *pc, PdfExportEntry *e, int type);
// 8 unless the type is 2 (shading pattern).
int PdfExportPattern_setShading(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportPattern_setTransform(PdfExportContext *pc, PdfExportEntry *e, int32_t a, int32_t b,
                                  int32_t c, int32_t d, int32_t tx, int32_t ty);
int PdfExportShading_setType(PdfExportContext *pc, PdfExportEntry *e, int type);
int PdfExportShading_setFunction(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
// 8 unless the type is 2 (axial).
int PdfExportShading_setAxialCoords(PdfExportContext *pc, PdfExportEntry *e, int32_t x0, int32_t y0,
                                    int32_t x1, int32_t y1);
// 8 unless the type is 3 (radial).
int PdfExportShading_setRadialExtent(PdfExportContext *pc, PdfExportEntry *e, int start, int end);
int PdfExportShading_setRadialCoords(PdfExportContext *pc, PdfExportEntry *e, int32_t x0,
                                     int32_t y0, int32_t r0, int32_t x1, int32_t y1, int32_t r1);
int PdfExportFunction_setType(PdfExportContext *pc, PdfExportEntry *e, int type);
// Copies components × count sample bytes; 8 unless the type is 0.
int PdfExportFunction_setSampleData(PdfExportContext *pc, PdfExportEntry *e, const uint8_t *samples,
                                    int components, int count);
int PdfExportExtGState_setStrokeAlpha(PdfExportContext *pc, PdfExportEntry *e, int alpha);
int PdfExportExtGState_setFillAlpha(PdfExportContext *pc, PdfExportEntry *e, int alpha);

/* ---- annotations ----------------------------------------------------------------- */

// Annotation subtypes used: 1 a note (Text), 14 a file attachment.
enum { PdfExport_Annot_Text = 1, PdfExport_Annot_FileAttachment = 14 };

int PdfExportAnnots_addAnnot(PdfExportContext *pc, PdfExportEntry *e, uint32_t annot);
int PdfExportAnnot_setType(PdfExportContext *pc, PdfExportEntry *e, int subtype);
int PdfExportAnnot_setRect(PdfExportContext *pc, PdfExportEntry *e, int32_t x0, int32_t y0,
                           int32_t x1, int32_t y1);
int PdfExportAnnot_setParent(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
// 8 unless the subtype is 14.
int PdfExportAnnot_setFilespec(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportAnnot_setContents(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *text,
                               int count);

int PdfExportFilespec_setFile(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *name,
                              int count, uint32_t embeddedFile);
int PdfExportEmbeddedFile_setUrl(PdfExportContext *pc, PdfExportEntry *e, const struct Url *url);
int PdfExportNames_setDictionaries(PdfExportContext *pc, PdfExportEntry *e, uint32_t nameTree);
// A node holds keyed entries (/Names) or unkeyed ones (/Kids), not both (8).
// Keys are kept sorted and unique.
int PdfExportNameTree_addEntry(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *key,
                               int keyCount, uint32_t number);

/* ---- fonts -------------------------------------------------------------------------- */

int PdfExportFont_setFont(PdfExportContext *pc, PdfExportEntry *e, const char *name,
                          const char *subtype, struct Font_Object *font, uint32_t style, int kind);
// A font in the standard face: records the width (thousandths of the em) of
// each of count one-byte codes as a run drew it; a code keeps the first
// width recorded for it, and a negative width records nothing. The font's
// /Widths then give these widths (0 for codes never recorded). 0, 1 (no
// memory), 16 or 8.
int PdfExportFont_addCodeWidths(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *codes,
                                const int32_t *widths, int count);
// The width recorded for a code of a font in the standard face, or -1.
int PdfExportFont_getCodeWidth(PdfExportContext *pc, PdfExportEntry *e, uint16_t code);
// A font in the standard face: the one-byte code that stands for text (a
// Unicode scalar value) the face's encoding does not hold, taken from the
// codes the face draws nothing for; the same text keeps its code. The
// font's ToUnicode map (made with the first) gives the codes their text.
// '?' when the spare codes are used up. 0, 1 (no memory), 16 or 8.
int PdfExportFont_spareCode(PdfExportContext *pc, PdfExportEntry *e, uint32_t text, uint16_t *code);
int PdfExportFont_setFontDescriptor(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportFont_setFontDescendant(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportFont_setFontCMap(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportFontFile2_setFont(PdfExportContext *pc, PdfExportEntry *e, struct Font_Object *font);
int PdfExportFontFile2_setRequiredGlyphs(PdfExportContext *pc, PdfExportEntry *e,
                                         const uint16_t *glyphs, int count);
int PdfExportFontDescriptor_setFont(PdfExportContext *pc, PdfExportEntry *e, const char *name,
                                    struct Font_Object *font, uint32_t style, uint32_t fontFile,
                                    int kind);
int PdfExportCMap_setFont(PdfExportContext *pc, PdfExportEntry *e, struct Font_Object *font);
// Records the text (count UTF-16 units, a surrogate pair standing for its
// glyph's first) that each of count glyph ids was laid out from; a glyph
// keeps the first text recorded for it. The CMap is then written from these
// glyphs. 0, 1 (no memory), 16 or 8.
int PdfExportCMap_addGlyphText(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *glyphs,
                               const uint16_t *chars, int count);

/* ---- content operations ------------------------------------------------------------- */

int PdfExportContents_addImage(PdfExportContext *pc, PdfExportEntry *e, int32_t x0, int32_t y0,
                               int32_t x1, int32_t y1, uint32_t xobject);
// The image's unit square through the matrix {a, b, c, d, e, f}, every term
// in layout units (the writer turns each into points).
int PdfExportContents_addImageMatrix(PdfExportContext *pc, PdfExportEntry *e, const int32_t matrix[6],
                                     uint32_t xobject);
int PdfExportContents_addTextStart(PdfExportContext *pc, PdfExportEntry *e, int32_t x, int32_t y,
                                   int32_t a, int32_t b, int32_t c, int32_t d, int32_t tx,
                                   int32_t ty);
// kind 0: one-byte codes drawn; 1: one-byte codes written invisibly (for
// their text only); 2: glyph ids (see addTextGids).
int PdfExportContents_addText(PdfExportContext *pc, PdfExportEntry *e, uint32_t font,
                              int32_t size, uint32_t flags, const uint16_t *text, int count,
                              int kind);
int PdfExportContents_addTextGids(PdfExportContext *pc, PdfExportEntry *e, uint32_t font,
                                  int32_t size, uint32_t flags, const uint16_t *glyphs, int count,
                                  int kind);
// The space (16.16 text-space units) added after each glyph shown from
// here on, until set again ("Tc"); it outlasts the text object.
int PdfExportContents_addCharSpacing(PdfExportContext *pc, PdfExportEntry *e, int32_t spacing);
// A marked span whose text (count UTF-16 units, copied) readers take for
// what is drawn inside it ("/Span <</ActualText ...>> BDC"), and its end
// ("EMC").
int PdfExportContents_addSpanStart(PdfExportContext *pc, PdfExportEntry *e, const uint16_t *text, int count);
int PdfExportContents_addSpanEnd(PdfExportContext *pc, PdfExportEntry *e);
int PdfExportContents_addTextEnd(PdfExportContext *pc, PdfExportEntry *e);
int PdfExportContents_addFilledPath(PdfExportContext *pc, PdfExportEntry *e,
                                    const struct Wasp_Path *path, int rule);
int PdfExportContents_addClippedPath(PdfExportContext *pc, PdfExportEntry *e,
                                     const struct Wasp_Path *path, int rule);
int PdfExportContents_addStrokedPath(PdfExportContext *pc, PdfExportEntry *e,
                                     const struct Wasp_Path *path, const Wasp_Stroke *stroke);
int PdfExportContents_addStrokedPathCaps(PdfExportContext *pc, PdfExportEntry *e,
                                         const struct Wasp_Path *path, const Wasp_Stroke *stroke);
int PdfExportContents_addFillColour(PdfExportContext *pc, PdfExportEntry *e, PdfExport_Colour c);
int PdfExportContents_addStrokeColour(PdfExportContext *pc, PdfExportEntry *e, PdfExport_Colour c);
int PdfExportContents_addFillPattern(PdfExportContext *pc, PdfExportEntry *e, uint32_t pattern);
int PdfExportContents_addStrokePattern(PdfExportContext *pc, PdfExportEntry *e, uint32_t pattern);
int PdfExportContents_addGraphicsState(PdfExportContext *pc, PdfExportEntry *e, uint32_t number);
int PdfExportContents_saveGraphicsState(PdfExportContext *pc, PdfExportEntry *e);
int PdfExportContents_restoreGraphicsState(PdfExportContext *pc, PdfExportEntry *e);
