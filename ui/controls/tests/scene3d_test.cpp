// Panels in 3D mode: the scene client's camera, the nodes of its children,
// drawing through the scene where the 2D panel would draw, snapshots of the
// 2D node only, the end cap, hit order and the camera settings.
#include "ui/controls/tests/image_rig.h"

#include <math.h>

#include "libraries/display/context.h"
#include "libraries/display/display_slot.h"
#include "libraries/gpu/gpu_camera.h"
#include "libraries/gpu/gpu_scene.h"
#include "libraries/gpu/fx_object.h"
#include "ui/controls/panels/container.h"
#include "ui/controls/base/control_animation.h"
#include "ui/controls/base/control_attach.h"
#include "libraries/rasteriser/screen.h"
#include "ui/controls/graphics/scene3d.h"

namespace {

// Switches panels into 3D mode and checks the scene behind them: nodes and camera, pixels, hits,
// the end cap and animated transforms. A test body runs inside ImageRig_run, opens a screen, makes
// a root panel with leaves and releases them itself at the end. Pixels are checked either on the
// host screen after commit() or on a Wasp_Screen of the test's own, into which the client's
// displayable interface renders. Switching the mode replaces the panel's client and scene, so both
// are fetched again after a switch. Scene lengths and angles in degrees are 16.16 fixed point,
// with 1.0 as 0x10000.
class Scene3DPanel : public ImageControlsTest {
protected:
  static UIControl_Control *C(UIControl_Panel *p) { return (UIControl_Control *)p; }
  // Null while the panel is flat, so it is of use only after set3dMode(p, 1).
  UIControl_Scene3D *scene(UIControl_Panel *p) { return UIControl_Scene3D_fromControl(C(p)); }
  // A 3D root panel of w × h with n children of cw × ch side by side.
  UIControl_Panel *ring(int w, int h, int n, int cw, int ch, std::vector<UIControl_Control *> *kids) {
    UIControl_Panel *p = rootPanel(0x0000FF, w, h);
    // 3D mode comes before the adds, so the children join a panel that already has a scene. The
    // caller releases the panel and what kids receives.
    EXPECT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    for (int i = 0; i < n; i++) {
      UIControl_Control *c = leaf(0xFF0000, 10 + i * (cw + 5), 10, cw, ch);
      EXPECT_EQ(UIControl_Container_add(C(p), c), 0);
      kids->push_back(c);
    }
    return p;
  }
  Scene3D_Node *nodeOf(UIControl_Control *c) { return (Scene3D_Node *)c->node3d; }
};

} // namespace

