/*
 * Runs short scripted edits on small paragraph documents and checks the text, the number of
 * recorded versions and the current version that result. Tests build a Paras document inside
 * withFlowDoc, edit it through the model's calls, usually between startTransaction and
 * stopTransaction, and then move between versions with switchToVersion. Whether anything is
 * recorded depends on the fixture's history field, which has to hold its value before SetUp runs.
 * Expected texts use the dump's form, with '~' for a paragraph mark and '|' between paragraphs.
 */
#include <gtest/gtest.h>

#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/editing/tests/edit_fixture.h"
#include "libraries/platform/event/event.h"

using namespace edit_test;

class History : public EditTest {};

class HistoryOff : public EditTest {
protected:
  // SetUp turns history into the EdrChangesetSupport property, and gtest runs SetUp after the
  // constructor; a value assigned in a test body would come too late.
  HistoryOff() { history = false; }
};

namespace {

// The length passed on counts UTF-16 units without the closing zero, so u"yyy" is passed as 3.
int replace(Edr *doc, Edr_Obj t, const char16_t *s) {
  size_t n = std::char_traits<char16_t>::length(s);
  return Edr_Obj_setText(doc, t, (const uint16_t *)s, (int32_t)n);
}

} // namespace

TEST_F(HistoryOff, EverythingIsHarmlessAndNothingIsRecorded) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    EXPECT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    // With the history off, starting reports success yet opens nothing, so callers need not ask
    // first whether the history is on.
    EXPECT_EQ(Edr_ChangeSet_isTransactionStarted(doc), 0);
    ASSERT_EQ(replace(doc, p.runs[0][0], u"xy"), 0);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), 0);
    // Even a negative version is accepted here, and neither switch touches the text: it stays
    // "xy~".
    EXPECT_EQ(Edr_ChangeSet_switchToVersion(doc, -1), 0);
    EXPECT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0);
    EXPECT_EQ(p.text(), "xy~");
  });
}

// The transaction rules, each case a script over one text object: s start,
// t stop, c cancel, x replace the text (by "1", "2" ... in turn), u undo,
// r redo; then the expected count, current version and text.
TEST_F(History, TransactionsMakeVersions) {
  struct Case {
    const char *script;
    int count, current;
    const char *text;
  } cases[] = {
      {"sxt", 1, 1, "1~"},
      {"ssxtt", 1, 1, "1~"},     // nested: one version
      {"st", 0, 0, "ab~"},        // nothing recorded: none
      {"sxc", 0, 0, "1~"},        // cancel keeps the change, drops the version
      {"ssxctt", 1, 1, "1~"},     // an inner cancel only lowers the nesting
      {"sxtsxtu", 2, 1, "1~"},
      {"sxtsxtuu", 2, 0, "ab~"},
      {"sxtsxtuur", 2, 1, "1~"},
      {"sxtsxtuusxt", 1, 1, "3~"}, // a new version drops the redo versions
      {"sxxtu", 1, 0, "ab~"},      // undo runs a version's records backwards
      {"sxxtur", 1, 1, "2~"},
  };
  // A new document for each script makes both the version numbers and the replacement digit start
  // afresh.
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      Paras p(doc, root, {"ab"});
      // A one-character string whose digit goes up with each x and is not set back by an undo. In
      // "sxtsxtuusxt" the two undone edits used 1 and 2, so the last one writes 3.
      char16_t next[2] = {u'1', 0};
      for (const char *s = c.script; *s; s++) {
        switch (*s) {
        case 's': ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0); break;
        case 't': Edr_ChangeSet_stopTransaction(doc); break;
        case 'c': Edr_ChangeSet_cancelTransaction(doc); break;
        case 'x':
          ASSERT_EQ(replace(doc, p.runs[0][0], next), 0);
          next[0]++;
          break;
        case 'u':
          // Undo is no call of its own: it is a switch to the version one below the current one,
          // and redo to the one above.
          ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) - 1), 0);
          break;
        case 'r':
          ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, Edr_ChangeSet_getCurrentVersion(doc) + 1), 0);
          break;
        }
      }
      // Undone versions still count until a new one replaces them, so "sxtsxtuu" ends with count 2
      // but current 0.
      EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), c.count) << c.script;
      EXPECT_EQ(Edr_ChangeSet_getCurrentVersion(doc), c.current) << c.script;
      EXPECT_EQ(p.text(), c.text) << c.script;
    });
  }
}

TEST_F(History, SwitchingWhileATransactionIsOpenIsRefused) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    // One finished version comes first, so that version 0 is a real place to go back to when the
    // switch is refused.
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(replace(doc, p.runs[0][0], u"x"), 0);
    Edr_ChangeSet_stopTransaction(doc);
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    EXPECT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 8);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_EQ(p.text(), "x~");
  });
}

// Each change of the history is told with information event 50.
TEST_F(History, EveryChangeIsAnnounced) {
  // Static because a member function of a local class cannot use the test's automatic variables;
  // hence the reset, as the value would outlive a repeated run.
  static int events;
  events = 0;
  struct Rec {
    static void info(Kelda_Context *, Event *e, void *, int *) {
      if (((Edr_InfoEvent *)e->payload)->kind == Edr_ChangeSet_InfoEvent) events++;
    }
  };
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    ASSERT_EQ(Event_registerHandler(ctx, ctx->events, Event_Type_Information, Rec::info, nullptr), 0);
    // Building the paragraphs may have queued events too; they are delivered and then wiped from
    // the count before the edit starts.
    drainDocumentEvents(ctx);
    events = 0;
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    ASSERT_EQ(replace(doc, p.runs[0][0], u"x"), 0);
    Edr_ChangeSet_stopTransaction(doc);
    ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0);
    drainDocumentEvents(ctx);
    EXPECT_EQ(events, 3); // start, stop, switch
    Event_deregisterHandler(ctx->events, Event_Type_Information, Rec::info, nullptr);
  });
}

