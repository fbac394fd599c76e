// Image fills of the display tree: a picture placed, tiled and stretched as
// a nine-patch into a figure, handles shared between fills of one picture
// at one scale, and the nine-patch geometry for textured drawing.
//
// Set KELDA_TREE_PNG to a folder to get the renders as PNG files.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/display/tree/cache.h"
#include "libraries/display/tests/support/tree_png.h"
#include "libraries/display/tree/disptree.h"
#include "libraries/display/tree/disptree_internal.h"
#include "libraries/docview/tests/support/mono_font.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/screen.h"

namespace {

const int W = 100, H = 60;
const uint16_t White = 0xFFFF, Red = 0xF800, Green = 0x07E0, Blue = 0x001F, Black = 0;

struct Canvas {
  Wasp_Screen *screen = nullptr;
  std::vector<uint16_t> pixels;
  explicit Canvas(int32_t resolution = 0x10000) {
    pixels.assign((size_t)W * H, White);
    EXPECT_EQ(Wasp_Screen_create(KeldaTest_context(), &screen, W, H, Pixel_Format_b5g6r5, resolution, pixels.data()),
              0);
  }
  ~Canvas() { Wasp_Screen_destroy(screen); }
  // y up, as the tree counts.
  uint16_t at(int x, int y) const {
    return ((const uint16_t *)Wasp_Bitmap_pixelAt(&screen->colour, 0, screen->colour.height - 1 - y))[x];
  }
  void dump(const char *name) const { dumpTreePng(name, W, H, [this](int x, int y) { return at(x, y); }); }
};

// An image of w × h b5g6r5 pixels given by colour(x, y) (rows from the
// bitmap's first).
template <typename F> Image_Handle *makeImage(int w, int h, F colour) {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, w, h, Pixel_Format_b5g6r5, 96), 0);
  if (!b)
    return nullptr;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x] = colour(x, y);
  Image_Handle *image = nullptr;
  EXPECT_EQ(Image_createFromWaspBitmap(KeldaTest_context(), b, nullptr, nullptr, nullptr, &image), 0);
  if (!image)
    Wasp_Bitmap_destroy(b);
  return image;
}

// Fills box (tree units = pixels) of the canvas with image through t.
struct Fill {
  DispEng *eng = nullptr;
  DispTree_Cache *cache = nullptr;
  Wasp_Path *path = nullptr;
  Fill() {
    EXPECT_EQ(DispEng_initialise(KeldaTest_context(), &eng), 0);
    cache = DispTree_Context_getCache(DispEng_getDispTreeContext(eng));
  }
  ~Fill() {
    Wasp_Path_destroy(path);
    DispEng_finalise(eng);
  }
  int draw(Canvas &c, BoundingBox box, Image_Handle *image, const Wasp_Transform &t, DispTree_CacheHandle **handle,
           int opacity = 255, uint32_t flags = 0, const DispTree_NinePatch *patch = nullptr) {
    int32_t resolution = c.screen->colour.resolution; // one tree unit per pixel
    Wasp_Path_destroy(path);
    path = nullptr;
    EXPECT_EQ(Wasp_Path_create(&path, resolution), 0);
    EXPECT_EQ(Wasp_Path_box(path, &box), 0);
    Wasp_Figure *f = c.screen->figure;
    static const Wasp_Transform id = {0x10000, 0, 0, 0x10000, 0, 0};
    f->shapeKind = Wasp_FigureShape_Path;
    f->shape.path.path = path;
    f->shape.path.level = 3;
    f->shape.path.transform = &id;
    f->shape.path.stroked = 0;
    f->shape.path.fillRule = 1;
    DispTree_Target target = {c.screen, nullptr, 0, 0};
    int transparent = -1;
    int err = DispTree_Fill_renderImage(KeldaTest_context(), f, &t, opacity, flags, image, &target, resolution, 0, 0,
                                        cache, handle, patch, &transparent);
    EXPECT_EQ(transparent, 0);
    f->shape.path.path = nullptr;
    f->shape.path.transform = nullptr;
    return err;
  }
};

// The image system for the length of a test.
class TreeImageFill : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Image_initialise(KeldaTest_context(), nullptr, Image_Start_NoWorkers, Pixel_Format_b5g6r5), 0);
    started = true;
  }
  void TearDown() override {
    if (started)
      Image_finalise(KeldaTest_context());
  }
  bool started = false;
};

Wasp_Transform scaled(int s, int tx = 0, int ty = 0) { return Wasp_Transform{s << 16, 0, 0, s << 16, tx, ty}; }

