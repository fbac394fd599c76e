// Cut, copy and paste through the scrapbook: the commands, the small
// cut/copy/paste popup and a selection dragged onto a blade's scrapbook
// option.
#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/top_bar.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/editing/fileviewer_clip.h"
#include "app/fileviewer/editing/fileviewer_livescrap.h"
#include "app/blades/option_ids.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "app/fileviewer/document/fileviewer_touchscreen.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_control.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/panels/ue2_panel.h"

namespace {

} // namespace

// Moves selections into the scrapbook blade and back into the document. Cut and copy have the
// viewer control fill a new clip, which the blade then takes over; paste hands the blade's current
// clip to the control. The popup offers these three commands, and a selection dropped on a blade's
// scrapbook option reaches the same blade with the clip of the live scrap. The application object
// carries the shared state: the blades, the one open popup and the live scrap. Commands return
// their errors to the caller, while the callbacks without a return value deal with them on the
// spot.
UE2Error *cutCopySelection(UE2FileViewerApp *app, int cut) {
  if (app == nullptr) return nullptr;
  // A cut disables the scrapbook before the document is touched. This function enables it again
  // only on its error path, so after a successful cut it is still disabled on return.
  if (cut) UE2FileViewerApp_enableScrapbook(app, 0);
  UE2FileViewerClip *clip = nullptr;
  UE2Error *e = createScrapbookBlade(app);
  // Each step runs only while no error is set, so the first failure skips the rest and is the one
  // returned.
  if (e == nullptr) e = UE2FileViewerClip_create(app->application, nullptr, &clip);
  if (e == nullptr) e = UE2FileViewer_copyClip(app->blades.fileViewer, clip, cut ? 1 : 0);
  if (e == nullptr) {
    e = ScrapbookBlade_addScrap(app->scrapbookBlade, clip, 0);
    // The scrapbook keeps the clip it took, even when its picture failed.
    if (ScrapbookBlade_getScrap(app->scrapbookBlade) == clip) clip = nullptr;
  }
  // Frees the clip only if the blade did not take it; the pointer was nulled above otherwise, and
  // without that the blade would be left holding a freed clip.
  UE2FileViewerClip_destroy(clip);
  // Read after the clip was added, so the paste buttons reflect the new scrap.
  int paste = UE2FileViewerApp_hasScrap(app);
  if (e == nullptr && app->topBar != nullptr) e = TopBar_enablePaste(app->topBar, paste);
  if (e == nullptr && app->optionPopup != nullptr)
    e = OptionPopup_enableOption(app->optionPopup, FileViewerOption_Paste, paste);
  if (e == nullptr && paste && app->selectionBlade != nullptr)
    e = OptionBlade_updateOptionImage(app->selectionBlade, "blade-actions-scrapbook", FileViewerOption_Scrapbook);
  if (e != nullptr) UE2FileViewerApp_enableScrapbook(app, 1);
  return e;
}

UE2Error *pasteClip(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  UE2FileViewerClip *clip = ScrapbookBlade_getScrap(app->scrapbookBlade);
  // No scrap, or a selection without the Shown flag, is a quiet no-op. The test comes before the
  // scrapbook is disabled, so this return cannot leave it disabled.
  if (clip == nullptr || !(app->selectionState & Selection_Shown)) return nullptr;
  UE2FileViewerApp_enableScrapbook(app, 0);
  intptr_t result = 0;
  // Pastes at the middle of the document area, (400, 300) for 800 by 600. The clip still belongs
  // to the blade and is not freed here.
  UE2Error *e = UE2FileViewer_pasteClip(app->blades.fileViewer, clip, 0, app->documentAreaWidth / 2,
                                        app->documentAreaHeight / 2, &result);
  if (e != nullptr) UE2FileViewerApp_enableScrapbook(app, 1);
  return e;
}

// Only one popup exists at a time: while optionPopup is set, a further call does nothing and
// reports success.
UE2Error *createCCPPopup(UE2FileViewerApp *app) {
  if (app == nullptr || app->optionPopup != nullptr) return nullptr;
  OptionPopup *popup = nullptr;
  UE2Error *e = OptionPopup_create(app->application, "CCP Popup", (UE2Panel *)app->blades.mainWindow, 1, popupHiddenCallback,
                                   ccpPopupCallback, nullptr, 0, app, 0, &popup);
  if (e == nullptr) e = OptionPopup_addOptions(popup, FileViewerBlades_ccpOptions, 3);
  if (e == nullptr) e = OptionPopup_resetDimensions(popup);
  if (e == nullptr) e = OptionPopup_enableOption(popup, FileViewerOption_Paste, UE2FileViewerApp_hasScrap(app));
  if (e != nullptr) {
    OptionPopup_destroy(popup);
    return e;
  }
  // Stored only once fully built. After a failure the pointer stays null, so a later call can try
  // again.
  app->optionPopup = popup;
  return nullptr;
}

