// The reflow structure, its walkers and the reflow view over a model
// document: blocks whose partitions grow taller as the width shrinks (the
// amount of "text" is fixed), laid out by the structure's process functions
// exactly as the layout hooks do it (parts recorded at the cursor, reused on
// the next layout).
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "libraries/layout/page_list.h"
#include "libraries/layout/partial_layout.h"
#include "libraries/layout/reflow.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"

namespace {

const int32_t Inch = 0x10000;

// A node of the model document.
struct Item {
  char kind;     // 'P' text, 'B' nested block, 'A' wide picture (atomic pair), 'S' sub-document
  int64_t area;  // 'P': text area (inch * inch * 65536); 'A': picture width
  std::vector<Item> children; // 'B'
  TabularStructure *nested = nullptr; // 'S'
};

struct Model;

struct BlockRec {
  Model *model;
  const std::vector<Item> *items;
  int *destroyed;
};

struct PartRec {
  BoundingBox box = {0, 0, 0, 0};
  Edr_Layout_ContainerRef *ref = nullptr;
  int *destroyed = nullptr;
  int memRed = 0;
};

struct SubRec {
  TabularStructure *nested;
  int locks = 0;
  int *destroyed;
};

struct Model {
  int blocksDestroyed = 0, partsDestroyed = 0, subsDestroyed = 0;
  int processed = 0;
  int armProbeFailure = 0; // the next allocation after a block is laid out fails
};

Edr_Layout_ContainerRef *partContent(void *r) {
  PartRec *p = (PartRec *)r;
  if (p->ref == nullptr) return nullptr;
  Edr_Layout_ContainerRef_addRef(p->ref);
  return p->ref;
}
void partArea(void *r, BoundingBox *box) { *box = ((PartRec *)r)->box; }
void partDestroy(void *r) {
  PartRec *p = (PartRec *)r;
  Edr_Layout_ContainerRef_release(p->ref);
  if (p->destroyed) ++*p->destroyed;
  delete p;
}
void partMemRed(void *r) {
  PartRec *p = (PartRec *)r;
  Edr_Layout_ContainerRef_release(p->ref);
  p->ref = nullptr;
  p->memRed++;
}
void blockDestroy(void *r) {
  BlockRec *b = (BlockRec *)r;
  ++*b->destroyed;
  delete b;
}
TabularStructure *subLock(void *r) {
  SubRec *s = (SubRec *)r;
  s->locks++;
  return s->nested;
}
void subUnlock(void *r) { ((SubRec *)r)->locks--; }
Layout_Container *subContent(void *) { return nullptr; }
void subDestroy(void *r) {
  SubRec *s = (SubRec *)r;
  ++*s->destroyed;
  delete s;
}

// Ends the partition at the cursor with a box of the given height (and
// width, 0 for the column's), its content a fresh container over the box.
int endPartition(TabularContext *c, int32_t height, int32_t width = 0) {
  PartRec *p = (PartRec *)TabularStructure_getPartitionArg(c);
  int32_t w = TabularStructure_getLayoutWidth(c);
  p->box = BoundingBox{w / 50, -height, width != 0 ? w / 50 + width : w - w / 50, 0};
  if (height == 0) p->box.y0 = 0;
  Edr_Layout_ContainerRef_release(p->ref);
  p->ref = nullptr;
  Layout_Container tmpl = {};
  tmpl.box = p->box;
  Layout_Container *chain = nullptr;
  if (Layout_Container_create(&chain, &tmpl, nullptr) != 0) return 1;
  if (Edr_Layout_ContainerRef_create(nullptr, chain, &p->ref) != 0) {
    Edr_Layout_destroyContainerList(chain);
    return 1;
  }
  return 0;
}

int addPartition(TabularContext *c, Model *m, void *key) {
  PartRec *p = new PartRec;
  p->destroyed = &m->partsDestroyed;
  int err = TabularStructure_addPartition(c, p, key, partContent, partArea, partDestroy,
                                          partMemRed);
  if (err != 0) delete p;
  return err;
}

int processBlock(void *record, void *, TabularContext *c) {
  BlockRec *b = (BlockRec *)record;
  Model *m = b->model;
  m->processed++;
  int exploring = TabularStructure_exploring(c);
  int32_t w = TabularStructure_getLayoutWidth(c);
  int64_t contentWidth = w - 2 * (w / 50);
  if (contentWidth < 1) contentWidth = 1;
  int err = 0;
  int pending = 0; // the partition at the cursor has ended
  for (const Item &it : *b->items) {
    if (pending && it.kind != 'A') {
      TabularStructure_nextPart(c);
      pending = 0;
    }
    if (it.kind == 'P') {
      err = addPartition(c, m, nullptr);
      if (err == 0) err = endPartition(c, (int32_t)(it.area / contentWidth));
      pending = 1;
    } else if (it.kind == 'B' || it.kind == 'S') {
      if (exploring && it.kind == 'B') {
        BlockRec *nb = new BlockRec{m, &it.children, &m->blocksDestroyed};
        err = TabularStructure_addBlock(c, nb, (void *)&it, processBlock, blockDestroy, nullptr);
        if (err != 0) delete nb;
      } else if (exploring) {
        SubRec *s = new SubRec{it.nested, 0, &m->subsDestroyed};
        err = TabularStructure_addSubdoc(c, s, (void *)&it, subLock, subUnlock, subContent,
                                         subDestroy);
        if (err != 0) delete s;
      }
      if (err == 0) TabularStructure_nextPart(c);
    } else if (it.kind == 'A') {
      // A picture it.area wide after the partition at the cursor: its own
      // atomic partition and a follower, recorded waiting, taken up only
      // while the picture is wider than the column.
      if (exploring) {
        TabularContext copy = *c;
        TabularStructure_nextPart(&copy);
        err = addPartition(&copy, m, (void *)&it);
        if (err == 0) {
          TabularStructure_invalidatePartition(&copy);
          TabularStructure_nextPart(&copy);
          err = addPartition(&copy, m, nullptr);
          if (err == 0) TabularStructure_invalidatePartition(&copy);
        }
      }
      if (err == 0 && it.area > w && TabularStructure_hasAtomicPartition(c, (void *)&it)) {
        if (!TabularStructure_partitionHasContent(c)) err = endPartition(c, Inch, (int32_t)it.area);
        if (err == 0) TabularStructure_nextPart(c);
        if (err == 0) err = endPartition(c, 0);
      }
      pending = 1;
    }
    if (err != 0) return err;
  }
  if (m->armProbeFailure) {
    m->armProbeFailure = 0;
    Pal_Mem_Test_failAllocation(1, 1);
  }
  return 0;
}

struct Doc {
  Model model;
  std::vector<Item> items;
  TabularStructure *ts = nullptr;
  Item rootItem;

