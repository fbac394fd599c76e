// The explorer screen's life cycle, display modes, the visual explorer's
// callbacks and the document metadata passed to and from the index.
#include "app/explorer/screen/explorer_screen.h"

#include <string.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/option_ids.h"
#include "app/blades/popups/option_popup.h"
#include "app/blades/widgets/background_panel.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/explorer_listing.h"
#include "app/explorer/explorer/explorer_nav.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen_internal.h"
#include "app/explorer/screen/explorer_tabs.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_url.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/text/ue2_button.h"
#include "ui/ue2/graphics/ue2_image.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/document/ue2_page.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/ue2/text/ue2_textfield.h"

using namespace ExplorerScreen;

namespace {

// These URLs end in a slash. Code that wants to match the bare folder as well compares one
// character less, as UE2FileViewerExplorer_getDisplayName does with kTemplates.
const char *const kHome = "file://home/";
const char *const kTemplates = "file://templates/";
const char *const kRecent = "file://recentdocs/";

// The part numbers used with VisualExplorer_control here are 0 for the root, 2 for the button bar,
// 3 for the content and 4 for the grid. The result is null without a visual explorer or without
// that part, and callers do not destroy it.
UE2Panel *explorerPanel(ExplorerHost *app, int n) {
  UE2Control *c =
      app->explorer->visualExplorer != nullptr ? VisualExplorer_control(app->explorer->visualExplorer, n) : nullptr;
  return c != nullptr ? UE2Panel_fromControl(c, 0) : nullptr;
}

// A child of a panel by identifier: a handle the caller destroys (null
// when there is none).
UE2Control *child(UE2Panel *panel, int32_t id) {
  if (panel == nullptr) return nullptr;
  UE2Control *c = nullptr;
  UE2Error *e = UE2Panel_getControl(panel, id, &c);
  if (e != nullptr) {
    // A missing child is an ordinary answer, since panels differ in what they hold, so the error
    // is dropped and not reported.
    UE2Error_dropExpected(e);
    return nullptr;
  }
  return c;
}

void setChildVisible(UE2Panel *panel, int32_t id, int visible) {
  UE2Control *c = child(panel, id);
  if (c == nullptr) return;
  UE2Error_report(UE2Control_setVisible(c, visible));
  UE2Control_destroy(c);
}

int isCloudRoot(VisualExplorer *x) {
  return x != nullptr && (x->mode & (VisualExplorer_Mode_Dropbox | VisualExplorer_Mode_GoogleDocs)) != 0 &&
         VisualExplorer_isRoot(x, x->cwd);
}

// Where the save-as chooser opens when the my-documents folder is missing:
// the nearest folder above it that exists (the home folder for a missing
// "Documents"), or home when none below the file system's root does. Null
// while the my-documents folder exists or is not set ("file://mydocs/"
// then stands); otherwise a new URL the caller frees with Pal_Mem_free.
char *existingMyDocuments(VisualExplorer *x) {
  const char *docs = x != nullptr ? x->myDocuments : nullptr;
  if (docs == nullptr || docs[0] == 0 || VisualExplorer_fileExists(x, docs)) return nullptr;
  static const char kLocal[] = "file://localhost";
  size_t n = strlen(docs), home = strlen(kHome);
  char *url = (char *)Pal_Mem_malloc((n > home ? n : home) + 1);
  if (url == nullptr) return nullptr;
  memcpy(url, docs, n + 1);
  size_t floor = strncmp(url, kLocal, sizeof kLocal - 1) == 0 ? sizeof kLocal - 1 : 0;
  for (;;) {
    while (n > floor && url[n - 1] == '/') url[--n] = 0;
    char *slash = strrchr(url + floor, '/');
    // Nothing left above the root: home lists the volumes.
    if (slash == nullptr || slash == url + floor) break;
    *slash = 0;
    n = (size_t)(slash - url);
    if (strspn(url + floor, "/") == n - floor) break;
    if (VisualExplorer_fileExists(x, url)) return url;
  }
  memcpy(url, kHome, home + 1);
  return url;
}

// The bars (breadcrumb, tabs) sit under the explorer's own button bar.
int32_t barBottom(ExplorerHost *app) {
  // Gives the lower edge of the button bar: a bar at 20 with a height of 44 gives 64. A missing
  // bar or a failed query gives 0, which puts the bars at the top of the window instead of
  // stopping the caller.
  UE2Control *bar =
      app->explorer->visualExplorer != nullptr ? VisualExplorer_control(app->explorer->visualExplorer, 2) : nullptr;
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (bar == nullptr) return 0;
  UE2Error *e = UE2Control_getPosition(bar, &x, &y);
  if (e == nullptr) e = UE2Control_getDimensions(bar, &w, &h);
  if (e != nullptr) {
    UE2Error_destroy(e);
    return 0;
  }
  return y + h;
}

// Handles taps on the full-screen button that lies around the popup. Kinds other than 8 are
// ignored. The focus goes back to the visual explorer once the popup is hidden.
void dismissMouseHandler(uintptr_t, uintptr_t, uintptr_t kind, uintptr_t, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr || kind != 8) return;
  hidePopup(app);
  if (app->explorer->visualExplorer != nullptr)
    UE2Error_report(VisualExplorer_setFocus(app->explorer->visualExplorer));
}

// The breadcrumb's taps go to the application.
void breadCrumbClicked(BreadCrumb *crumb, int32_t level, const char *path, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app != nullptr) app->breadCrumbClicked(app, crumb, level, path);
}

void errorDlgCb(UE2Application *application, UE2Panel *, void *, int, void *, UE2FileViewerDialog **slot) {
  ExplorerHost *app = Explorer_hostOf(application);
  if (app == nullptr) return;
  app->hideDialog(application, slot);
  // Taken out of the host and cleared before the call, so it runs once for each dialog, and a new
  // error raised from inside it can store its own callback without losing it afterwards.
  void (*dismiss)(VisualExplorer *, void *, ExplorerHost *) = app->explorer->explorerErrorDismiss;
  app->explorer->explorerErrorDismiss = nullptr;
  if (dismiss != nullptr) dismiss(app->explorer->visualExplorer, app->explorer->explorerErrorArgument, app);
}

// Breadcrumb or tabs for the folder the visual explorer shows.
void showBarsForFolder(ExplorerHost *app) {
  // The breadcrumb and the tabs share one band at the top, so showing one goes with hiding the
  // other: ExplorerTabs_animate takes 1 to hide the tabs and 2 to show them. The templates folder
  // gets the tabs, other folders the breadcrumb. Its path is set before it is shown, so it does
  // not appear with the previous one.
  VisualExplorer *x = app->explorer->visualExplorer;
  if (!app->explorer->explorerDashboard || app->explorer->explorerBreadCrumb == nullptr || x == nullptr) return;
  static const int animated = 0;
  (void)animated;
  if (inFolder(x, kRecent)) {
    UE2Error_report(BreadCrumb_setPath(app->explorer->explorerBreadCrumb, 11, x->cwd, nullptr));
    UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 1, nullptr));
    UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Show));
  } else if (inFolder(x, kTemplates)) {
    UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Hide));
    UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 2, nullptr));
  } else {
    UE2Error_report(ExplorerTabs_animate(app->explorer->explorerTabs, 1, nullptr));
    UE2Error_report(BreadCrumb_setPath(app->explorer->explorerBreadCrumb, 2, x->cwd, nullptr));
    UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Show));
  }
}

// Lays out the grid between what lies above it (band and name field) and the blade below it. It
// has to run after the name field has been shown or hidden, because it asks the field itself, and
// after the blade has been made, because an absent blade reserves nothing. Without content or grid
// there is nothing to lay out, and that is no error.
UE2Error *adjustExplorerGrid(ExplorerHost *app, int withBlade) {
  UE2Panel *content = explorerPanel(app, 3);
  UE2Control *grid =
      app->explorer->visualExplorer != nullptr ? VisualExplorer_control(app->explorer->visualExplorer, 4) : nullptr;
  if (content == nullptr || grid == nullptr) return nullptr;
  int32_t w = 0, h = 0, top = 0;
  UE2Error *e = UE2Panel_getDimensions(content, &w, &h);
  int32_t shown = 0;
  if (e == nullptr && app->explorer->explorerNameField != nullptr)
    e = UE2TextField_getVisible(app->explorer->explorerNameField, &shown);
  if (e == nullptr && shown) {
    int32_t fx = 0, fy = 0, fw = 0, fh = 0;
    e = UE2TextField_getPosition(app->explorer->explorerNameField, &fx, &fy);
    if (e == nullptr) e = UE2TextField_getDimensions(app->explorer->explorerNameField, &fw, &fh);
    top = fh + 2 * fy; // the field's top margin repeated below it
    if (app->explorer->explorerDashboard) {
      // The field itself sits under the band.
      int32_t band = modelInt(app, "panel.tabsLandscape", "height");
      // Example with a left margin of 10, a field height of 30 and a band of 40: a field at 10
      // moves to 50, top becomes 50, and the band added below makes 90, which is the field's lower
      // edge at 80 plus its margin. On a later call the field is already at 50, not above the
      // band, so it is not moved again.
      if (fy < band) e = UE2TextField_setPosition(app->explorer->explorerNameField, fx, band + fx);
      top = fh + 2 * fx;
    }
  }
  // With the dashboard the breadcrumb or the tabs take a band across the
  // top of the listing.
  if (app->explorer->explorerDashboard) top += modelInt(app, "panel.tabsLandscape", "height");
  int32_t reserved = top;
  if (e == nullptr && withBlade) {
    // The first blade found gives the height, copy before save-as before rename. The flows each
    // make their own blade and drop it at the end.
    OptionBlade *blade = app->explorer->copyBlade != nullptr     ? app->explorer->copyBlade
                         : app->explorer->saveAsBlade != nullptr ? app->explorer->saveAsBlade
                                                                 : app->explorer->renameBlade;
    int32_t bw = 0, bh = 0;
    if (blade != nullptr) e = Blade_getDimensions(&blade->base, &bw, &bh);
    reserved += bh;
  }
  // The size constraints (width and height) give way to the size set here.
  if (e == nullptr) e = UE2Control_removeConstraints(grid, 2);
  if (e == nullptr) e = UE2Control_removeConstraints(grid, 3);
  // With a content height of 600, a top of 90 and a blade of 60 the grid gets 450. A window too
  // low for the bars gives a height of 0, not a negative one.
  int32_t gh = h - reserved > 0 ? h - reserved : 0;
  if (e == nullptr) e = UE2Control_setDimensions(grid, w, gh);
  if (e == nullptr) e = UE2Control_setPosition(grid, 0, top);
  return e;
}

} // namespace

