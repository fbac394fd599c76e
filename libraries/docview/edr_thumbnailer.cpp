/*
 * Keeps one thumbnail per document page up to date as a document plug-in. Document updates come in
 * through documentUpdateHandler, which only adjusts the tiling container; the container later
 * calls thumbnailRenderHandler to draw. For documents rendered on demand that handler first
 * requests the page, answers pending, and draws when it is called again after pageArrived. The
 * requests list on the thumbnailer links these calls, and destruction has to stop the container
 * before it clears that list.
 */
#include "libraries/docview/edr_thumbnailer.h"

#include "libraries/docview/visual_update.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/loading/cde_ondemand.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/render/render_slot.h"
#include "libraries/render/tiling/tiling_container.h"

namespace {

// Largest side of a thumbnail when the engine sets no maximum.
constexpr int32_t DefaultMaxSide = 256;
// Widest page shape kept as it is (16.16).
constexpr int32_t MaxAspect = 0x40000;

int documentUpdateHandler(void *owner, void *, void *, void *pageRef, void *, void *, void *) {
  EdrThumbnailer *t = (EdrThumbnailer *)owner;
  const Layout_DisplayRecord *rec = (const Layout_DisplayRecord *)pageRef;
  // A record for another document, or a thumbnailer made without a tiling context, is ignored.
  if (t == nullptr || rec == nullptr || rec->doc != t->document || t->container == nullptr)
    return 0;
  int32_t page = 0, count = 0;
  // The record names a section and a page within it, while the container counts thumbnails through
  // the whole document, so the pair is turned into one index first.
  int err = Edr_Layout_getDocumentPageNumber(&page, t->document, rec->section, rec->page);
  if (err == 0) err = Edr_Layout_countPages(t->document, &count);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  // The count is set before the page is reported, so that a page just added already has its item.
  Error_signalOomIfOom(Tiling_Container_setNumThumbnailItems(t->container, count));
  // With on-demand rendering an update only asks for another try at the page; otherwise the page
  // is reported as changed.
  if (t->renderOnDemand)
    Error_signalOomIfOom(Tiling_Container_retryIfFailed(t->container, page));
  else
    Error_signalOomIfOom(Tiling_Container_contentChange(t->container, page, 0));
  return 0;
}

// Runs on the document engine's job with its on-demand mutex held: only
// marks the record and wakes the tiling thread.
void pageArrived(void *userData, CdeOnDemandRequest *, int page) {
  EdrThumbnailer_Request *r = (EdrThumbnailer_Request *)userData;
  // The first arrival alone notifies the container; a repeated call for the same request does
  // nothing.
  if (r->loaded) return;
  r->loaded = 1;
  Tiling_Container_thumbnailOnDemandNotifyLoaded(r->thumbnailer->container, page);
}

EdrThumbnailer_Request *findRequest(EdrThumbnailer *t, int32_t page) {
  for (EdrThumbnailer_Request *r = t->requests; r != nullptr; r = r->next)
    if (r->page == page) return r;
  return nullptr;
}

void endRequest(EdrThumbnailer *t, EdrThumbnailer_Request *r) {
  // The handle is still null if the request never began. It is ended before the record is freed,
  // because the engine was given the record as callback data.
  if (r->handle != nullptr) Cde_requestPageEnd(t->document, r->handle);
  r->handle = nullptr;
  for (EdrThumbnailer_Request **p = &t->requests; *p != nullptr; p = &(*p)->next)
    if (*p == r) {
      *p = r->next;
      break;
    }
  Pal_Mem_free(r);
}

// Draws the thumbnail of document page index into a new bitmap.
int thumbnailPage(EdrThumbnailer *t, int32_t index, Wasp_Bitmap **bitmap) {
  int32_t side = DefaultMaxSide;
  Kelda_Context *kelda = t->kelda;
  // The engine's maximum counts only when it is above zero, so 0 keeps the default of 256. The
  // same value limits both width and height.
  if (Edr_slot(kelda)->cde != nullptr && Edr_slot(kelda)->cde->thumbMaxSize > 0) side = Edr_slot(kelda)->cde->thumbMaxSize;
  int err = Edr_Layout_generateThumbnailForPage(t->document, index, bitmap, side, side, 0,
                                                nullptr, MaxAspect);
  // A failed drawing may leave a bitmap behind; destroying it here means the caller gets either a
  // bitmap or an error.
  if (err != 0 && *bitmap != nullptr) {
    Wasp_Bitmap_destroy(*bitmap);
    *bitmap = nullptr;
  }
  return err;
}

// Returns 0 with a bitmap, 0 with *pending set while the page is awaited, 0 with neither after a
// cancel, or an error. A call that is neither on demand nor a cancel draws at once and leaves the
// request list alone.
int thumbnailRenderHandler(void *userData, Tiling_Container *, int32_t index, int onDemand,
                           int cancel, Wasp_Bitmap **bitmap, int *pending) {
  EdrThumbnailer *t = (EdrThumbnailer *)userData;
  *bitmap = nullptr;
  *pending = 0;
  EdrThumbnailer_Request *req = nullptr;
  if (t->renderOnDemand && (onDemand || cancel)) {
    req = findRequest(t, index);
    if (cancel) {
      if (req != nullptr) endRequest(t, req);
      return 0;
    }
    if (req == nullptr) {
      req = (EdrThumbnailer_Request *)Pal_Mem_calloc(1, sizeof(EdrThumbnailer_Request));
      if (req == nullptr) return Error_OutOfMemory;
      req->thumbnailer = t;
      req->page = index;
      // The record is filled in and linked before the request begins, because pageArrived may run
      // before Cde_requestPageBegin returns.
      EdrThumbnailer_Request **tail = &t->requests;
      while (*tail != nullptr) tail = &(*tail)->next;
      *tail = req;
      int waiting = 0;
      int err = Cde_requestPageBegin(t->document, pageArrived, req, index, &req->handle, &waiting);
      if (err != 0) return err;
      // Both flags are needed: waiting can be 1 while pageArrived has already set loaded, and then
      // the page can be drawn now.
      if (waiting && !req->loaded) {
        *pending = 1;
        return 0;
      }
      req->loaded = 1;
    } else if (!req->loaded) {
      *pending = 1;
      return 0;
    }
  }
  int32_t section = 0, page = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &page, t->document, index);
  int claimed = 0;
  // An extended render buffer in use has to be claimed for the drawing, and it is given back below
  // only if this call claimed it.
  if (err == 0 && Cde_extendedRenderBufferInUse(t->kelda)) {
    claimed = Edr_Layout_claimRenderBuffer(t->kelda, 0);
    if (!claimed) err = Error_OutOfMemory;
  }
  if (err == 0) {
    err = ReserveMem_requireBegin(t->kelda, 1);
    if (err == 0) err = thumbnailPage(t, index, bitmap);
    ReserveMem_requireEnd(t->kelda);
    // Success without a bitmap becomes an error, so the container never takes it for a finished
    // thumbnail.
    if (err == 0 && *bitmap == nullptr) err = Error_MissingArgument;
  }
  // The request stays open until the drawing is over and is then ended whether or not it
  // succeeded, so a later call for this page starts a new one.
  if (req != nullptr) endRequest(t, req);
  if (claimed) Edr_Layout_freeRenderBuffer(t->kelda);
  return err;
}