TEST_F(Scene3DPanel, CameraAndChildNodes) {
  ImageRig_run([this] {
    openScreen(400, 600);
    UIControl_Panel *p = rootPanel(0x0000FF, 400, 600);
    // Kept to show that entering 3D mode gives the panel another client.
    UnidispClient *flat = C(p)->client;
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    UnidispClient *client = C(p)->client;
    EXPECT_NE(client, flat);
    // The same mode again keeps the client.
    EXPECT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    EXPECT_EQ(C(p)->client, client);
    UIControl_Scene3D *s = scene(p);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->scene, nullptr);
    EXPECT_EQ(C(p)->node3d, s->scene->root);
    // Eye at -(height / 2) / tan 22°: the plane z = 0 fills the panel.
    Camera *camera = s->scene->camera;
    // The field of view is 44°, half of it 22°: 300 / tan 22° is about 742.5.
    EXPECT_NEAR(camera->eye.z / 65536.0, -742.5, 0.5);
    EXPECT_EQ(UIControl_Panel_Internal_getCameraFOV(p), 44 << 16);

    UIControl_Control *a = leaf(0xFF0000, 20, 30, 100, 50);
    // A child without any extent still gets a node, with zero bounds.
    UIControl_Control *empty = leaf(0x00FF00, 5, 5, 0, 0);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    ASSERT_EQ(UIControl_Container_add(C(p), empty), 0);
    Scene3D_Node *n = nodeOf(a);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->parent, s->scene->root);
    // The extent's centre (70, 55) from the panel's centre (200, 300), y up.
    EXPECT_EQ(n->local.m[12], -130 << 16);
    // The scene's y axis points up, so the difference is turned round: 300 - 55 = 245.
    EXPECT_EQ(n->local.m[13], 245 << 16);
    // Bounds are centred on the node: a 100 × 50 child reaches from -50 to 50 in x and from -25 to
    // 25 in y.
    EXPECT_EQ(n->bounds.min.x, -50 << 16);
    EXPECT_EQ(n->bounds.max.y, 25 << 16);
    EXPECT_TRUE(BoundingBox3D_eq(&nodeOf(empty)->bounds, BoundingBox3D_getZero()));
    // The node carries the alpha; the child's own drawing is left opaque.
    UIControl_Control_setAlpha(a, 100);
    EXPECT_EQ(n->alpha, 100);

    // Camera settings reach the camera.
    ASSERT_EQ(UIControl_Panel_Internal_setCameraFOV(p, 60 << 16), 0);
    EXPECT_EQ(UIControl_Panel_Internal_getCameraFOV(p), 60 << 16);
    int32_t m[16];
    // The matrix is read first and written back with one entry changed, so the rest of the view
    // stays as it was. Entry 14 is the eye's z.
    UIControl_Panel_Internal_getCameraViewMatrix(p, m);
    EXPECT_EQ(m[14], camera->eye.z);
    m[14] = -500 << 16;
    ASSERT_EQ(UIControl_Panel_Internal_setCameraViewMatrix(p, m), 0);
    EXPECT_EQ(camera->eye.z, -500 << 16);
    EXPECT_EQ(UIControl_Panel_Internal_getZBuffer(p), 0);
    UIControl_Panel_Internal_setZBuffer(p, 3);
    // The setting is a flag: 3 goes in and 1 comes back.
    EXPECT_EQ(UIControl_Panel_Internal_getZBuffer(p), 1);

    // Leaving 3D mode takes the children's nodes away.
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 0), 0);
    EXPECT_EQ(scene(p), nullptr);
    EXPECT_EQ(a->node3d, nullptr);
    EXPECT_EQ(C(p)->node3d, nullptr);
    release(a);
    release(empty);
    release(p);
  });
}

TEST_F(Scene3DPanel, DrawsChildrenWhereTheFlatPanelDoes) {
  ImageRig_run([this] {
    openScreen(160, 120);
    UIControl_Panel *p = rootPanel(0x0000FF, 160, 120);
    UIControl_Control *a = leaf(0xFF0000, 40, 30, 40, 30);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    commit();
    // The flat drawing is checked first, as the reference for the 3D rounds that follow.
    ASSERT_EQ(at(60, 45), ControlsPixel(0xFF0000));
    // One round without the depth buffer and one with it; the picture must be the same.
    for (int depth : {0, 1}) {
      SCOPED_TRACE(depth);
      // Wipes the flat picture, so that pixels left over from it can't satisfy the checks below.
      host.colour.assign(host.colour.size(), 0);
      ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
      UIControl_Panel_Internal_setZBuffer(p, depth);
      // The wiped pixels come back only if the whole client is drawn again, so all of its area is
      // marked before the commit.
      UnidispManager_updateClientArea(root, C(p)->client, BoundingBox_getMax(), nullptr);
      commit();
      // The child comes through the scene at its 2D place.
      EXPECT_EQ(at(60, 45), ControlsPixel(0xFF0000));
      // The child covers x 40 to 80 and y 30 to 60. This point and the next lie 5 pixels inside
      // opposite corners, and the blue ones lie outside it.
      EXPECT_EQ(at(45, 35), ControlsPixel(0xFF0000));
      EXPECT_EQ(at(75, 55), ControlsPixel(0xFF0000));
      EXPECT_EQ(at(30, 45), ControlsPixel(0x0000FF));
      EXPECT_EQ(at(60, 70), ControlsPixel(0x0000FF));
      EXPECT_EQ(at(150, 110), ControlsPixel(0x0000FF));
      ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 0), 0);
    }
    // A snapshot of the panel in 3D mode shows only its 2D node.
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    Wasp_Bitmap *colour = nullptr, *alpha = nullptr;
    // The flag is raised just for the snapshot call and cleared right after it, so that later
    // drawing includes the scene again.
    scene(p)->snapshot = 1;
    ASSERT_EQ(UIControl_Control_snapshot(C(p), &colour, &alpha, nullptr), 0);
    scene(p)->snapshot = 0;
    ASSERT_NE(colour, nullptr);
    uint16_t centre = *(uint16_t *)Wasp_Bitmap_pixelAt(colour, 60, 45);
    // The child lies over (60, 45), so blue here shows that the scene was left out.
    EXPECT_EQ(centre, ControlsPixel(0x0000FF));
    Wasp_Bitmap_destroy(colour);
    Wasp_Bitmap_destroy(alpha);
    release(a);
    release(p);
  });
}

