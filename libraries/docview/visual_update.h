// Decorations, focusable areas and thumbnails.
//
// Highlights drawn over a page (the focus outline, selection and search
// highlights) are decoration objects: path objects kept per leaf container
// beside the laid-out content and drawn after it, read and changed only
// between Edr_Layout_lockDecorations and Edr_Layout_unlockDecorations. A
// container's decoration record exists from its first decoration to its
// last. Fill and outline of one highlight share one path, owned by the
// outline (or by the fill when there is no outline).
//
// Thumbnails: whether they are on, which pages keep them (a window of
// pages around the viewed one) and rendering a page into a bitmap.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr_hooks.h"
#include "libraries/layout/decorations.h"
#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_Page;
struct Edr_VisualData;
struct Edr_Display_FrameRef;
struct Layout_Container;
struct Wasp_Path;
struct Wasp_Bitmap;
struct Wasp_Transform;
struct Wasp_Screen;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

void Edr_Layout_setDecorationLimits(struct Layout_Container *container, int set, Point first,
                                    Point second);
void Edr_Layout_getDecorationLimits(struct Layout_Container *container, int set, Point *first,
                                    Point *second);
void Edr_Layout_setDecorationBounds(struct Layout_Container *container, const BoundingBox *box);
void Edr_Layout_getDecorationBounds(struct Layout_Container *container, BoundingBox *box);
void Edr_Layout_setDecorationAttachPoint(struct Layout_Container *container, Point point);
void Edr_Layout_getDecorationAttachPoint(struct Layout_Container *container, Point *point);

// Builds the fill and outline of a highlight path (consumed) on container
// at origin and sends a movie-frame update of it. flags bit 0 marks focus
// decorations, bit 1 replaces an identical highlight. 0 or an error.
int Layout_updateDecorations(Kelda_Context *ctx, struct Edr_Display_FrameRef *update,
                             struct Layout_Container *container, Point origin,
                             struct Wasp_Path *path, BoundingBox *box, int32_t borderWidth,
                             const uint8_t borderColour[4], int fill, const uint8_t fillColour[4],
                             int flags);
// Removes the focus decorations (which 1) or the others (which 0).
void Layout_removeFocus(struct Layout_Container *container, int which);
void Layout_FocusBox_setStrength(struct Edr_VisualData *visualData, int strong);
// The union of the focus decorations' boxes on every page; an empty box
// (x0 > x1) when there are none.
void Layout_FocusBox_getBBox(struct Edr_Layout_Page *pages, BoundingBox *box);

// *hit = 1 when pixel point of screen lies inside a decoration of page
// drawn through transform: focus decorations when which is set, the others
// otherwise. 0, 16 (a required argument missing) or the path test's error.
int Edr_Visual_pointIsWithinDecorationLimits(struct Edr *doc, struct Edr_Layout_Page *page,
                                             const void *which, struct Wasp_Screen *screen,
                                             const struct Wasp_Transform *transform, Point point,
                                             int *hit);
// Selection limits of one page: the first container's first point of the
// set and the first second point after it, the joined bounds and attach
// point. 0, 16 or the page lookup's error.
int Edr_Visual_getDecorationLimits(struct Edr *doc, int32_t section, int32_t page, int set,
                                   int *hasFirst, int *hasSecond, Point *first, Point *second,
                                   Point *attach, BoundingBox *bounds);

// Calls fn for every focusable laid-out object (Edr_FocusableAreaFn, edr_hooks.h).
int Edr_Layout_traverseFocusableAreas(struct Edr *doc, Edr_FocusableAreaFn fn, int32_t pageIndex,
                                      void *data);

/* ---- thumbnails ------------------------------------------------------------------------ */

enum {
  Edr_Thumbnail_Create = 0,
  Edr_Thumbnail_Current = 1,
  Edr_Thumbnail_Refresh = 2,
  Edr_Thumbnail_Drop = 3,
  Edr_Thumbnail_NotCurrent = 4
};

int Edr_Layout_thumbnailsEnabled(struct Edr *doc);
int Edr_Layout_thumbnailUpdateRequired(struct Edr *doc, int32_t section, int32_t page, int force);
int Edr_Layout_refreshThumbnailForPage(struct Edr *doc, int32_t pageNumber);
// Moves the thumbnail window to the viewed page and asks for the updates.
int Edr_Layout_updateThumbnailsForPage(struct Edr *doc, int32_t pageNumber);
// The bitmap size for a page of w by h units: *width, *height and the units
// per pixel *d. 0, or 8 for zero sizes and limits or a ratio out of range.
int Edr_Layout_thumbnailSize(int32_t w, int32_t h, int32_t maxWidth, int32_t maxHeight,
                             int32_t scale, int32_t maxAspect, int32_t *width, int32_t *height,
                             int64_t *d);
// Renders page pageNumber into *bitmap (the caller's when not null, else a
// new one). 0 or an error, *bitmap null on failure for a new bitmap; 19 for
// a page whose content was given back (asked for again by the call).
int Edr_Layout_generateThumbnailForPage(struct Edr *doc, int32_t pageNumber,
                                        struct Wasp_Bitmap **bitmap, int32_t maxWidth,
                                        int32_t maxHeight, int32_t scale, const BoundingBox *clip,
                                        int32_t maxAspect);