// Its address also identifies the plug-in: EdrThumbnailer_fromEdr looks it up by this function.
void destroyPlugin(void *t) { EdrThumbnailer_destroy((EdrThumbnailer *)t); }

int createPlugin(Kelda_Context *kelda, Edr *document, void **plugin) {
  return EdrThumbnailer_create(kelda, document, plugin);
}

} // namespace

void EdrThumbnailer_register(Kelda_Context *kelda) { CDE_registerEdrPlugin(kelda, createPlugin); }

int EdrThumbnailer_create(Kelda_Context *kelda, Edr *document, void **out) {
  *out = nullptr;
  EdrThumbnailer *t = (EdrThumbnailer *)Pal_Mem_calloc(1, sizeof(EdrThumbnailer));
  if (t == nullptr) return Error_OutOfMemory;
  t->destroy = destroyPlugin;
  t->kelda = kelda;
  t->document = document;
  // Read once here; a later change of the property does not reach an existing thumbnailer.
  t->renderOnDemand =
      Pal_Properties_getInt(kelda, kelda->properties, "render.on.demand", 0) != 0;
  // Without a tiling context the thumbnailer is still created, with a null container and no update
  // handler.
  if (Render_slot(kelda)->tiling != nullptr) {
    int err = Tiling_Container_create(kelda, t, thumbnailRenderHandler, &t->container);
    if (err == 0)
      err = Edr_Display_registerUpdateFns(document, t, documentUpdateHandler, nullptr, nullptr,
                                          nullptr);
    if (err != 0) {
      Edr_Display_deregisterUpdateFns(document, t, documentUpdateHandler, nullptr, nullptr,
                                      nullptr);
      Tiling_Container_destroy(t->container);
      Pal_Mem_free(t);
      return err;
    }
  }
  *out = t;
  return 0;
}

void EdrThumbnailer_destroy(EdrThumbnailer *t) {
  if (t == nullptr) return;
  (void)Cde_onDemandAssertShuttingDownTrue(t->document);
  Edr_Display_deregisterUpdateFns(t->document, t, documentUpdateHandler, nullptr, nullptr,
                                  nullptr);
  // The container goes before the requests, since its render handler adds to and searches that
  // list, and after the update handler, which uses the container.
  Tiling_Container_destroy(t->container);
  while (t->requests != nullptr) endRequest(t, t->requests);
  Pal_Mem_free(t);
}

EdrThumbnailer *EdrThumbnailer_fromEdr(Edr *document) {
  return (EdrThumbnailer *)Edr_getPlugin(document, destroyPlugin);
}

Tiling_Container *EdrThumbnailer_getTilingContainer(EdrThumbnailer *t) {
  return t != nullptr ? t->container : nullptr;
}
