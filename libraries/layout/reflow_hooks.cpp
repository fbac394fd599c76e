// The layout hooks of the reflow mode: block, partition and sub-document
// records, and the processors that fill the reflow structure.
#include "libraries/layout/reflow_hooks.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/layout_style.h"
#include "libraries/layout/packer.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// What a block needs to be laid out later: the layout state's words when the
// block was met.
struct TessalinBlock {
  // This and blockAlign are copied from the layout state's current block in Block_create and put
  // back into a fresh state by Block_process.
  int32_t leftInset;
  int32_t blockAlign;
  // Borrowed, like container: Block_destroy gives back only the background, the style and shared.
  Edr *doc;
  Layout_Container *container; // the page's root container (a template)
  uint32_t flags;
  Layout_StateShared *shared;  // one reference
  Edr_Style_Context *style;    // one reference, until the first layout
  Margin margin;
  // The counter value when the block was met; Block_process starts its own one-frame counter list
  // from it.
  int32_t counter;
  BlockBackground *background; // of a block with a colour or a fill, else null
};

// The record behind one partition. The mutex guards box and ref, which Partition_end replaces
// while walks may be reading them through Partition_content and Partition_area. A null ref means
// no content at present; the box outlives content dropped by Partition_memRed.
struct TessalinPartition {
  Pal_Thread_Mutex mutex;
  BoundingBox box; // invalid until the partition ends
  Edr_Layout_ContainerRef *ref;
};

int boxEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

int hasBackground(const Edr_Style_Context *style);

// Captures the state for a later Block_process, taking a reference on shared and, when given, on
// style. A null margin gives the defaults. Null when out of memory.
TessalinBlock *Block_create(Layout_State *state, Edr_Style_Context *style, const Margin *margin) {
  TessalinBlock *b = (TessalinBlock *)Pal_Mem_calloc(1, sizeof(TessalinBlock));
  if (b == nullptr) return nullptr;
  b->leftInset = state->block.leftInset;
  b->blockAlign = state->block.blockAlign;
  b->doc = state->doc;
  b->container = state->container;
  b->flags = state->flags;
  b->shared = state->shared;
  Layout_StateShared_addRef(b->shared);
  b->style = style;
  if (style != nullptr) Edr_Style_Context_newRef(style);
  if (margin != nullptr)
    b->margin = *margin;
  else
    Margin_init(&b->margin);
  b->counter = Layout_Counter_getCounter(state);
  // Only the background object is made here; Block_process fills it in each time it lays the block
  // out.
  if (style != nullptr && hasBackground(style)) {
    b->background = BlockBackground_create(state->ctx);
    if (b->background == nullptr) {
      // Gives back both references taken above, so a null result leaves the caller's counts as
      // they were.
      Edr_Style_Context_destroy(b->style);
      Layout_StateShared_deleteRef(b->shared);
      Pal_Mem_free(b);
      return nullptr;
    }
  }
  return b;
}

// The block has a background: a colour that is not transparent or a fill.
int hasBackground(const Edr_Style_Context *style) {
  Layout_Colour c;
  Layout_Style_getColor(style, Edr_StyleP_BackgroundColor, &c, 17);
  int32_t fill = 0;
  return c.a != 0 || (Layout_Style_getNumber(style, Edr_StyleP_KeldaFillId, &fill) && fill != 0);
}

// Drops the partition content under construction. The pointers are cleared because Partition_end
// takes a null list to mean that nothing is open, and because this runs again at the end of
// Block_process.
void destroyContent(Layout_State *s) {
  if (s->joinList != nullptr) {
    Edr_Layout_List_destroyContent(s->joinList);
    Edr_Layout_List_destroy(s->joinList);
    s->joinList = nullptr;
  }
  if (s->list != nullptr) {
    Edr_Layout_List_destroyContent(s->list);
    Edr_Layout_List_destroy(s->list);
    s->list = nullptr;
  }
  Packer_destroy(s->packer);
  s->packer = nullptr;
}

