// The reflow structure: the tree, the cursor used while a block is laid out,
// the generic walk, nesting, invalidation and the transfer of a reading
// position to a rebuilt structure.
#include "libraries/layout/reflow.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// A position with no parts in it: the height is marked invalid and the offset puts the view one
// top margin above the content. New structures, replaced roots and failed position transfers fall
// back to it.
const TabularPosition InitialPosition = {TabularPosition_Start, nullptr, nullptr, nullptr, 0, 0,
                                         -Tabular_TopMargin};

void lock(TabularStructure *ts) { Pal_Thread_doMutexLock(&ts->mutex); }
void unlock(TabularStructure *ts) { Pal_Thread_doMutexUnlock(&ts->mutex); }

// Touching or inverted edges count as empty, so the all-zero box that callers start with reads as
// "no area" when a part has no area function.
int boxEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

Part *newPart(int32_t kind, void *record) {
  Part *p = (Part *)Pal_Mem_calloc(1, sizeof(Part));
  if (p != nullptr) {
    p->kind = kind;
    p->record = record;
  }
  return p;
}

// Adds p at the cursor, or keeps the matching part there (p and its record
// destroyed). 0, or 4113 with p freed and its record the caller's.
int addAtCursor(TabularContext *c, Part *p) {
  // The cursor is the address of a link (the block's first or some part's next), not a part. A
  // null link there means the end of the list, so p is appended; otherwise the block is being
  // processed again and the callback must ask for the same parts in the same order.
  TabularStructure *ts = c->structure;
  lock(ts);
  Part *at = *c->cursor;
  if (at != nullptr) {
    int same = 0;
    switch (p->kind) {
    case Part_Block:
      same = at->kind == Part_Block && at->blockId == p->blockId;
      break;
    case Part_Subdoc:
      same = at->kind == Part_Subdoc && at->key == p->key;
      break;
    default:
      // An invalidated part has kind Part_Invalid and so does not match here. It has to be revived
      // by TabularStructure_hasAtomicPartition or stepped over by TabularStructure_nextPart first.
      same = at->kind == Part_Partition && at->key == p->key;
      break;
    }
    unlock(ts);
    if (!same) {
      Pal_Mem_free(p);
      return Tabular_Status_Mismatch;
    }
    // The part already in the tree keeps its own record and callbacks; the new record goes, after
    // the lock is released.
    if (p->destroy != nullptr) p->destroy(p->record);
    Pal_Mem_free(p);
    return 0;
  }
  Part *block = c->block;
  p->parent = block;
  p->previous = block->last;
  if (block->last != nullptr)
    block->last->next = p;
  else
    block->first = p;
  block->last = p;
  *c->cursor = p;
  unlock(ts);
  return 0;
}

void destroyRecord(Part *p) {
  if (p->destroy != nullptr) p->destroy(p->record);
}

// Depth first without recursion: a part goes once its children are gone.
void destroyTree(Part *p) {
  // Unlinking a part from its parent once it is freed makes first move along the siblings. After
  // the last child first is null, so the loop comes back to the parent, finds it childless and
  // frees it too.
  while (p != nullptr) {
    if (p->kind == Part_Block && p->first != nullptr) {
      p = p->first;
      continue;
    }
    Part *next = p->next;
    Part *parent = p->parent;
    destroyRecord(p);
    Pal_Mem_free(p);
    if (parent != nullptr) parent->first = next;
    p = next != nullptr ? next : parent;
  }
}

// Under the structure's lock (and the nested ones, taken here). Without
// recursion over blocks: reflowed documents nest blocks without bound.
void treeInvalidate(Part *top, int release) {
  Part *block = top;
  Part *c = top->first;
  for (;;) {
    // The end of a child list, or an empty block: the block is finished, and the scan resumes at
    // its next sibling one level up. processed stays set, so the parts are kept and matched again
    // by the next layout.
    if (c == nullptr) {
      block->laidOut = 0;
      if (block == top) return;
      c = block->next;
      block = block->parent;
      continue;
    }
    switch (c->kind) {
    case Part_Block:
      block = c;
      c = c->first;
      continue;
    case Part_Subdoc: {
      // Recursion happens per nested document, with the outer lock still held, so locks are taken
      // from the outer structure inwards. The unlock callback is called even when lock gave null.
      TabularStructure *nested = c->lock != nullptr ? c->lock(c->record) : nullptr;
      if (nested != nullptr) {
        lock(nested);
        if (nested->rootPart != nullptr) treeInvalidate(nested->rootPart, release);
        unlock(nested);
      }
      if (c->unlock != nullptr) c->unlock(c->record);
      break;
    }
    default:
      if (c->key != nullptr) {
        // An atomic partition and its follower wait until the layout asks
        // for them again; the atomic content stays.
        c->kind = Part_Invalid;
        if (c->next != nullptr) {
          // Moving c onto the follower also makes the step at the end of the loop continue behind
          // it, so that it is not handled a second time as an ordinary partition.
          c = c->next;
          c->kind = Part_Invalid;
          if (release && c->memoryReduction != nullptr) c->memoryReduction(c->record);
        }
      } else if (release && c->memoryReduction != nullptr) {
        c->memoryReduction(c->record);
      }
      break;
    }
    c = c->next;
  }
}

