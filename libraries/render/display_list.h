// Display lists: chains of drawable objects that a client of the renderer
// builds itself (overlays, labels, small scenes), with the static-object
// header so that the renderer core draws them like laid-out content.
//
// A list owns the objects linked into it; an object owns what its
// ownership bits say (bit 0-1 of flags1: its kind data; bit 1 also an open
// font) plus its transform. Constructor flags: bits 0-1 the ownership bits,
// bit 2 clear means the text attributes are shared (never freed with the
// object); flags 7 means the object owns its data, font and attributes.
#pragma once

#include <stdint.h>

#include "libraries/render/static_object.h"
#include "libraries/render/renderer.h"

struct Font_Handle;
struct Wasp_Path;
struct Layout_TextAttrs;
struct Renderer_PathStyle;
struct CompactPath_Builder;
struct Wasp_Bitmap;
struct Image_Handle;

typedef Edr_Layout_StaticObject DisplayObject;

typedef struct DisplayList {
  DisplayObject *head;
  DisplayObject *tail;
} DisplayList;

/* ---- lists ------------------------------------------------------------------------------------- */

DisplayList *DisplayList_create(void);
// Destroys every object, then the list; null allowed.
void DisplayList_destroy(DisplayList *list);
// Links object after the tail; nothing when either is null.
void DisplayList_appendObject(DisplayList *list, DisplayObject *object);
// Moves other's objects to the end of list; other is left empty.
void DisplayList_concatenate(DisplayList *list, DisplayList *other);
// Cuts first..last (first in the list, last at or after it) out of the
// chain; the run keeps its inner links and last's next is cleared. Nothing
// when first is absent or either is null.
void DisplayList_unhookRange(DisplayList *list, DisplayObject *first, DisplayObject *last);
// Unlinks and destroys object; an object not in the list is left alone.
void DisplayList_removeObject(DisplayList *list, DisplayObject *object);
DisplayObject *DisplayList_getFirstObject(DisplayList *list);
// Forgets the objects without touching them.
void DisplayList_detach(DisplayList *list);
// Draws the list's chain (0 for a null list).
int DisplayList_draw(Kelda_Context *ctx, DisplayList *list, const BoundingBox *clip,
                     const struct Wasp_Transform *transform, Renderer_Target *target,
                     Renderer_Options *options);

/* ---- objects ------------------------------------------------------------------------------------ */

// A zeroed object of kind at (x, y) taking over transform (may be null).
DisplayObject *DisplayObject_create(const LayoutObject_Ops *kind, int32_t x, int32_t y,
                                    struct Wasp_Transform *transform, int flags);
void DisplayObject_hide(DisplayObject *object);
void DisplayObject_expose(DisplayObject *object);
void DisplayObject_setPos(DisplayObject *object, int32_t x, int32_t y);
void DisplayObject_getPos(const DisplayObject *object, int32_t *x, int32_t *y);
// Frees the previous transform and takes transform.
void DisplayObject_setTransform(DisplayObject *object, struct Wasp_Transform *transform);
// Effect kind = ((kind & ~clear) ^ toggle) & 7.
void DisplayObject_twiddleEffects(DisplayObject *object, int clear, int toggle);
// Each pointer may be null: x and y replace the position, scale x and y the
// transform's a and d terms (when it has a transform).
void DisplayList_moveObj(DisplayObject *object, const int32_t *x, const int32_t *y,
                         const int32_t *scaleX, const int32_t *scaleY);
int32_t DisplayList_getObjHeight(const DisplayObject *object);
void DisplayList_getObjBox(const DisplayObject *object, BoundingBox *box);
// Frees the kind data the object owns, its transform and the object; null
// allowed.
void DisplayObject_destroy(DisplayObject *object);

/* ---- constructors ---------------------------------------------------------------------------------- */
// Each fills the body, computes the box, appends the object to list (when
// given) and stores it through out (when given); 1 when the object cannot
// be made (list unchanged), else the box's result. Colours are words with
// red, green, blue and opacity bytes from the lowest.

int DisplayList_addText(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                        int32_t y, struct Wasp_Transform *transform, uint16_t *text,
                        struct Layout_TextAttrs *attrs, uint32_t colour, int flags);
// A box of width × height with a solid border of borderWidth (none for 0)
// and a plain fill; always 0 once made.
int DisplayList_addBox(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                       int32_t y, int32_t width, int32_t height, struct Wasp_Transform *transform,
                       uint32_t fillColour, uint32_t borderColour, int32_t borderWidth);
// style is taken over (freed with the object).
int DisplayList_addPath(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                        int32_t y, struct Wasp_Transform *transform, struct Wasp_Path *path,
                        struct Renderer_PathStyle *style, uint32_t fillColour, int flags);
// A failed box destroys the object and returns the error.
int DisplayList_addCompactText(Kelda_Context *ctx, DisplayList *list, DisplayObject **out,
                               uint8_t *data, int32_t length, struct Layout_TextAttrs *attrs,
                               uint32_t colour, int flags);
// Takes over the builder's buffer as the object's block; the builder is
// left empty. 1 when the block cannot be made (the builder keeps its buffer).
int DisplayList_addCompactPath(Kelda_Context *ctx, DisplayList *list, DisplayObject **out,
                               struct CompactPath_Builder *builder, int flags);

// A picture of bitmap (not copied; freed with the object when flags own
// it) at resolution (16.16 dots per inch, 0 for the bitmap's own); the
// opacity is colour's top byte. The third word is not used.
int DisplayList_addImageFromBitmap(Kelda_Context *ctx, DisplayList *list, DisplayObject **out,
                                   int32_t x, int32_t y, struct Wasp_Transform *transform,
                                   struct Wasp_Bitmap *bitmap, uint32_t unused, uint32_t colour,
                                   int32_t resolution, int flags);
// A picture of an image handle at its size and display resolution (whole
// dots per inch) as they are now; their query's error is returned before
// anything is made.
int DisplayList_addImage(Kelda_Context *ctx, DisplayList *list, DisplayObject **out, int32_t x,
                         int32_t y, struct Wasp_Transform *transform, struct Image_Handle *image,
                         uint32_t colour, int flags);

/* ---- text in a box ---------------------------------------------------------------------------------- */

// Called per fitted line: count characters of text whose baseline starts
// at (x, y); a non-zero result ends the fit.
typedef int (*DisplayList_LineFn)(const uint16_t *text, struct Font_Handle *font, int32_t size,
                                  int32_t count, int32_t x, int32_t y, void *user);
// Breaks text into lines that fit box (at word starts; a word wider than
// the box is cut and its rest dropped), from the top down, while a line's
// descent stays inside the box. 0 or the first error.
int DisplayList_fitText(const uint16_t *text, struct Font_Handle *font, int32_t size,
                        const BoundingBox *box, DisplayList_LineFn line, void *user);
// The alternative text of an image-URL object; null for every other kind.
const uint16_t *DisplayList_getAltText(const Edr_Layout_StaticObject *object);
// The box of text at 8 pt in the alternative-text font; zeros for null text.
void DisplayList_measureAltText(Kelda_Context *ctx, const uint16_t *text, BoundingBox *box);
// Draws text in opaque black at 8 pt fitted into box.
void DisplayList_drawAltText(Kelda_Context *ctx, const uint16_t *text, const BoundingBox *clip,
                             Renderer_Target *target, const struct Wasp_Transform *transform,
                             const BoundingBox *box);
