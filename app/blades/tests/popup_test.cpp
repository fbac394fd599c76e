// Popups over real controls: the base popup's size around its contents for
// each arrow, its placement beside a rectangle with the clamps and arrow
// shifts, keep-centred growth, showing and hiding with modal dimming and
// taps on the document, and the container popup's stack of pages with its
// transitions and its placement beside a selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/popups/base_popup.h"
#include "app/blades/popups/container_popup.h"
#include "app/blades/tests/blades_fixture.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"

using namespace bladestest;

namespace {

std::vector<std::string> heard;

// Borders, arrow offsets, margins and arrow pictures of a small theme.
const char *const Model = R"(#metadata {
 name: blades;
}
panel.optionspopupBorder {
 x: 6;
 y: 5;
 width: 7;
 height: 9;
}
panel.optionspopupTightBorder {
 x: 1;
 y: 1;
 width: 2;
 height: 2;
}
panel.optionspopupUpArrowOffset {
 y: -3;
}
panel.optionspopupDownArrowOffset {
 y: -4;
}
panel.optionspopupHorizArrowOffset {
 x: 5;
}
panel.optionspopupMargin {
 width: 4;
 height: 6;
}
image.optionspopupArrowUp {
 width: 30;
 height: 16;
}
image.optionspopupArrowDown {
 width: 30;
 height: 16;
}
image.optionspopupArrowLeft {
 width: 16;
 height: 30;
}
image.optionspopupArrowRight {
 width: 16;
 height: 30;
}
)";

UE2Error *onHide(BasePopup *p, void *) {
  heard.push_back(std::string("hidden ") + p->name);
  return nullptr;
}
UE2Error *onShow(BasePopup *p, void *) {
  heard.push_back(std::string("shown ") + p->name);
  return nullptr;
}
void onRemoved(ContainerPopup *, UE2Control *c, void *) {
  int32_t id = 0;
  UE2Error_destroy(UE2Control_getID(c, &id));
  heard.push_back("removed " + std::to_string(id));
}

class PopupTest : public BladesTest {
protected:
  void SetUp() override {
    BladesTest::SetUp();
    heard.clear();
    write("app/blades.model", Model);
    touch.app = &viewer;
    viewer.blades.touchscreen = &touch;
    UE2FileViewerApp_fillBladesHost(&viewer);
    viewer.blades.documentAreaY = viewer.blades.topBarBottom = 50;
    run([&] { ASSERT_EQ(number(UE2Application_loadModel(app, "file:///app/blades.model")), 0); });
  }
  void TearDown() override {
    run([&] {
      ContainerPopup_destroy(&popup);
      for (UE2Control *c : pages) UE2Control_destroy(c);
    });
    BladesTest::TearDown();
  }
  // The popup with the standard hooks.
  void init(int32_t arrow, uint32_t flags = 0, int32_t modal = 0, int32_t showKind = 1, int32_t hideKind = 1,
            int32_t positionMode = 1) {
    run([&] {
      ASSERT_EQ(number(ContainerPopup_init(&popup, "pop", app, parent, arrow, BasePopup_defaultShow,
                                           BasePopup_defaultHide, onShow, onHide, flags, showKind, hideKind, modal,
                                           positionMode, BasePopup_defaultAnimSizeCallback, nullptr, onRemoved)),
                0);
    });
  }
  // A content page of w × h with control ID id, in the popup.
  UE2Control *page(int32_t id, int32_t w, int32_t h) {
    UE2Panel *p = nullptr;
    run([&] {
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, id, 0, 0, &p)), 0);
      ASSERT_EQ(number(UE2Control_setDimensions(&p->control, w, h)), 0);
      ASSERT_EQ(number(UE2Control_setVisible(&p->control, 0)), 0);
      ASSERT_EQ(number(ContainerPopup_addControl(&popup, &p->control)), 0);
    });
    pages.push_back(&p->control);
    return &p->control;
  }
  std::string at2(void *c, bool size = false) {
    int32_t a = 0, b = 0;
    run([&] {
      UE2Error_destroy(size ? UE2Control_getDimensions(UE2Control_from(c), &a, &b) : UE2Control_getPosition(UE2Control_from(c), &a, &b));
    });
    return std::to_string(a) + "," + std::to_string(b);
  }
  int tapDocument(int32_t x, int32_t y) {
    int consumed = 0;
    run([&] {
      for (UE2FileviewerTouchscreen_ClickNode *n = touch.clickCallbacks, *next = nullptr; n != nullptr; n = next) {
        next = n->next;
        if (!consumed || n->always) consumed |= n->function(app, x, y, n->userData) != 0;
      }
    });
    return consumed;
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(heard);
    return out;
  }

  UE2FileviewerTouchscreen touch = {};
  ContainerPopup popup = {};
  BasePopup *base = &popup.base;
  std::vector<UE2Control *> pages;
};

