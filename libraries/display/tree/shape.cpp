// Shape nodes: a path with a background colour, a fill and an outline,
// drawn through the screen's figure.
#include "libraries/display/tree/disptree_internal.h"

#include "libraries/images/complex_fill.h"
#include "libraries/pixelcores/gradient.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/scanconv.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp.h"

namespace {

// Besides giving the size of the node's data, the address of this function marks a node as a
// shape: shapeOf compares the ops table against it.
size_t shapeSize(DispTree *, const DispTree_NodeOps *) { return sizeof(DispTree_ShapeData); }

// The style packs the line join in bits 1 and 2, the start cap in bits 3 and 4 and the end cap in
// bits 5 and 6. The outline colour starts as opaque black in 0xRRGGBBAA form.
int shapeInit(DispTree *tree, DispTree_Object *node) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  int err = Wasp_Path_create(&s->path, tree->treeResolution);
  if (err)
    return err;
  s->style = (uint8_t)WASP_STROKE_FLAGS(Wasp_Stroke_Join_Mitre, Wasp_Stroke_Cap_Square, Wasp_Stroke_Cap_Square);
  s->lineColour = 0x000000FF;
  s->fillRule = 1;
  return 0;
}

// Releases what the current fill owns and leaves the type at none, so a second call does nothing.
// The GPU fill model is not touched here; the setters ask for that through bit 4 of gpuRebuild.
void removeFill(DispTree *tree, DispTree_ShapeData *s) {
  // Solid fills own nothing.
  if (s->fillType == DispTree_Fill_Image)
    DispTree_ImageFill_destroy(tree, s);
  if (s->fillType == DispTree_Fill_Vector)
    DispTree_destroyVectorGraphic(&s->vectorFill);
  if (s->fillType == DispTree_Fill_Gradient) {
    Gradient_Fill_destroy(s->gradient);
    s->gradient = nullptr;
    if (s->gradientCache) {
      // The cached handles must be invalidated while the struct that holds them still exists.
      ComplexFill_CacheHandle_invalidate(s->gradientCache->colour);
      ComplexFill_CacheHandle_invalidate(s->gradientCache->alpha);
      Pal_Mem_free(s->gradientCache);
      s->gradientCache = nullptr;
    }
  }
  s->fillType = DispTree_Fill_None;
}

// Drops the fill model's geometry (unless it is the box quad) and texture.
void dropFillModel(DispTree_ShapeData *s) {
  // The fill model may borrow the box quad, which s->quad owns. Freeing it here as well would
  // release the same buffer twice.
  if (s->fillModel.vertexBuffer != s->quad)
    Gpu_destroyVertexBuffer(s->fillModel.vertexBuffer);
  s->fillModel.vertexBuffer = nullptr;
  Gpu_destroyTexture(s->fillModel.texture);
  s->fillModel.texture = nullptr;
}

// The fill model goes before the quad, because dropFillModel compares its buffer with s->quad to
// tell a borrowed one from its own.
void shapeFinal(DispTree *tree, DispTree_Object *node) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  Wasp_Path_destroy(s->path);
  removeFill(tree, s);
  dropFillModel(s);
  Gpu_destroyVertexBuffer(s->quad);
  Gpu_destroyVertexBuffer(s->band);
  s->quad = s->band = nullptr;
}

void strokeOf(const DispTree_ShapeData *s, Wasp_Stroke *stroke) {
  *stroke = Wasp_Stroke{};
  // The mask keeps bits 1 to 6, which hold the join and the two caps, and drops bits 0 and 7.
  stroke->flags = s->style & 0x7E;
  stroke->width = s->thickness;
  stroke->mitreLimit = s->strokeWords[0];
  stroke->triangleHalfBase = s->strokeWords[1];
  stroke->triangleLength = s->strokeWords[2];
}

