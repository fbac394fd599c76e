// The bitmap, border and background elements: shared tables and query
// rules, paths resolved through the run-time context, raw pixels, corpus
// pictures with their orientation and failures, clones, borders and
// backgrounds written into and read back from a control's shape.
#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/error.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/tests/image_rig.h"
#include "ui/interfaces/elements.h"
#include "ui/model/ctrl_runtime.h"

namespace {

// Adds nothing to the image fixture; it gives these tests a suite name of their own.
class Elements : public ImageControlsTest {};

// Turns an error object into a plain code, with 0 for null, and consumes the object: the number is
// read first, then the reference is dropped. Do not use e again after passing it here.
int number(IErrorClass *e) {
  int n = e != nullptr ? IErrorClass_getNumber(e) : 0;
  IUnknown_release(e);
  return n;
}

// The reference counts are followed by hand. a starts at 1, two answered queries make it 3, and
// the refused ones leave it there; bg goes to 2. The early releases bring both back to 1, which
// the last lines of the test give up.
TEST_F(Elements, OneTablePerClassAndQueryRules) {
  ImageRig_run([this] {
    openScreen();
    IPBitmapClass *a = IPBitmapClass_new(ctx), *b = IPBitmapClass_new(ctx);
    IBorderClass *border = IBorderClass_new(ctx);
    IBackgroundClass *bg = IBackgroundClass_new(ctx);
    ASSERT_TRUE(a && b && border && bg);
    EXPECT_EQ(a->base.methodTable, b->base.methodTable);
    EXPECT_EQ(a->base.methodCount, 15);
    EXPECT_EQ(border->base.methodCount, 9);
    EXPECT_EQ(bg->base.methodCount, 23);
    // Answered ids add a reference; unknown ones add none.
    EXPECT_EQ(IUnknown_queryInterface(a, IPBitmapClass_ID), &a->base);
    // Id 0 is answered like the element's own id, with a reference added.
    EXPECT_EQ(IUnknown_queryInterface(a, 0), &a->base);
    EXPECT_EQ(a->base.refCount, 3);
    EXPECT_EQ(IUnknown_queryInterface(a, 0x1060000), nullptr);
    EXPECT_EQ(IUnknown_queryInterface(border, IBackgroundClass_ID), nullptr);
    EXPECT_EQ(IUnknown_queryInterface(bg, IBackgroundClass_ID), &bg->base);
    EXPECT_EQ(a->base.refCount, 3);
    IUnknown_release(a);
    IUnknown_release(a);
    IUnknown_release(bg);
    // Defaults.
    EXPECT_EQ(IPBitmapClass_getShareSource(a), 1);
    EXPECT_EQ(IBorderClass_getAlpha(border), 255);
    EXPECT_EQ(IBorderClass_getColour(border), 0xFF00FFu);
    // The table is kept in m so that its slots can also be called with a null object, which could
    // not supply a table itself.
    const IBackground_Methods *m = (const IBackground_Methods *)bg->base.methodTable;
    int32_t w = 0, h = 0;
    EXPECT_EQ(m->getTileSizes(bg, &w, &h), nullptr);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(m->getColour(bg), 0x7F7F7Fu);
    EXPECT_EQ(m->getShareSource(bg), 1);
    // On a null element this getter falls back to the default of 1, while the setter below reports
    // 8.
    EXPECT_EQ(m->getShareSource(nullptr), 1);
    EXPECT_EQ(number((IErrorClass *)m->setColour(nullptr, 1)), 8);
    // Without an image, getImage hands out a new empty element each time.
    IPBitmapClass *i1 = m->getImage(bg), *i2 = m->getImage(bg);
    EXPECT_NE(i1, nullptr);
    EXPECT_NE(i1, i2);
    // getImage does not store the element it makes, so the caller holds the sole reference to each
    // one and must release both.
    EXPECT_EQ(bg->image, nullptr);
    IUnknown_release(i1);
    IUnknown_release(i2);
    IUnknown_release(a);
    IUnknown_release(b);
    IUnknown_release(border);
    IUnknown_release(bg);
  });
}

TEST_F(Elements, ConstructionUnderEveryFailureLeavesNothing) {
  ImageRig_run([this] {
    openScreen();
    // Carries the context through the callback's single void pointer, as the lambda can capture
    // nothing.
    struct Run {
      Kelda_Context *ctx;
    } run{ctx};
    // The first construction registers the shared tables, which stay.
    IUnknown_release(IPBitmapClass_new(ctx));
    IUnknown_release(IBorderClass_new(ctx));
    IUnknown_release(IBackgroundClass_new(ctx));
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(
                  [](void *data) -> int {
                    Kelda_Context *c = ((Run *)data)->ctx;
                    // All three are built before any is checked, so a failure in the first does
                    // not stop the other two from being tried. Any of them may be null at the
                    // releases.
                    IPBitmapClass *b = IPBitmapClass_new(c);
                    IBorderClass *r = IBorderClass_new(c);
                    IBackgroundClass *g = IBackgroundClass_new(c);
                    int ok = b && r && g;
                    IUnknown_release(b);
                    IUnknown_release(r);
                    IUnknown_release(g);
                    return ok ? 0 : 1;
                  },
                  &run, 0, &report),
              0)
        << report.failedAt;
  });
}