/* ---- shared helpers ---- */

namespace ExplorerScreen {

// Builds "operation invalid params" in a fixed buffer. The operation is cut at 80 characters; the
// 16 bytes copied after it are the 15 of the suffix and its terminating zero, which together fill
// the 96 at most. A null host is allowed, as this is the very case callers report, but the
// operation must not be null.
UE2Error *invalid(ExplorerHost *app, const char *operation) {
  char text[96];
  size_t n = strlen(operation);
  if (n > sizeof text - 16) n = sizeof text - 16;
  memcpy(text, operation, n);
  memcpy(text + n, " invalid params", 16);
  return UE2Error_create(app != nullptr ? *app->client : nullptr, 4, UE2Error_BadArgument, text, nullptr);
}

UE2Error *error(ExplorerHost *app, int number, const char *text) {
  return UE2Error_create(app != nullptr ? *app->client : nullptr, 4, number, text, nullptr);
}

// A null root also tells that the explorer's controls have not been created:
// UE2FileViewerExplorer_changeCwd creates them on that sign, and UE2FileViewerExplorer_resize does
// nothing.
UE2Control *root(ExplorerHost *app) {
  return app != nullptr && app->explorer->visualExplorer != nullptr
             ? VisualExplorer_control(app->explorer->visualExplorer, 0)
             : nullptr;
}

UE2Panel *mainPanel(ExplorerHost *app) { return app != nullptr ? (UE2Panel *)app->blades->mainWindow : nullptr; }

// Reads a number of the user interface model. Without an application the answer is 0, so layout
// sums simply leave that part out.
int32_t modelInt(ExplorerHost *app, const char *name, const char *property) {
  if (app == nullptr || *app->application == nullptr) return 0;
  return UE2Application_modelInt(*app->application, name, property);
}

// Replaces an owned string and returns 1 when memory runs out, with the old text kept. The copy is
// made before the old text is freed, so text may point into the slot itself. A null text empties
// the slot. The strings come from the UE2 allocator and must be freed by it.
int setString(char **slot, const char *text) {
  char *copy = nullptr;
  if (text != nullptr) {
    copy = UE2String_duplicate(text);
    if (copy == nullptr) return 1;
  }
  UE2Mem_free(*slot);
  *slot = copy;
  return 0;
}

// The slot is nulled as well, so freeing it again or testing it later works as for a string that
// was not set.
void freeString(char **slot) {
  UE2Mem_free(*slot);
  *slot = nullptr;
}

int isHome(VisualExplorer *x) { return x != nullptr && (x->mode & VisualExplorer_Mode_Home) != 0; }

int inFolder(VisualExplorer *x, const char *url) {
  return x != nullptr && x->cwd != nullptr && FilePath_compare(x->cwd, url) != 0;
}

// Redraw has to be resumed once for each suspension. Functions that use the pair collect their
// errors and run on to resume instead of returning in between.
void suspend(ExplorerHost *app) {
  if (*app->application != nullptr) UE2Error_report(UE2Application_suspendRedraw(*app->application));
}

void resume(ExplorerHost *app) {
  if (*app->application != nullptr) UE2Error_report(UE2Application_resumeRedraw(*app->application));
}

// The number is stored even when there is no application to show it, so that
// UE2FileViewerExplorer_lastMessage can still report the outcome.
void message(ExplorerHost *app, int number) {
  app->explorer->explorerMessage = number;
  if (*app->application == nullptr) return;
  // Over the whole window: the bars across the top of the listing would
  // cover a message held by the listing's own panel.
  UE2Error_report(app->dialogMessage(*app->application, nullptr, 12, 1010, number, nullptr, nullptr, nullptr,
                                      &app->explorer->explorerFileDialog));
}

// Enables the confirm option of the blades that exist when the name is acceptable and the listing
// is not home. It has to run after either of the two changes: the flows call it after filling the
// field, and the notify handler after a change of folder.
void updateConfirm(ExplorerHost *app) {
  char *name = nullptr;
  if (app->explorer->explorerNameField != nullptr)
    UE2Error_report(UE2TextField_getText(app->explorer->explorerNameField, &name));
  int ok = FilePath_isFilenameValid(name) && !isHome(app->explorer->visualExplorer);
  UE2Mem_free(name);
  if (app->explorer->copyBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->explorer->copyBlade, FileViewerOption_PasteFile, ok));
  if (app->explorer->saveAsBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->explorer->saveAsBlade, FileViewerOption_SaveFile, ok));
  if (app->explorer->renameBlade != nullptr)
    UE2Error_report(OptionBlade_enableOption(app->explorer->renameBlade, FileViewerOption_RenameFileAs, ok));
}

// Destroys the blades at once, without hiding them first. The slot is emptied before its blade
// goes, so if the destruction leads to bladeHiddenCallback, that finds no matching slot and does
// not destroy the blade a second time.
void destroyBlades(ExplorerHost *app) {
  OptionBlade **slots[] = {&app->explorer->copyBlade, &app->explorer->saveAsBlade, &app->explorer->renameBlade};
  for (OptionBlade **slot : slots) {
    OptionBlade *b = *slot;
    *slot = nullptr;
    if (b != nullptr) Blade_destroy(&b->base);
  }
}

} // namespace ExplorerScreen

/* ---- display modes ---- */

void UE2FileViewerExplorer_modeInfo(int mode, int canSaveAs, int edition, int dashboard,
                                    UE2FileViewerExplorer_ModeInfo *out) {
  if (out == nullptr) return;
  *out = {};
  // The base word for browsing. With the dashboard the bits 0x12 go and leave 0x400C5, the word
  // UE2FileViewerExplorer_createWord starts from; in edition 1 that becomes 0xC00C5. The words of
  // the name field modes do not contain these two bits, so the dashboard leaves them unchanged.
  out->word = 0x400D7;
  switch (mode) {
  case 0: case 1: case 5: case 6:
    out->dismissButton = 1;
    out->buttons = 1;
    break;
  case 2: case 4:
    out->textField = 1;
    out->word = 0x48045;
    break;
  case 3:
    out->textField = 1;
    out->word = canSaveAs ? 0x480C5 : 0x48045;
    break;
  default:
    out->buttons = 1;
    break;
  }
  if (edition == 1) out->word |= 0x80000;
  if (dashboard) out->word &= ~0x12u;
}

// Modes 5, 6 and 3 have fixed start folders, the others continue in the current one. The result is
// either a constant or the very pointer passed in, so it must not be freed, and
// UE2FileViewerExplorer_create can compare pointers to see whether a copy is needed.
const char *UE2FileViewerExplorer_startFolder(int mode, const char *current) {
  if (mode == 5) return kTemplates;
  if (mode == 6) return kRecent;
  if (mode == 3) return "file://mydocs/";
  return current != nullptr ? current : "file://last/";
}

// Has to agree with what UE2FileViewerExplorer_modeInfo gives for the browsing modes. Without the
// dashboard and in an ordinary edition both give 0x400D7, that is 0x400C5 with 0x12 added.
uint32_t UE2FileViewerExplorer_createWord(int edition, int dashboard) {
  uint32_t word = 0x400C5;
  if (!dashboard) word |= 0x12;
  if (edition == 1) word |= 0x80000;
  return word;
}

/* ---- life cycle ---- */

UE2Error *UE2FileViewerExplorer_initialise(ExplorerHost *app) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_initialise");
  if (app->explorer->visualExplorer != nullptr) return nullptr;
  app->explorer->explorerShowPending = 0;
  app->explorer->saveAsInProgress = 0;
  // The dashboard configuration: always, or by its key in an edition build.
  app->explorer->explorerDashboard = 1;
  // In edition 1 a missing key reads as 0 and turns the dashboard off. Without an engine context
  // the key cannot be read and the dashboard stays on; the information view below is off in that
  // case.
  if (app->explorer->explorerEdition == 1 && *app->engineContext != nullptr)
    app->explorer->explorerDashboard = Pal_Properties_getInt(*app->engineContext, (*app->engineContext)->properties,
                                                             "QuarelConfigKyl_enableDashboard", 0) == 1;
  // A chosen document shows its information view first: always, or by its key in an edition build.
  *app->infoViewEnabled = 1;
  if (app->explorer->explorerEdition == 1)
    *app->infoViewEnabled = *app->engineContext != nullptr &&
                            Pal_Properties_getInt(*app->engineContext, (*app->engineContext)->properties,
                                                  "QuarelConfigKyl_enableDocInfoView", 0) == 1;
  // -1 stands for no selection.
  app->explorer->selectedIndex = -1;
  // Kept between openings: UE2FileViewerExplorer_destroy leaves the record alone and
  // UE2FileViewerExplorer_finalise frees it.
  if (app->explorer->explorerMetaData == nullptr) {
    app->explorer->explorerMetaData =
        (VisualExplorerMetaData *)Pal_Mem_calloc(1, sizeof *app->explorer->explorerMetaData);
    if (app->explorer->explorerMetaData == nullptr)
      return error(app, 1, "UE2FileViewerExplorer_initialise calloc failed");
  }
  UE2Error *e = VisualExplorer_initialise(*app->application, *app->uiModelDirectory, &app->explorer->visualExplorer);
  if (e == nullptr) e = VisualExplorer_setQuerySortOrder(app->explorer->visualExplorer, 0);
  if (e == nullptr)
    e = VisualExplorer_setPinchThreshold(app->explorer->visualExplorer,
                                         modelInt(app, "panel.explorer.pinchThreshold", "y"));
  return e;
}

