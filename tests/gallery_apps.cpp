// The gallery's "apps" screen: the gallery runs as a UE2 application
// ("gallery") with its model, theme, strings and resource definitions
// (tests/data/gallery, found at the resource path KELDA_GALLERY_RESOURCES
// names, "/gallery" under the engine's folder when unset), in the
// locale KELDA_GALLERY_LOCALE (en-gb when unset), beside a second
// application ("second"). The key "s" switches the foreground application;
// the key-up of 0xE001 writes "screengrab.bmp" into the engine's folder.
//
// Trace lines: "Gallery: apps string <id> <text>", "Gallery: apps model
// <window width> <title height>", "Gallery: apps definition <first line>",
// "Gallery: apps <name> start", "... foreground", "... background",
// "Gallery: apps resize <stage> <width>x<height> <rotation>", "Gallery: apps
// keyboard <flag> <shown>", "Gallery: apps rectangle <width>x<height>",
// "Gallery: apps key <code> <pressed>" (keys the foreground's main panel
// takes) and "Gallery: apps screenshot <file>".
//
// The screen shows the model's window colour over the whole buffer, a band
// at the bottom of the buffer in the theme's colour, and, while the
// on-screen keyboard covers part of the screen, that part in grey.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/application.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ui_events.h"
#include "tests/gallery_paint.h"

void drawApps(FileViewer_Runtime *rt);

namespace {

struct Apps {
  FileViewer_Runtime *rt = nullptr;
  UE2Application *gallery = nullptr;
  UE2Application *second = nullptr;
  IUnknownBaseClass *panels[2] = {};
  int activeHeight = 0; // 0: the whole screen is active
  uint32_t window = 0x3060a0ffu, band = 0xe0a020ffu;
  bool made = false;
} apps;

void say(const char *format, const char *text, long a = 0, long b = 0, long c = 0, long d = 0) {
  char line[256];
  usnprintfchar(line, sizeof line, format, text, a, b, c, d);
  AlienDebug_output(line);
}

const char *nameOf(UE2Application *app) { return app == apps.gallery ? "gallery" : "second"; }

/* ---- the main panels: stand-ins that take keys and screenshots ---------------------------- */

struct Panel {
  IUnknownBaseClass base;
  int index;
};

int panelProcess(IUnknownBaseClass *, const UIEvent *e) {
  if (e->type != UIEvent_Key) return 0;
  say("Gallery: apps key %s%ld %ld\n", "", e->words[0], e->words[1]);
  return 1;
}

// A 24-bit BMP of the screen's buffer as it is held.
IErrorClass *panelScreenshot(IUnknownBaseClass *, const char *file) {
  FileViewer_Runtime *rt = apps.rt;
  Kelda_Screen *ks = rt->screen->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(rt->screen);
  if (base != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    int bytes = ks->pixelFormat == Pixel_Format_r8g8b8x8 ? 4 : 2;
    size_t stride = Wasp_Bitmap_naturalStride(W, ks->pixelFormat);
    int row = (W * 3 + 3) & ~3;
    uint32_t size = 54u + (uint32_t)row * (uint32_t)H;
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; i++) header[at + i] = (uint8_t)(v >> (8 * i));
    };
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, (uint32_t)W);
    put32(22, (uint32_t)H);
    header[26] = 1;
    header[28] = 24;
    // The name is a file in the engine's folder, as "file:///<name>" is.
    char path[512];
    const char *folder = getenv("KELDA_DIRECTORY");
    snprintf(path, sizeof path, "%s/%s", folder != nullptr ? folder : ".", file);
    FILE *f = fopen(path, "wb");
    if (f != nullptr) {
      fwrite(header, 1, sizeof header, f);
      uint8_t *line = (uint8_t *)calloc(1, (size_t)row);
      for (int y = H - 1; y >= 0 && line != nullptr; y--) {
        for (int x = 0; x < W; x++) {
          const uint8_t *p = base + (size_t)y * stride + (size_t)x * bytes;
          uint8_t r, g, b;
          if (bytes == 4) {
            r = p[0], g = p[1], b = p[2];
          } else {
            uint16_t v;
            memcpy(&v, p, 2);
            r = (uint8_t)((v >> 11) << 3), g = (uint8_t)(((v >> 5) & 63) << 2), b = (uint8_t)((v & 31) << 3);
          }
          line[x * 3] = b, line[x * 3 + 1] = g, line[x * 3 + 2] = r;
        }
        fwrite(line, 1, (size_t)row, f);
      }
      free(line);
      fclose(f);
    }
  }
  IScreen_unlock(rt->screen);
  say("Gallery: apps screenshot %s\n", file);
  return nullptr;
}