// On a side-by-side stereo screen each eye shows the scene from its own
// side: both halves hold the whole child, squeezed to half width, shifted
// apart by the stereo depth.
TEST_F(Scene3DPanel, StereoScreensDrawEachEyeFromItsSide) {
  ImageRig_run([this] {
    openScreen(160, 120);
    // The display context may exist already. The test finalises it at the end only if it made it,
    // and puts the stereo depth back, since other code shares both.
    bool ownContext = Display_slot(ctx)->display == nullptr;
    if (ownContext) ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    int savedDepth = Display_slot(ctx)->display->stereoDepth;
    Display_slot(ctx)->display->stereoDepth = 600;
    UIControl_Panel *p = rootPanel(0x0000FF, 160, 120);
    // Centred in the panel: its middle is (80, 60), so without any stereo shift it would sit in
    // the middle of each half.
    UIControl_Control *a = leaf(0xFF0000, 60, 45, 40, 30);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    commit();
    // The screen draws into this memory, so the vector must outlive it.
    std::vector<uint16_t> pixels((size_t)160 * 120, 0);
    Wasp_Screen *s = nullptr;
    ASSERT_EQ(Wasp_Screen_create(ctx, &s, 160, 120, Pixel_Format_b5g6r5, 128, pixels.data()), 0);
    ASSERT_EQ(Wasp_Screen_setStereo(s, 10), 0);
    IUnidispDisplayable *d =
        (IUnidispDisplayable *)UnidispClient_queryInterface(C(p)->client, iidUnidispDisplayable);
    ASSERT_NE(d, nullptr);
    Unidisp_WaspContext dc = {};
    Point origin = {0, 0};
    BoundingBox all = {0, 0, 160, 120};
    EXPECT_EQ(IUnidispDisplayable_render(d, &dc, s, &origin, &all, &all, nullptr, 255), 0);
    // Stereo goes off before the pixels are read, and the colour bitmap is then taken as one
    // picture 160 wide: columns 0 to 79 for one eye, 80 to 159 for the other.
    Wasp_Screen_setStereo(s, 0);
    // The red span of the middle row in each half, relative to the half.
    double centre[2] = {0, 0};
    for (int eye = 0; eye < 2; eye++) {
      int first = -1, last = -1;
      for (int x = 0; x < 80; x++) {
        uint16_t v = *(uint16_t *)Wasp_Bitmap_pixelAt(&s->colour, eye * 80 + x, 60);
        if (v == ControlsPixel(0xFF0000)) {
          if (first < 0) first = x;
          last = x;
        }
      }
      SCOPED_TRACE(eye);
      ASSERT_GE(first, 0);
      // The child's 40 pixels are squeezed to 20; last is inclusive, hence the + 1.
      EXPECT_NEAR(last + 1 - first, 20, 3);
      // Middle of the half-open span: first = 30 and last = 49 give 40.
      centre[eye] = (first + last + 1) / 2.0;
      EXPECT_NEAR(centre[eye], 40, 10);
    }
    // Checks that the eyes differ, not which way each one is shifted.
    EXPECT_GE(fabs(centre[0] - centre[1]), 2) << centre[0] << " " << centre[1];
    Wasp_Screen_destroy(s);
    // The depth is restored while the display still exists, before the context may be finalised.
    Display_slot(ctx)->display->stereoDepth = savedDepth;
    if (ownContext) UnidispContext_finalise(ctx);
    release(a);
    release(p);
  });
}

