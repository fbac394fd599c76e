// Save, save as, export to PDF and send (see fileviewer_save.h).
#include "app/fileviewer/document/fileviewer_save.h"

#include <string.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/widgets/top_bar.h"
#include "app/explorer/docinfo/docinfo_view.h"
#include "app/explorer/explorer/visual_explorer_view.h"
#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "app/explorer/screen/breadcrumb.h"
#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/chrome/fileviewer_help.h"
#include "app/fileviewer/host/fileviewer_keys.h"
#include "app/fileviewer/pages/fileviewer_lozenge.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_clock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace {

// Dialog callbacks receive the application, not the record, and get the record from its user data
// here. Null means there is none, and the callers test for it.
UE2FileViewerApp *recordOf(UE2Application *application) {
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

// Takes the field's address so that it can be cleared as well as freed. Much of the save logic
// tests these fields for null, so a freed pointer left behind would be taken for a live name or
// target.
void forget(char **field) {
  Pal_Mem_free(*field);
  *field = nullptr;
}

// A copy of n bytes of s, terminated; null on out of memory.
char *copyN(const char *s, size_t n) {
  // One byte more than n holds the terminator. The source need not end at n, which lets saveAsName
  // cut a stem out of a longer name.
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, s, n);
  out[n] = 0;
  return out;
}

// a, b and c joined; null on out of memory.
char *join3(const char *a, const char *b, const char *c) {
  size_t la = strlen(a), lb = strlen(b), lc = strlen(c);
  char *out = (char *)Pal_Mem_malloc(la + lb + lc + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, a, la);
  memcpy(out + la, b, lb);
  // Copying lc + 1 bytes brings c's terminator along and so ends the joined string. An empty c
  // still supplies it.
  memcpy(out + la + lb, c, lc + 1);
  return out;
}

// Folds ASCII letters only, by adding 32 to A to Z. The final test is true only if both texts
// ended together: ".PDF" equals ".pdf", while ".pd" against ".pdf" compares the terminator with
// 'f' and gives 0.
int equalNoCase(const char *a, const char *b) {
  for (; *a != 0 && *b != 0; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y) return 0;
  }
  return *a == *b;
}

// The literal stands in when the record has no extension, for example after a failed allocation in
// ensureExportExtension. The result is borrowed and must not be freed.
const char *exportExtensionOf(UE2FileViewerApp *app) {
  return app->explorer.exportExtension != nullptr ? app->explorer.exportExtension : ".pdf";
}

// The export extension is the record's own from the first export on (the
// explorer's chooser reads it there).
void ensureExportExtension(UE2FileViewerApp *app) {
  if (app->explorer.exportExtension == nullptr) {
    static const char pdf[] = ".pdf";
    app->explorer.exportExtension = copyN(pdf, sizeof pdf - 1);
  }
}

// The open document cannot be written where it is: a template, or a path
// inside an archive.
int isTemplateDocument(UE2FileViewerApp *app) {
  return app->isTemplate || (app->documentPath != nullptr && VisualExplorer_isTemplate(app->documentPath));
}

// The explorer decides when there is one. Otherwise a path is refused if it runs through an
// archive, found as ".zip/" in any letter case: "/a/B.ZIP/c.doc" gives 0, while "/a/b.zip" has no
// slash after the extension and gives 1. The comparison stops at the first mismatch, so it does
// not read past the terminator.
int writableInPlace(UE2FileViewerApp *app) {
  const char *path = app->documentPath;
  if (path == nullptr) return 0;
  if (app->explorer.visualExplorer != nullptr)
    return VisualExplorer_canSave(app->explorer.visualExplorer, path, app->displayName != nullptr ? app->displayName
                                                                                       : app->documentPath);
  // Without the explorer the archive test stands alone.
  for (const char *p = path; *p != 0; p++)
    if (p[0] == '.' && (p[1] | 32) == 'z' && (p[2] | 32) == 'i' && (p[3] | 32) == 'p' && p[4] == '/') return 0;
  return 1;
}

