// The undo history of a document and its tree and selection change kinds.

#include "libraries/editing/edr_changeset.h"

#include <stdint.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_manager.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/thread/pal_rwlock.h"
#include "libraries/styles/edr_style_rule.h"

// The changes of one version in the order they were made. Redo walks from head to tail and undo
// from tail to head, so both ends and both links are needed.
struct Edr_ChangeSet_VersionList {
  Edr_ChangeSet_Change *head;
  Edr_ChangeSet_Change *tail;
};

// The history record kept by the document (Edr::changeSets).
struct Edr_ChangeSets {
  // An array of count lists. Opening a transaction may move it, so a pointer to an entry must not
  // be held across that.
  Edr_ChangeSet_VersionList *versions;
  unsigned count;
  // How many versions are in effect. versions[current - 1] is the newest of them and the one being
  // filled while a transaction is open; entries from current up to count have been undone and can
  // be redone.
  int current;
  // Depth of open transactions. Nested ones share the version of the outermost.
  int nesting;
  // Nonzero while nothing may be recorded: for good when off is set, and for the length of a
  // switch between versions.
  int recordingOff;
  int off; // the property is off: recording stays off for good
  // Changes point into this table, so it lives inside the record and the versions have to be
  // discarded before the record is freed.
  Edr_ChangeSet_VTable kinds[Edr_ChangeSet_KindCount];
  RecursiveMutex editLock;
  // Set when the lock could be made. Without it the edit lock calls do nothing.
  int editLockReady;
  void *newestRule; // the table records' newest shared style rule
};

namespace {

Edr_ChangeSets *history(Edr *doc) { return doc == nullptr ? nullptr : doc->changeSets; }

// Without a history (the property off) there is nothing to tell.
void announce(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || h->off) return;
  Error_signalOomIfOom(Edr_Event_dispatchInfoActual(doc->context, Edr_ChangeSet_InfoEvent, doc, 0));
}

// The kind's destroy runs first, while the change still holds its references to first and second.
void freeChange(Edr *doc, Edr_ChangeSet_Change *c) {
  if (c->kind != nullptr && c->kind->destroy != nullptr) c->kind->destroy(doc, c);
  if (c->first != nullptr) Edr_Object_releaseReference(doc, c->first);
  if (c->second != nullptr) Edr_Object_releaseReference(doc, c->second);
  Pal_Mem_free(c);
}

void discardList(Edr *doc, Edr_ChangeSet_VersionList *list) {
  Edr_ChangeSet_Change *c = list->head;
  // The list is emptied before anything is freed, so code reached from a destroy function finds no
  // half-freed changes in it.
  list->head = list->tail = nullptr;
  while (c != nullptr) {
    Edr_ChangeSet_Change *next = c->next;
    freeChange(doc, c);
    c = next;
  }
}

// Opens a version, or goes one level deeper if one is open; the caller holds the document's write
// lock. Undone versions are dropped here: with count 5 and current 3, lists 3 and 4 are discarded,
// the array becomes 4 long, and count and current both end at 4. They stay dropped even if the new
// transaction turns out empty.
int openLocked(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || h->recordingOff) return 0;
  if (h->nesting > 0) {
    h->nesting++;
    return 0;
  }
  unsigned newCount;
  if ((unsigned)h->current < h->count) {
    for (unsigned i = (unsigned)h->current; i < h->count; i++) discardList(doc, &h->versions[i]);
    newCount = (unsigned)h->current + 1;
  } else {
    newCount = h->count + 1;
  }
  Edr_ChangeSet_VersionList *grown =
      (Edr_ChangeSet_VersionList *)Pal_Mem_realloc(h->versions, newCount * sizeof(Edr_ChangeSet_VersionList));
  if (grown == nullptr) {
    // The old array is still in use. Lists from current on were emptied above, so count falls back
    // to the versions in effect; when nothing was dropped this is the count it had.
    h->count = newCount - 1;
    return Error_OutOfMemory;
  }
  h->versions = grown;
  h->count = newCount;
  h->nesting = 1;
  h->current++;
  h->versions[h->current - 1] = Edr_ChangeSet_VersionList{nullptr, nullptr};
  announce(doc);
  return 0;
}

