// The flip transition: the two pictures as textured quads in a small 3D
// scene, turned about the x or y axis as a flip in place, a door, a cube, a
// page, or venetian blinds of up to sixteen strips per picture.
#include <string.h>

#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/pixelcores/fx_blit.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

// Angles are 16.16 degrees. Up to 32 object slots are filled, by sixteen strips for each of two
// pictures.
enum { MaxObjects = 128, One = 0x10000, Deg = 0x10000 };
// The low four bits of the parameter hold the number of strips less one. If several of door, cube
// and page are set, the first in that order wins.
enum {
  Flip_AboutX = 0x10,
  Flip_Reverse = 0x20,
  Flip_Door = 0x40,
  Flip_Cube = 0x80,
  Flip_Page = 0x100,
  Flip_Reflect = 0x200,
  Flip_Dip = 0x400
};

// The turn about each axis: where it starts, where it ends, and the current angle that
// updateMatrices writes.
struct Angles {
  int32_t startX, endX, x, startY, endY, y;
};

// Objects, offsets and angles are parallel arrays: slot i of each belongs to the same card. The
// pivot, displacement and dip are shared by all cards. The FX core, buffers, camera and objects
// are owned; clearColour is the caller's, and after create it is only tested for null.
struct Flip {
  FXCore *fx;
  FXBuffer *out;
  FXBuffer *in;
  int32_t parameter;
  Camera *camera;
  FXCore3D_Object *objects[MaxObjects];
  Vector offsets[MaxObjects];
  int32_t count;
  Angles angles[MaxObjects];
  Vector pivot, displacement;
  int32_t dip;
  int32_t steps, step;
  const uint32_t *clearColour;
  int32_t outWidth, outHeight;
};

void destroy(void *data, Kelda_Context *) {
  Flip *f = (Flip *)data;
  if (f == nullptr) return;
  Camera_destroy(f->camera);
  FXCore_FXBuffer_destroy(f->in);
  FXCore_FXBuffer_destroy(f->out);
  // Walks every slot and not just the first count, because buildBlinds fills slots in pairs: with
  // three strips a failure after the first pair leaves slots 0 and 3 in use.
  for (FXCore3D_Object *o : f->objects)
    if (o != nullptr) FXCore3D_destroyObj(o);
  FXCore_finalise(f->fx);
  Pal_Mem_free(f);
}

const uint8_t kWhite[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                              {255, 255, 255, 255}};

// Makes a textured card in the z = 0 plane with y upwards. The texture corners are in picture
// pixels, so the card and the picture may differ in size.
bool quad(FXCore3D_Object **out, int32_t x0, int32_t y0, int32_t x1, int32_t y1, FXBuffer *texture,
          int32_t u0, int32_t v0, int32_t u1, int32_t v1, int grid) {
  // Corners top-left, top-right, bottom-right, bottom-left.
  Vector c[4] = {{x0, y0, 0, One}, {x1, y0, 0, One}, {x1, y1, 0, One}, {x0, y1, 0, One}};
  int32_t mapping[8] = {u0, v0, u1, v0, u1, v1, u0, v1};
  *out = nullptr;
  return FXCore3D_createQuad(out, c, mapping, kWhite, texture, grid,
                             FXCORE3D_STYLE_TEXTURED) == 1;
}

void rotation(Matrix *m, bool aboutX, int32_t angle) {
  if (aboutX)
    Matrix_setXRotationMatrix(m, angle);
  else
    Matrix_setYRotationMatrix(m, angle);
}

// Bakes the matrix into the vertices themselves, so the transform stays free for the per-frame
// motion. The normals have to follow the moved vertices.
void transformVertices(FXCore3D_Object *o, const Matrix *m) {
  for (int32_t i = 0; i < o->vertexCount; i++) {
    Vector v = o->vertices[i], r;
    Matrix_multiplyVector(&v, m, &r);
    o->vertices[i] = r;
  }
  FxCore3D_recalcNormals(o);
}