// The box of a block laid out at another width, estimated for width w.
void estimate(BoundingBox *box, int32_t w) {
  // Keeps the area constant while the width changes, with x0 as the margin on both sides. For x0 =
  // 10, x1 = 210, y0 = -300 and w = 120 the inner width is 100, so x1 becomes 110 and y0 becomes
  // -300 * 200 / 100 = -600. The bottom is clamped before the cast because a very narrow width
  // could push it beyond 32 bits.
  if (boxEmpty(box)) return;
  int64_t denominator = (int64_t)w - 2 * (int64_t)box->x0;
  if (denominator <= 0) return; // the margins fill the width: keep the box
  double oldWidth = (double)box->x1 - (double)box->x0;
  double y0 = (double)box->y0 * oldWidth / (double)denominator;
  if (y0 < -2147483647.0) y0 = -2147483647.0;
  box->x1 = (int32_t)((int64_t)w - box->x0);
  box->y0 = (int32_t)y0;
}

// Runs the block's callback with a cursor at its first child link. The lock is dropped for the
// call, since the callback adds and steps through parts with functions that take it themselves. On
// failure neither flag is set: the block is tried again at the next visit, and parts already
// linked are then met at the cursor by addAtCursor.
int processBlock(TabularStructure *ts, Part *block) {
  lock(ts);
  TabularContext c = {ts, ts->screenWidth, block, &block->first};
  unlock(ts);
  int err = block->process != nullptr ? block->process(block->record, block->blockId, &c) : 0;
  lock(ts);
  if (err == 0) {
    block->processed = 1;
    block->laidOut = 1;
  }
  unlock(ts);
  return err;
}

// What one walk knows about free memory. low holds the result of the last probe and stays in force
// until 32 more blocks have been processed.
struct WalkMemory {
  int probed;
  int low;
  int32_t processed; // blocks processed since the last probe
};

// Called when a walk has finished a block's children. The first call probes by allocating a block
// of the reserve's size and freeing it at once; if that fails, the content of the block just left
// is released and must be laid out again when next needed.
int leaveBlock(TabularStructure *ts, TabularWalker *w, Part *block, WalkMemory *m) {
  if (w->onEndBlock != nullptr) w->onEndBlock(w, block);
  if (!m->probed || m->processed >= 32) {
    void *probe = Pal_Mem_malloc(Tabular_ReserveSize);
    m->low = probe == nullptr;
    Pal_Mem_free(probe);
    m->probed = 1;
    m->processed = 0;
  }
  if (m->low) {
    lock(ts);
    // With a second walk active in this structure nothing is released, because that walk may be
    // using the same block's content.
    if (ts->walkCount == 1) treeInvalidate(block, 1);
    unlock(ts);
  }
  return 0;
}

// Hands a partition or sub-document to the walker, laying its block out first when the walker
// wants real boxes. A walker with relayout set but process clear stops here instead, without an
// error.
int handlePart(TabularStructure *ts, TabularWalker *w, Part *block, Part *p, WalkMemory *m) {
  lock(ts);
  int32_t kind = p->kind;
  int laidOut = block->laidOut;
  unlock(ts);
  if (kind == Part_Invalid || kind == Part_Block) return 0;
  if (w->relayout && !laidOut) {
    if (!w->process) {
      w->stop = 1;
      return 0;
    }
    int err = processBlock(ts, block);
    if (err != 0) return err;
    m->processed++;
    lock(ts);
    // The layout just run may have invalidated this very part or turned its kind, so both values
    // are read again.
    kind = p->kind;
    laidOut = block->laidOut;
    unlock(ts);
    if (kind == Part_Invalid) return 0;
  }
  if (kind == Part_Subdoc) return w->onSubdoc != nullptr ? w->onSubdoc(w, p) : 0;
  BoundingBox box = {0, 0, 0, 0};
  if (p->area != nullptr) p->area(p->record, &box);
  // The stored box belongs to an earlier layout, so a walker without relayout gets an
  // approximation for the current screen width.
  if (!laidOut) estimate(&box, TabularStructure_getScreenWidth(ts));
  return w->handlePartition != nullptr ? w->handlePartition(w, block, p, &box) : 0;
}

