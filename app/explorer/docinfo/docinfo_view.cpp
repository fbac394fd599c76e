// The document information view: creation, the file information, opening
// the document, pages, actions, layout, leaving and the metadata values.
// Its animations are in docinfo_view_anim.cpp.
#include "app/explorer/docinfo/docinfo_view.h"

#include "app/explorer/docinfo/docinfo_anim.h"
#include "app/explorer/docinfo/docinfo_calendar.h"
#include "app/explorer/docinfo/docinfo_preview.h"
#include "app/explorer/docinfo/docinfo_util.h"
#include "app/explorer/docinfo/page_indicator.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/visual_explorer.h"
#include "app/explorer/explorer/visual_explorer_index.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "app/explorer/explorer_host.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/time_text.h"
#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/ue2/animation/ue2_animation.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/panels/ue2_panel.h"

// The first word of a row is spliced into style names by loadFileInfo, so it must match an icon
// style, as "edited" gives "image.documentInfoView.metaData.edited.pdf". The count 6 is repeated
// in create and in loadFileInfo's loop; a new row needs both changed. The location has no row here
// and gets its icon separately.
const DocumentInfoView_MetadataEntry DocumentInfoView_metadataItems[6] = {
    {"edited", "image.documentInfoView.metaData.edited.default", DocumentInfoView_ItemEdited, 411},
    {"viewed", "image.documentInfoView.metaData.viewed.default", DocumentInfoView_ItemViewed, 411},
    {"size", "image.documentInfoView.metaData.size.default", DocumentInfoView_ItemSize, 410},
    {"shared", "image.documentInfoView.metaData.shared.default", DocumentInfoView_ItemShared, 411},
    {"printed", "image.documentInfoView.metaData.printed.default", DocumentInfoView_ItemPrinted, 411},
    {"presented", "image.documentInfoView.metaData.presented.default", DocumentInfoView_ItemPresented, 411},
};

// The ids tie the bar to actionSelectHandler's cases and to the removals and enablings in
// loadFileInfo. The count 6 is passed on separately in create.
const DocumentInfoView_ActionEntry DocumentInfoView_actions[6] = {
    {"documentInfoView-actions-copy", DocumentInfoView_ActionCopy, 99},
    {"documentInfoView-actions-rename", DocumentInfoView_ActionRename, 105},
    {"documentInfoView-actions-slideshow", DocumentInfoView_ActionSlideshow, 137},
    {"documentInfoView-actions-share", DocumentInfoView_ActionShare, 139},
    {"documentInfoView-actions-print", DocumentInfoView_ActionPrint, 135},
    {"documentInfoView-actions-delete", DocumentInfoView_ActionDelete, 98},
};

// A host without services yields a table of null functions, so a caller tests just the function it
// wants and not the table as well.
const DocumentInfoView_Services *DocumentInfoView_servicesOf(const ExplorerHost *app) {
  static const DocumentInfoView_Services none = {nullptr, nullptr};
  return app != nullptr && app->infoViewServices != nullptr ? app->infoViewServices : &none;
}

namespace {

// Null when there is no application. Callers differ in how they take a missing host: create goes
// on with zero sizes, while loadFileInfo and openDocument refuse.
ExplorerHost *recordOf(UE2Application *application) {
  return application != nullptr ? Explorer_hostOf(application) : nullptr;
}

// "<a><b><c><d>" into out (size bytes), cut at a character boundary.
void compose(char *out, unsigned size, const char *a, const char *b, const char *c = "", const char *d = "");

// The view may be null here, since a null view is the usual reason for the call; the error is then
// made without an application.
UE2Error *invalid(DocumentInfoView *view, const char *operation) {
  char text[96];
  compose(text, sizeof text, operation, " invalid params");
  return DocInfo_error(view != nullptr ? view->application : nullptr, text);
}

// Null comes back both for a null source and for a failed allocation. setString tells the two
// apart by looking at the source again.
char *copyOf(const char *s) {
  if (s == nullptr) return nullptr;
  char *c = (char *)Pal_Mem_malloc(Pal_strlen(s) + 1);
  if (c != nullptr) Pal_strcpy(c, s);
  return c;
}

// Replaces *slot by a copy of s; 1 when memory ran out.
int setString(char **slot, const char *s) {
  // The copy is made before the old string is freed, so s may point into *slot itself, and a
  // failed allocation leaves the old value in place. A null s is no failure: it empties the slot.
  char *c = copyOf(s);
  if (s != nullptr && c == nullptr) return 1;
  Pal_Mem_free(*slot);
  *slot = c;
  return 0;
}

// The words are suffixes of style names. The category has to equal one of the values exactly; 0 or
// several bits together give "default".
const char *kindWord(uint32_t category) {
  switch (category) {
  case 0x10000: return "image";
  case 0x100000: return "text";
  case 0x200000: return "excel";
  case 0x400000: return "word";
  case 0x800000: return "powerpoint";
  case 0x1000000: return "pdf";
  default: return "default";
  }
}

// Bytes are copied as long as one is left for the terminator: a 16-byte buffer takes 15
// characters. The terminator is written whatever the size, so size must be at least 1.
void compose(char *out, unsigned size, const char *a, const char *b, const char *c, const char *d) {
  unsigned n = 0;
  const char *parts[4] = {a, b, c, d};
  // A null part counts as empty, and the parts after it are still added.
  for (const char *p : parts)
    for (; p != nullptr && *p != 0 && n + 1 < size; p++) out[n++] = *p;
  out[n] = 0;
  DocumentInfoView_cutUtf8(out, size);
}

// Without a host the view is laid out as on a phone.
bool useTablet(DocumentInfoView *view) {
  ExplorerHost *record = recordOf(view->application);
  return record != nullptr && ExplorerHost_useTablet(record);
}

// The layout types for a W × H screen.
void chooseTypes(DocumentInfoView *view, int32_t W, int32_t H) {
  // A tablet varies just its preview with the orientation; its calendar, bar and indicator have
  // fixed types. On a phone the four parts share one number: 1080 × 1920 gives 0 and 1920 × 1080
  // gives 1. A square screen counts as landscape on both, and so does the 0 × 0 used when there is
  // no host.
  if (useTablet(view)) {
    view->previewType = W < H ? 2 : 3;
    view->calendarType = 1;
    view->actionType = view->indicatorType = 0;
  } else {
    int32_t t = W >= H ? 1 : 0;
    view->previewType = view->calendarType = view->actionType = view->indicatorType = t;
  }
}

// The top of the area that the preview and the calendar share, below the
// breadcrumb (of height bh).
int32_t mainAreaTop(int32_t bh, int32_t ph, bool phoneLandscape) { return phoneLandscape ? bh + ph : bh + 2 * ph; }

// The result is cleared before the lookup, so callers can test the control for null as well as the
// error.
UE2Error *previewControl(DocumentInfoView *view, int32_t index, UE2Control **out) {
  *out = nullptr;
  return DocumentInfoView_Preview_getControl(view->preview, index, out);
}

// The bar after an action failed, so that the user can try again.
void reenable(DocumentInfoView *view) { UE2Error_report(DocumentInfoView_Action_setPanelEnabled(view->actionBar, 1)); }

} // namespace