TEST_F(PopupTest, SizeAroundTheContentsForEachArrow) {
  // Contents 100 × 50 in the border (6, 5, 7, 9): a body of 113 × 64.
  const struct {
    int32_t arrow;
    uint32_t flags;
    const char *size, *arrowAt, *bodyAt, *contentsAt;
  } cases[] = {
      {BasePopup_ArrowUp, 0, "113,77", "41,0", "0,13", "6,18"},
      {BasePopup_ArrowDown, 0, "113,76", "41,60", "0,0", "6,5"},
      // The left arrow adds its width; it starts at the horizontal offset.
      {BasePopup_ArrowLeft, 0, "129,64", "5,17", "16,0", "22,5"},
      // The right arrow adds its width less the horizontal offset.
      {BasePopup_ArrowRight, 0, "124,64", "108,17", "0,0", "6,5"},
      {BasePopup_ArrowNone, 0, "113,64", "0,0", "0,0", "6,5"},
      // The tight border (1, 1, 2, 2).
      {BasePopup_ArrowNone, BasePopup_TightBorder, "103,53", "0,0", "0,0", "1,1"},
  };
  for (const auto &c : cases) {
    init(c.arrow, c.flags);
    UE2Control *contents = page(7, 100, 50);
    int32_t w = 0, h = 0;
    run([&] {
      ASSERT_EQ(number(BasePopup_sizeToControl(base, contents, 0, 0, 0, 0, &w, &h)), 0);
      int32_t cw = 0, ch = 0;
      EXPECT_EQ(number(BasePopup_calculatePopupSizeForControl(base, contents, 0, &cw, &ch)), 0);
      EXPECT_EQ(cw * 1000 + ch, 113 * 1000 + 64 - (c.flags ? 10 * 1000 + 11 : 0)) << c.arrow;
    });
    EXPECT_EQ(std::to_string(w) + "," + std::to_string(h), c.size) << c.arrow;
    EXPECT_EQ(at2(base->popupPanel, true), c.size) << c.arrow;
    EXPECT_EQ(at2(base->arrowImage), c.arrowAt) << c.arrow;
    EXPECT_EQ(at2(base->bodyImage), c.bodyAt) << c.arrow;
    EXPECT_EQ(at2(base->contentsPanel), c.contentsAt) << c.arrow;
    EXPECT_EQ(at2(base->contentsPanel, true), "100,50") << c.arrow;
    run([&] {
      ContainerPopup_destroy(&popup);
      UE2Control_destroy(contents);
    });
    pages.clear();
    popup = ContainerPopup{};
  }
}

