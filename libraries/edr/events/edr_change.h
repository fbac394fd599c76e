// A recorded change of the undo history and its kind: the records that the
// history (libraries/editing/edr_changeset.h) keeps and the readers' own
// change kinds fill. They live with the document model so that code below
// editing can make them and hand them over through the model's hooks
// (libraries/edr/edr_hooks.h).
#pragma once

struct Edr;
struct Edr_Object;

typedef struct Edr_ChangeSet_Change Edr_ChangeSet_Change;

// A change kind: revert (undo), apply (redo) and destroy (free the kind
// data; the record and its references are freed by the history).
typedef struct Edr_ChangeSet_VTable {
  int (*revert)(struct Edr *doc, Edr_ChangeSet_Change *change);
  int (*apply)(struct Edr *doc, Edr_ChangeSet_Change *change);
  int (*destroy)(struct Edr *doc, Edr_ChangeSet_Change *change);
} Edr_ChangeSet_VTable;

// One recorded change. The history allocates the record when it is added;
// makers fill one on their stack (links left null) and hand it over by
// value. first and second are counted references held by the record.
struct Edr_ChangeSet_Change {
  Edr_ChangeSet_Change *next;
  Edr_ChangeSet_Change *previous;
  struct Edr_Object *first;
  struct Edr_Object *second;
  const Edr_ChangeSet_VTable *kind;
  void *data; // owned by the kind
};