TEST_F(TreeImageFill, PlacesAndTilesThePictureAndSharesHandles) {
  // Four columns: red, green, blue, black.
  const uint16_t columns[4] = {Red, Green, Blue, Black};
  Image_Handle *image = makeImage(4, 4, [&](int x, int) { return columns[x]; });
  ASSERT_NE(image, nullptr);
  Fill fill;
  Canvas c;
  DispTree_CacheHandle *a = nullptr, *b = nullptr;
  // Scaled by 5 over 20 × 20, then tiled over a second box at 40.
  ASSERT_EQ(fill.draw(c, {0, 0, 20, 20}, image, scaled(5), &a), 0);
  ASSERT_EQ(fill.draw(c, {40, 0, 80, 20}, image, scaled(5, 40), &b), 0);
  c.dump("image-tiled");
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(c.at(5 * i + 2, 10), columns[i]) << i;
    EXPECT_EQ(c.at(40 + 5 * i + 2, 10), columns[i]) << i;
    EXPECT_EQ(c.at(60 + 5 * i + 2, 10), columns[i]) << "repeat " << i;
  }
  EXPECT_EQ(c.at(30, 10), White);
  EXPECT_EQ(c.at(10, 30), White);
  // One picture at one scale: one handle, held twice; moving keeps it.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->refCount, 2);
  ASSERT_EQ(fill.draw(c, {0, 30, 20, 50}, image, scaled(5, 0, 30), &b), 0);
  EXPECT_EQ(a, b);
  // Another scale takes its own handle.
  ASSERT_EQ(fill.draw(c, {0, 30, 40, 50}, image, scaled(10, 0, 30), &b), 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->refCount, 1);
  // Opacity 0 draws nothing; missing arguments are refused.
  Canvas blank;
  ASSERT_EQ(fill.draw(blank, {0, 0, 20, 20}, image, scaled(5), &a, 0), 0);
  EXPECT_EQ(blank.at(2, 10), White);
  Wasp_Transform t = scaled(1);
  EXPECT_EQ(DispTree_Fill_renderImage(KeldaTest_context(), blank.screen->figure, &t, 255, 0, nullptr, nullptr, 0x10000,
                                      0, 0, fill.cache, &a, nullptr, nullptr),
            16);
  // Half opacity blends the red column with the white background.
  ASSERT_EQ(fill.draw(blank, {0, 0, 20, 20}, image, scaled(5), &a, 128), 0);
  uint16_t half = blank.at(2, 10);
  EXPECT_EQ(half >> 11, 31);
  EXPECT_NEAR((half >> 5) & 63, 32, 2);
  DispTree_Cache_releaseHandle(fill.cache, a);
  DispTree_Cache_releaseHandle(fill.cache, b);
  Image_destroy(image);
}

TEST_F(TreeImageFill, NinePatchKeepsItsCornersAndStretchesTheMiddle) {
  // 6 × 6 at 96 pixels per inch: a red frame two pixels wide around a
  // green middle, shown on a screen of the same resolution.
  Image_Handle *image = makeImage(6, 6, [](int x, int y) {
    return (x < 2 || x > 3 || y < 2 || y > 3) ? Red : Green;
  });
  ASSERT_NE(image, nullptr);
  Fill fill;
  Canvas c(96);
  DispTree_CacheHandle *h = nullptr;
  DispTree_NinePatch patch = {2, 2, 2, 2, 60, 40};
  ASSERT_EQ(fill.draw(c, {10, 10, 70, 50}, image, scaled(1, 10, 10), &h, 255,
                      DispTree_ImageFlag_NinePatch, &patch),
            0);
  c.dump("image-ninepatch");
  struct Probe {
    int x, y;
    uint16_t want;
  } probes[] = {
      {10, 10, Red}, {11, 30, Red}, {69, 30, Red}, {40, 49, Red}, {40, 11, Red}, // the frame, two pixels
      {12, 12, Green}, {40, 30, Green}, {67, 47, Green},                           // the stretched middle
      {9, 30, White}, {70, 30, White},                                             // outside
  };
  for (const Probe &p : probes)
    EXPECT_EQ(c.at(p.x, p.y), p.want) << p.x << "," << p.y;
  DispTree_Cache_releaseHandle(fill.cache, h);
  Image_destroy(image);
}

