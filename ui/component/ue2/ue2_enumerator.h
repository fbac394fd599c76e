// The client handle through which application code walks an IEnumerator
// handed out by a UE2 call; each element comes back as a client handle of
// its own type, made through the client's feature table.
#pragma once

#include <stdint.h>

#include "ui/component/ue2_error.h"

struct IEnumeratorClass;

typedef struct UE2Enumerator {
  UE2ClientContext *client;
  void *application; // a handle that starts with its client context
  int32_t refCount;
  void *reserved;
  struct IEnumeratorClass *enumerator; // one reference
} UE2Enumerator;

// Null for a null application, client or enumerator, or no memory.
UE2Enumerator *UE2Enumerator_fromInterface(void *application, struct IEnumeratorClass *enumerator);
struct IEnumeratorClass *UE2Enumerator_getInterface(UE2Enumerator *handle);
int UE2Enumerator_moveNext(UE2Enumerator *handle); // 0 for null
// The current element as a new client handle; success with null at the
// end. 0x10000003 for a null handle.
UE2Error *UE2Enumerator_getCurrent(UE2Enumerator *handle, void **control);
UE2Error *UE2Enumerator_reset(UE2Enumerator *handle);
void UE2Enumerator_destroy(UE2Enumerator *handle);
