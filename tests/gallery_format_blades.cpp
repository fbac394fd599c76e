// The UI gallery's "formatblades" and "lineblades" screens: the format
// blades as a person sees them at the bottom of the viewer, stacked one
// under the other across a 1024-wide window, without a document.
// "formatblades" shows the align blade (centre and bottom chosen, cells
// merged), the opacity slider blade at 70 %, the cell dimensions blade
// (2.5 cm wide, 5.1 cm high) and the colour picker blade with its opacity
// slider; "lineblades" the line thickness, line type and line capping
// blades; "textblades" the formatting blade of a word-processing document
// (bold on, centred), the colour picker and font blades it opens over
// itself, the formatting blade of a presentation (right-aligned) and the
// spreadsheet text format blade (italic and underline on).
// Pictures are plain colours of the model "formatblades.model",
// read from the resource path
// KELDA_GALLERY_FORMATBLADES_RESOURCES ("/formatblades" under the engine's
// folder by default); KELDA_GALLERY_FORMATBLADES_MODEL names another model
// there (the viewer's own, with its pictures beside it).
//
// Trace lines begin "Gallery: formatblades ", "Gallery: lineblades " or
// "Gallery: textblades ":
//   ready                    the scene is built and shown
//   blade NAME y Y h H        each blade's place and height
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/blades/blades/format_blades.h"
#include "app/blades/blades/text_format_blades.h"
#include "app/blades/controls/cell_align.h"
#include "app/blades/controls/cell_dimensions_slider.h"
#include "app/blades/controls/label_slider.h"
#include "app/blades/controls/line_selectors.h"
#include "app/blades/controls/opacity_slider.h"
#include "app/blades/controls/text_align.h"
#include "app/blades/widgets/option_grid.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryFormatBlades_draw(FileViewer_Runtime *rt);
void GalleryLineBlades_draw(FileViewer_Runtime *rt);
void GalleryTextBlades_draw(FileViewer_Runtime *rt);

namespace {

const int Gap = 8;

enum Kind { FormatBlades, LineBlades, TextBlades };

struct Scene : GalleryScreen_UE2 {
  Kind kind = FormatBlades;
  UE2FileViewerApp record = {};
  Blade *blades[4] = {}; // the blades the scene destroys
  int count = 0;
  int frames = 0;
};
Scene *scene = nullptr;

const char *name() {
  return scene->kind == LineBlades ? "lineblades" : scene->kind == TextBlades ? "textblades" : "formatblades";
}
void say(const std::string &line) { GalleryScreen_say(name(), line); }
bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(name(), e, what); }

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  for (int i = 0; i < scene->count; i++) Blade_destroy(scene->blades[i]);
  scene->count = 0;
  GalleryScreen_closeScene(scene);
}

// Lays a blade out for the window's width and puts it under the last one;
// owned blades are the scene's to destroy (a format blade's sub-blades go
// with it).
void place(Blade *b, int W, int H, int *y, bool owned = true) {
  if (owned) scene->blades[scene->count++] = b;
  ok(Blade_resize(b, W, H), "blade layout");
  ok(UE2Control_setPosition((UE2Control *)b->panel, 0, *y), "blade place");
  ok(UE2Panel_addControl(&scene->window->panel, (UE2Control *)b->panel), "add blade");
  say(std::string("blade ") + b->name + " y " + std::to_string(*y) + " h " + std::to_string(b->height));
  *y += b->height + Gap;
}

void buildFormatBlades(int W, int H, int *y) {
  UE2Application *app = scene->app;
  AlignBlade *align = nullptr;
  if (ok(AlignBlade_create(app, nullptr, nullptr, nullptr, &align), "align")) {
    ok(AlignGroup_setControls(align->horizontal, "text-align:center"), "align across");
    ok(AlignGroup_setControls(align->vertical, "-kelda-textbox-vertical-align:bottom"), "align down");
    ok(CellMerge_setControls(align->cellMerge, "-kelda-cell-merged:merged"), "merged");
    place(&align->base, W, H, y);
  }
  OpacitySliderBlade *opacity = nullptr;
  if (ok(OpacitySliderBlade_create(app, nullptr, nullptr, OpacitySlider_Fill, nullptr, &opacity), "opacity")) {
    place(&opacity->base, W, H, y);
    ok(OpacitySlider_setFromSelection(opacity->slider, "fill-opacity:45875"), "opacity shown");
  }
  CellDimensionsBlade *cells = nullptr;
  if (ok(CellDimensionsBlade_create(app, nullptr, nullptr, nullptr, &cells), "cell dimensions")) {
    place(&cells->base, W, H, y);
    ok(LabelSlider_setValue(cells->width->labelSlider, CellDimensionsSlider_tenthsFromSize(65536)), "width shown");
    ok(LabelSlider_setValue(cells->height->labelSlider, CellDimensionsSlider_tenthsFromSize(2 * 65536)), "height shown");
  }
  ColourPickerBlade *colours = nullptr;
  if (ok(ColourPickerBlade_create(app, nullptr, nullptr, ColourPicker_Line, nullptr, nullptr, &colours), "colours")) {
    place(&colours->base, W, H, y);
    ok(OpacitySlider_setOpacity(colours->opacitySlider, 50), "line opacity shown");
  }
}

