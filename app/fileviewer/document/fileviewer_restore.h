// Unsaved edits kept across deactivation.
//
// When the application is sent to the background with an edited document
// open (not the help document), a copy of it is written to
// "StartupRestore.tmp" in the settings folder and two persistent client
// properties record where it came from ("UE2Fileviewer.OrigUrl") and where
// the copy is ("UE2Fileviewer.TempUrl"). Activation drops the record and a
// normal exit also deletes the copy. A start that finds the record, with
// the copy exactly where this application writes it, reopens the copy
// under the edited document's name, marked edited; any other record is
// discarded.
//
// Writing the copy saves the document under another name, which points the
// document at the copy; once it is written the document is pointed back at
// its own file, so that the next save and the close go where they belong.
//
// Operations return null or an owned UE2Error; callbacks destroy theirs.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2Application;
struct UE2ClientContext;
struct UE2Panel;
struct UE2Error;
struct UE2FileViewerDialog;
struct UE2FileViewer_SingleViewState;

// The copy's file name inside the settings folder and the two properties.
#define UE2FileViewerApp_RestoreFileName "StartupRestore.tmp"
#define UE2FileViewerApp_OrigUrlKey "UE2Fileviewer.OrigUrl"
#define UE2FileViewerApp_TempUrlKey "UE2Fileviewer.TempUrl"

// The copy's path for a settings folder, a new string (Pal_Mem_free), or
// null for a missing or empty folder or out of memory.
char *UE2FileViewerApp_restoreCopyPath(const char *settingsPath);
// 1 when a restore record may be used: both texts non-empty and the copy
// exactly the settings folder's restore file.
int UE2FileViewerApp_restoreRecordValid(const char *settingsPath, const char *original, const char *copy);

// Deactivation: writes the copy of an edited document (not the help
// document) and records it. Null when nothing was to be written.
struct UE2Error *UE2FileViewerApp_keepUnsavedEdits(UE2FileViewerApp *app);
// The copy's edit results (the control's kinds: 2 saved, 3 and 4 failed):
// the document stays marked edited; once saved the store is written and
// the document is pointed back at its own file.
void restoreCopyEditResult(uintptr_t application, uintptr_t control, uintptr_t kind, void *app);

// Drops the record (and deletes the copy when deleteCopy is set) and ends a
// restore in progress; the first error of the property writes.
struct UE2Error *clearEditRestoreData(UE2FileViewerApp *app, int deleteCopy);
// The start's answer: 1 reopens the copy, any other value discards the
// record and shows the explorer. A dialog in slot is closed or hidden.
void restoreEditsCallback(struct UE2Application *application, struct UE2Panel *panel, void *, int answer, void *,
                          struct UE2FileViewerDialog **slot);
// The start's check: a valid record is restored, any other discarded.
void UE2FileViewerApp_checkRestore(UE2FileViewerApp *app);
// The open of the edited document's path while its copy is being restored
// loads the copy: the path to load (the copy), or path itself.
const char *UE2FileViewerApp_restoreLoadPath(const UE2FileViewerApp *app, const char *path);
// A load has reported its document: while restoring, the chrome takes the
// edited document's path in place of the copy's (*path replaced).
void UE2FileViewerApp_restoreLoading(UE2FileViewerApp *app, char **path);
// The restored document has loaded: marked edited, pointed at its own file,
// the record dropped.
void UE2FileViewerApp_restoreLoaded(UE2FileViewerApp *app);

// Frees and clears a view-restore record's path and view state and its
// reopened flag; the screen mode stays.
void clearRestoreFile(UE2FileViewerApp *app, UE2FileViewerApp_RestoreRecord *record);
// Frees a view state's name and the state, and clears the pointer; null
// allowed.
void freeSingleViewStateData(struct UE2FileViewer_SingleViewState **state);

// The document index keeps a view's page-grid column count in the top byte
// of the stored flow-mode word (the flow modes use the low 24 bits). One
// column is kept as 0, so that the word of a one-column view is the
// control's own flow mode. Counts outside 1 to 3 are kept as 0.
int32_t UE2FileViewerApp_storedFlowMode(int32_t flowMode, int columns);
// The control's flow mode and the column count (0: not stored) of a
// stored flow-mode word.
void UE2FileViewerApp_splitStoredFlowMode(int32_t stored, int32_t *flowMode, int *columns);
