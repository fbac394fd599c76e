// The VML reader: legacy drawings inside OOXML packages (w:pict pictures,
// page backgrounds, comment shapes of worksheets, OLE previews) become
// document-model groups, paths, pictures and text boxes.
//
// The reader parses no XML. A host reader runs its own parse and forwards
// the events: Vml_Info_create once per part, Vml_startObject at the start of
// a drawing, Vml_startElement / Vml_endElement / Vml_characterData for the
// elements inside, Vml_setTextboxHandle when it has built a text box's rich
// content, Vml_emitShape at the end of the drawing, Vml_Info_destroy at the
// end of the part. Elements build VML object records (Vml_Obj) on an object
// stack; shape types are kept on the part's root object and shared by every
// drawing of the part.
//
// Lengths are 16.16 fixed-point inches, angles 16.16 degrees, fractions
// 16.16 with 65536 = 1. Results are 0, 1 out of memory, 16 for a missing
// argument, or the error of the layer that failed.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/ooxml/ooxml_context.h"

struct Kelda_Context;
struct Opc_Rels;
struct Edr_StyleRule;
struct Edr_Style_Property;
struct Wasp_Path;
struct Url;

typedef struct Vml_Obj Vml_Obj;

// Tag ids of the elements the reader acts on.
enum {
  Vml_Tag_arc = Ooxml_TagId_make(Ooxml_Slot_Vml, 0),
  Vml_Tag_background = Ooxml_TagId_make(Ooxml_Slot_Vml, 1),
  Vml_Tag_curve = Ooxml_TagId_make(Ooxml_Slot_Vml, 2),
  Vml_Tag_f = Ooxml_TagId_make(Ooxml_Slot_Vml, 3),
  Vml_Tag_fill = Ooxml_TagId_make(Ooxml_Slot_Vml, 4),
  Vml_Tag_formulas = Ooxml_TagId_make(Ooxml_Slot_Vml, 5),
  Vml_Tag_group = Ooxml_TagId_make(Ooxml_Slot_Vml, 6),
  Vml_Tag_image = Ooxml_TagId_make(Ooxml_Slot_Vml, 7),
  Vml_Tag_imagedata = Ooxml_TagId_make(Ooxml_Slot_Vml, 8),
  Vml_Tag_line = Ooxml_TagId_make(Ooxml_Slot_Vml, 9),
  Vml_Tag_oval = Ooxml_TagId_make(Ooxml_Slot_Vml, 10),
  Vml_Tag_polyline = Ooxml_TagId_make(Ooxml_Slot_Vml, 11),
  Vml_Tag_rect = Ooxml_TagId_make(Ooxml_Slot_Vml, 12),
  Vml_Tag_roundrect = Ooxml_TagId_make(Ooxml_Slot_Vml, 13),
  Vml_Tag_shape = Ooxml_TagId_make(Ooxml_Slot_Vml, 14),
  Vml_Tag_shapetype = Ooxml_TagId_make(Ooxml_Slot_Vml, 15),
  Vml_Tag_stroke = Ooxml_TagId_make(Ooxml_Slot_Vml, 16),
  Vml_Tag_textbox = Ooxml_TagId_make(Ooxml_Slot_Vml, 17),
  Vml_Tag_wrap = Ooxml_TagId_make(Ooxml_Slot_VmlWord, 0),
  Vml_Tag_ClientData = Ooxml_TagId_make(Ooxml_Slot_VmlExcel, 1),
  Vml_Tag_None = Ooxml_TagId_make(18, 0)
};

enum {
  Vml_MaxFormulas = 128,
  Vml_MaxAdjust = 8,
  Vml_MaxColorStops = 20, // colour stops a v:fill keeps
  Vml_MaxNesting = 64     // open objects; deeper object elements are passed over
};

/* ---- stacks and groups ---- */

typedef struct Vml_StackType {
  int32_t count, free;
  OoxmlTagId *entries;
} Vml_StackType;

typedef struct Vml_StackObj {
  int32_t count, free;
  Vml_Obj **entries;
} Vml_StackObj;

typedef struct Vml_Group {
  int32_t childCount, shapeTypeCount;
  int32_t childCapacity, shapeTypeCapacity;
  Vml_Obj **children;   // owned
  Vml_Obj **shapeTypes; // owned
} Vml_Group;

