// Filter chains, table filters and propagators.
#include "ui/animation/animatee_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/animation/tests/recording_animatee.h"

namespace {

using Msg = RecordingAnimatee::Message;

// A filter that logs its name and passes messages on; each clone is a new
// copy that counts towards the original's clones.
struct NamedFilter {
  // Must stay the first member: message, destroy and clone cast the pointer they are given
  // straight back to NamedFilter, which works only while the filter sits at offset zero.
  AnimateeFilter filter;
  std::vector<std::string> *trace;
  const char *name;
  // The counter destroy decrements. In an original it points to its own liveClones, in a clone to
  // that of the filter it was cloned from, so the original must outlive its clones.
  int *clones;
  int liveClones = 0;
  // Logs before forwarding, so the trace lists the filters in the order the message reaches them.
  // The result is whatever the output returns.
  static int message(Animatee *a, uint32_t word, intptr_t value, int32_t size) {
    NamedFilter *f = (NamedFilter *)a;
    f->trace->push_back(f->name);
    return Animatee_sendMessage(f->filter.output, word, value, size);
  }
  // Installed only on the copies that clone allocates with new. The originals are locals of the
  // tests and must not reach this delete.
  static void destroy(Animatee *a) {
    NamedFilter *f = (NamedFilter *)a;
    (*f->clones)--;
    delete f;
  }
  static int clone(AnimateeFilter *filter, Animatee **out) {
    NamedFilter *f = (NamedFilter *)filter;
    NamedFilter *copy = new NamedFilter(f->trace, f->name);
    // The constructor pointed the copy at its own counter; this redirects it to f's, so two living
    // clones of A make a.liveClones 2.
    copy->clones = &f->liveClones;
    copy->filter.animatee.destroy = destroy;
    f->liveClones++;
    *out = &copy->filter.animatee;
    return 0;
  }
  // Fails without storing a clone or touching the count; the 8 is the code addFilter is expected
  // to hand back.
  static int refuse(AnimateeFilter *, Animatee **) { return 8; }
  NamedFilter(std::vector<std::string> *t, const char *n) : trace(t), name(n), clones(&liveClones) {
    Animatee_initialise(&filter.animatee, nullptr, message, nullptr);
    filter.output = nullptr;
    filter.clone = clone;
  }
};

TEST(AnimateeFilterChain, RunsFiltersNewestFirstThenTheOutput) {
  std::vector<std::string> trace;
  RecordingAnimatee out;
  out.trace = &trace;
  AnimateeFilterChain *chain = nullptr;
  ASSERT_EQ(AnimateeFilterChain_create(nullptr, &chain), 0);
  Animatee *front = (Animatee *)chain;
  NamedFilter a(&trace, "A"), b(&trace, "B");

  // Without output: 0 and no filter runs.
  ASSERT_EQ(AnimateeFilterChain_addFilter(chain, &a.filter), 0);
  EXPECT_EQ(Animatee_sendMessage(front, 1, 5, 0), 0);
  EXPECT_TRUE(trace.empty());
  // Empties the chain for the next part; destroying the clone takes a.liveClones from 1 back to 0.
  AnimateeFilterChain_clear(chain);
  EXPECT_EQ(a.liveClones, 0);

  // Empty with output: straight through.
  AnimateeFilter_setOutputAnimatee((AnimateeFilter *)chain, &out.animatee);
  EXPECT_EQ(Animatee_sendMessage(front, 1, 5, 0), 1);
  EXPECT_EQ(trace, (std::vector<std::string>{"out"}));

  trace.clear();
  ASSERT_EQ(AnimateeFilterChain_addFilter(chain, &a.filter), 0);
  ASSERT_EQ(AnimateeFilterChain_addFilter(chain, &b.filter), 0);
  ASSERT_EQ(AnimateeFilterChain_addFilter(chain, &a.filter), 0); // A twice
  EXPECT_EQ(AnimateeFilterChain_contains(chain, &b.filter.animatee), 0); // holds clones
  EXPECT_EQ(Animatee_sendMessage(front, 2, 7, 0), 1);
  // Added as A, B, A, so the A added last runs first and the output logs last.
  EXPECT_EQ(trace, (std::vector<std::string>{"A", "B", "A", "out"}));

  // Removing A takes the newest node only; removing a stranger does nothing.
  trace.clear();
  // Takes the original although the chain holds its clones. The running order goes from A, B, A to
  // B, A, and a.liveClones from 2 to 1.
  AnimateeFilterChain_removeFilter(chain, &a.filter);
  NamedFilter stranger(&trace, "S");
  AnimateeFilterChain_removeFilter(chain, &stranger.filter);
  Animatee_sendMessage(front, 2, 7, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"B", "A", "out"}));
  EXPECT_EQ(a.liveClones, 1);

  // A clone that fails leaves the chain as it was.
  stranger.filter.clone = NamedFilter::refuse;
  EXPECT_EQ(AnimateeFilterChain_addFilter(chain, &stranger.filter), 8);
  EXPECT_EQ(stranger.liveClones, 0);

  // Must happen while a, b and stranger are still in scope, because each clone's destroy writes to
  // a counter inside its original.
  Animatee_destroy(front);
  EXPECT_EQ(a.liveClones, 0);
  EXPECT_EQ(b.liveClones, 0);
}

