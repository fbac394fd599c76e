// Child views of a document page.
#include "libraries/docview/edr_views.h"

#include "libraries/display/client.h"
#include "libraries/display/creche_layer.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/docview/edr_display_client.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/transform.h"

namespace {

// For calls whose failure must not stop the caller: out of memory (1) is noted, any other error is
// dropped.
void swallow(int err) {
  if (err == 1)
    Error_setIgnoreErrOom();
}

// Also takes a half-built node from viewCreate, so each member is tested. The client goes first
// because it shows the document, and the object handle needs v->document to be still held.
void viewDestroy(UnidispEdrViews *v, UnidispEdrView *node) {
  if (node == nullptr)
    return;
  if (node->client != nullptr) {
    swallow(UnidispClient_hide(node->client));
    UnidispClient_destroy(node->client);
  }
  if (node->document != nullptr) {
    Edr_clearProgress(node->document);
    Edr_destroy(node->document);
  }
  if (node->object != nullptr && v->document != nullptr)
    Edr_Obj_releaseHandle(v->document, node->object);
  Pal_Mem_free(node);
}

void destroyAll(UnidispEdrViews *v) {
  while (v->views != nullptr) {
    UnidispEdrView *node = v->views;
    // Unlinked before it is destroyed, so the list never holds a freed node.
    v->views = node->next;
    viewDestroy(v, node);
  }
}

void setChildScale(UnidispClient *child, int32_t sx, int32_t sy) {
  auto *s = (IUnidispScaling *)UnidispClient_queryInterface(child, iidUnidispScaling);
  if (s != nullptr)
    IUnidispScaling_setScale(s, sx, sy);
}

// Moves the children to their containers' boxes at v->scale. Only UnidispEdrViews_setScale changes
// that scale; the one passed to a scan reaches new children alone.
void updateChildExtents(UnidispEdrViews *v) {
  Wasp_Transform t = {v->scale, 0, 0, v->scale, 0, 0};
  for (UnidispEdrView *node = v->views; node != nullptr; node = node->next) {
    // Document space has y going up and the screen has it going down, so y is negated and the two
    // edges swap: y 100 to 300 becomes -300 to -100.
    BoundingBox down = {node->box.x0, -node->box.y1, node->box.x1, -node->box.y0};
    BoundingBox out;
    Coord_docBoxToScreenBox(&down, &t, 0, 0, v->resolution, &out, 1);
    // The left edge moves out by one pixel while the right stays, but top and bottom move
    // together: {10, 20, 110, 220} becomes {9, 19, 110, 219}. Edges at 0 or below are left as they
    // are.
    if (out.x0 > 0)
      out.x0 -= 1;
    if (out.y0 > 0) {
      out.y0 -= 1;
      out.y1 -= 1;
    }
    auto *e = (IUnidispExtent *)UnidispClient_queryInterface(node->client, iidUnidispExtent);
    Point origin = {out.x0, out.y0};
    if (e != nullptr)
      swallow(IUnidispExtent_move(e, &origin, &out));
  }
}

// The parent becomes a container of child clients the first time it has one.
int makeCreche(UnidispEdrViews *v) {
  if (v->creche)
    return 0;
  UnidispClient *constructor = nullptr;
  int err = UnidispManagerDefaultConstructor_create(0, 0, &constructor);
  if (err == 0)
    err = UnidispLayerCreche_addCreche(v->engine, constructor, v->parent);
  UnidispClient_destroy(constructor);
  if (err != 0)
    return err;
  auto *c = (IUnidispCreche *)UnidispClient_queryInterface(v->parent, iidUnidispCreche);
  if (c != nullptr)
    IUnidispCreche_setPassThroughWindowExtent(c, 1);
  // Set only after success, so a failed attempt is made again with the next view.
  v->creche = 1;
  return 0;
}

// A new child for a view container; 0, or the error (the node is gone).
int viewCreate(UnidispEdrViews *v, Edr_Object *object, Edr *embedded, const BoundingBox *box,
               int32_t sx, int32_t sy) {
  int err = makeCreche(v);
  if (err != 0)
    return err;
  UnidispEdrView *node = (UnidispEdrView *)Pal_Mem_calloc(1, sizeof(UnidispEdrView));
  if (node == nullptr)
    return 1;
  err = Edr_Object_claimReference(v->document, object);
  // The node holds no references yet, so freeing it is enough; after this point viewDestroy does
  // the undoing.
  if (err != 0) {
    Pal_Mem_free(node);
    return err;
  }
  node->object = object;
  // The node's own reference, dropped in viewDestroy or when a scan finds another document in the
  // view.
  Edr_createReference(embedded);
  node->document = embedded;
  node->box = *box;
  err = UnidispClientEdr_create(v->engine, v->parent, embedded, 1, v->lock, v->renderMode,
                                v->stereo, &node->client);
  if (err == 0)
    err = UnidispClient_show(node->client, 0, 0);
  if (err != 0) {
    viewDestroy(v, node);
    return err;
  }
  // Linked only once the client is shown, so the list holds complete nodes. The child has no
  // position yet; the scan sets it through updateChildExtents.
  node->next = v->views;
  v->views = node;
  setChildScale(node->client, sx, sy);
  return 0;
}

} // namespace

