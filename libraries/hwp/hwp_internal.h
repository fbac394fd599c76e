// The HWP reader's records and steps, shared by its files and tests.
//
// Three layers read the record streams (hwp_stream.cpp): a byte stream over
// one compound-file stream that inflates on the fly, a record reader that
// returns one whole record at a time, and the section collector that gathers
// the records of one top-level paragraph into a Hangul_Content. The DocInfo
// reader (hwp_docinfo.cpp) fills the tables of Hangul_DocInfo; the driver
// (hwp_agent.cpp) walks the sections and hands each paragraph to the
// paragraph parser (hwp_text.cpp), which reaches tables and text boxes
// (hwp_table.cpp), drawings and pictures (hwp_image.cpp) and the section's
// page and column definitions (hwp_table.cpp). hwp_edr.cpp holds the small
// layer over the document and style models that all of them use.
//
// Every record comes from the file: sizes and offsets are checked against
// the record they are read from, and a short record gives
// Hangul_Err_Malformed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/hwp/hwp.h"

struct Ole_docFile;
struct Ole_stream;
struct ZLib_InflateState;
struct Edr_StyleSheet;
struct Edr_StyleRule;
struct Edr_Style_Property;
struct Ustrdict;
struct Url;
struct Hangul_ParseContext;

enum {
  Hangul_MaxNesting = 16,                          // tables and text boxes inside each other
  Hangul_MaxCompressedRecord = 16 * 1024 * 1024,   // bytes of one record in an inflated stream
  Hangul_MaxBinData = 32 * 1024 * 1024,            // inflated bytes of one picture
  Hangul_MaxLinkedMetafile = 16 * 1024 * 1024
};

/* ---- record streams ---------------------------------------------------------------------- */

typedef struct Hangul_Hwpstream {
  struct Ole_stream *stream;
  uint32_t size;
  struct ZLib_InflateState *inflate; // null when stored plainly
  int ended;
  uint32_t readOffset;
  unsigned char input[8192];
  unsigned char *cursor;
  size_t bookkeeping;
  size_t available;
  int compressed;
} Hangul_Hwpstream;

typedef struct Hangul_Blockread {
  size_t length;   // header and data of the current record
  size_t dataSize;
  unsigned char *buffer;
  size_t capacity;
  Hangul_Hwpstream *stream;
  int compressed;
} Hangul_Blockread;

typedef struct Hangul_Veneer {
  uint32_t flags; // bit 0: the record last read is held back for the next paragraph
  unsigned char *buffer;
  size_t capacity;
  size_t collected;
  struct Ole_docFile *ole;
  Hangul_Blockread *reader;
  void *spare;
  int compressed;
} Hangul_Veneer;

// One paragraph's records. Offsets count from records; the paragraph header
// is at 0, so 0 in the other offsets means absent.
typedef struct Hangul_Content {
  const unsigned char *records;
  size_t length;
  ptrdiff_t header; // -1 when there is none
  size_t text;
  size_t charShape;
  size_t rangeTag;
  size_t pageDef;
  size_t *controls;
  size_t controlCount;
} Hangul_Content;

// One record read from memory.
typedef struct Hangul_Record {
  uint16_t tag;               // tag word: tag id in the low byte, level byte in the high byte
  const unsigned char *data;
  uint32_t size;
  const unsigned char *next;  // the record after it
} Hangul_Record;

static inline uint16_t Hangul_get16(const unsigned char *p) { return (uint16_t)(p[0] | p[1] << 8); }
static inline uint32_t Hangul_get32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
// Records a dropped out-of-memory result; other dropped codes are ignored.
void Hangul_dropOom(int err);

#define HANGUL_TAG(word) ((word) & 0xFF)
#define HANGUL_LEVEL(word) (((word) >> 8) & 0xFF)

int Hangul_Hwpstream_open(const uint16_t *name, struct Ole_docFile *ole, uint32_t parent, Hangul_Hwpstream **stream,
                          int compressed);
int Hangul_Hwpstream_read(void *destination, size_t wanted, size_t *got, Hangul_Hwpstream *stream);
int Hangul_Hwpstream_rewind(Hangul_Hwpstream *stream);
void Hangul_Hwpstream_close(Hangul_Hwpstream **stream);

