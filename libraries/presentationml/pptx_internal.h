// The records and shared helpers of the direct presentation reader: the
// node records the element handlers fill (each begins with its kind, see
// drml_parser.h), the translation-wide state every parse can reach, and
// the DrawingML common handlers. Internal to libraries/presentationml.
#pragma once

#include <stdint.h>

#include "libraries/presentationml/drml_parser.h"
#include "libraries/styles/edr_style.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/styles/edr_style_values.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct Edr_StyleSheet;
struct Kelda_Context;
struct Drml_TableContext;
struct Drml_TableStyles_State;

/* ---- translation-wide state ---- */

// One picture part per document: its blip number once read.
typedef struct Pptx_Picture {
  uint16_t *partName; // owned
  uint32_t blip;      // 1-based blip number, 0 when the part gave nothing
} Pptx_Picture;

// A master's text styles as read, not bound to the document: its layouts
// start from copies.
typedef struct Pptx_MasterSheet {
  int32_t masterName;
  struct Edr_StyleSheet *sheet;
} Pptx_MasterSheet;

// A master whose theme is not the presentation's: its palette and theme
// (no selectors), given to the drawings of the master's layouts and slides.
typedef struct Pptx_MasterTheme {
  int32_t masterName;
  struct Edr_StyleRule *rule;
} Pptx_MasterTheme;

typedef struct Pptx_Shared {
  struct Kelda_Context *ctx;
  struct Edr *doc;
  Ooxml_Context *ooxml;
  Pptx_Picture *pictures;
  uint32_t pictureCount, pictureCapacity;
  int32_t undefinedType;  // dictionary id of "undefined"
  int32_t backgroundName; // dictionary id of "Background"
  Pptx_MasterSheet *masterSheets;
  uint32_t masterSheetCount;
  struct Drml_TableStyles_State *tableStyles; // the package's table styles, or null
  struct Edr_StyleSheet *shapeSheet; // the list styles of shapes, handed to the document at the end
  uint16_t *themePart; // the presentation's theme part, owned
  Pptx_MasterTheme *masterThemes;
  uint32_t masterThemeCount;
  struct Edr_StyleSheet *themeSheet; // the masters' own themes, handed to the document at the end
} Pptx_Shared;

// The first member of every record given to Drml_Parser_parse.
typedef struct Drml_Global {
  int32_t kind; // Drml_Global_*
  Pptx_Shared *shared;
} Drml_Global;

enum { Drml_Global_Presentation = 1, Drml_Global_Section, Drml_Global_Theme, Drml_Global_TableStyles };

Pptx_Shared *Drml_shared(Drml_Parser_Node *node);
void Pptx_Shared_finalise(Pptx_Shared *shared);

/* ---- node records ---- */

// A shape, group, graphic frame, picture, connector, background or the
// shape tree itself.
typedef struct Drml_ShapeContext {
  int32_t kind; // Drml_Record_Shape
  struct Edr *doc;
  struct Kelda_Context *ctx;
  struct Edr_Object *group;     // claimed; released at the shape's end
  struct Edr_StyleRule *attrRule;   // anchors
  struct Edr_StyleRule *inlineRule; // everything else
  uint16_t *phIdx, *phType;     // placeholder index and type, owned
  int32_t level;                // paragraphs keep their list level here
  int topLevel;                 // the element lies directly in p:spTree
  int background;               // p:bg
  int picture;                  // p:pic
  int tree;                     // p:cSld: the drawing group itself
  int patriarch;                // p:spTree: its transform places nothing
  struct Edr_StyleRule *levelRules[10]; // text-level rules of the list styles
  int oleFallback;
  struct Drml_TableContext *table; // while an a:tbl is open in this node
  // Runs: the characters of the current a:t, and what a field shows.
  Ustrbuffer text;
  uint16_t *language;  // a date field's language, owned
  int32_t dateFormat;  // 1 + the date layout of a date field; 0 or -1 otherwise
  int slideNumber;     // a slide-number field whose text is still to come
} Drml_ShapeContext;

// A table cell: a shape with the rules of its own borders, in the order
// top, left, right, bottom, top-left to bottom-right, bottom-left to
// top-right.
typedef struct Drml_CellContext {
  Drml_ShapeContext shape;
  struct Edr_StyleRule *borders[6];
} Drml_CellContext;

