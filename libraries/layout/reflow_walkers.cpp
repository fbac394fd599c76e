// The operations of the reflow view built on the generic walk: panning,
// restricting pans, gap minimisation and scroll flags, the scroll position,
// zoom changes, rendering, traversal and sideways moves of atomic parts.
#include "libraries/layout/block_background.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/layout/reflow.h"
#include "libraries/platform/error.h"
#include "libraries/render/layout_objects.h"

namespace {

// Marks a box edge or an overshoot that has no value. It is negative, which the sign tests on an
// overshoot have to allow for.
const int32_t Unset = (int32_t)0x80000000;

// A box with no width counts as empty too, so such a partition adds nothing to any running height.
int boxEmpty(const BoundingBox *b) { return b->x0 >= b->x1 || b->y0 >= b->y1; }

// The part a walk from position p starts at (in p's own structure): its
// part, or its block (the root without one), entered and laid out first
// when never processed.
Part *startPart(TabularStructure *ts, const TabularPosition *p) {
  // The order matters: a position held by a sub-document starts at the part that contains it,
  // before any child or block is considered.
  if (p->subdoc != nullptr) return p->subdoc;
  if (p->child != nullptr) return p->child;
  return p->block != nullptr ? p->block : TabularStructure_getRootPart(ts);
}

// The child links are read inside the critical section. A null block gives a null result.
Part *firstChildOf(TabularStructure *ts, Part *block, int last) {
  TabularContext c = {ts, 0, block, nullptr};
  TabularStructure_enterCriticalSection(&c);
  Part *r = block != nullptr ? (last ? block->last : block->first) : nullptr;
  TabularStructure_leaveCriticalSection(&c);
  return r;
}

/* ---- pan walker ------------------------------------------------------------------------ */

struct PanWalker {
  // Must stay the first member: the callbacks get a TabularWalker pointer and cast it back to the
  // whole struct. The other walkers here rely on the same layout.
  TabularWalker w;
  TabularStructure *ts;  // the structure being walked now
  TabularPosition pos;   // the position found
  DocStack stack;
  // Distance still to cover. Downwards it is positive, counted from the top of the next partition;
  // upwards it is negative and climbs towards zero.
  int64_t remaining;
  int found;
  Part *enterAt; // the sub-document holding the start, entered at its position
  Part *skip;    // the start part, not counted when walking backwards
};

// Uses up the distance partition by partition. Down with 250 left and heights 100 and 200: the
// first leaves 150, which fits in the second, so the position is 150 into it. Up with -100 left
// and heights 80 and 50: -20, then 30, so the position is 30 into the second one met.
int panPartition(TabularWalker *walker, Part *block, Part *part, const BoundingBox *box) {
  PanWalker *pw = (PanWalker *)walker;
  if (boxEmpty(box)) return 0;
  int64_t h = (int64_t)box->y1 - box->y0;
  if (!walker->backwards) {
    // Strictly less: a distance equal to the height lands at offset 0 of the following partition
    // rather than at the bottom edge of this one.
    if (pw->remaining < h) {
      pw->pos = TabularPosition{TabularPosition_Inside, nullptr, block, part, (int32_t)h, 1,
                                (int32_t)pw->remaining};
      pw->found = 1;
      walker->stop = 1;
    } else {
      pw->remaining -= h;
    }
  } else {
    // The offset into the start part was already added to the distance, so counting its height as
    // well would pan too far.
    if (part == pw->skip) return 0;
    pw->remaining += h;
    if (pw->remaining >= 0) {
      pw->pos = TabularPosition{TabularPosition_Inside, nullptr, block, part, (int32_t)h, 1,
                                (int32_t)pw->remaining};
      pw->found = 1;
      walker->stop = 1;
    }
  }
  return 0;
}

// Carries the pan through a nested structure with the same running distance. After a successful
// push there is no direct unlock here: the entry is popped if nothing was found, and otherwise
// stays on the stack as the path to the position.
int panSubdoc(TabularWalker *walker, Part *sub) {
  PanWalker *pw = (PanWalker *)walker;
  TabularStructure *outer = pw->ts;
  TabularStructure *nested = TabularStructure_lockSubdoc(sub);
  if (nested == nullptr) {
    TabularStructure_unlockSubdoc(sub);
    return 0;
  }
  if (TabularStructure_pushDocStack(&pw->stack, sub, nested) != 0) {
    TabularStructure_unlockSubdoc(sub);
    return 0;
  }
  Part *start;
  Part *savedSkip = pw->skip;
  // The sub-document that holds the reading position is entered at its own saved position, any
  // other one at its root. enterAt then moves one level deeper, so a chain of nested positions is
  // followed step by step.
  if (sub == pw->enterAt) {
    TabularPosition np;
    TabularStructure_getPos(nested, &np);
    pw->enterAt = np.kind == TabularPosition_Inside ? np.subdoc : nullptr;
    start = startPart(nested, &np);
    // When the nested position lies in a still deeper sub-document, that level chooses its own
    // part to skip.
    pw->skip = np.subdoc != nullptr ? nullptr : start;
  } else {
    start = TabularStructure_getRootPart(nested);
    pw->skip = nullptr;
  }
  pw->ts = nested;
  int err = 0;
  if (start != nullptr) err = TabularStructure_walkSubdoc(outer, nested, walker, start);
  // The walk goes on in the outer structure, so its skip part has to be back in place before the
  // next partition arrives.
  pw->ts = outer;
  pw->skip = savedSkip;
  if (!pw->found) TabularStructure_popDocStack(&pw->stack);
  return err;
}

// handling is on from the outset, because a pan walk begins at the reading position itself and has
// nothing to pass over first.
void panInit(PanWalker *pw, TabularStructure *ts, int relayout, int backwards) {
  *pw = PanWalker{};
  pw->w.handlePartition = panPartition;
  pw->w.onSubdoc = panSubdoc;
  pw->w.process = 1;
  pw->w.relayout = relayout;
  pw->w.backwards = backwards;
  pw->w.handling = 1;
  pw->ts = ts;
  TabularStructure_initialiseDocStack(&pw->stack);
  pw->stack.innermost = ts;
}

// Pans by a (down when a > 0, up otherwise). With keep the stack stays held
// for the caller to apply and release. *overshoot: how far the ends were
// passed beyond their margins, or 0x80000000.
int tryPan(TabularStructure *ts, int32_t a, int relayout, int keep, PanWalker *pw,
           int32_t *overshoot) {
  *overshoot = Unset;
  int down = a > 0;
  panInit(pw, ts, relayout, !down);
  Part *root = TabularStructure_getRootPart(ts);
  if (root == nullptr) {
    // Without a root part the position is set directly, whatever keep says: at the start, with the
    // top margin showing above it.
    TabularPosition empty = {TabularPosition_Start, nullptr, nullptr, nullptr, 0, 0,
                             -Tabular_TopMargin};
    TabularStructure_setPos(ts, &empty);
    pw->pos = empty;
    return 0;
  }
  TabularPosition outer;
  TabularStructure_getPos(ts, &outer);
  // The target is measured from the top of the current part. At offset 40, a pan of -30 leaves 10,
  // still in the same part, so no walk is needed. Likewise a pan down that ends at or above the
  // part's top only changes the offset. The sum is 64-bit so that it cannot wrap.
  int64_t remaining = (int64_t)a + outer.offset;
  if ((down && remaining <= 0) || (!down && remaining >= 0)) {
    TabularStructure_getDocStack(ts, &pw->stack, &pw->pos);
    pw->pos.offset = (int32_t)remaining;
    if (!keep) TabularStructure_finaliseDocStack(&pw->stack);
    return 0;
  }
  pw->remaining = remaining;
  pw->enterAt = outer.kind == TabularPosition_Inside ? outer.subdoc : nullptr;
  Part *start = startPart(ts, &outer);
  pw->skip = outer.subdoc != nullptr ? nullptr : start;
  // Nothing lies above the start, so the walk is left out and the whole distance becomes the
  // offset before it.
  if (outer.kind == TabularPosition_Start && !down) start = nullptr;
  if (outer.kind == TabularPosition_End) {
    // Below the end: nothing further down; upwards from the last part.
    start = down ? nullptr : root;
    // An offset at the end counts from the bottom of the last part. All parts then have to be
    // counted in full, and no sub-document is entered at its saved position.
    pw->skip = nullptr;
    pw->enterAt = nullptr;
  }
  int err = 0;
  if (start != nullptr) err = TabularStructure_walk(ts, &pw->w, start);
  // The stack is released here on failure, so a caller that asked to keep it must not apply it
  // after an error.
  if (err != 0) {
    TabularStructure_finaliseDocStack(&pw->stack);
    return err;
  }
  // The walk ran past one end. The result is then a position of the outer structure itself, so the
  // stack is emptied and ts becomes the innermost structure again.
  if (!pw->found) {
    TabularStructure_finaliseDocStack(&pw->stack);
    pw->stack.innermost = ts;
    Part *first = firstChildOf(ts, root, 0);
    // What is left is the distance beyond the end, positive downwards and negative upwards. If it
    // is 50 more than Tabular_TopMargin the overshoot is 50; a negative overshoot means the margin
    // is not used up.
    int32_t r = Layout_sat(pw->remaining);
    if (down) {
      pw->pos = TabularPosition{TabularPosition_End, nullptr, root, first, 0, 0, r};
      *overshoot = Layout_sat((int64_t)r - Tabular_TopMargin);
    } else {
      pw->pos = TabularPosition{TabularPosition_Start, nullptr, root, first, 0, 0, r};
      *overshoot = Layout_sat(-(int64_t)r - Tabular_TopMargin);
    }
  }
  if (!keep) TabularStructure_finaliseDocStack(&pw->stack);
  return 0;
}

// Completes a successful tryPan made with keep. The position is applied first, because it is
// reached through the structures the stack still holds.
void applyPan(TabularStructure *ts, PanWalker *pw) {
  TabularStructure_applyDocStack(ts, &pw->stack, &pw->pos);
  TabularStructure_finaliseDocStack(&pw->stack);
}

/* ---- render walker ------------------------------------------------------------------- */

struct RenderWalker {
  // One walker serves drawing, traversal, the atomic part search and the measuring of block
  // bottoms; atomicSearch and a null content callback decide what a partition does beyond
  // advancing y.
  TabularWalker w;
  TabularContentCallback content;
  TabularBackgroundCallback background;
  void *data, *userData;
  TabularPosition start; // of the structure being walked
  int32_t width, height; // 0x7FFFFFFF: no limit
  // Top of the next partition, counted downwards from the top of the view and negative above it.
  // Block backgrounds use the opposite sign.
  int64_t y;
  int32_t bgRefPoint;
  TabularStructure *ts;
  Part *block;
  int firstPartition;
  // Scroll position.
  int64_t total;
  int reached;
  int64_t result;
  // Atomic part search.
  int atomicSearch;
  int64_t bestDistance;
  int64_t bestTop, bestBottom;
  Part *best;
  // Block backgrounds: the block a measuring walk looks for the end of.
  Part *target;
  int reachedTarget;
};

// The walk begins at the start of the structure, but nothing counts until the part at the reading
// position turns up. That is why y can start from the offset alone.
void renderNewChild(TabularWalker *walker, Part *block, Part *child) {
  RenderWalker *rw = (RenderWalker *)walker;
  rw->block = block;
  if (walker->handling) return;
  const TabularPosition *s = &rw->start;
  if (s->child != nullptr) {
    if (child == s->child) walker->handling = 1;
  } else if (s->subdoc != nullptr) {
    if (child == s->subdoc) walker->handling = 1;
  } else {
    // A position that names no part stands for the first child of its block.
    Part *b = s->block != nullptr ? s->block : TabularStructure_getRootPart(rw->ts);
    if (block == b && child == firstChildOf(rw->ts, b, 0)) walker->handling = 1;
  }
}

// Places a partition at y and moves y to its bottom. With an offset of 30, a first partition 100
// high runs from -30 to 70 and the next one starts at 70. The walk stops once y reaches the height
// limit.
int renderPartition(TabularWalker *walker, Part *, Part *part, const BoundingBox *box) {
  RenderWalker *rw = (RenderWalker *)walker;
  if (boxEmpty(box)) return 0;
  int64_t h = (int64_t)box->y1 - box->y0;
  int64_t top = rw->y;
  int64_t bottom = top + h;
  if (rw->atomicSearch) {
    int64_t m = rw->height / 2;
    if (TabularStructure_isAtomicPartition(part)) {
      // Negative when the part spans the middle. In a view 600 high the middle is 300: a part from
      // 100 to 200 scores 100, one from 250 to 400 scores -50 and wins.
      int64_t d = bottom < m ? m - bottom : top - m;
      if (d < rw->bestDistance) {
        rw->bestDistance = d;
        rw->best = part;
        rw->bestTop = top;
        rw->bestBottom = bottom;
      }
      // Later parts start at or below this bottom, so none can come nearer to the middle.
      if (bottom >= m) walker->stop = 1;
    }
  } else if (rw->content != nullptr) {
    Edr_Layout_ContainerRef *ref = TabularStructure_getPartitionContent(part);
    if (ref != nullptr) {
      TabularContent item = {0, Edr_Layout_ContainerRef_chain(ref),
                             TabularStructure_getOffset(part), Layout_sat(top), 0};
      int r = item.container != nullptr ? rw->content(&item, rw->data) : 0;
      // Released before the result is tested, so an error from the callback does not leave the
      // reference held.
      Edr_Layout_ContainerRef_release(ref);
      if (r != 0) return r;
    }
  }
  rw->y = bottom;
  rw->firstPartition = 0;
  if (rw->y >= rw->height) walker->stop = 1;
  return 0;
}

// Brackets a nested structure for the content callback: an item of kind 1 before it, kind 0 for
// its partitions, and kind 2 after it. y simply runs on through the nested walk.
int renderSubdoc(TabularWalker *walker, Part *sub) {
  RenderWalker *rw = (RenderWalker *)walker;
  int holds = rw->start.subdoc == sub;
  // The atomic part search leaves the positions of sub-documents above the view as they are.
  if (!walker->handling && !holds && rw->atomicSearch) return 0;
  TabularStructure *outer = rw->ts;
  TabularStructure *nested = TabularStructure_lockSubdoc(sub);
  if (nested == nullptr) {
    TabularStructure_unlockSubdoc(sub);
    walker->handling = 1;
    return 0;
  }
  if (!walker->handling && !holds) {
    // Above the view: positioned at its end, not drawn.
    Part *root = TabularStructure_getRootPart(nested);
    TabularPosition p = {TabularPosition_End, nullptr, root, firstChildOf(nested, root, 1), 0, 0,
                         0};
    TabularStructure_setPos(nested, &p);
    TabularStructure_unlockSubdoc(sub);
    return 0;
  }
  TabularPosition saved = rw->start;
  if (holds) {
    // renderNewChild compares against start, so it must hold the nested structure's position while
    // that structure is walked.
    TabularStructure_getPos(nested, &rw->start);
  } else {
    // Positioned for drawing at its first part.
    Part *root = TabularStructure_getRootPart(nested);
    // A sub-document that begins 200 below the top of the view gets the offset -200, meaning its
    // start is that far from the view's top.
    TabularPosition p = {TabularPosition_Start, nullptr, root, firstChildOf(nested, root, 0), 0, 0,
                         Layout_sat(-rw->y)};
    TabularStructure_setPos(nested, &p);
    rw->start = p;
  }
  int err = 0;
  Layout_Container *base = TabularStructure_getSubdocContent(sub);
  int64_t before = rw->y;
  if (rw->content != nullptr && !rw->atomicSearch && walker->handling) {
    TabularContent item = {1, base, 0, Layout_sat(before), 0};
    err = rw->content(&item, rw->data);
  }
  if (err == 0) {
    rw->ts = nested;
    err = TabularStructure_walkSubdoc(outer, nested, walker, nullptr);
    rw->ts = outer;
  }
  if (err == 0 && rw->content != nullptr && !rw->atomicSearch) {
    // The closing item carries both edges, since the bottom is known only after the nested walk.
    TabularContent item = {2, base, 0, Layout_sat(before), Layout_sat(rw->y)};
    err = rw->content(&item, rw->data);
  }
  // The outer walk compares its children with start again, so the saved position comes back.
  rw->start = saved;
  TabularStructure_unlockSubdoc(sub);
  // Whatever follows this sub-document lies below the reading position and has to be handled.
  walker->handling = 1;
  return err;
}

void renderInit(RenderWalker *rw, TabularStructure *ts) {
  *rw = RenderWalker{};
  rw->w.onNewChild = renderNewChild;
  rw->w.handlePartition = renderPartition;
  rw->w.onSubdoc = renderSubdoc;
  rw->w.process = 1;
  rw->w.relayout = 1;
  rw->ts = ts;
  rw->width = TabularStructure_getScreenWidth(ts);
  rw->height = TabularStructure_getScreenHeight(ts);
  rw->bgRefPoint = TabularStructure_getBgRefPoint(ts);
  TabularStructure_getPos(ts, &rw->start);
  // An offset of 30 into the first part puts that part's top 30 above the view. handling stays 0
  // until renderNewChild finds the part.
  rw->y = -(int64_t)rw->start.offset;
  rw->firstPartition = 1;
  rw->bestDistance = INT64_MAX;
}

/* ---- block backgrounds ------------------------------------------------------------------- */

// A measuring walk ends where the block being drawn ends.
void measureEndBlock(TabularWalker *walker, Part *block) {
  RenderWalker *rw = (RenderWalker *)walker;
  // Blocks nested in the target end earlier and must not stop the measuring.
  if (block != rw->target) return;
  rw->reachedTarget = 1;
  walker->stop = 1;
}

// Finds how far above the top of the view a block starts: walks backwards
// from the reading position, adding the heights of the partitions above it
// to the offset, until the block's start.
struct TopWalker {
  TabularWalker w;
  TabularStructure *ts;
  TabularPosition start;
  Part *target;
  Part *skip; // the partition of the reading position, counted by its offset
  int64_t y;  // upwards from the top of the view
  int64_t height;
  int found;
};

// Going backwards, the parts met first lie below the reading position and are passed over. The
// part at the position switches counting on but is itself skipped, because the offset already
// covers it.
void topNewChild(TabularWalker *walker, Part *, Part *child) {
  TopWalker *tw = (TopWalker *)walker;
  if (walker->handling) return;
  Part *at = tw->start.subdoc != nullptr ? tw->start.subdoc : tw->start.child;
  if (at != nullptr && child == at) {
    walker->handling = 1;
    tw->skip = child;
  }
}

// With an offset of 30 and partitions of 100 and 50 above, y becomes 180. Beyond one view height
// the search gives up, and the caller falls back on an estimate.
int topPartition(TabularWalker *walker, Part *, Part *part, const BoundingBox *box) {
  TopWalker *tw = (TopWalker *)walker;
  if (part == tw->skip || boxEmpty(box)) return 0;
  tw->y += (int64_t)box->y1 - box->y0;
  if (tw->y > tw->height) walker->stop = 1;
  return 0;
}

int topSubdoc(TabularWalker *walker, Part *sub) {
  TopWalker *tw = (TopWalker *)walker;
  // The sub-document holding the position is counted by the offset alone.
  if (sub == tw->skip || !walker->handling) return 0;
  TabularStructure *nested = TabularStructure_lockSubdoc(sub);
  int err = 0;
  if (nested != nullptr) {
    TabularStructure *outer = tw->ts;
    tw->ts = nested;
    err = TabularStructure_walkSubdoc(outer, nested, walker, nullptr);
    tw->ts = outer;
  }
  TabularStructure_unlockSubdoc(sub);
  return err;
}

void topEndBlock(TabularWalker *walker, Part *block) {
  TopWalker *tw = (TopWalker *)walker;
  if (block != tw->target) return;
  // If the block is left before the reading position was met, y holds no more than the offset and
  // is no answer.
  tw->found = walker->handling;
  walker->stop = 1;
}

// Passed through the untyped data pointer of BlockBackground_render to drawBackground.
struct BackgroundDraw {
  RenderWalker *rw;
  Part *block;
  BlockBackground *bg;
};

// True for a block with exactly one child. Its top then follows from the offset, without a
// backwards walk.
int onePart(TabularStructure *ts, Part *block) {
  TabularContext c = {ts, 0, block, nullptr};
  TabularStructure_enterCriticalSection(&c);
  int one = block->first != nullptr && block->first == block->last;
  TabularStructure_leaveCriticalSection(&c);
  return one;
}

// Completes what the background does not know yet (its bottom, its top,
// where its image lies) and hands the object to the walk's callback, in
// the frame of the view: y = 0 at its top, negative below.
int drawBackground(Edr_Layout_StaticObject *object, void *data) {
  BackgroundDraw *d = (BackgroundDraw *)data;
  RenderWalker *rw = d->rw;
  // The bottom is not stored yet, so a second walk without callbacks measures from the reading
  // position to the end of the block.
  if (object->box.y0 == Unset) {
    RenderWalker m;
    renderInit(&m, rw->ts);
    m.w.onEndBlock = measureEndBlock;
    m.target = d->block;
    int err = TabularStructure_walk(rw->ts, &m.w, nullptr);
    if (err != 0) return err;
    // In a view 800 high, a block that ends 300 down gets -300, and one that runs past the view is
    // cut at -800. If the reading position was never met, the edge is the top of the view.
    object->box.y0 = m.y >= m.height ? -m.height : m.w.handling ? Layout_sat(-m.y) : 0;
  }
  // An unknown top is drawn from the top edge of the view.
  if (object->box.y1 == Unset) object->box.y1 = 0;
  if (object->kind == LayoutObject_Box) {
    Layout_BoxPart *part = (Layout_BoxPart *)Edr_Layout_StaticObject_part(object);
    if (part->fillKind == Layout_Fill_Image && part->fill.imageFill != nullptr &&
        part->fill.imageFill->imageBox.y0 == Unset) {
      int64_t top = 0;
      int found = 0;
      if (onePart(rw->ts, d->block)) {
        top = rw->start.offset;
        found = 1;
      } else {
        TopWalker tw = {};
        tw.w.onNewChild = topNewChild;
        tw.w.handlePartition = topPartition;
        tw.w.onSubdoc = topSubdoc;
        tw.w.onEndBlock = topEndBlock;
        tw.w.backwards = 1;
        tw.w.process = 1;
        tw.w.relayout = 1;
        tw.ts = rw->ts;
        tw.start = rw->start;
        tw.target = d->block;
        tw.y = rw->start.offset;
        tw.height = rw->height;
        int err = TabularStructure_walk(rw->ts, &tw.w, nullptr);
        if (err != 0) return err;
        // A y beyond the view height comes from a search that was cut short, so it must not be
        // taken for the block's top.
        if (tw.found && tw.y <= rw->height) {
          top = tw.y;
          found = 1;
        }
      }
      if (found) {
        // Stored relative to the background reference point. Pans move that point by the distance
        // the content moves, so the stored top can still be used after scrolling.
        BlockBackground_setTop(d->bg, Layout_sat(top - rw->bgRefPoint));
      } else {
        // Without an exact top the estimate is used, turned back into the view's frame by adding
        // the reference point. Without an estimate the tile starts at the top of the view.
        int32_t e = BlockBackground_getTileTopEstimate(d->bg);
        if (e != Unset) {
          BlockBackground_setTileTop(d->bg, e);
          top = (int64_t)e + rw->bgRefPoint;
        } else {
          BlockBackground_setTileTop(d->bg, Layout_sat(-(int64_t)rw->bgRefPoint));
          top = 0;
        }
      }
      BoundingBox *ib = &part->fill.imageFill->imageBox;
      // With a top of 120, a tile bottom of -200 and a tile height of 200, the image runs from -80
      // to 120.
      ib->y0 = Layout_sat(top + BlockBackground_getTileBottomY(d->bg));
      ib->y1 = Layout_sat((int64_t)ib->y0 + BlockBackground_getTileHeight(d->bg));
    }
  }
  return rw->background(object, rw->userData);
}

// The position lies in block (or before the document's start).
int positionInside(const TabularPosition *p, Part *block) {
  if (p->kind == TabularPosition_Start) return 1;
  Part *at = p->subdoc != nullptr ? p->subdoc : p->child != nullptr ? p->child : p->block;
  // Climbing the parents makes a position in a nested block count for each block around it.
  for (; at != nullptr; at = at->parent)
    if (at == block) return 1;
  return 0;
}

void renderNewBlock(TabularWalker *walker, Part *block) {
  RenderWalker *rw = (RenderWalker *)walker;
  BlockBackground *bg = (BlockBackground *)TabularStructure_getBlockBackground(block);
  if (bg == nullptr) return;
  BlockBackground_validate(bg, rw->width);
  int draw;
  if (walker->handling) {
    // The block starts here, so its top is known: with y at 200 and the reference point at 50,
    // -250 is stored.
    BlockBackground_setTop(bg, Layout_sat(-(int64_t)rw->bgRefPoint - rw->y));
    draw = 1;
  } else {
    // The block began above the reading position and is drawn only if it reaches into the view.
    // With the reference point at 50, a stored bottom of -90 is below -50, so 40 of it shows.
    int32_t bottom = BlockBackground_getBottom(bg);
    draw = bottom == Unset ? positionInside(&rw->start, block)
                           : bottom < -(int64_t)rw->bgRefPoint;
  }
  if (!draw) return;
  // A block met at a new width builds its background again when it is laid
  // out: that happens now rather than after its old tile is drawn.
  if (walker->relayout) {
    BoundingBox box;
    // Called for the layout it causes; the box itself is not used.
    int err = TabularStructure_getPartitionBound(rw->ts, block, nullptr, &box);
    if (err != 0) {
      // This callback has no result to return, so a failure leaves the background undrawn while
      // the walk goes on.
      if (err == 1) Error_setIgnoreErrOom();
      return;
    }
  }
  BackgroundDraw d = {rw, block, bg};
  int err = BlockBackground_render(bg, drawBackground, &d, rw->bgRefPoint);
  if (err == 1) Error_setIgnoreErrOom();
}

void renderEndBlock(TabularWalker *walker, Part *block) {
  RenderWalker *rw = (RenderWalker *)walker;
  // After a stop, y is where the view was left and not where the block ends; before handling it
  // has not moved at all. Neither may be stored as a bottom.
  if (!walker->handling || walker->stop) return;
  BlockBackground *bg = (BlockBackground *)TabularStructure_getBlockBackground(block);
  if (bg == nullptr) return;
  BlockBackground_validate(bg, rw->width);
  BlockBackground_setBottom(bg, Layout_sat(-(int64_t)rw->bgRefPoint - rw->y));
}

/* ---- scroll position walker --------------------------------------------------------- */

struct ScrollWalker {
  TabularWalker w;
  TabularStructure *ts;
  TabularPosition target; // the innermost position
  int64_t total;
  int reached;
  int64_t result;
};

// Notes the reading position once: with 500 of content before the part and an offset of 30, the
// result is 530. The walk is not stopped, because the total needs the rest of the document.
void scrollNewChild(TabularWalker *walker, Part *block, Part *child) {
  ScrollWalker *sw = (ScrollWalker *)walker;
  if (sw->reached) return;
  const TabularPosition *t = &sw->target;
  int hit = t->child != nullptr ? child == t->child
                                : (t->block != nullptr && block == t->block &&
                                   child == firstChildOf(sw->ts, block, 0));
  if (hit) {
    sw->reached = 1;
    sw->result = sw->total + t->offset;
  }
}

int scrollPartition(TabularWalker *walker, Part *, Part *, const BoundingBox *box) {
  ScrollWalker *sw = (ScrollWalker *)walker;
  if (!boxEmpty(box)) sw->total += (int64_t)box->y1 - box->y0;
  return 0;
}

// Nested partitions add to the same total, and since the target is the innermost position, it can
// be met in here.
int scrollSubdoc(TabularWalker *walker, Part *sub) {
  ScrollWalker *sw = (ScrollWalker *)walker;
  TabularStructure *nested = TabularStructure_lockSubdoc(sub);
  int err = 0;
  if (nested != nullptr) {
    TabularStructure *outer = sw->ts;
    sw->ts = nested;
    err = TabularStructure_walkSubdoc(outer, nested, walker, nullptr);
    sw->ts = outer;
  }
  TabularStructure_unlockSubdoc(sub);
  return err;
}

} // namespace