  explicit Doc(std::vector<Item> content) : items(std::move(content)) {
    EXPECT_EQ(TabularStructure_create(&ts, nullptr), 0);
    BlockRec *b = new BlockRec{&model, &items, &model.blocksDestroyed};
    EXPECT_EQ(TabularStructure_addRootBlock(ts, b, &rootItem, processBlock, blockDestroy, nullptr),
              0);
  }
  ~Doc() { TabularStructure_destroy(ts); }
  void size(int32_t w, int32_t h) { TabularStructure_setScreenDimensions(ts, w, h); }
};

Item P(double inchesAtSixInches) {
  // Text that fills the given height in a column 6 inches wide (less 2 %
  // margins each side).
  int64_t cw = 6 * Inch - 2 * (6 * Inch / 50);
  return Item{'P', (int64_t)(inchesAtSixInches * Inch) * cw, {}};
}
Item B(std::vector<Item> children) { return Item{'B', 0, std::move(children)}; }

// Records what a walk hands out.
struct Recorder {
  TabularWalker w = {};
  std::string trace;
  std::vector<Part *> partitions;
  std::vector<BoundingBox> boxes;
};

void recBlock(TabularWalker *w, Part *) { ((Recorder *)w)->trace += "B"; }
void recEnd(TabularWalker *w, Part *) { ((Recorder *)w)->trace += "E"; }
int recPartition(TabularWalker *w, Part *, Part *p, const BoundingBox *box) {
  Recorder *r = (Recorder *)w;
  r->trace += "P";
  r->partitions.push_back(p);
  r->boxes.push_back(*box);
  return 0;
}

Recorder recorder(int process, int relayout) {
  Recorder r;
  r.w.onNewBlock = recBlock;
  r.w.onEndBlock = recEnd;
  r.w.handlePartition = recPartition;
  r.w.process = process;
  r.w.relayout = relayout;
  r.w.handling = 1;
  return r;
}

// What renderArea draws: the y of every partition handed out.
struct Drawn {
  std::vector<int32_t> ys;
  std::vector<int32_t> offsets;
};
int drawPartition(const TabularContent *c, void *data) {
  Drawn *d = (Drawn *)data;
  if (c->kind == 0) {
    d->ys.push_back(c->y);
    d->offsets.push_back(c->horizontalOffset);
  }
  return 0;
}

Drawn render(TabularStructure *ts) {
  Drawn d;
  EXPECT_EQ(TabularStructure_renderArea(ts, drawPartition, nullptr, &d, nullptr), 0);
  return d;
}

std::vector<Item> manyParagraphs(int n, double inches) {
  std::vector<Item> v;
  for (int i = 0; i < n; i++) v.push_back(P(inches));
  return v;
}

} // namespace

/* ---- the tree ----------------------------------------------------------------------------- */

TEST(ReflowStructure, WalkRecordsPartitionsAndBlocksInDocumentOrder) {
  Doc d({P(1), B({P(0.5), P(0.5)}), P(2)});
  d.size(6 * Inch, 4 * Inch);
  Recorder r = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &r.w, nullptr), 0);
  EXPECT_EQ(r.trace, "BPBPPEPE");
  ASSERT_EQ(r.boxes.size(), 4u);
  EXPECT_NEAR(r.boxes[0].y1 - r.boxes[0].y0, Inch, 2);
  EXPECT_NEAR(r.boxes[3].y1 - r.boxes[3].y0, 2 * Inch, 2);
  EXPECT_EQ(r.boxes[0].x0, 6 * Inch / 50);

  // A walk without process does not enter blocks never laid out.
  Doc fresh({P(1), B({P(1)})});
  fresh.size(6 * Inch, 4 * Inch);
  Recorder q = recorder(0, 0);
  ASSERT_EQ(TabularStructure_walk(fresh.ts, &q.w, nullptr), 0);
  EXPECT_EQ(q.trace, "");
  EXPECT_EQ(fresh.model.processed, 0);

  // No root part: walks do nothing and the position stays initial.
  TabularStructure *empty = nullptr;
  ASSERT_EQ(TabularStructure_create(&empty, nullptr), 0);
  Recorder e = recorder(1, 1);
  EXPECT_EQ(TabularStructure_walk(empty, &e.w, nullptr), 0);
  EXPECT_EQ(TabularStructure_pan(empty, Inch), 0);
  TabularPosition p;
  TabularStructure_getPos(empty, &p);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.offset, -3640);
  TabularStructure_destroy(empty);
}

