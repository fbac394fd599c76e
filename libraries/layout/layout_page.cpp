// Pages of a section: a page is a child state of the section's first state
// with its own packer, static-object lists and root container. The first
// page is started by the walk; the break callback moves on to the next page
// when content no longer fits; finishing a page folds its lists into the
// root container and hands it to the page list.
#include "libraries/edr/tree/edr_document.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/tree/edr_sectiontext.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/reflow.h"
#include "libraries/rasteriser/path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

int nextPage(Layout_State **state, int reason, int *broke, const Margin *margin);
int finishPage(Layout_State **state, int status);
int restartMeets(Layout_State *p, const intptr_t *request, const Layout_PageSequence *rec);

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
  TabularStructure *tabular = nullptr;
  if (Layout_Container_create(&root, &tmpl, nullptr) != 0) goto oom;
  root->background = Layout_Colour{255, 255, 255, 255};
  list = Edr_Layout_List_create();
  if (list == nullptr) goto oom;
  copy = (Layout_PageSequence *)Pal_Mem_malloc(sizeof(Layout_PageSequence));
  if (copy == nullptr) goto oom;
  *copy = *record;
  if (parent->mode == 2 && TabularStructure_create(&tabular, parent->ctx) != 0) goto oom;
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
  c->tabular = tabular;
  c->tabularContext = nullptr;
  c->breakFn = c->area.y0 == (int32_t)0x80000000 ? Layout_Page_neverBreak : nextPage;
  *child = c;
  return 0;
oom:
  TabularStructure_destroy(tabular);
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
    rec.footer = rec.footerSecond = nullptr;
    rec.footerHeight = 0;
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

void dropFooter(Layout_PageSequence *rec) {
  Edr_Layout_List *lists[2] = {rec->footer, rec->footerSecond};
  for (Edr_Layout_List *l : lists) {
    if (l == nullptr) continue;
    Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
  }
  rec->footer = rec->footerSecond = nullptr;
}

// Puts a page's pending footer, laid out from top, below its content into
// the page's list (its second list last, over everything): the page's box,
// whose bottom the content has fixed, grows down by the footer's room. A
// page whose bottom is still unknown drops its footer. 0 or 1.
int placeFooter(Layout_PageSequence *rec, Edr_Layout_List *list, BoundingBox *box, int32_t top) {
  int err = 0;
  int64_t dy = (int64_t)box->y0 - top;
  int64_t bottom = (int64_t)box->y0 - rec->footerHeight;
  if (box->y0 != (int32_t)0x80000000 && box->y0 <= box->y1 && dy >= -0x7FFFFFFF &&
      bottom >= -0x7FFFFFFF) {
    Edr_Layout_List *lists[2] = {rec->footer, rec->footerSecond};
    for (Edr_Layout_List *l : lists) {
      if (l == nullptr || err != 0) continue;
      Edr_Layout_List_moveByOffset(l, 0, (int32_t)dy);
      err = Edr_Layout_List_concatenate(list, l);
    }
    if (err == 0) box->y0 = (int32_t)bottom;
  }
  dropFooter(rec);
  return err;
}

// Notes whether the finished page (its chain root) shows the ends of the
// document's selection; the page whose highlight is to be restored as the
// page is handed over, or -1.
int32_t selectionPage(Layout_State *p, Layout_Container *root) {
  Layout_Context *lc = p->layoutContext;
  const Edr_Hooks *hooks = Edr_hooksOf(p->ctx);
  Edr_Sel *selection = nullptr;
  if (lc == nullptr || hooks == nullptr || hooks->selGet(p->doc, &selection) != 0 || selection == nullptr)
    return -1;
  int32_t page = p->pageSequence->page + p->pageSequence->docPageBase;
  Edr_Obj first = hooks->selFirstObject(p->doc, selection);
  Edr_Obj last = hooks->selLastObject(p->doc, selection);
  int holdsFirst = lc->selection[0] == -1 && first != nullptr &&
                   Layout_Container_hasObject(root, first);
  int holdsLast = last != nullptr && Layout_Container_hasObject(root, last);
  hooks->selDestroy(p->doc, selection);
  return Layout_Selection_notePage(lc->selection, page, holdsFirst, holdsLast);
}

// A sheet too tall for one page: the first page's sheet-cells object and
// the grid object drawn under it, whose rulers give the height of the
// page's rows; null when the page has no sheet with more pages.
struct TallSheet {
  Edr_Layout_StaticObject *cells;
  int64_t rowsHeight;
  const Layout_Hooks *hooks; // the sheet code's, when cells is set
};

TallSheet findTallSheet(Kelda_Context *ctx, Layout_Container *root) {
  TallSheet found = {nullptr, 0, nullptr};
  const Layout_Hooks *hooks = Layout_hooksOf(ctx);
  if (hooks == nullptr) return found;
  for (Layout_Container *c = root; c != nullptr; c = c->next) {
    if (c->kind != 0) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind != hooks->compactTable) continue;
      auto *part = (Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o);
      auto *rulers = (const Layout_CompactTable_Rulers *)part->rulers;
      auto *cells = (Edr_Layout_StaticObject *)part->sheetCells;
      if (cells == nullptr || rulers == nullptr || rulers->rows <= 0 || hooks->sheetNextPageRow(cells) < 0)
        continue;
      found.cells = cells;
      found.hooks = hooks;
      found.rowsHeight = rulers->rowEnds[rulers->rows - 1];
      return found;
    }
  }
  return found;
}