// Ends what UE2FileViewerExplorer_initialise began. UE2FileViewerExplorer_destroy takes down one
// showing of the screen and keeps the visual explorer and the breadcrumb for the next; after this
// call a new initialise is needed. The pointers are nulled as their objects go, so a second call
// finds nothing left to free.
UE2Error *UE2FileViewerExplorer_finalise(ExplorerHost *app) {
  if (app == nullptr) return nullptr;
  // An information view still up goes first: its page thumbnails draw
  // through the document's display, which the shutdown takes down next.
  DocumentInfoView_destroy(app->explorer->explorerInfoView);
  app->explorer->explorerInfoView = nullptr;
  destroyBlades(app);
  ExplorerTabs_destroy(app->explorer->explorerTabs);
  app->explorer->explorerTabs = nullptr;
  BreadCrumb_destroy(app->explorer->explorerBreadCrumb);
  app->explorer->explorerBreadCrumb = nullptr;
  // A manager the application brought itself is left to it. The blades have gone by now, so the
  // manager is not destroyed under them.
  if (app->explorer->explorerOwnsBladeManager) {
    BladeManager_destroy(app->blades->bladeManager);
    app->blades->bladeManager = nullptr;
    app->explorer->explorerOwnsBladeManager = 0;
  }
  if (app->explorer->visualExplorer != nullptr) VisualExplorer_finalise(&app->explorer->visualExplorer);
  Pal_Mem_free(app->explorer->explorerMetaData);
  app->explorer->explorerMetaData = nullptr;
  char **strings[] = {
      &app->explorer->explorerFolderUrl, &app->explorer->explorerPendingUrl,  &app->explorer->selectedUrl,
      &app->explorer->selectedName,      &app->explorer->selectedFolder,      &app->explorer->selectedDisplayName,
      &app->explorer->saveAsExtension,   &app->explorer->saveAsPendingTarget, &app->explorer->exportExtension};
  for (char **s : strings) freeString(s);
  return nullptr;
}

// Builds the controls for one showing of the screen, hidden at first;
// UE2FileViewerExplorer_animate brings them in. The order is root, start folder, handlers, bars
// and last the display mode, which lists the folder. Without a visual explorer it returns null and
// has done nothing.
UE2Error *UE2FileViewerExplorer_create(ExplorerHost *app, int mode) {
  if (app == nullptr) return invalid(app, "UE2FileViewerExplorer_create");
  VisualExplorer *x = app->explorer->visualExplorer;
  if (x == nullptr) return nullptr;
  const char *resource = app->explorer->explorerDashboard ? "explorer-standard.rsc" : "explorer-topbar.rsc";
  // 1000: the root panel's id in the explorer's resource files.
  UE2Error *e = VisualExplorer_create(
      x, resource, 1000,
      UE2FileViewerExplorer_createWord(app->explorer->explorerEdition, app->explorer->explorerDashboard));
  if (e != nullptr) return e;
  // The exit button: a panel is emptied of its texts and disabled, another
  // control goes.
  UE2Panel *bar = explorerPanel(app, 2);
  UE2Control *exit = child(bar, 17);
  // The handle is released in both cases. Inside the panel the handle of each child is released
  // after its text is set, too.
  if (exit != nullptr) {
    UE2Panel *exitPanel = UE2Panel_fromControl(exit, 0);
    if (exitPanel != nullptr) {
      int32_t count = 0;
      UE2Error_report(UE2Panel_getControlCount(exitPanel, &count));
      for (int32_t i = 0; i < count; i++) {
        UE2Control *c = nullptr;
        if (UE2Panel_getControlByIndex(exitPanel, i, &c) == nullptr && c != nullptr) {
          UE2Label *label = UE2Label_fromControl(c, 0);
          if (label != nullptr) UE2Error_report(UE2Label_setText(label, ""));
          UE2Control_destroy(c);
        }
      }
      UE2Error_report(UE2Control_setEnabled(exit, 0));
    } else {
      UE2Error_report(UE2Panel_removeControl(bar, exit));
    }
    UE2Control_destroy(exit);
  }
  UE2Control *r = root(app);
  if (r == nullptr) return error(app, UE2Error_BadArgument, "Explorer: create explorer failed");
  e = UE2Control_setVisible(r, 0);
  if (e == nullptr && app->blades->mainWindow != nullptr) e = UE2Panel_addControl(mainPanel(app), r);
  // The root is sized after it has joined the main panel, and the visual explorer then lays out
  // its parts to the root's new size.
  if (e == nullptr) e = UE2Control_setDimensions(r, app->blades->screenWidth, app->blades->screenHeight);
  if (e == nullptr) e = VisualExplorer_resize(x, UE2Panel_fromControl(r, 0));
  if (e != nullptr) return e;
  // The start folder; the save-as chooser's my documents only while that
  // folder exists, else the nearest folder above it that does.
  const char *start = UE2FileViewerExplorer_startFolder(mode, app->explorer->explorerFolderUrl);
  char *existing = mode == 3 ? existingMyDocuments(x) : nullptr;
  if (existing != nullptr) start = existing;
  // Equal pointers mean that the start folder is the stored string itself, so there is nothing to
  // copy. On failure existing still has to be freed, with the Pal allocator it came from.
  if (start != app->explorer->explorerFolderUrl && setString(&app->explorer->explorerFolderUrl, start)) {
    Pal_Mem_free(existing);
    return error(app, 1, "Explorer: out of memory");
  }
  Pal_Mem_free(existing);
  e = VisualExplorer_setBusyHandler(x, UE2FileViewerExplorer_busyHandler, app);
  if (e == nullptr) e = VisualExplorer_setActionHandler(x, UE2FileViewerExplorer_actionCb, 0, app);
  if (e == nullptr) e = VisualExplorer_setNotifyHandler(x, UE2FileViewerExplorer_notifyCb, app);
  if (e == nullptr) e = VisualExplorer_setScrollHandler(x, UE2FileViewerExplorer_scrollCb, app);
  if (e == nullptr) e = VisualExplorer_setErrorHandler(x, UE2FileViewerExplorer_errorCb, app);
  if (e == nullptr) e = VisualExplorer_setMessageHandler(x, UE2FileViewerExplorer_errorCb, app);
  // The modes that browse get selection and long press. In the modes that choose a folder for a
  // copy, rename or save-as, neither handler is installed here.
  if (e == nullptr && (mode == 0 || mode == 1 || mode == 5 || mode == 6)) {
    e = VisualExplorer_setSelectHandler(x, UE2FileViewerExplorer_selectCb, 0, app);
    if (e == nullptr) e = VisualExplorer_setMouseHoldHandler(x, UE2FileViewerExplorer_mouseHoldCb, 0, app);
    // An invisible button as large as the screen. It becomes visible together with the popup and
    // takes the taps beside it. It is made once and kept until UE2FileViewerExplorer_destroy.
    if (e == nullptr && app->explorer->explorerDismissButton == nullptr) {
      e = UE2Button_create(*app->application, "button.explorer.dismiss", 0, 0, 0,
                           &app->explorer->explorerDismissButton);
      if (e == nullptr)
        e = UE2Button_setOnMouseHandler(app->explorer->explorerDismissButton, dismissMouseHandler, app, 76);
      if (e == nullptr)
        e = UE2Button_setDimensions(app->explorer->explorerDismissButton, app->blades->screenWidth,
                                    app->blades->screenHeight);
      if (e == nullptr) e = UE2Panel_addControl(mainPanel(app), UE2Control_from(app->explorer->explorerDismissButton));
      if (e == nullptr) e = UE2Button_setVisible(app->explorer->explorerDismissButton, 0);
    }
    // Read by UE2FileViewerExplorer_scrollCb as the distance that closes the popup.
    app->explorer->explorerPopupThreshold = modelInt(app, "panel.explorer.popupDismissThreshold", "y");
  }
  // The tabs, hidden until the templates folder shows.
  if (e == nullptr && app->explorer->explorerTabs == nullptr) {
    // The type decides which tab starts as the current one; 0xFFFD is the type
    // UE2FileViewerExplorer_showDocumentCreate sets for kind 1.
    uint32_t type = 0;
    UE2Error_report(VisualExplorer_getTemplatesType(x, &type));
    e = ExplorerTabs_create(*app->application, type == 0xFFFD, &app->explorer->explorerTabs);
    if (e == nullptr) e = ExplorerTabs_setPosition(app->explorer->explorerTabs, 0, barBottom(app));
    // The tabs are put into their hidden state before they join the main panel.
    if (e == nullptr) e = ExplorerTabs_animate(app->explorer->explorerTabs, 1, app);
    if (e == nullptr) e = ExplorerTabs_addToPanel(app->explorer->explorerTabs, mainPanel(app));
  }
  // The breadcrumb bar over the explorer, hidden until a folder shows.
  if (e == nullptr && app->explorer->explorerDashboard && app->explorer->explorerBreadCrumb == nullptr) {
    e = BreadCrumb_create(*app->application, BreadCrumb_Folder, 1, 0, nullptr, nullptr,
                          &app->explorer->explorerBreadCrumb);
    if (e == nullptr && app->explorer->explorerBreadCrumb != nullptr) {
      e = BreadCrumb_addToPanel(app->explorer->explorerBreadCrumb, mainPanel(app));
      if (e == nullptr) e = BreadCrumb_setClickHandler(app->explorer->explorerBreadCrumb, breadCrumbClicked, app);
    }
  } else if (e == nullptr && app->explorer->explorerBreadCrumb != nullptr) {
    // Back from the document information view, which placed and sized the
    // bar for itself.
    e = BreadCrumb_resize(app->explorer->explorerBreadCrumb, app->blades->screenWidth, app->blades->screenHeight);
  }
  // The bar lies under the explorer's buttons.
  if (e == nullptr && app->explorer->explorerBreadCrumb != nullptr)
    e = BreadCrumb_setPosition(app->explorer->explorerBreadCrumb, 0, barBottom(app));
  // The display mode changes to the start folder: last, once the bars are
  // there to follow it (an explorer first made for a save-as has none yet).
  if (e == nullptr) e = UE2FileViewerExplorer_setDisplayMode(app, mode);
  return e;
}

