// Page thumbnails: a page rendered at half the screen size, turned to the
// screen's rotation, scaled into a fixed size on a filled background; the
// size a page's thumbnail will have; the engine's thumbnail size limit.
#include "libraries/edr/edr_slot.h"
#include "libraries/simple/simple_view_internal.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/docview/visual_update.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/layout/page_list.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"

using namespace simple_view;

// Renders page thumbnails, works out their size, fits them into a fixed frame and reports them.
// AppSimple_processThumbnail drives the path: it resolves the document, has the page rendered in
// two forms (turned to the screen and as laid out), scales both if the properties ask for it, and
// sends one to the application and the other to the history. Bitmaps pass to the caller through
// output pointers, and the scaling step swaps the caller's bitmap for a new one only on success.
// The size query lays out nothing in pixels and can be used alone.
int AppSimple_getThumbnailFromPage(SimpleDocument *doc, int page, Wasp_Bitmap **turned, Wasp_Bitmap **plain) {
  if (turned != nullptr) *turned = nullptr;
  if (plain != nullptr) *plain = nullptr;
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr || doc->doc == nullptr) return Error_MissingArgument;
  Wasp_Bitmap *bitmap = nullptr;
  // Half the screen each way, in whole pixels: a 1080 by 1920 screen asks for 540 by 960.
  int err = Edr_Layout_generateThumbnailForPage(doc->doc, page, &bitmap, SimpleScreen_width(lib->screen) / 2,
                                                SimpleScreen_height(lib->screen) / 2, 0, nullptr, 0x7FFFFFFF);
  if (err != 0) return err;
  if (turned != nullptr) {
    Wasp_Bitmap *copy = nullptr;
    // The picture turns by what is left of a full circle: rotation 1 gives 270 degrees, 3 gives
    // 90. Without rotation a copy is still made, so that turned and plain are separate bitmaps and
    // can be scaled and destroyed independently.
    switch (SimpleScreen_rotation(lib->screen)) {
    case 1: err = Wasp_Bitmap_rotate270(bitmap, &copy); break;
    case 2: err = Wasp_Bitmap_rotate180(bitmap, &copy); break;
    case 3: err = Wasp_Bitmap_rotate90(bitmap, &copy); break;
    default: err = Wasp_Bitmap_copy(bitmap, &copy); break;
    }
    if (err != 0) {
      Wasp_Bitmap_destroy(copy);
      Wasp_Bitmap_destroy(bitmap);
      return err;
    }
    *turned = copy;
  }
  // The rendered bitmap itself becomes the plain one. If the caller does not want it, it has
  // served only as the source of the turned copy and ends here.
  if (plain != nullptr)
    *plain = bitmap;
  else
    Wasp_Bitmap_destroy(bitmap);
  return 0;
}

int AppSimple_getThumbnailFromPageSection(SimpleDocument *doc, int pageInSection, int section, Wasp_Bitmap **turned,
                                          Wasp_Bitmap **plain) {
  if (turned != nullptr) *turned = nullptr;
  if (plain != nullptr) *plain = nullptr;
  if (doc == nullptr || doc->doc == nullptr) return Error_MissingArgument;
  int32_t page = 0;
  // The read lock covers only the translation of section and page into a document page number, and
  // is released before the error check so that both ways out leave it unlocked.
  Edr_readLockDocument(doc->doc);
  int err = Edr_Layout_getDocumentPageNumber(&page, doc->doc, section, pageInSection);
  Edr_readUnlockDocument(doc->doc);
  if (err != 0) return err;
  return AppSimple_getThumbnailFromPage(doc, page, turned, plain);
}

int AppSimple_getThumbnailDimension(SimpleDocument *doc, int page, int *width, int *height) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  SimpleLib *lib = libOf(doc);
  if (lib == nullptr || doc->doc == nullptr) return Error_MissingArgument;
  int32_t section = 0, inSection = page;
  // If the page cannot be placed in a section, it is looked up as a page of section 0. Both values
  // are set again because the failed call may have changed them.
  if (Edr_Layout_getSectionAndPage(&section, &inSection, doc->doc, page) != 0) {
    section = 0;
    inSection = page;
  }
  Edr_Layout_Page *lp = nullptr;
  int err = Edr_Layout_getPage(&lp, doc->doc, section, inSection, 0);
  if (err != 0) return err;
  Layout_Container *base = Edr_Layout_getPageBase(lp);
  if (base == nullptr) {
    err = Error_SimpleLib;
  } else {
    // Without the engine's settings record all four values stay zero, and the size calculation
    // gets those zeros.
    Edr_Layout_ThumbnailSettings settings = {0, 0, 0, 0};
    if (lib->ctx != nullptr && Edr_slot(lib->ctx)->cde != nullptr) {
      settings.minimum = Edr_slot(lib->ctx)->cde->thumbMinSize;
      settings.maximum = Edr_slot(lib->ctx)->cde->thumbMaxSize;
      settings.resolution = Edr_slot(lib->ctx)->cde->thumbResolution;
    }
    BoundingBox box = {0, 0, 0, 0};
    // When no size can be calculated the function still returns 0, with width and height left at
    // the zero set on entry.
    if (Edr_Layout_calculateThumbnailSize(&settings, base, 0, &box)) {
      int w = box.x1 - box.x0, h = box.y1 - box.y0;
      // Odd rotations are quarter turns, which swap the sides: a 120 by 90 box is reported as 90
      // by 120, matching the turned bitmap.
      bool odd = (SimpleScreen_rotation(lib->screen) & 1) != 0;
      if (width != nullptr) *width = odd ? h : w;
      if (height != nullptr) *height = odd ? w : h;
    }
  }
  // Runs on the error path too, since the page was obtained before its base was found missing. The
  // base is not used after this.
  Edr_Layout_releasePage(lp, 0);
  return err;
}