TEST(ReflowStructure, RelayoutReusesPartsAndADifferentSequenceIsAMismatch) {
  Doc d({P(1), B({P(1)}), P(1)});
  d.size(6 * Inch, 4 * Inch);
  Recorder first = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &first.w, nullptr), 0);
  int processed = d.model.processed;
  EXPECT_EQ(processed, 2);

  // The same content at a new width: every part is reused in place, and the
  // duplicate records made while laying out again are destroyed.
  TabularStructure_invalidate(d.ts);
  d.size(3 * Inch, 4 * Inch);
  Recorder again = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &again.w, nullptr), 0);
  EXPECT_EQ(again.partitions, first.partitions);
  EXPECT_EQ(d.model.processed, processed + 2);
  EXPECT_EQ(d.model.partsDestroyed, 3);
  EXPECT_EQ(d.model.blocksDestroyed, 0);
  EXPECT_GT(again.boxes[0].y1 - again.boxes[0].y0, 2 * Inch - 10) << "narrower means taller";

  // A walk without process stops at the first block not laid out.
  TabularStructure_invalidate(d.ts);
  Recorder stopped = recorder(0, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &stopped.w, nullptr), 0);
  EXPECT_EQ(stopped.partitions.size(), 0u);
  EXPECT_EQ(stopped.w.stop, 1);

  // The document's shape changed under the recorded tree: 4113.
  d.items[1] = P(1);
  TabularStructure_invalidate(d.ts);
  Recorder mismatch = recorder(1, 1);
  EXPECT_EQ(TabularStructure_walk(d.ts, &mismatch.w, nullptr), 4113);
}

TEST(ReflowStructure, DeeplyNestedBlocksAreWalkedInvalidatedAndDestroyed) {
  // Nested blocks are laid out one by one, so nothing bounds their depth:
  // no operation on the tree may recurse over it. The structure is used on
  // a thread with a small stack that a recursion this deep would overflow.
  const int Depth = 20000;
  Item deepest = B({P(0.25)});
  for (int i = 1; i < Depth; i++) {
    Item n{'B', 0, {}};
    n.children.push_back(P(0.25));
    n.children.push_back(std::move(deepest));
    deepest = std::move(n);
  }
  std::vector<Item> content;
  content.push_back(std::move(deepest));
  Doc d(std::move(content));
  struct Run {
    Doc *d;
    size_t partitions = 0;
    int32_t position = 0, kind = 0;
  } run{&d};
  auto body = [](void *arg) -> void * {
    Run *r = (Run *)arg;
    TabularStructure *ts = r->d->ts;
    TabularStructure_setScreenDimensions(ts, 6 * Inch, 4 * Inch);
    Recorder rec = recorder(1, 1);
    if (TabularStructure_walk(ts, &rec.w, nullptr) != 0) return nullptr;
    r->partitions = rec.partitions.size();
    TabularStructure_invalidate(ts);
    TabularStructure_pan(ts, 3640 + Depth / 2 * (Inch / 4));
    TabularPosition p;
    TabularStructure_getPos(ts, &p);
    r->kind = p.kind;
    int32_t range = 0;
    TabularStructure_getScrollPos(ts, &range, &r->position);
    TabularStructure_destroy(ts);
    r->d->ts = nullptr;
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &attr, body, &run), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(run.partitions, (size_t)Depth);
  EXPECT_EQ(run.kind, 1);
  EXPECT_EQ(run.position, 3640 + Depth / 2 * (Inch / 4));
  EXPECT_EQ(d.ts, nullptr);
}

TEST(ReflowStructure, EstimatedBoxesForBlocksLaidOutAtAnotherWidth) {
  struct Case {
    int32_t x0, y0, x1, w;
    int32_t wantX1, wantY0;
  } cases[] = {
      // Half the content width: twice the height.
      {1000, -60000, 49000, 26000, 25000, -120000},
      // The margins fill the new width (w - 2 x0 <= 0): the box is kept.
      {1000, -60000, 49000, 2000, 49000, -60000},
      {1000, -60000, 49000, 1500, 49000, -60000},
  };
  for (const Case &c : cases) {
    Doc d({P(1)});
    d.size(50000, 4 * Inch);
    Recorder r = recorder(1, 1);
    ASSERT_EQ(TabularStructure_walk(d.ts, &r.w, nullptr), 0);
    PartRec *rec = (PartRec *)r.partitions[0]->record;
    rec->box = BoundingBox{c.x0, c.y0, c.x1, 0};
    TabularStructure_invalidate(d.ts);
    d.size(c.w, 4 * Inch);
    Recorder est = recorder(1, 0); // no relayout: estimated boxes
    ASSERT_EQ(TabularStructure_walk(d.ts, &est.w, nullptr), 0);
    ASSERT_EQ(est.boxes.size(), 1u);
    EXPECT_EQ(est.boxes[0].x1, c.wantX1) << c.w;
    EXPECT_EQ(est.boxes[0].y0, c.wantY0) << c.w;
  }
}

