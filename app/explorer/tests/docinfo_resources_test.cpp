// The information view's entries in the file viewer's own UI model and
// string table: every style name the view composes is there, with the
// picture it draws, and the item titles and placeholders read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/tests/docinfo_fixture.h"
#include "ui/component/ue2/ue2_mem.h"

using namespace docinfotest;

namespace {

std::string slurp(const std::filesystem::path &p) {
  return KeldaTest_readFile(p);
}

// The path is fixed when the tests are built, so the source tree must still be there when they
// run.
const std::filesystem::path Source = KELDA_SOURCE_DIR;

class DocInfoResources : public DocInfoTest {
protected:
  // The base fixture goes first, as the writes and the application used here rest on it. The
  // string table keeps its en-gb folder beside the model.
  void SetUp() override {
    DocInfoTest::SetUp();
    std::filesystem::path model = Source / "app/fileviewer/resources/model";
    write("fvmodel/fileviewer.model", slurp(model / "fileviewer.model"));
    write("fvmodel/en-gb/string-table.src", slurp(model / "en-gb/string-table.src"));
    run([&] {
      // The path is set before the load, which names the model by its bare file name. A failed
      // assertion leaves only this lambda.
      ASSERT_EQ(text(UE2Application_setResourcePath(app, "file:///fvmodel/")), "");
      ASSERT_EQ(text(UE2Application_loadModel(app, "fileviewer.model")), "");
    });
  }
};

TEST_F(DocInfoResources, EveryComposedStyleIsInTheModel) {
  // Each with the size the view reads or the model gives it.
  std::vector<std::string> names = {"panel.documentInfoView",
                                    "dummy.documentInfoView.padding", "panel.documentInfoView.margin",
                                    "dummy.breadCrumb.padding", "panel.documentInfoView.action",
                                    "panel.documentInfoView.action.landscape", "panel.documentInfoView.action.cell",
                                    "panel.documentInfoView.preview.blankPage",
                                    "panel.documentInfoView.calendar.cell", "panel.documentInfoView.calendar.padding",
                                    "panel.documentInfoView.calendar.padding.landscape"};
  const char *kinds[] = {"default", "image", "text", "excel", "word", "powerpoint", "pdf"};
  // Walking the view's own table means a row added there is checked here too, with seven names per
  // row.
  for (const DocumentInfoView_MetadataEntry &row : DocumentInfoView_metadataItems)
    for (const char *kind : kinds) names.push_back(std::string("image.documentInfoView.metaData.") + row.iconType + "." + kind);
  for (const char *kind : kinds) names.push_back(std::string("image.documentInfoView.metaData.location.") + kind);
  // Location alone has these three further kinds, which makes ten names such as
  // image.documentInfoView.metaData.location.wordx.
  for (const char *kind : {"wordx", "excelx", "powerpointx"})
    names.push_back(std::string("image.documentInfoView.metaData.location.") + kind);
  for (const DocumentInfoView_ActionEntry &row : DocumentInfoView_actions) names.push_back(std::string("button.") + row.style);
  run([&] {
    for (const std::string &name : names) {
      // Only the lookup's error counts: the width itself is not checked, so a style with width 0
      // passes.
      int32_t v = -1;
      EXPECT_EQ(text(UE2Application_getModelInt(app, name.c_str(), "width", &v)), "") << name;
    }
    int32_t h = -1;
    EXPECT_EQ(text(UE2Application_getModelInt(app, "panel.documentInfoView.location", "height", &h)), "");
    EXPECT_GT(h, 0);
    for (int id : {403, 405, 406, 407, 408, 409, 410, 411, 412}) {
      char *s = nullptr;
      EXPECT_EQ(text(UE2Application_getResourceString(app, id, &s)), "") << id;
      // The null test comes first because a failed lookup can leave s unset, and EXPECT carries on
      // to the next id.
      EXPECT_TRUE(s != nullptr && s[0] != 0) << id;
      UE2Mem_free(s);
    }
  });
  // The pictures the entries name are drawn.
  std::string model = slurp(Source / "app/fileviewer/resources/model/fileviewer.model");
  // Group 1 is the bare file name. A name with a digit or capital does not match and so goes
  // uncounted.
  std::regex picture("res://app/(docinfo-[a-z-]+\\.png)");
  int found = 0;
  for (std::sregex_iterator m(model.begin(), model.end(), picture), end; m != end; ++m, ++found)
    EXPECT_TRUE(std::filesystem::exists(Source / "app/explorer/resources/images" / (*m)[1].str())) << (*m)[1];
  // Counts entries, not distinct files, so a picture named twice adds two. Without it, a pattern
  // that matched nothing would pass. Adding or removing a matching entry changes this number.
  EXPECT_EQ(found, 22);
}

} // namespace
