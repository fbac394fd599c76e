// The GPU layer: the engine's portable face of the host GPU service.
//
// One state record per process (reached through the host's core context)
// says whether GPU rendering is on, brackets every frame
// (Gpu_beginRendering … Gpu_endRendering) and every batch of texture uploads
// (Gpu_beginTextureUpdate … Gpu_endTextureUpdate) with one mutex, and keeps
// the bound texture, vertex buffer and colour. Host GPU objects are made,
// filled, drawn and destroyed only inside such a bracket; brackets never
// nest.
//
// Textures and vertex buffers are items of one cache (gpu_cache.h) within a
// byte budget: created with one reference, shared with *Ref / find, locked
// while they must not be evicted, and released with Gpu_destroy*. An evicted
// item keeps its record (no host object) until its holders re-create or
// release it. Textures turn b5g6r5 colour plus optional 8-bit alpha into
// power-of-two host images, premultiplied, with the image's edge repeated
// beyond it. Builders make textured geometry in render-target pixels with y
// growing upwards. Colours are 0xRRGGBBAA, premultiplied.
//
// The single-image view shows one screen-sized b5g6r5 bitmap panned and
// zoomed, outside the cache, while general GPU rendering is off.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_cache.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/alien_gpu.h"

struct Wasp_Bitmap;
struct Wasp_Transform;
struct BoundingBox;
struct DblList;

static_assert(sizeof(MatrixF) == sizeof(AlienGpuTransform3d),
              "MatrixF is handed to the host as its transform");

// Texture kinds: the host's screen formats a texture is made in. Distinct
// from the rasteriser's pixel formats (where 5 is b5g6r5).
enum Gpu_PixelKind {
  Gpu_PixelKind_None = 0,
  Gpu_PixelKind_b5g6r5 = 2,          // opaque, 2 bytes per pixel
  Gpu_PixelKind_premultipliedRgba = 3 // bytes R, G, B, A, premultiplied
};

struct Gpu_Texture {
  Gpu_CacheItem header;
  uint32_t hostImage; // 0 after eviction
  int inverted;       // rows bottom-up (drawn into as a render target)
  int widthInUse, heightInUse;
  int allocatedWidth, allocatedHeight; // powers of two
  int pixelKind;                       // Gpu_PixelKind
};

struct Gpu_VertexBuffer {
  Gpu_CacheItem header;
  uint32_t hostBuffer; // 0 after eviction
  int vertexFormat;    // AlienVertexFormat bits
  int vertexCount;
  int hasTranslucentVertices;
};

// One draw, owned by the caller.
struct Gpu_Model {
  AlienGpuTransform3d transform; // MatrixF layout
  Gpu_Texture *texture;
  Gpu_VertexBuffer *vertexBuffer;
  uint32_t colour; // 0xRRGGBBAA
  AlienPrimitiveType primitiveType;
};

// Vertex layout of every builder: x, y, z, u, v as floats.
enum { Gpu_TexturedVertexFormat = AlienVertexFormat_XYZ | AlienVertexFormat_TexUV };
struct Gpu_TexturedVertex {
  float x, y, z, u, v;
};

/* ---- life cycle and state ----------------------------------------------------------- */

// 0 (also when the state exists already) or 1 when memory runs out. Reads
// "Quarel_gpuRendering" (0), "Quarel_gpuOffscreenRendering" (1),
// "Quarel_gpuMemorySize" and "Quarel_gpuMemoryLimit".
int Gpu_initialise(Kelda_Context *ctx);
void Gpu_finalise(Kelda_Context *ctx);

int Gpu_isEnabled(void);
int Gpu_isOffscreenRenderingSupported(void);
// A frame or texture batch is in progress.
int Gpu_isActive(void);
// 1 while blocked, and when there is no state.
int Gpu_areUpdatesBlocked(void);
void Gpu_blockUpdates(void);
void Gpu_unblockUpdates(void);

// Stores the update box (null: none) and clips host drawing to it; y from
// the bottom edge.
void Gpu_setBoundingBox(const BoundingBox *box);
void Gpu_getBoundingBox(BoundingBox *out);
void Gpu_setViewport(int x, int y, unsigned width, unsigned height);
void Gpu_setDepthTest(AlienDepthMode mode);
void Gpu_setCullMode(AlienCullMode mode);
// depth in 16.16.
void Gpu_clearDepthBuffer(int depth);
void Gpu_setScreenRotation(int rotation);
// Asks the host for a copy of the shown frame into the bitmap.
void Gpu_getDisplaySnapshot(Wasp_Bitmap *bitmap);

