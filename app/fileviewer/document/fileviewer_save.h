// Saving the open document: save in place (after the save question), save
// as (through the explorer's save-as chooser, which hands back a folder and
// a typed name), export to PDF (a save-as whose target gets the export
// extension and is written by the control's export), send and export-and-
// send (the host composes a message with the file attached), and the
// outcome shown once the explorer has moved away: the document's name in
// the title lozenge, or a failure message.
//
// Everything runs on the UE2 event thread. Functions returning a UE2Error
// give null on success; callbacks destroy their errors.
#pragma once

#include <stdint.h>

#include "app/fileviewer/fileviewer_app.h"

struct UE2Application;
struct UE2Panel;
struct UE2FileViewerDialog;

// The save status's callbacks, run after the outcome is shown.
typedef void (*UE2FileViewer_SaveStatusCallback)(UE2FileViewerApp *app);

// The chooser a save-as starts: the explorer's save-as, which calls
// result(folder, name, argument) with the folder and the name typed; a test
// puts a recording one in the record's saveAsChooser.
typedef struct UE2Error *(*UE2FileViewer_SaveAsChooser)(UE2FileViewerApp *app, const char *proposedName,
                                                         void (*result)(const char *folder, const char *name,
                                                                        void *argument),
                                                         void *argument);
// The chooser it starts as: the explorer's save-as blade for the record.
struct UE2Error *UE2FileViewerApp_chooseSaveAsInExplorer(UE2FileViewerApp *app, const char *proposedName,
                                                         void (*result)(const char *folder, const char *name,
                                                                        void *argument),
                                                         void *argument);

// Saves path: saveAs 0 writes it where it is (recordInIndex: the document
// index learns of it unless it is a system document); saveAs 1 starts the
// save-as chooser with the suggested name (null is also returned then).
struct UE2Error *UE2FileViewer_save(UE2FileViewerApp *app, const char *path, int saveAs, int recordInIndex);
// The open document's save (a template always goes through save-as): the
// selection and blades go and the save's results come to
// onEditResultSaveDocumentCallback.
struct UE2Error *saveDocument(UE2FileViewerApp *app, int saveAs);
// The top bar's save (0: asks first where the document can be written
// where it is, else saves as) and save as (1).
void topbarSaveDocument(UE2FileViewerApp *app, int saveAs);
// The save question's answers: 1 save, 2 save as, others nothing.
void saveQuestionAnswered(struct UE2Application *application, struct UE2Panel *panel, void *control, int answer,
                          void *, struct UE2FileViewerDialog **slot);
// The control's edit results of a save (0 started, 1 finished, 2 saved, 3
// and 4 failed).
void onEditResultSaveDocumentCallback(uintptr_t application, uintptr_t control, uintptr_t result, void *app);
// The chooser's result: the folder URL and the name the user typed.
void filenameCb(const char *folderUrl, const char *fileName, void *app);
// Writes (or exports) the chosen target.
void filenameSaveFinal(UE2FileViewerApp *app);
// The overwrite question's and the save-failed message's answers.
void filenameExistsCb(struct UE2Application *application, struct UE2Panel *panel, void *control, int answer, void *,
                      struct UE2FileViewerDialog **slot);
void documentSaveFailedCb(struct UE2Application *application, struct UE2Panel *panel, void *control, int answer,
                          void *, struct UE2FileViewerDialog **slot);

// The outcome of the save under way and what runs after it is shown.
void UE2FileViewer_setSaveStatusParams(UE2FileViewerApp *app, int succeeded, void *unused,
                                       UE2FileViewer_SaveStatusCallback successCallback,
                                       UE2FileViewer_SaveStatusCallback failureCallback);
// Shows the outcome once per save (nothing without a save under way).
void UE2FileViewer_displaySaveStatus(UE2FileViewerApp *app);
// The explorer (and breadcrumb) move off; the outcome shows after.
void closeExplorerAfterSaveDocument(UE2FileViewerApp *app);

// Send: the document by message; export and send: a PDF of it by message.
struct UE2Error *UE2FileViewerApp_sendDocument(UE2FileViewerApp *app);
struct UE2Error *UE2FileViewerApp_exportAndSendDocument(UE2FileViewerApp *app);
// The control's send report: 0x10000 sent, 0x10001 cancelled, others
// failed (text: the host's words, or 0).
void UE2FileViewerApp_onSend(uintptr_t application, uintptr_t control, uintptr_t result, uintptr_t text, void *app);

// The name save-as proposes for path: its last component, percent-decoded;
// dated (" YYYY-MM-DD" before the extension, today's local date) when
// dated is set; with its extension replaced by extension when that is not
// null. A new string (Pal_Mem_free), or null.
char *UE2FileViewer_saveAsName(const char *path, int dated, const char *extension);
// The target the chooser's answer names: folder (a trailing "/" added) and
// name, the name given extension unless it has it already (compared
// ignoring case) or extension is null; web folders and names percent-
// encoded; the storage service's API folders moved to its content folders.
// Null for a name that would leave the folder (empty, a separator, a
// leading "." or "..") or on out of memory; a new string otherwise.
char *UE2FileViewer_saveAsTarget(const char *folder, const char *name, const char *extension);
