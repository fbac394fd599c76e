// UE2 bitmaps: the application's handle to a bitmap element (a picture
// given by a path, raw pixels or a control snapshot). Path, share source
// and orientation are cached while the handle has an element cache; the
// rest always reaches the element.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_element.h"

enum { UE2Bitmap_InterfaceID = 0x1070001 };

typedef struct UE2ElementHandle UE2Bitmap;

enum {
  UE2Bitmap_PathDirty = 0x1,
  UE2Bitmap_ShareSourceDirty = 0x200,
  UE2Bitmap_OrientationDirty = 0x400
};

// Through the element factory, with the system UI model's "bitmap"
// properties of styleName.
UE2Error *UE2Bitmap_create(struct UE2Application *application, const char *styleName, UE2Bitmap **out);
UE2Bitmap *UE2Bitmap_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Bitmap_destroy(UE2Bitmap *bitmap);
// No lock, no reference added; null for null.
IUnknownBaseClass *UE2Bitmap_getInterface(UE2Bitmap *bitmap);
UE2Error *UE2Bitmap_createCache(struct UE2Application *application, UE2BitmapCache **slot);
void UE2Bitmap_copyCache(const UE2BitmapCache *source, UE2BitmapCache *destination);
void UE2Bitmap_destroyCache(UE2BitmapCache *cache);

UE2Error *UE2Bitmap_setPath(UE2Bitmap *bitmap, const char *path);
// A new copy the caller frees with UE2Mem_free; no path gives the
// out-of-memory error with *out null.
UE2Error *UE2Bitmap_getPath(UE2Bitmap *bitmap, char **out);
UE2Error *UE2Bitmap_setShareSource(UE2Bitmap *bitmap, int32_t share);
UE2Error *UE2Bitmap_getShareSource(UE2Bitmap *bitmap, int32_t *out);
UE2Error *UE2Bitmap_setOrientation(UE2Bitmap *bitmap, int32_t orientation);
UE2Error *UE2Bitmap_getOrientation(UE2Bitmap *bitmap, int32_t *orientation, int32_t *pictureOrientation);
UE2Error *UE2Bitmap_setPixels(UE2Bitmap *bitmap, int32_t width, int32_t height, const uint8_t *pixels);
UE2Error *UE2Bitmap_setScaleDimensions(UE2Bitmap *bitmap, int32_t width, int32_t height);
UE2Error *UE2Bitmap_setPadding(UE2Bitmap *bitmap, int32_t padding);
UE2Error *UE2Bitmap_getPadding(UE2Bitmap *bitmap, int32_t *out);
UE2Error *UE2Bitmap_getDimensions(UE2Bitmap *bitmap, int32_t *width, int32_t *height);
// status and error may each be null; *error receives the picture's failure
// (null while it has not failed). Success after the handle check.
UE2Error *UE2Bitmap_getStatus(UE2Bitmap *bitmap, uint32_t *status, UE2Error **error);