void hideBladesAndSelection(UE2FileViewerApp *app) {
  UE2FileViewerApp_cancelSelection(app);
  UE2FileViewerApp_hideAllBlades(app);
}

// The notice asks nothing, so its answer needs no action. onEditResultSaveDocumentCallback closes
// it when the final result arrives.
void savingNoticeAnswered(UE2Application *, UE2Panel *, void *, int, void *, UE2FileViewerDialog **) {}

void messageAnswered(UE2Application *application, UE2Panel *, void *, int, void *, UE2FileViewerDialog **slot) {
  UE2FileViewerDialog_hide(application, slot);
}

// Serves as both the success and the failure callback of an export. It has to run after the
// outcome has been shown, because displaySaveStatus reads exportingPdf to choose between the
// export and the save messages.
void exportStatusDone(UE2FileViewerApp *app) {
  app->exportingPdf = 0;
  app->explorer.exportMode = 0;
}

// A plain save's outcome: saved leaves the document without edits.
void saveSucceeded(UE2FileViewerApp *app) {
  app->documentEdited = 0;
  app->closeAction = 2;
  UE2FileViewerApp_updateTopBar(app);
}

// documentEdited is left untouched, so edits that were not written still count as unsaved.
void saveFailed(UE2FileViewerApp *app) { UE2FileViewerApp_updateTopBar(app); }

// Gives displaySaveStatus the untyped signature that the explorer's animation calls back.
void displaySaveStatusCb(void *app) { UE2FileViewer_displaySaveStatus((UE2FileViewerApp *)app); }

// The caller picks what the answer does: messageAnswered only hides the message, while
// documentSaveFailedCb can lead back to the save-as blade.
void showSaveFailed(UE2FileViewerApp *app, UE2FileViewerDialog_AnswerFn answered) {
  UE2Error_report(UE2FileViewerApp_message(app->application, nullptr, UE2FileViewerDialog_ErrorKind,
                                           UE2FileViewerDialog_ErrorType, 21, nullptr, answered, &app->messageDialog));
}

} // namespace

// The default chooser, used while saveAsChooser is null. The user's choice comes back later
// through resultCallback, which is filenameCb for a save.
UE2Error *UE2FileViewerApp_chooseSaveAsInExplorer(UE2FileViewerApp *app, const char *proposedName,
                                                  UE2FileViewerExplorer_SaveAsCallback resultCallback, void *argument) {
  return UE2FileViewerExplorer_saveAs(UE2FileViewerApp_explorerHost(app), proposedName, resultCallback, argument);
}


/* ---- names ---------------------------------------------------------------------------------------- */

char *UE2FileViewer_saveAsName(const char *path, int dated, const char *extension) {
  // Makes the name to propose. A dated name passes the marker in both arguments and an undated one
  // passes null in both. The result is Pal memory owned by the caller, or null.
  static const char dateWanted[] = "dated";
  char *name = UE2FileViewer_suggestFilename(nullptr, path, dated ? dateWanted : nullptr,
                                             dated ? (void *)dateWanted : nullptr);
  if (name == nullptr || extension == nullptr) return name;
  // The extension replaces whatever follows the last dot: "report.doc" with ".pdf" keeps the 6
  // characters "report" and gives "report.pdf". A name without a dot is kept whole and the
  // extension is appended.
  const char *dot = strrchr(name, '.');
  size_t stem = dot != nullptr ? (size_t)(dot - name) : strlen(name);
  char *stemText = copyN(name, stem);
  char *out = stemText != nullptr ? join3(stemText, extension, "") : nullptr;
  Pal_Mem_free(stemText);
  Pal_Mem_free(name);
  return out;
}