// spPr, grpSpPr, bgPr, style, tblPr: the owner's rules (borrowed).
typedef struct Drml_SpPrContext {
  int32_t kind; // Drml_Record_SpPr
  struct Edr *doc;
  struct Kelda_Context *ctx;
  struct Edr_StyleRule *attrRule;
  struct Edr_StyleRule *inlineRule;
  Drml_ShapeContext *shape; // the owner, or null (table styles)
} Drml_SpPrContext;

// Who reads the colour a colour context collects.
enum {
  Drml_ColourOwner_Fill = 0, // solid or pattern fill of a shape or style list
  Drml_ColourOwner_Line,     // solid fill of a line
  Drml_ColourOwner_Ref,      // fillRef, lnRef, bgRef
  Drml_ColourOwner_Stop,     // a gradient stop
  Drml_ColourOwner_Scheme,   // an entry of a colour scheme
  Drml_ColourOwner_BgClr,    // a pattern's background colour: goes to its fill
  Drml_ColourOwner_Text      // run colours (text bodies)
};

typedef struct Drml_ColorContext {
  int32_t kind; // Drml_Record_Colour
  int32_t owner;
  Edr_Style_Property colour; // the colour read so far, owned
  int32_t propertyType;      // what the colour is meant for
  int given;                 // a colour element set it
  struct Edr_StyleRule *target; // where the owner's end puts it
  int32_t refProperty;       // Drawing_fillRef or Drawing_lnRef for references
} Drml_ColorContext;

typedef struct Drml_GradientStop {
  struct Drml_GradientStop *next;
  int32_t position; // 16.16
  Edr_Style_Property colour;
} Drml_GradientStop;

typedef struct Drml_GradientContext {
  int32_t kind; // Drml_Record_Gradient
  struct Edr_StyleRule *target;
  int runProperties;
  int rotateWithShape;
  int32_t flip;
  int32_t gradientKind; // 0 linear, 1 rectangle or shape path, 2 circle path
  int32_t params[5];
  int linearSet;
  int32_t rect[4]; // left, right, top, bottom (1/100000)
  Drml_GradientStop *stops; // most recent first
  int32_t stopCount;
} Drml_GradientContext;

typedef struct Drml_PathContext {
  int32_t kind; // Drml_Record_Path
  struct Edr_StyleRule *target;
  int32_t *vertices; // x, y pairs
  uint32_t vertexCount, vertexCapacity;
  uint16_t *segments;
  uint32_t segmentCount, segmentCapacity;
  int noFill, noStroke;
  int64_t curX, curY; // the current point, for quadratic curves and arcs
  int64_t startX, startY;
} Drml_PathContext;

typedef struct Drml_LineContext {
  int32_t kind; // Drml_Record_Line
  struct Edr *doc;
  struct Kelda_Context *ctx;
  struct Edr_StyleRule *rule; // borrowed
} Drml_LineContext;

typedef struct Drml_PictureFillContext {
  int32_t kind; // Drml_Record_PictureFill
  struct Edr_StyleRule *target;
  int picture; // the shape's own picture (p:pic), not a fill
} Drml_PictureFillContext;

// Entries of the theme's fill style lists and the rule being read.
typedef struct Drml_StyleListContext {
  int32_t kind; // Drml_Record_StyleList
  struct Edr_StyleRule *rule; // owned until appended
  int background;
} Drml_StyleListContext;

typedef struct Drml_FontSchemeContext {
  int32_t kind; // Drml_Record_FontScheme
  struct Edr_StyleRule *rule; // owned until appended
} Drml_FontSchemeContext;

// Paragraph and run properties: the rule being filled.
typedef struct Drml_PropertyContext {
  int32_t kind; // Drml_Record_Property
  struct Edr_StyleRule *rule;
} Drml_PropertyContext;

typedef struct Drml_IdContext {
  int32_t kind; // Drml_Record_Id
  int32_t value;
} Drml_IdContext;

/* ---- rule lists ---- */

typedef struct Drml_RuleList {
  struct Edr_StyleRule **rules;
  int32_t count, capacity;
} Drml_RuleList;

