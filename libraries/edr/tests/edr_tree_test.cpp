/*
 * Checks how objects are linked into, moved within and taken out of a document's tree, by
 * comparing the tree and the unattached list as text before and after each call. A table drives
 * the insertion cases, each against a fresh document holding the same small tree; the other tests
 * build their own groups for flags, closing, dead handles, destruction and counter wrap. Handles
 * run through all of it: an object stays linked after its last handle is released, but the calls
 * tested here then refuse it. Changes of shape are observed through the document's structure
 * counter and a caller's copy of it.
 */
#include <gtest/gtest.h>

#include <map>

#include "libraries/edr/tests/edr_fixture.h"

namespace {

// Root 0 holds section 10 (children 11-14) and an empty group 20; group 30
// waits on the unattached list. Every object is held by a claimed handle.
struct Tree {
  Edr *doc;
  Edr_Obj root;
  // Keyed by the type number given at creation, the same number the expected strings print. The
  // table test adds key 99 once a new group exists, so the destructor releases that one too.
  std::map<int, Edr_Obj> obj;

  Tree(Edr *d, Edr_Obj r) : doc(d), root(r) {
    obj[0] = root;
    obj[10] = group(doc, root, 10);
    for (int t = 11; t <= 14; t++) obj[t] = group(doc, obj[10], t);
    obj[20] = group(doc, root, 20);
    obj[30] = group(doc, nullptr, 30);
  }
  // The root is skipped because its handle came in from the caller and was not claimed here.
  ~Tree() {
    for (auto &[type, o] : obj)
      if (type != 0) Edr_Obj_releaseHandle(doc, o);
  }
};

// Positions are 0 unattached, 1 first child, 2 last child, 4 before, 5 after and 6 replace; 3 and
// 7 are refused. In the strings, children stand in parentheses after their parent: 20(99) is group
// 20 holding 99. Rows that expect an error leave both strings null, since the test then compares
// with the state before the call.
struct InsertCase {
  const char *what;
  int ref; // -1: null; 99 as obj: a new group made by the constructor
  int position;
  int obj;
  int error;
  const char *tree;
  const char *unattachedList;
};

// Moving an attached object takes its following siblings along, up to the reference or the new
// parent. Moving 12 into 20 takes 12, 13 and 14; moving 12 after 14 takes only 12 and 13, giving
// 11 14 12 13. Newly unattached objects go to the front of the list, so unattaching 13 gives 13 14
// 30.
const InsertCase insertCases[] = {
    {"new group as last child of an empty group", 20, 2, 99, 0, "0(10(11 12 13 14) 20(99))", "30"},
    {"new group as first child", 10, 1, 99, 0, "0(10(99 11 12 13 14) 20)", "30"},
    {"new group before the first child", 11, 4, 99, 0, "0(10(99 11 12 13 14) 20)", "30"},
    {"new group after the last child", 14, 5, 99, 0, "0(10(11 12 13 14 99) 20)", "30"},
    {"new group unattached", -1, 0, 99, 0, "0(10(11 12 13 14) 20)", "99 30"},
    {"a child carries its following siblings", 20, 2, 12, 0, "0(10(11) 20(12 13 14))", "30"},
    {"a run stops before the reference", 14, 5, 12, 0, "0(10(11 14 12 13) 20)", "30"},
    {"a run stops before the new parent", 20, 1, 10, 0, "0(20(10(11 12 13 14)))", "30"},
    {"last bounds nothing for a run of the last child", 11, 4, 14, 0, "0(10(14 11 12 13) 20)", "30"},
    {"replace leaves the replaced object unattached", 12, 6, 20, 0, "0(10(11 20 13 14))", "12 30"},
    {"replace by a new object", 10, 6, 99, 0, "0(99 20)", "10(11 12 13 14) 30"},
    {"an unattached object moves into the tree", 14, 5, 30, 0, "0(10(11 12 13 14 30) 20)", ""},
    {"an unattached object becomes a first child", 11, 1, 30, 0, "0(10(11(30) 12 13 14) 20)", ""},
    {"unattaching a child carries its siblings", -1, 0, 13, 0, "0(10(11 12) 20)", "13 14 30"},
    {"unattaching an unattached object changes nothing", -1, 0, 30, 0, "0(10(11 12 13 14) 20)", "30"},
    {"a child of a non-group", 30, 1, 20, Error_Edr_NotGroup, nullptr, nullptr},
    {"a sibling of the root group", 0, 4, 20, Error_Edr_NoParent, nullptr, nullptr},
    {"a sibling of an unattached object", 30, 5, 20, Error_Edr_NoParent, nullptr, nullptr},
    {"position 3", 10, 3, 20, Error_BadArgument, nullptr, nullptr},
    {"position 7", 10, 7, 20, Error_BadArgument, nullptr, nullptr},
    {"position 3 for a new object", 10, 3, 99, Error_BadArgument, nullptr, nullptr},
    {"a group below its own child", 11, 1, 10, Error_BadArgument, nullptr, nullptr},
    {"a group into itself", 10, 2, 10, Error_BadArgument, nullptr, nullptr},
    {"a group beside itself", 20, 5, 20, Error_BadArgument, nullptr, nullptr},
};

TEST_F(EdrTest, InsertionLinksEveryPositionAndRefusesWhatItCannotLink) {
  for (const InsertCase &c : insertCases) {
    SCOPED_TRACE(c.what);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      Tree t(doc, root);
      // The text object makes a non-group reference for the table's 30 when
      // it is a group: use a text for the non-group case.
      if (c.error == Error_Edr_NotGroup) {
        Edr_Obj text = nullptr;
        static const uint16_t x[] = {'x'};
        ASSERT_EQ(Edr_Primitive_text(doc, nullptr, 0, &text, x, 1), 0);
        // The group's handle is released before its slot is overwritten; the destructor then
        // releases the text's handle in its place.
        Edr_Obj_releaseHandle(doc, t.obj[30]);
        t.obj[30] = text;
      }
      // Taken after the swap above, so that the extra unattached text is part of the state a
      // refused call must preserve.
      std::string treeBefore = shape(root), listBefore = unattached(doc);
      uint16_t counter;
      Edr_readLockDocument(doc);
      Edr_initSynch_structure(doc, &counter);
      Edr_readUnlockDocument(doc);
      size_t bytes = Pal_Mem_Test_allocatedBytes();

      Edr_Obj ref = c.ref < 0 ? nullptr : t.obj[c.ref];
      // A non-null start value, so that finding null after a refusal proves the call wrote it.
      Edr_Obj out = (Edr_Obj)&out; // must be cleared
      int err;
      if (c.obj == 99) {
        err = Edr_Primitive_group(doc, ref, c.position, 99, &out);
        if (err == 0) t.obj[99] = out;
      } else {
        err = Edr_insertObject(doc, ref, (Edr_InsertPosition)c.position, t.obj[c.obj], &out);
        if (err == 0) {
          EXPECT_EQ(out, t.obj[c.obj]);
          // A successful move hands back the same object with a reference of its own. Releasing it
          // leaves the one the destructor gives up.
          Edr_Obj_releaseHandle(doc, out);
        }
      }
      EXPECT_EQ(err, c.error);
      Edr_readLockDocument(doc);
      if (c.error != 0) {
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(shape(root), treeBefore);
        EXPECT_EQ(unattached(doc), listBefore);
        EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), bytes) << "a refused new object is freed";
      } else {
        EXPECT_EQ(shape(root), c.tree);
        EXPECT_EQ(unattached(doc), c.unattachedList);
        // Only a new object put on the unattached list, or nothing moving,
        // leaves the tree's shape as it was.
        int moved = !(c.position == 0 && (c.obj == 99 || c.obj == 30));
        EXPECT_EQ(Edr_getSynch_structure(doc, &counter), moved);
      }
      Edr_readUnlockDocument(doc);
    });
  }
}