int Hangul_Blockread_getFirstBlock(int *got, Hangul_Blockread **reader, const uint16_t *name, struct Ole_docFile *ole,
                                   uint32_t parent, int compressed);
int Hangul_Blockread_getNextBlock(int *got, Hangul_Blockread *reader);
void Hangul_Blockread_closeHandle(Hangul_Blockread **reader);

// The header of the record at record; the caller vouches that it lies in
// memory (Hangul_Record_read is the bounded form the reader uses).
int Hangul_Veneer_getBlockInfo(const unsigned char **data, uint32_t *size, uint16_t *tag,
                               const unsigned char *record);
// The record at p before end: 0, Hangul_Err_Malformed for a zero size or one
// that runs past end.
int Hangul_Record_read(const unsigned char *p, const unsigned char *end, Hangul_Record *out);
int Hangul_Veneer_findBlockId(const unsigned char **found, uint16_t tag, const unsigned char *start, size_t length);
int Hangul_Veneer_init(Hangul_Veneer **collector, struct Ole_docFile *ole, int compressed);
int Hangul_Veneer_startReadBlock(int *got, Hangul_Veneer *collector, const uint16_t *name, uint32_t parent);
int Hangul_Veneer_SectionStream_getFirstContent(Hangul_Veneer **collector, Hangul_Content *content,
                                                struct Ole_docFile *ole, const uint16_t *name, uint32_t parent,
                                                int compressed);
int Hangul_Veneer_SectionStream_getNextContent(Hangul_Veneer *collector, Hangul_Content *content,
                                               const uint16_t *name, uint32_t parent);
void Hangul_Veneer_resetSection0Content(Hangul_Content *content);
void Hangul_Veneer_close(Hangul_Veneer **collector);
// Appends an offset to content's control headers: 0 or 1.
int Hangul_Content_addControl(Hangul_Content *content, size_t offset);

/* ---- document-model builders ------------------------------------------------------------- */

typedef struct Hangul_Group {
  struct Hangul_Group *parent;
  Edr_Obj group;
} Hangul_Group;

typedef struct Hangul_Document {
  Edr *doc;
  Hangul_Group *root;
  struct Edr_StyleSheet *sheet;
  struct Ustrdict *dictionary;
  int32_t types[8]; // group type codes 1-8
} Hangul_Document;

enum {
  Hangul_Type_Document = 1,
  Hangul_Type_Image = 2,
  Hangul_Type_Paragraph = 3,
  Hangul_Type_Section = 4,
  Hangul_Type_Table = 5,
  Hangul_Type_TableCell = 6,
  Hangul_Type_TableRow = 7,
  Hangul_Type_TextGroup = 8
};

enum { Hangul_BaseStyleId = 10 };

typedef struct Hangul_Border {
  uint8_t type;
  uint8_t thickness;
  uint32_t colour;
} Hangul_Border;

typedef struct Hangul_BorderFill {
  Hangul_Border borders[4]; // left, right, top, bottom
  int fill;
  uint32_t background;
} Hangul_BorderFill;

int Hangul_Edr_Document_create(struct Kelda_Context *ctx, void *ignored, Edr *doc, Edr_Obj root,
                               Hangul_Document **record);
void Hangul_Edr_Document_destroy(Hangul_Document **record);
int Hangul_Edr_createGroup(Edr *doc, Edr_Obj parent, Edr_Obj *group, int32_t type, int32_t styleId);
int Hangul_Edr_Group_create(Edr *doc, Hangul_Group *parent, Hangul_Group **record, int32_t type, int32_t styleId);
void Hangul_Edr_Group_destroy(Edr *doc, Hangul_Group **record);

int32_t Hangul_Edr_getLastBaseSelectorId(struct Edr_StyleSheet *sheet);
int Hangul_Edr_addStyleRule(struct Edr_StyleRule **rule, int32_t *id, struct Edr_StyleSheet *sheet);
int Hangul_Edr_createStyleRule(struct Edr_StyleRule **rule, int32_t *id, struct Edr_StyleSheet *sheet);

int Hangul_Edr_addPropertyType(struct Edr_StyleRule *rule, struct Edr_Style_Property *p, int32_t type,
                               uint16_t keyword);
