// The document's undo history: change transactions, versions and the change
// kinds that record, undo, redo and free each change.
//
// Editing runs inside transactions. While one is open, the model's primitive
// edits (insert, delete, text replacement, style changes) and selection
// changes add change records to it; closing the outermost transaction turns
// its records into one version. Undo and redo move the document between
// versions (Edr_ChangeSet_switchToVersion). The history is off unless the
// engine property "EdrChangesetSupport" is non-zero; with it off every call
// is harmless and nothing is recorded.
//
// Locks: the history is read and written under the document write lock.
// The plain transaction calls take it themselves; the *Locked variants are
// for callers that already hold it. An edit lock (re-entrant, per document)
// is taken before the document lock by the version switch and by the public
// editing calls, so that no edit slips into the window of an undo or redo in
// which the switch releases the document lock.
#pragma once

#include <stdint.h>

#include "libraries/edr/events/edr_change.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct Edr_Sel;

// Kind registry indices.
enum {
  Edr_ChangeSet_Kind_Cell = 0,
  Edr_ChangeSet_Kind_RowColumnSize = 1,
  Edr_ChangeSet_Kind_Merge = 2,
  Edr_ChangeSet_Kind_Unmerge = 3,
  Edr_ChangeSet_Kind_AddRowsColumns = 4,
  Edr_ChangeSet_Kind_DeleteRowsColumns = 5,
  Edr_ChangeSet_Kind_MoveSheet = 6,
  Edr_ChangeSet_Kind_DeleteSheet = 7,
  Edr_ChangeSet_Kind_Selection = 8,
  Edr_ChangeSet_Kind_Tree = 9,
  Edr_ChangeSet_KindCount = 10
};

// Information event sent whenever the history changes.
enum { Edr_ChangeSet_InfoEvent = 50 };

// Set-up and tear-down of a document's history (called by the document
// model when a document is made and destroyed).
int Edr_ChangeSet_initialise(struct Edr *doc);
void Edr_ChangeSet_finalise(struct Edr *doc);

// Transactions. start: 0, 1 (out of memory) or the lock's error. stop and
// cancel never fail; cancel discards the open version's records without
// reverting them (what was changed stays changed).
int Edr_ChangeSet_startTransaction(struct Edr *doc);
int Edr_ChangeSet_startTransactionLocked(struct Edr *doc);
void Edr_ChangeSet_stopTransaction(struct Edr *doc);
void Edr_ChangeSet_stopTransactionLocked(struct Edr *doc);
void Edr_ChangeSet_cancelTransaction(struct Edr *doc);
void Edr_ChangeSet_cancelTransactionLocked(struct Edr *doc);
// The nesting depth of open transactions (0: none); read without a lock.
int Edr_ChangeSet_isTransactionStarted(struct Edr *doc);

// Adds a change to the open version: 0, 1 or a reference claim's error.
// With recording off the kind's destroy frees the data and 0 is returned.
// The caller holds the write lock.
int Edr_ChangeSet_addTransaction(struct Edr *doc, Edr_ChangeSet_Change change);
const Edr_ChangeSet_VTable *Edr_ChangeSet_getVTable(struct Edr *doc, int kind);
void Edr_ChangeSet_setVTable(struct Edr *doc, int kind, const Edr_ChangeSet_VTable *vtable);
// The document's slot for the table change records' newest shared style
// rule (what the next style record of the document may reuse; not a
// reference of its own); null without a history. Read and written under the
// document's write lock.
void **Edr_ChangeSet_newestRuleSlot(struct Edr *doc);

// The number of versions applied (undo steps available) and held.
int Edr_ChangeSet_getCurrentVersion(struct Edr *doc);
int Edr_ChangeSet_getNumberOfChangeSets(struct Edr *doc);
// Undo (version below the current) or redo (above) to version: 0, 8 while a
// transaction is open, or the first failing change's error (the current
// version is then the last one fully reached).
int Edr_ChangeSet_switchToVersion(struct Edr *doc, int version);

// The document's edit lock (re-entrant): public editing calls hold it
// around their work; the lock is taken before any document lock.
void Edr_ChangeSet_lockEdits(struct Edr *doc);
void Edr_ChangeSet_unlockEdits(struct Edr *doc);

/* ---- tree and selection change kinds ---------------------------------------------- */

int Edr_ChangeSet_Tree_initialise(struct Edr *doc);
int Edr_ChangeSet_Selection_initialise(struct Edr *doc);
// The table change kinds (edr_table.h).
int Edr_ChangeSet_CompactTable_initialise(struct Edr *doc);

// The makers record nothing and return 0 without an open transaction; they
// run under the write lock and are called before the change is made.
// Insertion of the run first..last at position relative to target (isNew:
// first was linked nowhere); position 3 gives 8.
int Edr_ChangeSet_Tree_insertObject(struct Edr *doc, struct Edr_Object *target, int position,
                                    struct Edr_Object *first, struct Edr_Object *last, int isNew);
// Removal of obj from the tree.
int Edr_ChangeSet_Tree_deleteObject(struct Edr *doc, struct Edr_Object *obj);
// obj's characters about to be replaced by length units of buffer.
int Edr_ChangeSet_Tree_replaceText(struct Edr *doc, struct Edr_Object *obj, const uint16_t *buffer,
                                   int length);
// obj's own style rule about to become rule (copied).
int Edr_ChangeSet_Tree_setStyle(struct Edr *doc, struct Edr_Object *obj, const struct Edr_StyleRule *rule);
// obj's group style rule of kind (0 named, 1 attribute, 2 inline) about to
// become rule (copied).
int Edr_ChangeSet_Tree_setGroupStyle(struct Edr *doc, struct Edr_Object *obj, int kind,
                                     const struct Edr_StyleRule *rule);
// The current selection about to change from oldSel to newSel (both
// copied). Called with the write lock held; the copies are made with it
// released.
int Edr_ChangeSet_Selection_set(struct Edr *doc, struct Edr_Sel *newSel, struct Edr_Sel *oldSel);