Part *linkNext(TabularStructure *ts, Part *p, int backwards) {
  lock(ts);
  Part *n = backwards ? p->previous : p->next;
  unlock(ts);
  return n;
}

Part *linkFirst(TabularStructure *ts, Part *block, int backwards) {
  lock(ts);
  Part *n = backwards ? block->last : block->first;
  unlock(ts);
  return n;
}

} // namespace

/* ---- creation and building ------------------------------------------------------------ */

int TabularStructure_create(TabularStructure **out, Kelda_Context *ctx) {
  *out = nullptr;
  // The zeroed memory means no root, no walks and no dimensions set. If the mutex cannot be
  // created the caller's pointer stays null.
  TabularStructure *ts = (TabularStructure *)Pal_Mem_calloc(1, sizeof(TabularStructure));
  if (ts == nullptr) return 1;
  int err = Pal_Thread_mutexInit(ctx, &ts->mutex);
  if (err != 0) {
    Pal_Mem_free(ts);
    return err;
  }
  ts->position = InitialPosition;
  ts->canScrollUp = ts->canScrollDown = 2;
  *out = ts;
  return 0;
}

// The tree is taken down without the lock, so no walk or reader may still be inside ts. Null is
// accepted.
void TabularStructure_destroy(TabularStructure *ts) {
  if (ts == nullptr) return;
  destroyTree(ts->rootPart);
  Pal_Mem_free(ts->reserve);
  Pal_Thread_doMutexDestroy(&ts->mutex);
  Pal_Mem_free(ts);
}

// Takes over blockRecord on success; on 1 it remains the caller's. The block's callback does not
// run here but when a walk or a bounds query first needs the block.
int TabularStructure_addRootBlock(TabularStructure *ts, void *blockRecord, void *blockId,
                                  TabularProcessFn process, TabularDestroyFn destroy,
                                  TabularBackgroundFn background) {
  Part *p = newPart(Part_Block, blockRecord);
  if (p == nullptr) return 1;
  p->blockId = blockId;
  p->process = process;
  p->destroy = destroy;
  p->background = background;
  lock(ts);
  Part *old = ts->rootPart;
  ts->rootPart = p;
  // Reset under the same lock as the root is swapped, since the old position may point at parts
  // that are about to be freed.
  ts->position = InitialPosition;
  unlock(ts);
  destroyTree(old); // a second root replaces the first tree
  return 0;
}

// After 0 the record belongs to the structure and may already be destroyed, if a matching part was
// kept, so the caller must not go on using its pointer. After 1 or 4113 the caller still owns it.
// The same holds for partitions and sub-documents.
int TabularStructure_addBlock(TabularContext *context, void *blockRecord, void *blockId,
                              TabularProcessFn process, TabularDestroyFn destroy,
                              TabularBackgroundFn background) {
  Part *p = newPart(Part_Block, blockRecord);
  if (p == nullptr) return 1;
  p->blockId = blockId;
  p->process = process;
  p->destroy = destroy;
  p->background = background;
  return addAtCursor(context, p);
}

// A non-null key marks the partition as atomic: invalidation then sets it aside instead of
// reducing its memory, and it can be found again by that key.
int TabularStructure_addPartition(TabularContext *context, void *partitionRecord, void *key,
                                  TabularContentFn content, TabularAreaFn area,
                                  TabularDestroyFn destroy, TabularMemRedFn memoryReduction) {
  Part *p = newPart(Part_Partition, partitionRecord);
  if (p == nullptr) return 1;
  p->key = key;
  p->content = content;
  p->area = area;
  p->destroy = destroy;
  p->memoryReduction = memoryReduction;
  return addAtCursor(context, p);
}

int TabularStructure_addSubdoc(TabularContext *context, void *subdocRecord, void *key,
                               TabularLockFn lockFn, TabularUnlockFn unlockFn,
                               TabularSubdocContentFn content, TabularDestroyFn destroy) {
  Part *p = newPart(Part_Subdoc, subdocRecord);
  if (p == nullptr) return 1;
  p->key = key;
  p->lock = lockFn;
  p->unlock = unlockFn;
  p->subdocContent = content;
  p->destroy = destroy;
  return addAtCursor(context, p);
}

