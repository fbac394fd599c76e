#include "libraries/layout/layout.h"
#include "libraries/edr/edr_hooks.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/events/edr_display.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/layout_table.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/reflow_hooks.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/reserve_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"

/* ---- the context ------------------------------------------------------------------ */

int Layout_initialise(void) { return 0; }
void Layout_finalise(void) {}

int Layout_initialiseDoc(Layout_Context **context) {
  *context = (Layout_Context *)Pal_Mem_calloc(1, sizeof(Layout_Context));
  if (*context == nullptr) return 1;
  Layout_TextAttrs_initialise(&(*context)->cache);
  (*context)->lookup[0] = (*context)->lookup[1] = -1;
  (*context)->selection[0] = (*context)->selection[1] = -1;
  return 0;
}

namespace {

// Counts the pages first to last of section laid out again (the walk holds
// the context's mutex).
void noteRelaid(Layout_Context *lc, int32_t section, int32_t first, int32_t last) {
  const int32_t kept = (int32_t)(sizeof lc->relaid / sizeof lc->relaid[0]);
  for (int32_t page = first; page <= last; page++) {
    int32_t i = 0;
    while (i < lc->relaidCount && !(lc->relaid[i].section == section && lc->relaid[i].page == page)) i++;
    if (i == lc->relaidCount) {
      if (lc->relaidCount < kept) {
        lc->relaidCount++;
      } else {
        i = lc->relaidNext; // the oldest goes
        lc->relaidNext = (lc->relaidNext + 1) % kept;
      }
      lc->relaid[i].section = section;
      lc->relaid[i].page = page;
      lc->relaid[i].times = 0;
    }
    int32_t times = ++lc->relaid[i].times;
    lc->relaidTotal++;
    if (times > lc->relaidMost) lc->relaidMost = times;
  }
}

} // namespace

void Layout_relaidPages(Edr *doc, int32_t *laidOut, int32_t *total, int32_t *most) {
  *laidOut = *total = *most = 0;
  Layout_Context *lc = doc != nullptr ? Edr_getLayoutContext(doc) : nullptr;
  if (lc == nullptr || !lc->hasMutex) return;
  *laidOut = __atomic_load_n(&lc->laidOut, __ATOMIC_RELAXED);
  Pal_Thread_doMutexLock(&lc->mutex);
  *total = lc->relaidTotal;
  *most = lc->relaidMost;
  Pal_Thread_doMutexUnlock(&lc->mutex);
}

void Layout_finaliseDoc(Layout_Context *context) {
  if (context == nullptr) return;
  Layout_Font_finalise(&context->fonts);
  Layout_TextAttrs_finalise(&context->cache);
  Layout_Table_freeSharedSides(context);
  if (context->hasMutex) Pal_Thread_doMutexDestroy(&context->mutex);
  Pal_Mem_free(context);
}

int Layout_openDoc(Layout_Context *context, Edr *doc) {
  if (context == nullptr) return 16;
  if (!context->hasMutex) {
    int err = Pal_Thread_mutexInit(Edr_getContext(doc), &context->mutex);
    if (err != 0) return err;
    context->hasMutex = 1;
  }
  context->lookup[0] = context->lookup[1] = -1;
  context->selection[0] = context->selection[1] = -1;
  Layout_Font_layoutStarting(&context->fonts);
  return 0;
}

int32_t Layout_Selection_notePage(int32_t selection[2], int32_t page, int holdsFirst,
                                  int holdsLast) {
  if (selection[1] == -2) return -1;
  if (selection[0] == -1 && holdsFirst) selection[0] = page;
  if (holdsLast) selection[1] = page;
  // Wait while the page may still be one of the selection's (or the next).
  if (selection[0] < 0 || selection[1] < 0 || (int64_t)page <= (int64_t)selection[1] + 1)
    return -1;
  selection[1] = -2;
  return selection[0];
}

