// The drawing builder of DrawingML shapes: one Office drawing (Escher) with
// a list of shape records whose property sets the shape-property walk
// fills, positions relative to the open groups' coordinate systems, flips,
// free-form geometry, gradients, picture fills and group-fill inheritance.
// The records are handed to the shared Escher shape emitter in DrawingML
// mode, which makes the document objects; the emitter calls back for each
// shape's text.
//
// Unless stated otherwise, operations act on the last shape record and
// answer true on success, false for a drawing without records, a null
// drawing or no memory.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/drawing/escher/escher_drawing.h"
#include "libraries/styles/edr_style_values.h"

struct Drawingml_Theme;
struct Url;
struct Edr;
struct Edr_Object;

enum { Drawingml_MaxGroupDepth = 64 };

// Shape types beyond the presets (0-186).
enum { Drawingml_ShapeType_Custom = 187 };

// Property ids the DrawingML code writes.
enum {
  Drawingml_Prop_rotation = 0x004,
  Drawingml_Prop_dxTextLeft = 0x081,
  Drawingml_Prop_dyTextTop = 0x082,
  Drawingml_Prop_dxTextRight = 0x083,
  Drawingml_Prop_dyTextBottom = 0x084,
  Drawingml_Prop_WrapText = 0x085,
  Drawingml_Prop_scaleText = 0x086,
  Drawingml_Prop_anchorText = 0x087,
  Drawingml_Prop_txflTextFlow = 0x088,
  Drawingml_Prop_lineSpacing = 0x08C, // unused140
  Drawingml_Prop_cropFromTop = 0x100,
  Drawingml_Prop_cropFromBottom = 0x101,
  Drawingml_Prop_cropFromLeft = 0x102,
  Drawingml_Prop_cropFromRight = 0x103,
  Drawingml_Prop_pib = 0x104,
  Drawingml_Prop_pictureFill = 0x13C,
  Drawingml_Prop_pVertices = 0x145,
  Drawingml_Prop_pSegmentInfo = 0x146,
  Drawingml_Prop_fillType = 0x180,
  Drawingml_Prop_fillColor = 0x181,
  Drawingml_Prop_fillWidth = 0x189,  // a texture's scale across, 16.16
  Drawingml_Prop_fillHeight = 0x18A, // and down
  Drawingml_Prop_fillAngle = 0x18B,
  Drawingml_Prop_fillFocus = 0x18C,
  Drawingml_Prop_fillToRight = 0x18F,
  Drawingml_Prop_fillToBottom = 0x190,
  Drawingml_Prop_fillShadePreset = 0x196,
  Drawingml_Prop_fillShadeColors = 0x197,
  Drawingml_Prop_fillOriginX = 0x198, // a texture's offset across, EMU
  Drawingml_Prop_fillOriginY = 0x199, // and down
  Drawingml_Prop_fillBooleans = 0x1BF,
  Drawingml_Prop_lineColor = 0x1C0,
  Drawingml_Prop_lineWidth = 0x1CB,
  Drawingml_Prop_lineDashing = 0x1CE,
  Drawingml_Prop_lineStartArrowhead = 0x1D0,
  Drawingml_Prop_lineEndArrowhead = 0x1D1,
  Drawingml_Prop_lineStartArrowWidth = 0x1D2,
  Drawingml_Prop_lineStartArrowLength = 0x1D3,
  Drawingml_Prop_lineEndArrowWidth = 0x1D4,
  Drawingml_Prop_lineEndArrowLength = 0x1D5,
  Drawingml_Prop_lineJoinStyle = 0x1D6,
  Drawingml_Prop_lineEndCapStyle = 0x1D7,
  Drawingml_Prop_lineBooleans = 0x1FF,
  Drawingml_Prop_fontColor = 0x7C6
};

enum {
  Drawingml_Fill_Off = 0x100000,
  Drawingml_Fill_On = 0x100010,
  Drawingml_Line_Off = 0x80000,
  Drawingml_Line_On = 0x80008,
  Drawingml_WrapText_None = 118
};

// The text of a shape, kept as the record's client-text slot.
enum { Drawingml_ShapeText_Kind = 24 };
typedef struct Drawingml_ShapeText {
  int32_t kind; // Drawingml_ShapeText_Kind
  NodeMngr_Node *body;
  int32_t page;
  int32_t styleName, secondStyleName, thirdStyleName;
  struct Drawingml_Theme *theme;
} Drawingml_ShapeText;

typedef struct Drawingml_GroupFrame {
  int32_t x, y, cx, cy; // child offset and extent, EMU
} Drawingml_GroupFrame;

typedef struct Drawingml_EscherDrawing {
  Ooxml_Context *ooxml; // first: the text callback reads it
  Escher escher;        // the emitter's context; its blips are the picture list
  Escher_Drawing *drawing;
  int32_t groupCount;
  Drawingml_GroupFrame groups[Drawingml_MaxGroupDepth]; // innermost last
  int32_t pathWidth, pathHeight;
  uint32_t urlCount;
  uint16_t **urls; // url texts of the pictures, in picture order
} Drawingml_EscherDrawing;