// rotate 180 about the axis, moved by P, times the rotation by angle, times
// the translation by Q.
void preTurn(FXCore3D_Object *o, bool aboutX, const Vector &P, int32_t angle, const Vector &Q) {
  // The incoming card is turned in advance so that the shared motion brings it round to face the
  // camera. For a door the half turn, the 90 degrees here and the 90 degrees of the animation make
  // 360; for a cube, 180 − 90 − 90 makes 0.
  Matrix a, b, c, ab, abc;
  rotation(&a, aboutX, 180 * Deg);
  Matrix_addPositionMatrix(&a, &P);
  rotation(&b, aboutX, angle);
  Matrix_setPositionMatrix(&c, &Q);
  Matrix_multiplyMatrix(&a, &b, &ab);
  Matrix_multiplyMatrix(&ab, &c, &abc);
  transformVertices(o, &abc);
}

bool buildTwoQuads(Flip *f, int32_t inW, int32_t inH) {
  int32_t w = f->outWidth, h = f->outHeight;
  // Half the card's width when its height is 1.0: a 320 × 240 picture gives 43690, about 0.667.
  int32_t a = (int32_t)((int64_t)w * 65536 / (2 * (int64_t)h));
  int32_t ai = (int32_t)((int64_t)inW * 65536 / (2 * (int64_t)inH));
  (void)ai;
  if (!quad(&f->objects[0], -a, One / 2, a, -One / 2, f->out, 0, 0, w, h, 4)) return false;
  f->count = 1;
  // The incoming card takes the outgoing picture's shape; its own size only sets the texture
  // corners.
  if (!quad(&f->objects[1], -a, One / 2, a, -One / 2, f->in, 0, 0, inW, inH, 4)) return false;
  f->count = 2;
  for (int i = 0; i < 2; i++) f->offsets[i] = {0, 0, 0, One};
  uint32_t p = (uint32_t)f->parameter;
  bool aboutX = p & Flip_AboutX, rev = p & Flip_Reverse;
  int32_t a2 = (int32_t)((int64_t)w * 0x8000 / h);
  Angles *g = f->angles;
  memset(g, 0, sizeof(Angles) * 2);
  f->pivot = f->displacement = {0, 0, 0, One};
  f->dip = 0;
  int32_t e0 = 0, e1 = 0, s1 = 0;
  int kind = (p & Flip_Door) ? 1 : (p & Flip_Cube) ? 2 : (p & Flip_Page) ? 3 : 0;
  switch (kind) {
    case 0:
      // A flip in place: both cards lie in one plane, the incoming one half a turn ahead, so it
      // ends at 360 degrees, facing as it was built.
      s1 = 180 * Deg, e0 = 180 * Deg, e1 = 360 * Deg;
      break;
    case 1:
      e0 = e1 = 90 * Deg;
      if (aboutX)
        f->pivot = {0, -One / 2, 0, One}, f->displacement = {0, 0, -One, One};
      else
        f->pivot = {a2, 0, 0, One},
        f->displacement = {0, 0, (int32_t)(-(int64_t)w * 65536 / h), One};
      f->dip = 2;
      break;
    case 2:
      e0 = e1 = -90 * Deg;
      f->pivot = aboutX ? Vector{0, 0, -One / 2, One} : Vector{0, 0, -a2, One};
      f->dip = 2;
      break;
    default:
      e0 = e1 = 180 * Deg;
      if (aboutX)
        f->pivot = {0, -One / 2, 0, One}, f->displacement = {0, -One, 0, One};
      else
        f->pivot = {a2, 0, 0, One}, f->displacement = {2 * a2, 0, 0, One};
      break;
  }
  if (rev) {
    s1 = -s1, e0 = -e0, e1 = -e1;
    // Reversing moves the hinge of a door or page to the opposite edge. A cube turns about a point
    // behind the centre of the picture, which serves both directions.
    if (kind == 1 || kind == 3) f->pivot = {-f->pivot.x, -f->pivot.y, -f->pivot.z, One};
    if (kind == 3) f->displacement = {-f->displacement.x, -f->displacement.y, -f->displacement.z, One};
  }
  if (aboutX) {
    g[0].endX = e0, g[1].startX = g[1].x = s1, g[1].endX = e1;
  } else {
    g[0].endY = e0, g[1].startY = g[1].y = s1, g[1].endY = e1;
  }
  if (kind == 1) {
    Vector P = {-f->pivot.x, -f->pivot.y, f->pivot.z, One};
    Vector Q = P;
    if (aboutX)
      Q.y = -Q.y;
    else
      Q.x = -Q.x;
    preTurn(f->objects[1], aboutX, P, e1, Q);
  } else if (kind == 2) {
    Vector K = aboutX ? Vector{0, One / 2, 0, One} : Vector{-a2, 0, 0, One};
    if (rev) K = {-K.x, -K.y, -K.z, One};
    Vector Q = K;
    if (aboutX)
      Q.y = -Q.y;
    else
      Q.x = -Q.x;
    preTurn(f->objects[1], aboutX, K, e1, Q);
  } else if (kind == 3) {
    // The half turn here and the 180 degrees of the animation bring the page's incoming card round
    // to face the camera.
    Matrix m;
    rotation(&m, aboutX, 180 * Deg);
    transformVertices(f->objects[1], &m);
  }
  if (p & Flip_Dip) f->dip += 5;
  return true;
}

