// The context popup over real controls and a stand-in document: its place
// beside the selection at both screen edges, its page stack (a tap outside
// steps back one page, then closes), the colour section rebuilt only for a
// new target and laid out in 5 or 6 columns, and the font's edit
// transaction ending whenever the font page goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/context_controls.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/name_panel.h"
#include "app/blades/popups/context_popup.h"
#include "app/blades/tests/selection_fixture.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/panels/ue2_panel.h"

using namespace selectiontest;

namespace {

// The name panel, the first page's buttons and the popup's frame, with
// sizes that make places easy to read.
const char *const PopupModel = R"(
panel.namePanel {
 width: 10;
 height: 10;
}
label.namePanel {
 width: 80;
 height: 16;
}
image.contextual.mini-colour {
 width: 20;
 height: 20;
}
image.contextual.mini-font {
 width: 20;
 height: 20;
}
panel.contextControls {
 width: 10;
 height: 10;
}
panel.textStyles {
 width: 10;
 height: 10;
}
image.blade-actions-font {
 width: 40;
 height: 40;
}
image.blade-actions-text-colour {
 width: 40;
 height: 40;
}
image.blade-actions-background-colour {
 width: 40;
 height: 40;
}
image.blade-properties-align-left-active {
 width: 40;
 height: 40;
}
image.blade-properties-list-none-active {
 width: 40;
 height: 40;
}
panel.colourMarginNarrow {
 width: 4;
 height: 4;
}
)";

// Wider than the first page of the widget model's options.
const int32_t ParentWidth = 3000;

class ContextPopupTest : public SelectionTest {
protected:
  void SetUp() override {
    SelectionTest::SetUp();
    write("blades/popup.model", std::string(widgettest::Model) + FormatModel + PopupModel);
    record.blades.documentAreaY = record.blades.topBarBottom = 50;
    // The section titles.
    std::string titles = "MaxStringId = 200\n";
    for (int id : {69, 77, 81, 82, 83, 88, 90, 91, 103, 104, 110, 111})
      titles += "[s" + std::to_string(id) + "]\nId = " + std::to_string(id) + "\nValue = \"Title " +
                std::to_string(id) + "\"\n";
    write("blades/en-gb/string-table.src", titles);
    run([&] {
      ASSERT_EQ(UE2Application_loadModel(app, "popup.model"), nullptr);
      ASSERT_EQ(UE2Application_setResourcePath(app, "file:///blades/"), nullptr);
      ASSERT_EQ(text(UE2Panel_create(app, nullptr, 0, 0, 0, &parent)), "");
      ASSERT_EQ(text(UE2Control_setDimensions((UE2Control *)parent, ParentWidth, 600)), "");
      ASSERT_EQ(text(ContextPopup_create(app, nullptr, parent, 1, nullptr, nullptr, &popup)), "");
      ASSERT_EQ(text(ContextPopup_setType(popup, ContextPopup_Text)), "");
    });
    advance(400);
  }
  void TearDown() override {
    run([&] {
      ContextPopup_destroy(popup);
      UE2Panel_destroy(parent);
    });
    SelectionTest::TearDown();
  }
  // A tap on a button of the first page, and the page's cross-fade.
  void open(int optionId) {
    run([&] { ContextPopup_openSection(popup->contextControls, optionId, popup); });
    advance(400);
  }
  int32_t pages() { return ContainerPopup_getStackCount(&popup->container); }
  // A tap outside the popup, as the document view reports it.
  int tapOutside() {
    int consumed = -1;
    run([&] {
      EXPECT_EQ(text(popup->container.base.hideHook(&popup->container.base, 500, 300, &consumed)), "");
    });
    return consumed;
  }
  int32_t kind(NamePanel *n) {
    int32_t k = -1;
    run([&] { EXPECT_EQ(text(NamePanel_getType(n, &k)), ""); });
    return k;
  }
  // Steps the animation clock in frames of 20 ms.
  void advance(uint32_t ms) {
    for (uint32_t end = now + ms; now < end;) at(now += 20);
  }
  uint32_t now = 1000;
  UE2Panel *parent = nullptr;
  ContextPopup *popup = nullptr;
};