void closeLocked(Edr *doc, bool cancel) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || h->recordingOff || h->nesting == 0) return;
  // An inner close only lowers the depth. Whether the version is kept is decided by the outermost
  // close, and so cancel has an effect only there.
  if (--h->nesting > 0) return;
  Edr_ChangeSet_VersionList *v = &h->versions[h->current - 1];
  // An empty version is taken away so that undo has no step that does nothing. Cancelling discards
  // the records without calling their revert functions. Lowering both counters is right because
  // opening left current equal to count.
  if (cancel || v->head == nullptr) {
    discardList(doc, v);
    h->count--;
    h->current--;
  }
  announce(doc);
}

} // namespace

/* ---- the history ------------------------------------------------------------------------- */

int Edr_ChangeSet_initialise(Edr *doc) {
  if (doc == nullptr) return Error_MissingArgument;
  Edr_ChangeSets *h = (Edr_ChangeSets *)Pal_Mem_calloc(1, sizeof(Edr_ChangeSets));
  if (h == nullptr) return Error_OutOfMemory;
  Kelda_Context *ctx = doc->context;
  // Recording has to be asked for: without a context, or with the property missing or 0, the
  // history exists but records nothing.
  uint32_t on = ctx != nullptr ? Pal_Properties_getInt(ctx, ctx->properties, "EdrChangesetSupport", 0) : 0;
  h->recordingOff = h->off = on == 0;
  if (RecursiveMutex_initialise(ctx, &h->editLock) == 0) h->editLockReady = 1;
  // The history is attached before the kinds are set up, since Edr_ChangeSet_setVTable finds it
  // through the document and does nothing without it.
  doc->changeSets = h;
  Edr_ChangeSet_CompactTable_initialise(doc);
  Edr_ChangeSet_Selection_initialise(doc);
  Edr_ChangeSet_Tree_initialise(doc);
  // The document is not built yet: an empty history is not announced.
  return 0;
}

void Edr_ChangeSet_finalise(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr) return;
  if (h->versions != nullptr) {
    // The changes release object references, so this runs under the write lock, in the form that
    // cannot be interrupted because the clean-up has no way to give up. A history that never had a
    // version skips this step and its announcement.
    Edr_writeLockDocumentNonInterruptible(doc);
    for (unsigned i = 0; i < h->count; i++) discardList(doc, &h->versions[i]);
    h->count = 0;
    h->current = 0;
    announce(doc);
    Edr_writeUnlockDocument(doc);
    Pal_Mem_free(h->versions);
    h->versions = nullptr;
  }
  if (h->editLockReady) RecursiveMutex_finalise(&h->editLock);
  // Detached only now: the destroy functions and announce above still look the history up through
  // the document.
  doc->changeSets = nullptr;
  Pal_Mem_free(h);
}

// Returns the address of the slot, so the caller can both read and replace the rule. It is good
// until Edr_ChangeSet_finalise, and nothing here frees what the slot holds.
void **Edr_ChangeSet_newestRuleSlot(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  return h != nullptr ? &h->newestRule : nullptr;
}

// Taken before the document's write lock in Edr_ChangeSet_switchToVersion; code that needs both
// should keep that order, or two threads can block each other. The mutex is recursive, so a holder
// may lock again, with one unlock for each lock.
void Edr_ChangeSet_lockEdits(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  if (h != nullptr && h->editLockReady) RecursiveMutex_lock(&h->editLock);
}

void Edr_ChangeSet_unlockEdits(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  if (h != nullptr && h->editLockReady) RecursiveMutex_unlock(&h->editLock);
}

int Edr_ChangeSet_startTransactionLocked(Edr *doc) { return openLocked(doc); }

// On an error no transaction was opened, and the caller must not stop one: that would close an
// enclosing transaction instead. With no history it succeeds without taking the lock.
int Edr_ChangeSet_startTransaction(Edr *doc) {
  if (history(doc) == nullptr) return 0;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  err = openLocked(doc);
  Edr_writeUnlockDocument(doc);
  return err;
}

