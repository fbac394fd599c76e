// GPU textures: valid sizes, premultiplied upload with edge replication,
// tiled upload of large images, re-creation after eviction, the upload
// bitmaps, render targets and the frame and batch brackets.
#include <string.h>

#include "libraries/core/screen_db.h"
#include "libraries/gpu/gpu_state.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

const int MinTextureSide = 16;
// A full tile at four bytes a pixel is 4 MB, exactly the scratch buffer; raising this means
// raising Gpu_ScratchBytes too.
const int TileSide = 1024;
// Below this area a four-byte texture fits in the scratch buffer whole, so it can be premultiplied
// in one go.
const int TiledArea = 0x100000; // textures of this many pixels upload in tiles

int bytesPerPixel(int kind) { return kind == Gpu_PixelKind_premultipliedRgba ? 4 : 2; }

// Rounds a side up to a power of two of at least 16, or answers 0 when that exceeds max. With a
// max of 1024, 17 gives 32, 100 gives 128 and 1025 gives 0; an n of 0 or below gives 16.
int validSide(int n, unsigned max) {
  if (max < (unsigned)MinTextureSide) return 0;
  if (n <= MinTextureSide) return MinTextureSide;
  unsigned p = 32;
  while (p < (unsigned)n) {
    if (p > max) return 0;
    p <<= 1;
  }
  return p > max ? 0 : (int)p;
}

// The smaller of the host's two limits, so one number bounds both sides. If the host reports
// nothing it is 0, and validSide then refuses every size.
unsigned hostMaxSide(void) {
  unsigned w = 0, h = 0;
  AlienGpu_getMaxImageSize(Gpu_getHost(), &w, &h);
  return w < h ? w : h;
}

// One block shared by all uploads and allocated on first use. Its content lasts only until the
// next user writes to it, and the answer is null when memory runs out, so callers test it.
// Gpu_Texture_finalise frees it.
uint8_t *getRgbaBuffer(Gpu_State *state) {
  if (state->textures.rgbaScratch == nullptr)
    state->textures.rgbaScratch = (uint8_t *)Pal_Mem_malloc(Gpu_ScratchBytes);
  return state->textures.rgbaScratch;
}

// Screen 0's natural size into the target size, when the screen exists.
void targetFromScreen(Gpu_State *state) {
  Kelda_Screen *screen = Kelda_Screen_get(Gpu_getEngineContext(), 0);
  if (screen == nullptr) return;
  state->targetWidth = Kelda_Screen_getNaturalWidth(screen);
  state->targetHeight = Kelda_Screen_getNaturalHeight(screen);
}

// Replicates the last column and row of a w x h image held in rows of
// rowLength 32-bit pixels, where the texture is larger.
void replicateEdges(uint32_t *pixels, int w, int h, int rowLength, int textureWidth,
                    int textureHeight) {
  // Filtering at the image's border also reads the texel just outside it; a repeated edge makes
  // that blend with the image's own colour. An image of 100 x 50 in a 128 x 64 texture gets column
  // 100 and row 50. Both w and h must be at least 1, as the copies read w - 1 and h - 1.
  int extraColumn = w < textureWidth;
  if (extraColumn)
    for (int r = 0; r < h; r++) pixels[(size_t)r * rowLength + w] = pixels[(size_t)r * rowLength + w - 1];
  // Runs after the columns, so the copied row of w + 1 pixels brings the corner along.
  if (h < textureHeight)
    memcpy(pixels + (size_t)h * rowLength, pixels + (size_t)(h - 1) * rowLength,
           (size_t)(w + extraColumn) * 4);
}

