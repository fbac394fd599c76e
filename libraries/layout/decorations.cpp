/*
 * Gives locked access to a container's highlight objects and tears them down in an order that
 * keeps a shared path alive until its borrowers are gone.
 */
#include "libraries/layout/decorations.h"

#include "libraries/layout/page_list.h"
#include "libraries/layout/path_object.h"
#include "libraries/layout/static_object.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

Edr_Layout_Decorations *recordOf(Layout_Container *c) { return (Edr_Layout_Decorations *)c->decorations; }

} // namespace

Edr_Layout_StaticObject *Edr_Layout_lockDecorations(Layout_Container *c) {
  // Locks only when a document and both functions are set. Edr_Layout_unlockDecorations makes the
  // same test, so the two calls stay paired as long as those fields don't change in between.
  if (c->doc != nullptr && c->lockDecorations != nullptr && c->unlockDecorations != nullptr)
    c->lockDecorations(c->doc);
  Edr_Layout_Decorations *d = recordOf(c);
  return d == nullptr ? nullptr : d->objects;
}

void Edr_Layout_unlockDecorations(Layout_Container *c) {
  if (c->doc != nullptr && c->lockDecorations != nullptr && c->unlockDecorations != nullptr)
    c->unlockDecorations(c->doc);
}

void Edr_Layout_destroyDecorationChain(Edr_Layout_StaticObject *chain) {
  Edr_Layout_StaticObject *owners = nullptr;
  while (chain != nullptr) {
    Edr_Layout_StaticObject *next = chain->next;
    // Owners are set aside on a second list, reusing their next links, and destroyed in the second
    // loop, after every object that may borrow their paths.
    if (chain->flags1 & Edr_Decoration_OwnsPath) {
      chain->next = owners;
      owners = chain;
    } else {
      Layout_PathObject_destroy(chain);
    }
    chain = next;
  }
  while (owners != nullptr) {
    Edr_Layout_StaticObject *next = owners->next;
    Layout_PathObject_destroy(owners);
    owners = next;
  }
}

void Edr_Layout_destroyDecorations(void *decorations) {
  Edr_Layout_Decorations *d = (Edr_Layout_Decorations *)decorations;
  if (d == nullptr) return;
  Edr_Layout_destroyDecorationChain(d->objects);
  Pal_Mem_free(d);
}
