// The top bar: the strip across the top of the document screen. A row of
// action options (back, file, undo, more, pages; on a tablet a wider set
// per document kind) built from option grids, an optional file-name label,
// and the popups those options open. The viewer creates it, lays it out
// when the window changes and tells it what the open document allows; the
// bar enables its options accordingly and hands every chosen action back
// through one callback. The bar flips between its action panel and a
// "more" page; on a tablet it keeps the wider panel while the width allows.
//
// top_bar.cpp builds, lays out and enables the panels; top_bar_actions.cpp
// handles selections, the popups, the undo/redo popup and the flips.
//
// Results are UE2Error handles, null on success; a missing top bar gives
// "<operation> invalid params" unless noted.
#pragma once

#include <stdint.h>

#include "app/blades/widgets/option_grid.h"

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Image;
struct UE2Label;
struct UE2Animation;
struct UE2Error;
struct BladesHost;
struct Kelda_Context;
struct OptionPopup;
struct QorButton;

typedef struct TopBar TopBar;

// Called before every selection is handled: (top bar, user data).
typedef void (*TopBar_SelectNotify)(TopBar *topBar, void *userData);
// Performs an action: (top bar, option ID, user data).
typedef void (*TopBar_ActionCallback)(TopBar *topBar, int optionId, void *userData);
// A tap on the bar's click blocker: (top bar, user data, mouse kind).
typedef void (*TopBar_ClickedCallback)(TopBar *topBar, void *userData, int kind);

enum {
  TopBar_PanelCount = 8,
  TopBar_NoPanel = 8,
  TopBar_PopupCount = 9,
  TopBar_QorButtonCount = 7,
  TopBar_FlipMs = 500,
  // The longest file name the label shows, in bytes.
  TopBar_FilenameMax = 255
};

// The panel menus.
enum {
  TopBar_PanelPhone = 0,
  TopBar_PanelPhoneMore = 1,
  TopBar_PanelQor = 2,
  TopBar_PanelQorMore = 3,
  TopBar_PanelTabletDoc = 4,
  TopBar_PanelTabletPpt = 5,
  TopBar_PanelTabletXls = 6,
  TopBar_PanelTabletOther = 7
};

// The popup kinds.
enum {
  TopBar_PopupFileSave = 0,
  TopBar_PopupFile = 1,
  TopBar_PopupFilePrintEmail = 2,
  TopBar_PopupCutPaste = 3,
  TopBar_PopupViewAll = 4,
  TopBar_PopupView = 5,
  TopBar_PopupInsertMedia = 6,
  TopBar_PopupShapes = 7,
  TopBar_PopupShares = 8
};

typedef struct TopBar_PanelMenu {
  struct UE2Panel *panel;
  struct UE2Image *background;
  OptionGrid *grid;
} TopBar_PanelMenu;

struct TopBar {
  struct UE2Application *application;
  struct BladesHost *appRecord;
  struct UE2Panel *window;      // popups are created under it
  struct UE2Panel *parentPanel; // the main panel is added to it
  struct Kelda_Context *engineContext;
  int32_t x, y, height, width;
  int32_t flipDuration;
  int currentPanel, nextPanel;
  TopBar_PanelMenu panels[TopBar_PanelCount];
  struct OptionPopup *popups[TopBar_PopupCount];
  struct QorButton *qorButtons[TopBar_QorButtonCount];
  struct UE2Panel *mainPanel;
  struct UE2Panel *clickBlocker;
  struct UE2Image *extraBackground;
  struct UE2Label *filenameLabel;
  struct UE2Animation *flipAnimation;
  TopBar_SelectNotify selectNotify;
  TopBar_ActionCallback actionCallback;
  void *userData;
  int fileType;
  int qorMode;
  int printingSupported, emailSupported;
  int fileOpen;
  int undoOrRedo, undo, redo;
  int search, save, saveAs, savePdf, reflow;
  int helpNotOpen;
  int keyboard, cutPaste, cut, copy, paste, more, fileSave, view, pagesSlides, insertMedia;
  int slideshow;
  int insertShape, insertPhoto, insertImage;
  int pagesSlidesMode;
  int rotationPermitted;
  int animating;
  int showingFilename;
  int pagesView;
  struct OptionPopup *undoRedoPopup;
  TopBar_ClickedCallback clickedCallback;
  void *clickedUserData;
  int onClickRegistered;
  int rotationRegistered;
};

// Builds the bar and adds it to the parent panel. Application, parent
// panel, both callbacks and out are required; *out is cleared first.
struct UE2Error *TopBar_create(struct UE2Application *application, struct UE2Panel *window,
                               struct UE2Panel *parentPanel, struct Kelda_Context *engineContext, int32_t x,
                               int32_t y, int32_t width, int32_t height, TopBar_SelectNotify selectNotify,
                               TopBar_ActionCallback actionCallback, void *userData, TopBar **out);
