// UE2 images: the application's handle to an image control
// (ui/interfaces/ctrl_image.h), which shows a picture as its background
// (set with the common background calls, usually from a bitmap) and
// decides how it is decoded and drawn: decode mode (1: in the background,
// with decode events), asynchronous-request bits, thumbnail display policy,
// subsample mode and placeholder pictures.
//
// The image's property cache adds the decode mode, the thumbnail policy and
// the subsample mode to the common cache; its end applies them after the
// common values in one pass (a failing decode mode stops the rest). The
// request bits and placeholders are never cached.
//
// The decode handler runs on the UE2 event thread with (application, image
// handle, decode code, UE2Error for code 0x8 or null, user data); the error
// is destroyed after the call.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "ui/ue2/base/ue2_control.h"

typedef struct UE2Image { UE2Control control; } UE2Image;

// (application, image, decode code, const UE2Error * or null, user data).
typedef UE2Event_Handler4 UE2Image_DecodeHandler;

// The image's cache: the common record, then its own pending values.
typedef struct UE2ImagePropertyCache {
  UE2PropertyCache common;
  int32_t decodeMode;      // bit 0x80
  int32_t thumbnailPolicy; // bit 0x100
  int32_t subsampleMode;   // bit 0x200, with the two below
  int32_t subsampleFirst;
  int32_t subsampleSecond;
} UE2ImagePropertyCache;

enum {
  UE2Image_CacheDecodeMode = 0x80,
  UE2Image_CacheThumbnail = 0x100,
  UE2Image_CacheSubsample = 0x200
};

UE2Error *UE2Image_create(struct UE2Application *application, const char *resourceName, int32_t controlId,
                          int32_t x, int32_t y, UE2Image **out);
void UE2Image_destroy(UE2Image *handle);
UE2Image *UE2Image_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
UE2Image *UE2Image_fromControl(UE2Control *handle, int addReference);
IUnknownBaseClass *UE2Image_getInterface(UE2Image *handle);
UE2Error *UE2Image_beginPropertyCache(UE2Image *handle);
UE2Error *UE2Image_endPropertyCache(UE2Image *handle);