void Layout_closeDoc(Layout_Context *context) {
  if (context == nullptr) return;
  Layout_Font_layoutFinished(&context->fonts);
  Layout_TextAttrs_compact(&context->cache);
  Layout_Font_sweep(&context->fonts, &context->cache);
}


/* ---- the style-sheet lock and the cache mutex ---------------------------------------- */

namespace {

// A walk holds the document's style sheets and, inside them, the layout
// context's mutex over its caches; both are let go around calls into the
// page list and taken again in the same order.
void unlockSheets(Edr *doc) {
  Layout_Context *lc = Edr_getLayoutContext(doc);
  if (lc != nullptr && lc->hasMutex) Pal_Thread_doMutexUnlock(&lc->mutex);
  Edr_StyleSheets_unlock(doc);
}

void lockSheets(Edr *doc) {
  int changed = 0;
  Edr_StyleSheets_lock(doc, &changed);
  Layout_Context *lc = Edr_getLayoutContext(doc);
  if (lc != nullptr && lc->hasMutex) Pal_Thread_doMutexLock(&lc->mutex);
}

} // namespace

/* ---- display updates ---------------------------------------------------------------- */

int Layout_Display_queueUpdate(const Layout_DisplayRecord *record, int thumbnail, int flag) {
  intptr_t one = 1;
  return Edr_Display_documentUpdate((void *)(intptr_t)3, (void *)(intptr_t)0, (void *)record,
                                    (void *)(intptr_t)thumbnail, (void *)(intptr_t)flag, &one);
}

int Layout_Display_queueFullUpdate(const Layout_DisplayRecord *record, int thumbnail, int flag) {
  intptr_t one = 1;
  return Edr_Display_documentUpdate((void *)(intptr_t)3, (void *)(intptr_t)1, (void *)record,
                                    (void *)(intptr_t)thumbnail, (void *)(intptr_t)flag, &one);
}

int Layout_Display_update(const Layout_DisplayRecord *record, int mode, Layout_Container *root,
                          int status, int marquee, int blink, int placeholder,
                          int32_t highlightPage, const Edr_Layout_StartPosition *start) {
  Edr *doc = record->doc;
  Layout_Context *lc = Edr_getLayoutContext(doc);
  if (lc != nullptr) __atomic_add_fetch(&lc->laidOut, 1, __ATOMIC_RELAXED);
  unlockSheets(doc);
  int err = Edr_Layout_addPage(doc, record->section, record->page, mode, root, status, marquee,
                               blink, placeholder, start);
  if (err != 0) {
    lockSheets(doc);
    Edr_Layout_destroyContainerList(root);
    return err;
  }
  const Edr_Hooks *hooks = Edr_hooksOf(Edr_getContext(doc));
  if (highlightPage >= 0 && hooks != nullptr && hooks->selRestoreHighlight(doc, highlightPage) == 1)
    Error_setIgnoreErrOom();
  if (Edr_Internal_isAutoDisplay(doc)) {
    Edr_setDispmanRunning(doc, 0);
    if (Layout_Display_queueUpdate(record, placeholder ? 0 : 1, 1) == 1) Error_setIgnoreErrOom();
  }
  lockSheets(doc);
  return 0;
}

/* ---- mutations ---------------------------------------------------------------------- */