/* ---- public operations ------------------------------------------------------------------- */

int TabularStructure_pan(TabularStructure *ts, int32_t dy) {
  if (dy == 0) return 0;
  int32_t height = TabularStructure_getScreenHeight(ts);
  // Layout is renewed only for pans shorter than a screen. The value is widened before it is
  // negated, because the smallest 32-bit integer has no positive counterpart.
  int relayout = (int64_t)(dy < 0 ? -(int64_t)dy : dy) < height;
  PanWalker pw;
  int32_t overshoot;
  int err = tryPan(ts, dy, relayout, 1, &pw, &overshoot);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  // The reference point moves with the content, which keeps stored block tops and bottoms usable.
  TabularStructure_moveBgRefPoint(ts, dy);
  applyPan(ts, &pw);
  return 0;
}

// Tries the pan without applying it and cuts off what would pass the margins. The result is
// nonzero when *dy was changed; after an error *dy stays as it was.
int TabularStructure_restrictPan(TabularStructure *ts, int32_t *dy) {
  int32_t d = *dy;
  PanWalker pw;
  int32_t overshoot;
  if (d < 0) {
    int err = tryPan(ts, d, 0, 0, &pw, &overshoot);
    if (err != 0) {
      Error_signalOomIfOom(err);
      return 0;
    }
    int64_t n = d;
    // A pan of -300 that overshoots by 120 becomes -180. The limit at 0 keeps an overshoot larger
    // than the pan from turning it round.
    if (overshoot != Unset && overshoot > 0) n += overshoot;
    if (n > 0) n = 0;
    *dy = (int32_t)n;
  } else if (d > 0) {
    int32_t height = TabularStructure_getScreenHeight(ts);
    // Downwards it is the bottom of the view that must not pass the end, so the trial goes one
    // screen further. A pan of 300 that overshoots by 120 becomes 180.
    int err = tryPan(ts, Layout_sat((int64_t)height + d), 0, 0, &pw, &overshoot);
    if (err != 0) {
      Error_signalOomIfOom(err);
      return 0;
    }
    int64_t n = d;
    if (overshoot != Unset && overshoot > 0) n -= overshoot;
    if (n < 0) n = 0;
    *dy = (int32_t)n;
  }
  return *dy != d;
}

