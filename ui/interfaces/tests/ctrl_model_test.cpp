// Styles and the common UI-model properties from a small system model,
// background and border updates, effects and snapshots.
#include <limits.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "libraries/platform/kelda_context.h"
#include "ui/controls/graphics/shape.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/tests/ctrl_fixture.h"
#include "ui/model/ui_model_manager.h"
#include "ui/model/ui_model_slot.h"
#include "ui/model/ui_model_value.h"

using namespace ctrltest;

namespace {

class CtrlModelTest : public CtrlTest {
protected:
  void SetUp() override {
    CtrlTest::SetUp();
    // mkdtemp replaces the X's in place, so this has to be a writable array; dir is taken from it
    // after the call.
    char pattern[] = "/tmp/ctrlmodel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before openModel reads it.
    std::ofstream(dir + "/system.model") << "#metadata {\n name: system;\n}\n"
                                            "label {\n alpha: 200;\n}\n"
                                            "label.big {\n width: 77;\n}\n"
                                            ".small {\n width: 11;\n}\n"
                                            "label:onMouseDown {\n alpha: 50;\n}\n"
                                            "shadow.soft {\n radius: 9;\n}\n"
                                            ".shadowed {\n shadow: soft;\n}\n"
                                            "background.pictured {\n image: dot.png;\n colouralpha: 0;\n}\n";
  }
  void TearDown() override {
    std::filesystem::remove_all(dir);
    CtrlTest::TearDown();
  }
  // Initialising the manager fills the context's model slot, which the load then reads, so the two
  // calls cannot be swapped. Needs a context, and so runs inside ImageRig_run.
  void openModel() {
    ASSERT_EQ(UiModelMan_initialise(ctx), 0);
    ASSERT_EQ(UiModelMan_loadSystem(UiModel_slot(ctx)->uiModelMan, dir.c_str()), 0);
  }
  void closeModel() { UiModelMan_finalise(ctx); }
  std::string dir;
};

// A style naming a shadow applies the shadow that name defines.
std::vector<std::vector<int32_t>> *modelEffects;
// Copies the eight numbers of an effect description, so the log does not depend on the caller's
// memory. A null description is logged as the single value -1.
void recordModelEffect(UIControl_Control *, const int32_t *e) {
  modelEffects->push_back(e != nullptr ? std::vector<int32_t>(e, e + 8) : std::vector<int32_t>{-1});
}

TEST_F(CtrlModelTest, AStyledShadowIsApplied) {
  ImageRig_run([this] {
    openAll();
    openModel();
    IControlBaseClass *a = make(LabelClass, 5, 5, 40, 30);
    std::vector<std::vector<int32_t>> got;
    modelEffects = &got;
    // The recorder is put in the table the implementation points to, not in a private copy. It is
    // put back right after the call, since the recorder writes to the local got.
    UIControl_Vtable *t = a->data.implementation->object.vtable;
    auto saved = t->control.applyEffect;
    t->control.applyEffect = recordModelEffect;
    // Two steps of lookup: the style .shadowed names soft, and shadow.soft sets radius 9, which
    // appears as the third number of the description.
    EXPECT_EQ(IControlBase_methods(a)->applyStyle(a, "shadowed"), nullptr);
    t->control.applyEffect = saved;
    ASSERT_EQ(got.size(), 1u);
    // The shadow's defaults but the radius its definition gives.
    EXPECT_EQ(got[0], (std::vector<int32_t>{4, 0xFF, 9, 0, 255, 1, 0, -4}));
    IUnknown_release(a);
    closeModel();
    closeAll();
  });
}

TEST_F(CtrlModelTest, SetStyleRemembersApplyStyleDoesNot) {
  ImageRig_run([this] {
    openAll();
    openModel();
    IControlBaseClass *a = make(LabelClass, 5, 5, 40, 30);
    const IControlBase_Methods *m = IControlBase_methods(a);
    EXPECT_EQ(m->setStyle(a, "big"), nullptr);
    EXPECT_STREQ(m->getStyle(a), "big");
    int32_t w = 0, h = 0;
    m->getDimensions(a, &w, &h);
    EXPECT_EQ(w, 77);
    // The style "big" sets no alpha; 200 comes from the plain label rule, which applies along with
    // it.
    EXPECT_EQ(m->getAlpha(a), 200);
    // .small is defined without a class name and still applies to a label. Its width 11 replaces
    // 77, but the remembered style stays "big".
    EXPECT_EQ(m->applyStyle(a, "small"), nullptr);
    m->getDimensions(a, &w, &h);
    EXPECT_EQ(w, 11);
    EXPECT_STREQ(m->getStyle(a), "big");
    // A model event property: the pointer-down trigger's set.
    uint32_t mask[2] = {0, 0};
    // Translates a model event property into trigger bits. The result 0x4 in the first word is the
    // type of the event sent next.
    IControlBase_setUIModelEventFlag(a, IControlInteractiveClass_getTrigger, mask, 0, 0xDB97, 0);
    EXPECT_EQ(mask[0], 0x4u);
    UIControl_Event down = {1, 0x4, 0, {}};
    IControlInteractiveClass_onEventInternal(a, a->data.implementation, &down);
    // The event made the control apply label:onMouseDown, whose alpha 50 replaces 200.
    EXPECT_EQ(m->getAlpha(a), 50);
    // Without an implementation: error 8.
    EXPECT_EQ(number(IControlBaseClass_setStyle(nullptr, "big")), 8);
    IUnknown_release(a);
    closeModel();
    closeAll();
  });
}

// A named background whose style gives a picture takes that picture, beside
// its other properties.
TEST_F(CtrlModelTest, ANamedBackgroundTakesItsPicture) {
  ImageRig_run([this] {
    openAll();
    openModel();
    UiModel *model = UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan);
    IBackgroundClass *bg = IBackgroundClass_create(ctx, runtime, model, "pictured");
    ASSERT_NE(bg, nullptr);
    const IBackground_Methods *bm = (const IBackground_Methods *)bg->base.methodTable;
    // getImage hands back a reference that the caller must release.
    IPBitmapClass *image = bm->getImage(bg);
    ASSERT_NE(image, nullptr);
    // The path is a string the caller owns and frees. The test looks for the file name inside it,
    // as the directory is different on each run.
    char *path = IPBitmapClass_getPath(image);
    ASSERT_NE(path, nullptr);
    EXPECT_NE(strstr(path, "dot.png"), nullptr) << path;
    Pal_Mem_free(path);
    IUnknown_release(image);
    // The definition's colouralpha of 0 took effect too, so the picture did not displace the other
    // properties.
    EXPECT_EQ(bm->getColourAlpha(bg), 0);
    IUnknown_release(bg);
    closeModel();
    closeAll();
  });
}

