// The display context: the display settings every display-manager user of
// an engine instance shares (stereo settings from the configuration, the
// window-frame and shadow image sets, a scratch client buffer lent out under
// a mutex). It hangs off the engine context and is reference counted.
//
// Beside it: the stereo-aware bitmap fill, copy and scaled copy, which write
// into bitmaps that may hold both eyes side by side. Stereo flags are the
// screen layer's flags word: bits 0x1e the mode code, 0x60 the eye.
#pragma once

#include <stdint.h>

#include "libraries/platform/thread/pal_thread.h"

struct BoundingBox;
struct DispKit_Brush;
struct Kelda_Context;
struct UnidispFrame;
struct Wasp_Bitmap;

struct UnidispContext {
  int refCount;
  Kelda_Context *engine;
  UnidispFrame *frame;
  UnidispFrame *shadow;
  Pal_Thread_Mutex bufferMutex;
  uint32_t bufferSize;
  void *buffer;
  int stereoEnabled;
  int stereoMode; // the screen layer's mode code, 0 when off
  int stereoDepth;
  int stereoUseRoot;
};

enum { UnidispContext_SideBySide = 10 };

// Creates the context or adds a reference; 0, 1 or the mutex error.
int UnidispContext_initialise(Kelda_Context *engine);
// Drops a reference; the last frees the context.
void UnidispContext_finalise(Kelda_Context *engine);
// Re-reads "Quarel_enableStereo", "Quarel_stereoMode" and "Quarel_stereoDepth".
void UnidispContext_updateStereoSettings(Kelda_Context *engine);
// These answer 0 (and null) when the engine has no display context.
int UnidispContext_isStereoEnabled(Kelda_Context *engine);
int UnidispContext_getStereoMode(Kelda_Context *engine);
int UnidispContext_getStereoDepth(Kelda_Context *engine);
int UnidispContext_getStereoUseRoot(Kelda_Context *engine);
void UnidispContext_setStereoUseRoot(Kelda_Context *engine, int flag);
UnidispFrame *UnidispContext_getFrame(Kelda_Context *engine);
UnidispFrame *UnidispContext_getShadow(Kelda_Context *engine);
// Replace the frame (or shadow) set by the pictures of folder (see
// UnidispFrame_loadFromFolder); on failure the set is left empty and the
// error returned. Without a display context: Error_MissingArgument.
int UnidispContext_loadFrame(Kelda_Context *engine, const uint16_t *folder,
                             int (*loader)(Kelda_Context *, const uint16_t *, Wasp_Bitmap **, Wasp_Bitmap **));
int UnidispContext_loadShadow(Kelda_Context *engine, const uint16_t *folder,
                              int (*loader)(Kelda_Context *, const uint16_t *, Wasp_Bitmap **, Wasp_Bitmap **));

// Sizes the shared buffer to size rounded up to 4 (0 frees it); 1 when
// memory runs out, the old buffer kept.
int UnidispContext_reserveClientBuffer(Kelda_Context *engine, uint32_t size);
// Takes the buffer mutex and hands out the buffer; with size 0 the mutex is
// released at once, so only a claim with a nonzero size is released.
void UnidispContext_claimClientBuffer(Kelda_Context *engine, void **buffer, uint32_t *size);
void UnidispContext_releaseClientBuffer(Kelda_Context *engine);

// Boxes are in the bitmaps' displayed coordinates (y down).
void Wasp_Bitmap_fillAreaStereo(uint32_t flags, Wasp_Bitmap *bitmap, Wasp_Bitmap *second,
                                const BoundingBox *box, uint32_t colour, uint32_t alpha,
                                DispKit_Brush *brush);
void Wasp_Bitmap_copyAreaStereo(uint32_t flags, Wasp_Bitmap *destination, Wasp_Bitmap *second,
                                const BoundingBox *box, const BoundingBox *clip,
                                const Wasp_Bitmap *source, const Wasp_Bitmap *secondSource,
                                int32_t sourceX, int32_t sourceY, DispKit_Brush *brush);
// Scales source (or its sub-area) into box of destination, clipped; rotation
// -1 follows the destination's own rotation. Errors other than out of
// memory are dropped.
void Wasp_Bitmap_copyAreaScaledStereo(Kelda_Context *engine, uint32_t destinationFlags,
                                      uint32_t sourceFlags, Wasp_Bitmap *destination,
                                      Wasp_Bitmap *second, const BoundingBox *box,
                                      const BoundingBox *clip, const Wasp_Bitmap *source,
                                      const Wasp_Bitmap *secondSource,
                                      const BoundingBox *subArea, int rotation, int quality,
                                      Wasp_Bitmap *scratch1, Wasp_Bitmap *scratch2);
