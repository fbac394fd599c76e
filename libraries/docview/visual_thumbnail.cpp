/*
 * Draws a laid-out page into a new bitmap of thumbnail size, together with the pages that its view
 * containers show. Edr_Visual_thumbnailPage makes sure the page has its content, takes its read
 * lock, works out the scale and creates bitmap and screen; renderContainerTree then starts the
 * drawing. drawTree and drawViews call each other: a chain of containers is drawn first, then each
 * view in it draws its page on top, with its own transform, a clip cut to its frame and a depth
 * one higher. Each page stays locked until everything under it is drawn.
 */
#include "libraries/docview/visual_thumbnail.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/layout/display_cont.h"
#include "libraries/render/renderer.h"

namespace {

// Views showing pages that show views: deeper levels are not drawn (a
// document framing itself would otherwise never end).
constexpr int MaxViewDepth = 16;

// Equal edges already count as empty, so a view that only touches the clip is not drawn.
int isEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

// Draws the pages shown by the chain's view containers; the chain's own
// document origin lies at pixel (originX, originY).
int drawViews(Layout_Container *chain, const BoundingBox *clip, int32_t originX, int32_t originY,
              Wasp_Screen *screen, const Wasp_Transform *transform, Renderer_Options *options,
              Kelda_Context *ctx, int depth);

int drawTree(Layout_Container *chain, const BoundingBox *clip, int32_t originX, int32_t originY,
             Wasp_Screen *screen, const Wasp_Transform *transform, Renderer_Options *options,
             Kelda_Context *ctx, int depth) {
  // A copy, because the target holds a pointer that can be written through, while the views drawn
  // afterwards need the clip as it was.
  BoundingBox area = *clip;
  Renderer_Target target = {screen, &area, originX, originY};
  int err = DisplayCont_draw(ctx, chain, transform, &target, options);
  if (err != 0) return err;
  return drawViews(chain, clip, originX, originY, screen, transform, options, ctx, depth);
}

int drawViews(Layout_Container *chain, const BoundingBox *clip, int32_t originX, int32_t originY,
              Wasp_Screen *screen, const Wasp_Transform *transform, Renderer_Options *options,
              Kelda_Context *ctx, int depth) {
  // The top page has depth 0. A page at depth 16 is still drawn but the views in it are not, and
  // reaching the limit is no error.
  if (depth >= MaxViewDepth) return 0;
  int32_t res = screen->colour.resolution;
  for (Layout_Container *c = chain; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_View || c->content == nullptr) continue;
    const Edr_View *v = Edr_getViewData((Edr_Obj)c->content);
    if (v == nullptr || v->document == nullptr) continue;
    // Built from the inside out: the view's own matrix, then its container's transform if there is
    // one, and last the transform of the page around it.
    Wasp_Transform combined = {v->transform[0], v->transform[1], v->transform[2],
                               v->transform[3], v->transform[4], v->transform[5]};
    if (c->transform != nullptr) Wasp_Transform_update(&combined, c->transform);
    Wasp_Transform_update(&combined, transform);
    Edr_Layout_Page *shown = nullptr;
    int err = Edr_Layout_getPage(&shown, v->document, v->section, v->page, Edr_Layout_Lock_Read);
    if (err == Layout_Status_NoSuchPage) continue; // not laid out yet
    if (err != 0) return err;
    Layout_Container *root = Edr_Layout_getPageBase(shown);
    BoundingBox frame, page;
    // The frame uses the outer transform because the container belongs to the outer page; the
    // shown page's box uses the combined one.
    Coord_docBoxToScreenBox(&c->box, transform, originX, originY, res, &frame, 1);
    Coord_docBoxToScreenBox(&root->box, &combined, frame.x0, frame.y1, res, &page, 1);
    BoundingBox_intersect(&page, &frame);
    BoundingBox_intersect(&page, clip);
    // The shown page keeps its origin at the frame's corner however much
    // of it the clip cuts away.
    if (!isEmpty(page))
      err = drawTree(root, &page, frame.x0, frame.y1, screen, &combined, options, ctx, depth + 1);
    // Released before the error test, so that a failed drawing does not leave the shown page
    // locked.
    Edr_Layout_releasePage(shown, Edr_Layout_Lock_Read);
    if (err != 0) return err;
  }
  return 0;
}

} // namespace

