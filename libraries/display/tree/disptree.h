// The display tree: the retained scene graph the user-interface controls
// draw themselves from. A DispEng pairs an engine context with a
// DispTree_Context (the operation tables of the node kinds); each control
// owns a DispTree of DispTree_Object nodes (plain groups and shapes) with a
// position, a local transform, a clip, a group opacity and a solo opacity,
// and lazily kept caches (bounds, world transform, render box). Rendering
// walks a subtree into a rasteriser screen, culling by render box and
// drawing translucent groups either directly (one one-component node) or
// offscreen through a tone-mapped alpha plane; hit testing asks every
// visible node in painting order and keeps the last hit.
//
// Tree coordinates are the screen's own (the rasteriser's, y up from the
// target origin); tree resolution ÷ screen resolution tree units make one
// pixel. Colours are 0xRRGGBBAA (alpha in the low byte). The tree takes no
// locks: its callers serialise on the user interface's component lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/rasteriser/box.h"
#include "libraries/rasteriser/transform.h"

struct Kelda_Context;
struct Wasp_Figure;
struct Wasp_Path;
struct Wasp_Screen;

typedef struct DispTree DispTree;
typedef struct DispTree_Object DispTree_Object;
typedef struct DispTree_Context DispTree_Context;
typedef struct DispTree_NodeOps DispTree_NodeOps;
typedef struct DispEng DispEng;

enum { DispTree_Kind_Node = 0, DispTree_Kind_Shape = 1, DispTree_Kind_Image = 2, DispTree_Kind_Text = 3 };

// Where a render draws: clip in screen pixels (null: the whole screen) and
// the screen-pixel position of the tree origin.
typedef struct DispTree_Target {
  struct Wasp_Screen *screen;
  BoundingBox *clip;
  int32_t originX, originY;
} DispTree_Target;

typedef struct DispTree_Options {
  void *(*allocate)(size_t size);
  void (*free)(void *block);
  int32_t treeResolution;     // 16.16
  int32_t resourceResolution; // pixels per inch of image resources
} DispTree_Options;

// The operations of one node kind; empty slots are null.
struct DispTree_NodeOps {
  size_t (*dataSize)(DispTree *tree, const DispTree_NodeOps *ops);
  int (*initialise)(DispTree *tree, DispTree_Object *node);
  void (*finalise)(DispTree *tree, DispTree_Object *node);
  int (*getBox)(DispTree *tree, DispTree_Object *node, BoundingBox *box);
  void *reserved4;
  void *reserved5;
  int (*render)(DispTree *tree, DispTree_Object *node, DispTree_Target *target);
  int (*hitTest)(DispTree *tree, DispTree_Object *node, const Point *point, const Wasp_Transform *world,
                 DispTree_Target *hitTarget, int *hit);
  int (*numComponents)(DispTree_Object *node);
  void (*invalidate)(DispTree_Object *node);
};

/* ---- engine and context ------------------------------------------------------------ */

// Full configuration (every kind built here) and the reduced one (plain
// nodes and shapes without hit tests). 0, 1 out of memory.
int DispEng_initialise(struct Kelda_Context *engine, DispEng **out);
int DispEng_initialiseLite(struct Kelda_Context *engine, DispEng **out);
void DispEng_finalise(DispEng *eng);
struct Kelda_Context *DispEng_getKeldaContext(const DispEng *eng);
DispTree_Context *DispEng_getDispTreeContext(const DispEng *eng);

typedef void (*DispTree_Context_Filler)(DispTree_Context *context, DispTree_NodeOps *ops);
int DispTree_Context_create(struct Kelda_Context *engine, DispTree_Context_Filler filler, DispTree_Context **out);
void DispTree_Context_initOpsLite(DispTree_Context *context, DispTree_NodeOps *ops);
void DispTree_Context_initOpsFull(DispTree_Context *context, DispTree_NodeOps *ops);
void DispTree_Context_destroy(DispTree_Context *context);
const DispTree_NodeOps *DispTree_Context_getOps(const DispTree_Context *context, int kind);
struct Kelda_Context *DispTree_Context_getKelda(const DispTree_Context *context);
struct DispTree_Cache *DispTree_Context_getCache(const DispTree_Context *context);
// The hook metafile playback builds text nodes through (set by the full
// configuration, cleared by the reduced one).
void DispTree_Context_setWmfOutputText(DispTree_Context *context, void *hook);
void *DispTree_Context_getWmfOutputText(const DispTree_Context *context);

