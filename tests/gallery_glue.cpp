// Glue of the UI gallery: a test-only build of the viewer whose screens are
// chosen by name (KELDA_GALLERY). Each screen draws through the UI
// runtime's components once the engine has started, and again on every
// redraw and resize; the event script then takes screenshots of it.
//
// The glue also registers sinks for key, pointer and text events with the
// UI-event component; each event that reaches them writes one line:
// "Gallery: key <UI key code> <pressed>", "Gallery: pointer <phase> <x>
// <y>", "Gallery: text <text>". "Gallery: screen <name>" says which screen
// was drawn, "Gallery: no screen <name>" that the name is unknown.
//
// A redraw answers the event script's "wait idle" for the screens whose
// entry below says what they still have under way: the glue takes the
// wait's ticket before the screen draws and answers as the viewer program
// does (apps/tablet-alien/src/viewer_product.h: idle after a few quiet
// redraws in a row). A redraw is quiet once the screen has started, no
// event waits in the core's queue, the UE2 command thread has run what was
// queued before the redraw before it, and the screen's own check finds
// nothing under way. The other screens answer the wait themselves, or
// leave it to run to its bound.
//
// Screens:
//   runtime  the framework's background colour ("FV_bgColour") over the
//            whole screen and a band over the bottom sixth of the buffer,
//            drawn through the screen component's lock, update (y up) and
//            unlock.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "apps/tablet-alien/src/viewer_product.h"
#include "libraries/core/screen_db.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "tests/gallery_paint.h"
#include "tests/gallery_screen.h"
#include "tests/gl_driver.h"
#include "tests/test_product.h"
#include "ui/component/comp_lock.h"
#include "ui/component/screen.h"
#include "ui/component/ue2/ue2_event.h"
#include "ui/component/ui_events.h"

void Gallery_drawLayout(FileViewer_Runtime *rt); // gallery_layout.cpp
void GalleryAnimation_draw(FileViewer_Runtime *rt); // gallery_animation.cpp
void drawApps(FileViewer_Runtime *rt); // gallery_apps.cpp
void Gallery_drawPanels(FileViewer_Runtime *rt); // gallery_panels.cpp
void Gallery_drawTouch(FileViewer_Runtime *rt); // gallery_touch.cpp
void GalleryEffects_draw(FileViewer_Runtime *rt); // gallery_effects.cpp
void GalleryShapes_draw(FileViewer_Runtime *rt); // gallery_shapes.cpp
void GalleryElements_draw(FileViewer_Runtime *rt); // gallery_elements.cpp
void GalleryData_draw(FileViewer_Runtime *rt); // gallery_data.cpp
void GalleryTransitions_draw(FileViewer_Runtime *rt); // gallery_transitions.cpp
void Gallery_drawWidgets(FileViewer_Runtime *rt); // gallery_widgets.cpp
void GalleryControls_draw(FileViewer_Runtime *rt); // gallery_controls.cpp
void GalleryDocument_draw(FileViewer_Runtime *rt); // gallery_document.cpp
void GalleryEffects3D_draw(FileViewer_Runtime *rt); // gallery_effects3d.cpp
void GallerySelectors_draw(FileViewer_Runtime *rt); // gallery_selectors.cpp
void GalleryUE2_draw(FileViewer_Runtime *rt); // gallery_ue2.cpp
void GalleryUE2Text_draw(FileViewer_Runtime *rt); // gallery_ue2text.cpp
void GalleryFileViewer_draw(FileViewer_Runtime *rt); // gallery_fileviewer.cpp
void GalleryNetwork_draw(FileViewer_Runtime *rt); // gallery_network.cpp
void GalleryUE2Anim_draw(FileViewer_Runtime *rt); // gallery_ue2anim.cpp
void GalleryTextField_draw(FileViewer_Runtime *rt); // gallery_textfield.cpp
void GalleryImage_draw(FileViewer_Runtime *rt); // gallery_image.cpp
void GalleryPassword_draw(FileViewer_Runtime *rt); // gallery_password.cpp
void GalleryBlades_draw(FileViewer_Runtime *rt); // gallery_blades.cpp
void GalleryDialogs_draw(FileViewer_Runtime *rt); // gallery_dialogs.cpp
void GalleryOverlays_draw(FileViewer_Runtime *rt); // gallery_overlays.cpp
void GalleryCarousel_draw(FileViewer_Runtime *rt); // gallery_carousel.cpp
void GalleryTopBar_draw(FileViewer_Runtime *rt); // gallery_topbar.cpp
void GallerySelection_draw(FileViewer_Runtime *rt); // gallery_selection.cpp
void GalleryBreadcrumb_draw(FileViewer_Runtime *rt); // gallery_breadcrumb.cpp
void GalleryFormats_draw(FileViewer_Runtime *rt); // gallery_formats.cpp
void GalleryFormatBlades_draw(FileViewer_Runtime *rt); // gallery_format_blades.cpp
void GalleryLineBlades_draw(FileViewer_Runtime *rt);   // gallery_format_blades.cpp
void GalleryTextBlades_draw(FileViewer_Runtime *rt);   // gallery_format_blades.cpp
void GalleryDocInfo_draw(FileViewer_Runtime *rt); // gallery_docinfo.cpp
void GalleryCellFormat_draw(FileViewer_Runtime *rt); // gallery_cell_format.cpp
void GalleryDashboard_draw(FileViewer_Runtime *rt); // gallery_dashboard.cpp
void GalleryCloud_draw(FileViewer_Runtime *rt); // gallery_cloud.cpp
void GalleryContextPopup_draw(FileViewer_Runtime *rt); // gallery_context_popup.cpp
void GalleryScrapbook_draw(FileViewer_Runtime *rt);    // gallery_context_popup.cpp
// What the screens the glue answers for still have under way (true: busy).
bool Gallery_panelsBusy();   // gallery_panels.cpp
bool Gallery_widgetsBusy();  // gallery_widgets.cpp
bool GalleryControls_busy(); // gallery_controls.cpp
bool GalleryUE2_busy();      // gallery_ue2.cpp
bool GalleryData_busy();     // gallery_data.cpp
bool GalleryNetwork_busy();  // gallery_network.cpp

