// The system UI model on the viewer's start-up: the UI gallery run headless
// loads the model installed beside it and says how many definitions it
// holds; with a damaged model file in that folder it says the load failed
// and starts all the same, showing the runtime screen as before.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

namespace fs = std::filesystem;

bool near(uint32_t got, uint32_t want) { return OpenHarness_nearColour(got, want); }

struct Started {
  ViewerRun run;
  OpenHarness_Image screen;
  bool shot = false;
};

// Runs the gallery program at program on the runtime screen, takes one
// screenshot and exits.
Started startGallery(const std::string &program, const std::string &folder) {
  std::string script = folder + "/script";
  std::ofstream(script) << "4000 screenshot " << folder << "/start.png\n"
                        << "+1000 exit\n";
  Started s;
  s.run = ViewerRun_exec(program, {"--headless", "--script", script}, {"KELDA_GALLERY=runtime"});
  s.shot = OpenHarness_readPng(folder + "/start.png", &s.screen);
  return s;
}

// The runtime screen as it shows without any model: the framework's grey
// with the band along the bottom.
void expectRuntimeScreen(const Started &s) {
  ASSERT_TRUE(s.shot) << s.run.out;
  int w = s.screen.width, h = s.screen.height;
  EXPECT_GT(w, h);
  EXPECT_TRUE(near(s.screen.at(w / 2, h / 2), 0x808080u)) << std::hex << s.screen.at(w / 2, h / 2);
  EXPECT_TRUE(near(s.screen.at(w / 2, h - 3), 0x204080u)) << std::hex << s.screen.at(w / 2, h - 3);
}

void expectStartedAndEnded(const Started &s) {
  EXPECT_TRUE(WIFEXITED(s.run.status) && WEXITSTATUS(s.run.status) == 0) << s.run.out;
  EXPECT_EQ(s.run.out.find("Sanitizer"), std::string::npos) << s.run.out;
  for (const char *step : {"Runtime: ComponentManager\n", "Runtime: UE2Client\n", "Gallery: screen runtime",
                           "Runtime: ComponentManager down", "Runtime: Registry down"})
    EXPECT_NE(s.run.out.find(step), std::string::npos) << step << "\n" << s.run.out;
}

class UiModelStart : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/ui-model-start-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override {
    if (getenv("KELDA_GALLERY_KEEP") == nullptr) fs::remove_all(folder);
  }
  std::string folder;
};

TEST_F(UiModelStart, LoadsTheInstalledSystemModel) {
  Started s = startGallery(KELDA_GALLERY_VIEWER, folder);
  expectStartedAndEnded(s);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(s.run.out, m, std::regex("UiModelMan_loadSystem: ([0-9]+) definitions")))
      << s.run.out;
  // The metadata block and the defaults of the types.
  EXPECT_GT(std::stoi(m[1]), 10);
  EXPECT_EQ(s.run.out.find("** UiModelMan_loadSystem failed"), std::string::npos);
  // The load comes before the components that use it.
  EXPECT_LT(s.run.out.find("UiModelMan_loadSystem:"), s.run.out.find("Runtime: ComponentManager\n"));
  expectRuntimeScreen(s);
}

// The program is linked into a folder of its own, with a copy of the model
// folder beside it whose model file has a declaration without its ":".
TEST_F(UiModelStart, ADamagedModelFileIsToldAndStartUpGoesOn) {
  fs::path gallery = KELDA_GALLERY_VIEWER;
  fs::path program = fs::path(folder) / gallery.filename();
  std::error_code linkError;
  fs::create_hard_link(gallery, program, linkError);
  if (linkError) fs::copy_file(gallery, program);
  fs::copy(gallery.parent_path() / "uimodel", fs::path(folder) / "uimodel", fs::copy_options::recursive);
  fs::path model = fs::path(folder) / "uimodel/system/system.model";
  ASSERT_TRUE(fs::exists(model));
  std::ofstream(model, std::ios::app) << "\nbutton {\n    alpha 255;\n}\n";

  Started s = startGallery(program.string(), folder);
  expectStartedAndEnded(s);
  EXPECT_NE(s.run.out.find("** UiModelMan_loadSystem failed (36610)"), std::string::npos) << s.run.out;
  EXPECT_EQ(s.run.out.find("UiModelMan_loadSystem: "), std::string::npos) << s.run.out;
  expectRuntimeScreen(s);
}

} // namespace
