/*
 * Visits laid-out pages through callbacks and answers geometry questions about document objects
 * with those visits. Page walks hand each page to a container tree walk, which feeds the object
 * lists of leaf containers to the caller's function; a page with a reflow view goes through
 * PartialLayout instead. Small structs on the stack carry the caller's function, its data and the
 * result through the void pointer. Document walks recurse into framed documents and keep a running
 * origin. Where both read locks are held, the document's is taken before its visual data's, and
 * results are copied out before the locks go.
 */
#include "libraries/layout/visual_traverse.h"

#include "libraries/edr/tree/edr_visual_data.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/images/image.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/render/layout_objects.h"

namespace {

// Inverted extremes, so that the first joinBox replaces all four sides: joined with {10, 20, 30,
// 40} it becomes exactly that box. Left unjoined it satisfies isEmpty. Its sides must not be added
// or subtracted before that test, as 32-bit arithmetic on them overflows.
const BoundingBox emptyBox = {0x7FFFFFFF, 0x7FFFFFFF, (int32_t)0x80000000, (int32_t)0x80000000};

// A box of zero width or height counts as empty too.
int isEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

// Each side is compared by itself, so even a box without area stretches the result: {0, 0, 10, 10}
// joined with {20, 5, 20, 5} gives {0, 0, 20, 10}.
void joinBox(BoundingBox *a, const BoundingBox &b) {
  if (b.x0 < a->x0) a->x0 = b.x0;
  if (b.y0 < a->y0) a->y0 = b.y0;
  if (b.x1 > a->x1) a->x1 = b.x1;
  if (b.y1 > a->y1) a->y1 = b.y1;
}

// The stored box is relative to the object's own dx and dy; offset is zero in a container walk and
// comes from the view in a reflow walk. With x0 5, dx 100 and offset 0 the left side lies at 105.
BoundingBox placed(const Edr_Layout_StaticObject *o, Point offset) {
  return BoundingBox{o->box.x0 + o->dx + offset.x, o->box.y0 + o->dy + offset.y,
                     o->box.x1 + o->dx + offset.x, o->box.y1 + o->dy + offset.y};
}

} // namespace

namespace {

// The reflow view a page shown in reflow mode carries on its first container.
PartialLayout *reflowViewOf(const Edr_Layout_Page *page) {
  return page != nullptr && page->root != nullptr ? page->root->reflow : nullptr;
}

} // namespace

// Wider than the test in Edr_Visual_traverseStaticObjsInSinglePage, which looks for the view
// alone: a page in mode 2 without a view counts as reflowed here but is walked by its container
// tree.
int Edr_Visual_isReflow(const Edr_Layout_Page *page) {
  return page != nullptr && (page->mode == 2 || reflowViewOf(page) != nullptr);
}

// The flag is read after the callback, so one already set on entry still lets one page through. A
// non-null answer wins over the flag. The next pointer is read after fn returns, so fn must leave
// the page in place.
void *Edr_Visual_traversePagesInPageList(Edr_Layout_Page *first, Edr_Visual_PageFn fn, void *data,
                                         int *stop) {
  for (Edr_Layout_Page *p = first; p != nullptr; p = p->next) {
    void *r = fn(p, data, stop);
    if (r != nullptr) return r;
    if (*stop & 1) return nullptr;
  }
  return nullptr;
}

// Covers the top-level chain only: a nested container is itself given to fn and its contents are
// not entered.
int Edr_Visual_traverseContainersInSinglePage(Edr_Layout_Page *page, Edr_Visual_ContainerFn fn,
                                              void *data, int *stop) {
  for (Layout_Container *c = page->root; c != nullptr; c = c->next) {
    int r = fn(page, c, data, stop);
    if (r != 0) return r;
    if (*stop & 1) return 0;
  }
  return 0;
}