// Uploads a rectangle, then (with replicate) repeats the image's last column
// and row beyond it; clears the inverted mark.
void updateTextureInternal(Gpu_State *state, Gpu_Texture *texture, const void *buffer, int w,
                           int h, int rowLength, int rows, int x, int y, int kind, int replicate) {
  if (texture == nullptr || buffer == nullptr || texture->hostImage == 0) return;
  Alien_Context *host = Gpu_getHost();
  // The rectangle sent is rowLength x rows, padding included; w and h matter only for the edge
  // strips that follow.
  AlienGpu_updateImage(host, texture->hostImage, (QuarelScreenFormat)kind, x, y, rowLength, rows,
                       (void *)buffer);
  int bpp = bytesPerPixel(kind);
  // The strips go at column w and row h counted from the texture's origin, so replicate belongs
  // with an upload at (0, 0).
  if (replicate && texture->allocatedWidth > 0 && texture->allocatedHeight > 0 && w > 0 && h > 0) {
    const uint8_t *src = (const uint8_t *)buffer;
    int column = 0;
    uint8_t *scratch;
    if (w < texture->allocatedWidth && (scratch = getRgbaBuffer(state)) != nullptr) {
      // Packs the last pixel of each row into a strip one pixel wide, since in the source those
      // pixels lie a whole row apart.
      for (int r = 0; r < h; r++)
        memcpy(scratch + (size_t)r * bpp, src + ((size_t)r * rowLength + w - 1) * bpp, bpp);
      AlienGpu_updateImage(host, texture->hostImage, (QuarelScreenFormat)kind, w, 0, 1, h, scratch);
      column = 1;
    }
    // The row is built in the same scratch block, so the column has to be sent before this point.
    if (h < texture->allocatedHeight && (scratch = getRgbaBuffer(state)) != nullptr) {
      const uint8_t *last = src + (size_t)(h - 1) * rowLength * bpp;
      memcpy(scratch, last, (size_t)w * bpp);
      // Adds the corner pixel only when a column was written, which keeps the strip's length equal
      // to the w + column sent below.
      if (column) memcpy(scratch + (size_t)w * bpp, last + (size_t)(w - 1) * bpp, bpp);
      AlienGpu_updateImage(host, texture->hostImage, (QuarelScreenFormat)kind, 0, h, w + column, 1,
                           scratch);
    }
  }
  // Uploaded pixels are in normal order; Gpu_setRenderTarget sets the mark again when the texture
  // is drawn into.
  texture->inverted = 0;
}

// The premultiplied upload of a large kind-3 texture in tiles of at most
// 1024 x 1024 through the scratch buffer.
void uploadTiled(Gpu_State *state, Gpu_Texture *texture, const uint16_t *colour, int colourStride,
                 const uint8_t *alpha, int alphaStride, int regionWidth, int regionHeight) {
  uint32_t *scratch = (uint32_t *)getRgbaBuffer(state);
  if (scratch == nullptr) return;
  Alien_Context *host = Gpu_getHost();
  // The inclusive bound picks up the partial last tile: a width of 2500 gives 1024, 1024 and 452.
  // For an exact multiple such as 2048 the last pass has width 0 and is skipped.
  for (int j = 0; j <= regionWidth / TileSide; j++) {
    int x = j * TileSide, w = regionWidth - x < TileSide ? regionWidth - x : TileSide;
    if (w <= 0) continue;
    for (int i = 0; i <= regionHeight / TileSide; i++) {
      int y = i * TileSide, h = regionHeight - y < TileSide ? regionHeight - y : TileSide;
      if (h <= 0) continue;
      // A partial tile that ends short of the allocated width takes one more column for the
      // repeated edge: a region 1500 wide in a 2048 texture sends its second tile as 477 instead
      // of 476. A full tile never grows, because a side of 1025 could overrun the scratch buffer.
      int uw = (w == TileSide || x + w >= texture->allocatedWidth) ? w : w + 1;
      int uh = (h == TileSide || y + h >= texture->allocatedHeight) ? h : h + 1;
      // Rows are written uw apart, which leaves room for the extra column at the end of each.
      Gpu_premultiplyUpload(colour + (size_t)y * colourStride + x,
                            alpha + (size_t)y * alphaStride + x, scratch, w, h, colourStride,
                            alphaStride, uw);
      // Column first, then row, so that the copied row already holds the corner.
      if (uw > w)
        for (int r = 0; r < h; r++) scratch[(size_t)r * uw + w] = scratch[(size_t)r * uw + w - 1];
      if (uh > h) memcpy(scratch + (size_t)h * uw, scratch + (size_t)(h - 1) * uw, (size_t)uw * 4);
      AlienGpu_updateImage(host, texture->hostImage, QuarelScreenFormat_r8g8b8x8, x, y, uw, uh,
                           scratch);
    }
  }
}

