// The MathPath3d kind of layout manager: children of a math-path panel
// placed in 3-D by 16.16 matrices: a carousel (type 6), a row whose
// selected child faces the viewer (7) and a fan on an arc (8). The panel
// gets a root matrix and a camera adjusted so the arrangement fits.
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_maths.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/fixed_point.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/ui_model_slot.h"

namespace {

// Angles are 16.16 degrees, so 90 is 90 << 16 = 0x5A0000.
enum { Degrees90 = 0x5A0000, Degrees180 = 0xB40000, Degrees360 = 0x1680000 };

// One set of ready matrices for the row or the fan. slots, width and before record what the
// matrices were built for, and buildCache compares them to decide on a rebuild; for a fan, width
// is the widened width.
struct MatrixCache {
  Matrix *matrices;
  int32_t slots;
  int32_t width;
  int32_t before;
  int32_t cameraDistance;
};

// mp stays the first member, because path3d casts the LayoutManager pointer straight back to this
// struct. row and fan are null until a layout of type 7 or 8 first builds them.
struct MathPath3d {
  LayoutManagerMathPath mp;
  MatrixCache *row;
  MatrixCache *fan;
};

MathPath3d *path3d(LayoutManager *lm) { return (MathPath3d *)lm; }

// The % operator keeps the sign of the dividend, so a negative remainder is lifted by m:
// floorMod(-640, 2560) is 1920. A modulus of 0 or less returns v unchanged and avoids a division
// by zero.
int64_t floorMod(int64_t v, int64_t m) {
  if (m <= 0) return v;
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Multiplies by a 16.16 factor in 64 bits, then clamps: 0x18000 by 0x20000 (1.5 by 2) gives
// 0x30000.
int32_t fix16(int64_t a, int64_t b) { return Pal_saturate32((a * b) >> 16); }

void destroyCache(MatrixCache *cache) {
  if (cache == nullptr) return;
  Pal_Mem_free(cache->matrices);
  Pal_Mem_free(cache);
}

struct Camera3d {
  Camera camera;
  bool present;
  int64_t kx, ky; // 1 / tan of the half fields of view, 16.16; 0 without a view
};

// The view factors of a camera over a w × h panel: 0 when a tangent or the
// height is 0.
void viewFactors(Camera3d *cam, LayoutPair size) {
  cam->kx = cam->ky = 0;
  if (!cam->present || size.y == 0) return;
  // The horizontal field is the vertical one scaled by the aspect of the panel. With 44 degrees
  // over 800 × 400 the half angles are 44 and 22. Dividing 1 << 32 by a 16.16 tangent leaves a
  // 16.16 reciprocal.
  int32_t tx = tanDegrees((int32_t)(((int64_t)cam->camera.fieldOfView * size.x / size.y) / 2));
  int32_t ty = tanDegrees(cam->camera.fieldOfView / 2);
  if (tx != 0) cam->kx = ((int64_t)1 << 32) / tx;
  if (ty != 0) cam->ky = ((int64_t)1 << 32) / ty;
}

// A camera counts as present only if the panel returns one and its near plane lies before its far
// plane; otherwise the layout adds no camera distance.
void readCamera(LayoutContainer *c, Camera3d *cam) {
  cam->camera = Camera{};
  cam->present = c->methods->element.getCamera3D(LayoutContainer_element(c), &cam->camera) == 0 &&
                 cam->camera.nearZ < cam->camera.farZ;
}

LayoutPair sizeOf(LayoutContainer *c) {
  LayoutPair v = {0, 0};
  c->methods->element.getDimension(LayoutContainer_element(c), &v);
  return v;
}

struct DimsWalk {
  int64_t w, h;
};

// Null children and children that cannot report bounds are passed over without affecting the
// maximum. The differences are taken in 64 bits so that extreme bounds cannot overflow.
int dimsStep(LayoutElement *e, void *data) {
  DimsWalk *d = (DimsWalk *)data;
  if (e == nullptr) return 1;
  BoundingBox3D box = {};
  if (e->methods->getLocalBounds3D(e, &box) != 0) return 1;
  int64_t w = (int64_t)box.max.x - box.min.x, h = (int64_t)box.max.y - box.min.y;
  if (w > d->w) d->w = w;
  if (h > d->h) d->h = h;
  return 1;
}

// The largest child width and height of the children's local bounds.
void maxDims(LayoutContainer *c, int32_t *W, int32_t *H) {
  DimsWalk d = {0, 0};
  int rc = c->methods->foreach(c, dimsStep, &d);
  // Running out of memory here does not fail the layout: the error is marked as ignored and the
  // sizes gathered so far are used.
  if (rc == Error_OutOfMemory) Error_setIgnoreErrOom();
  *W = Pal_saturate32(d.w);
  *H = Pal_saturate32(d.h);
}

// The z distance at which the child placed by m enters the camera's view.
int32_t elementDistance(LayoutElement *e, const Matrix *m, const Camera3d *cam) {
  if (e == nullptr) return 0;
  BoundingBox3D box = {};
  Matrix q;
  Matrix_setIdentityMatrix(&q);
  e->methods->getLocalBounds3D(e, &box);
  e->methods->getMatrix3D(e, &q);
  Matrix p;
  // The child's own matrix is the left operand and the probe the right one, so the corners are
  // measured where both together put them.
  Matrix_multiplyMatrix(&q, m, &p);
  Vector corners[8];
  BoundingBox3D_toPoints(corners, &box);
  // A box without depth has just four distinct corners.
  int count = box.min.z == box.max.z ? 4 : 8;
  int64_t best = 0;
  for (int i = 0; i < count; i++) {
    corners[i].w = 0x10000;
    Vector v;
    Matrix_multiplyVector(&corners[i], &p, &v);
    int64_t ax = v.x < 0 ? -(int64_t)v.x : v.x, ay = v.y < 0 ? -(int64_t)v.y : v.y;
    // A corner fits once the depth z + d reaches |x| * kx, and likewise for y, so d is |x| * kx -
    // z. With x = 200, z = -50 and kx = 1.0 that is 250. The larger axis and the worst corner win,
    // and best starting at 0 keeps the result from going negative.
    int64_t dx = fix16(ax, cam->kx) - (int64_t)v.z, dy = fix16(ay, cam->ky) - (int64_t)v.z;
    int64_t d = dx > dy ? dx : dy;
    if (d > best) best = d;
  }
  return Pal_saturate32(best);
}

void translation(Matrix *m, int32_t x, int32_t y, int32_t z) {
  Matrix_setIdentityMatrix(m);
  Vector v;
  Vector_set(&v, x, y, z);
  Matrix_setPositionMatrix(m, &v);
}

// The offset is applied before the turn, so it is rotated too: a z offset becomes a point on a
// circle, and an x offset turned by 90 degrees becomes depth.
void translateThenRotateY(Matrix *out, int32_t x, int32_t z, int32_t angle) {
  Matrix t, r;
  translation(&t, x, 0, z);
  Matrix_setYRotationMatrix(&r, angle);
  Matrix_multiplyMatrix(&t, &r, out);
}

// Rebuilds a row or fan cache when the slot count, width or number before
// the selection changed. False when memory ran out (the cache is dropped).
bool buildCache(MatrixCache **slot, bool fan, int32_t n, int32_t W, int32_t k,
                const Camera3d *cam) {
  // Two more matrices than displayed children: matrixFromCache blends c + 1 with c + 2, and c
  // reaches n - 1, so index n + 1 must exist.
  int32_t slots = n + 2;
  // A fan is spaced an eighth wider, 800 becoming 900. This comes before the comparison because
  // the cache stores the widened width.
  if (fan) W = W + (W >> 3);
  MatrixCache *cache = *slot;
  if (cache != nullptr && cache->slots == slots && cache->width == W && cache->before == k)
    return true;
  if (cache == nullptr) {
    cache = (MatrixCache *)Pal_Mem_calloc(1, sizeof(MatrixCache));
    if (cache == nullptr) return false;
    *slot = cache;
  }
  // The array is replaced only when its length changes; a new width or k overwrites the matrices
  // in place.
  if (cache->slots != slots || cache->matrices == nullptr) {
    Pal_Mem_free(cache->matrices);
    cache->matrices = (Matrix *)Pal_Mem_calloc((size_t)slots, sizeof(Matrix));
    if (cache->matrices == nullptr) {
      Pal_Mem_free(cache);
      *slot = nullptr;
      return false;
    }
  }
  cache->slots = slots;
  cache->width = W;
  cache->before = k;
  int32_t half = W / 2;
  if (!fan) {
    for (int32_t j = 0; j < slots; j++) {
      Matrix *m = &cache->matrices[j];
      // Slot k + 1 is the selected place, at x = 0. With W = 100 and k = 2, slot 2 gets x = -100
      // and slot 4 gets x = 100.
      int32_t x = Pal_saturate32((int64_t)W * (j - k - 1));
      if (j <= k) {
        translateThenRotateY(m, Pal_saturate32((int64_t)x + half), 0, Degrees90);
        // After the quarter turn the offset lies along z, so this shift sets the left-hand
        // children at the left edge of the selected one, x = -50 for W = 100. The right-hand
        // branch mirrors it.
        m->m[12] = Pal_saturate32((int64_t)m->m[12] - half);
      } else if (j == k + 1) {
        translation(m, x, 0, 0);
      } else {
        translateThenRotateY(m, Pal_saturate32((int64_t)x - half), 0, -Degrees90);
        m->m[12] = Pal_saturate32((int64_t)m->m[12] + half);
      }
    }
    int64_t x1 = cache->matrices[1].m[12];
    // Slot 1 is the first place that is not a spare. step3d runs only with n above 0, so it
    // exists.
    cache->cameraDistance =
        cam->present ? Pal_saturate32(fix16(x1 < 0 ? -x1 : x1, cam->kx) - (int64_t)cache->matrices[1].m[14]) : 0;
  } else {
    // Odd and even counts share a step: n = 5 gives 180 / 6 = 30 degrees and n = 4 gives 180 / 6
    // as well.
    int32_t step = (n & 1) ? Degrees180 / (n + 1) : Degrees180 / (n + 2);
    int32_t t = tanDegrees((step / 2) >> 16);
    // At half / tan(step / 2) from the centre, neighbours of width W meet at their edges. For a 30
    // degree step and half = 100 that is about 373, negated for z. A zero tangent gives radius 0
    // instead of a division by zero.
    int32_t r = t != 0 ? Pal_saturate32(-(((int64_t)half) << 16) / t) : 0;
    for (int32_t j = 0; j < slots; j++)
      translateThenRotateY(&cache->matrices[j], 0, r, Pal_saturate32((int64_t)step * (j - k - 1)));
    // Lowers the selected slot's z by 1/n in 16.16, which sets it slightly off the arc, nearer the
    // viewer.
    if (k + 1 < slots && n > 0) cache->matrices[k + 1].m[14] -= 0x10000 / n;
    cache->cameraDistance = 0;
    if (cam->present) {
      // The distance is taken from the left edge of slot 1, after that slot's matrix has moved it.
      Vector v = {-half, 0x8000, 0, 0x10000}, u;
      Matrix_multiplyVector(&v, &cache->matrices[1], &u);
      int64_t ux = u.x < 0 ? -(int64_t)u.x : u.x;
      cache->cameraDistance = Pal_saturate32(fix16(ux, cam->kx) - (int64_t)u.z);
    }
  }
  return true;
}

// The matrix of a child at 16-bit path angle a from a cache.
void matrixFromCache(const MatrixCache *cache, int32_t a, int32_t n, int32_t k, Matrix *out) {
  // The whole part of a * n picks the slot and the low 16 bits blend towards the next. With n = 4,
  // k = 2 and a = 0x5000, p is 0x14000, so c = 3 and slots 4 and 5 are blended by a quarter.
  int64_t p = (int64_t)a * n;
  int64_t c = floorMod(k + (p >> 16), n);
  int32_t f = (int32_t)(p & 0xFFFF);
  // In the last gap a child leaves towards the right-hand spare for the first half and enters from
  // the left-hand spare for the second, so it jumps ends halfway instead of crossing the view.
  if (c + 1 == n && f > 0x8000)
    Matrix3D_interpolateRotationMatrix(&cache->matrices[0], &cache->matrices[1], f, out);
  else
    Matrix3D_interpolateRotationMatrix(&cache->matrices[c + 1], &cache->matrices[c + 2], f, out);
}

// With an ordered range, its start tells how many places precede the selection: -2 gives 2.
// Otherwise the selection is put in the middle.
int32_t numberBefore(const LayoutManagerMathPath *mp, int32_t n) {
  return mp->rangeStart < mp->rangeEnd ? -mp->rangeStart : n / 2;
}

// Tilts by 15 degrees times H / W: 200 over 300 gives 10 degrees.
int32_t tilt(int32_t W, int32_t H) { return W <= 0 ? 0 : Pal_saturate32(((int64_t)H * 0xF0000) / W); }

struct DistanceWalk {
  const Matrix *m;
  const Camera3d *cam;
  int32_t best;
  int target, at; // -1: every visible child
};

int distanceStep(LayoutElement *e, void *data) {
  DistanceWalk *w = (DistanceWalk *)data;
  // Counted before the null test, so target refers to the child's position in the container. A
  // target is measured even when hidden, and 0 then ends the walk.
  int i = w->at++;
  if (e == nullptr) return 1;
  if (w->target >= 0) {
    if (i != w->target) return 1;
  } else if (!e->methods->getVisibility(e)) {
    return 1;
  }
  int32_t d = elementDistance(e, w->m, w->cam);
  if (d > w->best) w->best = d;
  return w->target >= 0 ? 0 : 1;
}

void rootMatrix(MathPath3d *m3, LayoutContainer *c, int32_t n, int32_t W, int32_t H,
                const Camera3d *cam, Matrix *out) {
  LayoutManagerMathPath *mp = &m3->mp;
  Matrix_setIdentityMatrix(out);
  if (n <= 0) return;
  if (mp->type == 6) {
    // Adds 68 / n degrees, at most 17, to the turn. With n = 8 and displayPos = 512 the turn is
    // 270 degrees and the extra 8.5.
    int64_t extra = 0x440000 / n;
    if (extra > 0x110000) extra = 0x110000;
    int64_t angle = 360 * (0x10000 - ((int64_t)mp->displayPos * 256) / n) + extra;
    Matrix ry, rx;
    Matrix_setYRotationMatrix(&ry, Pal_saturate32(angle));
    Matrix_setXRotationMatrix(&rx, tilt(W, H));
    Matrix_multiplyMatrix(&ry, &rx, out);
    if (cam->present) {
      Matrix r2, probe;
      // The probe is turned by half a step, not by displayPos. The walk reads the children's
      // matrices and visibility, so step3d must have set them first.
      Matrix_setYRotationMatrix(&r2, Degrees360 / (2 * n));
      Matrix_multiplyMatrix(&r2, &rx, &probe);
      DistanceWalk w = {&probe, cam, 0, -1, 0};
      c->methods->foreach(c, distanceStep, &w);
      out->m[14] = Pal_saturate32((int64_t)out->m[14] + w.best + cam->camera.eye.z);
    }
  } else if (mp->type == 7 || mp->type == 8) {
    const MatrixCache *cache = mp->type == 7 ? m3->row : m3->fan;
    // Without a built cache the distance is 0, as when the base matrix is asked for before any
    // layout.
    int64_t z = cache != nullptr ? cache->cameraDistance : 0;
    if (cam->present) z += cam->camera.eye.z;
    out->m[14] = Pal_saturate32(z);
  }
}

// Positions are in 256ths of a child; total is 256 * count, and lo and hi bound the visible
// offsets.
struct Walk3d {
  MathPath3d *m3;
  int64_t count, total, lo, hi, display;
  int32_t n, W, k;
  const Camera3d *cam;
  int index;
};

int step3d(LayoutElement *e, void *data) {
  Walk3d *w = (Walk3d *)data;
  LayoutManagerMathPath *mp = &w->m3->mp;
  int64_t i = w->index++;
  if (e == nullptr) return 1;
  // Offset of the child ahead of the selection, wrapped into 0..total - 1: of 10 children with
  // display 512, child 1 gets 2304.
  int64_t o = floorMod(256 * i - w->display, w->total);
  int64_t v = o + w->display;
  // When lo is not below hi the range runs across the wrap. For -2..2 of 10 children lo is 1920
  // and hi is 640, so offsets from 1920 or below 640 show.
  bool visible = w->lo < w->hi ? (w->lo <= o && o < w->hi) : (o >= w->lo || o < w->hi);
  if (visible) {
    if (w->lo < w->hi) {
      o -= w->lo;
      v -= w->lo;
    } else if (o >= w->lo) {
      // Closes the hidden gap so that visible offsets are contiguous. Offset 2048 becomes 768;
      // with n = 5 and k = 2, a is then 39321, and matrixFromCache lands almost exactly on slot 1,
      // two places before the selection.
      o += w->hi - w->lo;
      v += w->hi - w->lo;
    }
    // Highlight is 256 at offset 0 and drops by one per unit: offset 64 gives 192 and offset 256
    // gives 0.
    int32_t level = 0;
    if ((w->count - 1) * 256 < o && o < w->total)
      level = Pal_saturate32(o - (w->count - 1) * 256);
    else if (o >= 0 && o <= 255)
      level = Pal_saturate32(256 - o);
    else if (o >= -255 && o <= -1)
      level = Pal_saturate32(256 + o);
    int32_t a = (int32_t)(((o << 8) / w->n) & 0xFFFF);
    Matrix m;
    bool made = true;
    if (mp->type == 7 || mp->type == 8) {
      MatrixCache **slot = mp->type == 7 ? &w->m3->row : &w->m3->fan;
      made = buildCache(slot, mp->type == 8, w->n, w->W, w->k, w->cam);
      if (made) matrixFromCache(*slot, a, w->n, w->k, &m);
    } else {
      // The ring radius at which n children of width W meet edge to edge. tanDegrees is given
      // whole degrees, so n = 8 uses 22.
      int32_t t = tanDegrees(360 / (2 * w->n));
      int64_t z = t != 0 ? -((((int64_t)(w->W / 2)) << 16) / t) : 0;
      // Uses v, which has display added back, because the root matrix does the turning by
      // displayPos. One child is 256, or 45 degrees when n = 8.
      translateThenRotateY(&m, 0, Pal_saturate32(z), Pal_saturate32(((v << 8) / w->n) * 360));
    }
    // If the cache could not be built, the child keeps its earlier matrix but still gets its
    // highlight and visibility.
    if (made) e->methods->setMatrix3D(e, &m);
    e->methods->setHighlight(e, level);
  }
  e->methods->setVisibility(e, visible ? 1 : 0);
  return 1;
}

int layout3d(LayoutManager *lm, LayoutContainer *c) {
  MathPath3d *m3 = path3d(lm);
  LayoutManagerMathPath *mp = &m3->mp;
  int count = c->methods->getNumElements(c);
  if (count <= 0) return 0;
  LayoutManager_Helper_preAnimate(lm->context, &mp->animateIn);
  LayoutPair size = sizeOf(c);
  Camera3d cam;
  readCamera(c, &cam);
  Walk3d w = {};
  w.m3 = m3;
  w.count = count;
  w.total = 256 * (int64_t)count;
  w.display = floorMod(mp->displayPos, w.total);
  mp->displayPos = (int32_t)w.display;
  w.n = LayoutManagerMathPath_maxDisplayed(mp, count);
  // Half a child is added at both ends, so children appear and vanish halfway through a step.
  w.lo = floorMod((int64_t)mp->rangeStart * 256 - 128, w.total);
  w.hi = floorMod((int64_t)mp->rangeEnd * 256 + 128, w.total);
  int32_t H = 0;
  maxDims(c, &w.W, &H);
  if (cam.present) {
    // The row needs a 90 degree view, the other types 44. This must precede viewFactors, which
    // reads the field of view.
    int32_t fov = mp->type == 7 ? 90 : 44;
    if (cam.camera.fieldOfView != fov)
      Camera_setProjectionMatrix(&cam.camera, fov, cam.camera.aspect, cam.camera.nearZ,
                                 cam.camera.farZ);
  }
  viewFactors(&cam, size);
  w.k = numberBefore(mp, w.n);
  w.cam = &cam;
  // step3d divides by n, so nothing is placed when n is 0.
  int rc = w.n > 0 ? c->methods->foreach(c, step3d, &w) : 0;
  Matrix root;
  // Comes after the walk because it relies on the cache distances and on the children's new
  // matrices and visibility.
  rootMatrix(m3, c, w.n, w.W, H, &cam, &root);
  c->methods->element.setMatrix3D(LayoutContainer_element(c), &root);
  if (cam.present) c->methods->element.setCamera3D(LayoutContainer_element(c), &cam.camera);
  LayoutManager_Helper_postAnimate(&mp->animateIn);
  return rc;
}

int calculateDragPos3d(LayoutManager *lm, LayoutContainer *c, int32_t downX, int32_t, int32_t downPos,
                       int32_t x, int32_t, int32_t *out) {
  if (out == nullptr) return 0;
  int64_t n = LayoutManagerMathPath_maxDisplayed(&path3d(lm)->mp, c->methods->getNumElements(c));
  // Dragging across two thirds of the panel moves the position by half the displayed children. For
  // a width of 300 and n = 5, 100 to the left adds 5 * 12800 / 200 = 320, or 1.25 children.
  // layout3d does the wrapping later.
  int64_t W = (2 * (int64_t)sizeOf(c).x) / 3;
  int64_t r = downPos;
  if (W != 0) r += (n * (((int64_t)downX - x) << 7)) / W;
  *out = Pal_saturate32(r);
  return 0;
}

int getSteppedSelectionCoord3d(LayoutManager *lm, LayoutContainer *, int32_t, int32_t, int *index) {
  if (index != nullptr) *index = path3d(lm)->mp.displayPos >> 8;
  return 0;
}

// Computes the same root as layout3d without moving any child, using the camera currently on the
// panel. An empty panel yields the identity.
int get3DBaseMatrixNormal(LayoutManager *lm, LayoutContainer *c, void *out) {
  Matrix *m = (Matrix *)out;
  if (m == nullptr) return Error_MissingArgument;
  Matrix_setIdentityMatrix(m);
  int count = c->methods->getNumElements(c);
  if (count <= 0) return 0;
  int32_t W = 0, H = 0;
  maxDims(c, &W, &H);
  Camera3d cam;
  readCamera(c, &cam);
  viewFactors(&cam, sizeOf(c));
  rootMatrix(path3d(lm), c, LayoutManagerMathPath_maxDisplayed(&path3d(lm)->mp, count), W, H, &cam,
             m);
  return 0;
}

int get3DBaseMatrixSelectedFillView(LayoutManager *lm, LayoutContainer *c, void *out) {
  Matrix *m = (Matrix *)out;
  if (m == nullptr) return Error_MissingArgument;
  LayoutManagerMathPath *mp = &path3d(lm)->mp;
  Matrix_setIdentityMatrix(m);
  int n = c->methods->getNumElements(c);
  if (n <= 0) return 0;
  // Rounds to the nearest child: 700 gives 3.
  int32_t s = (int32_t)(((int64_t)mp->displayPos + 128) >> 8);
  if (mp->type != 6 && mp->type != 7 && mp->type != 8) return 0;
  if (mp->type == 6)
    Matrix_setYRotationMatrix(m, Pal_saturate32((0x10000 - ((int64_t)s << 16) / n) * 360));
  Camera3d cam;
  readCamera(c, &cam);
  viewFactors(&cam, sizeOf(c));
  int64_t z = 0;
  if (cam.present) {
    // Rounding can reach n, as 1000 does with 4 children, so the index is wrapped to 0. The walk
    // reads m as its probe, which is why z is written only afterwards.
    DistanceWalk w = {m, &cam, 0, (int)floorMod(s, n), 0};
    c->methods->foreach(c, distanceStep, &w);
    z = (int64_t)w.best + cam.camera.eye.z;
  }
  m->m[14] = Pal_saturate32(z);
  return 0;
}

// The base part goes first and the block last, since mp lies inside it. Either cache may be null.
void destroy3d(LayoutManager *lm) {
  if (lm == nullptr) return;
  MathPath3d *m3 = path3d(lm);
  LayoutManagerMathPathImpl_destroyInstance(&m3->mp);
  destroyCache(m3->row);
  destroyCache(m3->fan);
  Pal_Mem_free(m3);
}

} // namespace

void LayoutManagerMathPath3d_initialise(LayoutManagerMathPath3d_Methods *t) {
  // Runs first so that the entries below replace the ones it puts in the table.
  LayoutManagerMathPath_initialise(&t->mathPath);
  t->mathPath.base.layout = layout3d;
  t->mathPath.base.destroy = destroy3d;
  t->mathPath.base.calculateDragPos = calculateDragPos3d;
  t->mathPath.base.getSteppedSelectionCoord = getSteppedSelectionCoord3d;
  t->get3DBaseMatrixNormal = get3DBaseMatrixNormal;
  t->get3DBaseMatrixSelectedFillView = get3DBaseMatrixSelectedFillView;
}

// The new manager belongs to the caller and is released through its destroy method. The context
// must already have its layoutManagers, whose table the manager points to.
int LayoutManager_createLayoutManagerMathPath3d(Kelda_Context *ctx, int32_t type,
                                                LayoutManager **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (ctx == nullptr || UiModel_slot(ctx)->layoutManagers == nullptr) return Error_BadArgument;
  MathPath3d *m3 = (MathPath3d *)Pal_Mem_calloc(1, sizeof(MathPath3d));
  if (m3 == nullptr) return Error_OutOfMemory;
  LayoutManagerMathPathImpl_instantiate(ctx, &m3->mp, type);
  // Set after instantiate, so the 3-D table is the one that stays.
  m3->mp.base.methods = &UiModel_slot(ctx)->layoutManagers->mathPath3d.mathPath.base;
  *out = &m3->mp.base;
  return 0;
}
