// The file viewer's side of the explorer host (see app/explorer/explorer_host.h):
// the record's fields the explorer reads and the calls it makes, each passed
// on to the file viewer's own function for the record that holds the host.
#include "app/fileviewer/fileviewer_app.h"

#include "app/explorer/screen/breadcrumb.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_slideshow.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"

static_assert((int)ExplorerHost_LozengeBigAuto == (int)UE2FileViewerLozenge_BigAuto,
              "the explorer's big lozenge is the viewer's");

namespace {

UE2FileViewerApp *appOf(ExplorerHost *host) { return UE2FileViewerApp_ofExplorerHost(host); }

void openDocument(ExplorerHost *host, const char *path, int presenting, void *viewState) {
  UE2FileViewerApp_openDocument(appOf(host), path, presenting, viewState);
}
UE2Error *closeView(ExplorerHost *host) { return UE2FileViewerApp_closeView(appOf(host)); }
int isSystemDocument(ExplorerHost *host, const char *path) {
  return UE2FileViewerApp_isSystemDocument(appOf(host), path);
}
UE2Error *helpUrl(ExplorerHost *host, char *buffer, size_t size) {
  return UE2FileViewerApp_getHelpUrl(appOf(host), buffer, size);
}
UE2Error *newsfeedUrl(ExplorerHost *host, char *buffer, size_t size) {
  return UE2FileViewerApp_getNewsfeedUrl(appOf(host), buffer, size);
}
UE2Error *supportUrl(ExplorerHost *host, char *buffer, size_t size) {
  return UE2FileViewerApp_getSupportUrl(appOf(host), buffer, size);
}
void askDeleteFile(ExplorerHost *host, const char *fileName) {
  UE2FileViewerApp_showDeleteFileDialog(appOf(host), fileName);
}
void showBusy(ExplorerHost *host, uint32_t reasons) { UE2FileViewerApp_showBusy(appOf(host), reasons); }
void hideBusy(ExplorerHost *host, uint32_t reasons) { UE2FileViewerApp_hideBusy(appOf(host), reasons); }
void resizeBusy(ExplorerHost *host) { UE2FileViewerApp_resizeBusy(appOf(host)); }
void setBusyPosition(ExplorerHost *host, int x, int y) { UE2FileViewerApp_setBusyPosition(appOf(host), x, y); }
void adjustBusyPosition(ExplorerHost *host, int flag) { UE2FileViewerApp_enableAdjustBusyPosition(appOf(host), flag); }
UE2Error *startSlideshow(ExplorerHost *host) {
  UE2FileViewerApp *app = appOf(host);
  return UE2FileViewerSlideshow_create(app, app != nullptr ? &app->slideshow : nullptr);
}
void breadCrumbClicked(ExplorerHost *host, BreadCrumb *crumb, int32_t level, const char *path) {
  UE2FileViewerApp_breadCrumbClicked(crumb, level, path, appOf(host));
}
UE2Error *showHelp(ExplorerHost *host) { return UE2FileViewerApp_showHelp(appOf(host)); }
void requestShutdown(ExplorerHost *host, intptr_t argument) { UE2FileViewerApp_requestShutdown(appOf(host), argument); }
UE2Error *toggleTopBar(ExplorerHost *host, uint32_t fullDuration) {
  return UE2FileViewerApp_toggleTopBar(appOf(host), fullDuration);
}

// The host's message composer: a {function, user data} pair of the record.
const UE2FileViewerApp_HostCallback *composer(ExplorerHost *host) {
  UE2FileViewerApp *app = appOf(host);
  return app != nullptr ? &app->hostCallbacks[UE2FileViewerApp_MessageEdit] : nullptr;
}
int canComposeMessage(ExplorerHost *host) {
  const UE2FileViewerApp_HostCallback *compose = composer(host);
  return compose != nullptr && compose->function != nullptr;
}
char *composeMessage(ExplorerHost *host, const char *subject, const char *body) {
  const UE2FileViewerApp_HostCallback *compose = composer(host);
  if (compose == nullptr || compose->function == nullptr) return nullptr;
  typedef char *(*ComposeFn)(void *, const char *, const char *);
  return ((ComposeFn)compose->function)(compose->userData, subject, body);
}

} // namespace