void Edr_ChangeSet_stopTransactionLocked(Edr *doc) { closeLocked(doc, false); }

void Edr_ChangeSet_cancelTransactionLocked(Edr *doc) { closeLocked(doc, true); }

namespace {

// Ends (cancel: undoes) the innermost transaction under the write lock.
void closeUnderLock(Edr *doc, bool cancel) {
  if (history(doc) == nullptr) return;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Error_signalOomIfOom(err);
    return;
  }
  closeLocked(doc, cancel);
  Edr_writeUnlockDocument(doc);
}

} // namespace

void Edr_ChangeSet_stopTransaction(Edr *doc) { closeUnderLock(doc, false); }

void Edr_ChangeSet_cancelTransaction(Edr *doc) { closeUnderLock(doc, true); }

// Returns the nesting depth, so a value above 1 means transactions within transactions.
int Edr_ChangeSet_isTransactionStarted(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  return h == nullptr ? 0 : h->nesting;
}

// Appends a copy of change to the current version. On success the history owns change.data, or has
// destroyed it when nothing is being recorded; on failure the data stays with the caller, who must
// free it. The nesting depth is not looked at here; the tree and selection recorders test it
// beforehand through recording().
int Edr_ChangeSet_addTransaction(Edr *doc, Edr_ChangeSet_Change change) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || h->recordingOff || h->current <= 0) {
    // No references were claimed on this path, so first and second are cleared before the destroy
    // function sees the change.
    change.first = change.second = nullptr;
    if (change.kind != nullptr && change.kind->destroy != nullptr) change.kind->destroy(doc, &change);
    return 0;
  }
  Edr_ChangeSet_Change *c = (Edr_ChangeSet_Change *)Pal_Mem_malloc(sizeof(Edr_ChangeSet_Change));
  if (c == nullptr) return Error_OutOfMemory;
  int err = 0;
  // first and second are claimed separately, even when they are the same object, because
  // freeChange releases each one. If the second claim fails the first is given back.
  if (change.first != nullptr) err = Edr_Object_claimReference(doc, change.first);
  if (err == 0 && change.second != nullptr) {
    err = Edr_Object_claimReference(doc, change.second);
    if (err != 0 && change.first != nullptr) Edr_Object_releaseReference(doc, change.first);
  }
  if (err != 0) {
    Pal_Mem_free(c);
    return err;
  }
  *c = change;
  Edr_ChangeSet_VersionList *v = &h->versions[h->current - 1];
  // The links copied from the caller are replaced here; the new change becomes the tail.
  c->next = nullptr;
  c->previous = v->tail;
  if (v->tail != nullptr)
    v->tail->next = c;
  else
    v->head = c;
  v->tail = c;
  return 0;
}

const Edr_ChangeSet_VTable *Edr_ChangeSet_getVTable(Edr *doc, int kind) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || kind < 0 || kind >= Edr_ChangeSet_KindCount) return nullptr;
  // The pointer leads into the document's own table. A later Edr_ChangeSet_setVTable for this kind
  // therefore also changes how records already made are undone.
  return &h->kinds[kind];
}

void Edr_ChangeSet_setVTable(Edr *doc, int kind, const Edr_ChangeSet_VTable *vtable) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || vtable == nullptr || kind < 0 || kind >= Edr_ChangeSet_KindCount) return;
  h->kinds[kind] = *vtable;
}

// 0 means that no version is in effect, either because there are none or because they have been
// undone.
int Edr_ChangeSet_getCurrentVersion(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  return h == nullptr ? 0 : h->current;
}

// Counts undone versions too, so it is the highest target Edr_ChangeSet_switchToVersion accepts.
int Edr_ChangeSet_getNumberOfChangeSets(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  return h == nullptr ? 0 : (int)h->count;
}

