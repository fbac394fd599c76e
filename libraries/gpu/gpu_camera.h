// Cameras and 3D boxes as the FX core's 3D objects read them: the records
// and the box of a set of points. (The camera's own operations are not
// built yet.)
#pragma once

#include "libraries/gpu/gpu_maths.h"

// View, projection and viewport matrices first, then the eye in world space.
struct Camera {
  Matrix view;
  Matrix projection;
  Matrix viewport;
  Vector eye;
};

struct BoundingBox3D {
  Vector min, max;
};

// With reset set the box becomes the first point; min and max then grow
// over the remaining points (x, y, z). Nothing for a null box or points, or
// a count below 1.
void BoundingBox3D_fromPoints(BoundingBox3D *box, const Vector *points, int count, int reset);
