// Unsaved edits kept across deactivation and offered again at the next
// start (see fileviewer_restore.h).
#include "app/fileviewer/document/fileviewer_restore.h"

#include <string.h>

#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/chrome/fileviewer_chrome.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/fileviewer/document/fileviewer_save.h"
#include "libraries/simple/simple_lib.h"
#include "libraries/core/os_hooks.h"
#include "libraries/files/file_path.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/str_format.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_fs.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2/ue2_system.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"

namespace {

// Fetches the record stored as the application's user data. The result is null for a null
// application or when no user data was filled in, so the callbacks test it before use.
UE2FileViewerApp *recordOf(UE2Application *application) {
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

// The length counts the terminator, so the copy ends where the source does. Null comes back both
// for null input and for a failed allocation. The copy is Pal memory and goes back through
// Pal_Mem_free, unlike the property strings, which need UE2Mem_free.
char *copyText(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char *out = (char *)Pal_Mem_malloc(n);
  if (out != nullptr) memcpy(out, s, n);
  return out;
}

// A string property (empty when absent), a new string (UE2Mem_free).
UE2Error *readProperty(UE2FileViewerApp *app, const char *key, char **value) {
  *value = nullptr;
  // The empty default makes an absent key read as "", while a failed read can leave null. Callers
  // therefore test both the pointer and its first character.
  return UE2System_getStringProperty(app->client, key, "", value);
}

// Writes the property store out. It does nothing without an engine or a store, which is not
// reported.
void saveStore(UE2FileViewerApp *app) {
  Kelda_Context *engine = app->engineContext;
  if (engine != nullptr && engine->properties != nullptr) Pal_Properties_save(engine->properties);
}

// Points the open document back at its own file (a save of the copy, or
// the load of it, pointed it at the copy).
void pointAtDocument(UE2FileViewerApp *app, const char *path) {
  // The early returns all come before Comp_lock, so the lock is never left held. It covers just
  // the change of source.
  Kelda_Context *engine = app->engineContext;
  if (engine == nullptr || engine->core == nullptr || path == nullptr) return;
  SimpleLib *lib = (SimpleLib *)OsHooks_lookupContextItem(engine->core, OsHooks_ContextItem_SimpleApp);
  if (lib == nullptr) return;
  Comp_lock(engine);
  SimpleLib_setDocumentSource(lib, path);
  Comp_unlock(engine);
}

} // namespace

// The one place where the copy's path is built. Writing, validating and deleting a leftover copy
// go through it, so the strings that restoreRecordValid compares are formed the same way.
char *UE2FileViewerApp_restoreCopyPath(const char *settingsPath) {
  if (settingsPath == nullptr || settingsPath[0] == '\0') return nullptr;
  // The null pointer ends the list of path parts; the cast gives it the pointer type of the other
  // parts.
  return FilePath_concat(settingsPath, UE2FileViewerApp_RestoreFileName, (const char *)nullptr);
}

// Rebuilds the expected path from the settings folder and compares it byte for byte with the
// recorded one, so a different spelling of the same file is refused. A missing settings folder
// gives no expected path and so 0.
int UE2FileViewerApp_restoreRecordValid(const char *settingsPath, const char *original, const char *copy) {
  if (original == nullptr || original[0] == '\0' || copy == nullptr || copy[0] == '\0') return 0;
  char *expected = UE2FileViewerApp_restoreCopyPath(settingsPath);
  // Only the file this application writes is taken: a record naming any
  // other file would have it opened, and later deleted, in its place.
  int valid = expected != nullptr && strcmp(expected, copy) == 0;
  Pal_Mem_free(expected);
  return valid;
}

/* ---- deactivation ---- */

UE2Error *UE2FileViewerApp_keepUnsavedEdits(UE2FileViewerApp *app) {
  // There is nothing to keep without a control, an open path or edits, and the help document is
  // left out. These cases return null, just as a started save does, so null does not prove that a
  // copy was written.
  if (app == nullptr || app->blades.fileViewer == nullptr || app->documentPath == nullptr || !app->documentEdited ||
      UE2FileViewerApp_isHelpDocument(app, app->documentPath))
    return nullptr;
  char *settings = nullptr;
  UE2Error *e = readProperty(app, "Quarel_settingsPath", &settings);
  if (e != nullptr) return e;
  // Without a settings folder there is no place for the copy, so this is an error rather than
  // nothing to do. It is tested before a property is touched.
  if (settings == nullptr || settings[0] == '\0') {
    UE2Mem_free(settings);
    return UE2Error_create(app->client, 4, UE2Error_BadArgument, "UE2FileViewerApp_keepUnsavedEdits no settings path",
                           nullptr);
  }
  char *copy = UE2FileViewerApp_restoreCopyPath(settings);
  UE2Mem_free(settings);
  if (copy == nullptr) return UE2Error_createOutOfMemory(app->client);
  // The source path is recorded first, then the copy's path, and only then is the save started.
  // Each step runs only if the one before it succeeded, and the first error is returned. The store
  // itself is written later, in restoreCopyEditResult, once the copy has been saved.
  e = UE2System_setStringProperty(app->client, UE2FileViewerApp_OrigUrlKey, app->documentPath, 1);
  if (e == nullptr) e = UE2System_setStringProperty(app->client, UE2FileViewerApp_TempUrlKey, copy, 1);
  // The handler must be in place before the save starts. With the ordinary save handler still set,
  // a successful copy would run saveSucceeded and clear documentEdited, although the document's
  // own file was not written.
  if (e == nullptr) e = UE2FileViewer_setOnEditResultHandler(app->blades.fileViewer, restoreCopyEditResult, app);
  // A plain save to the copy's path; the document index is not told.
  if (e == nullptr) e = UE2FileViewer_save(app, copy, 0, 0);
  // No error here means that the save was started; its outcome reaches restoreCopyEditResult. A
  // path too long for the buffer is cut in the log line only.
  if (e == nullptr) {
    char line[320];
    usnprintfchar(line, sizeof line, "FileViewer: keeping the unsaved edits in %s\n", copy);
    AlienDebug_output(line);
  }
  Pal_Mem_free(copy);
  return e;
}


// Ignores kinds outside 2 to 4 and results that belong to another application. Kind 2 writes the
// store and points the document back at documentPath; kinds 3 and 4 skip both steps. In all three
// cases the document is marked edited again, in the record and in the control.
void restoreCopyEditResult(uintptr_t application, uintptr_t, uintptr_t kind, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr || app->application != (UE2Application *)application || kind < 2 || kind > 4) return;
  if (kind == 2) {
    saveStore(app);
    pointAtDocument(app, app->documentPath);
    AlienDebug_output("FileViewer: unsaved edits kept\n");
  }
  // Writing the copy does not save the document.
  app->documentEdited = 1;
  UE2Error_report(UE2FileViewer_setDocAttribute(app->blades.fileViewer, 1, 1));
}

