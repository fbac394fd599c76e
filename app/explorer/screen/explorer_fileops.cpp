// The explorer screen's file operations: the action popup of a long press
// (delete, copy, rename), the copy and rename flows with their option
// blades and name field, and the save-as flow the application starts.
// Problems of the operations themselves become warning messages; the flow
// stays open so that the user can choose another name or folder.
#include <string.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/option_ids.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/background_panel.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/explorer/screen/explorer_screen_internal.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace ExplorerScreen;

namespace {

// The row counts are written out at the calls: createPopup passes 3 with this table and 1 with
// kPopupDelete. A row added or removed here needs that number changed as well.
const GridOptionProperties kPopupFull[] = {
    {"image.explorer.actions.deleteFile", 98, FileViewerOption_DeleteFile, 0, 0},
    {"image.explorer.actions.copyFile", 99, FileViewerOption_CopyFile, 0, 0},
    {"image.explorer.actions.renameFile", 105, FileViewerOption_RenameFile, 0, 0},
};
const GridOptionProperties kPopupDelete[] = {
    {"image.explorer.actions.deleteFile", 98, FileViewerOption_DeleteFile, 0, 0},
};
const GridOptionProperties kCopyBlade[] = {
    {"spacer", 0, 1, 0, 0}, {"image.explorer.actions.cancel", 2, FileViewerOption_CancelFileAction, 0, 0},
    {"spacer", 0, 1, 0, 0}, {"image.explorer.actions.pasteFile", 79, FileViewerOption_PasteFile, 0, 0},
    {"spacer", 0, 1, 0, 0},
};
const GridOptionProperties kRenameBlade[] = {
    {"spacer", 0, 1, 0, 0}, {"image.explorer.actions.cancel", 2, FileViewerOption_CancelFileAction, 0, 0},
    {"spacer", 0, 1, 0, 0}, {"image.explorer.actions.renameFile", 105, FileViewerOption_RenameFileAs, 0, 0},
    {"spacer", 0, 1, 0, 0},
};
const GridOptionProperties kSaveAsBlade[] = {
    {"spacer", 0, 1, 0, 0}, {"image.explorer.actions.cancel", 2, FileViewerOption_CancelFileAction, 0, 0},
    {"spacer", 0, 1, 0, 0}, {"image.explorer.actions.saveFile", 74, FileViewerOption_SaveFile, 0, 0},
    {"spacer", 0, 1, 0, 0},
};

// A null breadcrumb is ordinary: UE2FileViewerExplorer_create makes one with the dashboard only.
// The flows switch home off when they start and on again when they end, because updateConfirm
// accepts no name while the home listing shows.
void enableCrumbHome(ExplorerHost *app, int on) {
  if (app->explorer->explorerBreadCrumb != nullptr)
    UE2Error_report(BreadCrumb_enableHomeButton(app->explorer->explorerBreadCrumb, on));
}

// Returns the application's blade manager and makes one on first need. The ownership flag is set
// just when the explorer made it, and UE2FileViewerExplorer_finalise destroys the manager on that
// flag alone. The result is null without an application or main window, or when creation fails, so
// callers test it.
BladeManager *manager(ExplorerHost *app) {
  if (app->blades->bladeManager == nullptr && *app->application != nullptr && app->blades->mainWindow != nullptr) {
    BladeManager *m = nullptr;
    UE2Error *e = BladeManager_create(*app->application, mainPanel(app), nullptr, &m);
    if (e == nullptr) {
      app->blades->bladeManager = m;
      app->explorer->explorerOwnsBladeManager = 1;
    }
    UE2Error_report(e);
  }
  return app->blades->bladeManager;
}

// The name in the name field: a new string or null.
char *fieldText(ExplorerHost *app) {
  char *text = nullptr;
  if (app->explorer->explorerNameField != nullptr)
    UE2Error_report(UE2TextField_getText(app->explorer->explorerNameField, &text));
  return text;
}

void setFieldText(ExplorerHost *app, const char *text) {
  if (app->explorer->explorerNameField != nullptr)
    UE2Error_report(UE2TextField_setText(app->explorer->explorerNameField, text != nullptr ? text : ""));
}

// A name the user typed stays inside the chosen folder: no separator and
// no leading "." (so never ".."), nothing blank first.
int nameAcceptable(const char *name) { return FilePath_isFilenameValid(name); }

// Finds the slot whose blade has this base, empties it and destroys the blade. The slot is cleared
// first so that nothing reached through the host meets a blade being destroyed. A blade found in
// none of the slots is left alone, as after destroyBlades has emptied them.
void bladeHiddenCallback(Blade *blade, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr || blade == nullptr) return;
  OptionBlade **slots[] = {&app->explorer->copyBlade, &app->explorer->saveAsBlade, &app->explorer->renameBlade};
  for (OptionBlade **slot : slots) {
    if (*slot != nullptr && &(*slot)->base == blade) {
      *slot = nullptr;
      Blade_destroy(blade);
      return;
    }
  }
}

