#include "ui/ue2/graphics/ue2_background.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/base/ue2_element_calls.h"

namespace {

typedef UE2BackgroundCache Cache;

IBackgroundClass *element(UE2Background *b) { return (IBackgroundClass *)b->elementInterface; }
const IBackground_Methods *slots(UE2Background *b) {
  return (const IBackground_Methods *)b->elementInterface->methodTable;
}
Cache *cacheOf(UE2Background *b) { return (Cache *)b->elementCache; }

uint32_t *dirty(Cache *c) { return &c->dirtyFlags; }
using ue2element::Locked;

} // namespace

/* ---- the element family ---- */

// The model that an application's own named backgrounds live in: its model
// flattened over the system's, or null when it loaded none (the factory then
// serves the system model's definitions alone).
static UiModel *applicationModel(UE2Application *application, Kelda_Context *ctx) {
  IApplicationClass *a = application->application;
  if (ctx == nullptr || UiModel_slot(ctx)->uiModelMan == nullptr || a == nullptr || a->runTimeContext == nullptr) return nullptr;
  return UiModelMan_getModel(UiModel_slot(ctx)->uiModelMan, (int32_t)a->runTimeContext->applicationId, 1, 0);
}

UE2Error *UE2Background_create(UE2Application *application, const char *styleName, UE2Background **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || application->client == nullptr || out == nullptr)
    return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  UE2ClientContext *client = application->client;
  if (UE2Client_getComponent(client, IControlMgr_ID) == nullptr)
    return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Kelda_Context *ctx = client->engine;
  Comp_lock(ctx);
  UiModel *model = applicationModel(application, ctx);
  if (model == nullptr) {
    Comp_unlock(ctx);
    return UE2Element_create(application, UE2Background_InterfaceID, (void *)styleName, out);
  }
  // Styles are looked up in the application's model first, and image paths
  // resolve against the application's resources.
  IBackgroundClass *made =
      IBackgroundClass_create(ctx, application->application->runTimeContext, model, styleName);
  if (made == nullptr) {
    Comp_unlock(ctx);
    return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  }
  UE2Background *h = UE2Element_fromInterface(application, &made->base);
  IUnknown_release(&made->base);
  Comp_unlock(ctx);
  if (h == nullptr) return UE2Error_createOutOfMemory(client);
  *out = h;
  return nullptr;
}

UE2Background *UE2Background_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Background_destroy(UE2Background *background) {
  UE2Element_destroy(background, [](void *c) { UE2Background_destroyCache((Cache *)c); });
}

IUnknownBaseClass *UE2Background_getInterface(UE2Background *background) {
  return background != nullptr ? background->elementInterface : nullptr;
}

UE2Error *UE2Background_createCache(UE2Application *application, Cache **slot) {
  if (application == nullptr || application->client == nullptr) {
    if (slot != nullptr) *slot = nullptr;
    return UE2Error_createOutOfMemory(nullptr);
  }
  UE2Error *e = UE2Element_createCache(application, sizeof(Cache), (void **)slot);
  if (e != nullptr) return e;
  e = UE2Bitmap_createCache(application, &(*slot)->imageCache);
  if (e != nullptr) {
    Pal_Mem_free(*slot);
    *slot = nullptr;
  }
  return e;
}

void UE2Background_copyCache(const Cache *source, Cache *destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  destination->imageStyle = source->imageStyle;
  if (source->imageCache != nullptr && destination->imageCache != nullptr)
    UE2Bitmap_copyCache(source->imageCache, destination->imageCache);
  destination->imageAlpha = source->imageAlpha;
  destination->colour = source->colour;
  destination->colourAlpha = source->colourAlpha;
  destination->tileWidth = source->tileWidth;
  destination->tileHeight = source->tileHeight;
  destination->autoResize = source->autoResize;
  destination->shareSource = source->shareSource;
  destination->orientation = source->orientation;
  destination->imageOrientation = source->imageOrientation;
  // The margins stay the destination's, and so do their dirty bits.
  destination->dirtyFlags = (source->dirtyFlags & ~(uint32_t)UE2Background_MarginsDirty) |
                            (destination->dirtyFlags & UE2Background_MarginsDirty);
}

void UE2Background_destroyCache(Cache *cache) {
  if (cache == nullptr) return;
  UE2Bitmap_destroyCache(cache->imageCache);
  Pal_Mem_free(cache);
}