// Takes down one showing of the screen. Controls are removed from the main panel before their
// handles are destroyed, and pointers kept in the host are cleared so that the next
// UE2FileViewerExplorer_create starts afresh. Errors are reported and do not stop the rest of the
// work.
void UE2FileViewerExplorer_destroy(ExplorerHost *app) {
  if (app == nullptr) return;
  if (app->explorer->explorerTabs != nullptr) {
    UE2Control *c = nullptr;
    UE2Error_report(ExplorerTabs_getControl(app->explorer->explorerTabs, &c));
    if (c != nullptr && app->blades->mainWindow != nullptr) UE2Error_report(UE2Panel_removeControl(mainPanel(app), c));
    ExplorerTabs_destroy(app->explorer->explorerTabs);
    app->explorer->explorerTabs = nullptr;
  }
  // The bar stays when the document information view, which shows it in
  // the explorer's place, holds it.
  bool crumbInInfoView = app->explorer->explorerInfoView != nullptr &&
                         app->explorer->explorerInfoView->breadCrumb == app->explorer->explorerBreadCrumb;
  if (app->explorer->explorerBreadCrumb != nullptr && !crumbInInfoView)
    UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Hide));
  // Destroyed directly instead of hidden, so the screen does not wait for the popup to finish; the
  // reshow flag goes with it.
  OptionPopup_destroy(app->explorer->explorerPopup);
  app->explorer->explorerPopup = nullptr;
  app->explorer->explorerReshowPopup = 0;
  freeString(&app->explorer->selectedUrl);
  freeString(&app->explorer->selectedName);
  freeString(&app->explorer->selectedFolder);
  app->explorer->selectedIndex = -1;
  if (app->explorer->explorerDismissButton != nullptr) {
    if (app->blades->mainWindow != nullptr)
      UE2Error_report(UE2Panel_removeControl(mainPanel(app), UE2Control_from(app->explorer->explorerDismissButton)));
    UE2Button_destroy(app->explorer->explorerDismissButton);
    app->explorer->explorerDismissButton = nullptr;
  }
  if (app->explorer->explorerAnimation != nullptr) {
    UE2Animation *a = app->explorer->explorerAnimation;
    // Cleared before the stop, so that code the stop may run finds no animation in progress;
    // UE2FileViewerExplorer_busy and the action handler read this pointer.
    app->explorer->explorerAnimation = nullptr;
    UE2Error_report(UE2Animation_stop(a));
    UE2Animation_destroy(a);
  }
  if (app->explorer->explorerTransitionControl != nullptr) {
    UE2Control *t = app->explorer->explorerTransitionControl;
    app->explorer->explorerTransitionControl = nullptr;
    if (app->blades->mainWindow != nullptr) UE2Error_report(UE2Panel_removeControl(mainPanel(app), t));
    UE2Control_destroy(t);
  }
  freeString(&app->explorer->explorerFolderUrl);
  if (app->explorer->explorerNameField != nullptr) {
    UE2TextField_destroy(app->explorer->explorerNameField);
    app->explorer->explorerNameField = nullptr;
  }
  if (app->explorer->visualExplorer != nullptr) {
    UE2Control *r = root(app);
    if (r != nullptr && app->blades->mainWindow != nullptr) UE2Error_report(UE2Panel_removeControl(mainPanel(app), r));
    // The controls go, the visual explorer object stays in the host for the next
    // UE2FileViewerExplorer_create.
    VisualExplorer_destroy(app->explorer->visualExplorer);
  }
  freeString(&app->explorer->explorerPendingUrl);
  app->explorer->saveAsInProgress = 0;
  app->explorer->explorerShowPending = 0;
  // The canonical form of the pending save-as target, else of the document.
  char **target = app->explorer->saveAsPendingTarget != nullptr ? &app->explorer->saveAsPendingTarget : nullptr;
  const char *text = target != nullptr ? *target : *app->documentPath;
  if (text != nullptr && *app->application != nullptr) {
    UE2Url *url = nullptr;
    char *location = nullptr;
    UE2Error *e = UE2Url_create(*app->application, text, &url);
    if (e == nullptr && url != nullptr) e = UE2Url_toCanonicalForm(url);
    if (e == nullptr && url != nullptr) e = UE2Url_getLocation(url, &location);
    UE2Error_report(e);
    UE2Url_destroy(url);
    // The text is replaced only when the canonical form differs. On any failure above location is
    // null or unused, and the old text stands.
    if (location != nullptr && strcmp(location, text) != 0) {
      if (target != nullptr) {
        setString(target, location);
      } else {
        // The document path is kept in memory of the Pal allocator, the pending target in that of
        // UE2 through setString. The location is a UE2 string, so it is copied here instead of
        // being handed over; mixing the two would free memory with the wrong allocator. When
        // memory runs out the old path stays.
        char *copy = (char *)Pal_Mem_malloc(strlen(location) + 1);
        if (copy != nullptr) {
          memcpy(copy, location, strlen(location) + 1);
          Pal_Mem_free(*app->documentPath);
          *app->documentPath = copy;
        }
      }
    }
    UE2Mem_free(location);
  }
}

// Arranges the screen for a mode and then lists explorerFolderUrl, so callers set that URL first.
// The name field is settled before the grid, and the grid before the folder change. A failing step
// skips the ones after it, but redraw is resumed in any case.
UE2Error *UE2FileViewerExplorer_setDisplayMode(ExplorerHost *app, int mode) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr)
    return invalid(app, "UE2FileViewerExplorer_setDisplayMode");
  VisualExplorer *x = app->explorer->visualExplorer;
  UE2FileViewerExplorer_ModeInfo info;
  UE2FileViewerExplorer_modeInfo(mode, mode == 3 ? VisualExplorer_canSaveAs(x, *app->documentPath) : 0,
                                 app->explorer->explorerEdition, app->explorer->explorerDashboard, &info);
  suspend(app);
  UE2Error *e = nullptr;
  UE2Panel *content = explorerPanel(app, 3);
  if (info.textField && app->explorer->explorerNameField == nullptr) {
    // A fresh handle of the name field, the screen's own.
    UE2Control *field = child(content, 16);
    if (field != nullptr) {
      // The handle from child is released at once, and explorerNameField keeps a separate one that
      // UE2FileViewerExplorer_destroy releases. It stays valid through modes without a field,
      // which merely hide it.
      app->explorer->explorerNameField = UE2TextField_fromControl(field, 1);
      UE2Control_destroy(field);
    }
  }
  if (info.textField) {
    if (app->explorer->explorerNameField != nullptr) {
      if (*app->inlineTextEntry) {
        e = UE2TextField_setEditMode(app->explorer->explorerNameField, 1);
        if (e == nullptr) e = UE2TextField_setMultiline(app->explorer->explorerNameField, 0);
        if (e == nullptr) e = UE2TextField_setTapCaretMode(app->explorer->explorerNameField, 1);
        if (e == nullptr) e = UE2TextField_setAutoScrollMode(app->explorer->explorerNameField, 1);
      }
      if (e == nullptr)
        e = UE2TextField_setOnEditingFinishHandler(app->explorer->explorerNameField, onEditingFinishCallback, app);
      if (e == nullptr) e = UE2TextField_setVisible(app->explorer->explorerNameField, 1);
    }
  } else if (app->explorer->explorerNameField != nullptr) {
    e = UE2TextField_setVisible(app->explorer->explorerNameField, 0);
  }
  // The flag serves as the blade flag too, because the modes with a name field, 2 to 4, are the
  // ones with a blade.
  if (e == nullptr) e = adjustExplorerGrid(app, info.textField);
  if (e == nullptr) {
    UE2Panel *bar = explorerPanel(app, 2);
    // Children 1 and 2 show in every mode; 17, the exit button, and 16 are hidden while a folder
    // is being chosen.
    setChildVisible(bar, 1, 1);
    setChildVisible(bar, 2, 1);
    setChildVisible(bar, 16, info.buttons);
    setChildVisible(bar, 17, info.buttons);
  }
  // Needed when the explorer was created for a save-as, which makes no dismiss button, and now
  // changes to browsing.
  if (e == nullptr && info.dismissButton && app->explorer->explorerDismissButton == nullptr) {
    e = UE2Button_create(*app->application, "button.explorer.dismiss", 0, 0, 0, &app->explorer->explorerDismissButton);
    if (e == nullptr)
      e = UE2Button_setOnMouseHandler(app->explorer->explorerDismissButton, dismissMouseHandler, app, 76);
    if (e == nullptr)
      e = UE2Button_setDimensions(app->explorer->explorerDismissButton, app->blades->screenWidth,
                                  app->blades->screenHeight);
    if (e == nullptr)
      e = UE2Panel_addControl(explorerPanel(app, 0), UE2Control_from(app->explorer->explorerDismissButton));
    if (e == nullptr) e = UE2Button_setVisible(app->explorer->explorerDismissButton, 0);
  }
  if (e == nullptr) e = VisualExplorer_setMode(x, info.word);
  if (e == nullptr) {
    // Mode 0 sets the screen up without listing a folder and is recorded as 1.
    // UE2FileViewerExplorer_changeCwd depends on this: it creates the explorer with mode 0 and
    // then starts its own move, which a listing begun here would get in the way of.
    if (mode != 0) {
      e = VisualExplorer_cd(x, 0, app->explorer->explorerFolderUrl, nullptr);
      app->explorer->explorerMode = mode;
    } else {
      app->explorer->explorerMode = 1;
    }
  }
  resume(app);
  return e;
}