// A blade the manager is showing or already hiding goes through BladeManager_hideBlade, which gets
// bladeHiddenCallback to finish the work. Any other blade, or one whose hiding fails, is finished
// here by calling that callback directly, so the slot is emptied and the blade freed either way.
void hideBlade(ExplorerHost *app, OptionBlade *blade) {
  if (blade == nullptr) return;
  BladeManager *m = manager(app);
  if (m != nullptr && (BladeManager_isShowing(m, &blade->base) || BladeManager_isHiding(m, &blade->base))) {
    UE2Error *e = BladeManager_hideBlade(m, &blade->base, bladeHiddenCallback);
    if (e == nullptr) return;
    UE2Error_report(e);
  }
  bladeHiddenCallback(&blade->base, app);
}

void bladeSelect(OptionBlade *, int optionId, void *data) {
  UE2FileViewerExplorer_bladeOption((ExplorerHost *)data, optionId);
}

// Stores the blade in the slot once it has its options and size; a failure on the way destroys the
// half-made blade and leaves the slot null. A slot already filled counts as success, so the table
// is then ignored and the existing blade is used again.
UE2Error *makeBlade(ExplorerHost *app, const char *name, const GridOptionProperties *table, unsigned count,
                    OptionBlade **slot) {
  if (*slot != nullptr) return nullptr;
  OptionBlade *b = nullptr;
  UE2Error *e = OptionBlade_create(*app->application, name, app->blades->mainWindow, nullptr, bladeSelect, nullptr,
                                   nullptr, nullptr, nullptr, 0, app, &b);
  if (e == nullptr) e = OptionBlade_addOptions(b, table, count);
  if (e == nullptr) e = Blade_resize(&b->base, app->blades->screenWidth, app->blades->screenHeight);
  if (e != nullptr) {
    if (b != nullptr) Blade_destroy(&b->base);
    return e;
  }
  *slot = b;
  return nullptr;
}

UE2Error *showBlade(ExplorerHost *app, OptionBlade *blade) {
  BladeManager *m = manager(app);
  if (m == nullptr || blade == nullptr) return invalid(app, "BladeManager_showBlade");
  return BladeManager_showBlade(m, &blade->base);
}

// The second half of startFlow when an information view had to close first. The field gets
// selectedName rather than the name startFlow was given, because that text may be freed by now:
// UE2FileViewerExplorer_popupOption frees its copy as soon as startFlow returns. The flags choose
// the blade, rename first; with neither set no blade shows.
void hideDocInfoViewCallback(void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr) return;
  setFieldText(app, app->explorer->selectedName);
  if (app->explorer->renameFromInfo)
    UE2Error_report(showBlade(app, app->explorer->renameBlade));
  else if (app->explorer->copyFromInfo)
    UE2Error_report(showBlade(app, app->explorer->copyBlade));
  updateConfirm(app);
}