// Builds the full path or address to write from the chosen folder and the typed name. A failed
// allocation or encoding along the way leaves one part null, and the result is then null; the
// caller owns a non-null result.
char *UE2FileViewer_saveAsTarget(const char *folder, const char *name, const char *extension) {
  // The name is the user's: it must stay a name inside the folder (no
  // separator, no leading "." and so never "..", not empty).
  if (folder == nullptr || !FilePath_isFilenameValid(name)) return nullptr;
  char *fullName = nullptr;
  // The extension is added only if the name does not already end in it. With ".pdf", "a.PDF" is
  // kept as typed, while "a.txt" becomes "a.txt.pdf".
  const char *dot = strrchr(name, '.');
  if (extension == nullptr || (dot != nullptr && equalNoCase(dot, extension)))
    fullName = copyN(name, strlen(name));
  else
    fullName = join3(name, extension, "");
  if (fullName == nullptr) return nullptr;
  char *folderText = nullptr;
  if (FilePath_isHttp(folder)) {
    const char *scheme = strstr(folder, "://");
    size_t start = scheme != nullptr ? (size_t)(scheme - folder) + 3 : 0;
    folderText = FilePath_percentEncode(folder, start);
    char *encoded = FilePath_percentEncode(fullName, 0);
    Pal_Mem_free(fullName);
    fullName = encoded;
  } else {
    folderText = copyN(folder, strlen(folder));
  }
  // The storage service's API folders are written through its content
  // folders. The folder's length is checked before it is compared.
  char *api = FilePath_serviceHost(nullptr, FilePath_Host_StorageApi);
  char *content = FilePath_serviceHost(nullptr, FilePath_Host_StorageContent);
  char *apiPrefix = api != nullptr ? join3("dropbox://", api, "/") : nullptr;
  if (folderText != nullptr && apiPrefix != nullptr && content != nullptr) {
    // The prefix ends in a slash, so a longer host name that merely begins the same way does not
    // match. What follows the prefix, such as "docs/x", is kept and put behind the content host
    // and its fixed path. If that join fails, folderText becomes null and no target is built.
    size_t lp = strlen(apiPrefix);
    if (strlen(folderText) >= lp && memcmp(folderText, apiPrefix, lp) == 0) {
      char *head = join3("dropbox://", content, "/0/files/dropbox/");
      char *moved = head != nullptr ? join3(head, folderText + lp, "") : nullptr;
      Pal_Mem_free(head);
      Pal_Mem_free(folderText);
      folderText = moved;
    }
  }
  Pal_Mem_free(api);
  Pal_Mem_free(content);
  Pal_Mem_free(apiPrefix);
  char *target = nullptr;
  if (folderText != nullptr && fullName != nullptr) {
    // Exactly one slash is put between the parts: "/a" and "/a/" both give "/a/b" for the name
    // "b". The length is tested first so that an empty folder is not read before its start.
    size_t lf = strlen(folderText);
    target = join3(folderText, lf > 0 && folderText[lf - 1] == '/' ? "" : "/", fullName);
  }
  Pal_Mem_free(folderText);
  Pal_Mem_free(fullName);
  return target;
}

/* ---- saving ------------------------------------------------------------------------------------ */

