#include "libraries/editing/edr_changeset.h"

int Edr_ChangeSet_initialise(struct Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_ChangeSet_finalise(struct Edr *doc) { (void)doc; }

int Edr_ChangeSet_Tree_insertObject(struct Edr *doc, struct Edr_Object *ref, int position,
                                    struct Edr_Object *first, struct Edr_Object *last, int isNew) {
  (void)doc;
  (void)ref;
  (void)position;
  (void)first;
  (void)last;
  (void)isNew;
  return 0;
}

int Edr_ChangeSet_Tree_deleteObject(struct Edr *doc, struct Edr_Object *obj) {
  (void)doc;
  (void)obj;
  return 0;
}

int Edr_ChangeSet_startTransaction(struct Edr *doc) {
  (void)doc;
  return 0;
}

int Edr_ChangeSet_stopTransaction(struct Edr *doc) {
  (void)doc;
  return 0;
}

void Edr_ChangeSet_cancelTransaction(struct Edr *doc) { (void)doc; }

int Edr_ChangeSet_Tree_replaceText(struct Edr *doc, struct Edr_Object *obj, const unsigned short *buffer, int length) {
  (void)doc;
  (void)obj;
  (void)buffer;
  (void)length;
  return 0;
}
