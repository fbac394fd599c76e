// The pixel cores' buffers over GPU textures: a buffer standing for a
// texture, and the texture a buffer's planes are shown through.
#include "libraries/gpu/gpu_fxbuffer.h"

#include "libraries/gpu/gpu.h"

int FXCore_FXBuffer_createFromGpuTexture(FXBuffer **out, Gpu_Texture *texture, int32_t width,
                                         int32_t height, uint32_t flags) {
  // The external-pixels flag is passed for creation only; the line after the check stores the
  // flags without it.
  if (!FXBuffer_create(out, nullptr, width, height, 0, 0, 0,
                       flags | FXBUFFER_GPU_TEXTURE | FXBUFFER_EXTERNAL_PIXELS))
    return 0;
  (*out)->flags = flags | FXBUFFER_GPU_TEXTURE;
  (*out)->gpuTexture = texture;
  (*out)->releaseTexture = Gpu_destroyTexture;
  // The buffer takes a reference of its own, which releaseTexture gives back later, so the
  // caller's reference stays with the caller.
  Gpu_addTextureRef(texture);
  return 1;
}

void FXCore_FXBuffer_updateGpuTexture(FXBuffer *buffer) {
  if (buffer == nullptr) return;
  // A stale texture is dropped before the cache test, since one that is still cached would
  // otherwise end the update there.
  if (buffer->flags & FXBUFFER_GPU_TEXTURE_STALE) {
    Gpu_destroyTexture(buffer->gpuTexture);
    buffer->gpuTexture = nullptr;
    buffer->flags &= ~(uint32_t)FXBUFFER_GPU_TEXTURE_STALE;
  }
  if (Gpu_isCachedTexture(buffer->gpuTexture)) return;
  // With neither a colour nor an alpha plane there is nothing to rebuild from, as with a buffer
  // made from a texture.
  if (buffer->pixels == nullptr && buffer->alphaBuffer == nullptr) return;
  Gpu_destroyTexture(buffer->gpuTexture);
  int hasAlpha = buffer->alphaBuffer != nullptr;
  buffer->releaseTexture = Gpu_destroyTexture;
  buffer->gpuTexture = Gpu_createTexture(
      buffer->pixels, buffer->alphaBuffer, buffer->width, buffer->height, buffer->stride / 2,
      buffer->height, hasAlpha ? buffer->alphaStride : 0, hasAlpha ? buffer->height : 0, nullptr);
}