TEST_F(TreeImageFill, NinePatchGeometry) {
  // Insets exceeding the area by 5 shrink by 2 (start) and 3 (end).
  int32_t l = 10, r = 15;
  DispTree_NinePatch_fit(&l, &r, 20);
  EXPECT_EQ(l, 8);
  EXPECT_EQ(r, 12);
  struct Case {
    DispTree_NinePatch patch;
    int imageW, imageH;
    int quads;
  } cases[] = {
      // Middle 4 wide over 40 - 4 = 36: 9 columns + 2 insets; rows likewise.
      {{2, 2, 2, 2, 40, 40}, 8, 8, 11 * 11},
      // Middle cut short: 38 - 4 = 34 over 4 is 9 copies (the last 2 wide).
      {{2, 2, 2, 2, 38, 10}, 8, 8, 11 * 4},
      // No insets: the image repeats over the area.
      {{0, 0, 0, 0, 20, 8}, 8, 8, 3 * 1},
      // A one-pixel middle between insets of 2 is one stretched column.
      {{2, 2, 2, 2, 50, 50}, 5, 5, 3 * 3},
      // A one-pixel middle after a one-pixel inset repeats.
      {{1, 1, 1, 1, 10, 3}, 3, 3, 10 * 3},
      // Insets covering the whole image: stretched, not divided by zero.
      {{3, 3, 3, 3, 30, 30}, 6, 6, 3 * 3},
  };
  for (const Case &k : cases) {
    int n = -1;
    ASSERT_EQ(DispTree_NinePatch_quads(&k.patch, k.imageW, k.imageH, 16, 16, nullptr, 0, &n), 0);
    EXPECT_EQ(n, k.quads) << k.patch.width << "x" << k.patch.height;
  }
  // The cut copy and the texture coordinates of the first case's corner
  // and the second's last middle copy.
  std::vector<DispTree_Quad> q(11 * 4);
  int n = 0;
  ASSERT_EQ(DispTree_NinePatch_quads(&cases[1].patch, 8, 8, 16, 16, q.data(), (int)q.size(), &n), 0);
  // Top row first: its first quad is the top-left corner.
  EXPECT_FLOAT_EQ(q[0].x0, 0);
  EXPECT_FLOAT_EQ(q[0].x1, 2);
  EXPECT_FLOAT_EQ(q[0].y1, 10);
  EXPECT_FLOAT_EQ(q[0].y0, 8);
  EXPECT_FLOAT_EQ(q[0].u1, 2.0f / 16);
  EXPECT_FLOAT_EQ(q[9].x0, 34);
  EXPECT_FLOAT_EQ(q[9].x1, 36);
  EXPECT_FLOAT_EQ(q[9].u0, 2.0f / 16);
  EXPECT_FLOAT_EQ(q[9].u1, 4.0f / 16);
  EXPECT_EQ(DispTree_NinePatch_quads(&cases[1].patch, 8, 8, 16, 16, q.data(), 5, &n), 1);
  // Two triangles, the texture's v counting from the picture's top row.
  float v[30];
  DispTree_setupQuad(&q[0], v);
  EXPECT_FLOAT_EQ(v[0], 0);
  EXPECT_FLOAT_EQ(v[1], 8);
  EXPECT_FLOAT_EQ(v[4], 2.0f / 16);
  EXPECT_FLOAT_EQ(v[25], 2);
  EXPECT_FLOAT_EQ(v[26], 10);
  EXPECT_FLOAT_EQ(v[29], 0);
}

TEST_F(TreeImageFill, EachEyeKeepsItsOwnFillCaches) {
  Image_Handle *image = makeImage(4, 4, [](int x, int) { return x < 2 ? Red : Blue; });
  ASSERT_NE(image, nullptr);
  Fill fill;
  // A stereo screen whose eyes are screens of their own.
  std::vector<uint16_t> px((size_t)W * H, White);
  Wasp_Screen *s = nullptr;
  ASSERT_EQ(Wasp_Screen_create(KeldaTest_context(), &s, W, H, Pixel_Format_b5g6r5, 0x10000, px.data()), 0);
  ASSERT_EQ(Wasp_Screen_setStereo(s, 6), 0);
  uint32_t mode = 0;
  Wasp_Screen *left = nullptr, *right = nullptr;
  Wasp_Screen_getStereo(s, &mode, &left, &right);
  ASSERT_TRUE(left && right);
  ASSERT_EQ(Wasp_Screen_getStereoId(right), 0x40u);
  DispTree_CacheHandle *h = nullptr;
  auto draw = [&](Wasp_Screen *eye) {
    Wasp_Path *path = nullptr;
    ASSERT_EQ(Wasp_Path_create(&path, 0x10000), 0);
    BoundingBox box = {0, 0, 20, 20};
    ASSERT_EQ(Wasp_Path_box(path, &box), 0);
    static const Wasp_Transform id = {0x10000, 0, 0, 0x10000, 0, 0};
    Wasp_Figure *f = eye->figure;
    f->shapeKind = Wasp_FigureShape_Path;
    f->shape.path.path = path;
    f->shape.path.level = 3;
    f->shape.path.transform = &id;
    f->shape.path.stroked = 0;
    f->shape.path.fillRule = 1;
    DispTree_Target target = {eye, nullptr, 0, 0};
    Wasp_Transform t = scaled(5);
    EXPECT_EQ(DispTree_Fill_renderImage(KeldaTest_context(), f, &t, 255, 0, image, &target, 0x10000, 0, 0, fill.cache,
                                        &h, nullptr, nullptr),
              0);
    f->shape.path.path = nullptr;
    f->shape.path.transform = nullptr;
    Wasp_Path_destroy(path);
  };
  draw(left);
  ASSERT_NE(h, nullptr);
  void **caches = DispTree_Cache_getHandleData(h);
  EXPECT_NE(caches[0], nullptr);
  EXPECT_EQ(caches[2], nullptr);
  void *leftCache = caches[0];
  draw(right);
  caches = DispTree_Cache_getHandleData(h);
  EXPECT_EQ(caches[0], leftCache);
  EXPECT_NE(caches[2], nullptr);
  EXPECT_NE(caches[2], leftCache);
  DispTree_Cache_releaseHandle(fill.cache, h);
  Wasp_Screen_destroy(s);
  Image_destroy(image);
}

