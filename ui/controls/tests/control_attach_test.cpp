// What controls carry: shape forwarders that do or do not make a shape,
// placeholders that resize, class-9 events from background status changes,
// highlight through the background opacity, the 3D node with all its
// children, the mesh least form and snapshots.
#include "ui/controls/tests/image_rig.h"

#include "libraries/gpu/gpu_scene.h"
#include "ui/controls/graphics/bitmap.h"
#include "ui/controls/base/control_attach.h"
#include "ui/controls/graphics/mesh.h"

namespace {

class Attach : public ImageControlsTest {};

struct Events {
  std::vector<std::pair<uint32_t, intptr_t>> seen;
  static uint32_t handler(void *user, UIControl_Control *, const UIControl_Event *e) {
    ((Events *)user)->seen.push_back({e->sub, e->data[0]});
    return 0;
  }
};

TEST_F(Attach, ForwardersMakeAShapeOnlyWhereTheyMust) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(~0u, 0, 0, 20, 20);
    EXPECT_EQ(UIControl_Control_getBackgroundAlpha(c), 255);
    EXPECT_EQ(UIControl_Control_getBorderAlpha(c), 255);
    EXPECT_EQ(UIControl_Control_getBackgroundColourAlpha(c), 255);
    UIControl_Control_setBackgroundAlpha(c, 3);
    EXPECT_EQ(c->shape, nullptr);
    EXPECT_EQ(UIControl_Control_getBackgroundDecodeMode(c), 0);
    ASSERT_NE(c->shape, nullptr);
    UIControl_Shape *first = c->shape;
    UIControl_Control_setBackgroundAlpha(c, 3);
    EXPECT_EQ(UIControl_Control_getBackgroundAlpha(c), 3);

    // The same shape again changes nothing; another releases the first.
    EXPECT_EQ(UIControl_Control_setShape(c, first), 0);
    EXPECT_EQ(c->shape, first);
    UIControl_Shape *second = nullptr;
    ASSERT_EQ(UIControl_Shape_create(uc, &second), 0);
    UIControl_Object_createWeakRef(&first->object);
    EXPECT_EQ(UIControl_Control_setShape(c, second), 0);
    EXPECT_EQ(first->object.refCount, 0); // released
    UIControl_Object_destroyWeakRef(&first->object);

    // Highlight style 1 shows the opacity through the background.
    UIControl_Control_setHighlightStyle(c, 1, nullptr);
    UIControl_Control_Internal_setHighlight(c, 400, 0);
    EXPECT_EQ(c->highlightOpacity, 255);
    UIControl_Control_Internal_setHighlight(c, 90, 0);
    EXPECT_EQ(UIControl_Shape_getBackgroundOpacity(second), 90);
    int32_t style = 0;
    UIControl_Control_getHighlightStyle(c, &style, nullptr);
    EXPECT_EQ(style, 1);
    release(c);
  });
}

TEST_F(Attach, PlaceholdersResizeToTheBackgroundTurnedByAQuarter) {
  ImageRig_run([this] {
    openScreen();
    struct {
      int32_t orientation, w, h;
    } cases[] = {{0, 30, 20}, {2, 30, 20}, {1, 20, 30}, {7, 20, 30}};
    for (auto &k : cases) {
      UIControl_Control *c = leaf(~0u, 0, 0, 5, 5);
      UIControl_Shape *s = nullptr;
      ASSERT_EQ(UIControl_Control_getShape(c, 1, &s), 0);
      UIControl_Bitmap *b = nullptr;
      ASSERT_EQ(UIControl_Bitmap_create(uc, &b), 0);
      UIControl_Bitmap_init(b, ctx);
      UIControl_Bitmap_setDataBlob(b, ImageRig_blob(uc, ImageRig_png(30, 20, false, [](int, int) {
                                                      return 0xFF0000u;
                                                    })));
      UIControl_Bitmap_setOrientation(b, k.orientation);
      ASSERT_EQ(UIControl_Shape_addBackground(s, b), 0);
      UIControl_Shape_setBackgroundAutoResize(s, 1);
      ::Url *u = ImageRig_url("file://root/tmp/p.png");
      EXPECT_EQ(UIControl_Control_setPlaceholder(c, 0, u), 0);
      Url_destroy(u);
      EXPECT_EQ(c->width, k.w) << k.orientation;
      EXPECT_EQ(c->height, k.h) << k.orientation;
      UIControl_Object_destroy(&b->object);
      release(c);
    }
  });
}

