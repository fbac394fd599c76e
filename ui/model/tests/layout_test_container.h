// A test container for the layout managers: plain geometry records for a
// panel and its children that implement the LayoutContainer and
// LayoutElement operation tables and log every set call ("b.setTranslation
// 10 20"). Children carry real LayoutProperties; a child slot may be null.
// Used by the layout tests and the UI gallery's layout screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "libraries/gpu/gpu_camera.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/enumerator.h"
#include "ui/model/layout/layout_helpers.h"
#include "ui/model/layout/layout_manager.h"
#include "ui/model/layout/layout_properties.h"

// Lets a layout manager run against plain records instead of real controls. A node or the panel is
// passed to the manager as an opaque element, each call comes back through its operation table to
// a free function in layout_test, and that function casts the element back and reads or writes the
// record. The geometry setters also append a line to a log the panel shares with its children, so
// a test can check both the final values and the order of calls. Layout runs go through a depth
// guard, so a manager that calls back into the panel does not start a second run.
struct TestNode {
  // Has to stay the first member: element() only reinterprets the node's address, so callers find
  // the operation table at offset zero.
  const void *methods;
  std::string name;
  LayoutPair dim{0, 0}, pos{0, 0}, scale{0x10000, 0x10000}, rot{0, 0}, origin{0, 0};
  int32_t highlight = 0, z = 0, alpha = 255;
  int visible = 1, enabled = 1;
  int lastProperty = -1; // the last animation property set, and its value
  int32_t lastPropertyValue = 0;
  // 3-D attributes: the matrix, the camera (absent until hasCamera) and
  // the local bounds.
  Matrix matrix{{0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000, 0, 0, 0, 0, 0x10000}};
  Camera camera{};
  int hasCamera = 0;
  BoundingBox3D bounds{};
  uint32_t colour = 0; // for pictures: 0xRRGGBB
  // Owned by the node once set: setManagerData destroys the previous record, and the container's
  // destructor destroys what its own children still hold.
  LayoutManagerData *data = nullptr;
  int dataDestroyed = 0; // records this node destroyed through setManagerData
  LayoutProperties *props = nullptr;
  std::vector<std::string> *log = nullptr;
  LayoutElement *element() { return (LayoutElement *)this; }
};

struct TestContainer;

