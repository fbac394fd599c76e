// FX buffers and the FX core context: creation, planes, clearing, copying,
// the GPU texture of a buffer, and the wrappers over bitmaps, screens and
// drawing contexts.
#include <string.h>

#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

namespace {

// width x height x bytesPerPixel, checked: sides 1-32767 (so the product
// fits), 0 otherwise.
size_t planeBytes(int32_t width, int32_t height, size_t bytesPerPixel) {
  // Only the check's verdict is used here. At the largest size, 32767 x 32767 x 4 is 4294705156,
  // just under 2^32, so even a 32-bit size_t holds the byte count of a z plane.
  if (Wasp_Bitmap_checkSize(width, height, Pixel_Format_g8, nullptr, nullptr) != 0) return 0;
  return (size_t)width * (size_t)height * bytesPerPixel;
}

// Null stands both for a refused size and for exhausted memory. The plane comes back unfilled, so
// it must be cleared or copied into before anything reads it.
void *allocPlane(const FXBuffer *b, size_t bytesPerPixel) {
  size_t n = planeBytes(b->width, b->height, bytesPerPixel);
  return n != 0 ? Pal_Mem_malloc(n) : nullptr;
}

// The clip limited to the buffer; false when nothing is left.
bool clipInside(const FXBuffer *b, BoundingBox *c) {
  *c = b->clip;
  // The clip field may reach outside the buffer, as Fx_Util_fxBufFromDC stores the context's clip
  // without trimming it. The four limits here keep the clearing loops inside the planes.
  if (c->x0 < 0) c->x0 = 0;
  if (c->y0 < 0) c->y0 = 0;
  if (c->x1 > b->width) c->x1 = b->width;
  if (c->y1 > b->height) c->y1 = b->height;
  return c->x0 < c->x1 && c->y0 < c->y1;
}

// The stride counts bytes while the pixels are 16 bits wide, so the step is made on a byte
// pointer. With a stride of 200, row 3 starts 600 bytes in, which is 300 pixels.
uint16_t *rowOf(const FXBuffer *b, int32_t y) {
  return (uint16_t *)((uint8_t *)b->pixels + (ptrdiff_t)y * b->stride);
}

} // namespace

/* ---- the context ---------------------------------------------------------------------- */

int FXCore_initialise(FXCore **out) {
  // Zeroed memory supplies the defaults not set below: the three stencil values start at 0, and
  // the z, stencil, blend and filter bits are off.
  FXCore *core = (FXCore *)Pal_Mem_calloc(1, sizeof *core);
  if (core == nullptr) return 0;
  // The low two bits hold the cull mode, so the 1 selects culling mode 1 and not a separate
  // switch.
  core->flags = 1 | FXCORE_RENDER_BUFFER;
  core->clearColour = 0xFF000000u;
  core->zClearValue = INT32_MIN;
  core->srcBlend = FXBlend_Src_One;
  core->dstBlend = FXBlend_Dst_Zero;
  // Each context gets its own copy of the factor tables, so changing an entry in one context does
  // not touch the others. The byte counts come from the context's arrays, which are declared with
  // the same counts as the shared tables.
  memcpy(core->srcBlendFns, FXBlend_srcFns, sizeof core->srcBlendFns);
  memcpy(core->dstBlendFns, FXBlend_dstFns, sizeof core->dstBlendFns);
  *out = core;
  return 1;
}

void FXCore_finalise(FXCore *core) { Pal_Mem_free(core); }

int FXCore_measureInitialise(void) { return 0; }

// Changes one bit and leaves the rest of the word alone, the cull mode included. A null context is
// ignored, which the three switches below rely on.
static void setFlag(FXCore *core, uint32_t bit, int on) {
  if (core == nullptr) return;
  core->flags = on ? core->flags | bit : core->flags & ~bit;
}

void FXCore_enableRenderBuffer(FXCore *core, int on) { setFlag(core, FXCORE_RENDER_BUFFER, on); }
void FXCore_enableZBuffer(FXCore *core, int on) { setFlag(core, FXCORE_ZBUFFER, on); }
void FXCore_enableStencilBuffer(FXCore *core, int on) { setFlag(core, FXCORE_STENCIL, on); }

void FXCore_setCullMode(FXCore *core, int mode) {
  if (core == nullptr) return;
  // The old mode is cleared before the new one is merged, or modes 1 and 2 would add up to 3. With
  // flags 5 and mode 2 the result is 6: render buffer on, cull mode 2.
  core->flags = (core->flags & ~(uint32_t)FXCORE_CULL_MASK) | (mode == 1 || mode == 2 ? mode : 0);
}