TEST_F(Attach, BackgroundStatusChangesFireTheirNewBits) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(~0u, 0, 0, 20, 20);
    UIControl_Shape *s = nullptr;
    ASSERT_EQ(UIControl_Control_getShape(c, 1, &s), 0);
    Events events;
    UIControl_EventTarget t{&events, 9, 0, 0x7FF, Events::handler};
    ASSERT_EQ(UIControl_Control_setEventTarget(c, &t, 1), 0);
    struct {
      uint32_t previous, status;
      int error;
      std::vector<std::pair<uint32_t, intptr_t>> want;
    } cases[] = {
        {0x001, 0x003, 0, {{0x002, 0}}},
        {0x023, 0x003, 0, {{0x400, 0}}},         // the thumbnail decode ended without a picture
        {0x203, 0x203, 0, {}},                   // nothing new
        {0x003, 0x00B, 77, {{0x008, 77}}},       // failure carries its code
        {0x003, 0x087, 0, {{0x080, 0}, {0x004, 0}}}};
    for (auto &k : cases) {
      events.seen.clear();
      UIControl_Control_Internal_asyncImageCallback(c, s, k.status, k.error, k.previous, 0);
      EXPECT_EQ(events.seen, k.want) << std::hex << k.previous << " -> " << k.status;
    }
    release(c);
  });
}

TEST_F(Attach, ANewSceneNodeTakesEveryChildOfTheOld) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(~0u, 0, 0, 20, 20);
    EXPECT_EQ(UIControl_Control_setSceneNode3d(c, nullptr), 8);
    Scene3D_Node *parent = Scene3D_createNode(nullptr, nullptr, "parent");
    Scene3D_Node *old = Scene3D_createNode(nullptr, nullptr, "old");
    ASSERT_EQ(UIControl_Control_setSceneNode3d(c, old), 0); // taken detached
    Scene3D_appendChildNode(parent, old);
    Scene3D_Node *kids[3];
    for (Scene3D_Node *&k : kids)
      k = Scene3D_createNode(old, nullptr, "kid");
    Scene3D_Node *fresh = Scene3D_createNode(nullptr, nullptr, "new");
    ASSERT_EQ(UIControl_Control_setSceneNode3d(c, fresh), 0); // frees the old node
    EXPECT_EQ(c->node3d, fresh);
    EXPECT_EQ(fresh->parent, parent);
    int n = 0;
    for (Scene3D_Node *k = fresh->firstChild; k; k = k->nextSibling, n++) {
      EXPECT_EQ(k, kids[n]);
      EXPECT_EQ(k->parent, fresh);
    }
    EXPECT_EQ(n, 3);
    Matrix m;
    Matrix_setIdentityMatrix(&m);
    m.m[12] = 0x50000;
    EXPECT_EQ(UIControl_Control_setLocalMatrix3D(c, &m), 0);
    EXPECT_EQ(fresh->local.m[12], 0x50000);
    c->node3d = nullptr;
    Scene3D_destroyNodeAndChildren(parent);
    release(c);
  });
}