// A table keyed 0, 100, 200 on property 20 driving properties 9 and 3.
struct Table {
  AnimateeFilterTable *handle = nullptr;
  Table() {
    // The ASSERT macros return from the function, which a constructor does not allow, so a failed
    // setup is reported with EXPECT and the test runs on.
    EXPECT_EQ(AnimateeFilterTable_create(nullptr, &handle), 0);
    EXPECT_EQ(AnimateeFilterTable_setDimensions(handle, 3, 3), 0);
    // Column 0 carries the key property. The outputs are sent in column order, so 9 goes out
    // before 3.
    const int32_t labels[3] = {20, 9, 3};
    // Each row is a key, the value for property 9 and the value for property 3, with the keys
    // ascending.
    const int32_t rows[3][3] = {{0, 0, 100}, {100, 10, 200}, {200, 20, 400}};
    for (int c = 0; c < 3; c++) {
      EXPECT_EQ(AnimateeFilterTable_setLabel(handle, c, labels[c]), 0);
      for (int r = 0; r < 3; r++) EXPECT_EQ(AnimateeFilterTable_setElement(handle, r, c, rows[r][c]), 0);
    }
  }
  ~Table() { Animatee_destroy((Animatee *)handle); }
};

// Between two rows the outputs are linear: key 150 is halfway from 100 to 200, so 9 gets 10 + 10 *
// 50 / 100 = 15 and 3 gets 200 + 200 * 50 / 100 = 300. Keys beyond either end take the end row.
// The message for 9 is marked Animatee_Batch because another follows; the last one carries the
// flag only if the key's message did.
TEST(AnimateeFilterTable, InterpolatesTheKeyIntoItsOutputs) {
  struct Case {
    int32_t key;
    uint32_t flags;
    std::vector<Msg> want;
  } cases[] = {
      {-5, 0, {{9 | Animatee_Batch, 0, 0}, {3, 100, 0}}},
      {50, 0, {{9 | Animatee_Batch, 5, 0}, {3, 150, 0}}},
      {150, 0, {{9 | Animatee_Batch, 15, 0}, {3, 300, 0}}},
      {200, 0, {{9 | Animatee_Batch, 20, 0}, {3, 400, 0}}},
      {300, 0, {{9 | Animatee_Batch, 20, 0}, {3, 400, 0}}},
      {150, Animatee_Batch, {{9 | Animatee_Batch, 15, 0}, {3 | Animatee_Batch, 300, 0}}},
  };
  Table t;
  RecordingAnimatee out;
  AnimateeFilter_setOutputAnimatee((AnimateeFilter *)t.handle, &out.animatee);
  for (const Case &c : cases) {
    out.messages.clear();
    EXPECT_EQ(Animatee_sendMessage((Animatee *)t.handle, 20 | c.flags, c.key, 0), 1) << c.key;
    EXPECT_EQ(out.messages, c.want) << c.key;
  }
  // Other properties pass unchanged.
  out.messages.clear();
  EXPECT_EQ(Animatee_sendMessage((Animatee *)t.handle, 7, 70, 0), 1);
  EXPECT_EQ(out.messages, (std::vector<Msg>{{7, 70, 0}}));
}