// Creates a texture, or re-creates an evicted one into its own record.
Gpu_Texture *createTextureInternal(Gpu_Texture *existing, const uint16_t *colourPixels,
                                   const uint8_t *alphaPixels, int width, int height,
                                   int colourStride, int colourRows, int alphaStride,
                                   int alphaRows, const char *name) {
  Gpu_State *state = Gpu_getState();
  // Strides count pixels here, not bytes, and an image may not be wider or taller than the buffer
  // that holds it.
  if (state == nullptr || width <= 0 || height <= 0 || width > colourStride ||
      height > colourRows || alphaStride < 0 || alphaRows < 0)
    return nullptr;
  // The alpha stride and row count decide whether there is alpha, not the pointer: with both set
  // and alphaPixels null, the result is a four-byte texture created without initial pixels.
  int hasAlpha = alphaStride != 0 && alphaRows != 0;
  if (hasAlpha && (width > alphaStride || height > alphaRows)) return nullptr;
  // Sized from the buffer's stride and rows, not from the image, so a padded buffer fits as it
  // stands: an image 100 wide in rows of 128 needs a 128 texture.
  int texW = colourStride, texH = colourRows;
  Gpu_getValidTextureSize(&texW, &texH);
  if (texW == 0 || texH == 0) return nullptr;

  int kind = Gpu_PixelKind_b5g6r5;
  const void *initial = nullptr;
  int tiled = 0;
  if (!hasAlpha) {
    // Only a buffer of exactly the texture's size can be given to the host at creation; others are
    // uploaded further down, once the image exists.
    if (colourPixels != nullptr && colourStride == texW && colourRows == texH) initial = colourPixels;
  } else {
    kind = Gpu_PixelKind_premultipliedRgba;
    if (colourPixels != nullptr && alphaPixels != nullptr) {
      if ((int64_t)texW * texH < TiledArea) {
        uint32_t *scratch = (uint32_t *)getRgbaBuffer(state);
        if (scratch != nullptr) {
          Gpu_premultiplyUpload(colourPixels, alphaPixels, scratch, width, height, colourStride,
                                alphaStride, texW);
          // Rows in scratch are texW pixels long, so texW serves as both row length and texture
          // width.
          replicateEdges(scratch, width, height, texW, texW, texH);
          initial = scratch;
        }
      } else {
        // Too large for this path: the image is created without pixels and filled tile by tile
        // afterwards.
        tiled = 1;
      }
    }
  }

  uint32_t size = (uint32_t)texW * (uint32_t)texH * (uint32_t)bytesPerPixel(kind);
  Gpu_Texture *texture = existing;
  if (texture == nullptr) {
    texture = (Gpu_Texture *)Pal_Mem_calloc(1, sizeof *texture);
    if (texture == nullptr) return nullptr;
    Gpu_Cache_initialiseItem(&texture->header, Gpu_CacheKind_Texture, (int)size, name);
  } else {
    // The existing record keeps its references and name; only its size changes, since the new
    // bitmaps may differ from the old ones.
    texture->header.size = (int)size;
  }
  // Clean-up depends on who owns the record: one made here is destroyed, while an existing one
  // belongs to its holders and survives a failed re-creation.
  auto giveUp = [&]() -> Gpu_Texture * {
    if (existing == nullptr) Gpu_Cache_destroyItem(&texture->header);
    return nullptr;
  };
  if (!Gpu_Cache_clearSpace(&state->cache, size, 1)) return giveUp();

  Alien_Context *host = Gpu_getHost();
  uint32_t image = 0;
  // Tries the host at most three times. Each failure is reported to the cache, which then has to
  // clear space again before another try; the third failure gives up.
  for (int attempt = 1;; attempt++) {
    image = AlienGpu_createImage(host, (QuarelScreenFormat)kind, texW, texH, (void *)initial);
    if (image != 0) break;
    Gpu_Cache_failure(&state->cache, size);
    if (attempt >= 3 || !Gpu_Cache_clearSpace(&state->cache, size, 1)) return giveUp();
  }
  // Filled in before any upload below, because the upload helpers read the host image and the
  // allocated size from the record.
  texture->hostImage = image;
  texture->widthInUse = width;
  texture->heightInUse = height;
  texture->allocatedWidth = texW;
  texture->allocatedHeight = texH;
  texture->pixelKind = kind;
  texture->inverted = 0;

  if (tiled) {
    // The overlap of the two buffers, so neither is read past its end when their sizes differ.
    int regionW = colourStride < alphaStride ? colourStride : alphaStride;
    int regionH = colourRows < alphaRows ? colourRows : alphaRows;
    uploadTiled(state, texture, colourPixels, colourStride, alphaPixels, alphaStride, regionW,
                regionH);
  } else if (kind == Gpu_PixelKind_b5g6r5 && colourPixels != nullptr && initial == nullptr) {
    // Taken when the buffer is not exactly texture-sized. Whole buffer rows go up first, then the
    // strips at width and height overwrite any padding next to the image.
    updateTextureInternal(state, texture, colourPixels, width, height, colourStride, colourRows, 0,
                          0, kind, 1);
  }
  // Entered last, so a creation that gave up on the way never reaches this call.
  Gpu_Cache_encacheItem(&state->cache, &texture->header);
  return texture;
}

