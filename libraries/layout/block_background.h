// Backgrounds of boxes: fill parameters read from a style, the placement of
// a background image inside its box (lengths and percentages, as CSS
// positions them), and the background of one reflow block (BlockBackground),
// whose extents become known piece by piece while it is drawn.
//
// A BlockBackground is shared between the layout that builds it and the
// renderers that draw it. Every field is kept under its mutex; the drawing
// callback runs without the mutex, holding a reference, so a tile replaced
// meanwhile stays alive until no draw holds the background any more.
#pragma once

#include <stdint.h>

#include "libraries/layout/static_object.h"

struct Edr_Layout_List;
struct Edr_Style_Context;
struct Edr_Object;
struct Edr;
struct Layout_State;
struct Image_Handle;

// Fill parameters: the box a background covers, its position along x and y
// (kind 1: a length from the box's left / top edge, kind 0: a percentage),
// the repeat keyword and the alpha byte.
typedef struct Layout_Fill_Params {
  int32_t fillId;
  BoundingBox box; // {1, 1, 0, 0} (empty) when there is none
  int32_t xKind, xValue;
  int32_t yKind, yValue;
  int32_t repeat;
  int32_t reserved[2];
  uint8_t alpha;
} Layout_Fill_Params;

enum { Layout_FillPos_Percent = 0, Layout_FillPos_Length = 1 };

// Reads BackgroundPositionX/Y, BackgroundRepeat and KeldaOpacity of style
// (null: the defaults) over box (null: an empty box). 0, or 1 when params is
// null or out of memory. The caller frees *params with _destroy.
int Layout_Fill_Params_create(const struct Edr_Style_Context *style, int32_t fillId,
                              const BoundingBox *box, Layout_Fill_Params **params);
void Layout_Fill_Params_destroy(Layout_Fill_Params *params);

// Where the image whose own box is imageBox goes in the parameters' box:
// *x is where the image's x0 lies, *y where its y0 lies. A percentage p puts
// the point p % across the image on the point p % across the box.
void Layout_Fill_placeImage(const Layout_Fill_Params *params, const BoundingBox *imageBox,
                            int32_t *x, int32_t *y);

// A box over the parameters' box with an image fill of image (not owned),
// whose own box is imageBox, placed by Layout_Fill_placeImage and repeated
// as the parameters' repeat keyword says. The tint is black with the
// parameters' alpha; the image's size and resolution are left unknown (0).
// 0 or 1 (out of memory); the caller owns *object.
int Layout_Fill_makeBackgroundBox(const Layout_Fill_Params *params, struct Image_Handle *image,
                                  const BoundingBox *imageBox, struct Edr_Object *source,
                                  Edr_Layout_StaticObject **object);

// The picture of the fill identifier in the state's document: an image
// object (not owning the image, opaque black tint) of the first entry of the
// document's fill list with that identifier whose group starts with a
// decoded image, source as its source (null: the image object), hidden when
// the state lies inside hidden content. *object is null when there is
// nothing to show; a picture whose load was put off is asked for, so that
// the document is laid out again when it arrives. 0 or 1. Takes the read
// lock.
int Layout_Fill_getImage(struct Layout_State *state, int32_t fillId, struct Edr_Object *source,
                         Edr_Layout_StaticObject **object);

// The background box of the fill the parameters name: the first entry of
// the document's fill list with that identifier whose group starts with a
// decoded image gives a box as Layout_Fill_makeBackgroundBox makes it,
// hidden as Layout_Fill_getImage's picture is, its record holding the
// image's size and resolution. *object is null when there is nothing to
// show (no such fill, no image, not decoded yet: a put-off load is started
// as Layout_Fill_getImage does). 0 or 1 (out of memory). Takes the
// document's read lock.
int Layout_Fill_makeBackground(struct Layout_State *state, const Layout_Fill_Params *params,
                               struct Edr_Object *source, Edr_Layout_StaticObject **object);
// Stores the background box of the fill the parameters name at the
// beginning of list (nothing when there is nothing to show). 0 or 1.
int Layout_Fill_addBackground(struct Layout_State *state, struct Edr_Layout_List *list,
                              const Layout_Fill_Params *params, struct Edr_Object *source);

typedef struct BlockBackground BlockBackground;

// Reference count 1, every coordinate unset (0x80000000), no objects. A
// mutex that cannot be made is done without. Null when out of memory.
BlockBackground *BlockBackground_create(Kelda_Context *ctx);
// Drops one reference; the last destroys the tiles, the colour box and the
// record. Null allowed.
void BlockBackground_destroy(BlockBackground *background);

// Makes the colour box from the style's BackgroundColor when there is none
// yet and the colour is not fully transparent. 0 or 1 (out of memory).
int BlockBackground_setColour(BlockBackground *background, struct Edr_Object *source,
                              const struct Edr_Style_Context *style);
// Replaces the image tile by tile (owned from now on; null removes it);
// tileOffset is the image's vertical offset within the tile. The old tile is
// destroyed at once when nobody draws, or retired until the draws end.
void BlockBackground_setTile(BlockBackground *background, Edr_Layout_StaticObject *tile,
                             int32_t tileOffset);

// The block's background from its style: an image tile from a non-zero
// KeldaFillId (fill parameters over the state's area width, one inch high,
// the tile offset from a length BackgroundPositionY or minus the image's
// height) replacing the tile as _setTile does, then the colour box as
// _setColour makes it. 0, 1 (out of memory) or the document's error.
int BlockBackground_setBackground(BlockBackground *background, struct Layout_State *state,
                                  struct Edr_Object *source,
                                  const struct Edr_Style_Context *style);

// A first width is stored; a different one is stored and the vertical
// extents become unknown (the tile-top estimate keeps the last top).
void BlockBackground_validate(BlockBackground *background, int32_t width);
void BlockBackground_setTop(BlockBackground *background, int32_t top);
void BlockBackground_setTileTop(BlockBackground *background, int32_t top);
void BlockBackground_setBottom(BlockBackground *background, int32_t bottom);
int32_t BlockBackground_getBottom(BlockBackground *background);
int32_t BlockBackground_getTileTopEstimate(BlockBackground *background);
int32_t BlockBackground_getTileBottomY(BlockBackground *background);
// The height of the tile's image (0 without an image tile).
int32_t BlockBackground_getTileHeight(BlockBackground *background);

typedef int (*BlockBackground_Draw)(Edr_Layout_StaticObject *object, void *data);
// Draws the colour box (inset 2 % of the width on each side) and then, when
// that gave 0, the tile, each through draw, moved by yOffset. Returns the
// last callback's result (0 when nothing was drawn).
int BlockBackground_render(BlockBackground *background, BlockBackground_Draw draw, void *data,
                           int32_t yOffset);
