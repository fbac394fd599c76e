// What the explorer screen, the dashboard and the document information view
// reach of the application that shows them: the application's blades host
// and the explorer's own record, pointers to the application's fields they
// read and write (the UE2 client and application, the engine, the resource
// and guide paths, the open document's path, pages, view, panels and times,
// the dashboard, its lozenge and news reader, the message dialog slot), and
// the application's calls they make (opening a document, dialogs and
// lozenges, the busy indicator, the slideshow, help, closing the view, the
// top bar and the host's message composer).
//
// The application's record holds its BladesHost first and its ExplorerHost
// right after it (the layout of ExplorerHostRecord), so the UE2
// application's user data leads to both (Explorer_hostOf). The application
// fills the host before the explorer runs; the field pointers point into
// its record, which therefore is not copied once filled.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "app/blades/blades_host.h"
#include "app/explorer/explorer_state.h"

struct UE2Application;
struct UE2ClientContext;
struct UE2Control;
struct UE2Error;
struct UE2Panel;
struct Kelda_Context;
struct BreadCrumb;
struct Dashboard;
struct DocumentView;
struct UE2FileViewerDialog;
struct UE2FileViewerLozenge;
struct UE2FileViewerNewsfeed;

typedef struct ExplorerHost ExplorerHost;

// A dialog's answer function: (application, dialog panel, control, answer, unused, slot); the answer is the
// pressed button's ID (1 to 3), or 904 for the back key.
typedef void (*ExplorerHost_DialogAnswerFn)(struct UE2Application *application, struct UE2Panel *panel, void *control,
                                            int answer, void *, struct UE2FileViewerDialog **slot);
// A lozenge's placement: (application, reference, screen width, screen height, rotation, panel, width percent,
// margin x, offset y, user data) → null or the UE2 error.
typedef struct UE2Error *(*ExplorerHost_LozengeResizeFn)(struct UE2Application *application,
                                                         struct UE2FileViewerLozenge **reference, int32_t width,
                                                         int32_t height, int32_t rotation, struct UE2Panel *panel,
                                                         int32_t widthPercent, int32_t marginX, int32_t offsetY,
                                                         void *userData);

// The lozenge kind that is big, fades out by itself and then destroys itself.
enum { ExplorerHost_LozengeBigAuto = 3 };

struct ExplorerHost {
  // The application's blades host and the explorer's own record.
  BladesHost *blades;
  ExplorerState *explorer;
  // The UE2 client and application, the engine, the UI model's folder and the guides' paths.
  struct UE2ClientContext **client;
  struct UE2Application **application;
  struct Kelda_Context **engineContext;
  char **uiModelDirectory;
  char **gettingStartedPath, **presenterGuidePath, **printRoomGuidePath;
  // The open document: its path, page count and current page, its view (null without one), the content panel
  // holding it and the top bar's panel.
  char **documentPath;
  // The file the delete question asks about: the explorer puts a copy of its URL here before asking.
  char **deletePath;
  int *pageCount, *currentPage;
  struct DocumentView **documentView;
  struct UE2Panel **contentPanel, **topBarPanel;
  // Flags: the information view is enabled, a PDF export is under way, text entry is inline, the top bar shows,
  // the document opens as a slideshow.
  int *infoViewEnabled, *exportingPdf, *inlineTextEntry, *topBarShown, *slideshowOnOpen;
  // The open document's times from the index, and when the running show began.
  uint32_t *docSendTime, *docPrintTime, *docPresentTime, *docAccessTime, *docViewingTime, *presentTime;
  // The dashboard, its caption lozenge and its news reader.
  struct Dashboard **dashboard;
  struct UE2FileViewerLozenge **dashboardLozenge;
  struct UE2FileViewerNewsfeed **newsfeed;
  // The slot of the application's message dialog.
  struct UE2FileViewerDialog **messageDialog;

