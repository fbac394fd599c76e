// The model manager: system and application loads, merged models built on
// request and refreshed in place, and every allocation failure of a load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem_test.h"
#include "ui/model/tests/model_fixture.h"
#include "ui/model/ui_model_dict.h"
#include "ui/model/ui_model_slot.h"

namespace {

std::string meta(const char *name) { return std::string("#metadata {\n name: ") + name + ";\n}\n"; }

class UiModelManTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    write("sys/system.model", meta("system") + "button {\n alpha: 1;\n width: 10;\n}\nlabel {\n alpha: 2;\n}\n");
    write("app/app.model", meta("app") + "button {\n width: 20;\n height: 5;\n}\n");
    write("app/app2.model", meta("app2") + "button {\n width: 30;\n}\n");
    write("app/app.theme", meta("theme") + "button {\n height: 6;\n zoom: x;\n}\n");
    write("sys/sys.theme", meta("systheme") + "label {\n alpha: 9;\n}\n");
  }
  int loadModel(int32_t id, const char *name) {
    std::vector<uint16_t> u = url(name);
    return UiModelMan_loadModel(man, id, u.data());
  }
  int loadTheme(int32_t id, const char *name) {
    std::vector<uint16_t> u = url(name);
    return UiModelMan_loadTheme(man, id, u.data());
  }
  int32_t value(UiModel *m, const char *selector, int32_t number) {
    UiModel_Property *p = prop(m, m->controls, selector, number);
    return p == nullptr ? -1 : p->value.number;
  }
};

TEST_F(UiModelManTest, SystemModelAndFallback) {
  ASSERT_EQ(UiModelMan_loadSystem(man, "sys"), 0);
  UiModel *system = UiModelMan_getSystemModel(man);
  EXPECT_EQ(value(system, "button", 3), 1);
  EXPECT_EQ(UiModelMan_getModel(man, 7, 1, 1), system);
  EXPECT_EQ(UiModelMan_getModel(man, 7, 0, 1), system);
  EXPECT_EQ(UiModelMan_getModel(man, 7, 1, 0), nullptr);
  std::vector<uint16_t> t = url("sys/sys.theme");
  ASSERT_EQ(UiModelMan_loadSystemTheme(man, t.data()), 0);
  EXPECT_EQ(UiModelMan_getSystemModel(man), system); // rebuilt in place
  EXPECT_EQ(value(system, "label", 3), 9);
  EXPECT_EQ(UiModelMan_loadSystem(nullptr, "sys"), 8);
  EXPECT_EQ(UiModelMan_loadSystem(man, nullptr), 8);
  EXPECT_EQ(UiModelMan_loadSystemTheme(man, nullptr), 8);
  EXPECT_EQ(UiModelMan_loadModel(man, 1, nullptr), 8);
  EXPECT_EQ(UiModelMan_getModel(nullptr, 1, 1, 1), nullptr);
  EXPECT_EQ(UiModelMan_getSystemModel(nullptr), nullptr);
  EXPECT_EQ(UiModelMan_getStringDictionary(nullptr), nullptr);
  EXPECT_EQ(UiModelMan_getPropertyDictionary(nullptr), nullptr);
  EXPECT_EQ(UiModelMan_initialise(nullptr), 8);
}

TEST_F(UiModelManTest, FlattenedWithoutThemeMakesNoThemedModel) {
  ASSERT_EQ(UiModelMan_loadSystem(man, "sys"), 0);
  ASSERT_EQ(loadModel(3, "app/app.model"), 0);
  UiModel *flat = UiModelMan_getModel(man, 3, 1, 0);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(value(flat, "button", 3), 1);
  EXPECT_EQ(value(flat, "button", 100), 20);
  EXPECT_EQ(value(flat, "label", 3), 2);
  EXPECT_EQ(DictionaryInt_get(man->themedModels, 3), nullptr);
  EXPECT_EQ(UiModelMan_getModel(man, 3, 1, 0), flat);
  // A system reload leaves a flattened model without a themed one as it was.
  write("sys/system.model", meta("system") + "button {\n alpha: 50;\n}\n");
  ASSERT_EQ(UiModelMan_loadSystem(man, "sys"), 0);
  EXPECT_EQ(value(flat, "button", 3), 1);
}

