// Image objects: a picture in the document, holding an image handle of the
// image framework made from a URL, a file or an existing image. The object
// follows the decoding: it counts as an activity of the document while the
// image loads (and in the load progress, task 1), learns the natural size
// from the decoder, asks the displays to redraw as frames arrive and counts
// as an animation while the image animates.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"

struct Url;
struct File;
struct Image_Handle;
struct Image_Info;

// Activity states of an image object.
enum { Edr_Image_None = 0, Edr_Image_Idle = 1, Edr_Image_Animating = 2, Edr_Image_Loading = 4 };

enum { Edr_Image_StartIdle = 0x1, Edr_Image_Deferred = 0x400 };

// A URL image at position relative to ref (the URL is copied); it is queued
// for the manager, which makes the image and starts the load. Image flags
// bit 0 make it start idle. 0 or an error (nothing is left made).
int Edr_Primitive_imageUrl(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const struct Url *url,
                           int32_t dispRes, int32_t reserved1, int32_t reserved2, int32_t requestedWidth,
                           int32_t requestedHeight, uint32_t imageFlags);
// As above for a URL image made without a load activity (a style sheet's
// fill image): its state starts at 0.
int Edr_Primitive_imageUrlQuiet(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const struct Url *url,
                                int32_t dispRes, uint32_t imageFlags);
// An image from an open file, taken over (closed on failure).
typedef int (*Edr_ImageOptionFn)(void *data, int key, void *value, int *type);
int Edr_Primitive_imageFile(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, struct File *file,
                            int32_t dispRes, Edr_ImageOptionFn callback, void *callbackData,
                            int32_t requestedWidth, int32_t requestedHeight, uint32_t imageFlags);
// An image object around an existing image handle, taken over.
int Edr_Primitive_imageHandle(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, struct Image_Handle *image);

// Replaces the source of the image object in *image (or makes one under
// parent when *image is null); the old image goes at the next purge.
int Edr_Obj_setImageUrlAttrs(Edr *doc, Edr_Obj parent, Edr_Obj *image, const struct Url *url, int32_t dispRes,
                             int32_t requestedWidth, int32_t requestedHeight);
// Outputs may be null; *url must hold null or an owned URL on entry. Other
// kinds: 0 and nothing set.
int Edr_Obj_getImageUrlAttrs(Edr *doc, void *unused, Edr_Obj obj, struct Url **url, uint16_t **mime,
                             int32_t *dispRes, int32_t *requestedWidth, int32_t *requestedHeight,
                             uint32_t *imageFlags, int *loaded);
int Edr_Obj_getImageUrlInfo(Edr *doc, Edr_Obj obj, struct Image_Info *info);
int Edr_Obj_getImageUrlNaturalSize(Edr *doc, Edr_Obj obj, int32_t *width, int32_t *height);

// Moves the object's activity state to target, keeping the document's
// activity, animation and progress counts balanced. The caller holds the
// write lock, or the object is not in the tree yet.
void Edr_ImageUrl_status(Edr_Obj obj, int target);
int Edr_ImageUrl_getStatus(Edr_Obj obj);
// The image framework's callbacks: parts of the picture arrived; the size
// became known.
void Edr_ImageUrl_update(void *obj, int x, int y, int width, int height);
void Edr_ImageUrl_resize(void *obj, int width, int height, int resolution);
// Stops the loading of every image of the document on a job, so that the
// caller never waits for the decoders; 0 when the job started (the work is
// then done on the calling thread and the pool's error returned).
int Edr_stopImages(Edr *doc);
// The progress feed of a document's resource loads; data is the document id.
int Edr_progressCallback(Kelda_Context *ctx, void *data, int a, int b, int c, int d);
