// A small fixed-function renderer over OpenGL ES 1.x, shared by hosts that
// run on it: textures made from engine pixel buffers, vertex buffers with a
// fixed layout, projection and model matrices, one colour, one texture,
// blending, depth test, culling, scissor clipping and render-to-texture.
//
// The host's GPU service calls it with its GL context current, between its
// begin and end calls, from one thread at a time. The GlesContext lives in
// the host's GL record.
#pragma once

#include "libraries/platform/alien_gpu.h"

typedef enum Gles_Capabilities {
  Gles_Capabilities_None = 0,
  Gles_Capabilities_Framebuffer = 1,
  Gles_Capabilities_VBO = 2
} Gles_Capabilities;

typedef struct GlesContext {
  int maxSize;                   // largest texture side
  unsigned selectedTexture;      // 0 none
  unsigned selectedVertexBuffer; // 0 none; drawing needs one
  int numVertices;               // of the selected buffer
  unsigned char selectedColourR, selectedColourG, selectedColourB, selectedColourA;
  unsigned capabilities;        // Gles_Capabilities bits
  unsigned systemFrameBuffer;   // the window's framebuffer (0)
  unsigned snapshotFrameBuffer; // render-to-texture framebuffer, made on first use
  int renderTarget;             // texture rendered into, 0 for the window
} GlesContext;

// 1 if GL reported an error since the last check (all pending errors are
// cleared), else 0.
int Gles_checkError(void);
Gles_Capabilities Gles_determineCapabilities(void);

// A texture of the whole buffer, or 0 when the format is not one of g8 (an
// alpha-only mask), b5g6r5, r8g8b8x8 and r8g8b8, a side is zero, or GL
// refused the upload (too large, out of memory); nothing is left behind
// after a refusal.
unsigned Gles_createImage(GlesContext *gc, QuarelScreenFormat format, int width, int height,
                          void *buffer);
void Gles_destroyImage(GlesContext *gc, unsigned gpuImage);
// Uploads a rectangle into an image: 1 when done, 0 when refused (no image
// or buffer, a format outside the table, or GL refused the upload).
int Gles_updateImage(GlesContext *gc, unsigned gpuImage, QuarelScreenFormat format, int destX,
                     int destY, int width, int height, void *buffer);

void Gles_enableScreenClipping(GlesContext *gc, unsigned screenX, unsigned screenY,
                               unsigned width, unsigned height);
void Gles_disableScreenClipping(GlesContext *gc);
// Clears the colour buffer to the colour word (red in the top byte).
void Gles_clearScreen(GlesContext *gc, Quarel_ColourRgba colour);

// Bytes of one vertex of the layout.
int Gles_getSingleVertexSize(AlienVertexFormat format);
unsigned Gles_createVertexBuffer(GlesContext *gc, AlienVertexFormat format, int numVertices,
                                 int bufferSize, void *buffer);
void Gles_destroyVertexBuffer(GlesContext *gc, unsigned vertexBuffer);

void Gles_setCameraMatrix(GlesContext *gc, AlienGpuTransform3d *matrix);
void Gles_setModelMatrix(GlesContext *gc, AlienGpuTransform3d *matrix);
void Gles_setViewport(GlesContext *gc, int xOrigin, int yOrigin, unsigned width,
                      unsigned height);

void Gles_setModelColour(GlesContext *gc, Quarel_ColourRgba colour);
void Gles_setModelTexture(GlesContext *gc, unsigned gpuImage);
void Gles_setModelVertexBuffer(GlesContext *gc, unsigned vertexBuffer, AlienVertexFormat format,
                               unsigned numVertices);
// Draws the selected vertex buffer; nothing without one.
void Gles_drawModel(GlesContext *gc, AlienPrimitiveType primitive);

void Gles_setCullMode(GlesContext *gc, AlienCullMode mode);
void Gles_setDepthTest(GlesContext *gc, AlienDepthMode mode);
void Gles_clearDepthBuffer(GlesContext *gc, int clearDepth);
void Gles_setRenderTarget(GlesContext *gc, unsigned gpuImage);
void Gles_setBlendMode(GlesContext *gc, AlienBlendMode srcBlend, AlienBlendMode dstBlend);
