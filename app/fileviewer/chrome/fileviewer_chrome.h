// The chrome around the document: the layout pass that sizes and places
// every control after start-up, a resize or a rotation; the document area
// that the chrome leaves to the document and the strip it reserves; the
// top bar that slides in and out (and hides itself after a load); greying
// a control out for a screen mode.
//
// The top bar panel ("topbar-panelbg") holds the option bar (TopBar),
// which hands its options to topBarAction; the pass also places the sheet
// tabs, the search blade and dialogs, the editing blades, the page
// selector, the information view, the lozenges, a dragged scrap, the cut,
// copy and paste popup and the dashboard.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2Application;
struct UE2Control;
struct UE2Error;

enum {
  UE2FileViewerApp_TopBarSlideMs = 300,
  UE2FileViewerApp_AutoHideMs = 2500
};

// Builds the chrome's panels in the main window (over the content panel)
// and the touch handler; the first layout pass runs here. Null or the first
// error; what was made stays for UE2FileViewerApp_destroyChrome.
struct UE2Error *UE2FileViewerApp_buildChrome(UE2FileViewerApp *app);
// Its first part: the top bar's panels (shown), without the touch handler
// or a layout pass.
struct UE2Error *UE2FileViewerApp_buildTopBar(UE2FileViewerApp *app);
void UE2FileViewerApp_destroyChrome(UE2FileViewerApp *app);

// The layout pass; full at start-up and after a resize. Stops at the first
// failing step and returns its error.
struct UE2Error *positionControls(UE2FileViewerApp *app, int full);
// The document-area update after the chrome or the blade area moved;
// bladeTop is the y of the blade area's top edge. Errors are destroyed.
void updateFVSizeCallback(struct UE2Application *application, int32_t bladeTop);
// Asks the application to turn the screen to the other shape.
struct UE2Error *UE2FileViewerApp_rotate(UE2FileViewerApp *app);
// The size and rotation a turn asks for.
void UE2FileViewerApp_rotatedSize(int32_t width, int32_t height, int32_t rotation, int32_t *outWidth,
                                  int32_t *outHeight, int32_t *outRotation);
void UE2FileViewerApp_hideDragPanels(UE2FileViewerApp *app);
// The drag panels: the sheet tabs made hidden in the top-bar panel, the
// slide strip made on its first showing; destroy takes both down.
struct UE2Error *UE2FileViewerApp_buildPagesDragPanel(UE2FileViewerApp *app);
void UE2FileViewerApp_destroyDragPanels(UE2FileViewerApp *app);
// The slide strip: placed above the screen at the width for the
// orientation; slid in (show) or out over up to fullDuration ms.
struct UE2Error *positionDragPanelSlides(UE2FileViewerApp *app);
struct UE2Error *animateDragPanelSlides(UE2FileViewerApp *app, int show, uint32_t fullDuration);
// After a document's type is known: the sheet tabs show for spreadsheets,
// the slide strip slides in for presentations on the tablet layout.
struct UE2Error *UE2FileViewerApp_showDragPanelsForType(UE2FileViewerApp *app);
// The page count and current page (1-based) reach the drag panels.
void UE2FileViewerApp_dragPanelsOnPageChange(UE2FileViewerApp *app, int current, int count);
// The numbers the page counter shows for the 1-based page current of
// count: in a spreadsheet the worksheet shown and the workbook's
// worksheets, as the sheet tabs count them (a tall worksheet is laid out as
// several pages); elsewhere current and count themselves.
void UE2FileViewerApp_counterPages(UE2FileViewerApp *app, int current, int count, int *shown, int *total);
// A new document: the slide strip goes and the sheet tabs empty and hide.
void UE2FileViewerApp_resetDragPanels(UE2FileViewerApp *app);
// Whether the page selector covers the document now.
int UE2FileViewerApp_pageSelectorActive(const UE2FileViewerApp *app);
void callHideDragPanelsCB(void *app);
struct UE2Error *UE2FileViewerApp_addDesaturateToControl(struct UE2Application *application,
                                                         struct UE2Control *control);
void UE2FileViewerApp_removeDesaturateOfControl(struct UE2Application *application, struct UE2Control *control);
void flowModeCallback(uintptr_t application, uintptr_t control, uintptr_t mode, void *userData);
void dialogSavingPromptCallback(struct UE2Application *application, void *panel, void *data, int answer,
                                void *userData, void *slot);

// The top bar's height now (0 without a top bar).
int32_t UE2FileViewerApp_topBarHeight(const UE2FileViewerApp *app);

// The time of a slide that has distance left of a full travel that takes
// fullDuration: proportional to the distance. A full duration of 0 moves at
// once; a travel too short to give a speed takes the full duration.
uint32_t UE2FileViewerApp_slideDuration(int32_t distance, int32_t fullTravel, uint32_t fullDuration);
struct UE2Error *animateTopBar(UE2FileViewerApp *app, int show, uint32_t fullDuration);
struct UE2Error *UE2FileViewerApp_toggleTopBar(UE2FileViewerApp *app, uint32_t fullDuration);
void UE2FileViewerApp_cancelTopbarAutohide(UE2FileViewerApp *app);
// Starts the auto-hide delay when a document has loaded with the bar shown
// and the auto-hide asked for.
void UE2FileViewerApp_startTopbarAutohide(UE2FileViewerApp *app);
void animationDelayTopbarCallback(uintptr_t application, uintptr_t animation, uintptr_t status, void *app);
void topBarAnimCallback(uintptr_t application, uintptr_t animation, uintptr_t status, void *app);
void topBarSelectCallback(void *topBar, int32_t optionId, void *option, void *app);
// The top bar's callbacks: a selection is about to be handled (the
// auto-hide stops), and an option chosen, which runs its command.
struct TopBar;
void topBarSelectNotify(struct TopBar *topBar, void *app);
void topBarAction(struct TopBar *topBar, int optionId, void *app);
// Runs the command of an option id (the ids the blades and popups share);
// errors are destroyed here and ids without a command do nothing. The
// option-select callback runs it and always answers null.
void UE2FileViewerApp_topBarCommand(UE2FileViewerApp *app, int optionId);
struct UE2Error *topBarSelectOptionCallback(void *topBar, int32_t optionId, void *option, void *app);
// After an edit or a save: what the open document allows now goes to the
// top bar (save, undo and redo).
void UE2FileViewerApp_updateTopBar(UE2FileViewerApp *app);
// A tap on the top strip while the bar is hidden brings it back (1).
int topbarAreaFvClicked(void *application, int32_t x, int32_t y, void *app);