int Edr_Visual_traverseContainersInPageList(Edr_Layout_Page *first, Edr_Visual_ContainerFn fn,
                                            void *data, int *stop) {
  for (Edr_Layout_Page *p = first; p != nullptr; p = p->next) {
    int r = Edr_Visual_traverseContainersInSinglePage(p, fn, data, stop);
    // After a stop r is 0 here, so a stopped walk and a completed one return the same value; the
    // caller tells them apart by its flag.
    if (r != 0 || (*stop & 1)) return r;
  }
  return 0;
}

namespace {

// The tree walk: depth first from container along its siblings.
int treeWalk(Edr_Layout_Page *page, Layout_Container *container, Edr_Visual_ContainerFn fn,
             void *data, int *stop) {
  // Siblings still to be visited after a nested chain. Keeping them on the heap means deep nesting
  // does not use up the call stack.
  Layout_Container **stack = nullptr;
  int depth = 0, capacity = 0, result = 0;
  Layout_Container *c = container;
  // A null c marks the end of a chain, and the walk resumes at the latest saved sibling. For A, N
  // (nested: C, D), E it visits A, saves E, visits C and D, then takes E back.
  while (c != nullptr || depth > 0) {
    if (c == nullptr) {
      c = stack[--depth];
      continue;
    }
    // A nested container without content falls through to its sibling. View containers are neither
    // entered nor given to fn, which is why view lookups use allContainers.
    if (c->kind == Layout_Container_Nested && c->content != nullptr) {
      // Only real siblings are saved, so an entry taken back is never null and a nested container
      // at the end of its chain takes no space.
      if (c->next != nullptr) {
        if (depth == capacity) {
          // The result goes to a separate variable because a failed realloc leaves the old block
          // allocated, and the free at the end still needs its address.
          Layout_Container **grown = (Layout_Container **)Pal_Mem_realloc(
              stack, sizeof(*stack) * (size_t)(capacity + 4));
          if (grown == nullptr) {
            result = 1;
            break;
          }
          stack = grown;
          capacity += 4;
        }
        stack[depth++] = c->next;
      }
      c = (Layout_Container *)c->content;
      continue;
    }
    if (c->kind == Layout_Container_Objects) {
      // Any non-zero value ends this walk, Edr_Visual_Continue included; objectsOfContainer turns
      // that one into 0 before it gets here.
      result = fn(page, c, data, stop);
      if (result != 0 || (*stop & 1)) break;
    }
    c = c->next;
  }
  Pal_Mem_free(stack);
  return result;
}

} // namespace

int Edr_Visual_traverseStaticContainerTree(Edr_Layout_Page *page, Layout_Container *container,
                                           Edr_Visual_ContainerFn fn, void *data, int *stop) {
  return treeWalk(page, container, fn, data, stop);
}

namespace {

// Lets an object callback travel through the container walk, whose own callback type has no room
// for it.
struct ObjWalk {
  Edr_Visual_ObjFn fn;
  void *data;
};

int objectsOfContainer(Edr_Layout_Page *page, Layout_Container *c, void *data, int *stop) {
  ObjWalk *w = (ObjWalk *)data;
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr;) {
    // Read before the callback, so fn may unlink the object it is given, though not the one after
    // it.
    Edr_Layout_StaticObject *next = o->next;
    int r = w->fn(o, w->data, page, c, Point{0, 0}, stop);
    // Edr_Visual_Continue is non-zero yet must not end the walk, so it is singled out here.
    if (r != 0 && r != Edr_Visual_Continue) return r;
    if (*stop & 1) return 0;
    o = next;
  }
  return 0;
}

} // namespace

int Edr_Visual_traverseStaticObjsInContainer(Edr_Layout_Page *page, Layout_Container *container,
                                             Edr_Visual_ObjFn fn, void *data, int *stop) {
  // The container's tree and its siblings' after it.
  ObjWalk w = {fn, data};
  return treeWalk(page, container, objectsOfContainer, &w, stop);
}

