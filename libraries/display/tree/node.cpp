// The display engine, the tree context, trees and nodes: creation,
// reference counting, linking, setters, lazy invalidation and caches.
#include "libraries/display/tree/disptree_internal.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

// Inverted extremes, so boxEmpty holds. It stands for nothing drawn in bounds and change areas,
// and for no clip in a node's clip.
const BoundingBox DispTree_emptyBox = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};

// Zero width or zero height counts as empty too.
int DispTree_boxEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// Grows the first box to the smallest one around both: {0,0,10,10} and {20,5,30,15} give
// {0,0,30,15}. Empty boxes add nothing, whatever their coordinates, so a flat box far away cannot
// stretch the area.
void DispTree_boxJoin(BoundingBox *into, const BoundingBox *b) {
  if (DispTree_boxEmpty(b))
    return;
  if (DispTree_boxEmpty(into)) {
    *into = *b;
    return;
  }
  if (b->x0 < into->x0) into->x0 = b->x0;
  if (b->y0 < into->y0) into->y0 = b->y0;
  if (b->x1 > into->x1) into->x1 = b->x1;
  if (b->y1 > into->y1) into->y1 = b->y1;
}

// The comparisons are strict: boxes that merely share an edge, such as 0 to 10 and 10 to 20, do
// not overlap.
int DispTree_boxesOverlap(const BoundingBox *a, const BoundingBox *b) {
  return a->x0 < b->x1 && b->x0 < a->x1 && a->y0 < b->y1 && b->y0 < a->y1;
}

// Scaling without mirroring, turning or skewing, under which a box's corners keep their order.
int DispTree_isAxisPositive(const Wasp_Transform *t) { return t->a > 0 && t->b == 0 && t->c == 0 && t->d > 0; }

// Visits parents before children without recursion or a stack, climbing back by the parent links.
// A visit result of 0 goes down into the children, a positive one ends the walk and is returned,
// Stop ends it with 0, and Skip passes over the children. The node's links are read after the
// visit, so a visitor must not free or unlink it.
int DispTree_walk(DispTree_Object *root, DispTree_VisitFn visit, void *user) {
  DispTree_Object *n = root;
  while (n) {
    int r = visit(n, user);
    if (r == DispTree_Walk_Stop)
      return 0;
    if (r > 0)
      return r;
    if (r == 0 && n->firstChild) {
      n = n->firstChild;
      continue;
    }
    // Climbs until there is a next sibling, but not above root, whose own siblings are not part of
    // the walk.
    while (n != root && !n->next)
      n = n->parent;
    if (n == root)
      break;
    n = n->next;
  }
  return 0;
}

/* ---- engine and context -------------------------------------------------------------- */

static int engineCreate(Kelda_Context *engine, DispTree_Context_Filler filler, DispEng **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  DispEng *e = (DispEng *)Pal_Mem_calloc(1, sizeof *e);
  if (!e)
    return Error_OutOfMemory;
  int err = DispTree_Context_create(engine, filler, &e->context);
  if (err) {
    Pal_Mem_free(e);
    return err;
  }
  e->engine = engine;
  *out = e;
  const DispTree_VectorGraphicHooks *hooks = DispTree_vectorHooks(engine);
  // The vector core is optional: a failure here is at most signalled as out of memory, and the
  // engine is handed out all the same.
  if (hooks != nullptr) Error_signalOomIfOom(hooks->coreInitialise());
  return 0;
}

int DispEng_initialise(Kelda_Context *engine, DispEng **out) {
  return engineCreate(engine, DispTree_Context_initOpsFull, out);
}
// A lite engine has plain nodes and basic shapes; its text and image slots stay zeroed, which
// createInternal refuses.
int DispEng_initialiseLite(Kelda_Context *engine, DispEng **out) {
  return engineCreate(engine, DispTree_Context_initOpsLite, out);
}
void DispEng_finalise(DispEng *eng) {
  if (!eng)
    return;
  // Looked up before eng is freed, since its engine pointer is needed. The core itself is shut
  // down last, after the context and its cache are gone.
  const DispTree_VectorGraphicHooks *hooks = DispTree_vectorHooks(eng->engine);
  DispTree_Context_destroy(eng->context);
  Pal_Mem_free(eng);
  if (hooks != nullptr) hooks->coreFinalise();
}
Kelda_Context *DispEng_getKeldaContext(const DispEng *eng) { return eng ? eng->engine : nullptr; }
DispTree_Context *DispEng_getDispTreeContext(const DispEng *eng) { return eng ? eng->context : nullptr; }