TEST_F(PopupTest, PlacedBesideARectangleAndKeptOnScreen) {
  init(BasePopup_ArrowUp);
  // Parent 600 × 800, margins 4 × 6, top bar 50; a popup of 200 × 100.
  const struct {
    int32_t arrow;
    uint32_t flags;
    int32_t l, t, r, b;
    int32_t x, y, dx;
  } cases[] = {
      {BasePopup_ArrowUp, 0, 280, 300, 320, 340, 200, 334, 0},    // below, overlapping by the margin
      {BasePopup_ArrowUp, 0, 0, 300, 40, 320, 0, 314, -80},       // clamped at the left, arrow shifted left
      {BasePopup_ArrowUp, 0, 560, 300, 600, 320, 400, 314, 80},   // at the right, arrow shifted right
      {BasePopup_ArrowUp, 0, 280, 10, 320, 30, 200, 50, 0},       // under the top bar
      {BasePopup_ArrowDown, 0, 280, 300, 320, 340, 200, 206, 0},  // above
      {BasePopup_ArrowLeft, 0, 280, 300, 320, 340, 320, 270, 0},  // to the right
      {BasePopup_ArrowRight, 0, 280, 300, 320, 340, 80, 270, 0},  // to the left
      {BasePopup_ArrowNone, 0, 280, 760, 320, 800, 200, 700, 0},  // kept above the bottom
      {BasePopup_ArrowUp, BasePopup_NoMargins, 280, 300, 320, 340, 200, 340, 0},
      {BasePopup_ArrowUp, 0, -30, 300, 9, 320, 0, 314, -110},     // halving truncates toward zero
  };
  for (const auto &c : cases) {
    base->arrowType = c.arrow;
    base->flags = c.flags;
    int32_t x = 1, y = 1, dx = 1, dy = 1;
    run([&] {
      ASSERT_EQ(number(BasePopup_calculatePopupPositionForRect(base, c.l, c.t, c.r, c.b, 200, 100, &x, &y, &dx, &dy)),
                0);
    });
    EXPECT_EQ(std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(dx) + "," + std::to_string(dy),
              std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.dx) + ",0")
        << c.arrow << " " << c.l;
  }
  // positionByRect moves the panel and shifts the arrow from its base.
  UE2Control *contents = page(7, 100, 50);
  base->flags = 0;
  run([&] {
    ASSERT_EQ(number(BasePopup_setArrow(base, BasePopup_ArrowUp, 0)), 0);
    ASSERT_EQ(number(BasePopup_sizeToControl(base, contents, 0, 0, 0, 0, nullptr, nullptr)), 0);
    ASSERT_EQ(number(BasePopup_positionByRect(base, 0, 300, 20, 320)), 0);
  });
  EXPECT_EQ(at2(base->popupPanel), "0,314");
  EXPECT_EQ(at2(base->arrowImage), std::to_string(41 + (20 - 113) / 2) + ",0");
}

TEST_F(PopupTest, KeepCentredGrowthAndResizingMidAnimation) {
  for (int32_t arrow : {BasePopup_ArrowUp, BasePopup_ArrowDown}) {
    init(arrow);
    UE2Control *small = page(7, 100, 50), *large = page(8, 140, 70);
    run([&] {
      ASSERT_EQ(number(BasePopup_sizeToControl(base, small, 0, 0, 0, 0, nullptr, nullptr)), 0);
      ASSERT_EQ(number(BasePopup_setPosition(base, 100, 300)), 0);
      ASSERT_EQ(number(BasePopup_sizeToControl(base, large, 200, 1, 0, 0, nullptr, nullptr)), 0);
    });
    EXPECT_NE(base->resizeAnim, nullptr);
    advance(240);
    EXPECT_EQ(base->resizeAnim, nullptr);
    // 40 wider: 20 further left. A down arrow keeps the bottom edge.
    EXPECT_EQ(at2(base->popupPanel), arrow == BasePopup_ArrowDown ? "80,280" : "80,300") << arrow;
    EXPECT_EQ(at2(base->popupPanel, true), arrow == BasePopup_ArrowDown ? "153,96" : "153,97") << arrow;

    // A new layout while one runs snaps to the running one's targets first.
    run([&] {
      ASSERT_EQ(number(BasePopup_sizeToControl(base, small, 200, 1, 0, 0, nullptr, nullptr)), 0);
      EXPECT_EQ(number(BasePopup_sizeToControl(base, large, 0, 0, 0, 0, nullptr, nullptr)), 0);
    });
    EXPECT_EQ(at2(base->popupPanel), arrow == BasePopup_ArrowDown ? "100,300" : "100,300") << arrow;
    EXPECT_EQ(at2(base->popupPanel, true), arrow == BasePopup_ArrowDown ? "153,96" : "153,97") << arrow;
    run([&] {
      ContainerPopup_destroy(&popup);
      for (UE2Control *c : pages) UE2Control_destroy(c);
    });
    pages.clear();
    popup = ContainerPopup{};
  }
}

