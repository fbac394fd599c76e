// The application and the platform: the device keys the main window filters
// (back, search, menu), the application's reports of activation,
// deactivation, screen resize, keyboard visibility and the active
// rectangle, the screen modes that re-style the chrome, printing through
// the host, and the names the viewer shows and suggests for a document.
//
// The handlers run on the UE2 event thread and find the record through
// their user data. The back key unwinds what is on top, one thing a press:
// a dialog, a replace dialog, the explorer's blades, a print job or show,
// the information screen, the page selector, popups, blades and the
// selection, and last the top bar or the document itself.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2ClientContext;
struct UE2Application;
struct UE2Error;

// The UI key codes of the three device keys.
enum {
  UE2FileViewerApp_BackKey = 0xFFFF08,
  UE2FileViewerApp_SearchKey = 0xFFFF15,
  UE2FileViewerApp_MenuKey = 0xFFFF09
};

/* ---- keys ------------------------------------------------------------------------------ */

// The main window's key handler (window key handler values: key, released,
// extra); only presses of the three device keys act.
void UE2FileViewerApp_keyCallback(uintptr_t application, uintptr_t window, uintptr_t key, uintptr_t released,
                                  uintptr_t extra, void *app);
// Installs the key handler and the filters of the three keys on the main
// window. Null or the first error.
struct UE2Error *UE2FileViewerApp_installKeys(UE2FileViewerApp *app);

// What a press of the back key does first, from what is on screen.
typedef struct UE2FileViewerApp_BackState {
  int questionDialog, warningDialog, messageDialog;
  int replaceDialog;
  int dashboardVisible;
  int explorerActive, explorerCopyBlade, explorerRenameBlade, explorerSaveAsBlade;
  int explorerMoving;
  int printing, slideshow;
  int infoVisible;
  int pageSelector;
} UE2FileViewerApp_BackState;

typedef enum UE2FileViewerApp_BackAction {
  UE2FileViewerApp_Back_DismissQuestion = 1,
  UE2FileViewerApp_Back_DismissWarning,
  UE2FileViewerApp_Back_DismissMessage,
  UE2FileViewerApp_Back_HideReplace,
  UE2FileViewerApp_Back_Nothing,
  UE2FileViewerApp_Back_CancelCopy,
  UE2FileViewerApp_Back_CancelRename,
  UE2FileViewerApp_Back_CancelSaveAs,
  UE2FileViewerApp_Back_Close,
  UE2FileViewerApp_Back_EndPrint,
  UE2FileViewerApp_Back_EndSlideshow,
  UE2FileViewerApp_Back_HideInfo,
  UE2FileViewerApp_Back_HidePageSelector,
  UE2FileViewerApp_Back_Unwind, // popups, blades and the selection, then the top bar
  UE2FileViewerApp_Back_HideTopBar
} UE2FileViewerApp_BackAction;

UE2FileViewerApp_BackAction UE2FileViewerApp_backAction(const UE2FileViewerApp_BackState *state);
// When nothing of the unwinding acted: nothing when the top bar was
// flipped back, the close request without a menu button or with the bar
// hidden, else the bar hides.
UE2FileViewerApp_BackAction UE2FileViewerApp_backLastAction(int topBarWasFlipped, int hasMenuButton,
                                                            int topBarShown);

/* ---- activation, resize and screen modes ----------------------------------------------- */

// The application's handlers, with the record as user data; install puts
// all five in place. Null or the first error.
struct UE2Error *UE2FileViewerApp_installPlatformHandlers(UE2FileViewerApp *app);
void UE2FileViewerApp_onActivate(struct UE2ClientContext *client, struct UE2Application *application, void *app);
void UE2FileViewerApp_onDeactivate(struct UE2ClientContext *client, struct UE2Application *application, void *app);
void UE2FileViewerApp_onResize(struct UE2ClientContext *client, struct UE2Application *application, int32_t kind,
                               int32_t width, int32_t height, int32_t originX, int32_t originY, int32_t rotation,
                               void *app);
void UE2FileViewerApp_onKeyboardVisible(struct UE2ClientContext *client, struct UE2Application *application,
                                        int32_t reported, int32_t visible, void *app);
void UE2FileViewerApp_onActiveRectangle(struct UE2ClientContext *client, struct UE2Application *application,
                                        int32_t width, int32_t height, int32_t x, int32_t y, void *app);

// The application's screen mode (0 normal, 3 the greyed presenting mode)
// and every piece of chrome adapted to it; the insertion caret's colour
// follows. Null or the first error.
struct UE2Error *setScreenMode(UE2FileViewerApp *app, int mode);
// The caret colour (RGBA) of a screen mode.
uint32_t UE2FileViewerApp_caretColour(int mode);
// Turns a plain text into a scrap of the scrapbook blade (the blade made
// when missing). Null or the error.
struct UE2Error *setScrapbookPlainText(UE2FileViewerApp *app, const char *text);

/* ---- printing ------------------------------------------------------------------------------ */

typedef struct UE2FileViewerPrint {
  UE2FileViewerApp *app;
} UE2FileViewerPrint;

// Asks the host to print the open document (all pages, one copy, colour,
// quality 300); the result comes to onPrintCb. *print is the running job.
struct UE2Error *UE2FileViewerPrint_create(UE2FileViewerApp *app, UE2FileViewerPrint **print);
// Prints the open document unless a print runs: the information screen's
// and the dashboard's print actions.
struct UE2Error *UE2FileViewerApp_print(UE2FileViewerApp *app);
void UE2FileViewerPrint_destroy(UE2FileViewerApp *app, UE2FileViewerPrint **print);
void UE2FileViewerPrint_onDocumentClose(UE2FileViewerApp *app);
void UE2FileViewerPrint_updateNumberOfPages(UE2FileViewerApp *app, int pages);
int UE2FileViewerPrint_resize(UE2FileViewerApp *app, int width, int height);
// The print result: accepted (0x10000) keeps the print time, rejected
// (0x10001) shows nothing, anything else says the print failed (message
// 37, or the host's own text).
void onPrintCb(uintptr_t application, uintptr_t control, uintptr_t result, uintptr_t text, void *app);

/* ---- names --------------------------------------------------------------------------------- */

// The name to suggest for saving path: its decoded last component, the
// local date (" YYYY-MM-DD") before the extension when a template text and
// a callback are given. A new string, or null.
char *UE2FileViewer_suggestFilename(void *unused, const char *path, const char *templateText, void *callback);
// The same for a given date text (" YYYY-MM-DD", or null for none).
char *UE2FileViewer_suggestFilenameDated(const char *path, const char *date);
// The version number in a build's issue text: "trunk" for the build
// accounts' texts, else the text between its first two "@". A new string,
// or null when there is no ":" or no such text.
char *UE2FileViewer_versionNumberFromText(const char *text);