// Measures the shape in its own space: a fixed transform is used instead of the node's world, so
// moving the node does not alter this box. The figure is a local one, so no screen is needed.
int shapeGetBox(DispTree *tree, DispTree_Object *node, BoundingBox *box) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  if (Wasp_Path_isEmpty(s->path)) {
    *box = DispTree_emptyBox;
    return 0;
  }
  static const Wasp_Transform down = {256, 0, 0, 256, 0, 0};
  Wasp_Figure f = {};
  f.shapeKind = Wasp_FigureShape_Path;
  f.shape.path.path = s->path;
  f.shape.path.transform = &down;
  // A shape with an outline is measured by its stroke, which reaches beyond the path on the outer
  // side. Join, caps and thickness therefore affect the box.
  if (s->thickness > 0) {
    f.shape.path.stroked = 1;
    strokeOf(s, &f.shape.path.stroke);
  } else {
    f.shape.path.fillRule = s->fillRule;
  }
  return Wasp_Path_getRenderBox(nullptr, &f, tree->treeResolution, box);
}

// Tells the group opacity code how many layers the shape may draw. The fill counts as one even
// when there is none, so the result runs from 1 to 3. At 1 a group's opacity can be folded
// straight into the node; with more, the layers could overlap and show through each other.
int shapeComponents(DispTree_Object *node) {
  const DispTree_ShapeData *s = DispTree_shapeData(node);
  return (s->bgColour != 0) + 1 + (s->thickness > 0 && s->lineColour != 0);
}

// Whether the rectangle, through its world transform, covers exactly the
// target's clip (whole pixels only).
bool coversClip(DispTree *tree, DispTree_Object *node, DispTree_ShapeData *s, DispTree_Target *target) {
  // A world with b or c set turns or slants the rectangle, so it cannot equal an upright clip box.
  if (!(s->shapeFlags & DispTree_ShapeFlag_Rectangle) || !target->clip || node->world.b || node->world.c)
    return false;
  BoundingBox b;
  if (Wasp_Path_getBoundingBox(nullptr, s->path, &node->world, &b) != 0)
    return false;
  int64_t S = target->screen->colour.resolution, R = tree->treeResolution;
  // Edges, origins and clip are listed in the same order, x0, y0, x1, y1, so that one loop can
  // compare them.
  const int32_t edges[4] = {b.x0, b.y0, b.x1, b.y1};
  const int32_t origins[4] = {target->originX, target->originY, target->originX, target->originY};
  const int32_t clip[4] = {target->clip->x0, target->clip->y0, target->clip->x1, target->clip->y1};
  for (int i = 0; i < 4; i++) {
    int64_t v = (int64_t)edges[i] * S;
    // An edge must fall on a whole pixel. With S = 96 and R = 72000, edge 1500 gives 144000 /
    // 72000 = 2, which with an origin of 10 must meet clip edge 12; edge 1501 leaves a remainder
    // and is refused. R is tested first, so the remainder never divides by zero.
    if (R <= 0 || v % R != 0 || origins[i] + v / R != clip[i])
      return false;
  }
  return true;
}

// Takes three floats for each vertex, so a box of 4 vertices is 48 bytes.
Gpu_VertexBuffer *plainBuffer(const float *xyz, int count) {
  return Gpu_createVertexBuffer(AlienVertexFormat_XYZ, count, count * 3 * (int)sizeof(float), xyz, nullptr);
}

// Draws one plain-coloured model of the shape when its alpha, scaled by the
// solo opacity, is not 0.
void drawPlain(DispTree *tree, DispTree_Object *node, Gpu_Model *model, Gpu_VertexBuffer *buffer, uint32_t colour,
               DispTree_Target *target) {
  if (!buffer)
    return;
  // The product is rounded down. Solo 128 with colour alpha 128 gives 64, while 10 with 10 gives 0
  // and draws nothing.
  int alpha = node->soloOpacity * (int)(colour & 0xFF) / 255;
  if (alpha <= 0)
    return;
  model->vertexBuffer = buffer;
  model->texture = nullptr;
  // The scaled alpha replaces the colour's low byte before premultiplying, so the colour channels
  // follow the solo opacity as well.
  model->colour = Gpu_preMultiplyRGBA((colour & 0xFFFFFF00u) | (uint32_t)alpha);
  model->primitiveType = AlienPrimitiveType_TriangleStrip;
  DispTree_gpuDrawModel(tree, model, target);
}

