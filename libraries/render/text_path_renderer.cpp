// Text and path kinds. See text_path_renderer.h for the contract.
#include "libraries/render/text_path_renderer.h"

#include "libraries/render/text_attrs.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/render/box_renderer.h"

namespace {

// Hit tests look at no more than this many pixels on each side.
constexpr int32_t MaxTolerance = 64;

// May return null, so callers test the result before reading the kind.
const Renderer_PathStyle *pathStyle(const Layout_PathPart *p) {
  return (const Renderer_PathStyle *)p->attrs;
}

// Loads figure with the path, level, transform and style; 4868 for a style
// kind other than fill or stroke.
int loadPathFigure(Wasp_Figure *figure, const Layout_PathPart *p, int32_t level,
                   const Wasp_Transform *t) {
  // The style is checked before figure is touched, so a failed call leaves the figure as it was
  // and the caller has nothing to clear.
  const Renderer_PathStyle *style = pathStyle(p);
  // A path with no style record at all gets the same error as one of an unknown kind.
  if (style == nullptr || (style->kind != Renderer_PathStyle_Fill &&
                           style->kind != Renderer_PathStyle_Stroke))
    return Error_Renderer_BadStyle;
  figure->shapeKind = Wasp_FigureShape_Path;
  // The figure may be a screen's scratch figure that is used again and again. Clearing the shape
  // first keeps the stroke or fill rule of the last path from showing through, since only one of
  // the two is set below.
  figure->shape.path = {};
  figure->shape.path.path = p->path;
  figure->shape.path.level = level;
  // Only the pointers to the path and the transform are stored. Both must outlive every use of the
  // figure, which is why callers that borrow a screen's figure null them when done.
  figure->shape.path.transform = t;
  figure->shape.path.stroked = style->kind == Renderer_PathStyle_Stroke;
  if (style->kind == Renderer_PathStyle_Stroke)
    figure->shape.path.stroke = style->stroke;
  else
    figure->shape.path.fillRule = style->fillRule;
  return 0;
}

} // namespace

// Builds the result in a copy, so the object's own transform is never changed.
void Renderer_objectTransform(const Edr_Layout_StaticObject *o, Wasp_Transform *out) {
  *out = o->transform != nullptr ? *o->transform : *Wasp_Transform_getId();
  // The position is added to the translation alone, so it is not scaled or rotated by the object's
  // transform: with tx = 100 and dx = 256 the result has tx = 356, whatever the scale.
  out->tx += o->dx;
  out->ty += o->dy;
}

// After this call params points at tt's own dc and paint, so tt must stay where it is: a copy
// would still refer to the first one's members. The view and effects are kept by pointer too and
// must outlive the draw.
void Renderer_TextTarget_init(Renderer_TextTarget *tt, const Renderer_Target *target,
                              Layout_Colour colour, const Wasp_Transform *view,
                              const Wasp_Effect *effects) {
  *tt = Renderer_TextTarget{};
  tt->dc.screen = target->screen;
  tt->dc.clip = target->clip;
  tt->dc.originX = target->originX;
  tt->dc.originY = target->originY;
  // Red goes in the lowest byte: r = 0x12, g = 0x34, b = 0x56 gives 0x563412. Opacity is passed
  // apart from the colour word.
  Renderer_setSolid(&tt->paint, (uint32_t)colour.r | (uint32_t)colour.g << 8 |
                                    (uint32_t)colour.b << 16,
                    colour.a);
  tt->params.target = &tt->dc;
  tt->params.paint = &tt->paint;
  tt->params.extraTransform = view;
  tt->params.fillEffects = effects;
}

/* ---- text ----------------------------------------------------------------------------------- */

int Edr_Renderer_Text_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o,
                           const BoundingBox *visible, const Wasp_Transform *view,
                           Renderer_Target *target, Renderer_Options *, Renderer_Info *) {
  const Layout_TextPart *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  const Layout_TextAttrs *a = t->attrs;
  if (a == nullptr || a->font == nullptr) return Error_BadArgument;
  Renderer_TextTarget tt;
  // The view travels to the font engine apart from the object's transform, in params, whereas the
  // path functions below merge the two into one.
  Renderer_TextTarget_init(&tt, target, t->colour, view,
                           Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask));
  Wasp_Transform ot;
  Renderer_objectTransform(o, &ot);
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  return Font_renderText(a->font, a->fontSize, a->decoration, &deco, t->text, t->length,
                         a->letterSpacing, a->wordSpacing, &ot, visible, &tt.params);
}