// Starts a move to another folder and creates the controls if there are none. The callback is
// stored before the move starts, because the notify handler calls it on arrival and that may come
// before this function returns.
UE2Error *UE2FileViewerExplorer_changeCwd(ExplorerHost *app, int kind, int flag, const char *url,
                                          UE2FileViewerExplorer_CwdCallback callback, void *argument) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr)
    return invalid(app, "UE2FileViewerExplorer_changeCwd");
  UE2FileViewerExplorer_CwdCallback previous = app->explorer->explorerCwdCallback;
  void *previousArgument = app->explorer->explorerCwdArgument;
  app->explorer->explorerCwdCallback = callback;
  app->explorer->explorerCwdArgument = argument;
  UE2Error *e = nullptr;
  if (root(app) == nullptr) e = UE2FileViewerExplorer_create(app, 0);
  if (e == nullptr) e = VisualExplorer_changeCwd(app->explorer->visualExplorer, (uint32_t)kind, flag, url);
  // A move refused while another runs leaves that one's callback.
  int number = 0;
  if (e != nullptr) UE2Error_getNumber(e, &number);
  // The callback and argument saved above belong to the move still running. Putting them back lets
  // that move report to its own caller, while this caller learns of the refusal from the returned
  // error.
  if (number == UE2Error_AlreadyStarted) {
    app->explorer->explorerCwdCallback = previous;
    app->explorer->explorerCwdArgument = previousArgument;
  }
  return e;
}

// The templates type is set before the move, so that the folder is listed with the right kind.
// Kind 1 selects 0xFFFD, any other value 0xFFFE. The callback gets the host as its argument.
UE2Error *UE2FileViewerExplorer_showDocumentCreate(ExplorerHost *app, int kind,
                                                   UE2FileViewerExplorer_CwdCallback callback) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr)
    return invalid(app, "UE2FileViewerExplorer_showDocumentCreate");
  UE2Error *e = VisualExplorer_setTemplatesType(app->explorer->visualExplorer, kind == 1 ? 0xFFFD : 0xFFFE);
  if (e == nullptr) e = UE2FileViewerExplorer_changeCwd(app, 8, 0, app->explorer->explorerFolderUrl, callback, app);
  return e;
}

// Switches the kind of templates in the view itself, without a change of folder, so no folder
// callback is involved.
UE2Error *UE2FileViewerExplorer_transitionDocumentCreate(ExplorerHost *app, int kind) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr)
    return invalid(app, "UE2FileViewerExplorer_transitionDocumentCreate");
  return VisualExplorer_transformTemplateView(app->explorer->visualExplorer, kind == 1 ? 0xFFFD : 0xFFFE);
}

// The output is nulled before the arguments are checked, so a caller that ignores the error does
// not read an unset pointer. The URL is the caller's to free with UE2Mem_free.
UE2Error *UE2FileViewerExplorer_getCwd(ExplorerHost *app, char **url) {
  if (url != nullptr) *url = nullptr;
  if (app == nullptr || app->explorer->visualExplorer == nullptr || url == nullptr)
    return invalid(app, "UE2FileViewerExplorer_getCwd");
  return VisualExplorer_getCwd(app->explorer->visualExplorer, url);
}

// Editions other than 1 allow the explorer without a key. In edition 1 any value but 0 allows it,
// a missing key counts as 0, and without an engine context the answer is no.
int UE2FileViewerExplorer_isAllowed(ExplorerHost *app) {
  if (app == nullptr) return 1;
  if (app->explorer->explorerEdition != 1) return 1;
  Kelda_Context *engine = *app->engineContext;
  if (engine == nullptr) return 0;
  return Pal_Properties_getInt(engine, engine->properties, "QuarelConfigKyl_enableVisualExplorer", 0) != 0;
}

// Asks whether the root is enabled, not whether it is visible. A failed query counts as not
// active.
int UE2FileViewerExplorer_isActive(ExplorerHost *app) {
  UE2Control *r = root(app);
  if (r == nullptr) return 0;
  int32_t on = 0;
  UE2Error *e = UE2Control_getEnabled(r, &on);
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return on != 0;
}

UE2Error *UE2FileViewerExplorer_setFocus(ExplorerHost *app) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr) return nullptr;
  return VisualExplorer_setFocus(app->explorer->visualExplorer);
}

// Fits the screen to a new window size. Errors stop the chain, and without a root or main window
// there is nothing to fit.
UE2Error *UE2FileViewerExplorer_resize(ExplorerHost *app) {
  UE2Control *r = root(app);
  if (r == nullptr || app->blades->mainWindow == nullptr) return nullptr;
  int withBlade = app->explorer->explorerMode >= 2 && app->explorer->explorerMode <= 4;
  if (app->explorer->explorerPopup != nullptr && OptionPopup_isVisible(app->explorer->explorerPopup)) {
    // Hidden directly and not through hidePopup, which would clear the reshow flag. The popup
    // cannot keep its place because its entry moves; the notify handler shows it again under type
    // 5 if the entry is still visible.
    OptionPopup_hide(app->explorer->explorerPopup);
    app->explorer->explorerReshowPopup = 1;
  }
  UE2Error *e = nullptr;
  if (app->explorer->explorerDismissButton != nullptr) {
    e = UE2Button_setVisible(app->explorer->explorerDismissButton, 0);
    if (e == nullptr)
      e = UE2Button_setDimensions(app->explorer->explorerDismissButton, app->blades->screenWidth,
                                  app->blades->screenHeight);
  }
  if (e == nullptr) e = ExplorerTabs_resize(app->explorer->explorerTabs, app->blades->screenWidth);
  if (e == nullptr && app->explorer->explorerBreadCrumb != nullptr)
    e = BreadCrumb_resize(app->explorer->explorerBreadCrumb, app->blades->screenWidth, app->blades->screenHeight);
  if (e == nullptr) e = UE2Control_setDimensions(r, app->blades->screenWidth, app->blades->screenHeight);
  if (e == nullptr) e = VisualExplorer_resize(app->explorer->visualExplorer, UE2Panel_fromControl(r, 0));
  if (e == nullptr && app->explorer->copyBlade != nullptr)
    e = Blade_resize(&app->explorer->copyBlade->base, app->blades->screenWidth, app->blades->screenHeight);
  if (e == nullptr && app->explorer->saveAsBlade != nullptr)
    e = Blade_resize(&app->explorer->saveAsBlade->base, app->blades->screenWidth, app->blades->screenHeight);
  // The grid is fitted last, when the content has its new size, and just while the explorer is
  // enabled.
  if (e == nullptr && UE2FileViewerExplorer_isActive(app)) e = adjustExplorerGrid(app, withBlade);
  return e;
}

// Tells whether the screen is in the middle of something: its own animation, a showing that waits
// for a folder, or a move or selection of the visual explorer. Without a root the visual
// explorer's own state is not looked at, though a waiting showing still counts.
int UE2FileViewerExplorer_busy(ExplorerHost *app) {
  VisualExplorer *x = app != nullptr ? app->explorer->visualExplorer : nullptr;
  if (x == nullptr) return 0;
  if (app->explorer->explorerAnimation != nullptr || app->explorer->explorerShowPending) return 1;
  if (root(app) == nullptr) return 0;
  return x->ui.cdAnimation != nullptr || x->ui.selectAnimation != nullptr || x->pendingSelection >= 0;
}

/* ---- pass-throughs ---- */

UE2Error *UE2FileViewerExplorer_getStorageLocation(ExplorerHost *app, const char *url, char **out) {
  if (out != nullptr) *out = nullptr;
  if (app == nullptr || app->explorer->visualExplorer == nullptr || url == nullptr || out == nullptr)
    return invalid(app, "UE2FileViewerExplorer_getStorageLocation");
  return VisualExplorer_getStorageLocation(app->explorer->visualExplorer, url, out);
}

