// Image textures over the image framework's claims.

#include "libraries/gpu/fx_imagetex.h"

#include "libraries/images/image.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/bitmap.h"

namespace {

// Takes the object back to having no texture source. The old record goes to its own destroy hook
// first, then the four fields are nulled together so that no later draw or destruction can reach
// the freed record.
void clearSource(FXCore3D_Object *object) {
  if (object->textureDestroy != nullptr) object->textureDestroy(object->textureData);
  object->textureClaim = nullptr;
  object->textureRelease = nullptr;
  object->textureDestroy = nullptr;
  object->textureData = nullptr;
}

// Runs last in both setup functions, once the record holds an image, so a setup that fails leaves
// the object with no hooks.
void install(FXCore3D_Object *object, FX_ImageTex *tex) {
  object->textureClaim = FX_ImageTex_claim;
  object->textureRelease = FX_ImageTex_release;
  object->textureDestroy = FX_ImageTex_destroy;
  object->textureData = tex;
}

void setFaceTextures(FXCore3D_Object *object, FXBuffer *buffer) {
  FXCore3D_FaceList *list = object->faceLists[0];
  for (int32_t i = 0; i < list->faceCount; i++) list->faces[i].texture = buffer;
}

} // namespace

int FX_ImageTex_setupImageTexture(FXCore3D_Object *object, Image_Handle *image) {
  if (object == nullptr || image == nullptr) return Error_BadArgument;
  // The old source goes before the new one is attempted, so an error from here on leaves the
  // object without a source, not with its previous one.
  clearSource(object);
  // Zeroed memory lets the error path and the first claim find a null buffer and a null claim.
  FX_ImageTex *tex = (FX_ImageTex *)Pal_Mem_calloc(1, sizeof *tex);
  if (tex == nullptr) return Error_OutOfMemory;
  int err = Image_createFromImage(image, &tex->image);
  if (err != 0) {
    FX_ImageTex_destroy(tex);
    return err;
  }
  install(object, tex);
  return 0;
}

int FX_ImageTex_setupImageTextureFromUrl(Kelda_Context *ctx, FXCore3D_Object *object, const Url *url) {
  if (object == nullptr || url == nullptr) return Error_BadArgument;
  clearSource(object);
  FX_ImageTex *tex = (FX_ImageTex *)Pal_Mem_calloc(1, sizeof *tex);
  if (tex == nullptr) return Error_OutOfMemory;
  int err = Image_create(ctx, url, nullptr, nullptr, nullptr, nullptr, 0, 0,
                         Image_Flag_Synchronous | 0x4, &tex->image);
  if (err != 0) {
    FX_ImageTex_destroy(tex);
    return err;
  }
  install(object, tex);
  return 0;
}

int FX_ImageTex_claim(FXCore3D_Object *object, const FXCore *core, void *data) {
  FX_ImageTex *tex = (FX_ImageTex *)data;
  if (object == nullptr || tex == nullptr || object->faceLists == nullptr || object->faceListCount < 1 ||
      object->faceLists[0] == nullptr)
    return Error_BadArgument;
  // The buffer kept from an earlier claim wraps that claim's bitmap, so it is dropped before a new
  // bitmap is fetched.
  FXCore_FXBuffer_destroy(tex->buffer);
  tex->buffer = nullptr;
  tex->bitmap = nullptr;
  tex->alpha = nullptr;
  tex->claim = nullptr;
  int err = Image_claim(tex->image, Pixel_bestFormat(Pixel_Format_b5g6r5), Pixel_bestFormat(Pixel_Format_g8),
                        nullptr, nullptr, 0, nullptr, &tex->bitmap, &tex->alpha, nullptr, &tex->claim);
  if (err == 0 && tex->bitmap != nullptr)
    tex->buffer = tex->alpha != nullptr ? Fx_Util_fxBufFromBitmapAndMask(tex->bitmap, tex->alpha)
                                        : Fx_Util_fxBufFromBitmap(tex->bitmap);
  // Success is judged by the buffer, not by err: a claim that reports 0 but yields no bitmap, or a
  // bitmap that cannot be wrapped, falls through to the cleanup and returns Error_OutOfMemory.
  if (tex->buffer != nullptr) {
    setFaceTextures(object, tex->buffer);
    if (tex->buffer->alphaBuffer != nullptr && core != nullptr) {
      // The draw reads the caller's own context, which it passes as const.
      FXCore *writable = const_cast<FXCore *>(core);
      writable->srcBlend = 5;
      writable->dstBlend = 5;
      writable->flags |= FXCORE_BLEND;
    }
    return 0;
  }
  if (tex->claim != nullptr) Image_release(tex->image, tex->claim);
  tex->claim = nullptr;
  tex->bitmap = nullptr;
  tex->alpha = nullptr;
  setFaceTextures(object, nullptr);
  return err != 0 ? err : Error_OutOfMemory;
}

void FX_ImageTex_release(FXCore3D_Object *, const FXCore *, void *data) {
  FX_ImageTex *tex = (FX_ImageTex *)data;
  // A non-null claim marks the bitmap as held, so a second release, or one after a failed claim,
  // does nothing.
  if (tex == nullptr || tex->claim == nullptr) return;
  Image_release(tex->image, tex->claim);
  tex->claim = nullptr;
}

void FX_ImageTex_destroy(void *data) {
  FX_ImageTex *tex = (FX_ImageTex *)data;
  if (tex == nullptr) return;
  // The wrapper goes before the image whose bitmap it refers to.
  FXCore_FXBuffer_destroy(tex->buffer);
  Image_destroy(tex->image);
  Pal_Mem_free(tex);
}