void FXCore_setRenderBufferClearColour(FXCore *core, uint32_t colour) {
  if (core != nullptr) core->clearColour = colour;
}
void FXCore_setZBufferClearValue(FXCore *core, int32_t value) {
  if (core != nullptr) core->zClearValue = value;
}
void FXCore_setStencilClearValue(FXCore *core, int value) {
  // The stencil setters keep the low byte only, so 256 is stored as 0 and -1 as 255.
  if (core != nullptr) core->stencilClearValue = (uint8_t)value;
}
void FXCore_setStencilReferenceValue(FXCore *core, int value) {
  if (core != nullptr) core->stencilReferenceValue = (uint8_t)value;
}
void FXCore_setStencilWriteValue(FXCore *core, int value) {
  if (core != nullptr) core->stencilWriteValue = (uint8_t)value;
}

/* ---- buffers ------------------------------------------------------------------------------ */

int FXBuffer_create(FXBuffer **out, uint16_t *pixels, int32_t width, int32_t height,
                    int32_t reserved, int32_t stride, unsigned planes, uint32_t flags) {
  FXBuffer *b = nullptr;
  // The byte count is only a size test here. The zeroed record has null plane pointers, which lets
  // the failure path tell which planes were never made.
  if (planeBytes(width, height, 1) != 0) b = (FXBuffer *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) goto fail;
  b->width = width;
  b->height = height;
  if (planes & FXBUFFER_COLOUR) {
    b->reserved = reserved;
    b->pixels = pixels;
    b->stride = stride;
  }
  // The flags must be in place before the planes are made: the alpha and stencil creators clear
  // their external bit, so that the new plane is later freed. Storing the flags afterwards would
  // bring the bit back and leak the plane.
  b->flags = flags;
  if ((planes & FXBUFFER_Z) && FxCore_FxBuffer_createZBuffer(b) != 0) goto fail;
  if (planes & FXBUFFER_ALPHA) {
    FxCore_FxBuffer_createAlphaBuffer(b);
    if (b->alphaBuffer == nullptr) goto fail;
  }
  if (planes & FXBUFFER_STENCIL) {
    FxCore_FxBuffer_createStencilBuffer(b);
    if (b->stencilBuffer == nullptr) goto fail;
  }
  // A new buffer starts with its whole area as clip; wrappers that need a smaller one replace it
  // after this call.
  b->clip = {0, 0, width, height};
  *out = b;
  return 1;

fail:
  // Reached with a null record when the size was refused or the record could not be allocated, and
  // otherwise with some planes possibly made. The colour block is released through the parameter,
  // because the record may not exist or may not have taken it.
  if (b != nullptr) {
    Pal_Mem_free(b->zBuffer);
    Pal_Mem_free(b->alphaBuffer);
    Pal_Mem_free(b->stencilBuffer);
    Pal_Mem_free(b);
  }
  if (!(flags & FXBUFFER_EXTERNAL_PIXELS)) Pal_Mem_free(pixels);
  return 0;
}

// Flags 0 make the buffer own everything it holds. If the constructor fails it has already freed
// the colour block, so freeing it here as well would be a double free.
int FXCore_FXBuffer_create(FXBuffer **out, int32_t width, int32_t height, int32_t reserved,
                           unsigned planes) {
  *out = nullptr;
  size_t bytes = planeBytes(width, height, 2);
  if (bytes == 0) return 0;
  // Without the colour bit no colour block is made (it would not be kept).
  uint16_t *pixels = nullptr;
  if (planes & FXBUFFER_COLOUR) {
    pixels = (uint16_t *)Pal_Mem_malloc(bytes);
    if (pixels == nullptr) return 0;
  }
  return FXBuffer_create(out, pixels, width, height, reserved, width * 2, planes, 0);
}

// Unless the flags carry FXBUFFER_EXTERNAL_PIXELS, the buffer takes the block over and gives it to
// Pal_Mem_free at the end, so such a block must come from that allocator.
int FXCore_FXBuffer_createFromBlock(FXBuffer **out, uint16_t *pixels, int32_t width,
                                    int32_t height, int32_t reserved, unsigned planes,
                                    uint32_t flags) {
  if (pixels == nullptr || planeBytes(width, height, 2) == 0) return 0;
  return FXBuffer_create(out, pixels, width, height, reserved, width * 2, planes, flags);
}

