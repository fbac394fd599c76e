// Group style names, the three group rules and the document's shared rule
// table, and computed styles read through the cascade.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/drawing/edr_drawing.h"

namespace {

// Checks how groups hold style names and style rules, and how those feed computed styles, wrapping
// answers and drawing shapes. Public setters change a group, then the tests read it back through
// getters or look straight into the group data and the document's rule table. Rules made by
// numberRule are handed over to the group, the table or a style sheet, whereas rules and lists
// from getters belong to the test. Calls on internal functions are bracketed by the document lock,
// and some tests make allocation fail to show that a group keeps its old state.
class GroupStyle : public EdrTest {};

// Builds a rule with a single numeric property. EXPECT is used because a fatal ASSERT returns
// without a value, which a function returning a pointer cannot do. Callers pass the rule on and do
// not destroy it themselves.
Edr_StyleRule *numberRule(int32_t type, int32_t n) {
  Edr_StyleRule *r = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&r), 0);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, n);
  EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  return r;
}

// Accepts null as empty, so a getter that yields no text can be compared like one that does.
std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

// Byte-wise widening for ASCII text. Most callers pass data() with size(), so the terminator is
// not counted as a character.
std::u16string wideText(const char *s) {
  std::u16string w;
  for (; *s != 0; s++) w += (char16_t)*s;
  return w;
}

TEST_F(GroupStyle, StyleNamesStaySortedAndClassTextRoundTrips) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj g = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g), 0);
    // Names arrive out of order and are added one at a time; each is put in its place, giving 10,
    // 20, 30.
    for (int32_t id : {30, 10, 20}) ASSERT_EQ(Edr_Obj_setGroupStyle(doc, g, id), 0);
    // Zero ends a list of names, so adding it must leave the list alone instead of cutting it
    // short.
    ASSERT_EQ(Edr_Obj_setGroupStyle(doc, g, 0), 0);
    int32_t *ids = nullptr;
    ASSERT_EQ(Edr_Obj_getGroupStyles(doc, g, &ids), 0);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," + std::to_string(ids[2]) + "," +
                  std::to_string(ids[3]),
              "10,20,30,0");
    Pal_Mem_free(ids);
    // Starts at -1 so that the 0 expected for an index past the end must have been written by the
    // call.
    int32_t id = -1;
    EXPECT_EQ(Edr_Obj_getGroupStyleByIndex(doc, g, 5, &id), 0);
    EXPECT_EQ(id, 0) << "past the end";
    EXPECT_EQ(Edr_Obj_getGroupStyleByIndex(doc, g, -3, &id), 0);
    EXPECT_EQ(id, 10) << "below zero gives the first";
    EXPECT_EQ(Edr_Obj_getGroupStyleByIndex(doc, nullptr, 0, &id), Error_MissingArgument);

    // Class text: one name per word with a leading ".", read back as words.
    std::u16string text = wideText("  title\tbody ");
    // Replaces the three names set before, it does not add to them. The leading spaces, the tab
    // and the trailing space only separate words and produce no empty names.
    ASSERT_EQ(Edr_Obj_setGroupStyleString(doc, g, (const uint16_t *)text.data(), text.size()), 0);
    uint16_t *back = nullptr;
    ASSERT_EQ(Edr_Obj_getGroupStyleString(doc, g, &back), 0);
    // The ids depend on how the dictionary numbers its words, so the expected order is worked out
    // from them and not written down.
    int32_t title = 0, body = 0;
    Edr_Dict_findCharString(doc, ".title", &title);
    Edr_Dict_findCharString(doc, ".body", &body);
    EXPECT_NE(title, 0);
    EXPECT_EQ(narrow(back), title < body ? "title body" : "body title") << "ascending id order";
    Pal_Mem_free(back);

    // Only spaces: no list, and no change recorded.
    Edr_Obj plain = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &plain), 0);
    // Making the group may itself have marked it, so the flag is cleared to isolate the call
    // below.
    plain->flags &= ~(uint32_t)Edr_Flag_Changed;
    std::u16string spaces = wideText("   ");
    ASSERT_EQ(Edr_Obj_setGroupStyleString(doc, plain, (const uint16_t *)spaces.data(), spaces.size()), 0);
    EXPECT_EQ(Edr_Group_styleNameAt(Edr_getGroupData(plain), 0), 0);
    EXPECT_FALSE(Edr_isObjectChanged(plain));
    back = (uint16_t *)Pal_Mem_malloc(4);
    EXPECT_EQ(Edr_Obj_getGroupStyleString(doc, plain, &back), 0);
    EXPECT_EQ(back, nullptr);

    int yes = -1;
    ASSERT_EQ(Edr_Obj_isBackground(doc, g, &yes), 0);
    EXPECT_EQ(yes, 0);
    // This name has no leading ".", unlike those made from class text. Adding it beside title and
    // body is enough to turn the answer to 1.
    int32_t background = 0;
    Edr_Dict_findCharString(doc, "Background", &background);
    ASSERT_EQ(Edr_Obj_setGroupStyle(doc, g, background), 0);
    ASSERT_EQ(Edr_Obj_isBackground(doc, g, &yes), 0);
    EXPECT_EQ(yes, 1);

    Edr_Obj text16 = nullptr;
    const uint16_t t[1] = {'x'};
    ASSERT_EQ(Edr_Primitive_text(doc, g, Edr_InsertPosition_LastChild, &text16, t, 1), 0);
    // Only groups carry style names; a text object is refused.
    EXPECT_EQ(Edr_Obj_setGroupStyle(doc, text16, 5), Error_Edr_NotGroup);
    for (Edr_Obj o : {g, plain, text16}) Edr_Obj_releaseHandle(doc, o);
  });
}