// The text must be terminated, even when it is longer than size. With size 5 and the five bytes of
// "abcé", the cut starts at offset 4, the second byte of "é", and steps back to 3, leaving "abc"
// and no half character.
void DocumentInfoView_cutUtf8(char *text, unsigned size) {
  if (text == nullptr || size == 0) return;
  unsigned n = (unsigned)Pal_strlen(text);
  // Text that fits together with its terminator is left untouched.
  if (n < size) return;
  n = size - 1;
  // Back over continuation bytes to the start of the character cut through.
  while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
  text[n] = 0;
}

// No error is returned: a time that cannot be converted leaves an empty string, which the metadata
// row then shows.
void DocumentInfoView_formatDate(uint32_t time, char *out, unsigned size) {
  if (out == nullptr || size == 0) return;
  // Emptied first, so that the early return below leaves a valid string.
  out[0] = 0;
  Pal_tm tm{};
  if (Pal_localtime(&tm, &time) == nullptr) return;
  char text[64];
  // A result of 0 leaves the contents of text undefined, so the fallback writes the buffer anew
  // from its start.
  if (Pal_strftime(text, sizeof text, "%x", &tm) == 0) {
    // The numeric date, without its time of day.
    char simple[TIME_SIMPLE_DATE_SIZE + 1] = {};
    Time_formatSimpleDate(&tm, simple);
    unsigned i = 0;
    // Copying stops at the first space, which is where the time of day begins.
    for (; simple[i] != 0 && simple[i] != ' ' && i + 1 < sizeof text; i++) text[i] = simple[i];
    text[i] = 0;
  }
  compose(out, size, text, "");
}

// Each step runs only while e is still null, so the first failure skips the rest and falls through
// to the one clean-up at the end. The caller gets either a complete view or an error and a null
// *out.
UE2Error *DocumentInfoView_create(UE2Application *application, int mode, DocumentInfoView **out) {
  if (out != nullptr) *out = nullptr;
  if (application == nullptr || out == nullptr) return DocInfo_error(application, "DocumentInfoView_create invalid params");
  ExplorerHost *record = recordOf(application);
  // The zeroed memory matters: destroy may run on a half-built view and relies on parts not yet
  // made being null, and resize reads the null showAnimation and the zero loaded flag.
  DocumentInfoView *view = (DocumentInfoView *)Pal_Mem_calloc(1, sizeof *view);
  if (view == nullptr) return DocInfo_memoryError(application, "DocumentInfoView_create calloc failed");
  view->application = application;
  // The file viewer belongs to the host; destroy does not release it.
  view->fileViewer = record != nullptr ? record->blades->fileViewer : nullptr;
  view->mode = mode;
  int32_t W = record != nullptr ? record->blades->screenWidth : 0,
          H = record != nullptr ? record->blades->screenHeight : 0;
  // Chosen before the parts are made, because their create calls take the type.
  chooseTypes(view, W, H);
  int autoExpand = !useTablet(view);
  // These measures are read once and kept in the view; resize takes its paddings and margins from
  // them and does not ask the model again.
  UE2Error *e = UE2Application_getModelInt(application, "dummy.documentInfoView.padding", "width", &view->paddingWidth);
  if (e == nullptr)
    e = UE2Application_getModelInt(application, "dummy.documentInfoView.padding", "height", &view->paddingHeight);
  if (e == nullptr) e = UE2Application_getModelInt(application, "dummy.breadCrumb.padding", "width", &view->breadCrumbPadding);
  if (e == nullptr) e = UE2Application_getModelInt(application, "panel.documentInfoView.margin", "width", &view->marginWidth);
  if (e == nullptr)
    e = UE2Application_getModelInt(application, "panel.documentInfoView.margin", "height", &view->marginHeight);
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView", 0, 0, 0, &view->panel);
  if (e == nullptr) {
    // On the dashboard the view borrows the explorer's breadcrumb and does not add it to its own
    // panel. Elsewhere it makes one and owns it. destroy has to draw the same distinction.
    if (record != nullptr && record->explorer->explorerDashboard) {
      view->breadCrumb = record->explorer->explorerBreadCrumb;
    } else {
      e = BreadCrumb_create(application, 4, 1, 0, nullptr, nullptr, &view->breadCrumb);
      if (e == nullptr) e = BreadCrumb_addToPanel(view->breadCrumb, view->panel);
    }
  }
  if (e == nullptr) e = UE2Panel_create(application, "panel.documentInfoView.pages", 0, 0, 0, &view->pagesPanel);
  if (e == nullptr) e = UE2Panel_addControl(view->panel, UE2Control_from(view->pagesPanel));
  if (e == nullptr)
    e = DocumentInfoView_Preview_create(application, view->fileViewer, DocumentInfoView_metadataItems, 6,
                                        view->previewType, &view->preview);
  // The view is the handlers' data pointer here and for the calendar and the bar, so it has to
  // outlive these parts. destroy frees it after them.
  if (e == nullptr) e = DocumentInfoView_Preview_setOnClickHandler(view->preview, showPreviewPageHandler, view);
  if (e == nullptr) e = DocumentInfoView_Preview_setOnGestureHandler(view->preview, onGestureHandler, view);
  if (e == nullptr) e = DocumentInfoView_Preview_addToPanel(view->preview, view->panel);
  if (e == nullptr) e = DocumentInfoView_Calendar_create(application, view->calendarType, &view->calendar);
  if (e == nullptr) e = DocumentInfoView_Calendar_setOnGestureHandler(view->calendar, onGestureHandler, view);
  if (e == nullptr) e = DocumentInfoView_Calendar_addToPanel(view->calendar, view->panel);
  if (e == nullptr)
    e = DocumentInfoView_Action_create(application, DocumentInfoView_actions, 6, view->actionType, autoExpand,
                                       &view->actionBar);
  if (e == nullptr) e = DocumentInfoView_Action_setOnSelectHandler(view->actionBar, actionSelectHandler, view);
  // The bar starts disabled; updateNumberOfPages enables it once enough of the document has
  // arrived.
  if (e == nullptr) e = DocumentInfoView_Action_setPanelEnabled(view->actionBar, 0);
  if (e == nullptr) e = DocumentInfoView_Action_addToPanel(view->actionBar, view->panel);
  if (e == nullptr) e = PageIndicator_create(application, 0, 2, view->indicatorType, &view->pageIndicator);
  if (e == nullptr) e = PageIndicator_addToPanel(view->pageIndicator, view->panel);
  if (e == nullptr) e = PageIndicator_setVisible(view->pageIndicator, 0);
  // These preview controls start hidden, like the bar after them. The indexes have meaning
  // elsewhere: resize uses 1 to place the busy indicator and 2 as the metadata.
  static const int32_t hidden[4] = {3, 2, 1, 4};
  for (int32_t index : hidden) {
    UE2Control *c = nullptr;
    if (e == nullptr) e = previewControl(view, index, &c);
    if (e == nullptr && c != nullptr) e = UE2Control_setVisible(c, 0);
  }
  if (e == nullptr) e = DocumentInfoView_Action_setVisible(view->actionBar, 0);
  // The first layout. It has to wait until the panels, the preview, the calendar, the bar and the
  // indicator exist, since resize sets a type or a size on them.
  if (e == nullptr) e = DocumentInfoView_resize(view, W, H);
  // Joined to the main window as the last step, so a view whose creation failed earlier was not
  // put on the screen.
  if (e == nullptr && record != nullptr && record->blades->mainWindow != nullptr)
    e = UE2Panel_addControl((UE2Panel *)record->blades->mainWindow, UE2Control_from(view->panel));
  // destroy also serves as the clean-up of a partly built view.
  if (e != nullptr) {
    DocumentInfoView_destroy(view);
    return e;
  }
  *out = view;
  return nullptr;
}