// Takes the rule on success; 1 when out of memory (the caller keeps it).
int Drml_RuleList_appendRule(Drml_RuleList *list, struct Edr_StyleRule *rule);
void Drml_RuleList_finalise(Drml_RuleList *list);
// fn(rule, data, &stop) for each rule in order: the first non-zero result,
// or 0 when every call returned 0 or one set stop.
int Drml_RuleList_forEach(const Drml_RuleList *list, int (*fn)(struct Edr_StyleRule *rule, void *data, int *stop),
                          void *data);
// Destroys every rule (null allowed); the list is empty afterwards.
void Drml_RuleList_destroy(Drml_RuleList *list);

/* ---- themes ---- */

typedef struct Drml_Theme_State {
  Drml_Global header;
  struct Edr *doc;
  struct Kelda_Context *ctx;
  Edr_Style_Palette *palette; // 25 colours
  Drml_RuleList majorFonts, minorFonts;
  int extraSchemeMatches;
  Drml_RuleList fillStyles, lineStyles, bgFillStyles;
} Drml_Theme_State;

enum { Drml_PaletteSize = 25 };

void Drml_Theme_Parser_initialise(Drml_Theme_State *state, struct Edr *doc);
void Drml_Theme_Parser_finalise(Drml_Theme_State *state);
// Adds the theme to rule as KeldaDrawingTheme. 16 without rule or state.
int Drml_Theme_apply(struct Edr_StyleRule *rule, Drml_Theme_State *state);

/* ---- common handlers ---- */

// One boolean reading for every attribute: "true" and "1" true, "false"
// and "0" false; other text as a decimal number.
int Drml_parseBool(const char *value);
// The value of attribute name (exact), or null.
const char *Drml_attr(const char **attributes, const char *name);
// a * 65536 / b rounded to nearest in 64 bits, saturated.
int32_t Drml_fix(int64_t a, int64_t b);
// A 64-bit decimal attribute (0 for no number), saturated to 32 bits.
int32_t Drml_attrInt(const char *value);

int Drml_addNumber(struct Edr_StyleRule *rule, int32_t type, int32_t value);
int Drml_addNumberUnique(struct Edr_StyleRule *rule, int32_t type, int32_t value);
int Drml_addKeyword(struct Edr_StyleRule *rule, int32_t type, uint16_t value);
int Drml_addPosition(struct Edr_StyleRule *rule, int32_t type, int32_t x, int32_t y);
// Adds a copy of rule as the rule-valued property type.
int Drml_addRuleCopy(struct Edr_StyleRule *to, int32_t type, const struct Edr_StyleRule *rule);
// Adds a copy; the caller keeps p.
int Drml_addProperty(struct Edr_StyleRule *rule, const Edr_Style_Property *p, int unique);

int Drml_Common_xyToEdr(struct Edr_StyleRule *rule, int32_t propertyType, const char **attributes);
int Drml_Common_cxcyToEdr(struct Edr_StyleRule *rule, int32_t propertyType, const char **attributes);
void Drml_Common_offStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Common_extStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Common_xfrmStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Common_noFillStart(Drml_Parser_Node *node);
void Drml_Common_noFillEnd(Drml_Parser_Node *node, struct Edr_StyleRule *rule);
void Drml_Common_solidFillEnd(Drml_Parser_Node *node);
void Drml_Common_gradFillStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Common_gradFillEnd(Drml_Parser_Node *node);
void Drml_Common_blipFillStart(Drml_Parser_Node *node, const char **attributes);
int Drml_Common_updateFlagsProp(struct Edr_StyleRule *rule, int32_t propertyType, uint32_t bit, int on);
void Drml_Common_RefStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Common_RefEnd(Drml_Parser_Node *node);
void Drml_Common_clrSchemeStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Common_lnAtts(Drml_Parser_Node *node, Drml_LineContext *line, const char **attributes);
void Drml_Common_fontHelper(Drml_Parser_Node *node, int32_t propertyType, const char **attributes);
void Drml_Common_spPrStart(Drml_Parser_Node *node);
void Drml_Common_cNvPrStart(Drml_Parser_Node *node, const char **attributes);
int Drml_Common_addPathCommand(Drml_Parser_Node *node, Drml_PathContext *path, uint8_t low, uint8_t high);
int Drml_Common_groupHasPartName(struct Edr_Object *object, const char *text);