TEST_F(ContextPopupTest, ChecksItsArguments) {
  run([&] {
    ContextPopup *p = (ContextPopup *)1;
    EXPECT_EQ(text(ContextPopup_create(app, nullptr, nullptr, 1, nullptr, nullptr, &p)),
              "ContextPopup_create invalid params");
    EXPECT_EQ(p, nullptr);
    int32_t w = 0, h = 0;
    struct Case {
      UE2Error *error;
      const char *text;
    } cases[] = {
        {ContextPopup_setType(nullptr, 0), "ContextPopup_setType invalid params"},
        {ContextPopup_setControls(nullptr), "ContextPopup_setControls invalid params"},
        {ContextPopup_setPosForSel(popup, nullptr, 0, 0, 0, 0), "ContextPopup_setPosForSel invalid params"},
        {ContextPopup_setArrow(nullptr, 0), "ContextPopup_setArrow invalid params"},
        {ContextPopup_setPosition(nullptr, 0, 0), "ContextPopup_setPosition invalid params"},
        {ContextPopup_getArrowSize(popup, nullptr, &h), "ContextPopup_getArrowSize invalid params"},
        {ContextPopup_getDimensions(nullptr, &w, &h), "ContextPopup_getDimensions invalid params"},
        {ContextPopup_adaptToScreenMode(nullptr, 3), "ContextPopup_adaptToScreenMode invalid params"},
        // A type outside 0-3 is the context controls' to refuse.
        {ContextPopup_setType(popup, 4), "ContextControl_setType invalid params"},
    };
    for (const Case &c : cases) EXPECT_EQ(text(c.error), c.text);
    EXPECT_EQ(ContextPopup_hasContents(nullptr), 0);
    EXPECT_EQ(ContextPopup_showPreviousContents(nullptr), 0);
    EXPECT_EQ(ContextPopup_hide(nullptr), 0);
    ContextPopup_clear(nullptr);
    ContextPopup_destroy(nullptr);
  });
  // An unknown button does nothing.
  open(41);
  EXPECT_EQ(pages(), 1);
}

// Beside the selection: above it when there is room, 16 clear of it, the
// arrow pointing down; at either edge of the parent the popup
// keeps 10 from the side and shifts its arrow instead.
TEST_F(ContextPopupTest, PlacedBesideTheSelectionAtBothEdges) {
  int32_t w = 0, h = 0;
  run([&] { ASSERT_EQ(text(ContextPopup_getDimensions(popup, &w, &h)), ""); });
  ASSERT_GT(w, 0);
  struct Case {
    int32_t left, right;
    int32_t x;          // the popup's place; -1: centred on the selection
    int arrowShift;     // sign of the arrow's shift
  } cases[] = {{1500, 1540, -1, 0}, {0, 30, 10, -1}, {ParentWidth - 30, ParentWidth, ParentWidth - 10 - w, 1}};
  for (const Case &c : cases) {
    record.selectionBox[0] = c.left, record.selectionBox[1] = 400;
    record.selectionBox[2] = c.right, record.selectionBox[3] = 420;
    int32_t x = 0, y = 0;
    run([&] { ASSERT_EQ(text(ContextPopup_setPosForSel(popup, record.selectionBox, c.left, 400, c.right, 420)), ""); });
    advance(400);
    run([&] {
      ASSERT_EQ(text(BasePopup_getPosition(&popup->container.base, &x, &y)), "");
      ASSERT_EQ(text(ContextPopup_getDimensions(popup, &w, &h)), "");
    });
    std::string at = std::to_string(c.left) + ".." + std::to_string(c.right);
    EXPECT_EQ(x, c.x >= 0 ? c.x : (c.left + c.right) / 2 - w / 2) << at;
    EXPECT_EQ(y, 400 - 16 - h) << at;
    EXPECT_EQ(BasePopup_getArrowType(&popup->container.base), BasePopup_ArrowDown) << at;
    int32_t shift = popup->container.arrowOffset;
    EXPECT_EQ((shift > 0) - (shift < 0), c.arrowShift) << at;
  }
  // A selection near the top has the popup below it, arrow up.
  record.selectionBox[0] = 500, record.selectionBox[1] = 60;
  record.selectionBox[2] = 540, record.selectionBox[3] = 80;
  int32_t x = 0, y = 0;
  run([&] {
    ASSERT_EQ(text(ContextPopup_setPosForSel(popup, record.selectionBox, 500, 60, 540, 80)), "");
  });
  advance(400);
  run([&] { ASSERT_EQ(text(BasePopup_getPosition(&popup->container.base, &x, &y)), ""); });
  EXPECT_EQ(y, 80 + 16);
  EXPECT_EQ(BasePopup_getArrowType(&popup->container.base), BasePopup_ArrowUp);
}