TEST_F(PopupTest, ShowingWithDimmingAndHidingOnATap) {
  init(BasePopup_ArrowNone, BasePopup_CloseOnBars, 1);
  int32_t enabled = -1;
  uint8_t alpha = 0;
  run([&] { ASSERT_EQ(number(ContainerPopup_show(&popup, nullptr, nullptr)), 0); });
  EXPECT_EQ(ContainerPopup_isBeingShown(&popup), 1);
  EXPECT_EQ(take(), std::vector<std::string>{"shown pop"});
  EXPECT_NE(touch.clickCallbacks, nullptr);
  // The background dims first, to 80, while the popup takes no input.
  advance(200);
  run([&] {
    EXPECT_EQ(number(UE2Control_getAlpha(UE2Control_from(base->modalPanel), &alpha)), 0);
    EXPECT_EQ(number(UE2Control_getEnabled(UE2Control_from(base->popupPanel), &enabled)), 0);
  });
  EXPECT_EQ(alpha, 80);
  EXPECT_EQ(enabled, 0);
  advance(200);
  EXPECT_EQ(ContainerPopup_isBeingShown(&popup), 0);
  run([&] { EXPECT_EQ(number(UE2Control_getEnabled(UE2Control_from(base->popupPanel), &enabled)), 0); });
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(ContainerPopup_isVisible(&popup), 1);

  // A tap on the document hides it and, with 0x02, is consumed.
  EXPECT_EQ(tapDocument(5, 5), 1);
  EXPECT_EQ(ContainerPopup_isBeingHidden(&popup), 1);
  UE2Animation *hiding = base->hideAnim;
  EXPECT_EQ(ContainerPopup_hide(&popup), 1); // already hiding: nothing changes
  EXPECT_EQ(base->hideAnim, hiding);
  advance(200);
  EXPECT_EQ(take(), std::vector<std::string>{"hidden pop"});
  EXPECT_EQ(ContainerPopup_isVisible(&popup), 0);
  EXPECT_EQ(touch.clickCallbacks, nullptr);
  EXPECT_EQ(tapDocument(5, 5), 0);
  // The dimming stays until the popup goes.
  run([&] { EXPECT_EQ(number(UE2Control_getAlpha(UE2Control_from(base->modalPanel), &alpha)), 0); });
  EXPECT_EQ(alpha, 80);
  EXPECT_EQ(children(parent), 2);
  run([&] { ContainerPopup_destroy(&popup); });
  EXPECT_EQ(children(parent), 0);
}

TEST_F(PopupTest, HideAnswersWhetherTheTapIsConsumed) {
  for (uint32_t flags : {0u, (uint32_t)BasePopup_CloseOnBars}) {
    init(BasePopup_ArrowNone, flags);
    run([&] { ASSERT_EQ(number(ContainerPopup_show(&popup, nullptr, nullptr)), 0); });
    advance(200);
    EXPECT_EQ(ContainerPopup_hide(&popup), flags != 0 ? 1 : 0);
    // Shown again while hiding: the hide stops and the popup stays.
    run([&] { ASSERT_EQ(number(ContainerPopup_show(&popup, nullptr, nullptr)), 0); });
    EXPECT_EQ(ContainerPopup_isBeingHidden(&popup), 0);
    advance(200);
    EXPECT_EQ(ContainerPopup_isVisible(&popup), 1);
    run([&] { ContainerPopup_destroy(&popup); });
    popup = ContainerPopup{};
  }
  EXPECT_EQ(take(), (std::vector<std::string>{"shown pop", "shown pop", "shown pop", "shown pop"}));
  EXPECT_EQ(touch.clickCallbacks, nullptr);
}

// The owner's hidden callback may destroy the popup from inside the end of
// the hide.
ContainerPopup *doomed = nullptr;
UE2Error *destroyOnHide(BasePopup *p, void *) {
  heard.push_back("destroy");
  ContainerPopup_destroy((ContainerPopup *)p);
  Pal_Mem_free(p);
  doomed = nullptr;
  return nullptr;
}

TEST_F(PopupTest, AnOwnerMayDestroyThePopupWhenItHasHidden) {
  run([&] {
    doomed = (ContainerPopup *)Pal_Mem_calloc(1, sizeof(ContainerPopup));
    ASSERT_EQ(number(ContainerPopup_init(doomed, "doomed", app, parent, 4, BasePopup_defaultShow,
                                         BasePopup_defaultHide, nullptr, destroyOnHide, 0, 1, 2, 0, 1,
                                         BasePopup_defaultAnimSizeCallback, nullptr, nullptr)),
              0);
    ASSERT_EQ(number(ContainerPopup_show(doomed, nullptr, nullptr)), 0);
  });
  advance(200);
  EXPECT_EQ(tapDocument(5, 5), 0);
  advance(220);
  EXPECT_EQ(doomed, nullptr);
  EXPECT_EQ(take(), std::vector<std::string>{"destroy"});
  EXPECT_EQ(touch.clickCallbacks, nullptr);
  EXPECT_EQ(children(parent), 0);
}