Gpu_Texture *createFromBitmaps(Gpu_Texture *existing, const Wasp_Bitmap *colour,
                               const Wasp_Bitmap *alpha, const char *name) {
  int hasColour = colour != nullptr && colour->pixels != nullptr;
  int hasAlpha = alpha != nullptr && alpha->pixels != nullptr;
  if (!hasColour && !hasAlpha) return nullptr;
  // The colour record is needed even when its pixels are null, because its stride and height size
  // the texture.
  if (colour == nullptr || colour->stride < 0 || (alpha != nullptr && alpha->stride < 0))
    return nullptr;
  int width = colour->width, height = colour->height;
  // With an alpha bitmap present, its size is the image's size; the colour bitmap then only has to
  // be at least as large.
  if (alpha != nullptr) {
    width = alpha->width;
    height = alpha->height;
  }
  // Bitmap strides are in bytes: a 16-bit colour stride of 256 is 128 pixels, while an 8-bit alpha
  // stride already counts pixels.
  return createTextureInternal(existing, (const uint16_t *)colour->pixels,
                               alpha != nullptr ? alpha->pixels : nullptr, width, height,
                               colour->stride / 2, colour->height,
                               alpha != nullptr ? alpha->stride : 0,
                               alpha != nullptr ? alpha->height : 0, name);
}

} // namespace

/* ---- sizes and premultiplication ---------------------------------------------------------- */

void Gpu_getValidTextureSize(int *width, int *height) {
  // Rounds both sides in place, and a side that cannot fit becomes 0, which callers must test.
  // Without a Quarel context the values stay as they were.
  if (AlienMemory_getQuarelContext() == nullptr) return;
  unsigned max = hostMaxSide();
  if (width != nullptr) *width = validSide(*width, max);
  if (height != nullptr) *height = validSide(*height, max);
}

// Scales by a + (a >> 7), which turns 255 into 256, so the shift by 8 leaves opaque colours
// unchanged, and 0 still gives 0. For 0xFF804080 the factor is 129 and the result 0x80402080.
uint32_t Gpu_preMultiplyRGBA(uint32_t colour) {
  uint32_t a = colour & 0xFF, m = a + (a >> 7);
  uint32_t r = ((colour >> 24) * m) >> 8, g = (((colour >> 16) & 0xFF) * m) >> 8,
           b = (((colour >> 8) & 0xFF) * m) >> 8;
  return r << 24 | g << 16 | b << 8 | a;
}