/* ---- trees ------------------------------------------------------------------------- */

void DispTree_Options_initialise(DispTree_Options *options);
// options null: the defaults (tree resolution 1.0, resources at 96 ppi).
// A resolution of 0 or below is refused with 16. The caller holds the
// root's one reference.
int DispTree_create(DispTree_Context *context, const DispTree_Options *options, DispTree **tree,
                    DispTree_Object **root);
// Frees the root's subtree (nodes still referenced elsewhere survive,
// detached) and the tree.
void DispTree_destroy(DispTree *tree);
DispTree_Context *DispTree_getContext(const DispTree *tree);
struct Kelda_Context *DispTree_getKelda(const DispTree *tree);
int32_t DispTree_getTreeRes(const DispTree *tree);
int32_t DispTree_getResourceRes(const DispTree *tree);
// Tree resolution × 65536 ÷ resource resolution.
int32_t DispTree_getResourceToTreeScale(const DispTree *tree);
void DispTree_setDebugFlags(DispTree *tree, uint32_t flags);
// With a model list (a DblList of Gpu_ModelNode, see libraries/gpu/gpu.h)
// GPU renders add their models to it for the caller to draw; without one
// (null) they draw at once.
struct DblList;
void DispTree_setGpuModelList(DispTree *tree, struct DblList *list);
struct DblList *DispTree_getGpuModelList(const DispTree *tree);
int DispTree_setSubsampleMode(DispTree *tree, int mode, int first, int second);
int DispTree_setThumbnailPolicy(DispTree *tree, int policy);

/* ---- nodes ------------------------------------------------------------------------- */

int DispTree_Object_createInternal(DispTree *tree, const DispTree_NodeOps *ops, DispTree_Object **out);
int DispTree_Object_create(DispTree *tree, DispTree_Object **out);
void DispTree_Object_createReference(DispTree *tree, DispTree_Object *node);
// Releases one reference; an unreferenced node that is neither linked nor
// the root is freed with its unreferenced descendants.
void DispTree_Object_destroy(DispTree *tree, DispTree_Object *node);
// The linked node with a reference added (release it), or null.
DispTree_Object *DispTree_Object_getFirstChild(DispTree *tree, DispTree_Object *node);
DispTree_Object *DispTree_Object_getLastChild(DispTree *tree, DispTree_Object *node);
DispTree_Object *DispTree_Object_getNextSibling(DispTree *tree, DispTree_Object *node);
DispTree_Object *DispTree_Object_getPreviousSibling(DispTree *tree, DispTree_Object *node);
DispTree_Object *DispTree_Object_getParent(DispTree *tree, DispTree_Object *node);
// Link a detached node (16 when it is linked already or an argument is null).
int DispTree_Object_append(DispTree *tree, DispTree_Object *parent, DispTree_Object *node);
int DispTree_Object_prepend(DispTree *tree, DispTree_Object *parent, DispTree_Object *node);
int DispTree_Object_insertAfter(DispTree *tree, DispTree_Object *parent, DispTree_Object *node,
                                DispTree_Object *sibling);
int DispTree_Object_insertBefore(DispTree *tree, DispTree_Object *parent, DispTree_Object *node,
                                 DispTree_Object *sibling);
// Unlinks the node; the render boxes of its subtree join the next change bounds.
void DispTree_Object_remove(DispTree *tree, DispTree_Object *node);
// bits: 1 bounds, 2 transform or position, 4 structure, 0 content only.
void DispTree_Object_changed(DispTree *tree, DispTree_Object *node, int bits);