// The rule fills write into: the nearest spPr, style-list or run-property
// record above node; *runProperties set for the last. Null when none.
struct Edr_StyleRule *Drml_fillTarget(Drml_Parser_Node *node, int *runProperties);
// The colour context a colour element writes into (a pattern's background
// colour writes into its pattern fill), or null.
Drml_ColorContext *Drml_colourTarget(Drml_Parser_Node *node);
// Prepares a colour context: owner, property type, preset colour.
void Drml_Colour_preset(Drml_ColorContext *c, int32_t owner, int32_t propertyType, const uint8_t rgba[4]);

// A text-style element (p:titleStyle, p:bodyStyle, p:otherStyle,
// p:defaultTextStyle, a:lstStyle): one rule per list level 1 to 9 and one
// for a:defPPr, filled by the level elements.
typedef struct Drml_TextStyleContext {
  int32_t kind; // Drml_Record_TextStyle
  struct Edr *doc;
  struct Kelda_Context *ctx;
  struct Edr_StyleRule *rules[10];
} Drml_TextStyleContext;

struct Drawingml_Theme;

int Drml_Common_copyBoundingBox(Drml_ShapeContext *destination, Drml_ShapeContext *source, int32_t box[4]);
int Drml_Common_findTxBodySubGroup(struct Edr *doc, struct Edr_Object *group, int isBody, struct Edr_Object **child);
int Drml_Common_ancestorIsMaster(struct Edr *doc, struct Edr_Object *drawing);
void Drml_Common_rprColorStart(Drml_Parser_Node *node);
void Drml_Common_pPrEnd(Drml_Parser_Node *node);
void Drml_Common_text(Drml_Parser_Node *node, struct Edr *doc, struct Edr_Object *group, const char *text, int length);
// As Drml_Common_text with 16-bit text of length units.
void Drml_Common_text16(Drml_Parser_Node *node, struct Edr *doc, struct Edr_Object *group, const uint16_t *text,
                        int32_t length);
void Drml_Common_unprocessedStart(Drml_Parser_Node *node, const char **attributes, struct Edr *doc,
                                  struct Kelda_Context *ctx, struct Edr_Object *parentGroup);
void Drml_Common_unprocessedEnd(Drml_Parser_Node *node);
// Attributes of a:pPr-like and a:rPr-like elements as style properties;
// level (may be null) receives "lvl".
int Drml_Parser_PPr_atts(struct Edr_StyleRule *rule, const char **attributes, int32_t *level);
int Drml_Parser_RPr_atts(struct Edr_StyleRule *rule, const char **attributes);
struct Pal_tm;
// The date of time in layout formatNumber for the language tag (null:
// English): non-zero with a new string in *text, 0 when none was made.
int Drml_getDateFormat(int32_t formatNumber, const uint16_t *language, const struct Pal_tm *time, uint16_t **text);
// The presentation's theme as the DOM-based reader parses it, for charts;
// the caller finalises and frees it. 19 without a theme relationship.
int Drml_getDrawingmlThemeContext(Ooxml_Context *ooxmlContext, struct Drawingml_Theme **theme);

/* ---- table styles ---- */

enum { Drml_TableStyle_Parts = 14 };

// One part of a table style (whole table, a band, a row, column or corner).
typedef struct Drml_TableStylePart {
  struct Edr_StyleRule *cell, *cellText;
  struct Edr_StyleRule *borders[8]; // top, left, right, bottom, tl2br, tr2bl, insideH, insideV
} Drml_TableStylePart;

typedef struct Drml_TableStyle {
  char *styleId, *name;
  struct Edr_StyleRule *background;
  Drml_TableStylePart *parts[Drml_TableStyle_Parts]; // slot 0 unused
} Drml_TableStyle;

typedef struct Drml_TableStyles_State {
  Drml_Global header;
  struct Edr *doc;
  struct Kelda_Context *ctx;
  Drml_TableStyle **styles;
  int32_t count, capacity;
} Drml_TableStyles_State;

// The record of every node of a table-styles part: the list on
// a:tblStyleLst, the open style and its current part slot on a:tblStyle,
// the part's rules on a part element and its a:tcStyle.
typedef struct Drml_TableStyleContext {
  int32_t kind; // Drml_Record_TableStyle
  struct Edr *doc;
  struct Kelda_Context *ctx;
  Drml_TableStyles_State *state;
  Drml_TableStyle *style;
  int32_t slot;
  struct Edr_StyleRule *textRule, *cellRule; // borrowed from the part
} Drml_TableStyleContext;