// Reverses the bytes first, so the result is in RGBA order and not in the order of the input:
// 0x804080FF becomes 0xFF804080 and then 0x80402080.
uint32_t Gpu_preMultiplyABGR(uint32_t colour) {
  uint32_t swapped = (colour & 0xFF) << 24 | ((colour >> 8) & 0xFF) << 16 |
                     ((colour >> 16) & 0xFF) << 8 | colour >> 24;
  return Gpu_preMultiplyRGBA(swapped);
}

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "texels are written as words");

// The three row lengths are counted in elements and are independent of each other, so a padded
// source can be packed into tighter or wider rows.
void Gpu_premultiplyUpload(const uint16_t *colour, const uint8_t *alpha, uint32_t *destination,
                           int width, int rows, int colourRowLength, int alphaRowLength,
                           int destinationRowLength) {
  for (int y = 0; y < rows; y++) {
    const uint16_t *c = colour + (size_t)y * colourRowLength;
    const uint8_t *a = alpha + (size_t)y * alphaRowLength;
    uint32_t *d = destination + (size_t)y * destinationRowLength;
    for (int x = 0; x < width; x++) {
      // The same opacity factor as in Gpu_preMultiplyRGBA, so both paths round alike.
      uint32_t v = c[x], A = a[x], m = A + (A >> 7);
      uint32_t r5 = v >> 11, g6 = (v >> 5) & 63, b5 = v & 31;
      // Widens 5 and 6 bits to 8 by repeating the top bits below, so full intensity stays full: 31
      // gives 248 | 7 = 255, where a plain shift would stop at 248. Red 0xF800 at alpha 128 ends
      // up as the word 0x80000080.
      uint32_t R = (r5 << 3) | (r5 >> 2), G = (g6 << 2) | (g6 >> 4), B = (b5 << 3) | (b5 >> 2);
      // Bytes R, G, B, A in memory order on this little-endian engine.
      d[x] = A << 24 | ((B * m) >> 8) << 16 | ((G * m) >> 8) << 8 | ((R * m) >> 8);
    }
  }
}

/* ---- creation, lookup and release ----------------------------------------------------------- */

Gpu_Texture *Gpu_createTexture(const uint16_t *colourPixels, const uint8_t *alphaPixels, int width,
                               int height, int colourStride, int colourRows, int alphaStride,
                               int alphaRows, const char *name) {
  return createTextureInternal(nullptr, colourPixels, alphaPixels, width, height, colourStride,
                               colourRows, alphaStride, alphaRows, name);
}

Gpu_Texture *Gpu_createTextureFromWaspBitmap(const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha,
                                             const char *name) {
  return createFromBitmaps(nullptr, colour, alpha, name);
}

// A match takes a reference that the caller gives back with Gpu_destroyTexture. An item of another
// kind under the same name answers null and its count is left alone.
Gpu_Texture *Gpu_findTexture(const char *name) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return nullptr;
  Gpu_CacheItem *item = Gpu_findCachedItem(&state->cache, name);
  if (item == nullptr || item->kind != Gpu_CacheKind_Texture) return nullptr;
  item->referenceCount++;
  // The cast relies on the cache header being the first member of Gpu_Texture.
  return (Gpu_Texture *)item;
}

void Gpu_addTextureRef(Gpu_Texture *texture) {
  if (texture != nullptr) texture->header.referenceCount++;
}

// Gives the reference back through the cache; nothing here touches the host image directly.
void Gpu_destroyTexture(Gpu_Texture *texture) {
  Gpu_State *state = Gpu_getState();
  if (state != nullptr && texture != nullptr) Gpu_Cache_releaseItem(&state->cache, &texture->header);
}

// Locks are counted, so each one needs its own unlock; an unlock at 0 does nothing.
void Gpu_lockTexture(Gpu_Texture *texture) {
  if (texture != nullptr) texture->header.lockCount++;
}