namespace {

struct ReflowWalk {
  Edr_Visual_ObjFn fn;
  void *data;
  int *stop; // the caller's flag
};

// Gives fn the caller's flag, then copies it to the flag the reflow walk handed in, so that one
// stop reaches both the caller and the walk.
int reflowObject(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page,
                 Layout_Container *c, Point offset, int *stop) {
  ReflowWalk *w = (ReflowWalk *)data;
  int r = w->fn(o, w->data, page, c, offset, w->stop);
  *stop = *w->stop;
  return r;
}

} // namespace

int Edr_Visual_traverseStaticObjsInSinglePage(Edr_Layout_Page *page, Edr_Visual_ObjFn fn,
                                              void *data, int *stop) {
  // A reflowed page's objects live in its reflow view: the objects in view,
  // each with the offset that places it in the view.
  if (page->root != nullptr && page->root->reflow != nullptr) {
    ReflowWalk r = {fn, data, stop};
    int options = 0;
    return PartialLayout_traverseStaticObjs(page, page->root->reflow, reflowObject, &r, &options);
  }
  ObjWalk w = {fn, data};
  // A page without a root gives a null container, for which the walk visits nothing and returns 0.
  return Edr_Visual_traverseStaticContainerTree(page, page->root, objectsOfContainer, &w, stop);
}

int Edr_Visual_traverseStaticObjsInPageList(Edr_Layout_Page *first, Edr_Visual_ObjFn fn,
                                            void *data, int *stop) {
  for (Edr_Layout_Page *p = first; p != nullptr; p = p->next) {
    int r = Edr_Visual_traverseStaticObjsInSinglePage(p, fn, data, stop);
    if (r != 0 || (*stop & 1)) return r;
  }
  return 0;
}

/* ---- documents ------------------------------------------------------------------------- */

namespace {

// One record serves all nesting levels: origin belongs to the document being visited, and stop,
// once set at any depth, ends the levels above as well.
struct DocsWalk {
  Edr_Visual_DocFn fn;
  void *data;
  Point origin;
  int stop;
  int result;
  Edr *doc;
};

int walkDoc(DocsWalk *w, Edr *doc);

int docsPre(Edr *doc, Edr_Obj obj, int *stop, int *, void *data) {
  DocsWalk *w = (DocsWalk *)data;
  if (Edr_getObjectType(obj) != Edr_ObjectType_View) return 0;
  Edr *nested = Edr_getViewData(obj)->document;
  if (nested == nullptr) return 0;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  BoundingBox box;
  int32_t index;
  // The lock covers only the lookup, which copies the box out. It is released before the
  // recursion, where callbacks such as familyDoc lock the visual data of the document they are
  // given.
  Edr_readLockVisualData(doc);
  Layout_getBoundsBoxView(vd == nullptr ? nullptr : vd->pages, obj, &box, &index);
  Edr_readUnlockVisualData(doc);
  // A view that was not laid out yields the inverted empty box; adding its extreme sides to the
  // origin would overflow.
  if (isEmpty(box)) return 0;
  // Added before the recursion and taken off after it, so that the next frame starts from its
  // parent's origin again. A view with x0 100 and y1 -200 in the top document gives (100, -200);
  // one inside it with x0 10 and y1 -20 gives (110, -220).
  w->origin.x += box.x0;
  w->origin.y += box.y1;
  int r = walkDoc(w, nested);
  w->origin.x -= box.x0;
  w->origin.y -= box.y1;
  if (r != 0) return r;
  // The shared flag has to be passed on to the traversal of each enclosing document, since each
  // has a flag of its own.
  if (w->stop) *stop = 1;
  return 0;
}

// Calls fn for the document before any of its frames. The document's read lock stays held during
// the recursion, so locks nest from the outer document to the inner ones.
int walkDoc(DocsWalk *w, Edr *doc) {
  Edr_readLockDocument(doc);
  int r = w->fn(doc, w->origin, &w->stop, w->data);
  if (r == 0 && !w->stop) r = Edr_traverse(doc, docsPre, nullptr, w, 0, doc->root);
  Edr_readUnlockDocument(doc);
  return r;
}

} // namespace