UE2Error *UE2FileViewerExplorer_getDisplayName(ExplorerHost *app, const char *url, const char *documentName, int *kind,
                                               char **path) {
  if (kind != nullptr) *kind = 0;
  if (path != nullptr) *path = nullptr;
  if (app == nullptr || url == nullptr || path == nullptr) return invalid(app, "UE2FileViewerExplorer_getDisplayName");
  int k = 0;
  if (VisualExplorer_isTemplate(url) || strncmp(url, kTemplates, strlen(kTemplates) - 1) == 0) k = 6;
  int needsExport = 0;
  if (FilePath_isGoogledocs(url, &needsExport)) k = 16;
  // The location without its scheme and a leading "localhost/".
  const char *p = strstr(url, "://");
  p = p != nullptr ? p + 3 : url;
  if (strncmp(p, "localhost/", 10) == 0) p += 10;
  while (*p == '/') p++;
  size_t n = strlen(p);
  while (n > 0 && p[n - 1] == '/') n--;
  // The document's name follows a folder's location; a document's own
  // location already ends in it.
  if (documentName != nullptr) {
    size_t d = strlen(documentName);
    // The name must match a whole last part of the path. In "data/docs/a.txt" the name "a.txt" has
    // a slash before it and is not added again; "txt" has a dot before it and would be added. With
    // d equal to n the name is the whole path and no character stands before it.
    if (d > 0 && d <= n && strncmp(p + n - d, documentName, d) == 0 && (d == n || p[n - d - 1] == '/'))
      documentName = nullptr;
  }
  // Room for the separator and the name. For "data/docs" and "a.txt" that is 9 + 6, plus 1 for the
  // terminating zero, 16 bytes in all.
  size_t extra = documentName != nullptr ? strlen(documentName) + 1 : 0;
  char *out = (char *)UE2Mem_malloc(n + extra + 1);
  if (out == nullptr) return error(app, 1, "UE2FileViewerExplorer_getDisplayName malloc failed");
  memcpy(out, p, n);
  if (documentName != nullptr) {
    out[n] = '/';
    memcpy(out + n + 1, documentName, extra - 1);
  }
  out[n + extra] = 0;
  if (kind != nullptr) *kind = k;
  *path = out;
  return nullptr;
}

UE2Error *UE2FileViewerExplorer_setQuerySortOrder(ExplorerHost *app, int order) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr)
    return invalid(app, "UE2FileViewerExplorer_setQuerySortOrder");
  return VisualExplorer_setQuerySortOrder(app->explorer->visualExplorer, order);
}

UE2Error *UE2FileViewerExplorer_enumerateMetaData(ExplorerHost *app,
                                                  int (*callback)(VisualExplorer *, VisualExplorerMetaData *, void *),
                                                  int which, void *userData, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (app == nullptr || app->explorer->visualExplorer == nullptr)
    return invalid(app, "UE2FileViewerExplorer_enumerateMetaData");
  return VisualExplorer_enumerateMetaData(app->explorer->visualExplorer, callback, which, userData, count);
}

/* ---- metadata ---- */

void UE2FileViewerExplorer_freeViewState(UE2FileViewerExplorer_ViewState *state) {
  if (state == nullptr) return;
  UE2Mem_free(state->url);
  UE2Mem_free(state);
}

// The non-null outputs select what is read from the index, so callers pass null for what they do
// not need. The view state is nulled at the start, but the times are written just when the
// document has an entry; callers have to give them a starting value. An unknown document is not an
// error.
UE2Error *UE2FileViewerExplorer_getDocMetaData(ExplorerHost *app, const char *url,
                                               UE2FileViewerExplorer_ViewState **viewState, uint32_t *sendTime,
                                               uint32_t *printTime, uint32_t *presentTime, uint32_t *accessTime,
                                               uint32_t *viewingTime) {
  if (viewState != nullptr) *viewState = nullptr;
  if (app == nullptr || app->explorer->visualExplorer == nullptr || !UE2String_isValid(url)) return nullptr;
  int mask = 0;
  if (viewState != nullptr) mask |= VisualExplorer_Meta_View;
  if (sendTime != nullptr) mask |= VisualExplorer_Meta_Send;
  if (printTime != nullptr) mask |= VisualExplorer_Meta_Print;
  if (presentTime != nullptr) mask |= VisualExplorer_Meta_Present;
  if (accessTime != nullptr) mask |= VisualExplorer_Meta_Access;
  if (viewingTime != nullptr) mask |= VisualExplorer_Meta_Viewing;
  if (mask == 0) return nullptr;
  VisualExplorerMetaData record = {};
  record.url = url;
  UE2Error *e = VisualExplorer_newMetaData(app->explorer->visualExplorer, &record);
  // newMetaData completes the record for the URL; a fileId of -1 afterwards is treated as no
  // entry, and nothing more is read.
  if (e == nullptr && record.fileId != -1) e = VisualExplorer_getMetaData(app->explorer->visualExplorer, mask, &record);
  if (e == nullptr && record.fileId != -1) {
    // A page of 0 means that no view was stored, so viewState stays null.
    if (viewState != nullptr && record.page > 0) {
      UE2FileViewerExplorer_ViewState *s =
          (UE2FileViewerExplorer_ViewState *)UE2Mem_calloc(1, sizeof(UE2FileViewerExplorer_ViewState));
      char *copy = UE2String_duplicate(url);
      if (s == nullptr || copy == nullptr) {
        UE2Mem_free(s);
        UE2Mem_free(copy);
        e = error(app, 1, "UE2FileViewerExplorer_getDocMetaData malloc failed");
      } else {
        *s = {copy, record.page, record.flowMode, record.zoomLevel, record.xScroll, record.yScroll,
              record.layoutWidth};
        *viewState = s;
      }
    }
    if (sendTime != nullptr) *sendTime = record.sendTime;
    if (printTime != nullptr) *printTime = record.printTime;
    if (presentTime != nullptr) *presentTime = record.presentTime;
    if (accessTime != nullptr) *accessTime = record.accessTime;
    if (viewingTime != nullptr) *viewingTime = record.viewingTime;
  }
  // Reached on every path after newMetaData, failures included, so that whatever the record was
  // given is released.
  VisualExplorer_releaseMetaData(&record);
  return e;
}

// The counterpart of UE2FileViewerExplorer_getDocMetaData: non-null arguments select what is
// written, and the mask leaves the other values in the index alone. With nothing to write the
// index is not touched.
UE2Error *UE2FileViewerExplorer_setDocMetaData(ExplorerHost *app, const char *url,
                                               const UE2FileViewerExplorer_ViewState *viewState,
                                               const uint32_t *sendTime, const uint32_t *printTime,
                                               const uint32_t *presentTime) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr || !UE2String_isValid(url)) return nullptr;
  VisualExplorerMetaData record = {};
  record.url = url;
  int mask = 0;
  if (viewState != nullptr) {
    mask |= VisualExplorer_Meta_View;
    record.page = viewState->page;
    record.flowMode = viewState->flowMode;
    record.zoomLevel = viewState->zoomLevel;
    record.xScroll = viewState->xScroll;
    record.yScroll = viewState->yScroll;
    record.layoutWidth = viewState->layoutWidth;
  }
  // The comma joins two assignments under one condition: the mask bit and the value are set
  // together or not at all.
  if (sendTime != nullptr) mask |= VisualExplorer_Meta_Send, record.sendTime = *sendTime;
  if (printTime != nullptr) mask |= VisualExplorer_Meta_Print, record.printTime = *printTime;
  if (presentTime != nullptr) mask |= VisualExplorer_Meta_Present, record.presentTime = *presentTime;
  if (mask == 0) return nullptr;
  UE2Error *e = VisualExplorer_newMetaData(app->explorer->visualExplorer, &record);
  if (e == nullptr) e = VisualExplorer_setMetaData(app->explorer->visualExplorer, mask, &record);
  VisualExplorer_releaseMetaData(&record);
  return e;
}

// Records the open document in the index, with its counts, a thumbnail or both as asked. Null is
// returned both for success and for a document that is left out.
UE2Error *UE2FileViewerExplorer_setMetaData(ExplorerHost *app, const char *url, int withThumbnail, int withCounts) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr || app->blades->fileViewer == nullptr ||
      !UE2String_isValid(url))
    return nullptr;
  // Help, the guides and the templates stay out of the index.
  if (app->isSystemDocument(app, url)) return nullptr;
  VisualExplorerMetaData record = {};
  record.url = url;
  UE2Error *e = VisualExplorer_newMetaData(app->explorer->visualExplorer, &record);
  int mask = withCounts ? 0x0A : 0;
  record.pageCount = *app->pageCount;
  // The first page drawn at once into a page control of half the screen,
  // its picture the thumbnail. A document without pages (a presentation
  // of no slides) keeps the placeholder, and its counts still go in.
  UE2Page *page = nullptr;
  UE2Bitmap *bitmap = nullptr;
  if (e == nullptr && withThumbnail && record.pageCount > 0 && *app->application != nullptr) {
    int32_t w = 0, h = 0;
    e = UE2Page_create(*app->application, nullptr, 0, 0, 0, &page);
    // The page must be drawn by the time the snapshot is taken a few lines below, so it is
    // switched to synchronous drawing before it gets the document.
    if (e == nullptr) e = UE2Page_setSynchronous(page, 1);
    if (e == nullptr) e = UE2Page_setDocument(page, (UE2Control *)app->blades->fileViewer);
    if (e == nullptr) e = UE2Page_setPage(page, 0);
    // The page is fitted into half the screen, 500 by 400 for a screen of 1000 by 800, and its
    // size is read back because the page's own proportions decide it. The thumbnail is recorded
    // with that size.
    if (e == nullptr) e = UE2Page_fitTo(page, app->blades->screenWidth / 2, app->blades->screenHeight / 2);
    if (e == nullptr) e = UE2Page_getDimensions(page, &w, &h);
    if (e == nullptr && w > 0 && h > 0) e = UE2Page_getImageSnapshot(page, 0, 0, w, h, &bitmap);
    if (e == nullptr && bitmap != nullptr) {
      record.thumbBitmap = bitmap;
      record.thumbHeight = h;
      record.thumbWidth = w;
      mask |= VisualExplorer_Meta_Thumbnail;
    }
  }
  // An error while drawing the thumbnail skips this write too. With an empty mask there is nothing
  // to store.
  if (e == nullptr && mask != 0) e = VisualExplorer_setMetaData(app->explorer->visualExplorer, mask, &record);
  record.thumbBitmap = nullptr; // ours, not the record's
  VisualExplorer_releaseMetaData(&record);
  // Destroyed after the write, which reads the bitmap through the record, and after the record has
  // let go of it. Page and bitmap may both be null here, when no thumbnail was wanted.
  UE2Bitmap_destroy(bitmap);
  UE2Page_destroy(page);
  return e;
}

