/*
 * Exercises the walkers and lookups of the document tree and the references they take on objects.
 * The traversal tests drive pre and post callbacks that append to a WalkLog passed through the
 * data pointer, so one string shows visiting order and where a walk ended. Three of the tests
 * start from the same small tree made by build, whose top group comes back with a handle the test
 * must release. The later tests read reference counts between calls, so each claim or handle needs
 * its release in the right place for the following counts to hold.
 */
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/edr/tree/edr_privdata.h"

namespace {

// A walk log: "<type" before, ">type" after each object ('t' for texts).
struct WalkLog {
  // Must stay the first member: the case table fills WalkLog by position, so {"", 2} sets skipAt,
  // and reordering the fields would silently change what the cases test.
  std::string s;
  // Types that trigger the callbacks' answers; texts are -1, None matches
  // nothing.
  enum { None = -100 };
  int skipAt = None;     // pre sets skip
  int stopPreAt = None;  // pre sets stop
  int stopPostAt = None; // post sets stop
  int failAt = None;     // pre returns 77
};

// Non-group objects give -1, which lets a case aim at texts by using -1 as its trigger.
int label(Edr_Obj o) { return Edr_getObjectType(o) == Edr_ObjectType_Group ? Edr_getGroupData(o)->type : -1; }
std::string name(Edr_Obj o) { return label(o) < 0 ? "t" : std::to_string(label(o)); }

int pre(Edr *, Edr_Obj o, int *stop, int *skip, void *data) {
  WalkLog *l = (WalkLog *)data;
  // The walker has to clear skip before each pre call; a value left over from an earlier object
  // would prune the wrong subtree.
  EXPECT_EQ(*skip, 0);
  // Logged before any answer is given, so the object that stops or fails the walk still shows up
  // as the last "<" entry.
  l->s += "<" + name(o);
  if (label(o) == l->skipAt) *skip = 1;
  if (label(o) == l->stopPreAt) *stop = 1;
  return label(o) == l->failAt ? 77 : 0;
}

int post(Edr *, Edr_Obj o, int *stop, void *data) {
  WalkLog *l = (WalkLog *)data;
  l->s += ">" + name(o);
  if (label(o) == l->stopPostAt) *stop = 1;
  return 0;
}

// 1(2(t 3(t)) t 4) with the texts as leaves.
Edr_Obj build(Edr *doc, Edr_Obj root) {
  static const uint16_t x[] = {'x'};
  Edr_Obj g1 = group(doc, root, 1);
  Edr_Obj g2 = group(doc, g1, 2);
  EXPECT_EQ(Edr_Primitive_text(doc, g2, 2, nullptr, x, 1), 0);
  Edr_Obj g3 = group(doc, g2, 3);
  EXPECT_EQ(Edr_Primitive_text(doc, g3, 2, nullptr, x, 1), 0);
  EXPECT_EQ(Edr_Primitive_text(doc, g1, 2, nullptr, x, 1), 0);
  Edr_Obj g4 = group(doc, g1, 4);
  // Only g1 keeps its handle, which passes to the caller; the inner groups drop to zero references
  // and live on through the tree alone.
  for (Edr_Obj g : {g2, g3, g4}) Edr_Obj_releaseHandle(doc, g);
  return g1;
}

// One walk and its expectation: log is a template holding the triggers, result is the walker's
// return value and trace the complete expected log.
struct WalkCase {
  const char *what;
  WalkLog log;
  int groupsOnly;
  int result;
  const char *trace;
};

TEST_F(EdrTest, TheWalkerVisitsSkipsStopsAndFails) {
  // A stop gives result 0 while an error passes its own code through. Both end the walk at once:
  // with stopPreAt 3 the trace is "<1<2<t>t<3", with no ">3", ">2" or ">1" from the groups still
  // open.
  const WalkCase cases[] = {
      {"everything", {}, 0, 0, "<1<2<t>t<3<t>t>3>2<t>t<4>4>1"},
      {"skip keeps the children out but runs the post", {"", 2}, 0, 0, "<1<2>2<t>t<4>4>1"},
      {"a stop in post on the first leaf", {"", WalkLog::None, WalkLog::None, -1}, 0, 0, "<1<2<t>t"},
      {"a stop in pre", {"", WalkLog::None, 3}, 0, 0, "<1<2<t>t<3"},
      {"an error ends the walk", {"", WalkLog::None, WalkLog::None, WalkLog::None, 3}, 0, 77, "<1<2<t>t<3"},
      {"groups only never meets a text", {}, 1, 0, "<1<2<3>3>2<4>4>1"},
  };
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g1 = build(doc, root);
    for (const WalkCase &c : cases) {
      SCOPED_TRACE(c.what);
      // Both entry points must behave alike, so each case runs once through either one, with a new
      // copy of the log.
      for (int locked = 0; locked < 2; locked++) {
        WalkLog log = c.log;
        int r = locked ? Edr_traverseHandle(doc, pre, post, &log, c.groupsOnly, g1)
                       : Edr_traverse(doc, pre, post, &log, c.groupsOnly, g1);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(log.s, c.trace);
      }
    }
    // A walk in groups-only mode from a text calls nothing.
    WalkLog log;
    // The text between groups 2 and 4.
    Edr_Obj text = Edr_getGroupData(g1)->first->next;
    EXPECT_EQ(Edr_traverse(doc, pre, post, &log, 1, text), 0);
    EXPECT_EQ(Edr_traverse(doc, pre, post, &log, 0, nullptr), 0);
    EXPECT_EQ(log.s, "");
    // The walk stays inside its root's subtree.
    Edr_Obj g2 = Edr_getGroupData(g1)->first;
    // Group 2 has siblings after it, so a walker that followed next from its starting object would
    // log the text and group 4 as well.
    EXPECT_EQ(Edr_traverse(doc, pre, post, &log, 0, g2), 0);
    EXPECT_EQ(log.s, "<2<t>t<3<t>t>3>2");
    Edr_Obj_releaseHandle(doc, g1);
  });
}