int DispTree_Context_create(Kelda_Context *engine, DispTree_Context_Filler filler, DispTree_Context **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  DispTree_Context *c = (DispTree_Context *)Pal_Mem_calloc(1, sizeof *c);
  if (!c)
    return Error_OutOfMemory;
  c->engine = engine; // the full filler asks it for the metafile player
  if (filler)
    filler(c, c->ops);
  int err = DispTree_Cache_create(&c->cache);
  if (err) {
    Pal_Mem_free(c);
    return err;
  }
  *out = c;
  return 0;
}

// Fills two slots and relies on the caller's zeroed array for the rest, where a null dataSize
// marks a kind as unavailable.
void DispTree_Context_initOpsLite(DispTree_Context *context, DispTree_NodeOps *ops) {
  context->wmfOutputText = nullptr;
  DispTree_Object_initialiseOps(&ops[DispTree_Kind_Node]);
  DispTree_Shape_initialiseOpsLite(&ops[DispTree_Kind_Shape]);
}

void DispTree_Context_initOpsFull(DispTree_Context *context, DispTree_NodeOps *ops) {
  // Must come before the hook is set below, because it resets wmfOutputText to null.
  DispTree_Context_initOpsLite(context, ops);
  const DispTree_VectorGraphicHooks *hooks = DispTree_vectorHooks(context->engine);
  context->wmfOutputText = hooks != nullptr ? (void *)hooks->createText : nullptr;
  DispTree_Shape_initialiseOpsExtra(&ops[DispTree_Kind_Shape]);
  DispTree_Text_initialiseOps(&ops[DispTree_Kind_Text]);
  DispTree_Image_initialiseOps(&ops[DispTree_Kind_Image]);
}

// Trees keep a pointer to their context, and image nodes release cache handles through it, so
// trees must be destroyed first.
void DispTree_Context_destroy(DispTree_Context *context) {
  if (!context)
    return;
  DispTree_Cache_destroy(context->cache);
  Pal_Mem_free(context);
}

void DispTree_Context_setWmfOutputText(DispTree_Context *context, void *hook) {
  if (context)
    context->wmfOutputText = hook;
}
void *DispTree_Context_getWmfOutputText(const DispTree_Context *context) {
  return context ? context->wmfOutputText : nullptr;
}

// The tree borrows the list; DispTree_destroy does not free it.
void DispTree_setGpuModelList(DispTree *tree, struct DblList *list) {
  if (tree)
    tree->gpuModelList = list;
}
struct DblList *DispTree_getGpuModelList(const DispTree *tree) {
  return tree ? (struct DblList *)tree->gpuModelList : nullptr;
}

void DispTree_Object_dump(const DispTree_Object *) {}

DispTree_Cache *DispTree_Context_getCache(const DispTree_Context *context) {
  return context ? context->cache : nullptr;
}

// The result points into the context and is valid only as long as the context lives.
const DispTree_NodeOps *DispTree_Context_getOps(const DispTree_Context *context, int kind) {
  if (!context || kind < 0 || kind > 3)
    return nullptr;
  return &context->ops[kind];
}
Kelda_Context *DispTree_Context_getKelda(const DispTree_Context *context) {
  return context ? context->engine : nullptr;
}

/* ---- plain nodes --------------------------------------------------------------------- */

static size_t plainSize(DispTree *, const DispTree_NodeOps *) { return 0; }
static int plainInit(DispTree *, DispTree_Object *) { return 0; }
static void plainFinal(DispTree *, DispTree_Object *) {}

// A plain node has no getBox, so its own bounds stay empty and it serves to group and transform
// its children.
void DispTree_Object_initialiseOps(DispTree_NodeOps *ops) {
  *ops = DispTree_NodeOps{};
  ops->dataSize = plainSize;
  ops->initialise = plainInit;
  ops->finalise = plainFinal;
}

/* ---- trees --------------------------------------------------------------------------- */

static void *defaultAllocate(size_t size) { return Pal_Mem_malloc(size); }
static void defaultFree(void *block) { Pal_Mem_free(block); }

// DispTree_create falls back on these values when it gets no options. With them one resource pixel
// spans about 682.67 tree units.
void DispTree_Options_initialise(DispTree_Options *o) {
  o->allocate = defaultAllocate;
  o->free = defaultFree;
  o->treeResolution = 0x10000;
  o->resourceResolution = 96;
}

