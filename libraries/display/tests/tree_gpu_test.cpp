// The display tree on a GPU screen (headless Mesa): trees of shapes and
// pictures drawn as models agree with the software renders, models go to
// the tree's model list when it has one, and stale geometry is rebuilt.
// The frames are written as /tmp/gpu-tree-*.png.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/images/image_formats.h"
#include "libraries/gpu/gpu.h"
#include "libraries/gpu/tests/gpu_test_fixture.h"
#include "libraries/images/image.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/strings/containers/intrusive_lists.h"

namespace {

const int W = 120, H = 80;
const int32_t Res = 0x10000; // one tree unit per pixel

struct Tree {
  DispEng *eng = nullptr;
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr;
  // resource: the resolution pictures are shown at (one picture pixel a
  // tree unit by default).
  explicit Tree(int32_t resource = Res) {
    EXPECT_EQ(DispEng_initialise(KeldaTest_context(), &eng), 0);
    DispTree_Options o;
    DispTree_Options_initialise(&o);
    o.treeResolution = Res;
    o.resourceResolution = resource;
    EXPECT_EQ(DispTree_create(DispEng_getDispTreeContext(eng), &o, &tree, &root), 0);
  }
  ~Tree() {
    DispTree_Object_destroy(tree, root);
    DispTree_destroy(tree);
    DispEng_finalise(eng);
  }
  DispTree_Object *add(DispTree_Object *parent, DispTree_Object *n) {
    EXPECT_EQ(DispTree_Object_append(tree, parent, n), 0);
    DispTree_Object_destroy(tree, n);
    return n;
  }
  DispTree_Object *rect(DispTree_Object *parent, BoundingBox b) {
    DispTree_Object *n = nullptr;
    EXPECT_EQ(DispTree_Shape_createRectangle(tree, &b, &n), 0);
    return add(parent, n);
  }
  DispTree_Object *group(DispTree_Object *parent) {
    DispTree_Object *n = nullptr;
    EXPECT_EQ(DispTree_Object_create(tree, &n), 0);
    return add(parent, n);
  }
};

// A b5g6r5 screen; y up.
struct Soft {
  std::vector<uint16_t> px;
  Wasp_Screen *screen = nullptr;
  Soft() {
    px.assign((size_t)W * H, 0xFFFF);
    EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, Res, px.data()), 0);
  }
  ~Soft() { Wasp_Screen_destroy(screen); }
  uint16_t at(int x, int y) const {
    return ((const uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, H - 1 - y))[x];
  }
};