/* ---- the record ---- */

UE2Error *clearEditRestoreData(UE2FileViewerApp *app, int deleteCopy) {
  // Runs in two parts. The stored record is blanked and the copy optionally deleted, then the
  // in-memory state of a restore is reset. The second part runs even if the first failed, so
  // restoringEdits is 0 afterwards for a non-null app.
  if (app == nullptr) return nullptr;
  char *copy = nullptr;
  UE2Error *first = readProperty(app, UE2FileViewerApp_TempUrlKey, &copy);
  if (first == nullptr && copy != nullptr && copy[0] != '\0') {
    // The copy's path was read before the properties are blanked, so it is still at hand for the
    // delete below. The store is written only when both properties were blanked. A failed delete
    // is reported but not returned.
    first = UE2System_setStringProperty(app->client, UE2FileViewerApp_OrigUrlKey, "", 1);
    if (first == nullptr) first = UE2System_setStringProperty(app->client, UE2FileViewerApp_TempUrlKey, "", 1);
    if (first == nullptr) saveStore(app);
    if (deleteCopy) UE2Error_report(UE2Fs_delete(app->client, copy));
  } else if (first == nullptr && deleteCopy) {
    // No record: a copy left in the settings folder is one already
    // restored (its record went when the document loaded), and nothing
    // wants it any more.
    char *settings = nullptr;
    UE2Error_report(readProperty(app, "Quarel_settingsPath", &settings));
    // If the settings folder could not be read, settings is null, no path is built and the delete
    // is skipped.
    char *stale = UE2FileViewerApp_restoreCopyPath(settings);
    UE2Mem_free(settings);
    // Usually there is none to delete.
    if (stale != nullptr) UE2Error_dropExpected(UE2Fs_delete(app->client, stale));
    Pal_Mem_free(stale);
  }
  UE2Mem_free(copy);
  // Pointers taken from these two fields, such as the result of restoreLoadPath, are dead after
  // this. Code that still needs the source path must use it before calling.
  Pal_Mem_free(app->restoreSourceUrl);
  Pal_Mem_free(app->restoreTemporaryUrl);
  app->restoreSourceUrl = app->restoreTemporaryUrl = nullptr;
  app->restoringEdits = 0;
  return first;
}

