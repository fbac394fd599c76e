// Static objects: everything layout produces (boxes, text runs, paths,
// images, compact text and paths, spreadsheet blocks), positioned on a page,
// and what the renderers draw. The record is a header, then the part of its
// kind. A kind is the address of its operation table {draw, cost, getBBox};
// kinds are told apart only by comparing that address
// (libraries/render/layout_objects.h). A kind defined above the renderers
// also says how large its part is and how to free it.
//
// The record lives here, below layout, so that the renderers draw what
// layout makes without reaching up to it; layout's static_object.h adds the
// lists objects are collected in while a page is laid out, and freeing and
// moving objects, which need layout's containers and path objects.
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
  Layout_Flag3_PageMark = 0x02,       // that character is code 12 or 14
  Layout_Flag3_Prompt = 0x04,         // an empty placeholder's prompt: shown in its place, never exported
  Layout_Flag3_SourceCopy = 0x08      // a text run's own copy of its source's characters (a narrow
                                      // text's): the offset there stands in the block before them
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
// The two 4-byte fields lead, so that the part holds no padding: a text
// object is 88 bytes, one 96-byte heap block (a line of a table's cells
// has two of them a cell).
typedef struct Layout_TextPart {
  int32_t length; // 16-bit units
  Layout_Colour colour;
  struct Layout_TextAttrs *attrs;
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

// A box's part. Most boxes of a text hold fewer than six sides: a
// paragraph's borders are none, a cell's diagonals are. Such a box is made
// with a shorter record (Edr_Layout_StaticObject_createBox) that ends after
// the sides it holds (missingSides 6: none, 2: the four edges, not the
// diagonals); a side it does not hold reads as none. The cells of a table
// mostly draw equal sides: a cell's box may instead point at six sides
// that its document's layout keeps once for every box drawing them
// (missingSides Layout_BoxPart_SharedSides, made by
// Edr_Layout_StaticObject_createBoxSharing); such a box has no container
// and its record ends after that pointer. Sides are read through
// Layout_BoxPart_side, the container through Layout_BoxPart_container,
// and sides are written only on a box that holds them.
enum { Layout_BoxPart_SharedSides = 8 };

typedef struct Layout_BoxPart {
  int32_t fillKind;
  int32_t missingSides; // 0, 2 or 6: the last sides the record does not hold; or SharedSides
  union {
    Layout_Colour colour;
    struct Gradient_Fill *gradient;
    Layout_ImageFill *imageFill;
  } fill;
  union {
    struct Layout_Container *container; // boxes that hold their sides
    const struct Layout_BorderSide *sharedSides; // SharedSides: six sides, not owned
  };
  Layout_BorderSide sides[6]; // the first 6 - missingSides of them
} Layout_BoxPart;

// A side of none, width 0: what a side a box does not hold reads.
extern const Layout_BorderSide Layout_BoxPart_noSide;

// Side i (0 to 5) of a box part; read-only.
static inline const Layout_BorderSide *Layout_BoxPart_side(const Layout_BoxPart *b, int i) {
  if (b->missingSides == Layout_BoxPart_SharedSides) return &b->sharedSides[i];
  return i < 6 - b->missingSides ? &b->sides[i] : &Layout_BoxPart_noSide;
}

// The container a box stands for, or null.
static inline struct Layout_Container *Layout_BoxPart_container(const Layout_BoxPart *b) {
  return b->missingSides == Layout_BoxPart_SharedSides ? nullptr : b->container;
}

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
// A zeroed box object holding its first `sides` sides (0, 4 or 6; other
// counts hold all six), as Edr_Layout_StaticObject_create(LayoutObject_Box,
// 0) for 6. Null when out of memory.
Edr_Layout_StaticObject *Edr_Layout_StaticObject_createBox(int sides);
// Gives a box that holds fewer than six sides all six (those it did not
// hold none; a box of shared sides a copy of them), moving it to a larger
// record: *box changes, so it must not be linked anywhere yet. Other
// objects and boxes of six sides are left alone. 0 or 1 (out of memory,
// *box unchanged).
int Edr_Layout_StaticObject_giveBoxSides(Edr_Layout_StaticObject **box);
// A copy of the box *box (no container) that draws the six sides at
// sides, which must stay unchanged until the copy is freed, in place of
// its own; *box is freed and replaced. Anything but such a box is left
// alone. 0 or 1 (out of memory, *box unchanged).
int Edr_Layout_StaticObject_shareBoxSides(Edr_Layout_StaticObject **box, const Layout_BorderSide *sides);