// Style sheets first, then the layout context's mutex where it has one; unlockCaches goes in the
// reverse order. Any other code taking both must keep this order or risk a deadlock.
void lockCaches(Edr *doc) {
  int changed = 0;
  Edr_StyleSheets_lock(doc, &changed);
  Layout_Context *lc = Edr_getLayoutContext(doc);
  if (lc != nullptr && lc->hasMutex) Pal_Thread_doMutexLock(&lc->mutex);
}

void unlockCaches(Edr *doc) {
  Layout_Context *lc = Edr_getLayoutContext(doc);
  if (lc != nullptr && lc->hasMutex) Pal_Thread_doMutexUnlock(&lc->mutex);
  Edr_StyleSheets_unlock(doc);
}

} // namespace

/* ---- partitions ----------------------------------------------------------------------------- */

int Partition_begin(Layout_State *state, int newPartition, int startContent, void *key) {
  // Two independent steps: newPartition adds an empty record to the tree at the cursor, and
  // startContent opens a fresh list and packer for content. A re-layout passes newPartition 0 to
  // refill the partition already there; the waiting partitions of an image pass startContent 0.
  TabularContext *c = state->tabularContext;
  if (newPartition) {
    TessalinPartition *p = (TessalinPartition *)Pal_Mem_calloc(1, sizeof(TessalinPartition));
    if (p == nullptr) return 1;
    int err = Pal_Thread_mutexInit(state->ctx, &p->mutex);
    if (err == 0) {
      // Must precede the add: once in the tree, the record can be asked for its area before
      // Partition_end has set one.
      Layout_Box_invalidate(&p->box);
      // p is not used after success, since the adder may have kept a matching part and destroyed
      // this record. On failure the record is still ours to destroy.
      err = TabularStructure_addPartition(c, p, key, Partition_content, Partition_area,
                                          Partition_destroy, Partition_memRed);
      if (err != 0) Partition_destroy(p);
    } else {
      // Partition_destroy would also destroy the mutex, which was never initialised here.
      Pal_Mem_free(p);
    }
    if (err != 0) return err;
  }
  if (!startContent) return 0;
  destroyContent(state);
  state->list = Edr_Layout_List_create();
  if (state->list == nullptr) return 1;
  Layout_Box_invalidate(&state->blockBox);
  state->mode = 2;
  int32_t w = TabularStructure_getLayoutWidth(c);
  // A fiftieth of the width is kept free on each side and the bottom is open. With w = 327680 (5
  // inches), w / 50 is 6553 and the column runs from x 6553 to 321127.
  state->area = BoundingBox{w / 50, (int32_t)0x80000000, w - w / 50, 0};
  int err = Packer_create(&state->area, &state->packer);
  if (err != 0) {
    destroyContent(state);
    return err;
  }
  state->containingWidth = Packer_maxWidth(state->packer);
  Layout_CurrentBlock *b = &state->block;
  // Summed in 64 bits so that large margins cannot overflow. When the left edge takes more than a
  // third of the column, the inherited inset is dropped while margin, border and padding stay: in
  // a column of 300000, a sum of 120000 exceeds 100000, so leftInset becomes 0.
  int64_t left = (int64_t)b->margins.left + b->borders.left + b->padding.left + b->leftInset;
  if (left > state->containingWidth / 3) {
    b->leftInset = 0;
    state->marginSuppress = 3;
  } else {
    state->marginSuppress = 2;
  }
  b->rightInset = 0;
  return 0;
}