// The shape on a GPU screen: background and solid fill as its box, the
// outline as a band round the box, image fills as textured geometry.
int renderGpu(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  DispTree_ShapeData *s = DispTree_shapeData(node);
  // Bit 1 of gpuRebuild stands for the box quad, bit 2 for the outline band and bit 4 for the fill
  // model. The setters only set bits; the buffers are released here, at the next GPU render.
  if (s->gpuRebuild & 1) {
    // The borrowed pointer is cleared first. Otherwise it would outlive the quad, and
    // dropFillModel would no longer recognise it as borrowed and would free it again.
    if (s->fillModel.vertexBuffer == s->quad)
      s->fillModel.vertexBuffer = nullptr;
    Gpu_destroyVertexBuffer(s->quad);
    s->quad = nullptr;
  }
  if (s->gpuRebuild & 2) {
    Gpu_destroyVertexBuffer(s->band);
    s->band = nullptr;
  }
  if (s->gpuRebuild & 4)
    dropFillModel(s);
  s->gpuRebuild = 0;
  float t = DispTree_gpuScale(tree, target->screen);
  BoundingBox b;
  Wasp_Path_getRawBoundingBox(nullptr, s->path, &b);
  // An inverted box means that the path has no extent to draw. The screen's figure has not been
  // set up yet, so there is nothing to clear.
  if (b.x0 > b.x1 || b.y0 > b.y1 || t <= 0)
    return 0;
  float X0 = b.x0 * t, Y0 = b.y0 * t, X1 = b.x1 * t, Y1 = b.y1 * t;
  // The quad is rebuilt when it is not a cached buffer, which covers the first render and the one
  // after a rebuild request.
  if (!Gpu_isCachedVertexBuffer(s->quad)) {
    if (s->fillModel.vertexBuffer == s->quad)
      s->fillModel.vertexBuffer = nullptr;
    Gpu_destroyVertexBuffer(s->quad);
    // Corners run top left, top right, bottom left, bottom right, the order in which a triangle
    // strip makes a full box from two triangles.
    const float q[12] = {X0, Y0, 0, X1, Y0, 0, X0, Y1, 0, X1, Y1, 0};
    s->quad = plainBuffer(q, 4);
    if (!s->quad)
      return Error_OutOfMemory;
  }
  Gpu_Model *models[3] = {&s->bgModel, &s->lineModel, &s->fillModel};
  // The models are set up at every render because the world transform and the target can differ
  // from the last one.
  for (Gpu_Model *m : models)
    DispTree_gpuSetupModel(m, &node->world, t, target, 0, 0);
  drawPlain(tree, node, &s->bgModel, s->quad, s->bgColour, target);
  int err = 0;
  Wasp_Figure *figure = target->screen->figure;
  switch (s->fillType) {
  case DispTree_Fill_Solid:
    // A texture here is left from an image fill and goes together with its geometry before the
    // model is used for a plain box.
    if (s->fillModel.texture)
      dropFillModel(s);
    drawPlain(tree, node, &s->fillModel, s->quad, s->solidColour, target);
    break;
  case DispTree_Fill_Gradient:
    // A gradient is drawn through the screen's figure, as on a screen without GPU, and not through
    // the fill model.
    DispTree_Shape_setupFigure(s, figure, &node->world, 0);
    err = DispTree_Fill_renderGradient(tree->context->engine, figure, &node->world, node->soloOpacity, s->gradient,
                                       target, tree->treeResolution, &s->gradientCache);
    break;
  case DispTree_Fill_Image:
    // An image fill brings geometry of its own, so a quad borrowed by an earlier solid fill is let
    // go without being freed.
    if (s->fillModel.vertexBuffer == s->quad)
      s->fillModel.vertexBuffer = nullptr;
    err = DispTree_ImageFill_render(tree, node, target);
    break;
  default:
    break;
  }
  // A failed fill does not end the render: running out of memory is reported and the outline is
  // still drawn.
  Error_signalOomIfOom(err);
  if (s->thickness >= 1) {
    if (!Gpu_isCachedVertexBuffer(s->band)) {
      Gpu_destroyVertexBuffer(s->band);
      // Half the band's width, in the same scaled units as the corners: half the line thickness
      // plus 0.6. A scaled thickness of 2 gives 1.6 on either side of the edge, so even a very
      // thin line keeps some width.
      float o = 0.6f + (float)s->thickness * t * 0.5f;
      // Vertices alternate between the outer and inner corner while going round the box, and the
      // first pair is repeated at the end to close the ring. The 10 vertices make 8 triangles, two
      // for each side.
      const float v[30] = {X0 - o, Y0 - o, 0, X0 + o, Y0 + o, 0, X1 + o, Y0 - o, 0, X1 - o, Y0 + o, 0,
                           X1 + o, Y1 + o, 0, X1 - o, Y1 - o, 0, X0 - o, Y1 + o, 0, X0 + o, Y1 - o, 0,
                           X0 - o, Y0 - o, 0, X0 + o, Y0 + o, 0};
      s->band = plainBuffer(v, 10);
    }
    if (!s->band)
      Error_signalOomIfOom(Error_OutOfMemory);
    drawPlain(tree, node, &s->lineModel, s->band, s->lineColour, target);
  }
  // The figure belongs to the screen and must not keep the node's path and transform after the
  // render.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return 0;
}

