// UE2 images over real image controls: the image's cache words read back
// before the control is told and applied at the end, the out-parameter and
// placeholder checks, the decode handler's code mask, and wrapping.
#include <gtest/gtest.h>

#include "ui/interfaces/ctrl_image.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/tests/ue2_real_fixture.h"

using namespace ue2test;

namespace {

// Checks image handles over real image controls, once through the handle and once on the control
// beneath it. M() and O() give the control's method table and the object to pass to it, which goes
// past the property cache. The first test follows a batch from the setters through the read-back
// to its end, and the second goes through the argument checks, the decode handler's event mask and
// the reference counts of converted handles.
class UE2ImageTest : public UE2RealTest {};

const IControlImage_Methods *M(UE2Image *h) {
  return (const IControlImage_Methods *)h->control.controlInterface->methodTable;
}
IControlObj *O(UE2Image *h) { return (IControlObj *)h->control.controlInterface; }

TEST_F(UE2ImageTest, CachedSettingsReadBackAndReachTheControlAtTheEnd) {
  run([&] {
    UE2Image *image = nullptr;
    ASSERT_EQ(number(UE2Image_create(app, nullptr, 9, 0, 0, &image)), 0);
    // The batch is opened through the base control's function, yet it must also hold the image's
    // own settings.
    ASSERT_EQ(number(UE2Control_beginPropertyCache(&image->control)), 0);
    EXPECT_EQ(number(UE2Image_setDecodeMode(image, 1)), 0);
    EXPECT_EQ(number(UE2Image_setThumbnailDisplay(image, 6)), 0);
    EXPECT_EQ(number(UE2Image_setSubsampleMode(image, 2, 0, 4096)), 0);
    EXPECT_EQ(number(UE2Image_setVisible(image, 0)), 0);
    int32_t v = -1, a = -1, b = -1;
    EXPECT_EQ(number(UE2Image_getDecodeMode(image, &v)), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(number(UE2Image_getSubsampleMode(image, &v, &a, &b)), 0);
    // Mode and last value are folded into one number: 2 × 10000 + 4096 = 24096.
    EXPECT_EQ(v * 10000 + b, 24096);
    {
      // Direct calls on the control are made under the composition lock. It is released again
      // before the batch is ended through the handle.
      Comp_lock(ctx);
      EXPECT_EQ(M(image)->getDecodeMode(O(image)), 0);
      EXPECT_EQ(M(image)->getThumbnailDisplay(O(image)), 0);
      Comp_unlock(ctx);
    }
    EXPECT_EQ(number(UE2Control_endPropertyCache(&image->control)), 0);
    Comp_lock(ctx);
    EXPECT_EQ(M(image)->getDecodeMode(O(image)), 1);
    EXPECT_EQ(M(image)->getThumbnailDisplay(O(image)), 6);
    // Visibility belongs to the common part of the table, so this shows that the shared values are
    // flushed along with the image's.
    EXPECT_EQ(M(image)->interactive.common.getVisible(O(image)), 0);
    Comp_unlock(ctx);
    EXPECT_EQ(number(UE2Image_getThumbnailDisplay(image, &v)), 0);
    EXPECT_EQ(v, 6);
    UE2Image_destroy(image);
  });
}

TEST_F(UE2ImageTest, OutParametersPlaceholdersAndHandles) {
  run([&] {
    int32_t v = 7, a = 7, b = 7;
    EXPECT_EQ(number(UE2Image_getThumbnailDisplay(nullptr, &v)), UE2Error_InvalidHandle);
    EXPECT_EQ(v, 0);
    UE2Image *image = nullptr;
    ASSERT_EQ(number(UE2Image_create(app, nullptr, 9, 0, 0, &image)), 0);
    v = 7;
    EXPECT_EQ(number(UE2Image_getSubsampleMode(image, &v, nullptr, &b)), UE2Error_BadArgument);
    // Both still hold their 7, so a refused call has stored nothing, unlike the null handle above,
    // which zeroed its out.
    EXPECT_EQ(v + b, 14);
    EXPECT_EQ(number(UE2Image_getDecodeMode(image, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Image_setPlaceholder(image, 4, "file:///tmp/a.png")), UE2Error_BadArgument);
    // As an unsigned index -1 becomes 4294967295 and is refused like 4.
    EXPECT_EQ(number(UE2Image_setPlaceholder(image, (uint32_t)-1, "file:///tmp/a.png")), UE2Error_BadArgument);
    // A null path is fine as long as the index is valid.
    EXPECT_EQ(number(UE2Image_setPlaceholder(image, 0, nullptr)), 0);
    uint32_t bits = 5;
    EXPECT_EQ(number(UE2Image_setAsyncRequest(image, 0x11)), 0);
    EXPECT_EQ(number(UE2Image_getAsyncRequest(image, &bits)), 0);
    EXPECT_EQ(bits, 0x11u);
    EXPECT_EQ(a, 7);

    // The decode handler registers for the decode codes of its mask only.
    auto handler = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {};
    EXPECT_EQ(number(UE2Image_setOnDecodeHandler(image, handler, nullptr, 12 | 0x10000)), 0);
    UIControl_Control *c = GetControlImpl(O(image));
    EXPECT_EQ(c->eventSubMask & 0x7FF, 12u);
    // Without a handler the codes are withdrawn although the mask is still 12. The event object
    // stays.
    EXPECT_EQ(number(UE2Image_setOnDecodeHandler(image, nullptr, nullptr, 12)), 0);
    EXPECT_EQ(c->eventSubMask & 0x7FF, 0u);
    EXPECT_NE(image->control.eventObject, nullptr);

    UE2Button *button = nullptr;
    ASSERT_EQ(number(UE2Button_create(app, nullptr, 3, 0, 0, &button)), 0);
    EXPECT_EQ(UE2Image_fromControl(&button->control, 1), nullptr);
    // A refused conversion takes no reference, while the successful one below raises the count to
    // 2.
    EXPECT_EQ(UE2Control_getRefCount(&button->control), 1);
    EXPECT_EQ(UE2Image_fromControl(&image->control, 1), image);
    EXPECT_EQ(UE2Control_getRefCount(&image->control), 2);
    // This only lowers the count from 2 to 1, so the image is still there to be wrapped again.
    UE2Image_destroy(image);
    UE2Control *generic = UE2Control_fromInterface(app, image->control.controlInterface);
    // The handle was made as a generic one, yet it is accepted: the control's interface decides.
    // With 0 no reference is taken, so one destroy is enough.
    EXPECT_EQ(UE2Image_fromControl(generic, 0), (UE2Image *)generic);
    UE2Control_destroy(generic);
    UE2Button_destroy(button);
    UE2Image_destroy(image);
  });
}

} // namespace
