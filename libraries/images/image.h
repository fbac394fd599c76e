// Image handles, in their least form: the document model halts and destroys
// the image of an image object, and pauses background decoding while a
// document is torn down. Decoding comes with the images subsystem proper.
#pragma once

#include "libraries/platform/alien_types.h"

typedef struct Image Image;

// Detaches the handle from its decode work; null allowed.
void Image_halt(Image *image);
// Frees the handle; null allowed.
void Image_destroy(Image *image);

// Pause and resume background decoding; the pauses are counted.
void Image_suspendDetached(Kelda_Context *ctx);
void Image_resumeDetached(Kelda_Context *ctx);
// Pauses in force (0 while decoding runs).
int Image_detachedSuspensions(Kelda_Context *ctx);
