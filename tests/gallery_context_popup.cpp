// The UI gallery's "contextpopup" and "scrapbook" screens, with the viewer's
// own theme ("fileviewer.model" and its string table, read from the
// resource path KELDA_GALLERY_CONTEXTPOPUP_RESOURCES, "/contextpopup" under
// the engine's folder by default).
//
// "contextpopup" (a tablet window, 1024 × 600, below a 56-high top area):
// four context popups beside four selections drawn as blue boxes: the
// first page for text at the window's left edge, the font section for text
// at its right edge, the number format list of cells with its currency page
// on top, and a shape's line colour with the opacity slider.
// "scrapbook" (a phone window): the scrapbook blade at the bottom holding
// a scrap: its picture on the left page, its text on the right.
//
// Trace lines begin "Gallery: contextpopup " or "Gallery: scrapbook ":
//   ready                       the scene is built and shown
//   popup NAME X Y W H PAGES     where a popup stands, and its pages
//   selection NAME X Y W H       the selection it points at
//   currency W ROOM NAME         a currency name's width at the wheel's
//                                label style and the room a row gives it
//   blade Y H                    the scrapbook blade's place and height
//   picture X Y W H / text X Y W H  the scrap's picture and text on screen
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "app/blades/blades/number_format.h"
#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/context_controls.h"
#include "app/blades/controls/opacity_slider.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/popups/context_popup.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/edr/edr.h"
#include "libraries/editing/edr_snippet.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/interfaces/ctrl_fileviewer.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryContextPopup_draw(FileViewer_Runtime *rt);
void GalleryScrapbook_draw(FileViewer_Runtime *rt);

namespace {

const int TopArea = 56;

struct Scene : GalleryScreen_UE2 {
  bool book = false;
  UE2FileViewerApp record = {};
  ContextPopup *popups[4] = {};
  UE2Panel *selections[4] = {};
  ScrapbookBlade *scrapbook = nullptr;
  Edr *doc = nullptr;
  int frames = 0;
};
Scene *scene = nullptr;

const char *name() { return scene->book ? "scrapbook" : "contextpopup"; }
void say(const std::string &line) { GalleryScreen_say(name(), line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(name(), e, what); }

void dismissed(Blade *, void *) {}

void destroyScene() {
  for (ContextPopup *&p : scene->popups) {
    ContextPopup_destroy(p);
    p = nullptr;
  }
  for (UE2Panel *&s : scene->selections) {
    UE2Panel_destroy(s);
    s = nullptr;
  }
  ScrapbookBlade_destroy(scene->scrapbook);
  scene->scrapbook = nullptr;
  if (scene->doc != nullptr) Edr_destroy(scene->doc);
  scene->doc = nullptr;
  GalleryScreen_closeScene(scene);
}

void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

std::string box(UE2Control *c) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  ok(UE2Control_getRenderBounds(c, &x, &y, &w, &h), "bounds");
  return std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h);
}

/* ---- the context popups ---- */

struct Place {
  const char *name;
  int type;
  int32_t left, top, right, bottom; // the selection
  int section;                      // the first page's button, 0: none
  int detail;                       // the number format list's row, 0: none
};

// A selection drawn as the viewer tints it.
UE2Panel *selectionBox(const Place &p) {
  UE2Panel *s = nullptr;
  if (!ok(UE2Panel_create(scene->app, nullptr, 0, p.left, p.top, &s), "selection")) return nullptr;
  ok(UE2Panel_setDimensions(s, p.right - p.left, p.bottom - p.top), "selection size");
  ok(UE2Panel_setBackgroundProperties(s, 1, 0x1A73E8, 2, 110, 0), "selection colour");
  ok(UE2Panel_addControl(&scene->window->panel, (UE2Control *)s), "add selection");
  return s;
}