TEST_F(CtrlModelTest, TheCommonModelPropertiesAsOneTable) {
  ImageRig_run([this] {
    openAll();
    openModel();
    UiModel *model = UiModelMan_getSystemModel(UiModel_slot(ctx)->uiModelMan);
    IControlBaseClass *a = make(LabelClass, 5, 5, 40, 30);
    commit();
    const IControlBase_Methods *m = IControlBase_methods(a);
    // Gives the control a border, so that the null value for property 13 has something to remove.
    IBorderClass *border = IBorderClass_create(ctx, nullptr, nullptr);
    EXPECT_EQ(m->setBorder(a, border), nullptr);
    IUnknown_release(border);
    // Reads back what a property number should have changed. Pairs are packed as x * 1000 + y, so
    // 40 by 33 is 40033; this holds for y from 0 to 999.
    auto state = [&](int32_t number) -> int32_t {
      int32_t x = 0, y = 0;
      switch (number) {
      case 1: return m->getAcceleratorKey(a);
      case 3: return m->getAlpha(a);
      case 13: {
        IBorderClass *b = nullptr;
        IUnknown_release(m->getBorder(a, &b));
        // The reference is given back at once, since only whether there was a border matters.
        IUnknown_release(b);
        return b != nullptr;
      }
      case 32: return m->getEnabled(a);
      case 34: return m->getFocus(a);
      case 35: return m->getFocusIndex(a);
      case 44: m->getDimensions(a, &x, &y); return x * 1000 + y;
      case 100: m->getDimensions(a, &x, &y); return x * 1000 + y;
      // The animation properties 33, 55 and 104 are read as a position too, so an unwanted move
      // would show.
      case 64: case 102: case 103: case 33: case 55: case 104: m->getPosition(a, &x, &y); return x * 1000 + y;
      case 68: return m->getRotation(a);
      case 70: case 71: m->getScale(a, &x, &y); return x * 1000 + y;
      case 99: return m->getVisible(a);
      // Properties 80 and 11 end here, so their rows check just that handling them returns 0.
      default: return 0;
      }
    };
    // The rows run in order on one control and build on each other. Starting at 40 by 30, property
    // 44 sets the height to 33 (40033) and 100 the width to 90 (90033). The point gives 3004, then
    // 102 sets x to 21 (21004) and 103 sets y to 22 (21022). Moving a row changes the results
    // expected after it.
    struct Row {
      int32_t number;
      UiModel_Value value;
      int32_t expected;
    } rows[] = {
        {1, {UiModel_Value_IntKind, {65}, 0}, 65},
        {3, {UiModel_Value_IntKind, {0x1C8}, 0}, 0xC8},
        {13, {UiModel_Value_Null, {0}, 0}, 0}, // a border of kind 0: none
        {35, {UiModel_Value_IntKind, {7}, 0}, 7},
        {34, {UiModel_Value_BoolKind, {1}, 0}, 1},
        {44, {UiModel_Value_IntKind, {33}, 0}, 40033},
        {100, {UiModel_Value_IntKind, {90}, 0}, 90033},
        {64, {UiModel_Value_PointKind, {3}, 4}, 3004},
        {102, {UiModel_Value_IntKind, {21}, 0}, 21004},
        {103, {UiModel_Value_IntKind, {22}, 0}, 21022},
        {33, {UiModel_Value_TextKind, {0}, 0}, 21022}, // animations: no engine here, nothing moves
        {55, {UiModel_Value_TextKind, {0}, 0}, 21022},
        {104, {UiModel_Value_TextKind, {0}, 0}, 21022},
        {68, {UiModel_Value_IntKind, {0x1002D}, 0}, 45},
        {70, {UiModel_Value_IntKind, {150}, 0}, 150100},
        {71, {UiModel_Value_IntKind, {50}, 0}, 150050},
        {80, {UiModel_Value_IntKind, {2}, 0}, 0},
        {11, {UiModel_Value_Null, {0}, 0}, 0},
        {99, {UiModel_Value_IntKind, {0x100}, 0}, 0},
        {32, {UiModel_Value_IntKind, {0x100}, 0}, 0},
    };
    // Some values are wider than their property and are cut down: alpha 0x1C8 becomes 0xC8,
    // rotation 0x1002D becomes 45, and 0x100 for visible or enabled becomes 0. Scaling one axis
    // leaves the other alone: 150 and 100, then 150 and 50.
    for (const Row &r : rows) {
      EXPECT_EQ(IControlBaseClass_handleModelProperty(model, r.number, &r.value, a), 0);
      EXPECT_EQ(state(r.number), r.expected) << "property " << r.number;
    }
    // A null model or object does nothing.
    EXPECT_EQ(IControlBaseClass_handleModelProperty(nullptr, 3, &rows[1].value, a), 0);
    EXPECT_EQ(IControlBaseClass_handleModelProperty(model, 3, &rows[1].value, nullptr), 0);
    IUnknown_release(a);
    closeModel();
    closeAll();
  });
}