// Fills the shape's path (set up on figure) with colour. A rectangle that
// keeps the axes is filled as a box, which covers each pixel as its path
// would, without scan-converting the path.
int fillPlain(Kelda_Context *engine, DispTree_Object *node, DispTree_ShapeData *s, Wasp_Figure *figure,
              uint32_t colour, DispTree_Target *target) {
  BoundingBox corners;
  // The figure must still be a path: when shapeRender has switched it to the whole screen for a
  // background, it is passed on as it is. The path is tested too, since the flag alone does not
  // prove that it is a rectangle.
  if (figure->shapeKind == Wasp_FigureShape_Path && (s->shapeFlags & DispTree_ShapeFlag_Rectangle) &&
      !node->world.b && !node->world.c && s->path->resolution > 0 &&
      Wasp_Path_testRect(nullptr, s->path, &corners)) {
    // Works on a copy, so the screen's figure keeps its path for the fill or outline that follows.
    Wasp_Figure box = *figure;
    box.shapeKind = Wasp_FigureShape_Box;
    box.shape.box = {corners.x0, corners.y0, corners.x1, corners.y1, s->path->resolution, 3, &node->world};
    return DispTree_Fill_renderSolid(engine, &box, colour, node->soloOpacity, target);
  }
  return DispTree_Fill_renderSolid(engine, figure, colour, node->soloOpacity, target);
}