// Image nodes over files: the decoders and the file system started, a
// tree of one unit per pixel at 96 pixels per inch.
class TreeImageNode : public TreeImageFill {
 protected:
  void SetUp() override {
    TreeImageFill::SetUp();
    ASSERT_EQ(Image_Formats_initialise(KeldaTest_context()), 0);
    ASSERT_EQ(Fs_initialise(KeldaTest_context(), Fs_Systems_registerFileFss), 0);
    fs = true;
    ASSERT_EQ(DispEng_initialise(KeldaTest_context(), &eng), 0);
    DispTree_Options o;
    DispTree_Options_initialise(&o);
    o.treeResolution = 96;
    o.resourceResolution = 96;
    ASSERT_EQ(DispTree_create(DispEng_getDispTreeContext(eng), &o, &tree, &root), 0);
  }
  void TearDown() override {
    DispTree_Object_destroy(tree, root);
    DispTree_destroy(tree);
    DispEng_finalise(eng);
    if (fs)
      Fs_finalise(KeldaTest_context(), Fs_Systems_registerFileFss);
    for (const std::string &f : files)
      unlink(f.c_str());
    TreeImageFill::TearDown();
  }
  DispTree_Object *load(const std::string &path, int *err) {
    Url *u = privateUrl("file://root" + path);
    DispTree_Object *n = nullptr;
    *err = DispTree_Image_createFromUrl(tree, u, &n);
    Url_destroy(u);
    if (n) {
      EXPECT_EQ(DispTree_Object_append(tree, root, n), 0);
      DispTree_Object_destroy(tree, n);
    }
    return n;
  }
  int render(Canvas &c) {
    DispTree_Target t = {c.screen, nullptr, 0, 0};
    return DispTree_Object_render(tree, root, &t);
  }
  bool fs = false;
  DispEng *eng = nullptr;
  DispTree *tree = nullptr;
  DispTree_Object *root = nullptr;
  std::vector<std::string> files;
};

