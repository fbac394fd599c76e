// The UI gallery's "effects" screen: four boxes of one pattern, each drawn
// by a display client that the animation effects layer has taken over, in a
// display manager over a 5-6-5 picture of the host's screen. Properties sent
// to the layers' animatees put effects under them: a box turned and scaled,
// one turned, scaled and faded, a page turn at half progress and a slide
// transition at half progress (these two show the plain box while their
// renderers are not built).
//
// On a host with GL ("Quarel_gpuRendering" set) the screen starts the GPU
// layer and its display manager draws every frame through it, straight
// into the host's window: the boxes paint their rectangles as GPU models
// and the effect layers take their GPU paths. Without GL (headless) it
// draws in software into the picture and copies that to the host.
//
// Lines: "Gallery: effects <cell> <kind>" with the effect kind each layer
// holds (0 none, 4 Flux, 5 page turn, 6 transform); after each frame
// "Gallery: effects gpu <draws>" with the GPU layer's count of draws so
// far when the frame went through the GPU.
#include <stdint.h>
#include <string.h>

#include <vector>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/animatee.h"
#include "libraries/display/animation_prepare.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/gpu/gpu.h"
#include "libraries/gpu/gpu_slot.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "tests/gallery_effects.h"
#include "tests/gallery_effects_box.h"
#include "ui/animation/animation_effects.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "tests/gallery_screen.h"
#include "apps/tablet-alien/platform/tablet_platform.h"

void GalleryEffects_draw(FileViewer_Runtime *rt);

namespace {
// The GPU layer when an effects screen started it (and so stops it).
Kelda_Context *gpuStartedFor = nullptr;
} // namespace

bool GalleryEffects_useGpu(Kelda_Context *ctx) {
  if (Pal_Properties_getInt(ctx, ctx->properties, "Quarel_gpuRendering", 0) == 0) return false;
  if (Gpu_slot(ctx)->gpu == nullptr) {
    if (Gpu_initialise(ctx) != 0) return false;
    gpuStartedFor = ctx;
  }
  return Gpu_isEnabled() != 0;
}

void GalleryEffects_stopGpu() {
  if (gpuStartedFor != nullptr) Gpu_finalise(gpuStartedFor);
  gpuStartedFor = nullptr;
}

void GalleryEffects_present(UnidispClient *root, bool gpu, FileViewer_Runtime *rt, const uint16_t *pixels, int width,
                            int height, const char *name) {
  if (gpu) {
    // Each GPU frame draws the whole screen into the host's window.
    UnidispManager_updateDisplayArea(root, BoundingBox_getMax());
    UnidispManager_commitUpdates(root);
    char line[96];
    usnprintfchar(line, sizeof line, "Gallery: %s gpu %u\n", name, Gpu_getDrawCount());
    AlienDebug_output(line);
  } else {
    UnidispManager_commitUpdates(root);
    GalleryScreen_present565(rt, pixels, width, height, GalleryScreen_Repeat);
  }
}