// A group of one style name holds it in itself, however many groups have
// it, and takes one 64-byte heap block; a group given a second name gets a
// list of its own in its optional record, the others keep theirs, and a
// group set back to one name holds it in itself again.
TEST_F(GroupStyle, GroupsOfOneNameHoldItThemselvesInOneSmallBlock) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    std::vector<Edr_Obj> groups;
    for (int i = 0; i < 100; i++) {
      Edr_Obj g = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &g), 0);
      ASSERT_EQ(Edr_Obj_setGroupStyle(doc, g, 7), 0);
      groups.push_back(g);
    }
    // The object and its group data share a block, so their sizes are added before rounding. A new
    // field in either struct that pushes the sum past 64 bytes fails here.
    EXPECT_EQ(Pal_Mem_blockSize(sizeof(Edr_Object) + sizeof(Edr_Group)), 64u);
    for (Edr_Obj g : groups) {
      EXPECT_EQ(Edr_getGroupData(g)->styleName, 7);
      // No optional record is made for a single name. Readers still see a list that ends in zero:
      // index 0 gives 7 and index 1 gives 0.
      EXPECT_EQ(Edr_getGroupData(g)->optional, nullptr);
      EXPECT_EQ(Edr_Group_styleNameAt(Edr_getGroupData(g), 0), 7);
      EXPECT_EQ(Edr_Group_styleNameAt(Edr_getGroupData(g), 1), 0);
    }
    // A list set whole, and one copied from another group, are held so too.
    Edr_Obj set = nullptr, copied = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &set), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &copied), 0);
    // The count passed with this array is 2, as it includes the terminating zero.
    const int32_t one[2] = {7, 0};
    ASSERT_EQ(Edr_Obj_setGroupStyles(doc, set, one, 2), 0);
    ASSERT_EQ(Edr_Obj_copyGroupTypeAndStyles(doc, copied, groups[5]), 0);
    for (Edr_Obj g : {set, copied}) {
      EXPECT_EQ(Edr_getGroupData(g)->styleName, 7);
      EXPECT_EQ(Edr_getGroupData(g)->optional, nullptr);
    }
    // A second name: an own list, the others unchanged.
    ASSERT_EQ(Edr_Obj_setGroupStyle(doc, groups[3], 5), 0);
    // Has room for one name and its terminator, for a group that holds its name in itself. A group
    // with a list returns that list instead, so the pointer differs from buffer and must not be
    // freed.
    int32_t buffer[2];
    const int32_t *own = Edr_Group_styleNames(Edr_getGroupData(groups[3]), buffer);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, buffer);
    // A group uses one place or the other: while the list exists, the single-name field is 0.
    EXPECT_EQ(Edr_getGroupData(groups[3])->styleName, 0);
    EXPECT_EQ(own[0], 5);
    EXPECT_EQ(own[1], 7);
    EXPECT_EQ(own[2], 0);
    int32_t *ids = nullptr;
    ASSERT_EQ(Edr_Obj_getGroupStyles(doc, groups[3], &ids), 0);
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(ids[1], 7);
    EXPECT_EQ(ids[2], 0);
    Pal_Mem_free(ids);
    EXPECT_EQ(Edr_getGroupData(groups[4])->styleName, 7);
    // Back to one name: held in the group again, the list gone.
    ASSERT_EQ(Edr_Obj_setGroupStyles(doc, groups[3], one, 2), 0);
    EXPECT_EQ(Edr_getGroupData(groups[3])->styleName, 7);
    // The optional record itself stays once made; only its list pointer goes back to null.
    EXPECT_EQ(Edr_getGroupData(groups[3])->optional->styleNames, nullptr);
    // Without memory for an own list the group keeps what it had.
    const int32_t two[3] = {5, 9, 0};
    // Two names need a list, so this call has to allocate. The old name may be dropped only after
    // the list is there, or a failure would leave the group with no names.
    Pal_Mem_Test_failAllocation(1, 1);
    EXPECT_EQ(Edr_Obj_setGroupStyles(doc, set, two, 3), Error_OutOfMemory);
    Pal_Mem_Test_disarm();
    EXPECT_EQ(Edr_getGroupData(set)->styleName, 7);
    EXPECT_EQ(Edr_Group_styleNameAt(Edr_getGroupData(set), 1), 0);
    // The names swap with a saved pair, allocating nothing.
    ASSERT_EQ(Edr_Obj_setGroupStyles(doc, set, two, 3), 0);
    int32_t savedOne = 0, *savedMany = nullptr;
    // The pair mirrors the group's two places: one name comes back as 7 and null, a list as 0 and
    // a pointer.
    ASSERT_EQ(Edr_Obj_getGroupStyleNames(doc, groups[0], &savedOne, &savedMany), 0);
    EXPECT_EQ(savedOne, 7);
    EXPECT_EQ(savedMany, nullptr);
    ASSERT_EQ(Edr_Obj_getGroupStyleNames(doc, set, &savedOne, &savedMany), 0);
    EXPECT_EQ(savedOne, 0);
    ASSERT_NE(savedMany, nullptr);
    EXPECT_EQ(savedMany[1], 9);
    // Puts the group back to a single name, so that the swap exchanges two different forms.
    ASSERT_EQ(Edr_Obj_setGroupStyles(doc, set, one, 2), 0);
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    // Armed only around the swap, so any allocation inside it would turn into an error.
    Pal_Mem_Test_failAllocation(1, 0);
    EXPECT_EQ(Edr_Internal_Obj_swapGroupStyleNames(set, &savedOne, &savedMany), 0);
    Pal_Mem_Test_disarm();
    Edr_writeUnlockDocument(doc);
    // Both sides have changed places: the group has 5 and 9 again, and the saved pair holds 7 and
    // null. The list now belongs to the group, so the test has nothing to free.
    EXPECT_EQ(Edr_Group_styleNameAt(Edr_getGroupData(set), 1), 9);
    EXPECT_EQ(savedOne, 7);
    EXPECT_EQ(savedMany, nullptr);
    for (Edr_Obj g : groups) Edr_Obj_releaseHandle(doc, g);
    for (Edr_Obj g : {set, copied}) Edr_Obj_releaseHandle(doc, g);
  });
}

