// GPU vertex buffers: creation through the cache, the textured geometry
// builders, binding and drawing.
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"

namespace {

const double TwoPi = 6.283185307179586;

// The byte size is multiplied in int, so each builder has to bound its vertex count first. Tiles
// are checked against 0x7FFFFFFF bytes, and circles are held to 0x100000 segments, at most
// 3,145,740 vertices. A null name is passed by the builders that take no name from their caller.
Gpu_VertexBuffer *buildTextured(const Gpu_TexturedVertex *vertices, int count, const char *name) {
  return Gpu_createVertexBuffer(Gpu_TexturedVertexFormat, count,
                                count * (int)sizeof(Gpu_TexturedVertex), vertices, name);
}

void swapFloats(float *a, float *b) {
  float t = *a;
  *a = *b;
  *b = t;
}

// Gate for every builder that takes a texture. Besides requiring a host image it guarantees
// non-zero allocated sizes, which the builders then divide by to get texture coordinates.
int hasHostImage(const Gpu_Texture *texture) {
  return texture != nullptr && texture->hostImage != 0 && texture->allocatedWidth > 0 &&
         texture->allocatedHeight > 0;
}

// A point in top-down texel coordinates as a vertex in bottom-up pixels.
Gpu_TexturedVertex topDownVertex(const Gpu_Texture *texture, float height, float x, float y,
                                 int flip) {
  float aw = (float)texture->allocatedWidth, ah = (float)texture->allocatedHeight;
  // Only the position is always turned over; flip decides whether the texture coordinate follows
  // it. With height 100 and y 30 the vertex sits at pixel 70, and v is 30 / ah without flip or 70
  // / ah with it.
  return {x, height - y, 0.0f, x / aw, (flip ? height - y : y) / ah};
}

// Point at angle a on the circle, angle 0 at the top, clockwise, top-down.
void circlePoint(float cx, float cy, float radius, double a, float *x, float *y) {
  *x = (float)(cx + radius * Pal_sin(a));
  *y = (float)(cy - radius * Pal_cos(a));
}

} // namespace

static Gpu_TexturedVertex *outerCircle(const Gpu_Texture *texture, float width, float height,
                                       float cx, float cy, float radius, int segments, int flip,
                                       int *countOut);

/* ---- vertex buffers ---------------------------------------------------------------------- */