// Closes the open partition: measures the list, moves its top to y 0 and hands the objects to a
// container that the partition's record then holds. With release 0 the emptied list and the packer
// stay in the state for further use. A minimumHeight above 0 counts only when the partition is its
// block's single part.
int Partition_end(Layout_State *state, int release, int32_t minimumHeight) {
  Edr_Layout_List *list = state->list;
  // Nothing is open, so ending twice after a release does no harm.
  if (list == nullptr) return 0;
  TabularContext *c = state->tabularContext;
  TessalinPartition *p = (TessalinPartition *)TabularStructure_getPartitionArg(c);
  int err = 0;
  // An error here does not return at once: the steps below still close the partition, but no
  // container is made and the error is returned at the end.
  if (state->joinList != nullptr) {
    err = Edr_Layout_List_concatenate(list, state->joinList);
    Edr_Layout_List_destroy(state->joinList);
    state->joinList = nullptr;
  }
  Edr_Layout_List_setMobility(list, 0);
  // The cursor has no partition record to take the content, so it is discarded.
  if (p == nullptr) {
    Edr_Layout_List_destroyContent(list);
    if (release) destroyContent(state);
    return err;
  }
  BoundingBox box;
  Edr_Layout_List_getBoundingBox(list, &box);
  const BoundingBox area = state->area;
  Pal_Thread_doMutexLock(&p->mutex);
  int minimum = 0;
  // Lets a block with little or no content keep its height: with minimumHeight 65536, a box from
  // -20000 to 0 grows to -65536 to 0, and an empty one becomes a column-wide box of that height.
  if (minimumHeight > 0 && TabularStructure_isSinglePartBlock(c)) {
    minimum = 1;
    if (boxEmpty(&box))
      box = BoundingBox{area.x0, -minimumHeight, area.x1, 0};
    else if ((int64_t)box.y1 - box.y0 < minimumHeight)
      box.y0 = box.y1 - minimumHeight;
  }
  if (!boxEmpty(&box)) {
    // Shifts the content so that its top is at 0. A box from -50000 to -3640 gives dy 3640 and
    // ends up from -46360 to 0.
    int32_t dy = -box.y1;
    // Kept in coordinates from before the move, because the packer's free area is compared in
    // those. If free space starts at -60000 below content ending at -50000, y0 becomes -60000,
    // then -56360 after a dy of 3640.
    int32_t contentBottom = box.y0;
    Edr_Layout_List_moveByOffset(list, 0, dy);
    BoundingBox *free = nullptr;
    if (state->packer != nullptr) Packer_firstFreeArea(state->packer, &free, Packer_LeftToRight);
    if (free != nullptr && free->y1 < contentBottom && free->y1 > (int32_t)0x80000000)
      box.y0 = free->y1; // trailing space belongs to the partition
    box.y0 += dy;
    box.y1 = 0;
    // The box covers at least the whole column; content reaching further right, such as a wide
    // image, keeps its own right edge.
    box.x0 = area.x0;
    if (box.x1 < area.x1) box.x1 = area.x1;
    // A partition without relevant content is cut to a height of 682, so a box 5000 high shrinks
    // to that. One held open by a minimum height is exempt.
    if ((int64_t)box.y1 - box.y0 >= 683 && !minimum && !Edr_Layout_List_hasRelevantContent(list)) {
      box.y0 = box.y1 - 682;
      Edr_Layout_List_cropToBox(list, &box, 0);
    }
  }
  p->box = box;
  // A reader that got the old content through Partition_content has its own reference, so it can
  // go on using it.
  Edr_Layout_ContainerRef_release(p->ref);
  p->ref = nullptr;
  if (err == 0 && !boxEmpty(&box) && state->container != nullptr) {
    Layout_Container *chain = nullptr;
    err = Layout_Container_create(&chain, state->container, nullptr);
    if (err == 0) {
      chain->box = box;
      err = Edr_Layout_ContainerRef_create(state->ctx, chain, &p->ref);
      if (err != 0) {
        // No reference took the chain over, so it is still ours to free.
        Edr_Layout_destroyContainerList(chain);
      } else if (list->clipping) {
        // The chain is filled after p->ref already holds it; the mutex, still locked, keeps
        // Partition_content from handing it out half filled.
        err = Edr_Layout_List_associateWithContainers(state->ctx, list, chain);
      } else {
        Edr_Layout_List_aggregateZordered(list, chain);
      }
    }
  }
  Pal_Thread_doMutexUnlock(&p->mutex);
  Edr_Layout_List_destroyContent(list); // whatever was not moved
  if (release) destroyContent(state);
  return err;
}