int Hangul_Edr_addPropertyNumber(struct Edr_StyleRule *rule, struct Edr_Style_Property *p, int32_t type,
                                 int32_t number);
int Hangul_Edr_addPropertyColor(struct Edr_StyleRule *rule, struct Edr_Style_Property *p, int32_t type,
                                uint32_t colour);
int Hangul_Edr_addPropertyActualLength(struct Edr_StyleRule *rule, struct Edr_Style_Property *p, int32_t type,
                                       int32_t length);
int Hangul_Edr_addPropertyLength(struct Edr_StyleRule *rule, struct Edr_Style_Property *p, int32_t type,
                                 uint32_t hwp);
int Hangul_Edr_addPropertyMargin(struct Edr_StyleRule *rule, struct Edr_Style_Property *p, int32_t type,
                                 int32_t hwp);
int Hangul_Edr_addSizeStyle(struct Edr_StyleRule *rule, uint32_t width, uint32_t height);
int Hangul_Edr_addPostioningStyle(struct Edr_StyleRule *rule, uint32_t top, uint32_t left);
int Hangul_Edr_addSpacingStyle(struct Edr_StyleRule *rule, uint32_t spacing);
int Hangul_Edr_setBorder(struct Edr_StyleRule *rule, int32_t styleType, int32_t widthType, int32_t colourType,
                         const Hangul_Border *border);
int Hangul_Edr_addBorderStyle(struct Edr_StyleRule *rule, const Hangul_BorderFill *entry,
                              const Hangul_BorderFill *lastFallback, const Hangul_BorderFill *firstFallback);
struct Hangul_ObjectInfo;
int Hangul_Edr_getBorderInfo(const struct Hangul_ObjectInfo *object, Hangul_BorderFill *entry);

// HWP units (1/7200 inch) to 16.16 inches; unsigned 32-bit as the format
// stores them.
int32_t Hangul_lengthFromHwp(uint32_t v);
// Signed margins: (v / 100) * 65536 / 72, both truncating, in 64 bits.
int32_t Hangul_marginFromHwp(int64_t v);
// The truncating position form: floor-toward-zero (v / 100) * 65536 / 72.
int32_t Hangul_positionFromHwp(int64_t v);
// 0x00BBGGRR to the model's bytes with alpha = top byte XOR 0xFF.
void Hangul_colourBytes(uint32_t colour, uint8_t rgba[4]);

/* ---- DocInfo tables ----------------------------------------------------------------------- */

typedef struct Hangul_BinData {
  uint16_t type; // 0 link, 1 embedding, 2 storage
  uint16_t id;
  uint16_t *extension;
  uint16_t *absolutePath;
  uint16_t *relativePath;
} Hangul_BinData;

typedef struct Hangul_CharShape {
  const uint16_t *faceName;
  int32_t styleId;
  uint16_t faceIds[7];
  uint8_t ratios[7];
  int8_t spacings[7];
  uint8_t relativeSizes[7];
  int8_t positions[7];
  uint32_t baseSize;
  uint32_t property;
  int8_t shadowX, shadowY;
  uint32_t textColour;
  uint32_t underlineColour;
  uint32_t shadeColour;
  uint32_t shadowColour;
} Hangul_CharShape;

typedef struct Hangul_ParaShape {
  uint32_t property1;
  int32_t leftMargin;
  int32_t rightMargin;
  int32_t indent;
  uint32_t spaceBefore;
  uint32_t spaceAfter;
  uint32_t lineSpacing;
  uint16_t borderFillId;
  uint16_t numberingId;
  int32_t styleId;
} Hangul_ParaShape;

typedef struct Hangul_NumberingLevel {
  uint16_t format;
  uint16_t *tokens;
  uint16_t tokenCount;
} Hangul_NumberingLevel;

typedef struct Hangul_Numbering {
  Hangul_NumberingLevel levels[7];
  uint16_t lastId;
  uint16_t lastLevel;
  uint16_t counters[7];
} Hangul_Numbering;

typedef int (*Hangul_ParserEntry)(struct Hangul_ParseContext *context);

