// The UI gallery's "image" screen: four image controls of the UE2 API over
// a window, each showing a corpus picture (KELDA_GALLERY_CORPUS names the
// corpus folder) decoded in the background. Until a tap on one of them asks
// for the pictures each shows its loading placeholder (a grey card with a
// dark cross); once asked for, the pictures replace the placeholders as
// they are decoded, and a picture that cannot be decoded shows the damaged
// placeholder (a red card with a white cross, set for each failure kind,
// indexes 1 to 3). Both placeholders are BMP files the screen writes into a
// folder of its own under /tmp. The tap sets the request bits 0x7: the
// picture's size, its fill prepared for the display, decoded through the
// queue.
//
// The images (window 1024 × 768 or the screen's size, dark grey 0x263238),
// each 220 × 165 at y 60:
//   id 2 at x 40    jpeg/cat.jpg (progressive)
//   id 3 at x 290   jpeg/Landscape_0.jpg, thumbnail policy 2, its pixels
//                   subsampled to fit the control (mode 2)
//   id 4 at x 540   png/basn2c16.png
//   id 5 at x 790   png/broken_data_stream.png (damaged)
// Trace lines begin "Gallery: image ":
//   ready                    the window is shown, the pictures not asked for
//                            (their sizes are read when first drawn)
//   asked                    a tap asked for the pictures
//   decode id=N code=0xC     a decode event (0x8 adds " error=0xE", the
//                            failure's code)
//   settled                  every picture arrived or failed
//   gone                     the application's destroy handler took it down
// Redraws answer the script's "wait idle" as busy from the tap until every
// picture has settled.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/fileviewer/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/core/screen_db.h"
#include "libraries/display/display.h"
#include "libraries/display/manager_default.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/component_mgr.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/interfaces/control_manager.h"
#include "ui/ue2/ue2_image.h"
#include "ui/ue2/ue2_members.h"
#include "ui/ue2/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryImage_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryImageID = 0x7E570021;

struct Picture {
  int32_t id;
  int x;
  const char *file;
};
const Picture Pictures[] = {{2, 40, "jpeg/cat.jpg"},
                            {3, 290, "jpeg/Landscape_0.jpg"},
                            {4, 540, "png/basn2c16.png"},
                            {5, 790, "png/broken_data_stream.png"}};
const int Count = sizeof Pictures / sizeof Pictures[0];

struct Scene {
  FileViewer_Runtime *rt = nullptr;
  Kelda_Context *ctx = nullptr;
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
  UnidispDisplay *display = nullptr;
  UnidispClient *constructor = nullptr, *root = nullptr;
  IControlMgrClass *manager = nullptr;
  UE2Application *app = nullptr;
  UE2Window *window = nullptr;
  UE2Image *images[Count] = {};
  IUIEventHandlerClass *pointerSink = nullptr, *previousPointer = nullptr;
  IUnknownBaseClass *component = nullptr;
  GalleryScreen_Stroke stroke;
  std::string folder;
  std::atomic<bool> asked{false};
  std::atomic<int> settledCount{0};
  bool settled[Count] = {};
  bool saidSettled = false, gone = false;
  int quiet = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { AlienDebug_output(("Gallery: image " + line + "\n").c_str()); }

bool ok(UE2Error *e, const char *what) {
  if (e == nullptr) return true;
  int n = 0;
  UE2Error_getNumber(e, &n);
  char line[96];
  snprintf(line, sizeof line, "%s failed 0x%X", what, (unsigned)n);
  say(line);
  UE2Error_destroy(e);
  return false;
}

void *hostLock(void *) { return scene->pixels.data(); }
void hostUnlock(void *, UnidispDisplay *) {}
void hostUpdate(void *, int, int, int, int) {}
void *noBuffer(void *) { return nullptr; }

// Called with the component lock held.
void present() {
  if (scene == nullptr || scene->root == nullptr) return;
  UnidispManager_commitUpdates(scene->root);
  GalleryScreen_present565(scene->rt, scene->pixels.data(), scene->width, scene->height, GalleryScreen_Shift);
}

// Writes a w × h 24-bit BMP of colour(x, y) = 0xRRGGBB into the folder.
template <typename F> bool writeBmp(const char *name, int w, int h, F colour) {
  int row = (w * 3 + 3) & ~3;
  uint32_t size = 54 + (uint32_t)row * h;
  uint8_t header[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; i++) header[at + i] = (uint8_t)(v >> (8 * i));
  };
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  header[26] = 1;
  header[28] = 24;
  FILE *f = fopen((scene->folder + "/" + name).c_str(), "wb");
  if (f == nullptr) return false;
  fwrite(header, 1, sizeof header, f);
  std::vector<uint8_t> line((size_t)row);
  for (int y = h - 1; y >= 0; y--) { // bottom row first
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y);
      line[(size_t)x * 3] = (uint8_t)c;
      line[(size_t)x * 3 + 1] = (uint8_t)(c >> 8);
      line[(size_t)x * 3 + 2] = (uint8_t)(c >> 16);
    }
    fwrite(line.data(), 1, line.size(), f);
  }
  fclose(f);
  return true;
}