namespace layout_test {

// Undoes element(), so it is valid only for elements that really are a TestNode.
inline TestNode *node(LayoutElement *e) { return (TestNode *)(void *)e; }
// A null log switches recording off; the setters still store their values.
inline void say(TestNode *n, const std::string &what) {
  if (n->log != nullptr) n->log->push_back(n->name + "." + what);
}
inline std::string pair(const LayoutPair &p) {
  return std::to_string(p.x) + " " + std::to_string(p.y);
}

inline int getDimension(LayoutElement *e, LayoutPair *o) { *o = node(e)->dim; return 0; }
inline int setDimension(LayoutElement *e, const LayoutPair *v) {
  node(e)->dim = *v;
  say(node(e), "setDimension " + pair(*v));
  return 0;
}
inline int getTranslation(LayoutElement *e, LayoutPair *o) { *o = node(e)->pos; return 0; }
inline int setTranslation(LayoutElement *e, const LayoutPair *v) {
  node(e)->pos = *v;
  say(node(e), "setTranslation " + pair(*v));
  return 0;
}
inline int getScale(LayoutElement *e, LayoutPair *o) { *o = node(e)->scale; return 0; }
inline int setScale(LayoutElement *e, const LayoutPair *v) {
  node(e)->scale = *v;
  say(node(e), "setScale " + pair(*v));
  return 0;
}
inline int getRotation(LayoutElement *e, LayoutPair *o) { *o = node(e)->rot; return 0; }
// A single angle is stored in x and y is cleared, so getRotation answers {a, 0}.
inline int setRotation(LayoutElement *e, int32_t a) {
  node(e)->rot = {a, 0};
  say(node(e), "setRotation " + std::to_string(a));
  return 0;
}
inline int getHighlight(LayoutElement *e, int32_t *o) { *o = node(e)->highlight; return 0; }
inline int setHighlight(LayoutElement *e, int32_t v) {
  node(e)->highlight = v;
  say(node(e), "setHighlight " + std::to_string(v));
  return 0;
}
inline int getSize(LayoutElement *e, LayoutPair *o) { *o = node(e)->dim; return 0; }
// The box is half open and uses neither scale nor rotation: with pos.x 10 and dim.x 20, x from 10
// to 29 hits and 30 misses.
inline int hitTest(LayoutElement *e, const LayoutPair *p) {
  TestNode *n = node(e);
  return p->x >= n->pos.x && p->x < n->pos.x + n->dim.x && p->y >= n->pos.y &&
         p->y < n->pos.y + n->dim.y;
}
inline int getOne(LayoutElement *) { return 1; }
inline int setInt(LayoutElement *, int) { return 0; }
inline int getVisibility(LayoutElement *e) { return node(e)->visible; }
// Stored without a log line, so a test has to look at the visible field to see the change.
inline int setVisibility(LayoutElement *e, int v) {
  node(e)->visible = v;
  return 0;
}
inline int getEnabled(LayoutElement *e) { return node(e)->enabled; }
inline int getAlpha(LayoutElement *e) { return node(e)->alpha; }
inline int setAlpha(LayoutElement *e, int a) {
  node(e)->alpha = a;
  say(node(e), "setAlpha " + std::to_string(a));
  return 0;
}
inline int32_t getZ(LayoutElement *e) { return node(e)->z; }
inline int setZ(LayoutElement *e, int32_t z) {
  node(e)->z = z;
  say(node(e), "setZ " + std::to_string(z));
  return 0;
}
inline int getOrigin(LayoutElement *e, LayoutPair *o) { *o = node(e)->origin; return 0; }
// Only the latest pair is kept, and the geometry fields are not touched: a second call overwrites
// the first.
inline int setAnimationProperty(LayoutElement *e, int property, int32_t value) {
  node(e)->lastProperty = property;
  node(e)->lastPropertyValue = value;
  return 0;
}
inline LayoutManagerData *getManagerData(LayoutElement *e) { return node(e)->data; }
// Takes ownership of d. The old record is logged and destroyed before d is stored, so d must not
// be the record already held; null just drops the old one.
inline int setManagerData(LayoutElement *e, LayoutManagerData *d) {
  TestNode *n = node(e);
  if (n->data != nullptr) {
    n->dataDestroyed++;
    say(n, "destroyData");
    n->data->destroy(n->data);
  }
  n->data = d;
  return 0;
}
inline int addProperty(LayoutElement *e, LayoutProperty *p) {
  return LayoutProperties_addProperty(node(e)->props, p);
}
inline int removeProperty(LayoutElement *e, LayoutProperty *p) {
  return LayoutProperties_removeProperty(node(e)->props, p);
}
inline int foreachProperty(LayoutElement *e, LayoutProperties_Fn fn, const LayoutProperty *f,
                           void *d) {
  return LayoutProperties_foreach(node(e)->props, fn, f, d);
}
inline int getProperties(LayoutElement *e, const LayoutProperty *f, Enumerator **out) {
  return LayoutProperties_getProperties(node(e)->props, f, out);
}
inline int enableProperties(LayoutElement *e, const LayoutProperty *f) {
  return LayoutProperties_enableProperties(node(e)->props, f);
}
inline int disableProperties(LayoutElement *e, const LayoutProperty *f) {
  return LayoutProperties_disableProperties(node(e)->props, f);
}
inline int queryProperties(LayoutElement *e, const LayoutProperty *f) {
  return LayoutProperties_queryProperties(node(e)->props, f);
}
inline int getMatrix3D(LayoutElement *e, void *o) {
  *(Matrix *)o = node(e)->matrix;
  return 0;
}
inline int setMatrix3D(LayoutElement *e, const void *m) {
  node(e)->matrix = *(const Matrix *)m;
  return 0;
}
// Without a camera the answer is 8 and the output is left unwritten; setCamera3D raises hasCamera,
// after which the copy succeeds.
inline int getCamera3D(LayoutElement *e, void *o) {
  if (!node(e)->hasCamera) return 8;
  *(Camera *)o = node(e)->camera;
  return 0;
}
inline int setCamera3D(LayoutElement *e, const void *c) {
  node(e)->camera = *(const Camera *)c;
  node(e)->hasCamera = 1;
  return 0;
}
inline int getLocalBounds3D(LayoutElement *e, void *o) {
  *(BoundingBox3D *)o = node(e)->bounds;
  return 0;
}

// The tables are filled by position, so the order here must follow LayoutElement_Methods exactly.
// getSize fills three slots in a row, all answering dim, and setInt takes the set-enabled call
// without changing the node.
#define LAYOUT_TEST_ELEMENT_SLOTS                                                                  \
  getDimension, setDimension, getTranslation, setTranslation, getScale, setScale, getRotation,     \
      setRotation, getHighlight, setHighlight, getSize, getSize, getSize, hitTest, getVisibility,   \
      setVisibility, getEnabled, setInt, getAlpha, setAlpha, getZ, setZ, getOrigin, setAnimationProperty,              \
      getManagerData, setManagerData, addProperty, removeProperty, foreachProperty, getProperties,  \
      enableProperties, disableProperties, queryProperties, getMatrix3D, setMatrix3D, getCamera3D, \
      setCamera3D, getLocalBounds3D

inline const LayoutElement_Methods ElementMethods = {LAYOUT_TEST_ELEMENT_SLOTS};

// An enumerator over the container's child slots.
struct ChildEnumerator {
  const Enumerator_Methods *methods;
  TestContainer *c;
  // Position of the current child; -1 means before the first, so a move is needed before the first
  // read.
  int index;
};

int enumReset(Enumerator *e);
int enumMoveNext(Enumerator *e);
// Moving by an offset is not offered: the answer is 0 and the index stays put.
inline int enumMove(Enumerator *, int) { return 0; }
int enumGetCurrent(Enumerator *e, void **out);
inline void enumClose(Enumerator *e) { delete (ChildEnumerator *)(void *)e; }
inline const Enumerator_Methods ChildEnumeratorMethods = {enumReset, enumMoveNext, enumMove,
                                                         enumGetCurrent, enumClose};

int cLayout(LayoutContainer *c);
int cLayoutElement(LayoutContainer *c, LayoutElement *e);
int cGetLayoutManager(LayoutContainer *c, LayoutManager **out);
int cSetLayoutManager(LayoutContainer *c, LayoutManager *m);
int cGetDirection(LayoutContainer *c, int *out);
int cSetDirection(LayoutContainer *c, int d);
int cGetNumElements(LayoutContainer *c);
int cForeach(LayoutContainer *c, LayoutContainer_ForeachFn fn, void *data);
int cGetEnumerator(LayoutContainer *c, Enumerator **out);

// The element slots come first, so the panel can also be handled as a plain LayoutElement through
// the same table pointer.
inline const LayoutContainer_Methods ContainerMethods = {
    {LAYOUT_TEST_ELEMENT_SLOTS}, cLayout, cLayoutElement, cGetLayoutManager, cSetLayoutManager,
    cGetDirection, cSetDirection, cGetNumElements, cForeach, cGetEnumerator};

} // namespace layout_test