TEST(ReflowStructure, CopiedPositionLandsOnTheSameBlockOrAtTheRecordedIndex) {
  // The old structure reads in the nested block's third partition.
  Doc old({P(1), B({P(1), P(1), P(1)}), P(1)});
  old.size(6 * Inch, 4 * Inch);
  ASSERT_EQ(TabularStructure_pan(old.ts, 3640 + Inch + 2 * Inch + 100), 0);
  TabularPosition op;
  TabularStructure_getPos(old.ts, &op);
  ASSERT_EQ(op.kind, 1);
  ASSERT_EQ(Part_getPosition(op.child), 2);
  ASSERT_EQ(op.offset, 100);

  struct Case {
    const char *what;
    std::vector<Item> content;
    int wantInNested;
    int32_t wantIndex;
  };
  std::vector<Case> cases;
  cases.push_back({"same shape", {P(1), B({P(1), P(1), P(1)}), P(1)}, 1, 2});
  cases.push_back({"block gone, root has 4 children", {P(1), P(1), P(1), P(1)}, 0, 2});
  cases.push_back({"block gone, root has 1 child", {P(1)}, 0, 0});
  for (Case &c : cases) {
    // Block ids are the model's items: copy the old ids where the shape is
    // the same, so that the new structure knows the same blocks.
    Doc neu(c.content);
    TabularStructure_destroy(neu.ts);
    ASSERT_EQ(TabularStructure_create(&neu.ts, nullptr), 0);
    BlockRec *b = new BlockRec{&neu.model, c.wantInNested ? &old.items : &neu.items,
                               &neu.model.blocksDestroyed};
    ASSERT_EQ(TabularStructure_addRootBlock(neu.ts, b, &old.rootItem, processBlock, blockDestroy,
                                            nullptr),
              0);
    ASSERT_EQ(TabularStructure_copyPosition(neu.ts, old.ts), 0) << c.what;
    TabularPosition p;
    TabularStructure_getPos(neu.ts, &p);
    EXPECT_EQ(p.kind, 1) << c.what;
    EXPECT_EQ(p.offset, 100) << c.what;
    Part *root = TabularStructure_getRootPart(neu.ts);
    EXPECT_EQ(p.block == root, !c.wantInNested) << c.what;
    EXPECT_EQ(Part_getPosition(p.child), c.wantIndex) << c.what;
  }
}

TEST(ReflowStructure, NestedSubdocumentsAndTheTenLevelStack) {
  // Twelve documents nested one in the next, each with a partition before
  // and after its sub-document; the outermost is walked.
  const int Levels = 12;
  std::vector<std::unique_ptr<Doc>> docs(Levels);
  for (int i = Levels - 1; i >= 0; i--) {
    std::vector<Item> content = {P(0.5)};
    if (i + 1 < Levels) content.push_back(Item{'S', 0, {}, docs[i + 1]->ts});
    content.push_back(P(0.5));
    docs[i] = std::make_unique<Doc>(content);
    docs[i]->size(6 * Inch, 2 * Inch);
  }
  TabularStructure *outer = docs[0]->ts;
  // Each level shows half an inch above its sub-document: 2.75 inches down
  // (the margin first) reads a quarter inch into the fifth nested level.
  ASSERT_EQ(TabularStructure_pan(outer, 3640 + 5 * Inch / 2 + Inch / 4), 0);
  DocStack stack;
  TabularStructure_initialiseDocStack(&stack);
  TabularPosition inner;
  TabularStructure_getDocStack(outer, &stack, &inner);
  EXPECT_EQ(stack.count, 5);
  EXPECT_EQ(stack.innermost, docs[5]->ts);
  EXPECT_EQ(inner.kind, 1);
  EXPECT_EQ(inner.offset, Inch / 4);
  TabularStructure_finaliseDocStack(&stack);
  // Drawn from there: the quarter inch left of the fifth level's first
  // partition, then its half inch, the sixth level's, and so on down, each
  // nested document announced before and after its content.
  struct Rendered {
    std::vector<int32_t> ys;
    int before = 0, after = 0;
  } rendered;
  auto onItem = [](const TabularContent *c, void *data) {
    Rendered *r = (Rendered *)data;
    if (c->kind == 0) r->ys.push_back(c->y);
    if (c->kind == 1) r->before++;
    if (c->kind == 2) {
      r->after++;
      EXPECT_GE(c->yAfter, c->y);
    }
    return 0;
  };
  ASSERT_EQ(TabularStructure_renderArea(outer, onItem, nullptr, &rendered, nullptr), 0);
  ASSERT_GE(rendered.ys.size(), 5u);
  EXPECT_EQ(rendered.ys[0], -Inch / 4);
  for (size_t i = 1; i < rendered.ys.size(); i++)
    EXPECT_EQ(rendered.ys[i], rendered.ys[i - 1] + Inch / 2) << i;
  EXPECT_EQ(rendered.before, rendered.after);
  EXPECT_GT(rendered.before, 0);
  // Back up by the same amount: the start again.
  ASSERT_EQ(TabularStructure_pan(outer, -(5 * Inch / 2 + Inch / 4)), 0);
  TabularPosition p;
  TabularStructure_getPos(outer, &p);
  EXPECT_EQ(p.subdoc, nullptr);
  EXPECT_EQ(p.offset, 0);
  EXPECT_EQ(Part_getPosition(p.child), 0);

  // A position 11 levels deep is followed to the tenth only.
  ASSERT_EQ(TabularStructure_pan(outer, 11 * Inch / 2 + Inch / 4), 0);
  TabularStructure_initialiseDocStack(&stack);
  TabularStructure_getDocStack(outer, &stack, &inner);
  EXPECT_EQ(stack.count, 10);
  TabularStructure_finaliseDocStack(&stack);
  // Every lock taken through a sub-document was released.
  for (int i = 0; i + 1 < Levels; i++) {
    Part *root = TabularStructure_getRootPart(docs[i]->ts);
    for (Part *c = root->first; c != nullptr; c = c->next)
      if (c->kind == Part_Subdoc) {
        EXPECT_EQ(((SubRec *)c->record)->locks, 0) << i;
      }
  }
}