int Edr_Layout_traverseDocs(Edr_Visual_DocFn fn, void *data, Edr *doc) {
  if (doc == nullptr || fn == nullptr) return Error_MissingArgument;
  DocsWalk w = {fn, data, Point{0, 0}, 0, 0, doc};
  return walkDoc(&w, doc);
}

namespace {

// top marks the document that pageIndex applies to; framed documents are walked whole.
struct FamilyWalk {
  Edr *top;
  int32_t pageIndex;
  Edr_Visual_ObjFn fn;
  void *data;
  Point *origin;
};

int familyDoc(Edr *doc, Point origin, int *stop, void *data) {
  FamilyWalk *f = (FamilyWalk *)data;
  // Object callbacks have no parameter for the document's origin, so it is stored where the caller
  // can read it before the first object arrives.
  if (f->origin != nullptr) *f->origin = origin;
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int r = 0;
  int pageStop = 0;
  if (vd != nullptr) {
    int32_t i = 0;
    for (Edr_Layout_Page *p = vd->pages; p != nullptr; p = p->next, i++) {
      // Skipped pages still advance i. With pageIndex 2 only the third page of the top document is
      // walked, but all pages of a framed one.
      if (doc == f->top && f->pageIndex != -1 && i != f->pageIndex) continue;
      r = Edr_Visual_traverseStaticObjsInSinglePage(p, f->fn, f->data, &pageStop);
      if (r != 0 || (pageStop & 1)) break;
    }
  }
  Edr_readUnlockVisualData(doc);
  // Carries a stop from the page walk over to the document walk, so that no further framed
  // document is visited.
  if (pageStop & 1) *stop = 1;
  return r;
}

} // namespace

int Edr_Visual_traverseStaticObjsInDocFamily(Edr *doc, Edr_Visual_ObjFn fn, void *data,
                                             int32_t pageIndex, Point *origin) {
  if (doc == nullptr || fn == nullptr) return Error_MissingArgument;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  // The first page decides for the whole document. In reflow the document is walked alone, with
  // origin (0, 0), and its frames are not entered.
  int reflow = vd != nullptr && vd->pages != nullptr && Edr_Visual_isReflow(vd->pages);
  Edr_readUnlockVisualData(doc);
  int r;
  if (reflow) {
    FamilyWalk f = {doc, pageIndex, fn, data, origin};
    int stop = 0;
    r = familyDoc(doc, Point{0, 0}, &stop, &f);
  } else {
    FamilyWalk f = {doc, pageIndex, fn, data, origin};
    // walkDoc takes the document's read lock again while it is held here, so this relies on read
    // locks that nest.
    r = Edr_Layout_traverseDocs(familyDoc, &f, doc);
  }
  Edr_readUnlockDocument(doc);
  return r;
}

/* ---- representations of one object ----------------------------------------------------- */

int Edr_Layout_representsEdrObject(const Edr_Layout_StaticObject *object, Edr_Obj obj) {
  return object != nullptr && obj != nullptr && object->source == obj;
}

namespace {

struct Children {
  Edr_Obj obj;
  Layout_ChildFn fn;
  void *data;
};

// Objects without a source are passed over before the ancestor test. A Layout_ChildFn gets no stop
// flag; it ends the walk by returning a non-zero value other than Edr_Visual_Continue.
int childrenCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *c,
               Point offset, int *) {
  Children *ch = (Children *)data;
  if (o->source == nullptr || !Edr_Object_isAncestor(o->source, ch->obj)) return 0;
  return ch->fn(ch->data, o, page, c, offset);
}

} // namespace

int Layout_findChildren(Edr_Obj obj, Edr_Layout_Page *pages, Layout_ChildFn fn, void *data) {
  if (obj == nullptr || fn == nullptr) return 0;
  Children ch = {obj, fn, data};
  int stop = 0;
  return Edr_Visual_traverseStaticObjsInPageList(pages, childrenCb, &ch, &stop);
}

