#include "libraries/layout/page_list.h"

#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_visual_data.h"
#include "libraries/layout/decorations.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_marquee.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/pixelcores/scalers.h"
#include "libraries/platform/error.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/layout_objects.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

enum { PageCutHeight = 200000000 };

Edr_Layout_Page **pageListOf(Edr *doc) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  return vd != nullptr ? &vd->pages : nullptr;
}

Edr_Layout_Page *firstPageOf(Edr *doc) {
  Edr_Layout_Page **head = pageListOf(doc);
  return head != nullptr ? *head : nullptr;
}

// Keeps the list's count as pages join it (n > 0) or leave it (n < 0);
// under the visual-data write lock.
void countIn(Edr *doc, int32_t n) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return;
  vd->pageCount += n;
  vd->pagesVersion++;
}

// One page joins or leaves the list at position: the cursor still holds
// when it lies before that place, so that pages added one after another
// at the end do not send each lookup back to the list's head. Under the
// write lock, with no reader beside it.
void countOneAt(Edr *doc, int32_t n, int32_t position) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return;
  bool holds = (vd->pageCursorSeq & 1) == 0 && vd->pageCursor != nullptr &&
               vd->pageCursorVersion == vd->pagesVersion && vd->pageCursorIndex < position;
  countIn(doc, n);
  if (holds) __atomic_store_n(&vd->pageCursorVersion, vd->pagesVersion, __ATOMIC_RELAXED);
}

// A place in the list to walk on from: the page there (null for the list's
// head) and its index.
struct Place {
  Edr_Layout_Page *page;
  int32_t index;
  uint32_t seq; // the cursor's count when read, for keepPlace
};

// The cursor when it still holds and before(page) says a walk may start
// there; else the list's head. Under either lock of the visual data.
template <typename Before> Place placeBefore(Edr *doc, Before before) {
  Place at = {nullptr, -1, 1};
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return at;
  uint32_t seq = __atomic_load_n(&vd->pageCursorSeq, __ATOMIC_ACQUIRE);
  at.seq = seq;
  if ((seq & 1) != 0) return at;
  Edr_Layout_Page *page = __atomic_load_n(&vd->pageCursor, __ATOMIC_RELAXED);
  int32_t index = __atomic_load_n(&vd->pageCursorIndex, __ATOMIC_RELAXED);
  uint32_t version = __atomic_load_n(&vd->pageCursorVersion, __ATOMIC_RELAXED);
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  if (__atomic_load_n(&vd->pageCursorSeq, __ATOMIC_RELAXED) != seq || page == nullptr ||
      version != vd->pagesVersion || !before(page))
    return at;
  at.page = page;
  at.index = index;
  return at;
}

// The first page after a place (the head for the list's own).
Edr_Layout_Page *after(Edr *doc, const Place &at) { return at.page != nullptr ? at.page->next : firstPageOf(doc); }

// Keeps page, at index, as the cursor; one writer at a time, and a reader
// that loses the race leaves the cursor as it is.
void keepPlace(Edr *doc, uint32_t seq, Edr_Layout_Page *page, int32_t index) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr || page == nullptr || (seq & 1) != 0 ||
      !__atomic_compare_exchange_n(&vd->pageCursorSeq, &seq, seq + 1, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED))
    return;
  __atomic_store_n(&vd->pageCursor, page, __ATOMIC_RELAXED);
  __atomic_store_n(&vd->pageCursorIndex, index, __ATOMIC_RELAXED);
  __atomic_store_n(&vd->pageCursorVersion, vd->pagesVersion, __ATOMIC_RELAXED);
  __atomic_store_n(&vd->pageCursorSeq, seq + 2, __ATOMIC_RELEASE);
}

// Whether p comes before (section, page) in the list's order.
bool precedes(const Edr_Layout_Page *p, int32_t section, int32_t page) {
  return p->section < section || (p->section == section && p->page < page);
}

// The page at index, from the cursor when it lies at or before it.
Edr_Layout_Page *pageAt(Edr *doc, int32_t index) {
  Place at = placeBefore(doc, [&](const Edr_Layout_Page *) { return true; });
  if (at.index == index) return at.page;
  if (at.index > index) at = Place{nullptr, -1, at.seq};
  Edr_Layout_Page *p = after(doc, at);
  int32_t i = at.index + 1;
  for (; p != nullptr && i < index; i++) p = p->next;
  if (p != nullptr) keepPlace(doc, at.seq, p, i);
  return p;
}

// The page of (section, page) and its index, from the cursor when it comes
// before; null when the list has none. The list is in the order of its
// sections and pages (Edr_Layout_addPage keeps it so).
Edr_Layout_Page *pageOf(Edr *doc, int32_t section, int32_t page, int32_t *index) {
  Place at = placeBefore(doc, [&](const Edr_Layout_Page *p) {
    return precedes(p, section, page) || (p->section == section && p->page == page);
  });
  if (at.page != nullptr && at.page->section == section && at.page->page == page) {
    *index = at.index;
    return at.page;
  }
  int32_t i = at.index + 1;
  for (Edr_Layout_Page *p = after(doc, at); p != nullptr && !(p->section > section || (p->section == section && p->page > page)); p = p->next, i++) {
    if (p->section == section && p->page == page) {
      keepPlace(doc, at.seq, p, i);
      *index = i;
      return p;
    }
  }
  return nullptr;
}

int32_t chainLength(const Edr_Layout_Page *p) {
  int32_t n = 0;
  for (; p != nullptr; p = p->next) n++;
  return n;
}

// Takes both locks of a lock mode; 0, or the write lock's error with
// nothing held.
int lockMode(Edr *doc, int mode) {
  if (mode == Edr_Layout_Lock_WriteDoc || mode == Edr_Layout_Lock_WriteBoth) {
    int err = Edr_writeLockDocument(doc);
    if (err != 0) return err;
  } else {
    Edr_readLockDocument(doc);
  }
  if (mode == Edr_Layout_Lock_WriteVisual || mode == Edr_Layout_Lock_WriteBoth) {
    int err = Edr_writeLockVisualData(doc);
    if (err != 0) {
      if (mode == Edr_Layout_Lock_WriteBoth)
        Edr_writeUnlockDocument(doc);
      else
        Edr_readUnlockDocument(doc);
      return err;
    }
  } else {
    Edr_readLockVisualData(doc);
  }
  return 0;
}

