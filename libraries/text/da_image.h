// The image document agent: a single image file (any format of the image
// framework) as a one-page document whose page holds one image object on a
// grey background. Recognition is the image framework's; the translation
// waits until the picture is decoded far enough to be shown (for animated
// pictures, optionally until their first loop ends).
#pragma once

#include <stdint.h>

#include "libraries/core/agent_list.h"
#include "libraries/edr/edr.h"
#include "libraries/platform/thread/pal_thread.h"

struct File;
struct Image_Handle;

typedef struct DA_Image_Data {
  int32_t waitAnim; // "ImageDA_WaitAnim": wait for an animation's first loop
} DA_Image_Data;

// The decode wait: lives on the translating thread's stack; the progress
// callback is unregistered (under the image's lock) before it goes away.
typedef struct DA_Image_Wait {
  DA_Image_Data *agent;
  Pal_Thread_Semaphore semaphore;
  struct Image_Handle *image;
  int done;
  int result;
  Edr_Obj imageObject;
  Edr *doc;
} DA_Image_Wait;

int DA_Image_initialise(Kelda_Context *ctx, DocumentAgent *agent);
void DA_Image_finalise(Kelda_Context *ctx, DocumentAgent *agent);
int DA_Image_evaluateMimeType(Kelda_Context *ctx, DocumentAgent *agent, const uint16_t *mime, int *score);
int DA_Image_evaluateContent(Kelda_Context *ctx, DocumentAgent *agent, struct File *file, int *score,
                             uint32_t *fileType);
int DA_Image_translate(Kelda_Context *ctx, DocumentAgent *agent, void *pageSettings, struct File *file, void *doc,
                       void *rootGroup);
// Builds the page; the file is taken over in every case. pageSettings (or
// null) are 32-bit words: the third the left and right margins, the fourth
// the top and bottom, the seventh the display resolution.
int DA_Image_process(Kelda_Context *ctx, DA_Image_Data *agent, struct File *file, Edr *doc, Edr_Obj root,
                     const int32_t *pageSettings);
// The image's progress callback: reads its state and ends the wait when the
// picture can be shown. Nothing once the wait is done.
void callback(DA_Image_Wait *wait);