// Paints the background, then the fill, then the outline, each over the one before. A layer that
// runs out of memory is reported and the next is still tried, and the result is 0.
int shapeRender(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  if (Wasp_Screen_getUsingGpu(target->screen))
    return renderGpu(tree, node, target);
  DispTree_ShapeData *s = DispTree_shapeData(node);
  Wasp_Screen *screen = target->screen;
  Wasp_Figure *figure = screen->figure;
  Kelda_Context *engine = tree->context->engine;
  DispTree_Shape_setupFigure(s, figure, &node->world, 0);
  if (s->bgColour != 0) {
    // A rectangle that is exactly the clip fills the clip without
    // rasterising its path.
    if (coversClip(tree, node, s, target))
      figure->shapeKind = Wasp_FigureShape_Screen;
    Error_signalOomIfOom(fillPlain(engine, node, s, figure, s->bgColour, target));
    // The fill that follows uses the same figure, so it has to describe the path again.
    figure->shapeKind = Wasp_FigureShape_Path;
  }
  if (s->fillType == DispTree_Fill_Solid)
    Error_signalOomIfOom(fillPlain(engine, node, s, figure, s->solidColour, target));
  else if (s->fillType == DispTree_Fill_Gradient)
    Error_signalOomIfOom(DispTree_Fill_renderGradient(engine, figure, &node->world, node->soloOpacity, s->gradient,
                                                      target, tree->treeResolution, &s->gradientCache));
  else if (s->fillType == DispTree_Fill_Image)
    Error_signalOomIfOom(DispTree_ImageFill_render(tree, node, target));
  if (s->thickness >= 1) {
    // The figure is set up anew with stroking on; fill and outline share the path but not this
    // setting.
    DispTree_Shape_setupFigure(s, figure, &node->world, 1);
    Error_signalOomIfOom(DispTree_Fill_renderSolid(engine, figure, s->lineColour, node->soloOpacity, target));
  }
  // The screen's figure must not keep pointers into this node.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  return 0;
}

// The node is made from the shape entry of the context's ops table. The constructors below pass a
// local pointer, so a half-built shape does not reach their callers.
int createShape(DispTree *tree, DispTree_Object **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!tree)
    return Error_MissingArgument;
  return DispTree_Object_createInternal(tree, &tree->context->ops[DispTree_Kind_Shape], out);
}

// Ends a constructor: hands the node out or releases it on a path error.
int finish(DispTree *tree, DispTree_Object *node, int err, DispTree_Object **out) {
  if (err) {
    // Destroying the node also releases its path, and the constructor's *out is left unwritten.
    DispTree_Object_destroy(tree, node);
    return err;
  }
  *out = node;
  return 0;
}

// Returns null for a null node and for nodes of other kinds. The setters and getters rely on this
// to ignore such nodes or answer with a default, instead of reading another kind's data as a
// shape.
DispTree_ShapeData *shapeOf(DispTree_Object *node) {
  if (!node || !node->ops || node->ops->dataSize != shapeSize)
    return nullptr;
  return DispTree_shapeData(node);
}

} // namespace

DispTree_ShapeData *DispTree_Shape_dataOf(DispTree_Object *node) { return shapeOf(node); }

// The figure borrows the path and the world transform, so a caller must clear both pointers once
// it has drawn. The stroke is filled in even when stroked is 0.
void DispTree_Shape_setupFigure(DispTree_ShapeData *s, Wasp_Figure *figure, const Wasp_Transform *world, int stroked) {
  figure->shapeKind = Wasp_FigureShape_Path;
  figure->shape.path.path = s->path;
  figure->shape.path.level = 3;
  figure->shape.path.transform = world;
  figure->shape.path.stroked = stroked;
  figure->shape.path.fillRule = s->fillRule;
  strokeOf(s, &figure->shape.path.stroke);
}

// Resets the whole table and leaves hitTest null, so hit testing passes over shapes until the
// extra ops are added. The extra call has to come after this one, or its entry would be wiped.
void DispTree_Shape_initialiseOpsLite(DispTree_NodeOps *ops) {
  *ops = DispTree_NodeOps{};
  ops->dataSize = shapeSize;
  ops->initialise = shapeInit;
  ops->finalise = shapeFinal;
  ops->getBox = shapeGetBox;
  ops->render = shapeRender;
  ops->numComponents = shapeComponents;
}

void DispTree_Shape_initialiseOpsExtra(DispTree_NodeOps *ops) { ops->hitTest = DispTree_shapeHitTest; }

// The rectangle flag is what later admits the node to setRectangle and to the quicker box and clip
// fills.
int DispTree_Shape_createRectangle(DispTree *tree, const BoundingBox *box, DispTree_Object **out) {
  DispTree_Object *n = nullptr;
  int err = createShape(tree, &n);
  if (err)
    return err;
  if (!box)
    return finish(tree, n, Error_MissingArgument, out);
  DispTree_shapeData(n)->shapeFlags |= DispTree_ShapeFlag_Rectangle;
  return finish(tree, n, Wasp_Path_box(DispTree_shapeData(n)->path, box), out);
}