class TreeGpu : public GpuTest {
 protected:
  void SetUp() override {
    width = W;
    height = H;
    GpuTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_EQ(Image_initialise(ctx, nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    images = true;
    ASSERT_EQ(Wasp_Screen_create(ctx, &gpuScreen, W, H, Pixel_Format_b5g6r5, Res, gpuPixels.data()), 0);
    Wasp_Screen_setUsingGpu(gpuScreen, 1);
  }
  void TearDown() override {
    Wasp_Screen_destroy(gpuScreen);
    if (images)
      Image_finalise(ctx);
    GpuTest::TearDown();
  }
  // One GPU frame of the tree on white.
  std::vector<uint8_t> frame(Tree &t) {
    Gpu_beginRendering();
    Gpu_clearScreen(0xFFFFFFFF);
    DispTree_Target target = {gpuScreen, nullptr, 0, 0};
    EXPECT_EQ(DispTree_Object_render(t.tree, t.root, &target), 0);
    Gpu_endRendering();
    return snapshot();
  }
  // Pixels away from edges where the GPU frame and the software render of
  // the tree differ by more than a b5g6r5 step and 2 levels, and the
  // software render's non-white pixels away from edges.
  void compare(Tree &t, const std::vector<uint8_t> &shot, int *far, int *inked, const char *name) {
    Soft soft;
    DispTree_Target target = {soft.screen, nullptr, 0, 0};
    ASSERT_EQ(DispTree_Object_render(t.tree, t.root, &target), 0);
    std::vector<uint8_t> look(shot.size());
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint16_t v = soft.at(x, H - 1 - y);
        uint8_t *q = &look[((size_t)y * W + x) * 4];
        q[0] = (uint8_t)((v >> 11) * 255 / 31);
        q[1] = (uint8_t)(((v >> 5) & 63) * 255 / 63);
        q[2] = (uint8_t)((v & 31) * 255 / 31);
      }
    writePng(look, name);
    *far = *inked = 0;
    // Edges are left out: the software render anti-aliases them, the GPU
    // does not, and the GPU outline band is 0.6 pixel wider on each side.
    auto edge = [&](int x, int y) {
      for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++) {
          int u = x + dx, w = y + dy;
          if (u >= 0 && w >= 0 && u < W && w < H && soft.at(u, w) != soft.at(x, y))
            return true;
        }
      return false;
    };
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        if (edge(x, H - 1 - y))
          continue;
        uint16_t v = soft.at(x, H - 1 - y);
        const uint8_t *q = at(shot, x, y);
        int r = (v >> 11) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
        *inked += v != 0xFFFF;
        *far += abs(q[0] - r) > 10 || abs(q[1] - g) > 6 || abs(q[2] - b) > 10;
      }
  }
  std::vector<uint16_t> gpuPixels = std::vector<uint16_t>((size_t)W * H, 0xFFFF);
  Wasp_Screen *gpuScreen = nullptr;
  bool images = false;
};

// A picture of w × h b5g6r5 pixels (colour(x, y), rows from the top),
// with an alpha plane when alpha is given.
template <typename F, typename A>
Image_Handle *picture(int w, int h, F colour, A alpha, bool withAlpha) {
  Wasp_Bitmap *b = nullptr, *a = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, Pixel_Format_b5g6r5, 96), 0);
  if (withAlpha) {
    EXPECT_EQ(Wasp_Bitmap_create(&a, w, h, Pixel_Format_g8, 96), 0);
  }
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x] = colour(x, y);
      if (a)
        Wasp_Bitmap_pixelAt(a, 0, y)[x] = (uint8_t)alpha(x, y);
    }
  Image_Handle *image = nullptr;
  EXPECT_EQ(Image_createFromWaspBitmap(KeldaTest_context(), b, a, nullptr, nullptr, &image), 0);
  return image;
}