Gpu_VertexBuffer *Gpu_createVertexBuffer(int format, int vertexCount, int sizeInBytes,
                                         const void *data, const char *name) {
  Gpu_State *state = Gpu_getState();
  // A vertexCount of zero is accepted, so later code has to guard its division by the count.
  if (state == nullptr || data == nullptr || vertexCount < 0 || sizeInBytes < 0) return nullptr;
  Gpu_VertexBuffer *buffer = (Gpu_VertexBuffer *)Pal_Mem_calloc(1, sizeof *buffer);
  if (buffer == nullptr) return nullptr;
  Gpu_Cache_initialiseItem(&buffer->header, Gpu_CacheKind_VertexBuffer, sizeInBytes, name);
  uint32_t size = (uint32_t)sizeInBytes;
  // Room is asked for before the host allocates anything. From here on each failure hands the
  // half-built item to Gpu_Cache_destroyItem, so the caller gets either a complete buffer or null.
  if (!Gpu_Cache_clearSpace(&state->cache, size, 1)) {
    Gpu_Cache_destroyItem(&buffer->header);
    return nullptr;
  }
  Alien_Context *host = Gpu_getHost();
  uint32_t handle = 0;
  // At most three tries. A zero handle is reported to the cache, which is then asked for space
  // again before the next try; the third failure, or a cache that can't make room, ends the loop.
  for (int attempt = 1;; attempt++) {
    handle = AlienGpu_createVertexBuffer(host, (AlienVertexFormat)format, vertexCount, sizeInBytes,
                                         (void *)data);
    if (handle != 0) break;
    Gpu_Cache_failure(&state->cache, size);
    if (attempt >= 3 || !Gpu_Cache_clearSpace(&state->cache, size, 0)) {
      Gpu_Cache_destroyItem(&buffer->header);
      return nullptr;
    }
  }
  buffer->hostBuffer = handle;
  // The item joins the cache only once it has a host handle, so a failed creation never leaves an
  // entry to be found by name.
  Gpu_Cache_encacheItem(&state->cache, &buffer->header);
  buffer->vertexFormat = format;
  buffer->vertexCount = vertexCount;
  buffer->hasTranslucentVertices = 0;
  // Finds out once, at creation, whether any vertex colour is not fully opaque, so that
  // Gpu_drawModel can choose its blend mode without looking at vertex data. Buffers without
  // diffuse colour keep the flag at 0.
  if ((format & AlienVertexFormat_DiffuseCol) && vertexCount > 0) {
    int vertexSize = sizeInBytes / vertexCount;
    // Byte offset of the alpha within one vertex, taking the colour to follow the position
    // directly. Three position floats take 12 bytes and alpha is the fourth colour byte, giving 12
    // + 3 = 15; a W component moves it to 19, and with no position it is 3.
    int offset = (format & AlienVertexFormat_XYZ) ? 15 : 3;
    if (format & AlienVertexFormat_W) offset += 4;
    const uint8_t *bytes = (const uint8_t *)data;
    // Skips the scan when the stride worked out from the sizes is too short to hold that byte,
    // which keeps every read inside the caller's data.
    if (offset < vertexSize)
      for (int i = 0; i < vertexCount; i++)
        if (bytes[(size_t)i * vertexSize + offset] != 255) {
          buffer->hasTranslucentVertices = 1;
          break;
        }
  }
  return buffer;
}

Gpu_VertexBuffer *Gpu_createVertexBufferForTexture(const Gpu_Texture *texture, float x, float y,
                                                   float width, float height) {
  return Gpu_createVertexBufferForTextureOffset(texture, x, y, width, height, 0.0f, 0.0f);
}

// The source rectangle is in texels; the offsets place the quad's lower left corner in the model's
// own coordinates.
Gpu_VertexBuffer *Gpu_createVertexBufferForTextureOffset(const Gpu_Texture *texture, float x,
                                                         float y, float width, float height,
                                                         float offsetX, float offsetY) {
  Gpu_TexturedVertex v[4];
  if (!Gpu_quadVertices(texture, x, y, width, height, offsetX, offsetY, v)) return nullptr;
  return buildTextured(v, 4, nullptr);
}

// Writes four vertices to out and returns 1, or returns 0 and leaves out untouched. The order is
// bottom left, bottom right, top left, top right, which suits a triangle strip.
int Gpu_quadVertices(const Gpu_Texture *texture, float x, float y, float width, float height,
                     float offsetX, float offsetY, Gpu_TexturedVertex *out) {
  if (!hasHostImage(texture)) return 0;
  // A negative side shows the same region mirrored.
  int mirrorX = width < 0, mirrorY = height < 0;
  // The sign is removed before the edges are computed, so the region still runs from x to x +
  // |width| and only the coordinates are swapped. With x 64, width -32 and an allocated width of
  // 256, u runs from 0.375 on the left to 0.25 on the right.
  if (mirrorX) width = -width;
  if (mirrorY) height = -height;
  float aw = (float)texture->allocatedWidth, ah = (float)texture->allocatedHeight;
  float uLeft = x / aw, uRight = (x + width) / aw, vTop = y / ah, vBottom = (y + height) / ah;
  if (mirrorX) swapFloats(&uLeft, &uRight);
  if (mirrorY) swapFloats(&vTop, &vBottom);
  // Positions grow upwards while y in the texture grows downwards, so the lower vertices take
  // vBottom.
  out[0] = {offsetX, offsetY, 0.0f, uLeft, vBottom};
  out[1] = {offsetX + width, offsetY, 0.0f, uRight, vBottom};
  out[2] = {offsetX, offsetY + height, 0.0f, uLeft, vTop};
  out[3] = {offsetX + width, offsetY + height, 0.0f, uRight, vTop};
  return 1;
}

