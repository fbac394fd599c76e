// Resource names: each root, the theme-package cut, names that try to
// climb above their root, and the errors.
#include <gtest/gtest.h>

#include <string>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/model/ctrl_runtime.h"

namespace {

// The resolved URL as text, or "error N".
std::string resolve(const char *base, const char *path, const char *name, int relative) {
  // Starts null so that a refused name can be shown to leave no Url behind. After success the
  // caller owns the Url and must destroy it.
  Url *url = nullptr;
  int err = CtrlRunTimeContext_resolveResource(base, path, name, relative, &url);
  if (err != 0) {
    EXPECT_EQ(url, nullptr);
    return "error " + std::to_string(err);
  }
  // The text is a separate allocation. It is copied into a std::string before being freed with
  // Pal_Mem_free, so the returned value outlives both it and the Url.
  char *text = Url_toUtf8String(url, Url_All);
  std::string out = text != nullptr ? text : "(null)";
  Pal_Mem_free(text);
  Url_destroy(url);
  return out;
}

TEST(ResourceNames, ResolveAgainstEachRoot) {
  const char *app = "file://localhost/apps/viewer/";
  const char *model = "file://localhost/model/";
  // The climbing cases cover plain dots and percent-encoded dots and slashes, since either
  // spelling could form a parent segment. Dots after a question mark belong to the query and stay
  // as written. The bytes C8 AF encode U+022F, whose low byte is 0x2F, a slash: code that narrowed
  // the character to 8 bits would see a separator there and wrongly treat the two dots as a parent
  // segment.
  struct Case {
    const char *base, *path, *name;
    int relative;
    const char *want;
  } cases[] = {
      {nullptr, app, "res://app/img/a.png", 1, "res://localhost/apps/viewer/img/a.png"},
      {nullptr, app, "res://mcf/b.png", 1, "file://localhost/apps/b.png"},
      {nullptr, "file://localhost/themes/dark.mcf/", "res://mcf/b.png", 1, "file://localhost/themes/b.png"},
      {nullptr, app, "c.png", 1, "file://localhost/apps/viewer/c.png"},
      {model, app, "c.png", 0, "file://localhost/model/c.png"},
      {model, nullptr, "res://model/m/x.png", 0, "res://localhost/model/m/x.png"},
      // One separator between a root and a rest that have none.
      {nullptr, "file://localhost/apps", "res://app/x.png", 1, "res://localhost/apps/x.png"},
      // A bare path as the root is a file path.
      {nullptr, "/res", "res://app/m/x.dae", 1, "res:///res/m/x.dae"},
      {nullptr, "/res/", "y.png", 1, "file:///res/y.png"},
      // Nothing climbs above its root.
      {nullptr, app, "res://app/../x.png", 1, "res://localhost/apps/viewer/x.png"},
      {nullptr, app, "res://app/a/../../../etc/x", 1, "res://localhost/apps/viewer/etc/x"},
      {nullptr, app, "res://app/%2e%2E/x", 1, "res://localhost/apps/viewer/x"},
      {nullptr, app, "res://app/a%2f..%2F..%2fx", 1, "res://localhost/apps/viewer/x"},
      {nullptr, app, "res://app/a?b=../../c", 1, "res://localhost/apps/viewer/a?b=../../c"},
      {nullptr, app, "res://app/a/./b/../c.png", 1, "res://localhost/apps/viewer/a/c.png"},
      {model, nullptr, "res://model/../../x", 0, "res://localhost/model/x"},
      {nullptr, app, "../../secret", 1, "file://localhost/apps/viewer/secret"},
      {nullptr, app, "\xC8\xAF..", 1, "file://localhost/apps/viewer/\xC8\xAF.."},
      // Errors: no root for the rule, an empty name.
      {nullptr, nullptr, "res://app/x.png", 1, "error 8"},
      {nullptr, nullptr, "res://mcf/x.png", 1, "error 8"},
      {nullptr, nullptr, "plain.png", 1, "error 8"},
      {nullptr, app, "res://model/x.png", 1, "error 8"},
      {nullptr, app, "", 1, "error 8"},
  };
  // The failure message carries the name and the path, with a dash for a null path, because
  // streaming a null char pointer must be avoided.
  for (const Case &c : cases)
    EXPECT_EQ(resolve(c.base, c.path, c.name, c.relative), c.want) << c.name << " on " << (c.path ? c.path : "-");
}

TEST(ResourceNames, OtherSchemesStandAsTheyAre) {
  // An http name needs neither root, so two null roots are no error here, unlike for plain.png in
  // the table above.
  EXPECT_EQ(resolve(nullptr, nullptr, "http://example.org/a.png", 1), "http://example.org/a.png");
  Url *url = nullptr;
  // A null name and a null result pointer both give 8, the same code as a missing root.
  EXPECT_EQ(CtrlRunTimeContext_resolveResource(nullptr, nullptr, nullptr, 1, &url), 8);
  EXPECT_EQ(CtrlRunTimeContext_resolveResource(nullptr, nullptr, "x", 1, nullptr), 8);
}

TEST(ResourceNames, AnAbsolutePathAgainstTheModelIsAFile) {
  Url *url = nullptr;
  ASSERT_EQ(CtrlRunTimeContext_resolveResourceModel(KeldaTest_context(), "/gallery", &url), 0);
  char *text = Url_toUtf8String(url, Url_All);
  EXPECT_STREQ(text, "file://localhost/gallery");
  Pal_Mem_free(text);
  Url_destroy(url);
  EXPECT_EQ(CtrlRunTimeContext_resolveResourceModel(nullptr, "x", &url), 8);
}

TEST(ResourceNames, ContextKeepsIdAndPath) {
  // A non-null marker, never dereferenced. The failed initialise below must overwrite it with
  // null, which a variable that was null from the start could not show.
  CtrlRunTimeContext *c = (CtrlRunTimeContext *)1;
  EXPECT_EQ(CtrlRunTimeContext_initialise(nullptr, 5, &c), 8);
  EXPECT_EQ(c, nullptr);
  Kelda_Context *ctx = KeldaTest_context();
  EXPECT_EQ(CtrlRunTimeContext_initialise(ctx, 5, nullptr), 8);
  // The id is pointer-sized: a model's address fits.
  intptr_t id = (intptr_t)&c;
  ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, id, &c), 0);
  EXPECT_EQ(c->applicationId, id);
  EXPECT_EQ(c->path, nullptr);
  // Set, then cleared with null: a null path is a valid value meaning no path, whereas a null
  // context gives 8.
  EXPECT_EQ(CtrlRunTimeContext_setPath(c, "file://localhost/a/"), 0);
  EXPECT_STREQ(c->path, "file://localhost/a/");
  EXPECT_EQ(CtrlRunTimeContext_setPath(c, nullptr), 0);
  EXPECT_EQ(c->path, nullptr);
  EXPECT_EQ(CtrlRunTimeContext_setPath(nullptr, "x"), 8);
  CtrlRunTimeContext_finalise(c);
  CtrlRunTimeContext_finalise(nullptr);
}

} // namespace