// Room kept below a sheet's rows on each page of a tall sheet.
constexpr int64_t SheetPageFoot = 4 * 65536;

// The room below the rows of each page of a tall sheet: the section's
// bottom margin, else the room below them on the first page; at most
// SheetPageFoot.
int64_t sheetFoot(const TallSheet &sheet, const Layout_Container *root, Edr_Style_Context *style) {
  int64_t foot = (int64_t)sheet.cells->dy - sheet.rowsHeight - root->box.y0;
  int32_t margin = 0;
  if (style != nullptr && Layout_Style_getLength(style, Edr_StyleP_MarginBottom, &margin) && margin >= 0 &&
      margin < foot)
    foot = margin;
  return foot < 0 ? 0 : foot > SheetPageFoot ? SheetPageFoot : foot;
}

// Destroys the chains of count containers and frees the array.
void dropContainers(Layout_Container **chains, int32_t count) {
  for (int32_t k = 0; chains != nullptr && k < count; k++) Edr_Layout_destroyContainerList(chains[k]);
  Pal_Mem_free(chains);
}

// The page of a tall sheet (0 the first) whose rows an object or container
// whose top is at y starts in, and the top of that page's rows below the
// first page's (0 for the first page or above the sheet).
int32_t sheetPageOf(const TallSheet &sheet, int64_t y, int64_t *pageTop) {
  *pageTop = 0;
  int64_t down = (int64_t)sheet.cells->dy - y;
  if (down < sheet.rowsHeight) return 0;
  int32_t k = sheet.hooks->sheetPageAt(sheet.cells, down, pageTop);
  return k > 0 ? k : 0;
}

// A container that spans its whole page (a layer of the page's objects).
bool pageWide(const Layout_Container *c, const BoundingBox &page) {
  return c->kind == 0 && c->box.y1 >= page.y1 && c->box.y0 <= page.y0;
}

// Moves what lies below the rows of a tall sheet's first page (root's
// objects, and its containers of objects without a transform, with their
// clips) to the holder of the page whose rows it starts in (holders[k - 1]
// for page k; what has none stays), moved up with them, in order: a
// holder's objects go after the sheet of its page, its chain after the
// page's root.
void moveBelowSheet(Layout_Container *root, const TallSheet &sheet, Layout_Container **holders, int32_t count) {
  const BoundingBox page = root->box;
  auto pageFor = [&](int64_t y, int64_t *pageTop) -> Layout_Container * {
    int32_t k = sheetPageOf(sheet, y, pageTop);
    return k > 0 && k <= count ? holders[k - 1] : nullptr;
  };
  // The objects of a layer of the page, each to the end of its page's own.
  auto moveObjects = [&](Layout_Container *layer) {
    auto *link = (Edr_Layout_StaticObject **)&layer->content;
    while (*link != nullptr) {
      Edr_Layout_StaticObject *o = *link;
      int64_t pageTop = 0;
      Layout_Container *to = o->box.x0 <= o->box.x1 && o->box.y0 <= o->box.y1
                                 ? pageFor((int64_t)o->box.y1 + o->dy, &pageTop)
                                 : nullptr;
      if (to == nullptr) {
        link = &o->next;
        continue;
      }
      *link = o->next;
      o->next = nullptr;
      o->dy = (int32_t)(o->dy + pageTop);
      auto **end = (Edr_Layout_StaticObject **)&to->content;
      while (*end != nullptr) end = &(*end)->next;
      *end = o;
    }
  };
  moveObjects(root);
  Layout_Container **chain = &root->next;
  while (*chain != nullptr) {
    Layout_Container *c = *chain;
    if (pageWide(c, page)) {
      moveObjects(c);
      chain = &c->next;
      continue;
    }
    int64_t pageTop = 0;
    Layout_Container *to = c->kind == 0 && c->transform == nullptr && c->reflow == nullptr
                               ? pageFor(c->box.y1, &pageTop)
                               : nullptr;
    if (to == nullptr) {
      chain = &c->next;
      continue;
    }
    *chain = c->next;
    c->next = nullptr;
    c->page = to->page;
    c->box.y0 = (int32_t)(c->box.y0 + pageTop), c->box.y1 = (int32_t)(c->box.y1 + pageTop);
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next)
      o->dy = (int32_t)(o->dy + pageTop);
    for (Edr_Layout_Clip *clip = c->clips; clip != nullptr; clip = clip->next)
      if (clip->path != nullptr) Wasp_Path_translate(clip->path, 0, (int32_t)pageTop);
    Layout_Container **end = &to->next;
    while (*end != nullptr) end = &(*end)->next;
    *end = c;
  }
}