TEST(AnimateeFilterTable, EachHandleAnswersItsOwnLastKey) {
  Table t;
  RecordingAnimatee outA, outB;
  Animatee *second = nullptr;
  // The clone shares the table's rows and labels but has its own output and its own last key, so
  // the two sets below do not disturb each other.
  ASSERT_EQ(AnimateeFilter_clone((AnimateeFilter *)t.handle, &second), 0);
  AnimateeFilter_setOutputAnimatee((AnimateeFilter *)t.handle, &outA.animatee);
  AnimateeFilter_setOutputAnimatee((AnimateeFilter *)second, &outB.animatee);
  Animatee_sendMessage((Animatee *)t.handle, 20, 50, 0);
  Animatee_sendMessage(second, 20, 150, 0);
  EXPECT_EQ(outB.setsOf(9), (std::vector<int32_t>{15}));
  int32_t key = -1;
  // A get passes the address of the result as the value and its size in bytes as the last
  // argument.
  EXPECT_EQ(Animatee_sendMessage((Animatee *)t.handle, 20 | Animatee_Get, (intptr_t)&key, 4), 1);
  EXPECT_EQ(key, 50);
  EXPECT_EQ(Animatee_sendMessage(second, 20 | Animatee_Get, (intptr_t)&key, 4), 1);
  EXPECT_EQ(key, 150);
  // A size other than that of the int32_t key is refused with 0; here 8 instead of 4.
  EXPECT_EQ(Animatee_sendMessage(second, 20 | Animatee_Get, (intptr_t)&key, 8), 0);
  // Answered by the handle: nothing reaches the output.
  EXPECT_EQ(outA.messages.size(), 2u);
  // The owner's release leaves the clone working on the shared table.
  Animatee_destroy((Animatee *)t.handle);
  // Keeps Table's destructor from destroying the released handle a second time.
  t.handle = nullptr;
  outB.messages.clear();
  Animatee_sendMessage(second, 20, 200, 0);
  EXPECT_EQ(outB.setsOf(3), (std::vector<int32_t>{400}));
  Animatee_destroy(second);
}

TEST(AnimateeFilterTable, DimensionsAreCheckedAndAFailureLeavesItSilent) {
  AnimateeFilterTable *h = nullptr;
  ASSERT_EQ(AnimateeFilterTable_create(nullptr, &h), 0);
  RecordingAnimatee out;
  AnimateeFilter_setOutputAnimatee((AnimateeFilter *)h, &out.animatee);
  EXPECT_EQ(Animatee_sendMessage((Animatee *)h, 0, 1, 0), 0); // undimensioned
  EXPECT_EQ(AnimateeFilterTable_setDimensions(h, 1, 1), 8);
  EXPECT_EQ(AnimateeFilterTable_setDimensions(h, 2, 0), 8);
  // The refused dimensions left the table without columns, so even label 0 is out of range.
  EXPECT_EQ(AnimateeFilterTable_setLabel(h, 0, 1), 8);
  ASSERT_EQ(AnimateeFilterTable_setDimensions(h, 2, 2), 0);
  EXPECT_EQ(AnimateeFilterTable_setLabel(h, 2, 1), 8);
  EXPECT_EQ(AnimateeFilterTable_setLabel(h, -1, 1), 8);
  EXPECT_EQ(AnimateeFilterTable_setElement(h, 2, 0, 1), 8);
  EXPECT_EQ(AnimateeFilterTable_setElement(h, 0, 2, 1), 8);
  // Indices count from zero, so (1, 1) is the last cell of a 2 by 2 table.
  EXPECT_EQ(AnimateeFilterTable_setElement(h, 1, 1, 1), 0);
  // A failing resize (the third allocation) leaves an undimensioned table.
  Pal_Mem_Test_failAllocation(3, 1);
  // Running out of memory gives 1, unlike the 8 for bad arguments.
  EXPECT_EQ(AnimateeFilterTable_setDimensions(h, 4, 4), 1);
  Pal_Mem_Test_disarm();
  // The earlier 2 by 2 table is gone too: label 0, valid before the resize, is now refused.
  EXPECT_EQ(AnimateeFilterTable_setLabel(h, 0, 1), 8);
  EXPECT_EQ(AnimateeFilterTable_setElement(h, 0, 0, 1), 8);
  EXPECT_EQ(Animatee_sendMessage((Animatee *)h, 0, 1, 0), 0);
  Animatee_destroy((Animatee *)h);
}

// A control with a filter chain in front: messages sent to front() pass the filters and end in
// own. The destructor body releases the chain before the member own goes, so the chain's output
// outlives it.
struct Control {
  RecordingAnimatee own;
  AnimateeFilterChain *chain = nullptr;
  explicit Control(const char *name) {
    own.name = name;
    EXPECT_EQ(AnimateeFilterChain_create(nullptr, &chain), 0);
    AnimateeFilter_setOutputAnimatee((AnimateeFilter *)chain, &own.animatee);
  }
  ~Control() { Animatee_destroy((Animatee *)chain); }
  Animatee *front() { return (Animatee *)chain; }
};

