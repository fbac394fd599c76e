// Image nodes: a picture loaded from a URL, drawn over the node's box at
// the tree's resource resolution, from its thumbnail when the node's policy
// allows and the picture is shown small enough, else decoded at the level
// the displayed size needs.
#include "libraries/display/tree/disptree_internal.h"

#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"

namespace {

// An image has a thumbnail (information flags).
const uint32_t HasThumbnail = 0x80000;

// Kept in the bytes behind the node, which createInternal hands over zeroed, so a null pointer
// means none or not loaded yet. The node owns what it points to, and imageFinal gives it all up.
struct ImageData {
  Wasp_Path *path;
  Image_Handle *image;
  int32_t width, height;
  // Cache handle of the full picture, kept between renders; thumbnail draws do not use it.
  DispTree_CacheHandle *handle;
  Image_Handle *thumbnail;
  int32_t thumbWidth, thumbHeight;
  Gpu_Model model; // GPU screens: the picture as a texture over the box
};

ImageData *dataOf(DispTree_Object *node) { return (ImageData *)(void *)node->data; }

size_t imageSize(DispTree *, const DispTree_NodeOps *) { return sizeof(ImageData); }

int imageInit(DispTree *, DispTree_Object *) { return 0; }

// Also runs on a node that createFromUrl abandons half-way, so fields may still be null here.
void imageFinal(DispTree *tree, DispTree_Object *node) {
  ImageData *d = dataOf(node);
  Image_destroy(d->image);
  Image_destroy(d->thumbnail);
  Wasp_Path_destroy(d->path);
  if (d->handle)
    DispTree_Cache_releaseHandle(tree->context->cache, d->handle);
  DispTree_gpuDropModel(&d->model);
  *d = ImageData{};
}

// Multiplies by a 16.16 fixed-point factor and rounds down. With tree resolution 65536 and
// resource resolution 96 the factor is 44739242, so a width of 96 gives 65535, one short of 65536,
// because the factor was itself rounded down.
int32_t mul16(int32_t a, int32_t b) { return (int32_t)(((int64_t)a * b) >> 16); }

int imageGetBox(DispTree *tree, DispTree_Object *node, BoundingBox *box) {
  ImageData *d = dataOf(node);
  int32_t f = DispTree_getResourceToTreeScale(tree);
  *box = BoundingBox{0, 0, mul16(d->width, f), mul16(d->height, f)};
  return 0;
}

// True for scaling, mirroring and quarter turns, which keep a rectangle upright. Zero scales fail,
// so a collapsed transform takes the path route in imageHitTest.
int axisAligned(const Wasp_Transform *w) {
  return (w->b == 0 && w->c == 0 && w->a != 0 && w->d != 0) || (w->a == 0 && w->d == 0 && w->b != 0 && w->c != 0);
}

int imageHitTest(DispTree *tree, DispTree_Object *node, const Point *point, const Wasp_Transform *world,
                 DispTree_Target *target, int *hit) {
  ImageData *d = dataOf(node);
  *hit = 0;
  if (axisAligned(world)) {
    BoundingBox box;
    imageGetBox(tree, node, &box);
    return DispTree_boxHitTest(&box, point, world, target, tree->treeResolution, hit);
  }
  // A turned or skewed box is no longer upright in tree space, so its outline is tested instead.
  return d->path ? DispTree_pathHitTest(d->path, point, world, target, hit) : 0;
}

// Whether every linear term of t, times the screen resolution, stays
// within the tree resolution (the thumbnail is not enlarged on screen).
int thumbnailFits(const Wasp_Transform *t, int32_t screenRes, int32_t treeRes) {
  // Offsets do not matter here. At screen resolution 96 and tree resolution 65536, a term of 682
  // tree units per thumbnail pixel fits (65472) and 683 does not (65568). The shift drops the
  // fraction before the product is taken.
  const int32_t terms[4] = {t->a, t->b, t->c, t->d};
  for (int32_t v : terms) {
    int64_t whole = (int64_t)(v >> 16) * screenRes;
    if ((whole < 0 ? -whole : whole) > treeRes)
      return 0;
  }
  return 1;
}

int imageRender(DispTree *tree, DispTree_Object *node, DispTree_Target *target) {
  ImageData *d = dataOf(node);
  if (!d->image || !d->path || d->width <= 0 || d->height <= 0)
    return 0;
  Kelda_Context *engine = tree->context->engine;
  int32_t R = tree->treeResolution, S = target->screen->colour.resolution;
  int32_t f = DispTree_getResourceToTreeScale(tree);
  // T takes picture pixels to tree units and then through the node's world transform. The path is
  // in tree units already, so the figure gets the world transform alone.
  Wasp_Transform T = {f, 0, 0, f, 0, 0};
  Wasp_Transform_update(&T, &node->world);
  Wasp_Figure *figure = target->screen->figure;
  figure->shapeKind = Wasp_FigureShape_Path;
  figure->shape.path.path = d->path;
  figure->shape.path.level = 3;
  figure->shape.path.transform = &node->world;
  figure->shape.path.stroked = 0;
  figure->shape.path.fillRule = 1;
  int err = 0, transparent = 0;
  // Unpacks the two top bits stored by setThumbnailPolicy; any other pattern means the full
  // picture is drawn.
  int policy = (node->visibility & 0xC0) == 0x80 ? 2 : (node->visibility & 0xC0) == 0xC0 ? 6 : 0;
  bool done = false;
  int gpu = Wasp_Screen_getUsingGpu(target->screen);
  const Wasp_Transform key = {f, 0, 0, f, 0, 0};
  if (d->thumbnail && d->thumbWidth > 0 && d->thumbHeight > 0 && (policy == 2 || policy == 6)) {
    // Stretches the thumbnail over the full picture's pixels: a width of 800 with a thumbnail of
    // 160 gives 5.0, or 0x50000. T can then place it just as it places the picture.
    Wasp_Transform thumb = {(int32_t)(((int64_t)d->width << 16) / d->thumbWidth), 0, 0,
                            (int32_t)(((int64_t)d->height << 16) / d->thumbHeight), 0, 0};
    Wasp_Transform_update(&thumb, &T);
    // Policy 6 takes the thumbnail at any size, policy 2 only when it would not be enlarged.
    if (policy == 6 || thumbnailFits(&thumb, S, R)) {
      // A handle for this draw alone, given back below even when the draw failed, so that
      // d->handle stays tied to the full picture.
      DispTree_CacheHandle *own = nullptr;
      if (gpu)
        err = DispTree_Fill_gpuRenderImage(engine, &d->model, d->path, &node->world, &key, node->soloOpacity, 0,
                                           d->thumbnail, 0, 0, 0, target, R, 0, 0, tree, tree->context->cache, &own,
                                           nullptr, &transparent);
      else
        err = DispTree_Fill_renderImage(engine, figure, &thumb, node->soloOpacity, 0, d->thumbnail, target, R, 0, 0,
                                        tree->context->cache, &own, nullptr, &transparent);
      if (own)
        DispTree_Cache_releaseHandle(tree->context->cache, own);
      done = true;
    }
  }
  if (!done) {
    int first = 0, second = 0;
    DispTree_Object_getSubsampleLevels(node, &first, &second, &T, S, R, d->width, d->height);
    if (gpu)
      err = DispTree_Fill_gpuRenderImage(engine, &d->model, d->path, &node->world, &key, node->soloOpacity, 0,
                                         d->image, 0, 0, 0, target, R, first, second, tree, tree->context->cache,
                                         &d->handle, nullptr, &transparent);
    else
      err = DispTree_Fill_renderImage(engine, figure, &T, node->soloOpacity, 0, d->image, target, R, first, second,
                                      tree->context->cache, &d->handle, nullptr, &transparent);
  }
  // The figure belongs to the screen and outlives this call, so it must not keep pointers into a
  // node that may be freed.
  figure->shape.path.path = nullptr;
  figure->shape.path.transform = nullptr;
  // Running out of memory is signalled and then reported as success; other errors go to the
  // caller.
  if (err == Error_OutOfMemory) {
    Error_signalOomIfOom(err);
    return 0;
  }
  return err;
}

// Reads the size of an image; a size of 0 counts as no image.
int sizeOf(Image_Handle *image, int32_t *width, int32_t *height, uint32_t *flags) {
  Image_Info info = {};
  int err = Image_getInfo(image, &info, nullptr, flags);
  if (err)
    return err;
  *width = info.width;
  *height = info.height;
  return 0;
}

} // namespace

