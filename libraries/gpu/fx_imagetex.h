// Image textures: a texture source for an FX 3D object that keeps an image
// handle and decodes and claims its bitmap only while the object is drawn.
// The claimed bitmap (and its alpha plane) is wrapped as an FXBuffer that
// every face of the object's first face list samples; the buffer stays
// until the next claim or the object's destruction.
#pragma once

#include "libraries/platform/alien_types.h"

struct FXCore;
struct FXCore3D_Object;
struct FXBuffer;
struct Image_Claim;
struct Url;
struct Wasp_Bitmap;
typedef struct Image_Handle Image_Handle;

struct FX_ImageTex {
  Image_Handle *image;  // owned
  Image_Claim *claim;   // held between claim and release
  Wasp_Bitmap *bitmap;  // claimed colour
  Wasp_Bitmap *alpha;   // claimed alpha, or null for an opaque image
  FXBuffer *buffer;     // wraps bitmap (and alpha), or null
};

// Replaces the object's texture source (the old one is destroyed through
// its own hook) with one over a new handle on image. 0, 8 for a null
// argument, 1 when memory is exhausted, or the image system's error.
int FX_ImageTex_setupImageTexture(FXCore3D_Object *object, Image_Handle *image);
// As above over a new image of url (creation flags 5, no callbacks).
int FX_ImageTex_setupImageTextureFromUrl(Kelda_Context *ctx, FXCore3D_Object *object, const Url *url);

// The hooks. Claim: 0, 8 for a null object, record or face list, else the
// claim's error or 1; a failed claim leaves the faces untextured. With an
// alpha plane the core is switched to ordinary alpha blending (5, 5): core
// must be the caller's own, writable context.
int FX_ImageTex_claim(FXCore3D_Object *object, const FXCore *core, void *tex);
void FX_ImageTex_release(FXCore3D_Object *object, const FXCore *core, void *tex);
// Null allowed.
void FX_ImageTex_destroy(void *tex);