// Takes a null view, and one that create left unfinished, in which parts may still be null.
void DocumentInfoView_destroy(DocumentInfoView *view) {
  if (view == nullptr) return;
  ExplorerHost *record = recordOf(view->application);
  // The animations go first, so that none is still held by the view while the parts are taken
  // down.
  UE2Animation_release(&view->switchAnimation);
  UE2Animation_release(&view->transitionAnimation);
  UE2Animation_release(&view->showAnimation);
  UE2Animation_release(&view->hideAnimation);
  // The explorer's own breadcrumb is spared, as the dashboard goes on using it. Without a host
  // there is nothing to compare with, and the breadcrumb counts as the view's own.
  if (record == nullptr || !record->explorer->explorerDashboard ||
      view->breadCrumb != record->explorer->explorerBreadCrumb)
    BreadCrumb_destroy(view->breadCrumb);
  UE2Panel_destroy(view->pagesPanel);
  DocumentInfoView_Calendar_destroy(view->calendar);
  DocumentInfoView_Preview_destroy(view->preview);
  DocumentInfoView_Action_destroy(view->actionBar);
  PageIndicator_destroy(view->pageIndicator);
  // The panel leaves the main window before it is destroyed, or the window would keep a control
  // that no longer exists. A failure is reported but does not stop the clean-up.
  if (record != nullptr && record->blades->mainWindow != nullptr && view->panel != nullptr)
    UE2Error_report(UE2Panel_removeControl((UE2Panel *)record->blades->mainWindow, UE2Control_from(view->panel)));
  UE2Panel_destroy(view->panel);
  Pal_Mem_free(view->name);
  Pal_Mem_free(view->url);
  Pal_Mem_free(view->folder);
  // Cleared only when it still points at this view; another view may have been put there in the
  // meantime.
  if (record != nullptr && record->explorer->explorerInfoView == view) record->explorer->explorerInfoView = nullptr;
  Pal_Mem_free(view);
}

