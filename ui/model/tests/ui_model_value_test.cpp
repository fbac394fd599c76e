// Values, properties, permissions and the selector split.
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/model/tests/model_fixture.h"
#include "ui/model/ui_model_value.h"

namespace {

// Kind 0 is null, 1 is text and 2 is a number. Text becomes a number only when all of it fits the
// form: "0x1F" is 1 * 16 + 15 = 31, but a capital X or a trailing space keeps it as text.
TEST(UiModelValue, ClassifiesText) {
  struct Case {
    const char *text;
    int kind;
    // Checked for kind 2 only. 0xFFFFFFFF fills all 32 bits and so reads back as -1 in a signed
    // number.
    int32_t number;
  } cases[] = {
      {"0x1F", 2, 31},    {"0X1F", 1, 0},  {"#1F", 1, 0},     {"12", 2, 12},   {"12 ", 1, 0},
      {"-5", 1, 0},       {"", 2, 0},      {"0x", 2, 0},      {"nu", 0, 0},    {"NULL", 0, 0},
      {"n", 0, 0},        {"nullx", 1, 0}, {"0xG", 1, 0},     {"0xFFFFFFFF", 2, -1},
      {"99999999999", 1, 0}, // beyond 32 bits: kept as text
  };
  for (const Case &c : cases) {
    UiModel_Value v = {};
    EXPECT_EQ(UiModel_Value_fromStringLen(c.text, strlen(c.text), &v), 0);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    if (c.kind == 2) EXPECT_EQ(v.number, c.number) << c.text;
    if (c.kind == 1) EXPECT_STREQ(v.text, c.text);
    // A value of kind 1 owns its text, so each one has to be cleared before it goes out of scope.
    UiModel_Value_clear(&v);
  }
}

TEST(UiModelValue, EscapesConvertsAndCompares) {
  UiModel_Value v = {};
  // The doubled backslashes put real backslashes in the text: eight characters, with the pairs \n
  // and \t and a lone backslash at the end.
  const char raw[] = "a\\nb\\tc\\";
  ASSERT_EQ(UiModel_Value_createString(raw, strlen(raw), &v), 0);
  // Four characters remain: \n turns into a line break, while \t and the unfinished escape at the
  // end vanish.
  EXPECT_STREQ(v.text, "a\nbc");
  char *text = nullptr;
  // The conversions answer 1 for success and 0 for none, the reverse of the create calls, where 0
  // is success. The text is a copy for the caller to free.
  EXPECT_EQ(UiModel_Value_toString(&v, &text), 1);
  EXPECT_STREQ(text, "a\nbc");
  Pal_Mem_free(text);
  int32_t n = 7;
  EXPECT_EQ(UiModel_Value_toInt(&v, &n), 0);
  UiModel_Value_clear(&v);

  UiModel_Value i = {};
  UiModel_Value_fromInt(-42, &i);
  EXPECT_EQ(UiModel_Value_toString(&i, &text), 1);
  EXPECT_STREQ(text, "-42");
  Pal_Mem_free(text);
  // Built by hand, because UiModel_Value_fromString would turn "17" into a number at once and
  // UiModel_Value_toInt would have no digits in text form to convert.
  UiModel_Value digits = {};
  UiModel_Value_fromString("x", &digits);
  UiModel_Value_clear(&digits);
  digits.kind = 1;
  digits.text = (char *)Pal_Mem_malloc(3);
  // Three bytes, to take the terminating zero along with the two digits.
  memcpy(digits.text, "17", 3);
  EXPECT_EQ(UiModel_Value_toInt(&digits, &n), 1);
  EXPECT_EQ(n, 17);
  UiModel_Value_clear(&digits);

  // Booleans, points and ranges give no text and leave the output alone.
  UiModel_Value point = {4, {3}, 4};
  char *untouched = (char *)"keep";
  EXPECT_EQ(UiModel_Value_toString(&point, &untouched), 0);
  EXPECT_STREQ(untouched, "keep");

  UiModel_Value a = {}, b = {};
  EXPECT_TRUE(UiModel_Value_isEqual(nullptr, nullptr));
  EXPECT_FALSE(UiModel_Value_isEqual(&a, nullptr));
  EXPECT_TRUE(UiModel_Value_isEqual(&a, &b)); // two nulls
  // The first range has the same numbers as the point above and differs in kind alone; the two
  // ranges differ only in their second number.
  UiModel_Value range = {5, {3}, 4}, range2 = {5, {3}, 5};
  EXPECT_FALSE(UiModel_Value_isEqual(&point, &range)); // kinds differ
  EXPECT_FALSE(UiModel_Value_isEqual(&range, &range2));
  // Booleans compare by their first number: the 9 and the 0 in the second are ignored.
  UiModel_Value bool1 = {3, {1}, 9}, bool2 = {3, {1}, 0};
  EXPECT_TRUE(UiModel_Value_isEqual(&bool1, &bool2));
  UiModel_Value cls = {}, cls2 = {};
  ASSERT_EQ(UiModel_Value_createString("x", 1, &cls), 0);
  // Kind 6 holds text as well, so a text value is made first and then relabelled.
  cls.kind = 6;
  ASSERT_EQ(UiModel_Value_copy(&cls2, &cls), 1);
  // The copy has text of its own, so the two values are cleared separately.
  EXPECT_NE(cls.text, cls2.text);
  EXPECT_TRUE(UiModel_Value_isEqual(&cls, &cls2));
  EXPECT_TRUE(UiModel_Value_isEqualStr(&cls, "x"));
  UiModel_Value_clear(&cls);
  EXPECT_FALSE(UiModel_Value_isEqual(&cls, &cls2)); // missing text against text
  UiModel_Value_clear(&cls2);
}

// Permission 0 lets both setters write, 1 only the theme setter, and 2 neither of them.
TEST(UiModelValue, PermissionsGuardWrites) {
  UiModel_Value one = {}, two = {}, theme = {}, model = {}, app = {};
  UiModel_Value_fromInt(1, &one);
  UiModel_Value_fromInt(2, &two);
  UiModel_Value_fromString("theme", &theme);
  UiModel_Value_fromString("model", &model);
  UiModel_Value_fromString("app", &app);
  UiModel_Property *p = UiModel_Property_create(&one, 3);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(UiModel_Property_getPerm(p), 0);
  // A null property answers the strictest permission.
  EXPECT_EQ(UiModel_Property_getPerm(nullptr), 2);
  struct Case {
    const UiModel_Value *perm;
    int permission;
    int setValueChanges, setValueThemeChanges;
  } cases[] = {{&app, 0, 1, 1}, {&theme, 1, 0, 1}, {&model, 2, 0, 0}};
  for (const Case &c : cases) {
    UiModel_Property_setPermFromValue(p, c.perm);
    EXPECT_EQ(UiModel_Property_getPerm(p), c.permission);
    // Permission 0 is set first because the reset to 1 would itself be refused under the
    // permission being tested, leaving the value from the write before.
    UiModel_Property_setPerm(p, 0);
    UiModel_Property_setValue(p, &one);
    UiModel_Property_setPerm(p, c.permission);
    // A refused write also returns 0, so only the value read back shows whether it took effect.
    EXPECT_EQ(UiModel_Property_setValue(p, &two), 0);
    EXPECT_EQ(UiModel_Property_getValue(p)->number, c.setValueChanges ? 2 : 1);
    UiModel_Property_setPerm(p, 0);
    UiModel_Property_setValue(p, &one);
    UiModel_Property_setPerm(p, c.permission);
    EXPECT_EQ(UiModel_Property_setValueTheme(p, &two), 0);
    EXPECT_EQ(UiModel_Property_getValue(p)->number, c.setValueThemeChanges ? 2 : 1);
  }
  UiModel_Property *copy = UiModel_Property_duplicate(p);
  // The last case left p at permission 2, and the duplicate takes that over with the value.
  EXPECT_EQ(UiModel_Property_getPerm(copy), 2);
  // 0 means equal here and -1 comes back for null, unlike UiModel_Value_isEqual, which answers
  // true for equal.
  EXPECT_EQ(UiModel_Property_isEqual(p, copy), 0);
  EXPECT_EQ(UiModel_Property_isEqual(nullptr, copy), -1);
  UiModel_Property_destroy(copy);
  UiModel_Property_destroy(p);
  // Only the text values are cleared; one and two are plain numbers and own nothing.
  UiModel_Value_clear(&theme);
  UiModel_Value_clear(&model);
  UiModel_Value_clear(&app);
}

using UiModelSelector = ModelTest;

// A dot or # ends the type, and a colon starts the trigger. After a # no further split is made:
// "#x:onShow" has the category "x:onShow" and no trigger, and "label#meta.data" keeps its dot.
TEST_F(UiModelSelector, SplitsIntoTypeCategoryAndTrigger) {
  struct Case {
    const char *selector, *type, *category, *trigger;
  } cases[] = {
      {"button", "button", nullptr, nullptr},
      {"button.big", "button", "big", nullptr},
      {".big:onShow", nullptr, "big", "onShow"},
      {"#x:onShow", nullptr, "x:onShow", nullptr},
      {"label#meta.data", nullptr, "meta.data", nullptr},
      {"button:onFocusGain", "button", nullptr, "onFocusGain"},
      {"#metadata", nullptr, "metadata", nullptr},
  };
  UiModel *model = man->systemModel;
  for (const Case &c : cases) {
    // The whole selector gets a number as the definition's name, apart from the numbers of the
    // parts it is split into.
    int32_t name = NameType_chardup(model, c.selector);
    List *list = UiModel_Property_createList();
    UiModel_Control *d = UiModel_Control_create(model, name, list, 0);
    ASSERT_NE(d, nullptr) << c.selector;
    // A part that the selector lacks is stored as 0, which is no name's number.
    EXPECT_EQ(d->type, c.type ? type(c.type) : 0) << c.selector;
    EXPECT_EQ(d->category, c.category ? type(c.category) : 0) << c.selector;
    EXPECT_EQ(d->trigger, c.trigger ? type(c.trigger) : 0) << c.selector;
    UiModel_Control_destroy(d);
  }
  EXPECT_EQ(type("onShow"), 37);
  EXPECT_EQ(NameType_chardup(model, "button"), 6);
  EXPECT_EQ(NameType_chardup(model, ""), -1);
  EXPECT_EQ(NameType_chardup(nullptr, "x"), 0);
  int32_t six = 6;
  uint16_t *text = NameType_getString(model, &six);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 'b');
  Pal_Mem_free(text);
  // Takes the first three characters of name 6, "button", and gives the number that "but" has when
  // entered directly.
  EXPECT_EQ(NameType_ndup(model, 6, 3), NameType_chardup(model, "but"));
}