TEST_F(TreeImageNode, ShowsAPngFileScaledAndIsHitOverItsBox) {
  // 8 × 6: red left half, blue right half.
  std::string path = "/tmp/kelda-tree-image-" + std::to_string(getpid()) + ".png";
  files.push_back(path);
  writeRgbPng(path, 8, 6, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
  int err = -1;
  DispTree_Object *n = load(path, &err);
  ASSERT_EQ(err, 0);
  ASSERT_NE(n, nullptr);
  int32_t w = 0, h = 0, r = 0;
  ASSERT_EQ(DispTree_Image_getInfo(tree, n, &w, &h, &r), 0);
  EXPECT_TRUE(w == 8 && h == 6 && r == 96) << w << " " << h << " " << r;
  BoundingBox b;
  ASSERT_EQ(DispTree_Object_getBounds(tree, n, &b), 0);
  EXPECT_TRUE(b.x0 == 0 && b.y0 == 0 && b.x1 == 8 && b.y1 == 6);
  DispTree_Object_setPos(tree, n, 10, 10);
  DispTree_Object_scale(tree, n, 4 << 16, 4 << 16);
  Canvas c(96);
  ASSERT_EQ(render(c), 0);
  c.dump("image-node");
  EXPECT_EQ(c.at(12, 20), Red);
  EXPECT_EQ(c.at(40, 20), Blue);
  EXPECT_EQ(c.at(9, 20), White);
  EXPECT_EQ(c.at(43, 20), White);
  EXPECT_EQ(c.at(20, 35), White);
  Canvas hitScreen(96);
  DispTree_Target target = {hitScreen.screen, nullptr, 0, 0};
  struct Case {
    Point p;
    bool hit;
  } cases[] = {{{12, 12}, true}, {{41, 33}, true}, {{9, 12}, false}, {{20, 35}, false}};
  for (const Case &k : cases) {
    DispTree_Object *got = nullptr;
    ASSERT_EQ(DispTree_Object_hitTest(tree, root, &k.p, &target, &got), 0);
    EXPECT_EQ(got == n, k.hit) << k.p.x << "," << k.p.y;
    DispTree_Object_destroy(tree, got);
  }
  // A missing file makes no node.
  DispTree_Object *none = load("/tmp/kelda-tree-image-missing.png", &err);
  EXPECT_NE(err, 0);
  EXPECT_EQ(none, nullptr);
}

TEST_F(TreeImageNode, ShowsACorpusJpegDecodedSmall) {
  std::string path = std::string(KELDA_CORPUS_DIR) + "/jpeg/Landscape_0.jpg";
  if (access(path.c_str(), R_OK) != 0)
    GTEST_SKIP() << "corpus not present";
  int err = -1;
  DispTree_Object *n = load(path, &err);
  ASSERT_EQ(err, 0);
  int32_t w = 0, h = 0;
  ASSERT_EQ(DispTree_Image_getInfo(tree, n, &w, &h, nullptr), 0);
  EXPECT_TRUE(w == 1800 && h == 1200) << w << "x" << h;
  // 1800 × 1200 shown at 1/20: 90 × 60 pixels, decoded at a reduced level.
  DispTree_Object_scale(tree, n, 65536 / 20, 65536 / 20);
  Canvas c(96);
  ASSERT_EQ(render(c), 0);
  c.dump("image-jpeg");
  int white = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < 90; x++)
      white += c.at(x, y) == White;
  EXPECT_LT(white, 90 * H / 10);
  EXPECT_EQ(c.at(95, 30), White);
  // Shown once, not tiled from a smaller decode: the sky across the top
  // left is brighter than the ground below it.
  auto brightness = [&](int y0, int y1) {
    long sum = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < 40; x++) {
        uint16_t v = c.at(x, y);
        sum += (v >> 11) * 2 + ((v >> 5) & 63) + (v & 31) * 2;
      }
    return sum / ((y1 - y0) * 40);
  };
  long sky = brightness(H - 12, H), ground = brightness(0, 12);
  EXPECT_GT(sky, ground + 20) << sky << " " << ground;
}


// Shapes filled with pictures, on the image-node fixture's tree (one unit a
// pixel at 96 pixels per inch).
class TreeShapeImage : public TreeImageNode {
 protected:
  DispTree_Object *shape(BoundingBox box, int32_t x, int32_t y) {
    DispTree_Object *n = nullptr;
    EXPECT_EQ(DispTree_Shape_createRectangle(tree, &box, &n), 0);
    if (!n)
      return nullptr;
    EXPECT_EQ(DispTree_Object_append(tree, root, n), 0);
    DispTree_Object_destroy(tree, n);
    DispTree_Object_setPos(tree, n, x, y);
    return n;
  }
};