// Decode events, on the UE2 event thread.
void onDecode(uintptr_t, uintptr_t control, uintptr_t code, uintptr_t error, void *) {
  if (scene == nullptr) return;
  int32_t id = 0;
  ok(UE2Image_getID((UE2Image *)control, &id), "getID");
  char line[96];
  int n = 0;
  if (error != 0) UE2Error_getNumber((UE2Error *)error, &n);
  if (error != 0)
    snprintf(line, sizeof line, "decode id=%d code=0x%X error=0x%X", id, (unsigned)code, (unsigned)n);
  else
    snprintf(line, sizeof line, "decode id=%d code=0x%X", id, (unsigned)code);
  say(line);
  int at = id - 2;
  if (at >= 0 && at < Count && !scene->settled[at] && (code == 0x100 || code == 0x8)) {
    scene->settled[at] = true;
    scene->settledCount++;
  }
}

// A tap on a picture asks for every picture.
void onTap(uintptr_t, uintptr_t, uintptr_t, uintptr_t, void *) {
  if (scene == nullptr || scene->asked) return;
  scene->asked = true;
  say("asked");
  for (UE2Image *image : scene->images)
    if (image != nullptr) ok(UE2Image_setAsyncRequest(image, 0x7), "setAsyncRequest");
}

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene == nullptr) return;
  Comp_lock(scene->ctx);
  destroyScene();
  scene->app = nullptr;
  scene->gone = true;
  Comp_unlock(scene->ctx);
  say("gone");
}

/* ---- building ---- */

// An image control showing a corpus picture once asked for, with the
// screen's loading and damaged placeholders.
UE2Image *makeImage(const Picture &p, const char *corpus) {
  UE2Image *image = nullptr;
  if (!ok(UE2Image_create(scene->app, nullptr, p.id, p.x, 60, &image), "create")) return nullptr;
  ok(UE2Image_setDimensions(image, 220, 165), "setDimensions");
  std::string loading = "file://root" + scene->folder + "/loading.bmp";
  std::string damaged = "file://root" + scene->folder + "/damaged.bmp";
  ok(UE2Image_setPlaceholder(image, 0, loading.c_str()), "loading placeholder");
  // Indexes 1 to 3 are the failure kinds: damaged, unreachable, unknown.
  for (uint32_t index = 1; index <= 3; index++)
    ok(UE2Image_setPlaceholder(image, index, damaged.c_str()), "damaged placeholder");
  // Decoded in the background, nothing asked for until the tap.
  ok(UE2Image_setDecodeMode(image, 1), "setDecodeMode");
  ok(UE2Image_setAsyncRequest(image, 0), "setAsyncRequest");
  if (p.id == 3) {
    ok(UE2Image_setThumbnailDisplay(image, 2), "setThumbnailDisplay");
    ok(UE2Image_setSubsampleMode(image, 2, 0, 220 * 165), "setSubsampleMode");
  }
  std::string path = std::string("file://root") + corpus + "/" + p.file;
  ok(UE2Image_setBackgroundProperties(image, 5, 0, 3, path.c_str(), 0), "background");
  ok(UE2Image_setOnDecodeHandler(image, onDecode, nullptr, 0x7FF), "decode handler");
  ok(UE2Image_setOnMouseHandler(image, onTap, nullptr, 0x8), "mouse handler"); // ups
  ok(UE2Window_addControl(scene->window, &image->control), "addControl");
  return image;
}

void destroyScene() {
  for (UE2Image *&image : scene->images) {
    UE2Image_destroy(image);
    image = nullptr;
  }
  UE2Window_destroy(scene->window);
  scene->window = nullptr;
  if (scene->manager != nullptr) ComponentManager_unregisterComponent(scene->rt->manager, &scene->manager->base);
}

