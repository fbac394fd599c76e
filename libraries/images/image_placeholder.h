// Placeholder pictures shown in place of an image that is loading, damaged,
// unreachable or of an unknown format, and a background pattern. Their PNG
// files are compiled in and published as ROM files under the resource
// root; start-up loads each once (a property may name another source).
// The index of a placeholder is the failure kind a claim reports. A second
// table maps MIME type patterns to placeholder names.
//
// The retrieval functions change the set without a lock: call them from one
// thread at a time.
#pragma once

#include <stdint.h>

struct Kelda_Context;
struct Wasp_Bitmap;
struct Wasp_Screen;
struct Image_Handle;

enum {
  ImagePlaceholder_Loading = 0,
  ImagePlaceholder_Damaged = 1,
  ImagePlaceholder_Unreachable = 2,
  ImagePlaceholder_UnknownFormat = 3,
  ImagePlaceholder_Background = 4,
  ImagePlaceholder_Count = 5
};

// One compiled-in picture: its ROM file name and PNG bytes.
typedef struct ImagePlaceholder_Picture {
  const char *romName;
  const unsigned char *data;
  uint32_t size;
} ImagePlaceholder_Picture;
extern const ImagePlaceholder_Picture ImagePlaceholder_pictures[ImagePlaceholder_Count];

typedef struct ImagePlaceholder_Set ImagePlaceholder_Set;

// Publishes the five pictures as ROM files.
void ImagePlaceholder_RomFiles_register(struct Kelda_Context *ctx);
// Loads the placeholders (root: the resource root URL text, null = empty).
// 0; 16 without a context; 1 when out of memory (nothing is kept). A
// placeholder whose source fails is left out.
int ImagePlaceholder_initialise(struct Kelda_Context *ctx, const uint16_t *root);
void ImagePlaceholder_finalise(struct Kelda_Context *ctx);
// The bitmap of a placeholder (owned by the set), or null.
struct Wasp_Bitmap *ImagePlaceholder_retrieve(struct Kelda_Context *ctx, int index);
// An image showing the placeholder (owned by the set); the image takes the
// bitmap over, so retrieve gives null for that index afterwards.
struct Image_Handle *ImagePlaceholder_retrieveImage(struct Kelda_Context *ctx, int index, int32_t resolution,
                                                    int (*option)(void *data, int key, void *value, int *type),
                                                    void *optionData);
// The bitmap turned to the screen's rotation (owned by the set), or null.
struct Wasp_Bitmap *ImagePlaceholder_retrieveRot(struct Kelda_Context *ctx, int index,
                                                 const struct Wasp_Screen *screen);
// Maps a MIME pattern ("image/png", or "image/*") to a placeholder name;
// the newest registration wins. 0, 16 or 1.
int ImagePlaceholder_registerPlaceholderForMime(struct Kelda_Context *ctx, const char *pattern, const char *name);
const char *ImagePlaceholder_getPlaceholderForMime(struct Kelda_Context *ctx, const uint16_t *mimeType);
// Lists each distinct name once: start with index -1, then pass the index
// handed back. Null at the end.
const char *ImagePlaceholder_getNextMimePlaceholder(struct Kelda_Context *ctx, int index, int *outIndex);