// Undoes or redoes whole versions until target of them are in effect. From current 5 to target 3
// it reverts versions[4] and then versions[3]; going back applies versions[3] and then
// versions[4]. A target out of range or equal to current succeeds without doing anything, and an
// open transaction is refused.
int Edr_ChangeSet_switchToVersion(Edr *doc, int target) {
  Edr_ChangeSets *h = history(doc);
  if (h == nullptr || h->recordingOff) return 0;
  Edr_ChangeSet_lockEdits(doc);
  int err = 0;
  if (h->nesting > 0) {
    err = Error_BadArgument;
  } else if (target < 0 || target > (int)h->count || target == h->current) {
    err = 0;
  } else if ((err = Edr_writeLockDocument(doc)) == 0) {
    // Replaying goes through editing calls that would otherwise record themselves. It also keeps
    // openLocked from moving the versions array while v points into it, which matters because
    // setStyleRule gives up the write lock for a moment.
    h->recordingOff = 1;
    // Each version is taken back or made again whole; a failing change
    // leaves current at the last version fully reached.
    while (err == 0 && h->current != target) {
      if (target < h->current) {
        Edr_ChangeSet_VersionList *v = &h->versions[h->current - 1];
        // Backwards, because a change may rest on the ones before it: an object's noted place can
        // be a sibling that an earlier change put there.
        for (Edr_ChangeSet_Change *c = v->tail; c != nullptr && err == 0; c = c->previous)
          if (c->kind->revert != nullptr) err = c->kind->revert(doc, c);
        if (err == 0) h->current--;
      } else {
        Edr_ChangeSet_VersionList *v = &h->versions[h->current];
        for (Edr_ChangeSet_Change *c = v->head; c != nullptr && err == 0; c = c->next)
          if (c->kind->apply != nullptr) err = c->kind->apply(doc, c);
        if (err == 0) h->current++;
      }
    }
    // The write lock is given up before the layout is worked out again and the manager is told.
    Edr_writeUnlockDocument(doc);
    if (err == 0) {
      err = Edr_recalculate(doc);
      Error_signalOomIfOom(Edr_notifyDocManager(doc));
      Error_signalOomIfOom(Edr_setEditedFlag(doc, 1));
    }
    announce(doc);
    // Cleared after the recalculation and the announcement, so edits they set off are not
    // recorded. Setting 0 is right because the function returns at once when recording was already
    // off.
    h->recordingOff = 0;
  }
  Edr_ChangeSet_unlockEdits(doc);
  return err;
}

/* ---- the tree kind ------------------------------------------------------------------------- */

