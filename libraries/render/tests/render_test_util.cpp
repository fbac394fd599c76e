/*
 * Sets up what a drawing test needs and takes it down again: a rasteriser screen over a pixel
 * vector, and a font engine fed from a temporary directory. The screen draws straight into the
 * vector, so pixel queries and the golden comparison read the result with no copy step. Both
 * fixtures change slots of the shared context, note what they started or replaced, and go by those
 * notes in their destructors. A box outline needs a screen first, because it is lent to that
 * screen's figure for one callback.
 */
#include "libraries/render/tests/render_test_util.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "libraries/files/file_fss.h"
#include "libraries/files/file_service.h"
#include "libraries/files/url.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/figure.h"
#include "libraries/rasteriser/path.h"
#include "libraries/rasteriser/rasteriser_slot.h"
#include "libraries/rasteriser/tests/raster_png.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/render/render_slot.h"
#include "libraries/strings/text/ustring.h"

Renderer_Options RenderTest_defaultOptions() {
  Renderer_Options o = {};
  o.flags = Renderer_Flag_NoShutdownTest;
  o.boxQuality = o.imageQuality = o.pathQuality = o.textQuality = 15;
  o.uiQuality = 5;
  o.waQuality = 10;
  o.costLimit = 0;
  o.costPath = 377;
  o.costPathStroked = 993;
  o.costImage = 237;
  o.costImageUncached = 0x10000;
  o.costGlyph = 2;
  o.costGlyphUncached = 379;
  o.costUi = 1000;
  return o;
}

// Starts the rasteriser and the core only when their slots are empty. With two screens alive, the
// first owns both services; the second is destroyed first and leaves them running.
RenderScreen::RenderScreen(int width, int height) : w(width), h(height) {
  if (Rasteriser_slot(ctx)->edgeTuning == nullptr) {
    EXPECT_EQ(Wasp_initialise(ctx), 0);
    startedWasp = true;
  }
  if (Render_slot(ctx)->renderer == nullptr) {
    EXPECT_EQ(Renderer_initialiseCore(ctx), 0);
    startedCore = true;
  }
  // Must be filled before the screen is created, which takes the vector's data pointer. Resizing
  // the vector later would leave the screen drawing into freed memory.
  pixels.assign((size_t)w * h, 0xFFFF);
  EXPECT_EQ(Wasp_Screen_create(ctx, &screen, w, h, Pixel_Format_b5g6r5, kDpi, pixels.data()), 0);
  target = {screen, nullptr, 0, 0};
}

RenderScreen::~RenderScreen() {
  // Reverse of the constructor: the screen goes while the rasteriser still runs.
  Wasp_Screen_destroy(screen);
  if (startedCore) Edr_Renderer_finalise(ctx);
  if (startedWasp) Wasp_finalise(ctx);
}

void RenderScreen::clear(uint16_t colour) {
  for (auto &p : pixels) p = colour;
}

// Rows are stored top first, so with h = 100, y = 0 reads row 99. The caller keeps x and y inside
// the screen.
uint16_t RenderScreen::at(int x, int y) const { return pixels[(size_t)(h - 1 - y) * w + x]; }

int RenderScreen::countNot(uint16_t colour) const {
  int n = 0;
  for (uint16_t p : pixels) n += p != colour;
  return n;
}

std::string RenderScreen::writePng(const std::string &name) const {
  std::string out = ::testing::TempDir() + name + ".png";
  EXPECT_EQ(rasterWritePng(&screen->colour, out), 0);
  return out;
}

void RenderScreen::expectGolden(const std::string &name) const {
  std::string golden = std::string(KELDA_SOURCE_DIR) + "/libraries/render/tests/golden/" + name +
                       ".png";
  // Only the variable's presence counts; an empty value also rewrites the golden.
  if (getenv("KELDA_UPDATE_GOLDEN") != nullptr) {
    EXPECT_EQ(rasterWritePng(&screen->colour, golden), 0);
    return;
  }
  std::string out = writePng(name);
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, golden.c_str()))
      << "golden image missing: " << golden << "; this run's image is " << out;
  // The format has to be set before PNG_IMAGE_SIZE, which computes the buffer size from it.
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> ref(PNG_IMAGE_SIZE(img));
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, ref.data(), 0, nullptr));
  // The loop indexes ref by this screen's size, so a golden of another size has to stop here.
  ASSERT_EQ((int)img.width, w);
  ASSERT_EQ((int)img.height, h);
  int differ = 0;
  for (int r = 0; r < h; r++)
    for (int c = 0; c < w; c++) {
      uint32_t v = pixels[(size_t)r * w + c];
      // Widens each channel to 8 bits, rounding down: red 16 becomes 16 * 255 / 31 = 131. With no
      // tolerance below, this has to match the bytes rasterWritePng puts in the golden.
      uint8_t rgb[3] = {(uint8_t)((v >> 11) * 255 / 31), (uint8_t)(((v >> 5) & 63) * 255 / 63),
                        (uint8_t)((v & 31) * 255 / 31)};
      differ += memcmp(rgb, &ref[((size_t)r * w + c) * 3], 3) != 0;
    }
  EXPECT_EQ(differ, 0) << name << " differs from its golden image; see " << out;
}

