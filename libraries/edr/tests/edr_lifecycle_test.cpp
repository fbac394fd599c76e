/*
 * Checks how documents are created, shared and torn down, through strong and weak references,
 * object handles, plug-ins, the per-context document list and the links between nested documents.
 * Whatever a test acquires, such as a handle or a reference, it gives back itself, and several
 * tests compare the allocated bytes before and after, so one forgotten release shows up as a
 * difference. Plug-in factories are registered just around one Edr_create and cleared right after
 * it, because the registration would otherwise reach later documents too.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/tree/edr_domref.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/images/image.h"

namespace {

TEST_F(EdrTest, DeepAndWideTreesAreFreedWithoutRecursion) {
  // 200,000 nested groups would overflow any thread's stack if finalising or
  // deleting them recursed; a 10,000-object subtree on the unattached list
  // goes the same way.
  run([this] {
    size_t before = Pal_Mem_Test_allocatedBytes();
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    Edr_Obj parent = root;
    // A second handle on the root, so the loop can release its parent the same way in the first
    // round as in the others; the handle from Edr_create stays in root until the end.
    Edr_Obj_claimHandle(doc, root, &parent);
    for (int i = 0; i < 200000; i++) {
      Edr_Obj child = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, parent, 2, 1, &child), 0);
      // The tree keeps the older groups, so one handle on the newest is enough to go on building
      // downwards.
      Edr_Obj_releaseHandle(doc, parent);
      parent = child;
    }
    Edr_Obj_releaseHandle(doc, parent);
    Edr_Obj wide = nullptr;
    // With no parent the group starts out unattached. Each of the 5,000 rounds below adds a group
    // and its text, which makes the 10,000 objects under it.
    ASSERT_EQ(Edr_Primitive_group(doc, nullptr, 0, 2, &wide), 0);
    static const uint16_t x[] = {'x', 'y'};
    for (int i = 0; i < 5000; i++) {
      Edr_Obj g = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, wide, 2, 3, &g), 0);
      ASSERT_EQ(Edr_Primitive_text(doc, g, 2, nullptr, x, 2), 0);
      Edr_Obj_releaseHandle(doc, g);
    }
    // Free the wide subtree as the purge would, then the document.
    Edr_Obj_releaseHandle(doc, wide);
    purge(doc);
    EXPECT_EQ(doc->unattached, nullptr);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

// The count goes 1, refused at 1, 2, 1, 2, 1, gone. Edr_removeReference returns 0 and leaves the
// last reference in place, while Edr_destroy gives up the last one too and so takes the document
// off the list.
TEST_F(EdrTest, StrongReferencesCountAndOnlyTheLastReleaseDestroys) {
  run([this] {
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    Edr_Obj_releaseHandle(doc, root);
    EXPECT_EQ(Edr_removeReference(doc), 0);
    EXPECT_EQ(doc->refCount, 1u);
    Edr_createReference(doc);
    EXPECT_EQ(Edr_removeReference(doc), 1);
    Edr_createReference(doc);
    Edr_destroy(doc);
    EXPECT_EQ(doc->refCount, 1u);
    EXPECT_EQ(Edr_slot(ctx)->cde->docs.head, doc);
    Edr_destroy(doc);
    EXPECT_EQ(Edr_slot(ctx)->cde->docs.head, nullptr);
    Edr_destroy(nullptr);
  });
}

// A plug-in whose free function looks at the dying document through a weak
// reference taken before the release.
struct Probe {
  // The factory hands over nothing but the address of this struct, so the free function has to be
  // found through it; keep fn first.
  Edr_PluginFreeFn fn;
  Edr_WeakRef weak;
  int freed;
  bool sawDocument;
  int suspensions;
};
Probe probe;

void probeFree(void *p) {
  Probe *pr = (Probe *)p;
  Edr *strong = nullptr;
  Edr_WeakRef_getEdr(pr->weak, &strong);
  pr->sawDocument = strong != nullptr;
  pr->freed++;
  pr->suspensions = Image_detachedSuspensions(nullptr);
}

// The same static object goes to each document created while this is registered, so only one may
// be created at a time.
int probeFactory(Kelda_Context *, Edr *, void **plugin) {
  *plugin = &probe;
  return 0;
}

TEST_F(EdrTest, AWeakReferenceKeepsTheHuskAndNoStrongReferenceLeavesADyingDocument) {
  run([this] {
    size_t before = Pal_Mem_Test_allocatedBytes();
    // sawDocument starts out true, so the later check passes only if probeFree really ran and
    // found no document.
    probe = Probe{probeFree, nullptr, 0, true, 0};
    CDE_registerEdrPlugin(ctx, probeFactory);
    Edr *doc = nullptr;
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
    CDE_registerEdrPlugin(ctx, nullptr);
    // Set by hand to a recognisable value, which is read back through the weak references after
    // the document has died.
    doc->id = 42;
    Edr_WeakRef weak = nullptr, second = nullptr;
    Edr_WeakRef_create(&weak, doc);
    Edr_WeakRef_create(&second, doc);
    // Must be set before the last Edr_destroy, since probeFree looks through it during that call.
    probe.weak = weak;
    Edr *strong = nullptr;
    Edr_WeakRef_getEdr(weak, &strong);
    EXPECT_EQ(strong, doc);
    // Edr_WeakRef_getEdr gave out a strong reference. Unless it is returned here, the Edr_destroy
    // below would not be the last and the plug-in would not be freed.
    Edr_destroy(strong);
    Edr_Obj_releaseHandle(doc, root);
    Edr_destroy(doc);
    EXPECT_EQ(probe.freed, 1);
    EXPECT_FALSE(probe.sawDocument) << "dying: no strong reference";
    EXPECT_EQ(probe.suspensions, 0) << "image decoding pauses only after the plug-in goes";
    EXPECT_EQ(Image_detachedSuspensions(ctx), 0);
    // The husk answers its id but gives no document.
    EXPECT_EQ(Edr_getIdWeak(weak), 42u);
    Edr_WeakRef_getEdr(weak, &strong);
    EXPECT_EQ(strong, nullptr);
    EXPECT_TRUE(Edr_WeakRef_compareEdr(weak, doc));
    // The husk and both weak references still take memory; it is all back only once the second
    // weak reference is destroyed.
    EXPECT_GT(Pal_Mem_Test_allocatedBytes(), before);
    Edr_WeakRef_destroy(weak);
    EXPECT_EQ(Edr_getIdWeak(second), 42u) << "one weak reference is left";
    Edr_WeakRef_destroy(second);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
    Edr_WeakRef_getEdr(nullptr, &strong);
    EXPECT_EQ(strong, nullptr);
    Edr_WeakRef_destroy(nullptr);
  });
}

int failingFactory(Kelda_Context *, Edr *, void **) { return 0x1234; }

TEST_F(EdrTest, AFailingPluginFailsCreationAndLeavesNothing) {
  // Creates and drops one document before the bytes are measured, so anything a first creation
  // leaves allocated for good is not taken for a leak.
  withDoc([](Edr *&, Edr_Obj) {});
  run([this] {
    size_t before = Pal_Mem_Test_allocatedBytes();
    CDE_registerEdrPlugin(ctx, failingFactory);
    // Both start as non-null values, so the null checks below show that the failed creation
    // cleared them.
    Edr *doc = (Edr *)1;
    Edr_Obj root = (Edr_Obj)1;
    EXPECT_EQ(Edr_create(ctx, &doc, &root), 0x1234);
    CDE_registerEdrPlugin(ctx, nullptr);
    EXPECT_EQ(doc, nullptr);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(Edr_slot(ctx)->cde->docs.head, nullptr);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

// The size is compared after a serial is added and is then at least 1, so a stopAfter of 0 never
// matches and the walk goes through the whole list.
struct Visit {
  std::vector<uint32_t> serials;
  int stopAfter;
};

int visitDoc(Edr *doc, void *data, int *stop) {
  Visit *v = (Visit *)data;
  EXPECT_GE(doc->refCount, 2u) << "held while visited";
  v->serials.push_back(Edr_getSerial(doc));
  // Stopping is not an error: the visitor still returns 0, and so does the traversal.
  if ((int)v->serials.size() == v->stopAfter) *stop = 1;
  return 0;
}

TEST_F(EdrTest, TheDocumentListKeepsCreationOrderAndNeverReusesASerial) {
  run([this] {
    Edr *docs[3];
    for (Edr *&d : docs) {
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &d, &root), 0);
      Edr_Obj_releaseHandle(d, root);
    }
    uint32_t first = Edr_getSerial(docs[0]);
    EXPECT_EQ(Edr_getSerial(docs[2]), first + 2);
    // The serials are now first and first + 2. The replacement gets first + 3, not the freed first
    // + 1, and goes to the end of the list although it sits in the middle of the array.
    Edr_destroy(docs[1]);
    Edr_Obj root = nullptr;
    ASSERT_EQ(Edr_create(ctx, &docs[1], &root), 0);
    Edr_Obj_releaseHandle(docs[1], root);
    EXPECT_EQ(Edr_getSerial(docs[1]), first + 3);

    Visit all{{}, 0};
    EXPECT_EQ(Edr_DocList_traverse(ctx, visitDoc, &all), 0);
    EXPECT_EQ(all.serials, (std::vector<uint32_t>{first, first + 2, first + 3}));
    Visit one{{}, 1};
    EXPECT_EQ(Edr_DocList_traverse(ctx, visitDoc, &one), 0);
    EXPECT_EQ(one.serials.size(), 1u);
    for (Edr *d : docs) EXPECT_EQ(d->refCount, 1u) << "every collected reference is released";
    EXPECT_EQ(Edr_DocList_traverse(nullptr, visitDoc, &all), Error_MissingArgument);
    for (Edr *d : docs) Edr_destroy(d);
  });
}

TEST_F(EdrTest, ParentsAndTopsFollowTheParentChain) {
  run([this] {
    Edr *docs[3];
    for (Edr *&d : docs) {
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &d, &root), 0);
      Edr_Obj_releaseHandle(d, root);
    }
    // These links are set by hand and take no reference, which is why each count is expected to be
    // 1 further down.
    docs[1]->parent = docs[0];
    docs[2]->parent = docs[1];
    EXPECT_EQ(Edr_isTop(docs[0]), 1);
    EXPECT_EQ(Edr_isTop(docs[2]), 0);
    Edr *top = nullptr;
    Edr_getTop(docs[2], &top);
    EXPECT_EQ(top, docs[0]);
    // Edr_getTop and Edr_getParent each give out a strong reference that the caller has to return.
    Edr_destroy(top);
    Edr *parent = nullptr;
    Edr_getParent(docs[2], &parent);
    EXPECT_EQ(parent, docs[1]);
    Edr_destroy(parent);
    EXPECT_TRUE(Edr_WeakRef_compareParent(docs[2], docs[1]));
    Edr_WeakRef weak = nullptr;
    // The first document has no parent, so no weak reference is made and there is none to destroy.
    Edr_WeakRef_createForParent(&weak, docs[0]);
    EXPECT_EQ(weak, nullptr);
    for (Edr *d : docs) EXPECT_EQ(d->refCount, 1u);
    for (Edr *d : docs) EXPECT_EQ(d->weakRefCount, 0u);
    // The documents are destroyed from the first on, so a link left in place would point to a
    // parent that is already gone.
    docs[1]->parent = docs[2]->parent = nullptr;
    for (Edr *d : docs) Edr_destroy(d);
  });
}

TEST_F(EdrTest, TheFramesCountWaitsForEveryLoadAndThenStops) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    // Two frames: 1 -> 3 -> 0 over three completions, each ending an activity.
    EXPECT_EQ(doc->activityCount, 1);
    EXPECT_EQ(Edr_incFramesRefCount(doc), 2);
    EXPECT_EQ(Edr_incFramesRefCount(doc), 3);
    EXPECT_EQ(doc->activityCount, 3);
    for (int left : {2, 1, 0}) {
      checkFramesFinished(doc);
      EXPECT_EQ(doc->framesRefCount, left);
      EXPECT_EQ(doc->activityCount, left);
    }
    // A further completion finishes counting; later frames are not waited for.
    Edr_decFramesRefCount(doc);
    // Here -1 is a final state: the increment and the decrement that follow leave it alone, and
    // the activity count stays at 0.
    EXPECT_EQ(doc->framesRefCount, -1);
    EXPECT_EQ(Edr_incFramesRefCount(doc), -1);
    Edr_decFramesRefCount(doc);
    EXPECT_EQ(doc->framesRefCount, -1);
    EXPECT_EQ(doc->activityCount, 0);
  });
}

TEST_F(EdrTest, AViewLinksANestedDocumentThatOutlivesItsParentWhenHeld) {
  run([this] {
    size_t before = Pal_Mem_Test_allocatedBytes();
    Edr *parent = nullptr, *child = nullptr;
    Edr_Obj proot = nullptr, croot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &parent, &proot), 0);
    ASSERT_EQ(Edr_create(ctx, &child, &croot), 0);
    Edr_Obj_releaseHandle(child, croot);
    Edr_Obj frame = group(parent, proot, 1);
    Edr_Obj view = nullptr;
    ASSERT_EQ(Edr_Object_createObject(parent, &view, Edr_ObjectType_View, sizeof(Edr_View)), 0);
    memset(Edr_getViewData(view), 0, sizeof(Edr_View));
    Edr_createReference(child); // the view's own reference
    Edr_getViewData(view)->document = child;
    // The insertion changes the tree, so it is done under the document's write lock.
    ASSERT_EQ(Edr_writeLockDocument(parent), 0);
    ASSERT_EQ(Edr_insertObjectInternal(parent, frame, 2, view, view, 1, nullptr), 0);
    Edr_writeUnlockDocument(parent);
    // The link has two directions: the view's data points down to the child, and these two fields
    // point back up.
    child->parent = parent;
    child->parentView = view;

    EXPECT_EQ(Edr_getDocFromFrame(parent, frame), child);
    EXPECT_EQ(Edr_getDocFromView(parent, view), nullptr) << "the view's handle is not live";
    // The pointer is the same as view, but it now comes with a live handle, and that is why the
    // next lookup finds the child.
    Edr_Obj v = Edr_getViewFromFrame(parent, frame);
    EXPECT_EQ(v, view);
    EXPECT_EQ(Edr_getDocFromView(parent, v), child);
    Edr_Obj_releaseHandle(parent, v);
    Edr_Obj pv = nullptr;
    EXPECT_EQ(Edr_getParentView(child, &pv), 0);
    EXPECT_EQ(pv, view);
    // The view belongs to the parent's tree, so its handle is released on the parent, not on the
    // child that was asked.
    Edr_Obj_releaseHandle(parent, pv);
    EXPECT_EQ(Edr_isTop(child), 0);

    // The frame showing the child: its document and the frame group.
    Edr *frameDoc = nullptr;
    Edr_Obj frameObj = nullptr;
    EXPECT_EQ(Edr_getFrameFromDoc(child, &frameDoc, &frameObj), 0);
    EXPECT_EQ(frameDoc, parent);
    EXPECT_EQ(frameObj, frame);
    Edr_Obj_releaseHandle(parent, frameObj);
    Edr_destroy(frameDoc);
    // A top-level document is in no frame; missing out-parameters are refused.
    EXPECT_EQ(Edr_getFrameFromDoc(parent, &frameDoc, &frameObj), 0);
    EXPECT_EQ(frameDoc, nullptr);
    EXPECT_EQ(frameObj, nullptr);
    EXPECT_EQ(Edr_getFrameFromDoc(child, &frameDoc, nullptr), Error_BadArgument);
    EXPECT_EQ(Edr_getFrameFromDoc(nullptr, &frameDoc, &frameObj), Error_BadArgument);

    Edr_Obj_releaseHandle(parent, frame);
    Edr_Obj_releaseHandle(parent, proot);
    // Destroying the parent also ends the view, which drops its reference to the child: the count
    // goes from 2 to 1, and the test's own reference keeps the child alive.
    Edr_destroy(parent);
    EXPECT_EQ(child->parent, nullptr) << "the view let go of its document";
    EXPECT_EQ(child->refCount, 1u);
    EXPECT_EQ(Edr_isTop(child), 1);
    Edr_destroy(child);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  });
}

} // namespace