TEST_F(CtrlTest, BackgroundAndBorderUpdates) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass, 5, 5, 40, 30);
    const IControlBase_Methods *m = IControlBase_methods(a);
    // A tiled picture, so that the shape keeps the tile sizes.
    {
      IBackgroundClass *bg = IBackgroundClass_create(ctx, runtime, nullptr, nullptr);
      IPBitmapClass *image = IPBitmapClass_create(ctx, runtime, nullptr, nullptr);
      // Four by four pixels of four bytes each.
      std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
      ASSERT_EQ(IPBitmapClass_setPixels(image, 4, 4, pixels.data()), nullptr);
      const IBackground_Methods *bm = (const IBackground_Methods *)bg->base.methodTable;
      EXPECT_EQ(bm->setImage(bg, image), nullptr);
      EXPECT_EQ(bm->setImageStyle(bg, 1), nullptr);
      EXPECT_EQ(m->setBackground(a, bg), nullptr);
      IUnknown_release(image);
      IUnknown_release(bg);
    }
    // Fetches the background from the control again each time, so the check sees what was stored.
    // The sizes go out through pointers because ASSERT needs a function that returns void.
    auto tiles = [&](int32_t *w, int32_t *h) {
      IBackgroundClass *bg = nullptr;
      ASSERT_EQ(m->getBackground(a, &bg), nullptr);
      ASSERT_NE(bg, nullptr);
      ((const IBackground_Methods *)bg->base.methodTable)->getTileSizes(bg, w, h);
      IUnknown_release(bg);
    };
    int32_t w = 0, h = 0;
    // The last argument is a mask that says which of the others count. 0x20 takes both tile sizes.
    EXPECT_EQ(m->updateBackground(a, 0, nullptr, 0, 0, 0, 10, 20, 0, 0, 0, 0, 0, 0, 0, 0x20), nullptr);
    tiles(&w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 20);
    // 0x40 takes the width alone: 30 is stored, 99 is ignored and the height stays 20.
    EXPECT_EQ(m->updateBackground(a, 0, nullptr, 0, 0, 0, 30, 99, 0, 0, 0, 0, 0, 0, 0, 0x40), nullptr);
    tiles(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 20);
    // 0x80 takes the height alone, so 98 is ignored.
    EXPECT_EQ(m->updateBackground(a, 0, nullptr, 0, 0, 0, 98, 40, 0, 0, 0, 0, 0, 0, 0, 0x80), nullptr);
    tiles(&w, &h);
    EXPECT_EQ(w, 30);
    EXPECT_EQ(h, 40);
    // 0x40 and 0x80 together set both sizes, just as 0x20 does.
    EXPECT_EQ(m->updateBackground(a, 0, nullptr, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0xC0), nullptr);
    tiles(&w, &h);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 6);
    // Colour and the second patch margin only.
    EXPECT_EQ(m->updateBackground(a, 0, nullptr, 0, 0x123456, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0x8 | 0x1000), nullptr);
    IBackgroundClass *bg = nullptr;
    ASSERT_EQ(m->getBackground(a, &bg), nullptr);
    const IBackground_Methods *bm = (const IBackground_Methods *)bg->base.methodTable;
    // The top byte is masked off, so only the 24 bits given in the update are compared.
    EXPECT_EQ(bm->getColour(bg) & 0xFFFFFF, 0x123456u);
    // Starting at -1, which is none of the expected values, so an output left unwritten would
    // show.
    int32_t l = -1, r = -1, b = -1, t = -1;
    bm->getPatchMargins(bg, &l, &r, &b, &t);
    // Of the margins 1, 2, 3 and 4, bit 0x1000 picks the second, which is read back as r. l stays
    // 0 although 1 was passed for it.
    EXPECT_EQ(r, 2);
    EXPECT_EQ(l, 0);
    IUnknown_release(bg);
    // Flag 0x1 with a null path: no image.
    EXPECT_EQ(m->updateBackground(a, 0, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1), nullptr);
    ASSERT_EQ(m->getBackground(a, &bg), nullptr);
    EXPECT_EQ(bg->image, nullptr);
    IUnknown_release(bg);
    // A border update on a control without a border makes one.
    IControlBaseClass *c = make(PanelClass);
    // Makes sure that there is no border; the null read back below proves it before the update.
    EXPECT_EQ(IControlBase_methods(c)->setBorder(c, nullptr), nullptr);
    IBorderClass *border = nullptr;
    EXPECT_EQ(IControlBase_methods(c)->getBorder(c, &border), nullptr);
    EXPECT_EQ(border, nullptr);
    // Mask 0x7 takes all three values: colour 0x10005, alpha 100 and thickness 5.
    EXPECT_EQ(IControlBase_methods(c)->updateBorder(c, 0x10005, 100, 5, 0x7), nullptr);
    EXPECT_EQ(IControlBase_methods(c)->getBorder(c, &border), nullptr);
    ASSERT_NE(border, nullptr);
    EXPECT_EQ(IBorderClass_getThickness(border), 5);
    EXPECT_EQ(IBorderClass_getAlpha(border), 100);
    EXPECT_EQ(IBorderClass_getColour(border), 0x10005u);
    IUnknown_release(border);
    EXPECT_EQ(number(IControlBaseClass_updateBorder(nullptr, 0, 0, 0, 7)), 8);
    IUnknown_release(c);
    IUnknown_release(a);
    closeAll();
  });
}