TEST_F(TreeGpu, ShapeTreesAgreeWithSoftwareAndStaleGeometryIsRebuilt) {
  Tree t;
  DispTree_Object *a = t.rect(t.root, {10, 10, 50, 40});
  DispTree_Shape_setSolidFill(t.tree, a, 0xFF0000FF);
  DispTree_Shape_setLineThickness(t.tree, a, 2);
  DispTree_Shape_setLineColour(t.tree, a, 0x0000FFFF);
  DispTree_Object *b = t.rect(t.root, {30, 20, 80, 60});
  DispTree_Shape_setBgColour(t.tree, b, 0x00C00080); // half-transparent green
  // A group at half opacity holding one filled rectangle, moved and turned.
  DispTree_Object *g = t.group(t.root);
  DispTree_Object_setOpacity(t.tree, g, 128);
  DispTree_Object_setPos(t.tree, g, 90, 30);
  DispTree_Object_rotate(t.tree, g, 30 << 16);
  DispTree_Object *c = t.rect(g, {-10, -8, 10, 8});
  DispTree_Shape_setSolidFill(t.tree, c, 0x0000FFFF);
  // Hidden and transparent subtrees with opaque content over the screen.
  DispTree_Object *hidden = t.group(t.root);
  DispTree_Object_setVisible(t.tree, hidden, 0);
  DispTree_Shape_setSolidFill(t.tree, t.rect(hidden, {0, 0, W, H}), 0x000000FF);
  DispTree_Object *clear = t.group(t.root);
  DispTree_Object_setOpacity(t.tree, clear, 0);
  DispTree_Shape_setSolidFill(t.tree, t.rect(clear, {0, 0, W, H}), 0x000000FF);
  // A background that the solo opacity scales to 0 draws nothing.
  DispTree_Object *faint = t.rect(t.root, {100, 60, 118, 78});
  DispTree_Shape_setBgColour(t.tree, faint, 0xFF000001);
  DispTree_Object_setSoloOpacity(t.tree, faint, 100);

  std::vector<uint8_t> shot = frame(t);
  writePng(shot, "tree-shapes");
  int far = 0, inked = 0;
  compare(t, shot, &far, &inked, "tree-shapes-software");
  EXPECT_GT(inked, 1000);
  EXPECT_LE(far, inked / 100) << far << " of " << inked;
  // Inside each shape the colours agree exactly enough.
  const uint8_t *red = at(shot, 20, H - 1 - 25), *mix = at(shot, 60, H - 1 - 30), *faintPx = at(shot, 110, H - 1 - 70);
  EXPECT_TRUE(red[0] > 245 && red[1] < 10 && red[2] < 10);
  EXPECT_TRUE(abs(mix[0] - 127) < 10 && abs(mix[1] - 223) < 10 && abs(mix[2] - 127) < 10)
      << (int)mix[0] << " " << (int)mix[1] << " " << (int)mix[2];
  EXPECT_TRUE(faintPx[0] > 250 && faintPx[1] > 250 && faintPx[2] > 250);
  const uint8_t *half = at(shot, 90, H - 1 - 30);
  EXPECT_NEAR(half[0], 127, 10);
  EXPECT_GT(half[2], 245);

  // A new rectangle and a thicker outline rebuild the geometry.
  BoundingBox moved = {60, 5, 110, 25};
  ASSERT_EQ(DispTree_Shape_setRectangle(t.tree, a, &moved), 0);
  DispTree_Shape_setLineThickness(t.tree, a, 6);
  shot = frame(t);
  writePng(shot, "tree-shapes-moved");
  EXPECT_TRUE(at(shot, 20, H - 1 - 25)[1] > 245); // the old place shows white
  const uint8_t *now = at(shot, 85, H - 1 - 15);
  EXPECT_TRUE(now[0] > 245 && now[1] < 10);
  compare(t, shot, &far, &inked, "tree-shapes-moved-software");
  EXPECT_LE(far, inked / 100) << far << " of " << inked;
}

TEST_F(TreeGpu, ModelsGoToTheTreesListWhenItHasOne) {
  Tree t;
  DispTree_Object *a = t.rect(t.root, {10, 10, 50, 40});
  DispTree_Shape_setSolidFill(t.tree, a, 0xFF0000FF);
  DispTree_Shape_setBgColour(t.tree, a, 0x00FF00FF);
  DispTree_Shape_setLineThickness(t.tree, a, 2);
  DblList list;
  DblList_initialise(&list);
  DispTree_setGpuModelList(t.tree, &list);
  EXPECT_EQ(DispTree_getGpuModelList(t.tree), &list);
  std::vector<uint8_t> shot = frame(t);
  // Nothing drawn; background, fill and outline listed in painting order.
  EXPECT_TRUE(at(shot, 20, H - 1 - 25)[1] > 245);
  std::vector<Gpu_Model *> models;
  for (DblList_Node *n = list.first; n; n = n->next)
    models.push_back(((Gpu_ModelNode *)n)->model);
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(models[0]->colour, 0x00FF00FFu);
  EXPECT_EQ(models[1]->colour, 0xFF0000FFu);
  EXPECT_EQ(models[2]->colour, 0x000000FFu);
  // Drawn by the caller, they give the picture.
  Gpu_beginRendering();
  Gpu_clearScreen(0xFFFFFFFF);
  Gpu_setStandard2dCameraTransform();
  BoundingBox all = {0, 0, W, H};
  Gpu_setBoundingBox(&all);
  for (Gpu_Model *m : models) {
    Gpu_setEntireModel(m);
    Gpu_drawModel(m->primitiveType);
  }
  Gpu_endRendering();
  shot = snapshot();
  const uint8_t *red = at(shot, 20, H - 1 - 25);
  EXPECT_TRUE(red[0] > 245 && red[1] < 10);
  Gpu_clearModelList(&list);
  DispTree_setGpuModelList(t.tree, nullptr);
}

