// The border and background elements' UI-model properties reach the
// element: numbers, and the flags the model writes as booleans.
#include "ui/controls/tests/controls_fixture.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ui_model_value.h"

namespace {

class BorderModel : public ControlsTest {};

TEST_F(BorderModel, PropertiesReachTheElement) {
  IBorderClass *b = IBorderClass_new(ctx);
  ASSERT_NE(b, nullptr);
  struct { int32_t number, value; } rows[] = {{3, 0x80}, {20, 0x123456}, {91, 7}};
  for (auto &r : rows) {
    UiModel_Value v{};
    UiModel_Value_fromInt(r.value, &v);
    EXPECT_EQ(handleBorderProperty(nullptr, r.number, &v, b), 0);
  }
  EXPECT_EQ(IBorderClass_getAlpha(b), 0x80);
  EXPECT_EQ(IBorderClass_getColour(b), 0x123456u);
  EXPECT_EQ(IBorderClass_getThickness(b), 7);
  IUnknown_release(b);
}

// Numbers and booleans are taken, other kinds leave the value as it was.
TEST_F(BorderModel, BackgroundPropertiesReachTheElement) {
  IBackgroundClass *b = IBackgroundClass_new(ctx);
  ASSERT_NE(b, nullptr);
  struct { int32_t number, kind, value; } rows[] = {
      {20, UiModel_Value_IntKind, 0x00897B}, {21, UiModel_Value_IntKind, 200}, {9, UiModel_Value_BoolKind, 1},
      {92, UiModel_Value_IntKind, 16},       {3, UiModel_Value_PointKind, 9},
  };
  for (auto &r : rows) {
    UiModel_Value v{};
    v.kind = r.kind;
    v.number = r.value;
    EXPECT_EQ(handleBackgroundProperty(nullptr, r.number, &v, b), 0) << r.number;
  }
  EXPECT_EQ(b->colour, 0x00897Bu);
  EXPECT_EQ(b->colourAlpha, 200);
  EXPECT_EQ(b->autoResize, 1);
  EXPECT_EQ(b->tileWidth, 16);
  EXPECT_EQ(b->imageAlpha, 255); // a point is not a number
  IUnknown_release(b);
}

} // namespace
