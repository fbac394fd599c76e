// What the sources of the control handle share: the handle check, the
// component lock around a call, and the interface slots of a handle.
#pragma once

#include <assert.h>

#include "libraries/strings/containers/collection.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/ctrl_base.h"
#include "ui/ue2/base/ue2_control.h"

namespace ue2control {

inline Kelda_Context *engine(UE2Control *h) {
  return h != nullptr && h->clientContext != nullptr ? h->clientContext->engine : nullptr;
}
inline bool valid(UE2Control *h) {
  return h != nullptr && h->application != nullptr && h->clientContext != nullptr && h->controlInterface != nullptr;
}
inline UE2Error *error(UE2Control *h, int number) {
  return UE2Error_createErrorNum(h != nullptr ? h->clientContext : nullptr, number);
}
inline UE2Error *invalid(UE2Control *h) { return error(h, UE2Error_InvalidHandle); }
inline UE2Error *bad(UE2Control *h) { return error(h, UE2Error_BadArgument); }
inline UE2Error *wrap(UE2Control *h, IErrorClass *e) { return UE2Error_fromInterface(h->clientContext, e); }

inline IControlBaseClass *object(UE2Control *h) { return (IControlBaseClass *)h->controlInterface; }
inline const IControlBase_Methods *slots(UE2Control *h) {
  return (const IControlBase_Methods *)h->controlInterface->methodTable;
}
// Slots 65-72: only interactive controls have them (null otherwise).
inline const IControlInteractive_Methods *interactive(UE2Control *h) {
  return h->controlInterface->methodCount >= IControlInteractive_SlotCount
             ? (const IControlInteractive_Methods *)h->controlInterface->methodTable
             : nullptr;
}

// The component lock of a handle for one scope.
struct Locked {
  Kelda_Context *ctx;
  explicit Locked(UE2Control *h) : ctx(engine(h)) { Comp_lock(ctx); }
  ~Locked() { Comp_unlock(ctx); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;
};

// Handle counts change without a lock: only on soft threads (one runs at
// a time), and with no yield between reading and writing them.
inline void assertSoftThread([[maybe_unused]] Kelda_Context *ctx) {
#ifndef NDEBUG
  assert(ctx == nullptr || Pal_Thread_self(ctx) != nullptr);
#endif
}

// An interface error for a missing slot (an object without slots 65-72).
inline IErrorClass *noSlot(UE2Control *h) { return IError_createError(engine(h), 8); }

// The index of the last handle in a client list for which match(handle)
// holds, -1 when none: one walk (an index read costs a walk of its own).
template <typename Match>
int lastIndexWhere(struct Collection *list, Match match) {
  struct Walk {
    Match *match;
    int at, found;
    static int step(void *item, void *data) {
      Walk *w = (Walk *)data;
      if (item != nullptr && (*w->match)((UE2Control *)item)) w->found = w->at;
      w->at++;
      return 1;
    }
  } walk = {&match, 0, -1};
  Collection_foreach(list, Walk::step, &walk);
  return walk.found;
}

} // namespace ue2control