namespace {

struct Bounds {
  BoundingBox box;
  Edr_Layout_Page *page;
};

// The box grows over the representations on all pages while page keeps the first one met: an
// object split over the pages with index 2 and 3 gives the union of both boxes and index 2.
int boundsCb(void *data, Edr_Layout_StaticObject *o, Edr_Layout_Page *page, Layout_Container *,
             Point offset) {
  Bounds *b = (Bounds *)data;
  joinBox(&b->box, placed(o, offset));
  if (b->page == nullptr) b->page = page;
  return 0;
}

// The page is only compared by address, never read, so null simply gives -1.
int32_t indexIn(Edr_Layout_Page *pages, const Edr_Layout_Page *page) {
  int32_t i = 0;
  for (Edr_Layout_Page *p = pages; p != nullptr; p = p->next, i++)
    if (p == page) return i;
  return -1;
}

} // namespace

int Layout_getBoundsBox(Edr_Layout_Page *pages, Edr_Obj obj, BoundingBox *box, int32_t *pageIndex) {
  Bounds b = {emptyBox, nullptr};
  int r = Layout_findChildren(obj, pages, boundsCb, &b);
  *box = b.box;
  *pageIndex = b.page == nullptr ? -1 : indexIn(pages, b.page);
  return r;
}

namespace {

struct ViewFind {
  Edr_Obj frame;
  Layout_Container *found;
};

int viewCb(Edr_Layout_Page *, Layout_Container *c, void *data, int *stop) {
  ViewFind *v = (ViewFind *)data;
  if (c->kind == Layout_Container_View && c->content != nullptr) {
    Edr_Obj view = (Edr_Obj)c->content;
    // The frame may be given as the view object itself, as docsPre does, or as the view's parent.
    if (view == v->frame || view->parent == v->frame) {
      v->found = c;
      *stop = 1;
    }
  }
  return 0;
}

// Visits every container of a page's tree, views and nested chains included.
int allContainers(Edr_Layout_Page *page, Layout_Container *c, Edr_Visual_ContainerFn fn, void *data,
                  int *stop) {
  // A container goes to fn before the chain nested in it, and null content ends the inner call at
  // once. The recursion is as deep as the nesting.
  for (; c != nullptr; c = c->next) {
    int r = fn(page, c, data, stop);
    if (r != 0 || (*stop & 1)) return r;
    if (c->kind == Layout_Container_Nested) {
      r = allContainers(page, (Layout_Container *)c->content, fn, data, stop);
      if (r != 0 || (*stop & 1)) return r;
    }
  }
  return 0;
}

} // namespace

void Layout_getBoundsBoxView(Edr_Layout_Page *pages, Edr_Obj frame, BoundingBox *box,
                             int32_t *pageIndex) {
  *box = emptyBox;
  *pageIndex = -1;
  int32_t i = 0;
  for (Edr_Layout_Page *p = pages; p != nullptr; p = p->next, i++) {
    ViewFind v = {frame, nullptr};
    int stop = 0;
    // The result can be ignored because viewCb returns nothing but 0; a find shows in v.found.
    allContainers(p, p->root, viewCb, &v, &stop);
    if (v.found != nullptr) {
      *box = v.found->box;
      *pageIndex = i;
      return;
    }
  }
}

namespace {

// found is only ever set to 1, so the caller has to clear it first.
struct Apply {
  Edr_Obj obj;
  Edr_Visual_ApplyFn fn;
  void *data;
  int *found;
  int all;
};

int applyCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *,
            Point offset, int *stop) {
  Apply *a = (Apply *)data;
  // Matches the object itself, not its descendants as childrenCb does. found is set before fn runs
  // and so stays 1 when fn fails.
  if (o->source != a->obj) return 0;
  *a->found = 1;
  int r = a->fn(o, offset, a->data);
  if (r != 0) return r;
  if (!a->all) *stop = 1;
  return 0;
}

} // namespace