UE2Error *UE2FileViewer_save(UE2FileViewerApp *app, const char *path, int saveAs, int recordInIndex) {
  // Works in two ways. With saveAs it only opens a chooser, and writing waits for filenameCb;
  // otherwise the control's save is started at once. A null result means the step was started, or
  // that an export had no name to propose, and not that a file was written.
  if (app == nullptr || path == nullptr)
    return UE2Error_create(app != nullptr ? app->client : nullptr, 0, UE2Error_BadArgument,
                           "UE2FileViewer_save invalid params", nullptr);
  // One outcome is due for this save. displaySaveStatus counts this down and shows the outcome on
  // reaching 0.
  app->saveStatusCount = 1;
  if (saveAs) {
    // A target left from an earlier choice must go, because the result callback takes a non-null
    // saveAsTarget as the document's new path.
    forget(&app->saveAsTarget);
    char *name = nullptr;
    if (app->exportingPdf) {
      ensureExportExtension(app);
      name = UE2FileViewer_saveAsName(path, app->displayName != nullptr && app->isTemplate, exportExtensionOf(app));
      // Without a name for the export there is nothing to choose.
      if (name == nullptr) return nullptr;
    } else {
      name = UE2FileViewer_saveAsName(path, app->displayName != nullptr && app->isTemplate, nullptr);
    }
    app->explorer.exportMode = app->exportingPdf;
    // The record can replace the chooser with its own; the default is the explorer's save-as.
    UE2FileViewer_SaveAsChooser choose =
        app->saveAsChooser != nullptr ? app->saveAsChooser : UE2FileViewerApp_chooseSaveAsInExplorer;
    // Outside an export a missing name is tolerated and the path itself is proposed. The name is
    // freed as soon as the call returns, so a chooser that needs it later must keep a copy.
    UE2Error *e = choose(app, name != nullptr ? name : path, filenameCb, app);
    Pal_Mem_free(name);
    return e;
  }
  // The explorer may name a different file to be written for this path. Only the write uses the
  // substitute; the index entry below is still made under path.
  char *substitute = nullptr;
  UE2Error *e = VisualExplorer_substituteSaveFile(app->explorer.visualExplorer, path, &substitute);
  if (e != nullptr) return e;
  e = UE2FileViewer_saveDocument(app->blades.fileViewer, substitute != nullptr ? substitute : path);
  UE2Mem_free(substitute);
  if (e == nullptr && recordInIndex && !UE2FileViewerApp_isSystemDocument(app, path))
    UE2Error_report(
        UE2FileViewerExplorer_setMetaData(UE2FileViewerApp_explorerHost(app), path, app->documentProtected ? 0 : 1, 1));
  return e;
}

// Common entry for saving the open document. A template goes through save as whatever saveAs says.
// The edit-result handler is set anew each time, since keepUnsavedEdits installs a different one
// on the same control.
UE2Error *saveDocument(UE2FileViewerApp *app, int saveAs) {
  if (app == nullptr || app->documentPath == nullptr) return nullptr;
  hideBladesAndSelection(app);
  UE2Error *e = UE2FileViewer_setOnEditResultHandler(app->blades.fileViewer, onEditResultSaveDocumentCallback, app);
  if (e == nullptr) e = UE2FileViewer_save(app, app->documentPath, isTemplateDocument(app) ? 1 : saveAs, 1);
  if (e == nullptr) {
    // Cleared only after the call, because UE2FileViewer_save reads isTemplate and displayName to
    // decide on a dated name. On an error both are kept, so another attempt proposes the same kind
    // of name.
    app->isTemplate = 0;
    forget(&app->displayName);
  }
  return e;
}

// Decides whether the user must be asked. Save as goes straight to the chooser, and so does a
// document that cannot be written where it is; only a document writable in place gets the
// question.
void topbarSaveDocument(UE2FileViewerApp *app, int saveAs) {
  if (app == nullptr) return;
  hideBladesAndSelection(app);
  if (saveAs) {
    if (app->topBar != nullptr) TopBar_popupBack(app->topBar);
    UE2Error_report(saveDocument(app, 1));
    return;
  }
  if (!writableInPlace(app) || isTemplateDocument(app)) {
    UE2Error_report(saveDocument(app, 1));
    return;
  }
  // saveQuestionAnswered takes answer 1 as save here, 2 as save elsewhere, and any other as
  // cancel. The buttons are set up after the message exists, and an error from one does not keep
  // the next from being set.
  UE2Error *e = UE2FileViewerApp_message(app->application, nullptr, 12, 1013, 22, nullptr, saveQuestionAnswered,
                                         &app->questionDialog);
  if (e == nullptr && app->questionDialog != nullptr) {
    UE2Error_report(UE2FileViewerDialog_setButton(app->application, app->questionDialog, 1, 2, 3, nullptr));
    UE2Error_report(UE2FileViewerDialog_setButton(app->application, app->questionDialog, 2, 2, 24, nullptr));
    UE2Error_report(UE2FileViewerDialog_setButton(app->application, app->questionDialog, 3, 1, 4, nullptr));
  }
  UE2Error_report(e);
}