void Gpu_unlockTexture(Gpu_Texture *texture) {
  if (texture != nullptr && texture->header.lockCount > 0) texture->header.lockCount--;
}

int Gpu_isLockedTexture(const Gpu_Texture *texture) {
  return texture != nullptr && texture->header.lockCount != 0;
}

// The power-of-two size of the host image: a tightly packed 100 x 50 bitmap reports 128 x 64 here
// and 100 x 50 from Gpu_getTextureSizeInUse. Texture coordinates need the ratio of the two.
void Gpu_getTextureSize(const Gpu_Texture *texture, int *width, int *height) {
  if (texture == nullptr) return;
  if (width != nullptr) *width = texture->allocatedWidth;
  if (height != nullptr) *height = texture->allocatedHeight;
}

void Gpu_getTextureSizeInUse(const Gpu_Texture *texture, int *width, int *height) {
  if (texture == nullptr) return;
  if (width != nullptr) *width = texture->widthInUse;
  if (height != nullptr) *height = texture->heightInUse;
}

int Gpu_isTextureInverted(const Gpu_Texture *texture) {
  return texture != nullptr ? texture->inverted : 0;
}

int Gpu_isCachedTexture(const Gpu_Texture *texture) {
  return texture != nullptr && Gpu_isCachedItem(&texture->header);
}

// Drops only the host image. The record stays valid for its holders, and Gpu_updateTexture can
// give it a new image; until then a host image of 0 makes the upload helper return at once.
void Gpu_Texture_cacheEvict(Gpu_Texture *texture) {
  if (texture == nullptr) return;
  AlienGpu_destroyImage(Gpu_getHost(), texture->hostImage);
  texture->hostImage = 0;
}

/* ---- updates --------------------------------------------------------------------------------- */

void Gpu_updateTexture(Gpu_Texture *texture, const Wasp_Bitmap *colour, const Wasp_Bitmap *alpha,
                       int x, int y) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr || texture == nullptr || colour == nullptr) return;
  // A cached texture is patched in place at (x, y). One that is no longer cached is rebuilt whole
  // from the bitmaps, and x and y then play no part.
  if (Gpu_isCachedTexture(texture)) {
    int rowLength = colour->stride / 2;
    // Tests the row length, not the width, because whole rows are uploaded with their padding. The
    // sums are taken in 64 bits so a large x or y cannot wrap past the test.
    if (colour->pixels == nullptr || rowLength <= 0 || x < 0 || y < 0 ||
        (int64_t)x + rowLength > texture->allocatedWidth ||
        (int64_t)y + colour->height > texture->allocatedHeight)
      return;
    updateTextureInternal(state, texture, colour->pixels, colour->width, colour->height, rowLength,
                          colour->height, x, y, Gpu_PixelKind_b5g6r5, 0);
    return;
  }
  createFromBitmaps(texture, colour, alpha, texture->header.name);
}