TEST_F(GroupStyle, EqualRulesShareOneTableEntryUntilTheLastUseGoes) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj a = nullptr, b = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 1, &a), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 2, &b), 0);
    // The two rules are separate objects with equal content. Sharing goes by content, so the
    // second set finds the first one's entry and raises its uses to 2.
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, a, numberRule(Edr_StyleP_Orphans, 3)), 0);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, b, numberRule(Edr_StyleP_Orphans, 3)), 0);
    ASSERT_EQ(doc->sharedRuleCount, 1);
    EXPECT_EQ(doc->sharedRules[0].uses, 2);
    EXPECT_EQ(Edr_getGroupData(a)->optional->inlineStyleRule, Edr_getGroupData(b)->optional->inlineStyleRule);
    // The group gives up its use of the old rule, 2 going down to 1, and the new value gets an
    // entry of its own.
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, a, numberRule(Edr_StyleP_Orphans, 4)), 0);
    ASSERT_EQ(doc->sharedRuleCount, 2);
    // The table is sorted by content, so b's entry is found by its pointer and not by a fixed
    // position.
    int other = doc->sharedRules[0].rule == Edr_getGroupData(b)->optional->inlineStyleRule ? 0 : 1;
    EXPECT_EQ(doc->sharedRules[other].uses, 1);
    EXPECT_LT(Edr_StyleRule_compare(doc->sharedRules[0].rule, doc->sharedRules[1].rule), 0) << "kept sorted";
    // Null takes the rule off the group. It was the last use of the entry with 3, so the count
    // goes from 2 to 1.
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, b, nullptr), 0);
    EXPECT_EQ(doc->sharedRuleCount, 1) << "the last use removes the entry";

    // A getter hands out a private copy.
    Edr_StyleRule *copy = nullptr;
    // Shared rules serve several groups, so handing out the table's own pointer would let one
    // caller alter or destroy the rule for all of them.
    ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, a, &copy), 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, Edr_getGroupData(a)->optional->inlineStyleRule);
    EXPECT_EQ(Edr_StyleRule_getProperty(copy, Edr_StyleP_Orphans)->value.i, 4);
    Edr_StyleRule_destroy(copy);
    EXPECT_EQ(Edr_Obj_setGroupStyleRule(doc, a, 3, numberRule(Edr_StyleP_Widows, 1)), 0) << "kind 3 does nothing";
    // The pointer still holds the address of the destroyed copy, so the null that follows has to
    // come from the getter.
    EXPECT_EQ(Edr_Obj_getGroupStyleRule(doc, a, 3, &copy), 0);
    EXPECT_EQ(copy, nullptr);

    // Making a shared rule private copies it while others use it.
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    Edr_StyleRule *shared = nullptr;
    // Adding an equal rule returns the entry that a already uses, which now counts this use as
    // well.
    ASSERT_EQ(Edr_Internal_StyleRule_add(doc, numberRule(Edr_StyleP_Orphans, 4), &shared), 0);
    EXPECT_EQ(shared, Edr_getGroupData(a)->optional->inlineStyleRule);
    Edr_StyleRule *mine = shared;
    // Since a still uses the entry, mine is replaced by a copy; changing the rule in place would
    // have changed a's style too. The copy is outside the table, so the test destroys it.
    ASSERT_EQ(Edr_Internal_StyleRule_makeUnique(doc, &mine), 0);
    EXPECT_NE(mine, shared);
    Edr_StyleRule_destroy(mine);
    Edr_writeUnlockDocument(doc);

    // A failed install keeps the slot's old rule: fill the table to its
    // capacity so that adding a new rule must grow it, and fail that growth.
    ASSERT_EQ(Edr_writeLockDocument(doc), 0);
    std::vector<Edr_Obj> fillers;
    // Each n is a new value, so each filler adds one entry, until count equals capacity. The
    // values start at 100 and cannot match the Widows 1 rule added afterwards.
    for (int n = 100; doc->sharedRuleCount < doc->sharedRuleCapacity; n++) {
      Edr_Obj f = nullptr;
      ASSERT_EQ(Edr_Object_createGroup(doc, &f, 0), 0);
      ASSERT_EQ(Edr_Internal_Obj_setGroupStyleRule(doc, f, Edr_RuleKind_InlineStyle, numberRule(Edr_StyleP_Widows, n)), 0);
      fillers.push_back(f);
    }
    Edr_StyleRule *before = Edr_getGroupData(a)->optional->inlineStyleRule;
    int32_t count = doc->sharedRuleCount;
    Edr_StyleRule *incoming = numberRule(Edr_StyleP_Widows, 1);
    // Measured after the incoming rule is built, so its memory is in the figure and a lower
    // reading afterwards means that it was given back.
    size_t bytes = Pal_Mem_Test_allocatedBytes();
    Pal_Mem_Test_failAllocation(1, 1);
    // The setter takes the incoming rule even when it fails. The new rule must be in the table
    // before the old one is let go, otherwise this failure would leave the slot empty or pointing
    // at a dead rule.
    EXPECT_EQ(Edr_Internal_Obj_setGroupStyleRule(doc, a, Edr_RuleKind_InlineStyle, incoming), Error_OutOfMemory);
    Pal_Mem_Test_disarm();
    EXPECT_LT(Pal_Mem_Test_allocatedBytes(), bytes) << "the incoming rule was destroyed";
    EXPECT_EQ(Edr_getGroupData(a)->optional->inlineStyleRule, before) << "the old rule stays";
    EXPECT_EQ(Edr_StyleRule_getProperty(before, Edr_StyleP_Orphans)->value.i, 4) << "and is alive";
    EXPECT_EQ(doc->sharedRuleCount, count);
    // The fillers were made without a parent and without being put in the tree, so they are
    // destroyed directly, with the write lock still held.
    for (Edr_Obj f : fillers) Edr_destroyObject(doc, f);
    Edr_writeUnlockDocument(doc);
    for (Edr_Obj o : {a, b}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(GroupStyle, ComputedStylesAndStyleValuesComeFromTheCascade) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    int32_t p = 0, note = 0;
    // A group's type and its style names are both dictionary ids; the leading "." keeps class
    // words apart from type words.
    ASSERT_EQ(Edr_Dict_addCharString(doc, "p", &p), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, ".note", &note), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    // Three rules with different properties show which selector matched: Orphans 7 for any p,
    // Widows 5 for a p that is a first child, Zindex 12 for the style name.
    Edr_StyleRule *r = numberRule(Edr_StyleP_Orphans, 7);
    Edr_StyleRule_setTypeSelector(r, p);
    // The sheet takes the rule over, which is why r can be reused for the next one without
    // destroying it.
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    r = numberRule(Edr_StyleP_Widows, 5);
    Edr_StyleRule_addSelector(r, p, Edr_Pseudo_FirstChild, 11);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    r = numberRule(Edr_StyleP_Zindex, 12);
    Edr_StyleRule_setStyleNameSelector(r, note);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);

    // Both children have type p, so they differ only in position and in the note name that the
    // second one gets.
    Edr_Obj section = nullptr, first = nullptr, second = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, section, Edr_InsertPosition_LastChild, p, &first), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, section, Edr_InsertPosition_LastChild, p, &second), 0);
    ASSERT_EQ(Edr_Obj_setGroupStyle(doc, second, note), 0);

    uint16_t code = 0;
    // Yields a value code and not the value itself: Number says that the property holds a number,
    // and the 7 is read later from the computed style.
    ASSERT_EQ(Edr_Obj_getStyleValue(doc, second, Edr_StyleP_Orphans, &code), 0);
    EXPECT_EQ(code, Edr_StyleV__Number);
    // Computed styles are read with the document lock taken first and the style sheets' lock
    // second. They are released in the opposite order, and each context is destroyed before the
    // sheets are unlocked.
    Edr_readLockDocument(doc);
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *c = nullptr;
    ASSERT_EQ(Edr_Obj_getComputedStyle(doc, second, nullptr, &c), 0);
    Edr_Style_Word w[2];
    Edr_Style_getProperty(c, Edr_StyleP_Orphans, &code, w);
    EXPECT_EQ(w[0].i, 7);
    Edr_Style_getProperty(c, Edr_StyleP_Widows, &code, w);
    // Widows falls back to 2, the CSS initial value, because the rule with 5 does not match here.
    EXPECT_EQ(w[0].i, 2) << "the second child is not a first child";
    EXPECT_FALSE(Edr_Style_Context_isReflow(c)) << "only the first-child state is cleared on the way";
    EXPECT_EQ(Edr_Style_Context_getParent(c), nullptr) << "orphaned";
    Edr_Style_Context_destroy(c);
    ASSERT_EQ(Edr_Obj_getComputedStyle(doc, first, nullptr, &c), 0);
    Edr_Style_getProperty(c, Edr_StyleP_Widows, &code, w);
    EXPECT_EQ(w[0].i, 5) << ":first-child";
    Edr_Style_Context_destroy(c);
    // No object is not an error: the call succeeds and overwrites the old context pointer with
    // null.
    EXPECT_EQ(Edr_Obj_getComputedStyle(doc, nullptr, nullptr, &c), 0);
    EXPECT_EQ(c, nullptr);
    Edr_StyleSheets_unlock(doc);

    // The group's own rule: its first style name's sheet rule, and a value
    // found through the group type.
    EXPECT_EQ(Edr_Obj_Internal_getStyleValue(doc, second, Edr_StyleP_Zindex), Edr_StyleV__Number);
    EXPECT_EQ(Edr_Obj_Internal_getStyleValue(doc, first, Edr_StyleP_Orphans), Edr_StyleV__Number);
    EXPECT_EQ(Edr_Obj_Internal_getStyleValue(doc, first, Edr_StyleP_Color), 0);
    Edr_readUnlockDocument(doc);

    // Attribute strings are searched from the object up.
    std::u16string href = wideText("target.html");
    // FontFamily serves here just as a property that can hold a string. No length is passed, so
    // the terminator marks the end.
    ASSERT_EQ(Edr_Obj_setPropertyString(doc, section, Edr_StyleP_FontFamily, (const uint16_t *)href.c_str()), 0);
    Edr_Obj text = nullptr;
    const uint16_t t[1] = {'x'};
    ASSERT_EQ(Edr_Primitive_text(doc, first, Edr_InsertPosition_LastChild, &text, t, 1), 0);
    // The text and first have no such string, so the search climbs from text through first to
    // section. A property that nothing on the way up has gives null.
    uint16_t *found = Edr_Obj_getPropertyString(doc, text, Edr_StyleP_FontFamily);
    EXPECT_EQ(narrow(found), "target.html");
    Pal_Mem_free(found);
    EXPECT_EQ(Edr_Obj_getPropertyString(doc, text, Edr_StyleP_Quotes), nullptr);
    for (Edr_Obj o : {section, first, second, text}) Edr_Obj_releaseHandle(doc, o);
  });
}

