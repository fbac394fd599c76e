// UE2 backgrounds: the application's handle to a background element (image
// and image style, tile sizes, colour, alphas, auto-resize, share source,
// orientation and nine-patch margins) that it creates from a theme
// definition, reads back from controls and sets on them.
//
// Like every element handle it is a value object: while the handle carries
// an element cache (given to it by a control whose property cache is
// open), its setters record pending values there and its getters answer
// them first; the patch margins always go to the element.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_element.h"

enum {
  UE2Background_InterfaceID = 0x1070000,
  UE2Background_ImageDirty = 0x1,
  UE2Background_ImageStyleDirty = 0x2,
  UE2Background_ImageAlphaDirty = 0x4,
  UE2Background_ColourDirty = 0x8,
  UE2Background_ColourAlphaDirty = 0x10,
  UE2Background_TileSizesDirty = 0x20,
  UE2Background_TileWidthDirty = 0x40,
  UE2Background_TileHeightDirty = 0x80,
  UE2Background_AutoResizeDirty = 0x100,
  UE2Background_ShareSourceDirty = 0x200,
  UE2Background_OrientationDirty = 0x400,
  UE2Background_MarginsDirty = 0x7800 // left 0x800, right 0x1000, bottom 0x2000, top 0x4000
};

typedef struct UE2ElementHandle UE2Background;
typedef struct UE2ElementHandle UE2Bitmap;

// Through the element factory, with the system UI model's background
// definitions and, when styleName is given, those of that name. *out is
// cleared first and stays null on failure.
UE2Error *UE2Background_create(struct UE2Application *application, const char *styleName, UE2Background **out);
UE2Background *UE2Background_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Background_destroy(UE2Background *background);
// No lock, no reference added; null for null.
IUnknownBaseClass *UE2Background_getInterface(UE2Background *background);
// An empty background cache with its image's bitmap cache; the owner's
// client's out-of-memory error with the slot null.
UE2Error *UE2Background_createCache(struct UE2Application *application, UE2BackgroundCache **slot);
// Copies every pending value and its dirty bit except the patch margins:
// the destination keeps its own margins and their bits.
void UE2Background_copyCache(const UE2BackgroundCache *source, UE2BackgroundCache *destination);
void UE2Background_destroyCache(UE2BackgroundCache *cache);

UE2Error *UE2Background_setImageStyle(UE2Background *background, int32_t style);
UE2Error *UE2Background_getImageStyle(UE2Background *background, int32_t *out);
UE2Error *UE2Background_setTileSizes(UE2Background *background, int32_t width, int32_t height);
// Both outs are required.
UE2Error *UE2Background_getTileSizes(UE2Background *background, int32_t *width, int32_t *height);
// Without an element cache the element takes the bitmap's picture (null
// removes it). With one, the bitmap travels by its pending path, or by its
// element's path when it has no cache of its own; a bitmap holding pixels
// without a path cannot travel and gives 0x10000003.
UE2Error *UE2Background_setImage(UE2Background *background, UE2Bitmap *bitmap);
// A new bitmap handle the caller destroys (an empty bitmap when the
// background has none); with an element cache it carries the pending image.
UE2Error *UE2Background_getImage(UE2Background *background, UE2Bitmap **out);
UE2Error *UE2Background_setImageAlpha(UE2Background *background, uint8_t alpha);
UE2Error *UE2Background_getImageAlpha(UE2Background *background, uint8_t *out);
UE2Error *UE2Background_setColour(UE2Background *background, uint32_t colour);
UE2Error *UE2Background_getColour(UE2Background *background, uint32_t *out);
UE2Error *UE2Background_setColourAlpha(UE2Background *background, uint8_t alpha);
UE2Error *UE2Background_getColourAlpha(UE2Background *background, uint8_t *out);
UE2Error *UE2Background_setAutoResize(UE2Background *background, int32_t on);
UE2Error *UE2Background_getAutoResize(UE2Background *background, int32_t *out);
UE2Error *UE2Background_setShareSource(UE2Background *background, int32_t on);
UE2Error *UE2Background_getShareSource(UE2Background *background, int32_t *out);
UE2Error *UE2Background_setOrientation(UE2Background *background, int32_t orientation);
// Both outs are required.
UE2Error *UE2Background_getOrientation(UE2Background *background, int32_t *orientation, int32_t *imageOrientation);
// Never cached. Any out may be null.
UE2Error *UE2Background_setPatchMargins(UE2Background *background, int32_t left, int32_t right, int32_t bottom,
                                        int32_t top);
UE2Error *UE2Background_getPatchMargins(UE2Background *background, int32_t *left, int32_t *right,
                                        int32_t *bottom, int32_t *top);
