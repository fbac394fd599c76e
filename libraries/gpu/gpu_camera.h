// Cameras and axis-aligned 3D boxes, all in 16.16.
//
// A camera is three matrices used with row vectors: a look-at view (world
// to camera space, left-handed, looking along +z), a perspective
// projection (z = near to depth 0, z = far to depth 1, w = camera z) and a
// viewport from normalised coordinates to pixels (screen y grows down). It
// projects scene points to pixels and turns pixels back into scene points
// for hit tests.
//
// A box holds the points with min <= p < max on each axis. The zero and
// maximal boxes are shared constants that callers read only.
#pragma once

#include <stdint.h>

#include "libraries/gpu/gpu_maths.h"

struct Camera {
  Matrix view;
  Matrix projection;
  Matrix viewport;
  Vector eye;
  int32_t fieldOfView; // whole degrees
  int32_t aspect;      // height / width, 16.16
  int32_t nearZ, farZ; // 16.16
};

struct BoundingBox3D {
  Vector min, max;
};

/* ---- cameras ---------------------------------------------------------------------- */

// 0 with a camera looking from eye at the origin (y up, 45 degrees, near 1,
// far 100) over a width x height pixel viewport; 16 for a null out; 8 for a
// null eye or a zero size; 1 when memory runs out (*out null on failure).
int Camera_create(Camera **out, const Vector *eye, int32_t width, int32_t height);
void Camera_destroy(Camera *camera);
// Each setter leaves the camera as it was for null pointers or unusable
// values (a field of view of 180 or more, aspect 0, near equal to far, an
// empty viewport).
void Camera_setViewMatrix(Camera *camera, const Vector *eye, const Vector *target, const Vector *up);
void Camera_setProjectionMatrix(Camera *camera, int32_t fieldOfView, int32_t aspect, int32_t nearZ,
                                int32_t farZ);
void Camera_setViewportMatrix(Camera *camera, int32_t x, int32_t y, int32_t width, int32_t height);
// The whole pixel a point projects to, (0, 0) for a point not in front of
// the camera; either output may be null. Expects valid camera and point.
void Camera_project(const Camera *camera, const Vector *point, int32_t *outX, int32_t *outY);
// A scene point on the line of sight through pixel (sx, sy): the inverse
// of Camera_project, so the top edge of the viewport is normalised y +1.
// out is untouched when the projection cannot be inverted.
void Camera_deproject(const Camera *camera, int32_t sx, int32_t sy, Vector *out);
int Camera_isPointInFront(const Camera *camera, const Vector *point);

/* ---- boxes (valid pointers expected) ---------------------------------------------- */

// a becomes a ∩ b on all axes or on one; returns a.
BoundingBox3D *BoundingBox3D_intersect(BoundingBox3D *a, const BoundingBox3D *b);
BoundingBox3D *BoundingBox3D_intersectOnlyX(BoundingBox3D *a, const BoundingBox3D *b);
BoundingBox3D *BoundingBox3D_intersectOnlyY(BoundingBox3D *a, const BoundingBox3D *b);
BoundingBox3D *BoundingBox3D_intersectOnlyZ(BoundingBox3D *a, const BoundingBox3D *b);
// a becomes the smallest box holding a and b; returns a.
BoundingBox3D *BoundingBox3D_join(BoundingBox3D *a, const BoundingBox3D *b);
// Grows the box over the point; returns box.
BoundingBox3D *BoundingBox3D_update(BoundingBox3D *box, const Vector *point);
// With start set the box becomes the first point; min and max then grow
// over the points (x, y, z). Nothing for a null box or points, or a count
// below 1.
void BoundingBox3D_fromPoints(BoundingBox3D *box, const Vector *points, int count, int start);
// The eight corners: (x0,y0,z0) (x0,y1,z0) (x1,y1,z0) (x1,y0,z0), then the
// same at z1.
void BoundingBox3D_toPoints(Vector points[8], const BoundingBox3D *box);
// out = the box around box's corners mapped by matrix.
void BoundingBox3D_transform2(const BoundingBox3D *box, const Matrix *matrix, BoundingBox3D *out);
// Every coordinate times a positive 16.16 factor, min rounded down and max
// up, so the result encloses the exact box; returns box.
BoundingBox3D *BoundingBox3D_scale(BoundingBox3D *box, int32_t factor);
// Clamps x, y, z into [min, max - one unit].
void BoundingBox3D_clipPointToBox(const BoundingBox3D *box, Vector *point);
int BoundingBox3D_isPointInside(const BoundingBox3D *box, const Vector *point);
// 1 when the boxes do not overlap (touching counts as outside).
int BoundingBox3D_isOutside(const BoundingBox3D *a, const BoundingBox3D *b);
// 1 when the six coordinates are equal.
int BoundingBox3D_eq(const BoundingBox3D *a, const BoundingBox3D *b);
int BoundingBox3D_isMax(const BoundingBox3D *box);
const BoundingBox3D *BoundingBox3D_getZero(void);
const BoundingBox3D *BoundingBox3D_getMax(void);
// Slab test of the ray origin + t * direction (t a 16.16 parameter): 1 with
// the entry parameter in *out (negative when the origin is inside), or 0.
int BoundingBox3D_rayIntersect(const Vector *origin, const Vector *direction, int32_t maxDistance,
                               const BoundingBox3D *box, int32_t *out);