// Copies the explorer's current selection into the view and then fills the breadcrumb, the
// metadata rows and the bar from the copy. The preview and the bar must already exist. A failure
// stops the remaining steps but does not undo the earlier ones.
UE2Error *DocumentInfoView_loadFileInfo(DocumentInfoView *view) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_loadFileInfo");
  ExplorerHost *record = recordOf(view->application);
  if (record == nullptr) return invalid(view, "DocumentInfoView_loadFileInfo");
  // The id is -1 when the explorer holds no metadata for the selection.
  view->fileId = record->explorer->explorerMetaData != nullptr ? record->explorer->explorerMetaData->fileId : -1;
  view->fileSize = record->explorer->selectedSize;
  // The view keeps copies of its own, so a later change of selection does not alter it;
  // exportFileInfo writes them back when an action needs them.
  if (setString(&view->name, record->explorer->selectedName) || setString(&view->url, record->explorer->selectedUrl) ||
      setString(&view->folder, record->explorer->selectedFolder))
    return DocInfo_memoryError(view->application, "DocumentInfoView_loadFileInfo malloc failed");
  const char *url = view->url != nullptr ? view->url : "";
  view->online = view->cloud = view->isTemplate = 0;
  // The first match wins, so a template is locked against copying, renaming and deleting whatever
  // the later tests would say of its address. Online documents are locked in the same way, a
  // Dropbox file can just be deleted, and the rest allow all three.
  if (VisualExplorer_isTemplate(url)) {
    view->isTemplate = 1;
    view->enableCopy = view->enableRename = view->enableDelete = 0;
  } else if (FilePath_isGoogledocs(url, nullptr)) {
    view->online = 1;
    view->enableCopy = view->enableRename = view->enableDelete = 0;
  } else if (FilePath_isDropbox(url, nullptr)) {
    view->cloud = 1;
    view->enableCopy = view->enableRename = 0;
    view->enableDelete = 1;
  } else {
    view->enableCopy = view->enableRename = view->enableDelete = 1;
  }
  uint32_t category = 0;
  uint32_t type = FilePath_fileType(view->name, &category, nullptr);
  // The name alone does not settle the kind of such an online document, so the extension is taken
  // from the listing and typed through a made-up name: "docx" becomes "x.docx". The 16 bytes leave
  // room for 13 characters of extension.
  if (type == 57 && view->online && record->explorer->visualExplorer != nullptr) {
    // The entry's own kind, found by its place in the listing.
    VisualExplorerEntryInfo info{};
    UE2Error *e =
        VisualExplorer_getEntryDetails(record->explorer->visualExplorer, record->explorer->selectedIndex, &info);
    if (e == nullptr) {
      const char *ext = VisualExplorer_getGoogleDocsExt(record->explorer->visualExplorer, &info);
      char name[16];
      compose(name, sizeof name, "x.", ext != nullptr ? ext : "");
      type = FilePath_fileType(name, &category, nullptr);
    }
    // Cleared before the error is looked at, so the entry's contents are released on both paths;
    // info starts zeroed for the same reason.
    VisualExplorer_clearEntryInfo(record->explorer->visualExplorer, &info);
    if (e != nullptr) return e;
  }
  // Worked out after the step above, so that colour and icons follow the corrected type and
  // category.
  uint32_t colour = FilePath_fileColourCode((int)type);
  const char *kind = kindWord(category);
  view->category = category;
  UE2Error *e = view->breadCrumb != nullptr ? BreadCrumb_setFileType(view->breadCrumb, (int32_t)category) : nullptr;
  // For a PDF the "size" row gets the style "image.documentInfoView.metaData.size.pdf". The rows
  // are styled before those that do not apply are removed further down.
  for (int i = 0; e == nullptr && i < 6; i++) {
    const DocumentInfoView_MetadataEntry *row = &DocumentInfoView_metadataItems[i];
    char style[64];
    compose(style, sizeof style, "image.documentInfoView.metaData.", row->iconType, ".", kind);
    e = DocumentInfoView_updateMetaDataIcon(view, row->id, style);
    if (e == nullptr) e = DocumentInfoView_updateMetaDataTitleColour(view, row->id, colour);
  }
  char style[80];
  compose(style, sizeof style, "label.documentInfoView.preview.pageNumberLabel.", kind);
  if (e == nullptr) e = DocumentInfoView_preview_updatePageNumberLabel(view->preview, style);
  // The location icon is finer than the others: types 45 to 48 get a word ending in "x", so type
  // 48 uses "excelx" while the rows above use plain "excel".
  const char *location = type == 45 ? "wordx" : type == 48 ? "excelx" : type == 46 || type == 47 ? "powerpointx" : kind;
  compose(style, 64, "image.documentInfoView.metaData.location.", location);
  if (e == nullptr) e = DocumentInfoView_updateMetaDataIcon(view, DocumentInfoView_ItemLocation, style);
  // An online document keeps "n/a". For the others a negative size is shown as 0, because the
  // formatter takes an unsigned number and would make a huge one of it.
  char size[32] = "n/a";
  if (!view->online) {
    FilePath_formatFileSize64(size, sizeof size, view->fileSize > 0 ? (uint64_t)view->fileSize : 0);
    DocumentInfoView_cutUtf8(size, sizeof size);
  }
  if (e == nullptr) e = DocumentInfoView_updateMetaData(view, DocumentInfoView_ItemSize, size);
  if (e == nullptr) {
    int displayKind = 0;
    char *display = nullptr;
    // The folder's display path with the name after it (the URL already ends in the name).
    e = UE2FileViewerExplorer_getDisplayName(record, view->folder != nullptr ? view->folder : url, view->name,
                                             &displayKind, &display);
    if (e == nullptr) e = DocumentInfoView_updateMetaData(view, DocumentInfoView_ItemLocation, display != nullptr ? display : "");
    if (e == nullptr) e = DocumentInfoView_Preview_updateLocationTitle(view->preview, view->name != nullptr ? view->name : "");
    // The display path was handed over to this function, so it is freed here whether or not the
    // updates worked.
    UE2Mem_free(display);
  }
  // A path that cannot be shown is reported and does not stop the loading. The click handler is
  // set only on the view's own breadcrumb; the dashboard's is left as it is.
  if (e == nullptr && view->breadCrumb != nullptr) {
    UE2Error_report(BreadCrumb_setPath(view->breadCrumb, 2, url, view->name));
    if (!record->explorer->explorerDashboard)
      e = BreadCrumb_setClickHandler(view->breadCrumb, breadCrumbClickedCallback, view);
  }
  // The host's five times are shared by whichever document is shown, so they are zeroed first.
  // Otherwise a failed lookup would leave the previous document's dates to be displayed as this
  // one's.
  if (e == nullptr) {
    *record->docSendTime = *record->docPrintTime = *record->docPresentTime = 0;
    *record->docAccessTime = *record->docViewingTime = 0;
    e = UE2FileViewerExplorer_getDocMetaData(record, url, nullptr, record->docSendTime, record->docPrintTime,
                                             record->docPresentTime, record->docAccessTime, record->docViewingTime);
    // A document the index does not know yet has no times.
    UE2Error_dropExpected(e);
    e = nullptr;
    // A zero means that the time is not known, and the row is then not written. The presented time
    // is missing from this list because the row exists for presentations alone and is handled
    // below.
    const struct {
      uint32_t time;
      int32_t id;
    } times[] = {{*record->docSendTime, DocumentInfoView_ItemShared},
                 {*record->docPrintTime, DocumentInfoView_ItemPrinted},
                 {*record->docAccessTime, DocumentInfoView_ItemEdited},
                 {*record->docViewingTime, DocumentInfoView_ItemViewed}};
    for (const auto &t : times)
      if (e == nullptr && t.time != 0) e = DocumentInfoView_updateMetaDataTime(view, t.id, t.time);
  }
  if (e == nullptr) {
    // Anything but a presentation loses both the slideshow button and the row for when it was last
    // presented.
    if (category == DocumentInfoView_CategoryPresentation) {
      if (*record->docPresentTime != 0)
        e = DocumentInfoView_updateMetaDataTime(view, DocumentInfoView_ItemPresented, *record->docPresentTime);
    } else {
      e = DocumentInfoView_Action_removeAction(view->actionBar, DocumentInfoView_ActionSlideshow);
      if (e == nullptr) e = DocumentInfoView_Preview_removeMetaData(view->preview, DocumentInfoView_ItemPresented);
    }
  }
  Kelda_Context *engine = UE2Client_getKeldaContext(view->application->client);
  // A property that is not set reads as 0, so sharing has to be switched on explicitly. The button
  // and its metadata row go together; the same holds for printing below.
  if (e == nullptr && Pal_Properties_getInt(engine, engine->properties, "QuarelConfig_emailSupported", 0) == 0) {
    e = DocumentInfoView_Action_removeAction(view->actionBar, DocumentInfoView_ActionShare);
    if (e == nullptr) e = DocumentInfoView_Preview_removeMetaData(view->preview, DocumentInfoView_ItemShared);
  }
  if (e == nullptr && Pal_Properties_getInt(engine, engine->properties, "QuarelConfig_printingSupported", 0) == 0) {
    e = DocumentInfoView_Action_removeAction(view->actionBar, DocumentInfoView_ActionPrint);
    if (e == nullptr) e = DocumentInfoView_Preview_removeMetaData(view->preview, DocumentInfoView_ItemPrinted);
  }
  // Copy, rename and delete stay on the bar and are merely disabled, unlike the three actions
  // above, which are removed.
  if (e == nullptr) e = DocumentInfoView_Action_setEnabled(view->actionBar, DocumentInfoView_ActionCopy, view->enableCopy);
  if (e == nullptr)
    e = DocumentInfoView_Action_setEnabled(view->actionBar, DocumentInfoView_ActionRename, view->enableRename);
  if (e == nullptr)
    e = DocumentInfoView_Action_setEnabled(view->actionBar, DocumentInfoView_ActionDelete, view->enableDelete);
  return e;
}