int AppSimple_scaleThumbnail(Kelda_Context *engine, int width, int height, Wasp_Bitmap **bitmap) {
  if (bitmap == nullptr || *bitmap == nullptr) return Error_SimpleLib;
  Wasp_Bitmap *src = *bitmap;
  int64_t w = src->width, h = src->height;
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return Error_SimpleLib;
  // 16.16 scale factors and scaled sizes, in 64 bits.
  int64_t sx = (int64_t)width * 65536 / w, sy = (int64_t)height * 65536 / h;
  int64_t big = sx > sy ? sx : sy, small = sx > sy ? sy : sx;
  // The larger factor is taken only if both sides still fit, else the smaller one. A 400 by 300
  // source in a 100 by 100 frame has factors 16384 and 21845; 400 * 21845 is over 100 * 65536, so
  // 16384 is used and the picture becomes 100 by 75.
  int64_t s = w * big <= (int64_t)width * 65536 && h * big <= (int64_t)height * 65536 ? big : small;
  int64_t scaledW = w * s, scaledH = h * s;
  // A side under one whole pixel is refused: 1000 by 2 into 100 by 100 has the factor 6553, and 2
  // * 6553 is below 65536.
  if (scaledW < 0x10000 || scaledH < 0x10000) return Error_SimpleLib;
  // Rounded to the nearest pixel, never beyond the target.
  int64_t rw = (scaledW + 0x8000) >> 16, rh = (scaledH + 0x8000) >> 16;
  // The factors were rounded down, so plain truncation could lose a pixel: 1000 * 6553 is 99.99
  // pixels, which the rounding brings back to 100.
  int32_t sw = (int32_t)(rw < width ? rw : width), sh = (int32_t)(rh < height ? rh : height);
  Wasp_Bitmap *scaled = nullptr, *target = nullptr;
  int err = Wasp_Bitmap_create(&scaled, sw, sh, src->format, src->resolution);
  if (err == 0) err = Wasp_Bitmap_scale(engine, src, sw, sh, scaled, 0, 0, 1);
  if (err == 0) err = Wasp_Bitmap_create(&target, width, height, src->format, src->resolution);
  if (err == 0) {
    Wasp_Screen *screen = nullptr;
    // The fill has its own error variable, so a failure here does not become the function's
    // result.
    int clearErr = Wasp_Screen_createBitmap(engine, &screen, target);
    if (clearErr == 0) {
      uint32_t c = engine != nullptr && engine->properties != nullptr
                       ? Pal_Properties_getInt(engine, engine->properties, "Quarel_ThumbnailFillColour", 255)
                       : 255;
      // Moves the property's top three bytes into reverse order and drops its lowest byte:
      // 0x11223344 becomes 0x332211. The default 255 sets only the dropped byte, so it gives 0.
      uint32_t bgr = ((c >> 24) & 0xFF) | (((c >> 16) & 0xFF) << 8) | (((c >> 8) & 0xFF) << 16);
      clearErr = Wasp_Screen_clearRgb(screen, bgr);
      Wasp_Screen_destroy(screen);
    }
    viewIgnoreOom(clearErr);
    // Centres the picture, with an odd leftover pixel going to the right or bottom edge: 75 rows
    // in 100 start at row 12.
    Wasp_Bitmap_transferOffset(scaled, target, (width - sw) / 2, (height - sh) / 2);
  }
  Wasp_Bitmap_destroy(scaled);
  if (err != 0) {
    Wasp_Bitmap_destroy(target);
    return err;
  }
  // The source is destroyed only now that the target is complete. On each earlier return the
  // caller's pointer still holds the source, which the caller must go on to destroy.
  Wasp_Bitmap_destroy(src);
  *bitmap = target;
  return 0;
}