TEST_F(Scene3DPanel, EndCapClosesThreeOrMoreChildren) {
  ImageRig_run([this] {
    openScreen(400, 300);
    struct {
      int n;
      bool object;
    } cases[] = {{2, false}, {3, true}, {5, true}};
    for (auto &k : cases) {
      SCOPED_TRACE(k.n);
      std::vector<UIControl_Control *> kids;
      UIControl_Panel *p = ring(400, 300, k.n, 100, 60, &kids);
      UIControl_Scene3D *s = scene(p);
      UIControl_Scene3D_setEndCap(s, 1, 0xFFA08080);
      UIControl_Scene3D_setEndCap(s, 1, 0xFF000000); // kept colour
      ASSERT_NE(s->endCap, nullptr);
      // The cap's object is built in this update, so it is looked up afterwards.
      UIControl_Scene3D_ensureChildrenUpToDate(s);
      FXCore3D_Object *o = s->endCap->object;
      EXPECT_EQ(o != nullptr, k.object);
      if (o) {
        EXPECT_EQ(o->vertexCount, k.n);
        // The polygon is split into triangles that share its corners: 3 corners make 1 triangle, 5
        // make 3.
        ASSERT_EQ(o->faceLists[0]->faceCount, k.n - 2);
        // The children are the sides of a regular polygon 100 wide, so its corners lie at 50 /
        // sin(π / n) from the axis: about 57.7 for three and 85.1 for five.
        double r = 50.0 / sin(M_PI / k.n);
        for (int j = 0; j < k.n; j++) {
          const Vector &v = o->vertices[j];
          EXPECT_NEAR(hypot(v.x / 65536.0, v.z / 65536.0), r, 0.5);
          // Half the child's height of 60: the cap lies level with the children's top edges.
          EXPECT_EQ(v.y, 30 << 16);
        }
        const FXCore3D_Face &f = o->faceLists[0]->faces[0];
        // The corner order decides which side the face shows, so it is checked index by index.
        EXPECT_EQ(f.indices[0], 2);
        EXPECT_EQ(f.indices[1], 1);
        EXPECT_EQ(f.indices[2], 0);
        // The bytes of 0xFFA08080 in the order red first, alpha last. 0xA0 instead of 0 shows that
        // the second setEndCap call left the colour alone.
        EXPECT_EQ(f.colour[0], 0xA0);
        EXPECT_EQ(f.colour[3], 0xFF);
        EXPECT_EQ(s->endCapChildren, k.n);
      }
      // Switching the cap off drops it, so o must not be used from here on.
      UIControl_Scene3D_setEndCap(s, 0, 0);
      EXPECT_EQ(s->endCap, nullptr);
      for (UIControl_Control *c : kids)
        release(c);
      release(p);
    }
  });
}

TEST_F(Scene3DPanel, HitsReportTheChildThenThePanel) {
  ImageRig_run([this] {
    openScreen(200, 160);
    UIControl_Panel *p = rootPanel(0x0000FF, 200, 160);
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    UIControl_Control *a = leaf(0xFF0000, 20, 100, 60, 40);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    // No commit comes before the hit tests, so the nodes are brought up to date by hand.
    UIControl_Scene3D_ensureChildrenUpToDate(scene(p));
    struct {
      int x, y;
      bool child;
    } cases[] = {{50, 120, true}, {22, 102, true}, {78, 138, true}, {50, 60, false}, {150, 120, false}};
    for (auto &k : cases) {
      SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
      UnidispHitData *hits = nullptr;
      ASSERT_EQ(UnidispHitData_create(&hits), 0);
      IUnidispDisplayable *d =
          (IUnidispDisplayable *)UnidispClient_queryInterface(C(p)->client, iidUnidispDisplayable);
      IUnidispDisplayable_hitTest(d, k.x, k.y, 0, hits);
      // Hits are listed from front to back: the child first if it is hit, then the panel, which is
      // hit at all these points.
      ASSERT_EQ(UnidispHitData_getCount(hits), k.child ? 2 : 1);
      if (k.child)
        EXPECT_EQ(UnidispHitData_getClient(hits, 0), a->client);
      EXPECT_EQ(UnidispHitData_getClient(hits, k.child ? 1 : 0), C(p)->client);
      UnidispHitData_destroy(hits);
    }
    release(a);
    release(p);
  });
}

