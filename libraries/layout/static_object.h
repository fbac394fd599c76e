// Static objects: everything layout produces (boxes, text runs, paths,
// images, compact text and paths, spreadsheet blocks), positioned on a page.
// The record is shared with the renderers: a header, then the part of its
// kind. A kind is the address of its operation table {draw, cost, getBBox};
// kinds are told apart only by comparing that address. A kind defined
// above layout also says how large its part is and how to free it.
//
// While a page is laid out, objects are collected in static-object lists:
// chains grouped into z-order levels or, once a clip has been pushed, into
// clip levels. Destroying a list never destroys its objects; a finished page
// owns them through its containers (page_list.h).
//
// Coordinates are 16.16 inches, y upwards. An object is drawn at its box
// moved by its offset (dx, dy).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr_Object;
struct Wasp_Transform;
struct Wasp_Path;
struct Wasp_Bitmap;
struct Image_Handle;
struct Gradient_Fill;
struct Layout_TextAttrs;
struct Layout_Container;
struct Layout_State;
struct Layout_TextAttrsCache;
struct Renderer_Target;
struct Renderer_Options;
struct Renderer_Info;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

// The operations of a kind, in this order. getBBox computes an object's box
// from its kind data: 0 or an error.
typedef struct LayoutObject_Ops {
  int (*draw)(Kelda_Context *ctx, Edr_Layout_StaticObject *object, const BoundingBox *visible,
              const struct Wasp_Transform *transform, struct Renderer_Target *target,
              struct Renderer_Options *options, struct Renderer_Info *info);
  int (*cost)(Kelda_Context *ctx, Edr_Layout_StaticObject *object, const BoundingBox *visible,
              const struct Wasp_Transform *transform, struct Renderer_Target *target,
              struct Renderer_Options *options, uint32_t *cost);
  int (*getBBox)(Kelda_Context *ctx, Edr_Layout_StaticObject *object, BoundingBox *box);
  // Kinds whose code lives above layout (a sheet's grid and cells' text)
  // give the size of their part and free what it owns; layout's own kinds
  // leave both 0.
  int partSize;
  void (*destroyPart)(Edr_Layout_StaticObject *object);
} LayoutObject_Ops;

// Flag byte 1.
enum {
  Layout_Flag1_OwnsData = 0x01,
  Layout_Flag1_OwnsResource = 0x02,
  Layout_Flag1_FocusMask = 0x18, // two-bit field: 1 created, 2 image in a link
  Layout_Flag1_FocusCreated = 0x08,
  Layout_Flag1_FocusLink = 0x10,
  Layout_Flag1_AlignMask = 0x60, // 0 baseline, 1 top, 2 bottom
  Layout_Flag1_AlignShift = 5,
  Layout_Flag1_Hidden = 0x80
};
// Flag byte 2.
enum {
  Layout_Flag2_EffectMask = 0x07,
  Layout_Flag2_CachedAttrs = 0x08,
  Layout_Flag2_FixedX = 0x10,
  Layout_Flag2_FixedY = 0x20,
  Layout_Flag2_MobilityShift = 4, // mobility 0-3 = (flags2 >> 4) & 3
  Layout_Flag2_Blink = 0x80
};
// Flag byte 3.
enum {
  Layout_Flag3_FormattingMark = 0x01, // replacement text of a formatting character
  Layout_Flag3_PageMark = 0x02        // that character is code 12 or 14
};

struct Edr_Layout_StaticObject {
  const LayoutObject_Ops *kind;
  BoundingBox box; // extent before the offset
  int32_t dx, dy;  // placement
  struct Wasp_Transform *transform; // owned, or null
  struct Edr_Object *source;        // not owned; null for decorations
  Edr_Layout_StaticObject *next;
  uint8_t flags1;
  uint8_t flags2;
  uint8_t kindByte;
  uint8_t flags3;
};

typedef struct Layout_Colour {
  uint8_t r, g, b, a;
} Layout_Colour;

// One border side: stroke kind (0 none, 2 dotted ... 9 outset), colour, width.
typedef struct Layout_BorderSide {
  int32_t stroke;
  Layout_Colour colour;
  int32_t width;
} Layout_BorderSide;

// Kind parts, found right after the header.
typedef struct Layout_TextPart {
  int32_t length; // 16-bit units
  struct Layout_TextAttrs *attrs;
  Layout_Colour colour;
  uint16_t *text;
} Layout_TextPart;

typedef struct Layout_ImagePart {
  struct Wasp_Bitmap *bitmap;
  int32_t resolution; // 16.16; 0 means the bitmap's own
  Layout_Colour tint;
} Layout_ImagePart;

typedef struct Layout_PathPart {
  struct Wasp_Path *path;
  void *attrs;      // path attributes, owned
  int32_t fillKind; // 1 colour, 2 gradient, 3 image fill
  union {
    Layout_Colour colour;
    struct Gradient_Fill *gradient;
    void *imageFill;
  } fill;
} Layout_PathPart;