TEST_F(UiModelSelector, ListsFindAndRemove) {
  UiModel *model = man->systemModel;
  UiControlList *list = UiControlList_create();
  const char *selectors[] = {"button", "button:onShow", "button.big", ".big"};
  for (const char *s : selectors)
    ASSERT_EQ(UiControlList_add(list, UiModel_Control_create(model, NameType_chardup(model, s),
                                                             UiModel_Property_createList(), 0)),
              0);
  EXPECT_EQ(UiControlList_findTrigger(list, 37), list->first->next);
  // Trigger 0 asks for a definition without a trigger, so the plain button answers.
  EXPECT_EQ(UiControlList_findTrigger(list, 0), list->first);
  // "button:onShow" also has type 6 and category 0. The plain button wins by coming first in the
  // list, as this find does not look at triggers.
  EXPECT_EQ(UiControlList_findTypeCategory(list, 6, 0), list->first);
  EXPECT_EQ(UiControlList_findTypeCategoryTrigger(list, 6, 0, 37), list->first->next);
  EXPECT_EQ(UiControlList_findTypeCategory(list, 0, type("big")), list->last);
  // Removal hands the definition back to the caller, who has to destroy it.
  UiModel_Control *removed = UiControlList_remove(list, type(".big"));
  ASSERT_NE(removed, nullptr);
  // The removed definition was the last one, so the end of the list has to move back to the one
  // before it.
  EXPECT_EQ(UiControlList_getLast(list)->name, type("button.big"));
  UiModel_Control_destroy(removed);
  EXPECT_EQ(UiControlList_findName(nullptr, 6), nullptr);
  EXPECT_EQ(UiControlList_add(list, nullptr), 16);
  UiControlList_destroy(list);
}