TEST_F(Scene3DPanel, OperationStackAndTransformsReachTheNode) {
  ImageRig_run([this] {
    openScreen(200, 160);
    UIControl_Panel *p = rootPanel(0x0000FF, 200, 160);
    // This leaf is put in no panel and so has no node, the case in which the operation stack must
    // stay out of the way.
    UIControl_Control *flat = leaf(0xFF0000, 0, 0, 20, 20);
    Animatee *f = nullptr;
    ASSERT_EQ(UIControl_Control_Animation_getAnimatee(flat, &f), 0);
    // Without a 3D node the numbers are the animation layer's.
    EXPECT_EQ(Animatee_sendMessage(f, UIControl_Property_OpKind, FlipOp_TranslateX, 0), 0);
    EXPECT_EQ(flat->opStack3d, nullptr);
    Animatee_destroy(f);

    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    UIControl_Control *a = leaf(0xFF0000, 20, 100, 60, 40);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    Scene3D_Node *n = nodeOf(a);
    ASSERT_NE(n, nullptr);
    Animatee *an = nullptr;
    ASSERT_EQ(UIControl_Control_Animation_getAnimatee(a, &an), 0);
    // Messages with this bit are held back until Animatee_Commit applies them together.
    const uint32_t B = Animatee_Batch;
    // An operation is a kind and a value at the same offset from their base properties: offset 0
    // moves x by 30, offset 1 moves y by -10.
    EXPECT_EQ(Animatee_sendMessage(an, UIControl_Property_OpKind | B, FlipOp_TranslateX, 0), 1);
    EXPECT_EQ(Animatee_sendMessage(an, UIControl_Property_OpValue | B, 30 << 16, 0), 1);
    EXPECT_EQ(Animatee_sendMessage(an, (UIControl_Property_OpKind + 1) | B, FlipOp_TranslateY, 0), 1);
    EXPECT_EQ(Animatee_sendMessage(an, (UIControl_Property_OpValue + 1) | B, -(10 << 16), 0), 1);
    // The same message with 8 as its last argument is refused, and the commit below still gives
    // the x offset set before.
    EXPECT_EQ(Animatee_sendMessage(an, UIControl_Property_OpKind | B, FlipOp_TranslateX, 8), 0);
    // The child's place in the panel: its centre x is 20 + 30 = 50, less the panel's centre 100.
    EXPECT_EQ(n->local.m[12], -50 << 16); // nothing until the commit
    EXPECT_EQ(Animatee_sendMessage(an, Animatee_Commit, 0, 0), 1);
    // The stack replaces the placement instead of adding to it: the result is 30, not -50 + 30 =
    // -20.
    EXPECT_EQ(n->local.m[12], 30 << 16);
    EXPECT_EQ(n->local.m[13], -(10 << 16));
    int32_t kind = -1;
    EXPECT_EQ(Animatee_sendMessage(an, (UIControl_Property_OpKind + 1) | Animatee_Get, (intptr_t)&kind, 4), 1);
    EXPECT_EQ(kind, FlipOp_TranslateY);
    // A quarter turn about z.
    Animatee_sendMessage(an, (UIControl_Property_OpKind + 2) | B, FlipOp_RotateZ, 0);
    // A full turn is 0x10000, so this is 90°.
    Animatee_sendMessage(an, (UIControl_Property_OpValue + 2) | B, 0x4000, 0);
    Animatee_sendMessage(an, Animatee_Commit, 0, 0);
    EXPECT_NEAR(n->local.m[0], 0, 2);
    // The cosine goes to 0 and the sine to 1.0. The sign is left open by abs, and 2 units allow
    // for rounding in the fixed-point sine.
    EXPECT_NEAR(abs(n->local.m[1]), 0x10000, 2);

    // The first kind back to the end: no stack, no transform.
    Animatee_sendMessage(an, UIControl_Property_OpKind, FlipOp_End, 0);
    EXPECT_EQ(a->opStack3d, nullptr);
    // The node ends up with the identity and does not go back to its place at -50.
    EXPECT_EQ(n->local.m[12], 0);
    EXPECT_EQ(n->local.m[0], 0x10000);

    // A whole local matrix is applied to the node and read back from it.
    int32_t m[16] = {};
    // Steps of 5 reach entries 0, 5, 10 and 15, the diagonal of a 4 × 4 matrix.
    for (int i = 0; i < 16; i += 5)
      m[i] = 0x10000;
    m[14] = 5 << 16;
    // The size is in bytes: 16 entries of 4.
    Animatee_sendMessage(an, UIControl_Property_LocalTransform, (intptr_t)m, 64);
    EXPECT_EQ(n->local.m[14], 5 << 16);
    int32_t got[16] = {};
    Animatee_sendMessage(an, (uint32_t)UIControl_Property_LocalTransform | Animatee_Get, (intptr_t)got, 64);
    EXPECT_EQ(got[14], 5 << 16);
    Animatee_destroy(an);
    release(a);
    release(flat);
    release(p);
  });
}