void unlockMode(Edr *doc, int mode) {
  if (mode == Edr_Layout_Lock_WriteVisual || mode == Edr_Layout_Lock_WriteBoth)
    Edr_writeUnlockVisualData(doc);
  else
    Edr_readUnlockVisualData(doc);
  if (mode == Edr_Layout_Lock_WriteDoc || mode == Edr_Layout_Lock_WriteBoth)
    Edr_writeUnlockDocument(doc);
  else
    Edr_readUnlockDocument(doc);
}

void sendInfo(Edr *doc, int kind, intptr_t value) {
  Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, kind, doc, value));
}

Edr_Layout_ThumbnailSettings thumbnailSettings(Edr *doc) {
  Edr_Layout_ThumbnailSettings settings = {};
  Kelda_Context *ctx = doc->context;
  if (ctx != nullptr && Edr_slot(ctx)->cde != nullptr) {
    settings.minimum = Edr_slot(ctx)->cde->thumbMinSize;
    settings.maximum = Edr_slot(ctx)->cde->thumbMaxSize;
    settings.resolution = Edr_slot(ctx)->cde->thumbResolution;
    settings.scale = Edr_slot(ctx)->cde->thumbHqMultiplier;
  }
  return settings;
}

uint32_t packed(Layout_Colour c) {
  return (uint32_t)c.r | (uint32_t)c.g << 8 | (uint32_t)c.b << 16 | (uint32_t)c.a << 24;
}

void destroyObjects(Edr_Layout_StaticObject *o) {
  while (o != nullptr) {
    Edr_Layout_StaticObject *next = o->next;
    Edr_Layout_StaticObject_destroy(o);
    o = next;
  }
}

// The order pages were taken or laid out in: one count for the process,
// shared by every engine in it (each document's pages compare only among
// themselves, so a count that others also step keeps their order), and
// stepped atomically, as engines run side by side.
uint64_t pageClock;

uint64_t nextPageTick() { return __atomic_add_fetch(&pageClock, 1, __ATOMIC_RELAXED); }

// A page taken: it is recent now, and content given back is asked for
// again (a refused request is made again at the next taking).
void takePage(Edr *doc, Edr_Layout_Page *p) {
  p->used = p->shown = nextPageTick();
  if (p->evicted == 1 && Edr_DocManager_requestPageLayout(doc, p->section, p->page)) p->evicted = 2;
}

// Pages laid out again to make a page that has no start of its own (one
// that begins with the rest of a split table row): at most this many
// before it.
enum { RestartReach = 4 };

// Whether a page's layout can begin at the page: it has a start, or it is
// the document's first.
bool hasStart(const Edr_Layout_Page *p) { return p->start.words[0] != 0 || p->page == 0; }

// The latest page at or before p, in p's section, whose layout can begin
// there; anchor is that of the page before p (null at the first).
const Edr_Layout_Page *anchorFor(const Edr_Layout_Page *p, const Edr_Layout_Page *anchor) {
  if (hasStart(p)) return p;
  return anchor != nullptr && anchor->section == p->section ? anchor : nullptr;
}

// Whether the page's content can be given back: a plain page of objects
// that a layout from its start, or from the start of a page a few before
// it (anchor, from anchorFor), makes again.
bool evictable(const Edr_Layout_Page *p, const Edr_Layout_Page *anchor) {
  const Layout_Container *r = p->root;
  return p->evicted == 0 && r != nullptr && r->kind == Layout_Container_Objects && p->mode == 0 && !p->marquee &&
         !p->blink && !p->placeholder && r->reflow == nullptr && anchor != nullptr &&
         p->page - anchor->page <= RestartReach;
}

// Frees what the page shows; its root keeps the box, background and
// thumbnails.
void evictContent(Edr_Layout_Page *p) {
  Layout_Container *r = p->root;
  destroyObjects((Edr_Layout_StaticObject *)r->content);
  r->content = nullptr;
  Edr_Layout_destroyContainerList(r->next);
  r->next = nullptr;
  p->evicted = 1;
}

// Pages kept while memory runs short: the 12 most recently taken or laid
// out, and the 12 most recently taken. As the load ends, the pages far
// from the screen give their content back whatever memory is left: the 4
// most recently taken or laid out and the 4 most recently taken stay.
enum { KeepPages = 12, SettledKeepPages = 4, MostKept = 64, LowWater = 12 << 20 };

bool loadEnded(Edr *doc) { return __atomic_load_n(&doc->loadingState, __ATOMIC_SEQ_CST) == 2; }

} // namespace

/* ---- page access ------------------------------------------------------------------- */

int Edr_Layout_getPage(Edr_Layout_Page **page, Edr *doc, int32_t section, int32_t pageNumber,
                       int mode) {
  *page = nullptr;
  int err = lockMode(doc, mode);
  if (err != 0) return err;
  int32_t index = 0;
  Edr_Layout_Page *p = pageOf(doc, section, pageNumber, &index);
  if (p != nullptr) {
    Error_signalOomIfOom(Edr_pauseLayoutTimer(doc));
    takePage(doc, p);
    *page = p;
    return 0;
  }
  unlockMode(doc, mode);
  return Layout_Status_NoSuchPage;
}

int Edr_Layout_getPageContainer(Edr_Layout_Page **page, Edr *doc, int32_t index, int mode) {
  *page = nullptr;
  int err = lockMode(doc, mode);
  if (err != 0) return err;
  Edr_Layout_Page *p = index >= 0 ? pageAt(doc, index) : firstPageOf(doc);
  if (p == nullptr) {
    unlockMode(doc, mode);
    return Layout_Status_NoSuchPage;
  }
  Error_signalOomIfOom(Edr_pauseLayoutTimer(doc));
  takePage(doc, p);
  *page = p;
  return 0;
}

void Edr_Layout_releasePage(Edr_Layout_Page *page, int mode) {
  Edr *doc = page->doc;
  Edr_resumeLayoutTimer(doc);
  unlockMode(doc, mode);
}

