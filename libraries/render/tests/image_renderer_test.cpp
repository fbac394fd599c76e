// Pictures: a bitmap object drawn into its box, at quarter turns and
// mirrored, clipped, with opacity; a turn that is not a quarter turn;
// pictures of image handles (partial claims, previews, frames) and the
// picture fills of boxes and paths.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "libraries/images/image.h"
#include "libraries/images/image_placeholder.h"
#include "libraries/images/png/png_decoder.h"
#include "libraries/images/png/png_encoder.h"
#include "libraries/platform/event/event_internal.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/render/box_renderer.h"
#include "libraries/render/text_path_renderer.h"
#include "libraries/streams/estream.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/render/display_list.h"
#include "libraries/render/image_renderer.h"
#include "libraries/render/layout_objects.h"
#include "libraries/render/tests/render_test_util.h"
#include "libraries/styles/edr_style_ids.h"

namespace {

// A 4 × 4 picture of four 2 × 2 quadrants: red top left, green top right,
// blue bottom left, black bottom right (memory row 0 is the top).
Wasp_Bitmap *quadrants() {
  Wasp_Bitmap *b = nullptr;
  EXPECT_EQ(Wasp_Bitmap_create(&b, 4, 4, Pixel_Format_b5g6r5, kDpi), 0);
  for (int r = 0; r < 4; r++) {
    uint16_t *row = (uint16_t *)(b->pixels + (ptrdiff_t)r * b->stride);
    for (int c = 0; c < 4; c++)
      row[c] = r < 2 ? (c < 2 ? rgb565(255, 0, 0) : rgb565(0, 255, 0))
                     : (c < 2 ? rgb565(0, 0, 255) : rgb565(0, 0, 0));
  }
  return b;
}

const uint16_t kRed = rgb565(255, 0, 0), kGreen = rgb565(0, 255, 0),
               kBlue = rgb565(0, 0, 255), kBlack = 0, kWhite = 0xFFFF;

// Draws the picture scaled 12× (8 dpi on a 96-dpi screen) at pixel (6, 6)
// through the given object transform: a 48-pixel box.
int drawQuadrants(RenderScreen &s, Wasp_Transform *t, uint32_t colour = rgba(0, 0, 0, 255),
                  BoundingBox *clip = nullptr) {
  s.clear();
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addImageFromBitmap(s.ctx, l, &o, px(6), px(6), t, quadrants(), 0,
                                           colour, 8 * 65536, 7),
            0);
  BoundingBox all = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  Wasp_Transform id = {0x10000, 0, 0, 0x10000, 0, 0};
  s.target.clip = clip;
  int err = o->kind->draw(s.ctx, o, &all, &id, &s.target, &s.options, nullptr);
  s.target.clip = nullptr;
  DisplayList_destroy(l);
  return err;
}

Wasp_Transform *own(Wasp_Transform t) {
  Wasp_Transform *p = (Wasp_Transform *)Pal_Mem_malloc(sizeof t);
  *p = t;
  return p;
}

} // namespace

TEST(RenderImage, BitmapFillsItsBoxWithEveryQuadrantInPlace) {
  RenderScreen s(60, 60);
  ASSERT_EQ(drawQuadrants(s, nullptr), 0);
  s.writePng("image_upright");
  // The box is 48 × 48 pixels from (6, 6); y counts from the bottom.
  EXPECT_EQ(s.at(12, 48), kRed);
  EXPECT_EQ(s.at(48, 48), kGreen);
  EXPECT_EQ(s.at(12, 12), kBlue);
  EXPECT_EQ(s.at(48, 12), kBlack);
  EXPECT_EQ(s.at(5, 30), kWhite);
  EXPECT_EQ(s.at(54, 30), kWhite);
  EXPECT_EQ(s.at(30, 5), kWhite);
  EXPECT_EQ(s.at(30, 54), kWhite);
  EXPECT_EQ(s.countNot(kWhite), 48 * 48);
}

// A square picture 49.5 pixels on a side whose edges fall halfway between
// pixels: each such edge goes right across the screen and down it (a page's
// size rounds so from its top-left corner), on both axes alike, so the
// picture stays square and a page it fills has no bare last row. Screens
// count y upwards: the top edge is y1, and "down" is towards y0.
TEST(RenderImage, EdgesHalfwayBetweenPixelsRoundAlikeOnBothAxes) {
  RenderScreen s(64, 64);
  // 4 pixels at this resolution are 33792 document units: 49.5 screen
  // pixels. 3072 and 4096 units are 4.5 and 6 pixels.
  const int32_t res = 508400;
  struct Case {
    const char *name;
    int32_t left, bottom;   // document units
    int32_t x0, y0, x1, y1; // the pixels drawn, x1 and y1 exclusive
  } cases[] = {
      // Top-left corner on a pixel corner: 50 × 50, down to row 4.
      {"top-left on a pixel", px(6), 3072, 6, 4, 56, 54},
      // Top-left corner half a pixel in: 49 × 49, both edges moved right
      // and down.
      {"top-left half a pixel in", 3072, px(6), 5, 6, 54, 55},
  };
  for (const Case &c : cases) {
    s.clear();
    DisplayList *l = DisplayList_create();
    DisplayObject *o = nullptr;
    ASSERT_EQ(DisplayList_addImageFromBitmap(s.ctx, l, &o, c.left, c.bottom, nullptr, quadrants(), 0,
                                             rgba(0, 0, 0, 255), res, 7),
              0);
    BoundingBox all = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    Wasp_Transform id = {0x10000, 0, 0, 0x10000, 0, 0};
    ASSERT_EQ(o->kind->draw(s.ctx, o, &all, &id, &s.target, &s.options, nullptr), 0) << c.name;
    DisplayList_destroy(l);
    BoundingBox drawn = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < s.h; y++)
      for (int x = 0; x < s.w; x++)
        if (s.at(x, y) != kWhite) {
          drawn.x0 = std::min(drawn.x0, x), drawn.y0 = std::min(drawn.y0, y);
          drawn.x1 = std::max(drawn.x1, x + 1), drawn.y1 = std::max(drawn.y1, y + 1);
        }
    EXPECT_EQ(std::vector<int32_t>({drawn.x0, drawn.y0, drawn.x1, drawn.y1}),
              std::vector<int32_t>({c.x0, c.y0, c.x1, c.y1}))
        << c.name;
    EXPECT_EQ(s.countNot(kWhite), (c.x1 - c.x0) * (c.y1 - c.y0)) << c.name;
  }
}