// Moves to the next part that is not invalid. With a valid part followed by two invalid ones and
// another valid one, the cursor goes from the first to the fourth. At the end it rests on the null
// link, where the next add appends.
void TabularStructure_nextPart(TabularContext *c) {
  lock(c->structure);
  if (*c->cursor != nullptr) c->cursor = &(*c->cursor)->next;
  while (*c->cursor != nullptr && (*c->cursor)->kind == Part_Invalid)
    c->cursor = &(*c->cursor)->next;
  unlock(c->structure);
}

// True during a block's first processing, because processed is set only after the callback has
// succeeded. Later layouts of the same block see 0.
int TabularStructure_exploring(TabularContext *c) {
  lock(c->structure);
  int r = !c->block->processed;
  unlock(c->structure);
  return r;
}

void *TabularStructure_getBlockArg(TabularContext *c) { return c->block->record; }
void *TabularStructure_getBlockId(TabularContext *c) { return c->block->blockId; }
TabularStructure *TabularStructure_getFromContext(TabularContext *c) { return c->structure; }
int32_t TabularStructure_getLayoutWidth(TabularContext *c) { return c->screenWidth; }

// Null when the cursor is at the end of the list, before a part has been added there.
void *TabularStructure_getPartitionArg(TabularContext *c) {
  lock(c->structure);
  void *r = *c->cursor != nullptr ? (*c->cursor)->record : nullptr;
  unlock(c->structure);
  return r;
}

int TabularStructure_isSinglePartBlock(TabularContext *c) {
  lock(c->structure);
  int r = c->block->first != nullptr && c->block->first == c->block->last;
  unlock(c->structure);
  return r;
}

// A shallow copy the caller must free. Its cursor still points into the tree, so it is usable only
// as long as the part holding that link exists.
TabularContext *TabularStructure_copyContext(const TabularContext *c) {
  TabularContext *copy = (TabularContext *)Pal_Mem_malloc(sizeof(TabularContext));
  if (copy != nullptr) *copy = *c;
  return copy;
}

// Holds the structure's lock across several steps of the caller; each enter needs its own leave.
void TabularStructure_enterCriticalSection(TabularContext *c) { lock(c->structure); }
void TabularStructure_leaveCriticalSection(TabularContext *c) { unlock(c->structure); }

// The part stays linked and keeps its key and record. Walks and TabularStructure_nextPart pass
// over it until it is revived.
void TabularStructure_invalidatePartition(TabularContext *c) {
  lock(c->structure);
  if (*c->cursor != nullptr) (*c->cursor)->kind = Part_Invalid;
  unlock(c->structure);
}

// Looks for a set-aside atomic partition in the run of invalid parts behind the cursor. On a match
// it and its follower become partitions again and the cursor moves to it; on a miss nothing
// changes. With the cursor on a valid part followed by invalid A, its follower, B and its
// follower, asking for B revives the last two and leaves A and its follower invalid.
int TabularStructure_hasAtomicPartition(TabularContext *c, void *key) {
  TabularStructure *ts = c->structure;
  lock(ts);
  Part *p = c->cursor == &c->block->first ? c->block->first
                                          : (*c->cursor != nullptr ? (*c->cursor)->next : nullptr);
  // Applies when the cursor is on the block's first link: a valid part there is the current one,
  // so the run starts behind it, while an invalid one is itself a candidate.
  if (p != nullptr && p == *c->cursor && p->kind != Part_Invalid) p = p->next;
  for (; p != nullptr && p->kind == Part_Invalid; p = p->next) {
    if (p->key != key) continue;
    p->kind = Part_Partition;
    if (p->next != nullptr) p->next->kind = Part_Partition;
    c->cursor = p->previous != nullptr ? &p->previous->next : &c->block->first;
    unlock(ts);
    return 1;
  }
  unlock(ts);
  return 0;
}

int TabularStructure_partitionHasContent(TabularContext *c) {
  lock(c->structure);
  Part *p = *c->cursor;
  unlock(c->structure);
  if (p == nullptr || p->area == nullptr) return 0;
  BoundingBox box = {0, 0, 0, 0};
  p->area(p->record, &box);
  return !boxEmpty(&box);
}

/* ---- reading ---------------------------------------------------------------------------- */

void TabularStructure_getPos(TabularStructure *ts, TabularPosition *position) {
  lock(ts);
  *position = ts->position;
  unlock(ts);
}

void TabularStructure_setPos(TabularStructure *ts, const TabularPosition *position) {
  lock(ts);
  ts->position = *position;
  unlock(ts);
}

Part *TabularStructure_getRootPart(TabularStructure *ts) {
  lock(ts);
  Part *r = ts->rootPart;
  unlock(ts);
  return r;
}

