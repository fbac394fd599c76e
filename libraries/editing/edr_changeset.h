// The document's change sets (undo and redo), in their least form: no change
// transaction is ever open, so insertions and deletions record nothing.
#pragma once

struct Edr;
struct Edr_Object;

int Edr_ChangeSet_initialise(struct Edr *doc);
void Edr_ChangeSet_finalise(struct Edr *doc);
// Record a tree change in the open change set; 0 (or 1 when out of memory).
int Edr_ChangeSet_Tree_insertObject(struct Edr *doc, struct Edr_Object *ref, int position,
                                    struct Edr_Object *first, struct Edr_Object *last, int isNew);
int Edr_ChangeSet_Tree_deleteObject(struct Edr *doc, struct Edr_Object *obj);

// Change transactions: what a format hook changes between start and stop
// becomes one undoable version; cancel reverts it. In this form no change
// is recorded, so there is nothing to revert.
int Edr_ChangeSet_startTransaction(struct Edr *doc);
int Edr_ChangeSet_stopTransaction(struct Edr *doc);
void Edr_ChangeSet_cancelTransaction(struct Edr *doc);
// A text object's characters replaced by buffer (length code units).
int Edr_ChangeSet_Tree_replaceText(struct Edr *doc, struct Edr_Object *obj, const unsigned short *buffer, int length);