struct TestContainer : TestNode {
  std::vector<TestNode *> children; // null slots allowed
  // Holds nodes by pointer so that their addresses survive growth of the vector; add() hands out
  // raw pointers that children also stores.
  std::vector<std::unique_ptr<TestNode>> owned;
  LayoutManager *manager = nullptr;
  int direction = 0;
  // 1 while the manager is running, 0 otherwise; cLayout and cLayoutElement return at once when it
  // is set.
  int depth = 0;
  int enumeratorError = 0; // nonzero: getEnumerator and foreach fail with it
  int layouts = 0;         // manager layouts run
  int countOverride = -1;  // 0 or more: getNumElements answers this

  TestContainer(Kelda_Context *ctx, int w, int h, std::vector<std::string> *log_) {
    methods = &layout_test::ContainerMethods;
    name = "panel";
    dim = {w, h};
    log = log_;
    LayoutProperties_create(ctx, &props);
  }
  // The manager goes first, while the children, their data and their properties still exist. The
  // nodes themselves are freed after this body, when owned is destroyed.
  ~TestContainer() {
    if (manager != nullptr) manager->methods->destroy(manager);
    for (auto &n : owned) {
      if (n->data != nullptr) n->data->destroy(n->data);
      LayoutProperties_destroy(n->props);
    }
    LayoutProperties_destroy(props);
  }
  LayoutContainer *container() { return (LayoutContainer *)(TestNode *)this; }

  // Creates a child the container owns and appends it to the layout order. The child shares the
  // panel's log and gets its own properties, which the container's destructor releases.
  TestNode *add(Kelda_Context *ctx, const std::string &n, LayoutPair size, LayoutPair at = {0, 0}) {
    owned.push_back(std::make_unique<TestNode>());
    TestNode *c = owned.back().get();
    c->methods = &layout_test::ElementMethods;
    c->name = n;
    c->dim = size;
    c->pos = at;
    c->log = log;
    LayoutProperties_create(ctx, &c->props);
    children.push_back(c);
    return c;
  }