#define TS_GETTER(name, field)                                                                 \
  int32_t TabularStructure_##name(TabularStructure *ts) {                                      \
    lock(ts);                                                                                  \
    int32_t v = ts->field;                                                                     \
    unlock(ts);                                                                                \
    return v;                                                                                  \
  }
TS_GETTER(getScreenTop, screenTop)
TS_GETTER(getScreenWidth, screenWidth)
TS_GETTER(getScreenHeight, screenHeight)
TS_GETTER(getBgRefPoint, bgRefPoint)
#undef TS_GETTER

void TabularStructure_setScreenTop(TabularStructure *ts, int32_t top) {
  lock(ts);
  ts->screenTop = top;
  unlock(ts);
}

// Stores the size without touching the layout; TabularStructure_invalidate is what marks the
// blocks as laid out for another width. dimensionsSet keeps TabularStructure_copyPosition from
// overwriting the width.
void TabularStructure_setScreenDimensions(TabularStructure *ts, int32_t width, int32_t height) {
  lock(ts);
  ts->screenWidth = width;
  ts->screenHeight = height;
  ts->dimensionsSet = 1;
  unlock(ts);
}

void TabularStructure_moveBgRefPoint(TabularStructure *ts, int32_t delta) {
  lock(ts);
  // Added as unsigned so that an overflow wraps instead of being undefined.
  ts->bgRefPoint = (int32_t)((uint32_t)ts->bgRefPoint + (uint32_t)delta);
  unlock(ts);
}

void TabularStructure_setScrollFlags(TabularStructure *ts, int32_t up, int32_t down) {
  lock(ts);
  ts->canScrollUp = up;
  ts->canScrollDown = down;
  unlock(ts);
}

void TabularStructure_scrollPossible(TabularStructure *ts, int32_t *up, int32_t *down) {
  lock(ts);
  *up = ts->canScrollUp;
  *down = ts->canScrollDown;
  unlock(ts);
}

Part *Part_getFirstChild(Part *block) { return block->first; }
Part *Part_getLastChild(Part *block) { return block->last; }
Part *Part_getPrevious(Part *part) { return part->previous; }
Part *Part_getNext(Part *part) { return part->next; }
void *Part_getSubdoc(Part *part) { return part->kind == Part_Subdoc ? part->record : nullptr; }

// The index among all siblings, invalid ones included. A null part and a root give 0, the same as
// a first child.
int32_t Part_getPosition(Part *part) {
  if (part == nullptr || part->parent == nullptr) return 0;
  int32_t i = 0;
  for (Part *p = part->parent->first; p != nullptr; p = p->next, i++)
    if (p == part) return i;
  return 0;
}

// An index past the end falls back to the first child: with three children, index 5 gives child 0.
// Null only for an empty block.
Part *Part_atPosition(Part *block, int32_t index) {
  Part *p = block->first;
  for (int32_t i = 0; p != nullptr && i < index; i++) p = p->next;
  return p != nullptr ? p : block->first;
}

// True when block is the position's block or one of its ancestors.
int Part_atScreenTop(Part *block, const TabularPosition *position) {
  for (Part *p = position->block; p != nullptr; p = p->parent)
    if (p == block) return 1;
  return 0;
}

void *TabularStructure_getBlockBackground(Part *block) {
  return block->background != nullptr ? block->background(block->record) : nullptr;
}

Edr_Layout_ContainerRef *TabularStructure_getPartitionContent(Part *partition) {
  return partition->content != nullptr ? partition->content(partition->record) : nullptr;
}

int32_t TabularStructure_getOffset(Part *partition) { return partition->offset; }

int TabularStructure_isAtomicPartition(Part *part) {
  return part->kind == Part_Partition && part->key != nullptr;
}

Layout_Container *TabularStructure_getSubdocContent(Part *subdoc) {
  return subdoc->subdocContent != nullptr ? subdoc->subdocContent(subdoc->record) : nullptr;
}

// The result can be null. Either way a TabularStructure_unlockSubdoc has to follow, and a non-null
// structure may be used only until then.
TabularStructure *TabularStructure_lockSubdoc(Part *subdoc) {
  return subdoc->lock != nullptr ? subdoc->lock(subdoc->record) : nullptr;
}

void TabularStructure_unlockSubdoc(Part *subdoc) {
  if (subdoc->unlock != nullptr) subdoc->unlock(subdoc->record);
}