// A null return means that the open was started. The call that opens the document gives no result,
// so a later failure does not show up here.
UE2Error *DocumentInfoView_openDocument(DocumentInfoView *view, const char *url) {
  if (view == nullptr || url == nullptr) return invalid(view, "DocumentInfoView_openDocument");
  ExplorerHost *record = recordOf(view->application);
  if (record == nullptr) return invalid(view, "DocumentInfoView_openDocument");
  // A document view from before is hidden first, and the flow mode is set before the open is
  // requested.
  UE2Error *e = *record->documentView != nullptr ? record->setDocumentVisible(*record->documentView, 0) : nullptr;
  if (e == nullptr && view->fileViewer != nullptr) e = UE2FileViewer_setFlowMode(view->fileViewer, 1);
  if (e != nullptr) return e;
  UE2FileViewerExplorer_ViewState *state = nullptr;
  // On the dashboard no saved view state is looked up, and the document is opened with a null one.
  if (!record->explorer->explorerDashboard) {
    e = UE2FileViewerExplorer_getDocMetaData(record, url, &state, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (e != nullptr) {
      // The state has not been passed on yet at this point, so it has to be freed here.
      UE2FileViewerExplorer_freeViewState(state);
      return e;
    }
  }
  record->adjustBusyPosition(record, 1);
  // The view state passes to the application with the open.
  record->openDocument(record, url, 0, state);
  return nullptr;
}

// Takes down the preview and settles which folder the explorer shows next. The view itself lives
// on until destroy, so later calls can meet a null preview.
UE2Error *DocumentInfoView_close(DocumentInfoView *view) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_close");
  ExplorerHost *record = recordOf(view->application);
  DocumentInfoView_Preview_destroy(view->preview);
  // Set to null so that destroy does not destroy the preview a second time and the null tests in
  // resize and the page updates take effect.
  view->preview = nullptr;
  // A folder already chosen, for instance by a click in the breadcrumb, is kept.
  if (record == nullptr || record->explorer->explorerFolderUrl != nullptr) return nullptr;
  const char *folder = !record->explorer->copyFromInfo && !record->explorer->renameFromInfo ? "file://last/"
                       : view->isTemplate                                                   ? "file://mydocs/"
                                                                                            : view->folder;
  if (setString(&record->explorer->explorerFolderUrl, folder))
    return DocInfo_memoryError(view->application, "DocumentInfoView_close malloc failed");
  return nullptr;
}

