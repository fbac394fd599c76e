// Copying objects and subtrees within and between documents.
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Copies objects with Edr_Obj_cloneCreate, within one document and from one document to another,
// and reads the copies back. The shape string gives the structure, with groups as their type
// numbers and texts as t, while textOf gives the content. A copy arrives without a parent and
// claimed once, so each test releases it in the document that received it, and a second document
// is destroyed only after its handles are released.
class Clone : public EdrTest {};

// The text comes back as a terminated block that the caller must free. Each unit is cut down to
// one char, so this suits only ASCII content. If the call leaves t null, the loop is skipped and
// the result is empty.
std::string textOf(Edr *doc, Edr_Obj obj) {
  uint16_t *t = nullptr;
  EXPECT_EQ(Edr_Obj_getText(doc, obj, &t), 0);
  std::string out;
  for (uint16_t *c = t; c != nullptr && *c != 0; c++) out += (char)*c;
  Pal_Mem_free(t);
  return out;
}

TEST_F(Clone, SingleObjectsAndSubtrees) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    const uint16_t hi[2] = {'h', 'i'};
    Edr_Obj g = nullptr, t = nullptr, e = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 7, &g), 0);
    ASSERT_EQ(Edr_Primitive_text(doc, g, Edr_InsertPosition_LastChild, &t, hi, 2), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, g, Edr_InsertPosition_LastChild, 8, &e), 0);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, g, nullptr), 0);
    ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, g, (const uint16_t *)u"lang", (const uint16_t *)u"en"), 0);

    Edr_Obj copy = nullptr;
    // The fourth argument chooses the depth: 0 copies the object alone, 1 copies everything below
    // it too.
    ASSERT_EQ(Edr_Obj_cloneCreate(doc, t, 0, doc, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(textOf(doc, copy), "hi");
    EXPECT_EQ(Edr_getParentObject(copy), nullptr) << "on the unattached list";
    EXPECT_EQ(refs(copy), 1u) << "claimed once";
    Edr_Obj_releaseHandle(doc, copy);

    ASSERT_EQ(Edr_Obj_cloneCreate(doc, g, 1, doc, &copy), 0);
    EXPECT_EQ(shape(copy), "7(t 8)");
    EXPECT_EQ(refs(Edr_getFirstObjectInGroup(copy)), 0u) << "only the root copy stays claimed";
    EXPECT_EQ(textOf(doc, Edr_getFirstObjectInGroup(copy)), "hi");
    uint16_t *lang = nullptr;
    ASSERT_EQ(Edr_Obj_getW3CPropertyString(doc, copy, (const uint16_t *)u"lang", &lang), 0);
    Pal_Mem_free(lang);
    Edr_Obj_releaseHandle(doc, copy);

    Edr_Obj shallow = nullptr;
    // A group copied with depth 0 comes without its children, hence "7" and not "7(t 8)".
    ASSERT_EQ(Edr_Obj_cloneCreate(doc, g, 0, doc, &shallow), 0);
    EXPECT_EQ(shape(shallow), "7");
    Edr_Obj_releaseHandle(doc, shallow);
    for (Edr_Obj o : {g, t, e}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(Clone, StyleNamesAreTranslatedBetweenDocuments) {
  withDoc([&](Edr *&src, Edr_Obj srcRoot) {
    Edr *dst = nullptr;
    Edr_Obj dstRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &dst, &dstRoot), 0);
    ASSERT_EQ(Edr_setStringDictionary(src, Ustrdict_create(nullptr)), 0);
    ASSERT_EQ(Edr_setStringDictionary(dst, Ustrdict_create(nullptr)), 0);
    // Offset the destination's ids so that the same text has another id there.
    int32_t pad = 0, note = 0;
    ASSERT_EQ(Edr_Dict_addCharString(dst, "padding", &pad), 0);
    ASSERT_EQ(Edr_Dict_addCharString(src, ".note", &note), 0);
    Edr_StyleSheet *srcSheet = nullptr, *dstSheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &srcSheet), 0);
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &dstSheet), 0);
    Edr_StyleRule *r = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&r), 0);
    Edr_StyleRule_setStyleNameSelector(r, note);
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    // The 6 is a marker: finding it again in the destination shows that the rule's properties
    // travelled with its selector.
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_Orphans, 6);
    Edr_StyleRule_addProperty(r, &p);
    ASSERT_EQ(Edr_StyleSheet_addRule(srcSheet, &r), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(src->styleData, srcSheet), 0);
    // The destination's sheet starts empty, so a rule found at index 0 after the copy can only
    // have been put there by the copy.
    ASSERT_EQ(Edr_StyleData_addStyleSheet(dst->styleData, dstSheet), 0);

    Edr_Obj g = nullptr;
    ASSERT_EQ(Edr_Primitive_group(src, srcRoot, Edr_InsertPosition_LastChild, 0, &g), 0);
    ASSERT_EQ(Edr_Obj_setGroupStyle(src, g, note), 0);
    Edr_Obj copy = nullptr;
    ASSERT_EQ(Edr_Obj_cloneCreate(src, g, 1, dst, &copy), 0);
    int32_t id = 0;
    ASSERT_EQ(Edr_Obj_getGroupStyleByIndex(dst, copy, 0, &id), 0);
    Edr_StyleRule *rule = Edr_StyleSheet_getRuleAt(dstSheet, 0);
    ASSERT_NE(rule, nullptr) << "the rule went into the destination's first sheet";
    // The id is compared with the copied rule's own selector and not with note, because ids are
    // numbered per document and note has a meaning only in src.
    EXPECT_EQ(id, Edr_StyleRule_getSimpleSelector(rule));
    EXPECT_EQ(Edr_StyleRule_getProperty(rule, Edr_StyleP_Orphans)->value.i, 6);
    Edr_Obj_releaseHandle(dst, copy);
    Edr_Obj_releaseHandle(src, g);
    Edr_Obj_releaseHandle(dst, dstRoot);
    Edr_destroy(dst);
  });
}

