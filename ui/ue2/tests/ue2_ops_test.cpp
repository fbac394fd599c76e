// The common control operations: conversions, presets of the getters,
// calls that are never cached, the checks made without a client, element
// getters and setters with and without a cache, and snapshots.
#include <gtest/gtest.h>

#include "ui/ue2/tests/ue2_fixture.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/graphics/ue2_mesh.h"

using namespace ue2test;

namespace {

typedef std::vector<std::string> Lines;

class UE2OpsTest : public UE2Test {};

TEST_F(UE2OpsTest, ScaleIsPercentAtTheCallAndFixedPointBelow) {
  UE2Control *h = make();
  run([&] {
    EXPECT_EQ(number(UE2Control_setScale(h, 100, 50)), 0);
    EXPECT_EQ(rec(h)->props[4], 0x10000);
    EXPECT_EQ(rec(h)->props[5], 0x8000);
    EXPECT_EQ(number(UE2Control_setScale(h, 100000, 1)), 0);
    EXPECT_EQ(rec(h)->props[4], 65536000);
    EXPECT_EQ(rec(h)->props[5], 655);
    // Percentages out of 1..100,000 are refused and nothing is sent.
    for (int32_t bad : {0, -1, 100001, INT32_MIN, INT32_MAX}) {
      EXPECT_EQ(number(UE2Control_setScale(h, bad, 100)), UE2Error_BadArgument) << bad;
      EXPECT_EQ(number(UE2Control_setScale(h, 100, bad)), UE2Error_BadArgument) << bad;
    }
    struct {
      int32_t fixed, percent;
    } reads[] = {{0x8000, 50}, {0x147, 0}, {0x148, 1}, {0x10000, 100}, {(int32_t)0xFFFFFFFF, 6553600}};
    for (auto r : reads) {
      rec(h)->props[4] = r.fixed;
      rec(h)->props[5] = r.fixed;
      int32_t x = -1, y = -1;
      EXPECT_EQ(number(UE2Control_getScale(h, &x, &y)), 0);
      EXPECT_EQ(x, r.percent) << r.fixed;
      EXPECT_EQ(y, r.percent);
    }
    UE2Control_destroy(h);
  });
  Lines sent = take();
  EXPECT_EQ(sent[0], "setProperty 1073741828 65536"); // 4 with the more-follows flag
  EXPECT_EQ(sent[1], "setProperty 5 32768");
}

TEST_F(UE2OpsTest, TwoValueCallsStopOrHoldTheirOutsOnAFailure) {
  UE2Control *h = make();
  run([&] {
    rec(h)->failing = 1 << 9;
    EXPECT_EQ(number(UE2Control_setPosition(h, 1, 2)), 0x77);
    rec(h)->failing = 1 << 8;
    int32_t w = 9, ht = 9;
    EXPECT_EQ(number(UE2Control_getDimensions(h, &w, &ht)), 0x77);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(ht, 9);
    rec(h)->failing = 0;
    rec(h)->props[6] = 0x12345;
    rec(h)->props[9] = 0x1FE;
    int16_t rotation = 0;
    uint8_t alpha = 0;
    EXPECT_EQ(number(UE2Control_getRotation(h, &rotation)), 0);
    EXPECT_EQ(number(UE2Control_getAlpha(h, &alpha)), 0);
    EXPECT_EQ(rotation, 0x2345);
    EXPECT_EQ(alpha, 0xFE);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setProperty 1073741824 1", "getProperty 2", "getProperty 6", "getProperty 9"}));
}

TEST_F(UE2OpsTest, GettersPresetTheirOuts) {
  UE2Control *h = make();
  run([&] {
    UE2Control broken = *h;
    broken.application = nullptr;
    int32_t key = 1, visible = 5, focus = 5;
    uint8_t alpha = 5;
    EXPECT_EQ(number(UE2Control_getAcceleratorKey(&broken, &key)), UE2Error_InvalidHandle);
    EXPECT_EQ(key, 0xFFFF00);
    EXPECT_EQ(number(UE2Control_getVisible(&broken, &visible)), UE2Error_InvalidHandle);
    EXPECT_EQ(visible, 0);
    EXPECT_EQ(number(UE2Control_getAlpha(&broken, &alpha)), UE2Error_InvalidHandle);
    EXPECT_EQ(alpha, 0);
    EXPECT_EQ(number(UE2Control_getFocusIndex(h, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getFlag(h, 1, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getRenderBounds(h, &key, &key, &key, nullptr)), UE2Error_BadArgument);
    EXPECT_EQ(number(UE2Control_getFocus(h, &focus)), 0);
    EXPECT_EQ(focus, 1);
    int32_t x = 0, y = 0, w = 0, ht = 0;
    EXPECT_EQ(number(UE2Control_getRenderBounds(h, &x, &y, &w, &ht)), 0);
    EXPECT_EQ(x + y + w + ht, 10);
    // The origin slot's own result is no error.
    EXPECT_EQ(number(UE2Control_setOrigin(h, 3, 4)), 0);
    EXPECT_EQ(number(UE2Control_getOrigin(h, &x, &y)), 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
    UE2Control_destroy(h);
  });
}

TEST_F(UE2OpsTest, FlagsMapIndexesToBitsAndAlwaysSucceed) {
  UE2Control *h = make();
  run([&] {
    for (int32_t index : {0, 1, 2, 3, 4, 5, 6, 7, -1}) EXPECT_EQ(number(UE2Control_setFlag(h, index, 1)), 0);
    rec(h)->flags = 0x20;
    int32_t on = 5;
    EXPECT_EQ(number(UE2Control_getFlag(h, 4, &on)), 0);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(number(UE2Control_getFlag(h, 3, &on)), 0);
    EXPECT_EQ(on, 0);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setFlags 0 0", "setFlags 2 2", "setFlags 4 4", "setFlags 16 16", "setFlags 32 32",
                           "setFlags 128 128", "setFlags 256 256", "setFlags 0 0", "setFlags 0 0"}));
}

// Styles, constraints and effects check the handle and the constraint kind
// without a client and without the lock.
TEST_F(UE2OpsTest, StylesConstraintsAndEffects) {
  UE2Control *h = make();
  run([&] {
    UE2Control noClient = *h;
    noClient.clientContext = nullptr;
    noClient.application = nullptr;
    EXPECT_EQ(number(UE2Control_setStyle(&noClient, "a")), 0); // the interface is enough
    EXPECT_EQ(number(UE2Control_applyStyle(h, "b")), 0);
    for (int32_t kind : {-1, 22, 100}) {
      EXPECT_EQ(number(UE2Control_removeConstraints(h, kind)), UE2Error_BadArgument);
      EXPECT_EQ(number(UE2Control_addConstraint(h, kind, 1)), UE2Error_BadArgument);
      EXPECT_EQ(number(UE2Control_addPercentageConstraint(h, kind, 1)), UE2Error_BadArgument);
    }
    EXPECT_EQ(number(UE2Control_addConstraint(h, 0, 10)), 0);
    EXPECT_EQ(number(UE2Control_addPercentageConstraint(h, 21, 50)), 0);
    EXPECT_EQ(number(UE2Control_removeConstraints(h, 21)), 0);
    UE2Control none = {};
    EXPECT_EQ(number(UE2Control_setStyle(&none, "a")), UE2Error_InvalidHandle);
    EXPECT_EQ(number(UE2Control_applyEffect(h, nullptr)), 0);
    UE2Effect empty = {};
    EXPECT_EQ(number(UE2Control_applyEffect(h, &empty)), UE2Error_BadArgument);
    UE2Effect effect = {};
    effect.interface = UE2Control_getInterface(h); // any object reaches the slot
    EXPECT_EQ(number(UE2Control_applyEffect(h, &effect)), 0);
    EXPECT_EQ(number(UE2Control_positionAbove(h, nullptr)), 0);
    EXPECT_EQ(number(UE2Control_positionBelow(h, h)), 0);
    EXPECT_EQ(number(UE2Control_setFocus(h)), 0);
    EXPECT_EQ(number(UE2Control_setInteractionStyle(h, 2)), 0);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setStyle a", "applyStyle b", "addConstraint 0 10", "addPercentageConstraint 21 50",
                           "removeConstraints 21", "applyEffect none", "applyEffect some", "positionAbove none", "positionBelow other",
                           "setFocus", "setInteractionStyle 2"}));
}

TEST_F(UE2OpsTest, ElementGettersWithoutElements) {
  UE2Control *h = make();
  run([&] {
    UE2Background *bg = (UE2Background *)0x1;
    UE2Border *border = (UE2Border *)0x1;
    UE2Mesh *mesh = (UE2Mesh *)0x1;
    EXPECT_EQ(number(UE2Control_getBackground(h, &bg)), 0);
    EXPECT_EQ(bg, nullptr);
    EXPECT_EQ(number(UE2Control_getBorder(h, &border)), 0);
    EXPECT_EQ(border, nullptr);
    EXPECT_EQ(number(UE2Control_getMesh(h, &mesh)), UE2Error_BadArgument);
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(number(UE2Control_getBorder(h, nullptr)), UE2Error_BadArgument);
    UE2Control_destroy(h);
  });
}

// With a cache open, a border handle that has a cache of its own (one read
// back from the control) carries only what is pending in it, and its later
// changes stay with the handle. A handle without a cache holds its values
// in its element: that element is set at once, replacing the border values
// the batch held, and a failed set keeps them.
TEST_F(UE2OpsTest, BordersUnderACache) {
  UE2Control *h = make();
  run([&] {
    UE2Border *border = nullptr;
    ASSERT_EQ(number(UE2Border_create(app, nullptr, &border)), 0);
    EXPECT_EQ(number(UE2Border_setThickness(border, 1)), 0); // straight to the element
    ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
    EXPECT_EQ(number(UE2Control_setBorderProperties(h, 3, 7, 0)), 0);
    rec(h)->failing = INT32_MIN; // slot 31, setBorder, fails
    EXPECT_EQ(number(UE2Control_setBorder(h, border)), 0x77);
    EXPECT_EQ(h->propertyCache->borderCache->dirtyFlags, 0x4u);
    rec(h)->failing = 0;
    EXPECT_EQ(number(UE2Control_setBorder(h, border)), 0);
    EXPECT_EQ(h->propertyCache->borderCache->dirtyFlags, 0u);
    EXPECT_EQ(border->elementCache, nullptr);
    // Read back while open: a new handle with a cache showing the batch.
    UE2Border *read = nullptr;
    EXPECT_EQ(number(UE2Control_getBorder(h, &read)), 0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->elementCache, nullptr);
    EXPECT_EQ(number(UE2Border_setThickness(read, 3)), 0);
    EXPECT_EQ(((IBorderClass *)read->elementInterface)->thickness, 1); // cached: the element keeps its value
    int32_t t = 0;
    EXPECT_EQ(number(UE2Border_getThickness(read, &t)), 0);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(number(UE2Control_setBorder(h, read)), 0);
    EXPECT_EQ(number(UE2Border_setThickness(read, 9)), 0); // after the set: stays with the handle
    EXPECT_EQ(number(UE2Control_setBorder(h, nullptr)), 0); // records nothing
    EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, nullptr, nullptr)), 0);
    UE2Border_destroy(read);
    // No cache: the element goes to the slot.
    EXPECT_EQ(number(UE2Control_setBorder(h, border)), 0);
    EXPECT_EQ(number(UE2Control_setBorder(h, nullptr)), 0);
    UE2Border_destroy(border);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setBorder 1", "setBorder 1", "updateBorder 0 0 3 flags=4", "setBorder 1",
                           "setBorder none"}));
}