typedef struct Layout_ImageUrlPart {
  struct Image_Handle *image;
  Layout_Colour tint;
  int32_t width, height;
  int32_t resolution;
  const uint16_t *altText; // alternative text (NUL-terminated, not owned), or null
} Layout_ImageUrlPart;

typedef struct Layout_CompactTablePart {
  void *background;
  void *borders;
  void *rulers;
  // The sheet-cells object of the same sheet (not owned: laid out and freed
  // with this one), asked at drawing where text spills across grid lines;
  // null when there is none.
  struct Edr_Layout_StaticObject *sheetCells;
} Layout_CompactTablePart;

typedef struct Layout_CompactPathPart {
  int32_t *block; // the compact-path block (libraries/render/compact_path.h)
} Layout_CompactPathPart;

typedef struct Layout_CompactTextPart {
  struct Layout_TextAttrs *attrs;
  Layout_Colour colour;
  uint8_t *data;  // the compact-text stream (libraries/render/compact_text.h)
  int32_t length; // bytes
  int32_t mode;   // 258: characters stacked vertically; anything else: horizontal runs
} Layout_CompactTextPart;

// The image-fill record of a picture fill: kind 3 stretches the image over
// the shape's own box (paths), kind 4 places it on imageBox and repeats it
// over the shape as repeat says, kind 5 places it there and repeats it both
// ways. Width, height (pixels), resolution (dots per inch) and tint are the
// picture's body as layout measured it; the tint's alpha is its opacity. A
// record without a body (width or height 0) is drawn at the image's own
// size and resolution, opaque.
typedef struct Layout_ImageFill {
  struct Image_Handle *image;
  int32_t ownsImage;
  BoundingBox imageBox; // where the image lies, moved with the box
  int32_t repeat;       // style keyword: Repeat, RepeatX, RepeatY; others none
  Layout_Colour tint;
  int32_t width, height;
  int32_t resolution;
  // Kind 3: the 16.16 fractions of the image cut off at its left, bottom,
  // right and top (0 or positive); the rest is stretched over the shape.
  int32_t crop[4];
} Layout_ImageFill;

enum {
  Layout_Fill_None = 0,
  Layout_Fill_Colour = 1,
  Layout_Fill_Gradient = 2,
  Layout_Fill_Stretched = 3,
  Layout_Fill_Image = 4,
  Layout_Fill_ImageTiled = 5
};

// Sides in the order left, top, bottom, right, then the two diagonals.
enum { Layout_Side_Left, Layout_Side_Top, Layout_Side_Bottom, Layout_Side_Right, Layout_Side_Diag1,
       Layout_Side_Diag2 };

typedef struct Layout_BoxPart {
  Layout_BorderSide sides[6];
  int32_t fillKind;
  union {
    Layout_Colour colour;
    struct Gradient_Fill *gradient;
    Layout_ImageFill *imageFill;
  } fill;
  struct Layout_Container *container;
} Layout_BoxPart;

static inline void *Edr_Layout_StaticObject_part(Edr_Layout_StaticObject *object) {
  return object + 1;
}
static inline int Edr_Layout_StaticObject_mobility(const Edr_Layout_StaticObject *object) {
  return (object->flags2 >> Layout_Flag2_MobilityShift) & 3;
}

/* ---- objects ---------------------------------------------------------------------- */

// Size of the kind part of kind; -1 for an unknown kind.
int Edr_Layout_StaticObject_getStructureSize(const LayoutObject_Ops *kind);
// Header plus kind part; an unknown kind counts as a box.
size_t Edr_Layout_StaticObject_getBaseSize(const Edr_Layout_StaticObject *object);
// A zeroed object of kind with extra bytes after its part, flag byte 1 = 0x08;
// null when out of memory.
Edr_Layout_StaticObject *Edr_Layout_StaticObject_create(const LayoutObject_Ops *kind,
                                                        size_t extra);
// Frees the object and what it owns; null allowed.
void Edr_Layout_StaticObject_destroy(Edr_Layout_StaticObject *object);
// Moves by (dx, dy), honouring the fixed flags; a box carries its container
// (its box, clips and, for a container of objects, all of its objects).
void Edr_Layout_StaticObject_moveByOffset(Edr_Layout_StaticObject *object, int32_t dx, int32_t dy);

/* ---- clip lists ------------------------------------------------------------------- */

typedef struct Edr_Layout_Clip {
  int32_t winding; // 0 non-zero, 1 even-odd
  struct Wasp_Transform *transform; // owned copy, or null
  int32_t x, y;                     // origin added to the path
  struct Edr_Layout_Clip *next;
  struct Wasp_Path *path;
  int32_t ownsPath;
} Edr_Layout_Clip;

// *out = a copy of list (one array) with a copy of clip appended (null clip:
// a plain copy); null for no clip and an empty list. 0 or an error, *out null.
int Edr_Layout_Clip_copyAndUpdateList(Edr_Layout_Clip **out, const Edr_Layout_Clip *list,
                                      const Edr_Layout_Clip *clip);