void buildLineBlades(int W, int H, int *y) {
  UE2Application *app = scene->app;
  LineThicknessBlade *thickness = nullptr;
  if (ok(LineThicknessBlade_create(app, nullptr, nullptr, nullptr, &thickness), "thickness")) {
    place(&thickness->base, W, H, y);
    ok(thickness->base.showHook(&thickness->base), "thickness shown");
  }
  LineTypeBlade *type = nullptr;
  if (ok(LineTypeBlade_create(app, nullptr, nullptr, nullptr, &type), "type")) {
    place(&type->base, W, H, y);
    ok(type->base.showHook(&type->base), "type shown");
  }
  LineCappingBlade *capping = nullptr;
  if (ok(LineCappingBlade_create(app, nullptr, nullptr, nullptr, &capping), "capping")) {
    place(&capping->base, W, H, y);
    ok(capping->base.showHook(&capping->base), "capping shown");
  }
}

void dismissed(Blade *, void *) {}

// A tap on an option of a format blade's grid.
void tap(BaseFormatBlade *b, int optionId) { b->optionGrid->selectCallback(b->optionGrid, optionId, b); }

void buildTextBlades(int W, int H, int *y) {
  UE2Application *app = scene->app;
  scene->record.blades.fileType = 8;
  FormattingBlade *formatting = nullptr;
  if (ok(FormattingBlade_create(app, nullptr, dismissed, nullptr, &formatting), "formatting")) {
    place(&formatting->base.base, W, H, y);
    ok(TextStyles_setControls(formatting->base.textStyles, "font-weight:700;font-style:normal;-kelda-underline:none"),
       "bold shown");
    ok(TextAlign_setControls(formatting->textAlign, "text-align:center"), "centre shown");
    // The text colour and the font open their blades over it; without a
    // blade manager they are placed here by hand.
    tap(&formatting->base, BaseFormatBlade_TextColour);
    tap(&formatting->base, BaseFormatBlade_Font);
    if (formatting->base.colourPickerBlade != nullptr) {
      place(&formatting->base.colourPickerBlade->base, W, H, y, false);
      ok(ColourPickerBlade_setControls(formatting->base.colourPickerBlade, "color:#0070C0"), "text colour shown");
    } else {
      say("no colour picker");
    }
    if (formatting->base.fontNameSizeBlade != nullptr) place(&formatting->base.fontNameSizeBlade->base, W, H, y, false);
    else say("no font blade");
  }
  // In a presentation: no background colour, the list option greyed.
  scene->record.blades.fileType = 10;
  FormattingBlade *slides = nullptr;
  if (ok(FormattingBlade_create(app, nullptr, dismissed, nullptr, &slides), "presentation formatting")) {
    place(&slides->base.base, W, H, y);
    ok(TextAlign_setControls(slides->textAlign, "text-align:right"), "right shown");
  }
  scene->record.blades.fileType = 8;
  SpreadsheetTextFormatBlade *sheet = nullptr;
  if (ok(SpreadsheetTextFormatBlade_create(app, nullptr, dismissed, nullptr, &sheet), "spreadsheet text")) {
    place(&sheet->base.base, W, H, y);
    ok(TextStyles_setControls(sheet->base.textStyles, "font-weight:400;font-style:italic;-kelda-underline:underline"),
       "italic and underline shown");
  }
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "format blades gallery", 0x5B, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_FORMATBLADES_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/formatblades"), "resource path");
    const char *model = getenv("KELDA_GALLERY_FORMATBLADES_MODEL");
    ok(UE2Application_loadModel(scene->app, model != nullptr ? model : "formatblades.model"), "model");
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x101820, 2, 255, 0), "window colour");
  int y = Gap;
  if (scene->kind == LineBlades) buildLineBlades(W, H, &y);
  else if (scene->kind == TextBlades) buildTextBlades(W, H, &y);
  else buildFormatBlades(W, H, &y);
  ok(UE2Window_show(scene->window), "show");
  say("ready");
  return true;
}

void tearDown(IUnknownBaseClass *) {
  if (scene == nullptr) return;
  destroyScene();
  GalleryScreen_closeDisplay(scene);
  delete scene;
  scene = nullptr;
}

void draw(FileViewer_Runtime *rt, Kind kind) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    scene->kind = kind;
    const InterfaceID ids[] = {0x7E570032, 0x7E570033, 0x7E570034};
    if (!GalleryScreen_begin(scene, rt, name(), ids[kind], tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->frames++ >= 120) busy = false;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}

} // namespace

// Draw the screens: each sets itself up on its first call and copies the
// picture to the host; idle once a few frames have been shown.
void GalleryFormatBlades_draw(FileViewer_Runtime *rt) { draw(rt, FormatBlades); }
void GalleryLineBlades_draw(FileViewer_Runtime *rt) { draw(rt, LineBlades); }
void GalleryTextBlades_draw(FileViewer_Runtime *rt) { draw(rt, TextBlades); }
