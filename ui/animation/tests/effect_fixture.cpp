#include "ui/animation/tests/effect_fixture.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "libraries/gpu/gpu.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/wasp.h"
#include "libraries/rasteriser/wasp_rotate.h"

namespace {

RecordingManager *man(void *o) { return (RecordingManager *)o; }

void *managerQuery(void *object, UnidispIid iid) {
  RecordingManager *m = man(object);
  return iid == iidUnidispManClient ? &m->manClient : nullptr;
}

PatternClient *pat(void *o) { return (PatternClient *)o; }

// The rectangles as solid quads on the GPU (y up from the screen's foot).
void drawOnGpu(PatternClient *c, Wasp_Screen *screen, const Point *origin, const BoundingBox *clip, int opacity) {
  Gpu_setStandard2dCameraTransform();
  MatrixF identity;
  MatrixF_setIdentityMatrix(&identity);
  Gpu_setModelTransformF(&identity);
  Gpu_setTexture(nullptr);
  for (const PatternRect &r : c->rects) {
    BoundingBox b = {r.box.x0 + origin->x, r.box.y0 + origin->y, r.box.x1 + origin->x, r.box.y1 + origin->y};
    if (clip) BoundingBox_intersect(&b, clip);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
    BoundingBox up;
    Wasp_Rotate_displayBoxToScreenUp(&b, &up, screen);
    float v[4][3] = {{(float)up.x0, (float)up.y0, 0}, {(float)up.x1, (float)up.y0, 0},
                     {(float)up.x0, (float)up.y1, 0}, {(float)up.x1, (float)up.y1, 0}};
    Gpu_VertexBuffer *vb = Gpu_createVertexBuffer(AlienVertexFormat_XYZ, 4, sizeof v, v, nullptr);
    if (vb == nullptr) continue;
    uint32_t alpha = r.alpha * (uint32_t)(opacity > 255 ? 255 : opacity) / 255;
    uint32_t rgba = (r.colour & 0xFF) << 24 | (r.colour >> 8 & 0xFF) << 16 | (r.colour >> 16 & 0xFF) << 8 | alpha;
    Gpu_setVertexBuffer(vb);
    Gpu_setColour(Gpu_preMultiplyRGBA(rgba));
    Gpu_drawModel(AlienPrimitiveType_TriangleStrip);
    Gpu_destroyVertexBuffer(vb);
  }
}

int render(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin,
           const BoundingBox *, const BoundingBox *clip, const UnidispChange *, int opacity) {
  PatternClient *c = pat(object);
  c->renders++;
  c->lastOpacity = opacity;
  c->lastOrigin = *origin;
  if (c->failRender) return c->failRender;
  if (screen == nullptr) return 0;
  if (Wasp_Screen_getUsingGpu(screen)) {
    if (c->drawsOnGpu) drawOnGpu(c, screen, origin, clip, opacity);
    return 0;
  }
  for (const PatternRect &r : c->rects) {
    BoundingBox b = {r.box.x0 + origin->x, r.box.y0 + origin->y, r.box.x1 + origin->x,
                     r.box.y1 + origin->y};
    if (clip) BoundingBox_intersect(&b, clip);
    BoundingBox s = {0, 0, Wasp_Screen_getRotWidth(screen), Wasp_Screen_getRotHeight(screen)};
    BoundingBox_intersect(&b, &s);
    if (b.x0 >= b.x1 || b.y0 >= b.y1) continue;
    BoundingBox up;
    Wasp_Rotate_displayBoxToScreenUp(&b, &up, screen);
    uint32_t alpha = r.alpha * (uint32_t)(opacity > 255 ? 255 : opacity) / 255;
    Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, r.colour, alpha, &up);
  }
  return 0;
}

int isTransparent(void *object) { return pat(object)->transparent; }
int hitTest(void *object, int x, int y, int, UnidispHitData *hits) {
  PatternClient *c = pat(object);
  c->hits++;
  c->lastHit = {x, y};
  return hits ? UnidispHitData_addClient(hits, &c->base) : 0;
}

int capabilities(void *object) { return pat(object)->drawsOnGpu ? 1 : 0; }

void *patternQuery(void *object, UnidispIid iid) {
  PatternClient *c = pat(object);
  if (iid == iidUnidispDisplayable) return &c->displayable;
  if (iid == iidUnidispShowing) return c->answersShowing ? &c->showing : nullptr;
  if (iid == iidUnidispExtent) return &c->extent;
  if (iid == iidUnidispRefMan) return &c->refMan;
  if (iid == iidUnidispChangeMan) return &c->changeMan;
  if (iid == iidUnidispGpu) return c->answersGpu ? &c->gpu : nullptr;
  return nullptr;
}

int move(void *object, const Point *origin, const BoundingBox *area) {
  PatternClient *c = pat(object);
  c->origin = *origin;
  c->area = *area;
  c->moves.push_back(*area);
  return 0;
}

} // namespace

int RecordingManager::count(const char *what) const {
  return (int)std::count(calls.begin(), calls.end(), std::string(what));
}