void fillPanel(void *table) {
  void **t = (void **)table;
  IUnknownBaseClass_fillMethods((IUnknown_Methods *)table);
  t[IControlBase_Slot_processUIEvent] = (void *)panelProcess;
  t[IControlBase_Slot_takeScreenshot] = (void *)panelScreenshot;
}

/* ---- the application's handlers ------------------------------------------------------------ */

void onStart(UE2ClientContext *, UE2Application *app, void *) { say("Gallery: apps %s start\n", nameOf(app)); }
void onForeground(UE2ClientContext *, UE2Application *app, void *) {
  say("Gallery: apps %s foreground\n", nameOf(app));
}
void onBackground(UE2ClientContext *, UE2Application *app, void *) {
  say("Gallery: apps %s background\n", nameOf(app));
}
void onResize(UE2ClientContext *, UE2Application *, int32_t stage, int32_t w, int32_t h, int32_t,
              int32_t, int32_t rotation, void *) {
  say("Gallery: apps resize %s%ld %ldx%ld %ld\n", "", stage, w, h, rotation);
  char *text = nullptr;
  UE2Error_destroy(UE2Application_getResourceString(apps.gallery, 3, &text));
  if (text != nullptr) {
    char line[128];
    // The host turns the screen by giving it the other shape.
    usnprintfchar(line, sizeof line, text, w < h ? 90 : 0);
    say("Gallery: apps string 3 %s\n", line);
    Pal_Mem_free(text);
  }
  drawApps(apps.rt);
}
void onKeyboard(UE2ClientContext *, UE2Application *, int32_t flag, int32_t shown, void *) {
  say("Gallery: apps keyboard %s%ld %ld\n", "", flag, shown);
}
void onRectangle(UE2ClientContext *, UE2Application *, int32_t w, int32_t h, int32_t, int32_t, void *) {
  say("Gallery: apps rectangle %s%ldx%ld\n", "", w, h);
  int sw = 0, sh = 0;
  Comp_lock(apps.rt->ctx);
  IScreen_getDimensions(apps.rt->screen, &sw, &sh);
  Comp_unlock(apps.rt->ctx);
  apps.activeHeight = h < sh ? h : 0;
  drawApps(apps.rt);
}

void trace(UE2Error *e, const char *what) {
  if (e == nullptr) return;
  int n = 0;
  UE2Error_getNumber(e, &n);
  UE2Error_destroy(e);
  say("Gallery: apps %s failed %ld\n", what, n);
}

