// Help, the dashboard's road through the application and the
// application's own documents. The help document and the dashboard's guides
// (getting started, presenter, print room) live in the resource folder's
// "help.mcf"; they and the explorer's templates are "system" documents,
// which are kept out of the document index and keep no view state. With the
// dashboard enabled it is the home screen: its tiles slide it away and then
// open the folders, the timeline, a new document or help; the breadcrumb's
// home end, closing a guide or help opened from it lead back to it.
#pragma once

#include <stdint.h>

struct BreadCrumb;
struct Dashboard;
struct UE2Error;
struct UE2FileViewerApp;

// Opens the help document in the document view; without a help document,
// the user guide's web address with the system.
struct UE2Error *UE2FileViewerApp_showHelp(struct UE2FileViewerApp *app);

// 1 when path ends with the help document's path (its first occurrence in
// path ends path); 0 for null arguments or no help path.
int isHelpDoc(const struct UE2FileViewerApp *app, const char *path);
// The same test against the three guides of the dashboard.
int isDashboardDoc(const struct UE2FileViewerApp *app, const char *path);
// 1 for the help document and the templates, and with the dashboard enabled
// for its guides; 0 otherwise and for a null record or path.
int UE2FileViewerApp_isSystemDocument(const struct UE2FileViewerApp *app, const char *path);

// Shows the dashboard (made when there is none), hides the breadcrumb and
// shows the background: null or the first error. showDashboardCB drops
// the error, for completions.
struct UE2Error *showDashboard(struct UE2FileViewerApp *app);
void showDashboardCB(struct UE2FileViewerApp *app);
// Slides the dashboard away, then shows the explorer (and the breadcrumb
// unless the explorer lists the recent documents).
struct UE2Error *UE2FileViewerApp_animateDashboard(struct UE2FileViewerApp *app);
// The dashboard's tile choice: 0 folders, 1 timeline, 2 new document,
// 3 help; other tiles do nothing.
void dashboardSelected(struct Dashboard *dashboard, int32_t tile, void *app);
// The folder the folders tile opens after explorerFolder was shown:
// "file://last/", or "file://home/" after none, the templates or the
// recent documents.
const char *UE2FileViewerApp_dashboardFolder(const char *explorerFolder);
// The breadcrumb's click handler: the home end (a negative level) goes back
// to the dashboard, other levels change the explorer's folder.
void UE2FileViewerApp_breadCrumbClicked(struct BreadCrumb *crumb, int32_t level, const char *path, void *app);
// 1 when closing the open document returns to the dashboard rather than
// the explorer.
int UE2FileViewerApp_returnsToDashboard(const struct UE2FileViewerApp *app);
// Gives app's dashboard categories the print view, the slideshow, the
// document opener and the cloud folder's completion.
void UE2FileViewerApp_fillDashboardServices(struct UE2FileViewerApp *app);