// Serves a dialog's answer and also checkRestore, which calls it with answer 1 and no slot. Both
// the discard answer and an unusable record fall through to the common end, which clears the
// record but leaves the copy's file.
void restoreEditsCallback(UE2Application *application, UE2Panel *, void *, int answer, void *,
                          UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = recordOf(application);
  if (app == nullptr) return;
  if (answer == 1) {
    char *original = nullptr, *copy = nullptr, *settings = nullptr;
    UE2Error_report(readProperty(app, UE2FileViewerApp_OrigUrlKey, &original));
    UE2Error_report(readProperty(app, UE2FileViewerApp_TempUrlKey, &copy));
    UE2Error_report(readProperty(app, "Quarel_settingsPath", &settings));
    // The record is read and checked again here, because the function relies on nothing its caller
    // may have tested.
    int valid = UE2FileViewerApp_restoreRecordValid(settings, original, copy);
    if (valid) {
      Pal_Mem_free(app->restoreSourceUrl);
      Pal_Mem_free(app->restoreTemporaryUrl);
      // The paths are copied into Pal memory because the record's fields are freed with
      // Pal_Mem_free, while the property strings are freed just below. If either copy fails, the
      // record counts as unusable and clearEditRestoreData frees the other one.
      app->restoreSourceUrl = copyText(original);
      app->restoreTemporaryUrl = copyText(copy);
      valid = app->restoreSourceUrl != nullptr && app->restoreTemporaryUrl != nullptr;
    }
    UE2Mem_free(original);
    UE2Mem_free(copy);
    UE2Mem_free(settings);
    if (valid) {
      // The flag must be set before the open: restoreLoadPath swaps in the copy only while it is
      // 1. The open is given the edited document's own path, not the copy's.
      app->restoringEdits = 1;
      if (slot != nullptr) UE2FileViewerDialog_close(application, slot);
      AlienDebug_output("FileViewer: restoring the unsaved edits\n");
      UE2FileViewerApp_openDocument(app, app->restoreSourceUrl, 0, nullptr);
      return;
    }
    // A record that cannot be used is dropped like one declined.
  }
  UE2Error_report(clearEditRestoreData(app, 0));
  // The explorer is brought up only if it is allowed, not already active, and no document is open
  // or waiting to open.
  if (UE2FileViewerExplorer_isAllowed(UE2FileViewerApp_explorerHost(app)) &&
      !UE2FileViewerExplorer_isActive(UE2FileViewerApp_explorerHost(app)) && app->documentPath == nullptr &&
      app->pendingOpenPath == nullptr)
    UE2Error_report(UE2FileViewerExplorer_animate(UE2FileViewerApp_explorerHost(app), 1, nullptr, nullptr));
  if (slot != nullptr) UE2FileViewerDialog_hide(application, slot);
}

// Decides between restoring, discarding and doing nothing. A record whose copy names some other
// file gives valid 0 and any 1, so it is cleared; with both properties empty any is 0 and the
// store is left alone.
void UE2FileViewerApp_checkRestore(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  char *original = nullptr, *copy = nullptr, *settings = nullptr;
  UE2Error_report(readProperty(app, UE2FileViewerApp_OrigUrlKey, &original));
  UE2Error_report(readProperty(app, UE2FileViewerApp_TempUrlKey, &copy));
  UE2Error_report(readProperty(app, "Quarel_settingsPath", &settings));
  int valid = UE2FileViewerApp_restoreRecordValid(settings, original, copy);
  int any = (original != nullptr && original[0] != '\0') || (copy != nullptr && copy[0] != '\0');
  // The strings served only the test. restoreEditsCallback reads its own, so they can go before
  // the call.
  UE2Mem_free(original);
  UE2Mem_free(copy);
  UE2Mem_free(settings);
  if (valid) restoreEditsCallback(app->application, nullptr, nullptr, 1, nullptr, nullptr);
  else if (any)
    UE2Error_report(clearEditRestoreData(app, 0));
}