void GalleryEffects_gpuRect(Wasp_Screen *screen, BoundingBox r, const BoundingBox *clip, uint32_t rgb, int opacity) {
  if (clip != nullptr) BoundingBox_intersect(&r, clip);
  BoundingBox s = {0, 0, Wasp_Screen_getRotWidth(screen), Wasp_Screen_getRotHeight(screen)};
  BoundingBox_intersect(&r, &s);
  if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
  BoundingBox up;
  Wasp_Rotate_displayBoxToScreenUp(&r, &up, screen);
  float x0 = (float)up.x0, y0 = (float)up.y0, x1 = (float)up.x1, y1 = (float)up.y1;
  float vertices[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
  Gpu_VertexBuffer *vb = Gpu_createVertexBuffer(AlienVertexFormat_XYZ, 4, (int)sizeof vertices, vertices, nullptr);
  if (vb == nullptr) return;
  uint32_t alpha = (uint32_t)(opacity < 0 ? 0 : opacity > 255 ? 255 : opacity);
  Gpu_Model model = {};
  MatrixF_setIdentityMatrix((MatrixF *)&model.transform);
  model.vertexBuffer = vb;
  model.colour = Gpu_preMultiplyRGBA((rgb & 0xFFFFFF) << 8 | alpha);
  model.primitiveType = AlienPrimitiveType_TriangleStrip;
  // The rectangle is clipped already; whatever box an effect left set
  // must not clip it.
  Gpu_setBoundingBox(nullptr);
  Gpu_setStandard2dCameraTransform();
  Gpu_setEntireModel(&model);
  Gpu_drawModel(model.primitiveType);
  Gpu_setEntireModel(nullptr);
  Gpu_destroyVertexBuffer(vb);
}

namespace {

int boxRender(void *object, Unidisp_WaspContext *, Wasp_Screen *screen, const Point *origin, const BoundingBox *,
              const BoundingBox *clip, const UnidispChange *, int opacity) {
  GalleryEffectsBox *b = (GalleryEffectsBox *)object;
  if (screen == nullptr) return 0;
  bool gpu = Wasp_Screen_getUsingGpu(screen) != 0;
  b->renders++;
  auto paint = [&](BoundingBox r, uint32_t rgb) {
    if (gpu) {
      GalleryEffects_gpuRect(screen, r, clip, rgb, opacity);
      return;
    }
    if (clip != nullptr) BoundingBox_intersect(&r, clip);
    BoundingBox s = {0, 0, Wasp_Screen_getRotWidth(screen), Wasp_Screen_getRotHeight(screen)};
    BoundingBox_intersect(&r, &s);
    if (r.x0 >= r.x1 || r.y0 >= r.y1) return;
    BoundingBox up;
    Wasp_Rotate_displayBoxToScreenUp(&r, &up, screen);
    uint32_t rgbx = (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
    Wasp_Screen_clearRect(screen, Pixel_Format_r8g8b8x8, rgbx, (uint32_t)(opacity > 255 ? 255 : opacity), &up);
  };
  if (b->background) {
    paint(BoundingBox{-100000, -100000, 100000, 100000}, GalleryEffects_Background);
    return 0;
  }
  const int w = GalleryEffects_BoxW, h = GalleryEffects_BoxH, x = origin->x, y = origin->y;
  paint({x, y, x + w, y + h / 5}, GalleryEffects_boxColour(0, 0));
  paint({x, y + h / 5, x + w / 2, y + h}, GalleryEffects_boxColour(0, h - 1));
  paint({x + w / 2, y + h / 5, x + w, y + h}, GalleryEffects_boxColour(w - 1, h - 1));
  return 0;
}

void *boxQuery(void *object, UnidispIid iid) {
  GalleryEffectsBox *b = (GalleryEffectsBox *)object;
  if (iid == iidUnidispDisplayable) return &b->displayable;
  if (iid == iidUnidispShowing) return &b->showing;
  if (iid == iidUnidispExtent) return &b->extent;
  if (iid == iidUnidispRefMan) return &b->refMan;
  if (iid == iidUnidispChangeMan) return &b->changeMan;
  return nullptr;
}

} // namespace

void GalleryEffectsBox_initialise(GalleryEffectsBox *b, bool background) {
  memset(b, 0, sizeof *b);
  b->background = background;
  UnidispClient_initialise(&b->base, boxQuery, [](void *) {});
  b->base.object = b;
  IUnidispRefMan_initialise(&b->refMan, nullptr);
  IUnidispChangeMan_defaultInit(&b->changeMan, &b->refMan);
  IUnidispDisplayable_defaultInit(&b->displayable, b, boxRender, 0);
  b->showing.object = b;
  b->showing.getFullExtent = [](void *o, Point *origin, BoundingBox *area) {
    *origin = ((GalleryEffectsBox *)o)->origin;
    *area = ((GalleryEffectsBox *)o)->area;
    return 0;
  };
  b->showing.getExtent = [](void *o, BoundingBox *area) {
    *area = ((GalleryEffectsBox *)o)->area;
    return 0;
  };
  b->extent = {b,
               [](void *o, const Point *origin, const BoundingBox *area) {
                 ((GalleryEffectsBox *)o)->origin = *origin;
                 ((GalleryEffectsBox *)o)->area = *area;
                 return 0;
               },
               [](void *, int, int) { return 0; }};
}

namespace {

typedef GalleryEffectsBox Box;

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  Box background;
  Box boxes[GalleryEffects_Cells];
  Box partner; // the incoming panel of the transition, not shown
  bool built = false;
  bool gpu = false; // frames go through the GPU layer
  int frames = 0;
  IUnknownBaseClass *component = nullptr;
};
Scene *scene = nullptr;

void say(const char *line) { AlienDebug_output(line); }

void *hostLock(void *) { return scene->pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

int send(Box *b, uint32_t property, intptr_t value) {
  Animatee *a = (Animatee *)UnidispClient_queryInterface(&b->base, iidUnidispAnimatee);
  return a != nullptr ? Animatee_sendMessage(a, property, value, 0) : 0;
}

void destroyScene() {
  if (!scene->built) return;
  for (Box &b : scene->boxes) {
    UnidispManager_removeClient(scene->root, &b.base);
    UnidispClient_destroy(&b.base); // the layer and its effect
  }
  UnidispManager_removeClient(scene->root, &scene->background.base);
  UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
  UnidispClient_destroy(scene->root);
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->built = false;
}

bool buildScene(int W, int H) {
  Kelda_Context *ctx = scene->ctx;
  scene->width = W;
  scene->height = H;
  scene->pixels.assign((size_t)W * H, 0);
  if (UnidispDisplay_create(ctx, W, H, 96, hostLock, hostUnlock, hostUpdate, noBuffer, noBuffer, scene, 0,
                            &scene->display) != 0 ||
      UnidispManagerDefaultConstructor_create(0, 0, &scene->constructor) != 0 ||
      UnidispClientDisplay_create(ctx, scene->constructor, &scene->root) != 0 ||
      UnidispManager_displayAttach(scene->root, scene->display) != 1)
    return false;
  scene->built = true;
  GalleryEffectsBox_initialise(&scene->background, true);
  Point zero = {0, 0};
  UnidispManager_addClient(scene->root, &scene->background.base, 4, nullptr, -10, &zero, BoundingBox_getMax());
  GalleryEffects_Cell cells[GalleryEffects_Cells];
  GalleryEffects_layout(W, H, cells);
  GalleryEffectsBox_initialise(&scene->partner, false);
  for (int i = 0; i < GalleryEffects_Cells; i++) {
    Box *b = &scene->boxes[i];
    GalleryEffectsBox_initialise(b, false);
    IUnidispRefMan_setManager(&b->refMan, scene->root);
    if (UnidispAnimation_prepareForAnimation(ctx, &b->base) != 0) return false;
    Point o = {cells[i].x, cells[i].y};
    BoundingBox a = {o.x, o.y, o.x + GalleryEffects_BoxW, o.y + GalleryEffects_BoxH};
    b->origin = o;
    b->area = a;
    // Placed through its own manager: the layer passes it on.
    UnidispManager_addClient(b->refMan.manager, &b->base, 4, nullptr, i, &o, &a);
    if (cells[i].rotation != 0) send(b, 15, cells[i].rotation);
    if (cells[i].scale != 0x10000) send(b, 12, cells[i].scale);
    if (cells[i].alpha != 255) send(b, 9, cells[i].alpha);
  }
  send(&scene->boxes[GalleryEffects_Page], 18, 0x8000);
  Box *flux = &scene->boxes[GalleryEffects_Flux];
  send(flux, 69, 0x4000);
  send(flux, 71, (intptr_t)&scene->partner.base);
  send(flux, 72, GalleryEffects_BoxW);
  send(flux, 73, GalleryEffects_BoxH);
  send(flux, 77, 0x8000);
  for (int i = 0; i < GalleryEffects_Cells; i++) {
    UnidispClient *c = &scene->boxes[i].base;
    UnidispAnimation *l = c->queryInterface == scene->background.base.queryInterface
                              ? nullptr
                              : (UnidispAnimation *)c->object;
    char line[64];
    usnprintfchar(line, sizeof line, "Gallery: effects %d %d\n", i, l != nullptr ? l->kind : -1);
    say(line);
  }
  return true;
}

void present() {
  GalleryEffects_present(scene->root, scene->gpu, scene->rt, scene->pixels.data(), scene->width, scene->height,
                         "effects");
  scene->frames++;
}

// With the runtime: the scene goes, then the GPU layer it started.
void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryEffects_stopGpu();
  delete scene;
  scene = nullptr;
}

} // namespace

// Idle once a few frames have been shown.
void GalleryEffects_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene();
    scene->rt = rt;
    scene->ctx = ctx;
    scene->gpu = GalleryEffects_useGpu(ctx);
    scene->component = GalleryScreen_registerComponent(rt, 0x7E570E01, tearDown);
  }
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (!scene->built || W != scene->width || H != scene->height) {
      destroyScene();
      if (!buildScene(W, H)) say("Gallery: effects scene failed\n");
    }
    if (scene->built) present();
  }
  bool idle = scene->frames >= 3;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (idle) TabletPlatform_reportIdle(ticket);
  else TabletPlatform_reportBusy(ticket);
}