  // Opens a document (presenting: 1 as a slideshow) at a saved view state (the explorer's, or null).
  void (*openDocument)(ExplorerHost *host, const char *path, int presenting, void *viewState);
  // Closes the document's view: null or the UE2 error.
  struct UE2Error *(*closeView)(ExplorerHost *host);
  // 1 for the help document, a template or (with the dashboard) a dashboard document.
  int (*isSystemDocument)(ExplorerHost *host, const char *path);
  // The file type of an extension (ViewerFile_*, blades_host.h) and the colour of a file's name.
  int (*fileTypeFromExtension)(const char *extension);
  uint32_t (*fileColourFromName)(const char *name);
  // The online help, news feed and support addresses into buffer: null or the UE2 error.
  struct UE2Error *(*helpUrl)(ExplorerHost *host, char *buffer, size_t size);
  struct UE2Error *(*newsfeedUrl)(ExplorerHost *host, char *buffer, size_t size);
  struct UE2Error *(*supportUrl)(ExplorerHost *host, char *buffer, size_t size);
  // The application's dialogs: a message in a slot (the host's text entry is cancelled first), a message shown
  // as it is, hiding and closing the dialog of a slot; and the question before deleting a file.
  struct UE2Error *(*message)(struct UE2Application *application, struct UE2Panel *parent, int kind, int type,
                              int stringId, const char *text, ExplorerHost_DialogAnswerFn answer,
                              struct UE2FileViewerDialog **slot);
  struct UE2Error *(*dialogMessage)(struct UE2Application *application, struct UE2Panel *parent, int kind, int type,
                                    int stringId, const char *text, const char *initialText,
                                    ExplorerHost_DialogAnswerFn answer, struct UE2FileViewerDialog **slot);
  void (*hideDialog)(struct UE2Application *application, struct UE2FileViewerDialog **slot);
  void (*closeDialog)(struct UE2Application *application, struct UE2FileViewerDialog **slot);
  void (*askDeleteFile)(ExplorerHost *host, const char *fileName);
  // The busy indicator: shown and hidden for reasons (a mask), placed again, centred at a point, and whether it
  // follows the document area.
  void (*showBusy)(ExplorerHost *host, uint32_t reasons);
  void (*hideBusy)(ExplorerHost *host, uint32_t reasons);
  void (*resizeBusy)(ExplorerHost *host);
  void (*setBusyPosition)(ExplorerHost *host, int x, int y);
  void (*adjustBusyPosition)(ExplorerHost *host, int flag);
  // Lozenges in *reference: made (kind, placement or null for the centred one, its user data), given a width in
  // percent of the screen's, shown with text for displayTime ms, hidden (animate) and destroyed.
  struct UE2Error *(*createLozenge)(struct UE2Application *application, struct UE2Panel *parent, int32_t kind,
                                    ExplorerHost_LozengeResizeFn resize, void *userData,
                                    struct UE2FileViewerLozenge **reference);
  struct UE2Error *(*setLozengeWidth)(struct UE2Application *application, struct UE2FileViewerLozenge **reference,
                                      int32_t percent);
  struct UE2Error *(*showLozenge)(struct UE2Application *application, struct UE2FileViewerLozenge **reference,
                                  struct UE2Control *above, struct UE2Control *below, const char *text,
                                  uint32_t displayTime);
  void (*hideLozenge)(struct UE2Application *application, int animate, struct UE2FileViewerLozenge **reference);
  struct UE2Error *(*destroyLozenge)(struct UE2Application *application, struct UE2FileViewerLozenge **reference);
  // Greys a control out (null or the UE2 error) and takes the grey off it.
  struct UE2Error *(*addDesaturate)(struct UE2Application *application, struct UE2Control *control);
  void (*removeDesaturate)(struct UE2Application *application, struct UE2Control *control);
  // Starts the slideshow of the open document: null or the UE2 error.
  struct UE2Error *(*startSlideshow)(ExplorerHost *host);
  // A tap on the explorer's breadcrumb: the level tapped (-1 the home button) and its folder's address.
  void (*breadCrumbClicked)(ExplorerHost *host, struct BreadCrumb *crumb, int32_t level, const char *path);
  // Shows the help document: null or the UE2 error.
  struct UE2Error *(*showHelp)(ExplorerHost *host);
  // Asks the application to end.
  void (*requestShutdown)(ExplorerHost *host, intptr_t argument);
  // Shows or hides the top bar (fullDuration 0: at once): null or the UE2 error.
  struct UE2Error *(*toggleTopBar)(ExplorerHost *host, uint32_t fullDuration);
  // The document view: shown or hidden, whether it scrolls continuously, a page's bounds.
  struct UE2Error *(*setDocumentVisible)(struct DocumentView *view, int visible);
  struct UE2Error *(*documentContinuous)(struct DocumentView *view, int *on);
  struct UE2Error *(*pageBounds)(struct DocumentView *view, int page, int32_t *x0, int32_t *y0, int32_t *x1,
                                 int32_t *y1);
  // The host's message composer: whether it has one, and composing (subject, body) through it (the answer is a
  // new string or null).
  int (*canComposeMessage)(ExplorerHost *host);
  char *(*composeMessage)(ExplorerHost *host, const char *subject, const char *body);
  // The services the information view's actions and the dashboard's
  // categories start (docinfo_view.h, dashboard.h), the application's own
  // constant tables; null for none (the explorer's defaults).
  const struct DocumentInfoView_Services *infoViewServices;
  const struct Dashboard_Services *dashboardServices;
};

// The start of the application's record: its blades host, then its explorer host.
typedef struct ExplorerHostRecord {
  BladesHost blades;
  ExplorerHost explorer;
} ExplorerHostRecord;

// The explorer host of the application whose UE2 user data is record (null for null).
static inline ExplorerHost *Explorer_hostOfRecord(void *record) {
  return record != nullptr ? &((ExplorerHostRecord *)record)->explorer : nullptr;
}
// The explorer host of a UE2 application (null without one or without user data).
ExplorerHost *Explorer_hostOf(struct UE2Application *application);

// The layout tests of a host (0 without one).
static inline int ExplorerHost_useTablet(const ExplorerHost *host) {
  return host != nullptr && BladesHost_useTablet(host->blades);
}
static inline int ExplorerHost_useWQVGA(const ExplorerHost *host) {
  return host != nullptr && BladesHost_useWQVGA(host->blades);
}