TEST_F(GroupStyle, AWrappingGroupHasAWrappingGroupBelowIt) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    // The rule goes on inner, two levels below outer, so looking at direct children alone would
    // not find it.
    Edr_Obj outer = nullptr, middle = nullptr, inner = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 1, &outer), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, outer, Edr_InsertPosition_LastChild, 2, &middle), 0);
    ASSERT_EQ(Edr_Primitive_group(doc, middle, Edr_InsertPosition_LastChild, 3, &inner), 0);
    // A property that is present is not enough: Square makes outer a wrapping group, while Inline
    // and None are set just the same and do not.
    struct Case {
      uint16_t wrapping;
      int expected;
    } cases[] = {{Edr_StyleV_Square, 1}, {Edr_StyleV_Inline, 0}, {Edr_StyleV_None, 0}};
    for (const Case &c : cases) {
      Edr_StyleRule *r = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&r), 0);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaTextWrapping, c.wrapping);
      Edr_StyleRule_addProperty(r, &p);
      // Each round replaces the rule of the round before, so one group serves all the cases.
      ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, inner, r), 0);
      EXPECT_EQ(Edr_isWrappingGroup(outer), c.expected) << Edr_Style_valueString(c.wrapping);
      EXPECT_EQ(Edr_isWrappingGroup(inner), 0) << "only groups below count";
    }
    for (Edr_Obj o : {outer, middle, inner}) Edr_Obj_releaseHandle(doc, o);
  });
}