int FXCore_FXBuffer_createFromPaddedBlock(FXBuffer **out, uint16_t *pixels, int32_t width,
                                          int32_t height, int32_t reserved, int32_t stride,
                                          unsigned planes, uint32_t flags) {
  if (pixels == nullptr || planeBytes(width, height, 2) == 0) return 0;
  // The stride is taken as given. It must be a byte count of at least width x 2, and the block
  // must hold height rows of it.
  return FXBuffer_create(out, pixels, width, height, reserved, stride, planes, flags);
}

// Releases what the buffer owns and leaves caller memory alone. The z plane has no external bit
// because it is made only by this code's own allocator call.
void FXCore_FXBuffer_destroy(FXBuffer *buffer) {
  if (buffer == nullptr) return;
  if (!(buffer->flags & FXBUFFER_EXTERNAL_ALPHA)) Pal_Mem_free(buffer->alphaBuffer);
  if (!(buffer->flags & FXBUFFER_EXTERNAL_STENCIL)) Pal_Mem_free(buffer->stencilBuffer);
  Pal_Mem_free(buffer->zBuffer);
  if (!(buffer->flags & FXBUFFER_EXTERNAL_PIXELS)) Pal_Mem_free(buffer->pixels);
  // The texture goes back through the callback while the record still exists, since both the
  // pointer and the callback are read from it.
  if (buffer->gpuTexture != nullptr && buffer->releaseTexture != nullptr) buffer->releaseTexture(buffer->gpuTexture);
  Pal_Mem_free(buffer);
}

int FxCore_FxBuffer_createZBuffer(FXBuffer *buffer) {
  // The old plane is released before the new one is requested, so its depths are lost even when
  // the allocation then fails. The buffer is left without a z plane in that case.
  Pal_Mem_free(buffer->zBuffer);
  buffer->zBuffer = (int32_t *)allocPlane(buffer, 4);
  return buffer->zBuffer != nullptr ? 0 : 1;
}

void FxCore_FxBuffer_destroyZBuffer(FXBuffer *buffer) {
  Pal_Mem_free(buffer->zBuffer);
  // The null makes clearing skip the plane and keeps the destructor from freeing it a second time.
  buffer->zBuffer = nullptr;
}

// Drops a byte plane: caller memory is only forgotten, owned memory freed.
// The external bit goes too, so that a plane made later is owned and freed.
static void dropBytePlane(FXBuffer *b, uint8_t **plane, int32_t *stride, uint32_t externalBit) {
  if (!(b->flags & externalBit)) {
    Pal_Mem_free(*plane);
    *stride = 0;
  }
  b->flags &= ~externalBit;
  *plane = nullptr;
}

void FxCore_FxBuffer_destroyAlphaBuffer(FXBuffer *buffer) {
  dropBytePlane(buffer, &buffer->alphaBuffer, &buffer->alphaStride, FXBUFFER_EXTERNAL_ALPHA);
}

void FxCore_FxBuffer_destroyStencilBuffer(FXBuffer *buffer) {
  dropBytePlane(buffer, &buffer->stencilBuffer, &buffer->stencilStride, FXBUFFER_EXTERNAL_STENCIL);
}

void FxCore_FxBuffer_createAlphaBuffer(FXBuffer *buffer) {
  // Dropping the old plane first also clears the external bit. Without that, the plane allocated
  // next would be taken for caller memory and never freed.
  FxCore_FxBuffer_destroyAlphaBuffer(buffer);
  buffer->alphaBuffer = (uint8_t *)allocPlane(buffer, 1);
  // Owned planes are packed, one byte per pixel with no padding, so the stride equals the width.
  buffer->alphaStride = buffer->alphaBuffer != nullptr ? buffer->width : 0;
}

void FxCore_FxBuffer_createStencilBuffer(FXBuffer *buffer) {
  FxCore_FxBuffer_destroyStencilBuffer(buffer);
  buffer->stencilBuffer = (uint8_t *)allocPlane(buffer, 1);
  buffer->stencilStride = buffer->stencilBuffer != nullptr ? buffer->width : 0;
}