TEST_F(TreeShapeImage, OrientationsTurnAndMirrorThePicture) {
  // 2 × 2: red, green over blue, black (rows from the top).
  const uint16_t colours[2][2] = {{Red, Green}, {Blue, Black}};
  Image_Handle *image = makeImage(2, 2, [&](int x, int y) { return colours[y][x]; });
  ASSERT_NE(image, nullptr);
  DispTree_Object *n = shape({0, 0, 40, 40}, 10, 10);
  ASSERT_EQ(DispTree_Shape_setImageFill(tree, n, &image), 0);
  EXPECT_EQ(image, nullptr);
  DispTree_Shape_setImageFillTileSize(tree, n, 40, 40);
  int32_t info[10];
  DispTree_Shape_getImageFillInfo(tree, n, info);
  EXPECT_TRUE(info[0] == 2 && info[1] == 2 && info[2] == 96 && info[3] == 0 && info[4] == 40 && info[5] == 40 &&
              info[8] == 1 && info[9] == 0);
  // Quadrant centres in picture units (y up from the picture's bottom).
  const float qx[4] = {0.5f, 1.5f, 0.5f, 1.5f}, qy[4] = {1.5f, 1.5f, 0.5f, 0.5f};
  auto shown = [&](int o, uint16_t out[4]) {
    DispTree_Shape_setImageFillOrientation(tree, n, o);
    Canvas c(96);
    ASSERT_EQ(render(c), 0);
    if (o == 1)
      c.dump("shape-image-orientation-1");
    for (int q = 0; q < 4; q++)
      out[q] = c.at(10 + (int)(qx[q] * 20), 10 + (int)(qy[q] * 20));
  };
  uint16_t upright[4];
  shown(0, upright);
  EXPECT_TRUE(upright[0] == Red && upright[1] == Green && upright[2] == Blue && upright[3] == Black);
  for (int o = 1; o <= 9; o++) {
    uint16_t got[4];
    shown(o, got);
    // The orientation moves the picture's point p to T(p): the quadrant
    // there shows what p showed upright.
    Wasp_Transform t;
    DispTree_ImageFill_orientation(o == 8 ? 0 : o, 2, 2, &t);
    for (int p = 0; p < 4; p++) {
      float x = (t.a * qx[p] + t.c * qy[p]) / 65536.0f + t.tx, y = (t.b * qx[p] + t.d * qy[p]) / 65536.0f + t.ty;
      int q = (x > 1 ? 1 : 0) + (y > 1 ? 0 : 2);
      EXPECT_EQ(got[q], upright[p]) << "orientation " << o << " quadrant " << q;
    }
  }
  // A half turn really turns: red at the bottom right.
  uint16_t turned[4];
  shown(2, turned);
  EXPECT_EQ(turned[3], Red);
}

TEST_F(TreeShapeImage, SnappedRectangleUnderAPixelIsDrawnOnePixelWide) {
  // A screen of a quarter of the tree's resolution: four units a pixel.
  Image_Handle *image = makeImage(4, 4, [](int, int) { return Red; });
  DispTree_Object *n = shape({40, 40, 42, 80}, 0, 0); // half a pixel wide
  ASSERT_EQ(DispTree_Shape_setImageFill(tree, n, &image), 0);
  {
    Canvas c(24);
    ASSERT_EQ(render(c), 0);
    uint16_t v = c.at(10, 15);
    EXPECT_NE(v, Red);
    EXPECT_NE(v, White);
  }
  DispTree_Shape_setFlags(tree, n, DispTree_ShapeFlag_Snap, DispTree_ShapeFlag_Snap);
  Canvas c(24);
  ASSERT_EQ(render(c), 0);
  c.dump("shape-image-snapped");
  EXPECT_EQ(c.at(10, 15), Red);
  EXPECT_EQ(c.at(9, 15), White);
  EXPECT_EQ(c.at(11, 15), White);
  EXPECT_EQ(DispTree_Shape_getTransparency(tree, n), 0); // the picture drawn was opaque
}

TEST_F(TreeShapeImage, PicturesAreHitWhereTheyHaveAlpha) {
  // 8 × 8 blue, the right half fully transparent.
  Wasp_Bitmap *b = nullptr, *a = nullptr;
  ASSERT_EQ(Wasp_Bitmap_create(&b, 8, 8, Pixel_Format_b5g6r5, 96), 0);
  ASSERT_EQ(Wasp_Bitmap_create(&a, 8, 8, Pixel_Format_g8, 96), 0);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) {
      ((uint16_t *)Wasp_Bitmap_pixelAt(b, 0, y))[x] = Blue;
      Wasp_Bitmap_pixelAt(a, 0, y)[x] = x < 4 ? 255 : 0;
    }
  Image_Handle *image = nullptr;
  ASSERT_EQ(Image_createFromWaspBitmap(KeldaTest_context(), b, a, nullptr, nullptr, &image), 0);
  DispTree_Object *n = shape({0, 0, 40, 40}, 10, 10);
  ASSERT_EQ(DispTree_Shape_setImageFill(tree, n, &image), 0);
  DispTree_Shape_setImageFillTileSize(tree, n, 40, 40);
  Canvas c(96);
  ASSERT_EQ(render(c), 0);
  EXPECT_EQ(c.at(20, 30), Blue);
  EXPECT_EQ(c.at(40, 30), White);
  EXPECT_EQ(DispTree_Shape_getTransparency(tree, n), 1);
  Wasp_Screen *hit = nullptr;
  ASSERT_EQ(Wasp_Screen_createAlphaAllocate(KeldaTest_context(), &hit, W, H, Pixel_Format_b5g6r5, 96, Pixel_Format_g8),
            0);
  for (int y = 0; y < H; y++)
    memset(Wasp_Bitmap_pixelAt(&hit->alpha, 0, y), 0, W);
  DispTree_Target target = {hit, nullptr, 0, 0};
  struct Case {
    Point p;
    bool hit;
  } cases[] = {{{20, 30}, true}, {{12, 12}, true}, {{40, 30}, false}, {{5, 30}, false}, {{20, 55}, false}};
  for (const Case &k : cases) {
    DispTree_Object *got = nullptr;
    ASSERT_EQ(DispTree_Object_hitTest(tree, root, &k.p, &target, &got), 0);
    EXPECT_EQ(got == n, k.hit) << k.p.x << "," << k.p.y;
    DispTree_Object_destroy(tree, got);
  }
  Wasp_Screen_destroy(hit);
}

