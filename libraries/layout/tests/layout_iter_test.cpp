// The layout iterator over document trees made with the model's
// constructors.
#include <gtest/gtest.h>

#include <string>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Builds a small styled document and hands a test an iterator over the root's content. walk()
// fixes the order for the tests: style sheet, then tree, then locks, then iterator. Objects a test
// wants to compare are captured by its build callback and checked in its body callback.
class Iter : public EdrTest {
protected:
  // The length is counted in UTF-16 units up to the terminator, which is not part of it: u"cd "
  // gives 3. A failed creation is recorded but does not stop the caller.
  Edr_Obj text(Edr *doc, Edr_Obj parent, const char16_t *s) {
    Edr_Obj t = nullptr;
    int n = 0;
    while (s[n] != 0) n++;
    EXPECT_EQ(Edr_Primitive_text(doc, parent, 2, &t, (const uint16_t *)s, n), 0);
    return t;
  }
  // Both are 0 until styleSheet() has added the names to the document's dictionary, so a build
  // callback has to read them when it runs, not before walk().
  int32_t blk = 0, tbox = 0;

  // Groups of type "blk" are blocks; "tbox" blocks are text boxes aligned
  // in the middle.
  void styleSheet(Edr *doc) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "blk", &blk), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "tbox", &tbox), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    // Each type gets a rule of its own with block display. The tbox rule gets a second property,
    // the middle alignment, which is what sets the two kinds apart in the stop-at-group test.
    for (int32_t t : {blk, tbox}) {
      Edr_StyleRule *r = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&r), 0);
      Edr_StyleRule_setTypeSelector(r, t);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_Block);
      Edr_StyleRule_addProperty(r, &p);
      if (t == tbox) {
        Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Middle);
        Edr_StyleRule_addProperty(r, &p);
      }
      ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    }
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);
  }
  Edr_Obj block(Edr *doc, Edr_Obj parent, int32_t type) { return group(doc, parent, type); }
  // Runs body with an iterator over root's content.
  void walk(std::function<void(Edr *, Edr_Obj)> build, std::function<void(Layout_Iter *, Edr *)> body) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      // Has to come before build, which may pass blk or tbox to block().
      styleSheet(doc);
      build(doc, root);
      Edr_readLockDocument(doc);
      int changed = 0;
      // Locked after build has run, since a build callback may look up a lineage and that needs
      // the sheets unlocked.
      Edr_StyleSheets_lock(doc, &changed);
      // From here on ctx is the style context and hides the fixture's own ctx, which styleSheet()
      // uses.
      Edr_Style_Context *ctx = nullptr;
      ASSERT_EQ(Edr_Style_Context_create(doc, &ctx, nullptr, root), 0);
      Layout_State *state = Layout_State_createFirstState(doc);
      Layout_Iter *it = nullptr;
      ASSERT_EQ(Layout_Iter_create(&it, state, root, ctx, 0), 0);
      // An ASSERT that fails inside body returns from body alone, so the teardown below still
      // runs. It goes in reverse order: the iterator before the state and style context it was
      // created with, the locks last.
      body(it, doc);
      Layout_Iter_destroy(it);
      Layout_State_destroy(state);
      Edr_Style_Context_destroy(ctx);
      Edr_StyleSheets_unlock(doc);
      Edr_readUnlockDocument(doc);
    });
  }
};

TEST_F(Iter, AnEmptySubtreeYieldsNothing) {
  walk([&](Edr *, Edr_Obj) {},
       [&](Layout_Iter *it, Edr *doc) {
        (void)doc;
         // Left uninitialised, so the null object can be relied on only if the call writes it. The
         // end of the content is a return of 0 with a null object, not an error code.
         Layout_Item item;
         ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
         EXPECT_EQ(item.object, nullptr);
       });
}