int32_t TabularStructure_changeOffset(TabularStructure *ts, Part *partition, int32_t dx) {
  BoundingBox box = {0, 0, 0, 0};
  if (partition->area != nullptr) partition->area(partition->record, &box);
  lock(ts);
  int32_t w = ts->screenWidth;
  // Allows scrolling 2% of the screen width past the right edge. With w = 1000 and box.x1 = 1500
  // the limit is 520, so moving from 500 by 100 ends at 520 and returns 20. For content narrower
  // than the screen the limit is negative, which is why the clamp to 0 comes last.
  int64_t largest = (int64_t)box.x1 - w + w / 50;
  int64_t old = partition->offset;
  int64_t n = old + dx;
  if (n > largest) n = largest;
  if (n < 0) n = 0;
  partition->offset = (int32_t)n;
  unlock(ts);
  return (int32_t)(n - old);
}

/* ---- walking ---------------------------------------------------------------------------- */

int TabularStructure_walk(TabularStructure *ts, TabularWalker *w, Part *start) {
  // Walks the tree depth first from start, or from the root, in either direction, processing
  // blocks on demand and reporting through the walker's callbacks. The lock is held only for short
  // reads, not during callbacks. A callback ends the walk by setting stop, which is not an error:
  // the result is then still 0.
  lock(ts);
  // The first of several simultaneous walks allocates the shared reserve and the last one frees
  // it. A failure here returns before walkCount is raised, so there is nothing to undo.
  if (ts->walkCount == 0) {
    ts->reserve = Pal_Mem_malloc(Tabular_ReserveSize);
    if (ts->reserve == nullptr) {
      unlock(ts);
      return 1;
    }
  }
  ts->walkCount++;
  Part *p = start != nullptr ? start : ts->rootPart;
  unlock(ts);

  WalkMemory memory = {0, 0, 0};
  int err = 0;
  while (p != nullptr && err == 0 && !w->stop) {
    // Enter p.
    Part *parent = p->parent;
    // Reported for invalid parts and unprocessed blocks too, but not for a root, which has no
    // parent.
    if (parent != nullptr && w->onNewChild != nullptr) w->onNewChild(w, parent, p);
    if (w->stop) break;
    int descended = 0;
    if (p->kind == Part_Block) {
      lock(ts);
      int processed = p->processed;
      unlock(ts);
      // An unprocessed block is passed over, with no onNewBlock or onEndBlock, when the walker may
      // not process.
      if (processed || w->process) {
        if (!processed) {
          err = processBlock(ts, p);
          if (err != 0) break;
          memory.processed++;
        }
        if (w->onNewBlock != nullptr) w->onNewBlock(w, p);
        if (w->stop) break;
        // Read after processing, since that is what creates the children.
        Part *c = linkFirst(ts, p, w->backwards);
        if (c != nullptr) {
          p = c;
          descended = 1;
        } else {
          // No child will climb out of an empty block, so it is left here.
          err = leaveBlock(ts, w, p, &memory);
          if (err != 0 || w->stop) break;
        }
      }
    } else if (w->handling) {
      // While handling is 0 partitions and sub-documents are stepped over but blocks are still
      // entered. A callback may change the flag during the walk.
      err = handlePart(ts, w, parent, p, &memory);
      if (err != 0 || w->stop) break;
    }
    if (descended) continue;
    // On to the next sibling, leaving the blocks that end here.
    for (;;) {
      Part *n = linkNext(ts, p, w->backwards);
      if (n != nullptr) {
        p = n;
        break;
      }
      // Climbing goes up to the root even when the walk started further down, so onEndBlock can be
      // called for ancestors that had no onNewBlock.
      Part *up = p->parent;
      if (up == nullptr) {
        p = nullptr;
        break;
      }
      err = leaveBlock(ts, w, up, &memory);
      if (err != 0 || w->stop) {
        p = nullptr;
        break;
      }
      p = up;
    }
  }

  lock(ts);
  if (--ts->walkCount == 0) {
    Pal_Mem_free(ts->reserve);
    ts->reserve = nullptr;
  }
  unlock(ts);
  return err;
}

int TabularStructure_walkSubdoc(TabularStructure *outer, TabularStructure *nested,
                                TabularWalker *walker, Part *startPart) {
  // The nested document is shown on the same screen, so it takes the outer one's size and top
  // before its walk. The two locks are taken one after the other, not together.
  lock(outer);
  int32_t w = outer->screenWidth, h = outer->screenHeight, top = outer->screenTop;
  unlock(outer);
  lock(nested);
  nested->screenWidth = w;
  nested->screenHeight = h;
  nested->screenTop = top;
  unlock(nested);
  // Callbacks may change the walker for the nested document; all of that, depth included, is
  // undone afterwards. stop and handling survive, so a stop inside also ends the outer walk and
  // handling switched on inside stays on.
  TabularWalker saved = *walker;
  walker->depth++;
  int err = TabularStructure_walk(nested, walker, startPart);
  int32_t stop = walker->stop, handling = walker->handling;
  *walker = saved;
  walker->stop = stop;
  walker->handling = handling;
  return err;
}

