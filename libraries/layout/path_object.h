// Path objects of layout: a document path in the flow becomes a fill and a
// stroke path object (by KeldaPathStyle), placed like a character at the
// line cursor, the fill drawn first. The objects point at the document's
// path; their style record (attributes) is their own.
#pragma once

#include "libraries/layout/layout_iter.h"
#include "libraries/layout/static_object.h"
#include "libraries/render/text_path_renderer.h"

struct Edr_Style_Context;
struct Edr_Style_Gradient;
struct Wasp_Path;

// The drawing attributes of a path object: a stroke (flags, width, caps)
// or a fill (its winding rule). The reserved word is a kind that the
// drawing layer may set to 2-5 (no gradient fill then).
typedef Renderer_PathStyle LayoutPathAttrs;
// From style (null: the defaults): a stroke when stroke is set, else a
// fill. 0 or 1.
int LayoutPathAttrs_create(const struct Edr_Style_Context *style, int stroke,
                           LayoutPathAttrs **attributes);
// Null accepted.
void LayoutPathAttrs_destroy(LayoutPathAttrs *attributes);
// A path object over path (not owned) with attributes (taken on success,
// left to the caller on failure): hidden and sourced by item (when given),
// its box the path's; filled with gradient over that box (unless the
// attributes' kind is 2-5), else with imageFill (taken; the object gets a
// transform of its own), else in colour. 0 or an error.
int Layout_PathObject_create(Layout_State *state, Edr_Layout_StaticObject **object,
                             struct Wasp_Path *path, const Layout_Item *item,
                             Layout_ImageFill *imageFill, LayoutPathAttrs *attributes,
                             const struct Edr_Style_Gradient *gradient, const Layout_Colour *colour);
// Places object at the line cursor: 0, or 4099 when the rest of the line is
// too narrow (the item requeued for the next line up to 50 times).
int Layout_PathObject_layout(Layout_State *state, Layout_Iter *iter, Edr_Layout_StaticObject *object,
                             Layout_Item *item);
// Images make no object of their own here: 0.
int Layout_makeImageObject(void);

// Frees a LayoutObject_Path object and what it owns; null allowed.
void Layout_PathObject_destroy(Edr_Layout_StaticObject *object);

// The stroke (KeldaStrokeColor) and fill (Color) objects of the item's path
// by its KeldaPathStyle; either null when not asked for or empty. 0 or 1.
int Layout_makePathObjects(Layout_State *state, const Layout_Item *item,
                           Edr_Layout_StaticObject **stroke, Edr_Layout_StaticObject **fill);
// Places the item's path on the line being built: 0, 4099 (the rest of the
// line is too narrow; requeued for the next line up to 50 times) or 1.
int Layout_processPath(Layout_State *state, Layout_Iter *iter, Layout_Item *item);
// A filled rectangle over a placed image's box that shows the image
// stretched over it, less the crop fractions (16.16; left, bottom, right,
// top): the form an image takes where it is turned with its text. A
// negative fraction leaves that side of the box empty: the rectangle ends
// where the picture does. The object owns its path and fill record, shares
// the image, and takes the image's offset and visibility. 0 or an error.
int Layout_PathObject_createImageFill(Layout_State *state, const Layout_Item *item,
                                      const Edr_Layout_StaticObject *image, const int32_t crop[4],
                                      Edr_Layout_StaticObject **out);