Edr_Layout_ContainerRef *Partition_content(void *record) {
  TessalinPartition *p = (TessalinPartition *)record;
  Pal_Thread_doMutexLock(&p->mutex);
  Edr_Layout_ContainerRef *ref = p->ref;
  // Taken under the mutex: otherwise Partition_end or Partition_memRed could release the last
  // reference between the read and the addRef.
  if (ref != nullptr) Edr_Layout_ContainerRef_addRef(ref);
  Pal_Thread_doMutexUnlock(&p->mutex);
  return ref;
}

void Partition_area(void *record, BoundingBox *box) {
  TessalinPartition *p = (TessalinPartition *)record;
  Pal_Thread_doMutexLock(&p->mutex);
  *box = p->box;
  Pal_Thread_doMutexUnlock(&p->mutex);
}

void Partition_memRed(void *record) {
  TessalinPartition *p = (TessalinPartition *)record;
  Pal_Thread_doMutexLock(&p->mutex);
  // Detached under the mutex but released after it, so readers do not wait while the content is
  // freed. The box stays, and the partition can still be measured.
  Edr_Layout_ContainerRef *ref = p->ref;
  p->ref = nullptr;
  Pal_Thread_doMutexUnlock(&p->mutex);
  Edr_Layout_ContainerRef_release(ref);
}

// Takes no lock, so no other thread may still be using the record. The mutex must have been
// initialised.
void Partition_destroy(void *record) {
  TessalinPartition *p = (TessalinPartition *)record;
  if (p == nullptr) return;
  Edr_Layout_ContainerRef_release(p->ref);
  Pal_Thread_doMutexDestroy(&p->mutex);
  Pal_Mem_free(p);
}

/* ---- blocks ------------------------------------------------------------------------------ */

void Block_destroy(void *record) {
  // After a successful layout the style is already null here, because Block_process gives it up.
  TessalinBlock *b = (TessalinBlock *)record;
  if (b == nullptr) return;
  BlockBackground_destroy(b->background);
  Edr_Style_Context_destroy(b->style);
  Layout_StateShared_deleteRef(b->shared);
  Pal_Mem_free(b);
}

// Borrowed from the record, without a reference; null for a block that was given no background.
void *Block_getBg(void *record) { return ((TessalinBlock *)record)->background; }

// The hook for a block met during layout: it records the block instead of laying it out, and
// Block_process does the work when a walk needs it. Without a context the block becomes the root;
// inside one, the open partition is closed, the block follows it, and a new partition opens for
// the content after the block.
int Layout_processBlockTessalin(Layout_State **state, Edr_Style_Context *style, Edr_Obj block,
                                Margin *margin) {
  Layout_State *s = *state;
  TabularContext *c = s->tabularContext;
  if (c == nullptr) {
    if (s->tabular == nullptr) return 0;
    TessalinBlock *b = Block_create(s, style, margin);
    if (b == nullptr) return 1;
    int err = TabularStructure_addRootBlock(s->tabular, b, block, Block_process, Block_destroy,
                                            Block_getBg);
    if (err != 0) Block_destroy(b);
    return err;
  }
  int err = Partition_end(s, 1, 0);
  if (err != 0) return err;
  TabularStructure_nextPart(c);
  // Asked once, before the tree grows, and used for both the block and the partition after it.
  // When not exploring, both parts exist already: the block is stepped over and the partition
  // refilled.
  int exploring = TabularStructure_exploring(c);
  if (exploring) {
    TessalinBlock *b = Block_create(s, style, margin);
    if (b == nullptr) return 1;
    err = TabularStructure_addBlock(c, b, block, Block_process, Block_destroy, Block_getBg);
    if (err != 0) {
      Block_destroy(b);
      return err;
    }
  }
  TabularStructure_nextPart(c);
  return Partition_begin(s, exploring, 1, nullptr);
}

