// The translation run of a document (the one job that fills it from its
// source), writing a document back through its importer's save-as callback
// as a background save job, the importer's editing hooks with the
// operations that forward to them, and the edited flag.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Url;

// What an importer's isObjEditable hook says of an object, in the record
// its last argument points at (null when the caller wants no more than
// the verdict): the object itself (claimed by the caller), the edit kind
// (0 the object, 1 the second handle, 2 and 3 a shape) and two further
// handles, each claimed by the hook that stores it (Edr_Object_claimReference)
// and released by the caller: second for kinds 1 to 3, third (the slide
// shape a tap selects) for kinds 2 and 3. One definition serves every
// importer and the selection code that reads it.
typedef struct Edr_EditObjData {
  struct Edr_Object *object;
  intptr_t kind;
  struct Edr_Object *second;
  struct Edr_Object *third;
} Edr_EditObjData;

// The importer's editing hooks. editable is 1 in every table an importer
// installs; any function may be null. Every hook but the last takes the
// document first.
typedef struct Edr_DocumentEditCallbacks {
  intptr_t editable;
  int (*setStyle)(Edr *doc, void *a, void *b, void *c);
  int (*deleteObject)(Edr *doc, Edr_Obj obj);
  int (*insertNewTable)(Edr *doc, void *a, void *b, void *c, int *done);
  int (*editHyperlink)(Edr *doc, void *a, void *b);
  int (*moveSection)(Edr *doc, int from, int to);
  int (*duplicateSection)(Edr *doc, int a, int b);
  int (*deleteSection)(Edr *doc, int n);
  int (*addSection)(Edr *doc, int a);
  int (*deleteTableElement)(Edr *doc, void *a, int *done, void *b);
  int (*insertTableRow)(Edr *doc, void *a, int *done);
  int (*insertTableColumn)(Edr *doc, void *a, int *done);
  int (*getIndentLevel)(Edr *doc, Edr_Obj obj, void *a, void *b);
  int (*setIndentLevel)(Edr *doc, Edr_Obj obj, int level);
  int (*getListProperty)(Edr *doc, Edr_Obj obj, int32_t record[6]);
  int (*setListProperty)(Edr *doc, Edr_Obj obj, const int32_t record[6]);
  int (*isInTable)(Edr *doc, void *a, void *b);
  int (*isObjEditable)(Edr *doc, Edr_Obj obj, int *editable, void *c);
  int (*selectionDefaultUnit)(int *unit);
} Edr_DocumentEditCallbacks;

// Told the outcome of a save or export: 0 done, 1 failed, 2 cancelled.
typedef void (*Edr_SaveResultFn)(void *userData, int *result);
enum { Edr_Save_Done = 0, Edr_Save_Failed = 1, Edr_Save_Cancelled = 2 };

// Writes doc to target in the importer's own format; 0 or an error.
typedef int (*Edr_SaveAsCallback)(Kelda_Context *ctx, Edr *doc, const struct Url *target);

enum { Edr_Info_Editable = 40, Edr_Info_Edited = 41, Edr_Info_NotEdited = 42 };

// Starts the translation job "docTranslate" running translate(data), with
// cleanup(data) after it; counts one activity of the document manager,
// except on a document that already loads its pages on demand (the run then
// only serves pages and the manager's state is left alone). 0, or the
// pool's error (the run's state is then clear again).
typedef void (*Edr_TranslateFn)(void *data);
int Edr_startDa(Edr *doc, Edr_TranslateFn translate, void *data, Edr_TranslateFn cleanup);
// Asks the run to stop (Edr_isAbortedDa turns 1); does not wait. 0.
int Edr_abortDa(Edr *doc);
// Takes the run's job, stops it and waits for it to end.
void Edr_endDa(Edr *doc);

// 1 when the caller now holds the document's translation run, 0 when a run
// is already claimed.
int Edr_lockDaWorker(Edr *doc);
void Edr_unlockDaWorker(Edr *doc);
void Edr_clearDaActive(Edr *doc);
int Edr_isAbortedDa(Edr *doc);