void UE2FileViewerApp_fillExplorerHost(UE2FileViewerApp *app) {
  if (app != nullptr) app->explorerHost = UE2FileViewerApp_explorerHostFor(app);
}

ExplorerHost UE2FileViewerApp_explorerHostFor(UE2FileViewerApp *app) {
  ExplorerHost filled = {};
  ExplorerHost *host = &filled;
  host->blades = &app->blades;
  host->explorer = &app->explorer;
  host->client = &app->client;
  host->application = &app->application;
  host->engineContext = &app->engineContext;
  host->uiModelDirectory = &app->uiModelDirectory;
  host->gettingStartedPath = &app->gettingStartedPath;
  host->presenterGuidePath = &app->presenterGuidePath;
  host->printRoomGuidePath = &app->printRoomGuidePath;
  host->documentPath = &app->documentPath;
  host->pageCount = &app->pageCount;
  host->currentPage = &app->currentPage;
  host->documentView = &app->documentView;
  host->contentPanel = &app->contentPanel;
  host->topBarPanel = &app->topBarPanel;
  host->deletePath = &app->deletePath;
  host->infoViewEnabled = &app->infoViewEnabled;
  host->exportingPdf = &app->exportingPdf;
  host->inlineTextEntry = &app->inlineTextEntry;
  host->topBarShown = &app->topBarShown;
  host->slideshowOnOpen = &app->slideshowOnOpen;
  host->docSendTime = &app->docSendTime;
  host->docPrintTime = &app->docPrintTime;
  host->docPresentTime = &app->docPresentTime;
  host->docAccessTime = &app->docAccessTime;
  host->docViewingTime = &app->docViewingTime;
  host->presentTime = &app->presentTime;
  host->dashboard = &app->dashboard;
  host->dashboardLozenge = &app->dashboardLozenge;
  host->newsfeed = &app->newsfeed;
  host->messageDialog = &app->messageDialog;

  host->openDocument = openDocument;
  host->closeView = closeView;
  host->isSystemDocument = isSystemDocument;
  host->fileTypeFromExtension = UE2FileViewerApp_fileTypeFromExtension;
  host->fileColourFromName = UE2FileViewerApp_fileColourFromName;
  host->helpUrl = helpUrl;
  host->newsfeedUrl = newsfeedUrl;
  host->supportUrl = supportUrl;
  host->message = UE2FileViewerApp_message;
  host->dialogMessage = UE2FileViewerDialog_message;
  host->hideDialog = UE2FileViewerDialog_hide;
  host->closeDialog = UE2FileViewerDialog_close;
  host->askDeleteFile = askDeleteFile;
  host->showBusy = showBusy;
  host->hideBusy = hideBusy;
  host->resizeBusy = resizeBusy;
  host->setBusyPosition = setBusyPosition;
  host->adjustBusyPosition = adjustBusyPosition;
  host->createLozenge = UE2FileViewerLozenge_create;
  host->setLozengeWidth = UE2FileViewerLozenge_setWidth;
  host->showLozenge = UE2FileViewerLozenge_show;
  host->hideLozenge = UE2FileViewerLozenge_hide;
  host->destroyLozenge = UE2FileViewerLozenge_destroy;
  host->addDesaturate = UE2FileViewerApp_addDesaturateToControl;
  host->removeDesaturate = UE2FileViewerApp_removeDesaturateOfControl;
  host->startSlideshow = startSlideshow;
  host->breadCrumbClicked = breadCrumbClicked;
  host->showHelp = showHelp;
  host->requestShutdown = requestShutdown;
  host->toggleTopBar = toggleTopBar;
  host->setDocumentVisible = DocumentView_setVisible;
  host->documentContinuous = DocumentView_getContinuousScrolling;
  host->pageBounds = DocumentView_getBoundsOfPage;
  host->canComposeMessage = canComposeMessage;
  host->composeMessage = composeMessage;
  return filled;
}
