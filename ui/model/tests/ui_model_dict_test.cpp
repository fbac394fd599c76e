// Type and property numbering: the seeds give their fixed numbers, the
// lists are sorted for the dictionaries' binary search, and lookups follow
// each dictionary's case rule.
#include <gtest/gtest.h>
#include <string.h>
#include <strings.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "ui/model/ui_model_dict.h"

namespace {

// Splits a seed block: names stored one after another, each closed by a zero byte, with one more
// zero after the last. The bytes a, 0, b, 0, 0 give the two strings "a" and "b".
std::vector<std::string> names(const char *block) {
  std::vector<std::string> out;
  // Adding 1 steps over the terminator. The loop ends where a name would start with a zero, so an
  // empty seed would cut the list short.
  for (const char *p = block; *p != 0; p += strlen(p) + 1) out.push_back(p);
  return out;
}

// A seed's number is its position, so a name inserted in the middle shifts the number of each one
// after it. The tables here are a second copy of the order that makes such a shift fail.
TEST(UiModelDict, EverySeedGetsItsNumberAndTheListsAreSorted) {
  static const char *const types[] = {
      "InputRequest", "background", "bitmap", "blur", "border", "button", "canvas", "checkbox",
      "colourise", "fade", "fileviewer", "flux", "font", "grid", "image", "label", "list",
      "mathpath", "morph", "move", "onCheckStateChanged", "onEditingFinish", "onEditingStart",
      "onFocusGain", "onFocusLost", "onHide", "onKeyDown", "onKeyUp", "onMouseDown",
      "onMouseDrag", "onMouseDragEnd", "onMouseDragStart", "onMouseUp", "onRollout",
      "onRollover", "onSelect", "onShow", "onValueChanged", "page", "propertyanim",
      "radiobutton", "reflection", "scrollbar", "shadow", "slider", "sliderbase", "text",
      "textfield", "transitionlist", "window", "zoom"};
  // The hyphen sorts before digits, so highlight-style comes before highlight2d-x.
  static const char *const props[] = {
      "accelerator", "alignment", "alpha", "anchor-type", "angle", "animation", "animation-type",
      "author", "autoresize", "autosize", "background", "blur", "border", "cell-size",
      "cellsize-x", "cellsize-y", "checkimage", "checkstate", "color", "colour", "colouralpha",
      "column-count", "darkening", "description", "display-range", "distance", "duration",
      "editmode", "effect", "effect-style", "effect-type", "enabled", "fade", "focus",
      "focus-index", "focus-type", "font", "font-mode", "font-style", "font-weight", "framerate",
      "glow-radius", "glow-threshold", "height", "highlight", "highlight-style", "highlight2d-x",
      "highlight2d-y", "image", "image-style", "indeterminateimage", "inertia-config",
      "interaction-style", "mathpath-type", "move", "multiline", "name", "offset", "orientation",
      "patchmargin-bottom", "patchmargin-left", "patchmargin-right", "patchmargin-top",
      "position", "profile", "radius", "repeats", "rotation", "row-count", "scale-x", "scale-y",
      "scrollbar-max", "scrollbar-min", "scrollbar-pagestep", "scrollbar-point0",
      "scrollbar-point1", "scrollbar-step", "scrollbar-value", "selection-mode", "shadow", "size",
      "slider-max", "slider-min", "slider-point0", "slider-point1", "slider-snap", "slider-step",
      "slider-value", "text", "text-params", "thickness", "tilesize-x", "tilesize-y",
      "transition", "truncation", "type", "uncheckimage", "version", "visible", "width",
      "wrapping", "x", "y", "zoom", "zoom-type"};
  std::vector<std::string> t = names(UiModel_typeSeeds), p = names(UiModel_propertySeeds);
  // The loops below index the tables by the seed counts, so a wrong count has to stop the test
  // before they read past the end.
  ASSERT_EQ(t.size(), 51u);
  ASSERT_EQ(p.size(), 105u);
  Ustrdict *td = UiModel_createTypeDictionary();
  Ustrdict *pd = UiModel_createPropertyDictionary();
  ASSERT_NE(td, nullptr);
  ASSERT_NE(pd, nullptr);
  for (size_t i = 0; i < t.size(); i++) {
    EXPECT_EQ(t[i], types[i]);
    EXPECT_EQ(Ustrdict_findCharString(td, types[i]), (int)i + 1) << types[i];
    // Strictly less, so a repeated seed fails as well as a misplaced one.
    if (i > 0) EXPECT_LT(strcmp(types[i - 1], types[i]), 0) << types[i];
  }
  for (size_t i = 0; i < p.size(); i++) {
    EXPECT_EQ(p[i], props[i]);
    EXPECT_EQ(Ustrdict_findCharString(pd, props[i]), (int)i + 1) << props[i];
    // Compared without case because this dictionary searches that way: two seeds differing only in
    // case would be equal here and fail.
    if (i > 0) EXPECT_LT(strcasecmp(props[i - 1], props[i]), 0) << props[i];
  }
  Ustrdict_destroy(td);
  Ustrdict_destroy(pd);
}

TEST(UiModelDict, TypesAreCaseSensitivePropertiesAreNot) {
  Ustrdict *td = UiModel_createTypeDictionary();
  Ustrdict *pd = UiModel_createPropertyDictionary();
  EXPECT_EQ(Ustrdict_findCharString(td, "InputRequest"), 1);
  EXPECT_EQ(Ustrdict_findCharString(td, "zoom"), 51);
  // 0 means not found, which is why the seeds are numbered from 1.
  EXPECT_EQ(Ustrdict_findCharString(td, "Zoom"), 0);
  EXPECT_EQ(Ustrdict_findCharString(td, ""), -1);
  EXPECT_EQ(Ustrdict_findCharString(pd, ""), -1);
  EXPECT_EQ(Ustrdict_findCharString(pd, "ALPHA"), 3);
  EXPECT_EQ(Ustrdict_findCharString(pd, "Alpha"), 3);
  EXPECT_EQ(Ustrdict_findCharString(pd, "ZOOM-TYPE"), 105);
  // Only case is ignored; without its hyphen this is another name.
  EXPECT_EQ(Ustrdict_findCharString(pd, "zoomtype"), 0);
  // "Button" is new (52), "button" keeps 6; a second add gives 52 again.
  EXPECT_EQ(Ustrdict_addCharString(td, "Button"), 52);
  EXPECT_EQ(Ustrdict_addCharString(td, "Button"), 52);
  EXPECT_EQ(Ustrdict_addCharString(td, "button"), 6);
  // "zebra" sorts before "zoom" (51) yet gets 53: names added later are numbered in order of
  // arrival, not by their place in the sorted order.
  EXPECT_EQ(Ustrdict_addCharString(td, "zebra"), 53);
  Ustrdict_destroy(td);
  Ustrdict_destroy(pd);
}

} // namespace