// Each find answers the first definition in the list's order that has its
// key, for lists long enough to grow the index many times and with keys
// that many definitions share: as added, when an addition runs out of
// memory, and after removals (the first holder of a key among them).
TEST(UiControlList, FindsTheFirstDefinitionOfEachKey) {
  struct Query {
    int32_t name, type, category, trigger;
  };
  // A plain walk from the front is the reference that the indexed finds are held against.
  auto first = [](const UiControlList *list, auto match) -> UiModel_Control * {
    for (UiModel_Control *d = list->first; d != nullptr; d = d->next)
      if (match(d)) return d;
    return nullptr;
  };
  auto expectFirsts = [&](const UiControlList *list, const char *when) {
    // Names run from 1 to 300, so -1, 0 and the keys above 300 test names that are missing. For -1
    // the remainders are negative too, so all four finds miss.
    for (int32_t k = -1; k < 620; k++) {
      // 7, 5 and 3 share no factor, so any 105 keys in a row from 0 go through every combination
      // of type, category and trigger.
      Query q = {k, k % 7, k % 5, k % 3};
      SCOPED_TRACE(testing::Message() << when << ", key " << k);
      EXPECT_EQ(UiControlList_findName(list, q.name), first(list, [&](auto d) { return d->name == q.name; }));
      EXPECT_EQ(UiControlList_findTrigger(list, q.trigger), first(list, [&](auto d) { return d->trigger == q.trigger; }));
      EXPECT_EQ(UiControlList_findTypeCategory(list, q.type, q.category),
                first(list, [&](auto d) { return d->type == q.type && d->category == q.category; }));
      EXPECT_EQ(UiControlList_findTypeCategoryTrigger(list, q.type, q.category, q.trigger), first(list, [&](auto d) {
                  return d->type == q.type && d->category == q.category && d->trigger == q.trigger;
                }));
    }
  };
  for (int failing : {0, 1}) {
    UiControlList *list = UiControlList_create();
    ASSERT_NE(list, nullptr);
    unsigned long injected = 0;
    for (int32_t i = 0; i < 600; i++) {
      UiModel_Control *d = (UiModel_Control *)Pal_Mem_calloc(1, sizeof *d);
      ASSERT_NE(d, nullptr);
      // Names 1 to 300 twice over; types, categories and triggers shared.
      *d = {nullptr, i % 300 + 1, i % 7, (i / 7) % 5, (i / 35) % 3, nullptr};
      // Armed after the definition itself is allocated, so only an allocation made by the list can
      // fail. The first addition is spared.
      if (failing && i > 0) Pal_Mem_Test_failAllocation(1, 1);
      // Running out of memory for the index does not fail the addition: the definition is in the
      // list and the finds must still reach it.
      EXPECT_EQ(UiControlList_add(list, d), 0);
      if (failing) injected += Pal_Mem_Test_failuresInjected(), Pal_Mem_Test_disarm();
    }
    // Every later addition is armed as well, so a total of 1 means that the list asks for no more
    // memory after the failure.
    if (failing) EXPECT_EQ(injected, 1u) << "one growth of the index failed";
    expectFirsts(list, failing ? "an addition out of memory" : "as added");
    // The first holders of name 1, of trigger 0 and of type 0 and category 0 go.
    for (int32_t name : {1, 2, 8, 36})
      UiModel_Control_destroy(UiControlList_remove(list, name));
    // A removal takes one definition, not all of that name: name 1 was added at i = 0 and again at
    // i = 300, and the later one must now be found.
    EXPECT_EQ(UiControlList_findName(list, 1), first(list, [](auto d) { return d->name == 1; }));
    EXPECT_NE(UiControlList_findName(list, 1), nullptr) << "the second definition of name 1";
    // The finds must move on to the next holder. Type 0 with category 0 was held at i = 0 and i =
    // 35, names 1 and 36, both removed, so i = 70 with name 71 answers now.
    expectFirsts(list, "after removals");
    UiControlList_empty(list);
    // Emptying has to clear the index along with the list, or a find could return a definition
    // that is gone.
    EXPECT_EQ(UiControlList_findName(list, 3), nullptr);
    EXPECT_EQ(UiControlList_findTrigger(list, 0), nullptr);
    UiControlList_destroy(list);
  }
}

} // namespace