// Starts a copy or a rename up to the point where the user confirms; finish or cancelFlow ends it.
// The blade is made before the display mode changes, for two reasons: a failure then leaves the
// listing as it was, and adjustExplorerGrid reserves the height of the blade it finds in the slot.
UE2Error *startFlow(ExplorerHost *app, const char *name, int rename) {
  const char *operation = rename ? "UE2FileViewerExplorer_renameAs" : "UE2FileViewerExplorer_copyTo";
  if (app == nullptr || app->explorer->visualExplorer == nullptr) return invalid(app, operation);
  OptionBlade **slot = rename ? &app->explorer->renameBlade : &app->explorer->copyBlade;
  UE2Error *e = rename ? makeBlade(app, "Rename Blade", kRenameBlade, 5, slot)
                       : makeBlade(app, "Copy/Cancel Blade", kCopyBlade, 5, slot);
  if (e != nullptr) return e;
  enableCrumbHome(app, 0);
  // The rest of the flow waits for hideDocInfoViewCallback, so a null result from here does not
  // yet mean that the blade is up.
  if (*app->infoViewEnabled && app->explorer->explorerInfoView != nullptr)
    return DocumentInfoView_hideAndClose(app->explorer->explorerInfoView, hideDocInfoViewCallback, app);
  if (setString(&app->explorer->explorerFolderUrl, app->explorer->selectedFolder))
    return UE2Error_createOutOfMemory(*app->client);
  e = UE2FileViewerExplorer_setDisplayMode(app, rename ? 4 : 2);
  // The order matters: setDisplayMode takes the handle of the name field when there is none, and
  // setFieldText without a handle does nothing. updateConfirm comes last because it reads both the
  // text and the folder.
  if (e == nullptr) setFieldText(app, name);
  if (e == nullptr) e = showBlade(app, *slot);
  updateConfirm(app);
  return e;
}

// Ends a copy or rename flow after success or cancel.
void endFlow(ExplorerHost *app, int rename, int reopenInfo) {
  // With reopenInfo a flow begun in the information view returns there and its flag is cleared;
  // otherwise the listing comes back in mode 1. That mode change goes to explorerFolderUrl, so
  // finish and cancelFlow set the URL before they call this.
  int *fromInfo = rename ? &app->explorer->renameFromInfo : &app->explorer->copyFromInfo;
  OptionBlade *blade = rename ? app->explorer->renameBlade : app->explorer->copyBlade;
  if (*app->infoViewEnabled && *fromInfo && reopenInfo) {
    UE2Error_report(UE2FileViewerExplorer_openDocumentInfoView(app));
    *fromInfo = 0;
  } else {
    UE2Error_report(UE2FileViewerExplorer_setDisplayMode(app, 1));
  }
  hideBlade(app, blade);
  enableCrumbHome(app, 1);
}

// The common checks and the operation of a copy or a rename; the message
// number, 0 on success.
int perform(ExplorerHost *app, const char *source, const char *folder, const char *name, int rename) {
  VisualExplorer *x = app->explorer->visualExplorer;
  if (source == nullptr || folder == nullptr) return rename ? 43 : 42;
  // An empty name is a rename's own message; a copy reports what its
  // target then is (the folder itself: the same URL or one that exists).
  if (rename && (name == nullptr || name[0] == 0)) return UE2FileViewerExplorer_Msg_BadName;
  if (name != nullptr && name[0] != 0 && !nameAcceptable(name)) return UE2FileViewerExplorer_Msg_BadName;
  // A typed name is a name, never more of a path: it goes into the Url
  // escaped ("/" is refused above).
  char *escaped = FilePath_escapeName(name != nullptr ? name : "");
  char *target = escaped != nullptr ? FilePath_concat(folder, escaped, nullptr) : nullptr;
  Pal_Mem_free(escaped);
  // One test covers both steps, since target stays null when the escaping failed.
  if (target == nullptr) return rename ? 43 : 42;
  int result = 0;
  // FilePath_compare gives nonzero for equal paths, the opposite of strcmp. This test comes before
  // the existence test because the source itself exists: renaming a file to its own name would
  // otherwise be reported as a clash with another file.
  if (FilePath_compare(target, source)) {
    result = UE2FileViewerExplorer_Msg_SameName;
  } else if (VisualExplorer_fileExists(x, target)) {
    result = UE2FileViewerExplorer_Msg_Exists;
  } else {
    UE2Error *e = rename ? VisualExplorer_renameFile(x, source, target) : VisualExplorer_copyFile(x, source, target);
    if (e != nullptr) {
      UE2Error_destroy(e);
      result = rename ? UE2FileViewerExplorer_Msg_RenameFailed : UE2FileViewerExplorer_Msg_CopyFailed;
    }
  }
  // A flow begun in the information view goes back to it, so the selection and the pending URL
  // move to the new file and the view opens on the result. These calls free the old selectedUrl
  // and selectedFolder, the reason finish passes copies.
  if (result == 0 && rename && *app->infoViewEnabled && app->explorer->renameFromInfo) {
    setString(&app->explorer->selectedUrl, target);
    setString(&app->explorer->selectedName, name);
    setString(&app->explorer->selectedFolder, folder);
    setString(&app->explorer->explorerPendingUrl, target);
  } else if (result == 0 && !rename && *app->infoViewEnabled && app->explorer->copyFromInfo) {
    setString(&app->explorer->selectedUrl, target);
    setString(&app->explorer->selectedName, name);
    setString(&app->explorer->selectedFolder, folder);
    setString(&app->explorer->explorerPendingUrl, target);
  }
  Pal_Mem_free(target);
  return result;
}

