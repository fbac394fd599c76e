// The file viewer's explorer screen: the visual explorer made full-window
// over the document view. The screen has no record of its own: its state is
// the explorer members of the application record. It builds and tears down
// the explorer's controls, sets its display mode (browse, copy, save as,
// rename, the start folders), routes the visual explorer's callbacks to the
// application, moves on and off with animated transitions, keeps the tabs
// and the breadcrumb in step with the folder, and runs the file operations
// (delete, copy, rename, save as) through option blades.
//
// Every operation runs on the UE2 client side and returns null or a
// UE2Error; transitions complete later in animation callbacks.
#pragma once

#include <stdint.h>

typedef struct ExplorerHost ExplorerHost;
struct UE2Animation;
struct UE2Control;
struct UE2Error;
struct VisualExplorer;
struct VisualExplorerEntryInfo;
struct VisualExplorerMetaData;

// Display modes of the screen.
enum {
  UE2FileViewerExplorer_Mode_Plain = 0,
  UE2FileViewerExplorer_Mode_Browse = 1,
  UE2FileViewerExplorer_Mode_Copy = 2,
  UE2FileViewerExplorer_Mode_SaveAs = 3,
  UE2FileViewerExplorer_Mode_Rename = 4,
  UE2FileViewerExplorer_Mode_Templates = 5,
  UE2FileViewerExplorer_Mode_Recent = 6
};

// What a display mode shows: the name text field, the dismiss button with
// the action popup, button-bar children 16 and 17, and the visual
// explorer's mode word (canSaveAs: the open document may be saved under
// another name; edition: the engine's edition flag; dashboard: the
// dashboard configuration).
typedef struct UE2FileViewerExplorer_ModeInfo {
  int textField;
  int dismissButton;
  int buttons;
  uint32_t word;
} UE2FileViewerExplorer_ModeInfo;
void UE2FileViewerExplorer_modeInfo(int mode, int canSaveAs, int edition, int dashboard,
                                    UE2FileViewerExplorer_ModeInfo *out);
// The folder a build in mode starts in: the templates (5), the recent
// documents (6), my documents (3), else the current folder, or the last one
// visited when there is none.
const char *UE2FileViewerExplorer_startFolder(int mode, const char *current);
// The mode word UE2FileViewerExplorer_create builds the visual explorer with.
uint32_t UE2FileViewerExplorer_createWord(int edition, int dashboard);

/* ---- life cycle and screen ---- */

