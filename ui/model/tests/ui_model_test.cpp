// Models: file and folder loads, metadata, inheritance, merges, and the
// enumeration order that controls read their defaults in.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/tests/model_fixture.h"
#include "ui/model/ui_model_dict.h"

namespace {

// Metadata shared by the test files. A load of a file without such a block answers 19, so files
// meant to load with 0 start with it.
const char kMeta[] = "#metadata {\n name: Test;\n author: Someone;\n version: 3;\n description: d;\n}\n";

// Gives each test an empty model made with the fixture's manager; files are written first and then
// loaded into it by name.
class UiModelFileTest : public ModelTest {
protected:
  UiModel *model = nullptr;
  void SetUp() override {
    ModelTest::SetUp();
    ASSERT_EQ(UiModel_create(man, &model), 0);
  }
  void TearDown() override {
    // The model goes before the base class tears down, the reverse of the set-up order, as it was
    // created with the manager from there.
    UiModel_destroy(model);
    ModelTest::TearDown();
  }
  int load(UiModel *m, const std::string &name) {
    std::vector<uint16_t> u = url(name);
    return UiModel_loadModel(ctx, m, u.data());
  }
  // Null when the definition lacks the property, which the tests use to show that nothing was
  // inherited or added.
  UiModel_Property *get(UiModel *m, const char *selector, int32_t number) {
    return prop(m, m->controls, selector, number);
  }
};

TEST_F(UiModelFileTest, LoadsAFileWithItsMetadataAndFolder) {
  write("app/one.model", std::string(kMeta) + "button {\n alpha: 10;\n image: a.png;\n}\n");
  ASSERT_EQ(load(model, "app/one.model"), 0);
  EXPECT_STREQ(UiModel_getModelName(model)->text, "Test");
  EXPECT_STREQ(UiModel_getModelAuthor(model)->text, "Someone");
  EXPECT_EQ(UiModel_getModelVersion(model)->number, 3);
  EXPECT_STREQ(UiModel_getModelDesc(model)->text, "d");
  // Properties are asked for by dictionary number, the position in the sorted seeds: 3 is alpha,
  // 44 height, 100 width and 104 zoom.
  EXPECT_EQ(get(model, "button", 3)->value.number, 10);
  EXPECT_STREQ(get(model, "button", UiProp_Image)->value.text, "file:///app/a.png");
  EXPECT_NE(UiModel_getModelRoot(model), nullptr);
  EXPECT_NE(UiModel_getControlByName(model, "button"), nullptr);
  EXPECT_EQ(UiModel_getControlByName(model, "nothing"), nullptr);
  EXPECT_EQ(UiModel_getControlByTypeCategory(model, UiType_Button, 0), UiModel_getControlByName(model, "button"));

  write("app/bare.model", "button {\n alpha: 1;\n}\n");
  UiModel_revertToCreated(model);
  EXPECT_EQ(count(model->controls), 0);
  EXPECT_EQ(load(model, "app/bare.model"), 19); // no metadata block
  // The 19 comes after parsing: the button definition is in the model all the same.
  EXPECT_EQ(count(model->controls), 1);
  // The exact code for a missing file is left open; anything but 0 passes.
  EXPECT_EQ(load(model, "app/missing.model") == 0, false);
}

TEST_F(UiModelFileTest, InheritsOneLevelAtLoadOnly) {
  write("m.model", std::string(kMeta) +
                       "button {\n alpha: 1;\n width: 5;\n}\n"
                       "button.big {\n width: 9;\n}\n"
                       "button.big.huge {\n}\n"
                       "button:onShow {\n height: 1;\n}\n");
  ASSERT_EQ(load(model, "m.model"), 0);
  // button.big sets no alpha, so it holds a copy of the 1 from button. Its own width of 9 wins
  // over the 5 it would inherit.
  EXPECT_EQ(get(model, "button.big", 3)->value.number, 1);
  EXPECT_EQ(get(model, "button.big", 100)->value.number, 9);
  EXPECT_EQ(get(model, "button.big.huge", 3)->value.number, 1); // type "button", category "big.huge"
  EXPECT_EQ(get(model, "button:onShow", 3), nullptr);             // triggers inherit nothing
  // A theme over the type's definition does not reach the copies.
  write("t.theme", std::string(kMeta) + "button {\n alpha: 7;\n zoom: new;\n}\nlabel {\n alpha: 2;\n}\n");
  std::vector<uint16_t> t = url("t.theme");
  ASSERT_EQ(UiModel_loadTheme(ctx, model, t.data()), 0);
  UiModel *merged = nullptr;
  ASSERT_EQ(UiModel_create(man, &merged), 0);
  // The target starts empty, so what is found in it came from the model and the theme loaded onto
  // it.
  ASSERT_EQ(UiModel_addModel(model, merged), 0);
  EXPECT_EQ(get(merged, "button", 3)->value.number, 7);
  // The alpha of button.big became its own property at load. The theme names only button, so the 7
  // lands there and the copied 1 stays.
  EXPECT_EQ(get(merged, "button.big", 3)->value.number, 1);
  EXPECT_EQ(get(merged, "button", 104), nullptr); // themes never add properties
  EXPECT_EQ(UiModel_getControlByName(merged, "label"), nullptr); // nor definitions
  UiModel_destroy(merged);
}

TEST_F(UiModelFileTest, MergesKeepModelPermissions) {
  write("m.model", std::string(kMeta) + "button {\n alpha: 1;\n width: 2;\n}\n");
  write("t.theme", std::string(kMeta) + "button {\n alpha: 5;\n width: 6;\n}\n");
  ASSERT_EQ(load(model, "m.model"), 0);
  // The two properties differ only in permission: alpha is closed to themes, width is open to
  // them.
  UiModel_Property_setPerm(get(model, "button", 3), UiModel_Perm_Model);
  UiModel_Property_setPerm(get(model, "button", 100), UiModel_Perm_Theme);
  UiModel *theme = nullptr, *merged = nullptr;
  // The theme is loaded here as a model of its own and merged in a second step, not attached to
  // the first model with UiModel_loadTheme.
  ASSERT_EQ(UiModel_create(man, &theme), 0);
  ASSERT_EQ(load(theme, "t.theme"), 0);
  ASSERT_EQ(UiModel_create(man, &merged), 0);
  ASSERT_EQ(UiModel_addModel(model, merged), 0);
  // The permission has to travel with the merged property, or the next merge would have nothing to
  // tell it that alpha is closed.
  EXPECT_EQ(get(merged, "button", 3)->permission, UiModel_Perm_Model);
  ASSERT_EQ(UiModel_addModel(theme, merged), 0);
  // The theme's 5 is refused for alpha, while width goes from 2 to 6.
  EXPECT_EQ(get(merged, "button", 3)->value.number, 1);
  EXPECT_EQ(get(merged, "button", 100)->value.number, 6);
  EXPECT_EQ(UiModel_addModel(nullptr, merged), 16);
  UiModel_destroy(theme);
  UiModel_destroy(merged);
}

TEST_F(UiModelFileTest, FolderLoadsTakeModelAndPermissionFiles) {
  write("sys/a.model", std::string(kMeta) + "button {\n alpha: 1;\n}\n");
  write("sys/b.permissions", "button {\n alpha: model;\n}\n");
  write("sys/c.model.permissions", "label {\n alpha: theme;\n}\n");
  // Its text is an unclosed block that would fail to parse, so the 0 from the load shows that the
  // file was passed over because of its name.
  write("sys/readme.txt", "button {\n");
  ASSERT_EQ(UiModel_loadModelDir(ctx, model, "sys"), 0);
  EXPECT_NE(UiModel_getControlByName(model, "button"), nullptr);
  EXPECT_NE(UiModel_getControlByName(model, "label"), nullptr); // read as a model too
  // One definition from each of the two permission files: button from b.permissions and label from
  // c.model.permissions.
  EXPECT_EQ(count(model->permissions), 2);
  // The permission is still the plain text of the file here, stored as the value of the property
  // it is about.
  EXPECT_STREQ(prop(model, model->permissions, "button", 3)->value.text, "model");
  int files = 0;
  while (files < UiModel_MaxFiles && model->modelFiles[files] != nullptr) files++;
  // a.model and c.model.permissions are listed as model files; b.permissions is not.
  EXPECT_EQ(files, 2);

  UiModel_revertToCreated(model);
  write("perm/only.permissions", "button {\n alpha: model;\n}\n");
  // A folder with permission files but no model file loads with 0 and leaves both lists empty.
  EXPECT_EQ(UiModel_loadModelDir(ctx, model, "perm"), 0);
  EXPECT_EQ(count(model->controls), 0);
  EXPECT_EQ(count(model->permissions), 0);

  // At most 20 files are taken.
  UiModel_revertToCreated(model);
  // Each file has a definition of its own, s0 to s24, so the number of definitions tells how many
  // files were read, whichever 20 they were.
  for (int i = 0; i < 25; i++)
    write("many/f" + std::to_string(i) + ".model", std::string(kMeta) + "s" + std::to_string(i) + " {\n}\n");
  EXPECT_EQ(UiModel_loadModelDir(ctx, model, "many"), 0);
  EXPECT_EQ(count(model->controls), 21); // 20 files, one shared metadata block
}

// An absolute name is the host's own path, not one under the engine's
// folder; relative file names in the model then start from that folder.
TEST_F(UiModelFileTest, AnAbsoluteFolderNameIsAHostPath) {
  write("host/a.model", std::string(kMeta) + "button {\n alpha: 1;\n image: up.png;\n}\n");
  ASSERT_EQ(UiModel_loadModelDir(ctx, model, (dir + "/host").c_str()), 0);
  EXPECT_EQ(prop(model, model->controls, "button", 3)->value.number, 1);
  EXPECT_STREQ(prop(model, model->controls, "button", 49)->value.text,
               ("file://root" + dir + "/host/up.png").c_str());
  UiModel_revertToCreated(model);
  // The folder does exist under the engine's folder, so this would succeed if a leading slash were
  // dropped or ignored.
  EXPECT_NE(UiModel_loadModelDir(ctx, model, "/host"), 0); // not under the engine's folder
}

TEST_F(UiModelFileTest, ADamagedFileLeavesTheFolderModelEmpty) {
  write("bad/a.model", std::string(kMeta) + "button {\n alpha: 1;\n}\n");
  // The colon after alpha is left out, which makes the second file fail to parse.
  write("bad/b.model", "label {\n alpha 1;\n}\n");
  EXPECT_EQ(UiModel_loadModelDir(ctx, model, "bad"), 0x8F02);
  // The button from the intact a.model is gone too: a folder load keeps everything or nothing.
  EXPECT_EQ(count(model->controls), 0);
  EXPECT_EQ(UiModel_getModelName(model), nullptr);
  EXPECT_EQ(UiModel_getModelRoot(model), nullptr);
  EXPECT_NE(UiModel_loadModelDir(ctx, model, "nowhere"), 0);
}

// Up to three definitions answer one query, from the type to the bare style. A caller that lets
// each call replace the last ends up with the value of the bare style.
TEST_F(UiModelFileTest, EnumeratesTypeThenStyledTypeThenStyle) {
  write("m.model", std::string(kMeta) +
                       "button {\n alpha: 1;\n}\n"
                       "button.big {\n alpha: 2;\n width: 20;\n}\n"
                       ".big {\n alpha: 3;\n width: 30;\n height: 33;\n}\n"
                       "button:onShow {\n alpha: 4;\n}\n");
  ASSERT_EQ(load(model, "m.model"), 0);
  struct Seen {
    std::vector<std::pair<int, int>> calls;
  };
  // The lambda captures nothing so that it can be passed as a plain function pointer; the
  // recording goes through the data argument.
  auto record = [](UiModel *, int32_t number, const UiModel_Value *value, void *data) {
    ((Seen *)data)->calls.push_back({number, value->number});
    return 0;
  };
  // Expected calls are pairs of property number and value. In the first case button gives alpha 1,
  // button.big gives alpha 2 and width 20, and .big gives alpha 3, height 33 and width 30. Within
  // a definition the order is by number, not as written: height (44) comes before width (100).
  struct Case {
    int32_t type;
    // Either the full selector or only the part after the dot; with nothing after the dot just the
    // type's definition answers.
    const char *style;
    int32_t trigger;
    std::vector<std::pair<int, int>> expected;
    // Tells whether a definition matched. No match is not an error: the call still returns 0. With
    // a trigger, only definitions for that trigger count, so onHide finds nothing.
    int found;
  } cases[] = {
      {UiType_Button, "button.big", 0, {{3, 1}, {3, 2}, {100, 20}, {3, 3}, {44, 33}, {100, 30}}, 1},
      {UiType_Button, "big", 0, {{3, 1}, {3, 2}, {100, 20}, {3, 3}, {44, 33}, {100, 30}}, 1},
      {UiType_Button, "button.", 0, {{3, 1}}, 1},
      {UiType_Button, nullptr, UiType_OnShow, {{3, 4}}, 1},
      {UiType_Button, "big", UiType_OnHide, {}, 0},
      {UiType_Label, "nothing", 0, {}, 0},
  };
  for (const Case &c : cases) {
    Seen seen;
    int found = 0;
    EXPECT_EQ(UiModel_enumerateProperties(model, c.type, c.style, c.trigger, record, &seen, &found), 0);
    EXPECT_EQ(seen.calls, c.expected) << (c.style ? c.style : "-");
    EXPECT_EQ(found, c.found) << (c.style ? c.style : "-");
  }
  // The getters take the first source: the styled type over the bare style.
  char *text = nullptr;
  int32_t n = 0;
  EXPECT_EQ(UiModel_getPropertyInt(model, "button.big", "ALPHA", &n), 0);
  EXPECT_EQ(n, 2);
  // button.big has no height, so the search goes on to .big. Its number 33 is handed out as text,
  // which the caller frees.
  EXPECT_EQ(UiModel_getPropertyString(model, "button.big", "height", &text), 0);
  EXPECT_STREQ(text, "33");
  Pal_Mem_free(text);
  // Two ways to the same 19: the dictionary does not know "nosuch", while "zoom" is a known
  // property that no definition here sets.
  EXPECT_EQ(UiModel_getPropertyInt(model, "big", "nosuch", &n), 19);
  EXPECT_EQ(UiModel_getPropertyInt(model, "big", "zoom", &n), 19);
  EXPECT_EQ(UiModel_getPropertyInt(nullptr, "big", "alpha", &n), 0);
}

// On null the pointer getters answer null, while the calls that return a status answer 16.
TEST_F(UiModelFileTest, AccessorsOfNull) {
  EXPECT_EQ(UiModel_getTheme(nullptr), nullptr);
  EXPECT_EQ(UiModel_getModelName(nullptr), nullptr);
  EXPECT_EQ(UiModel_getModelControls(nullptr), nullptr);
  EXPECT_EQ(UiModel_getModelRoot(nullptr), nullptr);
  EXPECT_EQ(UiModel_getModelManager(nullptr), nullptr);
  EXPECT_EQ(UiModel_getStringDictionary(nullptr), nullptr);
  EXPECT_EQ(UiModel_getPropertyDictionary(model), UiModelMan_getPropertyDictionary(man));
  EXPECT_EQ(UiModel_getStringDictionary(model), UiModelMan_getStringDictionary(man));
  EXPECT_EQ(UiModel_getControlByName(model, nullptr), nullptr);
  EXPECT_EQ(UiModel_applyCategory(nullptr), 16);
  EXPECT_EQ(UiModel_setModelControls(nullptr, nullptr), 16);
  EXPECT_EQ(UiModel_loadModel(ctx, model, nullptr), 16);
  // Starts as a real pointer so that the null below proves that a failed create clears its output.
  UiModel *none = model;
  EXPECT_EQ(UiModel_create(nullptr, &none), 16);
  EXPECT_EQ(none, nullptr);
}

} // namespace