typedef struct Hangul_DocInfo {
  uint32_t idMappingCount;
  uint32_t *idMappings;
  uint32_t binDataCount;
  Hangul_BinData *binData;
  uint32_t facesSkipped;
  uint32_t faceCount;
  uint16_t **faces;
  uint32_t borderFillCount;
  Hangul_BorderFill *borderFills;
  uint32_t charShapeCount;
  Hangul_CharShape *charShapes;
  Hangul_Numbering *numberings;
  uint32_t numberingCount;
  uint16_t *bullets;
  uint16_t bulletCount;
  int headingType;
  Hangul_ParaShape *paraShapes;
  uint32_t paraShapeCount;
  uint32_t paperWidth, paperHeight, leftMargin, rightMargin, topMargin, bottomMargin, headerMargin,
      footerMargin, gutterMargin;
  uint32_t pageProperty;
  Edr *doc;
  struct Edr_StyleSheet *sheet;
  struct Ole_docFile *ole;
  Edr_Obj section;
  int compressed;
  int formatLevel;
  Hangul_ParserEntry parseParagraph;
  Hangul_ParserEntry parseText;
  // Reader state beyond the tables: how deep tables and text boxes nest,
  // the folder of the document for linked pictures (a file URL, or null).
  int nesting;
  struct Url *folder;
} Hangul_DocInfo;

typedef struct Hangul_ParseContext {
  Edr_Obj group;
  uint8_t level;
  Hangul_DocInfo *info;
  Hangul_Content *content;
} Hangul_ParseContext;

int Hangul_Veneer_DocInfo_parse(struct Ole_docFile *ole, Hangul_DocInfo *info);
int Hangul_Veneer_DocInfo_initialise(void);
void Hangul_Veneer_DocInfo_finalise(Hangul_DocInfo *info);
typedef struct Hangul_FontNames {
  uint16_t **names;
  uint32_t count;
} Hangul_FontNames;
int Hangul_Veneer_DocInfo_closeFontNames(Hangul_FontNames *names);
int copyExtension(uint16_t **string, const unsigned char *source, uint32_t count);
int Hangul_Font_Std_createFontStyleRule(struct Kelda_Context *ctx, uint32_t count, Hangul_CharShape *shapes,
                                        struct Edr_StyleSheet *sheet);
void Hangul_Font_Std_releaseFontProperties(Hangul_DocInfo *info);

int Hangul_TabStop_registerRule(const unsigned char *data, uint32_t size, Hangul_Numbering *entry);
int Hangul_TabStop_getSymbol(const unsigned char *data, uint32_t size, uint16_t *bullet);
uint16_t *Hangul_TabStop_getString(const Hangul_Numbering *entry, const uint16_t *counters, int level, int *length);

/* ---- agent and driver --------------------------------------------------------------------- */

struct Hangul_Dispatcher;
typedef int (*Hangul_Handler)(struct Hangul_Dispatcher *record);

typedef struct Hangul_HandlerTable {
  int count;
  Hangul_Handler *slots;
} Hangul_HandlerTable;

typedef struct Hangul_Dispatcher {
  struct Kelda_Context *ctx;
  struct Ole_docFile *ole;
  int formatLevel;
  Hangul_Document *document;
  Hangul_DocInfo *info;
  Hangul_HandlerTable *table;
  int compressed;
  struct Url *folder; // the document's folder, for linked pictures
} Hangul_Dispatcher;

int Hangul_Dispatcher_initialize(Hangul_Dispatcher *record);
void Hangul_Dispatcher_setHandler(Hangul_Dispatcher *record, int slot, Hangul_Handler handler);
int Hangul_Dispatcher_call(Hangul_Dispatcher *record, int slot, void *argument);
int Hangul_Dispatcher_isHandlerRegistered(Hangul_Dispatcher *record, int slot);
void Hangul_Dispatcher_destroy(Hangul_Dispatcher *record);
int Hangul_Api_createDocInfo(Hangul_Dispatcher *record);
int Hangul_Api_releaseDocInfo(Hangul_Dispatcher *record);
int Hangul_Api_Font_getFontProperties(Hangul_Dispatcher *record);
int Hangul_Api_Font_createFontStyleRule(Hangul_Dispatcher *record);
int Hangul_Api_Font_releaseFontProperties(Hangul_Dispatcher *record);
int Hangul_Api_parseContent(Hangul_Dispatcher *record);
int Hangul_Parser_Std_parseContent(Hangul_Dispatcher *record);
int Hangul_Api_parseParagraph(Hangul_ParseContext *context);
int Hangul_Api_parseText(Hangul_ParseContext *context);
// The version table: the format level of a stored version word, 0 when no
// row matches.
int Hangul_formatLevel(uint32_t version);