TEST(RenderImage, QuarterTurnsAndMirrorsKeepTheCornersWithThePicture) {
  RenderScreen s(60, 60);
  const int32_t e = px(48); // the picture's side in document units
  // Each transform maps the 48-pixel picture into the same box; the
  // expected colours at the top-left, top-right, bottom-left and
  // bottom-right quadrants of the box.
  struct Case {
    const char *name;
    Wasp_Transform t;
    uint16_t tl, tr, bl, br;
  } cases[] = {
      {"quarter turn anticlockwise", {0, 0x10000, -0x10000, 0, e, 0}, kGreen, kBlack, kRed, kBlue},
      {"half turn", {-0x10000, 0, 0, -0x10000, e, e}, kBlack, kBlue, kGreen, kRed},
      {"quarter turn clockwise", {0, -0x10000, 0x10000, 0, 0, e}, kBlue, kRed, kBlack, kGreen},
      {"mirrored left to right", {-0x10000, 0, 0, 0x10000, e, 0}, kGreen, kRed, kBlack, kBlue},
      {"mirrored top to bottom", {0x10000, 0, 0, -0x10000, 0, e}, kBlue, kBlack, kRed, kGreen},
      {"transposed", {0, 0x10000, 0x10000, 0, 0, 0}, kBlack, kGreen, kBlue, kRed},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(drawQuadrants(s, own(c.t)), 0) << c.name;
    if (c.t.a == 0 && c.t.b > 0 && c.t.c < 0) s.writePng("image_quarter_turn");
    EXPECT_EQ(s.at(12, 48), c.tl) << c.name;
    EXPECT_EQ(s.at(48, 48), c.tr) << c.name;
    EXPECT_EQ(s.at(12, 12), c.bl) << c.name;
    EXPECT_EQ(s.at(48, 12), c.br) << c.name;
    EXPECT_EQ(s.countNot(kWhite), 48 * 48) << c.name;
  }
}

TEST(RenderImage, ClipOpacityAndSkewedTurns) {
  RenderScreen s(60, 60);
  // Clipped to the left half of the box: only red and blue are drawn.
  BoundingBox clip = {0, 0, 30, 60};
  ASSERT_EQ(drawQuadrants(s, nullptr, rgba(0, 0, 0, 255), &clip), 0);
  EXPECT_EQ(s.at(12, 48), kRed);
  EXPECT_EQ(s.at(12, 12), kBlue);
  EXPECT_EQ(s.countNot(kWhite), 24 * 48);
  // Half opacity over white: red becomes pink.
  ASSERT_EQ(drawQuadrants(s, nullptr, rgba(0, 0, 0, 128)), 0);
  uint16_t pink = s.at(12, 48);
  EXPECT_EQ(pink >> 11, 31);
  EXPECT_NEAR((pink >> 5) & 63, 31, 2);
  EXPECT_NEAR(pink & 31, 15, 1);
  // Fully transparent: nothing.
  ASSERT_EQ(drawQuadrants(s, nullptr, rgba(0, 0, 0, 0)), 0);
  EXPECT_EQ(s.countNot(kWhite), 0);
  // A 45-degree turn cannot be drawn.
  Wasp_Transform turn = {46341, 46341, -46341, 46341, 0, 0};
  EXPECT_EQ(drawQuadrants(s, own(turn)), Error_Renderer_NotAxisAligned);
  EXPECT_EQ(s.countNot(kWhite), 0);
}

TEST(RenderImage, BoxOfAPictureFollowsItsResolutionAndTransform) {
  Kelda_Context *ctx = KeldaTest_context();
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  Wasp_Bitmap *b = quadrants();
  // The bitmap's own resolution (96 dpi): four pixels are 4/96 inch.
  ASSERT_EQ(DisplayList_addImageFromBitmap(ctx, l, &o, 0, 0, nullptr, b, 0, rgba(0, 0, 0), 0, 7),
            0);
  EXPECT_EQ(o->box.x0, 0);
  EXPECT_EQ(o->box.y0, 0);
  EXPECT_EQ(o->box.x1, px(4));
  EXPECT_EQ(o->box.y1, px(4));
  // A quarter turn about the origin moves the box to negative x.
  DisplayObject_setTransform(o, own({0, 0x10000, -0x10000, 0, 0, 0}));
  ASSERT_EQ(o->kind->getBBox(ctx, o, &o->box), 0);
  EXPECT_EQ(o->box.x0, -px(4));
  EXPECT_EQ(o->box.x1, 0);
  uint32_t cost = 0;
  Renderer_Options options = RenderTest_defaultOptions();
  options.costImage = 77;
  ASSERT_EQ(o->kind->cost(ctx, o, nullptr, nullptr, nullptr, &options, &cost), 0);
  EXPECT_EQ(cost, 77u);
  DisplayList_destroy(l); // frees the bitmap the object owns
}

/* ---- pictures of image handles, frames and picture fills ------------------------------- */

namespace {

// An image system that decodes PNG (without workers unless a test asks for
// them), and the placeholders.
class RenderPictures : public EngineThreads {
protected:
  uint32_t imageStart = Image_Start_NoWorkers;
  void SetUp() override {
    EngineThreads::SetUp();
    if (imageStart == 0) startEvents();
    run([this] {
      if (imageStart == 0) {
        ASSERT_EQ(Event_startTimer(ctx, ctx->events), 0);
      }
      ASSERT_EQ(PngCreate_initialise(), 0);
      ASSERT_EQ(Image_initialise(ctx, nullptr, imageStart, Pixel_Format_b5g6r5), 0);
      ASSERT_EQ(Image_registerDecoder(ctx, Image_Png_getDecoder()), 0);
    });
  }
  void TearDown() override {
    run([this] {
      for (Image_Handle *h : images) Image_destroy(h);
      ImagePlaceholder_finalise(ctx);
      Image_finalise(ctx);
      PngCreate_finalise();
    });
    EngineThreads::TearDown();
  }