// Updates the page count alone, for a count that becomes known after the document was recorded.
// System documents are left out here as in UE2FileViewerExplorer_setMetaData.
UE2Error *UE2FileViewerExplorer_setPageCount(ExplorerHost *app, const char *url, int32_t pageCount) {
  if (app == nullptr || app->explorer->visualExplorer == nullptr || !UE2String_isValid(url) ||
      app->isSystemDocument(app, url))
    return nullptr;
  VisualExplorerMetaData record = {};
  record.url = url;
  UE2Error *e = VisualExplorer_newMetaData(app->explorer->visualExplorer, &record);
  record.pageCount = pageCount;
  if (e == nullptr) e = VisualExplorer_setPageCount(app->explorer->visualExplorer, &record);
  VisualExplorer_releaseMetaData(&record);
  return e;
}

/* ---- handlers ---- */

void UE2FileViewerExplorer_busyHandler(void *data, int32_t on) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr) return;
  if (on)
    app->showBusy(app, 4);
  else
    app->hideBusy(app, 4);
}

// Button actions are ignored while the screen is moving in or out or waits to be shown. Type 17
// ends the application, type 16 opens the help; both close a dialog of the visual explorer first.
void UE2FileViewerExplorer_actionCb(VisualExplorer *explorer, UE2Control *, int32_t type, int32_t, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr || app->explorer->explorerShowPending || app->explorer->explorerAnimation != nullptr) return;
  if (type == 17) {
    UE2Error_report(VisualExplorer_dismissDialog(explorer));
    app->requestShutdown(app, 1);
  } else if (type == 16) {
    UE2Error_report(VisualExplorer_dismissDialog(explorer));
    UE2Error_report(app->showHelp(app));
  }
}

// Receives the visual explorer's events. The result counts for type 4, a request to go back: 1
// says that it has been dealt with here, 0 leaves it to the visual explorer.
int UE2FileViewerExplorer_notifyCb(VisualExplorer *x, int32_t type, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr) return 0;
  switch (type) {
  case 2:
    app->closeDialog(*app->application, &app->explorer->explorerErrorDialog);
    app->closeDialog(*app->application, &app->explorer->explorerFileDialog);
    app->closeDialog(*app->application, &app->explorer->explorerOtherDialog);
    return 0;
  case 3: {
    // A folder has been reached. The callback is taken out before it is called, so it runs once
    // and can itself start another move whose callback is then not overwritten.
    UE2FileViewerExplorer_CwdCallback callback = app->explorer->explorerCwdCallback;
    app->explorer->explorerCwdCallback = nullptr;
    if (callback != nullptr) callback(app->explorer->explorerCwdArgument, 1, app);
    // A showing that was put off until the folder was listed starts now, so the explorer comes in
    // with its entries in place. Its callback is taken out first and passed on to the animation.
    if (app->explorer->explorerShowPending) {
      app->explorer->explorerShowPending = 0;
      void (*done)(void *) = app->explorer->explorerDoneCallback;
      void *argument = app->explorer->explorerDoneArgument;
      app->explorer->explorerDoneCallback = nullptr;
      UE2Error_report(UE2FileViewerExplorer_animate(app, 1, done, argument));
    }
    // Both depend on the folder just reached: confirming is refused on the home listing, and the
    // templates folder swaps the breadcrumb for the tabs.
    updateConfirm(app);
    showBarsForFolder(app);
    return 0;
  }
  case 4: {
    // Going back undoes the innermost thing first: the popup, then a flow with its blade up, then
    // the whole view. One step is taken for each request.
    if (app->explorer->explorerPopup != nullptr && OptionPopup_isVisible(app->explorer->explorerPopup)) {
      hidePopup(app);
      return 1;
    }
    UE2Error *e = nullptr;
    int consumed = 0;
    // The blade has to be showing, not merely exist. One that is already sliding away belongs to a
    // flow that has ended, and that flow is not cancelled a second time.
    if (app->explorer->copyBlade != nullptr &&
        BladeManager_isShowing(app->blades->bladeManager, &app->explorer->copyBlade->base)) {
      e = UE2FileViewerExplorer_cancelCopy(app);
      consumed = 1;
    } else if (app->explorer->renameBlade != nullptr &&
               BladeManager_isShowing(app->blades->bladeManager, &app->explorer->renameBlade->base)) {
      e = UE2FileViewerExplorer_cancelRename(app);
      consumed = 1;
    } else if (app->explorer->saveAsBlade != nullptr &&
               BladeManager_isShowing(app->blades->bladeManager, &app->explorer->saveAsBlade->base)) {
      e = UE2FileViewerExplorer_cancelSaveAs(app);
      consumed = 1;
    }
    if (consumed) {
      if (e != nullptr) {
        UE2Error_report(e);
        return 0;
      }
      return 1;
    }
    // At these top folders there is no step back within the listing, so the view closes. The root
    // of a cloud service counts as one when the user came in by its tile; otherwise the visual
    // explorer goes back from it itself.
    if (app->explorer->explorerDashboard && (inFolder(x, kHome) || inFolder(x, kTemplates) || inFolder(x, kRecent) ||
                                             (app->explorer->explorerFromCloudTile && isCloudRoot(x)))) {
      UE2Error_report(app->closeView(app));
      return 1;
    }
    return 0;
  }
  case 5: {
    // The layout is done after a resize. The popup returns if its entry is still in view, else it
    // is dismissed for good. The flag stays set while the popup is up, so a further event of this
    // type places it at the entry again.
    if (!app->explorer->explorerReshowPopup) return 0;
    UE2Control *entry = nullptr;
    UE2Error_report(VisualExplorer_getEntry(x, app->explorer->selectedIndex, &entry));
    if (entry != nullptr && VisualExplorer_isInVisibleRange(x, app->explorer->selectedIndex)) {
      UE2Error_report(showPopup(app, entry));
    } else {
      hidePopup(app);
    }
    UE2Control_destroy(entry);
    return 0;
  }
  default:
    return 0;
  }
}

// Closes the popup once a scroll step is large enough in either direction. With a threshold of 20
// a delta of -25 closes it and one of 15 does not, so the small movement of a finger held down
// leaves it open.
void UE2FileViewerExplorer_scrollCb(VisualExplorer *x, int32_t, int32_t delta, int32_t, int32_t, int32_t,
                                    void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr || app->explorer->explorerPopup == nullptr) return;
  int32_t magnitude = delta < 0 ? -delta : delta;
  if (magnitude < app->explorer->explorerPopupThreshold) return;
  hidePopup(app);
  UE2Error_report(VisualExplorer_setFocus(x));
}

// Shows the text of an error in a dialog. The error is read here and not destroyed; the text taken
// from it is freed. A null error gives a dialog without a text.
void UE2FileViewerExplorer_errorCb(VisualExplorer *explorer, UE2Error *err, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (explorer == nullptr || app == nullptr || *app->application == nullptr) return;
  int number = 0;
  char *text = nullptr;
  if (err != nullptr) {
    UE2Error_getNumber(err, &number);
    UE2Error_getError(err, &text);
  }
  UE2Error_report(
      app->message(*app->application, mainPanel(app), 11, 1, 0, text, errorDlgCb, &app->explorer->explorerErrorDialog));
  UE2Mem_free(text);
}

// Shows a numbered message and returns 1 when the dialog is up. Then dismiss runs from errorDlgCb
// once the user closes it.
int UE2FileViewerExplorer_errorCb(VisualExplorer *explorer, int message,
                                  void (*dismiss)(VisualExplorer *, void *, ExplorerHost *), void *argument,
                                  void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (explorer == nullptr || app == nullptr || *app->application == nullptr) return 0;
  // Stored before the dialog is shown, since errorDlgCb looks for them in the host. If the dialog
  // fails they are cleared again, and the 0 tells the caller that dismiss will not be called.
  app->explorer->explorerErrorDismiss = dismiss;
  app->explorer->explorerErrorArgument = argument;
  UE2Error *e = app->message(*app->application, mainPanel(app), 11, 1, message, nullptr, errorDlgCb,
                             &app->explorer->explorerErrorDialog);
  if (e == nullptr) return 1;
  UE2Error_destroy(e);
  app->explorer->explorerErrorDismiss = nullptr;
  app->explorer->explorerErrorArgument = nullptr;
  return 0;
}