int Edr_Layout_applyToPageVisualRepresentation(Edr_Layout_Page *page, Edr_Obj obj,
                                               Edr_Visual_ApplyFn fn, void *data, int *found,
                                               int all) {
  Apply a = {obj, fn, data, found, all};
  int stop = 0;
  return Edr_Visual_traverseStaticObjsInSinglePage(page, applyCb, &a, &stop);
}

int Edr_Layout_applyToContainerVisualRepresentation(Edr_Layout_Page *page, Layout_Container *c,
                                                    Edr_Obj obj, Edr_Visual_ApplyFn fn, void *data,
                                                    int *found, int all) {
  Apply a = {obj, fn, data, found, all};
  int stop = 0;
  return Edr_Visual_traverseStaticObjsInContainer(page, c, applyCb, &a, &stop);
}

namespace {

// stopped outlives the per-page flag and tells Edr_Visual_apply that a callback ended the walk,
// which a return value of 0 cannot show.
struct VisualApply {
  Edr_Obj obj;
  Edr_Visual_ObjFn fn;
  void *data;
  int stopped;
};

int visualApplyCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page,
                  Layout_Container *c, Point offset, int *stop) {
  VisualApply *a = (VisualApply *)data;
  if (o->source != a->obj) return 0;
  int r = a->fn(o, a->data, page, c, offset, stop);
  if (*stop & 1) a->stopped = 1;
  return r;
}

} // namespace

int Edr_Visual_apply(Edr *doc, Edr_Obj obj, Edr_Visual_ObjFn fn, void *data) {
  if (doc == nullptr || obj == nullptr || fn == nullptr) return Error_MissingArgument;
  int section = 0;
  Edr_readLockDocument(doc);
  // Error_NotFound means the object belongs to no section, so every page is a candidate.
  int anySection = Edr_Obj_getSectionNumber(doc, obj, &section) == Error_NotFound;
  Edr_readUnlockDocument(doc);
  VisualApply a = {obj, fn, data, 0};
  int r = 0;
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  Edr_Layout_Page *p = vd == nullptr ? nullptr : vd->pages;
  // Relies on pages being in ascending order of section: for pages of sections 1, 1, 2, 2, 3 and
  // section 2, two are skipped, two walked, and the loop ends at the fifth.
  if (!anySection)
    while (p != nullptr && p->section < section) p = p->next;
  for (; p != nullptr && (anySection || p->section <= section); p = p->next) {
    int stop = 0;
    r = Edr_Visual_traverseStaticObjsInSinglePage(p, visualApplyCb, &a, &stop);
    if (r != 0 || a.stopped) break;
  }
  Edr_readUnlockVisualData(doc);
  // A stop counts before r. A callback that matched but neither stopped nor returned a value still
  // ends in Error_NotFound, so queries built on this must set the flag to report success.
  if (a.stopped) return 0;
  return r != 0 ? r : Error_NotFound;
}

namespace {

int singleBoundsCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *, Layout_Container *,
                   Point offset, int *stop) {
  *(BoundingBox *)data = placed(o, offset);
  *stop = 1;
  return 0;
}

} // namespace

int Edr_Visual_getSingleObjBounds(Edr *doc, Edr_Obj obj, BoundingBox *box) {
  if (box == nullptr) return Error_MissingArgument;
  // singleBoundsCb takes the box itself as its data and stops at the first match; when there is
  // none the box is left unchanged.
  return Edr_Visual_apply(doc, obj, singleBoundsCb, box);
}

// Takes no lock: the caller holds the visual data's read lock, as Edr_Visual_getAnchor does.
int32_t Edr_Visual_pageIndex(Edr *doc, const Edr_Layout_Page *page) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  return vd == nullptr ? -1 : indexIn(vd->pages, page);
}

namespace {

// A null page means nothing was found; the zero box alone does not show it.
struct Position {
  Edr_Obj obj;
  BoundingBox box;
  Edr_Layout_Page *page;
};

int positionCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *,
               Point offset, int *stop) {
  Position *p = (Position *)data;
  if (o->source != p->obj) return 0;
  p->box = placed(o, offset);
  p->page = page;
  *stop = 1;
  return 0;
}