// Sets up the same target, transform and decoration as the draw, so that the estimate is made for
// the text that would be rendered. The cost is the highest value until the font engine succeeds,
// so a failed estimate never looks cheap.
int Edr_Renderer_Text_cost(Kelda_Context *, Edr_Layout_StaticObject *o, const BoundingBox *visible,
                           const Wasp_Transform *view, Renderer_Target *target,
                           Renderer_Options *options, uint32_t *cost) {
  *cost = 0xFFFFFFFFu;
  const Layout_TextPart *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  const Layout_TextAttrs *a = t->attrs;
  if (a == nullptr || a->font == nullptr) return Error_BadArgument;
  Renderer_TextTarget tt;
  // Fill effects are left out here, so their work is not part of the estimate.
  Renderer_TextTarget_init(&tt, target, t->colour, view, nullptr);
  Wasp_Transform ot;
  Renderer_objectTransform(o, &ot);
  const int32_t costs[2] = {(int32_t)options->costGlyph, (int32_t)options->costGlyphUncached};
  int32_t total = 0;
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  int err = Font_getRenderTextCost(a->font, a->fontSize, a->decoration, &deco, t->text,
                                   t->length, a->letterSpacing, a->wordSpacing, &ot, visible,
                                   &tt.params, costs, &total);
  // total is signed and may be half done after an error, so it is handed over only on success.
  if (err == 0) *cost = (uint32_t)total;
  return err;
}

int Edr_Renderer_Text_getBBox(Kelda_Context *, Edr_Layout_StaticObject *o, BoundingBox *box) {
  const Layout_TextPart *t = (const Layout_TextPart *)Edr_Layout_StaticObject_part(o);
  const Layout_TextAttrs *a = t->attrs;
  if (a == nullptr || a->font == nullptr) {
    *box = {0, 0, 0, 0};
    return Error_BadArgument;
  }
  Font_Decoration deco;
  Layout_TextAttrs_decoration(a, &deco);
  // The object's transform is passed as it stands, without dx and dy. The box is therefore
  // relative to the object's position, unlike the drawing, which adds it.
  return Font_getBoundingBox(a->font, a->fontSize, a->decoration, &deco, t->text, t->length,
                             a->letterSpacing, a->wordSpacing, o->transform, box);
}

/* ---- paths ---------------------------------------------------------------------------------- */