TEST_F(Attach, MeshesAndSnapshots) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(0x00FF00, 0, 0, 12, 8);
    UIControl_Mesh *m = nullptr;
    EXPECT_EQ(UIControl_Control_getMesh(c, 0, &m), 0);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(UIControl_Control_getMesh(c, 1, &m), 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags & 0x130002u, 0x130002u); // the default quad, valid at once
    EXPECT_EQ(m->control, c);
    EXPECT_EQ(UIControl_Control_getObject3D(c), m->object3d);
    UIControl_Control_invalidateMeshTexture(c);
    EXPECT_EQ(m->flags & 1, 1u);

    // Shown, then hidden: the picture is the same, and a hidden control
    // stays hidden afterwards.
    UIControl_Panel *root = rootPanel(0x000000, 100, 100);
    ASSERT_EQ(UIControl_Container_add((UIControl_Control *)root, c), 0);
    for (int visible : {1, 0}) {
      UIControl_Control_setVisible(c, visible);
      Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
      ASSERT_EQ(UIControl_Control_snapshot(c, &colour, &alpha, nullptr), 0) << visible;
      ASSERT_NE(colour, nullptr);
      EXPECT_EQ(colour->width, 12);
      EXPECT_EQ(colour->height, 8);
      EXPECT_EQ(*(uint16_t *)(colour->pixels + 4 * colour->stride + 6 * 2), ControlsPixel(0x00FF00))
          << visible;
      Wasp_Bitmap_destroy(colour);
      Wasp_Bitmap_destroy(alpha);
    }
    commit();
    EXPECT_EQ(at(5, 5), ControlsPixel(0x000000)); // still hidden
    Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
    BoundingBox outside = {50, 50, 60, 60};
    EXPECT_EQ(UIControl_Control_snapshot(c, &colour, &alpha, &outside), UIControl_Err_SnapshotEmpty);
    UIControl_Control_setDimensions(c, 0, 0);
    EXPECT_EQ(UIControl_Control_snapshot(c, &colour, &alpha, nullptr), UIControl_Err_SnapshotEmpty);
    release(c);
    release(root);
  });
}

} // namespace

namespace {

// A header claiming more pixels than the engine's memory could ever hold
// (20000 × 20000) does not size a control that takes its background's size.
TEST_F(Attach, AHeaderBeyondTheMemoryCapDoesNotSizeTheControl) {
  ImageRig_run([this] {
    openScreen();
    UIControl_Control *c = leaf(~0u, 0, 0, 5, 5);
    UIControl_Shape *s = nullptr;
    ASSERT_EQ(UIControl_Control_getShape(c, 1, &s), 0);
    const uint32_t size = 54 + 64;
    uint8_t *bmp = (uint8_t *)Pal_Mem_calloc(1, size);
    ASSERT_NE(bmp, nullptr);
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; i++) bmp[at + i] = (uint8_t)(v >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, 20000);
    put32(22, 20000);
    bmp[26] = 1;
    bmp[28] = 24;
    UIControl_Bitmap *b = nullptr;
    ASSERT_EQ(UIControl_Bitmap_create(uc, &b), 0);
    UIControl_Bitmap_init(b, ctx);
    UIControl_Bitmap_setDataBlob(b, ImageRig_blob(uc, {bmp, size}));
    int32_t w = 0, h = 0;
    UIControl_Bitmap_getDimensions(b, &w, &h, nullptr, nullptr);
    EXPECT_EQ(w, 20000); // the claim is read
    // Drawing it at once fails (too large), but the shape keeps it.
    EXPECT_NE(UIControl_Shape_addBackground(s, b), 0);
    ASSERT_NE(UIControl_Shape_getBackground(s), nullptr);
    UIControl_Shape_setBackgroundAutoResize(s, 1);
    ::Url *u = ImageRig_url("file://root/tmp/p.png");
    EXPECT_EQ(UIControl_Control_setPlaceholder(c, 0, u), 0);
    Url_destroy(u);
    EXPECT_EQ(c->width, 5);
    EXPECT_EQ(c->height, 5);
    UIControl_Object_destroy(&b->object);
    release(c);
  });
}

} // namespace