// Units of 1/65536 inch to pixels at 96 per inch, rounded half up and
// truncated toward zero; 64-bit so that tall pages do not overflow.
int32_t toPixels(int64_t units) { return (int32_t)((units * 96 + 0x8000) / 0x10000); }

} // namespace

void Edr_Obj_getLayoutPosition(Edr *doc, Edr_Obj obj, int32_t *x, int32_t *y, int32_t *width,
                               int32_t *height, int32_t *pageIndex) {
  Position p = {obj, {0, 0, 0, 0}, nullptr};
  int32_t index = -1;
  if (doc != nullptr && obj != nullptr) {
    Edr_readLockDocument(doc);
    Edr_readLockVisualData(doc);
    Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
    int stop = 0;
    if (vd != nullptr) {
      Edr_Visual_traverseStaticObjsInPageList(vd->pages, positionCb, &p, &stop);
      // Looked up while the lock is still held, since the list is walked again.
      if (p.page != nullptr) index = indexIn(vd->pages, p.page);
    }
    Edr_readUnlockVisualData(doc);
    Edr_readUnlockDocument(doc);
  }
  int found = p.page != nullptr;
  // For example 65536 units, one inch, give 96 pixels.
  if (x != nullptr) *x = found ? toPixels(p.box.x0) : 0;
  // Heights grow upwards and rows downwards, so the top edge is negated, widened first so that the
  // lowest 32-bit value does not overflow. A y1 of -32768, half an inch below the page top, gives
  // row 48.
  if (y != nullptr) *y = found ? toPixels(-(int64_t)p.box.y1) : 0;
  // Rounded from the difference, not from the rounded edges, so x plus width can miss the right
  // edge by a pixel: sides 300 and 600 round to 0 and 1, but their distance of 300 rounds to 0.
  if (width != nullptr) *width = found ? toPixels((int64_t)p.box.x1 - p.box.x0) : 0;
  if (height != nullptr) *height = found ? toPixels((int64_t)p.box.y1 - p.box.y0) : 0;
  // Not found gives 0 here, the same as the first page, where Layout_getBoundsBox gives -1.
  if (pageIndex != nullptr) *pageIndex = found ? index : 0;
}

/* ---- anchors, redraws and scrolling ------------------------------------------------------- */

namespace {

struct Anchor {
  Edr_Obj obj;
  int32_t offset;
  Point point;
  Edr_Layout_Page *page;
  int found;
};

// Has no source test of its own, because visualApplyCb passes on only representations of the
// wanted object. Anything but text is anchored at its box, whatever the offset.
int anchorCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *,
             Point offset, int *stop) {
  Anchor *a = (Anchor *)data;
  int32_t advance = 0;
  if (o->kind == LayoutObject_Text) {
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    if (Edr_getObjectType(a->obj) != Edr_ObjectType_Text || t->text == nullptr) return 0;
    Edr_Text *text = Edr_getTextData(a->obj);
    int32_t start = 0;
    if (!Layout_TextPart_sourceOffset(o, text, &start)) return 0;
    // Both ends count, so a position on the border of two parts belongs to the part met first:
    // with parts at 0 to 5 and 5 to 9, offset 5 lies at the end of the first.
    if (a->offset < start || a->offset > start + t->length) return 0;
    if (t->attrs != nullptr && a->offset > start) {
      // Counts from the part's own start: offset 12 in a part starting at 10 measures two
      // characters. The width is in the same units as the box. An error ends the walk and reaches
      // the caller through Edr_Visual_apply.
      int err = Layout_TextAttrs_measure(t->attrs, t->text, a->offset - start, &advance);
      if (err != 0) return err;
    }
  }
  a->found = 1;
  a->page = page;
  // y0 is the lower edge of the box, as heights grow upwards.
  a->point = Point{o->dx + offset.x + o->box.x0 + advance, offset.y + o->dy + o->box.y0};
  *stop = 1;
  return 0;
}

} // namespace