void Edr_Layout_Clip_destroyList(Edr_Layout_Clip *list);
int Edr_Layout_Clip_getListBBox(Kelda_Context *ctx, const Edr_Layout_Clip *list, BoundingBox *box);
// A clip object of the document: Pop pops the state's current list; a push
// code pushes a clip of the object's path (not owned) with transform and
// origin position[0], position[1], and *box gets that clip's bounding box.
// Push's or pop's result.
int Layout_processClip(struct Layout_State *state, struct Edr_Object *object,
                       const struct Wasp_Transform *transform, const int32_t position[2],
                       BoundingBox *box);

/* ---- lists ------------------------------------------------------------------------ */

typedef struct Edr_Layout_Level {
  Edr_Layout_StaticObject *first;
  Edr_Layout_StaticObject **lastLink;
  struct Edr_Layout_Level *next;
  struct Edr_Layout_Level *parent; // clip mode
  int32_t mobilitySet;
  int32_t zorder;          // z-order mode
  Edr_Layout_Clip *clips;  // clip mode, owned
} Edr_Layout_Level;

typedef struct Edr_Layout_List {
  Edr_Layout_Level *first;
  Edr_Layout_Level *last;
  Edr_Layout_Level *current;
  int32_t clipping;
} Edr_Layout_List;

enum { Layout_ZOrder_Base = (int32_t)0x80000000, Layout_ZOrder_Normal = 3 };

int32_t Edr_Layout_ZOrderFromCssZIndex(int32_t z);

Edr_Layout_List *Edr_Layout_List_create(void);
void Edr_Layout_List_destroy(Edr_Layout_List *list);
void Edr_Layout_List_clear(Edr_Layout_List *list);
void Edr_Layout_List_destroyContent(Edr_Layout_List *list);
void Edr_Layout_SubList_destroyContent(Edr_Layout_Level *level);
void Edr_Layout_List_addToEnd(Edr_Layout_List *list, Edr_Layout_StaticObject *object);
void Edr_Layout_List_addToBeginning(Edr_Layout_List *list, Edr_Layout_StaticObject *object);
// Null when a new level cannot be had; the list otherwise.
Edr_Layout_List *Edr_Layout_List_setZorder(Edr_Layout_List *list, int32_t z);
// As setZorder; null when out of memory.
Edr_Layout_List *Edr_Layout_List_useBase(Edr_Layout_List *list);
int Edr_Layout_List_push(Edr_Layout_List *list, const Edr_Layout_Clip *clip);
int Edr_Layout_List_pop(Edr_Layout_List *list);
int Edr_Layout_List_hasClipping(const Edr_Layout_List *list);
Edr_Layout_StaticObject *Edr_Layout_List_getStart(const Edr_Layout_List *list);
int Edr_Layout_List_hasContent(const Edr_Layout_List *list);
int Edr_Layout_List_hasRelevantContent(const Edr_Layout_List *list);
void Edr_Layout_List_setMobility(Edr_Layout_List *list, int mobility);
void Edr_Layout_List_moveByOffset(Edr_Layout_List *list, int32_t dx, int32_t dy);
void Edr_Layout_List_foldZordering(Edr_Layout_List *list, int32_t z, int selective);
void Edr_Layout_List_moveBehind(Edr_Layout_List *list, int32_t z);
// Folds every level and moves the chain into a kind-0 container.
void Edr_Layout_List_aggregateZordered(Edr_Layout_List *list, struct Layout_Container *container);
// Moves every object of source into list; the caller then destroys source
// (never its content). 0 or 1; on failure the objects not moved are destroyed.
int Edr_Layout_List_concatenate(Edr_Layout_List *list, Edr_Layout_List *source);
int Edr_Layout_List_associateWithContainers(Kelda_Context *ctx, Edr_Layout_List *list,
                                            struct Layout_Container *container);
void Edr_Layout_List_getBoundingBox(const Edr_Layout_List *list, BoundingBox *box);
// Line extents: *below through the third, *above through the fourth argument.
void Edr_Layout_List_getMinMaxExtent(Edr_Layout_List *list, void *pathContext, int32_t *below,
                                     int32_t *above, int *allText);
int Edr_Layout_List_cropToBox(Edr_Layout_List *list, const BoundingBox *box, int strict);
int Edr_Layout_List_transform(struct Layout_State *state, Edr_Layout_List *list, Point origin,
                              const struct Wasp_Transform *transform);
// 1 when the line was widened (a one-level list), 0 when left alone.
int Edr_Layout_List_widen(Edr_Layout_List *list, int32_t width, int alignment,
                          struct Layout_TextAttrsCache *cache);

/* ---- box helpers ------------------------------------------------------------------- */

enum { Layout_Unset = (int32_t)0x80000000 };

void Layout_Box_invalidate(BoundingBox *box);
int Layout_Box_valid(const BoundingBox *box);
// Joins the object's placed box into box (an invalid box takes it as it is).
void Layout_Box_joinObject(BoundingBox *box, const Edr_Layout_StaticObject *object);
// Joins b into a; the invalid box is neutral on either side.
void Layout_Box_join(BoundingBox *a, const BoundingBox *b);