/* ---- models --------------------------------------------------------------------------- */

// For a model with a vertex buffer: white of opacity alpha (premultiplied)
// and the 2D transform as a float matrix.
void Gpu_setup2DModel(Gpu_Model *model, uint8_t alpha, const Wasp_Transform *transform);
// Binds texture, vertex buffer, transform and colour (null: none, identity,
// opaque black); the caller then calls Gpu_drawModel(model->primitiveType).
void Gpu_setEntireModel(const Gpu_Model *model);
// A model list is a DblList of nodes {links, model}; nodes belong to the
// list, models to their owners.
void Gpu_appendModelToList(Gpu_Model *model, DblList *list);
void Gpu_clearModelList(DblList *list);
struct Gpu_ModelNode {
  DblList_Node links;
  Gpu_Model *model;
};

/* ---- textures ------------------------------------------------------------------------------ */

// Each non-null side becomes 16, or the power of two at or above it, or 0
// when the host cannot hold it.
void Gpu_getValidTextureSize(int *width, int *height);
// 0xRRGGBBAA premultiplied by its alpha.
uint32_t Gpu_preMultiplyRGBA(uint32_t colour);
// 0xAABBGGRR in, premultiplied 0xRRGGBBAA out.
uint32_t Gpu_preMultiplyABGR(uint32_t colour);
// Premultiplies a b5g6r5 plane by an alpha plane into R, G, B, A bytes.
// Row lengths in pixels (colour, destination) and bytes (alpha).
void Gpu_premultiplyUpload(const uint16_t *colour, const uint8_t *alpha, uint32_t *destination,
                           int width, int rows, int colourRowLength, int alphaRowLength,
                           int destinationRowLength);

// A texture of a width x height image from b5g6r5 pixels (colourStride x
// colourRows of them, which size the texture) and optional alpha bytes; the
// texture has alpha when alphaStride and alphaRows are both non-zero. Null
// when it cannot be made. name (optional) is copied.
Gpu_Texture *Gpu_createTexture(const uint16_t *colourPixels, const uint8_t *alphaPixels, int width,
                               int height, int colourStride, int colourRows, int alphaStride,
                               int alphaRows, const char *name);
Gpu_Texture *Gpu_createTextureFromWaspBitmap(const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha,
                                             const char *name);
// The cached texture of that name with a reference added, or null.
Gpu_Texture *Gpu_findTexture(const char *name);
void Gpu_addTextureRef(Gpu_Texture *texture);
// Releases one reference; null accepted.
void Gpu_destroyTexture(Gpu_Texture *texture);
void Gpu_lockTexture(Gpu_Texture *texture);
void Gpu_unlockTexture(Gpu_Texture *texture);
int Gpu_isLockedTexture(const Gpu_Texture *texture);
void Gpu_getTextureSize(const Gpu_Texture *texture, int *width, int *height);
void Gpu_getTextureSizeInUse(const Gpu_Texture *texture, int *width, int *height);
int Gpu_isTextureInverted(const Gpu_Texture *texture);
int Gpu_isCachedTexture(const Gpu_Texture *texture);
// Eviction hook: destroys the host image.
void Gpu_Texture_cacheEvict(Gpu_Texture *texture);

// Uploads a b5g6r5 bitmap at (x, y) into a cached texture, or re-creates an
// evicted texture in its own record from both bitmaps.
void Gpu_updateTexture(Gpu_Texture *texture, const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha,
                       int x, int y);
// Lends the process's upload bitmaps with fresh pixels (padded to valid
// texture sizes unless exact): 0, 1 (no memory, too large, or no upload
// bitmaps) or 8 (a zero side); both outputs null on failure.
int Gpu_getImageUploadBuffers(int width, int height, int resolution, int exact,
                              Wasp_Bitmap **colourOut, Wasp_Bitmap **alphaOut);
void Gpu_releaseImageUploadBuffers(Wasp_Bitmap *colour, Wasp_Bitmap *alpha);

Gpu_Texture *Gpu_createRenderTargetTexture(int width, int height);
// Draws into texture, or the screen for null.
void Gpu_setRenderTarget(Gpu_Texture *texture);
Gpu_Texture *Gpu_getRenderTargetTexture(void);