// Callback given to Image_create, with the tree as data. Key 5 yields the resource resolution as
// type 4 and any other key gets type -1. The result is 0 either way, so the type tells whether
// there was an answer.
int DispTree_setImageResolution(void *data, int key, void *value, int *type) {
  const DispTree *tree = (const DispTree *)data;
  if (key != 5 || !tree) {
    if (type)
      *type = -1;
    return 0;
  }
  if (type)
    *type = 4;
  if (value)
    *(int32_t *)value = tree->resourceResolution;
  return 0;
}

// The address of imageSize doubles as the mark of an image node: createFromUrl and getInfo compare
// it before they touch the data.
void DispTree_Image_initialiseOps(DispTree_NodeOps *ops) {
  *ops = DispTree_NodeOps{};
  ops->dataSize = imageSize;
  ops->initialise = imageInit;
  ops->finalise = imageFinal;
  ops->getBox = imageGetBox;
  ops->render = imageRender;
  ops->hitTest = imageHitTest;
}

int DispTree_Image_createFromUrl(DispTree *tree, const struct Url *url, DispTree_Object **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!tree || !url)
    return Error_MissingArgument;
  DispTree_Object *node = nullptr;
  // A lite context leaves this slot zeroed, and createInternal then refuses it with
  // Error_MissingArgument.
  int err = DispTree_Object_createInternal(tree, &tree->context->ops[DispTree_Kind_Image], &node);
  if (err)
    return err;
  if (node->ops->dataSize != imageSize) {
    DispTree_Object_destroy(tree, node);
    return Error_MissingArgument;
  }
  ImageData *d = dataOf(node);
  Kelda_Context *engine = tree->context->engine;
  uint32_t flags = 0;
  err = Image_create(engine, url, nullptr, nullptr, DispTree_setImageResolution, tree, 0, 0, 5, &d->image);
  if (err == 0)
    err = sizeOf(d->image, &d->width, &d->height, &flags);
  if (err == 0)
    err = Image_getLastFatalError(d->image); // unreadable: the node is not made
  if (err == 0 && (d->width <= 0 || d->height <= 0)) {
    // A picture of no size is no picture: the node shows nothing.
    Image_destroy(d->image);
    d->image = nullptr;
    d->width = d->height = 0;
  }
  if (err == 0 && d->image && (flags & HasThumbnail)) {
    // A thumbnail that cannot be read is no thumbnail.
    uint32_t thumbFlags = 0;
    if (Image_create(engine, url, nullptr, nullptr, DispTree_setImageResolution, tree, 0, 0, 5 | Image_Flag_Thumbnail,
                     &d->thumbnail) != 0 ||
        sizeOf(d->thumbnail, &d->thumbWidth, &d->thumbHeight, &thumbFlags) != 0 || d->thumbWidth <= 0 ||
        d->thumbHeight <= 0) {
      Image_destroy(d->thumbnail);
      d->thumbnail = nullptr;
      d->thumbWidth = d->thumbHeight = 0;
    }
  }
  BoundingBox box;
  // The bounds come from imageGetBox, so width and height must be final by now. Without a picture
  // the path is still made, but no box is added to it.
  if (err == 0)
    err = Wasp_Path_create(&d->path, tree->treeResolution);
  if (err == 0)
    err = DispTree_Object_getBounds(tree, node, &box);
  if (err == 0 && d->image)
    err = Wasp_Path_box(d->path, &box);
  if (err) {
    DispTree_Object_destroy(tree, node);
    return err;
  }
  *out = node;
  return 0;
}

int DispTree_Image_getInfo(DispTree *tree, DispTree_Object *node, int32_t *width, int32_t *height,
                           int32_t *resolution) {
  // Outputs are cleared before the checks, so a refused call leaves zeros.
  if (width)
    *width = 0;
  if (height)
    *height = 0;
  if (resolution)
    *resolution = 0;
  if (!tree || !node || !node->ops || node->ops->dataSize != imageSize)
    return Error_MissingArgument;
  ImageData *d = dataOf(node);
  if (width)
    *width = d->width;
  if (height)
    *height = d->height;
  if (resolution)
    *resolution = tree->resourceResolution;
  return 0;
}