TEST_F(TreeGpu, PicturesDrawAsTexturesAndAgreeWithSoftware) {
  Tree t;
  // Four columns red, green, blue, black, 5 pixels each; tiled unscaled.
  const uint16_t columns[4] = {0xF800, 0x07E0, 0x001F, 0};
  Image_Handle *image =
      picture(20, 20, [&](int x, int) { return columns[x / 5]; }, [](int, int) { return 255; }, false);
  ASSERT_NE(image, nullptr);
  DispTree_Object *s = t.rect(t.root, {0, 0, 40, 20});
  DispTree_Object_setPos(t.tree, s, 10, 10);
  ASSERT_EQ(DispTree_Shape_setImageFill(t.tree, s, &image), 0);
  DispTree_Shape_setImageFillTileSize(t.tree, s, 20, 20);
  // A picture with a transparent lower half over a yellow square.
  DispTree_Object *under = t.rect(t.root, {60, 10, 100, 50});
  DispTree_Shape_setSolidFill(t.tree, under, 0xFFFF00FF);
  Image_Handle *veiled = picture(40, 40, [](int, int) { return (uint16_t)0x001F; },
                                 [](int, int y) { return y < 20 ? 255 : 0; }, true);
  DispTree_Object *v = t.rect(t.root, {0, 0, 40, 40});
  DispTree_Object_setPos(t.tree, v, 60, 10);
  ASSERT_EQ(DispTree_Shape_setImageFill(t.tree, v, &veiled), 0);
  DispTree_Shape_setImageFillTileSize(t.tree, v, 40, 40);

  std::vector<uint8_t> shot = frame(t);
  writePng(shot, "tree-pictures");
  for (int i = 0; i < 8; i++) {
    const uint8_t *p = at(shot, 10 + 5 * i + 2, H - 1 - 20);
    uint16_t want = columns[i % 4];
    EXPECT_NEAR(p[0], (want >> 11) * 255 / 31, 12) << i;
    EXPECT_NEAR(p[1], ((want >> 5) & 63) * 255 / 63, 12) << i;
  }
  const uint8_t *top = at(shot, 80, H - 1 - 40), *bottom = at(shot, 80, H - 1 - 20);
  EXPECT_TRUE(top[2] > 245 && top[0] < 10) << "picture's opaque top half";
  EXPECT_TRUE(bottom[0] > 245 && bottom[1] > 245 && bottom[2] < 10) << "yellow through the transparent half";
  int far = 0, inked = 0;
  compare(t, shot, &far, &inked, "tree-pictures-software");
  EXPECT_GT(inked, 1000);
  EXPECT_LE(far, inked / 100) << far << " of " << inked;
  // The same picture a second time comes from the kept texture.
  std::vector<uint8_t> again = frame(t);
  EXPECT_EQ(again, shot);
}


TEST_F(TreeGpu, NinePatchInsetsShrinkToANarrowArea) {
  Tree t;
  // 16 × 8: six red columns, four green, six blue; insets of six each side
  // over an area ten pixels wide: each inset gives up one pixel.
  Image_Handle *image = picture(16, 8, [](int x, int) { return (uint16_t)(x < 6 ? 0xF800 : x < 10 ? 0x07E0 : 0x001F); },
                                [](int, int) { return 255; }, false);
  DispTree_Object *n = t.rect(t.root, {0, 0, 10, 8});
  DispTree_Object_setPos(t.tree, n, 10, 10);
  ASSERT_EQ(DispTree_Shape_setImageFill(t.tree, n, &image), 0);
  const int32_t insets[4] = {6, 6, 0, 0};
  DispTree_Shape_setPatchDetails(t.tree, n, insets, 10, 8);
  std::vector<uint8_t> shot = frame(t);
  writePng(shot, "tree-ninepatch");
  for (int x = 10; x < 20; x++) {
    const uint8_t *p = at(shot, x, H - 1 - 14);
    if (x < 15)
      EXPECT_TRUE(p[0] > 245 && p[1] < 10 && p[2] < 10) << x;
    else
      EXPECT_TRUE(p[0] < 10 && p[1] < 10 && p[2] > 245) << x;
  }
  EXPECT_GT(at(shot, 20, H - 1 - 14)[1], 245); // white past the area
}