ContextPopup *placePopup(const Place &p) {
  UE2Panel *window = &scene->window->panel;
  ContextPopup *popup = nullptr;
  if (!ok(ContextPopup_create(scene->app, "ContextPopup", window, 1, nullptr, nullptr, &popup), "popup")) return nullptr;
  ContextPopup_clear(popup);
  ok(ContextPopup_setType(popup, p.type), "type");
  ok(ContextPopup_setControls(popup), "controls");
  scene->record.selectionBox[0] = p.left, scene->record.selectionBox[1] = p.top;
  scene->record.selectionBox[2] = p.right, scene->record.selectionBox[3] = p.bottom;
  ok(ContextPopup_setPosForSel(popup, scene->record.selectionBox, p.left, p.top, p.right, p.bottom), "place");
  ok(ContextPopup_show(popup, nullptr, nullptr), "show");
  if (p.section != 0) ContextPopup_openSection(popup->contextControls, p.section, popup);
  if (p.detail != 0) ContextPopup_openNumberFormat(popup->numberFormatList, p.detail, popup);
  // What the selection holds, as the sections would read it.
  if (popup->colourPicker != nullptr) ok(ColourPicker_setControls(popup->colourPicker, "line-color:#43A047"), "line");
  if (popup->opacitySlider != nullptr) ok(OpacitySlider_setOpacity(popup->opacitySlider, 75), "opacity");
  return popup;
}

void buildPopups() {
  const Place places[4] = {
      {"text", ContextPopup_Text, 0, 200, 60, 222, 0, 0},
      {"font", ContextPopup_Text, 964, 310, 1024, 332, 131, 0},
      {"cells", ContextPopup_Cells, 150, 540, 250, 562, 25, CellNumberFormat_Currency},
      {"line", ContextPopup_Shape, 560, 520, 660, 580, 36, 0},
  };
  for (int i = 0; i < 4; i++) {
    scene->selections[i] = selectionBox(places[i]);
    scene->popups[i] = placePopup(places[i]);
  }
}

// Each currency name of the cells popup's currency wheel, measured at the
// wheel's own label style, beside the width its rows give a caption.
void reportCurrencies(ContextPopup *p) {
  CellNumberFormatCurrency *page = p != nullptr ? (CellNumberFormatCurrency *)p->numberFormatPages[1] : nullptr;
  Spinner *wheel = page != nullptr ? page->currency : nullptr;
  if (wheel == nullptr) return;
  UE2Label *probe = nullptr;
  if (!ok(UE2Label_create(scene->app, "spinner-label", 0, 0, 0, &probe), "probe")) return;
  ok(UE2Label_setAutoSize(probe, 1), "probe size");
  for (int32_t i = 0; i < wheel->count; i++) {
    char *text = nullptr;
    int32_t w = 0, h = 0;
    if (wheel->options[i].label == nullptr || !ok(UE2Label_getText(wheel->options[i].label, &text), "caption"))
      continue;
    if (ok(UE2Label_setText(probe, text != nullptr ? text : ""), "measure") &&
        ok(UE2Control_getDimensions((UE2Control *)probe, &w, &h), "measured"))
      say("currency " + std::to_string(w) + " " + std::to_string(wheel->optionWidth) + " " +
          (text != nullptr ? text : ""));
    UE2Mem_free(text);
  }
  UE2Label_destroy(probe);
}

void reportPopups() {
  reportCurrencies(scene->popups[2]);
  const char *names[4] = {"text", "font", "cells", "line"};
  for (int i = 0; i < 4; i++) {
    ContextPopup *p = scene->popups[i];
    if (p == nullptr) continue;
    say(std::string("popup ") + names[i] + " " + box((UE2Control *)p->container.base.popupPanel) + " " +
        std::to_string(ContainerPopup_getStackCount(&p->container)));
    if (scene->selections[i] != nullptr)
      say(std::string("selection ") + names[i] + " " + box((UE2Control *)scene->selections[i]));
  }
}

/* ---- the scrapbook ---- */