// Reports the count as it stands during the callback. The single slot is overwritten per visit, so
// the caller walks a childless group.
int claimedCount(Edr *, Edr_Obj o, int *, int *, void *data) {
  *(uint32_t *)data = refs(o);
  return 0;
}

// Chooses which objects are collected for the second callback; texts are left out.
int onlyGroups(Edr *, Edr_Obj o, int *, int *, void *, int *include) {
  *include = label(o) >= 0;
  return 0;
}

int detach(Edr *doc, Edr_Obj o, void *data) {
  (*(int *)data)++;
  EXPECT_GE(refs(o), 1u);
  // Type 0 is the root, which stays in place. The other groups go to the unattached list.
  return label(o) == 0 ? 0 : Edr_insertObject(doc, nullptr, Edr_InsertPosition_Unattached, o, nullptr);
}

TEST_F(EdrTest, ClaimedAndCollectingWalksHoldAndReleaseTheirReferences) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g1 = build(doc, root);
    uint32_t seen = 0;
    Edr_Obj g4 = Edr_getGroupData(g1)->last;
    EXPECT_EQ(Edr_traverseHandle(doc, claimedCount, nullptr, &seen, 0, g4), 0);
    EXPECT_EQ(seen, 1u);
    EXPECT_EQ(refs(g4), 0u);
    // Collect the groups, then move each one out under the write lock.
    int calls = 0;
    EXPECT_EQ(Edr_traverseHandleWriteable(doc, onlyGroups, detach, &calls, 0, root), 0);
    // Root plus the four built groups. Groups 2, 3 and 4 are still handed over although they hang
    // below g1, which is itself moved.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(shape(root), "0");
    // The unattached list is linked through next. Only g1 still has a reference, the handle from
    // build.
    for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next)
      EXPECT_EQ(refs(o), o == g1 ? 1u : 0u);
    Edr_Obj_releaseHandle(doc, g1);
  });
}

int findAt(Edr *, Edr_Obj o, int *found, void *data) {
  std::string *s = (std::string *)data;
  *s += name(o) + " ";
  // Setting found ends the climb at group 1, so the root does not appear in the trace.
  if (label(o) == 1) *found = 1;
  return 0;
}