// An effect object answering the shadow id alone, with its getters where
// the shadow class has them (after getName in slot 3).
struct Shadow {
  // Must come first, so that a pointer to base is also a pointer to the Shadow.
  IUnknownBaseClass base;
  void *slots[16];
};
// Answers id 0 and the shadow id with the object itself and one more reference. Null for other ids
// keeps it from being taken for another kind of effect.
IUnknownBaseClass *shadowQuery(IUnknownBaseClass *o, InterfaceID id) {
  if (id != 0 && id != 0x1000006) return nullptr;
  o->refCount++;
  return o;
}
// Only counts down: the Shadow is a local of the test, so there is nothing to free at 0.
int shadowRelease(IUnknownBaseClass *o) { return --o->refCount; }
int32_t shadowColour(IUnknownBaseClass *) { return 0x404040; }
int32_t shadowRadius(IUnknownBaseClass *) { return 6; }
void shadowOffset(IUnknownBaseClass *, int32_t *x, int32_t *y) {
  *x = 3;
  *y = 4;
}
std::vector<std::vector<int32_t>> *effects;
void recordEffect(UIControl_Control *, const int32_t *e) {
  effects->push_back(e != nullptr ? std::vector<int32_t>(e, e + 8) : std::vector<int32_t>{-1});
}