// The lowest point of a page's content other than its sheet and what spans
// the whole page (its background or border), or low when that is lower.
int64_t lowestBeside(Kelda_Context *ctx, Layout_Container *root, int64_t low) {
  const LayoutObject_Ops *grid = Layout_compactTableKind(ctx), *cells = Layout_sheetCellsKind(ctx);
  for (Layout_Container *c = root; c != nullptr; c = c->next) {
    if (c != root && !pageWide(c, root->box) && c->box.y0 < low) low = c->box.y0;
    if (c->kind != 0) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind == grid || o->kind == cells || o->box.y0 > o->box.y1)
        continue;
      int64_t y0 = (int64_t)o->box.y0 + o->dy, y1 = (int64_t)o->box.y1 + o->dy;
      if (y1 >= root->box.y1 && y0 <= root->box.y0) continue;
      if (y0 < low) low = y0;
    }
  }
  return low;
}

// Marks in needed[k] each page after the first (k + 1) of a tall sheet
// whose rows what lies below the first page's rows starts in (root's
// objects and containers, as moveBelowSheet moves them).
void markNeededPages(const TallSheet &sheet, Layout_Container *root, uint8_t *needed, int32_t count) {
  const BoundingBox page = root->box;
  auto mark = [&](int64_t y) {
    int64_t pageTop = 0;
    int32_t k = sheetPageOf(sheet, y, &pageTop);
    if (k > 0 && k <= count) needed[k - 1] = 1;
  };
  auto markObjects = [&](Layout_Container *layer) {
    for (auto *o = (Edr_Layout_StaticObject *)layer->content; o != nullptr; o = o->next)
      if (o->box.x0 <= o->box.x1 && o->box.y0 <= o->box.y1) mark((int64_t)o->box.y1 + o->dy);
  };
  markObjects(root);
  for (Layout_Container *c = root->next; c != nullptr; c = c->next) {
    if (pageWide(c, page))
      markObjects(c);
    else if (c->kind == 0 && c->transform == nullptr && c->reflow == nullptr)
      mark(c->box.y1);
  }
}

// What makes a tall sheet's pages after the first: the first page's root
// (by value: its document, section, box and background), the place of its
// sheet, the room below each page's rows, the page number the next page
// made takes, the row and the index among the later pages it starts at
// (row -1 once the last is made), and for each later page what moved to
// it from the first (holders[k], or null).
struct SheetPageMaker {
  Layout_Container tmpl;
  const Layout_Hooks *hooks;
  int64_t dy;
  int64_t foot;
  int32_t page;
  int32_t row;
  int32_t k, count;
  Layout_Container **holders; // owned, count of them
};

// Makes the next later page of the sheet from cells (the sheet-cells
// object of an earlier page, not handed over), with what moved to it: a
// page whose rows hold nothing but the empty grid, and to which nothing
// moved, is not made, unless it is the last (which holds what follows the
// sheet in the flow). *made stays null once every page is made. 0 or an
// error (none made).
int makeNextSheetPage(Kelda_Context *ctx, SheetPageMaker *m, Edr_Layout_StaticObject *cells,
                      Layout_Container **made) {
  *made = nullptr;
  for (; m->k < m->count && m->row >= 0; m->k++) {
    Layout_Container *holder = m->holders[m->k];
    int holds = 1;
    int32_t after = m->hooks->sheetPageAfter != nullptr ? m->hooks->sheetPageAfter(cells, m->row, &holds) : -1;
    if (!holds && holder == nullptr && after >= 0) {
      m->row = after;
      continue;
    }
    Edr_Layout_StaticObject *table = nullptr, *text = nullptr;
    int32_t next = -1;
    int err = m->hooks->sheetLayOutPage(ctx, cells, m->row, &table, &text, &next);
    if (err != 0) return err;
    if (table == nullptr) break;
    auto *rulers = (const Layout_CompactTable_Rulers *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(table))->rulers;
    int64_t height = rulers->rows > 0 ? rulers->rowEnds[rulers->rows - 1] : 0;
    Layout_Container tmpl = m->tmpl;
    tmpl.page = m->page;
    tmpl.box.y0 = (int32_t)(m->dy - height - m->foot);
    Layout_Container *r = nullptr;
    if (Layout_Container_create(&r, &tmpl, nullptr) != 0) {
      Edr_Layout_StaticObject_destroy(table);
      Edr_Layout_StaticObject_destroy(text);
      return 1;
    }
    r->background = m->tmpl.background;
    table->next = text;
    r->content = table;
    if (holder != nullptr) {
      // What moved here follows the sheet.
      m->holders[m->k] = nullptr;
      text->next = (Edr_Layout_StaticObject *)holder->content;
      r->next = holder->next;
      for (Layout_Container *c = r->next; c != nullptr; c = c->next) c->page = r->page;
      holder->content = nullptr;
      holder->next = nullptr;
      Edr_Layout_destroyContainerList(holder);
    }
    // The page ends the foot below its rows and what else it holds, no
    // higher than its rows.
    int64_t bottom = lowestBeside(ctx, r, (int64_t)r->box.y0 + m->foot) - m->foot;
    if (bottom < r->box.y0) r->box.y0 = bottom < INT32_MIN ? INT32_MIN : (int32_t)bottom;
    *made = r;
    m->k++;
    m->page++;
    m->row = next;
    return 0;
  }
  m->row = -1;
  return 0;
}

// The sheet-cells object of a page made by makeNextSheetPage.
Edr_Layout_StaticObject *madeCells(Layout_Container *r) {
  auto *table = (Edr_Layout_StaticObject *)r->content;
  return table != nullptr ? table->next : nullptr;
}