  // Goes through the operation table rather than calling cSetLayoutManager directly, so the
  // replacement steps there apply; the container then owns m.
  void install(LayoutManager *m) { container()->methods->setLayoutManager(container(), m); }
  int layout() { return container()->methods->layout(container()); }
};

namespace layout_test {

inline TestContainer *tc(LayoutContainer *c) { return (TestContainer *)(TestNode *)c; }

inline int enumReset(Enumerator *e) {
  ((ChildEnumerator *)(void *)e)->index = -1;
  return 0;
}
// With two children the index goes from -1 to 0 to 1, answering 1 each time; the third call
// answers 0 and leaves the index at 1, on the last child.
inline int enumMoveNext(Enumerator *e) {
  ChildEnumerator *ce = (ChildEnumerator *)(void *)e;
  if (ce->index + 1 >= (int)ce->c->children.size()) return 0;
  ce->index++;
  return 1;
}
// Valid only after enumMoveNext has answered 1, since the index is used unchecked. A null slot
// gives a null element with result 0.
inline int enumGetCurrent(Enumerator *e, void **out) {
  ChildEnumerator *ce = (ChildEnumerator *)(void *)e;
  *out = ce->c->children[ce->index];
  return 0;
}

// With no manager, or when called from inside a running layout, it answers 0 and layouts does not
// rise. Otherwise the manager's own result is passed on.
inline int cLayout(LayoutContainer *c) {
  TestContainer *t = tc(c);
  if (t->manager == nullptr || t->depth > 0) return 0;
  t->depth = 1;
  t->layouts++;
  int rc = t->manager->methods->layout(t->manager, c);
  t->depth = 0;
  return rc;
}
inline int cLayoutElement(LayoutContainer *c, LayoutElement *e) {
  TestContainer *t = tc(c);
  if (t->manager == nullptr || t->depth > 0) return 0;
  t->depth = 1;
  t->layouts++;
  // A manager may leave layoutElement null; the whole container is then laid out instead, and
  // layouts rises by one either way.
  int rc = t->manager->methods->layoutElement != nullptr
               ? t->manager->methods->layoutElement(t->manager, c, e)
               : t->manager->methods->layout(t->manager, c);
  t->depth = 0;
  return rc;
}
inline int cGetLayoutManager(LayoutContainer *c, LayoutManager **out) {
  *out = tc(c)->manager;
  return 0;
}
inline int cSetLayoutManager(LayoutContainer *c, LayoutManager *m) {
  TestContainer *t = tc(c);
  // Must come before the old manager is destroyed, while the manager that the per-child records
  // belong to still exists.
  LayoutContainer_Helper_discardManagerData(c);
  if (t->manager != nullptr) {
    if (t->log != nullptr) t->log->push_back("panel.destroyManager");
    t->manager->methods->destroy(t->manager);
  }
  t->manager = m;
  return 0;
}
inline int cGetDirection(LayoutContainer *c, int *out) {
  *out = tc(c)->direction;
  return 0;
}
inline int cSetDirection(LayoutContainer *c, int d) {
  tc(c)->direction = d;
  return 0;
}
// The override changes only this answer; cForeach and the enumerator still walk the real children,
// so a test can make the count and the walk disagree.
inline int cGetNumElements(LayoutContainer *c) {
  return tc(c)->countOverride >= 0 ? tc(c)->countOverride : (int)tc(c)->children.size();
}
// Null slots reach the callback as null elements, and a callback result of 0 ends the walk early,
// still with result 0. A set enumeratorError is returned before any callback runs.
inline int cForeach(LayoutContainer *c, LayoutContainer_ForeachFn fn, void *data) {
  if (tc(c)->enumeratorError != 0) return tc(c)->enumeratorError;
  for (TestNode *n : tc(c)->children)
    if (fn(n != nullptr ? n->element() : nullptr, data) == 0) break;
  return 0;
}
inline int cGetEnumerator(LayoutContainer *c, Enumerator **out) {
  *out = nullptr;
  if (tc(c)->enumeratorError != 0) return tc(c)->enumeratorError;
  // Holds a pointer to the container, not a copy of its children, so the container must outlive
  // it. The caller frees it through the close slot.
  ChildEnumerator *e = new ChildEnumerator{&ChildEnumeratorMethods, tc(c), -1};
  *out = (Enumerator *)(void *)e;
  return 0;
}

} // namespace layout_test