TEST_F(TreeShapeImage, ShapesShowingOneFileAtOneScaleShareAHandle) {
  std::string path = "/tmp/kelda-tree-shape-" + std::to_string(getpid()) + ".png";
  files.push_back(path);
  writeRgbPng(path, 8, 6, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
  Url *u = privateUrl("file://root" + path);
  DispTree_Object *a = shape({0, 0, 16, 12}, 0, 0), *b = shape({0, 0, 16, 12}, 40, 20);
  ASSERT_EQ(DispTree_Shape_setImageFillFromUrl(tree, a, u), 0);
  ASSERT_EQ(DispTree_Shape_setImageFillFromUrl(tree, b, u), 0);
  Url_destroy(u);
  EXPECT_EQ(DispTree_Shape_getFillType(a), DispTree_Fill_Image);
  Canvas c(96);
  ASSERT_EQ(render(c), 0);
  c.dump("shape-image-shared");
  EXPECT_EQ(c.at(2, 2), Red);
  EXPECT_EQ(c.at(46, 22), Blue);
  EXPECT_EQ(c.at(50, 22), Red); // tiled: the second copy begins at 8
  DispTree_ShapeData *da = DispTree_Shape_dataOf(a), *db = DispTree_Shape_dataOf(b);
  ASSERT_NE(da->fillHandle, nullptr);
  EXPECT_EQ(da->fillHandle, db->fillHandle);
  EXPECT_EQ(da->fillHandle->refCount, 2);
  // Another scale takes another handle; removing the fill releases it.
  DispTree_Shape_setImageFillTileSize(tree, b, 16, 12);
  ASSERT_EQ(render(c), 0);
  EXPECT_NE(da->fillHandle, db->fillHandle);
  EXPECT_EQ(da->fillHandle->refCount, 1);
  DispTree_Shape_setSolidFill(tree, b, 0x00FF00FF);
  EXPECT_EQ(db->fillHandle, nullptr);
  // A missing file is refused and leaves the fill as it was.
  Url *missing = privateUrl("file://root/tmp/kelda-tree-shape-missing.png");
  EXPECT_NE(DispTree_Shape_setImageFillFromUrl(tree, a, missing), 0);
  Url_destroy(missing);
  EXPECT_EQ(DispTree_Shape_getFillType(a), DispTree_Fill_Image);
}

TEST_F(TreeShapeImage, NinePatchShapeKeepsItsFrame) {
  Image_Handle *image = makeImage(6, 6, [](int x, int y) { return (x < 2 || x > 3 || y < 2 || y > 3) ? Red : Green; });
  DispTree_Object *n = shape({0, 0, 60, 40}, 10, 10);
  ASSERT_EQ(DispTree_Shape_setImageFill(tree, n, &image), 0);
  const int32_t insets[4] = {2, 2, 2, 2};
  DispTree_Shape_setPatchDetails(tree, n, insets, 60, 40);
  int32_t info[10];
  DispTree_Shape_getImageFillInfo(tree, n, info);
  EXPECT_TRUE(info[0] == 60 && info[1] == 40 && info[3] == 1 && info[4] == 2 && info[7] == 2);
  Canvas c(96);
  ASSERT_EQ(render(c), 0);
  c.dump("shape-image-ninepatch");
  EXPECT_EQ(c.at(10, 30), Red);
  EXPECT_EQ(c.at(11, 30), Red);
  EXPECT_EQ(c.at(40, 30), Green);
  EXPECT_EQ(c.at(69, 30), Red);
  EXPECT_EQ(c.at(40, 10), Red);
  EXPECT_EQ(c.at(40, 49), Red);
  EXPECT_EQ(c.at(71, 30), White);
}


TEST_F(TreeShapeImage, CorpusPhotosTakeTheirOwnOrientation) {
  // The same landscape stored upright, mirrored (EXIF 2) and upside down
  // mirrored (EXIF 4): with orientation 8 each shows upright.
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/jpeg/";
  if (access((dir + "Landscape_0.jpg").c_str(), R_OK) != 0)
    GTEST_SKIP() << "corpus not present";
  auto show = [&](const char *file, int orientation, std::vector<uint16_t> &out) {
    DispTree_Object *n = shape({0, 0, 90, 60}, 0, 0);
    Url *u = privateUrl("file://root" + dir + file);
    ASSERT_EQ(DispTree_Shape_setImageFillFromUrl(tree, n, u), 0);
    Url_destroy(u);
    DispTree_Shape_setImageFillTileSize(tree, n, 90, 60);
    DispTree_Shape_setImageFillOrientation(tree, n, orientation);
    Canvas c(96);
    ASSERT_EQ(render(c), 0);
    c.dump((std::string("shape-photo-") + file + "-" + std::to_string(orientation)).c_str());
    out.clear();
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 90; x++)
        out.push_back(c.at(x, y));
    DispTree_Object_remove(tree, n);
  };
  // Mean difference per channel step between two renders.
  auto distance = [](const std::vector<uint16_t> &a, const std::vector<uint16_t> &b) {
    long sum = 0;
    for (size_t i = 0; i < a.size(); i++)
      sum += abs((a[i] >> 11) - (b[i] >> 11)) + abs(((a[i] >> 5) & 63) / 2 - ((b[i] >> 5) & 63) / 2) +
             abs((a[i] & 31) - (b[i] & 31));
    return (double)sum / (double)a.size();
  };
  std::vector<uint16_t> upright, mirrored, own2, own4;
  show("Landscape_0.jpg", 8, upright);
  show("Landscape_2.jpg", 0, mirrored);
  show("Landscape_2.jpg", 8, own2);
  show("Landscape_4.jpg", 8, own4);
  ASSERT_EQ(upright.size(), 5400u);
  double far = distance(upright, mirrored);
  EXPECT_GT(far, 6.0);
  EXPECT_LT(distance(upright, own2), far / 4);
  EXPECT_LT(distance(upright, own4), far / 4);
}