// Only the exact kind 0x10000 selects the lower limit; other values get 4096.
void AppSimple_initThumbnailSize(SimpleLib *lib, intptr_t kind) {
  if (lib == nullptr || lib->ctx == nullptr || lib->ctx->properties == nullptr) return;
  // 1048, not 1024, as it always was.
  Pal_Properties_setInt(lib->ctx, lib->ctx->properties, "Quarel_thumbMaxSize", kind == 0x10000 ? 1048 : 4096, 0);
}

void AppSimple_setThumbnailMargin(SimpleLib *, int) {} // the first feature slot stays empty

// The value is held unsigned, so one with its top bit set counts as huge and is cut to the maximum
// instead of becoming a negative side. Zero passes through and means "do not scale" to
// AppSimple_processThumbnail.
int32_t AppSimple_thumbnailSide(SimpleLib *lib, const char *key) {
  uint32_t v = viewProp(lib, key, 0);
  return v > AppSimple_ThumbnailMaxSide ? AppSimple_ThumbnailMaxSide : (int32_t)v;
}

namespace {

// The thumbnail-ready payload: view, pixels, width, height, page, byte size,
// stride.
void thumbnailPayload(SimpleDocument *doc, const Wasp_Bitmap *b, int page, intptr_t data[7]) {
  // The byte size uses the stride's magnitude, while the last word keeps its sign: 100 rows with
  // stride -400 give 40000 bytes and a stride of -400. The payload only borrows the pixels, so the
  // bitmap must live until the receiver has returned.
  int64_t bytes = (int64_t)b->height * (b->stride < 0 ? -(int64_t)b->stride : b->stride);
  data[0] = (intptr_t)SimpleDocument_toQuarelView(doc);
  data[1] = (intptr_t)b->pixels;
  data[2] = b->width;
  data[3] = b->height;
  data[4] = page;
  data[5] = (intptr_t)bytes;
  data[6] = b->stride;
}

} // namespace

void AppSimple_processThumbnail(SimpleLib *lib, Edr *weak, int section, int pageInSection) {
  if (lib == nullptr || weak == nullptr) return;
  // Asked before the document is looked up, so no work starts for one already being deleted.
  if (SimpleDocument_getEdrFlags(lib, weak) & DocTracker_Deleting) return;
  SimpleDocument *doc = SimpleDocument_fromWeakEdr(lib, weak);
  if (doc == nullptr || doc->doc == nullptr) return;
  int32_t page = 0;
  if (Edr_Layout_getDocumentPageNumber(&page, doc->doc, section, pageInSection) != 0) return;
  Wasp_Bitmap *turned = nullptr, *plain = nullptr;
  int err = AppSimple_getThumbnailFromPageSection(doc, pageInSection, section, &turned, &plain);
  if (err != 0) {
    viewIgnoreOom(err);
    return;
  }
  int32_t w = AppSimple_thumbnailSide(lib, "Quarel_thumbnailWidth"), h = AppSimple_thumbnailSide(lib, "Quarel_thumbnailHeight");
  uint32_t maxScaled = viewProp(lib, "Quarel_thumbnailsMaxScaled", 0);
  // Scaling needs both sides set. A maximum of 0 means no limit; with 10, page values 0 to 9 are
  // scaled and page 10 is sent as rendered. The comparison is in 64 bits because the maximum is
  // unsigned and the page signed.
  if (w != 0 && h != 0 && (maxScaled == 0 || (int64_t)maxScaled > page)) {
    viewIgnoreOom(AppSimple_scaleThumbnail(lib->ctx, w, h, &turned));
    err = AppSimple_scaleThumbnail(lib->ctx, w, h, &plain);
    if (err != 0) {
      // An allocation failure ends the step: nothing half made is sent.
      viewIgnoreOom(err);
      Wasp_Bitmap_destroy(turned);
      Wasp_Bitmap_destroy(plain);
      return;
    }
  }
  // The turned one goes to the application, the one as laid out to the
  // history of the slot's session.
  intptr_t data[7];
  thumbnailPayload(doc, turned, page, data);
  viewSendInfo(lib, 0x10007, data);
  // Destroyed only after the send has returned, because the payload points into its pixels. The
  // data array is then filled afresh for the plain bitmap.
  Wasp_Bitmap_destroy(turned);
  if (plain != nullptr) {
    thumbnailPayload(doc, plain, page, data);
    History_eventHandler(lib->core, 0x10007, data, SimpleDocument_getSessionKey(doc));
  }
  Wasp_Bitmap_destroy(plain);
  // The refresh follows both reports and is asked for only when there is a display manager and the
  // document has a view.
  if (lib->ctx != nullptr && lib->dispman != nullptr && viewOf(doc) != nullptr) {
    intptr_t record[1] = {page};
    Handler_call(lib, Handler_RefreshThumbnail, record);
  }
}