TEST_F(Elements, BitmapPathsThroughTheRunTimeContext) {
  ImageRig_run([this] {
    openScreen();
    CtrlRunTimeContext *rc = nullptr;
    ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, 7, &rc), 0);
    ASSERT_EQ(CtrlRunTimeContext_setPath(rc, "file://localhost/apps/viewer/"), 0);
    IPBitmapClass *b = IPBitmapClass_create(ctx, rc, nullptr, nullptr);
    IPBitmapClass *orphan = IPBitmapClass_create(ctx, nullptr, nullptr, nullptr);
    ASSERT_TRUE(b && orphan);
    // The "app" part is replaced by the context's localhost/apps/viewer while the res scheme
    // stays. The ".." has nothing left to climb out of, so it is dropped and does not remove
    // "viewer".
    EXPECT_EQ(IPBitmapClass_setPath(b, "res://app/../img/a.png"), nullptr);
    // The returned text belongs to the caller and goes back through Pal_Mem_free.
    char *path = IPBitmapClass_getPath(b);
    EXPECT_STREQ(path, "res://localhost/apps/viewer/img/a.png");
    Pal_Mem_free(path);
    // Names need a root: without a resource path they fail, and the
    // source stays as it was.
    EXPECT_EQ(number(IPBitmapClass_setPath(orphan, "res://app/x.png")), 8);
    EXPECT_EQ(number(IPBitmapClass_setPath(orphan, "x.png")), 8);
    EXPECT_EQ(IPBitmapClass_getPath(orphan), nullptr);
    // A null path is a valid request that clears the source, not an error.
    EXPECT_EQ(IPBitmapClass_setPath(b, nullptr), nullptr);
    EXPECT_EQ(IPBitmapClass_getPath(b), nullptr);

    // Raw pixels: bad sizes give 8; the source is no URL afterwards.
    uint8_t px[2 * 3 * 4];
    memset(px, 0x80, sizeof px);
    // Each side has to be checked before the two are multiplied: -2 × -3 gives a harmless-looking
    // 6, and 0x10000 × 0x10000 is 2^32, which wraps to 0 in 32 bits.
    struct {
      int32_t w, h;
    } bad[] = {{0, 3}, {2, -1}, {-2, -3}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x10000, 0x10000}};
    for (auto &k : bad) EXPECT_EQ(number(IPBitmapClass_setPixels(b, k.w, k.h, px)), 8) << k.w << "x" << k.h;
    EXPECT_EQ(number(IPBitmapClass_setPixels(b, 2, 3, nullptr)), 8);
    ASSERT_EQ(IPBitmapClass_setPixels(b, 2, 3, px), nullptr);
    int32_t w = 0, h = 0;
    EXPECT_EQ(IPBitmapClass_getDimensions(b, &w, &h), nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(IPBitmapClass_getPath(b), nullptr);
    EXPECT_EQ(IPBitmapClass_setShareSource(b, 0), nullptr);
    EXPECT_EQ(IPBitmapClass_getShareSource(b), 0);
    EXPECT_EQ(number(IPBitmapClass_setPath(nullptr, "x")), 8);
    // The elements go before the run-time context, since b was created with a pointer to it.
    IUnknown_release(b);
    IUnknown_release(orphan);
    CtrlRunTimeContext_finalise(rc);
  });
}