TEST_F(UiModelManTest, ReloadKeepsObjectsAndThemeAndRefreshesMerges) {
  ASSERT_EQ(UiModelMan_loadSystem(man, "sys"), 0);
  EXPECT_EQ(loadTheme(4, "app/app.theme"), 8); // no model yet
  EXPECT_EQ(UiModelMan_getModel(man, 4, 0, 0), nullptr);
  ASSERT_EQ(loadModel(4, "app/app.model"), 0);
  ASSERT_EQ(loadTheme(4, "app/app.theme"), 0);
  UiModel *theme = UiModelMan_getTheme(man, 4);
  ASSERT_NE(theme, nullptr);
  UiModel *themed = UiModelMan_getModel(man, 4, 0, 0);
  UiModel *flat = UiModelMan_getModel(man, 4, 1, 0);
  ASSERT_NE(themed, nullptr);
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(value(themed, "button", 44), 6);
  EXPECT_EQ(prop(themed, themed->controls, "button", 104), nullptr);
  EXPECT_EQ(value(flat, "button", 100), 20);
  EXPECT_EQ(value(flat, "button", 44), 6);

  ASSERT_EQ(loadModel(4, "app/app2.model"), 0);
  EXPECT_EQ(UiModelMan_getTheme(man, 4), theme);
  EXPECT_EQ(UiModelMan_getModel(man, 4, 0, 0), themed);
  EXPECT_EQ(UiModelMan_getModel(man, 4, 1, 0), flat);
  EXPECT_EQ(value(themed, "button", 100), 30);
  EXPECT_EQ(value(flat, "button", 100), 30);
  EXPECT_EQ(value(flat, "button", 44), -1); // app2 has no height: the theme adds none
  EXPECT_EQ(value(flat, "button", 3), 1);

  // A system reload rebuilds flattened models that have a themed model.
  write("sys/system.model", meta("system") + "button {\n alpha: 50;\n}\n");
  ASSERT_EQ(UiModelMan_loadSystem(man, "sys"), 0);
  EXPECT_EQ(value(flat, "button", 3), 50);

  // A failed reload leaves the model registered and empty.
  write("app/bad.model", "button {\n");
  EXPECT_EQ(loadModel(4, "app/bad.model"), 0x8F00);
  UiModel *model = (UiModel *)DictionaryInt_get(man->applicationModels, 4);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(count(model->controls), 0);

  UiModelMan_finaliseModel(man, 4);
  EXPECT_EQ(UiModelMan_getModel(man, 4, 1, 0), nullptr);
  EXPECT_EQ(UiModelMan_getModel(man, 4, 0, 1), UiModelMan_getSystemModel(man));
  EXPECT_EQ(UiModelMan_getTheme(man, 4), nullptr);
  // A failed first load forgets the application.
  EXPECT_EQ(loadModel(5, "app/bad.model"), 0x8F00);
  EXPECT_EQ(DictionaryInt_get(man->applicationModels, 5), nullptr);
}

TEST_F(UiModelManTest, ADamagedSystemFolderFailsCleanly) {
  write("sys/zz.model", "label {\n alpha: 1\n}\n");
  EXPECT_EQ(UiModelMan_loadSystem(man, "sys"), 0x8F04);
  EXPECT_EQ(count(man->systemModel->controls), 0);
}

struct Workload {
  Kelda_Context *ctx;
};

int everyLoad(void *data) {
  Kelda_Context *ctx = ((Workload *)data)->ctx;
  int err = UiModelMan_initialise(ctx);
  if (err != 0) return err;
  UiModelMan *man = UiModel_slot(ctx)->uiModelMan;
  std::vector<uint16_t> m = U16("file:///app/app.model"), t = U16("file:///app/app.theme"),
                        s = U16("file:///sys/sys.theme");
  err = UiModelMan_loadSystem(man, "sys");
  if (err == 0) err = UiModelMan_loadSystemTheme(man, s.data());
  if (err == 0) err = UiModelMan_loadModel(man, 9, m.data());
  if (err == 0) err = UiModelMan_loadTheme(man, 9, t.data());
  if (err == 0 && UiModelMan_getModel(man, 9, 1, 0) == nullptr) err = 1;
  if (err == 0 && UiModelMan_getModel(man, 9, 0, 0) == nullptr) err = 1;
  if (err == 0) err = UiModelMan_loadModel(man, 9, m.data());
  if (err == 0) err = UiModelMan_loadSystem(man, "sys");
  UiModelMan_finalise(ctx);
  return err;
}