int Gpu_getImageUploadBuffers(int width, int height, int resolution, int exact,
                              Wasp_Bitmap **colourOut, Wasp_Bitmap **alphaOut) {
  // Cleared before anything can fail. Without a state the answer is 0 with both still null, so a
  // caller has to look at the pointers and not just the result.
  if (colourOut != nullptr) *colourOut = nullptr;
  if (alphaOut != nullptr) *alphaOut = nullptr;
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return 0;
  // Answers 8 for a size of 0 or below; 1 below stands for missing records, an unusable size or no
  // memory.
  if (width <= 0 || height <= 0) return 8;
  int w = width, h = height;
  // Unless exact is set, the loan has a valid texture size, so 100 x 50 lends 128 x 64 and a
  // filled colour buffer can go to the host without a second copy.
  if (!exact) Gpu_getValidTextureSize(&w, &h);
  Gpu_TextureState *t = &state->textures;
  if ((colourOut != nullptr && t->colourUpload == nullptr) ||
      (alphaOut != nullptr && t->alphaUpload == nullptr))
    return 1;
  // Also catches the 0 that the rounding gives for a side the host cannot hold.
  if (w <= 0 || h <= 0 || w > Wasp_Bitmap_MaxSide || h > Wasp_Bitmap_MaxSide) return 1;
  void *colourPixels = nullptr, *alphaPixels = nullptr;
  // Both blocks are obtained before either record changes, so running out of memory leaves no
  // half-made loan.
  if (colourOut != nullptr && (colourPixels = Pal_Mem_malloc((size_t)w * h * 2)) == nullptr)
    return 1;
  if (alphaOut != nullptr && (alphaPixels = Pal_Mem_malloc((size_t)w * h)) == nullptr) {
    Pal_Mem_free(colourPixels);
    return 1;
  }
  if (colourOut != nullptr) {
    // The state has a single record for each kind, so a loan should be released before the next is
    // taken. Rows are packed: two bytes a pixel for colour, one for alpha.
    Wasp_Bitmap_alterFromPaddedBlock(t->colourUpload, w, h, Pixel_Format_b5g6r5, resolution,
                                     colourPixels, w * 2);
    *colourOut = t->colourUpload;
  }
  if (alphaOut != nullptr) {
    Wasp_Bitmap_alterFromPaddedBlock(t->alphaUpload, w, h, Pixel_Format_g8, resolution,
                                     alphaPixels, w);
    *alphaOut = t->alphaUpload;
  }
  return 0;
}

// Ends a loan: the pixels are freed, but the records belong to the state and stay for the next
// one.
void Gpu_releaseImageUploadBuffers(Wasp_Bitmap *colour, Wasp_Bitmap *alpha) {
  Wasp_Bitmap *bitmaps[2] = {colour, alpha};
  for (Wasp_Bitmap *b : bitmaps) {
    if (b == nullptr) continue;
    Pal_Mem_free(b->pixels);
    b->pixels = nullptr;
  }
}

/* ---- render targets ------------------------------------------------------------------------------ */

Gpu_Texture *Gpu_createRenderTargetTexture(int width, int height) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr || !state->offscreenRendering || width <= 0 || height <= 0) return nullptr;
  int texW = width, texH = height;
  Gpu_getValidTextureSize(&texW, &texH);
  if (texW == 0 || texH == 0) return nullptr;
  // Always four bytes a pixel, as the image below is created in r8g8b8x8.
  uint32_t size = (uint32_t)texW * (uint32_t)texH * 4u;
  Gpu_Texture *texture = (Gpu_Texture *)Pal_Mem_calloc(1, sizeof *texture);
  if (texture == nullptr) return nullptr;
  Gpu_Cache_initialiseItem(&texture->header, Gpu_CacheKind_Texture, (int)size, nullptr);
  if (!Gpu_Cache_clearSpace(&state->cache, size, 1)) {
    Gpu_Cache_destroyItem(&texture->header);
    return nullptr;
  }
  Alien_Context *host = Gpu_getHost();
  uint32_t image = 0;
  // The same limit of three tries as for ordinary textures; giving up destroys the record, which
  // nobody else holds yet.
  for (int attempt = 1;; attempt++) {
    image = AlienGpu_createImage(host, QuarelScreenFormat_r8g8b8x8, texW, texH, nullptr);
    if (image != 0) break;
    Gpu_Cache_failure(&state->cache, size);
    if (attempt >= 3 || !Gpu_Cache_clearSpace(&state->cache, size, 0)) {
      Gpu_Cache_destroyItem(&texture->header);
      return nullptr;
    }
  }
  texture->hostImage = image;
  texture->widthInUse = width;
  texture->heightInUse = height;
  texture->allocatedWidth = texW;
  texture->allocatedHeight = texH;
  texture->pixelKind = Gpu_PixelKind_premultipliedRgba;
  Gpu_Cache_encacheItem(&state->cache, &texture->header);
  return texture;
}