// The root's first reference goes to the caller through rootOut. The caller must release it with
// DispTree_Object_destroy before DispTree_destroy if the root is to be freed along with the tree.
int DispTree_create(DispTree_Context *context, const DispTree_Options *options, DispTree **treeOut,
                    DispTree_Object **rootOut) {
  if (!treeOut || !rootOut || !context)
    return Error_MissingArgument;
  *treeOut = nullptr;
  *rootOut = nullptr;
  DispTree_Options defaults;
  DispTree_Options_initialise(&defaults);
  if (!options)
    options = &defaults;
  // Both resolutions divide (tree units per pixel, resource scale).
  if (options->treeResolution <= 0 || options->resourceResolution <= 0)
    return Error_MissingArgument;
  DispTree *t = (DispTree *)Pal_Mem_calloc(1, sizeof *t);
  if (!t)
    return Error_OutOfMemory;
  t->context = context;
  t->allocate = options->allocate;
  t->free = options->free;
  t->treeResolution = options->treeResolution;
  t->resourceResolution = options->resourceResolution;
  t->changeArea = DispTree_emptyBox;
  // Needs t->context to be set, since the plain node's operations are taken from there.
  int err = DispTree_Object_create(t, &t->root);
  if (err) {
    Pal_Mem_free(t);
    return err;
  }
  *treeOut = t;
  *rootOut = t->root;
  return 0;
}

static void destroyWalk(DispTree *tree, DispTree_Object *top);

void DispTree_destroy(DispTree *tree) {
  if (!tree)
    return;
  DispTree_Object *root = tree->root;
  tree->root = nullptr;
  // DispTree_Object_destroy does not free a tree's root even at zero references; that is left to
  // this point.
  if (root && root->refCount <= 0)
    destroyWalk(tree, root);
  else if (root) {
    // The root is referenced elsewhere: its unreferenced children still go.
    DispTree_Object *c = root->firstChild;
    while (c) {
      // Read before the call below, which may free c.
      DispTree_Object *next = c->next;
      if (c->refCount <= 0)
        destroyWalk(tree, c);
      c = next;
    }
  }
  Pal_Mem_free(tree->stack);
  Pal_Mem_free(tree);
}

DispTree_Context *DispTree_getContext(const DispTree *tree) { return tree ? tree->context : nullptr; }
Kelda_Context *DispTree_getKelda(const DispTree *tree) { return tree ? tree->context->engine : nullptr; }
// This function and the next three use tree unchecked, so it must not be null.
int32_t DispTree_getTreeRes(const DispTree *tree) { return tree->treeResolution; }
int32_t DispTree_getResourceRes(const DispTree *tree) { return tree->resourceResolution; }
// Tree units per resource unit in 16.16 fixed point: 65536 over 96 gives 44739242, about 682.67.
// The shift needs 64 bits, and DispTree_create has already ruled out a zero divisor.
int32_t DispTree_getResourceToTreeScale(const DispTree *tree) {
  return (int32_t)(((uint64_t)(uint32_t)tree->treeResolution << 16) / (uint64_t)(uint32_t)tree->resourceResolution);
}
void DispTree_setDebugFlags(DispTree *tree, uint32_t flags) { tree->debugFlags = flags; }

// Carries the arguments through DispTree_walk for both tree-wide setters; each leaves the fields
// it does not use at 0.
struct PolicyArgs {
  DispTree *tree;
  int mode, first, second, policy;
};
static int subsampleVisit(DispTree_Object *n, void *u) {
  PolicyArgs *a = (PolicyArgs *)u;
  DispTree_Object_setSubsampleMode(a->tree, n, a->mode, a->first, a->second);
  return 0;
}
static int policyVisit(DispTree_Object *n, void *u) {
  PolicyArgs *a = (PolicyArgs *)u;
  DispTree_Object_setThumbnailPolicy(a->tree, n, a->policy);
  return 0;
}
// Writes the mode into the nodes present now; nodes linked later keep their own setting. The same
// holds for the thumbnail policy below.
int DispTree_setSubsampleMode(DispTree *tree, int mode, int first, int second) {
  PolicyArgs a = {tree, mode, first, second, 0};
  return tree->root ? DispTree_walk(tree->root, subsampleVisit, &a) : 0;
}
int DispTree_setThumbnailPolicy(DispTree *tree, int policy) {
  PolicyArgs a = {tree, 0, 0, 0, policy};
  return tree->root ? DispTree_walk(tree->root, policyVisit, &a) : 0;
}

/* ---- node lifecycle ------------------------------------------------------------------ */

int DispTree_Object_createInternal(DispTree *tree, const DispTree_NodeOps *ops, DispTree_Object **out) {
  if (!out)
    return Error_MissingArgument;
  *out = nullptr;
  if (!tree || !ops || !ops->dataSize || !ops->initialise || !ops->finalise)
    return Error_MissingArgument;
  // The kind's own data follows the node in the same block, so it starts zeroed and is freed with
  // the node.
  size_t extra = ops->dataSize(tree, ops);
  DispTree_Object *n = (DispTree_Object *)Pal_Mem_calloc(1, sizeof *n + extra);
  if (!n)
    return Error_OutOfMemory;
  n->visibility = 1;
  // The caches start out stale, so the first update computes them.
  n->flags = 0x1F;
  n->ops = ops;
  n->bounds = n->renderBox = n->clip = DispTree_emptyBox;
  Wasp_Transform_setId(&n->transform);
  Wasp_Transform_setId(&n->world);
  n->opacity = 255;
  n->soloOpacity = 255;
  // If this fails the block is freed without finalise, so an initialise has to undo its own
  // partial work.
  int err = ops->initialise(tree, n);
  if (err) {
    Pal_Mem_free(n);
    return err;
  }
  // This first reference belongs to the caller.
  n->refCount = 1;
  *out = n;
  return 0;
}