void saveQuestionAnswered(UE2Application *application, UE2Panel *, void *, int answer, void *,
                          UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = recordOf(application);
  // An answer arriving while the question is already hiding is dropped, so a repeated press does
  // not start a second save.
  if (app == nullptr || slot == nullptr || *slot == nullptr || UE2FileViewerDialog_getHidingState(*slot)) return;
  // Answer 1 saves in place unless the document is a template or has "help.mcf" somewhere in its
  // path. In those cases it falls through and is handled like answer 2.
  if (answer == 1 && !app->isTemplate && app->documentPath != nullptr &&
      strstr(app->documentPath, "help.mcf") == nullptr) {
    UE2Error *e = saveDocument(app, 0);
    if (e == nullptr) {
      // The question goes when the save's first result arrives.
      UE2FileViewerDialog_hideModal(application, slot);
      return;
    }
    // The save did not start, so no result will come to close the question. It is hidden here
    // before the failure message is shown.
    UE2Error_report(e);
    UE2FileViewerDialog_hide(application, slot);
    showSaveFailed(app, messageAnswered);
    return;
  }
  if (answer == 1 || answer == 2) UE2Error_report(saveDocument(app, 1));
  UE2FileViewerDialog_hide(application, slot);
  // After a cancel, keyboard focus goes back to the document; a save as leaves it to the chooser.
  if (answer != 1 && answer != 2) UE2FileViewerApp_focusFileviewer(application);
}

// Follows a save or export through its results: 0 shows the saving notice and the busy sign, 1
// removes the busy sign, 2 means saved, and 3 and 4 mean failed. Other values are ignored. The
// last three settle the document's path and pass the outcome on to be displayed.
void onEditResultSaveDocumentCallback(uintptr_t application, uintptr_t, uintptr_t result, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  UE2Application *a = (UE2Application *)application;
  // Falls back to the record's application when the caller passes none.
  if (a == nullptr) a = app->application;
  switch (result) {
  case 0:
    // The notice uses the same slot as the save question, so the question is closed before the
    // slot is filled again.
    UE2FileViewerDialog_close(a, &app->questionDialog);
    UE2Error_report(
        UE2FileViewerApp_message(a, nullptr, 11, 1000, 0, nullptr, savingNoticeAnswered, &app->questionDialog));
    UE2FileViewerApp_showBusy(app, 8);
    return;
  case 1: UE2FileViewerApp_hideBusy(app, 8); return;
  case 2:
  case 3:
  case 4: break;
  default: return;
  }
  UE2FileViewerDialog_close(a, &app->questionDialog);
  // Typing goes on into the document once the notice has gone.
  if (a != nullptr) UE2FileViewerApp_focusFileviewer(a);
  // An export writes a separate file, so its result changes neither documentPath nor the edited
  // flag.
  if (app->exportingPdf) {
    UE2FileViewer_setSaveStatusParams(app, result == 2, nullptr, exportStatusDone, exportStatusDone);
  } else {
    if (app->saveAsTarget != nullptr) {
      if (result == 2) {
        // A successful save as makes the chosen target the open document. Ownership moves from
        // saveAsTarget to documentPath, so the field is nulled rather than freed; forget would
        // release the path now in use.
        Pal_Mem_free(app->documentPath);
        app->documentPath = app->saveAsTarget;
        app->saveAsTarget = nullptr;
        if (app->explorer.visualExplorer != nullptr)
          UE2Error_report(VisualExplorer_updateDisplayName(app->explorer.visualExplorer, app->documentPath, &app->displayName));
      } else {
        // A failed save as leaves the document under its old path.
        forget(&app->saveAsTarget);
      }
    } else if (result != 2 && app->documentPath != nullptr) {
      // The document could not be written where it is: offer another place.
      UE2Error *e = UE2FileViewer_save(app, app->documentPath, 1, 1);
      // The chooser is now open and will lead to a result of its own, so the failure is not
      // displayed yet. If the chooser could not be opened, the code goes on and shows the failed
      // save.
      if (e == nullptr) return;
      UE2Error_report(e);
    }
    UE2FileViewer_setSaveStatusParams(app, result == 2, nullptr, saveSucceeded, saveFailed);
  }
  // Must come after setSaveStatusParams, because without an explorer to move it displays the
  // outcome immediately.
  closeExplorerAfterSaveDocument(app);
}