int TabularStructure_checkGaps(TabularStructure *ts) {
  PanWalker pw;
  int32_t overshoot;
  int err = tryPan(ts, TabularStructure_getScreenHeight(ts), 0, 0, &pw, &overshoot);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  TabularPosition p;
  TabularStructure_getPos(ts, &p);
  // Unset is negative as well, so the last flag is set both when content was found a screen
  // further down and when the end was passed by less than the margin.
  TabularStructure_setScrollFlags(ts, (int64_t)p.offset + 3639 >= 0, overshoot < 0);
  return 0;
}

int TabularStructure_minimiseGaps(TabularStructure *ts) {
  TabularPosition p;
  TabularStructure_getPos(ts, &p);
  int32_t o = p.offset;
  // A gap above larger than the top margin is closed first: an offset 200 beyond the margin gives
  // a pan of 200 down.
  int64_t above = -(int64_t)o - Tabular_TopMargin;
  if (above > 0) TabularStructure_pan(ts, Layout_sat(above));
  PanWalker pw;
  int32_t bottom;
  int err = tryPan(ts, TabularStructure_getScreenHeight(ts), 0, 0, &pw, &bottom);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  // bottom is the excess gap below the content. o is still the offset from before the pan above.
  if (bottom != Unset && bottom > 0 && o >= -3639) {
    int32_t top;
    err = tryPan(ts, -bottom, 0, 1, &pw, &top);
    if (err != 0) {
      Error_signalOomIfOom(err);
      return 0;
    }
    // Moving up would open at least as large a gap at the top, so the trial is dropped and its
    // held stack released.
    if (top != Unset && top >= bottom) {
      TabularStructure_finaliseDocStack(&pw.stack);
      return 0; // everything fits already
    }
    int32_t by = bottom;
    // Only part of the gap can be closed: with 100 below and 30 opening above, the pan shrinks to
    // 70. The first trial's stack is released before the second trial refills pw.
    if (top != Unset && top > 0) {
      TabularStructure_finaliseDocStack(&pw.stack);
      by = bottom - top;
      err = tryPan(ts, -by, 0, 1, &pw, &top);
      if (err != 0) {
        Error_signalOomIfOom(err);
        return 0;
      }
    }
    TabularStructure_moveBgRefPoint(ts, -by);
    applyPan(ts, &pw);
  }
  TabularStructure_getPos(ts, &p);
  // bottom still holds the value from before the upward pan. Where a gap was closed it is
  // positive, so the last flag is cleared.
  TabularStructure_setScrollFlags(ts, (int64_t)p.offset + 3639 >= 0, bottom < 0);
  return 0;
}