void RecordingManager_init(RecordingManager *m) {
  UnidispClient_initialise(&m->base, managerQuery, [](void *) {});
  m->base.object = m;
  IUnidispManClient &r = m->manClient;
  memset(&r, 0, sizeof r);
  r.object = m;
  r.addClient = [](void *o, UnidispClient *, int, UnidispClient *, int, const Point *origin,
                   const BoundingBox *area) {
    man(o)->calls.push_back("add");
    man(o)->movedOrigin = *origin;
    man(o)->movedExtent = *area;
    return 0;
  };
  r.replaceClient = [](void *o, UnidispClient *, UnidispClient *) { man(o)->calls.push_back("replace"); };
  r.removeClient = [](void *o, UnidispClient *) { man(o)->calls.push_back("remove"); };
  r.moveClient = [](void *o, UnidispClient *, const Point *origin, const BoundingBox *area) {
    man(o)->calls.push_back("move");
    man(o)->movedOrigin = *origin;
    man(o)->movedExtent = *area;
  };
  r.panClient = [](void *o, UnidispClient *, int, int) { man(o)->calls.push_back("pan"); };
  r.setZ = [](void *, UnidispClient *, int) { return 0; };
  r.getZ = [](void *, UnidispClient *) { return 0; };
  r.updateClientArea = [](void *o, UnidispClient *, const BoundingBox *, const UnidispChange *) {
    man(o)->calls.push_back("update");
  };
  r.updateClientTransparency = [](void *o, UnidispClient *) { man(o)->calls.push_back("transparency"); };
  r.enumerateClientSubareas = [](void *, UnidispClient *, const BoundingBox *box,
                                 UnidispAreaCallback *callback, void *data) { return callback(data, box); };
  r.getClientExtent = [](void *o, UnidispClient *, Point *origin, BoundingBox *area) {
    RecordingManager *m = man(o);
    m->calls.push_back("extent");
    if (!m->hasExtent) return 0;
    *origin = m->origin;
    *area = m->extent;
    return 1;
  };
}

void PatternClient_init(PatternClient *c, int x, int y, int w, int h, uint32_t colour) {
  UnidispClient_initialise(&c->base, patternQuery, [](void *o) { pat(o)->destroyed++; });
  c->base.object = c;
  IUnidispRefMan_initialise(&c->refMan, nullptr);
  IUnidispChangeMan_defaultInit(&c->changeMan, &c->refMan);
  IUnidispDisplayable_defaultInit(&c->displayable, c, render, 0);
  c->displayable.isTransparent = isTransparent;
  c->displayable.hitTest = hitTest;
  c->displayable.getCapabilities = capabilities;
  memset(&c->showing, 0, sizeof c->showing);
  c->showing.object = c;
  c->showing.getFullExtent = [](void *o, Point *origin, BoundingBox *area) {
    *origin = pat(o)->origin;
    *area = pat(o)->area;
    return 0;
  };
  c->showing.getExtent = [](void *o, BoundingBox *area) {
    *area = pat(o)->area;
    return 0;
  };
  c->extent = {c, move, [](void *, int, int) { return 0; }};
  c->gpu = {c, [](void *, Unidisp_WaspContext *, Wasp_Screen *, const Point *, const BoundingBox *,
                  int, void *) { return 0; }};
  c->rects = {{{0, 0, w, h}, colour, 255}};
  c->origin = {x, y};
  c->area = {x, y, x + w, y + h};
}

uint32_t TestScreen_pixel(Wasp_Screen *screen, int x, int y) {
  BoundingBox b = {x, y, x + 1, y + 1}, up;
  Wasp_Rotate_displayBoxToScreenUp(&b, &up, screen);
  const Wasp_Bitmap *bm = &screen->colour;
  int row = bm->height - 1 - up.y0;
  const uint8_t *p = Wasp_Bitmap_pixelAt(bm, up.x0, row);
  if (bm->format == Pixel_Format_r8g8b8x8) return (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
  uint16_t v = (uint16_t)(p[0] | p[1] << 8);
  uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b5 = v & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b5 << 3 | b5 >> 2);
}

Wasp_Screen *TestScreen_create(Kelda_Context *ctx, int w, int h, int format, int rotation,
                               uint32_t colour) {
  Wasp_Screen *s = nullptr;
  void *pixels = Pal_Mem_calloc((size_t)w * h + 16, 4);
  if (Wasp_Screen_create(ctx, &s, w, h, format, 96, pixels) != 0) {
    Pal_Mem_free(pixels);
    return nullptr;
  }
  s->colour.ownsPixels = 1;
  Wasp_Screen_setRotation(s, rotation);
  uint32_t rgbx = ((colour >> 16) & 0xFF) | (colour & 0xFF00) | ((colour & 0xFF) << 16);
  Wasp_Screen_clear(s, Pixel_Format_r8g8b8x8, rgbx);
  return s;
}

void TestScreen_dump(Wasp_Screen *screen, const char *name) {
  const char *dir = getenv("EFFECTS_TEST_DUMP");
  if (dir == nullptr) return;
  std::string path = std::string(dir) + "/" + name + ".ppm";
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  int w = Wasp_Screen_getRotWidth(screen), h = Wasp_Screen_getRotHeight(screen);
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t p = TestScreen_pixel(screen, x, y);
      unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      fwrite(rgb, 1, 3, f);
    }
  fclose(f);
}