TEST_F(EdrTest, InsertionAfterLeavesTheParentsChangedFlagAloneAndOtherPositionsSetIt) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Tree t(doc, root);
    // Replace comes last because it takes 12 out of the group, and an object without a parent
    // cannot serve as a sibling reference.
    for (int position : {5, 4, 2, 1, 6}) {
      SCOPED_TRACE(position);
      Edr_Obj parent = t.obj[10];
      parent->flags &= ~(uint32_t)Edr_Flag_Changed;
      Edr_Obj ref = position <= 2 ? parent : t.obj[12];
      Edr_Obj g = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, ref, position, 50 + position, &g), 0);
      EXPECT_EQ(Edr_isObjectChanged(parent), position != 5);
      EXPECT_EQ(refs(g), 1u);
      Edr_Obj_releaseHandle(doc, g);
    }
  });
}

TEST_F(EdrTest, AClosingDocumentRefusesInsertion) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 1);
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    doc->closing = 1;
    Edr_writeUnlockDocument(doc);
    Edr_Obj out = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, root, 2, 2, &out), Error_Edr_Closing);
    EXPECT_EQ(Edr_insertObject(doc, root, Edr_InsertPosition_FirstChild, g, nullptr), Error_Edr_Closing);
    EXPECT_EQ(out, nullptr);
    doc->closing = 0;
    EXPECT_EQ(shape(root), "0(1)");
    Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(EdrTest, DeadHandlesAreRefusedByInsertionAndDestroy) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = group(doc, root, 1);
    Edr_Obj b = group(doc, root, 2);
    // Releasing the handle does not unlink the group: the shape below still shows 2, yet it is
    // refused both as the object and as the reference.
    Edr_Obj_releaseHandle(doc, b); // b now has no holder
    EXPECT_EQ(Edr_insertObject(doc, a, Edr_InsertPosition_FirstChild, b, nullptr), Error_Edr_DeadHandle);
    EXPECT_EQ(Edr_insertObject(doc, b, Edr_InsertPosition_FirstChild, a, nullptr), Error_Edr_DeadHandle);
    EXPECT_EQ(Edr_insertObject(doc, a, Edr_InsertPosition_FirstChild, nullptr, nullptr), Error_Edr_DeadHandle);
    Edr_Obj out = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, b, 2, 3, &out), Error_Edr_DeadHandle);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Edr_Obj_destroy(doc, b), Error_Edr_DeadHandle);
    EXPECT_EQ(shape(root), "0(1 2)");
    // The root's handle is live, so it is the missing parent that is reported. An unattached
    // object has no parent either, but destroying one succeeds.
    EXPECT_EQ(Edr_Obj_destroy(doc, root), Error_Edr_NoParent);
    Edr_Obj_releaseHandle(doc, a);
  });
}