  // The PNG of a bitmap (taken over and freed).
  std::vector<uint8_t> pngOf(Wasp_Bitmap *b) {
    uint8_t *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(PngCreate_waspBitmapToPngMem(b, nullptr, &data, &length, nullptr), 0);
    std::vector<uint8_t> bytes(data, data + length);
    Pal_Mem_free(data);
    Wasp_Bitmap_destroy(b);
    return bytes;
  }
  // An image over bytes (kept alive by the fixture) at dpi.
  Image_Handle *imageOf(const std::vector<uint8_t> &bytes, int dpi) {
    store.push_back(bytes);
    Image_Handle *h = nullptr;
    EXPECT_EQ(Image_createFromEStream(ctx, EStream_fromMemory(store.back().data(), store.back().size()),
                                      nullptr, nullptr, 0, 0, 4, &h),
              0);
    if (h != nullptr) {
      Image_setDispRes(h, dpi);
      images.push_back(h);
    }
    return h;
  }
  // The quadrants picture as an image of 8 dpi.
  Image_Handle *quadrantImage() { return imageOf(pngOf(quadrants()), 8); }
  // A 96 × 96 picture at 96 dpi whose pixel data is damaged.
  Image_Handle *damagedImage() {
    Wasp_Bitmap *b = nullptr;
    EXPECT_EQ(Wasp_Bitmap_create(&b, 96, 96, Pixel_Format_b5g6r5, kDpi), 0);
    for (int r = 0; r < 96; r++) memset(b->pixels + (ptrdiff_t)r * b->stride, r * 7, 96 * 2);
    std::vector<uint8_t> bytes = pngOf(b);
    for (size_t i = 8; i + 8 < bytes.size(); i++)
      if (memcmp(&bytes[i], "IDAT", 4) == 0) {
        for (size_t k = i + 4; k < i + 40 && k < bytes.size(); k++) bytes[k] ^= 0x5A;
        break;
      }
    return imageOf(bytes, 96);
  }
  // The placeholders, read from files written from the compiled-in pictures.
  void startPlaceholders(const std::string &dir) {
    mkdir((dir + "/res").c_str(), 0700);
    mkdir((dir + "/res/image").c_str(), 0700);
    for (const ImagePlaceholder_Picture &p : ImagePlaceholder_pictures) {
      std::string name = p.romName;
      std::ofstream(dir + "/res/image/" + name.substr(name.rfind('/') + 1), std::ios::binary)
          .write((const char *)p.data, p.size);
    }
    const char *saved = getenv("KELDA_DIRECTORY");
    std::string keep = saved != nullptr ? saved : "";
    setenv("KELDA_DIRECTORY", dir.c_str(), 1);
    int err = ImagePlaceholder_initialise(ctx, (const uint16_t *)u"file://localhost/res");
    if (saved != nullptr)
      setenv("KELDA_DIRECTORY", keep.c_str(), 1);
    else
      unsetenv("KELDA_DIRECTORY");
    ASSERT_EQ(err, 0);
    ASSERT_NE(ImagePlaceholder_retrieve(ctx, ImagePlaceholder_Damaged), nullptr);
  }

  // Every allocation failure of workload, on a soft thread: clean, or
  // recovered by a retry. A first clean run lets the screen grow the work
  // buffers it keeps.
  void expectEveryFailureClean_(Pal_Mem_Test_Workload workload, void *data) {
    run([&] {
      ASSERT_EQ(workload(data), 0);
      Pal_Mem_Test_Report report;
      EXPECT_EQ(Pal_Mem_Test_everyFailure(workload, data,
                                          Pal_Mem_Test_AllowRecovery | Pal_Mem_Test_OnlyThatOne,
                                          &report),
                0)
          << "allocation " << report.failedAt << " fault " << report.fault;
      EXPECT_GT(report.allocations, 10u);
    });
  }

  std::list<std::vector<uint8_t>> store;
  std::vector<Image_Handle *> images;
};

BoundingBox everything() { return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}; }
const Wasp_Transform kIdentity = {0x10000, 0, 0, 0x10000, 0, 0};

// Draws an image object of image at pixel (6, 6) through transform t.
int drawImage(RenderScreen &s, Image_Handle *image, Wasp_Transform *t = nullptr, Renderer_Info *info = nullptr,
              const uint16_t *altText = nullptr) {
  s.clear();
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addImage(s.ctx, l, &o, px(6), px(6), t, image, rgba(0, 0, 0, 255), 0), 0);
  if (o == nullptr) {
    DisplayList_destroy(l);
    return -1;
  }
  ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->altText = altText;
  BoundingBox all = everything();
  int err = o->kind->draw(s.ctx, o, &all, &kIdentity, &s.target, &s.options, info);
  DisplayList_destroy(l);
  return err;
}

} // namespace

TEST_F(RenderPictures, ImageObjectsDrawTheirDecodedPictureAtQuarterTurnsAndClipped) {
  run([this] {
    RenderScreen s(60, 60);
    Image_Handle *image = quadrantImage();
    Renderer_Info info = {7, 0};
    ASSERT_EQ(drawImage(s, image, nullptr, &info), 0);
    s.writePng("image_url_upright");
    EXPECT_EQ(s.at(12, 48), kRed);
    EXPECT_EQ(s.at(48, 48), kGreen);
    EXPECT_EQ(s.at(12, 12), kBlue);
    EXPECT_EQ(s.at(48, 12), kBlack);
    EXPECT_EQ(s.countNot(kWhite), 48 * 48);
    EXPECT_EQ(info.subsampled, 7u); // a full-size decode reports nothing
    uint32_t cost = 0;
    DisplayList *l = DisplayList_create();
    DisplayObject *o = nullptr;
    ASSERT_EQ(DisplayList_addImage(ctx, l, &o, 0, 0, nullptr, image, 0, 0), 0);
    ASSERT_EQ(o->kind->cost(ctx, o, nullptr, nullptr, nullptr, &s.options, &cost), 0);
    EXPECT_EQ(cost, s.options.costImage); // decoded: the cached cost
    DisplayList_destroy(l);

    // A quarter turn, and the same drawn in partial mode clipped to the
    // left half (the claim asks for that part only) in each mode.
    const int32_t e = px(48);
    Wasp_Transform quarter = {0, 0x10000, -0x10000, 0, e, 0};
    ASSERT_EQ(drawImage(s, image, own(quarter)), 0);
    EXPECT_EQ(s.at(12, 48), kGreen);
    EXPECT_EQ(s.at(12, 12), kRed);
    EXPECT_EQ(s.at(48, 12), kBlue);
    const Wasp_Transform turns[] = {kIdentity, quarter, {-0x10000, 0, 0, -0x10000, e, e},
                                    {0, 0x10000, 0x10000, 0, 0, 0}};
    for (uint32_t mode : {Renderer_Flag_PartialDecode1, Renderer_Flag_PartialDecode2})
      for (const Wasp_Transform &t : turns) {
        ASSERT_EQ(drawImage(s, image, own(t)), 0);
        std::vector<uint16_t> whole = s.pixels;
        BoundingBox clip = {0, 0, 30, 60};
        s.options.flags |= mode;
        s.target.clip = &clip;
        ASSERT_EQ(drawImage(s, image, own(t)), 0);
        s.options.flags &= ~mode;
        s.target.clip = nullptr;
        // The same colours away from the quadrants' edges, where the two
        // ways of scaling blend differently (one source pixel is 12 here).
        int differ = 0, drawn = 0;
        for (int y = 0; y < 60; y++)
          for (int x = 0; x < 60; x++) {
            uint16_t want = x < 30 ? whole[(size_t)(59 - y) * 60 + x] : kWhite;
            if (abs(x - 30) > 7 && abs(y - 30) > 7) differ += s.at(x, y) != want;
            drawn += s.at(x, y) != kWhite;
          }
        EXPECT_EQ(differ, 0) << "mode " << mode << " transform " << t.a << "," << t.b;
        EXPECT_EQ(drawn, 24 * 48);
      }
  });
}