/* ---- paragraphs and text runs -------------------------------------------------------------- */

typedef struct Hangul_Span {
  uint32_t start;
  uint32_t length;
  uint32_t control;
  uint32_t charShape;
  int highlighted;
  uint8_t highlight[4];
  struct Hangul_Span *previous;
  struct Hangul_Span *next;
} Hangul_Span;

typedef int (*Hangul_ChopFn)(Hangul_Span *spans, uint8_t level, uint16_t *text, uint32_t count,
                             Hangul_Content *content, int formatLevel);
typedef int (*Hangul_ConvertFn)(Hangul_ParseContext *context, Hangul_Span *spans, uint16_t *text, uint32_t count);

int Hangul_Paragraph_Std_parse(Edr_Obj parent, Hangul_Content *content, uint8_t level, Hangul_DocInfo *info);
int Hangul_Text_Std_parse(Edr_Obj group, Hangul_Content *content, uint8_t level, Hangul_DocInfo *info,
                          Hangul_ChopFn chop, Hangul_ConvertFn convert);
int Hangul_Text_Std_chopText(Hangul_Span *spans, uint8_t level, uint16_t *text, uint32_t count,
                             Hangul_Content *content, int formatLevel);
int Hangul_Text_Std_chopControlBlock(Hangul_Span *spans, void *ignored, const uint16_t *text, uint32_t count);
int Hangul_Text_Std_chopStyle(Hangul_Span *spans, Hangul_Content *content, uint8_t level);
int Hangul_Text_Std_chopHighlight(Hangul_Span *spans, Hangul_Content *content, uint8_t level);
int Hangul_Chopper_controlBlock(Hangul_Span *spans, const uint16_t *first, const uint16_t *end);
int Hangul_Chopper_fontStyle(Hangul_Span *spans, const unsigned char *first, const unsigned char *end);
int Hangul_Chopper_highlightStyle(Hangul_Span *spans, const unsigned char *first, const unsigned char *end);
int Hangul_Text_Std_convertSpanToEdr(Hangul_ParseContext *context, Hangul_Span *spans, uint16_t *text,
                                     uint32_t count);
int Hangul_Text_Std_addText(Hangul_ParseContext *context, Hangul_Span *span, uint16_t *text);
int Hangul_Text_Std_checkBufferType(const uint16_t *first, const uint16_t *end);
int Hangul_Util_isControlBlock(uint16_t unit);
int Hangul_Util_isControlBlockHasProperty(uint16_t unit);
int Hangul_Util_isSingleControlChar(uint16_t unit);
void Hangul_Util_setMatchingText(uint16_t *text, uint32_t count);

int Hangul_Span_initialise(Hangul_Span **list);
void Hangul_Span_finalise(Hangul_Span **list);
int Hangul_Span_pushBackSimple(Hangul_Span *list, uint32_t start, uint32_t length, uint32_t control);
int Hangul_Span_pushBack(Hangul_Span *any, Hangul_Span *span);
int Hangul_Span_insert(Hangul_Span *before, Hangul_Span *span);
Hangul_Span *Hangul_Span_getHead(Hangul_Span *span);

/* ---- tables and text boxes ----------------------------------------------------------------- */

typedef struct Hangul_TableInfo {
  uint32_t objectProperty;
  uint32_t verticalOffset;
  uint32_t horizontalOffset;
  uint32_t tableProperty;
  uint16_t rows;
  uint16_t columns;
  uint16_t cellSpacing;
  uint32_t width;
  uint32_t height;
  uint16_t borderFillId;
  uint16_t zoneCount;
  uint16_t *zones; // five values per zone
  uint16_t zoneBorderFillId;
  uint16_t margins[4]; // inner margins: left, right, top, bottom
} Hangul_TableInfo;