// Returns null for every outcome. A refusal or failure shows as a message whose number
// UE2FileViewerExplorer_lastMessage then gives; after a success that number is 0.
UE2Error *finish(ExplorerHost *app, const char *source, const char *folder, const char *name, int rename) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr) return nullptr;
  // The caller's texts may be the members a success replaces.
  char *src = UE2String_duplicate(source), *dir = UE2String_duplicate(folder);
  int result = perform(app, src, dir, name, rename);
  if (result != 0) {
    message(app, result);
  } else {
    app->explorer->explorerMessage = 0;
    // Set before endFlow, whose return to mode 1 lists this folder and so shows the new file.
    setString(&app->explorer->explorerFolderUrl, dir);
    endFlow(app, rename, 1);
  }
  UE2Mem_free(src);
  UE2Mem_free(dir);
  return nullptr;
}

// Undoes the browsing of the flow: the folder goes back to that of the selected file. For a flow
// begun in the information view the pending URL returns to the selected file as well, because
// endFlow reopens the view.
UE2Error *cancelFlow(ExplorerHost *app, int rename) {
  const char *operation = rename ? "UE2FileViewerExplorer_cancelRename" : "UE2FileViewerExplorer_cancelCopy";
  if (app == nullptr) return invalid(app, operation);
  setString(&app->explorer->explorerFolderUrl, app->explorer->selectedFolder);
  int fromInfo = rename ? app->explorer->renameFromInfo : app->explorer->copyFromInfo;
  if (*app->infoViewEnabled && fromInfo) setString(&app->explorer->explorerPendingUrl, app->explorer->selectedUrl);
  endFlow(app, rename, 1);
  return nullptr;
}

// Destroys the popup once it has hidden, with the host's pointer cleared first. Code that calls
// OptionPopup_hide must therefore read explorerPopup again before using it. The scroll handler
// goes off here, the counterpart of createPopup switching it on.
UE2Error *popupHiddenCallback(BasePopup *, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr) return nullptr;
  OptionPopup *p = app->explorer->explorerPopup;
  app->explorer->explorerPopup = nullptr;
  if (app->explorer->visualExplorer != nullptr)
    UE2Error_report(VisualExplorer_enableScrollHandler(app->explorer->visualExplorer, 0));
  OptionPopup_destroy(p);
  return nullptr;
}

void popupCallback(OptionPopup *, int optionId, void *data) {
  UE2FileViewerExplorer_popupOption((ExplorerHost *)data, optionId);
}

// Makes the popup unless there is one, which is kept as it is, including the side it was made for.
// Copy and rename are offered when the visual explorer reports support for them; otherwise the
// popup has delete alone.
UE2Error *createPopup(ExplorerHost *app, int popupAbove) {
  if (app->explorer->explorerPopup != nullptr) return nullptr;
  OptionPopup *p = nullptr;
  UE2Error *e = OptionPopup_create(*app->application, "Delete File Popup", mainPanel(app), popupAbove ? 0 : 1,
                                   popupHiddenCallback, popupCallback, nullptr, 0, app, 0, &p);
  int full = VisualExplorer_supportsCopyRename(app->explorer->visualExplorer);
  if (e == nullptr) e = full ? OptionPopup_addOptions(p, kPopupFull, 3) : OptionPopup_addOptions(p, kPopupDelete, 1);
  if (e == nullptr) e = OptionPopup_resetDimensions(p);
  if (e != nullptr) {
    OptionPopup_destroy(p);
    return e;
  }
  app->explorer->explorerPopup = p;
  return VisualExplorer_enableScrollHandler(app->explorer->visualExplorer, 1);
}

} // namespace

