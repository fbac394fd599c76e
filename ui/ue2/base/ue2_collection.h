// Control collections: the application's editable view of one container's
// children, over the container's collection object. Every change is made
// in the engine first and then mirrored in the container handle's client
// child list (its handles, their parent words and the list's references),
// so that an index means the same child in both lists. A collection holds
// one reference on its container handle; the container hands out one live
// collection at a time (UE2Panel_getControls).
//
// Members returning a UE2Error report an invalid collection, a missing
// control or out-parameter and a negative index with 0x10000003; the
// others answer 0, -1 or null for them.
#pragma once

#include <stdint.h>

#include "ui/ue2/panels/ue2_panel.h"

struct Collection;
struct UE2Enumerator;

struct UE2ControlCollection {
  UE2ClientContext *clientContext;
  struct UE2Application *application;
  intptr_t refCount;                      // 1 when made
  struct Collection *childList;           // the container handle's, not owned; may be null
  UE2Panel *container;                    // one reference, taken by getControls
  IUnknownBaseClass *collectionInterface; // one reference
};

// A new collection (count 1, its own reference on object), or null. The
// caller has given the container the reference the collection holds.
UE2ControlCollection *UE2ControlCollection_fromInterface(struct UE2Application *application,
                                                         IUnknownBaseClass *object, UE2Panel *container,
                                                         struct Collection *childList);
void UE2ControlCollection_addRef(UE2ControlCollection *collection);
// At zero the container forgets the collection and loses its reference.
void UE2ControlCollection_destroy(UE2ControlCollection *collection);
int32_t UE2ControlCollection_getCount(UE2ControlCollection *collection);
int UE2ControlCollection_contains(UE2ControlCollection *collection, UE2Control *control);
int32_t UE2ControlCollection_getIndex(UE2ControlCollection *collection, UE2Control *control);
// A new handle for the child at index (never the client list's), or null.
UE2Control *UE2ControlCollection_getByIndex(UE2ControlCollection *collection, int32_t index);
UE2Error *UE2ControlCollection_add(UE2ControlCollection *collection, UE2Control *control);
UE2Error *UE2ControlCollection_insertAt(UE2ControlCollection *collection, int32_t index, UE2Control *control);
UE2Error *UE2ControlCollection_insertBefore(UE2ControlCollection *collection, UE2Control *reference,
                                            UE2Control *control);
UE2Error *UE2ControlCollection_insertAfter(UE2ControlCollection *collection, UE2Control *reference,
                                           UE2Control *control);
UE2Error *UE2ControlCollection_remove(UE2ControlCollection *collection, UE2Control *control);
// The removed child's handle with a reference the caller owns, or null.
UE2Control *UE2ControlCollection_removeByIndex(UE2ControlCollection *collection, int32_t index);
void UE2ControlCollection_removeAll(UE2ControlCollection *collection);
// 1 when the engine replaced (or swapped) the children, else 0.
int UE2ControlCollection_setByIndex(UE2ControlCollection *collection, int32_t index, UE2Control *control);
int UE2ControlCollection_swapByIndex(UE2ControlCollection *collection, int32_t index1, int32_t index2);
UE2Error *UE2ControlCollection_getEnumerator(UE2ControlCollection *collection, struct UE2Enumerator **out);
// Takes the handle at index out of the list when it is control's own entry
// (the same handle, or one wrapping the same object); clears its parent
// word when that is the collection's container. Returns the entry taken
// out (its list reference now the caller's), or null.
UE2Control *UE2ControlCollection_detachChildInternal(UE2ControlCollection *collection, int32_t index,
                                                     UE2Control *control);