// Lays out one block at the current width, using a temporary layout state built from the record.
// Nested blocks met on the way are only recorded, so each call goes one level deep. Returns 0 or
// the first error.
int Block_process(void *record, void *blockObject, TabularContext *context) {
  TessalinBlock *b = (TessalinBlock *)record;
  Edr_Obj object = (Edr_Obj)blockObject;
  Edr *doc = b->doc;
  Layout_State *s = Layout_State_create();
  if (s == nullptr) return 1;
  // The state points at these locals, so it has to be destroyed before this function returns.
  Layout_CounterFrame frame = {b->counter, nullptr};
  Layout_CounterFrame *head = &frame;
  int32_t insideTable = 0, tablePass = 0;
  s->block.leftInset = b->leftInset;
  s->block.blockAlign = b->blockAlign;
  s->doc = doc;
  s->container = b->container;
  s->flags = b->flags;
  s->ctx = Edr_getContext(doc);
  s->layoutContext = Edr_getLayoutContext(doc);
  s->shared = b->shared;
  Layout_StateShared_addRef(s->shared);
  s->pageSequence = &s->shared->pageSequence;
  // Sends nested blocks to the recording hook; Layout_processBlockOriginal below is called
  // directly for this block itself.
  s->processBlock = Layout_processBlockTessalin;
  s->breakFn = Layout_Page_neverBreak;
  int32_t w = TabularStructure_getLayoutWidth(context);
  s->area = BoundingBox{0, (int32_t)0x80000000, w, 0};
  // Keeps the full width, whereas Partition_begin narrows s->area to the column.
  s->positionedBox = s->area;
  s->counterHead = &head;
  s->insideTable = &insideTable;
  s->tablePass = &tablePass;
  s->tabular = TabularStructure_getFromContext(context);
  s->tabularContext = context;
  s->mode = 2;
  Layout_Box_invalidate(&s->blockBox);

  lockCaches(doc);
  // A restart request belongs to the walk that met the block, long over.
  s->shared->restart = nullptr;
  s->shared->restartReached = 0;
  // The reference is taken under the structure's mutex because the end of a successful layout
  // clears b->style under it.
  TabularStructure_enterCriticalSection(context);
  Edr_Style_Context *style = b->style;
  if (style != nullptr) Edr_Style_Context_newRef(style);
  TabularStructure_leaveCriticalSection(context);
  int err = 0;
  // The usual case when laying out again, since the first success dropped the cached style.
  if (style == nullptr) {
    err = Edr_Obj_getComputedStyle(doc, object, nullptr, &style);
    // The computed style comes without the reflow flags the walk gave the
    // section: a private copy gets them.
    if (err == 0 && style != nullptr) err = Edr_Style_Context_copyAndRelease(&style);
    if (err == 0 && style != nullptr) {
      Edr_Style_Context_setFlags(style, Edr_Style_Context_Reflow | Edr_Style_Context_Tessalin);
      TabularStructure_enterCriticalSection(context);
      // The slot is filled only if still empty, and gets its own reference. It lets a retry after
      // a failed layout skip the computation.
      if (b->style == nullptr) {
        b->style = style;
        Edr_Style_Context_newRef(style);
      }
      TabularStructure_leaveCriticalSection(context);
    }
  }
  if (err == 0 && style != nullptr) {
    err = Partition_begin(s, TabularStructure_exploring(context), 1, nullptr);
    if (err == 0) {
      if (b->background != nullptr)
        err = BlockBackground_setBackground(b->background, s, object, style);
      if (err == 0) {
        Layout_State_CurrentBlock_init(s, style, 0, 0);
        s->block.blockAlign = b->blockAlign;
        // Works on a copy, so the recorded margin is unchanged for the next layout.
        Margin margin = b->margin;
        err = Layout_processBlockOriginal(&s, style, object, &margin);
      }
      int32_t h = 0;
      // Only a block with a background asks for its style height; others shrink to their content.
      if (hasBackground(style) && !Layout_Style_getLength(style, Edr_StyleP_Height, &h)) h = 0;
      // Runs even when the layout failed, so that the partition is closed. The first error is the
      // one returned; an out-of-memory error that gets dropped in its favour is marked as ignored.
      int e = Partition_end(s, 1, h);
      if (err == 0)
        err = e;
      else if (e == 1)
        Error_setIgnoreErrOom();
    }
  }
  if (err == 0) {
    TabularStructure_enterCriticalSection(context);
    // Unhooked under the mutex, destroyed outside it. From now on the style is computed afresh
    // when the block is laid out again.
    Edr_Style_Context *cached = b->style;
    b->style = nullptr;
    TabularStructure_leaveCriticalSection(context);
    Edr_Style_Context_destroy(cached);
  }
  Edr_Style_Context_destroy(style);
  destroyContent(s);
  Layout_State_destroy(s);
  // As at the end of a layout pass, the document's style cache goes.
  Edr_StyleData_destroyCache(doc->styleData);
  unlockCaches(doc);
  return err;
}