namespace {

struct ChangeWalk {
  Edr *doc;
  int32_t section, first, last;
  int elsewhere; // a change outside those pages, or one no page shows
};

int anyChanged(Edr *, Edr_Obj obj, int *stop, int *, void *data) {
  if (obj->flags & Edr_Flag_Changed) {
    *(int *)data = 1;
    *stop = 1;
  }
  return 0;
}

int changeShown(Edr *, Edr_Obj obj, int *stop, int *, void *data) {
  ChangeWalk *w = (ChangeWalk *)data;
  if ((obj->flags & Edr_Flag_Changed) == 0 || Edr_getParentObject(obj) == nullptr ||
      Edr_getParentObject(obj) == w->doc->root)
    return 0;
  if (Edr_getObjectType(obj) == Edr_ObjectType_Style ||
      !Edr_Layout_pagesShowObject(w->doc, w->section, w->first, w->last, obj)) {
    w->elsewhere = 1;
    *stop = 1;
  }
  return 0;
}

void setRestartReach(Layout_Context *lc, int32_t reach) {
  Pal_Thread_doMutexLock(&lc->mutex);
  lc->restartReach = reach;
  Pal_Thread_doMutexUnlock(&lc->mutex);
}

// Whether every change noted in the document lies on the pages first..last
// of section just laid out: nothing changed in the master pages or in
// another section, and each changed object of the section (a style rule
// never) shown on one of those pages. The section's marks are then
// cleared, as a pass over it clears them. Under the document's write lock.
bool changesLaidOut(Edr *doc, int32_t section, int32_t first, int32_t last) {
  if (Edr_writeLockDocument(doc) != 0) return false;
  int changed = 0;
  for (Edr_MasterPage *m = doc->masterPages; m != nullptr && !changed; m = m->next) {
    const Edr_Obj parts[3] = {m->header, m->footer, m->watermark};
    for (int i = 0; i < 3 && !changed; i++)
      if (parts[i] != nullptr) (void)Edr_traverse(doc, anyChanged, nullptr, &changed, 0, parts[i]);
  }
  Edr_Obj edited = nullptr;
  int32_t index = -1;
  for (Edr_Obj s = doc->root != nullptr ? Edr_getFirstObjectInGroup(doc->root) : nullptr; s != nullptr && !changed;
       s = Edr_getNextObjectInGroup(s)) {
    if (Edr_getObjectType(s) != Edr_ObjectType_Group) continue;
    if (++index == section) {
      edited = s;
      changed = (s->flags & (Edr_Flag_Changed | Edr_Flag_PlaceHolderChanged)) != 0;
    } else {
      changed = (s->flags & (Edr_Flag_Changed | Edr_Flag_PlaceHolderChanged)) != 0 || s->changedBelow;
    }
  }
  ChangeWalk w = {doc, section, first, last, 0};
  if (!changed && edited != nullptr && edited->changedBelow)
    (void)Edr_traverse(doc, changeShown, nullptr, &w, 0, edited);
  bool laidOut = !changed && edited != nullptr && !w.elsewhere;
  if (laidOut) {
    (void)Edr_detectChangedGroups(doc, edited);
    edited->changedBelow = 0;
  }
  Edr_writeUnlockDocument(doc);
  return laidOut;
}

} // namespace

int Layout_Mutation_apply(Edr *doc, const Layout_Mutation *mutation) {
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, doc, mutation->section, mutation->page,
                               Edr_Layout_Lock_Read);
  if (err != 0) {
    if (err == 1) Error_setIgnoreErrOom();
    return 1;
  }
  // Made again already, by the layout of a page after it.
  const bool holdsItsContent = mutation->givenBack && page->evicted == 0;
  Layout_RestartRequest restart = {};
  intptr_t *request = restart.words;
  request[Layout_Request_Section] = page->section;
  request[Layout_Request_LastPage] = mutation->lastPage > page->page ? mutation->lastPage : page->page;
  Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
  if (holdsItsContent) return 4;
  // A page without a start of its own (one that begins with the rest of a
  // split table row) is made by a layout from the start of an earlier
  // page, which lays out the pages between again too.
  int32_t firstPage = 0;
  Edr_Layout_StartPosition start;
  err = Edr_Layout_getRestart(doc, mutation->section, mutation->page, &firstPage, &start);
  if (err != 0) {
    if (err == 1) Error_setIgnoreErrOom();
    return 1;
  }
  request[Layout_Request_FirstPage] = firstPage;
  for (int i = 0; i < 5; i++) request[Layout_Request_Object + i] = start.words[i];
  if (request[Layout_Request_Object] != 0) {
    int section = 0;
    if (Edr_Obj_getSectionNumber(doc, (Edr_Obj)request[Layout_Request_Object], &section) != 0)
      return 1;
    request[Layout_Request_Section] = section;
  } else if (firstPage != 0) {
    return 1;
  }
  // Only an edited page's layout goes on past it to meet the one before.
  Layout_Context *lc = Edr_getLayoutContext(doc);
  bool edited = mutation->edited && !mutation->givenBack && lc != nullptr && lc->hasMutex;
  if (edited) setRestartReach(lc, Layout_RestartReach);
  Edr_readLockDocument(doc);
  err = Layout_walkEdr(doc, &restart);
  Edr_readUnlockDocument(doc);
  if (edited) setRestartReach(lc, 0);
  if (err == 1) Error_setIgnoreErrOom();
  if (err != 0) return 1;
  // An edited page whose layout met the one before it a few pages on: when
  // what changed lies on the pages laid out, they are the whole of the
  // edit's layout and no pass over the section need follow.
  int32_t last = -1;
  if (edited) {
    Pal_Thread_doMutexLock(&lc->mutex);
    if (lc->restartMet) last = lc->restartLast;
    Pal_Thread_doMutexUnlock(&lc->mutex);
  }
  if (last >= 0 && changesLaidOut(doc, (int32_t)request[Layout_Request_Section], firstPage, last)) return 4 | 8;
  return 4;
}

