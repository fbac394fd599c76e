// The border element's UI-model properties: "alpha", "colour" and
// "thickness" reach the element.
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

} // namespace
