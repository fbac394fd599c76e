// Record layouts shared by the display tree's modules.
#pragma once

#include "libraries/display/display_slot.h"
#include "libraries/display/tree/cache.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/gpu/gpu.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/stroke.h"


enum {
  DispTree_Stale_Bounds = 1,
  DispTree_Stale_Transform = 2,
  DispTree_Stale_Inserted = 4,
  DispTree_Stale_RenderBox = 8,
  DispTree_Stale_Change = 0x10
};

struct DispTree_Object {
  DispTree_Object *next, *previous, *firstChild, *lastChild, *parent;
  int16_t refCount;
  uint8_t visibility; // bit 0 visible, bits 6-7 the thumbnail policy
  uint8_t flags;      // DispTree_Stale_*
  const DispTree_NodeOps *ops;
  int32_t x, y;
  BoundingBox bounds;
  BoundingBox renderBox;
  BoundingBox clip;
  Wasp_Transform transform;
  Wasp_Transform world;
  uint8_t soloOpacity;
  uint32_t subsampleMode;
  uint8_t opacity;
  alignas(16) unsigned char data[]; // the kind's private data
};

struct DispTree_Context {
  struct Kelda_Context *engine;
  DispTree_NodeOps ops[4];
  DispTree_Cache *cache;
  void *wmfOutputText;
};

struct DispEng {
  struct Kelda_Context *engine;
  DispTree_Context *context;
};

struct DispTree {
  DispTree_Context *context;
  void *(*allocate)(size_t size);
  void (*free)(void *block);
  int32_t treeResolution;
  int32_t resourceResolution;
  DispTree_Object *root;
  uint32_t debugFlags;
  int stackIndex, stackCapacity;
  DispTree_Object **stack;
  BoundingBox changeArea;
  void *gpuModelList;
};

// The shape kind's private data.
struct DispTree_ShapeData {
  struct Wasp_Path *path;
  uint8_t style; // bits 1-2 join, 3-4 start cap, 5-6 end cap
  int32_t thickness;
  int32_t strokeWords[4];
  uint32_t lineColour;
  uint32_t bgColour;
  int fillType;
  uint32_t solidColour;
  struct Gradient_Fill *gradient;
  DispTree_GradientCache *gradientCache;
  int fillRule;
  uint32_t shapeFlags; // bit 0 rectangle, 1 snap, 2 image flag 2, 31 last image opaque
  struct DispTree_ImageFill *imageFill; // fill type 3
  struct VectorGraphic *vectorFill;     // fill type 4 (its nodes are the shape's children)
  struct DispTree_CacheHandle *fillHandle;
  uint32_t gpuRebuild; // bit 0 background quad, 1 outline band, 2 fill geometry and texture
  // GPU state: background, outline and fill models; the box quad (also the
  // solid fill's geometry) and the outline band belong to the shape.
  Gpu_Model bgModel, lineModel, fillModel;
  Gpu_VertexBuffer *quad, *band;
};

enum { DispTree_ShapeFlag_Rectangle = 1, DispTree_ShapeFlag_Snap = 2, DispTree_ShapeFlag_ImageFlag2 = 4,
       DispTree_ShapeFlag_Opaque = (int)0x80000000u };

// The shape data of a shape node, null for other kinds.
DispTree_ShapeData *DispTree_Shape_dataOf(DispTree_Object *node);
// Image fills of shapes (shape_image.cpp): the record's removal and the
// image step of a shape's render.
void DispTree_ImageFill_destroy(DispTree *tree, DispTree_ShapeData *shape);
int DispTree_ImageFill_render(DispTree *tree, DispTree_Object *node, DispTree_Target *target);

static inline DispTree_ShapeData *DispTree_shapeData(const DispTree_Object *node) {
  return (DispTree_ShapeData *)(void *)node->data;
}

extern const BoundingBox DispTree_emptyBox;
int DispTree_boxEmpty(const BoundingBox *box);
void DispTree_boxJoin(BoundingBox *into, const BoundingBox *box);
int DispTree_boxesOverlap(const BoundingBox *a, const BoundingBox *b);
int DispTree_isAxisPositive(const Wasp_Transform *t);
// Cache maintenance of one node (parents first).
void DispTree_Object_updateWorld(DispTree_Object *node);
int DispTree_Object_updateBounds(DispTree *tree, DispTree_Object *node);
void DispTree_Object_updateRenderBox(DispTree_Object *node, BoundingBox *accumulator);
// Sets the screen's figure up to draw the shape's path through world.
void DispTree_Shape_setupFigure(DispTree_ShapeData *shape, struct Wasp_Figure *figure, const Wasp_Transform *world,
                                int stroked);
// The 16.16 pixels-per-tree-unit scale of a screen for a tree; 0 when the
// screen's resolution is not positive.
int32_t DispTree_screenScale(const DispTree *tree, const struct Wasp_Screen *screen);

// GPU drawing: pixels per tree unit; a model's matrix for geometry whose
// origin lies at (x, y) pixels in the node's space; drawing a model at once
// (camera, viewport, clip) or adding it to the tree's model list; releasing
// a model's texture and geometry.
struct Gpu_Model;
float DispTree_gpuScale(const DispTree *tree, const struct Wasp_Screen *screen);
void DispTree_gpuSetupModel(struct Gpu_Model *model, const Wasp_Transform *world, float t,
                            const DispTree_Target *target, float x, float y);
void DispTree_gpuDrawModel(DispTree *tree, struct Gpu_Model *model, const DispTree_Target *target);
void DispTree_gpuDropModel(struct Gpu_Model *model);

// Pre-order walk: visit returns 0 to go on, a DispTree_Walk_* flag or an error.
enum { DispTree_Walk_Skip = -1, DispTree_Walk_Stop = -2 };
typedef int (*DispTree_VisitFn)(DispTree_Object *node, void *user);
int DispTree_walk(DispTree_Object *root, DispTree_VisitFn visit, void *user);

// The metafile player's hooks of engine (null: none).
static inline const DispTree_VectorGraphicHooks *DispTree_vectorHooks(struct Kelda_Context *engine) {
  return engine != nullptr ? Display_slot(engine)->vectorGraphicHooks : nullptr;
}
// Destroys *graphic through its owner's hooks; null allowed.
static inline void DispTree_destroyVectorGraphic(VectorGraphic **graphic) {
  if (graphic == nullptr || *graphic == nullptr) return;
  const DispTree_VectorGraphicHooks *hooks = DispTree_vectorHooks((struct Kelda_Context *)(*graphic)->owner);
  if (hooks != nullptr) hooks->destroy(graphic);
}