namespace ExplorerScreen {

// Clearing the reshow flag makes this a final dismissal. UE2FileViewerExplorer_resize, which wants
// the popup back afterwards, calls OptionPopup_hide itself and then sets the flag.
void hidePopup(ExplorerHost *app) {
  if (app->explorer->explorerPopup != nullptr) OptionPopup_hide(app->explorer->explorerPopup);
  app->explorer->explorerReshowPopup = 0;
  if (app->explorer->explorerDismissButton != nullptr)
    UE2Error_report(UE2Button_setVisible(app->explorer->explorerDismissButton, 0));
}

// explorerPopupAbove has to be set beforehand: the long press does that, and a popup shown again
// after a resize uses the value still stored.
UE2Error *showPopup(ExplorerHost *app, UE2Control *entry) {
  UE2Error *e = createPopup(app, app->explorer->explorerPopupAbove);
  if (e == nullptr) e = OptionPopup_positionByControl(app->explorer->explorerPopup, entry);
  if (e == nullptr && app->explorer->explorerDismissButton != nullptr) {
    e = UE2Button_setVisible(app->explorer->explorerDismissButton, 1);
    if (e == nullptr) e = UE2Button_positionBelow(app->explorer->explorerDismissButton, nullptr);
  }
  if (e == nullptr)
    e = OptionPopup_show(app->explorer->explorerPopup, UE2Control_from(app->explorer->explorerDismissButton), nullptr);
  // The dismiss button takes the taps around the popup, never those on it.
  UE2Control *panel = UE2Control_from(
      app->explorer->explorerPopup != nullptr ? app->explorer->explorerPopup->container.base.popupPanel : nullptr);
  if (e == nullptr && app->explorer->explorerDismissButton != nullptr && panel != nullptr)
    e = UE2Button_positionBelow(app->explorer->explorerDismissButton, panel);
  return e;
}

} // namespace ExplorerScreen

// A long press selects the entry and opens the popup on it. The selection is saved first because
// the popup's choices work from selectedUrl and selectedName, not from the entry. Entries of the
// home listing get no popup.
void UE2FileViewerExplorer_mouseHoldCb(VisualExplorer *x, UE2Control *entryControl, int32_t index,
                                       VisualExplorerEntryInfo *entry, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr || entry == nullptr || entry->path == nullptr || isHome(x)) return;
  UE2Error *e = parseAndSaveFileInfo(app, index, entry);
  int32_t ex = 0, ey = 0, rw = 0, rh = 0;
  if (e == nullptr && entryControl != nullptr) e = UE2Control_getPosition(entryControl, &ex, &ey);
  if (e == nullptr && root(app) != nullptr) e = UE2Control_getDimensions(root(app), &rw, &rh);
  // An entry in the top quarter of the root sets the flag: with a height of 800 the limit is 200,
  // so a top edge at 150 gives 1 and one at 200 gives 0.
  app->explorer->explorerPopupAbove = ey < rh / 4 ? 1 : 0;
  if (e == nullptr) e = showPopup(app, entryControl);
  UE2Error_report(e);
}

// The name falls back from the selected name to the one in the URL and then to the whole URL. It
// is copied so that it outlives a change of the selection while the chosen action runs.
void UE2FileViewerExplorer_popupOption(ExplorerHost *app, int optionId) {
  if (app == nullptr) return;
  const char *name = app->explorer->selectedName;
  if (name == nullptr && app->explorer->selectedUrl != nullptr)
    name = FilePath_getName(app->explorer->selectedUrl, nullptr);
  if (name == nullptr) name = app->explorer->selectedUrl;
  char *copy = UE2String_duplicate(name);
  if (app->explorer->explorerPopup != nullptr) OptionPopup_hide(app->explorer->explorerPopup);
  app->explorer->explorerReshowPopup = 0;
  if (optionId == FileViewerOption_DeleteFile || optionId == FileViewerOption_RenameFile ||
      optionId == FileViewerOption_CopyFile) {
    if (app->explorer->explorerDismissButton != nullptr)
      UE2Error_report(UE2Button_setVisible(app->explorer->explorerDismissButton, 0));
  }
  if (optionId == FileViewerOption_DeleteFile) {
    if (app->deletePath != nullptr) setString(app->deletePath, app->explorer->selectedUrl);
    app->askDeleteFile(app, copy);
  }
  else if (optionId == FileViewerOption_RenameFile)
    UE2Error_report(UE2FileViewerExplorer_renameAs(app, copy));
  else if (optionId == FileViewerOption_CopyFile)
    UE2Error_report(UE2FileViewerExplorer_copyTo(app, copy));
  UE2Mem_free(copy);
}

