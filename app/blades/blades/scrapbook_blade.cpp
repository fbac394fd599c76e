// The scrapbook blade's plain form: the scrap and its picture.
#include "app/blades/blades/scrapbook_blade.h"

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades_util.h"
#include "app/fileviewer/fileviewer_app.h"
#include "app/fileviewer/fileviewer_clip.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/ue2/ue2_background.h"
#include "ui/ue2/ue2_bitmap.h"
#include "ui/ue2/ue2_control.h"
#include "ui/ue2/ue2_fileviewer.h"
#include "ui/ue2/ue2_image.h"
#include "ui/ue2/ue2_panel.h"

namespace {

UE2Control *scrapControl(void *c) { return (UE2Control *)c; }

void dropPicture(ScrapbookBlade *b) {
  if (b->picture == nullptr) return;
  Blades_discard(UE2Panel_removeControl(b->base.contentPanel, scrapControl(b->picture)));
  UE2Image_destroy(b->picture);
  b->picture = nullptr;
}

// The picture fits the blade's height less its insets, keeping its shape,
// and stands at the left inset, centred in the height.
UE2Error *layoutPicture(ScrapbookBlade *b) {
  if (b->picture == nullptr || b->scrap == nullptr) return nullptr;
  int32_t l = 0, t = 0, r = 0, bottom = 0;
  UE2Error *e = UE2FileViewerClip_getBounds(b->scrap, &l, &t, &r, &bottom);
  if (e != nullptr) return e;
  int64_t w = r - l > 0 ? r - l : 1, h = bottom - t > 0 ? bottom - t : 1;
  int64_t room = b->base.height - 2 * b->base.insetY, across = b->base.screenWidth - 2 * b->base.insetX;
  if (room < 1) room = 1;
  if (across < 1) across = 1;
  if (h > room) w = w * room / h, h = room;
  if (w > across) h = h * across / w, w = across;
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  e = UE2Control_setDimensions(scrapControl(b->picture), (int32_t)w, (int32_t)h);
  if (e == nullptr)
    e = UE2Control_setPosition(scrapControl(b->picture), b->base.insetX, (b->base.height - (int32_t)h) / 2);
  return e;
}

UE2Error *scrapbookResize(Blade *blade, int32_t, int32_t) {
  UE2Error *e = Blade_baseResize(blade);
  if (e == nullptr) Blades_discard(layoutPicture((ScrapbookBlade *)blade));
  return e;
}

void scrapbookDestroy(Blade *blade) {
  ScrapbookBlade *b = (ScrapbookBlade *)blade;
  {
    Blades_RedrawHold hold(blade->application);
    ScrapbookBlade_destroyScrap(b);
    Blade_baseDestroy(blade);
  }
  Pal_Mem_free(b);
}

UE2Error *showPicture(ScrapbookBlade *b) {
  UE2Bitmap *bitmap = nullptr;
  Blades_discard(UE2FileViewerClip_getVisualRepresentation(b->scrap, &bitmap));
  UE2Background *background = nullptr;
  UE2Error *e = UE2Image_create(b->base.application, nullptr, 7, 0, 0, &b->picture);
  if (e == nullptr) e = UE2Background_create(b->base.application, nullptr, &background);
  if (e == nullptr && bitmap != nullptr) e = UE2Background_setImage(background, bitmap);
  if (e == nullptr) e = UE2Image_setBackground(b->picture, background);
  if (e == nullptr) e = UE2Panel_addControl(b->base.contentPanel, scrapControl(b->picture));
  if (e == nullptr) e = layoutPicture(b);
  UE2Background_destroy(background);
  UE2Bitmap_destroy(bitmap);
  return e;
}

} // namespace

UE2Error *ScrapbookBlade_create(UE2Application *application, UE2Control *window, Blade_DismissCallback dismissCallback,
                                void *ownerData, ScrapbookBlade **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || dismissCallback == nullptr || out == nullptr)
    return Blades_error(application, "ScrapbookBlade_create invalid params");
  ScrapbookBlade *b = (ScrapbookBlade *)Pal_Mem_calloc(1, sizeof *b);
  if (b == nullptr) return Blades_error(application, "ScrapbookBlade_create calloc failed");
  UE2Error *e = Blade_baseInitialise(application, "Scrapbook Blade", "blade.one-line", window, dismissCallback,
                                     &b->base, ownerData, nullptr, scrapbookResize, scrapbookDestroy, nullptr);
  if (e == nullptr) e = scrapbookResize(&b->base, b->base.screenWidth, b->base.screenHeight);
  if (e != nullptr) {
    Blade_destroy(&b->base);
    return e;
  }
  *out = b;
  return nullptr;
}

void ScrapbookBlade_destroy(ScrapbookBlade *blade) {
  if (blade != nullptr) Blade_destroy(&blade->base);
}

UE2Error *ScrapbookBlade_addScrap(ScrapbookBlade *blade, UE2FileViewerClip *clip, int cutFromDocument) {
  if (blade == nullptr || clip == nullptr)
    return Blades_error(blade != nullptr ? blade->base.application : nullptr, "ScrapbookBlade_addScrap invalid params");
  ScrapbookBlade_destroyScrap(blade);
  if (cutFromDocument) {
    UE2FileViewerApp *viewer = Blades_viewerOf(blade->base.application);
    UE2Error *e = UE2FileViewer_removeDraggedSelection(viewer != nullptr ? viewer->fileViewer : nullptr, clip);
    if (e != nullptr) return e;
  }
  blade->scrap = clip;
  Blades_RedrawHold hold(blade->base.application);
  UE2Error *e = showPicture(blade);
  // A scrap without its picture is still the scrap: paste reads the clip.
  if (e != nullptr) dropPicture(blade);
  return e;
}

void ScrapbookBlade_destroyScrap(ScrapbookBlade *blade) {
  if (blade == nullptr) return;
  Blades_RedrawHold hold(blade->base.application);
  dropPicture(blade);
  UE2FileViewerClip_destroy(blade->scrap);
  blade->scrap = nullptr;
}

UE2FileViewerClip *ScrapbookBlade_getScrap(ScrapbookBlade *blade) { return blade != nullptr ? blade->scrap : nullptr; }

UE2Panel *ScrapbookBlade_getPanel(ScrapbookBlade *blade) { return blade != nullptr ? blade->base.panel : nullptr; }

int ScrapbookBlade_isLiveScrapOverBlade(ScrapbookBlade *blade) { return blade != nullptr && blade->liveScrapOver; }

void ScrapbookBlade_setLiveScrapOverBlade(ScrapbookBlade *blade, int over) {
  if (blade != nullptr) blade->liveScrapOver = over != 0;
}

int ScrapbookBlade_isVisible(ScrapbookBlade *blade) {
  if (blade == nullptr) return 0;
  return BladeManager_isShowing(Blade_managerOf(blade->base.application), &blade->base);
}

int ScrapbookBlade_updateSelection(ScrapbookBlade *) { return 0; }
