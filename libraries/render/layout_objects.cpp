/*
 * Ties each kind of drawable object to the functions that draw it, cost it and give its bounds.
 * The tables stay local to this file; other code reaches them through one constant pointer per
 * kind, as the renderer's loops do with o->kind->draw. All of it is constant data built from
 * addresses, so nothing here depends on the order in which the engine starts.
 */
#include "libraries/render/layout_objects.h"

#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/compact_path.h"
#include "libraries/render/compact_text.h"
#include "libraries/render/image_renderer.h"
#include "libraries/render/text_path_renderer.h"

namespace {

const LayoutObject_Ops boxOps = {
    .draw = Edr_Renderer_Box_draw,
    .cost = Edr_Renderer_Box_cost,
    .getBBox = Edr_Renderer_Box_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};
const LayoutObject_Ops textOps = {
    .draw = Edr_Renderer_Text_draw,
    .cost = Edr_Renderer_Text_cost,
    .getBBox = Edr_Renderer_Text_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};
const LayoutObject_Ops pathOps = {
    .draw = Edr_Renderer_Path_draw,
    .cost = Edr_Renderer_Path_cost,
    .getBBox = Edr_Renderer_Path_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};
const LayoutObject_Ops imageOps = {
    .draw = Edr_Renderer_Image_draw,
    .cost = Edr_Renderer_Image_cost,
    .getBBox = Edr_Renderer_Image_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};
// Shares drawing and bounds with imageOps and differs only in its cost function. The table must
// stay separate even so, because its address is what tells the two kinds apart.
const LayoutObject_Ops imageUrlOps = {
    .draw = Edr_Renderer_Image_draw,
    .cost = Edr_Renderer_ImageUrl_cost,
    .getBBox = Edr_Renderer_Image_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};
const LayoutObject_Ops compactTextOps = {
    .draw = CompactText_draw,
    .cost = CompactText_cost,
    .getBBox = CompactText_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};
const LayoutObject_Ops compactPathOps = {
    .draw = CompactPath_draw,
    .cost = CompactPath_cost,
    .getBBox = CompactPath_getBBox,
    .partSize = 0,
    .destroyPart = nullptr,
};

} // namespace

// A namespace-scope constant is local to its file by default; the extern declarations in
// layout_objects.h give these pointers external linkage, so that include has to stay.
const LayoutObject_Ops *const LayoutObject_Box = &boxOps;
const LayoutObject_Ops *const LayoutObject_Text = &textOps;
const LayoutObject_Ops *const LayoutObject_Path = &pathOps;
const LayoutObject_Ops *const LayoutObject_Image = &imageOps;
const LayoutObject_Ops *const LayoutObject_ImageUrl = &imageUrlOps;
const LayoutObject_Ops *const LayoutObject_CompactText = &compactTextOps;
const LayoutObject_Ops *const LayoutObject_CompactPath = &compactPathOps;