/* ---- objects ---- */

typedef struct Vml_Formula {
  int32_t operation;
  int32_t kind[3];
  int32_t value[3];
  int32_t result;
  int32_t computed;
  int32_t evaluating; // set while its arguments are resolved
} Vml_Formula;

typedef struct Vml_ColorStop {
  int32_t position;
  uint8_t color[4];
} Vml_ColorStop;

// The fill of an object (v:fill and the fill attributes).
typedef struct Vml_Fill {
  int32_t type; // 0 solid, 1 gradient, 2 gradientRadial, 3 tile, 4 pattern, 5 frame
  int32_t angle;
  uint8_t color1[4], color2[4];
  int32_t focus;
  int32_t focusX, focusY;
  int32_t on;
  Vml_ColorStop *stops; // owned
  int32_t stopCount, stopCapacity;
} Vml_Fill;

struct Vml_Obj {
  OoxmlTagId tag;
  char *id, *spid; // owned
  int32_t defaultUnit;
  int32_t left, top, width, height;
  int32_t marginBottom, marginLeft, marginRight, marginTop;
  int32_t wrapBottom, wrapLeft, wrapRight, wrapTop;
  int32_t rotation, zIndex, flip, hidden;
  int32_t position, hAnchor, vAnchor, wrapType, wrapSide;
  int32_t originX, originY, coordWidth, coordHeight;
  int32_t opacity;
  int32_t stroked;
  uint8_t strokeColor[4];
  int32_t strokeWeight;
  int32_t filled;
  uint8_t fillColor[4];
  int32_t joinStyle;
  int32_t arrow[2], arrowLength[2], arrowWidth[2], arrowInset[2]; // start, end
  Vml_Fill fill;
  struct Url *fillImage; // owned
  Vml_Formula *formulas; // owned, Vml_MaxFormulas records
  int32_t formulaCount;
  char *imageRel; // owned
  int32_t gain, blackLevel;
  Edr_Obj textBox;   // claimed
  Edr_Obj textGroup; // claimed
  int32_t insetLeft, insetTop, insetRight, insetBottom;
  int32_t layoutFlow, bottomToTop;
  // Kind data.
  int32_t startAngle, endAngle;           // v:arc
  int32_t from[2], control1[2], control2[2], to[2]; // v:curve, v:line
  int32_t *points;                        // v:polyline, owned
  int32_t pointCount;
  int32_t arcSize;                        // v:roundrect
  char *type, *path;                      // v:shape (type), v:shape and v:shapetype (path); owned
  int32_t *adjust;                        // owned
  int32_t adjustCount;
  Vml_Group group;                        // group kinds
};

/* ---- the reader ---- */

typedef struct Vml_Info {
  struct Kelda_Context *context;
  Edr *document;
  struct Edr_StyleRule *backgroundRule; // borrowed
  char **prefixes;                      // borrowed
  struct Opc *package;                  // borrowed
  struct Opc_Rels *rels;                // borrowed
  Vml_Obj *root;                        // owned
  Vml_StackType typeStack;
  Vml_StackObj objStack;
  Vml_StackObj startStack; // entries owned until emitted
} Vml_Info;

int Vml_Info_create(struct Kelda_Context *context, Edr *document, char **prefixes, Vml_Info **out);
void Vml_Info_set(Vml_Info *vml, struct Opc *package, struct Opc_Rels *rels, struct Edr_StyleRule *backgroundRule);
void Vml_Info_destroy(Vml_Info *vml);
int Vml_startObject(Vml_Info *vml);
// attributes: name, value pairs ending with a null name.
int Vml_startElement(Vml_Info *vml, OoxmlTagId tag, const char *name, const char **attributes);
int Vml_endElement(Vml_Info *vml);
int Vml_characterData(Vml_Info *vml, const char *text, int length);
// Gives the object on top of the object stack a claimed reference to the
// group holding its text box's content.
int Vml_setTextboxHandle(Vml_Info *vml, Edr_Obj group);
// Draws the pending drawing's shapes into group (only those whose id or
// o:spid equals filter, when given) and frees it.
int Vml_emitShape(Vml_Info *vml, Edr_Obj group, struct Opc *package, struct Opc_Rels *rels, const char *filter);

