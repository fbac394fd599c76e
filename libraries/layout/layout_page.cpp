// Pages of a section: a page is a child state of the section's first state
// with its own packer, static-object lists and root container. The first
// page is started by the walk; the break callback moves on to the next page
// when content no longer fits; finishing a page folds its lists into the
// root container and hands it to the page list.
#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_focus.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

int nextPage(Layout_State **state, int reason, int *broke, const Margin *margin);
int finishPage(Layout_State **state, int status);

int createPageChild(Layout_State *parent, Layout_State **child,
                    const Layout_PageSequence *record) {
  *child = nullptr;
  int err = Pal_Thread_testShutdown(parent->ctx);
  if (err != 0) return err;
  Packer *packer = nullptr;
  if (Packer_create(&parent->area, &packer) != 0) return 1;
  Layout_Container tmpl = {};
  tmpl.doc = parent->doc;
  tmpl.section = record->section;
  tmpl.page = record->page;
  tmpl.box = parent->area;
  Layout_Container *root = nullptr;
  Edr_Layout_List *list = nullptr;
  Layout_PageSequence *copy = nullptr;
  Layout_State *c = nullptr;
  if (Layout_Container_create(&root, &tmpl, nullptr) != 0) goto oom;
  root->background = Layout_Colour{255, 255, 255, 255};
  list = Edr_Layout_List_create();
  if (list == nullptr) goto oom;
  copy = (Layout_PageSequence *)Pal_Mem_malloc(sizeof(Layout_PageSequence));
  if (copy == nullptr) goto oom;
  *copy = *record;
  if (Layout_State_newChild(parent, &c, parent) != 0) goto oom;
  c->children = nullptr;
  c->packer = packer;
  c->container = root;
  c->list = list;
  c->joinList = nullptr;
  c->finishFn = finishPage;
  c->pageSequence = copy;
  copy->pageState = c;
  c->parent = parent;
  c->tabular = nullptr;
  c->breakFn = c->area.y0 == (int32_t)0x80000000 ? Layout_Page_neverBreak : nextPage;
  *child = c;
  return 0;
oom:
  Pal_Mem_free(copy);
  Edr_Layout_List_destroy(list);
  Edr_Layout_destroyContainerList(root);
  Packer_destroy(packer);
  return 1;
}

// The next item of the innermost block that has an iterator.
int peekStart(Layout_State *s, Layout_Item *item) {
  item->object = nullptr;
  if (s->block.iter != nullptr) {
    int err = Layout_Iter_peekNextObj(s->block.iter, item);
    if (err != 0 || item->object != nullptr) return err;
  }
  for (Layout_BlockRecord *r = s->shared->top; r != nullptr; r = r->older) {
    if (r->block.iter == nullptr) continue;
    int err = Layout_Iter_peekNextObj(r->block.iter, item);
    if (err != 0 || item->object != nullptr) return err;
  }
  return 0;
}

int nextPage(Layout_State **state, int, int *broke, const Margin *margin) {
  *broke = 0;
  Layout_State *s = *state;
  Layout_State *n = s->nextSibling;
  if (n == nullptr) {
    Layout_PageSequence rec = *s->pageSequence;
    rec.page++;
    rec.pageStyle = nullptr;
    rec.marquee = rec.blink = 0;
    rec.start[0] = rec.start[1] = 0;
    if (s->insideTable == nullptr || *s->insideTable == 0) {
      Layout_Item item = {};
      int err = peekStart(s, &item);
      if (err != 0) return err;
      rec.start[0] = (intptr_t)item.object;
      rec.start[1] = item.object != nullptr ? item.offset : 0;
    }
    int err = createPageChild(s->parent, &n, &rec);
    if (err != 0) return err;
    if (s->mode != 2) {
      err = Layout_masterPage(n, rec.sectionStyle);
      Packer_setOverrun(n->packer, 1);
      if (err != 0) return err;
    }
    int32_t l = 0, r = 0, t = 0, b = 0;
    Packer_getMargins(s->packer, &l, &r, &t, &b);
    int32_t top = margin != nullptr ? Margin_value(margin) : 0;
    Packer_setMargins(n->packer, l, r, top, b);
    n->pageSequence->start[2] = top;
    n->pageSequence->start[3] = n->pageSequence->start[4] = 0;
  }
  if (s->pageSequence != nullptr && s->pageSequence->lockCount <= 0) {
    Layout_State *p = s;
    int err = finishPage(&p, 0);
    if (err != 0) return err;
  }
  // The new page continues the block being placed.
  Layout_State keep = *n;
  *n = *s;
  n->packer = keep.packer;
  n->container = keep.container;
  n->list = keep.list;
  n->joinList = keep.joinList;
  n->finishFn = keep.finishFn;
  n->breakFn = keep.breakFn;
  n->pageSequence = keep.pageSequence;
  n->nextSibling = keep.nextSibling;
  n->prevSibling = keep.prevSibling;
  n->children = keep.children;
  n->parent = keep.parent;
  n->tabular = keep.tabular;
  *state = n;
  *broke = 1;
  return 0;
}