int Edr_setSaveAsCallback(Edr *doc, Edr_SaveAsCallback callback);
int Edr_isSavable(Edr *doc);
// The callback's result, run without locks; 0x611 when none is set.
int Edr_saveAs(Kelda_Context *ctx, Edr *doc, const struct Url *target);
// Writes doc as PDF through the exporter.
int Edr_exportAs(Kelda_Context *ctx, Edr *doc, const struct Url *target, intptr_t a, intptr_t b, intptr_t c);
// Saves (exports) doc on a background job "doSaveWorker" after cancelling
// any earlier save of doc; the target is copied. 0 when the job was started
// or queued, then done(userData, &result) runs exactly once; else an error
// and done is not called.
int Edr_save(Edr *doc, const struct Url *target, void *userData, Edr_SaveResultFn done);
int Edr_export(Edr *doc, const struct Url *target, intptr_t a, intptr_t b, intptr_t c, void *userData,
               Edr_SaveResultFn done);
// Stops the document's save job and waits for it; a job that had not begun
// reports 2. 0, or the write lock's error.
int Edr_cancelSave(Edr *doc);
// savingOverOriginal = target equals the source URL (scheme to query).
void Edr_saveOverOriginal(Edr *doc, const struct Url *target);
int Edr_savingOverOriginal(Edr *doc);
void Edr_setReadOnlyRecommended(Edr *doc, int flag);
int Edr_isReadOnlyRecommended(Edr *doc);

// Stores the flag; event 41 (set) or 42 (cleared) when its truth changed.
// 0, the lock's error or the dispatch's error.
int Edr_setEditedFlag(Edr *doc, int flag);

// Installs the importer's hooks (copied); event 40 when the document turns
// editable. 0 or the lock's error.
int Edr_setDocumentEditCallback(Edr *doc, const Edr_DocumentEditCallbacks *callbacks);
int Edr_isEditable(Edr *doc);

// Forwarders to the hooks: the hook's result, or 0x612 without a hook
// (except where said). A result of 0 (with done set, where there is one)
// sets the edited flag, except for the queries.
int Edr_Document_Edit_setStyle(Edr *doc, void *a, void *b, void *c);
// Without a hook the object is destroyed here (a section first marks the
// sections after it changed).
int Edr_Document_Edit_deleteObject(Edr *doc, Edr_Obj obj);
int Edr_Document_Edit_insertNewTable(Edr *doc, void *a, void *b, void *c, int *done);
int Edr_Document_Edit_setHyperlink(Edr *doc, void *a, void *b);
// The section operations run in a change transaction, cancelled when the
// hook fails (cancelling discards the records; it does not undo what the
// hook changed).
int Edr_Document_Edit_moveSection(Edr *doc, int from, int to);
int Edr_Document_Edit_duplicateSection(Edr *doc, int a, int b);
int Edr_Document_Edit_deleteSection(Edr *doc, int n);
int Edr_Document_Edit_addSection(Edr *doc, int a);
int Edr_Document_Edit_deleteTableElement(Edr *doc, void *a, int *done, void *b);
int Edr_Document_Edit_insertTableRow(Edr *doc, void *a, int *done);
int Edr_Document_Edit_insertTableColumn(Edr *doc, void *a, int *done);
int Edr_Document_Edit_getIndentLevel(Edr *doc, Edr_Obj obj, void *a, void *b);
int Edr_Document_Edit_setIndentLevel(Edr *doc, Edr_Obj obj, int level);
// Without a hook: the record is cleared and 0.
int Edr_Document_Edit_getListProperty(Edr *doc, Edr_Obj obj, int32_t record[6]);
// Without a hook: 0 and nothing changes.
int Edr_Document_Edit_setListProperty(Edr *doc, Edr_Obj obj, const int32_t record[6]);
int Edr_Document_Edit_isSelectionInTable(Edr *doc, void *a, void *b);
int Edr_Document_Edit_isObjEditable(Edr *doc, Edr_Obj obj, int *editable, void *c);
int Edr_Document_Edit_getSelectionDefaultUnit(Edr *doc, int *unit);