namespace {
Url *privateUrl(const std::string &text) {
  uint16_t *wide = ustrdupchar(text.c_str());
  Url *url = Url_createPrivate(wide);
  Pal_Mem_free(wide);
  return url;
}
const char kSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kMap[] = "[Library]\nArial:Helvetica:sans-serif:verdana,,,,,,LiberationSans-Regular.ttf\n"
                    "[Defaults]\n*:sans-serif\n";
} // namespace

int RenderFonts::start(int32_t size) {
  if (access(kSans, R_OK) != 0) return 1;
  if (Fs_initialise(ctx, Fs_Systems_registerFileFss) != 0) return 1;
  char tmpl[] = "/tmp/kelda_render_fonts_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  // A non-empty dir tells the destructor that there is a directory to remove.
  dir = tmpl;
  mkdir((dir + "/engine").c_str(), 0700);
  mkdir((dir + "/host").c_str(), 0700);
  if (symlink(kSans, (dir + "/host/LiberationSans-Regular.ttf").c_str()) != 0) return 1;
  std::ofstream(dir + "/engine/map") << kMap;
  engineUrl = privateUrl("file://root" + dir + "/engine/");
  url = privateUrl("file://root" + dir + "/host/");
  // Parks the current fonts so that Font_initialise begins with an empty slot; the destructor puts
  // them back.
  savedFonts = Fonts_slot(ctx)->fonts;
  Fonts_slot(ctx)->fonts = nullptr;
  savedProperties = ctx->properties;
  if (ctx->properties == nullptr) {
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"rendertest");
    ownProperties = true;
  }
  if (Font_initialise(ctx, engineUrl) != 0) return 1;
  // Set before the steps that can still fail, so the destructor finalises the engine even when
  // start returns 1.
  ready = true;
  if (Font_installFonts(ctx, url) != 0) return 1;
  const char *name = "Arial";
  if (Font_open(ctx, &name, 1, 3, nullptr, &font) != 0) return 1;
  attrs.font = font;
  // 16.16 fixed point: size 12 is stored as 786432.
  attrs.fontSize = size << 16;
  return 0;
}

RenderFonts::~RenderFonts() {
  Font_close(font);
  if (ready) Font_finalise(ctx);
  if (ownProperties) {
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = savedProperties;
  }
  Fonts_slot(ctx)->fonts = savedFonts;
  Url_destroy(url);
  Url_destroy(engineUrl);
  if (!dir.empty()) {
    std::string cmd = "rm -rf " + dir;
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  if (!dir.empty()) Fs_finalise(ctx, Fs_Systems_registerFileFss);
}

void RenderTest_withBoxOutline(RenderScreen &screen, const BoundingBox &b, const Wasp_Transform &view,
                               const std::function<void(Wasp_Figure *)> &draw) {
  Wasp_Path *p = nullptr;
  ASSERT_EQ(Wasp_Path_create(&p, 0x10000), 0);
  // The path starts at the origin and t carries the position: x from 1300 to 40123 becomes 0 to
  // 38823, moved by 1300.
  const BoundingBox inner = {0, 0, b.x1 - b.x0, b.y1 - b.y0};
  ASSERT_EQ(Wasp_Path_box(p, &inner), 0);
  Wasp_Transform t = {0x10000, 0, 0, 0x10000, b.x0, b.y0};
  Wasp_Transform_update(&t, &view);
  Wasp_Figure *figure = screen.screen->figure;
  figure->shapeKind = Wasp_FigureShape_Path;
  figure->shape.path = {};
  figure->shape.path.path = p;
  figure->shape.path.level = 3;
  figure->shape.path.transform = &t;
  figure->shape.path.fillRule = 1;
  draw(figure);
  // The figure points at p and the local t, so it is emptied before either goes away.
  figure->shape.path = {};
  Wasp_Path_destroy(p);
}