int Edr_Layout_getRestart(Edr *doc, int32_t section, int32_t pageNumber, int32_t *firstPage,
                          Edr_Layout_StartPosition *start) {
  *firstPage = 0;
  memset(start, 0, sizeof *start);
  int err = lockMode(doc, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  err = Layout_Status_NoSuchPage;
  const Edr_Layout_Page *anchor = nullptr;
  for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr; p = p->next) {
    anchor = anchorFor(p, anchor);
    if (p->section != section || p->page != pageNumber) continue;
    if (anchor != nullptr && p->page - anchor->page <= RestartReach) {
      *firstPage = anchor->page;
      *start = anchor->start;
      err = 0;
    }
    break;
  }
  unlockMode(doc, Edr_Layout_Lock_Read);
  return err;
}

int Edr_Layout_getSectionAndPage(int32_t *section, int32_t *pageNumber, Edr *doc,
                                 int32_t index) {
  if (index < 0) return Layout_Status_NoSuchPage;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_Layout_Page *p = pageAt(doc, index);
  int err = Layout_Status_NoSuchPage;
  if (p != nullptr) {
    *section = p->section;
    *pageNumber = p->page;
    err = 0;
  }
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  return err;
}

int Edr_Layout_getPageRef(Edr_Layout_Page **page, Edr *doc, int32_t index) {
  *page = nullptr;
  int32_t section = 0, number = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &number, doc, index);
  if (err != 0) return err;
  return Edr_Layout_getPage(page, doc, section, number, Edr_Layout_Lock_Read);
}

void Edr_Layout_releasePageRef(Edr_Layout_Page **page) {
  if (*page == nullptr) return;
  Edr_Layout_releasePage(*page, Edr_Layout_Lock_Read);
  *page = nullptr;
}

int Edr_Layout_getDocumentPageNumber(int32_t *index, Edr *doc, int32_t section,
                                     int32_t pageNumber) {
  Edr_readLockVisualData(doc);
  int32_t i = 0;
  int err = pageOf(doc, section, pageNumber, &i) != nullptr ? 0 : Layout_Status_NoSuchPage;
  if (err == 0) *index = i;
  Edr_readUnlockVisualData(doc);
  return err;
}

int Edr_Layout_countPages(Edr *doc, int32_t *count) {
  if (doc == nullptr) return Error_Edr;
  if (count == nullptr) return Error_BadArgument;
  Edr_readLockDocument(doc);
  Edr_readLockVisualData(doc);
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  int32_t n = vd != nullptr ? vd->pageCount : 0;
  Edr_readUnlockVisualData(doc);
  Edr_readUnlockDocument(doc);
  *count = n;
  return 0;
}

int32_t Edr_Layout_countPagesToSectionStart(Edr *doc, int32_t section) {
  if (doc == nullptr) return 0;
  Edr_readLockVisualData(doc);
  Place at = placeBefore(doc, [&](const Edr_Layout_Page *p) { return p->section < section; });
  int32_t n = at.index + 1;
  Edr_Layout_Page *last = at.page;
  for (Edr_Layout_Page *p = after(doc, at); p != nullptr && p->section < section; p = p->next) {
    last = p;
    n++;
  }
  keepPlace(doc, at.seq, last, n - 1);
  Edr_readUnlockVisualData(doc);
  return n;
}

int Edr_Layout_isLaidOut(Edr *doc) {
  Edr_readLockVisualData(doc);
  int r = firstPageOf(doc) != nullptr;
  Edr_readUnlockVisualData(doc);
  return r;
}

Edr_Layout_Page *Edr_Layout_firstPage(const Edr_Layout_Page *page) {
  return firstPageOf(page->doc);
}
Edr_Layout_Page *Edr_Layout_nextPage(const Edr_Layout_Page *page) { return page->next; }
Layout_Container *Edr_Layout_getPageBase(const Edr_Layout_Page *page) { return page->root; }
int Edr_Layout_Page_isPlaceHolder(const Edr_Layout_Page *page) { return page->placeholder; }
int Edr_Layout_getPageFlowModeNoLock(const Edr_Layout_Page *page) { return page->mode; }

int Edr_Layout_getPageFlowMode(Edr *doc, int32_t section, int32_t pageNumber) {
  Edr_Layout_Page *p = nullptr;
  if (Edr_Layout_getPage(&p, doc, section, pageNumber, Edr_Layout_Lock_Read) != 0) return 0;
  int mode = p->mode;
  Edr_Layout_releasePage(p, Edr_Layout_Lock_Read);
  return mode;
}

