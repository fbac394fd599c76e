#include "libraries/render/layout_objects.h"

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/transform.h"

namespace {

int drawNothing(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                const Wasp_Transform *, Renderer_Target *, Renderer_Options *, Renderer_Info *) {
  return 0;
}

int costNothing(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
                const Wasp_Transform *, Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  *cost = 0;
  return 0;
}

// The corners of b mapped through t (identity for null), as a box.
void mapCorners(BoundingBox b, const Wasp_Transform *t, BoundingBox *out) {
  Point p[4];
  BoundingBox_toPoints(&b, p);
  if (t != nullptr) Wasp_Transform_transformPoints(p, 4, p, t);
  BoundingBox_fromPoints(out, p, 4, 1);
}

int boxBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  const Layout_BoxPart *b = (const Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  auto w = [&](int i) { return b->sides[i].stroke == 0 ? 0 : b->sides[i].width; };
  BoundingBox r = o->box;
  r.x0 -= w(Layout_Side_Left);
  r.y1 += w(Layout_Side_Top);
  r.y0 -= w(Layout_Side_Bottom);
  r.x1 += w(Layout_Side_Right);
  mapCorners(r, o->transform, box);
  return 0;
}

int ownBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  *box = o->box;
  return 0;
}

int pathBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *o, BoundingBox *box) {
  const Layout_PathPart *p = (const Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  if (p->path == nullptr) {
    *box = BoundingBox{0, 0, 0, 0};
    return 0;
  }
  return Wasp_Path_getBoundingBox(ctx, p->path, o->transform, box);
}

int imageBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  int32_t w = 0, h = 0, res = 0;
  if (o->kind == LayoutObject_Image) {
    const Layout_ImagePart *p = (const Layout_ImagePart *)Edr_Layout_StaticObject_part(o);
    if (p->bitmap != nullptr) {
      w = p->bitmap->width;
      h = p->bitmap->height;
      res = p->resolution != 0 ? p->resolution : p->bitmap->resolution;
    }
  } else {
    const Layout_ImageUrlPart *p = (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
    w = p->width;
    h = p->height;
    res = p->resolution;
  }
  if (w > 0x8000) w = 0x8000;
  if (h > 0x8000) h = 0x8000;
  if (w < 0) w = 0;
  if (h < 0) h = 0;
  if (res <= 0) res = 96 << 16;
  // Pixels to inches: n / (res / 65536) inches, in 16.16.
  int32_t iw = (int32_t)(((int64_t)w << 32) / res);
  int32_t ih = (int32_t)(((int64_t)h << 32) / res);
  mapCorners(BoundingBox{0, 0, iw, ih}, o->transform, box);
  return 0;
}

const LayoutObject_Ops boxOps = {drawNothing, costNothing, boxBBox};
const LayoutObject_Ops textOps = {drawNothing, costNothing, ownBBox};
const LayoutObject_Ops pathOps = {drawNothing, costNothing, pathBBox};
const LayoutObject_Ops imageOps = {drawNothing, costNothing, imageBBox};
const LayoutObject_Ops imageUrlOps = {drawNothing, costNothing, imageBBox};
const LayoutObject_Ops compactTextOps = {drawNothing, costNothing, ownBBox};
const LayoutObject_Ops compactPathOps = {drawNothing, costNothing, ownBBox};

} // namespace

const LayoutObject_Ops *const LayoutObject_Box = &boxOps;
const LayoutObject_Ops *const LayoutObject_Text = &textOps;
const LayoutObject_Ops *const LayoutObject_Path = &pathOps;
const LayoutObject_Ops *const LayoutObject_Image = &imageOps;
const LayoutObject_Ops *const LayoutObject_ImageUrl = &imageUrlOps;
const LayoutObject_Ops *const LayoutObject_CompactText = &compactTextOps;
const LayoutObject_Ops *const LayoutObject_CompactPath = &compactPathOps;
