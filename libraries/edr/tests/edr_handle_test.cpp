/*
 * Checks that claiming and releasing objects moves their reference count correctly, and that kind
 * queries and flag setters cope with null and with objects of the wrong kind. The first test
 * forces a group's flags word into a chosen state, runs one operation on it and compares error,
 * count and remaining bits, going through the whole table twice with different surrounding bits.
 * The second works on a small tree of groups and a text. Both get their document from withDoc and
 * give back the handles they hold before it ends.
 */
#include <gtest/gtest.h>

#include "libraries/edr/tests/edr_fixture.h"

namespace {

// Each case sets up an object's count and finalised flag, then claims or
// releases it through one entry; the flags word must change only in the
// count bits, and only as the case says.
struct HandleCase {
  const char *what;
  uint32_t count;
  bool finalised;
  // The Handle entries refuse a count of 0 as dead, while ObjectClaim may take it from 0 to 1. The
  // release entries return nothing, so their rows expect error 0.
  enum Op { ClaimHandle, HandleClaim, ObjectClaim, Release, ObjectRelease, Valid } op;
  int error;
  uint32_t countAfter;
};

// Rows cover both ends of the count: a claim at 0xFFFF fails instead of carrying into neighbouring
// bits, and a release at 0 stays at 0 instead of borrowing from them.
const HandleCase handleCases[] = {
    {"claiming a dead handle", 0, false, HandleCase::ClaimHandle, Error_Edr_DeadHandle, 0},
    {"claiming a dead handle under the lock", 0, false, HandleCase::HandleClaim, Error_Edr_DeadHandle, 0},
    {"a first internal reference to a dead handle", 0, false, HandleCase::ObjectClaim, 0, 1},
    {"claiming a live handle", 3, false, HandleCase::ClaimHandle, 0, 4},
    {"claiming a finalised object", 2, true, HandleCase::ClaimHandle, Error_Edr_Finalised, 2},
    {"an internal reference to a finalised object", 0, true, HandleCase::ObjectClaim, Error_Edr_Finalised, 0},
    {"claiming a full count", 0xFFFF, false, HandleCase::ClaimHandle, Error_Edr_RefCountFull, 0xFFFF},
    {"an internal reference on a full count", 0xFFFF, false, HandleCase::ObjectClaim, Error_Edr_RefCountFull, 0xFFFF},
    {"releasing at 0", 0, false, HandleCase::Release, 0, 0},
    {"releasing a live handle", 2, false, HandleCase::Release, 0, 1},
    {"an internal release at 0", 0, false, HandleCase::ObjectRelease, 0, 0},
    {"a full count is released", 0xFFFF, false, HandleCase::Release, 0, 0xFFFE},
    {"validity of a dead handle", 0, false, HandleCase::Valid, Error_Edr_DeadHandle, 0},
    {"validity of a live handle", 1, false, HandleCase::Valid, 0, 1},
};

TEST_F(EdrTest, ClaimsAndReleasesFollowTheCountAndTouchNoOtherBit) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 7);
    // Drops the handle group() returned, since the loop writes the count itself; the object stays
    // in the tree and remains usable.
    Edr_Obj_releaseHandle(doc, g);
    // The first pass leaves the other bits clear, the second sets many of them, so a stray set and
    // a stray clear both show. Finalised is left out because each row decides it.
    for (uint32_t others : {0u, 0xFFF0000Fu & ~(uint32_t)Edr_Flag_Finalised}) {
      for (const HandleCase &c : handleCases) {
        SCOPED_TRACE(c.what);
        // The kind comes from the object itself, so it survives from row to row and g remains a
        // group.
        uint32_t kept = (g->flags & Edr_Flag_KindMask) | (others & ~(Edr_Flag_KindMask | Edr_Flag_RefMask));
        g->flags = kept | (c.count << Edr_Flag_RefShift) | (c.finalised ? (uint32_t)Edr_Flag_Finalised : 0u);
        // Starts as root, so a failed claim that wrote to it would be noticed.
        Edr_Obj out = root;
        int err = 0;
        switch (c.op) {
        case HandleCase::ClaimHandle:
          err = Edr_Obj_claimHandle(doc, g, &out);
          EXPECT_EQ(out, err == 0 ? g : root) << "out is set only on success";
          break;
        case HandleCase::HandleClaim:
          Edr_readLockDocument(doc);
          err = Edr_Handle_claimReference(doc, g);
          Edr_readUnlockDocument(doc);
          break;
        case HandleCase::ObjectClaim:
          err = Edr_Object_claimReference(doc, g);
          break;
        case HandleCase::Release:
          Edr_Obj_releaseHandle(doc, g);
          break;
        case HandleCase::ObjectRelease:
          Edr_Object_releaseReference(doc, g);
          break;
        case HandleCase::Valid:
          err = Edr_Obj_handleValid(doc, g);
          break;
        }
        EXPECT_EQ(err, c.error);
        EXPECT_EQ(refs(g), c.countAfter);
        EXPECT_EQ(g->flags & ~Edr_Flag_RefMask, kept | (c.finalised ? (uint32_t)Edr_Flag_Finalised : 0u));
      }
    }
    // Undoes the forced bits, such as Finalised or a leftover count, before the document is
    // destroyed.
    g->flags = (uint32_t)Edr_ObjectType_Group | Edr_Flag_Dom;
  });
}