// Sets the types, sizes and positions of the parts for a W × H screen. The order counts: types
// first, then the parts' own sizes are read, and the remaining room is shared out from those.
UE2Error *DocumentInfoView_resize(DocumentInfoView *view, int32_t W, int32_t H) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_resize");
  int32_t pw0 = -1, ph0 = -1;
  UE2Error *e = UE2Panel_getDimensions(view->panel, &pw0, &ph0);
  if (e != nullptr) return e;
  // A call with the panel's present size ends here, before any type, position or visibility is
  // set.
  if (pw0 == W && ph0 == H) return nullptr;
  // The animation is released before the final state is set, so that it cannot change the values
  // again. An alpha of 255 is fully opaque.
  if (view->showAnimation != nullptr) {
    // A rotation ends the show at once with every part in place.
    UE2Animation_release(&view->showAnimation);
    UE2Control *metadata = nullptr, *action = nullptr;
    if (e == nullptr && view->preview != nullptr) e = DocumentInfoView_Preview_setVisible(view->preview, 1);
    if (e == nullptr && view->preview != nullptr) e = previewControl(view, 2, &metadata);
    if (e == nullptr && metadata != nullptr) e = UE2Control_setAlpha(metadata, 255);
    if (e == nullptr) e = DocumentInfoView_Action_setVisible(view->actionBar, 1);
    if (e == nullptr) e = DocumentInfoView_Action_getControl(view->actionBar, &action);
    if (e == nullptr) e = UE2Control_setAlpha(action, 255);
    if (e != nullptr) return e;
  }
  // Negative sizes become 0 from here on, so the panels do not receive them.
  W = W > 0 ? W : 0;
  H = H > 0 ? H : 0;
  e = UE2Panel_setDimensions(view->panel, W, H);
  if (e == nullptr) e = UE2Panel_setDimensions(view->pagesPanel, W, H);
  if (e != nullptr) return e;
  chooseTypes(view, W, H);
  bool tablet = useTablet(view), phoneLandscape = !tablet && W >= H;
  // The types go in before the dimensions are read below, so the measured bar and indicator are
  // those of the new orientation.
  if (view->preview != nullptr) e = DocumentInfoView_Preview_setType(view->preview, view->previewType);
  if (e == nullptr) e = DocumentInfoView_Calendar_setType(view->calendar, view->calendarType);
  if (e == nullptr) e = DocumentInfoView_Action_setType(view->actionBar, view->actionType);
  if (e == nullptr) e = PageIndicator_setType(view->pageIndicator, view->indicatorType);
  // A missing breadcrumb leaves bh at 0 and so takes up no height in the sums below.
  int32_t bw = 0, bh = 0, aw = 0, ah = 0, iw = 0, ih = 0;
  if (e == nullptr && view->breadCrumb != nullptr) e = BreadCrumb_getDimensions(view->breadCrumb, &bw, &bh);
  if (e == nullptr) e = DocumentInfoView_Action_getDimensions(view->actionBar, &aw, &ah);
  if (e == nullptr) e = PageIndicator_getDimensions(view->pageIndicator, &iw, &ih);
  if (e != nullptr) return e;
  int32_t P = view->breadCrumbPadding, pw = view->paddingWidth, ph = view->paddingHeight;
  int32_t mw = view->marginWidth, mh = view->marginHeight;
  if (view->breadCrumb != nullptr) {
    // On a landscape phone the breadcrumb shares the width with the bar. With W 2000, bar 200,
    // margin 20 and P 10 it is 2000 - 230 = 1770 wide and ends at 1780, where the bar starts.
    // Otherwise it gets 2000 - 20 = 1980.
    e = BreadCrumb_showRoundingMask(view->breadCrumb, phoneLandscape ? 1 : 0);
    if (e == nullptr)
      e = BreadCrumb_setDimensions(view->breadCrumb, phoneLandscape ? DocInfo_room(W, aw + mw + P) : DocInfo_room(W, 2 * P), bh);
    if (e == nullptr) e = BreadCrumb_setPosition(view->breadCrumb, P, ph);
  }
  // With bh 100 and ph 10 the shared area starts at 110 on a landscape phone and at 120 otherwise,
  // where a second padding separates it from the breadcrumb.
  int32_t cw = 0, ch = 0, cy = mainAreaTop(bh, ph, phoneLandscape);
  if (phoneLandscape) {
    cw = DocInfo_room(W, aw + pw + mw), ch = DocInfo_room(H, bh);
  } else {
    // With bh 100, ah 150, ph 10 and mh 20, a screen 1920 high leaves 1640 for the preview and the
    // calendar. A screen 200 high leaves 0 and not -80.
    cw = W, ch = DocInfo_room(H, bh + ah + ph + mh);
  }
  if (e == nullptr && view->preview != nullptr) e = DocumentInfoView_Preview_setDimensions(view->preview, cw, ch);
  if (e == nullptr && view->preview != nullptr) e = DocumentInfoView_Preview_setPosition(view->preview, 0, cy);
  if (e == nullptr) e = DocumentInfoView_Calendar_setDimensions(view->calendar, cw, ch);
  if (e == nullptr) e = DocumentInfoView_Calendar_setPosition(view->calendar, 0, cy);
  // On a landscape phone the bar and the indicator are columns of the full height at the right;
  // otherwise they are rows of the full width at the bottom. Each keeps its own measured
  // thickness.
  if (phoneLandscape) {
    if (e == nullptr) e = DocumentInfoView_Action_setDimensions(view->actionBar, aw, H);
    if (e == nullptr) e = DocumentInfoView_Action_setPosition(view->actionBar, W - aw - mw, 0);
    if (e == nullptr) e = PageIndicator_setDimensions(view->pageIndicator, iw, H);
    if (e == nullptr) e = PageIndicator_setPosition(view->pageIndicator, W - iw, 0);
  } else {
    if (e == nullptr) e = DocumentInfoView_Action_setDimensions(view->actionBar, W, ah);
    if (e == nullptr) e = DocumentInfoView_Action_setPosition(view->actionBar, 0, H - ah - mh);
    if (e == nullptr) e = PageIndicator_setDimensions(view->pageIndicator, W, ih);
    if (e == nullptr) e = PageIndicator_setPosition(view->pageIndicator, 0, H - ih);
  }
  ExplorerHost *record = recordOf(view->application);
  // While the document is still loading, the busy indicator follows the middle of the preview's
  // control 1: x 100 and width 400 give 300. The bounds are read after the preview was placed, or
  // the old position would be used.
  if (e == nullptr && !view->loaded && record != nullptr && view->preview != nullptr) {
    UE2Control *strip = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0;
    e = previewControl(view, 1, &strip);
    if (e == nullptr && strip != nullptr) e = UE2Control_getRenderBounds(strip, &x, &y, &w, &h);
    if (e == nullptr) record->setBusyPosition(record, x + w / 2, y + h / 2);
  }
  if (e == nullptr) {
    // At most one of the two faces is shown; a mode that is neither of these hides both.
    int showPreview = view->mode == DocumentInfoView_ModePreview, showCalendar = view->mode == DocumentInfoView_ModeCalendar;
    if (view->preview != nullptr) e = DocumentInfoView_Preview_setVisible(view->preview, showPreview);
    if (e == nullptr) e = DocumentInfoView_Calendar_setVisible(view->calendar, showCalendar);
  }
  return e;
}