// A new popup is hidden and clear: the first selection places it at once,
// not by a glide from the corner it was made in, and its first show fades
// it in there.
TEST_F(ContextPopupTest, TheFirstSelectionPlacesTheNewPopupAtOnceAndItFadesIn) {
  EXPECT_EQ(ContextPopup_isVisible(popup), 0);
  record.selectionBox[0] = 1500, record.selectionBox[1] = 400;
  record.selectionBox[2] = 1540, record.selectionBox[3] = 420;
  int32_t x = 0, y = 0, w = 0, h = 0;
  uint8_t alpha = 255;
  run([&] {
    ASSERT_EQ(text(ContextPopup_setPosForSel(popup, record.selectionBox, 1500, 400, 1540, 420)), "");
    ASSERT_EQ(text(BasePopup_getPosition(&popup->container.base, &x, &y)), "");
    ASSERT_EQ(text(ContextPopup_getDimensions(popup, &w, &h)), "");
  });
  EXPECT_EQ(x, 1520 - w / 2);
  EXPECT_EQ(y, 400 - 16 - h);
  run([&] {
    ASSERT_EQ(text(ContextPopup_show(popup, nullptr, nullptr)), "");
    ASSERT_EQ(text(UE2Control_getAlpha((UE2Control *)popup->container.base.popupPanel, &alpha)), "");
  });
  EXPECT_EQ(alpha, 0);
  advance(400);
  run([&] {
    ASSERT_EQ(text(UE2Control_getAlpha((UE2Control *)popup->container.base.popupPanel, &alpha)), "");
    ASSERT_EQ(text(BasePopup_getPosition(&popup->container.base, &x, &y)), "");
  });
  EXPECT_EQ(alpha, 255);
  EXPECT_EQ(ContextPopup_isVisible(popup), 1);
  EXPECT_EQ(x, 1520 - w / 2);
  EXPECT_EQ(y, 400 - 16 - h);
}

// Taps outside step back one page at a time, then close the popup.
TEST_F(ContextPopupTest, TapsOutsideStepBackPageByPage) {
  run([&] { ASSERT_EQ(text(ContextPopup_show(popup, nullptr, nullptr)), ""); });
  advance(400);
  EXPECT_EQ(pages(), 1);
  open(130);
  EXPECT_EQ(pages(), 2);
  EXPECT_EQ(kind(popup->sectionPanel), NamePanel_TextColour);
  advance(400);
  EXPECT_EQ(tapOutside(), 1);
  EXPECT_EQ(pages(), 1);
  EXPECT_EQ(ContextPopup_isVisible(popup), 1);
  advance(400);
  EXPECT_EQ(tapOutside(), 0); // the tap also reaches the document
  advance(400);
  EXPECT_EQ(ContextPopup_isVisible(popup), 0);
  // Hidden, the stack is empty.
  EXPECT_EQ(ContextPopup_hasContents(popup), 0);
  // Going back by hand stops at the first page.
  run([&] { ASSERT_EQ(text(ContextPopup_setType(popup, ContextPopup_Text)), ""); });
  open(131);
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 1);
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 0);
  EXPECT_EQ(pages(), 1);
}