int finishPage(Layout_State **state, int status) {
  Layout_State *p = *state;
  p->finishFn = nullptr;
  Edr_Layout_List *list = p->list;
  Layout_Container *root = p->container;
  Layout_PageSequence *rec = p->pageSequence;
  Edr *doc = p->doc;
  int err = 0, handed = 0;
  if (p->children != nullptr) Layout_StateList_finish(p->children);
  if (p->joinList != nullptr && list != nullptr) {
    err = Edr_Layout_List_concatenate(list, p->joinList);
    Edr_Layout_List_destroy(p->joinList);
    p->joinList = nullptr;
  }
  if (list != nullptr) Edr_Layout_List_setMobility(list, 0);
  if (err == 0 && root != nullptr && rec != nullptr && list != nullptr &&
      root->box.x0 < root->box.x1 && root->box.y0 < root->box.y1) {
    Edr_Style_Context *style = rec->pageStyle != nullptr ? rec->pageStyle : rec->sectionStyle;
    if (style != nullptr) {
      Layout_Colour c;
      Layout_Style_getColor(style, Edr_StyleP_BackgroundColor, &c, 16);
      root->background = c.a == 0 ? Layout_Colour{255, 255, 255, 255} : c;
      Layout_Edges none = {};
      Edr_Layout_StaticObject *border = nullptr;
      err = Layout_Utils_makeBorderObject(p, style, p->block.sectionObject, &root->box, &none, 0,
                                          &border);
      if (err == 0 && border != nullptr) {
        if (Edr_Layout_List_useBase(list) == nullptr) {
          Edr_Layout_StaticObject_destroy(border);
          err = 1;
        } else {
          Edr_Layout_List_addToBeginning(list, border);
          Layout_Box_joinObject(&p->blockBox, border);
        }
      }
    }
    int keep = err == 0 && (Edr_Internal_isRootDocument(doc) || Edr_Layout_List_hasContent(list));
    if (keep && list->clipping) err = Edr_Layout_List_associateWithContainers(p->ctx, list, root);
    if (keep && err == 0) {
      if (!list->clipping) {
        Edr_Layout_List_aggregateZordered(list, root);
        Layout_Container_sort(root);
      }
      root->page = rec->page;
      const intptr_t *request = p->shared->restart;
      if (request != nullptr && rec->page > request[Layout_Request_LastPage]) {
        // Beyond what the restart asked for.
      } else {
        Layout_DisplayRecord record = {doc, rec->section, rec->page,
                                       {root->box.x0, root->box.y0, root->box.x1, root->box.y1}};
        if (p->mode == 2) {
          record.box[0] = record.box[1] = (int32_t)0x80000000;
          record.box[2] = record.box[3] = 0x7FFFFFFF;
        }
        Edr_Layout_StartPosition start;
        for (int i = 0; i < 5; i++) start.words[i] = rec->start[i];
        handed = 1;
        err = Layout_Display_update(&record, p->mode, root, status, rec->marquee, rec->blink,
                                    (p->flags & Layout_Flag_Placeholder) != 0, -1, &start);
        if (err == 0 && request != nullptr && rec->page == request[Layout_Request_LastPage])
          err = Layout_Status_RestartDone;
      }
    }
  }
  if (!handed) {
    Edr_Layout_destroyContainerList(root);
    if (list != nullptr) Edr_Layout_List_destroyContent(list);
  }
  Packer_destroy(p->packer);
  p->packer = nullptr;
  Edr_Layout_List_destroy(list);
  p->list = nullptr;
  p->container = nullptr;
  if (rec != nullptr) {
    Edr_Style_Context_destroy(rec->pageStyle);
    Pal_Mem_free(rec);
  }
  p->pageSequence = nullptr;
  return err;
}

// The header or footer number of a page (1 first, 2 even, 3 odd).
int32_t pageKind(const Layout_PageSequence *rec) {
  int32_t n = rec->page + 1;
  return n == 1 ? 1 : (n % 2 == 0 ? 2 : 3);
}

} // namespace

int Layout_Page_neverBreak(Layout_State **, int, int *broke, const Margin *) {
  *broke = 0;
  return 0;
}

int Layout_Page_initFirstState(Layout_State *state, Layout_State **page,
                               const Layout_PageSequence *record) {
  state->breakFn = state->area.y0 == (int32_t)0x80000000 ? Layout_Page_neverBreak : nextPage;
  return createPageChild(state, page, record);
}

int Layout_masterPage(Layout_State *page, Edr_Style_Context *style) {
  Layout_PageSequence *rec = page->pageSequence;
  if (rec == nullptr || style == nullptr) return 0;
  (void)pageKind(rec);
  // No master-page groups are kept by the document yet: no header, footer
  // or body content, so HH = FH = 0.
  int32_t headerHeight = 0, footerHeight = 0;
  if (!rec->paginated) return 0;
  const BoundingBox area = page->area;
  int32_t top = 0, bottom = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_MarginTop, &top)) {
    if (top < 0)
      top = -top;
    else if (top < headerHeight)
      top = headerHeight;
  } else {
    top = headerHeight;
  }
  if (top > 0) {
    BoundingBox strip = {area.x0, area.y1 - top, area.x1, area.y1};
    if (Packer_place(page->packer, &strip) != 0) return 1;
  }
  if (Layout_Style_getLength(style, Edr_StyleP_MarginBottom, &bottom)) {
    if (bottom < 0)
      bottom = -bottom;
    else if (bottom < footerHeight)
      bottom = footerHeight;
  } else {
    bottom = footerHeight;
  }
  if (bottom > 0) {
    BoundingBox strip = {area.x0, area.y0, area.x1, area.y0 + bottom};
    if (Packer_place(page->packer, &strip) != 0) return 1;
  }
  rec->bodyHeight = area.y1 - area.y0 - top - (bottom > 0 ? bottom : footerHeight);
  return 0;
}
