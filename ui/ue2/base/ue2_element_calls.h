// What the element handles' value members share: the component lock of a
// handle for one scope, the cached setter and the single-value getter.
// Internal to the UE2 element sources.
#pragma once

#include "ui/component/comp_lock.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/base/ue2_element.h"

namespace ue2element {

struct Locked {
  Kelda_Context *ctx;
  explicit Locked(UE2ElementHandle *h) : ctx(UE2Element_engine(h)) { Comp_lock(ctx); }
  ~Locked() { Comp_unlock(ctx); }
  Locked(const Locked &) = delete;
  Locked &operator=(const Locked &) = delete;
};

// A setter: after the handle check and under the lock, store(cache) records
// the value in the handle's cache (whose dirty word dirty(cache) gets bit),
// else call() reaches the element; its error is wrapped.
template <typename Cache, typename Dirty, typename Store, typename Call>
UE2Error *set(UE2ElementHandle *h, Dirty dirty, uint32_t bit, Store store, Call call) {
  if (!UE2Element_valid(h)) return UE2Element_invalid(h);
  Locked lock(h);
  if (Cache *c = (Cache *)h->elementCache) {
    store(c);
    *dirty(c) |= bit;
    return nullptr;
  }
  return UE2Error_fromInterface(h->clientContext, call());
}

// A single-value getter (the caller has written the preset): the pending
// value when its bit is set, else the element's answer; null once the
// handle and out are good.
template <typename Cache, typename T, typename Dirty, typename Read, typename Ask>
UE2Error *get(UE2ElementHandle *h, T *out, Dirty dirty, uint32_t bit, Read pending, Ask ask) {
  if (!UE2Element_valid(h)) return UE2Element_invalid(h);
  if (out == nullptr) return UE2Error_createErrorNum(h->clientContext, UE2Error_BadArgument);
  Locked lock(h);
  Cache *c = (Cache *)h->elementCache;
  *out = c != nullptr && (*dirty(c) & bit) ? (T)pending(c) : (T)ask();
  return nullptr;
}

} // namespace ue2element
