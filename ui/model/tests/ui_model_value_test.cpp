// Values, properties, permissions and the selector split.
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/tests/model_fixture.h"
#include "ui/model/ui_model_value.h"

namespace {

TEST(UiModelValue, ClassifiesText) {
  struct Case {
    const char *text;
    int kind;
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
    UiModel_Value_clear(&v);
  }
}

TEST(UiModelValue, EscapesConvertsAndCompares) {
  UiModel_Value v = {};
  const char raw[] = "a\\nb\\tc\\";
  ASSERT_EQ(UiModel_Value_createString(raw, strlen(raw), &v), 0);
  EXPECT_STREQ(v.text, "a\nbc");
  char *text = nullptr;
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
  UiModel_Value digits = {};
  UiModel_Value_fromString("x", &digits);
  UiModel_Value_clear(&digits);
  digits.kind = 1;
  digits.text = (char *)Pal_Mem_malloc(3);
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
  UiModel_Value range = {5, {3}, 4}, range2 = {5, {3}, 5};
  EXPECT_FALSE(UiModel_Value_isEqual(&point, &range)); // kinds differ
  EXPECT_FALSE(UiModel_Value_isEqual(&range, &range2));
  UiModel_Value bool1 = {3, {1}, 9}, bool2 = {3, {1}, 0};
  EXPECT_TRUE(UiModel_Value_isEqual(&bool1, &bool2));
  UiModel_Value cls = {}, cls2 = {};
  ASSERT_EQ(UiModel_Value_createString("x", 1, &cls), 0);
  cls.kind = 6;
  ASSERT_EQ(UiModel_Value_copy(&cls2, &cls), 1);
  EXPECT_NE(cls.text, cls2.text);
  EXPECT_TRUE(UiModel_Value_isEqual(&cls, &cls2));
  EXPECT_TRUE(UiModel_Value_isEqualStr(&cls, "x"));
  UiModel_Value_clear(&cls);
  EXPECT_FALSE(UiModel_Value_isEqual(&cls, &cls2)); // missing text against text
  UiModel_Value_clear(&cls2);
}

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
  EXPECT_EQ(UiModel_Property_getPerm(nullptr), 2);
  struct Case {
    const UiModel_Value *perm;
    int permission;
    int setValueChanges, setValueThemeChanges;
  } cases[] = {{&app, 0, 1, 1}, {&theme, 1, 0, 1}, {&model, 2, 0, 0}};
  for (const Case &c : cases) {
    UiModel_Property_setPermFromValue(p, c.perm);
    EXPECT_EQ(UiModel_Property_getPerm(p), c.permission);
    UiModel_Property_setPerm(p, 0);
    UiModel_Property_setValue(p, &one);
    UiModel_Property_setPerm(p, c.permission);
    EXPECT_EQ(UiModel_Property_setValue(p, &two), 0);
    EXPECT_EQ(UiModel_Property_getValue(p)->number, c.setValueChanges ? 2 : 1);
    UiModel_Property_setPerm(p, 0);
    UiModel_Property_setValue(p, &one);
    UiModel_Property_setPerm(p, c.permission);
    EXPECT_EQ(UiModel_Property_setValueTheme(p, &two), 0);
    EXPECT_EQ(UiModel_Property_getValue(p)->number, c.setValueThemeChanges ? 2 : 1);
  }
  UiModel_Property *copy = UiModel_Property_duplicate(p);
  EXPECT_EQ(UiModel_Property_getPerm(copy), 2);
  EXPECT_EQ(UiModel_Property_isEqual(p, copy), 0);
  EXPECT_EQ(UiModel_Property_isEqual(nullptr, copy), -1);
  UiModel_Property_destroy(copy);
  UiModel_Property_destroy(p);
  UiModel_Value_clear(&theme);
  UiModel_Value_clear(&model);
  UiModel_Value_clear(&app);
}

using UiModelSelector = ModelTest;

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
    int32_t name = NameType_chardup(model, c.selector);
    List *list = UiModel_Property_createList();
    UiModel_Control *d = UiModel_Control_create(model, name, list, 0);
    ASSERT_NE(d, nullptr) << c.selector;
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
  EXPECT_EQ(UiControlList_findTrigger(list, 0), list->first);
  EXPECT_EQ(UiControlList_findTypeCategory(list, 6, 0), list->first);
  EXPECT_EQ(UiControlList_findTypeCategoryTrigger(list, 6, 0, 37), list->first->next);
  EXPECT_EQ(UiControlList_findTypeCategory(list, 0, type("big")), list->last);
  UiModel_Control *removed = UiControlList_remove(list, type(".big"));
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(UiControlList_getLast(list)->name, type("button.big"));
  UiModel_Control_destroy(removed);
  EXPECT_EQ(UiControlList_findName(nullptr, 6), nullptr);
  EXPECT_EQ(UiControlList_add(list, nullptr), 16);
  UiControlList_destroy(list);
}

} // namespace