TEST_F(UE2OpsTest, BackgroundsUnderACacheAndTheirImage) {
  UE2Control *h = make();
  run([&] {
    UE2Background *bg = nullptr;
    UE2Bitmap *bitmap = nullptr;
    ASSERT_EQ(number(UE2Background_create(app, nullptr, &bg)), 0);
    ASSERT_EQ(number(UE2Bitmap_create(app, nullptr, &bitmap)), 0);
    EXPECT_EQ(number(UE2Background_setColour(bg, 0x123456)), 0);
    ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
    EXPECT_EQ(number(UE2Control_setBackgroundProperties(h, 1, 0x99, 3, "dropped.png", 0)), 0);
    // Without a cache of its own the background is set at once, and the
    // colour and image path pending in the batch are dropped.
    EXPECT_EQ(number(UE2Control_setBackground(h, bg)), 0);
    EXPECT_EQ(bg->elementCache, nullptr);
    EXPECT_EQ(h->propertyCache->backgroundCache->dirtyFlags, 0u);
    EXPECT_EQ(h->propertyCache->backgroundCache->imageCache->dirtyFlags, 0u);
    // One read back has a cache; the image set on it gives the bitmap a
    // cache, and from then on its path stays pending in it.
    UE2Background *read = nullptr;
    EXPECT_EQ(number(UE2Control_getBackground(h, &read)), 0);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(read->elementCache, nullptr);
    EXPECT_EQ(number(UE2Background_setImage(read, bitmap)), 0);
    ASSERT_NE(bitmap->elementCache, nullptr);
    EXPECT_EQ(number(UE2Bitmap_setPath(bitmap, "pending.png")), 0);
    char *path = nullptr;
    EXPECT_EQ(number(UE2Bitmap_getPath(bitmap, &path)), 0);
    EXPECT_STREQ(path, "pending.png");
    UE2Mem_free(path);
    EXPECT_EQ(number(UE2Background_setImage(read, bitmap)), 0);
    EXPECT_EQ(number(UE2Control_setBackground(h, read)), 0);
    EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, nullptr, nullptr)), 0);
    // The element was not changed by the cached calls.
    EXPECT_EQ(((IBackgroundClass *)read->elementInterface)->image, nullptr);
    UE2Background_destroy(read);
    UE2Bitmap_destroy(bitmap);
    UE2Background_destroy(bg);
    UE2Control_destroy(h);
  });
  // Only the path is flagged; the dropped colour's value rides along unused.
  EXPECT_EQ(take(), (Lines{"setBackground 1193046",
                           "updateBackground style=0 path=pending.png imageAlpha=0 colour=153 colourAlpha=0 tile=0x0 "
                           "auto=0 share=0 orientation=0 margins=0,0,0,0 flags=1"}));
}

