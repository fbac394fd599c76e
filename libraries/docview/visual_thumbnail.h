// Page thumbnails drawn from the page list: a page's whole container chain,
// with the pages that its view containers show drawn into their places.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct Kelda_Context;
struct Layout_Container;
struct Renderer_Options;
struct Wasp_Bitmap;
struct Wasp_Screen;
struct Wasp_Transform;

// Draws chain through transform into the pixel box clip of screen, the
// document origin at the clip's top-left corner (x0, y1). Each view
// container then gets the page its view shows, drawn through the view's
// transform, the container's own and transform, clipped to the container
// and to clip. A shown page that is not laid out is passed over. 0 or the
// first error.
int renderContainerTree(struct Layout_Container *chain, const BoundingBox *clip,
                        struct Wasp_Screen *screen, const struct Wasp_Transform *transform,
                        struct Renderer_Options *options, struct Kelda_Context *ctx);

// Renders page (section, page) of doc into a new bitmap of the page's
// thumbnail size (scaled: the scaled size) at the thumbnail resolution.
// *bitmap is null unless 0 is returned with a bitmap; a missing page, an
// empty page box or an unusable size give 0 and no bitmap. 19 for a
// placeholder page when skipPlaceholder is set; else 0 or an error. A page
// whose content was given back is laid out again first (the caller holds
// neither lock of the document); Error_OutOfMemory when it cannot be.
int Edr_Visual_thumbnailPage(struct Edr *doc, int32_t section, int32_t page, int scaled,
                             int skipPlaceholder, struct Wasp_Bitmap **bitmap);