int DispTree_Object_create(DispTree *tree, DispTree_Object **out) {
  return DispTree_Object_createInternal(tree, tree ? &tree->context->ops[DispTree_Kind_Node] : nullptr, out);
}

// Each reference added here needs its own DispTree_Object_destroy.
void DispTree_Object_createReference(DispTree *, DispTree_Object *node) {
  if (node)
    node->refCount++;
}

static void unlink(DispTree_Object *n) {
  // Leaves reference counts and the change area alone. Without a parent there is nothing to undo.
  DispTree_Object *p = n->parent;
  if (!p)
    return;
  // A missing neighbour means the node was at that end of the list, so the parent's end pointer
  // moves instead.
  if (n->previous) n->previous->next = n->next;
  else p->firstChild = n->next;
  if (n->next) n->next->previous = n->previous;
  else p->lastChild = n->previous;
  n->next = n->previous = n->parent = nullptr;
}

// Frees the unreferenced nodes of top's subtree (top itself unreferenced).
// A referenced node survives with its subtree and is unlinked from its
// parent first, so that its own last release frees it later.
static void destroyWalk(DispTree *tree, DispTree_Object *top) {
  DispTree_Object *n = top;
  // False when coming back up from a freed child, so a node's children are searched for survivors
  // once, on first arrival.
  bool arrived = true;
  for (;;) {
    if (arrived) {
      // Survivors among the children are detached on the way down.
      DispTree_Object *c = n->firstChild;
      while (c) {
        DispTree_Object *next = c->next;
        if (c->refCount > 0)
          unlink(c);
        c = next;
      }
    }
    // Children go before their parent. Each freed child unlinks itself, which makes its sibling
    // the new first child: for a top with children A and B the order is A, B, top.
    if (n->firstChild) {
      n = n->firstChild;
      arrived = true;
      continue;
    }
    // Taken beforehand, because unlink clears n->parent and n itself is freed below.
    DispTree_Object *parent = n->parent;
    bool last = n == top;
    unlink(n);
    n->ops->finalise(tree, n);
    Pal_Mem_free(n);
    if (last)
      break;
    n = parent;
    arrived = false;
  }
}

// Gives up one reference. A node that still has a parent stays in the tree even at zero, and so
// does the root; they are freed later with the subtree or tree that holds them. A caller can thus
// create, append and release a node, leaving it to the tree.
void DispTree_Object_destroy(DispTree *tree, DispTree_Object *node) {
  if (!node)
    return;
  node->refCount--;
  if (node->refCount <= 0 && !node->parent && (!tree || node != tree->root))
    destroyWalk(tree, node);
}

static DispTree_Object *referenced(DispTree_Object *n) {
  if (n)
    n->refCount++;
  return n;
}
// This and the other relatives below come back with an added reference, which the caller must
// release with DispTree_Object_destroy, also at each step of a loop over siblings.
DispTree_Object *DispTree_Object_getFirstChild(DispTree *, DispTree_Object *n) { return n ? referenced(n->firstChild) : nullptr; }
DispTree_Object *DispTree_Object_getLastChild(DispTree *, DispTree_Object *n) { return n ? referenced(n->lastChild) : nullptr; }
DispTree_Object *DispTree_Object_getNextSibling(DispTree *, DispTree_Object *n) { return n ? referenced(n->next) : nullptr; }
DispTree_Object *DispTree_Object_getPreviousSibling(DispTree *, DispTree_Object *n) {
  return n ? referenced(n->previous) : nullptr;
}
DispTree_Object *DispTree_Object_getParent(DispTree *, DispTree_Object *n) { return n ? referenced(n->parent) : nullptr; }

// The nodes before and after must be neighbours in the parent's list, or null at an end. Linking
// takes no reference of its own.
static int linkBetween(DispTree *tree, DispTree_Object *parent, DispTree_Object *node, DispTree_Object *before,
                       DispTree_Object *after) {
  node->parent = parent;
  node->previous = before;
  node->next = after;
  if (before) before->next = node;
  else parent->firstChild = node;
  if (after) after->previous = node;
  else parent->lastChild = node;
  DispTree_Object_changed(tree, node, 6);
  return 0;
}