/* ---- values ---- */

UE2Error *UE2Background_setImageStyle(UE2Background *b, int32_t style) {
  return ue2element::set<Cache>(b, dirty, UE2Background_ImageStyleDirty, [=](Cache *c) { c->imageStyle = style; },
             [=] { return slots(b)->setImageStyle(element(b), style); });
}

UE2Error *UE2Background_getImageStyle(UE2Background *b, int32_t *out) {
  if (out != nullptr) *out = 0;
  return ue2element::get<Cache>(b, out, dirty, UE2Background_ImageStyleDirty, [](Cache *c) { return c->imageStyle; },
             [=] { return slots(b)->getImageStyle(element(b)); });
}

UE2Error *UE2Background_setTileSizes(UE2Background *b, int32_t width, int32_t height) {
  return ue2element::set<Cache>(b, dirty, UE2Background_TileSizesDirty,
             [=](Cache *c) {
               c->tileWidth = width;
               c->tileHeight = height;
             },
             [=] { return slots(b)->setTileSizes(element(b), width, height); });
}

UE2Error *UE2Background_getTileSizes(UE2Background *b, int32_t *width, int32_t *height) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (width == nullptr || height == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  Cache *c = cacheOf(b);
  if (c != nullptr && (c->dirtyFlags & UE2Background_TileSizesDirty)) {
    *width = c->tileWidth;
    *height = c->tileHeight;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->getTileSizes(element(b), width, height));
}

UE2Error *UE2Background_setImageAlpha(UE2Background *b, uint8_t alpha) {
  return ue2element::set<Cache>(b, dirty, UE2Background_ImageAlphaDirty, [=](Cache *c) { c->imageAlpha = alpha; },
             [=] { return slots(b)->setImageAlpha(element(b), alpha); });
}

UE2Error *UE2Background_getImageAlpha(UE2Background *b, uint8_t *out) {
  if (out != nullptr) *out = 255;
  return ue2element::get<Cache>(b, out, dirty, UE2Background_ImageAlphaDirty, [](Cache *c) { return c->imageAlpha; },
             [=] { return slots(b)->getImageAlpha(element(b)); });
}

UE2Error *UE2Background_setColour(UE2Background *b, uint32_t colour) {
  return ue2element::set<Cache>(b, dirty, UE2Background_ColourDirty, [=](Cache *c) { c->colour = colour; },
             [=] { return slots(b)->setColour(element(b), colour); });
}

UE2Error *UE2Background_getColour(UE2Background *b, uint32_t *out) {
  if (out != nullptr) *out = 0;
  return ue2element::get<Cache>(b, out, dirty, UE2Background_ColourDirty, [](Cache *c) { return c->colour; },
             [=] { return slots(b)->getColour(element(b)); });
}

UE2Error *UE2Background_setColourAlpha(UE2Background *b, uint8_t alpha) {
  return ue2element::set<Cache>(b, dirty, UE2Background_ColourAlphaDirty, [=](Cache *c) { c->colourAlpha = alpha; },
             [=] { return slots(b)->setColourAlpha(element(b), alpha); });
}

UE2Error *UE2Background_getColourAlpha(UE2Background *b, uint8_t *out) {
  if (out != nullptr) *out = 0;
  return ue2element::get<Cache>(b, out, dirty, UE2Background_ColourAlphaDirty, [](Cache *c) { return c->colourAlpha; },
             [=] { return slots(b)->getColourAlpha(element(b)); });
}

UE2Error *UE2Background_setAutoResize(UE2Background *b, int32_t on) {
  return ue2element::set<Cache>(b, dirty, UE2Background_AutoResizeDirty, [=](Cache *c) { c->autoResize = on; },
             [=] { return slots(b)->setAutoResize(element(b), on); });
}

UE2Error *UE2Background_getAutoResize(UE2Background *b, int32_t *out) {
  if (out != nullptr) *out = 0;
  return ue2element::get<Cache>(b, out, dirty, UE2Background_AutoResizeDirty, [](Cache *c) { return c->autoResize; },
             [=] { return slots(b)->getAutoResize(element(b)); });
}