// A caller block as a byte plane: it must hold height rows of stride bytes,
// each row at least width long.
static bool blockFits(const FXBuffer *b, const uint8_t *block, int32_t size, int32_t stride) {
  // The last row needs only its visible part. For 100 x 10 with a stride of 128, 128 x 9 + 100 =
  // 1252 bytes are enough. The products are taken in 64 bits so that large strides cannot wrap.
  return block != nullptr && stride >= b->width && size >= 0 &&
         (int64_t)size >= (int64_t)b->width * b->height &&
         (int64_t)size >= (int64_t)stride * (b->height - 1) + b->width;
}

void FxCore_FxBuffer_createAlphaBufferFromBlock(FXBuffer *buffer, uint8_t *block, int32_t size,
                                                int32_t stride) {
  // The existing plane is dropped before the block is examined, so a refused block leaves the
  // buffer with no alpha at all.
  FxCore_FxBuffer_destroyAlphaBuffer(buffer);
  if (!blockFits(buffer, block, size, stride)) return;
  buffer->alphaBuffer = block;
  buffer->alphaStride = stride;
  // The bit is set after the drop above, which clears it. The block stays the caller's and must
  // outlive its use by the buffer.
  buffer->flags |= FXBUFFER_EXTERNAL_ALPHA;
}

void FxCore_FxBuffer_createStencilBufferFromBlock(FXBuffer *buffer, uint8_t *block,
                                                  int32_t size, int32_t stride) {
  FxCore_FxBuffer_destroyStencilBuffer(buffer);
  // Clearing the stencil plane writes whole rows of the stride.
  if (!blockFits(buffer, block, size, stride) || (int64_t)size < (int64_t)stride * buffer->height)
    return;
  // The whole-row rule makes this stricter than the alpha case: 100 x 10 with a stride of 128
  // needs 1280 bytes here, where alpha would accept 1252.
  buffer->stencilBuffer = block;
  buffer->stencilStride = stride;
  buffer->flags |= FXBUFFER_EXTERNAL_STENCIL;
}

void FXCore_FXBuffer_clear(const FXCore *core, FXBuffer *buffer, unsigned planes) {
  if (core == nullptr || buffer == nullptr) return;
  BoundingBox c;
  // An empty clip skips the clipped planes but must not end the function, because z and stencil
  // are cleared regardless of the clip.
  bool inside = clipInside(buffer, &c);
  if ((planes & FXBUFFER_COLOUR) && buffer->pixels != nullptr && inside) {
    // Converted once for all rows. Opaque red, 0xFF0000FF, becomes 0xF800.
    uint16_t colour = FXCore_colourTo565(core->clearColour);
    for (int32_t y = c.y0; y < c.y1; y++) {
      uint16_t *row = rowOf(buffer, y);
      for (int32_t x = c.x0; x < c.x1; x++) row[x] = colour;
    }
  }
  if ((planes & FXBUFFER_Z) && buffer->zBuffer != nullptr) {
    // Z rows are exactly width entries long, so the plane can be filled as a single run.
    size_t n = (size_t)buffer->width * (size_t)buffer->height;
    for (size_t i = 0; i < n; i++) buffer->zBuffer[i] = core->zClearValue;
  }
  if ((planes & FXBUFFER_ALPHA) && buffer->alphaBuffer != nullptr && inside)
    for (int32_t y = c.y0; y < c.y1; y++)
      memset(buffer->alphaBuffer + (ptrdiff_t)y * buffer->alphaStride + c.x0,
             core->stencilClearValue, (size_t)(c.x1 - c.x0));
  if ((planes & FXBUFFER_STENCIL) && buffer->stencilBuffer != nullptr)
    memset(buffer->stencilBuffer, core->stencilClearValue,
           (size_t)buffer->height * (size_t)buffer->stencilStride);
}

void FXCore_FXBuffer_copy(FXBuffer *dst, const FXBuffer *src) {
  // Buffers of different sizes are left untouched; nothing is scaled or cropped. The clips are
  // ignored, so whole planes are copied.
  if (dst->width != src->width || dst->height != src->height) return;
  size_t w = (size_t)src->width;
  // Copying goes row by row because the two strides may differ, for instance from a padded screen
  // to a packed buffer. Padding bytes in the destination keep their contents.
  for (int32_t y = 0; y < src->height && dst->pixels != nullptr && src->pixels != nullptr; y++)
    memcpy(rowOf(dst, y), rowOf(src, y), w * 2);
  if (dst->alphaBuffer != nullptr && src->alphaBuffer != nullptr)
    for (int32_t y = 0; y < src->height; y++)
      memcpy(dst->alphaBuffer + (ptrdiff_t)y * dst->alphaStride,
             src->alphaBuffer + (ptrdiff_t)y * src->alphaStride, w);
  if (dst->stencilBuffer != nullptr && src->stencilBuffer != nullptr)
    for (int32_t y = 0; y < src->height; y++)
      memcpy(dst->stencilBuffer + (ptrdiff_t)y * dst->stencilStride,
             src->stencilBuffer + (ptrdiff_t)y * src->stencilStride, w);
}