// A node that has a parent is refused, so it must be removed before it can be linked elsewhere.
static bool linkable(DispTree *tree, DispTree_Object *parent, DispTree_Object *node) {
  return tree && parent && node && !node->parent && node != parent && node != tree->root;
}

int DispTree_Object_append(DispTree *tree, DispTree_Object *parent, DispTree_Object *node) {
  if (!linkable(tree, parent, node))
    return Error_MissingArgument;
  return linkBetween(tree, parent, node, parent->lastChild, nullptr);
}
int DispTree_Object_prepend(DispTree *tree, DispTree_Object *parent, DispTree_Object *node) {
  if (!linkable(tree, parent, node))
    return Error_MissingArgument;
  return linkBetween(tree, parent, node, nullptr, parent->firstChild);
}
int DispTree_Object_insertAfter(DispTree *tree, DispTree_Object *parent, DispTree_Object *node,
                                DispTree_Object *sibling) {
  // As node has no parent yet, the parent test on sibling also rules out that sibling is node
  // itself.
  if (!linkable(tree, parent, node) || !sibling || sibling->parent != parent)
    return Error_MissingArgument;
  return linkBetween(tree, parent, node, sibling, sibling->next);
}
int DispTree_Object_insertBefore(DispTree *tree, DispTree_Object *parent, DispTree_Object *node,
                                 DispTree_Object *sibling) {
  if (!linkable(tree, parent, node) || !sibling || sibling->parent != parent)
    return Error_MissingArgument;
  return linkBetween(tree, parent, node, sibling->previous, sibling);
}

// Saves where each node was last drawn in the tree's changeArea, because a change walk no longer
// reaches the removed subtree. Emptying the box keeps the same area from being reported twice.
static int removeVisit(DispTree_Object *n, void *u) {
  DispTree *tree = (DispTree *)u;
  if (!DispTree_boxEmpty(&n->renderBox)) {
    DispTree_boxJoin(&tree->changeArea, &n->renderBox);
    n->renderBox = DispTree_emptyBox;
    n->flags |= DispTree_Stale_RenderBox;
  }
  return 0;
}

// Only detaches: reference counts stay as they are and nothing is freed, so the node still has to
// be released with DispTree_Object_destroy.
void DispTree_Object_remove(DispTree *tree, DispTree_Object *node) {
  if (!tree || !node)
    return;
  unlink(node);
  if (node == tree->root)
    tree->root = nullptr;
  DispTree_walk(node, removeVisit, tree);
}

/* ---- invalidation -------------------------------------------------------------------- */

struct MarkArgs {
  uint8_t bits;
};
// A node that has all the bits is taken to have passed them on, so its subtree is skipped.
static int markVisit(DispTree_Object *n, void *u) {
  uint8_t m = ((MarkArgs *)u)->bits;
  if ((n->flags & m) == m)
    return DispTree_Walk_Skip;
  n->flags |= m;
  return 0;
}

void DispTree_Object_changed(DispTree *, DispTree_Object *node, int bits) {
  if (!node)
    return;
  // 0x10 goes with every change, and 8 is added when bit 1 or 2 is set. Opacity passes 0 and gives
  // 0x10, a move passes 2 and gives 0x1A, linking passes 6 and gives 0x1E.
  uint8_t b = (uint8_t)(bits | 0x10);
  if (bits & 3)
    b = (uint8_t)(bits | 0x18);
  if ((node->flags & b) == b)
    return;
  // Descendants do not get bit 1, and get 8 only along with bit 2, since moving a parent moves
  // them too. So 0x1A is passed on whole, while 0x19 leaves just 0x10.
  MarkArgs m = {(uint8_t)((b & 2) ? (b & ~1) : (b & ~9))};
  // Descendants (the node's own flags follow below).
  for (DispTree_Object *c = node->firstChild; c; c = c->next)
    DispTree_walk(c, markVisit, &m);
  node->flags |= b;
  // A change walk skips unmarked nodes together with their subtrees, so the way down to this node
  // is marked; the climb ends at an ancestor that is marked already.
  for (DispTree_Object *p = node->parent; p && !(p->flags & DispTree_Stale_Change); p = p->parent)
    p->flags |= DispTree_Stale_Change;
}

/* ---- setters and getters ------------------------------------------------------------- */

void DispTree_Object_setPos(DispTree *tree, DispTree_Object *n, int32_t x, int32_t y) {
  // The position is kept apart from the transform and added to its offsets in updateWorld. Setting
  // the same values again marks nothing stale.
  if (!tree || !n || (n->x == x && n->y == y))
    return;
  n->x = x;
  n->y = y;
  DispTree_Object_changed(tree, n, 2);
}

