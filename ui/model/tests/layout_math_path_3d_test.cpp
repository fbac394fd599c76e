// The MathPath3d kind: carousel, row and fan placements and the panel's
// root matrix and camera.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "libraries/rasteriser/fixed_point.h"
#include "ui/model/tests/layout_fixture.h"

namespace {

class Path3dTest : public LayoutTest {
protected:
  LayoutManager *make(TestContainer &panel, int32_t type, int children) {
    for (int i = 0; i < children; i++) {
      TestNode *n = panel.add(ctx, "c" + std::to_string(i), {100, 100});
      n->bounds.max = {100 << 16, 100 << 16, 0, 0x10000};
    }
    LayoutManager *lm = nullptr;
    EXPECT_EQ(LayoutManager_createLayoutManagerMathPath3d(ctx, type, &lm), 0);
    panel.install(lm);
    return lm;
  }
  static void expectMatrix(const Matrix &got, const Matrix &want, int tolerance) {
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got.m[i], want.m[i], tolerance) << "element " << i;
  }
};

TEST_F(Path3dTest, CarouselRadiusAndTurn) {
  TestContainer panel(ctx, 300, 300, &log);
  LayoutManager *lm = make(panel, 6, 8);
  EXPECT_EQ(panel.layout(), 0);
  // Radius 50 / tan 22° (360 / 16 in whole degrees).
  int32_t z = (int32_t)(-(((int64_t)50 << 32) / tanDegrees(22)));
  EXPECT_EQ(panel.children[0]->matrix.m[14], z);
  EXPECT_EQ(panel.children[0]->highlight, 256);
  // The panel turns by a whole turn plus min(68° / 8, 17°) = 8.5°, tilted
  // by 15° (square children).
  Matrix ry, rx, want;
  Matrix_setYRotationMatrix(&ry, 0x1680000 + 0x88000);
  Matrix_setXRotationMatrix(&rx, 0xF0000);
  Matrix_multiplyMatrix(&ry, &rx, &want);
  expectMatrix(panel.matrix, want, 0);
  Matrix got;
  const LayoutManagerMathPath3d_Methods *t = LayoutManagerMathPath3d_methods(lm);
  EXPECT_EQ(t->get3DBaseMatrixNormal(lm, panel.container(), &got), 0);
  expectMatrix(got, want, 0);
  // Child 2 stands a quarter turn round.
  Matrix r2;
  Matrix_setYRotationMatrix(&r2, 0x5A0000);
  EXPECT_NEAR(panel.children[2]->matrix.m[0], r2.m[0], 8);
  // A hit test answers the child at the display position.
  lm->methods->setDisplayPos(lm, 3 * 256 + 10);
  int index = -1;
  EXPECT_EQ(lm->methods->getSteppedSelectionCoord(lm, panel.container(), -500, 9000, &index), 0);
  EXPECT_EQ(index, 3);
}

TEST_F(Path3dTest, ManyChildrenLeaveTheCarouselWithoutARadius) {
  // 360 / 400 is 0 whole degrees: its tangent is 0.
  TestContainer panel(ctx, 300, 300, &log);
  make(panel, 6, 200);
  EXPECT_EQ(panel.layout(), 0);
  EXPECT_EQ(panel.children[0]->matrix.m[14], 0);
}

TEST_F(Path3dTest, RowFacesTheSelectedChildFront) {
  TestContainer panel(ctx, 300, 300, &log);
  make(panel, 7, 5);
  EXPECT_EQ(panel.layout(), 0);
  const Matrix &front = panel.children[0]->matrix;
  EXPECT_EQ(front.m[0], 0x10000);
  EXPECT_EQ(front.m[12], 0);
  // After it, turned edge-on to the right; before it, to the left.
  EXPECT_LT(abs(panel.children[1]->matrix.m[0]), 0x800);
  EXPECT_GT(panel.children[1]->matrix.m[12], 0);
  EXPECT_LT(abs(panel.children[4]->matrix.m[0]), 0x800);
  EXPECT_LT(panel.children[4]->matrix.m[12], 0);
  // Without a camera the root matrix is the identity at distance 0.
  Matrix identity;
  Matrix_setIdentityMatrix(&identity);
  expectMatrix(panel.matrix, identity, 0);
  EXPECT_EQ(panel.hasCamera, 0);
}

TEST_F(Path3dTest, FanStepsThirtyDegrees) {
  for (int children : {4, 5}) {
    TestContainer panel(ctx, 300, 300, &log);
    make(panel, 8, children);
    EXPECT_EQ(panel.layout(), 0);
    Matrix r;
    Matrix_setYRotationMatrix(&r, 0x1E0000);
    EXPECT_NEAR(panel.children[1]->matrix.m[0], r.m[0], 256) << children;
    EXPECT_NEAR(panel.children[1]->matrix.m[2], r.m[2], 256) << children;
  }
}

TEST_F(Path3dTest, CameraGetsTheFieldOfViewOfItsType) {
  for (int32_t type : {6, 7, 8}) {
    TestContainer panel(ctx, 300, 300, &log);
    panel.hasCamera = 1;
    panel.camera.fieldOfView = 45;
    panel.camera.aspect = 0x10000;
    panel.camera.nearZ = 0x10000;
    panel.camera.farZ = 100 << 16;
    panel.camera.eye.z = -(10 << 16);
    make(panel, type, 4);
    EXPECT_EQ(panel.layout(), 0);
    EXPECT_EQ(panel.camera.fieldOfView, type == 7 ? 90 : 44);
    // The root is pushed back to fit, from the eye.
    EXPECT_GT(panel.matrix.m[14], -(10 << 16)) << type;
  }
}

TEST_F(Path3dTest, PenMotionOnThreeDimensionalPaths) {
  struct Case {
    int32_t W, downX, x, want;
  } cases[] = {{300, 200, 100, 4 * (100 << 7) / 200}, {1, 200, 100, 7}, {0, 200, 100, 7}};
  for (const Case &c : cases) {
    TestContainer panel(ctx, c.W, 300, &log);
    LayoutManager *lm = make(panel, 6, 4);
    int32_t out = 0;
    EXPECT_EQ(lm->methods->calculateDragPos(lm, panel.container(), c.downX, 0, c.W <= 1 ? 7 : 0, c.x,
                                            0, &out),
              0);
    EXPECT_EQ(out, c.want) << c.W;
  }
}

} // namespace
