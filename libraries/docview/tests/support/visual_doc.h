// A test-only builder of laid-out documents: a document tree made through
// the document model (sections, paragraphs, texts, links, frames showing
// another document) and pages made straight through the page list, with
// text runs, paths, boxes, marquee containers and blinking text placed at
// given boxes. Lengths are in inches unless said otherwise; a page spans y
// from minus its height to 0.
//
// Everything runs on the engine's soft threads (EdrTest::run).
#pragma once

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_animation.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/files/url.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/text_path_renderer.h"

static inline int32_t in(double inches) { return (int32_t)(inches * 65536); }

// A box from the top-left corner (x, y measured downwards from the page's
// top) and its size, all in inches.
static inline BoundingBox boxAt(double x, double y, double w, double h) {
  return BoundingBox{in(x), -in(y + h), in(x + w), -in(y)};
}

class VisualDoc {
public:
  Edr *doc = nullptr;
  Edr_Obj root = nullptr;
  std::vector<Edr_Obj> held; // handles released at the end, or by dropHandles

  // Gives back the builder's handles: the tree's objects stay, unreferenced,
  // as a loaded document's are. No more objects can be added under them.
  void dropHandles() {
    for (Edr_Obj o : held)
      if (o != root) Edr_Obj_releaseHandle(doc, o);
    held.assign(1, root);
  }

  explicit VisualDoc(Kelda_Context *ctx) {
    EXPECT_EQ(Edr_create(ctx, &doc, &root), 0);
    held.push_back(root);
  }
  ~VisualDoc() { close(); }
  void close() {
    if (doc == nullptr) return;
    for (Edr_Obj o : held) Edr_Obj_releaseHandle(doc, o);
    held.clear();
    for (Layout_Container *c : pending) Edr_Layout_destroyContainerList(c);
    pending.clear();
    Edr_destroy(doc);
    doc = nullptr;
  }

  /* ---- the document tree ---- */