int Edr_Renderer_Path_draw(Kelda_Context *ctx, Edr_Layout_StaticObject *o,
                           const BoundingBox *visible, const Wasp_Transform *view,
                           Renderer_Target *target, Renderer_Options *options, Renderer_Info *) {
  const Layout_PathPart *p = (const Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  Wasp_Figure *figure = target->screen->figure;
  // The figure is borrowed from the screen, so drawing a path overwrites whatever shape it held
  // before.
  if (figure == nullptr || p->path == nullptr) return Error_BadArgument;
  Wasp_Transform t;
  Renderer_objectTransform(o, &t);
  // The object's transform and position are merged with the view first, because the figure holds
  // just one transform.
  if (view != nullptr) Wasp_Transform_update(&t, view);
  // The curve level follows the path quality option here; the box and the hit test pass 0 instead.
  int err = loadPathFigure(figure, p, Renderer_flatness(options, options->pathQuality), &t);
  if (err != 0) return err;
  Renderer_FillDesc fill = {p->fillKind, Renderer_colourWord(p->fill.colour), p->fill.gradient, nullptr};
  err = Edr_Renderer_drawFill(ctx, o, &fill, figure, visible, &t,
                              Renderer_getFillEffects(ctx, o->flags2 & Layout_Flag2_EffectMask),
                              target, options);
  // t is a local of this call and the figure outlives it, so the pointers are dropped whether or
  // not the fill succeeded. Otherwise the screen's figure would keep the address of a dead
  // variable.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return err;
}

int Edr_Renderer_Path_cost(Kelda_Context *, Edr_Layout_StaticObject *o, const BoundingBox *,
                           const Wasp_Transform *, Renderer_Target *, Renderer_Options *options,
                           uint32_t *cost) {
  // The cost is one of two flat rates, whatever the path's size or the visible area. A missing or
  // unknown style is charged as a fill and is no error here; the draw reports it.
  const Layout_PathPart *p = (const Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  const Renderer_PathStyle *style = pathStyle(p);
  *cost = style != nullptr && style->kind == Renderer_PathStyle_Stroke ? options->costPathStroked
                                                                       : options->costPath;
  return 0;
}

int Edr_Renderer_Path_getBBox(Kelda_Context *ctx, Edr_Layout_StaticObject *o, BoundingBox *box) {
  const Layout_PathPart *p = (const Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  *box = {0, 0, 0, 0};
  // A path object without a path measures as an empty box and succeeds, though drawing or hit
  // testing it is an error.
  if (p->path == nullptr) return 0;
  // There is no screen to borrow a figure from here, so a local one is used and needs no clearing
  // afterwards.
  Wasp_Figure figure = {};
  // As for text, the position is left out of the box.
  const Wasp_Transform *t = o->transform != nullptr ? o->transform : Wasp_Transform_getId();
  int err = loadPathFigure(&figure, p, 0, t);
  if (err != 0) return err;
  err = Wasp_Path_getRenderBox(ctx, &figure, 256, box);
  // A box whose edges are crossed holds nothing; it is turned into the zero box so that callers
  // never see a negative width or height.
  if (err == 0 && (box->x0 > box->x1 || box->y0 > box->y1)) *box = {0, 0, 0, 0};
  return err;
}

int Edr_Renderer_Path_checkPoint(Edr_Layout_StaticObject *o, const Wasp_Transform *view,
                                 Wasp_Screen *screen, int32_t x, int32_t y, int32_t tolX,
                                 int32_t tolY, int *hit) {
  *hit = 0;
  const Layout_PathPart *p = (const Layout_PathPart *)Edr_Layout_StaticObject_part(o);
  if (screen == nullptr || screen->figure == nullptr || p->path == nullptr)
    return Error_BadArgument;
  Wasp_Figure *figure = screen->figure;
  Wasp_Transform t;
  Renderer_objectTransform(o, &t);
  // The same transform as in the draw, so the test meets the path where it was painted.
  if (view != nullptr) Wasp_Transform_update(&t, view);
  int err = loadPathFigure(figure, p, 0, &t);
  if (err != 0) return err;
  // The clamp bounds the work: at 64 on both sides a miss costs 129 × 129 = 16641 tests. A
  // negative tolerance counts as 0, which tests the point's own pixel alone.
  tolX = tolX < 0 ? 0 : tolX > MaxTolerance ? MaxTolerance : tolX;
  tolY = tolY < 0 ? 0 : tolY > MaxTolerance ? MaxTolerance : tolY;
  // The point's pixel box grown by the tolerances: centre first.
  for (int32_t r = 0; r <= (tolX > tolY ? tolX : tolY) && err == 0 && !*hit; r++)
    for (int32_t dy = -r; dy <= r && err == 0 && !*hit; dy++)
      for (int32_t dx = -r; dx <= r && err == 0 && !*hit; dx++) {
        // The rings are square and as large as the greater tolerance, so pixels beyond the smaller
        // one are skipped. With tolX = 2 and tolY = 0, ring 2 tests just (-2, 0) and (2, 0).
        if (dx > tolX || dx < -tolX || dy > tolY || dy < -tolY) continue;
        // Going on with only the rim of each ring means no pixel is tested twice.
        if (dx != -r && dx != r && dy != -r && dy != r) continue; // inner rings done
        // A hit or an error ends all three loops, as each of them checks both; the nearest ring
        // with a hit therefore decides.
        err = Wasp_Figure_checkPoint(figure, 0, 0, screen, x + dx, y + dy, hit);
      }
  // Reached after a hit, a miss or an error alike, so the screen's figure never keeps the address
  // of the local t.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return err;
}