// The picker is rebuilt for a new target only; fill and line colours have
// an opacity slider above the swatches, text and background none.
TEST_F(ContextPopupTest, TheColourPickerIsRebuiltOnlyForANewTarget) {
  int marker = 0;
  open(130);
  ASSERT_NE(popup->colourPicker, nullptr);
  EXPECT_EQ(popup->colourTarget, ColourPicker_Text);
  EXPECT_EQ(popup->opacitySlider, nullptr);
  popup->colourPicker->userData = &marker;
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 1);
  advance(400);
  open(130);
  EXPECT_EQ(popup->colourPicker->userData, &marker);
  EXPECT_EQ(pages(), 2);
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 1);
  advance(400);
  open(129);
  EXPECT_EQ(popup->colourTarget, ColourPicker_Background);
  ASSERT_NE(popup->colourPicker, nullptr);
  EXPECT_EQ(popup->colourPicker->userData, nullptr);
  EXPECT_EQ(kind(popup->sectionPanel), NamePanel_BackgroundColour);

  // Fill: the slider's panel on top, the swatches under it, 18 of them in
  // 6 columns.
  run([&] { ContextPopup_clear(popup); });
  run([&] { ASSERT_EQ(text(ContextPopup_setType(popup, ContextPopup_Shape)), ""); });
  doc.style["-kelda-bg-colors"] = "";
  open(37);
  ASSERT_EQ(popup->colourTarget, ColourPicker_Fill);
  ASSERT_NE(popup->opacityPanel, nullptr);
  ASSERT_NE(popup->opacitySlider, nullptr);
  int32_t n = 0, pw = 0, ph = 0, sh = 0, px = 0, py = 0;
  run([&] {
    EXPECT_EQ(text(ColourPicker_getNumberOfColour(popup->colourPicker, &n)), "");
    EXPECT_EQ(text(ColourPicker_getDimensions(popup->colourPicker, &pw, &ph)), "");
    sh = height(popup->opacityPanel);
    px = position(popup->colourPicker->grid).first, py = position(popup->colourPicker->grid).second;
  });
  EXPECT_EQ(n, 18);
  EXPECT_EQ(popup->colourPicker->rows, 3);
  EXPECT_EQ(sh, 50);
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, sh);
  run([&] {
    EXPECT_EQ(width(popup->opacityPanel), pw);
    EXPECT_EQ(height(popup->colourPanel), ph + sh);
  });
}

TEST(ContextPopupColumns, SwatchesInFiveOrSixColumns) {
  const int32_t cases[][2] = {{17, 6}, {20, 5}, {18, 6}, {15, 5}, {1, 6}};
  for (const auto &c : cases) EXPECT_EQ(ContextPopup_colourColumns(c[0]), c[1]) << c[0];
}

// The font's edits end whenever its page goes: emptied with the popup, or
// replaced by another section before its fade out finished.
TEST_F(ContextPopupTest, TheFontTransactionEndsWhenItsPageLeaves) {
  open(131);
  ASSERT_NE(popup->fontControl, nullptr);
  EXPECT_EQ(kind(popup->sectionPanel), NamePanel_Font);
  popup->fontControl->inTransaction = 1; // the user turned a spinner
  doc.table.clear();
  run([&] { ContextPopup_clear(popup); });
  EXPECT_EQ(popup->fontControl->inTransaction, 0);
  EXPECT_EQ(doc.table, std::vector<std::string>{"stop"});

  run([&] { ASSERT_EQ(text(ContextPopup_setType(popup, ContextPopup_Text)), ""); });
  open(131);
  popup->fontControl->inTransaction = 1;
  doc.table.clear();
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 1);
  open(129); // at once: the font page is still fading out
  EXPECT_EQ(kind(popup->sectionPanel), NamePanel_BackgroundColour);
  advance(400);
  EXPECT_EQ(popup->fontControl->inTransaction, 0);
  EXPECT_EQ(doc.table, std::vector<std::string>{"stop"});

  // Going back from the font page the usual way ends it when the fade ends.
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 1);
  advance(400);
  open(131);
  popup->fontControl->inTransaction = 1;
  doc.table.clear();
  EXPECT_EQ(ContextPopup_showPreviousContents(popup), 1);
  EXPECT_EQ(popup->fontControl->inTransaction, 1);
  advance(400);
  EXPECT_EQ(popup->fontControl->inTransaction, 0);
  EXPECT_EQ(doc.table, std::vector<std::string>{"stop"});
}

} // namespace