/* ---- wrappers ------------------------------------------------------------------------------ */

FXBuffer *Fx_Util_fxBufFromBitmap(Wasp_Bitmap *bitmap) {
  // The colour plane is read as 16-bit pixels, so other formats are refused, as is a stride too
  // short for one row.
  if (bitmap == nullptr || bitmap->format != Pixel_Format_b5g6r5 || bitmap->pixels == nullptr ||
      bitmap->stride < bitmap->width * 2)
    return nullptr;
  FXBuffer *b = nullptr;
  // Marked external, so destroying the buffer leaves the bitmap's pixels alone. The bitmap must
  // stay alive as long as the buffer is used.
  if (!FXBuffer_create(&b, (uint16_t *)bitmap->pixels, bitmap->width, bitmap->height, 0,
                       bitmap->stride, FXBUFFER_COLOUR, FXBUFFER_EXTERNAL_PIXELS))
    return nullptr;
  return b;
}

FXBuffer *Fx_Util_fxBufFromBitmapAndMask(Wasp_Bitmap *bitmap, Wasp_Bitmap *mask) {
  if (mask == nullptr || bitmap == nullptr || mask->width != bitmap->width ||
      mask->height != bitmap->height)
    return nullptr;
  FXBuffer *b = Fx_Util_fxBufFromBitmap(bitmap);
  // A mask that cannot be attached does not fail the call; the caller gets a buffer without alpha
  // and can tell by the null plane.
  if (b != nullptr && mask->pixels != nullptr && mask->stride > 0)
    FxCore_FxBuffer_createAlphaBufferFromBlock(b, mask->pixels, mask->stride * mask->height,
                                               mask->stride);
  return b;
}

// A plane's first pixel, through the indirection cell when the screen has one.
static uint8_t *screenPlane(const Wasp_Screen *screen, uint8_t *pixels) {
  // The null test has to come before the cell is read. The cell is read once, so a buffer keeps
  // the address found at wrapping time even if the cell changes later.
  if (pixels == nullptr) return nullptr;
  return (screen->flags & Wasp_Screen_Indirect) ? *(uint8_t **)pixels : pixels;
}

FXBuffer *Fx_Util_fxBufFromScreen(Wasp_Screen *screen) {
  if (screen == nullptr) return nullptr;
  const Wasp_Bitmap &c = screen->colour;
  uint8_t *pixels = screenPlane(screen, c.pixels);
  if (pixels == nullptr || c.stride < c.width * 2) return nullptr;
  FXBuffer *b = nullptr;
  if (!FXBuffer_create(&b, (uint16_t *)pixels, c.width, c.height, 0, c.stride, FXBUFFER_COLOUR,
                       FXBUFFER_EXTERNAL_PIXELS))
    return nullptr;
  uint8_t *alpha = screenPlane(screen, screen->alpha.pixels);
  if (alpha != nullptr && screen->alpha.stride > 0)
    FxCore_FxBuffer_createAlphaBufferFromBlock(b, alpha, screen->alpha.stride * c.height,
                                               screen->alpha.stride);
  // This records the state at the time of wrapping; it does not follow the screen afterwards.
  if (Wasp_Screen_getUsingGpu(screen)) b->flags |= FXBUFFER_GPU_SCREEN;
  return b;
}

