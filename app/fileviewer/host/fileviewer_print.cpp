// Printing through the host, the name suggested for saving a document and
// the version number of the build (see fileviewer_keys.h).
#include <string.h>
#include <time.h>

#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "libraries/core/version.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace {

// A new copy of length bytes of text, terminated; null without memory.
char *copyOf(const char *text, size_t length) {
  // The extra byte holds the terminator, so a length of 0 still gives a valid empty string. The
  // copy belongs to the UE2Mem allocator and is given back with UE2Mem_free.
  char *out = (char *)UE2Mem_malloc(length + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, text, length);
  out[length] = '\0';
  return out;
}

// Callers pass either a string number with null text, or -1 with text of their own.
void printMessage(UE2FileViewerApp *app, int kind, int stringId, const char *text) {
  UE2Error_report(UE2FileViewerDialog_message(app->application, nullptr, kind, 1, stringId, text, nullptr, nullptr,
                                               &app->messageDialog));
}

// The build accounts whose builds are the development line's.
const char *const BuildAccounts[] = {": builder@", ": nightly@"};

} // namespace

/* ---- printing ---- */

UE2Error *UE2FileViewerPrint_create(UE2FileViewerApp *app, UE2FileViewerPrint **print) {
  if (app == nullptr || print == nullptr) return nullptr;
  // Host text entry is ended before printing starts, while the keyboard is still known to be up.
  if (app->keyboardVisible) UE2FileViewerApp_cancelHostTextEntry(app);
  *print = nullptr;
  // The handler goes in before the print request, so an answer cannot arrive ahead of it. It is
  // given app and not the job, so an answer that comes after the job was freed does not touch it.
  UE2Error *e = UE2FileViewer_setOnPrintHandler(app->blades.fileViewer, onPrintCb, app);
  if (e != nullptr) return e;
  UE2FileViewerPrint *job = (UE2FileViewerPrint *)Pal_Mem_calloc(1, sizeof(UE2FileViewerPrint));
  if (job == nullptr) return UE2Error_createOutOfMemory(app->client);
  job->app = app;
  e = UE2FileViewer_printDocument(app->blades.fileViewer, nullptr, 0, 1, nullptr, 1, 0, 300);
  // A refused request leaves no job behind: *print stays null and app->printing is not set here,
  // so printing can be tried again.
  if (e != nullptr) {
    Pal_Mem_free(job);
    return e;
  }
  *print = job;
  app->printing = job;
  return nullptr;
}

UE2Error *UE2FileViewerApp_print(UE2FileViewerApp *app) {
  // One job at a time: while app->printing is set, a further request does nothing and returns
  // null, the same as success.
  if (app == nullptr || app->printing != nullptr) return nullptr;
  return UE2FileViewerPrint_create(app, &app->printing);
}

void UE2FileViewerPrint_destroy(UE2FileViewerApp *app, UE2FileViewerPrint **print) {
  if (app == nullptr || print == nullptr || *print == nullptr) return;
  // A failure to reset the orientation is only reported, so the job is released either way.
  UE2Error_report(UE2Application_setRequestedOrientation(app->application, 0));
  // print may be &app->printing itself, so the job is held in a local before both pointers are
  // cleared.
  UE2FileViewerPrint *job = *print;
  *print = nullptr;
  app->printing = nullptr;
  Pal_Mem_free(job);
}

void UE2FileViewerPrint_onDocumentClose(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  Pal_Mem_free(app->printBuffer);
  // Clearing the pointer keeps a second close from freeing the buffer again.
  app->printBuffer = nullptr;
  app->printPagesStale = 1;
  app->printPageCount = 0;
}

void UE2FileViewerPrint_updateNumberOfPages(UE2FileViewerApp *, int) {}

int UE2FileViewerPrint_resize(UE2FileViewerApp *, int, int) { return 0; }