// Cuts both pictures into N strips, each built around its own centre and put in place by its
// offset. The outgoing strips take slots 0 to N − 1 and the incoming ones N to 2N − 1, and strips
// c and N + c share an offset and so turn as one slat. The dip is zero here whatever the flags
// say.
bool buildBlinds(Flip *f, int32_t inW, int32_t inH) {
  int32_t N = (f->parameter & 0xF) + 1;
  int64_t w = f->outWidth, h = f->outHeight;
  bool aboutX = f->parameter & Flip_AboutX, rev = f->parameter & Flip_Reverse;
  int32_t baseX = (int32_t)(w * -32768.0 / h);
  for (int32_t c = 0; c < N; c++) {
    int32_t x0, y0, x1, y1;
    Vector off = {0, 0, 0, One};
    for (int side = 0; side < 2; side++) {
      FXBuffer *tex = side == 0 ? f->out : f->in;
      int32_t tw = side == 0 ? (int32_t)w : inW, th = side == 0 ? (int32_t)h : inH;
      int32_t u0, v0, u1, v1;
      if (!aboutX) {
        // Half a strip's width. For 320 × 240 and four strips it is 10922, and the centres start
        // at −43690 + 10922 = −32768 and move right by 21845.
        int32_t s = (int32_t)(-(w * (-65536 / (2 * N)) / h));
        x0 = -s, x1 = s, y0 = One / 2, y1 = -One / 2;
        off.x = baseX + (int32_t)(w * (32768 / N) / h) + c * (int32_t)(w * (65536 / N) / h);
        u0 = c * (tw / N), u1 = (c + 1) * (tw / N), v0 = 0, v1 = th;
      } else {
        int32_t hx = (int32_t)(w * 32768 / h), hy = 65536 / (2 * N);
        x0 = -hx, x1 = hx, y0 = hy, y1 = -hy;
        off.x = baseX + (int32_t)(w * 32768 / h);
        // Strips run from the top down, as picture rows do: with four the centres are 24576, 8192,
        // −8192 and −24576.
        off.y = (-32768 / N + 32768) - c * (65536 / N);
        u0 = 0, u1 = tw, v0 = c * (th / N), v1 = (c + 1) * (th / N);
      }
      int32_t idx = side == 0 ? c : N + c;
      if (!quad(&f->objects[idx], x0, y0, x1, y1, tex, u0, v0, u1, v1, 1)) return false;
      f->count++;
      f->offsets[idx] = off;
      Angles &g = f->angles[idx];
      memset(&g, 0, sizeof g);
      // The incoming strip runs half a turn ahead of the outgoing one throughout.
      int32_t s = side == 0 ? 0 : 180 * Deg, e = side == 0 ? 180 * Deg : 360 * Deg;
      if (rev) s = -s, e = -e;
      if (aboutX)
        g.startX = g.x = s, g.endX = e;
      else
        g.startY = g.y = s, g.endY = e;
    }
  }
  // Objects were counted in creation order; the slots are filled in pairs.
  f->count = 2 * N;
  f->pivot = f->displacement = {0, 0, 0, One};
  f->dip = 0;
  return true;
}