Gpu_VertexBuffer *Gpu_createVertexBufferForTextureTiled(const Gpu_Texture *texture, float x,
                                                        float y, float tileWidth, float tileHeight,
                                                        float areaWidth, float areaHeight,
                                                        const char *name) {
  int count = 0;
  Gpu_TexturedVertex *v =
      Gpu_tiledVertices(texture, x, y, tileWidth, tileHeight, areaWidth, areaHeight, &count);
  if (v == nullptr) return nullptr;
  Gpu_VertexBuffer *buffer = buildTextured(v, count, name);
  // The vertex array is only needed while the buffer is created, and is freed whether or not that
  // worked.
  Pal_Mem_free(v);
  return buffer;
}

// Builds one triangle strip that covers the area with repeated tiles, starting at the bottom left.
// The caller owns the returned array and frees it with Pal_Mem_free; on failure the result is null
// and the count stays 0.
Gpu_TexturedVertex *Gpu_tiledVertices(const Gpu_Texture *texture, float x, float y,
                                      float tileWidth, float tileHeight, float areaWidth,
                                      float areaHeight, int *countOut) {
  *countOut = 0;
  if (!hasHostImage(texture) || tileWidth == 0 || tileHeight == 0 || areaWidth <= 0 ||
      areaHeight <= 0)
    return nullptr;
  int mirrorX = tileWidth < 0, mirrorY = tileHeight < 0;
  if (mirrorX) tileWidth = -tileWidth;
  if (mirrorY) tileHeight = -tileHeight;
  float aw = (float)texture->allocatedWidth, ah = (float)texture->allocatedHeight;
  float uLeft = x / aw, uRight = (x + tileWidth) / aw, vTop = y / ah,
        vBottom = (y + tileHeight) / ah;
  if (mirrorX) swapFloats(&uLeft, &uRight);
  if (mirrorY) swapFloats(&vTop, &vBottom);
  // Rounds up to whole tiles. An area 100 wide with 32-wide tiles gives 3 from the cast, and since
  // 3 * 32 = 96 falls short, a fourth column is added.
  int64_t nx = (int64_t)(areaWidth / tileWidth), ny = (int64_t)(areaHeight / tileHeight);
  if ((float)nx * tileWidth < areaWidth) nx++;
  if ((float)ny * tileHeight < areaHeight) ny++;
  // Four vertices for each tile plus two joining vertices between rows. This must match what the
  // loops below write, as it sizes the array: 4 by 4 tiles need 64 + 6 = 70.
  int64_t count = 4 * nx * ny + 2 * (ny - 1);
  // Keeps the byte size within int, which both the count output and buildTextured rely on.
  if (count <= 0 || count * (int64_t)sizeof(Gpu_TexturedVertex) > 0x7FFFFFFF) return nullptr;
  Gpu_TexturedVertex *v =
      (Gpu_TexturedVertex *)Pal_Mem_malloc((size_t)count * sizeof(Gpu_TexturedVertex));
  if (v == nullptr) return nullptr;
  int64_t n = 0;
  for (int64_t r = 0; r < ny; r++) {
    float yr = (float)r * tileHeight;
    // Fraction of the tile that is visible in the last row. For height 100 and tiles of 32, the
    // last row starts at 96 and fy is 4 / 32 = 0.125; an exact fit gives 1.
    float fy = r == ny - 1 ? (areaHeight - yr) / tileHeight : 1.0f;
    // Cuts the partial tile instead of squeezing it. The texture coordinate moves from the bottom
    // edge towards the top by the same fraction as the position, so at fy 0.125 it is one eighth
    // of the way up.
    float top = yr + tileHeight * fy, vAtTop = vTop * fy + vBottom * (1.0f - fy);
    float right = 0.0f;
    for (int64_t c = 0; c < nx; c++) {
      float xc = (float)c * tileWidth;
      float fx = c == nx - 1 ? (areaWidth - xc) / tileWidth : 1.0f;
      right = xc + tileWidth * fx;
      float uAtRight = uLeft * (1.0f - fx) + uRight * fx;
      // Neighbouring tiles repeat the positions on their shared edge because u jumps there from
      // the right of the region back to the left. The strip triangles between the two pairs have
      // no area.
      v[n++] = {xc, yr, 0.0f, uLeft, vBottom};
      v[n++] = {xc, top, 0.0f, uLeft, vAtTop};
      v[n++] = {right, yr, 0.0f, uAtRight, vBottom};
      v[n++] = {right, top, 0.0f, uAtRight, vAtTop};
    }
    if (r < ny - 1) {
      // Repeats the end of this row and the start of the next, so the strip returns to the left
      // edge through triangles without area. That is why their texture coordinates can be zero.
      // Adding two vertices keeps the count even, so the winding stays the same in every row.
      v[n++] = {right, yr + tileHeight, 0.0f, 0.0f, 0.0f};
      v[n++] = {0.0f, yr + tileHeight, 0.0f, 0.0f, 0.0f};
    }
  }
  *countOut = (int)count;
  return v;
}

