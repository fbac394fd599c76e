// The GPU layer's state record, shared by its modules (and read by its
// tests). Other code uses gpu.h.
#pragma once

#include "libraries/gpu/gpu.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"

struct Gpu_SingleImage {
  uint32_t image; // host image, 0 until the first upload
  int32_t panX, panY;               // 16.16 screen pixels
  int32_t rotatedPanX, rotatedPanY; // the pan in the natural orientation
  int32_t zoom;                     // 16.16
  int enabled;
  int width, height;
};

struct Gpu_TextureState {
  Wasp_Bitmap *colourUpload;
  Wasp_Bitmap *alphaUpload;
  int standard2dCameraSet;
  Gpu_Texture *renderTarget;
  Gpu_Texture *boundTexture;
  Gpu_VertexBuffer *boundVertexBuffer;
  uint32_t boundColour;
  uint8_t *rgbaScratch; // Gpu_ScratchBytes, made on first use
};

enum { Gpu_ScratchBytes = 0x400000, Gpu_ScratchPixels = Gpu_ScratchBytes / 4 };

struct Gpu_State {
  int enabled;
  int updateBlockCount;
  int screenRotation;
  Gpu_SingleImage singleImage;
  Gpu_TextureState textures;
  Gpu_Cache cache;
  Pal_Thread_Mutex mutex;
  BoundingBox boundingBox;
  int offscreenRendering;
  int targetWidth, targetHeight;
  int active;
  int bracketOpen; // a frame, batch or single-image bracket holds the mutex
  Pal_Thread *bracketOwner; // the soft thread whose bracket is open (null off the scheduler)
  unsigned drawCount;       // models handed to the host since the start
};

// The process's state, engine context and host context; null when missing.
Gpu_State *Gpu_getState(void);
Kelda_Context *Gpu_getEngineContext(void);
Alien_Context *Gpu_getHost(void);

// Takes and gives back the layer's mutex around a bracket. A thread that
// opens a bracket while another thread's is open waits for it to close;
// one thread's brackets never nest (checked in debug builds).
void Gpu_lockBracket(Gpu_State *state);
void Gpu_unlockBracket(Gpu_State *state);

void Gpu_Texture_initialise(Kelda_Context *ctx, Gpu_TextureState *textures);
void Gpu_Texture_finalise(Kelda_Context *ctx, Gpu_TextureState *textures);
int Gpu_SingleImage_initialise(Kelda_Context *ctx, Gpu_SingleImage *singleImage);

// The vertices of the builders (format Gpu_TexturedVertexFormat). The quad
// fills out[4] and answers 1, or 0 without a host image; the others answer
// a Pal_Mem block of *count vertices that the caller frees, or null. The
// circle gives the outer-disc triangles when outerWidth is above 0.
int Gpu_quadVertices(const Gpu_Texture *texture, float x, float y, float width, float height,
                     float offsetX, float offsetY, Gpu_TexturedVertex *out);
Gpu_TexturedVertex *Gpu_tiledVertices(const Gpu_Texture *texture, float x, float y,
                                      float tileWidth, float tileHeight, float areaWidth,
                                      float areaHeight, int *count);
Gpu_TexturedVertex *Gpu_circleVertices(const Gpu_Texture *texture, float height, float cx,
                                       float cy, float radius, int segments, int flip,
                                       float outerWidth, int *count);
