/*
 * Script handlers of a group hang as a singly linked chain on its optional data, in the order they
 * were added. Writers build an entry first, then unlink or append under the document's write lock;
 * readers walk the chain under the read lock. An unlinked entry is passed to the document's free
 * list instead of being freed on the spot. An entry is identified by its type, phase, dynamic key
 * and listener key, though each function compares only the parts it needs.
 */
#include "libraries/edr/events/edr_handler.h"

#include "libraries/edr/loading/cde_event.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Gives the address of the head pointer, so callers can unlink or append at the front without a
// special case. Null means the group has no optional data, which readers treat as an empty chain.
// The caller holds the document's lock and has made sure that the object is a group.
Edr_EventHandler **chainOf(Edr_Obj group) {
  Edr_GroupOptional *o = Edr_getGroupData(group)->optional;
  return o == nullptr ? nullptr : (Edr_EventHandler **)&o->eventHandlers;
}

void pushFree(Edr *doc, Edr_EventHandler *entry) {
  entry->next = doc->freeHandlers;
  doc->freeHandlers = entry;
}

// Moves the entries match accepts to the free list, in chain order.
template <typename Match> void removeMatching(Edr *doc, Edr_Obj group, Match match) {
  Edr_EventHandler **link = chainOf(group);
  if (link == nullptr) return;
  // Taken entries are gathered through their own tail pointer and then spliced in front of the
  // older free entries. Removing A and C from A, B, C leaves B in the group and A, C at the head
  // of the free list.
  Edr_EventHandler *taken = nullptr, **takenTail = &taken;
  while (*link != nullptr) {
    Edr_EventHandler *e = *link;
    if (match(e)) {
      *link = e->next;
      e->next = nullptr;
      *takenTail = e;
      takenTail = &e->next;
    } else {
      // The link moves on only past an entry that stays; after an unlink it already names the
      // successor.
      link = &e->next;
    }
  }
  // Kept in chain order on the free list.
  *takenTail = doc->freeHandlers;
  doc->freeHandlers = taken;
}

// The lock is dropped again before returning, so the answer can be stale by the time the caller
// takes the write lock.
bool isGroupUnderRead(Edr *doc, Edr_Obj obj) {
  Edr_readLockDocument(doc);
  bool g = Edr_getObjectType(obj) == Edr_ObjectType_Group;
  Edr_readUnlockDocument(doc);
  return g;
}

} // namespace

int Edr_Obj_setEventHandler(Edr *doc, Edr_Obj group, int type, int phase, int form, const uint16_t *text,
                            int length, intptr_t dynamicKey, intptr_t listenerKey) {
  if (doc == nullptr) return Error_Edr_NoDocument;
  if (group == nullptr) return Error_Edr_DeadHandle;
  if (type < 0 || type >= Cde_EventType_Count || form != 1 || length < 0) return Error_Edr_BadHandler;
  if (!isGroupUnderRead(doc, group)) return 0;

  // The entry and its text are allocated before the write lock is taken, so running out of memory
  // leaves the chain untouched.
  Edr_EventHandler *entry = (Edr_EventHandler *)Pal_Mem_calloc(1, sizeof *entry);
  if (entry == nullptr) return Error_OutOfMemory;
  if (text != nullptr) {
    entry->text = ustrndup(text, (size_t)length);
    if (entry->text == nullptr) {
      Pal_Mem_free(entry);
      return Error_OutOfMemory;
    }
  }
  entry->type = type;
  entry->phase = phase;
  entry->listenerKey = listenerKey;
  entry->dynamicKey = dynamicKey;

  int err = Edr_writeLockDocument(doc);
  if (err != 0) {
    Edr_EventHandler_freeChain(entry);
    return err;
  }
  // The group may have died since the first check, so the handle is tested again now that the
  // write lock is held. Creating the optional data guarantees that chainOf gives a non-null
  // address below.
  err = Edr_Obj_handleValid(doc, group);
  if (err == 0) err = Edr_Object_createGroupOptional(group);
  if (err == 0) {
    // One walk both looks for a clash and finds the end, where link names the terminating null
    // pointer. A replaced markup handler therefore moves to the back: setting click again on
    // click, keyup gives keyup, click.
    Edr_EventHandler **link = chainOf(group);
    while (*link != nullptr) {
      Edr_EventHandler *e = *link;
      if (e->type == type && e->listenerKey == listenerKey) {
        // For listener key 0 neither phase nor dynamic key is compared, so one markup handler for
        // each type remains.
        if (listenerKey == 0) {
          *link = e->next; // the markup handler is replaced
          pushFree(doc, e);
          continue;
        }
        // Entries sharing type and listener key may coexist as long as their phase or dynamic key
        // differs.
        if (e->phase == phase && e->dynamicKey == dynamicKey) {
          err = Error_Edr_HandlerExists;
          break;
        }
      }
      link = &e->next;
    }
    if (err == 0) {
      *link = entry;
      // The chain owns the entry now. Clearing the pointer keeps the common cleanup below from
      // freeing it, while on every failure path that cleanup still gets the unused entry.
      entry = nullptr;
    }
  }
  Edr_writeUnlockDocument(doc);
  Edr_EventHandler_freeChain(entry);
  return err;
}