// Corners are given in top-down texels, and each point serves as both position and texture
// coordinate, so the triangle shows the part of the texture it lies over.
Gpu_VertexBuffer *Gpu_createTriVertexBufferForTexture(const Gpu_Texture *texture, float height,
                                                      float x0, float y0, float x1, float y1,
                                                      float x2, float y2, int flip) {
  if (!hasHostImage(texture)) return nullptr;
  Gpu_TexturedVertex v[3] = {topDownVertex(texture, height, x0, y0, flip),
                             topDownVertex(texture, height, x1, y1, flip),
                             topDownVertex(texture, height, x2, y2, flip)};
  return buildTextured(v, 3, nullptr);
}

Gpu_VertexBuffer *Gpu_createCirleVertexBufferForTexture(const Gpu_Texture *texture, float height,
                                                        float cx, float cy, float radius,
                                                        int segments, int flip) {
  int count = 0;
  Gpu_TexturedVertex *v =
      Gpu_circleVertices(texture, height, cx, cy, radius, segments, flip, 0.0f, &count);
  if (v == nullptr) return nullptr;
  Gpu_VertexBuffer *buffer = buildTextured(v, count, nullptr);
  Pal_Mem_free(v);
  return buffer;
}

// Covers the area between a circle and the surrounding rectangle. Passing width as outerWidth is
// what selects this shape, so a width of zero or less yields the filled circle instead.
Gpu_VertexBuffer *Gpu_createOuterCirleVertexBufferForTexture(const Gpu_Texture *texture,
                                                             float width, float height, float cx,
                                                             float cy, float radius, int segments,
                                                             int flip) {
  int count = 0;
  Gpu_TexturedVertex *v =
      Gpu_circleVertices(texture, height, cx, cy, radius, segments, flip, width, &count);
  if (v == nullptr) return nullptr;
  Gpu_VertexBuffer *buffer = buildTextured(v, count, nullptr);
  Pal_Mem_free(v);
  return buffer;
}