void DispTree_Object_setTransform(DispTree *tree, DispTree_Object *n, const Wasp_Transform *t) {
  if (!n || !t)
    return;
  const Wasp_Transform &o = n->transform;
  if (o.a == t->a && o.b == t->b && o.c == t->c && o.d == t->d && o.tx == t->tx && o.ty == t->ty)
    return;
  n->transform = *t;
  DispTree_Object_changed(tree, n, 2);
}

// Shifts the transform's own offsets, which add up with the position from setPos.
void DispTree_Object_translate(DispTree *tree, DispTree_Object *n, int32_t dx, int32_t dy) {
  if (!n || (dx == 0 && dy == 0))
    return;
  n->transform.tx += dx;
  n->transform.ty += dy;
  DispTree_Object_changed(tree, n, 2);
}

void DispTree_Object_rotate(DispTree *tree, DispTree_Object *n, int32_t angle) {
  if (!n || angle == 0)
    return;
  Wasp_Transform_rotate(&n->transform, angle);
  DispTree_Object_changed(tree, n, 2);
}

void DispTree_Object_skew(DispTree *tree, DispTree_Object *n, int32_t ax, int32_t ay) {
  if (!n || (ax == 0 && ay == 0))
    return;
  if (ax)
    Wasp_Transform_skewX(&n->transform, ax);
  if (ay)
    Wasp_Transform_skewY(&n->transform, ay);
  DispTree_Object_changed(tree, n, 2);
}

// Factors are 16.16 fixed point, so 0x10000 is 1.0 and that axis is left alone.
void DispTree_Object_scale(DispTree *tree, DispTree_Object *n, int32_t sx, int32_t sy) {
  if (!n || (sx == 0x10000 && sy == 0x10000))
    return;
  if (sx != 0x10000)
    Wasp_Transform_scaleX(&n->transform, sx);
  if (sy != 0x10000)
    Wasp_Transform_scaleY(&n->transform, sy);
  DispTree_Object_changed(tree, n, 2);
}

void DispTree_Object_setOpacity(DispTree *tree, DispTree_Object *n, int v) {
  // Compared after the cut to 8 bits, so 256 counts as 0.
  if (!n || n->opacity == (uint8_t)v)
    return;
  n->opacity = (uint8_t)v;
  DispTree_Object_changed(tree, n, 0);
}

void DispTree_Object_setSoloOpacity(DispTree *tree, DispTree_Object *n, int v) {
  if (!n || n->soloOpacity == (uint8_t)v)
    return;
  n->soloOpacity = (uint8_t)v;
  DispTree_Object_changed(tree, n, 0);
}

void DispTree_Object_setVisible(DispTree *tree, DispTree_Object *n, int v) {
  if (!n)
    return;
  // Only bit 0 may change, because the top two bits of the byte hold the thumbnail policy. Zero
  // and negative values hide the node.
  uint8_t bit = v >= 1 ? 1 : 0;
  if ((n->visibility & 1) == bit)
    return;
  n->visibility = (uint8_t)((n->visibility & ~1) | bit);
  DispTree_Object_changed(tree, n, 0);
}

// The box is in the parent's coordinates; null or an empty box means no clip.
void DispTree_Object_setClip(DispTree *, DispTree_Object *n, const BoundingBox *box) {
  if (n)
    n->clip = box ? *box : DispTree_emptyBox;
}

void DispTree_Object_setSubsampleMode(DispTree *tree, DispTree_Object *n, int mode, int first, int second) {
  if (!n)
    return;
  // Packs the mode into the low byte, then first and second into a byte each. There 300 is held to
  // 255 and a negative value leaves 0. An unknown mode becomes mode 0 with both levels 0.
  uint32_t word;
  if (mode < 0 || mode > 2) {
    word = 0;
  } else {
    word = (uint32_t)mode;
    if (mode == 2) {
      // Mode 2 takes second as a pixel count and stores it from bit 8 up in steps of 256, rounded
      // up: 1000 becomes 4, which getSubsampleLevels reads back as 1024.
      first = (int)(((int64_t)second + 255) >> 8);
      second = 0;
    }
    if (first >= 0)
      word |= (mode != 2 && first >= 256) ? 0xFF00u : (uint32_t)first << 8;
    if (second >= 0)
      word |= second >= 256 ? 0xFF0000u : (uint32_t)second << 16;
  }
  if (word == n->subsampleMode)
    return;
  n->subsampleMode = word;
  DispTree_Object_changed(tree, n, 0);
}

void DispTree_Object_setThumbnailPolicy(DispTree *tree, DispTree_Object *n, int policy) {
  if (!n)
    return;
  // Stored in the top two bits of visibility, where imageRender reads it; a policy other than 2 or
  // 6 clears them.
  uint8_t bits = policy == 2 ? 0x80 : policy == 6 ? 0xC0 : 0;
  uint8_t v = (uint8_t)((n->visibility & 0x3F) | bits);
  if (v == n->visibility)
    return;
  n->visibility = v;
  DispTree_Object_changed(tree, n, 0);
}