// The first match in chain order wins, so a later entry differing only in phase or dynamic key is
// not reported. *phase is written before the text is copied and may have changed even when a
// failed copy makes the result 0.
int Edr_Obj_getEventHandler(Edr *doc, Edr_Obj group, int type, int *phase, int *found, uint16_t **text,
                            intptr_t *dynamicKey, intptr_t listenerKey) {
  if (text != nullptr) *text = nullptr;
  if (doc == nullptr || group == nullptr) return 0;
  int result = 0;
  Edr_readLockDocument(doc);
  if (Edr_Obj_handleValid(doc, group) == 0 && Edr_getObjectType(group) == Edr_ObjectType_Group) {
    Edr_EventHandler **chain = chainOf(group);
    for (Edr_EventHandler *e = chain == nullptr ? nullptr : *chain; e != nullptr; e = e->next) {
      if (e->type != type || e->listenerKey != listenerKey) continue;
      if (phase != nullptr) *phase = e->phase;
      if (text != nullptr && e->text != nullptr) {
        *text = ustrdup(e->text);
        if (*text == nullptr) break; // out of memory: not found
      }
      if (dynamicKey != nullptr) *dynamicKey = e->dynamicKey;
      if (found != nullptr) *found = 1;
      result = 1;
      break;
    }
  }
  Edr_readUnlockDocument(doc);
  return result;
}

// Finding nothing to remove also counts as success.
int Edr_Obj_clearDynamicEventHandler(Edr *doc, Edr_Obj group, int type, int phase, intptr_t dynamicKey,
                                     intptr_t listenerKey) {
  if (doc == nullptr || group == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  if (Edr_getObjectType(group) == Edr_ObjectType_Group)
    removeMatching(doc, group, [&](const Edr_EventHandler *e) {
      return e->type == type && e->phase == phase && e->dynamicKey == dynamicKey && e->listenerKey == listenerKey;
    });
  Edr_writeUnlockDocument(doc);
  return 0;
}

void Edr_Obj_clearDynamicEventHandlers(Edr *doc, Edr_Obj group) {
  if (doc == nullptr || group == nullptr) return;
  // There is no error to return, so the lock is taken in the form that cannot be interrupted.
  Edr_writeLockDocumentNonInterruptible(doc);
  if (Edr_getObjectType(group) == Edr_ObjectType_Group)
    removeMatching(doc, group, [](const Edr_EventHandler *e) { return e->dynamicKey != 0; });
  Edr_writeUnlockDocument(doc);
}

// A key of 0 matches entries added without a dynamic key.
int Edr_Obj_isDynamicEventHandler(Edr *doc, Edr_Obj group, intptr_t dynamicKey) {
  if (doc == nullptr || group == nullptr) return 0;
  int result = 0;
  Edr_readLockDocument(doc);
  if (Edr_getObjectType(group) == Edr_ObjectType_Group) {
    Edr_EventHandler **chain = chainOf(group);
    for (Edr_EventHandler *e = chain == nullptr ? nullptr : *chain; e != nullptr; e = e->next)
      if (e->dynamicKey == dynamicKey) result = 1;
  }
  Edr_readUnlockDocument(doc);
  return result;
}

uint16_t *Edr_Obj_EventHandlers_toString(Edr *doc, Edr_Obj group) {
  if (doc == nullptr || group == nullptr) return nullptr;
  Ustrbuffer buffer;
  Ustrbuffer_initialise(&buffer, 128);
  int err = 0;
  Edr_readLockDocument(doc);
  if (Edr_getObjectType(group) == Edr_ObjectType_Group) {
    Edr_EventHandler **chain = chainOf(group);
    for (Edr_EventHandler *e = chain == nullptr ? nullptr : *chain; e != nullptr && err == 0; e = e->next) {
      // The quote is chosen afresh for each handler: the text f("a") is written as 'f("a")', and
      // the next handler goes back to double quotes if its text has none.
      char quote = '"';
      for (const uint16_t *t = e->text; t != nullptr && *t != 0; t++)
        if (*t == '"') quote = '\'';
      const char *name = CDE_getEventName(e->type);
      err = Ustrbuffer_appendChar(&buffer, " ", 1);
      if (err == 0 && name != nullptr) {
        size_t n = 0;
        while (name[n] != '\0') n++;
        err = Ustrbuffer_appendChar(&buffer, name, n);
      }
      if (err == 0) err = Ustrbuffer_appendChar(&buffer, "=", 1);
      if (err == 0) err = Ustrbuffer_appendChar(&buffer, &quote, 1);
      if (err == 0 && e->text != nullptr) err = Ustrbuffer_append(&buffer, e->text, (size_t)ustrlen(e->text));
      if (err == 0) err = Ustrbuffer_appendChar(&buffer, &quote, 1);
    }
  }
  Edr_readUnlockDocument(doc);
  uint16_t *result = nullptr;
  if (err == 0) {
    // An empty buffer gets its own one-unit string, so that null is left to mean failure.
    result = Ustrbuffer_length(&buffer) == 0 ? (uint16_t *)Pal_Mem_calloc(1, sizeof(uint16_t))
                                             : Ustrbuffer_toString(&buffer);
    if (result == nullptr) err = Error_OutOfMemory;
  }
  Ustrbuffer_finalise(&buffer);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  return result;
}

// The caller must hold the document's lock while the chain is walked. A count of 0 gives 0.
int Edr_Object_hasEventHandlerOfType(Edr_Obj group, const int *types, int count) {
  if (group == nullptr || Edr_getObjectType(group) != Edr_ObjectType_Group) return 0;
  Edr_EventHandler **chain = chainOf(group);
  for (Edr_EventHandler *e = chain == nullptr ? nullptr : *chain; e != nullptr; e = e->next)
    for (int i = 0; i < count; i++)
      if (e->type == types[i]) return 1;
  return 0;
}