// A panel partly off the screen still draws its scene in the part that
// shows: each visible pixel is the one the panel draws fully on screen.
TEST_F(Scene3DPanel, PartlyOffScreenShowsTheSceneInTheVisiblePart) {
  ImageRig_run([this] {
    openScreen(160, 120);
    const int W = 120, H = 90;
    UIControl_Panel *p = rootPanel(0x0000FF, W, H);
    UIControl_Control *a = leaf(0xFF0000, 40, 30, 50, 40);
    // A second colour near one corner makes a shifted or mirrored scene show up in the comparison.
    UIControl_Control *b = leaf(0x00FF00, 10, 5, 20, 20);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    ASSERT_EQ(UIControl_Container_add(C(p), b), 0);
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    // The first commit settles the move. The screen is then wiped and the whole client marked, so
    // what the second commit leaves is the panel at its new place and nothing of the old one.
    auto drawAt = [&](int x, int y) {
      UIControl_Control_setPosition(C(p), x, y);
      commit();
      host.colour.assign(host.colour.size(), 0);
      UnidispManager_updateClientArea(root, C(p)->client, BoundingBox_getMax(), nullptr);
      commit();
    };
    drawAt(0, 0);
    // Copied, because the later drawings overwrite host.colour.
    std::vector<uint16_t> whole(host.colour);
    // Pixel (65, 50) lies inside the red child, so the reference is known to hold the scene.
    ASSERT_EQ(whole[(size_t)50 * 160 + 65], ControlsPixel(0xFF0000));
    struct {
      const char *edge;
      int x, y;
    } cases[] = {{"left", -60, 0}, {"top", 0, -45}, {"top left", -60, -45}, {"right bottom", 100, 75}};
    for (auto &k : cases) {
      SCOPED_TRACE(k.edge);
      drawAt(k.x, k.y);
      int shown = 0, red = 0, wrong = 0;
      for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
          // Back to the panel's own coordinates: with the panel at x = -60, screen column 5 is
          // panel column 65.
          int px = x - k.x, py = y - k.y;
          if (px < 0 || py < 0 || px >= W || py >= H)
            continue;
          // The reference was drawn with the panel at (0, 0), so panel coordinates index it
          // directly, in rows of 160.
          uint16_t want = whole[(size_t)py * 160 + px];
          shown++;
          red += at(x, y) == ControlsPixel(0xFF0000);
          // wrong goes up at each mismatch, but only the first one is printed.
          if (at(x, y) != want && wrong++ == 0)
            ADD_FAILURE() << "(" << x << "," << y << ") " << at(x, y) << " != " << want;
        }
      EXPECT_EQ(wrong, 0);
      // Without these two checks a panel that is not on screen, or a scene that is missing in the
      // reference too, could pass with nothing compared.
      EXPECT_GT(shown, 0);
      EXPECT_GT(red, 0);
      // Hits still go by the panel's own coordinates after such a drawing.
      UnidispHitData *hits = nullptr;
      ASSERT_EQ(UnidispHitData_create(&hits), 0);
      IUnidispDisplayable *d =
          (IUnidispDisplayable *)UnidispClient_queryInterface(C(p)->client, iidUnidispDisplayable);
      // In panel coordinates, so the child is found even when that point of the panel is off the
      // screen: with the panel at (100, 75) it would be at (165, 125).
      IUnidispDisplayable_hitTest(d, 65, 50, 0, hits);
      EXPECT_EQ(UnidispHitData_getCount(hits), 2);
      EXPECT_EQ(UnidispHitData_getClient(hits, 0), a->client);
      UnidispHitData_destroy(hits);
    }
    release(a);
    release(b);
    release(p);
  });
}