// Builds a triangle fan for the filled circle, or hands over to outerCircle, which returns a list
// of separate triangles. The caller must draw with the matching primitive type and free the array
// with Pal_Mem_free.
Gpu_TexturedVertex *Gpu_circleVertices(const Gpu_Texture *texture, float height, float cx,
                                       float cy, float radius, int segments, int flip,
                                       float outerWidth, int *countOut) {
  *countOut = 0;
  if (outerWidth > 0.0f)
    return outerCircle(texture, outerWidth, height, cx, cy, radius, segments, flip, countOut);
  // The upper limit keeps the vertex count and its byte size well inside int.
  if (!hasHostImage(texture) || segments <= 0 || segments > 0x100000) return nullptr;
  double step = TwoPi / segments;
  // Centre, starting point and one extra point, then one for each segment. Four segments give 7
  // vertices, and so five fan triangles of which four have area.
  int count = segments + 3;
  Gpu_TexturedVertex *v = (Gpu_TexturedVertex *)Pal_Mem_malloc((size_t)count * sizeof *v);
  if (v == nullptr) return nullptr;
  float px, py;
  v[0] = topDownVertex(texture, height, cx, cy, flip);
  circlePoint(cx, cy, radius, 0.0, &px, &py);
  v[1] = topDownVertex(texture, height, px, py, flip);
  // P(step) twice: the first triangle after it is empty.
  circlePoint(cx, cy, radius, step, &px, &py);
  v[2] = topDownVertex(texture, height, px, py, flip);
  // Runs up to and including segments, so the last point lies a full turn round, on the starting
  // point, and closes the circle.
  for (int k = 1; k <= segments; k++) {
    circlePoint(cx, cy, radius, k * step, &px, &py);
    v[k + 2] = topDownVertex(texture, height, px, py, flip);
  }
  *countOut = count;
  return v;
}

// Joins each arc segment to the rectangle corner of its quarter, then fills the four gaps left
// along the sides. Every three vertices are a triangle of their own.
static Gpu_TexturedVertex *outerCircle(const Gpu_Texture *texture, float width, float height,
                                       float cx, float cy, float radius, int segments, int flip,
                                       int *countOut) {
  if (!hasHostImage(texture) || segments <= 0 || segments > 0x100000) return nullptr;
  double step = TwoPi / segments;
  // Three vertices for each segment plus four side triangles; four segments give 24.
  int count = 3 * segments + 12;
  Gpu_TexturedVertex *v = (Gpu_TexturedVertex *)Pal_Mem_malloc((size_t)count * sizeof *v);
  if (v == nullptr) return nullptr;
  // Starts the bounds inside out so that the first circle points replace them. They end as the
  // extremes of the points actually generated.
  float minX = width, maxX = 0.0f, minY = height, maxY = 0.0f;
  int n = 0;
  auto add = [&](float x, float y) { v[n++] = topDownVertex(texture, height, x, y, flip); };
  for (int k = 0; k < segments; k++) {
    double a = k * step;
    float cornerX, cornerY;
    // The quarter is chosen by the angle at which the segment starts, clockwise from the top. With
    // 8 segments, k 0 and 1 go to the top right corner, 2 and 3 to the bottom right, and so on
    // round.
    if (a < TwoPi / 4) {
      cornerX = width, cornerY = 0.0f;
    } else if (a < TwoPi / 2) {
      cornerX = width, cornerY = height;
    } else if (a < 3 * TwoPi / 4) {
      cornerX = 0.0f, cornerY = height;
    } else {
      cornerX = 0.0f, cornerY = 0.0f;
    }
    float x0, y0, x1, y1;
    circlePoint(cx, cy, radius, a, &x0, &y0);
    circlePoint(cx, cy, radius, a + step, &x1, &y1);
    add(cornerX, cornerY);
    add(x0, y0);
    add(x1, y1);
    float xs[2] = {x0, x1}, ys[2] = {y0, y1};
    for (int i = 0; i < 2; i++) {
      if (xs[i] < minX) minX = xs[i];
      if (xs[i] > maxX) maxX = xs[i];
      if (ys[i] < minY) minY = ys[i];
      if (ys[i] > maxY) maxY = ys[i];
    }
  }
  // The four side triangles, in the order top, right, bottom, left. Each has a whole side of the
  // rectangle as its base and its tip at the circle's extreme: with centre 50, 50 and radius 20 in
  // four segments, the top one ends at 50, 30.
  add(0.0f, 0.0f), add(width, 0.0f), add(cx, minY);
  add(maxX, cy), add(width, 0.0f), add(width, height);
  add(0.0f, height), add(width, height), add(cx, maxY);
  add(0.0f, 0.0f), add(0.0f, height), add(minX, cy);
  *countOut = count;
  return v;
}