// Returns 16 for a null out, 1 when memory is exhausted, 8 for bad sizes or failed buffers or
// cards, and the camera's own code if that fails. Failures after the allocation go through
// destroy.
int create(void **out, uint32_t parameterWord, int steps, const void *extra, Wasp_Bitmap *inBitmap,
           Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask,
           Gpu_Texture *inTexture, Gpu_Texture *outTexture, int inWidth, int inHeight,
           int outWidth, int outHeight, Kelda_Context *ctx) {
  int32_t parameter = (int32_t)parameterWord;
  (void)parameter;
  if (out == nullptr) return 16;
  *out = nullptr;
  if (!FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight)) return 8;
  Flip *f = (Flip *)Pal_Mem_calloc(1, sizeof(Flip));
  if (f == nullptr) return 1;
  f->outWidth = outWidth, f->outHeight = outHeight;
  f->fx = FluxCommon_context();
  if (f->fx != nullptr) f->out = FluxCommon_wrap(outBitmap, outMask, outTexture, outWidth, outHeight);
  if (f->out != nullptr) f->in = FluxCommon_wrap(inBitmap, inMask, inTexture, inWidth, inHeight);
  if (f->in == nullptr) {
    destroy(f, ctx);
    return 8;
  }
  if (extra != nullptr) {
    f->clearColour = (const uint32_t *)extra;
    // The colour is read once, here, and made opaque by forcing its top byte.
    FXCore_setRenderBufferClearColour(f->fx, (*f->clearColour & 0xFFFFFF) | 0xFF000000u);
  }
  FXCore_enableStencilBuffer(f->fx, 0);
  // Without a depth buffer the cards cover one another in slot order, so the incoming ones are
  // painted last.
  FXCore_enableZBuffer(f->fx, 0);
  // The eye stands 1.2 units in front of the cards, on the negative z side.
  Vector eye = {0, 0, -78643, One}, target = {0, 0, 0, One}, up = {0, One, 0, One};
  int rc = Camera_create(&f->camera, &eye, outWidth, outHeight);
  if (rc != 0) {
    destroy(f, ctx);
    return rc;
  }
  Camera_setViewMatrix(f->camera, &eye, &target, &up);
  f->parameter = parameter;
  // Strips apply only to the flip in place: 0x13 gives four strips about the x axis, while 0x43 is
  // a door and its low bits are ignored.
  bool blinds = (parameter & 0xF) != 0 && !(parameter & (Flip_Door | Flip_Cube | Flip_Page));
  if (!(blinds ? buildBlinds(f, inWidth, inHeight) : buildTwoQuads(f, inWidth, inHeight))) {
    destroy(f, ctx);
    return 8;
  }
  f->steps = steps;
  f->step = 0;
  *out = f;
  return 0;
}

int checkParameters(uint32_t, const void *, Kelda_Context *) { return 1; }
int setProperties(void *, const void *, Kelda_Context *) { return 0; }

// Interpolates in 64 bits, since 360 degrees times 0x10000 overflows 32. From 180 to 360 degrees,
// p = 0x8000 gives 270.
int32_t turn(int32_t start, int32_t end, int32_t p) {
  int32_t a = (int32_t)(start + (((int64_t)end - start) * p >> 16));
  if (a > 360 * Deg) a -= 360 * Deg;
  return a;
}

// Rebuilds every card's transform from p alone, so frames may come in any order. A card is moved
// by the pivot, turned, and moved back together with the share of the displacement reached so far.
// The displacement is held to the range 0 to 1.0, but the angles follow p unclamped.
void updateMatrices(Flip *f, int32_t p) {
  for (int32_t i = 0; i < f->count; i++) {
    Angles &g = f->angles[i];
    g.x = turn(g.startX, g.endX, p);
    g.y = turn(g.startY, g.endY, p);
    Vector V = f->pivot, V2 = {-V.x, -V.y, -V.z, One};
    int32_t q = p > 0x10000 ? 0x10000 : p < 0 ? 0 : p;
    V2.x += fix16_mul(f->displacement.x, q);
    V2.y += fix16_mul(f->displacement.y, q);
    V2.z += fix16_mul(f->displacement.z, q);
    // p² − p is negative between the ends, so the cards move away from the eye and return. At p =
    // 0x8000 it is −0x4000, and a dip of 2 adds 0x8000, half a picture height. Both ends are left
    // untouched.
    if (p > 0 && p < 0x10000) V2.z -= (int32_t)((int64_t)f->dip * (fix16_mul(p, p) - p));
    Matrix t1, rx, ry, t2, a, b, c;
    Matrix_setPositionMatrix(&t1, &V);
    Matrix_setXRotationMatrix(&rx, g.x);
    Matrix_setYRotationMatrix(&ry, g.y);
    Matrix_setPositionMatrix(&t2, &V2);
    Matrix_multiplyMatrix(&t1, &rx, &a);
    Matrix_multiplyMatrix(&a, &ry, &b);
    Matrix_multiplyMatrix(&b, &t2, &c);
    // Added after the turn, so that each strip rotates about its own centre and not about the
    // middle of the picture.
    c.m[12] += f->offsets[i].x;
    c.m[13] += f->offsets[i].y;
    c.m[14] += f->offsets[i].z;
    f->objects[i]->transform = c;
  }
}

