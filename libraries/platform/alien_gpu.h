// The host's GPU service: everything the user sees is drawn through it.
//
// The engine's GPU layer brackets each frame with AlienGpu_beginRendering /
// AlienGpu_endRendering and each batch of texture uploads with
// AlienGpu_beginImageUpdates / AlienGpu_endImageUpdates; drawing and upload
// calls belong between such a pair, on the thread that began it. Every call
// comes from engine code with the host mutex held.
//
// Handles: a GPU image is a texture name, a vertex buffer a buffer name; 0
// means none in both.
#pragma once

#include "libraries/platform/alien_types.h"

// Bits of a vertex layout; fields are packed in the order of the bits.
typedef enum AlienVertexFormat {
  AlienVertexFormat_Custom = 0, // a layout the host does not check
  AlienVertexFormat_XYZ = 1,    // position: 3 floats
  AlienVertexFormat_W = 2,      // w after z: 1 float
  AlienVertexFormat_DiffuseCol = 4, // colour: 4 bytes R, G, B, A
  AlienVertexFormat_TexUV = 8,  // texture coordinates: 2 floats
  AlienVertexFormat_Normal = 16 // normal: 3 floats (counted, not drawn)
} AlienVertexFormat;

typedef enum AlienPrimitiveType {
  AlienPrimitiveType_TriangleList = 0,
  AlienPrimitiveType_TriangleStrip = 1,
  AlienPrimitiveType_TriangleFan = 2
} AlienPrimitiveType;

// Any int is a value of the type: the host refuses what names no mode.
typedef enum AlienCullMode : int {
  AlienCullMode_None = 0,
  AlienCullMode_Back = 1,
  AlienCullMode_Front = 2
} AlienCullMode;

typedef enum AlienDepthMode {
  AlienDepthMode_None = 0,
  AlienDepthMode_Less = 1,
  AlienDepthMode_Equal = 2,
  AlienDepthMode_LessOrEqual = 3,
  AlienDepthMode_Greater = 4,
  AlienDepthMode_NotEqual = 5,
  AlienDepthMode_GreaterOrEqual = 6
} AlienDepthMode;

typedef enum AlienBlendMode {
  AlienBlendMode_None = -1, // blending off
  AlienBlendMode_Zero = 0,
  AlienBlendMode_One = 1,
  AlienBlendMode_SrcColor = 2,
  AlienBlendMode_OneMinusSrcColour = 3,
  AlienBlendMode_DstColour = 4,
  AlienBlendMode_OneMinusDstColour = 5,
  AlienBlendMode_SrcAlpha = 6,
  AlienBlendMode_OneMinusSrcAlpha = 7,
  AlienBlendMode_DstAlpha = 8,
  AlienBlendMode_OneMinusDstAlpha = 9,
  AlienBlendMode_SrcAlphaSaturate = 10
} AlienBlendMode;

// 16 floats in the order OpenGL loads a matrix (column by column).
typedef struct AlienGpuTransform3d {
  float m[16];
} AlienGpuTransform3d;

void AlienGpu_beginRendering(Alien_Context *ac);
// Shows the frame and releases the GPU.
void AlienGpu_endRendering(Alien_Context *ac);
void AlienGpu_beginImageUpdates(Alien_Context *ac);
void AlienGpu_endImageUpdates(Alien_Context *ac);

// A texture of the pixels in buffer (rows tightly packed), or 0 when the
// format is not one of g8, b5g6r5, r8g8b8x8, r8g8b8, the size is zero or the
// GPU cannot hold it (the caller then falls back to drawing without it).
unsigned AlienGpu_createImage(Alien_Context *ac, QuarelScreenFormat format, int width,
                              int height, void *buffer);
void AlienGpu_destroyImage(Alien_Context *ac, unsigned gpuImage);
// Replaces a rectangle of an image; 1 when uploaded, 0 when refused.
int AlienGpu_updateImage(Alien_Context *ac, unsigned gpuImage, QuarelScreenFormat format,
                         int destX, int destY, int width, int height, void *buffer);
void AlienGpu_enableScreenClipping(Alien_Context *ac, unsigned screenX, unsigned screenY,
                                   unsigned width, unsigned height);
void AlienGpu_disableScreenClipping(Alien_Context *ac);
void AlienGpu_clearScreen(Alien_Context *ac, Quarel_ColourRgba colour);
// The largest image side; either pointer may be null.
void AlienGpu_getMaxImageSize(Alien_Context *ac, unsigned *width, unsigned *height);

// A vertex buffer of numVertices vertices in format; bufferSize must equal
// the vertex size times numVertices unless the format is Custom. 0 when
// refused.
unsigned AlienGpu_createVertexBuffer(Alien_Context *ac, AlienVertexFormat format,
                                     int numVertices, int bufferSize, void *buffer);
void AlienGpu_destroyVertexBuffer(Alien_Context *ac, unsigned vertexBuffer);

void AlienGpu_setCameraMatrix(Alien_Context *ac, AlienGpuTransform3d *matrix);
void AlienGpu_setModelMatrix(Alien_Context *ac, AlienGpuTransform3d *matrix);
void AlienGpu_setViewport(Alien_Context *ac, int screenX, int screenY, unsigned width,
                          unsigned height);
void AlienGpu_setModelColour(Alien_Context *ac, Quarel_ColourRgba colour);
void AlienGpu_setCullMode(Alien_Context *ac, AlienCullMode mode);
void AlienGpu_setModelTexture(Alien_Context *ac, unsigned gpuImage);
void AlienGpu_setModelVertexBuffer(Alien_Context *ac, unsigned vertexBuffer,
                                   AlienVertexFormat format, unsigned numVertices);
void AlienGpu_drawModel(Alien_Context *ac, AlienPrimitiveType primitive);
void AlienGpu_setDepthTest(Alien_Context *ac, AlienDepthMode mode);
// clearDepth is 16.16 fixed point.
void AlienGpu_clearDepthBuffer(Alien_Context *ac, int clearDepth);
// 0 renders to the window.
void AlienGpu_setRenderTarget(Alien_Context *ac, unsigned gpuImage);
void AlienGpu_setBlendMode(Alien_Context *ac, AlienBlendMode srcBlend, AlienBlendMode dstBlend);
// Copies the frame last drawn into buffer, top row first (r8g8b8x8 or
// b5g6r5); for other formats the buffer is left as it was.
void AlienGpu_getDisplaySnapshot(Alien_Context *ac, void *buffer, QuarelScreenFormat format,
                                 unsigned width, unsigned height, unsigned widthBytes);