/* ---- the load of the copy ---- */

const char *UE2FileViewerApp_restoreLoadPath(const UE2FileViewerApp *app, const char *path) {
  // Only the exact path being restored is swapped; another document opened meanwhile loads from
  // its own path. The copy's path that is returned still belongs to the app and must not be freed
  // by the caller.
  if (app == nullptr || !app->restoringEdits || path == nullptr || app->restoreSourceUrl == nullptr ||
      app->restoreTemporaryUrl == nullptr || strcmp(path, app->restoreSourceUrl) != 0)
    return path;
  return app->restoreTemporaryUrl;
}

void UE2FileViewerApp_restoreLoading(UE2FileViewerApp *app, char **path) {
  if (app == nullptr || path == nullptr || !app->restoringEdits || app->restoreSourceUrl == nullptr) return;
  // The new string is made before the old one is freed, so running out of memory leaves *path as
  // it was. *path must be Pal memory, and the caller owns the replacement.
  char *source = copyText(app->restoreSourceUrl);
  if (source == nullptr) return;
  Pal_Mem_free(*path);
  *path = source;
}

void UE2FileViewerApp_restoreLoaded(UE2FileViewerApp *app) {
  if (app == nullptr || !app->restoringEdits) return;
  // This must come before clearEditRestoreData, which frees restoreSourceUrl.
  pointAtDocument(app, app->restoreSourceUrl);
  app->documentEdited = 1;
  app->closeAction = 0;
  UE2Error_report(UE2FileViewer_setDocAttribute(app->blades.fileViewer, 1, 1));
  // The copy stays on disk here. A later clear with deleteCopy set finds no record and removes the
  // file as a leftover.
  UE2Error_report(clearEditRestoreData(app, 0));
  UE2FileViewerApp_updateTopBar(app);
}

/* ---- view-restore records ---- */

void freeSingleViewStateData(UE2FileViewer_SingleViewState **state) {
  // The name is freed first because it is reached through the state. The caller's pointer is then
  // cleared, so a second call does nothing.
  if (state == nullptr || *state == nullptr) return;
  UE2Mem_free((*state)->name);
  UE2Mem_free(*state);
  *state = nullptr;
}

// Leaves the record ready for reuse. The pointers are nulled as well as freed, so clearing twice
// frees nothing twice.
void clearRestoreFile(UE2FileViewerApp *, UE2FileViewerApp_RestoreRecord *record) {
  if (record == nullptr) return;
  Pal_Mem_free(record->path);
  record->path = nullptr;
  freeSingleViewStateData(&record->viewState);
  record->columns = 0;
  record->reopened = 0;
}

// Masking keeps a flow mode's high bits out of the count's byte. Mode 5 with 2 columns gives
// 0x02000005, and mode 5 with 1 column stays 5. The work is done unsigned so that the sign bit
// plays no part.
int32_t UE2FileViewerApp_storedFlowMode(int32_t flowMode, int columns) {
  uint32_t count = columns >= 2 && columns <= 3 ? (uint32_t)columns : 0;
  return (int32_t)(((uint32_t)flowMode & 0xFFFFFFu) | count << 24);
}

// The unsigned shift yields a top byte from 0 to 255, with no sign carried down. 0x03000002 splits
// into mode 2 and 3 columns; a top byte of 0xFF is out of range and gives 0 columns.
void UE2FileViewerApp_splitStoredFlowMode(int32_t stored, int32_t *flowMode, int *columns) {
  uint32_t count = (uint32_t)stored >> 24;
  *flowMode = (int32_t)((uint32_t)stored & 0xFFFFFFu);
  *columns = count >= 2 && count <= 3 ? (int)count : 0;
}
