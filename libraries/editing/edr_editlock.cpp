// Counted document write locks of the editing operations; see
// edr_editlock.h.
#include "libraries/editing/edr_editlock.h"

#include "libraries/edr/edr.h"
#include "libraries/platform/print/pal_debug.h"

namespace {

#ifndef NDEBUG
// Documents whose write lock an edit holds, with the depth of each. Soft
// threads switch only where they wait, and a document's write lock has one
// holder, so a document's entry speaks for the edit that holds it.
struct Held {
  Edr *doc;
  int depth;
};
const int HeldSlots = 16;
Held held[HeldSlots];
int violations = 0;

Held *slotOf(Edr *doc, bool make) {
  Held *free = nullptr;
  for (Held &h : held) {
    if (h.doc == doc && h.depth > 0) return &h;
    if (free == nullptr && h.depth == 0) free = &h;
  }
  if (!make || free == nullptr) return nullptr;
  free->doc = doc;
  return free;
}
#endif

} // namespace

int Edr_EditLock_write(Edr *doc) {
  int err = Edr_writeLockDocument(doc);
#ifndef NDEBUG
  Held *h = err == 0 ? slotOf(doc, true) : nullptr;
  if (h != nullptr) h->depth++;
#endif
  return err;
}

void Edr_EditLock_unlock(Edr *doc) {
#ifndef NDEBUG
  Held *h = slotOf(doc, false);
  if (h != nullptr && --h->depth == 0) h->doc = nullptr;
#endif
  Edr_writeUnlockDocument(doc);
}

void Edr_EditLock_assertUnlocked(Edr *doc, const char *call) {
#ifndef NDEBUG
  if (slotOf(doc, false) == nullptr) return;
  violations++;
  Debug_printf("editing: %s called with the document write lock held\n", call);
#else
  (void)doc;
  (void)call;
#endif
}

int Edr_EditLock_Test_violations(void) {
#ifndef NDEBUG
  return violations;
#else
  return 0;
#endif
}