TEST_F(RenderPictures, PreviewsThatMayNotDecodeFallBackToASmallSharedCopy) {
  run([this] {
    RenderScreen s(60, 60);
    // Not decoded yet: a preview may not decode, so the small shared copy
    // is drawn (nearest neighbour keeps the quadrants exact).
    s.options.previewResolution = 4;
    s.options.flags |= Renderer_Flag_Coarse;
    ASSERT_EQ(drawImage(s, quadrantImage()), 0);
    s.writePng("image_url_preview");
    EXPECT_EQ(s.at(12, 48), kRed);
    EXPECT_EQ(s.at(48, 12), kBlack);
    EXPECT_EQ(s.countNot(kWhite), 48 * 48);
  });
}

TEST_F(RenderPictures, ALargePictureThatFailedShowsAFrameWithItsIconAndText) {
  run([this] {
    RenderFonts fonts;
    if (fonts.start(8) != 0) GTEST_SKIP() << "fonts not installed";
    startPlaceholders(fonts.dir);
    RenderScreen s(110, 110);
    Image_Handle *image = damagedImage();
    const uint16_t *text = (const uint16_t *)u"Harbour at dusk";
    ASSERT_EQ(drawImage(s, image, nullptr, nullptr, text), 0);
    s.writePng("image_url_frame");
    // Grey at half opacity inside, the outline in black, the icon at the
    // top left (its grey and black pixels at half opacity), text beside it.
    const uint16_t grey = s.at(60, 20);
    EXPECT_EQ(grey >> 11, (uint32_t)(((160 * 127 + 255 * 128) / 255) >> 3));
    EXPECT_EQ(s.at(6, 50) >> 11, 0u); // the outline, just inside the frame
    EXPECT_EQ(s.at(3, 50), kWhite);   // outside
    int icon = 0, words = 0;
    for (int y = 76; y < 98; y++)
      for (int x = 9; x < 32; x++) icon += s.at(x, y) != grey;
    for (int y = 40; y < 98; y++)
      for (int x = 36; x < 98; x++) words += (s.at(x, y) >> 11) < 8;
    EXPECT_GT(icon, 40);
    EXPECT_GT(words, 20);

    // An object 6000 units square draws the frame alone; 5000 wide, nothing.
    const int32_t side = px(96);
    for (int32_t width : {6000, 5000}) {
      Wasp_Transform t = {(int32_t)((int64_t)width * 65536 / side), 0, 0,
                          (int32_t)((int64_t)6000 * 65536 / side), 0, 0};
      ASSERT_EQ(drawImage(s, image, own(t), nullptr, text), 0);
      if (width == 6000)
        EXPECT_GT(s.countNot(kWhite), 50);
      else
        EXPECT_EQ(s.countNot(kWhite), 0);
    }
  });
}

namespace {

// Pictures decoded by the background workers.
class RenderPicturesOnWorkers : public RenderPictures {
protected:
  RenderPicturesOnWorkers() { imageStart = 0; }
};

void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  std::vector<uint8_t> *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
  out->insert(out->end(), data, data + n);
}
void pngFlush(png_structp) {}

// An interlaced, opaque red PNG of side × side pixels at 96 dpi, with white
// columns 4, 12, 20 … (which the first pass does not reach).
std::vector<uint8_t> interlacedRed(uint32_t side) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, pngWrite, pngFlush);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, 3780, 3780, PNG_RESOLUTION_METER); // 96 dpi
  png_write_info(png, info);
  std::vector<uint8_t> row((size_t)side * 3);
  for (uint32_t x = 0; x < side; x++) {
    row[x * 3] = 255;
    if (x % 8 == 4) row[x * 3 + 1] = row[x * 3 + 2] = 255;
  }
  std::vector<png_bytep> rows(side, row.data());
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Holds the worker decoding a picture at its first pass: the changed
// callback (on the worker) lets the test know and waits for its leave.
struct FirstPassHold {
  Pal_Thread_Semaphore shown = {}, gate = {};
  int32_t side = 0;
  int passes = 0;
  static void changed(void *user, int x, int y, int width, int height) {
    FirstPassHold *h = (FirstPassHold *)user;
    if (x != 0 || y != 0 || width != h->side || height != h->side || h->passes++ != 0) return;
    Pal_Thread_semaphoreSignal(&h->shown);
    Pal_Thread_semaphoreWait(&h->gate);
  }
};

} // namespace

