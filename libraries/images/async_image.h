// An asynchronous image: what image controls and shape fills hold for a
// picture loaded by URL. It wraps an image made with Image_Flag_Async, asks
// for its information on the queue, decodes an embedded thumbnail first when
// the file has one, decodes the full picture at the levels the caller wants,
// and keeps a status word that a callback follows. A placeholder picture
// stands in meanwhile or after a failure.
#pragma once

#include <stdint.h>

#include "libraries/images/image.h"

struct Url;
struct Wasp_Bitmap;

typedef struct AsyncImage AsyncImage;

// Configuration bits.
enum {
  AsyncImage_Config_Queue = 0x1,        // decode through the queue when bitmaps are asked for
  AsyncImage_Config_RememberFull = 0x2, // a delivered full decode is taken at once next time
  AsyncImage_Config_RememberThumb = 0x4,
  AsyncImage_Config_ThumbAtOnce = 0x8,
  AsyncImage_Config_KeepBitmaps = 0x10 // keep bitmaps on release
};

// Status bits.
enum {
  AsyncImage_InfoAsked = 0x1,
  AsyncImage_InfoKnown = 0x2,
  AsyncImage_Ready = 0x4, // the picture asked for is there
  AsyncImage_Error = 0x8,
  AsyncImage_ThumbError = 0x10,
  AsyncImage_Pending = 0x20,
  AsyncImage_PlaceholderShown = 0x40,
  AsyncImage_ThumbReady = 0x80,
  AsyncImage_FullReady = 0x100,
  AsyncImage_Arrived = 0x200
};

// Claim modes.
enum { AsyncImage_Claim_None = 0, AsyncImage_Claim_Thumb = 1, AsyncImage_Claim_Preview = 2, AsyncImage_Claim_Full = 3 };

typedef void (*AsyncImage_Callback)(void *data, AsyncImage *image, uint32_t status, int error);

// flags bit 1: never share the image's instance. *out cleared first.
int AsyncImage_create(Kelda_Context *ctx, const struct Url *url, int displayResolution, void *resolutionData,
                      uint32_t flags, AsyncImage **out);
// A second object on the same image and placeholders, with no thumbnail,
// no pending decodes and no callback.
int AsyncImage_copy(AsyncImage *image, AsyncImage **out);
void AsyncImage_destroy(AsyncImage *image);
void AsyncImage_requestInfo(AsyncImage *image);
// 1 when the information is known (outputs may be null), else 0 and zeros.
int AsyncImage_getInfo(AsyncImage *image, int32_t *width, int32_t *height, int *hasThumbnail, int *hasAlpha,
                       uint8_t *orientation);
int AsyncImage_getThumbInfo(AsyncImage *image, int *present, int32_t *width, int32_t *height);
// 8 before the information is known. *pending 1 until bitmaps are there;
// *id the decode's id, -1 without one.
int AsyncImage_claim(AsyncImage *image, int mode, uint32_t startLevel, uint32_t maximumLevel, int *pending, int *id);
// The thumbnail's bitmaps for claim modes 1 and 2, else the full picture's
// (owned by the image; valid until released).
int AsyncImage_getBitmaps(AsyncImage *image, int *delivered, struct Wasp_Bitmap **bitmap, struct Wasp_Bitmap **alpha);
void AsyncImage_release(AsyncImage *image);
void AsyncImage_clearDecodeFlags(AsyncImage *image, int thumbnailOnly);
void AsyncImage_setConfig(AsyncImage *image, uint32_t bits);
uint32_t AsyncImage_getConfig(AsyncImage *image);
void AsyncImage_getStatus(AsyncImage *image, uint32_t *status, int *error);
void AsyncImage_setCallback(AsyncImage *image, AsyncImage_Callback callback, void *data, uint32_t *status, int *error);
struct Url *AsyncImage_getUrl(AsyncImage *image);
// The picture to show meanwhile (or after a failure), or null.
Image_Handle *AsyncImage_getPlaceholder(AsyncImage *image);
// index 0-4 (else 8); a null url clears it.
int AsyncImage_setPlaceholder(AsyncImage *image, int index, const struct Url *url);