FXBuffer *Fx_Util_fxBufFromDC(Unidisp_WaspContext *dc, int32_t w, int32_t h) {
  if (dc == nullptr || dc->screen == nullptr || w <= 0 || h <= 0) return nullptr;
  Wasp_Screen *screen = dc->screen;
  const Wasp_Bitmap &c = screen->colour;
  // 64-bit copies keep the sums of origin, size and screen side from overflowing before the bounds
  // test below.
  int64_t W = c.width, H = c.height, ox = dc->originX, oy = dc->originY;
  int32_t rotation = Wasp_Screen_getRotation(screen);
  int64_t x, y;
  switch (rotation) {
    case 1:
      x = ox - h, y = H - oy - w;
      break;
    case 2:
      x = W - ox, y = H - oy;
      break;
    case -1:
      x = ox, y = H - oy;
      break;
    default:
      // The origin's y counts upwards from the screen's foot while memory rows count down from the
      // top. With a height of 480, an origin at 100 and h 50, the window starts at row 330 and
      // ends at 380.
      x = ox, y = H - oy - h;
      break;
  }
  // The window (w columns by h rows of memory, whatever the rotation) must
  // lie inside the screen.
  if (x < 0 || y < 0 || x + w > W || y + h > H) return nullptr;
  // A rotated screen's alpha block spans w rows, cut at the screen's foot.
  int odd = rotation == 1 || rotation == -1;
  int64_t rows = odd ? w : h;
  // Only a rotated screen can need this cut: otherwise rows equals h, which the test above has
  // already found to fit. With H 480, y 450 and w 50, 30 rows remain.
  if (y + rows > H) rows = H - y;
  uint8_t *pixels = screenPlane(screen, c.pixels);
  if (pixels == nullptr) return nullptr;
  FXBuffer *b = nullptr;
  // Keeping the screen's own stride lets each row of the window step down one full screen row.
  if (!FXBuffer_create(&b, (uint16_t *)(pixels + y * c.stride + x * 2), w, h, 0, c.stride,
                       FXBUFFER_COLOUR, FXBUFFER_EXTERNAL_PIXELS))
    return nullptr;
  uint8_t *alpha = screenPlane(screen, screen->alpha.pixels);
  int32_t as = screen->alpha.stride;
  if (alpha != nullptr && as > 0)
    FxCore_FxBuffer_createAlphaBufferFromBlock(b, alpha + x + y * as, as * (int32_t)rows, as);
  if (dc->clip != nullptr) {
    const BoundingBox &k = *dc->clip;
    // The clip is turned over like the origin, so its upper edge y1 gives the first row. With H
    // 480 and y 330, a clip from 110 to 140 becomes rows 10 to 40. It may extend past the window.
    b->clip = {(int32_t)(k.x0 - x), (int32_t)(H - k.y1 - y), (int32_t)(k.x1 - x),
               (int32_t)(H - k.y0 - y)};
  }
  if (Wasp_Screen_getUsingGpu(screen)) b->flags |= FXBUFFER_GPU_SCREEN;
  return b;
}

FXBuffer *Fx_Util_dupFxBuffer(const FXBuffer *buffer) {
  if (buffer == nullptr) return nullptr;
  // The copy is packed and owns its planes, and its clip is the whole buffer rather than the
  // source's. Its z plane is allocated but unfilled, so it needs a clear before use.
  unsigned planes = (buffer->pixels ? FXBUFFER_COLOUR : 0) | (buffer->zBuffer ? FXBUFFER_Z : 0) |
                    (buffer->alphaBuffer ? FXBUFFER_ALPHA : 0);
  FXBuffer *copy = nullptr;
  if (!FXCore_FXBuffer_create(&copy, buffer->width, buffer->height, 0, planes)) return nullptr;
  FXCore_FXBuffer_copy(copy, buffer);
  return copy;
}

static Wasp_Bitmap *wrapPlane(void *pixels, int32_t width, int32_t height, int format,
                              int32_t stride) {
  Wasp_Bitmap *bitmap = nullptr;
  int err = Wasp_Bitmap_createFromPaddedBlock(&bitmap, width, height, format, 72, pixels, stride);
  // Exhausted memory is signalled separately, since the caller sees the same null for every error.
  Error_signalOomIfOom(err);
  return err == 0 ? bitmap : nullptr;
}

Wasp_Bitmap *Fx_Util_bitmapFromFxBuf(const FXBuffer *buffer) {
  if (buffer == nullptr || buffer->pixels == nullptr) return nullptr;
  return wrapPlane(buffer->pixels, buffer->width, buffer->height, Pixel_Format_b5g6r5,
                   buffer->stride);
}

Wasp_Bitmap *Fx_Util_alphaBitmapFromFxBuf(const FXBuffer *buffer) {
  if (buffer == nullptr || buffer->alphaBuffer == nullptr) return nullptr;
  return wrapPlane(buffer->alphaBuffer, buffer->width, buffer->height, Pixel_Format_g8,
                   buffer->alphaStride);
}