TEST(ReflowStructure, AtomicPartitionsMoveSidewaysWithinTheirWidth) {
  const int32_t W = 5 * Inch;
  // A picture 8 inches wide may move up to 8 in - W + W/50 (its box starts at 0).
  const int32_t Largest = 8 * Inch - W + W / 50;
  struct Case {
    int32_t pictureWidth, oldOffset, dx, wantMoved, wantOffset;
  } cases[] = {
      {8 * Inch, 0, Inch, Inch, Inch},
      {8 * Inch, 0, 10 * Inch, Largest, Largest},
      {8 * Inch, Inch, -3 * Inch, -Inch, 0},
      // Narrower than the screen: the offset stays 0; an old offset is undone.
      {3 * Inch, 0, Inch, 0, 0},
      {3 * Inch, 2000, Inch, -2000, 0},
  };
  for (const Case &c : cases) {
    Doc d({P(0.5)});
    d.size(W, 4 * Inch);
    Recorder r = recorder(1, 1);
    ASSERT_EQ(TabularStructure_walk(d.ts, &r.w, nullptr), 0);
    Part *part = r.partitions[0];
    ((PartRec *)part->record)->box = BoundingBox{0, -Inch, c.pictureWidth, 0};
    part->offset = c.oldOffset;
    EXPECT_EQ(TabularStructure_changeOffset(d.ts, part, c.dx), c.wantMoved) << c.pictureWidth;
    EXPECT_EQ(part->offset, c.wantOffset) << c.pictureWidth << " " << c.dx;
  }
}

TEST(ReflowStructure, WidePicturesKeepTheirAtomicPartitionAcrossAZoom) {
  Item pic{'A', 8 * Inch, {}};
  Doc d({P(1), pic, P(1)});
  d.size(6 * Inch, 4 * Inch);
  Recorder r = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &r.w, nullptr), 0);
  // The text, the picture's own partition (with the follower empty) and the text.
  ASSERT_EQ(r.partitions.size(), 4u);
  EXPECT_TRUE(TabularStructure_isAtomicPartition(r.partitions[1]));
  EXPECT_EQ(r.boxes[1].y1 - r.boxes[1].y0, Inch);
  Part *atomic = r.partitions[1];

  // Zoomed out so the picture fits: the atomic pair waits, skipped.
  TabularStructure_invalidate(d.ts);
  d.size(9 * Inch, 4 * Inch);
  Recorder wide = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &wide.w, nullptr), 0);
  EXPECT_EQ(wide.partitions.size(), 2u);
  EXPECT_EQ(atomic->kind, Part_Invalid);

  // Zoomed in again: the same atomic partition is found and reused.
  TabularStructure_invalidate(d.ts);
  d.size(6 * Inch, 4 * Inch);
  Recorder back = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &back.w, nullptr), 0);
  ASSERT_EQ(back.partitions.size(), 4u);
  EXPECT_EQ(back.partitions[1], atomic);
  EXPECT_EQ(d.model.blocksDestroyed, 0);
}

/* ---- walkers ------------------------------------------------------------------------------ */