TEST_F(TreeShapeImage, ThumbnailsServeUnderBothPolicies) {
  // A 300 × 225 photo holding a smaller thumbnail.
  std::string file = std::string(KELDA_CORPUS_DIR) + "/jpeg/flower2.jpg";
  if (access(file.c_str(), R_OK) != 0)
    GTEST_SKIP() << "corpus not present";
  Url *u = privateUrl("file://root" + file);
  // The picture shown in a w × h box under a policy, as a shape fill and as
  // an image node.
  auto show = [&](int32_t w, int32_t h, int policy, bool node, std::vector<uint16_t> &out) {
    DispTree_Object *n = nullptr;
    if (node) {
      ASSERT_EQ(DispTree_Image_createFromUrl(tree, u, &n), 0);
      ASSERT_EQ(DispTree_Object_append(tree, root, n), 0);
      DispTree_Object_destroy(tree, n);
      DispTree_Object_scale(tree, n, (int32_t)(((int64_t)w << 16) / 300), (int32_t)(((int64_t)h << 16) / 225));
    } else {
      n = shape({0, 0, w, h}, 0, 0);
      ASSERT_EQ(DispTree_Shape_setImageFillFromUrl(tree, n, u), 0);
      DispTree_Shape_setImageFillTileSize(tree, n, w, h);
    }
    DispTree_Object_setThumbnailPolicy(tree, n, policy);
    Canvas c(96);
    ASSERT_EQ(render(c), 0);
    out.clear();
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        out.push_back(c.at(x, y));
    DispTree_Object_remove(tree, n);
  };
  for (bool node : {false, true}) {
    std::vector<uint16_t> plain, two, six;
    // Shown large (a part of it at twice its size, the thumbnail more than
    // twice enlarged): policy 2 keeps the full picture, policy 6 takes the
    // thumbnail.
    show(600, 450, 0, node, plain);
    show(600, 450, 2, node, two);
    show(600, 450, 6, node, six);
    EXPECT_EQ(two, plain) << node;
    EXPECT_NE(six, plain) << node;
    // Shown small, both policies take the thumbnail.
    show(60, 45, 0, node, plain);
    show(60, 45, 2, node, two);
    show(60, 45, 6, node, six);
    EXPECT_EQ(two, six) << node;
    EXPECT_NE(two, plain) << node;
  }
  Url_destroy(u);
}

} // namespace