TEST_F(Elements, CorpusPicturesOrientationStatusAndClones) {
  // The probe runs outside the rig's callback because GTEST_SKIP returns from the function it
  // stands in; inside the lambda it would leave just the lambda.
  Url *probe = ImageRig_corpus("jpeg/Landscape_0.jpg");
  if (probe == nullptr) GTEST_SKIP() << "corpus absent";
  Url_destroy(probe);
  ImageRig_run([this] {
    openScreen();
    CtrlRunTimeContext *rc = nullptr;
    ASSERT_EQ(CtrlRunTimeContext_initialise(ctx, 0, &rc), 0);
    // realpath allocates its result with malloc when the second argument is null, so it is
    // returned with free and not with Pal_Mem_free.
    char *full = realpath(KELDA_CORPUS_DIR, nullptr);
    // The trailing slash makes the path a folder, under which names such as "jpeg/Landscape_0.jpg"
    // are then found.
    std::string folder = std::string("file://root") + full + "/";
    free(full);
    ASSERT_EQ(CtrlRunTimeContext_setPath(rc, folder.c_str()), 0);
    // Orientation 8 shows the picture as it records itself: an odd
    // orientation is a quarter turn, so landscapes come out wide.
    const char *pictures[] = {"Landscape_0", "Landscape_2", "Landscape_6", "Landscape_8",
                              "Portrait_1",  "Portrait_5",  "Portrait_7"};
    for (const char *name : pictures) {
      IPBitmapClass *b = IPBitmapClass_create(ctx, rc, nullptr, nullptr);
      ASSERT_EQ(IPBitmapClass_setPath(b, (std::string("jpeg/") + name + ".jpg").c_str()), nullptr);
      EXPECT_EQ(IPBitmapClass_setOrientation(b, 8), nullptr);
      int32_t stored = -1, own = -1, w = 0, h = 0;
      EXPECT_EQ(IPBitmapClass_getDimensions(b, &w, &h), nullptr);
      EXPECT_EQ(IPBitmapClass_getOrientation(b, &stored, &own), nullptr);
      EXPECT_EQ(stored, 8);
      // getDimensions gives the size before turning, so the sides are swapped when own is odd. A
      // picture of 600 × 800 with orientation 1 is shown as 800 × 600 and counts as a landscape.
      int32_t shownW = own & 1 ? h : w, shownH = own & 1 ? w : h;
      // Both sides are truth values: a name starting with L must come out wider than high, and a
      // portrait must not.
      EXPECT_EQ(shownW > shownH, name[0] == 'L') << name << " " << w << "x" << h << " o" << own;
      IUnknown_release(b);
    }
    // Alpha picture: ready, no error; a clone keeps its own content.
    IPBitmapClass *png = IPBitmapClass_create(ctx, rc, nullptr, nullptr);
    ASSERT_EQ(IPBitmapClass_setPath(png, "png/basn6a16.png"), nullptr);
    uint32_t status = 0;
    // Starts as a non-null marker, so the check below proves that getStatus itself wrote the null.
    IErrorClass *err = (IErrorClass *)1;
    IPBitmapClass_getStatus(png, &status, &err);
    EXPECT_EQ(err, nullptr);
    EXPECT_TRUE(status & UIControl_Bitmap_Complete) << status;
    IPBitmapClass *copy = IPBitmapClass_clone(ctx, png);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->bitmap, png->bitmap);
    // The original goes first, so the size read next has to come from the copy's own bitmap.
    IUnknown_release(png);
    int32_t w = 0, h = 0;
    EXPECT_EQ(IPBitmapClass_getDimensions(copy, &w, &h), nullptr);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 32);
    IUnknown_release(copy);
    // A truncated picture fails with its code; a damaged BMP fails cleanly.
    const char *broken[] = {"jpeg/truncated_jpeg.jpg", "bmp/Bad_unusual_extend_buffer_usage.bmp"};
    for (const char *name : broken) {
      IPBitmapClass *b = IPBitmapClass_create(ctx, rc, nullptr, nullptr);
      ASSERT_EQ(IPBitmapClass_setPath(b, name), nullptr);
      int32_t bw = -1, bh = -1;
      // Asking for the size returns no error even for a damaged picture; whether it could be read
      // is learned from the status.
      EXPECT_EQ(IPBitmapClass_getDimensions(b, &bw, &bh), nullptr);
      status = 0;
      err = nullptr;
      IPBitmapClass_getStatus(b, &status, &err);
      // Either failed with a code, or whatever could be read is ready.
      EXPECT_TRUE((status & UIControl_Bitmap_Failed) || (status & UIControl_Bitmap_Complete)) << name << status;
      // The error object and the Failed bit go together: one is present exactly when the other is.
      // The error is the caller's to release.
      EXPECT_EQ(err != nullptr, (status & UIControl_Bitmap_Failed) != 0) << name;
      if (err != nullptr) EXPECT_NE(IErrorClass_getNumber(err), 0);
      IUnknown_release(err);
      IUnknown_release(b);
    }
    CtrlRunTimeContext_finalise(rc);
  });
}