TEST(ReflowWalkers, PanningMovesThroughPartitionsAndStopsAtTheEnds) {
  Doc d({P(1), B({P(1), P(1)}), P(1)});
  d.size(6 * Inch, 2 * Inch);
  TabularPosition p;
  // Down by exactly what remains of the first partition: the next one, offset 0.
  ASSERT_EQ(TabularStructure_pan(d.ts, 3640 + Inch), 0);
  TabularStructure_getPos(d.ts, &p);
  EXPECT_EQ(p.kind, 1);
  EXPECT_EQ(p.offset, 0);
  EXPECT_EQ(Part_getPosition(p.child), 0);
  EXPECT_NE(p.block, TabularStructure_getRootPart(d.ts)) << "inside the nested block";
  EXPECT_EQ(TabularStructure_getBgRefPoint(d.ts), 3640 + Inch);

  // Up past the start: kind 0 with a negative offset.
  ASSERT_EQ(TabularStructure_pan(d.ts, -(Inch + 10000)), 0);
  TabularStructure_getPos(d.ts, &p);
  EXPECT_EQ(p.kind, 0);
  EXPECT_EQ(p.offset, -10000);

  // Restricting a pan up from the top margin: nothing moves.
  TabularPosition top = {0, nullptr, nullptr, nullptr, 0, 0, -3640};
  TabularStructure_setPos(d.ts, &top);
  int32_t dy = -Inch;
  EXPECT_EQ(TabularStructure_restrictPan(d.ts, &dy), 1);
  EXPECT_EQ(dy, 0);
  // From half an inch down, a pan up of an inch is shortened so the top
  // margin is the last thing shown.
  ASSERT_EQ(TabularStructure_pan(d.ts, 3640 + Inch / 2), 0);
  dy = -Inch;
  EXPECT_EQ(TabularStructure_restrictPan(d.ts, &dy), 1);
  EXPECT_EQ(dy, -(Inch / 2 + 3640));
  // Down: 4 inches of content, a 2-inch screen and 2 margins leave
  // 2 inches + 7280 - (what is already scrolled).
  dy = 10 * Inch;
  EXPECT_EQ(TabularStructure_restrictPan(d.ts, &dy), 1);
  EXPECT_EQ(dy, 2 * Inch + 3640 - Inch / 2);
  // A pan within the range is left alone.
  dy = Inch / 4;
  EXPECT_EQ(TabularStructure_restrictPan(d.ts, &dy), 0);
  EXPECT_EQ(dy, Inch / 4);
}

TEST(ReflowWalkers, GapsScrollFlagsAndScrollPosition) {
  // A document shorter than the screen stays at the top margin with both
  // flags off, even after a pan down.
  Doc shortDoc({P(0.5), P(0.25)});
  shortDoc.size(6 * Inch, 4 * Inch);
  ASSERT_EQ(TabularStructure_minimiseGaps(shortDoc.ts), 0);
  int32_t up = 9, down = 9;
  TabularStructure_scrollPossible(shortDoc.ts, &up, &down);
  EXPECT_EQ(up, 0);
  EXPECT_EQ(down, 0);
  TabularPosition p;
  TabularStructure_getPos(shortDoc.ts, &p);
  EXPECT_EQ(p.offset, -3640);

  // A long one: at the top only down; at the end only up.
  Doc longDoc(manyParagraphs(10, 1));
  longDoc.size(6 * Inch, 4 * Inch);
  ASSERT_EQ(TabularStructure_minimiseGaps(longDoc.ts), 0);
  TabularStructure_scrollPossible(longDoc.ts, &up, &down);
  EXPECT_EQ(up, 0);
  EXPECT_EQ(down, 1);
  int32_t range = 0, position = 0;
  ASSERT_EQ(TabularStructure_getScrollPos(longDoc.ts, &range, &position), 0);
  EXPECT_EQ(range, 6 * Inch + 7280);
  EXPECT_EQ(position, 0);
  ASSERT_EQ(TabularStructure_pan(longDoc.ts, 3640 + 2 * Inch + 5), 0);
  ASSERT_EQ(TabularStructure_getScrollPos(longDoc.ts, &range, &position), 0);
  EXPECT_EQ(position, 3640 + 2 * Inch + 5);
  // Past the end, minimisation brings the bottom margin back to the bottom.
  ASSERT_EQ(TabularStructure_pan(longDoc.ts, 8 * Inch), 0);
  ASSERT_EQ(TabularStructure_minimiseGaps(longDoc.ts), 0);
  TabularStructure_scrollPossible(longDoc.ts, &up, &down);
  EXPECT_EQ(up, 1);
  EXPECT_EQ(down, 0);
  ASSERT_EQ(TabularStructure_getScrollPos(longDoc.ts, &range, &position), 0);
  EXPECT_EQ(position, range);
}

TEST(ReflowWalkers, RenderingDrawsExactlyThePartitionsThatMeetTheView) {
  Doc d(manyParagraphs(10, 1));
  d.size(6 * Inch, 3 * Inch);
  ASSERT_EQ(TabularStructure_minimiseGaps(d.ts), 0);
  Drawn first = render(d.ts);
  // The margin first, then partitions an inch apart; the third reaches the
  // bottom (3640 + 3 inches > 3 inches) and is the last one drawn.
  EXPECT_EQ(first.ys, (std::vector<int32_t>{3640, 3640 + Inch, 3640 + 2 * Inch}));
  // Half-way into the second partition.
  ASSERT_EQ(TabularStructure_pan(d.ts, 3640 + Inch + Inch / 2), 0);
  Drawn mid = render(d.ts);
  EXPECT_EQ(mid.ys, (std::vector<int32_t>{-Inch / 2, Inch / 2, Inch / 2 + Inch, Inch / 2 + 2 * Inch}));
  // Only the laid-out blocks were ever processed.
  EXPECT_EQ(d.model.processed, 1);
}