// A clip as a cut of a few words would make it: its text, and a picture of
// a white page piece with three lines of dark words.
UE2FileViewerClip *scrap() {
  UE2FileViewerClip *clip = nullptr;
  if (!ok(UE2FileViewerClip_create(scene->app, nullptr, &clip), "clip")) return nullptr;
  Clipboard_Object *object = IClipClass_getObject((IClipClass *)UE2FileViewerClip_getInterface(clip));
  Edr_Obj root = nullptr;
  if (Edr_create(scene->ctx, &scene->doc, &root) == 0) {
    Edr_Obj_releaseHandle(scene->doc, root);
    if (Clipboard_Object_setText(object, scene->doc, "The quarterly figures rose by a tenth.") != 0)
      say("clip text failed");
  }
  Wasp_Bitmap *bitmap = nullptr;
  const int32_t w = 240, h = 90;
  // 5-6-5 pixels, as the document's own clip pictures are.
  if (Wasp_Bitmap_create(&bitmap, w, h, Pixel_Format_b5g6r5, 0x20000) == 0) {
    const uint16_t paper = 0xFFFF, ink = (uint16_t)((7 << 11) | (14 << 5) | 7);
    for (int32_t y = 0; y < h; y++) {
      uint16_t *row = (uint16_t *)((uint8_t *)bitmap->pixels + (size_t)y * (size_t)bitmap->stride);
      for (int32_t x = 0; x < w; x++) {
        bool word = (y % 28 >= 10 && y % 28 < 20) && x >= 12 && x < w - 12 - (y / 28) * 40 && (x / 23) % 5 != 4;
        row[x] = word ? ink : paper;
      }
    }
    if (Clipboard_Object_setVisualRepresentation(object, bitmap) != 0) say("clip picture failed");
  }
  return clip;
}

void buildScrapbook(int W, int H) {
  ScrapbookBlade *b = nullptr;
  if (!ok(ScrapbookBlade_create(scene->app, (UE2Control *)&scene->window->panel, dismissed, nullptr, &b), "blade"))
    return;
  scene->scrapbook = b;
  ok(Blade_resize(&b->base, W, H), "blade layout");
  int32_t y = H - b->base.height;
  ok(UE2Control_setPosition((UE2Control *)b->base.panel, 0, y), "blade place");
  ok(UE2Panel_addControl(&scene->window->panel, (UE2Control *)b->base.panel), "add blade");
  say("blade " + std::to_string(y) + " " + std::to_string(b->base.height));
  UE2FileViewerClip *clip = scrap();
  if (clip == nullptr) return;
  ok(ScrapbookBlade_addScrap(b, clip, 0), "scrap");
  if (ScrapbookBlade_getScrap(b) != clip) UE2FileViewerClip_destroy(clip);
}

void reportScrapbook() {
  ScrapbookBlade *b = scene->scrapbook;
  if (b == nullptr) return;
  if (b->picture != nullptr) say("picture " + box((UE2Control *)b->picture));
  if (b->textField != nullptr) say("text " + box((UE2Control *)b->textField));
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "context popup gallery", scene->book ? 0x6D : 0x6C, onDestroy))
      return false;
    const char *resources = getenv("KELDA_GALLERY_CONTEXTPOPUP_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/contextpopup"), "resource path");
    ok(UE2Application_loadModel(scene->app, "fileviewer.model"), "model");
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = scene->book ? 480 : 600;
    scene->record.blades.iconBorder = 4;
    scene->record.blades.documentAreaY = scene->book ? 0 : TopArea;
    LiveScrap_fillBladesHost(&scene->record);
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  // A page-grey document area under a dark top area.
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0xD5D9DE, 2, 255, 0), "window colour");
  scene->record.blades.mainWindow = (UE2Control *)&scene->window->panel;
  if (scene->book)
    buildScrapbook(W, H);
  else
    buildPopups();
  ok(UE2Window_show(scene->window), "show");
  return true;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

void draw(FileViewer_Runtime *rt, bool book) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    scene->book = book;
    if (!GalleryScreen_begin(scene, rt, name(), book ? 0x7E570C48 : 0x7E570C47, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr)) {
    scene->frames++;
    // The popups' fades and page changes are over by then.
    if (scene->frames == 40) {
      if (scene->book)
        reportScrapbook();
      else
        reportPopups();
      say("ready");
    }
    if (scene->frames >= 50) busy = false;
  }
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}

} // namespace

// Draw the screens: each sets itself up on its first call and copies the
// picture to the host; idle once the popups have settled.
void GalleryContextPopup_draw(FileViewer_Runtime *rt) { draw(rt, false); }
void GalleryScrapbook_draw(FileViewer_Runtime *rt) { draw(rt, true); }