struct UE2Error *UE2FileViewerExplorer_initialise(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_finalise(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_create(ExplorerHost *app, int displayMode);
// Null allowed.
void UE2FileViewerExplorer_destroy(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_setDisplayMode(ExplorerHost *app, int mode);
// callback(argument, 1, app) once at the next folder-changed notification.
typedef void (*UE2FileViewerExplorer_CwdCallback)(void *argument, int value, ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_changeCwd(ExplorerHost *app, int kind, int flag, const char *url,
                                                 UE2FileViewerExplorer_CwdCallback callback, void *argument);
struct UE2Error *UE2FileViewerExplorer_showDocumentCreate(ExplorerHost *app, int kind,
                                                          UE2FileViewerExplorer_CwdCallback callback);
struct UE2Error *UE2FileViewerExplorer_transitionDocumentCreate(ExplorerHost *app, int kind);
// A new copy of the current folder URL (the caller frees it with UE2Mem_free).
struct UE2Error *UE2FileViewerExplorer_getCwd(ExplorerHost *app, char **url);
int UE2FileViewerExplorer_isAllowed(ExplorerHost *app);
int UE2FileViewerExplorer_isActive(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_setFocus(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_resize(ExplorerHost *app);
// 1 while a transition runs, a show waits for its folder, or the visual
// explorer moves between folders.
int UE2FileViewerExplorer_busy(ExplorerHost *app);

/* ---- pass-throughs ---- */

struct UE2Error *UE2FileViewerExplorer_getStorageLocation(ExplorerHost *app, const char *url, char **out);
// The display path of a location and its kind (6 a template location, 16 a
// location in the online-documents service, else 0); *path is a new string.
// A document name is added as the last level unless url already ends in it.
struct UE2Error *UE2FileViewerExplorer_getDisplayName(ExplorerHost *app, const char *url, const char *documentName,
                                                      int *kind, char **path);
struct UE2Error *UE2FileViewerExplorer_setQuerySortOrder(ExplorerHost *app, int order);
struct UE2Error *UE2FileViewerExplorer_enumerateMetaData(ExplorerHost *app,
                                                         int (*callback)(struct VisualExplorer *,
                                                                         struct VisualExplorerMetaData *, void *),
                                                         int which, void *userData, int32_t *count);

/* ---- metadata ---- */

// A document's stored view state, owned by the caller (Pal_Mem_free the URL
// and the record).
typedef struct UE2FileViewerExplorer_ViewState {
  char *url;
  int32_t page, flowMode, zoomLevel, xScroll, yScroll, layoutWidth;
} UE2FileViewerExplorer_ViewState;
void UE2FileViewerExplorer_freeViewState(UE2FileViewerExplorer_ViewState *state);
struct UE2Error *UE2FileViewerExplorer_getDocMetaData(ExplorerHost *app, const char *url,
                                                      UE2FileViewerExplorer_ViewState **viewState, uint32_t *sendTime,
                                                      uint32_t *printTime, uint32_t *presentTime, uint32_t *accessTime,
                                                      uint32_t *viewingTime);
struct UE2Error *UE2FileViewerExplorer_setDocMetaData(ExplorerHost *app, const char *url,
                                                      const UE2FileViewerExplorer_ViewState *viewState,
                                                      const uint32_t *sendTime, const uint32_t *printTime,
                                                      const uint32_t *presentTime);
struct UE2Error *UE2FileViewerExplorer_setMetaData(ExplorerHost *app, const char *url, int withThumbnail,
                                                   int withCounts);
// The index entry of url given the page count alone: the count the pages
// settled at, after the load's own entry recorded fewer.
struct UE2Error *UE2FileViewerExplorer_setPageCount(ExplorerHost *app, const char *url, int32_t pageCount);

/* ---- handlers installed on the visual explorer (the record is their context) ---- */

void UE2FileViewerExplorer_busyHandler(void *app, int32_t on);
void UE2FileViewerExplorer_actionCb(struct VisualExplorer *explorer, struct UE2Control *button, int32_t type,
                                    int32_t zero, void *app);
// Codes: 2 a change of folder begins, 3 it is complete, 4 a back request
// (1: consumed), 5 the visible range changed.
int UE2FileViewerExplorer_notifyCb(struct VisualExplorer *explorer, int32_t type, void *app);
void UE2FileViewerExplorer_scrollCb(struct VisualExplorer *explorer, int32_t code, int32_t delta, int32_t b,
                                    int32_t c, int32_t d, void *app);
void UE2FileViewerExplorer_errorCb(struct VisualExplorer *explorer, struct UE2Error *error, void *app);
// Shows the explorer's numbered message (an error message over the main
// window) and keeps dismiss and argument for its dismissal; 1 when shown.
int UE2FileViewerExplorer_errorCb(struct VisualExplorer *explorer, int message,
                                  void (*dismiss)(struct VisualExplorer *, void *, ExplorerHost *), void *argument,
                                  void *app);
void UE2FileViewerExplorer_selectCb(struct VisualExplorer *explorer, struct UE2Control *entry, int32_t index,
                                    struct VisualExplorerEntryInfo *info, void *app);
void UE2FileViewerExplorer_mouseHoldCb(struct VisualExplorer *explorer, struct UE2Control *entry, int32_t index,
                                       struct VisualExplorerEntryInfo *info, void *app);
// Stores the chosen entry: index, size, URL, name and folder (the URL up to
// its own last separator).
struct UE2Error *parseAndSaveFileInfo(ExplorerHost *app, int32_t index, const struct VisualExplorerEntryInfo *entry);

/* ---- transitions ---- */

// direction 1 shows the screen; 0 or 2 hides it with that transition kind.
// callback(argument) is called once when the transition has ended.
struct UE2Error *UE2FileViewerExplorer_animate(ExplorerHost *app, int direction, void (*callback)(void *argument),
                                               void *argument);
struct UE2Error *UE2FileViewerExplorer_openDocumentInfoView(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_closeDocumentInfoView(ExplorerHost *app, int displayMode);
void UE2FileViewerExplorer_animatedOnCb(uintptr_t application, uintptr_t animation, uintptr_t event, void *app);
void UE2FileViewerExplorer_animatedOffCb(uintptr_t application, uintptr_t animation, uintptr_t event, void *app);
struct UE2Error *createTransitionAnimation(ExplorerHost *app, int kind, struct UE2Animation **animation);
struct UE2Error *fadeControl(ExplorerHost *app, struct UE2Animation **animation, struct UE2Control *control,
                             int32_t from, int32_t to);
struct UE2Error *zoomControl(ExplorerHost *app, struct UE2Animation **animation, struct UE2Control *control,
                             int32_t from, int32_t to);
struct UE2Error *panControl(ExplorerHost *app, struct UE2Animation **animation, struct UE2Control *control,
                            int32_t from, int32_t to);

// Where a template thumbnail of tw × th lands on a W × H screen when it
// grows into the first page of the new document: fileType 9 spreadsheet, 10
// presentation; ruler the spreadsheet ruler width; pages the document's
// page count; gap the page gap; tablet and drag-panel widths for
// presentations. Sizes never go below 0.
typedef struct UE2FileViewerExplorer_TransitionInput {
  int32_t W, H, tw, th;
  int fileType, pages, tablet;
  int32_t ruler, gap, dragPortrait, dragLandscape;
} UE2FileViewerExplorer_TransitionInput;
void UE2FileViewerExplorer_transitionTarget(const UE2FileViewerExplorer_TransitionInput *in, int32_t *x, int32_t *y,
                                            int32_t *width, int32_t *height);
// The rotation a turned thumbnail ends at: 0 up to 180 degrees, else 360.
int32_t UE2FileViewerExplorer_rotationTarget(int32_t rotation);

/* ---- file operations ---- */

struct UE2Error *UE2FileViewerExplorer_deleteFile(ExplorerHost *app, const char *url);
struct UE2Error *UE2FileViewerExplorer_copyTo(ExplorerHost *app, const char *name);
struct UE2Error *UE2FileViewerExplorer_renameAs(ExplorerHost *app, const char *name);
struct UE2Error *UE2FileViewerExplorer_copyFile(ExplorerHost *app, const char *sourceUrl, const char *folder,
                                                const char *name);
struct UE2Error *UE2FileViewerExplorer_renameFile(ExplorerHost *app, const char *sourceUrl, const char *folder,
                                                  const char *name);
struct UE2Error *UE2FileViewerExplorer_cancelCopy(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_cancelRename(ExplorerHost *app);
struct UE2Error *UE2FileViewerExplorer_cancelSaveAs(ExplorerHost *app);
// resultCallback(folder, name, argument) receives the chosen folder and name.
typedef void (*UE2FileViewerExplorer_SaveAsCallback)(const char *folder, const char *name, void *argument);
struct UE2Error *UE2FileViewerExplorer_saveAs(ExplorerHost *app, const char *proposedName,
                                              UE2FileViewerExplorer_SaveAsCallback resultCallback, void *argument);
struct UE2Error *UE2FileViewerExplorer_showSaveAsBlade(ExplorerHost *app);
// The message a file operation's outcome shows (28, 39-43), 0 when none.
enum {
  UE2FileViewerExplorer_Msg_DeleteFailed = 28,
  UE2FileViewerExplorer_Msg_SameName = 39,
  UE2FileViewerExplorer_Msg_Exists = 40,
  UE2FileViewerExplorer_Msg_BadName = 41,
  UE2FileViewerExplorer_Msg_CopyFailed = 42,
  UE2FileViewerExplorer_Msg_RenameFailed = 43
};
// The blades' and the popup's option handlers and the name field's
// editing-finished handler (exposed for the tests; the UI calls them).
void UE2FileViewerExplorer_popupOption(ExplorerHost *app, int optionId);
void UE2FileViewerExplorer_bladeOption(ExplorerHost *app, int optionId);
void onEditingFinishCallback(uintptr_t application, uintptr_t textField, void *app);
// The last message a file operation showed (0 none).
int UE2FileViewerExplorer_lastMessage(ExplorerHost *app);
