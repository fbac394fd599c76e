// Cameras and 3D boxes.
#include "libraries/gpu/gpu_camera.h"

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/rasteriser/fixed_point.h"

namespace {

// Builds view, projection and viewport matrices in 16.16 fixed point and maps points between world
// space and whole screen pixels, and does arithmetic on axis-aligned 3D boxes. Points are row
// vectors, so matrices apply left to right: view, projection, then viewport, with translation in
// elements 12 to 14. Projection multiplies all three, while deprojection inverts only the first
// two and undoes the viewport by hand. Intermediate products are 64-bit and are mostly saturated
// on the way back to 32 bits.
const int32_t One = 0x10000;
const int32_t Min32 = INT32_MIN;
const int32_t Max32 = INT32_MAX;

// Floor and ceiling of a / b for b > 0.
int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  // Division truncates towards zero, so only a negative inexact quotient needs lowering: -7 / 2
  // gives -3, and the floor is -4.
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
int64_t ceilDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

const BoundingBox3D kZero = {{0, 0, 0, One}, {0, 0, 0, One}};
const BoundingBox3D kMax = {{Min32, Min32, Min32, One}, {Max32, Max32, Max32, One}};

} // namespace

/* ---- cameras ---------------------------------------------------------------------- */

int Camera_create(Camera **out, const Vector *eye, int32_t width, int32_t height) {
  // Answers 16 without an output pointer, 8 for a missing eye or a zero side, 1 when memory runs
  // out and 0 for success; after 8 or 1 the output is null.
  if (out == nullptr) return 16;
  *out = nullptr;
  if (eye == nullptr || width == 0 || height == 0) return 8;
  Camera *c = (Camera *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return 1;
  Vector target = {0, 0, 0, 0}, up = {0, One, 0, 0};
  Camera_setViewMatrix(c, eye, &target, &up);
  // The aspect is height over width: 640 x 480 gives 49152, which is 0.75. The near and far planes
  // are at 1.0 and 100.0.
  Camera_setProjectionMatrix(c, 45, (int32_t)(((int64_t)height * 65536) / width), One, 100 * One);
  Camera_setViewportMatrix(c, 0, 0, Pal_saturate32((int64_t)width * 65536), Pal_saturate32((int64_t)height * 65536));
  *out = c;
  return 0;
}

void Camera_destroy(Camera *camera) { Pal_Mem_free(camera); }

// The three axes become the columns of the rotation. The up vector must not be parallel to the
// line of sight, or its cross product with forward is zero and gives no side axis.
void Camera_setViewMatrix(Camera *camera, const Vector *eye, const Vector *target, const Vector *up) {
  if (camera == nullptr || eye == nullptr || target == nullptr || up == nullptr) return;
  camera->eye = *eye;
  Matrix &v = camera->view;
  Matrix_setIdentityMatrix(&v);
  Vector forward = {0, 0, 0, 0}, side = {0, 0, 0, 0}, upward = {0, 0, 0, 0};
  Vector_subtractVector(eye, target, &forward); // target - eye
  Vector_normalize(&forward);
  Vector_crossProduct(up, &forward, &side);
  Vector_normalize(&side);
  // Recomputing the up axis makes it perpendicular to the other two even when the given up vector
  // is tilted.
  Vector_crossProduct(&forward, &side, &upward);
  Vector_normalize(&upward);
  const Vector *axes[3] = {&side, &upward, &forward};
  for (int i = 0; i < 3; i++) {
    v.m[0 + i] = axes[i]->x;
    v.m[4 + i] = axes[i]->y;
    v.m[8 + i] = axes[i]->z;
    // This translation moves the eye to the origin of view space.
    v.m[12 + i] = -Vector_dotProduct(axes[i], eye);
  }
}

void Camera_setProjectionMatrix(Camera *camera, int32_t fieldOfView, int32_t aspect, int32_t nearZ,
                                int32_t farZ) {
  // Equal planes would divide by zero below; a rejected call leaves the earlier projection in
  // place.
  if (camera == nullptr || fieldOfView >= 180 || aspect == 0 || nearZ == farZ) return;
  camera->fieldOfView = fieldOfView;
  camera->aspect = aspect;
  camera->nearZ = nearZ;
  camera->farZ = farZ;
  Matrix &p = camera->projection;
  Matrix_setIdentityMatrix(&p);
  // The angle is in whole degrees and is halved. For 45 degrees the tangent is about 0.414, so the
  // scale f is about 2.414.
  double t = Pal_tan(fieldOfView * 0.017453292522222223 * 0.5);
  double fd = t != 0.0 ? 65536.0 / t : 0.0;
  // Converting an out-of-range double to an integer is undefined, so the value is clamped first.
  int32_t f = fd >= 2147483647.0 ? Max32 : fd <= -2147483648.0 ? Min32 : (int32_t)fd;
  p.m[0] = fix16_mul(f, aspect);
  p.m[5] = f;
  // Together with element 14 this maps view depth to 0 at the near plane and 1.0 at the far plane
  // after the divide by w. For planes at 1.0 and 100.0, q is 66197, about 1.01.
  int32_t q = Pal_saturate32(((int64_t)farZ * 65536) / ((int64_t)farZ - nearZ));
  p.m[10] = q;
  // Copies view depth into w, which makes the later divide a perspective one.
  p.m[11] = One;
  p.m[14] = -fix16_mul(q, nearZ);
  p.m[15] = 0;
}

void Camera_setViewportMatrix(Camera *camera, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (camera == nullptr || width == 0 || height == 0) return;
  Matrix &v = camera->viewport;
  Matrix_setIdentityMatrix(&v);
  // Normalised -1 to 1 becomes x to x + width: a 640 pixel width at x = 0 gives scale and offset
  // 320.0. The y scale is negative because screen rows grow downwards.
  v.m[0] = width >> 1;
  v.m[5] = -(height >> 1);
  v.m[12] = x + (width >> 1);
  v.m[13] = y + (height >> 1);
}

static void viewProjection(const Camera *camera, Matrix *out) {
  Matrix_multiplyMatrix(&camera->view, &camera->projection, out);
}

void Camera_project(const Camera *camera, const Vector *point, int32_t *outX, int32_t *outY) {
  Matrix vp;
  viewProjection(camera, &vp);
  Matrix64 m;
  Matrix_multiplyMatrix64(&vp, &camera->viewport, &m);
  Vector64 r;
  Matrix_multiplyVector64(point, &m, &r);
  int32_t x = 0, y = 0;
  // A point level with the eye or behind it has no projection and is reported as (0, 0), which a
  // caller cannot tell from a real hit on that pixel.
  if (r.w > 0) {
    // Both terms carry the same fixed-point scale, so the quotient is in whole pixels.
    x = Pal_saturate32(r.x / r.w);
    y = Pal_saturate32(r.y / r.w);
  }
  if (outX) *outX = x;
  if (outY) *outY = y;
}

void Camera_deproject(const Camera *camera, int32_t sx, int32_t sy, Vector *out) {
  if (camera == nullptr || out == nullptr) return;
  Matrix vp, inv;
  viewProjection(camera, &vp);
  // On this and the other early returns the output is left untouched.
  if (!Matrix_invertMatrix(&vp, &inv)) return;
  const Matrix &v = camera->viewport;
  if (v.m[0] == 0 || v.m[5] == 0) return;
  // Element 12 less element 0 is the left edge, and twice element 0 the width. In a 640 pixel
  // viewport at 0, sx = 160 gives 16384, a quarter, which becomes -0.5 in normalised x.
  int64_t fx = (((int64_t)sx * 65536 - ((int64_t)v.m[12] - v.m[0])) * 65536) / (2 * (int64_t)v.m[0]);
  int64_t fy = (((int64_t)sy * 65536 - ((int64_t)v.m[13] + v.m[5])) * 65536) / (-2 * (int64_t)v.m[5]);
  // fy is the fraction of the height below the top edge, which projects
  // from normalised y = +1.
  Vector n = {Pal_saturate32(2 * fx - One), Pal_saturate32(One - 2 * fy),
              Pal_saturate32(2 * (int64_t)camera->nearZ - One), One};
  Vector p;
  Matrix_multiplyVector(&n, &inv, &p);
  if (p.w == 0) return;
  out->x = Pal_saturate32(((int64_t)p.x * 65536) / p.w);
  out->y = Pal_saturate32(((int64_t)p.y * 65536) / p.w);
  out->z = Pal_saturate32(((int64_t)p.z * 65536) / p.w);
  out->w = One;
}

int Camera_isPointInFront(const Camera *camera, const Vector *point) {
  Vector d;
  Vector_subtractVector(point, &camera->eye, &d); // eye - point
  Vector row = {camera->view.m[8], camera->view.m[9], camera->view.m[10], 0};
  return Vector_dotProduct(&row, &d) < 0;
}

/* ---- boxes ------------------------------------------------------------------------ */

static void intersectAxis(int32_t &amin, int32_t &amax, int32_t bmin, int32_t bmax) {
  // Ranges that do not meet end with min above max: 0 to 10 with 20 to 30 leaves min 20 and max
  // 10.
  if (bmin > amin) amin = bmin;
  if (bmax < amax) amax = bmax;
}

BoundingBox3D *BoundingBox3D_intersectOnlyX(BoundingBox3D *a, const BoundingBox3D *b) {
  intersectAxis(a->min.x, a->max.x, b->min.x, b->max.x);
  return a;
}
BoundingBox3D *BoundingBox3D_intersectOnlyY(BoundingBox3D *a, const BoundingBox3D *b) {
  intersectAxis(a->min.y, a->max.y, b->min.y, b->max.y);
  return a;
}
BoundingBox3D *BoundingBox3D_intersectOnlyZ(BoundingBox3D *a, const BoundingBox3D *b) {
  intersectAxis(a->min.z, a->max.z, b->min.z, b->max.z);
  return a;
}
BoundingBox3D *BoundingBox3D_intersect(BoundingBox3D *a, const BoundingBox3D *b) {
  BoundingBox3D_intersectOnlyX(a, b);
  BoundingBox3D_intersectOnlyY(a, b);
  return BoundingBox3D_intersectOnlyZ(a, b);
}

// Min and max are tested independently, so one point can set both: a box with min 10 and max 0
// becomes 5 to 5 when given 5.
BoundingBox3D *BoundingBox3D_update(BoundingBox3D *box, const Vector *p) {
  if (p->x < box->min.x) box->min.x = p->x;
  if (p->y < box->min.y) box->min.y = p->y;
  if (p->z < box->min.z) box->min.z = p->z;
  if (p->x > box->max.x) box->max.x = p->x;
  if (p->y > box->max.y) box->max.y = p->y;
  if (p->z > box->max.z) box->max.z = p->z;
  return box;
}

// The two extreme corners suffice for the union. A zero box still counts as the origin point and
// stretches the result to it.
BoundingBox3D *BoundingBox3D_join(BoundingBox3D *a, const BoundingBox3D *b) {
  BoundingBox3D_update(a, &b->min);
  return BoundingBox3D_update(a, &b->max);
}

// A non-zero start begins a new box at the first point; zero grows the box already there. Without
// points the box stays as it was.
void BoundingBox3D_fromPoints(BoundingBox3D *box, const Vector *points, int count, int start) {
  if (box == nullptr || points == nullptr || count < 1) return;
  int first = 0;
  if (start) {
    box->min = points[0];
    box->max = points[0];
    first = 1;
  }
  for (int i = first; i < count; i++) BoundingBox3D_update(box, &points[i]);
}

void BoundingBox3D_toPoints(Vector points[8], const BoundingBox3D *box) {
  int32_t x0 = box->min.x, y0 = box->min.y, z0 = box->min.z;
  int32_t x1 = box->max.x, y1 = box->max.y, z1 = box->max.z;
  const int32_t xs[4] = {x0, x0, x1, x1}, ys[4] = {y0, y1, y1, y0};
  // Corners 0 to 3 go round the low z face and 4 to 7 round the high one in the same order. Corner
  // 0 is therefore min and corner 6 max, and these two take the w of the box.
  for (int i = 0; i < 8; i++) points[i] = {xs[i & 3], ys[i & 3], i < 4 ? z0 : z1, One};
  points[0].w = box->min.w;
  points[6].w = box->max.w;
}

// The result is the axis-aligned box round the eight mapped corners, so a rotation can enlarge it.
// The corners are copied out first, which lets out be the same box as the input.
void BoundingBox3D_transform2(const BoundingBox3D *box, const Matrix *matrix, BoundingBox3D *out) {
  Vector corners[8], mapped[8];
  BoundingBox3D_toPoints(corners, box);
  for (int i = 0; i < 8; i++) Matrix_multiplyVector(&corners[i], matrix, &mapped[i]);
  BoundingBox3D_fromPoints(out, mapped, 8, 1);
}

// Min rounds down and max rounds up so that the scaled box still covers the exact one: raw 3 to 5
// scaled by 0.5 becomes 1 to 3.
BoundingBox3D *BoundingBox3D_scale(BoundingBox3D *box, int32_t s) {
  int32_t *mins[3] = {&box->min.x, &box->min.y, &box->min.z};
  int32_t *maxs[3] = {&box->max.x, &box->max.y, &box->max.z};
  for (int i = 0; i < 3; i++) {
    *mins[i] = Pal_saturate32(floorDiv((int64_t)*mins[i] * s, 65536));
    *maxs[i] = Pal_saturate32(ceilDiv((int64_t)*maxs[i] * s, 65536));
  }
  return box;
}

void BoundingBox3D_clipPointToBox(const BoundingBox3D *box, Vector *p) {
  int32_t *c[3] = {&p->x, &p->y, &p->z};
  const int32_t lo[3] = {box->min.x, box->min.y, box->min.z};
  const int32_t hi[3] = {box->max.x, box->max.y, box->max.z};
  for (int i = 0; i < 3; i++) {
    // Max is exclusive, so the last coordinate inside is one raw unit below it: for 0 to 10, a
    // value of 10 becomes 9.
    int64_t top = (int64_t)hi[i] - 1;
    if (*c[i] > top) *c[i] = (int32_t)top;
    if (*c[i] < lo[i]) *c[i] = lo[i];
  }
}

int BoundingBox3D_isPointInside(const BoundingBox3D *box, const Vector *p) {
  // One unsigned comparison per axis tests both bounds, since a value below min wraps to a huge
  // number. For 10 to 20, 5 gives 4294967291 and fails, and 20 gives 10, which is not below 10.
  return (uint32_t)p->x - (uint32_t)box->min.x < (uint32_t)box->max.x - (uint32_t)box->min.x &&
         (uint32_t)p->y - (uint32_t)box->min.y < (uint32_t)box->max.y - (uint32_t)box->min.y &&
         (uint32_t)p->z - (uint32_t)box->min.z < (uint32_t)box->max.z - (uint32_t)box->min.z;
}

// Boxes that merely share a face count as outside, in line with the exclusive max.
int BoundingBox3D_isOutside(const BoundingBox3D *a, const BoundingBox3D *b) {
  return a->min.x >= b->max.x || a->max.x <= b->min.x || a->max.y <= b->min.y ||
         a->min.y >= b->max.y || a->max.z <= b->min.z || a->min.z >= b->max.z;
}

int BoundingBox3D_eq(const BoundingBox3D *a, const BoundingBox3D *b) {
  return a->min.x == b->min.x && a->min.y == b->min.y && a->min.z == b->min.z &&
         a->max.x == b->max.x && a->max.y == b->max.y && a->max.z == b->max.z;
}

// Compares coordinates rather than addresses and ignores w, so a copy of the full-range box also
// matches.
int BoundingBox3D_isMax(const BoundingBox3D *box) { return BoundingBox3D_eq(box, &kMax); }

const BoundingBox3D *BoundingBox3D_getZero(void) { return &kZero; }
const BoundingBox3D *BoundingBox3D_getMax(void) { return &kMax; }

// Narrows the interval of ray parameters for which the ray is between both faces of every axis.
// Parameters and maxDistance are 16.16 multiples of the direction vector, so they are distances
// only when it has unit length.
int BoundingBox3D_rayIntersect(const Vector *origin, const Vector *direction, int32_t maxDistance,
                               const BoundingBox3D *box, int32_t *out) {
  int64_t tmin = Min32, tmax = Max32;
  const int32_t o[3] = {origin->x, origin->y, origin->z};
  const int32_t d[3] = {direction->x, direction->y, direction->z};
  const int32_t lo[3] = {box->min.x, box->min.y, box->min.z};
  const int32_t hi[3] = {box->max.x, box->max.y, box->max.z};
  for (int i = 0; i < 3; i++) {
    // A ray parallel to this pair of faces cannot be divided through; it misses unless its origin
    // lies between them, faces included.
    if (d[i] == 0) {
      if (o[i] < lo[i] || o[i] > hi[i]) return 0;
      continue;
    }
    int64_t t1 = (((int64_t)hi[i] - o[i]) * 65536) / d[i];
    int64_t t0 = (((int64_t)lo[i] - o[i]) * 65536) / d[i];
    // A negative direction component meets the max face first, so the two are ordered here. From 0
    // along 1.0, a box from 2.0 to 3.0 gives near 131072 and far 196608.
    int64_t near = t0 < t1 ? t0 : t1, far = t0 < t1 ? t1 : t0;
    if (near > tmin) tmin = near;
    if (far < tmax) tmax = far;
    // Misses when the axis intervals do not overlap, when the box is wholly behind the origin, or
    // when entry lies beyond maxDistance.
    if (tmax < tmin || tmax < 0 || maxDistance < tmin) return 0;
  }
  // The entry parameter is negative when the origin is already inside the box.
  if (out) *out = Pal_saturate32(tmin);
  return 1;
}