TEST_F(RenderPicturesOnWorkers, FinishedPicturesOnlyLeaveOutAPictureStillDecoding) {
  static FirstPassHold hold;
  hold = FirstPassHold{};
  hold.side = 48;
  Image_Handle *image = nullptr;
  run([&] {
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &hold.shown, 0, 1), 0);
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &hold.gate, 0, 1), 0);
    image = imageOf(interlacedRed(48), 96);
    ASSERT_NE(image, nullptr);
    Image_setCallBackFunctions(image, FirstPassHold::changed, nullptr, &hold);
    Pal_Thread_semaphoreWait(&hold.shown); // the worker holds after the first pass
    uint32_t flags = 0;
    ASSERT_EQ(Image_getInfo(image, nullptr, nullptr, &flags), 0);
    EXPECT_FALSE(flags & Image_Info_Complete);

    RenderScreen s(60, 60);
    auto red = [&] {
      int n = 0;
      for (int y = 0; y < 60; y++)
        for (int x = 0; x < 60; x++) n += s.at(x, y) == kRed;
      return n;
    };
    // Half done: drawn as far as it is (the first pass shows every eighth
    // pixel as a block of 8 × 8, so no white columns yet) ...
    ASSERT_EQ(drawImage(s, image), 0);
    s.writePng("image_url_first_pass");
    EXPECT_EQ(red(), 48 * 48);
    // ... or, for finished pictures only, left out: the frame stands in.
    s.options.flags |= Renderer_Flag_FinishedImagesOnly;
    ASSERT_EQ(drawImage(s, image), 0);
    s.writePng("image_url_first_pass_finished_only");
    EXPECT_EQ(red(), 0);
    EXPECT_EQ(s.at(3, 30), kWhite);
    EXPECT_NE(s.at(30, 30), kWhite);
    Pal_Thread_semaphoreSignal(&hold.gate);
  });
  run([&] {
    uint32_t flags = 0;
    ASSERT_EQ(Image_getInfo(image, nullptr, nullptr, &flags), 0);
    EXPECT_TRUE(flags & Image_Info_Complete);
    EXPECT_EQ(hold.passes, 8); // seven passes and the end
    RenderScreen s(60, 60);
    s.options.flags |= Renderer_Flag_FinishedImagesOnly;
    ASSERT_EQ(drawImage(s, image), 0);
    EXPECT_EQ(s.countNot(kWhite), 48 * 48 - 6 * 48); // the white columns are in
    EXPECT_EQ(s.at(6 + 3, 30), kRed);
    EXPECT_EQ(s.at(6 + 4, 30), kWhite);
  });
}

TEST_F(RenderPicturesOnWorkers, APictureOfUnknownSizeMakesRoomForItsAlternativeText) {
  run([this] {
    RenderFonts fonts;
    if (fonts.start(8) != 0) GTEST_SKIP() << "fonts not installed";
    const uint16_t *text = (const uint16_t *)u"Harbour at dusk";
    Image_Handle *image = imageOf(interlacedRed(48), 96);
    ASSERT_NE(image, nullptr);
    // The workers have not started on it: its size is not from its data.
    Image_Info info = {};
    ASSERT_EQ(Image_getInfo(image, &info, nullptr, nullptr), 0);
    ASSERT_FALSE(info.dimensionsFromData);
    auto box = [&](const uint16_t *alt) {
      DisplayList *l = DisplayList_create();
      DisplayObject *o = nullptr;
      BoundingBox b = {};
      EXPECT_EQ(DisplayList_addImage(ctx, l, &o, 0, 0, nullptr, image, rgba(0, 0, 0, 255), 0), 0);
      if (o != nullptr) {
        ((Layout_ImageUrlPart *)Edr_Layout_StaticObject_part(o))->altText = alt;
        EXPECT_EQ(o->kind->getBBox(ctx, o, &b), 0);
      }
      DisplayList_destroy(l);
      return b;
    };
    BoundingBox measured = {};
    DisplayList_measureAltText(ctx, text, &measured);
    ASSERT_LT(measured.x0, measured.x1);
    const BoundingBox plain = box(nullptr), roomy = box(text);
    // The text's room starts 21480 units right of the picture's left edge and
    // a margin below its top, and is the text's size and a margin more.
    EXPECT_EQ(roomy.x0, plain.x0);
    EXPECT_EQ(roomy.y0, plain.y0);
    EXPECT_EQ(roomy.x1, std::max(plain.x1, plain.x0 + 21480 + (measured.x1 - measured.x0) + 3276));
    EXPECT_EQ(roomy.y1, std::max(plain.y1, plain.y0 + 3276 + (measured.y1 - measured.y0) + 3276));
    EXPECT_GT(roomy.x1, plain.x1);

    // Once the picture's own size is read, the box is the picture's alone.
    ASSERT_EQ(Image_wait(image, 1), 0);
    ASSERT_EQ(Image_getInfo(image, &info, nullptr, nullptr), 0);
    EXPECT_TRUE(info.dimensionsFromData);
    const BoundingBox known = box(text);
    EXPECT_EQ(known.x1 - known.x0, px(48));
    EXPECT_EQ(known.y1 - known.y0, px(48));
  });
}

namespace {

// A box 57 pixels high at (0, 0) filled with image by kind, the image's own
// box at pixel (x, y) 24 pixels square. (Multiples of 3 pixels are whole
// document units.)
int drawBoxFill(RenderScreen &s, Image_Handle *image, int32_t kind, int32_t x, int32_t y,
                int32_t boxWidth = 60, int32_t side = 24, int32_t repeat = 0,
                uint8_t alpha = 255) {
  s.clear();
  DisplayList *l = DisplayList_create();
  DisplayObject *o = nullptr;
  EXPECT_EQ(DisplayList_addBox(s.ctx, l, &o, 0, 0, px(boxWidth), px(57), nullptr,
                               rgba(0, 0, 0, 255), 0, 0),
            0);
  Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
  Layout_ImageFill fill = {};
  fill.image = image;
  fill.imageBox = {px(x), px(y), px(x + side), px(y + side)};
  fill.repeat = repeat;
  fill.tint = {0, 0, 0, alpha};
  if (alpha != 255) {
    // A body as layout gives it: the tint counts only with one.
    Image_Info info = {};
    int res = 0;
    EXPECT_EQ(Image_getInfo(image, &info, nullptr, nullptr), 0);
    EXPECT_EQ(Image_getDispRes(image, &res), 0);
    fill.width = info.width;
    fill.height = info.height;
    fill.resolution = res;
  }
  b->fillKind = kind;
  b->fill.imageFill = &fill;
  BoundingBox all = everything();
  int err = o->kind->draw(s.ctx, o, &all, &kIdentity, &s.target, &s.options, nullptr);
  b->fillKind = Layout_Fill_None;
  DisplayList_destroy(l);
  return err;
}

} // namespace