// A hit adds a reference, which the caller gives back with Gpu_destroyVertexBuffer.
Gpu_VertexBuffer *Gpu_findVertexBuffer(const char *name) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return nullptr;
  Gpu_CacheItem *item = Gpu_findCachedItem(&state->cache, name);
  // The kind has to be checked before the cast below, since the cache also holds other kinds of
  // item. The cast itself relies on header being the first member of the buffer.
  if (item == nullptr || item->kind != Gpu_CacheKind_VertexBuffer) return nullptr;
  item->referenceCount++;
  return (Gpu_VertexBuffer *)item;
}

void Gpu_addVertexBufferRef(Gpu_VertexBuffer *buffer) {
  if (buffer != nullptr) buffer->header.referenceCount++;
}

// Gives up one reference through the cache. The host buffer is deleted in
// Gpu_VertexBuffer_cacheEvict, not here.
void Gpu_destroyVertexBuffer(Gpu_VertexBuffer *buffer) {
  Gpu_State *state = Gpu_getState();
  if (state != nullptr && buffer != nullptr) Gpu_Cache_releaseItem(&state->cache, &buffer->header);
}

// Locks are counted, so each call needs its own unlock before Gpu_isLockedVertexBuffer returns 0.
void Gpu_lockVertexBuffer(Gpu_VertexBuffer *buffer) {
  if (buffer != nullptr) buffer->header.lockCount++;
}

void Gpu_unlockVertexBuffer(Gpu_VertexBuffer *buffer) {
  // Stops at zero, so a surplus unlock has no effect.
  if (buffer != nullptr && buffer->header.lockCount > 0) buffer->header.lockCount--;
}

int Gpu_isLockedVertexBuffer(const Gpu_VertexBuffer *buffer) {
  return buffer != nullptr && buffer->header.lockCount != 0;
}

int Gpu_isCachedVertexBuffer(const Gpu_VertexBuffer *buffer) {
  return buffer != nullptr && Gpu_isCachedItem(&buffer->header);
}

// Deletes only the host's copy and clears the handle; the structure itself is not freed here.
void Gpu_VertexBuffer_cacheEvict(Gpu_VertexBuffer *buffer) {
  if (buffer == nullptr) return;
  AlienGpu_destroyVertexBuffer(Gpu_getHost(), buffer->hostBuffer);
  buffer->hostBuffer = 0;
}

/* ---- binding and drawing ------------------------------------------------------------------ */

void Gpu_setTexture(Gpu_Texture *texture) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  if (texture != nullptr) {
    Gpu_Cache_touch(&state->cache, &texture->header);
    AlienGpu_setModelTexture(Gpu_getHost(), texture->hostImage);
  } else {
    AlienGpu_setModelTexture(Gpu_getHost(), 0);
  }
  // Remembered because Gpu_drawModel reads the texture's pixel kind through this pointer. The
  // texture must therefore stay valid until another one, or null, is bound.
  state->textures.boundTexture = texture;
}

void Gpu_setVertexBuffer(Gpu_VertexBuffer *buffer) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  if (buffer != nullptr) {
    Gpu_Cache_touch(&state->cache, &buffer->header);
    AlienGpu_setModelVertexBuffer(Gpu_getHost(), buffer->hostBuffer,
                                  (AlienVertexFormat)buffer->vertexFormat,
                                  (unsigned)buffer->vertexCount);
  } else {
    AlienGpu_setModelVertexBuffer(Gpu_getHost(), 0, AlienVertexFormat_Custom, 0);
  }
  // Gpu_drawModel follows this pointer for the translucency flag, so the buffer must outlive its
  // binding.
  state->textures.boundVertexBuffer = buffer;
}