TEST_F(UiModelManTest, EveryAllocationFailureEndsCleanly) {
  UiModelMan_finalise(ctx);
  Workload w = {ctx};
  ASSERT_EQ(everyLoad(&w), 0);
  Pal_Mem_Test_Report report;
  // Dependent merges that run out of memory during a reload are dropped on
  // purpose, so a run may succeed though an allocation failed.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(everyLoad, &w, Pal_Mem_Test_AllowRecovery, &report), 0)
      << "allocation " << report.failedAt << " fault " << report.fault << " result " << report.result;
  ASSERT_EQ(UiModelMan_initialise(ctx), 0);
  man = UiModel_slot(ctx)->uiModelMan;
}

} // namespace

namespace {

// The project's own system model, copied from the source tree, loads as
// start-up loads it.
TEST_F(UiModelManTest, LoadsTheProjectSystemModel) {
  std::filesystem::copy(std::string(KELDA_SOURCE_DIR) + "/ui/model/data/system", dir + "/system");
  ASSERT_EQ(UiModelMan_loadSystem(man, "system"), 0);
  // The metadata stays with the loaded model; merges carry definitions only.
  ASSERT_NE(UiModel_getModelName(man->systemModel), nullptr);
  EXPECT_STREQ(UiModel_getModelName(man->systemModel)->text, "system");
  EXPECT_EQ(count(UiModelMan_getSystemModel(man)->controls), count(man->systemModel->controls));
  EXPECT_GE(count(man->systemModel->controls), 1);

  // Defaults by type, read as the element and animation classes read them:
  // the type's definition enumerated from the flattened system model.
  struct Default {
    int32_t type, property, number, second;
  } defaults[] = {
      {UiType_Text, 20, 0xFFFFFF, 0},           // colour
      {UiType_Text, UiProp_Alignment, 4, 0},    // middle centre
      {UiType_Text, 95, 0, 0},                  // truncation none
      {UiType_Font, 81, 24, 0},                 // size
      {UiType_Font, UiProp_FontWeight, 3, 0},   // normal
      {UiType_Border, 91, 0, 0},                // thickness
      {UiType_Border, 20, 0xFF00FF, 0},         // colour
      {UiType_Background, 20, 0x7F7F7F, 0},     // colour
      {UiType_Background, 92, -1, 0},           // tile width
      {UiType_Background, 9, 0, 0},             // autoresize false
      {UiType_Blur, 66, 5, 0},                  // radius
      {UiType_Blur, UiProp_EffectStyle, 1, 0},  // blur
      {UiType_Colourise, 20, 0xFF0000, 0},      // colour
      {UiType_Shadow, 58, 0, -4},               // offset
      {UiType_Shadow, 43, 255, 0},              // glow threshold
      {UiType_Flux, 27, 500, 0},                // duration
      {UiType_Move, 94, 4, 0},                  // overshoot
      {UiType_Move, 65, 2, 0},                  // ease in and out
      {UiType_Zoom, UiProp_AnchorType, 8, 0},   // centre
      {UiType_Fade, UiProp_Alpha, 255, 0},
      {UiType_PropertyAnim, 65, 1, 0},          // ease out
      {UiType_Morph, 27, 200, 0},               // duration
  };
  UiModel *system = UiModelMan_getSystemModel(man);
  for (const Default &d : defaults) {
    UiModel_PropertyQuery query = {d.property, nullptr};
    int found = 0;
    ASSERT_EQ(UiModel_enumerateProperties(system, d.type, nullptr, 0, UiModel_getProperty, &query, &found), 0);
    ASSERT_NE(query.value, nullptr) << "type " << d.type << " property " << d.property;
    EXPECT_EQ(query.value->number, d.number) << "type " << d.type << " property " << d.property;
    if (d.property == 58) EXPECT_EQ(query.value->second, d.second);
    UiModel_Value_destroy(query.value);
  }
  // Every block parsed whole: no value was rejected into the null value.
  for (UiModel_Control *c = UiControlList_getFirst(system->controls); c != nullptr;
       c = UiControlList_getNext(system->controls, c))
    for (List_Item *n = List_getNext(c->properties, nullptr); n != nullptr; n = List_getNext(c->properties, n))
      EXPECT_NE(((UiModel_Property *)List_getData(n))->value.kind, UiModel_Value_Null)
          << "property " << ((UiModel_Property *)List_getData(n))->number;
}

} // namespace