TEST_F(TreeGpu, ImageNodesShowTheirFileAsATexture) {
  ASSERT_EQ(Image_Formats_initialise(ctx), 0);
  ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerFileFss), 0);
  // 8 × 6: red left half, blue right half.
  std::string path = "/tmp/kelda-tree-gpu-" + std::to_string(getpid()) + ".png";
  std::vector<uint8_t> rgba(8 * 6 * 4);
  for (int i = 0; i < 48; i++) {
    bool left = i % 8 < 4;
    rgba[i * 4] = left ? 255 : 0;
    rgba[i * 4 + 2] = left ? 0 : 255;
    rgba[i * 4 + 3] = 255;
  }
  ASSERT_EQ(TabletPlatform_writePng(path.c_str(), rgba.data(), 8, 6, 32, 0), 0);
  {
    Tree t;
    Url *u = privateUrl("file://root" + path);
    DispTree_Object *n = nullptr;
    ASSERT_EQ(DispTree_Image_createFromUrl(t.tree, u, &n), 0);
    Url_destroy(u);
    t.add(t.root, n);
    DispTree_Object_setPos(t.tree, n, 10, 10);
    DispTree_Object_scale(t.tree, n, 4 << 16, 4 << 16);
    std::vector<uint8_t> shot = frame(t);
    writePng(shot, "tree-image-node");
    const uint8_t *red = at(shot, 14, H - 1 - 20), *blue = at(shot, 38, H - 1 - 20), *out = at(shot, 45, H - 1 - 20);
    EXPECT_TRUE(red[0] > 245 && red[2] < 10);
    EXPECT_TRUE(blue[0] < 10 && blue[2] > 245);
    EXPECT_TRUE(out[0] > 245 && out[1] > 245 && out[2] > 245);
    int far = 0, inked = 0;
    compare(t, shot, &far, &inked, "tree-image-node-software");
    EXPECT_GT(inked, 300);
    EXPECT_LE(far, inked / 100) << far << " of " << inked;
  }
  unlink(path.c_str());
  Fs_finalise(ctx, Fs_Systems_registerFileFss);
}


TEST_F(TreeGpu, OrientationsAgreeWithSoftware) {
  Tree t;
  // 20 × 20 in quadrants red, green over blue, black (rows from the top).
  Image_Handle *image = picture(20, 20, [](int x, int y) { return (uint16_t)(y < 10 ? (x < 10 ? 0xF800 : 0x07E0) : (x < 10 ? 0x001F : 0)); },
                                [](int, int) { return 255; }, false);
  DispTree_Object *n = t.rect(t.root, {0, 0, 20, 20});
  DispTree_Object_setPos(t.tree, n, 30, 30);
  ASSERT_EQ(DispTree_Shape_setImageFill(t.tree, n, &image), 0);
  DispTree_Shape_setImageFillTileSize(t.tree, n, 20, 20);
  for (int o = 0; o < 8; o++) {
    DispTree_Shape_setImageFillOrientation(t.tree, n, o);
    std::vector<uint8_t> shot = frame(t);
    if (o == 1)
      writePng(shot, "tree-orientation-1");
    int far = 0, inked = 0;
    compare(t, shot, &far, &inked, "tree-orientation-software");
    EXPECT_GT(inked, 100) << o;
    EXPECT_EQ(far, 0) << "orientation " << o;
  }
}

} // namespace