// With 0x02 the popup also closes when a blade is tapped: while it shows,
// the blade manager's blade-clicked callback is its own, and it is cleared
// when the popup has hidden.
TEST_F(PopupTest, ABladeTapClosesAPopupThatAsksForIt) {
  BladeManager *manager = nullptr;
  run([&] {
    ASSERT_EQ(number(BladeManager_create(app, parent, nullptr, &manager)), 0);
    viewer.blades.bladeManager = manager;
  });
  init(BasePopup_ArrowNone, BasePopup_CloseOnBars);
  run([&] { ASSERT_EQ(number(ContainerPopup_show(&popup, nullptr, nullptr)), 0); });
  advance(200);
  ASSERT_NE(manager->bladeClickedCallback, nullptr);
  EXPECT_EQ(manager->bladeClickedData, base);
  run([&] { manager->bladeClickedCallback(manager, manager->bladeClickedData); });
  EXPECT_EQ(ContainerPopup_isBeingHidden(&popup), 1);
  advance(200);
  EXPECT_EQ(take(), (std::vector<std::string>{"shown pop", "hidden pop"}));
  EXPECT_EQ(manager->bladeClickedCallback, nullptr);
  run([&] {
    ContainerPopup_destroy(&popup);
    BladeManager_destroy(manager);
  });
  EXPECT_EQ(viewer.blades.bladeManager, nullptr);
  EXPECT_EQ(touch.clickCallbacks, nullptr);
}

TEST_F(PopupTest, InitRefusesBadArguments) {
  const struct {
    int32_t arrow;
    uint32_t flags;
    bool hooks, sizeCallback;
    const char *text;
  } cases[] = {
      {5, 0, true, true, "BasePopup_init: Error invalid params"},
      {0, BasePopup_Draggable5 | BasePopup_Draggable9, true, true, "BasePopup_init: Error invalid params"},
      {0, 0, true, false, "BasePopup_init: Error invalid params"},
      {0, 0, false, true, "BasePopup_init: NULL callback"},
  };
  run([&] {
    for (const auto &c : cases) {
      BasePopup p = {};
      EXPECT_EQ(text(BasePopup_init(&p, "x", app, parent, nullptr, c.arrow, c.hooks ? BasePopup_defaultShow : nullptr,
                                    BasePopup_defaultHide, nullptr, nullptr, c.flags, 1, 1, 0,
                                    c.sizeCallback ? BasePopup_defaultAnimSizeCallback : nullptr, nullptr)),
                c.text);
      EXPECT_EQ(p.popupPanel, nullptr);
    }
    EXPECT_EQ(text(ContainerPopup_init(&popup, "x", app, nullptr, 0, BasePopup_defaultShow, BasePopup_defaultHide,
                                       nullptr, nullptr, 0, 1, 1, 0, 1, BasePopup_defaultAnimSizeCallback, nullptr,
                                       nullptr)),
              "ContainerPopup_init invalid params");
    EXPECT_EQ(text(BasePopup_setArrow(nullptr, 0, 0)), "BasePopup_setArrow invalid params");
    EXPECT_EQ(text(BasePopup_sizeToControl(nullptr, nullptr, 0, 0, 0, 0, nullptr, nullptr)),
              "BasePopup_sizeToControl invalid params");
    EXPECT_EQ(text(ContainerPopup_setPosForSel(nullptr, nullptr, 0, 0, 0, 0)),
              "ContainerPopup_setPosForSel invalid params");
    EXPECT_EQ(text(ContainerPopup_getDimensions(nullptr, nullptr, nullptr)), "ContainerPopup_getDimensions invalid params");
    EXPECT_EQ(BasePopup_hide(nullptr), 0);
    EXPECT_EQ(BasePopup_isVisible(nullptr), 0);
    BasePopup_destroy(nullptr);
    ContainerPopup_destroy(nullptr);
  });
}

} // namespace