// Starts the pages after the first (root, page number first) of a tall
// sheet, as they follow from it, also when a restart asked for the first
// alone: moves what lies below the first page's rows into holders for the
// pages it starts on, makes the first later page (*pending, null when there
// is none) and ends the first page below what stays on it. The others are
// made one at a time once the first page is handed over
// (makeLaterSheetPages), each from the one before it. The pages follow
// what the sheet holds, not the rows up to its last cell. 0 or an error
// (nothing made; what moved is destroyed with maker's holders).
int makeSheetPages(Layout_State *p, const TallSheet &sheet, Layout_Container *root, int32_t first,
                   Edr_Style_Context *style, SheetPageMaker *maker, Layout_Container **pending) {
  *pending = nullptr;
  *maker = SheetPageMaker{};
  maker->row = -1;
  int64_t lastTop = 0;
  int32_t count = sheet.hooks->sheetPageAt(sheet.cells, INT64_MAX, &lastTop);
  if (count <= 0) return 0;
  auto *needed = (uint8_t *)Pal_Mem_calloc((size_t)count, 1);
  maker->holders = (Layout_Container **)Pal_Mem_calloc((size_t)count, sizeof(Layout_Container *));
  int err = needed == nullptr || maker->holders == nullptr ? 1 : 0;
  if (err == 0) {
    maker->count = count;
    markNeededPages(sheet, root, needed, count);
  }
  for (int32_t k = 0; k < count && err == 0; k++)
    if (needed[k] && Layout_Container_create(&maker->holders[k], nullptr, nullptr) != 0) err = 1;
  Pal_Mem_free(needed);
  if (err != 0) return err;
  int64_t foot = sheetFoot(sheet, root, style);
  maker->tmpl = *root;
  maker->tmpl.next = nullptr;
  maker->hooks = sheet.hooks;
  maker->dy = sheet.cells->dy;
  maker->foot = foot;
  maker->page = first + 1;
  maker->row = sheet.hooks->sheetNextPageRow(sheet.cells);
  moveBelowSheet(root, sheet, maker->holders, count);
  err = makeNextSheetPage(p->ctx, maker, sheet.cells, pending);
  if (err != 0) return err;
  // The first page ends the foot below its rows and what else stays on
  // it, no lower than it did.
  int64_t bottom = lowestBeside(p->ctx, root, (int64_t)sheet.cells->dy - sheet.rowsHeight) - foot;
  if (bottom > root->box.y0) {
    for (Layout_Container *c = root->next; c != nullptr; c = c->next)
      if (pageWide(c, root->box)) c->box.y0 = (int32_t)bottom;
    root->box.y0 = (int32_t)bottom;
  }
  return 0;
}

// Hands over a later page of a tall sheet. 0 or an error (r is destroyed).
int handSheetPage(Layout_State *p, Layout_Container *r, int32_t section, int status,
                  const Edr_Layout_StartPosition *start) {
  Layout_DisplayRecord record = {p->doc, section, r->page, {r->box.x0, r->box.y0, r->box.x1, r->box.y1}};
  return Layout_Display_update(&record, p->mode, r, status, 0, 0, (p->flags & Layout_Flag_Placeholder) != 0, -1,
                               start);
}