/* ---- the chooser's answer ---------------------------------------------------------------------- */

void filenameCb(const char *folderUrl, const char *fileName, void *data) {
  // Receives the chooser's answer. A null folder or name means nothing was chosen, and only the
  // extension is dropped. Otherwise the target is built, checked for an existing file, and either
  // saved or put to the user first.
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  // Set only while the overwrite question is open. The extension must then outlive this call,
  // because a refusal reopens the blade and the next answer needs it again; filenameExistsCb
  // releases it after an acceptance.
  int asking = 0;
  if (folderUrl != nullptr && fileName != nullptr) {
    char *target = UE2FileViewer_saveAsTarget(folderUrl, fileName, app->explorer.saveAsExtension);
    Url *url = nullptr;
    // A null target is caught before the address is parsed. The failure message is given
    // documentSaveFailedCb, so its answer can bring the blade back.
    if (target == nullptr || Url_fromFilename(target, &url, 1) != 0) {
      Pal_Mem_free(target);
      showSaveFailed(app, documentSaveFailedCb);
      if (app->saveFailureCallback != nullptr) app->saveFailureCallback(app);
    } else {
      // The record takes ownership of target here, so this function must not free it on the paths
      // below.
      forget(&app->saveAsTarget);
      app->saveAsTarget = target;
      int exists = 0;
      // A check that fails counts as no file being there, and the save goes on without a question.
      if (File_exists(app->engineContext, url, &exists) != 0) exists = 0;
      if (exists) {
        UE2Error *e = UE2FileViewerApp_message(app->application, nullptr, 12, 5, 65, nullptr, filenameExistsCb,
                                               &app->questionDialog);
        if (e == nullptr) asking = 1;
        UE2Error_report(e);
      } else {
        filenameSaveFinal(app);
      }
    }
    // The parsed address served only the existence check. The save uses the text kept in
    // saveAsTarget.
    Url_destroy(url);
  }
  if (!asking) forget(&app->explorer.saveAsExtension);
}

// Starts the write to the chosen target, as an export or a save. It is reached directly for a new
// file and through filenameExistsCb for an existing one.
void filenameSaveFinal(UE2FileViewerApp *app) {
  if (app == nullptr || app->saveAsTarget == nullptr) return;
  UE2Error *e = app->exportingPdf ? UE2FileViewer_exportDocument(app->blades.fileViewer, app->saveAsTarget)
                                  : UE2FileViewer_saveDocument(app->blades.fileViewer, app->saveAsTarget);
  if (e == nullptr && !UE2FileViewerApp_isSystemDocument(app, app->saveAsTarget))
    UE2Error_report(UE2FileViewerExplorer_setMetaData(UE2FileViewerApp_explorerHost(app), app->saveAsTarget,
                                                          app->documentProtected ? 0 : 1, 1));
  if (e != nullptr) {
    // Nothing was started: the failure shows as a failed save would.
    UE2Error_destroy(e);
    // Dropping the target first makes the callback see a failed plain save. With a document open
    // it then offers the chooser again, while a failed export goes on to its failure message.
    forget(&app->saveAsTarget);
    onEditResultSaveDocumentCallback((uintptr_t)app->application, 0, 3, app);
    return;
  }
  // An export does not take over the document's path, so the target is done with once it has
  // started. A save keeps it for the result callback, which makes it documentPath.
  if (app->exportingPdf) forget(&app->saveAsTarget);
}

// Answer 1 overwrites the existing file. Any other answer drops the target and returns to the
// save-as blade, keeping the extension for the next choice. The question is hidden in both cases.
void filenameExistsCb(UE2Application *application, UE2Panel *, void *, int answer, void *, UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = recordOf(application);
  if (app != nullptr) {
    if (answer == 1) {
      filenameSaveFinal(app);
      forget(&app->explorer.saveAsExtension);
    } else {
      forget(&app->saveAsTarget);
      UE2Error_report(UE2FileViewerExplorer_showSaveAsBlade(UE2FileViewerApp_explorerHost(app)));
    }
  }
  UE2FileViewerDialog_hide(application, slot);
}