int DispTree_Object_isVisible(const DispTree_Object *n) { return n && (n->visibility & 1); }
int DispTree_Object_getOpacity(const DispTree_Object *n) { return n ? n->opacity : 0; }
int DispTree_Object_getSoloOpacity(const DispTree_Object *n) { return n ? n->soloOpacity : 0; }
void DispTree_Object_getPos(const DispTree_Object *n, int32_t *x, int32_t *y) {
  if (x) *x = n ? n->x : 0;
  if (y) *y = n ? n->y : 0;
}
void DispTree_Object_getTransform(const DispTree_Object *n, Wasp_Transform *t) {
  if (n && t)
    *t = n->transform;
}

/* ---- caches -------------------------------------------------------------------------- */

void DispTree_Object_updateWorld(DispTree_Object *n) {
  // The result builds on the parent's world, so parents have to be updated before their children.
  if (!(n->flags & DispTree_Stale_Transform))
    return;
  Wasp_Transform t = n->transform;
  t.tx += n->x;
  t.ty += n->y;
  bool keep = false;
  if (n->parent) {
    Wasp_Transform_update(&t, &n->parent->world);
    // A parent that is still stale makes this result provisional: it is stored, but the flag stays
    // so that it is worked out again.
    keep = (n->parent->flags & DispTree_Stale_Transform) != 0;
  }
  // Has to be compared before world is overwritten. Offsets are left out, so a plain move does not
  // make the kind drop what it holds.
  if (n->ops->invalidate &&
      (t.a != n->world.a || t.b != n->world.b || t.c != n->world.c || t.d != n->world.d))
    n->ops->invalidate(n);
  n->world = t;
  if (!keep)
    n->flags &= (uint8_t)~DispTree_Stale_Transform;
}

int DispTree_Object_updateBounds(DispTree *tree, DispTree_Object *n) {
  if (!(n->flags & DispTree_Stale_Bounds))
    return 0;
  if (n->ops->getBox) {
    BoundingBox b;
    // On failure the old bounds and the stale flag both stay, so a later call tries again.
    int err = n->ops->getBox(tree, n, &b);
    if (err)
      return err;
    n->bounds = b;
  }
  n->flags &= (uint8_t)~DispTree_Stale_Bounds;
  return 0;
}

// Takes the node's bounds into tree space and cuts them to its clip. World and bounds should be
// brought up to date first, as both callers here do.
void DispTree_Object_updateRenderBox(DispTree_Object *n, BoundingBox *acc) {
  if (!(n->flags & DispTree_Stale_RenderBox))
    return;
  BoundingBox r = n->bounds;
  // The extreme coordinates of an empty box are no real points, so they are not transformed.
  if (!DispTree_boxEmpty(&r))
    BoundingBox_transform(&r, &n->world);
  // The old place needs repainting as well as the new one, so it is recorded before renderBox is
  // replaced.
  if (acc && !DispTree_boxEmpty(&n->renderBox))
    DispTree_boxJoin(acc, &n->renderBox);
  // The clip is applied only while the parent's transform keeps it upright and unmirrored.
  if (!DispTree_boxEmpty(&n->clip) && n->parent && DispTree_isAxisPositive(&n->parent->world)) {
    BoundingBox k = n->clip;
    BoundingBox_transform(&k, &n->parent->world);
    if (DispTree_boxesOverlap(&r, &k)) {
      // Keeps the common part: 0 to 100 cut by 50 to 200 leaves 50 to 100.
      if (k.x0 > r.x0) r.x0 = k.x0;
      if (k.y0 > r.y0) r.y0 = k.y0;
      if (k.x1 < r.x1) r.x1 = k.x1;
      if (k.y1 < r.y1) r.y1 = k.y1;
    } else {
      r = k;
    }
  }
  n->renderBox = r;
  // With bounds or world still stale this box is provisional, so its flag stays set.
  if (!(n->flags & (DispTree_Stale_Bounds | DispTree_Stale_Transform)))
    n->flags &= (uint8_t)~DispTree_Stale_RenderBox;
}

int DispTree_Object_getBounds(DispTree *tree, DispTree_Object *n, BoundingBox *box) {
  if (!tree || !n || !box)
    return Error_MissingArgument;
  // On an error the caller gets the last known bounds together with the error code.
  int err = DispTree_Object_updateBounds(tree, n);
  *box = n->bounds;
  return err;
}