void DispTree_Object_setPos(DispTree *tree, DispTree_Object *node, int32_t x, int32_t y);
void DispTree_Object_setTransform(DispTree *tree, DispTree_Object *node, const Wasp_Transform *t);
void DispTree_Object_translate(DispTree *tree, DispTree_Object *node, int32_t dx, int32_t dy);
void DispTree_Object_rotate(DispTree *tree, DispTree_Object *node, int32_t angle);
void DispTree_Object_skew(DispTree *tree, DispTree_Object *node, int32_t ax, int32_t ay);
void DispTree_Object_scale(DispTree *tree, DispTree_Object *node, int32_t sx, int32_t sy);
void DispTree_Object_setOpacity(DispTree *tree, DispTree_Object *node, int value);
void DispTree_Object_setSoloOpacity(DispTree *tree, DispTree_Object *node, int value);
void DispTree_Object_setVisible(DispTree *tree, DispTree_Object *node, int value);
void DispTree_Object_setClip(DispTree *tree, DispTree_Object *node, const BoundingBox *box);
void DispTree_Object_setSubsampleMode(DispTree *tree, DispTree_Object *node, int mode, int first, int second);
void DispTree_Object_setThumbnailPolicy(DispTree *tree, DispTree_Object *node, int policy);
int DispTree_Object_isVisible(const DispTree_Object *node);
int DispTree_Object_getOpacity(const DispTree_Object *node);
int DispTree_Object_getSoloOpacity(const DispTree_Object *node);
void DispTree_Object_getPos(const DispTree_Object *node, int32_t *x, int32_t *y);
void DispTree_Object_getTransform(const DispTree_Object *node, Wasp_Transform *t);
int DispTree_Object_getBounds(DispTree *tree, DispTree_Object *node, BoundingBox *box);
// The area to repaint since the last query (tree units).
void DispTree_Object_getChangeBounds(DispTree *tree, DispTree_Object *node, BoundingBox *box);
void DispTree_Object_getOverallBoundsScr(DispTree *tree, DispTree_Object *node, int32_t scale, BoundingBox *box);
void DispTree_Object_getSubsampleLevels(const DispTree_Object *node, int *first, int *second,
                                        const Wasp_Transform *transform, int32_t numerator,
                                        int32_t denominator, int32_t width, int32_t height);

// A debugging entry; does nothing.
void DispTree_Object_dump(const DispTree_Object *node);

/* ---- rendering and hit testing ------------------------------------------------------ */

int DispTree_Object_render(DispTree *tree, DispTree_Object *node, DispTree_Target *target);
// point: a pixel of the hit target's screen. *out: the topmost hit node
// with a reference added, or null.
int DispTree_Object_hitTest(DispTree *tree, DispTree_Object *node, const Point *point,
                            DispTree_Target *hitTarget, DispTree_Object **out);
int DispTree_pathHitTest(struct Wasp_Path *path, const Point *point, const Wasp_Transform *world,
                         DispTree_Target *hitTarget, int *hit);
int DispTree_shapeHitTest(DispTree *tree, DispTree_Object *node, const Point *point,
                          const Wasp_Transform *world, DispTree_Target *hitTarget, int *hit);

/* ---- fills ------------------------------------------------------------------------- */

// a when b is 255, else (a × (b + (b ≥ 128)) + 128) >> 8.
int DispTree_scaleOpacity(int a, int b);
// Draws the figure (already set up) in colour at opacity; 16 for a null
// argument, 0 without drawing when the opacity comes out 0.
int DispTree_Fill_renderSolid(struct Kelda_Context *engine, struct Wasp_Figure *figure, uint32_t colour,
                              int opacity, DispTree_Target *target);

struct Gradient_Fill;
struct Gradient_Style;
// Two fill-cache handles (colour, alpha) a gradient keeps between draws.
typedef struct DispTree_GradientCache {
  struct ComplexFill_CacheHandle *colour;
  struct ComplexFill_CacheHandle *alpha;
} DispTree_GradientCache;
// Draws the figure with the gradient through world at opacity; *cache is
// allocated on first use and kept by the caller. 16 for a null argument, 1
// when the cache record cannot be made.
int DispTree_Fill_renderGradient(struct Kelda_Context *engine, struct Wasp_Figure *figure, const Wasp_Transform *world,
                                 int opacity, const struct Gradient_Fill *gradient, DispTree_Target *target,
                                 int32_t treeResolution, DispTree_GradientCache **cache);

/* ---- image fills -------------------------------------------------------------------- */

struct DispTree_Cache;
struct DispTree_CacheHandle;
struct Image_Handle;

// Image flags of a fill: tile, the cheaper scaling, nine-patch.
// On GPU screens bits 8-11 carry the orientation (0-7) of the picture
// within each copy.
enum { DispTree_ImageFlag_Repeat = 1, DispTree_ImageFlag_Scaling = 2, DispTree_ImageFlag_NinePatch = 4,
       DispTree_ImageFlag_OrientationShift = 8 };
