#include "ui/ue2/graphics/ue2_bitmap.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/elements.h"

namespace {

IPBitmapClass *element(UE2Bitmap *b) { return (IPBitmapClass *)b->elementInterface; }
const IPBitmap_Methods *slots(UE2Bitmap *b) { return (const IPBitmap_Methods *)b->elementInterface->methodTable; }
UE2BitmapCache *cacheOf(UE2Bitmap *b) { return (UE2BitmapCache *)b->elementCache; }

struct Locked {
  Kelda_Context *ctx;
  explicit Locked(UE2Bitmap *b) : ctx(UE2Element_engine(b)) { Comp_lock(ctx); }
  ~Locked() { Comp_unlock(ctx); }
};

} // namespace

UE2Error *UE2Bitmap_create(UE2Application *application, const char *styleName, UE2Bitmap **out) {
  return UE2Element_create(application, UE2Bitmap_InterfaceID, (void *)styleName, out);
}

UE2Bitmap *UE2Bitmap_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Bitmap_destroy(UE2Bitmap *bitmap) {
  UE2Element_destroy(bitmap, [](void *c) { UE2Bitmap_destroyCache((UE2BitmapCache *)c); });
}

IUnknownBaseClass *UE2Bitmap_getInterface(UE2Bitmap *bitmap) {
  return bitmap != nullptr ? bitmap->elementInterface : nullptr;
}

UE2Error *UE2Bitmap_createCache(UE2Application *application, UE2BitmapCache **slot) {
  return UE2Element_createCache(application, sizeof(UE2BitmapCache), (void **)slot);
}

void UE2Bitmap_copyCache(const UE2BitmapCache *source, UE2BitmapCache *destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  int failed = 0;
  char *path = UE2Element_copyText(source->path, &failed);
  Pal_Mem_free(destination->path);
  destination->path = path;
  destination->dirtyFlags = source->dirtyFlags;
  destination->shareSource = source->shareSource;
  destination->orientation = source->orientation;
  destination->pictureOrientation = source->pictureOrientation;
}

void UE2Bitmap_destroyCache(UE2BitmapCache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->path);
  Pal_Mem_free(cache);
}

UE2Error *UE2Bitmap_setPath(UE2Bitmap *b, const char *path) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (UE2BitmapCache *c = cacheOf(b)) {
    int failed = 0;
    char *copy = UE2Element_copyText(path, &failed);
    if (failed) return UE2Error_createOutOfMemory(b->clientContext);
    Pal_Mem_free(c->path);
    c->path = copy;
    c->dirtyFlags |= UE2Bitmap_PathDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->setPath(element(b), path));
}

UE2Error *UE2Bitmap_getPath(UE2Bitmap *b, char **out) {
  if (out != nullptr) *out = nullptr;
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (out == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  char *path = nullptr;
  {
    Locked lock(b);
    UE2BitmapCache *c = cacheOf(b);
    if (c != nullptr && (c->dirtyFlags & UE2Bitmap_PathDirty)) path = UE2Element_copyText(c->path, nullptr);
    else path = slots(b)->getPath(element(b));
  }
  if (path == nullptr) return UE2Error_createOutOfMemory(b->clientContext);
  *out = path;
  return nullptr;
}

UE2Error *UE2Bitmap_setShareSource(UE2Bitmap *b, int32_t share) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (UE2BitmapCache *c = cacheOf(b)) {
    c->shareSource = share;
    c->dirtyFlags |= UE2Bitmap_ShareSourceDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->setShareSource(element(b), share));
}

UE2Error *UE2Bitmap_getShareSource(UE2Bitmap *b, int32_t *out) {
  if (out != nullptr) *out = 1;
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (out == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  UE2BitmapCache *c = cacheOf(b);
  *out = c != nullptr && (c->dirtyFlags & UE2Bitmap_ShareSourceDirty) ? c->shareSource
                                                                      : slots(b)->getShareSource(element(b));
  return nullptr;
}

UE2Error *UE2Bitmap_setOrientation(UE2Bitmap *b, int32_t orientation) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (UE2BitmapCache *c = cacheOf(b)) {
    c->orientation = orientation;
    c->dirtyFlags |= UE2Bitmap_OrientationDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->setOrientation(element(b), orientation));
}

UE2Error *UE2Bitmap_getOrientation(UE2Bitmap *b, int32_t *orientation, int32_t *picture) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (orientation == nullptr || picture == nullptr)
    return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  UE2BitmapCache *c = cacheOf(b);
  if (c != nullptr && (c->dirtyFlags & UE2Bitmap_OrientationDirty)) {
    *orientation = c->orientation;
    *picture = c->pictureOrientation;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->getOrientation(element(b), orientation, picture));
}

UE2Error *UE2Bitmap_setPixels(UE2Bitmap *b, int32_t width, int32_t height, const uint8_t *pixels) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->setPixels(element(b), width, height, pixels));
}

UE2Error *UE2Bitmap_setScaleDimensions(UE2Bitmap *b, int32_t width, int32_t height) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->setScaleDimensions(element(b), width, height));
}

UE2Error *UE2Bitmap_setPadding(UE2Bitmap *b, int32_t padding) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->setPadding(element(b), padding));
}

UE2Error *UE2Bitmap_getPadding(UE2Bitmap *b, int32_t *out) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (out == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->getPadding(element(b), out));
}

UE2Error *UE2Bitmap_getDimensions(UE2Bitmap *b, int32_t *width, int32_t *height) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (width == nullptr || height == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  return UE2Error_fromInterface(b->clientContext, slots(b)->getDimensions(element(b), width, height));
}

UE2Error *UE2Bitmap_getStatus(UE2Bitmap *b, uint32_t *status, UE2Error **error) {
  if (error != nullptr) *error = nullptr;
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  IErrorClass *e = nullptr;
  slots(b)->getStatus(element(b), status, error != nullptr ? &e : nullptr);
  if (error != nullptr) *error = UE2Error_fromInterface(b->clientContext, e);
  return nullptr;
}