TEST(ReflowWalkers, ZoomKeepsTheRelativePlaceInTheTopPartition) {
  Doc d({P(1), P(2), P(1)});
  d.size(6 * Inch, 2 * Inch);
  ASSERT_EQ(TabularStructure_pan(d.ts, 3640 + Inch + Inch / 2), 0); // a quarter into P(2)
  ASSERT_EQ(TabularStructure_zoomChange(d.ts, 3 * Inch, Inch), 0);
  TabularPosition p;
  TabularStructure_getPos(d.ts, &p);
  EXPECT_EQ(Part_getPosition(p.child), 1);
  ASSERT_TRUE(p.heightValid);
  EXPECT_NEAR(p.height, 2 * (2 * Inch), 3);
  EXPECT_NEAR((double)p.offset / p.height, 0.25, 1e-4);
}

TEST(ReflowWalkers, SidewaysPansMoveTheCentralAtomicPartOnly) {
  Item pic{'A', 8 * Inch, {}};
  Doc d({P(1), pic, P(1)});
  d.size(6 * Inch, 3 * Inch);
  ASSERT_EQ(TabularStructure_minimiseGaps(d.ts), 0);
  TabularStructure_setScreenTop(d.ts, -100);
  int32_t bottom = 7, top = 8;
  int32_t moved = TabularStructure_moveCentralAtomicPart(d.ts, Inch, &bottom, &top);
  EXPECT_EQ(moved, Inch);
  EXPECT_EQ(top, -100 - (3640 + Inch));
  EXPECT_EQ(bottom, -100 - (3640 + 2 * Inch));
  Drawn drawn = render(d.ts);
  ASSERT_GE(drawn.offsets.size(), 2u);
  EXPECT_EQ(drawn.offsets[1], Inch);

  // Nothing atomic in view: 0 and the extent untouched.
  Doc plain(manyParagraphs(5, 1));
  plain.size(6 * Inch, 3 * Inch);
  bottom = 7;
  top = 8;
  EXPECT_EQ(TabularStructure_moveCentralAtomicPart(plain.ts, Inch, &bottom, &top), 0);
  EXPECT_EQ(bottom, 7);
  EXPECT_EQ(top, 8);
}

TEST(ReflowWalkers, LowMemoryShedsLaidOutContentAndALaterWalkRebuildsIt) {
  Doc d({B({P(1), P(1)}), B({P(1)}), P(1)});
  d.size(6 * Inch, 10 * Inch);
  Recorder first = recorder(1, 1);
  // The allocation that follows laying out the first nested block (the
  // memory probe as the walk leaves it) fails.
  d.model.armProbeFailure = 0;
  ASSERT_EQ(TabularStructure_walk(d.ts, &first.w, nullptr), 0);
  std::vector<BoundingBox> boxes = first.boxes;
  for (Part *p : first.partitions) EXPECT_NE(((PartRec *)p->record)->ref, nullptr);

  TabularStructure_invalidate(d.ts);
  d.model.armProbeFailure = 1;
  Drawn drawn;
  ASSERT_EQ(TabularStructure_renderArea(d.ts, drawPartition, nullptr, &drawn, nullptr), 0);
  Pal_Mem_Test_disarm();
  EXPECT_EQ(drawn.ys.size(), 4u) << "the walk drew everything instead of failing";
  int shed = 0;
  for (Part *p : first.partitions) shed += ((PartRec *)p->record)->ref == nullptr;
  EXPECT_GT(shed, 0);
  Part *root = TabularStructure_getRootPart(d.ts);
  EXPECT_EQ(root->laidOut, 0);

  // Memory is back: the next walk lays the shed blocks out to the same boxes.
  Recorder again = recorder(1, 1);
  ASSERT_EQ(TabularStructure_walk(d.ts, &again.w, nullptr), 0);
  ASSERT_EQ(again.boxes.size(), boxes.size());
  for (size_t i = 0; i < boxes.size(); i++) {
    EXPECT_EQ(again.boxes[i].y0, boxes[i].y0);
    EXPECT_EQ(again.boxes[i].x1, boxes[i].x1);
  }
  for (Part *p : again.partitions) EXPECT_NE(((PartRec *)p->record)->ref, nullptr);
}

/* ---- the reflow view ------------------------------------------------------------------------ */