// Runs when the host answers a print request, with app as data. Accepted stores the print time and
// passes on any message, Rejected is silent, and every other result is shown as a failure.
void onPrintCb(uintptr_t, uintptr_t, uintptr_t result, uintptr_t text, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  const char *message = (const char *)text;
  if (result == QuarelUserRequest_Result_Accepted) {
    app->docPrintTime = Pal_time(nullptr);
    // Without an information view, the time is kept in app->docPrintTime but is neither displayed
    // nor written to the document's metadata.
    if (app->explorer.explorerInfoView != nullptr) {
      UE2Error_report(DocumentInfoView_updateMetaDataTime(app->explorer.explorerInfoView, 409, app->docPrintTime));
      UE2Error_report(UE2FileViewerExplorer_setDocMetaData(UE2FileViewerApp_explorerHost(app), app->documentPath,
                                                            nullptr, nullptr, &app->docPrintTime, nullptr));
    }
    if (message != nullptr) printMessage(app, 12, -1, message);
  } else if (result != QuarelUserRequest_Result_Rejected) {
    // The host's own text is preferred; string 37 stands in when it gave none.
    if (message == nullptr)
      printMessage(app, 11, 37, nullptr);
    else
      printMessage(app, 11, -1, message);
  }
}

/* ---- names ---- */

char *UE2FileViewer_suggestFilenameDated(const char *path, const char *date) {
  // Builds stem, date and extension from the path's last component. The result comes from
  // UE2Mem_malloc, while the decoded name is freed with Pal_Mem_free, so the two must not be mixed
  // up.
  if (path == nullptr) return nullptr;
  size_t length = 0;
  const char *name = FilePath_getName(path, &length);
  if (name == nullptr) {
    name = path;
    length = strlen(path);
  }
  char *component = copyOf(name, length);
  if (component == nullptr) return nullptr;
  char *decoded = FilePath_percentUnencode(component);
  UE2Mem_free(component);
  if (decoded == nullptr) return nullptr;
  // The dot is sought after decoding, so one written as %2E counts too. Only the last one splits:
  // "a.tar.gz" has the stem "a.tar".
  const char *dot = strrchr(decoded, '.');
  size_t stem = dot != nullptr ? (size_t)(dot - decoded) : strlen(decoded);
  const char *extension = dot != nullptr ? dot + 1 : nullptr;
  size_t dateLength = date != nullptr ? strlen(date) : 0;
  // The length includes the dot. "report.pdf" with an 11-character date gives stem 6, date 11 and
  // extension 4, so 22 bytes are allocated with the terminator. A name without a dot gets 0 here
  // and the date at its end.
  size_t extensionLength = extension != nullptr ? strlen(extension) + 1 : 0;
  char *out = (char *)UE2Mem_malloc(stem + dateLength + extensionLength + 1);
  if (out != nullptr) {
    memcpy(out, decoded, stem);
    if (dateLength > 0) memcpy(out + stem, date, dateLength);
    if (extension != nullptr) {
      out[stem + dateLength] = '.';
      memcpy(out + stem + dateLength + 1, extension, extensionLength - 1);
    }
    out[stem + dateLength + extensionLength] = '\0';
  }
  Pal_Mem_free(decoded);
  return out;
}

char *UE2FileViewer_suggestFilename(void *, const char *path, const char *templateText, void *callback) {
  if (path == nullptr) return nullptr;
  // Exactly a space, a ten-character date and the terminator. templateText and callback are only
  // tested for presence: both must be given for a date to be added.
  char date[12] = "";
  if (templateText != nullptr && callback != nullptr) {
    time_t now = time(nullptr);
    struct tm local;
    // When strftime returns 0 the buffer's contents are undefined, so it is emptied and the name
    // goes out undated.
    if (localtime_r(&now, &local) == nullptr || strftime(date, sizeof date, " %Y-%m-%d", &local) == 0)
      date[0] = '\0';
  }
  return UE2FileViewer_suggestFilenameDated(path, date[0] != '\0' ? date : nullptr);
}

/* ---- version ---- */

char *UE2FileViewer_versionNumberFromText(const char *text) {
  if (text == nullptr) return nullptr;
  const char *colon = strchr(text, ':');
  if (colon == nullptr) return nullptr;
  // The comparison starts at the first colon, so an account matches only directly after it. Such
  // builds have no number and are called "trunk".
  for (const char *account : BuildAccounts)
    if (strncmp(colon, account, strlen(account)) == 0) return copyOf("trunk", 5);
  const char *first = strchr(text, '@');
  const char *second = first != nullptr ? strchr(first + 1, '@') : nullptr;
  if (second == nullptr) return nullptr;
  return copyOf(first + 1, (size_t)(second - first - 1));
}

char *UE2FileViewer_getVersionNumberString(void) {
  char *text = App_Version_getBuffer(0);
  // The version is a copy of its own, so the buffer can be freed before returning.
  char *version = UE2FileViewer_versionNumberFromText(text);
  Pal_Mem_free(text);
  return version;
}