TEST_F(RenderPictures, BoxesShowPlacedRepeatedAndStretchedPictures) {
  run([this] {
    RenderScreen s(64, 64);
    Image_Handle *image = quadrantImage();
    // Placed: the picture at its image box, clipped by the box.
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_Image, 12, 21), 0);
    s.writePng("box_picture_placed");
    EXPECT_EQ(s.at(15, 40), kRed);
    EXPECT_EQ(s.at(30, 25), kBlack);
    EXPECT_EQ(s.countNot(kWhite), 24 * 24);
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_Image, -6, 21), 0);
    EXPECT_EQ(s.countNot(kWhite), 18 * 24); // the box starts at pixel 0

    // Repeated: copies every 24 pixels both ways, clipped to the box.
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_ImageTiled, 12, 21), 0);
    s.writePng("box_picture_tiled");
    EXPECT_EQ(s.countNot(kWhite), 60 * 57);
    for (int dx : {0, 24})
      for (int dy : {-24, 0}) {
        EXPECT_EQ(s.at(15 + dx, 40 + dy), kRed) << dx << "," << dy;
        EXPECT_EQ(s.at(30 + dx, 25 + dy), kBlack) << dx << "," << dy;
      }
    // A placed picture repeats as its keyword says: along x, y, both or not.
    const struct {
      int32_t repeat, shown;
    } repeats[] = {{Edr_StyleV_Repeat, 60 * 57},  {Edr_StyleV_RepeatX, 60 * 24},
                   {Edr_StyleV_RepeatY, 24 * 57}, {Edr_StyleV_NoRepeat, 24 * 24}};
    for (const auto &r : repeats) {
      ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_Image, 12, 21, 60, 24, r.repeat), 0);
      EXPECT_EQ(s.countNot(kWhite), r.shown) << r.repeat;
      EXPECT_EQ(s.at(15, 40), kRed) << r.repeat;
    }
    // The tint's alpha is the picture's opacity: red over white goes pink.
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_Image, 12, 21, 60, 24, 0, 127), 0);
    EXPECT_EQ(s.countNot(kWhite), 24 * 24);
    EXPECT_NE(s.at(15, 40), kRed);
    EXPECT_EQ(s.at(15, 40) >> 11, 31u); // still full red
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_Image, 12, 21, 60, 24, 0, 0), 0);
    EXPECT_EQ(s.countNot(kWhite), 0);
    // A box narrower than one tile shows one column.
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_ImageTiled, 3, 21, 9), 0);
    EXPECT_EQ(s.countNot(kWhite), 9 * 57);
    EXPECT_EQ(s.at(5, 40), kRed);
    EXPECT_EQ(s.at(5, 25), kBlue);
    EXPECT_EQ(s.at(5, 50), kBlue);
    EXPECT_EQ(s.at(5, 16), kRed);
    // Tiles larger than the screen: each is scaled where it shows.
    s.options.flags |= Renderer_Flag_Coarse;
    ASSERT_EQ(drawBoxFill(s, image, Layout_Fill_ImageTiled, -30, -30, 60, 72), 0);
    s.options.flags &= ~Renderer_Flag_Coarse;
    s.writePng("box_picture_big_tiles");
    EXPECT_EQ(s.countNot(kWhite), 60 * 57);
    const struct {
      int x, y;
      uint16_t colour;
    } big[] = {{3, 20, kRed},  {20, 20, kGreen}, {3, 3, kBlue},   {20, 3, kBlack},
               {45, 20, kRed}, {3, 50, kBlue},   {20, 50, kBlack}, {45, 50, kBlue}};
    for (const auto &b : big) EXPECT_EQ(s.at(b.x, b.y), b.colour) << b.x << "," << b.y;

    // Stretched over a path's own box.
    s.clear();
    DisplayList *l = DisplayList_create();
    Wasp_Path *path = nullptr;
    BoundingBox rect = {0, 0, px(42), px(21)};
    ASSERT_EQ(Renderer_createPathFromBox(&path, &rect, 0x10000, 0), 0);
    Renderer_PathStyle *style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof *style);
    style->kind = Renderer_PathStyle_Fill;
    DisplayObject *o = nullptr;
    ASSERT_EQ(DisplayList_addPath(ctx, l, &o, px(9), px(9), nullptr, path, style, 0, 7), 0);
    Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    Layout_ImageFill fill = {};
    fill.image = image;
    p->fillKind = Layout_Fill_Stretched;
    p->fill.imageFill = &fill;
    BoundingBox all = everything();
    ASSERT_EQ(o->kind->draw(ctx, o, &all, &kIdentity, &s.target, &s.options, nullptr), 0);
    s.writePng("path_picture_stretched");
    EXPECT_EQ(s.countNot(kWhite), 42 * 21);
    EXPECT_EQ(s.at(15, 25), kRed);
    EXPECT_EQ(s.at(45, 25), kGreen);
    EXPECT_EQ(s.at(15, 14), kBlue);
    EXPECT_EQ(s.at(45, 14), kBlack);
    // Cropped: the half the left crop leaves is stretched over the path;
    // crops that leave nothing draw nothing.
    fill.crop[0] = 0x8000;
    s.clear();
    ASSERT_EQ(o->kind->draw(ctx, o, &all, &kIdentity, &s.target, &s.options, nullptr), 0);
    s.writePng("path_picture_cropped");
    EXPECT_EQ(s.countNot(kWhite), 42 * 21);
    // Only the picture's right half: green below, black above.
    EXPECT_EQ(s.at(30, 25), kGreen);
    EXPECT_EQ(s.at(45, 25), kGreen);
    EXPECT_EQ(s.at(30, 14), kBlack);
    EXPECT_EQ(s.at(45, 14), kBlack);
    fill.crop[2] = 0x8000;
    s.clear();
    ASSERT_EQ(o->kind->draw(ctx, o, &all, &kIdentity, &s.target, &s.options, nullptr), 0);
    EXPECT_EQ(s.countNot(kWhite), 0);
    p->fillKind = Layout_Fill_None;
    DisplayList_destroy(l);
  });
}