namespace {

const uint32_t BandColour = 0x204080ffu; // 0xRRGGBBAA

struct Gallery {
  FileViewer_Runtime *rt = nullptr;
  const char *screen = nullptr;
  IUIEventHandlerClass *sinks[3] = {};
  ViewerProduct_Quiet quiet = {};
  std::atomic<bool> probeOut{false}; // a probe waits on the UE2 command thread
} gallery;

void say(const char *line) { AlienDebug_output(line); }

int onKey(IUIEventHandlerClass *, const UIEvent *e) {
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: key %d %d\n", e->words[0], e->words[1]);
  say(line);
  return 1;
}

int onPointer(IUIEventHandlerClass *, const UIEvent *e) {
  char line[64];
  usnprintfchar(line, sizeof line, "Gallery: pointer %d %d %d\n", e->words[2], e->words[0],
                e->words[1]);
  say(line);
  return 1;
}

int onText(IUIEventHandlerClass *, const UIEvent *e) {
  char line[128];
  usnprintfchar(line, sizeof line, "Gallery: text %s\n", e->text != nullptr ? e->text : "");
  say(line);
  return 1;
}

void drawRuntime(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  uint32_t bg = Pal_Properties_getInt(ctx, ctx->properties, "FV_bgColour", 0x808080ffu);
  Comp_lock(ctx);
  IScreenClass *s = rt->screen;
  uint8_t *base = (uint8_t *)IScreen_lock(s);
  Kelda_Screen *ks = s->screen;
  if (base != nullptr && ks != nullptr) {
    int W = Kelda_Screen_getNaturalWidth(ks), H = Kelda_Screen_getNaturalHeight(ks);
    int format = ks->pixelFormat;
    int bytes = format == Pixel_Format_r8g8b8x8 ? 4 : 2;
    size_t stride = Wasp_Bitmap_naturalStride(W, format);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++)
        GalleryPaint_put(base + (size_t)y * stride + (size_t)x * bytes, format,
                         (y >= H - H / 6 ? BandColour : bg) >> 8);
  }
  IScreen_unlock(s);
  int w = 0, h = 0;
  IScreen_getDimensions(s, &w, &h);
  IScreen_update(s, 0, 0, w, h);
  Comp_unlock(ctx);
}

struct Screen {
  const char *name;
  void (*draw)(FileViewer_Runtime *rt);
  // Set: the glue answers "wait idle" for the screen, busy while this is
  // true. Null: the screen answers itself, or nothing does.
  bool (*busy)() = nullptr;
};

const Screen Screens[] = {{"runtime", drawRuntime},
                          {"layout", Gallery_drawLayout},
                          {"animation", GalleryAnimation_draw},
                          {"apps", drawApps},
                          {"panels", Gallery_drawPanels, Gallery_panelsBusy},
                          {"touch", Gallery_drawTouch},
                          {"effects", GalleryEffects_draw},
                          {"shapes", GalleryShapes_draw},
                          {"elements", GalleryElements_draw},
                          {"data", GalleryData_draw, GalleryData_busy},
                          {"transitions", GalleryTransitions_draw},
                          {"widgets", Gallery_drawWidgets, Gallery_widgetsBusy},
                          {"controls", GalleryControls_draw, GalleryControls_busy},
                          {"document", GalleryDocument_draw},
                          {"effects3d", GalleryEffects3D_draw},
                          {"selectors", GallerySelectors_draw},
                          {"ue2", GalleryUE2_draw, GalleryUE2_busy},
                          {"text", GalleryUE2Text_draw},
                          {"fileviewer", GalleryFileViewer_draw},
                          {"network", GalleryNetwork_draw, GalleryNetwork_busy},
                          {"ue2anim", GalleryUE2Anim_draw},
                          {"textfield", GalleryTextField_draw},
                          {"image", GalleryImage_draw},
                          {"password", GalleryPassword_draw},
                          {"blades", GalleryBlades_draw},
                          {"overlays", GalleryOverlays_draw},
                          {"carousel", GalleryCarousel_draw},
                          {"topbar", GalleryTopBar_draw},
                          {"selection", GallerySelection_draw},
                          {"breadcrumb", GalleryBreadcrumb_draw},
                          {"formats", GalleryFormats_draw},
                          {"formatblades", GalleryFormatBlades_draw},
                          {"lineblades", GalleryLineBlades_draw},
                          {"textblades", GalleryTextBlades_draw},
                          {"docinfo", GalleryDocInfo_draw},
                          {"dialogs", GalleryDialogs_draw},
                          {"cellformat", GalleryCellFormat_draw},
                          {"dashboard", GalleryDashboard_draw},
                          {"cloud", GalleryCloud_draw},
                          {"contextpopup", GalleryContextPopup_draw},
                          {"scrapbook", GalleryScrapbook_draw}};