int UnidispEdrViews_create(Kelda_Context *engine, UnidispClient *manager, Edr *document,
                           UnidispClient *parent, Locking_Callback *lock, int renderMode,
                           int stereo, UnidispEdrViews **views) {
  *views = nullptr;
  UnidispEdrViews *v = (UnidispEdrViews *)Pal_Mem_calloc(1, sizeof(UnidispEdrViews));
  if (v == nullptr)
    return 1;
  v->engine = engine;
  v->lock = lock;
  v->manager = manager;
  v->parent = parent;
  if (document != nullptr)
    Edr_createReference(document);
  v->document = document;
  v->resolution = UnidispManager_getResolution(manager);
  // 1.0 in 16.16, used until the first UnidispEdrViews_setScale.
  v->scale = 0x10000;
  v->renderMode = renderMode;
  v->stereo = stereo;
  *views = v;
  return 0;
}

void UnidispEdrViews_destroy(UnidispEdrViews *views) {
  if (views == nullptr)
    return;
  // Children first: releasing their view objects needs the parent document.
  destroyAll(views);
  if (views->document != nullptr)
    Edr_destroy(views->document);
  Pal_Mem_free(views);
}

// Adds and updates children but removes none: a child whose container is not in this chain stays
// until a reset or destroy.
void UnidispEdrViews_scanContainer(UnidispEdrViews *v, Layout_Container *first, int32_t sx,
                                   int32_t sy) {
  if (v == nullptr || first == nullptr || v->document == nullptr)
    return;
  int changed = 0;
  for (Layout_Container *c = first; c != nullptr; c = c->next) {
    if (c->kind != Layout_Container_View || c->content == nullptr)
      continue;
    Edr_Object *object = (Edr_Object *)c->content;
    Edr_View *data = Edr_getViewData(object);
    Edr *embedded = data != nullptr ? data->document : nullptr;
    if (embedded == nullptr)
      continue;
    UnidispEdrView *node = v->views;
    while (node != nullptr && node->object != object)
      node = node->next;
    if (node == nullptr) {
      // One view that cannot be created does not end the scan; as no node was linked, the next
      // scan tries it again.
      int err = viewCreate(v, object, embedded, &c->box, sx, sy);
      swallow(err);
      changed |= err == 0;
      continue;
    }
    if (node->document != embedded) {
      auto *d = (IUnidispDocument *)UnidispClient_queryInterface(node->client, iidUnidispDocument);
      if (d != nullptr) {
        // The new document is referenced before the old one is let go. The node follows the new
        // document even when the client reports an error.
        Edr_createReference(embedded);
        swallow(IUnidispDocument_replaceEdr(d, embedded));
        Edr_destroy(node->document);
        node->document = embedded;
        changed = 1;
      }
    }
    // Unchanged boxes leave changed alone, so a rescan of the same layout moves no clients.
    if (node->box.x0 != c->box.x0 || node->box.y0 != c->box.y0 || node->box.x1 != c->box.x1 ||
        node->box.y1 != c->box.y1) {
      node->box = c->box;
      changed = 1;
    }
  }
  if (changed)
    updateChildExtents(v);
}

void UnidispEdrViews_reset(UnidispEdrViews *v, Edr *document) {
  if (v == nullptr)
    return;
  // The children are destroyed while the old document is still held, and the new one is referenced
  // before the old is released, so passing the current document again works too.
  destroyAll(v);
  if (document != nullptr)
    Edr_createReference(document);
  if (v->document != nullptr)
    Edr_destroy(v->document);
  v->document = document;
}

void UnidispEdrViews_setScale(UnidispEdrViews *v, int32_t sx, int32_t sy) {
  if (v == nullptr)
    return;
  // Child positions use the horizontal scale for both axes; sy goes only to the children
  // themselves.
  v->scale = sx;
  for (UnidispEdrView *node = v->views; node != nullptr; node = node->next)
    setChildScale(node->client, sx, sy);
  updateChildExtents(v);
}

// Children without the deferred update interface are skipped, here and in
// UnidispEdrViews_resumeHq.
void UnidispEdrViews_suspendHq(UnidispEdrViews *v) {
  if (v == nullptr)
    return;
  for (UnidispEdrView *node = v->views; node != nullptr; node = node->next) {
    auto *d = (IUnidispDeferredUpdate *)UnidispClient_queryInterface(node->client,
                                                                   iidUnidispDeferredUpdate);
    if (d != nullptr)
      IUnidispDeferredUpdate_suspend(d);
  }
}

void UnidispEdrViews_resumeHq(UnidispEdrViews *v) {
  if (v == nullptr)
    return;
  for (UnidispEdrView *node = v->views; node != nullptr; node = node->next) {
    auto *d = (IUnidispDeferredUpdate *)UnidispClient_queryInterface(node->client,
                                                                   iidUnidispDeferredUpdate);
    if (d != nullptr)
      IUnidispDeferredUpdate_resume(d);
  }
}