void destroyDisplay() {
  IUnknown_release(scene->manager);
  scene->manager = nullptr;
  if (scene->root != nullptr) {
    UnidispDisplay_destroy(UnidispManager_displayDetach(scene->root));
    UnidispClient_destroy(scene->root);
  }
  UnidispClient_destroy(scene->constructor);
  scene->root = scene->constructor = nullptr;
  scene->display = nullptr;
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
  if (ControlManager_create(ctx, scene->root, 0, &scene->manager) != 0) return false;
  IErrorClass *e = ComponentManager_registerComponent(scene->rt->manager, &scene->manager->base);
  if (e != nullptr) {
    IUnknown_release(e);
    return false;
  }
  if (scene->app == nullptr) {
    if (!ok(UE2Application_create(scene->rt->client, "image gallery", 0x57, &scene->app), "application"))
      return false;
    ok(UE2Application_setOnDestroyHandler(scene->app, onDestroy, nullptr), "destroy handler");
    ok(UE2Application_start(scene->app, 0), "start");
  }
  if (!ok(UE2Window_create(scene->app, nullptr, 1, 0, 0, &scene->window), "window")) return false;
  ok(UE2Window_setDimensions(scene->window, W, H), "window size");
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  char made[] = "/tmp/kelda-gallery-image-XXXXXX";
  if (mkdtemp(made) == nullptr) return false;
  scene->folder = made;
  bool written =
      writeBmp("loading.bmp", 44, 33,
               [](int x, int y) { return (x - y * 4 / 3 == 0 || x + y * 4 / 3 == 43) ? 0x303030u : 0xB0B0B0u; }) &&
      writeBmp("damaged.bmp", 44, 33, [](int x, int y) {
        return (std::abs(x - y * 4 / 3) <= 1 || std::abs(x + y * 4 / 3 - 43) <= 1) ? 0xFFFFFFu : 0xC03030u;
      });
  const char *corpus = getenv("KELDA_GALLERY_CORPUS");
  if (!written) say("placeholders not written");
  if (corpus == nullptr) say("no corpus");
  for (int i = 0; i < Count && corpus != nullptr; i++) scene->images[i] = makeImage(Pictures[i], corpus);
  ok(UE2Window_show(scene->window), "show");
  say("ready");
  return true;
}

int onPointer(IUIEventHandlerClass *sink, const UIEvent *e) {
  if (scene == nullptr) return 0;
  int consumed = GalleryScreen_routePointer(scene->manager, sink, scene->previousPointer, &scene->stroke, e, nullptr);
  if (scene->manager == nullptr) return consumed;
  present();
  return consumed != 0 ? consumed : 1;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  if (scene->pointerSink != nullptr) {
    IUnknown_release(IUIEventComponent_registerForEvents(scene->rt->uiEvents, 0, scene->pointerSink));
    IUnknownBaseClass_release(&scene->pointerSink->sink.base);
    scene->pointerSink = nullptr;
  }
  destroyScene();
  destroyDisplay();
  if (!scene->folder.empty()) {
    unlink((scene->folder + "/loading.bmp").c_str());
    unlink((scene->folder + "/damaged.bmp").c_str());
    rmdir(scene->folder.c_str());
  }
  delete scene;
  scene = nullptr;
}

} // namespace

// Draws the screen: sets it up on the first call and copies the picture to
// the host; busy from the tap until every picture has settled.
void GalleryImage_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = false;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    scene->rt = rt;
    scene->ctx = ctx;
    scene->component = GalleryScreen_registerComponent(rt, GalleryImageID, tearDown);
    if (scene->component == nullptr) say("set-up failed");
  }
  Kelda_Screen *ks = rt->screen != nullptr ? rt->screen->screen : nullptr;
  if (scene != nullptr && ks != nullptr && rt->client != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    if (!scene->gone && scene->manager == nullptr) {
      if (!buildScene(W, H)) say("scene failed");
      scene->previousPointer = rt->uiEvents->pointerHandler;
      scene->pointerSink = GalleryScreen_sink(rt, UIEvent_Pointer, onPointer);
    }
    if (scene->manager != nullptr) present();
    if (scene->asked && !scene->gone) {
      bool all = scene->settledCount.load() >= Count || scene->images[0] == nullptr;
      if (all && !scene->saidSettled) {
        scene->saidSettled = true;
        say("settled");
      }
      busy = !all || scene->quiet++ < 5;
    }
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