TEST_F(EdrTest, KindQueriesAndFlagSettersAnswerForNullAndWrongKinds) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(Edr_Obj_handleValid(doc, nullptr), 0);
    EXPECT_EQ(Edr_Obj_getType(nullptr, root), Edr_ObjectType_None);
    EXPECT_EQ(Edr_Obj_getType(doc, nullptr), Edr_ObjectType_None);
    EXPECT_EQ(Edr_Obj_isGroup(doc, root), 1);
    static const uint16_t ab[] = {'a', 'b'};
    Edr_Obj text = nullptr;
    ASSERT_EQ(Edr_Primitive_text(doc, root, 2, &text, ab, 2), 0);
    EXPECT_EQ(Edr_Obj_isText(doc, text), 1);
    EXPECT_EQ(Edr_Obj_isGroup(doc, text), 0);
    EXPECT_EQ(Edr_Obj_groupValid(doc, text), Error_Edr_NotGroup);
    uint32_t before = text->flags;
    EXPECT_EQ(Edr_Obj_setDomStatus(doc, text, 0), Error_Edr_NotGroup);
    // A refused setter must leave the whole flags word as it was.
    EXPECT_EQ(text->flags, before);
    EXPECT_EQ(Edr_Obj_setDomStatus(doc, root, 0), 0);
    EXPECT_EQ(Edr_Internal_isDomObject(root), 0);
    // Any nonzero status counts as set, so 3 reads back as 1; this also gives root its Dom flag
    // back.
    EXPECT_EQ(Edr_Obj_setDomStatus(doc, root, 3), 0);
    EXPECT_EQ(Edr_Internal_isDomObject(root), 1);

    Edr_Obj g = group(doc, root, 1);
    Edr_Obj inner = group(doc, g, 2);
    EXPECT_EQ(Edr_Obj_isExcludedFromSearch(doc, g), 0);
    Edr_Obj_excludeFromSearch(doc, g);
    EXPECT_EQ(Edr_Obj_isExcludedFromSearch(doc, g), 1);
    // Exclusion is inherited: inner was never marked itself, but its parent g was. The text is a
    // sibling of g and stays searchable.
    EXPECT_EQ(Edr_Obj_isExcludedFromSearch(doc, inner), 1);
    EXPECT_EQ(Edr_Obj_isExcludedFromSearch(doc, text), 0);
    EXPECT_EQ(Edr_Obj_isExcludedFromSearch(doc, nullptr), 0);

    // Clears the mark left by building the tree, so that the check below proves the placeholder
    // setter sets it.
    g->flags &= ~(uint32_t)Edr_Flag_Changed;
    Edr_Obj_setPlaceHolderState(doc, g, 1);
    EXPECT_EQ(Edr_Obj_isPlaceHolder(doc, g), 1);
    EXPECT_EQ(Edr_isObjectChanged(g), 1);
    // On a text the setter has no effect and reports nothing.
    Edr_Obj_setPlaceHolderState(doc, text, 1);
    EXPECT_EQ(Edr_Obj_isPlaceHolder(doc, text), 0);
    EXPECT_EQ(Edr_Obj_isAnnotation(doc, g), 0);
    EXPECT_EQ(Edr_Object_isWidget(g), 0);

    for (Edr_Obj o : {text, g, inner}) Edr_Obj_releaseHandle(doc, o);
  });
}

} // namespace