namespace {

// Insertions use the insert position plus one as their type, which gives 1 to 7. The named types
// start at 8 to stay clear of them.
enum {
  Tree_None = 0,
  Tree_Delete = 8,
  Tree_ReplaceText = 9,
  Tree_SetStyle = 10,
  Tree_SetGroupStyle = 11
};

struct TreeData {
  int type;
  // Insertions and deletions: the first object's old place (a counted
  // reference or null) and whether it was the first child of it (1) or the
  // sibling before (0); the insertion's target (counted).
  Edr_Obj oldPlace;
  int firstChild;
  Edr_Obj target;
  // Text: the part that differs, old and new (owned, NUL-terminated),
  // between a common prefix and suffix of the stated lengths; so typing
  // one character records one character, not the whole text twice.
  uint16_t *oldText;
  int32_t oldLength;
  uint16_t *newText;
  int32_t newLength;
  int32_t prefix;
  int32_t suffix;
  // Styles: old and new rules (owned), and the group rule kind.
  Edr_StyleRule *oldRule;
  Edr_StyleRule *newRule;
  int ruleKind;
};

// Siblings are linked forward only in this walk, so it starts from the parent's first child. Null
// means that obj is the first child or has no parent.
Edr_Obj previousOf(Edr_Obj obj) {
  Edr_Obj parent = obj->parent;
  if (parent == nullptr) return nullptr;
  Edr_Obj prev = nullptr;
  for (Edr_Obj o = Edr_getGroupData(parent)->first; o != nullptr && o != obj; o = o->next) prev = o;
  return prev;
}

// Notes where first stands now.
int recordPlace(Edr *doc, TreeData *d, Edr_Obj first) {
  Edr_Obj prev = previousOf(first);
  if (prev != nullptr) {
    d->oldPlace = prev;
    d->firstChild = 0;
  } else if (first->parent != nullptr) {
    d->oldPlace = first->parent;
    d->firstChild = 1;
  }
  if (d->oldPlace == nullptr) return 0;
  int err = Edr_Object_claimReference(doc, d->oldPlace);
  // Cleared because freeTreeData would otherwise release a reference that was not gained.
  if (err != 0) d->oldPlace = nullptr;
  return err;
}

// Copes with a record filled only in part, since the recorders allocate it zeroed and call this
// from their error paths.
void freeTreeData(Edr *doc, TreeData *d) {
  if (d == nullptr) return;
  if (d->oldPlace != nullptr) Edr_Object_releaseReference(doc, d->oldPlace);
  if (d->target != nullptr) Edr_Object_releaseReference(doc, d->target);
  Pal_Mem_free(d->oldText);
  Pal_Mem_free(d->newText);
  Edr_StyleRule_destroy(d->oldRule);
  Edr_StyleRule_destroy(d->newRule);
  Pal_Mem_free(d);
}

uint16_t *copyChars(const uint16_t *chars, int32_t length) {
  if (length < 0) return nullptr;
  // One extra unit for the terminator also means that an empty text gives a real buffer, so null
  // can stand for failure.
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
  if (copy == nullptr) return nullptr;
  if (length > 0) memcpy(copy, chars, (size_t)length * sizeof(uint16_t));
  copy[length] = 0;
  return copy;
}

// Puts middle (of length n) between the object's first d->prefix and last
// d->suffix characters.
int setChars(Edr *doc, Edr_Obj obj, const TreeData *d, const uint16_t *middle, int32_t n) {
  const Edr_Text *t = Edr_getTextData(obj);
  // The text must still be long enough to hold both kept parts without overlap. The sum is made in
  // 64 bits so that it cannot wrap.
  if ((int64_t)d->prefix + d->suffix > t->length) return Error_BadArgument;
  int64_t length = (int64_t)d->prefix + n + d->suffix;
  if (length > INT32_MAX - 1) return Error_OutOfMemory;
  uint16_t *copy = (uint16_t *)Pal_Mem_malloc(((size_t)length + 1) * sizeof(uint16_t));
  if (copy == nullptr) return Error_OutOfMemory;
  Edr_Text_copyChars(t, 0, d->prefix, copy);
  if (n > 0) memcpy(copy + d->prefix, middle, (size_t)n * sizeof(uint16_t));
  Edr_Text_copyChars(t, t->length - d->suffix, d->suffix, copy + d->prefix + n);
  copy[length] = 0;
  int err = Edr_Obj_setTextInternal(doc, obj, copy, (int32_t)length);
  // Freed here only on failure; after success the buffer belongs to the text object.
  if (err != 0) Pal_Mem_free(copy);
  return err;
}

// Hands a copy of rule to the document's editing hooks for obj, without the
// write lock (the hooks take it).
int setStyleRule(Edr *doc, Edr_Obj obj, const Edr_StyleRule *rule) {
  Edr_StyleRule *copy = nullptr;
  int err = rule != nullptr ? Edr_StyleRule_copy(&copy, rule) : 0;
  if (err != 0) return err;
  Edr_writeUnlockDocument(doc);
  err = Edr_Document_Edit_setStyle(doc, obj, &copy, nullptr);
  // The caller goes on under the write lock and will release it, so it must be taken back whatever
  // the hook returned. What the hook left in copy is destroyed next.
  Edr_writeLockDocumentNonInterruptible(doc);
  Edr_StyleRule_destroy(copy);
  return err;
}

int setGroupRule(Edr *doc, Edr_Obj obj, int kind, const Edr_StyleRule *rule) {
  Edr_StyleRule *copy = nullptr;
  int err = rule != nullptr ? Edr_StyleRule_copy(&copy, rule) : 0;
  if (err != 0) return err;
  return Edr_Internal_Obj_setGroupStyleRule(doc, obj, kind, copy);
}

// Puts first..last back where the record says they stood.
int putBack(Edr *doc, const TreeData *d, Edr_Obj first, Edr_Obj last) {
  // No old place means the objects were new or unattached, so undoing takes them out of the tree.
  // The references held by the change keep them alive for a redo.
  if (d->oldPlace == nullptr) {
    Edr_moveToUnattached(doc, first, last);
    return 0;
  }
  return Edr_insertObjectInternal(doc, d->oldPlace,
                                  d->firstChild ? Edr_InsertPosition_FirstChild : Edr_InsertPosition_After, first,
                                  last, 0, nullptr);
}

int treeRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  TreeData *d = (TreeData *)c->data;
  switch (d->type) {
  case 2:
  case 3:
  case 5:
  case 6:
  case Tree_Delete:
    return putBack(doc, d, c->first, c->second);
  case 7: {
    // Type 7 is an insertion at position 6, whose target goes back in. This comes first because
    // c->first still marks the spot; after putBack it stands elsewhere.
    int err = Edr_insertObjectInternal(doc, c->first, Edr_InsertPosition_Before, d->target, d->target, 0, nullptr);
    return err != 0 ? err : putBack(doc, d, c->first, c->second);
  }
  case Tree_ReplaceText:
    return setChars(doc, c->first, d, d->oldText, d->oldLength);
  case Tree_SetStyle:
    return setStyleRule(doc, c->first, d->oldRule);
  case Tree_SetGroupStyle:
    return setGroupRule(doc, c->first, d->ruleKind, d->oldRule);
  default:
    return 0;
  }
}