void UE2FileViewerExplorer_bladeOption(ExplorerHost *app, int optionId) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr) return;
  // Cancel carries no hint of its flow, so the first blade found decides, in the order copy,
  // rename, save-as.
  if (optionId == FileViewerOption_CancelFileAction) {
    if (app->explorer->copyBlade != nullptr)
      UE2Error_report(UE2FileViewerExplorer_cancelCopy(app));
    else if (app->explorer->renameBlade != nullptr)
      UE2Error_report(UE2FileViewerExplorer_cancelRename(app));
    else if (app->explorer->saveAsBlade != nullptr)
      UE2Error_report(UE2FileViewerExplorer_cancelSaveAs(app));
    return;
  }
  // Name and folder are read at the moment of confirming: the folder is the one now listed,
  // wherever the user has browsed to since the flow began. A null folder becomes a message in
  // perform, and the save branch does nothing without both.
  char *name = fieldText(app);
  char *folder = nullptr;
  UE2Error_report(VisualExplorer_getCwd(app->explorer->visualExplorer, &folder));
  if (optionId == FileViewerOption_PasteFile) {
    UE2Error_report(UE2FileViewerExplorer_copyFile(app, app->explorer->selectedUrl, folder, name));
  } else if (optionId == FileViewerOption_RenameFileAs) {
    UE2Error_report(UE2FileViewerExplorer_renameFile(app, app->explorer->selectedUrl, folder, name));
  } else if (optionId == FileViewerOption_SaveFile && name != nullptr && folder != nullptr) {
    if (!nameAcceptable(name)) {
      message(app, UE2FileViewerExplorer_Msg_BadName);
    } else {
      UE2FileViewerExplorer_SaveAsCallback callback = app->explorer->saveAsCallback;
      // The callback gets borrowed texts, freed at the end of this function, so it has to copy
      // what it keeps.
      if (callback != nullptr) callback(folder, name, app->explorer->saveAsArgument);
      setString(&app->explorer->explorerFolderUrl, folder);
      hideBlade(app, app->explorer->saveAsBlade);
      enableCrumbHome(app, 1);
    }
  }
  UE2Mem_free(name);
  UE2Mem_free(folder);
}

// Applies the same test as updateConfirm, and in addition tells the user about a bad name.
// updateConfirm stays silent because it also runs on folder changes, when nobody has finished
// typing. On the home listing a good name just leaves the confirm option disabled, without a
// message.
void onEditingFinishCallback(uintptr_t, uintptr_t, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr) return;
  char *name = fieldText(app);
  int ok = nameAcceptable(name) && !isHome(app->explorer->visualExplorer);
  if (!nameAcceptable(name)) message(app, UE2FileViewerExplorer_Msg_BadName);
  UE2Mem_free(name);
  if (app->explorer->saveAsBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->explorer->saveAsBlade, FileViewerOption_SaveFile, ok));
  if (app->explorer->copyBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->explorer->copyBlade, FileViewerOption_PasteFile, ok));
  if (app->explorer->renameBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->explorer->renameBlade, FileViewerOption_RenameFileAs, ok));
}

int UE2FileViewerExplorer_lastMessage(ExplorerHost *app) { return app != nullptr ? app->explorer->explorerMessage : 0; }

// Returns null whatever happens; a failure shows as a message. After a success the current folder
// is changed to again, which lists it afresh without the deleted entry.
UE2Error *UE2FileViewerExplorer_deleteFile(ExplorerHost *app, const char *url) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr || url == nullptr) return nullptr;
  int32_t deleted = 0;
  UE2Error *e = VisualExplorer_deleteFile(app->explorer->visualExplorer, url, nullptr, &deleted);
  // A failed delete is not a deleted file, whatever the flag says.
  if (e != nullptr) deleted = 0;
  UE2Error_report(e);
  char *folder = nullptr;
  UE2Error_report(VisualExplorer_getCwd(app->explorer->visualExplorer, &folder));
  if (deleted) {
    app->explorer->explorerMessage = 0;
    if (folder != nullptr) UE2Error_report(VisualExplorer_cd(app->explorer->visualExplorer, 0, folder, nullptr));
  } else {
    message(app, UE2FileViewerExplorer_Msg_DeleteFailed);
  }
  UE2Mem_free(folder);
  return nullptr;
}

UE2Error *UE2FileViewerExplorer_copyTo(ExplorerHost *app, const char *name) { return startFlow(app, name, 0); }

