// The UI gallery's "image" screen: four image controls of the UE2 API over
// a window, each showing a corpus picture (KELDA_GALLERY_CORPUS names the
// corpus folder) decoded in the background. Until a tap on one of them asks
// for the pictures each shows its loading placeholder (a grey card with a
// dark cross); once asked for, the pictures replace the placeholders as
// they are decoded, and a picture that cannot be decoded shows the damaged
// placeholder (a red card with a white cross, set for each failure kind,
// indexes 1 to 3). Both placeholders are BMP files the screen writes into a
// folder of its own in TMPDIR (/tmp when unset). The tap sets the request
// bits 0x7: the picture's size, its fill prepared for the display, decoded
// through the queue.
//
// The images (window 1024 × 768 or the screen's size, dark grey 0x263238),
// each 220 × 165, in rows at y 60, 290 and 520 and columns at x 40, 290,
// 540 and 790:
//   id 2   jpeg/cat.jpg (progressive)
//   id 3   jpeg/Landscape_0.jpg, thumbnail policy 2, subsampled to fit the
//          control's pixels (mode 2)
//   id 4   png/basn2c16.png
//   id 5   png/broken_data_stream.png          damaged
//   id 6   jpeg/truncated_jpeg.jpg             cut short: shown as far as it
//                                              goes (its picture is noise)
//   id 7   png/xc9n2c08.png                    damaged
//   id 8   gif/zero_width.gif                  damaged
//   id 9   bmp/Bad_unusual_extend_buffer_usage.bmp, damaged, its header
//          claiming far more than the memory cap; the control would take
//          the picture's size (auto-resize) but keeps its own
//   id 10  jpeg/Landscape_0.jpg, fixed subsample levels 2 and 2 (mode 0)
//   id 11  jpeg/Landscape_0.jpg, levels 0 to 3 from the scale (mode 1)
//   id 12  jpeg/Landscape_0.jpg, thumbnail policy 6
// Trace lines begin "Gallery: image ":
//   ready                    the window is shown, the pictures not asked for
//                            (their sizes are read when first drawn: a
//                            picture whose header cannot be read fails then)
//   asked                    a tap asked for the pictures
//   decode id=N code=0xC     a decode event (0x8 adds " error=0xE", the
//                            failure's code)
//   settled                  every picture arrived or failed
//   size id=9 WxH            the size of the control that takes its
//                            picture's size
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

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryImage_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryImageID = 0x7E570021;
const char *const Name = "image";

struct Picture {
  int32_t id;
  int x, y;
  const char *file;
  int32_t subsample, first, second, policy; // subsample mode -1: none set
  int autoResize;
};
const Picture Pictures[] = {
    {2, 40, 60, "jpeg/cat.jpg", -1, 0, 0, 0, 0},
    {3, 290, 60, "jpeg/Landscape_0.jpg", 2, 0, 220 * 165, 2, 0},
    {4, 540, 60, "png/basn2c16.png", -1, 0, 0, 0, 0},
    {5, 790, 60, "png/broken_data_stream.png", -1, 0, 0, 0, 0},
    {6, 40, 290, "jpeg/truncated_jpeg.jpg", -1, 0, 0, 0, 0},
    {7, 290, 290, "png/xc9n2c08.png", -1, 0, 0, 0, 0},
    {8, 540, 290, "gif/zero_width.gif", -1, 0, 0, 0, 0},
    {9, 790, 290, "bmp/Bad_unusual_extend_buffer_usage.bmp", -1, 0, 0, 0, 1},
    {10, 40, 520, "jpeg/Landscape_0.jpg", 0, 2, 2, 0, 0},
    {11, 290, 520, "jpeg/Landscape_0.jpg", 1, 0, 3, 0, 0},
    {12, 540, 520, "jpeg/Landscape_0.jpg", -1, 0, 0, 6, 0}};
const int Count = sizeof Pictures / sizeof Pictures[0];

struct Scene : GalleryScreen_UE2 {
  UE2Image *images[Count] = {};
  std::string folder;
  std::atomic<bool> asked{false};
  std::atomic<int> settledCount{0};
  bool settled[Count] = {};
  bool saidSettled = false;
  int quiet = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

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
  if (scene != nullptr) GalleryScreen_applicationGone(scene, destroyScene);
}

/* ---- building ---- */

// An image control showing a corpus picture once asked for, with the
// screen's loading and damaged placeholders.
UE2Image *makeImage(const Picture &p, const char *corpus) {
  UE2Image *image = nullptr;
  if (!ok(UE2Image_create(scene->app, nullptr, p.id, p.x, p.y, &image), "create")) return nullptr;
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
  if (p.policy != 0) ok(UE2Image_setThumbnailDisplay(image, p.policy), "setThumbnailDisplay");
  if (p.subsample >= 0) ok(UE2Image_setSubsampleMode(image, p.subsample, p.first, p.second), "setSubsampleMode");
  std::string path = std::string("file://root") + corpus + "/" + p.file;
  ok(UE2Image_setBackgroundProperties(image, 5, 0, 8, p.autoResize, 3, path.c_str(), 0), "background");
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
  GalleryScreen_closeScene(scene);
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H) ||
      !GalleryScreen_openApplication(scene, "image gallery", 0x57, onDestroy) || !GalleryScreen_openWindow(scene, 1))
    return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x263238, 2, 255, 0), "window colour");
  const char *tmp = getenv("TMPDIR");
  std::string made = std::string(tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp") + "/kelda-gallery-image-XXXXXX";
  if (mkdtemp(made.data()) == nullptr) return false;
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
  return GalleryScreen_pointer(scene, sink, e);
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  GalleryScreen_dropSinks(scene);
  destroyScene();
  GalleryScreen_closeDisplay(scene);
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
    if (!GalleryScreen_begin(scene, rt, Name, GalleryImageID, tearDown)) say("set-up failed");
  }
  if (scene != nullptr && GalleryScreen_show(scene, buildScene, onPointer, nullptr) && scene->asked && !scene->gone) {
    bool all = scene->settledCount.load() >= Count || scene->images[0] == nullptr;
    if (all && !scene->saidSettled) {
      scene->saidSettled = true;
      say("settled");
      // The picture that sizes its control, when its size is known.
      int32_t w = 0, h = 0;
      if (scene->images[7] != nullptr && ok(UE2Image_getDimensions(scene->images[7], &w, &h), "getDimensions"))
        say("size id=9 " + std::to_string(w) + "x" + std::to_string(h));
    }
    busy = !all || scene->quiet++ < 5;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