int Edr_Layout_getPageBox(Edr *doc, int32_t section, int32_t pageNumber, BoundingBox *box) {
  Edr_Layout_Page *p = nullptr;
  int err = Edr_Layout_getPage(&p, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  *box = p->root->box;
  Edr_Layout_releasePage(p, Edr_Layout_Lock_Read);
  return 0;
}

int Edr_Layout_getDocumentSize(Edr *doc, int32_t section, int32_t pageNumber, float *height,
                               float *width) {
  *height = 0.0f;
  *width = 0.0f;
  BoundingBox box;
  int err = Edr_Layout_getPageBox(doc, section, pageNumber, &box);
  if (err != 0) return err;
  *height = (float)((double)((int64_t)box.y1 - box.y0) / 65536.0);
  *width = (float)((double)((int64_t)box.x1 - box.x0) / 65536.0);
  return 0;
}

int Edr_Layout_getSheetUsedBox(Edr *doc, int32_t section, int32_t pageNumber, BoundingBox *used, int *found) {
  *found = 0;
  const Layout_Hooks *hooks = Layout_hooksOfDocument(doc);
  if (hooks == nullptr || hooks->sheetUsedBox == nullptr) return 0;
  Edr_Layout_Page *p = nullptr;
  int err = Edr_Layout_getPage(&p, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  for (Layout_Container *c = p->root; c != nullptr && *found == 0; c = c->next) {
    if (c->kind != 0) continue;
    for (auto *o = (Edr_Layout_StaticObject *)c->content; o != nullptr; o = o->next) {
      if (o->kind != hooks->compactTable) continue;
      auto *cells = (Edr_Layout_StaticObject *)((Layout_CompactTablePart *)Edr_Layout_StaticObject_part(o))->sheetCells;
      if (cells != nullptr && hooks->sheetUsedBox(cells, used)) {
        *found = 1;
        break;
      }
    }
  }
  Edr_Layout_releasePage(p, Edr_Layout_Lock_Read);
  return 0;
}

int Edr_Layout_getPageTitle(Edr *doc, int32_t index, int32_t maxLength, char **title) {
  *title = nullptr;
  if (doc->docType != 303 && doc->docType != 310) return 0;
  int32_t section = 0, number = 0;
  int err = Edr_Layout_getSectionAndPage(&section, &number, doc, index);
  if (err != 0) return err;
  const Layout_Hooks *hooks = Layout_hooksOf(doc->context);
  const uint16_t *name = hooks != nullptr ? hooks->sheetName(doc, section & 0xFFFF) : nullptr;
  if (name == nullptr) return 0;
  int32_t n = 0;
  while (name[n] != 0 && n < maxLength) n++;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(sizeof(uint16_t) * ((size_t)n + 1));
  if (copy == nullptr) return 1;
  for (int32_t i = 0; i < n; i++) copy[i] = name[i] == 9 ? 32 : name[i];
  copy[n] = 0;
  err = Uconv_fromUnicode(copy, title, 1, doc->context);
  Pal_Mem_free(copy);
  return err;
}

int Edr_Layout_restrictPan(Edr *doc, int32_t section, int32_t pageNumber, int32_t x, int32_t y,
                           int32_t *outX, int32_t *outY) {
  *outX = x;
  *outY = y;
  Edr_Layout_Page *p = nullptr;
  int err = Edr_Layout_getPage(&p, doc, section, pageNumber, Edr_Layout_Lock_Read);
  if (err != 0) return err;
  if (p->root != nullptr && p->root->reflow != nullptr) {
    int32_t bottom, top;
    PartialLayout_restrictPan(p->root->reflow, outX, outY, &bottom, &top);
  }
  Edr_Layout_releasePage(p, Edr_Layout_Lock_Read);
  return 0;
}

int Edr_Layout_setTabularStructure(Layout_Container *container, TabularStructure *tabular) {
  PartialLayout *view = nullptr;
  int err = PartialLayout_create(tabular, &view);
  if (err != 0) return err;
  PartialLayout_destroy(container->reflow);
  container->reflow = view;
  return 0;
}

int Edr_Layout_isTessalined(const Layout_Container *container) {
  return container->reflow != nullptr;
}

const BoundingBox *Edr_Layout_docExtent(const Layout_Container *container) {
  return container->reflow != nullptr ? BoundingBox_getMax() : &container->box;
}

/* ---- containers --------------------------------------------------------------------- */

int Layout_Container_create(Layout_Container **container, const Layout_Container *tmpl,
                            Edr_Object *view) {
  *container = nullptr;
  Layout_Container *c = (Layout_Container *)Pal_Mem_calloc(1, sizeof(Layout_Container));
  if (c == nullptr) return 1;
  if (tmpl != nullptr) {
    c->doc = tmpl->doc;
    c->section = tmpl->section;
    c->page = tmpl->page;
    c->box = tmpl->box;
    c->extra = tmpl->extra;
  }
  c->background = Layout_Colour{0, 0, 0, 0};
  if (view != nullptr) {
    c->kind = Layout_Container_View;
    c->content = view;
  }
  c->lockDecorations = Edr_Focus_lockData;
  c->unlockDecorations = Edr_Focus_unlockData;
  *container = c;
  return 0;
}

void Layout_Container_add(Layout_Container *chain, Layout_Container *container) {
  while (chain->next != nullptr) chain = chain->next;
  chain->next = container;
}

Layout_Container *Edr_Layout_destroyContainerList(Layout_Container *container) {
  // A nested chain is spliced in front of the rest, so depth costs no stack.
  while (container != nullptr) {
    Layout_Container *next = container->next;
    if (container->kind == Layout_Container_Objects) {
      destroyObjects((Edr_Layout_StaticObject *)container->content);
    } else if (container->kind == Layout_Container_Nested && container->content != nullptr) {
      Layout_Container *nested = (Layout_Container *)container->content;
      Layout_Container *last = nested;
      while (last->next != nullptr) last = last->next;
      last->next = next;
      next = nested;
    }
    Pal_Mem_free(container->transform);
    Edr_Layout_destroyDecorations(container->decorations);
    PartialLayout_destroy(container->reflow);
    Wasp_Bitmap_destroy(container->thumbnail);
    Wasp_Bitmap_destroy(container->thumbnailScaled);
    Pal_Mem_free(container->aux);
    Edr_Layout_Clip_destroyList(container->clips);
    Pal_Mem_free(container);
    container = next;
  }
  return nullptr;
}

void Edr_Layout_destroyPages(Edr_Layout_Page *page) {
  while (page != nullptr) {
    Edr_Layout_Page *next = page->next;
    Edr_Layout_destroyContainerList(page->root);
    Pal_Mem_free(page);
    page = next;
  }
}

void Edr_Layout_destroyPageList(Edr *doc) {
  Edr_Layout_Page **head = pageListOf(doc);
  if (head == nullptr) return;
  Edr_Layout_destroyPages(*head);
  *head = nullptr;
  Edr_Internal_getVisualData(doc)->pageCount = 0;
  Edr_Internal_getVisualData(doc)->outdatedPages = 0;
  Edr_Internal_getVisualData(doc)->pagesVersion++;
}

void Layout_Container_sort(Layout_Container *root) {
  if (root == nullptr || root->kind != Layout_Container_Objects || root->next == nullptr ||
      root->next->next == nullptr)
    return;
  Layout_Container *detached = root->next;
  root->next = nullptr;
  Layout_Container *tail = root;
  for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)root->content; o != nullptr;
       o = o->next) {
    if (o->kind != LayoutObject_Box) continue;
    Layout_Container *c = Layout_BoxPart_container((Layout_BoxPart *)Edr_Layout_StaticObject_part(o));
    if (c == nullptr) continue;
    Layout_Container **link = &detached;
    while (*link != nullptr && *link != c) link = &(*link)->next;
    if (*link == nullptr) continue; // not in the detached chain (or moved already)
    *link = c->next;
    c->next = nullptr;
    tail->next = c;
    tail = c;
  }
  tail->next = detached;
}

