// The document information view: the full-window screen between the
// explorer and the document view. For the document chosen in the explorer
// it shows a breadcrumb with the document's location, the preview (location
// panel, metadata panel and a page strip that fills while the document
// loads in the background), a calendar face in its place in calendar mode,
// an action bar (copy, rename, slideshow, share, print, delete) and a page
// indicator of two dots. Tapping the current page grows the thumbnails into
// the document view and the view destroys itself; the breadcrumb, the back
// key or a copy or rename started here hide it and close the document.
//
// The explorer screen keeps the view in the application record
// (explorerInfoView). Operations take the view first and return null or a
// UE2Error the caller destroys; a null view gives "<operation> invalid
// params".
#pragma once

#include <stdint.h>

#include "app/explorer/docinfo/docinfo_action.h"
#include "app/explorer/docinfo/docinfo_metadata.h"

struct UE2Application;
typedef struct ExplorerHost ExplorerHost;
struct UE2Control;
struct UE2Panel;
struct UE2FileViewer;
struct UE2Error;
struct BreadCrumb;
struct PageIndicator;
struct DocumentInfoView_Preview;
struct DocumentInfoView_Calendar;
struct UE2Animation;

typedef struct DocumentInfoView DocumentInfoView;
// Called when the hide animation has closed the document view.
typedef void (*DocumentInfoView_Callback)(void *userData);

enum {
  DocumentInfoView_ModePreview = 0,
  DocumentInfoView_ModeCalendar = 1,
  // Item ids (also the titles' string resources).
  DocumentInfoView_ItemLocation = 403,
  DocumentInfoView_ItemViewed = 405,
  DocumentInfoView_ItemEdited = 406,
  DocumentInfoView_ItemSize = 407,
  DocumentInfoView_ItemShared = 408,
  DocumentInfoView_ItemPrinted = 409,
  DocumentInfoView_ItemPresented = 412,
  // Action ids (the buttons' control ids).
  DocumentInfoView_ActionCopy = 136,
  DocumentInfoView_ActionRename = 137,
  DocumentInfoView_ActionShare = 138,
  DocumentInfoView_ActionPrint = 139,
  DocumentInfoView_ActionDelete = 140,
  DocumentInfoView_ActionSlideshow = 141,
  // File categories of FilePath_fileType.
  DocumentInfoView_CategoryPresentation = 0x800000
};

// The six metadata rows and the six actions the view builds.
extern const DocumentInfoView_MetadataEntry DocumentInfoView_metadataItems[6];
extern const DocumentInfoView_ActionEntry DocumentInfoView_actions[6];

// The services the share and print actions start, each application's own
// table on its explorer host (ExplorerHost::infoViewServices); a null
// function (or table) reports the action as unavailable (and the bar is
// re-enabled).
typedef struct DocumentInfoView_Services {
  struct UE2Error *(*sendDocument)(ExplorerHost *app);
  struct UE2Error *(*print)(ExplorerHost *app);
} DocumentInfoView_Services;
// The services of app's application; a table of nulls without one.
const DocumentInfoView_Services *DocumentInfoView_servicesOf(const ExplorerHost *app);

struct DocumentInfoView {
  struct UE2Application *application;
  struct UE2FileViewer *fileViewer;
  struct UE2Panel *panel;      // "panel.documentInfoView", in the application window
  struct UE2Panel *pagesPanel; // "panel.documentInfoView.pages": where thumbnails grow into pages
  int32_t mode;
  int32_t breadCrumbPadding;
  int32_t paddingWidth, paddingHeight;
  int32_t marginWidth, marginHeight;
  struct UE2Animation *switchAnimation;     // mode switch
  struct UE2Animation *transitionAnimation; // into the document view
  struct UE2Animation *showAnimation;
  struct UE2Animation *hideAnimation;
  int32_t loaded;
  DocumentInfoView_Callback hideCallback;
  void *hideUserData;
  uint32_t category;
  int32_t fileId;
  int64_t fileSize;
  char *name, *url, *folder;
  int32_t online, cloud;
  struct BreadCrumb *breadCrumb;
  struct DocumentInfoView_Preview *preview;
  struct DocumentInfoView_Calendar *calendar;
  DocumentInfoView_Action *actionBar;
  struct PageIndicator *pageIndicator;
  int32_t pendingPage;
  int32_t pageCount;
  // Layout types now: preview 0..3; calendar, bar and indicator 0 or 1.
  int32_t previewType, calendarType, actionType, indicatorType;
  int32_t isTemplate;
  int32_t enableCopy, enableRename, enableDelete;
};

