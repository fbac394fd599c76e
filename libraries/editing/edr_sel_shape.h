// The shape selection kind: one drawing object selected as a whole, either
// a positioned picture or drawing of a word-processing document (kind 1)
// or a shape on a presentation slide (kind 2). It moves, resizes and
// restyles the object (line, fill, rotation, flip, stacking order), deletes
// it, copies it into a snippet and pastes it at a drop point, turns a
// second tap into a caret inside the shape, and adds pictures to slides.
//
// Geometry is in 16.16 inches. A slide shape keeps its frame in its
// attribute style rule as Drawing_ClientAnchorPos (left, top measured
// downward) and Drawing_ClientAnchorSize (width, height); the operations
// take y measured upward, as document coordinates are. A shape whose rule
// lacks those properties cannot be moved or resized (9).
//
// Shape style is read and written as CSS text over the names "line-color",
// "line-opacity", "line-type", "line-width", "fill-color", "fill-opacity",
// "shape-rotation", "shape-flip" and "shape-zorder" (a stacking command:
// front, back, forwards, anything else backwards).
#pragma once

#include <stdint.h>

#include "libraries/editing/edr_selection.h"

enum { Edr_Sel_Shape_Positioned = 1, Edr_Sel_Shape_Slide = 2 };

// The kind's private data.
typedef struct Edr_Sel_AutoshapeData {
  struct Edr_Object *shape; // claimed; null only in a snippet's template block
  intptr_t kind;            // Edr_Sel_Shape_*
} Edr_Sel_AutoshapeData;

// The selection a tap on a shape makes (edit data from the editing hooks,
// current: the current selection's block or null); *out null when none
// results. 8 for an edit kind other than 2 or 3.
int Edr_Sel_Internal_Autoshape_createSelection(struct Edr *doc, Edr_EditObjData *edit, Edr_Sel_VTable *current,
                                               Edr_Sel **out);
// A new block of this kind; with a template its kind value is copied.
int Edr_Sel_createAutoshapeVTable(Edr_Sel_VTable *tmpl, Edr_Sel_VTable **out);
// A shape selection of shape (claimed by the block) of the given kind.
int Edr_Sel_Internal_createShapeSelection(struct Edr *doc, struct Edr_Object *shape, int kind, Edr_Sel **out);
// Adds the picture at url as a new shape of width by height centred on
// slide (index of the section), and selects it.
int Edr_Sel_autoshapeAddImageToSlideFromUrl(struct Edr *doc, const struct Url *url, int32_t height, int32_t width,
                                            int32_t slide);
// The data of a shape block; null for another kind.
Edr_Sel_AutoshapeData *Edr_Sel_shapeData(Edr_Sel *sel);

// The frame a bounds request gives a slide shape: pos and size are the
// anchor (changed in place), rotation the shape's (16.16 degrees), the
// requested box (x, y measured upward, width, height) and the drawn
// extents. A shape turned on its side exchanges the axes of the change;
// the frame is at least 1 by 1.
void Edr_Sel_Shape_boundsFrame(int32_t pos[2], int32_t size[2], int32_t rotation, int32_t x, int32_t y,
                               int32_t width, int32_t height, int32_t drawnWidth, int32_t drawnHeight);
// A line width (16.16 inches) in English Metric Units, whole quarter
// points, saturated.
int32_t Edr_Sel_Shape_lineWidthEmu(int32_t length);