struct ChangeArgs {
  DispTree *tree;
  BoundingBox *out;
};
// The walk reaches parents first, so a node finds its parent's world already updated.
static int changeVisit(DispTree_Object *n, void *u) {
  ChangeArgs *a = (ChangeArgs *)u;
  if (!(n->flags & DispTree_Stale_Change))
    return DispTree_Walk_Skip;
  n->flags &= (uint8_t)~DispTree_Stale_Change;
  DispTree_Object_updateWorld(n);
  if (n->ops->getBox) {
    Error_signalOomIfOom(DispTree_Object_updateBounds(a->tree, n));
    DispTree_Object_updateRenderBox(n, a->out);
    // Joined even when the box did not move, since a change of opacity needs the same area
    // repainted.
    DispTree_boxJoin(a->out, &n->renderBox);
  }
  return 0;
}

// Reading also resets: the change marks and changeArea are cleared, so a second call with no
// change in between gives an empty box. A null node yields just the area saved in the tree.
void DispTree_Object_getChangeBounds(DispTree *tree, DispTree_Object *node, BoundingBox *box) {
  if (!tree || !box)
    return;
  *box = tree->changeArea;
  if (node) {
    ChangeArgs a = {tree, box};
    DispTree_walk(node, changeVisit, &a);
  }
  tree->changeArea = DispTree_emptyBox;
}

static void overall(DispTree *tree, DispTree_Object *n, BoundingBox *out) {
  // Depth is bounded by the tree the caller built; iterative walks elsewhere.
  DispTree_Object_updateWorld(n);
  Error_signalOomIfOom(DispTree_Object_updateBounds(tree, n));
  DispTree_Object_updateRenderBox(n, nullptr);
  // Starts from the node's own box and joins those of its children. Visibility is not looked at,
  // so hidden nodes count as well.
  BoundingBox sub = n->renderBox;
  for (DispTree_Object *c = n->firstChild; c; c = c->next) {
    BoundingBox b = DispTree_emptyBox;
    overall(tree, c, &b);
    DispTree_boxJoin(&sub, &b);
  }
  *out = sub;
}

void DispTree_Object_getOverallBoundsScr(DispTree *tree, DispTree_Object *node, int32_t scale, BoundingBox *box) {
  if (!tree || !node || !box)
    return;
  BoundingBox u = DispTree_emptyBox;
  overall(tree, node, &u);
  // The inverted extremes of an empty box are handed on unscaled.
  if (DispTree_boxEmpty(&u)) {
    *box = u;
    return;
  }
  Coord_docBoxToScreenBox(&u, nullptr, 0, 0, scale, box, 0);
}

// Turns the word packed by setSubsampleMode into levels. Mode 0 returns the stored pair, mode 1
// derives one level from the displayed scale within stored limits, and mode 2 derives it from the
// pixel count.
void DispTree_Object_getSubsampleLevels(const DispTree_Object *n, int *first, int *second,
                                        const Wasp_Transform *t, int32_t numerator, int32_t denominator,
                                        int32_t width, int32_t height) {
  *first = *second = 0;
  uint32_t word = n->subsampleMode;
  uint8_t mode = (uint8_t)word;
  if (mode == 0) {
    *first = (int)((word >> 8) & 0xFF);
    *second = (int)((word >> 16) & 0xFF);
  } else if (mode == 1) {
    int64_t s = 0;
    const int32_t terms[4] = {t->a, t->b, t->c, t->d};
    for (int32_t v : terms) {
      int64_t m = v < 0 ? -(int64_t)v : v;
      if (m > s) s = m;
    }
    // With imageRender's arguments this is screen pixels per picture pixel in 16.16 fixed point,
    // taken from the largest term.
    s = denominator ? s * numerator / denominator : 0;
    uint32_t levels = 0;
    // Counts the halvings that keep the picture at least as large as it is shown: 0x4000, a
    // quarter, doubles twice to 0x10000 and gives 2, while 0x6000 gives 1. A scale of 0 is kept
    // out and stays at level 0.
    if (s > 0 && s <= 0x8000) {
      while (s <= 0x8000 && levels < 31) {
        s *= 2;
        levels++;
      }
    }
    uint32_t lo = (word >> 8) & 0xFF, hi = (word >> 16) & 0xFF;
    if (levels < lo) levels = lo;
    // The upper limit is applied last, so it wins if the two limits cross.
    if (levels > hi) levels = hi;
    *first = *second = (int)levels;
  } else if (mode == 2) {
    int64_t p = (int64_t)width * height;
    int64_t threshold = word & ~0xFFu;
    int levels = 0;
    // Each level quarters the pixel count: 2000 by 1500 with a limit near 1000000 goes from
    // 3000000 to 750000 at level 1. A limit of 0 still ends the loop, once p reaches 0.
    while (threshold < p) {
      p >>= 2;
      levels++;
    }
    *first = *second = levels;
  }
}