UE2Error *UE2Background_setShareSource(UE2Background *b, int32_t on) {
  return ue2element::set<Cache>(b, dirty, UE2Background_ShareSourceDirty, [=](Cache *c) { c->shareSource = on; },
             [=] { return slots(b)->setShareSource(element(b), on); });
}

UE2Error *UE2Background_getShareSource(UE2Background *b, int32_t *out) {
  if (out != nullptr) *out = 1;
  return ue2element::get<Cache>(b, out, dirty, UE2Background_ShareSourceDirty, [](Cache *c) { return c->shareSource; },
             [=] { return slots(b)->getShareSource(element(b)); });
}

UE2Error *UE2Background_setOrientation(UE2Background *b, int32_t orientation) {
  return ue2element::set<Cache>(b, dirty, UE2Background_OrientationDirty, [=](Cache *c) { c->orientation = orientation; },
             [=] { return slots(b)->setOrientation(element(b), orientation); });
}

UE2Error *UE2Background_getOrientation(UE2Background *b, int32_t *orientation, int32_t *imageOrientation) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (orientation == nullptr || imageOrientation == nullptr)
    return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  Cache *c = cacheOf(b);
  if (c != nullptr && (c->dirtyFlags & UE2Background_OrientationDirty)) {
    *orientation = c->orientation;
    *imageOrientation = c->imageOrientation;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->getOrientation(element(b), orientation, imageOrientation));
}

UE2Error *UE2Background_setPatchMargins(UE2Background *b, int32_t left, int32_t right, int32_t bottom, int32_t top) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->setPatchMargins(element(b), left, right, bottom, top));
}

UE2Error *UE2Background_getPatchMargins(UE2Background *b, int32_t *left, int32_t *right, int32_t *bottom,
                                        int32_t *top) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->getPatchMargins(element(b), left, right, bottom, top));
}

/* ---- the image ---- */

namespace {

// The cache a bitmap travels in when it has none of its own: its
// element's path as the pending image. A picture without a path (pixels
// or a snapshot) cannot be named, so it cannot travel.
UE2Error *cacheByPath(UE2Background *b, UE2Bitmap *bitmap) {
  IPBitmapClass *image = (IPBitmapClass *)UE2Bitmap_getInterface(bitmap);
  const IPBitmap_Methods *m = (const IPBitmap_Methods *)image->base.methodTable;
  char *path = m->getPath(image);
  if (path == nullptr) {
    int32_t width = 0, height = 0;
    IUnknown_release(m->getDimensions(image, &width, &height));
    if (width > 0 && height > 0) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  }
  UE2BitmapCache *c = nullptr;
  UE2Error *e = UE2Bitmap_createCache(b->application, &c);
  if (e != nullptr) {
    Pal_Mem_free(path);
    return e;
  }
  c->path = path;
  c->dirtyFlags = UE2Bitmap_PathDirty;
  bitmap->elementCache = c;
  return nullptr;
}

} // namespace

UE2Error *UE2Background_setImage(UE2Background *b, UE2Bitmap *bitmap) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (Cache *c = cacheOf(b)) {
    if (bitmap == nullptr) return nullptr;
    if (bitmap->elementCache == nullptr) {
      if (UE2Bitmap_getInterface(bitmap) == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
      if (UE2Error *e = cacheByPath(b, bitmap)) return e;
    }
    UE2Bitmap_copyCache((UE2BitmapCache *)bitmap->elementCache, c->imageCache);
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext,
                                slots(b)->setImage(element(b), (IPBitmapClass *)UE2Bitmap_getInterface(bitmap)));
}

UE2Error *UE2Background_getImage(UE2Background *b, UE2Bitmap **out) {
  if (out != nullptr) *out = nullptr;
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (out == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  IPBitmapClass *image = slots(b)->getImage(element(b));
  if (image == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  UE2Bitmap *h = UE2Bitmap_fromInterface(b->application, &image->base);
  IUnknown_release(image);
  if (h == nullptr) return UE2Error_createOutOfMemory(b->clientContext);
  if (Cache *c = cacheOf(b)) {
    UE2Error *e = UE2Bitmap_createCache(b->application, (UE2BitmapCache **)&h->elementCache);
    if (e != nullptr) {
      UE2Bitmap_destroy(h);
      return e;
    }
    UE2Bitmap_copyCache(c->imageCache, (UE2BitmapCache *)h->elementCache);
  }
  *out = h;
  return nullptr;
}