// Traversal callback. data points to the running count, and returning 0 lets the walk go on to the
// next object.
int countObjects(Edr *, Edr_Obj, int *, int *, void *data) {
  ++*(int *)data;
  return 0;
}

TEST_F(Clone, TenThousandObjectsCopyBetweenDocuments) {
  withDoc([&](Edr *&src, Edr_Obj srcRoot) {
    Edr *dst = nullptr;
    Edr_Obj dstRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &dst, &dstRoot), 0);
    Edr_Obj top = nullptr;
    ASSERT_EQ(Edr_Primitive_group(src, srcRoot, Edr_InsertPosition_LastChild, 1, &top), 0);
    const uint16_t word[4] = {'w', 'o', 'r', 'd'};
    for (int i = 0; i < 4999; i++) {
      Edr_Obj p = nullptr;
      ASSERT_EQ(Edr_Primitive_group(src, top, Edr_InsertPosition_LastChild, 2, &p), 0);
      // With null for the new handle, the text is not handed out and needs no release. The
      // paragraph group p is handed out, so it is released in each round.
      ASSERT_EQ(Edr_Primitive_text(src, p, Edr_InsertPosition_LastChild, nullptr, word, 4), 0);
      Edr_Obj_releaseHandle(src, p);
    }
    Edr_Obj copy = nullptr;
    ASSERT_EQ(Edr_Obj_cloneCreate(src, top, 1, dst, &copy), 0);
    int counted = 0;
    Edr_traverse(dst, countObjects, nullptr, &counted, 0, copy);
    // One top group plus 4999 groups with one text each: 1 + 2 * 4999 = 9999 objects.
    EXPECT_EQ(counted, 1 + 2 * 4999);
    // Looks at the far end of the copy, since a count alone would not show that the last text
    // arrived intact.
    Edr_Obj last = Edr_getGroupData(copy)->last;
    EXPECT_EQ(textOf(dst, Edr_getFirstObjectInGroup(last)), "word");
    Edr_Obj_releaseHandle(dst, copy);
    Edr_Obj_releaseHandle(src, top);
    Edr_Obj_releaseHandle(dst, dstRoot);
    Edr_destroy(dst);
  });
}

TEST_F(Clone, CopiesInOppositeDirectionsAtOnceFinish) {
  withDoc([&](Edr *&a, Edr_Obj aRoot) {
    Edr *b = nullptr;
    Edr_Obj bRoot = nullptr;
    ASSERT_EQ(Edr_create(ctx, &b, &bRoot), 0);
    // Both documents have id 0: the record address orders them.
    Edr_Obj ga = nullptr, gb = nullptr;
    ASSERT_EQ(Edr_Primitive_group(a, aRoot, Edr_InsertPosition_LastChild, 1, &ga), 0);
    ASSERT_EQ(Edr_Primitive_group(b, bRoot, Edr_InsertPosition_LastChild, 2, &gb), 0);
    for (int i = 0; i < 50; i++) {
      ASSERT_EQ(Edr_Primitive_group(a, ga, Edr_InsertPosition_LastChild, 3, nullptr), 0);
      ASSERT_EQ(Edr_Primitive_group(b, gb, Edr_InsertPosition_LastChild, 4, nullptr), 0);
    }
    int finished = 0;
    Edr_Obj toB = nullptr, toA = nullptr;
    // Both threads work on a and b in opposite roles. If each held its source while waiting for
    // its destination, neither could go on, so the two documents have to be taken in one common
    // order. The lambdas capture the locals by reference, so this function must stay alive until
    // both have finished.
    start([&] {
      EXPECT_EQ(Edr_Obj_cloneCreate(a, ga, 1, b, &toB), 0);
      finished++;
    }, 2);
    start([&] {
      EXPECT_EQ(Edr_Obj_cloneCreate(b, gb, 1, a, &toA), 0);
      finished++;
    }, 2);
    // The bound turns a deadlock into a failed check: after 1000000 yields the loop gives up and
    // finished is still below 2.
    for (int guard = 0; finished < 2 && guard < 1000000; guard++) Pal_Thread_yield(ctx);
    ASSERT_EQ(finished, 2);
    // Still 50 and not more: an arriving copy has no parent, so it adds nothing to the group that
    // the other thread is copying.
    EXPECT_EQ(Edr_Object_countChildren(toB), 50);
    EXPECT_EQ(Edr_Object_countChildren(toA), 50);
    Edr_Obj_releaseHandle(b, toB);
    Edr_Obj_releaseHandle(a, toA);
    Edr_Obj_releaseHandle(a, ga);
    Edr_Obj_releaseHandle(b, gb);
    Edr_Obj_releaseHandle(b, bRoot);
    Edr_destroy(b);
  });
}

} // namespace