int Edr_Visual_getAnchor(Edr *doc, Edr_Obj obj, int32_t textOffset, int32_t, Point *point,
                         int32_t *pageIndex) {
  if (doc == nullptr || obj == nullptr || point == nullptr) return Error_MissingArgument;
  Anchor a = {obj, textOffset, {0, 0}, nullptr, 0};
  Edr_readLockDocument(doc);
  int err = Edr_Visual_apply(doc, obj, anchorCb, &a);
  // An offset that no part covers leaves found at 0 and the outputs untouched, and err is
  // Error_NotFound.
  if (a.found) {
    *point = a.point;
    Edr_readLockVisualData(doc);
    // Edr_Visual_apply has already released the visual data, so the list is locked anew; a.page is
    // only compared with its entries, not read.
    if (pageIndex != nullptr) *pageIndex = Edr_Visual_pageIndex(doc, a.page);
    Edr_readUnlockVisualData(doc);
  }
  Edr_readUnlockDocument(doc);
  return err;
}

namespace {

// The first representation of an object, passing over images drawn at a
// display resolution the image no longer has.
int updateCb(Edr_Layout_StaticObject *o, void *data, Edr_Layout_Page *page, Layout_Container *c,
             Point offset, int *stop) {
  Position *p = (Position *)data;
  if (o->source != p->obj) return 0;
  if (o->kind == LayoutObject_ImageUrl) {
    const Layout_ImageUrlPart *u = (const Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o);
    int resolution = 0;
    int err = Image_getDispRes(u->image, &resolution);
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    // A failed resolution query counts as no match, so the walk goes on to the next representation
    // instead of ending.
    if (err != 0 || resolution != u->resolution) return 0;
  }
  return positionCb(o, data, page, c, offset, stop);
}

} // namespace

int Layout_queueObjectUpdate(Kelda_Context *, Edr *doc, Edr_Obj obj, void *, void *, int mode,
                             int flag) {
  if (doc == nullptr || obj == nullptr) return 0;
  Position p = {obj, {0, 0, 0, 0}, nullptr};
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int stop = 0;
  if (vd != nullptr) Edr_Visual_traverseStaticObjsInPageList(vd->pages, updateCb, &p, &stop);
  // Holds plain copies of the box, section and page number, so that the update can be queued after
  // both locks are released.
  Layout_DisplayRecord record = {doc, 0, 0, {p.box.x0, p.box.y0, p.box.x1, p.box.y1}};
  if (p.page != nullptr) {
    record.section = p.page->section;
    record.page = p.page->page;
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  if (p.page == nullptr) return 0;
  return Layout_Display_queueUpdate(&record, mode, flag);
}

int Edr_Layout_getScrollPos(Edr *doc, int32_t section, int32_t pageNumber, int32_t *range,
                            int32_t *position) {
  Edr_Layout_Page *page = nullptr;
  // Success leaves the page locked for reading, so each path from here on has to reach
  // Edr_Layout_releasePage; the early return on failure has no page to release.
  int err = Edr_Layout_getPage(&page, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  // Reflowed pages keep their scroll state in their reflow view; the
  // outputs of other pages are left as they are.
  if (page->root != nullptr && page->root->reflow != nullptr) {
    // Read into locals first, so that a failed query leaves the caller's values as they were.
    int32_t r = 0, p = 0;
    err = PartialLayout_getScrollPos(page->root->reflow, &r, &p);
    if (err == 0 && range != nullptr) *range = r;
    if (err == 0 && position != nullptr) *position = p;
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return err;
}

int Edr_Layout_scrollPossible(Edr *doc, int32_t section, int32_t pageNumber, int32_t *up,
                              int32_t *down) {
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  if (page->root != nullptr && page->root->reflow != nullptr) {
    // 2 stands for not yet known and remains the answer unless the reflow view writes another.
    int32_t u = 2, d = 2;
    PartialLayout_scrollPossible(page->root->reflow, &u, &d);
    if (up != nullptr) *up = u;
    if (down != nullptr) *down = d;
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  return err;
}