// The path is copied into the node's own, so the caller keeps the one passed in.
int DispTree_Shape_createPathFromWasp(DispTree *tree, const Wasp_Path *path, DispTree_Object **out) {
  DispTree_Object *n = nullptr;
  int err = createShape(tree, &n);
  if (err)
    return err;
  return finish(tree, n, path ? Wasp_Path_copyInto(path, DispTree_shapeData(n)->path) : Error_MissingArgument, out);
}

// Builds a path from a start point and a list of segments whose words are read according to their
// kind. It is left open, unlike a polygon's. The first error ends the loop and releases the node,
// and a segment of unknown kind is passed over.
int DispTree_Shape_createPath(DispTree *tree, const Point *start, int count, const DispTree_PathSegment *segments,
                              DispTree_Object **out) {
  DispTree_Object *n = nullptr;
  int err = createShape(tree, &n);
  if (err)
    return err;
  if (!start || (count > 0 && !segments))
    return finish(tree, n, Error_MissingArgument, out);
  Wasp_Path *p = DispTree_shapeData(n)->path;
  err = Wasp_Path_moveTo(p, start->x, start->y);
  for (int i = 0; !err && i < count; i++) {
    const intptr_t *w = segments[i].words;
    switch (segments[i].kind) {
    case 0:
      // The first word of an arc is a pointer to its bounding box, which must be valid during this
      // call; the other four are the start and end points.
      err = w[0] ? Wasp_Path_arcTo(p, (const BoundingBox *)w[0], (int32_t)w[1], (int32_t)w[2], (int32_t)w[3],
                                   (int32_t)w[4])
                 : Error_MissingArgument;
      break;
    case 1:
      err = Wasp_Path_quadraticTo(p, (int32_t)w[0], (int32_t)w[1], (int32_t)w[2], (int32_t)w[3]);
      break;
    case 2:
      err = Wasp_Path_bezierTo(p, (int32_t)w[0], (int32_t)w[1], (int32_t)w[2], (int32_t)w[3], (int32_t)w[4],
                               (int32_t)w[5]);
      break;
    case 3:
      err = Wasp_Path_lineTo(p, (int32_t)w[0], (int32_t)w[1]);
      break;
    default:
      break;
    }
  }
  return finish(tree, n, err, out);
}

// Moves to the first point, draws a line to each of the others and closes the path, so the caller
// need not repeat the first point at the end.
int DispTree_Shape_createPolygon(DispTree *tree, int count, const Point *points, DispTree_Object **out) {
  DispTree_Object *n = nullptr;
  int err = createShape(tree, &n);
  if (err)
    return err;
  if (count < 1 || !points)
    return finish(tree, n, Error_MissingArgument, out);
  Wasp_Path *p = DispTree_shapeData(n)->path;
  err = Wasp_Path_moveTo(p, points[0].x, points[0].y);
  for (int i = 1; !err && i < count; i++)
    err = Wasp_Path_lineTo(p, points[i].x, points[i].y);
  if (!err)
    err = Wasp_Path_close(p);
  return finish(tree, n, err, out);
}

int DispTree_Shape_createEllipse(DispTree *tree, const BoundingBox *box, DispTree_Object **out) {
  DispTree_Object *n = nullptr;
  int err = createShape(tree, &n);
  if (err)
    return err;
  if (!box)
    return finish(tree, n, Error_MissingArgument, out);
  Wasp_Path *p = DispTree_shapeData(n)->path;
  // The sum is made in 64 bits so that large coordinates do not overflow. Edges 100 and 301 give
  // 200.
  int32_t cx = (int32_t)(((int64_t)box->x0 + box->x1) / 2);
  err = Wasp_Path_moveTo(p, cx, box->y0);
  // The arc starts and ends at the top middle of the box; equal points stand for a full turn.
  if (!err)
    err = Wasp_Path_arcTo(p, box, cx, box->y0, cx, box->y0);
  if (!err)
    err = Wasp_Path_close(p);
  return finish(tree, n, err, out);
}