// The bitmap a fill needs is not decoded yet: nothing was drawn.
enum { DispTree_Error_NotDecoded = 19 };

// A nine-patch: insets in image pixels and the size of the area it covers.
typedef struct DispTree_NinePatch {
  int32_t left, right, top, bottom;
  int32_t width, height;
} DispTree_NinePatch;

// The shared handle for a source seen through transform's linear part
// (and extra words, null for none), kept in *handle between draws: reused
// while it matches, else released and replaced. 0 or 1.
int DispTree_Fill_getSharedHandle(struct DispTree_Cache *cache, uintptr_t source, const Wasp_Transform *transform,
                                  const uintptr_t *extra, struct DispTree_CacheHandle **handle);
// Draws the figure filled with image through transform (image pixels to
// tree units) at opacity: tiled (or placed), or as the nine-patch when the
// flags ask and patch is given. first and second: the decode levels
// accepted. *transparent: the image has an alpha plane. 16 for a missing
// argument, 0 without drawing at opacity 0, 1 without a handle,
// DispTree_Error_NotDecoded when the image has no pixels yet.
int DispTree_Fill_renderImage(struct Kelda_Context *engine, struct Wasp_Figure *figure, const Wasp_Transform *transform,
                              int opacity, uint32_t imageFlags, struct Image_Handle *image, DispTree_Target *target,
                              int32_t treeResolution, int first, int second, struct DispTree_Cache *cache,
                              struct DispTree_CacheHandle **handle, const DispTree_NinePatch *patch, int *transparent);
struct AsyncImage;
// As DispTree_Fill_renderImage over the bitmaps of the asynchronous image's
// current claim (thumbnail or full picture, claimed and released by the
// caller): transform maps the claimed bitmap's pixels; source keys the
// shared handle; hasAlpha: the picture has an alpha plane. No nine-patch.
// DispTree_Error_NotDecoded when the claim has no bitmap yet.
int DispTree_Fill_renderAsyncImage(struct Kelda_Context *engine, struct Wasp_Figure *figure,
                                   const Wasp_Transform *transform, int opacity, uint32_t imageFlags,
                                   struct AsyncImage *image, uintptr_t source, int hasAlpha, DispTree_Target *target,
                                   int32_t treeResolution, struct DispTree_Cache *cache,
                                   struct DispTree_CacheHandle **handle);

// Nine-patch geometry for textured drawing: the quads covering the patch's
// area (positions y up, texture coordinates in image pixels ÷ texture
// size, v from the image's top). Insets wider than the area shrink (the
// start one by half the excess); the middle band repeats, its last copy cut
// short, or is stretched when it is one pixel wide (insets not one pixel)
// or when the insets cover the whole image.
typedef struct DispTree_Quad {
  float x0, y0, x1, y1;
  float u0, v0, u1, v1;
} DispTree_Quad;
void DispTree_NinePatch_fit(int32_t *start, int32_t *end, int32_t area);
// *count quads; with quads null only counts. 1 when capacity is too small.
int DispTree_NinePatch_quads(const DispTree_NinePatch *patch, int32_t imageWidth, int32_t imageHeight,
                             int32_t textureWidth, int32_t textureHeight, DispTree_Quad *quads, int capacity,
                             int *count);
// Two triangles of five floats (x, y, z, u, v) each, v counting from the
// texture's top row as the GPU layer's pictures do.
void DispTree_setupQuad(const DispTree_Quad *quad, float *vertices);

struct Gpu_Model;
// The GPU counterpart of DispTree_Fill_renderImage: the picture as a
// texture (named by its URL, so shared by every node showing it) over the
// path's bounding box seen through world, drawn at once or added to the
// tree's model list; the model keeps texture and geometry while the GPU
// cache holds them. key: the transform the shared handle is kept for, and
// whose scale sets a tiled picture's copy size. padding: transparent pixels
// around the texture. Results as DispTree_Fill_renderImage.
int DispTree_Fill_gpuRenderImage(struct Kelda_Context *engine, struct Gpu_Model *model, const struct Wasp_Path *path,
                                 const Wasp_Transform *world, const Wasp_Transform *key, int opacity,
                                 uint32_t imageFlags, struct Image_Handle *image, int32_t decodeWidth,
                                 int32_t decodeHeight, int padding, DispTree_Target *target, int32_t treeResolution,
                                 int first, int second, DispTree *tree, struct DispTree_Cache *cache,
                                 struct DispTree_CacheHandle **handle, const DispTree_NinePatch *patch,
                                 int *transparent);