int TabularStructure_getScrollPos(TabularStructure *ts, int32_t *range, int32_t *position) {
  *range = *position = 0;
  ScrollWalker sw = {};
  sw.w.onNewChild = scrollNewChild;
  sw.w.handlePartition = scrollPartition;
  sw.w.onSubdoc = scrollSubdoc;
  sw.w.process = 1;
  sw.w.handling = 1;
  sw.ts = ts;
  DocStack stack;
  TabularStructure_initialiseDocStack(&stack);
  // Fetches the innermost position, which the walk then recognises by comparing parts.
  TabularStructure_getDocStack(ts, &stack, &sw.target);
  TabularStructure_finaliseDocStack(&stack);
  int err = 0;
  if (TabularStructure_getRootPart(ts) != nullptr) err = TabularStructure_walk(ts, &sw.w, nullptr);
  if (err != 0) return err;
  // The position names no part that was met: at the end it counts from the total height, otherwise
  // from the start of the document.
  if (!sw.reached)
    sw.result = sw.target.kind == TabularPosition_End ? sw.total + sw.target.offset
                                                      : sw.target.offset;
  // For 5000 of content in a view of 1000, the range is 4000 plus the margins. The position is
  // shifted by the top margin, so a view resting on that margin reads 0. Both are held at 0 or
  // more.
  int64_t r = sw.total - TabularStructure_getScreenHeight(ts) + Tabular_Margins;
  int64_t p = sw.result + Tabular_TopMargin;
  *range = Layout_sat(r < 0 ? 0 : r);
  *position = Layout_sat(p < 0 ? 0 : p);
  return 0;
}