const Screen *chosen() {
  if (gallery.screen == nullptr) return nullptr;
  for (const Screen &s : Screens)
    if (strcmp(s.name, gallery.screen) == 0) return &s;
  return nullptr;
}

void draw() {
  const Screen *s = chosen();
  if (gallery.rt != nullptr && s != nullptr) s->draw(gallery.rt);
}

void probeRan(void *) { gallery.probeOut = false; }

// Whether the UE2 command thread may still have work queued before this
// redraw: a probe posted at an earlier redraw has not run yet. Otherwise a
// new probe goes in behind whatever is queued now, for the next redraw to
// look at.
bool commandsPending(Kelda_Context *ctx) {
  if (gallery.probeOut) return true;
  gallery.probeOut = true;
  if (UE2Event_post(ctx, probeRan, nullptr, nullptr) != 0) gallery.probeOut = false; // no command thread
  return false;
}

// A redraw: the screen draws, then, for a screen the glue answers for, the
// running "wait idle" (whose ticket was taken before the draw) hears
// whether the screen has settled.
void redraw(Quarel_Context *core) {
  long ticket = TabletPlatform_idleTicket();
  draw();
  const Screen *s = chosen();
  if (s == nullptr || s->busy == nullptr) return;
  bool quiet = ticket != 0 && gallery.rt != nullptr && !GalleryScreen_eventsQueued(gallery.rt->ctx) &&
               !commandsPending(gallery.rt->ctx) && !s->busy();
  ViewerProduct_answerWait(ticket, ViewerProduct_countQuiet(&gallery.quiet, ticket, quiet, core->runState, nullptr));
}

void started(Quarel_Context *) {
  gallery.rt = FileViewer_Runtime_get();
  gallery.screen = getenv("KELDA_GALLERY");
  if (gallery.rt == nullptr) return;
  const IUIEventHandler_ProcessFn fns[3] = {onKey, onPointer, onText};
  const int types[3] = {UIEvent_Key, UIEvent_Pointer, UIEvent_Text};
  Comp_lock(gallery.rt->ctx);
  for (int i = 0; i < 3; i++) {
    gallery.sinks[i] =
        IUIEventHandlerClass_create(gallery.rt->ctx, 0, &gallery.rt->uiEvents->base);
    IUIEventHandler_setProcess(gallery.sinks[i], fns[i]);
    if (gallery.sinks[i] != nullptr)
      IUnknown_release(
          IUIEventComponent_registerForEvents(gallery.rt->uiEvents, types[i], gallery.sinks[i]));
  }
  Comp_unlock(gallery.rt->ctx);
  char line[96];
  usnprintfchar(line, sizeof line, chosen() != nullptr ? "Gallery: screen %s\n" : "Gallery: no screen %s\n",
                gallery.screen != nullptr ? gallery.screen : "");
  say(line);
  draw();
}

// A resize or rotation of the host's screen goes to the screen component;
// redraws and resizes repaint the screen.
void handle(Quarel_Context *core, int slot, intptr_t a, intptr_t b, intptr_t c, intptr_t d, intptr_t e) {
  if (slot == 17 && gallery.rt != nullptr) {
    Comp_lock(gallery.rt->ctx);
    IErrorClass *err = IScreen_resize(gallery.rt->screen, (int)a, (int)b, (int)c, (int)d, (int)e);
    Comp_unlock(gallery.rt->ctx);
    if (err != nullptr) say("Gallery: resize failed\n");
    IUnknown_release(err);
  }
  if (slot == 19) redraw(core);
  if (slot == 17) draw();
}

void stopping(Quarel_Context *) {
  if (gallery.rt == nullptr) return;
  Comp_lock(gallery.rt->ctx);
  for (IUIEventHandlerClass *&sink : gallery.sinks) {
    if (sink == nullptr) continue;
    IUnknown_release(IUIEventComponent_registerForEvents(gallery.rt->uiEvents, 0, sink));
    IUnknownBaseClass_release(&sink->sink.base);
    sink = nullptr;
  }
  Comp_unlock(gallery.rt->ctx);
  gallery.rt = nullptr;
}

const FileViewer_Glue Glue = {started, handle, stopping, nullptr};

// Installed before main starts the engine.
struct Install {
  Install() {
    GlDriver_keepLoaded();
    FileViewer_setGlue(&Glue);
  }
} install;

} // namespace