// Writes a border into a shape and reads it back into a second element, so the values compared
// have passed through the shape and not just through the first element's fields.
TEST_F(Elements, BorderThroughAShape) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Shape *shape = nullptr;
    ASSERT_EQ(UIControl_Shape_create(uc, &shape), 0);
    IBorderClass *border = IBorderClass_new(ctx);
    const IBorder_Methods *m = (const IBorder_Methods *)border->base.methodTable;
    // 0x10005 comes back from the shape as 5, its low 16 bits. The alpha is cut to 8 bits in the
    // same way, 0x1C0 to 0xC0, and that is already visible in the element before the shape is
    // involved.
    EXPECT_EQ(m->setThickness(border, 0x10005), nullptr);
    EXPECT_EQ(m->setColour(border, 0x123456), nullptr);
    EXPECT_EQ(m->setAlpha(border, 0x1C0), nullptr);
    EXPECT_EQ(m->getAlpha(border), 0xC0);
    EXPECT_EQ(IBorderClass_toShape(ctx, border, shape), nullptr);
    IBorderClass *back = nullptr;
    EXPECT_EQ(IBorderClass_newFromShape(ctx, shape, &back), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(IBorderClass_getThickness(back), 5);
    EXPECT_EQ(IBorderClass_getColour(back), 0x123456u);
    EXPECT_EQ(IBorderClass_getAlpha(back), 0xC0);
    IUnknown_release(back);
    // No element: no border, and none read back.
    EXPECT_EQ(IBorderClass_toShape(ctx, nullptr, shape), nullptr);
    // A marker again: newFromShape has to overwrite it with null when the shape has no border.
    back = (IBorderClass *)1;
    EXPECT_EQ(IBorderClass_newFromShape(ctx, shape, &back), nullptr);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(number(IBorderClass_toShape(ctx, border, nullptr)), 8);
    EXPECT_EQ(number(m->setThickness(nullptr, 1)), 8);
    IUnknown_release(border);
    UIControl_Object_destroy(&shape->object);
  });
}

// A control stand-in whose setDimensions slot records what it is given.
struct SizeRecorder {
  // Must stay the first member, because recordSize receives a pointer to base and casts it to the
  // whole recorder.
  IUnknownBaseClass base;
  int32_t width, height;
};
// Stands in slot 14, so its parameters have to match how updateShape calls that slot. Null means
// no error.
IErrorClass *recordSize(IUnknownBaseClass *object, int32_t w, int32_t h) {
  ((SizeRecorder *)object)->width = w;
  ((SizeRecorder *)object)->height = h;
  return nullptr;
}