// The answer kept for a large group follows every change below it: a
// wrapping rule set on, changed and taken off its last paragraph's run.
TEST_F(GroupStyle, TheWrappingAnswerKeptForALargeGroupFollowsItsChanges) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj body = nullptr, paragraph = nullptr, run = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 1, &body), 0);
    // Makes 800 groups below body, so that its answer is one worth keeping. After the loop,
    // paragraph and run refer to the last pair, the farthest from the start.
    for (int i = 0; i < 400; i++) {
      // The handles of the previous pair are released before the variables are overwritten; those
      // of the last pair stay open for the changes below.
      for (Edr_Obj o : {paragraph, run})
        if (o != nullptr) Edr_Obj_releaseHandle(doc, o);
      ASSERT_EQ(Edr_Primitive_group(doc, body, Edr_InsertPosition_LastChild, 2, &paragraph), 0);
      ASSERT_EQ(Edr_Primitive_group(doc, paragraph, Edr_InsertPosition_LastChild, 3, &run), 0);
    }
    // Asked twice before any change, so that an answer is already held when the first rule
    // arrives.
    EXPECT_EQ(Edr_isWrappingGroupOf(doc, body), 0);
    EXPECT_EQ(Edr_isWrappingGroupOf(doc, body), 0) << "kept";
    // The expected answer goes from 0 to 1, 0 and 1, so a stale one fails at every step.
    for (auto [wrapping, expected] : {std::pair{Edr_StyleV_Square, 1}, {Edr_StyleV_Inline, 0}, {Edr_StyleV_Tight, 1}}) {
      Edr_StyleRule *r = nullptr;
      ASSERT_EQ(Edr_StyleRule_create(&r), 0);
      Edr_Style_Property p;
      Edr_Style_clearProperty(&p);
      Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaTextWrapping, wrapping);
      Edr_StyleRule_addProperty(r, &p);
      ASSERT_EQ(Edr_Obj_setGroupAttrStyleRule(doc, run, r), 0);
      EXPECT_EQ(Edr_isWrappingGroupOf(doc, body), expected) << Edr_Style_valueString(wrapping);
      // Edr_isWrappingGroup takes no document and serves as the reference: the kept answer must
      // agree with it.
      EXPECT_EQ(Edr_isWrappingGroupOf(doc, body), Edr_isWrappingGroup(body));
    }
    // A group taken out of the body takes its wrapping with it.
    ASSERT_EQ(Edr_Obj_destroy(doc, paragraph), 0);
    EXPECT_EQ(Edr_isWrappingGroupOf(doc, body), 0);
    Edr_Obj_releaseHandle(doc, run);
    Edr_Obj_releaseHandle(doc, body);
  });
}