TEST_F(Iter, TextsWithBreaksRequeueAndCheckpoints) {
  Edr_Obj a = nullptr, b = nullptr, c = nullptr;
  walk(
      [&](Edr *doc, Edr_Obj root) {
        Edr_Obj span = group(doc, root, 3);
        a = text(doc, span, u"ab");
        b = text(doc, span, u"cd ");
        c = text(doc, root, u"ef");
      },
      [&](Layout_Iter *it, Edr *doc) {
        (void)doc;
        Layout_Item i1, i2, i3, end;
        ASSERT_EQ(Layout_Iter_getNextObj(it, &i1), 0);
        EXPECT_EQ(i1.object, a);
        EXPECT_EQ(i1.breakAfter, 0); // "ab" touches "cd "
        ASSERT_EQ(Layout_Iter_getNextObj(it, &i2), 0);
        EXPECT_EQ(i2.object, b);
        // The trailing space of "cd " allows a break before "ef".
        EXPECT_EQ(i2.breakAfter, 1);
        EXPECT_EQ(i2.floatGroup, 0);
        // Requeued at a new offset the count starts at 0; requeued again at
        // the same offset it grows.
        i2.offset = 1;
        Layout_Iter_requeueFrom(it, &i2);
        Layout_Item again;
        for (int round = 0; round < 3; round++) {
          ASSERT_EQ(Layout_Iter_getNextObj(it, &again), 0);
          EXPECT_EQ(again.object, b);
          EXPECT_EQ(again.offset, 1);
          EXPECT_EQ(again.requeueCount, round);
          if (round < 2) Layout_Iter_requeueFrom(it, &again);
        }
        // An object not handed out: entry 0 comes back with its own offset.
        Layout_Item stranger = {};
        // c has not been read yet at this point, so it is not in the queue. Its offset of 7 is
        // ignored and the walk restarts at a with offset 0.
        stranger.object = c;
        stranger.offset = 7;
        Layout_Iter_requeueFrom(it, &stranger);
        ASSERT_EQ(Layout_Iter_getNextObj(it, &again), 0);
        EXPECT_EQ(again.object, a);
        EXPECT_EQ(again.offset, 0);
        ASSERT_EQ(Layout_Iter_getNextObj(it, &again), 0); // b
        // a and b came back from the queue; c is now read for the first time.
        ASSERT_EQ(Layout_Iter_getNextObj(it, &i3), 0);
        EXPECT_EQ(i3.object, c);
        // At the end of the queue the checkpoint holds until something is read.
        Layout_Iter_setCheckPoint(it);
        EXPECT_TRUE(Layout_Iter_stillAtCheckPoint(it));
        ASSERT_EQ(Layout_Iter_getNextObj(it, &end), 0);
        EXPECT_EQ(end.object, nullptr);
        // Reading the end did not count as reading something, so the checkpoint still holds.
        EXPECT_TRUE(Layout_Iter_stillAtCheckPoint(it));
        // Revert to the start of the line after a flush.
        Layout_Iter_flushLine(it);
        EXPECT_EQ(it->count, 0);
        // Deferred items come back in order.
        ASSERT_EQ(Layout_Iter_defer(it, &i1), 0);
        ASSERT_EQ(Layout_Iter_defer(it, &i3), 0);
        Layout_Item d;
        Layout_Iter_getNextDeferred(it, &d);
        EXPECT_EQ(d.object, a);
        Layout_Iter_getNextDeferred(it, &d);
        EXPECT_EQ(d.object, c);
        Layout_Iter_getNextDeferred(it, &d);
        EXPECT_EQ(d.object, nullptr);
      });
}

TEST_F(Iter, StopAtGroupEndsTheLineExceptForAlignedTextBoxes) {
  Edr_Obj box = nullptr, plain = nullptr;
  walk(
      [&](Edr *doc, Edr_Obj root) {
        box = block(doc, root, tbox);
        text(doc, box, u"x");
        plain = block(doc, root, blk);
        text(doc, plain, u"y");
      },
      [&](Layout_Iter *it, Edr *doc) {
        (void)doc;
        Layout_Iter_StopAtGroup(it);
        Layout_Item item;
        ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
        // The text box is handed out as a whole: the next read gives null, not the "x" inside it.
        EXPECT_EQ(item.object, box);
        ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
        EXPECT_EQ(item.object, nullptr); // the plain block ends the line
        Layout_Iter_AllowGroup(it);
        ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
        // The block that ended the line was not lost. Once groups are allowed again, the next read
        // returns it.
        EXPECT_EQ(item.object, plain);
      });
}

TEST_F(Iter, AdvancesToALineage) {
  Edr_Obj target = nullptr;
  Edr_Lineage *lineage = nullptr;
  walk(
      [&](Edr *doc, Edr_Obj root) {
        text(doc, root, u"one ");
        Edr_Obj span = group(doc, root, 3);
        text(doc, span, u"two ");
        target = text(doc, span, u"three");
        // Lineages are made with the style sheets unlocked.
        ASSERT_EQ(Edr_Obj_findLineage(doc, target, &lineage), 0);
        Edr_Obj_releaseHandle(doc, span);
      },
      [&](Layout_Iter *it, Edr *) {
        // item starts with a null object so that the loop below makes its first read.
        Layout_Item first = {}, item = {};
        ASSERT_EQ(Layout_Iter_getNextObj(it, &first), 0); // "one " is queued
        // Puts "one " back, so the iterator has a pending item when it is told to advance.
        Layout_Iter_requeueFrom(it, &first);
        ASSERT_EQ(Layout_Iter_advanceToObjectLineage(it, lineage), 0);
        // The walk resumes at the span on the lineage, then its texts.
        for (int i = 0; i < 3 && item.object != target; i++) ASSERT_EQ(Layout_Iter_getNextObj(it, &item), 0);
        // The loop gives up after three reads, so this fails if the walk has not reached the
        // target by then.
        EXPECT_EQ(item.object, target);
      });
  // The caller owns the lineage. It is freed after walk() returns because the body still passes it
  // to the iterator.
  Pal_Mem_free(lineage);
}

} // namespace
