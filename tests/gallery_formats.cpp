// The UI gallery's "formats" screen: the format controls as a blade shows
// them, without a document. Top left the font control (the family wheel
// with the built-in families, the size wheel beside it), under it a wheel
// of line samples with captions and a label slider at 66 %; on the right
// the text alignment (centre chosen) with the bold, italic and underline
// toggles (bold on), and the text colour swatches. Pictures are plain
// colours of the model "formats.model", read from the resource path
// KELDA_GALLERY_FORMATS_RESOURCES ("/formats" under the engine's folder by
// default).
//
// Trace lines begin "Gallery: formats ":
//   ready                    the scene is built and shown
//   font W H                 the font control's laid-out size
//   colours N rows R         the swatches and the rows they take
//   slider TEXT              the slider's label
//   align ID / colour RRGGBB / spin ID    what a touch chose
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "app/blades/controls/colour_picker.h"
#include "app/blades/controls/font_name_size.h"
#include "app/blades/controls/label_slider.h"
#include "app/blades/controls/radio_group.h"
#include "app/blades/controls/spinner.h"
#include "app/blades/controls/text_align.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/startup/fileviewer_runtime.h"
#include "apps/tablet-alien/platform/tablet_platform.h"
#include "libraries/platform/kelda_context.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "tests/gallery_screen.h"

void GalleryFormats_draw(FileViewer_Runtime *rt);