int renderContainerTree(Layout_Container *chain, const BoundingBox *clip, Wasp_Screen *screen,
                        const Wasp_Transform *transform, Renderer_Options *options,
                        Kelda_Context *ctx) {
  if (chain == nullptr || clip == nullptr || screen == nullptr || transform == nullptr ||
      options == nullptr)
    return Error_MissingArgument;
  // At the top the origin is the clip's own x0 and y1 corner. Deeper levels pass it separately, as
  // their clip may be cut smaller than the frame.
  return drawTree(chain, clip, clip->x0, clip->y1, screen, transform, options, ctx, 0);
}

// A result of 0 does not promise a picture: *bitmap stays null when the page is not laid out or no
// usable size or scale comes out. On success the caller owns the bitmap.
int Edr_Visual_thumbnailPage(Edr *doc, int32_t section, int32_t pageNumber, int scaled,
                             int skipPlaceholder, Wasp_Bitmap **bitmap) {
  if (bitmap == nullptr) return Error_MissingArgument;
  *bitmap = nullptr;
  if (doc == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = Edr_getContext(doc);
  // A page whose content was given back is laid out again first; one that
  // cannot be made again gives no picture rather than an empty one.
  int32_t index = 0;
  // Comes before the read lock is taken here. If the page has no document number, nothing is
  // restored and Edr_Layout_getPage below decides the result.
  if (Edr_Layout_getDocumentPageNumber(&index, doc, section, pageNumber) == 0 &&
      Edr_Layout_restorePages(doc, index, index) != 0)
    return Error_OutOfMemory;
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err == Layout_Status_NoSuchPage) return 0;
  if (err != 0) return err;
  // Looked at again under the lock, since only now is the page held for drawing.
  if (page->evicted) {
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    return Error_OutOfMemory;
  }
  if (skipPlaceholder && Edr_Layout_Page_isPlaceHolder(page)) {
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    return Error_NotFound;
  }
  Layout_Container *root = Edr_Layout_getPageBase(page);
  Edr_Layout_ThumbnailSettings settings = {};
  if (ctx != nullptr && Edr_slot(ctx)->cde != nullptr) {
    settings.minimum = Edr_slot(ctx)->cde->thumbMinSize;
    settings.maximum = Edr_slot(ctx)->cde->thumbMaxSize;
    settings.resolution = Edr_slot(ctx)->cde->thumbResolution;
    settings.scale = Edr_slot(ctx)->cde->thumbHqMultiplier;
  }
  BoundingBox rect;
  int64_t res = settings.resolution;
  // Both edges are divisors below, so neither may be zero; their signs also make both scales come
  // out positive.
  if (ctx != nullptr && root->box.x1 > 0 && root->box.y0 < 0 &&
      Edr_Layout_calculateThumbnailSize(&settings, root, scaled, &rect)) {
    // 64 bits are needed, as 192 << 32 alone is far beyond 32. Example: 192 pixels at resolution
    // 96 for a page 262144 wide (4.0 in 16.16) gives 32768, a scale of 0.5.
    int64_t w = rect.x1, h = rect.y1;
    // The page box onto the bitmap (16.16 document units per screen unit,
    // a screen unit being 1/resolution of a pixel's inch).
    int64_t sx = (w << 32) / (res * root->box.x1);
    int64_t sy = -((h << 32) / (res * root->box.y0));
    // The transform holds 32-bit values. A scale rounded down to 0 or too large for them gives no
    // picture, with err still 0 from Edr_Layout_getPage.
    if (sx > 0 && sy > 0 && sx <= 0x7FFFFFFF && sy <= 0x7FFFFFFF) {
      Wasp_Transform t = {(int32_t)sx, 0, 0, (int32_t)sy, 0, 0};
      Wasp_Bitmap *out = nullptr;
      Wasp_Screen *screen = nullptr;
      err = Wasp_Bitmap_create(&out, rect.x1, rect.y1, Pixel_bestFormat(5), (int32_t)res);
      if (err == 0) err = Wasp_Screen_createBitmap(ctx, &screen, out);
      if (err == 0) {
        Renderer_Options options;
        Renderer_initialiseOptions(ctx, &options);
        options.flags |= Renderer_Flag_FinishedImagesOnly | 0x8;
        BoundingBox clip = {0, 0, rect.x1, rect.y1};
        err = renderContainerTree(root, &clip, screen, &t, &options, ctx);
      }
      // The screen draws into the bitmap, so it goes first, before the bitmap is handed over or
      // destroyed.
      if (screen != nullptr) Wasp_Screen_destroy(screen);
      if (err == 0)
        *bitmap = out;
      else
        Wasp_Bitmap_destroy(out);
    }
  }
  // The lock is kept until here because root belongs to the page and is read throughout the
  // drawing.
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return err;
}