// Option ids other than the three commands are ignored. Errors are reported here because the
// callback cannot return them.
void ccpPopupCallback(OptionPopup *, int optionId, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  switch (optionId) {
  case FileViewerOption_Cut: UE2Error_report(cutCopySelection(app, 1)); break;
  case FileViewerOption_Copy: UE2Error_report(cutCopySelection(app, 0)); break;
  case FileViewerOption_Paste: UE2Error_report(pasteClip(app)); break;
  default: break;
  }
}

// Enables one option on each selection blade that exists, then takes the popup down so that
// createCCPPopup can build a new one.
UE2Error *popupHiddenCallback(BasePopup *, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return nullptr;
  const struct {
    OptionBlade *blade;
    int id;
  } reopen[] = {{app->spreadsheetSelectionBlade, 30}, {app->selectionBlade, 13}, {app->autoshapesSelectionBlade, 13}};
  for (const auto &r : reopen) {
    if (r.blade == nullptr) continue;
    UE2Error *e = OptionBlade_enableOption(r.blade, r.id, 1);
    if (e != nullptr) return e;
  }
  OptionPopup *popup = app->optionPopup;
  // Cleared before the destroy, so the application never points at a popup that is being torn
  // down.
  app->optionPopup = nullptr;
  OptionPopup_destroy(popup);
  return nullptr;
}

UE2Error *positionPopup(UE2FileViewerApp *app, OptionBlade *blade, int optionId, OptionPopup *popup) {
  if (app == nullptr || blade == nullptr || popup == nullptr) return nullptr;
  UE2Control *option = nullptr;
  UE2Error *e = OptionBlade_getOptionControl(blade, optionId, &option);
  if (e == nullptr) e = OptionPopup_positionByControl(popup, option);
  // The option control obtained above is released here whether or not positioning succeeded.
  UE2Control_destroy(option);
  return e;
}

// Puts the drop shadow on the scrapbook option while a drag is over it; leaving the option or
// completing a drop removes it by applying a null effect.
void selectionBladeDragEnterCallback(OptionBlade *blade, int optionId, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app != nullptr && optionId == FileViewerOption_Scrapbook)
    UE2Error_report(OptionBlade_applyEffectToOption(blade, FileViewerOption_Scrapbook, app->dropShadow));
}

void selectionBladeDragExitCallback(OptionBlade *blade, int optionId, void *) {
  if (optionId == FileViewerOption_Scrapbook)
    UE2Error_report(OptionBlade_applyEffectToOption(blade, FileViewerOption_Scrapbook, nullptr));
}

void selectionBladeDragDropCallback(OptionBlade *blade, int optionId, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || optionId != FileViewerOption_Scrapbook) return;
  UE2FileViewerClip *clip = nullptr;
  LiveScrap_transferClip(app->liveScrap, &clip);
  // Returns the touch handler to its idle state, whatever becomes of the clip below.
  if (app->blades.touchscreen != nullptr) UE2FileviewerTouchscreen_resetState(app->blades.touchscreen);
  UE2Error *e = createScrapbookBlade(app);
  // A live scrap that yields no clip becomes an error, which keeps a null clip from reaching the
  // blade.
  if (e == nullptr && clip == nullptr) e = UE2Error_create(app->client, 0, UE2Error_BadArgument, "no clip", nullptr);
  if (e == nullptr) {
    e = ScrapbookBlade_addScrap(app->scrapbookBlade, clip, 1);
    if (ScrapbookBlade_getScrap(app->scrapbookBlade) == clip) clip = nullptr;
  }
  UE2FileViewerClip_destroy(clip);
  LiveScrap *scrap = app->liveScrap;
  // The live scrap goes on success and failure alike, and its pointer is cleared first so that
  // nothing can reach it through the application during the destroy.
  app->liveScrap = nullptr;
  LiveScrap_destroyControl(scrap, 1, 0);
  if (e == nullptr) {
    e = OptionBlade_applyEffectToOption(blade, FileViewerOption_Scrapbook, nullptr);
    if (e == nullptr) e = OptionBlade_updateOptionImage(blade, "blade-actions-scrapbook", FileViewerOption_Scrapbook);
    // Hiding comes last because the two steps before it still change an option on this blade.
    if (e == nullptr) e = BladeManager_hideBlade(app->blades.bladeManager, &blade->base, bladeHiddenCallback);
  }
  // Nothing is returned or reported from a drop, so any error is released here.
  UE2Error_destroy(e);
}