int treeApply(Edr *doc, Edr_ChangeSet_Change *c) {
  TreeData *d = (TreeData *)c->data;
  switch (d->type) {
  case 2:
  case 3:
  case 5:
  case 6:
  case 7: {
    // Turns a type back into its insert position by taking one off: type 5 gives 4. Entries 0, 1
    // and 4 are fillers, as no case leads to them.
    static const int positions[8] = {0, 0, 1, 2, 0, 4, 5, 6};
    return Edr_insertObjectInternal(doc, d->target, positions[d->type], c->first, c->second, 0, nullptr);
  }
  case Tree_Delete:
    Edr_moveToUnattached(doc, c->first, c->second);
    return 0;
  case Tree_ReplaceText:
    return setChars(doc, c->first, d, d->newText, d->newLength);
  case Tree_SetStyle:
    return setStyleRule(doc, c->first, d->newRule);
  case Tree_SetGroupStyle:
    return setGroupRule(doc, c->first, d->ruleKind, d->newRule);
  default:
    return 0;
  }
}

int treeDestroy(Edr *doc, Edr_ChangeSet_Change *c) {
  freeTreeData(doc, (TreeData *)c->data);
  c->data = nullptr;
  return 0;
}

const Edr_ChangeSet_VTable *treeKind(Edr *doc) { return Edr_ChangeSet_getVTable(doc, Edr_ChangeSet_Kind_Tree); }

// Takes over d whatever happens: on success it belongs to the history, on failure it is freed
// here. Callers must not touch it afterwards.
int addTree(Edr *doc, TreeData *d, Edr_Obj first, Edr_Obj second) {
  Edr_ChangeSet_Change c = {nullptr, nullptr, first, second, treeKind(doc), d};
  int err = Edr_ChangeSet_addTransaction(doc, c);
  if (err != 0) freeTreeData(doc, d);
  return err;
}

// True inside an open transaction while recording is on. The recorders below ask this first, so
// outside a transaction they cost no allocation and report success.
bool recording(Edr *doc) {
  Edr_ChangeSets *h = history(doc);
  return h != nullptr && !h->recordingOff && h->nesting > 0;
}

} // namespace

int Edr_ChangeSet_Tree_initialise(Edr *doc) {
  static const Edr_ChangeSet_VTable kind = {treeRevert, treeApply, treeDestroy};
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_Tree, &kind);
  return 0;
}