void Layout_Mutation_release(Edr *) {}

/* ---- the walk ----------------------------------------------------------------------- */

namespace {

typedef struct Walk {
  Edr *doc;
  Kelda_Context *ctx;
  Layout_Context *layout;
  const intptr_t *request;
  int32_t docType;
  int root; // a root document
  int32_t mode;
  int32_t viewWidth;
  int stylesChanged; // the style sheets changed since the last walk
} Walk;

int hypertextLike(int32_t type) { return type == 208 || type == 302; }

// Lays out section i (steps of one section); with content given, the block
// laid out is that group, in a context below contentParentStyle, in place
// of the section object.
// A hidden section hands the page list its page 0 without a container,
// which removes a page left from an earlier layout.
int removeSectionPages(Edr *doc, int32_t index) {
  Layout_DisplayRecord record = {doc, index, 0, {(int32_t)0x80000000, (int32_t)0x80000000, 0x7FFFFFFF, 0x7FFFFFFF}};
  int err = Layout_Display_update(&record, 0, nullptr, 0, 0, 0, 0, -1, nullptr);
  return err == Layout_Status_NoSuchPage ? 0 : err;
}

// The number of the page before the section's first, in the document.
int32_t pageNumberBase(Edr *doc, int32_t index, Edr_Style_Context *style) {
  int32_t base = index >= 1 ? Edr_Layout_countPagesToSectionStart(doc, index) : 0;
  int32_t startNumber = 0;
  if (Layout_Style_getNumber(style, Edr_StyleP_KeldaPageNumberStart, &startNumber)) base += startNumber - 1;
  return base;
}

// The groups from the document down to the object a restart begins at.
int findRestartLineage(Walk *w, Layout_State *first) {
  unlockSheets(w->doc);
  int err = Edr_Obj_findLineage(w->doc, (Edr_Obj)w->request[Layout_Request_Object], &first->shared->lineage);
  lockSheets(w->doc);
  return err;
}

// The section's layout mode (flowing only where its importer declared the
// document reflowable) and the state's flags and hooks for it.
void setModeAndFlags(Walk *w, Layout_State *first, Edr_Style_Context *style) {
  Edr *doc = w->doc;
  first->mode = 0;
  // Only documents whose importer declared them reflowable flow.
  if (!w->root && w->mode != 0 && w->viewWidth >= 1 && Edr_Internal_Class_test(doc, 1)) {
    first->mode = w->mode;
    Edr_Style_Context_setFlags(style, (uint16_t)(w->mode == 2 ? 3 : 1));
  }
  first->processBlock = !w->root && first->mode == 2 ? Layout_processBlockTessalin
                                                     : Layout_processBlockOriginal;
  if (first->mode != 0) first->flags |= Layout_Flag_Compat;
  if (!w->root && first->mode == 0) {
    switch (w->docType) {
    case 301: case 308:
      first->flags |= Layout_Flag_WordDoc;
      [[fallthrough]];
    case 303: case 305: case 306: case 307: case 309: case 310: case 311:
      first->flags |= Layout_Flag_Compat;
      first->handleWrapping = Layout_handleWrappingObjects;
      break;
    default:
      break;
    }
  }
}

// The single page of an unpaginated section follows its content: as wide
// as what it holds (fitWidth) and as high, within its own height rules.
void fitSinglePage(Layout_State *s, Edr_Style_Context *style, Margin *margin, int fitWidth, int exact, int hasHeight,
                   int32_t height) {
  BoundingBox *box = &s->container->box;
  if (fitWidth) {
    int32_t right = box->x1;
    if (Layout_Box_valid(&s->blockBox) && s->blockBox.x1 > right) right = s->blockBox.x1;
    if (s->rightmostX > right) right = s->rightmostX;
    box->x1 = right;
  }
  int32_t marginBottom = 0;
  Layout_Style_getLength(style, Edr_StyleP_MarginBottom, &marginBottom);
  if (!Edr_isCompliantLayout(s->doc)) {
    Margin_collapse(margin, marginBottom);
    marginBottom = Margin_value(margin);
  }
  int32_t low = Layout_Box_valid(&s->blockBox) ? s->blockBox.y0 - marginBottom : 0;
  if (s->lowestY < low) low = s->lowestY;
  box->y0 = low;
  if (exact)
    box->y0 = box->y1 + height;
  else if (hasHeight && height > 0 && box->y1 - box->y0 < height)
    box->y0 = box->y1 - height;
  if (hasHeight && height == 0 && box->y0 >= box->y1) box->y0 = box->y1 - 766306;
  int32_t minHeight = 0;
  if (Layout_Style_getLength(style, Edr_StyleP_MinHeight, &minHeight) &&
      box->y1 - box->y0 < minHeight)
    box->y0 = box->y1 - minHeight;
}

// Finishes the pages of the section still open, first to last: err, or
// the first failure of finishing them.
int finishOpenPages(Layout_State *first, int status, int err) {
  if (first->children == nullptr) return err;
  for (Layout_State *c = first->children->first; c != nullptr; c = c->nextSibling) {
    if (c->finishFn == nullptr) continue;
    Layout_State *p = c;
    int e = c->finishFn(&p, status);
    c->finishFn = nullptr;
    if (e != 0 && e != Layout_Status_RestartDone) {
      if (err == 0 || err == Layout_Status_RestartDone)
        err = e;
      else if (e == 1)
        Error_setIgnoreErrOom();
    } else if (e == Layout_Status_RestartDone && err == 0) {
      err = e;
    }
  }
  Layout_StateList_recDestroy(first->children);
  first->children = nullptr;
  return err;
}

// The selection ends on a page of the section laid out: its highlight is
// restored. 0 or the failure.
int restoreSelection(Walk *w) {
  Edr *doc = w->doc;
  unlockSheets(doc);
  const Edr_Hooks *hooks = Edr_hooksOf(Edr_getContext(doc));
  int e = hooks != nullptr ? hooks->selRestoreHighlight(doc, w->layout->selection[0]) : 0;
  lockSheets(doc);
  w->layout->selection[1] = -2;
  if (e == 1) Error_setIgnoreErrOom();
  return e == 1 ? 0 : e;
}

int layoutSection(Walk *w, Edr_Obj section, int32_t index, Edr_Style_Context *parentStyle,
                  Edr_Obj content, Edr_Style_Context *contentParentStyle) {
  Edr *doc = w->doc;
  int prune = 0;
  if (!hypertextLike(w->docType) && w->request == nullptr) {
    unlockSheets(doc);
    if (Edr_Layout_outdatePages(doc, index) == 1) Error_setIgnoreErrOom();
    lockSheets(doc);
    prune = 1;
  }
  Layout_State *first = Layout_State_createFirstState(doc);
  if (first == nullptr) return 1;
  first->ctx = w->ctx;
  first->layoutContext = w->layout;
  // A hypertext document's section is laid out from its content object.
  first->block.sectionObject = content != nullptr ? content : section;
  Layout_PageSequence *seq = first->pageSequence;
  if (w->request != nullptr) {
    first->shared->restart = w->request;
    for (int i = 0; i < 5; i++) seq->start[i] = w->request[Layout_Request_Object + i];
  }
  Edr_Style_Context *style = nullptr;
  int err = Edr_Style_Context_create(doc, &style, parentStyle, section);
  int status = 0;
  if (err == 0) {
    int32_t display = 0;
    Layout_Style_getValue(style, Edr_StyleP_Display, &display);
    // A hidden section hands the page list its page 0 without a container,
    // which removes a page left from an earlier layout: hidden content shows
    // no page, not even an empty one.
    if (display == Edr_StyleV_None) {
      err = removeSectionPages(doc, index);
      Layout_Counter_pop(first);
      Layout_State_destroy(first);
      Edr_Style_Context_destroy(style);
      goto done;
    }
  }
  if (err == 0) {
    setModeAndFlags(w, first, style);
    // Page size.
    int32_t width = 0x84000, atMost = 0, bottom = (int32_t)0x80000000, exact = 0;
    int32_t v = 0;
    if (Layout_Style_getLength(style, Edr_StyleP_Width, &v) && v != 0) {
      if (v < 0) {
        width = -v;
        atMost = 1;
      } else {
        width = v;
      }
    }
    // A section without a height length (Auto) gets the default height.
    int32_t height = 0;
    uint16_t heightCode = 0;
    Edr_Style_getProperty(style, Edr_StyleP_Height, &heightCode, nullptr);
    int hasHeight = heightCode != 0;
    if (hasHeight && !Layout_Style_getLength(style, Edr_StyleP_Height, &height)) {
      height = 0;
      // Only a minimum height: a page its importer has cut already, which
      // grows with its content rather than being cut again; until its
      // content is read it is a page of that height.
      int32_t least = 0;
      if (Layout_Style_getLength(style, Edr_StyleP_MinHeight, &least) && least > 0) {
        if (Edr_Obj_isPlaceHolder(doc, section))
          height = least;
        else
          hasHeight = 0;
      }
    }
    if (hasHeight) {
      if (height > 0)
        bottom = -height;
      else if (height == 0)
        bottom = -766306;
      else {
        bottom = height;
        if (first->mode == 0) exact = 1;
      }
    }
    if (hypertextLike(w->docType) || first->mode == 2) bottom = (int32_t)0x80000000;
    if (first->mode != 0 && w->viewWidth > 0 && !(atMost && width < w->viewWidth))
      width = w->viewWidth;
    int paginated = bottom != (int32_t)0x80000000;
    first->area = BoundingBox{0, bottom, width, 0};
    first->positionedBox = first->area;
    first->containingWidth = width;
    if (Edr_Obj_isPlaceHolder(doc, section)) first->flags |= Layout_Flag_Placeholder;
    int32_t direction = 0;
    Layout_Style_getValue(style, Edr_StyleP_Direction, &direction);
    if (direction == Edr_StyleV_Rtl) first->flags |= Layout_Flag_Rtl;
    // A page made again while nothing in its section changed since the
    // section's last layout keeps the measures of its tables: letting go of
    // them walks the whole section, for every page laid out again.
    if (w->request == nullptr || first->mode != 0 || w->stylesChanged || Edr_isObjectChanged(section) ||
        section->changedBelow)
      Edr_Layout_Table_dropCache(doc, section);
    // The page sequence.
    seq->sectionStyle = style;
    seq->section = index;
    seq->page = w->request != nullptr ? (int32_t)w->request[Layout_Request_FirstPage] : 0;
    seq->docPageBase = pageNumberBase(doc, index, style);
    seq->paginated = paginated;
    Layout_State *page = nullptr;
    err = Layout_Page_initFirstState(first, &page, seq);
    if (err == 0 && first->mode != 2) {
      err = Layout_masterPage(page, style);
      Packer_setOverrun(page->packer, 1);
    }
    if (err == 0 && !(first->flags & Layout_Flag_Placeholder)) {
      if (w->request != nullptr && w->request[Layout_Request_Object] != 0) err = findRestartLineage(w, first);
      Edr_Style_Context *contentStyle = nullptr;
      if (err == 0 && content != nullptr)
        err = Edr_Style_Context_create(doc, &contentStyle, contentParentStyle, content);
      if (err == 0) {
        Layout_Item item = {};
        item.style = contentStyle != nullptr ? contentStyle : style;
        item.object = content != nullptr ? content : section;
        int32_t inset = first->mode != 0 ? width / 128 : 0;
        Margin margin;
        Margin_init(&margin);
        Layout_State *s = page;
        err = Layout_processBlockObject(&s, &item, inset, inset, &margin, paginated ? 12 : 0);
        if (err == Layout_Status_NoRoom) err = 0;
        if (!paginated && err == 0 && s->container != nullptr && first->mode != 2)
          fitSinglePage(s, style, &margin, first->mode == 0 && !atMost, exact, hasHeight, height);
      }
      Edr_Style_Context_destroy(contentStyle);
    }
    status = err;
  }
  // Finish the pages still open, first to last.
  Layout_Counter_pop(first);
  err = finishOpenPages(first, status, err);
  Packer_destroy(first->packer);
  first->packer = nullptr;
  Layout_State_destroy(first);
  Edr_Style_Context_destroy(style);
done:
  if (err != 0 && err != Layout_Status_RestartDone) return err;
  if (w->layout->selection[1] >= 0) {
    int e = restoreSelection(w);
    if (e != 0) return e;
  }
  Pal_Thread_doMutexLock(&doc->mutex);
  section->flags &= ~Edr_Flag_Changed;
  Pal_Thread_doMutexUnlock(&doc->mutex);
  if (prune) {
    unlockSheets(doc);
    if (Edr_Layout_prunePages(doc) == 1) Error_setIgnoreErrOom();
    lockSheets(doc);
  }
  return err;
}

} // namespace