TEST(PartialLayoutView, PlacementPansZoomsAndScrollState) {
  Doc *d = new Doc(manyParagraphs(20, 1));
  PartialLayout *v = nullptr;
  ASSERT_EQ(PartialLayout_create(d->ts, &v), 0);
  // 96 pixels an inch on screen; a 6 x 4 inch view.
  const int32_t scale = 96; // 96 pixels an inch: 96/65536 per unit
  const int32_t W = 576, H = 384;
  int32_t range = 5, pos = 5;
  EXPECT_EQ(PartialLayout_getScrollPos(v, &range, &pos), 0);
  EXPECT_EQ(range, 0);
  EXPECT_EQ(pos, 0);
  PartialLayout_setPlacement(v, scale, W, H, 0x10000, 0);
  EXPECT_EQ(TabularStructure_getScreenWidth(d->ts), 6 * Inch);
  Drawn first = render(d->ts);
  ASSERT_FALSE(first.ys.empty());
  EXPECT_EQ(first.ys[0], 3640) << "the 4-point margin at the top";
  int32_t up, down;
  PartialLayout_scrollPossible(v, &up, &down);
  EXPECT_EQ(up, 0);
  EXPECT_EQ(down, 1);

  // Pan 150 pixels down and back: the same reading position.
  TabularPosition p0, p1;
  TabularStructure_getPos(d->ts, &p0);
  PartialLayout_setPlacement(v, scale, W, H, 0x10000, 150);
  TabularStructure_getPos(d->ts, &p1);
  EXPECT_EQ(Part_getPosition(p1.child), 1);
  PartialLayout_setPlacement(v, scale, W, H, 0x10000, 0);
  TabularStructure_getPos(d->ts, &p1);
  EXPECT_EQ(p1.kind, p0.kind);
  EXPECT_NEAR(p1.offset, p0.offset, 2);
  ASSERT_EQ(PartialLayout_getScrollPos(v, &range, &pos), 0);
  EXPECT_EQ(pos, 0);
  EXPECT_NEAR(range, (20 * Inch + 7280 - 4 * Inch) * 96 / Inch, 1);

  // Pans are restricted at both ends; a short restricted pan still moves.
  int32_t dx = 0, dy = -50, bottom, top;
  PartialLayout_restrictPan(v, &dx, &dy, &bottom, &top);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(bottom, (int32_t)0x80000000);
  EXPECT_EQ(top, 0x7FFFFFFF);
  dy = 100000;
  PartialLayout_restrictPan(v, &dx, &dy, &bottom, &top);
  EXPECT_NEAR(dy, range, 1);
  // A sideways pan with no atomic part in view moves nothing sideways and
  // restricts the vertical pan as usual.
  dx = 30;
  dy = -50;
  PartialLayout_restrictPan(v, &dx, &dy, &bottom, &top);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
  EXPECT_EQ(bottom, (int32_t)0x80000000);

  // Zoom 2: the partition at the top keeps the relative place.
  PartialLayout_setPlacement(v, scale, W, H, 0x10000, 96 + 48 + 5); // half-way in the 2nd
  TabularStructure_getPos(d->ts, &p0);
  double before = (double)p0.offset / p0.height;
  PartialLayout_setPlacement(v, scale, W, H, 0x20000, 96 + 48 + 5);
  EXPECT_EQ(TabularStructure_getScreenWidth(d->ts), 3 * Inch);
  TabularStructure_getPos(d->ts, &p1);
  EXPECT_EQ(p1.child, p0.child);
  EXPECT_NEAR((double)p1.offset / p1.height, before, 1e-3);
  PartialLayout_destroy(v);
  d->ts = nullptr; // the view owned it
  delete d;
}

TEST(PartialLayoutView, AShortDocumentStaysAtTheTopMargin) {
  Doc *d = new Doc({P(0.5)});
  PartialLayout *v = nullptr;
  ASSERT_EQ(PartialLayout_create(d->ts, &v), 0);
  PartialLayout_setPlacement(v, 96, 576, 384, 0x10000, 0);
  int32_t dx = 0, dy = 40, bottom, top;
  PartialLayout_restrictPan(v, &dx, &dy, &bottom, &top);
  EXPECT_EQ(dy, 0);
  PartialLayout_setPlacement(v, 96, 576, 384, 0x10000, 40);
  TabularStructure_minimiseGaps(d->ts);
  TabularPosition p;
  TabularStructure_getPos(d->ts, &p);
  EXPECT_EQ(p.offset, -3640);
  int32_t up, down;
  PartialLayout_scrollPossible(v, &up, &down);
  EXPECT_EQ(up, 0);
  EXPECT_EQ(down, 0);
  PartialLayout_destroy(v);
  d->ts = nullptr;
  delete d;
}

TEST(PartialLayoutView, SidewaysPansMoveTheWidePictureInTheMiddle) {
  Item pic{'A', 8 * Inch, {}};
  Doc *d = new Doc({P(1), pic, P(1)});
  PartialLayout *v = nullptr;
  ASSERT_EQ(PartialLayout_create(d->ts, &v), 0);
  PartialLayout_setPlacement(v, 96, 576, 288, 0x10000, 0); // 6 x 3 inches
  int32_t dx = 48, dy = 20, bottom = 0, top = 0;
  PartialLayout_restrictPan(v, &dx, &dy, &bottom, &top);
  EXPECT_EQ(dx, 48) << "half an inch sideways";
  EXPECT_EQ(dy, 20) << "the vertical pan is left alone once something moved";
  int32_t screenTop = PartialLayout_screenTopInDocUnits(v);
  EXPECT_EQ(top, screenTop - (3640 + Inch));
  EXPECT_EQ(bottom, screenTop - (3640 + 2 * Inch));
  // No further than the picture's right edge allows.
  dx = 10000;
  PartialLayout_restrictPan(v, &dx, &dy, &bottom, &top);
  EXPECT_EQ(dx, (8 * Inch - 6 * Inch + 2 * (6 * Inch / 50) - Inch / 2) * 96 / Inch);
  PartialLayout_destroy(v);
  d->ts = nullptr;
  delete d;
}
