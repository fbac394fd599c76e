// Walks over laid-out pages: a document's page list, each page's tree of
// containers, the laid-out objects of leaf containers, and the documents
// shown in frames with their origins; the walk over every representation of
// one document object; and the small queries built on them (an object's box
// and page, its position in pixels, its anchor point).
//
// Coordinates grow upwards: a page spans y from minus its height to 0, so a
// box's top-left corner is (x0, y1). A framed document's origin is the
// top-left corner of the view box that shows it, accumulated over frames.
//
// Every walk stops, returning 0, once a callback sets bit 0 of *stop. Page
// and container walks expect the caller to hold the document's visual data;
// family walks and the queries take the read locks themselves.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_Page;
struct Layout_Container;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

// Walk answer that does not stop an object walk.
enum { Edr_Visual_Continue = 0x610 };

// Laid-out objects: 0 or 1552 go on, any other value stops and is returned.
typedef int (*Edr_Visual_ObjFn)(Edr_Layout_StaticObject *object, void *data,
                                struct Edr_Layout_Page *page, struct Layout_Container *container,
                                Point offset, int *stop);
typedef int (*Edr_Visual_ContainerFn)(struct Edr_Layout_Page *page,
                                      struct Layout_Container *container, void *data, int *stop);
// Pages: null goes on, anything else stops and is returned.
typedef void *(*Edr_Visual_PageFn)(struct Edr_Layout_Page *page, void *data, int *stop);
typedef int (*Edr_Visual_DocFn)(struct Edr *doc, Point origin, int *stop, void *data);

void *Edr_Visual_traversePagesInPageList(struct Edr_Layout_Page *first, Edr_Visual_PageFn fn,
                                         void *data, int *stop);
int Edr_Visual_traverseContainersInSinglePage(struct Edr_Layout_Page *page,
                                              Edr_Visual_ContainerFn fn, void *data, int *stop);
int Edr_Visual_traverseContainersInPageList(struct Edr_Layout_Page *first,
                                            Edr_Visual_ContainerFn fn, void *data, int *stop);
// Depth first from container along its siblings, into nested chains; leaf
// containers go to fn. 0, 1 (no memory) or fn's value.
int Edr_Visual_traverseStaticContainerTree(struct Edr_Layout_Page *page,
                                           struct Layout_Container *container,
                                           Edr_Visual_ContainerFn fn, void *data, int *stop);
// Every laid-out object of the container tree walk above (container, its
// nested chains, then its siblings), in list order.
int Edr_Visual_traverseStaticObjsInContainer(struct Edr_Layout_Page *page,
                                             struct Layout_Container *container,
                                             Edr_Visual_ObjFn fn, void *data, int *stop);
int Edr_Visual_traverseStaticObjsInSinglePage(struct Edr_Layout_Page *page, Edr_Visual_ObjFn fn,
                                              void *data, int *stop);
int Edr_Visual_traverseStaticObjsInPageList(struct Edr_Layout_Page *first, Edr_Visual_ObjFn fn,
                                            void *data, int *stop);
// Walks doc's page pageIndex (from 0; -1 every page) and every page of each
// framed document; *origin gets each document's origin before it is walked.
int Edr_Visual_traverseStaticObjsInDocFamily(struct Edr *doc, Edr_Visual_ObjFn fn, void *data,
                                             int32_t pageIndex, Point *origin);
// fn for doc at origin, then for each framed document (view box not empty)
// at its origin, recursively.
int Edr_Layout_traverseDocs(Edr_Visual_DocFn fn, void *data, struct Edr *doc);

// The walk over every laid-out representation of obj and its descendants.
typedef int (*Layout_ChildFn)(void *data, Edr_Layout_StaticObject *object,
                              struct Edr_Layout_Page *page, struct Layout_Container *container,
                              Point offset);
int Layout_findChildren(struct Edr_Object *obj, struct Edr_Layout_Page *pages, Layout_ChildFn fn,
                        void *data);
// Union of the boxes of obj's representations and the index of their page
// (an empty box and -1 when none). 0 or an error.
int Layout_getBoundsBox(struct Edr_Layout_Page *pages, struct Edr_Object *obj, BoundingBox *box,
                        int32_t *pageIndex);
// The box of the first view container showing frame; empty and -1 when none.
void Layout_getBoundsBoxView(struct Edr_Layout_Page *pages, struct Edr_Object *frame,
                             BoundingBox *box, int32_t *pageIndex);
int Edr_Layout_representsEdrObject(const Edr_Layout_StaticObject *object, struct Edr_Object *obj);

typedef int (*Edr_Visual_ApplyFn)(Edr_Layout_StaticObject *object, Point offset, void *data);
int Edr_Layout_applyToPageVisualRepresentation(struct Edr_Layout_Page *page, struct Edr_Object *obj,
                                               Edr_Visual_ApplyFn fn, void *data, int *found,
                                               int all);
int Edr_Layout_applyToContainerVisualRepresentation(struct Edr_Layout_Page *page,
                                                    struct Layout_Container *container,
                                                    struct Edr_Object *obj, Edr_Visual_ApplyFn fn,
                                                    void *data, int *found, int all);
// fn for each laid-out object of obj on the pages of obj's section (every
// page when obj has none). 0 when a callback set *stop, its non-zero value,
// 16 for a null argument, 19 when nothing stopped the walk.
int Edr_Visual_apply(struct Edr *doc, struct Edr_Object *obj, Edr_Visual_ObjFn fn, void *data);
int Edr_Visual_getSingleObjBounds(struct Edr *doc, struct Edr_Object *obj, BoundingBox *box);
// Pixel position and size (96 per inch, rows downwards) of obj's first
// representation and its page index; every out optional, 0 when none.
void Edr_Obj_getLayoutPosition(struct Edr *doc, struct Edr_Object *obj, int32_t *x, int32_t *y,
                               int32_t *width, int32_t *height, int32_t *pageIndex);
// Index of page in doc's page list (-1 when not in it).
int32_t Edr_Visual_pageIndex(struct Edr *doc, const struct Edr_Layout_Page *page);
// 1 when the page is shown in reflow mode.
int Edr_Visual_isReflow(const struct Edr_Layout_Page *page);
// The point (document coordinates) where text position textOffset of obj
// lies and the index of its page. 0, 16, 19 (not laid out) or an error.
int Edr_Visual_getAnchor(struct Edr *doc, struct Edr_Object *obj, int32_t textOffset, int32_t unused,
                         Point *point, int32_t *pageIndex);
// Asks the displays to draw the area of obj's first representation again
// (a document update of its page and box with the given mode and flag);
// an image counts only where it was laid out at the display resolution the
// image has now. w1 and w2 are not read. 0 or the update's result; nothing
// found gives 0.
int Layout_queueObjectUpdate(Kelda_Context *ctx, struct Edr *doc, struct Edr_Object *obj,
                             void *w1, void *w2, int mode, int flag);
// Scroll state of a reflowed page: its scroll range and position in screen
// units, or whether it can still scroll up and down (0, 1, or 2 while not
// yet known). Pages shown otherwise leave the outputs alone. 0, the page
// lookup's error or the reflow walk's error.
int Edr_Layout_getScrollPos(struct Edr *doc, int32_t section, int32_t page, int32_t *range,
                            int32_t *position);
int Edr_Layout_scrollPossible(struct Edr *doc, int32_t section, int32_t page, int32_t *up,
                              int32_t *down);