struct UE2Error *DocumentInfoView_create(struct UE2Application *application, int mode, DocumentInfoView **out);
// Null is ignored; stops every animation the view holds.
void DocumentInfoView_destroy(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_loadFileInfo(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_openDocument(DocumentInfoView *view, const char *url);
struct UE2Error *DocumentInfoView_show(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_hideAndClose(DocumentInfoView *view, DocumentInfoView_Callback callback,
                                               void *userData);
struct UE2Error *DocumentInfoView_close(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_resize(DocumentInfoView *view, int32_t width, int32_t height);
struct UE2Error *DocumentInfoView_setMode(DocumentInfoView *view, int32_t mode);
// 0 for a null view.
int DocumentInfoView_isVisible(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_getControl(DocumentInfoView *view, struct UE2Control **out);
struct UE2Error *DocumentInfoView_setVisible(DocumentInfoView *view, int visible);
struct UE2Error *DocumentInfoView_closeDocument(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_updateNumberOfPages(DocumentInfoView *view, int32_t count, int32_t complete);
struct UE2Error *DocumentInfoView_updateCurrentPage(DocumentInfoView *view, int32_t page);
struct UE2Error *DocumentInfoView_docViewCurrentPage(DocumentInfoView *view, int32_t page);
struct UE2Error *DocumentInfoView_enableActionBar(DocumentInfoView *view, int32_t enabled);
struct UE2Error *DocumentInfoView_updateMetaData(DocumentInfoView *view, int32_t id, const char *text);
// The time (seconds since 1970) as the locale's date.
struct UE2Error *DocumentInfoView_updateMetaDataTime(DocumentInfoView *view, int32_t id, uint32_t time);
struct UE2Error *DocumentInfoView_updateMetaDataIcon(DocumentInfoView *view, int32_t id, const char *style);
struct UE2Error *DocumentInfoView_updateMetaDataTitleColour(DocumentInfoView *view, int32_t id, uint32_t colour);
struct UE2Error *DocumentInfoView_exportFileInfo(DocumentInfoView *view);

// The locale's date of a time into out (size bytes), cut at a character
// boundary when it does not fit: the "%x" form, or the numeric date when
// the locale gives none.
void DocumentInfoView_formatDate(uint32_t time, char *out, unsigned size);
// Cuts text to fit size bytes (with its terminator) without splitting a
// UTF-8 character.
void DocumentInfoView_cutUtf8(char *text, unsigned size);

// Puts the preview and the calendar back where the layout has them, the
// rectangle they share, whatever a slide left them at.
struct UE2Error *DocumentInfoView_placeFaces(DocumentInfoView *view);

// Handlers the view installs on its parts.
void showPreviewPageHandler(struct DocumentInfoView_Preview *preview, int32_t index, void *view);
void actionSelectHandler(DocumentInfoView_Action *bar, int32_t actionId, struct UE2Button *button, void *view);
void breadCrumbClickedCallback(struct BreadCrumb *crumb, int32_t index, const char *url, void *view);
void onGestureHandler(uintptr_t application, uintptr_t control, uintptr_t gesture, uintptr_t value, void *view);

// The choreographies (docinfo_view_anim.cpp).
struct UE2Error *transitionToDocumentView(DocumentInfoView *view);
struct UE2Error *switchToCalendarMode(DocumentInfoView *view, int portrait);
struct UE2Error *switchToPreviewMode(DocumentInfoView *view, int portrait);
struct UE2Error *createSwitchAnimation(struct UE2Application *application, struct UE2Control *incoming,
                                       int32_t incomingKind, struct UE2Control *outgoing, int32_t outgoingKind,
                                       struct UE2Animation **composite);
// Their ends (events 2 and 3).
void DocumentInfoView_animShowCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *view);
void DocumentInfoView_animHideCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *view);
void animTransitionToDocumentViewCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *view);
void animSwitchCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *view);