TEST_F(Elements, BackgroundIntoAShapeAndBack) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Shape *shape = nullptr;
    ASSERT_EQ(UIControl_Shape_create(uc, &shape), 0);
    // The other slots stay null, so the background code may call nothing on this control but slot
    // 14. The count of 15 makes that slot the last one in the table.
    void *slots[15] = {};
    slots[14] = (void *)recordSize;
    SizeRecorder control = {};
    control.base.methodTable = (IUnknown_Methods *)slots;
    control.base.methodCount = 15;
    control.base.context = ctx;

    IBackgroundClass *bg = IBackgroundClass_new(ctx);
    const IBackground_Methods *m = (const IBackground_Methods *)bg->base.methodTable;
    IPBitmapClass *image = IPBitmapClass_new(ctx);
    std::vector<uint8_t> px(100 * 50 * 4, 0xC0);
    ASSERT_EQ(IPBitmapClass_setPixels(image, 100, 50, px.data()), nullptr);
    // Padding is added on both sides of each dimension: 100 + 2 × 5 = 110 and 50 + 2 × 5 = 60.
    EXPECT_EQ(IPBitmapClass_setPadding(image, 5), nullptr);
    EXPECT_EQ(m->setImage(bg, image), nullptr);
    EXPECT_EQ(m->setImage(bg, image), nullptr); // the one held stays alive
    // From here the background's own reference keeps the picture alive, and the updates below
    // still need its size.
    IUnknown_release(image);
    EXPECT_EQ(m->setColour(bg, 0x204060), nullptr);
    EXPECT_EQ(m->setColourAlpha(bg, 0x80), nullptr);
    EXPECT_EQ(m->setPatchMargins(bg, 1, 2, 3, 4), nullptr);
    // With auto-resize on, updateShape passes the picture's size to the control, which is how the
    // recorder comes to hold a width and height.
    EXPECT_EQ(m->setAutoResize(bg, 1), nullptr);
    // Orientation 1 turns the padded picture: 60 × 110.
    EXPECT_EQ(m->setOrientation(bg, 1), nullptr);
    EXPECT_EQ(IBackgroundClass_updateShape(&control.base, bg, shape), nullptr);
    EXPECT_EQ(control.width, 60);
    EXPECT_EQ(control.height, 110);
    // An even orientation does not swap the sides, so the same padded picture now gives 110 × 60.
    EXPECT_EQ(m->setOrientation(bg, 2), nullptr);
    EXPECT_EQ(IBackgroundClass_updateShape(&control.base, bg, shape), nullptr);
    EXPECT_EQ(control.width, 110);
    EXPECT_EQ(control.height, 60);
    EXPECT_EQ(UIControl_Shape_getBgColour(shape), 0x204060u);
    EXPECT_NE(UIControl_Shape_getBackground(shape), nullptr);

    IBackgroundClass *back = nullptr;
    EXPECT_EQ(IBackgroundClass_newfromShape(&control.base, ctx, shape, &back), nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(m->getColour(back), 0x204060u);
    EXPECT_EQ(m->getColourAlpha(back), 0x80);
    int32_t l = 0, r = 0, b = 0, t = 0;
    EXPECT_EQ(m->getPatchMargins(back, &l, &r, &b, &t), nullptr);
    // The four margins are packed into one number, so two swapped sides would show: 1, 2, 3, 4 for
    // left, right, bottom, top gives 1234.
    EXPECT_EQ(l * 1000 + r * 100 + b * 10 + t, 1234);
    EXPECT_NE(back->image, nullptr);
    EXPECT_EQ(m->getAutoResize(back), 1);
    IUnknown_release(back);

    // No element clears the background; nothing is read back.
    EXPECT_EQ(IBackgroundClass_updateShape(&control.base, nullptr, shape), nullptr);
    back = (IBackgroundClass *)1;
    EXPECT_EQ(IBackgroundClass_newfromShape(&control.base, ctx, shape, &back), nullptr);
    EXPECT_EQ(back, nullptr);
    EXPECT_EQ(number(IBackgroundClass_updateShape(&control.base, bg, nullptr)), 8);
    IUnknown_release(bg);
    UIControl_Object_destroy(&shape->object);
  });
}

} // namespace