// The path goes to the second point and is closed back to the first. It encloses no area, so the
// line shows through its outline, not through a fill.
int DispTree_Shape_createLine(DispTree *tree, int32_t x0, int32_t y0, int32_t x1, int32_t y1, DispTree_Object **out) {
  DispTree_Object *n = nullptr;
  int err = createShape(tree, &n);
  if (err)
    return err;
  Wasp_Path *p = DispTree_shapeData(n)->path;
  err = Wasp_Path_moveTo(p, x0, y0);
  if (!err)
    err = Wasp_Path_lineTo(p, x1, y1);
  if (!err)
    err = Wasp_Path_close(p);
  return finish(tree, n, err, out);
}

// Replaces the geometry of a node made as a rectangle. Other nodes are left alone and the result
// is 0, so success does not prove that something changed.
int DispTree_Shape_setRectangle(DispTree *tree, DispTree_Object *node, const BoundingBox *box) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s || !(s->shapeFlags & DispTree_ShapeFlag_Rectangle))
    return 0;
  if (!box)
    return Error_MissingArgument;
  node->flags = 0x1F;
  // The boxes derived from the old geometry are emptied. The node's clip goes with them, and
  // drawDirect takes an empty clip as none, so a clip has to be set again after this call.
  node->bounds = node->renderBox = node->clip = DispTree_emptyBox;
  Wasp_Path_clear(s->path);
  int err = Wasp_Path_box(s->path, box);
  // Quad, band and fill model all depend on the rectangle, hence 1 + 2 + 4.
  s->gpuRebuild |= 7;
  DispTree_Object_changed(tree, node, 6);
  return err;
}

// A colour of 0 means no background, and shapeRender then skips that layer. No GPU rebuild is
// needed, since the colour is put into the model at each draw.
void DispTree_Shape_setBgColour(DispTree *tree, DispTree_Object *node, uint32_t colour) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s || s->bgColour == colour)
    return;
  s->bgColour = colour;
  DispTree_Object_changed(tree, node, 0);
}

void DispTree_Shape_setLineColour(DispTree *tree, DispTree_Object *node, uint32_t colour) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s || s->lineColour == colour)
    return;
  s->lineColour = colour;
  DispTree_Object_changed(tree, node, 0);
}

void DispTree_Shape_setLineThickness(DispTree *tree, DispTree_Object *node, int32_t t) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s || s->thickness == t)
    return;
  s->thickness = t;
  // The band's width is built into its vertices, so it has to be made again; the quad and the fill
  // do not depend on the thickness. The node's box does, through shapeGetBox.
  s->gpuRebuild |= 2;
  DispTree_Object_changed(tree, node, 1);
}

// Replaces one two-bit field of the style; shift is 1 for the join, 3 for the start cap and 5 for
// the end cap. With shift 3 and value 2, bits 0x18 are cleared and 0x10 is set. Values above 3
// lose their higher bits. The GPU band does not use the style and is kept.
static void setStyleBits(DispTree *tree, DispTree_Object *node, int shift, int value) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s)
    return;
  uint8_t v = (uint8_t)((s->style & ~(3 << shift)) | ((value & 3) << shift));
  if (v == s->style)
    return;
  s->style = v;
  DispTree_Object_changed(tree, node, 1);
}
void DispTree_Shape_setLineJoinStyle(DispTree *tree, DispTree_Object *node, int v) { setStyleBits(tree, node, 1, v); }
void DispTree_Shape_setStartCapStyle(DispTree *tree, DispTree_Object *node, int v) { setStyleBits(tree, node, 3, v); }
void DispTree_Shape_setEndCapStyle(DispTree *tree, DispTree_Object *node, int v) { setStyleBits(tree, node, 5, v); }