// Each eye of a side-by-side or over-under screen holds the whole panel
// squeezed to half its width or height: the panel's own 2D layer (its blue
// background) and the scene (the red child) alike, the same in both eyes.
TEST_F(Scene3DPanel, StereoEyesSqueezeThePanelsOwnLayerWithTheScene) {
  ImageRig_run([this] {
    openScreen(160, 120);
    bool ownContext = Display_slot(ctx)->display == nullptr;
    if (ownContext) ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    int savedDepth = Display_slot(ctx)->display->stereoDepth;
    // With no depth both eyes get the same picture, so one set of expected boxes serves for both.
    Display_slot(ctx)->display->stereoDepth = 0;
    UIControl_Panel *p = rootPanel(0x0000FF, 100, 80);
    UIControl_Control *a = leaf(0xFF0000, 30, 20, 40, 40);
    ASSERT_EQ(UIControl_Container_add(C(p), a), 0);
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    commit();
    IUnidispDisplayable *d =
        (IUnidispDisplayable *)UnidispClient_queryInterface(C(p)->client, iidUnidispDisplayable);
    ASSERT_NE(d, nullptr);
    struct {
      uint32_t mode;
      BoundingBox panel, child; // in each eye
    } cases[] = {
        {10, {10, 20, 60, 100}, {25, 40, 45, 80}}, // side by side
        {4, {10, 20, 60, 100}, {25, 40, 45, 80}},  // interleaved columns
        {2, {20, 10, 120, 50}, {50, 20, 90, 40}},  // over and under
    };
    for (auto &k : cases) {
      SCOPED_TRACE(k.mode);
      // Starts black, so a pixel that is not 0 was drawn by the panel or its child.
      std::vector<uint16_t> pixels((size_t)160 * 120, 0);
      Wasp_Screen *s = nullptr;
      ASSERT_EQ(Wasp_Screen_create(ctx, &s, 160, 120, Pixel_Format_b5g6r5, 128, pixels.data()), 0);
      ASSERT_EQ(Wasp_Screen_setStereo(s, k.mode), 0);
      Unidisp_WaspContext dc = {};
      Point origin = {20, 20};
      BoundingBox all = {0, 0, 160, 120};
      EXPECT_EQ(IUnidispDisplayable_render(d, &dc, s, &origin, &all, &all, nullptr, 255), 0);
      // The bounds of what the panel drew, and of the child, in each eye.
      BoundingBox found[2][2];
      for (int e = 0; e < 2; e++) {
        const Wasp_Bitmap *eye = &(e == 0 ? s->left : s->right)->colour;
        // An empty box turned inside out: the first pixel found sets all four edges, and if none
        // is found the checks below fail.
        found[e][0] = found[e][1] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (int y = 0; y < eye->height; y++)
          for (int x = 0; x < eye->width; x++) {
            uint16_t v = *(uint16_t *)Wasp_Bitmap_pixelAt(eye, x, y);
            for (int part = 0; part < 2; part++) {
              // Part 0 takes in the child's pixels as well, which lie within the panel and don't
              // widen its box; part 1 takes pure red alone.
              if (part == 0 ? v == 0 : v != ControlsPixel(0xFF0000))
                continue;
              BoundingBox &b = found[e][part];
              // The far edges are one past the pixel, to match the half-open boxes in the table.
              b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1), std::max(b.y1, y + 1)};
            }
          }
      }
      for (int e = 0; e < 2; e++)
        for (int part = 0; part < 2; part++) {
          SCOPED_TRACE(testing::Message() << "eye " << e << (part ? " child" : " panel"));
          const BoundingBox &want = part ? k.child : k.panel, &got = found[e][part];
          EXPECT_NEAR(got.x0, want.x0, 1);
          EXPECT_NEAR(got.y0, want.y0, 1);
          EXPECT_NEAR(got.x1, want.x1, 1);
          EXPECT_NEAR(got.y1, want.y1, 1);
        }
      Wasp_Screen_destroy(s);
    }
    Display_slot(ctx)->display->stereoDepth = savedDepth;
    if (ownContext) UnidispContext_finalise(ctx);
    release(a);
    release(p);
  });
}