TEST_F(EdrTest, DestroyUnlinksTheSubtreeAndConsumesTheCallersReference) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = group(doc, root, 1);
    Edr_Obj b = group(doc, a, 2);
    Edr_Obj c = group(doc, nullptr, 3);
    Edr_Obj_releaseHandle(doc, b);
    uint16_t counter;
    Edr_initSynch_structure(doc, &counter);
    ASSERT_EQ(Edr_Obj_destroy(doc, a), 0);
    // The object can still be read here, because it stays on the unattached list, child included,
    // until the purge.
    EXPECT_EQ(refs(a), 0u);
    EXPECT_EQ(shape(root), "0");
    EXPECT_EQ(unattached(doc), "1(2) 3");
    EXPECT_EQ(Edr_getSynch_structure(doc, &counter), 1);
    // An object without parent only loses the reference.
    ASSERT_EQ(Edr_Obj_destroy(doc, c), 0);
    EXPECT_EQ(refs(c), 0u);
    EXPECT_EQ(unattached(doc), "1(2) 3");
    // The earlier query also brought the caller's copy up to date, so 0 means that destroying the
    // unattached group counted no change.
    EXPECT_EQ(Edr_getSynch_structure(doc, &counter), 0);
    size_t before = Pal_Mem_Test_allocatedBytes();
    purge(doc);
    EXPECT_EQ(unattached(doc), "");
    EXPECT_LT(Pal_Mem_Test_allocatedBytes(), before);
  });
}

TEST_F(EdrTest, EmptyingAGroupKeepsChildrenThatAreNotDomVisible) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 1);
    Edr_Obj kids[5];
    for (int i = 0; i < 5; i++) kids[i] = group(doc, g, 10 + i);
    kids[1]->flags &= ~(uint32_t)Edr_Flag_Dom;
    kids[3]->flags &= ~(uint32_t)Edr_Flag_Dom;
    ASSERT_EQ(Edr_Obj_destroyGroupContents(doc, g), 0);
    EXPECT_EQ(shape(root), "0(1(11 13))");
    // Each visible child is unlinked alone and put at the front of the list, so 10, 12, 14 read
    // back in reverse. Their handles are not consumed and are released below.
    EXPECT_EQ(unattached(doc), "14 12 10");
    for (Edr_Obj k : kids) Edr_Obj_releaseHandle(doc, k);
    Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(EdrTest, TheStructureCounterWraps) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = group(doc, root, 1);
    Edr_Obj b = group(doc, root, 2);
    uint16_t counter;
    Edr_initSynch_structure(doc, &counter);
    uint16_t start = counter;
    // Each move of b to the front and back changes two child lists: remove
    // and insert count one each.
    int changes = 0;
    while (changes < 65536) {
      ASSERT_EQ(Edr_insertObject(doc, a, Edr_InsertPosition_Before, b, nullptr), 0);
      // The run starting at b stops before a, so b moves alone and the order a, b is restored for
      // the next round.
      ASSERT_EQ(Edr_insertObject(doc, a, Edr_InsertPosition_After, b, nullptr), 0);
      changes += 4;
    }
    // 16384 rounds of 4 make 65536 changes, which brings a 16-bit counter back to its start. The
    // copy then equals it, and no change is reported.
    EXPECT_EQ(doc->structureCounter, start);
    EXPECT_EQ(Edr_getSynch_structure(doc, &counter), 0);
    Edr_Obj_releaseHandle(doc, a);
    Edr_Obj_releaseHandle(doc, b);
  });
}

} // namespace