// The frame on a GPU screen: the FX core draws the objects through the
// camera with the viewport over the target box.
void drawGpu(Flip *f, int32_t rot, FluxGpuFrame *g, bool whole) {
  if (whole) {
    BoundingBox inBox, all = {0, 0, g->width, g->height};
    FluxCommon_bounds(f->in, &inBox);
    FluxGpu_stretch(g, f->in, &inBox, &all, 255, nullptr);
    FluxGpu_end(g);
    return;
  }
  uint32_t p = (uint32_t)f->parameter;
  bool odd = rot == 1 || rot == -1;
  bool doorOrCube = p & (Flip_Door | Flip_Cube);
  // On an upright screen a door or cube about the x axis gets no reflection; on a screen turned a
  // quarter it is the one about the y axis. So 0x250 reflects at rotation 1 but not at 0.
  bool reflect = (p & Flip_Reflect) &&
                 (odd ? ((p & Flip_AboutX) || !doorOrCube) : !((p & Flip_AboutX) && doorOrCube));
  // Carries just the size and the GPU flag; there are no pixels behind it.
  FXBuffer screen = {};
  screen.width = g->width;
  screen.height = g->height;
  screen.flags = FXBUFFER_GPU_SCREEN;
  BoundingBox all = {0, 0, g->width, g->height};
  FluxGpu_camera(g, f->camera);
  for (int32_t i = 0; i < f->count; i++) {
    FXCore3D_Object *o = f->objects[i];
    if (reflect) {
      Matrix saved = o->transform, mirror, m;
      Matrix_setIdentityMatrix(&mirror);
      if (odd)
        mirror.m[0] = -One;
      else
        mirror.m[5] = -One;
      Matrix_multiplyMatrix(&saved, &mirror, &m);
      int32_t d = o->bounds.max.x - o->bounds.min.x;
      // At rotation 0 the mirror image is moved down by 1.0, the height of a card, to stand below
      // the picture. The other rotations move it towards their own side, the quarter turns by the
      // object's width.
      if (rot == 0) m.m[13] -= One;
      if (rot == 2) m.m[13] += One;
      if (rot == 1) m.m[12] += d;
      if (rot == -1) m.m[12] -= d;
      o->transform = m;
      o->colour[3] = 128;
      // Mirroring reverses the winding of the card, so the culling is switched for the reflection
      // and set back for the card itself.
      FXCore_setCullMode(f->fx, 2);
      FXCore3D_drawObj(f->fx, &screen, o, f->camera, nullptr, &all);
      o->colour[3] = 255;
      o->transform = saved;
    }
    FXCore_setCullMode(f->fx, 1);
    FXCore3D_drawObj(f->fx, &screen, o, f->camera, nullptr, &all);
  }
  FluxGpu_end(g);
}

