// Help and the application's own documents: the help document and the
// dashboard's guides (getting started, presenter, print room) live in the
// resource folder's "help.mcf"; they and the explorer's templates are
// "system" documents, which are kept out of the document index and keep no
// view state.
#pragma once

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