TEST(AnimateeFilterPropagator, PassesMappedSetsToOtherControlsOnly) {
  Control a("A"), b("B");
  AnimateeFilterPropagator *p = nullptr;
  ASSERT_EQ(AnimateeFilterPropagator_create(nullptr, &p), 0);
  ASSERT_EQ(AnimateeFilterPropagator_setMappedProperty(p, 1), 0);
  // A is attached to the propagator that sits in its own chain, yet it must hear 42 once, not
  // twice.
  ASSERT_EQ(AnimateeFilterPropagator_attach(p, a.front()), 0);
  ASSERT_EQ(AnimateeFilterPropagator_attach(p, b.front()), 0);
  ASSERT_EQ(AnimateeFilterChain_addFilter(a.chain, (AnimateeFilter *)p), 0);
  Animatee_destroy((Animatee *)p); // the owner lets go; A's chain keeps it

  EXPECT_EQ(Animatee_sendMessage(a.front(), 1, 42, 0), 1);
  EXPECT_EQ(a.own.setsOf(1), (std::vector<int32_t>{42}));
  EXPECT_EQ(b.own.setsOf(1), (std::vector<int32_t>{42}));
  // Gets and other properties are not passed on.
  int32_t v = 0;
  // Planted directly in the recorder, so that a get answering 3 shows the value came from A and
  // not from the earlier set of 42.
  a.own.values[1] = 3;
  EXPECT_EQ(Animatee_sendMessage(a.front(), 1 | Animatee_Get, (intptr_t)&v, 4), 1);
  Animatee_sendMessage(a.front(), 2, 5, 0);
  // Still only the set of 42: neither the get nor the set of property 2 reached B.
  EXPECT_EQ(b.own.messages.size(), 1u);
  EXPECT_EQ(v, 3);
  // The handle stays usable after the owner's destroy because A's chain still holds the
  // propagator. It must not be used once the chain is cleared below.
  AnimateeFilterPropagator_detach(p, b.front());
  Animatee_sendMessage(a.front(), 1, 43, 0);
  EXPECT_EQ(b.own.setsOf(1).size(), 1u);
  AnimateeFilterChain_clear(a.chain); // the last clone: freed
}

TEST(AnimateeFilterPropagator, AMappedPropertyAboveTheScalarsNeverPropagates) {
  Control a("A"), b("B");
  AnimateeFilterPropagator *p = nullptr;
  ASSERT_EQ(AnimateeFilterPropagator_create(nullptr, &p), 0);
  AnimateeFilterPropagator_setMappedProperty(p, 85);
  AnimateeFilterPropagator_attach(p, b.front());
  AnimateeFilterChain_addFilter(a.chain, (AnimateeFilter *)p);
  Animatee_sendMessage(a.front(), 85, 1, 0);
  EXPECT_TRUE(b.own.messages.empty());
  // Only the passing on is skipped; the set still travels down A's chain to its own control.
  EXPECT_EQ(a.own.setsOf(85), (std::vector<int32_t>{1}));
  Animatee_destroy((Animatee *)p);
}

TEST(AnimateeFilterPropagator, ACycleBetweenTwoControlsEnds) {
  Control a("A"), b("B");
  AnimateeFilterPropagator *p = nullptr, *q = nullptr;
  ASSERT_EQ(AnimateeFilterPropagator_create(nullptr, &p), 0);
  ASSERT_EQ(AnimateeFilterPropagator_create(nullptr, &q), 0);
  AnimateeFilterPropagator_setMappedProperty(p, 0);
  AnimateeFilterPropagator_setMappedProperty(q, 0);
  AnimateeFilterPropagator_attach(p, b.front());
  AnimateeFilterPropagator_attach(q, a.front());
  AnimateeFilterChain_addFilter(a.chain, (AnimateeFilter *)p);
  AnimateeFilterChain_addFilter(b.chain, (AnimateeFilter *)q);
  // The set enters A, p sends it to B's front and q sends it back to A's front. There p must not
  // propagate again, or the message would circle without end; it only lets the value through to
  // A's control.
  EXPECT_EQ(Animatee_sendMessage(a.front(), 0, 9, 0), 1);
  // A hears it twice (once coming round through B), B once.
  EXPECT_EQ(a.own.setsOf(0), (std::vector<int32_t>{9, 9}));
  EXPECT_EQ(b.own.setsOf(0), (std::vector<int32_t>{9}));
  // Gives up the test's own hold only; the chains keep p and q until the controls are destroyed.
  Animatee_destroy((Animatee *)p);
  Animatee_destroy((Animatee *)q);
}

} // namespace