int Layout_walkEdr(Edr *doc, const Layout_RestartRequest *restart) {
  const intptr_t *request = restart != nullptr ? restart->words : nullptr;
  Walk w = {};
  w.doc = doc;
  w.ctx = Edr_getContext(doc);
  w.layout = Edr_getLayoutContext(doc);
  w.request = request;
  // Memory kept back for layout: a pass short of memory fails rather than
  // eating into what the rest of the engine needs.
  int err = ReserveMem_requireBegin(w.ctx, 3);
  if (err == 0) err = Layout_openDoc(w.layout, doc);
  if (err != 0) {
    ReserveMem_requireEnd(w.ctx);
    return err;
  }
  w.docType = Edr_Internal_docType(doc);
  w.root = Edr_Internal_isRootDocument(doc);
  Cde *cde = w.ctx != nullptr ? Edr_slot(w.ctx)->cde : nullptr;
  if (cde != nullptr) {
    w.mode = cde->flowMode;
    w.viewWidth = cde->flowModeParameter;
  }
  int32_t lo = 0, hi = 0x7FFFFFFF;
  if (request != nullptr) lo = hi = (int32_t)request[Layout_Request_Section];
  int claimed = 0;
  if (!w.root && cde != nullptr && Cde_extendedRenderBufferInUse(w.ctx)) {
    if (!Edr_Layout_claimRenderBuffer(w.ctx, 0)) {
      Layout_closeDoc(w.layout);
      ReserveMem_requireEnd(w.ctx);
      return 1;
    }
    claimed = 1;
  }
  int pass = Edr_Layout_beginPass(doc) == 0;
  int changed = 0;
  Edr_StyleSheets_lock(doc, &changed);
  w.stylesChanged = changed;
  Pal_Thread_doMutexLock(&w.layout->mutex);
  Edr_Obj root = doc->root;
  Edr_Style_Context *rootStyle = nullptr;
  err = Edr_Style_Context_create(doc, &rootStyle, nullptr, root);
  // A hypertext document with a content group (its body) lays out that
  // group in place of the section holding it, in a context of its parent.
  Edr_Obj content = nullptr, contentSection = nullptr;
  Edr_Style_Context *contentParentStyle = nullptr;
  if (err == 0 && w.docType == 302) {
    Edr_Obj c = Edr_Internal_getContentObject(doc);
    Edr_Obj parent = c != nullptr ? Edr_getParentObject(c) : nullptr;
    if (c != nullptr && parent != nullptr && Edr_getObjectType(c) == Edr_ObjectType_Group) {
      err = Edr_Style_Context_create(doc, &contentParentStyle, rootStyle, parent);
      content = c;
      contentSection = parent;
      while (contentSection != nullptr && Edr_getParentObject(contentSection) != root)
        contentSection = Edr_getParentObject(contentSection);
    }
  }
  if (request == nullptr) {
    w.layout->relaidCount = w.layout->relaidNext = w.layout->relaidTotal = w.layout->relaidMost = 0;
  } else if (err == 0) {
    noteRelaid(w.layout, (int32_t)request[Layout_Request_Section], (int32_t)request[Layout_Request_FirstPage],
               (int32_t)request[Layout_Request_LastPage]);
  }
  if (request != nullptr) {
    w.layout->restartLast = (int32_t)request[Layout_Request_LastPage];
    w.layout->restartMet = 0;
  }
  int32_t index = -1;
  int onDemand = Edr_Internal_getOnDemandLoading(doc);
  for (Edr_Obj child = Edr_getFirstObjectInGroup(root);
       err == 0 && child != nullptr; child = Edr_getNextObjectInGroup(child)) {
    Edr_ObjectType type = Edr_getObjectType(child);
    if (type == Edr_ObjectType_Style) {
      Edr_Style_Property *p = Edr_getStyleData(child);
      if (p != nullptr) err = Edr_Style_applyProperty(rootStyle, p);
      continue;
    }
    if (type != Edr_ObjectType_Group) continue;
    index++;
    if (index >= lo && index <= hi &&
        (Edr_isObjectChanged(child) || request != nullptr || (!onDemand && changed))) {
      int fromContent = content != nullptr && child == contentSection;
      err = layoutSection(&w, child, index, rootStyle, fromContent ? content : nullptr,
                          contentParentStyle);
      if (err == Layout_Status_RestartDone) err = 0;
    }
    if (doc->forThumbnail) break;
  }
  if (err == 0 && cde != nullptr && w.mode != 2) {
    unlockSheets(doc);
    if (Edr_Layout_pruneSections(doc, index + 1) == 1) Error_setIgnoreErrOom();
    lockSheets(doc);
  }
  ReserveMem_requireEnd(w.ctx);
  Layout_closeDoc(w.layout);
  Edr_Style_Context_destroy(contentParentStyle);
  Edr_Style_Context_destroy(rootStyle);
  Edr_StyleData_destroyCache(doc->styleData);
  Pal_Thread_doMutexUnlock(&w.layout->mutex);
  Edr_StyleSheets_unlock(doc);
  if (pass) Edr_Layout_endPass(doc);
  if (claimed) Edr_Layout_freeRenderBuffer(w.ctx);
  return err;
}

const Layout_Hooks *Layout_hooksOfDocument(Edr *doc) {
  return doc != nullptr ? Layout_hooksOf(Edr_getContext(doc)) : nullptr;
}