// A box's placed and repeated pictures, whose pieces are drawn through the
// box as a box shape, cover the pixels exactly as the same rectangle's path
// does: fractional box edges and tile places, opaque and see-through, under
// plain, scaled, flipped and moved views.
TEST_F(RenderPictures, BoxPictureFillsCoverAsTheirPathDoes) {
  run([this] {
    RenderScreen box(70, 64), path(70, 64);
    Image_Handle *image = quadrantImage();
    DisplayList *l = DisplayList_create();
    DisplayObject *o = nullptr;
    ASSERT_EQ(DisplayList_addBox(ctx, l, &o, 0, 0, px(10), px(10), nullptr, rgba(0, 0, 0, 255), 0, 0), 0);
    Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
    const BoundingBox boxes[] = {{1300, 2100, 40123, 35555}, {px(3) + 77, px(4) + 5, px(60) + 901, px(50) + 333}};
    const Wasp_Transform views[] = {{65536, 0, 0, 65536, 219, -301},
                                    {89784, 0, 0, 72090, 371, -533},
                                    {-59000, 0, 0, -65536, px(68), px(63)}};
    const struct {
      int32_t kind, repeat;
    } kinds[] = {{Layout_Fill_ImageTiled, 0}, {Layout_Fill_Image, Edr_StyleV_RepeatX}, {Layout_Fill_Image, 0}};
    Image_Info info = {};
    int res = 0;
    ASSERT_EQ(Image_getInfo(image, &info, nullptr, nullptr), 0);
    ASSERT_EQ(Image_getDispRes(image, &res), 0);
    for (uint8_t alpha : {(uint8_t)255, (uint8_t)127})
      for (const auto &k : kinds)
        for (const BoundingBox &bb : boxes)
          for (const Wasp_Transform &view : views) {
            Layout_ImageFill fill = {};
            fill.image = image;
            fill.imageBox = {bb.x0 + 4321, bb.y0 + 999, bb.x0 + 4321 + px(17) + 55, bb.y0 + 999 + px(13) + 7};
            fill.repeat = k.repeat;
            fill.tint = {0, 0, 0, alpha};
            fill.width = info.width;
            fill.height = info.height;
            fill.resolution = res;
            o->box = bb;
            b->fillKind = k.kind;
            b->fill.imageFill = &fill;
            BoundingBox all = everything();
            box.clear();
            ASSERT_EQ(o->kind->draw(ctx, o, &all, &view, &box.target, &box.options, nullptr), 0);
            // The same fill through the rectangle's path alone.
            path.clear();
            RenderTest_withBoxOutline(path, bb, view, [&](Wasp_Figure *figure) {
              Renderer_FillDesc desc = {k.kind, 0, &fill, nullptr};
              EXPECT_EQ(Edr_Renderer_drawFill(ctx, o, &desc, figure, &all, &view, nullptr, &path.target,
                                              &path.options),
                        0);
            });
            int differ = 0, inked = 0;
            for (int y = 0; y < 64; y++)
              for (int x = 0; x < 70; x++) {
                differ += box.at(x, y) != path.at(x, y);
                inked += box.at(x, y) != kWhite;
              }
            EXPECT_GT(inked, 100) << k.kind << " " << view.a;
            EXPECT_EQ(differ, 0) << "alpha " << (int)alpha << " kind " << k.kind << " repeat " << k.repeat
                                 << " view " << view.a << " box " << bb.x0;
          }
    b->fillKind = Layout_Fill_None;
    DisplayList_destroy(l);
  });
}

// A picture stretched over a turned path (not a quarter turn) is drawn
// through the turn: its four quadrants show, over about the path's area.
TEST_F(RenderPictures, TurnedStretchedPicturesAreDrawn) {
  run([this] {
    RenderScreen s(64, 64);
    Image_Handle *image = quadrantImage();
    DisplayList *l = DisplayList_create();
    Wasp_Path *path = nullptr;
    BoundingBox rect = {0, 0, px(30), px(21)};
    ASSERT_EQ(Renderer_createPathFromBox(&path, &rect, 0x10000, 0), 0);
    Renderer_PathStyle *style = (Renderer_PathStyle *)Pal_Mem_calloc(1, sizeof *style);
    style->kind = Renderer_PathStyle_Fill;
    DisplayObject *o = nullptr;
    ASSERT_EQ(DisplayList_addPath(ctx, l, &o, px(20), px(12), nullptr, path, style, 0, 7), 0);
    Layout_PathPart *p = (Layout_PathPart *)Edr_Layout_StaticObject_part(o);
    Layout_ImageFill fill = {};
    fill.image = image;
    p->fillKind = Layout_Fill_Stretched;
    p->fill.imageFill = &fill;
    Wasp_Transform *t = (Wasp_Transform *)Pal_Mem_calloc(1, sizeof *t);
    Wasp_Transform_setId(t);
    Wasp_Transform_rotate(t, 30 << 16);
    o->transform = t;
    ASSERT_EQ(o->kind->getBBox(ctx, o, &o->box), 0);
    BoundingBox all = everything();
    ASSERT_EQ(o->kind->draw(ctx, o, &all, &kIdentity, &s.target, &s.options, nullptr), 0);
    s.writePng("path_picture_turned");
    const int shown = (int)s.countNot(kWhite);
    EXPECT_GT(shown, 30 * 21 * 9 / 10);
    EXPECT_LT(shown, 30 * 21 * 11 / 10);
    int seen[4] = {};
    const uint16_t colours[4] = {kRed, kGreen, kBlue, kBlack};
    for (int y = 0; y < 64; y++)
      for (int x = 0; x < 64; x++)
        for (int k = 0; k < 4; k++) seen[k] += s.at(x, y) == colours[k];
    for (int k = 0; k < 4; k++) EXPECT_GT(seen[k], 30 * 21 / 8) << k;
    p->fillKind = Layout_Fill_None;
    DisplayList_destroy(l);
  });
}

namespace {

struct FailureRun {
  RenderScreen *screen;
  Image_Handle *image;
};

} // namespace