// Null is accepted. Removes the bar's tap handler and its property
// callback in every case.
void TopBar_destroy(TopBar *topBar);
struct UE2Error *TopBar_resize(TopBar *topBar, int32_t x, int32_t y, int32_t width, int32_t height);
struct UE2Error *TopBar_getDimensions(TopBar *topBar, int32_t *width, int32_t *height);
struct UE2Error *TopBar_getPosition(TopBar *topBar, int32_t *x, int32_t *y);
struct UE2Error *TopBar_setEnabled(TopBar *topBar, int enabled);
struct UE2Error *TopBar_setFileType(TopBar *topBar, int fileType);
// Text null: no file open. The label shows at most TopBar_FilenameMax
// bytes, cut at a character boundary.
struct UE2Error *TopBar_setFilename(TopBar *topBar, const char *text);
int TopBar_showingFilename(TopBar *topBar);
struct UE2Error *TopBar_setFileOpen(TopBar *topBar, int open);
struct UE2Error *TopBar_setHelpOpen(TopBar *topBar, int open);
struct UE2Error *TopBar_setIsPagesView(TopBar *topBar, int pagesView);
struct UE2Error *TopBar_setPageNumber(TopBar *topBar, const char *text);
// Mode 0 pages, 1 slides up, 2 slides down.
struct UE2Error *TopBar_setPagesSlides(TopBar *topBar, int mode);
struct UE2Error *TopBar_updateForCapabilities(TopBar *topBar, uint32_t capabilities);
struct UE2Error *TopBar_enableUndo(TopBar *topBar, int undo, int redo);
struct UE2Error *TopBar_enableCutCopy(TopBar *topBar, int cut, int copy);
struct UE2Error *TopBar_enablePaste(TopBar *topBar, int paste);
struct UE2Error *TopBar_enableSave(TopBar *topBar, int flag);
struct UE2Error *TopBar_enablePagesSlides(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableReflow(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableMore(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableInsertMedia(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableView(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableFileSave(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableCutPaste(TopBar *topBar, int flag);
struct UE2Error *TopBar_enableKeyboard(TopBar *topBar, int flag);
struct UE2Error *TopBar_setClickedCallback(TopBar *topBar, TopBar_ClickedCallback callback, void *userData);
// Mode 3 greys the bar out; the others restore it.
struct UE2Error *TopBar_adaptToScreenMode(TopBar *topBar, int32_t screenMode);
struct UE2Error *TopBar_adaptPopupsToScreenMode(TopBar *topBar, int32_t screenMode);
// Destroys every popup; 1 when one of them was visible.
int TopBar_closeAllPopups(TopBar *topBar);
// Back one page in a popup with pages, else closes the popups; 1 when
// something was done.
int TopBar_popupBack(TopBar *topBar);
struct UE2Error *TopBar_reset(TopBar *topBar);
// On a "more" page with no flip running, flips back: 1; else 0.
int TopBar_unflip(TopBar *topBar);

/* ---- shared by the two halves of the bar -------------------------------------------------------- */

// The viewer-only setting of the application.
int TopBar_viewerMode(TopBar *topBar);
// Builds panel index from its table when it does not exist yet.
struct UE2Error *TopBar_buildPanel(TopBar *topBar, int index);
// Builds the action panel (phone or Qor, editing or viewer) into its slot
// without changing the current panel; its index goes to *index.
struct UE2Error *TopBar_buildActionPanel(TopBar *topBar, int *index);
void TopBar_destroyPanel(TopBar *topBar, int index);
struct UE2Error *TopBar_enableControls(TopBar *topBar, int index);
// The click blocker takes taps while a flip runs or a clicked callback is
// set.
void TopBar_setAnimating(TopBar *topBar, int animating);
// The selection of an option, from a grid, a popup or a Qor button.
void TopBar_handleSelection(TopBar *topBar, int optionId);
// The panel grids' select callback (user data: the bar).
void TopBar_gridSelect(OptionGrid *grid, int optionId, void *topBar);
// The touchscreen's tap callback: flips a "more" page back (1) or not (0).
int topbarFvClicked(void *application, int32_t x, int32_t y, void *topBar);
// The Qor buttons' select handler.
void qorButtonOnSelectCallback(struct UE2Application *application, struct QorButton *button, void *topBar);
// Stops and forgets a running flip, making its next panel current.
struct UE2Error *TopBar_stopFlip(TopBar *topBar);

// The static option tables.
typedef struct TopBar_Table {
  const GridOptionProperties *entries;
  unsigned count;
} TopBar_Table;
extern const GridOptionProperties TopBar_actionsStyles[6], TopBar_viewerActionsStyles[5], TopBar_moreStyles[6],
    TopBar_qorStyles[6], TopBar_qorViewerStyles[4], TopBar_qorMoreStyles[3], TopBar_tabletOptionsDoc[10],
    TopBar_tabletOptionsPpt[10], TopBar_tabletOptionsXls[8], TopBar_tabletOptionsNonEdit[5];
extern const GridOptionProperties TopBar_popupsOptions[42], TopBar_undoRedoStyles[2];
// The Qor buttons: picture name and option ID.
typedef struct TopBar_QorOption {
  const char *image;
  int optionId;
} TopBar_QorOption;
extern const TopBar_QorOption TopBar_qorOptions[TopBar_QorButtonCount];
// The popup kinds: name, first entry, count, rows, with pages.
typedef struct TopBar_PopupKind {
  const char *name;
  unsigned first, count;
  int rows, transitions;
} TopBar_PopupKind;
extern const TopBar_PopupKind TopBar_popupsIndices[TopBar_PopupCount];