void Gpu_beginRendering(void);
void Gpu_endRendering(void);
void Gpu_beginTextureUpdate(void);
void Gpu_endTextureUpdate(void);

/* ---- vertex buffers and drawing -------------------------------------------------------------- */

// The host copies data; null without data or room.
Gpu_VertexBuffer *Gpu_createVertexBuffer(int format, int vertexCount, int sizeInBytes,
                                         const void *data, const char *name);
// A quad showing the texture region (x, y, width, height), top-down texel
// coordinates; a negative width or height mirrors it.
Gpu_VertexBuffer *Gpu_createVertexBufferForTexture(const Gpu_Texture *texture, float x, float y,
                                                   float width, float height);
Gpu_VertexBuffer *Gpu_createVertexBufferForTextureOffset(const Gpu_Texture *texture, float x,
                                                         float y, float width, float height,
                                                         float offsetX, float offsetY);
// The region repeated over areaWidth x areaHeight from (0, 0), one strip.
Gpu_VertexBuffer *Gpu_createVertexBufferForTextureTiled(const Gpu_Texture *texture, float x,
                                                        float y, float tileWidth, float tileHeight,
                                                        float areaWidth, float areaHeight,
                                                        const char *name);
Gpu_VertexBuffer *Gpu_createTriVertexBufferForTexture(const Gpu_Texture *texture, float height,
                                                      float x0, float y0, float x1, float y1,
                                                      float x2, float y2, int flip);
Gpu_VertexBuffer *Gpu_createCirleVertexBufferForTexture(const Gpu_Texture *texture, float height,
                                                        float cx, float cy, float radius,
                                                        int segments, int flip);
Gpu_VertexBuffer *Gpu_createOuterCirleVertexBufferForTexture(const Gpu_Texture *texture,
                                                             float width, float height, float cx,
                                                             float cy, float radius, int segments,
                                                             int flip);
Gpu_VertexBuffer *Gpu_findVertexBuffer(const char *name);
void Gpu_addVertexBufferRef(Gpu_VertexBuffer *buffer);
void Gpu_destroyVertexBuffer(Gpu_VertexBuffer *buffer);
void Gpu_lockVertexBuffer(Gpu_VertexBuffer *buffer);
void Gpu_unlockVertexBuffer(Gpu_VertexBuffer *buffer);
int Gpu_isLockedVertexBuffer(const Gpu_VertexBuffer *buffer);
int Gpu_isCachedVertexBuffer(const Gpu_VertexBuffer *buffer);
void Gpu_VertexBuffer_cacheEvict(Gpu_VertexBuffer *buffer);

void Gpu_setTexture(Gpu_Texture *texture);
void Gpu_setVertexBuffer(Gpu_VertexBuffer *buffer);
void Gpu_setColour(uint32_t colour);
// Blends (One, OneMinusSrcAlpha) unless colour, vertices and texture are all
// opaque, then draws the bound vertex buffer.
void Gpu_drawModel(AlienPrimitiveType primitiveType);
// How many draws Gpu_drawModel has handed to the host since the layer
// started (wrapping); 0 without a state. Says whether a picture really
// went through the GPU.
unsigned Gpu_getDrawCount(void);
void Gpu_setCameraTransformF(const MatrixF *matrix);
void Gpu_setCameraTransform(const Matrix *matrix);
void Gpu_setModelTransformF(const MatrixF *matrix);
void Gpu_setModelTransform(const Matrix *matrix);
// Orthographic camera over the render target, (0, 0) at the bottom left.
void Gpu_setStandard2dCameraTransform(void);
void Gpu_clearScreen(uint32_t colour);

/* ---- single-image view ------------------------------------------------------------------------ */

void Gpu_SingleImage_setActive(int active);
int Gpu_SingleImage_isEnabled(void);
// pixels: height rows of width b5g6r5 pixels without gaps; (x, y, w, h) is
// the changed area. stride is not used.
void Gpu_SingleImage_updateImage(const uint16_t *pixels, int width, int height, int stride, int x,
                                 int y, int w, int h);
void Gpu_SingleImage_pan(int dx, int dy);
// zoom 16.16 about the screen point (px, py); zooms of 0 or below are ignored.
void Gpu_SingleImage_setZoom(int32_t zoom, int px, int py);
void Gpu_SingleImage_resetPanAndZoom(void);
int Gpu_SingleImage_isScreenFilled(void);
void Gpu_SingleImage_render(void);