// To be called before the objects are moved, because recordPlace notes where first stands at that
// moment. For a new object no place is noted, and undo then detaches it. Position 3 is refused
// even when nothing is being recorded.
int Edr_ChangeSet_Tree_insertObject(Edr *doc, Edr_Obj target, int position, Edr_Obj first, Edr_Obj last,
                                    int isNew) {
  if (position == 3) return Error_BadArgument;
  if (!recording(doc) || first == nullptr) return 0;
  TreeData *d = (TreeData *)Pal_Mem_calloc(1, sizeof(TreeData));
  if (d == nullptr) return Error_OutOfMemory;
  d->type = position < 0 ? Tree_None : position + 1;
  // Without this a position of 7 would become type 8 and pass for a deletion. Tree_None has no
  // case in revert or apply and does nothing there.
  if (position > 6) d->type = Tree_None;
  int err = 0;
  if (target != nullptr && (err = Edr_Object_claimReference(doc, target)) == 0) d->target = target;
  if (err == 0 && !isNew) err = recordPlace(doc, d, first);
  if (err != 0) {
    freeTreeData(doc, d);
    return err;
  }
  return addTree(doc, d, first, last != nullptr ? last : first);
}

// To be called while obj is still in the tree, or its place is lost. The same object serves as
// first and last of the range.
int Edr_ChangeSet_Tree_deleteObject(Edr *doc, Edr_Obj obj) {
  if (!recording(doc) || obj == nullptr) return 0;
  TreeData *d = (TreeData *)Pal_Mem_calloc(1, sizeof(TreeData));
  if (d == nullptr) return Error_OutOfMemory;
  d->type = Tree_Delete;
  int err = recordPlace(doc, d, obj);
  if (err != 0) {
    freeTreeData(doc, d);
    return err;
  }
  return addTree(doc, d, obj, obj);
}

// Compares buffer with the text obj still holds, so it must run before the text is replaced. From
// "cat" to "cart" the prefix is 2 and the suffix 1, leaving an old part of length 0 and the new
// part "r".
int Edr_ChangeSet_Tree_replaceText(Edr *doc, Edr_Obj obj, const uint16_t *buffer, int length) {
  if (!recording(doc) || obj == nullptr) return 0;
  TreeData *d = (TreeData *)Pal_Mem_calloc(1, sizeof(TreeData));
  if (d == nullptr) return Error_OutOfMemory;
  d->type = Tree_ReplaceText;
  const Edr_Text *t = Edr_getTextData(obj);
  int32_t prefix = 0, suffix = 0;
  while (prefix < t->length && prefix < length && Edr_Text_at(t, prefix) == buffer[prefix]) prefix++;
  // The prefix is taken off both limits so the two parts cannot overlap. From "aa" to "aaa" the
  // prefix is 2 and the suffix must stay 0; counting 2 again would make the old length -2.
  while (suffix < t->length - prefix && suffix < length - prefix &&
         Edr_Text_at(t, t->length - 1 - suffix) == buffer[length - 1 - suffix])
    suffix++;
  d->prefix = prefix;
  d->suffix = suffix;
  d->oldLength = t->length - prefix - suffix;
  d->oldText = Edr_Text_dupChars(t, prefix, d->oldLength);
  d->newLength = length - prefix - suffix;
  d->newText = copyChars(buffer + prefix, d->newLength);
  // A change that could not be copied cannot be undone: report it rather
  // than keep a version that would restore something else.
  if (d->oldText == nullptr || d->newText == nullptr) {
    freeTreeData(doc, d);
    return Error_OutOfMemory;
  }
  return addTree(doc, d, obj, obj);
}

// Reads the rule obj has now as the old one, so it must run before the new rule is set. A null
// rule is recorded as a null newRule.
int Edr_ChangeSet_Tree_setStyle(Edr *doc, Edr_Obj obj, const Edr_StyleRule *rule) {
  if (!recording(doc) || obj == nullptr) return 0;
  TreeData *d = (TreeData *)Pal_Mem_calloc(1, sizeof(TreeData));
  if (d == nullptr) return Error_OutOfMemory;
  d->type = Tree_SetStyle;
  int err = Edr_Obj_Internal_getStyleRule(doc, obj, &d->oldRule);
  if (err == 0 && rule != nullptr) err = Edr_StyleRule_copy(&d->newRule, rule);
  if (err != 0) {
    freeTreeData(doc, d);
    return err;
  }
  return addTree(doc, d, obj, obj);
}