TEST_F(RenderPictures, EveryFailedAllocationOfAPictureDrawIsCleanOrRecovered) {
  Image_Handle *image = nullptr;
  RenderScreen s(60, 60);
  // Decoded first: the decoded picture stays with the image.
  run([&] {
    image = quadrantImage();
    ASSERT_EQ(drawImage(s, image), 0);
  });
  FailureRun failures = {&s, image};
  // Clipped and turned, so that every step of the draw allocates.
  BoundingBox clip = {0, 0, 40, 60};
  s.target.clip = &clip;
  expectEveryFailureClean_(
      [](void *data) {
        FailureRun *r = (FailureRun *)data;
        DisplayList *l = DisplayList_create();
        if (l == nullptr) return 1;
        DisplayObject *o = nullptr;
        Wasp_Transform *t = (Wasp_Transform *)Pal_Mem_malloc(sizeof *t);
        if (t != nullptr) *t = {0, 0x10000, -0x10000, 0, px(48), 0};
        int err = t == nullptr ? 1
                               : DisplayList_addImage(r->screen->ctx, l, &o, px(6), px(6), t,
                                                      r->image, rgba(0, 0, 0, 200), 0);
        if (err != 0) Pal_Mem_free(t);
        BoundingBox all = everything();
        if (err == 0)
          err = o->kind->draw(r->screen->ctx, o, &all, &kIdentity, &r->screen->target,
                              &r->screen->options, nullptr);
        DisplayList_destroy(l);
        return err;
      },
      &failures);
  s.target.clip = nullptr;
  // A repeated picture fill: the tiles are joined into larger bitmaps.
  expectEveryFailureClean_(
      [](void *data) {
        FailureRun *r = (FailureRun *)data;
        DisplayList *l = DisplayList_create();
        if (l == nullptr) return 1;
        DisplayObject *o = nullptr;
        int err = DisplayList_addBox(r->screen->ctx, l, &o, 0, 0, px(60), px(57), nullptr,
                                     rgba(0, 0, 0, 255), 0, 0);
        Layout_ImageFill fill = {};
        fill.image = r->image;
        fill.imageBox = {px(3), px(3), px(27), px(27)};
        BoundingBox all = everything();
        if (err == 0) {
          Layout_BoxPart *b = (Layout_BoxPart *)Edr_Layout_StaticObject_part(o);
          b->fillKind = Layout_Fill_ImageTiled;
          b->fill.imageFill = &fill;
          err = o->kind->draw(r->screen->ctx, o, &all, &kIdentity, &r->screen->target,
                              &r->screen->options, nullptr);
          b->fillKind = Layout_Fill_None;
        }
        DisplayList_destroy(l);
        return err;
      },
      &failures);
}

namespace {

// libpng's own rows as RGBA (expanded, 8 bits, grey as RGB, interlace
// resolved: the transforms the engine's decoder asks for); empty on error.
std::vector<uint8_t> libpngRgba(const std::vector<uint8_t> &bytes, int *w, int *h) {
  struct Reader {
    const std::vector<uint8_t> *bytes;
    size_t at;
  } reader = {&bytes, 0};
  std::vector<uint8_t> out;
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_read_struct(&p, &info, nullptr);
    return {};
  }
  png_set_read_fn(p, &reader, [](png_structp png, png_bytep data, size_t n) {
    Reader *r = (Reader *)png_get_io_ptr(png);
    if (r->at + n > r->bytes->size()) png_error(png, "short");
    memcpy(data, r->bytes->data() + r->at, n);
    r->at += n;
  });
  png_read_info(p, info);
  png_set_expand(p);
  png_set_strip_16(p);
  png_set_gray_to_rgb(p);
  png_set_add_alpha(p, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  *w = (int)png_get_image_width(p, info);
  *h = (int)png_get_image_height(p, info);
  out.assign((size_t)*w * *h * 4, 0);
  std::vector<png_bytep> rows((size_t)*h);
  for (int y = 0; y < *h; y++) rows[(size_t)y] = &out[(size_t)y * *w * 4];
  png_read_image(p, rows.data());
  png_destroy_read_struct(&p, &info, nullptr);
  return out;
}

} // namespace

TEST_F(RenderPictures, CorpusPicturesDrawnOneToOneMatchTheReferenceDecoder) {
  const std::string dir = std::string(KELDA_CORPUS_DIR) + "/png/";
  if (access(dir.c_str(), R_OK) != 0) GTEST_SKIP() << "corpus absent";
  // Opaque colour, grey, palette, interlaced, and 16-bit with alpha.
  for (const char *name : {"f04n2c08.png", "basi0g08.png", "basn3p08.png", "basi2c08.png",
                           "basn6a16.png", "tbbn3p08.png"}) {
    std::ifstream in(dir + name, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    std::vector<uint8_t> reference = libpngRgba(bytes, &w, &h);
    ASSERT_FALSE(reference.empty()) << name;
    run([&] {
      RenderScreen s(w + 6, h + 6);
      Image_Handle *image = imageOf(bytes, kDpi);
      DisplayList *l = DisplayList_create();
      DisplayObject *o = nullptr;
      ASSERT_EQ(DisplayList_addImage(ctx, l, &o, px(3), px(3), nullptr, image, rgba(0, 0, 0), 0), 0);
      BoundingBox all = everything();
      ASSERT_EQ(o->kind->draw(ctx, o, &all, &kIdentity, &s.target, &s.options, nullptr), 0);
      DisplayList_destroy(l);
      s.writePng(std::string("corpus_") + name);
      // Over white, in place, at its own size: within one step of each 5-
      // or 6-bit channel where opaque, two where blended (the engine blends
      // 5- and 6-bit values).
      int off = 0;
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          const uint8_t *p = &reference[((size_t)y * w + x) * 4];
          uint32_t c[3];
          for (int k = 0; k < 3; k++) c[k] = (p[k] * p[3] + 255 * (255 - p[3]) + 127) / 255;
          uint16_t want = rgb565(c[0], c[1], c[2]), got = s.at(3 + x, 3 + h - 1 - y);
          int dr = abs((got >> 11) - (want >> 11)), dg = abs(((got >> 5) & 63) - ((want >> 5) & 63)),
              db = abs((got & 31) - (want & 31));
          int limit = p[3] == 255 || p[3] == 0 ? 1 : 2;
          if ((dr > limit || dg > limit || db > limit) && off++ < 3)
            ADD_FAILURE() << name << " " << x << "," << y << " got " << got << " want " << want;
        }
      EXPECT_EQ(off, 0) << name;
      EXPECT_LE(s.countNot(kWhite), w * h) << name; // nothing outside its box
    });
  }
}
