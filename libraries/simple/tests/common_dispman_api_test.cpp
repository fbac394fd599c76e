// The framework's display configuration and wrappers, without a screen:
// what the configuration's enable functions choose, and the answers of the
// wrappers for a missing facade or view. (The whole-system test drives the
// same wrappers over a real screen.)
#include <gtest/gtest.h>
#include <string.h>

#include "libraries/simple/common_dispman_api.h"
#include "libraries/docview/doc_view.h"

namespace {

TEST(SimpleDisplayConfig, EnableChoosesTheCreateFunction) {
  SimpleApp_DisplayConfig config;
  memset(&config, 0xAB, sizeof config);
  SimpleApp_DisplayConfig_enableUnidisp(&config);
  EXPECT_EQ(config.create, CommonDispman_Unidisp_create);
  EXPECT_EQ(config.appInitialise, nullptr);
  EXPECT_EQ(config.appFinalise, nullptr);
  for (intptr_t w : config.rest) EXPECT_EQ(w, 0);
  SimpleApp_DisplayConfig_enableShared(&config);
  EXPECT_EQ(config.create, CommonDispman_Shared_create);
  CommonDispman *f = (CommonDispman *)&config; // cleared by create
  SimpleApp_DisplayConfig empty = {};
  EXPECT_EQ(CommonDispman_create(&empty, nullptr, nullptr, nullptr, 0, &f), 19);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(CommonDispman_create(nullptr, nullptr, nullptr, nullptr, 0, &f), 19);
}

TEST(SimpleDisplayConfig, WrappersOfNothingAnswerTheirDefaults) {
  EXPECT_EQ(CommonDispman_getVisible(nullptr), 0);
  EXPECT_EQ(CommonDispman_fullUpdate(nullptr), 0);
  UnidispDocView *v = (UnidispDocView *)1;
  EXPECT_EQ(CommonDispman_createDocView(nullptr, nullptr, &v), 0);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(CommonDocView_getZoom(nullptr), 1);
  CommonDocView_pan(nullptr, 1, 2, 0, 0, 0);
  CommonDispman_destroy(nullptr);
  CommonDocView_destroy(nullptr);
}

// The section comes first and the page within it second, as the view
// takes them: a document of one section changes to its page, never to a
// section of that number.
TEST(SimpleDisplayConfig, ChangePageViewedPassesSectionThenPage) {
  static int32_t seen[3];
  UnidispDocView view = {};
  view.ops.changePageViewed = [](UnidispDocView *, Edr *, int32_t section, int32_t page, int32_t value, int) {
    seen[0] = section, seen[1] = page, seen[2] = value;
    return 0;
  };
  EXPECT_EQ(CommonDocView_changePageViewed(&view, nullptr, 0, 5, 5, 1), 0);
  EXPECT_EQ(seen[0], 0);
  EXPECT_EQ(seen[1], 5);
  EXPECT_EQ(seen[2], 5);
}

} // namespace
