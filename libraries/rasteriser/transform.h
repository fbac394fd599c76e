// Affine transforms in 16.16 fixed point, the placement of everything drawn.
//
// A point maps as x' = a*x + c*y + tx, y' = b*x + d*y + ty: a, b, c, d are
// 16.16, tx and ty integer units of the result. Each term is one rounding,
// round16(v) = (v + 0x8000) >> 16 (ties upwards), of the exact sum of
// products; results that leave 32 bits wrap. "p followed by q" applies p
// first. Transforms are plain values; the shared identity is read-only.
// Wasp_TransformBig holds 32.32 matrix terms for scales that need more
// fractional bits. Only Wasp_Transform_dup allocates.
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Wasp_Transform {
  int32_t a, b, c, d, tx, ty;
};

struct Wasp_TransformBig {
  int64_t a, b, c, d; // 32.32
  int32_t tx, ty;
};

int Wasp_Transform_setId(Wasp_Transform *t);
const Wasp_Transform *Wasp_Transform_getId(void);
int Wasp_Transform_isId(const Wasp_Transform *t);
// A heap copy (Pal_Mem_free it); 1 when out of memory, *copy then untouched.
int Wasp_Transform_dup(const Wasp_Transform *t, Wasp_Transform **copy);

void Wasp_Transform_translate(Wasp_Transform *t, int32_t dx, int32_t dy);
// All six fields, or a, c, tx (X) or b, d, ty (Y), times the 16.16 s.
void Wasp_Transform_scale(Wasp_Transform *t, int32_t s);
void Wasp_Transform_scaleX(Wasp_Transform *t, int32_t s);
void Wasp_Transform_scaleY(Wasp_Transform *t, int32_t s);
// p becomes p followed by q; p and q may be the same record.
void Wasp_Transform_update(Wasp_Transform *p, const Wasp_Transform *q);
// r becomes p followed by q; r may be p or q.
void Wasp_Transform_multiply(Wasp_Transform *r, const Wasp_Transform *p, const Wasp_Transform *q);
// r becomes the inverse of t (all zero when t is singular); r must not be t.
void Wasp_Transform_inverse(Wasp_Transform *r, const Wasp_Transform *t);
// a*d - b*c, 32.32.
int64_t Wasp_Transform_determinant(const Wasp_Transform *t);
// Append a rotation or skew by a 16.16 angle in degrees (rotateRadians: in
// radians); an angle of 0 leaves t untouched. Positive turns +x towards +y.
void Wasp_Transform_rotate(Wasp_Transform *t, int32_t angle);
void Wasp_Transform_rotateRadians(Wasp_Transform *t, int32_t angle);
void Wasp_Transform_skewX(Wasp_Transform *t, int32_t angle);
void Wasp_Transform_skewY(Wasp_Transform *t, int32_t angle);

Point *Wasp_Transform_transformPoint(Point *out, Point p, const Wasp_Transform *t);
// n points from src to dst; dst may be src.
void Wasp_Transform_transformPoints(const Point *src, int n, Point *dst, const Wasp_Transform *t);
// Solves t(out) = p; (0, 0) for a singular t.
Point *Wasp_Transform_transformPointInverse(Point *out, Point p, const Wasp_Transform *t);
Point *Wasp_Transform_transformPointBig(Point *out, Point p, const Wasp_TransformBig *big);
// big becomes big followed by q.
void Wasp_Transform_updateBigBig(Wasp_TransformBig *big, const Wasp_Transform *q);