void DispTree_Shape_setNoFill(DispTree *tree, DispTree_Object *node) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s || s->fillType == DispTree_Fill_None)
    return;
  removeFill(tree, s);
  s->gpuRebuild |= 4;
  DispTree_Object_changed(tree, node, 0);
}

void DispTree_Shape_setSolidFill(DispTree *tree, DispTree_Object *node, uint32_t colour) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s)
    return;
  // A change of kind, or a fill rule other than 1, replaces the fill completely. When just the
  // colour differs, the GPU model is kept and takes the new colour at the next draw.
  if (s->fillType != DispTree_Fill_Solid || s->fillRule != 1) {
    removeFill(tree, s);
    s->fillType = DispTree_Fill_Solid;
    s->fillRule = 1;
    s->solidColour = colour;
    s->gpuRebuild |= 4;
    DispTree_Object_changed(tree, node, 0);
    return;
  }
  if (s->solidColour == colour)
    return;
  s->solidColour = colour;
  DispTree_Object_changed(tree, node, 0);
}

// The old fill is released before the new one is built, so after an error the shape has no fill
// rather than its former one.
int DispTree_Shape_setGradientFill(DispTree *tree, DispTree_Object *node, const Gradient_Style *style) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s || !style)
    return Error_MissingArgument;
  removeFill(tree, s);
  s->gpuRebuild |= 4;
  BoundingBox bounds;
  // The gradient is created against the node's bounds as they are at this moment, so the geometry
  // should be in place first.
  int err = DispTree_Object_getBounds(tree, node, &bounds);
  if (!err)
    err = Gradient_Fill_create(&s->gradient, style, &bounds);
  if (err) {
    s->gradient = nullptr;
    s->fillType = DispTree_Fill_None;
    return err;
  }
  s->fillType = DispTree_Fill_Gradient;
  DispTree_Object_changed(tree, node, 0);
  return 0;
}

void DispTree_Shape_setFlags(DispTree *, DispTree_Object *node, uint32_t mask, uint32_t values) {
  DispTree_ShapeData *s = shapeOf(node);
  if (!s)
    return;
  // Bit 0 is taken out of both arguments, so it cannot be altered through this call.
  mask &= ~1u;
  values &= ~1u;
  // Bits in mask are replaced by those in values. A bit given in values but not in mask is
  // flipped: flags 6 with mask 0 and values 2 become 4.
  s->shapeFlags = (s->shapeFlags & ~mask) ^ values;
}

// A node that is not a shape gives 0. The cast serves shapeOf, which takes a plain pointer; the
// data is only read.
int DispTree_Shape_getFillType(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? s->fillType : 0;
}
// The path still belongs to the node and is null for other kinds, which DispTree_pathHitTest
// refuses as a missing argument.
Wasp_Path *DispTree_Shape_getPath(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? s->path : nullptr;
}
uint32_t DispTree_Shape_getLineColour(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? s->lineColour : 0;
}
int32_t DispTree_Shape_getLineThickness(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? s->thickness : 0;
}
// Reads back the field that setStyleBits writes at shift 1; the two cap getters do the same at 3
// and 5.
int DispTree_Shape_getLineJoinStyle(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? (s->style >> 1) & 3 : 0;
}
int DispTree_Shape_getStartCapStyle(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? (s->style >> 3) & 3 : 0;
}
int DispTree_Shape_getEndCapStyle(const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  return s ? (s->style >> 5) & 3 : 0;
}
// Answers 0 in one case, an image fill with the top shape flag set; other fills and nodes that are
// not shapes answer 1.
int DispTree_Shape_getTransparency(DispTree *, const DispTree_Object *n) {
  const DispTree_ShapeData *s = shapeOf((DispTree_Object *)n);
  if (!s)
    return 1;
  if (s->fillType == DispTree_Fill_Image)
    return (s->shapeFlags & 0x80000000u) ? 0 : 1;
  return 1;
}