TEST_F(GroupStyle, ShapeGroupsCarryTheirAnchorAndArrowhead) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_Obj shape = nullptr;
    EXPECT_EQ(Edr_Primitive_drawing(doc, root, Edr_InsertPosition_LastChild, &shape, "rect", nullptr, 1, 2),
              Error_NotFound)
        << "no drawing information";
    // Both refusals have to come before anything is inserted; a shape made first would be left
    // behind in the tree.
    EXPECT_EQ(Edr_getFirstObjectInGroup(root), nullptr) << "nothing was made";
    // With the drawing information in place the next call gets past the first check, so its
    // failure is due to the shape name.
    ASSERT_EQ(Edr_DrawingInfo_create(doc, nullptr, 0), 0);
    EXPECT_EQ(Edr_Primitive_drawing(doc, root, Edr_InsertPosition_LastChild, &shape, "cloud9", nullptr, 1, 2),
              Error_NotFound)
        << "not a preset shape";
    EXPECT_EQ(Edr_getFirstObjectInGroup(root), nullptr);
    // Shapes take their ids from the drawing they are made in.
    Edr_Obj drawing = nullptr;
    int32_t drawingType = 0;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &drawing), 0);
    ASSERT_EQ(Edr_Dict_addCharString(doc, "Drawing", &drawingType), 0);
    // The group is given the Drawing type before it is registered, and shapes are made in it only
    // after that.
    ASSERT_EQ(Edr_Obj_setGroupType(doc, drawing, drawingType), 0);
    ASSERT_EQ(Edr_Drawing_registerDrawing(doc, drawing, 1, 0, 0), 0);
    // From here on the shapes are made as children of the drawing, not of the document's root.
    root = drawing;
    // The three cases must get 1024, 1025 and 1026 in turn.
    uint32_t nextId = 1024;
    // The decoration has to match as a whole: "arrowhead" begins with "arrow" but must not add an
    // arrowhead, and null means no decoration.
    struct Case {
      const char *decoration;
      int arrow;
    } cases[] = {{"end-decoration:arrow", 1}, {"end-decoration:arrowhead", 0}, {nullptr, 0}};
    for (const Case &c : cases) {
      ASSERT_EQ(Edr_Primitive_drawing(doc, root, Edr_InsertPosition_LastChild, &shape, "rect", c.decoration, 0x10000,
                                      0x20000),
                0);
      int32_t rect = 0, type = 0;
      Edr_Dict_findCharString(doc, "rect", &rect);
      ASSERT_EQ(Edr_Obj_getGroupType(doc, shape, &type), 0);
      // The preset's name becomes the group's type, as its dictionary id.
      EXPECT_EQ(type, rect);
      uint32_t id = 0;
      EXPECT_EQ(Edr_Drawing_getShapeId(doc, shape, &id), 0);
      EXPECT_EQ(id, nextId++) << "the next free id of the drawing's cluster";
      Edr_StyleRule *attr = nullptr, *inl = nullptr;
      // The anchor is in the attribute rule and the arrowhead in the inline rule, so each is
      // fetched from its own slot. Both are private copies, destroyed at the end of the round.
      ASSERT_EQ(Edr_Obj_getGroupAttrStyleRule(doc, shape, &attr), 0);
      const Edr_Style_Property *pos = Edr_StyleRule_getProperty(attr, Edr_StyleP_Drawing_ClientAnchorPos);
      ASSERT_NE(pos, nullptr);
      EXPECT_EQ(pos->value.i, 0x10000);
      // The second coordinate is stored negated beside the first, in the same property: 0x20000
      // comes back as -0x20000.
      EXPECT_EQ(pos->extra.i, -0x20000);
      EXPECT_EQ(Edr_StyleRule_getProperty(attr, Edr_StyleP_Drawing_ClientAnchorSize)->value.i, 0x20000);
      ASSERT_EQ(Edr_Obj_getGroupInlineStyleRule(doc, shape, &inl), 0);
      // Checks presence in both directions, so a line end added without being asked for fails as
      // well as a missing one.
      EXPECT_EQ(Edr_StyleRule_getProperty(inl, Edr_StyleP_Drawing_lineEndArrowhead) != nullptr, c.arrow != 0)
          << (c.decoration ? c.decoration : "(none)");
      Edr_StyleRule_destroy(attr);
      Edr_StyleRule_destroy(inl);
      // This gives back only the handle; the shape stays in the drawing, and the next one gets a
      // higher id.
      Edr_Obj_releaseHandle(doc, shape);
    }
    Edr_Obj_releaseHandle(doc, drawing);
  });
}

} // namespace