// Tree changes made through the model's own calls, undone and redone to
// the same paragraphs.
TEST_F(History, TreeChangesUndoAndRedo) {
  // The edits are plain function pointers, so the lambdas capture nothing and get the document and
  // paragraphs as arguments.
  struct Case {
    const char *name;
    void (*edit)(Edr *doc, Paras &p);
    const char *after;
  } cases[] = {
      {"delete first child",
       [](Edr *doc, Paras &p) {
         // "a/b" gives the first paragraph two spans; the parent of its first text is the span
         // holding "a".
         Edr_Obj span = p.runs[0][0]->parent;
         Edr_Object_claimReference(doc, span);
         ASSERT_EQ(Edr_Obj_destroy(doc, span), 0);
       },
       "b~|cd~"},
      {"delete later child",
       [](Edr *doc, Paras &p) {
         Edr_Obj span = p.runs[0][1]->parent;
         Edr_Object_claimReference(doc, span);
         ASSERT_EQ(Edr_Obj_destroy(doc, span), 0);
       },
       "a~|cd~"},
      {"insert new",
       [](Edr *doc, Paras &p) {
         ASSERT_EQ(Edr_Primitive_text(doc, p.runs[1][0], Edr_InsertPosition_Before, nullptr, (const uint16_t *)u"N", 1),
                   0);
       },
       "ab~|Ncd~"},
      {"move a paragraph",
       [](Edr *doc, Paras &p) { ASSERT_EQ(Edr_insertObject(doc, p.blocks[0], Edr_InsertPosition_Before, p.blocks[1], nullptr), 0); },
       "cd~|ab~"},
      {"replace text twice",
       [](Edr *doc, Paras &p) {
         // Both replacements land in one version, so a single switch to version 0 must bring back
         // "cd" and not stop at "x".
         ASSERT_EQ(replace(doc, p.runs[1][0], u"x"), 0);
         ASSERT_EQ(replace(doc, p.runs[1][0], u"yyy"), 0);
       },
       "ab~|yyy~"},
      {"split text", [](Edr *doc, Paras &p) { ASSERT_EQ(Edr_Obj_splitText(doc, p.runs[1][0], 1, nullptr), 0); }, "ab~|cd~"},
  };
  for (const Case &c : cases) {
    withFlowDoc([&](Edr *&doc, Edr_Obj root) {
      Paras p(doc, root, {"a/b", "cd"});
      std::string before = p.text();
      ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
      c.edit(doc, p);
      Edr_ChangeSet_stopTransaction(doc);
      // Splitting leaves the text the same, so for that case the version count below is what shows
      // that something was recorded.
      EXPECT_EQ(p.text(), c.after) << c.name;
      ASSERT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), 1) << c.name;
      ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0) << c.name;
      EXPECT_EQ(p.text(), before) << c.name;
      ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 1), 0) << c.name;
      EXPECT_EQ(p.text(), c.after) << c.name;
      // Undoing a second time checks that the redo left the version's records fit to be run
      // backwards again.
      ASSERT_EQ(Edr_ChangeSet_switchToVersion(doc, 0), 0) << c.name;
      EXPECT_EQ(p.text(), before) << c.name;
    });
  }
}

TEST_F(History, MakersRecordNothingWithoutATransactionAndRefusePosition3) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    // Measured once the paragraphs exist, so that a difference at the end can only come from the
    // three calls below.
    size_t bytes = Pal_Mem_Test_allocatedBytes();
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    EXPECT_EQ(Edr_ChangeSet_Tree_deleteObject(doc, p.runs[0][0]), 0);
    EXPECT_EQ(Edr_ChangeSet_Tree_replaceText(doc, p.runs[0][0], (const uint16_t *)u"x", 1), 0);
    // The position is judged even though no transaction is open: 8 comes back where the two valid
    // calls above return 0.
    EXPECT_EQ(Edr_ChangeSet_Tree_insertObject(doc, p.blocks[0], 3, p.runs[0][0], nullptr, 0), 8);
    Edr_writeUnlockDocument(doc);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), bytes);
  });
}

// A change that cannot be recorded is not made, so that current stays a
// version the document really reached.
TEST_F(History, AnUnrecordableChangeIsNotMade) {
  withFlowDoc([&](Edr *&doc, Edr_Obj root) {
    Paras p(doc, root, {"ab"});
    ASSERT_EQ(Edr_ChangeSet_startTransaction(doc), 0);
    Pal_Mem_Test_failAllocation(1, 0);
    int err = replace(doc, p.runs[0][0], u"xyz");
    // Disarmed before anything else runs, so that the forced failure cannot hit the stop or the
    // checks that follow.
    Pal_Mem_Test_disarm();
    EXPECT_EQ(err, Error_OutOfMemory);
    Edr_ChangeSet_stopTransaction(doc);
    EXPECT_EQ(p.text(), "ab~");
    // The transaction closes with nothing recorded and so makes no version, as in the "st" script.
    EXPECT_EQ(Edr_ChangeSet_getNumberOfChangeSets(doc), 0);
  });
}