int TabularStructure_zoomChange(TabularStructure *ts, int32_t width, int32_t height) {
  TabularStructure_setScreenDimensions(ts, width, height);
  DocStack stack;
  TabularPosition pos;
  TabularStructure_initialiseDocStack(&stack);
  TabularStructure_getDocStack(ts, &stack, &pos);
  TabularStructure_finaliseDocStack(&stack);
  // The stack is released before the layout is invalidated and fetched afresh below.
  TabularStructure_invalidate(ts);
  // Only a position inside a plain part has a height to scale; the others keep their offset.
  if (pos.kind != TabularPosition_Inside || pos.subdoc != nullptr || pos.block == nullptr ||
      pos.child == nullptr)
    return 0;
  TabularStructure_initialiseDocStack(&stack);
  TabularStructure_getDocStack(ts, &stack, &pos);
  TabularStructure *inner = stack.innermost;
  if (inner != ts) TabularStructure_setScreenDimensions(inner, width, height);
  int32_t oldHeight = pos.height;
  int32_t offset = pos.offset;
  BoundingBox box;
  int err = TabularStructure_getPartitionBound(inner, pos.block, pos.child, &box);
  if (err == 0 && !boxEmpty(&box)) {
    int32_t h = box.y1 - box.y0;
    pos.height = h;
    pos.heightValid = 1;
    // Keeps the same relative place in the part: 50 into a height of 200 becomes 75 when the
    // height grows to 300. Without an old height the offset is kept, which also avoids dividing by
    // zero.
    if (oldHeight > 0) pos.offset = Layout_sat((int64_t)((double)offset * h / oldHeight));
    TabularStructure_applyDocStack(ts, &stack, &pos);
  }
  TabularStructure_finaliseDocStack(&stack);
  return err;
}

