// The fly transition: the outgoing picture stays as a flat background while
// the incoming picture flies in as a textured card along a curve, turning to
// face the camera, with an optional reflection and shadow.
#include <string.h>

#include "libraries/gpu/gpu.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/gpu/fx_object.h"
#include "libraries/pixelcores/fx_stretch.h"
#include "libraries/pixelcores/fx_triangle.h"
#include "libraries/pixelcores/fxcore.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/fixed_point.h"
#include "ui/animation/transitions/transition_common.h"

namespace {

// The flags may be combined; the remaining parameter bits have no effect here.
enum { One = 0x10000, Fly_Reflect = 0x200, Fly_Shadow = 0x400 };

// Owns the FX core, both buffers, the camera and the card. The motion lives in the card's
// transform, which progress rewrites for each position, while the step is moved only by stepOn.
struct Fly {
  FXCore *fx;
  FXBuffer *out;
  FXBuffer *in;
  int32_t parameter;
  Camera *camera;
  FXCore3D_Object *quad;
  int32_t count;
  int32_t startAngle, endAngle;
  int32_t steps, step;
  int32_t outWidth, outHeight;
};

// Serves create's failure paths too, where later members are still null from calloc.
void destroy(void *data, Kelda_Context *) {
  Fly *f = (Fly *)data;
  if (f == nullptr) return;
  Camera_destroy(f->camera);
  FXCore_FXBuffer_destroy(f->in);
  FXCore_FXBuffer_destroy(f->out);
  if (f->quad != nullptr) FXCore3D_destroyObj(f->quad);
  FXCore_finalise(f->fx);
  Pal_Mem_free(f);
}

// Returns 16 for a null out, 1 when memory is exhausted, 8 for bad sizes or when a buffer or the
// card cannot be made, and otherwise the camera's own error code.
int create(void **out, uint32_t parameterWord, int steps, const void *, Wasp_Bitmap *inBitmap,
           Wasp_Bitmap *inMask, Wasp_Bitmap *outBitmap, Wasp_Bitmap *outMask,
           Gpu_Texture *inTexture, Gpu_Texture *outTexture, int inWidth, int inHeight,
           int outWidth, int outHeight, Kelda_Context *ctx) {
  int32_t parameter = (int32_t)parameterWord;
  (void)parameter;
  if (out == nullptr) return 16;
  *out = nullptr;
  if (!FluxCommon_sizesOk(inWidth, inHeight, outWidth, outHeight)) return 8;
  Fly *f = (Fly *)Pal_Mem_calloc(1, sizeof(Fly));
  if (f == nullptr) return 1;
  f->outWidth = outWidth, f->outHeight = outHeight;
  f->fx = FluxCommon_context();
  if (f->fx != nullptr) f->out = FluxCommon_wrap(outBitmap, outMask, outTexture, outWidth, outHeight);
  // A failure of the context or of either buffer leaves f->in null, so one test covers them all.
  if (f->out != nullptr) f->in = FluxCommon_wrap(inBitmap, inMask, inTexture, inWidth, inHeight);
  if (f->in == nullptr) {
    destroy(f, ctx);
    return 8;
  }
  FXCore_enableStencilBuffer(f->fx, 0);
  // With no depth buffer the drawing order decides what covers what: background, reflection,
  // shadow, card.
  FXCore_enableZBuffer(f->fx, 0);
  FXCore_setCullMode(f->fx, 1);
  Vector origin = {0, 0, 0, One}, eye = {0, 0, -78643, One}, up = {0, One, 0, One};
  int rc = Camera_create(&f->camera, &origin, outWidth, outHeight);
  if (rc != 0) {
    destroy(f, ctx);
    return rc;
  }
  // The camera is created at the origin and only here moved to the eye, 1.2 units in front of the
  // card's resting place.
  Camera_setViewMatrix(f->camera, &eye, &origin, &up);
  // The card is 1.0 high and has the outgoing picture's proportions; the incoming size is used for
  // the texture corners alone.
  int32_t a = (int32_t)((int64_t)outWidth * 65536 / (2 * (int64_t)outHeight));
  Vector c[4] = {{-a, One / 2, 0, One}, {a, One / 2, 0, One}, {a, -One / 2, 0, One},
                 {-a, -One / 2, 0, One}};
  int32_t mapping[8] = {0, 0, inWidth, 0, inWidth, inHeight, 0, inHeight};
  const uint8_t white[4][4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                               {255, 255, 255, 255}};
  if (FXCore3D_createQuad(&f->quad, c, mapping, white, f->in, 4, FXCORE3D_STYLE_TEXTURED) != 1) {
    // Set to null so that destroy does not touch whatever the failed call left there.
    f->quad = nullptr;
    destroy(f, ctx);
    return 8;
  }
  f->count = 1;
  f->parameter = parameter;
  // The card starts lying flat, a quarter turn about the x axis, and ends upright.
  f->startAngle = 90 * One;
  f->endAngle = 0;
  f->steps = steps;
  *out = f;
  return 0;
}

int checkParameters(uint32_t, const void *, Kelda_Context *) { return 1; }
int setProperties(void *, const void *, Kelda_Context *) { return 0; }

// The shadow's corners on the target (whole pixels, y down); false when the
// card casts none.
bool shadowCorners(Fly *f, int32_t (*xy)[2]) {
  Vector corners[4];
  if (!FxCore3D_getQuadCorners(f->quad, corners)) return false;
  Matrix vp, m;
  Matrix_multiplyMatrix(&f->camera->view, &f->camera->projection, &vp);
  Matrix_multiplyMatrix(&vp, &f->camera->viewport, &m);
  for (int i = 0; i < 4; i++) {
    Vector v = corners[i], r;
    // Dropping each corner to y = −0.5, the level of the resting card's lower edge, casts the
    // shadow straight down on a floor. As the card comes upright the shadow narrows to a line.
    v.y = -One / 2;
    v.w = One;
    Matrix_multiplyVector(&v, &m, &r);
    if (r.w == 0) return false;
    // Both values carry the same 16.16 scale, so it cancels and the quotient is in whole pixels.
    xy[i][0] = r.x / r.w;
    xy[i][1] = r.y / r.w;
  }
  return true;
}

// The software shadow: the same projection as shadowCorners, drawn as two black triangles at half
// alpha.
void shadow(Fly *f, FXBuffer *target, const BoundingBox *clip) {
  Vector corners[4];
  if (!FxCore3D_getQuadCorners(f->quad, corners)) return;
  Matrix vp, m;
  Matrix_multiplyMatrix(&f->camera->view, &f->camera->projection, &vp);
  Matrix_multiplyMatrix(&vp, &f->camera->viewport, &m);
  FXCore3D_ScreenVertex s[4];
  memset(s, 0, sizeof s);
  for (int i = 0; i < 4; i++) {
    Vector v = corners[i], r;
    v.y = -One / 2;
    v.w = One;
    Matrix_multiplyVector(&v, &m, &r);
    if (r.w == 0) return; // a card seen edge-on through the eye casts nothing
    s[i].x = r.x / r.w;
    s[i].y = r.y / r.w;
    s[i].z = One;
    s[i].colour[3] = 128;
  }
  // Corners come top-left, top-right, bottom-left, bottom-right.
  FXCore3D_ScreenVertex t1[3] = {s[0], s[1], s[3]}, t2[3] = {s[0], s[3], s[2]};
  uint32_t black = 0x80000000u;
  // The card is drawn after the shadow with the same FX core, so the blend state is saved here and
  // put back at the end.
  uint32_t saved = f->fx->flags;
  int32_t sb = f->fx->srcBlend, db = f->fx->dstBlend;
  f->fx->flags |= FXCORE_BLEND;
  // If blending is already on, its factors are kept; otherwise ordinary source-over is set for the
  // two triangles.
  if (!(saved & FXCORE_BLEND)) {
    f->fx->srcBlend = FXBlend_Src_SrcAlpha;
    f->fx->dstBlend = FXBlend_Dst_OneMinusSrcAlpha;
  }
  FXCore3D_drawTriangleType(f->fx, target, t1, black, nullptr, 2, clip);
  FXCore3D_drawTriangleType(f->fx, target, t2, black, nullptr, 2, clip);
  f->fx->flags = saved;
  f->fx->srcBlend = sb, f->fx->dstBlend = db;
}

// The frame on a GPU screen: the outgoing picture, the reflection, the
// shadow as a black quadrilateral at half alpha, and the card.
void drawGpu(Fly *f, int32_t q, FluxGpuFrame *g) {
  BoundingBox outBox, inBox, all = {0, 0, g->width, g->height};
  FluxCommon_bounds(f->out, &outBox);
  FluxCommon_bounds(f->in, &inBox);
  // At the end the incoming picture fills the target flat, without background, reflection or card.
  if (q == 0x10000) {
    FluxGpu_stretch(g, f->in, &inBox, &all, 255, nullptr);
    FluxGpu_end(g);
    return;
  }
  FluxGpu_stretch(g, f->out, &outBox, &all, 255, nullptr);
  int32_t xy[4][2];
  if ((f->parameter & Fly_Shadow) && shadowCorners(f, xy)) {
    // Corners come top-left, top-right, bottom-left, bottom-right: a strip.
    float v[4][3];
    for (int i = 0; i < 4; i++) {
      v[i][0] = (float)(g->x + xy[i][0]);
      // The corners have y growing downwards and the GPU upwards, so they are subtracted from the
      // top edge.
      v[i][1] = (float)(g->top - xy[i][1]);
      v[i][2] = 0;
    }
    Gpu_VertexBuffer *vb = Gpu_createVertexBuffer(AlienVertexFormat_XYZ, 4, (int)sizeof v, v, nullptr);
    // If the buffer cannot be made, the frame goes on without its shadow.
    if (vb != nullptr) {
      Gpu_setBoundingBox(&g->clip);
      Gpu_setStandard2dCameraTransform();
      Gpu_Model model = {};
      model.vertexBuffer = vb;
      model.primitiveType = AlienPrimitiveType_TriangleStrip;
      MatrixF_setIdentityMatrix((MatrixF *)&model.transform);
      model.colour = 0x00000080u; // black at half alpha, premultiplied
      Gpu_setEntireModel(&model);
      Gpu_drawModel(model.primitiveType);
      Gpu_destroyVertexBuffer(vb);
    }
  }
  FXBuffer screen = {};
  screen.width = g->width;
  screen.height = g->height;
  screen.flags = FXBUFFER_GPU_SCREEN;
  FluxGpu_camera(g, f->camera);
  if (f->parameter & Fly_Reflect) {
    Matrix saved = f->quad->transform, mirror, m;
    Matrix_setIdentityMatrix(&mirror);
    mirror.m[5] = -One;
    // The mirror is applied after the card's own motion, so the image is flipped about the level y
    // = 0 and then lowered by 4096, a sixteenth of the card's height.
    Matrix_multiplyMatrix(&saved, &mirror, &m);
    m.m[13] -= 4096;
    f->quad->transform = m;
    f->quad->colour[3] = 128;
    FXCore_setCullMode(f->fx, 2);
    FXCore3D_drawObj(f->fx, &screen, f->quad, f->camera, nullptr, &all);
    // create sets this mode once for the object's whole life, so it must be restored along with
    // the alpha and the transform.
    FXCore_setCullMode(f->fx, 1);
    f->quad->colour[3] = 255;
    f->quad->transform = saved;
  }
  FXCore3D_drawObj(f->fx, &screen, f->quad, f->camera, nullptr, &all);
  FluxGpu_end(g);
}

// Places the card for p and draws the frame if there is a context; with a null one it only updates
// the transform. The position is clamped to 0 to 1.0, and the result is 0 once p reaches 1.0.
int progress(void *data, int32_t p, Unidisp_WaspContext *dc) {
  Fly *f = (Fly *)data;
  if (f == nullptr) return 0;
  int32_t q = p < 0 ? 0 : p > 0x10000 ? 0x10000 : p;
  // The angle follows the square of the progress, so the turn starts slowly: at 0x8000 a quarter
  // of it is done and 67.5 degrees remain.
  int32_t angle = f->startAngle + fix16_mul(f->endAngle - f->startAngle, fix16_mul(q, q));
  Matrix rot;
  Matrix_setXRotationMatrix(&rot, angle);
  // The path begins far off at the upper left, swings to the right under the pull of the first
  // control point, and ends at the origin.
  Vector start = {-6 * One, 2 * One, 10 * One, One}, end = {0, 0, 0, One};
  Vector c1 = {4 * One, 4 * One, 10 * One, One}, c2 = {One, 0, 2 * One, One}, pos;
  Vector_interpolateBezierSpline(&start, &end, &c1, &c2, q, &pos);
  // Writing the position into the matrix's last row makes the card turn about its own centre first
  // and then move.
  rot.m[12] = pos.x, rot.m[13] = pos.y, rot.m[14] = pos.z;
  f->quad->transform = rot;
  if (dc == nullptr) return p < 0x10000;
  FluxGpuFrame g;
  if (FluxGpu_begin(&g, dc, f->outWidth, f->outHeight)) {
    drawGpu(f, q, &g);
    return p < 0x10000;
  }
  if (q == 0x10000 && f->in->pixels != nullptr) {
    FluxCommon_drawWhole(f->fx, f->in, dc, f->outWidth, f->outHeight);
    return 0;
  }
  FXBuffer *target = FluxCommon_target(dc, f->outWidth, f->outHeight);
  if (target == nullptr) return p < 0x10000;
  FluxCommon_blendSetUp(f->fx, target, f->in, f->out);
  int alpha = 255;
  // When blending is on, the background fades out over the last quarter: 255 at 0xC000, 127 at
  // 0xE000 and 0 at 0x10000.
  if ((f->fx->flags & FXCORE_BLEND) && q > 0xC000)
    alpha = (int)((0xFF0000 - (int64_t)q * 255) >> 14);
  BoundingBox outBox, all;
  FluxCommon_bounds(f->out, &outBox);
  FluxCommon_bounds(target, &all);
  FXCore_enableRenderBuffer(f->fx, 1);
  FXCore_FXBuffer_stretchBlt(f->fx, f->out, target, &outBox, &all, alpha, 0);
  if (f->parameter & Fly_Reflect) {
    Matrix saved = f->quad->transform, mirror, m;
    Matrix_setIdentityMatrix(&mirror);
    mirror.m[5] = -One;
    Matrix_multiplyMatrix(&saved, &mirror, &m);
    m.m[13] -= 4096;
    f->quad->transform = m;
    f->quad->colour[3] = 128;
    FXCore3D_drawObj(f->fx, target, f->quad, f->camera, nullptr, &all);
    f->quad->colour[3] = 255;
    f->quad->transform = saved;
  }
  // The shadow comes after the reflection and before the card, so it darkens the one and is
  // covered by the other.
  if (f->parameter & Fly_Shadow) shadow(f, target, &all);
  FXCore3D_drawObj(f->fx, target, f->quad, f->camera, nullptr, &all);
  FluxCommon_endFrame(f->fx, target);
  return p < 0x10000;
}

// With four steps the calls draw 0x4000, 0x8000 and 0xC000 and return 1, and the fourth draws the
// finished picture and returns 0. Further calls draw that last frame again.
int stepOn(Fly *f, Unidisp_WaspContext *dc, bool drawing) {
  if (f->step < f->steps - 1) {
    f->step++;
    if (drawing) progress(f, (int32_t)(((int64_t)f->step << 16) / f->steps), dc);
    return 1;
  }
  f->step = f->steps;
  if (drawing) progress(f, 0x10000, dc);
  return 0;
}

int advance(void *data, Kelda_Context *, void *drawing) {
  Unidisp_WaspContext *dc = (Unidisp_WaspContext *)drawing;
  Fly *f = (Fly *)data;
  return f != nullptr ? stepOn(f, dc, true) : 0;
}

// Only the step is counted; the card's transform stays as it was until the next drawn frame.
int skip(void *data, Kelda_Context *) {
  Fly *f = (Fly *)data;
  return f != nullptr ? stepOn(f, nullptr, false) : 0;
}

// Does not change the step, so a later advance resumes from its own count.
void setProgress(void *data, Kelda_Context *, int32_t p, void *drawing) {
  progress(data, p, (Unidisp_WaspContext *)drawing);
}

} // namespace

const FluxModule FluxTransition_flyOps = {create,  destroy, checkParameters,
                                                 setProperties, advance, skip, setProgress};
