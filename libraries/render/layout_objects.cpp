#include "libraries/render/layout_objects.h"

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/text_path_renderer.h"

namespace {

// Pictures draw through the image renderer, which is not part of this
// library yet: until then they draw nothing and cost nothing, and their box
// comes from their pixel size.
int imageDraw(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
              const Wasp_Transform *, Renderer_Target *, Renderer_Options *, Renderer_Info *) {
  return 0;
}

int imageCost(Kelda_Context *, Edr_Layout_StaticObject *, const BoundingBox *,
              const Wasp_Transform *, Renderer_Target *, Renderer_Options *, uint32_t *cost) {
  *cost = 0;
  return 0;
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
  Point p[4];
  BoundingBox b = {0, 0, iw, ih};
  BoundingBox_toPoints(&b, p);
  if (o->transform != nullptr) Wasp_Transform_transformPoints(p, 4, p, o->transform);
  BoundingBox_fromPoints(box, p, 4, 1);
  return 0;
}

const LayoutObject_Ops boxOps = {
    .draw = Edr_Renderer_Box_draw,
    .cost = Edr_Renderer_Box_cost,
    .getBBox = Edr_Renderer_Box_getBBox,
};
const LayoutObject_Ops textOps = {
    .draw = Edr_Renderer_Text_draw,
    .cost = Edr_Renderer_Text_cost,
    .getBBox = Edr_Renderer_Text_getBBox,
};
const LayoutObject_Ops pathOps = {
    .draw = Edr_Renderer_Path_draw,
    .cost = Edr_Renderer_Path_cost,
    .getBBox = Edr_Renderer_Path_getBBox,
};
const LayoutObject_Ops imageOps = {
    .draw = imageDraw,
    .cost = imageCost,
    .getBBox = imageBBox,
};
const LayoutObject_Ops imageUrlOps = {
    .draw = imageDraw,
    .cost = imageCost,
    .getBBox = imageBBox,
};
const LayoutObject_Ops compactTextOps = {
    .draw = CompactText_draw,
    .cost = CompactText_cost,
    .getBBox = CompactText_getBBox,
};
const LayoutObject_Ops compactPathOps = {
    .draw = CompactPath_draw,
    .cost = CompactPath_cost,
    .getBBox = CompactPath_getBBox,
};

} // namespace

const LayoutObject_Ops *const LayoutObject_Box = &boxOps;
const LayoutObject_Ops *const LayoutObject_Text = &textOps;
const LayoutObject_Ops *const LayoutObject_Path = &pathOps;
const LayoutObject_Ops *const LayoutObject_Image = &imageOps;
const LayoutObject_Ops *const LayoutObject_ImageUrl = &imageUrlOps;
const LayoutObject_Ops *const LayoutObject_CompactText = &compactTextOps;
const LayoutObject_Ops *const LayoutObject_CompactPath = &compactPathOps;