typedef struct Hangul_CellInfo {
  uint32_t property;
  uint16_t column;
  uint16_t row;
  uint16_t columnSpan;
  uint16_t rowSpan;
  uint32_t width;
  uint32_t height;
  uint16_t borderFillId;
  uint16_t paddings[4]; // left, right, top, bottom
} Hangul_CellInfo;

typedef struct Hangul_ObjectInfo {
  uint32_t property;
  int32_t verticalOffset;
  int32_t horizontalOffset;
  uint32_t width;
  uint32_t height;
  int32_t widthLength;
  int32_t heightLength;
  uint32_t listHeaderProperty;
  uint16_t binDataId;
  uint16_t outerMargins[4];
  uint16_t innerMargins[4];
  uint8_t fillType;
  uint8_t lineTransparency;
  uint8_t fillTransparency;
  uint8_t arcKind;
  uint8_t lineStyle;
  uint16_t lineThickness;
  uint32_t componentId;
  uint32_t lineColour;
  uint32_t lineProperty; // bits 8-31 of the line property, in bits 0-23
  uint32_t fillColour;
  int32_t arrowLength;
  int32_t arc[6];
} Hangul_ObjectInfo;

int Hangul_Table_parse(Edr_Obj group, const unsigned char *header, const unsigned char *end, uint8_t level,
                       Hangul_DocInfo *info);
int Hangul_Textbox_parse(Edr_Obj group, Hangul_DocInfo *info, Hangul_ObjectInfo *object,
                         const unsigned char **cursor, const unsigned char *end, uint32_t listHeaderSize,
                         uint8_t listHeaderLevel);
int Hangul_Edr_Table_createTableStyleRule(const Hangul_TableInfo *table, int32_t *styleId, Hangul_DocInfo *info);
int Hangul_Edr_Table_createRowStyleRule(struct Edr_StyleSheet *sheet, int32_t *styleId);
int Hangul_Edr_Table_createCellStyleRule(const Hangul_TableInfo *table, const Hangul_CellInfo *cell,
                                         int32_t *styleId, Hangul_DocInfo *info);
int Hangul_Edr_createTextboxTableStyleRule(const Hangul_ObjectInfo *object, int32_t *styleId, Hangul_DocInfo *info);
int Hangul_Edr_createTextboxRowStyleRule(struct Edr_StyleSheet *sheet, int32_t *styleId);
int Hangul_Edr_createTextboxCellStyleRule(const Hangul_ObjectInfo *object, int32_t *styleId, Hangul_DocInfo *info);

/* ---- page setup and columns ------------------------------------------------------------------ */

int Hangul_Page_parse(const unsigned char *header, const unsigned char *end, Hangul_DocInfo *info);
int Hangul_MulCol_parse(const unsigned char *header, const unsigned char *end, Hangul_DocInfo *info);

/* ---- drawing objects and pictures ------------------------------------------------------------ */

int Hangul_Image_parse(Edr_Obj group, const unsigned char *header, const unsigned char *end, uint8_t level,
                       Hangul_DocInfo *info);
int addImage(Edr_Obj group, Hangul_DocInfo *info, Hangul_ObjectInfo *object);
int Hangul_Shape_add(Edr_Obj group, Hangul_DocInfo *info, Hangul_ObjectInfo *object, const unsigned char *data,
                     uint32_t size);
int addColorStyle(struct Edr_StyleRule *rule, int32_t type, uint32_t colour, uint8_t transparency);
int Hangul_Edr_Object_createStyleRule(Hangul_DocInfo *info, int32_t *styleId, const Hangul_ObjectInfo *object);
int Hangul_Edr_Image_createStyleRule(Hangul_DocInfo *info, Edr_Obj inner, int32_t *styleId,
                                     const Hangul_ObjectInfo *object);
int Hangul_Edr_Image_addImageData(Edr_Obj inner, Hangul_DocInfo *info, const Hangul_ObjectInfo *object);
int getHangulImageInfo(const Hangul_BinData *entry, struct Ole_docFile *ole, unsigned char **data, size_t *size,
                       int compressed);
int inflateObject(struct ZLib_InflateState **state, uint32_t compressedSize, size_t *size, unsigned char **buffer,
                  struct Ole_stream *stream, int countOnly);
int addPlaceholderImage(Edr *doc, Edr_Obj group);