// Makes an entry the current selection: URL, name, folder, index and size. The members change
// after the copies have succeeded, so a shortage of memory leaves the earlier selection whole. A
// display name is preferred to the name in the URL.
UE2Error *parseAndSaveFileInfo(ExplorerHost *app, int32_t index, const VisualExplorerEntryInfo *entry) {
  if (app == nullptr || entry == nullptr || entry->path == nullptr) return invalid(app, "parseAndSaveFileInfo");
  const char *url = entry->path;
  size_t urlLength = strlen(url), nameLength = 0;
  const char *urlName = FilePath_getName(url, &nameLength);
  const char *name = entry->displayName != nullptr && entry->displayName[0] != 0 ? entry->displayName : nullptr;
  char *nameCopy = nullptr;
  if (name != nullptr) {
    nameCopy = UE2String_duplicate(name);
  } else if (urlName != nullptr) {
    nameCopy = UE2String_nDuplicate(urlName, nameLength);
  }
  // The folder ends at the URL's own last separator: the display name may
  // be longer or shorter than the name the URL ends with.
  size_t folderLength = urlLength;
  if (urlName != nullptr) {
    folderLength = (size_t)(urlName - url);
    if (folderLength > 0) folderLength--;
  }
  char *urlCopy = UE2String_duplicate(url);
  char *folder = UE2String_nDuplicate(url, folderLength);
  // A null nameCopy is a failure when there was a name to copy; an entry with neither kind of name
  // is accepted without one.
  if (urlCopy == nullptr || folder == nullptr || (nameCopy == nullptr && (name != nullptr || urlName != nullptr))) {
    UE2Mem_free(urlCopy);
    UE2Mem_free(folder);
    UE2Mem_free(nameCopy);
    return error(app, 1, "parseAndSaveFileInfo UE2String_duplicate failed");
  }
  freeString(&app->explorer->selectedUrl);
  freeString(&app->explorer->selectedName);
  freeString(&app->explorer->selectedFolder);
  app->explorer->selectedUrl = urlCopy;
  app->explorer->selectedName = nameCopy;
  app->explorer->selectedFolder = folder;
  app->explorer->selectedIndex = index;
  app->explorer->selectedSize = entry->fileSize;
  return nullptr;
}

namespace {

// The information view on its way is given entry for the one chosen before.
void retarget(ExplorerHost *app, VisualExplorer *x, int32_t index, const VisualExplorerEntryInfo *entry) {
  if (VisualExplorer_isTemplate(entry->path)) return;
  char *url = nullptr;
  UE2Error *e = VisualExplorer_getFileToLoad(x, (VisualExplorerEntryInfo *)entry, &url);
  // Without a file to load, or for a template, the document chosen before stays the one on its
  // way.
  if (e == nullptr && url == nullptr) return;
  if (e == nullptr) e = parseAndSaveFileInfo(app, index, entry);
  if (e == nullptr) {
    freeString(&app->explorer->explorerPendingUrl);
    // The URL now belongs to the host. Nulling the local keeps the free at the end from releasing
    // it, while the error paths still free it there.
    app->explorer->explorerPendingUrl = url;
    url = nullptr;
    if (app->explorer->explorerMetaData != nullptr) {
      *app->explorer->explorerMetaData = {};
      app->explorer->explorerMetaData->fileId = entry->id;
      setString(&app->explorer->selectedDisplayName, entry->displayName);
      app->explorer->selectedIsTemplate = 0;
    }
    // A new view for it: a view's information is loaded once. It stays
    // hidden and disabled until the listing has gone.
    DocumentInfoView_destroy(app->explorer->explorerInfoView);
    e = DocumentInfoView_create(*app->application, 0, &app->explorer->explorerInfoView);
    if (e == nullptr) e = DocumentInfoView_loadFileInfo(app->explorer->explorerInfoView);
    UE2Control *info = nullptr;
    if (e == nullptr) e = DocumentInfoView_getControl(app->explorer->explorerInfoView, &info);
    if (e == nullptr && info != nullptr) e = UE2Control_setVisible(info, 0);
    if (e == nullptr && info != nullptr) e = UE2Control_setEnabled(info, 0);
  }
  UE2Mem_free(url);
  UE2Error_report(e);
}

} // namespace

// Handles the choice of a document: it stores what is to be opened and starts the way there,
// through the information view if that is enabled, else by taking the explorer away. Volumes and
// cloud accounts are not documents and are ignored here.
void UE2FileViewerExplorer_selectCb(VisualExplorer *x, UE2Control *entryControl, int32_t index,
                                    VisualExplorerEntryInfo *entry, void *data) {
  ExplorerHost *app = (ExplorerHost *)data;
  if (app == nullptr || entry == nullptr || entry->path == nullptr) return;
  if (entry->type == VisualExplorer_Entry_Volume || entry->type == VisualExplorer_Entry_Dropbox ||
      entry->type == VisualExplorer_Entry_GoogleDocs)
    return;
  if (x != nullptr && x->ui.leaving && app->explorer->explorerDashboard && app->explorer->explorerInfoView != nullptr) {
    // Another document chosen while the listing goes: the information view
    // on its way takes it in place of the first.
    retarget(app, x, index, entry);
    return;
  }
  // Redraw stays off while the thumbnail changes its parent, so no half-moved state is seen. The
  // early returns are above this line; below it the code runs through to resume.
  suspend(app);
  // The kind of animation: 0 without and 2 with a thumbnail that grows.
  int kind = 0;
  UE2Error *e = nullptr;
  int isTemplate = VisualExplorer_isTemplate(entry->path);
  if (app->explorer->explorerDashboard && isTemplate && entryControl != nullptr && app->blades->mainWindow != nullptr) {
    // The template's thumbnail grows into the new document's first page.
    UE2Panel *entryPanel = UE2Panel_fromControl(entryControl, 0);
    UE2Control *holder = child(entryPanel, 4);
    uint8_t alpha = 255;
    if (holder != nullptr) UE2Error_report(UE2Control_getAlpha(holder, &alpha));
    // Child 4 holds the thumbnail unless it is missing or fully transparent; then child 8 is used.
    if (holder == nullptr || alpha == 0) {
      UE2Control_destroy(holder);
      holder = child(entryPanel, 8);
    }
    UE2Panel *holderPanel = holder != nullptr ? UE2Panel_fromControl(holder, 0) : nullptr;
    UE2Control *thumb = nullptr;
    if (holderPanel != nullptr) UE2Error_report(UE2Panel_getControlByIndex(holderPanel, 0, &thumb));
    if (thumb != nullptr) {
      int16_t rotation = 0;
      int32_t ox = 0, oy = 0, bx = 0, by = 0, bw = 0, bh = 0;
      UE2Error_report(UE2Control_setBorder(thumb, nullptr));
      UE2Error_report(UE2Control_getRotation(holder, &rotation));
      UE2Error_report(UE2Control_getOrigin(holder, &ox, &oy));
      // The holder is turned upright before the bounds are read, so they are those of the unturned
      // thumbnail. The rotation read above is given to the thumbnail afterwards.
      if (rotation != 0) UE2Error_report(UE2Control_setRotation(holder, 0));
      e = UE2Control_getRenderBounds(thumb, &bx, &by, &bw, &bh);
      // The bounds have to be read before this, while the thumbnail still has its place in the
      // entry. It then moves from the holder to the main panel and is put at the same spot.
      if (e == nullptr) e = UE2Panel_removeControl(entryPanel, holder);
      if (e == nullptr) e = UE2Panel_removeControl(holderPanel, thumb);
      if (e == nullptr) e = UE2Panel_addControl(mainPanel(app), thumb);
      if (e == nullptr) e = UE2Control_setPosition(thumb, bx, by);
      if (e == nullptr && rotation != 0) {
        // The thumbnail turns about its centre: for 120 by 160 the origin is 60, 80. Setting it
        // makes the picture look as it did inside the turned holder.
        e = UE2Control_setOrigin(thumb, bw / 2, bh / 2);
        if (e == nullptr) e = UE2Control_setRotation(thumb, rotation);
      }
      // Stored even when a step above failed, so that the clean-up at the end finds the thumbnail
      // and removes it.
      app->explorer->explorerTransitionControl = thumb; // the handle getControlByIndex gave
      kind = 2;
    }
    UE2Control_destroy(holder);
  }
  char *url = nullptr;
  if (e == nullptr) e = VisualExplorer_getFileToLoad(x, entry, &url);
  // The URL passes to the host, and the local is nulled so that the free below does not release
  // it.
  if (e == nullptr && url != nullptr) {
    freeString(&app->explorer->explorerPendingUrl);
    app->explorer->explorerPendingUrl = url;
    url = nullptr;
  }
  UE2Mem_free(url);
  if (e == nullptr && app->explorer->explorerMetaData != nullptr) {
    *app->explorer->explorerMetaData = {};
    app->explorer->explorerMetaData->fileId = entry->id;
    setString(&app->explorer->selectedDisplayName, entry->displayName);
    app->explorer->selectedIsTemplate = isTemplate;
  }
  if (e == nullptr) {
    if (*app->infoViewEnabled) {
      e = parseAndSaveFileInfo(app, index, entry);
      // A template has no information to show, so it goes straight to the document even with the
      // information view enabled. Other documents keep the explorer until that view opens.
      if (e == nullptr && isTemplate) {
        if (app->explorer->explorerBreadCrumb != nullptr)
          UE2Error_report(BreadCrumb_animate(app->explorer->explorerBreadCrumb, BreadCrumb_Hide));
        e = UE2FileViewerExplorer_animate(app, kind, nullptr, nullptr);
        if (app->explorer->explorerBackground != nullptr)
          UE2Error_report(BackgroundPanel_setVisible(app->explorer->explorerBackground, 0));
      } else if (e == nullptr) {
        e = UE2FileViewerExplorer_openDocumentInfoView(app);
      }
    } else {
      e = UE2FileViewerExplorer_animate(app, kind, nullptr, nullptr);
      if (app->explorer->explorerBackground != nullptr)
        UE2Error_report(BackgroundPanel_setVisible(app->explorer->explorerBackground, 0));
    }
  }
  resume(app);
  if (e != nullptr) {
    UE2Error_report(e);
    // After a failure no animation will take the thumbnail over, so it is removed from the main
    // panel here; otherwise it would stay on top of the listing.
    if (app->explorer->explorerTransitionControl != nullptr) {
      UE2Control *t = app->explorer->explorerTransitionControl;
      app->explorer->explorerTransitionControl = nullptr;
      UE2Error_report(UE2Panel_removeControl(mainPanel(app), t));
      UE2Control_destroy(t);
    }
  }
}