namespace {

// What a page's running transition does: "x,y" target of a slide, "a=N" of
// a fade, or "none".
std::string targetOf(UE2Animation *a) {
  if (a == nullptr) return "none";
  int32_t x = 0, y = 0;
  UE2Error *e = UE2MoveAnimation_getPosition(a, 0, &x, &y);
  if (e == nullptr) return std::to_string(x) + "," + std::to_string(y);
  UE2Error_destroy(e);
  uint8_t alpha = 0;
  UE2Error_destroy(UE2FadeAnimation_getAlpha(a, &alpha));
  return "a=" + std::to_string(alpha);
}

TEST_F(PopupTest, AStackOfFourPagesWithItsTransitions) {
  init(BasePopup_ArrowUp);
  UE2Control *p[5];
  for (int i = 0; i < 5; i++) p[i] = page(11 + i, 100 + 10 * i, 50);
  run([&] { ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_Immediate, p[0])), 0); });
  EXPECT_EQ(at2(p[0]), "0,0");
  EXPECT_EQ(at2(base->contentsPanel, true), "100,50");

  // A forward slide: the old page leaves to the left, the new one enters
  // from the right, while the body grows to the new page.
  run([&] { ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_SlideForward, p[1])), 0); });
  std::string out, in;
  run([&] { out = targetOf(popup.removeAnim), in = targetOf(popup.addAnim); });
  EXPECT_EQ(out, "-100,0");
  EXPECT_EQ(in, "0,0");
  EXPECT_EQ(at2(p[1]), "110,0");
  advance(200);
  EXPECT_EQ(take(), std::vector<std::string>{"removed 11"});
  EXPECT_EQ(at2(p[1]), "0,0");
  EXPECT_EQ(at2(base->contentsPanel, true), "110,50");
  EXPECT_EQ(at2(base->popupPanel, true), "123,77");

  // A cross-fade, then a plain change; a fifth page is refused quietly.
  run([&] { ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_CrossFade, p[2])), 0); });
  run([&] { out = targetOf(popup.removeAnim), in = targetOf(popup.addAnim); });
  EXPECT_EQ(out + " " + in, "a=0 a=255");
  advance(200);
  run([&] { ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_Immediate, p[3])), 0); });
  run([&] { EXPECT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_SlideForward, p[4])), 0); });
  EXPECT_EQ(ContainerPopup_getStackCount(&popup), 4);
  EXPECT_EQ(take(), std::vector<std::string>{"removed 12"}); // the plain change tells no one
  int32_t visible = -1;
  run([&] { UE2Error_destroy(UE2Control_getVisible(p[4], &visible)); });
  EXPECT_EQ(visible, 0);

  // Popping: each page goes back to the one below; the forward slide is
  // undone by a slide back.
  UE2Control *top = nullptr;
  run([&] { ASSERT_EQ(number(ContainerPopup_popStack(&popup, &top)), 0); });
  EXPECT_EQ(top, p[2]);
  run([&] { ASSERT_EQ(number(ContainerPopup_popStack(&popup, &top)), 0); });
  EXPECT_EQ(top, p[1]);
  advance(200);
  run([&] { ASSERT_EQ(number(ContainerPopup_popStack(&popup, &top)), 0); });
  EXPECT_EQ(top, p[0]);
  run([&] { out = targetOf(popup.removeAnim), in = targetOf(popup.addAnim); });
  EXPECT_EQ(out + " " + in, "110,0 0,0");
  EXPECT_EQ(at2(p[0]), "-100,0");
  advance(200);
  // The last page leaves with its own transition; an empty stack gives
  // nothing.
  run([&] { ASSERT_EQ(number(ContainerPopup_popStack(&popup, &top)), 0); });
  EXPECT_EQ(top, nullptr);
  EXPECT_EQ(ContainerPopup_isStackEmpty(&popup), 1);
  top = p[3];
  run([&] { ASSERT_EQ(number(ContainerPopup_popStack(&popup, &top)), 0); });
  EXPECT_EQ(top, nullptr);
  run([&] { UE2Error_destroy(UE2Control_getVisible(p[0], &visible)); });
  EXPECT_EQ(visible, 0);
}