// The GPU counterpart of DispTree_Fill_renderAsyncImage: the bitmaps of
// the asynchronous image's current claim as a texture named by its URL and
// size; key maps the claimed bitmap's pixels. No nine-patch or padding.
int DispTree_Fill_gpuRenderAsyncImage(struct Kelda_Context *engine, struct Gpu_Model *model,
                                      const struct Wasp_Path *path, const Wasp_Transform *world,
                                      const Wasp_Transform *key, int opacity, uint32_t imageFlags,
                                      struct AsyncImage *image, uintptr_t source, DispTree_Target *target,
                                      int32_t treeResolution, DispTree *tree, struct DispTree_Cache *cache,
                                      struct DispTree_CacheHandle **handle, int *transparent);

/* ---- image nodes ------------------------------------------------------------------- */

struct Url;
// The image layer's option callback of a tree's images: the display
// resolution (key 5) is the tree's resource resolution; data is the tree.
int DispTree_setImageResolution(void *data, int key, void *value, int *type);
void DispTree_Image_initialiseOps(DispTree_NodeOps *ops);
// A node showing the picture at url over (0, 0, width, height) image
// pixels at the resource resolution; its thumbnail, when the file has one,
// serves small displays under thumbnail policies 2 and 6. A picture of no
// size shows nothing. On failure nothing is made.
int DispTree_Image_createFromUrl(DispTree *tree, const struct Url *url, DispTree_Object **out);
int DispTree_Image_getInfo(DispTree *tree, DispTree_Object *node, int32_t *width, int32_t *height,
                           int32_t *resolution);

/* ---- shapes ------------------------------------------------------------------------ */

enum { DispTree_Fill_None = 0, DispTree_Fill_Solid = 1, DispTree_Fill_Gradient = 2, DispTree_Fill_Image = 3,
       DispTree_Fill_Vector = 4 };

typedef struct DispTree_PathSegment {
  int32_t kind; // 0 arc, 1 quadratic, 2 cubic, 3 line
  intptr_t words[6];
} DispTree_PathSegment;

int DispTree_Shape_createRectangle(DispTree *tree, const BoundingBox *box, DispTree_Object **out);
int DispTree_Shape_createPathFromWasp(DispTree *tree, const struct Wasp_Path *path, DispTree_Object **out);
int DispTree_Shape_createPath(DispTree *tree, const Point *start, int count, const DispTree_PathSegment *segments,
                              DispTree_Object **out);
int DispTree_Shape_createPolygon(DispTree *tree, int count, const Point *points, DispTree_Object **out);
int DispTree_Shape_createEllipse(DispTree *tree, const BoundingBox *box, DispTree_Object **out);
int DispTree_Shape_createLine(DispTree *tree, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                              DispTree_Object **out);
// Only shapes made as rectangles; 0 and nothing for the others.
int DispTree_Shape_setRectangle(DispTree *tree, DispTree_Object *node, const BoundingBox *box);
void DispTree_Shape_setBgColour(DispTree *tree, DispTree_Object *node, uint32_t colour);
void DispTree_Shape_setLineColour(DispTree *tree, DispTree_Object *node, uint32_t colour);
void DispTree_Shape_setLineThickness(DispTree *tree, DispTree_Object *node, int32_t thickness);
void DispTree_Shape_setLineJoinStyle(DispTree *tree, DispTree_Object *node, int value);
void DispTree_Shape_setStartCapStyle(DispTree *tree, DispTree_Object *node, int value);
void DispTree_Shape_setEndCapStyle(DispTree *tree, DispTree_Object *node, int value);
void DispTree_Shape_setNoFill(DispTree *tree, DispTree_Object *node);
void DispTree_Shape_setSolidFill(DispTree *tree, DispTree_Object *node, uint32_t colour);
// A gradient over the shape's bounds; on failure the shape has no fill.
int DispTree_Shape_setGradientFill(DispTree *tree, DispTree_Object *node, const struct Gradient_Style *style);
void DispTree_Shape_setFlags(DispTree *tree, DispTree_Object *node, uint32_t mask, uint32_t values);
int DispTree_Shape_getFillType(const DispTree_Object *node);
struct Wasp_Path *DispTree_Shape_getPath(const DispTree_Object *node);
uint32_t DispTree_Shape_getLineColour(const DispTree_Object *node);
int32_t DispTree_Shape_getLineThickness(const DispTree_Object *node);
int DispTree_Shape_getLineJoinStyle(const DispTree_Object *node);
int DispTree_Shape_getStartCapStyle(const DispTree_Object *node);
int DispTree_Shape_getEndCapStyle(const DispTree_Object *node);
int DispTree_Shape_getTransparency(DispTree *tree, const DispTree_Object *node);