void make(FileViewer_Runtime *rt) {
  apps.made = true;
  apps.rt = rt;
  UE2ClientContext *client = rt->client;
  // The manager takes the keys: its switch key is "s".
  ApplicationManager_setKeys(rt->applicationMgr, 's', ApplicationMgr_ScreenshotKey);
  Comp_lock(rt->ctx);
  IUnknownBaseClass *sink = IUnknown_queryInterface(rt->applicationMgr, IUIEventHandlerClass_ID);
  IUnknown_release(IUIEventComponent_registerForEvents(rt->uiEvents, UIEvent_Key,
                                                       (IUIEventHandlerClass *)sink));
  IUnknown_release(sink);
  Comp_unlock(rt->ctx);

  trace(UE2Application_create(client, "gallery", 0, &apps.gallery), "create");
  trace(UE2Application_create(client, "second", 0, &apps.second), "create");
  if (apps.gallery == nullptr || apps.second == nullptr) return;
  UE2Application *both[2] = {apps.gallery, apps.second};
  for (int i = 0; i < 2; i++) {
    UE2Application *app = both[i];
    apps.panels[i] = IUnknownBaseClass_new(rt->ctx, sizeof(Panel), 0x10F7101, IControlBase_SlotCount,
                                           fillPanel, nullptr);
    trace(UE2Application_setMainPanelInterface(app, apps.panels[i]), "panel");
    IUnknown_release(apps.panels[i]); // the application keeps its own
    trace(UE2Application_setOnStartHandler(app, onStart, nullptr), "handler");
    trace(UE2Application_setOnForegroundHandler(app, onForeground, nullptr), "handler");
    trace(UE2Application_setOnBackgroundHandler(app, onBackground, nullptr), "handler");
  }
  UE2Application *g = apps.gallery;
  trace(UE2Application_setOnResizeHandler(g, onResize, nullptr), "handler");
  trace(UE2Application_setOnKeyboardVisibleHandler(g, onKeyboard, nullptr), "handler");
  trace(UE2Application_setOnActiveRectangleHandler(g, onRectangle, nullptr), "handler");

  const char *folder = getenv("KELDA_GALLERY_RESOURCES");
  const char *locale = getenv("KELDA_GALLERY_LOCALE");
  trace(UE2Application_setResourcePath(g, folder != nullptr ? folder : "/gallery"), "path");
  trace(UE2Application_setResourceLocale(g, locale != nullptr ? locale : "en-gb"), "locale");
  trace(UE2Application_loadModel(g, "gallery.model"), "model");
  trace(UE2Application_loadTheme(g, "gallery.theme"), "theme");
  for (int id = 1; id <= 2; id++) {
    char *text = nullptr;
    trace(UE2Application_getResourceString(g, id, &text), "string");
    char line[160];
    usnprintfchar(line, sizeof line, "Gallery: apps string %d %s\n", id, text != nullptr ? text : "");
    AlienDebug_output(line);
    Pal_Mem_free(text);
  }
  int32_t width = 0, title = 0, alpha = 0;
  trace(UE2Application_getModelInt(g, "window.gallery", "width", &width), "model width");
  trace(UE2Application_getModelInt(g, "label.title", "height", &title), "model height");
  trace(UE2Application_getModelInt(g, "window.gallery", "alpha", &alpha), "model alpha");
  say("Gallery: apps model %s%ld %ld %ld\n", "", width, title, alpha);
  // The theme's alpha shades the band.
  apps.band = (apps.band & ~0xFFu) | (uint32_t)(alpha & 0xFF);
  char *definition = nullptr;
  trace(UE2Application_getResourceDefinition(g, "dialogs.rsc", 1, &definition), "definition");
  if (definition != nullptr) {
    char *end = strchr(definition, '\n');
    if (end != nullptr) *end = '\0';
    say("Gallery: apps definition %s\n", definition);
    Pal_Mem_free(definition);
  }
  trace(UE2Application_start(g, 1), "start");
  trace(UE2Application_start(apps.second, 1), "start");
}

} // namespace

void drawApps(FileViewer_Runtime *rt) {
  if (rt == nullptr) return;
  if (!apps.made) make(rt);
  Kelda_Context *ctx = rt->ctx;
  Comp_lock(ctx);
  IScreenClass *s = rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s->screen;
  if (base != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    int format = ks->pixelFormat;
    int bytes = format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    size_t stride = Wasp_Bitmap_naturalStride(W, format);
    // The buffer is held as the reader sees it: the band across the top,
    // the part the keyboard covers at the bottom.
    int covered = apps.activeHeight > 0 && apps.activeHeight < H ? H - apps.activeHeight : 0;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        uint32_t colour = y < H / 6 ? apps.band : apps.window;
        if (covered > 0 && y >= H - covered) colour = 0x808080ffu;
        GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format,
                         GalleryPaint_blend(colour >> 8, 0, (int)(colour & 0xFF)));
      }
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
  Comp_unlock(ctx);
}