// Puts the preview and the calendar back at the position that resize gives them, without touching
// types or sizes. It works from the panel's present dimensions, and both functions use mainAreaTop
// so that the two results agree.
UE2Error *DocumentInfoView_placeFaces(DocumentInfoView *view) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_placeFaces");
  int32_t W = 0, H = 0, bw = 0, bh = 0;
  UE2Error *e = UE2Panel_getDimensions(view->panel, &W, &H);
  if (e == nullptr && view->breadCrumb != nullptr) e = BreadCrumb_getDimensions(view->breadCrumb, &bw, &bh);
  if (e != nullptr) return e;
  int32_t y = mainAreaTop(bh, view->paddingHeight, !useTablet(view) && W >= H);
  if (view->preview != nullptr) e = DocumentInfoView_Preview_setPosition(view->preview, 0, y);
  if (e == nullptr) e = DocumentInfoView_Calendar_setPosition(view->calendar, 0, y);
  return e;
}

UE2Error *DocumentInfoView_setMode(DocumentInfoView *view, int32_t mode) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_setMode");
  view->mode = mode;
  ExplorerHost *record = recordOf(view->application);
  return DocumentInfoView_resize(view, record != nullptr ? record->blades->screenWidth : 0,
                                 record != nullptr ? record->blades->screenHeight : 0);
}

// A null view or a failed query counts as not visible; the failure is reported and not passed to
// the caller.
int DocumentInfoView_isVisible(DocumentInfoView *view) {
  if (view == nullptr) return 0;
  int32_t v = 0;
  UE2Error *e = UE2Panel_getVisible(view->panel, &v);
  if (e != nullptr) {
    UE2Error_report(e);
    return 0;
  }
  return v != 0;
}

// The control is the view's own panel, so it is valid only until the view is destroyed and the
// caller must not destroy it.
UE2Error *DocumentInfoView_getControl(DocumentInfoView *view, UE2Control **out) {
  if (out != nullptr) *out = nullptr;
  if (view == nullptr || out == nullptr) return invalid(view, "DocumentInfoView_getControl");
  *out = UE2Control_from(view->panel);
  return nullptr;
}

UE2Error *DocumentInfoView_setVisible(DocumentInfoView *view, int visible) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_setVisible");
  return UE2Panel_setVisible(view->panel, visible);
}

// Closes the document in the file viewer and leaves the view as it is, unlike
// DocumentInfoView_close. Having no file viewer counts as success.
UE2Error *DocumentInfoView_closeDocument(DocumentInfoView *view) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_closeDocument");
  return view->fileViewer != nullptr ? UE2FileViewer_closeDocument(view->fileViewer) : nullptr;
}

UE2Error *DocumentInfoView_updateNumberOfPages(DocumentInfoView *view, int32_t count, int32_t complete) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_updateNumberOfPages");
  // Both values are needed later: loaded gates sharing and the busy indicator's placing, and
  // pageCount decides how a click on a page proceeds.
  view->loaded = complete;
  view->pageCount = count;
  bool remote = view->online || view->cloud;
  // A local document frees the bar at its second page or on completion, so a count of 2 is enough
  // while a single page has to wait. Online and Dropbox documents wait for completion whatever the
  // count. The bar is not disabled again here.
  if ((remote && complete) || (!remote && (count > 1 || complete))) {
    UE2Error *e = DocumentInfoView_Action_setPanelEnabled(view->actionBar, 1);
    if (e != nullptr) return e;
  }
  // After close there is no preview left, and the update then succeeds without doing anything.
  return view->preview != nullptr ? DocumentInfoView_Preview_updateNumberOfPages(view->preview, count, complete) : nullptr;
}

UE2Error *DocumentInfoView_updateCurrentPage(DocumentInfoView *view, int32_t page) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_updateCurrentPage");
  return view->preview != nullptr ? DocumentInfoView_Preview_updateCurrentPage(view->preview, page) : nullptr;
}

// The second half of a click on a page: showPreviewPageHandler leaves the wanted page in
// pendingPage, and the switch to the document happens here once that page is reported as current.
UE2Error *DocumentInfoView_docViewCurrentPage(DocumentInfoView *view, int32_t page) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_docViewCurrentPage");
  // Pages count from 1, so 0 means that no click is waiting. Pages passed on the way to the wanted
  // one are ignored.
  if (view->pendingPage == 0 || page != view->pendingPage) return nullptr;
  UE2Error *e = transitionToDocumentView(view);
  // Cleared only after success, so that another report of the same page tries the transition
  // again.
  if (e == nullptr) view->pendingPage = 0;
  return e;
}

UE2Error *DocumentInfoView_enableActionBar(DocumentInfoView *view, int32_t enabled) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_enableActionBar");
  return DocumentInfoView_Action_setPanelEnabled(view->actionBar, enabled);
}

UE2Error *DocumentInfoView_updateMetaData(DocumentInfoView *view, int32_t id, const char *text) {
  if (view == nullptr || text == nullptr) return invalid(view, "DocumentInfoView_updateMetaData");
  return DocumentInfoView_Preview_updateMetaData(view->preview, id, text);
}

// A time that cannot be turned into a date gives an empty text and no error.
UE2Error *DocumentInfoView_updateMetaDataTime(DocumentInfoView *view, int32_t id, uint32_t time) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_updateMetaDataTime");
  char date[64];
  DocumentInfoView_formatDate(time, date, sizeof date);
  return DocumentInfoView_updateMetaData(view, id, date);
}

UE2Error *DocumentInfoView_updateMetaDataIcon(DocumentInfoView *view, int32_t id, const char *style) {
  if (view == nullptr || style == nullptr) return invalid(view, "DocumentInfoView_updateMetaDataIcon");
  return DocumentInfoView_Preview_updateMetaDataIcon(view->preview, id, style);
}

UE2Error *DocumentInfoView_updateMetaDataTitleColour(DocumentInfoView *view, int32_t id, uint32_t colour) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_updateMetaDataTitleColour");
  return DocumentInfoView_Preview_updateMetaDataTitleColour(view->preview, id, colour);
}