int Layout_Container_hasObject(Layout_Container *chain, Edr_Object *object) {
  if (object == nullptr) return 0;
  for (Layout_Container *c = chain; c != nullptr; c = c->next) {
    if (c->kind == Layout_Container_Nested) {
      if (Layout_Container_hasObject((Layout_Container *)c->content, object)) return 1;
      continue;
    }
    if (c->kind != Layout_Container_Objects) continue;
    for (Edr_Layout_StaticObject *o = (Edr_Layout_StaticObject *)c->content; o != nullptr;
         o = o->next)
      if (o->source != nullptr && Edr_Object_isAncestor(o->source, object)) return 1;
  }
  return 0;
}

int Edr_Layout_pagesShowObject(Edr *doc, int32_t section, int32_t first, int32_t last, Edr_Object *object) {
  Edr_readLockVisualData(doc);
  int shown = 0;
  for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr && !shown; p = p->next)
    shown = p->section == section && p->page >= first && p->page <= last && p->evicted == 0 &&
            Layout_Container_hasObject(p->root, object);
  Edr_readUnlockVisualData(doc);
  return shown;
}

/* ---- container references ------------------------------------------------------------ */

struct Edr_Layout_ContainerRef {
  Pal_Thread_Mutex mutex;
  Layout_Container *chain;
  int32_t count;
};

int Edr_Layout_ContainerRef_create(Kelda_Context *ctx, Layout_Container *chain,
                                   Edr_Layout_ContainerRef **ref) {
  *ref = nullptr;
  Edr_Layout_ContainerRef *r =
      (Edr_Layout_ContainerRef *)Pal_Mem_calloc(1, sizeof(Edr_Layout_ContainerRef));
  if (r == nullptr) return 1;
  int err = Pal_Thread_mutexInit(ctx, &r->mutex);
  if (err != 0) {
    Pal_Mem_free(r);
    return err;
  }
  r->chain = chain;
  r->count = 1;
  *ref = r;
  return 0;
}

void Edr_Layout_ContainerRef_addRef(Edr_Layout_ContainerRef *ref) {
  Pal_Thread_doMutexLock(&ref->mutex);
  ref->count++;
  Pal_Thread_doMutexUnlock(&ref->mutex);
}

void Edr_Layout_ContainerRef_release(Edr_Layout_ContainerRef *ref) {
  if (ref == nullptr) return;
  Pal_Thread_doMutexLock(&ref->mutex);
  int32_t left = --ref->count;
  Pal_Thread_doMutexUnlock(&ref->mutex);
  if (left > 0) return;
  Edr_Layout_destroyContainerList(ref->chain);
  Pal_Thread_doMutexDestroy(&ref->mutex);
  Pal_Mem_free(ref);
}

Layout_Container *Edr_Layout_ContainerRef_chain(const Edr_Layout_ContainerRef *ref) {
  return ref->chain;
}

/* ---- building the list -------------------------------------------------------------- */

int Edr_Layout_addPage(Edr *doc, int32_t section, int32_t pageNumber, int mode,
                       Layout_Container *root, int status, int marquee, int blink,
                       int placeholder, const Edr_Layout_StartPosition *start) {
  int err = Edr_writeLockVisualData(doc);
  if (err != 0) return err;
  int cut = 0;
  if (root != nullptr && (int64_t)root->box.y1 - root->box.y0 > PageCutHeight) {
    root->box.y0 = root->box.y1 - PageCutHeight;
    cut = 1;
  }
  Edr_Layout_Page **link = pageListOf(doc);
  if (link == nullptr) {
    Edr_writeUnlockVisualData(doc);
    return Error_Edr;
  }
  Place at = placeBefore(doc, [&](const Edr_Layout_Page *p) { return precedes(p, section, pageNumber); });
  if (at.page != nullptr) link = &at.page->next;
  int32_t position = at.index + 1;
  Edr_Layout_Page *before = at.page;
  while (*link != nullptr && precedes(*link, section, pageNumber)) {
    before = *link;
    link = &(*link)->next;
    position++;
  }
  Edr_Layout_Page *p = *link;
  int same = p != nullptr && p->section == section && p->page == pageNumber;
  Layout_Container *doomed = nullptr;
  int replaced = 0;
  Edr_Layout_Page *removed = nullptr;
  int inserted = 0;
  Edr_Layout_StartPosition none = {};
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (root == nullptr) {
    if (same) {
      *link = p->next;
      p->next = nullptr;
      removed = p;
      if (p->outdated) vd->outdatedPages--;
      countOneAt(doc, -1, position);
    }
  } else if (!same) {
    Edr_Layout_Page *n = (Edr_Layout_Page *)Pal_Mem_calloc(1, sizeof(Edr_Layout_Page));
    if (n == nullptr) {
      Edr_writeUnlockVisualData(doc);
      return 1;
    }
    n->root = root;
    n->page = pageNumber;
    n->section = section;
    n->mode = mode;
    n->placeholder = placeholder;
    n->marquee = marquee;
    n->blink = blink;
    n->start = start != nullptr ? *start : none;
    n->doc = doc;
    n->used = nextPageTick();
    n->next = p;
    *link = n;
    inserted = 1;
    countOneAt(doc, 1, position);
    if (placeholder && vd->passDepth > 0) {
      // Announced when the pass ends.
      if (vd->heldAdded == 0 || position + 1 < vd->heldAdded) vd->heldAdded = position + 1;
      inserted = 0;
    }
  } else {
    if (p->outdated) vd->outdatedPages--;
    p->outdated = 0;
    p->placeholder = placeholder;
    p->marquee = marquee;
    p->blink = blink;
    p->start = start != nullptr ? *start : none;
    int keepOld = status == Error_Shutdown;
    // A page whose content was given back is always taken again. Otherwise
    // the page reaching further down is kept; after a failed pass (out of
    // memory, say, after an edit), whose page lacks what it could not lay
    // out, the page keeps what it showed unless the new one reaches further.
    if (status != 0 && !keepOld && !p->evicted)
      keepOld = root->box.y0 == Layout_Unset || p->root->box.y0 < root->box.y0 ||
                (Layout_isError(status) && p->root->box.y0 == root->box.y0);
    if (keepOld) {
      doomed = root;
    } else {
      Layout_Container *old = p->root;
      int oldMode = p->mode;
      if (old->thumbnail != nullptr && !placeholder) {
        BoundingBox rect;
        Edr_Layout_ThumbnailSettings settings = thumbnailSettings(doc);
        if (Edr_Layout_calculateThumbnailSize(&settings, root, 0, &rect)) {
          Wasp_Bitmap *thumb = old->thumbnail;
          int err2 = 0;
          if (thumb->width != rect.x1 || thumb->height != rect.y1) {
            BoundingBox keep = {0, thumb->height - rect.y1, rect.x1, thumb->height};
            err2 = Wasp_Bitmap_resize(doc->context, &thumb, &keep, packed(old->background));
            Error_signalOomIfOom(err2);
          }
          if (err2 == 0) {
            root->thumbnail = thumb;
            old->thumbnail = nullptr;
          }
        }
      }
      if (oldMode == mode && marquee) Layout_Marquee_preserve(root, old);
      p->root = root;
      p->mode = mode;
      p->evicted = 0;
      p->used = nextPageTick();
      doomed = old;
      replaced = mode == 2 && oldMode == 2;
    }
  }
  // The page before this one's place stays where it was: the next page
  // added, most often the one after, is looked for from there.
  if (before != nullptr) keepPlace(doc, __atomic_load_n(&vd->pageCursorSeq, __ATOMIC_RELAXED), before, position - 1);
  Edr_writeUnlockVisualData(doc);
  // A page laid out again keeps its reading position.
  if (replaced && root->reflow != nullptr && doomed->reflow != nullptr &&
      PartialLayout_copyPosition(&root->reflow, &doomed->reflow) == 1)
    Error_setIgnoreErrOom();
  if (cut) sendInfo(doc, Layout_Info_PageCut, 0);
  if (removed != nullptr) {
    sendInfo(doc, Layout_Info_PagesRemoved, 0);
    Edr_Layout_destroyPages(removed);
  }
  if (doomed != nullptr) Edr_Layout_destroyContainerList(doomed);
  if (inserted) sendInfo(doc, Layout_Info_PageAdded, position);
  if ((inserted || (doomed != nullptr && doomed != root)) && Pal_Mem_isShort(LowWater))
    Edr_Layout_evictPages(doc, KeepPages);
  return 0;
}

