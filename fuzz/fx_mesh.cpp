// Builds a triangle list (vertices, indices, styles, colours, texture
// coordinates), a camera and the FX render state from the bytes and draws
// it in software into a small buffer with every plane, textured from a small
// picture. Indices may name missing vertices; projections may overflow.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "fuzz/fuzz_bytes.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fxcore.h"

// Feeds one scene per input to the two FX draw calls, then copies and destroys the object. One
// byte cursor supplies the choices in turn, so changing an early byte, such as the vertex count,
// shifts the meaning of what follows. Each input makes its own core, buffers and object and
// destroys them before returning.
extern "C" int LLVMFuzzerInitialize(int *, char ***) { return KeldaTest_startEngine(); }

namespace {

struct Bytes : FuzzBytes {
  // Mostly modest 16.16 values, sometimes anything.
  int32_t fixed() {
    // Kinds 0 to 15 give a raw word; the rest scale a signed 16-bit value by 256, from -128.0 to
    // just under 128.0. A value of 256 becomes 65536, which is 1.0.
    uint8_t kind = byte();
    if (kind < 16) return word();
    return (int32_t)(int16_t)(byte() << 8 | byte()) * 256;
  }
};

const int Styles[] = {2, 4, 10, 34, 66, 0, 7};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes in = {{data, size}};
  FXCore *core = nullptr;
  FXBuffer *target = nullptr, *texture = nullptr;
  if (!FXCore_initialise(&core)) return 0;
  if (!FXCore_FXBuffer_create(&target, 64, 48, 0, 15) ||
      !FXCore_FXBuffer_create(&texture, 8, 8, 0, FXBUFFER_COLOUR | FXBUFFER_ALPHA)) {
    FXCore_FXBuffer_destroy(target);
    FXCore_finalise(core);
    return 0;
  }
  memset(target->pixels, 0, 64 * 48 * 2);
  memset(target->alphaBuffer, 0, 64 * 48);
  memset(target->stencilBuffer, 0, 64 * 48);
  for (int i = 0; i < 64 * 48; i++) target->zBuffer[i] = 0x0FFFFFFF;
  for (int i = 0; i < 64; i++) {
    texture->pixels[i] = (uint16_t)(i * 1031);
    texture->alphaBuffer[i] = (uint8_t)(i * 37);
  }
  core->flags = in.byte();
  core->srcBlend = in.byte() % FXCore_SrcBlendCount;
  core->dstBlend = in.byte() % FXCore_DstBlendCount;
  // The last two values never exceed 64 and 48, but the clip may start at -128 or be empty: a byte
  // of 79 gives 64 - 79 = -15.
  target->clip = {(int32_t)(int8_t)in.byte(), (int32_t)(int8_t)in.byte(), 64 - in.byte() % 80,
                  48 - in.byte() % 60};

  int vertexCount = in.byte() % 40;
  int faceCount = in.byte() % 40;
  int style = Styles[in.byte() % (sizeof Styles / sizeof Styles[0])];
  FXCore3D_Object *o = nullptr;
  if (FXCore3D_createTriList(&o, nullptr, vertexCount, faceCount, style) != nullptr) {
    for (int i = 0; i < vertexCount; i++)
      o->vertices[i] = {in.fixed(), in.fixed(), in.fixed(), 0x10000};
    for (int f = 0; f < faceCount; f++) {
      FXCore3D_Face &face = o->faceLists[0]->faces[f];
      for (int c = 0; c < 3; c++) {
        uint8_t k = in.byte();
        // Adding 1 allows an index one past the last vertex and keeps the divisor above zero when
        // there are no vertices. With 10 vertices, k = 21 gives 21 % 11 = 10.
        face.indices[c] = k < 250 ? k % (vertexCount + 1) : in.word();
        face.texCoords[c][0] = (int8_t)in.byte();
        face.texCoords[c][1] = (int8_t)in.byte();
        for (int b = 0; b < 4; b++) face.cornerColours[c][b] = in.byte();
      }
      for (int b = 0; b < 4; b++) face.colour[b] = in.byte();
      face.edgeFlags = in.byte();
      face.texture = texture;
    }
    for (int b = 0; b < 4; b++) o->colour[b] = in.byte();
    if (in.byte() & 1) o->flags |= FXCORE3D_BILINEAR;
    FxCore3D_recalcNormals(o);
    if (in.byte() & 1) FXCore3D_planarTextureMapObject(o, 8, 8, in.byte() % 3);
    Camera cam = {};
    Matrix_setIdentityMatrix(&cam.view);
    Matrix_setIdentityMatrix(&cam.projection);
    Matrix_setIdentityMatrix(&cam.viewport);
    // Stops once the input is spent, since further rounds would read zeros and clear entry 0 of
    // the view matrix.
    for (int i = 0; i < 16 && in.n > 0; i++) {
      uint8_t which = in.byte() % 3;
      Matrix *m = which == 0 ? &cam.view : which == 1 ? &cam.projection : &cam.viewport;
      m->m[in.byte() % 16] = in.fixed();
    }
    cam.eye = {in.fixed(), in.fixed(), in.fixed(), 0x10000};
    FXCore3D_Light light = {{in.fixed(), in.fixed(), in.fixed(), 0x10000}, {in.byte(), in.byte(), in.byte()}};
    FXCore3D_drawObj(core, target, o, &cam, (in.byte() & 1) ? &light : nullptr, &target->clip);
    // The planes are not reset in between, so this draw starts from what the first one left.
    FXCore3D_drawObjAA(core, target, o, &cam, &light, &target->clip);
    FXCore3D_Object *copy = nullptr;
    if (FXCore3D_duplicateObject(&copy, o) == 0) FXCore3D_destroyObj(copy);
    FXCore3D_destroyObj(o);
  }
  // Faces point at this texture, so it goes after the object.
  FXCore_FXBuffer_destroy(texture);
  FXCore_FXBuffer_destroy(target);
  FXCore_finalise(core);
  return 0;
}
