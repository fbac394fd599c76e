#include "ui/ue2/elements_least.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/elements.h"
#include "ui/ue2/ue2_bitmap.h"

/* ---- background ---- */

UE2Error *UE2Background_create(UE2Application *application, const char *styleName, UE2Background **out) {
  return UE2Element_create(application, UE2Background_InterfaceID, (void *)styleName, out);
}

UE2Background *UE2Background_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Background_destroy(UE2Background *background) {
  UE2Element_destroy(background, [](void *c) { UE2Background_destroyCache((UE2BackgroundCache *)c); });
}

IUnknownBaseClass *UE2Background_getInterface(UE2Background *background) {
  return background != nullptr ? background->elementInterface : nullptr;
}

UE2Error *UE2Background_createCache(UE2Application *application, UE2BackgroundCache **slot) {
  UE2Error *e = UE2Element_createCache(application, sizeof(UE2BackgroundCache), (void **)slot);
  if (e != nullptr) return e;
  e = UE2Bitmap_createCache(application, &(*slot)->imageCache);
  if (e != nullptr) {
    Pal_Mem_free(*slot);
    *slot = nullptr;
  }
  return e;
}

void UE2Background_copyCache(const UE2BackgroundCache *source, UE2BackgroundCache *target) {
  if (source == nullptr || target == nullptr || source == target) return;
  UE2BitmapCache *image = target->imageCache;
  *target = *source;
  target->imageCache = image;
  UE2Bitmap_copyCache(source->imageCache, image);
}

void UE2Background_destroyCache(UE2BackgroundCache *cache) {
  if (cache == nullptr) return;
  UE2Bitmap_destroyCache(cache->imageCache);
  Pal_Mem_free(cache);
}

UE2Error *UE2Background_setImage(UE2Background *b, UE2Bitmap *bitmap) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Kelda_Context *ctx = UE2Element_engine(b);
  Comp_lock(ctx);
  UE2Error *result = nullptr;
  if (UE2BackgroundCache *c = (UE2BackgroundCache *)b->elementCache) {
    if (bitmap != nullptr && bitmap->elementCache == nullptr)
      result = UE2Bitmap_createCache(b->application, (UE2BitmapCache **)&bitmap->elementCache);
    if (result == nullptr && bitmap != nullptr) UE2Bitmap_copyCache((UE2BitmapCache *)bitmap->elementCache, c->imageCache);
  } else {
    IBackgroundClass *e = (IBackgroundClass *)b->elementInterface;
    result = UE2Error_fromInterface(b->clientContext, ((const IBackground_Methods *)e->base.methodTable)
                                                          ->setImage(e, (IPBitmapClass *)UE2Bitmap_getInterface(bitmap)));
  }
  Comp_unlock(ctx);
  return result;
}

UE2Error *UE2Background_getImage(UE2Background *b, UE2Bitmap **out) {
  if (out != nullptr) *out = nullptr;
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (out == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Kelda_Context *ctx = UE2Element_engine(b);
  Comp_lock(ctx);
  IBackgroundClass *e = (IBackgroundClass *)b->elementInterface;
  IPBitmapClass *image = ((const IBackground_Methods *)e->base.methodTable)->getImage(e);
  UE2Error *result = nullptr;
  if (image != nullptr) {
    UE2Bitmap *h = UE2Bitmap_fromInterface(b->application, &image->base);
    IUnknown_release(image);
    if (h == nullptr) {
      result = UE2Error_createOutOfMemory(b->clientContext);
    } else if (UE2BackgroundCache *c = (UE2BackgroundCache *)b->elementCache) {
      result = UE2Bitmap_createCache(b->application, (UE2BitmapCache **)&h->elementCache);
      if (result == nullptr) UE2Bitmap_copyCache(c->imageCache, (UE2BitmapCache *)h->elementCache);
      else {
        UE2Bitmap_destroy(h);
        h = nullptr;
      }
    }
    *out = h;
  }
  Comp_unlock(ctx);
  return result;
}

/* ---- font ---- */

UE2Font *UE2Font_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Font_destroy(UE2Font *font) {
  UE2Element_destroy(font, [](void *c) { UE2Font_destroyCache((UE2FontCache *)c); });
}

IUnknownBaseClass *UE2Font_getInterface(UE2Font *font) { return font != nullptr ? font->elementInterface : nullptr; }

UE2Error *UE2Font_createCache(UE2Application *application, UE2FontCache **slot) {
  return UE2Element_createCache(application, sizeof(UE2FontCache), (void **)slot);
}

void UE2Font_copyCache(const UE2FontCache *source, UE2FontCache *destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  char *name = UE2Element_copyText(source->name, nullptr);
  Pal_Mem_free(destination->name);
  *destination = *source;
  destination->name = name;
}

void UE2Font_destroyCache(UE2FontCache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->name);
  Pal_Mem_free(cache);
}

/* ---- text parameters ---- */

UE2TextParams *UE2TextParams_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2TextParams_destroy(UE2TextParams *params) {
  UE2Element_destroy(params, [](void *c) { UE2TextParams_destroyCache((UE2TextParamsCache *)c); });
}

IUnknownBaseClass *UE2TextParams_getInterface(UE2TextParams *params) {
  return params != nullptr ? params->elementInterface : nullptr;
}

UE2Error *UE2TextParams_createCache(UE2Application *application, UE2TextParamsCache **slot) {
  return UE2Element_createCache(application, sizeof(UE2TextParamsCache), (void **)slot);
}

void UE2TextParams_copyCache(const UE2TextParamsCache *source, UE2TextParamsCache *destination) {
  if (source != nullptr && destination != nullptr) *destination = *source;
}

void UE2TextParams_destroyCache(UE2TextParamsCache *cache) { Pal_Mem_free(cache); }