int TabularStructure_renderArea(TabularStructure *ts, TabularContentCallback content,
                                TabularBackgroundCallback background, void *data, void *userData) {
  RenderWalker rw;
  renderInit(&rw, ts);
  rw.content = content;
  rw.background = background;
  rw.data = data;
  rw.userData = userData;
  // Without a background callback the block hooks stay unset, so drawBackground never has a null
  // callback to call.
  if (background != nullptr) {
    rw.w.onNewBlock = renderNewBlock;
    rw.w.onEndBlock = renderEndBlock;
  }
  // The content starts below the bottom of the view, so there is nothing to draw.
  if (rw.y >= rw.height || TabularStructure_getRootPart(ts) == nullptr) return 0;
  int err = TabularStructure_walk(ts, &rw.w, nullptr);
  if (err == 1) Error_setIgnoreErrOom();
  return err;
}

int TabularStructure_traverse(TabularStructure *ts, TabularContentCallback content, int all,
                              void *userData) {
  RenderWalker rw;
  renderInit(&rw, ts);
  rw.content = content;
  rw.data = userData;
  // Lifts the limit of the view, so the walk goes on past the bottom of the screen.
  rw.height = 0x7FFFFFFF;
  rw.w.process = 0;
  if (TabularStructure_getRootPart(ts) == nullptr) return 0;
  if (all) {
    rw.w.relayout = 0;
    rw.w.handling = 1;
    // From the top of the document, in the view's frame: the document's top
    // lies as far above the view's top as what was laid out before the
    // reading position, plus its offset.
    ScrollWalker sw = {};
    // process stays 0 as in the main walk, so the height above the reading position is summed from
    // the same layout state.
    sw.w.onNewChild = scrollNewChild;
    sw.w.handlePartition = scrollPartition;
    sw.w.onSubdoc = scrollSubdoc;
    sw.w.handling = 1;
    sw.ts = ts;
    DocStack stack;
    TabularStructure_initialiseDocStack(&stack);
    TabularStructure_getDocStack(ts, &stack, &sw.target);
    TabularStructure_finaliseDocStack(&stack);
    int err = TabularStructure_walk(ts, &sw.w, nullptr);
    if (err != 0) {
      Error_signalOomIfOom(err);
      return err;
    }
    if (!sw.reached)
      sw.result = sw.target.kind == TabularPosition_End ? sw.total + sw.target.offset
                                                        : sw.target.offset;
    // With 500 before the part and an offset of 30, the document starts at -530. The part at the
    // reading position then lands at -30, as it does when rendering from there.
    rw.y = -sw.result;
  }
  int err = TabularStructure_walk(ts, &rw.w, nullptr);
  if (err == 1) Error_setIgnoreErrOom();
  return err;
}

// Shifts the atomic part nearest the middle of the view sideways by dx and returns what
// changeOffset reports. *bottom and *top are written only when a part was found; otherwise the
// result is 0.
int32_t TabularStructure_moveCentralAtomicPart(TabularStructure *ts, int32_t dx, int32_t *bottom,
                                               int32_t *top) {
  RenderWalker rw;
  renderInit(&rw, ts);
  rw.atomicSearch = 1;
  if (TabularStructure_getRootPart(ts) == nullptr) return 0;
  int err = TabularStructure_walk(ts, &rw.w, nullptr);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return 0;
  }
  if (rw.best == nullptr) return 0;
  int32_t moved = TabularStructure_changeOffset(ts, rw.best, dx);
  // The walk measures downwards from the view's top. Subtracting from the screen top gives edges
  // that grow upwards.
  int32_t screenTop = TabularStructure_getScreenTop(ts);
  *bottom = Layout_sat((int64_t)screenTop - rw.bestBottom);
  *top = Layout_sat((int64_t)screenTop - rw.bestTop);
  return moved;
}