TEST_F(CtrlTest, EffectsAreOneDescriptionPerAnsweredId) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(LabelClass);
    std::vector<std::vector<int32_t>> got;
    effects = &got;
    UIControl_Vtable *t = a->data.implementation->object.vtable;
    auto saved = t->control.applyEffect;
    // Reached through the implementation's table, so the old entry must be back before got goes
    // out of scope.
    t->control.applyEffect = recordEffect;
    Shadow s = {};
    s.base.refCount = 1;
    s.base.methodCount = 16;
    // The array of bare pointers serves as the method table. Five slots are filled and the rest
    // stay null, so an effect reader that called another slot, such as 1, would crash.
    s.base.methodTable = (IUnknown_Methods *)s.slots;
    s.slots[0] = (void *)shadowQuery;
    s.slots[2] = (void *)shadowRelease;
    s.slots[4] = (void *)shadowColour;
    s.slots[6] = (void *)shadowRadius;
    s.slots[14] = (void *)shadowOffset;
    EXPECT_EQ(IControlBase_methods(a)->applyEffect(a, &s.base), nullptr);
    EXPECT_EQ(IControlBase_methods(a)->applyEffect(a, nullptr), nullptr);
    t->control.applyEffect = saved;
    ASSERT_EQ(got.size(), 2u);
    // The colour, the radius 6 and, at the end, the offset 3 and 4 come from the getters.
    EXPECT_EQ(got[0], (std::vector<int32_t>{4, 0x404040, 6, 0, 0, 0, 3, 4}));
    // A null effect still reaches the implementation, as a null description.
    EXPECT_EQ(got[1], (std::vector<int32_t>{-1}));
    // The reference taken by the query has been given back.
    EXPECT_EQ(s.base.refCount, 1);
    EXPECT_EQ(number(IControlBaseClass_applyEffect(nullptr, nullptr)), 8);
    IUnknown_release(a);
    closeAll();
  });
}

TEST_F(CtrlTest, SnapshotsOfTheWholeControlOrABox) {
  ImageRig_run([this] {
    openAll();
    IControlBaseClass *a = make(PanelClass, 10, 10, 40, 30);
    // Mask 0x18 includes 0x8 for the colour 0xFF0000 and 0x10 for the 255 after it, so the panel
    // has something to show.
    ASSERT_EQ(IControlBase_methods(a)->updateBackground(a, 0, nullptr, 0, 0xFF0000, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0x18),
              nullptr);
    commit();
    // A width of 0 means the whole control: {5, 5, 0, 9} still gives 40 by 30. {0, 0, 10, 12}
    // gives a picture of just that size. In the last two boxes the start plus the size exceeds
    // INT32_MAX, for instance INT32_MAX - 5 + 100, and the call fails with 36355.
    struct Box {
      int32_t x, y, w, h;
      int code;
      int32_t outW, outH;
    } boxes[] = {{0, 0, 0, 0, 0, 40, 30},          {5, 5, 0, 9, 0, 40, 30}, {0, 0, 10, 12, 0, 10, 12},
                 {INT32_MAX - 5, 0, 100, 10, 36355, 0, 0}, {0, INT32_MAX - 1, 10, INT32_MAX, 36355, 0, 0}};
    for (const Box &b : boxes) {
      IPBitmapClass *out = nullptr;
      // The box's x is printed on failure, to tell which row it was.
      EXPECT_EQ(number(IControlBase_methods(a)->getImageSnapshot(a, b.x, b.y, b.w, b.h, &out)), b.code) << b.x;
      if (b.code == 0) {
        ASSERT_NE(out, nullptr);
        int32_t w = 0, h = 0;
        EXPECT_EQ(IPBitmapClass_getDimensions(out, &w, &h), nullptr);
        EXPECT_EQ(w, b.outW);
        EXPECT_EQ(h, b.outH);
      } else {
        // A refused box leaves the output null, so there is no picture to give back.
        EXPECT_EQ(out, nullptr);
      }
      IUnknown_release(out);
    }
    IPBitmapClass *out = nullptr;
    EXPECT_EQ(number(IControlBaseClass_getImageSnapshot(a, 0, 0, 0, 0, nullptr)), 8);
    EXPECT_EQ(number(IControlBaseClass_getImageSnapshot(nullptr, 0, 0, 0, 0, &out)), 8);
    IUnknown_release(a);
    closeAll();
  });
}

} // namespace