// Image fills. The shape takes the image (the caller's pointer is cleared
// in every case); the picture is tiled from the shape's origin at the
// resource resolution until told otherwise. 16, the image's error, or 1.
int DispTree_Shape_setImageFill(DispTree *tree, DispTree_Object *node, struct Image_Handle **image);
int DispTree_Shape_setImageFillFromUrl(DispTree *tree, DispTree_Object *node, const struct Url *url);
// Makes the metafile graphic (taken over; destroyed on failure) the fill:
// it is loaded under the node, whose children its display nodes become.
struct VectorGraphic;
int DispTree_Shape_setImageFillVectorGraphic(DispTree *tree, DispTree_Object *node, struct VectorGraphic *graphic);

// Metafile fills: the metafile player (VectorGraphic_*) sits above the
// display, which reaches it through this table in the engine context
// (Display_Slot::vectorGraphicHooks), filled when the player starts. A
// graphic names a metafile by URL and, once loaded, owns one group node
// under which the played picture hangs. Without the table a metafile URL is taken as a picture, a graphic handed
// in cannot be loaded, and full contexts get no metafile text.
struct WMF_OutputStyle;
struct Url;
typedef struct VectorGraphic {
  void *owner;                   // the engine context, kept unchanged
  struct Url *url;               // owned copy
  struct DispTree *tree;         // while loaded
  struct DispTree_Object *node;  // the group the load made, or null
} VectorGraphic;
struct DispTree_VectorGraphicHooks {
  struct VectorGraphic *(*create)(void *owner, const struct Url *url);
  void (*destroy)(struct VectorGraphic **graphic);
  int (*isVectorGraphicFile)(const struct Url *url);
  int (*load)(struct VectorGraphic *graphic, DispTree *tree, DispTree_Object *parent);
  // The metafile text receiver of full contexts.
  int (*createText)(void *state, const struct WMF_OutputStyle *style, int32_t escapement, int32_t x, int32_t y,
                    const uint16_t *text, int32_t count);
  // The player's set-up and tear-down around each display engine
  // (WMF_Core_initialise, WMF_Core_finalise).
  int (*coreInitialise)(void);
  int (*coreFinalise)(void);
};
// Fills the shape with an asynchronous image, which stays its caller's (it
// must outlive the fill). waiting: its size is not known yet; the fill's
// size is then its placeholder's (30 × 30 without one). Until the picture's
// bitmaps arrive the placeholder is shown; the decode state persists
// between renders. The result of reading the placeholder's information.
int DispTree_Shape_setImageFillAsync(DispTree *tree, DispTree_Object *node, struct AsyncImage *image, int waiting);
// Starts the sequence placeholder, thumbnail, full picture again.
void DispTree_Shape_resetImageFillAsync(DispTree *tree, DispTree_Object *node);
// Asks ahead of drawing for what an asynchronous fill will need on a
// screen of the resolution: the information while waiting for it, else the
// thumbnail or the full decode at the levels the node needs.
int DispTree_Shape_prepareImageFillAsync(DispTree *tree, DispTree_Object *node, int32_t resolution);
void DispTree_Shape_setImageFillOpacity(DispTree *tree, DispTree_Object *node, int opacity);
void DispTree_Shape_setImageFillRepeat(DispTree *tree, DispTree_Object *node, int on);
// 0 none, 1-7 quarter turns and mirrors of the picture within its box, 8
// the picture's own orientation.
void DispTree_Shape_setImageFillOrientation(DispTree *tree, DispTree_Object *node, int orientation);
void DispTree_Shape_setImageFillOffset(DispTree *tree, DispTree_Object *node, int32_t x, int32_t y);
void DispTree_Shape_setImagePaddingSize(DispTree *tree, DispTree_Object *node, int pixels);
void DispTree_Shape_setImageDecodeSize(DispTree *tree, DispTree_Object *node, int32_t width, int32_t height);
// One copy of the picture covers tileWidth × tileHeight tree units.
void DispTree_Shape_setImageFillTileSize(DispTree *tree, DispTree_Object *node, int32_t tileWidth,
                                         int32_t tileHeight);