namespace {

// Edr_Layout_evictPages; settling, the pages taken since the last settle
// stay as well (the screen's, however many it shows: one given back would
// be laid out again at the next redraw, and the pass after it settle
// again), and the settle is noted.
int32_t givePagesBack(Edr *doc, int32_t keep, bool settling) {
  if (doc == nullptr || keep < 1 || keep > MostKept) return 0;
  Edr_VisualData *held = Edr_Internal_getVisualData(doc);
  if (held == nullptr || __atomic_load_n(&held->readersHolding, __ATOMIC_SEQ_CST) > 0) return 0;
  if (Edr_writeLockVisualData(doc) != 0) return 0;
  uint64_t takenSince = settling && held->settledAt != 0 ? held->settledAt : UINT64_MAX;
  if (settling) {
    uint64_t now = __atomic_load_n(&pageClock, __ATOMIC_RELAXED);
    held->settledAt = now != 0 ? now : 1;
  }
  // Pages are given back in batches: only once twice keep pages hold
  // content, down to keep, so that the walks below run once a batch.
  int32_t holding = 0;
  const Edr_Layout_Page *anchor = nullptr;
  for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr; p = p->next) {
    anchor = anchorFor(p, anchor);
    holding += evictable(p, anchor);
  }
  int32_t given = 0;
  if (holding > 2 * keep) {
    // The keep-th most recent time a page was taken or laid out, and the
    // keep-th most recent time one was taken (the screen's pages, drawn
    // again and again, are among those): pages as recent stay.
    uint64_t usedSince = 0, shownSince = 0;
    for (int kind = 0; kind < 2; kind++) {
      uint64_t recent[MostKept];
      int32_t known = 0;
      anchor = nullptr;
      for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr; p = p->next) {
        uint64_t t = kind == 0 ? p->used : p->shown;
        anchor = anchorFor(p, anchor);
        if (!evictable(p, anchor) || t == 0 || (known == keep && t <= recent[keep - 1])) continue;
        int32_t slot = known < keep ? known++ : keep - 1;
        while (slot > 0 && recent[slot - 1] < t) {
          recent[slot] = recent[slot - 1];
          slot--;
        }
        recent[slot] = t;
      }
      uint64_t since = known == keep ? recent[keep - 1] : (known > 0 ? recent[known - 1] : 1);
      if (kind == 0) usedSince = since;
      else shownSince = since;
    }
    anchor = nullptr;
    for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr; p = p->next) {
      anchor = anchorFor(p, anchor);
      if (!evictable(p, anchor) || p->used >= usedSince || (p->shown != 0 && p->shown >= shownSince) ||
          p->shown > takenSince)
        continue;
      evictContent(p);
      given++;
    }
  }
  Edr_writeUnlockVisualData(doc);
  return given;
}

} // namespace

void Edr_Layout_settlePages(Edr *doc) {
  if (doc != nullptr && loadEnded(doc)) givePagesBack(doc, SettledKeepPages, true);
}

int32_t Edr_Layout_evictPages(Edr *doc, int32_t keep) { return givePagesBack(doc, keep, false); }

void Edr_Layout_holdPages(Edr *doc) {
  Edr_VisualData *vd = doc != nullptr ? Edr_Internal_getVisualData(doc) : nullptr;
  if (vd != nullptr) __atomic_add_fetch(&vd->readersHolding, 1, __ATOMIC_SEQ_CST);
}