// Meshes are never cached: with a cache open a mesh reaches the control at
// once, and a mesh read back has no cache.
TEST_F(UE2OpsTest, MeshesAreNeverCached) {
  UE2Control *h = make();
  run([&] {
    UE2Mesh *mesh = nullptr;
    ASSERT_EQ(number(UE2Mesh_create(app, nullptr, &mesh)), 0);
    ASSERT_EQ(number(UE2Control_beginPropertyCacheGeneric(h)), 0);
    EXPECT_EQ(number(UE2Control_setMesh(h, mesh)), 0);
    EXPECT_EQ(mesh->elementCache, nullptr);
    EXPECT_EQ(h->propertyCache->meshCache, nullptr);
    rec(h)->mesh = mesh->elementInterface;
    IUnknown_addRef(mesh->elementInterface);
    UE2Mesh *read = nullptr;
    EXPECT_EQ(number(UE2Control_getMesh(h, &read)), 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->elementCache, nullptr);
    EXPECT_EQ(read->elementInterface, mesh->elementInterface);
    EXPECT_EQ(number(UE2Mesh_setNumVertices(read, 12)), 0); // straight to the element
    int32_t n = 0;
    EXPECT_EQ(number(UE2Mesh_getNumVertices(mesh, &n)), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(number(UE2Control_endPropertyCacheWith(h, nullptr, nullptr)), 0);
    UE2Mesh_destroy(read);
    UE2Mesh_destroy(mesh);
    UE2Control_destroy(h);
  });
  EXPECT_EQ(take(), (Lines{"setMesh"}));
}

TEST_F(UE2OpsTest, SnapshotsAreBitmapHandles) {
  UE2Control *h = make();
  run([&] {
    UE2Bitmap *b = (UE2Bitmap *)0x1;
    EXPECT_EQ(number(UE2Control_getImageSnapshot(h, 0, 0, 0, 0, &b)), UE2Error_BadArgument); // nothing came
    EXPECT_EQ(b, nullptr);
    rec(h)->snapshot = 1;
    EXPECT_EQ(number(UE2Control_getImageSnapshot(h, 1, 2, 3, 4, &b)), 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->elementInterface->refCount, 1);
    UE2Bitmap_destroy(b);
    rec(h)->failingHigh = 1ull << (61 - 32);
    EXPECT_EQ(number(UE2Control_getImageSnapshot(h, 1, 2, 3, 4, &b)), 0x77);
    EXPECT_EQ(b, nullptr);
    UE2Control_destroy(h);
  });
}

} // namespace