// The reverse of loadFileInfo. Copy, rename and delete work on the explorer's selection, which may
// have changed since, so the view's document is made the selection again first.
UE2Error *DocumentInfoView_exportFileInfo(DocumentInfoView *view) {
  if (view == nullptr) return invalid(view, "DocumentInfoView_exportFileInfo");
  ExplorerHost *record = recordOf(view->application);
  if (record == nullptr) return invalid(view, "DocumentInfoView_exportFileInfo");
  // The id can be stored only where the explorer has a metadata record; none is created for it.
  if (record->explorer->explorerMetaData != nullptr) record->explorer->explorerMetaData->fileId = view->fileId;
  record->explorer->selectedSize = view->fileSize;
  // The strings are copied again, so the view and the explorer each free their own.
  if (setString(&record->explorer->selectedName, view->name) || setString(&record->explorer->selectedUrl, view->url) ||
      setString(&record->explorer->selectedFolder, view->folder))
    return DocInfo_memoryError(view->application, "DocumentInfoView_exportFileInfo malloc failed");
  return nullptr;
}

void showPreviewPageHandler(DocumentInfoView_Preview *, int32_t index, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  if (view == nullptr) return;
  ExplorerHost *record = recordOf(view->application);
  // The preview counts from 0 and the document from 1: index 0 is page 1.
  int32_t page = index + 1;
  // When the document already stands at the page, there is no move to wait for and the transition
  // starts at once.
  if (record != nullptr && *record->currentPage != page) {
    UE2Error *e = view->fileViewer != nullptr ? UE2FileViewer_setDocumentPageFromSource(view->fileViewer, 0x10001, page)
                                              : nullptr;
    // A failed move drops the error and leaves the view as it was, with no page pending.
    if (e != nullptr) {
      UE2Error_destroy(e);
      return;
    }
    // With three pages or more the transition waits for docViewCurrentPage. With one or two it
    // follows directly below.
    if (view->pageCount > 2) {
      // The document view moves to the page first.
      view->pendingPage = page;
      return;
    }
  }
  UE2Error_report(transitionToDocumentView(view));
}

// The cases leave their error in e, which is reported once at the end. Where an action could not
// be started, the bar is enabled again, as the view stays open.
void actionSelectHandler(DocumentInfoView_Action *, int32_t id, UE2Button *, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  ExplorerHost *record = view != nullptr ? recordOf(view->application) : nullptr;
  if (record == nullptr) return;
  UE2Error *e = nullptr;
  switch (id) {
  case DocumentInfoView_ActionCopy:
  case DocumentInfoView_ActionRename: {
    // The flag tells DocumentInfoView_close to return to the document's folder and not to the last
    // place.
    int *flag = id == DocumentInfoView_ActionCopy ? &record->explorer->copyFromInfo : &record->explorer->renameFromInfo;
    // Comes first because the calls below read the selected name from the explorer.
    e = DocumentInfoView_exportFileInfo(view);
    if (e == nullptr) {
      *flag = 1;
      e = id == DocumentInfoView_ActionCopy ? UE2FileViewerExplorer_copyTo(record, record->explorer->selectedName)
                                            : UE2FileViewerExplorer_renameAs(record, record->explorer->selectedName);
    }
    // The flag is taken back as well, or a later close would act as if a copy or rename were under
    // way.
    if (e != nullptr) {
      *flag = 0;
      reenable(view);
    }
    break;
  }
  case DocumentInfoView_ActionShare:
    // Until the whole document has arrived, a press on share does nothing and gives no error.
    if (!view->loaded) return;
    // The bar is disabled while the document is being sent; here it is enabled again only if the
    // sending could not start.
    e = DocumentInfoView_Action_setPanelEnabled(view->actionBar, 0);
    if (e == nullptr)
      e = DocumentInfoView_servicesOf(record)->sendDocument != nullptr
              ? DocumentInfoView_servicesOf(record)->sendDocument(record)
              : DocInfo_error(view->application, "UE2FileViewerApp_sendDocument not available");
    if (e != nullptr) reenable(view);
    break;
  case DocumentInfoView_ActionPrint:
    // A host without a print service gives an error in place of a call through a null pointer.
    e = DocumentInfoView_servicesOf(record)->print != nullptr ? DocumentInfoView_servicesOf(record)->print(record)
                                                   : DocInfo_error(view->application, "UE2FileViewerPrint_create not available");
    if (e != nullptr) reenable(view);
    break;
  case DocumentInfoView_ActionDelete:
    e = DocumentInfoView_exportFileInfo(view);
    if (e != nullptr) reenable(view);
    else {
      // The path is stored before the question is put to the user, since the question itself
      // carries only the name.
      if (record->deletePath != nullptr) setString(record->deletePath, record->explorer->selectedUrl);
      record->askDeleteFile(record, record->explorer->selectedName);
    }
    break;
  case DocumentInfoView_ActionSlideshow: {
    e = record->startSlideshow(record);
    // The show stamps the time it began.
    if (e == nullptr) *record->docPresentTime = *record->presentTime;
    // The row is refreshed from the host's stamped time, so the view shows the new date without
    // loading the file information again.
    if (e == nullptr)
      e = DocumentInfoView_updateMetaDataTime(view, DocumentInfoView_ItemPresented, *record->docPresentTime);
    if (e != nullptr) {
      reenable(view);
      break;
    }
    // Only the presented time is passed to the index, through a local copy; the other times are
    // given as null. If the show failed to start, this step is not reached.
    uint32_t present = *record->docPresentTime;
    e = UE2FileViewerExplorer_setDocMetaData(record, *record->documentPath, nullptr, nullptr, nullptr, &present);
    break;
  }
  default: break;
  }
  UE2Error_report(e);
}

// The folder has to be stored before the view is closed, because DocumentInfoView_close keeps a
// folder that is already set and would otherwise choose one itself.
void breadCrumbClickedCallback(BreadCrumb *, int32_t, const char *url, void *data) {
  DocumentInfoView *view = (DocumentInfoView *)data;
  ExplorerHost *record = view != nullptr ? recordOf(view->application) : nullptr;
  if (record == nullptr) return;
  // A click without an address leads to the home folder. If the address cannot be copied, the view
  // simply stays open.
  if (setString(&record->explorer->explorerFolderUrl, url != nullptr ? url : "file://home/")) return;
  UE2Error_report(DocumentInfoView_hideAndClose(view, nullptr, nullptr));
}