int Vml_StackType_appendData(Vml_StackType *stack, OoxmlTagId tag);
void Vml_StackType_popData(Vml_StackType *stack);
OoxmlTagId Vml_StackType_getLastData(const Vml_StackType *stack);
int Vml_StackType_hasParent(const Vml_StackType *stack, OoxmlTagId tag);
void Vml_StackType_cleanup(Vml_StackType *stack);
int Vml_StackObj_appendData(Vml_StackObj *stack, Vml_Obj *object);
void Vml_StackObj_popData(Vml_StackObj *stack);
Vml_Obj *Vml_StackObj_getLastData(const Vml_StackObj *stack);
void Vml_StackObj_cleanup(Vml_StackObj *stack);

int Vml_Group_addChild(Vml_Group *group, Vml_Obj *object);
int Vml_Group_addShapeType(Vml_Group *group, Vml_Obj *object);
Vml_Obj *Vml_Group_getShapeType(const Vml_Group *group, const char *id);
void Vml_Group_cleanup(Edr *doc, Vml_Group *group);
void Vml_Group_releaseChild(Edr *doc, Vml_Group *group);

/* ---- object attributes ---- */

int Vml_Obj_create(OoxmlTagId tag, Vml_Obj **out);
void Vml_Obj_cleanup(Edr *doc, Vml_Obj *object);
int Vml_Obj_parseAtts(Vml_Obj *object, Vml_Obj *parent, Vml_Obj *root, const char **attributes, char **prefixes);
int Vml_parseFill(Vml_Obj *object, const char **attributes, Vml_Info *vml);
void Vml_parseStroke(Vml_Obj *object, const char **attributes);
int Vml_parseImageData(Vml_Obj *object, char **prefixes, const char **attributes);
int Vml_parseTextBox(Vml_Obj *object, const char **attributes);
void Vml_parseTextWrapping(Vml_Obj *object, const char **attributes);
void Vml_parseClientData(Vml_Obj *object, const char **attributes);
void Vml_parseBackground(Vml_Obj *object, const char **attributes);
// Places an object by its margins (comment shapes anchored to cells).
void Vml_updateObjPosition(Vml_Obj *object, int32_t x, int32_t y);
int32_t Vml_getAdjValue(const Vml_Obj *object, int32_t index);
// 1 for group kinds (v:group, the root and start objects).
int Vml_Obj_isGroup(const Vml_Obj *object);

// Value syntaxes of attributes, exposed for the tests.
int32_t Vml_parseLength(const char *text, int32_t defaultUnit, const char **end);
int Vml_parseColor(const char *text, uint8_t rgba[4]);
int Vml_parseBoolean(const char *text);

/* ---- paths, formulas and number lists ---- */

// Comma-separated integers ("@n" reads formula n of object, 0 without one).
// *values (caller frees) holds *count >= 1 numbers; *end (may be null) is
// where the list ended.
int Vml_parseNumbersList(Vml_Obj *object, const char *text, const char **end, int32_t **values, int32_t *count);
int Vml_createFormulas(Vml_Obj *object);
int Vml_parseSingleFormula(Vml_Obj *object, const char **attributes);
int32_t Vml_getFormulaResult(Vml_Obj *object, int32_t index);
// Interprets the object's path text, emitting each piece into group.
int parsePathData(const char *text, struct Kelda_Context *context, Edr *doc, Edr_Obj group, Vml_Obj *object);

/* ---- drawing ---- */

int Vml_Obj_draw(Vml_Obj *start, Vml_Info *vml, Edr_Obj group, const char *filter);
int Vml_endBackground(Vml_Obj *object, Vml_Info *vml);
// The KeldaGradient property of a gradient fill (see the source for the
// cases that leave it untouched or empty).
int Vml_createGradientStyle(struct Edr_Style_Property *property, const Vml_Fill *fill);
// Resolves relationship id of the part being read: *url and *partName
// always, *data / *size (caller frees) when data is given.
int Vml_graphicResolver(const char *id, Vml_Info *vml, struct Url **url, uint16_t **partName, uint8_t **data,
                        uint32_t *size);
// Inserts the styles of one path piece and the path (taken in every case).
int Vml_appendPath(struct Kelda_Context *context, Edr *doc, Edr_Obj group, struct Wasp_Path *path, int32_t mode,
                   Vml_Obj *object);