void Edr_Layout_releaseHeldPages(Edr *doc) {
  Edr_VisualData *vd = doc != nullptr ? Edr_Internal_getVisualData(doc) : nullptr;
  if (vd != nullptr) __atomic_sub_fetch(&vd->readersHolding, 1, __ATOMIC_SEQ_CST);
}

int Edr_Layout_restorePages(Edr *doc, int32_t first, int32_t last) {
  if (doc == nullptr || Edr_Internal_getVisualData(doc) == nullptr) return 0;
  if (first < 0) first = 0;
  int32_t from = first;
  for (;;) {
    // The next page in range still given back, from the list as it is now:
    // laying one out again may make the pages before it again too.
    int32_t section = 0, number = 0, index = -1, lastNumber = 0;
    Edr_readLockVisualData(doc);
    int32_t i = 0;
    const Edr_Layout_Page *anchor = nullptr, *tail = nullptr, *tailAnchor = nullptr;
    for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr && (last < 0 || i <= last); p = p->next, i++) {
      anchor = anchorFor(p, anchor);
      if (index >= 0) {
        if (p->section != section) break;
        lastNumber = p->page;
        tail = p;
        tailAnchor = anchor;
        continue;
      }
      if (i < from || !p->evicted) continue;
      section = p->section;
      number = lastNumber = p->page;
      index = i;
      tail = p;
      tailAnchor = anchor;
      if (last < 0) break; // one page at a time to the end
    }
    // The pages just after the range that begin where its last page's
    // layout begins (they have no start of their own) are made with it
    // while they hold nothing: laid out later, each would lay the pages
    // before it out again.
    for (const Edr_Layout_Page *p = tail != nullptr ? tail->next : nullptr;
         p != nullptr && tailAnchor != nullptr && p->section == section && p->evicted && !hasStart(p) &&
         p->page - tailAnchor->page <= RestartReach;
         p = p->next)
      lastNumber = p->page;
    Edr_readUnlockVisualData(doc);
    if (index < 0) return 0;
    // Held pages give nothing back: their layout stops while memory is
    // short rather than use up what is left.
    if (__atomic_load_n(&Edr_Internal_getVisualData(doc)->readersHolding, __ATOMIC_SEQ_CST) > 0 &&
        Pal_Mem_isShort(LowWater))
      return Error_OutOfMemory;
    int err = Edr_DocManager_layOutPagesNow(doc, section, number, lastNumber);
    int still = 0; // a page gone from the list holds nothing to restore
    Edr_readLockVisualData(doc);
    for (Edr_Layout_Page *p = firstPageOf(doc); p != nullptr; p = p->next)
      if (p->section == section && p->page == number) {
        still = p->evicted != 0;
        break;
      }
    Edr_readUnlockVisualData(doc);
    if (still) return err != 0 ? err : 1;
    from = index + 1;
  }
}

int Edr_Layout_outdatePages(Edr *doc, int32_t section) {
  int err = Edr_writeLockVisualData(doc);
  if (err != 0) return err;
  Place at = placeBefore(doc, [&](const Edr_Layout_Page *p) { return p->section < section; });
  int32_t i = at.index + 1;
  Edr_Layout_Page *last = at.page;
  for (Edr_Layout_Page *p = after(doc, at); p != nullptr && p->section <= section; p = p->next, i++) {
    if (p->section == section) {
      if (!p->outdated) Edr_Internal_getVisualData(doc)->outdatedPages++;
      p->outdated = 1;
    } else {
      last = p;
      at.index = i;
    }
  }
  keepPlace(doc, at.seq, last, at.index);
  Edr_writeUnlockVisualData(doc);
  return 0;
}

int Edr_Layout_beginPass(Edr *doc) {
  int err = Edr_writeLockVisualData(doc);
  if (err != 0) return err;
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd != nullptr) vd->passDepth++;
  Edr_writeUnlockVisualData(doc);
  return 0;
}

void Edr_Layout_endPass(Edr *doc) {
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd == nullptr) return;
  int32_t held = 0;
  if (Edr_writeLockVisualData(doc) != 0) {
    // Interrupted by the shut-down: nobody is left to hear of the pages.
    if (vd->passDepth > 0) vd->passDepth--;
    return;
  }
  if (vd->passDepth > 0 && --vd->passDepth == 0) {
    held = vd->heldAdded;
    vd->heldAdded = 0;
  }
  Edr_writeUnlockVisualData(doc);
  if (held > 0) sendInfo(doc, Layout_Info_PageAdded, held - 1);
}

int Edr_Layout_prunePages(Edr *doc) {
  int err = Edr_writeLockVisualData(doc);
  if (err != 0) return err;
  Edr_Layout_Page *removed = nullptr, **tail = &removed;
  Edr_Layout_Page **link = pageListOf(doc);
  // Nothing outdated: the list is not walked at every pass.
  Edr_VisualData *vd = Edr_Internal_getVisualData(doc);
  if (vd != nullptr && vd->outdatedPages <= 0) link = nullptr;
  while (link != nullptr && *link != nullptr) {
    Edr_Layout_Page *p = *link;
    if (p->outdated) {
      *link = p->next;
      p->next = nullptr;
      *tail = p;
      tail = &p->next;
      countIn(doc, -1);
    } else {
      link = &p->next;
    }
  }
  if (vd != nullptr) vd->outdatedPages = 0;
  Edr_writeUnlockVisualData(doc);
  if (removed != nullptr) {
    sendInfo(doc, Layout_Info_PagesRemoved, 0);
    Edr_Layout_destroyPages(removed);
  }
  return 0;
}

int Edr_Layout_pruneSections(Edr *doc, int32_t section) {
  int err = Edr_writeLockVisualData(doc);
  if (err != 0) return err;
  Edr_Layout_Page **link = pageListOf(doc);
  Edr_Layout_Page *removed = nullptr;
  if (link != nullptr) {
    while (*link != nullptr && (*link)->section < section) link = &(*link)->next;
    removed = *link;
    *link = nullptr;
    for (const Edr_Layout_Page *p = removed; p != nullptr; p = p->next)
      if (p->outdated) Edr_Internal_getVisualData(doc)->outdatedPages--;
    countIn(doc, -chainLength(removed));
  }
  Edr_writeUnlockVisualData(doc);
  if (removed != nullptr) {
    sendInfo(doc, Layout_Info_PagesRemoved, 0);
    Edr_Layout_destroyPages(removed);
  }
  return 0;
}

