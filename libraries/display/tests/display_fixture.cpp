/*
 * Builds the rectangle client shared by the display tests and dumps bitmaps for viewing. One query
 * function hands out the interfaces embedded in a TestRect, and its render callback records what
 * it was asked to draw before painting. On a screen without an alpha plane it paints through
 * TestRect_paint, so a picture drawn directly with that function can be compared with a rendered
 * one.
 */
#include "libraries/display/tests/display_fixture.h"

#include <string>

#include "libraries/rasteriser/wasp_rotate.h"

static void *rectQuery(void *object, UnidispIid iid) {
  TestRect *r = (TestRect *)object;
  if (iid == iidUnidispDisplayable)
    return &r->displayable;
  if (iid == iidUnidispRefMan)
    return &r->refMan;
  if (iid == iidUnidispShowing)
    return &r->showing;
  if (iid == iidUnidispChangeMan)
    return &r->changeMan;
  return nullptr;
}

// The test owns the rectangle, so destroying it as a client frees nothing; TestRect_destroy does
// that.
static void rectNoDestroy(void *) {}

static int rectRender(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *,
                      const BoundingBox *, const BoundingBox *clip, const UnidispChange *change,
                      int) {
  TestRect *r = (TestRect *)object;
  r->renders++;
  // Boxes exclude x1 and y1: a clip of {20, 10, 50, 30} adds 30 * 20 = 600. The product is taken
  // in 64 bits.
  r->painted += (int64_t)(clip->x1 - clip->x0) * (clip->y1 - clip->y0);
  r->lastHadChange = change != nullptr;
  if (r->logClips)
    r->clips.push_back(*clip);
  if (Wasp_Screen_getAsAlphaBitmap(screen)) {
    // A snapshot with a mask: the colour with its coverage, for blending later.
    BoundingBox u;
    Wasp_Rotate_unrotateBoxInScreen(clip, &u, screen, 1);
    int32_t h = screen->colour.height;
    // Rows are counted from the opposite edge here: in a plane 64 high, rows 10 to 30 become 34 to
    // 54.
    BoundingBox up{u.x0, h - u.y1, u.x1, h - u.y0};
    Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, r->colour, r->transparent ? 0x90 : 255,
                          &up);
    return 0;
  }
  TestRect_paint(r, Wasp_Screen_getAsBitmap(screen), clip);
  return 0;
}

static int rectTransparent(void *object) { return ((TestRect *)object)->transparent; }

TestRect *TestRect_create(Kelda_Context *ctx, uint32_t colour, int transparent) {
  TestRect *r = new TestRect();
  UnidispClient_initialise(&r->base, rectQuery, rectNoDestroy);
  // The callbacks cast this pointer straight back to TestRect.
  r->base.object = r;
  IUnidispRefMan_initialise(&r->refMan, nullptr);
  IUnidispDisplayable_defaultInit(&r->displayable, r, rectRender, 0);
  r->displayable.isTransparent = rectTransparent;
  IUnidispShowing_defaultInit(&r->showing, &r->base);
  IUnidispChangeMan_defaultInit(&r->changeMan, &r->refMan);
  DispKit_Brush_create(ctx, &r->brush);
  r->colour = colour;
  r->transparent = transparent;
  return r;
}

void TestRect_destroy(TestRect *r) {
  DispKit_Brush_destroy(r->brush);
  delete r;
}

void TestRect_paint(TestRect *r, Wasp_Bitmap *bitmap, const BoundingBox *box) {
  r->setBrush();
  DispKit_Brush_paint(r->brush, bitmap, box);
}

void TestDump(const char *name, const Wasp_Bitmap *bitmap) {
  const char *dir = getenv("DISPLAY_TEST_DUMP");
  if (!dir)
    return;
  int w = Wasp_Bitmap_getRotWidth(bitmap), h = Wasp_Bitmap_getRotHeight(bitmap);
  std::string path = std::string(dir) + "/" + name + ".ppm";
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      BoundingBox p{x, y, x + 1, y + 1}, u;
      // The loop walks positions as shown; each is mapped back to the buffer pixel behind it.
      Wasp_Rotate_unrotateBox(&p, &u, bitmap, 1);
      uint16_t v = *(const uint16_t *)Wasp_Bitmap_pixelAt(bitmap, u.x0, u.y0);
      // Widening by shifts leaves the low bits zero, so full red 0xF800 is written as 248, not
      // 255.
      unsigned char rgb[3] = {(unsigned char)((v >> 11) << 3), (unsigned char)(((v >> 5) & 63) << 2),
                              (unsigned char)((v & 31) << 3)};
      fwrite(rgb, 1, 3, f);
    }
  fclose(f);
}