// Tries the GPU first, then the flat copy of a finished picture, and then the software 3D scene. A
// null context draws nothing, though the matrices have already been updated.
void draw(Flip *f, Unidisp_WaspContext *dc, bool whole) {
  if (dc == nullptr) return;
  FluxGpuFrame g;
  if (FluxGpu_begin(&g, dc, f->outWidth, f->outHeight)) {
    drawGpu(f, Wasp_Screen_getRotation(dc->screen), &g, whole);
    return;
  }
  if (whole && f->in->pixels != nullptr) {
    FluxCommon_drawWhole(f->fx, f->in, dc, f->outWidth, f->outHeight);
    return;
  }
  FXBuffer *target = FluxCommon_target(dc, f->outWidth, f->outHeight);
  if (target == nullptr) return;
  bool alpha = f->in->alphaBuffer != nullptr || f->out->alphaBuffer != nullptr;
  FluxCommon_blendSetUp(f->fx, target, f->in, f->out);
  if (!alpha && f->clearColour != nullptr) FXCore_FXBuffer_clear(f->fx, target, FXBUFFER_COLOUR);
  int32_t rot = Wasp_Screen_getRotation(dc->screen);
  uint32_t p = (uint32_t)f->parameter;
  bool odd = rot == 1 || rot == -1;
  bool doorOrCube = p & (Flip_Door | Flip_Cube);
  bool reflect = (p & Flip_Reflect) &&
                 (odd ? ((p & Flip_AboutX) || !doorOrCube) : !((p & Flip_AboutX) && doorOrCube));
  BoundingBox all;
  FluxCommon_bounds(target, &all);
  for (int32_t i = 0; i < f->count; i++) {
    FXCore3D_Object *o = f->objects[i];
    if (reflect) {
      // The mirrored matrix and half alpha are lent to the object for one draw. Both must be put
      // back before the card itself is drawn.
      Matrix saved = o->transform, mirror, m;
      Matrix_setIdentityMatrix(&mirror);
      if (odd)
        mirror.m[0] = -One;
      else
        mirror.m[5] = -One;
      Matrix_multiplyMatrix(&saved, &mirror, &m);
      int32_t d = o->bounds.max.x - o->bounds.min.x;
      if (rot == 0) m.m[13] -= One;
      if (rot == 2) m.m[13] += One;
      if (rot == 1) m.m[12] += d;
      if (rot == -1) m.m[12] -= d;
      o->transform = m;
      o->colour[3] = 128;
      FXCore_setCullMode(f->fx, 1);
      FXCore3D_drawObj(f->fx, target, o, f->camera, nullptr, &all);
      o->colour[3] = 255;
      o->transform = saved;
    }
    FXCore_setCullMode(f->fx, 1);
    FXCore3D_drawObj(f->fx, target, o, f->camera, nullptr, &all);
  }
  FluxCommon_endFrame(f->fx, target);
}

int progress(void *data, int32_t p, Unidisp_WaspContext *dc) {
  Flip *f = (Flip *)data;
  if (f == nullptr) return 0;
  updateMatrices(f, p);
  // From 1.0 on the incoming picture is shown flat, which avoids resampling it through the camera.
  draw(f, dc, p >= 0x10000);
  return p < 0x10000;
}

// With four steps the first three calls draw 0x4000, 0x8000 and 0xC000 and return 1. The fourth
// draws nothing to the context: it copies the incoming picture into the outgoing buffer and
// returns 0. Later calls find step equal to steps and do not copy again.
int stepOn(Flip *f, Unidisp_WaspContext *dc, bool drawing) {
  if (f->step < f->steps - 1) {
    f->step++;
    if (drawing) progress(f, (int32_t)(((int64_t)f->step << 16) / f->steps), dc);
    return 1;
  }
  if (f->step != f->steps && drawing && f->out->pixels != nullptr && f->in->pixels != nullptr) {
    // The incoming picture replaces the outgoing one's pixels.
    FXCore_enableRenderBuffer(f->fx, 1);
    BoundingBox inBox, outBox;
    FluxCommon_bounds(f->in, &inBox);
    FluxCommon_bounds(f->out, &outBox);
    // Blending may still be on from the last frame, and this copy has to overwrite.
    f->fx->flags &= ~(uint32_t)FXCORE_BLEND;
    if (inBox.x1 == outBox.x1 && inBox.y1 == outBox.y1)
      FXCore_FXBuffer_bitBlt(f->fx, f->in, f->out, &inBox, 0, 0, 255);
    else
      FXCore_FXBuffer_stretchBlt(f->fx, f->in, f->out, &inBox, &outBox, 255, 0);
  }
  f->step = f->steps;
  return 0;
}

int advance(void *data, Kelda_Context *, void *drawing) {
  Unidisp_WaspContext *dc = (Unidisp_WaspContext *)drawing;
  Flip *f = (Flip *)data;
  return f != nullptr ? stepOn(f, dc, true) : 0;
}

// Counts the step without touching the matrices; the next drawn frame computes them afresh from
// the step.
int skip(void *data, Kelda_Context *) {
  Flip *f = (Flip *)data;
  return f != nullptr ? stepOn(f, nullptr, false) : 0;
}

// Leaves the step count alone, so a later advance continues from its own position and not from p.
void setProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  progress(data, p, (Unidisp_WaspContext *)drawing);
}

} // namespace

const FluxModule FluxTransition_flipOps = {create,  destroy, checkParameters,
                                                  setProperties, advance, skip, setProgress};
