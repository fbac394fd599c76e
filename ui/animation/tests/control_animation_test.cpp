// The animation kinds on real controls: a move, a zoom about the centre and
// a fade, each through the control's own animatee, on the Conductor's test
// clock; the controls end where the animations say.
#include <gtest/gtest.h>

#include <vector>

#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/animation_class.h"
#include "ui/animation/tests/conductor_fixture.h"
#include "ui/component/ierror.h"
#include "ui/controls/base/animation_element.h"
#include "ui/controls/base/interactive.h"

namespace {

const int W = 200, H = 150;

// base has to stay the first member, since the functions below cast between IUnknownBaseClass and
// ControlElement. The facet is given data, which lives in the element itself.
struct ControlElement {
  IUnknownBaseClass base;
  IAnimationElementClass *facet;
  IAnimationElement_ControlData data;
};

// Answers id 0 with the element and the animation id with its facet. The reference is counted on
// the element in both cases; an unknown id gives null and counts nothing.
IUnknownBaseClass *queryElement(IUnknownBaseClass *o, InterfaceID id) {
  ControlElement *e = (ControlElement *)o;
  IUnknownBaseClass *answer = id == IAnimationElementClass_ID ? &e->facet->base : id == 0 ? o : nullptr;
  if (answer != nullptr) IUnknownBaseClass_addRef(o);
  return answer;
}
// The base methods go in first, so that the element's own query replaces the default instead of
// being overwritten by it.
void fillElement(void *table) {
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  ((IUnknown_Methods *)table)->queryInterface = queryElement;
}
void destroyElement(IUnknownBaseClass *o) {
  ControlElement *e = (ControlElement *)o;
  if (e->facet != nullptr) IUnknownBaseClass_release(&e->facet->base);
}

int makeDispEng(Kelda_Context *ctx, DispEng **out) { return DispEng_initialise(ctx, out); }
// user is the fixture's pixels vector, so the display is handed that vector's memory.
void *hostLock(void *user) { return ((std::vector<uint16_t> *)user)->data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

class ControlAnimation : public ConductorThreads {
protected:
  void SetUp() override {
    ConductorThreads::SetUp();
    locked([&] {
      if (!Rasteriser_slot(ctx)->edgeTuning) ASSERT_EQ(Wasp_initialise(ctx), 0);
      ASSERT_EQ(UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer,
                                      &pixels, 0, &display),
                0);
      ASSERT_EQ(UnidispManagerDefaultConstructor_create(0, 0, &constructor), 0);
      ASSERT_EQ(UnidispClientDisplay_create(ctx, constructor, &root), 0);
      ASSERT_EQ(UnidispManager_displayAttach(root, display), 1);
      UIControlContext_Features f = {};
      f.dispEngInitialise = makeDispEng;
      ASSERT_EQ(UIControlContext_initialise(ctx, root, &f, 0, &uc), 0);
    });
  }
  // Takes things down from the users to what they use: elements and animations before the controls
  // that the elements point to, controls before their context, the display off the root before
  // either is destroyed. This needs the component lock, so it comes before the base TearDown,
  // which calls Comp_finalise.
  void TearDown() override {
    locked([&] {
      for (IUnknownBaseClass *o : owned) IUnknown_release(o);
      for (UIControl_Control *c : controls) UIControl_Object_destroy(&c->object);
      UIControlContext_finalise(uc);
      UnidispDisplay_destroy(UnidispManager_displayDetach(root));
      UnidispClient_destroy(root);
      UnidispClient_destroy(constructor);
    });
    ConductorThreads::TearDown();
  }
  // The Conductor runs its steps under the same lock, so no animation frame can fall in the middle
  // of fn. Several animations can thus be started with no frame between them, and values hold
  // still while they are checked.
  void locked(std::function<void()> fn) {
    run([&] {
      Comp_lock(ctx);
      fn();
      Comp_unlock(ctx);
    });
  }
  // A control of w × h at (x, y) and an element whose animatee is its own.
  UIControl_Control *control(int x, int y, int w, int h, IUnknownBaseClass **element) {
    UIControl_Control *c = nullptr;
    // The size is that of UIControl_Interactive although c is a plain control pointer, because the
    // create function passed here builds that type.
    EXPECT_EQ(UIControl_Control_Internal_make(uc, sizeof(UIControl_Interactive), 0, 40,
                                              UIControl_Interactive_Internal_create,
                                              UIControl_Interactive_Internal_destroy, &c),
              0);
    EXPECT_EQ(UIControl_Control_init(c, uc), 0);
    UIControl_Control_setDimensions(c, w, h);
    UIControl_Control_setPosition(c, x, y);
    controls.push_back(c);
    ControlElement *e = (ControlElement *)IUnknownBaseClass_new(ctx, sizeof(ControlElement), 0x1060101, 3,
                                                                fillElement, destroyElement);
    e->data.control = c;
    e->facet = IAnimationElementClass_create(ctx, &e->base, &e->data);
    // The list keeps the creation reference and TearDown releases it; the caller only borrows the
    // pointer.
    owned.push_back(&e->base);
    *element = &e->base;
    return c;
  }
  // Hands the new animation's reference to owned. What addElement and setDuration return is
  // released at once, unread.
  IAnimationClass *keep(IAnimationClass *a, IUnknownBaseClass *element, uint32_t ms) {
    owned.push_back(&a->base);
    IUnknown_release(IAnimation_addElement(&a->base, element));
    IUnknown_release(IAnimation_setDuration(&a->base, ms));
    return a;
  }
  std::vector<uint16_t> pixels = std::vector<uint16_t>((size_t)W * H);
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  UIControlContext *uc = nullptr;
  std::vector<UIControl_Control *> controls;
  std::vector<IUnknownBaseClass *> owned;
};

TEST_F(ControlAnimation, AMoveAZoomAndAFadeEndWhereTheySay) {
  UIControl_Control *moved = nullptr, *zoomed = nullptr, *faded = nullptr;
  locked([&] {
    IUnknownBaseClass *em, *ez, *ef;
    moved = control(10, 20, 40, 30, &em);
    zoomed = control(50, 50, 100, 50, &ez);
    faded = control(0, 0, 20, 20, &ef);
    IAnimationClass *m = keep(IMoveAnimationClass_new(ctx), em, 100);
    IMoveAnimationClass_addPosition(m, 120, 90);
    IAnimationClass *z = keep(IZoomAnimationClass_new(ctx), ez, 100);
    IZoomAnimationClass_setPercent(z, 200);
    IZoomAnimationClass_setAnchor(z, 0); // the centre
    IAnimationClass *f = keep(IFadeAnimationClass_new(ctx), ef, 100);
    IFadeAnimationClass_setAlpha(f, 64);
    for (IAnimationClass *a : {m, z, f}) {
      IErrorClass *e = IAnimation_start(&a->base);
      EXPECT_EQ(e, nullptr);
      IUnknown_release(e);
    }
  });
  // Called outside locked, because the frame needs the component lock itself. Half of the 100 ms
  // has gone by, so the values must lie strictly between start and end.
  at(core->clockBase + 50);
  locked([&] {
    EXPECT_GT(moved->x, 10); // on its way
    EXPECT_LT(moved->x, 120);
    EXPECT_LT(faded->alpha, 255);
    EXPECT_GT(faded->alpha, 64);
  });
  // Now 150 ms after the start and past the duration, so the end values must be exact.
  at(core->clockBase + 100);
  locked([&] {
    EXPECT_EQ(moved->x, 120);
    EXPECT_EQ(moved->y, 90);
    // 200 percent is a factor of 2, held as 16.16 fixed point: 2 * 0x10000.
    EXPECT_EQ(zoomed->scaleX, 0x20000);
    EXPECT_EQ(zoomed->scaleY, 0x20000);
    // About its centre: the centre (100, 75) stays where it was.
    EXPECT_EQ(zoomed->x, 0);
    // Doubled, the 100 × 50 control covers 200 × 100, so its corner lies at 100 - 100 = 0 and 75 -
    // 50 = 25.
    EXPECT_EQ(zoomed->y, 25);
    EXPECT_EQ(faded->alpha, 64);
  });
}

} // namespace