TEST_F(PopupTest, APushDuringASlideCompletesTheSlideFirst) {
  init(BasePopup_ArrowUp);
  UE2Control *a = page(21, 100, 50), *b = page(22, 100, 60), *c = page(23, 80, 40);
  run([&] {
    ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_Immediate, a)), 0);
    ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_SlideForward, b)), 0);
  });
  advance(60); // mid-slide
  EXPECT_NE(at2(b), "0,0");
  run([&] { ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_SlideForward, c)), 0); });
  // a was hidden at once and reported; b stood at (0, 0) before it started
  // to leave.
  EXPECT_EQ(take(), std::vector<std::string>{"removed 21"});
  int32_t visible = -1, enabled = -1;
  run([&] {
    UE2Error_destroy(UE2Control_getVisible(a, &visible));
    UE2Error_destroy(UE2Control_getEnabled(a, &enabled));
  });
  EXPECT_EQ(visible * 10 + enabled, 1);
  std::string out;
  run([&] { out = targetOf(popup.removeAnim); });
  EXPECT_EQ(out, "-100,0");
  EXPECT_EQ(popup.removingControl, b);
  advance(200);
  EXPECT_EQ(take(), std::vector<std::string>{"removed 22"});
  EXPECT_EQ(at2(c), "0,0");
  run([&] { UE2Error_destroy(UE2Control_getEnabled(c, &enabled)); });
  EXPECT_EQ(enabled, 1);
}

TEST_F(PopupTest, PlacedBesideTheSelection) {
  init(BasePopup_ArrowUp, 0, 0, 1, 1, 0);
  UE2Control *contents = page(31, 200, 100); // a popup of 213 × 127 with an up arrow
  run([&] { ASSERT_EQ(number(ContainerPopup_pushStack(&popup, ContainerPopup_Immediate, contents)), 0); });
  advance(200);
  int32_t w = 0, h = 0;
  run([&] { ASSERT_EQ(number(ContainerPopup_getDimensions(&popup, &w, &h)), 0); });
  ASSERT_EQ(std::to_string(w) + "," + std::to_string(h), "213,127");

  // Room above: the popup sits above the selection, pointing down.
  ContainerPopup_Selection sel = {300, 400, 360, 420};
  run([&] { ASSERT_EQ(number(ContainerPopup_setPosForSel(&popup, &sel, 300, 400, 360, 420)), 0); });
  advance(200);
  EXPECT_EQ(BasePopup_getArrowType(base), BasePopup_ArrowDown);
  EXPECT_EQ(at2(base->popupPanel), std::to_string(330 - 213 / 2) + "," + std::to_string(400 - 127));

  // Near the left edge it stops 10 pixels in and the arrow moves left, by
  // no more than half the free width of the body.
  sel = {0, 100, 20, 120};
  run([&] { ASSERT_EQ(number(ContainerPopup_setPosForSel(&popup, &sel, 0, 100, 20, 120)), 0); });
  advance(200);
  EXPECT_EQ(BasePopup_getArrowType(base), BasePopup_ArrowUp); // no room above under the top bar
  int32_t limit = (213 - 30) / 2 - 4;
  EXPECT_EQ(popup.arrowOffset, std::max(10 - 213 / 2 - 10, -limit));
  EXPECT_EQ(at2(base->popupPanel), "10,120");
  EXPECT_EQ(at2(base->arrowImage), std::to_string((213 - 30) / 2 + popup.arrowOffset) + ",0");

  // A selection as tall as the screen whose end the user drags: the popup
  // sits 16 pixels above the box's bottom, held 10 pixels inside.
  popup.directionKnown = 0;
  ContainerPopup_Selection tall = {100, 60, 400, 700};
  run([&] { ASSERT_EQ(number(ContainerPopup_setPosForSel(&popup, &tall, 100, 60, 400, 700)), 0); });
  tall.bottom = 760; // the end moved
  run([&] { ASSERT_EQ(number(ContainerPopup_setPosForSel(&popup, &tall, 100, 60, 400, 760)), 0); });
  advance(200);
  EXPECT_EQ(popup.endActive, 1);
  EXPECT_EQ(BasePopup_getArrowType(base), BasePopup_ArrowDown);
  // (The height is the one before the arrow turned: 127.)
  EXPECT_EQ(at2(base->popupPanel), std::to_string(250 - 213 / 2) + "," + std::to_string(760 - 16 - 127));
  int32_t ph = 0;
  run([&] { ASSERT_EQ(number(ContainerPopup_getDimensions(&popup, &w, &ph)), 0); });
  EXPECT_EQ(ph, 126);
  // A box reaching below the screen: held 10 pixels above the bottom.
  tall.bottom = 900;
  run([&] { ASSERT_EQ(number(ContainerPopup_setPosForSel(&popup, &tall, 100, 60, 400, 900)), 0); });
  advance(200);
  EXPECT_EQ(at2(base->popupPanel), std::to_string(250 - 213 / 2) + "," + std::to_string(800 - 10 - ph));
}

} // namespace