namespace {

const InterfaceID GalleryFormatsID = 0x7E570031;
const char *const Name = "formats";

struct Scene : GalleryScreen_UE2 {
  UE2FileViewerApp record = {};
  UE2Panel *blade = nullptr;
  FontNameSize *font = nullptr;
  Spinner *lines = nullptr;
  LabelSlider *slider = nullptr;
  TextAlign *align = nullptr;
  TextStyles *styles = nullptr;
  ColourPicker *colours = nullptr;
  int frames = 0;
};
Scene *scene = nullptr;

void say(const std::string &line) { GalleryScreen_say(Name, line); }

bool ok(UE2Error *e, const char *what) { return GalleryScreen_ok(Name, e, what); }

void onColour(ColourPicker *, int32_t colour, void *) {
  char hex[8];
  UE2String_snprintf(hex, sizeof hex, "%06x", (unsigned)colour & 0xFFFFFF);
  say(std::string("colour ") + hex);
}
void onLine(UE2Application *, Spinner *, int32_t id, int32_t, void *) { say("spin " + std::to_string(id)); }

void destroyScene();
void onDestroy(UE2ClientContext *, UE2Application *, void *) {
  if (scene != nullptr) GalleryScreen_dropApplication(scene, destroyScene);
}

void destroyScene() {
  UE2Error_destroy(FontNameSize_destroy(scene->font));
  scene->font = nullptr;
  Spinner_destroy(scene->lines);
  scene->lines = nullptr;
  LabelSlider_destroy(scene->slider);
  scene->slider = nullptr;
  UE2Error_destroy(TextAlign_destroy(scene->align));
  scene->align = nullptr;
  UE2Error_destroy(TextStyles_destroy(scene->styles));
  scene->styles = nullptr;
  UE2Error_destroy(ColourPicker_destroy(scene->colours));
  scene->colours = nullptr;
  UE2Panel_destroy(scene->blade);
  scene->blade = nullptr;
  GalleryScreen_closeScene(scene);
}

// A line sample: a bar of the thickness and colour given.
UE2Control *sample(int32_t thickness, uint32_t colour) {
  UE2Panel *bar = nullptr;
  if (!ok(UE2Panel_create(scene->app, nullptr, 0, 0, 0, &bar), "sample")) return nullptr;
  ok(UE2Panel_setDimensions(bar, 120, thickness), "sample size");
  ok(UE2Panel_setBackgroundProperties(bar, 1, colour, 2, 255, 0), "sample colour");
  return &bar->control;
}

bool buildScene(int W, int H) {
  if (!GalleryScreen_openDisplay(scene, W, H)) return false;
  if (scene->app == nullptr) {
    if (!GalleryScreen_openApplication(scene, "formats gallery", 0x5A, onDestroy)) return false;
    const char *resources = getenv("KELDA_GALLERY_FORMATS_RESOURCES");
    ok(UE2Application_setResourcePath(scene->app, resources != nullptr ? resources : "/formats"), "resource path");
    ok(UE2Application_loadModel(scene->app, "formats.model"), "model");
    scene->record.application = scene->app;
    scene->record.blades.layoutSize = 600;
    UE2Application_setUserData(scene->app, &scene->record);
  }
  scene->record.blades.screenWidth = W;
  scene->record.blades.screenHeight = H;
  if (!GalleryScreen_openWindow(scene, 1)) return false;
  ok(UE2Window_setBackgroundProperties(scene->window, 1, 0x101820, 2, 255, 0), "window colour");
  UE2Panel *window = &scene->window->panel;
  if (!ok(UE2Panel_create(scene->app, nullptr, 0, 0, 0, &scene->blade), "blade")) return false;
  ok(UE2Panel_setDimensions(scene->blade, W, H), "blade size");
  ok(UE2Panel_setBackgroundProperties(scene->blade, 1, 0x263238, 2, 255, 0), "blade colour");
  ok(UE2Panel_addControl(window, &scene->blade->control), "add blade");
  UE2Panel *blade = scene->blade;

  // The font control: the family wheel first sized so that the size wheel
  // beside it comes out 110 wide.
  if (!ok(FontNameSize_create(scene->app, 0, &scene->font), "font")) return false;
  ok(Spinner_setDimensions(scene->font->families, 110, 110), "family height");
  ok(FontNameSize_setDimensions(scene->font, 440, 200), "font size");
  ok(FontNameSize_setPosition(scene->font, 24, 24), "font place");
  ok(FontNameSize_addToPanel(blade, scene->font), "add font");
  ok(Spinner_setSelectionById(scene->font->families, 8, 1), "family"); // "Times New Roman"
  ok(Spinner_setSelectionById(scene->font->sizes, 120, 1), "size");
  int32_t fw = 0, fh = 0;
  ok(FontNameSize_getDimensions(scene->font, &fw, &fh), "font dimensions");
  say("font " + std::to_string(fw) + " " + std::to_string(fh));

  // A wheel of line samples, captioned, the mark on the left.
  if (!ok(Spinner_create(scene->app, onLine, nullptr, Spinner_StyleMarkLeft, Spinner_FlagSettle, &scene->lines),
          "lines"))
    return false;
  const struct {
    const char *caption;
    int32_t thickness;
  } samples[] = {{"1 pt", 2}, {"3 pt", 5}, {"6 pt", 9}, {"9 pt", 14}, {"12 pt", 20}};
  for (int i = 0; i < 5; i++)
    ok(Spinner_addEnhancedOption(scene->lines, samples[i].caption, sample(samples[i].thickness, 0xECEFF1), 1, 0, i),
       "line option");
  ok(Spinner_setDimensions(scene->lines, 300, 200), "lines size");
  ok(Spinner_setPosition(scene->lines, 24, 250), "lines place");
  ok(Spinner_addToPanel(blade, scene->lines), "add lines");
  ok(Spinner_setSelectionById(scene->lines, 2, 1), "line chosen");

  if (!ok(LabelSlider_create(scene->app, blade, 0, 100, 1, 66, 1, 1, nullptr, "%", LabelSlider_LabelRight,
                             LabelSlider_LeftToRight, LabelSlider_Centred, LabelSlider_Linear, &scene->slider),
          "slider"))
    return false;
  ok(LabelSlider_setPosition(scene->slider, 24, 480), "slider place");
  char *label = nullptr;
  ok(UE2Label_getText(scene->slider->label, &label), "slider label");
  say(std::string("slider ") + (label != nullptr ? label : ""));
  UE2Mem_free(label);

  if (!ok(TextAlign_create(scene->app, 0, &scene->align), "align")) return false;
  ok(TextAlign_addToPanel(blade, scene->align), "add align");
  ok(TextAlign_setPosition(scene->align, 520, 24), "align place");
  ok(TextAlign_setControls(scene->align, "text-align:center"), "align shown");
  if (!ok(TextStyles_create(scene->app, 0, &scene->styles), "styles")) return false;
  ok(TextStyles_addToPanel(blade, scene->styles), "add styles");
  ok(TextStyles_setPosition(scene->styles, 520, 104), "styles place");
  ok(TextStyles_setControls(scene->styles, "font-weight:bold"), "styles shown");

  if (!ok(ColourPicker_create(scene->app, ColourPicker_Text, 0, onColour, nullptr, &scene->colours), "colours"))
    return false;
  ok(ColourPicker_addToPanel(blade, scene->colours), "add colours");
  ok(ColourPicker_setPosition(scene->colours, 520, 190), "colours place");
  int32_t cw = 0, rows = 0, count = 0;
  ok(ColourPicker_getWidthForColumns(scene->colours, 9, &cw), "colour width");
  ok(ColourPicker_setWidth(scene->colours, cw), "colour layout");
  ok(ColourPicker_setPosition(scene->colours, 520, 190), "colours place");
  ok(ColourPicker_getRowsForWidth(scene->colours, cw, &rows), "colour rows");
  ok(ColourPicker_getNumberOfColour(scene->colours, &count), "colour count");
  say("colours " + std::to_string(count) + " rows " + std::to_string(rows));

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

} // namespace

// Draws the screen: sets it up on the first call and copies the picture to
// the host; idle once a few frames have been shown.
void GalleryFormats_draw(FileViewer_Runtime *rt) {
  Kelda_Context *ctx = rt->ctx;
  long ticket = TabletPlatform_idleTicket();
  bool busy = true;
  Comp_lock(ctx);
  if (scene == nullptr) {
    scene = new Scene;
    if (!GalleryScreen_begin(scene, rt, Name, GalleryFormatsID, tearDown)) say("set-up failed");
  }
  if (GalleryScreen_show(scene, buildScene, nullptr, nullptr) && scene->frames++ >= 10) busy = false;
  Comp_unlock(ctx);
  if (ticket == 0) return;
  if (busy) TabletPlatform_reportBusy(ticket);
  else TabletPlatform_reportIdle(ticket);
}