// Makes and hands over, in order, the later pages of a tall sheet whose
// first page is handed over: pending (made, not handed over) and those
// after it, each made from the one before it before that one is handed
// over. 0 or an error (the pages handed over stay; pending is destroyed).
int makeLaterSheetPages(Layout_State *p, SheetPageMaker *maker, Layout_Container *pending, int32_t section,
                        int status, const Edr_Layout_StartPosition *start) {
  int err = 0;
  while (pending != nullptr && err == 0) {
    Layout_Container *next = nullptr;
    err = Pal_Thread_testShutdown(p->ctx);
    if (err == 0) err = makeNextSheetPage(p->ctx, maker, madeCells(pending), &next);
    if (err != 0) break;
    Layout_Container *r = pending;
    pending = next;
    err = handSheetPage(p, r, section, status, start);
  }
  Edr_Layout_destroyContainerList(pending);
  return err;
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
  if (err == 0 && rec != nullptr && rec->footer != nullptr && list != nullptr && root != nullptr)
    err = placeFooter(rec, list, &root->box, p->area.y1);
  if (list != nullptr) Edr_Layout_List_setMobility(list, 0);
  if (err == 0 && root != nullptr && rec != nullptr && list != nullptr &&
      root->box.x0 < root->box.x1 && root->box.y0 < root->box.y1) {
    Edr_Style_Context *style = rec->pageStyle != nullptr ? rec->pageStyle : rec->sectionStyle;
    if (style != nullptr) {
      Layout_Colour c;
      Layout_Style_getColor(style, Edr_StyleP_BackgroundColor, &c, 16);
      root->background = c.a == 0 ? Layout_Colour{255, 255, 255, 255} : c;
      Edr_Layout_StaticObject *border = nullptr;
      if (Edr_Layout_List_useBase(list) == nullptr)
        err = 1;
      else
        err = Layout_Utils_makeBorderObject(p, list, style, p->block.sectionObject, &root->box,
                                            nullptr, 0, 1, 0, &border);
      if (err == 0 && border != nullptr) {
        Edr_Layout_storeObject(p, list, border, Layout_Store_AtBeginning);
        Layout_Box_joinObject(&p->blockBox, border);
      }
    }
    // A reflowed page's content lies in its structure, not in its list.
    int reflowed = p->mode == 2 && p->tabular != nullptr &&
                   TabularStructure_getRootPart(p->tabular) != nullptr;
    int keep = err == 0 && (Edr_Internal_isRootDocument(doc) || reflowed ||
                            Edr_Layout_List_hasContent(list));
    if (keep && p->mode == 2 && p->tabular != nullptr) {
      err = Edr_Layout_setTabularStructure(root, p->tabular);
      if (err == 0)
        p->tabular = nullptr; // the page's reflow view owns it now
      else
        keep = 0;
    }
    if (keep && list->clipping) err = Edr_Layout_List_associateWithContainers(p->ctx, list, root);
    if (keep && err == 0) {
      if (!list->clipping) {
        Edr_Layout_List_aggregateZordered(list, root);
        Layout_Container_sort(root);
      }
      root->page = rec->page;
      int32_t highlight = selectionPage(p, root);
      const intptr_t *request = p->shared->restart;
      TallSheet sheet = p->mode != 2 ? findTallSheet(p->ctx, root) : TallSheet{nullptr, 0, nullptr};
      SheetPageMaker maker = {};
      Layout_Container *pending = nullptr;
      Layout_Context *lc = p->layoutContext;
      int32_t asked = request != nullptr ? (int32_t)request[Layout_Request_LastPage] : 0;
      // Only an edited page's restart goes on past the page asked for.
      int32_t restartLast = lc != nullptr && lc->restartReach > 0 ? lc->restartLast : asked;
      if (request != nullptr && rec->page > restartLast) {
        // Beyond what the restart asked for.
      } else if (sheet.cells != nullptr &&
                 (err = makeSheetPages(p, sheet, root, rec->page, rec->sectionStyle, &maker, &pending)) != 0) {
        // Nothing is handed over.
      } else {
        Layout_DisplayRecord record = {doc, rec->section, rec->page,
                                       {root->box.x0, root->box.y0, root->box.x1, root->box.y1}};
        if (p->mode == 2) {
          record.box[0] = record.box[1] = (int32_t)0x80000000;
          record.box[2] = record.box[3] = 0x7FFFFFFF;
        }
        Edr_Layout_StartPosition start;
        for (int i = 0; i < 5; i++) start.words[i] = rec->start[i];
        // A tall sheet whose first page holds cells opens on that page:
        // when its section is the document's last, its load need not wait
        // for the sheet's later pages, made once the page is handed over.
        // (One whose first rows are empty opens at the first page that
        // holds cells.)
        BoundingBox used = {0, 0, 0, 0};
        bool opensHere = pending != nullptr && rec->section == Edr_Internal_getSectionCount(doc) - 1 &&
                         sheet.hooks->sheetUsedBox != nullptr && sheet.hooks->sheetUsedBox(sheet.cells, &used);
        handed = 1;
        err = Layout_Display_update(&record, p->mode, root, status, rec->marquee, rec->blink,
                                    (p->flags & Layout_Flag_Placeholder) != 0, highlight,
                                    &start);
        if (err == 0 && pending != nullptr) {
          if (opensHere) Edr_DocManager_shownFirstPages(doc);
          err = makeLaterSheetPages(p, &maker, pending, rec->section, status, &start);
        } else {
          Edr_Layout_destroyContainerList(pending);
        }
        pending = nullptr;
        if (err == 0 && request != nullptr && rec->page == restartLast) {
          int met = lc != nullptr && lc->restartReach > 0 ? restartMeets(p, request, rec) : -1;
          if (met == 0 && restartLast - asked < lc->restartReach)
            lc->restartLast++;
          else
            err = Layout_Status_RestartDone;
          if (met == 1 && lc != nullptr) lc->restartMet = 1;
        }
      }
      Edr_Layout_destroyContainerList(pending);
      dropContainers(maker.holders, maker.count);
    }
  }
  if (!handed) {
    Edr_Layout_destroyContainerList(root);
    if (list != nullptr) Edr_Layout_List_destroyContent(list);
  }
  Packer_destroy(p->packer);
  p->packer = nullptr;
  TabularStructure_destroy(p->tabular);
  p->tabular = nullptr;
  Edr_Layout_List_destroy(list);
  p->list = nullptr;
  p->container = nullptr;
  if (rec != nullptr) {
    Edr_Style_Context_destroy(rec->pageStyle);
    dropFooter(rec);
    Pal_Mem_free(rec);
  }
  p->pageSequence = nullptr;
  return err;
}

// Whether a restart that has laid out its last page (p, rec) meets the
// layout before it there: 1 when the page after it begins where it began
// before; 0 when it begins elsewhere (the pages after it are to be laid
// out too); -1 when that cannot be told (the page after it begins inside a
// table, is not the next one, or either layout has none after it).
int restartMeets(Layout_State *p, const intptr_t *request, const Layout_PageSequence *rec) {
  Layout_State *n = p->nextSibling;
  if (n == nullptr || n->pageSequence == nullptr || n->pageSequence->page != rec->page + 1 ||
      n->pageSequence->start[0] == 0)
    return -1;
  int32_t firstPage = 0;
  Edr_Layout_StartPosition old;
  if (Edr_Layout_getRestart(p->doc, (int32_t)request[Layout_Request_Section], rec->page + 1, &firstPage, &old) != 0 ||
      firstPage != rec->page + 1)
    return -1;
  for (int i = 0; i < 5; i++)
    if (old.words[i] != n->pageSequence->start[i]) return 0;
  return 1;
}

