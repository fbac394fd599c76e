// The UI gallery's "effects3d" screen: boxes of the "effects" screen's
// pattern, each drawn by a display client that the animation effects layer
// has taken over, in a display manager over a 5-6-5 picture of the host's
// screen. Properties sent to the layers' animatees put effect clients under
// them: the first box is cached as an image (caching value 2), the second
// is turned 25 degrees about its vertical axis in perspective with a
// reflection below it, the third is tipped 30 degrees about its
// horizontal axis, the fourth is drawn through a 3 x 3 warp mesh whose
// middle point is pulled towards the bottom right.
//
// On a host with GL the screen draws through the GPU layer as the "effects"
// screen does (see gallery_effects.cpp).
//
// Lines: "Gallery: effects3d <cell> <kind>" with the effect kind each layer
// holds (1 cache, 3 the 3D plane, 7 the warp); after each GPU frame
// "Gallery: effects3d gpu <draws>" with the GPU layer's count of draws.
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
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/screen.h"
#include "libraries/rasteriser/wasp_rotate.h"
#include "tests/gallery_effects.h"
#include "tests/gallery_effects3d.h"
#include "tests/gallery_effects_box.h"
#include "ui/animation/animation_effects.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "tests/gallery_screen.h"
#include "apps/tablet-alien/platform/tablet_platform.h"

void GalleryEffects3D_draw(FileViewer_Runtime *rt);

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
  Box boxes[GalleryEffects3D_Cells];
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
    UnidispClient_destroy(&b.base);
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
  Point cells[GalleryEffects3D_Cells];
  GalleryEffects3D_layout(W, H, cells);
  for (int i = 0; i < GalleryEffects3D_Cells; i++) {
    Box *b = &scene->boxes[i];
    GalleryEffectsBox_initialise(b, false);
    IUnidispRefMan_setManager(&b->refMan, scene->root);
    if (UnidispAnimation_prepareForAnimation(ctx, &b->base) != 0) return false;
    Point o = cells[i];
    BoundingBox a = {o.x, o.y, o.x + GalleryEffects_BoxW, o.y + GalleryEffects_BoxH};
    b->origin = o;
    b->area = a;
    UnidispManager_addClient(b->refMan.manager, &b->base, 4, nullptr, i, &o, &a);
  }
  send(&scene->boxes[GalleryEffects3D_Cached], UnidispAnimation_Caching, 2);
  Box *tilted = &scene->boxes[GalleryEffects3D_Tilted];
  send(tilted, UnidispAnimation_Mode3D, GalleryEffects3D_Reflection);
  send(tilted, UnidispAnimation_StepValue, GalleryEffects3D_TiltTurn);
  send(tilted, UnidispAnimation_StepKind, FlipOp_RotateY);
  Box *tipped = &scene->boxes[GalleryEffects3D_Tipped];
  send(tipped, UnidispAnimation_StepValue, GalleryEffects3D_TipTurn);
  send(tipped, UnidispAnimation_StepKind, FlipOp_RotateX);
  int32_t mesh[2 + 18];
  GalleryEffects3D_mesh(mesh);
  Animatee *warped = (Animatee *)UnidispClient_queryInterface(&scene->boxes[GalleryEffects3D_Warped].base,
                                                              iidUnidispAnimatee);
  if (warped != nullptr) Animatee_sendMessage(warped, UnidispAnimation_WarpMesh, (intptr_t)mesh, (int32_t)sizeof mesh);
  for (int i = 0; i < GalleryEffects3D_Cells; i++) {
    UnidispAnimation *l = (UnidispAnimation *)scene->boxes[i].base.object;
    char line[64];
    usnprintfchar(line, sizeof line, "Gallery: effects3d %d %d\n", i, l != nullptr ? l->kind : -1);
    say(line);
  }
  return true;
}

void present() {
  GalleryEffects_present(scene->root, scene->gpu, scene->rt, scene->pixels.data(), scene->width, scene->height,
                         "effects3d");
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
void GalleryEffects3D_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene();
    scene->rt = rt;
    scene->ctx = ctx;
    scene->gpu = GalleryEffects_useGpu(ctx);
    scene->component = GalleryScreen_registerComponent(rt, 0x7E570E02, tearDown);
  }
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (!scene->built || W != scene->width || H != scene->height) {
      destroyScene();
      if (!buildScene(W, H)) say("Gallery: effects3d scene failed\n");
    }
    if (scene->built) {
      present();
      // The cached box is drawn once when placed and once into its image,
      // however often the screen is drawn afterwards.
      char line[64];
      usnprintfchar(line, sizeof line, "Gallery: effects3d cached renders %d\n",
                    scene->boxes[GalleryEffects3D_Cached].renders);
      say(line);
    }
  }
  bool idle = scene->frames >= 3;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (idle) TabletPlatform_reportIdle(ticket);
  else TabletPlatform_reportBusy(ticket);
}