int Edr_Visual_setPageThumbnail(Edr *doc, int32_t section, int32_t pageNumber, int scaled,
                                Wasp_Bitmap **bitmap) {
  Wasp_Bitmap *b = *bitmap;
  *bitmap = nullptr;
  Edr_Layout_Page *page = nullptr;
  int err = Edr_Layout_getPage(&page, doc, section, pageNumber, Edr_Layout_Lock_WriteVisual);
  if (err != 0) {
    Wasp_Bitmap_destroy(b);
    return err;
  }
  Layout_Container *root = page->root;
  BoundingBox rect;
  Edr_Layout_ThumbnailSettings settings = thumbnailSettings(doc);
  Edr_Layout_calculateThumbnailSize(&settings, root, scaled, &rect);
  if (b != nullptr && rect.x1 > 0 && rect.y1 > 0 && (b->width != rect.x1 || b->height != rect.y1)) {
    BoundingBox keep = {0, b->height - rect.y1, rect.x1, b->height};
    err = Wasp_Bitmap_resize(doc->context, &b, &keep, packed(root->background));
  }
  int stored = 0;
  // A page whose content was given back draws as empty: no thumbnail of it.
  if (err == 0 && b != nullptr && !page->evicted) {
    Wasp_Bitmap **slot = scaled ? &root->thumbnailScaled : &root->thumbnail;
    Wasp_Bitmap_destroy(*slot);
    *slot = b;
    b = nullptr;
    stored = 1;
  }
  Edr_Layout_releasePage(page, Edr_Layout_Lock_WriteVisual);
  Wasp_Bitmap_destroy(b);
  if (stored && !scaled)
    Error_signalOomIfOom(Edr_Event_dispatchThumb(doc, doc->context, section, pageNumber, 0));
  return err;
}

/* ---- render buffers ------------------------------------------------------------------ */

namespace {

void freeBuffers(Cde *cde) {
  if (cde->renderBuffers == nullptr) return;
  for (int i = 0; i < Edr_Layout_RenderBufferCount; i++) Pal_Mem_free(cde->renderBuffers[i]);
  Pal_Mem_free(cde->renderBuffers);
  cde->renderBuffers = nullptr;
}

} // namespace

int Edr_Layout_claimRenderBuffer(Kelda_Context *ctx, int allowPartial) {
  Cde *cde = Edr_slot(ctx)->cde;
  Pal_Thread_doMutexLock(&cde->renderBufferMutex);
  if (cde->renderBufferUse != 0 || cde->renderBuffers != nullptr) {
    cde->renderBufferUse++;
    Pal_Thread_doMutexUnlock(&cde->renderBufferMutex);
    return 1;
  }
  void **a = (void **)Pal_Mem_calloc(Edr_Layout_RenderBufferCount, sizeof(void *));
  int ok = a != nullptr;
  if (ok) {
    cde->renderBuffers = a;
    for (int i = 0; i < Edr_Layout_RenderBufferCount; i++) {
      a[i] = Pal_Mem_malloc(Edr_Layout_RenderBufferSize);
      if (a[i] != nullptr) continue;
      if (!(allowPartial && i >= 1)) {
        freeBuffers(cde);
        ok = 0;
      }
      break;
    }
  }
  if (ok) cde->renderBufferUse = 1;
  Pal_Thread_doMutexUnlock(&cde->renderBufferMutex);
  return ok;
}

void Edr_Layout_freeRenderBuffer(Kelda_Context *ctx) {
  Cde *cde = Edr_slot(ctx)->cde;
  Pal_Thread_doMutexLock(&cde->renderBufferMutex);
  int freed = 0;
  if (cde->renderBufferUse != 0 && --cde->renderBufferUse == 0) {
    freeBuffers(cde);
    freed = 1;
  }
  Pal_Thread_doMutexUnlock(&cde->renderBufferMutex);
  if (freed) {
    NotifyEvent record = {};
    record.kind = 9;
    if (ctx->events != nullptr) Error_signalOomIfOom(Event_dispatchNotify(ctx->events, &record));
  }
}

void Edr_Layout_destroyRenderBuffer(Kelda_Context *ctx) {
  Cde *cde = Edr_slot(ctx)->cde;
  Pal_Thread_doMutexLock(&cde->renderBufferMutex);
  cde->renderBufferUse = 1;
  Pal_Thread_doMutexUnlock(&cde->renderBufferMutex);
  Edr_Layout_freeRenderBuffer(ctx);
  Pal_Thread_doMutexDestroy(&cde->renderBufferMutex);
}

/* ---- thumbnails ----------------------------------------------------------------------- */

int Edr_Layout_calculateThumbnailSize(const Edr_Layout_ThumbnailSettings *s,
                                      const Layout_Container *container, int scaled,
                                      BoundingBox *rect) {
  *rect = BoundingBox{0, 0, 0, 0};
  int32_t res = s->resolution;
  if (res <= 0 || res > 65536) return 0;
  int32_t xd = 65536 / res, yd = -65536 / res;
  int64_t w = container->box.x1 / xd;
  int64_t h = container->box.y0 / yd;
  int64_t m = s->minimum, M = s->maximum;
  if (w > 0 && h > 0) {
    if (m > 0 && (w < m || h < m)) {
      if (h < w) {
        w = w * m / h;
        h = m;
      } else {
        h = h * m / w;
        w = m;
      }
    }
    if (M > 0 && (w > M || h > M)) {
      if (w < h) {
        w = M * w / h;
        h = M;
      } else {
        h = M * h / w;
        w = M;
      }
    }
    if (m > 0) {
      if (w < m) w = m;
      if (h < m) h = m;
    }
    if (scaled && s->scale > 0) {
      w *= s->scale;
      h *= s->scale;
    }
  }
  if (w > 0x7FFFFFFF) w = 0x7FFFFFFF;
  if (h > 0x7FFFFFFF) h = 0x7FFFFFFF;
  rect->x1 = (int32_t)w;
  rect->y1 = (int32_t)h;
  return w > 0 && h > 0;
}