TEST_F(EdrTest, AncestorWalksAndNavigationClaimOnlyWhatTheyHandOut) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g1 = build(doc, root);
    Edr_Obj g2 = Edr_getGroupData(g1)->first;
    Edr_Obj g3 = Edr_getGroupData(g2)->last;
    Edr_Obj leaf = Edr_getGroupData(g3)->first;
    std::string trace;
    Edr_Obj out = nullptr;
    // The leaf was created without asking for a handle, so the test claims it before using it as a
    // starting point.
    ASSERT_EQ(Edr_Object_claimReference(doc, leaf), 0);
    EXPECT_EQ(Edr_iterateAncestors(doc, leaf, &trace, findAt, &out), 0);
    EXPECT_EQ(trace, "t 3 2 1 ");
    EXPECT_EQ(out, g1);
    // One reference is build's handle, the other was claimed for out. The groups passed on the way
    // are back at zero, and the leaf keeps just the test's claim.
    EXPECT_EQ(refs(g1), 2u);
    EXPECT_EQ(refs(leaf), 1u);
    EXPECT_EQ(refs(g2) + refs(g3), 0u);
    Edr_Obj_releaseHandle(doc, out);
    EXPECT_EQ(Edr_iterateAncestors(doc, nullptr, &trace, findAt, nullptr), Error_BadArgument);

    // DOM visibility: hide g2's text child and the text beside it.
    ASSERT_EQ(Edr_Object_claimReference(doc, g2), 0);
    ASSERT_EQ(Edr_Object_claimReference(doc, g3), 0);
    Edr_Obj t1 = Edr_getGroupData(g2)->first;
    Edr_Obj t2 = g2->next;
    t1->flags &= ~(uint32_t)Edr_Flag_Dom;
    t2->flags &= ~(uint32_t)Edr_Flag_Dom;
    Edr_Obj_getFirstChild(doc, g2, &out);
    EXPECT_EQ(out, g3);
    Edr_Obj_releaseHandle(doc, out);
    EXPECT_EQ(Edr_Obj_getNextSibling(doc, g2, &out), 0);
    EXPECT_EQ(label(out), 4);
    Edr_Obj_releaseHandle(doc, out);
    Edr_Obj_getPreviousSibling(doc, g3, &out);
    EXPECT_EQ(out, nullptr) << "the only earlier sibling is hidden";
    Edr_Obj_getLastChild(doc, g1, &out);
    EXPECT_EQ(label(out), 4);
    Edr_Obj_releaseHandle(doc, out);
    g3->flags &= ~(uint32_t)Edr_Flag_Dom;
    // A non-null starting value shows that the call itself writes nullptr when it finds nothing.
    out = root;
    EXPECT_EQ(Edr_Obj_getFirstChild(doc, g2, &out), 0);
    EXPECT_EQ(out, nullptr) << "no child is visible";
    EXPECT_EQ(Edr_Obj_getLastChild(doc, g2, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Edr_Obj_getParent(doc, leaf, &out), 0);
    EXPECT_EQ(out, g3) << "the parent whatever its visibility";
    Edr_Obj_releaseHandle(doc, out);
    Edr_Obj_getAncestorOfType(doc, leaf, 1, &out);
    EXPECT_EQ(out, g1);
    Edr_Obj_releaseHandle(doc, out);
    Edr_Obj_getAncestorOfType(doc, g1, 1, &out);
    EXPECT_EQ(out, nullptr) << "only proper ancestors count";
    // Unlike leaf, t2 was not claimed, so its reference count is zero and the call refuses it.
    EXPECT_EQ(Edr_Obj_getParent(doc, t2, &out), Error_Edr_DeadHandle);

    // An unattached object has no siblings although its next word is set.
    Edr_Obj a = group(doc, nullptr, 8);
    Edr_Obj b = group(doc, nullptr, 9);
    // New unattached objects go to the front of the list, so b's next is a although the two share
    // no parent.
    ASSERT_EQ(b->next, a);
    EXPECT_EQ(Edr_Obj_getNextSibling(doc, b, &out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(refs(g1) + refs(g2) + refs(g3) + refs(a) + refs(b) + refs(leaf), 6u) << "the test's own only";
    for (Edr_Obj o : {leaf, a, b, g1, g2, g3}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(EdrTest, SectionsAncestorsAndTestsAnswerFromTheTree) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj s[3];
    // The root's children are the sections, numbered from 0; their types 10, 11 and 12 are only
    // labels.
    for (int i = 0; i < 3; i++) s[i] = group(doc, root, 10 + i);
    Edr_Obj inner = group(doc, s[2], 20);
    Edr_Obj loose = group(doc, nullptr, 30);
    int n = -1;
    EXPECT_EQ(Edr_Obj_getSectionNumber(doc, inner, &n), 0);
    // An object deeper down takes the number of the section that contains it, here s[2].
    EXPECT_EQ(n, 2);
    EXPECT_EQ(Edr_Obj_getSectionNumber(doc, s[0], &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Edr_Obj_getSectionNumber(doc, loose, &n), Error_NotFound);
    EXPECT_EQ(Edr_Obj_getSectionNumber(doc, root, &n), Error_BadArgument);
    EXPECT_EQ(Edr_Obj_getSectionNumber(doc, nullptr, &n), Error_MissingArgument);
    EXPECT_EQ(Edr_Object_getSectionGroup(doc, 1), s[1]);
    EXPECT_EQ(Edr_Object_getSectionGroup(doc, 3), nullptr);
    // The object comes first and the candidate ancestor second, and an object counts as its own
    // ancestor, unlike in Edr_Obj_getAncestorOfType.
    EXPECT_EQ(Edr_Obj_isAncestor(doc, inner, inner), 1);
    EXPECT_EQ(Edr_Obj_isAncestor(doc, inner, root), 1);
    EXPECT_EQ(Edr_Obj_isAncestor(doc, s[1], inner), 0);
    EXPECT_EQ(Edr_Obj_isInDocumentTree(doc, inner), 1);
    EXPECT_EQ(Edr_Obj_isInDocumentTree(doc, loose), 0);
    EXPECT_EQ(Edr_Obj_hasParent(doc, loose), 0);
    EXPECT_EQ(Edr_Obj_isParent(doc, s[2]), 1);
    EXPECT_EQ(Edr_Obj_isParent(doc, s[1]), 0);
    EXPECT_EQ(Edr_Obj_countChildren(doc, root), 3);
    EXPECT_EQ(Edr_Object_isFirstChild(s[0]), 1);
    // Under root the earlier sections come before inner; measured from s[2], nothing does.
    EXPECT_EQ(Edr_Object_isFirstVisibleLeaf(inner, root), 0);
    EXPECT_EQ(Edr_Object_isFirstVisibleLeaf(inner, s[2]), 1);
    EXPECT_EQ(Edr_getPreviousObjectInGroup(s[2]), s[1]);
    EXPECT_EQ(Edr_getPreviousObjectInGroup(s[0]), nullptr);
    EXPECT_EQ(Edr_Internal_getContentObject(doc), nullptr) << "the first section has no children";
    // The lookup goes through c1, the first child of section 0, and its answer changes from c2 to
    // c3 once c1 has two children.
    Edr_Obj c1 = group(doc, s[0], 40);
    Edr_Obj c2 = group(doc, c1, 41);
    EXPECT_EQ(Edr_Internal_getContentObject(doc), c2) << "the only child";
    Edr_Obj c3 = group(doc, c1, 42);
    EXPECT_EQ(Edr_Internal_getContentObject(doc), c3) << "the second child";

    Edr_Obj out = nullptr;
    // Same type means the object type, group, and not the number given to group(): inner is 20 and
    // its match s[1] is 11. In post order s[2] follows its child inner and root comes last, so
    // root has no next match, while c2 comes first and has no previous one.
    Edr_Obj_findPreviousOfSameType(root, inner, &out);
    EXPECT_EQ(out, s[1]) << "post order: 41 42 40 10 11 20";
    Edr_Obj_findNextOfSameType(root, inner, &out);
    EXPECT_EQ(out, s[2]);
    Edr_Obj_findNextOfSameType(root, root, &out);
    EXPECT_EQ(out, nullptr);
    Edr_Obj_findPreviousOfSameType(root, c2, &out);
    EXPECT_EQ(out, nullptr);
    Edr_Obj_findPreviousOfSameType(s[0], loose, &out);
    EXPECT_EQ(out, nullptr) << "target outside the subtree";
    for (Edr_Obj o : {s[0], s[1], s[2], inner, loose, c1, c2, c3}) Edr_Obj_releaseHandle(doc, o);
  });
}

} // namespace