int Drawingml_Escher_createDrawing(Drawingml_EscherDrawing **out, Ooxml_Context *ooxml);
// Closes every group, frees the records, the pictures and the drawing;
// clears *drawing. Null accepted.
void Drawingml_Escher_destroyDrawing(Drawingml_EscherDrawing **drawing);
int Drawingml_Escher_addShape(Drawingml_EscherDrawing *d);
Escher_Shape *Drawingml_Escher_lastShape(Drawingml_EscherDrawing *d);
int Drawingml_Escher_addShapeProperty(Drawingml_EscherDrawing *d, uint32_t id, uint32_t value);
// Stores a copy of the property record, which takes over what it owned: the
// caller must not destroy it after success.
int Drawingml_Escher_addShapeColor(Drawingml_EscherDrawing *d, uint32_t id, Edr_Style_Property *property);
Escher_Property *Drawingml_Escher_getShapeProperty(Drawingml_EscherDrawing *d, uint32_t id);
void Drawingml_Escher_setShapeType(Drawingml_EscherDrawing *d, int32_t type);
int Drawingml_Escher_setShapeAdjustment(Drawingml_EscherDrawing *d, const char *name, int32_t value);
int Drawingml_Escher_setShapeTransformation(Drawingml_EscherDrawing *d, int flipV, int flipH);
void Drawingml_Escher_setShapePosition(Drawingml_EscherDrawing *d, int64_t x, int64_t y, int64_t cx, int64_t cy);
// Opens a group on the last record; false past Drawingml_MaxGroupDepth.
int Drawingml_Escher_setGroupDimension(Drawingml_EscherDrawing *d, int32_t x, int32_t y, int32_t cx, int32_t cy);
void Drawingml_Escher_closeGroup(Drawingml_EscherDrawing *d);
void Drawingml_Escher_adjustGroupShapePosition(Drawingml_EscherDrawing *d);
// Places a graphic frame inside the enclosing group and gives its absolute
// box {left, top, right, bottom}; nothing outside a group.
void Drawingml_setGraphicFramePosition(Drawingml_EscherDrawing *d, int64_t x, int64_t y, int64_t cx, int64_t cy,
                                       int32_t box[4]);
// 0, 32769 without a record, 1 out of memory.
int Drawingml_Escher_setShapeText(Drawingml_EscherDrawing *d, struct Drawingml_Theme *theme, int32_t page,
                                  NodeMngr_Node *body, int32_t styleName, int32_t secondStyleName,
                                  int32_t thirdStyleName);
int Drawingml_Escher_setBlipFill(Drawingml_EscherDrawing *d, const struct Url *url);
int Drawingml_Escher_FreeForm_setGeometry(Drawingml_EscherDrawing *d, int32_t width, int32_t height);
int Drawingml_Escher_FreeForm_moveTo(Drawingml_EscherDrawing *d, int32_t x, int32_t y);
int Drawingml_Escher_FreeForm_lineTo(Drawingml_EscherDrawing *d, int32_t x, int32_t y);
int Drawingml_Escher_FreeForm_bezierTo(Drawingml_EscherDrawing *d, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                       int32_t x3, int32_t y3);
int Drawingml_Escher_FreeForm_close(Drawingml_EscherDrawing *d);
int Drawingml_Escher_FreeForm_end(Drawingml_EscherDrawing *d);
int Drawingml_Escher_Gradient_create(Drawingml_EscherDrawing *d);
int Drawingml_Escher_Gradient_setStop(Drawingml_EscherDrawing *d, const uint8_t rgba[4], int32_t position);
int Drawingml_Escher_Gradient_setLinearFill(Drawingml_EscherDrawing *d, int32_t angle);
int Drawingml_Escher_Gradient_setShapeFill(Drawingml_EscherDrawing *d);
int Drawingml_Escher_Gradient_setRectFill(Drawingml_EscherDrawing *d, int32_t b, int32_t t, int32_t l, int32_t r);
int Drawingml_Escher_Gradient_setRadialFill(Drawingml_EscherDrawing *d, int32_t b, int32_t t, int32_t l, int32_t r);
// The drawing's one shape's gradient as a style gradient (*gradient null
// when it has none).
int Drawingml_Escher_getGradient(Edr_Style_Gradient **gradient, Drawingml_EscherDrawing *d);
int Drawingml_Escher_setGroupShapeColor(Drawingml_EscherDrawing *d);
// Emits the first record (with its group's members) under group and clears
// the records for the next shape. 0 when nothing was emitted.
int Drawingml_Escher_emitDrawing(Drawingml_EscherDrawing *d, struct Edr *doc, struct Edr_Object *group);

// 16.16 quotient a / b rounded to nearest, saturated; 0 for b = 0.
int32_t Drawingml_fixDiv(int64_t a, int64_t b);