void Gpu_setColour(uint32_t colour) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  state->textures.boundColour = colour;
  AlienGpu_setModelColour(Gpu_getHost(), colour);
}

void Gpu_drawModel(AlienPrimitiveType primitiveType) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  const Gpu_TextureState *t = &state->textures;
  Alien_Context *host = Gpu_getHost();
  // Blending is off only if nothing can be translucent: the colour's low byte, its alpha, is 255,
  // the vertices are opaque and the texture is not premultiplied RGBA. An unbound buffer or
  // texture counts as opaque. Colour 0xFF0000FF passes the first test, 0xFF000080 does not.
  int opaque = (t->boundColour & 0xFF) == 0xFF &&
               (t->boundVertexBuffer == nullptr || !t->boundVertexBuffer->hasTranslucentVertices) &&
               (t->boundTexture == nullptr ||
                t->boundTexture->pixelKind != Gpu_PixelKind_premultipliedRgba);
  if (opaque)
    AlienGpu_setBlendMode(host, AlienBlendMode_None, AlienBlendMode_None);
  else
    AlienGpu_setBlendMode(host, AlienBlendMode_One, AlienBlendMode_OneMinusSrcAlpha);
  AlienGpu_drawModel(host, primitiveType);
  state->drawCount++;
}

unsigned Gpu_getDrawCount(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr ? state->drawCount : 0;
}

void Gpu_setCameraTransformF(const MatrixF *matrix) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr || matrix == nullptr) return;
  AlienGpu_setCameraMatrix(Gpu_getHost(), (AlienGpuTransform3d *)matrix);
  // Marks the 2D camera as replaced; without this the next Gpu_setStandard2dCameraTransform would
  // return early and leave this matrix in force.
  state->textures.standard2dCameraSet = 0;
}

// Goes through the float version, so the 2D camera flag is cleared here too.
void Gpu_setCameraTransform(const Matrix *matrix) {
  if (matrix == nullptr) return;
  MatrixF m;
  MatrixF_setFromFixedPoint(&m, matrix);
  Gpu_setCameraTransformF(&m);
}

void Gpu_setModelTransformF(const MatrixF *matrix) {
  if (Gpu_getState() == nullptr || matrix == nullptr) return;
  // The cast requires MatrixF to have the same layout as the host's transform type.
  AlienGpu_setModelMatrix(Gpu_getHost(), (AlienGpuTransform3d *)matrix);
}

void Gpu_setModelTransform(const Matrix *matrix) {
  if (matrix == nullptr) return;
  MatrixF m;
  MatrixF_setFromFixedPoint(&m, matrix);
  Gpu_setModelTransformF(&m);
}

void Gpu_setStandard2dCameraTransform(void) {
  Gpu_State *state = Gpu_getState();
  // Repeated calls cost nothing while the flag is set. A change of target size takes effect here
  // only after the flag has been cleared.
  if (state == nullptr || state->textures.standard2dCameraSet) return;
  MatrixF m;
  MatrixF_setIdentityMatrix(&m);
  // One unit becomes one pixel with the origin at the bottom left, which is the space the vertex
  // builders produce.
  MatrixF_setOrthoProjection(&m, 0.0f, (float)state->targetWidth, 0.0f,
                             (float)state->targetHeight, -1.0f, 1.0f);
  Alien_Context *host = Gpu_getHost();
  AlienGpu_setCameraMatrix(host, (AlienGpuTransform3d *)&m);
  AlienGpu_setViewport(host, 0, 0, (unsigned)state->targetWidth, (unsigned)state->targetHeight);
  state->textures.standard2dCameraSet = 1;
}

void Gpu_clearScreen(uint32_t colour) {
  if (Gpu_getState() != nullptr) AlienGpu_clearScreen(Gpu_getHost(), colour);
}