// The style of that id, or null.
const Drml_TableStyle *Drml_TableStyles_find(const Drml_TableStyles_State *state, const char *styleId);
// Handlers the spPr and clr tables give table-style elements: a side of
// a:tcBdr (0 top, 1 left, 2 right, 3 bottom, 4 tl2br, 5 tr2bl, 6 insideH,
// 7 insideV) and a:fontRef of a:tcTxStyle.
void Drml_TableStyles_borderStart(Drml_Parser_Node *node, int side);
void Drml_TableStyles_fontRefStart(Drml_Parser_Node *node, const char **attributes);
void Drml_TableStyles_fontRefEnd(Drml_Parser_Node *node);
// A font reference (node holds its colour): the theme face "+mj-lt" or
// "+mn-lt" of idx "major" or "minor" as the rule's KeldaLatinFont, and
// the colour, red until a colour element sets it, added to the rule at
// the reference's end. Error recorded and returned.
int Drml_Text_fontRefFace(Drml_Parser_Node *node, struct Edr_StyleRule *rule, const char *idx);
void Drml_Text_fontRefEnd(Drml_Parser_Node *node);

// 0, or 1 when the list cannot be made.
int Drml_TableStyles_Parser_initialise(Drml_TableStyles_State *state, struct Edr *doc);
void Drml_TableStyles_Parser_finalise(Drml_TableStyles_State *state);
void Drml_TableStyle_destroy(Drml_TableStyle *style);
// Adds the table style to rule as KeldaTableStyle. 16 without either.
int Drml_TableStyle_apply(struct Edr_StyleRule *rule, const Drml_TableStyle *tableStyle);

// The section (slide, layout or master group) whose part is being read,
// or null.
struct Edr_Object *Pptx_sectionOf(Drml_Parser_Node *node);

// p:clrMap and a:overrideClrMapping: the colour map on the drawing.
void Pptx_Common_clrMap(Drml_Parser_Node *node, const char **attributes);
// Text styles of masters and of the presentation.
void Pptx_Common_textStyleStart(Drml_Parser_Node *node);
void Pptx_Common_textStyleEnd(Drml_Parser_Node *node);

// Shapes, for the table frame: a group started under the nearest shape
// above node; a shape started after the group after (or last in its
// parent without one); the end of either.
void Drml_Shape_groupStart(Drml_Parser_Node *node);
void Drml_Shape_start(Drml_Parser_Node *node, struct Edr_Object *after);
void Drml_Shape_end(Drml_Parser_Node *node);

// The table fix-up: a cell recorded at its end (*release cleared when the
// record keeps the cell's group), the cells ending on one row laid under
// the table's style and stretched over their rows, then the edges shared
// by two cells left with one drawn line.
struct Drml_CellFixup;
int Drml_TableStyles_insertIntoFixupList(struct Drml_TableContext *table, Drml_CellContext *cell, int32_t width,
                                         int *release);
int Drml_TableStyles_fixupTc(struct Drml_TableContext *table, struct Drml_CellFixup **cells, int32_t count);
int Drml_TableStyles_purgeTcBdrLines(struct Drml_TableContext *table);

// The table frame: rows of the shape-tree table (a:tbl, a:tblPr,
// a:gridCol, a:tr, a:tc) and of the shape-properties table
// (a:tableStyleId).
void Drml_Table_tblStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Table_tblEnd(Drml_Parser_Node *node);
void Drml_Table_tblPrStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Table_gridColStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Table_trStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Table_trEnd(Drml_Parser_Node *node);
void Drml_Table_tcStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Table_tcEnd(Drml_Parser_Node *node);
void Drml_Table_styleIdStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Table_styleIdEnd(Drml_Parser_Node *node);

// Text bodies of shapes: the hook the text reader fills. Called at the
// start and end of p:txBody with the shape's record.
void Drml_Text_bodyStart(Drml_Parser_Node *node, Drml_ShapeContext *shape);
void Drml_Text_bodyEnd(Drml_Parser_Node *node, Drml_ShapeContext *shape);
// At a shape's end, once its rules and placeholder names are on its group:
// registers its list styles under its own style name, types its text body
// by the placeholder and gives it the names of the styles it inherits.
// Error recorded and returned.
int Drml_Text_shapeEnd(Drml_Parser_Node *node, Drml_ShapeContext *shape);