// The target is locked while it is set and unlocked when replaced, which keeps the lock count
// paired; setting the same texture twice leaves one lock.
void Gpu_setRenderTarget(Gpu_Texture *texture) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  Gpu_unlockTexture(state->textures.renderTarget);
  state->textures.renderTarget = texture;
  Alien_Context *host = Gpu_getHost();
  if (texture != nullptr) {
    AlienGpu_setRenderTarget(host, texture->hostImage);
    // Marks the content as drawn by the host; an upload through updateTextureInternal clears it
    // again.
    texture->inverted = 1;
    state->targetWidth = texture->allocatedWidth;
    state->targetHeight = texture->allocatedHeight;
    Gpu_lockTexture(texture);
  } else {
    // Going back to the screen restores the target size too, since the texture's size was in its
    // place.
    targetFromScreen(state);
    AlienGpu_setRenderTarget(host, 0);
  }
}

Gpu_Texture *Gpu_getRenderTargetTexture(void) {
  Gpu_State *state = Gpu_getState();
  return state != nullptr ? state->textures.renderTarget : nullptr;
}

/* ---- frames and batches ----------------------------------------------------------------------------- */

void Gpu_beginRendering(void) {
  // Opens a frame. The mutex comes before the host call so that frames and batches of different
  // threads do not mix, and deleted cache items are purged last, while the host is ready to
  // destroy their images.
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  targetFromScreen(state);
  Gpu_lockBracket(state);
  AlienGpu_beginRendering(Gpu_getHost());
  state->active = 1;
  Gpu_Cache_purgeDeleted(&state->cache);
}

void Gpu_endRendering(void) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  AlienGpu_endRendering(Gpu_getHost());
  Gpu_unlockBracket(state);
  state->active = 0;
}

// Opens an upload batch under the same mutex as a frame, so one thread may not open it inside its
// own frame. Unlike a frame it leaves the target size alone.
void Gpu_beginTextureUpdate(void) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  Gpu_lockBracket(state);
  AlienGpu_beginImageUpdates(Gpu_getHost());
  state->active = 1;
  Gpu_Cache_purgeDeleted(&state->cache);
}

void Gpu_endTextureUpdate(void) {
  Gpu_State *state = Gpu_getState();
  if (state == nullptr) return;
  state->active = 0;
  AlienGpu_endImageUpdates(Gpu_getHost());
  Gpu_unlockBracket(state);
}

/* ---- texture state ----------------------------------------------------------------------------------- */

void Gpu_Texture_initialise(Kelda_Context *ctx, Gpu_TextureState *textures) {
  (void)ctx;
  if (textures == nullptr) return;
  textures->rgbaScratch = nullptr;
  textures->colourUpload = nullptr;
  textures->alphaUpload = nullptr;
  textures->standard2dCameraSet = 0;
  Wasp_Bitmap **bitmaps[2] = {&textures->colourUpload, &textures->alphaUpload};
  for (Wasp_Bitmap **b : bitmaps) {
    // Running out of memory is signalled, not returned, and can leave a record null;
    // Gpu_getImageUploadBuffers then answers 1.
    Error_signalOomIfOom(Wasp_Bitmap_createEmpty(b));
    // Between loans the records point at nothing; a loan's pixels are ours.
    if (*b != nullptr) (*b)->pixels = nullptr;
  }
}

void Gpu_Texture_finalise(Kelda_Context *ctx, Gpu_TextureState *textures) {
  (void)ctx;
  if (textures == nullptr) return;
  Wasp_Bitmap *bitmaps[2] = {textures->colourUpload, textures->alphaUpload};
  for (Wasp_Bitmap *b : bitmaps) {
    // A loan not given back still holds pixels of ours.
    if (b != nullptr && !b->ownsPixels) {
      Pal_Mem_free(b->pixels);
      // Cleared so that destroying the record below does not meet a pointer to freed memory.
      b->pixels = nullptr;
    }
    Wasp_Bitmap_destroy(b);
  }
  textures->colourUpload = textures->alphaUpload = nullptr;
  Pal_Mem_free(textures->rgbaScratch);
  textures->rgbaScratch = nullptr;
}