int Edr_ChangeSet_Tree_setGroupStyle(Edr *doc, Edr_Obj obj, int kind, const Edr_StyleRule *rule) {
  if (!recording(doc) || obj == nullptr) return 0;
  TreeData *d = (TreeData *)Pal_Mem_calloc(1, sizeof(TreeData));
  if (d == nullptr) return Error_OutOfMemory;
  d->type = Tree_SetGroupStyle;
  // Kept because undo and redo must address the same one of the group's rules that was read here.
  d->ruleKind = kind;
  int err = Edr_Internal_Obj_getGroupStyleRule(doc, obj, kind, &d->oldRule);
  if (err == 0 && rule != nullptr) err = Edr_StyleRule_copy(&d->newRule, rule);
  if (err != 0) {
    freeTreeData(doc, d);
    return err;
  }
  return addTree(doc, d, obj, obj);
}

/* ---- the selection kind ---------------------------------------------------------------------- */

namespace {

// Both selections are copies owned by the record, independent of what becomes of the ones passed
// in.
struct SelectionData {
  Edr_Sel *before;
  Edr_Sel *after;
};

// Sets a copy, so the record's selection is still there when the same version is undone or redone
// again.
int restoreSelection(Edr *doc, Edr_Sel *sel) {
  Edr_Sel *copy = nullptr;
  int err = Edr_Sel_copy(doc, sel, &copy);
  if (err != 0) return err;
  Edr_Sel_Internal_set(doc, copy);
  return 0;
}

int selectionRevert(Edr *doc, Edr_ChangeSet_Change *c) {
  return restoreSelection(doc, ((SelectionData *)c->data)->before);
}

int selectionApply(Edr *doc, Edr_ChangeSet_Change *c) {
  return restoreSelection(doc, ((SelectionData *)c->data)->after);
}

// Clears c->data after freeing, so a second call on the same change does nothing.
int selectionDestroy(Edr *doc, Edr_ChangeSet_Change *c) {
  SelectionData *d = (SelectionData *)c->data;
  if (d != nullptr) {
    Edr_Sel_destroy(doc, d->before);
    Edr_Sel_destroy(doc, d->after);
    Pal_Mem_free(d);
  }
  c->data = nullptr;
  return 0;
}

} // namespace

int Edr_ChangeSet_Selection_initialise(Edr *doc) {
  static const Edr_ChangeSet_VTable kind = {selectionRevert, selectionApply, selectionDestroy};
  Edr_ChangeSet_setVTable(doc, Edr_ChangeSet_Kind_Selection, &kind);
  return 0;
}

// The new selection comes first in the arguments but is stored as after. The change names no
// objects, so no references are claimed for it.
int Edr_ChangeSet_Selection_set(Edr *doc, Edr_Sel *newSel, Edr_Sel *oldSel) {
  if (!recording(doc)) return 0;
  SelectionData *d = (SelectionData *)Pal_Mem_calloc(1, sizeof(SelectionData));
  if (d == nullptr) return Error_OutOfMemory;
  int err = Edr_Sel_copy(doc, oldSel, &d->before);
  if (err == 0) err = Edr_Sel_copy(doc, newSel, &d->after);
  Edr_ChangeSet_Change c = {nullptr, nullptr, nullptr, nullptr,
                            Edr_ChangeSet_getVTable(doc, Edr_ChangeSet_Kind_Selection), d};
  if (err == 0) err = Edr_ChangeSet_addTransaction(doc, c);
  else selectionDestroy(doc, &c);
  // If a copy failed, selectionDestroy above has already cleared c.data and this is skipped;
  // otherwise the data is still held and freed here.
  if (err != 0 && c.data != nullptr) {
    // addTransaction leaves the data to its caller on failure.
    selectionDestroy(doc, &c);
  }
  return err;
}