/* ---- nesting ----------------------------------------------------------------------------- */

void TabularStructure_initialiseDocStack(DocStack *stack) {
  // Must run before TabularStructure_getDocStack, which adds to count without resetting it.
  stack->innermost = nullptr;
  stack->count = 0;
  for (int i = 0; i < Tabular_DocStackDepth; i++) stack->levels[i] = TabularDocStackLevel{};
}

// Follows the reading position inwards through nested documents. Each level entered stays locked
// until it is popped, so the caller has to finish the stack. pos ends as the position in the
// innermost structure reached: for one nested document, count is 1 and pos comes from that
// document. If a level cannot be locked or the stack is full, pos still names the sub-document not
// entered.
void TabularStructure_getDocStack(TabularStructure *ts, DocStack *stack, TabularPosition *pos) {
  stack->innermost = ts;
  TabularStructure_getPos(ts, pos);
  while (pos->kind == TabularPosition_Inside && pos->subdoc != nullptr &&
         stack->count < Tabular_DocStackDepth) {
    Part *sub = pos->subdoc;
    TabularStructure *nested = TabularStructure_lockSubdoc(sub);
    if (nested == nullptr) {
      TabularStructure_unlockSubdoc(sub);
      break;
    }
    TabularStructure_pushDocStack(stack, sub, nested);
    TabularStructure_getPos(nested, pos);
  }
}

void TabularStructure_applyDocStack(TabularStructure *ts, DocStack *stack,
                                    const TabularPosition *pos) {
  // Writes a position back along the levels. Outer structures get the sub-document part leading
  // inwards together with pos's kind, height and offset; pos itself, with its block and child,
  // goes to the innermost one, as those parts belong to that tree.
  TabularStructure *level = ts;
  for (int32_t i = 0; i < stack->count; i++) {
    TabularPosition outer = {pos->kind, stack->levels[i].subdoc, nullptr, nullptr,
                             pos->height, pos->heightValid, pos->offset};
    TabularStructure_setPos(level, &outer);
    level = stack->levels[i].structure;
  }
  TabularStructure_setPos(level, pos);
}

void TabularStructure_finaliseDocStack(DocStack *stack) {
  while (stack->count > 0) TabularStructure_popDocStack(stack);
}

int TabularStructure_pushDocStack(DocStack *stack, Part *subdoc, TabularStructure *nested) {
  // When full, nothing is stored and unlocking subdoc remains the caller's duty.
  if (stack->count >= Tabular_DocStackDepth) return 1;
  stack->levels[stack->count].subdoc = subdoc;
  stack->levels[stack->count].structure = nested;
  stack->count++;
  stack->innermost = nested;
  return 0;
}

void TabularStructure_popDocStack(DocStack *stack) {
  if (stack->count <= 0) return;
  stack->count--;
  // Levels are unlocked from the innermost outwards, the reverse of how they were locked.
  TabularStructure_unlockSubdoc(stack->levels[stack->count].subdoc);
  stack->levels[stack->count] = TabularDocStackLevel{};
  if (stack->count > 0) stack->innermost = stack->levels[stack->count - 1].structure;
}

/* ---- bounds, invalidation, copying ---------------------------------------------------------- */

int TabularStructure_getPartitionBound(TabularStructure *ts, Part *block, Part *partition,
                                       BoundingBox *box) {
  *box = BoundingBox{0, 0, 0, 0};
  // Lays the block out first if necessary, so the box is a real one and not an estimate. It stays
  // empty on an error, for a null partition or for one without an area function.
  lock(ts);
  int laidOut = block->laidOut;
  unlock(ts);
  if (!laidOut) {
    int err = processBlock(ts, block);
    if (err != 0) return err;
  }
  if (partition != nullptr && partition->area != nullptr) partition->area(partition->record, box);
  return 0;
}

// Marks all blocks for a new layout but keeps content in memory. Until then, walkers without
// relayout get estimated boxes.
void TabularStructure_invalidate(TabularStructure *ts) {
  lock(ts);
  if (ts->rootPart != nullptr) treeInvalidate(ts->rootPart, 0);
  unlock(ts);
}