// Answer 1 goes back to the save-as blade for another try; any other answer only hides the
// message.
void documentSaveFailedCb(UE2Application *application, UE2Panel *, void *, int answer, void *,
                          UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = recordOf(application);
  if (app != nullptr && answer == 1)
    UE2Error_report(UE2FileViewerExplorer_showSaveAsBlade(UE2FileViewerApp_explorerHost(app)));
  UE2FileViewerDialog_hide(application, slot);
}

/* ---- the outcome ------------------------------------------------------------------------------- */

void UE2FileViewer_setSaveStatusParams(UE2FileViewerApp *app, int succeeded, void *,
                                       UE2FileViewer_SaveStatusCallback successCallback,
                                       UE2FileViewer_SaveStatusCallback failureCallback) {
  if (app == nullptr) return;
  // Stored rather than acted on, because the outcome may have to wait for the explorer's
  // animation. displaySaveStatus reads all three later.
  app->saveSucceeded = succeeded;
  app->saveSuccessCallback = successCallback;
  app->saveFailureCallback = failureCallback;
}

// Moves the explorer away before the outcome is shown, so displaySaveStatus runs either from the
// end of the animation or directly from here.
void closeExplorerAfterSaveDocument(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  if (app->explorer.explorerDashboard && app->explorer.explorerBreadCrumb != nullptr)
    UE2Error_report(BreadCrumb_animate(app->explorer.explorerBreadCrumb, 1));
  // Without an explorer to move (or with one already moving) the outcome
  // shows now.
  if (app->explorer.visualExplorer == nullptr || app->explorer.explorerAnimation != nullptr) {
    UE2FileViewer_displaySaveStatus(app);
    return;
  }
  UE2Error *e = UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 0, displaySaveStatusCb, app);
  // An animation that did not start will not call back, so the outcome is shown here instead.
  if (e != nullptr) {
    UE2Error_report(e);
    UE2FileViewer_displaySaveStatus(app);
  }
}

void UE2FileViewer_displaySaveStatus(UE2FileViewerApp *app) {
  // Shows each save's outcome once. UE2FileViewer_save sets the count to 1, the first call brings
  // it to 0 and displays, and a second call returns at the test for 0 or less.
  if (app == nullptr || app->saveStatusCount <= 0) return;
  if (--app->saveStatusCount != 0) return;
  UE2FileViewer_SaveStatusCallback done = app->saveSucceeded ? app->saveSuccessCallback : app->saveFailureCallback;
  if (app->exportingPdf) {
    if (app->saveSucceeded) {
      char *text = nullptr;
      UE2Error_report(UE2Application_getResourceString(app->application, 448, &text));
      // If the text could not be read, the success notice is skipped, but the callback at the end
      // still runs.
      if (text != nullptr) UE2FileViewer_showFilename(app, text, 1000);
      UE2Mem_free(text);
    } else {
      UE2Error_report(UE2FileViewerApp_message(app->application, nullptr, UE2FileViewerDialog_ErrorKind,
                                               UE2FileViewerDialog_ErrorType, 449, nullptr, messageAnswered,
                                               &app->messageDialog));
    }
  } else if (app->saveSucceeded) {
    // The display name is preferred; the path is shown when there is none.
    UE2FileViewer_showFilename(app, app->displayName != nullptr ? app->displayName : app->documentPath, 1000);
  } else {
    showSaveFailed(app, messageAnswered);
  }
  // The callback comes last because it changes state used above: exportStatusDone clears
  // exportingPdf, and saveSucceeded marks the document as without edits.
  if (done != nullptr) done(app);
}

/* ---- sending ----------------------------------------------------------------------------------- */