// On stereo screens whose eyes are pictures of their own (interleaved
// columns, anaglyph, colour code) the panel lands in the rows it covers,
// and what the screen showed around it, inside the area drawn and outside
// it, stays.
TEST_F(Scene3DPanel, StereoRecombiningKeepsTheScreenAroundThePanel) {
  ImageRig_run([this] {
    openScreen(160, 120);
    bool ownContext = Display_slot(ctx)->display == nullptr;
    if (ownContext) ASSERT_EQ(UnidispContext_initialise(ctx), 0);
    int savedDepth = Display_slot(ctx)->display->stereoDepth;
    Display_slot(ctx)->display->stereoDepth = 0;
    UIControl_Panel *p = rootPanel(0x0000FF, 100, 60);
    ASSERT_EQ(UIControl_Panel_Internal_set3dMode(p, 1), 0);
    commit();
    IUnidispDisplayable *d =
        (IUnidispDisplayable *)UnidispClient_queryInterface(C(p)->client, iidUnidispDisplayable);
    const uint16_t green = ControlsPixel(0x00FF00);
    for (uint32_t mode : {4u, 6u, 12u}) {
      SCOPED_TRACE(mode);
      // A green screen stands for what was there before. Neither the panel's blue nor black
      // matches it, so any stray write shows.
      std::vector<uint16_t> pixels((size_t)160 * 120, green);
      Wasp_Screen *s = nullptr;
      ASSERT_EQ(Wasp_Screen_create(ctx, &s, 160, 120, Pixel_Format_b5g6r5, 128, pixels.data()), 0);
      ASSERT_EQ(Wasp_Screen_setStereo(s, mode), 0);
      Unidisp_WaspContext dc = {};
      Point origin = {20, 0};
      // The panel covers x 20 to 120 in rows 0 to 59. The band is as high as the panel but as wide
      // as the screen, so it holds untouched ground on both sides, and the rows below it lie
      // outside the drawing.
      BoundingBox band = {0, 0, 160, 60}, all = {0, 0, 160, 120};
      EXPECT_EQ(IUnidispDisplayable_render(d, &dc, s, &origin, &all, &band, nullptr, 255), 0);
      int changed = 0;
      for (int y = 0; y < 120; y++)
        for (int x = 0; x < 160; x++) {
          // Two columns beyond the panel's right edge at 120 may change too; elsewhere a changed
          // pixel counts as an error.
          bool panel = y < 60 && x >= 20 && x < 122;
          if (!panel && pixels[(size_t)y * 160 + x] != green && changed++ == 0)
            ADD_FAILURE() << "(" << x << "," << y << ") " << pixels[(size_t)y * 160 + x];
        }
      EXPECT_EQ(changed, 0);
      // The middle of the panel must have changed, or a render that drew nothing would pass.
      EXPECT_NE(pixels[(size_t)30 * 160 + 70], green);
      Wasp_Screen_destroy(s);
    }
    Display_slot(ctx)->display->stereoDepth = savedDepth;
    if (ownContext) UnidispContext_finalise(ctx);
    release(p);
  });
}