// The header or footer number of a page (1 first, 2 even, 3 odd).
int32_t pageKind(const Layout_PageSequence *rec) {
  int32_t n = rec->page + 1;
  return n == 1 ? 1 : (n % 2 == 0 ? 2 : 3);
}

Edr_MasterPage *findMaster(Edr *doc, int32_t number) {
  Edr_MasterPage *m = doc->masterPages;
  while (m != nullptr && m->number != number) m = m->next;
  return m;
}

bool boxEmpty(const BoundingBox &b) { return b.x0 >= b.x1 || b.y0 >= b.y1; }

// Lays group out as one block on packer into list, between the insets, with
// a style of its own under parent (or the given one). *used is the
// packer's used box afterwards.
int layOutGroup(Layout_State *s, Edr_Obj group, Edr_Style_Context *parent,
                Edr_Style_Context *own, Packer *packer, Edr_Layout_List *list, int32_t left,
                int32_t right, Edr_Layout_List **second) {
  *second = nullptr;
  Edr_Style_Context *style = own;
  if (style == nullptr) {
    int err = Edr_Style_Context_create(s->doc, &style, parent, group);
    if (err != 0) return err;
  }
  Edr_Layout_List *savedList = s->list, *savedJoin = s->joinList;
  Packer *savedPacker = s->packer;
  BoundingBox savedBlock = s->blockBox, savedPositioned = s->positionedBox;
  int32_t savedWidth = s->containingWidth;
  Edr_Lineage *savedLineage = s->shared->lineage;
  s->shared->lineage = nullptr;
  s->list = list;
  s->joinList = nullptr;
  s->packer = packer;
  s->positionedBox = *Packer_getLayoutArea(packer);
  s->containingWidth = s->positionedBox.x1 - s->positionedBox.x0;
  Layout_Box_invalidate(&s->blockBox);
  Layout_Item item = {};
  item.object = group;
  item.style = style;
  Margin m;
  Margin_init(&m);
  Layout_State *t = s;
  int err = Layout_processBlockObject(&t, &item, left, right, &m, 0);
  if (err == Layout_Status_NoRoom) err = 0;
  *second = s->joinList; // drawn over the page's content; the caller places it
  s->list = savedList;
  s->joinList = savedJoin;
  s->packer = savedPacker;
  s->blockBox = savedBlock;
  s->positionedBox = savedPositioned;
  s->containingWidth = savedWidth;
  s->shared->lineage = savedLineage;
  if (own == nullptr) Edr_Style_Context_destroy(style);
  return err;
}

// Header, footer and body of the page's master page: the body on the page
// itself, the header from the top of the area and the footer up from its
// bottom (both left out of the page's flow by the caller's reservations).
// Joins a master group's second list, moved up by dy, into the page's
// second list; with drop, or on failure, its content goes. 0 or 1.
int joinSecond(Layout_State *page, Edr_Layout_List *second, int32_t dy, int drop) {
  if (second == nullptr) return 0;
  int err = 0;
  if (!drop) {
    Edr_Layout_List_moveByOffset(second, 0, dy);
    if (page->joinList == nullptr) {
      page->joinList = second;
      return 0;
    }
    err = Edr_Layout_List_concatenate(page->joinList, second);
  }
  if (drop || err != 0) Edr_Layout_List_destroyContent(second);
  Edr_Layout_List_destroy(second);
  return err;
}

// The footer of a page without a bottom: laid out from the area's top on
// lists of its own, kept in the page's record until the page is finished
// and its bottom is known (placeFooter). 0 or an error.
int bottomlessFooter(Layout_State *page, Edr_Style_Context *style, Edr_Obj footer, int32_t left,
                     int32_t right) {
  Layout_PageSequence *rec = page->pageSequence;
  if (rec == nullptr || rec->footer != nullptr) return 0;
  const BoundingBox area = page->area;
  Edr_Style_Context *own = nullptr;
  int err = Edr_Style_Context_create(page->doc, &own, style, footer);
  int32_t bottomMargin = 0;
  if (err == 0) Layout_Style_getLength(own, Edr_StyleP_MarginBottom, &bottomMargin);
  Packer *packer = nullptr;
  Edr_Layout_List *list = nullptr, *second = nullptr;
  if (err == 0) {
    list = Edr_Layout_List_create();
    if (list == nullptr || Packer_create(&area, &packer) != 0) err = 1;
  }
  // The footer is no content of the page: it leaves the page's extent alone.
  int32_t rightmost = page->rightmostX, lowest = page->lowestY;
  if (err == 0) err = layOutGroup(page, footer, style, own, packer, list, left, right, &second);
  page->rightmostX = rightmost;
  page->lowestY = lowest;
  if (err == 0) {
    BoundingBox *used = nullptr;
    Packer_usedArea(packer, &used);
    int64_t h = (boxEmpty(*used) ? 0 : (int64_t)area.y1 - used->y0) +
                (bottomMargin > 0 ? bottomMargin : 0);
    rec->footer = list;
    rec->footerSecond = second;
    rec->footerHeight = h > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)h;
    list = second = nullptr;
  }
  Edr_Layout_List *lists[2] = {list, second};
  for (Edr_Layout_List *l : lists) {
    if (l == nullptr) continue;
    Edr_Layout_List_destroyContent(l);
    Edr_Layout_List_destroy(l);
  }
  Packer_destroy(packer);
  Edr_Style_Context_destroy(own);
  return err;
}