/* ---- sub-documents ---------------------------------------------------------------------------- */

TabularStructure *Subdoc_lock(void *record) {
  // sd->page doubles as the mark that the lock is held, so a second lock before the unlock gets
  // null. A null result has taken no lock and must not be paired with an unlock.
  Tessalin_Subdoc *sd = (Tessalin_Subdoc *)record;
  if (sd->view == nullptr || sd->view->document == nullptr || sd->page != nullptr) return nullptr;
  Edr_Layout_Page *page = nullptr;
  if (Edr_Layout_getPage(&page, sd->view->document, sd->view->section, sd->view->page,
                         Edr_Layout_Lock_Read) != 0)
    return nullptr;
  Layout_Container *base = Edr_Layout_getPageBase(page);
  if (base == nullptr || base->reflow == nullptr) {
    Edr_Layout_releasePage(page, Edr_Layout_Lock_Read);
    return nullptr;
  }
  // The page stays read-locked until Subdoc_unlock, which keeps the returned structure usable
  // meanwhile.
  sd->page = page;
  return PartialLayout_getTabularStructure(base->reflow);
}

void Subdoc_unlock(void *record) {
  Tessalin_Subdoc *sd = (Tessalin_Subdoc *)record;
  if (sd->page == nullptr) return;
  Edr_Layout_releasePage(sd->page, Edr_Layout_Lock_Read);
  sd->page = nullptr;
}

Layout_Container *Subdoc_content(void *record) {
  Tessalin_Subdoc *sd = (Tessalin_Subdoc *)record;
  // Has an answer only between lock and unlock; the container is the page's own.
  return sd->page != nullptr ? Edr_Layout_getPageBase(sd->page) : nullptr;
}

void Subdoc_destroyArg(void *record) {
  Tessalin_Subdoc *sd = (Tessalin_Subdoc *)record;
  if (sd == nullptr) return;
  // Otherwise a page still locked by this record would stay read-locked.
  Subdoc_unlock(sd);
  Pal_Mem_free(sd);
}