  Edr_Obj group(Edr_Obj parent, int type = 1) {
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, parent, 2, type, &g), 0);
    held.push_back(g);
    return g;
  }
  // A section: a child of the root group.
  Edr_Obj section() { return group(root); }
  Edr_Obj text(Edr_Obj parent, const std::string &s) {
    std::vector<uint16_t> u(s.begin(), s.end());
    Edr_Obj t = nullptr;
    EXPECT_EQ(Edr_Primitive_text(doc, parent, 2, &t, u.data(), (int)u.size()), 0);
    held.push_back(t);
    return t;
  }
  // A text held narrow (one byte a character), as the .docx reader makes.
  Edr_Obj narrowText(Edr_Obj parent, const std::string &s) {
    std::vector<uint16_t> u;
    for (unsigned char c : s) u.push_back(c); // Latin-1
    Edr_Obj t = nullptr;
    EXPECT_EQ(Edr_Primitive_narrowText(doc, parent, 2, &t, u.data(), (int)u.size()), 0);
    held.push_back(t);
    return t;
  }
  // A link: a group with a hyperlink, which takes the focus.
  Edr_Obj link(Edr_Obj parent, const char *url = "http://example.com/") {
    Edr_Obj g = group(parent);
    Url *u = Url_createFromUtf8(url);
    EXPECT_EQ(Edr_Obj_setHyperlink(doc, g, u, 0), 0);
    Url_destroy(u);
    return g;
  }
  // A frame group under parent holding a view of child (which gets a
  // reference and this document as its parent). Returns the view.
  Edr_Obj frame(Edr_Obj parent, VisualDoc &child, Edr_Obj *frameGroup = nullptr) {
    Edr_Obj f = group(parent);
    Edr_Obj view = nullptr;
    EXPECT_EQ(Edr_Object_createObject(doc, &view, Edr_ObjectType_View, sizeof(Edr_View)), 0);
    memset(Edr_getViewData(view), 0, sizeof(Edr_View));
    Edr_createReference(child.doc);
    Edr_getViewData(view)->document = child.doc;
    EXPECT_EQ(Edr_writeLockDocument(doc), 0);
    Edr_Obj out = nullptr;
    EXPECT_EQ(Edr_insertObjectInternal(doc, f, 2, view, view, 1, &out), 0);
    Edr_writeUnlockDocument(doc);
    held.push_back(out);
    child.doc->parent = doc;
    child.doc->parentView = view;
    if (frameGroup != nullptr) *frameGroup = f;
    return view;
  }

  /* ---- pages ---- */

  // A page root w by h inches; it joins the document with commit().
  Layout_Container *page(int32_t sectionNumber, int32_t pageNumber, double w = 8.5,
                         double h = 11) {
    Layout_Container *c = nullptr;
    EXPECT_EQ(Layout_Container_create(&c, nullptr, nullptr), 0);
    c->doc = doc;
    c->section = sectionNumber;
    c->page = pageNumber;
    c->box = BoundingBox{0, -in(h), in(w), 0};
    pending.push_back(c);
    return c;
  }
  // A further leaf container after root on the same page.
  Layout_Container *container(Layout_Container *root, BoundingBox box) {
    Layout_Container *c = nullptr;
    EXPECT_EQ(Layout_Container_create(&c, root, nullptr), 0);
    c->box = box;
    Layout_Container_add(root, c);
    return c;
  }
  // A view container showing the view object at box.
  Layout_Container *viewContainer(Layout_Container *root, Edr_Obj view, BoundingBox box) {
    Layout_Container *c = nullptr;
    EXPECT_EQ(Layout_Container_create(&c, root, view), 0);
    c->box = box;
    Layout_Container_add(root, c);
    return c;
  }
  // A marquee container of the given box, behaviour and direction.
  Layout_Container *marquee(Layout_Container *root, BoundingBox box, int behaviour, int direction,
                            int amount, int delay, int loop) {
    Layout_Container *c = container(root, box);
    Layout_Marquee *m = (Layout_Marquee *)Pal_Mem_calloc(1, sizeof(Layout_Marquee));
    m->tag = Layout_Marquee_Tag;
    m->behaviour = behaviour;
    m->direction = direction;
    m->amount = amount;
    m->delay = delay;
    m->loop = loop;
    c->aux = m;
    return c;
  }

  static void append(Layout_Container *c, Edr_Layout_StaticObject *o) {
    Edr_Layout_StaticObject **link = (Edr_Layout_StaticObject **)&c->content;
    while (*link != nullptr) link = &(*link)->next;
    *link = o;
  }

  // A text run showing count characters of textObj from start, at box.
  Edr_Layout_StaticObject *run(Layout_Container *c, Edr_Obj textObj, int start, int count,
                               BoundingBox box) {
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    t->length = count;
    t->text = Edr_getTextData(textObj)->chars + start;
    o->box = box;
    o->source = textObj;
    append(c, o);
    return o;
  }
  // A run holding its own copy of count characters of textObj from start,
  // as layout makes for a narrow text.
  Edr_Layout_StaticObject *copiedRun(Layout_Container *c, Edr_Obj textObj, int start, int count,
                                     BoundingBox box) {
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Text, 0);
    Layout_TextPart *t = (Layout_TextPart *)Edr_Layout_StaticObject_part(o);
    uint16_t *chars = Edr_Text_dupChars(Edr_getTextData(textObj), start, count);
    t->length = count;
    t->text = Layout_TextPart_newSourceCopy(chars, count, start);
    Pal_Mem_free(chars);
    o->flags1 |= Layout_Flag1_OwnsData;
    o->flags3 |= Layout_Flag3_SourceCopy;
    o->box = box;
    o->source = textObj;
    append(c, o);
    return o;
  }
  // The whole of textObj as one run.
  Edr_Layout_StaticObject *run(Layout_Container *c, Edr_Obj textObj, BoundingBox box) {
    return run(c, textObj, 0, Edr_getTextData(textObj)->length, box);
  }
  // A filled box standing for obj.
  Edr_Layout_StaticObject *block(Layout_Container *c, Edr_Obj obj, BoundingBox box) {
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    o->box = box;
    o->source = obj;
    append(c, o);
    return o;
  }
  // A filled path object standing for obj: a rectangle, or with triangle
  // set the triangle of its bottom-left, top-left and bottom-right corners.
  Edr_Layout_StaticObject *shape(Layout_Container *c, Edr_Obj obj, BoundingBox box,
                                 bool triangle = false) {
    Edr_Layout_StaticObject *o = Edr_Layout_StaticObject_create(LayoutObject_Path, 0);
    Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    EXPECT_EQ(Wasp_Path_create(&p->path, 0x10000), 0);
    if (triangle) {
      EXPECT_EQ(Wasp_Path_moveTo(p->path, box.x0, box.y0), 0);
      EXPECT_EQ(Wasp_Path_lineTo(p->path, box.x0, box.y1), 0);
      EXPECT_EQ(Wasp_Path_lineTo(p->path, box.x1, box.y0), 0);
      EXPECT_EQ(Wasp_Path_close(p->path), 0);
    } else {
      EXPECT_EQ(Wasp_Path_box(p->path, &box), 0);
    }
    Renderer_PathStyle *style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof(Renderer_PathStyle));
    style->kind = Renderer_PathStyle_Fill;
    p->attrs = style;
    o->flags1 |= Layout_Flag1_OwnsData;
    o->box = box;
    o->source = obj;
    append(c, o);
    return o;
  }

  // Adds every page made so far to the document (marquee and blink flags
  // as given).
  void commit(int marquee = 0, int blink = 0) {
    // Laid out: nothing has changed since.
    Edr_traverse(doc, laidOut, nullptr, nullptr, 0, root);
    for (Layout_Container *c : pending)
      EXPECT_EQ(Edr_Layout_addPage(doc, c->section, c->page, 0, c, 0, marquee, blink, 0, nullptr), 0);
    pending.clear();
  }

  Edr_VisualData *visual() { return Edr_Internal_getVisualData(doc); }
  Edr_Layout_Page *pageAt(int index) {
    Edr_Layout_Page *p = visual()->pages;
    while (index-- > 0 && p != nullptr) p = p->next;
    return p;
  }

private:
  std::vector<Layout_Container *> pending;
  static int laidOut(Edr *, Edr_Obj obj, int *, int *, void *) {
    obj->flags &= ~(uint32_t)Edr_Flag_Changed;
    return 0;
  }
};