int masterContent(Layout_State *page, Edr_Style_Context *style, Edr_Obj header, Edr_Obj footer,
                  Edr_Obj body, int32_t *headerHeight, int32_t *footerHeight) {
  const BoundingBox area = page->area;
  Layout_BreakFn savedBreak = page->breakFn;
  page->breakFn = Layout_Page_neverBreak;
  int err = 0;
  if (body != nullptr) {
    Packer *packer = nullptr;
    err = Packer_create(&area, &packer) != 0 ? 1 : 0;
    Edr_Layout_List *second = nullptr;
    if (err == 0) err = layOutGroup(page, body, style, nullptr, packer, page->list, 0, 0, &second);
    int joined = joinSecond(page, second, 0, err != 0);
    if (err == 0) err = joined;
    Packer_destroy(packer);
  }
  int32_t left = 0, right = 0;
  Layout_Style_getLength(style, Edr_StyleP_MarginLeft, &left);
  Layout_Style_getLength(style, Edr_StyleP_MarginRight, &right);
  if (page->mode != 0) {
    int32_t limit = area.x1 / 128;
    if (left > limit) left = limit;
    if (right > limit) right = limit;
  }
  if (err == 0 && header != nullptr) {
    Packer *packer = nullptr;
    Edr_Layout_List *list = Edr_Layout_List_create();
    if (list == nullptr || Packer_create(&area, &packer) != 0) err = 1;
    Edr_Layout_List *second = nullptr;
    if (err == 0) err = layOutGroup(page, header, style, nullptr, packer, list, left, right, &second);
    int dropped = err != 0;
    if (err == 0) {
      BoundingBox *used = nullptr;
      Packer_usedArea(packer, &used);
      int64_t h = boxEmpty(*used) ? 0 : (int64_t)area.y1 - used->y0;
      // In flow layout a header taller than a quarter of the page is left out.
      if (page->mode != 0 && (int64_t)area.y1 - area.y0 < 4 * h) {
        Edr_Layout_List_destroyContent(list);
        h = 0;
        dropped = 1;
      }
      *headerHeight = h > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)h;
      err = Edr_Layout_List_concatenate(page->list, list);
    }
    int joined = joinSecond(page, second, 0, dropped || err != 0);
    if (err == 0) err = joined;
    if (list != nullptr) {
      if (err != 0) Edr_Layout_List_destroyContent(list);
      Edr_Layout_List_destroy(list);
    }
    Packer_destroy(packer);
  }
  if (err == 0 && footer != nullptr && area.y0 == (int32_t)0x80000000)
    err = bottomlessFooter(page, style, footer, left, right);
  if (err == 0 && footer != nullptr && area.y0 != (int32_t)0x80000000) {
    BoundingBox ext = area;
    ext.y0 = area.y0 < -0x40000000 ? (int32_t)0x80000000 : 2 * area.y0 - area.y1;
    Edr_Style_Context *own = nullptr;
    err = Edr_Style_Context_create(page->doc, &own, style, footer);
    int32_t bottomMargin = 0;
    if (err == 0) Layout_Style_getLength(own, Edr_StyleP_MarginBottom, &bottomMargin);
    int64_t line64 = (int64_t)area.y0 + bottomMargin;
    int32_t line = line64 > area.y1 ? area.y1 : line64 < ext.y0 ? ext.y0 : (int32_t)line64;
    int32_t type = Edr_Internal_docType(page->doc);
    bool flowsBelow = type != 303 && type != 310;
    Packer *packer = nullptr;
    Edr_Layout_List *list = nullptr;
    if (err == 0) {
      list = Edr_Layout_List_create();
      if (list == nullptr || Packer_create(&ext, &packer) != 0) err = 1;
    }
    if (err == 0 && flowsBelow && line < ext.y1) {
      BoundingBox above = {ext.x0, line, ext.x1, ext.y1};
      err = Packer_place(packer, &above) != 0 ? 1 : 0;
    }
    Edr_Layout_List *second = nullptr;
    if (err == 0) err = layOutGroup(page, footer, style, own, packer, list, left, right, &second);
    int64_t moved = 0, height = 0;
    if (err == 0) {
      BoundingBox *used = nullptr;
      Packer_usedArea(packer, &used);
      if (!boxEmpty(*used) && (used->y0 < line || !flowsBelow)) {
        // A sheet's footer, laid out from the top, comes down onto the line.
        moved = (int64_t)line - used->y0;
        height = flowsBelow ? moved : (int64_t)used->y1 - used->y0;
        Edr_Layout_List_moveByOffset(list, 0, (int32_t)moved);
      }
    }
    if (err == 0) {
      int64_t fh = height + bottomMargin;
      *footerHeight = fh > 0x7FFFFFFF ? 0x7FFFFFFF : fh < 0 ? 0 : (int32_t)fh;
      err = Edr_Layout_List_concatenate(page->list, list);
    }
    // The footer's second list moves with it.
    int joined = joinSecond(page, second, (int32_t)moved, err != 0);
    if (err == 0) err = joined;
    if (list != nullptr) {
      if (err != 0) Edr_Layout_List_destroyContent(list);
      Edr_Layout_List_destroy(list);
    }
    Packer_destroy(packer);
    Edr_Style_Context_destroy(own);
  }
  page->breakFn = savedBreak;
  return err;
}

} // namespace