// Draws the picture as a nine-patch (insets left, right, top, bottom in
// image pixels) over width × height.
void DispTree_Shape_setPatchDetails(DispTree *tree, DispTree_Object *node, const int32_t values[4], int32_t width,
                                    int32_t height);
// width, height, resource resolution, nine-patch flag, then the four insets
// or the displayed width and height and two zeros, repeat, orientation;
// all zero without an image fill.
void DispTree_Shape_getImageFillInfo(DispTree *tree, DispTree_Object *node, int32_t out[10]);
// The orientation transform of a w × h picture (0 and above 7: identity).
void DispTree_ImageFill_orientation(int orientation, int32_t w, int32_t h, Wasp_Transform *t);

void DispTree_Shape_initialiseOpsLite(DispTree_NodeOps *ops);
void DispTree_Shape_initialiseOpsExtra(DispTree_NodeOps *ops);
void DispTree_Object_initialiseOps(DispTree_NodeOps *ops);

// Hit test of a node-local box through world (axis-aligned) at the tree
// resolution: *hit = 1 when the point's pixel lies inside it.
int DispTree_boxHitTest(const BoundingBox *box, const Point *point, const Wasp_Transform *world,
                        DispTree_Target *target, int32_t treeResolution, int *hit);

/* ---- text nodes -------------------------------------------------------------------- */

// Text nodes draw one run of text in a font: colour 0xRRGGBBAA (initially
// opaque black), size 16.16 points (initially 12), the font's run flags as
// the mode word and its three decoration words (underline count, thickness,
// lines under spaces; initially 1, 0, 1). Sizes in tree units.
struct Font_Handle;
void DispTree_Text_initialiseOps(DispTree_NodeOps *ops);
// bytes: UTF-8 (null or length 0: no text). The node takes its own
// reference on font; without one it opens fontName ("sans-serif" when null)
// with the request word style. On failure nothing is made.
int DispTree_Text_create(DispTree *tree, const char *bytes, size_t length, struct Font_Handle *font,
                         const char *fontName, uint32_t style, DispTree_Object **out);
// Equal text changes nothing.
int DispTree_Text_setText(DispTree *tree, DispTree_Object *node, const char *bytes, size_t length);
int DispTree_Text_setFont(DispTree *tree, DispTree_Object *node, struct Font_Handle *font);
void DispTree_Text_setFontSize(DispTree *tree, DispTree_Object *node, int32_t size);
void DispTree_Text_setFontMode(DispTree *tree, DispTree_Object *node, uint32_t mode);
// The colour is applied when drawing: a GPU snapshot is kept.
void DispTree_Text_setColour(DispTree *tree, DispTree_Object *node, uint32_t colour);
void DispTree_Text_setDecorations(DispTree *tree, DispTree_Object *node, const int32_t words[3]);
void DispTree_Text_getDecorations(DispTree *tree, DispTree_Object *node, int32_t words[3]);
// Measures length characters of text in the node's font and settings, up
// to widthLimit (text units; Font_NoLimit for none): *count fitting
// characters, *box in tree units (y up).
int DispTree_Text_measureText(DispTree *tree, DispTree_Object *node, const uint16_t *text, int length,
                              int32_t widthLimit, int *count, BoundingBox *box);
// The font's ascent at the node's size in tree units (0 without a font).
int DispTree_Text_getAscenderHeight(DispTree *tree, DispTree_Object *node, int32_t *out);
// Whether the node holds a GPU snapshot and whether it is stale.
int DispTree_Text_hasSnapshot(const DispTree_Object *node, int *built, int *stale);
