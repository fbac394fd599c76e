// 3D boxes of points.
#include "libraries/gpu/gpu_camera.h"

void BoundingBox3D_fromPoints(BoundingBox3D *box, const Vector *points, int count, int reset) {
  if (box == nullptr || points == nullptr || count < 1) return;
  int first = 0;
  if (reset) {
    box->min = points[0];
    box->max = points[0];
    first = 1;
  }
  for (int i = first; i < count; i++) {
    const Vector &p = points[i];
    if (p.x < box->min.x) box->min.x = p.x;
    if (p.y < box->min.y) box->min.y = p.y;
    if (p.z < box->min.z) box->min.z = p.z;
    if (p.x > box->max.x) box->max.x = p.x;
    if (p.y > box->max.y) box->max.y = p.y;
    if (p.z > box->max.z) box->max.z = p.z;
  }
}