UE2Error *UE2Image_setDecodeMode(UE2Image *handle, int32_t mode);
UE2Error *UE2Image_getDecodeMode(UE2Image *handle, int32_t *out);
// Always null once the handle is good.
UE2Error *UE2Image_setThumbnailDisplay(UE2Image *handle, int32_t policy);
UE2Error *UE2Image_getThumbnailDisplay(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setSubsampleMode(UE2Image *handle, int32_t mode, int32_t first, int32_t second);
// Every out is required (0x10000003, nothing written, otherwise).
UE2Error *UE2Image_getSubsampleMode(UE2Image *handle, int32_t *mode, int32_t *first, int32_t *second);
UE2Error *UE2Image_setAsyncRequest(UE2Image *handle, uint32_t bits);
UE2Error *UE2Image_getAsyncRequest(UE2Image *handle, uint32_t *out);
// index 0..3 (others: 0x10000003); url null clears the entry.
UE2Error *UE2Image_setPlaceholder(UE2Image *handle, uint32_t index, const char *url);
// mask: the decode codes wanted (0x1..0x400; other bits are dropped). A
// null handler removes those codes from the registration.
UE2Error *UE2Image_setOnDecodeHandler(UE2Image *handle, UE2Image_DecodeHandler handler, void *userData,
                                      uint32_t mask);

// The common control operations (ue2_control.h) under this type's names.
UE2Error *UE2Image_getID(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_getName(UE2Image *handle, char **out);
UE2Error *UE2Image_setName(UE2Image *handle, const char *name);
UE2Error *UE2Image_setProperty(UE2Image *handle, uint32_t number, int32_t value);
UE2Error *UE2Image_getProperty(UE2Image *handle, uint32_t number, int32_t *out);
UE2Error *UE2Image_setPosition(UE2Image *handle, int32_t x, int32_t y);
UE2Error *UE2Image_getPosition(UE2Image *handle, int32_t *x, int32_t *y);
UE2Error *UE2Image_setDimensions(UE2Image *handle, int32_t width, int32_t height);
UE2Error *UE2Image_getDimensions(UE2Image *handle, int32_t *width, int32_t *height);
UE2Error *UE2Image_setScale(UE2Image *handle, int32_t xPercent, int32_t yPercent);
UE2Error *UE2Image_getScale(UE2Image *handle, int32_t *xPercent, int32_t *yPercent);
UE2Error *UE2Image_setRotation(UE2Image *handle, int32_t rotation);
UE2Error *UE2Image_getRotation(UE2Image *handle, uint16_t *out);
UE2Error *UE2Image_setAlpha(UE2Image *handle, int32_t alpha);
UE2Error *UE2Image_getAlpha(UE2Image *handle, uint8_t *out);
UE2Error *UE2Image_setPropertyMatrix3d(UE2Image *handle, uint32_t number, const int32_t *matrix);
UE2Error *UE2Image_getPropertyMatrix3d(UE2Image *handle, uint32_t number, int32_t *matrix);
UE2Error *UE2Image_setOrigin(UE2Image *handle, int32_t x, int32_t y);
UE2Error *UE2Image_getOrigin(UE2Image *handle, int32_t *x, int32_t *y);
UE2Error *UE2Image_setVisible(UE2Image *handle, int32_t visible);
UE2Error *UE2Image_getVisible(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setEnabled(UE2Image *handle, int32_t enabled);
UE2Error *UE2Image_getEnabled(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setData(UE2Image *handle, intptr_t data);
UE2Error *UE2Image_getData(UE2Image *handle, intptr_t *out);
UE2Error *UE2Image_setAcceleratorKey(UE2Image *handle, int32_t key);
UE2Error *UE2Image_getAcceleratorKey(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setFocusIndex(UE2Image *handle, int32_t index);
UE2Error *UE2Image_getFocusIndex(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setDragSupport(UE2Image *handle, int32_t support);
UE2Error *UE2Image_getDragSupport(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_getDisplayed(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setFocus(UE2Image *handle);
UE2Error *UE2Image_getFocus(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setInteractionStyle(UE2Image *handle, int32_t style);
UE2Error *UE2Image_getInteractionStyle(UE2Image *handle, int32_t *out);
UE2Error *UE2Image_setStyle(UE2Image *handle, const char *name);
UE2Error *UE2Image_applyStyle(UE2Image *handle, const char *name);
UE2Error *UE2Image_addConstraint(UE2Image *handle, int32_t constraint, int32_t value);
UE2Error *UE2Image_addPercentageConstraint(UE2Image *handle, int32_t constraint, int32_t percent);
UE2Error *UE2Image_removeConstraints(UE2Image *handle, int32_t constraint);
UE2Error *UE2Image_applyEffect(UE2Image *handle, void *effect);
UE2Error *UE2Image_positionBelow(UE2Image *handle, UE2Control *other);
UE2Error *UE2Image_positionAbove(UE2Image *handle, UE2Control *other);
UE2Error *UE2Image_getRenderBounds(UE2Image *handle, int32_t *x, int32_t *y, int32_t *width, int32_t *height);
UE2Error *UE2Image_getImageSnapshot(UE2Image *handle, int32_t x, int32_t y, int32_t width, int32_t height, UE2Bitmap **out);
UE2Error *UE2Image_setFlag(UE2Image *handle, int32_t index, int32_t on);
UE2Error *UE2Image_getFlag(UE2Image *handle, int32_t index, int32_t *out);
UE2Error *UE2Image_addDragOverCandidate(UE2Image *handle, UE2Control *candidate);
UE2Error *UE2Image_removeDragOverCandidate(UE2Image *handle, UE2Control *candidate);
UE2Error *UE2Image_setBackground(UE2Image *handle, UE2Background *background);
UE2Error *UE2Image_getBackground(UE2Image *handle, UE2Background **out);
UE2Error *UE2Image_setBorder(UE2Image *handle, UE2Border *border);
UE2Error *UE2Image_getBorder(UE2Image *handle, UE2Border **out);
UE2Error *UE2Image_setMesh(UE2Image *handle, UE2Mesh *mesh);
UE2Error *UE2Image_getMesh(UE2Image *handle, UE2Mesh **out);
UE2Error *UE2Image_setBackgroundProperties(UE2Image *handle, ...);
UE2Error *UE2Image_setBorderProperties(UE2Image *handle, ...);
UE2Error *UE2Image_setOnFocusHandler(UE2Image *handle, UE2Control_FocusHandler handler, void *userData);
UE2Error *UE2Image_setOnMouseHandler(UE2Image *handle, UE2Control_MouseHandler handler, void *userData, uint32_t kinds);
UE2Error *UE2Image_setOnGestureHandler(UE2Image *handle, UE2Control_GestureHandler handler, void *userData);
UE2Error *UE2Image_setOnKeyHandler(UE2Image *handle, UE2Control_KeyHandler handler, void *userData);
UE2Error *UE2Image_setOnRolloverHandler(UE2Image *handle, UE2Control_RolloverHandler handler, void *userData);
UE2Error *UE2Image_setOnRolloutHandler(UE2Image *handle, UE2Control_RolloutHandler handler, void *userData);
UE2Error *UE2Image_setOnDragHandler(UE2Image *handle, UE2Control_DragHandler handler, void *userData, uint32_t kinds);
UE2Error *UE2Image_setOnDragOverHandler(UE2Image *handle, UE2Control_DragOverHandler handler, void *userData, uint32_t kinds);
UE2Error *UE2Image_setKeyFilters(UE2Image *handle, ...);
UE2Error *UE2Image_setPropertyInternal(UE2Image *handle, uint32_t number, int32_t value);
UE2Error *UE2Image_getPropertyInternal(UE2Image *handle, uint32_t number, int32_t *out);