void Layout_claimPageLock(Layout_State *state) {
  if (state != nullptr && state->pageSequence != nullptr) state->pageSequence->lockCount++;
}

void Layout_dropPageLock(Layout_State *state, int32_t count) {
  Layout_PageSequence *rec = state != nullptr ? state->pageSequence : nullptr;
  if (rec == nullptr || count <= 0) return;
  rec->lockCount = rec->lockCount > count ? rec->lockCount - count : 0;
}

int Layout_releasePageLock(Layout_State *state, int32_t count) {
  Layout_PageSequence *rec = state != nullptr ? state->pageSequence : nullptr;
  if (rec == nullptr || count <= 0) return 0;
  Layout_dropPageLock(state, count);
  if (rec->lockCount > 0) return 0;
  // The pages the lock held open: every unfinished page before this one.
  Layout_State *page = rec->pageState;
  if (page == nullptr || page->parent == nullptr || page->parent->children == nullptr) return 0;
  for (Layout_State *c = page->parent->children->first; c != nullptr && c != page;
       c = c->nextSibling) {
    if (c->finishFn == nullptr) continue;
    Layout_State *p = c;
    int err = c->finishFn(&p, 0);
    if (err != 0) return err;
  }
  return 0;
}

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
  static const int32_t masterProps[3] = {Edr_StyleP_KeldaMasterPageFirst,
                                         Edr_StyleP_KeldaMasterPageEven,
                                         Edr_StyleP_KeldaMasterPageOdd};
  static const int32_t headerProps[3] = {Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaHeaderEven,
                                         Edr_StyleP_KeldaHeaderOdd};
  static const int32_t footerProps[3] = {Edr_StyleP_KeldaFooterFirst, Edr_StyleP_KeldaFooterEven,
                                         Edr_StyleP_KeldaFooterOdd};
  int kind = pageKind(rec) - 1;
  Edr_Obj header = nullptr, footer = nullptr, body = nullptr;
  int32_t number = 0;
  if (Layout_Style_getNumber(style, masterProps[kind], &number)) {
    Edr_MasterPage *m = findMaster(page->doc, number);
    if (m != nullptr) {
      header = m->header;
      footer = m->footer;
      body = m->watermark;
    }
  } else {
    if (Layout_Style_getNumber(style, headerProps[kind], &number)) {
      Edr_MasterPage *m = findMaster(page->doc, number);
      if (m != nullptr) header = m->header;
    }
    if (Layout_Style_getNumber(style, footerProps[kind], &number)) {
      Edr_MasterPage *m = findMaster(page->doc, number);
      if (m != nullptr) footer = m->footer;
    }
  }
  int32_t headerHeight = 0, footerHeight = 0;
  if (header != nullptr || footer != nullptr || body != nullptr) {
    int err = masterContent(page, style, header, footer, body, &headerHeight, &footerHeight);
    if (err != 0) return err;
  }
  const BoundingBox area = page->area;
  if (!rec->paginated) {
    // A page without a bottom has no margins to put its header in: the
    // content starts below it (and the footer goes below the content). The
    // section's own top margin, which its block keeps, holds as much of the
    // header as it can, as on a page with margins.
    int32_t top = 0;
    if (Layout_Style_getLength(style, Edr_StyleP_MarginTop, &top) && top > 0) headerHeight -= top;
    if (headerHeight > 0) {
      BoundingBox strip = {area.x0, area.y1 - headerHeight, area.x1, area.y1};
      if (Packer_place(page->packer, &strip) != 0) return 1;
    }
    return 0;
  }
  int32_t top = 0, bottom = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_MarginTop, &top)) {
    if (top < 0)
      top = Layout_sat(-(int64_t)top);
    else if (top < headerHeight)
      top = headerHeight;
  } else {
    top = headerHeight;
  }
  if (top > 0) {
    BoundingBox strip = {area.x0, Layout_sat((int64_t)area.y1 - top), area.x1, area.y1};
    if (Packer_place(page->packer, &strip) != 0) return 1;
  }
  if (Layout_Style_getLength(style, Edr_StyleP_MarginBottom, &bottom)) {
    if (bottom < 0)
      bottom = Layout_sat(-(int64_t)bottom);
    else if (bottom < footerHeight)
      bottom = footerHeight;
  } else {
    bottom = footerHeight;
  }
  if (bottom > 0) {
    BoundingBox strip = {area.x0, area.y0, area.x1, Layout_sat((int64_t)area.y0 + bottom)};
    if (Packer_place(page->packer, &strip) != 0) return 1;
  }
  rec->bodyHeight = Layout_sat((int64_t)area.y1 - area.y0 - top - (bottom > 0 ? bottom : footerHeight));
  return 0;
}