// Places an image on the line, or in a partition of its own when it is too wide for an empty line.
// *newPartition is 1 once the partition being filled has been closed, telling the caller that its
// list and packer were replaced.
int Layout_processImageTessalin(Layout_State *state, Layout_Iter *iter, Layout_Item *item,
                                int *newPartition) {
  *newPartition = 0;
  TabularContext *c = state->tabularContext;
  if (c == nullptr) return Layout_processImage(state, iter, item);
  void *key = item->object;
  int err = 0;
  if (TabularStructure_exploring(c)) {
    // The atomic pair, waiting after the partition at the cursor.
    TabularContext copy = *c;
    // While the tree is being built, each image reserves two partitions after the current one: the
    // first keyed by the image, the second plain for what follows it. They are marked invalid, so
    // they wait unused unless the image needs them.
    TabularStructure_nextPart(&copy);
    const int pair[2] = {1, 0};
    for (int i = 0; i < 2 && err == 0; i++) {
      TabularContext *saved = state->tabularContext;
      // Partition_begin adds at the state's cursor, so the copy stands in for it briefly and the
      // real cursor does not move.
      state->tabularContext = &copy;
      err = Partition_begin(state, 1, 0, pair[i] ? key : nullptr);
      state->tabularContext = saved;
      if (err == 0) {
        TabularStructure_invalidatePartition(&copy);
        if (i == 0) TabularStructure_nextPart(&copy);
      }
    }
    if (err != 0) return err;
  }
  Layout_CurrentBlock *cb = &state->block;
  // The line is empty when its full width is still free: with a containing width of 300000, a line
  // from 20000 to 300000 already holds something.
  const int lineHasContent = (int64_t)cb->lineEndX - cb->lineStartX < state->containingWidth;
  int32_t limit = 0x7FFFFFFF;
  if (!lineHasContent) {
    Cde *cde = state->ctx != nullptr ? Edr_slot(state->ctx)->cde : nullptr;
    int32_t view = cde != nullptr && cde->flowModeParameter > 0 ? cde->flowModeParameter
                                                                : TabularStructure_getLayoutWidth(c);
    // The widest an image may be on an empty line. A view of 327680 with area.x0 6553 and no inset
    // gives 314574. The result is clamped to 1 to 0x7FFFFFFE, leaving 0x7FFFFFFF to mean no limit.
    int64_t l = (int64_t)view - 2 * (int64_t)state->area.x0 - cb->leftInset;
    limit = l < 1 ? 1 : (l > 0x7FFFFFFE ? 0x7FFFFFFE : (int32_t)l);
  }
  int r = Layout_processImageWithin(state, iter, item, limit);
  // On a line with content, too little room is the caller's to handle; the own partition is tried
  // only from an empty line.
  if (lineHasContent || r != Layout_Status_NoRoom) return r;

  // Too wide for the column: the image's own partition, when the structure
  // holds one for it (otherwise it is fitted to the column).
  TabularContext probe = *c;
  if (!TabularStructure_hasAtomicPartition(&probe, key)) return Layout_processImage(state, iter, item);
  // Must come before the cursor moves to probe, or the text so far would be stored in the image's
  // partition.
  err = Partition_end(state, 1, 0);
  if (err != 0) return err;
  *newPartition = 1;
  *c = probe;
  // Content kept from an earlier layout is reused and the image is just stepped over.
  if (!TabularStructure_partitionHasContent(c)) {
    err = Partition_begin(state, 0, 1, nullptr);
    if (err != 0) return err;
    // Opens the line to the full limit for the image, then closes it to zero width.
    cb->lineEndX = cb->lineStartX + limit;
    r = Layout_processImageWithin(state, iter, item, limit);
    cb->lineEndX = cb->lineStartX;
    if (r == Layout_Status_NoRoom) r = 0;
    if (r == 0) {
      // The image was put on the line list; it is moved to the partition's list here so that
      // Partition_end collects it.
      r = Edr_Layout_List_concatenate(state->list, state->lineList);
      Edr_Layout_List_clear(state->lineList);
    } else {
      Edr_Layout_List_destroyContent(state->lineList);
      Edr_Layout_List_clear(state->lineList);
    }
    err = Partition_end(state, 1, 0);
    if (r != 0) return r;
    if (err != 0) return err;
  }
  TabularStructure_nextPart(c);
  return Partition_begin(state, 0, 1, nullptr);
}

// Puts a nested document between two partitions. The list and packer stay open across it (release
// 0 before, startContent 0 after), so the flow goes on in the same column.
int Layout_processViewTessalin(Layout_State *state, Edr_Obj view) {
  TabularContext *c = state->tabularContext;
  if (c == nullptr) return 0;
  int err = Partition_end(state, 0, 0);
  if (err != 0) return err;
  TabularStructure_nextPart(c);
  int exploring = TabularStructure_exploring(c);
  if (exploring) {
    Tessalin_Subdoc *sd = (Tessalin_Subdoc *)Pal_Mem_calloc(1, sizeof(Tessalin_Subdoc));
    if (sd == nullptr) return 1;
    // Only the view is noted. Its document is looked up at each Subdoc_lock, so a view that has
    // none yet can be recorded too.
    sd->view = Edr_getViewData(view);
    err = TabularStructure_addSubdoc(c, sd, view, Subdoc_lock, Subdoc_unlock, Subdoc_content,
                                     Subdoc_destroyArg);
    if (err != 0) {
      // A plain free is enough, as the new record has not locked a page.
      Pal_Mem_free(sd);
      return err;
    }
  }
  TabularStructure_nextPart(c);
  return Partition_begin(state, exploring, 0, nullptr);
}