UE2Error *UE2FileViewerApp_sendDocument(UE2FileViewerApp *app) {
  // With no open document or control there is nothing to send, and null is returned as it is after
  // a successful start.
  if (app == nullptr || app->documentPath == nullptr || app->blades.fileViewer == nullptr) return nullptr;
  char *name = UE2FileViewer_saveAsName(app->documentPath, app->displayName != nullptr && app->isTemplate, nullptr);
  if (name == nullptr) return UE2Error_createOutOfMemory(app->client);
  // The handler is set before sending begins, so that the result reaches onSend.
  UE2Error *e = UE2FileViewer_setOnSendHandler(app->blades.fileViewer, UE2FileViewerApp_onSend, app);
  if (e == nullptr) e = UE2FileViewer_sendDocument(app->blades.fileViewer, name);
  Pal_Mem_free(name);
  return e;
}

// Sends an exported rendering instead of the document itself. Two handlers are needed: the
// edit-result one follows the export, and onSend receives the result of sending.
UE2Error *UE2FileViewerApp_exportAndSendDocument(UE2FileViewerApp *app) {
  if (app == nullptr || app->documentPath == nullptr || app->blades.fileViewer == nullptr) return nullptr;
  ensureExportExtension(app);
  char *name = UE2FileViewer_saveAsName(app->documentPath, app->displayName != nullptr && app->isTemplate,
                                        exportExtensionOf(app));
  if (name == nullptr) return UE2Error_createOutOfMemory(app->client);
  // Set before the start because onEditResultSaveDocumentCallback reads it to treat the results as
  // an export's. If the start fails no result will clear it, so it is reset below.
  app->exportingPdf = 1;
  UE2Error *e = UE2FileViewer_setOnEditResultHandler(app->blades.fileViewer, onEditResultSaveDocumentCallback, app);
  if (e == nullptr) e = UE2FileViewer_setOnSendHandler(app->blades.fileViewer, UE2FileViewerApp_onSend, app);
  if (e == nullptr) e = UE2FileViewer_exportAndSendDocument(app->blades.fileViewer, name);
  if (e != nullptr) app->exportingPdf = 0;
  Pal_Mem_free(name);
  return e;
}

// Handles the end of a send. Result 0x10000 records the time and shows any accompanying text,
// 0x10001 passes silently, and other values show an error.
void UE2FileViewerApp_onSend(uintptr_t, uintptr_t, uintptr_t result, uintptr_t text, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  DocumentInfoView *info = app->explorer.explorerInfoView;
  // The action bar is enabled again whatever the result was. If that fails, the error is reported
  // and the rest is skipped, including the recording of the time.
  if (info != nullptr) {
    UE2Error *e = DocumentInfoView_enableActionBar(info, 1);
    if (e != nullptr) {
      UE2Error_report(e);
      return;
    }
  }
  const char *words = (const char *)text;
  if (result == 0x10000) {
    // The time is stored first, since the index is given the field's address and the info view its
    // value.
    app->docSendTime = Pal_time(nullptr);
    if (app->documentPath != nullptr)
      UE2Error_report(UE2FileViewerExplorer_setDocMetaData(UE2FileViewerApp_explorerHost(app), app->documentPath,
                                                            nullptr, &app->docSendTime, nullptr, nullptr));
    if (info != nullptr) UE2Error_report(DocumentInfoView_updateMetaDataTime(info, 408, app->docSendTime));
    if (words != nullptr && words[0] != 0)
      UE2Error_report(
          UE2FileViewerApp_message(app->application, nullptr, 12, 1, 0, words, messageAnswered, &app->messageDialog));
  } else if (result != 0x10001) {
    // The text supplied with the result is preferred. Without it, resource 38 is shown; with it,
    // the resource number is 0 and the words are passed instead.
    int said = words != nullptr && words[0] != 0;
    UE2Error_report(UE2FileViewerApp_message(app->application, nullptr, UE2FileViewerDialog_ErrorKind,
                                             UE2FileViewerDialog_ErrorType, said ? 0 : 38, said ? words : nullptr,
                                             messageAnswered, &app->messageDialog));
  }
}
