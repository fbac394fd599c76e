// The styles and pictures the breadcrumb bar and its sort-by tray name:
// every one is in the viewer's UI model, and every picture the model gives
// them is drawn into the explorer's resources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "libraries/core/tests/support/test_files.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/tests/breadcrumb_fixture.h"

namespace crumbresources {

using crumbtest::textOf;

// Each name may appear here once and must differ from the final styles: the first test pours the
// list into a set and compares sizes, so a repeated entry fails there.
const char *const Names[] = {
    "dummy.breadCrumbOverlap", "dummy.breadCrumb.padding", "dummy.breadCrumb.clipIndent", "dummy.breadCrumb.gap",
    "dummy.breadCrumb.driveIconCrumb", "dummy.breadCrumbMargins", "dummy.breadCrumbMinMaxWidth",
    "panel.breadCrumb.master", "panel.breadCrumb", "panel.breadCrumbLandscape", "panel.breadCrumbPrevious",
    "panel.breadCrumbCurrent", "panel.breadCrumbAutosizeLabel", "panel.breadCrumb.homeIcon",
    "button.breadCrumbHomeButton", "image.breadCrumbHomeIcon", "image.breadCrumbDriveIcon", "image.breadCrumb.corners",
    "panel.sortby.container", "panel.sortby.dragContainer", "panel.sortby.drag", "panel.sortby.main", "grid.sortby",
    "panel.sortby.option", "image.sortby.tab", "image.sortby.splitter", "image.sortby.active",
    "image.sortby.az-down", "image.sortby.az-up", "image.sortby.date-down", "image.sortby.date-up",
    "image.sortby.doc-down", "image.sortby.doc-up", "image.sortby.size-down", "image.sortby.size-up",
};

// The tests that use this work on the model's source text, so they need neither the fixture nor a
// running application.
std::string modelText() {
  return KeldaTest_readFile(std::string(KELDA_RESOURCE_SOURCE) + "/model/fileviewer.model");
}

// The body of the model's block for name, when it has one.
bool block(const std::string &model, const std::string &name, std::string *body) {
  // The newline in front and the brace behind make the match exact: "panel.breadCrumb" does not
  // find "panel.breadCrumbLandscape" or a mention inside another block.
  std::string head = "\n" + name + " {\n";
  size_t at = model.find(head);
  if (at == std::string::npos) return false;
  // The body ends at the first closing brace, so this relies on blocks that hold no braces of
  // their own.
  size_t from = at + head.size(), to = model.find("}", from);
  *body = model.substr(from, to - from);
  return true;
}

TEST(BreadCrumbModel, EveryNameTheBarUsesIsInTheModelWithWhatItRefersTo) {
  const std::string model = modelText();
  std::set<std::string> names(std::begin(Names), std::end(Names));
  // Zero gives the style for unknown types; the other six values give one file type's style each.
  for (int32_t type : {0, 0x10000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000})
    names.insert(BreadCrumb_finalStyle(type));
  // Equal only when the list has no repeats and the seven types give seven different styles, none
  // of them listed above.
  EXPECT_EQ(names.size(), std::size(Names) + 7);
  // The two groups are joined with a dot to form the referred block's name: " font: abc;" leads to
  // "font.abc". Values with anything but lower-case letters are not followed.
  std::regex reference(" (background|font): ([a-z]+);");
  for (const std::string &name : names) {
    std::string body;
    ASSERT_TRUE(block(model, name, &body)) << name;
    for (std::sregex_iterator i(body.begin(), body.end(), reference), end; i != end; ++i) {
      std::string referred = (*i)[1].str() + "." + (*i)[2].str(), unused;
      EXPECT_TRUE(block(model, referred, &unused)) << name << " refers to " << referred;
    }
  }
}

class BreadCrumbResources : public crumbtest::CrumbTest {};

TEST_F(BreadCrumbResources, TheLayoutConstantsReadBackFromTheLoadedModel) {
  const struct {
    const char *name, *property;
    int32_t value;
  } rows[] = {{"dummy.breadCrumbOverlap", "width", 10},      {"dummy.breadCrumb.padding", "height", 6},
              {"dummy.breadCrumb.driveIconCrumb", "width", 52}, {"dummy.breadCrumbMinMaxWidth", "height", 220},
              {"panel.sortby.option", "width", 56},            {"image.sortby.tab", "width", 24}};
  for (const auto &r : rows) {
    // No expected value is -1, so a read that stores nothing cannot pass.
    int32_t v = -1;
    run([&] { EXPECT_EQ(textOf(UE2Application_getModelInt(app, r.name, r.property, &v)), "") << r.name; });
    EXPECT_EQ(v, r.value) << r.name;
  }
}

TEST(BreadCrumbPictures, EveryPictureTheModelGivesTheBarIsDrawn) {
  const std::string model = modelText();
  const std::filesystem::path images = std::filesystem::path(KELDA_RESOURCE_SOURCE) / ".." / ".." / "explorer" /
                                       "resources" / "images";
  std::regex picture("image: (explorer-(crumb|sortby)-[a-z-]+\\.png);");
  int found = 0;
  for (std::sregex_iterator i(model.begin(), model.end(), picture), end; i != end; ++i, ++found) {
    std::ifstream png(images / (*i)[1].str(), std::ios::binary);
    // Filled with zeros first, so a missing or short file fails the signature comparison below
    // instead of needing its own check.
    std::string head(8, 0);
    png.read(head.data(), 8);
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1A\n", 8)) << (*i)[1].str();
  }
  // Counts references, not distinct files, and keeps the test from passing when the pattern
  // matches nothing. Adding or removing a matching picture line in the model changes this number.
  EXPECT_EQ(found, 21);
}

} // namespace crumbresources