UE2Error *UE2FileViewerExplorer_renameAs(ExplorerHost *app, const char *name) { return startFlow(app, name, 1); }

UE2Error *UE2FileViewerExplorer_copyFile(ExplorerHost *app, const char *sourceUrl, const char *folder,
                                         const char *name) {
  return finish(app, sourceUrl, folder, name, 0);
}

UE2Error *UE2FileViewerExplorer_renameFile(ExplorerHost *app, const char *sourceUrl, const char *folder,
                                           const char *name) {
  return finish(app, sourceUrl, folder, name, 1);
}

UE2Error *UE2FileViewerExplorer_cancelCopy(ExplorerHost *app) { return cancelFlow(app, 0); }

UE2Error *UE2FileViewerExplorer_cancelRename(ExplorerHost *app) { return cancelFlow(app, 1); }

// A leftover exportMode would make the next UE2FileViewerExplorer_saveAs take its extension from
// exportExtension, so it is reset together with the pending target. The explorer then leaves by
// the animation with 0, the reverse of the 1 that saveAs brings it in with.
UE2Error *UE2FileViewerExplorer_cancelSaveAs(ExplorerHost *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_cancelSaveAs");
  freeString(&app->explorer->saveAsPendingTarget);
  app->explorer->exportMode = 0;
  *app->exportingPdf = 0;
  hideBlade(app, app->explorer->saveAsBlade);
  if (app->explorer->explorerBreadCrumb != nullptr)
    UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Hide));
  enableCrumbHome(app, 1);
  return UE2FileViewerExplorer_animate(app, 0, nullptr, nullptr);
}

// Opens the chooser and returns; the answer comes later through resultCallback, called by
// UE2FileViewerExplorer_bladeOption when Save is chosen with an acceptable name. Cancelling does
// not call it.
UE2Error *UE2FileViewerExplorer_saveAs(ExplorerHost *app, const char *proposedName,
                                       UE2FileViewerExplorer_SaveAsCallback resultCallback, void *argument) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_saveAs");
  app->explorer->saveAsCallback = resultCallback;
  app->explorer->saveAsArgument = argument;
  // strrchr finds the last dot and the stored extension includes it: "report.v2.docx" gives
  // ".docx". Export mode overrides the name, and a name without a dot falls back to the open
  // document's path.
  const char *dot = proposedName != nullptr ? strrchr(proposedName, '.') : nullptr;
  if (app->explorer->exportMode) {
    setString(&app->explorer->saveAsExtension, app->explorer->exportExtension);
  } else if (dot != nullptr) {
    setString(&app->explorer->saveAsExtension, dot);
  } else if (*app->documentPath != nullptr) {
    const char *ext = FilePath_getExtension(*app->documentPath, nullptr);
    if (ext != nullptr) setString(&app->explorer->saveAsExtension, ext);
  }
  if (app->explorer->explorerBackground != nullptr)
    UE2Error_report(BackgroundPanel_setVisible(app->explorer->explorerBackground, 1));
  // Made before the explorer is created, so that the display mode set there finds the blade and
  // leaves room for it below the grid.
  UE2Error *e = makeBlade(app, "Save As/Cancel Blade", kSaveAsBlade, 5, &app->explorer->saveAsBlade);
  if (e != nullptr) return e;
  // From here errors are collected in e instead of returned, so that hideBusy is reached on every
  // path.
  app->showBusy(app, 4);
  e = UE2FileViewerExplorer_create(app, 3);
  // Home stays out of reach while choosing; the breadcrumb may be new.
  enableCrumbHome(app, 0);
  if (e == nullptr) setFieldText(app, proposedName);
  if (e == nullptr) e = UE2FileViewerExplorer_animate(app, 1, nullptr, nullptr);
  app->hideBusy(app, 4);
  if (e == nullptr) e = showBlade(app, app->explorer->saveAsBlade);
  // Save follows the proposed name, set after the start folder listed.
  if (e == nullptr) updateConfirm(app);
  if (e == nullptr) app->explorer->saveAsInProgress = 1;
  return e;
}

UE2Error *UE2FileViewerExplorer_showSaveAsBlade(ExplorerHost *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_showSaveAsBlade");
  UE2Error *e = makeBlade(app, "Save As/Cancel Blade", kSaveAsBlade, 5, &app->explorer->saveAsBlade);
  if (e == nullptr) e = showBlade(app, app->explorer->saveAsBlade);
  return e;
}
