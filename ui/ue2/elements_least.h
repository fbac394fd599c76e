// The background, font and text-parameter element handles in the form the
// control handles need: life cycle, element caches and the background's
// image. Their full APIs take this file's place.
#pragma once

#include <stdint.h>

#include "ui/ue2/ue2_element.h"

enum { UE2Background_InterfaceID = 0x1070000, UE2Font_InterfaceID = 0x1070003, UE2TextParams_InterfaceID = 0x1070005 };

typedef struct UE2ElementHandle UE2Background;
typedef struct UE2ElementHandle UE2Bitmap;
typedef struct UE2ElementHandle UE2Font;
typedef struct UE2ElementHandle UE2TextParams;

UE2Error *UE2Background_create(struct UE2Application *application, const char *styleName, UE2Background **out);
UE2Background *UE2Background_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Background_destroy(UE2Background *background);
IUnknownBaseClass *UE2Background_getInterface(UE2Background *background);
// An empty background cache with its image's bitmap cache.
UE2Error *UE2Background_createCache(struct UE2Application *application, UE2BackgroundCache **slot);
void UE2Background_copyCache(const UE2BackgroundCache *source, UE2BackgroundCache *target);
void UE2Background_destroyCache(UE2BackgroundCache *cache);
// With an element cache, the bitmap's cache (made empty when it has none)
// is copied into the background cache's image; otherwise the element's
// image is set.
UE2Error *UE2Background_setImage(UE2Background *background, UE2Bitmap *bitmap);
// A new bitmap handle (null when the background has no image); with an
// element cache the bitmap handle gets a copy of the pending image.
UE2Error *UE2Background_getImage(UE2Background *background, UE2Bitmap **out);

UE2Font *UE2Font_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Font_destroy(UE2Font *font);
IUnknownBaseClass *UE2Font_getInterface(UE2Font *font);
UE2Error *UE2Font_createCache(struct UE2Application *application, UE2FontCache **slot);
void UE2Font_copyCache(const UE2FontCache *source, UE2FontCache *destination);
void UE2Font_destroyCache(UE2FontCache *cache);

UE2TextParams *UE2TextParams_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2TextParams_destroy(UE2TextParams *params);
IUnknownBaseClass *UE2TextParams_getInterface(UE2TextParams *params);
UE2Error *UE2TextParams_createCache(struct UE2Application *application, UE2TextParamsCache **slot);
void UE2TextParams_copyCache(const UE2TextParamsCache *source, UE2TextParamsCache *destination);
void UE2TextParams_destroyCache(UE2TextParamsCache *cache);
