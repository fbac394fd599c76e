// Named backgrounds come from the application's own model when it has one,
// over the system model's definitions; an application without a model gets
// the system's alone.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Each test writes a model text to a scratch folder, loads it under an application id, then
// creates a background by name and reads its values back. The load records the folder, the id and
// whether it made the model manager, and TearDown undoes just what was recorded.
class UE2BackgroundModelTest : public UE2RealTest {
protected:
  // Loads `text` as the model of application `id` from a scratch folder.
  void loadApplicationModel(int32_t id, const char *text) {
    // mkdtemp writes the chosen name over the six X characters, so this must be a writable array.
    char pattern[] = "/tmp/ue2-bgmodel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Kept before the next steps can fail, so that TearDown still removes the folder.
    dir = pattern;
    ASSERT_EQ(mkdir((dir + "/app").c_str(), 0700), 0);
    FILE *f = fopen((dir + "/app/app.model").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
    const char *was = getenv("KELDA_DIRECTORY");
    // Copied because setenv may invalidate the pointer getenv returned.
    std::string before = was != nullptr ? was : "";
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    std::string address = "file:///app/app.model";
    std::vector<uint16_t> wide(address.begin(), address.end());
    // The load gets no length, so the 16-bit text carries its own terminating zero.
    wide.push_back(0);
    int loaded = 0;
    run([&] {
      // A manager that already exists is used as it is and left in place by TearDown.
      ownModels = UiModel_slot(ctx)->uiModelMan == nullptr;
      if (ownModels) ASSERT_EQ(UiModelMan_initialise(ctx), 0);
      Comp_lock(ctx);
      loaded = UiModelMan_loadModel(UiModel_slot(ctx)->uiModelMan, id, wide.data());
      Comp_unlock(ctx);
    });
    // A variable that was unset is removed again, not left as an empty string.
    if (was != nullptr) setenv("KELDA_DIRECTORY", before.c_str(), 1);
    else unsetenv("KELDA_DIRECTORY");
    ASSERT_EQ(loaded, 0);
    // Set only after a successful load; 0 tells TearDown there is no model to finalise.
    appId = id;
  }
  void TearDown() override {
    run([&] {
      if (UiModel_slot(ctx)->uiModelMan != nullptr && appId != 0) UiModelMan_finaliseModel(UiModel_slot(ctx)->uiModelMan, appId);
    });
    UE2RealTest::TearDown();
    if (ownModels) UiModelMan_finalise(ctx);
    if (!dir.empty()) EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
  }
  struct Look {
    uint32_t colour = 0;
    uint8_t colourAlpha = 0;
    int32_t left = 0;
  };
  Look look(const char *name) {
    // If creation fails, the lambda returns early and the zeros stay; colour 0 matches neither
    // 0x102030 nor the default 0x7F7F7F, so the caller's check fails too.
    Look l;
    run([&] {
      UE2Background *bg = nullptr;
      ASSERT_EQ(number(UE2Background_create(app, name, &bg)), 0);
      EXPECT_EQ(number(UE2Background_getColour(bg, &l.colour)), 0);
      EXPECT_EQ(number(UE2Background_getColourAlpha(bg, &l.colourAlpha)), 0);
      EXPECT_EQ(number(UE2Background_getPatchMargins(bg, &l.left, nullptr, nullptr, nullptr)), 0);
      UE2Background_destroy(bg);
    });
    return l;
  }
  std::string dir;
  int32_t appId = 0;
  bool ownModels = false;
};

TEST_F(UE2BackgroundModelTest, ANamedBackgroundIsFoundInTheApplicationsModel) {
  // Id 6 is the one the fixture's application looks its model up by; the other test loads under 77
  // and must miss.
  loadApplicationModel(6, "#metadata {\n name: app;\n}\n"
                          "background.swatchBackground {\n colour: #102030;\n colouralpha: 128;\n"
                          " patchmargin-left: 7;\n}\n");
  Look named = look("swatchBackground");
  EXPECT_EQ(named.colour, 0x102030u);
  EXPECT_EQ(named.colourAlpha, 128);
  EXPECT_EQ(named.left, 7);
  // A name the application does not define, and no name, keep the defaults.
  for (const char *name : {"elsewhereBackground", (const char *)nullptr}) {
    Look plain = look(name);
    EXPECT_EQ(plain.colour, 0x7F7F7Fu) << (name != nullptr ? name : "(none)");
    EXPECT_EQ(plain.colourAlpha, 255);
    EXPECT_EQ(plain.left, 0);
  }
}

TEST_F(UE2BackgroundModelTest, AnApplicationWithoutAModelGetsTheSystemsBackground) {
  // Another application's model does not leak into this one's styles.
  loadApplicationModel(77, "#metadata {\n name: other;\n}\n"
                           "background.swatchBackground {\n colour: #102030;\n}\n");
  EXPECT_EQ(look("swatchBackground").colour, 0x7F7F7Fu);
}

} // namespace