int TabularStructure_copyPosition(TabularStructure *dst, TabularStructure *src) {
  // The path from the root down to the position, under the source's lock.
  lock(src);
  // Part pointers mean nothing in the other tree, so the path is carried over as block ids, plus
  // the key of a sub-document at its end, and the child as an index.
  TabularPosition pos = src->position;
  int32_t srcWidth = src->screenWidth;
  Part *bottom = pos.subdoc != nullptr ? pos.subdoc : pos.block;
  int32_t depth = 0;
  for (Part *p = bottom; p != nullptr; p = p->parent) depth++;
  void **ids = nullptr;
  if (pos.kind == TabularPosition_Inside && depth > 0) {
    ids = (void **)Pal_Mem_calloc((size_t)depth, sizeof(void *));
    if (ids == nullptr) {
      unlock(src);
      return 1;
    }
    // The parents are followed from the bottom up, so the array is filled from its end: at depth 3
    // the position's own part lands in ids[2] and the root in ids[0].
    int32_t i = depth;
    for (Part *p = bottom; p != nullptr; p = p->parent)
      ids[--i] = p->kind == Part_Subdoc ? p->key : p->blockId;
  }
  int32_t index = Part_getPosition(pos.child);
  int endsInSubdoc = pos.subdoc != nullptr;
  unlock(src);

  if (pos.kind != TabularPosition_Inside || ids == nullptr) {
    // Without a path no parts can be carried over. A position of another kind keeps its kind and
    // offset; one inside the document restarts at the top.
    TabularPosition p = {pos.kind == TabularPosition_Inside ? TabularPosition_Start : pos.kind,
                         nullptr, nullptr, nullptr, 0, 0, pos.offset};
    if (pos.kind == TabularPosition_Inside) p = InitialPosition;
    TabularStructure_setPos(dst, &p);
    Pal_Mem_free(ids);
    return 0;
  }
  lock(dst);
  // A structure that was not given a size yet borrows the source's width, because the blocks on
  // the path may be laid out below.
  if (!dst->dimensionsSet) dst->screenWidth = srcWidth;
  Part *root = dst->rootPart;
  unlock(dst);
  TabularPosition result = InitialPosition;
  int err = 0;
  if (root != nullptr && root->blockId == ids[0]) {
    Part *block = root;
    int matched = 1;
    for (int32_t level = 1; level < depth && err == 0; level++) {
      // The children needed for the next comparison do not exist until the block has been
      // processed.
      if (!block->processed) {
        err = processBlock(dst, block);
        if (err != 0) break;
      }
      Part *found = nullptr;
      lock(dst);
      for (Part *c = block->first; c != nullptr; c = c->next) {
        // The last id of a path ending in a sub-document is a key, so it is compared with
        // sub-documents only; the other levels are compared with blocks only.
        if (c->kind == Part_Block && c->blockId == ids[level] &&
            !(endsInSubdoc && level == depth - 1)) {
          found = c;
          break;
        }
        if (c->kind == Part_Subdoc && endsInSubdoc && level == depth - 1 && c->key == ids[level]) {
          found = c;
          break;
        }
      }
      unlock(dst);
      if (found == nullptr) {
        matched = 0;
        break;
      }
      if (found->kind == Part_Subdoc) {
        // The path ends at the sub-document: height and offset are taken over unchanged, and the
        // nested structure's own position is not touched here.
        result = TabularPosition{TabularPosition_Inside, found, nullptr, nullptr, pos.height,
                                 pos.heightValid, pos.offset};
        TabularStructure_setPos(dst, &result);
        Pal_Mem_free(ids);
        return 0;
      }
      block = found;
    }
    if (err == 0) {
      // If a level has no counterpart, the root block stands in for it and the child index is
      // applied to the root's children.
      if (!matched) block = root;
      if (!block->processed) err = processBlock(dst, block);
    }
    if (err == 0) {
      lock(dst);
      Part *child = block->first != nullptr ? Part_atPosition(block, index) : nullptr;
      int laidOut = block->laidOut;
      int32_t width = dst->screenWidth;
      unlock(dst);
      BoundingBox box = {0, 0, 0, 0};
      if (child != nullptr && (child->kind == Part_Partition || child->kind == Part_Invalid) &&
          child->area != nullptr) {
        child->area(child->record, &box);
        if (!laidOut) estimate(&box, width);
      }
      // A child without a usable box, such as a block, leaves the result at the start of the
      // document. Otherwise the height is taken from the new layout, as the source's may belong to
      // another width.
      if (!boxEmpty(&box))
        result = TabularPosition{TabularPosition_Inside, nullptr, block, child, box.y1 - box.y0,
                                 1, pos.offset};
    }
  }
  Pal_Mem_free(ids);
  TabularStructure_setPos(dst, &result);
  // Only 1 is passed on. After another error, such as 4113, dst is at the start position and the
  // call still counts as done.
  return err == 1 ? 1 : 0;
}
